#include <iostream>

#include "cli/cli.h"
#include "service/evaluate.h"

namespace kv::cli {

// kronvel-cli protocol [-o OUT] FILE: the "Расчет" command of the length-of-service page.
int RunProtocol(const std::vector<std::string>& args) {
    const ParsedArgs parsed = ParseArgs(args, {}, {"-o"});
    if (parsed.Positional.size() != 1)
        throw UsageError{
            "команде protocol нужен ровно один файл FILE (вызов: protocol [-o OUT] FILE)"};
    std::string out;
    if (const auto it = parsed.Values.find("-o"); it != parsed.Values.end()) {
        out = it->second;
        if (out.empty()) throw UsageError{"параметру -o нужно имя файла"};
    }
    // Every line is evaluated on its own, so the protocol streams through: the lines of an
    // earlier evaluation drop out, and the closing lines follow the last line.
    ServiceTotals totals;
    bool anyLine = false;
    std::string kept;
    return StreamLines(
        parsed.Positional[0], out,
        [&](std::string_view line, std::string_view lineEnd, std::string& result) {
            anyLine = true;
            kept.assign(line);
            if (!EvaluateProtocolLine(kept, totals)) return;
            result += kept;
            result += lineEnd;
        },
        [&](std::string_view lineEnd, std::string& result) {
            if (anyLine) {
                result += ProtocolSeparatorLine();
                result += lineEnd;
                result += ProtocolResultLine(totals.TotalDays, totals.TotalYmd);
                result += lineEnd;
            }
            result += ProtocolNoteLine();
            result += lineEnd;
        });
}

}  // namespace kv::cli
