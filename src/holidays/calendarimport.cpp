// Published production calendars: reading the open-data CSV table and the XML calendar into one
// neutral form (per year: the days that are not working days, the shortened working days), the
// marks of a year file from that form, the check of the CSV's totals, and the import.

#include "holidays/calendarimport.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <pugixml.hpp>

#include "calendar/date.h"
#include "holidays/daymask.h"
#include "holidays/officialcalendar.h"
#include "holidays/worknorm.h"
#include "holidays/yearfile.h"
#include "text/cp1251.h"
#include "text/strings.h"
#include "text/textfile.h"

namespace kv {

namespace {

// Both readers refuse years outside these bounds, and their messages spell out 1583 and 9999 as
// text, so a change here has to be made there too.
constexpr int kFirstYear = 1583;
constexpr int kLastYear = 9999;

// The month names of the CSV header, index 1..12.
const std::string& MonthName(int month) {
    // The empty entry at index 0 lets a month number serve as the index directly. There is no
    // range check, so callers must pass 1 to 12.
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

// Day d sits at bit d and bit 0 stays unused, so the mask type must have room for bit 31.
MonthHolidays Bit(int day) {
    return MonthHolidays{1} << day;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The result is a view into the caller's text and lives no longer than it. Line breaks are not
// blanks here and stay in place.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Empty text is not a number, which spares the callers a separate test for a missing part.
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
        // Stopping as soon as the limit is passed keeps v small however many digits follow, so a
        // very long number cannot overflow. The caller's value is left untouched on failure.
        if (v > limit) return false;
    }
    value = static_cast<int>(v);
    return true;
}

// Folds case by the rules of code page 1251, so both sides of a comparison must already be in that
// code page.
std::string Upper(std::string_view s) {
    std::string u(s);
    UpperCase1251(u);
    return u;
}

// A text of the file quoted in a message, cut so that a long field keeps the message one line.
std::string Quoted(std::string_view text) {
    // Counted in bytes, which equals characters because the quoted text is in code page 1251; the
    // cut cannot split a letter.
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

// Shared by ParseXml, for a root element other than calendar, and by ParsePublishedCalendar, for a
// missing table header, so both refusals read the same.
const std::string& NeitherFormat() {
    static const std::string text = KV_TEXT(
        "Файл не похож на производственный календарь: нужна таблица CSV с заголовком "
        "«Год/Месяц», «Январь» … «Декабрь» или календарь XML с элементом <calendar year=\"...\">");
    return text;
}

// A stated total: digits with at most one decimal point or comma.
bool ReadTotal(std::string_view text, StatedTotal& total) {
    // Splits at the first point or comma. A second one lands in the fraction and fails the digit
    // test, so "1.979,5" is refused, as are ",5" and "5,".
    const std::size_t point = text.find_first_of(".,");
    std::string_view whole = text.substr(0, point);
    std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    if (!AllDigits(whole) || (point != std::string_view::npos && !AllDigits(fraction)))
        return false;
    // CheckStatedTotals multiplies Digits by ten and the computed tenths by ten per decimal. With
    // at most 14 decimals, 19790 tenths grow to about 2e18, still below the 64-bit limit of about
    // 9.2e18.
    if (whole.size() + fraction.size() > 15) return false;  // fits 64 bits with room to compare
    std::int64_t digits = 0;
    for (char c : whole) digits = digits * 10 + (c - '0');
    for (char c : fraction) digits = digits * 10 + (c - '0');
    total.Text = std::string(text);
    total.Digits = digits;
    // "1780,6" becomes Digits 17806 with Decimals 1, which keeps the stated value exact without
    // floating point. Text keeps the spelling of the file for messages.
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
        // One sequence that does not decode is enough to take the whole text as code page 1251.
        // The decoder moves i past what it read; the loop has no step of its own for these bytes.
        if (cp1251_detail::DecodeUtf8(bytes, i) == 0xFFFD) return std::string(bytes);
    }
    // Pure ASCII is the same in both encodings, so it needs no conversion.
    return ascii ? std::string(bytes) : Utf8ToCp1251(bytes);
}

// The fields of one line: commas separate them; a field in double quotes may hold commas, and
// "" inside it stands for one quote. Blanks around a quoted field are dropped.
bool SplitCsvLine(std::string_view line, std::vector<std::string>& fields) {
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
                    // A doubled quote is looked for before the closing one; otherwise "a""b" would
                    // end after a and be refused for the text behind it.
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
            if (j < line.size() && line[j] != ',') return false;  // text after the closing quote
        } else {
            // The search starts at i, not at j, so an unquoted field keeps its leading blanks and
            // callers trim it. A quote in the middle of such a field is an ordinary character.
            const std::size_t comma = line.find(',', i);
            j = comma == std::string_view::npos ? line.size() : comma;
            field = std::string(line.substr(i, j - i));
        }
        fields.push_back(std::move(field));
        if (j >= line.size()) return true;
        i = j + 1;  // past the comma
    }
}

bool BlankLine(std::string_view line) {
    return Trim(line).empty();
}

// Recognises a totals column by pieces of its header, ignoring case, so the exact wording may vary
// from file to file. An hours column needs both its week length and the word for hours.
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
    // The kind returned here is only a filler; callers must look at known before using it.
    known = false;
    return StatedTotalKind::WorkingDays;
}

// Three parallel lists: entry 0 of each belongs to header field 13, the first one after the year
// and the twelve months. An entry of Kinds has meaning only where Known is true.
struct CsvColumns {
    std::vector<std::string> Names;  // the header's fields after the months
    std::vector<bool> Known;
    std::vector<StatedTotalKind> Kinds;
};

// One month's field: day numbers separated by commas, "*" after a shortened working day, "+"
// after a day off moved by a transfer.
bool ReadMonthField(std::string_view field, int year, int month, PublishedYear& y,
                    std::string& error) {
    // The length depends on the year, so 29 is accepted for February 2024 and refused for February
    // 2023.
    const int length = MonthLength(year, month);
    MonthHolidays plain = 0, shortened = 0;
    const std::string where = KV_TEXT(", ") + MonthName(month) + KV_TEXT(": ");
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = field.find(',', start);
        const std::string_view item =
            Trim(field.substr(start, comma == std::string_view::npos ? field.npos : comma - start));
        // Empty items are passed over, so "1,,2" and a trailing comma are accepted, and an empty
        // field means a month with no marked days.
        if (!item.empty()) {
            std::string_view number = item;
            const char mark = item.back();
            // Only one mark is taken off: in "8**" the rest is "8*", which then fails the digit
            // test.
            if (mark == '*' || mark == '+') number.remove_suffix(1);
            int day = 0;
            if (!AllDigits(number)) {
                error = where + Quoted(item) +
                        KV_TEXT(
                            " - не номер дня (нужны номера дней через запятую, после "
                            "сокращённого дня «*», после перенесённого выходного «+»)");
                return false;
            }
            // The fixed limit of 31 stops overlong numbers first; the comparison with length then
            // catches days such as 31 April.
            if (!ReadDigits(number, 31, day) || day < 1 || day > length) {
                error = where + KV_TEXT("дня ") + Quoted(number) + KV_TEXT(" в этом месяце ") +
                        std::to_string(year) + KV_TEXT(" года нет");
                return false;
            }
            // "1,2+,8*" puts days 1 and 2 into plain and day 8 into shortened. The plus sign
            // changes nothing in the result, since a moved day off is still a day off.
            MonthHolidays& own = mark == '*' ? shortened : plain;
            const MonthHolidays other = mark == '*' ? plain : shortened;
            // A shortened day is a working day, so one day cannot be in both sets: "8,8*" is an
            // error in either order. The same day repeated with the same meaning just sets its bit
            // again.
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
    // Stored only after the whole field has been read, so a faulty field leaves this month of y as
    // it was.
    y.NonWorking[month] = plain;
    y.Shortened[month] = shortened;
    return true;
}

// Checks the header, classifies the totals columns, then reads one year per line and stops at the
// first fault. Years read before the fault remain in calendar, and ParsePublishedCalendar clears
// them.
bool ParseCsv(const std::vector<std::string>& lines, std::size_t headerAt,
              const std::vector<std::string>& header, PublishedCalendar& calendar,
              std::string& error) {
    // Later code takes months by position alone, so the header must name them in exact order; a
    // swapped pair would silently put days into the wrong month. Letter case does not matter.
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
    // Remembers the line of each year so that the message about a repeated year can point to the
    // earlier one.
    std::map<int, std::size_t> seen;  // year -> its line
    std::vector<std::string> fields;
    // n counts from 0 and messages count lines from 1, hence the n + 1 below. Blank lines are
    // skipped but still counted, which keeps the numbers equal to those in an editor.
    for (std::size_t n = headerAt + 1; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        if (BlankLine(line)) continue;
        const std::string at = LineText(n + 1);
        if (!SplitCsvLine(line, fields)) {
            error = at + KV_TEXT(": кавычка не закрыта или после закрывающей кавычки стоит текст");
            return false;
        }
        // Guards the indexing of fields 0 to 12 below. The totals are optional, so a line may end
        // right after December.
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
                // ReadMonthField begins its message with a comma and the month name, so putting
                // the line number in front completes the sentence.
                error = at + error;
                return false;
            }
        }
        for (std::size_t i = 13; i < fields.size(); ++i) {
            const std::string_view text = Trim(fields[i]);
            if (text.empty()) continue;
            // A line may have more fields than the header. Such a field has no column entry, so
            // the size tests below come before the lookups, and the message then falls back to the
            // field's number, counted from 1.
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
        // Kept for CheckStatedTotals, which names this place when the totals and the days
        // disagree.
        y.Where = KV_TEXT("строка ") + std::to_string(n + 1);
        calendar.Years.push_back(std::move(y));
    }
    // A header with nothing but blank lines under it is refused, so a successful read of a table
    // gives at least one year.
    if (calendar.Years.empty()) {
        error = KV_TEXT("В таблице после заголовка (строка ") + std::to_string(headerAt + 1) +
                KV_TEXT(") нет ни одной строки с годом");
        return false;
    }
    return true;
}

// ---- the XML calendar -----------------------------------------------------------------------

std::string LowerAscii(std::string_view s) {
    // Changes only A to Z, which is enough for the encoding names ParseXml compares with.
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The encoding named by the XML declaration, lower-cased; empty without one.
std::string DeclaredEncoding(std::string_view text) {
    // Expects the byte-order mark to be gone, since the declaration must be the very first thing
    // in the text. A malformed declaration gives an empty name, and ParseXml then leaves the text
    // unconverted.
    if (!text.starts_with("<?xml")) return {};
    const std::size_t end = text.find("?>");
    const std::string_view decl = text.substr(0, end);
    const std::size_t at = decl.find("encoding");
    if (at == std::string_view::npos) return {};
    // Skips the 8 letters of "encoding". Blanks and line breaks are allowed on both sides of the
    // equals sign, and either kind of quote may enclose the name.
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

// Turns a byte offset into a line number counted from 1. A negative offset means that the position
// is unknown and gives 0, which ElementText takes as a sign to leave the line out.
std::size_t LineAt(std::string_view text, std::ptrdiff_t offset) {
    if (offset < 0) return 0;
    const std::size_t end = std::min(text.size(), static_cast<std::size_t>(offset));
    std::size_t line = 1;
    for (std::size_t i = 0; i < end; ++i) {
        // A line may end with \n, \r or \r\n. The \r of a pair is passed over and its \n counted,
        // so the pair makes one line.
        if (text[i] == '\n')
            ++line;
        else if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))
            ++line;
    }
    return line;
}

// An element as the clerk finds it in the file: «<day d="04.31" t="1"> (строка 12)».
std::string ElementText(const pugi::xml_node& node, std::string_view text) {
    // Names and values come from the parser in UTF-8 and are converted to code page 1251 like the
    // rest of the message. Cutting a value after the conversion keeps whole characters.
    std::string out = "<" + Utf8ToCp1251(node.name());
    for (const pugi::xml_attribute& a : node.attributes())
        out += " " + Utf8ToCp1251(a.name()) + "=\"" + Utf8ToCp1251(a.value()).substr(0, 40) + "\"";
    out += ">";
    if (const std::size_t line = LineAt(text, node.offset_debug()); line != 0)
        out += KV_TEXT(" (строка ") + std::to_string(line) + ")";
    return KV_TEXT("Элемент ") + out;
}

// Several parser results share one wording, because the clerk needs the kind of damage and not the
// parser's own term. Results not listed get the general text at the end.
std::string XmlFault(const pugi::xml_parse_result& result) {
    switch (result.status) {
        case pugi::status_end_element_mismatch:
            return KV_TEXT(
                "закрывающий тег не подходит к открытому элементу или элемент не закрыт");
        case pugi::status_unrecognized_tag:
        case pugi::status_bad_start_element:
        case pugi::status_bad_end_element:
            return KV_TEXT("испорчен тег");
        case pugi::status_bad_attribute:
            return KV_TEXT("испорчен атрибут (значение должно стоять в кавычках)");
        case pugi::status_bad_comment:
        case pugi::status_bad_cdata:
        case pugi::status_bad_doctype:
        case pugi::status_bad_pi:
        case pugi::status_bad_pcdata:
            return KV_TEXT("испорчена разметка");
        case pugi::status_no_document_element:
            return KV_TEXT("в файле нет ни одного элемента");
        default:
            return KV_TEXT("файл не удалось разобрать");
    }
}

bool ParseXml(std::string_view bytes, PublishedCalendar& calendar, std::string& error) {
    // A private copy, because it may be replaced by its UTF-8 form below. Offsets reported by the
    // parser refer to this copy, so LineAt must be given text and not bytes.
    std::string text(bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes);
    const std::string encoding = DeclaredEncoding(text);
    // The parser is told below that its input is UTF-8, so a file declared as code page 1251 has
    // to be converted first. Line breaks survive the conversion, and line numbers still match the
    // file.
    if (encoding == "windows-1251" || encoding == "cp1251") text = Cp1251ToUtf8(text);

    pugi::xml_document doc;
    const pugi::xml_parse_result result =
        doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!result) {
        error = KV_TEXT("Файл XML испорчен: строка ") +
                std::to_string(LineAt(text, result.offset)) + ": " + XmlFault(result);
        return false;
    }
    // The parser accepts several elements at the top level, so they are counted here and a file
    // with more than one is refused further down.
    int elements = 0;
    for (const pugi::xml_node& n : doc.children())
        if (n.type() == pugi::node_element) ++elements;
    const pugi::xml_node root = doc.document_element();
    // Tested before the count, so a file with some other root is told that it is no calendar at
    // all, rather than that it is damaged.
    if (std::string_view(root.name()) != "calendar") {
        error = NeitherFormat();
        return false;
    }
    if (elements > 1) {
        error = KV_TEXT("Файл XML испорчен: в нём больше одного корневого элемента");
        return false;
    }

    PublishedYear y;
    const pugi::xml_attribute yearAttr = root.attribute("year");
    if (!yearAttr) {
        error = ElementText(root, text) + KV_TEXT(": нет атрибута year (год)");
        return false;
    }
    if (!ReadDigits(Trim(yearAttr.value()), kLastYear, y.Year) || y.Year < kFirstYear) {
        error = ElementText(root, text) + KV_TEXT(": year - не год (нужен год от 1583 до 9999)");
        return false;
    }
    // Tells a missing days element, which is an error, from an empty one, which is accepted and
    // describes a plain week all year.
    bool hasDays = false;
    // What each day is said to be: 0 nothing, else its t; and the element that said it.
    std::array<std::array<int, 32>, 13> kinds{};
    // Indexed directly by month 1 to 12 and day 1 to 31; row 0 and column 0 stay unused. It serves
    // the message about a day given twice with different kinds.
    std::array<std::array<std::size_t, 32>, 13> lineOf{};
    // Several days elements are read as if they were one, so a contradiction between them is found
    // as well.
    for (const pugi::xml_node& days : root.children("days")) {
        hasDays = true;
        for (const pugi::xml_node& day : days.children()) {
            if (day.type() != pugi::node_element) continue;
            const std::string at = ElementText(day, text);
            if (std::string_view(day.name()) != "day") {
                error = at + KV_TEXT(": внутри <days> допустимы только элементы <day>");
                return false;
            }
            const pugi::xml_attribute d = day.attribute("d"), t = day.attribute("t");
            if (!d || !t) {
                error = at + (d ? KV_TEXT(": нет атрибута t (вид дня)")
                                : KV_TEXT(": нет атрибута d (дата)"));
                return false;
            }
            const std::string_view date = Trim(d.value());
            const std::size_t dot = date.find('.');
            int month = 0, dayNumber = 0;
            // Each part may have one or two digits, so "5.9" means 9 May and "05.10" means 10 May.
            // An empty part fails in ReadDigits, and the test for a missing dot must come first
            // because the others compute with its position.
            if (dot == std::string_view::npos || dot > 2 || date.size() - dot - 1 > 2 ||
                !ReadDigits(date.substr(0, dot), 99, month) ||
                !ReadDigits(date.substr(dot + 1), 99, dayNumber)) {
                error = at + KV_TEXT(": d должен быть датой ММ.ДД (месяц и день)");
                return false;
            }
            // Checked against the calendar's own year: "02.29" passes for 2024 and fails for 2023.
            // It also keeps the indexes into kinds and lineOf within their bounds.
            if (month < 1 || month > 12 || dayNumber < 1 ||
                dayNumber > MonthLength(y.Year, month)) {
                error =
                    at + KV_TEXT(": такого дня в ") + std::to_string(y.Year) + KV_TEXT(" году нет");
                return false;
            }
            const std::string_view kindText = Trim(t.value());
            if (kindText.size() != 1 || kindText[0] < '1' || kindText[0] > '3') {
                error = at + KV_TEXT(
                                 ": t должен быть 1 (нерабочий день), 2 (сокращённый) или 3 "
                                 "(рабочий)");
                return false;
            }
            const int kind = kindText[0] - '0';
            // A reference into the table, so the assignment below records the kind. Repeating a
            // day with the same t is harmless; a different t stops the reading, since neither can
            // be preferred.
            int& known = kinds[month][dayNumber];
            if (known != 0 && known != kind) {
                error = at + KV_TEXT(": этот день уже указан с t=\"") + std::to_string(known) +
                        KV_TEXT("\" (строка ") + std::to_string(lineOf[month][dayNumber]) + ")";
                return false;
            }
            known = kind;
            lineOf[month][dayNumber] = LineAt(text, day.offset_debug());
        }
    }
    if (!hasDays) {
        error = ElementText(root, text) + KV_TEXT(": нет элемента <days> (дни календаря)");
        return false;
    }
    // The days listed differ from a plain week of five working days.
    for (int month = 1; month <= 12; ++month) {
        // Starts from the Saturdays and Sundays, so the file needs to name only the exceptions.
        // After this step NonWorking holds full days off, the same meaning a CSV month field has.
        MonthHolidays off = WeekendDays(y.Year, month);
        // Running to 31 in every month is harmless: days that do not exist were refused above, so
        // their kind is still 0.
        for (int d = 1; d <= 31; ++d) {
            switch (kinds[month][d]) {
                case 1:
                    off |= Bit(d);
                    break;
                case 2:
                    // A shortened day is a working one, so a Saturday listed with t="2" leaves the
                    // days off and enters the shortened days.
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
    // An XML calendar describes one year, so the list gets exactly one entry. The caller's
    // calendar is not touched before this point, whatever fault was found.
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

// Picks the reader by content, not by file name: text whose first visible character is "<" goes to
// the XML reader, the rest must be the CSV table. On failure calendar is empty and error holds the
// reason.
bool ParsePublishedCalendar(std::string_view bytes, PublishedCalendar& calendar,
                            std::string& error) {
    calendar = {};
    error.clear();
    if (bytes.size() > kMaxPublishedCalendarSize) {
        error = KV_TEXT("Файл больше 1 МБ: это не производственный календарь");
        return false;
    }
    // This view serves only to find the first visible character; the readers get the full bytes
    // and drop the byte-order mark themselves.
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
    // The test for running out of lines must come first, as it guards the access to the header
    // line. The first cell must match exactly after trimming, while the month names may differ in
    // case.
    if (headerAt == lines.size() || !SplitCsvLine(lines[headerAt], header) || header.empty() ||
        Trim(header[0]) != KV_TEXT("Год/Месяц")) {
        error = NeitherFormat();
        return false;
    }
    if (ParseCsv(lines, headerAt, header, calendar, error)) return true;
    // Drops the years read before the fault, so a caller cannot take half a table for a whole one.
    calendar = {};
    return false;
}

bool ReadPublishedCalendar(const std::string& path, PublishedCalendar& calendar,
                           std::string& error) {
    calendar = {};
    error.clear();
    struct stat st {};
    std::string bytes;
    // For a missing path or a folder the common file reader is used, so the message is the one it
    // gives for such paths.
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return ReadFileBytes(path, bytes, error) && ParsePublishedCalendar(bytes, calendar, error);
    // At most one byte more than a calendar may have: a device or a growing file is never read
    // to its end.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = KV_TEXT("Не удалось открыть файл ") + path + ": " + std::strerror(errno);
        return false;
    }
    // The extra byte separates the two cases: a file of exactly the limit fits and is parsed,
    // while a longer one fills the buffer and is refused by the size check in
    // ParsePublishedCalendar.
    bytes.resize(kMaxPublishedCalendarSize + 1);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Only bad() means a failed read. A file shorter than the buffer sets the end and fail flags
    // too, which is the normal case here.
    if (in.bad()) {
        error = KV_TEXT("Не удалось прочитать файл ") + path;
        return false;
    }
    // Cuts the buffer to what was really read; otherwise the parser would see zero bytes after the
    // text.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return ParsePublishedCalendar(bytes, calendar, error);
}

// Converts full lists of days off into marks that differ from a plain week: Holidays for days off
// to be marked, Working for weekends worked, Shortened as published.
YearMarks PublishedYearMarks(const PublishedYear& y) {
    YearMarks official;
    // When the year is in the built-in table, the table says which days are public holidays; for
    // other years the fixed list of the labour code is used.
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
        // A weekday off is marked in any case. A weekend day off is marked only if it is also a
        // public holiday: an ordinary Sunday gets no mark, while a holiday falling on a Sunday
        // keeps one.
        marks[month].Holidays = (off & ~weekend) | (off & weekend & publicHolidays);
        // A weekend day absent from the days off becomes a working day. A CSV month must therefore
        // list its ordinary Saturdays and Sundays too.
        marks[month].Working = weekend & ~off;
        marks[month].Shortened = y.Shortened[month];
    }
    return marks;
}

// Adds up the day counts of the twelve months and derives the hours once from the sum for the
// year. Published and built-in marks both go through here, so their figures can be compared
// directly.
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

// Compares the totals printed in the file with those computed from its days and gathers all
// differences into one message. An empty result means that they agree or that the file states
// none.
std::string CheckStatedTotals(const PublishedYear& y, const YearMarks& marks) {
    const YearFigures figures = FiguresOfMarks(y.Year, marks);
    std::string differences;
    for (const StatedTotal& total : y.Totals) {
        std::int64_t tenths = 0;
        switch (total.Kind) {
            case StatedTotalKind::WorkingDays:
                // Day counts are brought to tenths like the hours, so one comparison below serves
                // both.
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
        // For "1780,6" Digits is 17806 and Decimals is 1: 17806 * 10 equals 17806 tenths * 10, so
        // they agree. "1780,60" agrees as well, since both sides grow tenfold.
        if (total.Digits * 10 == scaled) continue;
        if (!differences.empty()) differences += "; ";
        differences += TotalName(total.Kind) + KV_TEXT(": в файле ") + total.Text +
                       KV_TEXT(", по отметкам ") + TenthsText(tenths);
    }
    if (differences.empty()) return {};
    return std::to_string(y.Year) + " (" + y.Where + KV_TEXT(") - итоги не сходятся с днями: ") +
           differences;
}

// Compares figures, not days: a year with other days marked but equal totals still counts as Same.
// DescribePublishedYear is the one that notices such a difference.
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
    // Equal marks settle the matter before any figures are compared, so reaching the code below
    // means that at least one day is marked differently.
    if (marks == official) return text + KV_TEXT("как во встроенном календаре");
    const YearFigures table = FiguresOfMarks(y.Year, official);
    std::string by;
    const auto differ = [&](const std::string& what, std::int64_t mine, std::int64_t theirs,
                            bool tenths) {
        // Figures that match add nothing to the text. The difference is printed without a sign,
        // and the words for more or less show its direction, seen from the published calendar.
        if (mine == theirs) return;
        const std::int64_t d = mine > theirs ? mine - theirs : theirs - mine;
        by += (by.empty() ? "" : ", ") + what + KV_TEXT(" на ") +
              (tenths ? TenthsText(d) : std::to_string(d)) +
              (mine > theirs ? KV_TEXT(" больше") : KV_TEXT(" меньше"));
    };
    differ(KV_TEXT("рабочих дней"), f.WorkingDays, table.WorkingDays, false);
    differ(KV_TEXT("сокращённых дней"), f.ShortenedDays, table.ShortenedDays, false);
    // Hours are held in tenths, so a difference of 80 is printed as 8; the day counts above are
    // printed as they are.
    differ(KV_TEXT("часов"), f.Norm40Tenths, table.Norm40Tenths, true);
    if (by.empty()) by = KV_TEXT("итоги те же, но отмечены другие дни");
    return text + KV_TEXT("отличается от встроенного календаря: ") + by;
}

// Works in two passes over the years, reading all files first and then updating them one by one.
// pathOf is asked in both passes and must give the same path for a year each time.
ImportOutcome ImportPublishedCalendar(const PublishedCalendar& calendar,
                                      const std::function<std::string(int year)>& pathOf,
                                      bool keep) {
    ImportOutcome outcome;
    // Every file is read before any is written: a file that cannot be read stops the whole
    // import while nothing has changed yet.
    for (const PublishedYear& y : calendar.Years) {
        HolidayList lines;
        std::string error;
        // Only an unreadable file stops the import; the other states are accepted here and left to
        // the update below.
        if (ReadYearFile(pathOf(y.Year), lines, error) == YearFileState::Unreadable) {
            outcome.Error = error + KV_TEXT(". Календарь не загружен, файлы не изменены");
            return outcome;
        }
    }
    // Each file is then changed under the data folder's lock, as it is at that moment: marks
    // another writer saved since the first read stay where keeping asks for them, and a file
    // left as it was is not written.
    for (const PublishedYear& y : calendar.Years) {
        const YearMarks published = PublishedYearMarks(y);
        // The change is made inside the callback because the lines it receives are the current
        // ones, not those read in the first pass. Using the earlier lines would overwrite what was
        // saved in between.
        const YearFileUpdate update =
            UpdateYearFile(pathOf(y.Year), [&](HolidayList& lines, YearFileState) {
                FillYearLines(lines, y.Year, published, keep);
            });
        if (!update.Ok) {
            std::string cause = update.Error;
            // The message built below has its own opening that names the year, so the general
            // opening is cut from the cause to avoid saying it twice.
            const std::string general = KV_TEXT("Не удалось записать файл праздников: ");
            if (cause.starts_with(general)) cause.erase(0, general.size());
            outcome.Error = KV_TEXT("Не удалось записать файл праздников за ") +
                            std::to_string(y.Year) + KV_TEXT(" год: ") + cause;
            // Years finished before the failure stay written, as nothing is rolled back. The
            // message lists them so that the user knows which files have changed.
            if (!outcome.Written.empty()) {
                outcome.Error += KV_TEXT(". Уже записаны годы:");
                for (const ImportedYear& w : outcome.Written)
                    outcome.Error += " " + std::to_string(w.Year);
            }
            return outcome;
        }
        // The marks are read back from the updated lines and not copied from published, because
        // with keep set the file may hold other marks as well.
        outcome.Written.push_back({y.Year, ReadYearMarks(update.Lines, y.Year)});
    }
    // Reached only when no year failed; a calendar without years also ends here, with nothing
    // written.
    outcome.Ok = true;
    return outcome;
}

}  // namespace kv
