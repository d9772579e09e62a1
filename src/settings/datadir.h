#pragma once
// The data folder: where the settings file and the holiday year files live, together. Both
// programs choose it by one rule, so that the window and kronvel-cli always see the same files:
//  1. a folder given on the command line (kronvel-cli --dir) or in KRONVEL_DATA_DIR;
//  2. else the program's own folder, when it already holds Kronvel.ini or a year file, or when
//     it is a writable folder of the user's own (a portable copy, unpacked anywhere);
//  3. else the per-user folder of the desktop conventions, $XDG_DATA_HOME/kronvel
//     (~/.local/share/kronvel), created on first use; on Windows %APPDATA%\Kronvel.
// An installed program (in /usr, /opt, /bin, or the bin folder of an installed tree; on Windows
// under Program Files, or beside the installer's uninstaller) never writes beside itself.

#include <string>
#include <string_view>

namespace kv {

inline constexpr const char* kDataDirVariable = "KRONVEL_DATA_DIR";

enum class DataDirKind {
    Given,     // --dir or KRONVEL_DATA_DIR
    Portable,  // the program's own folder
    PerUser,   // $XDG_DATA_HOME/kronvel
};

// What the rule looks at. DataDirInputsFromProcess fills it from the running process; tests
// fill it by hand.
struct DataDirInputs {
    std::string Given;        // --dir, else KRONVEL_DATA_DIR; empty counts as not given
    std::string GivenBy;      // "--dir" or "KRONVEL_DATA_DIR": named in the messages about it
    std::string ProgramDir;   // the folder of the program's own file
    std::string CurrentDir;   // a relative Given is taken from here
    std::string XdgDataHome;  // $XDG_DATA_HOME; used only when absolute
    std::string Home;         // the user's home folder
    std::string AppData;      // on Windows, %APPDATA%: the per-user folder is %APPDATA%\Kronvel
};

struct DataDir {
    std::string Path;  // with its trailing "/"; empty when no folder could be named
    DataDirKind Kind = DataDirKind::PerUser;
    std::string GivenBy;  // for a given folder: where it was given (DataDirInputs::GivenBy)
};

// given is the --dir value (empty when there is none); KRONVEL_DATA_DIR is read when it is empty.
DataDirInputs DataDirInputsFromProcess(std::string_view given, std::string_view programDir);

// The folder of the running program's own file, with its trailing "/"; empty when unknown.
std::string RunningProgramDir();

// True when the program's folder may be written as the data folder of a portable copy.
bool IsPortableProgramDir(const std::string& programDir);

// The rule above; looks at the file system but changes nothing.
DataDir ChooseDataDir(const DataDirInputs& inputs);

// Makes the folder ready for writing: creates the per-user folder (and its parents) when it is
// missing, then checks that the folder can be written. Empty when it can; otherwise one message
// in code page 1251 that names the folder and says why. A given folder is never created: one
// that does not exist is such a problem. created, when given, tells whether this call made the
// per-user folder (its first use).
std::string PrepareDataDir(const DataDir& dir, bool* created = nullptr);

// Only checks that the folder exists and can be read (for the programs' read-only uses of a
// folder given to them); same message form as PrepareDataDir.
std::string CheckDataDirReadable(const DataDir& dir);

}  // namespace kv
