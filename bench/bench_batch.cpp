// The text-file batch under "Без суббот и воскресений" with the holidays left out: the logic in
// this process over 10,000 to 100,000 lines (it must grow linearly), kronvel-cli end to end over
// the 100,000-line file (time and peak memory of the child process), and, where python3 with
// numpy is at hand, bench/batch_reference.py doing the same job with numpy's business-day
// routines, with its output compared byte for byte with kronvel-cli's.
//
// The data are generated here: year files YE2019..YE2027 with fixed holidays, and a file of
// 100,000 data lines, half "N Date1 0 Date2" (count the days) and half "N Date1 K" (find Date2).
// kronvel-cli is looked for beside this program's folder (the build tree), or in KV_CLI.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "calculator/calc.h"
#include "calculator/textbatch.h"
#include "calendar/date.h"
#include "calendar/datetext.h"
#include "holidays/kvcalendar.h"
#include "text/textfile.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kLines = 100000;

struct BenchData {
    std::string Dir;    // year files, with a trailing "/"
    std::string Input;  // the 100,000-line file
    std::vector<std::string> Lines;
};

void WriteOrDie(const std::string& path, const std::string& bytes) {
    std::string error;
    if (!kv::WriteFileAtomic(path, bytes, error)) {
        std::fprintf(stderr, "bench_batch: %s\n", error.c_str());
        std::exit(1);
    }
}

const BenchData& Data() {
    // Kept to the end of the program: the folder is removed at exit.
    static const BenchData* data = [] {
        auto* made = new BenchData;
        BenchData& d = *made;
        std::string tmpl = (fs::temp_directory_path() / "kv_bench_batch_XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::exit(1);
        d.Dir = tmpl + "/";
        for (int year = 2019; year <= 2027; ++year)
            WriteOrDie(d.Dir + "YE" + std::to_string(year) + ".ckv",
                       "01:> 1 2 3 4 5 6 7 8\r\n02:> 23\r\n03:> 8\r\n05:> 1 9\r\n"
                       "06:> 12\r\n11:> 4\r\n");
        // A fixed sequence, so every run calculates the same file.
        std::uint64_t seed = 12345;
        const auto next = [&seed](std::uint32_t range) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            return static_cast<std::uint32_t>((seed >> 33) % range);
        };
        std::string bytes;
        for (std::size_t i = 1; i <= kLines; ++i) {
            kv::Date first;
            kv::DayOfYearToDate(2020 + static_cast<int>(next(6)), 1 + static_cast<int>(next(365)),
                                first);
            std::string line = std::to_string(i) + " " + kv::DateToText(first);
            if (i % 2 == 0) {
                kv::Date second;
                kv::AddDays(first, next(90), second);
                line += " 0 ";
                line += kv::DateToText(second);
            } else {
                line += ' ';
                line += std::to_string(1 + next(60));
            }
            d.Lines.push_back(line);
            bytes += line + "\r\n";
        }
        d.Input = d.Dir + "input.txt";
        WriteOrDie(d.Input, bytes);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(fs::path(Data().Dir), ec);
        });
        return made;
    }();
    return *data;
}

void BM_CalcTextBatch(benchmark::State& state) {
    const BenchData& data = Data();
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::vector<std::string> input(data.Lines.begin(), data.Lines.begin() + count);
    kv::kvCalendar calendar(kv::Date{2024, 1, 15}, data.Dir);
    calendar.ReadOnly = true;
    calendar.HolidayYesAutoSaveToFile = false;
    calendar.KeepYearFiles = true;
    kv::CalcChoices choices;
    choices.Rule = kv::rrNoWeekends;
    choices.WithoutHolidays = true;
    std::size_t messages = 0;
    kv::FieldsBatchCalculator calculator(choices, calendar,
                                         [&](std::size_t, const kv::CalcMessage&) { ++messages; });
    for (auto _ : state) {
        std::vector<std::string> lines = input;
        benchmark::DoNotOptimize(kv::CalcTextBatch(lines, calculator));
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
    state.counters["messages"] = static_cast<double>(messages);
}
BENCHMARK(BM_CalcTextBatch)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

struct ChildRun {
    bool Ok = false;
    double Seconds = 0;     // wall time
    double CpuSeconds = 0;  // user + system time of the child
    double PeakMiB = 0;
};

// Runs a program with its output to /dev/null: wall time, CPU time and peak resident memory.
// The peak comes from /usr/bin/time where it exists: a child started straight from this program
// would be charged with this program's own memory (the kernel carries the peak over exec).
ChildRun RunChild(const std::vector<std::string>& command, const std::string& scratch) {
    const bool timed = ::access("/usr/bin/time", X_OK) == 0;
    const std::string peakFile = scratch + "peak.txt";
    std::vector<std::string> argv;
    if (timed) argv = {"/usr/bin/time", "-f", "%M", "-o", peakFile};
    argv.insert(argv.end(), command.begin(), command.end());
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ChildRun run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return run;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) return run;
    run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    run.CpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    // ru_maxrss and %M are in KiB.
    run.PeakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    std::string peak, error;
    if (timed && kv::ReadFileBytes(peakFile, peak, error))
        run.PeakMiB = std::atof(peak.c_str()) / 1024.0;
    run.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

std::string CliPath() {
    if (const char* env = std::getenv("KV_CLI")) return env;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    for (const fs::path& candidate :
         {self.parent_path() / "kronvel-cli", self.parent_path().parent_path() / "kronvel-cli"})
        if (fs::exists(candidate, ec)) return candidate.string();
    return {};
}

std::string PythonWithNumpy() {
    for (const char* python : {"/usr/bin/python3", "/usr/local/bin/python3"})
        if (::access(python, X_OK) == 0 &&
            std::system((std::string(python) + " -c 'import numpy' 2>/dev/null").c_str()) == 0)
            return python;
    return {};
}

void ReportChild(benchmark::State& state, const std::vector<std::string>& argv) {
    double peak = 0;
    double cpu = 0;
    for (auto _ : state) {
        const ChildRun run = RunChild(argv, Data().Dir);
        if (!run.Ok) {
            state.SkipWithError("the child process failed");
            return;
        }
        state.SetIterationTime(run.Seconds);
        peak = std::max(peak, run.PeakMiB);
        cpu += run.CpuSeconds;
    }
    state.counters["peak_MiB"] = peak;
    state.counters["cpu_ms"] = cpu * 1000.0 / static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kLines));
}

void BM_CliBatch100k(benchmark::State& state) {
    const BenchData& data = Data();
    const std::string cli = CliPath();
    if (cli.empty()) {
        state.SkipWithError("kronvel-cli not found (set KV_CLI)");
        return;
    }
    ReportChild(state, {cli, "batch", "--dir", data.Dir, "--rule", "3", "--holidays", "-o",
                        data.Dir + "cli.txt", data.Input});
}
BENCHMARK(BM_CliBatch100k)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_NumpyReference100k(benchmark::State& state) {
    const BenchData& data = Data();
    const std::string python = PythonWithNumpy();
    if (python.empty()) {
        state.SkipWithError("python3 with numpy not found");
        return;
    }
    const std::string script = (fs::path(__FILE__).parent_path() / "batch_reference.py").string();
    ReportChild(state, {python, script, data.Dir, data.Input, data.Dir + "numpy.txt"});
    // Both did the same job: compare the two result files when kronvel-cli has run too.
    std::string cli, reference, error;
    if (kv::ReadFileBytes(data.Dir + "cli.txt", cli, error) &&
        kv::ReadFileBytes(data.Dir + "numpy.txt", reference, error))
        state.counters["same_output"] = cli == reference ? 1 : 0;
}
BENCHMARK(BM_NumpyReference100k)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
