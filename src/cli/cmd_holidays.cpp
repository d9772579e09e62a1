// kronvel-cli holidays show|fill|import: the marks of a year file, filling a year file with the
// official production calendar as the holidays page's menu command does, and importing a
// published calendar file.

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "holidays/kvcalendar.h"
#include "prodcal/calendarfill.h"
#include "prodcal/calendarimport.h"
#include "prodcal/officialcalendar.h"
#include "prodcal/worknorm.h"
#include "text/strings.h"

namespace kv::cli {

namespace {

int YearArgument(const std::string& text) {
    std::int32_t v = 0;
    if (!ParseInt32(text, v) || v < 1583 || v > 9999)
        throw UsageError{"неверное значение YEAR \"" + text +
                         "\" (нужно целое число от 1583 до 9999)"};
    return v;
}

// The marks of the year as its file holds them: for each month that has any, its month line,
// then its working-day line when it has working marks, then its shortened-day line when it has
// shortened marks (every one, also on a day it does not shorten).
int PrintMarks(const kvCalendar& calendar, int year) {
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

const char* TableWord(TableAgreement agreement) {
    switch (agreement) {
        case TableAgreement::Same:
            return "same";
        case TableAgreement::Differs:
            return "differs";
        case TableAgreement::Outside:
            return "none";
    }
    return "none";
}

// Reads and checks the whole file first; only a file without faults writes year files.
int Import(const std::vector<std::string>& rest, const char* form) {
    const ParsedArgs parsed = ParseArgs(rest, {"--keep"}, {"--dir"});
    if (parsed.Positional.size() != 1)
        throw UsageError{std::string("команде holidays import нужен один файл FILE: ") + form +
                         NotAnOptionHint(parsed)};
    PublishedCalendar published;
    std::string error;
    std::string bytes;
    const std::string& file = parsed.Positional[0];
    if (file == "-" ? !ReadStandardInput(bytes, kMaxPublishedCalendarSize + 1, error) ||
                          !ParsePublishedCalendar(bytes, published, error)
                    : !ReadPublishedCalendar(file, published, error)) {
        PrintLine(std::cerr, "kronvel-cli: " + error);
        return kBadUsage;
    }
    const std::string dir = DataDir(parsed, DataUse::Write);
    kvCalendar calendar(Date{static_cast<u16>(published.Years.front().Year), 1, 1}, dir);
    calendar.HolidayYesAutoSaveToFile = false;
    calendar.ReadOnly = true;
    const ImportOutcome outcome = ImportPublishedCalendar(
        published, [&](int year) { return calendar.HolidayFilePath(static_cast<u16>(year)); },
        parsed.Has("--keep"));
    for (const PublishedYear& y : published.Years) {
        const std::string differences = CheckStatedTotals(y, PublishedYearMarks(y), '.');
        if (!differences.empty()) PrintLine(std::cerr, "kronvel-cli: " + differences);
    }
    for (const ImportedYear& y : outcome.Written) {
        const YearFigures figures = FiguresOfMarks(y.Year, y.Marks);
        std::cout << y.Year << '\t' << figures.WorkingDays << '\t' << figures.ShortenedDays << '\t'
                  << HoursText(figures.Norm40Tenths) << '\t'
                  << TableWord(CompareWithTable(y.Year, figures)) << '\n';
    }
    std::cout.flush();
    if (!outcome.Ok) {
        PrintLine(std::cerr, "kronvel-cli: " + outcome.Error);
        return kBadUsage;
    }
    if (!std::cout) {
        std::cerr << "kronvel-cli: не удалось вывести итоги на стандартный вывод\n";
        return kBadUsage;
    }
    return kDone;
}

}  // namespace

int RunHolidays(const std::vector<std::string>& args) {
    const char* kForm =
        "holidays show [--dir DIR] YEAR, holidays fill [--dir DIR] [--keep] YEAR или holidays "
        "import [--dir DIR] [--keep] FILE";
    if (args.empty() || (args[0] != "show" && args[0] != "fill" && args[0] != "import"))
        throw UsageError{std::string("команде holidays нужно show, fill или import: ") + kForm};
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "import") return Import(rest, kForm);
    const bool fill = args[0] == "fill";
    const ParsedArgs parsed = ParseArgs(
        rest, fill ? std::vector<std::string>{"--keep"} : std::vector<std::string>{}, {"--dir"});
    if (parsed.Positional.size() != 1)
        throw UsageError{std::string("команде holidays ") + args[0] +
                         " нужен один год YEAR: " + kForm + NotAnOptionHint(parsed)};
    const int year = YearArgument(parsed.Positional[0]);
    YearMarks official;
    if (fill && OfficialYearMarks(year, official) == OfficialSource::None)
        throw UsageError{"нет данных производственного календаря за " + std::to_string(year) +
                         " год (таблица начинается с " + std::to_string(OfficialFirstYear()) +
                         " года)"};
    const std::string dir = DataDir(parsed);

    kvCalendar calendar(Date{static_cast<u16>(year), 1, 1}, dir);
    calendar.HolidayYesAutoSaveToFile = false;
    calendar.ReadOnly = !fill;
    if (!calendar.LastError().empty()) {
        PrintLine(std::cerr, "kronvel-cli: " + calendar.LastError());
        return kBadUsage;
    }
    if (fill) {
        const FillOutcome outcome = FillOfficialYear(calendar, parsed.Has("--keep"));
        if (!outcome.Ok) {
            PrintLine(std::cerr, "kronvel-cli: " + outcome.Error);
            return kBadUsage;
        }
        if (outcome.Source == OfficialSource::LabourCode)
            PrintLine(std::cerr, "kronvel-cli: " + FillMessage(year, outcome));
    }
    return PrintMarks(calendar, year);
}

}  // namespace kv::cli
