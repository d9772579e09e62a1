// The month model of the holiday calendar: the displayed month's holidays, their year file
// (load and save), the colours and the look of the grid's cells.

#include "holidays/kvcalendar.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "holidays/daymask.h"
#include "holidays/yearfile.h"
#include "text/cp1251.h"
#include "text/strings.h"
#include "text/textfile.h"

namespace kv {

// ---- construction

kvCalendar::kvCalendar(Date start, std::string folder)
    : MonthGrid(start), HolidayNameDirDays(std::move(folder)) {
    HolidayYesAutoSaveToFile = false;  // nothing to save while the first month is read
    SetStartOfWeek(1);
    // Setting the loaded year and month first makes UpdateCalendar below see the month as already
    // loaded, so the file is not read a second time.
    loadedYear_ = static_cast<u16>(Year());
    loadedMonth_ = static_cast<u16>(Month());
    LoadHolidayFile();
    UpdateCalendar();
    HolidayYesAutoSaveToFile = true;
}

kvCalendar::~kvCalendar() {
    if (HolidayYesAutoSaveToFile) SaveHolidayFile();
}

// Called for a change of month and for a plain redraw alike. The marks are reloaded first when the
// month differs from the loaded one, so the grid's own update runs with the right marks in place.
void kvCalendar::UpdateCalendar() {
    if (BeforeUpDate) BeforeUpDate();
    // Year and month are joined into one number, so December 2025 (202512) and January 2026
    // (202601) differ, as does the same month of two years.
    if (loadedYear_ * 100 + loadedMonth_ != Year() * 100 + Month()) {
        // A failed save stays reported even when the next month reads well.
        lastError_.clear();
        // Saving comes before loading: loadedYear_ and loadedMonth_ still name the month being
        // left, and LoadHolidayFile replaces both together with the marks.
        if (HolidayYesAutoSaveToFile) {
            SaveHolidayFile();
        } else if (auto p = pending_.find(loadedPath_); p != pending_.end() && loadedMonth_ <= 12) {
            // Without auto-save, the marks of the month left are given up with it.
            p->second.Changes[loadedMonth_] = {};
            // Changes in other months of that year keep the entry alive; it goes once the last of
            // them is gone.
            if (!HasChanges(p->second.Changes)) pending_.erase(p);
        }
        // Loading overwrites lastError_, so the save's message is set aside here and put back
        // unless the load has an error of its own.
        const std::string saveError = lastError_;
        LoadHolidayFile();
        if (lastError_.empty()) lastError_ = saveError;
        loadedYear_ = static_cast<u16>(Year());
        loadedMonth_ = static_cast<u16>(Month());
    }
    MonthGrid::UpdateCalendar();
}

// ---- colours

namespace {
// Reports whether the value differed, so that setting the same colour again causes no repaint.
bool Store(RgbColor& property, RgbColor value) {
    if (property == value) return false;
    property = value;
    return true;
}
}  // namespace

void kvCalendar::SetHolidayColor(RgbColor c) {
    if (Store(HolidayColor, c)) Repaint();
}
void kvCalendar::SetHolidayBkColor(RgbColor c) {
    if (Store(HolidayBkColor, c)) Repaint();
}
void kvCalendar::SetWorkingColor(RgbColor c) {
    if (Store(WorkingColor, c)) Repaint();
}
void kvCalendar::SetWorkingBkColor(RgbColor c) {
    if (Store(WorkingBkColor, c)) Repaint();
}
void kvCalendar::SetSaturdayColor(RgbColor c) {
    if (Store(SaturdayColor, c)) Repaint();
}
void kvCalendar::SetSaturdayBkColor(RgbColor c) {
    if (Store(SaturdayBkColor, c)) Repaint();
}
void kvCalendar::SetSundayColor(RgbColor c) {
    if (Store(SundayColor, c)) Repaint();
}
void kvCalendar::SetSundayBkColor(RgbColor c) {
    if (Store(SundayBkColor, c)) Repaint();
}
void kvCalendar::SetShortenedColor(RgbColor c) {
    if (Store(ShortenedColor, c)) Repaint();
}
void kvCalendar::SetShortenedBkColor(RgbColor c) {
    if (Store(ShortenedBkColor, c)) Repaint();
}

// ---- year files

std::string kvCalendar::HolidayFileName(u16 year) {
    // The property itself is trimmed and cut, not a copy, which is why this method is not const.
    // Year 2025 with an empty extension gives YE2025.ckv.
    TrimSpaces(HolidayFileExtDays);
    if (HolidayFileExtDays.size() > 3) HolidayFileExtDays.resize(3);
    const std::string ext = HolidayFileExtDays.empty() ? std::string("ckv") : HolidayFileExtDays;
    return "YE" + std::to_string(year) + "." + ext;
}

std::string kvCalendar::HolidayFilePath(u16 year) {
    // Folder and name are joined with no separator between them, so the folder has to be
    // normalised before each join.
    NormalizeFolderPath(HolidayNameDirDays);
    return HolidayNameDirDays + HolidayFileName(year);
}

void kvCalendar::LoadHolidayFile() {
    // The old month's marks are dropped before anything is read.
    monthMarks_ = {};
    const u16 year = static_cast<u16>(Year());
    const std::string path = HolidayFilePath(year);
    // A year the folder's list lacks has no file: nothing to look up.
    yearIndex_.Refresh(HolidayNameDirDays);
    // The year index is asked for the bare file name, without the folder.
    const std::size_t slash = path.rfind('/');
    const bool there =
        yearIndex_.MayExist(slash == std::string::npos ? path : path.substr(slash + 1));
    // The state before the read: a change after it shows as a change at the next look.
    const FileVersion stamp = there ? FileVersionOf(path) : FileVersion{};
    HolidayList lines;
    std::string error;
    const YearFileState state = ReadYear(path, year, there, lines, error);
    // Unsaved changes of files of another folder or extension stay behind with them.
    std::erase_if(pending_, [this](const auto& entry) {
        // The path is worked out anew from the entry's year with the present folder and extension;
        // an entry stored under any other path is dropped.
        return entry.first != HolidayFilePath(static_cast<u16>(entry.second.Year));
    });
    AdoptYear(year, static_cast<u16>(Month()), path, std::move(lines),
              state == YearFileState::Unreadable, error, stamp);
}

// A null list asks just whether the year is built in; ReadYear passes a real one to get the lines.
bool kvCalendar::BuiltInYear(int year) const {
    return ReadOnly && BuiltInLines && BuiltInLines(year, nullptr);
}

YearFileState kvCalendar::ReadYear(const std::string& path, int year, bool there,
                                   HolidayList& lines, std::string& error) const {
    lines.clear();
    // Built-in lines stand in for an absent file, not for an unreadable one. The state stays
    // Absent even when they fill the list, so callers can still tell that no file was read.
    const YearFileState state = there ? ReadYearFile(path, lines, error) : YearFileState::Absent;
    if (state == YearFileState::Absent && BuiltInYear(year)) BuiltInLines(year, &lines);
    return state;
}

// Passes true for there, so the file is tried directly without asking the year index. The loaded
// year and its marks stay as they are.
YearFileState kvCalendar::ReadYearLines(u16 year, HolidayList& lines, std::string& error) {
    return ReadYear(HolidayFilePath(year), year, true, lines, error);
}

// The short way for AdoptYear: when path, year, stamp and lines all match what is loaded, the
// marks worked out earlier serve again and just the month changes. False means that nothing was
// touched and the full work is needed.
bool kvCalendar::AdoptSameYear(u16 year, u16 month, const std::string& path,
                               const HolidayList& lines, bool unreadable, const std::string& error,
                               const FileVersion& stamp) {
    // The line comparison comes last because it is the costly one, and a list at the address in
    // sameLines_ skips it.
    if (unreadable || listUnreadable_ || path != loadedPath_ || year != loadedYear_ ||
        stamp != loadedStamp_ || (&lines != sameLines_ && lines != diskLines_))
        return false;
    const auto pending = pending_.find(path);
    loadedMonth_ = month;
    lastError_ = error;
    monthMarks_ = pending == pending_.end()
                      ? diskMarks_[month]
                      : ApplyChanges(diskMarks_[month], pending->second.Changes[month]);
    // holidayList_ has to carry the unsaved marks too, since ReadMonthHolidays takes the month
    // from there.
    if (pending != pending_.end()) WriteMonthHolidays(month);
    return true;
}

// Makes the given lines the loaded year. diskLines_ and diskMarks_ hold the file as read, while
// holidayList_ and monthMarks_ hold the same with the unsaved changes on top. Saving, reloading
// and editing all end here, so these four are kept in step in one place.
void kvCalendar::AdoptYear(u16 year, u16 month, const std::string& path, HolidayList lines,
                           bool unreadable, const std::string& error, const FileVersion& stamp) {
    // A count puts the same file back again and again: nothing to work out then.
    if (AdoptSameYear(year, month, path, lines, unreadable, error, stamp)) return;
    const auto pending = pending_.find(path);
    loadedPath_ = path;
    loadedStamp_ = stamp;
    diskLines_ = std::move(lines);
    sameLines_ = nullptr;
    listUnreadable_ = unreadable;
    lastError_ = error;
    loadedYear_ = year;
    loadedMonth_ = month;
    // An unreadable file counts as having no marks, and its unsaved changes are left alone below,
    // because there is nothing sound to compare them with.
    diskMarks_ = unreadable ? YearMarks{} : ReadYearMarks(diskLines_, year);
    holidayList_ = diskLines_;
    if (pending != pending_.end() && !unreadable) {
        // The unsaved changes go on top of the file as it is now. Days that another writer
        // changed meanwhile and that these changes set otherwise are remembered for the note.
        PendingYear& p = pending->second;
        for (int m = 1; m <= 12; ++m) {
            MarkChanges& c = p.Changes[m];
            if (c.Empty()) continue;
            const MonthMarks view = ApplyChanges(diskMarks_[m], c);
            // A day is a conflict when the file changed it since Base, an unsaved change touches
            // it, and the result still differs from the file. If both sides made the 5th a
            // holiday, the last term is empty and no conflict is noted. Earlier conflicts stay,
            // hence the |=.
            p.Conflicts[m] |=
                ChangedDays(diskMarks_[m], p.Base[m]) & c.Days() & ChangedDays(view, diskMarks_[m]);
            // Changes that the file already shows are dropped: a mark that is there need not be
            // set, and one that is gone need not be cleared.
            c.Set = c.Set & ~diskMarks_[m];
            c.Cleared = c.Cleared & diskMarks_[m];
            if (!c.Empty()) PutMonthMarks(holidayList_, static_cast<u16>(m), view);
        }
        // From now on the changes are relative to this state of the file. This has to follow the
        // loop, which still compares with the old Base.
        p.Base = diskMarks_;
        if (!HasChanges(p.Changes)) pending_.erase(pending);
    }
    // Reads from holidayList_, so it comes after the unsaved changes were put there.
    ReadMonthHolidays(month);
}

// With a read-only folder whose year files are kept, the folder is listed once and not looked at
// again; otherwise each call checks the loaded file for changes.
bool kvCalendar::PrepareCount() {
    if (ReadOnly && KeepYearFiles) {
        if (!yearIndex_.Listed()) {
            HolidayFilePath(loadedYear_);  // normalises the folder
            yearIndex_.Refresh(HolidayNameDirDays);
        }
        return true;
    }
    RefreshFromDisk();
    return true;
}

// Rereads the loaded file if it changed on disk, keeping the unsaved changes on top. Returns true
// when it was reread, even if the displayed month came out the same.
bool kvCalendar::RefreshFromDisk() {
    if (counting_ || loadedYear_ == 0) return false;
    if (HolidayFilePath(loadedYear_) != loadedPath_) return false;  // the owner reloads
    yearIndex_.Refresh(HolidayNameDirDays);
    const std::size_t slash = loadedPath_.rfind('/');
    const std::string name =
        slash == std::string::npos ? loadedPath_ : loadedPath_.substr(slash + 1);
    // A file that was there at the last read goes on to the stamp check even if the list now lacks
    // it, so that its deletion is noticed.
    if (!loadedStamp_.Exists && !yearIndex_.MayExist(name)) return false;  // still missing
    // Taken before the read, so a write that lands in between shows as a new stamp next time.
    const FileVersion stamp = FileVersionOf(loadedPath_);
    if (stamp == loadedStamp_) return false;
    HolidayList lines;
    std::string error;
    const YearFileState state = ReadYear(loadedPath_, loadedYear_, true, lines, error);
    const MonthMarks before = monthMarks_;
    AdoptYear(loadedYear_, loadedMonth_, loadedPath_, std::move(lines),
              state == YearFileState::Unreadable, error, stamp);
    // The repaint depends on the displayed month alone, but the callback runs after each reread
    // because other months may have changed.
    if (monthMarks_ != before) Repaint();
    if (OnMarksReloaded) OnMarksReloaded();
    return true;
}

// Takes the month's marks from holidayList_, not from the disk. The result tells whether the month
// has holidays: one with just working or shortened days gives false. A month outside 1..12 leaves
// the marks empty.
bool kvCalendar::ReadMonthHolidays(u16 month) {
    monthMarks_ = {};
    if (month < 1 || month > 12) return false;
    monthMarks_ = ReadYearMarks(holidayList_, Year())[month];
    return monthMarks_.Holidays != 0;
}

// Changes the list in memory; the file is written by SaveYear and EditLoadedYear.
bool kvCalendar::WriteMonthHolidays(u16 month) {
    if (month < 1 || month > 12) return false;
    PutMonthMarks(holidayList_, month, monthMarks_);
    return true;
}

namespace {

// What a day's marks were, for the note that names a replaced mark.
std::string MarkWas(const MonthMarks& marks, MonthHolidays bit) {
    // The order matters: the combined case has to come before the single marks, or a working
    // shortened day would be named as merely working.
    if (marks.Holidays & bit) return KV_TEXT("был праздник");
    if ((marks.Working & bit) && (marks.Shortened & bit))
        return KV_TEXT("был рабочий сокращённый день");
    if (marks.Working & bit) return KV_TEXT("был рабочий день");
    if (marks.Shortened & bit) return KV_TEXT("был сокращённый день");
    return KV_TEXT("отметки не было");
}

// "29.12.2025 (был праздник), 30.12.2025 (отметки не было)": the days, and what replaced held.
std::string DayList(int year, const std::array<MonthHolidays, 13>& days,
                    const YearMarks& replaced) {
    std::string text;
    for (int m = 1; m <= 12; ++m)
        for (int d = 1; d <= 31; ++d)
            if (const MonthHolidays bit = MonthHolidays{1} << d; days[m] & bit) {
                if (!text.empty()) text += ", ";
                text += IntToZeroText(d, 2) + "." + IntToZeroText(m, 2) + "." +
                        std::to_string(year) + " (" + MarkWas(replaced[m], bit) + ")";
            }
    return text;
}

}  // namespace

// Writes one year's unsaved changes into its file. A forceMonth of 1..12 also asks for that
// month's line when the year is the loaded one; 0 asks for none. On failure the changes stay in
// pending_ for a later try.
bool kvCalendar::SaveYear(const std::string& path, int year, int forceMonth, bool quick) {
    const auto found = pending_.find(path);
    const bool loaded = year == loadedYear_ && path == loadedPath_;
    if (found == pending_.end()) {
        // Nothing changed: only a month shown for the first time still gets its line.
        if (!loaded || forceMonth < 1) return true;
        // The month's own marks are put into a copy of the lines. If the copy comes out equal, the
        // line is already there and the file need not be written.
        HolidayList probe = diskLines_;
        PutMonthMarks(probe, static_cast<u16>(forceMonth), diskMarks_[forceMonth]);
        if (probe == diskLines_) return true;
    }
    const YearMarks base = found != pending_.end() ? found->second.Base : diskMarks_;
    const YearChanges changes = found != pending_.end() ? found->second.Changes : YearChanges{};
    std::array<MonthHolidays, 13> conflicts =
        found != pending_.end() ? found->second.Conflicts : std::array<MonthHolidays, 13>{};
    LockTiming timing = DataLockTiming();
    // A quick save waits at most 200 ms for the lock; a shorter configured wait is kept.
    if (quick) timing.Wait = std::min(timing.Wait, std::chrono::milliseconds(200));
    YearMarks replaced{};  // the file's marks as this save found them
    const YearFileUpdate update = UpdateYearFile(
        path,
        [&](HolidayList& lines, YearFileState) {
            // Read before PutYearChanges alters the lines, so the note can say what each replaced
            // day held.
            replaced = ReadYearMarks(lines, year);
            PutYearChanges(lines, year, changes, loaded ? forceMonth : 0, base, conflicts);
        },
        timing);
    lastSaveBusy_ = update.Busy;
    if (!update.Ok) {
        lastError_ = update.Error;
        if (update.Busy)
            lastError_ += KV_TEXT(
                "\nИзменения праздников не потеряны: они будут сохранены, когда папка "
                "освободится.");
        return false;
    }
    // Erased before AdoptYear, which would otherwise lay the same changes over lines that already
    // hold them. The path must not be a reference to the map's own key, as it is used again after
    // this.
    pending_.erase(path);
    if (loaded) {
        const MonthMarks before = monthMarks_;
        // Adopting the stamp of this write keeps RefreshFromDisk from taking it for another
        // writer's change.
        AdoptYear(loadedYear_, loadedMonth_, path, update.Lines, false, {}, update.Stamp);
        if (monthMarks_ != before) Repaint();
    }
    lastError_.clear();
    const std::string days = DayList(year, conflicts, replaced);
    if (!days.empty() && OnSaveNote) OnSaveNote(days + KV_TEXT(": ваши отметки заменили чужие"));
    return true;
}

// Saves the loaded year first, with a line for its month, then the changes waiting for other
// files. True means that nothing is left unsaved. During a count or with ReadOnly set it returns
// false and leaves lastError_ alone.
bool kvCalendar::SaveHolidayFile() {
    if (counting_ || ReadOnly) return false;
    const std::string path = HolidayFilePath(loadedYear_);
    if (listUnreadable_) {
        lastError_ = KV_TEXT("Файл праздников не был прочитан и поэтому не перезаписан: ") +
                     Utf8ToCp1251(path);
        return false;
    }
    // The lines came from another folder or extension: writing them here could replace a
    // file with lines that were never read from it.
    if (path != loadedPath_) {
        lastError_ = KV_TEXT("Праздники были прочитаны из другого файла, файл не перезаписан: ") +
                     Utf8ToCp1251(path);
        return false;
    }
    if (!SaveYear(path, loadedYear_, loadedMonth_, false)) return false;
    return SavePendingChanges();
}

bool kvCalendar::SavePendingChanges(bool quick) {
    if (counting_ || ReadOnly) return pending_.empty();
    // SaveYear erases entries from pending_, so the loop below runs over a copy of the paths and
    // years.
    std::vector<std::pair<std::string, int>> files;
    for (const auto& [path, p] : pending_) files.emplace_back(path, p.Year);
    // The first failure ends the loop; the files not reached keep their entries.
    for (const auto& [path, year] : files)
        if (!SaveYear(path, year, 0, quick)) return false;
    return pending_.empty();
}

// Lays the unsaved changes for path over marks the caller has read, so they count before they are
// saved. Without an entry the marks stay as given.
void kvCalendar::WithPendingChanges(const std::string& path, YearMarks& marks) const {
    const auto found = pending_.find(path);
    if (found == pending_.end()) return;
    for (int m = 1; m <= 12; ++m)
        if (!found->second.Changes[m].Empty())
            marks[m] = ApplyChanges(marks[m], found->second.Changes[m]);
}

// The displayed marks are not recomputed here; they follow the file again when the year is next
// adopted.
void kvCalendar::DiscardPendingChanges() {
    pending_.clear();
}

// Applies edit to the loaded year's lines and, unless ReadOnly is set, writes them to the file at
// once together with the unsaved marks. A call during a count returns before lastError_ is
// touched.
kvCalendar::YearEdit kvCalendar::EditLoadedYear(
    const std::function<void(HolidayList& lines)>& edit) {
    YearEdit outcome;
    if (counting_) return outcome;
    const std::string path = HolidayFilePath(loadedYear_);
    if (ReadOnly) {
        // A folder that cannot be written: the lines are rewritten for this run alone, as
        // marks made by hand are.
        WriteMonthHolidays(loadedMonth_);
        // The month's marks are written into the list before the edit, so it works on what is
        // displayed, and read back after it, so the display follows.
        edit(holidayList_);
        ReadMonthHolidays(loadedMonth_);
        outcome.Ok = true;
        Repaint();
    } else if (listUnreadable_) {
        outcome.Error = KV_TEXT("Файл праздников не был прочитан и поэтому не перезаписан: ") +
                        Utf8ToCp1251(path);
    } else if (path != loadedPath_) {
        outcome.Error =
            KV_TEXT("Праздники были прочитаны из другого файла, файл не перезаписан: ") +
            Utf8ToCp1251(path);
    } else {
        // The clerk's unsaved changes first, then the edit, on the file as it is now.
        const auto found = pending_.find(path);
        const YearChanges changes = found != pending_.end() ? found->second.Changes : YearChanges{};
        const YearMarks base = found != pending_.end() ? found->second.Base : diskMarks_;
        std::array<MonthHolidays, 13> conflicts{};
        const YearFileUpdate update = UpdateYearFile(path, [&](HolidayList& lines, YearFileState) {
            // Runs inside the file update, so the unsaved marks and the edit go into the same
            // write; if that fails, pending_ still holds the marks.
            PutYearChanges(lines, loadedYear_, changes, 0, base, conflicts);
            edit(lines);
        });
        if (update.Ok) {
            pending_.erase(path);
            AdoptYear(loadedYear_, loadedMonth_, path, update.Lines, false, {}, update.Stamp);
            outcome.Ok = true;
            Repaint();
        } else {
            outcome.Busy = update.Busy;
            outcome.Error = update.Error;
        }
    }
    // Empty after a success, which also clears an older message.
    lastError_ = outcome.Error;
    return outcome;
}

bool kvCalendar::YearHasMarks() const {
    if (monthMarks_ != MonthMarks{}) return true;
    // The displayed month has no marks at this point. Writing it into a copy clears whatever the
    // list still holds for that month, so just the other months can make the answer true.
    HolidayList lines = holidayList_;
    PutMonthMarks(lines, loadedMonth_, monthMarks_);
    return HasMarks(ReadYearMarks(lines, loadedYear_));
}

// ---- holidays of the displayed month

namespace {
// A day above 31 gives an empty mask, so the shift stays within range and every test on such a day
// says no.
constexpr MonthHolidays Bit(u16 day) {
    return day <= 31 ? MonthHolidays{1} << day : 0;
}
}  // namespace

bool kvCalendar::IsHoliday(u16 day) const {
    return (monthMarks_.Holidays & Bit(day)) != 0;
}

bool kvCalendar::IsWorkingDay(u16 day) const {
    return (monthMarks_.Working & Bit(day)) != 0;
}

bool kvCalendar::CanMarkWorking(u16 day) const {
    // Before 1583 there are no weekend days, so no day can be marked working then.
    return (WeekendDays(Year(), Month()) & Bit(day)) != 0;
}

// The Add and Remove methods below build a full set of marks and pass it here, so that recording
// the change, the list in memory and the redraw go together.
bool kvCalendar::SetMarks(const MonthMarks& marks) {
    if (marks == monthMarks_) return false;
    // What the clerk changes is kept until it is in the file (not for a file that could not be
    // read: that one is never written).
    if (!listUnreadable_) {
        const int month = Month();
        // One entry per file: the first change creates it and fixes Base as the file's marks at
        // that moment, and later changes to the same year add to it.
        auto [it, fresh] = pending_.try_emplace(loadedPath_);
        PendingYear& p = it->second;
        if (fresh) {
            p.Year = loadedYear_;
            p.Path = loadedPath_;
            p.Base = diskMarks_;
        }
        RecordChange(p.Changes[month], monthMarks_, marks, diskMarks_[month]);
        // An entry with no changes left is removed, so SaveYear does not take the year for a
        // changed one.
        if (!HasChanges(p.Changes)) pending_.erase(it);
    }
    // Set after RecordChange, which needs the old marks, and before WriteMonthHolidays, which
    // writes the new ones.
    monthMarks_ = marks;
    WriteMonthHolidays(static_cast<u16>(Month()));
    UpdateCalendar();
    return true;
}

// A holiday stands alone on its day; a working Saturday may also be shortened.
bool kvCalendar::AddHoliday(u16 day) {
    if (day == 0 || day > DaysThisMonth() || IsHoliday(day)) return false;
    MonthMarks marks = monthMarks_;
    marks.Holidays |= Bit(day);
    marks.Working &= ~Bit(day);
    marks.Shortened &= ~Bit(day);
    return SetMarks(marks);
}

bool kvCalendar::RemoveHoliday(u16 day) {
    if (day == 0 || day > DaysThisMonth() || !IsHoliday(day)) return false;
    MonthMarks marks = monthMarks_;
    // Working or shortened marks that AddHoliday took off the day do not come back.
    marks.Holidays &= ~Bit(day);
    return SetMarks(marks);
}

bool kvCalendar::AddWorkingDay(u16 day) {
    if (day == 0 || day > DaysThisMonth() || !CanMarkWorking(day) || IsWorkingDay(day))
        return false;
    MonthMarks marks = monthMarks_;
    // The holiday mark gives way to the working one, so a day does not carry both.
    marks.Holidays &= ~Bit(day);
    marks.Working |= Bit(day);
    return SetMarks(marks);
}

bool kvCalendar::RemoveWorkingDay(u16 day) {
    if (day == 0 || day > DaysThisMonth() || !IsWorkingDay(day)) return false;
    MonthMarks marks = monthMarks_;
    marks.Working &= ~Bit(day);
    return SetMarks(marks);
}

bool kvCalendar::IsShortened(u16 day) const {
    return (monthMarks_.Shortened & Bit(day)) != 0;
}

bool kvCalendar::CanMarkShortened(u16 day) const {
    if (day == 0 || day > DaysThisMonth() || IsHoliday(day)) return false;
    // An unmarked Saturday fails here, while one marked working passes; Monday to Friday needs no
    // mark.
    return !CanMarkWorking(day) || IsWorkingDay(day);
}

bool kvCalendar::AddShortened(u16 day) {
    if (!CanMarkShortened(day) || IsShortened(day)) return false;
    MonthMarks marks = monthMarks_;
    marks.Shortened |= Bit(day);
    return SetMarks(marks);
}

bool kvCalendar::RemoveShortened(u16 day) {
    if (day == 0 || day > DaysThisMonth() || !IsShortened(day)) return false;
    MonthMarks marks = monthMarks_;
    marks.Shortened &= ~Bit(day);
    return SetMarks(marks);
}

bool kvCalendar::MarkSelectedDay() {
    return AddHoliday(static_cast<u16>(Day()));
}
bool kvCalendar::UnmarkSelectedDay() {
    return RemoveHoliday(static_cast<u16>(Day()));
}
bool kvCalendar::ToggleSelectedWorkingDay() {
    const u16 day = static_cast<u16>(Day());
    return IsWorkingDay(day) ? RemoveWorkingDay(day) : AddWorkingDay(day);
}
bool kvCalendar::ToggleSelectedShortenedDay() {
    const u16 day = static_cast<u16>(Day());
    return IsShortened(day) ? RemoveShortened(day) : AddShortened(day);
}

std::string kvCalendar::DayOfWeekName() const {
    static const std::string kNames[7] = {
        KV_TEXT("понедельник"), KV_TEXT("вторник"), KV_TEXT("среда"),      KV_TEXT("четверг"),
        KV_TEXT("пятница"),     KV_TEXT("суббота"), KV_TEXT("воскресенье")};
    const int w = WeekdayNumber(Day(), Month(), Year());
    // A date without a weekday gives an empty name, not an index outside the table.
    return w >= 1 && w <= 7 ? kNames[w - 1] : std::string();
}

// ---- painting

CellLook kvCalendar::DrawCell(int column, int row, const CellDrawState& state) const {
    CellLook look;
    const int day = DayAtCell(column, row);
    if (day == 0) return look;  // header or empty cell
    const bool holiday = IsHoliday(static_cast<u16>(day));
    const bool working = IsWorkingDay(static_cast<u16>(day));
    look.Shortened = IsShortened(static_cast<u16>(day));
    if (state.Selected || state.Focused) {
        // The selection keeps the grid's look; a marked day shows its mark as a frame in the
        // mark's background colour, so that a selected holiday or working day stands apart.
        if (holiday) look.Mark = MarkKind::Holiday, look.MarkColor = HolidayBkColor;
        if (working) look.Mark = MarkKind::Working, look.MarkColor = WorkingBkColor;
        return look;
    }
    const auto colours = [&look](RgbColor brush, RgbColor font) {
        look.BaseLook = false;
        look.Brush = brush;
        look.Font = font;
    };
    const int w = WeekdayNumber(day, Month(), Year());
    // Later calls overwrite earlier ones, so the order is the priority: weekend, shortened,
    // working, holiday. A shortened working Saturday first gets Saturday colours, skips the
    // shortened ones because w is 6, and ends in working colours; look.Shortened still tells that
    // it is shortened.
    if (w == 6) colours(SaturdayBkColor, SaturdayColor);
    if (w == 7) colours(SundayBkColor, SundayColor);
    if (look.Shortened && w >= 1 && w <= 5) colours(ShortenedBkColor, ShortenedColor);
    if (working) colours(WorkingBkColor, WorkingColor);
    if (holiday) colours(HolidayBkColor, HolidayColor);
    return look;
}

}  // namespace kv
