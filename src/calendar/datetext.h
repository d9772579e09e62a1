#pragma once
// Dates and lengths of time as text: the two date readers, the date writer, weekday names,
// numbers, and periods in years/months/days (365-day years, 30-day months).

#include <cstdint>
#include <string>
#include <string_view>

#include "calendar/date.h"
#include "text/strings.h"

namespace kv {

// Both readers take a two-digit year as 20yy, or as 19yy when 20yy would lie more than ten years
// after today's year (Today() of calendar/clock.h).
// Strict reader of dd.mm.yy / dd.mm.yyyy (positions 3 and 6 are not examined).
bool TextToDate(std::string_view text, Date& date);
// Validity test: a valid date from 1583 on; text after position 10 is ignored.
bool IsDateText(std::string_view text);
bool IsNumberText(std::string_view text);
// dd.mm.yyyy; "00.00.0000" and false for an invalid date.
bool DateToText(const Date& date, std::string& text);
std::string DateToText(const Date& date);
// Long or short Russian weekday name, or "???".
std::string WeekdayName(bool longName, int day, int month, int year);

// Separators of the fields of a period text: blank , . / : ; \ and the letters Ю ю.
const CharSet& PeriodSeparators();

YmdPeriod DaysToYmd(std::int32_t days);
std::int32_t YmdToDays(const YmdPeriod& period);
std::string YmdToText(const YmdPeriod& period);
YmdPeriod TextToYmd(std::string_view text);

// The whole number a day-count text holds (blanks at both ends ignored), 0 when it holds none.
std::int32_t DayCountValue(std::string_view text);

}  // namespace kv
