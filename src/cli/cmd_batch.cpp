// kronvel-cli batch: the calculator's text-file batch over a file, as the results dialog shows it.

#include <iostream>
#include <string>
#include <vector>

#include "calculator/calc.h"
#include "calculator/textbatch.h"
#include "cli/cli.h"
#include "holidays/kvcalendar.h"
#include "text/cp1251.h"
#include "text/textfile.h"

namespace kv::cli {

int RunBatch(const std::vector<std::string>& args) {
    const ParsedArgs parsed =
        ParseArgs(args, {"--holidays", "--no-holidays"}, {"--dir", "--rule", "-o"});
    if (parsed.Positional.size() != 1)
        throw UsageError{
            "batch needs one FILE: batch [--dir DIR] [--rule N] [--holidays|--no-holidays] "
            "[-o OUT] FILE"};
    const std::string& file = parsed.Positional.front();
    std::string out;
    if (const auto it = parsed.Values.find("-o"); it != parsed.Values.end()) {
        out = it->second;
        if (out.empty()) throw UsageError{"-o needs a file name"};
    }

    CalcChoices choices;
    choices.Rule = IntOption(parsed, "--rule", rrNoSundays, rrNone, rrNoWeekends);
    choices.WithoutHolidays =
        parsed.Last({"--holidays", "--no-holidays"}).value_or("--holidays") == "--holidays";
    const std::string dir = DataDir(parsed);

    std::vector<std::string> lines;
    std::string error;
    if (!ReadTextLines(file, lines, error)) {
        std::cerr << "kronvel-cli: cannot read " << error << "\n";
        return kBadUsage;
    }

    // The holiday calendar only reads the year files in DIR: nothing is ever written there.
    kvCalendar calendar(Today(), dir);
    calendar.ReadOnly = true;
    calendar.HolidayYesAutoSaveToFile = false;
    calendar.KeepYearFiles = true;
    FieldsBatchCalculator calculator(choices, calendar,
                                     [&file](std::size_t line, const CalcMessage& message) {
                                         std::cerr << "kronvel-cli: " << file << ": line " << line
                                                   << ": " << Cp1251ToUtf8(message.Text) << "\n";
                                     });
    CalcTextBatch(lines, calculator);

    if (!out.empty()) {
        if (!WriteTextLines(out, lines, error)) {
            std::cerr << "kronvel-cli: cannot write " << error << "\n";
            return kBadUsage;
        }
        return kDone;
    }
    std::string text;
    for (const auto& line : lines) {
        text += Cp1251ToUtf8(line);
        text += '\n';
        // Written in pieces, so a large file never needs a second copy of itself in memory.
        if (text.size() >= (1u << 16)) {
            std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
            text.clear();
        }
    }
    std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "kronvel-cli: cannot write the results to standard output\n";
        return kBadUsage;
    }
    return kDone;
}

}  // namespace kv::cli
