// The year files: names, the lenient reader, the writer that keeps every other line, and what
// happens when a file cannot be read or written.

#include <gtest/gtest.h>

#include <filesystem>

#include "holiday_fixture.h"
#include "text/strings.h"

namespace kv {
namespace {

using testing::Days;
using YearFile = testing::HolidayFolder;

TEST(HolidayFileName, ExtensionIsTrimmedCutAndDefaulted) {
    struct Case {
        const char* ext;
        u16 year;
        const char* name;
        const char* extAfter;
    };
    const Case cases[] = {
        {"", 2024, "YE2024.ckv", ""},
        {"", 800, "YE800.ckv", ""},
        {"abcdef", 2024, "YE2024.abc", "abc"},
        {" holiday ", 2024, "YE2024.hol", "hol"},
        {"   ", 1, "YE1.ckv", ""},
        {"CkV", 9999, "YE9999.CkV", "CkV"},
        {" a b ", 2024, "YE2024.a b", "a b"},
    };
    kvCalendar cal(Date{2024, 1, 1}, "/nonexistent-kronvel-folder/");
    cal.ReadOnly = true;
    for (const Case& c : cases) {
        cal.HolidayFileExtDays = c.ext;
        EXPECT_EQ(cal.HolidayFileName(c.year), c.name) << c.ext;
        EXPECT_EQ(cal.HolidayFileExtDays, c.extAfter) << c.ext;
    }
}

TEST(HolidayFileName, FolderIsNormalisedInPlaceWhenAPathIsBuilt) {
    kvCalendar cal(Date{2024, 1, 1}, "/nonexistent-kronvel-folder/");
    cal.ReadOnly = true;
    cal.HolidayNameDirDays = "  /Tmp/Kronvel Data ";
    EXPECT_EQ(cal.HolidayFilePath(2024), "/Tmp/Kronvel Data/YE2024.ckv");
    EXPECT_EQ(cal.HolidayNameDirDays, "/Tmp/Kronvel Data/");
    cal.HolidayNameDirDays = "";
    EXPECT_EQ(cal.HolidayFilePath(2024), "YE2024.ckv");  // the current folder
}

TEST_F(YearFile, FirstRecognisedLineOfTheMonthIsReadAndRewrittenInPlace) {
    Write("YE2024.ckv", "comment\r\n5 :> 1,2;;3  x 40\r\n13:> 1\r\n05:> 9\r\n01:> 1 2 7\r\n");
    auto cal = Open(Date{2024, 5, 10});
    EXPECT_EQ(cal->Holidays(), Days({1, 2, 3}));
    EXPECT_TRUE(cal->LastError().empty());
    ASSERT_TRUE(cal->SaveHolidayFile());
    EXPECT_EQ(Read("YE2024.ckv"), "comment\r\n05:> 1 2 3\r\n13:> 1\r\n05:> 9\r\n01:> 1 2 7\r\n");
}

TEST_F(YearFile, ReadingSkipsWhatIsNotADayOfTheMonth) {
    struct Case {
        const char* line;
        Date shown;
        MonthHolidays expected;
    };
    const Case cases[] = {
        {"  02 :>  ;1,,29 ; 30, 0, -4, 2x, 5 ", Date{2023, 2, 1}, Days({1, 5})},  // no 29th
        {"02:> 29", Date{2024, 2, 1}, Days({29})},
        {"06:>31 30", Date{2024, 6, 1}, Days({30})},
        {"6:>+7 007 99999999999999", Date{2024, 6, 1}, Days({7})},
        {"x6:> 1", Date{2024, 6, 1}, 0},
        {"6 > 1", Date{2024, 6, 1}, 0},
        {"6: > 1", Date{2024, 6, 1}, 0},
        {":> 1", Date{2024, 6, 1}, 0},
        {"06:>", Date{2024, 6, 1}, 0},
        {"06:> 1:> 2", Date{2024, 6, 1}, Days({2})},  // only the first separator splits
        {"06:>\t1 2", Date{2024, 6, 1}, Days({2})},   // a tab is no blank
    };
    for (const Case& c : cases) {
        Write("YE" + std::to_string(c.shown.Year) + ".ckv", std::string(c.line) + "\r\n");
        auto cal = Open(c.shown);
        cal->ReadOnly = true;
        EXPECT_EQ(cal->Holidays(), c.expected) << c.line;
        EXPECT_EQ(cal->ReadMonthHolidays(c.shown.Month), c.expected != 0) << c.line;
    }
}

TEST_F(YearFile, AnyLineEndingEndsALine) {
    Write("YE2024.ckv", "01:> 1\r02:> 2\n03:> 3\r\n04:> 4");
    auto cal = Open(Date{2024, 4, 1});
    EXPECT_EQ(cal->Holidays(), Days({4}));
    EXPECT_EQ(cal->Lines(), (HolidayList{"01:> 1", "02:> 2", "03:> 3", "04:> 4"}));
    ASSERT_TRUE(cal->SaveHolidayFile());  // nothing changed: nothing written
    EXPECT_EQ(Read("YE2024.ckv"), "01:> 1\r02:> 2\n03:> 3\r\n04:> 4");
    ASSERT_TRUE(cal->AddHoliday(5));
    ASSERT_TRUE(cal->SaveHolidayFile());
    EXPECT_EQ(Read("YE2024.ckv"), "01:> 1\r\n02:> 2\r\n03:> 3\r\n04:> 4 5\r\n");
}

TEST_F(YearFile, MonthWithoutHolidaysKeepsItsLine) {
    Write("YE2024.ckv", "10:> 1\r\n11:> 4 7\r\n");
    auto cal = Open(Date{2024, 11, 4});
    ASSERT_TRUE(cal->RemoveHoliday(4));
    ASSERT_TRUE(cal->RemoveHoliday(7));
    ASSERT_TRUE(cal->SaveHolidayFile());
    EXPECT_EQ(Read("YE2024.ckv"), "10:> 1\r\n11:>\r\n");
}

TEST_F(YearFile, DecemberIntoAnEmptyListIsOneLine) {
    auto cal = Open(Date{2024, 12, 1});
    EXPECT_TRUE(cal->Lines().empty());
    ASSERT_TRUE(cal->AddHoliday(31));
    ASSERT_TRUE(cal->AddHoliday(25));
    EXPECT_FALSE(Exists("YE2024.ckv"));  // marking writes no file
    ASSERT_TRUE(cal->SaveHolidayFile());
    EXPECT_EQ(Read("YE2024.ckv"), "12:> 25 31\r\n");
}

TEST_F(YearFile, MonthsAreAppendedInTheOrderFirstSaved) {
    auto cal = Open(Date{2024, 9, 1});
    cal->AddHoliday(2);
    cal->SetMonth(3);  // auto-save writes September
    cal->AddHoliday(8);
    cal->SetMonth(9);  // March appended after September
    cal->RemoveHoliday(2);
    cal->SetMonth(1);
    EXPECT_EQ(Read("YE2024.ckv"), "09:>\r\n03:> 8\r\n");
    cal.reset();  // destruction saves January
    EXPECT_EQ(Read("YE2024.ckv"), "09:>\r\n03:> 8\r\n01:>\r\n");
}

TEST_F(YearFile, AutoSaveCreatesTheFileOfAMonthMerelyShown) {
    auto cal = Open(Date{2023, 3, 15});
    EXPECT_FALSE(Exists("YE2023.ckv"));  // construction writes nothing
    cal->SetDay(20);                     // a day change touches no file
    EXPECT_FALSE(Exists("YE2023.ckv"));
    cal->SetMonth(4);
    EXPECT_EQ(Read("YE2023.ckv"), "03:>\r\n");
}

TEST_F(YearFile, WithoutAutoSaveNothingIsWritten) {
    {
        auto cal = Open(Date{2023, 3, 15});
        cal->HolidayYesAutoSaveToFile = false;
        cal->AddHoliday(1);
        cal->SetMonth(4);
        cal->SetMonth(3);
        EXPECT_EQ(cal->Holidays(), 0u);  // the mark was lost with the reload
    }
    EXPECT_TRUE(Snapshot().empty());
}

TEST_F(YearFile, ReadOnlyCalendarNeverWrites) {
    {
        auto cal = Open(Date{2024, 3, 15});
        cal->ReadOnly = true;
        cal->AddHoliday(1);
        EXPECT_FALSE(cal->SaveHolidayFile());
        cal->SetMonth(5);
        cal->NextMonth();
    }
    EXPECT_TRUE(Snapshot().empty());
}

TEST_F(YearFile, AFileThatCannotBeReadIsNeverOverwritten) {
    // A directory where the year file should be: it exists, but no line can be read from it.
    std::filesystem::create_directory(PathOf("YE2024.ckv"));
    Write("YE2024.ckv/keep", "x");
    auto cal = Open(Date{2024, 5, 1});
    EXPECT_FALSE(cal->LastError().empty());
    EXPECT_TRUE(cal->Lines().empty());
    EXPECT_EQ(cal->Holidays(), 0u);
    EXPECT_TRUE(cal->AddHoliday(3));  // marking still works in memory
    EXPECT_FALSE(cal->SaveHolidayFile());
    EXPECT_FALSE(cal->LastError().empty());
    cal->SetMonth(6);  // the auto-save of May is refused too
    EXPECT_TRUE(std::filesystem::is_directory(PathOf("YE2024.ckv")));
    EXPECT_EQ(Read("YE2024.ckv/keep"), "x");

    // Another year is unaffected (leaving June reports the refused save), and once the file
    // reads again saving works again.
    cal->SetYear(2025);
    EXPECT_FALSE(cal->LastError().empty());
    EXPECT_TRUE(cal->SaveHolidayFile());
    EXPECT_EQ(Read("YE2024.ckv/keep"), "x");
    std::filesystem::remove_all(PathOf("YE2024.ckv"));
    Write("YE2024.ckv", "06:> 9\r\n");
    cal->SetYear(2024);
    EXPECT_EQ(cal->Holidays(), Days({9}));
    EXPECT_TRUE(cal->SaveHolidayFile());
    EXPECT_EQ(Read("YE2024.ckv"), "06:> 9\r\n");
    EXPECT_TRUE(Exists("YE2025.ckv"));
}

TEST_F(YearFile, ALinkThatLeadsNowhereReadableIsNotTakenForAMissingFile) {
    // A link to itself: the name exists but cannot be resolved.
    std::error_code ec;
    std::filesystem::create_symlink("YE2024.ckv", PathOf("YE2024.ckv"), ec);
    if (ec) GTEST_SKIP() << "symbolic links cannot be made here: " << ec.message();
    auto cal = Open(Date{2024, 5, 1});
    EXPECT_FALSE(cal->LastError().empty());
    EXPECT_FALSE(cal->SaveHolidayFile());
    EXPECT_TRUE(std::filesystem::is_symlink(PathOf("YE2024.ckv")));
}

TEST_F(YearFile, AFailedWriteKeepsTheLinesAndTheHolidays) {
    std::filesystem::create_directory(PathOf("sub"));
    Write("sub/YE2024.ckv", "05:> 1\r\n");
    kvCalendar cal(Date{2024, 5, 1}, Dir() + "sub");
    cal.AddHoliday(2);
    std::filesystem::remove_all(PathOf("sub"));  // the folder goes away under the calendar
    EXPECT_FALSE(cal.SaveHolidayFile());
    EXPECT_NE(cal.LastError().find("YE2024.ckv"), std::string::npos) << cal.LastError();
    EXPECT_EQ(cal.Holidays(), Days({1, 2}));
    EXPECT_EQ(cal.Lines(), HolidayList{"05:> 1 2"});
    // The folder comes back empty: the change made here goes into the file as it is now, and
    // the calendar then shows what the file holds.
    std::filesystem::create_directory(PathOf("sub"));
    EXPECT_TRUE(cal.SaveHolidayFile());
    EXPECT_TRUE(cal.LastError().empty());
    EXPECT_EQ(Read("sub/YE2024.ckv"), "05:> 2\r\n");
    EXPECT_EQ(cal.Holidays(), Days({2}));
}

TEST_F(YearFile, LinesAreNeverWrittenIntoAFileTheyWereNotReadFrom) {
    Write("YE2024.hol", "07:> 4\r\n");
    kvCalendar cal(Date{2024, 8, 1}, Dir() + "  ");
    cal.AddHoliday(15);
    cal.HolidayFileExtDays = " holiday ";  // August was read from YE2024.ckv (missing)
    cal.SetMonth(7);                       // so its auto-save must not replace YE2024.hol
    EXPECT_FALSE(cal.LastError().empty());
    EXPECT_EQ(Read("YE2024.hol"), "07:> 4\r\n");
    EXPECT_EQ(cal.Holidays(), Days({4}));  // July is read from the new file
    EXPECT_EQ(cal.HolidayNameDirDays, Dir());
    EXPECT_EQ(cal.HolidayFileExtDays, "hol");
    cal.AddHoliday(5);
    EXPECT_TRUE(cal.SaveHolidayFile());
    EXPECT_EQ(Read("YE2024.hol"), "07:> 4 5\r\n");
    EXPECT_FALSE(Exists("YE2024.ckv"));

    // The owner's way: set the folder, then reload.
    std::filesystem::create_directory(PathOf("other"));
    cal.HolidayNameDirDays = Dir() + "other";
    EXPECT_FALSE(cal.SaveHolidayFile());
    cal.LoadHolidayFile();
    EXPECT_EQ(cal.Holidays(), 0u);
    EXPECT_TRUE(cal.SaveHolidayFile());
    EXPECT_EQ(Read("other/YE2024.hol"), "07:>\r\n");
    EXPECT_EQ(Read("YE2024.hol"), "07:> 4 5\r\n");
}

}  // namespace
}  // namespace kv
