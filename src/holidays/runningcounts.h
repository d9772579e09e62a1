#pragma once
// Counting over year files that do not change: per year, the running counts at the start of
// every month, and over the years, the running counts at the start of every year from 1583 on.
// A count over any range is then the difference of two running counts plus two partial months,
// and stepping over N counted days finds its year and month by a search over running counts,
// whatever the length of the range. Built year by year as counts reach further.

#include <array>
#include <cstdint>
#include <vector>

#include "calendar/date.h"
#include "holidays/kvcalendar.h"

namespace kv {

// What the running counts are built from: the counts of a set of days of one month, and the
// days of a month that count with a set of skip flags (for stepping and counting alike).
struct MonthCounting {
    DayCounts (*Count)(int year, int month, const MonthMarks& marks, MonthHolidays days);
    MonthHolidays (*Counted)(int year, int month, const MonthMarks& marks, unsigned flags,
                             MonthHolidays days);
};

class RunningCounts {
  public:
    // The marks of one year, index 1..12, or nullptr when its file cannot be read.
    class Source {
      public:
        virtual const YearMarks* YearHolidays(int year) = 0;

      protected:
        ~Source() = default;
    };

    enum class Result { Done, NotFound, Unreadable };

    explicit RunningCounts(MonthCounting counting) : counting_(counting) {}

    // All days from the first date to the second, both included. Both dates must be valid,
    // from 1583 on, and in order. Unreadable: a year file in between cannot be read.
    Result Count(const Date& first, const Date& last, Source& source, DayCounts& counts);
    // The counts of each month of year ([0] January), from 1583 on.
    Result YearMonths(int year, Source& source, std::array<DayCounts, 12>& months);
    // The n-th counted day (n >= 1) from the date on, the date included, forward or backward.
    // The date must be valid and from 1583 on. NotFound: past 31.12.9999, or before 1583.
    Result Forward(unsigned flags, const Date& from, std::int32_t n, Source& source, Date& result);
    Result Backward(unsigned flags, const Date& from, std::int32_t n, Source& source, Date& result);
    // The days from the first date to the second, both included, that count under flags. Both
    // dates valid, from 1583 on, and in order.
    Result CountCounted(unsigned flags, const Date& first, const Date& last, Source& source,
                        std::int64_t& count);

  private:
    static constexpr int kFirst = 1583;
    static constexpr unsigned kFlagSets = 16;  // the skip flags are bits 1..3

    // [m - 1]: the year's days before month m; [12] all.
    using MonthStarts = std::array<DayCounts, 13>;
    struct YearData {
        YearMarks Months{};
        // Where the year's month starts are: one of the plain shapes (below) when it has no
        // marks, else its own entry of marked_ (index - kShapes).
        std::int32_t Starts = 0;
    };
    // Per set of skip flags, built in order of the years as far as stepping reached: a year's
    // data stays small, and a count touches only the flag set it uses.
    struct StepTotals {
        std::vector<std::int32_t> Start;  // [y - 1583]: counted days before year y
        // [y - 1583][m - 1]: counted days of year y before month m; [12] the whole year
        std::vector<std::array<std::int32_t, 13>> Months;
        // [y - 1583][m - 1]: the days of month m of year y that count
        std::vector<std::array<MonthHolidays, 12>> Masks;
    };

    // Makes sure the years 1583..year are built; false when a file cannot be read on the way
    // (the years before it stay usable).
    void Extend(int year, Source& source);
    const std::array<std::int32_t, 13>& Steps(int year, unsigned f);
    // The days of a month that count under f (its year's steps built).
    MonthHolidays CountedMask(unsigned f, int year, int month) const {
        return steps_[f]
            .Masks[static_cast<std::size_t>(year - kFirst)][static_cast<std::size_t>(month - 1)];
    }
    void ExtendSteps(unsigned f, int year);
    // Counted days from 1.1.1583 up to and including the day (day 0: before the month).
    std::int64_t Stepped(unsigned f, int year, int month, int day);
    // The counts from 1.1.1583 up to and including the day (day 0: before the month).
    DayCounts Prefix(int year, int month, int day) const;
    bool Readable(int from, int to) const;  // every year file of from..to could be read
    // fromYear: a year whose running count lies below target, where the search starts (0:
    // search them all).
    Result Find(unsigned f, std::int64_t target, Date& result, int fromYear = 0);

    // Years without marks repeat: their counts depend only on the weekday of 1 January and on
    // whether the year is a leap year (14 shapes). They are worked out once per shape, which
    // keeps the long run of years before the first year file cheap.
    static int ShapeOf(int year);
    static constexpr int kShapes = 14;
    std::array<bool, kShapes> plainBuilt_{};
    std::array<MonthStarts, kShapes> plainStart_{};
    std::vector<MonthStarts> marked_;
    const MonthStarts& StartsOf(const YearData& data) const;
    std::array<std::array<bool, kShapes>, kFlagSets> plainStepsBuilt_{};
    std::array<std::array<std::array<std::int32_t, 13>, kShapes>, kFlagSets> plainSteps_{};
    std::array<std::array<std::array<MonthHolidays, 12>, kShapes>, kFlagSets> plainMasks_{};

    MonthCounting counting_;
    std::vector<YearData> years_;           // [y - 1583], built in order
    std::vector<DayCounts> yearStart_;      // [y - 1583]: the counts before year y (one more)
    std::vector<std::int32_t> unreadable_;  // [y - 1583]: unreadable year files before year y
    std::array<StepTotals, kFlagSets> steps_;
};

}  // namespace kv
