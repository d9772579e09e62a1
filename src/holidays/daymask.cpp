// Which days of a month count: bit masks of a month's days by weekday, the statistics of a span
// of a month, and the days that the stepping routines count.

#include "holidays/daymask.h"

#include <array>
#include <bit>

#include "calendar/date.h"

namespace kv {

namespace {

// Days 1..31 that fall on a given weekday, for a month whose 1st falls on firstWeekday.
constexpr MonthHolidays WeekdayDays(int firstWeekday, int weekday) {
    // Bit d stands for day d. With firstWeekday 3 and weekday 6, day 4 gives (3 - 1 + 4 - 1) % 7 +
    // 1 = 6, so bits 4, 11, 18 and 25 are set.
    MonthHolidays mask = 0;
    for (int d = 1; d <= 31; ++d)
        if ((firstWeekday - 1 + d - 1) % 7 + 1 == weekday) mask |= MonthHolidays{1} << d;
    return mask;
}

// Both masks cover 31 days whatever the month, so users cut them to its length or to a range.
struct WeekendMasks {
    MonthHolidays Saturdays = 0;
    MonthHolidays Sundays = 0;
};

// Indexed by the weekday of the 1st; entry 0 stays empty.
constexpr std::array<WeekendMasks, 8> kWeekends = [] {
    std::array<WeekendMasks, 8> table{};
    for (int w = 1; w <= 7; ++w) table[w] = {WeekdayDays(w, 6), WeekdayDays(w, 7)};
    return table;
}();

// Weekday of the 1st (1..7), or 0 when days of that month have no weekday (before 1583).
int FirstWeekday(int year, int month) {
    const int w = WeekdayNumber(1, month, year);
    return w >= 1 && w <= 7 ? w : 0;
}

}  // namespace

MonthHolidays WeekendDays(int year, int month) {
    const int w1 = FirstWeekday(year, month);
    if (w1 == 0) return 0;
    // A 28-day month starting on a Saturday would otherwise get a Saturday on the 29th.
    return (kWeekends[w1].Saturdays | kWeekends[w1].Sundays) & DaysUpTo(MonthLength(year, month));
}

// Unlike CountedDays, this does not cut range to the month's length: the caller passes existing
// days.
KV_POPCNT_CLONES DayCounts CountMask(int year, int month, const MonthMarks& marks,
                                     MonthHolidays range) {
    DayCounts c;
    const int w1 = FirstWeekday(year, month);
    if (w1 == 0) return c;
    const MonthHolidays sat = kWeekends[w1].Saturdays & range;
    const MonthHolidays sun = kWeekends[w1].Sundays & range;
    // work, sat and sun split range without overlap, so the three holiday counts below add up to
    // all holidays in range.
    const MonthHolidays work = range & ~sat & ~sun;
    const MonthHolidays hol = marks.Holidays & range;
    c.WorkDays = std::popcount(work);
    c.Saturdays = std::popcount(sat);
    c.Sundays = std::popcount(sun);
    c.HolidaysOnWorkDays = std::popcount(hol & work);
    c.HolidaysOnSaturdays = std::popcount(hol & sat);
    c.HolidaysOnSundays = std::popcount(hol & sun);
    c.Holidays = c.HolidaysOnWorkDays + c.HolidaysOnSaturdays + c.HolidaysOnSundays;
    // A holiday mark outweighs a working mark on the same day.
    const MonthHolidays workingWeekend = marks.Working & (sat | sun) & ~hol;
    c.WorkingWeekendDays = std::popcount(workingWeekend);
    c.ShortenedDays = std::popcount(marks.Shortened & ((work & ~hol) | workingWeekend));
    return c;
}

void AddCounts(DayCounts& total, const DayCounts& c) {
    total.WorkDays += c.WorkDays;
    total.Saturdays += c.Saturdays;
    total.Sundays += c.Sundays;
    total.Holidays += c.Holidays;
    total.HolidaysOnWorkDays += c.HolidaysOnWorkDays;
    total.HolidaysOnSaturdays += c.HolidaysOnSaturdays;
    total.HolidaysOnSundays += c.HolidaysOnSundays;
    total.WorkingWeekendDays += c.WorkingWeekendDays;
    total.ShortenedDays += c.ShortenedDays;
}

MonthHolidays CountedDays(int year, int month, const MonthMarks& marks, unsigned flags,
                          MonthHolidays range) {
    const int w1 = FirstWeekday(year, month);
    if (w1 == 0) return 0;
    range &= DaysUpTo(MonthLength(year, month));
    MonthHolidays counted = range;
    if (flags & SkipSaturdays) counted &= ~kWeekends[w1].Saturdays;
    if (flags & SkipSundays) counted &= ~kWeekends[w1].Sundays;
    // Working days come back even where their weekday was skipped above; holidays go last, so they
    // win over both.
    if (flags & SkipHolidays) counted = (counted | (marks.Working & range)) & ~marks.Holidays;
    return counted;
}

// Each round clears the lowest set bit: for days 4, 11 and 18 with n = 2, day 4 goes and 11 is
// returned.
int NthLowestDay(MonthHolidays mask, int n) {
    while (--n > 0) mask &= mask - 1;
    return std::countr_zero(mask);
}
// The same from the top: 31 minus the leading zeros is the highest set day, so the mask has to be
// 32 bits wide.
int NthHighestDay(MonthHolidays mask, int n) {
    while (--n > 0) mask &= ~(MonthHolidays{1} << (31 - std::countl_zero(mask)));
    return 31 - std::countl_zero(mask);
}
}  // namespace kv
