// Counting over long spans of years with holiday files, against day-by-day walks over the same
// spans: one with the holidays already in memory, one that reads each month's year file as it
// passes (the cost of moving a calendar display month by month). And the working-time norm: a
// year's whole table for every year 1583-9999 against one day count of each of those years.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "holidays/kvcalendar.h"
#include "prodcal/worknorm.h"

namespace {

using namespace kv;

constexpr int kFirstYear = 1990;
constexpr int kLastYear = 2300;
constexpr unsigned kFlags = SkipSaturdays | SkipSundays | SkipHolidays;

// A temporary folder with a year file for every year involved, 10 to 15 holidays a year.
class Folder {
  public:
    Folder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kvbench.XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
        dir_ = tmpl + "/";
        std::mt19937 rng(1);
        for (int year = kFirstYear; year <= kLastYear; ++year) {
            std::map<int, std::string> lines;
            const int count = std::uniform_int_distribution<int>(10, 15)(rng);
            std::map<int, MonthHolidays> masks;
            for (int i = 0; i < count; ++i) {
                const int month = std::uniform_int_distribution<int>(1, 12)(rng);
                const int day =
                    std::uniform_int_distribution<int>(1, MonthLength(year, month))(rng);
                masks[month] |= MonthHolidays{1} << day;
            }
            std::ofstream out(dir_ + "YE" + std::to_string(year) + ".ckv", std::ios::binary);
            for (const auto& [month, mask] : masks) {
                out << (month < 10 ? "0" : "") << month << ":>";
                for (int d = 1; d <= 31; ++d)
                    if (mask & (MonthHolidays{1} << d)) out << ' ' << d;
                out << "\r\n";
                holidays_[{year, month}] = mask;
            }
        }
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::string& Dir() const { return dir_; }
    MonthHolidays Holidays(int year, int month) const {
        auto it = holidays_.find({year, month});
        return it == holidays_.end() ? 0 : it->second;
    }

  private:
    std::string dir_;
    std::map<std::pair<int, int>, MonthHolidays> holidays_;
};

const Folder& TheFolder() {
    static const Folder folder;
    return folder;
}

std::unique_ptr<kvCalendar> OpenCalendar(const std::string& dir = TheFolder().Dir()) {
    auto cal = std::make_unique<kvCalendar>(Date{2100, 6, 15}, dir);
    cal->ReadOnly = true;
    cal->HolidayYesAutoSaveToFile = false;
    return cal;
}

// ---- CountDaysInRange over 200 years

void BM_CountDaysInRange_200Years(benchmark::State& state) {
    auto cal = OpenCalendar();
    for (auto _ : state) {
        DayCounts c = cal->CountDaysInRange(2000, 1, 1, 2199, 12, 31);
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_CountDaysInRange_200Years)->Unit(benchmark::kMicrosecond);

// The same count where no year has a file: what is left is the arithmetic and one failed
// file lookup a year.
void BM_CountDaysInRange_200Years_NoFiles(benchmark::State& state) {
    auto cal = OpenCalendar(TheFolder().Dir() + "none/");
    for (auto _ : state) {
        DayCounts c = cal->CountDaysInRange(2000, 1, 1, 2199, 12, 31);
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_CountDaysInRange_200Years_NoFiles)->Unit(benchmark::kMicrosecond);

// Baseline: every day of the same span, weekday and holiday looked up in memory.
void BM_DayByDayInMemory_200Years(benchmark::State& state) {
    const Folder& folder = TheFolder();
    for (auto _ : state) {
        DayCounts c;
        for (int y = 2000; y <= 2199; ++y) {
            for (int m = 1; m <= 12; ++m) {
                const MonthHolidays holidays = folder.Holidays(y, m);
                for (int d = 1; d <= MonthLength(y, m); ++d) {
                    const int w = WeekdayNumber(d, m, y);
                    const bool h = (holidays >> d) & 1u;
                    c.WorkDays += w <= 5;
                    c.Saturdays += w == 6;
                    c.Sundays += w == 7;
                    c.Holidays += h;
                }
            }
        }
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_DayByDayInMemory_200Years)->Unit(benchmark::kMicrosecond);

// Baseline: moving the display month by month, each move reading that month's year file.
void BM_MonthByMonthReload_200Years(benchmark::State& state) {
    auto cal = OpenCalendar();
    for (auto _ : state) {
        DayCounts total;
        cal->SetCalendarDate(Date{2000, 1, 1});
        do {
            const DayCounts c = cal->CountMonthDays();
            total.WorkDays += c.WorkDays;
            total.Holidays += c.Holidays;
        } while (cal->NextMonth() && cal->Year() < 2200);
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_MonthByMonthReload_200Years)->Unit(benchmark::kMicrosecond);

// ---- AddDaysSkipping of 50,000 counted days without weekends and holidays (about 210 years)

void BM_AddDaysSkipping_50000(benchmark::State& state) {
    auto cal = OpenCalendar();
    for (auto _ : state) {
        Date result;
        const bool ok = cal->AddDaysSkipping(kFlags, 2000, 1, 1, 50000, result);
        if (!ok || result.Year > kLastYear) state.SkipWithError("count past the files");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_AddDaysSkipping_50000)->Unit(benchmark::kMicrosecond);

void BM_SubtractDaysSkipping_50000(benchmark::State& state) {
    auto cal = OpenCalendar();
    for (auto _ : state) {
        Date result;
        const bool ok = cal->SubtractDaysSkipping(kFlags, 2250, 12, 31, 50000, result);
        if (!ok || result.Year < kFirstYear) state.SkipWithError("count past the files");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_SubtractDaysSkipping_50000)->Unit(benchmark::kMicrosecond);

// Baseline: the same search day by day, holidays in memory.
void BM_DayByDayInMemory_50000(benchmark::State& state) {
    const Folder& folder = TheFolder();
    for (auto _ : state) {
        int counted = 0, y = 2000, m = 1, d = 1;
        MonthHolidays holidays = folder.Holidays(y, m);
        for (;;) {
            const int w = WeekdayNumber(d, m, y);
            if (w <= 5 && !((holidays >> d) & 1u) && ++counted == 50000) break;
            if (++d > MonthLength(y, m)) {
                d = 1;
                if (++m > 12) m = 1, ++y;
                holidays = folder.Holidays(y, m);
            }
        }
        benchmark::DoNotOptimize(y);
    }
}
BENCHMARK(BM_DayByDayInMemory_50000)->Unit(benchmark::kMicrosecond);

// ---- the norm table of every year 1583-9999 against a day count of each year

// A year file for every year 1583-9999: ten holidays, a working Saturday and four shortened
// days a year, at random.
class AllYears {
  public:
    AllYears() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kvnorm.XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
        dir_ = tmpl + "/";
        std::mt19937 rng(2);
        const auto pick = [&](int lo, int hi) {
            return std::uniform_int_distribution<int>(lo, hi)(rng);
        };
        for (int year = 1583; year <= 9999; ++year) {
            std::ofstream out(dir_ + "YE" + std::to_string(year) + ".ckv", std::ios::binary);
            for (int month = 1; month <= 12; ++month) {
                const int length = MonthLength(year, month);
                out << (month < 10 ? "0" : "") << month << ":> " << pick(1, length) << "\r\n";
                if (month % 3 == 0) out << "S" << month << ":> " << pick(1, length) << "\r\n";
                if (month == 6) out << "W06:> " << pick(1, 30) << "\r\n";
            }
        }
    }
    ~AllYears() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::string& Dir() const { return dir_; }

  private:
    std::string dir_;
};

const AllYears& TheYears() {
    static const AllYears years;
    return years;
}

// A calendar that keeps its year files, as kronvel-cli's, with every year read once already:
// what is timed is the counting.
std::unique_ptr<kvCalendar> KeptCalendar() {
    auto cal = OpenCalendar(TheYears().Dir());
    cal->KeepYearFiles = true;
    std::int64_t count = 0;
    cal->CountCountedDays(kFlags, 1583, 1, 1, 9999, 12, 31, count);
    return cal;
}

// One day count of each year, as the calculator counts working days.
std::int64_t DayCountEachYear(kvCalendar& cal) {
    std::int64_t total = 0;
    for (u16 y = 1583; y <= 9999; ++y) {
        std::int64_t count = 0;
        cal.CountCountedDays(kFlags, y, 1, 1, y, 12, 31, count);
        total += count;
    }
    return total;
}

// The whole table of each year: 19 rows, the norms of 40, 36 and 24 hours.
std::int64_t NormTableEachYear(kvCalendar& cal) {
    std::int64_t total = 0;
    for (u16 y = 1583; y <= 9999; ++y) {
        std::array<DayCounts, 12> months;
        cal.CountYearMonths(y, months);
        for (const NormRow& row : YearNormRows(months))
            for (int h : {40, 36, 24}) total += NormTenths(h, row.Days);
    }
    return total;
}

// Baseline: the day counts.
void BM_DayCountEachYear_1583_9999(benchmark::State& state) {
    auto cal = KeptCalendar();
    for (auto _ : state) benchmark::DoNotOptimize(DayCountEachYear(*cal));
}
BENCHMARK(BM_DayCountEachYear_1583_9999)->Unit(benchmark::kMillisecond);

void BM_NormTableEachYear_1583_9999(benchmark::State& state) {
    auto cal = KeptCalendar();
    for (auto _ : state) benchmark::DoNotOptimize(NormTableEachYear(*cal));
}
BENCHMARK(BM_NormTableEachYear_1583_9999)->Unit(benchmark::kMillisecond);

// The same two where the year files are not kept, as in the window: each count reads its year's
// file.
void BM_DayCountEachYear_1583_9999_Reading(benchmark::State& state) {
    auto cal = OpenCalendar(TheYears().Dir());
    for (auto _ : state) benchmark::DoNotOptimize(DayCountEachYear(*cal));
}
BENCHMARK(BM_DayCountEachYear_1583_9999_Reading)->Unit(benchmark::kMillisecond);

void BM_NormTableEachYear_1583_9999_Reading(benchmark::State& state) {
    auto cal = OpenCalendar(TheYears().Dir());
    for (auto _ : state) benchmark::DoNotOptimize(NormTableEachYear(*cal));
}
BENCHMARK(BM_NormTableEachYear_1583_9999_Reading)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
