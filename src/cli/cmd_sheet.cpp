// kronvel-cli sheet: a worksheet batch over sheet 1 of a workbook, stored in the workbook as the
// window stores it.

#include <iostream>
#include <string>
#include <vector>

#include "calculator/calc.h"
#include "cli/cli.h"
#include "holidays/kvcalendar.h"
#include "settings/settings.h"
#include "spreadsheet/sheetbatch.h"
#include "text/cp1251.h"
#include "xlsx/workbookfile.h"
#include "xlsx/xlsx.h"

namespace kv::cli {

int RunSheet(const std::vector<std::string>& args) {
    const ParsedArgs parsed =
        ParseArgs(args, {"--holidays", "--no-holidays", "--calendar"}, {"--dir", "--rule"});
    constexpr const char* kForm =
        "sheet calc|service [--dir DIR] [--rule N] [--holidays|--no-holidays] [--calendar] "
        "WORKBOOK";
    if (parsed.Positional.size() != 2)
        throw UsageError{std::string("команде sheet нужны вид расчёта и книга WORKBOOK: ") + kForm};
    const std::string& kind = parsed.Positional[0];
    if (kind != "calc" && kind != "service")
        throw UsageError{"неизвестный вид расчёта \"" + kind + "\" (calc или service): " + kForm};
    if (kind == "calc" && parsed.Has("--calendar"))
        throw UsageError{"параметр --calendar - только для sheet service: " + std::string(kForm)};
    // The stored ServiceMethod plays no part here: only the option does.
    const ServiceMethod method =
        parsed.Has("--calendar") ? ServiceMethod::Calendar : ServiceMethod::Days365;
    const int rule = IntOption(parsed, "--rule", rrNoSundays, rrNone, rrNoWeekends);
    const bool withoutHolidays =
        parsed.Last({"--holidays", "--no-holidays"}).value_or("--holidays") == "--holidays";
    const std::string dir = DataDir(parsed, DataUse::Write);
    const std::string settings = SettingsFilePath(dir);

    WorkbookSession session;
    session.Path = parsed.Positional[1];
    // The holiday calendar only reads the year files in DIR: nothing is written there but the
    // range keys of the settings file.
    kvCalendar calendar(Today(), dir);
    calendar.ReadOnly = true;
    calendar.HolidayYesAutoSaveToFile = false;
    calendar.KeepYearFiles = true;
    NoteMissingYearFiles(calendar);
    const SheetScanHooks hooks;
    const WorkbookBatch batch = [&](Workbook& sheet, std::string& error) {
        if (kind == "service")
            return ServiceSheetBatch(sheet, settings, Today(), hooks, error, method);
        const CalcRowRunner run = PlainCalcRowRunner(
            rule, withoutHolidays, calendar, [&](std::int32_t row, const CalcMessage& message) {
                std::cerr << "kronvel-cli: " << session.Path << ": строка " << row << ": "
                          << Cp1251ToUtf8(message.Text) << "\n";
            });
        return CalcSheetBatch(sheet, settings, run, hooks, error);
    };
    std::string error;
    if (!RunWorkbookBatch(session, batch, error)) {
        std::cerr << "kronvel-cli: " << Cp1251ToUtf8(error) << "\n";
        return kBadUsage;
    }
    return kDone;
}

}  // namespace kv::cli
