// The data folder's lock between real processes: it excludes, it survives holders killed with
// SIGKILL without anybody waiting, it is taken over from a holder that hangs past the stale time
// (and that holder notices), and a window-length wait ends in a message naming the folder.

#include "text/filelock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "text/lock_holder.h"

namespace kv {
namespace {

using namespace std::chrono_literals;

class LockFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kvlock.XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        lock_ = LockPathFor(dir_ + "/YE2024.ckv");
    }
    void TearDown() override {
        for (pid_t pid : children_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // A child that takes the lock, says so on a pipe, and then holds it until killed.
    pid_t Holder() {
        const pid_t pid = testing::ForkLockHolder(lock_);
        children_.push_back(pid);
        return pid;
    }

    std::string dir_;
    std::string lock_;
    std::vector<pid_t> children_;
};

int Counter(const std::string& path) {
    std::ifstream in(path);
    int n = 0;
    in >> n;
    return n;
}

TEST_F(LockFolder, ProcessesNeverOverlapAndKilledHoldersBlockNobody) {
    // Each writer increments a counter in place (a read and a separate write: any overlap loses
    // an increment) while other children take the lock and are killed holding it.
    const std::string counter = dir_ + "/counter";
    std::ofstream(counter) << 0;
    constexpr int kWriters = 4, kRounds = 150;
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const LockTiming timing{20s, 1h};  // only a killed holder's lock may be passed
            for (int i = 0; i < kRounds; ++i) {
                FileLock lock;
                std::string error;
                if (lock.Acquire(lock_, timing, error) != FileLock::Outcome::Locked) ::_exit(2);
                const int n = Counter(counter);
                std::this_thread::sleep_for(std::chrono::microseconds(50));
                std::ofstream(counter, std::ios::trunc) << n + 1;
                if (!lock.StillHeld()) ::_exit(4);
            }
            ::_exit(0);
        }
        writers.push_back(pid);
    }
    for (int k = 0; k < 5; ++k) {
        const pid_t holder = Holder();
        std::this_thread::sleep_for(20ms);
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
        children_.pop_back();
    }
    for (pid_t pid : writers) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_EQ(Counter(counter), kWriters * kRounds);
    // The lock of the last holder killed is passed at once, without waiting for the stale time.
    FileLock lock;
    std::string error;
    EXPECT_EQ(lock.Acquire(lock_, LockTiming{2s, 1h}, error), FileLock::Outcome::Locked) << error;
    lock.Release();
    EXPECT_FALSE(std::filesystem::exists(lock_));
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
        EXPECT_EQ(entry.path().filename(), "counter") << "left behind: " << entry.path();
}

// The step at which a writer stops itself (SIGKILL) in the kill test.
LockStep stopAt = LockStep::Created;
void StopAtStep(LockStep step) {
    if (step == stopAt) ::raise(SIGKILL);
}

TEST_F(LockFolder, AWriterKilledAtAnyMomentLeavesALockTakenAtOnceAndNothingElse) {
    // Writers killed at each step of taking the lock (by themselves) and at random moments of a
    // run of saves (from outside): after every kill the next writer takes the lock without
    // waiting for it (the folder has kernel locks), and once it is done nothing is left.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    std::mt19937 random(std::random_device{}());
    const LockStep steps[] = {LockStep::Created, LockStep::OwnerWritten, LockStep::InPlace,
                              LockStep::OwnerRewritten, LockStep::MovedAside};
    for (int trial = 0; trial < 60; ++trial) {
        const bool byStep = trial % 2 == 0;
        stopAt = steps[(trial / 2) % std::size(steps)];
        pid_t hung = -1;
        LockTiming timing{10s, 1h};
        if (byStep && stopAt == LockStep::OwnerRewritten) {
            // A killed holder's lock, to be taken over in place.
            std::ofstream(lock_) << host << " 999999999 1\n";
        } else if (byStep && stopAt == LockStep::MovedAside) {
            hung = Holder();  // a hung holder, whose lock is moved aside after the stale time
            timing.StaleAfter = 50ms;
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (byStep) SetLockStepHook(StopAtStep);
            for (int i = 0; i < 100000; ++i) {
                FileLock lock;
                std::string error;
                if (lock.Acquire(lock_, timing, error) != FileLock::Outcome::Locked) ::_exit(3);
            }
            ::_exit(byStep ? 4 : 0);
        }
        if (!byStep) {
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 5000));
            ::kill(pid, SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "trial " << trial << ": " << status;
        if (hung > 0) {
            ::kill(hung, SIGKILL);
            ::waitpid(hung, nullptr, 0);
            children_.pop_back();
        }
        FileLock lock;
        std::string error;
        ASSERT_EQ(lock.Acquire(lock_, LockTiming{3s, 1h}, error), FileLock::Outcome::Locked)
            << "trial " << trial << ": " << error;
        EXPECT_FALSE(lock.Waited()) << "trial " << trial << " (step " << int(stopAt) << ")";
        lock.Release();
        for (const auto& entry : std::filesystem::directory_iterator(dir_))
            ADD_FAILURE() << "trial " << trial << " left behind: " << entry.path();
    }
}

TEST_F(LockFolder, ALiveHolderMakesAShortWaitEndWithTheFolderNamed) {
    Holder();
    FileLock lock;
    std::string error;
    EXPECT_EQ(lock.Acquire(lock_, LockTiming{200ms, 1h}, error), FileLock::Outcome::Busy);
    EXPECT_NE(error.find(dir_), std::string::npos) << error;
    EXPECT_FALSE(lock.Held());
}

TEST_F(LockFolder, AHungHolderIsTakenOverAfterTheStaleTimeAndKnowsIt) {
    int go[2], result[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(result), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        FileLock lock;
        std::string error;
        if (lock.Acquire(lock_, LockTiming{10s, 1h}, error) != FileLock::Outcome::Locked)
            ::_exit(3);
        (void)!::write(result[1], "L", 1);
        char c;
        (void)!::read(go[0], &c, 1);  // hangs here until told
        const char held = lock.StillHeld() ? 'y' : 'n';
        lock.Release();  // must not remove the new holder's lock file
        (void)!::write(result[1], &held, 1);
        ::_exit(0);
    }
    children_.push_back(pid);
    char c = 0;
    ASSERT_EQ(::read(result[0], &c, 1), 1);

    // Seen held across two tries (a window gives up and tries again): the time adds up.
    FileLock lock;
    std::string error;
    EXPECT_EQ(lock.Acquire(lock_, LockTiming{150ms, 400ms}, error), FileLock::Outcome::Busy);
    EXPECT_EQ(lock.Acquire(lock_, LockTiming{2s, 400ms}, error), FileLock::Outcome::Locked)
        << error;
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    ASSERT_EQ(::read(result[0], &c, 1), 1);
    EXPECT_EQ(c, 'n');
    EXPECT_TRUE(lock.StillHeld());
}

TEST_F(LockFolder, LeftoversOfDeadHoldersAreTakenOver) {
    // A holder killed before it wrote who it is leaves an empty file: passed after the stale
    // time. One that names its owner and has no kernel lock on it (its holder was killed, or,
    // where the file system has no kernel locks, names a process gone): passed at once.
    std::ofstream(lock_).flush();
    FileLock lock;
    std::string error;
    EXPECT_EQ(lock.Acquire(lock_, LockTiming{3s, 200ms}, error), FileLock::Outcome::Locked)
        << error;
    lock.Release();

    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    std::ofstream(lock_) << host << " " << gone << " 1\n";
    EXPECT_EQ(lock.Acquire(lock_, LockTiming{3s, 1h}, error), FileLock::Outcome::Locked) << error;
}

TEST_F(LockFolder, AFolderThatCannotHoldTheLockFileFails) {
    FileLock lock;
    std::string error;
    EXPECT_EQ(lock.Acquire(dir_ + "/missing/" + std::string(kLockFileName), error),
              FileLock::Outcome::Failed);
    EXPECT_EQ(lock.Errno(), ENOENT);
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

}  // namespace
}  // namespace kv
