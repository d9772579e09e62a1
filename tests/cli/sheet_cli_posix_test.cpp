// kronvel-cli sheet: the worksheet batches on real .xlsx workbooks, stored in the file, with the
// range keys of --dir's settings file and nothing else written there.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <pugixml.hpp>

#include "spreadsheet/xlsx_helpers.h"
#include "text/cp1251.h"
#include "xlsx/xlsx.h"

namespace kv {
namespace {

using test::TempDir;

// Runs the sheet command of kronvel-cli as a child process on workbooks in a temporary folder,
// then reopens the stored workbook to compare cells, styles, messages and the files left beside
// it. SetUp makes the data folder that Dir passes as --dir, so a test puts a year file or
// Kronvel.ini there before it calls Run. Run replaces out_ and err_, so they must be checked
// before the next call. Book gives a copy of a fixture, and the command changes that copy.
class SheetCli : public ::testing::Test {
  protected:
    void SetUp() override { std::filesystem::create_directories(dir_.File("data")); }

    // Runs kronvel-cli sheet with the arguments (already quoted); returns the exit status.
    int Run(const std::string& arguments) {
        // The shell splits this line: the single quotes keep a path with spaces whole, and no path
        // may itself hold a single quote.
        const std::string command = std::string("'") + KV_CLI_PATH + "' sheet " + arguments +
                                    " >'" + dir_.File("stdout") + "' 2>'" + dir_.File("stderr") +
                                    "'";
        const int status = std::system(command.c_str());
        out_ = test::ReadAll(dir_.File("stdout"));
        err_ = test::ReadAll(dir_.File("stderr"));
        // With both files gone, the text of one run cannot be read as that of the next if the
        // shell fails to start.
        std::filesystem::remove(dir_.File("stdout"));
        std::filesystem::remove(dir_.File("stderr"));
        // std::system returns a wait status, not the exit status, so it has to be unpacked. An
        // abnormal end gives -1, which matches neither the 0 nor the 2 the tests expect.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Book(const std::string& fixture) { return test::CopyFixture(dir_, fixture); }
    std::string Dir() const { return "--dir '" + dir_.File("data") + "'"; }
    // The order of a directory_iterator is unspecified, so comparing this list with a fixed one is
    // reliable only for a single name; sort it before expecting more.
    std::vector<std::string> DataNames() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_.File("data")))
            names.push_back(e.path().filename().string());
        return names;
    }

    TempDir dir_;
    std::string out_, err_;
};

// Whether the cell's style is bold and centred both ways.
bool ResultStyled(const std::string& book, const std::string& ref) {
    // The style is found through two indexes: the cell's s attribute picks an xf in cellXfs, whose
    // fontId picks a font. Both count from 0 while XPath positions count from 1, so s="4" reads
    // xf[5].
    pugi::xml_document sheet, styles;
    sheet.load_string(test::ZipPart(book, "xl/worksheets/sheet1.xml").c_str());
    styles.load_string(test::ZipPart(book, "xl/styles.xml").c_str());
    const pugi::xml_node cell = sheet.select_node(("//c[@r='" + ref + "']").c_str()).node();
    // A cell without the attribute, or a cell that is not in the sheet, falls back to format 0,
    // the default one.
    const int xf = cell.attribute("s").as_int(0);
    const pugi::xml_node format =
        styles.select_node(("/styleSheet/cellXfs/xf[" + std::to_string(xf + 1) + "]").c_str())
            .node();
    const int fontId = format.attribute("fontId").as_int(0);
    const pugi::xml_node font =
        styles.select_node(("/styleSheet/fonts/font[" + std::to_string(fontId + 1) + "]").c_str())
            .node();
    const pugi::xml_node align = format.child("alignment");
    // The presence of the b element is what counts as bold; its value is not read. A missing
    // alignment reads as empty text and so is not centred.
    return font.child("b") && std::string(align.attribute("horizontal").value()) == "center" &&
           std::string(align.attribute("vertical").value()) == "center";
}

TEST_F(SheetCli, ServiceWorkedExampleIsStoredInTheWorkbook) {
    const std::string book = Book("service_example.xlsx");
    ASSERT_EQ(Run("service " + Dir() + " '" + book + "'"), 0) << err_;
    EXPECT_EQ(err_, "");
    XlsxWorkbook wb;
    std::string error;
    ASSERT_TRUE(wb.Load(book, error)) << Cp1251ToUtf8(error);
    // Row 5 is the total. The days add up as 366 - 70 + 46 = 342, and the periods part by part:
    // 1/00/01 less 0/02/10 plus 0/01/16 is 1/-1/07, which is 0/11/07. Splitting 342 by 30 would
    // give 0/11/12 instead, so the two columns are summed separately.
    const struct {
        int row, col;
        std::string text;
    } cells[] = {
        {2, 6, "366"},
        {2, 7, "1/00/01"},
        {3, 6, "-70"},
        {3, 7, "0/02/10!"},
        {4, 6, "46"},
        {4, 7, "0/01/16"},
        {5, 5, KV_TEXT("Результат")},
        {5, 6, "342"},
        {5, 7, "0/11/07"},
        {4, 3, "01.01.2001"},  // a date cell, unchanged
        {6, 3, KV_TEXT("нетрогать")},
    };
    for (const auto& c : cells)
        EXPECT_EQ(wb.ReadCell(c.row, c.col), c.text) << c.row << "," << c.col;
    // E5 to G5 are the cells of row 5 checked above as columns 5 to 7. The cells above and beside
    // them must keep their own look.
    for (const char* ref : {"E5", "F5", "G5"}) EXPECT_TRUE(ResultStyled(book, ref)) << ref;
    for (const char* ref : {"E4", "F4", "D5", "H5"}) EXPECT_FALSE(ResultStyled(book, ref)) << ref;
    // The backup holds the workbook's bytes from before the run.
    EXPECT_EQ(test::ReadAll(test::FixturePath("service_example.xlsx")),
              test::ReadAll(WorkbookBackupPath(book)));
    // The folder was empty before, so the run itself created the settings file, and the next check
    // fixes its keys, their order and the CR LF ends.
    EXPECT_EQ(DataNames(), std::vector<std::string>{"Kronvel.ini"});
    EXPECT_EQ(test::ReadAll(dir_.File("data/Kronvel.ini")),
              "[Excel-1]\r\nMaxLinesForCalc=300\r\nNumColStart=3\r\nLineStart=1\r\nLineEnd=0\r\n"
              "StringStart=\r\nStringEnd=#end\r\n");
}

TEST_F(SheetCli, ServiceInCalendarOrderOnlyWithTheOption) {
    // The stored method plays no part on the command line.
    std::ofstream(dir_.File("data/Kronvel.ini"), std::ios::binary)
        << "[ANY]\r\nServiceMethod=1\r\n";
    const std::string book = Book("service_example.xlsx");
    ASSERT_EQ(Run("service " + Dir() + " '" + book + "'"), 0) << err_;
    XlsxWorkbook wb;
    std::string error;
    ASSERT_TRUE(wb.Load(book, error)) << Cp1251ToUtf8(error);
    EXPECT_EQ(wb.ReadCell(5, 7), "0/11/07");
    // The second run meets a workbook that already holds results, and must replace them rather
    // than count the total row as one more period.
    ASSERT_EQ(Run("service --calendar " + Dir() + " '" + book + "'"), 0) << err_;
    ASSERT_TRUE(wb.Load(book, error)) << Cp1251ToUtf8(error);
    // The day counts stay as they were and the periods change: 1/00/00 less 0/02/10 plus 0/01/15
    // is 0/11/05.
    const struct {
        int row, col;
        std::string text;
    } cells[] = {
        {2, 6, "366"}, {2, 7, "1/00/00"}, {3, 6, "-70"}, {3, 7, "0/02/10!"},
        {4, 6, "46"},  {4, 7, "0/01/15"}, {5, 6, "342"}, {5, 7, "0/11/05"},
    };
    for (const auto& c : cells)
        EXPECT_EQ(wb.ReadCell(c.row, c.col), c.text) << c.row << "," << c.col;
    // The option belongs to service; calc refuses it as bad usage.
    EXPECT_EQ(Run("calc --calendar " + Dir() + " '" + book + "'"), 2);
    EXPECT_EQ(err_.find('\n'), err_.size() - 1) << err_;
}

TEST_F(SheetCli, CalcRowsUseTheRuleAndHolidaysOfTheCommandLine) {
    // A holiday on 8 January 2024 in the data folder.
    test::WriteAll(dir_.File("data/YE2024.ckv"), "01:> 8\r\n");
    // Kept to show at the end that the runs only read the year file.
    const std::string yearFile = test::ReadAll(dir_.File("data/YE2024.ckv"));
    const std::string book = dir_.File("rows.xlsx");
    // Row 1 has a start date and a count of 10 but no E1 yet. Row 2 has text in place of a date,
    // and its E2 holds text for the error mark to precede.
    ASSERT_TRUE(test::MakeZip(
        book, test::MinimalWorkbook(
                  "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"C1\" "
                  "t=\"inlineStr\"><is><t>05.01.2024</t></is></c>"
                  "<c r=\"D1\"><v>10</v></c></row>"
                  "<row r=\"2\"><c r=\"A2\"><v>2</v></c><c r=\"C2\" "
                  "t=\"inlineStr\"><is><t>abc</t></is></c>"
                  "<c r=\"E2\" t=\"inlineStr\"><is><t>xyz</t></is></c></row>"
                  "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>#end</t></is></c></row>")));
    // The start day counts as the first of the 10, so 05.01.2024, a Friday, gives 14.01 when every
    // day counts. Without weekends it is 18.01, and leaving out the holiday on the 8th moves it to
    // 19.01. The defaults skip Sundays 7 and 14 and the 8th, which gives 17.01.
    const struct {
        std::string options;
        std::string date2;
    } cases[] = {
        {"--rule 0 --no-holidays", "14.01.2024"},
        {"--rule 3 --no-holidays", "18.01.2024"},
        {"--rule 3", "19.01.2024"},
        {"-- ", "17.01.2024"},  // defaults: no Sundays, holidays left out
    };
    // The cases share one workbook, so each run must overwrite the previous date in E1 and must
    // not turn Err:xyz into Err:Err:xyz.
    for (const auto& c : cases) {
        ASSERT_EQ(Run("calc " + Dir() + " " + c.options + " '" + book + "'"), 0) << err_;
        XlsxWorkbook wb;
        std::string error;
        ASSERT_TRUE(wb.Load(book, error));
        EXPECT_EQ(wb.ReadCell(1, 5), c.date2) << c.options;
        EXPECT_EQ(wb.ReadCell(2, 5), "Err:xyz") << "marked once, whatever the runs";
    }
    EXPECT_EQ(test::ReadAll(dir_.File("data/YE2024.ckv")), yearFile);
}

TEST_F(SheetCli, FilesThatCannotBeChangedGiveExitStatus2AndAClearLine) {
    const std::string xls = Book("cell_types.xls");
    EXPECT_EQ(Run("calc " + Dir() + " '" + xls + "'"), 2);
    EXPECT_NE(err_.find("(.xls)"), std::string::npos) << err_;
    EXPECT_EQ(err_.find('\n'), err_.size() - 1) << "one line";

    const std::string book = Book("calc_example.xlsx");
    // Read before any run: it supplies the damaged half and is what the workbook must still equal
    // at the end.
    const std::string original = test::ReadAll(book);
    ASSERT_EQ(::chmod(book.c_str(), 0444), 0);
    EXPECT_EQ(Run("calc " + Dir() + " '" + book + "'"), 2);
    EXPECT_NE(err_.find("только для чтения"), std::string::npos) << err_;
    ASSERT_EQ(::chmod(book.c_str(), 0644), 0);

    const std::string damaged = dir_.File("damaged.xlsx");
    // A zip archive keeps its directory at the end, so the first half cannot be opened as one.
    test::WriteAll(damaged, original.substr(0, original.size() / 2));
    EXPECT_EQ(Run("service " + Dir() + " '" + damaged + "'"), 2);
    EXPECT_NE(err_.find("повреждена"), std::string::npos) << err_;

    EXPECT_EQ(Run("service " + Dir() + " '" + dir_.File("none.xlsx") + "'"), 2);
    EXPECT_NE(err_.find("не найден"), std::string::npos) << err_;

    EXPECT_EQ(test::ReadAll(book), original);
    // A backup belongs to a stored change, so a refused run must leave none behind.
    EXPECT_FALSE(std::filesystem::exists(WorkbookBackupPath(book)));
    EXPECT_FALSE(std::filesystem::exists(WorkbookBackupPath(damaged)));
}

TEST_F(SheetCli, BadUsage) {
    const std::string book = Book("calc_example.xlsx");
    // In turn: no workbook, no kind of calculation, an unknown kind, two workbooks, a rule number
    // out of range and a data folder that does not exist.
    for (const std::string& args :
         std::vector<std::string>{"calc", "'" + book + "'", "sum '" + book + "'", "calc a b",
                                  "calc --rule 7 '" + book + "'",
                                  "calc --dir '" + dir_.File("nowhere") + "' '" + book + "'"}) {
        EXPECT_EQ(Run(args), 2) << args;
        EXPECT_NE(err_.find("kronvel-cli: "), std::string::npos) << args;
    }
    EXPECT_EQ(test::ReadAll(book), test::ReadAll(test::FixturePath("calc_example.xlsx")));
}

// A settings file that cannot be written is named with its Russian reason, converted once.
TEST_F(SheetCli, ASettingsFileThatCannotBeWrittenIsSaidInRussian) {
    const std::string book = Book("calc_example.xlsx");
    // The section has no range keys, so the run has something to store and meets the read-only
    // mode.
    test::WriteAll(dir_.File("data/Kronvel.ini"), "[Excel-1]\r\n");
    ASSERT_EQ(::chmod(dir_.File("data/Kronvel.ini").c_str(), 0444), 0);
    EXPECT_EQ(Run("calc " + Dir() + " '" + book + "'"), 2);
    // The whole text is compared, because a second conversion of the reason would change its
    // Cyrillic bytes.
    EXPECT_EQ(err_, "kronvel-cli: Не удалось записать файл настроек: " +
                        dir_.File("data/Kronvel.ini") + ": файл доступен только для чтения.\n");
}

}  // namespace
}  // namespace kv
