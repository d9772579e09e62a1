/*
 * Checks which changes the month grid accepts and announces, and how it lays out days in seven
 * columns, with weekday names in row 0 and days in rows 1 to 6. LoggingGrid writes a letter for
 * each view update and each notification into one log, so a single string shows both how many
 * there were and their order. The layout test plays CellOfDay, DayAtCell and CellText against each
 * other and against the weekday functions.
 */
#include "holidays/monthgrid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/cp1251.h"

namespace kv {
namespace {

// Records the order of view updates and change notifications.
class LoggingGrid : public MonthGrid {
  public:
    // The base constructor runs before OnChange is set and cannot reach the override below, so the
    // log starts empty.
    explicit LoggingGrid(Date d) : MonthGrid(d) {
        OnChange = [this] { log += "C"; };
    }
    std::string log;

  protected:
    void UpdateCalendar() override {
        log += "U";
        // The base version still has to run, or the grid would log the update without performing
        // it.
        MonthGrid::UpdateCalendar();
    }
};

TEST(MonthGrid, SettersIgnoreInvalidAndEqualValues) {
    LoggingGrid g(Date{2024, 1, 31});
    // All cases share one grid and must leave it at 31 January 2024. That day is chosen so that
    // February is refused: SetMonth does not cut the day, unlike the month steps tested further
    // down.
    const std::vector<std::pair<const char*, std::function<void()>>> ignored = {
        {"day 0", [&] { g.SetDay(0); }},
        {"day 32", [&] { g.SetDay(32); }},
        {"same day", [&] { g.SetDay(31); }},
        {"month 0", [&] { g.SetMonth(0); }},
        {"month 13", [&] { g.SetMonth(13); }},
        {"same month", [&] { g.SetMonth(1); }},
        {"month lacking the 31st", [&] { g.SetMonth(2); }},
        {"year 0", [&] { g.SetYear(0); }},
        {"year 10000", [&] { g.SetYear(10000); }},
        {"same year", [&] { g.SetYear(2024); }},
        {"invalid date",
         [&] {
             g.SetCalendarDate(Date{2023, 2, 29});
         }},
        {"date past the grid",
         [&] {
             g.SetCalendarDate(Date{10000, 1, 1});
         }},
        {"same date",
         [&] {
             g.SetCalendarDate(Date{2024, 1, 31});
         }},
    };
    for (const auto& [what, act] : ignored) {
        act();
        EXPECT_EQ(g.CalendarDate(), (Date{2024, 1, 31})) << what;
        EXPECT_EQ(g.log, "") << what;
    }
}

TEST(MonthGrid, EveryChangeUpdatesTheViewThenNotifies) {
    LoggingGrid g(Date{2024, 1, 31});
    // The day goes to 1 first, because February would be refused while the day is still 31.
    g.SetDay(1);
    g.SetMonth(2);
    g.SetYear(2023);
    g.SetCalendarDate(Date{2025, 6, 15});
    EXPECT_EQ(g.CalendarDate(), (Date{2025, 6, 15}));
    EXPECT_EQ(g.log, "UCUCUCUC");
    g.log.clear();
    g.SetStartOfWeek(7);  // relayout only: the date did not change
    g.SetStartOfWeek(7);
    g.SetStartOfWeek(8);
    // Three calls leave one U: the first changes the start, the second repeats it, and 8 is
    // outside the week.
    EXPECT_EQ(g.log, "U");
}

TEST(MonthGrid, MonthStepsKeepTheDayCutToTheNewMonth) {
    LoggingGrid g(Date{2024, 1, 31});
    EXPECT_TRUE(g.NextMonth());
    EXPECT_EQ(g.CalendarDate(), (Date{2024, 2, 29}));
    g.SetCalendarDate(Date{2023, 3, 31});
    EXPECT_TRUE(g.PrevMonth());
    EXPECT_EQ(g.CalendarDate(), (Date{2023, 2, 28}));
    g.SetCalendarDate(Date{2023, 12, 15});
    EXPECT_TRUE(g.NextMonth());
    EXPECT_EQ(g.CalendarDate(), (Date{2024, 1, 15}));
    EXPECT_TRUE(g.PrevMonth());
    EXPECT_EQ(g.CalendarDate(), (Date{2023, 12, 15}));
    // Four steps and two dates set between them make six changes, each with one update and one
    // notification, so cutting the day must not announce a second change.
    EXPECT_EQ(g.log, "UCUCUCUCUCUC");

    // The grid runs from 1 January of year 1 to 31 December 9999, and a step past either end
    // returns false. The log is cleared after each date is set, so that setting it does not count
    // against the step.
    g.SetCalendarDate(Date{9999, 12, 31});
    g.log.clear();
    EXPECT_FALSE(g.NextMonth());
    g.SetCalendarDate(Date{1, 1, 1});
    g.log.clear();
    EXPECT_FALSE(g.PrevMonth());
    EXPECT_EQ(g.log, "");
    EXPECT_EQ(g.CalendarDate(), (Date{1, 1, 1}));
}

TEST(MonthGrid, StartsTodayWhenGivenAnInvalidDate) {
    EXPECT_EQ(MonthGrid(Date{2023, 2, 29}).CalendarDate(), Today());
    EXPECT_EQ(MonthGrid(Date{0, 1, 1}).CalendarDate(), Today());
    const Date t = Today();
    EXPECT_EQ(CheckDate(t.Year, t.Month, t.Day), kDateValid);
}

TEST(MonthGrid, CellsLayOutTheMonthFromStartOfWeek) {
    MonthGrid g(Date{2024, 3, 10});  // 1 March 2024 is a Friday
    const char* header[7] = {"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"};
    for (int c = 0; c < 7; ++c) EXPECT_EQ(Cp1251ToUtf8(g.CellText(c, 0)), header[c]) << c;
    EXPECT_EQ(g.CellText(3, 1), "");
    EXPECT_EQ(g.CellText(4, 1), "1");
    EXPECT_EQ(g.CellText(6, 1), "3");
    EXPECT_EQ(g.CellText(0, 2), "4");
    // Friday the 1st sits in column 4, so the 31st is 30 cells on, at 34 = 4 * 7 + 6: column 6 of
    // the fifth row of days.
    EXPECT_EQ(g.CellText(6, 5), "31");
    EXPECT_EQ(g.CellText(0, 6), "");
    EXPECT_EQ(g.DayAtCell(4, 0), 0);
    // Columns and rows past the table give empty text.
    EXPECT_EQ(g.CellText(7, 1), "");
    EXPECT_EQ(g.CellText(0, 7), "");

    g.SetStartOfWeek(7);  // Sunday first: the Friday moves one column right
    EXPECT_EQ(Cp1251ToUtf8(g.CellText(0, 0)), "Вс");
    EXPECT_EQ(Cp1251ToUtf8(g.CellText(1, 0)), "Пн");
    EXPECT_EQ(g.CellText(5, 1), "1");

    // Every day of every month of a few years has one cell, and the cell gives it back.
    for (int year : {1, 1582, 2024, 2100, 9999}) {
        for (int month = 1; month <= 12; ++month) {
            g.SetDay(1);
            g.SetCalendarDate(Date{static_cast<u16>(year), static_cast<u16>(month), 1});
            for (int day = 1; day <= g.DaysThisMonth(); ++day) {
                int column = -1, row = -1;
                ASSERT_TRUE(g.CellOfDay(day, column, row));
                ASSERT_GE(row, 1);
                // Six rows are enough: at most 6 blank cells and 31 days make 37 of the 42 cells.
                ASSERT_LE(row, 6);
                EXPECT_EQ(g.DayAtCell(column, row), day);
                EXPECT_EQ(g.CellText(column, row), std::to_string(day));
                // The column is the day's weekday, counted from Sunday (StartOfWeek 7).
                const int weekday = (7 - 1 + column) % 7 + 1;
                // Column 0 gives 6 % 7 + 1 = 7, Sunday, and column 1 gives 7 % 7 + 1 = 1, Monday.
                EXPECT_EQ(GridWeekday(year, month, day), weekday);
                // GridWeekday is checked for all these years, but WeekdayNumber is compared only
                // from GregorianFirstYear on.
                if (year >= GregorianFirstYear) {
                    EXPECT_EQ(WeekdayNumber(day, month, year), weekday);
                }
            }
        }
    }
    int column = 0, row = 0;
    // The loop ends on December 9999, which has 31 days, so 0 and 32 lie just outside the month.
    EXPECT_FALSE(g.CellOfDay(0, column, row));
    EXPECT_FALSE(g.CellOfDay(32, column, row));
}

}  // namespace
}  // namespace kv
