// Text files on POSIX systems: reading, the atomic replace and what tells one state of a file
// from another.

#include "text/textfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "text/cp1251.h"
#include "text/systemcause.h"

namespace kv {

namespace {

std::string Reason(const std::string& path, int err) {
    return FileReason(path, err);
}

// Reads from fd to its end, appending to bytes. False with errno set on a read error.
bool ReadToEnd(int fd, std::string& bytes, std::size_t expected) {
    std::size_t have = bytes.size();
    bytes.resize(std::max(have + expected, have + 1) + 1);
    for (;;) {
        if (have == bytes.size()) bytes.resize(bytes.size() * 2);
        const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            bytes.resize(have);
            return false;
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    bytes.resize(have);
    return true;
}

}  // namespace

bool ReadFileBytes(const std::string& path, std::string& bytes, std::string& error) {
    bytes.clear();
    error.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = Reason(path, errno);
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    int err = errno;
    if (ok && S_ISDIR(st.st_mode)) ok = false, err = EISDIR;
    // One read of the size the file has, then whatever it may have grown by meanwhile.
    if (ok && !ReadToEnd(fd, bytes, S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0))
        ok = false, err = errno;
    // A file cut short while it was read gives fewer bytes than it had: that is no whole
    // file, and a caller that saved it back would lose the rest.
    struct stat after {};
    const bool shrank =
        ok && S_ISREG(st.st_mode) &&
        (bytes.size() < static_cast<std::size_t>(st.st_size) ||
         (::fstat(fd, &after) == 0 && static_cast<std::size_t>(after.st_size) < bytes.size()));
    ::close(fd);
    if (!ok || shrank) {
        bytes.clear();
        error = ok ? detail::ChangedWhileRead(path) : Reason(path, err);
        return false;
    }
    return true;
}

namespace {

std::atomic<bool> namedTemporaryFiles{false};

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ".NAME.kronvel-": the temporary files of a save of NAME, so that a later save can tell the
// leftovers of a killed one from anybody else's files.
std::string TemporaryPrefix(const std::string& target) {
    return "." + NameOf(target) + ".kronvel-";
}

constexpr std::size_t kSuffixLength = 6;

std::string RandomSuffix() {
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t x =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<std::uint64_t>(::getpid()) << 32) ^
        (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    static constexpr char kChars[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string suffix(kSuffixLength, 'a');
    for (char& c : suffix) {
        x ^= x >> 33;
        x *= 0xFF51AFD7ED558CCDull;
        x ^= x >> 29;
        c = kChars[x % (sizeof kChars - 1)];
    }
    return suffix;
}

// Removes what killed saves of target left in its folder.
void RemoveLeftovers(const std::string& target) {
    const std::string folder = FolderOf(target);
    const std::string prefix = TemporaryPrefix(target);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() == prefix.size() + kSuffixLength && name.starts_with(prefix))
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

// Zero when the file at target may be replaced by a save, else the errno that forbids it;
// -1 when nobody may write it (no write permission bit at all). The folder's permission alone
// would let a rename replace any file in it: a save respects the file's own protection, as an
// editor does, and so never replaces a read-only file nor hands it to another owner. Root
// may write anything, yet a file that nobody may write is protected for root too.
int ReplaceForbidden(const std::string& target, const struct stat& st) {
    if ((st.st_mode & 0222) == 0) return -1;
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return errno;
    return 0;
}

// A rename reaches the disk with its folder.
void SyncFolder(const std::string& target) {
    const int dir = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

bool ProcFdAvailable() {
    static const bool available = ::access("/proc/self/fd", X_OK) == 0;
    return available;
}

}  // namespace

bool ResolveLinks(const std::string& path, std::string& target, int& err) {
    target = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n < 0) {
            err = errno;
            return false;
        }
        link.resize(static_cast<std::size_t>(n));
        if (link.empty()) {
            err = ENOENT;
            return false;
        }
        target = link.front() == '/' ? link : FolderOf(target) + "/" + link;
    }
    err = ELOOP;
    return false;
}

void AtomicFileWriter::UseNamedTemporaryFiles(bool named) {
    namedTemporaryFiles = named;
}

bool AtomicFileWriter::Open(const std::string& path, std::string& error) {
    Abort();
    error.clear();
    path_ = path;
    int err = 0;
    if (!ResolveLinks(path, target_, err)) return Fail(err, error);
    struct stat st {};
    const bool exists = ::stat(target_.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return Fail(EISDIR, error);
    if (exists) {
        if (const int forbidden = ReplaceForbidden(target_, st)) return Protected(forbidden, error);
    }
    const std::string folder = FolderOf(target_);
    RemoveLeftovers(target_);

    if (!namedTemporaryFiles && ProcFdAvailable())
        fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        // No unnamed files here (or forced off): a named one that a later save recognises.
        const std::string base = folder + "/" + TemporaryPrefix(target_);
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            tmpName_ = base + RandomSuffix();
            fd_ = ::open(tmpName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd_ < 0 && errno != EEXIST) break;
        }
        if (fd_ < 0) {
            err = errno;
            tmpName_.clear();
            return Fail(err, error);
        }
    }
    // Keep the permissions of the file being replaced, or the usual ones of a new file. The
    // owner and group stay where the process may set them (a file of another owner that we
    // may write becomes ours otherwise, as any program's save makes it).
    if (exists) {
        if (::fchown(fd_, st.st_uid, st.st_gid) != 0 &&
            ::fchown(fd_, static_cast<uid_t>(-1), st.st_gid) != 0) {
            // Not ours to give away: the new file stays the user's own.
        }
        ::fchmod(fd_, st.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd_, 0666 & ~mask);
    }
    return true;
}

bool AtomicFileWriter::Write(std::string_view bytes, std::string& error) {
    if (fd_ < 0) return Fail(EBADF, error);
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail(errno, error);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// Flushes the data to disk, gives the file its marked temporary name and closes it; with
// keepReplaced, the file it will replace is kept under another marked name.
bool AtomicFileWriter::Flush(bool keepReplaced, std::string& error) {
    if (fd_ < 0) return Fail(EBADF, error);
    if (::fsync(fd_) != 0) return Fail(errno, error);
    if (tmpName_.empty()) {
        // Give the unnamed file a marked name, then rename that over the target: a kill between
        // the two leaves a name that the next save removes.
        const std::string proc = "/proc/self/fd/" + std::to_string(fd_);
        const std::string base = FolderOf(target_) + "/" + TemporaryPrefix(target_);
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = base + RandomSuffix();
            if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                tmpName_ = std::move(name);
                break;
            }
            if (errno != EEXIST) return Fail(errno, error);
        }
        if (tmpName_.empty()) return Fail(EEXIST, error);
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return Fail(errno, error);
    if (keepReplaced && !KeepReplaced(error)) return false;
    flushed_ = true;
    return true;
}

// A second name for the file that the commit replaces (a copy where the file system has no
// hard links), so that Restore can put it back by a rename.
bool AtomicFileWriter::KeepReplaced(std::string& error) {
    struct stat st {};
    hadTarget_ = ::lstat(target_.c_str(), &st) == 0;
    if (!hadTarget_) return true;
    const std::string base = FolderOf(target_) + "/" + TemporaryPrefix(target_);
    for (int attempt = 0; attempt < 100 && keptName_.empty(); ++attempt) {
        std::string name = base + RandomSuffix();
        if (::link(target_.c_str(), name.c_str()) == 0) {
            keptName_ = std::move(name);
        } else if (errno != EEXIST) {
            std::string bytes;
            if (!ReadFileBytes(target_, bytes, error)) {
                Abort();
                return false;
            }
            const int fd =
                ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
            if (fd < 0) {
                if (errno == EEXIST) continue;
                return Fail(errno, error);
            }
            keptName_ = std::move(name);
            const char* p = bytes.data();
            std::size_t left = bytes.size();
            int err = 0;
            while (left > 0 && err == 0) {
                const ssize_t n = ::write(fd, p, left);
                if (n > 0)
                    p += n, left -= static_cast<std::size_t>(n);
                else if (n == 0 || errno != EINTR)
                    err = n == 0 ? EIO : errno;
            }
            if (err == 0 && ::fsync(fd) != 0) err = errno;
            if (::close(fd) != 0 && err == 0) err = errno;
            if (err != 0) return Fail(err, error);
        }
    }
    if (keptName_.empty()) return Fail(EEXIST, error);
    return true;
}

bool AtomicFileWriter::Commit(std::string& error) {
    if (!flushed_ && !Flush(false, error)) return false;
    if (!flushed_ || committed_) return Fail(EBADF, error);
    // The target may have been protected since Open: it still stays as it is.
    struct stat st {};
    if (::stat(target_.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        if (const int forbidden = ReplaceForbidden(target_, st)) return Protected(forbidden, error);
    }
    if (::rename(tmpName_.c_str(), target_.c_str()) != 0) return Fail(errno, error);
    tmpName_.clear();
    committed_ = true;
    SyncFolder(target_);
    return true;
}

bool AtomicFileWriter::Restore(std::string& error) {
    if (!committed_) return Fail(EBADF, error);
    if (keptName_.empty() && hadTarget_) return Fail(ENOENT, error);
    const bool done = keptName_.empty() ? ::unlink(target_.c_str()) == 0 || errno == ENOENT
                                        : ::rename(keptName_.c_str(), target_.c_str()) == 0;
    if (!done) return Fail(errno, error);
    keptName_.clear();
    committed_ = false;
    SyncFolder(target_);
    return true;
}

void AtomicFileWriter::Abort() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!tmpName_.empty()) ::unlink(tmpName_.c_str());
    tmpName_.clear();
    if (!keptName_.empty()) ::unlink(keptName_.c_str());
    keptName_.clear();
    flushed_ = committed_ = hadTarget_ = false;
}

long long LineReader::ReadBlock(char* into, std::size_t room, int& err) {
    for (;;) {
        const ssize_t n = ::read(fd_, into, room);
        if (n >= 0) return n;
        if (errno != EINTR) {
            err = errno;
            return -1;
        }
    }
}

LineReader::~LineReader() {
    if (fd_ >= 0 && ownsFd_) ::close(fd_);
}

bool LineReader::OpenStandardInput(std::string& error) {
    error.clear();
    path_ = "-";
    fd_ = STDIN_FILENO;
    ownsFd_ = false;
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
        error = Reason(path_, S_ISDIR(st.st_mode) ? EISDIR : errno);
        fd_ = -1;
        return false;
    }
    // A file given as standard input is read from where it stands, so it is judged as a pipe.
    regular_ = false;
    capacity_ = std::min(kFirstBlock, Capacity());
    buffer_.reset(new char[capacity_]);
    return true;
}

bool LineReader::Prescan(TextScan& scan, std::string& error) const {
    error.clear();
    if (fd_ < 0 || !regular_) return true;
    std::unique_ptr<char[]> block(new char[kReadBlock]);
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd_, block.get(), kReadBlock, at);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = Reason(path_, errno);
            return false;
        }
        if (n == 0) return true;
        scan.Feed(std::string_view(block.get(), static_cast<std::size_t>(n)));
        at += n;
    }
}

bool LineReader::Open(const std::string& path, std::string& error) {
    error.clear();
    path_ = path;
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        error = Reason(path, errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
        error = Reason(path, S_ISDIR(st.st_mode) ? EISDIR : errno);
        return false;
    }
    regular_ = S_ISREG(st.st_mode);
    device_ = st.st_dev;
    inode_ = st.st_ino;
    sizeAtOpen_ = static_cast<unsigned long long>(st.st_size);
    capacity_ = std::min(kFirstBlock, Capacity());
    buffer_.reset(new char[capacity_]);
    return true;
}

bool LineReader::StillWhole(std::string& error) const {
    error.clear();
    if (fd_ < 0 || !regular_) return true;
    struct stat now {};
    struct stat named {};
    const bool whole = bytesRead_ >= sizeAtOpen_ && ::fstat(fd_, &now) == 0 &&
                       static_cast<unsigned long long>(now.st_size) >= bytesRead_ &&
                       ::stat(path_.c_str(), &named) == 0 && named.st_dev == device_ &&
                       named.st_ino == inode_;
    if (!whole) error = detail::ChangedDuringRun(path_);
    return whole;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

FileVersion FileVersionOf(const std::string& path) {
    FileVersion stamp;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return stamp;
    stamp.Exists = true;
    stamp.Device = st.st_dev;
    stamp.Inode = st.st_ino;
    stamp.Size = st.st_size;
    stamp.ModifiedNs = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    stamp.ChangedNs = st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec;
    return stamp;
}

namespace {

PathKind KindOf(mode_t mode) {
    if (S_ISREG(mode)) return PathKind::Regular;
    if (S_ISDIR(mode)) return PathKind::Folder;
    if (S_ISFIFO(mode)) return PathKind::Pipe;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return PathKind::Device;
    if (S_ISSOCK(mode)) return PathKind::Socket;
    return PathKind::Other;
}

}  // namespace

PathKind KindOfPath(const std::string& path, int& err) {
    err = 0;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return KindOf(st.st_mode);
    err = errno;
    if (err == ENOENT || err == ENOTDIR) return PathKind::Missing;
    return PathKind::Other;
}

bool ListFolder(const std::string& folder, std::vector<std::string>& names, int& err) {
    names.clear();
    DIR* d = ::opendir(folder.c_str());
    if (!d) {
        err = errno;
        return false;
    }
    while (const dirent* entry = ::readdir(d)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(d);
    return true;
}

}  // namespace kv
