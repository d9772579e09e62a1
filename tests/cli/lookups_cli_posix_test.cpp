// Year files are looked up only where the data folder has them: the folder's list is read once
// and a year it lacks costs no look-up (on a network share each one is a round trip). Watched
// with strace on the real program; skipped where strace is missing or may not trace.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "cli_fixture.h"

namespace kv {
namespace {

class Lookups : public testing::CliTest {
  protected:
    Lookups() : CliTest("kv_lookups_cli_") {}

    // Runs kronvel-cli under strace; the file system calls that name a year file and failed.
    int FailedYearLookups(const std::string& command, const std::string& arguments) {
        const std::string log = Path("trace");
        const std::string line = "strace -f -qq -e trace=%file -o '" + log + "' '" + KV_CLI_PATH +
                                 "' " + command + " " + arguments + " >'" + Path("stdout") +
                                 "' 2>'" + Path("stderr") + "'";
        const int status = std::system(line.c_str());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
        std::istringstream calls(Read(log));
        int failed = 0;
        for (std::string call; std::getline(calls, call);)
            if (call.find("/YE") != std::string::npos && call.find("= -1") != std::string::npos)
                ++failed;
        return failed;
    }
};

TEST_F(Lookups, ACountLooksUpOnlyTheYearFilesThere) {
    if (std::system("strace -qq -o /dev/null true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is missing or may not trace here";
    std::filesystem::create_directory(Path("data"));
    Write("data/YE2024.ckv", "01:> 1 2 3 4 5 6 7 8\r\n");
    // Steps and counts over centuries, with and without a year file on the way.
    Write("in.txt", "1 10.01.2024 30\n1 01.01.1700 100000\n2 01.01.1600 0 31.12.2400\n");
    const std::string args = "--dir '" + Path("data") + "' '" + Path("in.txt") + "'";
    EXPECT_EQ(FailedYearLookups("batch", args), 0) << Read(Path("trace"));
    EXPECT_EQ(FailedYearLookups("calc", "--dir '" + Path("data") + "' 01.01.1700 100000 ''"), 0)
        << Read(Path("trace"));
    EXPECT_EQ(FailedYearLookups("month", "--dir '" + Path("data") + "' 2031 5"), 0)
        << Read(Path("trace"));
}

}  // namespace
}  // namespace kv
