// kronvel-cli when memory runs out: one Russian line, exit status 2, no file changed.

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
};

TEST_F(MemoryCli, RunningOutOfMemoryEndsWithOneLineAndTouchesNothing) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves far more address space than any limit allows";
#else
    // 600,000 period lines: several times the memory the address space limit below leaves the
    // program once it has started.
    std::string line = "    1  01.01.2000  31.12.2000   +1.0:>\r\n", big;
    big.reserve(line.size() * 600000);
    for (int i = 0; i < 600000; ++i) big += line;
    Write("big.txt", big);
    Write("old.txt", "the file as it was\r\n");
    // The evaluated protocol printed on the terminal and saved over a file that exists.
    for (const std::string& args :
         {Quoted("big.txt"), "-o " + Quoted("old.txt") + " " + Quoted("big.txt")}) {
        const std::string command = "ulimit -v 32768; exec '" + std::string(KV_CLI_PATH) +
                                    "' protocol " + args + " >" + Quoted("stdout") + " 2>" +
                                    Quoted("stderr");
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << "killed by a signal: " << args;
        EXPECT_EQ(WEXITSTATUS(status), 2) << args;
        EXPECT_EQ(Read(Path("stderr")),
                  "kronvel-cli: Недостаточно памяти: работа прервана, файлы не изменены\n")
            << args;
        EXPECT_EQ(Read(Path("old.txt")), "the file as it was\r\n");
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"big.txt", "old.txt", "stderr", "stdout"}));
    }
#endif
}

}  // namespace
