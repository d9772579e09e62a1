#pragma once
// The calculator's operations on its three values: a first date, a number of days and a second
// date (or periods in years/months/days). They work on CalcFields so that the page, the batches
// and kronvel-cli run exactly the same code; messages are returned, never shown here.

#include <string>
#include <string_view>

#include "holidays/kvcalendar.h"

namespace kv {

struct CalcFields {
    std::string Date1;
    std::string DayCount;
    std::string Date2;
    std::string Result;
    friend bool operator==(const CalcFields&, const CalcFields&) = default;
};

enum CalcMode : int { cmNone = -1, cmDate2 = 0, cmDays = 1, cmDate1 = 2 };
enum RestDayRule : int {
    rrNone = -1,
    rrAllDays = 0,
    rrNoSundays = 1,
    rrNoSaturdays = 2,
    rrNoWeekends = 3
};

// The messages a calculation can report (M1..M3 wrong input, S1..S5 internal, Range a day count
// that would take the result out of the years 1583..9999, Early1 and Early2 a Date1 or Date2
// before 1583 where days are counted by weekday or holiday: there is no calendar to count in;
// Length a term's length that cannot be read, calculator/term.h).
enum class CalcMessageId { None, M1, M2, M3, S1, S2, S3, S4, S5, Range, Early1, Early2, Length };
struct CalcMessage {
    CalcMessageId Id = CalcMessageId::None;
    std::string Text;  // code page 1251, exactly as shown to the user
    explicit operator bool() const { return Id != CalcMessageId::None; }
};

// The choices of the page that a calculation depends on.
struct CalcChoices {
    int Mode = cmDate2;           // -1..2
    int Rule = rrNoSundays;       // -1..3
    bool WithoutHolidays = true;  // "Без праздников"
    bool Periods = false;         // data type "Периоды"
};

// The text of a message exactly as the user sees it; M1, M2, Range, Early1 and Early2 quote the
// field's text.
std::string CalcMessageText(CalcMessageId id, std::string_view fieldText = {});

// The days a rest-day rule and the holiday switch leave out (DaySkipFlags).
unsigned SkipFlagsFor(int rule, bool withoutHolidays);

// Cleaning the day count before it is used (modes cmDate2 and cmDate1).
void CleanDayCount(CalcFields& fields);
// Every calendar day counts. A mode outside 0..2 only sets Result to "?".
CalcMessage CalcAllDays(CalcFields& fields, int mode);
// Periods in years/months/days; a mode of 0 or below computes Period2, 2 or above Period1.
void CalcPeriods(CalcFields& fields, int mode);
// Only the days the flags keep count, stepped and counted by the calendar, which shows the same
// date afterwards. A start (Date1, or Date2 stepping back) before 1583 reports Early1 or Early2
// whatever the count: no day before 1583 has a weekday, so nothing there can be counted. A step
// the calendar cannot make reports S1; a day count it cannot make (a year file that cannot be
// read, a year it cannot show) reports S3 rather than a wrong figure.
CalcMessage CalcCountedDays(CalcFields& fields, int mode, unsigned flags, kvCalendar& calendar);
// Dispatch of one date calculation by rule and holiday switch: all days with neither, nothing
// for a rule outside 0..3 (-1: none selected), the counted days otherwise.
CalcMessage CalculateDates(CalcFields& fields, const CalcChoices& choices, kvCalendar& calendar);
// One press of Calculate without a batch: periods or dates.
CalcMessage Calculate(CalcFields& fields, const CalcChoices& choices, kvCalendar& calendar);

// The years/months/days display of a day count: "   1/01/05" for 400 (blanks kept).
std::string YmdDisplay(std::string_view dayCount);

}  // namespace kv
