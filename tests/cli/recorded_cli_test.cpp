// The text batch, the protocol and both worksheet batches over fixed inputs (tests/data/guard),
// compared byte for byte with the outputs recorded there by this program before its batches
// were made faster. A difference is a changed result, never a reason to record again.
//
// Each record holds the exit status, the output (the -o file or standard output; for a workbook
// every part of the stored file, by name) and, for the text batch, the lines that report a
// calculation's message. KV_RECORD=1 writes the records instead of comparing: that is how they
// were made.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "spreadsheet/xlsx_helpers.h"

namespace kv::testing {
namespace {

namespace fs = std::filesystem;

const std::string kGuard = std::string(KV_TEST_DATA_DIR) + "/guard/";

struct RecordedRun {
    std::string Record;   // the file under tests/data/guard/recorded/
    std::string Command;  // batch, protocol, sheet
    std::string Options;  // before the input
    std::string Input;    // a file of tests/data/guard
    bool ToFile = true;   // -o OUT (text commands only)
};

// The text batch under every rule with the holidays on and off, to a file and to standard output,
// and a result saved earlier; the protocol; the calculator's worksheet under four choices and the
// length-of-service worksheet.
const std::vector<RecordedRun>& Runs() {
    static const std::vector<RecordedRun> runs = [] {
        std::vector<RecordedRun> r;
        for (int rule = -1; rule <= 3; ++rule)
            for (const bool holidays : {true, false}) {
                const std::string name = "batch-rule" + std::to_string(rule) +
                                         (holidays ? "-holidays" : "-noholidays") + ".txt";
                r.push_back({name, "batch",
                             "--rule " + std::to_string(rule) +
                                 (holidays ? " --holidays" : " --no-holidays"),
                             "batch.txt"});
            }
        r.push_back({"batch-stdout.txt", "batch", "--rule 3", "batch.txt", false});
        r.push_back({"batch-saved.txt", "batch", "--rule 1", "batch-saved.txt"});
        r.push_back({"protocol.txt", "protocol", "", "protocol.txt"});
        r.push_back({"protocol-stdout.txt", "protocol", "", "protocol.txt", false});
        r.push_back({"sheet-calc-rule1-holidays.txt", "sheet calc", "--rule 1", "calc.xlsx"});
        r.push_back({"sheet-calc-rule3-holidays.txt", "sheet calc", "--rule 3", "calc.xlsx"});
        r.push_back({"sheet-calc-rule0-noholidays.txt", "sheet calc", "--rule 0 --no-holidays",
                     "calc.xlsx"});
        r.push_back({"sheet-calc-rule-1.txt", "sheet calc", "--rule -1", "calc.xlsx"});
        r.push_back({"sheet-service.txt", "sheet service", "", "service.xlsx"});
        return r;
    }();
    return runs;
}

class RecordedOutputs : public CliTest, public ::testing::WithParamInterface<RecordedRun> {
  protected:
    RecordedOutputs() : CliTest("kv_recorded_") {}
    // A parameterised test's name holds a "/": the folder lies inside one of its own.
    void TearDown() override {
        CliTest::TearDown();
        std::error_code ec;
        fs::remove(dir_.parent_path(), ec);
    }

    // A data folder with the year files of the fixture (2024-2026; the years around them have
    // none) and the worksheet range keys raised above the sheets' last rows.
    std::string DataFolder() {
        const std::string data = Path("data");
        fs::create_directories(data);
        for (const auto& e : fs::directory_iterator(kGuard + "data"))
            fs::copy_file(e.path(), fs::path(data) / e.path().filename());
        Write("data/Kronvel.ini",
              "[Excel]\r\nMaxLinesForCalc=1000\r\n[Excel-1]\r\nMaxLinesForCalc=1000\r\n");
        return data;
    }

    // The record of a run as the test compares it.
    std::string RecordOf(const RecordedRun& run) {
        const std::string data = DataFolder();
        const std::string input = Path(run.Input);
        fs::copy_file(kGuard + run.Input, input);
        const bool sheet = run.Command.rfind("sheet", 0) == 0;
        // The protocol needs no data folder.
        std::string arguments =
            (run.Command == "protocol" ? std::string() : "--dir '" + data + "' ") + run.Options;
        if (!sheet && run.ToFile) arguments += " -o '" + Path("out") + "'";
        arguments += " '" + input + "'";
        const int status = RunCli(run.Command, arguments);

        std::ostringstream record;
        record << "exit " << status << "\n";
        if (sheet) {
            auto parts = test::ReadZip(input);
            std::sort(parts.begin(), parts.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
            for (const auto& [name, entry] : parts)
                record << "---- " << name << " (" << entry.Content.size() << ")\n"
                       << entry.Content << "\n";
        } else {
            record << "---- output\n" << (run.ToFile ? Read(Path("out")) : out_);
        }
        // The messages of calculated lines name the input; its folder differs from run to run.
        if (run.Command == "batch") {
            record << "---- messages\n";
            std::istringstream err(err_);
            for (std::string line; std::getline(err, line);) {
                if (line.find(": строка ") == std::string::npos) continue;
                for (std::size_t at; (at = line.find(input)) != std::string::npos;)
                    line.replace(at, input.size(), run.Input);
                record << line << "\n";
            }
        }
        return record.str();
    }
};

TEST_P(RecordedOutputs, AreAsRecorded) {
    const RecordedRun& run = GetParam();
    const std::string record = RecordOf(run);
    const std::string path = kGuard + "recorded/" + run.Record;
    if (const char* r = std::getenv("KV_RECORD"); r && std::string(r) == "1") {
        fs::create_directories(kGuard + "recorded");
        std::ofstream(path, std::ios::binary) << record;
        GTEST_SKIP() << "recorded " << path;
    }
    ASSERT_TRUE(fs::exists(path)) << path;
    const std::string expected = Read(path);
    if (record == expected) return;
    // Name the first line that differs rather than print both records.
    std::size_t line = 1, at = 0;
    while (at < record.size() && at < expected.size() && record[at] == expected[at]) {
        if (record[at] == '\n') ++line;
        ++at;
    }
    const auto around = [at](const std::string& s) {
        const std::size_t from = s.rfind('\n', at == 0 ? 0 : at - 1);
        const std::size_t start = from == std::string::npos ? 0 : from + 1;
        return s.substr(start, std::min<std::size_t>(200, s.size() - start));
    };
    FAIL() << run.Record << " differs from line " << line << " on (" << record.size() << " bytes, "
           << expected.size() << " recorded):\n  now:      " << around(record)
           << "\n  recorded: " << around(expected);
}

INSTANTIATE_TEST_SUITE_P(Guard, RecordedOutputs, ::testing::ValuesIn(Runs()), [](const auto& info) {
    std::string name = info.param.Record;
    name = name.substr(0, name.rfind('.'));
    std::replace_if(
        name.begin(), name.end(),
        [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
});

}  // namespace
}  // namespace kv::testing
