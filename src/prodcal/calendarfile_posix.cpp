// A published calendar's file on POSIX systems: looked at first, opened without waiting in case
// it became a FIFO after the look, and read with read(2) up to the limit.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "prodcal/calendarfile.h"

namespace kv {

namespace {

// Judges a path's kind twice, by name and again on the open descriptor, before gathering its bytes
// in a loop. KindFault turns the mode from either look into the fault to return. Once the file is
// open, every outcome passes through the one close at the end, with fault carrying the result
// there.
CalendarFileFault KindFault(mode_t mode) {
    if (S_ISDIR(mode)) return CalendarFileFault::Folder;
    if (S_ISFIFO(mode)) return CalendarFileFault::Fifo;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return CalendarFileFault::Device;
    if (S_ISSOCK(mode)) return CalendarFileFault::Socket;
    return S_ISREG(mode) ? CalendarFileFault::None : CalendarFileFault::NotRegular;
}

}  // namespace

CalendarFileFault ReadCalendarFile(const std::string& path, std::size_t limit, std::string& bytes,
                                   int& err) {
    bytes.clear();
    err = 0;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        err = errno;
        return CalendarFileFault::CannotOpen;
    }
    if (const CalendarFileFault kind = KindFault(st.st_mode); kind != CalendarFileFault::None)
        return kind;
    // O_NOCTTY keeps a terminal put in the file's place from becoming the process's controlling
    // terminal.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        err = errno;
        return CalendarFileFault::CannotOpen;
    }
    CalendarFileFault fault = CalendarFileFault::None;
    // The name may lead elsewhere by now; this look judges what was really opened.
    if (::fstat(fd, &st) != 0) {
        err = errno;
        fault = CalendarFileFault::CannotRead;
    } else {
        fault = KindFault(st.st_mode);
    }
    // With a fault the size is 0 and the loop never runs.
    bytes.resize(fault == CalendarFileFault::None ? limit : 0);
    std::size_t have = 0;
    while (have < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = errno;
            fault = CalendarFileFault::CannotRead;
            break;
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // Bytes gathered before a failed read are dropped.
    bytes.resize(fault == CalendarFileFault::None ? have : 0);
    return fault;
}

}  // namespace kv
