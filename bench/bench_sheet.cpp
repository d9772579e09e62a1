// The worksheet batches over a workbook of 10,000 data rows, from loading the .xlsx file to
// storing the results in it, as one press of the batch (or one kronvel-cli sheet) does. Also the
// load alone and the calculation alone, to show where the time goes.
//
// The counter peak_rss_MiB is the process's peak resident memory so far (it only grows, so read
// it from the first benchmark that reaches it).
//
// BM_Load100000Rows and BM_Batch100000Rows load (and run the service batch over, and store) a
// workbook of 100,000 rows whose texts are shared strings, and report the memory that took at
// its peak (peak_MiB, above what the process held before) next to the size of the workbook's
// parts unpacked (unpacked_MiB) and their ratio (peak_per_unpacked); the batch also reports its
// time over a baseline measured in the same run (time_per_repack: unpacking every part and
// packing the sheet again, the least any save does). BM_CalcBatch100000Rows does the same for
// the calculator's batch, and times kronvel-cli and LibreOffice beside it; the 1000000Rows
// benchmarks run both batches over a workbook ten times as large, and kronvel-cli's peak
// resident memory as a whole process (cli_peak_rss_MiB) is reported for both sizes.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <zip.h>

#include <zlib.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "calendar/datetext.h"
#include "holidays/kvcalendar.h"
#include "prodcal/officialcalendar.h"
#include "settings/settings.h"
#include "spreadsheet/sheetbatch.h"
#include "text/cp1251.h"
#include "xlsx/workbookfile.h"
#include "xlsx/xlsx.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 10000;

double PeakRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

std::string Text(int n) {
    return std::to_string(n);
}

// A folder with the settings file (MaxLinesForCalc raised) and the two workbooks, made once.
struct Fixture {
    fs::path dir;
    std::string settings, calcBook, serviceBook;

    Fixture() {
        dir = fs::temp_directory_path() / ("kronvel-bench-sheet-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        settings = kv::SettingsFilePath(dir.string());
        std::ofstream(settings, std::ios::binary)
            << "[Excel]\r\nMaxLinesForCalc=20000\r\n[Excel-1]\r\nMaxLinesForCalc=20000\r\n";
        // A workbook made by LibreOffice Calc, from the test data beside this folder.
        const std::string base = (fs::path(__FILE__).parent_path().parent_path() /
                                  "tests/data/xlsx/service_example.xlsx")
                                     .string();
        calcBook = Make(base, "calc.xlsx", [](kv::Workbook& wb, int r, int i) {
            // Start dates as texts, day counts; every fourth row asks for the count instead.
            const kv::Date start{static_cast<kv::u16>(1990 + i % 30),
                                 static_cast<kv::u16>(1 + i % 12),
                                 static_cast<kv::u16>(1 + i % 28)};
            wb.WriteCell(r, 1, Text(i));
            wb.WriteCell(r, 3, "'" + kv::DateToText(start));
            if (i % 4 == 0) {
                kv::Date end;
                kv::AddDays(start, 30 + i % 300, end);
                wb.WriteCell(r, 4, "0");
                wb.WriteCell(r, 5, "'" + kv::DateToText(end));
            } else {
                wb.WriteCell(r, 4, Text(1 + i % 365));
            }
        });
        serviceBook = Make(base, "service.xlsx", [](kv::Workbook& wb, int r, int i) {
            // Persons of five periods, each followed by the closing row.
            if (i % 6 == 0) return;
            const kv::Date start{static_cast<kv::u16>(1970 + i % 40),
                                 static_cast<kv::u16>(1 + i % 12),
                                 static_cast<kv::u16>(1 + i % 28)};
            kv::Date end;
            kv::AddDays(start, 100 + i % 3000, end);
            wb.WriteCell(r, 1, Text(i % 6));
            wb.WriteCell(r, 3, "'" + kv::DateToText(start));
            wb.WriteCell(r, 4, "'" + kv::DateToText(end));
            if (i % 3 == 0) wb.WriteCell(r, 5, "1.5");
            if (i % 10 == 0) wb.WriteCell(r, 7, "1/2/3!");
        });
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    template <class Fill>
    std::string Make(const std::string& base, const std::string& name, Fill fill) {
        const std::string path = (dir / ("base-" + name)).string();
        fs::copy_file(base, path, fs::copy_options::overwrite_existing);
        kv::XlsxWorkbook wb;
        std::string error;
        if (!wb.Load(path, error)) throw std::runtime_error(kv::Cp1251ToUtf8(error));
        for (int r = 1; r <= 8; ++r)
            for (int c = 1; c <= 9; ++c) wb.WriteCell(r, c, "");
        wb.WriteCell(1, 1, "N");
        for (int i = 1; i <= kRows; ++i) fill(wb, i + 1, i);
        wb.WriteCell(kRows + 2, 1, "#end");
        if (!wb.Save(error)) throw std::runtime_error(kv::Cp1251ToUtf8(error));
        return path;
    }

    // A fresh copy to run on.
    std::string Copy(const std::string& base) const {
        const std::string path = (dir / "run.xlsx").string();
        fs::copy_file(base, path, fs::copy_options::overwrite_existing);
        return path;
    }
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

void Report(benchmark::State& state, const std::string& book) {
    state.counters["peak_rss_MiB"] = PeakRssMiB();
    state.counters["file_KiB"] = static_cast<double>(fs::file_size(book)) / 1024.0;
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_CalcSheetBatchStored(benchmark::State& state) {
    Fixture& f = TheFixture();
    std::string path;
    for (auto _ : state) {
        state.PauseTiming();
        path = f.Copy(f.calcBook);
        state.ResumeTiming();
        kv::kvCalendar calendar(kv::Date{2024, 1, 1}, f.dir.string() + "/");
        calendar.ReadOnly = true;
        calendar.HolidayYesAutoSaveToFile = false;
        kv::WorkbookSession session{path, true};
        std::string error;
        const bool ok = kv::RunWorkbookBatch(
            session,
            [&](kv::Workbook& sheet, std::string& e) {
                return kv::CalcSheetBatch(
                    sheet, f.settings, kv::PlainCalcRowRunner(kv::rrNoSundays, true, calendar, {}),
                    {}, e);
            },
            error);
        if (!ok) state.SkipWithError(kv::Cp1251ToUtf8(error).c_str());
    }
    Report(state, path);
}
BENCHMARK(BM_CalcSheetBatchStored)->Unit(benchmark::kMillisecond);

void BM_ServiceSheetBatchStored(benchmark::State& state) {
    Fixture& f = TheFixture();
    std::string path;
    for (auto _ : state) {
        state.PauseTiming();
        path = f.Copy(f.serviceBook);
        state.ResumeTiming();
        kv::WorkbookSession session{path, true};
        std::string error;
        const bool ok = kv::RunWorkbookBatch(
            session,
            [&](kv::Workbook& sheet, std::string& e) {
                return kv::ServiceSheetBatch(sheet, f.settings, kv::Date{2024, 6, 1}, {}, e);
            },
            error);
        if (!ok) state.SkipWithError(kv::Cp1251ToUtf8(error).c_str());
    }
    Report(state, path);
}
BENCHMARK(BM_ServiceSheetBatchStored)->Unit(benchmark::kMillisecond);

void BM_LoadWorkbook(benchmark::State& state) {
    Fixture& f = TheFixture();
    for (auto _ : state) {
        kv::XlsxWorkbook wb;
        std::string error;
        if (!wb.Load(f.serviceBook, error)) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(wb.ReadCell(2, 3));
    }
    Report(state, f.serviceBook);
}
BENCHMARK(BM_LoadWorkbook)->Unit(benchmark::kMillisecond);

// ---- 100,000 rows: memory and time ---------------------------------------------------------

constexpr int kBigRows = 100000;
constexpr int kHugeRows = 1000000;

// A workbook of kBigRows rows, written as a spreadsheet program writes one: numbers, texts as
// shared strings (names, and dates typed as text). In the service layout a closing row every
// sixth; in the calculator's layout a start date and a day count in every row, and every fourth
// row an end date and the count 0 (the count is asked for).
enum class Layout { Service, Calc };

struct BigWorkbook {
    std::string path;
    int rows = 0;
    std::size_t sheetBytes = 0, unpackedBytes = 0;

    explicit BigWorkbook(Layout layout = Layout::Service, int rowCount = kBigRows) {
        const bool calc = layout == Layout::Calc;
        rows = rowCount;
        path = (TheFixture().dir / ((calc ? "big-calc-" : "big-") + std::to_string(rows) + ".xlsx"))
                   .string();
        std::vector<std::string> strings;
        std::map<std::string, std::size_t> index;
        const auto shared = [&](const std::string& text) {
            const auto [it, added] = index.emplace(text, strings.size());
            if (added) strings.push_back(text);
            return std::to_string(it->second);
        };
        std::string sheet =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet "
            "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
        for (int i = 1; i <= rows; ++i) {
            const std::string r = std::to_string(i);
            sheet += "<row r=\"" + r + "\" spans=\"1:7\">";
            if (calc) {
                const kv::Date start{static_cast<kv::u16>(2015 + i % 12),
                                     static_cast<kv::u16>(1 + i % 12),
                                     static_cast<kv::u16>(1 + i % 28)};
                sheet += "<c r=\"A" + r + "\"><v>" + r + "</v></c><c r=\"B" + r + "\" t=\"s\"><v>" +
                         shared("\xd0\x9f\xd0\xb5\xd1\x80\xd1\x81\xd0\xbe\xd0\xbd\xd0\xb0 " +
                                std::to_string(i)) +
                         "</v></c><c r=\"C" + r + "\" t=\"s\"><v>" + shared(kv::DateToText(start)) +
                         "</v></c>";
                if (i % 4 == 0) {
                    kv::Date end;
                    kv::AddDays(start, 30 + i % 300, end);
                    sheet += "<c r=\"D" + r + "\"><v>0</v></c><c r=\"E" + r + "\" t=\"s\"><v>" +
                             shared(kv::DateToText(end)) + "</v></c>";
                } else {
                    sheet += "<c r=\"D" + r + "\"><v>" + std::to_string(1 + i % 365) + "</v></c>";
                }
                sheet += "</row>";
                continue;
            }
            if (i % 6 != 0) sheet += "<c r=\"A" + r + "\"><v>" + std::to_string(i % 6) + "</v></c>";
            sheet += "<c r=\"B" + r + "\" t=\"s\"><v>" +
                     shared("\xd0\x9f\xd0\xb5\xd1\x80\xd1\x81\xd0\xbe\xd0\xbd\xd0\xb0 " +
                            std::to_string(i / 6)) +
                     "</v></c>";
            if (i % 6 != 0) {
                const kv::Date start{static_cast<kv::u16>(1970 + i % 40),
                                     static_cast<kv::u16>(1 + i % 12),
                                     static_cast<kv::u16>(1 + i % 28)};
                kv::Date end;
                kv::AddDays(start, 100 + i % 3000, end);
                sheet += "<c r=\"C" + r + "\" t=\"s\"><v>" + shared(kv::DateToText(start)) +
                         "</v></c><c r=\"D" + r + "\" t=\"s\"><v>" + shared(kv::DateToText(end)) +
                         "</v></c>";
                if (i % 3 == 0) sheet += "<c r=\"E" + r + "\"><v>1.5</v></c>";
            }
            sheet += "</row>";
        }
        sheet += "</sheetData></worksheet>";
        std::string sst =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst "
            "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"" +
            std::to_string(strings.size()) + "\" uniqueCount=\"" + std::to_string(strings.size()) +
            "\">";
        for (const std::string& text : strings) sst += "<si><t>" + text + "</t></si>";
        sst += "</sst>";
        sheetBytes = sheet.size();
        // The parts' types, which LibreOffice needs to open the file.
        const auto Override = [](const std::string& part, const std::string& type) {
            return "<Override PartName=\"" + part +
                   "\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml." +
                   type + "+xml\"/>";
        };
        const std::string rels = "http://schemas.openxmlformats.org/package/2006/relationships";
        const std::string type =
            "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
        const std::vector<std::pair<std::string, std::string>> parts = {
            {"[Content_Types].xml",
             "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"rels\" "
             "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>" +
                 Override("/xl/workbook.xml", "sheet.main") +
                 Override("/xl/worksheets/sheet1.xml", "worksheet") +
                 Override("/xl/styles.xml", "styles") +
                 Override("/xl/sharedStrings.xml", "sharedStrings") + "</Types>"},
            {"_rels/.rels", "<Relationships xmlns=\"" + rels +
                                "\"><Relationship Id=\"rId1\" Type=\"" + type +
                                "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
            {"xl/workbook.xml",
             "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
             "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
             "<sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
            {"xl/_rels/workbook.xml.rels",
             "<Relationships xmlns=\"" + rels + "\"><Relationship Id=\"rId1\" Type=\"" + type +
                 "worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
                 "Type=\"" +
                 type + "styles\" Target=\"styles.xml\"/><Relationship Id=\"rId3\" Type=\"" + type +
                 "sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
            {"xl/styles.xml",
             "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
             "<fonts count=\"1\"><font><sz val=\"11\"/></font></fonts><cellXfs count=\"2\">"
             "<xf numFmtId=\"0\" fontId=\"0\"/><xf numFmtId=\"14\" fontId=\"0\" "
             "applyNumberFormat=\"1\"/></cellXfs></styleSheet>"},
            {"xl/sharedStrings.xml", std::move(sst)},
            {"xl/worksheets/sheet1.xml", std::move(sheet)},
        };
        for (const auto& part : parts) unpackedBytes += part.second.size();
        int err = 0;
        zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        if (!za) throw std::runtime_error("cannot write the workbook");
        for (const auto& [name, content] : parts)
            zip_file_add(za, name.c_str(), zip_source_buffer(za, content.data(), content.size(), 0),
                         0);
        if (zip_close(za) != 0) throw std::runtime_error("cannot write the workbook");
    }
};

BigWorkbook& TheBigWorkbook() {
    static BigWorkbook book;
    return book;
}

BigWorkbook& TheBigCalcWorkbook() {
    static BigWorkbook book(Layout::Calc);
    return book;
}

// The workbooks of a million rows are made when first asked for, and the one of the other
// layout then goes, to keep the benchmark's own memory in bounds.
BigWorkbook& TheHugeWorkbook(Layout layout) {
    static std::unique_ptr<BigWorkbook> book;
    static Layout made = Layout::Service;
    if (!book || made != layout) {
        if (book) fs::remove(book->path);
        book.reset();
        book = std::make_unique<BigWorkbook>(layout, kHugeRows);
        made = layout;
    }
    return *book;
}

// The year files of the calculator's runs: the official calendar's years its dates reach.
std::string YearFolder() {
    static const std::string folder = [] {
        const fs::path dir = TheFixture().dir / "years";
        fs::create_directories(dir);
        for (int year = 2010; year <= 2030; ++year)
            kv::FillYearFile((dir / ("YE" + std::to_string(year) + ".ckv")).string(), year, false);
        return dir.string() + "/";
    }();
    return folder;
}

// VmRSS and VmHWM of this process, in KiB.
void Memory(long& current, long& peak) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) current = std::stol(line.substr(6));
        if (line.rfind("VmHWM:", 0) == 0) peak = std::stol(line.substr(6));
    }
}

// The resident memory that run takes at its peak, above what the process holds before, in MiB.
// The kernel's peak mark is reset first (clear_refs 5); where it cannot be, the process's peak so
// far stands in, which can only overstate.
double PeakMiBOf(const std::function<void()>& run) {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    long before = 0, peak = 0, unused = 0;
    Memory(before, unused);
    run();
    Memory(unused, peak);
    return static_cast<double>(peak - before) / 1024.0;
}

// kronvel-cli beside this program's folder (the build tree), or KV_CLI.
std::string CliPath() {
    if (const char* env = std::getenv("KV_CLI")) return env;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    for (const fs::path& candidate :
         {self.parent_path() / "kronvel-cli", self.parent_path().parent_path() / "kronvel-cli"})
        if (fs::exists(candidate, ec)) return candidate.string();
    return {};
}

// A program found on PATH, or empty.
std::string OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    for (std::size_t at = 0; at <= dirs.size();) {
        const std::size_t colon = std::min(dirs.find(':', at), dirs.size());
        const fs::path candidate = fs::path(dirs.substr(at, colon - at)) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        at = colon + 1;
    }
    return {};
}

void Shell(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
        std::fprintf(stderr, "bench_sheet: failed: %s\n", command.c_str());
}

double Seconds(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The least that storing a workbook takes, as a baseline for the time: every part unpacked and
// the sheet packed again (zlib at its default level, as the save packs a changed part).
void Repack(const std::string& path) {
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &err);
    if (!za) throw std::runtime_error("cannot read the workbook");
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
        std::string text;
        char buf[65536];
        for (zip_int64_t n; f && (n = zip_fread(f, buf, sizeof buf)) > 0;)
            text.append(buf, static_cast<std::size_t>(n));
        if (f) zip_fclose(f);
        if (std::string_view(zip_get_name(za, static_cast<zip_uint64_t>(i), 0)) !=
            "xl/worksheets/sheet1.xml")
            continue;
        std::string packed(compressBound(static_cast<uLong>(text.size())), '\0');
        uLongf size = static_cast<uLongf>(packed.size());
        compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                  reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()),
                  Z_DEFAULT_COMPRESSION);
        benchmark::DoNotOptimize(size);
    }
    zip_discard(za);
}

void ReportBig(benchmark::State& state, double peakMiB, const BigWorkbook& big = TheBigWorkbook()) {
    const double sheetMiB = static_cast<double>(big.sheetBytes) / (1024.0 * 1024.0);
    const double unpackedMiB = static_cast<double>(big.unpackedBytes) / (1024.0 * 1024.0);
    state.counters["peak_MiB"] = peakMiB;
    state.counters["unpacked_MiB"] = unpackedMiB;
    state.counters["peak_per_unpacked"] = peakMiB / unpackedMiB;
    state.counters["sheet_MiB"] = sheetMiB;
    state.counters["file_KiB"] = static_cast<double>(fs::file_size(big.path)) / 1024.0;
    state.SetItemsProcessed(state.iterations() * big.rows);
}

// Runs a program (its output to /dev/null) and gives its peak resident memory in MiB, 0 when it
// could not be run or failed.
double RunForPeakRssMiB(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return 0;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_sheet: failed: %s\n", args[0].c_str());
        return 0;
    }
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

void BM_Load100000Rows(benchmark::State& state) {
    const BigWorkbook& big = TheBigWorkbook();
    double peak = 0;
    for (auto _ : state) {
        peak = std::max(peak, PeakMiBOf([&] {
                            kv::XlsxWorkbook wb;
                            std::string error;
                            if (!wb.Load(big.path, error)) state.SkipWithError("load failed");
                            benchmark::DoNotOptimize(wb.ReadCell(2, 3));
                        }));
    }
    ReportBig(state, peak);
}
BENCHMARK(BM_Load100000Rows)->Unit(benchmark::kMillisecond)->Iterations(3);

// The service batch over the rows of big, loaded and stored: peak_per_unpacked is its peak
// memory over the size of the workbook's parts unpacked, time_per_repack its time over that of
// unpacking the parts and packing the sheet again, measured just before.
void ServiceBatchOver(benchmark::State& state, const BigWorkbook& big) {
    Fixture& f = TheFixture();
    const std::string settings = (f.dir / "big.ini").string();
    std::ofstream(settings, std::ios::binary)
        << "[Excel-1]\r\nMaxLinesForCalc=" << kv::kSheetMaxRow << "\r\nLineStart=1\r\n";
    double repack = 1e9;
    for (int k = 0; k < 3; ++k) repack = std::min(repack, Seconds([&] { Repack(big.path); }));
    double peak = 0, seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string path = (f.dir / "big-run.xlsx").string();
        fs::copy_file(big.path, path, fs::copy_options::overwrite_existing);
        state.ResumeTiming();
        seconds += Seconds([&] {
            peak = std::max(peak, PeakMiBOf([&] {
                                kv::WorkbookSession session{path, true};
                                std::string error;
                                const bool ok = kv::RunWorkbookBatch(
                                    session,
                                    [&](kv::Workbook& sheet, std::string& e) {
                                        return kv::ServiceSheetBatch(sheet, settings,
                                                                     kv::Date{2024, 6, 1}, {}, e);
                                    },
                                    error);
                                if (!ok) state.SkipWithError(kv::Cp1251ToUtf8(error).c_str());
                            }));
        });
    }
    ReportBig(state, peak, big);
    state.counters["repack_ms"] = repack * 1000.0;
    state.counters["time_per_repack"] = seconds / static_cast<double>(state.iterations()) / repack;
}

void BM_Batch100000Rows(benchmark::State& state) {
    ServiceBatchOver(state, TheBigWorkbook());
}
BENCHMARK(BM_Batch100000Rows)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Batch1000000Rows(benchmark::State& state) {
    ServiceBatchOver(state, TheHugeWorkbook(Layout::Service));
}
BENCHMARK(BM_Batch1000000Rows)->Unit(benchmark::kMillisecond)->Iterations(1);

// The calculator's batch over the rows of big (shared strings), as kronvel-cli sheet calc runs
// it (rule 1, holidays on, the year files kept), loaded and stored: time_per_repack is its time
// over that of unpacking the parts and packing the sheet again, measured just before. Then
// kronvel-cli over the same workbook as a whole process, and with withLibreOffice LibreOffice.
void CalcBatchOver(benchmark::State& state, const BigWorkbook& big, bool withLibreOffice) {
    Fixture& f = TheFixture();
    const std::string years = YearFolder();
    const std::string settings = (f.dir / "big-calc.ini").string();
    std::ofstream(settings, std::ios::binary)
        << "[Excel]\r\nMaxLinesForCalc=" << kv::kSheetMaxRow << "\r\nLineStart=1\r\n";
    double repack = 1e9;
    for (int k = 0; k < 3; ++k) repack = std::min(repack, Seconds([&] { Repack(big.path); }));
    double peak = 0, seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string path = (f.dir / "big-calc-run.xlsx").string();
        fs::copy_file(big.path, path, fs::copy_options::overwrite_existing);
        state.ResumeTiming();
        seconds += Seconds([&] {
            peak = std::max(
                peak, PeakMiBOf([&] {
                    kv::kvCalendar calendar(kv::Date{2024, 1, 1}, years);
                    calendar.ReadOnly = true;
                    calendar.HolidayYesAutoSaveToFile = false;
                    calendar.KeepYearFiles = true;
                    kv::WorkbookSession session{path, true};
                    std::string error;
                    const bool ok = kv::RunWorkbookBatch(
                        session,
                        [&](kv::Workbook& sheet, std::string& e) {
                            return kv::CalcSheetBatch(
                                sheet, settings,
                                kv::PlainCalcRowRunner(kv::rrNoSundays, true, calendar, {}), {}, e);
                        },
                        error);
                    if (!ok) state.SkipWithError(kv::Cp1251ToUtf8(error).c_str());
                }));
        });
    }
    ReportBig(state, peak, big);
    state.counters["repack_ms"] = repack * 1000.0;
    state.counters["time_per_repack"] = seconds / static_cast<double>(state.iterations()) / repack;

    // Whole processes beside it: kronvel-cli sheet calc, and LibreOffice opening the workbook
    // and saving it again (its first start, which makes its profile, is not counted).
    const std::string cli = CliPath();
    const std::string soffice = OnPath("soffice");
    std::string label;
    double cliSeconds = 0;
    if (!cli.empty()) {
        std::ofstream(years + "Kronvel.ini", std::ios::binary)
            << "[Excel]\r\nMaxLinesForCalc=" << kv::kSheetMaxRow << "\r\nLineStart=1\r\n";
        const std::string path = (f.dir / "big-calc-cli.xlsx").string();
        cliSeconds = 1e9;
        double cliPeak = 0;
        for (int k = 0; k < (big.rows > kBigRows ? 1 : 3); ++k) {
            fs::copy_file(big.path, path, fs::copy_options::overwrite_existing);
            fs::remove(f.dir / "big-calc-cli.before-kronvel.xlsx");
            cliSeconds = std::min(
                cliSeconds, Seconds([&] {
                    cliPeak = std::max(
                        cliPeak, RunForPeakRssMiB({cli, "sheet", "calc", "--dir", years, path}));
                }));
        }
        state.counters["cli_s"] = cliSeconds;
        state.counters["cli_peak_rss_MiB"] = cliPeak;
    } else {
        label = "kronvel-cli not found (set KV_CLI); ";
    }
    if (!withLibreOffice) {
        // LibreOffice is timed over the smaller workbook only.
    } else if (!soffice.empty()) {
        const std::string profile = "file://" + (f.dir / "lo-profile").string();
        const std::string out = (f.dir / "lo-out").string();
        const std::string command = "'" + soffice + "' -env:UserInstallation=" + profile +
                                    " --headless --convert-to xlsx --outdir '" + out + "' '" +
                                    big.path + "'";
        Shell(command);  // the first start makes the profile
        double lo = 1e9;
        for (int k = 0; k < 2; ++k) lo = std::min(lo, Seconds([&] { Shell(command); }));
        if (fs::exists(fs::path(out) / fs::path(big.path).filename())) {
            state.counters["libreoffice_s"] = lo;
            if (cliSeconds > 0) state.counters["libreoffice_per_cli"] = lo / cliSeconds;
        } else {
            label += "LibreOffice could not convert the workbook";
        }
    } else {
        label += "LibreOffice not installed (no soffice on PATH): its open and save not timed";
    }
    if (!label.empty()) state.SetLabel(label);
}

void BM_CalcBatch100000Rows(benchmark::State& state) {
    CalcBatchOver(state, TheBigCalcWorkbook(), true);
}
BENCHMARK(BM_CalcBatch100000Rows)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CalcBatch1000000Rows(benchmark::State& state) {
    CalcBatchOver(state, TheHugeWorkbook(Layout::Calc), false);
}
BENCHMARK(BM_CalcBatch1000000Rows)->Unit(benchmark::kMillisecond)->Iterations(1);

// The calculator's rows alone, on a sheet in memory.
void BM_CalcRowsInMemory(benchmark::State& state) {
    Fixture& f = TheFixture();
    kv::XlsxWorkbook source;
    std::string error;
    source.Load(f.calcBook, error);
    kv::MemoryWorkbook sheet;
    for (int r = 1; r <= kRows + 2; ++r)
        for (int c : {1, 3, 4, 5}) sheet.Put(r, c, source.ReadCell(r, c));
    kv::kvCalendar calendar(kv::Date{2024, 1, 1}, f.dir.string() + "/");
    calendar.ReadOnly = true;
    const kv::CalcRowRunner run = kv::PlainCalcRowRunner(kv::rrNoSundays, true, calendar, {});
    for (auto _ : state)
        for (int r = 2; r <= kRows + 1; ++r) kv::CalcSheetRow(sheet, r, 3, run);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_CalcRowsInMemory)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
