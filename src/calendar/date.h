#pragma once
// Gregorian calendar rules and serial day numbers. Pure functions over small integers: no text,
// no messages; failure is reported by a flag or a result code.

#include <cstdint>

namespace kv {

using u16 = std::uint16_t;
using DayNumber = std::int64_t;  // whole days; consecutive dates differ by exactly 1

inline constexpr int GregorianFirstYear = 1583;

struct Date {
    u16 Year = 0;
    u16 Month = 0;
    u16 Day = 0;
    friend constexpr bool operator==(const Date&, const Date&) = default;
};

// A length of time in years, months and days: 365-day years and 30-day months where days are
// converted (datetext.h), calendar months where a calendar length is measured (below).
struct YmdPeriod {
    std::int32_t Years = 0;
    std::int32_t Months = 0;
    std::int32_t Days = 0;
    friend constexpr bool operator==(const YmdPeriod&, const YmdPeriod&) = default;
};

// Result codes of CheckDate.
inline constexpr std::int16_t kDateValid = 0;
inline constexpr std::int16_t kDateBadDay = 101;
inline constexpr std::int16_t kDateBadMonth = 102;

constexpr bool YearIsLeap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// 28..31, or -1 for a month outside 1..12.
constexpr int MonthLength(int year, int month) {
    constexpr int kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return -1;
    return month == 2 && YearIsLeap(year) ? 29 : kLengths[month - 1];
}

constexpr int DaysInYear(int year) {
    return YearIsLeap(year) ? 366 : 365;
}

// 0 valid, 101 bad day, 102 bad month. The year is not examined.
constexpr std::int16_t CheckDate(int year, int month, int day) {
    if (month < 1 || month > 12) return kDateBadMonth;
    if (day < 1 || day > MonthLength(year, month)) return kDateBadDay;
    return kDateValid;
}

// The serial number of a date: 1 January of year 1 is 366, 1 January 2000 is 730485. The day is
// not validated (day 0 is the day before day 1). Returns false for a month outside 1..12.
constexpr bool DateToDayNumber(int year, int month, int day, DayNumber& number) {
    if (month < 1 || month > 12) return false;
    const std::int64_t y = year, m = month, d = day;
    if (m >= 3) {
        // (4m + 23) div 10 corrects 31-day months to the real month lengths from March on.
        const std::int64_t k = (4 * m + 23) / 10;
        number = 365 * y + d + 31 * (m - 1) - k + y / 4 - (3 * (y / 100 + 1)) / 4;
    } else {
        // January and February count their leap days with the previous year.
        number = 365 * y + d + 31 * (m - 1) + (y - 1) / 4 - (3 * ((y - 1) / 100 + 1)) / 4;
    }
    return true;
}

constexpr DayNumber DateToDayNumber(const Date& date) {
    DayNumber n = 0;
    DateToDayNumber(date.Year, date.Month, date.Day, n);
    return n;
}

// 0 Saturday, 1 Sunday, 2 Monday .. 6 Friday; false before 1583.
bool DayOfWeekCode(int year, int month, int day, int& code);
// 1 Monday .. 7 Sunday, or -2 when there is no weekday (before 1583). Note the argument order.
int WeekdayNumber(int day, int month, int year);
// Signed days from the first date to the second (consecutive dates give 1); false and 0 when a
// date is invalid or before 1583.
bool DaysBetween(const Date& first, const Date& second, std::int32_t& days);

struct DayOfYear {
    int DaysInYear = 0;
    int Ordinal = 0;   // 1 for 1 January
    int DaysLeft = 0;  // to 31 December
};
bool DayOfYearInfo(const Date& date, DayOfYear& info);
bool DayOfYearToDate(int year, int ordinal, Date& date);

// The date n days later (earlier); false when the start date is invalid or before 1583, or the
// result falls outside the years 1583..65535.
bool AddDays(const Date& start, std::int64_t n, Date& result);
bool SubtractDays(const Date& start, std::int64_t n, Date& result);

// The date of a serial day number; false outside the years 1..65535.
bool DayNumberToDate(DayNumber number, Date& date);

// The date n months after (n < 0: before) start, with start's day number, or the month's last
// day when that month is shorter: 31.01.2024 + 1 = 29.02.2024, 29.02.2024 + 12 = 28.02.2025.
// False when start is invalid or before 1583, or the result falls outside 1583..65535.
bool AddMonths(const Date& start, std::int64_t n, Date& result);

// The calendar length of the period first..last, both days included: whole calendar months
// from first as AddMonths counts them (Years = months div 12, Months = months mod 12), then the
// days left up to the day after last (0..30). 01.01.2000-31.12.2000 is 1/00/00, 31.01.2024-
// 28.02.2024 is 0/01/00. False when a date is invalid or before 1583, or last is before first.
bool CalendarLength(const Date& first, const Date& last, YmdPeriod& length);

}  // namespace kv
