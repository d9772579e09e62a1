// The year file format: recognising and writing the lines of a year file ("05:> 1 2 3"), and
// reading a year file's lines from disk. Pure functions over the text; no calendar state.

#include "holidays/yearfile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "text/cp1251.h"
#include "text/strings.h"
#include "text/textfile.h"

namespace kv {

namespace {

constexpr std::string_view kSeparator = ":>";
constexpr int kMaxDayFields = 255;  // the field reader stops there, so the day reader does too

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

bool IsDaySeparator(char c) {
    return c == ' ' || c == ',' || c == ';';
}

}  // namespace

// A month line: the trimmed line has a ":>" and a whole number before its first one. Gives the
// number and the text after the separator.
bool RecogniseMonthLine(std::string_view line, std::int32_t& month, std::string_view& days) {
    line = TrimBlanks(line);
    if (line.empty()) return false;
    const std::size_t sep = line.find(kSeparator);
    if (sep == std::string_view::npos) return false;
    if (!ParseInt32(TrimBlanks(line.substr(0, sep)), month)) return false;
    days = line.substr(sep + kSeparator.size());
    return true;
}

// The days 1..monthLength named by the fields of a month line's day text. Fields are the runs
// between blanks, commas and semicolons; anything that is not such a day is skipped.
MonthHolidays DaysOfLine(std::string_view text, int monthLength) {
    MonthHolidays days = 0;
    std::size_t i = 0;
    for (int field = 0; field < kMaxDayFields; ++field) {
        while (i < text.size() && IsDaySeparator(text[i])) ++i;
        if (i == text.size()) break;
        const std::size_t start = i;
        while (i < text.size() && !IsDaySeparator(text[i])) ++i;
        std::int32_t day = 0;
        if (ParseInt32(text.substr(start, i - start), day) && day >= 1 && day <= monthLength)
            days |= MonthHolidays{1} << day;
    }
    return days;
}

// The written form: "05:> 1 2 3", or "11:>" without holidays.
std::string MonthLine(u16 month, MonthHolidays days) {
    std::string line = IntToZeroText(month, 2);
    line += kSeparator;
    for (int d = 1; d <= 31; ++d) {
        if (days & (MonthHolidays{1} << d)) {
            line += ' ';
            line += std::to_string(d);
        }
    }
    return line;
}

// Reads a year file. A path that exists as anything but a readable file, or whose existence
// cannot be told, is unreadable: only a file known to be missing counts as "no holidays".
YearFileState ReadYearFile(const std::string& path, HolidayList& lines, std::string& error) {
    lines.clear();
    error.clear();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR) return YearFileState::Absent;
        error =
            KV_TEXT("Не удалось прочитать файл праздников: ") + path + ": " + std::strerror(err);
        return YearFileState::Unreadable;
    }
    std::string reason;
    if (!ReadTextLines(path, lines, reason)) {
        lines.clear();
        error = KV_TEXT("Не удалось прочитать файл праздников: ") + reason;
        return YearFileState::Unreadable;
    }
    return YearFileState::Read;
}

}  // namespace kv
