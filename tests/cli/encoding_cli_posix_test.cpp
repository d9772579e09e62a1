// kronvel-cli batch and protocol over UTF-8 and code page 1251 inputs, from files and from
// standard input ("-"), to the terminal, to a file and to standard output ("-o -").

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "cli/cli_fixture.h"
#include "text/cp1251.h"

namespace {

using namespace std::string_literals;

class EncodingCli : public kv::testing::CliTest {
  protected:
    EncodingCli() : CliTest("kv_encoding_cli_") {}
    void SetUp() override {
        CliTest::SetUp();
        std::filesystem::create_directories(dir_ / "data");
    }
    int Batch(const std::string& arguments) {
        return RunCli("batch", "--rule 0 --no-holidays --dir " + Quoted("data") + " " + arguments);
    }
    // Runs "cat FILE | kronvel-cli <command> <arguments>": standard input is a pipe.
    int Piped(const std::string& file, const std::string& command, const std::string& arguments) {
        const std::string line = "cat " + Quoted(file) + " | '" KV_CLI_PATH "' " + command + " " +
                                 arguments + " >" + Quoted("stdout") + " 2>" + Quoted("stderr");
        const int status = std::system(line.c_str());
        out_ = Read(Path("stdout"));
        err_ = Read(Path("stderr"));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    int PipedBatch(const std::string& file, const std::string& arguments) {
        return Piped(file, "batch",
                     "--rule 0 --no-holidays --dir " + Quoted("data") + " " + arguments);
    }
};

// A comment with Cyrillic letters, as an editor on Debian saves it: UTF-8.
const std::string kInputUtf8 = "' пример\r\n1 01.03.2001 10\r\n";
const std::string kResultsCrLf =
    "================================\r\n"
    "Nп/п|  Дата1   |Дней|  Дата2   |\r\n"
    "----+----------+----+-----------\r\n"
    "' пример\r\n"
    "   1 01.03.2001   10 10.03.2001\r\n"
    "================================\r\n";

std::string Lf(std::string text) {
    std::string out;
    for (char c : text)
        if (c != '\r') out += c;
    return out;
}

TEST_F(EncodingCli, AUtf8FileIsReadAndWrittenAsUtf8AndCp1251StaysCp1251) {
    struct Case {
        const char* name;
        std::string input;
        std::string saved;  // what -o writes
    } cases[] = {
        {"utf8", kInputUtf8, kResultsCrLf},
        {"bom", std::string(kv::kUtf8Bom) + kInputUtf8, std::string(kv::kUtf8Bom) + kResultsCrLf},
        {"cp1251", kv::Utf8ToCp1251(kInputUtf8), kv::Utf8ToCp1251(kResultsCrLf)},
    };
    for (const Case& c : cases) {
        Write("in.txt", c.input);
        ASSERT_EQ(Batch(Quoted("in.txt")), 0) << c.name << err_;
        EXPECT_EQ(out_, Lf(kResultsCrLf)) << c.name;  // the terminal always gets UTF-8
        ASSERT_EQ(Batch("-o " + Quoted("out.txt") + " " + Quoted("in.txt")), 0) << c.name << err_;
        EXPECT_EQ(Read(Path("out.txt")), c.saved) << c.name;
        // "-o -" gives standard output the very bytes, and "-" reads standard input, a file
        // or a pipe.
        ASSERT_EQ(Batch("-o - - < " + Quoted("in.txt")), 0) << c.name << err_;
        EXPECT_EQ(out_, c.saved) << c.name;
        ASSERT_EQ(PipedBatch("in.txt", "-o - -"), 0) << c.name << err_;
        EXPECT_EQ(out_, c.saved) << c.name;
        ASSERT_EQ(PipedBatch("in.txt", "-"), 0) << c.name << err_;
        EXPECT_EQ(out_, Lf(kResultsCrLf)) << c.name;
    }
}

TEST_F(EncodingCli, AProtocolInUtf8IsEvaluatedAndWrittenInUtf8) {
    const std::string protocol =
        "    1  01.01.2000  31.12.2000   +1.0:>\r\n"
        "* заметка\r\n";
    Write("p.txt", protocol);
    ASSERT_EQ(RunCli("protocol", "-o " + Quoted("out.txt") + " " + Quoted("p.txt")), 0) << err_;
    const std::string saved = Read(Path("out.txt"));
    EXPECT_NE(saved.find("* заметка\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("РЕЗУЛЬТАТ :>    366"), std::string::npos) << saved;
    ASSERT_EQ(Piped("p.txt", "protocol", "-o - -"), 0) << err_;
    EXPECT_EQ(out_, saved);
}

// A regular file is judged on all its bytes before a line is run; a pipe on its first 64 KiB,
// and it stops where a later byte shows that it is no text or no UTF-8.
TEST_F(EncodingCli, FaultsAfterTheFirst64KiB) {
    std::string pairs;
    for (int i = 0; i < 69; ++i) pairs += "1 01.03.2001 10\r\n2 01.03.2001 0 31.03.2001\r\n";
    std::string filler = "' " + std::string(70000, 'x') + "\r\n";
    struct Case {
        const char* name;
        std::string input;
        const char* fault;      // the message's part after the file name
        bool fileRunsAsCp1251;  // a regular file that is plain code page 1251 after all
    } cases[] = {
        {"nul", pairs + filler + "5 01.03.2001\0 5\r\n"s, "это не текстовый файл", false},
        {"late nul", "' пример\r\n" + filler + pairs + "5 01.03.2001\0 5\r\n"s,
         "это не текстовый файл", false},
        {"foreign letter", "' пример ā\r\n" + filler, "строка 1: знак U+0101, которого нет", false},
        {"broken utf-8", "' пример\r\n" + filler + "' \xD0\r\n", "строка 3: байты, которые не",
         true},
        {"broken after the mark", std::string(kv::kUtf8Bom) + "' x\r\n' \xFF\r\n",
         "строка 2: байты, которые не", false},
    };
    for (const Case& c : cases) {
        Write("in.txt", c.input);
        Write("out.txt", "old");
        const int file = Batch("-o " + Quoted("out.txt") + " " + Quoted("in.txt"));
        if (c.fileRunsAsCp1251) {
            EXPECT_EQ(file, 0) << c.name << err_;
        } else {
            EXPECT_EQ(file, 2) << c.name;
            EXPECT_NE(err_.find(c.fault), std::string::npos) << c.name << err_;
            EXPECT_EQ(Read(Path("out.txt")), "old") << c.name;
            // The terminal gets nothing either: the file is refused before its first line.
            EXPECT_EQ(Batch(Quoted("in.txt")), 2) << c.name;
            EXPECT_EQ(out_, "") << c.name;
        }
        EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), file == 0 ? 0 : 1) << err_;
        // Through a pipe the run stops at the fault with one line, and OUT stays as it was.
        Write("out.txt", "old");
        EXPECT_EQ(PipedBatch("in.txt", "-o " + Quoted("out.txt") + " -"), 2) << c.name;
        EXPECT_NE(err_.find(c.fault), std::string::npos) << c.name << err_;
        EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << c.name << err_;
        EXPECT_EQ(Read(Path("out.txt")), "old") << c.name;
    }
}

// Standard input whose first 64 KiB are plain ASCII is code page 1251 to its end.
TEST_F(EncodingCli, APipeOfAsciiAtFirstIsCp1251) {
    Write("in.txt", "' " + std::string(70000, 'x') + "\r\n' \xEF\xF0\xE8\xEC\xE5\xF0\r\n");
    EXPECT_EQ(PipedBatch("in.txt", "-o - -"), 0) << err_;
    EXPECT_NE(out_.find("' \xEF\xF0\xE8\xEC\xE5\xF0\r\n"), std::string::npos);
}

}  // namespace

// A protocol file's encoding is told by all of its bytes: a first line that breaks UTF-8 makes
// it code page 1251 at once, while a start of plain ASCII, however long, leaves the decision to
// the rest of the file.
TEST_F(EncodingCli, AProtocolFileIsJudgedOnAllItsBytes) {
    std::string ascii;  // more than 64 KiB of lines in both encodings
    for (int i = 0; i < 2000; ++i) ascii += "' " + std::string(40, 'x') + "\r\n";
    const std::string period = "    1  01.01.2000  31.12.2000   +1.0:>\r\n";
    const std::string utf8Note = "* заметка\r\n", cp1251Note = kv::Utf8ToCp1251(utf8Note);
    const std::string result = "РЕЗУЛЬТАТ :>    366";
    struct Case {
        const char* name;
        std::string input;
        std::string kept;    // the note line as -o writes it
        std::string result;  // the result line's start as -o writes it
    } cases[] = {
        {"ascii, then utf-8", period + ascii + utf8Note, utf8Note, result},
        {"cp1251 first, then what reads as utf-8", cp1251Note + period + ascii + utf8Note,
         cp1251Note, kv::Utf8ToCp1251(result)},
        {"ascii, then cp1251", period + ascii + cp1251Note, cp1251Note, kv::Utf8ToCp1251(result)},
    };
    for (const Case& c : cases) {
        Write("p.txt", c.input);
        ASSERT_EQ(RunCli("protocol", "-o " + Quoted("out.txt") + " " + Quoted("p.txt")), 0)
            << c.name << err_;
        const std::string saved = Read(Path("out.txt"));
        EXPECT_NE(saved.find(c.kept), std::string::npos) << c.name;
        EXPECT_NE(saved.find(c.result), std::string::npos) << c.name;
        // A pipe, judged on its first 64 KiB, reads the first two alike.
        if (c.kept == utf8Note) continue;
        ASSERT_EQ(Piped("p.txt", "protocol", "-o - -"), 0) << c.name << err_;
        EXPECT_EQ(out_, saved) << c.name;
    }
    // A character that code page 1251 lacks, after the first 64 KiB, refuses the file.
    Write("p.txt", period + ascii + "' ā\r\n");
    Write("out.txt", "old");
    EXPECT_EQ(RunCli("protocol", "-o " + Quoted("out.txt") + " " + Quoted("p.txt")), 2);
    EXPECT_NE(err_.find("строка 2002: знак U+0101"), std::string::npos) << err_;
    EXPECT_EQ(Read(Path("out.txt")), "old");
}
