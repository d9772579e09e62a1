#include <iostream>

#include "cli/cli.h"
#include "service/evaluate.h"

namespace kv::cli {

// kronvel-cli protocol [--calendar] [-o OUT] FILE: the "Расчет" command of the length-of-service
// page, with the 365/30 method or (--calendar) in calendar order.
int RunProtocol(const std::vector<std::string>& args) {
    const ParsedArgs parsed = ParseArgs(args, {"--calendar"}, {"-o"});
    if (parsed.Positional.size() != 1)
        throw UsageError{
            "команде protocol нужен ровно один файл FILE (вызов: protocol [--calendar] [-o OUT] "
            "FILE)"};
    std::string out;
    if (const auto it = parsed.Values.find("-o"); it != parsed.Values.end()) {
        out = it->second;
        if (out.empty()) throw UsageError{"параметру -o нужно имя файла"};
    }
    // Every line is evaluated on its own, so the protocol streams through: the lines of an
    // earlier evaluation drop out, and the closing lines follow the last line.
    // The stored ServiceMethod plays no part here: only the option does.
    ProtocolEvaluator evaluator(parsed.Has("--calendar") ? ServiceMethod::Calendar
                                                         : ServiceMethod::Days365);
    return StreamLines(
        parsed.Positional[0], out,
        [&](std::string_view line, std::string_view lineEnd, std::string& result) {
            if (evaluator.Append(line, result)) result += lineEnd;
        },
        [&](std::string_view lineEnd, std::string& result) {
            for (const std::string& closing : evaluator.ClosingLines()) {
                result += closing;
                result += lineEnd;
            }
        });
}

}  // namespace kv::cli
