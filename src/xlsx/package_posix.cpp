// The workbook file's system part on Linux: its stamp, the backup written beside it, its owner
// and mode kept, the file a symbolic link names, and a read-only file.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <system_error>

#include "text/systemcause.h"
#include "xlsx/xlsx.h"
#include "xlsx/xlsximpl.h"

namespace kv {
namespace xlsx {

FileStamp StampOf(const std::string& path) {
    FileStamp s;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return s;
    s.Valid = true;
    s.Device = st.st_dev;
    s.Inode = st.st_ino;
    s.Size = st.st_size;
    s.Modified = st.st_mtim;
    return s;
}

FileLook LookAt(const std::string& path) {
    FileLook look;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        look.Error = errno;
        look.Missing = errno == ENOENT;
        return look;
    }
    look.Regular = S_ISREG(st.st_mode);
    look.Owner = st.st_uid;
    look.Group = st.st_gid;
    look.Mode = st.st_mode & 07777;
    return look;
}

bool HeldOpen(const std::string&, std::string&) {
    return false;
}

void KeepOwner(const std::string& path, const FileLook& like) {
    struct stat now {};
    if (::stat(path.c_str(), &now) != 0) return;
    if (now.st_uid != like.Owner || now.st_gid != like.Group) {
        // Where the process may not give the file away, the group alone, else it stays ours.
        if (::chown(path.c_str(), like.Owner, like.Group) != 0 &&
            ::chown(path.c_str(), static_cast<uid_t>(-1), like.Group) != 0) {
        }
    }
    // A change of owner may clear the set-id bits; the mode is the original's either way.
    if ((now.st_mode & 07777) != like.Mode || now.st_uid != like.Owner)
        ::chmod(path.c_str(), like.Mode);
}

bool WriteNewBackup(const std::string& backup, std::string_view bytes, const FileLook& like,
                    std::string& written, std::string& reason) {
    const auto slash = backup.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : backup.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? backup : backup.substr(slash + 1);
    // What a run killed while writing a backup left behind carries this mark; it goes now.
    const std::string mark = "." + base + ".kronvel-";
    // The new copy takes the number after the highest one there, so that the numbers keep the
    // order of the runs even where a copy has been deleted.
    const std::size_t at = BackupNumberPlace(backup) - folder.size();
    const std::string stem = base.substr(0, at) + "-", ext = base.substr(at);
    int highest = 0;
    if (DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            const std::string_view name(e->d_name);
            if (name.size() == mark.size() + 6 && name.substr(0, mark.size()) == mark) {
                ::unlink((folder + std::string(name)).c_str());
                continue;
            }
            if (name == base) highest = std::max(highest, 1);
            if (name.size() <= stem.size() + ext.size() || name.substr(0, stem.size()) != stem ||
                name.substr(name.size() - ext.size()) != ext)
                continue;
            const std::string_view digits =
                name.substr(stem.size(), name.size() - stem.size() - ext.size());
            int n = 0;
            const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), n);
            if (res.ec == std::errc() && res.ptr == digits.data() + digits.size() &&
                digits.front() != '0' && n >= 2 && n < 1000000)
                highest = std::max(highest, n);
        }
        ::closedir(dir);
    }
    std::string temp = folder + mark + "XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        reason = SystemCause(errno);
        return false;
    }
    // Owner, group and mode first: the copy of a file of personnel data is never, not even
    // for a moment, readable by more people than the file itself.
    if (::fchown(fd, like.Owner, like.Group) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), like.Group) != 0) {
        // Not ours to give away: the copy stays the user's own, as the mode keeps it private.
    }
    ::fchmod(fd, like.Mode);
    int err = 0;
    for (std::size_t done = 0; done < bytes.size() && !err;) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno != EINTR) err = errno;
        if (n > 0) done += static_cast<std::size_t>(n);
    }
    if (!err && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    // A link fails rather than replace a file that is there; so does the rename fallback, for
    // file systems without links, up to a race that nothing here can close.
    for (int n = highest + 1; !err; ++n) {
        const std::string name = n == 1 ? backup : NumberedBackupPath(backup, n);
        if (::link(temp.c_str(), name.c_str()) == 0) {
            written = name;
            break;
        }
        if (errno == EEXIST) continue;
        struct stat st {};
        if (::lstat(name.c_str(), &st) == 0) continue;
        if (::rename(temp.c_str(), name.c_str()) == 0) {
            written = name;
            return true;
        }
        err = errno;
    }
    ::unlink(temp.c_str());
    if (err) {
        reason = SystemCause(err);
        return false;
    }
    return true;
}

std::string RealTarget(const std::string& path) {
    std::string target = path;
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    return target;
}

}  // namespace xlsx

bool FileIsReadOnly(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    return ::access(path.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0;
}

}  // namespace kv
