// The XML production calendar of one year, <calendar year="..."> with its <days> and their
// <day d="MM.DD" t="1|2|3"/> (a day that is not a working day, a shortened one, a working one),
// read with expat into the neutral form of calendarimport.h: a file that is not well formed is
// refused as such, and a fault of the content names its element and line.

#include <expat.h>

#include <array>
#include <memory>
#include <string>
#include <type_traits>

#include "calendar/date.h"
#include "holidays/daymask.h"
#include "prodcal/calendarformats.h"

namespace kv::published {

namespace {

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

}  // namespace

bool ParseXmlCalendar(std::string_view bytes, PublishedCalendar& calendar, std::string& error) {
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

}  // namespace kv::published
