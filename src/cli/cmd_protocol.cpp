#include <iostream>

#include "cli/cli.h"
#include "service/evaluate.h"

namespace kv::cli {

// kronvel-cli protocol [-o OUT] FILE: the "Расчет" command of the length-of-service page.
int RunProtocol(const std::vector<std::string>& args) {
    const ParsedArgs parsed = ParseArgs(args, {}, {"-o"});
    if (parsed.Positional.size() != 1)
        throw UsageError{"protocol needs exactly one FILE (usage: protocol [-o OUT] FILE)"};
    ServiceProtocol protocol;
    std::string error;
    // The messages carry the path as the user gave it, so they go out as raw bytes.
    if (!LoadProtocolFile(parsed.Positional[0], protocol, error))
        throw UsageError{"cannot read " + error};
    EvaluateProtocol(protocol);
    if (const auto out = parsed.Values.find("-o"); out != parsed.Values.end()) {
        if (out->second.empty()) throw UsageError{"-o needs a file name"};
        if (!SaveProtocolFile(out->second, protocol, error))
            throw UsageError{"cannot write " + error};
        return kDone;
    }
    for (const auto& line : protocol) PrintLine(std::cout, line);
    std::cout.flush();
    return std::cout ? kDone : kBadUsage;
}

}  // namespace kv::cli
