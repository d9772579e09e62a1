/*
 * Answers questions about ranges of days by subtracting running totals instead of walking the
 * days. Extend reads years from the source in order from kFirst and stores totals before each year
 * and each month; ExtendSteps does the same for the days counted under one set of skip flags. A
 * lookup adds the year's total, the month's total and a bit mask cut at the day, and Find turns
 * such a total back into a date. The tables only grow and are shared by all queries, so Extend
 * must reach a year before ExtendSteps or a lookup uses it.
 */
#include "holidays/runningcounts.h"

#include "holidays/daymask.h"

#include <algorithm>
#include <bit>

namespace kv {

namespace {

constexpr int kLast = 9999;
constexpr std::size_t kFirstRoom = 512;  // years 1583..2094

// Takes one running total from a later one that includes it, field by field, which leaves the days
// between the two.
void Subtract(DayCounts& total, const DayCounts& c) {
    total.WorkDays -= c.WorkDays;
    total.Saturdays -= c.Saturdays;
    total.Sundays -= c.Sundays;
    total.Holidays -= c.Holidays;
    total.HolidaysOnWorkDays -= c.HolidaysOnWorkDays;
    total.HolidaysOnSaturdays -= c.HolidaysOnSaturdays;
    total.HolidaysOnSundays -= c.HolidaysOnSundays;
    total.WorkingWeekendDays -= c.WorkingWeekendDays;
    total.ShortenedDays -= c.ShortenedDays;
}

KV_POPCNT_CLONES int CountBits(MonthHolidays mask) {
    return std::popcount(mask);
}

}  // namespace

// Numbers the year layouts by the weekday of 1 January and the leap day: a common year starting on
// Saturday is 0, a leap year starting on Sunday is 1 + 7 = 8. Years without marks and with the
// same number share one table, which holds only while their counts depend on nothing else about
// the year.
int RunningCounts::ShapeOf(int year) {
    int code = 0;  // 0 Saturday .. 6 Friday
    DayOfWeekCode(year, 1, 1, code);
    return code + (YearIsLeap(year) ? 7 : 0);
}

// Starts below kShapes picks the table shared by unmarked years of that shape; from kShapes on it
// is an index into marked_, shifted by kShapes.
const RunningCounts::MonthStarts& RunningCounts::StartsOf(const YearData& data) const {
    return data.Starts < kShapes ? plainStart_[static_cast<std::size_t>(data.Starts)]
                                 : marked_[static_cast<std::size_t>(data.Starts - kShapes)];
}

void RunningCounts::Extend(int year, Source& source) {
    if (!yearStart_.empty() && kFirst + static_cast<int>(years_.size()) > year) return;  // built
    if (yearStart_.empty()) {
        // Both lists begin with a zero entry for the time before kFirst, so they stay one longer
        // than years_ and entry i covers the years before kFirst + i.
        yearStart_.push_back({});
        unreadable_.push_back(0);
    }
    // Room for the years up to about today's at once, then doubled as counts reach further: a
    // year's data is not small, and moving it grows with the years built.
    const auto wanted = static_cast<std::size_t>(std::max(year - kFirst + 1, 0));
    if (wanted > years_.capacity()) {
        // A first request for 2024 wants 442 years and gets room for 512; 2095 wants 513 and
        // doubles that to 1024.
        const std::size_t room = std::max({wanted, years_.capacity() * 2, kFirstRoom});
        years_.reserve(room);
        yearStart_.reserve(room + 1);
        unreadable_.reserve(room + 1);
    }
    while (kFirst + static_cast<int>(years_.size()) <= year) {
        const int y = kFirst + static_cast<int>(years_.size());
        YearData& data = years_.emplace_back();
        const auto* months = source.YearHolidays(y);
        // A year the source can't give keeps empty marks and is counted as a plain one, so the
        // totals stay continuous; unreadable_ records the gap.
        if (months) data.Months = *months;
        const auto count = [&](MonthStarts& start) {
            DayCounts total;
            for (int m = 1; m <= 12; ++m) {
                // Stored before the month is added, so start[m - 1] holds the days before month m
                // and start[12] the whole year.
                start[m - 1] = total;
                AddCounts(total,
                          counting_.Count(y, m, data.Months[m], DaysUpTo(MonthLength(y, m))));
            }
            start[12] = total;
        };
        if (data.Months == YearMarks{}) {
            const int shape = ShapeOf(y);
            if (!plainBuilt_[shape]) {
                count(plainStart_[shape]);
                plainBuilt_[shape] = true;
            }
            data.Starts = shape;
        } else {
            // The index is taken before the entry is added, so it is the position the new entry
            // will get.
            data.Starts = kShapes + static_cast<std::int32_t>(marked_.size());
            count(marked_.emplace_back());
        }
        const DayCounts& total = StartsOf(data)[12];
        DayCounts next = yearStart_.back();
        AddCounts(next, total);
        yearStart_.push_back(next);
        unreadable_.push_back(unreadable_.back() + (months ? 0 : 1));
    }
}

// Builds the month totals and day masks for flags f up to the year, reading years_, which must
// already reach it. The returned reference points into a growing list, so building further years
// may move it.
const std::array<std::int32_t, 13>& RunningCounts::Steps(int year, unsigned f) {
    auto& months = steps_[f].Months;
    auto& masks = steps_[f].Masks;
    while (kFirst + static_cast<int>(months.size()) <= year) {
        const int y = kFirst + static_cast<int>(months.size());
        const YearData& data = years_[static_cast<std::size_t>(y - kFirst)];
        const auto count = [&](std::array<std::int32_t, 13>& steps,
                               std::array<MonthHolidays, 12>& counted) {
            std::int32_t total = 0;
            for (int m = 1; m <= 12; ++m) {
                steps[m - 1] = total;
                counted[m - 1] =
                    counting_.Counted(y, m, data.Months[m], f, DaysUpTo(MonthLength(y, m)));
                total += CountBits(counted[m - 1]);
            }
            steps[12] = total;
        };
        // Follows the room reserved for years_, so these lists aren't moved again and again as
        // single years are added.
        if (months.capacity() < years_.capacity()) {
            months.reserve(years_.capacity());
            masks.reserve(years_.capacity());
        }
        if (data.Months == YearMarks{}) {
            const int shape = ShapeOf(y);
            if (!plainStepsBuilt_[f][shape]) {
                count(plainSteps_[f][shape], plainMasks_[f][shape]);
                plainStepsBuilt_[f][shape] = true;
            }
            months.push_back(plainSteps_[f][shape]);
            masks.push_back(plainMasks_[f][shape]);
        } else {
            months.push_back({});
            masks.push_back({});
            count(months.back(), masks.back());
        }
    }
    return months[static_cast<std::size_t>(year - kFirst)];
}

void RunningCounts::ExtendSteps(unsigned f, int year) {
    // Start holds one entry more than the years it covers: with only the initial 0, the next year
    // to add is 1583 + 1 - 1 = 1583.
    auto& start = steps_[f].Start;
    if (!start.empty() && kFirst + static_cast<int>(start.size()) - 1 > year) return;  // built
    if (start.empty()) start.push_back(0);
    while (kFirst + static_cast<int>(start.size()) - 1 <= year) {
        const int y = kFirst + static_cast<int>(start.size()) - 1;
        start.push_back(start.back() + Steps(y, f)[12]);
    }
}

std::int64_t RunningCounts::Stepped(unsigned f, int year, int month, int day) {
    // This call has to come before the mask is read below. Start must already cover the year
    // through ExtendSteps.
    const std::int32_t before = Steps(year, f)[month - 1];  // builds the year's masks too
    // The month's counted days cut at the day: the same as counting the days up to it.
    return std::int64_t{steps_[f].Start[static_cast<std::size_t>(year - kFirst)]} + before +
           CountBits(CountedMask(f, year, month) & DaysUpTo(day));
}

// Counts from the first day of kFirst through the given day. Callers pass Day - 1 to leave a day
// out, so a day of 0 has to mean none of the month.
DayCounts RunningCounts::Prefix(int year, int month, int day) const {
    const std::size_t i = static_cast<std::size_t>(year - kFirst);
    DayCounts counts = yearStart_[i];
    AddCounts(counts, StartsOf(years_[i])[month - 1]);
    AddCounts(counts, counting_.Count(year, month, years_[i].Months[month], DaysUpTo(day)));
    return counts;
}

// The entries count the unreadable years before from and those through to; they are equal only if
// no year of the range, both ends included, is unreadable.
bool RunningCounts::Readable(int from, int to) const {
    return unreadable_[static_cast<std::size_t>(to - kFirst + 1)] ==
           unreadable_[static_cast<std::size_t>(from - kFirst)];
}

RunningCounts::Result RunningCounts::Count(const Date& first, const Date& last, Source& source,
                                           DayCounts& counts) {
    Extend(last.Year, source);
    if (!Readable(first.Year, last.Year)) return Result::Unreadable;
    counts = Prefix(last.Year, last.Month, last.Day);
    // Stopping a day earlier keeps the first day in the result: the 10th to the 20th is the total
    // through the 20th less that through the 9th.
    Subtract(counts, Prefix(first.Year, first.Month, first.Day - 1));
    return Result::Done;
}

RunningCounts::Result RunningCounts::YearMonths(int year, Source& source,
                                                std::array<DayCounts, 12>& months) {
    Extend(year, source);
    if (!Readable(year, year)) return Result::Unreadable;
    const YearData& data = years_[static_cast<std::size_t>(year - kFirst)];
    for (std::size_t m = 0; m < 12; ++m) {
        months[m] = StartsOf(data)[m + 1];
        Subtract(months[m], StartsOf(data)[m]);
    }
    return Result::Done;
}

// The first day whose running count reaches target (1 <= target <= the count built so far).
RunningCounts::Result RunningCounts::Find(unsigned f, std::int64_t target, Date& result,
                                          int fromYear) {
    const auto& start = steps_[f].Start;
    // start[i] < target <= start[i + 1]: the day is in year 1583 + i. A step forward mostly
    // ends in its own year or the next: looked for from there.
    int year = fromYear;
    // A start year from kFirst on must have start below target, as the loop never steps back; it
    // ends because target doesn't exceed the last total. A smaller value asks for the binary
    // search.
    if (year >= kFirst) {
        while (start[static_cast<std::size_t>(year - kFirst + 1)] < target) ++year;
    } else {
        // With totals 0, 250, 500 and target 251 the search stops at index 2, so the year is 1583
        // + 2 - 1 = 1584; target 250 stops at index 1 and gives 1583.
        const auto it = std::lower_bound(start.begin(), start.end(), target);
        year = kFirst + static_cast<int>(it - start.begin()) - 1;
    }
    const auto& steps = Steps(year, f);
    const std::int64_t inYear = target - start[static_cast<std::size_t>(year - kFirst)];
    // Skipping the leading 0 makes the position the month number. With steps 0, 20, 40 and inYear
    // 21 it is 2, February, and the day is the first counted one there.
    const int month =
        static_cast<int>(std::lower_bound(steps.begin() + 1, steps.end(), inYear) - steps.begin());
    const int day =
        NthLowestDay(CountedMask(f, year, month), static_cast<int>(inYear - steps[month - 1]));
    result = Date{static_cast<u16>(year), static_cast<u16>(month), static_cast<u16>(day)};
    return Result::Done;
}

RunningCounts::Result RunningCounts::Forward(unsigned flags, const Date& from, std::int32_t n,
                                             Source& source, Date& result) {
    // Other bits are dropped because f is used as an index into the tables kept for each
    // combination.
    const unsigned f = flags & (SkipSaturdays | SkipSundays | SkipHolidays);
    Extend(from.Year, source);
    ExtendSteps(f, from.Year);
    // The from day itself can be the first one counted: with 100 counted days before it and n = 3,
    // the target is the 103rd. n must be at least 1, or Find could start past its target.
    const std::int64_t target = Stepped(f, from.Year, from.Month, from.Day - 1) + n;
    int built = from.Year;
    // Years are added one at a time, so the source is read no further than the target needs.
    // Earlier calls may have built enough already, and then the loop doesn't run.
    while (steps_[f].Start.back() < target && built < kLast) {
        ++built;
        Extend(built, source);
        ExtendSteps(f, built);
    }
    const bool found = steps_[f].Start.back() >= target;
    if (found) Find(f, target, result, from.Year);  // start[from.Year] < target
    // Only a count that skips holidays looks at the year files on its way.
    if ((f & SkipHolidays) && !Readable(from.Year, found ? result.Year : kLast))
        return Result::Unreadable;
    return found ? Result::Done : Result::NotFound;
}

RunningCounts::Result RunningCounts::Backward(unsigned flags, const Date& from, std::int32_t n,
                                              Source& source, Date& result) {
    const unsigned f = flags & (SkipSaturdays | SkipSundays | SkipHolidays);
    Extend(from.Year, source);
    ExtendSteps(f, from.Year);
    // Counts back with from included: if it is the 100th counted day and n = 3, the target is the
    // 98th. No more years are needed, as all those before from are built.
    const std::int64_t target = Stepped(f, from.Year, from.Month, from.Day) - n + 1;
    // A target below 1 lies before the first counted day of kFirst, where the tables begin.
    const bool found = target >= 1;
    if (found) Find(f, target, result);
    if ((f & SkipHolidays) && !Readable(found ? result.Year : kFirst, from.Year))
        return Result::Unreadable;
    return found ? Result::Done : Result::NotFound;
}

RunningCounts::Result RunningCounts::CountCounted(unsigned flags, const Date& first,
                                                  const Date& last, Source& source,
                                                  std::int64_t& count) {
    const unsigned f = flags & (SkipSaturdays | SkipSundays | SkipHolidays);
    Extend(last.Year, source);
    ExtendSteps(f, last.Year);
    // Weekends don't depend on the source's marks, so an unreadable year matters only when
    // holidays are skipped.
    if ((f & SkipHolidays) && !Readable(first.Year, last.Year)) return Result::Unreadable;
    count = Stepped(f, last.Year, last.Month, last.Day) -
            Stepped(f, first.Year, first.Month, first.Day - 1);
    return Result::Done;
}

}  // namespace kv
