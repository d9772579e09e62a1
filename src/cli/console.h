#pragma once
// kronvel-cli's side of the terminal: its arguments in UTF-8 and its standard streams. Files and
// pipes get UTF-8 bytes exactly as written (LF line ends); on Windows a console gets the same
// text as characters, through its wide-character output, so that Russian reads right in any
// console code page. One implementation per system (console_posix.cpp, console_win.cpp).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kv::cli {

// Sets up the standard streams (std::cout and std::cerr included) and returns the arguments
// after the program's name, in UTF-8: on Windows read from the UTF-16 command line.
std::vector<std::string> StartConsole(int argc, char** argv);

// Writes UTF-8 bytes to standard output as they are (after what std::cout holds: flush it
// first). 0 when done, else the failure as SystemCause (text/systemcause.h) takes it.
int WriteStandardOutput(std::string_view bytes);

// Writes a line to standard error without taking memory (for the report that memory ran out).
void WriteStandardErrorNoAlloc(const char* bytes, std::size_t size) noexcept;

// A word of a command line the user can paste into the system's shell: as it stands when the
// shell takes it so, else quoted (sh: single quotes; cmd.exe and PowerShell: double quotes).
std::string ShellWord(const std::string& text);

}  // namespace kv::cli
