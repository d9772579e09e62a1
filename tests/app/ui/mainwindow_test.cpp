// The main window as the clerk meets it: start-up, the pages and their sizes, the pop-up menu's
// shortcuts on every page, the holidays page over the program's folder, and closing.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTranslator>
#include <chrono>
#include <memory>
#include <thread>

#include "app/ui/aboutbox.h"
#include "app/ui/mainwindow.h"
#include "app/ui/program.h"
#include "calculator/ui/calcpage.h"
#include "holidays/ui/monthgridwidget.h"
#include "prodcal/ui/holidayspage.h"
#include "service/ui/servicepage.h"
#include "text/filelock.h"
#include "widgets/ui/formats.h"
#include "widgets/ui/qtext.h"
#include "widgets/ui/radiogroup.h"
#include "widgets/ui/recording_dialogs.h"
#include "widgets/ui/spinedit.h"

namespace kv::ui {
namespace {

QString Q(const std::string& text1251) {
    return ToQ(text1251);
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// The window's size with its frame: the service page's size is an outer size.
QSize Outer(const QWidget& w) {
    return w.frameGeometry().size();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString Path(const QString& name) const { return dir.filePath(name); }

    // Creates and shows the window, and waits for its first tick (the deferred start-up).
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

    // All days count: the arithmetic does not depend on holidays or weekends.
    void AllDays(TForm1& f) {
        f.CalcPage->SetRule(rrAllDays);
        f.CalcPage->SetWithoutHolidays(false);
    }

    QTemporaryDir dir;
    testing::RecordingDialogs dialogs;
    std::unique_ptr<TForm1> form;
};

// Records whether the deferred start-up had run when the window was first painted.
class FirstPaintWatch : public QObject {
  public:
    explicit FirstPaintWatch(TForm1& form) : form_(form) { form.installEventFilter(this); }
    bool painted = false;
    bool tickBeforePaint = false;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            tickBeforePaint = !form_.FFirstTick;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    TForm1& form_;
};

TEST_F(MainWindowTest, TheDeferredStartUpComesAfterTheFirstPaintEvenWhenTheWindowIsSlowToShow) {
    qputenv("KRONVEL_DATA_DIR", QFile::encodeName(dir.path()));
    form = std::make_unique<TForm1>(ChooseWindowDataDir().Path);
    FirstPaintWatch watch(*form);
    // A slow start: more than a tick passes between making the window and showing it.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    form->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.painted; }, 5000));
    EXPECT_FALSE(watch.tickBeforePaint);
    // The start-up still runs, and the window shows its result.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !form->FFirstTick; }, 5000));
    EXPECT_TRUE(form->HolPage != nullptr);
}

TEST_F(MainWindowTest, WithoutSettingsTheCalculatorStartsWithTodayAndTheStoredFormsChoices) {
    TForm1& f = Start();
    CalculatorPage& p = *f.CalcPage;
    EXPECT_EQ(f.TN1->currentIndex(), 0);
    EXPECT_EQ(p.Edit1->text(), TodayText());
    EXPECT_EQ(p.Edit2->text(), TodayText());
    EXPECT_EQ(p.SpinEdit1->Text(), "0");
    EXPECT_EQ(p.EditRes->text(), TodayText());  // the start-up calculation ran
    EXPECT_EQ(p.RadioGroup1->ItemIndex(), 0);
    EXPECT_EQ(p.RadioGroup2->ItemIndex(), 1);
    EXPECT_TRUE(p.CheckBox1->isChecked());
    EXPECT_TRUE(p.Edit2->isReadOnly());
    EXPECT_FALSE(p.Edit1->isReadOnly());
    EXPECT_EQ(p.Edit2->palette().color(QPalette::Base), QColor(255, 255, 0));
    EXPECT_EQ(p.Edit1->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(f.size(), QSize(583, 378));
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join("|").toStdString();
}

TEST_F(MainWindowTest, FirstTickRestoresTheSettingsAndPointsTheHolidaysAtTheProgramFolder) {
    const QDate today = QDate::currentDate();
    WriteFile(Path("Kronvel.ini"), "[ANY]\r\nMode=2\r\nCondition=3\r\nWithoutHoliday=0\r\n");
    // Today is a holiday in the program folder's year file.
    WriteFile(
        Path(QString("YE%1.ckv").arg(today.year())),
        QString("%1:> %2\r\n").arg(today.month(), 2, 10, QChar('0')).arg(today.day()).toLatin1());
    TForm1& f = Start();
    CalculatorPage& p = *f.CalcPage;
    EXPECT_EQ(p.RadioGroup1->ItemIndex(), 2);
    EXPECT_EQ(p.RadioGroup2->ItemIndex(), 3);
    EXPECT_FALSE(p.CheckBox1->isChecked());
    EXPECT_TRUE(p.Edit1->isReadOnly());  // mode 2 computes Date1
    EXPECT_FALSE(p.Edit2->isReadOnly());

    kvCalendar& cal = f.Calendar();
    EXPECT_EQ(cal.HolidayNameDirDays, QFile::encodeName(dir.path() + "/").toStdString());
    EXPECT_TRUE(cal.IsHoliday(static_cast<u16>(today.day())));
    HolidaysPage& h = *f.HolPage;
    EXPECT_TRUE(h.FCalendarSync);
    EXPECT_EQ(h.SEDay->Text(), QString::number(today.day()));
    EXPECT_EQ(h.SEMonth->Text(), QString::number(today.month()));
    EXPECT_EQ(h.SEYear->Text(), QString::number(today.year()));
    EXPECT_EQ(h.Edit3->text(), HolidayDateText(today.day(), today.month(), today.year()));
    EXPECT_EQ(h.Edit7->text(), "1");
    EXPECT_EQ(f.TN1->currentIndex(), 0);
    EXPECT_TRUE(f.Label20->text().startsWith(Q(KV_TEXT("Сегодня : "))));
}

TEST_F(MainWindowTest, F3RunsTheCalculatorsCommandOnEveryPage) {
    TForm1& f = Start();
    CalculatorPage& p = *f.CalcPage;
    AllDays(f);
    for (int page = 0; page < 4; ++page) {
        f.TN1->setCurrentIndex(page);
        p.SetFields({"01.03.2001", "2", "", ""});
        QTest::keyClick(f.TN1, Qt::Key_F3);
        // The clerk sees the fields the command works on.
        EXPECT_EQ(f.TN1->currentIndex(), 0) << "page " << page;
        EXPECT_EQ(p.Edit2->text(), "02.03.2001") << "page " << page;
        EXPECT_EQ(p.EditRes->text(), "02.03.2001") << "page " << page;
        // The command writes the status line with the date alone, until the next tick.
        EXPECT_EQ(f.Label20->text(), StatusLineText(false)) << "page " << page;
    }
}

TEST_F(MainWindowTest, EachPageHasItsWindowSizeAndMenuItems) {
    TForm1& f = Start();
    struct Case {
        int page;
        QSize size;
        bool sizeable;
        QStringList menu;
        bool enterEnabled;
    };
    const QString calc = Q(KV_TEXT("Расчет")), enter = Q(KV_TEXT("Ввод"));
    const QString load = Q(KV_TEXT("Данные - прочитать из текстового файла"));
    const QString save = Q(KV_TEXT("Результат - сохранить в текстовый файл"));
    const Case cases[] = {
        {3, {630, 400}, true, {enter, load, save}, true},
        {1, {630, 378}, false, {}, false},
        {2, {583, 378}, false, {}, false},
        {0, {583, 378}, false, {calc}, false},
    };
    for (const Case& c : cases) {
        f.TN1->setCurrentIndex(c.page);
        // The fixed pages have the room they were laid out for; the service page the outer
        // size it was left with.
        EXPECT_EQ(c.sizeable ? Outer(f) : f.size(), c.size) << "page " << c.page;
        EXPECT_EQ(f.minimumSize() != f.maximumSize(), c.sizeable) << "page " << c.page;
        EXPECT_EQ(f.windowFlags().testFlag(Qt::WindowMaximizeButtonHint), c.sizeable);
        QStringList shown;
        for (QAction* a : f.PopupMenu1->actions())
            if (!a->isSeparator()) shown << a->text();
        EXPECT_EQ(shown, c.menu) << "page " << c.page;
        EXPECT_EQ(f.N6->isEnabled(), c.enterEnabled) << "page " << c.page;
        EXPECT_TRUE(f.N1->isEnabled()) << "F3 works on page " << c.page;
    }
}

TEST_F(MainWindowTest, TheServicePageKeepsTheSizeItWasLeftWith) {
    TForm1& f = Start();
    f.TN1->setCurrentIndex(3);
    ASSERT_EQ(Outer(f), QSize(630, 400));
    f.resize(f.size() + QSize(70, 120));  // the clerk enlarges the window
    f.TN1->setCurrentIndex(1);
    EXPECT_EQ(f.size(), QSize(630, 378));
    EXPECT_EQ(f.FServicePageWidth, 700);
    EXPECT_EQ(f.FServicePageHeight, 520);
    f.TN1->setCurrentIndex(3);
    EXPECT_EQ(Outer(f), QSize(700, 520));
}

TEST_F(MainWindowTest, F7MarksAHolidayWritesTheYearFileAndUpdatesTheStatistics) {
    WriteFile(Path("YE2024.ckv"), "");  // the start-up fill leaves a file that exists alone
    TForm1& f = Start();
    HolidaysPage& h = *f.HolPage;
    f.TN1->setCurrentIndex(2);
    kvCalendar& cal = f.Calendar();
    cal.SetCalendarDate(Date{2024, 1, 1});
    h.kvCalendar1->setFocus();
    for (int day : {1, 2, 7}) {  // Monday, Tuesday, Sunday
        cal.SetDay(day);
        QTest::keyClick(h.kvCalendar1, Qt::Key_F7);
    }
    const QStringList stats = {h.Edit4->text(), h.Edit5->text(), h.Edit6->text(), h.Edit7->text(),
                               h.Edit8->text(), h.Edit9->text(), h.Edit10->text()};
    EXPECT_EQ(stats, QStringList({"21", "4", "4", "3", "2", "0", "1"}));
    EXPECT_EQ(ReadFile(Path("YE2024.ckv")), "01:> 1 2 7\r\n");

    // F8 takes the Sunday off again, and the file follows at once.
    QTest::keyClick(h.kvCalendar1, Qt::Key_F8);
    EXPECT_EQ(ReadFile(Path("YE2024.ckv")), "01:> 1 2\r\n");
    EXPECT_EQ(h.Edit7->text(), "2");
    EXPECT_EQ(h.Edit10->text(), "0");
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(MainWindowTest, ACountFromTheCalculatorLeavesTheHolidaysPageOnItsDate) {
    // 8 January 2024 is a holiday in the program folder's file.
    WriteFile(Path("YE2024.ckv"), "01:> 1 2 8\r\n");
    TForm1& f = Start();
    HolidaysPage& h = *f.HolPage;
    kvCalendar& cal = f.Calendar();
    cal.SetCalendarDate(Date{2024, 5, 15});
    const QString edit3 = h.Edit3->text();
    const QString workDays = h.Edit4->text();
    ASSERT_EQ(edit3, Q(KV_TEXT("15, Май, 2024")));

    CalculatorPage& p = *f.CalcPage;
    p.SetMode(cmDate2);
    p.SetRule(rrNoWeekends);
    p.SetWithoutHolidays(true);
    p.SetFields({"05.01.2024", "10", "", ""});
    QTest::keyClick(f.TN1, Qt::Key_F3);
    // Fri 5, then 9..12, 15..19 January: the holiday on Monday the 8th does not count.
    EXPECT_EQ(p.Edit2->text(), "19.01.2024");
    EXPECT_EQ(cal.CalendarDate(), (Date{2024, 5, 15}));
    EXPECT_EQ(h.Edit3->text(), edit3);
    EXPECT_EQ(h.Edit4->text(), workDays);
}

TEST_F(MainWindowTest, ClosingWritesTheChoicesAndTheVersionRecord) {
    TForm1& f = Start();
    f.CalcPage->SetMode(cmDays);
    f.CalcPage->SetWithoutHolidays(false);
    QTest::mouseClick(f.BitBtn2, Qt::LeftButton);
    EXPECT_FALSE(f.isVisible());
    const QString ini = QString::fromLatin1(ReadFile(Path("Kronvel.ini")));
    const QRegularExpression expected(
        "^\\[ANY\\]\r\nMode=1\r\nCondition=1\r\nWithoutHoliday=0\r\nServiceMethod=0\r\n"
        "TermMove=0\r\n"
        "(\r\n)?\\[Version\\]\r\nProgram=Kronvel\r\nVersion=beta 2\\.04 \\(17\\.07\\.2001\\)\r\n"
        "\\(c\\)=[^\r\n]+\r\nhttp://=" KV_MAKER_WEB "\r\ne-mail=" KV_MAKER_EMAIL
        "\r\n"
        "LastQuitFromProgram=\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d\r\n$");
    EXPECT_TRUE(expected.match(ini).hasMatch()) << ini.toStdString();
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(MainWindowTest, ClosingAsksToSaveAChangedProtocol) {
    using Answer = UserDialogs::Answer;
    struct Case {
        Answer answer;
        QString savePath;  // empty: the clerk cancels the save dialog
        bool closes;
        bool saved;
    };
    const Case cases[] = {
        {Answer::Cancel, Path("p.txt"), false, false},
        {Answer::Yes, "", false, false},  // not saved after all: the window stays
        {Answer::Yes, Path("p.txt"), true, true},
        {Answer::No, Path("p.txt"), true, false},
    };
    // A protocol with nothing new in it closes without a question.
    Start().close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(dialogs.questions.isEmpty());
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        QFile::remove(Path("p.txt"));
        QFile::remove(Path("Kronvel.ini"));
        TForm1& f = Start();
        f.TN1->setCurrentIndex(3);
        f.Service->EditDate1->setText("01.09.2015");
        f.Service->EditDate2->setText("31.08.2024");
        f.Service->BitBtn8Click();
        f.TN1->setCurrentIndex(0);
        dialogs.questions.clear();
        dialogs.threeWayAnswer = c.answer;
        dialogs.saveAnswer = c.savePath;
        f.close();
        EXPECT_EQ(dialogs.questions, QStringList{Q(KV_TEXT("Сохранить протокол?"))});
        EXPECT_EQ(!f.isVisible(), c.closes);
        EXPECT_EQ(QFile::exists(Path("Kronvel.ini")), c.closes);  // nothing written when kept
        EXPECT_EQ(QFile::exists(Path("p.txt")), c.saved);
        if (c.saved) {
            EXPECT_TRUE(ReadFile(Path("p.txt")).contains("01.09.2015  31.08.2024"));
        }
        if (!c.closes) {
            EXPECT_EQ(f.TN1->currentIndex(), 3);  // the protocol is on show
        }
    }
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join("|").toStdString();
}

TEST_F(MainWindowTest, TheKeyboardStartsInTheFieldTheModeReadsFirst) {
    TForm1& f = Start();
    EXPECT_EQ(QApplication::focusWidget(), f.CalcPage->Edit1);
    f.close();
    // Mode 2 computes Date1 from Date2: Date2 is read first.
    WriteFile(Path("Kronvel.ini"), "[ANY]\r\nMode=2\r\n");
    TForm1& g = Start();
    EXPECT_EQ(QApplication::focusWidget(), g.CalcPage->Edit2);
}

TEST_F(MainWindowTest, AMessageAboutAFieldPutsTheKeyboardThereWithItsTextSelected) {
    TForm1& f = Start();
    CalculatorPage& p = *f.CalcPage;
    AllDays(f);
    struct Case {
        CalcFields fields;
        QWidget* field;
        QString selected;
    };
    const Case cases[] = {
        {{"31.02.2001", "2", "", ""}, p.Edit1, "31.02.2001"},
        // Too many days: said plainly, the count keeps its text, the result shows "?".
        {{"01.03.2001", "9999999999", "", ""}, p.SpinEdit1, "9999999999"},
    };
    for (const Case& c : cases) {
        dialogs.errors.clear();
        p.BitBtn3->setFocus();
        p.SetFields(c.fields);
        QTest::keyClick(f.TN1, Qt::Key_F3);
        ASSERT_EQ(dialogs.errors.size(), 1);
        EXPECT_EQ(QApplication::focusWidget(), c.field) << dialogs.errors[0].toStdString();
        EXPECT_EQ(p.EditRes->text(), "?");
        EXPECT_EQ(p.SpinEdit1->Text(), Q(c.fields.DayCount));
        if (c.field == p.Edit1) {
            EXPECT_EQ(p.Edit1->selectedText(), c.selected);
        }
    }
    EXPECT_TRUE(dialogs.errors[0].contains("1583-9999")) << dialogs.errors[0].toStdString();
    // Mode 2 reads Date2: a bad Date2 takes the keyboard there.
    p.SetMode(cmDate1);
    p.SetFields({"", "2", "xx.yy", ""});
    QTest::keyClick(f.TN1, Qt::Key_F3);
    EXPECT_EQ(QApplication::focusWidget(), p.Edit2);
    EXPECT_EQ(p.Edit2->selectedText(), "xx.yy");
}

// A message of F3 pressed on another page is about a field on show, and takes the keyboard
// there.
TEST_F(MainWindowTest, F3FromAnotherPageShowsTheFieldItsMessageIsAbout) {
    TForm1& f = Start();
    CalculatorPage& p = *f.CalcPage;
    f.TN1->setCurrentIndex(2);
    // Counted days from before 1583: the years message, Date1 keeps its text.
    p.SetFields({"01.01.1024", "5", "", ""});
    QTest::keyClick(f.HolPage->kvCalendar1, Qt::Key_F3);
    EXPECT_EQ(f.TN1->currentIndex(), 0);
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_EQ(dialogs.errors[0],
              Q(KV_TEXT("Результат лежит за пределами 1583-9999 годов: \"Дата1\"=01.01.1024 "
                        "раньше 1583 года !")));
    EXPECT_EQ(p.Edit1->text(), "01.01.1024");
    EXPECT_EQ(p.Edit2->text(), "?");
    EXPECT_EQ(p.EditRes->text(), "?");
    EXPECT_EQ(QApplication::focusWidget(), p.Edit1);
}

// On the length-of-service page Tab walks through the page and out of the protocol box without
// writing into it; Enter there breaks the line, and everywhere else on the page it enters the
// period, as the menu item "Ввод" says.
TEST_F(MainWindowTest, TheProtocolBoxTakesEnterAndLetsTabThrough) {
    TForm1& f = Start();
    f.TN1->setCurrentIndex(3);
    ServicePage& s = *f.Service;
    const QString header = s.Memo1->toPlainText();
    EXPECT_EQ(f.N6->shortcut().toString(QKeySequence::NativeText), "Enter");
    EXPECT_TRUE(s.BitBtn8->text().contains("Enter"));

    s.EditDate1->setFocus();
    bool reached = false, left = false;
    for (int i = 0; i < 20 && !left; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() == s.Memo1) {
            reached = true;
        } else if (reached) {
            left = true;
        }
    }
    EXPECT_TRUE(reached);
    EXPECT_TRUE(left);
    s.Memo1->setFocus();
    QTest::keyClick(s.Memo1, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_NE(QApplication::focusWidget(), s.Memo1);
    EXPECT_EQ(s.Memo1->toPlainText(), header);
    EXPECT_FALSE(s.ProtocolChanged());

    // Enter in the box: a line break, no entry, no message.
    s.Memo1->setFocus();
    s.Memo1->moveCursor(QTextCursor::End);
    QTest::keyClick(s.Memo1, Qt::Key_Return);
    QTest::keyClick(s.Memo1, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(s.Memo1->toPlainText(), header + "\n\n");
    EXPECT_EQ(s.FEntryCount, 0);
    EXPECT_EQ(QApplication::focusWidget(), s.Memo1);
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join("|").toStdString();

    // Enter (and Return) in the date fields enters the period.
    s.EditDate1->setText("01.01.2024");
    s.EditDate2->setText("31.01.2024");
    s.EditDate2->setFocus();
    QTest::keyClick(s.EditDate2, Qt::Key_Return);
    EXPECT_EQ(s.FEntryCount, 1);
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join("|").toStdString();
}

TEST_F(MainWindowTest, TheHolidaysPageSaysHowDaysAreMarked) {
    TForm1& f = Start();
    const QString menuHint = Q(KV_TEXT("Правая кнопка мыши - МЕНЮ."));
    EXPECT_EQ(f.Label10->text(), menuHint);
    f.TN1->setCurrentIndex(2);
    for (const char* key : {"F7", "F8", "F6"})
        EXPECT_TRUE(f.Label10->text().contains(key)) << f.Label10->text().toStdString();
    EXPECT_TRUE(f.Label10->text().contains(Q(KV_TEXT("правая кнопка")), Qt::CaseInsensitive));
    EXPECT_TRUE(f.Label10->toolTip().contains(Q(KV_TEXT("двойной щелчок"))));
    f.TN1->setCurrentIndex(3);
    EXPECT_EQ(f.Label10->text(), menuHint);
    EXPECT_TRUE(f.Label10->toolTip().isEmpty());
}

TEST(QtTranslation, QtsOwnTextsAreRussian) {
    QTranslator* translator = InstallQtTranslation(*QCoreApplication::instance());
    ASSERT_NE(translator, nullptr) << "qtbase_ru.qm is missing (package qt6-translations-l10n)";
    QMessageBox box(QMessageBox::Question, "", "", QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove('&'), Q(KV_TEXT("Да")));
    EXPECT_EQ(box.button(QMessageBox::No)->text().remove('&'), Q(KV_TEXT("Нет")));
    // The edit fields' own menu.
    QLineEdit edit;
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (QAction* a : menu->actions()) texts << a->text().remove('&');
    EXPECT_TRUE(texts.join('|').contains(Q(KV_TEXT("Копировать"))))
        << texts.join('|').toStdString();
    QCoreApplication::removeTranslator(translator);
    delete translator;
}

TEST_F(MainWindowTest, ASettingsFileThatCannotBeWrittenIsReportedAndTheWindowStillCloses) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("Kronvel.ini"));  // a folder where the file should be
    TForm1& f = Start();
    f.close();
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(dialogs.errors.size(), 1) << dialogs.errors.join("|").toStdString();
}

// Read-only settings and year files are never replaced, however writable their folder is: each
// save says so in a box and leaves the file as it was.
TEST_F(MainWindowTest, ReadOnlySettingsAndYearFilesStayAsTheyAre) {
    WriteFile(Path("Kronvel.ini"), "[ANY]\r\nMode=0\r\n");
    WriteFile(Path("YE2024.ckv"), "01:> 1\r\n");
    for (const char* name : {"Kronvel.ini", "YE2024.ckv"})
        ASSERT_TRUE(QFile::setPermissions(
            Path(name), QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    TForm1& f = Start();
    f.TN1->setCurrentIndex(2);
    f.Calendar().SetCalendarDate(Date{2024, 1, 3});
    f.HolPage->kvCalendar1->setFocus();
    dialogs.errors.clear();
    QTest::keyClick(f.HolPage->kvCalendar1, Qt::Key_F7);
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(
        dialogs.errors[0].contains(QStringLiteral("YE2024.ckv: файл доступен только для чтения")))
        << dialogs.errors[0].toStdString();
    EXPECT_EQ(ReadFile(Path("YE2024.ckv")), QByteArray("01:> 1\r\n"));
    dialogs.errors.clear();
    f.close();
    EXPECT_FALSE(f.isVisible());
    ASSERT_FALSE(dialogs.errors.isEmpty());
    EXPECT_TRUE(dialogs.errors.contains(QStringLiteral("Не удалось записать файл настроек: ") +
                                        Path("Kronvel.ini") +
                                        QStringLiteral(": файл доступен только для чтения")))
        << dialogs.errors.join("|").toStdString();
    EXPECT_EQ(ReadFile(Path("Kronvel.ini")), QByteArray("[ANY]\r\nMode=0\r\n"));
}

TEST_F(MainWindowTest, AYearFileThatCannotBeWrittenIsReported) {
    // The 2024 file is a folder: it can be neither read nor replaced, by the start-up fill
    // either, which says so in the status line; the whole message is in its tooltip.
    ASSERT_TRUE(QDir(dir.path()).mkdir("YE2024.ckv"));
    TForm1& f = Start();
    EXPECT_TRUE(f.Label20->toolTip().contains("YE2024.ckv")) << f.Label20->toolTip().toStdString();
    f.TN1->setCurrentIndex(2);
    f.Calendar().SetCalendarDate(Date{2024, 1, 3});
    f.HolPage->kvCalendar1->setFocus();
    dialogs.errors.clear();
    QTest::keyClick(f.HolPage->kvCalendar1, Qt::Key_F7);
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors[0].contains("YE2024.ckv")) << dialogs.errors[0].toStdString();
}

TEST_F(MainWindowTest, HostileSettingsAndYearFilesGiveTheDefaults) {
    const QDate today = QDate::currentDate();
    QByteArray noise(70000, 'x');
    noise[100] = '\0';
    noise[2000] = '\xff';
    static const char kRaw[] = "\r\n01:> 1 \0 2\r99:> 5\n:>:>\n";
    const QByteArray kLines(kRaw, sizeof kRaw - 1);
    WriteFile(Path("Kronvel.ini"), "[ANY]\nMode=\0\x01\nCondition=99999999999999\n" + noise);
    WriteFile(Path(QString("YE%1.ckv").arg(today.year())), noise + kLines + noise);
    TForm1& f = Start();
    EXPECT_EQ(f.CalcPage->RadioGroup1->ItemIndex(), 0);
    EXPECT_EQ(f.CalcPage->RadioGroup2->ItemIndex(), 1);
    EXPECT_EQ(f.TN1->currentIndex(), 0);
    // Hostile text typed into the fields is read as no date and no number.
    f.CalcPage->SetFields(
        {std::string("01.01\0.2001", 12), std::string(100000, '9'), "\xff\xfe", ""});
    f.CalcPage->SetRule(rrAllDays);
    f.CalcPage->SetWithoutHolidays(false);
    dialogs.errors.clear();
    QTest::keyClick(f.TN1, Qt::Key_F3);
    EXPECT_EQ(dialogs.errors.size(), 1);
    EXPECT_EQ(f.CalcPage->EditRes->text(), "?");
}

TEST_F(MainWindowTest, AFreshDataFolderGetsTheOfficialYearsAndTheCurrentOne) {
    WriteFile(Path("YE2010.ckv"), "05:> 3\r\n");  // an existing file is never touched
    TForm1& f = Start();
    for (int year = 2000; year <= 2027; ++year) {
        if (year == 2010) continue;
        const QByteArray file = ReadFile(Path(QString("YE%1.ckv").arg(year)));
        EXPECT_TRUE(file.startsWith("01:> 1 2")) << year << ": " << file.toStdString();
    }
    EXPECT_EQ(ReadFile(Path("YE2010.ckv")), "05:> 3\r\n");
    EXPECT_TRUE(QFile::exists(Path(QString("YE%1.ckv").arg(QDate::currentDate().year()))));
    EXPECT_FALSE(QFile::exists(Path("YE1999.ckv")));
    // The status line names the years within the window's width, the tooltip says it all.
    EXPECT_TRUE(f.Label20->text().contains(Q(KV_TEXT("Созданы праздники за 2000-2009"))))
        << f.Label20->text().toStdString();
    EXPECT_LE(QFontMetrics(f.Label20->font()).horizontalAdvance(f.Label20->text()),
              f.Label20->contentsRect().width());
    EXPECT_TRUE(f.Label20->toolTip().contains(Q(KV_TEXT("по производственному календарю"))))
        << f.Label20->toolTip().toStdString();
    EXPECT_TRUE(dialogs.errors.isEmpty());
    // 2024 counts 248 working days at once.
    CalculatorPage& p = *f.CalcPage;
    p.SetMode(cmDays);
    p.SetRule(rrNoWeekends);
    p.SetWithoutHolidays(true);
    p.SetFields({"01.01.2024", "", "31.12.2024", ""});
    p.CalculateDates();
    EXPECT_EQ(p.EditRes->text(), "248");
}

TEST_F(MainWindowTest, TheFirstStartNoteIsReadWholeInTheTooltipUntilTheNextNote) {
    TForm1& f = Start();
    const QString tip = f.Label20->toolTip();
    const QString note = tip.section('\n', -1);
    EXPECT_TRUE(note.startsWith(Q(KV_TEXT("Созданы праздники за 2000-")))) << tip.toStdString();
    EXPECT_TRUE(note.contains(Q(KV_TEXT("по производственному календарю")))) << tip.toStdString();
    // The line shows the note from its start, with the room the date would take.
    EXPECT_TRUE(f.Label20->text().startsWith(Q(KV_TEXT("Созданы праздники"))))
        << f.Label20->text().toStdString();
    // Long after the line has gone back to the date, the tooltip still has the note.
    for (int tick = 0; tick < 20; ++tick) f.Timer1Timer();
    EXPECT_TRUE(f.Label20->text().startsWith(Q(KV_TEXT("Сегодня : "))));
    EXPECT_EQ(f.Label20->toolTip(), tip);
    // The next note takes its place.
    f.Calendar().OnSaveNote(KV_TEXT("Изменения праздников сохранены"));
    EXPECT_TRUE(f.Label20->toolTip().endsWith(Q(KV_TEXT("Изменения праздников сохранены"))));
    EXPECT_FALSE(f.Label20->toolTip().contains(Q(KV_TEXT("Созданы праздники"))));
    EXPECT_TRUE(f.Label20->toolTip().startsWith(Q(KV_TEXT("Папка данных: "))));
}

TEST_F(MainWindowTest, ALaterStartFillsOnlyAMissingCurrentYear) {
    WriteFile(Path("Kronvel.ini"), "[ANY]\r\nMode=0\r\n");
    const int year = QDate::currentDate().year();
    Start();
    EXPECT_FALSE(QFile::exists(Path(year == 2000 ? "YE2001.ckv" : "YE2000.ckv")));
    const QByteArray file = ReadFile(Path(QString("YE%1.ckv").arg(year)));
    EXPECT_TRUE(file.startsWith("01:> 1 2")) << file.toStdString();
    EXPECT_TRUE(form->Label20->text().contains(QString::number(year)));
}

TEST_F(MainWindowTest, TheGreetingScrollsOneCharacterATickAndWrapsWithoutAGap) {
    TForm1& f = Start();
    const QString text = f.FMarqueeText;
    EXPECT_TRUE(text.startsWith(Q(KV_TEXT("  Привет, как дела ?  ВНИМАНИЕ!"))));
    EXPECT_TRUE(text.endsWith(QStringLiteral(KV_MAKER_EMAIL ".  ")));
    f.FMarqueePos = 0;
    f.Timer1Timer();
    EXPECT_EQ(f.CalcPage->LabelHi->text(), text.mid(1) + text);
    for (int i = 1; i < text.size(); ++i) f.Timer1Timer();
    EXPECT_EQ(f.FMarqueePos, 0);
    EXPECT_EQ(f.CalcPage->LabelHi->text(), text);
    // The status line carries the time of the tick.
    EXPECT_TRUE(QRegularExpression("\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d -> ")
                    .match(f.Label20->text())
                    .hasMatch())
        << f.Label20->text().toStdString();
}

TEST(AboutBoxTest, ShowsTheNameVersionPictureAndLink) {
    TAboutBox about;
    QTimer::singleShot(0, &about, [&about] { QTest::mouseClick(about.OKButton, Qt::LeftButton); });
    EXPECT_TRUE(about.ShowAbout());
    EXPECT_EQ(about.Label6->text(), "Kronvel");
    EXPECT_EQ(about.Label7->text(), "Kronvel");
    EXPECT_EQ(about.Version->text(), "beta 2.04 (17.07.2001)");
    // The size it was drawn at, wider where the name needs it in this font: it is not cut.
    EXPECT_EQ(about.height(), 275);
    EXPECT_GE(about.width(), 311);
    EXPECT_GE(about.ProductName->width(), about.ProductName->minimumSizeHint().width());
    ASSERT_NE(about.ProgramIcon->pixmap().isNull(), true);  // the JPEG decoded
    EXPECT_EQ(about.ProgramIcon->pixmap().size(), QSize(82, 114));
    // The home page is a build value: without one there is no link at all.
    EXPECT_EQ(about.Label1->text(), QStringLiteral(KV_HOMEPAGE));
    EXPECT_TRUE(MakerUrl().endsWith(about.Label5->text()));
    EXPECT_EQ(about.Label5->cursor().shape(),
              MakerUrl().isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    EXPECT_EQ(about.Memo1->toPlainText().split('\n').size(), 6);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Two windows on one folder while a third holds its lock: the mark kept waiting is saved later
// over the other window's mark of the same day, and the status line names the day and what
// was there. The box about the busy folder is a warning, and it goes once the mark is saved.
TEST_F(MainWindowTest, AWaitingSaveThatReplacesAnotherWindowsMarkNamesItAndTheWarningGoes) {
    WriteFile(Path("Kronvel.ini"), "");  // no first start: no fill of the official years
    WriteFile(Path("YE2025.ckv"), "12:> 31\r\n");
    TForm1& f = Start();
    DataLockTiming().Wait = std::chrono::milliseconds(200);
    f.TN1->setCurrentIndex(2);
    f.Calendar().SetCalendarDate(Date{2025, 12, 29});
    f.HolPage->kvCalendar1->setFocus();
    kvCalendar other(Date{2025, 12, 1}, f.ProgramDir());
    {
        FileLock holder;  // the third writer
        std::string error;
        ASSERT_EQ(holder.Acquire(LockPathFor(f.ProgramDir() + "x"), error),
                  FileLock::Outcome::Locked);
        QTest::keyClick(f.HolPage->kvCalendar1, Qt::Key_F5);
        EXPECT_TRUE(f.Calendar().HasPendingChanges());
        EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join("|").toStdString();
        ASSERT_EQ(dialogs.warnings.size(), 1);
        EXPECT_TRUE(dialogs.warningOpen);
        ASSERT_TRUE(other.AddHoliday(29));
    }
    ASSERT_TRUE(other.SaveHolidayFile());  // the other window saves first
    for (int tick = 0; tick < 5 && f.Calendar().HasPendingChanges(); ++tick) f.Timer1Timer();
    DataLockTiming().Wait = kLockWaitDefault;
    EXPECT_FALSE(f.Calendar().HasPendingChanges());
    EXPECT_TRUE(ReadFile(Path("YE2025.ckv")).startsWith("12:> 31\r\nS12:> 29\r\n"))
        << ReadFile(Path("YE2025.ckv")).toStdString();
    EXPECT_TRUE(f.Label20->text().contains(Q(KV_TEXT("29.12.2025 (был праздник)"))))
        << f.Label20->text().toStdString();
    EXPECT_FALSE(dialogs.warningOpen);
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

}  // namespace
}  // namespace kv::ui
