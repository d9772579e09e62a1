// The workbook file's system part on Windows: its stamp (the volume, the file's index, size and
// time of the last write), the backup written beside it, and a read-only file. Every name goes
// to the system as UTF-16. Windows has no owner and mode that a copy would have to keep: a new
// file takes its folder's permissions, as the workbook beside it does.
#include <windows.h>

#include <algorithm>
#include <charconv>
#include <random>
#include <system_error>

#include "text/systemcause.h"
#include "text/utf16_win.h"
#include "xlsx/xlsx.h"
#include "xlsx/xlsximpl.h"

namespace kv {
namespace xlsx {

namespace {

struct Handle {
    HANDLE h;
    explicit Handle(HANDLE value) : h(value) {}
    ~Handle() {
        if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

FileStamp StampOf(const std::string& path) {
    FileStamp s;
    const Handle file(::CreateFileW(win::Utf16(path).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (file.h == INVALID_HANDLE_VALUE) return s;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.h, &info)) return s;
    s.Valid = true;
    s.Device = info.dwVolumeSerialNumber;
    s.Inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    s.Size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                                       info.nFileSizeLow);
    // 100 ns units since 1601.
    const std::uint64_t t =
        (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
        info.ftLastWriteTime.dwLowDateTime;
    s.Modified.tv_sec = static_cast<decltype(s.Modified.tv_sec)>(t / 10000000);
    s.Modified.tv_nsec = static_cast<decltype(s.Modified.tv_nsec)>(t % 10000000 * 100);
    return s;
}

FileLook LookAt(const std::string& path) {
    FileLook look;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(win::Utf16(path).c_str(), GetFileExInfoStandard, &data)) {
        const DWORD code = ::GetLastError();
        look.Error = WindowsError(code);
        look.Missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
        return look;
    }
    look.Regular =
        (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
    return look;
}

bool HeldOpen(const std::string& path, std::string& reason) {
    // Replacing the file takes the right to delete it, which a program that holds it open
    // without sharing deletion keeps from everyone else.
    const Handle file(::CreateFileW(win::Utf16(path).c_str(), DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    if (file.h != INVALID_HANDLE_VALUE) return false;
    const DWORD code = ::GetLastError();
    if (code != ERROR_SHARING_VIOLATION && code != ERROR_LOCK_VIOLATION) return false;
    reason = SystemCause(WindowsError(code));
    return true;
}

void KeepOwner(const std::string&, const FileLook&) {}

bool WriteNewBackup(const std::string& backup, std::string_view bytes, const FileLook&,
                    std::string& written, std::string& reason) {
    const std::string folder = FolderOf(backup);
    const std::string base = backup.substr(folder.size());
    // What a run killed while writing a backup left behind carries this mark; it goes now.
    const std::string mark = "." + base + ".kronvel-";
    // The new copy takes the number after the highest one there, so that the numbers keep the
    // order of the runs even where a copy has been deleted.
    // (A folder named with "\\" and a dot in it, over a name without an extension: at its end.)
    const std::size_t place = BackupNumberPlace(backup);
    const std::size_t at = place < folder.size() ? base.size() : place - folder.size();
    const std::string stem = base.substr(0, at) + "-", ext = base.substr(at);
    int highest = 0;
    WIN32_FIND_DATAW found{};
    const std::wstring pattern = win::Utf16(folder.empty() ? std::string("./*") : folder + "*");
    const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string owned = win::Utf8(found.cFileName);
            const std::string_view name(owned);
            if (name.size() == mark.size() + 6 && name.substr(0, mark.size()) == mark) {
                ::DeleteFileW(win::Utf16(folder + owned).c_str());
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
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    // The copy is written under a name of its own first, so that it appears complete or not
    // at all.
    std::random_device random;
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int tries = 0; tries < 100 && file == INVALID_HANDLE_VALUE; ++tries) {
        temp = folder + mark;
        for (int i = 0; i < 6; ++i) temp += kLetters[random() % (sizeof kLetters - 1)];
        file = ::CreateFileW(win::Utf16(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (file == INVALID_HANDLE_VALUE) {
        reason = SystemCause(win::LastError());
        return false;
    }
    int err = 0;
    for (std::size_t done = 0; done < bytes.size() && !err;) {
        const DWORD chunk =
            static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD n = 0;
        if (!::WriteFile(file, bytes.data() + done, chunk, &n, nullptr))
            err = win::LastError();
        else
            done += n;
    }
    if (!err && !::FlushFileBuffers(file)) err = win::LastError();
    if (!::CloseHandle(file) && !err) err = win::LastError();
    // A move without MOVEFILE_REPLACE_EXISTING fails rather than replace a file that is there.
    const std::wstring from = win::Utf16(temp);
    for (int n = highest + 1; !err; ++n) {
        const std::string name = n == 1 ? backup : NumberedBackupPath(backup, n);
        if (::MoveFileExW(from.c_str(), win::Utf16(name).c_str(), MOVEFILE_WRITE_THROUGH)) {
            written = name;
            return true;
        }
        const DWORD code = ::GetLastError();
        if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) continue;
        err = WindowsError(code);
    }
    ::DeleteFileW(from.c_str());
    reason = SystemCause(err);
    return false;
}

std::string RealTarget(const std::string& path) {
    return path;
}

}  // namespace xlsx

bool FileIsReadOnly(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(win::Utf16(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

}  // namespace kv
