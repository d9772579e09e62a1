// The data folder's lock file: an exclusive create decides who holds it, a kernel lock on it tells
// waiters that its holder is still alive, and a lock held past the stale time is taken over.

#include "text/filelock.h"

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

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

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

// Moves a lock file that was judged dead or stale out of the way, unless the name meanwhile
// names another file (a fresh lock): that one is put back.
void Evict(const std::string& path, const struct stat& judged) {
    const std::string aside = path + ".stale-" + RandomTag();
    if (::rename(path.c_str(), aside.c_str()) != 0) return;  // gone already
    struct stat st {};
    if (::stat(aside.c_str(), &st) == 0 &&
        (st.st_dev != judged.st_dev || st.st_ino != judged.st_ino))
        (void)::link(aside.c_str(), path.c_str());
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

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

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
                const std::string mine = OwnerText();
                if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, mine.data(), mine.size(), 0) ==
                                                   static_cast<ssize_t>(mine.size())) {
                    taken = fd;
                    return Verdict::Taken;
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

std::string LockMessage(const std::string& lockPath, const char* what, int err) {
    std::string text = what + Utf8ToCp1251(FolderOf(lockPath));
    if (err != 0) text += ": " + SystemCause(err);
    return text;
}

}  // namespace

std::string LockPathFor(const std::string& path) {
    return FolderOf(path) + "/" + std::string(kLockFileName);
}

LockTiming& DataLockTiming() {
    static LockTiming timing;
    return timing;
}

FileLock::Outcome FileLock::Acquire(const std::string& lockPath, const LockTiming& timing,
                                    std::string& error) {
    Release();
    error.clear();
    errno_ = 0;
    const Clock::time_point deadline = Clock::now() + timing.Wait;
    auto pause = std::chrono::milliseconds(2);
    for (;;) {
        const int fd =
            ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            // A waiter may be probing the fresh file this very moment; its probe lets go at once.
            for (int attempt = 0; attempt < 200; ++attempt) {
                const int r = TryKernelLock(fd, true);
                if (r != EWOULDBLOCK) break;  // taken, or no kernel locks here
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
            const std::string owner = OwnerText();
            if (::pwrite(fd, owner.data(), owner.size(), 0) < 0) {
                const int err = errno;
                errno_ = err;
                ::close(fd);
                ::unlink(lockPath.c_str());
                error =
                    LockMessage(lockPath, KV_TEXT("Не удалось занять папку данных ").c_str(), err);
                return Outcome::Failed;
            }
            fd_ = fd;
            path_ = lockPath;
            return Outcome::Locked;
        }
        const int err = errno;
        if (err != EEXIST) {
            errno_ = err;
            error = LockMessage(lockPath, KV_TEXT("Не удалось занять папку данных ").c_str(), err);
            return Outcome::Failed;
        }
        int taken = -1;
        const Verdict verdict = Examine(lockPath, timing, taken);
        if (verdict == Verdict::Taken) {
            fd_ = taken;
            path_ = lockPath;
            return Outcome::Locked;
        }
        if (verdict != Verdict::Held) continue;
        if (Clock::now() >= deadline) {
            error = LockMessage(
                lockPath,
                KV_TEXT("Папка данных занята другой программой или другим пользователем: ").c_str(),
                0);
            return Outcome::Busy;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

bool FileLock::StillHeld() const {
    if (fd_ < 0) return false;
    struct stat mine {
    }, named{};
    return ::fstat(fd_, &mine) == 0 && ::lstat(path_.c_str(), &named) == 0 &&
           mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}

void FileLock::Release() {
    if (fd_ < 0) return;
    if (StillHeld()) ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
    path_.clear();
}

}  // namespace kv
