// Shortened days on the holidays page (F5, the menu item, the grid's look, the statistics) and
// the table of working time with its period line, copy and the clerk's week length.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "holidays/ui/monthgridwidget.h"
#include "holidayspage_fixture.h"
#include "prodcal/officialcalendar.h"
#include "prodcal/ui/holidayspage.h"
#include "prodcal/ui/normtable.h"
#include "settings/settings.h"
#include "widgets/ui/qtext.h"
#include "widgets/ui/recording_dialogs.h"

namespace kv::ui {
namespace {

using testing::ReadFile;

class ShortenedTest : public testing::HolidaysPageTest {
  protected:
    void SetUp() override {
        HolidaysPageTest::SetUp();
        ASSERT_TRUE(FillYearFile(folder + "YE2024.ckv", 2024, false).Ok);
        Open(Date{2024, 11, 15}, 640, 400);
    }
    QRect Cell(int day) {
        int column = 0, row = 0;
        EXPECT_TRUE(calendar->CellOfDay(day, column, row));
        return page->kvCalendar1->CellRect(column, row);
    }
};

TEST_F(ShortenedTest, F5MarksAndClearsAShortenedDayAndTheStatisticsFollow) {
    page->show();
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    MonthGridWidget& grid = *page->kvCalendar1;
    grid.setFocus();
    page->ShowHolidayStatistics();
    // November 2024: 21 working days (02.11 a working Saturday, 04.11 a holiday), 02.11
    // shortened: 21 × 8 − 1 hours.
    EXPECT_EQ(page->Edit12->text(), "1");
    EXPECT_EQ(page->Edit13->text(), "167");

    calendar->SetDay(15);  // a Friday
    QTest::keyClick(&grid, Qt::Key_F5);
    EXPECT_TRUE(calendar->IsShortened(15));
    EXPECT_TRUE(ReadFile(Path("YE2024.ckv")).contains("11:> 4\r\nW11:> 2\r\nS11:> 2 15\r\n"));
    EXPECT_EQ(page->Edit12->text(), "2");
    EXPECT_EQ(page->Edit13->text(), "166");
    // F7 on a shortened day puts a holiday in its place.
    QTest::keyClick(&grid, Qt::Key_F7);
    EXPECT_TRUE(calendar->IsHoliday(15));
    EXPECT_FALSE(calendar->IsShortened(15));
    QTest::keyClick(&grid, Qt::Key_F8);
    QTest::keyClick(&grid, Qt::Key_F5);
    EXPECT_TRUE(calendar->IsShortened(15));
    calendar->SetDay(15);
    QTest::keyClick(&grid, Qt::Key_F5);
    EXPECT_FALSE(calendar->IsShortened(15));
    EXPECT_TRUE(ReadFile(Path("YE2024.ckv")).contains("S11:> 2\r\n"));
    EXPECT_EQ(page->Edit13->text(), "167");

    // The menu item shows the selected day's mark.
    calendar->SetDay(2);
    emit page->PopupMenu3->aboutToShow();
    EXPECT_TRUE(page->N4->isChecked());
    EXPECT_EQ(page->N4->text(), ToQ(KV_TEXT("Сокращённый день")));
    EXPECT_EQ(page->N4->shortcut(), QKeySequence(Qt::Key_F5));
}

// F5 and the menu item put a shortened mark on a working day only; elsewhere the status line
// says why, and a mark a file gave such a day can still be taken off. F6 likewise on a weekday.
TEST_F(ShortenedTest, F5MarksOnlyAWorkingDayAndSaysWhyElsewhere) {
    QFile file(Path("YE2025.ckv"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("12:> 31\r\nS12:> 7\r\n");  // 7 December a Sunday, marked shortened by hand
    file.close();
    calendar->SetCalendarDate(Date{2025, 12, 28});
    page->show();
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    MonthGridWidget& grid = *page->kvCalendar1;
    grid.setFocus();
    QStringList notes;
    QObject::connect(page.get(), &HolidaysPage::StatusNote,
                     [&notes](const QString& note) { notes << note; });
    const QByteArray before = ReadFile(Path("YE2025.ckv"));
    const struct {
        int day;
        bool menu;
        const char* note;
    } refused[] = {
        {28, false, "Сокращённым бывает только рабочий день (28.12 - воскресенье)"},
        {31, false, "Сокращённым бывает только рабочий день (31.12 - праздник)"},
        {27, true, "Сокращённым бывает только рабочий день (27.12 - суббота)"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.day);
        calendar->SetDay(c.day);
        notes.clear();
        if (c.menu)
            page->N4->trigger();
        else
            QTest::keyClick(&grid, Qt::Key_F5);
        EXPECT_FALSE(calendar->IsShortened(static_cast<u16>(c.day)));
        ASSERT_EQ(notes.size(), 1);
        EXPECT_EQ(notes[0], QString::fromUtf8(c.note));
    }
    EXPECT_TRUE(calendar->IsHoliday(31));
    EXPECT_EQ(ReadFile(Path("YE2025.ckv")), before);
    // The month keeps 22 working days and 176 hours.
    EXPECT_EQ(page->Edit12->text(), "0");
    EXPECT_EQ(page->Edit13->text(), "176");

    // A Sunday's mark from the file goes, without a word.
    calendar->SetDay(7);
    notes.clear();
    QTest::keyClick(&grid, Qt::Key_F5);
    EXPECT_FALSE(calendar->IsShortened(7));
    EXPECT_TRUE(notes.isEmpty());
    // A working Saturday takes one.
    calendar->SetDay(27);
    QTest::keyClick(&grid, Qt::Key_F6);
    QTest::keyClick(&grid, Qt::Key_F5);
    EXPECT_TRUE(calendar->IsShortened(27));

    // F6 on a weekday, also after the menu was opened on one.
    calendar->SetDay(30);
    emit page->PopupMenu3->aboutToShow();
    emit page->PopupMenu3->aboutToHide();
    notes.clear();
    QTest::keyClick(&grid, Qt::Key_F6);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0], QString::fromUtf8("Рабочим днём отмечают только субботу или воскресенье "
                                          "(30.12 - вторник)"));
    EXPECT_FALSE(calendar->IsWorkingDay(30));
}

// A shortened day has a corner in its text colour over every background it can have: its own
// colours on a weekday, the working colours on a working Saturday, the selection's colours.
TEST_F(ShortenedTest, TheShortenedCornerIsReadableInEveryColourPair) {
    MonthGridWidget& grid = *page->kvCalendar1;
    grid.resize(7 * 40, 7 * 30);
    {
        // A plain Sunday marked in the file: counts nothing, still shown.
        QByteArray lines = ReadFile(Path("YE2024.ckv"));
        ASSERT_TRUE(lines.contains("S11:> 2\r\n"));
        lines.replace("S11:> 2\r\n", "S11:> 2 10\r\n");
        QFile file(Path("YE2024.ckv"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(lines);
    }
    calendar->LoadHolidayFile();
    ASSERT_TRUE(calendar->IsShortened(10));
    ASSERT_TRUE(calendar->AddShortened(1));  // a Friday
    calendar->SetDay(20);
    const auto corner = [](const QRect& r) { return r.topRight() + QPoint(-5, 5); };
    const auto colour = [](RgbColor c) { return QColor(c.R, c.G, c.B); };
    QImage image = grid.grab().toImage();
    const struct {
        int day;
        QColor background, text;
    } cases[] = {
        {1, colour(calendar->ShortenedBkColor), colour(calendar->ShortenedColor)},
        {2, colour(calendar->WorkingBkColor), colour(calendar->WorkingColor)},
        {10, colour(calendar->SundayBkColor), colour(calendar->SundayColor)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day);
        const QRect r = Cell(c.day);
        EXPECT_EQ(image.pixelColor(r.topLeft() + QPoint(3, 3)), c.background);
        EXPECT_EQ(image.pixelColor(corner(r)), c.text);
    }
    // A plain day has no corner.
    EXPECT_EQ(image.pixelColor(corner(Cell(5))), QColor(255, 255, 255));
    // Selected, the working Saturday that is also shortened: the selection's background, the
    // working frame, and the corner in the selection's text colour.
    calendar->SetDay(2);
    image = grid.grab().toImage();
    const QPalette& pal = grid.palette();
    const QRect r = Cell(2);
    EXPECT_EQ(image.pixelColor(r.center() + QPoint(-r.width() / 4, r.height() / 4)),
              pal.color(QPalette::Highlight));
    EXPECT_EQ(image.pixelColor(r.topLeft() + QPoint(2, 2)), colour(calendar->WorkingBkColor));
    EXPECT_EQ(image.pixelColor(corner(r)), pal.color(QPalette::HighlightedText));
    EXPECT_NE(pal.color(QPalette::HighlightedText), pal.color(QPalette::Highlight));
}

TEST_F(ShortenedTest, TheTableOfTheYearAddsUpAndCopiesWithDecimalCommas) {
    NormTableDialog table(*calendar);
    EXPECT_EQ(table.Year(), 2024);
    const auto cell = [&](int row, int column) { return table.Table->item(row, column)->text(); };
    ASSERT_EQ(table.Table->rowCount(), 19);
    // The year: 366 days, 248 working, 118 off, 5 shortened; 40, 36 and 24 hours.
    const QStringList year = {"366", "248", "118", "5", "1979", "1780,6", "1185,4"};
    for (int c = 0; c < year.size(); ++c) EXPECT_EQ(cell(18, c), year[c]) << c;
    EXPECT_EQ(cell(1, 4), "159");     // February: 20 × 8 − 1
    EXPECT_EQ(cell(12, 5), "408,4");  // the first quarter at 36 hours
    EXPECT_EQ(cell(4, 6), "95");      // May at 24 hours: ",0" dropped
    EXPECT_TRUE(table.MissingNote->isHidden());

    // The clerk's week: its column follows, and it is kept in the settings file.
    table.OwnWeek->setValue(39);
    EXPECT_EQ(cell(18, 7), "1929,4");
    EXPECT_TRUE(table.Table->horizontalHeaderItem(7)->text().contains("39"));

    // The copy names its year, and the window says it copied.
    EXPECT_TRUE(table.CopyNote->text().isEmpty());
    table.CopyTable();
    const QStringList lines = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 21);
    EXPECT_EQ(lines[0], table.windowTitle());
    EXPECT_TRUE(lines[0].contains("2024")) << lines[0].toStdString();
    EXPECT_EQ(lines[1].count('\t'), 8);
    EXPECT_EQ(lines[20], ToQ(KV_TEXT("Год")) + "\t366\t248\t118\t5\t1979\t1780,6\t1185,4\t1929,4");
    EXPECT_TRUE(table.CopyNote->text().contains("2024")) << table.CopyNote->text().toStdString();

    table.accept();
    const SettingsFile settings(SettingsFilePath(folder));
    EXPECT_EQ(settings.ReadInteger(kSectionAny, "NormWeek", 0), 39);
    NormTableDialog again(*calendar);
    EXPECT_EQ(again.OwnWeek->value(), 39);
}

TEST_F(ShortenedTest, ThePeriodLineCountsOrSaysWhatIsWrong) {
    NormTableDialog table(*calendar);
    table.OwnWeek->setValue(36);
    // Someone hired on 14.02.2024: 11 working days, 22.02 shortened.
    table.FromEdit->setText("14.02.24");
    table.ToEdit->setText("29.02.2024");
    QTest::mouseClick(table.CountButton, Qt::LeftButton);
    EXPECT_TRUE(dialogs.errors.isEmpty());
    const QString result = table.PeriodResult->text();
    EXPECT_TRUE(result.contains(ToQ(KV_TEXT("рабочих 11")))) << result.toStdString();
    EXPECT_TRUE(result.contains("87")) << result.toStdString();    // 40 hours
    EXPECT_TRUE(result.contains("78,2")) << result.toStdString();  // 36 hours

    // A bad date and a period the wrong way round: a message, the fields keep their text.
    table.FromEdit->setText("31.02.2024");
    QTest::keyClick(table.FromEdit, Qt::Key_Return);
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_EQ(table.FromEdit->text(), "31.02.2024");
    EXPECT_EQ(table.PeriodResult->text(), result);
    table.FromEdit->setText("01.03.2024");
    QTest::mouseClick(table.CountButton, Qt::LeftButton);
    ASSERT_EQ(dialogs.errors.size(), 2);
    EXPECT_TRUE(dialogs.errors[1].contains(ToQ(KV_TEXT("позже"))));
    EXPECT_EQ(table.FromEdit->text(), "01.03.2024");
    table.FromEdit->setText("01.01.1582");
    QTest::mouseClick(table.CountButton, Qt::LeftButton);
    EXPECT_EQ(dialogs.errors.size(), 3);

    // Years without a year file are counted without holidays, and named.
    table.FromEdit->setText("01.12.2023");
    table.ToEdit->setText("31.01.2026");
    QTest::mouseClick(table.CountButton, Qt::LeftButton);
    EXPECT_EQ(dialogs.errors.size(), 3);
    EXPECT_FALSE(table.MissingNote->isHidden());
    EXPECT_TRUE(table.MissingNote->text().contains("2023, 2025-2026"))
        << table.MissingNote->text().toStdString();
}

TEST_F(ShortenedTest, TheButtonAndF9OpenTheTableOfTheShownYear) {
    page->show();
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    calendar->SetYear(2030);        // no year file
    dialogs.confirmAnswer = false;  // the fill offered first is declined
    int opened = 0;
    const auto closeIt = [&] {
        auto* table = qobject_cast<NormTableDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(table, nullptr);
        ++opened;
        EXPECT_EQ(table->Year(), 2030);
        EXPECT_FALSE(table->MissingNote->isHidden());
        EXPECT_TRUE(table->MissingNote->text().contains("2030"));
        table->reject();
    };
    QTimer::singleShot(0, page.get(), closeIt);
    QTest::mouseClick(page->Button5, Qt::LeftButton);
    // The menu item answers F9 on the grid.
    EXPECT_EQ(page->N9->shortcut(), QKeySequence(Qt::Key_F9));
    QTimer::singleShot(0, page.get(), closeIt);
    page->N9->trigger();
    EXPECT_EQ(opened, 2);
}

}  // namespace
}  // namespace kv::ui
