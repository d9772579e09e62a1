// kronvel-cli when memory runs out: one Russian line, exit status 2, no file changed. An
// allocator preloaded into the program (shim/failing_alloc.cpp) refuses every block from a given
// size on, so the failure comes at the same place on every run and on every machine.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"

namespace {

class MemoryCli : public kv::testing::CliTest {
  protected:
    MemoryCli() : CliTest("kv_memory_cli_") {}

    // kronvel-cli with the arguments (quoted), every allocation of limit bytes or more refused.
    int RunStarved(const std::string& arguments, long limit = 100000) {
        const std::string command = std::string("LD_PRELOAD='") + KV_FAILING_ALLOC_PATH +
                                    "' KV_FAIL_ALLOC_FROM=" + std::to_string(limit) + " '" +
                                    KV_CLI_PATH + "' " + arguments + " >" + Quoted("stdout") +
                                    " 2>" + Quoted("stderr");
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

const char* const kOutOfMemory =
    "kronvel-cli: Недостаточно памяти: работа прервана, файлы не изменены\n";

TEST_F(MemoryCli, FailedAllocationEndsWithOneLineAndTouchesNothing) {
#if KV_CLI_ASAN
    GTEST_SKIP() << "the sanitizer's allocator cannot be replaced by a preloaded one";
#else
    Write("old.txt", "the file as it was\r\n");
    // A protocol and a batch of one line of 900,000 bytes: the line alone needs a block beyond
    // what the allocator grants, however the file is read.
    const std::string longLine =
        "    1  01.01.2000  31.12.2000   +1.0:> " + std::string(900000, 'x') + "\r\n";
    Write("long.txt", longLine);
    const std::vector<std::string> files = {"long.txt", "old.txt", "stderr", "stdout"};
    for (const std::string command : {"protocol", "batch"}) {
        EXPECT_EQ(RunStarved(command + " -o " + Quoted("old.txt") + " " + Quoted("long.txt")), 2)
            << command;
        EXPECT_EQ(Read(Path("stderr")), kOutOfMemory) << command;
        EXPECT_EQ(Read(Path("old.txt")), "the file as it was\r\n") << command;
        EXPECT_EQ(Names(), files) << command;
    }
    // The preloaded allocator itself does no harm: with a limit no run reaches, the same runs go
    // through.
    EXPECT_EQ(RunStarved("protocol -o " + Quoted("new.txt") + " " + Quoted("long.txt"), 1L << 30),
              0)
        << Read(Path("stderr"));
#endif
}

// An argument of 120,000 bytes fails while the command line is copied, before any command runs
// and outside any handler of the commands: the same line and status, not an abort.
TEST_F(MemoryCli, FailedAllocationOutsideTheCommandsEndsTheSameWay) {
#if KV_CLI_ASAN
    GTEST_SKIP() << "the sanitizer's allocator cannot be replaced by a preloaded one";
#else
    EXPECT_EQ(RunStarved("calc " + std::string(120000, '1')), 2);
    EXPECT_EQ(Read(Path("stderr")), kOutOfMemory);
#endif
}

}  // namespace
