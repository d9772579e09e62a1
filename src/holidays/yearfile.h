#pragma once
// The year file format: one file per year ("YE2024.ckv") of month lines «05:> 1 2 9», read
// leniently and written in one form. Pure functions over the text of the lines, and the reading
// of a year file's lines from disk.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/date.h"
#include "text/filelock.h"
#include "text/textfile.h"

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

// Marks as sets of flags per day: the same operation on every kind of mark.
constexpr MonthMarks operator|(const MonthMarks& a, const MonthMarks& b) {
    return {a.Holidays | b.Holidays, a.Working | b.Working, a.Shortened | b.Shortened};
}
constexpr MonthMarks operator&(const MonthMarks& a, const MonthMarks& b) {
    return {a.Holidays & b.Holidays, a.Working & b.Working, a.Shortened & b.Shortened};
}
constexpr MonthMarks operator~(const MonthMarks& a) {
    return {~a.Holidays, ~a.Working, ~a.Shortened};
}
// The days that carry any mark.
constexpr MonthHolidays AnyMark(const MonthMarks& a) {
    return a.Holidays | a.Working | a.Shortened;
}
// The days whose marks differ between a and b.
constexpr MonthHolidays ChangedDays(const MonthMarks& a, const MonthMarks& b) {
    return AnyMark((a & ~b) | (b & ~a));
}

// What one writer changed in a month since it last read the year file: for every kind of mark,
// the days it set and the days it cleared.
struct MarkChanges {
    MonthMarks Set;
    MonthMarks Cleared;
    bool Empty() const { return AnyMark(Set | Cleared) == 0; }
    MonthHolidays Days() const { return AnyMark(Set | Cleared); }
    friend constexpr bool operator==(const MarkChanges&, const MarkChanges&) = default;
};
using YearChanges = std::array<MarkChanges, 13>;  // index 1..12
bool HasChanges(const YearChanges& changes);

// Adds the change of a month's marks from before to after to the changes made so far, and drops
// what the file (as last read) already holds: a day set back to what the file has is no change.
void RecordChange(MarkChanges& changes, const MonthMarks& before, const MonthMarks& after,
                  const MonthMarks& file);
// The file's marks with the changes on top. Where the two would give a day both a holiday and a
// working mark, the mark this writer set wins; otherwise the holiday does, as on reading.
MonthMarks ApplyChanges(const MonthMarks& file, const MarkChanges& changes);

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

// The year files a folder holds, listed once and again only when the folder changes, so that a
// count walking many years looks up only the files that are there (on a network share every
// look-up is a round trip).
class YearFileIndex {
  public:
    // Lists the folder ("" is the current folder) when it was not listed yet, when it is another
    // folder, or when the folder changed since (a save, a new or removed file changes it).
    void Refresh(const std::string& folder);
    bool Listed() const { return listed_; }
    // False only when the listing says that no entry has this name (letter case aside, as a
    // share may ignore it): such a file is then missing without a look-up.
    bool MayExist(std::string_view name) const;

  private:
    std::string folder_;
    FileVersion version_;
    bool listed_ = false;
    bool recheck_ = false;  // listed within the folder's time resolution: list again next time
    std::vector<std::string> names_;  // lower case, sorted
};

// One change of a year file by one writer, made under the data folder's lock (text/filelock.h)
// on the file as it is at that moment: the file is read, edit changes its lines, and they are
// written back atomically when they differ from what was read. A file that exists but cannot be
// read is left alone.
struct YearFileUpdate {
    bool Ok = false;
    bool Busy = false;                            // another writer held the lock for the whole wait
    bool Written = false;                         // the lines changed and were written
    YearFileState State = YearFileState::Absent;  // the file as it was found
    HolidayList Lines;                            // the file's lines afterwards
    FileVersion Stamp;                            // the file's state afterwards
    std::string Error;                            // why it failed (code page 1251)
};
using YearFileEdit = std::function<void(HolidayList& lines, YearFileState found)>;
YearFileUpdate UpdateYearFile(const std::string& path, const YearFileEdit& edit,
                              const LockTiming& timing = DataLockTiming());

// The changes of a year put into its file's lines: each month that has changes, and forceMonth
// (when 1..12) even without any, gets its lines built from the file's marks with the changes on
// top. base holds the marks the writer last read; the days that the lines changed since and that
// the writer changed to something else are added to conflicts (the writer's change is kept).
void PutYearChanges(HolidayList& lines, int year, const YearChanges& changes, int forceMonth,
                    const YearMarks& base, std::array<MonthHolidays, 13>& conflicts);

}  // namespace kv
