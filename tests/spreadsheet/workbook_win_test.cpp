// The workbook's file on Windows: a workbook in a folder with a Cyrillic name, loaded, changed,
// stored with its copy and checked, and a workbook that another program holds open without
// letting anyone write it. The tests that need POSIX are listed as skipped with their reason.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "spreadsheet/xlsx_helpers.h"
#include "text/cp1251.h"
#include "text/textfile.h"
#include "text/utf16_win.h"
#include "xlsx/workbookfile.h"
#include "xlsx/xlsx.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(PosixOnly, SkippedOnWindows) {
    GTEST_SKIP() << "xlsx_posix_test.cpp, interop_posix_test.cpp: file modes and owners, "
                    "symbolic links, a folder closed by its mode, the memory read from /proc, "
                    "fork and LibreOffice are POSIX's; their Windows counterparts are tested here";
}

// The variable that turns this program into a helper of a test in another process.
constexpr const char* kHelperVariable = "KV_SHEET_WIN_HELPER";

std::string HelperArgument() {
    const wchar_t* value = ::_wgetenv(win::Utf16(kHelperVariable).c_str());
    return value ? win::Utf8(value) : std::string();
}

std::string Utf8(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

class WindowsWorkbook : public ::testing::Test {
  protected:
    void SetUp() override {
        // A clerk's documents folder, as Windows names it for a user called Иванова.
        root_ = fs::temp_directory_path() /
                fs::path(u8"kronvel-" + std::u8string(reinterpret_cast<const char8_t*>(
                                            std::to_string(std::random_device{}()).c_str())));
        dir_ = root_ / fs::path(u8"Иванова") / fs::path(u8"Документы") / fs::path(u8"Кадры");
        fs::create_directories(dir_);
    }
    void TearDown() override {
        for (PROCESS_INFORMATION& p : children_) {
            ::TerminateProcess(p.hProcess, 1);
            ::WaitForSingleObject(p.hProcess, 5000);
            ::CloseHandle(p.hProcess);
            ::CloseHandle(p.hThread);
        }
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    // The fixture copied into the folder under a Cyrillic name; its path in UTF-8.
    std::string Copy(const std::string& fixture, const std::u8string& as) {
        fs::copy_file(fs::u8path(test::FixturePath(fixture)), dir_ / fs::path(as));
        return Utf8(dir_ / fs::path(as));
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            names.push_back(Utf8(e.path().filename()));
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::string Read(const std::string& path) {
        std::string bytes, error;
        EXPECT_TRUE(ReadFileBytes(path, bytes, error)) << Cp1251ToUtf8(error);
        return bytes;
    }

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
    static bool WaitFor(const std::string& path) {
        for (int i = 0; i < 3000; ++i) {
            if (FileExists(path)) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    fs::path root_, dir_;
    std::vector<PROCESS_INFORMATION> children_;
};

TEST_F(WindowsWorkbook, AWorkbookInACyrillicFolderLoadsSavesAndKeepsItsCopy) {
    const std::string path = Copy("calc_example.xlsx", u8"Табель.xlsx");
    std::string error;
    ASSERT_TRUE(CheckWorkbookFile(path, error)) << Cp1251ToUtf8(error);
    {
        XlsxWorkbook wb;
        ASSERT_TRUE(wb.Load(path, error)) << Cp1251ToUtf8(error);
        wb.WriteCell(2, 5, KV_TEXT("Петрова"));
        ASSERT_TRUE(wb.Save(error, WorkbookBackupPath(path))) << Cp1251ToUtf8(error);
        EXPECT_EQ(wb.BackupWritten(), Utf8(dir_ / fs::path(u8"Табель.before-kronvel.xlsx")));
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"Табель.before-kronvel.xlsx", "Табель.xlsx"}));
    EXPECT_EQ(Read(Utf8(dir_ / fs::path(u8"Табель.before-kronvel.xlsx"))),
              Read(test::FixturePath("calc_example.xlsx")));
    XlsxWorkbook back;
    ASSERT_TRUE(back.Load(path, error)) << Cp1251ToUtf8(error);
    EXPECT_EQ(back.ReadCell(2, 5), KV_TEXT("Петрова"));

    // A file missing from the folder, and the folder itself named as a workbook, are told apart
    // from a file that cannot be read, with the Cyrillic name spelled right.
    XlsxWorkbook none;
    EXPECT_FALSE(none.Load(Utf8(dir_ / fs::path(u8"Отпуск.xlsx")), error));
    EXPECT_EQ(Cp1251ToUtf8(error),
              "Файл «" + Utf8(dir_ / fs::path(u8"Отпуск.xlsx")) + "» не найден.");
    EXPECT_FALSE(none.Load(Utf8(dir_), error));
    EXPECT_EQ(Cp1251ToUtf8(error), "«" + Utf8(dir_) + "» - не файл книги.");
}

// The helper: holds the file named by its argument open as a spreadsheet program does, letting
// others read it but nobody write or delete it, until the file "<argument>.release" appears.
TEST(WindowsHelpers, DISABLED_HoldWorkbookOpen) {
    const std::string target = HelperArgument();
    if (target.empty()) GTEST_SKIP() << "run by WindowsWorkbook tests only";
    const HANDLE h = ::CreateFileW(win::Utf16(target).c_str(), GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(target + ".held", "", error)) << error;
    for (int i = 0; i < 6000 && !FileExists(target + ".release"); ++i)
        std::this_thread::sleep_for(5ms);
    ::CloseHandle(h);
}

TEST_F(WindowsWorkbook, AWorkbookAnotherProgramHoldsOpenIsLeftAsItWasWithTheCauseNamed) {
    const std::string path = Copy("calc_example.xlsx", u8"Отпуска.xlsx");
    const std::string original = Read(path);
    const PROCESS_INFORMATION holder = Helper("WindowsHelpers.DISABLED_HoldWorkbookOpen", path);
    ASSERT_TRUE(WaitFor(path + ".held"));
    fs::remove(fs::u8path(path + ".held"));

    std::string error;
    XlsxWorkbook wb;
    ASSERT_TRUE(wb.Load(path, error)) << "reading is allowed: " << Cp1251ToUtf8(error);
    wb.WriteCell(2, 5, "1");
    EXPECT_FALSE(wb.Save(error, WorkbookBackupPath(path)));
    const std::string message = Cp1251ToUtf8(error);
    EXPECT_EQ(message.rfind("Не удалось сохранить книгу «" + path + "»", 0), 0u) << message;
    EXPECT_NE(message.find("файл занят другой программой; книга не изменена. Закройте ее"),
              std::string::npos)
        << message;
    EXPECT_EQ(Read(path), original);
    EXPECT_EQ(Names(), std::vector<std::string>{"Отпуска.xlsx"}) << "no copy is written either";

    // Once the program lets it go, the same workbook stores its changes.
    std::string ignored;
    ASSERT_TRUE(WriteFileAtomic(path + ".release", "", ignored));
    EXPECT_EQ(::WaitForSingleObject(holder.hProcess, 30000), WAIT_OBJECT_0);
    fs::remove(fs::u8path(path + ".release"));
    ASSERT_TRUE(wb.Save(error, WorkbookBackupPath(path))) << Cp1251ToUtf8(error);
    EXPECT_EQ(Read(Utf8(dir_ / fs::path(u8"Отпуска.before-kronvel.xlsx"))), original);
    XlsxWorkbook back;
    ASSERT_TRUE(back.Load(path, error)) << Cp1251ToUtf8(error);
    EXPECT_EQ(back.ReadCell(2, 5), "1");
}

}  // namespace
}  // namespace kv
