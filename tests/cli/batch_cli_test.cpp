// kronvel-cli batch: the text-file batch on the terminal or into a file, with the year files of
// --dir read and never written.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "calculator/textbatch.h"
#include "cli/cli_fixture.h"
#include "holidays/kvcalendar.h"
#include "text/textfile.h"

namespace {

namespace fs = std::filesystem;

// Drives the batch command of kronvel-cli end to end: a test writes its input files into a folder
// of its own, runs the command and checks the exit status, the captured output and the files left
// behind. Checks on out_ and err_ concern the latest run, so they have to come before the next
// one. The expected texts are spelled out by hand, except for the large input, whose expected
// result is calculated in this process through the library. Between them the tests cover code page
// and line endings, holidays, refused input and output that must stay untouched.
class BatchCli : public kv::testing::CliTest {
  protected:
    BatchCli() : CliTest("kv_batch_cli_") {}
    // The data folder has to exist even for tests without year files, because a --dir that names a
    // missing folder ends the run with status 2.
    void SetUp() override {
        CliTest::SetUp();
        fs::create_directories(dir_ / "data");
    }

    // Directory iteration has no fixed order, so the names are sorted by byte value; expected
    // lists must follow that order, with "Kronvel.ini" before "YE2024.ckv". Subfolders are listed
    // too, but not entered.
    std::vector<std::string> Names(const std::string& folder) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_ / folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Runs kronvel-cli batch with the arguments (already quoted); returns the exit status.
    int Run(const std::string& arguments) { return RunCli("batch", arguments); }
    // The text has no space at either end, so callers add the separators themselves.
    std::string DataDir() const { return "--dir " + Quoted("data"); }
};

// One row per case: a count forward, a count between two dates, a count back from the second date,
// a row with nothing to count, a negative count, and a second date before the first.
const std::string kExamples =
    "' the examples\r\n"
    "1 01.03.2001 10\r\n"
    "2 01.03.2001 0 31.03.2001\r\n"
    "3 x 5 10.03.2001\r\n"
    "4 01.03.2001\r\n"
    "5 01.03.2001 -10\r\n"
    "6 01.03.2001 0 01.02.2001\r\n";

// The terminal gets UTF-8 and bare LF, unlike the saved file, which is code page 1251 with CR LF.
const std::string kHeadingUtf8 =
    "================================\n"
    "Nп/п|  Дата1   |Дней|  Дата2   |\n"
    "----+----------+----+-----------\n";

TEST_F(BatchCli, WorkedExamplesOnTheTerminal) {
    Write("in.txt", kExamples);
    EXPECT_EQ(Run("--rule 0 --no-holidays " + DataDir() + " " + Quoted("in.txt")), 0) << err_;
    // Both end days count: 10 days from 01.03 end on 10.03, and 01.03 to 31.03 makes 31. Row 3 has
    // no usable first date, so it is found by going back 5 days from 10.03, which gives 06.03.
    EXPECT_EQ(out_, kHeadingUtf8 +
                        "' the examples\n"
                        "   1 01.03.2001   10 10.03.2001\n"
                        "   2 01.03.2001   31 31.03.2001\n"
                        "   3 06.03.2001    5 10.03.2001\n"
                        "   4 01.03.2001    0 01.03.2001 -> Error\n"
                        "   5 01.03.2001   10 10.03.2001\n"
                        "   6 01.03.2001    0 01.02.2001\n"
                        "================================\n");
    // Line 6 (line 7 of the file) reports its message as one line, and the batch went on.
    EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << err_;
    EXPECT_NE(err_.find("строка 7: "), std::string::npos) << err_;
    EXPECT_NE(err_.find("\"Дата2\" меньше, чем \"Дата1\""), std::string::npos) << err_;
}

TEST_F(BatchCli, SavedFileIsCp1251WithCrLfAndCalculatesAgainTheSame) {
    Write("in.txt", kExamples);
    ASSERT_EQ(Run("--rule=0 --no-holidays " + DataDir() + " -o " + Quoted("once.txt") + " " +
                  Quoted("in.txt")),
              0)
        << err_;
    // With -o the result goes to the file alone.
    EXPECT_EQ(out_, "");
    const std::string once = Read(Path("once.txt"));
    // "Дата1" in code page 1251; every line ended by CR LF.
    EXPECT_NE(once.find("|  \xC4\xE0\xF2\xE0\x31   |"), std::string::npos);
    EXPECT_NE(once.find("   1 01.03.2001   10 10.03.2001\r\n"), std::string::npos);
    // Eleven lines: three of heading, the comment, six rows and the closing rule. An equal number
    // of CR and LF shows that no bare LF slipped in.
    EXPECT_EQ(std::count(once.begin(), once.end(), '\n'), 11);
    EXPECT_EQ(std::count(once.begin(), once.end(), '\r'), 11);

    // Options after the file are options too.
    ASSERT_EQ(Run(Quoted("once.txt") + " -o " + Quoted("twice.txt") + " " + DataDir() +
                  " --rule 0 --no-holidays"),
              0)
        << err_;
    // Only row 4 changes on the second pass. The first pass filled in its second date, so 01.03 to
    // 01.03 now counts as 1 day and the error mark goes. Row 6 keeps its 0 because its dates are
    // still reversed, and the heading is not doubled.
    std::string expected = once;
    const std::string marked = "   4 01.03.2001    0 01.03.2001 -> Error";
    expected.replace(expected.find(marked), marked.size(), "   4 01.03.2001    1 01.03.2001");
    EXPECT_EQ(Read(Path("twice.txt")), expected);
}

TEST_F(BatchCli, HolidaysAreReadFromDirAndNothingIsWrittenThere) {
    // 7 January 2024 is a Sunday, so this holiday falls on a day that rule 3 leaves out anyway; it
    // must not be taken off twice.
    Write("data/YE2024.ckv", "01:> 7\r\n");
    Write("data/Kronvel.ini", "[ANY]\r\nMode=2\r\nCondition=0\r\n");
    // Bare LF and a last line without any ending are accepted as well.
    Write("in.txt", "1 05.01.2024 2\n2 05.01.2024 0 08.01.2024\n3 01.06.2025 1");
    EXPECT_EQ(Run("--rule 3 --holidays " + DataDir() + " " + Quoted("in.txt")), 0) << err_;
    // 05.01.2024 is a Friday, so its second working day is Monday 08.01. 01.06.2025 is a Sunday,
    // so a count of 1 lands on Monday 02.06.
    EXPECT_EQ(out_, kHeadingUtf8 +
                        "   1 05.01.2024    2 08.01.2024\n"
                        "   2 05.01.2024    2 08.01.2024\n"
                        "   3 01.06.2025    1 02.06.2025\n"
                        "================================\n");
    // 2025 has no year file: counted without holidays, and said so once.
    EXPECT_EQ(err_.rfind("kronvel-cli: нет файла праздников за 2025 год (", 0), 0u) << err_;
    EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << err_;
    // Default rule "Без воскресений" with holidays: Saturday counts, the Sunday holiday not.
    EXPECT_EQ(Run(DataDir() + " " + Quoted("in.txt")), 0) << err_;
    EXPECT_NE(out_.find("   1 05.01.2024    2 06.01.2024\n"), std::string::npos) << out_;
    // The year without a file must not get one created for it, and the settings file stays the
    // only other entry.
    EXPECT_EQ(Names("data"), (std::vector<std::string>{"Kronvel.ini", "YE2024.ckv"}));
    EXPECT_EQ(Read(Path("data/YE2024.ckv")), "01:> 7\r\n");
}

TEST_F(BatchCli, BadUsageAndFilesThatCannotBeReadOrWritten) {
    Write("in.txt", "1 01.03.2001 10\n");
    EXPECT_EQ(Run(DataDir()), 2);
    EXPECT_NE(err_.find("FILE"), std::string::npos) << err_;
    // Rule 4 is out of range, --mode belongs to calc and not to batch, and only one input file may
    // be named.
    EXPECT_EQ(Run(DataDir() + " --rule 4 " + Quoted("in.txt")), 2);
    EXPECT_EQ(Run(DataDir() + " --mode 1 " + Quoted("in.txt")), 2);
    EXPECT_EQ(Run(DataDir() + " " + Quoted("in.txt") + " " + Quoted("in.txt")), 2);
    EXPECT_EQ(Run("--dir " + Quoted("missing") + " " + Quoted("in.txt")), 2);

    EXPECT_EQ(Run(DataDir() + " " + Quoted("missing.txt")), 2);
    EXPECT_NE(
        err_.find("Не удалось прочитать " + Path("missing.txt") + ": файл или папка не существует"),
        std::string::npos)
        << err_;
    // The heading must not appear before the input has proved readable.
    EXPECT_EQ(out_, "");
    EXPECT_EQ(Run(DataDir() + " " + Quoted("data")), 2);  // a folder is no file

    // A result that cannot be written: an explanation, and no half-written file anywhere.
    EXPECT_EQ(Run(DataDir() + " -o " + Quoted("nowhere/out.txt") + " " + Quoted("in.txt")), 2);
    EXPECT_NE(err_.find("Не удалось записать " + Path("nowhere/out.txt") +
                        ": файл или папка не существует"),
              std::string::npos)
        << err_;
    EXPECT_EQ(Run(DataDir() + " -o " + Quoted("data") + " " + Quoted("in.txt")), 2);
    EXPECT_TRUE(fs::is_directory(dir_ / "data"));
    EXPECT_EQ(Names("data"), std::vector<std::string>{});
    // The listing would also reveal a leftover temporary file; stdout and stderr are the captured
    // streams of the run.
    EXPECT_EQ(Names("."), (std::vector<std::string>{"data", "in.txt", "stderr", "stdout"}));
}

TEST_F(BatchCli, HostileInputIsProcessed) {
    // A number far too long for an int comes out as 2147483647, the largest 32-bit value, in the
    // row checked below. The line stays under one mebibyte, so the length limit does not stop the
    // run.
    std::string bytes = std::string(300000, '9') + "\n";
    // Starts at 1 because a NUL byte would have the whole file refused as not being text.
    for (int b = 1; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    bytes += "\n4 01.03.2001 2";  // no line ending at the end
    Write("in.bin", bytes);
    EXPECT_EQ(Run("--rule 0 --no-holidays " + DataDir() + " " + Quoted("in.bin")), 0) << err_;
    EXPECT_NE(out_.find("2147483647     0  -> Error\n"), std::string::npos);
    // The last row is correct only if the batch got through all the bytes before it.
    EXPECT_NE(out_.find("   4 01.03.2001    2 02.03.2001\n================================\n"),
              std::string::npos);
}

// A workbook or another binary file given by mistake is refused before any line is run, also
// from standard input; a text with a stray control character is not.
TEST_F(BatchCli, AFileThatIsNotTextIsRefusedAndNothingIsWritten) {
    using namespace std::string_literals;
    // The s suffix keeps the embedded NUL bytes; a plain literal would end at the first one.
    std::string zip = "PK\x03\x04\x14\0\x06\0\x08\0"s;
    for (int i = 0; i < 40; ++i) zip += "\x8f\x01\x02\n\x1b\x7f\r\x05";
    Write("book.xlsx", zip);
    // The NUL sits in the second line, after a valid row, so the empty output shows that row 1 was
    // not printed before the refusal.
    Write("nulbyte.txt", "1 01.03.2001 10\r\n2 01.03.2001\0 10\r\n"s);
    Write("controls.txt", "1 01.03.2001 10\r\n\x01\x02\r\n3 01.03.2001 10\r\n");
    for (const std::string name : {"book.xlsx", "nulbyte.txt"}) {
        // Restored on each pass, so the check for "old" does not depend on the previous file.
        Write("out.txt", "old");
        EXPECT_EQ(Run(DataDir() + " -o " + Quoted("out.txt") + " " + Quoted(name)), 2) << name;
        EXPECT_NE(err_.find(name + ": это не текстовый файл, расчет не выполнен"),
                  std::string::npos)
            << err_;
        EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << err_;
        EXPECT_EQ(Read(Path("out.txt")), "old");
        EXPECT_EQ(Run(DataDir() + " " + Quoted(name)), 2) << name;
        EXPECT_EQ(out_, "") << name;
    }
    // The redirection is part of the argument text and needs a shell to carry it out.
    EXPECT_EQ(RunCli("batch", DataDir() + " /dev/stdin < " + Quoted("book.xlsx")), 2) << err_;
    EXPECT_EQ(out_, "");
    EXPECT_EQ(Run("--rule 0 --no-holidays " + DataDir() + " " + Quoted("controls.txt")), 0) << err_;
    EXPECT_NE(out_.find("   3 01.03.2001   10 10.03.2001\n"), std::string::npos) << out_;
}

TEST_F(BatchCli, EmptyFileGivesNothing) {
    Write("empty.txt", "");
    // An empty input gives not even the heading, yet still counts as success; with -o a file of
    // zero length is created.
    EXPECT_EQ(Run(DataDir() + " " + Quoted("empty.txt")), 0) << err_;
    EXPECT_EQ(out_, "");
    ASSERT_EQ(Run(DataDir() + " -o " + Quoted("out.txt") + " " + Quoted("empty.txt")), 0);
    EXPECT_TRUE(fs::exists(dir_ / "out.txt"));
    EXPECT_EQ(Read(Path("out.txt")), "");
}

// A file many read and write blocks long comes out as the whole-file batch makes it.
TEST_F(BatchCli, ALargeFileStreamsToTheSameLinesAsTheWholeFileBatch) {
    Write("data/YE2024.ckv", "01:> 1 2 3 4 5 6 7 8\r\n05:> 1 9\r\n");
    Write("data/YE2025.ckv", "01:> 1 2 3 6 7 8\r\n");
    std::string input = "' a comment\r\n";
    for (int i = 0; i < 120000; ++i) {
        // Days stay within 1 to 28, so they are valid in every month; i = 27 gives 28.04.
        const int day = 1 + i % 28, month = 1 + i % 12;
        char line[80];
        // The four shapes mix CR LF, LF and lone CR endings, and include counts of 0 (i = 400) as
        // well as the impossible month 13, so error rows are compared too.
        switch (i % 4) {
            case 0:
                std::snprintf(line, sizeof line, "%d %02d.%02d.2024 %d\r\n", i, day, month,
                              i % 400);
                break;
            case 1:
                std::snprintf(line, sizeof line, "%d %02d.%02d.2024 0 %02d.%02d.2025\n", i, day,
                              month, day, month);
                break;
            case 2:
                std::snprintf(line, sizeof line, "%d x %d %02d.%02d.2025\r", i, i % 50 + 1, day,
                              month);
                break;
            default:
                std::snprintf(line, sizeof line, "  %d   %02d.13.2024  \r\n", i, day);
                break;
        }
        input += line;
    }
    input += "4 01.03.2024 2";  // no line end at the end
    Write("in.txt", input);
    ASSERT_EQ(Run("--rule 3 " + DataDir() + " -o " + Quoted("out.txt") + " " + Quoted("in.txt")), 0)
        << err_;

    std::vector<std::string> lines = kv::SplitLines(input);
    kv::kvCalendar calendar(kv::Today(), Path("data") + "/");
    calendar.ReadOnly = true;
    calendar.HolidayYesAutoSaveToFile = false;
    calendar.KeepYearFiles = true;
    // These choices must match the command line above: rrNoWeekends for --rule 3, and
    // WithoutHolidays for the default when neither holiday option is given.
    kv::CalcChoices choices;
    choices.Rule = kv::rrNoWeekends;
    choices.WithoutHolidays = true;
    kv::FieldsBatchCalculator calculator(choices, calendar);
    // Replaces the lines in place, so the vector holds the expected result afterwards.
    kv::CalcTextBatch(lines, calculator);
    const std::string out = Read(Path("out.txt"));
    EXPECT_EQ(out.size(), kv::JoinLinesCrLf(lines).size());
    // A plain truth check, because EXPECT_EQ would print both huge texts on a mismatch; the size
    // check before it gives a short first hint.
    EXPECT_TRUE(out == kv::JoinLinesCrLf(lines));
}

// An endless line stops both line commands with exit status 2 and a message naming the line;
// an existing OUT stays as it was and nothing else appears.
TEST_F(BatchCli, ALineOverOneMebibyteStopsTheRunAndLeavesOutAlone) {
    // Two good rows come before the 3 MiB line, so the run fails after valid input has already
    // been seen, and OUT must still keep its old content.
    Write("long.txt", "1 01.03.2001 10\r\n2 01.03.2001 10\r\n" + std::string(3 << 20, 'x'));
    Write("data/YE2001.ckv", "");  // a year without holidays, but with its file
    for (const std::string command : {"batch", "protocol"}) {
        Write("out.txt", "old");
        // Only batch is given --dir here; protocol runs without it.
        const std::string dir = command == "batch" ? DataDir() + " " : "";
        EXPECT_EQ(RunCli(command, dir + "-o " + Quoted("out.txt") + " " + Quoted("long.txt")), 2)
            << command;
        EXPECT_NE(err_.find("строка 3 "), std::string::npos) << err_;
        EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << err_;
        EXPECT_EQ(Read(Path("out.txt")), "old");
        EXPECT_EQ(Names("."),
                  (std::vector<std::string>{"data", "long.txt", "out.txt", "stderr", "stdout"}));
    }
}

}  // namespace
