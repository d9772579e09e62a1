// Evaluating a length-of-service protocol, as the "Расчет" command and kronvel-cli protocol do:
//   - a 10,000-line protocol in this process, fresh and already evaluated;
//   - 1,000,000 lines streamed through the evaluation as kronvel-cli runs it, by the 365/30
//     method and in calendar order (calendar_per_365: their ratio);
//   - kronvel-cli protocol -o over the 1,000,000-line file, both methods, run in turns with
//     `cat FILE > OUT` on the same file: medians of the runs and the ratios to cat
//     (KV_BENCH_PROCESSES=0 leaves it out).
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
#include <string_view>
#include <vector>

#include "service/evaluate.h"
#include "text/textfile.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A protocol of n period lines: mostly date periods with the four coefficients an entry
// produces, every tenth a ready period and every fiftieth a line taken out with "*".
kv::ServiceProtocol MakeProtocol(int n) {
    kv::ServiceProtocol p = kv::NewServiceProtocol();
    const char* const coefficients[] = {"+1.0", "+1.5", "-1.0", "-1.5"};
    for (int i = 1; i <= n; ++i) {
        const auto year = static_cast<kv::u16>(1950 + i % 70);
        const kv::Date start{year, static_cast<kv::u16>(1 + i % 12),
                             static_cast<kv::u16>(1 + i % 28)};
        const kv::Date end{static_cast<kv::u16>(year + i % 5), 12, 31};
        if (i % 10 == 0)
            p.push_back(kv::FormatReadyPeriodLine(i, i % 40, i % 13, i % 31, "+1.0"));
        else if (i % 50 == 1)
            p.push_back("*" + kv::FormatDateLine(i, start, end, "+1.0"));
        else
            p.push_back(kv::FormatDateLine(i, start, end, coefficients[i % 4]));
    }
    return p;
}

void BM_EvaluateFreshProtocol(benchmark::State& state) {
    const kv::ServiceProtocol source = MakeProtocol(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        kv::ServiceProtocol p = source;
        state.ResumeTiming();
        benchmark::DoNotOptimize(kv::EvaluateProtocol(p));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EvaluateFreshProtocol)->Arg(10000)->Unit(benchmark::kMillisecond);

// The usual second press: every line already carries its results and the closing lines.
void BM_EvaluateEvaluatedProtocol(benchmark::State& state) {
    kv::ServiceProtocol source = MakeProtocol(static_cast<int>(state.range(0)));
    kv::EvaluateProtocol(source);
    for (auto _ : state) {
        state.PauseTiming();
        kv::ServiceProtocol p = source;
        state.ResumeTiming();
        benchmark::DoNotOptimize(kv::EvaluateProtocol(p));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EvaluateEvaluatedProtocol)->Arg(10000)->Unit(benchmark::kMillisecond);

constexpr int kMillion = 1000000;

const kv::ServiceProtocol& Million() {
    static const kv::ServiceProtocol lines = MakeProtocol(kMillion);
    return lines;
}

// One streamed evaluation of the million lines into a reused output block, as kronvel-cli
// appends them; seconds.
double StreamOnce(kv::ServiceMethod method) {
    const kv::ServiceProtocol& lines = Million();
    const auto start = std::chrono::steady_clock::now();
    kv::ProtocolEvaluator evaluator(method);
    std::string out;
    out.reserve(1 << 20);
    for (const std::string& line : lines) {
        if (evaluator.Append(line, out)) out += "\r\n";
        if (out.size() >= (1 << 20)) out.clear();
    }
    for (const std::string& line : evaluator.ClosingLines()) out += line;
    benchmark::DoNotOptimize(out.data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Both methods in turns in every iteration, so that a drifting machine drifts for both.
void BM_StreamMillionLinesBothMethods(benchmark::State& state) {
    Million();
    std::vector<double> days, calendar;
    for (auto _ : state) {
        days.push_back(StreamOnce(kv::ServiceMethod::Days365));
        calendar.push_back(StreamOnce(kv::ServiceMethod::Calendar));
    }
    const double d = Median(days), c = Median(calendar);
    state.counters["s_365"] = d;
    state.counters["s_calendar"] = c;
    state.counters["calendar_per_365"] = d > 0 ? c / d : 0;
    state.SetItemsProcessed(state.iterations() * 2 * kMillion);
}
BENCHMARK(BM_StreamMillionLinesBothMethods)->Iterations(5)->Unit(benchmark::kSecond);

// ---- whole processes ------------------------------------------------------------------------

std::string CliPath() {
    if (const char* env = std::getenv("KV_CLI")) return env;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    for (const fs::path& candidate :
         {self.parent_path() / "kronvel-cli", self.parent_path().parent_path() / "kronvel-cli"})
        if (fs::exists(candidate, ec)) return candidate.string();
    return {};
}

struct ChildRun {
    bool Ok = false;
    double Seconds = 0;
    double PeakMiB = 0;
};

// Runs a program with standard output into stdoutFile (or /dev/null when empty). The peak
// memory comes from /usr/bin/time where it exists: a child started straight from this program
// would be charged with this program's own memory (the kernel carries the peak over exec), and
// /usr/bin/time is small.
ChildRun RunChild(const std::vector<std::string>& command, const std::string& stdoutFile,
                  const std::string& scratch) {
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
    posix_spawn_file_actions_addopen(&actions, 1,
                                     stdoutFile.empty() ? "/dev/null" : stdoutFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ChildRun run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return run;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) return run;
    run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.PeakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    std::string peak, error;
    if (timed && kv::ReadFileBytes(peakFile, peak, error))
        run.PeakMiB = std::atof(peak.c_str()) / 1024.0;
    run.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

void ProcessesAgainstCat() {
    const char* skip = std::getenv("KV_BENCH_PROCESSES");
    if (skip && std::string(skip) == "0") return;
    const std::string cli = CliPath();
    if (cli.empty()) {
        std::printf("\nkronvel-cli not found: the process comparison is left out\n");
        return;
    }
    std::string tmpl = (fs::temp_directory_path() / "kv_bench_protocol_XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return;
    const std::string dir = tmpl + "/";
    std::string bytes;
    for (const std::string& line : Million()) bytes += line + "\r\n";
    std::string error;
    if (!kv::WriteFileAtomic(dir + "protocol.txt", bytes, error)) return;
    const std::string in = dir + "protocol.txt", out = dir + "out.txt";
    struct Command {
        const char* Name;
        std::vector<std::string> Argv;
        std::string Stdout;
        std::vector<double> Seconds, Peaks;
        bool Ok = true;
    };
    std::vector<Command> commands = {
        {"cat FILE > OUT", {"cat", in}, out, {}, {}},
        {"protocol -o OUT FILE", {cli, "protocol", "-o", out, in}, "", {}, {}},
        {"protocol --calendar -o", {cli, "protocol", "--calendar", "-o", out, in}, "", {}, {}},
    };
    constexpr int kRuns = 7;
    for (int r = 0; r < kRuns; ++r)
        for (Command& c : commands) {
            const ChildRun run = RunChild(c.Argv, c.Stdout, dir);
            c.Ok = c.Ok && run.Ok;
            c.Seconds.push_back(run.Seconds);
            c.Peaks.push_back(run.PeakMiB);
        }
    std::printf(
        "\n1,000,000-line protocol (%.1f MiB), whole processes, medians of %d runs in "
        "turns\n",
        static_cast<double>(bytes.size()) / (1 << 20), kRuns);
    const double cat = Median(commands[0].Seconds);
    const double days = Median(commands[1].Seconds);
    for (const Command& c : commands) {
        const double t = Median(c.Seconds);
        std::printf("  %-24s %7.3f s  (/cat %6.2f)  peak %6.1f MiB%s\n", c.Name, t,
                    cat > 0 ? t / cat : 0, Median(c.Peaks), c.Ok ? "" : "  (FAILED)");
    }
    std::printf("  calendar order / 365/30: %.2f\n",
                days > 0 ? Median(commands[2].Seconds) / days : 0);
    std::error_code ec;
    fs::remove_all(tmpl, ec);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ProcessesAgainstCat();
    return 0;
}
