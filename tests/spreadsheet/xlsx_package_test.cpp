// The .xlsx workbook against packages from other zip writers and spreadsheet programs: local
// headers that differ from the central directory, stored entries, styles wrapped in
// mc:AlternateContent; and the numbered backups a save leaves behind. (Packages made to exhaust
// memory, and the backups' permissions and owner: xlsx_posix_test.cpp.)

#include <gtest/gtest.h>

#include <fstream>

#include "spreadsheet/xlsx_checks.h"
#include "spreadsheet/xlsx_helpers.h"
#include "text/cp1251.h"
#include "xlsx/xlsx.h"

namespace kv {
namespace {

using test::LoadError;
using test::MinimalWorkbook;
using test::MustLoad;
using test::MustSave;
using test::ReadAll;
using test::ReadZip;
using test::TempDir;
using test::WriteRawZip;
using test::ZipPart;

using Parts = std::vector<std::pair<std::string, std::string>>;

// A minimal workbook with a styles part of the given content.
Parts WithStyles(const std::string& sheetData, const std::string& styles) {
    Parts parts = MinimalWorkbook(sheetData);
    std::string& rels = parts[3].second;
    rels.insert(rels.find("</Relationships>"),
                "<Relationship Id=\"rId2\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                "styles\" Target=\"styles.xml\"/>");
    parts.emplace_back("xl/styles.xml",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet "
                       "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                       "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
                       "xmlns:x14=\"urn:x14\">" +
                           styles + "</styleSheet>");
    return parts;
}

// ---- zips from other writers -----------------------------------------------------------------

TEST(XlsxPackage, LocalHeadersWithADescriptorFlagAndSizesOpenAndTheChecksumStillDecides) {
    TempDir dir;
    const Parts parts = MinimalWorkbook("<row r=\"1\"><c r=\"A1\"><v>42</v></c></row>");
    const std::string path = dir.File("repacked.xlsx");
    WriteRawZip(path, parts, true);
    {
        XlsxWorkbook wb;
        MustLoad(wb, path);
        EXPECT_EQ(wb.ReadCell(1, 1), "42");
        wb.WriteCell(1, 2, "7");
        MustSave(wb);
        XlsxWorkbook back;
        MustLoad(back, path);
        EXPECT_EQ(back.ReadCell(1, 2), "7");
    }
    // The same package with a changed byte in the data: damaged, as the checksum shows.
    WriteRawZip(path, parts, true);
    std::string bytes = ReadAll(path);
    const auto at = bytes.find("<v>42</v>");
    ASSERT_NE(at, std::string::npos);
    bytes[at + 3] = '5';
    test::WriteAll(path, bytes);
    EXPECT_NE(LoadError(path).find("повреждена"), std::string::npos);
}

TEST(XlsxPackage, StoredEntriesAreCopiedAsTheyAreStored) {
    TempDir dir;
    Parts parts = MinimalWorkbook("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
    parts.emplace_back("docProps/thumbnail.jpeg", std::string(3000, 'J'));
    parts.emplace_back("xl/media/image1.png", "\x89PNG\r\n\x1a\n" + std::string(500, '\0'));
    const std::string path = dir.File("stored.xlsx");
    WriteRawZip(path, parts);
    const auto before = ReadZip(path);
    XlsxWorkbook wb;
    MustLoad(wb, path);
    wb.WriteCell(1, 1, "2");
    MustSave(wb);
    const auto after = ReadZip(path);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        const auto& [name, entry] = after[i];
        EXPECT_EQ(name, before[i].first);
        if (name == "xl/worksheets/sheet1.xml" || name == "xl/workbook.xml") continue;
        EXPECT_EQ(entry.Method, ZIP_CM_STORE) << name;
        EXPECT_EQ(entry.Compressed, before[i].second.Compressed) << name;
        EXPECT_EQ(entry.Crc, before[i].second.Crc) << name;
    }
}

// ---- styles in mc:AlternateContent -----------------------------------------------------------

TEST(XlsxPackage, StylesInAlternateContentCountAsOneEntryEach) {
    // Font 1 and cell format 1 are each one AlternateContent block; cell format 2 shows a date.
    const std::string styles =
        "<fonts count=\"3\"><font><sz val=\"11\"/></font>"
        "<mc:AlternateContent><mc:Choice Requires=\"x14\"><font><sz val=\"12\"/><name "
        "val=\"Choice\"/></font></mc:Choice><mc:Fallback><font><sz val=\"12\"/></font>"
        "</mc:Fallback></mc:AlternateContent>"
        "<font><i/><sz val=\"9\"/><name val=\"Third\"/></font></fonts>"
        "<cellXfs count=\"3\"><xf numFmtId=\"0\" fontId=\"0\"/>"
        "<mc:AlternateContent><mc:Choice Requires=\"x14\"><xf numFmtId=\"0\" fontId=\"1\"/>"
        "</mc:Choice><mc:Fallback><xf numFmtId=\"0\" fontId=\"1\"/></mc:Fallback>"
        "</mc:AlternateContent>"
        "<xf numFmtId=\"14\" fontId=\"2\" applyNumberFormat=\"1\"/></cellXfs>";
    TempDir dir;
    const std::string path = dir.File("alternate.xlsx");
    ASSERT_TRUE(test::MakeZip(path, WithStyles("<row r=\"1\"><c r=\"A1\" s=\"2\"><v>45432</v></c>"
                                               "<c r=\"B1\" s=\"1\"><v>45432</v></c></row>",
                                               styles)));
    XlsxWorkbook wb;
    MustLoad(wb, path);
    EXPECT_EQ(wb.ReadCell(1, 1), "20.05.2024") << "format 2 is the date format";
    EXPECT_EQ(wb.ReadCell(1, 2), "45432");
    ASSERT_TRUE(wb.SetResultCellsStyle(1, 1, 1));
    MustSave(wb);

    const std::string out = ZipPart(path, "xl/styles.xml");
    EXPECT_NE(out.find("<cellXfs count=\"4\">"), std::string::npos) << out;
    EXPECT_NE(out.find("<fonts count=\"4\">"), std::string::npos) << out;
    // The new font is a bold copy of font 2 (the third entry), the new format points at it.
    const auto fonts = out.substr(out.find("<fonts"), out.find("</fonts>") - out.find("<fonts"));
    EXPECT_NE(fonts.rfind("<font><b/><i/><sz val=\"9\"/><name val=\"Third\"/></font>"),
              std::string::npos)
        << fonts;
    const std::string sheet = ZipPart(path, "xl/worksheets/sheet1.xml");
    EXPECT_NE(sheet.find("<c r=\"A1\" s=\"3\">"), std::string::npos) << sheet;
    const auto xfs =
        out.substr(out.find("<cellXfs"), out.find("</cellXfs>") - out.find("<cellXfs"));
    const auto added = xfs.substr(xfs.rfind("<xf "));
    EXPECT_NE(added.find("numFmtId=\"14\""), std::string::npos) << added;
    EXPECT_NE(added.find("fontId=\"3\""), std::string::npos) << added;

    XlsxWorkbook back;
    MustLoad(back, path);
    EXPECT_EQ(back.ReadCell(1, 1), "20.05.2024") << "the result style is still a date format";
}

// ---- backups and permissions -----------------------------------------------------------------

TEST(XlsxSave, AnEarlierBackupIsKeptAndTheNextTakesTheNextNumber) {
    TempDir dir;
    const std::string path = test::CopyFixture(dir, "calc_example.xlsx", "book.xlsx");
    // What a run killed while writing its backup left behind is cleared by the next.
    test::WriteAll(dir.File(".book.before-kronvel.xlsx.kronvel-a1B2c3"), "half a copy");
    std::vector<std::string> states = {ReadAll(path)};
    for (int run = 1; run <= 3; ++run) {
        XlsxWorkbook wb;
        MustLoad(wb, path);
        wb.WriteCell(2, 5, "run " + std::to_string(run));
        MustSave(wb, WorkbookBackupPath(path));
        states.push_back(ReadAll(path));
    }
    EXPECT_EQ(dir.Names(),
              (std::vector<std::string>{"book.before-kronvel-2.xlsx", "book.before-kronvel-3.xlsx",
                                        "book.before-kronvel.xlsx", "book.xlsx"}));
    EXPECT_EQ(ReadAll(dir.File("book.before-kronvel.xlsx")), states[0]) << "the original";
    EXPECT_EQ(ReadAll(dir.File("book.before-kronvel-2.xlsx")), states[1]);
    EXPECT_EQ(ReadAll(dir.File("book.before-kronvel-3.xlsx")), states[2]);

    // A deleted copy leaves a gap that no later copy fills: the next is numbered after the
    // highest there, so the numbers keep the order of the runs.
    const auto save = [&](int run) {
        XlsxWorkbook wb;
        MustLoad(wb, path);
        wb.WriteCell(2, 5, "run " + std::to_string(run));
        MustSave(wb, WorkbookBackupPath(path));
    };
    std::filesystem::remove(dir.File("book.before-kronvel-2.xlsx"));
    save(4);
    EXPECT_EQ(ReadAll(dir.File("book.before-kronvel-4.xlsx")), states[3]);
    for (const char* name :
         {"book.before-kronvel.xlsx", "book.before-kronvel-3.xlsx", "book.before-kronvel-4.xlsx"})
        std::filesystem::remove(dir.File(name));
    test::WriteAll(dir.File("book.before-kronvel-07.xlsx"), "not a number of ours");
    test::WriteAll(dir.File("book.before-kronvel-x.xlsx"), "nor this");
    save(5);
    save(6);
    EXPECT_EQ(dir.Names(),
              (std::vector<std::string>{"book.before-kronvel-07.xlsx", "book.before-kronvel-2.xlsx",
                                        "book.before-kronvel-x.xlsx", "book.before-kronvel.xlsx",
                                        "book.xlsx"}))
        << "with no copy left, the plain name comes first again";
}

}  // namespace
}  // namespace kv
