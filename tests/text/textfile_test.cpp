// Lines and text files on every system: line ends, and what a save and a read keep.

#include "text/textfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace kv {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Each row pairs raw bytes with the lines expected from them. CR LF, a lone LF and a lone CR each
// end one line, and an end at the very end of the bytes opens no further line: "\r\n" gives one
// empty line, while no bytes give no lines.
TEST(SplitLines, AllLineEndings) {
    struct Case {
        std::string bytes;
        Lines lines;
    };
    // The row with a zero byte passes its lengths, since a string built from the bare literal
    // would stop after "a".
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"a\rb\nc", {"a", "b", "c"}},
        {"a\n\rb", {"a", "", "b"}},  // LF then CR is two line ends
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"\r\n", {""}},
        {"\n\n", {"", ""}},
        {"\r", {""}},
        {std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitLines(c.bytes), c.lines) << testing::PrintToString(c.bytes);
}

TEST(SplitLines, JoinWithCrLfRoundTrips) {
    // The third line is not valid UTF-8, so it survives only if lines are kept as plain bytes; the
    // last is 1 MiB without a line end.
    const Lines lines = {"05.03.2004", "", "\xC4\xE0\xF2\xE0", std::string(1 << 20, 'x')};
    const std::string bytes = JoinLinesCrLf(lines);
    // The date takes 10 bytes, its line end 2 and the empty line's end 2, which makes 14.
    EXPECT_EQ(bytes.substr(0, 14), "05.03.2004\r\n\r\n");
    EXPECT_EQ(SplitLines(bytes), lines);
    EXPECT_EQ(JoinLinesCrLf({}), "");
}

// A folder of its own for each test.
class PlainFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // The random number keeps test programs running at the same time out of each other's
        // folders.
        dir_ =
            fs::temp_directory_path() / ("kv_plainfiles_" + std::to_string(std::random_device{}()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // With an error code remove_all does not throw, so a failed cleanup does not fail the
        // test.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // The logic's spelling of a path: UTF-8 with "/".
    std::string Path(const std::string& name) const {
        // The generic form has "/" on Windows too; its char8_t characters are then copied one by
        // one into a plain string.
        const std::u8string folder = dir_.generic_u8string();
        return std::string(folder.begin(), folder.end()) + "/" + name;
    }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        // The iteration order is unspecified, which is harmless while callers expect a single
        // name.
        for (const auto& e : fs::directory_iterator(dir_)) {
            const std::u8string name = e.path().filename().u8string();
            names.emplace_back(name.begin(), name.end());
        }
        return names;
    }
    fs::path dir_;
};

TEST_F(PlainFiles, ASaveReplacesTheFileWholeAndLeavesNothingElse) {
    const std::string path = Path("YE2004.ckv");
    std::string all, error, bytes;
    // All 256 byte values, among them zero, CR and LF, so a translation of line ends on the way
    // would show.
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    ASSERT_TRUE(WriteFileAtomic(path, "first version, longer than the second", error)) << error;
    ASSERT_TRUE(WriteFileAtomic(path, all, error)) << error;
    ASSERT_TRUE(ReadFileBytes(path, bytes, error)) << error;
    EXPECT_EQ(bytes, all);
    EXPECT_EQ(Entries(), std::vector<std::string>{"YE2004.ckv"});
    const Lines lines = {"[ANY]", "", "\xC4\xE0\xF2\xE0=05.03.2004"};
    // These lines make 7 + 2 + 17 = 26 bytes over a file of 256, so a tail left from the longer
    // content would show in the last check.
    ASSERT_TRUE(WriteTextLines(path, lines, error)) << error;
    Lines back;
    ASSERT_TRUE(ReadTextLines(path, back, error)) << error;
    EXPECT_EQ(back, lines);
    ASSERT_TRUE(ReadFileBytes(path, bytes, error));
    EXPECT_EQ(bytes, "[ANY]\r\n\r\n\xC4\xE0\xF2\xE0=05.03.2004\r\n");
}

TEST_F(PlainFiles, AnAbortedSaveLeavesTheOldFileAndAMissingOneFailsWithItsName) {
    const std::string path = Path("data.txt");
    std::string error, bytes;
    ASSERT_TRUE(WriteFileAtomic(path, "old", error)) << error;
    {
        // The writer goes out of scope without Commit, so its destructor has to drop "new" and its
        // temporary traces.
        AtomicFileWriter writer;
        ASSERT_TRUE(writer.Open(path, error)) << error;
        ASSERT_TRUE(writer.Write("new", error)) << error;
    }
    ASSERT_TRUE(ReadFileBytes(path, bytes, error)) << error;
    EXPECT_EQ(bytes, "old");
    EXPECT_EQ(Entries(), std::vector<std::string>{"data.txt"});
    EXPECT_FALSE(ReadFileBytes(Path("missing.txt"), bytes, error));
    EXPECT_NE(error.find("missing.txt"), std::string::npos) << error;
    EXPECT_FALSE(WriteFileAtomic(Path("no/such/folder.txt"), "x", error));
    EXPECT_FALSE(FileExists(Path("missing.txt")));
    EXPECT_TRUE(FileExists(path));
}

TEST_F(PlainFiles, APreparedSaveIsUndoneByRestore) {
    const std::string path = Path("YE2030.ckv");
    std::string error, bytes;
    ASSERT_TRUE(WriteFileAtomic(path, "before", error)) << error;
    AtomicFileWriter writer;
    // The chain stops at the first step that fails, so error holds that step's message. Prepare
    // must leave the target as it was; only Commit replaces it.
    ASSERT_TRUE(writer.Open(path, error) && writer.Write("after", error) && writer.Prepare(error))
        << error;
    ASSERT_TRUE(ReadFileBytes(path, bytes, error));
    EXPECT_EQ(bytes, "before");
    ASSERT_TRUE(writer.Commit(error)) << error;
    ASSERT_TRUE(ReadFileBytes(path, bytes, error));
    EXPECT_EQ(bytes, "after");
    ASSERT_TRUE(writer.Restore(error)) << error;
    // The writer is still alive during the checks below, so the restored content and the clean
    // folder can't be the work of its destructor.
    writer.Abort();
    ASSERT_TRUE(ReadFileBytes(path, bytes, error));
    EXPECT_EQ(bytes, "before");
    EXPECT_EQ(Entries(), std::vector<std::string>{"YE2030.ckv"});
}

TEST_F(PlainFiles, TheLineReaderReadsEveryLineAndKnowsTheFileStayedWhole) {
    const std::string path = Path("batch.txt");
    std::string text, error;
    // Line ends are mixed: 0 and 3 end in LF, 1 and 2 in CR LF.
    for (int i = 0; i < 100000; ++i) text += std::to_string(i) + (i % 3 ? "\r\n" : "\n");
    ASSERT_TRUE(WriteFileAtomic(path, text, error)) << error;
    LineReader reader;
    ASSERT_TRUE(reader.Open(path, error)) << error;
    std::string_view line;
    int n = 0;
    while (reader.Next(line)) {
        ASSERT_EQ(line, std::to_string(n));
        ++n;
    }
    EXPECT_EQ(n, 100000);
    // Next returns false at the end of the file, and an empty Error tells that end from a failed
    // read.
    EXPECT_TRUE(reader.Error().empty()) << reader.Error();
    EXPECT_TRUE(reader.StillWhole(error)) << error;
    const FileVersion before = FileVersionOf(path);
    // The file is replaced while the reader still has it open, which both checks below must
    // notice.
    ASSERT_TRUE(WriteFileAtomic(path, "replaced", error)) << error;
    EXPECT_FALSE(reader.StillWhole(error));
    EXPECT_FALSE(FileVersionOf(path) == before);
}

}  // namespace
}  // namespace kv
