// kronvel-cli holidays show: the marks of a year file (fill and import, which write year files
// from the production calendar, are in cmd_prodcal.cpp).

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "holidays/kvcalendar.h"
#include "text/strings.h"

namespace kv::cli {

int HolidayYearArgument(const std::string& text) {
    std::int32_t v = 0;
    if (!ParseInt32(text, v) || v < 1583 || v > 9999)
        throw UsageError{"неверное значение YEAR \"" + text +
                         "\" (нужно целое число от 1583 до 9999)"};
    return v;
}

// The marks of the year as its file holds them: for each month that has any, its month line,
// then its working-day line when it has working marks, then its shortened-day line when it has
// shortened marks (every one, also on a day it does not shorten).
int PrintYearMarks(const kvCalendar& calendar, int year) {
    const YearMarks marks = ReadYearMarks(calendar.Lines(), year);
    for (u16 month = 1; month <= 12; ++month) {
        const MonthMarks& m = marks[month];
        if (m == MonthMarks{}) continue;
        PrintLine(std::cout, MonthLine(month, m.Holidays));
        if (m.Working != 0) PrintLine(std::cout, WorkLine(month, m.Working));
        if (m.Shortened != 0) PrintLine(std::cout, ShortLine(month, m.Shortened));
    }
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "kronvel-cli: не удалось вывести отметки на стандартный вывод\n";
        return kBadUsage;
    }
    return kDone;
}

int RunHolidays(const std::vector<std::string>& args) {
    const char* kForm =
        "holidays show [--dir DIR] YEAR, holidays fill [--dir DIR] [--keep] YEAR или holidays "
        "import [--dir DIR] [--keep] FILE";
    if (args.empty() || (args[0] != "show" && args[0] != "fill" && args[0] != "import"))
        throw UsageError{std::string("команде holidays нужно show, fill или import: ") + kForm};
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "import") return RunHolidaysImport(rest, kForm);
    if (args[0] == "fill") return RunHolidaysFill(rest, kForm);
    const ParsedArgs parsed = ParseArgs(rest, {}, {"--dir"});
    if (parsed.Positional.size() != 1)
        throw UsageError{std::string("команде holidays show нужен один год YEAR: ") + kForm +
                         NotAnOptionHint(parsed)};
    const int year = HolidayYearArgument(parsed.Positional[0]);
    const std::string dir = DataDir(parsed);

    kvCalendar calendar(Date{static_cast<u16>(year), 1, 1}, dir);
    calendar.HolidayYesAutoSaveToFile = false;
    calendar.ReadOnly = true;
    if (!calendar.LastError().empty()) {
        PrintLine(std::cerr, "kronvel-cli: " + calendar.LastError());
        return kBadUsage;
    }
    return PrintYearMarks(calendar, year);
}

}  // namespace kv::cli
