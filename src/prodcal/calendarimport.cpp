// Published production calendars: reading the open-data CSV table and the XML calendar into one
// neutral form (per year: the days that are not working days, the shortened working days), the
// marks of a year file from that form, the check of the CSV's totals, and the import.

#include "prodcal/calendarimport.h"

#include <expat.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <type_traits>

#include "calendar/date.h"
#include "holidays/daymask.h"
#include "holidays/yearfile.h"
#include "prodcal/calendarfile.h"
#include "prodcal/officialcalendar.h"
#include "prodcal/worknorm.h"
#include "text/cp1251.h"
#include "text/filelock.h"
#include "text/strings.h"
#include "text/systemcause.h"
#include "text/textfile.h"

namespace kv {

namespace {

constexpr int kFirstYear = 1583;
constexpr int kLastYear = 9999;

// The month names of the CSV header, index 1..12.
const std::string& MonthName(int month) {
    static const std::array<std::string, 13> names = {
        "",
        KV_TEXT("Январь"),
        KV_TEXT("Февраль"),
        KV_TEXT("Март"),
        KV_TEXT("Апрель"),
        KV_TEXT("Май"),
        KV_TEXT("Июнь"),
        KV_TEXT("Июль"),
        KV_TEXT("Август"),
        KV_TEXT("Сентябрь"),
        KV_TEXT("Октябрь"),
        KV_TEXT("Ноябрь"),
        KV_TEXT("Декабрь"),
    };
    return names[static_cast<std::size_t>(month)];
}

MonthHolidays Bit(int day) {
    return MonthHolidays{1} << day;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool AllDigits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A whole number of decimal digits, leading zeros allowed, up to limit; false beyond it.
bool ReadDigits(std::string_view s, int limit, int& value) {
    if (!AllDigits(s)) return false;
    long v = 0;
    for (char c : s) {
        v = v * 10 + (c - '0');
        if (v > limit) return false;
    }
    value = static_cast<int>(v);
    return true;
}

std::string Upper(std::string_view s) {
    std::string u(s);
    UpperCase1251(u);
    return u;
}

// A text of the file quoted in a message, cut so that a long field keeps the message one line.
std::string Quoted(std::string_view text) {
    constexpr std::size_t kShown = 40;
    std::string shown(text.substr(0, kShown));
    for (char& c : shown)
        if (c == '\r' || c == '\n') c = ' ';
    if (text.size() > kShown) shown += "...";
    return KV_TEXT("«") + shown + KV_TEXT("»");
}

std::string LineText(std::size_t line) {
    return KV_TEXT("Строка ") + std::to_string(line);
}

const std::string& NeitherFormat() {
    static const std::string text = KV_TEXT(
        "Файл не похож на производственный календарь: нужна таблица CSV с заголовком "
        "«Год/Месяц», «Январь» … «Декабрь» или календарь XML с элементом <calendar year=\"...\">");
    return text;
}

// A stated total: digits with at most one decimal point or comma.
bool ReadTotal(std::string_view text, StatedTotal& total) {
    const std::size_t point = text.find_first_of(".,");
    std::string_view whole = text.substr(0, point);
    std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    if (!AllDigits(whole) || (point != std::string_view::npos && !AllDigits(fraction)))
        return false;
    if (whole.size() + fraction.size() > 15) return false;  // fits 64 bits with room to compare
    std::int64_t digits = 0;
    for (char c : whole) digits = digits * 10 + (c - '0');
    for (char c : fraction) digits = digits * 10 + (c - '0');
    total.Text = std::string(text);
    total.Digits = digits;
    total.Decimals = static_cast<int>(fraction.size());
    return true;
}

// ---- the CSV table --------------------------------------------------------------------------

// The text in code page 1251: UTF-8 (with or without its byte-order mark) is converted, any
// other text is taken to be code page 1251 already.
std::string CsvText(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) return Utf8ToCp1251(bytes.substr(3));
    bool ascii = true;
    for (std::size_t i = 0; i < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        ascii = false;
        if (cp1251_detail::DecodeUtf8(bytes, i) == 0xFFFD) return std::string(bytes);
    }
    return ascii ? std::string(bytes) : Utf8ToCp1251(bytes);
}

// The fields of one line: the separator (a comma, or the semicolon of a spreadsheet saved under
// a Russian locale) separates them; a field in double quotes may hold separators, and "" inside
// it stands for one quote. Blanks around a quoted field are dropped.
bool SplitCsvLine(std::string_view line, std::vector<std::string>& fields, char separator) {
    fields.clear();
    std::size_t i = 0;
    for (;;) {
        std::string field;
        std::size_t j = i;
        while (j < line.size() && IsBlank(line[j])) ++j;
        if (j < line.size() && line[j] == '"') {
            ++j;
            for (;;) {
                if (j >= line.size()) return false;  // the quote is never closed
                if (line[j] == '"') {
                    if (j + 1 < line.size() && line[j + 1] == '"') {
                        field += '"';
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                field += line[j++];
            }
            while (j < line.size() && IsBlank(line[j])) ++j;
            if (j < line.size() && line[j] != separator) return false;  // text after the quote
        } else {
            const std::size_t comma = line.find(separator, i);
            j = comma == std::string_view::npos ? line.size() : comma;
            field = std::string(line.substr(i, j - i));
        }
        fields.push_back(std::move(field));
        if (j >= line.size()) return true;
        i = j + 1;  // past the separator
    }
}

bool BlankLine(std::string_view line) {
    return Trim(line).empty();
}

StatedTotalKind TotalKindOf(std::string_view header, bool& known) {
    const std::string h = Upper(header);
    known = true;
    // The hours columns name working hours too, so they are told apart first.
    if (h.find("40") != std::string::npos && h.find(Upper(KV_TEXT("час"))) != std::string::npos)
        return StatedTotalKind::Norm40;
    if (h.find("36") != std::string::npos && h.find(Upper(KV_TEXT("час"))) != std::string::npos)
        return StatedTotalKind::Norm36;
    if (h.find("24") != std::string::npos && h.find(Upper(KV_TEXT("час"))) != std::string::npos)
        return StatedTotalKind::Norm24;
    if (h.find(Upper(KV_TEXT("рабочих дней"))) != std::string::npos)
        return StatedTotalKind::WorkingDays;
    if (h.find(Upper(KV_TEXT("выходн"))) != std::string::npos ||
        h.find(Upper(KV_TEXT("нерабоч"))) != std::string::npos ||
        h.find(Upper(KV_TEXT("праздн"))) != std::string::npos)
        return StatedTotalKind::NonWorkingDays;
    known = false;
    return StatedTotalKind::WorkingDays;
}

struct CsvColumns {
    std::vector<std::string> Names;  // the header's fields after the months
    std::vector<bool> Known;
    std::vector<StatedTotalKind> Kinds;
};

// One month's field: day numbers separated by commas, "*" after a shortened working day, "+"
// after a day off moved by a transfer.
bool ReadMonthField(std::string_view field, int year, int month, PublishedYear& y,
                    std::string& error) {
    const int length = MonthLength(year, month);
    MonthHolidays plain = 0, shortened = 0;
    const std::string where = KV_TEXT(", ") + MonthName(month) + KV_TEXT(": ");
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = field.find(',', start);
        const std::string_view item =
            Trim(field.substr(start, comma == std::string_view::npos ? field.npos : comma - start));
        if (!item.empty()) {
            std::string_view number = item;
            const char mark = item.back();
            if (mark == '*' || mark == '+') number.remove_suffix(1);
            int day = 0;
            if (!AllDigits(number)) {
                error = where + Quoted(item) +
                        KV_TEXT(
                            " - не номер дня (нужны номера дней через запятую, после "
                            "сокращённого дня «*», после перенесённого выходного «+»)");
                return false;
            }
            if (!ReadDigits(number, 31, day) || day < 1 || day > length) {
                error = where + KV_TEXT("дня ") + Quoted(number) + KV_TEXT(" в этом месяце ") +
                        std::to_string(year) + KV_TEXT(" года нет");
                return false;
            }
            MonthHolidays& own = mark == '*' ? shortened : plain;
            const MonthHolidays other = mark == '*' ? plain : shortened;
            if (other & Bit(day)) {
                error = where + KV_TEXT("день ") + std::to_string(day) +
                        KV_TEXT(" указан и нерабочим, и сокращённым");
                return false;
            }
            own |= Bit(day);
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    y.NonWorking[month] = plain;
    y.Shortened[month] = shortened;
    return true;
}

bool ParseCsv(const std::vector<std::string>& lines, std::size_t headerAt,
              const std::vector<std::string>& header, char separator, PublishedCalendar& calendar,
              std::string& error) {
    for (int month = 1; month <= 12; ++month) {
        const std::string_view name =
            Trim(static_cast<std::size_t>(month) < header.size() ? std::string_view(header[month])
                                                                 : std::string_view{});
        if (Upper(name) != Upper(MonthName(month))) {
            error = LineText(headerAt + 1) +
                    KV_TEXT(
                        ": в заголовке после «Год/Месяц» должны идти двенадцать месяцев от "
                        "«Январь» до «Декабрь» по порядку, а на месте «") +
                    MonthName(month) + KV_TEXT("» стоит ") +
                    (name.empty() ? KV_TEXT("пустое поле") : Quoted(name));
            return false;
        }
    }
    CsvColumns columns;
    for (std::size_t i = 13; i < header.size(); ++i) {
        bool known = false;
        columns.Names.push_back(std::string(Trim(header[i])));
        columns.Kinds.push_back(TotalKindOf(header[i], known));
        columns.Known.push_back(known);
    }

    calendar.Format = PublishedFormat::Csv;
    calendar.Years.clear();
    std::map<int, std::size_t> seen;  // year -> its line
    std::vector<std::string> fields;
    for (std::size_t n = headerAt + 1; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        if (BlankLine(line)) continue;
        const std::string at = LineText(n + 1);
        if (!SplitCsvLine(line, fields, separator)) {
            error = at + KV_TEXT(": кавычка не закрыта или после закрывающей кавычки стоит текст");
            return false;
        }
        if (fields.size() < 13) {
            error = at + KV_TEXT(": полей ") + std::to_string(fields.size()) +
                    KV_TEXT(", а нужно не меньше 13 (год и двенадцать месяцев)");
            return false;
        }
        PublishedYear y;
        const std::string_view yearText = Trim(fields[0]);
        if (!ReadDigits(yearText, kLastYear, y.Year) || y.Year < kFirstYear) {
            error = at + KV_TEXT(": ") +
                    (yearText.empty() ? KV_TEXT("нет года") : Quoted(yearText)) +
                    KV_TEXT(" - не год (нужен год от 1583 до 9999)");
            return false;
        }
        if (const auto earlier = seen.find(y.Year); earlier != seen.end()) {
            error = at + KV_TEXT(": год ") + std::to_string(y.Year) +
                    KV_TEXT(" уже был в строке ") + std::to_string(earlier->second);
            return false;
        }
        seen.emplace(y.Year, n + 1);
        for (int month = 1; month <= 12; ++month) {
            if (!ReadMonthField(fields[month], y.Year, month, y, error)) {
                error = at + error;
                return false;
            }
        }
        for (std::size_t i = 13; i < fields.size(); ++i) {
            const std::string_view text = Trim(fields[i]);
            if (text.empty()) continue;
            const std::size_t column = i - 13;
            StatedTotal total;
            if (!ReadTotal(text, total)) {
                const std::string name =
                    column < columns.Names.size() && !columns.Names[column].empty()
                        ? KV_TEXT("«") + columns.Names[column] + KV_TEXT("»")
                        : KV_TEXT("поле ") + std::to_string(i + 1);
                error = at + KV_TEXT(", ") + name + KV_TEXT(": ") + Quoted(text) +
                        KV_TEXT(" - не число");
                return false;
            }
            // A total whose column says nothing known is read (so it must be a number) but not
            // checked.
            if (column < columns.Known.size() && columns.Known[column]) {
                total.Kind = columns.Kinds[column];
                y.Totals.push_back(std::move(total));
            }
        }
        y.Where = KV_TEXT("строка ") + std::to_string(n + 1);
        calendar.Years.push_back(std::move(y));
    }
    if (calendar.Years.empty()) {
        error = KV_TEXT("В таблице после заголовка (строка ") + std::to_string(headerAt + 1) +
                KV_TEXT(") нет ни одной строки с годом");
        return false;
    }
    return true;
}

// ---- the XML calendar -----------------------------------------------------------------------

std::string LowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The encoding named by the XML declaration, lower-cased; empty without one.
std::string DeclaredEncoding(std::string_view text) {
    if (!text.starts_with("<?xml")) return {};
    const std::size_t end = text.find("?>");
    const std::string_view decl = text.substr(0, end);
    const std::size_t at = decl.find("encoding");
    if (at == std::string_view::npos) return {};
    std::size_t i = at + 8;
    while (i < decl.size() && (IsBlank(decl[i]) || decl[i] == '\r' || decl[i] == '\n')) ++i;
    if (i >= decl.size() || decl[i] != '=') return {};
    ++i;
    while (i < decl.size() && (IsBlank(decl[i]) || decl[i] == '\r' || decl[i] == '\n')) ++i;
    if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) return {};
    const char quote = decl[i++];
    const std::size_t close = decl.find(quote, i);
    if (close == std::string_view::npos) return {};
    return LowerAscii(decl.substr(i, close - i));
}

// The name and attributes of an element as the clerk finds it in the file, with its line:
// «Элемент <day d="04.31" t="1"> (строка 12)». Made only for a message.
std::string ElementText(const XML_Char* name, const XML_Char** atts, std::size_t line) {
    std::string out = "<" + Utf8ToCp1251(name);
    for (const XML_Char** a = atts; a[0] != nullptr; a += 2)
        out += " " + Utf8ToCp1251(a[0]) + "=\"" + Utf8ToCp1251(a[1]).substr(0, 40) + "\"";
    out += ">";
    if (line != 0) out += KV_TEXT(" (строка ") + std::to_string(line) + ")";
    return KV_TEXT("Элемент ") + out;
}

const XML_Char* Attribute(const XML_Char** atts, std::string_view name) {
    for (const XML_Char** a = atts; a[0] != nullptr; a += 2)
        if (name == a[0]) return a[1];
    return nullptr;
}

// What is wrong where expat stopped; at is the byte there.
std::string XmlFault(XML_Error code, char at) {
    switch (code) {
        case XML_ERROR_TAG_MISMATCH:
            return KV_TEXT("закрывающий тег не подходит к открытому элементу");
        case XML_ERROR_UNCLOSED_TOKEN:
        case XML_ERROR_NO_ELEMENTS:
            return at == '\0' ? KV_TEXT("файл обрывается, элемент не закрыт")
                              : KV_TEXT("в файле нет ни одного элемента");
        case XML_ERROR_INVALID_TOKEN:
            return KV_TEXT(
                "недопустимый знак или испорченный тег (знаки «&» и «<» в тексте и в значениях "
                "атрибутов пишутся как &amp; и &lt;)");
        case XML_ERROR_PARTIAL_CHAR:
            return KV_TEXT("файл обрывается посреди знака");
        case XML_ERROR_UNDEFINED_ENTITY:
            return KV_TEXT("неизвестная сущность (знак «&» пишется как &amp;)");
        case XML_ERROR_BAD_CHAR_REF:
            return KV_TEXT("ссылка на недопустимый знак");
        case XML_ERROR_DUPLICATE_ATTRIBUTE:
            return KV_TEXT("атрибут указан в элементе дважды");
        case XML_ERROR_JUNK_AFTER_DOC_ELEMENT:
            return at == '<' ? KV_TEXT("в нём больше одного корневого элемента")
                             : KV_TEXT("текст за пределами корневого элемента");
        case XML_ERROR_UNCLOSED_CDATA_SECTION:
            return KV_TEXT("раздел CDATA не закрыт");
        case XML_ERROR_MISPLACED_XML_PI:
            return KV_TEXT("объявление <?xml ...?> стоит не в начале файла");
        case XML_ERROR_SYNTAX:
            return KV_TEXT("испорчена разметка");
        case XML_ERROR_AMPLIFICATION_LIMIT_BREACH:
            return KV_TEXT("сущности разворачиваются в текст, во много раз больший файла");
        default:
            return KV_TEXT("файл не удалось разобрать");
    }
}

// The calendar's elements as expat meets them, one pass: <calendar year="..."> as the root,
// its <days> children, and their <day d="MM.DD" t="1|2|3"/> elements. The first fault of the
// content is kept while expat reads on, so that a file that is not well formed is refused as
// such wherever its fault lies.
struct XmlCalendarReader {
    XML_Parser Parser = nullptr;
    int Depth = 0;
    bool InDays = false;
    bool HasDays = false;
    bool NotCalendar = false;
    PublishedYear Year;
    std::string RootText;  // the root element as a message names it
    std::string Fault;
    // What each day is said to be: 0 nothing, else its t; and the line of the element that
    // said it.
    std::array<std::array<int, 32>, 13> Kinds{};
    std::array<std::array<std::size_t, 32>, 13> LineOf{};

    std::size_t Line() const { return XML_GetCurrentLineNumber(Parser); }

    void Start(const XML_Char* name, const XML_Char** atts) {
        const int level = Depth++;
        if (NotCalendar || !Fault.empty()) return;
        const std::string_view n = name;
        if (level == 0) {
            if (n != "calendar") {
                NotCalendar = true;
                return;
            }
            RootText = ElementText(name, atts, Line());
            const XML_Char* year = Attribute(atts, "year");
            if (year == nullptr)
                Fault = RootText + KV_TEXT(": нет атрибута year (год)");
            else if (!ReadDigits(Trim(year), kLastYear, Year.Year) || Year.Year < kFirstYear)
                Fault = RootText + KV_TEXT(": year - не год (нужен год от 1583 до 9999)");
        } else if (level == 1) {
            InDays = n == "days";
            HasDays = HasDays || InDays;
        } else if (level == 2 && InDays) {
            Day(name, atts);
        }
    }

    void End() {
        if (--Depth == 1) InDays = false;
    }

    void Day(const XML_Char* name, const XML_Char** atts) {
        const auto fail = [&](const std::string& what) {
            Fault = ElementText(name, atts, Line()) + what;
        };
        if (std::string_view(name) != "day")
            return fail(KV_TEXT(": внутри <days> допустимы только элементы <day>"));
        const XML_Char* d = Attribute(atts, "d");
        const XML_Char* t = Attribute(atts, "t");
        if (d == nullptr) return fail(KV_TEXT(": нет атрибута d (дата)"));
        if (t == nullptr) return fail(KV_TEXT(": нет атрибута t (вид дня)"));
        const std::string_view date = Trim(d);
        const std::size_t dot = date.find('.');
        int month = 0, dayNumber = 0;
        if (dot == std::string_view::npos || dot > 2 || date.size() - dot - 1 > 2 ||
            !ReadDigits(date.substr(0, dot), 99, month) ||
            !ReadDigits(date.substr(dot + 1), 99, dayNumber))
            return fail(KV_TEXT(": d должен быть датой ММ.ДД (месяц и день)"));
        if (month < 1 || month > 12 || dayNumber < 1 || dayNumber > MonthLength(Year.Year, month))
            return fail(KV_TEXT(": такого дня в ") + std::to_string(Year.Year) +
                        KV_TEXT(" году нет"));
        // One digit, nothing around it: t="01" and t=" 1" are as wrong as t="4".
        const std::string_view kindText = t;
        if (kindText.size() != 1 || kindText[0] < '1' || kindText[0] > '3')
            return fail(
                KV_TEXT(": t должен быть 1 (нерабочий день), 2 (сокращённый) или 3 (рабочий)"));
        const int kind = kindText[0] - '0';
        int& known = Kinds[month][dayNumber];
        if (known != 0 && known != kind)
            return fail(KV_TEXT(": этот день уже указан с t=\"") + std::to_string(known) +
                        KV_TEXT("\" (строка ") + std::to_string(LineOf[month][dayNumber]) + ")");
        if (known == 0) LineOf[month][dayNumber] = Line();
        known = kind;
    }
};

bool ParseXml(std::string_view bytes, PublishedCalendar& calendar, std::string& error) {
    std::string text(bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes);
    const std::string encoding = DeclaredEncoding(text);
    if (encoding == "windows-1251" || encoding == "cp1251") text = Cp1251ToUtf8(text);

    // UTF-8 whatever the declaration names: a declared code page 1251 is converted above.
    const std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
        XML_ParserCreate("UTF-8"), &XML_ParserFree);
    if (!parser) {
        error = KV_TEXT("Не хватает памяти для разбора файла XML");
        return false;
    }
    XmlCalendarReader reader;
    reader.Parser = parser.get();
    XML_SetUserData(parser.get(), &reader);
    XML_SetElementHandler(
        parser.get(),
        [](void* data, const XML_Char* name, const XML_Char** atts) {
            static_cast<XmlCalendarReader*>(data)->Start(name, atts);
        },
        [](void* data, const XML_Char*) { static_cast<XmlCalendarReader*>(data)->End(); });
    if (XML_Parse(parser.get(), text.data(), static_cast<int>(text.size()), XML_TRUE) ==
        XML_STATUS_ERROR) {
        const XML_Error code = XML_GetErrorCode(parser.get());
        const XML_Index at = XML_GetCurrentByteIndex(parser.get());
        const char byte = at >= 0 && static_cast<std::size_t>(at) < text.size()
                              ? text[static_cast<std::size_t>(at)]
                              : '\0';
        error = KV_TEXT("Файл XML испорчен: строка ") + std::to_string(reader.Line()) + ": " +
                XmlFault(code, byte);
        return false;
    }
    if (reader.NotCalendar) {
        error = NeitherFormat();
        return false;
    }
    if (!reader.Fault.empty()) {
        error = std::move(reader.Fault);
        return false;
    }
    PublishedYear& y = reader.Year;
    if (!reader.HasDays) {
        error = reader.RootText + KV_TEXT(": нет элемента <days> (дни календаря)");
        return false;
    }
    // The days listed differ from a plain week of five working days.
    for (int month = 1; month <= 12; ++month) {
        MonthHolidays off = WeekendDays(y.Year, month);
        for (int d = 1; d <= 31; ++d) {
            switch (reader.Kinds[month][d]) {
                case 1:
                    off |= Bit(d);
                    break;
                case 2:
                    off &= ~Bit(d);
                    y.Shortened[month] |= Bit(d);
                    break;
                case 3:
                    off &= ~Bit(d);
                    break;
                default:
                    break;
            }
        }
        y.NonWorking[month] = off;
    }
    y.Where = KV_TEXT("элемент <calendar year=\"") + std::to_string(y.Year) + "\">";
    calendar.Format = PublishedFormat::Xml;
    calendar.Years.assign(1, std::move(y));
    return true;
}

// ---- figures --------------------------------------------------------------------------------

std::string TotalName(StatedTotalKind kind) {
    switch (kind) {
        case StatedTotalKind::WorkingDays:
            return KV_TEXT("рабочих дней");
        case StatedTotalKind::NonWorkingDays:
            return KV_TEXT("праздничных и выходных дней");
        case StatedTotalKind::Norm40:
            return KV_TEXT("часов при 40-часовой неделе");
        case StatedTotalKind::Norm36:
            return KV_TEXT("часов при 36-часовой неделе");
        case StatedTotalKind::Norm24:
            return KV_TEXT("часов при 24-часовой неделе");
    }
    return {};
}

// A value in tenths as the clerk writes it: "1979", "1780,6".
std::string TenthsText(std::int64_t tenths) {
    return HoursText(tenths, ',');
}

}  // namespace

bool ParsePublishedCalendar(std::string_view bytes, PublishedCalendar& calendar,
                            std::string& error) {
    calendar = {};
    error.clear();
    if (bytes.size() > kMaxPublishedCalendarSize) {
        error = KV_TEXT("Файл больше 1 МБ: это не производственный календарь");
        return false;
    }
    std::string_view start = bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes;
    while (!start.empty() &&
           (IsBlank(start.front()) || start.front() == '\r' || start.front() == '\n'))
        start.remove_prefix(1);
    if (start.starts_with("<")) {
        if (ParseXml(bytes, calendar, error)) return true;
        calendar = {};
        return false;
    }

    const std::vector<std::string> lines = SplitLines(CsvText(bytes));
    std::size_t headerAt = 0;
    while (headerAt < lines.size() && BlankLine(lines[headerAt])) ++headerAt;
    std::vector<std::string> header;
    // The header tells the separator: its first field is «Год/Месяц» up to a comma or up to a
    // semicolon.
    const auto headerWith = [&](char separator) {
        return headerAt < lines.size() && SplitCsvLine(lines[headerAt], header, separator) &&
               !header.empty() && Trim(header[0]) == KV_TEXT("Год/Месяц");
    };
    char separator = ',';
    if (!headerWith(separator) && !headerWith(separator = ';')) {
        error = NeitherFormat();
        return false;
    }
    if (ParseCsv(lines, headerAt, header, separator, calendar, error)) return true;
    calendar = {};
    return false;
}

namespace {

std::string CannotOpen(const std::string& path, int err) {
    return KV_TEXT("Не удалось открыть файл ") + FileReason(path, err);
}

// What a path that is no regular file names, for the message that refuses it.
std::string NotARegularFile(const std::string& path, CalendarFileFault fault) {
    const std::string what = fault == CalendarFileFault::Fifo ? KV_TEXT("именованный канал")
                             : fault == CalendarFileFault::Device ? KV_TEXT("устройство")
                             : fault == CalendarFileFault::Socket ? KV_TEXT("сокет")
                                                                  : KV_TEXT("не обычный файл");
    return KV_TEXT("Файл ") + Utf8ToCp1251(path) + KV_TEXT(" - ") + what +
           KV_TEXT(", а не файл календаря: загружается только обычный файл");
}

}  // namespace

bool ReadPublishedCalendar(const std::string& path, PublishedCalendar& calendar,
                           std::string& error) {
    calendar = {};
    error.clear();
    // Only a regular file is read: a FIFO would wait for a writer for ever, a device give bytes
    // without end. At most one byte more than a calendar may have: a growing file is never read
    // to its end.
    std::string bytes;
    int err = 0;
    const CalendarFileFault fault =
        ReadCalendarFile(path, kMaxPublishedCalendarSize + 1, bytes, err);
    switch (fault) {
        case CalendarFileFault::None:
            return ParsePublishedCalendar(bytes, calendar, error);
        case CalendarFileFault::CannotOpen:
            error = CannotOpen(path, err);
            return false;
        case CalendarFileFault::CannotRead:
            error = KV_TEXT("Не удалось прочитать файл ") + FileReason(path, err);
            return false;
        case CalendarFileFault::Folder:
            error = CannotOpen(path, EISDIR);
            return false;
        case CalendarFileFault::Fifo:
        case CalendarFileFault::Device:
        case CalendarFileFault::Socket:
        case CalendarFileFault::NotRegular:
            break;
    }
    error = NotARegularFile(path, fault);
    return false;
}

YearMarks PublishedYearMarks(const PublishedYear& y) {
    YearMarks official;
    const bool table = OfficialYearMarks(y.Year, official) == OfficialSource::Table;
    YearMarks marks;
    for (int month = 1; month <= 12; ++month) {
        const MonthHolidays weekend = WeekendDays(y.Year, month);
        MonthHolidays publicHolidays = 0;
        if (table) {
            publicHolidays = official[month].Holidays;
        } else {
            for (int d = 1; d <= MonthLength(y.Year, month); ++d)
                if (IsLabourCodeHoliday(month, d)) publicHolidays |= Bit(d);
        }
        const MonthHolidays off = y.NonWorking[month];
        marks[month].Holidays = (off & ~weekend) | (off & weekend & publicHolidays);
        marks[month].Working = weekend & ~off;
        marks[month].Shortened = y.Shortened[month];
    }
    return marks;
}

YearFigures FiguresOfMarks(int year, const YearMarks& marks) {
    DayCounts total;
    for (int month = 1; month <= 12; ++month)
        AddCounts(total, CountMask(year, month, marks[month], DaysUpTo(MonthLength(year, month))));
    const NormDays days = NormDaysOf(total);
    YearFigures f;
    f.WorkingDays = days.Working;
    f.NonWorkingDays = days.Off();
    f.ShortenedDays = days.Shortened;
    f.Norm40Tenths = NormTenths(40, days);
    f.Norm36Tenths = NormTenths(36, days);
    f.Norm24Tenths = NormTenths(24, days);
    return f;
}

std::string CheckStatedTotals(const PublishedYear& y, const YearMarks& marks, char decimalMark) {
    const YearFigures figures = FiguresOfMarks(y.Year, marks);
    std::string differences;
    for (const StatedTotal& total : y.Totals) {
        std::int64_t tenths = 0;
        switch (total.Kind) {
            case StatedTotalKind::WorkingDays:
                tenths = std::int64_t{10} * figures.WorkingDays;
                break;
            case StatedTotalKind::NonWorkingDays:
                tenths = std::int64_t{10} * figures.NonWorkingDays;
                break;
            case StatedTotalKind::Norm40:
                tenths = figures.Norm40Tenths;
                break;
            case StatedTotalKind::Norm36:
                tenths = figures.Norm36Tenths;
                break;
            case StatedTotalKind::Norm24:
                tenths = figures.Norm24Tenths;
                break;
        }
        // Digits / 10^Decimals == tenths / 10, in whole numbers.
        std::int64_t scaled = tenths;
        for (int i = 0; i < total.Decimals; ++i) scaled *= 10;
        if (total.Digits * 10 == scaled) continue;
        if (!differences.empty()) differences += "; ";
        std::string stated = total.Text;
        std::replace_if(
            stated.begin(), stated.end(), [](char c) { return c == '.' || c == ','; }, decimalMark);
        differences += TotalName(total.Kind) + KV_TEXT(": в файле ") + stated +
                       KV_TEXT(", по отметкам ") + HoursText(tenths, decimalMark);
    }
    if (differences.empty()) return {};
    return std::to_string(y.Year) + " (" + y.Where + KV_TEXT(") - итоги не сходятся с днями: ") +
           differences;
}

TableAgreement CompareWithTable(int year, const YearFigures& figures) {
    YearMarks official;
    if (OfficialYearMarks(year, official) != OfficialSource::Table) return TableAgreement::Outside;
    return FiguresOfMarks(year, official) == figures ? TableAgreement::Same
                                                     : TableAgreement::Differs;
}

std::string DescribePublishedYear(const PublishedYear& y) {
    const YearMarks marks = PublishedYearMarks(y);
    const YearFigures f = FiguresOfMarks(y.Year, marks);
    std::string text = std::to_string(y.Year) + KV_TEXT(": рабочих дней ") +
                       std::to_string(f.WorkingDays) + KV_TEXT(", норма при 40-часовой неделе ") +
                       TenthsText(f.Norm40Tenths) + KV_TEXT(" ч - ");
    YearMarks official;
    if (OfficialYearMarks(y.Year, official) != OfficialSource::Table)
        return text + KV_TEXT("вне встроенного календаря (") + std::to_string(OfficialFirstYear()) +
               "-" + std::to_string(OfficialLastYear()) + ")";
    if (marks == official) return text + KV_TEXT("как во встроенном календаре");
    const YearFigures table = FiguresOfMarks(y.Year, official);
    std::string by;
    const auto differ = [&](const std::string& what, std::int64_t mine, std::int64_t theirs,
                            bool tenths) {
        if (mine == theirs) return;
        const std::int64_t d = mine > theirs ? mine - theirs : theirs - mine;
        by += (by.empty() ? "" : ", ") + what + KV_TEXT(" на ") +
              (tenths ? TenthsText(d) : std::to_string(d)) +
              (mine > theirs ? KV_TEXT(" больше") : KV_TEXT(" меньше"));
    };
    differ(KV_TEXT("рабочих дней"), f.WorkingDays, table.WorkingDays, false);
    differ(KV_TEXT("сокращённых дней"), f.ShortenedDays, table.ShortenedDays, false);
    differ(KV_TEXT("часов"), f.Norm40Tenths, table.Norm40Tenths, true);
    if (by.empty()) by = KV_TEXT("итоги те же, но отмечены другие дни");
    return text + KV_TEXT("отличается от встроенного календаря: ") + by;
}

namespace {

std::function<void(int year)>& BeforeReplacing() {
    static std::function<void(int year)> hook;
    return hook;
}

std::string WriteFailure(int year, std::string cause) {
    const std::string general = KV_TEXT("Не удалось записать файл праздников: ");
    if (cause.starts_with(general)) cause.erase(0, general.size());
    return KV_TEXT("Не удалось записать файл праздников за ") + std::to_string(year) +
           KV_TEXT(" год: ") + cause;
}

// A year file of the import: its lines afterwards, and when they change, the new file written
// and flushed under its temporary name, waiting to be put in place.
struct PendingYear {
    const PublishedYear* Year = nullptr;
    HolidayList Lines;
    std::unique_ptr<AtomicFileWriter> Writer;  // none when the file stays as it is
};

}  // namespace

void SetBeforeReplacingForTesting(std::function<void(int year)> hook) {
    BeforeReplacing() = std::move(hook);
}

ImportOutcome ImportPublishedCalendar(const PublishedCalendar& calendar,
                                      const std::function<std::string(int year)>& pathOf,
                                      bool keep) {
    ImportOutcome outcome;
    const std::string unchanged = KV_TEXT(". Календарь не загружен, файлы не изменены");
    // The lock of every folder the files lie in (one, as a rule), taken in one order.
    std::map<std::string, std::string> folders;  // lock file -> a year file it guards
    for (const PublishedYear& y : calendar.Years) {
        const std::string path = pathOf(y.Year);
        folders.emplace(LockPathFor(path), path);
    }
    std::vector<std::unique_ptr<FileLock>> locks;
    for (const auto& [lockPath, path] : folders) {
        auto& lock = locks.emplace_back(std::make_unique<FileLock>());
        std::string error;
        switch (lock->Acquire(lockPath, error)) {
            case FileLock::Outcome::Locked:
                break;
            case FileLock::Outcome::Busy:
                outcome.Error = error + unchanged;
                return outcome;
            case FileLock::Outcome::Failed:
                outcome.Error = KV_TEXT("Не удалось записать файл праздников: ") +
                                FileReason(path, lock->Errno()) + unchanged;
                return outcome;
        }
    }
    // Every file is read as it is now and, where its lines change, written in full and flushed
    // to its temporary file; a failure up to here leaves every file as it was.
    std::vector<PendingYear> pending;
    for (const PublishedYear& y : calendar.Years) {
        const std::string path = pathOf(y.Year);
        PendingYear& p = pending.emplace_back();
        p.Year = &y;
        HolidayList before;
        std::string error;
        if (ReadYearFile(path, before, error) == YearFileState::Unreadable) {
            outcome.Error = error + unchanged;
            return outcome;
        }
        p.Lines = before;
        FillYearLines(p.Lines, y.Year, PublishedYearMarks(y), keep);
        if (p.Lines == before) continue;
        p.Writer = std::make_unique<AtomicFileWriter>();
        if (!p.Writer->Open(path, error) || !p.Writer->Write(JoinLinesCrLf(p.Lines), error) ||
            !p.Writer->Prepare(error)) {
            outcome.Error = WriteFailure(y.Year, error) + unchanged;
            return outcome;
        }
    }
    // A writer that hung past the stale time has lost the lock to another: what it computed
    // from what it read must not replace what the other wrote since.
    for (const auto& lock : locks) {
        if (!lock->StillHeld()) {
            outcome.Error = KV_TEXT("Папка данных была занята слишком долго") + unchanged;
            return outcome;
        }
    }
    // Only renames now. One that fails puts back the years already replaced.
    for (std::size_t i = 0; i < pending.size(); ++i) {
        PendingYear& p = pending[i];
        if (!p.Writer) continue;
        if (BeforeReplacing()) BeforeReplacing()(p.Year->Year);
        std::string error;
        if (p.Writer->Commit(error)) continue;
        outcome.Error = WriteFailure(p.Year->Year, error);
        std::string kept;
        for (std::size_t j = 0; j < i; ++j) {
            PendingYear& done = pending[j];
            if (!done.Writer || done.Writer->Restore(error)) continue;
            kept += " " + std::to_string(done.Year->Year);
            outcome.Written.push_back(
                {done.Year->Year, ReadYearMarks(done.Lines, done.Year->Year)});
        }
        outcome.Error += kept.empty() ? unchanged
                                      : KV_TEXT(
                                            ". Календарь не загружен; прежние файлы не удалось "
                                            "вернуть за годы:") +
                                            kept;
        return outcome;
    }
    for (const PendingYear& p : pending)
        outcome.Written.push_back({p.Year->Year, ReadYearMarks(p.Lines, p.Year->Year)});
    outcome.Ok = true;
    return outcome;
}

PublishedSummary SummarisePublishedCalendar(const PublishedCalendar& calendar) {
    PublishedSummary summary;
    for (const PublishedYear& y : calendar.Years) {
        summary.Years.push_back(y.Year);
        const YearMarks marks = PublishedYearMarks(y);
        YearMarks official;
        if (OfficialYearMarks(y.Year, official) == OfficialSource::Table && marks != official)
            summary.DifferFromTable.push_back(y.Year);
        if (!CheckStatedTotals(y, marks).empty()) summary.TotalsDisagree.push_back(y.Year);
    }
    return summary;
}

}  // namespace kv
