// A stored workbook opens in a real spreadsheet application with the values where the batch put
// them: LibreOffice Calc (when installed) converts it to CSV after recalculating every formula.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "settings/settings.h"
#include "spreadsheet/sheetbatch.h"
#include "spreadsheet/xlsx_helpers.h"
#include "text/cp1251.h"
#include "xlsx/workbookfile.h"

namespace kv {
namespace {

bool HaveSoffice() {
    return std::system("command -v soffice >/dev/null 2>&1") == 0;
}

// Converts the workbook's first sheet to CSV with a private LibreOffice profile that recalculates
// formulas on load. Returns the CSV text, or empty on failure.
std::string ToCsvWithLibreOffice(const test::TempDir& dir, const std::string& book) {
    const std::string profile = dir.File("profile");
    std::filesystem::create_directories(profile + "/user");
    test::WriteAll(profile + "/user/registrymodifications.xcu",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
                   "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                   "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
                   "<item oor:path=\"/org.openoffice.Office.Calc/Formula/Load\"><prop "
                   "oor:name=\"OOXMLRecalcMode\" oor:op=\"fuse\"><value>0</value></prop></item>\n"
                   "</oor:items>\n");
    const std::string out = dir.File("csv");
    const std::string command =
        "HOME='" + dir.File("") + "' soffice -env:UserInstallation=file://" + profile +
        " --headless --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,"
        "false,false,false,1' --outdir '" +
        out + "' '" + book + "' >'" + dir.File("soffice.log") + "' 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    for (const auto& e : std::filesystem::directory_iterator(out)) return test::ReadAll(e.path());
    return {};
}

TEST(Interop, AStoredWorkbookOpensInLibreOfficeWithTheResultsAndFreshFormulas) {
    if (!HaveSoffice()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    test::TempDir dir;
    WorkbookSession session;
    session.Path = test::CopyFixture(dir, "service_example.xlsx");
    const std::string ini = SettingsFilePath(dir.Dir());
    std::string error;
    ASSERT_TRUE(RunWorkbookBatch(
        session,
        [&](Workbook& sheet, std::string& e) {
            return ServiceSheetBatch(sheet, ini, Date{2024, 1, 1}, {}, e);
        },
        error))
        << Cp1251ToUtf8(error);
    std::string csv = ToCsvWithLibreOffice(dir, session.Path);
    ASSERT_FALSE(csv.empty()) << test::ReadAll(dir.File("soffice.log"));
    // Dates that were date cells come out in the converter's own date form.
    for (auto [from, to] : {std::pair{"01/01/2001", "01.01.2001"}, {"01/31/2001", "31.01.2001"}})
        if (const auto at = csv.find(from); at != std::string::npos) csv.replace(at, 10, to);
    // The sum in I2 over F2:F4 shows the written day counts once recalculated.
    EXPECT_EQ(csv,
              "N,,Начало,Конец,Коэфф.,Дни,Л/М/Д,,Итого дней\n"
              "1,,01.01.2000,31.12.2000,,366,1/00/01,,342\n"
              "2,,,,-1,-70,0/02/10!,,\n"
              "3,,01.01.2001,31.01.2001,1.5,46,0/01/16,,\n"
              ",,,,Результат,342,0/11/07,,\n"
              "#end,,не трогать,,,,,,\n");
}

}  // namespace
}  // namespace kv
