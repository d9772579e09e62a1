#pragma once
// Another program holding a lock: a child process that takes the lock, says so on a pipe and
// keeps it until it is killed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "text/filelock.h"

namespace kv::testing {

// Returns once the child holds the lock at lockPath; the caller kills and reaps it.
inline pid_t ForkLockHolder(const std::string& lockPath) {
    using namespace std::chrono_literals;
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        FileLock lock;
        std::string error;
        const LockTiming timing{10s, 1h};
        if (lock.Acquire(lockPath, timing, error) != FileLock::Outcome::Locked) ::_exit(3);
        (void)!::write(ready[1], "L", 1);
        for (;;) ::pause();
    }
    char c = 0;
    ::close(ready[1]);
    EXPECT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    return pid;
}

}  // namespace kv::testing
