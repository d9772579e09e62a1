// kronvel-cli's options as a script author expects them: an unknown option is bad usage,
// --opt=value works wherever --opt value does, -h and -V, data that start with "-" stay data,
// and dates may be typed and printed as YYYY-MM-DD.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "cli/cli_fixture.h"

namespace {

class OptionsCli : public kv::testing::CliTest {
  protected:
    OptionsCli() : CliTest("kv_options_cli_") {}
    void SetUp() override {
        CliTest::SetUp();
        std::filesystem::create_directories(dir_ / "data");
    }
    std::string Dir() const { return "--dir " + Quoted("data") + " "; }
    std::size_t ErrLines() const { return std::count(err_.begin(), err_.end(), '\n'); }
};

// Every command, the top level too: an option it does not know is one line naming it, exit 2,
// and nothing on standard output.
TEST_F(OptionsCli, AnUnknownOptionIsBadUsageNamingIt) {
    Write("in.txt", "1 01.03.2001 10\r\n");
    struct Case {
        const char* command;
        std::string arguments;
        const char* named;
    } cases[] = {
        {"calc", Dir() + "-x 01.01.2025 5 ''", "-x"},
        {"calc", Dir() + "--rule 0 01.01.2025 5 '' --bogus", "--bogus"},
        {"calc", Dir() + "--periods=1 01.01.2025 5 ''", "--periods=1"},
        {"norm", Dir() + "--bogus 2025", "--bogus"},
        {"month", Dir() + "2025 1 -q", "-q"},
        {"batch", Dir() + "--rules 0 " + Quoted("in.txt"), "--rules"},
        {"protocol", "-O out " + Quoted("in.txt"), "-O"},
        {"holidays", "show " + Dir() + "--keep-all 2025", "--keep-all"},
        {"sheet", "calc " + Dir() + "--calender book.xlsx", "--calender"},
        {"--bogus", "", "--bogus"},
        {"-x", "calc", "-x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunCli(c.command, c.arguments), 2) << c.command << " " << c.arguments;
        EXPECT_NE(err_.find(std::string("\"") + c.named + "\""), std::string::npos) << err_;
        EXPECT_NE(err_.find("--help)"), std::string::npos) << err_;
        EXPECT_EQ(ErrLines(), 1u) << err_;
        EXPECT_EQ(out_, "") << c.command;
    }
}

// Negative numbers, periods such as -1/02/03, "-" and everything after "--" are data.
TEST_F(OptionsCli, DataThatStartWithADashStayData) {
    // (the calculator reads them as it reads them in the window)
    ASSERT_EQ(RunCli("calc", Dir() + "--rule 0 05.01.2024 -5 ''"), 0) << err_;
    EXPECT_NE(out_.find("Result=05.01.2024\n"), std::string::npos) << out_;
    ASSERT_EQ(RunCli("calc", Dir() + "--periods --mode 1 -1/02/03 '' 1/00/00"), 0) << err_;
    EXPECT_NE(out_.find("Date1=0/-10/-2\n"), std::string::npos) << out_;
    ASSERT_EQ(RunCli("calc", Dir() + "--rule 0 -- --iso 5 ''"), 1);
    EXPECT_NE(out_.find("Date1=--iso\n"), std::string::npos) << out_;
}

TEST_F(OptionsCli, AnOptionTakesItsValueAfterAnEqualsSign) {
    ASSERT_EQ(RunCli("calc", Dir() + "--rule 0 --mode 1 01.01.2025 '' 11.01.2025"), 0) << err_;
    const std::string spaced = out_;
    ASSERT_EQ(
        RunCli("calc", "--dir=" + Quoted("data") + " --rule=0 --mode=1 01.01.2025 '' 11.01.2025"),
        0)
        << err_;
    EXPECT_EQ(out_, spaced);
    ASSERT_EQ(RunCli("norm", Dir() + "--week=36 --week 24 2025"), 0) << err_;
    EXPECT_EQ(out_.substr(0, out_.find('\n')), "period\tdays\tworking\toff\tshortened\th36\th24");
    // An empty value is a value: the option's own check refuses it.
    EXPECT_EQ(RunCli("calc", Dir() + "--rule= 01.01.2025 5 ''"), 2);
    EXPECT_EQ(ErrLines(), 1u) << err_;
}

TEST_F(OptionsCli, ShortHelpAndVersion) {
    ASSERT_EQ(RunCli("--help", ""), 0);
    const std::string help = out_;
    ASSERT_EQ(RunCli("-h", ""), 0);
    EXPECT_EQ(out_, help);
    ASSERT_EQ(RunCli("--version", Dir()), 0);
    const std::string version = out_;
    EXPECT_EQ(version.rfind("kronvel-cli ", 0), 0u) << version;
    ASSERT_EQ(RunCli("-V", Dir()), 0);
    EXPECT_EQ(out_, version);
    ASSERT_EQ(RunCli("calc", "--help"), 0);
    const std::string calcHelp = out_;
    ASSERT_EQ(RunCli("calc", "01.01.2025 -h"), 0);
    EXPECT_EQ(out_, calcHelp);
    ASSERT_EQ(RunCli("norm", "-V"), 0);
    EXPECT_EQ(out_.rfind("kronvel-cli ", 0), 0u) << out_;
    EXPECT_EQ(RunCli("--version", "--bogus"), 2);
    EXPECT_EQ(ErrLines(), 1u) << err_;
}

// Every help text fits a terminal of 80 columns, and says all it said before it was filled.
TEST_F(OptionsCli, HelpLinesFitEightyColumns) {
    for (const char* command :
         {"--help", "calc", "month", "batch", "protocol", "sheet", "holidays", "norm", "term"}) {
        const int status = RunCli(command, std::string(command) == "--help" ? "" : "--help");
        if (std::string(command) == "term" && status != 0) continue;  // a command yet to come
        ASSERT_EQ(status, 0) << command;
        std::size_t start = 0, lines = 0;
        while (start < out_.size()) {
            const std::size_t end = out_.find('\n', start);
            const std::string line = out_.substr(start, end - start);
            const auto columns = std::count_if(line.begin(), line.end(), [](char c) {
                return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
            });
            EXPECT_LE(columns, 80) << command << ": " << line;
            start = end + 1;
            ++lines;
        }
        EXPECT_GT(lines, 3u) << command;
    }
    ASSERT_EQ(RunCli("calc", "--help"), 0);
    EXPECT_NE(out_.find("\n  --mode N           0 Дата2 по Дате1"), std::string::npos) << out_;
    EXPECT_NE(out_.find("\n  --holidays, --no-holidays\n                     не считать"),
              std::string::npos)
        << out_;
}

// A date typed YYYY-MM-DD goes into its field as dd.mm.yyyy; --iso prints dates so.
TEST_F(OptionsCli, IsoDatesInAndOut) {
    ASSERT_EQ(RunCli("calc", Dir() + "--rule 0 2024-01-05 10 ''"), 0) << err_;
    EXPECT_EQ(out_.substr(0, out_.find("Result=")),
              "Date1=05.01.2024\nDayCount=10\nDate2=14.01.2024\n");
    ASSERT_EQ(RunCli("calc", Dir() + "--iso --rule 0 --mode 1 2024-01-05 '' 14.01.2024"), 0)
        << err_;
    EXPECT_EQ(out_.substr(0, out_.find("Result=")),
              "Date1=2024-01-05\nDayCount=10\nDate2=2024-01-14\n");
    // What is no date stays as it is: a "?" left by a message.
    EXPECT_EQ(RunCli("calc", Dir() + "--iso 2024-13-05 10 ''"), 1);
    EXPECT_EQ(out_.substr(0, out_.find("Result=")), "Date1=05.13.2024\nDayCount=10\nDate2=?\n");
    // --iso changes only how the dates are written.
    ASSERT_EQ(RunCli("norm", Dir() + "01.01.2025 31.01.2025"), 0) << err_;
    const std::string plain = out_;
    EXPECT_NE(plain.find("\n01.01.2025-31.01.2025\t31\t"), std::string::npos) << plain;
    ASSERT_EQ(RunCli("norm", Dir() + "--iso 2025-01-01 2025-01-31"), 0) << err_;
    std::string expected = plain;
    expected.replace(expected.find("01.01.2025-31.01.2025"), 21, "2025-01-01/2025-01-31");
    EXPECT_EQ(out_, expected);
    EXPECT_EQ(RunCli("norm", Dir() + "2025-1-01 2025-01-31"), 2);
    EXPECT_NE(err_.find("\"2025-1-01\""), std::string::npos) << err_;
}

}  // namespace
