#pragma once
// The holiday calendar: a month grid that knows the holidays of the displayed month, keeps them
// in one small text file per year ("YE2024.ckv"), and counts and steps over rest days and
// holidays across months and years.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "holidays/daymask.h"
#include "holidays/monthgrid.h"
#include "holidays/yearfile.h"

namespace kv {

class RunningCounts;

struct RgbColor {
    std::uint8_t R = 0, G = 0, B = 0;
    friend constexpr bool operator==(const RgbColor&, const RgbColor&) = default;
};

// How a grid cell is to be painted.
struct CellDrawState {
    bool Selected = false;
    bool Focused = false;
    bool Fixed = false;
};
enum class MarkKind { None, Holiday, Working };
struct CellLook {
    bool BaseLook = true;  // header, empty, selected or plain weekday cell: the grid's own look
    RgbColor Brush;        // background when BaseLook is false
    RgbColor Font;         // text colour when BaseLook is false
    // A selected or focused day that carries a mark: which, and the colour to show it in.
    MarkKind Mark = MarkKind::None;
    RgbColor MarkColor;
    // A shortened day, whatever else it is: the widget adds a corner in the cell's text colour,
    // which is readable on the cell's background in every colour pair.
    bool Shortened = false;
};

class kvCalendar : public MonthGrid {
  public:
    // Shows the month of start (today when start is not a valid date) with its holidays read
    // from the year file in folder.
    explicit kvCalendar(Date start = Today(), std::string folder = {});
    // Saves the month it holds when HolidayYesAutoSaveToFile is set.
    ~kvCalendar() override;

    // ---- published properties
    RgbColor HolidayColor{255, 255, 255};
    RgbColor HolidayBkColor{255, 0, 0};
    std::string HolidayNameDirDays;  // folder of the year files; empty: the current folder
    std::string HolidayFileExtDays;  // extension; empty means "ckv"
    bool HolidayYesAutoSaveToFile = true;
    // Saturdays and Sundays that are working days.
    RgbColor WorkingColor{255, 255, 255};
    RgbColor WorkingBkColor{0, 128, 0};
    RgbColor SaturdayColor{0, 0, 0};
    RgbColor SaturdayBkColor{255, 255, 255};
    RgbColor SundayColor{255, 0, 0};
    RgbColor SundayBkColor{255, 255, 255};
    // Monday to Friday shortened by an hour (a shortened Saturday or Sunday keeps its colours).
    RgbColor ShortenedColor{0, 0, 0};
    RgbColor ShortenedBkColor{255, 214, 110};
    std::function<void()> BeforeUpDate;  // called at the start of every view update
    // When set, SaveHolidayFile never writes (it returns false): for owners that only read.
    bool ReadOnly = false;
    // With ReadOnly also set, counts read each year file once and keep it for later counts, so
    // a batch of many lines reads every year file once rather than once per line. The kept files
    // are compared with the folder a few times a second; one saved meanwhile is read again.
    bool KeepYearFiles = false;
    // For a data folder that cannot be used (ReadOnly set): a year without a year file for
    // which this gives true is read as if its file held the lines it puts into lines (null when
    // it is only asked); a year file that is there is read as it is. The clerk's marks go on
    // top, in memory. The production calendar sets it to its official marks
    // (UseBuiltInCalendar); empty: off.
    std::function<bool(int year, HolidayList* lines)> BuiltInLines;
    // True when year, had it no year file, would be read from the built-in calendar.
    bool BuiltInYear(int year) const;
    // Reads year's file as a count sees it (without this calendar's unsaved changes): a year
    // of the built-in calendar without a file gives its official lines.
    YearFileState ReadYearLines(u16 year, HolidayList& lines, std::string& error);
    // After a save that wrote days another writer had changed too since this calendar read them
    // (this calendar's marks were kept): a note for the clerk naming those days and what each
    // held before the save replaced it (code page 1251).
    std::function<void(const std::string&)> OnSaveNote;
    // After the loaded year's file was read anew because it changed on disk (RefreshFromDisk):
    // the displayed month's marks may be new.
    std::function<void()> OnMarksReloaded;
    // Called, when set, after every count that took the holidays into account and went well
    // (a step or a count with SkipHolidays, CountDaysInRange), with the first and the last year
    // of the days it covered (1583 at the earliest). kronvel-cli tells from it which years were
    // counted without a year file.
    std::function<void(int firstYear, int lastYear)> AfterHolidayCount;

    // Colour setters that repaint only on a real change.
    void SetHolidayColor(RgbColor c);
    void SetHolidayBkColor(RgbColor c);
    void SetWorkingColor(RgbColor c);
    void SetWorkingBkColor(RgbColor c);
    void SetSaturdayColor(RgbColor c);
    void SetSaturdayBkColor(RgbColor c);
    void SetSundayColor(RgbColor c);
    void SetSundayBkColor(RgbColor c);
    void SetShortenedColor(RgbColor c);
    void SetShortenedBkColor(RgbColor c);

    // ---- year files
    // "YE2024.ckv"; trims HolidayFileExtDays and cuts it to three characters (empty: "ckv").
    std::string HolidayFileName(u16 year);
    // The normalised folder (HolidayNameDirDays is normalised in place) and the file name.
    std::string HolidayFilePath(u16 year);
    // Reads the displayed year's file into Lines() and the displayed month's holidays. A file
    // that exists but cannot be read leaves both empty, sets LastError() and keeps that year
    // from being saved until a later load succeeds.
    void LoadHolidayFile();
    // The holidays and working marks of month from Lines() (the first line of each kind of that
    // month); true when the month has holidays.
    bool ReadMonthHolidays(u16 month);
    // Puts month's lines, built from Holidays() and WorkingMarks(), into Lines() (PutMonthMarks).
    bool WriteMonthHolidays(u16 month);
    // Saves what this calendar changed in the loaded year (and the loaded month's line, when the
    // file has none yet), and then the unsaved changes of other years: under the data folder's
    // lock, on each year file as it is at that moment, so that marks another window or program
    // saved meanwhile stay; days both changed take this calendar's marks (OnSaveNote names them).
    // Writes nothing when nothing changed. Afterwards the loaded month shows the file's marks.
    // False while counting, when ReadOnly, when the year file could not be read (it is then
    // never overwritten), when the folder or extension changed since the lines were read (they
    // belong to another file: call LoadHolidayFile after changing either), when another writer
    // held the lock for the whole wait, or when writing failed. LastError() says why; the
    // changes stay in memory and are saved by a later save.
    bool SaveHolidayFile();
    // Saves the unsaved changes of every year; quick waits for the lock only briefly (a retry
    // in the background). True when none are left.
    bool SavePendingChanges(bool quick = false);
    bool HasPendingChanges() const { return !pending_.empty(); }
    // True when the last failed save failed because another writer held the data folder.
    bool LastSaveBusy() const { return lastSaveBusy_; }
    // Forgets the unsaved changes (the clerk closes without them).
    void DiscardPendingChanges();
    // Reads the loaded year's file again when it changed on disk since it was last read or
    // written, with this calendar's unsaved changes on top; repaints and tells OnMarksReloaded.
    // True when it was read again. Nothing while counting. Every count does this first.
    bool RefreshFromDisk();
    // Rewrites the displayed year's lines with edit, on top of the clerk's unsaved changes, on
    // the file as it is now, and writes the file once, atomically (the production calendar's
    // fill). Fails as SaveHolidayFile does; the marks in memory and the file then stay as they
    // were, and Error says why (also in LastError()). When ReadOnly the lines are rewritten in
    // memory alone, as marks made by hand are. Nothing while counting (not Ok, no error).
    struct YearEdit {
        bool Ok = false;
        bool Busy = false;  // another writer held the data folder's lock for the whole wait
        std::string Error;  // code page 1251
    };
    YearEdit EditLoadedYear(const std::function<void(HolidayList& lines)>& edit);
    // True when the displayed year (its file's lines with the displayed month's marks) holds
    // any holiday, working or shortened mark.
    bool YearHasMarks() const;
    // The last file error in words (code page 1251), empty when the last file access went well.
    const std::string& LastError() const { return lastError_; }
    // The year file error that ended the last count, empty when the count did not fail on a
    // file (LastError() may still tell of the shown month's file, reloaded after the count).
    const std::string& CountError() const { return countError_; }

    const HolidayList& Lines() const { return holidayList_; }
    MonthHolidays Holidays() const { return monthMarks_.Holidays; }
    MonthHolidays WorkingMarks() const { return monthMarks_.Working; }
    MonthHolidays ShortenedMarks() const { return monthMarks_.Shortened; }
    const MonthMarks& Marks() const { return monthMarks_; }
    u16 LoadedYear() const { return loadedYear_; }
    u16 LoadedMonth() const { return loadedMonth_; }
    bool Counting() const { return counting_; }

    // ---- holidays of the displayed month
    bool IsHoliday(u16 day) const;
    bool AddHoliday(u16 day);
    bool RemoveHoliday(u16 day);
    bool MarkSelectedDay();
    bool UnmarkSelectedDay();
    // Working marks: only a Saturday or Sunday takes one. Marking a day one way removes the
    // other mark. True when something changed.
    bool IsWorkingDay(u16 day) const;
    bool CanMarkWorking(u16 day) const;
    bool AddWorkingDay(u16 day);
    bool RemoveWorkingDay(u16 day);
    bool ToggleSelectedWorkingDay();
    // Shortened marks: only a working day takes one (Monday to Friday without a holiday mark, or
    // a Saturday or Sunday with a working mark), as the fill and the import write them; one that
    // a file gives another day is kept but counts for nothing. Marking a day a holiday removes
    // its shortened mark.
    bool IsShortened(u16 day) const;
    bool CanMarkShortened(u16 day) const;
    bool AddShortened(u16 day);
    bool RemoveShortened(u16 day);
    bool ToggleSelectedShortenedDay();
    // Lower-case weekday name of the current date, or empty before 1583.
    std::string DayOfWeekName() const;

    // ---- painting: the colours of a cell (pure; the widget paints with them)
    CellLook DrawCell(int column, int row, const CellDrawState& state) const;

    // ---- counting
    // The days fromDay..toDay of the loaded month (clamped to the month; nothing when fromDay
    // is after toDay). Reads no file.
    DayCounts CountDays(int fromDay, int toDay) const;
    DayCounts CountMonthDays() const;

    // The counts over other months see the holidays of the year files; the displayed month
    // uses the holidays held in memory as long as the count has not left it. Each year file is
    // read at most once per count, nothing is written, and the displayed date never moves;
    // when a count leaves the displayed month, that month's holidays are reloaded from its
    // year file afterwards (unsaved marks of it are then dropped) and a repaint is asked for.
    // Days before 1583 never count. False (result 0.0.0) for a negative n, a start outside the
    // years 1..9999 or with a bad month, a forward count past 31.12.9999, a backward count past
    // 1.1.1583, or a year file that exists but cannot be read (LastError()). n = 0 gives the
    // start date unchanged.
    bool AddDaysSkipping(unsigned flags, u16 year, u16 month, u16 day, std::int32_t n,
                         Date& result);
    bool SubtractDaysSkipping(unsigned flags, u16 year, u16 month, u16 day, std::int32_t n,
                              Date& result);
    // All days from the first date to the second, both included (months before 1583 count
    // nothing; a second date after 9999 fails). All zero when the count fails; the overload
    // below tells that apart from a range without days.
    DayCounts CountDaysInRange(u16 year1, u16 month1, u16 day1, u16 year2, u16 month2, u16 day2);
    bool CountDaysInRange(u16 year1, u16 month1, u16 day1, u16 year2, u16 month2, u16 day2,
                          DayCounts& counts);
    // The days from the first date to the second, both included, that count under flags: the
    // number N for which stepping N days from the first date reaches the second when that one
    // counts. Year files are read only with SkipHolidays. False (count 0) as CountDaysInRange.
    bool CountCountedDays(unsigned flags, u16 year1, u16 month1, u16 day1, u16 year2, u16 month2,
                          u16 day2, std::int64_t& count);
    // The counts of each month of year ([0] January), in one count of the year: what
    // CountDaysInRange gives for each month alone. False (all zero) as CountDaysInRange.
    bool CountYearMonths(u16 year, std::array<DayCounts, 12>& months);

  protected:
    void UpdateCalendar() override;

  private:
    bool SetMarks(const MonthMarks& marks);
    // Reads a year's file (there: the folder's list may hold it); a missing file of a year of
    // the built-in calendar gives its lines (BuiltInLines).
    YearFileState ReadYear(const std::string& path, int year, bool there, HolidayList& lines,
                           std::string& error) const;
    // The changes of one year not yet in its file.
    struct PendingYear {
        int Year = 0;
        std::string Path;  // the file they belong to
        YearMarks Base{};  // that file's marks when last read
        YearChanges Changes{};
        std::array<MonthHolidays, 13> Conflicts{};  // days another writer changed too
    };
    // Takes lines read from the loaded year's file (or just written to it) as the loaded year:
    // the unsaved changes go on top of them, and the displayed month shows the result.
    // AdoptYear's short way, when the lines are those already adopted: false (nothing done)
    // otherwise. A count that keeps its year files puts the same year back after every count.
    bool AdoptSameYear(u16 year, u16 month, const std::string& path, const HolidayList& lines,
                       bool unreadable, const std::string& error, const FileVersion& stamp);
    void AdoptYear(u16 year, u16 month, const std::string& path, HolidayList lines, bool unreadable,
                   const std::string& error, const FileVersion& stamp);
    bool SaveYear(const std::string& path, int year, int forceMonth, bool quick);
    // Before a count: the folder's list of year files and the loaded year's file as they are
    // now (kronvel-cli's kept files: the folder as the run found it first).
    bool PrepareCount();
    // The marks of a year's file as a count sees them: with this calendar's unsaved changes.
    void WithPendingChanges(const std::string& path, YearMarks& marks) const;
    // Calls AfterHolidayCount for the years from..to, clamped to the years that count.
    void CountedHolidayYears(int from, int to) const;
    // Walks the months from the first date to the second, giving each its marks (when
    // readMarks) and the days of the range that fall in it; or, when the year files are kept
    // and fast answers from their running counts, does not walk at all.
    template <typename Fast, typename Visit>
    bool WalkRange(u16 year1, u16 month1, u16 day1, u16 year2, u16 month2, u16 day2, bool readMarks,
                   Fast&& fast, Visit&& visit);
    struct Impl;  // one count: the holidays it sees, the year files it has read
    struct YearCache;
    // A count over the kept year files that their running counts settle while the shown month
    // stands as its kept file has it, with nothing unsaved: there is nothing to put back after
    // it, so it runs without the walk's set-up. QuietRunning gives the running counts when a
    // count may go that way (null: the long way); QuietFinish is what the long way's end does
    // then.
    struct QuietSource;
    RunningCounts* QuietRunning();
    void QuietFinish();
    std::shared_ptr<YearCache> yearCache_;  // the year files kept (KeepYearFiles)
    HolidayList holidayList_;  // the loaded year's lines with the unsaved changes in them
    HolidayList diskLines_;    // the loaded year's file as last read or written
    // Kept lines (of yearCache_) known to equal diskLines_, so that a count need not compare
    // them again; null when there are none.
    const HolidayList* sameLines_ = nullptr;
    YearMarks diskMarks_{};                       // and its marks
    FileVersion loadedStamp_;                     // its state then
    std::map<std::string, PendingYear> pending_;  // by the year file's path
    YearFileIndex yearIndex_;                     // the year files of the folder, for counts
    MonthMarks monthMarks_;                       // the displayed month's marks
    u16 loadedYear_ = 0;
    u16 loadedMonth_ = 0;
    bool counting_ = false;
    bool listUnreadable_ = false;  // the loaded year's file exists but could not be read
    std::string loadedPath_;       // the file the lines were read from (or found missing)
    std::string lastError_;
    std::string countError_;
    bool lastSaveBusy_ = false;
};

}  // namespace kv
