#pragma once
// Running a program from a test, one implementation per system (cli_process_posix_test.cpp,
// cli_process_win_test.cpp).

#include <string>
#include <vector>

namespace kv::testing {

// Runs program with exactly these arguments (no shell), standard output and standard error
// into the files outPath and errPath, standard input from inPath (empty: the null device).
// Returns the exit status, -1 when the program was killed or could not start.
int RunProgram(const std::string& program, const std::vector<std::string>& args,
               const std::string& inPath, const std::string& outPath, const std::string& errPath);

// Runs "program arguments" where arguments is a line as sh reads it: words apart by blanks,
// 'single-quoted' words, and "< FILE" for standard input. On Windows the line is taken apart
// here (no other shell syntax: a test that needs more is POSIX's).
int RunShellLine(const std::string& program, const std::string& arguments,
                 const std::string& outPath, const std::string& errPath);

// The quote around a word with a blank in the commands that kronvel-cli suggests for the
// system's shell: ' for sh, " for cmd.exe and PowerShell.
extern const char kShellQuote;

// This process's id, to tell the folders of test programs running at once apart.
int ProcessId();

}  // namespace kv::testing
