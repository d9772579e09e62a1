// kronvel-cli calc and month: the real program over temporary data folders. Every run checks
// that the data folder is byte for byte what it was before.

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "cli/cli_process.h"

namespace {

namespace fs = std::filesystem;

class CalcCli : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = (fs::temp_directory_path() /
                 ("kv_calc_cli_" + std::to_string(kv::testing::ProcessId()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                    .string();
        fs::remove_all(root_);
        data_ = root_ + "/data";
        fs::create_directories(data_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(data_ + "/" + name, std::ios::binary) << bytes;
    }
    std::map<std::string, std::string> Snapshot(const std::string& folder) const {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::directory_iterator(folder))
            files[e.path().filename().string()] =
                e.is_regular_file() ? Read(e.path().string()) : "<not a file>";
        return files;
    }

    // Runs kronvel-cli with exactly these arguments (no shell); returns the exit status.
    int Run(const std::vector<std::string>& args) {
        const auto before = Snapshot(data_);
        const std::string outPath = root_ + "/stdout", errPath = root_ + "/stderr";
        const int status = kv::testing::RunProgram(KV_CLI_PATH, args, "", outPath, errPath);
        out_ = Read(outPath);
        err_ = Read(errPath);
        EXPECT_EQ(Snapshot(data_), before) << "the data folder changed";
        return status;
    }
    int Calc(std::vector<std::string> args) {
        args.insert(args.begin(), {"calc", "--dir", data_});
        return Run(args);
    }
    int Month(std::vector<std::string> args) {
        args.insert(args.begin(), {"month", "--dir", data_});
        return Run(args);
    }

    static std::string Lines(const std::string& date1, const std::string& count,
                             const std::string& date2, const std::string& result,
                             const std::string& ymd) {
        return "Date1=" + date1 + "\nDayCount=" + count + "\nDate2=" + date2 +
               "\nResult=" + result + "\nYMD=" + ymd + "\n";
    }

    std::string root_, data_;
    std::string out_, err_;
};

// 05.01.2024 and ten days without weekends and holidays, with the New Year days marked.
TEST_F(CalcCli, WorkedExampleWithHolidays) {
    Write("YE2024.ckv", "01:> 1 2 3 4 5 8\r\n");
    EXPECT_EQ(Calc({"--rule", "3", "05.01.2024", "10", ""}), 0) << err_;
    EXPECT_EQ(out_, Lines("05.01.2024", "10", "22.01.2024", "22.01.2024", "   0/00/10"));
    EXPECT_EQ(err_, "");
    // Without the holidays the ten weekdays end earlier.
    EXPECT_EQ(Calc({"05.01.2024", "10", "", "--no-holidays", "--rule", "3"}), 0) << err_;
    EXPECT_EQ(out_, Lines("05.01.2024", "10", "18.01.2024", "18.01.2024", "   0/00/10"));
}

TEST_F(CalcCli, HolidayOnASundayInTheDayCount) {
    Write("YE2024.ckv", "01:> 7\r\n");
    EXPECT_EQ(Calc({"--mode", "1", "--rule", "3", "05.01.2024", "", "08.01.2024"}), 0) << err_;
    // Friday and Monday: the Sunday holiday is left out once, as stepping leaves it out.
    EXPECT_EQ(out_, Lines("05.01.2024", "2", "08.01.2024", "2", "   0/00/02"));
    EXPECT_EQ(Calc({"--rule=3", "--mode=0", "05.01.2024", "2", ""}), 0) << err_;
    EXPECT_EQ(out_, Lines("05.01.2024", "2", "08.01.2024", "08.01.2024", "   0/00/02"));
}

TEST_F(CalcCli, AllDaysAndPeriods) {
    EXPECT_EQ(
        Calc({"--rule", "0", "--no-holidays", "--mode", "1", "01.01.2001", "x", "04.02.2002"}), 0);
    EXPECT_EQ(out_, Lines("01.01.2001", "400", "04.02.2002", "400", "   1/01/05"));
    // A negative count is an argument, not an option, and is cleaned to 0.
    EXPECT_EQ(Calc({"--rule", "0", "--no-holidays", "01.03.2001", "-5", ""}), 0);
    EXPECT_EQ(out_, Lines("01.03.2001", "0", "01.03.2001", "01.03.2001", "   0/00/00"));
    EXPECT_EQ(Calc({"--rule", "0", "--no-holidays", "--mode", "2", "--", "", "6", "05.01.2001"}),
              0);
    EXPECT_EQ(out_, Lines("31.12.2000", "6", "05.01.2001", "31.12.2000", "   0/00/06"));
    EXPECT_EQ(Calc({"--periods", "1.2.3", "10", ""}), 0);
    EXPECT_EQ(out_, Lines("1/02/03", "10", "1/02/13", "1/02/13", "   0/00/10"));
    // After "--" even a text that looks like an option is a field.
    EXPECT_EQ(Calc({"--periods", "--mode", "1", "--", "-1/2/3", "", "--periods"}), 0);
    EXPECT_EQ(out_, Lines("0/-10/-2", "302", "0/00/00", "302", "   0/10/02"));
}

// Result starts empty: with no rule selected nothing is calculated.
TEST_F(CalcCli, NoRuleCalculatesNothing) {
    EXPECT_EQ(Calc({"--rule", "-1", "a", "b", "c"}), 0);
    EXPECT_EQ(out_, Lines("a", "b", "c", "", "   0/00/00"));
    EXPECT_EQ(err_, "");
}

TEST_F(CalcCli, MessagesGoToStandardErrorWithStatusOne) {
    EXPECT_EQ(Calc({"вчера", "3", ""}), 1);
    EXPECT_EQ(out_, Lines("вчера", "3", "?", "?", "   0/00/03"));
    EXPECT_EQ(err_, "Бестолочь. \"Дата1\"=вчера НЕ корректна !\n");

    EXPECT_EQ(Calc({"--mode", "1", "02.01.2001", "5", "01.01.2001"}), 1);
    EXPECT_EQ(out_, Lines("02.01.2001", "0", "01.01.2001", "?", "   0/00/00"));
    EXPECT_EQ(err_, "Бестолочь. \"Дата2\" меньше, чем \"Дата1\"  !!!\n");

    // An argument that looks like an option but is none is bad usage; after "--" it is a field.
    EXPECT_EQ(Calc({"--rule", "0", "--no-holiday", "5", ""}), 2);
    EXPECT_EQ(err_,
              "kronvel-cli: неизвестный параметр \"--no-holiday\" (см. kronvel-cli calc --help)\n");
    EXPECT_EQ(Calc({"--rule", "0", "--", "--no-holiday", "5", ""}), 1);
    EXPECT_EQ(out_, Lines("--no-holiday", "5", "?", "?", "   0/00/05"));

    EXPECT_EQ(Calc({"--rule", "0", "--no-holidays", "01.01.1500", "5", ""}), 1);
    EXPECT_EQ(err_, "Странная ошибка-1 (видимо программист попался бестолковый)\n");
    // Counted days from before 1583: the calculator's message, not a count of nothing.
    EXPECT_EQ(Calc({"--mode", "1", "--rule", "1", "01.01.1500", "", "01.01.1584"}), 1);
    EXPECT_EQ(out_, Lines("01.01.1500", "0", "01.01.1584", "?", "   0/00/00"));
    EXPECT_EQ(err_,
              "Результат лежит за пределами 1583-9999 годов: \"Дата1\"=01.01.1500 раньше 1583 "
              "года !\n");
    EXPECT_EQ(Calc({"01.01.1024", "5", ""}), 1);
    EXPECT_EQ(out_, Lines("01.01.1024", "5", "?", "?", "   0/00/05"));

    // A year file that cannot be read: the message, then which file.
    fs::create_directory(data_ + "/YE2025.ckv");
    EXPECT_EQ(Calc({"--mode", "1", "--rule", "3", "20.12.2024", "", "10.01.2025"}), 1);
    EXPECT_EQ(out_, Lines("20.12.2024", "0", "10.01.2025", "?", "   0/00/00"));
    EXPECT_NE(err_.find("Странная ошибка-3"), std::string::npos) << err_;
    EXPECT_NE(err_.find("YE2025.ckv"), std::string::npos) << err_;
}

// The shown month's year file cannot be read, but the count fails for another reason: the
// message does not blame that file.
TEST_F(CalcCli, FailedCountNamesAYearFileOnlyWhenItEndedTheCount) {
    const std::time_t now = std::time(nullptr);
    const std::tm today = *std::localtime(&now);  // this test's only thread asks
    fs::create_directory(data_ + "/YE" + std::to_string(today.tm_year + 1900) + ".ckv");
    const std::string range =
        "Результат лежит за пределами 1583-9999 годов: \"Кол-во Дней\"=500000 слишком велико !\n";
    // Back from 2024 the count reaches 1583 without finding the days.
    EXPECT_EQ(Calc({"--mode", "2", "--rule", "3", "--no-holidays", "", "500000", "01.01.2024"}), 1);
    EXPECT_EQ(err_, range);
    EXPECT_EQ(Calc({"--mode", "2", "--rule", "3", "--holidays", "", "500000", "01.01.1600"}), 1);
    EXPECT_EQ(err_, range);
    // A count that does fail on that file still names it.
    EXPECT_EQ(Calc({"--mode", "0", "--rule", "3", "--holidays",
                    "01.01." + std::to_string(today.tm_year + 1900 - 1), "400", ""}),
              1);
    EXPECT_NE(err_.find("YE" + std::to_string(today.tm_year + 1900) + ".ckv"), std::string::npos)
        << err_;
}

// The stored choices play no part, and nothing is written beside the program either.
TEST_F(CalcCli, SettingsFileIsIgnoredAndNeverWritten) {
    Write("Kronvel.ini", "[ANY]\r\nMode=1\r\nCondition=0\r\nWithoutHoliday=0\r\n");
    EXPECT_EQ(Calc({"09.03.2024", "1", ""}), 0);
    // Default rule 1 (no Sundays): Saturday 09.03.2024 counts.
    EXPECT_EQ(out_, Lines("09.03.2024", "1", "09.03.2024", "09.03.2024", "   0/00/01"));

    // Without --dir the program's own folder is read, and nothing is written there either.
    const std::string programDir = fs::path(KV_CLI_PATH).parent_path().string();
    const auto ours = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(programDir)) {
            const std::string name = e.path().filename().string();
            if (name == "Kronvel.ini" || name.rfind("YE", 0) == 0) names.push_back(name);
        }
        return names;
    };
    const auto before = ours();
    EXPECT_EQ(Run({"calc", "--rule", "3", "28.12.2024", "5", ""}), 0) << err_;
    EXPECT_EQ(ours(), before);
}

TEST_F(CalcCli, BadUsageExitsWithTwoAndOneLine) {
    const std::vector<std::vector<std::string>> cases = {
        {"calc", "--dir", data_, "--mode", "3", "a", "b", "c"},
        {"calc", "--dir", data_, "--mode", "-1", "a", "b", "c"},
        {"calc", "--dir", data_, "--rule", "4", "a", "b", "c"},
        {"calc", "--dir", data_, "--rule", "-2", "a", "b", "c"},
        {"calc", "--dir", data_, "--rule", "x", "a", "b", "c"},
        {"calc", "--dir", data_, "a", "b"},
        {"calc", "--dir", data_, "a", "b", "c", "d"},
        {"calc", "--dir", data_, "--bogus", "a", "b", "c"},
        {"calc", "--dir", data_ + "/missing", "a", "b", "c"},
        {"calc", "a", "b", "c", "--dir"},
        {"calc", "--dir", data_, "a", "b", "c", "--mode"},
        {"month", "--dir", data_, "0", "1"},
        {"month", "--dir", data_, "10000", "1"},
        {"month", "--dir", data_, "2024", "0"},
        {"month", "--dir", data_, "2024", "13"},
        {"month", "--dir", data_, "abc", "1"},
        {"month", "--dir", data_, "2024", " 1"},
        {"month", "--dir", data_, "2024"},
        {"month", "--dir", data_, "2024", "1", "2"},
        {"nosuch"},
        {},
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const auto& a : args) shown += "[" + a + "]";
        EXPECT_EQ(Run(args), 2) << shown;
        EXPECT_EQ(out_, "") << shown;
        EXPECT_EQ(err_.rfind("kronvel-cli: ", 0), 0u) << shown << err_;
        EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << shown << err_;
    }
}

TEST_F(CalcCli, MonthCounts) {
    Write("YE2024.ckv", "01:> 1 2 3 4 5 6 7 8\r\n03:>\r\nS03:> 7 9 10\r\n");
    EXPECT_EQ(Month({"2024", "1"}), 0) << err_;
    EXPECT_EQ(out_,
              "WorkDays=23\nSaturdays=4\nSundays=4\nHolidays=8\nHolidaysOnWorkDays=6\n"
              "HolidaysOnSaturdays=1\nHolidaysOnSundays=1\nWorkingWeekendDays=0\n"
              "ShortenedDays=0\n");
    EXPECT_EQ(Month({"2024", "03"}), 0) << err_;
    EXPECT_EQ(out_,
              "WorkDays=21\nSaturdays=5\nSundays=5\nHolidays=0\nHolidaysOnWorkDays=0\n"
              "HolidaysOnSaturdays=0\nHolidaysOnSundays=0\nWorkingWeekendDays=0\n"
              "ShortenedDays=1\n");  // 9 and 10 March are a Saturday and a Sunday
    // Options after the arguments; February of a leap year without a file.
    EXPECT_EQ(Run({"month", "2000", "2", "--dir", data_}), 0) << err_;
    EXPECT_EQ(out_.substr(0, 34), "WorkDays=21\nSaturdays=4\nSundays=4\n");
    // Before 1583 no day has a weekday, so nothing is counted.
    EXPECT_EQ(Month({"1500", "6"}), 0) << err_;
    EXPECT_EQ(out_.substr(0, 33), "WorkDays=0\nSaturdays=0\nSundays=0\n");
}

TEST_F(CalcCli, MonthWithAnUnreadableYearFile) {
    fs::create_directory(data_ + "/YE2024.ckv");
    EXPECT_EQ(Month({"2024", "1"}), 2);
    EXPECT_EQ(out_, "");
    EXPECT_NE(err_.find("YE2024.ckv"), std::string::npos) << err_;
}

}  // namespace
