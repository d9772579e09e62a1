// The window program's command line: --help and --version without any display, bad usage in
// one line, Qt's own options left to Qt.

#include "app/ui/commandline.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace kv::ui {
namespace {

// Checks the parser in-process, with no window or child process: each argument list goes straight
// to ReadCommandLine, and the returned action and text are compared. The accepted lists mix one
// and two dashes, and values given after "=" or as the next argument.
TEST(WindowCommandLine, QtOptionsRunAndOthersAreBadUsage) {
    const std::vector<std::vector<std::string>> run = {
        {},
        {"-platform", "offscreen", "-style", "fusion"},
        {"--platform=offscreen", "-reverse", "-qwindowgeometry", "800x600+0+0"},
        {"-stylesheet=a.qss", "--widgetcount"},
    };
    for (const auto& args : run) EXPECT_EQ(ReadCommandLine(args).Action, StartAction::Run);
    struct Case {
        std::vector<std::string> args;
        const char* text;
    } bad[] = {
        {{"--bogus"}, "kronvel: неизвестный параметр \"--bogus\" (см. kronvel --help)\n"},
        {{"-platform", "offscreen", "-x"}, "\"-x\""},
        {{"file.txt"}, "лишний аргумент \"file.txt\""},
        {{"-style"}, "у параметра -style нет значения"},
    };
    // The text is searched for as a fragment, so a case may give the whole message, as the first
    // does, or only the part that names the argument.
    for (const Case& c : bad) {
        const StartRequest r = ReadCommandLine(c.args);
        EXPECT_EQ(r.Action, StartAction::BadUsage) << c.text;
        EXPECT_NE(r.Text.find(c.text), std::string::npos) << r.Text;
    }
    EXPECT_EQ(ReadCommandLine({"-platform", "offscreen", "-h"}).Action, StartAction::Help);
    // The request for the version wins even though an unknown parameter comes before it.
    EXPECT_EQ(ReadCommandLine({"--bogus", "-V"}).Action, StartAction::Version);
}

// Without DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM, where Qt itself would abort.
int RunKronvel(const std::string& arguments, std::string& out, std::string& err) {
    // The process id keeps test processes running at the same time from overwriting each other's
    // output files.
    const std::string base = ::testing::TempDir() + "kv_window_cli_" + std::to_string(::getpid());
    // The program path and output files are quoted for the shell; the arguments are not, so the
    // shell splits them at spaces.
    const std::string line =
        "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" KV_KRONVEL_PATH "' " + arguments +
        " >'" + base + ".out' 2>'" + base + ".err'";
    const int status = std::system(line.c_str());
    const auto slurp = [](const std::string& path) {
        std::string text;
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            char block[4096];
            std::size_t n;
            while ((n = std::fread(block, 1, sizeof block, f)) > 0) text.append(block, n);
            std::fclose(f);
        }
        // Removed after reading, so the next run under the same name cannot pick up old output. A
        // file that never opened gives an empty string.
        std::remove(path.c_str());
        return text;
    };
    out = slurp(base + ".out");
    err = slurp(base + ".err");
    // std::system returns a wait status, not the exit code itself; -1 stands for a child that did
    // not exit normally, such as one ended by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(WindowCommandLine, HelpAndVersionNeedNoDisplay) {
    std::string out, err;
    EXPECT_EQ(RunKronvel("--help", out, err), 0) << err;
    EXPECT_EQ(out.rfind("использование: kronvel", 0), 0u) << out;
    for (std::size_t start = 0; start < out.size();) {
        const std::size_t end = out.find('\n', start);
        const std::string line = out.substr(start, end - start);
        // Counts characters, not bytes: UTF-8 continuation bytes (10xxxxxx) are skipped, so
        // "использование" is 26 bytes but counts as 13.
        EXPECT_LE(
            std::count_if(line.begin(), line.end(),
                          [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }),
            80)
            << line;
        start = end + 1;
    }
    EXPECT_EQ(err, "");
    EXPECT_EQ(RunKronvel("-V", out, err), 0) << err;
    EXPECT_EQ(out, std::string("kronvel ") + KV_VERSION + "\n");
    EXPECT_EQ(RunKronvel("--bogus", out, err), 2);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "kronvel: неизвестный параметр \"--bogus\" (см. kronvel --help)\n");
}

}  // namespace
}  // namespace kv::ui
