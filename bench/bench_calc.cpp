// The calculator's operations in bulk, as the batches run them: 100,000 calculations over all
// days, and 100,000 with rest days and holidays read from year files. BM_Baseline copies the
// same fields without calculating, the floor every calculation pays.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "calculator/calc.h"
#include "calendar/date.h"
#include "calendar/datetext.h"

namespace {

constexpr int kCalls = 100000;

struct Job {
    kv::CalcFields Fields;
    int Mode = kv::cmDate2;
};

// Random dates of 2001..2029 and counts of 0..400 days, the three modes mixed.
std::vector<Job> MakeJobs(unsigned seed) {
    std::mt19937 rng(seed);
    const kv::DayNumber lo = kv::DateToDayNumber(kv::Date{2001, 1, 1});
    const kv::DayNumber hi = kv::DateToDayNumber(kv::Date{2029, 12, 31});
    std::uniform_int_distribution<kv::DayNumber> day(lo, hi);
    std::uniform_int_distribution<int> count(0, 400);
    std::vector<Job> jobs(kCalls);
    for (int i = 0; i < kCalls; ++i) {
        kv::Date a, b;
        kv::DayNumberToDate(day(rng), a);
        kv::DayNumberToDate(day(rng), b);
        if (kv::DateToDayNumber(b) < kv::DateToDayNumber(a)) std::swap(a, b);
        // Spans of the day-count mode stay within a year, as in a clerk's batch.
        if (kv::DateToDayNumber(b) - kv::DateToDayNumber(a) > 366) kv::AddDays(a, 200, b);
        jobs[i].Mode = i % 3;
        jobs[i].Fields = {kv::DateToText(a), std::to_string(count(rng)), kv::DateToText(b), ""};
    }
    return jobs;
}

// A folder with a year file for every year a count can reach, about one day in twenty a holiday.
class HolidayFolder {
  public:
    HolidayFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kv_bench_XXXXXX").string();
        if (::mkdtemp(tmpl.data())) dir_ = tmpl + "/";
        std::mt19937 rng(99);
        for (int year = 2000; year <= 2031; ++year) {
            std::ofstream out(dir_ + "YE" + std::to_string(year) + ".ckv", std::ios::binary);
            for (int m = 1; m <= 12; ++m) {
                out << (m < 10 ? "0" : "") << m << ":>";
                for (int d = 1; d <= kv::MonthLength(year, m); ++d)
                    if (rng() % 20 == 0) out << ' ' << d;
                out << "\r\n";
            }
        }
    }
    ~HolidayFolder() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::string& Dir() const { return dir_; }

  private:
    std::string dir_;
};

void BM_Baseline(benchmark::State& state) {
    const std::vector<Job> jobs = MakeJobs(1);
    for (auto _ : state) {
        for (const Job& job : jobs) {
            kv::CalcFields f = job.Fields;
            f.Result = f.Date1;
            benchmark::DoNotOptimize(f);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_Baseline)->Unit(benchmark::kMillisecond);

void BM_CalcAllDays(benchmark::State& state) {
    const std::vector<Job> jobs = MakeJobs(1);
    for (auto _ : state) {
        for (const Job& job : jobs) {
            kv::CalcFields f = job.Fields;
            benchmark::DoNotOptimize(kv::CalcAllDays(f, job.Mode));
            benchmark::DoNotOptimize(f);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_CalcAllDays)->Unit(benchmark::kMillisecond);

// range(0): the rest-day rule; the holiday switch is on, so every count reads year files.
void BM_CalcCountedDays(benchmark::State& state) {
    const HolidayFolder folder;
    const std::vector<Job> jobs = MakeJobs(2);
    kv::kvCalendar calendar(kv::Date{2015, 6, 15}, folder.Dir());
    calendar.ReadOnly = true;
    calendar.HolidayYesAutoSaveToFile = false;
    const unsigned flags = kv::SkipFlagsFor(static_cast<int>(state.range(0)), true);
    for (auto _ : state) {
        for (const Job& job : jobs) {
            kv::CalcFields f = job.Fields;
            const kv::CalcMessage m = kv::CalcCountedDays(f, job.Mode, flags, calendar);
            if (m) state.SkipWithError("a calculation reported a message");
            benchmark::DoNotOptimize(f);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_CalcCountedDays)
    ->Arg(kv::rrAllDays)
    ->Arg(kv::rrNoWeekends)
    ->Unit(benchmark::kMillisecond);

// The same without the holiday switch: weekdays only, no year file is needed.
void BM_CalcCountedDaysNoHolidays(benchmark::State& state) {
    const HolidayFolder folder;
    const std::vector<Job> jobs = MakeJobs(3);
    kv::kvCalendar calendar(kv::Date{2015, 6, 15}, folder.Dir());
    calendar.ReadOnly = true;
    calendar.HolidayYesAutoSaveToFile = false;
    const unsigned flags = kv::SkipFlagsFor(kv::rrNoWeekends, false);
    for (auto _ : state) {
        for (const Job& job : jobs) {
            kv::CalcFields f = job.Fields;
            benchmark::DoNotOptimize(kv::CalcCountedDays(f, job.Mode, flags, calendar));
            benchmark::DoNotOptimize(f);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_CalcCountedDaysNoHolidays)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
