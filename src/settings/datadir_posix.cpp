// The data folder rule's system part on Linux: /proc/self/exe, the desktop conventions'
// per-user folder ($XDG_DATA_HOME/kronvel, ~/.local/share/kronvel), and the folders the system
// owns.

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <vector>

#include "settings/datadir_system.h"

namespace kv::datadir {

namespace fs = std::filesystem;

namespace {

bool IsUnder(const std::string& path, std::string_view root) {
    return path.compare(0, root.size(), root) == 0 &&
           (path.size() == root.size() || path[root.size()] == '/');
}

}  // namespace

std::string ProgramFile() {
    std::vector<char> buffer(PATH_MAX);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return {};
    return std::string(buffer.data(), static_cast<size_t>(n));
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

void FillPerUserInputs(DataDirInputs& in) {
    in.XdgDataHome = Environment("XDG_DATA_HOME");
    in.Home = Environment("HOME");
    if (in.Home.empty()) {
        // A service or a cron job may run without HOME; the password database still knows it.
        struct passwd entry {};
        struct passwd* found = nullptr;
        std::vector<char> buffer(16384);
        if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
            found->pw_dir)
            in.Home = found->pw_dir;
    }
}

std::string PerUserDir(const DataDirInputs& in) {
    // The desktop conventions ignore a relative XDG_DATA_HOME.
    fs::path base;
    if (!in.XdgDataHome.empty() && fs::path(in.XdgDataHome).is_absolute())
        base = in.XdgDataHome;
    else if (!in.Home.empty())
        base = fs::path(in.Home) / ".local" / "share";
    if (base.empty()) return {};
    return (base / "kronvel").lexically_normal().string();
}

// Folders the system owns, and the bin folder of an installed tree (cmake --install into any
// prefix puts the module in lib/kronvel beside it): a program there is shared, not a copy.
bool IsInstalledProgramDir(const std::string& dir) {
    fs::path p = fs::path(dir).lexically_normal();
    if (!p.has_filename()) p = p.parent_path();
    const std::string text = p.string();
    for (std::string_view root : {"/usr", "/opt", "/bin"})
        if (IsUnder(text, root)) return true;
    std::error_code ec;
    return p.filename() == "bin" && fs::is_directory(p.parent_path() / "lib" / "kronvel", ec);
}

int CheckFolder(const std::string& dir, bool write) {
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    if (access(dir.c_str(), write ? (W_OK | X_OK) : (R_OK | X_OK)) != 0) return errno;
    return 0;
}

int MakePrivateFolder(const std::string& dir) {
    // Parents as the umask allows, the folder itself private: it holds the clerk's data.
    fs::path path = fs::path(dir);
    if (!path.has_filename()) path = path.parent_path();
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (mkdir(path.c_str(), 0700) == 0) return 0;
    return errno;
}

}  // namespace kv::datadir
