// The data folder rule's system part on Windows: the program's file from GetModuleFileNameW,
// the per-user folder %APPDATA%\Kronvel, and an installed copy (under Program Files, or a
// folder holding the installer's uninstaller) that never writes beside itself.

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cwctype>
#include <system_error>

#include "settings/datadir_system.h"
#include "text/utf16_win.h"

namespace kv::datadir {

namespace fs = std::filesystem;

namespace {

std::string Slashed(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// Compares whole path parts, without regard to case: "C:/Program Files/Kronvel" is under
// "c:\program files\", but "C:/Program Files2" is not. The root loses its trailing slashes first,
// since the character after the prefix must itself be the slash. An unset variable arrives as an
// empty root and matches nothing.
bool IsUnderFolder(const fs::path& path, const std::string& root) {
    if (root.empty()) return false;
    const std::wstring p = Lower(path.lexically_normal().generic_wstring());
    std::wstring r = Lower(PathOf(root).lexically_normal().generic_wstring());
    while (!r.empty() && r.back() == L'/') r.pop_back();
    return p.compare(0, r.size(), r) == 0 && (p.size() == r.size() || p[r.size()] == L'/');
}

}  // namespace

std::string ProgramFile() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        // A path that does not fit is cut and reported with the full buffer size, so only a
        // smaller count proves the path complete. Otherwise the buffer doubles, 260 to 520 to
        // 1040, and the call is repeated.
        if (n < buffer.size()) {
            buffer.resize(n);
            return Slashed(win::Utf8(buffer));
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string Environment(const char* name) {
    const std::wstring wide = win::Utf16(name);
    // The first call, given no buffer, returns the size with the terminating zero; the second
    // returns the length without it, so the resize drops that zero from the text.
    const DWORD n = ::GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
    if (n == 0) return {};
    std::wstring value(n, L'\0');
    const DWORD got = ::GetEnvironmentVariableW(wide.c_str(), value.data(), n);
    value.resize(got);
    return win::Utf8(value);
}

void FillPerUserInputs(DataDirInputs& in) {
    in.AppData = Slashed(Environment("APPDATA"));
    in.Home = Slashed(Environment("USERPROFILE"));
}

std::string PerUserDir(const DataDirInputs& in) {
    fs::path base;
    // A relative APPDATA is passed over in favour of the profile folder, as it would depend on the
    // current folder.
    if (!in.AppData.empty() && PathOf(in.AppData).is_absolute())
        base = PathOf(in.AppData);
    else if (!in.Home.empty())
        base = PathOf(in.Home) / "AppData" / "Roaming";
    if (base.empty()) return {};
    return Utf8Of((base / "Kronvel").lexically_normal());
}

bool IsInstalledProgramDir(const std::string& dir) {
    const fs::path p = PathOf(dir);
    // A 32-bit process sees the x86 folder under "ProgramFiles"; "ProgramW6432" still names the
    // 64-bit one. A variable that is not set matches nothing.
    for (const char* root : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432"})
        if (IsUnderFolder(p, Environment(root))) return true;
    std::error_code ec;
    return fs::exists(p / "uninstall.exe", ec);
}

int CheckFolder(const std::string& dir, bool write) {
    const std::wstring wide = win::Utf16(dir);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD err = ::GetLastError();
        // A missing folder must come back as ENOENT, which CheckDataDirReadable compares with.
        // Other Windows errors are negated so that they cannot be mistaken for errno values.
        return win::IsMissing(err) ? ENOENT : -static_cast<int>(err);
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return ENOTDIR;
    if (!write) return 0;
    // Whether a file may be made there: the folder's own attributes do not tell.
    std::wstring probe = wide;
    if (!probe.empty() && probe.back() != L'/' && probe.back() != L'\\') probe += L'/';
    // The process id keeps two programs checking the same folder from opening one probe file.
    // Closing the handle deletes it.
    probe += L".kronvel-write-check-" + std::to_wstring(::GetCurrentProcessId());
    const HANDLE h = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return -static_cast<int>(::GetLastError());
    ::CloseHandle(h);
    return 0;
}

int MakePrivateFolder(const std::string& dir) {
    fs::path path = PathOf(dir);
    // "C:/x/Kronvel/" has no file name part until its trailing slash is dropped; without this step
    // parent_path() below would name the folder itself, not its parent. An error from making the
    // parents is not looked at, since CreateDirectoryW then fails and gives the reason.
    if (!path.has_filename()) path = path.parent_path();
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    // The user's profile is the user's own: the folder inherits its protection.
    if (::CreateDirectoryW(path.c_str(), nullptr)) return 0;
    const DWORD err = ::GetLastError();
    return err == ERROR_ALREADY_EXISTS ? EEXIST : -static_cast<int>(err);
}

}  // namespace kv::datadir
