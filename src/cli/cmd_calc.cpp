// kronvel-cli calc: one press of Calculate on the calculator page.

#include <iostream>
#include <string>
#include <vector>

#include "calculator/calc.h"
#include "cli/cli.h"
#include "holidays/kvcalendar.h"
#include "text/cp1251.h"

namespace kv::cli {

int RunCalc(const std::vector<std::string>& args) {
    const ParsedArgs parsed = ParseArgs(args, {"--holidays", "--no-holidays", "--periods", "--iso"},
                                        {"--dir", "--mode", "--rule"});
    if (parsed.Positional.size() != 3)
        throw UsageError{
            "команде calc нужны три аргумента, DATE1 DAYCOUNT DATE2 (\"\" - пустое поле); "
            "задано " +
            std::to_string(parsed.Positional.size()) + NotAnOptionHint(parsed)};

    CalcChoices choices;
    choices.Mode = IntOption(parsed, "--mode", cmDate2, cmDate2, cmDate1);
    choices.Rule = IntOption(parsed, "--rule", rrNoSundays, rrNone, rrNoWeekends);
    choices.WithoutHolidays =
        parsed.Last({"--holidays", "--no-holidays"}).value_or("--holidays") == "--holidays";
    choices.Periods = parsed.Has("--periods");
    const std::string dir = DataDir(parsed);

    // A date typed YYYY-MM-DD goes into its field as dd.mm.yyyy; periods are no dates.
    const auto field = [&](std::size_t i) {
        return Utf8ToCp1251(choices.Periods ? parsed.Positional[i]
                                            : TypedDate(parsed.Positional[i]));
    };
    CalcFields fields{field(0), Utf8ToCp1251(parsed.Positional[1]), field(2), std::string()};
    const bool iso = parsed.Has("--iso") && !choices.Periods;

    // The holiday calendar only reads the year files in DIR: nothing is ever written there.
    kvCalendar calendar(Today(), dir);
    calendar.ReadOnly = true;
    calendar.HolidayYesAutoSaveToFile = false;
    NoteMissingYearFiles(calendar);
    const CalcMessage message = Calculate(fields, choices, calendar);

    PrintLine(std::cout, "Date1=" + DateOutput(fields.Date1, iso));
    PrintLine(std::cout, "DayCount=" + fields.DayCount);
    PrintLine(std::cout, "Date2=" + DateOutput(fields.Date2, iso));
    PrintLine(std::cout, "Result=" + fields.Result);
    PrintLine(std::cout, "YMD=" + YmdDisplay(fields.DayCount));
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "kronvel-cli: не удалось вывести результат на стандартный вывод\n";
        return kBadUsage;
    }
    if (!message) return kDone;
    PrintLine(std::cerr, message.Text);
    // A count that failed on a year file: say which one.
    const bool counting = message.Id == CalcMessageId::S1 || message.Id == CalcMessageId::S3;
    if (counting && !calendar.CountError().empty())
        PrintLine(std::cerr, "kronvel-cli: " + calendar.CountError());
    return kReported;
}

}  // namespace kv::cli
