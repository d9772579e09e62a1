// The open-data CSV table of production calendars: a header «Год/Месяц», «Январь» … «Декабрь»
// (and any totals), then one line a year whose month fields list the days that are not working
// days ("+" after a day off moved by a transfer) and the shortened working days ("*"), read into
// the neutral form of calendarimport.h, with the totals the line states.

#include <map>
#include <string>
#include <vector>

#include "calendar/date.h"
#include "prodcal/calendarformats.h"
#include "text/strings.h"

namespace kv::published {

namespace {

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

}  // namespace

bool ParseCsvCalendar(std::string_view bytes, PublishedCalendar& calendar, std::string& error) {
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
    return ParseCsv(lines, headerAt, header, separator, calendar, error);
}

}  // namespace kv::published
