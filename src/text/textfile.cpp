#include "text/textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace kv {

namespace {
std::string Reason(const std::string& path, int err) {
    return path + ": " + std::strerror(err);
}
}  // namespace

bool ReadFileBytes(const std::string& path, std::string& bytes, std::string& error) {
    bytes.clear();
    error.clear();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = Reason(path, errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = Reason(path, EISDIR);
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = Reason(path, errno ? errno : EACCES);
        return false;
    }
    // One read of the size the file has, then whatever it may have grown by meanwhile.
    bytes.resize(static_cast<std::size_t>(st.st_size));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (!in.bad() && in) bytes.append(std::istreambuf_iterator<char>(in), {});
    if (in.bad()) {
        error = Reason(path, EIO);
        return false;
    }
    return true;
}

std::vector<std::string> SplitLines(std::string_view bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t i = bytes.find_first_of("\r\n", start);
        if (i == std::string_view::npos) {
            lines.emplace_back(bytes.substr(start));  // a last line without an ending
            break;
        }
        lines.emplace_back(bytes.substr(start, i - start));
        start = i + 1;
        if (bytes[i] == '\r' && start < bytes.size() && bytes[start] == '\n') ++start;
    }
    return lines;
}

bool ReadTextLines(const std::string& path, std::vector<std::string>& lines, std::string& error) {
    std::string bytes;
    if (!ReadFileBytes(path, bytes, error)) return false;
    lines = SplitLines(bytes);
    return true;
}

std::string JoinLinesCrLf(const std::vector<std::string>& lines) {
    std::size_t size = 0;
    for (const auto& l : lines) size += l.size() + 2;
    std::string out;
    out.reserve(size);
    for (const auto& l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string& error) {
    error.clear();
    std::string tmpl = path + ".XXXXXX";
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        error = Reason(path, errno);
        return false;
    }
    // Keep the permissions of the file being replaced, or the usual ones of a new file.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        ::fchmod(fd, st.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = Reason(path, errno);
            ::close(fd);
            ::unlink(tmpl.c_str());
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    const int syncErr = ::fsync(fd) != 0 ? errno : 0;
    const int closeErr = ::close(fd) != 0 ? errno : 0;
    if (syncErr || closeErr) {
        error = Reason(path, syncErr ? syncErr : closeErr);
        ::unlink(tmpl.c_str());
        return false;
    }
    if (::rename(tmpl.c_str(), path.c_str()) != 0) {
        error = Reason(path, errno);
        ::unlink(tmpl.c_str());
        return false;
    }
    return true;
}

bool WriteTextLines(const std::string& path, const std::vector<std::string>& lines,
                    std::string& error) {
    return WriteFileAtomic(path, JoinLinesCrLf(lines), error);
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace kv
