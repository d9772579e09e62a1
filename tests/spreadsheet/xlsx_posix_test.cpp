// The workbook's file on Linux: packages made to exhaust memory (the resident set read from
// /proc, the address space limited, the run in a child process), the original's mode and owner
// kept by its backup and the new file, a symbolic link, and a folder that may not be written.

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "spreadsheet/xlsx_checks.h"
#include "spreadsheet/xlsx_helpers.h"
#include "text/cp1251.h"
#include "xlsx/xlsx.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_HAS_ASAN 1
#endif
#endif
#ifndef KV_HAS_ASAN
#define KV_HAS_ASAN 0
#endif

namespace kv {
namespace {

using test::CopyFixture;
using test::LoadError;
using test::MinimalWorkbook;
using test::MustLoad;
using test::MustSave;
using test::ReadAll;
using test::TempDir;

using Parts = std::vector<std::pair<std::string, std::string>>;

// ---- mode, owner, links and folders ---------------------------------------------------------

TEST(XlsxSave, BackupAndWorkbookKeepTheOriginalsModeAndOwner) {
    TempDir dir;
    const std::string path = test::CopyFixture(dir, "calc_example.xlsx", "staff.xlsx");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    // Only root may give a file away; others check the mode alone.
    const bool root = ::geteuid() == 0;
    const uid_t owner = root ? 4321 : ::geteuid();
    const gid_t group = root ? 4321 : ::getegid();
    if (root) {
        ASSERT_EQ(::chown(path.c_str(), owner, group), 0);
    }
    XlsxWorkbook wb;
    MustLoad(wb, path);
    wb.WriteCell(2, 5, "x");
    MustSave(wb, WorkbookBackupPath(path));
    for (const std::string& file : {path, WorkbookBackupPath(path)}) {
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
        EXPECT_EQ(st.st_mode & 07777, 0640u) << file;
        EXPECT_EQ(st.st_uid, owner) << file;
        EXPECT_EQ(st.st_gid, group) << file;
    }
}

TEST(XlsxSave, ThroughASymbolicLinkTheFileItNamesIsChanged) {
    TempDir dir;
    const std::string path = CopyFixture(dir, "calc_example.xlsx");
    const std::string link = dir.File("link.xlsx");
    std::filesystem::create_symlink(path, link);
    XlsxWorkbook wb;
    MustLoad(wb, link);
    wb.WriteCell(2, 5, "x");
    MustSave(wb);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    XlsxWorkbook back;
    MustLoad(back, path);
    EXPECT_EQ(back.ReadCell(2, 5), "x");
}

TEST(XlsxSave, AFolderThatCannotBeWrittenLeavesNoTrace) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
    TempDir dir;
    const std::string path = CopyFixture(dir, "calc_example.xlsx");
    const std::string original = ReadAll(path);
    XlsxWorkbook wb;
    MustLoad(wb, path);
    wb.WriteCell(2, 5, "1");
    ASSERT_EQ(::chmod(dir.Dir().c_str(), 0555), 0);
    std::string error;
    EXPECT_FALSE(wb.Save(error));
    EXPECT_FALSE(error.empty());
    ::chmod(dir.Dir().c_str(), 0755);
    EXPECT_EQ(ReadAll(path), original);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"calc_example.xlsx"});
}

// ---- hostile sizes ---------------------------------------------------------------------------

// A zip entry of size bytes of blanks, produced as libzip asks for them, so that a large part
// is packed without holding it in memory.
struct Blanks {
    zip_uint64_t Size = 0, Done = 0;
    static zip_int64_t Callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
        auto* b = static_cast<Blanks*>(self);
        switch (cmd) {
            case ZIP_SOURCE_OPEN:
                b->Done = 0;
                return 0;
            case ZIP_SOURCE_READ: {
                const zip_uint64_t n = std::min(length, b->Size - b->Done);
                std::memset(data, ' ', n);
                b->Done += n;
                return static_cast<zip_int64_t>(n);
            }
            case ZIP_SOURCE_STAT: {
                auto* st = static_cast<zip_stat_t*>(data);
                zip_stat_init(st);
                st->size = b->Size;
                st->valid |= ZIP_STAT_SIZE;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_CLOSE:
            case ZIP_SOURCE_FREE:
                return 0;
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(nullptr, data, length);
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                      ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                      ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
            default:
                return -1;
        }
    }
};

// A sound workbook whose sheet, or an extra part, is followed by size blanks.
void WriteBomb(const std::string& path, const std::string& entry, zip_uint64_t size) {
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(za, nullptr);
    const Parts parts = MinimalWorkbook("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
    for (const auto& [name, content] : parts) {
        if (name == entry) continue;
        zip_source_t* s = zip_source_buffer(za, content.data(), content.size(), 0);
        ASSERT_GE(zip_file_add(za, name.c_str(), s, 0), 0);
    }
    Blanks blanks{size, 0};
    zip_source_t* s = zip_source_function(za, &Blanks::Callback, &blanks);
    ASSERT_GE(zip_file_add(za, entry.c_str(), s, 0), 0);
    ASSERT_EQ(zip_close(za), 0);
}

// The current and the peak resident memory of this process, in KiB (from /proc).
void Memory(long& current, long& peak) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) current = std::stol(line.substr(6));
        if (line.rfind("VmHWM:", 0) == 0) peak = std::stol(line.substr(6));
    }
}

// Lets this process's address space grow only so many MiB above what it holds now.
[[maybe_unused]] bool LimitAddressSpace(long moreMiB) {
    long size = 0;  // KiB
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) size = std::stol(line.substr(7));
    const rlim_t limit = static_cast<rlim_t>(size + moreMiB * 1024) * 1024;
    const rlimit lim{limit, limit};
    return ::setrlimit(RLIMIT_AS, &lim) == 0;
}

TEST(XlsxPackage, AWorkbookBombIsRefusedAsTooLargeBeforeItIsUnpacked) {
    TempDir dir;
    struct Case {
        const char* entry;
        zip_uint64_t size;
    } const cases[] = {
        {"xl/worksheets/sheet1.xml", 300ull << 20},  // beyond the size of any part
        {"xl/worksheets/sheet1.xml", 24ull << 20},   // packed a thousand times smaller
        {"xl/media/blank.bin", 24ull << 20},         // a part the program never reads as XML
    };
    for (const auto& c : cases) {
        const std::string path = dir.File("bomb.xlsx");
        WriteBomb(path, c.entry, c.size);
        ASSERT_LT(std::filesystem::file_size(path), 1u << 20);
        // The peak is measured from here on, where the kernel allows it to be reset.
        malloc_trim(0);
        std::ofstream clear("/proc/self/clear_refs");
        const bool reset = static_cast<bool>(clear << "5" << std::flush);
        long before = 0, peak = 0, unused = 0;
        Memory(before, unused);
        const std::string error = LoadError(path);
        Memory(unused, peak);
        EXPECT_NE(error.find("слишком велика"), std::string::npos) << error;
        EXPECT_NE(error.find(c.entry), std::string::npos) << error;
        if (reset) {
            EXPECT_LT(peak - before, 8 * 1024) << "KiB more at the peak, " << c.entry;
        }
    }
}

TEST(XlsxPackage, SavingALargeSheetDoesNotHoldItsText) {
    // The changed sheet goes into the package packed as it is written: the save needs a few times
    // the packed size, not the size of the text on top of the parsed sheet.
#if defined(__SANITIZE_ADDRESS__) || KV_HAS_ASAN
    GTEST_SKIP() << "the sanitizer's allocator keeps freed blocks, so resident memory says nothing";
#endif
    TempDir dir;
    const std::string path = dir.File("rows.xlsx");
    std::string rows;
    for (int r = 1; r <= 40000; ++r) {
        const std::string n = std::to_string(r);
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"B" + n +
                "\" t=\"inlineStr\"><is><t>Person " + n + "</t></is></c></row>";
    }
    const long textKiB = static_cast<long>(rows.size() / 1024);
    ASSERT_TRUE(test::MakeZip(path, MinimalWorkbook(rows)));
    std::string().swap(rows);
    // In a child process, so that the heap it leaves grown does not change what later tests of
    // memory see.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        XlsxWorkbook wb;
        std::string error;
        if (!wb.Load(path, error)) ::_exit(1);
        wb.WriteCell(1, 3, "1");
        malloc_trim(0);
        std::ofstream clear("/proc/self/clear_refs");
        const bool reset = static_cast<bool>(clear << "5" << std::flush);
        long before = 0, peak = 0, unused = 0;
        Memory(before, unused);
        if (!wb.Save(error)) ::_exit(2);
        Memory(unused, peak);
        // Held as text, the sheet alone would exceed this; packed, with the package built
        // beside it, it takes about half.
        if (reset && peak - before >= textKiB * 3 / 4) ::_exit(3);
        XlsxWorkbook back;
        if (!back.Load(path, error)) ::_exit(4);
        // Spaces are not read.
        ::_exit(back.ReadCell(40000, 2) == "Person40000" && back.ReadCell(1, 3) == "1" ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: not loaded, 2: not saved, 3: the save's peak is 3/4 of the sheet's text (" << textKiB
        << " KiB) or more, 4: not loaded again, 5: other values read back";
}

TEST(XlsxPackage, AWorkbookTooLargeForTheMemoryLeftIsRefusedBeforeItIsUnpacked) {
    // A sheet of 24 MB, within every limit of the package, in a process that may take only a
    // little more than that: it is refused from the sizes alone, with what it needs and what
    // there is, before anything is unpacked.
#if defined(__SANITIZE_ADDRESS__) || KV_HAS_ASAN
    GTEST_SKIP() << "an address-space limit does not go with the sanitizer's shadow memory";
#else
    TempDir dir;
    const std::string path = dir.File("large.xlsx");
    {
        std::string rows;
        for (int r = 1; rows.size() < (24u << 20); ++r) {
            const std::string n = std::to_string(r);
            rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"B" + n +
                    "\" t=\"inlineStr\"><is><t>Person " + n + "</t></is></c></row>";
        }
        ASSERT_TRUE(test::MakeZip(path, MinimalWorkbook(rows)));
    }
    const std::string before = ReadAll(path);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        malloc_trim(0);
        if (!LimitAddressSpace(32)) ::_exit(4);
        std::ofstream clear("/proc/self/clear_refs");
        const bool reset = static_cast<bool>(clear << "5" << std::flush);
        long rss = 0, peak = 0, unused = 0;
        Memory(rss, unused);
        XlsxWorkbook wb;
        std::string error;
        const bool loaded = wb.Load(path, error);
        Memory(unused, peak);
        const std::string text = Cp1251ToUtf8(error);
        if (loaded) ::_exit(3);
        if (text.find("Недостаточно памяти") == std::string::npos ||
            text.find("нужно около") == std::string::npos)
            ::_exit(1);
        ::_exit(reset && peak - rss > 8 * 1024 ? 2 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: another message, 2: unpacked before refusing, 3: it loaded, 4: no limit";
    EXPECT_EQ(ReadAll(path), before);
#endif
}

TEST(XlsxPackage, OutOfMemoryIsReportedAsSuchNotAsDamage) {
#if defined(__SANITIZE_ADDRESS__) || KV_HAS_ASAN
    GTEST_SKIP() << "an address-space limit does not go with the sanitizer's shadow memory";
#else
    TempDir dir;
    const std::string path = dir.File("rows.xlsx");
    std::string rows;
    for (int r = 1; r <= 60000; ++r) {
        const std::string n = std::to_string(r);
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"B" + n +
                "\" t=\"inlineStr\"><is><t>x</t></is></c></row>";
    }
    ASSERT_TRUE(test::MakeZip(path, MinimalWorkbook(rows)));
    std::string().swap(rows);
    // In a child process whose address space ends not far above what it holds: the sheet's
    // text fits, its parsed form does not.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!LimitAddressSpace(24)) ::_exit(4);
        XlsxWorkbook wb;
        std::string error;
        const bool loaded = wb.Load(path, error);
        const std::string text = Cp1251ToUtf8(error);
        ::_exit(loaded ? 3 : text.find("Недостаточно памяти") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: another message, 3: it loaded, 4: no limit";
#endif
}

}  // namespace
}  // namespace kv
