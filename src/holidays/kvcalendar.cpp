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
    loadedYear_ = static_cast<u16>(Year());
    loadedMonth_ = static_cast<u16>(Month());
    LoadHolidayFile();
    UpdateCalendar();
    HolidayYesAutoSaveToFile = true;
}

kvCalendar::~kvCalendar() {
    if (HolidayYesAutoSaveToFile) SaveHolidayFile();
}

void kvCalendar::UpdateCalendar() {
    if (BeforeUpDate) BeforeUpDate();
    if (loadedYear_ * 100 + loadedMonth_ != Year() * 100 + Month()) {
        // A failed save stays reported even when the next month reads well.
        lastError_.clear();
        if (HolidayYesAutoSaveToFile) SaveHolidayFile();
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
    TrimSpaces(HolidayFileExtDays);
    if (HolidayFileExtDays.size() > 3) HolidayFileExtDays.resize(3);
    const std::string ext = HolidayFileExtDays.empty() ? std::string("ckv") : HolidayFileExtDays;
    return "YE" + std::to_string(year) + "." + ext;
}

std::string kvCalendar::HolidayFilePath(u16 year) {
    NormalizeFolderPath(HolidayNameDirDays);
    return HolidayNameDirDays + HolidayFileName(year);
}

void kvCalendar::LoadHolidayFile() {
    monthMarks_ = {};
    const u16 year = static_cast<u16>(Year());
    loadedPath_ = HolidayFilePath(year);
    const YearFileState state = ReadYearFile(loadedPath_, holidayList_, lastError_);
    listUnreadable_ = state == YearFileState::Unreadable;
    loadedYear_ = year;
    loadedMonth_ = static_cast<u16>(Month());
    ReadMonthHolidays(static_cast<u16>(Month()));
}

bool kvCalendar::ReadMonthHolidays(u16 month) {
    monthMarks_ = {};
    if (month < 1 || month > 12) return false;
    monthMarks_ = ReadYearMarks(holidayList_, Year())[month];
    return monthMarks_.Holidays != 0;
}

bool kvCalendar::WriteMonthHolidays(u16 month) {
    if (month < 1 || month > 12) return false;
    PutMonthMarks(holidayList_, month, monthMarks_);
    return true;
}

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
    WriteMonthHolidays(loadedMonth_);
    std::string reason;
    if (!WriteTextLines(path, holidayList_, reason)) {
        lastError_ = KV_TEXT("Не удалось записать файл праздников: ") + reason;
        return false;
    }
    lastError_.clear();
    return true;
}

FillOutcome kvCalendar::FillOfficialYear(bool keep) {
    FillOutcome outcome;
    if (counting_) return outcome;
    const std::string path = HolidayFilePath(loadedYear_);
    YearMarks official;
    const OfficialSource source = OfficialYearMarks(loadedYear_, official);
    if (source == OfficialSource::None) {
        outcome = FillYearFile(path, loadedYear_, keep);  // says that there is no data
    } else if (listUnreadable_ && !ReadOnly) {
        outcome.Error = KV_TEXT("Файл праздников не был прочитан и поэтому не перезаписан: ") +
                        Utf8ToCp1251(path);
    } else if (path != loadedPath_ && !ReadOnly) {
        outcome.Error =
            KV_TEXT("Праздники были прочитаны из другого файла, файл не перезаписан: ") +
            Utf8ToCp1251(path);
    } else {
        WriteMonthHolidays(loadedMonth_);
        HolidayList lines = holidayList_;
        FillYearLines(lines, loadedYear_, official, keep);
        std::string reason;
        // Read-only, the marks are filled for this run alone, as marks made by hand are.
        if (ReadOnly || WriteTextLines(path, lines, reason)) {
            holidayList_ = std::move(lines);
            ReadMonthHolidays(loadedMonth_);
            outcome.Ok = true;
            outcome.Source = source;
            Repaint();
        } else {
            outcome.Error = KV_TEXT("Не удалось записать файл праздников: ") + reason;
        }
    }
    lastError_ = outcome.Error;
    return outcome;
}

std::string kvCalendar::FillMissingYearFiles(bool tableYears, int currentYear) {
    if (ReadOnly) return {};  // a folder that cannot be written has been reported already
    std::vector<int> years;
    if (tableYears)
        for (int y = OfficialFirstYear(); y <= OfficialLastYear(); ++y) years.push_back(y);
    if (!tableYears || currentYear < OfficialFirstYear() || currentYear > OfficialLastYear())
        years.push_back(currentYear);
    std::string written, failure;
    int runStart = 0, runEnd = 0;  // the run of consecutive years written last
    const auto closeRun = [&] {
        if (runStart == 0) return;
        if (!written.empty()) written += ", ";
        written += std::to_string(runStart);
        if (runEnd != runStart) written += "-" + std::to_string(runEnd);
    };
    bool labourCode = false;
    for (int y : years) {
        YearMarks official;
        if (OfficialYearMarks(y, official) == OfficialSource::None) continue;  // no data
        const FillOutcome outcome =
            FillYearFile(HolidayFilePath(static_cast<u16>(y)), y, false, true);
        if (!outcome.Ok) {
            if (failure.empty()) failure = outcome.Error;
            continue;
        }
        if (outcome.Source == OfficialSource::None) continue;  // its file exists
        labourCode = labourCode || outcome.Source == OfficialSource::LabourCode;
        if (runStart != 0 && y == runEnd + 1) {
            runEnd = y;
        } else {
            closeRun();
            runStart = runEnd = y;
        }
    }
    closeRun();
    // The years come first: a status line that is too narrow cuts the rest off.
    std::string text;
    if (!written.empty()) {
        const std::string year = std::to_string(currentYear);
        text = KV_TEXT("Созданы праздники за ") + written;
        if (!labourCode)
            text += KV_TEXT(" по производственному календарю");
        else if (written == year)
            text += KV_TEXT(
                " по Трудовому кодексу (переносы выходных дней за этот год ещё не "
                "известны)");
        else
            text += KV_TEXT(" по производственному календарю, за ") + year +
                    KV_TEXT(
                        " - по Трудовому кодексу (переносы выходных дней за этот год ещё не "
                        "известны)");
    }
    if (!failure.empty()) text += (text.empty() ? "" : "; ") + failure;
    return text;
}

bool kvCalendar::YearHasMarks() const {
    if (monthMarks_ != MonthMarks{}) return true;
    HolidayList lines = holidayList_;
    PutMonthMarks(lines, loadedMonth_, monthMarks_);
    return HasMarks(ReadYearMarks(lines, loadedYear_));
}

// ---- holidays of the displayed month

namespace {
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
    return (WeekendDays(Year(), Month()) & Bit(day)) != 0;
}

bool kvCalendar::SetMarks(const MonthMarks& marks) {
    if (marks == monthMarks_) return false;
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
    marks.Holidays &= ~Bit(day);
    return SetMarks(marks);
}

bool kvCalendar::AddWorkingDay(u16 day) {
    if (day == 0 || day > DaysThisMonth() || !CanMarkWorking(day) || IsWorkingDay(day))
        return false;
    MonthMarks marks = monthMarks_;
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

bool kvCalendar::AddShortened(u16 day) {
    if (day == 0 || day > DaysThisMonth() || IsShortened(day)) return false;
    MonthMarks marks = monthMarks_;
    marks.Holidays &= ~Bit(day);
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
    if (w == 6) colours(SaturdayBkColor, SaturdayColor);
    if (w == 7) colours(SundayBkColor, SundayColor);
    if (look.Shortened && w >= 1 && w <= 5) colours(ShortenedBkColor, ShortenedColor);
    if (working) colours(WorkingBkColor, WorkingColor);
    if (holiday) colours(HolidayBkColor, HolidayColor);
    return look;
}

}  // namespace kv
