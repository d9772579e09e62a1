// The workbook operations common to every workbook, on the in-memory sheet.

#include <gtest/gtest.h>

#include "spreadsheet/workbook.h"
#include "text/cp1251.h"

namespace kv {
namespace {

// Blanks go from both ends, then one apostrophe, then the blanks that stood behind it: " '
// 01.01.2000" gives "01.01.2000". An apostrophe counts as the prefix only when nothing but blanks
// precedes it, so "a'b" and "\t'x" stay whole.
TEST(CleanCellText, TrimsAndDropsOneLeadingApostrophe) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {"  01.01.2000 ", "01.01.2000"},
        {"'01.01.2000", "01.01.2000"},
        {" ' 01.01.2000", "01.01.2000"},
        {"''x", "'x"},  // only the first apostrophe is the prefix
        {"a'b", "a'b"},
        {"'", ""},
        {"\t'x", "\t'x"},  // a tab is not a blank
    };
    // The input is printed between quotes so that leading and trailing blanks show in a failure
    // message.
    for (const auto& c : cases) EXPECT_EQ(CleanCellText(c.in), c.out) << '"' << c.in << '"';
}

// A text becomes a number only if writing that number back gives the same characters. "1.50" would
// return as "1.5" and the twenty nines as "1e+20", so both stay text and nothing typed is lost.
TEST(CellValueOf, CleanNumbersBecomeNumbersEverythingElseText) {
    const struct {
        const char* in;
        bool number;
        const char* text;
    } cases[] = {
        {"10", true, "10"},
        {"-70", true, "-70"},
        {"0", true, "0"},
        {"1.5", true, "1.5"},
        {"-0.25", true, "-0.25"},
        {"342", true, "342"},
        {"007", false, "007"},  // would read back as 7
        {"1.50", false, "1.50"},
        {"1e3", false, "1e3"},
        {"+5", false, "+5"},
        {"-0", false, "-0"},
        {"1.", false, "1."},
        {"01.01.2000", false, "01.01.2000"},
        {"'1/00/01", false, "1/00/01"},  // the text prefix is not part of the value
        {"'10", false, "10"},            // and keeps a number a text
        {"Err: abc", false, "Err: abc"},
        {"99999999999999999999", false, "99999999999999999999"},
    };
    for (const auto& c : cases) {
        const CellValue v = CellValueOf(c.in);
        EXPECT_EQ(v.IsNumber, c.number) << c.in;
        EXPECT_EQ(v.Text, c.text) << c.in;
    }
}

// The result has just enough digits to read back as the same double, hence "0.1" though 0.1 has no
// exact binary form. Negative zero loses its sign, and very large values take the exponent form.
TEST(NumberToCellText, ShortestDecimalWithPointAndNoFractionForWholeNumbers) {
    EXPECT_EQ(NumberToCellText(42), "42");
    EXPECT_EQ(NumberToCellText(-70), "-70");
    EXPECT_EQ(NumberToCellText(1.5), "1.5");
    EXPECT_EQ(NumberToCellText(0.1), "0.1");
    EXPECT_EQ(NumberToCellText(-0.001), "-0.001");
    EXPECT_EQ(NumberToCellText(1234567.25), "1234567.25");
    EXPECT_EQ(NumberToCellText(45366.5729166667), "45366.5729166667");
    EXPECT_EQ(NumberToCellText(-0.0), "0");
    EXPECT_EQ(NumberToCellText(1e20), "1e+20");
}

// Inner blanks go too, so " 1 2 " reads as 12. ReadCellInt answers 0 for a fraction, a word or an
// absent cell, so a caller cannot tell these from a stored 0.
TEST(MemoryWorkbook, ReadCellRemovesEveryBlankAndReadCellIntWantsAWholeNumber) {
    MemoryWorkbook wb;
    wb.Put(1, 1, " 1 2 ");
    wb.Put(2, 1, "5");
    wb.Put(3, 1, "1.5");
    wb.Put(4, 1, "x");
    wb.Put(5, 1, "-3");
    wb.Put(6, 3, KV_TEXT(" Стаж  за год "));
    EXPECT_EQ(wb.ReadCell(1, 1), "12");
    EXPECT_EQ(wb.ReadCellInt(1, 1), 12);
    EXPECT_EQ(wb.ReadCellInt(2, 1), 5);
    EXPECT_EQ(wb.ReadCellInt(3, 1), 0);
    EXPECT_EQ(wb.ReadCellInt(4, 1), 0);
    EXPECT_EQ(wb.ReadCellInt(5, 1), -3);
    EXPECT_EQ(wb.ReadCellInt(99, 1), 0);
    EXPECT_EQ(wb.ReadCell(6, 3), KV_TEXT("Стажзагод"));
    EXPECT_FALSE(wb.Changed()) << "filling a sheet before a run is no change";
}

// Writing trims only the ends, while reading drops inner blanks as well: "Err: x" comes back as
// "Err:x". Code that looks for a marker through ReadCell must compare without blanks.
TEST(MemoryWorkbook, WriteCellTrimsAndReadsBackAsWritten) {
    MemoryWorkbook wb;
    EXPECT_TRUE(wb.WriteCell(2, 3, "  10  "));
    EXPECT_TRUE(wb.WriteCell(2, 4, "'1/00/01"));
    EXPECT_TRUE(wb.WriteCell(2, 5, "Err: x"));
    EXPECT_TRUE(wb.Changed());
    EXPECT_EQ(wb.ReadCell(2, 3), "10");
    EXPECT_TRUE(wb.Find(2, 3)->Value.IsNumber);
    EXPECT_EQ(wb.ReadCell(2, 4), "1/00/01");
    EXPECT_FALSE(wb.Find(2, 4)->Value.IsNumber);
    EXPECT_EQ(wb.ReadCell(2, 5), "Err:x");
}

TEST(MemoryWorkbook, CellsOffTheSheetReadEmptyAndRefuseWrites) {
    MemoryWorkbook wb;
    // The first pair names its type because the loop deduces the list's element type from it.
    for (auto [r, c] :
         {std::pair{0, 1}, {1, 0}, {-1, 3}, {kSheetMaxRow + 1, 1}, {1, kSheetMaxColumn + 1}}) {
        EXPECT_EQ(wb.ReadCell(r, c), "");
        EXPECT_EQ(wb.ReadCellInt(r, c), 0);
        EXPECT_FALSE(wb.WriteCell(r, c, "1"));
        EXPECT_FALSE(wb.SetResultCellsStyle(r, c, c));
    }
    // The limits are inclusive: the last row and column still take a value.
    EXPECT_TRUE(wb.WriteCell(kSheetMaxRow, kSheetMaxColumn, "1"));
    EXPECT_FALSE(wb.SetResultCellsStyle(1, 5, 3)) << "an empty range";
}

TEST(MemoryWorkbook, ResultStyleCoversTheRange) {
    MemoryWorkbook wb;
    // Styling creates cells that were never written. This must succeed before the loop, which
    // dereferences what Find returns.
    ASSERT_TRUE(wb.SetResultCellsStyle(5, 5, 7));
    for (int c = 5; c <= 7; ++c) EXPECT_TRUE(wb.Find(5, c)->ResultStyle);
    EXPECT_EQ(wb.Find(5, 4), nullptr);
    EXPECT_EQ(wb.Find(5, 8), nullptr);
}

}  // namespace
}  // namespace kv
