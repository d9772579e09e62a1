#pragma once
// Which days of a month count: bit masks of a month's days (bit d is day d), the statistics of
// a span of a month, and the days of a month that the stepping routines count.

#include <cstdint>

#include "holidays/yearfile.h"

// The popcount of the month masks is one instruction where the processor has it; the package
// itself keeps to the base instruction set, so hot functions get a second, popcnt version that
// the loader picks at start-up.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__POPCNT__) && !defined(__clang__)
#define KV_POPCNT_CLONES __attribute__((target_clones("popcnt", "default")))
#else
#define KV_POPCNT_CLONES
#endif

namespace kv {

// The days that do not count when stepping.
enum DaySkipFlags : unsigned {
    SkipNone = 0,
    SkipSaturdays = 2,
    SkipSundays = 4,
    SkipHolidays = 8,
};

struct DayCounts {
    std::int32_t WorkDays = 0;  // Monday..Friday, holidays included
    std::int32_t Saturdays = 0;
    std::int32_t Sundays = 0;
    std::int32_t Holidays = 0;
    std::int32_t HolidaysOnWorkDays = 0;
    std::int32_t HolidaysOnSaturdays = 0;
    std::int32_t HolidaysOnSundays = 0;
    friend constexpr bool operator==(const DayCounts&, const DayCounts&) = default;
};

constexpr MonthHolidays DaysUpTo(int last) {
    return last <= 0 ? 0 : ((MonthHolidays{1} << last) - 1) << 1;
}

constexpr MonthHolidays DayRange(int from, int to) {
    return from > to ? 0 : DaysUpTo(to) & ~DaysUpTo(from - 1);
}

// The statistics of the days in range of a month (nothing before 1583).
DayCounts CountMask(int year, int month, MonthHolidays holidays, MonthHolidays range);
void AddCounts(DayCounts& total, const DayCounts& c);

// The days of a month within range that count for the stepping routines.
MonthHolidays CountedDays(int year, int month, MonthHolidays holidays, unsigned flags,
                          MonthHolidays range);

// The day of the n-th set bit (n >= 1, at most popcount) from the low end, or the high end.
int NthLowestDay(MonthHolidays mask, int n);
int NthHighestDay(MonthHolidays mask, int n);

}  // namespace kv
