// Counts with the holidays on over years without a year file: the count goes on as before, and
// standard error says once per year and run which year it was and how to fill it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_fixture.h"

namespace kv::testing {
namespace {

class YearNoteCli : public CliTest {
  protected:
    // A folder whose name a shell must have quoted.
    YearNoteCli() : CliTest("kv_yearnote_cli_") {}
    void SetUp() override {
        CliTest::SetUp();
        std::filesystem::create_directories(Path("my data"));
    }
    std::string Dir() const { return "--dir " + Quoted("my data") + " "; }

    // The years named by the notes on standard error, in their order; every line must be one.
    std::vector<int> NotedYears() const {
        std::vector<int> years;
        const std::string head = "kronvel-cli: нет файла праздников за ";
        for (std::size_t at = 0; at < err_.size();) {
            const std::size_t end = err_.find('\n', at);
            const std::string line = err_.substr(at, end - at);
            at = end == std::string::npos ? err_.size() : end + 1;
            EXPECT_EQ(line.rfind(head, 0), 0u) << line;
            if (line.rfind(head, 0) == 0) years.push_back(std::stoi(line.substr(head.size())));
        }
        return years;
    }
};

TEST_F(YearNoteCli, EachYearCountedWithoutItsFileIsNotedOnceAndTheCountStands) {
    Write("my data/YE2025.ckv", "01:> 1 2 3 4 5 6 7 8\r\n");
    struct Case {
        const char* command;
        std::string args;
        const char* result;  // a line of standard output
        std::vector<int> years;
    } cases[] = {
        // 2024 and 2026 have no file and count without holidays; 2025 has its January.
        {"calc", "--mode 1 --rule 3 01.01.2024 '' 31.12.2026", "Result=778", {2024, 2026}},
        {"calc", "--mode 0 --rule 3 30.12.2025 3 ''", "Date2=01.01.2026", {2026}},
        {"calc", "--mode 2 --rule 3 '' 5 09.01.2025", "Date1=26.12.2024", {2024}},
        // Only counts with the holidays on.
        {"calc", "--mode 1 --no-holidays 01.01.2024 '' 31.12.2026", "Result=", {}},
        {"calc", "--mode 1 --rule 3 01.02.2025 '' 28.02.2025", "Result=20", {}},
        {"month", "2030 5", "WorkDays=23", {2030}},
        {"month", "2025 1", "Holidays=8", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args);
        ASSERT_EQ(RunCli(c.command, Dir() + c.args), 0) << err_;
        EXPECT_NE(out_.find(std::string(c.result)), std::string::npos) << out_;
        EXPECT_EQ(NotedYears(), c.years) << err_;
    }
    // The note names the file and the command that fills it, for this folder.
    RunCli("calc", Dir() + "--mode 1 --rule 3 01.01.2024 '' 02.01.2024");
    EXPECT_NE(err_.find(std::filesystem::path(Path("my data/YE2024.ckv")).generic_string()),
              std::string::npos)
        << err_;
    const std::string quoted = kShellQuote + Path("my data") + kShellQuote;
    EXPECT_NE(err_.find("kronvel-cli holidays fill --dir " + quoted + " 2024\n"), std::string::npos)
        << err_;
    // Nothing was written: the notes only tell.
    EXPECT_FALSE(std::filesystem::exists(Path("my data/YE2024.ckv")));
}

TEST_F(YearNoteCli, ABatchNotesEachYearOnceForAllItsLines) {
    Write("in.txt", "1 01.01.2030 300\r\n2 01.06.2030 10\r\n3 15.12.2030 30\r\n4 01.01.2025 5\r\n");
    Write("my data/YE2025.ckv", "01:> 1 2 3 4 5 6 7 8\r\n");
    ASSERT_EQ(RunCli("batch", Dir() + "--rule 3 " + Quoted("in.txt")), 0) << err_;
    EXPECT_EQ(NotedYears(), (std::vector<int>{2030, 2031})) << err_;
    EXPECT_NE(out_.find("15.01.2025"), std::string::npos) << out_;
}

TEST_F(YearNoteCli, AYearBeforeTheCalendarTableIsNotedWithoutAFillCommand) {
    ASSERT_EQ(RunCli("month", Dir() + "1999 3"), 0) << err_;
    EXPECT_EQ(NotedYears(), std::vector<int>{1999}) << err_;
    EXPECT_EQ(err_.find("holidays fill"), std::string::npos) << err_;
}

}  // namespace
}  // namespace kv::testing
