// Reading a published XML calendar near the size limit (1 MiB, some 52,000 <day> elements)
// against a file an eighth its size: time linear in the file's size gives a ratio near 8
// (full_per_eighth), time growing with the square of it near 64.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "prodcal/calendarimport.h"

namespace {

using namespace kv;

// A legal calendar of about size bytes: the year's days listed again and again, each day with
// the same kind every time, one element a line.
std::string XmlCalendar(std::size_t size) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<calendar year=\"2025\">\n<days>\n";
    const std::string end = "</days>\n</calendar>\n";
    for (int n = 0;; ++n) {
        const int month = n % 12 + 1, day = n / 12 % 28 + 1;
        char element[64];
        std::snprintf(element, sizeof element, "<day d=\"%02d.%02d\" t=\"%d\"/>\n", month, day,
                      (month + day) % 3 + 1);
        if (text.size() + std::strlen(element) + end.size() > size) break;
        text += element;
    }
    return text + end;
}

class Files {
  public:
    Files() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kvbench.XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
        dir_ = tmpl + "/";
        Write(Full(), XmlCalendar(kMaxPublishedCalendarSize));
        Write(Eighth(), XmlCalendar(kMaxPublishedCalendarSize / 8));
    }
    ~Files() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string Full() const { return dir_ + "full.xml"; }
    std::string Eighth() const { return dir_ + "eighth.xml"; }

  private:
    static void Write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::string dir_;
};

double SecondsToRead(const std::string& path) {
    PublishedCalendar calendar;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    if (!ReadPublishedCalendar(path, calendar, error)) std::abort();
    benchmark::DoNotOptimize(calendar);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Each iteration reads both files, in turns; the ratio is of the medians.
void BM_XmlCalendar1MiBOverEighth(benchmark::State& state) {
    static const Files files;
    std::vector<double> full, eighth;
    for (auto _ : state) {
        eighth.push_back(SecondsToRead(files.Eighth()));
        full.push_back(SecondsToRead(files.Full()));
    }
    state.counters["full_ms"] = Median(full) * 1e3;
    state.counters["eighth_ms"] = Median(eighth) * 1e3;
    state.counters["full_per_eighth"] = Median(full) / Median(eighth);
}
BENCHMARK(BM_XmlCalendar1MiBOverEighth)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
