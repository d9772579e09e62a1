// Counting and stepping of the holiday calendar across months and years: the holidays each
// month of a count sees (the displayed month's from memory, the others from their year files,
// each file read once per count) and the walks over them.

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "holidays/daymask.h"
#include "holidays/kvcalendar.h"
#include "holidays/runningcounts.h"
#include "holidays/yearfile.h"
#include "text/cp1251.h"

namespace kv {

namespace {

std::string_view FileNameOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool InGridYears(int year) {
    return year >= MonthGrid::kFirstYear && year <= MonthGrid::kLastYear;
}

// What a step of n days knows before it counts: a negative count finds nothing, 0 finds the day
// itself, and nothing is found from outside the grid's years and months. Empty when it counts.
std::optional<bool> SettledStep(u16 year, u16 month, u16 day, std::int32_t n, Date& result) {
    result = Date{};
    if (n < 0) return false;
    if (n == 0) {
        result = Date{year, month, day};
        return true;
    }
    if (!InGridYears(year) || month < 1 || month > 12) return false;
    return std::nullopt;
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
        YearMarks Months{};  // index 1..12, with the calendar's unsaved changes on top
        HolidayList Lines;   // kept for the shown year only (for every year when kept)
        std::string Path;
        FileVersion Stamp;  // the file's state before it was read
    };
    using YearMap = std::unordered_map<int, YearFile>;
    // The year files kept from count to count (ReadOnly and KeepYearFiles).
    static YearMap& KeptYears(kvCalendar& c);

    explicit Impl(kvCalendar& c)
        : prepared(c.PrepareCount()),
          years(c.ReadOnly && c.KeepYearFiles ? KeptYears(c) : ownYears.emplace()),
          cal(c),
          shownYear(c.Year()),
          shownMonth(c.Month()),
          shownMarks(c.monthMarks_),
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

    bool Marks(int year, int month, MonthMarks& days) {
        if (year == shownYear && month == shownMonth && !left) {
            if (shownUnreadable) {
                error = KV_TEXT("Не удалось прочитать файл праздников: ") +
                        cal.HolidayFilePath(static_cast<u16>(year));
                return false;
            }
            days = shownMarks;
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
        return ReadYearFile(cal, years, year, year == shownYear || Kept(), readAny);
    }

    // A year's file from years, read into it first unless it is there; its lines and state
    // are kept when asked.
    static const YearFile& ReadYearFile(kvCalendar& cal, YearMap& years, int year, bool keep,
                                        bool& readAny) {
        auto it = years.find(year);
        if (it != years.end()) return it->second;
        YearFile& file = years[year];
        HolidayList lines;
        file.Path = cal.HolidayFilePath(static_cast<u16>(year));
        // A file the folder's list lacks is missing: no look-up.
        const bool there = cal.yearIndex_.MayExist(FileNameOf(file.Path));
        if (keep && there) file.Stamp = FileVersionOf(file.Path);
        const YearFileState state = cal.ReadYear(file.Path, year, there, lines, file.Error);
        readAny = true;
        file.Ok = state != YearFileState::Unreadable;
        file.Months = ReadYearMarks(lines, year);
        cal.WithPendingChanges(file.Path, file.Months);
        if (keep) file.Lines = std::move(lines);
        return file;
    }

    // The shown year's file, read now unless the count read it already.
    const YearFile& ShownFile();

    // Whether the shown month stands as the kept file of its year has it, with nothing unsaved:
    // putting it back after a count would change nothing (AdoptSameYear would find the same
    // lines and marks).
    bool ShownAsKept(const YearFile& file) const {
        return file.Ok && !cal.listUnreadable_ && cal.sameLines_ == &file.Lines &&
               cal.loadedYear_ == shownYear && cal.loadedMonth_ == shownMonth &&
               cal.pending_.empty() &&
               cal.diskMarks_[static_cast<std::size_t>(shownMonth)] == cal.monthMarks_ &&
               file.Stamp == cal.loadedStamp_ && file.Path == cal.loadedPath_;
    }

    // Puts the display back the way a walk there and back leaves it.
    void Finish() {
        cal.counting_ = false;
        if (left && Kept() && ShownAsKept(ShownFile())) {
            cal.lastError_ = ShownFile().Error;
            cal.Repaint();
        } else if (left) {
            Year(shownYear);  // read now unless the count read it already
            YearFile& file = years.at(shownYear);
            const auto y = static_cast<u16>(shownYear), m = static_cast<u16>(shownMonth);
            // A kept year's lines are copied only when they are not those shown already.
            if (!Kept()) {
                cal.AdoptYear(y, m, file.Path, std::move(file.Lines), !file.Ok, file.Error,
                              file.Stamp);
            } else {
                if (!cal.AdoptSameYear(y, m, file.Path, file.Lines, !file.Ok, file.Error,
                                       file.Stamp))
                    cal.AdoptYear(y, m, file.Path, file.Lines, !file.Ok, file.Error, file.Stamp);
                // The kept lines stay as they are until the cache lets go of them.
                if (cal.sameLines_ != &file.Lines && cal.diskLines_ == file.Lines)
                    cal.sameLines_ = &file.Lines;
            }
            cal.Repaint();
        } else if (readAny) {
            cal.lastError_.clear();
        }
        if (!error.empty()) cal.lastError_ = error;
        cal.countError_ = error;
    }

    bool Kept() const { return !ownYears.has_value(); }

    const YearMarks* YearHolidays(int year) override {
        const YearFile& file = Year(year);
        return file.Ok ? &file.Months : nullptr;
    }

    // The running counts of the kept year files, when this count may use them: the shown
    // month's holidays in memory must be those of its file (the count looks at both).
    RunningCounts* Running();

    // A step of n days from `from` taken with the running counts (their Forward or Backward),
    // when there are any and `usable` says the step may be: true when they settled it (`found`
    // says whether a day was found), false when the months have to be walked after all.
    using RunningStep = RunningCounts::Result (RunningCounts::*)(unsigned, const Date&,
                                                                 std::int32_t, Source&, Date&);
    bool SettledByRunning(RunningStep step, bool usable, unsigned flags, const Date& from,
                          std::int32_t n, Date& result, bool& found) {
        RunningCounts* running = Running();
        if (!running || !usable) return false;
        const RunningCounts::Result r = (running->*step)(flags, from, n, *this, result);
        if (r == RunningCounts::Result::Unreadable) {
            result = Date{};
            return false;
        }
        if (r != RunningCounts::Result::Done) result = Date{};
        left = true;
        Finish();
        found = r == RunningCounts::Result::Done;
        return true;
    }

    const bool prepared;              // first of all: PrepareCount
    std::optional<YearMap> ownYears;  // a count that keeps nothing has its own
    YearMap& years;
    kvCalendar& cal;
    const int shownYear;
    const int shownMonth;
    const MonthMarks shownMarks;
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
    // The shown year's kept file, once a count has looked at it; null after files were dropped.
    const Impl::YearFile* Shown = nullptr;
    int ShownYear = 0;
    // When the kept files were last compared with the folder, and the counts since.
    std::chrono::steady_clock::time_point Checked = std::chrono::steady_clock::now();
    unsigned CountsSinceCheck = 0;
};

namespace {

// The kept year files are compared with the folder at most this often, and the clock is read
// once in so many counts: a file saved during a run is read again within a fraction of a second,
// at the cost of a few look-ups a second however many counts run.
constexpr auto kKeptCheckInterval = std::chrono::milliseconds(250);
constexpr unsigned kCountsPerClockRead = 16;

}  // namespace

kvCalendar::Impl::YearMap& kvCalendar::Impl::KeptYears(kvCalendar& c) {
    if (!c.yearCache_) c.yearCache_ = std::make_shared<YearCache>();
    YearCache& cache = *c.yearCache_;
    if (cache.Folder != c.HolidayNameDirDays || cache.Extension != c.HolidayFileExtDays) {
        c.sameLines_ = nullptr;
        cache.Shown = nullptr;
        cache.Years.clear();
        cache.Running.reset();
        cache.Folder = c.HolidayNameDirDays;
        cache.Extension = c.HolidayFileExtDays;
        cache.Checked = std::chrono::steady_clock::now();
    } else if (++cache.CountsSinceCheck >= kCountsPerClockRead) {
        cache.CountsSinceCheck = 0;
        const auto now = std::chrono::steady_clock::now();
        if (now - cache.Checked >= kKeptCheckInterval) {
            cache.Checked = now;
            // The shown year as a calendar that keeps nothing sees it before every count, and
            // every kept file that is no longer the one read (saved, replaced, made, removed).
            c.RefreshFromDisk();
            bool dropped = false;
            for (auto it = cache.Years.begin(); it != cache.Years.end();) {
                if (FileVersionOf(it->second.Path) != it->second.Stamp) {
                    if (c.sameLines_ == &it->second.Lines) c.sameLines_ = nullptr;
                    it = cache.Years.erase(it);
                    dropped = true;
                } else {
                    ++it;
                }
            }
            if (dropped) {
                cache.Running.reset();
                cache.Shown = nullptr;
            }
        }
    }
    return cache.Years;
}

const kvCalendar::Impl::YearFile& kvCalendar::Impl::ShownFile() {
    if (!Kept()) return Year(shownYear);
    YearCache& cache = *cal.yearCache_;
    if (!cache.Shown || cache.ShownYear != shownYear) {
        cache.Shown = &Year(shownYear);
        cache.ShownYear = shownYear;
    }
    return *cache.Shown;
}

RunningCounts* kvCalendar::Impl::Running() {
    if (!Kept() || shownUnreadable) return nullptr;
    const YearFile& shown = ShownFile();
    if (!shown.Ok || shown.Months[shownMonth] != shownMarks) return nullptr;
    auto& running = cal.yearCache_->Running;
    if (!running) running = std::make_unique<RunningCounts>(MonthCounting{CountMask, CountedDays});
    return running.get();
}

// The year files of a quiet count (below): the kept ones, read into the cache as a count
// that keeps them reads them.
struct kvCalendar::QuietSource final : RunningCounts::Source {
    explicit QuietSource(kvCalendar& c) : cal(c) {}
    const YearMarks* YearHolidays(int year) override {
        const Impl::YearFile& file =
            Impl::ReadYearFile(cal, cal.yearCache_->Years, year, true, readAny);
        return file.Ok ? &file.Months : nullptr;
    }
    kvCalendar& cal;
    bool readAny = false;
};

RunningCounts* kvCalendar::QuietRunning() {
    if (!ReadOnly || !KeepYearFiles || !yearCache_ || !yearCache_->Running) return nullptr;
    PrepareCount();
    Impl::KeptYears(*this);  // the folder's files as they are now, a few times a second
    const YearCache& cache = *yearCache_;
    if (!cache.Running || !cache.Shown || cache.ShownYear != Year() || listUnreadable_ ||
        !pending_.empty())
        return nullptr;
    // What the long way checks before it takes the running counts, and what it puts back
    // after them: the shown month as its kept file has it.
    const Impl::YearFile& shown = *cache.Shown;
    const std::size_t month = Month();
    if (!shown.Ok || shown.Months[month] != monthMarks_ || sameLines_ != &shown.Lines ||
        loadedYear_ != Year() || loadedMonth_ != Month() || diskMarks_[month] != monthMarks_ ||
        shown.Stamp != loadedStamp_ || shown.Path != loadedPath_)
        return nullptr;
    return cache.Running.get();
}

void kvCalendar::QuietFinish() {
    lastError_ = yearCache_->Shown->Error;
    Repaint();
}

// ---- counting

void kvCalendar::CountedHolidayYears(int from, int to) const {
    from = std::max(from, GregorianFirstYear);
    to = std::min(to, kLastYear);
    if (AfterHolidayCount && from <= to) AfterHolidayCount(from, to);
}

DayCounts kvCalendar::CountDays(int fromDay, int toDay) const {
    fromDay = std::max(fromDay, 1);
    toDay = std::min(toDay, DaysThisMonth());
    return CountMask(Year(), Month(), monthMarks_, DayRange(fromDay, toDay));
}

DayCounts kvCalendar::CountMonthDays() const {
    return CountDays(1, DaysThisMonth());
}

bool kvCalendar::AddDaysSkipping(unsigned flags, u16 year, u16 month, u16 day, std::int32_t n,
                                 Date& result) {
    countError_.clear();
    if (const auto settled = SettledStep(year, month, day, n, result)) return *settled;

    const Date from{year, month,
                    static_cast<u16>(std::clamp<int>(day, 1, MonthLength(year, month)))};
    if (RunningCounts* running = year >= GregorianFirstYear ? QuietRunning() : nullptr) {
        QuietSource source(*this);
        counting_ = true;
        const RunningCounts::Result r = running->Forward(flags, from, n, source, result);
        counting_ = false;
        if (r != RunningCounts::Result::Unreadable) {
            QuietFinish();
            if (r != RunningCounts::Result::Done) result = Date{};
            if (r == RunningCounts::Result::Done && (flags & SkipHolidays))
                CountedHolidayYears(year, result.Year);
            return r == RunningCounts::Result::Done;
        }
        result = Date{};  // a year file on the way cannot be read: the long way tells which
    }
    Impl count(*this);
    bool found = false;
    if (count.SettledByRunning(&RunningCounts::Forward, year >= GregorianFirstYear, flags, from, n,
                               result, found)) {
        if (found && (flags & SkipHolidays)) CountedHolidayYears(year, result.Year);
        return found;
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
    std::int32_t remaining = n;
    for (;;) {
        MonthMarks marks;
        if ((flags & SkipHolidays) && !count.Marks(y, m, marks)) break;
        const MonthHolidays counted =
            CountedDays(y, m, marks, flags, DayRange(first, MonthLength(y, m)));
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
    if (found && (flags & SkipHolidays)) CountedHolidayYears(year, result.Year);
    return found;
}

bool kvCalendar::SubtractDaysSkipping(unsigned flags, u16 year, u16 month, u16 day, std::int32_t n,
                                      Date& result) {
    countError_.clear();
    if (const auto settled = SettledStep(year, month, day, n, result)) return *settled;

    Impl count(*this);
    const Date from{year, month, static_cast<u16>(std::min<int>(day, MonthLength(year, month)))};
    bool found = false;
    if (count.SettledByRunning(&RunningCounts::Backward, year >= GregorianFirstYear && day >= 1,
                               flags, from, n, result, found)) {
        if (found && (flags & SkipHolidays)) CountedHolidayYears(result.Year, year);
        return found;
    }
    int y = year, m = month;
    int last = std::min<int>(day, MonthLength(y, m));
    count.Enter(y, m);
    std::int32_t remaining = n;
    while (y >= GregorianFirstYear) {  // nothing counts before 1583: the search fails there
        MonthMarks marks;
        if ((flags & SkipHolidays) && !count.Marks(y, m, marks)) break;
        const MonthHolidays counted = CountedDays(y, m, marks, flags, DayRange(1, last));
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
    if (found && (flags & SkipHolidays)) CountedHolidayYears(result.Year, year);
    return found;
}

DayCounts kvCalendar::CountDaysInRange(u16 year1, u16 month1, u16 day1, u16 year2, u16 month2,
                                       u16 day2) {
    DayCounts counts;
    CountDaysInRange(year1, month1, day1, year2, month2, day2, counts);
    return counts;
}

template <typename Fast, typename Visit>
bool kvCalendar::WalkRange(u16 year1, u16 month1, u16 day1, u16 year2, u16 month2, u16 day2,
                           bool readMarks, Fast&& fast, Visit&& visit) {
    countError_.clear();
    if (!InGridYears(year1) || month1 < 1 || month1 > 12 || month2 < 1 || month2 > 12) return false;
    if (year2 > kLastYear) return false;  // the grid ends with 9999: no count reaches past it
    const int endYear = year2, endMonth = month2, endDay = day2;
    const int endKey = endYear * 100 + endMonth;

    const Date first{year1, month1, day1}, last{year2, month2, day2};
    const bool runnable =
        year1 >= GregorianFirstYear && day1 >= 1 && day1 <= MonthLength(year1, month1) &&
        day2 >= 1 && day2 <= MonthLength(year2, month2) &&
        (year1 * 100 + month1) * 100 + day1 <= (year2 * 100 + month2) * 100 + day2;
    if (RunningCounts* running = runnable ? QuietRunning() : nullptr) {
        QuietSource source(*this);
        counting_ = true;
        const bool done = fast(*running, first, last, source);
        counting_ = false;
        if (done) {
            QuietFinish();
            return true;
        }
    }
    Impl count(*this);
    if (RunningCounts* running = count.Running();
        running && runnable && fast(*running, first, last, count)) {
        count.left = true;
        count.Finish();
        return true;
    }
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
        MonthMarks marks;
        if (readMarks && !count.Marks(y, m, marks)) {
            ok = false;
            break;
        }
        visit(y, m, marks, DayRange(from, to));
        if (++m > 12) {
            m = 1;
            ++y;
        }
        more = y * 100 + m <= endKey;
    }
    count.left = true;  // the walk always takes one step past its last month
    count.Finish();
    return ok;
}

bool kvCalendar::CountDaysInRange(u16 year1, u16 month1, u16 day1, u16 year2, u16 month2, u16 day2,
                                  DayCounts& counts) {
    counts = DayCounts{};
    const bool ok = WalkRange(
        year1, month1, day1, year2, month2, day2, true,
        [&](RunningCounts& running, const Date& first, const Date& last,
            RunningCounts::Source& source) {
            if (running.Count(first, last, source, counts) == RunningCounts::Result::Done)
                return true;
            counts = DayCounts{};
            return false;
        },
        [&](int y, int m, const MonthMarks& marks, MonthHolidays range) {
            AddCounts(counts, CountMask(y, m, marks, range));
        });
    if (!ok) counts = DayCounts{};
    if (ok) CountedHolidayYears(year1, year2);
    return ok;
}

bool kvCalendar::CountCountedDays(unsigned flags, u16 year1, u16 month1, u16 day1, u16 year2,
                                  u16 month2, u16 day2, std::int64_t& count) {
    count = 0;
    const bool ok = WalkRange(
        year1, month1, day1, year2, month2, day2, (flags & SkipHolidays) != 0,
        [&](RunningCounts& running, const Date& first, const Date& last,
            RunningCounts::Source& source) {
            if (running.CountCounted(flags, first, last, source, count) ==
                RunningCounts::Result::Done)
                return true;
            count = 0;
            return false;
        },
        [&](int y, int m, const MonthMarks& marks, MonthHolidays range) {
            count += std::popcount(CountedDays(y, m, marks, flags, range));
        });
    if (!ok) count = 0;
    if (ok && (flags & SkipHolidays)) CountedHolidayYears(year1, year2);
    return ok;
}

bool kvCalendar::CountYearMonths(u16 year, std::array<DayCounts, 12>& months) {
    months = {};
    const bool ok = WalkRange(
        year, 1, 1, year, 12, 31, true,
        [&](RunningCounts& running, const Date&, const Date&, RunningCounts::Source& source) {
            if (running.YearMonths(year, source, months) == RunningCounts::Result::Done)
                return true;
            months = {};
            return false;
        },
        [&](int y, int m, const MonthMarks& marks, MonthHolidays range) {
            months[static_cast<std::size_t>(m - 1)] = CountMask(y, m, marks, range);
        });
    if (!ok) months = {};
    return ok;
}

}  // namespace kv
