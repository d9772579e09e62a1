// kronvel-cli killed at a random moment while it writes its results: the target is always the
// complete old file or the complete new one, and nothing else is left in its folder.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "calendar/datetext.h"
#include "cli/cli_fixture.h"
#include "text/cp1251.h"
#include "xlsx/xlsx.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

#if KV_CLI_ASAN
constexpr int kScale = 1;  // the sanitizers make every run several times slower
#else
constexpr int kScale = 2;
#endif
constexpr int kTrials = 20;

// The parts of a zip package by name, read with their checksums checked; empty when the bytes
// are no complete package.
std::map<std::string, std::string> ZipParts(const std::string& bytes) {
    std::map<std::string, std::string> parts;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* zip =
        source ? zip_open_from_source(source, ZIP_CHECKCONS | ZIP_RDONLY, &error) : nullptr;
    zip_error_fini(&error);
    if (!zip) {
        if (source) zip_source_free(source);
        return parts;
    }
    bool whole = true;
    for (zip_int64_t i = 0, n = zip_get_num_entries(zip, 0); i < n && whole; ++i) {
        zip_file_t* file = zip_fopen_index(zip, i, 0);
        std::string content;
        char block[65536];
        zip_int64_t got = 0;
        while (file && (got = zip_fread(file, block, sizeof block)) > 0)
            content.append(block, static_cast<std::size_t>(got));
        whole = file && got == 0;
        if (file) zip_fclose(file);
        parts[zip_get_name(zip, i, 0)] = std::move(content);
    }
    zip_discard(zip);
    if (!whole) parts.clear();
    return parts;
}

// The same file: byte for byte, or for a workbook part for part (each save stamps the parts it
// writes with the time of the save).
bool SameFile(const std::string& name, const std::string& a, const std::string& b) {
    if (a == b) return true;
    if (name.size() < 5 || name.substr(name.size() - 5) != ".xlsx") return false;
    const auto parts = ZipParts(a);
    return !parts.empty() && parts == ZipParts(b);
}

class KillCli : public kv::testing::CliTest {
  protected:
    KillCli() : CliTest("kv_kill_cli_") {}

    void SetUp() override {
        CliTest::SetUp();
        fs::create_directories(dir_ / "pristine");
        std::random_device device;
        seed_ = device();
        random_.seed(seed_);
        RecordProperty("seed", std::to_string(seed_));
    }

    std::string Pristine(const std::string& name) const {
        return (dir_ / "pristine" / name).string();
    }
    std::string Work(const std::string& name) const { return (dir_ / "work" / name).string(); }

    // The work folder as the pristine one: inputs, old target, settings.
    void Reset() const {
        fs::remove_all(dir_ / "work");
        fs::copy(dir_ / "pristine", dir_ / "work", fs::copy_options::recursive);
    }

    // Every file of the work folder with its bytes.
    std::map<std::string, std::string> Files() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(dir_ / "work"))
            files[entry.path().filename().string()] = Read(entry.path().string());
        return files;
    }

    pid_t Start(const std::vector<std::string>& args) const {
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::vector<char*> argv;
            std::string program = KV_CLI_PATH;
            argv.push_back(program.data());
            std::vector<std::string> copy = args;
            for (auto& arg : copy) argv.push_back(arg.data());
            argv.push_back(nullptr);
            if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr))
                ::_exit(127);
            ::execv(KV_CLI_PATH, argv.data());
            ::_exit(127);
        }
        return pid;
    }
    static int WaitFor(pid_t pid) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0) {
        }
        return status;
    }

    // Runs the command once to the end (the new files), then kTrials times killed after a random
    // part of that run's time, each time from the pristine folder. After every kill each file of
    // the folder must be one the folder held before the run or after a complete run, with the
    // same bytes; nothing else may be there. A file named in keyByKey is written once per key,
    // each time whole: it may also hold any mixture of the old and the new lines.
    void KillAtRandomMoments(const std::vector<std::string>& args,
                             const std::set<std::string>& keyByKey = {}) {
        Reset();
        const auto old = Files();
        const auto begun = Clock::now();
        const int status = WaitFor(Start(args));
        const auto duration = Clock::now() - begun;
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the complete run failed";
        const auto complete = Files();
        ASSERT_NE(old, complete) << "the run changed nothing";

        int killedWhileRunning = 0;
        for (int trial = 0; trial < kTrials; ++trial) {
            Reset();
            const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(duration) *
                               std::uniform_real_distribution<double>(0.0, 1.0)(random_);
            const pid_t pid = Start(args);
            std::this_thread::sleep_for(delay);
            ::kill(pid, SIGKILL);
            if (WIFSIGNALED(WaitFor(pid))) ++killedWhileRunning;
            std::vector<std::string> marked;
            for (const auto& [name, bytes] : Files()) {
                // A temporary file under a name that marks it as the program's own may outlive a
                // kill where the system offers no unnamed one; the next save must remove it.
                // The data folder's lock of a run killed while holding it: the next run takes
                // it over at once and leaves none.
                if (name == "Kronvel.lock" ||
                    (name.front() == '.' && name.find(".kronvel-") != std::string::npos)) {
                    marked.push_back(name);
                    continue;
                }
                const auto before = old.find(name);
                const auto after = complete.find(name);
                const bool asBefore = before != old.end() && SameFile(name, before->second, bytes);
                const bool asAfter =
                    after != complete.end() && SameFile(name, after->second, bytes);
                if (keyByKey.count(name) && before != old.end() && after != complete.end()) {
                    EXPECT_TRUE(MixesLines(bytes, before->second, after->second))
                        << "trial " << trial << ": " << name << " is damaged:\n"
                        << bytes;
                    continue;
                }
                EXPECT_TRUE(asBefore || asAfter)
                    << "trial " << trial << " after " << delay.count() << " us: " << name
                    << (before == old.end() && after == complete.end()
                            ? " is a file no complete run leaves"
                            : " is neither the old nor the new file")
                    << " (seed " << seed_ << ")";
            }
            if (!marked.empty()) {
                const int again = WaitFor(Start(args));
                EXPECT_TRUE(WIFEXITED(again) && WEXITSTATUS(again) == 0) << "trial " << trial;
                for (const auto& name : marked)
                    EXPECT_FALSE(fs::exists(Work(name)))
                        << "trial " << trial << ": " << name << " outlived the next run (seed "
                        << seed_ << ")";
            }
        }
        RecordProperty("killed_while_running", std::to_string(killedWhileRunning));
    }

    // Whole CR LF lines, each one of the old or of the new file.
    static bool MixesLines(const std::string& bytes, const std::string& old,
                           const std::string& now) {
        if (!bytes.empty() && bytes.substr(bytes.size() - 2) != "\r\n") return false;
        std::set<std::string> known;
        for (const std::string* text : {&old, &now})
            for (std::size_t at = 0, end; (end = text->find("\r\n", at)) != std::string::npos;
                 at = end + 2)
                known.insert(text->substr(at, end - at));
        for (std::size_t at = 0, end; (end = bytes.find("\r\n", at)) != std::string::npos;
             at = end + 2)
            if (!known.count(bytes.substr(at, end - at))) return false;
        return true;
    }

    unsigned seed_ = 0;
    std::mt19937 random_;
};

TEST_F(KillCli, BatchOutput) {
    std::string lines;
    for (int i = 0; i < 50000 * kScale; ++i)
        lines += std::to_string(i) + " 01.03.2001 " + std::to_string(i % 365) + "\r\n";
    Write("pristine/batch.txt", lines);
    Write("pristine/result.txt", "an older result\r\n");
    KillAtRandomMoments({"batch", "--dir", Work(""), "-o", Work("result.txt"), Work("batch.txt")});
}

TEST_F(KillCli, ProtocolOutput) {
    std::string lines;
    for (int i = 0; i < 25000 * kScale; ++i)
        lines += i % 2 ? "    1  01.01.2000  31.12.2000   +1.5:>\r\n"
                       : "!   2  00.00.0000  00.00.0000   +1.0:>      0     5/03/07\r\n";
    Write("pristine/protocol.txt", lines);
    Write("pristine/result.txt", "an older result\r\n");
    KillAtRandomMoments({"protocol", "-o", Work("result.txt"), Work("protocol.txt")});
}

// The workbook is both the input and the target; the backup and the settings file are written
// in the same run.
TEST_F(KillCli, SheetWorkbook) {
    const std::string book = Pristine("book.xlsx");
    fs::copy_file(std::string(KV_TEST_DATA_DIR) + "/xlsx/service_example.xlsx", book);
    {
        kv::XlsxWorkbook wb;
        std::string error;
        ASSERT_TRUE(wb.Load(book, error)) << kv::Cp1251ToUtf8(error);
        for (int r = 1; r <= 8; ++r)
            for (int c = 1; c <= 9; ++c) wb.WriteCell(r, c, "");
        const int rows = 1500 * kScale;
        for (int i = 1; i <= rows; ++i) {
            const kv::Date start{static_cast<kv::u16>(1970 + i % 40),
                                 static_cast<kv::u16>(1 + i % 12),
                                 static_cast<kv::u16>(1 + i % 28)};
            wb.WriteCell(i + 1, 1, std::to_string(i % 6));
            wb.WriteCell(i + 1, 3, "'" + kv::DateToText(start));
            wb.WriteCell(i + 1, 4, "'01.01.2020");
        }
        wb.WriteCell(rows + 2, 1, "#end");
        ASSERT_TRUE(wb.Save(error)) << kv::Cp1251ToUtf8(error);
    }
    Write("pristine/Kronvel.ini", "[Excel-1]\r\nMaxLinesForCalc=100000\r\nLineStart=2\r\n");
    // The settings file gets the batch's range keys one by one.
    KillAtRandomMoments({"sheet", "service", "--dir", Work(""), Work("book.xlsx")},
                        {"Kronvel.ini"});
}

// Filling a year file keeps every line it does not know; many of them make the fill take a while.
TEST_F(KillCli, HolidaysFill) {
    if (RunCli("holidays", "show --dir " + Quoted("pristine") + " 2024") == 2 &&
        err_.find("неизвестная команда") != std::string::npos)
        GTEST_SKIP() << "this kronvel-cli has no holidays command";
    std::string lines = "01:> 1 2\r\n";
    for (int i = 0; i < 50000 * kScale; ++i)
        lines += "; a note the program keeps " + std::to_string(i) + "\r\n";
    Write("pristine/YE2024.ckv", lines);
    KillAtRandomMoments({"holidays", "fill", "--dir", Work(""), "2024"});
}

}  // namespace
