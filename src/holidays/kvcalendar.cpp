#include "holidays/kvcalendar.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "holidays/runningcounts.h"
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

bool IsDaySeparator(char c) {
    return c == ' ' || c == ',' || c == ';';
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

enum class YearFileState { Absent, Read, Unreadable };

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

// ---- bit masks of the days of a month (bit d is day d)

constexpr MonthHolidays DaysUpTo(int last) {
    return last <= 0 ? 0 : ((MonthHolidays{1} << last) - 1) << 1;
}

constexpr MonthHolidays DayRange(int from, int to) {
    return from > to ? 0 : DaysUpTo(to) & ~DaysUpTo(from - 1);
}

// Days 1..31 that fall on a given weekday, for a month whose 1st falls on firstWeekday.
constexpr MonthHolidays WeekdayDays(int firstWeekday, int weekday) {
    MonthHolidays mask = 0;
    for (int d = 1; d <= 31; ++d)
        if ((firstWeekday - 1 + d - 1) % 7 + 1 == weekday) mask |= MonthHolidays{1} << d;
    return mask;
}

struct WeekendMasks {
    MonthHolidays Saturdays = 0;
    MonthHolidays Sundays = 0;
};

constexpr std::array<WeekendMasks, 8> kWeekends = [] {
    std::array<WeekendMasks, 8> table{};
    for (int w = 1; w <= 7; ++w) table[w] = {WeekdayDays(w, 6), WeekdayDays(w, 7)};
    return table;
}();

// Weekday of the 1st (1..7), or 0 when days of that month have no weekday (before 1583).
int FirstWeekday(int year, int month) {
    const int w = WeekdayNumber(1, month, year);
    return w >= 1 && w <= 7 ? w : 0;
}

KV_POPCNT_CLONES DayCounts CountMask(int year, int month, MonthHolidays holidays,
                                     MonthHolidays range) {
    DayCounts c;
    const int w1 = FirstWeekday(year, month);
    if (w1 == 0) return c;
    const MonthHolidays sat = kWeekends[w1].Saturdays & range;
    const MonthHolidays sun = kWeekends[w1].Sundays & range;
    const MonthHolidays work = range & ~sat & ~sun;
    const MonthHolidays hol = holidays & range;
    c.WorkDays = std::popcount(work);
    c.Saturdays = std::popcount(sat);
    c.Sundays = std::popcount(sun);
    c.HolidaysOnWorkDays = std::popcount(hol & work);
    c.HolidaysOnSaturdays = std::popcount(hol & sat);
    c.HolidaysOnSundays = std::popcount(hol & sun);
    c.Holidays = c.HolidaysOnWorkDays + c.HolidaysOnSaturdays + c.HolidaysOnSundays;
    return c;
}

void AddCounts(DayCounts& total, const DayCounts& c) {
    total.WorkDays += c.WorkDays;
    total.Saturdays += c.Saturdays;
    total.Sundays += c.Sundays;
    total.Holidays += c.Holidays;
    total.HolidaysOnWorkDays += c.HolidaysOnWorkDays;
    total.HolidaysOnSaturdays += c.HolidaysOnSaturdays;
    total.HolidaysOnSundays += c.HolidaysOnSundays;
}

// The days of a month within range that count for the stepping routines.
MonthHolidays CountedDays(int year, int month, MonthHolidays holidays, unsigned flags,
                          MonthHolidays range) {
    const int w1 = FirstWeekday(year, month);
    if (w1 == 0) return 0;
    MonthHolidays counted = range & DaysUpTo(MonthLength(year, month));
    if (flags & SkipSaturdays) counted &= ~kWeekends[w1].Saturdays;
    if (flags & SkipSundays) counted &= ~kWeekends[w1].Sundays;
    if (flags & SkipHolidays) counted &= ~holidays;
    return counted;
}

// The day of the n-th set bit (n >= 1, at most popcount) from the low end, or the high end.
int NthLowestDay(MonthHolidays mask, int n) {
    while (--n > 0) mask &= mask - 1;
    return std::countr_zero(mask);
}
int NthHighestDay(MonthHolidays mask, int n) {
    while (--n > 0) mask &= ~(MonthHolidays{1} << (31 - std::countl_zero(mask)));
    return 31 - std::countl_zero(mask);
}

bool InGridYears(int year) {
    return year >= MonthGrid::kFirstYear && year <= MonthGrid::kLastYear;
}

}  // namespace

// ---- one count
//
// A count never moves the display: it looks at the months on the side. The month shown when
// the count starts keeps the holidays held in memory until the count leaves it; every other
// month (and that one once left) is read from its year file, each file once per count. When the
// count has left the shown month, the shown month is reloaded from its file at the end, just
// as moving the display there and back would have done.
struct kvCalendar::Impl final : RunningCounts::Source {
    struct YearFile {
        bool Ok = true;
        std::string Error;
        std::array<MonthHolidays, 13> Months{};  // index 1..12
        HolidayList Lines;  // kept for the shown year only (for every year when kept)
        std::string Path;
    };
    using YearMap = std::unordered_map<int, YearFile>;
    // The year files kept from count to count (ReadOnly and KeepYearFiles).
    static YearMap& KeptYears(kvCalendar& c);

    explicit Impl(kvCalendar& c)
        : years(c.ReadOnly && c.KeepYearFiles ? KeptYears(c) : ownYears),
          cal(c),
          shownYear(c.Year()),
          shownMonth(c.Month()),
          shownHolidays(c.monthHolidays_),
          shownUnreadable(c.listUnreadable_) {
        cal.counting_ = true;
    }
    ~Impl() { cal.counting_ = false; }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // The count has reached this month.
    void Enter(int year, int month) {
        if (year != shownYear || month != shownMonth) left = true;
    }

    bool Holidays(int year, int month, MonthHolidays& days) {
        if (year == shownYear && month == shownMonth && !left) {
            if (shownUnreadable) {
                error = KV_TEXT("Не удалось прочитать файл праздников: ") +
                        cal.HolidayFilePath(static_cast<u16>(year));
                return false;
            }
            days = shownHolidays;
            return true;
        }
        const YearFile& file = Year(year);
        if (!file.Ok) {
            error = file.Error;
            return false;
        }
        days = file.Months[month];
        return true;
    }

    const YearFile& Year(int year) {
        auto it = years.find(year);
        if (it != years.end()) return it->second;
        YearFile& file = years[year];
        HolidayList lines;
        file.Path = cal.HolidayFilePath(static_cast<u16>(year));
        const YearFileState state = ReadYearFile(file.Path, lines, file.Error);
        readAny = true;
        file.Ok = state != YearFileState::Unreadable;
        std::array<bool, 13> seen{};
        for (const std::string& line : lines) {
            std::int32_t month = 0;
            std::string_view days;
            if (!RecogniseMonthLine(line, month, days) || month < 1 || month > 12 || seen[month])
                continue;
            seen[month] = true;
            file.Months[month] = DaysOfLine(days, MonthLength(year, month));
        }
        if (year == shownYear || Kept()) file.Lines = std::move(lines);
        return file;
    }

    // Puts the display back the way a walk there and back leaves it.
    void Finish() {
        cal.counting_ = false;
        if (left) {
            if (Kept()) Year(shownYear);  // reloaded from the copy kept of its file
            auto it = years.find(shownYear);
            if (it == years.end()) {
                cal.LoadHolidayFile();
            } else {
                YearFile& file = it->second;
                if (Kept()) {
                    if (cal.holidayList_ != file.Lines) cal.holidayList_ = file.Lines;
                } else
                    cal.holidayList_ = std::move(file.Lines);
                cal.monthHolidays_ = file.Ok ? file.Months[shownMonth] : 0;
                cal.listUnreadable_ = !file.Ok;
                cal.lastError_ = file.Error;
                cal.loadedPath_ = file.Path;
                cal.loadedYear_ = static_cast<u16>(shownYear);
                cal.loadedMonth_ = static_cast<u16>(shownMonth);
            }
            cal.Repaint();
        } else if (readAny) {
            cal.lastError_.clear();
        }
        if (!error.empty()) cal.lastError_ = error;
        cal.countError_ = error;
    }

    bool Kept() const { return &years != &ownYears; }

    const std::array<MonthHolidays, 13>* YearHolidays(int year) override {
        const YearFile& file = Year(year);
        return file.Ok ? &file.Months : nullptr;
    }

    // The running counts of the kept year files, when this count may use them: the shown
    // month's holidays in memory must be those of its file (the count looks at both).
    RunningCounts* Running();

    YearMap ownYears;
    YearMap& years;
    kvCalendar& cal;
    const int shownYear;
    const int shownMonth;
    const MonthHolidays shownHolidays;
    const bool shownUnreadable;
    bool left = false;
    bool readAny = false;
    std::string error;
};

struct kvCalendar::YearCache {
    Impl::YearMap Years;
    std::unique_ptr<RunningCounts> Running;
    std::string Folder;  // the folder and extension the files were read with
    std::string Extension;
};

kvCalendar::Impl::YearMap& kvCalendar::Impl::KeptYears(kvCalendar& c) {
    if (!c.yearCache_) c.yearCache_ = std::make_shared<YearCache>();
    YearCache& cache = *c.yearCache_;
    if (cache.Folder != c.HolidayNameDirDays || cache.Extension != c.HolidayFileExtDays) {
        cache.Years.clear();
        cache.Running.reset();
        cache.Folder = c.HolidayNameDirDays;
        cache.Extension = c.HolidayFileExtDays;
    }
    return cache.Years;
}

RunningCounts* kvCalendar::Impl::Running() {
    if (!Kept() || shownUnreadable) return nullptr;
    const YearFile& shown = Year(shownYear);
    if (!shown.Ok || shown.Months[shownMonth] != shownHolidays) return nullptr;
    auto& running = cal.yearCache_->Running;
    if (!running) running = std::make_unique<RunningCounts>(MonthCounting{CountMask, CountedDays});
    return running.get();
}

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
    monthHolidays_ = 0;
    const u16 year = static_cast<u16>(Year());
    loadedPath_ = HolidayFilePath(year);
    const YearFileState state = ReadYearFile(loadedPath_, holidayList_, lastError_);
    listUnreadable_ = state == YearFileState::Unreadable;
    loadedYear_ = year;
    loadedMonth_ = static_cast<u16>(Month());
    ReadMonthHolidays(static_cast<u16>(Month()));
}

bool kvCalendar::ReadMonthHolidays(u16 month) {
    monthHolidays_ = 0;
    for (const std::string& line : holidayList_) {
        std::int32_t number = 0;
        std::string_view days;
        if (!RecogniseMonthLine(line, number, days) || number != month) continue;
        monthHolidays_ = DaysOfLine(days, DaysThisMonth());
        break;
    }
    return monthHolidays_ != 0;
}

bool kvCalendar::WriteMonthHolidays(u16 month) {
    std::string line = MonthLine(month, monthHolidays_);
    for (std::string& existing : holidayList_) {
        std::int32_t number = 0;
        std::string_view days;
        if (RecogniseMonthLine(existing, number, days) && number == month) {
            existing = std::move(line);
            return true;
        }
    }
    holidayList_.push_back(std::move(line));
    return true;
}

bool kvCalendar::SaveHolidayFile() {
    if (counting_ || ReadOnly) return false;
    const std::string path = HolidayFilePath(loadedYear_);
    if (listUnreadable_) {
        lastError_ = KV_TEXT("Файл праздников не был прочитан и поэтому не перезаписан: ") + path;
        return false;
    }
    // The lines came from another folder or extension: writing them here could replace a
    // file with lines that were never read from it.
    if (path != loadedPath_) {
        lastError_ =
            KV_TEXT("Праздники были прочитаны из другого файла, файл не перезаписан: ") + path;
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

// ---- holidays of the displayed month

bool kvCalendar::IsHoliday(u16 day) const {
    return day <= 31 && (monthHolidays_ & (MonthHolidays{1} << day)) != 0;
}

bool kvCalendar::AddHoliday(u16 day) {
    if (day == 0 || day > DaysThisMonth() || IsHoliday(day)) return false;
    monthHolidays_ |= MonthHolidays{1} << day;
    WriteMonthHolidays(static_cast<u16>(Month()));
    UpdateCalendar();
    return true;
}

bool kvCalendar::RemoveHoliday(u16 day) {
    if (day == 0 || day > DaysThisMonth() || !IsHoliday(day)) return false;
    monthHolidays_ &= ~(MonthHolidays{1} << day);
    WriteMonthHolidays(static_cast<u16>(Month()));
    UpdateCalendar();
    return true;
}

bool kvCalendar::MarkSelectedDay() {
    return AddHoliday(static_cast<u16>(Day()));
}
bool kvCalendar::UnmarkSelectedDay() {
    return RemoveHoliday(static_cast<u16>(Day()));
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
    if (state.Selected || state.Focused) return look;
    const int day = DayAtCell(column, row);
    if (day == 0) return look;  // header or empty cell
    const int w = WeekdayNumber(day, Month(), Year());
    if (w == 6) look = {false, SaturdayBkColor, SaturdayColor};
    if (w == 7) look = {false, SundayBkColor, SundayColor};
    if (IsHoliday(static_cast<u16>(day))) look = {false, HolidayBkColor, HolidayColor};
    return look;
}

// ---- counting

DayCounts kvCalendar::CountDays(int fromDay, int toDay) const {
    fromDay = std::max(fromDay, 1);
    toDay = std::min(toDay, DaysThisMonth());
    return CountMask(Year(), Month(), monthHolidays_, DayRange(fromDay, toDay));
}

DayCounts kvCalendar::CountMonthDays() const {
    return CountDays(1, DaysThisMonth());
}

bool kvCalendar::AddDaysSkipping(unsigned flags, u16 year, u16 month, u16 day, std::int32_t n,
                                 Date& result) {
    result = Date{};
    countError_.clear();
    if (n < 0) return false;
    if (n == 0) {
        result = Date{year, month, day};
        return true;
    }
    if (!InGridYears(year) || month < 1 || month > 12) return false;

    Impl count(*this);
    if (RunningCounts* running = count.Running(); running && year >= GregorianFirstYear) {
        const Date from{year, month,
                        static_cast<u16>(std::clamp<int>(day, 1, MonthLength(year, month)))};
        const auto r = running->Forward(flags, from, n, count, result);
        if (r != RunningCounts::Result::Unreadable) {
            if (r != RunningCounts::Result::Done) result = Date{};
            count.left = true;
            count.Finish();
            return r == RunningCounts::Result::Done;
        }
        result = Date{};
    }
    int y = year, m = month;
    int first = std::clamp<int>(day, 1, MonthLength(y, m));
    count.Enter(y, m);
    if (y < GregorianFirstYear) {  // nothing counts before 1583
        y = GregorianFirstYear;
        m = 1;
        first = 1;
        count.Enter(y, m);
    }
    bool found = false;
    std::int32_t remaining = n;
    for (;;) {
        MonthHolidays holidays = 0;
        if ((flags & SkipHolidays) && !count.Holidays(y, m, holidays)) break;
        const MonthHolidays counted =
            CountedDays(y, m, holidays, flags, DayRange(first, MonthLength(y, m)));
        const int c = std::popcount(counted);
        if (c >= remaining) {
            result = Date{static_cast<u16>(y), static_cast<u16>(m),
                          static_cast<u16>(NthLowestDay(counted, remaining))};
            found = true;
            break;
        }
        remaining -= c;
        if (++m > 12) {
            m = 1;
            if (++y > kLastYear) break;
        }
        first = 1;
        count.Enter(y, m);
    }
    count.Finish();
    return found;
}

bool kvCalendar::SubtractDaysSkipping(unsigned flags, u16 year, u16 month, u16 day, std::int32_t n,
                                      Date& result) {
    result = Date{};
    countError_.clear();
    if (n < 0) return false;
    if (n == 0) {
        result = Date{year, month, day};
        return true;
    }
    if (!InGridYears(year) || month < 1 || month > 12) return false;

    Impl count(*this);
    if (RunningCounts* running = count.Running();
        running && year >= GregorianFirstYear && day >= 1) {
        const Date from{year, month,
                        static_cast<u16>(std::min<int>(day, MonthLength(year, month)))};
        const auto r = running->Backward(flags, from, n, count, result);
        if (r != RunningCounts::Result::Unreadable) {
            if (r != RunningCounts::Result::Done) result = Date{};
            count.left = true;
            count.Finish();
            return r == RunningCounts::Result::Done;
        }
        result = Date{};
    }
    int y = year, m = month;
    int last = std::min<int>(day, MonthLength(y, m));
    count.Enter(y, m);
    bool found = false;
    std::int32_t remaining = n;
    while (y >= GregorianFirstYear) {  // nothing counts before 1583: the search fails there
        MonthHolidays holidays = 0;
        if ((flags & SkipHolidays) && !count.Holidays(y, m, holidays)) break;
        const MonthHolidays counted = CountedDays(y, m, holidays, flags, DayRange(1, last));
        const int c = std::popcount(counted);
        if (c >= remaining) {
            result = Date{static_cast<u16>(y), static_cast<u16>(m),
                          static_cast<u16>(NthHighestDay(counted, remaining))};
            found = true;
            break;
        }
        remaining -= c;
        if (--m < 1) {
            m = 12;
            --y;
        }
        last = MonthLength(y, m);
        count.Enter(y, m);
    }
    count.Finish();
    return found;
}

DayCounts kvCalendar::CountDaysInRange(u16 year1, u16 month1, u16 day1, u16 year2, u16 month2,
                                       u16 day2) {
    DayCounts counts;
    CountDaysInRange(year1, month1, day1, year2, month2, day2, counts);
    return counts;
}

bool kvCalendar::CountDaysInRange(u16 year1, u16 month1, u16 day1, u16 year2, u16 month2, u16 day2,
                                  DayCounts& counts) {
    counts = DayCounts{};
    countError_.clear();
    if (!InGridYears(year1) || month1 < 1 || month1 > 12 || month2 < 1 || month2 > 12) return false;
    if (year2 > kLastYear) return false;  // the grid ends with 9999: no count reaches past it
    const int endYear = year2, endMonth = month2, endDay = day2;
    const int endKey = endYear * 100 + endMonth;

    Impl count(*this);
    const Date first{year1, month1, day1}, last{year2, month2, day2};
    if (RunningCounts* running = count.Running();
        running && year1 >= GregorianFirstYear && day1 >= 1 && day1 <= MonthLength(year1, month1) &&
        day2 >= 1 && day2 <= MonthLength(year2, month2) &&
        (year1 * 100 + month1) * 100 + day1 <= (year2 * 100 + month2) * 100 + day2 &&
        running->Count(first, last, count, counts) == RunningCounts::Result::Done) {
        count.left = true;
        count.Finish();
        return true;
    }
    counts = DayCounts{};
    int y = year1, m = month1;
    count.Enter(y, m);
    bool ok = true;
    bool more = true;
    if (y < GregorianFirstYear) {  // months before 1583 count nothing
        more = endKey >= GregorianFirstYear * 100 + 1;
        y = GregorianFirstYear;
        m = 1;
    }
    while (more) {
        count.Enter(y, m);
        const int length = MonthLength(y, m);
        int from = (y == year1 && m == month1) ? std::max<int>(day1, 1) : 1;
        int to = (y == endYear && m == endMonth) ? std::min(endDay, length) : length;
        if (to < from) from = to;
        MonthHolidays holidays = 0;
        if (!count.Holidays(y, m, holidays)) {
            ok = false;
            break;
        }
        AddCounts(counts, CountMask(y, m, holidays, DayRange(from, to)));
        if (++m > 12) {
            m = 1;
            ++y;
        }
        more = y * 100 + m <= endKey;
    }
    count.left = true;  // the walk always takes one step past its last month
    count.Finish();
    if (!ok) counts = DayCounts{};
    return ok;
}

}  // namespace kv
