// The text-file branch of Calculate on the calculator page and the results dialog: the open
// dialog cancelled and confirmed, the results shown, a line's message box, saving.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "calculator/ui/calcpage.h"
#include "calculator/ui/dlglistcalc.h"
#include "text/cp1251.h"
#include "widgets/ui/dialogs.h"
#include "widgets/ui/qtext.h"
#include "widgets/ui/radiogroup.h"
#include "widgets/ui/spinedit.h"

namespace kv::ui {
namespace {

// Answers the file dialogs and records every box, with the cursor in force when it was shown.
class BatchDialogs : public UserDialogs {
  public:
    BatchDialogs() { SetDialogs(this); }
    ~BatchDialogs() override { SetDialogs(nullptr); }

    void ShowError(QWidget*, const QString& text) override {
        errors << text;
        errorsUnderWaitCursor += QApplication::overrideCursor() != nullptr;
    }
    void ShowInformation(QWidget*, const QString& text) override { errors << text; }
    bool Confirm(QWidget*, const QString&, const QString& text) override {
        questions << text;
        return confirmAnswer;
    }
    QString OpenFile(QWidget*, const QString&, const QString&, const QStringList& filters,
                     const QString& selected) override {
        openFilters = filters;
        openSelected = selected;
        ++opened;
        return openAnswer;
    }
    QString SaveFile(QWidget*, const QString&, const QString& proposed,
                     const QStringList& filters) override {
        saveProposed = proposed;
        saveFilters = filters;
        return saveAnswer;
    }

    QStringList errors;
    int errorsUnderWaitCursor = 0;
    QStringList questions;
    bool confirmAnswer = true;
    QString openAnswer;
    QStringList openFilters;
    QString openSelected;
    int opened = 0;
    QString saveAnswer;
    QString saveProposed;
    QStringList saveFilters;
};

QString Q(const std::string& text1251) {
    return ToQ(text1251);
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

const QByteArray kExamples =
    "' the examples\r\n"
    "1 01.03.2001 10\r\n"
    "2 01.03.2001 0 31.03.2001\r\n"
    "3 x 5 10.03.2001\r\n"
    "4 01.03.2001\r\n"
    "5 01.03.2001 -10\r\n"
    "6 01.03.2001 0 01.02.2001\r\n";

QString ExpectedResults() {
    return Q(
        KV_TEXT("================================\n"
                "Nп/п|  Дата1   |Дней|  Дата2   |\n"
                "----+----------+----+-----------\n"
                "' the examples\n"
                "   1 01.03.2001   10 10.03.2001\n"
                "   2 01.03.2001   31 31.03.2001\n"
                "   3 06.03.2001    5 10.03.2001\n"
                "   4 01.03.2001    0 01.03.2001 -> Error\n"
                "   5 01.03.2001   10 10.03.2001\n"
                "   6 01.03.2001    0 01.02.2001\n"
                "================================"));
}

class TextBatchPage : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        folder = QFile::encodeName(dir.path() + "/").toStdString();
        calendar = std::make_unique<kvCalendar>(Date{2024, 1, 15}, folder);
        calendar->ReadOnly = true;
        calendar->HolidayYesAutoSaveToFile = false;
        page = std::make_unique<CalculatorPage>(*calendar);
        page->CreateTextBatchDialog();
        page->SetRule(rrAllDays);
        page->SetWithoutHolidays(false);
        page->CheckBox3->setChecked(true);
    }

    QString Path(const QString& name) const { return dir.path() + "/" + name; }

    // Runs Calculate; when the results dialog comes up, act runs on it and then it is closed.
    // Returns whether the dialog was shown.
    bool Calculate(const std::function<void(TDlgListCalc&)>& act = {}) {
        bool shown = false;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<TDlgListCalc*>(QApplication::activeModalWidget());
            if (!dialog) return;
            poll.stop();
            shown = true;
            if (act) act(*dialog);
            if (dialog->isVisible()) dialog->OKBtn->click();
        });
        poll.start();
        page->BitBtn3Click();
        return shown;
    }

    QTemporaryDir dir;
    std::string folder;
    BatchDialogs dialogs;
    std::unique_ptr<kvCalendar> calendar;
    std::unique_ptr<CalculatorPage> page;
};

TEST_F(TextBatchPage, CancelledOpenDialogEndsTheBranch) {
    page->SetFields({"01.03.2001", "10", "", ""});
    dialogs.openAnswer.clear();
    EXPECT_FALSE(Calculate());
    EXPECT_EQ(dialogs.opened, 1);
    EXPECT_EQ(dialogs.openFilters.size(), 3);
    EXPECT_EQ(dialogs.openSelected, dialogs.openFilters.front());
    EXPECT_TRUE(dialogs.openFilters.front().contains("*.TXT"));
    EXPECT_TRUE(dialogs.errors.isEmpty());
    // Nothing was calculated.
    EXPECT_EQ(page->Edit2->text(), "");
}

TEST_F(TextBatchPage, ResultsShownAndTheLineMessageBoxOnce) {
    ASSERT_TRUE(WriteAll(Path("in.txt"), kExamples));
    dialogs.openAnswer = Path("in.txt");
    QString shownText;
    QString source;
    bool shown = Calculate([&](TDlgListCalc& d) {
        shownText = d.List1->toPlainText();
        source = d.SourceFileName();
    });
    ASSERT_TRUE(shown);
    EXPECT_EQ(shownText, ExpectedResults());
    EXPECT_EQ(source, QFileInfo(Path("in.txt")).absoluteFilePath());
    // Line 6 reported Date2 before Date1, once, in a box shown with the ordinary cursor; the
    // box names the line of the file (the seventh, after the comment).
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors[0].contains(Q(KV_TEXT("\"Дата2\" меньше, чем \"Дата1\""))));
    EXPECT_TRUE(dialogs.errors[0].endsWith(Q(KV_TEXT("(строка 7)"))))
        << dialogs.errors[0].toStdString();
    EXPECT_EQ(dialogs.errorsUnderWaitCursor, 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The page shows the last data line with its mode, and the change handlers ran.
    EXPECT_EQ(page->Fields().Date1, "01.03.2001");
    EXPECT_EQ(page->Fields().Date2, "01.02.2001");
    EXPECT_EQ(page->Fields().DayCount, "0");
    EXPECT_EQ(page->RadioGroup1->ItemIndex(), cmDays);
    EXPECT_EQ(page->Label7->text(), Q(KV_TEXT("Четверг")));
}

TEST_F(TextBatchPage, BatchRunsUnderTheWaitCursorAndLetsEventsRun) {
    ASSERT_TRUE(WriteAll(Path("in.txt"), "1 01.03.2001 10\r\n"));
    dialogs.openAnswer = Path("in.txt");
    bool ranDuringBatch = false;
    bool waitCursor = false;
    // A zero timer fires at the first point where pending events run: inside the batch.
    QTimer::singleShot(0, [&] {
        ranDuringBatch = QApplication::activeModalWidget() == nullptr;
        waitCursor = QApplication::overrideCursor() &&
                     QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    });
    ASSERT_TRUE(Calculate());
    EXPECT_TRUE(ranDuringBatch);
    EXPECT_TRUE(waitCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(TextBatchPage, FileThatCannotBeReadStopsWithAMessage) {
    dialogs.openAnswer = Path("missing.txt");
    EXPECT_FALSE(Calculate());
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors[0].contains("missing.txt")) << dialogs.errors[0].toStdString();
    dialogs.openAnswer = dir.path();  // a folder
    EXPECT_FALSE(Calculate());
    EXPECT_EQ(dialogs.errors.size(), 2);
}

TEST_F(TextBatchPage, SavingOverTheInputFileAndCalculatingItAgain) {
    ASSERT_TRUE(WriteAll(Path("in.txt"), kExamples));
    dialogs.openAnswer = Path("in.txt");
    dialogs.saveAnswer = Path("in.txt");  // the proposed file, confirmed
    ASSERT_TRUE(Calculate([](TDlgListCalc& d) { d.SpeedButton1->click(); }));
    EXPECT_EQ(dialogs.saveProposed, QFileInfo(Path("in.txt")).absoluteFilePath());
    EXPECT_EQ(dialogs.saveFilters, TDlgListCalc::SaveFilters());
    const QByteArray saved = ReadAll(Path("in.txt"));
    // Code page 1251 and CR LF.
    EXPECT_TRUE(
        saved.startsWith("================================\r\nN\xEF/\xEF|  \xC4\xE0\xF2\xE0\x31"));
    EXPECT_EQ(saved.count("\r\n"), 11);
    EXPECT_TRUE(
        saved.endsWith("   6 01.03.2001    0 01.02.2001\r\n================================\r\n"));

    // Calculated again: no second heading, the same dates and counts; the marked line now holds
    // two equal dates and counts 1.
    QString again;
    ASSERT_TRUE(Calculate([&](TDlgListCalc& d) { again = d.List1->toPlainText(); }));
    QString expected = ExpectedResults();
    expected.replace("   4 01.03.2001    0 01.03.2001 -> Error", "   4 01.03.2001    1 01.03.2001");
    EXPECT_EQ(again, expected);
}

TEST_F(TextBatchPage, BinaryBytesAndLongLinesAreShownAndSaved) {
    QByteArray bytes(200000, '7');
    bytes += "\n";
    for (int b = 1; b < 256; ++b)  // a NUL byte would refuse the file (below)
        if (b != '\r' && b != '\n') bytes += static_cast<char>(b);
    bytes += "\n1 01.03.2001 2";  // no line ending at the end
    ASSERT_TRUE(WriteAll(Path("in.bin"), bytes));
    dialogs.openAnswer = Path("in.bin");
    dialogs.saveAnswer = Path("out.txt");
    QString text;
    ASSERT_TRUE(Calculate([&](TDlgListCalc& d) {
        text = d.List1->toPlainText();
        d.SpeedButton1->click();
    }));
    const QStringList lines = text.split('\n');
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[3], "2147483647     0  -> Error");
    EXPECT_EQ(lines[5], "   1 01.03.2001    2 02.03.2001");
    const QByteArray saved = ReadAll(Path("out.txt"));
    EXPECT_EQ(saved.count("\r\n"), 7);
    EXPECT_TRUE(saved.contains("   1 01.03.2001    2 02.03.2001\r\n"));
}

// A workbook picked by mistake, or any file that is mostly not text, is refused with one
// message naming it: no results dialog, the page's fields as they were.
TEST_F(TextBatchPage, AFileThatIsNoTextIsRefused) {
    QByteArray workbook("PK\x03\x04\x14\x00\x06\x00", 8);
    workbook += "1 01.03.2001 2\r\n";  // a line that would calculate
    QByteArray controls;
    for (int i = 0; i < 10; ++i) controls += "1 01.03.2001 2\x01\x02\r\n";
    controls += "1 01.03.2001 2\r\n";
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    for (const Case& c : {Case{"book.xlsx", workbook}, Case{"noise.txt", controls}}) {
        SCOPED_TRACE(c.name);
        dialogs.errors.clear();
        page->SetFields({"05.05.2005", "3", "", "x"});
        ASSERT_TRUE(WriteAll(Path(c.name), c.bytes));
        dialogs.openAnswer = Path(c.name);
        EXPECT_FALSE(Calculate());
        ASSERT_EQ(dialogs.errors.size(), 1);
        EXPECT_TRUE(dialogs.errors[0].contains(Q(KV_TEXT("Это не текстовый файл"))));
        EXPECT_TRUE(dialogs.errors[0].contains(QDir::toNativeSeparators(Path(c.name))))
            << dialogs.errors[0].toStdString();
        EXPECT_EQ(page->Fields(), (CalcFields{"05.05.2005", "3", "", "x"}));
    }
    // A few odd lines among text still calculate: a form feed, an end-of-file mark, one line of
    // control characters out of three.
    ASSERT_TRUE(
        WriteAll(Path("odd.txt"), "\x0c\r\n1 01.03.2001 2\r\n\x01\x02\r\n2 01.03.2001 3\r\n\x1a"));
    dialogs.openAnswer = Path("odd.txt");
    dialogs.errors.clear();
    EXPECT_TRUE(Calculate());
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join("|").toStdString();
}

// A file saved in UTF-8 shows its letters and is saved back in UTF-8; a NUL byte far into a
// file refuses it, and so does a letter that code page 1251 lacks, naming its line.
TEST_F(TextBatchPage, AUtf8FileIsShownAndSavedInUtf8) {
    ASSERT_TRUE(WriteAll(Path("u.txt"), "' пример\r\n1 01.03.2001 2\r\n"));
    dialogs.openAnswer = Path("u.txt");
    dialogs.saveAnswer = Path("out.txt");
    QString text;
    ASSERT_TRUE(Calculate([&](TDlgListCalc& d) {
        text = d.List1->toPlainText();
        d.SpeedButton1->click();
    }));
    EXPECT_TRUE(text.contains(QStringLiteral("\n' пример\n"))) << text.toStdString();
    const QByteArray saved = ReadAll(Path("out.txt"));
    EXPECT_TRUE(saved.contains("Nп/п|  Дата1   |Дней|")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("\r\n' пример\r\n")) << saved.toStdString();

    QByteArray late;
    for (int i = 0; i < 5000; ++i) late += "1 01.03.2001 2\r\n";
    late += QByteArray("2 01.03.2001\0 5\r\n", 17);
    struct Case {
        const char* name;
        QByteArray bytes;
        QString message;
    };
    for (const Case& c : {Case{"late.txt", late, Q(KV_TEXT("Это не текстовый файл"))},
                          Case{"foreign.txt", "1 01.03.2001 2\r\n' Łódź\r\n",
                               Q(KV_TEXT("строка 2: знак U+0141"))}}) {
        SCOPED_TRACE(c.name);
        dialogs.errors.clear();
        ASSERT_TRUE(WriteAll(Path(c.name), c.bytes));
        dialogs.openAnswer = Path(c.name);
        EXPECT_FALSE(Calculate());
        ASSERT_EQ(dialogs.errors.size(), 1);
        EXPECT_TRUE(dialogs.errors[0].contains(c.message)) << dialogs.errors[0].toStdString();
    }
}

TEST_F(TextBatchPage, EmptyFileGivesAnEmptyDialog) {
    ASSERT_TRUE(WriteAll(Path("empty.txt"), ""));
    dialogs.openAnswer = Path("empty.txt");
    QString text = "not shown";
    ASSERT_TRUE(Calculate([&](TDlgListCalc& d) { text = d.List1->toPlainText(); }));
    EXPECT_EQ(text, "");
}

// ---- the dialog on its own -------------------------------------------------------------------

class ResultsDialog : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString Path(const QString& name) const { return dir.path() + "/" + name; }
    QTemporaryDir dir;
    BatchDialogs dialogs;
    TDlgListCalc dialog;
};

TEST_F(ResultsDialog, LooksAsDescribed) {
    EXPECT_EQ(dialog.windowTitle(), Q(KV_TEXT("Результаты расчетов")));
    EXPECT_EQ(dialog.size(), QSize(442, 357));
    EXPECT_EQ(dialog.GroupBox1->title(), Q(KV_TEXT("Расчеты : ")));
    EXPECT_EQ(dialog.SpeedButton1->text(), Q(KV_TEXT("Сохранить")));
    EXPECT_TRUE(dialog.OKBtn->isDefault());
    EXPECT_TRUE(dialog.CancelBtn->isHidden());
    EXPECT_EQ(dialog.List1->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_FALSE(dialog.List1->isReadOnly());
    EXPECT_TRUE(QFontInfo(dialog.List1->font()).fixedPitch() ||
                dialog.List1->font().styleHint() == QFont::Monospace);
}

TEST_F(ResultsDialog, EditsAreSavedAndTextRoundTrips) {
    const std::vector<std::string> lines = {KV_TEXT("Дата"), "", "  x  ", "last"};
    dialog.SetLines(lines);
    EXPECT_EQ(dialog.Lines(), lines);
    dialog.List1->moveCursor(QTextCursor::End);
    QTest::keyClicks(dialog.List1, "!");
    QTest::keyClick(dialog.List1, Qt::Key_Return);  // a line break after the last line
    EXPECT_EQ(dialog.Lines(), (std::vector<std::string>{KV_TEXT("Дата"), "", "  x  ", "last!"}));
    dialog.SetLines({});
    EXPECT_EQ(dialog.List1->toPlainText(), "");
    EXPECT_TRUE(dialog.Lines().empty());
}

TEST_F(ResultsDialog, SaveAddsTheExtensionAsksBeforeReplacingAndReportsFailures) {
    dialog.SetLines({KV_TEXT("Дата"), "1"});
    // No extension typed: .TXT is added.
    dialogs.saveAnswer = Path("result");
    dialog.SpeedButton1Click();
    EXPECT_EQ(ReadAll(Path("result.TXT")), QByteArray("\xC4\xE0\xF2\xE0\r\n1\r\n"));
    EXPECT_TRUE(dialogs.questions.isEmpty());

    // That file exists now: the question comes, and No keeps the file.
    dialog.SetLines({"changed"});
    dialogs.confirmAnswer = false;
    dialog.SpeedButton1Click();
    EXPECT_EQ(dialogs.questions.size(), 1);
    EXPECT_EQ(ReadAll(Path("result.TXT")), QByteArray("\xC4\xE0\xF2\xE0\r\n1\r\n"));

    // Cancelled: nothing written.
    dialogs.saveAnswer.clear();
    dialog.SpeedButton1Click();
    EXPECT_FALSE(QFile::exists(Path(".TXT")));

    // A folder that does not exist: a message naming the file, and no file left behind.
    dialogs.saveAnswer = Path("missing/out.txt");
    dialog.SpeedButton1Click();
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors[0].contains("out.txt"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot),
              QStringList{"result.TXT"});
}

// A read-only file is never replaced by a save, however writable its folder is: the box says
// so in Russian, and the file keeps its bytes and its mode.
TEST_F(ResultsDialog, AReadOnlyFileIsNotReplaced) {
    ASSERT_TRUE(WriteAll(Path("out.txt"), "old\r\n"));
    const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(Path("out.txt"), readOnly));
    dialog.SetLines({"new"});
    dialogs.saveAnswer = Path("out.txt");
    dialog.SpeedButton1Click();
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_EQ(dialogs.errors[0], QStringLiteral("Результаты не сохранены.\n") + Path("out.txt") +
                                     QStringLiteral(": файл доступен только для чтения"));
    EXPECT_EQ(ReadAll(Path("out.txt")), QByteArray("old\r\n"));
    // (The "user" bits say what this process may do: root may write anything.)
    const auto user = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    EXPECT_EQ(QFile::permissions(Path("out.txt")) & ~user, readOnly);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"out.txt"});
}

TEST_F(ResultsDialog, UserEditsGoIntoTheSavedFile) {
    dialog.SetLines({"   1 01.03.2001   10 10.03.2001"});
    dialog.List1->moveCursor(QTextCursor::End);
    QTest::keyClicks(dialog.List1, " checked");
    QTest::keyClick(dialog.List1, Qt::Key_Return);
    dialog.List1->insertPlainText(Q(KV_TEXT("Итого")));  // typed through the widget's cursor
    dialogs.saveAnswer = Path("out.txt");
    dialog.SpeedButton1Click();
    EXPECT_EQ(ReadAll(Path("out.txt")),
              QByteArray("   1 01.03.2001   10 10.03.2001 checked\r\n\xC8\xF2\xEE\xE3\xEE\r\n"));
}

}  // namespace
}  // namespace kv::ui
