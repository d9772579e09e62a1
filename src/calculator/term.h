#pragma once
// The end of a term set in years, months, weeks or days (a notice, a probation period, a
// deadline), as Art. 14 of the Labour Code counts it, and its move off a day that is not a
// working day.

#include <string>
#include <string_view>

#include "calculator/calc.h"
#include "calendar/date.h"

namespace kv {

// Where a last day that is not a working day goes: to the next working day (Art. 14), to the
// previous one (pay days, Art. 136), or nowhere. Stored as "TermMove" in section "ANY".
enum class TermMove : int { Next = 0, Back = 1, None = 2 };

// The length of a term: one to three fields split as a period is split (years/months/days),
// each of decimal digits only, a missing field 0 ("0/0/14", "0 0 14" two weeks; "1" one year).
enum class TermLengthRead { Ok, BadForm, TooLarge };
TermLengthRead ReadTermLength(std::string_view text, YmdPeriod& length);
// "0/00/14": months and days of at least two digits, no leading blanks.
std::string TermLengthText(const YmdPeriod& length);

struct TermResult {
    CalcMessage Message;      // empty when the term was calculated
    bool LengthRead = false;  // Length holds the length as read (also after a later message)
    YmdPeriod Length;
    Date End;     // the last day
    Date Result;  // the last day after the move
    bool EndIsWorkingDay = true;
    bool Moved() const { return !(Result == End); }
};

// The term that starts on first (a date text, counted as the term's first day): its last day is
// AddMonths(first, 12 x years + months) + days - 1, moved as move says when the rest-day rule
// and the holiday switch make it a day off. Messages, in this order: M1 for a first day that
// cannot be read, Length for a length that cannot be read or is zero, Early1 for a first day
// before 1583, Range for a last day or result outside 1583..9999; S1 when the calendar could
// not count (calendar.CountError() says why).
TermResult CalculateTerm(std::string_view first, std::string_view length, int rule,
                         bool withoutHolidays, TermMove move, kvCalendar& calendar);

// The line under the result: "<last day> — нерабочий день, перенесено на <result>" or
// "<last day> — нерабочий день, без переноса"; empty when the last day is a working day or the
// term was not calculated.
std::string TermMoveNote(const TermResult& result);

// The move of a stored or typed index: anything outside 0..2 reads as Next.
TermMove TermMoveFromIndex(int index);

}  // namespace kv
