// The window's data folder: where it reads and writes, how it says which folder that is, and a
// folder that cannot be written.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "app/ui/aboutbox.h"
#include "app/ui/mainwindow.h"
#include "app/ui/program.h"
#include "calculator/ui/calcpage.h"
#include "holidays/ui/monthgridwidget.h"
#include "prodcal/ui/holidayspage.h"
#include "widgets/ui/qtext.h"
#include "widgets/ui/recording_dialogs.h"

namespace kv::ui {
namespace {

class WindowDataDirTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(root.isValid()); }
    void TearDown() override { qunsetenv("KRONVEL_DATA_DIR"); }

    // Starts the program as main() does, with KRONVEL_DATA_DIR set, and waits for its first tick.
    TForm1& Start(const QString& dataDir) {
        qputenv("KRONVEL_DATA_DIR", QFile::encodeName(dataDir));
        program = std::make_unique<Program>();
        TForm1& f = program->Form();
        f.show();
        f.activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([&f] { return !f.FFirstTick; }, 5000));
        return f;
    }

    QTemporaryDir root;
    testing::RecordingDialogs dialogs;
    std::unique_ptr<Program> program;
};

TEST_F(WindowDataDirTest, TheWindowKeepsItsSettingsInTheFolderItNames) {
    // A relative value is taken from the current folder.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(root.path()));
    ASSERT_TRUE(QDir(root.path()).mkdir("data"));
    TForm1& f = Start("data");
    QDir::setCurrent(previous);
    const QString data = root.filePath("data");
    EXPECT_EQ(QString::fromStdString(f.ProgramDir()), data + "/");
    EXPECT_TRUE(f.Label20->toolTip().contains(data)) << f.Label20->toolTip().toStdString();

    TAboutBox& about = program->About();
    EXPECT_TRUE(about.DataDirLink->text().contains(QUrl::fromLocalFile(data + "/").toString()))
        << about.DataDirLink->text().toStdString();
    EXPECT_EQ(about.DataDirLink->toolTip(), data + "/");

    EXPECT_TRUE(f.close());
    EXPECT_TRUE(QFile::exists(data + "/Kronvel.ini"));
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join("|").toStdString();
}

TEST_F(WindowDataDirTest, AFolderThatCannotBeWrittenIsSaidOnceAndTheWindowStillComputes) {
    const QString blocked = root.filePath("blocked");
    {
        QFile file(blocked);  // a file where the folder should be
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    TForm1& f = Start(blocked);
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors[0].contains(blocked)) << dialogs.errors[0].toStdString();
    EXPECT_TRUE(f.Label20->toolTip().contains(blocked));
    // No year file is tried there: the status line says nothing more than the folder and why.
    EXPECT_EQ(f.Label20->toolTip().count('\n'), 1) << f.Label20->toolTip().toStdString();

    // Marks and the official fill live in memory alone, without another word of the folder.
    f.TN1->setCurrentIndex(2);
    HolidaysPage& h = *f.HolPage;
    f.Calendar().SetCalendarDate(Date{2024, 1, 15});
    QTest::keyClick(h.kvCalendar1, Qt::Key_F7);
    EXPECT_TRUE(f.Calendar().IsHoliday(15));
    dialogs.infos.clear();
    dialogs.threeWayAnswer = UserDialogs::Answer::No;  // keep the clerk's marks
    h.N8->trigger();
    EXPECT_TRUE(f.Calendar().IsHoliday(1));
    EXPECT_TRUE(f.Calendar().IsHoliday(15));
    EXPECT_EQ(dialogs.infos.size(), 1);
    EXPECT_EQ(dialogs.errors.size(), 1) << dialogs.errors.join("|").toStdString();

    f.CalcPage->SetRule(rrAllDays);
    f.CalcPage->SetWithoutHolidays(false);
    f.CalcPage->SetFields({"01.01.2024", "10", "", ""});
    QTest::keyClick(f.TN1, Qt::Key_F3);
    EXPECT_EQ(f.CalcPage->EditRes->text(), "10.01.2024");

    // Closing does not try again: nothing more is said, nothing is written.
    EXPECT_TRUE(f.close());
    EXPECT_EQ(dialogs.errors.size(), 1);
    EXPECT_EQ(QFileInfo(blocked).size(), 0);
}

TEST_F(WindowDataDirTest, AMissingFolderCountsWithTheBuiltInCalendarAndSaysMarksAreNotSaved) {
    const QString missing = root.filePath("not-there");
    TForm1& f = Start(missing);
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors[0].contains(missing)) << dialogs.errors[0].toStdString();
    EXPECT_TRUE(dialogs.errors[0].contains(ToQ(KV_TEXT("не будут сохранены"))))
        << dialogs.errors[0].toStdString();

    // November 2026 has its holiday on the 4th: 20 working days, 159 hours.
    f.TN1->setCurrentIndex(2);
    HolidaysPage& h = *f.HolPage;
    f.Calendar().SetCalendarDate(Date{2026, 11, 3});
    EXPECT_EQ(h.Edit7->text(), "1");
    EXPECT_EQ(h.Edit13->text(), "159");

    f.CalcPage->SetRule(rrNoWeekends);
    f.CalcPage->SetWithoutHolidays(true);
    f.CalcPage->SetFields({"03.11.2026", "2", "", ""});
    QTest::keyClick(f.TN1, Qt::Key_F3);
    EXPECT_EQ(f.CalcPage->EditRes->text(), "05.11.2026");

    // A mark the clerk makes counts on top, and nothing more is said.
    f.TN1->setCurrentIndex(2);
    f.Calendar().SetCalendarDate(Date{2026, 11, 5});
    QTest::keyClick(h.kvCalendar1, Qt::Key_F7);
    f.CalcPage->SetFields({"03.11.2026", "2", "", ""});
    QTest::keyClick(f.TN1, Qt::Key_F3);
    EXPECT_EQ(f.CalcPage->EditRes->text(), "06.11.2026");
    EXPECT_TRUE(f.close());
    EXPECT_EQ(dialogs.errors.size(), 1) << dialogs.errors.join("|").toStdString();
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST(ProgramIconTest, EverySizeDrawnForTheMenuIsInTheWindowIcon) {
    const QIcon icon = ProgramIcon();
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size)));
        const QImage image = icon.pixmap(size, size).toImage();
        ASSERT_EQ(image.size(), QSize(size, size));
        // Transparent corners around an opaque leaf.
        EXPECT_EQ(qAlpha(image.pixel(0, size - 1)), 0);
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255);
    }
}

}  // namespace
}  // namespace kv::ui
