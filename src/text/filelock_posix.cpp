// The data folder's lock on POSIX systems: a link into place decides who holds it, a kernel lock on
// it tells waiters that its holder is still alive, and a lock held past the stale time is taken
// over.

#include "text/filelock.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "text/cp1251.h"
#include "text/systemcause.h"

namespace kv {

namespace {

using Clock = std::chrono::steady_clock;

// Takes a kernel lock on fd without waiting: 0 when taken, EWOULDBLOCK when another holds it,
// another error when the file system has no such locks. An open-file-description lock belongs
// to this open file alone (two locks of one process exclude each other, and closing some other
// descriptor of the file does not drop it); kernels without it get flock, which behaves alike.
int TryKernelLock(int fd, bool exclusive) {
#ifdef F_OFD_SETLK
    struct flock fl {};
    fl.l_type = static_cast<short>(exclusive ? F_WRLCK : F_RDLCK);
    fl.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return 0;
    const int err = errno;
    if (err == EAGAIN || err == EACCES) return EWOULDBLOCK;
    if (err != EINVAL) return err;
#endif
    if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return 0;
    return errno == EWOULDBLOCK ? EWOULDBLOCK : errno;
}

std::string HostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return "?";
    return name;
}

std::string RandomTag() {
    static std::mt19937_64 random(std::random_device{}() ^ static_cast<std::uint64_t>(::getpid())
                                                               << 20);
    static std::mutex mutex;
    std::lock_guard<std::mutex> guard(mutex);
    return std::to_string(random());
}

// What the holder writes into the lock file: who it is, for a person looking at a stuck lock,
// and a tag that tells this hold from any earlier one.
std::string OwnerText() {
    return HostName() + " " + std::to_string(::getpid()) + " " + RandomTag() + "\n";
}

// The lock file as a waiter last saw it held: the same file with the same owner, first seen
// then. Kept for the process, so that a window that gives up waiting and tries again later
// still knows how long the lock has been held.
struct Sighting {
    dev_t Dev = 0;
    ino_t Ino = 0;
    std::string Owner;
    Clock::time_point First;
};
std::mutex sightingsMutex;
std::map<std::string, Sighting> sightings;

Clock::duration HeldFor(const std::string& path, const struct stat& st, const std::string& owner) {
    std::lock_guard<std::mutex> guard(sightingsMutex);
    const Clock::time_point now = Clock::now();
    Sighting& s = sightings[path];
    if (s.Dev != st.st_dev || s.Ino != st.st_ino || s.Owner != owner) {
        s = Sighting{st.st_dev, st.st_ino, owner, now};
    }
    return now - s.First;
}

constexpr std::string_view kAsideMark = ".stale-";  // a lock moved out of the way
constexpr std::string_view kNewMark = ".new-";      // a lock being made, before it is in place

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Moves a lock file that was judged dead or stale out of the way, unless the name meanwhile
// names another file (a fresh lock): that one is put back at once, and its holder, which
// finds its file under another name for that moment, waits for it (StillHeld). A put-back that
// fails (a third lock is in place by then) is a take-over that failed: the caller looks again.
// A kill between the two steps leaves the name aside, which the next writer removes.
void Evict(const std::string& path, const struct stat& judged) {
    const std::string aside = path + std::string(kAsideMark) + RandomTag();
    if (::rename(path.c_str(), aside.c_str()) != 0) return;  // gone already
    detail::LockStepReached(LockStep::MovedAside);
    struct stat st {};
    if (::lstat(aside.c_str(), &st) == 0 && !SameFile(st, judged)) {
        if (::link(aside.c_str(), path.c_str()) != 0) {
            // Nothing to put back into: the name is another writer's now.
        }
    }
    ::unlink(aside.c_str());
}

// The holder of a lock file on this machine whose process is gone: for file systems without
// kernel locks, where nothing else tells.
bool OwnerDeadHere(const std::string& owner) {
    const std::size_t blank = owner.find(' ');
    if (blank == std::string::npos || owner.substr(0, blank) != HostName()) return false;
    const long pid = std::strtol(owner.c_str() + blank + 1, nullptr, 10);
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

enum class Verdict { Gone, Held, Free, Taken };

// Looks at a lock file held by someone else: gone already, still held, free to take (it was moved
// aside), or taken over in place (taken: the descriptor, now holding it). A lock file whose owner
// is written and that no kernel lock holds belongs to a killed holder: the first waiter to lock it
// takes it over as it is, so that no other writer's fresh lock file is ever moved.
Verdict Examine(const std::string& path, const LockTiming& timing, int& taken) {
    bool writable = true;
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == EACCES) {
        writable = false;
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    struct stat st {
    }, named{};
    if (fd < 0) {
        if (errno == ENOENT) return Verdict::Gone;
        // Unreadable to us: only its age can tell.
        if (::lstat(path.c_str(), &st) != 0) return Verdict::Gone;
        if (HeldFor(path, st, {}) < timing.StaleAfter) return Verdict::Held;
        Evict(path, st);
        return Verdict::Free;
    }
    char buffer[512];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
    const std::string owner(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    ::fstat(fd, &st);
    // An empty one may be a holder that has just created it and not yet locked it.
    if (!owner.empty()) {
        const int probe = TryKernelLock(fd, writable);
        const bool still = ::lstat(path.c_str(), &named) == 0 && SameFile(st, named);
        if (probe == 0) {
            if (!still) {  // its holder has just let it go
                ::close(fd);
                return Verdict::Gone;
            }
            if (writable) {
                // The new owner over the old one, then the rest cut off: a kill in between
                // leaves a file that still names an owner and holds no kernel lock, which the
                // next waiter takes over at once as it took this one.
                const std::string mine = OwnerText();
                if (::pwrite(fd, mine.data(), mine.size(), 0) ==
                    static_cast<ssize_t>(mine.size())) {
                    detail::LockStepReached(LockStep::OwnerRewritten);
                    if (::ftruncate(fd, static_cast<off_t>(mine.size())) == 0) {
                        taken = fd;
                        return Verdict::Taken;
                    }
                }
            }
            ::close(fd);
            Evict(path, st);
            return Verdict::Free;
        }
        if (probe != EWOULDBLOCK && still && OwnerDeadHere(owner)) {
            ::close(fd);
            Evict(path, st);
            return Verdict::Free;
        }
    }
    ::close(fd);
    if (HeldFor(path, st, owner) < timing.StaleAfter) return Verdict::Held;
    if (::lstat(path.c_str(), &named) != 0 || !SameFile(st, named)) return Verdict::Gone;
    Evict(path, st);
    return Verdict::Free;
}

}  // namespace

namespace {

// Removes what killed writers left beside the lock: lock files made but never put in place, and
// lock files moved aside but not yet removed. Such a file is left alone while a live process
// holds a kernel lock on it (a writer making its lock, or a fresh lock that an evictor is
// putting back); where the file system has no kernel locks, while its owner lives here and it is
// younger than the stale time. One made a moment ago may still be empty: it waits that long too.
void RemoveLeftovers(const std::string& lockPath, const LockTiming& timing) {
    const std::string folder = detail::LockFolderOf(lockPath);
    const std::string lockName = lockPath.substr(lockPath.rfind('/') + 1);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const auto now = std::chrono::system_clock::now();
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() <= lockName.size() || !name.starts_with(lockName)) continue;
        const std::string_view mark = name.substr(lockName.size());
        if (!mark.starts_with(kNewMark) && !mark.starts_with(kAsideMark)) continue;
        const int fd = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        struct stat st {
        }, named{};
        char buffer[512];
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
        const std::string owner(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
        const bool statted = ::fstat(fd, &st) == 0;
        const auto modified = std::chrono::system_clock::time_point(
            std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec));
        const bool old = statted && now - modified > timing.StaleAfter;
        const int probe = TryKernelLock(fd, false);
        const bool dead = probe == 0 ? (!owner.empty() || old)
                                     : probe != EWOULDBLOCK && (old || OwnerDeadHere(owner));
        if (statted && dead &&
            ::fstatat(::dirfd(dir), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(st, named))
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

// The lock file made as it must be found: it names its owner and holds its kernel lock before
// it is ever in place. Both go into a file without a name (or, where the system has none, under
// a temporary name), which is then linked to the lock's name (a link fails while a lock file is
// there), so a killed writer leaves either no lock file or one that the next writer takes over
// at once. 0 and the descriptor when the lock is ours, EEXIST while another lock file is in
// place, or the error.
int PlaceNewLock(const std::string& lockPath, int& placed) {
    placed = -1;
    std::string temp;
    int fd = -1;
    static const bool procFd = ::access("/proc/self/fd", X_OK) == 0;
    if (procFd)
        fd = ::open(detail::LockFolderOf(lockPath).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = lockPath + std::string(kNewMark) + RandomTag();
        fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST) return errno;
    }
    if (fd < 0) return EEXIST;
    detail::LockStepReached(LockStep::Created);
    // Another writer clearing leftovers may be probing a named one this very moment; its probe
    // lets go at once.
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int r = TryKernelLock(fd, true);
        if (r != EWOULDBLOCK) break;  // taken, or no kernel locks here
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const std::string owner = OwnerText();
    int err = 0;
    if (::pwrite(fd, owner.data(), owner.size(), 0) != static_cast<ssize_t>(owner.size()))
        err = errno != 0 ? errno : ENOSPC;
    detail::LockStepReached(LockStep::OwnerWritten);
    if (err == 0) {
        const int linked = temp.empty()
                               ? ::linkat(AT_FDCWD, ("/proc/self/fd/" + std::to_string(fd)).c_str(),
                                          AT_FDCWD, lockPath.c_str(), AT_SYMLINK_FOLLOW)
                               : ::link(temp.c_str(), lockPath.c_str());
        if (linked != 0) err = errno;
    }
    if (err == 0) detail::LockStepReached(LockStep::InPlace);
    if (!temp.empty()) ::unlink(temp.c_str());
    if (err != 0) {
        ::close(fd);
        return err;
    }
    placed = fd;
    return 0;
}

// Where the file system has no hard links: the lock file is created in place and its owner
// written after; a kill between the two leaves an empty file that waits out the stale time.
int CreateLockInPlace(const std::string& lockPath, int& placed) {
    placed = -1;
    const int fd =
        ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return errno;
    detail::LockStepReached(LockStep::Created);
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (TryKernelLock(fd, true) != EWOULDBLOCK) break;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const std::string owner = OwnerText();
    if (::pwrite(fd, owner.data(), owner.size(), 0) != static_cast<ssize_t>(owner.size())) {
        const int err = errno != 0 ? errno : ENOSPC;
        ::close(fd);
        ::unlink(lockPath.c_str());
        return err;
    }
    placed = fd;
    return 0;
}

bool NoHardLinks(int err) {
    return err == EPERM || err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS || err == EMLINK;
}

}  // namespace

FileLock::Outcome FileLock::Acquire(const std::string& lockPath, const LockTiming& timing,
                                    std::string& error) {
    Release();
    error.clear();
    errno_ = 0;
    waited_ = false;
    RemoveLeftovers(lockPath, timing);
    const Clock::time_point deadline = Clock::now() + timing.Wait;
    auto pause = std::chrono::milliseconds(2);
    bool hardLinks = true;
    for (;;) {
        int fd = -1;
        int err = hardLinks ? PlaceNewLock(lockPath, fd) : CreateLockInPlace(lockPath, fd);
        if (hardLinks && NoHardLinks(err)) {
            hardLinks = false;
            err = CreateLockInPlace(lockPath, fd);
        }
        if (err == 0) {
            handle_ = fd;
            path_ = lockPath;
            return Outcome::Locked;
        }
        if (err != EEXIST) {
            errno_ = err;
            error = detail::LockFailedMessage(lockPath, err);
            return Outcome::Failed;
        }
        int taken = -1;
        const Verdict verdict = Examine(lockPath, timing, taken);
        if (verdict == Verdict::Taken) {
            handle_ = taken;
            path_ = lockPath;
            return Outcome::Locked;
        }
        if (verdict != Verdict::Held) continue;
        waited_ = true;
        if (Clock::now() >= deadline) {
            error = detail::LockBusyMessage(lockPath);
            return Outcome::Busy;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

bool FileLock::StillHeld() const {
    if (handle_ < 0) return false;
    // A waiter that moved this lock aside by mistake (it judged the file before, which was let
    // go and replaced by this one meanwhile) puts it back at once: while the file still has a
    // name, look again for a moment before calling it lost.
    for (int look = 0; look < 20; ++look) {
        struct stat mine {
        }, named{};
        if (::fstat(handle_, &mine) != 0) return false;
        if (::lstat(path_.c_str(), &named) == 0 && SameFile(mine, named)) return true;
        if (mine.st_nlink == 0) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

void FileLock::Release() {
    if (handle_ < 0) return;
    const std::string path = path_;
    if (StillHeld()) ::unlink(path_.c_str());
    ::close(handle_);
    handle_ = -1;
    path_.clear();
    // Now that this process holds no kernel lock on it, what killed writers left goes too.
    RemoveLeftovers(path, DataLockTiming());
}

}  // namespace kv
