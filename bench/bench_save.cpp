// What a clerk's save of a mark costs now that it takes the data folder's lock and merges into
// the year file as it is: the lock alone, the whole locked save (lock, read, merge, atomic write
// with its flush to disk), against the baseline of the plain atomic write of the same file that a
// save was before.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "holidays/kvcalendar.h"
#include "prodcal/officialcalendar.h"
#include "text/filelock.h"
#include "text/textfile.h"

namespace {

using namespace kv;

// A data folder (on the disk the temporary folder is on) with a filled year file.
class Folder {
  public:
    Folder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kvsave.XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
        dir_ = tmpl + "/";
        if (!FillYearFile(dir_ + "YE2024.ckv", 2024, false).Ok) std::abort();
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::string& Dir() const { return dir_; }

  private:
    std::string dir_;
};

void BM_PlainAtomicWrite(benchmark::State& state) {
    Folder folder;
    const std::string path = folder.Dir() + "YE2024.ckv";
    HolidayList lines;
    std::string error;
    ReadTextLines(path, lines, error);
    for (auto _ : state) {
        if (!WriteTextLines(path, lines, error)) state.SkipWithError(error.c_str());
    }
}
BENCHMARK(BM_PlainAtomicWrite)->Unit(benchmark::kMillisecond);

void BM_LockOnly(benchmark::State& state) {
    Folder folder;
    const std::string lockPath = LockPathFor(folder.Dir() + "YE2024.ckv");
    std::string error;
    for (auto _ : state) {
        FileLock lock;
        if (lock.Acquire(lockPath, error) != FileLock::Outcome::Locked)
            state.SkipWithError(error.c_str());
    }
}
BENCHMARK(BM_LockOnly)->Unit(benchmark::kMillisecond);

void BM_LockedMergingSave(benchmark::State& state) {
    Folder folder;
    kvCalendar calendar(Date{2024, 7, 1}, folder.Dir());
    for (auto _ : state) {
        // One mark set or cleared and saved, as F7 or F8 does.
        calendar.IsHoliday(15) ? calendar.RemoveHoliday(15) : calendar.AddHoliday(15);
        if (!calendar.SaveHolidayFile()) state.SkipWithError(calendar.LastError().c_str());
    }
}
BENCHMARK(BM_LockedMergingSave)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
