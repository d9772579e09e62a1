#pragma once
// The system's part of the data folder rule (datadir_posix.cpp, datadir_win.cpp): the program's
// own file, the per-user folder, what counts as an installed copy, and the checks and the
// creation of a folder. Paths are UTF-8 with "/" between their parts, as everywhere in the logic.

#include <filesystem>
#include <string>

#include "settings/datadir.h"

namespace kv::datadir {

// A path of the logic for std::filesystem, and back (any system: UTF-8 both ways).
inline std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string Utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

// The running program's own file; empty when the system does not tell.
std::string ProgramFile();
// An environment variable in UTF-8; empty when it is not set.
std::string Environment(const char* name);
// The inputs of the per-user folder (on Linux XDG_DATA_HOME and the home folder, on Windows
// %APPDATA%).
void FillPerUserInputs(DataDirInputs& in);
// The per-user data folder without its trailing "/"; empty when none can be named.
std::string PerUserDir(const DataDirInputs& in);
// A program in a folder the system owns, or an installed copy: never written beside itself.
bool IsInstalledProgramDir(const std::string& dir);
// 0 when the folder exists and may be read (and, with write, written), ENOTDIR when it is no
// folder, else the error (an errno value, or a Windows error as SystemCause takes it).
int CheckFolder(const std::string& dir, bool write);
// Creates the per-user folder with its parents, the folder itself private: 0, EEXIST when it
// was there, or the error.
int MakePrivateFolder(const std::string& dir);

}  // namespace kv::datadir
