#pragma once
// Reading a published calendar's file as the system offers it (calendarfile_posix.cpp,
// calendarfile_win.cpp): only a regular file, opened without waiting for a writer and read up
// to a limit, so that a FIFO, a device or a growing file never holds the import up.

#include <cstddef>
#include <string>

namespace kv {

enum class CalendarFileFault {
    None,
    CannotOpen,  // err says why
    CannotRead,  // err says why
    Folder,
    Fifo,
    Device,
    Socket,
    NotRegular,  // anything else that is no regular file
};

// The file's first limit bytes (all of them when it is smaller). err is an error number for
// SystemCause.
CalendarFileFault ReadCalendarFile(const std::string& path, std::size_t limit, std::string& bytes,
                                   int& err);

}  // namespace kv
