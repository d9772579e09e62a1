/*
 * Checks calendar arithmetic: validity, running day numbers, weekdays, distances, and steps by
 * days and months. Tables with known answers pin the edges, while long or random runs compare the
 * results with a second calendar, Ymd, that has its own month lengths and moves one day at a time.
 * Day numbers start at 366 for 1 January of year 1, but weekdays, distances and steps refuse dates
 * before 1583. Outputs are often preset to an odd value, to tell one left alone from one that was
 * written.
 */
#include "calendar/date.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>

namespace kv {
namespace {

// An independent calendar for checking: the leap rule and month lengths written out again,
// and a date that steps one day at a time.
bool TestLeap(int y) {
    return y % 400 == 0 || (y % 4 == 0 && y % 100 != 0);
}

int TestMonthLength(int y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && TestLeap(y) ? 29 : kDays[m - 1];
}

// The fields are plain int so that the year can pass 65535: after the last day a Date can hold, y
// becomes 65536 and ends the loop over all days, where a 16-bit year would wrap to 0.
struct Ymd {
    int y, m, d;
    void Next() {
        // The month's length is looked up before month or year change: 31 December 2003 makes d
        // 32, which exceeds 31, so d becomes 1, y 2004 and m 1.
        if (++d > TestMonthLength(y, m)) d = 1, m = m == 12 ? (++y, 1) : m + 1;
    }
    void Prev() {
        if (--d < 1) {
            // Month and year move first, because the new day is the length of the month just
            // entered: 1 March 2004 gives d = 0, m = 2, then d = 29.
            m = m == 1 ? (--y, 12) : m - 1;
            d = TestMonthLength(y, m);
        }
    }
    Date AsDate() const {
        return Date{static_cast<u16>(y), static_cast<u16>(m), static_cast<u16>(d)};
    }
};

TEST(CalendarRules, LeapYearsAndMonthLengths) {
    EXPECT_TRUE(YearIsLeap(2000));
    EXPECT_TRUE(YearIsLeap(2004));
    EXPECT_FALSE(YearIsLeap(1900));
    EXPECT_FALSE(YearIsLeap(2100));
    EXPECT_FALSE(YearIsLeap(2003));
    EXPECT_EQ(MonthLength(2003, 2), 28);
    EXPECT_EQ(MonthLength(2004, 2), 29);
    EXPECT_EQ(MonthLength(2100, 2), 28);
    EXPECT_EQ(MonthLength(2004, 13), -1);
    EXPECT_EQ(MonthLength(2004, 0), -1);
    EXPECT_EQ(MonthLength(2004, -5), -1);
    for (int m = 1; m <= 12; ++m) EXPECT_EQ(MonthLength(2001, m), TestMonthLength(2001, m)) << m;
}

// Code 0 means valid, 101 a day the month does not have, 102 a month outside 1 to 12. The year has
// no lower limit here: 1500 and even 0 pass.
TEST(CalendarRules, CheckDateCodes) {
    struct Case {
        int y, m, d, code;
    };
    const Case cases[] = {
        {2000, 2, 29, 0},   {1900, 2, 29, 101}, {2100, 2, 29, 101}, {2004, 2, 29, 0},
        {2003, 4, 31, 101}, {2003, 4, 30, 0},   {2003, 0, 1, 102},  {2003, 13, 1, 102},
        {2003, 1, 0, 101},  {2003, 1, 32, 101}, {1500, 1, 1, 0},    {0, 12, 31, 0},
        {2003, 13, 0, 102},  // the month is checked first
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckDate(c.y, c.m, c.d), c.code) << c.y << "-" << c.m << "-" << c.d;
}

TEST(DayNumbers, ReferenceValues) {
    struct Case {
        int y, m, d;
        DayNumber n;
    };
    // The values check each other: 1 March 2035 lies 31 + 28 = 59 days after 1 January, and 743269
    // + 59 = 743328. Likewise 29 February 2000 is 730485 + 59 = 730544.
    const Case cases[] = {
        {1, 1, 1, 366},       {1583, 1, 1, 578179}, {2000, 1, 1, 730485},  {2034, 12, 31, 743268},
        {2035, 1, 1, 743269}, {2035, 3, 1, 743328}, {2000, 2, 29, 730544},
    };
    for (const auto& c : cases) {
        DayNumber n = -1;
        ASSERT_TRUE(DateToDayNumber(c.y, c.m, c.d, n));
        EXPECT_EQ(n, c.n) << c.y << "-" << c.m << "-" << c.d;
    }
}

// A day outside the month carries into its neighbours instead of failing, so a caller that needs
// an existing date has to check it separately.
TEST(DayNumbers, DayIsNotValidated) {
    DayNumber first = 0, zero = 0, over = 0;
    ASSERT_TRUE(DateToDayNumber(2004, 3, 1, first));
    ASSERT_TRUE(DateToDayNumber(2004, 3, 0, zero));
    ASSERT_TRUE(DateToDayNumber(2004, 2, 35, over));
    EXPECT_EQ(zero, first - 1);  // day 0 of March is 29 February
    EXPECT_EQ(over, first + 5);  // day 35 of February 2004 is 6 March
}

TEST(DayNumbers, MonthOutsideTheYearLeavesTheOutputAlone) {
    DayNumber n = 42;
    EXPECT_FALSE(DateToDayNumber(2004, 0, 1, n));
    EXPECT_FALSE(DateToDayNumber(2004, 13, 1, n));
    EXPECT_EQ(n, 42);
}

// Every day of every year a date can hold: the formula must give consecutive numbers, starting
// at 366, and DayNumberToDate must give the date back.
TEST(DayNumbers, MatchACountOfEveryDayFromYearOne) {
    Ymd day{1, 1, 1};
    DayNumber expected = 366;
    while (day.y <= 65535) {
        DayNumber n = 0;
        Date back;
        const bool ok = DateToDayNumber(day.y, day.m, day.d, n) && DayNumberToDate(n, back);
        // Plain comparisons in the loop: 24 million assertions would dominate the run time.
        if (!ok || n != expected || back != day.AsDate()) {
            FAIL() << day.y << "-" << day.m << "-" << day.d << ": " << n << " instead of "
                   << expected << ", back " << back.Year << "-" << back.Month << "-" << back.Day;
        }
        day.Next();
        ++expected;
    }
    // After the loop, expected is the number of 1 January 65536: 366 + 65535 * 365 + 15891 leap
    // days = 23936532. It and 365, the last day of year 0, are the nearest numbers out of range.
    Date out;
    EXPECT_FALSE(DayNumberToDate(365, out));
    EXPECT_FALSE(DayNumberToDate(expected, out));
    EXPECT_FALSE(DayNumberToDate(std::numeric_limits<DayNumber>::max(), out));
    EXPECT_FALSE(DayNumberToDate(std::numeric_limits<DayNumber>::min(), out));
}

// WeekdayNumber takes day, month, year and counts from Monday as 1 to Sunday as 7, with -2 before
// 1583. DayOfWeekCode takes year, month, day, gives 0 for a Saturday and returns false for an
// early date.
TEST(Weekdays, NumbersAndCodes) {
    struct Case {
        int d, m, y, number;
    };
    const Case cases[] = {
        {1, 1, 2000, 6}, {2, 1, 2000, 7}, {3, 1, 2000, 1},    {1, 1, 2035, 1},
        {5, 3, 2004, 5}, {1, 1, 1583, 6}, {31, 12, 1582, -2}, {15, 6, 1500, -2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WeekdayNumber(c.d, c.m, c.y), c.number) << c.d << "." << c.m << "." << c.y;
    int code = -1;
    ASSERT_TRUE(DayOfWeekCode(2000, 1, 1, code));
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(DayOfWeekCode(1582, 12, 31, code));
}

TEST(Weekdays, CycleThroughTheWeekDayByDay) {
    Ymd day{1583, 1, 1};
    int expected = 6;  // 1 January 1583 was a Saturday
    // The calendar repeats after 400 years, which are 146097 days or exactly 20871 weeks, so these
    // 917 years pass through the full pattern more than twice.
    while (day.y < 2500) {
        ASSERT_EQ(WeekdayNumber(day.d, day.m, day.y), expected)
            << day.y << "-" << day.m << "-" << day.d;
        expected = expected % 7 + 1;
        day.Next();
    }
}

TEST(DaysBetween, ExamplesAndSign) {
    struct Case {
        Date a, b;
        std::int32_t days;
    };
    const Case cases[] = {
        {{2034, 12, 31}, {2035, 1, 1}, 1}, {{2035, 1, 1}, {2035, 3, 1}, 59},
        {{2135, 1, 1}, {2135, 3, 1}, 59},  {{2400, 1, 1}, {2400, 3, 1}, 60},
        {{2004, 3, 5}, {2004, 3, 5}, 0},   {{1583, 1, 1}, {65535, 12, 31}, 23358352},
        {{2000, 1, 1}, {2001, 1, 1}, 366}, {{1900, 1, 1}, {1901, 1, 1}, 365},
    };
    for (const auto& c : cases) {
        std::int32_t days = 7;
        ASSERT_TRUE(DaysBetween(c.a, c.b, days));
        EXPECT_EQ(days, c.days);
        ASSERT_TRUE(DaysBetween(c.b, c.a, days));
        EXPECT_EQ(days, -c.days);
    }
}

// A failure sets the output to 0, which is also the distance between equal valid dates, so only
// the return value tells them apart. Resetting days to 7 shows that each call writes its own 0.
TEST(DaysBetween, FailsWithZeroForInvalidOrEarlyDates) {
    const Date bad[] = {{1582, 12, 31}, {1500, 1, 1}, {2004, 2, 30},
                        {2004, 13, 1},  {2004, 1, 0}, {0, 0, 0}};
    for (const Date& d : bad) {
        std::int32_t days = 7;
        EXPECT_FALSE(DaysBetween(d, Date{2004, 3, 5}, days));
        EXPECT_EQ(days, 0);
        days = 7;
        EXPECT_FALSE(DaysBetween(Date{2004, 3, 5}, d, days));
        EXPECT_EQ(days, 0);
        days = 7;
        EXPECT_FALSE(DaysBetween(d, d, days));  // even the same date twice
        EXPECT_EQ(days, 0);
    }
}

TEST(DayOfYear, InfoAndBack) {
    struct Case {
        Date date;
        int inYear, ordinal, left;
    };
    // DaysLeft excludes the day itself, so Ordinal + DaysLeft = DaysInYear. For 1 March 2004 the
    // ordinal is 31 + 29 + 1 = 61, and 366 - 61 = 305 days are left.
    const Case cases[] = {
        {{2004, 1, 1}, 366, 1, 365},  {{2004, 12, 31}, 366, 366, 0}, {{2003, 12, 31}, 365, 365, 0},
        {{2004, 3, 1}, 366, 61, 305}, {{2100, 3, 1}, 365, 60, 305},  {{2000, 2, 29}, 366, 60, 306},
    };
    for (const auto& c : cases) {
        DayOfYear info;
        ASSERT_TRUE(DayOfYearInfo(c.date, info));
        EXPECT_EQ(info.DaysInYear, c.inYear);
        EXPECT_EQ(info.Ordinal, c.ordinal);
        EXPECT_EQ(info.DaysLeft, c.left);
        Date back;
        ASSERT_TRUE(DayOfYearToDate(c.date.Year, c.ordinal, back));
        EXPECT_EQ(back, c.date);
    }
    DayOfYear info;
    EXPECT_FALSE(DayOfYearInfo(Date{1582, 6, 1}, info));
}

TEST(DayOfYear, OrdinalOutsideTheYearOrBefore1583Fails) {
    Date d;
    EXPECT_FALSE(DayOfYearToDate(2003, 366, d));
    EXPECT_TRUE(DayOfYearToDate(2004, 366, d));
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(d, (Date{2004, 12, 31}));
    EXPECT_FALSE(DayOfYearToDate(2004, 367, d));
    EXPECT_FALSE(DayOfYearToDate(2004, 0, d));
    EXPECT_FALSE(DayOfYearToDate(2004, -1, d));
    EXPECT_FALSE(DayOfYearToDate(1582, 1, d));
    EXPECT_FALSE(DayOfYearToDate(0, 1, d));
    // Cut to 16 bits, 70000 would become 4464 and look like a valid year, so the range must be
    // checked before any narrowing.
    EXPECT_FALSE(DayOfYearToDate(70000, 1, d));
}

TEST(Stepping, Examples) {
    struct Case {
        Date start;
        std::int64_t n;
        Date added, subtracted;
    };
    // 2001 has 365 days, so 366 days after 31 December 2000 is 1 January 2002; going back, the 366
    // days of 2000 lead to 31 December 1999.
    const Case cases[] = {
        {{2000, 12, 31}, 1, {2001, 1, 1}, {2000, 12, 30}},
        {{2000, 12, 31}, 366, {2002, 1, 1}, {1999, 12, 31}},
        {{2100, 2, 28}, 1, {2100, 3, 1}, {2100, 2, 27}},
        {{2001, 1, 5}, 5, {2001, 1, 10}, {2000, 12, 31}},
        {{2001, 1, 5}, 6, {2001, 1, 11}, {2000, 12, 30}},
        {{2000, 3, 1}, 1, {2000, 3, 2}, {2000, 2, 29}},
        {{2004, 3, 5}, 0, {2004, 3, 5}, {2004, 3, 5}},
        {{2000, 1, 1}, 146097, {2400, 1, 1}, {1600, 1, 1}},  // 400 years, either way
    };
    for (const auto& c : cases) {
        Date out;
        ASSERT_TRUE(AddDays(c.start, c.n, out));
        EXPECT_EQ(out, c.added);
        ASSERT_TRUE(SubtractDays(c.start, c.n, out));
        EXPECT_EQ(out, c.subtracted);
    }
}

TEST(Stepping, FailsBefore1583AndPastTheLastYear) {
    Date out;
    EXPECT_FALSE(SubtractDays(Date{1583, 1, 1}, 1, out));
    EXPECT_TRUE(SubtractDays(Date{1583, 1, 2}, 1, out));
    EXPECT_EQ(out, (Date{1583, 1, 1}));
    // A start in 1582 fails, even when the result would lie after it.
    EXPECT_FALSE(AddDays(Date{1582, 12, 31}, 10, out));
    EXPECT_FALSE(SubtractDays(Date{1582, 12, 31}, 0, out));
    EXPECT_FALSE(AddDays(Date{2004, 2, 30}, 1, out));
    EXPECT_FALSE(AddDays(Date{2004, 13, 1}, 1, out));
    EXPECT_TRUE(AddDays(Date{65535, 12, 30}, 1, out));
    EXPECT_EQ(out, (Date{65535, 12, 31}));
    EXPECT_FALSE(AddDays(Date{65535, 12, 31}, 1, out));
    // Counts far beyond any date, and the extremes of the count type, fail without overflowing.
    for (std::int64_t n : {std::int64_t{100'000'000}, std::numeric_limits<std::int64_t>::max(),
                           std::numeric_limits<std::int64_t>::min(), std::int64_t{-100'000'000}}) {
        // The smallest 64-bit value has no positive counterpart, so SubtractDays cannot handle it
        // by negating n, and adding the largest to a day number would overflow before any range
        // check on the sum.
        EXPECT_FALSE(AddDays(Date{2004, 3, 5}, n, out)) << n;
        EXPECT_FALSE(SubtractDays(Date{2004, 3, 5}, n, out)) << n;
    }
}

// Stepping n days at once must land where n single steps of the independent calendar land.
TEST(Stepping, MatchesRepeatedSingleSteps) {
    std::mt19937 rng(20240305);
    std::uniform_int_distribution<int> year(1583, 9999), month(1, 12), day(1, 31);
    for (int round = 0; round < 150; ++round) {
        const int y = year(rng), m = month(rng);
        const int d = std::min(day(rng), TestMonthLength(y, m));
        const Date start{static_cast<u16>(y), static_cast<u16>(m), static_cast<u16>(d)};
        Ymd forward{y, m, d}, back{y, m, d};
        for (std::int64_t n = 0; n <= 1500; ++n) {
            Date out;
            ASSERT_TRUE(AddDays(start, n, out));
            ASSERT_EQ(out, forward.AsDate()) << y << "-" << m << "-" << d << " + " << n;
            const bool backOk = SubtractDays(start, n, out);
            // Starts soon after 1 January 1583 cross the lower limit within 1500 steps.
            // SubtractDays must fail from exactly that step on, while the Ymd walker continues
            // into 1582.
            ASSERT_EQ(backOk, back.y >= 1583) << y << "-" << m << "-" << d << " - " << n;
            if (backOk) {
                ASSERT_EQ(out, back.AsDate()) << y << "-" << m << "-" << d << " - " << n;
            }
            forward.Next();
            back.Prev();
        }
    }
}

// ---- calendar months and calendar lengths

Date D(int y, int m, int d) {
    return Date{static_cast<u16>(y), static_cast<u16>(m), static_cast<u16>(d)};
}

TEST(AddMonths, KeepsTheDayOrTakesTheMonthsLastDay) {
    struct Case {
        Date start;
        std::int64_t n;
        Date expected;
    };
    // The limit on the day applies to the target month only: 31 January plus 2 months is 31 March,
    // although plus 1 is 29 February. Months carry into years: 2024 * 12 + 0 - 13 = 24275 = 2022 *
    // 12 + 11, which is December 2022.
    const Case cases[] = {
        {D(2024, 1, 31), 1, D(2024, 2, 29)},   {D(2024, 2, 29), 12, D(2025, 2, 28)},
        {D(2024, 1, 31), 2, D(2024, 3, 31)},   {D(2024, 3, 31), -1, D(2024, 2, 29)},
        {D(2025, 8, 12), 3, D(2025, 11, 12)},  {D(2025, 12, 18), 0, D(2025, 12, 18)},
        {D(2023, 12, 15), 1, D(2024, 1, 15)},  {D(2024, 1, 15), -13, D(2022, 12, 15)},
        {D(1900, 1, 29), 1, D(1900, 2, 28)},   {D(2000, 1, 30), 1, D(2000, 2, 29)},
        {D(9999, 12, 31), 1, D(10000, 1, 31)}, {D(1583, 1, 1), 0, D(1583, 1, 1)},
    };
    for (const Case& c : cases) {
        Date out;
        ASSERT_TRUE(AddMonths(c.start, c.n, out)) << c.start.Day << "." << c.start.Month;
        EXPECT_EQ(out, c.expected)
            << c.start.Day << "." << c.start.Month << "." << c.start.Year << " + " << c.n;
    }
    // This value must survive all the failing calls below, so a failed AddMonths leaves its output
    // alone.
    Date out{1, 1, 1};
    EXPECT_FALSE(AddMonths(D(1583, 1, 1), -1, out));    // before 1583
    EXPECT_FALSE(AddMonths(D(1500, 1, 1), 1200, out));  // no calendar to start from
    EXPECT_FALSE(AddMonths(D(2024, 2, 30), 1, out));    // no such start
    EXPECT_FALSE(AddMonths(D(65535, 12, 1), 1, out));
    EXPECT_FALSE(AddMonths(D(2024, 1, 1), std::numeric_limits<std::int64_t>::max(), out));
    EXPECT_FALSE(AddMonths(D(2024, 1, 1), std::numeric_limits<std::int64_t>::min(), out));
    EXPECT_EQ(out, D(1, 1, 1));
}

TEST(CalendarLength, CountsWholeMonthsThenTheDaysLeft) {
    struct Case {
        Date first, last;
        YmdPeriod expected;
    };
    // Both ends count, so the length runs to the day after last. From 28.9.2001 to 22.11.2003, 25
    // months lead to 28.10.2003, a 26th would pass 23.11.2003, and 26 days remain: 2 years, 1
    // month, 26 days.
    const Case cases[] = {
        {D(2000, 1, 1), D(2000, 12, 31), {1, 0, 0}},
        {D(2001, 9, 28), D(2003, 11, 22), {2, 1, 26}},
        {D(2004, 3, 20), D(2007, 7, 16), {3, 3, 27}},
        {D(2008, 10, 12), D(2011, 1, 10), {2, 2, 30}},
        {D(2024, 1, 31), D(2024, 2, 28), {0, 1, 0}},
        {D(2024, 1, 31), D(2024, 2, 27), {0, 0, 28}},
        {D(2016, 1, 1), D(2023, 12, 29), {7, 11, 29}},
        {D(2011, 1, 15), D(2011, 12, 31), {0, 11, 17}},
        {D(2024, 5, 5), D(2024, 5, 5), {0, 0, 1}},
        {D(2001, 1, 1), D(2001, 1, 31), {0, 1, 0}},
        {D(2010, 3, 1), D(2010, 4, 15), {0, 1, 15}},
        {D(9999, 1, 1), D(9999, 12, 31), {1, 0, 0}},
    };
    for (const Case& c : cases) {
        YmdPeriod out;
        ASSERT_TRUE(CalendarLength(c.first, c.last, out));
        EXPECT_EQ(out, c.expected)
            << c.first.Day << "." << c.first.Month << "." << c.first.Year << "-" << c.last.Day
            << "." << c.last.Month << "." << c.last.Year;
    }
    YmdPeriod out{9, 9, 9};
    EXPECT_FALSE(CalendarLength(D(2024, 2, 2), D(2024, 2, 1), out));
    EXPECT_FALSE(CalendarLength(D(1500, 1, 1), D(2024, 2, 1), out));
    EXPECT_FALSE(CalendarLength(D(2024, 1, 1), D(2024, 2, 30), out));
    EXPECT_EQ(out, (YmdPeriod{9, 9, 9}));
}

// Against a count done the long way: step whole months from the first day while they fit, then
// count the days left one at a time.
TEST(CalendarLength, MatchesMonthByMonthStepping) {
    std::mt19937 rng(20250909);
    std::uniform_int_distribution<int> year(1583, 9990), month(1, 12), day(1, 31), span(0, 4000);
    for (int round = 0; round < 3000; ++round) {
        const int y = year(rng), m = month(rng);
        const Date first = D(y, m, std::min(day(rng), TestMonthLength(y, m)));
        Date last;
        ASSERT_TRUE(AddDays(first, span(rng), last));
        Date after;
        ASSERT_TRUE(AddDays(last, 1, after));
        std::int64_t n = 0;
        Date step = first, next;
        // Each candidate is counted from first, not from step, because a shortened day would
        // stick: 31 January, 29 February, then 29 March instead of 31 March. A failing AddMonths
        // also ends the loop.
        while (AddMonths(first, n + 1, next) && DateToDayNumber(next) <= DateToDayNumber(after)) {
            ++n;
            step = next;
        }
        const auto days = static_cast<std::int32_t>(DateToDayNumber(after) - DateToDayNumber(step));
        YmdPeriod out;
        ASSERT_TRUE(CalendarLength(first, last, out));
        ASSERT_EQ(out, (YmdPeriod{static_cast<std::int32_t>(n / 12),
                                  static_cast<std::int32_t>(n % 12), days}));
        // The next month step lies beyond after, and neighbouring steps are at most 31 days apart,
        // so no more than 30 days can remain.
        ASSERT_LE(days, 30);
    }
}

}  // namespace
}  // namespace kv
