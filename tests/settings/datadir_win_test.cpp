// The data folder rule on Windows: %APPDATA%\Kronvel for an installed copy (under Program Files,
// or beside the installer's uninstaller), the program's own folder for a portable one, created
// on first use in a Cyrillic profile; the Linux rule's tests need POSIX modes and paths.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "settings/datadir.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// Separators come out as '/' and the text as UTF-8 bytes, the form the expected paths are built
// in. The characters are copied one by one because a std::u8string does not convert to
// std::string.
std::string Utf8(const fs::path& p) {
    const std::u8string s = p.generic_u8string();
    return std::string(s.begin(), s.end());
}

TEST(PosixOnly, SkippedOnWindows) {
    GTEST_SKIP() << "datadir_posix_test.cpp (the Linux rule: XDG folders, /usr, file modes) and "
                    "settings_posix_test.cpp (writers in forked processes) need POSIX";
}

class WindowsDataDir : public ::testing::Test {
  protected:
    void SetUp() override {
        // The random number keeps folders of separate runs apart, and the Cyrillic prefix puts
        // every path of the test outside ASCII.
        root_ = fs::temp_directory_path() /
                fs::path(u8"Кадры_" + std::u8string(reinterpret_cast<const char8_t*>(
                                          std::to_string(std::random_device{}()).c_str())));
        fs::create_directories(root_ / "copy");
        fs::create_directories(root_ / "installed");
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a test looks for it.
        std::ofstream(root_ / "installed" / "uninstall.exe") << "MZ";
        fs::create_directories(root_ / "Program Files" / "Kronvel");
        // Only the path text is set here. No folder of this chain exists yet, so preparing the
        // data folder has to create each level.
        in_.AppData = Utf8(root_ / fs::path(u8"Иванова") / "AppData" / "Roaming");
        ::SetEnvironmentVariableW(L"ProgramFiles", (root_ / "Program Files").c_str());
    }
    void TearDown() override {
        // With an error code, a folder that cannot be removed does not throw out of the teardown.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    fs::path root_;
    DataDirInputs in_;
};

TEST_F(WindowsDataDir, AnInstalledCopyKeepsItsDataInAppData) {
    const std::string perUser = in_.AppData + "/Kronvel/";
    for (const fs::path& program : {root_ / "installed", root_ / "Program Files" / "Kronvel"}) {
        in_.ProgramDir = Utf8(program) + "/";
        EXPECT_FALSE(IsPortableProgramDir(in_.ProgramDir)) << in_.ProgramDir;
        const DataDir dir = ChooseDataDir(in_);
        EXPECT_EQ(dir.Kind, DataDirKind::PerUser) << in_.ProgramDir;
        EXPECT_EQ(dir.Path, perUser);
    }
    bool created = false;
    // After the loop ProgramDir still names the Program Files copy, so this is the choice just
    // checked.
    const DataDir dir = ChooseDataDir(in_);
    EXPECT_EQ(PrepareDataDir(dir, &created), "");
    EXPECT_TRUE(created);
    EXPECT_TRUE(
        fs::is_directory(root_ / fs::path(u8"Иванова") / "AppData" / "Roaming" / "Kronvel"));
    // The flag is still true from the first call, so this also shows that a call finding the
    // folder sets it back to false.
    EXPECT_EQ(PrepareDataDir(dir, &created), "");
    EXPECT_FALSE(created);
}

TEST_F(WindowsDataDir, APortableCopyKeepsItsDataBesideItself) {
    in_.ProgramDir = Utf8(root_ / "copy") + "/";
    const DataDir dir = ChooseDataDir(in_);
    EXPECT_EQ(dir.Kind, DataDirKind::Portable);
    EXPECT_EQ(dir.Path, in_.ProgramDir);
    // A data file makes any folder the data folder, an installed one too.
    std::ofstream(root_ / "installed" / "Kronvel.ini") << "[ANY]\r\n";
    EXPECT_TRUE(IsPortableProgramDir(Utf8(root_ / "installed") + "/"));
}

TEST_F(WindowsDataDir, AGivenFolderMayBeWrittenWithBackslashesAndTheProgramKnowsItsFolder) {
    in_.Given = Utf8(root_ / "copy");
    // The expected path has '/' separators and a closing '/', so the choice must convert the
    // separators and add the missing end.
    for (char& c : in_.Given)
        if (c == '/') c = '\\';
    const DataDir dir = ChooseDataDir(in_);
    EXPECT_EQ(dir.Kind, DataDirKind::Given);
    EXPECT_EQ(dir.Path, Utf8(root_ / "copy") + "/");
    EXPECT_EQ(CheckDataDirReadable(dir), "");
    const std::string self = RunningProgramDir();
    // Calling back() on an empty string is undefined, so the test has to stop here.
    ASSERT_FALSE(self.empty());
    EXPECT_EQ(self.back(), '/');
    // The bytes are UTF-8. A path made from plain char on Windows would be read in the ANSI code
    // page, hence the char8_t string.
    EXPECT_TRUE(fs::exists(fs::path(std::u8string(self.begin(), self.end())) / "test_settings.exe"))
        << self;
}

}  // namespace
}  // namespace kv
