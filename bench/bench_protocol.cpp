// Evaluating a long length-of-service protocol, as the "Расчет" command does.

#include <benchmark/benchmark.h>

#include "service/evaluate.h"

namespace {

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

}  // namespace

BENCHMARK_MAIN();
