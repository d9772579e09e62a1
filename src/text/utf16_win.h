#pragma once
// UTF-16 for the Windows interface: every file name the logic holds (UTF-8, "/" or "\\" between
// its parts) goes to the system as UTF-16, so that any folder name works, and the system's
// UTF-16 comes back as UTF-8. Included only by the Windows files of each concern.

#include <windows.h>

#include <string>
#include <string_view>

namespace kv::win {

inline std::wstring Utf16(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                              n);
    return wide;
}

inline std::string Utf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                        nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(),
                              n, nullptr, nullptr);
    return utf8;
}

// The last Windows error as SystemCause takes it.
inline int LastError() {
    return -static_cast<int>(::GetLastError());
}

// A Windows handle kept in the logic's std::intptr_t members (INVALID_HANDLE_VALUE is -1).
inline HANDLE AsHandle(std::intptr_t value) {
    return reinterpret_cast<HANDLE>(value);
}
inline std::intptr_t FromHandle(HANDLE handle) {
    return reinterpret_cast<std::intptr_t>(handle);
}

// What tells one file from another (the volume and the file's index on it).
// A volume's serial number may be unknown (0) through one handle and known through another
// (Wine gives 0 for a file created under another name): it counts only where both know it.
struct FileId {
    DWORD Volume = 0, High = 0, Low = 0;
    friend bool operator==(const FileId& a, const FileId& b) {
        return a.High == b.High && a.Low == b.Low &&
               (a.Volume == b.Volume || a.Volume == 0 || b.Volume == 0);
    }
};
inline bool IdOf(HANDLE h, FileId& id, BY_HANDLE_FILE_INFORMATION* info = nullptr) {
    BY_HANDLE_FILE_INFORMATION i{};
    if (!::GetFileInformationByHandle(h, &i)) return false;
    id = {i.dwVolumeSerialNumber, i.nFileIndexHigh, i.nFileIndexLow};
    if (info) *info = i;
    return true;
}
// The file a name stands for, without opening it for reading or writing.
inline bool IdOfPath(const std::wstring& path, FileId& id,
                     BY_HANDLE_FILE_INFORMATION* info = nullptr) {
    const HANDLE h =
        ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = IdOf(h, id, info);
    ::CloseHandle(h);
    return ok;
}

// Opens a file for reading as the POSIX side does: others may go on reading, writing, renaming
// and deleting it meanwhile.
inline HANDLE OpenForReading(const std::wstring& path) {
    return ::CreateFileW(
        path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

inline bool IsMissing(DWORD err) {
    return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND;
}

}  // namespace kv::win
