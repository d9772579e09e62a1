// The settings file written by several processes at once (fork).

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "settings/settings_fixture.h"

namespace kv {
namespace {

TEST_F(SettingsTest, ProcessesWritingDifferentKeysKeepBoth) {
    Put("; shared\r\n[Excel]\r\nFileName=book.xlsx\r\n");
    constexpr int kRounds = 80;
    std::vector<pid_t> children;
    for (const char* key : {"Mode", "Condition"}) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::string error;
            for (int i = 1; i <= kRounds; ++i)
                if (!IniWriteInteger(path_, "ANY", key, i, error)) ::_exit(2);
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const SettingsFile file(path_);
    EXPECT_EQ(file.ReadInteger("ANY", "Mode", 0), kRounds);
    EXPECT_EQ(file.ReadInteger("ANY", "Condition", 0), kRounds);
    EXPECT_EQ(file.ReadString("Excel", "FileName", ""), "book.xlsx");
    EXPECT_EQ(Get().rfind("; shared\r\n", 0), 0u);
}

// A window writes only the choices it changed; another window's choice of another key stays,
// and keys the file lacks are written with this window's values.

}  // namespace
}  // namespace kv
