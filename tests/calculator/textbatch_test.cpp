// The text-file batch: reading data lines, the decision between the three modes, the result
// table, messages per line, saved results calculated again, hostile input.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "calculator/calc.h"
#include "calculator/textbatch.h"
#include "holidays/kvcalendar.h"
#include "temp_folder.h"
#include "text/cp1251.h"
#include "text/textfile.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

using Lines = std::vector<std::string>;

// Owns a fresh folder for one test and removes it with all its content at the end. Do not copy an
// object of this class: each copy would remove the same folder.
class TempFolder {
  public:
    TempFolder() {
        const std::string dir = kv::testing::MakeTempFolder("kv_textbatch_");
        // The bytes go through u8string so that the path is read as UTF-8 on every platform; a
        // narrow string would be taken in the system's own encoding.
        path_ = fs::path(std::u8string(dir.begin(), dir.end()));
    }
    ~TempFolder() {
        // The error_code form keeps a failed removal from throwing out of the destructor, which
        // would end the whole test program.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string Dir() const {
        const std::u8string dir = path_.generic_u8string();
        // The closing slash is part of the result because callers join file names to it by simple
        // concatenation.
        return std::string(dir.begin(), dir.end()) + "/";
    }
    void Write(const std::string& name, const std::string& bytes) const {
        std::string error;
        // ASSERT_TRUE needs a function that returns void, and it leaves only this function; the
        // test itself runs on after a failed write.
        ASSERT_TRUE(WriteFileAtomic(Dir() + name, bytes, error)) << error;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(path_)) {
            const std::u8string name = e.path().filename().u8string();
            names.emplace_back(name.begin(), name.end());
        }
        // Directory order is unspecified, so the names are sorted to make two listings comparable.
        // Only names are compared, not what the files hold.
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    fs::path path_;
};

// Line counts from 1 in the input as it was passed in, before any heading lines are put in front.
struct Reported {
    std::size_t Line;
    CalcMessageId Id;
};

// A batch run without a window: the same calculator the command line uses.
class BatchRun {
  public:
    BatchRun(int rule, bool withoutHolidays, const std::string& dir)
        : calendar_(Date{2024, 1, 15}, dir) {
        // Set before the calculator is built, so that no calculation can write year files into the
        // test's folder.
        calendar_.ReadOnly = true;
        calendar_.HolidayYesAutoSaveToFile = false;
        CalcChoices choices;
        choices.Rule = rule;
        choices.WithoutHolidays = withoutHolidays;
        // The callback captures this, so a BatchRun has to stay where it was built. The calendar
        // is declared before the calculator and so outlives it when both are destroyed.
        calculator_ = std::make_unique<FieldsBatchCalculator>(
            choices, calendar_, [this](std::size_t line, const CalcMessage& m) {
                reported.push_back({line, m.Id});
            });
    }
    // Gives the number of data lines that were calculated. Lines marked "-> Error" are not in it,
    // but lines whose calculation ended in a message are.
    std::size_t Run(Lines& lines) { return CalcTextBatch(lines, *calculator_); }
    FieldsBatchCalculator& Calculator() { return *calculator_; }
    kvCalendar& Calendar() { return calendar_; }

    std::vector<Reported> reported;

  private:
    kvCalendar calendar_;
    std::unique_ptr<FieldsBatchCalculator> calculator_;
};

// Three heading lines go in front, so line i of the body is found at index i + 3; the tests that
// look at lines[3] rely on this.
Lines Framed(Lines body) {
    Lines all = BatchHeadingLines();
    all.insert(all.end(), body.begin(), body.end());
    all.push_back(BatchClosingLine());
    return all;
}

// ---- reading lines ------------------------------------------------------------------------

TEST(TextBatchLines, DataLineStartsWithADigitAfterBlanks) {
    // Only spaces are skipped in front: a tab or a minus sign before the number makes the line a
    // plain one that passes through unchanged.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"1 01.03.2001 10", true},
        {"   7", true},
        {"0", true},
        {"", false},
        {"    ", false},
        {"' 1 01.03.2001", false},
        {"* note", false},
        {"; 2 x", false},
        {"x 1", false},
        {"\t1 01.03.2001", false},
        {"-1 01.03.2001", false},
        {"=====", false},
    };
    for (const auto& [line, data] : cases) EXPECT_EQ(IsBatchDataLine(line), data) << line;
}

TEST(TextBatchLines, FieldsAreSplitAtRunsOfBlanks) {
    // The fields are taken by position: number, Date1, count, Date2; whatever follows the fourth
    // is dropped.
    const BatchLineFields f = ReadBatchLine("  12   01.03.2001    -10   31.03.2001  extra words");
    EXPECT_EQ(f.Number, 12);
    EXPECT_EQ(f.Date1, "01.03.2001");
    EXPECT_EQ(f.DayCount, "10");
    EXPECT_EQ(f.Date2, "31.03.2001");

    const BatchLineFields shortLine = ReadBatchLine("3");
    EXPECT_EQ(shortLine.Number, 3);
    EXPECT_EQ(shortLine.Date1, "");
    // A missing count reads as "0", which means "not given" to the batch, while a missing date
    // stays empty.
    EXPECT_EQ(shortLine.DayCount, "0");
    EXPECT_EQ(shortLine.Date2, "");
}

TEST(TextBatchLines, NumberIsTheValueOfItsLeadingDigits) {
    const std::vector<std::pair<std::string, std::int32_t>> cases = {
        {"12abc x", 12},
        {"007 x", 7},
        {"1.5 x", 1},
        {"2147483647 x", 2147483647},
        {"99999999999999999999 x", 2147483647},
    };
    for (const auto& [line, number] : cases) EXPECT_EQ(ReadBatchLine(line).Number, number) << line;
}

// The sign is dropped, and anything but a whole number that fits 32 bits becomes "0". The smallest
// 32-bit value still gives 2147483648, which no signed 32-bit number can hold, so the sign has to
// be removed in a wider type or in the text.
TEST(TextBatchLines, DayCountOnlyFromACleanWholeNumber) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"10", "10"}, {"-10", "10"}, {"+7", "7"},          {"007", "7"},
        {"-0", "0"},  {"12.5", "0"}, {"abc", "0"},         {"10d", "0"},
        {"1e3", "0"}, {"-", "0"},    {"99999999999", "0"}, {"-2147483648", "2147483648"},
    };
    for (const auto& [field, count] : cases)
        EXPECT_EQ(ReadBatchLine("1 01.03.2001 " + field).DayCount, count) << field;
}

TEST(TextBatchLines, ResultLineLayout) {
    // The number and the count are right-aligned to four places, the dates are written as they
    // stand, and one blank separates the fields.
    EXPECT_EQ(BatchResultLine(1, {"01.03.2001", "10", "10.03.2001", ""}, false),
              "   1 01.03.2001   10 10.03.2001");
    EXPECT_EQ(BatchResultLine(4, {"01.03.2001", "0", "01.03.2001", ""}, true),
              "   4 01.03.2001    0 01.03.2001 -> Error");
    // Wider values are not cut; copied dates keep their form.
    EXPECT_EQ(BatchResultLine(12345, {"1.3.01", "123456", "?", ""}, false),
              "12345 1.3.01 123456 ?");
    // Empty dates still keep their separating blanks, and a count that is no number is written as
    // 0.
    EXPECT_EQ(BatchResultLine(5, {"", "abc", "", ""}, true), "   5     0  -> Error");
}

TEST(TextBatchLines, HeadingAndClosingLines) {
    // The first heading line and the closing line both start with "=", and that is how a saved
    // table is recognised and not framed a second time.
    EXPECT_EQ(BatchHeadingLines(),
              (Lines{std::string(32, '='), KV_TEXT("Nп/п|  Дата1   |Дней|  Дата2   |"),
                     "----+----------+----+-----------"}));
    EXPECT_EQ(BatchClosingLine(), std::string(32, '='));
}

// ---- the batch over all days ---------------------------------------------------------------

class TextBatchAllDays : public ::testing::Test {
  protected:
    // Must stay declared before run, whose initializer already uses the folder. It holds no year
    // files, and the rule here leaves out no day.
    TempFolder folder;
    BatchRun run{rrAllDays, false, folder.Dir()};
};

TEST_F(TextBatchAllDays, WorkedExamples) {
    Lines lines = {
        "' the examples",
        "1 01.03.2001 10",
        "2 01.03.2001 0 31.03.2001",
        "3 x 5 10.03.2001",
        "4 01.03.2001",
        "5 01.03.2001 -10",
        "6 01.03.2001 0 01.02.2001",
        "",
        "; a comment and some text",
    };
    EXPECT_EQ(run.Run(lines), 5u);
    EXPECT_EQ(lines, Framed({
                         "' the examples",
                         "   1 01.03.2001   10 10.03.2001",
                         "   2 01.03.2001   31 31.03.2001",
                         "   3 06.03.2001    5 10.03.2001",
                         "   4 01.03.2001    0 01.03.2001 -> Error",
                         "   5 01.03.2001   10 10.03.2001",
                         "   6 01.03.2001    0 01.02.2001",
                         "",
                         "; a comment and some text",
                     }));
    // Only line 6 (Date2 before Date1) reports, once, with its line in the input file.
    ASSERT_EQ(run.reported.size(), 1u);
    EXPECT_EQ(run.reported[0].Line, 7u);
    EXPECT_EQ(run.reported[0].Id, CalcMessageId::M3);
    // The calculator keeps the last data line's values and mode.
    EXPECT_EQ(run.Calculator().Choices().Mode, cmDays);
    EXPECT_EQ(run.Calculator().CurrentFields().Date2, "01.02.2001");
}

TEST_F(TextBatchAllDays, DecisionTable) {
    // A usable Date1 with a count gives Date2, two dates without a count give the count, and Date2
    // with a count gives Date1. With a single date it is copied to the other side, and with none
    // the fields stay as read; both of these are marked and not calculated.
    Lines lines = {
        "0===",
        "7 x 5 y",                        // no valid date: marked, fields as read
        "8 x 0 10.03.2001",               // Date2 alone: copied into Date1, marked
        "9 01.01.1500 5",                 // a date before 1583 is not a valid date
        "10 01.03.01 10",                 // two-digit year: kept as typed, result in full
        "11 01.03.2001 5 31.12.2001",     // a count wins over Date2
        "12 x 10 05.01.1583",             // Date1 would fall before 1583: the calculation reports
        "13 01.03.2001 12.5 31.03.2001",  // no clean count: the count is found
    };
    EXPECT_EQ(run.Run(lines), 4u);
    EXPECT_EQ(lines, Framed({
                         "   0     0  -> Error",
                         "   7 x    5 y -> Error",
                         "   8 10.03.2001    0 10.03.2001 -> Error",
                         "   9 01.01.1500    5  -> Error",
                         "  10 01.03.01   10 10.03.2001",
                         "  11 01.03.2001    5 05.03.2001",
                         "  12 ?   10 05.01.1583",
                         "  13 01.03.2001   31 31.03.2001",
                     }));
    ASSERT_EQ(run.reported.size(), 1u);
    EXPECT_EQ(run.reported[0].Line, 7u);
    EXPECT_EQ(run.reported[0].Id, CalcMessageId::Range);
}

TEST_F(TextBatchAllDays, EmptyFileAndEmptyLine) {
    Lines empty;
    // A file without lines gets no frame at all, while a file with one empty line gets the full
    // one.
    EXPECT_EQ(run.Run(empty), 0u);
    EXPECT_TRUE(empty.empty());

    Lines one = {""};
    EXPECT_EQ(run.Run(one), 0u);
    EXPECT_EQ(one, Framed({""}));
}

TEST_F(TextBatchAllDays, FramesOnlyWhereMissing) {
    // A first line of equals signs: no heading; the closing line still comes when the last line
    // lacks it.
    Lines headed = {"= mine", "1 01.03.2001 2"};
    run.Run(headed);
    EXPECT_EQ(headed, (Lines{"= mine", "   1 01.03.2001    2 02.03.2001", BatchClosingLine()}));

    // Blanks in front of "=" do not count as a frame.
    Lines indented = {" ====", "===="};
    run.Run(indented);
    // Three heading lines and the two given ones: the last line already starts with "=" and serves
    // as the closing line.
    EXPECT_EQ(indented.size(), 5u);
    EXPECT_EQ(indented[3], " ====");
    EXPECT_EQ(indented.back(), "====");
}

TEST_F(TextBatchAllDays, SavedResultCalculatedAgainGivesTheSameLines) {
    Lines lines = {"1 01.03.2001 10", "2 01.03.2001 0 31.03.2001", "3 x 5 10.03.2001",
                   "4 01.03.2001",    "6 01.03.2001 0 01.02.2001", "text"};
    run.Run(lines);
    // Saved as the dialog saves it, read back as the batch reads a file.
    Lines again = SplitLines(JoinLinesCrLf(lines));
    // Guards the second pass: the saved text must come back without an extra empty line at its
    // end, or that pass would add another closing line.
    ASSERT_EQ(again, lines);
    run.Run(again);
    Lines expected = lines;
    // The marked line now holds two equal dates: a count of 1, no mark.
    expected[6] = "   4 01.03.2001    1 01.03.2001";
    EXPECT_EQ(again, expected);
}

TEST_F(TextBatchAllDays, PendingEventsRunAfterEveryLine) {
    class CountingCalculator : public BatchCalculator {
      public:
        // Passes each call on to the real calculator, so the batch runs as usual, and counts only
        // the LineDone calls, which are not passed on.
        explicit CountingCalculator(BatchCalculator& inner) : inner_(inner) {}
        void SetMode(int mode) override { inner_.SetMode(mode); }
        void SetDate1(const std::string& t) override { inner_.SetDate1(t); }
        void SetDayCount(const std::string& t) override { inner_.SetDayCount(t); }
        void SetDate2(const std::string& t) override { inner_.SetDate2(t); }
        CalcFields Fields() const override { return inner_.Fields(); }
        CalcMessage Calculate() override { return inner_.Calculate(); }
        void ReportMessage(std::size_t l, const CalcMessage& m) override {
            inner_.ReportMessage(l, m);
        }
        void LineDone() override { ++done; }
        int done = 0;

      private:
        BatchCalculator& inner_;
    };
    CountingCalculator counting(run.Calculator());
    // The middle line is no data line, to show that the call comes for lines that are only copied
    // too.
    Lines lines = {"1 01.03.2001 10", "x", "2 01.03.2001 3"};
    CalcTextBatch(lines, counting);
    // Three heading lines and three lines of the file, then once at the end.
    EXPECT_EQ(counting.done, 7);
}

// ---- rest days and holidays -----------------------------------------------------------------

TEST(TextBatchHolidays, WeekendsAndHolidaysFromTheYearFiles) {
    TempFolder folder;
    folder.Write("YE2024.ckv", "01:> 7\r\n");
    folder.Write("YE2023.ckv", "12:> 29\r\n");
    // Taken before the calendar exists, so a file created while it is being built would show up as
    // well.
    const auto before = folder.Names();
    BatchRun run(rrNoWeekends, true, folder.Dir());
    // The lines need both year files: the fourth starts in 2023 and ends in 2024, so the holidays
    // of each year must be found within one walk.
    Lines lines = {
        "1 05.01.2024 2",             // Friday, then Monday 08.01 (Sunday 07.01 is a holiday)
        "2 05.01.2024 0 08.01.2024",  // Friday and Monday: the Sunday holiday is out once
        "3 x 3 09.01.2024",           // back from Tuesday: 09, 08, 05 (06, 07 weekend)
        "4 28.12.2023 3",             // Thursday, (29th holiday), 01.01, 02.01 across the year
        "5 09.03.2024 0 09.03.2024",  // a Saturday alone counts 0
    };
    EXPECT_EQ(run.Run(lines), 5u);
    EXPECT_EQ(lines, Framed({
                         "   1 05.01.2024    2 08.01.2024",
                         "   2 05.01.2024    2 08.01.2024",
                         "   3 05.01.2024    3 09.01.2024",
                         "   4 28.12.2023    3 02.01.2024",
                         "   5 09.03.2024    0 09.03.2024",
                     }));
    EXPECT_TRUE(run.reported.empty());
    // The calendar only read the year files and shows its own month again.
    EXPECT_EQ(folder.Names(), before);
    EXPECT_EQ(run.Calendar().CalendarDate(), (Date{2024, 1, 15}));
}

TEST(TextBatchHolidays, YearFilesKeptAcrossLinesGiveTheSameResults) {
    TempFolder folder, other;
    folder.Write("YE2024.ckv", "01:> 1 2 3 4 5 6 7 8\r\n03:> 8\r\n05:> 1 9\r\n");
    folder.Write("YE2023.ckv", "12:> 29 31\r\n");
    other.Write("YE2024.ckv", "03:> 11 12\r\n");
    // The lines go back and forth between the two years on purpose, so kept years have to be
    // picked by year and not just be the last one read.
    const Lines input = {
        "1 25.12.2023 5",    "2 25.12.2023 0 15.01.2024", "3 x 4 10.01.2024",
        "4 15.01.2024 3",    "5 01.01.2024 0 31.12.2024", "6 28.04.2024 6",
        "7 x 30 20.03.2024", "8 15.01.2024 0 15.01.2024",
    };
    Lines plain = input;
    Lines kept = input;
    BatchRun once(rrNoWeekends, true, folder.Dir());
    once.Run(plain);
    BatchRun keeping(rrNoWeekends, true, folder.Dir());
    keeping.Calendar().KeepYearFiles = true;
    keeping.Run(kept);
    EXPECT_EQ(kept, plain);
    // 25 to 28 December are four counted days; the 29th is a holiday, then come a weekend and the
    // holidays of 1 to 8 January, so the fifth day is 09.01.2024.
    EXPECT_EQ(kept[3], "   1 25.12.2023    5 09.01.2024");
    // The calendar holds its own month's holidays afterwards, as a calendar that re-reads does.
    EXPECT_EQ(keeping.Calendar().Holidays(), once.Calendar().Holidays());
    EXPECT_EQ(keeping.Calendar().Lines(), once.Calendar().Lines());

    // Pointed at another folder, it reads that folder's files.
    keeping.Calendar().HolidayNameDirDays = other.Dir();
    Lines again = {"1 04.03.2024 0 15.03.2024"};
    keeping.Run(again);
    // Ten weekdays less the holidays of 11 and 12 March make 8. With the years kept from the first
    // folder only 8 March would be out and the count would be 9.
    EXPECT_EQ(again[3], "   1 04.03.2024    8 15.03.2024");
}

TEST(TextBatchHolidays, RuleMinusOneCalculatesNothing) {
    TempFolder folder;
    BatchRun run(rrNone, true, folder.Dir());
    Lines lines = {"1 01.03.2001 10"};
    run.Run(lines);
    // Nothing is calculated, so Date2 stays empty and the line ends in the blank before it; there
    // is neither a "?" nor an error mark.
    EXPECT_EQ(lines[3], "   1 01.03.2001   10 ");
}

// The batch's calculator without its one-go way for lines in the usual form: every line goes
// through the fields step by step.
class StepByStep final : public BatchCalculator {
  public:
    // The fields, the mode and the calendar stay in the inner calculator, so after a run the test
    // can read them from there. The inner one must outlive this object.
    explicit StepByStep(FieldsBatchCalculator& inner) : inner_(inner) {}
    void SetMode(int mode) override { inner_.SetMode(mode); }
    void SetDate1(const std::string& text) override { inner_.SetDate1(text); }
    void SetDayCount(const std::string& text) override { inner_.SetDayCount(text); }
    void SetDate2(const std::string& text) override { inner_.SetDate2(text); }
    CalcFields Fields() const override { return inner_.Fields(); }
    CalcMessage Calculate() override { return inner_.Calculate(); }
    void ReportMessage(std::size_t line, const CalcMessage& m) override {
        inner_.ReportMessage(line, m);
    }

  private:
    FieldsBatchCalculator& inner_;
};

TEST(TextBatchHolidays, LinesInTheUsualFormGiveWhatTheStepByStepWayGives) {
    TempFolder folder;
    // A W in front of the month marks working days, here Saturday 02.03.2024, and the lines
    // without it list holidays.
    folder.Write("YE2024.ckv", "01:> 1 2 3 4 5 6 7 8\r\n02:> 23\r\nW03:> 2\r\n05:> 1 9\r\n");
    folder.Write("YE2023.ckv", "12:> 29\r\n");
    // Lines in the usual form stand beside ones that just miss it, such as a tab for a blank, a
    // one-digit day or a two-digit year, so a line taken the wrong way shows up as a difference.
    const Lines input = {
        "1 05.01.2024 2",
        "2 05.01.2024 0 08.01.2024",
        "3 05.01.2024 -7 x",  // the sign is dropped
        "4 05.01.2024 +7",
        "5 29.02.2024 999999999",  // past the years
        "6 29.02.2023 5",          // no such day
        "7 30.12.9999 5",
        "8 31.12.9999 1",
        "9 01.01.1583 0 31.12.9999",
        "10 08.01.2024 0 05.01.2024",  // Date2 before Date1
        "11 05.01.2024 12.5 08.01.2024",
        "12 05.01.2024 1000000000",
        "13 01.01.1582 3",
        "14 28.12.2023 0005 x",
        "15   05.01.2024   0   08.01.2024 more fields",
        "99999999999 05.01.2024 3",
        "16 05.01.2024 -2147483648 08.01.2024",
        "17 07.01.2024 0 07.01.2024",  // a holiday alone
        "0 07.01.2024 1",
        "18 01.01.2024 0 31.12.2099",
        "19 02.03.2024 1",  // a Saturday marked working
        "20 05.01.2024\t3",
        "21 5.01.2024 3",
        "22 05.01.24 3",
    };
    for (int rule = rrNone; rule <= rrNoWeekends; ++rule) {
        for (const bool holidays : {true, false}) {
            SCOPED_TRACE("rule " + std::to_string(rule) + (holidays ? " with holidays" : ""));
            // Each way gets its own calendar and calculator, so neither can profit from, or be
            // spoiled by, what the other left behind.
            BatchRun fast(rule, holidays, folder.Dir()), slow(rule, holidays, folder.Dir());
            fast.Calendar().KeepYearFiles = true;
            slow.Calendar().KeepYearFiles = true;
            Lines a = input, b = input;
            // Compares the two numbers of calculated lines; the lambda also fills b, which the
            // checks below need.
            EXPECT_EQ(fast.Run(a), [&] {
                StepByStep stepwise(slow.Calculator());
                return CalcTextBatch(b, stepwise);
            }());
            EXPECT_EQ(a, b);
            // The sizes must agree before the loop may index both lists by the same i.
            ASSERT_EQ(fast.reported.size(), slow.reported.size());
            for (std::size_t i = 0; i < fast.reported.size(); ++i) {
                EXPECT_EQ(fast.reported[i].Line, slow.reported[i].Line);
                EXPECT_EQ(fast.reported[i].Id, slow.reported[i].Id);
            }
            EXPECT_EQ(fast.Calculator().CurrentFields(), slow.Calculator().CurrentFields());
            EXPECT_EQ(fast.Calculator().Choices().Mode, slow.Calculator().Choices().Mode);
            EXPECT_EQ(fast.Calendar().Marks(), slow.Calendar().Marks());
            // The last line of each kind, in the usual form, leaves the same fields too.
            for (const char* last : {"1 05.01.2024 2", "2 05.01.2024 0 08.01.2024"}) {
                // The long input ends with a line whose year has two digits, so it cannot show
                // what a last line in the usual form leaves behind. These two cover finding Date2
                // and finding the count.
                Lines one = {last}, other = {last};
                fast.Run(one);
                StepByStep stepwise(slow.Calculator());
                CalcTextBatch(other, stepwise);
                EXPECT_EQ(one, other);
                EXPECT_EQ(fast.Calculator().CurrentFields(), slow.Calculator().CurrentFields());
                EXPECT_EQ(fast.Calculator().Choices().Mode, slow.Calculator().Choices().Mode);
            }
        }
    }
}

// ---- hostile input ------------------------------------------------------------------------

TEST(TextBatchHostile, ArbitraryBytesNeverBreakTheBatch) {
    TempFolder folder;
    BatchRun run(rrNoWeekends, true, folder.Dir());
    const std::string longDigits(1 << 20, '7');
    std::string binary;
    // CR and LF are left out because SplitLines would cut the line there.
    for (int b = 0; b < 256; ++b)
        if (b != '\r' && b != '\n') binary.push_back(static_cast<char>(b));
    std::string longLine = "1 01.03.2001 " + std::string(1 << 20, ' ') + "3";
    // The pieces are joined with CRLF, LF and a lone CR, each of which ends a line. The piece with
    // the NUL gives its length, 16, since a bare literal would stop at the NUL.
    std::string bytes = "1 01.03.2001 5\r\n" + longDigits + "\n" + binary + "\r" +
                        std::string("2 \0 01.03.2001 3", 16) + "\n" + longLine + "\n" +
                        "9 31.02.2001 5\n" + "3 01.03.2001 4";  // no line ending at the end
    Lines lines = SplitLines(bytes);
    ASSERT_EQ(lines.size(), 7u);
    run.Run(lines);
    // The seven lines plus three heading lines and the closing one.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[3], "   1 01.03.2001    5 07.03.2001");
    // A million digits are one field: the number stops at the 32-bit limit, and without dates the
    // line is marked.
    EXPECT_EQ(lines[4], "2147483647     0  -> Error");
    EXPECT_EQ(lines[5], binary);  // starts with NUL: not a data line, passes through
    // The NUL counts as a field of its own and becomes Date1, so the date lands in the count's
    // place and reads as 0, and the 3 lands in Date2.
    EXPECT_EQ(lines[6], std::string("   2 \0    0 3 -> Error", 22));
    // The million blanks are one separator. 01.03.2001 is a Thursday, so the third counted day is
    // Monday 05.03.
    EXPECT_EQ(lines[7], "   1 01.03.2001    3 05.03.2001");
    EXPECT_EQ(lines[8], "   9 31.02.2001    5  -> Error");
    EXPECT_EQ(lines[9], "   3 01.03.2001    4 06.03.2001");
    EXPECT_EQ(lines[10], BatchClosingLine());
}

TEST(TextBatchHostile, HugeCountsEndInAMessageOrAResult) {
    TempFolder folder;
    BatchRun all(rrAllDays, false, folder.Dir());
    // The largest 32-bit count, forward and backward. Adding it to a day number in 32 bits would
    // overflow, so the expected answer is "?" with a Range message and no error mark.
    Lines lines = {"1 01.03.2001 2147483647", "2 x 2147483647 01.03.2001"};
    all.Run(lines);
    EXPECT_EQ(lines[3], "   1 01.03.2001 2147483647 ?");
    EXPECT_EQ(lines[4], "   2 ? 2147483647 01.03.2001");
    ASSERT_EQ(all.reported.size(), 2u);
    EXPECT_EQ(all.reported[0].Id, CalcMessageId::Range);
    EXPECT_EQ(all.reported[1].Id, CalcMessageId::Range);
}

}  // namespace
}  // namespace kv
