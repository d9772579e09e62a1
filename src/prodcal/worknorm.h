#pragma once
// Working time in hours: the production calendar's norm of an H-hour week over a range of days,
// and the table of a year (months, quarters, halves, the year) that personnel departments use.
// Hours are kept in tenths, so that 36 / 5 × 247 − 3 comes out exactly.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "holidays/daymask.h"
#include "holidays/kvcalendar.h"

namespace kv {

constexpr int kMinWeekHours = 1;
constexpr int kMaxWeekHours = 40;

// The days of a period as the norm sees them: Saturdays and Sundays off, holidays off, working
// marks and shortened marks in force (whatever rest-day rule the calculator has chosen).
struct NormDays {
    std::int32_t CalendarDays = 0;
    std::int32_t Working = 0;
    std::int32_t Shortened = 0;  // working days an hour shorter
    std::int32_t Off() const { return CalendarDays - Working; }
    friend constexpr bool operator==(const NormDays&, const NormDays&) = default;
};

// Inline, as a table of a year takes a few dozen of each.
constexpr NormDays NormDaysOf(const DayCounts& c) {
    return {c.WorkDays + c.Saturdays + c.Sundays,
            c.WorkDays - c.HolidaysOnWorkDays + c.WorkingWeekendDays, c.ShortenedDays};
}
constexpr NormDays operator+(const NormDays& a, const NormDays& b) {
    return {a.CalendarDays + b.CalendarDays, a.Working + b.Working, a.Shortened + b.Shortened};
}

// The norm of a week of weekHours (1..40) in tenths of an hour: weekHours / 5 per working day,
// less an hour per shortened day; a week under 5 hours loses its whole day's hours on a
// shortened day, never more, so the norm is never negative.
constexpr std::int64_t NormTenths(int weekHours, const NormDays& days) {
    // A day of an H-hour week is H / 5 hours, 2H tenths; a shortened day loses 10 of them, or
    // all of them when it has fewer.
    const std::int64_t day = 2 * std::int64_t{weekHours};
    const std::int64_t cut = day < 10 ? day : 10;
    return day * days.Working - cut * days.Shortened;
}

// Hours from tenths: "1979", or with the decimal mark given "1780.6" / "1780,6".
std::string HoursText(std::int64_t tenths, char decimalMark = '.');

// A week length as typed: decimal digits only (leading zeros allowed), 1..40.
bool ParseWeekHours(std::string_view text, int& hours);

// The rows of a year's table: the months, the quarters, the halves and the year.
constexpr int kNormRows = 19;
struct NormRow {
    const char* Name;  // "01".."12", "Q1".."Q4", "H1", "H2", "year"
    NormDays Days;
};
std::array<NormRow, kNormRows> YearNormRows(const std::array<DayCounts, 12>& months);

// The years from..to that have no year file in the calendar's folder (counted without
// holidays). A file that exists but cannot be read is not missing: the count reports it; nor is
// a year the calendar reads from the built-in calendar (kvCalendar::BuiltInYear).
std::vector<int> MissingYearFiles(kvCalendar& calendar, int from, int to);

// Years as runs, "1999, 2028-2030".
std::string YearRunsText(const std::vector<int>& years);

}  // namespace kv
