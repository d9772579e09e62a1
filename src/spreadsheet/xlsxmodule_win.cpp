// The .xlsx module's loader on Windows: GetModuleFileNameW and LoadLibraryW, every name in
// UTF-16, so that a program unpacked under a Cyrillic folder finds its module.
#include <windows.h>

#include "spreadsheet/xlsxmodule.h"
#include "spreadsheet/xlsxmodule_system.h"
#include "text/utf16_win.h"

namespace kv {

const char* const kXlsxModuleFile = "kronvel_xlsx.dll";

namespace xlsxmodule {

std::string ProgramFolder() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        // A path that does not fit is cut and the buffer's size returned, so only n below the size
        // means the whole path. Otherwise the buffer doubles, 260 to 520 characters and on, until
        // it fits.
        const DWORD n =
            ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) {
            buffer.resize(n);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    const std::string path = win::Utf8(buffer);
    const size_t slash = path.find_last_of("/\\");
    // The separator is kept so that a file name can be appended directly: "C:\App\prog.exe" gives
    // "C:\App\".
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool FileExists(const std::string& path) {
    return ::GetFileAttributesW(win::Utf16(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void* OpenModule(const std::string& path) {
    // A full path is loaded from there alone; the module's own libraries come from its folder.
    const std::wstring wide = win::Utf16(path);
    // A bare name has no separator and goes through the system's usual library search.
    const bool full = path.find_first_of("/\\") != std::string::npos;
    HMODULE h = full ? ::LoadLibraryExW(wide.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)
                     : ::LoadLibraryW(wide.c_str());
    return reinterpret_cast<void*>(h);
}

std::string LastLoadError() {
    // Read before anything else, since later system calls may overwrite it.
    const DWORD code = ::GetLastError();
    wchar_t* text = nullptr;
    // The system allocates the text and stores its address in the pointer, hence the cast and the
    // LocalFree below. Inserts are ignored because no arguments are passed for placeholders such
    // as %1.
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = n && text ? std::wstring(text, n) : std::wstring();
    if (text) ::LocalFree(text);
    // System messages usually end in a full stop and a line break; both go, so that the error
    // number can follow in brackets on the same line.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L' ' || message.back() == L'.'))
        message.pop_back();
    const std::string code_text = "ошибка " + std::to_string(code);
    return message.empty() ? code_text : win::Utf8(message) + " (" + code_text + ")";
}

void* ModuleFunction(void* handle, const char* name) {
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle), name));
}

void CloseModule(void* handle) {
    ::FreeLibrary(static_cast<HMODULE>(handle));
}

}  // namespace xlsxmodule
}  // namespace kv
