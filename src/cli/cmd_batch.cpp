// kronvel-cli batch: the calculator's text-file batch over a file, as the results dialog shows it.

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "calculator/calc.h"
#include "calculator/textbatch.h"
#include "cli/cli.h"
#include "holidays/kvcalendar.h"
#include "text/cp1251.h"

namespace kv::cli {

namespace {
constexpr std::size_t kResultRoom = (std::size_t{1} << 20) + (std::size_t{1} << 16);
}  // namespace

int RunBatch(const std::vector<std::string>& args) {
    const ParsedArgs parsed =
        ParseArgs(args, {"--holidays", "--no-holidays"}, {"--dir", "--rule", "-o"});
    if (parsed.Positional.size() != 1)
        throw UsageError{
            "команде batch нужен один файл FILE: batch [--dir DIR] [--rule N] "
            "[--holidays|--no-holidays] [-o OUT] FILE"};
    const std::string& file = parsed.Positional.front();
    std::string out;
    if (const auto it = parsed.Values.find("-o"); it != parsed.Values.end()) {
        out = it->second;
        if (out.empty()) throw UsageError{"параметру -o нужно имя файла"};
    }

    CalcChoices choices;
    choices.Rule = IntOption(parsed, "--rule", rrNoSundays, rrNone, rrNoWeekends);
    choices.WithoutHolidays =
        parsed.Last({"--holidays", "--no-holidays"}).value_or("--holidays") == "--holidays";
    const std::string dir = DataDir(parsed);

    // The holiday calendar only reads the year files in DIR: nothing is ever written there.
    kvCalendar calendar(Today(), dir);
    calendar.ReadOnly = true;
    calendar.HolidayYesAutoSaveToFile = false;
    calendar.KeepYearFiles = true;
    NoteMissingYearFiles(calendar);
    // A year looked at for a missing file is not looked at again, and most lines of a batch
    // count within the same few years: those years need no second look.
    calendar.AfterHolidayCount = [note = calendar.AfterHolidayCount, from = 0, to = -1](
                                     int firstYear, int lastYear) mutable {
        if (firstYear >= from && lastYear <= to) return;
        note(firstYear, lastYear);
        if (from > to || lastYear < from - 1 || firstYear > to + 1) {
            from = firstYear;
            to = lastYear;
        } else {
            from = std::min(from, firstYear);
            to = std::max(to, lastYear);
        }
    };
    FieldsBatchCalculator calculator(
        choices, calendar, [file = FileLabel(file)](std::size_t line, const CalcMessage& message) {
            std::cerr << "kronvel-cli: " << file << ": строка " << line << ": "
                      << Cp1251ToUtf8(message.Text) << "\n";
        });
    TextBatchStream batch(calculator, out.empty() ? "\n" : "\r\n");
    return StreamLines(
        file, out,
        [&batch](std::string_view line, std::string_view, std::string& result) {
            // The results go out in blocks of about a megabyte: room for one at once, rather
            // than a buffer grown (and moved) step by step.
            if (result.capacity() < kResultRoom) result.reserve(kResultRoom);
            batch.Line(line, result);
        },
        [&batch](std::string_view, std::string& result) { batch.Finish(result); },
        /*textOnly=*/true);
}

}  // namespace kv::cli
