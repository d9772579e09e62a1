#pragma once
// The lock that every writer of a data folder takes around a read-change-write of its files, so
// that two windows, a window and kronvel-cli, or two clerks on one shared folder never write on
// top of each other's changes.
//
// The lock is a small file beside the data ("Kronvel.lock"): whoever puts it in place holds the
// lock, and removes it when done. It is made whole first (its owner written, its kernel lock
// taken) and then linked to its name, which fails while a lock file is there; where the file
// system has no hard links, it is created in place (an exclusive create) and filled after. The
// holder also keeps a kernel lock on the file (fcntl/flock; on Windows it would be LockFileEx on
// the same file), so that a waiter can tell at once that a holder was killed: the kernel dropped
// its lock, and the file is taken over. Where the file system has no kernel locks, and for a holder
// that hangs, a lock that stays held longer than the stale time (kLockStaleAfter, 10 seconds; a
// save holds it for milliseconds) is taken over too. A holder checks before it puts its result in
// place that the lock is still its own (StillHeld).

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

inline constexpr std::string_view kLockFileName = "Kronvel.lock";
// A lock held this long is taken for the lock of a hung or vanished holder.
inline constexpr std::chrono::milliseconds kLockStaleAfter{10000};
// How long a writer waits by default: longer than the stale time, so that a command-line run
// gets past a stale lock. The window asks for less (it must not freeze) and tries again later.
inline constexpr std::chrono::milliseconds kLockWaitDefault{12000};

// The lock file that guards the file at path: the one in the same folder.
std::string LockPathFor(const std::string& path);

// The steps of making and taking over the lock, for a test that stops a writer between any two.
enum class LockStep {
    Created,         // the new lock file exists, still under a temporary name
    OwnerWritten,    // it names its owner, not yet in place
    InPlace,         // it is the lock file
    OwnerRewritten,  // a killed holder's lock taken over: the new owner written over the old
    MovedAside,      // a dead or stale lock moved out of the way, not yet removed
};
// Called at each step (nullptr: nothing; the default).
void SetLockStepHook(void (*hook)(LockStep));

// How long writers of this process wait for the lock and when a held lock counts as stale.
struct LockTiming {
    std::chrono::milliseconds Wait = kLockWaitDefault;
    std::chrono::milliseconds StaleAfter = kLockStaleAfter;
};
// The process's timing (the window shortens the wait at start-up; tests shorten both).
LockTiming& DataLockTiming();

class FileLock {
  public:
    enum class Outcome {
        Locked,
        Busy,    // still held by another writer when the wait ran out
        Failed,  // the lock file cannot be created (no folder, no permission, ...)
    };

    FileLock() = default;
    ~FileLock() { Release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock file at lockPath, waiting up to timing.Wait. On Busy and Failed, error says
    // why (code page 1251, naming the folder).
    Outcome Acquire(const std::string& lockPath, const LockTiming& timing, std::string& error);
    Outcome Acquire(const std::string& lockPath, std::string& error) {
        return Acquire(lockPath, DataLockTiming(), error);
    }
    bool Held() const { return handle_ != -1; }
    // Whether the last Acquire found the lock held by a live (or hung) holder and waited.
    bool Waited() const { return waited_; }
    // The system's error number of the last Failed outcome.
    int Errno() const { return errno_; }
    // True while the lock file is still the one this object created (nobody took it over).
    bool StillHeld() const;
    // Removes the lock file (when it is still ours) and lets go of it.
    void Release();

  private:
    std::intptr_t handle_ = -1;  // the open lock file: a descriptor, or a Windows handle
    int errno_ = 0;
    bool waited_ = false;
    std::string path_;
};

// Shared by the systems' implementations.
namespace detail {
void LockStepReached(LockStep step);
std::string LockFolderOf(const std::string& path);
std::string LockFailedMessage(const std::string& lockPath, int err);
std::string LockBusyMessage(const std::string& lockPath);
}  // namespace detail

}  // namespace kv
