#include "settings/datadir.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "settings/settings.h"
#include "text/cp1251.h"
#include "text/systemcause.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

std::string WithSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir.push_back('/');
    return dir;
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool IsUnder(const std::string& path, std::string_view root) {
    return path.compare(0, root.size(), root) == 0 &&
           (path.size() == root.size() || path[root.size()] == '/');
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

bool HoldsDataFiles(const std::string& dir) {
    std::error_code ec;
    if (fs::exists(SettingsFilePath(dir), ec)) return true;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() > 6 && name.compare(0, 2, "YE") == 0 &&
            name.compare(name.size() - 4, 4, ".ckv") == 0)
            return true;
    }
    return false;
}

std::string Problem(const DataDir& dir, std::string_view why) {
    if (dir.Path.empty())
        return KV_TEXT("Не удалось определить папку данных программы: ") + std::string(why);
    // The path is the file system's UTF-8; the message is code page 1251 like every other.
    return KV_TEXT("Папка данных \"") + Utf8ToCp1251(dir.Path) + KV_TEXT("\" недоступна: ") +
           std::string(why);
}

}  // namespace

std::string RunningProgramDir() {
    std::vector<char> buffer(PATH_MAX);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return {};
    const std::string path(buffer.data(), static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

DataDirInputs DataDirInputsFromProcess(std::string_view given, std::string_view programDir) {
    DataDirInputs in;
    in.Given = given.empty() ? Environment(kDataDirVariable) : std::string(given);
    in.GivenBy = given.empty() ? kDataDirVariable : "--dir";
    in.ProgramDir = std::string(programDir);
    std::error_code ec;
    in.CurrentDir = fs::current_path(ec).string();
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
    return in;
}

bool IsPortableProgramDir(const std::string& programDir) {
    if (programDir.empty()) return false;
    if (HoldsDataFiles(programDir)) return true;
    std::error_code ec;
    return fs::is_directory(programDir, ec) && !IsInstalledProgramDir(programDir) &&
           access(programDir.c_str(), W_OK | X_OK) == 0;
}

DataDir ChooseDataDir(const DataDirInputs& in) {
    if (!in.Given.empty()) {
        fs::path p(in.Given);
        if (p.is_relative() && !in.CurrentDir.empty()) p = fs::path(in.CurrentDir) / p;
        return {WithSlash(p.lexically_normal().string()), DataDirKind::Given, in.GivenBy};
    }
    if (IsPortableProgramDir(in.ProgramDir))
        return {WithSlash(in.ProgramDir), DataDirKind::Portable, {}};
    // The desktop conventions ignore a relative XDG_DATA_HOME.
    fs::path base;
    if (!in.XdgDataHome.empty() && fs::path(in.XdgDataHome).is_absolute())
        base = in.XdgDataHome;
    else if (!in.Home.empty())
        base = fs::path(in.Home) / ".local" / "share";
    if (base.empty()) return {"", DataDirKind::PerUser, {}};
    return {WithSlash((base / "kronvel").lexically_normal().string()), DataDirKind::PerUser, {}};
}

std::string CheckDataDirReadable(const DataDir& dir) {
    if (dir.Path.empty()) return Problem(dir, KV_TEXT("не задана домашняя папка (HOME)"));
    struct stat st {};
    if (stat(dir.Path.c_str(), &st) != 0) {
        // Only the per-user folder is made by the programs; a folder named by the user must be
        // there already (a typing error must not start a second, empty set of year files).
        if (errno == ENOENT && dir.Kind == DataDirKind::Given)
            return KV_TEXT("Папка данных \"") + Utf8ToCp1251(dir.Path) + "\"" +
                   (dir.GivenBy.empty() ? std::string()
                                        : KV_TEXT(", заданная в ") + dir.GivenBy + ",") +
                   KV_TEXT(" не существует: создайте её или укажите другую папку");
        return Problem(dir, SystemCause(errno));
    }
    if (!S_ISDIR(st.st_mode)) return Problem(dir, KV_TEXT("это не папка"));
    if (access(dir.Path.c_str(), R_OK | X_OK) != 0) return Problem(dir, SystemCause(errno));
    return {};
}

std::string PrepareDataDir(const DataDir& dir, bool* created) {
    if (created) *created = false;
    if (dir.Path.empty()) return Problem(dir, KV_TEXT("не задана домашняя папка (HOME)"));
    if (dir.Kind == DataDirKind::PerUser) {
        // Parents as the umask allows, the folder itself private: it holds the clerk's data.
        fs::path path = fs::path(dir.Path).parent_path();
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        if (mkdir(path.c_str(), 0700) == 0) {
            if (created) *created = true;
        } else if (errno != EEXIST) {
            return Problem(dir, SystemCause(errno));
        }
    }
    if (std::string problem = CheckDataDirReadable(dir); !problem.empty()) return problem;
    if (access(dir.Path.c_str(), W_OK) != 0) return Problem(dir, SystemCause(errno));
    return {};
}

}  // namespace kv
