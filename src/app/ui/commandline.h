#pragma once
// The window program's own command line, read before any display is opened: --help and
// --version print and end the program; Qt's own options (-platform, -style, ...) stay for
// QApplication; anything else is bad usage.

#include <string>
#include <vector>

namespace kv::ui {

enum class StartAction { Run, Help, Version, BadUsage };

struct StartRequest {
    StartAction Action = StartAction::Run;
    std::string Text;  // what to print (UTF-8): the help, the version line or the usage error
};

StartRequest ReadCommandLine(const std::vector<std::string>& args);

}  // namespace kv::ui
