// Shortened-day marks in the year files ("S02:> 22"): the lenient reader, lines kept in place,
// a shortened day never a holiday, the count of shortened working days, and the official fill.

#include <gtest/gtest.h>

#include "holidays/holiday_fixture.h"
#include "prodcal/officialcalendar.h"

namespace kv {
namespace {

using testing::Days;
using ShortMarks = testing::HolidayFolder;

TEST(ShortLine, ReadLikeAWorkingDayLine) {
    struct Case {
        const char* line;
        int month;  // 0: not a shortened-day line
        MonthHolidays days;
    };
    const Case cases[] = {
        {"S02:> 22", 2, Days({22})},
        {"  s2 :>22,7;x 99", 2, Days({7, 22})},
        {"S 11:>", 11, 0},
        {"S0:> 6", 0, 0},
        {"S13:> 6", 0, 0},
        {"S+2:> 6", 0, 0},
        {"S:> 6", 0, 0},
        {"W02:> 22", 0, 0},
        {"02:> 22", 0, 0},
        {"XS02:> 22", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::int32_t month = 0;
        std::string_view days;
        const bool recognised = RecogniseShortLine(c.line, month, days);
        EXPECT_EQ(recognised, c.month != 0);
        if (!recognised) continue;
        EXPECT_EQ(month, c.month);
        EXPECT_EQ(DaysOfLine(days, 29), c.days);
        std::int32_t other = 0;
        EXPECT_FALSE(RecogniseMonthLine(c.line, other, days));
        EXPECT_FALSE(RecogniseWorkLine(c.line, other, days));
    }
}

// November 2024: Saturday 2 is a working day and shortened; 4 a holiday; 3 a plain Sunday.
TEST(ShortLine, AHolidayWinsAndAWorkingSaturdayMayBeShortened) {
    const HolidayList lines = {"11:> 4", "W11:> 2", "S11:> 2 3 4 1", "S11:> 5"};
    const YearMarks marks = ReadYearMarks(lines, 2024);
    EXPECT_EQ(marks[11], (MonthMarks{Days({4}), Days({2}), Days({1, 2, 3})}));
    // Only 1 (a Friday) and 2 (a working Saturday) are shortened working days; 3 counts nothing.
    EXPECT_EQ(CountMask(2024, 11, marks[11], DaysUpTo(30)).ShortenedDays, 2);
}

TEST_F(ShortMarks, OddAndUnknownLinesRoundTrip) {
    const std::string file =
        "# own\r\n S 2 :> 22\r\nS0:> 1\r\n02:> 23\r\nS02:> 9\r\nsx:> 4\r\n11:> 4\r\n";
    Write("YE2024.ckv", file);
    {
        auto cal = Open(Date{2024, 2, 10});
        EXPECT_EQ(cal->ShortenedMarks(), Days({22}));  // the first S-line of the month
    }  // destruction saves the month: the S-line is rewritten in its place, in its form
    EXPECT_EQ(Read("YE2024.ckv"),
              "# own\r\nS02:> 22\r\nS0:> 1\r\n02:> 23\r\nS02:> 9\r\nsx:> 4\r\n11:> 4\r\n");
}

TEST_F(ShortMarks, MarksFollowTheMonthAndNeverMeetAHoliday) {
    Write("YE2024.ckv", "02:> 23\r\n03:> 8\r\nW03:> 2\r\n11:> 4\r\n");
    auto cal = Open(Date{2024, 2, 1});
    ASSERT_TRUE(cal->AddShortened(22));
    EXPECT_FALSE(cal->AddShortened(23));  // a holiday takes none
    EXPECT_FALSE(cal->CanMarkShortened(23));
    ASSERT_TRUE(cal->AddShortened(21));
    ASSERT_TRUE(cal->AddHoliday(21));  // a holiday drops the shortened mark
    ASSERT_TRUE(cal->RemoveHoliday(21));
    EXPECT_EQ(cal->ShortenedMarks(), Days({22}));
    EXPECT_EQ(cal->Holidays(), Days({23}));
    // A new S-line follows its month's W-line, or its month line when there is none.
    cal->SetMonth(3);
    ASSERT_TRUE(cal->AddShortened(7));
    cal->SetMonth(11);
    EXPECT_FALSE(cal->AddShortened(3));  // a plain Sunday takes none
    ASSERT_TRUE(cal->AddShortened(5));
    ASSERT_TRUE(cal->SaveHolidayFile());
    EXPECT_EQ(Read("YE2024.ckv"),
              "02:> 23\r\nS02:> 22\r\n03:> 8\r\nW03:> 2\r\nS03:> 7\r\n11:> 4\r\nS11:> 5\r\n");
    // A working Saturday takes both marks and keeps them; an emptied S-line stays, a month
    // that never had one gets none.
    cal->SetMonth(3);
    ASSERT_TRUE(cal->AddShortened(2));
    EXPECT_TRUE(cal->IsWorkingDay(2));
    EXPECT_EQ(cal->CountMonthDays().ShortenedDays, 2);
    cal->SetMonth(2);
    ASSERT_TRUE(cal->RemoveShortened(22));
    cal->SetMonth(5);
    ASSERT_TRUE(cal->SaveHolidayFile());
    EXPECT_EQ(
        Read("YE2024.ckv"),
        "02:> 23\r\nS02:>\r\n03:> 8\r\nW03:> 2\r\nS03:> 2 7\r\n11:> 4\r\nS11:> 5\r\n05:>\r\n");
    EXPECT_TRUE(cal->YearHasMarks());
}

TEST_F(ShortMarks, KeepLeavesEveryMarkedDayAsItIs) {
    // Own marks in February 2024: 22 a holiday (the table shortens it), 21 shortened, and 23
    // (the table's holiday) shortened instead. November: 2 a plain working day by the clerk's
    // own W-line without S.
    Write("YE2024.ckv", "02:> 22\r\nS02:> 21 23\r\n11:>\r\nW11:> 2\r\n");
    const std::string path = PathOf("YE2024.ckv");
    ASSERT_TRUE(FillYearFile(path, 2024, true).Ok);
    HolidayList lines;
    std::string error;
    ASSERT_EQ(ReadYearFile(path, lines, error), YearFileState::Read);
    YearMarks marks = ReadYearMarks(lines, 2024);
    EXPECT_EQ(marks[2], (MonthMarks{Days({22}), 0, Days({21, 23})}));
    EXPECT_EQ(marks[11], (MonthMarks{Days({4}), Days({2}), 0}));
    EXPECT_EQ(marks[3].Shortened, Days({7}));  // unmarked days get the official marks
    // Without keep the official marks replace them.
    ASSERT_TRUE(FillYearFile(path, 2024, false).Ok);
    ASSERT_EQ(ReadYearFile(path, lines, error), YearFileState::Read);
    marks = ReadYearMarks(lines, 2024);
    EXPECT_EQ(marks[2], (MonthMarks{Days({23}), 0, Days({22})}));
    EXPECT_EQ(marks[11], (MonthMarks{Days({4}), Days({2}), Days({2})}));
}

TEST(OfficialCalendar, LabourCodeShortensTheWorkingEveOfEachHoliday) {
    YearMarks marks;
    // 2030: 23.02 a Saturday (eve Friday 22, shortened; the holiday moves to Monday 25),
    // 04.11 a Monday (eve a Sunday: none), 31.12 a Tuesday.
    ASSERT_EQ(OfficialYearMarks(2030, marks), OfficialSource::LabourCode);
    EXPECT_EQ(marks[1].Shortened, 0u);
    EXPECT_EQ(marks[2].Shortened, Days({22}));
    EXPECT_EQ(marks[3].Shortened, Days({7}));
    EXPECT_EQ(marks[4].Shortened, Days({30}));
    EXPECT_EQ(marks[5].Shortened, Days({8}));
    EXPECT_EQ(marks[6].Shortened, Days({11}));
    EXPECT_EQ(marks[11].Shortened, 0u);
    EXPECT_EQ(marks[12].Shortened, Days({31}));
    // 2028: 31.12 a Sunday, 08.03 a Wednesday, 23.02 a Wednesday, 12.06 a Monday (eve Sunday),
    // 01.05 a Monday (eve Sunday), 09.05 a Tuesday (eve Monday 8).
    ASSERT_EQ(OfficialYearMarks(2028, marks), OfficialSource::LabourCode);
    EXPECT_EQ(marks[12].Shortened, 0u);
    EXPECT_EQ(marks[4].Shortened, 0u);
    EXPECT_EQ(marks[5].Shortened, Days({8}));
    EXPECT_EQ(marks[6].Shortened, 0u);
    // The table: 02.11.2024 a working Saturday that is shortened; 30.04.2020 a paid
    // non-working day, shortened and no holiday.
    ASSERT_EQ(OfficialYearMarks(2024, marks), OfficialSource::Table);
    EXPECT_EQ(marks[11], (MonthMarks{Days({4}), Days({2}), Days({2})}));
    ASSERT_EQ(OfficialYearMarks(2020, marks), OfficialSource::Table);
    EXPECT_EQ(marks[4], (MonthMarks{0, 0, Days({30})}));
}

}  // namespace
}  // namespace kv
