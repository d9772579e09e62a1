// kronvel-cli term: the end of a term (Labour Code Art. 14) and its move off a day off.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli/cli_fixture.h"
#include "prodcal/officialcalendar.h"

namespace {

// Runs kronvel-cli term on a first date and a length, and compares the exit status, standard
// output and standard error with exact text. A test first calls Fill for the years it needs, since
// a year without its file has no holidays, and Run then passes that data folder as --dir. Lines
// builds the expected output, and out_ and err_ hold the latest run's text.
class TermCli : public kv::testing::CliTest {
  protected:
    TermCli() : CliTest("kv_term_cli_") {}
    void SetUp() override {
        CliTest::SetUp();
        std::filesystem::create_directories(Path("data"));
    }
    // ASSERT_TRUE needs a function returning void, and its failure leaves Fill alone: the calling
    // test goes on.
    void Fill(int year) {
        ASSERT_TRUE(
            kv::FillYearFile(Path("data/YE" + std::to_string(year) + ".ckv"), year, false).Ok);
    }
    int Run(const std::string& arguments) {
        return RunCli("term", "--dir " + Quoted("data") + " " + arguments);
    }
    // A value the command could not reach is expected as "?", and moved is 1 when Result differs
    // from End.
    static std::string Lines(const std::string& first, const std::string& length,
                             const std::string& end, const std::string& result, int moved) {
        return "First=" + first + "\nLength=" + length + "\nEnd=" + end + "\nResult=" + result +
               "\nMoved=" + std::to_string(moved) + "\n";
    }
};

TEST_F(TermCli, TheExamplesOfTheLabourCode) {
    Fill(2024);
    Fill(2025);
    Fill(2026);
    struct Case {
        const char* arguments;
        std::string out;
    };
    // The first day counts, so 14 days from 18.12 end on 31.12 and three months from 12.08 end on
    // 11.11. A month from 31.01.2024 is cut to 29.02, and the day before is 28.02. 10.01.2026 is a
    // Saturday, and moving back from it passes the holidays and 31.12 to reach 30.12.2025.
    const Case cases[] = {
        // Two weeks end on 31.12.2025, a day off, and move to the first working day after the
        // New Year holidays.
        {"18.12.2025 0/0/14", Lines("18.12.2025", "0/00/14", "31.12.2025", "12.01.2026", 1)},
        {"--move none 18.12.2025 '0 0 14'",
         Lines("18.12.2025", "0/00/14", "31.12.2025", "31.12.2025", 0)},
        {"--no-holidays 18.12.2025 0/0/14",
         Lines("18.12.2025", "0/00/14", "31.12.2025", "31.12.2025", 0)},
        {"12.08.2025 0/3/0", Lines("12.08.2025", "0/03/00", "11.11.2025", "11.11.2025", 0)},
        {"31.01.2024 0/1", Lines("31.01.2024", "0/01/00", "28.02.2024", "28.02.2024", 0)},
        {"--move back 10.01.2026 0/0/1",
         Lines("10.01.2026", "0/00/01", "10.01.2026", "30.12.2025", 1)},
        // Under "Без воскресений" a Saturday is a working day.
        {"--rule 1 13.12.2025 0/0/1",
         Lines("13.12.2025", "0/00/01", "13.12.2025", "13.12.2025", 0)},
        {"--iso --move=back 2026-01-10 0/0/1",
         Lines("2026-01-10", "0/00/01", "2026-01-10", "2025-12-30", 1)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.arguments), 0) << c.arguments << ": " << err_;
        EXPECT_EQ(out_, c.out) << c.arguments;
        EXPECT_EQ(err_, "") << c.arguments;
    }
    // The three entries are the year files written by Fill.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("data")),
                            std::filesystem::directory_iterator()),
              3)
        << "nothing is written into the data folder";
}

TEST_F(TermCli, MessagesGoToStandardErrorWithStatusOne) {
    struct Case {
        const char* arguments;
        std::string out;
        std::string err;
    };
    // First is echoed as given, and Length appears in its padded form once it has been read. With
    // both values bad, only the date is reported. In the last case one year and one day from
    // 01.01.9999 end on 01.01.10000, just past the range.
    const Case cases[] = {
        {"32.01.2025 x", Lines("32.01.2025", "?", "?", "?", 0),
         "Бестолочь. \"Дата1\"=32.01.2025 НЕ корректна !\n"},
        {"01.01.2025 '2 недели'", Lines("01.01.2025", "?", "?", "?", 0),
         "Бестолочь. \"Срок\"=2 недели НЕ корректен !\n"},
        {"01.01.2025 0/0/0", Lines("01.01.2025", "?", "?", "?", 0),
         "Бестолочь. \"Срок\"=0/0/0 НЕ корректен !\n"},
        {"01.01.1500 0/0/14", Lines("01.01.1500", "0/00/14", "?", "?", 0),
         "Результат лежит за пределами 1583-9999 годов: \"Дата1\"=01.01.1500 раньше 1583 года "
         "!\n"},
        {"--no-holidays 01.01.9999 1/0/1", Lines("01.01.9999", "1/00/01", "?", "?", 0),
         "Результат лежит за пределами 1583-9999 годов: \"Кол-во Дней\"=1/0/1 слишком велико "
         "!\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.arguments), 1) << c.arguments;
        EXPECT_EQ(out_, c.out) << c.arguments;
        EXPECT_EQ(err_, c.err) << c.arguments;
    }
}

TEST_F(TermCli, AYearWithoutItsFileGetsTheNote) {
    // The term ends in 2025 but its move needs 2026, so the note must name 2026 and not the year
    // whose file exists.
    Fill(2025);
    EXPECT_EQ(Run("18.12.2025 0/0/14"), 0) << err_;
    // Without the 2026 file, 01.01.2026 (a Thursday) is a working day.
    EXPECT_EQ(out_, Lines("18.12.2025", "0/00/14", "31.12.2025", "01.01.2026", 1));
    EXPECT_NE(err_.find("нет файла праздников за 2026 год"), std::string::npos) << err_;
    EXPECT_EQ(err_.find("2025 год"), std::string::npos) << err_;
    EXPECT_EQ(err_.find('\n'), err_.size() - 1) << "one line";
}

TEST_F(TermCli, BadUsageExitsWithTwoAndOneLine) {
    // Unlike a wrong value, which gives status 1 and still prints its lines, bad usage prints
    // nothing on standard output.
    for (const char* arguments : {"18.12.2025", "18.12.2025 0/0/14 x",
                                  "--move sideways 18.12.2025 0/0/14", "--rule 4 18.12.2025 0/0/14",
                                  "--rule -1 18.12.2025 0/0/14", "--periods 18.12.2025 0/0/14"}) {
        EXPECT_EQ(Run(arguments), 2) << arguments;
        EXPECT_EQ(out_, "") << arguments;
        EXPECT_EQ(err_.find('\n'), err_.size() - 1) << arguments << ": " << err_;
        // rfind from position 0 can match only at the start, so this checks the prefix.
        EXPECT_EQ(err_.rfind("kronvel-cli: ", 0), 0u) << arguments << ": " << err_;
    }
}

}  // namespace
