#pragma once
// The system's part of loading the .xlsx module (xlsxmodule_posix.cpp, xlsxmodule_win.cpp):
// the program's own folder, whether a file is there, and the system's loader.

#include <string>

namespace kv::xlsxmodule {

// The folder of the running program, with a trailing separator; empty when it cannot be told.
std::string ProgramFolder();
// True when the file is there.
bool FileExists(const std::string& path);
// The loaded module (a full path, or a bare name for the system's own search); null on failure.
void* OpenModule(const std::string& path);
// The system's text of the last failed load (UTF-8).
std::string LastLoadError();
// A function of the loaded module; null when it has none of that name.
void* ModuleFunction(void* handle, const char* name);
void CloseModule(void* handle);

}  // namespace kv::xlsxmodule
