// Start-up of the window program: the time from starting the process to its window's first
// paint, and the process's peak memory, next to a minimal Qt program that opens an
// empty window, measured in the same run. Each iteration starts a fresh process.
// Without a display both run on Qt's offscreen platform.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct RunResult {
    bool ok = false;
    double seconds = 0;  // from starting the process to its window's first paint
    long peakKib = 0;    // the process's peak resident memory
    double cpuMs = 0;    // the process's processor time, its exit included (steadier under load)
};

long long MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

RunResult RunOnce(const char* path) {
    RunResult r;
    int out[2];
    if (pipe(out) != 0) return r;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string start = std::to_string(MonotonicNs());
    char* argv[] = {const_cast<char*>(path), const_cast<char*>(start.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[64];
    for (ssize_t n; spawned == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    if (spawned != 0) return r;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return r;
    r.seconds = std::strtoll(text.c_str(), nullptr, 10) / 1e9;
    r.peakKib = usage.ru_maxrss;  // kilobytes on Linux
    r.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
              (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && r.seconds > 0;
    return r;
}

// Returns the median time to first paint of the iterations, in seconds (0 when none ran).
double Startup(benchmark::State& state, const char* path) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (path == nullptr || access(path, X_OK) != 0) {
        state.SkipWithError("the start-up program was not built");
        return 0;
    }
    long peakSum = 0;
    long peakMax = 0;
    double cpuSum = 0;
    std::vector<double> times;
    for (auto _ : state) {
        const RunResult r = RunOnce(path);
        if (!r.ok) {
            state.SkipWithError("the start-up program failed");
            return 0;
        }
        state.SetIterationTime(r.seconds);
        times.push_back(r.seconds);
        peakSum += r.peakKib;
        cpuSum += r.cpuMs;
        peakMax = std::max(peakMax, r.peakKib);
    }
    state.counters["peak_rss_kib"] =
        benchmark::Counter(static_cast<double>(peakSum), benchmark::Counter::kAvgIterations);
    state.counters["peak_rss_max_kib"] = static_cast<double>(peakMax);
    state.counters["cpu_ms"] = benchmark::Counter(cpuSum, benchmark::Counter::kAvgIterations);
    if (times.empty()) return 0;
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    const double median = times[times.size() / 2];
    state.counters["median_ms"] = median * 1e3;
    return median;
}

// The medians of the latest runs of the baselines, for the ratios of the next Kronvel run.
double lastEmptyMedian = 0;
double lastTextMedian = 0;

#ifdef KV_STARTUP_KRONVEL
const char* const kKronvel = KV_STARTUP_KRONVEL;
const char* const kEmptyWindow = KV_STARTUP_EMPTY;
const char* const kTextWindow = KV_STARTUP_LABEL;
#else
const char* const kKronvel = nullptr;
const char* const kEmptyWindow = nullptr;
const char* const kTextWindow = nullptr;
#endif

void BM_EmptyQtWindow(benchmark::State& state) {
    lastEmptyMedian = Startup(state, kEmptyWindow);
}
void BM_TextQtWindow(benchmark::State& state) {
    lastTextMedian = Startup(state, kTextWindow);
}
void BM_KronvelWindow(benchmark::State& state) {
    const double median = Startup(state, kKronvel);
    // Medians against medians of the runs just before: one slow start does not move them.
    if (median > 0 && lastEmptyMedian > 0) state.counters["per_empty"] = median / lastEmptyMedian;
    if (median > 0 && lastTextMedian > 0) state.counters["per_text"] = median / lastTextMedian;
}

}  // namespace

// Alternate them so that all see the same machine load.
#define KV_STARTUP_RUN(name) \
    BENCHMARK(name)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15)
KV_STARTUP_RUN(BM_EmptyQtWindow);
KV_STARTUP_RUN(BM_TextQtWindow);
KV_STARTUP_RUN(BM_KronvelWindow);
KV_STARTUP_RUN(BM_EmptyQtWindow);
KV_STARTUP_RUN(BM_TextQtWindow);
KV_STARTUP_RUN(BM_KronvelWindow);

BENCHMARK_MAIN();
