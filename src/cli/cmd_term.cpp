// kronvel-cli term: the end of a term (Labour Code Art. 14), as the calculator page's «Сроки».

#include <iostream>
#include <string>
#include <vector>

#include "calculator/term.h"
#include "calendar/datetext.h"
#include "cli/cli.h"
#include "holidays/kvcalendar.h"
#include "text/cp1251.h"

namespace kv::cli {

// Reads the options, has CalculateTerm do the work, and prints the same five keys whether or not
// it succeeded. A message from the calculation follows on standard error and turns the exit code
// into kReported.
int RunTerm(const std::vector<std::string>& args) {
    const ParsedArgs parsed =
        ParseArgs(args, {"--holidays", "--no-holidays", "--iso"}, {"--dir", "--rule", "--move"});
    if (parsed.Positional.size() != 2)
        throw UsageError{
            "команде term нужны два аргумента, FIRST LENGTH (первый день и срок "
            "годы/месяцы/дни); задано " +
            std::to_string(parsed.Positional.size()) + NotAnOptionHint(parsed)};
    // Here the default is rrNoWeekends and the range starts at rrAllDays, whereas calc, batch and
    // sheet default to rrNoSundays and start at rrNone.
    const int rule = IntOption(parsed, "--rule", rrNoWeekends, rrAllDays, rrNoWeekends);
    const bool withoutHolidays =
        parsed.Last({"--holidays", "--no-holidays"}).value_or("--holidays") == "--holidays";
    TermMove move = TermMove::Next;
    if (const auto it = parsed.Values.find("--move"); it != parsed.Values.end()) {
        if (it->second == "back")
            move = TermMove::Back;
        else if (it->second == "none")
            move = TermMove::None;
        else if (it->second != "next")
            throw UsageError{"неверное значение \"" + it->second +
                             "\" параметра --move (next, back или none)"};
    }
    const bool iso = parsed.Has("--iso");
    const std::string dir = DataDir(parsed);

    const std::string first = Utf8ToCp1251(TypedDate(parsed.Positional[0]));
    const std::string length = Utf8ToCp1251(parsed.Positional[1]);
    // The holiday calendar only reads the year files in DIR: nothing is ever written there.
    kvCalendar calendar(Today(), dir);
    calendar.ReadOnly = true;
    calendar.HolidayYesAutoSaveToFile = false;
    // Has to come before CalculateTerm: it hooks into the calendar's counting, so a count made
    // earlier would go without its note about missing year files.
    NoteMissingYearFiles(calendar);
    const TermResult r = CalculateTerm(first, length, rule, withoutHolidays, move, calendar);

    const auto date = [&](const Date& d) { return DateOutput(DateToText(d), iso); };
    // With a message there may be no valid date, so First repeats the typed text instead of a
    // formatted date. Length is shown if it could be read, and unknown values become "?", which
    // keeps the lines the same for a program reading them.
    if (r.Message) {
        PrintLine(std::cout, "First=" + first);
        PrintLine(std::cout, "Length=" + (r.LengthRead ? TermLengthText(r.Length) : "?"));
        PrintLine(std::cout, "End=?");
        PrintLine(std::cout, "Result=?");
        PrintLine(std::cout, "Moved=0");
    } else {
        Date firstDay;
        // The result is not tested, because CalculateTerm has just taken the same text without a
        // message. Parsing it again lets the date be printed in the normal or the ISO form,
        // however it was typed.
        TextToDate(first, firstDay);
        PrintLine(std::cout, "First=" + date(firstDay));
        PrintLine(std::cout, "Length=" + TermLengthText(r.Length));
        PrintLine(std::cout, "End=" + date(r.End));
        PrintLine(std::cout, "Result=" + date(r.Result));
        PrintLine(std::cout, r.Moved() ? "Moved=1" : "Moved=0");
    }
    std::cout.flush();
    // Tested before the message, so a failed output gives kBadUsage even when the calculation also
    // had something to report.
    if (!std::cout) {
        std::cerr << "kronvel-cli: не удалось вывести результат на стандартный вывод\n";
        return kBadUsage;
    }
    if (!r.Message) return kDone;
    PrintLine(std::cerr, r.Message.Text);
    // For this message the calendar may know which year file broke the count; its text is added
    // only when there is one.
    if (r.Message.Id == CalcMessageId::S1 && !calendar.CountError().empty())
        PrintLine(std::cerr, "kronvel-cli: " + calendar.CountError());
    return kReported;
}

}  // namespace kv::cli
