#include "text/textfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kv {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

TEST(SplitLines, AllLineEndings) {
    struct Case {
        std::string bytes;
        Lines lines;
    };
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
    const Lines lines = {"05.03.2004", "", "\xC4\xE0\xF2\xE0", std::string(1 << 20, 'x')};
    const std::string bytes = JoinLinesCrLf(lines);
    EXPECT_EQ(bytes.substr(0, 14), "05.03.2004\r\n\r\n");
    EXPECT_EQ(SplitLines(bytes), lines);
    EXPECT_EQ(JoinLinesCrLf({}), "");
}

class TextFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("kv_textfile_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
        return names;
    }
    fs::path dir_;
};

TEST_F(TextFiles, WriteReplacesContentAndLeavesNoTemporaryFile) {
    const std::string path = Path("YE2004.ckv");
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(path, "first version, longer than the second", error)) << error;
    ASSERT_TRUE(WriteFileAtomic(path, "second", error)) << error;
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(path, bytes, error)) << error;
    EXPECT_EQ(bytes, "second");
    EXPECT_EQ(Entries(), std::vector<std::string>{"YE2004.ckv"});
    ASSERT_TRUE(WriteFileAtomic(path, "", error)) << error;
    ASSERT_TRUE(ReadFileBytes(path, bytes, error));
    EXPECT_EQ(bytes, "");
}

TEST_F(TextFiles, EveryByteSurvivesAWriteAndARead) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    std::string error, bytes;
    ASSERT_TRUE(WriteFileAtomic(Path("all"), all, error)) << error;
    ASSERT_TRUE(ReadFileBytes(Path("all"), bytes, error)) << error;
    EXPECT_EQ(bytes, all);
}

TEST_F(TextFiles, LinesRoundTripWithCrLf) {
    const Lines lines = {"[ANY]", "", "\xC4\xE0\xF2\xE0=05.03.2004"};
    std::string error, bytes;
    ASSERT_TRUE(WriteTextLines(Path("Kronvel.ini"), lines, error)) << error;
    ASSERT_TRUE(ReadFileBytes(Path("Kronvel.ini"), bytes, error));
    EXPECT_EQ(bytes, "[ANY]\r\n\r\n\xC4\xE0\xF2\xE0=05.03.2004\r\n");
    Lines back;
    ASSERT_TRUE(ReadTextLines(Path("Kronvel.ini"), back, error)) << error;
    EXPECT_EQ(back, lines);
}

TEST_F(TextFiles, KeepsThePermissionsOfTheReplacedFile) {
    const std::string path = Path("kept");
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(path, "a", error));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(WriteFileAtomic(path, "b", error));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(TextFiles, WriteFailsCleanly) {
    std::string error;
    // The folder does not exist: nothing is created anywhere.
    EXPECT_FALSE(WriteFileAtomic(Path("missing/YE2004.ckv"), "x", error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
    // A folder stands where the file should be: the folder is untouched, no temporary is left.
    fs::create_directory(dir_ / "taken");
    error.clear();
    EXPECT_FALSE(WriteFileAtomic(Path("taken"), "x", error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_directory(dir_ / "taken"));
    EXPECT_EQ(Entries(), std::vector<std::string>{"taken"});
    EXPECT_FALSE(WriteTextLines(Path("missing/x"), {"a"}, error));
}

TEST_F(TextFiles, ReadFailsCleanly) {
    std::string bytes = "stale", error;
    EXPECT_FALSE(ReadFileBytes(Path("none"), bytes, error));
    EXPECT_TRUE(bytes.empty());
    EXPECT_NE(error.find("none"), std::string::npos);
    EXPECT_FALSE(ReadFileBytes(dir_.string(), bytes, error));
    EXPECT_FALSE(error.empty());
    Lines lines;
    EXPECT_FALSE(ReadTextLines(Path("none"), lines, error));
    EXPECT_FALSE(FileExists(Path("none")));
    EXPECT_FALSE(FileExists(dir_.string()));
    ASSERT_TRUE(WriteFileAtomic(Path("here"), "", error));
    EXPECT_TRUE(FileExists(Path("here")));
}

}  // namespace
}  // namespace kv
