#include "calendar/datetext.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "calendar/clock.h"
#include "text/cp1251.h"
#include "text/strings.h"

namespace kv {

// The letters Ю ю sit on the same keys as "." in the Russian layout.
const CharSet& PeriodSeparators() {
    static const CharSet set{32, 44, 46, 47, 58, 59, 92, 222, 254};
    return set;
}

namespace {

// A two-digit year is 20yy unless that lies more than ten years ahead of today's year; then it
// is 19yy. Nobody typing "24" means 1924, while "95" on a birth date still means 1995.
int TwoDigitYear(int v) {
    const int inThisCentury = 2000 + v;
    return inThisCentury > Today().Year + 10 ? 1900 + v : inThisCentury;
}

// A field of the strict reader: blanks, an optional sign, digits; nothing after them.
bool ReadIntField(std::string_view field, int& value) {
    std::size_t i = 0;
    while (i < field.size() && field[i] == ' ') ++i;
    std::int32_t v = 0;
    if (!ParseInt32(field.substr(i), v)) return false;
    value = v;
    return true;
}

// A field of the validity test: a number in the syntax of IsNumberText; its value is the whole
// part of its magnitude.
bool ReadNumberField(std::string_view field, double& value) {
    double v = 0;
    if (!ParseNumber(field, &v)) return false;
    value = std::trunc(std::fabs(v));
    return true;
}

std::string_view Sub(std::string_view s, std::size_t pos1, std::size_t count) {
    // Positions count from 1, as the date layout is described.
    if (pos1 - 1 >= s.size()) return {};
    return s.substr(pos1 - 1, count);
}

// The usual form "dd.mm.yyyy", without blanks, read as integers; false for any other text,
// which the general readers below take.
bool PlainDateFields(std::string_view t, int& day, int& month, int& year) {
    if (t.size() != 10 || t[2] != '.' || t[5] != '.') return false;
    const auto digit = [&t](std::size_t i) { return static_cast<unsigned>(t[i] - '0'); };
    for (const std::size_t i : {0u, 1u, 3u, 4u, 6u, 7u, 8u, 9u})
        if (digit(i) > 9) return false;
    day = static_cast<int>(digit(0) * 10 + digit(1));
    month = static_cast<int>(digit(3) * 10 + digit(4));
    year = static_cast<int>(digit(6) * 1000 + digit(7) * 100 + digit(8) * 10 + digit(9));
    return true;
}

}  // namespace

bool TextToDate(std::string_view text, Date& date) {
    date = Date{};
    if (int day = 0, month = 0, year = 0; PlainDateFields(text, day, month, year)) {
        if (month < 1 || month > 12 || day < 1 || day > MonthLength(static_cast<u16>(year), month))
            return false;
        date = Date{static_cast<u16>(year), static_cast<u16>(month), static_cast<u16>(day)};
        return true;
    }
    const std::string t = TrimmedCopy(text);
    if (t.size() != 8 && t.size() != 10) return false;
    int year = 0, month = 0, day = 0;
    if (!ReadIntField(Sub(t, 7, t.size() - 6), year)) return false;
    if (t.size() == 8) year = TwoDigitYear(year);
    // A year has no lower limit here (01.01.0999 is year 999), but a negative one is no date:
    // kept in 16 bits it would turn into a year far in the future.
    if (year < 0) return false;
    if (!ReadIntField(Sub(t, 4, 2), month) || month < 1 || month > 12) return false;
    if (!ReadIntField(Sub(t, 1, 2), day)) return false;
    const auto y = static_cast<u16>(year);
    if (day < 1 || day > MonthLength(y, month)) return false;
    date = Date{y, static_cast<u16>(month), static_cast<u16>(day)};
    return true;
}

bool IsDateText(std::string_view text) {
    if (int d = 0, m = 0, y = 0; PlainDateFields(text, d, m, y)) {
        int code = 0;
        return m >= 1 && m <= 12 && d >= 1 && d <= MonthLength(y, m) &&
               DayOfWeekCode(y, m, d, code) && CheckDate(y, m, d) == kDateValid;
    }
    const std::string t = TrimmedCopy(text);
    if (t.size() < 8) return false;
    double day = 0, month = 0, year = 0;
    if (!ReadNumberField(Sub(t, 1, 2), day)) return false;
    if (!ReadNumberField(Sub(t, 4, 2), month) || month < 1 || month > 12) return false;
    if (t.size() == 8) {
        if (!ReadNumberField(Sub(t, 7, 2), year)) return false;
        year = TwoDigitYear(static_cast<int>(year));
    } else if (t.size() >= 10) {
        if (!ReadNumberField(Sub(t, 7, 4), year)) return false;
    } else {
        return false;
    }
    if (year > 65535) return false;
    const int y = static_cast<int>(year), m = static_cast<int>(month);
    if (day < 1 || day > MonthLength(y, m)) return false;
    const int d = static_cast<int>(day);
    int code = 0;
    if (!DayOfWeekCode(y, m, d, code)) return false;
    return CheckDate(y, m, d) == kDateValid;
}

bool IsNumberText(std::string_view text) {
    return ParseNumber(text);
}

bool DateToText(const Date& date, std::string& text) {
    text = "00.00.0000";
    if (CheckDate(date.Year, date.Month, date.Day) != kDateValid) return false;
    // dd.mm. and the year's digits, as they are (year 999 is "999").
    char buffer[16] = {
        static_cast<char>('0' + date.Day / 10),   static_cast<char>('0' + date.Day % 10),   '.',
        static_cast<char>('0' + date.Month / 10), static_cast<char>('0' + date.Month % 10), '.'};
    const auto [end, ec] = std::to_chars(buffer + 6, buffer + sizeof buffer, date.Year);
    text.assign(buffer, end);
    return true;
}

std::string DateToText(const Date& date) {
    std::string text;
    DateToText(date, text);
    return text;
}

std::string WeekdayName(bool longName, int day, int month, int year) {
    static const std::array<std::string, 7> kShort = {KV_TEXT("Пн"), KV_TEXT("Вт"), KV_TEXT("Ср"),
                                                      KV_TEXT("Чт"), KV_TEXT("Пт"), KV_TEXT("Сб"),
                                                      KV_TEXT("Вс")};
    static const std::array<std::string, 7> kLong = {
        KV_TEXT("Понедельник"), KV_TEXT("Вторник"), KV_TEXT("Среда"),      KV_TEXT("Четверг"),
        KV_TEXT("Пятница"),     KV_TEXT("Суббота"), KV_TEXT("Воскресенье")};
    const int w = (month >= 1 && month <= 12) ? WeekdayNumber(day, month, year) : -2;
    if (w < 1 || w > 7) return "???";
    return longName ? kLong[w - 1] : kShort[w - 1];
}

YmdPeriod DaysToYmd(std::int32_t days) {
    YmdPeriod p;
    p.Years = days / 365;
    const std::int32_t rest = days - 365 * p.Years;
    p.Months = rest / 30;
    p.Days = rest - 30 * p.Months;
    if (p.Months == 12) {  // 360..364 days are a year, not twelve months
        ++p.Years;
        p.Months = 0;
    }
    return p;
}

std::int32_t YmdToDays(const YmdPeriod& period) {
    // Signed 32-bit arithmetic that wraps, as stored periods may hold anything.
    const std::int64_t days = 365LL * period.Years + 30LL * period.Months + period.Days;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(days));
}

std::string YmdToText(const YmdPeriod& period) {
    return std::to_string(period.Years) + "/" + IntToZeroText(period.Months, 2) + "/" +
           IntToZeroText(period.Days, 2);
}

YmdPeriod TextToYmd(std::string_view text) {
    std::string t = TrimmedCopy(text);
    TrimCharSet(PeriodSeparators(), t);
    TrimSpaces(t);
    // A field that is not a clean integer gives its leading digits without the sign; a digit
    // run too long for 32 bits stops at the largest value rather than wrapping to a negative.
    const auto fieldValue = [](const std::string& field) -> std::int32_t {
        std::int32_t v = 0;
        if (ParseInt32(field, v)) return v;
        std::size_t i = 0;
        if (i < field.size() && (field[i] == '+' || field[i] == '-')) ++i;
        std::int64_t acc = 0;
        for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i)
            acc = std::min<std::int64_t>(acc * 10 + (field[i] - '0'), INT32_MAX);
        return static_cast<std::int32_t>(acc);
    };
    std::int32_t values[3] = {0, 0, 0};
    std::string field;
    for (int n = 1; n <= 3; ++n) {
        if (!ExtractField(PeriodSeparators(), t, n, field)) break;
        values[n - 1] = fieldValue(field);
    }
    return YmdPeriod{values[0], values[1], values[2]};
}

std::int32_t DayCountValue(std::string_view text) {
    std::int32_t v = 0;
    return ParseInt32(TrimmedView(text), v) ? v : 0;
}

}  // namespace kv
