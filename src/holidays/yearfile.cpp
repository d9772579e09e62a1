// The year file format: recognising and writing the lines of a year file ("05:> 1 2 3"), and
// reading a year file's lines from disk. Pure functions over the text; no calendar state.

#include "holidays/yearfile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "holidays/daymask.h"
#include "text/cp1251.h"
#include "text/filelock.h"
#include "text/strings.h"
#include "text/systemcause.h"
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

namespace {

// A mark line: the trimmed line starts with the letter (either case) and has a ":>"; between
// them, after optional blanks, the month as a whole number 1..12.
bool RecogniseMarkLine(char letter, std::string_view line, std::int32_t& month,
                       std::string_view& days) {
    line = TrimBlanks(line);
    if (line.empty() || (line.front() != letter && line.front() != letter + ('a' - 'A')))
        return false;
    const std::size_t sep = line.find(kSeparator);
    if (sep == std::string_view::npos) return false;
    // ParseInt32 takes a sign; a month number here is digits only.
    const std::string_view number = TrimBlanks(line.substr(1, sep - 1));
    if (number.empty() || number.front() < '0' || number.front() > '9') return false;
    if (!ParseInt32(number, month) || month < 1 || month > 12) return false;
    days = line.substr(sep + kSeparator.size());
    return true;
}

}  // namespace

bool RecogniseWorkLine(std::string_view line, std::int32_t& month, std::string_view& days) {
    return RecogniseMarkLine('W', line, month, days);
}

bool RecogniseShortLine(std::string_view line, std::int32_t& month, std::string_view& days) {
    return RecogniseMarkLine('S', line, month, days);
}

namespace {

std::string MarksLine(std::string line, MonthHolidays days) {
    line += kSeparator;
    for (int d = 1; d <= 31; ++d) {
        if (days & (MonthHolidays{1} << d)) {
            line += ' ';
            line += std::to_string(d);
        }
    }
    return line;
}

}  // namespace

std::string MonthLine(u16 month, MonthHolidays days) {
    return MarksLine(IntToZeroText(month, 2), days);
}

std::string WorkLine(u16 month, MonthHolidays days) {
    return MarksLine("W" + IntToZeroText(month, 2), days);
}

std::string ShortLine(u16 month, MonthHolidays days) {
    return MarksLine("S" + IntToZeroText(month, 2), days);
}

YearMarks ReadYearMarks(const HolidayList& lines, int year) {
    YearMarks marks{};
    if (lines.empty()) return marks;  // most years have no file
    std::array<bool, 13> seenMonth{}, seenWork{}, seenShort{};
    for (const std::string& line : lines) {
        std::int32_t month = 0;
        std::string_view days;
        if (RecogniseMonthLine(line, month, days)) {
            if (month < 1 || month > 12 || seenMonth[month]) continue;
            seenMonth[month] = true;
            marks[month].Holidays = DaysOfLine(days, MonthLength(year, month));
        } else if (RecogniseWorkLine(line, month, days)) {
            if (seenWork[month]) continue;
            seenWork[month] = true;
            marks[month].Working = DaysOfLine(days, MonthLength(year, month));
        } else if (RecogniseShortLine(line, month, days)) {
            if (seenShort[month]) continue;
            seenShort[month] = true;
            marks[month].Shortened = DaysOfLine(days, MonthLength(year, month));
        }
    }
    // A working mark means something only on a Saturday or Sunday, and a day marked as a
    // holiday and anything else is a holiday.
    for (int month = 1; month <= 12; ++month) {
        marks[month].Working &= WeekendDays(year, month) & ~marks[month].Holidays;
        marks[month].Shortened &= ~marks[month].Holidays;
    }
    return marks;
}

namespace {

using Recogniser = bool (*)(std::string_view, std::int32_t&, std::string_view&);

// The index of the first line of month that recognise takes, or lines.size().
std::size_t FindLine(const HolidayList& lines, Recogniser recognise, u16 month) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::int32_t number = 0;
        std::string_view days;
        if (recognise(lines[i], number, days) && number == month) return i;
    }
    return lines.size();
}

}  // namespace

void PutMonthMarks(HolidayList& lines, u16 month, const MonthMarks& marks) {
    std::size_t monthAt = FindLine(lines, RecogniseMonthLine, month);
    if (monthAt == lines.size())
        lines.push_back(MonthLine(month, marks.Holidays));
    else
        lines[monthAt] = MonthLine(month, marks.Holidays);
    // A mark line that the month has is rewritten in its place, even emptied; a new one goes
    // right after the line given.
    const auto put = [&](Recogniser recognise, std::string text, MonthHolidays days,
                         std::size_t after) {
        const std::size_t at = FindLine(lines, recognise, month);
        if (at < lines.size()) {
            lines[at] = std::move(text);
            return at;
        }
        if (days == 0) return lines.size();
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(after) + 1, std::move(text));
        return after + 1;
    };
    const std::size_t workAt =
        put(RecogniseWorkLine, WorkLine(month, marks.Working), marks.Working, monthAt);
    // A new shortened-day line follows its month's working-day line, wherever that one stands.
    put(RecogniseShortLine, ShortLine(month, marks.Shortened), marks.Shortened,
        workAt < lines.size() ? workAt : monthAt);
}

bool HasMarks(const YearMarks& marks) {
    for (const MonthMarks& m : marks)
        if (m.Holidays != 0 || m.Working != 0 || m.Shortened != 0) return true;
    return false;
}

bool HasChanges(const YearChanges& changes) {
    for (const MarkChanges& c : changes)
        if (!c.Empty()) return true;
    return false;
}

void RecordChange(MarkChanges& changes, const MonthMarks& before, const MonthMarks& after,
                  const MonthMarks& file) {
    const MonthMarks set = after & ~before, cleared = before & ~after;
    changes.Set = (changes.Set & ~cleared) | set;
    changes.Cleared = (changes.Cleared & ~set) | cleared;
    changes.Set = changes.Set & ~file;
    changes.Cleared = changes.Cleared & file;
}

MonthMarks ApplyChanges(const MonthMarks& file, const MarkChanges& changes) {
    MonthMarks marks = (file & ~changes.Cleared) | changes.Set;
    // A working or shortened mark on a holiday: the one set here wins.
    const MonthHolidays both = marks.Holidays & (marks.Working | marks.Shortened);
    const MonthHolidays markWins =
        both & (changes.Set.Working | changes.Set.Shortened) & ~changes.Set.Holidays;
    marks.Holidays &= ~markWins;
    marks.Working &= ~(both & ~markWins);
    marks.Shortened &= ~(both & ~markWins);
    return marks;
}

void PutYearChanges(HolidayList& lines, int year, const YearChanges& changes, int forceMonth,
                    const YearMarks& base, std::array<MonthHolidays, 13>& conflicts) {
    const YearMarks now = ReadYearMarks(lines, year);
    for (int month = 1; month <= 12; ++month) {
        const MarkChanges& c = changes[month];
        if (c.Empty() && month != forceMonth) continue;
        const MonthMarks marks = ApplyChanges(now[month], c);
        // Days another writer changed since this one read them, and that this save now changes
        // again: its change wins, and the clerk is told.
        conflicts[month] |=
            ChangedDays(now[month], base[month]) & c.Days() & ChangedDays(marks, now[month]);
        PutMonthMarks(lines, static_cast<u16>(month), marks);
    }
}

YearFileUpdate UpdateYearFile(const std::string& path, const YearFileEdit& edit,
                              const LockTiming& timing) {
    YearFileUpdate update;
    FileLock lock;
    switch (lock.Acquire(LockPathFor(path), timing, update.Error)) {
        case FileLock::Outcome::Locked:
            break;
        case FileLock::Outcome::Busy:
            update.Busy = true;
            return update;
        case FileLock::Outcome::Failed:
            // No lock file can be made where the year file lies: nor can the year file.
            update.Error =
                KV_TEXT("Не удалось записать файл праздников: ") + FileReason(path, lock.Errno());
            return update;
    }
    HolidayList before;
    update.State = ReadYearFile(path, before, update.Error);
    if (update.State == YearFileState::Unreadable) return update;
    update.Lines = before;
    edit(update.Lines, update.State);
    if (update.Lines != before) {
        AtomicFileWriter writer;
        std::string reason;
        if (!writer.Open(path, reason) || !writer.Write(JoinLinesCrLf(update.Lines), reason)) {
            update.Error = KV_TEXT("Не удалось записать файл праздников: ") + reason;
            return update;
        }
        // A writer that hung past the stale time has lost the lock to another: its result,
        // computed from what it read, must not replace what the other wrote since.
        if (!lock.StillHeld()) {
            writer.Abort();
            update.Busy = true;
            update.Error = KV_TEXT("Папка данных была занята слишком долго, файл не записан: ") +
                           Utf8ToCp1251(path);
            return update;
        }
        if (!writer.Commit(reason)) {
            update.Error = KV_TEXT("Не удалось записать файл праздников: ") + reason;
            return update;
        }
        update.Written = true;
    }
    update.Stamp = FileVersionOf(path);
    update.Ok = true;
    return update;
}

namespace {
std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}
}  // namespace

void YearFileIndex::Refresh(const std::string& folder) {
    const std::string dir = folder.empty() ? std::string(".") : folder;
    const FileVersion version = FileVersionOf(dir);
    if (listed_ && !recheck_ && folder == folder_ && version == version_) return;
    folder_ = folder;
    version_ = version;
    listed_ = false;
    names_.clear();
    std::vector<std::string> names;
    int err = 0;
    if (!ListFolder(dir, names, err)) return;  // not listable: every file is looked up
    for (const std::string& name : names) {
        if (name.size() > 2 && (name[0] == 'Y' || name[0] == 'y') &&
            (name[1] == 'E' || name[1] == 'e'))
            names_.push_back(LowerAscii(name));
    }
    std::sort(names_.begin(), names_.end());
    listed_ = true;
    // A folder changed within the last two seconds may change again without its time moving
    // on coarse file systems: such a listing is not trusted beyond this count.
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    recheck_ = now - version.ModifiedNs < 2'000'000'000LL;
}

bool YearFileIndex::MayExist(std::string_view name) const {
    return !listed_ || std::binary_search(names_.begin(), names_.end(), LowerAscii(name));
}

// Reads a year file. A path that exists as anything but a readable file, or whose existence
// cannot be told, is unreadable: only a file known to be missing counts as "no holidays".
YearFileState ReadYearFile(const std::string& path, HolidayList& lines, std::string& error) {
    lines.clear();
    error.clear();
    int err = 0;
    if (KindOfPath(path, err) == PathKind::Missing) return YearFileState::Absent;
    if (err != 0) {
        error = KV_TEXT("Не удалось прочитать файл праздников: ") + FileReason(path, err);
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
