// The worksheet batches in the main window: opening the one workbook of the run, the
// calculator's and the length-of-service page's batches stored in the file, the top panel's
// button, the activity gauge, and what the window says when something is not right.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>

#include "app/ui/mainwindow.h"
#include "app/ui/program.h"
#include "calculator/ui/calcpage.h"
#include "pagekit/ui/sheetrun.h"
#include "service/ui/servicepage.h"
#include "settings/settings.h"
#include "spreadsheet/sheetbatch.h"
#include "spreadsheet/xlsx_helpers.h"
#include "text/cp1251.h"
#include "widgets/ui/dialogs.h"
#include "widgets/ui/qtext.h"
#include "widgets/ui/radiogroup.h"
#include "xlsx/xlsx.h"

namespace kv::ui {
namespace {

// Answers the file dialog with a prepared path and records what the window asked and said.
class Dialogs final : public UserDialogs {
  public:
    Dialogs() { SetDialogs(this); }
    ~Dialogs() override { SetDialogs(nullptr); }
    void ShowError(QWidget*, const QString& text) override { errors << text; }
    void ShowInformation(QWidget*, const QString& text) override { infos << text; }
    bool Confirm(QWidget*, const QString&, const QString&) override { return true; }
    QString OpenFile(QWidget*, const QString&, const QString& proposed, const QStringList& filters,
                     const QString& selected) override {
        ++opened;
        proposedPath = proposed;
        selectedFilter = selected;
        allFilters = filters;
        return openAnswer;
    }
    QString SaveFile(QWidget*, const QString&, const QString&, const QStringList&) override {
        return {};
    }
    QStringList errors, infos, allFilters;
    QString openAnswer, proposedPath, selectedFilter;
    int opened = 0;
};

// What the status line says of calc_example.xlsx: its four numbered rows (not the heading, the
// text rows and the end marker), one of them marked "Err:".
const std::string kCalcExampleRows = KV_TEXT("Строк: 4, с «Err:»: 1");

class SheetWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        folder = QFile::encodeName(dir.path() + "/").toStdString();
    }
    TForm1& Start() {
        // Each case its own data folder, chosen by the program's own rule.
        qputenv("KRONVEL_DATA_DIR", QFile::encodeName(dir.path()));
        const WindowDataDir data = ChooseWindowDataDir();
        EXPECT_EQ(data.Problem, "");
        form = std::make_unique<TForm1>(data.Path);
        form->show();
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        EXPECT_TRUE(QTest::qWaitFor([this] { return !form->FFirstTick; }, 5000));
        return *form;
    }
    std::string Copy(const std::string& fixture) {
        const std::string to = folder + fixture;
        std::filesystem::copy_file(test::FixturePath(fixture), to,
                                   std::filesystem::copy_options::overwrite_existing);
        return to;
    }
    std::string Ini() const { return SettingsFilePath(folder); }
    std::string Cell(const std::string& book, int row, int column) {
        XlsxWorkbook wb;
        std::string error;
        EXPECT_TRUE(wb.Load(book, error)) << Cp1251ToUtf8(error);
        return wb.ReadCell(row, column);
    }

    QTemporaryDir dir;
    std::string folder;
    Dialogs dialogs;
    std::unique_ptr<TForm1> form;
};

TEST_F(SheetWindow, ABatchBeforeAnyWorkbookOnlySaysSo) {
    TForm1& f = Start();
    f.CalcPage->CheckBox4->setChecked(true);
    f.CalcPage->BitBtn3Click();
    ASSERT_EQ(dialogs.infos.size(), 1);
    EXPECT_EQ(dialogs.infos[0], ToQ(NoWorkbookOpenMessage()));
    f.CalcPage->SpeedButton3Click();
    f.TN1->setCurrentIndex(3);
    f.Service->CB_Excel->setChecked(true);
    f.Service->BitBtn9Click();
    EXPECT_EQ(dialogs.infos.size(), 3);
    EXPECT_TRUE(dialogs.errors.isEmpty());
    EXPECT_FALSE(f.Gauge1->isVisible());
    for (const char* section : {"Excel", "Excel-1"})
        EXPECT_EQ(IniReadString(Ini(), section, "MaxLinesForCalc", "none"), "none")
            << "no batch ran, so no range key was written";
}

TEST_F(SheetWindow, OpeningTheWorkbookOfTheCalculator) {
    const std::string book = Copy("calc_example.xlsx");
    std::string error;
    ASSERT_TRUE(IniWriteString(Ini(), "Excel", "FileName", folder + "old.xlsx", error));
    TForm1& f = Start();
    CalculatorPage& p = *f.CalcPage;
    p.CheckBox4->setChecked(true);
    EXPECT_FALSE(p.BitBtn3->isEnabled());
    EXPECT_TRUE(p.SpeedButton1->isEnabled());

    // Cancelled: nothing happens.
    p.SpeedButton1Click();
    EXPECT_EQ(dialogs.opened, 1);
    EXPECT_EQ(dialogs.proposedPath, QString::fromStdString(folder + "old.xlsx"));
    EXPECT_EQ(dialogs.selectedFilter, dialogs.allFilters.value(1));
    EXPECT_TRUE(dialogs.selectedFilter.contains("*.xlsx")) << dialogs.selectedFilter.toStdString();
    EXPECT_FALSE(f.FWorkbookOpen);

    dialogs.openAnswer = QString::fromStdString(book);
    const QPoint placed = f.pos();
    p.SpeedButton1Click();
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join("\n").toStdString();
    EXPECT_TRUE(f.FWorkbookOpen);
    EXPECT_TRUE(p.BitBtn3->isEnabled());
    EXPECT_FALSE(f.SpeedButton3->isHidden());
    EXPECT_EQ(IniReadString(Ini(), "Excel", "FileName", ""), book);
    EXPECT_EQ(f.pos(), placed);  // the window stays where the clerk put it

    // One workbook per run, from either page.
    p.SpeedButton1Click();
    f.TN1->setCurrentIndex(3);
    f.Service->CB_Excel->setChecked(true);
    f.Service->SpeedButton2Click();
    EXPECT_EQ(dialogs.opened, 2);
    ASSERT_EQ(dialogs.infos.size(), 2);
    EXPECT_EQ(dialogs.infos[1], ToQ(WorkbookAlreadyOpenMessage()));
}

TEST_F(SheetWindow, WorkbooksThatCannotBeChangedAreNotOpened) {
    TForm1& f = Start();
    CalculatorPage& p = *f.CalcPage;
    p.CheckBox4->setChecked(true);
    const std::string xls = Copy("cell_types.xls");
    dialogs.openAnswer = QString::fromStdString(xls);
    p.SpeedButton1Click();
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors[0].contains("(.xls)")) << dialogs.errors[0].toStdString();
    EXPECT_FALSE(f.FWorkbookOpen);
    EXPECT_TRUE(f.SpeedButton3->isHidden());
    EXPECT_FALSE(p.BitBtn3->isEnabled());
    EXPECT_EQ(IniReadString(Ini(), "Excel", "FileName", ""), xls)
        << "the name is kept as soon as it is chosen";

    const std::string book = Copy("calc_example.xlsx");
    QFile::setPermissions(QString::fromStdString(book), QFileDevice::ReadOwner);
    dialogs.openAnswer = QString::fromStdString(book);
    p.SpeedButton1Click();
    ASSERT_EQ(dialogs.errors.size(), 2);
    EXPECT_TRUE(dialogs.errors[1].contains(ToQ(KV_TEXT("только для чтения"))));
    EXPECT_FALSE(f.FWorkbookOpen);
    EXPECT_EQ(test::ReadAll(book), test::ReadAll(test::FixturePath("calc_example.xlsx")));
}

TEST_F(SheetWindow, TheCalculatorBatchGoesThroughThePageAndIsStored) {
    const std::string book = Copy("calc_example.xlsx");
    TForm1& f = Start();
    CalculatorPage& p = *f.CalcPage;
    p.SetRule(rrAllDays);
    p.SetWithoutHolidays(false);
    p.CheckBox4->setChecked(true);
    dialogs.openAnswer = QString::fromStdString(book);
    p.SpeedButton1Click();
    ASSERT_TRUE(f.FWorkbookOpen);

    // The gauge moves while the rows are walked.
    int gaugeSeen = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (f.Gauge1->isVisible() && f.Gauge1->value() > 0) ++gaugeSeen;
    });
    probe.start(0);
    QTest::keyClick(&f, Qt::Key_F3);
    probe.stop();
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join("\n").toStdString();
    EXPECT_GT(gaugeSeen, 0);
    EXPECT_FALSE(f.Gauge1->isVisible());
    EXPECT_EQ(f.Gauge1->value(), f.Gauge1->minimum());

    EXPECT_EQ(Cell(book, 2, 5), "10.01.2000");
    EXPECT_EQ(Cell(book, 3, 4), "31");
    EXPECT_EQ(Cell(book, 4, 3), "06.01.2024");
    EXPECT_EQ(Cell(book, 5, 5), "Err:xyz");
    EXPECT_EQ(Cell(book, 8, 5), "") << "past the end marker";
    // The page shows the last calculated row, and its mode.
    EXPECT_EQ(p.Edit1->text(), "abc");
    EXPECT_EQ(p.Edit2->text(), "xyz");
    EXPECT_EQ(p.RadioGroup1->ItemIndex(), cmDate2);
    EXPECT_EQ(test::ReadAll(WorkbookBackupPath(book)),
              test::ReadAll(test::FixturePath("calc_example.xlsx")));
    // The status line says how many rows were done and names the copy; its tooltip has the
    // whole path.
    const QString copyName = QFileInfo(QString::fromStdString(WorkbookBackupPath(book))).fileName();
    const QString note = ToQ(kCalcExampleRows + KV_TEXT(". Копия исходной книги: "));
    EXPECT_EQ(f.Label20->text(), note + copyName);
    EXPECT_TRUE(f.Label20->toolTip().endsWith(
        note + QDir::toNativeSeparators(QString::fromStdString(WorkbookBackupPath(book)))))
        << f.Label20->toolTip().toStdString();
    EXPECT_EQ(SheetRun::Of(&p).LastNote(), f.Label20->toolTip().section('\n', -1));
    EXPECT_TRUE(SheetRun::Of(&p).LastNote().contains(copyName));

    // The top panel's button runs it again; the copy of the original stays, and is still the
    // one named. The tooltip holds the last note only.
    const std::string backup = test::ReadAll(WorkbookBackupPath(book));
    f.SpeedButton3->click();
    EXPECT_EQ(Cell(book, 3, 4), "31");
    EXPECT_EQ(test::ReadAll(WorkbookBackupPath(book)), backup);
    EXPECT_EQ(IniReadInteger(Ini(), "Excel", "MaxLinesForCalc", 0), 300);
    EXPECT_EQ(f.Label20->toolTip().count(ToQ(kCalcExampleRows)), 1)
        << f.Label20->toolTip().toStdString();
}

// A copy left by an earlier run keeps its name; the note names the one this run made.
TEST_F(SheetWindow, TheNoteNamesTheCopyThisRunKept) {
    const std::string book = Copy("calc_example.xlsx");
    std::filesystem::copy_file(book, WorkbookBackupPath(book));
    TForm1& f = Start();
    f.CalcPage->CheckBox4->setChecked(true);
    dialogs.openAnswer = QString::fromStdString(book);
    f.CalcPage->SpeedButton1Click();
    ASSERT_TRUE(f.FWorkbookOpen);
    QTest::keyClick(&f, Qt::Key_F3);
    ASSERT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join("\n").toStdString();
    const std::string second = folder + "calc_example.before-kronvel-2.xlsx";
    ASSERT_TRUE(std::filesystem::exists(second));
    EXPECT_TRUE(
        f.Label20->toolTip().endsWith(QDir::toNativeSeparators(QString::fromStdString(second))))
        << f.Label20->toolTip().toStdString();
}

TEST_F(SheetWindow, TheServiceBatchWritesTheWorkedExampleInBold) {
    const std::string book = Copy("service_example.xlsx");
    TForm1& f = Start();
    f.TN1->setCurrentIndex(3);
    ServicePage& s = *f.Service;
    s.CB_Excel->setChecked(true);
    EXPECT_FALSE(s.BitBtn9->isEnabled());
    dialogs.openAnswer = QString::fromStdString(book);
    s.SpeedButton2Click();
    ASSERT_TRUE(f.FWorkbookOpen) << dialogs.errors.join("\n").toStdString();
    EXPECT_TRUE(s.BitBtn9->isEnabled());
    EXPECT_EQ(IniReadString(Ini(), "Excel-1", "FileName", ""), book);

    s.BitBtn9->click();
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join("\n").toStdString();
    EXPECT_EQ(Cell(book, 2, 6), "366");
    EXPECT_EQ(Cell(book, 3, 6), "-70");
    EXPECT_EQ(Cell(book, 3, 7), "0/02/10!");
    EXPECT_EQ(Cell(book, 4, 6), "46");
    EXPECT_EQ(Cell(book, 5, 5), KV_TEXT("Результат"));
    EXPECT_EQ(Cell(book, 5, 6), "342");
    EXPECT_EQ(Cell(book, 5, 7), "0/11/07");
    const std::string styles = test::ZipPart(book, "xl/styles.xml");
    EXPECT_NE(styles.find("<alignment horizontal=\"center\" vertical=\"center\""),
              std::string::npos);
    EXPECT_TRUE(s.EditCDays->text().isEmpty() || s.EditCDays->text() == "0")
        << "the page's result fields are not touched";

    // Run again, the batch finds its results in place: nothing is written, and the status line
    // says so.
    const std::string stored = test::ReadAll(book);
    s.BitBtn9->click();
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join("\n").toStdString();
    EXPECT_EQ(test::ReadAll(book), stored);
    // Its three period rows, none marked; the heading, the closing row and the end are no rows.
    EXPECT_EQ(f.Label20->text(), ToQ(KV_TEXT("Строк: 3. Ячейки не изменены, книга не записана.")))
        << f.Label20->text().toStdString();
    EXPECT_TRUE(f.Label20->toolTip().contains(ToQ(KV_TEXT("Расчет не изменил ни одной ячейки"))))
        << f.Label20->toolTip().toStdString();

    // From the top panel on the service page as well; on the calendar page it does nothing.
    std::filesystem::remove(book);
    f.SpeedButton3->click();
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors[0].contains(ToQ(KV_TEXT("не найден"))))
        << dialogs.errors[0].toStdString();
    EXPECT_FALSE(f.Gauge1->isVisible());
    f.TN1->setCurrentIndex(1);
    f.SpeedButton3->click();
    EXPECT_EQ(dialogs.errors.size(), 1);
    EXPECT_FALSE(std::filesystem::exists(book)) << "a vanished workbook is not made again";
}

}  // namespace
}  // namespace kv::ui
