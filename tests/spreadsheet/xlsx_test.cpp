// The .xlsx workbook: reading the cells of fixtures made by LibreOffice Calc, writing values and
// styles, storing only what changed, and refusing whatever it cannot change safely.

#include "xlsx/xlsx.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <set>

#include "spreadsheet/xlsx_checks.h"
#include "spreadsheet/xlsx_helpers.h"
#include "text/cp1251.h"

namespace kv {
namespace {

using test::CopyFixture;
using test::MakeZip;
using test::MinimalWorkbook;
using test::MustLoad;
using test::MustSave;
using test::ReadAll;
using test::ReadZip;
using test::TempDir;
using test::WriteAll;
using test::ZipPart;

// Takes the sheet straight from the package, without going through XlsxWorkbook, so what the tests
// assert about stored XML doesn't depend on the reader they also test. The part name is fixed: in
// a workbook whose first sheet is another part, this isn't the sheet that ReadCell sees.
std::string SheetXml(const std::string& path) {
    return ZipPart(path, "xl/worksheets/sheet1.xml");
}

// The XML of one cell element, "<c r=\"B2\" .../c>" or "<c r=\"B2\" .../>".
std::string CellXml(const std::string& sheet, const std::string& ref) {
    // The closing quote belongs to the search text, so that B1 doesn't match B10. The match also
    // needs an unprefixed <c> with r as its first attribute; for a prefixed sheet the tests search
    // the XML themselves.
    const auto start = sheet.find("<c r=\"" + ref + "\"");
    if (start == std::string::npos) return {};
    const auto selfClose = sheet.find("/>", start);
    const auto close = sheet.find("</c>", start);
    const auto open = sheet.find('>', start);
    // The first '>' after the start closes the cell's own start tag. If the slash of the nearest
    // "/>" stands right before it, the cell is empty and ends there, as in <c r="B1" s="0"/>.
    // Otherwise that "/>" belongs to a child such as <f .../> or to a later cell, and the cell
    // runs to its </c>.
    if (selfClose != std::string::npos && selfClose + 1 == open)
        return sheet.substr(start, open - start + 1);
    // The 4 is the length of "</c>", so the end tag is part of the result.
    return sheet.substr(start, close + 4 - start);
}

// The style attribute of a cell's XML, " s=\"3\"", or empty.
std::string StyleOf(const std::string& cell) {
    // The search for the closing quote starts 4 characters on, past the space, the s, the equals
    // sign and the opening quote. For <c r="B15" s="3"> the attribute begins at 10 and its closing
    // quote is at 15, which gives the 6 characters of s="3" with the leading space. That space
    // also keeps the search from matching an attribute whose name merely ends in s.
    const auto s = cell.find(" s=\"");
    return s == std::string::npos ? std::string() : cell.substr(s, cell.find('"', s + 4) - s + 1);
}

// ---- reading ---------------------------------------------------------------------------------

TEST(XlsxRead, EveryKindOfCellAsText) {
    XlsxWorkbook wb;
    MustLoad(wb, test::FixturePath("cell_types.xlsx"));
    const struct {
        int row;
        std::string text;
    } cases[] = {
        {1, KV_TEXT("Привет,мир")},  // shared string, Cyrillic, blanks removed
        {2, "42"},
        {3, "1.5"},
        {4, "-0.001"},
        {5, "1234567.25"},
        {6, "15.03.2024"},    // a number with a date format
        {7, "15.03.2024"},    // date and time: the day
        {8, "0.5"},           // a time alone is no date
        {10, "5"},            // the cached value of a formula
        {11, "abc"},          // the cached text of a formula
        {12, "0.25"},         // a percentage is a number
        {13, "abc"},          // "  a b  c  "
        {14, "'01.01.2000"},  // an apostrophe stored in the text stays
        {15, "7"},
        {16, ""},  // past the last row
    };
    // The values under test stand in column 2, one kind to a row. Row 9 has no entry in the table.
    for (const auto& c : cases) EXPECT_EQ(wb.ReadCell(c.row, 2), c.text) << "row " << c.row;
    // ReadCell hands over a stored apostrophe as it is, and CleanCellText is what takes it off.
    // ReadCellInt gives 42 for "42" but 0 for "1.5": a number with a fraction is not rounded or
    // cut, so a caller can't tell it from a real 0.
    EXPECT_EQ(CleanCellText(wb.ReadCell(14, 2)), "01.01.2000");
    EXPECT_EQ(wb.ReadCellInt(2, 2), 42);
    EXPECT_EQ(wb.ReadCellInt(3, 2), 0);
    EXPECT_EQ(wb.ReadCell(1, 3), "") << "a cell the sheet does not have";
    // None of the reads above may count as a change, or saving after mere reading would rewrite
    // the file.
    EXPECT_FALSE(wb.Changed());
}

TEST(XlsxRead, InlineBooleanErrorAndEscapedStrings) {
    TempDir dir;
    const std::string path = dir.File("kinds.xlsx");
    ASSERT_TRUE(MakeZip(
        path,
        MinimalWorkbook("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>in</t></is></c>"
                        "<c r=\"B1\" t=\"inlineStr\"><is><r><t>ri</t></r><r><t>ch</t></r></is></c>"
                        "<c r=\"C1\" t=\"b\"><v>1</v></c><c r=\"D1\" t=\"b\"><v>0</v></c>"
                        "<c r=\"E1\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>"
                        "<c r=\"F1\" t=\"inlineStr\"><is><t>a_x000D_b_x005F_x0041_</t></is></c>"
                        "<c r=\"G1\" t=\"d\"><v>2024-02-29T00:00:00</v></c>"
                        "<c r=\"H1\"><f>A1&amp;B1</f></c></row>")));
    XlsxWorkbook wb;
    MustLoad(wb, path);
    EXPECT_EQ(wb.ReadCell(1, 1), "in");
    EXPECT_EQ(wb.ReadCell(1, 2), "rich");
    EXPECT_EQ(wb.ReadCell(1, 3), "TRUE");
    EXPECT_EQ(wb.ReadCell(1, 4), "FALSE");
    EXPECT_EQ(wb.ReadCell(1, 5), "#DIV/0!");
    // _x000D_ decodes to a carriage return and _x005F_ to an underscore. That underscore together
    // with the x0041_ after it looks like a new escape, but decoding is a single pass, so it stays
    // as text and doesn't become "A".
    EXPECT_EQ(wb.ReadCell(1, 6), "a\rb_x0041_");
    EXPECT_EQ(wb.ReadCell(1, 7), "29.02.2024");
    EXPECT_EQ(wb.ReadCell(1, 8), "") << "a formula without a cached value";
}

// The table built here has seven strings, indexes 0 to 6. Index 7 is therefore the first one past
// its end, -1 lies before its start, and 4294967295 is what -1 becomes as an unsigned 32-bit
// number. Such cells read as empty, and the workbook still loads.
TEST(XlsxRead, SharedStringsByIndexAndIndexesOutsideTheTable) {
    TempDir dir;
    auto parts = MinimalWorkbook(
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"B1\" t=\"s\"><v>7</v></c>"
        "<c r=\"C1\" t=\"s\"><v>-1</v></c><c r=\"D1\" t=\"s\"><v>4294967295</v></c>"
        "<c r=\"E1\" t=\"s\"><v>0</v></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>2</v></c><c r=\"B2\" t=\"s\"><v>3</v></c>"
        "<c r=\"C2\" t=\"s\"><v>4</v></c><c r=\"D2\" t=\"s\"><v>5</v></c>"
        "<c r=\"E2\" t=\"s\"><v>6</v></c></row>");
    // Part 3 is the workbook's relationships. The string table is tied to the workbook by a
    // relationship of its own type, so the entry goes in before the closing tag and the part
    // itself is appended below.
    parts[3].second.insert(parts[3].second.find("</Relationships>"),
                           "<Relationship Id=\"rId9\" "
                           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                           "relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>");
    parts.emplace_back("xl/sharedStrings.xml",
                       "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                       "<si><t>zero</t></si><si><r><t>o</t></r><r><rPr/><t>ne</t></r>"
                       "<rPh><t>x</t></rPh></si><si><t xml:space=\"preserve\">a&amp;b</t></si>"
                       "<si><t>p</t><rPh><t>x</t></rPh></si><si><t>l\r\nf</t></si>"
                       "<si><t xml:space=\"preserve\">st</t></si><si><t/></si></sst>");
    const std::string path = dir.File("sst.xlsx");
    ASSERT_TRUE(MakeZip(path, parts));
    XlsxWorkbook wb;
    MustLoad(wb, path);
    EXPECT_EQ(wb.ReadCell(1, 1), "one") << "runs, without the phonetic guide";
    EXPECT_EQ(wb.ReadCell(1, 5), "zero");
    for (int column = 2; column <= 4; ++column) EXPECT_EQ(wb.ReadCell(1, column), "") << column;
    // Plain texts and the forms beside them.
    EXPECT_EQ(wb.ReadCell(2, 1), "a&b");
    EXPECT_EQ(wb.ReadCell(2, 2), "p");
    // An XML parser turns a CR LF pair in text into a single LF, so the cell reads with the line
    // feed alone.
    EXPECT_EQ(wb.ReadCell(2, 3), "l\nf");
    EXPECT_EQ(wb.ReadCell(2, 4), "st");
    EXPECT_EQ(wb.ReadCell(2, 5), "");
}

// An element without a reference takes the place after the one before it. The second row has no
// number and becomes row 2; in it the cell after C2 becomes D2, hence column 4. The second half
// checks the same reading, and then the writing, on a sheet whose elements carry a namespace
// prefix.
TEST(XlsxRead, CellsAndRowsWithoutReferencesAndPrefixedElements) {
    TempDir dir;
    const std::string plain = dir.File("plain.xlsx");
    ASSERT_TRUE(
        MakeZip(plain, MinimalWorkbook("<row><c><v>1</v></c><c><v>2</v></c></row>"
                                       "<row><c r=\"C2\"><v>3</v></c><c><v>4</v></c></row>")));
    XlsxWorkbook wb;
    MustLoad(wb, plain);
    EXPECT_EQ(wb.ReadCell(1, 1), "1");
    EXPECT_EQ(wb.ReadCell(1, 2), "2");
    EXPECT_EQ(wb.ReadCell(2, 3), "3");
    EXPECT_EQ(wb.ReadCell(2, 4), "4");

    const std::string prefixed = dir.File("prefixed.xlsx");
    ASSERT_TRUE(MakeZip(
        prefixed,
        MinimalWorkbook("<x:row r=\"2\"><x:c r=\"B2\"><x:v>7</x:v></x:c></x:row>", "", "x")));
    XlsxWorkbook px;
    MustLoad(px, prefixed);
    EXPECT_EQ(px.ReadCell(2, 2), "7");
    // The writes come in reverse order, A2 before A1, and both belong in front of what the sheet
    // has. The stored XML must still be ascending: the new row 1 ahead of row 2, and A2 ahead of
    // B2. New elements take the sheet's x prefix down to the <x:t> inside the text.
    px.WriteCell(2, 1, "new");
    px.WriteCell(1, 1, "5");
    MustSave(px);
    const std::string sheet = SheetXml(prefixed);
    EXPECT_NE(sheet.find("<x:row r=\"1\"><x:c r=\"A1\"><x:v>5</x:v></x:c></x:row>"),
              std::string::npos)
        << sheet;
    EXPECT_NE(
        sheet.find("<x:c r=\"A2\" t=\"inlineStr\"><x:is><x:t>new</x:t></x:is></x:c><x:c r=\"B2\">"),
        std::string::npos)
        << sheet;
    XlsxWorkbook again;
    MustLoad(again, prefixed);
    EXPECT_EQ(again.ReadCell(2, 1), "new");
}

// Values in the plain form and in every other one a row may hold them: entities, a CDATA
// section, attributes on <v>, comments and instructions between the cells (one naming the row's
// end tag), blanks in end tags. They read the same, and saving a change in another row copies
// these rows byte for byte.
TEST(XlsxWrite, RowsOfEveryFormAreReadAndCopiedWhole) {
    TempDir dir;
    const std::string path = dir.File("forms.xlsx");
    const std::string rows =
        "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\" t=\"str\"><v>a&amp;b</v></c>"
        "<c r=\"C1\"><v><![CDATA[3]]></v></c><c r=\"D1\"><v xml:space=\"preserve\">4</v></c>"
        "<c r=\"E1\" t=\"str\"><v>x\r\ny</v></c><c r=\"F1\"><v>6</v ></c ></row>"
        "<row r=\"2\"><!-- </row> --><c r=\"A2\"><v>7</v></c><?pi </row>?></row >"
        "<row r=\"3\"><c r=\"A3\"><v>8</v><extLst/></c><rowx/></row>"
        "<row r=\"4\"><c r=\"A4\"><v>9</v></c></row>";
    ASSERT_TRUE(MakeZip(path, MinimalWorkbook(rows)));
    XlsxWorkbook wb;
    MustLoad(wb, path);
    const std::vector<std::pair<std::pair<int, int>, std::string>> cells = {
        {{1, 1}, "1"}, {{1, 2}, "a&b"}, {{1, 3}, "3"}, {{1, 4}, "4"}, {{1, 5}, "x\ny"},
        {{1, 6}, "6"}, {{2, 1}, "7"},   {{3, 1}, "8"}, {{4, 1}, "9"}};
    for (const auto& [at, text] : cells)
        EXPECT_EQ(wb.ReadCell(at.first, at.second), text) << at.first << ":" << at.second;
    wb.WriteCell(4, 2, "10");
    MustSave(wb);
    const std::string sheet = SheetXml(path);
    // These are the source bytes of rows 1 to 3, with the CR LF that reads back as a plain LF and
    // the blanks in the end tags. Looking for them unchanged in the saved sheet shows that the
    // rows were copied, not written anew from parsed values. Row 4 follows with its new cell B4,
    // and the </sheetData> right after it shows that nothing else was added.
    const std::string kept = rows.substr(0, rows.find("<row r=\"4\">"));
    EXPECT_NE(sheet.find(kept + "<row r=\"4\"><c r=\"A4\"><v>9</v></c><c r=\"B4\"><v>10</v></c>"
                                "</row></sheetData>"),
              std::string::npos)
        << sheet;
    XlsxWorkbook again;
    MustLoad(again, path);
    for (const auto& [at, text] : cells)
        EXPECT_EQ(again.ReadCell(at.first, at.second), text) << at.first << ":" << at.second;
    EXPECT_EQ(again.ReadCell(4, 2), "10");
}

// The last row is the lowest that holds a cell or a row element of its own, in any order, and
// what is written below it.
TEST(XlsxRead, TheLastRowIsTheLowestThatHoldsAnything) {
    TempDir dir;
    const std::string path = dir.File("rows.xlsx");
    // The rows stand out of order, and the lowest, 12, has a height but no cells. The answer must
    // be the greatest number and neither that of the last cell, 9, nor a count of rows.
    ASSERT_TRUE(MakeZip(path, MinimalWorkbook("<row r=\"9\"><c r=\"B9\"><v>1</v></c></row>"
                                              "<row r=\"3\"><c r=\"A3\"><v>2</v></c></row>"
                                              "<row r=\"12\" ht=\"20\"/>")));
    XlsxWorkbook wb;
    MustLoad(wb, path);
    EXPECT_EQ(wb.LastRow(), 12);
    wb.WriteCell(40, 2, "x");
    // A written cell counts at once, before any save.
    EXPECT_EQ(wb.LastRow(), 40);

    const std::string empty = dir.File("empty.xlsx");
    ASSERT_TRUE(MakeZip(empty, MinimalWorkbook("")));
    XlsxWorkbook none;
    MustLoad(none, empty);
    // A sheet with no rows gives 0, so a loop from 1 to LastRow() does nothing on it.
    EXPECT_EQ(none.LastRow(), 0);
}

TEST(XlsxRead, SheetOneIsTheFirstWorksheetInTheWorkbooksOrder) {
    TempDir dir;
    // Parts 2 and 3 are the workbook and its relationships, replaced below. The <sheets> list
    // names rId2 first, although rId1, sheetId 1 and the part sheet1.xml all look like the first
    // sheet. The list's order alone decides, so cell A1 must read 2, the value in other.xml.
    auto parts = MinimalWorkbook("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
    // The second worksheet part comes first in the workbook's order of sheets.
    parts[2].second =
        "<?xml version=\"1.0\"?><workbook "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
        "<sheet name=\"B\" sheetId=\"2\" r:id=\"rId2\"/><sheet name=\"A\" sheetId=\"1\" "
        "r:id=\"rId1\"/></sheets></workbook>";
    // The two targets are written in the two forms a package allows: "worksheets/sheet1.xml" is
    // relative to the folder of the workbook part, and "/xl/worksheets/other.xml" counts from the
    // root of the package.
    parts[3].second =
        "<?xml version=\"1.0\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
        "Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
        "Target=\"/xl/worksheets/other.xml\"/></Relationships>";
    parts.emplace_back(
        "xl/worksheets/other.xml",
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<sheetData><row r=\"1\"><c r=\"A1\"><v>2</v></c></row></sheetData></worksheet>");
    const std::string path = dir.File("order.xlsx");
    ASSERT_TRUE(MakeZip(path, parts));
    XlsxWorkbook wb;
    MustLoad(wb, path);
    EXPECT_EQ(wb.ReadCell(1, 1), "2");
}

// ---- writing and storing ---------------------------------------------------------------------

TEST(XlsxWrite, ValuesAreTypedAndReadBackAfterSaving) {
    TempDir dir;
    const std::string path = CopyFixture(dir, "cell_types.xlsx");
    XlsxWorkbook wb;
    MustLoad(wb, path);
    // Blanks around a number are dropped and it is stored as <v>. In the writes below, a leading
    // apostrophe forces text and isn't stored itself, and 007 stays text, since as a number it
    // would lose its zeros.
    ASSERT_TRUE(wb.WriteCell(2, 3, " 366 "));
    ASSERT_TRUE(wb.WriteCell(3, 3, "-70"));
    ASSERT_TRUE(wb.WriteCell(4, 3, "1.5"));
    ASSERT_TRUE(wb.WriteCell(5, 3, "'0/11/07"));
    ASSERT_TRUE(wb.WriteCell(6, 3, KV_TEXT("Результат")));
    ASSERT_TRUE(wb.WriteCell(7, 3, "007"));
    // The length 8 takes in the literal's terminating zero, so the text holds both \x01 and a NUL.
    // XML 1.0 can't carry either character, even as a reference, yet both must come back
    // unchanged, beside the markup characters and the quote.
    ASSERT_TRUE(wb.WriteCell(8, 3, std::string("a\x01<&>\"b", 8)));
    // This text looks like an escape sequence for "A". The writer has to escape its underscore, or
    // it would read back as "xAy".
    ASSERT_TRUE(wb.WriteCell(9, 3, "x_x0041_y"));
    ASSERT_TRUE(wb.WriteCell(1, 2, ""));      // empties a shared-string cell
    ASSERT_TRUE(wb.WriteCell(20, 5, "far"));  // a new row past the end
    EXPECT_EQ(wb.ReadCell(2, 3), "366") << "reads see the writes before saving";
    MustSave(wb);

    const std::string sheet = SheetXml(path);
    EXPECT_EQ(CellXml(sheet, "C2"), "<c r=\"C2\"><v>366</v></c>");
    EXPECT_EQ(CellXml(sheet, "C3"), "<c r=\"C3\"><v>-70</v></c>");
    EXPECT_EQ(CellXml(sheet, "C5"), "<c r=\"C5\" t=\"inlineStr\"><is><t>0/11/07</t></is></c>");
    EXPECT_EQ(CellXml(sheet, "C7"), "<c r=\"C7\" t=\"inlineStr\"><is><t>007</t></is></c>");
    // Emptying the cell removes its value and its shared-string type but leaves the element,
    // because the element carries the style.
    EXPECT_EQ(CellXml(sheet, "B1"), "<c r=\"B1\" s=\"0\"/>") << "empty, style kept";

    XlsxWorkbook back;
    MustLoad(back, path);
    EXPECT_EQ(back.ReadCell(2, 3), "366");
    EXPECT_EQ(back.ReadCell(3, 3), "-70");
    EXPECT_EQ(back.ReadCell(4, 3), "1.5");
    EXPECT_EQ(back.ReadCell(5, 3), "0/11/07");
    EXPECT_EQ(back.ReadCell(6, 3), KV_TEXT("Результат"));
    EXPECT_EQ(back.ReadCell(7, 3), "007");
    EXPECT_EQ(back.ReadCell(8, 3), std::string("a\x01<&>\"b", 8));
    EXPECT_EQ(back.ReadCell(9, 3), "x_x0041_y");
    EXPECT_EQ(back.ReadCell(1, 2), "");
    EXPECT_EQ(back.ReadCell(20, 5), "far");
    EXPECT_EQ(back.ReadCell(1, 1), "text") << "cells around the writes are unchanged";
    EXPECT_EQ(back.ReadCell(6, 2), "15.03.2024");
    // The write to row 20, column 5 is cell E20, beyond the range used so far, so the sheet's
    // declared range has to reach it.
    EXPECT_NE(sheet.find("<dimension ref=\"A1:E20\"/>"), std::string::npos)
        << "grown to the new cell";
}

TEST(XlsxWrite, KeepsTheCellsStyleAndDatesInDateCellsStayDates) {
    TempDir dir;
    const std::string path = CopyFixture(dir, "cell_types.xlsx");
    // Taken before the save, which replaces the file under the same path.
    const std::string before = SheetXml(path);
    XlsxWorkbook wb;
    MustLoad(wb, path);
    wb.WriteCell(15, 2, "8");          // the italic cell
    wb.WriteCell(6, 2, "20.05.2024");  // a date cell
    wb.WriteCell(7, 2, "20.05.24");    // not the full form: a text
    MustSave(wb);
    const std::string sheet = SheetXml(path);
    const auto style = StyleOf;
    EXPECT_EQ(style(CellXml(sheet, "B15")), style(CellXml(before, "B15")));
    // Guards the comparison above it: two cells without a style would also compare equal.
    EXPECT_FALSE(style(CellXml(before, "B15")).empty());
    EXPECT_EQ(style(CellXml(sheet, "B6")), style(CellXml(before, "B6")));
    // In a date cell a full date is stored as its day number, and the cell's format shows it as a
    // date. 1 January 2024 is day 45292, and 20 May is 140 days later, which gives 45432. The
    // two-digit year written to B7 isn't recognised as a date, so it goes in as text.
    EXPECT_NE(CellXml(sheet, "B6").find("<v>45432</v>"), std::string::npos) << CellXml(sheet, "B6");
    EXPECT_NE(CellXml(sheet, "B7").find("inlineStr"), std::string::npos);
    XlsxWorkbook back;
    MustLoad(back, path);
    EXPECT_EQ(back.ReadCell(6, 2), "20.05.2024");
    EXPECT_EQ(back.ReadCell(7, 2), "20.05.24");
    EXPECT_EQ(back.ReadCell(15, 2), "8");
}

TEST(XlsxWrite, OnlyChangedPartsAreRewrittenAndARecalculationIsAskedFor) {
    TempDir dir;
    const std::string path = CopyFixture(dir, "service_example.xlsx");
    const auto before = ReadZip(path);
    XlsxWorkbook wb;
    MustLoad(wb, path);
    wb.WriteCell(2, 6, "366");
    MustSave(wb);
    const auto after = ReadZip(path);
    ASSERT_EQ(after.size(), before.size());
    // The sheet holds the new value, and the workbook part gets the flag that asks for a
    // recalculation on loading, since cached results of formulas may depend on the changed cell.
    const std::set<std::string> rewritten = {"xl/worksheets/sheet1.xml", "xl/workbook.xml"};
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].first, before[i].first) << "entries keep their order";
        if (rewritten.count(before[i].first)) continue;
        // The compressed bytes are compared, not just the contents, so an untouched part has to be
        // carried over as packed. Unpacking it and packing it again could give the same text and
        // still fail here.
        EXPECT_EQ(after[i].second.Compressed, before[i].second.Compressed) << before[i].first;
        EXPECT_EQ(after[i].second.Crc, before[i].second.Crc) << before[i].first;
    }
    const std::string workbook = ZipPart(path, "xl/workbook.xml");
    EXPECT_NE(workbook.find("fullCalcOnLoad=\"1\""), std::string::npos) << workbook;
    // The rest of the workbook part is as it was.
    std::string original = ZipPart(test::FixturePath("service_example.xlsx"), "xl/workbook.xml");
    // The inner search finds the <calcPr element and the outer one the "/>" that ends it, so the
    // attribute lands last in that tag. Comparing the whole part then proves that this one
    // attribute is the entire difference.
    original.insert(original.find("/>", original.find("<calcPr")), " fullCalcOnLoad=\"1\"");
    EXPECT_EQ(workbook, original);
}

TEST(XlsxWrite, NothingIsWrittenWithoutChanges) {
    TempDir dir;
    const std::string path = CopyFixture(dir, "calc_example.xlsx");
    const std::string bytes = ReadAll(path);
    XlsxWorkbook wb;
    MustLoad(wb, path);
    wb.ReadCell(2, 3);
    // The backup path is given on purpose: a save with nothing to store must not make the copy
    // either.
    MustSave(wb, WorkbookBackupPath(path));
    EXPECT_EQ(ReadAll(path), bytes);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"calc_example.xlsx"}) << "and no copy";
}

TEST(XlsxWrite, WritingTheValueACellHoldsIsNoChange) {
    // Each write on a freshly loaded cell_types.xlsx, and whether it changes the workbook.
    const struct {
        int row, column;
        const char* text;  // UTF-8
        bool changes;
    } cases[] = {
        {1, 2, "Привет, мир", false},  // the shared string's own text
        {1, 2, "Привет,мир", true},
        {2, 2, "42", false},
        {2, 2, "42.5", true},
        {6, 2, "15.03.2024", false},  // the date of a date cell
        {6, 2, "16.03.2024", true},
        {10, 2, "5", true},  // the cached value of a formula: the formula goes
        {1, 3, "", false},   // an empty cell, or one the sheet does not have
        {1, 3, "x", true},
        {2, 2, "", true},
    };
    for (const auto& c : cases) {
        XlsxWorkbook wb;
        MustLoad(wb, test::FixturePath("cell_types.xlsx"));
        // A fresh workbook is loaded for each case, since a change made by one would still show in
        // the next. The comparison is with the stored text, not with what ReadCell returns: for
        // cell B1 ReadCell gives the text without its blank, and writing that shorter text back
        // does count as a change.
        ASSERT_TRUE(wb.WriteCell(c.row, c.column, Utf8ToCp1251(c.text)));
        EXPECT_EQ(wb.Changed(), c.changes) << c.row << "," << c.column << " " << c.text;
    }
    // Styling a cell that already has the result style is no change either.
    TempDir dir;
    const std::string path = CopyFixture(dir, "service_example.xlsx");
    {
        XlsxWorkbook wb;
        MustLoad(wb, path);
        // The arguments are a row and its first and last columns, here E5 to G5. The block ends
        // before the second load, so that the second workbook finds the style in the stored file
        // and has nothing to add.
        ASSERT_TRUE(wb.SetResultCellsStyle(5, 5, 7));
        EXPECT_TRUE(wb.Changed());
        MustSave(wb);
    }
    XlsxWorkbook wb;
    MustLoad(wb, path);
    ASSERT_TRUE(wb.SetResultCellsStyle(5, 5, 7));
    EXPECT_FALSE(wb.Changed());
}

TEST(XlsxWrite, AnOverwrittenCellHoldsOneValueOfTheNewKind) {
    // The value element a cell has is rewritten in place when the new value is of its kind; what
    // belongs to the old value alone (runs of rich text, the string type, a kept blank) goes.
    struct Case {
        const char* cell;  // the cell A1 as loaded
        const char* write;
        const char* expected;
        const char* prefix = "";
    } const cases[] = {
        {"<c r=\"A1\" t=\"s\"><v>0</v></c>", "7", "<c r=\"A1\"><v>7</v></c>"},
        {"<c r=\"A1\" t=\"inlineStr\"><is><r><t>a</t></r><t>b</t></is></c>", "12",
         "<c r=\"A1\"><v>12</v></c>"},
        {"<c r=\"A1\" s=\"0\"><v>5</v></c>", "text",
         "<c r=\"A1\" s=\"0\" t=\"inlineStr\"><is><t>text</t></is></c>"},
        {"<c r=\"A1\" t=\"inlineStr\"><is><r><t>a</t></r><rPh><t>b</t></rPh></is></c>", "new",
         "<c r=\"A1\" t=\"inlineStr\"><is><t>new</t></is></c>"},
        {"<c r=\"A1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">a b</t></is></c>", "plain",
         "<c r=\"A1\" t=\"inlineStr\"><is><t>plain</t></is></c>"},
        {"<c r=\"A1\" t=\"inlineStr\"><is><t>x</t></is></c>", "a\tb",
         "<c r=\"A1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">a\tb</t></is></c>"},
        {"<c r=\"A1\"><v>1</v><extLst/></c>", "txt",
         "<c r=\"A1\" t=\"inlineStr\"><is><t>txt</t></is><extLst/></c>"},
        {"<c r=\"A1\" t=\"inlineStr\"><is><t>x</t></is></c>", "", "<c r=\"A1\"/>"},
        {"<x:c r=\"A1\"><x:v>1</x:v></x:c>", "2", "<x:c r=\"A1\"><x:v>2</x:v></x:c>", "x"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.File("cell.xlsx");
        const std::string prefix = *c.prefix ? std::string(c.prefix) + ":" : "";
        // The prefix goes on the row here and, through the last argument, on the sheet around it.
        // The cell's text in the table already carries it.
        ASSERT_TRUE(MakeZip(
            path, MinimalWorkbook("<" + prefix + "row r=\"1\">" + c.cell + "</" + prefix + "row>",
                                  "", c.prefix)));
        XlsxWorkbook wb;
        MustLoad(wb, path);
        ASSERT_TRUE(wb.WriteCell(1, 1, c.write));
        MustSave(wb);
        const std::string sheet = SheetXml(path);
        // The piece compared runs from the cell's start to the end of the row, not to the cell's
        // end tag. A second value element, or a stray cell left after this one, would therefore
        // show up as a difference.
        const auto start = sheet.find("<" + prefix + "c r=\"A1\"");
        const auto end = sheet.find("</" + prefix + "row>");
        ASSERT_NE(start, std::string::npos) << sheet;
        EXPECT_EQ(sheet.substr(start, end - start), c.expected) << c.cell;
        XlsxWorkbook back;
        MustLoad(back, path);
        // A tab survives reading, unlike a blank: "a\tb" comes back as written.
        EXPECT_EQ(back.ReadCell(1, 1), c.write) << c.cell;
    }
}

TEST(XlsxWrite, NewValuesInANewRowOfAPrefixedSheetTakeThePrefix) {
    TempDir dir;
    const std::string path = dir.File("prefixed.xlsx");
    ASSERT_TRUE(MakeZip(
        path, MinimalWorkbook("<x:row r=\"1\"><x:c r=\"A1\"><x:v>1</x:v></x:c></x:row>", "", "x")));
    XlsxWorkbook wb;
    MustLoad(wb, path);
    // Row 2 doesn't exist yet, so the row, both cells and their contents are created from nothing
    // and have no neighbour to copy a prefix from. The text goes in as CP1251 and must be in the
    // sheet as UTF-8, two bytes to a letter.
    wb.WriteCell(2, 1, "5");
    wb.WriteCell(2, 2, KV_TEXT("дни"));
    MustSave(wb);
    const std::string sheet = SheetXml(path);
    EXPECT_NE(sheet.find("<x:row r=\"2\"><x:c r=\"A2\"><x:v>5</x:v></x:c><x:c r=\"B2\" "
                         "t=\"inlineStr\"><x:is><x:t>\xD0\xB4\xD0\xBD\xD0\xB8</x:t></x:is></x:c>"
                         "</x:row>"),
              std::string::npos)
        << sheet;
}

TEST(XlsxWrite, WritingOverAFormulaRemovesIt) {
    TempDir dir;
    const std::string path = CopyFixture(dir, "calc_example.xlsx");
    XlsxWorkbook wb;
    MustLoad(wb, path);
    EXPECT_EQ(wb.ReadCell(3, 4), "0") << "the cached value of =0";
    wb.WriteCell(3, 4, "30");
    MustSave(wb);
    const std::string sheet = SheetXml(path);
    // Were the formula left beside the new value, the recalculation asked for on loading would put
    // its result, 0, over the 30. F2 shows that the removal is confined to the cell written.
    EXPECT_EQ(CellXml(sheet, "D3").find("<f"), std::string::npos) << CellXml(sheet, "D3");
    EXPECT_NE(CellXml(sheet, "F2").find("<f"), std::string::npos) << "other formulas stay";
}

// In a shared formula only the first cell, C1, holds the text and the range; C2 and C3 refer to it
// by the index si. Overwriting C1 would leave them pointing at nothing, so each gets its own copy,
// moved by its distance from C1. For C3 that is two rows: A1 and B1 become A3 and B3, and $B$1
// stays. Their cached values remain.
TEST(XlsxWrite, OverwritingASharedFormulaGivesTheOtherCellsTheirOwn) {
    TempDir dir;
    const std::string path = dir.File("shared.xlsx");
    ASSERT_TRUE(MakeZip(
        path,
        MinimalWorkbook("<row r=\"1\"><c r=\"C1\"><f t=\"shared\" ref=\"C1:C3\" "
                        "si=\"0\">A1+$B$1*B1</f><v>1</v></c></row>"
                        "<row r=\"2\"><c r=\"C2\"><f t=\"shared\" si=\"0\"/><v>2</v></c></row>"
                        "<row r=\"3\"><c r=\"C3\"><f t=\"shared\" si=\"0\"/><v>3</v></c></row>")));
    XlsxWorkbook wb;
    MustLoad(wb, path);
    wb.WriteCell(1, 3, "9");
    MustSave(wb);
    const std::string sheet = SheetXml(path);
    EXPECT_EQ(CellXml(sheet, "C2"), "<c r=\"C2\"><f>A2+$B$1*B2</f><v>2</v></c>");
    EXPECT_EQ(CellXml(sheet, "C3"), "<c r=\"C3\"><f>A3+$B$1*B3</f><v>3</v></c>");
}

TEST(ShiftFormulaReferences, MovesRelativePartsOnly) {
    const struct {
        const char* in;
        // How far the formula moves: down and to the right when positive. With 2 rows and 1
        // column, A$1 becomes B$1 and $A1 becomes $A3, as a dollar sign fixes just the part it
        // precedes. Whole columns follow the column shift and whole rows the row shift. A
        // reference pushed off the sheet, above row 1 or past column XFD, becomes #REF!.
        int rows, cols;
        const char* out;
    } cases[] = {
        {"A1+B2", 1, 0, "A2+B3"},
        {"$A$1+A$1+$A1", 2, 1, "$A$1+B$1+$A3"},
        {"SUM(D2:D4)*2", 3, 0, "SUM(D5:D7)*2"},
        {"LOG10(A1)", 1, 0, "LOG10(A2)"},  // a function is no reference
        {"\"A1\"&A1", 1, 0, "\"A1\"&A2"},  // nor a string
        {"'Sheet A1'!B2+Sheet2!C3", 1, 1, "'Sheet A1'!C3+Sheet2!D4"},
        {"SUM(A:B)+SUM(1:2)", 1, 1, "SUM(B:C)+SUM(2:3)"},
        {"A1", -1, 0, "#REF!"},
        {"XFD1", 0, 1, "#REF!"},
        {"TRUE+ABCD1+1.5E3", 1, 1, "TRUE+ABCD1+1.5E3"},
        {"Table1[Col]+A1", 1, 0, "Table1[Col]+A2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShiftFormulaReferences(c.in, c.rows, c.cols), c.out) << c.in;
}

TEST(XlsxStyle, ResultStyleIsBoldAndCentredAddedBesideTheOtherStyles) {
    TempDir dir;
    const std::string path = CopyFixture(dir, "service_example.xlsx");
    const std::string stylesBefore = ZipPart(path, "xl/styles.xml");
    XlsxWorkbook wb;
    MustLoad(wb, path);
    ASSERT_TRUE(wb.SetResultCellsStyle(5, 5, 7));
    wb.WriteCell(5, 5, KV_TEXT("Результат"));
    MustSave(wb);
    const std::string styles = ZipPart(path, "xl/styles.xml");
    // Existing fonts and cell formats stay where they were; the new ones come at the end.
    const auto cut = [](const std::string& s, const std::string& from, const std::string& to) {
        // Returns the text from the first match of from up to, but without, the end mark.
        // "<cellStyles" can't match "<cellStyleXfs" by mistake, since the next letter differs.
        const auto a = s.find(from);
        return s.substr(a, s.find(to, a) - a);
    };
    const std::string oldXfs = cut(stylesBefore, "<cellXfs", "</cellXfs>");
    const std::string newXfs = cut(styles, "<cellXfs", "</cellXfs>");
    // The start tag is cut off, because its count attribute changes when a format is added. The
    // old items must follow the new start tag unbroken: cells refer to a format by its position,
    // so an insertion among them would restyle cells all over the workbook.
    const std::string oldItems = oldXfs.substr(oldXfs.find('>') + 1);
    EXPECT_EQ(newXfs.find(oldItems), newXfs.find('>') + 1) << newXfs;
    const std::string added = newXfs.substr(newXfs.find('>') + 1 + oldItems.size());
    EXPECT_NE(added.find("<alignment horizontal=\"center\" vertical=\"center\""), std::string::npos)
        << added;
    const std::string newFonts = cut(styles, "<fonts", "</fonts>");
    // The same check for fonts, which cell formats also refer to by position. The comparison
    // starts at the '>' of the start tag, again leaving the count out.
    EXPECT_EQ(newFonts.find(cut(stylesBefore, "<fonts", "</fonts>")
                                .substr(cut(stylesBefore, "<fonts", "</fonts>").find('>'))),
              newFonts.find('>'));
    EXPECT_NE(newFonts.rfind("<font><b/>"), std::string::npos) << newFonts;
    EXPECT_EQ(cut(styles, "<cellStyles", "</styleSheet>"),
              cut(stylesBefore, "<cellStyles", "</styleSheet>"));

    // Styling again reuses what the first run added.
    XlsxWorkbook again;
    MustLoad(again, path);
    ASSERT_TRUE(again.SetResultCellsStyle(5, 5, 7));
    MustSave(again);
    // The second run must find the existing font and format. If it added its own each time, the
    // styles part would grow with every run over the same workbook.
    EXPECT_EQ(ZipPart(path, "xl/styles.xml"), styles);
    const std::string sheet = SheetXml(path);
    const std::string e5 = StyleOf(CellXml(sheet, "E5"));
    EXPECT_FALSE(e5.empty());
    EXPECT_EQ(StyleOf(CellXml(sheet, "F5")), e5);
    EXPECT_EQ(StyleOf(CellXml(sheet, "G5")), e5);
    EXPECT_EQ(StyleOf(CellXml(sheet, "C6")),
              StyleOf(CellXml(SheetXml(test::FixturePath("service_example.xlsx")), "C6")))
        << "the cell below keeps its own style";
}

TEST(XlsxStyle, AWorkbookWithoutStylesGetsAStylesPart) {
    TempDir dir;
    const std::string path = dir.File("bare.xlsx");
    ASSERT_TRUE(MakeZip(path, MinimalWorkbook("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>")));
    XlsxWorkbook wb;
    MustLoad(wb, path);
    ASSERT_TRUE(wb.SetResultCellsStyle(1, 1, 2));
    MustSave(wb);
    const std::string styles = ZipPart(path, "xl/styles.xml");
    // Format 0 is the default one, which cells without a style attribute use, so the result format
    // must be added as number 1. That is the s="1" expected on A1 below.
    EXPECT_NE(styles.find("<cellXfs count=\"2\">"), std::string::npos) << styles;
    // The new part has to be declared in the content types and linked from the workbook's
    // relationships; without these a program opening the package wouldn't find it.
    EXPECT_NE(ZipPart(path, "[Content_Types].xml").find("/xl/styles.xml"), std::string::npos);
    EXPECT_NE(ZipPart(path, "xl/_rels/workbook.xml.rels").find("styles.xml"), std::string::npos);
    EXPECT_EQ(CellXml(SheetXml(path), "A1"), "<c r=\"A1\" s=\"1\"><v>1</v></c>");
    XlsxWorkbook back;
    MustLoad(back, path);
    EXPECT_EQ(back.ReadCell(1, 1), "1");
}

// ---- storing safely --------------------------------------------------------------------------

TEST(XlsxSave, TheFirstChangeKeepsACopyOfTheWorkbookAsItWas) {
    // The mark goes before the extension, which is kept as spelled. A dot counts as the start of
    // an extension only inside the file name and not at its beginning: the one in the folder b.c
    // and the one opening .hidden don't, and such names get .xlsx.
    EXPECT_EQ(WorkbookBackupPath("/a/b/book.xlsx"), "/a/b/book.before-kronvel.xlsx");
    EXPECT_EQ(WorkbookBackupPath("/a/b.c/book"), "/a/b.c/book.before-kronvel.xlsx");
    EXPECT_EQ(WorkbookBackupPath("/a/.hidden"), "/a/.hidden.before-kronvel.xlsx");
    EXPECT_EQ(WorkbookBackupPath("Book.XLSM"), "Book.before-kronvel.XLSM");

    TempDir dir;
    const std::string path = CopyFixture(dir, "calc_example.xlsx");
    const std::string original = ReadAll(path);
    XlsxWorkbook wb;
    MustLoad(wb, path);
    wb.WriteCell(2, 5, "11.01.2000");
    MustSave(wb, WorkbookBackupPath(path));
    EXPECT_EQ(ReadAll(WorkbookBackupPath(path)), original);
    EXPECT_NE(ReadAll(path), original);
    // A later save in the same object goes on from the stored state.
    wb.WriteCell(3, 5, "x");
    // The file now differs from the one first loaded, but through this object's own save. That
    // must not be taken for a change by someone else, which the object refuses to overwrite.
    MustSave(wb);
    XlsxWorkbook back;
    MustLoad(back, path);
    EXPECT_EQ(back.ReadCell(2, 5), "11.01.2000");
    EXPECT_EQ(back.ReadCell(3, 5), "x");
    EXPECT_EQ(dir.Names(),
              (std::vector<std::string>{"calc_example.before-kronvel.xlsx", "calc_example.xlsx"}));
}

TEST(XlsxSave, AReadOnlyFileIsRefusedAndLeftAsItWas) {
    TempDir dir;
    const std::string path = CopyFixture(dir, "calc_example.xlsx");
    const std::string original = ReadAll(path);
    test::MakeReadOnly(path);
    XlsxWorkbook wb;
    MustLoad(wb, path);
    wb.WriteCell(2, 5, "1");
    std::string error;
    // The refusal has to come before anything is written: the backup path is given, yet the folder
    // must end up holding the workbook alone.
    EXPECT_FALSE(wb.Save(error, WorkbookBackupPath(path)));
    EXPECT_NE(error.find(KV_TEXT("только для чтения")), std::string::npos) << Cp1251ToUtf8(error);
    EXPECT_EQ(ReadAll(path), original);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"calc_example.xlsx"});
}

TEST(XlsxSave, AFileThatVanishedOrChangedIsNotWritten) {
    TempDir dir;
    const std::string path = CopyFixture(dir, "calc_example.xlsx");
    {
        XlsxWorkbook wb;
        MustLoad(wb, path);
        wb.WriteCell(2, 5, "1");
        // The file goes after loading and before saving. The object still holds all it needs to
        // write the workbook, so it must notice the loss itself and not bring the file back.
        std::filesystem::remove(path);
        std::string error;
        EXPECT_FALSE(wb.Save(error, WorkbookBackupPath(path)));
        EXPECT_NE(error.find(KV_TEXT("исчез")), std::string::npos) << Cp1251ToUtf8(error);
        EXPECT_TRUE(dir.Names().empty()) << "neither the workbook nor a copy comes back";
    }
    {
        // Puts the fixture back under the same path, since the block above removed it.
        CopyFixture(dir, "calc_example.xlsx");
        XlsxWorkbook wb;
        MustLoad(wb, path);
        wb.WriteCell(2, 5, "1");
        const std::string other = ReadAll(test::FixturePath("service_example.xlsx"));
        WriteAll(path, other);  // someone saved another workbook there meanwhile
        std::string error;
        EXPECT_FALSE(wb.Save(error));
        EXPECT_NE(error.find(KV_TEXT("изменен")), std::string::npos) << Cp1251ToUtf8(error);
        // The other person's workbook must survive the refused save byte for byte.
        EXPECT_EQ(ReadAll(path), other);
    }
}

// ---- refusing --------------------------------------------------------------------------------

TEST(XlsxLoad, ForeignAndDamagedFilesAreRefusedWithAClearMessage) {
    TempDir dir;
    const std::string good = ReadAll(test::FixturePath("calc_example.xlsx"));
    // A sound package whose main document is a text document: the package relationships, part 1,
    // lead to word/document.xml. It has to be refused for what it is, not as a damaged workbook.
    const auto docx = [] {
        auto parts = MinimalWorkbook("");
        parts[1].second =
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
            "officeDocument\" "
            "Target=\"word/document.xml\"/></Relationships>";
        parts.emplace_back("word/document.xml", "<w:document xmlns:w=\"urn:w\"/>");
        return parts;
    }();
    auto strict = MinimalWorkbook("");
    strict[2].second = "<workbook xmlns=\"http://purl.oclc.org/ooxml/spreadsheetml/main\"/>";
    auto badXml = MinimalWorkbook("<row r=\"1\"><c r=\"A1\"><v>1</v></c>");
    // Cuts the last 20 bytes off the sheet part, and with them its closing tags. The package
    // around it is sound, so the fault can come to light only when the XML is parsed.
    badXml[4].second.resize(badXml[4].second.size() - 20);
    auto badRef = MinimalWorkbook("<row r=\"1\"><c r=\"1A\"><v>1</v></c></row>");
    // A sheet has at most 1048576 rows, so this number is out of range.
    auto badRow = MinimalWorkbook("<row r=\"2000000\"/>");
    auto noSheet = MinimalWorkbook("");
    noSheet[2].second =
        "<workbook "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheets/></workbook>";
    auto noWorkbook = MinimalWorkbook("");
    // Removes the workbook part while the package relationships still name it.
    noWorkbook.erase(noWorkbook.begin() + 2);

    struct Case {
        const char* name;
        std::string bytes;                                       // the file, or
        std::vector<std::pair<std::string, std::string>> parts;  // a package to build
        const char* says;                                        // UTF-8, part of the message
    };
    std::vector<Case> cases = {
        {"old.xls", ReadAll(test::FixturePath("cell_types.xls")), {}, "старого формата (.xls)"},
        {"open.ods", ReadAll(test::FixturePath("cell_types.ods")), {}, "OpenDocument"},
        {"text.xlsx", "N;Date\n1;01.01.2000\n", {}, "не является книгой Excel"},
        {"empty.xlsx", "", {}, "не является книгой Excel"},
        {"zeros.xlsx", std::string(4096, '\0'), {}, "не является книгой Excel"},
        {"half.xlsx", good.substr(0, good.size() / 2), {}, "повреждена"},
        {"tail.xlsx", good.substr(0, good.size() - 10), {}, "повреждена"},
        {"doc.docx", {}, docx, "не является книгой Excel"},
        {"strict.xlsx", {}, strict, "Strict"},
        {"badxml.xlsx", {}, badXml, "повреждена"},
        {"badref.xlsx", {}, badRef, "повреждена"},
        {"badrow.xlsx", {}, badRow, "повреждена"},
        {"nosheet.xlsx", {}, noSheet, "нет ни одного рабочего листа"},
        {"noworkbook.xlsx", {}, noWorkbook, "повреждена"},
        {"missing.xlsx", {}, {}, "не найден"},
    };
    // A flipped byte in the middle of a deflated entry: the checksum no longer matches.
    {
        std::string flipped = good;
        const auto at = flipped.find("xl/styles.xml");
        // The first match of the name is in the entry's local header, and the packed data follow
        // it. The name takes 13 of the 60 bytes, so the change falls 47 bytes past its end. XOR
        // with a non-zero value is certain to alter the byte.
        flipped[at + 60] ^= 0x55;
        cases.push_back({"flipped.xlsx", flipped, {}, "повреждена"});
    }
    for (auto& c : cases) {
        const std::string path = dir.File(c.name);
        // A case with parts is packed, and any other is written from its bytes, even when they are
        // none, as for empty.xlsx. Only missing.xlsx gets no file at all, which is why its name is
        // compared.
        if (!c.parts.empty()) {
            ASSERT_TRUE(MakeZip(path, c.parts)) << c.name;
        } else if (std::string(c.name) != "missing.xlsx") {
            WriteAll(path, c.bytes);
        }
        const std::string before = ReadAll(path);
        XlsxWorkbook wb;
        std::string error;
        EXPECT_FALSE(wb.Load(path, error)) << c.name;
        EXPECT_NE(Cp1251ToUtf8(error).find(c.says), std::string::npos)
            << c.name << ": " << Cp1251ToUtf8(error);
        EXPECT_EQ(ReadAll(path), before) << c.name;
        // libzip's own words never reach the clerk.
        for (const char* english : {"Zip archive", "CRC error", "Premature end", "Not a zip",
                                    "Read error", "Zlib error", "Compressed data invalid"})
            EXPECT_EQ(error.find(english), std::string::npos) << c.name << ": " << error;
    }
    // Of the 16 cases, missing.xlsx has no file, so 15 names are expected. One more would mean
    // that a refused load left something behind or created the file it didn't find.
    EXPECT_EQ(dir.Names().size(), cases.size() - 1) << "nothing else was written";
}

TEST(XlsxLoad, HostileBytesNeverCrash) {
    TempDir dir;
    const std::string good = ReadAll(test::FixturePath("service_example.xlsx"));
    // A fixed seed gives the same sequence in every run and on every platform, so a round that
    // fails can be repeated.
    std::mt19937 rng(20240517);
    const std::string path = dir.File("fuzz.xlsx");
    for (int round = 0; round < 200; ++round) {
        std::string bytes = good;
        const int flips = 1 + static_cast<int>(rng() % 8);
        for (int k = 0; k < flips; ++k) bytes[rng() % bytes.size()] = static_cast<char>(rng());
        // Every fifth round is also cut short, to a length from 0 up to one byte less than the
        // whole, so an empty file is possible too.
        if (round % 5 == 0) bytes.resize(rng() % bytes.size());
        WriteAll(path, bytes);
        XlsxWorkbook wb;
        std::string error;
        // Damage may hit bytes that don't matter, so either outcome is allowed. A workbook that
        // loads is read, written, styled and saved without asking for success, since the aim is
        // that nothing crashes; a refusal must come with a message.
        if (wb.Load(path, error)) {
            for (int r = 1; r <= 6; ++r)
                for (int c = 1; c <= 8; ++c) wb.ReadCell(r, c);
            wb.WriteCell(2, 6, "1");
            wb.SetResultCellsStyle(5, 5, 7);
            wb.Save(error);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
    // Hostile sheet contents inside a sound package.
    const std::vector<std::string> sheets = {
        std::string("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a\0b</t></is></c></row>", 62),
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>99999999999999999999</v></c>"
        "<c r=\"B1\" t=\"s\"><v>-1</v></c><c r=\"C1\"><v>1e400</v></c><c r=\"D1\" "
        "s=\"999\"><v>x</v></c></row>",
        "<row r=\"1\"><c r=\"XFD1\"><v>1</v></c><c><v>2</v></c></row>",
        "<row r=\"1048576\"><c r=\"A1048576\"><v>1</v></c></row><row><c><v>1</v></c></row>",
        "<row r=\"3\"/><row r=\"1\"/><row r=\"3\"><c r=\"A3\"/><c r=\"A3\"><v>5</v></c></row>",
        std::string(20000, '<'),
        "<row r=\"1\">" + std::string(100000, 'x') + "</row>",
    };
    // Here the package is sound and the sheet is odd: indexes and styles out of range, a cell
    // after the last column, a row after the last row, rows and cells given twice. Loading may
    // refuse such a sheet.
    for (const auto& s : sheets) {
        ASSERT_TRUE(MakeZip(path, MinimalWorkbook(s)));
        XlsxWorkbook wb;
        std::string error;
        if (wb.Load(path, error)) {
            wb.ReadCell(1, 1);
            wb.ReadCell(1, 4);
            wb.WriteCell(1, 1, "1");
            wb.WriteCell(2, 2, "x");
            wb.SetResultCellsStyle(1, 1, 4);
            // Stricter than for the damaged files above: once a sheet has been accepted, changing
            // it and saving must succeed.
            EXPECT_TRUE(wb.Save(error)) << Cp1251ToUtf8(error);
        }
    }
}

}  // namespace
}  // namespace kv
