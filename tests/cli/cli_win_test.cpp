// What differs on Windows: arguments and file names in Cyrillic (the command line read as
// UTF-16), standard output to a file in UTF-8 with LF, and to a console as characters.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_process.h"
#include "text/utf16_win.h"

namespace kv::testing {
namespace {

namespace fs = std::filesystem;

TEST(PosixOnly, SkippedOnWindows) {
    GTEST_SKIP() << "datadir, encoding, files, import, kill, lookups, memory and sheet "
                    "(*_cli_posix_test.cpp): HOME and env, sh pipes, /dev files, fork and "
                    "signals, LD_PRELOAD, strace, file modes, symbolic links, FIFOs and sockets "
                    "are POSIX's; the Windows side of the files they write is tested by "
                    "test_text";
}

std::string Bytes(std::u8string_view s) {
    return std::string(s.begin(), s.end());
}
std::string Utf8(const fs::path& p) {
    return Bytes(p.u8string());
}

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class WindowsCli : public ::testing::Test {
  protected:
    void SetUp() override {
        // A clerk's documents folder, named in Cyrillic with a blank.
        dir_ = fs::temp_directory_path() /
               fs::path(u8"Иванова Кадры_" + std::u8string(reinterpret_cast<const char8_t*>(
                                                 std::to_string(ProcessId()).c_str())));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / fs::path(u8"Данные"));
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    int Run(const std::vector<std::string>& args, const std::string& in = "") {
        const int status =
            RunProgram(KV_CLI_PATH, args, in, Utf8(dir_ / "stdout"), Utf8(dir_ / "stderr"));
        out_ = ReadFile(dir_ / "stdout");
        err_ = ReadFile(dir_ / "stderr");
        return status;
    }
    fs::path dir_;
    std::string out_, err_;
};

// The folder named on the command line is the folder used: the year file is written there, and
// the folder's name comes back in UTF-8.
TEST_F(WindowsCli, CyrillicFolderInTheArgumentsRoundTrips) {
    const fs::path data = dir_ / fs::path(u8"Данные");
    ASSERT_EQ(Run({"holidays", "fill", "--dir", Utf8(data), "2024"}), 0) << err_;
    EXPECT_TRUE(fs::is_regular_file(data / "YE2024.ckv"));
    ASSERT_EQ(Run({"--version", "--dir", Utf8(data)}), 0) << err_;
    EXPECT_NE(out_.find(Bytes(u8"Папка данных: " + data.generic_u8string())), std::string::npos)
        << out_;
    // A count over that folder sees its holidays (8 of them in January 2024).
    ASSERT_EQ(Run({"month", "--dir", Utf8(data), "2024", "1"}), 0) << err_;
    EXPECT_NE(out_.find("Holidays=8\n"), std::string::npos) << out_;
}

// Input and output files named in Cyrillic; standard output to a file is UTF-8 with LF, the
// file written with -o keeps the input's code page 1251 and CR LF.
TEST_F(WindowsCli, CyrillicFilesAndLineEnds) {
    const fs::path input = dir_ / fs::path(u8"Расчет отпусков.txt");
    const fs::path output = dir_ / fs::path(u8"Итог.txt");
    std::ofstream(input, std::ios::binary) << "1 01.03.2001 10\r\n";
    const std::string data = Utf8(dir_ / fs::path(u8"Данные"));
    ASSERT_EQ(Run({"batch", "--dir", data, Utf8(input)}), 0) << err_;
    EXPECT_NE(out_.find("12.03.2001"), std::string::npos) << out_;
    EXPECT_EQ(out_.find('\r'), std::string::npos) << "CR in standard output";
    EXPECT_NE(out_.find(Bytes(u8"Дата2   |\n")), std::string::npos) << out_;
    ASSERT_EQ(Run({"batch", "--dir", data, "-o", Utf8(output), Utf8(input)}), 0) << err_;
    EXPECT_TRUE(out_.empty()) << out_;
    const std::string saved = ReadFile(output);
    EXPECT_NE(saved.find("12.03.2001"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\xC4\xE0\xF2\xE0\x32   |\r\n"), std::string::npos) << saved;
    // Standard input is read as bytes: its CR LF stays CR LF.
    ASSERT_EQ(Run({"batch", "--dir", data, "-o", "-", "-"}, Utf8(input)), 0) << err_;
    EXPECT_EQ(out_, saved);
}

}  // namespace
}  // namespace kv::testing

namespace kv::testing {
namespace {

// The variable that turns this program into the console test's helper: the file it reports to.
constexpr const wchar_t* kConsoleHelperVariable = L"KV_CLI_CONSOLE_REPORT";

// Run by the test below in a console of its own: kronvel-cli writes to that console, whose
// screen is then read back into the report (UTF-8), or "unreadable" when it cannot be.
TEST_F(WindowsCli, DISABLED_ConsoleHelper) {
    const wchar_t* report = ::_wgetenv(kConsoleHelperVariable);
    ASSERT_NE(report, nullptr);
    std::ofstream out(fs::path(report), std::ios::binary);
    ::SetConsoleOutputCP(866);  // cmd.exe's code page in Russia: no UTF-8
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE screen =
        ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      &inherit, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (screen == INVALID_HANDLE_VALUE || !::GetConsoleScreenBufferInfo(screen, &info)) {
        out << "unreadable";
        return;
    }
    const fs::path data = dir_ / fs::path(u8"Данные");
    std::wstring command =
        L"\"" + win::Utf16(KV_CLI_PATH) + L"\" --version --dir \"" + data.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = screen;
    startup.hStdError = screen;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(::CreateProcessW(win::Utf16(KV_CLI_PATH).c_str(), command.data(), nullptr, nullptr,
                                 TRUE, 0, nullptr, nullptr, &startup, &process));
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    // The whole screen: this helper's own report stands above the program's lines.
    std::wstring shown(static_cast<std::size_t>(info.dwSize.X) * info.dwSize.Y, L' ');
    DWORD read = 0;
    ASSERT_TRUE(::ReadConsoleOutputCharacterW(screen, shown.data(),
                                              static_cast<DWORD>(shown.size()), {0, 0}, &read));
    shown.resize(read);
    out << "exit " << code << "\n"
        << win::Utf8(shown) << "\n"
        << win::Utf8(data.generic_wstring()) << "\n";
}

// Standard output on a console: the console gets characters, whatever its code page.
TEST_F(WindowsCli, AConsoleGetsCharacters) {
    const fs::path report = dir_ / "console.txt";
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) +
                           L"\" --gtest_filter=WindowsCli.DISABLED_ConsoleHelper "
                           L"--gtest_also_run_disabled_tests";
    ::SetEnvironmentVariableW(kConsoleHelperVariable, report.c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const bool started = ::CreateProcessW(self, command.data(), nullptr, nullptr, FALSE,
                                          CREATE_NEW_CONSOLE, nullptr, nullptr, &startup, &process);
    ::SetEnvironmentVariableW(kConsoleHelperVariable, nullptr);
    ASSERT_TRUE(started) << ::GetLastError();
    ASSERT_EQ(::WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    DWORD code = 1;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    const std::string got = ReadFile(report);
    if (got == "unreadable")
        GTEST_SKIP() << "this console's screen cannot be read back (Wine without a display)";
    ASSERT_EQ(code, 0u) << got;
    // The lines: kronvel-cli's exit status, the screen, the data folder as it should read.
    const std::size_t first = got.find('\n'), last = got.rfind('\n', got.size() - 2);
    ASSERT_TRUE(first != std::string::npos && last > first) << got;
    EXPECT_EQ(got.substr(0, first), "exit 0");
    const std::string screen = got.substr(first + 1, last - first - 1);
    const std::string folder = got.substr(last + 1, got.size() - last - 2);
    EXPECT_NE(screen.find(Bytes(u8"Папка данных: ") + folder), std::string::npos) << screen;
}

}  // namespace
}  // namespace kv::testing
