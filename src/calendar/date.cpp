#include "calendar/date.h"

#include <algorithm>

namespace kv {

namespace {

// Days from 1970-01-01 to a proleptic Gregorian date, and back (the civil-calendar algorithms
// of era/year-of-era arithmetic). Used to step dates in constant time.
constexpr std::int64_t kOrdinalOf1970 = 719163;  // 1 Jan 1970 as the ordinal with 1 Jan 1 = 1
constexpr std::int64_t kDayNumberOffset = 365;   // DayNumber = ordinal + 365
// The day numbers of 1 January of year 1 and 31 December 65535, the range a Date can hold.
constexpr DayNumber kFirstDayNumber = DateToDayNumber(Date{1, 1, 1});
constexpr DayNumber kLastDayNumber = DateToDayNumber(Date{65535, 12, 31});
static_assert(kFirstDayNumber == 366);
// No step between two representable dates is longer than this; longer ones fail at once, which
// also keeps the day number arithmetic far from overflow for any count a caller passes.
constexpr std::int64_t kLongestStep = kLastDayNumber - kFirstDayNumber;

void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

bool HasWeekdayAndIsValid(const Date& date) {
    return date.Year >= GregorianFirstYear && CheckDate(date.Year, date.Month, date.Day) == 0;
}

}  // namespace

bool DayNumberToDate(DayNumber number, Date& date) {
    if (number < kFirstDayNumber || number > kLastDayNumber) return false;
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    CivilFromDays(number - kDayNumberOffset - kOrdinalOf1970, y, m, d);
    if (y < 1 || y > 65535) return false;
    date = Date{static_cast<u16>(y), static_cast<u16>(m), static_cast<u16>(d)};
    return true;
}

bool DayOfWeekCode(int year, int month, int day, int& code) {
    if (year < GregorianFirstYear) return false;
    DayNumber n = 0;
    if (!DateToDayNumber(year, month, day, n)) return false;
    code = static_cast<int>(n % 7);
    return true;
}

int WeekdayNumber(int day, int month, int year) {
    int code = 0;
    if (!DayOfWeekCode(year, month, day, code)) return -2;
    // Codes count from Saturday (0); weekday numbers from Monday (1).
    return code == 0 ? 6 : code == 1 ? 7 : code - 1;
}

bool DaysBetween(const Date& first, const Date& second, std::int32_t& days) {
    days = 0;
    if (!HasWeekdayAndIsValid(first) || !HasWeekdayAndIsValid(second)) return false;
    days = static_cast<std::int32_t>(DateToDayNumber(second) - DateToDayNumber(first));
    return true;
}

bool DayOfYearInfo(const Date& date, DayOfYear& info) {
    info.DaysInYear = DaysInYear(date.Year);
    std::int32_t between = 0;
    const bool ok = DaysBetween(Date{date.Year, 1, 1}, date, between);
    info.Ordinal = between + 1;
    info.DaysLeft = info.DaysInYear - info.Ordinal;
    return ok;
}

bool DayOfYearToDate(int year, int ordinal, Date& date) {
    if (ordinal < 1 || ordinal > DaysInYear(year) || year < 1 || year > 65535) return false;
    int month = 1;
    int before = 0;
    while (ordinal > before + MonthLength(year, month)) before += MonthLength(year, month++);
    date =
        Date{static_cast<u16>(year), static_cast<u16>(month), static_cast<u16>(ordinal - before)};
    return year >= GregorianFirstYear;
}

bool AddDays(const Date& start, std::int64_t n, Date& result) {
    if (!HasWeekdayAndIsValid(start)) return false;
    if (n > kLongestStep || n < -kLongestStep) return false;
    Date out;
    if (!DayNumberToDate(DateToDayNumber(start) + n, out)) return false;
    if (out.Year < GregorianFirstYear) return false;
    result = out;
    return true;
}

bool SubtractDays(const Date& start, std::int64_t n, Date& result) {
    if (n < -kLongestStep) return false;  // -n would overflow for the smallest count
    return AddDays(start, -n, result);
}

bool AddMonths(const Date& start, std::int64_t n, Date& result) {
    if (!HasWeekdayAndIsValid(start)) return false;
    // Months from January of year 0, so that the division below never sees a negative count.
    const std::int64_t from = std::int64_t{start.Year} * 12 + (start.Month - 1);
    constexpr std::int64_t kLast = 65535LL * 12 + 11;
    if (n > kLast || n < -kLast) return false;
    const std::int64_t to = from + n;
    const std::int64_t year = to / 12;
    if (to < 0 || year < GregorianFirstYear || year > 65535) return false;
    const int month = static_cast<int>(to % 12) + 1;
    const int day = std::min<int>(start.Day, MonthLength(static_cast<int>(year), month));
    result = Date{static_cast<u16>(year), static_cast<u16>(month), static_cast<u16>(day)};
    return true;
}

bool CalendarLength(const Date& first, const Date& last, YmdPeriod& length) {
    if (!HasWeekdayAndIsValid(first) || !HasWeekdayAndIsValid(last)) return false;
    if (DateToDayNumber(last) < DateToDayNumber(first)) return false;
    // Point 21 of the rules for the insurance length of service (Order of the Ministry of
    // Labour No. 585н of 09.09.2020): periods are counted in calendar order, in full months
    // and years. n is the largest count with AddMonths(first, n) <= the day after last.
    const DayNumber after = DateToDayNumber(last) + 1;
    Date end;
    if (!DayNumberToDate(after, end)) return false;
    std::int64_t n = (std::int64_t{end.Year} - first.Year) * 12 + (end.Month - first.Month);
    Date reached;
    if (!AddMonths(first, n, reached)) return false;
    // Only the month of the day after last can overshoot, by less than a month.
    if (DateToDayNumber(reached) > after && !AddMonths(first, --n, reached)) return false;
    length.Years = static_cast<std::int32_t>(n / 12);
    length.Months = static_cast<std::int32_t>(n % 12);
    length.Days = static_cast<std::int32_t>(after - DateToDayNumber(reached));
    return true;
}

}  // namespace kv
