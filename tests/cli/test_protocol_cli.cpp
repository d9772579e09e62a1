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

TEST_F(ProtocolCli, WritesCp1251WithCrLfAndEvaluatingAgainChangesNothing) {
    Write("p.txt", kProtocol);
    ASSERT_EQ(Run("-o '" + Path("once.txt") + "' '" + Path("p.txt") + "'"), 0) << err_;
    EXPECT_EQ(out_, "");
    const std::string once = Read(Path("once.txt"));
    // "РЕЗУЛЬТАТ" in code page 1251, and every line ended by CR LF.
    EXPECT_NE(once.find("\xD0\xC5\xC7\xD3\xCB\xDC\xD2\xC0\xD2 :>   2440"), std::string::npos);
    EXPECT_EQ(once.substr(once.size() - 2), "\r\n");
    std::size_t lf = 0, crlf = 0;
    for (std::size_t i = 0; i < once.size(); ++i)
        if (once[i] == '\n') {
            ++lf;
            if (i > 0 && once[i - 1] == '\r') ++crlf;
        }
    EXPECT_EQ(lf, 6u);
    EXPECT_EQ(crlf, 6u);

    ASSERT_EQ(Run("'" + Path("once.txt") + "' -o '" + Path("twice.txt") + "'"), 0) << err_;
    EXPECT_EQ(Read(Path("twice.txt")), once);
}

TEST_F(ProtocolCli, FailuresExitWithStatusTwoAndOneLine) {
    EXPECT_EQ(Run("'" + Path("missing.txt") + "'"), 2);
    EXPECT_EQ(out_, "");
    EXPECT_NE(err_.find("missing.txt"), std::string::npos);
    EXPECT_EQ(err_.find('\n'), err_.size() - 1);

    EXPECT_EQ(Run(""), 2);
    EXPECT_EQ(Run("a.txt b.txt"), 2);

    Write("p.txt", kProtocol);
    EXPECT_EQ(Run("-o '" + Path("no/such/folder/out.txt") + "' '" + Path("p.txt") + "'"), 2);
    EXPECT_EQ(err_.find('\n'), err_.size() - 1);
    EXPECT_FALSE(fs::exists(Path("no")));
}

TEST_F(ProtocolCli, HostileFileIsEvaluatedToTheEnd) {
    std::string bytes(std::string("\0\x01\xFF:>\x80", 6) + "\r\n" + std::string(200000, '|') +
                      "\n!" + std::string(5000, '/') + "\r" +
                      "    9  01.01.2000  10.01.2000   +1.0:>\r\n");
    Write("hostile.txt", bytes);
    ASSERT_EQ(Run("'" + Path("hostile.txt") + "'"), 0) << err_;
    EXPECT_NE(out_.find("    9  01.01.2000  10.01.2000   +1.0:>     10     0/00/10\n"),
              std::string::npos);
    EXPECT_NE(out_.find("РЕЗУЛЬТАТ :>     10"), std::string::npos);
}

// A protocol many blocks long, with the lines of an earlier evaluation in its middle, streams to
// what the whole-protocol evaluation gives.
TEST_F(ProtocolCli, ALargeProtocolStreamsToTheWholeProtocolEvaluation) {
    std::string input;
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
    kv::ServiceProtocol protocol = kv::SplitLines(input);
    kv::EvaluateProtocol(protocol);
    const std::string want = kv::JoinLinesCrLf(protocol);
    const std::string got = Read(Path("out.txt"));
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
}

// An unreadable ready-period line ending in "<---" is marked, and the file evaluated again keeps
// it.
TEST_F(ProtocolCli, MarkedLineIsKeptWhenTheResultIsEvaluatedAgain) {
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
