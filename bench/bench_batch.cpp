// The text-file batch: the logic in this process (it must grow linearly, and the streaming form
// must not allocate per line), and kronvel-cli end to end against reference scripts, each run
// in turns with the reference on the same file, the figures medians of several runs and the
// speed a ratio of the two:
//   - the counting job of ../shared/bench/numpy_batch.py (days between two dates, "without
//     Saturdays and Sundays", holidays on), 100,000 lines;
//   - bench/batch_reference.py on a file half of counting and half of stepping lines;
//   - ranges of a week against ranges of a century (kronvel-cli only: the cost per line);
//   - 10 million lines, time and peak memory (KV_BENCH_10M=0 leaves it out);
//   - the practical limit: bench/plain/batch_plain.cpp, the same job done the plainest way,
//     on the 100,000 lines and the 10 million; kronvel-cli's time over its time is the ratio.
//     The program fails (exit status 1) unless batch_plain writes kronvel-cli's bytes for these
//     inputs and refuses or takes the same small inputs (NUL bytes, UTF-8, code page 1251).
// The scripts run with OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE removed from their environment.
// kronvel-cli is looked for beside this program's folder (the build tree), or in KV_CLI;
// numpy_batch.py in a folder shared/bench above the source tree, or in KV_NUMPY_BATCH.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "calculator/calc.h"
#include "calculator/textbatch.h"
#include "calendar/date.h"
#include "calendar/datetext.h"
#include "holidays/kvcalendar.h"
#include "text/textfile.h"

// The counting operator new below pairs with free(); GCC cannot see that.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

extern char** environ;

// Every allocation of this program is counted while counting is on.
namespace {
std::atomic<bool> countAllocations{false};
std::atomic<std::size_t> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    if (countAllocations.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kLines = 100000;
constexpr int kRuns = 5;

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

// The streaming form over views of the file's lines into one output buffer, as kronvel-cli
// runs it: the allocations per line are counted (the common path should make none).
void BM_StreamTextBatch(benchmark::State& state) {
    const BenchData& data = Data();
    std::vector<std::string_view> input(data.Lines.begin(), data.Lines.end());
    kv::kvCalendar calendar(kv::Date{2024, 1, 15}, data.Dir);
    calendar.ReadOnly = true;
    calendar.HolidayYesAutoSaveToFile = false;
    calendar.KeepYearFiles = true;
    kv::CalcChoices choices;
    choices.Rule = kv::rrNoWeekends;
    choices.WithoutHolidays = true;
    kv::FieldsBatchCalculator calculator(choices, calendar);
    std::string out;
    out.reserve(2 << 20);
    std::size_t allocated = 0;
    for (auto _ : state) {
        kv::TextBatchStream batch(calculator, "\r\n");
        allocations = 0;
        countAllocations = true;
        for (std::string_view line : input) {
            batch.Line(line, out);
            if (out.size() >= (1 << 20)) out.clear();
        }
        batch.Finish(out);
        countAllocations = false;
        allocated += allocations;
        out.clear();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
    state.counters["allocs_per_line"] =
        static_cast<double>(allocated) / static_cast<double>(state.iterations() * input.size());
}
BENCHMARK(BM_StreamTextBatch)->Unit(benchmark::kMillisecond);

std::vector<char*> ScriptEnvironment();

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
    const std::string errors = scratch + "stderr.txt";
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    ChildRun run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    std::vector<char*> env = ScriptEnvironment();
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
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
    if (!run.Ok) {
        std::string text;
        kv::ReadFileBytes(errors, text, error);
        std::fprintf(stderr, "%s failed: %s\n", command.front().c_str(), text.c_str());
    }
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

// The environment of a reference script: ours without the OpenBLAS tuning variables.
std::vector<char*> ScriptEnvironment() {
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "OPENBLAS_CORETYPE=", 18) != 0 &&
            std::strncmp(*e, "OPENBLAS_L2_SIZE=", 17) != 0)
            env.push_back(*e);
    env.push_back(nullptr);
    return env;
}

std::string NumpyBatchScript() {
    if (const char* env = std::getenv("KV_NUMPY_BATCH")) return env;
    std::error_code ec;
    for (fs::path dir = fs::path(KV_BENCH_SOURCE_DIR); dir.has_relative_path();
         dir = dir.parent_path()) {
        const fs::path candidate = dir / "shared" / "bench" / "numpy_batch.py";
        if (fs::exists(candidate, ec)) return candidate.string();
    }
    return {};
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Series {
    std::vector<double> Seconds, Cpu, Peaks;
    bool Ok = true;
    void Add(const ChildRun& run) {
        Ok = Ok && run.Ok;
        Seconds.push_back(run.Seconds);
        Cpu.push_back(run.CpuSeconds);
        Peaks.push_back(run.PeakMiB);
    }
};

// Runs the commands in turns, runs times each, and prints their medians; the ratios are to the
// first command.
std::vector<Series> InTurns(
    const char* title,
    const std::vector<std::pair<std::string, std::vector<std::string>>>& commands, int runs,
    const std::string& scratch) {
    std::vector<Series> series(commands.size());
    for (int r = 0; r < runs; ++r)
        for (std::size_t c = 0; c < commands.size(); ++c)
            series[c].Add(RunChild(commands[c].second, scratch));
    std::printf("\n%s (medians of %d runs, in turns)\n", title, runs);
    const double base = Median(series[0].Seconds);
    const double baseCpu = Median(series[0].Cpu);
    for (std::size_t c = 0; c < commands.size(); ++c) {
        const double t = Median(series[c].Seconds);
        const double cpu = Median(series[c].Cpu);
        std::printf(
            "  %-24s %7.3f s (/first %5.2f)  cpu %7.3f s (/first %5.2f)  peak %6.1f MiB%s\n",
            commands[c].first.c_str(), t, base > 0 ? t / base : 0, cpu,
            baseCpu > 0 ? cpu / baseCpu : 0, Median(series[c].Peaks),
            series[c].Ok ? "" : "  (FAILED)");
    }
    return series;
}

// The data lines of a kronvel-cli result (heading and closing line left out).
std::string DataLines(const std::string& bytes) {
    std::string out;
    for (const auto& line : kv::SplitLines(bytes))
        if (kv::IsBatchDataLine(line)) out += line + "\r\n";
    return out;
}

// batch_plain beside this program, or KV_BATCH_PLAIN.
std::string PlainPath() {
    if (const char* env = std::getenv("KV_BATCH_PLAIN")) return env;
    std::error_code ec;
    const fs::path candidate = fs::read_symlink("/proc/self/exe", ec).parent_path() / "batch_plain";
    return fs::exists(candidate, ec) ? candidate.string() : std::string();
}

// The exit status of a command run with its output to /dev/null.
int Status(const std::vector<std::string>& command) {
    std::string line;
    for (const std::string& a : command) line += "'" + a + "' ";
    const int status = std::system((line + ">/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool SameFiles(const std::string& a, const std::string& b) {
    std::FILE* fa = std::fopen(a.c_str(), "rb");
    std::FILE* fb = std::fopen(b.c_str(), "rb");
    bool same = fa && fb;
    static char ba[1 << 16], bb[1 << 16];
    while (same) {
        const std::size_t na = std::fread(ba, 1, sizeof ba, fa),
                          nb = std::fread(bb, 1, sizeof bb, fb);
        same = na == nb && std::memcmp(ba, bb, na) == 0;
        if (na == 0) break;
    }
    if (fa) std::fclose(fa);
    if (fb) std::fclose(fb);
    return same;
}

// Whether batch_plain takes and refuses what kronvel-cli takes and refuses, with the same bytes.
bool SameInputChecks(const std::string& cli, const std::string& plain, const std::string& dir) {
    const std::string cyrillic = "\xd0\xa1\xd0\xbf\xd0\xb8\xd1\x81\xd0\xbe\xd0\xba";  // UTF-8
    const std::string lines = "1 01.03.2024 5\r\n2 01.03.2024 0 31.03.2024\r\n";
    const std::vector<std::pair<std::string, std::string>> inputs = {
        {"nul", lines + std::string("3 01.03.2024\0 5\r\n", 18)},
        {"utf8", cyrillic + "\r\n" + lines},
        {"bom", "\xef\xbb\xbf" + cyrillic + "\r\n" + lines},
        {"foreign", cyrillic + " \xe4\xb8\xad\r\n" + lines},  // a letter code page 1251 lacks
        {"cp1251", "\xd1\xef\xe8\xf1\xee\xea\r\n" + lines},
        {"broken", cyrillic + "\xff\r\n" + lines},  // not UTF-8 after all: code page 1251
        {"saved", "================================\r\n" + lines + "=====\r\n"},
    };
    bool same = true;
    for (const auto& [name, bytes] : inputs) {
        const std::string in = dir + "check-" + name + ".txt";
        WriteOrDie(in, bytes);
        const std::string a = dir + "check-cli.out", b = dir + "check-plain.out";
        fs::remove(a);
        fs::remove(b);
        const int sa =
            Status({cli, "batch", "--dir", dir, "--rule", "3", "--holidays", "-o", a, in});
        const int sb = Status({plain, dir, in, b});
        const bool ok = sa == sb && (sa != 0 || SameFiles(a, b));
        std::printf("  input check %-8s kronvel-cli exit %d, batch_plain exit %d%s\n", name.c_str(),
                    sa, sb, ok ? "" : "  DIFFERENT");
        same = same && ok;
    }
    return same;
}

void WriteLinesFile(const std::string& path, std::size_t count,
                    const std::function<std::string(std::size_t)>& line) {
    kv::AtomicFileWriter writer;
    std::string error, block;
    if (!writer.Open(path, error)) {
        std::fprintf(stderr, "bench_batch: %s\n", error.c_str());
        std::exit(1);
    }
    for (std::size_t i = 1; i <= count; ++i) {
        block += line(i);
        if (block.size() >= (1 << 20) || i == count) {
            if (!writer.Write(block, error)) std::exit(1);
            block.clear();
        }
    }
    if (!writer.Commit(error)) std::exit(1);
}

// False when batch_plain is missing or does not do what kronvel-cli does.
bool CompareWithReferences() {
    const BenchData& data = Data();
    const std::string cli = CliPath();
    if (cli.empty()) {
        std::printf("kronvel-cli not found (set KV_CLI): no end-to-end figures\n");
        return true;
    }
    const std::string plain = PlainPath();
    if (plain.empty()) {
        std::printf("batch_plain not found (set KV_BATCH_PLAIN)\n");
        return false;
    }
    bool plainSame = true;
    {
        const auto series = InTurns(
            "100,000 lines, half counting and half stepping: the practical limit (batch_plain)",
            {{"kronvel-cli batch -o",
              {cli, "batch", "--dir", data.Dir, "--rule", "3", "--holidays", "-o",
               data.Dir + "cli.txt", data.Input}},
             {"batch_plain", {plain, data.Dir, data.Input, data.Dir + "plain.txt"}}},
            kRuns, data.Dir);
        const bool same = SameFiles(data.Dir + "cli.txt", data.Dir + "plain.txt");
        std::printf(
            "  kronvel-cli takes %.2fx the time of batch_plain (cpu %.2fx); same bytes: %s\n",
            Median(series[0].Seconds) / Median(series[1].Seconds),
            Median(series[0].Cpu) / Median(series[1].Cpu), same ? "yes" : "NO");
        plainSame = same && series[0].Ok && series[1].Ok && SameInputChecks(cli, plain, data.Dir);
    }
    const std::string python = PythonWithNumpy();

    // The counting job of numpy_batch.py, with its own input and year files.
    const std::string script = NumpyBatchScript();
    if (!python.empty() && !script.empty()) {
        const std::string dir = data.Dir + "numpy/";
        fs::create_directories(dir);
        for (int year = 1990; year <= 2035; ++year)
            WriteOrDie(dir + "YE" + std::to_string(year) + ".ckv",
                       "01:> 1 2 3 4 5 6 7 8\r\n02:> 23\r\n03:> 8\r\n05:> 1 9\r\n"
                       "06:> 12\r\n11:> 4\r\n");
        const std::string input = dir + "input.txt";
        std::system((python + " '" + script + "' make 100000 '" + input + "'").c_str());
        const auto series =
            InTurns("100,000 lines, days between two dates (the job of numpy_batch.py)",
                    {{"kronvel-cli batch -o",
                      {cli, "batch", "--dir", dir, "--rule", "3", "--holidays", "-o",
                       dir + "cli.txt", input}},
                     {"numpy_batch.py run", {python, script, "run", input, dir + "numpy.txt"}}},
                    kRuns, dir);
        const double ratio = Median(series[1].Seconds) / Median(series[0].Seconds);
        std::string a, b, error;
        kv::ReadFileBytes(dir + "cli.txt", a, error);
        kv::ReadFileBytes(dir + "numpy.txt", b, error);
        std::printf("  kronvel-cli is %.1fx as fast as numpy_batch.py; same data lines: %s\n",
                    ratio, DataLines(a) == b ? "yes" : "no");
    } else {
        std::printf("\npython3 with numpy or numpy_batch.py not found: no numpy comparison\n");
    }

    // The mixed job of bench/batch_reference.py: half counting, half stepping.
    if (!python.empty()) {
        const std::string reference =
            (fs::path(KV_BENCH_SOURCE_DIR) / "batch_reference.py").string();
        const auto series =
            InTurns("100,000 lines, half counting and half stepping (batch_reference.py)",
                    {{"kronvel-cli batch -o",
                      {cli, "batch", "--dir", data.Dir, "--rule", "3", "--holidays", "-o",
                       data.Dir + "cli.txt", data.Input}},
                     {"batch_reference.py",
                      {python, reference, data.Dir, data.Input, data.Dir + "numpy.txt"}}},
                    kRuns, data.Dir);
        std::string a, b, error;
        kv::ReadFileBytes(data.Dir + "cli.txt", a, error);
        kv::ReadFileBytes(data.Dir + "numpy.txt", b, error);
        std::printf("  kronvel-cli is %.1fx as fast as batch_reference.py; same output: %s\n",
                    Median(series[1].Seconds) / Median(series[0].Seconds), a == b ? "yes" : "no");
    }

    // The cost per line against the length of the range.
    const auto rangeFile = [&](const std::string& name, int years, int days) {
        const std::string path = data.Dir + name;
        std::uint64_t seed = 99;
        WriteLinesFile(path, kLines, [&](std::size_t i) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            kv::Date first, last;
            kv::DayOfYearToDate(1900 + static_cast<int>((seed >> 33) % 100),
                                1 + static_cast<int>((seed >> 20) % 365), first);
            last = first;
            last.Year = static_cast<kv::u16>(last.Year + years);
            if (last.Month == 2 && last.Day == 29) last.Day = 28;
            kv::Date end;
            kv::AddDays(last, days, end);
            last = end;
            return std::to_string(i) + " " + kv::DateToText(first) + " 0 " + kv::DateToText(last) +
                   "\r\n";
        });
        return path;
    };
    const std::string week = rangeFile("week.txt", 0, 6);
    const std::string century = rangeFile("century.txt", 100, 0);
    const auto ranges =
        InTurns("100,000 lines, ranges of a week against ranges of a century (kronvel-cli)",
                {{"week",
                  {cli, "batch", "--dir", data.Dir, "--rule", "3", "--holidays", "-o",
                   data.Dir + "week.out", week}},
                 {"century",
                  {cli, "batch", "--dir", data.Dir, "--rule", "3", "--holidays", "-o",
                   data.Dir + "century.out", century}}},
                kRuns, data.Dir);

    // Ten million lines: the memory must not grow with the file.
    const char* big = std::getenv("KV_BENCH_10M");
    if (big && std::string(big) == "0") return plainSame;
    const std::string huge = data.Dir + "huge.txt";
    WriteLinesFile(huge, 10000000,
                   [&](std::size_t i) { return data.Lines[(i - 1) % data.Lines.size()] + "\r\n"; });
    const ChildRun small = RunChild({cli, "batch", "--dir", data.Dir, "--rule", "3", "--holidays",
                                     "-o", data.Dir + "cli.txt", data.Input},
                                    data.Dir);
    const ChildRun run = RunChild({cli, "batch", "--dir", data.Dir, "--rule", "3", "--holidays",
                                   "-o", data.Dir + "huge.out", huge},
                                  data.Dir);
    std::printf(
        "\n10,000,000 lines (kronvel-cli, one run): %.2f s, peak %.1f MiB%s; "
        "100,000 lines: peak %.1f MiB\n",
        run.Seconds, run.PeakMiB, run.Ok ? "" : " (FAILED)", small.PeakMiB);
    const auto limit =
        InTurns("10,000,000 lines: the practical limit (batch_plain)",
                {{"kronvel-cli batch -o",
                  {cli, "batch", "--dir", data.Dir, "--rule", "3", "--holidays", "-o",
                   data.Dir + "huge.out", huge}},
                 {"batch_plain", {plain, data.Dir, huge, data.Dir + "huge-plain.out"}}},
                3, data.Dir);
    const bool same = SameFiles(data.Dir + "huge.out", data.Dir + "huge-plain.out");
    std::printf("  kronvel-cli takes %.2fx the time of batch_plain (cpu %.2fx); same bytes: %s\n",
                Median(limit[0].Seconds) / Median(limit[1].Seconds),
                Median(limit[0].Cpu) / Median(limit[1].Cpu), same ? "yes" : "NO");
    fs::remove(huge);
    fs::remove(data.Dir + "huge.out");
    fs::remove(data.Dir + "huge-plain.out");
    // A failed kronvel-cli run would leave the output of the one before it to compare.
    return plainSame && same && run.Ok && limit[0].Ok && limit[1].Ok;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!CompareWithReferences()) {
        std::printf(
            "\nbatch_plain does not do what kronvel-cli batch does: its figures say nothing\n");
        return 1;
    }
    return 0;
}
