// The holiday calendar grid, the holidays page and the calendar page.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "calendar/clock.h"
#include "holidays/ui/calendarpage.h"
#include "holidays/ui/monthgridwidget.h"
#include "holidayspage_fixture.h"
#include "prodcal/ui/holidayspage.h"
#include "text/filelock.h"
#include "widgets/ui/formats.h"
#include "widgets/ui/qtext.h"
#include "widgets/ui/recording_dialogs.h"
#include "widgets/ui/spinedit.h"

namespace kv::ui {
namespace {

QString Q(const std::string& text1251) {
    return ToQ(text1251);
}

using testing::ReadFile;

class HolidaysTest : public testing::HolidaysPageTest {
  protected:
    void SetUp() override {
        HolidaysPageTest::SetUp();
        QFile f(dir.filePath("YE2024.ckv"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("01:> 2 7\r\n");
        f.close();
        Open(Date{2024, 1, 15}, 583, 330);
    }
    void ShowActive() {
        page->show();
        page->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    }
};

// How many pixels of a cell are close to a colour.
int PixelsLike(const QImage& image, const QRect& cell, const QColor& color) {
    int n = 0;
    for (int y = cell.top() + 2; y < cell.bottom() - 1; ++y)
        for (int x = cell.left() + 2; x < cell.right() - 1; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) < 40 && std::abs(c.green() - color.green()) < 40 &&
                std::abs(c.blue() - color.blue()) < 40)
                ++n;
        }
    return n;
}

TEST_F(HolidaysTest, TheGridPaintsWeekendsHolidaysAndTheSelectionInTheirColours) {
    MonthGridWidget& grid = *page->kvCalendar1;
    calendar->SetDay(2);  // selected, and a holiday
    grid.resize(7 * 40, 7 * 30);
    const QImage image = grid.grab().toImage();
    int column = 0, row = 0;
    const auto cell = [&](int day) {
        EXPECT_TRUE(calendar->CellOfDay(day, column, row));
        return grid.CellRect(column, row);
    };
    const QColor red(255, 0, 0), white(255, 255, 255), black(0, 0, 0);
    const QColor highlight = grid.palette().color(QPalette::Highlight);
    struct Case {
        int day;
        QColor background, text;
    };
    // 7 January 2024 is a Sunday and a holiday: white on red, not red on white.
    for (const Case& c : {Case{7, red, white}, Case{14, white, red}, Case{6, white, black},
                          Case{3, white, black}}) {
        const QRect r = cell(c.day);
        EXPECT_EQ(image.pixelColor(r.topLeft() + QPoint(3, 3)), c.background) << c.day;
        EXPECT_GT(PixelsLike(image, r, c.text), 5) << "text of " << c.day;
    }
    // The selected day keeps the selection's look, holiday or not.
    EXPECT_EQ(image.pixelColor(cell(2).topLeft() + QPoint(3, 3)), highlight);
    // Monday first.
    EXPECT_EQ(Q(calendar->CellText(0, 0)), Q(KV_TEXT("Пн")));
}

TEST_F(HolidaysTest, ClickingADaySelectsItAndTheSpinEditsFollow) {
    ShowActive();
    MonthGridWidget& grid = *page->kvCalendar1;
    int column = 0, row = 0;
    ASSERT_TRUE(calendar->CellOfDay(23, column, row));
    QTest::mouseClick(&grid, Qt::LeftButton, {}, grid.CellRect(column, row).center());
    EXPECT_EQ(calendar->Day(), 23);
    EXPECT_EQ(page->SEDay->Text(), "23");
    EXPECT_EQ(page->SEMonth->Text(), "1");
    EXPECT_EQ(page->SEYear->Text(), "2024");
    EXPECT_EQ(page->Edit3->text(), Q(KV_TEXT("23, Январь, 2024")));
    EXPECT_EQ(page->Label11->text(), Q(KV_TEXT("вторник")));
}

// The pop-up menu acts on the day under the pointer: the right button selects it first.
TEST_F(HolidaysTest, ARightClickSelectsTheDayTheMenuThenMarks) {
    ShowActive();
    MonthGridWidget& grid = *page->kvCalendar1;
    calendar->SetDay(18);
    int column = 0, row = 0;
    ASSERT_TRUE(calendar->CellOfDay(17, column, row));
    const QPoint at = grid.CellRect(column, row).center();
    // Choose "Праздник" once the menu is open.
    QTimer::singleShot(0, page.get(), [this] {
        ASSERT_TRUE(page->PopupMenu3->isVisible());
        page->PopupMenu3->setActiveAction(page->N2);
        QTest::keyClick(page->PopupMenu3, Qt::Key_Return);
    });
    // As a window system delivers it: the press, then the request for the menu.
    QTest::mousePress(&grid, Qt::RightButton, {}, at);
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, grid.mapToGlobal(at));
    QApplication::sendEvent(&grid, &request);
    QTest::mouseRelease(&grid, Qt::RightButton, {}, at);
    EXPECT_EQ(calendar->Day(), 17);
    EXPECT_TRUE(calendar->IsHoliday(17));
    EXPECT_FALSE(calendar->IsHoliday(18));
    EXPECT_EQ(ReadFile(Path("YE2024.ckv")), "01:> 2 7 17\r\n");
}

TEST_F(HolidaysTest, ADoubleClickTogglesTheHolidayMark) {
    ShowActive();
    MonthGridWidget& grid = *page->kvCalendar1;
    int column = 0, row = 0;
    ASSERT_TRUE(calendar->CellOfDay(10, column, row));
    const QPoint at = grid.CellRect(column, row).center();
    QTest::mouseDClick(&grid, Qt::LeftButton, {}, at);
    EXPECT_EQ(calendar->Day(), 10);
    EXPECT_TRUE(calendar->IsHoliday(10));
    EXPECT_EQ(ReadFile(Path("YE2024.ckv")), "01:> 2 7 10\r\n");
    EXPECT_EQ(page->Edit7->text(), "3");
    QTest::mouseDClick(&grid, Qt::LeftButton, {}, at);
    EXPECT_FALSE(calendar->IsHoliday(10));
    EXPECT_EQ(ReadFile(Path("YE2024.ckv")), "01:> 2 7\r\n");
    EXPECT_EQ(page->Edit7->text(), "2");
}

TEST_F(HolidaysTest, PageUpAndPageDownStepAMonth) {
    ShowActive();
    page->kvCalendar1->setFocus();
    QTest::keyClick(page->kvCalendar1, Qt::Key_PageDown);
    EXPECT_EQ(calendar->CalendarDate(), (Date{2024, 2, 15}));
    EXPECT_EQ(page->SEMonth->Text(), "2");
    QTest::keyClick(page->kvCalendar1, Qt::Key_PageUp);
    QTest::keyClick(page->kvCalendar1, Qt::Key_PageUp);
    EXPECT_EQ(calendar->CalendarDate(), (Date{2023, 12, 15}));
    EXPECT_EQ(page->SEYear->Text(), "2023");
    EXPECT_EQ(page->Edit3->text(), Q(KV_TEXT("15, Декабрь, 2023")));
}

TEST_F(HolidaysTest, SpinEditsMoveTheCalendarOnlyWhenTheyHaveTheFocus) {
    ShowActive();
    calendar->SetDay(31);
    page->SetSpinEdits();
    // A new month from the 31st lands on the 1st.
    page->SEMonth->setFocus();
    page->SEMonth->SetText("2");
    EXPECT_EQ(calendar->CalendarDate(), (Date{2024, 2, 1}));
    EXPECT_EQ(page->SEDay->Text(), "1");
    // A year typed digit by digit moves the calendar once it is a year of the range, to the 1st
    // of the same month, and the spin edit keeps what was typed.
    calendar->SetDay(15);
    page->SEYear->setFocus();
    for (const char* typed : {"2", "20", "202", "2023"}) page->SEYear->SetText(typed);
    EXPECT_EQ(calendar->CalendarDate(), (Date{2023, 2, 1}));
    EXPECT_EQ(page->SEYear->Text(), "2023");
    EXPECT_FALSE(QFile::exists(Path("YE2.ckv")));
    EXPECT_FALSE(QFile::exists(Path("YE202.ckv")));
    // A day the month lacks is its last day, in the grid and in the box; a spin edit without
    // the focus leaves the calendar alone.
    page->SEDay->setFocus();
    page->SEDay->SetText("30");
    EXPECT_EQ(calendar->Day(), 28);
    EXPECT_EQ(page->SEDay->Text(), "28");
    page->SEMonth->setFocus();
    page->SEDay->SetText("9");
    EXPECT_EQ(calendar->Day(), 28);
}

// What the spin edits show is the grid's date: a day past the month's end is clamped, a full
// text the grid cannot take is refused at once, and an unfinished one when the box is left.
TEST_F(HolidaysTest, TheSpinEditsNeverShowADateTheGridDoesNot) {
    ShowActive();
    calendar->SetCalendarDate(Date{2024, 2, 3});
    page->SetSpinEdits();
    const auto type = [](SpinEdit* box, const char* text) {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
    };
    type(page->SEDay, "31");
    EXPECT_EQ(calendar->CalendarDate(), (Date{2024, 2, 29}));
    EXPECT_EQ(page->SEDay->Text(), "29");
    struct Case {
        SpinEdit* box;
        const char* typed;
    };
    for (const Case& c : {Case{page->SEYear, "1800"}, Case{page->SEYear, "2200"},
                          Case{page->SEMonth, "00"}, Case{page->SEDay, "00"}}) {
        SCOPED_TRACE(c.typed);
        type(c.box, c.typed);
        EXPECT_EQ(calendar->CalendarDate(), (Date{2024, 2, 29}));
        EXPECT_EQ(page->SEDay->Text(), "29");
        EXPECT_EQ(page->SEMonth->Text(), "2");
        EXPECT_EQ(page->SEYear->Text(), "2024");
    }
    // Unfinished: the box keeps the digits while the clerk types, and shows the grid's year
    // once the keyboard leaves it.
    type(page->SEYear, "19");
    EXPECT_EQ(page->SEYear->Text(), "19");
    page->kvCalendar1->setFocus();
    EXPECT_EQ(page->SEYear->Text(), "2024");
    // A year of the range moves the grid as before.
    type(page->SEYear, "2023");
    EXPECT_EQ(calendar->CalendarDate(), (Date{2023, 2, 1}));
    EXPECT_EQ(page->SEYear->Text(), "2023");
}

// The page's keys act wherever the keyboard is on it: the grid takes the keyboard when the page
// is shown, and F7, F8 and F2 work from the spin edits as well.
TEST_F(HolidaysTest, ThePagesKeysActFromTheGridAndTheSpinEdits) {
    ShowActive();
    EXPECT_EQ(QApplication::focusWidget(), page->kvCalendar1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F7);
    EXPECT_TRUE(calendar->IsHoliday(15));
    page->SEDay->setFocus();
    QTest::keyClick(page->SEDay, Qt::Key_F8);
    EXPECT_FALSE(calendar->IsHoliday(15));
    EXPECT_EQ(ReadFile(Path("YE2024.ckv")), "01:> 2 7\r\n");
    page->SEYear->setFocus();
    QTest::keyClick(page->SEYear, Qt::Key_F2);
    EXPECT_EQ(calendar->CalendarDate(), Today());
}

// Enter on the question of the fill keeps the clerk's own marks: the real message box, its
// buttons in words.
TEST_F(HolidaysTest, EnterOnTheFillQuestionLosesNoMark) {
    ShowActive();
    calendar->AddHoliday(15);
    ASSERT_TRUE(calendar->SaveHolidayFile());
    SetDialogs(nullptr);
    QStringList words;
    QString enterWord;
    int boxes = 0;
    QTimer press;
    press.setInterval(10);
    QObject::connect(&press, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        if (boxes++ == 0) {
            for (QAbstractButton* b : box->buttons()) words << b->text();
            if (box->defaultButton()) enterWord = box->defaultButton()->text();
        }
        QTest::keyClick(box, Qt::Key_Return);
    });
    press.start();
    page->N8->trigger();
    press.stop();
    SetDialogs(&dialogs);
    EXPECT_EQ(boxes, 2);  // the question, then what was filled
    words.sort();
    QStringList expected = {Q(KV_TEXT("Заменить")), Q(KV_TEXT("Оставить мои и добавить")),
                            Q(KV_TEXT("Отмена"))};
    expected.sort();
    EXPECT_EQ(words, expected);
    EXPECT_EQ(enterWord, Q(KV_TEXT("Оставить мои и добавить")));
    EXPECT_TRUE(ReadFile(Path("YE2024.ckv")).startsWith("01:> 1 2 3 4 5 6 7 8 15\r\n"));
}

TEST_F(HolidaysTest, F2GoesToTodayAndSavesTheMonthLeft) {
    ShowActive();
    page->kvCalendar1->setFocus();
    calendar->AddHoliday(15);
    QTest::keyClick(page->kvCalendar1, Qt::Key_F2);
    const Date today = Today();
    EXPECT_EQ(calendar->CalendarDate(), today);
    if (today.Year != 2024 || today.Month != 1) {
        EXPECT_EQ(ReadFile(Path("YE2024.ckv")), "01:> 2 7 15\r\n");
    }
    EXPECT_EQ(page->Edit3->text(), HolidayDateText(today.Day, today.Month, today.Year));
}

TEST_F(HolidaysTest, CarryButtonsWriteTheDateInTheShortForm) {
    calendar->SetDay(5);
    QTest::mouseClick(page->Button3, Qt::LeftButton);
    QTest::mouseClick(page->Button4, Qt::LeftButton);
    EXPECT_EQ(date1.text(), "05.01.2024");
    EXPECT_EQ(date2.text(), "05.01.2024");
}

TEST_F(HolidaysTest, TheBirthdayGreetingComesWhenTheCalendarReachesTheDay) {
    calendar->SetCalendarDate(Date{2024, KV_BIRTHDAY_MONTH, KV_BIRTHDAY_DAY});
    ASSERT_EQ(dialogs.infos.size(), 1);
    EXPECT_EQ(dialogs.infos[0], Q(KV_TEXT("В этот день у Автора - День Рождения ...")));
    calendar->SetDay(KV_BIRTHDAY_DAY == 1 ? 2 : 1);
    EXPECT_EQ(dialogs.infos.size(), 1);
}

TEST_F(HolidaysTest, F6MarksAndClearsAWorkingSaturdayAndTheStatisticsFollow) {
    ShowActive();
    MonthGridWidget& grid = *page->kvCalendar1;
    grid.setFocus();
    page->ShowHolidayStatistics();
    // January 2024: 23 weekdays, the 2nd a holiday; 4 Saturdays, 4 Sundays.
    EXPECT_EQ(page->Edit4->text(), "22");
    EXPECT_EQ(page->Edit5->text(), "4");
    EXPECT_EQ(page->Edit11->text(), "0");

    calendar->SetDay(6);  // a Saturday
    QTest::keyClick(&grid, Qt::Key_F6);
    EXPECT_TRUE(calendar->IsWorkingDay(6));
    EXPECT_EQ(ReadFile(Path("YE2024.ckv")), "01:> 2 7\r\nW01:> 6\r\n");
    EXPECT_EQ(page->Edit4->text(), "23");
    EXPECT_EQ(page->Edit5->text(), "3");
    EXPECT_EQ(page->Edit6->text(), "4");
    EXPECT_EQ(page->Edit11->text(), "1");

    // Seen in the grid in the working colours once another day is selected; the selected
    // holiday keeps a frame of the holiday colour over the selection.
    calendar->SetDay(2);
    grid.resize(7 * 40, 7 * 30);
    const QImage image = grid.grab().toImage();
    int column = 0, row = 0;
    ASSERT_TRUE(calendar->CellOfDay(6, column, row));
    const RgbColor green = calendar->WorkingBkColor;
    EXPECT_EQ(image.pixelColor(grid.CellRect(column, row).topLeft() + QPoint(3, 3)),
              QColor(green.R, green.G, green.B));
    ASSERT_TRUE(calendar->CellOfDay(2, column, row));
    EXPECT_EQ(image.pixelColor(grid.CellRect(column, row).topLeft() + QPoint(2, 2)),
              QColor(255, 0, 0));
    ASSERT_TRUE(calendar->CellOfDay(3, column, row));  // a plain selected day has no frame
    calendar->SetDay(3);
    const QImage plain = grid.grab().toImage();
    EXPECT_NE(plain.pixelColor(grid.CellRect(column, row).topLeft() + QPoint(2, 2)),
              QColor(255, 0, 0));

    // F6 on a weekday does nothing; on the marked Saturday it clears the mark, and the line
    // stays.
    QTest::keyClick(&grid, Qt::Key_F6);
    EXPECT_FALSE(calendar->IsWorkingDay(3));
    calendar->SetDay(6);
    QTest::keyClick(&grid, Qt::Key_F6);
    EXPECT_FALSE(calendar->IsWorkingDay(6));
    EXPECT_EQ(ReadFile(Path("YE2024.ckv")), "01:> 2 7\r\nW01:>\r\n");
    EXPECT_EQ(page->Edit4->text(), "22");
    EXPECT_EQ(page->Edit5->text(), "4");
    // F7 on a working Saturday makes it a holiday and drops the working mark.
    QTest::keyClick(&grid, Qt::Key_F6);
    QTest::keyClick(&grid, Qt::Key_F7);
    EXPECT_EQ(ReadFile(Path("YE2024.ckv")), "01:> 2 6 7\r\nW01:>\r\n");
}

TEST_F(HolidaysTest, N8FillsTheYearAndAsksBeforeTouchingMarks) {
    EXPECT_TRUE(page->N8->isVisible());
    // The year has the clerk's marks: "Cancel" leaves the file as it is.
    const QByteArray before = ReadFile(Path("YE2024.ckv"));
    dialogs.threeWayAnswer = UserDialogs::Answer::Cancel;
    page->N8->trigger();
    ASSERT_EQ(dialogs.questions.size(), 1);
    EXPECT_EQ(ReadFile(Path("YE2024.ckv")), before);
    EXPECT_TRUE(dialogs.infos.isEmpty());
    // "No" keeps them and adds the official ones.
    dialogs.threeWayAnswer = UserDialogs::Answer::No;
    page->N8->trigger();
    ASSERT_EQ(dialogs.questions.size(), 2);
    QByteArray file = ReadFile(Path("YE2024.ckv"));
    EXPECT_TRUE(file.startsWith("01:> 1 2 3 4 5 6 7 8\r\n02:> 23\r\n")) << file.toStdString();
    EXPECT_TRUE(file.contains("04:> 29 30\r\nW04:> 27\r\n"));
    EXPECT_EQ(dialogs.infos.size(), 1);
    EXPECT_EQ(page->Edit7->text(), "8");  // the statistics show the filled month

    // A clerk's own mark kept, then replaced on "Yes".
    calendar->AddHoliday(15);
    ASSERT_TRUE(calendar->SaveHolidayFile());
    page->N8->trigger();
    EXPECT_EQ(dialogs.questions.size(), 3);
    EXPECT_TRUE(ReadFile(Path("YE2024.ckv")).startsWith("01:> 1 2 3 4 5 6 7 8 15\r\n"));
    dialogs.threeWayAnswer = UserDialogs::Answer::Yes;
    page->N8->trigger();
    EXPECT_TRUE(ReadFile(Path("YE2024.ckv")).startsWith("01:> 1 2 3 4 5 6 7 8\r\n"));
    EXPECT_FALSE(calendar->IsHoliday(15));
    EXPECT_TRUE(dialogs.errors.isEmpty());

    // A year without marks is filled without a question; a year before the table is left.
    calendar->SetYear(2025);
    page->N8->trigger();
    EXPECT_EQ(dialogs.questions.size(), 4);
    EXPECT_TRUE(ReadFile(Path("YE2025.ckv")).startsWith("01:> 1 2 3 4 5 6 7 8\r\n"));
    calendar->SetYear(1999);
    page->N8->trigger();
    EXPECT_EQ(dialogs.questions.size(), 4);
    EXPECT_TRUE(dialogs.infos.last().contains("1999"));
    calendar->SetYear(2024);  // 1999 is saved on leaving, as any shown month
    EXPECT_EQ(ReadFile(Path("YE1999.ckv")), "01:>\r\n");
}

// ---- one data folder, other writers

void WriteFile(const QString& path, const QByteArray& bytes) {
    // As another program saves: a new file put in place of the old one.
    QFile f(path + ".new");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    ASSERT_EQ(
        ::rename(QFile::encodeName(path + ".new").constData(), QFile::encodeName(path).constData()),
        0);
}

TEST_F(HolidaysTest, AMarkSavedElsewhereSurvivesAMonthChangeAndShowsInTheGrid) {
    // The clerk has December open; another program adds a July holiday to the same year file;
    // the clerk only presses PageUp.
    calendar->SetCalendarDate(Date{2024, 12, 10});
    ShowActive();
    page->kvCalendar1->setFocus();
    QTest::keyClick(page->kvCalendar1, Qt::Key_F7);  // the 10th, saved at once
    {
        kvCalendar other(Date{2024, 7, 1}, folder);
        ASSERT_TRUE(other.AddHoliday(12));
        ASSERT_TRUE(other.SaveHolidayFile());
    }
    QTest::keyClick(page->kvCalendar1, Qt::Key_PageUp);
    EXPECT_EQ(ReadFile(Path("YE2024.ckv")), "01:> 2 7\r\n12:> 10\r\n07:> 12\r\n");
    for (int i = 0; i < 4; ++i) QTest::keyClick(page->kvCalendar1, Qt::Key_PageUp);
    ASSERT_EQ(calendar->Month(), 7);
    EXPECT_TRUE(calendar->IsHoliday(12));
    EXPECT_EQ(page->Edit7->text(), "1");
    // The 12th is not the selected day (the 10th is): it is painted as a holiday.
    const QImage shot = page->kvCalendar1->grab().toImage();
    int column = 0, row = 0;
    ASSERT_TRUE(calendar->CellOfDay(12, column, row));
    const QRect cell = page->kvCalendar1->CellRect(column, row);
    EXPECT_EQ(shot.pixelColor(cell.topLeft() + QPoint(3, 3)), QColor(255, 0, 0));
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(HolidaysTest, TheGridFollowsAFileChangedOnDiskAndKeepsTheClerksUnsavedMarks) {
    ShowActive();
    calendar->HolidayYesAutoSaveToFile = false;
    calendar->AddHoliday(15);  // on show, not saved
    WriteFile(Path("YE2024.ckv"), "01:> 2 7 19\r\n");
    // The file watcher, within a moment.
    QTRY_VERIFY_WITH_TIMEOUT(calendar->IsHoliday(19), 3000);
    EXPECT_TRUE(calendar->IsHoliday(15));
    EXPECT_EQ(page->Edit7->text(), "4");
    // Where no event comes (a network share), getting the focus back looks too.
    WriteFile(Path("YE2024.ckv"), "01:> 2 7 19 20\r\n");
    page->CheckForOutsideChanges();
    EXPECT_TRUE(calendar->IsHoliday(20));
    EXPECT_EQ(page->Edit7->text(), "5");
}

TEST_F(HolidaysTest, ABusyFolderKeepsTheMarkAndAFillMeanwhileKeepsBoth) {
    DataLockTiming().Wait = std::chrono::milliseconds(300);
    ShowActive();
    page->kvCalendar1->setFocus();
    calendar->SetDay(15);
    {
        // Another writer holds the folder while the clerk marks the 15th.
        FileLock other;
        std::string error;
        ASSERT_EQ(other.Acquire(LockPathFor(folder + "x"), error), FileLock::Outcome::Locked);
        QTest::keyClick(page->kvCalendar1, Qt::Key_F7);
        // A warning, not an error: nothing is lost.
        EXPECT_TRUE(dialogs.errors.isEmpty());
        ASSERT_EQ(dialogs.warnings.size(), 1);
        EXPECT_TRUE(dialogs.warnings[0].contains(QFile::decodeName(dir.path().toUtf8())))
            << dialogs.warnings[0].toStdString();
        EXPECT_TRUE(calendar->IsHoliday(15));
        EXPECT_TRUE(calendar->HasPendingChanges());
    }
    // kronvel-cli fills the year, keeping the marks there; then the window saves.
    const std::string fill = std::string("'") + KV_CLI_PATH + "' holidays fill --keep --dir '" +
                             folder + "' 2024 >/dev/null 2>&1";
    ASSERT_EQ(std::system(fill.c_str()), 0);
    QTest::keyClick(page->kvCalendar1, Qt::Key_PageDown);  // leaving January saves it
    DataLockTiming().Wait = kLockWaitDefault;
    const QByteArray file = ReadFile(Path("YE2024.ckv"));
    EXPECT_TRUE(file.startsWith("01:> 1 2 3 4 5 6 7 8 15\r\n")) << file.toStdString();
    EXPECT_TRUE(file.contains("04:> 29 30\r\nW04:> 27\r\n")) << file.toStdString();
    EXPECT_FALSE(calendar->HasPendingChanges());
    EXPECT_TRUE(dialogs.errors.isEmpty());
    EXPECT_EQ(dialogs.warnings.size(), 1);
}

TEST(HolidayDateTextTest, DayMonthNameAndYear) {
    EXPECT_EQ(HolidayDateText(5, 5, 2024), Q(KV_TEXT("5, Май, 2024")));
    EXPECT_EQ(HolidayDateText(31, 12, 1999), Q(KV_TEXT("31, Декабрь, 1999")));
    EXPECT_EQ(HolidayDateText(1, 13, 2024), "1, ???, 2024");
}

class CalendarPageTest : public ::testing::Test {
  protected:
    testing::RecordingDialogs dialogs;
    QLineEdit date1, date2;
    CalendarPage page{&date1, &date2};
};

TEST_F(CalendarPageTest, TheCalendarIsSetFromTheDateFieldsOrSaysWhatIsWrong) {
    page.MonCal1->setSelectedDate(QDate(2020, 6, 1));
    date1.setText("abc");
    QTest::mouseClick(page.BitBtn5, Qt::LeftButton);
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_EQ(dialogs.errors[0], Q(KV_TEXT("Бестолочь. \"Дата1\"=abc НЕ корректна !")));
    EXPECT_EQ(page.MonCal1->selectedDate(), QDate(2020, 6, 1));

    // A two-digit year is 20yy unless that lies more than ten years ahead, then 19yy.
    FixToday(Date{2026, 3, 1});
    date2.setText("05.01.24");
    QTest::mouseClick(page.BitBtn6, Qt::LeftButton);
    EXPECT_EQ(page.MonCal1->selectedDate(), QDate(2024, 1, 5));
    date2.setText("05.01.95");
    QTest::mouseClick(page.BitBtn6, Qt::LeftButton);
    EXPECT_EQ(page.MonCal1->selectedDate(), QDate(1995, 1, 5));
    FixToday(Date{});
    QTest::mouseClick(page.BitBtn4, Qt::LeftButton);
    EXPECT_EQ(page.MonCal1->selectedDate(), QDate::currentDate());
    EXPECT_EQ(dialogs.errors.size(), 1);
}

TEST_F(CalendarPageTest, PageUpAndPageDownStepAMonthAndTheCaptionIsSpelledRight) {
    EXPECT_EQ(page.Label8->text(), Q(KV_TEXT("Установить Календарь : ")));
    page.show();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    page.MonCal1->setSelectedDate(QDate(2024, 1, 31));
    page.MonCal1->setFocus();
    QWidget* keys = QApplication::focusWidget();
    ASSERT_NE(keys, nullptr);
    QTest::keyClick(keys, Qt::Key_PageDown);
    EXPECT_EQ(page.MonCal1->selectedDate(), QDate(2024, 2, 29));
    QTest::keyClick(keys, Qt::Key_PageUp);
    QTest::keyClick(keys, Qt::Key_PageUp);
    EXPECT_EQ(page.MonCal1->selectedDate(), QDate(2023, 12, 29));
}

TEST_F(CalendarPageTest, CarryButtonsAndTheBirthdayClick) {
    page.MonCal1->setSelectedDate(QDate(2023, KV_BIRTHDAY_MONTH, KV_BIRTHDAY_DAY));
    QTest::mouseClick(page.Button1, Qt::LeftButton);
    EXPECT_EQ(date1.text(), ShortDateText(QDate(2023, KV_BIRTHDAY_MONTH, KV_BIRTHDAY_DAY)));
    EXPECT_TRUE(dialogs.infos.isEmpty());  // only a click on the calendar greets
    emit page.MonCal1->clicked(page.MonCal1->selectedDate());
    EXPECT_EQ(dialogs.infos.size(), 1);
    page.MonCal1->setSelectedDate(QDate(2023, 3, 3));
    QTest::mouseClick(page.Button2, Qt::LeftButton);
    EXPECT_EQ(date2.text(), "03.03.2023");
    emit page.MonCal1->clicked(page.MonCal1->selectedDate());
    EXPECT_EQ(dialogs.infos.size(), 1);
}

}  // namespace
}  // namespace kv::ui
