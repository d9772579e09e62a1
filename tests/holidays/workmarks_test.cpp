// Working-day marks in the year files ("W04:> 27"): the lenient reader, lines kept in place, a
// day never both a holiday and a working day, and the statistics they change.

#include <gtest/gtest.h>

#include <cstdio>

#include "holiday_fixture.h"
#include "prodcal/calendarfill.h"
#include "text/cp1251.h"

namespace kv {
namespace {

using testing::Days;
using WorkMarks = testing::HolidayFolder;

// April 2024: Saturdays 6 13 20 27, Sundays 7 14 21 28.
TEST(WorkLine, ReadLikeAMonthLineAndOnlyForMonthsOneToTwelve) {
    struct Case {
        const char* line;
        int month;  // 0: not a working-day line
        MonthHolidays days;
    };
    const Case cases[] = {
        {"W04:> 27", 4, Days({27})},
        {"  w4 :>27,28;6  x 99", 4, Days({6, 27, 28})},
        {"W 04:> 27", 4, Days({27})},
        {"W   12:>", 12, 0},
        {"W0:> 6", 0, 0},
        {"W13:> 6", 0, 0},
        {"W:> 6", 0, 0},
        {"Wx:> 6", 0, 0},
        {"W 5 5:> 6", 0, 0},
        {"W+4:> 6", 0, 0},
        {"W-4:> 6", 0, 0},
        {"04:> 27", 0, 0},  // a month line
        {"W04 27", 0, 0},   // no separator
        {"XW04:> 27", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::int32_t month = 0;
        std::string_view days;
        const bool recognised = RecogniseWorkLine(c.line, month, days);
        EXPECT_EQ(recognised, c.month != 0);
        if (!recognised) continue;
        EXPECT_EQ(month, c.month);
        EXPECT_EQ(DaysOfLine(days, 30), c.days);
        // A W-line is never taken for a month line.
        std::int32_t other = 0;
        EXPECT_FALSE(RecogniseMonthLine(c.line, other, days));
    }
}

TEST(WorkLine, WeekdayMarksMeanNothingAndAHolidayWins) {
    // 26.04.2024 is a Friday; 27 is both a holiday and marked working; 28 only working.
    const HolidayList lines = {"04:> 27 29", "W04:> 26 27 28", "W04:> 6", "w5:> 4"};
    const YearMarks marks = ReadYearMarks(lines, 2024);
    EXPECT_EQ(marks[4], (MonthMarks{Days({27, 29}), Days({28})}));
    EXPECT_EQ(marks[5], (MonthMarks{0, Days({4})}));  // a W-line without a month line
}

TEST_F(WorkMarks, UnknownAndBadLinesStayAndAMonthRoundTrips) {
    const std::string file =
        "# comment\r\nW0:> 6\r\n04:> 29 30\r\nW04:> 27\r\nWx:> 1\r\nW 5 5:> 4\r\n05:> 1\r\n";
    Write("YE2024.ckv", file);
    {
        auto cal = Open(Date{2024, 4, 10});
        EXPECT_EQ(cal->WorkingMarks(), Days({27}));
        EXPECT_TRUE(cal->IsWorkingDay(27));
    }  // destruction saves the month
    EXPECT_EQ(Read("YE2024.ckv"), file);
}

TEST_F(WorkMarks, MarksFollowTheMonthAndNeverOverlap) {
    Write("YE2024.ckv", "03:> 8\r\n04:> 29\r\nW04:> 26 27\r\n");
    auto cal = Open(Date{2024, 4, 6});
    // The Friday mark was dropped on reading and is not written back.
    EXPECT_EQ(cal->WorkingMarks(), Days({27}));
    EXPECT_FALSE(cal->AddWorkingDay(26));  // a Friday takes no working mark
    EXPECT_FALSE(cal->CanMarkWorking(26));
    ASSERT_TRUE(cal->AddWorkingDay(6));
    ASSERT_TRUE(cal->AddHoliday(27));  // a holiday drops the working mark
    EXPECT_EQ(cal->Holidays(), Days({27, 29}));
    EXPECT_EQ(cal->WorkingMarks(), Days({6}));
    ASSERT_TRUE(cal->AddWorkingDay(27));  // and the other way round
    EXPECT_EQ(cal->Holidays(), Days({29}));
    ASSERT_TRUE(cal->SaveHolidayFile());
    EXPECT_EQ(Read("YE2024.ckv"), "03:> 8\r\n04:> 29\r\nW04:> 6 27\r\n");

    // A first working mark for March goes right after March's line; cleared marks keep their
    // line.
    cal->SetMonth(3);
    ASSERT_TRUE(cal->AddWorkingDay(2));
    cal->SetMonth(4);
    ASSERT_TRUE(cal->RemoveWorkingDay(6));
    ASSERT_TRUE(cal->RemoveWorkingDay(27));
    ASSERT_TRUE(cal->SaveHolidayFile());
    EXPECT_EQ(Read("YE2024.ckv"), "03:> 8\r\nW03:> 2\r\n04:> 29\r\nW04:>\r\n");

    // The statistics: a working Saturday that is no holiday counts as a working day.
    ASSERT_TRUE(cal->AddWorkingDay(27));
    const DayCounts c = cal->CountMonthDays();
    EXPECT_EQ(c.WorkingWeekendDays, 1);
    EXPECT_EQ(c.Saturdays, 4);
    EXPECT_EQ(c.HolidaysOnWorkDays, 1);
}

// The working days of every year of the official table: 01.01-31.12 "without Saturdays and
// Sundays" with holidays left out, on a year file filled from the table.
TEST_F(WorkMarks, OfficialYearTotals) {
    const int totals[][2] = {
        {2000, 250}, {2001, 251}, {2002, 250}, {2003, 250}, {2004, 251}, {2005, 248}, {2006, 248},
        {2007, 249}, {2008, 250}, {2009, 249}, {2010, 249}, {2011, 248}, {2012, 249}, {2013, 247},
        {2014, 247}, {2015, 247}, {2016, 247}, {2017, 247}, {2018, 247}, {2019, 247}, {2020, 248},
        {2021, 247}, {2022, 247}, {2023, 247}, {2024, 248}, {2025, 247}, {2026, 247}, {2027, 247},
    };
    EXPECT_EQ(OfficialFirstYear(), 2000);
    EXPECT_EQ(OfficialLastYear(), 2027);
    auto cal = Open(Date{2010, 6, 15});
    cal->ReadOnly = true;
    for (const auto& [year, total] : totals) {
        SCOPED_TRACE(year);
        const FillOutcome fill =
            FillYearFile(cal->HolidayFilePath(static_cast<u16>(year)), year, false);
        ASSERT_TRUE(fill.Ok) << fill.Error;
        EXPECT_EQ(fill.Source, OfficialSource::Table);
        std::int64_t count = 0;
        const u16 y = static_cast<u16>(year);
        ASSERT_TRUE(cal->CountCountedDays(SkipSaturdays | SkipSundays | SkipHolidays, y, 1, 1, y,
                                          12, 31, count));
        EXPECT_EQ(count, total);
    }
}

// The start-up message names the years first, so a narrow status line still shows them, and
// says which years follow the Labour Code rule.
TEST_F(WorkMarks, StartUpFillNamesTheYearsFirst) {
    auto cal = Open(Date{2028, 3, 1});
    EXPECT_EQ(FillMissingYearFiles(*cal, false, 2028),
              KV_TEXT("Созданы праздники за 2028 по Трудовому кодексу (переносы выходных "
                      "дней за этот год ещё не известны)"));
    EXPECT_EQ(FillMissingYearFiles(*cal, false, 2028), "");  // the file is there now
    EXPECT_EQ(FillMissingYearFiles(*cal, true, 2029),
              KV_TEXT("Созданы праздники за 2000-2027, 2029 по производственному "
                      "календарю, за 2029 - по Трудовому кодексу (переносы выходных дней за этот "
                      "год ещё не известны)"));
    std::remove(cal->HolidayFilePath(2010).c_str());
    EXPECT_EQ(FillMissingYearFiles(*cal, true, 2024),
              KV_TEXT("Созданы праздники за 2010 по производственному календарю"));
}

TEST(OfficialCalendar, LabourCodeRuleAfterTheTableAndNothingBeforeIt) {
    YearMarks marks;
    EXPECT_EQ(OfficialYearMarks(1999, marks), OfficialSource::None);
    EXPECT_EQ(marks, YearMarks{});
    // 2028: Saturday 1 January and Saturday 4 November; only November's holiday moves.
    ASSERT_EQ(OfficialYearMarks(2028, marks), OfficialSource::LabourCode);
    EXPECT_EQ(marks[1].Holidays, Days({1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(marks[11].Holidays, Days({4, 6}));
    EXPECT_EQ(marks[5].Holidays, Days({1, 9}));
    // 2033: Sunday 1 May moves to Monday 2 May, Sunday 12 June to Monday 13 June.
    ASSERT_EQ(OfficialYearMarks(2033, marks), OfficialSource::LabourCode);
    EXPECT_EQ(marks[5].Holidays, Days({1, 2, 9}));
    EXPECT_EQ(marks[6].Holidays, Days({12, 13}));
    for (const MonthMarks& m : marks) EXPECT_EQ(m.Working, 0u);
    // Paid non-working days of 2020 are no holidays of the filled calendar.
    ASSERT_EQ(OfficialYearMarks(2020, marks), OfficialSource::Table);
    EXPECT_EQ(marks[4].Holidays, 0u);
}

}  // namespace
}  // namespace kv
