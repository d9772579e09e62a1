#pragma once
// The year file format: one file per year ("YE2024.ckv") of month lines «05:> 1 2 9», read
// leniently and written in one form. Pure functions over the text of the lines, and the reading
// of a year file's lines from disk.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/date.h"

namespace kv {

using HolidayList = std::vector<std::string>;  // the lines of one year file, in file order
using MonthHolidays = std::uint32_t;           // bit d set: day d is marked (d = 1..31)

// A month line: the trimmed line has a ":>" and a whole number before its first one. Gives the
// number and the text after the separator.
bool RecogniseMonthLine(std::string_view line, std::int32_t& month, std::string_view& days);

// The days 1..monthLength named by the fields of a month line's day text. Fields are the runs
// between blanks, commas and semicolons; anything that is not such a day is skipped.
MonthHolidays DaysOfLine(std::string_view text, int monthLength);

// A working-day line: the trimmed line starts with "W" or "w" and has a ":>"; between them, after
// optional blanks, the month as a whole number 1..12. Gives the month and the text after ":>".
bool RecogniseWorkLine(std::string_view line, std::int32_t& month, std::string_view& days);
// A shortened-day line: the same form with "S" or "s" in place of "W".
bool RecogniseShortLine(std::string_view line, std::int32_t& month, std::string_view& days);

// The written forms: "05:> 1 2 3", or "11:>" without holidays; "W04:> 27", or "W04:>";
// "S02:> 22", or "S02:>".
std::string MonthLine(u16 month, MonthHolidays days);
std::string WorkLine(u16 month, MonthHolidays days);
std::string ShortLine(u16 month, MonthHolidays days);

// The marks of one month: holidays, Saturdays and Sundays that are working days, and working
// days shortened by an hour (the eve of a holiday). A shortened mark on a day that is no
// working day is kept but counts for nothing.
struct MonthMarks {
    MonthHolidays Holidays = 0;
    MonthHolidays Working = 0;
    MonthHolidays Shortened = 0;
    friend constexpr bool operator==(const MonthMarks&, const MonthMarks&) = default;
};
using YearMarks = std::array<MonthMarks, 13>;  // index 1..12

// The marks of a year file's lines: the first month line, working-day line and shortened-day line
// of each month. Working marks on Monday to Friday, and working or shortened marks on a day that
// is also a holiday, are dropped.
YearMarks ReadYearMarks(const HolidayList& lines, int year);

// Puts a month's marks into lines: the month line in place of the first line of that month (or
// appended), the working-day line in place of the first one of that month, or, when the month
// has working marks and no such line yet, right after the month line; the shortened-day line
// likewise, a new one right after the month's working-day line, or its month line when it has
// none.
void PutMonthMarks(HolidayList& lines, u16 month, const MonthMarks& marks);

bool HasMarks(const YearMarks& marks);

enum class YearFileState { Absent, Read, Unreadable };

// Reads a year file. A path that exists as anything but a readable file, or whose existence
// cannot be told, is unreadable: only a file known to be missing counts as "no holidays".
YearFileState ReadYearFile(const std::string& path, HolidayList& lines, std::string& error);

}  // namespace kv
