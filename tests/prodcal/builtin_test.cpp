// A data folder that cannot be used: the holidays come from the built-in production calendar
// for the years a first start would have filled, from the folder's own year files where it has
// them, and the clerk's marks go on top, in memory alone.

#include <gtest/gtest.h>
#include <filesystem>

#include "holidays/holiday_fixture.h"
#include "prodcal/calendarfill.h"
#include "prodcal/worknorm.h"

namespace kv {
namespace {

using BuiltIn = testing::HolidayFolder;

constexpr unsigned kWorkingDays = SkipSaturdays | SkipSundays | SkipHolidays;

std::unique_ptr<kvCalendar> OpenBuiltIn(const std::string& folder, Date shown, int currentYear) {
    auto cal = std::make_unique<kvCalendar>(shown, folder);
    cal->ReadOnly = true;
    UseBuiltInCalendar(*cal, currentYear);
    cal->LoadHolidayFile();
    return cal;
}

TEST_F(BuiltIn, AMissingFolderCountsWithTheOfficialCalendar) {
    const std::string missing = Dir() + "not-there/";
    auto cal = OpenBuiltIn(missing, Date{2026, 11, 3}, 2030);
    // 4 November 2026 is a holiday: 20 working days, 159 hours.
    EXPECT_TRUE(cal->IsHoliday(4));
    const DayCounts november = cal->CountMonthDays();
    EXPECT_EQ(november.Holidays, 1);
    EXPECT_EQ(NormTenths(40, NormDaysOf(november)), 1590);
    Date result;
    ASSERT_TRUE(cal->AddDaysSkipping(kWorkingDays, 2026, 11, 3, 2, result));
    EXPECT_EQ(result, (Date{2026, 11, 5}));
    // Other years of the table and the current year after it count too; other years do not.
    ASSERT_TRUE(cal->AddDaysSkipping(kWorkingDays, 2024, 12, 28, 2, result));
    EXPECT_EQ(result, (Date{2025, 1, 9}));  // 28.12.2024 a working Saturday, 1-8 January off
    ASSERT_TRUE(cal->AddDaysSkipping(kWorkingDays, 2030, 1, 1, 1, result));
    EXPECT_EQ(result, (Date{2030, 1, 9}));
    ASSERT_TRUE(cal->AddDaysSkipping(kWorkingDays, 2031, 1, 1, 1, result));
    EXPECT_EQ(result, (Date{2031, 1, 1}));
    ASSERT_TRUE(cal->AddDaysSkipping(kWorkingDays, 1999, 1, 1, 1, result));
    EXPECT_EQ(result, (Date{1999, 1, 1}));
    EXPECT_TRUE(cal->BuiltInYear(2026));
    EXPECT_TRUE(cal->BuiltInYear(2030));
    EXPECT_FALSE(cal->BuiltInYear(2031));
    // Years read from the built-in calendar are not reported as years without a file.
    EXPECT_EQ(MissingYearFiles(*cal, 2029, 2031), (std::vector<int>{2029, 2031}));
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(BuiltIn, TheClerksMarksStayOnTopInMemory) {
    const std::string missing = Dir() + "not-there/";
    auto cal = OpenBuiltIn(missing, Date{2026, 11, 10}, 2026);
    ASSERT_TRUE(cal->AddHoliday(10));
    ASSERT_TRUE(cal->RemoveHoliday(4));
    EXPECT_FALSE(cal->SaveHolidayFile());
    // Away to another year and back: the marks are still there, and every count sees them.
    cal->SetCalendarDate(Date{2025, 3, 1});
    cal->SetCalendarDate(Date{2026, 11, 10});
    EXPECT_TRUE(cal->IsHoliday(10));
    EXPECT_FALSE(cal->IsHoliday(4));
    cal->SetCalendarDate(Date{2026, 1, 15});
    Date result;
    ASSERT_TRUE(cal->AddDaysSkipping(kWorkingDays, 2026, 11, 3, 2, result));
    EXPECT_EQ(result, (Date{2026, 11, 4}));
    ASSERT_TRUE(cal->AddDaysSkipping(kWorkingDays, 2026, 11, 9, 2, result));
    EXPECT_EQ(result, (Date{2026, 11, 11}));
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(BuiltIn, AFolderThatCanOnlyBeReadIsReadAsItIs) {
    // The folder's permissions are the window's concern (it sets ReadOnly); the calendar only
    // reads. The folder stays writable here so that the test means the same run as root.
    Write("YE2025.ckv", "05:> 5\r\n");  // the clerk's own 2025: only 5 May
    const auto before = Snapshot();
    auto cal = OpenBuiltIn(Dir(), Date{2025, 1, 1}, 2026);
    EXPECT_FALSE(cal->IsHoliday(1));  // the file says nothing of January
    EXPECT_EQ(MissingYearFiles(*cal, 2024, 2025), std::vector<int>{});
    Date result;
    ASSERT_TRUE(cal->AddDaysSkipping(kWorkingDays, 2025, 5, 2, 2, result));
    EXPECT_EQ(result, (Date{2025, 5, 6}));  // 5 May from the file
    ASSERT_TRUE(cal->AddDaysSkipping(kWorkingDays, 2024, 12, 31, 2, result));
    EXPECT_EQ(result, (Date{2025, 1, 2}));  // 2024 official, 2025 as the file has it
    cal->SetCalendarDate(Date{2024, 1, 1});
    EXPECT_TRUE(cal->IsHoliday(1));
    EXPECT_TRUE(cal->AddHoliday(15));
    cal->SetCalendarDate(Date{2025, 6, 1});
    cal.reset();
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(BuiltIn, OnlyForACalendarThatNeverWrites) {
    auto cal = Open(Date{2026, 11, 1});
    UseBuiltInCalendar(*cal, 2026);
    cal->LoadHolidayFile();
    EXPECT_FALSE(cal->BuiltInYear(2026));
    EXPECT_FALSE(cal->IsHoliday(4));
}

}  // namespace
}  // namespace kv
