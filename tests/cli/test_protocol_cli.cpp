// kronvel-cli protocol: the evaluation of a protocol file, on the terminal or into a file.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "cli/cli_fixture.h"
#include "service/evaluate.h"
#include "text/textfile.h"

namespace {

namespace fs = std::filesystem;

// Runs kronvel-cli protocol on files written to a temporary folder and compares the printed or
// stored evaluation with known text. The same result has two forms: UTF-8 with LF on standard
// output, and code page 1251 with CR LF in the -o file. Most expectations rest on one worked
// protocol and its evaluation. Several tests feed a stored result back in, because an evaluated
// file is also valid input and its old results must be replaced, not added to.
class ProtocolCli : public kv::testing::CliTest {
  protected:
    ProtocolCli() : CliTest("kv_protocol_cli_") {}
    // Runs kronvel-cli protocol with the arguments (already quoted); returns the exit status.
    int Run(const std::string& arguments) { return RunCli("protocol", arguments); }
};

// The worked protocol, as the window saves it: code page 1251 and CR LF.
const std::string kProtocol =
    "    1  01.01.2000  31.12.2000   +1.5:>\r\n"
    "!   2  00.00.0000  00.00.0000   +1.0:>      0     5/03/07\r\n"
    "    3  01.01.2001  31.01.2001   -1.0:>\r\n";

// The year 2000 has 366 days, and 366 * 1.5 = 549. The ready period 5/03/07 is 5 * 365 + 3 * 30 +
// 7 = 1922, which replaces the 0 of the input. January 2001 counts as -31, so the total is 549 +
// 1922 - 31 = 2440, or 6 * 365 + 8 * 30 + 10.
const std::string kEvaluatedUtf8 =
    "    1  01.01.2000  31.12.2000   +1.5:>    549     1/06/04 [1/00/01 из расчета дней=366]\n"
    "!   2  00.00.0000  00.00.0000   +1.0:>   1922     5/03/07\n"
    "    3  01.01.2001  31.01.2001   -1.0:>    -31     0/-1/-1\n"
    "<--------------------------------------------------------->\n"
    "                          РЕЗУЛЬТАТ :>   2440     6/08/10 [6/08/10 из расчета дней=2440]\n"
    "ВНИМАНИЕ! если * (звездочка) - первый символ, то эта строка не расчитывается\n";

TEST_F(ProtocolCli, PrintsTheEvaluatedProtocolInUtf8) {
    Write("p.txt", kProtocol);
    EXPECT_EQ(Run("'" + Path("p.txt") + "'"), 0) << err_;
    EXPECT_EQ(out_, kEvaluatedUtf8);
    EXPECT_EQ(err_, "");
}

TEST_F(ProtocolCli, CalendarOrderGivesTheKnownLinesAndTheStoredMethodPlaysNoPart) {
    Write("p.txt", kProtocol);
    Write("Kronvel.ini", "[ANY]\r\nServiceMethod=1\r\n");
    EXPECT_EQ(Run("--calendar '" + Path("p.txt") + "'"), 0) << err_;
    // The day counts match the 365/30 way, but the periods come from the calendar: a whole year
    // times 1.5 is 1/06/00 and January is one month. 1/06/00 plus 5/03/07 less 0/01/00 gives
    // 6/08/07, which lies in the band of 5 to 8 years.
    EXPECT_EQ(out_,
              "    1  01.01.2000  31.12.2000   +1.5:>    549     1/06/00 [1/00/00 из расчета "
              "дней=366]\n"
              "!   2  00.00.0000  00.00.0000   +1.0:>   1922     5/03/07\n"
              "    3  01.01.2001  31.01.2001   -1.0:>    -31     0/-1/00\n"
              "<--------------------------------------------------------->\n"
              "                          РЕЗУЛЬТАТ :>   2440     6/08/07 [календарный порядок]\n"
              "<---- пособие по временной нетрудоспособности: 80% среднего заработка (стаж от 5 "
              "до 8 лет)\n"
              "ВНИМАНИЕ! если * (звездочка) - первый символ, то эта строка не расчитывается\n");
    // The 365/30 evaluation of the calendar result is the 365/30 evaluation of the protocol.
    ASSERT_EQ(Run("--calendar -o '" + Path("c.txt") + "' '" + Path("p.txt") + "'"), 0) << err_;
    EXPECT_EQ(Run("'" + Path("c.txt") + "'"), 0) << err_;
    EXPECT_EQ(out_, kEvaluatedUtf8);
    // The option is a plain switch, so giving it a value is bad usage.
    EXPECT_EQ(Run("--calendar=yes '" + Path("p.txt") + "'"), 2);
}

TEST_F(ProtocolCli, CalendarOrderOfTheKnownPeriodsAndTheirBands) {
    struct Case {
        std::string protocol;
        const char* result;
        const char* band;
    };
    const std::string a = "    1  28.09.2001  22.11.2003   +1.0:>\r\n";
    const std::string b = "    2  20.03.2004  16.07.2007   +1.0:>\r\n";
    const std::string c = "    3  12.10.2008  10.01.2011   +1.0:>\r\n";
    // The first period stops two days short of eight calendar years and stays in the 80% band,
    // though its 2920 days are exactly 8 * 365. In the last case the fourth period adds 0/11/17 to
    // 7/08/23; with 30 days carried as a month this is 8/08/10, past eight years and into the 100%
    // band.
    const Case cases[] = {
        {"    1  01.01.2016  29.12.2023   +1.0:>\r\n", "  2920     7/11/29", "80% среднего"},
        {a + b + c, "  2821     7/08/23", "80% среднего"},
        {a + b + c + "    4  15.01.2011  31.12.2011   +1.0:>\r\n", "  3172     8/08/10",
         "100% среднего"},
    };
    for (const Case& k : cases) {
        Write("p.txt", k.protocol);
        ASSERT_EQ(Run("--calendar '" + Path("p.txt") + "'"), 0) << err_;
        // The searched text runs from the total across the line end into the next line, so the
        // band must follow its result directly.
        EXPECT_NE(out_.find(std::string("РЕЗУЛЬТАТ :> ") + k.result +
                            " [календарный порядок]\n"
                            "<---- пособие по временной нетрудоспособности: " +
                            k.band),
                  std::string::npos)
            << out_;
    }
    // The same single period by the 365/30 way: a full 8 years.
    Write("p.txt", cases[0].protocol);
    ASSERT_EQ(Run("'" + Path("p.txt") + "'"), 0) << err_;
    EXPECT_NE(out_.find("РЕЗУЛЬТАТ :>   2920     8/00/00 [8/00/00"), std::string::npos) << out_;
}

TEST_F(ProtocolCli, WritesCp1251WithCrLfAndEvaluatingAgainChangesNothing) {
    Write("p.txt", kProtocol);
    ASSERT_EQ(Run("-o '" + Path("once.txt") + "' '" + Path("p.txt") + "'"), 0) << err_;
    EXPECT_EQ(out_, "");
    const std::string once = Read(Path("once.txt"));
    // "РЕЗУЛЬТАТ" in code page 1251, and every line ended by CR LF.
    EXPECT_NE(once.find("\xD0\xC5\xC7\xD3\xCB\xDC\xD2\xC0\xD2 :>   2440"), std::string::npos);
    EXPECT_EQ(once.substr(once.size() - 2), "\r\n");
    std::size_t lf = 0, crlf = 0;
    // Counting every LF and those after a CR shows a bare LF as a difference between the two. The
    // six lines are three periods, the separator, the result and the note.
    for (std::size_t i = 0; i < once.size(); ++i)
        if (once[i] == '\n') {
            ++lf;
            if (i > 0 && once[i - 1] == '\r') ++crlf;
        }
    EXPECT_EQ(lf, 6u);
    EXPECT_EQ(crlf, 6u);

    // The option stands after the input here, so both orders are covered. The input already holds
    // a separator, a result and a note, which must not appear twice.
    ASSERT_EQ(Run("'" + Path("once.txt") + "' -o '" + Path("twice.txt") + "'"), 0) << err_;
    EXPECT_EQ(Read(Path("twice.txt")), once);
}

TEST_F(ProtocolCli, FailuresExitWithStatusTwoAndOneLine) {
    EXPECT_EQ(Run("'" + Path("missing.txt") + "'"), 2);
    EXPECT_EQ(out_, "");
    EXPECT_NE(err_.find("missing.txt"), std::string::npos);
    EXPECT_EQ(err_.find('\n'), err_.size() - 1);

    EXPECT_EQ(Run(""), 2);
    // Neither file exists, but the second input is already bad usage.
    EXPECT_EQ(Run("a.txt b.txt"), 2);

    Write("p.txt", kProtocol);
    // A missing output folder is an error and is not created, as the last check confirms.
    EXPECT_EQ(Run("-o '" + Path("no/such/folder/out.txt") + "' '" + Path("p.txt") + "'"), 2);
    EXPECT_EQ(err_.find('\n'), err_.size() - 1);
    EXPECT_FALSE(fs::exists(Path("no")));
}

TEST_F(ProtocolCli, HostileFileIsEvaluatedToTheEnd) {
    // The length 6 keeps the leading zero byte, at which a plain literal would end. Very long
    // lines and a bare CR follow, and the one good period comes last, so it is reached only if
    // everything before it has been read.
    std::string bytes(std::string("\0\x01\xFF:>\x80", 6) + "\r\n" + std::string(200000, '|') +
                      "\n!" + std::string(5000, '/') + "\r" +
                      "    9  01.01.2000  10.01.2000   +1.0:>\r\n");
    Write("hostile.txt", bytes);
    ASSERT_EQ(Run("'" + Path("hostile.txt") + "'"), 0) << err_;
    EXPECT_NE(out_.find("    9  01.01.2000  10.01.2000   +1.0:>     10     0/00/10\n"),
              std::string::npos);
    // The total equals the 10 days of the good line, so the other lines add nothing.
    EXPECT_NE(out_.find("РЕЗУЛЬТАТ :>     10"), std::string::npos);
}

// A protocol many blocks long, with the lines of an earlier evaluation in its middle, streams to
// what the whole-protocol evaluation gives.
TEST_F(ProtocolCli, ALargeProtocolStreamsToTheWholeProtocolEvaluation) {
    std::string input;
    // Every seventh pass adds a line left out by its star, and the others add the whole worked
    // protocol of 139 bytes, about 4.7 MB in all. Pass 20000 also inserts the separator and note
    // of an earlier evaluation, the note ended by a bare LF.
    for (int i = 0; i < 40000; ++i) {
        input += i % 7 == 3 ? "* a line left out\r\n" : kProtocol;
        if (i == 20000) {
            input += "<--------------------------------------------------------->\r\n";
            input += kv::ProtocolNoteLine() + "\n";
        }
    }
    input += "    4  01.01.2002  31.01.2002   +1.0:>";  // no line end at the end
    Write("big.txt", input);
    ASSERT_EQ(Run("-o '" + Path("out.txt") + "' '" + Path("big.txt") + "'"), 0) << err_;
    // The expected text comes from the library's own evaluation of the same bytes held in memory,
    // so the test compares two ways of working rather than fixed numbers.
    kv::ServiceProtocol protocol = kv::SplitLines(input);
    kv::EvaluateProtocol(protocol);
    const std::string want = kv::JoinLinesCrLf(protocol);
    const std::string got = Read(Path("out.txt"));
    EXPECT_EQ(got.size(), want.size());
    // EXPECT_TRUE keeps a failure from printing megabytes of both texts, and the size check before
    // it still gives a hint.
    EXPECT_TRUE(got == want);
}

// An unreadable ready-period line ending in "<---" is marked, and the file evaluated again keeps
// it.
TEST_F(ProtocolCli, MarkedLineIsKeptWhenTheResultIsEvaluatedAgain) {
    // The period 5/03 lacks its days. Its ending resembles the start of the separator and band
    // lines, yet the line must be kept and marked, and a second evaluation must not add another
    // mark.
    Write("p.txt",
          "    1  01.01.2000  31.12.2000   +1.0:>\r\n"
          "!   2  00.00.0000  00.00.0000   +1.0:>      0     5/03 <---\r\n");
    ASSERT_EQ(Run("-o " + Quoted("once.txt") + " " + Quoted("p.txt")), 0) << err_;
    ASSERT_EQ(Run("-o " + Quoted("twice.txt") + " " + Quoted("once.txt")), 0) << err_;
    const std::string once = Read(Path("once.txt"));
    EXPECT_NE(once.find("5/03 <--- ->Error\r\n"), std::string::npos) << once;
    EXPECT_EQ(Read(Path("twice.txt")), once);
}

}  // namespace
