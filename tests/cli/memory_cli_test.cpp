// kronvel-cli when memory runs out: one Russian line, exit status 2, no file changed.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "text/cp1251.h"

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
    const std::string kLine =
        "kronvel-cli: Недостаточно памяти: работа прервана, файлы не изменены\n";
    const auto run = [&](const std::string& args) {
        const std::string command = "ulimit -v 32768; exec '" + std::string(KV_CLI_PATH) +
                                    "' protocol " + args + " >" + Quoted("stdout") + " 2>" +
                                    Quoted("stderr");
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    const auto names = [&] {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(dir_))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    };
    const std::vector<std::string> files = {"big.txt", "old.txt", "stderr", "stdout"};

    // Printed on the terminal: the whole protocol is held, far beyond the limit.
    EXPECT_EQ(run(Quoted("big.txt")), 2);
    EXPECT_EQ(Read(Path("stderr")), kLine);

    // Saved over a file that exists: a run that may stream within the limit either ends whole
    // or, out of memory, with the line and the old file as it was. Never a broken file.
    const int status = run("-o " + Quoted("old.txt") + " " + Quoted("big.txt"));
    const std::string saved = Read(Path("old.txt"));
    if (status == 0) {
        EXPECT_EQ(Read(Path("stderr")), "");
        // 600,000 years 2000 of 366 days each, and the closing note.
        const std::string note = kv::Utf8ToCp1251(
            "ВНИМАНИЕ! если * (звездочка) - первый символ, то эта строка не расчитывается\r\n");
        EXPECT_TRUE(saved.ends_with(note)) << "the saved protocol is not whole";
        EXPECT_NE(saved.find(kv::Utf8ToCp1251("РЕЗУЛЬТАТ :> 219600000")), std::string::npos);
    } else {
        EXPECT_EQ(status, 2);
        EXPECT_EQ(Read(Path("stderr")), kLine);
        EXPECT_EQ(saved, "the file as it was\r\n");
    }
    EXPECT_EQ(names(), files);
#endif
}

}  // namespace
