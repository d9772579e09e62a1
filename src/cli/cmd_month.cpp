// kronvel-cli month: the counts of days of one month, as the holidays page figures them.

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "holidays/kvcalendar.h"
#include "text/cp1251.h"
#include "text/strings.h"

namespace kv::cli {

namespace {

// Accepts the text only if ParseInt32 takes it whole as a number and the value lies between lo and
// hi, both included. Otherwise it throws a UsageError that quotes the text and the range. With
// what = "MONTH" and 1 to 12, "12" returns 12 while "13" or "0" throws.
int WholeArgument(const std::string& text, const char* what, int lo, int hi) {
    std::int32_t v = 0;
    if (!ParseInt32(text, v) || v < lo || v > hi)
        throw UsageError{std::string("неверное значение ") + what + " \"" + text +
                         "\" (нужно целое число от " + std::to_string(lo) + " до " +
                         std::to_string(hi) + ")"};
    return v;
}

}  // namespace

// Checks both arguments before the data folder is looked up, so a wrong call throws before any
// year file is touched. The bounds 1 to 9999 and 1 to 12 also keep the narrowing casts to u16
// below lossless.
int RunMonth(const std::vector<std::string>& args) {
    const ParsedArgs parsed = ParseArgs(args, {}, {"--dir"});
    if (parsed.Positional.size() != 2)
        throw UsageError{"команде month нужны два аргумента: month [--dir DIR] YEAR MONTH" +
                         NotAnOptionHint(parsed)};
    const int year = WholeArgument(parsed.Positional[0], "YEAR", 1, 9999);
    const int month = WholeArgument(parsed.Positional[1], "MONTH", 1, 12);
    const std::string dir = DataDir(parsed);

    // Day 1 exists in every month. The calendar only reads the year file.
    kvCalendar calendar(Date{static_cast<u16>(year), static_cast<u16>(month), 1}, dir);
    calendar.ReadOnly = true;
    calendar.HolidayYesAutoSaveToFile = false;
    // The constructor has already tried to load the year, so a failure shows up here. Leaving now
    // keeps standard output empty instead of printing counts for a year that was not read.
    if (!calendar.LastError().empty()) {
        PrintLine(std::cerr, "kronvel-cli: " + calendar.LastError());
        return kBadUsage;
    }
    const DayCounts c = calendar.CountMonthDays();
    NoteMissingYearFiles(year, year);
    std::cout << "WorkDays=" << c.WorkDays << "\n"
              << "Saturdays=" << c.Saturdays << "\n"
              << "Sundays=" << c.Sundays << "\n"
              << "Holidays=" << c.Holidays << "\n"
              << "HolidaysOnWorkDays=" << c.HolidaysOnWorkDays << "\n"
              << "HolidaysOnSaturdays=" << c.HolidaysOnSaturdays << "\n"
              << "HolidaysOnSundays=" << c.HolidaysOnSundays << "\n"
              << "WorkingWeekendDays=" << c.WorkingWeekendDays << "\n"
              << "ShortenedDays=" << c.ShortenedDays << "\n";
    // The flush has to come before the test: buffered text may fail only when it is really
    // written, and without it a full disk could still end in kDone.
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "kronvel-cli: не удалось вывести счёт дней на стандартный вывод\n";
        return kBadUsage;
    }
    return kDone;
}

}  // namespace kv::cli
