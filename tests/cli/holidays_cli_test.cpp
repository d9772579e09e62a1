// kronvel-cli holidays show|fill over temporary data folders, and what a filled year gives to
// calc and month.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli_fixture.h"

namespace kv {
namespace {

class HolidaysCli : public testing::CliTest {
  protected:
    HolidaysCli() : CliTest("kv_holidays_cli_") {}
    std::string Dir() const { return "--dir " + Quoted("") + " "; }
    int Run(const std::string& arguments) { return RunCli("holidays", arguments); }
};

TEST_F(HolidaysCli, FilledYearCountsRightInCalcAndMonth) {
    ASSERT_EQ(Run("fill " + Dir() + "2024"), 0) << err_;
    const std::string shown = out_;
    EXPECT_NE(shown.find("04:> 29 30\nW04:> 27\n05:> 1 9 10\n"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("07:>"), std::string::npos);  // months without marks are not shown
    // The file itself holds all twelve month lines, each W-line right after its month.
    const std::string file = Read(Path("YE2024.ckv"));
    EXPECT_EQ(file.substr(0, 22), "01:> 1 2 3 4 5 6 7 8\r\n");
    EXPECT_NE(file.find("07:>\r\n08:>\r\n"), std::string::npos);
    EXPECT_NE(file.find("12:> 30 31\r\nW12:> 28\r\n"), std::string::npos);

    ASSERT_EQ(RunCli("calc", Dir() + "--mode 1 --rule 3 01.01.2024 0 31.12.2024"), 0) << err_;
    EXPECT_NE(out_.find("Result=248\n"), std::string::npos) << out_;
    ASSERT_EQ(RunCli("month", Dir() + "2024 4"), 0) << err_;
    EXPECT_NE(out_.find("\nWorkingWeekendDays=1\n"), std::string::npos) << out_;

    ASSERT_EQ(Run("show " + Dir() + "2024"), 0) << err_;
    EXPECT_EQ(out_, shown);
}

TEST_F(HolidaysCli, KeepLeavesTheClerksMarksAndReplaceDropsThem) {
    // Own marks: 27.04 a holiday (the table marks it working), 28.04 working, 15.04 a holiday;
    // an unknown line stays where it is.
    Write("YE2024.ckv", "# own\r\n04:> 15 27\r\nW04:> 28\r\n");
    ASSERT_EQ(Run("fill --keep " + Dir() + "2024"), 0) << err_;
    EXPECT_NE(out_.find("04:> 15 27 29 30\nW04:> 28\n"), std::string::npos) << out_;
    EXPECT_EQ(Read(Path("YE2024.ckv")).rfind("# own\r\n04:> 15 27 29 30\r\nW04:> 28\r\n01:>", 0),
              0u);
    ASSERT_EQ(Run("fill " + Dir() + "2024"), 0) << err_;
    EXPECT_NE(out_.find("04:> 29 30\nW04:> 27\n"), std::string::npos) << out_;
    EXPECT_EQ(Read(Path("YE2024.ckv")).rfind("# own\r\n04:> 29 30\r\nW04:> 27\r\n01:>", 0), 0u);
}

TEST_F(HolidaysCli, YearAfterTheTableMovesWeekendHolidays) {
    ASSERT_EQ(Run("fill " + Dir() + "2031"), 0) << err_;
    // 2031: 23.02 Sunday -> 24.02; 8.03 Saturday -> 10.03; January holidays never move.
    // The working eve of each holiday is shortened, and 31 December.
    EXPECT_EQ(out_,
              "01:> 1 2 3 4 5 6 7 8\n02:> 23 24\n03:> 8 10\nS03:> 7\n04:>\nS04:> 30\n05:> 1 9\n"
              "S05:> 8\n06:> 12\nS06:> 11\n11:> 4\nS11:> 3\n12:>\nS12:> 31\n");
    // It says where the marks come from and that the transfers are not known yet (standard
    // error is UTF-8).
    EXPECT_EQ(err_,
              "kronvel-cli: Праздники за 2031 год заполнены по Трудовому кодексу (переносы "
              "выходных дней за этот год ещё не известны)\n");
    // A year of the table needs no such word.
    ASSERT_EQ(Run("fill " + Dir() + "2024"), 0) << err_;
    EXPECT_EQ(err_, "");
}

TEST_F(HolidaysCli, ShowPrintsEveryShortenedMark) {
    // 02.11.2024 a working Saturday and shortened; 03.11 a plain Sunday shortened (it counts for
    // nothing but is shown); July has only such a mark (a Sunday), and shows its month line.
    Write("YE2024.ckv", "11:> 4\r\nS11:> 2 3\r\nW11:> 2\r\n07:>\r\ns7:> 7\r\n");
    ASSERT_EQ(Run("show " + Dir() + "2024"), 0) << err_;
    EXPECT_EQ(out_, "07:>\nS07:> 7\n11:> 4\nW11:> 2\nS11:> 2 3\n");
    ASSERT_EQ(RunCli("month", Dir() + "2024 11"), 0) << err_;
    EXPECT_NE(out_.find("\nWorkingWeekendDays=1\nShortenedDays=1\n"), std::string::npos) << out_;
}

TEST_F(HolidaysCli, BadYearsAndUnreadableFilesWriteNothing) {
    for (const char* year : {"1999", "abc", "10000", "1582", "2024x"}) {
        SCOPED_TRACE(year);
        EXPECT_EQ(Run(std::string("fill ") + Dir() + year), 2);
        EXPECT_EQ(err_.find('\n'), err_.size() - 1) << err_;  // one line
        EXPECT_TRUE(out_.empty());
    }
    EXPECT_EQ(Run("show " + Dir() + "1990"), 0);  // no file: nothing to show
    EXPECT_TRUE(out_.empty());
    EXPECT_EQ(Run("wipe " + Dir() + "2024"), 2);
    EXPECT_EQ(Run("fill " + Dir()), 2);

    std::filesystem::create_directory(Path("YE2025.ckv"));  // exists, cannot be read
    EXPECT_EQ(Run("fill " + Dir() + "2025"), 2);
    EXPECT_EQ(Run("show " + Dir() + "2025"), 2);
    EXPECT_TRUE(std::filesystem::is_directory(Path("YE2025.ckv")));
    // Only the stdout/stderr captures of the runner are in the folder.
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "stdout" || name == "stderr" || name == "YE2025.ckv") << name;
    }
}

}  // namespace
}  // namespace kv
