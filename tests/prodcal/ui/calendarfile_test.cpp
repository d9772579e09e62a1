// The production calendar on the holidays page: loading a published file (Ctrl+O) and printing
// the year (Ctrl+P) into a PDF, whose text is then read back.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "holidays/daymask.h"
#include "holidays/ui/monthgridwidget.h"
#include "holidayspage_fixture.h"
#include "prodcal/officialcalendar.h"
#include "prodcal/ui/holidayspage.h"
#include "prodcal/ui/normtable.h"
#include "prodcal/ui/yearprint.h"
#include "widgets/ui/qtext.h"
#include "widgets/ui/recording_dialogs.h"

namespace kv::ui {
namespace {

using testing::ReadFile;

// Expected texts wrapped in KV_TEXT are converted here, while bare literals go through
// QString::fromUtf8. Keep each kind with its own conversion, or the comparison is made against
// garbled letters.
QString Q(const std::string& text1251) {
    return ToQ(text1251);
}

QString Fixture(const char* name) {
    return QString::fromUtf8(KV_TEST_DATA_DIR) + "/calendars/" + QString::fromUtf8(name);
}

// The text of a PDF as poppler's pdftotext reads it (scripts/deps installs poppler-utils).
QString PdfText(const QString& pdf, const QString& tool = QStringLiteral("pdftotext")) {
    QProcess p;
    // pdftotext writes to a file beside the PDF unless its output is given as "-". pdfinfo prints
    // to standard output by itself, so it gets the path alone.
    p.start(tool, tool == QLatin1String("pdftotext") ? QStringList{pdf, QStringLiteral("-")}
                                                     : QStringList{pdf});
    // A tool that isn't installed, or that runs past 30 seconds, gives an empty string. Tests that
    // read the page assert that the text isn't empty first, so a missing tool is reported as such
    // and not as a missing phrase.
    if (!p.waitForFinished(30000)) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Each test starts with the page open on January 2024 in a temporary folder, active and with the
// focus on the calendar grid. Expected year files are built by Filled in a subfolder, so the
// folder the page works on holds only what the test or the page put there.
class CalendarFileTest : public testing::HolidaysPageTest {
  protected:
    void SetUp() override {
        HolidaysPageTest::SetUp();
        // Filled writes into this subfolder, so it must exist beforehand. The tests that list the
        // folder ask for QDir::Files, which leaves a directory out of their counts.
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("fill")));
        Open(Date{2024, 1, 15}, 640, 360);
        page->show();
        page->activateWindow();
        // A widget gets the keyboard focus only in an active window, so the wait comes before
        // setFocus. A failure here ends SetUp, and the test body is then not run.
        ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
        page->kvCalendar1->setFocus();
    }
    // What a fill from the table writes for the year.
    QByteArray Filled(int year) const {
        const QString path = Path("fill/YE" + QString::number(year) + ".ckv");
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and can't be
        // used in a function that returns one. The last argument, false, fills without keeping
        // marks, so the result depends on the year alone.
        EXPECT_TRUE(FillYearFile(QFile::encodeName(path).toStdString(), year, false).Ok);
        return ReadFile(path);
    }
};

TEST_F(CalendarFileTest, CtrlOLoadsTheFileAfterOneConfirmationAndThePageShowsIt) {
    dialogs.openAnswer = Fixture("open-data-2024-2026.csv");
    QTest::keyClick(page->kvCalendar1, Qt::Key_O, Qt::ControlModifier);
    // Stops here when no question came, since the next line takes the first element of the list.
    // The errors are printed because a refused file is the likely reason for an empty list.
    ASSERT_EQ(dialogs.questions.size(), 1) << dialogs.errors.join("|").toStdString();
    const QString question = dialogs.questions[0];
    for (const char* line :
         {"2024: рабочих дней 248, норма при 40-часовой неделе 1979 ч - как во встроенном "
          "календаре",
          "2025: рабочих дней 247, норма при 40-часовой неделе 1972 ч - как во встроенном",
          "2026: рабочих дней 247"})
        EXPECT_TRUE(question.contains(QString::fromUtf8(line))) << question.toStdString();
    EXPECT_FALSE(question.contains(QString::fromUtf8("не сходятся")));
    // The fixture agrees with the built-in calendar, so loading it must leave the same bytes as a
    // fill of that year from the table, not merely equivalent marks.
    for (int year : {2024, 2025, 2026})
        EXPECT_EQ(ReadFile(Path("YE" + QString::number(year) + ".ckv")), Filled(year)) << year;
    ASSERT_EQ(dialogs.infos.size(), 1);
    EXPECT_TRUE(dialogs.infos[0].contains(QString::fromUtf8("загружен: 2024, 2025, 2026 годы")));
    // The displayed January 2024 shows the holidays at once: 23 weekdays, 6 of them off.
    EXPECT_EQ(page->Edit4->text(), "17");
    EXPECT_EQ(page->Edit7->text(), "8");
    EXPECT_TRUE(calendar->IsHoliday(8));
}

// One file goes through the three answers in turn, and each click starts from what the one before
// left. Cancel leaves "5", No merges it with the loaded days into "1 2 5 8 9", and Yes then drops
// the 5 again. Reordering the steps changes the expected lines.
TEST_F(CalendarFileTest, MarksAlreadyThereAskToReplaceOrKeepAndCancelWritesNothing) {
    QFile own(Path("YE2025.ckv"));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("05:> 5\r\n");  // a Monday the clerk took off
    // Closing flushes QFile's buffer. The page reads the file from the disk, so it must be closed
    // before the click.
    own.close();
    dialogs.openAnswer = Fixture("calendar-2025.xml");
    dialogs.threeWayAnswer = UserDialogs::Answer::Cancel;
    page->ImportButton->click();
    ASSERT_EQ(dialogs.questions.size(), 1);
    EXPECT_TRUE(dialogs.questions[0].contains(QString::fromUtf8("уже есть отметки")));
    EXPECT_TRUE(dialogs.questions[0].contains(QString::fromUtf8("Отмена - ничего не менять")));
    EXPECT_EQ(ReadFile(Path("YE2025.ckv")), "05:> 5\r\n");
    EXPECT_TRUE(dialogs.infos.isEmpty());

    dialogs.threeWayAnswer = UserDialogs::Answer::No;  // keep the clerk's own marks
    page->ImportButton->click();
    // Only the start is compared, because the import adds lines for other months after it. May
    // stays the first line since it was already in the file.
    EXPECT_TRUE(ReadFile(Path("YE2025.ckv")).startsWith("05:> 1 2 5 8 9\r\n"));
    dialogs.threeWayAnswer = UserDialogs::Answer::Yes;  // replace them
    page->ImportButton->click();
    EXPECT_TRUE(ReadFile(Path("YE2025.ckv")).startsWith("05:> 1 2 8 9\r\n"));
}

// The real question of the import, answered by a key once it is up: what it showed, and how
// it was answered. The file dialog stays the recording one.
struct ShownQuestion {
    // In the order findChildren returns the buttons, which needn't be their order on the screen,
    // so compare it sorted.
    QStringList words;
    QString enterWord;
    QString summary;
    QString list;
    // The object name of the icon label that was found, "warning" or "question", and empty if the
    // box has neither.
    QString icon;
    QRect frame;   // the box on the screen
    QRect screen;  // the room the screen gives
    // Starts true and is and-ed with each button, so a box without buttons would leave it true.
    // Check that words isn't empty before relying on it.
    bool buttonsInside = true;
};

// Passes one question on to the real dialog and presses a key in it, so that the box's layout and
// its default button can be tested. What the box showed stays in shown after the call returns.
class RealQuestion : public testing::RecordingDialogs {
  public:
    Answer AskWithList(QWidget* parent, const QString& title, const QString& text,
                       const QString& list, bool warning, const QStringList& words,
                       Answer enterAnswer) override {
        // The real box runs its own event loop and the call below returns only once it is
        // answered. The key therefore has to come from a timer started beforehand, which looks
        // every 10 ms whether the box is up. The connection ends with the timer when the method
        // returns, so the captured references don't outlive it.
        QTimer press;
        press.setInterval(10);
        QObject::connect(&press, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!box || box->objectName() != QLatin1String("AskWithList")) return;
            // Stopped before anything is read, so that one box is recorded and answered once.
            press.stop();
            for (QPushButton* b : box->findChildren<QPushButton*>()) {
                shown.words << b->text();
                if (b->isDefault()) shown.enterWord = b->text();
                // A button may sit in a nested widget, so its corner is mapped into the box's
                // coordinates before its rectangle is compared. One hidden or cut-off button turns
                // the flag false for good.
                shown.buttonsInside =
                    shown.buttonsInside && b->isVisible() &&
                    box->rect().contains(QRect(b->mapTo(box, QPoint()), b->size()));
            }
            if (auto* l = box->findChild<QLabel*>(QStringLiteral("summary")))
                shown.summary = l->text();
            if (auto* e = box->findChild<QPlainTextEdit*>(QStringLiteral("list")))
                shown.list = e->toPlainText();
            for (const char* name : {"warning", "question"})
                if (box->findChild<QLabel*>(QString::fromLatin1(name))) shown.icon = name;
            // The frame geometry includes the window's title bar and borders, and the available
            // geometry leaves out panels and task bars. Comparing the two tells whether the user
            // can see the whole box.
            shown.frame = box->frameGeometry();
            shown.screen = box->screen()->availableGeometry();
            // Comes last, because the key closes the box and its widgets must be read before that.
            QTest::keyClick(box, key);
        });
        press.start();
        // With this object still installed, the call below would come back to this method instead
        // of opening the real box. It is installed again right after the answer, so that later
        // messages of the import are recorded here.
        SetDialogs(nullptr);
        const Answer answer =
            Dialogs().AskWithList(parent, title, text, list, warning, words, enterAnswer);
        SetDialogs(this);
        return answer;
    }
    Qt::Key key = Qt::Key_Return;
    // Not reset between questions: a second one appends its buttons to words. Read words after the
    // first question, as the Escape step below does.
    ShownQuestion shown;
};

TEST_F(CalendarFileTest, EnterOnTheImportQuestionKeepsTheClerksMarksAndEscapeChangesNothing) {
    QFile own(Path("YE2025.ckv"));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("12:> 15\r\n");  // a Monday the clerk marked
    own.close();
    RealQuestion real;
    real.openAnswer = Fixture("calendar-2025.xml");
    real.key = Qt::Key_Escape;
    page->ImportButton->click();
    EXPECT_EQ(ReadFile(Path("YE2025.ckv")), "12:> 15\r\n");
    EXPECT_TRUE(real.infos.isEmpty());
    QStringList words = real.shown.words;
    words.sort();
    QStringList expected = {Q(KV_TEXT("Заменить")), Q(KV_TEXT("Оставить мои и добавить")),
                            Q(KV_TEXT("Отмена"))};
    expected.sort();
    EXPECT_EQ(words, expected);
    EXPECT_EQ(real.shown.enterWord, Q(KV_TEXT("Оставить мои и добавить")));

    real.key = Qt::Key_Return;
    page->ImportButton->click();
    const QByteArray kept = ReadFile(Path("YE2025.ckv"));
    // December keeps its place as the first line and gains the 31st beside the clerk's 15th.
    // January had no line, so it is added after it.
    EXPECT_TRUE(kept.startsWith("12:> 15 31\r\n01:> 1 2 3 4 5 6 7 8\r\n")) << kept.toStdString();
    // Still one message after two attempts: the one ended by Escape reported nothing.
    EXPECT_EQ(real.infos.size(), 1);
}

// An open-data table of 2000-2026 from the built-in calendar, in which 2024 leaves 8 March a
// working day and 2025 states 244 working days (its days give 247).
QByteArray ManyYearsCsv() {
    QByteArray csv = QString::fromUtf8(
                         "Год/Месяц,Январь,Февраль,Март,Апрель,Май,Июнь,Июль,"
                         "Август,Сентябрь,Октябрь,Ноябрь,Декабрь,"
                         "\"Всего рабочих дней\"\n")
                         .toUtf8();
    for (int year = 2000; year <= 2026; ++year) {
        YearMarks marks;
        EXPECT_EQ(OfficialYearMarks(year, marks), OfficialSource::Table);
        // Bit d stands for day d, so this clears the 8th. 8 March 2024 is a Friday, so the year
        // gains a working day: 249 instead of 248.
        if (year == 2024) marks[3].Holidays &= ~(MonthHolidays{1} << 8);
        csv += QByteArray::number(year);
        for (int month = 1; month <= 12; ++month) {
            const MonthMarks& m = marks[month];
            // Weekend days count as off unless they are marked as working. In November 2024 the
            // 4th is a holiday and Saturday the 2nd works but is shortened, so the cell begins
            // "2*,3,4,9,10".
            const MonthHolidays off = m.Holidays | (WeekendDays(year, month) & ~m.Working);
            QStringList days;
            for (int d = 1; d <= MonthLength(year, month); ++d) {
                const MonthHolidays bit = MonthHolidays{1} << d;
                if (off & bit)
                    days << QString::number(d);
                else if (m.Shortened & bit)
                    days << QString::number(d) + "*";
            }
            csv += ",\"" + days.join(',').toUtf8() + "\"";
        }
        // Only 2025 states a total, and it contradicts its own days. An empty last cell gives the
        // other years no total to disagree with.
        csv += year == 2025 ? ",244\n" : ",\n";
    }
    return csv;
}

TEST_F(CalendarFileTest, AQuestionOfManyYearsFitsTheScreenAndSumsUpWhatDiffers) {
    QFile csv(Path("many.csv"));
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write(ManyYearsCsv());
    csv.close();
    RealQuestion real;
    real.openAnswer = Path("many.csv");
    real.key = Qt::Key_Escape;
    page->ImportButton->click();
    // Shows that the box really came up. Without it the default values of ShownQuestion would be
    // tested, and buttonsInside is true by default.
    ASSERT_FALSE(real.shown.words.isEmpty()) << real.errors.join("|").toStdString();
    const ShownQuestion& q = real.shown;
    // The two planted differences are counted apart. 2024 differs in its days, while 2025 has the
    // built-in days and only a wrong total, so it appears in the last line and not among the
    // differing years.
    for (const char* part :
         {"Лет в файле: 27 (2000-2026).", "Отличаются от встроенного календаря: 1 (2024).",
          "Итоги, указанные в файле, не сходятся с его днями: 1 (2025)."})
        EXPECT_TRUE(q.summary.contains(QString::fromUtf8(part))) << q.summary.toStdString();
    EXPECT_EQ(q.icon, "warning");
    EXPECT_TRUE(q.list.contains(QString::fromUtf8("2024: рабочих дней 249")))
        << q.list.toStdString();
    EXPECT_TRUE(q.list.contains(QString::fromUtf8("2026: рабочих дней 247")));
    EXPECT_TRUE(q.list.contains(QString::fromUtf8("рабочих дней: в файле 244")))
        << q.list.toStdString();
    EXPECT_TRUE(q.screen.contains(q.frame)) << q.frame.height() << " > " << q.screen.height();
    EXPECT_TRUE(q.buttonsInside);
    // Without marks of the clerk's there is nothing to keep: Enter does not load.
    EXPECT_EQ(q.enterWord, Q(KV_TEXT("Отмена")));
    // The filter is needed because many.csv itself lies in this folder. Escape must leave it
    // without a single year file.
    EXPECT_EQ(QDir(dir.path()).entryList({"*.ckv"}, QDir::Files), QStringList{});
}

TEST_F(CalendarFileTest, ABadFileIsRefusedWithItsLineAndNothingIsWritten) {
    QFile bad(Path("bad.csv"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(QString::fromUtf8("Год/Месяц,Январь,Февраль,Март,Апрель,Май,Июнь,Июль,Август,"
                                "Сентябрь,Октябрь,Ноябрь,Декабрь\n2025,,,,\"31\",,,,,,,,\n")
                  .toUtf8());
    bad.close();
    dialogs.openAnswer = Path("bad.csv");
    QTest::keyClick(page->kvCalendar1, Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(dialogs.questions.isEmpty());
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors[0].startsWith(
        QString::fromUtf8("Строка 2, Апрель: дня «31» в этом месяце 2025 года нет")))
        << dialogs.errors[0].toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"bad.csv"});
}

// A FIFO picked in the file dialog is refused at once, not waited on.
TEST_F(CalendarFileTest, AFifoIsRefusedAtOnce) {
    // Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody
    // does here. A page that simply opened the file would hang this test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("calendar.csv")).constData(), 0600), 0);
    dialogs.openAnswer = Path("calendar.csv");
    QTest::keyClick(page->kvCalendar1, Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(dialogs.questions.isEmpty());
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors[0].contains(QString::fromUtf8("именованный канал, а не файл")))
        << dialogs.errors[0].toStdString();
}

TEST_F(CalendarFileTest, CtrlPPreviewsOneA4LandscapePageWhosePdfHoldsTheYear) {
    ASSERT_TRUE(FillYearFile(folder + "YE2024.ckv", 2024, false).Ok);
    // The year file was written after the calendar had been opened, so the calendar must read it
    // again before the year is printed.
    calendar->LoadHolidayFile();
    const QString pdf = Path("year.pdf");
    bool previewed = false;
    // The key click below returns only when the preview is closed, so this is queued first and
    // runs inside the preview's event loop. If another window or none is active, previewed stays
    // false and the test stops after the click.
    QTimer::singleShot(0, [&] {
        auto* preview = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
        if (!preview) return;
        previewed = true;
        QPrinter* printer = preview->printer();
        EXPECT_EQ(printer->pageLayout().pageSize().id(), QPageSize::A4);
        EXPECT_EQ(printer->pageLayout().orientation(), QPageLayout::Landscape);
        // The output is redirected before the preview is rebuilt and printed, so that print()
        // writes the PDF file and needs no real printer.
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        auto* view = preview->findChild<QPrintPreviewWidget*>();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->zoomMode(), QPrintPreviewWidget::FitToWidth);  // the page's width
        view->updatePreview();
        EXPECT_EQ(view->pageCount(), 1);
        view->print();
        preview->reject();
    });
    QTest::keyClick(page->kvCalendar1, Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(previewed);

    // simplified() turns line breaks and runs of spaces into single spaces, so a phrase is found
    // however pdftotext spreads it over the page.
    const QString text = PdfText(pdf).simplified();
    ASSERT_FALSE(text.isEmpty()) << "pdftotext (poppler-utils) is needed to read the page";
    // The year's hours follow from 248 working and 5 shortened days: 248 * 8 - 5 = 1979, 248 * 7.2
    // - 5 = 1780.6 and 248 * 4.8 - 5 = 1185.4. The page prints them with a decimal comma.
    for (const char* part :
         {"Производственный календарь на 2024 год", "Январь", "Декабрь", "Пн", "Вс",
          "Рабочих дней: 17, часов (40): 136",  // January
          "Рабочих дней: 21, часов (40): 168",  // December: 28th works, 30th and 31st off
          "22*",                                // 22 February, shortened
          "I квартал", "II полугодие", "1979", "1780,6", "1185,4", "сокращённый рабочий день",
          "рабочая суббота или воскресенье"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << "\n" << text.toStdString();
    // One page, A4 wider than high.
    const QString info = PdfText(pdf, QStringLiteral("pdfinfo")).simplified();
    // The space after the 1 matters: without it 10 or more pages would match too.
    EXPECT_TRUE(info.contains(QStringLiteral("Pages: 1 "))) << info.toStdString();
    // A4 is 297 x 210 mm, which is 842 x 595 points at 72 to the inch. The larger number first
    // means landscape.
    EXPECT_TRUE(info.contains(QStringLiteral("Page size: 842 x 595 pts (A4)")))
        << info.toStdString();
}

// A year without a year file: before the page is printed or the table shown the window offers
// the fill; declined, the title line says that the year has no holidays.
TEST_F(CalendarFileTest, AYearWithoutItsFileIsOfferedTheFillAndTitledAsItIs) {
    const QString missing = Q(KV_TEXT("Праздники за 2030 год не отмечены: нет файла праздников"));
    const QString pdf = Path("year.pdf");
    QString previewTitle;
    const auto printToPdf = [&] {
        auto* preview = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
        if (!preview) return;
        previewTitle = preview->windowTitle();
        preview->printer()->setOutputFormat(QPrinter::PdfFormat);
        preview->printer()->setOutputFileName(pdf);
        if (auto* view = preview->findChild<QPrintPreviewWidget*>()) {
            view->updatePreview();
            view->print();
        }
        preview->reject();
    };
    QString tableTitle;
    const auto readTable = [&] {
        if (auto* table = qobject_cast<NormTableDialog*>(QApplication::activeModalWidget())) {
            tableTitle = table->windowTitle();
            table->reject();
        }
    };
    calendar->SetCalendarDate(Date{2030, 3, 1});
    dialogs.confirmAnswer = false;
    QTimer::singleShot(0, printToPdf);
    page->PrintButton->click();
    ASSERT_EQ(dialogs.questions.size(), 1);
    EXPECT_TRUE(dialogs.questions[0].contains(Q(KV_TEXT("Файла праздников за 2030 год нет"))))
        << dialogs.questions[0].toStdString();
    EXPECT_TRUE(dialogs.questions[0].contains(Q(KV_TEXT("по Трудовому кодексу"))));
    EXPECT_EQ(previewTitle, missing);
    const QString text = PdfText(pdf).simplified();
    ASSERT_FALSE(text.isEmpty()) << "pdftotext (poppler-utils) is needed to read the page";
    EXPECT_TRUE(text.contains(missing)) << text.toStdString();
    EXPECT_FALSE(text.contains(Q(KV_TEXT("Производственный календарь на 2030"))));
    QTimer::singleShot(0, readTable);
    page->N9->trigger();
    // The question comes a second time because declining it wrote nothing, so the year still has
    // no file.
    EXPECT_EQ(dialogs.questions.size(), 2);
    EXPECT_EQ(tableTitle, missing);
    EXPECT_FALSE(QFile::exists(Path("YE2030.ckv")));

    // Accepted: the year is filled as the holidays page's fill fills it, and titled as usual.
    dialogs.confirmAnswer = true;
    // A single shot serves one window, so it is queued anew before each trigger. It has to come
    // first, as the trigger returns only after the table is closed.
    QTimer::singleShot(0, readTable);
    page->N9->trigger();
    EXPECT_EQ(dialogs.questions.size(), 3);
    EXPECT_EQ(tableTitle, Q(KV_TEXT("Производственный календарь на 2030 год")));
    EXPECT_EQ(ReadFile(Path("YE2030.ckv")), Filled(2030));
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join("|").toStdString();

    // A year of the table is filled from the table; before it only the title line changes.
    dialogs.confirmAnswer = false;
    calendar->SetCalendarDate(Date{2025, 3, 1});
    QTimer::singleShot(0, readTable);
    page->N9->trigger();
    ASSERT_EQ(dialogs.questions.size(), 4);
    EXPECT_TRUE(dialogs.questions[3].contains(Q(KV_TEXT("по производственному календарю"))));
    calendar->SetCalendarDate(Date{1999, 3, 1});
    QTimer::singleShot(0, readTable);
    page->N9->trigger();
    // The count stays at 4: for 1999 there is no fill to offer, so the table opens without a
    // question.
    EXPECT_EQ(dialogs.questions.size(), 4);
    EXPECT_EQ(tableTitle, Q(KV_TEXT("Праздники за 1999 год не отмечены: нет файла праздников")));
}

TEST_F(CalendarFileTest, TheNormTableWindowPrintsItsYearToo) {
    NormTableDialog table(*calendar, page.get());
    QString title;
    QTimer::singleShot(0, [&] {
        if (auto* preview = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget())) {
            // Read while the preview is open. If no preview appears, title stays empty and the
            // comparison below fails.
            title = preview->printer()->docName();
            preview->reject();
        }
    });
    table.PrintButton->click();
    EXPECT_EQ(title, QString::fromUtf8("Производственный календарь на 2024 год"));
}

// In black and white a day off and a working Saturday still look apart: one is a filled cell,
// the other a frame around a light cell.
TEST(YearPrint, DaysOffAndWorkingWeekendsDifferInGrey) {
    YearMarks marks;
    ASSERT_EQ(OfficialYearMarks(2024, marks), OfficialSource::Table);
    // Months counts from 0, so 3 is April here, while YearMarks is indexed by the month's own
    // number and marks[3] is March.
    const PrintedYear year = PrintedYearFromMarks(2024, marks);
    EXPECT_EQ(year.Months[3].WorkDays - year.Months[3].HolidaysOnWorkDays +
                  year.Months[3].WorkingWeekendDays,
              21);  // April: 22 weekdays, 29 and 30 off, 27 works
    // At 0.1 mm a pixel this is 277 x 190 mm, an A4 landscape page less 10 mm on every side.
    QImage image(2770, 1900, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is read.
        QPainter p(&image);
        PaintYearPage(p, QRectF(0, 0, image.width(), image.height()), year, YearPrintColors{});
    }
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    // The share of darker pixels inside a day's cell of April's grid (the fourth block of the
    // first row; its 1st is a Monday; the page is drawn at 0.1 mm a pixel here).
    const auto darkShare = [&](int day) {
        // These numbers repeat the layout of the painted page and must change with it. For the
        // 28th, index 27 gives column 6 and row 3, so sampling starts at x = 2646 + 12 and y = 350
        // + 12. The 12-pixel inset keeps the cell's border and a working day's frame out of the
        // sample.
        const double blockW = 2770.0 / 4, left = 3 * blockW + 35, cellW = (blockW - 70) / 7;
        const int index = day - 1;
        const int x0 = static_cast<int>(left + (index % 7) * cellW) + 12;
        const int y0 = static_cast<int>(130 + 52 + 42 + (index / 7) * 42) + 12;
        int dark = 0, all = 0;
        for (int y = y0; y < y0 + 18; ++y)
            for (int x = x0; x < x0 + static_cast<int>(cellW) - 24; ++x, ++all)
                if (qGray(grey.pixel(x, y)) < 180) ++dark;
        return static_cast<double>(dark) / all;
    };
    // The Sunday off is a filled cell, the working Saturday a light one inside its frame, a
    // plain Friday lighter still: apart in grey as in colour.
    EXPECT_GT(darkShare(28), 0.6);
    EXPECT_LT(darkShare(27), 0.4);
    EXPECT_LT(darkShare(26), 0.3);
    EXPECT_GT(darkShare(27), darkShare(26));  // bold, for the eye that looks for it
}

}  // namespace
}  // namespace kv::ui
