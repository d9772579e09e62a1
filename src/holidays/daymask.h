#pragma once
// Which days of a month count: bit masks of a month's days (bit d is day d), the statistics of
// a span of a month, and the days of a month that the stepping routines count.

#include <cstdint>

#include "holidays/yearfile.h"

// The popcount of the month masks is one instruction where the processor has it; the package
// itself keeps to the base instruction set, so hot functions get a second, popcnt version that
// the loader picks at start-up (an ELF loader: the choice is an indirect function).
#if defined(__x86_64__) && defined(__GNUC__) && defined(__ELF__) && !defined(__POPCNT__) && \
    !defined(__clang__)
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
    std::int32_t WorkingWeekendDays = 0;  // Saturdays and Sundays marked working, not holidays
    // Working days (Monday to Friday not holidays, and working Saturdays and Sundays) that are
    // marked shortened.
    std::int32_t ShortenedDays = 0;
    friend constexpr bool operator==(const DayCounts&, const DayCounts&) = default;
};

constexpr MonthHolidays DaysUpTo(int last) {
    return last <= 0 ? 0 : ((MonthHolidays{1} << last) - 1) << 1;
}

constexpr MonthHolidays DayRange(int from, int to) {
    return from > to ? 0 : DaysUpTo(to) & ~DaysUpTo(from - 1);
}

// The Saturdays and Sundays of a month (nothing before 1583).
MonthHolidays WeekendDays(int year, int month);

// The statistics of the days in range of a month (nothing before 1583).
DayCounts CountMask(int year, int month, const MonthMarks& marks, MonthHolidays range);
void AddCounts(DayCounts& total, const DayCounts& c);

// The days of a month within range that count, for stepping and for counting alike. With
// SkipHolidays set, a holiday never counts and a day marked working always does; otherwise (and
// on days without a mark) a day counts when flags do not skip its weekday. Every count of
// counted days goes through here, so that the count from one date to another is the number of
// days that steps from the one to the other.
MonthHolidays CountedDays(int year, int month, const MonthMarks& marks, unsigned flags,
                          MonthHolidays range);

// The day of the n-th set bit (n >= 1, at most popcount) from the low end, or the high end.
int NthLowestDay(MonthHolidays mask, int n);
int NthHighestDay(MonthHolidays mask, int n);

}  // namespace kv
