#pragma once
// The year file format: one file per year ("YE2024.ckv") of month lines «05:> 1 2 9», read
// leniently and written in one form. Pure functions over the text of the lines, and the reading
// of a year file's lines from disk.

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

// The written form: "05:> 1 2 3", or "11:>" without holidays.
std::string MonthLine(u16 month, MonthHolidays days);

enum class YearFileState { Absent, Read, Unreadable };

// Reads a year file. A path that exists as anything but a readable file, or whose existence
// cannot be told, is unreadable: only a file known to be missing counts as "no holidays".
YearFileState ReadYearFile(const std::string& path, HolidayList& lines, std::string& error);

}  // namespace kv
