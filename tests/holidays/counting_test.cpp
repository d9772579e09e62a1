// Counting and stepping over rest days and holidays: the worked examples, the edges of the
// calendar, and a randomized comparison with a day-by-day walk written here from the rules.

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "holiday_fixture.h"

namespace kv {
namespace {

using testing::Days;
using Counting = testing::HolidayFolder;

// Both weekend flags without SkipHolidays. Counts with this set do not depend on the year files,
// which the test with an unreadable file relies on.
constexpr unsigned kWeekends = SkipSaturdays | SkipSundays;

// The seven numbers are work days, Saturdays, Sundays, holidays, then the holidays that fell on
// each of those three. Work days include holidays on weekdays: March 2024 has 21, with Friday the
// 8th among them. The four holidays split into 1, 1 and 2.
TEST_F(Counting, CountDaysOnTheLoadedMonth) {
    Write("YE2024.ckv", "03:> 8 9 10 31\r\n");  // Fri, Sat, Sun, Sun
    auto cal = Open(Date{2024, 3, 1});
    cal->ReadOnly = true;
    EXPECT_EQ(cal->CountMonthDays(), (DayCounts{21, 5, 5, 4, 1, 1, 2}));
    EXPECT_EQ(cal->CountDays(8, 10), (DayCounts{1, 1, 1, 3, 1, 1, 1}));
    // Both ends are clipped to the month, so -5 to 40 means the 1st to the 31st.
    EXPECT_EQ(cal->CountDays(-5, 40), cal->CountMonthDays());
    // Within one month a reversed span counts nothing. CountDaysInRange differs here: it still
    // counts the end day.
    EXPECT_EQ(cal->CountDays(10, 8), DayCounts{});
    EXPECT_EQ(cal->CountDays(11, 11), (DayCounts{1, 0, 0, 0, 0, 0, 0}));
    cal->SetCalendarDate(Date{1582, 3, 1});
    EXPECT_EQ(cal->CountMonthDays(), DayCounts{});
}

// One step forward or back. The start day itself is number 1 if it counts, so 10 days from 10
// March end on the 19th. With ok false, expected is the zero date.
struct StepCase {
    const char* what;
    unsigned flags;
    Date start;
    std::int32_t n;
    bool forward;
    bool ok;
    Date expected;
};

// A single calendar showing 31 May 2024 serves all cases, so each one also checks that the case
// before it left the display and the counting state in order.
TEST_F(Counting, StepExamples) {
    Write("YE2024.ckv", "01:> 1\r\n");
    Write("YE2023.ckv", "12:> 29\r\n");
    // With N = 0 the start comes back untouched, even if it is a day that would not count. Going
    // back 2 from 2 January 2024, the 2nd is the first day; the 1st, the weekend and the holiday
    // on 29 December are passed over, and the 28th is the second. From year 1 the search begins at
    // 1 January 1583, a Saturday, so without weekends it ends on Monday the 3rd.
    const StepCase cases[] = {
        {"N = 1 on a counted day", SkipNone, {2024, 3, 10}, 1, true, true, {2024, 3, 10}},
        {"N = 10", SkipNone, {2024, 3, 10}, 10, true, true, {2024, 3, 19}},
        {"Saturday start without weekends", kWeekends, {2024, 3, 9}, 1, true, true, {2024, 3, 11}},
        {"holiday start", SkipHolidays, {2024, 1, 1}, 1, true, true, {2024, 1, 2}},
        {"holiday counts without the flag", kWeekends, {2024, 1, 1}, 1, true, true, {2024, 1, 1}},
        {"N = 0 on a day that does not count",
         kWeekends,
         {2024, 3, 9},
         0,
         true,
         true,
         {2024, 3, 9}},
        {"negative N", SkipNone, {2024, 3, 9}, -1, true, false, {0, 0, 0}},
        {"back over a leap day", SkipNone, {2024, 3, 2}, 3, false, true, {2024, 2, 29}},
        {"back N = 0", SkipNone, {2024, 3, 2}, 0, false, true, {2024, 3, 2}},
        {"back negative N", SkipNone, {2024, 3, 2}, -7, false, false, {0, 0, 0}},
        // 29.12.2023 (Fri, holiday), 30/31 weekend, 1.1.2024 holiday: the 2nd is the first.
        {"into next year's file",
         kWeekends | SkipHolidays,
         {2023, 12, 29},
         1,
         true,
         true,
         {2024, 1, 2}},
        {"back into last year's file",
         kWeekends | SkipHolidays,
         {2024, 1, 2},
         2,
         false,
         true,
         {2023, 12, 28}},
        {"a Saturday holiday is skipped once",
         SkipSaturdays | SkipHolidays,
         {2024, 3, 8},
         2,
         true,
         true,
         {2024, 3, 10}},
        {"day 0 starts with the 1st", SkipNone, {2024, 3, 0}, 1, true, true, {2024, 3, 1}},
        {"day 40 starts with the last", SkipNone, {2024, 2, 40}, 2, true, true, {2024, 3, 1}},
        {"back from day 0 starts in the month before",
         SkipNone,
         {2024, 3, 0},
         1,
         false,
         true,
         {2024, 2, 29}},
        {"back from day 40 starts with the last",
         SkipNone,
         {2024, 2, 40},
         1,
         false,
         true,
         {2024, 2, 29}},
        // The edges of the calendar.
        {"forward from before 1583", SkipNone, {1582, 12, 20}, 1, true, true, {1583, 1, 1}},
        {"forward from year 1", kWeekends, {1, 1, 1}, 1, true, true, {1583, 1, 3}},
        {"back to 1583 and no further", SkipNone, {1583, 1, 5}, 5, false, true, {1583, 1, 1}},
        {"back past 1583", SkipNone, {1583, 1, 5}, 6, false, false, {0, 0, 0}},
        {"back from before 1583", SkipNone, {1582, 6, 1}, 1, false, false, {0, 0, 0}},
        {"forward to 31.12.9999", SkipNone, {9999, 12, 30}, 2, true, true, {9999, 12, 31}},
        {"forward past 9999", SkipNone, {9999, 12, 30}, 3, true, false, {0, 0, 0}},
        {"a huge N runs out of years", SkipNone, {2024, 1, 1}, 2147483647, true, false, {}},
        {"a huge N back runs out of years", kWeekends, {9999, 1, 1}, 2147483647, false, false, {}},
        {"year 0", SkipNone, {0, 6, 1}, 1, true, false, {0, 0, 0}},
        {"year 10000", SkipNone, {10000, 6, 1}, 1, true, false, {0, 0, 0}},
        {"year 10000 back", SkipNone, {10000, 6, 1}, 1, false, false, {0, 0, 0}},
        {"month 13", SkipNone, {2024, 13, 1}, 1, true, false, {0, 0, 0}},
        {"month 0 back", SkipNone, {2024, 0, 1}, 1, false, false, {0, 0, 0}},
    };
    auto cal = Open(Date{2024, 5, 31});
    int changes = 0;
    cal->OnChange = [&] { ++changes; };
    for (const StepCase& c : cases) {
        // Filled with nines so that a failing call must clear the result itself; a call that left
        // it untouched would not match the zero date.
        Date result{9, 9, 9};
        const bool ok = c.forward ? cal->AddDaysSkipping(c.flags, c.start.Year, c.start.Month,
                                                         c.start.Day, c.n, result)
                                  : cal->SubtractDaysSkipping(c.flags, c.start.Year, c.start.Month,
                                                              c.start.Day, c.n, result);
        EXPECT_EQ(ok, c.ok) << c.what;
        EXPECT_EQ(result, c.expected) << c.what;
        EXPECT_EQ(cal->CalendarDate(), (Date{2024, 5, 31})) << c.what;
        // The counting state must end on the failing paths too, not only when a date was found.
        EXPECT_FALSE(cal->Counting()) << c.what;
    }
    // A count may pass through many months, but the owner must not hear of them as changes of the
    // shown date.
    EXPECT_EQ(changes, 0);
    // No year file was created by any of the counts.
    EXPECT_EQ(Snapshot().size(), 2u);
}

// The first month is always counted, from the start day on, even if the end lies earlier: 30 March
// to 1 January gives the 30th and 31st, one Saturday and one Sunday. In a single month with the
// end before the start, only the end day is counted. Days before 1583 add nothing, while years
// outside the calendar make the call fail.
TEST_F(Counting, RangeExamples) {
    Write("YE2024.ckv", "03:> 8 9 10\r\n");
    auto cal = Open(Date{2024, 1, 31});
    cal->ReadOnly = true;
    struct Case {
        const char* what;
        Date from, to;
        bool ok;
        DayCounts expected;
    };
    const Case cases[] = {
        {"March 2024 without holidays", {2023, 3, 1}, {2023, 3, 31}, true, {23, 4, 4, 0, 0, 0, 0}},
        {"March 2024 with holidays", {2024, 3, 1}, {2024, 3, 31}, true, {21, 5, 5, 3, 1, 1, 1}},
        {"one day", {2024, 3, 9}, {2024, 3, 9}, true, {0, 1, 0, 1, 0, 1, 0}},
        {"end day beyond the month", {2024, 2, 28}, {2024, 2, 31}, true, {2, 0, 0, 0, 0, 0, 0}},
        {"end before start in a month", {2024, 3, 20}, {2024, 3, 11}, true, {1, 0, 0, 0, 0, 0, 0}},
        {"start after the end month", {2024, 3, 30}, {2024, 1, 1}, true, {0, 1, 1, 0, 0, 0, 0}},
        {"a whole leap year", {2024, 1, 1}, {2024, 12, 31}, true, {262, 52, 52, 3, 1, 1, 1}},
        {"from before 1583", {1500, 6, 1}, {1583, 1, 31}, true, {21, 5, 5, 0, 0, 0, 0}},
        {"all before 1583", {1500, 6, 1}, {1582, 12, 31}, true, {}},
        {"up to the grid's last day", {9999, 12, 1}, {9999, 12, 31}, true, {23, 4, 4, 0, 0, 0, 0}},
        {"past 9999 is not cut short", {9999, 12, 1}, {12000, 5, 5}, false, {}},
        {"a year that wrapped to 65535", {2024, 1, 1}, {65535, 8, 4}, false, {}},
        {"start year 0", {0, 1, 1}, {2024, 1, 1}, false, {}},
        {"start year 10000", {10000, 1, 1}, {10001, 1, 1}, false, {}},
        {"bad month", {2024, 13, 1}, {2025, 1, 1}, false, {}},
    };
    for (const Case& c : cases) {
        // The ones would show through if a failing call did not zero the counts.
        DayCounts counts{1, 1, 1, 1, 1, 1, 1};
        EXPECT_EQ(cal->CountDaysInRange(c.from.Year, c.from.Month, c.from.Day, c.to.Year,
                                        c.to.Month, c.to.Day, counts),
                  c.ok)
            << c.what;
        EXPECT_EQ(counts, c.expected) << c.what;
        // The overload without an output argument has no way to report failure; it returns zeros
        // for the refused ranges.
        EXPECT_EQ(cal->CountDaysInRange(c.from.Year, c.from.Month, c.from.Day, c.to.Year,
                                        c.to.Month, c.to.Day),
                  c.expected)
            << c.what;
        EXPECT_EQ(cal->CalendarDate(), (Date{2024, 1, 31})) << c.what;
        EXPECT_FALSE(cal->Counting()) << c.what;
    }
}

// Both 800-day searches cross the whole of 2023, which has no file. With auto-save on, moving off
// a month could write one, so the folder is compared before and after. The range finds 1 June 2022
// and 3 June 2024, hence 2 holidays.
TEST_F(Counting, ACountPassingAYearWithoutAFileCreatesNothing) {
    Write("YE2022.ckv", "06:> 1\r\n");
    Write("YE2024.ckv", "06:> 3\r\n");
    auto cal = Open(Date{2022, 6, 15});  // auto-save on, as in the window
    const auto before = Snapshot();
    Date result;
    EXPECT_TRUE(cal->AddDaysSkipping(SkipHolidays, 2022, 6, 1, 800, result));
    EXPECT_TRUE(cal->SubtractDaysSkipping(SkipHolidays, 2024, 7, 1, 800, result));
    const DayCounts counts = cal->CountDaysInRange(2022, 1, 1, 2025, 1, 1);
    EXPECT_EQ(counts.Holidays, 2);
    EXPECT_EQ(Snapshot(), before);
    // The shown June 2022 has its own marks back, not those of the last month visited.
    EXPECT_EQ(cal->Holidays(), Days({1}));
}

// Marks that exist only in memory must count as holidays and must survive the count, although the
// count borrows the same calendar to walk through other months.
TEST_F(Counting, TheShownMonthUsesItsMarksUntilTheCountLeavesIt) {
    Write("YE2024.ckv", "03:> 12\r\n");
    auto cal = Open(Date{2024, 3, 31});
    cal->HolidayYesAutoSaveToFile = false;
    // From here on, the file and memory differ by the 13th, so each result below tells which of
    // the two was used.
    cal->AddHoliday(13);  // marked, not saved: the file still says the 12th
    Date result;

    // Within the shown month the marks in memory count, and they stay afterwards.
    EXPECT_TRUE(cal->AddDaysSkipping(SkipHolidays, 2024, 3, 11, 2, result));
    // The 11th is day one, the 12th and 13th are skipped, and the 14th is day two. Had only the
    // file been used, the answer would be the 13th.
    EXPECT_EQ(result, (Date{2024, 3, 14}));
    EXPECT_TRUE(cal->SubtractDaysSkipping(SkipHolidays, 2024, 3, 14, 2, result));
    EXPECT_EQ(result, (Date{2024, 3, 11}));
    EXPECT_EQ(cal->Holidays(), Days({12, 13}));

    // Leaving the month on the way: the search ends in April, and coming back the shown month
    // is read from its file again, the unsaved mark kept on top.
    int repaints = 0, changes = 0;
    cal->OnRepaint = [&] { ++repaints; };
    cal->OnChange = [&] { ++changes; };
    EXPECT_TRUE(cal->AddDaysSkipping(SkipHolidays, 2024, 3, 30, 3, result));
    EXPECT_EQ(result, (Date{2024, 4, 1}));
    EXPECT_EQ(cal->Holidays(), Days({12, 13}));
    EXPECT_EQ(cal->Lines(), HolidayList{"03:> 12 13"});
    EXPECT_EQ(cal->CalendarDate(), (Date{2024, 3, 31}));
    // The single repaint belongs to the return to the shown month; the months passed on the way
    // cause none.
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(changes, 0);

    // Starting in another month and coming through the shown one: the file with the unsaved
    // mark counts there.
    EXPECT_TRUE(cal->AddDaysSkipping(SkipHolidays, 2024, 2, 29, 14, result));
    // 29 February is day one and 1 to 11 March are days two to twelve. After the two holidays, the
    // 14th is day thirteen and the 15th day fourteen.
    EXPECT_EQ(result, (Date{2024, 3, 15}));  // the 12th and the 13th are skipped
    EXPECT_EQ(cal->Holidays(), Days({12, 13}));

    // A range always steps past its last month.
    const DayCounts counts = cal->CountDaysInRange(2024, 3, 1, 2024, 3, 31);
    EXPECT_EQ(counts.Holidays, 2);
    EXPECT_EQ(cal->Holidays(), Days({12, 13}));
    EXPECT_EQ(Read("YE2024.ckv"), "03:> 12\r\n");  // a count writes nothing
}

TEST_F(Counting, AYearFileThatCannotBeReadEndsTheCount) {
    // A folder with the year file's name exists but cannot be read as a file, which gives a read
    // error without touching permissions. A missing file would not do, since that counts as a year
    // without holidays.
    std::filesystem::create_directory(PathOf("YE2025.ckv"));
    auto cal = Open(Date{2024, 12, 5});
    Date result{1, 1, 1};
    // December supplies only the 30th and 31st, so the third day needs 2025 and the search fails
    // there instead of going on as if the year had no holidays.
    EXPECT_FALSE(cal->AddDaysSkipping(SkipHolidays, 2024, 12, 30, 5, result));
    EXPECT_EQ(result, Date{});
    EXPECT_FALSE(cal->LastError().empty());
    EXPECT_FALSE(cal->Counting());
    DayCounts counts;
    EXPECT_FALSE(cal->CountDaysInRange(2024, 1, 1, 2026, 1, 1, counts));
    EXPECT_EQ(counts, DayCounts{});
    // Holidays are not needed without the flag, so the file is not read at all.
    EXPECT_TRUE(cal->AddDaysSkipping(kWeekends, 2024, 12, 30, 5, result));
    EXPECT_EQ(result, (Date{2025, 1, 3}));
    // A count that succeeds clears the error left by the one before.
    EXPECT_TRUE(cal->LastError().empty());

    // The shown month's own file unreadable: its marks in memory are not to be trusted.
    cal->HolidayYesAutoSaveToFile = false;
    // Auto-save is switched off first so that the move only tries to load. The failed load then
    // has to block even a count that stays inside the shown month.
    cal->SetYear(2025);
    EXPECT_FALSE(cal->LastError().empty());
    EXPECT_FALSE(cal->AddDaysSkipping(SkipHolidays, 2025, 12, 1, 1, result));
    EXPECT_TRUE(cal->AddDaysSkipping(SkipNone, 2025, 12, 1, 1, result));
    EXPECT_TRUE(std::filesystem::is_directory(PathOf("YE2025.ckv")));
}

// ---- randomized comparison with a day-by-day walk

// The holidays a walk sees: the file's, and for the shown month the calendar's unsaved marks.
struct World {
    // Keyed by year and month. Bit d of the mask stands for day d, so bit 0 is unused; a month
    // without an entry has no holidays.
    std::map<std::pair<int, int>, MonthHolidays> files;
    Date shown;
    // The full set of marks for the shown month, used in place of the file's mask and not added to
    // it. This is how a removed holiday can be represented as well.
    MonthHolidays inMemory = 0;

    struct Walk {
        const World& world;
        // Turns true at the first month other than the shown one and stays true, even if the walk
        // comes back.
        bool left = false;
        void Enter(int y, int m) {
            if (y != world.shown.Year || m != world.shown.Month) left = true;
        }
        // The shown month is looked up first, so its file entry is never consulted, whatever way
        // the walk reached it.
        bool IsHoliday(int y, int m, int d) const {
            MonthHolidays mask = 0;
            if (y == world.shown.Year && m == world.shown.Month) {
                mask = world.inMemory;
            } else if (auto it = world.files.find({y, m}); it != world.files.end()) {
                mask = it->second;
            }
            return (mask >> d) & 1u;
        }
    };
};

// Tells whether one day counts under the flags. A holiday on a Saturday is refused once, whichever
// of the two flags applies. WeekdayNumber gives 1 to 7 from Monday; any other value means a day
// without a weekday, which does not count.
bool DayCounts1(unsigned flags, int y, int m, int d, bool holiday) {
    const int w = WeekdayNumber(d, m, y);
    const bool h = (flags & SkipHolidays) && holiday;
    if (w >= 1 && w <= 5) return !h;
    if (w == 6) return !(flags & SkipSaturdays) && !h;
    if (w == 7) return !(flags & SkipSundays) && !h;
    return false;
}

// Expects n of at least 1: with 0 the comparison below would never hold and the loop has no other
// exit. Weekday work days count under every flag set, so a positive n is reached in the end.
bool WalkForward(const World& world, unsigned flags, Date start, int n, Date& out, bool& left) {
    World::Walk walk{world};
    int y = start.Year, m = start.Month;
    // A start day outside the month is pulled to its nearest end: day 0 becomes the 1st, and day
    // 40 of February 2024 becomes the 29th.
    int first = std::clamp<int>(start.Day, 1, MonthLength(y, m));
    walk.Enter(y, m);
    int counted = 0;
    for (;;) {
        for (int d = first; d <= MonthLength(y, m); ++d) {
            // The order of the condition matters: the counter goes up only for a day that counts.
            if (DayCounts1(flags, y, m, d, walk.IsHoliday(y, m, d)) && ++counted == n) {
                out = Date{static_cast<u16>(y), static_cast<u16>(m), static_cast<u16>(d)};
                left = walk.left;
                return true;
            }
        }
        if (++m > 12) m = 1, ++y;
        first = 1;
        walk.Enter(y, m);
    }
}

bool WalkBackward(const World& world, unsigned flags, Date start, int n, Date& out, bool& left) {
    World::Walk walk{world};
    int y = start.Year, m = start.Month;
    // There is no lower clamp here. Day 0 leaves the inner loop empty, and the walk goes on from
    // the last day of the month before.
    int last = std::min<int>(start.Day, MonthLength(y, m));
    walk.Enter(y, m);
    int counted = 0;
    // Going back ends at January 1583. If n is not reached by then, the result is false and out
    // keeps its old value.
    while (y >= 1583) {
        for (int d = last; d >= 1; --d) {
            if (DayCounts1(flags, y, m, d, walk.IsHoliday(y, m, d)) && ++counted == n) {
                out = Date{static_cast<u16>(y), static_cast<u16>(m), static_cast<u16>(d)};
                left = walk.left;
                return true;
            }
        }
        if (--m < 1) m = 12, --y;
        last = MonthLength(y, m);
        walk.Enter(y, m);
    }
    left = walk.left;
    return false;
}

DayCounts WalkRange(const World& world, Date a, Date b) {
    World::Walk walk{world};
    DayCounts c;
    int y = a.Year, m = a.Month;
    // The test comes after the body, so the start month is counted even when the end month is
    // earlier. Year and month are compared as one number: 202412 is below 202501.
    do {
        walk.Enter(y, m);
        const int length = MonthLength(y, m);
        int from = (y == a.Year && m == a.Month) ? std::max<int>(a.Day, 1) : 1;
        int to = (y == b.Year && m == b.Month) ? std::min<int>(b.Day, length) : length;
        // An end before the start leaves just the end day: from 20 to 11, only the 11th is
        // counted.
        if (to < from) from = to;
        for (int d = from; d <= to; ++d) {
            const int w = WeekdayNumber(d, m, y);
            const bool h = walk.IsHoliday(y, m, d);
            // A holiday on a weekday is still added to the work days and noted separately, so
            // callers must subtract to get the days really worked.
            if (w >= 1 && w <= 5) ++c.WorkDays, c.HolidaysOnWorkDays += h;
            if (w == 6) ++c.Saturdays, c.HolidaysOnSaturdays += h;
            if (w == 7) ++c.Sundays, c.HolidaysOnSundays += h;
            if (w >= 1 && w <= 7) c.Holidays += h;
        }
        if (++m > 12) m = 1, ++y;
    } while (y * 100 + m <= b.Year * 100 + b.Month);
    return c;
}

// A month line in one of the forms the reader takes, with decoys around it.
std::string RandomMonthLine(std::mt19937& rng, int month, const std::vector<int>& days) {
    std::uniform_int_distribution<int> pick(0, 3);
    // One time in four the month is written loosely, as " 3 :>", otherwise in the usual form
    // "03:>". Both must be read as the same month.
    std::string line = pick(rng) == 0 ? " " + std::to_string(month) + " :>"
                                      : (month < 10 ? "0" : "") + std::to_string(month) + ":>";
    const char* seps[] = {" ", ",", ";", " ,; ", ",,"};
    for (int d : days) {
        line += seps[pick(rng)];
        line += std::to_string(d);
        if (pick(rng) == 0) line += std::string(seps[pick(rng)]) + "x";  // ignored field
    }
    // Neither number is a day of any month, so the reader must drop them and the expected mask
    // needs no change.
    if (pick(rng) == 0) line += " 32 0";  // out of range in any month
    return line + (pick(rng) == 0 ? "  " : "");
}

TEST_F(Counting, RandomCountsAgreeWithADayByDayWalk) {
    // A fixed seed repeats the same cases on each run with the same library, so a failing
    // iteration number can be run again.
    std::mt19937 rng(20240311);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

    // Holiday files for 2021..2027, leaving 2024 without one: months in random order, some
    // missing, unrecognised lines anywhere and later lines of a month (which never count)
    // somewhere after its first line.
    World world;
    for (int year = 2021; year <= 2027; ++year) {
        if (year == 2024) continue;
        std::vector<std::string> lines;
        std::vector<int> months;
        for (int month = 1; month <= 12; ++month) {
            if (uniform(0, 5) == 0) continue;
            std::vector<int> days;
            MonthHolidays mask = 0;
            for (int d = 1; d <= 31; ++d) {
                if (uniform(0, 20) != 0) continue;
                days.push_back(d);  // a 29th of February in 2021 is dropped by the reader
                // The text keeps days the month does not have, such as 31 in April, while the mask
                // leaves them out; the two agree only if the reader drops such days.
                if (d <= MonthLength(year, month)) mask |= MonthHolidays{1} << d;
            }
            // Stored for a month with no days drawn as well. Its line then has an empty list,
            // which must read as no holidays.
            world.files[{year, month}] = mask;
            lines.push_back(RandomMonthLine(rng, month, days));
            months.push_back(month);
        }
        // After the shuffle, order[k] is the index of the line at place k, and months[order[k]] is
        // its month. The decoys below need that link.
        std::vector<std::size_t> order(lines.size());
        for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
        std::shuffle(order.begin(), order.end(), rng);
        std::vector<std::string> file;
        for (std::size_t k : order) file.push_back(lines[k]);
        // From the last line back, so that the first lines keep their places.
        for (int k = static_cast<int>(order.size()) - 1; k >= 0; --k) {
            if (uniform(0, 2) != 0) continue;
            // Any place after line k will do. Lines before it do not move, so the smaller values
            // of k still to come remain valid places.
            const int at = uniform(k + 1, static_cast<int>(file.size()));
            // The second line for the month marks the 1st to the 7th. If the reader took it
            // instead of the first line, or merged the two, the masks would differ.
            file.insert(file.begin() + at,
                        RandomMonthLine(rng, months[order[k]], {1, 2, 3, 4, 5, 6, 7}));
        }
        file.insert(file.begin() + uniform(0, static_cast<int>(file.size())), "comment");
        // There is no month 13, so this line has the right form but must be ignored. Inserting it
        // anywhere shifts the other lines without changing their order.
        file.insert(file.begin() + uniform(0, static_cast<int>(file.size())), "13:> 1 2 3");
        std::string bytes;
        for (const auto& l : file) bytes += l + "\r\n";
        Write("YE" + std::to_string(year) + ".ckv", bytes);
    }
    const auto filesBefore = Snapshot();

    auto fileMask = [&](Date d) {
        auto it = world.files.find({d.Year, d.Month});
        return it == world.files.end() ? MonthHolidays{0} : it->second;
    };
    auto randomDate = [&](int fromYear, int toYear) {
        const int y = uniform(fromYear, toYear), m = uniform(1, 12);
        return Date{static_cast<u16>(y), static_cast<u16>(m),
                    static_cast<u16>(uniform(1, MonthLength(y, m)))};
    };

    auto cal = Open(Date{2023, 6, 1});
    // Each round moves to another month with a mark pending. With auto-save on, those marks would
    // reach the files and the expected masks would no longer hold.
    cal->HolidayYesAutoSaveToFile = false;
    int changes = 0;
    cal->OnChange = [&] { ++changes; };
    for (int iteration = 0; iteration < 1500; ++iteration) {
        SCOPED_TRACE(iteration);
        // The shown month, freshly read, with one day marked or unmarked and not saved.
        world.shown = randomDate(2020, 2028);
        cal->SetCalendarDate(world.shown);
        cal->DiscardPendingChanges();  // the mark of the last round
        // The order matters: a reload keeps unsaved marks on top, so the old mark has to be
        // discarded first or it would show up in the fresh month.
        cal->LoadHolidayFile();
        ASSERT_EQ(cal->Holidays(), fileMask(world.shown));
        const u16 toggled = static_cast<u16>(uniform(1, cal->DaysThisMonth()));
        // AddHoliday refuses a day that is already marked; that day is then removed instead.
        // Either way exactly one day differs from the file, which the exclusive or below mirrors.
        if (!cal->AddHoliday(toggled)) {
            ASSERT_TRUE(cal->RemoveHoliday(toggled));
        }
        world.inMemory = fileMask(world.shown) ^ (MonthHolidays{1} << toggled);
        ASSERT_EQ(cal->Holidays(), world.inMemory);
        // Reset here because moving to the shown month may itself report a change; only calls made
        // during the count are of interest.
        changes = 0;

        // A start in the shown month a third of the time.
        Date start = uniform(0, 2) == 0 ? world.shown : randomDate(2019, 2029);
        if (start.Year == world.shown.Year && start.Month == world.shown.Month)
            start.Day = static_cast<u16>(uniform(1, MonthLength(start.Year, start.Month)));
        const unsigned flags = static_cast<unsigned>(uniform(0, 15));
        // A quarter of the counts are long. 3000 days without weekends cover about 4200 calendar
        // days, or more than eleven years, and so can cross every year file.
        const int n = uniform(0, 3) == 0 ? uniform(1, 3000) : uniform(1, 40);
        // The range case does not set this, so it stays true there. It serves only as a hint in
        // the message of the holiday check below.
        bool left = true;
        switch (uniform(0, 2)) {
            case 0: {
                Date got, want;
                ASSERT_TRUE(
                    cal->AddDaysSkipping(flags, start.Year, start.Month, start.Day, n, got));
                ASSERT_TRUE(WalkForward(world, flags, start, n, want, left));
                ASSERT_EQ(got, want) << "add " << flags << " " << n;
                break;
            }
            case 1: {
                Date got, want;
                ASSERT_TRUE(
                    cal->SubtractDaysSkipping(flags, start.Year, start.Month, start.Day, n, got));
                ASSERT_TRUE(WalkBackward(world, flags, start, n, want, left));
                ASSERT_EQ(got, want) << "subtract " << flags << " " << n;
                break;
            }
            default: {
                Date end;
                // The end lies from 40 days before the start to 60 or 2500 days after it, so
                // reversed ranges, short ones and ones over several years all occur.
                ASSERT_TRUE(AddDays(start, uniform(-40, uniform(0, 1) ? 2500 : 60), end));
                ASSERT_EQ(cal->CountDaysInRange(start.Year, start.Month, start.Day, end.Year,
                                                end.Month, end.Day),
                          WalkRange(world, start, end));
            }
        }
        // The display is back where it was, with its unsaved mark, whether the count left or not.
        ASSERT_EQ(cal->CalendarDate(), world.shown);
        ASSERT_EQ(cal->Holidays(), world.inMemory) << left;
        ASSERT_FALSE(cal->Counting());
        ASSERT_EQ(changes, 0);
        ASSERT_TRUE(cal->LastError().empty()) << cal->LastError();
    }
    // None of the 1500 rounds may have created, changed or removed a file, neither through the
    // counts nor through the moves between months.
    EXPECT_EQ(Snapshot(), filesBefore);
}

}  // namespace
}  // namespace kv
