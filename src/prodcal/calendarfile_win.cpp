// A published calendar's file on Windows: a folder is told by its attributes, and whatever the
// name opens that is no file on a disk (a pipe, a console or another device) is refused.

#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "prodcal/calendarfile.h"
#include "text/utf16_win.h"

namespace kv {

CalendarFileFault ReadCalendarFile(const std::string& path, std::size_t limit, std::string& bytes,
                                   int& err) {
    bytes.clear();
    err = 0;
    const std::wstring wide = win::Utf16(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return CalendarFileFault::Folder;
    const HANDLE h = win::OpenForReading(wide);
    if (h == INVALID_HANDLE_VALUE) {
        err = win::LastError();
        return CalendarFileFault::CannotOpen;
    }
    const DWORD type = ::GetFileType(h);
    if (type != FILE_TYPE_DISK) {
        ::CloseHandle(h);
        return type == FILE_TYPE_PIPE   ? CalendarFileFault::Fifo
               : type == FILE_TYPE_CHAR ? CalendarFileFault::Device
                                        : CalendarFileFault::NotRegular;
    }
    bytes.resize(limit);
    std::size_t have = 0;
    CalendarFileFault fault = CalendarFileFault::None;
    while (have < bytes.size()) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - have, 1 << 20));
        DWORD got = 0;
        if (!::ReadFile(h, bytes.data() + have, want, &got, nullptr)) {
            err = win::LastError();
            fault = CalendarFileFault::CannotRead;
            break;
        }
        if (got == 0) break;
        have += got;
    }
    ::CloseHandle(h);
    bytes.resize(fault == CalendarFileFault::None ? have : 0);
    return fault;
}

}  // namespace kv
