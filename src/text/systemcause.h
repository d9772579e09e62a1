#pragma once
// The system's reasons for a failed file operation, in Russian like every other message of the
// program. The common causes a clerk meets have a text of our own; the rare rest keep the
// system's text, which at least names the fault.

#include <string>
#include <string_view>
#include <system_error>

namespace kv {

// The cause of an errno value, code page 1251, without a final full stop. On Windows an error of
// the system's own interface (GetLastError) is passed as its negative (WindowsError).
std::string SystemCause(int err);
inline int WindowsError(unsigned long code) {
    return -static_cast<int>(code);
}
// The system's part of SystemCause (systemcause_posix.cpp, systemcause_win.cpp): true and the
// text for an error that only this system has, such as a Windows error.
bool SystemOwnCause(int err, std::string& text);
// The same for an error code; one that is no system error keeps its own text.
std::string SystemCause(const std::error_code& ec);
// "PATH: cause" in code page 1251; the path is the file system's UTF-8 spelling.
std::string FileReason(std::string_view path, int err);

}  // namespace kv
