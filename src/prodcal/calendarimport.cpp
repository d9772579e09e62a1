// Published production calendars: a file read and told apart as the CSV table or the XML calendar
// (the readers are calendarcsv.cpp and calendarxml.cpp), the marks of a year file from what they
// read, the check of the CSV's totals and the comparison with the built-in table, and the import
// that writes the year files.

#include "prodcal/calendarimport.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <type_traits>

#include "calendar/date.h"
#include "holidays/daymask.h"
#include "holidays/yearfile.h"
#include "prodcal/calendarfile.h"
#include "prodcal/calendarformats.h"
#include "prodcal/officialcalendar.h"
#include "prodcal/worknorm.h"
#include "text/cp1251.h"
#include "text/filelock.h"
#include "text/strings.h"
#include "text/systemcause.h"
#include "text/textfile.h"

namespace kv {

using published::Bit;

namespace {

// Turns the days of a published calendar into year-file marks, derives figures from those marks,
// and writes them with the renames held back until every file is ready. ReadPublishedCalendar
// loads the bytes and passes them to ParsePublishedCalendar, which chooses the reader.
// PublishedYearMarks is the common step: the description, the summary and the import all work from
// its marks. FiguresOfMarks counts marks of either origin, so a file's year and the built-in one
// are measured by the same arithmetic. The one state kept between calls is the hook behind
// BeforeReplacing.
std::string TotalName(StatedTotalKind kind) {
    switch (kind) {
        case StatedTotalKind::WorkingDays:
            return KV_TEXT("рабочих дней");
        case StatedTotalKind::NonWorkingDays:
            return KV_TEXT("праздничных и выходных дней");
        case StatedTotalKind::Norm40:
            return KV_TEXT("часов при 40-часовой неделе");
        case StatedTotalKind::Norm36:
            return KV_TEXT("часов при 36-часовой неделе");
        case StatedTotalKind::Norm24:
            return KV_TEXT("часов при 24-часовой неделе");
    }
    return {};
}

// A value in tenths as the clerk writes it: "1979", "1780,6".
std::string TenthsText(std::int64_t tenths) {
    return HoursText(tenths, ',');
}

}  // namespace

bool ParsePublishedCalendar(std::string_view bytes, PublishedCalendar& calendar,
                            std::string& error) {
    calendar = {};
    error.clear();
    // ReadPublishedCalendar asks for one byte more than this limit, so a file that is too large
    // arrives oversized and fails here instead of being parsed as if it ended at the limit.
    if (bytes.size() > kMaxPublishedCalendarSize) {
        error = KV_TEXT("Файл больше 1 МБ: это не производственный календарь");
        return false;
    }
    // The byte order mark and leading blank space are skipped only to find the first telling
    // character. The reader still gets the bytes from their very beginning.
    std::string_view start = bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes;
    while (!start.empty() &&
           (published::IsBlank(start.front()) || start.front() == '\r' || start.front() == '\n'))
        start.remove_prefix(1);
    if (start.starts_with("<")) {
        if (published::ParseXmlCalendar(bytes, calendar, error)) return true;
        // A reader that fails may leave the calendar partly filled, so it is emptied before the
        // caller sees it.
        calendar = {};
        return false;
    }

    if (published::ParseCsvCalendar(bytes, calendar, error)) return true;
    calendar = {};
    return false;
}

namespace {

std::string CannotOpen(const std::string& path, int err) {
    return KV_TEXT("Не удалось открыть файл ") + FileReason(path, err);
}

// What a path that is no regular file names, for the message that refuses it.
std::string NotARegularFile(const std::string& path, CalendarFileFault fault) {
    const std::string what = fault == CalendarFileFault::Fifo ? KV_TEXT("именованный канал")
                             : fault == CalendarFileFault::Device ? KV_TEXT("устройство")
                             : fault == CalendarFileFault::Socket ? KV_TEXT("сокет")
                                                                  : KV_TEXT("не обычный файл");
    return KV_TEXT("Файл ") + Utf8ToCp1251(path) + KV_TEXT(" - ") + what +
           KV_TEXT(", а не файл календаря: загружается только обычный файл");
}

}  // namespace

bool ReadPublishedCalendar(const std::string& path, PublishedCalendar& calendar,
                           std::string& error) {
    calendar = {};
    error.clear();
    // Only a regular file is read: a FIFO would wait for a writer for ever, a device give bytes
    // without end. At most one byte more than a calendar may have: a growing file is never read
    // to its end.
    std::string bytes;
    int err = 0;
    const CalendarFileFault fault =
        ReadCalendarFile(path, kMaxPublishedCalendarSize + 1, bytes, err);
    switch (fault) {
        case CalendarFileFault::None:
            return ParsePublishedCalendar(bytes, calendar, error);
        case CalendarFileFault::CannotOpen:
            error = CannotOpen(path, err);
            return false;
        case CalendarFileFault::CannotRead:
            error = KV_TEXT("Не удалось прочитать файл ") + FileReason(path, err);
            return false;
        case CalendarFileFault::Folder:
            // A folder is reported with err still 0, so the error number that explains the refusal
            // is supplied here.
            error = CannotOpen(path, EISDIR);
            return false;
        case CalendarFileFault::Fifo:
        case CalendarFileFault::Device:
        case CalendarFileFault::Socket:
        case CalendarFileFault::NotRegular:
            // These kinds share the message below, which picks its wording from fault.
            break;
    }
    error = NotARegularFile(path, fault);
    return false;
}

// A year file marks only what departs from the ordinary week, while a published year lists every
// day off. The conversion therefore compares the listed days with the weekends of each month.
YearMarks PublishedYearMarks(const PublishedYear& y) {
    YearMarks official;
    // Labour Code marks for a year outside the table are not used from official: for such a year
    // the loop below asks IsLabourCodeHoliday about each date instead.
    const bool table = OfficialYearMarks(y.Year, official) == OfficialSource::Table;
    YearMarks marks;
    for (int month = 1; month <= 12; ++month) {
        const MonthHolidays weekend = WeekendDays(y.Year, month);
        MonthHolidays publicHolidays = 0;
        if (table) {
            publicHolidays = official[month].Holidays;
        } else {
            for (int d = 1; d <= MonthLength(y.Year, month); ++d)
                if (IsLabourCodeHoliday(month, d)) publicHolidays |= Bit(d);
        }
        const MonthHolidays off = y.NonWorking[month];
        // A day off on a weekday is marked as it stands, one on a weekend only when it is a public
        // holiday too. With weekends on 6, 7, 13 and 14, days off 1, 6, 7, 8, 13 and 14, and
        // public holidays 1 to 8, the marks are 1 and 8 from the first part and 6 and 7 from the
        // second; 13 and 14 stay plain weekends.
        marks[month].Holidays = (off & ~weekend) | (off & weekend & publicHolidays);
        // A weekend day the file does not list as off is a working one: were 13 absent from the
        // days off above, it would be marked here.
        marks[month].Working = weekend & ~off;
        marks[month].Shortened = y.Shortened[month];
    }
    return marks;
}

// The day counts of the twelve months are summed first, and each norm is then worked out once from
// the year's sum, not month by month.
YearFigures FiguresOfMarks(int year, const YearMarks& marks) {
    DayCounts total;
    for (int month = 1; month <= 12; ++month)
        AddCounts(total, CountMask(year, month, marks[month], DaysUpTo(MonthLength(year, month))));
    const NormDays days = NormDaysOf(total);
    YearFigures f;
    f.WorkingDays = days.Working;
    f.NonWorkingDays = days.Off();
    f.ShortenedDays = days.Shortened;
    f.Norm40Tenths = NormTenths(40, days);
    f.Norm36Tenths = NormTenths(36, days);
    f.Norm24Tenths = NormTenths(24, days);
    return f;
}

// Gives an empty text when every stated total agrees, and also when the year states none.
// decimalMark affects only how numbers are shown, not how they are compared.
std::string CheckStatedTotals(const PublishedYear& y, const YearMarks& marks, char decimalMark) {
    const YearFigures figures = FiguresOfMarks(y.Year, marks);
    std::string differences;
    for (const StatedTotal& total : y.Totals) {
        std::int64_t tenths = 0;
        switch (total.Kind) {
            case StatedTotalKind::WorkingDays:
                // Days are brought to tenths as well, so that one comparison below serves both
                // days and hours.
                tenths = std::int64_t{10} * figures.WorkingDays;
                break;
            case StatedTotalKind::NonWorkingDays:
                tenths = std::int64_t{10} * figures.NonWorkingDays;
                break;
            case StatedTotalKind::Norm40:
                tenths = figures.Norm40Tenths;
                break;
            case StatedTotalKind::Norm36:
                tenths = figures.Norm36Tenths;
                break;
            case StatedTotalKind::Norm24:
                tenths = figures.Norm24Tenths;
                break;
        }
        // Digits / 10^Decimals == tenths / 10, in whole numbers.
        std::int64_t scaled = tenths;
        // Both sides are multiplied by 10 and by 10^Decimals, which avoids rounding. For a stated
        // 1780,6 Digits is 17806 and Decimals 1: 17806 * 10 equals 17806 tenths * 10. For 1979
        // without decimals, 1979 * 10 equals 19790 tenths.
        for (int i = 0; i < total.Decimals; ++i) scaled *= 10;
        if (total.Digits * 10 == scaled) continue;
        if (!differences.empty()) differences += "; ";
        std::string stated = total.Text;
        // The file may use either separator; showing both numbers with the same one keeps a
        // difference in punctuation from looking like a difference in value.
        std::replace_if(
            stated.begin(), stated.end(), [](char c) { return c == '.' || c == ','; }, decimalMark);
        differences += TotalName(total.Kind) + KV_TEXT(": в файле ") + stated +
                       KV_TEXT(", по отметкам ") + HoursText(tenths, decimalMark);
    }
    if (differences.empty()) return {};
    return std::to_string(y.Year) + " (" + y.Where + KV_TEXT(") - итоги не сходятся с днями: ") +
           differences;
}

// Only the figures are compared, so a year with other days marked but equal counts is Same here.
// DescribePublishedYear and SummarisePublishedCalendar compare the marks themselves.
TableAgreement CompareWithTable(int year, const YearFigures& figures) {
    YearMarks official;
    if (OfficialYearMarks(year, official) != OfficialSource::Table) return TableAgreement::Outside;
    return FiguresOfMarks(year, official) == figures ? TableAgreement::Same
                                                     : TableAgreement::Differs;
}

std::string DescribePublishedYear(const PublishedYear& y) {
    const YearMarks marks = PublishedYearMarks(y);
    const YearFigures f = FiguresOfMarks(y.Year, marks);
    std::string text = std::to_string(y.Year) + KV_TEXT(": рабочих дней ") +
                       std::to_string(f.WorkingDays) + KV_TEXT(", норма при 40-часовой неделе ") +
                       TenthsText(f.Norm40Tenths) + KV_TEXT(" ч - ");
    YearMarks official;
    if (OfficialYearMarks(y.Year, official) != OfficialSource::Table)
        return text + KV_TEXT("вне встроенного календаря (") + std::to_string(OfficialFirstYear()) +
               "-" + std::to_string(OfficialLastYear()) + ")";
    // Equal marks end the description here, so whatever follows deals with a year that has at
    // least one day marked differently.
    if (marks == official) return text + KV_TEXT("как во встроенном календаре");
    const YearFigures table = FiguresOfMarks(y.Year, official);
    std::string by;
    // Adds one phrase for a figure that differs and nothing for an equal one. The difference is
    // taken as a positive number and the direction put in words: 19730 against 19790 tenths gives
    // 60, shown as 6 hours less.
    const auto differ = [&](const std::string& what, std::int64_t mine, std::int64_t theirs,
                            bool tenths) {
        if (mine == theirs) return;
        const std::int64_t d = mine > theirs ? mine - theirs : theirs - mine;
        by += (by.empty() ? "" : ", ") + what + KV_TEXT(" на ") +
              (tenths ? TenthsText(d) : std::to_string(d)) +
              (mine > theirs ? KV_TEXT(" больше") : KV_TEXT(" меньше"));
    };
    differ(KV_TEXT("рабочих дней"), f.WorkingDays, table.WorkingDays, false);
    differ(KV_TEXT("сокращённых дней"), f.ShortenedDays, table.ShortenedDays, false);
    differ(KV_TEXT("часов"), f.Norm40Tenths, table.Norm40Tenths, true);
    // The marks differ but none of the three figures does, as when a day off has moved from one
    // weekday to another.
    if (by.empty()) by = KV_TEXT("итоги те же, но отмечены другие дни");
    return text + KV_TEXT("отличается от встроенного календаря: ") + by;
}

namespace {

// Holds the hook in a function-local static, created on first use. It is empty until
// SetBeforeReplacingForTesting stores one, and the import tests for that before calling it.
std::function<void(int year)>& BeforeReplacing() {
    static std::function<void(int year)> hook;
    return hook;
}

// The cause may already open with the general phrase. It is cut off so that the message says it
// once, in the form that names the year.
std::string WriteFailure(int year, std::string cause) {
    const std::string general = KV_TEXT("Не удалось записать файл праздников: ");
    if (cause.starts_with(general)) cause.erase(0, general.size());
    return KV_TEXT("Не удалось записать файл праздников за ") + std::to_string(year) +
           KV_TEXT(" год: ") + cause;
}

// A year file of the import: its lines afterwards, and when they change, the new file written
// and flushed under its temporary name, waiting to be put in place.
struct PendingYear {
    // Points into the calendar passed to ImportPublishedCalendar, which has to outlive the pending
    // list.
    const PublishedYear* Year = nullptr;
    // Filled even when the file stays as it is, because the marks reported in Written are read
    // from these lines.
    HolidayList Lines;
    std::unique_ptr<AtomicFileWriter> Writer;  // none when the file stays as it is
};

}  // namespace

// An empty function switches the hook off again.
void SetBeforeReplacingForTesting(std::function<void(int year)> hook) {
    BeforeReplacing() = std::move(hook);
}

// Works in strict order: lock the folders, prepare every new file, confirm the locks, then rename.
// Each return before the renames can truthfully say that no file has changed, so a step that can
// fail for other reasons belongs ahead of them.
ImportOutcome ImportPublishedCalendar(const PublishedCalendar& calendar,
                                      const std::function<std::string(int year)>& pathOf,
                                      bool keep) {
    ImportOutcome outcome;
    const std::string unchanged = KV_TEXT(". Календарь не загружен, файлы не изменены");
    // The lock of every folder the files lie in (one, as a rule), taken in one order.
    std::map<std::string, std::string> folders;  // lock file -> a year file it guards
    for (const PublishedYear& y : calendar.Years) {
        const std::string path = pathOf(y.Year);
        // emplace keeps the first path for a lock file already in the map, so each lock is
        // acquired once however many years share a folder. The map's sorted order keeps two
        // imports from each holding a lock the other waits for.
        folders.emplace(LockPathFor(path), path);
    }
    // Declared before pending and so destroyed after it: the lock objects outlive the writers on
    // every return.
    std::vector<std::unique_ptr<FileLock>> locks;
    for (const auto& [lockPath, path] : folders) {
        auto& lock = locks.emplace_back(std::make_unique<FileLock>());
        std::string error;
        switch (lock->Acquire(lockPath, error)) {
            case FileLock::Outcome::Locked:
                break;
            case FileLock::Outcome::Busy:
                outcome.Error = error + unchanged;
                return outcome;
            case FileLock::Outcome::Failed:
                // The path kept with the lock file is used only here, to name a year file in the
                // message.
                outcome.Error = KV_TEXT("Не удалось записать файл праздников: ") +
                                FileReason(path, lock->Errno()) + unchanged;
                return outcome;
        }
    }
    // Every file is read as it is now and, where its lines change, written in full and flushed
    // to its temporary file; a failure up to here leaves every file as it was.
    std::vector<PendingYear> pending;
    for (const PublishedYear& y : calendar.Years) {
        const std::string path = pathOf(y.Year);
        PendingYear& p = pending.emplace_back();
        p.Year = &y;
        HolidayList before;
        std::string error;
        // Only an unreadable file stops the import; any other state goes on to be filled.
        if (ReadYearFile(path, before, error) == YearFileState::Unreadable) {
            outcome.Error = error + unchanged;
            return outcome;
        }
        p.Lines = before;
        FillYearLines(p.Lines, y.Year, PublishedYearMarks(y), keep);
        // Without a writer the file is neither rewritten nor renamed, yet the year still counts as
        // imported in Written.
        if (p.Lines == before) continue;
        p.Writer = std::make_unique<AtomicFileWriter>();
        // The steps run in this order and stop at the first failure, so error belongs to the step
        // that failed. Nothing has been committed at this point, for this year or for those before
        // it.
        if (!p.Writer->Open(path, error) || !p.Writer->Write(JoinLinesCrLf(p.Lines), error) ||
            !p.Writer->Prepare(error)) {
            outcome.Error = WriteFailure(y.Year, error) + unchanged;
            return outcome;
        }
    }
    // A writer that hung past the stale time has lost the lock to another: what it computed
    // from what it read must not replace what the other wrote since.
    for (const auto& lock : locks) {
        if (!lock->StillHeld()) {
            outcome.Error = KV_TEXT("Папка данных была занята слишком долго") + unchanged;
            return outcome;
        }
    }
    // Only renames now. One that fails puts back the years already replaced.
    for (std::size_t i = 0; i < pending.size(); ++i) {
        PendingYear& p = pending[i];
        if (!p.Writer) continue;
        // Called just before a year's rename, and only for years that have a new file.
        if (BeforeReplacing()) BeforeReplacing()(p.Year->Year);
        std::string error;
        if (p.Writer->Commit(error)) continue;
        // Composed before the loop below, which reuses error for its Restore calls.
        outcome.Error = WriteFailure(p.Year->Year, error);
        std::string kept;
        // Only the years before i have been through Commit successfully. Those without a writer
        // were never replaced and are passed over, and those restored need no mention.
        for (std::size_t j = 0; j < i; ++j) {
            PendingYear& done = pending[j];
            if (!done.Writer || done.Writer->Restore(error)) continue;
            kept += " " + std::to_string(done.Year->Year);
            // A year that could not be put back still has its new content on disk, so it is
            // reported as written although the import as a whole failed.
            outcome.Written.push_back(
                {done.Year->Year, ReadYearMarks(done.Lines, done.Year->Year)});
        }
        // The assurance that the files are unchanged is given only when every replaced year was
        // restored; otherwise the years left with new content are listed.
        outcome.Error += kept.empty() ? unchanged
                                      : KV_TEXT(
                                            ". Календарь не загружен; прежние файлы не удалось "
                                            "вернуть за годы:") +
                                            kept;
        return outcome;
    }
    // Every year is reported, including those whose file already held the right lines. The marks
    // come from the final lines rather than from the calendar, so with keep they can include marks
    // the file had before.
    for (const PendingYear& p : pending)
        outcome.Written.push_back({p.Year->Year, ReadYearMarks(p.Lines, p.Year->Year)});
    outcome.Ok = true;
    return outcome;
}

// The two lists are independent, and a year may appear in both.
PublishedSummary SummarisePublishedCalendar(const PublishedCalendar& calendar) {
    PublishedSummary summary;
    for (const PublishedYear& y : calendar.Years) {
        summary.Years.push_back(y.Year);
        const YearMarks marks = PublishedYearMarks(y);
        YearMarks official;
        // A year outside the built-in table has nothing to be compared with and is never listed as
        // differing.
        if (OfficialYearMarks(y.Year, official) == OfficialSource::Table && marks != official)
            summary.DifferFromTable.push_back(y.Year);
        if (!CheckStatedTotals(y, marks).empty()) summary.TotalsDisagree.push_back(y.Year);
    }
    return summary;
}

}  // namespace kv
