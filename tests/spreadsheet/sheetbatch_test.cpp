// The worksheet batches: the row walk and its settings, the calculator's rows, the
// length-of-service rows with their totals, and a batch over a workbook file.

#include "spreadsheet/sheetbatch.h"

#include <gtest/gtest.h>

#include "calendar/datetext.h"
#include "holidays/kvcalendar.h"
#include "settings/settings.h"
#include "spreadsheet/xlsx_helpers.h"
#include "spreadsheet/xlsxmodule.h"
#include "text/cp1251.h"
#include "xlsx/workbookfile.h"
#include "xlsx/xlsx.h"

namespace kv {
namespace {

using test::TempDir;

// ---- the row walk ----------------------------------------------------------------------------

struct Walk {
    std::vector<std::int32_t> stepped;  // rows the step ran on
    // What WalkSheetRows returns. Rows passed over while looking for a start marker count too:
    // with the marker in row 3 and steps on rows 4 to 6 it is 6.
    std::int32_t examined = 0;
    // Calls of the two hooks: one after each row, one at the end of the walk.
    int afterRow = 0, finished = 0;
};

// Runs the walk with a step that only records its row and checks that the column handed over is
// NumColStart. The hooks and the step hold references to w, which outlives the walk.
Walk RunWalk(const MemoryWorkbook& sheet, const SheetScanSettings& s) {
    Walk w;
    SheetScanHooks hooks{[&] { ++w.afterRow; }, [&] { ++w.finished; }};
    w.examined = WalkSheetRows(
        sheet, s,
        [&](std::int32_t row, std::int32_t column) {
            EXPECT_EQ(column, s.NumColStart);
            w.stepped.push_back(row);
        },
        hooks);
    return w;
}

// Both ends are included, so Range(3, 6) is 3, 4, 5, 6. A from above to gives an empty list.
std::vector<std::int32_t> Range(std::int32_t from, std::int32_t to) {
    std::vector<std::int32_t> v;
    for (std::int32_t r = from; r <= to; ++r) v.push_back(r);
    return v;
}

TEST(WalkSheetRows, StopsOneRowPastLineEndAndMaxLinesAndAtTheEndMarker) {
    MemoryWorkbook sheet;
    sheet.Put(400, 2, "x");  // the sheet's last row lies below every stop
    SheetScanSettings s;
    s.LineEnd = 10;
    Walk w = RunWalk(sheet, s);
    EXPECT_EQ(w.stepped, Range(1, 11)) << "rows 1 to 11 are examined";
    EXPECT_EQ(w.afterRow, 11);
    EXPECT_EQ(w.finished, 1) << "one beep at the end";

    // Assigning {} brings back the defaults, among them LineStart 1, MaxLinesForCalc 300,
    // StringEnd "#end" and LineEnd 0, which sets no limit.
    s = {};
    s.MaxLinesForCalc = 5;
    s.LineStart = 3;
    // MaxLinesForCalc is compared with the row number, not with a count of rows: from row 3 with a
    // limit of 5 the walk ends at row 6, one past the limit, and not after five rows.
    EXPECT_EQ(RunWalk(sheet, s).stepped, Range(3, 6));

    // Blanks inside the text are ignored as well as those around it, so this cell still equals
    // "#end".
    sheet.Put(4, 1, " #e nd ");  // blanks do not count
    s = {};
    EXPECT_EQ(RunWalk(sheet, s).stepped, Range(1, 4)) << "the marker row itself is stepped";

    // Rows 1 and 2 get a text below, so row 3 is the first with an empty column 1. It is stepped
    // like a marker row, and row 4 is not reached.
    s.StringEnd = "";  // the first empty column-1 cell stops
    sheet.Put(1, 1, "1");
    sheet.Put(2, 1, "x");
    EXPECT_EQ(RunWalk(sheet, s).stepped, Range(1, 3));
}

TEST(WalkSheetRows, StartMarkerBeginsWithTheRowAfterIt) {
    MemoryWorkbook sheet;
    sheet.Put(3, 1, "begin");
    sheet.Put(6, 1, "#end");
    SheetScanSettings s;
    s.StringStart = "begin";
    s.LineStart = 5;  // plays no part with a start marker
    Walk w = RunWalk(sheet, s);
    // The marker in row 3 is not stepped itself, while the end marker in row 6 is.
    EXPECT_EQ(w.stepped, Range(4, 6));
    EXPECT_EQ(w.examined, 6);

    s.StringStart = "Begin";  // exact comparison
    w = RunWalk(sheet, s);
    EXPECT_TRUE(w.stepped.empty());
    EXPECT_EQ(w.examined, 6) << "the end marker stops the walk even before the start";
}

TEST(WalkSheetRows, NeverWalksPastTheLastRowOfTheSheet) {
    MemoryWorkbook sheet;
    sheet.Put(kSheetMaxRow, 2, "x");
    SheetScanSettings s;
    // No 32-bit row number lies above this limit, so the walk has to be stopped by the sheet's own
    // last row. The cell put there keeps the stop below the last filled row from coming first.
    s.MaxLinesForCalc = 2147483647;
    s.LineStart = kSheetMaxRow - 2;
    EXPECT_EQ(RunWalk(sheet, s).stepped, Range(kSheetMaxRow - 2, kSheetMaxRow));
}

// Below the last row that holds anything every row is empty: the walk examines the first of
// them (a step may write there) and stops, however far MaxLinesForCalc reaches.
TEST(WalkSheetRows, StopsOneRowPastTheLastRowThatHoldsAnything) {
    MemoryWorkbook sheet;
    sheet.Put(2, 1, "1");
    // Column 4 counts here although column 1 ends at row 2: the last filled row is 7, so row 8 is
    // the one empty row examined.
    sheet.Put(7, 4, "x");
    SheetScanSettings s;
    s.MaxLinesForCalc = 1000000;
    Walk w = RunWalk(sheet, s);
    EXPECT_EQ(w.stepped, Range(1, 8));
    EXPECT_EQ(w.examined, 8);
    EXPECT_EQ(w.finished, 1);

    s.StringStart = "begin";  // never found: nothing is stepped, and the walk ends all the same
    w = RunWalk(sheet, s);
    EXPECT_TRUE(w.stepped.empty());
    EXPECT_EQ(w.examined, 8);

    // An empty sheet has no filled row, so row 1 is already the row past the last.
    EXPECT_EQ(RunWalk(MemoryWorkbook{}, SheetScanSettings{}).stepped, Range(1, 1));
}

TEST(CheckSheetScanSettings, RowsAndColumnsOffTheSheetAreRefused) {
    std::string error;
    SheetScanSettings s;
    // The 5 is the number of columns a row needs, starting at NumColStart.
    EXPECT_TRUE(CheckSheetScanSettings(s, "Excel", 5, error));
    s.LineStart = 0;
    EXPECT_FALSE(CheckSheetScanSettings(s, "Excel", 5, error));
    EXPECT_NE(error.find("LineStart=0"), std::string::npos) << Cp1251ToUtf8(error);
    EXPECT_NE(error.find("[Excel]"), std::string::npos);
    s.StringStart = "begin";  // then LineStart is not used
    EXPECT_TRUE(CheckSheetScanSettings(s, "Excel", 5, error));
    s = {};
    // The last value fails by one column: starting at kSheetMaxColumn - 3, the fifth column would
    // be kSheetMaxColumn + 1.
    for (std::int32_t col : {0, -3, kSheetMaxColumn - 3}) {
        s.NumColStart = col;
        EXPECT_FALSE(CheckSheetScanSettings(s, "Excel-1", 5, error)) << col;
        EXPECT_NE(error.find("NumColStart"), std::string::npos);
    }
    // Here the fifth column is kSheetMaxColumn itself, the furthest start that fits.
    s.NumColStart = kSheetMaxColumn - 4;
    EXPECT_TRUE(CheckSheetScanSettings(s, "Excel-1", 5, error));
}

class SheetSettings : public ::testing::Test {
  protected:
    // dir_ must stay declared before ini_, because members are initialized in order of declaration
    // and ini_ is built from the folder's path.
    TempDir dir_;
    std::string ini_ = SettingsFilePath(dir_.Dir());
};

TEST_F(SheetSettings, ARunWritesTheSixKeysBackAndUsesTheStoredRanges) {
    test::WriteAll(ini_, "[excel]\r\nLineEnd=4\r\nStringEnd=  #end  \r\n[Other]\r\nx=1\r\n");
    MemoryWorkbook sheet;
    // A filled row 20 keeps the end of the sheet from stopping the walk, so the stop after row 5
    // comes from the stored LineEnd=4.
    sheet.Put(20, 1, "1");
    std::vector<std::int32_t> rows;
    std::string error;
    ASSERT_TRUE(ScanSheetRows(
        sheet, ini_, kSectionExcel, 3, [&](std::int32_t r, std::int32_t) { rows.push_back(r); }, {},
        error))
        << Cp1251ToUtf8(error);
    EXPECT_EQ(rows, Range(1, 5));
    // The section is found although its case differs. Present keys keep their places, with the
    // value of StringEnd trimmed, and the four missing ones follow them inside the section, ahead
    // of [Other].
    EXPECT_EQ(test::ReadAll(ini_),
              "[excel]\r\nLineEnd=4\r\nStringEnd=#end\r\nMaxLinesForCalc=300\r\nNumColStart=3\r\n"
              "LineStart=1\r\nStringStart=\r\n[Other]\r\nx=1\r\n");
}

TEST_F(SheetSettings, BadRangesOrAnUnwritableFileExamineNoRow) {
    MemoryWorkbook sheet;
    int steps = 0, beeps = 0;
    // The step and the hooks are shared by both refused calls, so the two zero checks at the end
    // cover them together.
    const SheetRowStep step = [&](std::int32_t, std::int32_t) { ++steps; };
    const SheetScanHooks hooks{{}, [&] { ++beeps; }};
    std::string error;
    test::WriteAll(ini_, "[Excel-1]\r\nNumColStart=0\r\n");
    EXPECT_FALSE(ScanSheetRows(sheet, ini_, kSectionExcelService, 5, step, hooks, error));
    EXPECT_NE(error.find("NumColStart=0"), std::string::npos);
    EXPECT_NE(test::ReadAll(ini_).find("StringEnd=#end"), std::string::npos)
        << "the keys are stored before they are checked";

    // The folder does not exist, so the ranges cannot be written back, and that alone ends the run
    // before any row.
    const std::string nowhere = dir_.File("missing/Kronvel.ini");
    EXPECT_FALSE(ScanSheetRows(sheet, nowhere, kSectionExcel, 3, step, hooks, error));
    EXPECT_NE(error.find(KV_TEXT("файл настроек")), std::string::npos) << Cp1251ToUtf8(error);
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(beeps, 0);
}

// ---- the calculator's rows -------------------------------------------------------------------

class CalcRows : public ::testing::Test {
  protected:
    // All days count: the plain calendar calculation, no year files needed.
    void Run(std::int32_t row, int rule = rrAllDays, bool withoutHolidays = false) {
        // The calendar reads the year files of its folder when it is made.
        if (!calendar_) calendar_ = std::make_unique<kvCalendar>(Date{2024, 1, 1}, dir_.Dir());
        // The plain runner fills the fields first and the wrapper copies them afterwards, so
        // shown_ holds the results and not the input.
        const CalcRowRunner plain = PlainCalcRowRunner(rule, withoutHolidays, *calendar_, {});
        CalcSheetRow(sheet_, row, 3, [&](std::int32_t r, CalcFields& f, CalcMode mode, bool calc) {
            EXPECT_EQ(r, row);
            plain(r, f, mode, calc);
            shown_ = f;
            mode_ = mode;
            calculated_ = calc;
        });
    }
    // Columns as the calculator sees them with NumColStart 3: the row number in 1, the start date
    // in 3, the day count in 4 and the end date in 5.
    void Row(std::int32_t r, const char* a, const char* c, const char* d, const char* e) {
        sheet_.Put(r, 1, a);
        sheet_.Put(r, 3, c);
        sheet_.Put(r, 4, d);
        sheet_.Put(r, 5, e);
    }
    std::string Cells(std::int32_t r) {
        return sheet_.ReadCell(r, 3) + "|" + sheet_.ReadCell(r, 4) + "|" + sheet_.ReadCell(r, 5);
    }

    TempDir dir_;
    // Made by the first Run and kept for the whole test, so a year file has to be written before
    // that call to have an effect.
    std::unique_ptr<kvCalendar> calendar_;
    MemoryWorkbook sheet_;
    CalcFields shown_;
    CalcMode mode_ = cmNone;
    // Set only when CalcSheetRow calls the runner. A skipped row leaves the value of the row
    // before.
    bool calculated_ = false;
};

TEST_F(CalcRows, TheModeFollowsWhatIsValid) {
    // A valid start date and a positive count win over an end date already there: 01.01.2000 and
    // 10 replace 01.01.2030 by 10.01.2000, counting both end days. Without a positive count two
    // valid dates give the count, and a count with only a valid end date gives the start. A
    // leading apostrophe is accepted and dropped from the cell.
    const struct {
        const char *c, *d, *e;
        CalcMode mode;
        const char* cells;  // after the step
    } cases[] = {
        {"01.01.2000", "10", "", cmDate2, "01.01.2000|10|10.01.2000"},
        {"'01.01.2000", "10", "", cmDate2, "01.01.2000|10|10.01.2000"},
        {"01.01.2000", "10", "01.01.2030", cmDate2, "01.01.2000|10|10.01.2000"},
        {"01.01.2000", "0", "10.01.2000", cmDays, "01.01.2000|10|10.01.2000"},
        {"01.01.2000", "-5", "10.01.2000", cmDays, "01.01.2000|10|10.01.2000"},
        {"01.01.2000", "x", "10.01.2000", cmDays, "01.01.2000|10|10.01.2000"},
        {"", "10", "10.01.2000", cmDate1, "01.01.2000|10|10.01.2000"},
        {"abc", "10", "'10.01.2000", cmDate1, "01.01.2000|10|10.01.2000"},
    };
    std::int32_t r = 5;
    for (const auto& c : cases) {
        Row(r, "1", c.c, c.d, c.e);
        Run(r);
        EXPECT_TRUE(calculated_) << c.c << " " << c.d << " " << c.e;
        EXPECT_EQ(mode_, c.mode) << c.c << " " << c.d << " " << c.e;
        EXPECT_EQ(Cells(r), c.cells) << c.c << " " << c.d << " " << c.e;
        ++r;
    }
    EXPECT_EQ(shown_.Date1, "01.01.2000") << "the fields keep the last row";
    // Row 5 holds the first case, whose count went in as the text "10".
    EXPECT_TRUE(sheet_.Find(5, 4)->Value.IsNumber) << "the day count is stored as a number";
}

TEST_F(CalcRows, UnusableRowsAreMarkedOnce) {
    // The mark goes before the count when the end date is the only usable part, so "abc", 0,
    // 10.01.2000 gives Err:0. In the other cases it goes before the end date. When just one date
    // is valid and the count is not, that date fills both date fields. 31.02.2000 is no calendar
    // day, and 1.1.2000 lacks the two-digit day and month.
    const struct {
        const char *c, *d, *e;
        const char* cells;
        const char* date1Field;
        const char* date2Field;
    } cases[] = {
        {"01.01.2000", "0", "xyz", "01.01.2000|0|Err:xyz", "01.01.2000", "01.01.2000"},
        {"01.01.2000", "0", "", "01.01.2000|0|Err:", "01.01.2000", "01.01.2000"},
        {"abc", "0", "10.01.2000", "abc|Err:0|10.01.2000", "10.01.2000", "10.01.2000"},
        {"abc", "10", "xyz", "abc|10|Err:xyz", "abc", "xyz"},
        {"", "", "", "||Err:", "", ""},
        {"31.02.2000", "3", "1.1.2000", "31.02.2000|3|Err:1.1.2000", "31.02.2000", "1.1.2000"},
    };
    std::int32_t r = 2;
    for (const auto& c : cases) {
        Row(r, "7", c.c, c.d, c.e);
        Run(r);
        EXPECT_FALSE(calculated_);
        // The runner is still called for a marked row, with this mode and its calc argument false.
        EXPECT_EQ(mode_, cmDate2);
        EXPECT_EQ(Cells(r), c.cells) << c.c << " " << c.d << " " << c.e;
        EXPECT_EQ(shown_.Date1, c.date1Field);
        EXPECT_EQ(shown_.Date2, c.date2Field);
        // A second run leaves the mark as it is.
        Run(r);
        // Marking must recognize its own mark, or the cell would grow to Err:Err:xyz with each
        // run.
        EXPECT_EQ(Cells(r), c.cells);
        ++r;
    }
}

TEST_F(CalcRows, RowsWithoutAPositiveNumberInColumnOneAreLeftAlone) {
    // Column one has to hold a whole number above zero, which is why "1.5" is in the list too.
    for (const char* first : {"", "x", "0", "-1", "1.5", "#end"}) {
        MemoryWorkbook fresh;
        sheet_ = fresh;
        Row(1, first, "01.01.2000", "10", "");
        // The runner is not called for a skipped row, so nothing else would clear the flag.
        calculated_ = false;
        Run(1);
        EXPECT_FALSE(calculated_) << first;
        // This reads false even after the Puts made by Row, so it reports writes by the step and
        // not the test's own setup.
        EXPECT_FALSE(sheet_.Changed()) << first;
    }
}

TEST_F(CalcRows, TheRestDayRuleAndHolidaysOfTheRunApply) {
    // 5 January 2024 is a Friday; ten days without Saturdays and Sundays end on the 18th, and a
    // holiday on the 8th moves the end to the 19th.
    test::WriteAll(dir_.File("YE2024.ckv"), "01:> 8\r\n");
    // Counted days are the 5th, the 8th to the 12th and the 15th to the 18th: 1 + 5 + 4 = 10.
    Row(1, "1", "05.01.2024", "10", "");
    Run(1, rrNoWeekends, false);
    EXPECT_EQ(Cells(1), "05.01.2024|10|18.01.2024");
    // The end date of the first run is still in the cell, but a valid start and count have it
    // calculated anew. Without the 8th the tenth day is the 19th.
    Run(1, rrNoWeekends, true);
    EXPECT_EQ(Cells(1), "05.01.2024|10|19.01.2024");
}

TEST(CalcSheetBatch, WalksSectionExcelOverTheRows) {
    TempDir dir;
    const std::string ini = SettingsFilePath(dir.Dir());
    // With a start at column 2 the dates and the count sit in columns 2 to 4, one to the left of
    // the other tests.
    test::WriteAll(ini, "[Excel]\r\nNumColStart=2\r\n");
    kvCalendar calendar(Date{2024, 1, 1}, dir.Dir());
    MemoryWorkbook sheet;
    // A heading is not a positive number, so the walk steps on this row and leaves it alone.
    sheet.Put(1, 1, KV_TEXT("№"));
    sheet.Put(2, 1, "1");
    sheet.Put(2, 2, "01.03.2024");
    // A count of 0 with two valid dates asks for the days between them, both ends included: 31 for
    // March.
    sheet.Put(2, 3, "0");
    sheet.Put(2, 4, "31.03.2024");
    sheet.Put(3, 1, "#end");
    // This row could be calculated, so its empty end date shows that the walk stopped at row 3.
    sheet.Put(4, 1, "2");
    sheet.Put(4, 2, "01.03.2024");
    sheet.Put(4, 3, "5");
    std::string error;
    int beeps = 0;
    ASSERT_TRUE(CalcSheetBatch(sheet, ini, PlainCalcRowRunner(rrAllDays, false, calendar, {}),
                               {{}, [&] { ++beeps; }}, error));
    EXPECT_EQ(sheet.ReadCell(2, 3), "31");
    EXPECT_EQ(sheet.ReadCell(4, 4), "") << "past the end marker";
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(IniReadInteger(ini, "Excel", "NumColStart", 0), 2);
    EXPECT_EQ(IniReadString(ini, "Excel", "StringEnd", ""), "#end");
}

// ---- the length-of-service rows --------------------------------------------------------------

class ServiceRows : public ::testing::Test {
  protected:
    // Column 6 is not filled, as the step writes the day count there. Column 7 is both input and
    // output: it may bring a ready period and receives the years/months/days.
    void Row(std::int32_t r, const char* a, const char* start, const char* end, const char* coeff,
             const char* ready = "") {
        sheet_.Put(r, 1, a);
        sheet_.Put(r, 3, start);
        sheet_.Put(r, 4, end);
        sheet_.Put(r, 5, coeff);
        sheet_.Put(r, 7, ready);
    }
    // All rows share state_, which adds up the totals, so rows must run in sheet order and a
    // second call goes on from where the first ended.
    void Run(std::int32_t from, std::int32_t to) {
        for (std::int32_t r = from; r <= to; ++r)
            ServiceSheetRow(sheet_, r, 3, today_, state_, method_);
    }
    // Columns C..G of a row.
    std::string Cells(std::int32_t r) {
        std::string s;
        for (std::int32_t c = 3; c <= 7; ++c) {
            if (c > 3) s += '|';
            s += sheet_.ReadCell(r, c);
        }
        return s;
    }
    // A cell that was never put counts as not bold.
    bool Bold(std::int32_t r, std::int32_t c) {
        const auto* cell = sheet_.Find(r, c);
        return cell && cell->ResultStyle;
    }

    MemoryWorkbook sheet_;
    ServiceSheetState state_;
    // A fixed day in place of the real date. An empty end date counts up to it.
    Date today_{2024, 6, 15};
    ServiceMethod method_ = ServiceMethod::Days365;
};

// The days are 366 for the leap year, -70 for two 30-day months and 10 days taken with -1, and 46
// for 31 * 1.5 = 46.5 rounded to the even number; together 342. In amounts, 1/00/01 less 0/02/10
// plus 0/01/16 comes to the 0/11/07 shown, while cutting 342 into 30-day months would give 11
// months and 12 days.
TEST_F(ServiceRows, TheWorkedExample) {
    Row(1, "1", "01.01.2000", "31.12.2000", "");
    Row(2, "2", "", "", "-1", "0/2/10!");
    Row(3, "3", "01.01.2001", "31.01.2001", "1.5");
    Row(4, "", "", "", "");
    Run(1, 4);
    EXPECT_EQ(Cells(1), "01.01.2000|31.12.2000||366|1/00/01");
    EXPECT_EQ(Cells(2), "||-1|-70|0/02/10!");
    EXPECT_EQ(Cells(3), "01.01.2001|31.01.2001|1.5|46|0/01/16");
    EXPECT_EQ(Cells(4), KV_TEXT("||Результат|342|0/11/07"));
    for (std::int32_t c = 5; c <= 7; ++c) EXPECT_TRUE(Bold(4, c)) << c;
    EXPECT_FALSE(Bold(4, 4));
    EXPECT_FALSE(Bold(4, 8));
    EXPECT_TRUE(sheet_.Find(1, 6)->Value.IsNumber);
    EXPECT_FALSE(sheet_.Find(1, 7)->Value.IsNumber) << "the apostrophe made it a text";
    EXPECT_EQ(state_.Totals.TotalDays, 0) << "the closing row starts the totals again";
    EXPECT_FALSE(state_.GroupHasPeriods);

    // Running again gives the same cells.
    const auto before = sheet_.Cells().size();
    // Column 7 now holds the results of the first run. 1/00/01 ends in a digit and so is not taken
    // as a ready period, while 0/02/10! keeps its closing sign and is read again. The totals start
    // from zero because row 4 closed the group.
    Run(1, 4);
    EXPECT_EQ(Cells(4), KV_TEXT("||Результат|342|0/11/07"));
    EXPECT_EQ(sheet_.Cells().size(), before);
}

TEST_F(ServiceRows, EachPersonGetsTheirOwnTotals) {
    Row(1, "1", "01.01.2000", "10.01.2000", "");
    Row(2, "", "", "", "");
    Row(3, "", "", "", "");  // a second closing row in a row writes nothing
    Row(4, "1", "01.01.2000", "30.01.2000", "2");
    // A text in column one is no row number, so this row closes the person just as an empty cell
    // does.
    Row(5, "x", "", "", "");
    Run(1, 5);
    EXPECT_EQ(Cells(2), KV_TEXT("||Результат|10|0/00/10"));
    EXPECT_EQ(Cells(3), "||||");
    EXPECT_FALSE(Bold(3, 5));
    // Thirty days, both ends counted, times 2.
    EXPECT_EQ(Cells(4), "01.01.2000|30.01.2000|2|60|0/02/00");
    EXPECT_EQ(Cells(5), KV_TEXT("||Результат|60|0/02/00"));
}

TEST_F(ServiceRows, EndDatesAndReadyPeriods) {
    // A period includes both end days: 01.06 to 15.06 is 15. A ready period counts 365 days a year
    // and 30 a month, so 5/3/7* is 1825 + 90 + 7 = 1922, and its closing sign is kept. The
    // coefficient changes the day count, not the ready amount shown. Halves go to the even number:
    // 3 * 1.5 = 4.5 gives 4, and 5 * 1.5 = 7.5 gives 8.
    const struct {
        const char *start, *end, *coeff, *ready;
        const char* cells;
    } cases[] = {
        // An empty end date counts up to today and stays empty.
        {"01.06.2024", "", "", "", "01.06.2024|||15|0/00/15"},
        {"01.06.2024", "garbage", "", "", "01.06.2024|||15|0/00/15"},
        {"'01.06.24", "'15.06.24", "", "", "'01.06.24|'15.06.24||15|0/00/15"},
        // A start after today with an empty end date: the bare mark.
        {"16.06.2024", "", "", "", "16.06.2024|Err:|||"},
        {"10.01.2000", "09.01.2000", "", "", "10.01.2000|Err:09.01.2000|||"},
        {"1.1.2000", "", "", "", "Err:1.1.2000||||"},
        {"", "", "", "", "Err:||||"},
        // A ready-period cell ending in a digit is no ready period.
        {"01.01.2000", "01.01.2000", "", "5/3/7", "01.01.2000|01.01.2000||1|0/00/01"},
        {"", "", "", "'5/3/7*", "|||1922|5/03/07*"},
        {"", "", "2", "1/0/0.", "||2|730|1/00/00."},
        {"", "", "0", "0/1/0:", "||0|30|0/01/00:"},
        {"", "", "-0.5", "0/0/3!", "||-0.5|-2|0/00/03!"},  // -1.5 rounds to the even -2
        {"01.01.2000", "03.01.2000", "1.5", "", "01.01.2000|03.01.2000|1.5|4|0/00/04"},
        {"01.01.2000", "05.01.2000", "1.5", "", "01.01.2000|05.01.2000|1.5|8|0/00/08"},
        {"01.01.2000", "31.12.2000", "-1", "", "01.01.2000|31.12.2000|-1|-366|1/00/01"},
        // A coefficient that is no number with "." is marked, not counted as 1.
        {"01.01.2000", "05.01.2000", "1,5", "", "01.01.2000|05.01.2000|Err:1,5||"},
        {"01.01.2000", "05.01.2000", "1e999", "", "01.01.2000|05.01.2000|Err:1e999||"},
        {"01.01.2000", "05.01.2000", "1e300", "", "01.01.2000|05.01.2000|Err:1e300||"},
    };
    std::int32_t r = 1;
    for (const auto& c : cases) {
        Row(r, "1", c.start, c.end, c.coeff, c.ready);
        // No closing row comes between the cases, so the totals run on in state_. Only the cells
        // of the row itself are compared.
        Run(r, r);
        EXPECT_EQ(Cells(r), c.cells) << c.start << " " << c.end << " " << c.coeff << " " << c.ready;
        ++r;
    }
}

// Calendar order: the same rows in 30-day amounts of calendar lengths; the day counts stay.
TEST_F(ServiceRows, CalendarOrderShowsThirtyDayAmounts) {
    // A whole calendar year is 1/00/00 here, not 1/00/01, and January times 1.5 is one month and
    // 15 days. The total again matches the sum of the amounts: 1/00/00 less 0/02/10 plus 0/01/15
    // is 0/11/05.
    method_ = ServiceMethod::Calendar;
    Row(1, "1", "01.01.2000", "31.12.2000", "");
    Row(2, "2", "", "", "-1", "0/2/10!");
    Row(3, "3", "01.01.2001", "31.01.2001", "1.5");
    Row(4, "", "", "", "");
    // The cell shows 7/11/29 without the sign of the coefficient, which appears in the day count
    // and in the total. Row 6 adds 2 * 1 day, so the total is -2920 + 2 = -2918 days and
    // -7/-11/-27.
    Row(5, "1", "01.01.2016", "29.12.2023", "-1");
    Row(6, "2", "", "", "2", "0/0/1.");
    Row(7, "", "", "", "");
    // This period is accepted but counts no days. The closing row still writes its zeros, so a
    // total of 0 is not taken for an empty group.
    Row(8, "1", "01.01.1500", "31.12.1500", "");
    Row(9, "", "", "", "");
    Run(1, 9);
    EXPECT_EQ(Cells(1), "01.01.2000|31.12.2000||366|1/00/00");
    EXPECT_EQ(Cells(2), "||-1|-70|0/02/10!");
    EXPECT_EQ(Cells(3), "01.01.2001|31.01.2001|1.5|46|0/01/15");
    EXPECT_EQ(Cells(4), KV_TEXT("||Результат|342|0/11/05"));
    EXPECT_EQ(Cells(5), "01.01.2016|29.12.2023|-1|-2920|7/11/29");
    EXPECT_EQ(Cells(6), "||2|2|0/00/01.");
    EXPECT_EQ(Cells(7), KV_TEXT("||Результат|-2918|-7/-11/-27"));
    EXPECT_EQ(Cells(8), "01.01.1500|31.12.1500||0|0/00/00");
    EXPECT_EQ(Cells(9), KV_TEXT("||Результат|0|0/00/00"));
    EXPECT_TRUE(Bold(7, 7));
}

TEST_F(ServiceRows, TotalsThatWouldOverflowAreNotCounted) {
    // Each row is 5000000 * 365 = 1825000000 days, which fits in 32 bits, but two of them make
    // 3650000000, above 2147483647. The second row is marked and left out, so the total stays at
    // the first row's count.
    Row(1, "1", "", "", "", "5000000/0/0!");
    Row(2, "2", "", "", "", "5000000/0/0!");
    Row(3, "", "", "", "");
    Run(1, 3);
    EXPECT_EQ(sheet_.ReadCell(1, 6), "1825000000");
    EXPECT_EQ(sheet_.ReadCell(2, 6), "Err:1825000000");
    EXPECT_EQ(sheet_.ReadCell(3, 6), "1825000000");
}

TEST(ServiceSheetBatch, TotalsOfRowsCutOffByTheWalkAreLost) {
    TempDir dir;
    const std::string ini = SettingsFilePath(dir.Dir());
    // Rows 1 and 2 are examined and row 3 is not. As the walk ends without a closing row, no total
    // is written in column 5.
    test::WriteAll(ini, "[Excel-1]\r\nLineEnd=1\r\n");
    MemoryWorkbook sheet;
    for (std::int32_t r = 1; r <= 3; ++r) {
        sheet.Put(r, 1, std::to_string(r));
        sheet.Put(r, 3, "01.01.2000");
        sheet.Put(r, 4, "01.01.2000");
    }
    std::string error;
    ASSERT_TRUE(ServiceSheetBatch(sheet, ini, Date{2024, 1, 1}, {}, error));
    EXPECT_EQ(sheet.ReadCell(2, 6), "1");
    EXPECT_EQ(sheet.ReadCell(3, 6), "") << "row LineEnd + 1 is the last examined";
    for (std::int32_t r = 1; r <= 3; ++r) EXPECT_EQ(sheet.ReadCell(r, 5), "");

    // The end-marker row closes the person.
    test::WriteAll(ini, "");
    // The emptied settings file brings the default ranges back, and the marker closes the group.
    // The dates still in row 3 are not counted, so the total is the one day each of rows 1 and 2.
    sheet.Put(3, 1, "#end");
    ASSERT_TRUE(ServiceSheetBatch(sheet, ini, Date{2024, 1, 1}, {}, error));
    EXPECT_EQ(sheet.ReadCell(3, 5), KV_TEXT("Результат"));
    EXPECT_EQ(sheet.ReadCell(3, 6), "2");
}

// ---- a batch over a workbook file ------------------------------------------------------------

class WorkbookRun : public ::testing::Test {
  protected:
    bool Run(std::string& error) {
        // during_ runs when the workbook is already loaded and not yet stored, which lets a test
        // change the file on disk in between.
        const WorkbookBatch batch = [&](Workbook& sheet, std::string& e) {
            ++runs_;
            if (during_) during_();
            return ServiceSheetBatch(sheet, ini_, Date{2024, 1, 1}, {}, e);
        };
        return viaModule_ ? ModuleRunWorkbookBatch(session_, batch, error)
                          : RunWorkbookBatch(session_, batch, error);
    }
    TempDir dir_;
    std::string ini_ = SettingsFilePath(dir_.Dir());
    // Carries the path and what was done with it (CopyKept, Stored) from one Run to the next, so
    // using the same object again means the same program run.
    WorkbookSession session_;
    // Counts calls of the batch. It stays 0 when the workbook is refused before any calculation.
    int runs_ = 0;
    std::function<void()> during_;
    bool viaModule_ = false;  // through the module the window program loads
};

TEST_F(WorkbookRun, StoresTheResultsAndKeepsTheOriginalOncePerRun) {
    session_.Path = test::CopyFixture(dir_, "service_example.xlsx");
    const std::string original = test::ReadAll(session_.Path);
    std::string error;
    ASSERT_TRUE(Run(error)) << Cp1251ToUtf8(error);
    EXPECT_TRUE(session_.CopyKept);
    const std::string backup = WorkbookBackupPath(session_.Path);
    EXPECT_EQ(test::ReadAll(backup), original);
    XlsxWorkbook stored;
    ASSERT_TRUE(stored.Load(session_.Path, error));
    // The fixture has a heading in row 1, so its closing row is row 5.
    EXPECT_EQ(stored.ReadCell(5, 5), KV_TEXT("Результат"));
    EXPECT_EQ(stored.ReadCell(5, 6), "342");
    EXPECT_EQ(stored.ReadCell(5, 7), "0/11/07");

    // The second batch of the run goes on from the stored workbook; the copy stays the original.
    test::WriteAll(ini_, "[Excel-1]\r\nLineEnd=2\r\n");
    ASSERT_TRUE(Run(error)) << Cp1251ToUtf8(error);
    EXPECT_EQ(test::ReadAll(backup), original);
    // The whole folder is compared, so a leftover temporary file or a second copy would fail the
    // test as well.
    EXPECT_EQ(dir_.Names(),
              (std::vector<std::string>{"Kronvel.ini", "service_example.before-kronvel.xlsx",
                                        "service_example.xlsx"}));
}

TEST_F(WorkbookRun, ARunThatChangesNothingWritesNothing) {
    session_.Path = test::CopyFixture(dir_, "service_example.xlsx");
    std::string error;
    ASSERT_TRUE(Run(error)) << Cp1251ToUtf8(error);
    EXPECT_TRUE(session_.Stored);
    const std::string stored = test::ReadAll(session_.Path);
    // Equal bytes alone would not show a rewrite with the same content, so the time of the last
    // write is kept too.
    const auto stamp = std::filesystem::last_write_time(session_.Path);
    // The next program run over the processed workbook finds every value in place.
    for (int run = 0; run < 2; ++run) {
        // A new session holding just the path drops the flags of the earlier run, as a fresh start
        // of the program would.
        session_ = WorkbookSession{session_.Path};
        ASSERT_TRUE(Run(error)) << Cp1251ToUtf8(error);
        EXPECT_FALSE(session_.Stored);
        EXPECT_FALSE(session_.CopyKept);
    }
    EXPECT_EQ(test::ReadAll(session_.Path), stored);
    EXPECT_EQ(std::filesystem::last_write_time(session_.Path), stamp) << "not even rewritten";
    EXPECT_EQ(dir_.Names(),
              (std::vector<std::string>{"Kronvel.ini", "service_example.before-kronvel.xlsx",
                                        "service_example.xlsx"}));
}

TEST_F(WorkbookRun, TheLoadedModuleServesTheSameCalls) {
    viaModule_ = true;
    session_.Path = test::CopyFixture(dir_, "service_example.xlsx");
    std::string error;
    ASSERT_TRUE(Run(error)) << Cp1251ToUtf8(error);
    // The callback belongs to the test, so this shows that the module calls back into it exactly
    // once.
    EXPECT_EQ(runs_, 1);
    EXPECT_TRUE(session_.CopyKept);
    XlsxWorkbook stored;
    ASSERT_TRUE(stored.Load(session_.Path, error));
    EXPECT_EQ(stored.ReadCell(5, 6), "342");

    const std::string xls = test::CopyFixture(dir_, "cell_types.xls");
    std::string direct;
    std::string loaded;
    EXPECT_FALSE(CheckWorkbookFile(xls, direct));
    EXPECT_FALSE(ModuleCheckWorkbookFile(xls, loaded));
    // Both ways must give the same refusal text, not just refuse.
    EXPECT_EQ(loaded, direct);
    EXPECT_TRUE(ModuleCheckWorkbookFile(session_.Path, loaded)) << Cp1251ToUtf8(loaded);
}

TEST_F(WorkbookRun, RefusalsLeaveTheWorkbookAsItWas) {
    std::string error;
    // The session has no path yet, so this is the refusal for no open workbook.
    EXPECT_FALSE(Run(error));
    EXPECT_EQ(error, NoWorkbookOpenMessage());

    session_.Path = test::CopyFixture(dir_, "cell_types.xls");
    EXPECT_FALSE(Run(error));
    EXPECT_NE(error.find(KV_TEXT(".xls")), std::string::npos);

    session_.Path = test::CopyFixture(dir_, "service_example.xlsx");
    const std::string original = test::ReadAll(session_.Path);
    test::MakeReadOnly(session_.Path);
    EXPECT_FALSE(Run(error));
    EXPECT_NE(error.find(KV_TEXT("только для чтения")), std::string::npos);
    EXPECT_FALSE(CheckWorkbookFile(session_.Path, error));
    EXPECT_EQ(runs_, 0) << "nothing is calculated for a workbook that cannot be stored";
    // The file must be writable again before the steps below, which have to get as far as the
    // calculation.
    test::MakeWritable(session_.Path);
    EXPECT_TRUE(CheckWorkbookFile(session_.Path, error));

    // The file vanishes while the rows are calculated.
    during_ = [&] { std::filesystem::remove(session_.Path); };
    EXPECT_FALSE(Run(error));
    EXPECT_NE(error.find(KV_TEXT("исчез")), std::string::npos) << Cp1251ToUtf8(error);
    EXPECT_FALSE(session_.CopyKept);
    // The list also shows that no backup copy was left behind for the vanished workbook.
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"Kronvel.ini", "cell_types.xls"}));

    // Or another program saves it meanwhile.
    test::CopyFixture(dir_, "service_example.xlsx");
    during_ = [&] { test::WriteAll(session_.Path, original + "x"); };
    EXPECT_FALSE(Run(error));
    EXPECT_NE(error.find(KV_TEXT("изменен")), std::string::npos) << Cp1251ToUtf8(error);
    // The other program's bytes stay: the results are dropped rather than stored over them.
    EXPECT_EQ(test::ReadAll(session_.Path), original + "x");
}

}  // namespace
}  // namespace kv
