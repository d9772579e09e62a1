// What differs on Windows: attributes, a file that another process holds open, Cyrillic folder
// names, and a lock holder ended with TerminateProcess. The tests that need POSIX (modes,
// owners, symbolic links, fork and signals) are listed as skipped with their reason.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "text/filelock.h"
#include "text/textfile.h"
#include "text/utf16_win.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(PosixOnly, SkippedOnWindows) {
    GTEST_SKIP() << "filelock_posix_test.cpp, textfile_posix_test.cpp, cp1251_posix_test.cpp: "
                    "fork, signals, file modes and owners, symbolic links and glibc's iconv "
                    "are POSIX's; their Windows counterparts are tested here";
}

// The variable that turns this program into a helper of a test in another process.
constexpr const char* kHelperVariable = "KV_TEXT_WIN_HELPER";

// Its value (a path in UTF-8), read as UTF-16: the C library's getenv has the ANSI code page.
std::string HelperArgument() {
    const wchar_t* value = ::_wgetenv(win::Utf16(kHelperVariable).c_str());
    return value ? win::Utf8(value) : std::string();
}

std::string Utf8Path(const fs::path& p) {
    const std::u8string s = p.generic_u8string();
    return std::string(s.begin(), s.end());
}

class WindowsFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // A folder name in Cyrillic, as a clerk's documents folder has.
        dir_ = fs::temp_directory_path() /
               fs::path(u8"Иванова_Кадры_" + std::u8string(reinterpret_cast<const char8_t*>(
                                                 std::to_string(std::random_device{}()).c_str())));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        for (const auto& e : fs::recursive_directory_iterator(dir_))
            ::SetFileAttributesW(e.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        std::error_code ec;
        fs::remove_all(dir_, ec);
        for (PROCESS_INFORMATION& p : children_) {
            ::TerminateProcess(p.hProcess, 1);
            ::WaitForSingleObject(p.hProcess, 5000);
            ::CloseHandle(p.hProcess);
            ::CloseHandle(p.hThread);
        }
    }
    std::string Path(const std::u8string& name) const { return Utf8Path(dir_ / fs::path(name)); }

    // This test program again, running one helper test with its argument.
    PROCESS_INFORMATION Helper(const std::string& test, const std::string& argument) {
        wchar_t self[MAX_PATH] = {};
        ::GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=" +
                               win::Utf16(test) + L" --gtest_also_run_disabled_tests";
        ::SetEnvironmentVariableW(win::Utf16(kHelperVariable).c_str(),
                                  win::Utf16(argument).c_str());
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        EXPECT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                     nullptr, &startup, &info));
        ::SetEnvironmentVariableW(win::Utf16(kHelperVariable).c_str(), nullptr);
        children_.push_back(info);
        return info;
    }
    // Waits for the file a helper makes once it is ready.
    static bool WaitFor(const std::string& path) {
        for (int i = 0; i < 3000; ++i) {
            if (FileExists(path)) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    fs::path dir_;
    std::vector<PROCESS_INFORMATION> children_;
};

std::string Read(const std::string& path) {
    std::string bytes, error;
    EXPECT_TRUE(ReadFileBytes(path, bytes, error)) << error;
    return bytes;
}

TEST_F(WindowsFiles, ACyrillicFolderWorksForReadsSavesAndTheLock) {
    const std::string path = Path(u8"Праздники 2024.ckv");
    std::string error;
    FileLock lock;
    ASSERT_EQ(lock.Acquire(LockPathFor(path), error), FileLock::Outcome::Locked) << error;
    ASSERT_TRUE(WriteFileAtomic(path, "12.01", error)) << error;
    lock.Release();
    EXPECT_EQ(Read(path), "12.01");
    EXPECT_TRUE(fs::exists(dir_ / fs::path(u8"Праздники 2024.ckv")));
    for (const auto& e : fs::directory_iterator(dir_))
        EXPECT_EQ(e.path().filename(), fs::path(u8"Праздники 2024.ckv"))
            << "left behind: " << Utf8Path(e.path());
    LineReader reader;
    ASSERT_TRUE(reader.Open(path, error)) << error;
    std::string_view line;
    ASSERT_TRUE(reader.Next(line));
    EXPECT_EQ(line, "12.01");
}

TEST_F(WindowsFiles, ASaveKeepsTheAttributesAndRefusesAReadOnlyFile) {
    const std::string path = Path(u8"Kronvel.ini");
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(path, "old", error)) << error;
    const std::wstring wide = win::Utf16(path);
    ASSERT_TRUE(::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    ASSERT_TRUE(WriteFileAtomic(path, "new", error)) << error;
    EXPECT_EQ(Read(path), "new");
    const DWORD kept = ::GetFileAttributesW(wide.c_str());
    EXPECT_TRUE(kept & FILE_ATTRIBUTE_HIDDEN) << kept;

    ASSERT_TRUE(::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(WriteFileAtomic(path, "newer", error));
    EXPECT_NE(error.find("Kronvel.ini"), std::string::npos) << error;
    EXPECT_EQ(Read(path), "new");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// The helper: holds the file named by its argument open, letting nobody else write or delete
// it, until the file "<argument>.release" appears.
TEST(WindowsHelpers, DISABLED_HoldFileOpen) {
    const std::string target = HelperArgument();
    if (target.empty()) GTEST_SKIP() << "run by WindowsFiles tests only";
    const HANDLE h = ::CreateFileW(win::Utf16(target).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(target + ".held", "", error)) << error;
    for (int i = 0; i < 6000 && !FileExists(target + ".release"); ++i)
        std::this_thread::sleep_for(5ms);
    ::CloseHandle(h);
}

TEST_F(WindowsFiles, AFileAnotherProcessHoldsOpenStaysAsItIsAndTheCauseIsNamed) {
    const std::string path = Path(u8"YE2025.ckv");
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(path, "old", error)) << error;
    const PROCESS_INFORMATION holder = Helper("WindowsHelpers.DISABLED_HoldFileOpen", path);
    ASSERT_TRUE(WaitFor(path + ".held"));
    EXPECT_FALSE(WriteFileAtomic(path, "new", error));
    EXPECT_NE(error.find("YE2025.ckv"), std::string::npos) << error;
    EXPECT_EQ(Read(path), "old");
    ASSERT_TRUE(WriteFileAtomic(path + ".release", "", error)) << error;
    EXPECT_EQ(::WaitForSingleObject(holder.hProcess, 30000), WAIT_OBJECT_0);
    ASSERT_TRUE(WriteFileAtomic(path, "new", error)) << error;
    EXPECT_EQ(Read(path), "new");
}

// The helper: takes the lock named by its argument and holds it until it is ended.
TEST(WindowsHelpers, DISABLED_HoldLock) {
    const std::string lockPath = HelperArgument();
    if (lockPath.empty()) GTEST_SKIP() << "run by WindowsFiles tests only";
    FileLock lock;
    std::string error;
    ASSERT_EQ(lock.Acquire(lockPath, LockTiming{10s, 1h}, error), FileLock::Outcome::Locked);
    ASSERT_TRUE(WriteFileAtomic(lockPath + ".held", "", error)) << error;
    ::Sleep(INFINITE);
}

TEST_F(WindowsFiles, ALockHolderEndedWithTerminateProcessIsTakenOverAtOnce) {
    const std::string data = Path(u8"YE2024.ckv");
    const std::string lockPath = LockPathFor(data);
    for (int round = 0; round < 3; ++round) {
        const PROCESS_INFORMATION holder = Helper("WindowsHelpers.DISABLED_HoldLock", lockPath);
        ASSERT_TRUE(WaitFor(lockPath + ".held"));
        fs::remove(fs::u8path(lockPath + ".held"));
        FileLock lock;
        std::string error;
        // While it lives, the lock is its own.
        EXPECT_EQ(lock.Acquire(lockPath, LockTiming{100ms, 1h}, error), FileLock::Outcome::Busy);
        ASSERT_TRUE(::TerminateProcess(holder.hProcess, 9));
        ASSERT_EQ(::WaitForSingleObject(holder.hProcess, 30000), WAIT_OBJECT_0);
        ASSERT_EQ(lock.Acquire(lockPath, LockTiming{3s, 1h}, error), FileLock::Outcome::Locked)
            << error;
        EXPECT_FALSE(lock.Waited());
        EXPECT_TRUE(lock.StillHeld());
        lock.Release();
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 0);
    }
}

}  // namespace
}  // namespace kv
