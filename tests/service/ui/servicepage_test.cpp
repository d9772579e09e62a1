// The length-of-service page: entry, clearing, files and evaluation through the real widgets.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "service/evaluate.h"
#include "service/ui/servicepage.h"
#include "text/cp1251.h"
#include "text/textfile.h"
#include "widgets/ui/dialogs.h"
#include "widgets/ui/radiogroup.h"

namespace kv::ui {
namespace {

namespace fs = std::filesystem;

// Widgets hold QString while the literals here are UTF-8, so the expected Russian texts pass
// through this before they are compared.
QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Answers every question the page asks and records what it showed.
class FakeDialogs : public UserDialogs {
  public:
    // Errors and plain information go into one list, so a test that finds Errors empty has ruled
    // out both kinds of box.
    void ShowError(QWidget*, const QString& text) override { Errors << text; }
    void ShowInformation(QWidget*, const QString& text) override { Errors << text; }
    // The answer comes back at once from ConfirmAnswer. No modal loop starts, so a test can ask
    // for a question and look at it afterwards in Questions.
    bool Confirm(QWidget*, const QString&, const QString& text) override {
        Questions << text;
        return ConfirmAnswer;
    }
    QString OpenFile(QWidget*, const QString&, const QString&, const QStringList& filters,
                     const QString& selected) override {
        // The filters are kept so that a test can check them, and the preselected one, after
        // N10Click has returned.
        OpenFilters = filters;
        SelectedFilter = selected;
        return OpenPath;
    }
    // An empty path stands for a cancelled dialog, here and in OpenFile, and both paths start out
    // empty. The path is handed over exactly as the test set it; adding an extension is left to
    // the page.
    QString SaveFile(QWidget*, const QString&, const QString&, const QStringList&) override {
        return SavePath;
    }

    QStringList Errors, Questions, OpenFilters;
    QString SelectedFilter, OpenPath, SavePath;
    // Yes is the default so that steps which may ask on the way, such as clearing, go ahead. Tests
    // of a refusal set it to false.
    bool ConfirmAnswer = true;
};

// Gives each test a fresh page, fresh dialog answers and an empty folder. Tests act through
// EnterDates, EnterReady and the page's click handlers, then read the outcome from Lines,
// FEntryCount and what dialogs_ recorded.
class ServicePageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The fake is installed before the page exists, so no step of a test can open a real modal
        // box, which would hang the run.
        SetDialogs(&dialogs_);
        page_ = std::make_unique<ServicePage>();
        page_->resize(630, 400);
        // Qt holds back resize events and layout for a hidden widget, so the page must be shown
        // before sizes mean anything.
        page_->show();
        // The process id and the test name keep tests that run in parallel out of each other's
        // folder. The folder is removed first because a broken-off run with the same id may have
        // left files in it.
        dir_ = fs::temp_directory_path() /
               ("kv_servicepage_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // The page is destroyed while the fake is still installed; the other way round it would
        // outlive its dialogs.
        page_.reset();
        SetDialogs(nullptr);
        fs::remove_all(dir_);
    }

    ServicePage& Page() { return *page_; }
    QString Path(const char* name) const { return QString::fromStdString((dir_ / name).string()); }
    // The protocol is kept in CP1251 and converted here, so that lines compare with the UTF-8
    // literals of the tests. Tests about exact bytes use ProtocolLines directly.
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        for (const auto& l : page_->ProtocolLines()) out.push_back(Cp1251ToUtf8(l));
        return out;
    }
    // The check for an empty protocol is needed because back() on an empty vector is undefined.
    std::string LastLine() const { return Lines().empty() ? "" : Lines().back(); }

    // Types a period as the user does and presses the button.
    void EnterDates(const char* start, const char* end, bool subtract = false, bool half = false) {
        // The tick is removed first: while CB_ymd is ticked, EditDate2 and CheckBox2 are disabled.
        // The click at the end goes through the button itself, so its connection to the handler is
        // tested as well.
        page_->CB_ymd->setChecked(false);
        page_->EditDate1->setText(Q(start));
        page_->EditDate2->setText(Q(end));
        page_->RadioGroup3->SetItemIndex(subtract ? 1 : 0);
        page_->CheckBox2->setChecked(half);
        QTest::mouseClick(page_->BitBtn8, Qt::LeftButton);
    }
    void EnterReady(const char* period, bool subtract = false) {
        // EditDate2 and CheckBox2 are left as they stand, since a ready period uses neither.
        page_->CB_ymd->setChecked(true);
        page_->EditDate1->setText(Q(period));
        page_->RadioGroup3->SetItemIndex(subtract ? 1 : 0);
        QTest::mouseClick(page_->BitBtn8, Qt::LeftButton);
    }

    FakeDialogs dialogs_;
    std::unique_ptr<ServicePage> page_;
    fs::path dir_;
};

// Both heading lines are spelled out instead of being taken from the program, so a change to the
// heading there makes these tests fail.
const char* const kHeader = "|Nп/п|   Дата1   |   Дата2   |Коэфф.|   Дней | Лет/Мес/Дней";
const char* const kHeaderSeparator = "|----+-----------+-----------+------+--------+-------------";

TEST_F(ServicePageTest, StartsWithTheHeadingAndTheControlsOfTheForm) {
    // The two heading lines are not entries: the protocol has two lines while the entry count is
    // 0.
    EXPECT_EQ(Lines(), (std::vector<std::string>{kHeader, kHeaderSeparator}));
    EXPECT_EQ(Page().FEntryCount, 0);
    EXPECT_EQ(Page().Label21->text(), Q("Нач.Дата = "));
    EXPECT_EQ(Page().Label22->text(), Q("Кон.Дата = "));
    EXPECT_EQ(Page().BitBtn8->text(), Q("Ввод (Enter)"));
    EXPECT_EQ(Page().BitBtn9->toolTip(), Q("Сделать Расчет."));
    EXPECT_EQ(Page().BitBtn10->text(), Q("Очистить протокол"));
    EXPECT_EQ(Page().RadioGroup3->ItemIndex(), 0);
    EXPECT_EQ(Page().RadioGroup3->Button(1)->text(), Q("Вычесть"));
    EXPECT_FALSE(Page().SpeedButton2->isEnabled());
    EXPECT_TRUE(Page().EditCDays->isReadOnly());
    EXPECT_TRUE(Page().EditYMD->isReadOnly());
    EXPECT_EQ(Page().EditYMD->toolTip(), Q("Результат :  Общее количество лет/меясцев/дней"));
    EXPECT_FALSE(Page().Memo1->isReadOnly());
    // The columns are lined up with spaces, so a proportional font would break the table.
    EXPECT_TRUE(QFontInfo(Page().Memo1->font()).fixedPitch());

    // The page starts at 630 by 400. Pending events are processed after the resize so that the
    // layout has settled before the memo is measured again.
    const QSize before = Page().Memo1->size();
    Page().resize(900, 700);
    QCoreApplication::processEvents();
    EXPECT_GT(Page().Memo1->width(), before.width());
    EXPECT_GT(Page().Memo1->height(), before.height());
}

TEST_F(ServicePageTest, DatePeriodIsAppendedAndTheNextEntryPrepared) {
    // The focus starts on the end date, so the focus check below proves that the entry moved it
    // back to the start date.
    Page().EditDate2->setFocus();
    // A two-digit year is accepted: 00 becomes 2000 in the line. The ticked CheckBox2 gives the
    // coefficient 1.5.
    EnterDates("01.01.00", "31.12.00", false, true);
    EXPECT_TRUE(dialogs_.Errors.isEmpty()) << dialogs_.Errors.join("|").toStdString();
    EXPECT_EQ(LastLine(), "    1  01.01.2000  31.12.2000   +1.5:>");
    EXPECT_EQ(Page().FEntryCount, 1);
    // The next start date is the day after the end just entered, 31.12.2000 giving 01.01.2001, so
    // that unbroken periods need only their end dates typed.
    EXPECT_EQ(Page().EditDate1->text(), Q("01.01.2001"));
    EXPECT_EQ(Page().EditDate2->text(), QString());
    EXPECT_EQ(Page().focusWidget(), Page().EditDate1);

    EnterDates("15.06.2020", "15.06.2020", true);  // one day is a period too
    // Subtracting shows up as the sign of the coefficient. The columns after ":>" stay empty until
    // an evaluation fills them.
    EXPECT_EQ(LastLine(), "    2  15.06.2020  15.06.2020   -1.0:>");
    EXPECT_EQ(Page().EditDate1->text(), Q("16.06.2020"));
}

TEST_F(ServicePageTest, ReadyPeriodSwitchesTheFormAndKeepsItsText) {
    // A dated entry comes first so that the ready period has to take number 2: both kinds share
    // one numbering.
    EnterDates("01.01.2000", "31.12.2000");
    Page().CB_ymd->setChecked(true);
    EXPECT_EQ(Page().Label21->text(), Q("гггг.мм.дд="));
    EXPECT_EQ(Page().EditDate1->toolTip(), Q("Уже расчитанный период (гггг/мм/дд)"));
    EXPECT_FALSE(Page().EditDate2->isEnabled());
    EXPECT_FALSE(Page().CheckBox2->isEnabled());
    EXPECT_EQ(Page().EditDate2->palette().color(QPalette::Base), QColor(0xC0, 0xC0, 0xC0));

    Page().CheckBox2->setChecked(true);  // makes no difference to a ready period
    EnterReady("5.3.7", true);
    EXPECT_TRUE(dialogs_.Errors.isEmpty());
    // The leading "!" marks a ready period. Its dates are zeros, 5.3.7 is rewritten as 5/03/07,
    // and the day count stays 0 until an evaluation works it out.
    EXPECT_EQ(LastLine(), "!   2  00.00.0000  00.00.0000   -1.0:>      0     5/03/07");
    // Unlike a dated entry, a ready one does not change the field.
    EXPECT_EQ(Page().EditDate1->text(), Q("5.3.7"));
    EXPECT_EQ(Page().FEntryCount, 2);

    Page().CB_ymd->setChecked(false);
    // Once the box has been toggled the label has no spaces around the equals sign, unlike the
    // text the form starts with.
    EXPECT_EQ(Page().Label21->text(), Q("Нач.Дата="));
    EXPECT_EQ(Page().EditDate1->toolTip(), Q("Начальная Дата одного непрерывного периода"));
    EXPECT_TRUE(Page().EditDate2->isEnabled());
    EXPECT_TRUE(Page().CheckBox2->isEnabled());
    EXPECT_NE(Page().EditDate2->palette().color(QPalette::Base), QColor(0xC0, 0xC0, 0xC0));
}

TEST_F(ServicePageTest, WrongEntriesShowTheMessageFocusTheFieldAndAddNothing) {
    struct Case {
        bool ready;
        const char* date1;
        const char* date2;
        const char* message;
        bool focusDate2;
    };
    // Each row breaks one rule. A ready period needs three parts, and 13 months or 31 days are
    // refused. Dates must exist in the calendar and have two-digit days and months, so 1.1.2000
    // fails although a ready period may be typed as 1/2/3. Dates in the wrong order send the user
    // back to the start date.
    const Case cases[] = {
        {false, "   ", "01.01.2000", "А где-же данные ?", false},
        {true, "", "", "А где-же данные ?", false},
        {true, "1/2", "", "Бестолочь! Это=\"1/2\" НЕ корректные Данные !", false},
        {true, "1/13/0", "", "Темнота! Кол-во месяцев - не корректно !", false},
        {true, "1/0/31", "", "Темнота! Кол-во дней - не корректно !", false},
        {false, "31.02.2000", "01.03.2000", "Бестолочь! Это=\"31.02.2000\" НЕ корректная Дата !",
         false},
        {false, "01.01.2000", "", "Бестолочь! Это=\"\" НЕ корректная Дата !", true},
        {false, "01.01.2000", "1.1.2000", "Бестолочь! Это=\"1.1.2000\" НЕ корректная Дата !", true},
        {false, "02.01.2000", "01.01.2000",
         "Бестолочь! Вероятно перепутаны Начальная и Конечная Даты !!!", false},
    };
    // One valid entry goes in first, so that "adds nothing" is checked against a count of 1 and a
    // protocol with content.
    EnterDates("01.01.2000", "02.01.2000");
    const auto before = Lines();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        dialogs_.Errors.clear();
        // Put the focus where the error must not leave it.
        (c.focusDate2 ? Page().EditDate1 : Page().EditDate2)->setFocus();
        if (c.ready) {
            EnterReady(c.date1);
        } else {
            EnterDates(c.date1, c.date2);
        }
        // This has to be an ASSERT, because the next line reads Errors[0].
        ASSERT_EQ(dialogs_.Errors.size(), 1);
        EXPECT_EQ(dialogs_.Errors[0], Q(c.message));
        QLineEdit* field = c.focusDate2 ? Page().EditDate2 : Page().EditDate1;
        EXPECT_EQ(Page().focusWidget(), field);
        EXPECT_EQ(field->selectedText(), field->text());  // ready to be typed over
        EXPECT_EQ(Lines(), before);
        EXPECT_EQ(Page().FEntryCount, 1);
    }
}

TEST_F(ServicePageTest, ClearingAsksFirstAndRestartsTheNumbering) {
    EnterDates("01.01.2000", "31.12.2000");
    EnterReady("1/2/3");
    // Refusal is tried first: the two heading lines and two entries, four lines in all, must
    // survive it.
    dialogs_.ConfirmAnswer = false;
    QTest::mouseClick(Page().BitBtn10, Qt::LeftButton);
    ASSERT_EQ(dialogs_.Questions.size(), 1);
    EXPECT_EQ(dialogs_.Questions[0], Q("Вы действительно желаете очистить протокол ?"));
    EXPECT_EQ(Lines().size(), 4u);
    EXPECT_EQ(Page().FEntryCount, 2);

    // The result field is filled by hand, so the check after clearing does not depend on an
    // evaluation.
    Page().EditCDays->setText(QStringLiteral("123"));
    dialogs_.ConfirmAnswer = true;
    QTest::mouseClick(Page().BitBtn10, Qt::LeftButton);
    EXPECT_EQ(Lines(), (std::vector<std::string>{kHeader, kHeaderSeparator}));
    EXPECT_EQ(Page().FEntryCount, 0);
    EXPECT_EQ(Page().EditCDays->text(), QStringLiteral("123"));  // results are not touched
    EnterDates("01.01.2000", "31.12.2000");
    EXPECT_EQ(LastLine(), "    1  01.01.2000  31.12.2000   +1.0:>");

    // An empty protocol is reset without the question.
    Page().Memo1->clear();
    dialogs_.Questions.clear();
    // With the answer set to no, the heading can come back only if the page did not ask.
    dialogs_.ConfirmAnswer = false;
    Page().BitBtn10Click();
    EXPECT_TRUE(dialogs_.Questions.isEmpty());
    EXPECT_EQ(Lines(), (std::vector<std::string>{kHeader, kHeaderSeparator}));
}

TEST_F(ServicePageTest, LoadingReplacesTheProtocolAndNumberingGoesOn) {
    EnterDates("01.01.2000", "31.12.2000");
    EnterDates("01.01.2001", "31.12.2001");
    const std::string file = (dir_ / "old.TXT").string();
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before N10Click reads it. Its text is CP1251 with CR LF line ends, the form in which
    // protocols are stored.
    std::ofstream(file, std::ios::binary)
        << "    1  01.01.1990  31.12.1990   "
           "+1.0:>\r\n\xCA\xEE\xEC\xEC\xE5\xED\xF2\xE0\xF0\xE8\xE9\r\n";
    dialogs_.OpenPath = QString::fromStdString(file);
    Page().N10Click();
    EXPECT_TRUE(dialogs_.Errors.isEmpty());
    EXPECT_EQ(dialogs_.SelectedFilter, dialogs_.OpenFilters.value(0));
    // The CR LF at the end of the file closes the last line and does not add an empty third one.
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{"    1  01.01.1990  31.12.1990   +1.0:>", "Комментарий"}));
    // The loaded file holds one entry, but the count stays at the 2 reached before loading, so the
    // next entry gets number 3.
    EXPECT_EQ(Page().FEntryCount, 2);
    EnterReady("1/2/3");
    EXPECT_EQ(LastLine(), "!   3  00.00.0000  00.00.0000   +1.0:>      0     1/02/03");

    // Cancel and failures leave the protocol as it was.
    const auto before = Lines();
    // A cancel and then a missing file must give one error between them, which shows that the
    // cancel was silent.
    dialogs_.OpenPath.clear();
    Page().N10Click();
    dialogs_.OpenPath = Path("missing.TXT");
    Page().N10Click();
    ASSERT_EQ(dialogs_.Errors.size(), 1);
    EXPECT_TRUE(dialogs_.Errors[0].contains(QStringLiteral("missing.TXT")));
    EXPECT_EQ(Lines(), before);
}

TEST_F(ServicePageTest, SavedProtocolLoadsBackUnchanged) {
    EnterDates("01.01.2000", "31.12.2000", false, true);
    // Typed by hand: Cyrillic, a no-break space (byte 0xA0), a tab, trailing blanks.
    Page().AppendProtocolLine(KV_TEXT("* стаж\u00A0до\tувольнения   "));
    // An empty last line is easily lost when lines are joined and split again, so the round trip
    // includes one.
    Page().AppendProtocolLine("");
    // QPlainTextEdit::toPlainText turns a no-break space into an ordinary one, so the comparison
    // of the reloaded lines fails if the page reads its text that way.
    const ServiceProtocol saved = Page().ProtocolLines();
    ASSERT_EQ(saved.size(), 5u);

    dialogs_.SavePath = Path("protocol");  // no extension: the default one is added
    Page().N11Click();
    EXPECT_TRUE(dialogs_.Errors.isEmpty()) << dialogs_.Errors.join("|").toStdString();
    std::ifstream in(dir_ / "protocol.TXT", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The file is read in binary mode, so the line ends are compared as well as the text.
    EXPECT_EQ(bytes, JoinLinesCrLf(saved));

    // The page is cleared before loading; otherwise the old content could pass for the loaded one.
    Page().BitBtn10Click();
    dialogs_.OpenPath = Path("protocol.TXT");
    Page().N10Click();
    EXPECT_EQ(Page().ProtocolLines(), saved);

    // The completed name exists now: saving to "protocol" again asks before replacing it.
    dialogs_.ConfirmAnswer = false;
    dialogs_.Questions.clear();
    Page().AppendProtocolLine("new");
    // The dialog was given "protocol", a name that does not exist, so only the page can notice
    // that protocol.TXT does. One question and unchanged bytes show that the refusal was heeded.
    Page().N11Click();
    EXPECT_EQ(dialogs_.Questions.size(), 1);
    std::ifstream again(dir_ / "protocol.TXT", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), bytes);

    // A save that fails says why and leaves the protocol as it was.
    const ServiceProtocol before = Page().ProtocolLines();
    dialogs_.SavePath = Path("no/such/folder/p.TXT");
    Page().N11Click();
    ASSERT_EQ(dialogs_.Errors.size(), 1);
    EXPECT_TRUE(dialogs_.Errors[0].contains(QStringLiteral("p.TXT")));
    EXPECT_EQ(Page().ProtocolLines(), before);
}

// A read-only protocol file is never replaced: the box says so and the work stays unsaved.
TEST_F(ServicePageTest, AReadOnlyProtocolFileStaysAsItIs) {
    std::string error;
    ASSERT_TRUE(WriteFileAtomic((dir_ / "p.TXT").string(), "old\r\n", error)) << error;
    // On POSIX a rename over a file needs write permission on the folder, not on the file, so this
    // mode alone would not stop a replacement made by renaming. The page has to refuse by itself.
    fs::permissions(dir_ / "p.TXT", fs::perms::owner_read | fs::perms::group_read);
    EnterDates("01.01.2000", "31.12.2000");
    ASSERT_TRUE(Page().ProtocolChanged());
    dialogs_.SavePath = Path("p.TXT");
    Page().N11Click();
    ASSERT_EQ(dialogs_.Errors.size(), 1);
    EXPECT_TRUE(dialogs_.Errors[0].contains(Path("p.TXT") +
                                            QStringLiteral(": файл доступен только для чтения")))
        << dialogs_.Errors[0].toStdString();
    std::ifstream in(dir_ / "p.TXT", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old\r\n");
    // A refused save must not mark the work as saved, or closing the window would lose it without
    // a question.
    EXPECT_TRUE(Page().ProtocolChanged());
}

// Closing the window asks to save only a protocol that holds something not yet in a file.
TEST_F(ServicePageTest, TheProtocolKnowsWhetherItHoldsUnsavedWork) {
    EXPECT_FALSE(Page().ProtocolChanged());  // the heading alone
    EnterDates("01.01.2000", "31.12.2000");
    EXPECT_TRUE(Page().ProtocolChanged());
    dialogs_.SavePath = Path("p.TXT");
    ASSERT_TRUE(Page().SaveProtocolAs());
    EXPECT_FALSE(Page().ProtocolChanged());
    // Evaluating fills in the figures: a change. Evaluating again writes the same ones.
    Page().BitBtn9Click();
    EXPECT_TRUE(Page().ProtocolChanged());
    // p.TXT exists by now; the default yes lets this save replace it.
    ASSERT_TRUE(Page().SaveProtocolAs());
    // The second evaluation writes the protocol anew with the same text, and that must not count
    // as a change.
    Page().BitBtn9Click();
    EXPECT_FALSE(Page().ProtocolChanged());
    // Typing into the protocol is a change; loading a file or clearing starts afresh.
    Page().Memo1->setFocus();
    QTest::keyClicks(Page().Memo1, "x");
    EXPECT_TRUE(Page().ProtocolChanged());
    dialogs_.OpenPath = Path("p.TXT");
    // The typed "x" is thrown away by loading, and the fresh content equals its file, so nothing
    // is unsaved.
    Page().N10Click();
    EXPECT_FALSE(Page().ProtocolChanged());
    EnterReady("1/2/3");
    ASSERT_TRUE(Page().ProtocolChanged());
    Page().BitBtn10Click();
    EXPECT_FALSE(Page().ProtocolChanged());
    // A save the clerk cancels keeps the work marked unsaved.
    EnterReady("1/2/3");
    dialogs_.SavePath.clear();
    EXPECT_FALSE(Page().SaveProtocolAs());
    EXPECT_TRUE(Page().ProtocolChanged());
}

TEST_F(ServicePageTest, EvaluationFillsTheTotalsAndGivesTheSameProtocolTwice) {
    // The year 2000 has 366 days; times 1.5 that is 549, or 365 + 6*30 + 4, shown as 1/06/04. The
    // brackets show the 366 days before the coefficient, 1/00/01.
    EnterDates("01.01.00", "31.12.00", false, true);
    EnterReady("5/3/7");
    EnterDates("01.01.2001", "31.01.2001", true);
    QTest::mouseClick(Page().BitBtn9, Qt::LeftButton);
    // The ready period counts as 5*365 + 3*30 + 7 = 1922 days, and the subtracted January as -31.
    // The total is 549 + 1922 - 31 = 2440, which is 6*365 + 8*30 + 10, hence 6/08/10.
    const std::vector<std::string> expected = {
        kHeader,
        kHeaderSeparator,
        "    1  01.01.2000  31.12.2000   +1.5:>    549     1/06/04 [1/00/01 из расчета дней=366]",
        "!   2  00.00.0000  00.00.0000   +1.0:>   1922     5/03/07",
        "    3  01.01.2001  31.01.2001   -1.0:>    -31     0/-1/-1",
        "<--------------------------------------------------------->",
        "                          РЕЗУЛЬТАТ :>   2440     6/08/10 [6/08/10 из расчета дней=2440]",
        "ВНИМАНИЕ! если * (звездочка) - первый символ, то эта строка не расчитывается",
    };
    EXPECT_EQ(Lines(), expected);
    EXPECT_EQ(Page().EditCDays->text(), QStringLiteral("2440"));
    EXPECT_EQ(Page().EditYMD->text(), QStringLiteral("   6/08/10"));
    EXPECT_EQ(Page().FEntryCount, 3);
    EXPECT_FALSE(Page().Memo1->isReadOnly());

    // The old total lines must be replaced, not added to or counted as entries.
    QTest::mouseClick(Page().BitBtn9, Qt::LeftButton);
    EXPECT_EQ(Lines(), expected);
    EXPECT_EQ(Page().EditCDays->text(), QStringLiteral("2440"));

    // An entry after an evaluation is evaluated with the others the next time.
    Page().CB_ymd->setChecked(false);
    EnterDates("01.02.2001", "10.02.2001");
    // The new entry is the last line even though the evaluated protocol ended with the note.
    EXPECT_EQ(LastLine(), "    4  01.02.2001  10.02.2001   +1.0:>");
    QTest::mouseClick(Page().BitBtn9, Qt::LeftButton);
    // Ten more days: 2440 + 10 = 2450, and 6/08/10 becomes 6/08/20.
    EXPECT_EQ(Page().EditCDays->text(), QStringLiteral("2450"));
    EXPECT_EQ(Page().EditYMD->text(), QStringLiteral("   6/08/20"));
}

// «Порядок подсчета»: the calendar order and its band, and back to 365/30 without piling up lines.
TEST_F(ServicePageTest, TheMethodChoiceEvaluatesInCalendarOrderAndShowsTheBand) {
    ServicePage& p = Page();
    EXPECT_EQ(p.RadioGroup5->ItemIndex(), 0);
    EXPECT_EQ(p.RadioGroup5->Button(0)->text(), Q("365/30 дней"));
    EXPECT_EQ(p.RadioGroup5->Button(1)->text(), Q("Календарный (страховой стаж)"));
    // The period is chosen so that the two methods disagree. It has 2920 days, exactly 8*365, so
    // 365/30 gives eight full years, while by the calendar two days are missing and it is 7/11/29.
    EnterDates("01.01.2016", "29.12.2023");
    QTest::mouseClick(p.BitBtn9, Qt::LeftButton);
    EXPECT_EQ(p.EditYMD->text(), QStringLiteral("   8/00/00"));
    EXPECT_EQ(p.LabelBand->text(), "");

    QTest::mouseClick(p.RadioGroup5->Button(1), Qt::LeftButton);
    EXPECT_EQ(p.Method(), ServiceMethod::Calendar);
    QTest::mouseClick(p.BitBtn9, Qt::LeftButton);
    EXPECT_EQ(p.EditCDays->text(), QStringLiteral("2920"));
    EXPECT_EQ(p.EditYMD->text(), QStringLiteral("   7/11/29"));
    // The two missing days matter here: 7/11/29 still lies in the band from 5 to 8 years.
    EXPECT_EQ(p.LabelBand->text(),
              Q("пособие по временной нетрудоспособности: 80% среднего заработка (стаж от 5 до 8 "
                "лет)"));
    const std::vector<std::string> calendar = Lines();
    // The calendar order writes one line more than 365/30, which gives 6 lines below for the same
    // entry.
    ASSERT_EQ(calendar.size(), 7u);
    EXPECT_EQ(calendar[2], "    1  01.01.2016  29.12.2023   +1.0:>   2920     7/11/29");
    EXPECT_EQ(calendar[4],
              "                          РЕЗУЛЬТАТ :>   2920     7/11/29 [календарный порядок]");
    QTest::mouseClick(p.BitBtn9, Qt::LeftButton);
    EXPECT_EQ(Lines(), calendar);

    // Another choice clears the band until the next evaluation.
    QTest::mouseClick(p.RadioGroup5->Button(0), Qt::LeftButton);
    EXPECT_EQ(p.LabelBand->text(), "");
    QTest::mouseClick(p.BitBtn9, Qt::LeftButton);
    // Going back must also remove the extra line of the calendar order.
    EXPECT_EQ(Lines().size(), 6u);
    EXPECT_EQ(p.EditYMD->text(), QStringLiteral("   8/00/00"));
    EXPECT_EQ(p.LabelBand->text(), "");

    // A negative total has no band.
    p.SetMethod(1);
    EnterDates("01.01.2024", "31.12.2025", true);
    QTest::mouseClick(p.BitBtn9, Qt::LeftButton);
    // Two full calendar years come off: 7/11/29 less 2/00/00.
    EXPECT_EQ(p.EditYMD->text(), QStringLiteral("   5/11/29"));
    EnterDates("01.01.2000", "31.12.2015", true);
    QTest::mouseClick(p.BitBtn9, Qt::LeftButton);
    // Taking 16 years from 5/11/29, which is one day short of 6/00/00 with 30-day months, leaves
    // minus 10 years and minus 1 day. The sign is shown on each part that is not zero.
    EXPECT_EQ(p.EditYMD->text(), QStringLiteral(" -10/00/-1"));
    EXPECT_EQ(p.LabelBand->text(), "");
    p.SetMethod(7);  // a stored value outside the list
    EXPECT_EQ(p.Method(), ServiceMethod::Days365);
}

TEST_F(ServicePageTest, EmptyProtocolEvaluatesToZero) {
    Page().Memo1->clear();
    Page().BitBtn9Click();
    // Without any lines there is no separator and no total line, just the note; the result fields
    // still get their zeros.
    EXPECT_EQ(Lines(), std::vector<std::string>{
                           "ВНИМАНИЕ! если * (звездочка) - первый символ, то эта строка не "
                           "расчитывается"});
    EXPECT_EQ(Page().EditCDays->text(), QStringLiteral("0"));
    EXPECT_EQ(Page().EditYMD->text(), QStringLiteral("   0/00/00"));
}

TEST_F(ServicePageTest, PendingEventsRunDuringALongEvaluationButChangeNothing) {
    // Ten thousand periods of 10 days each are enough work for the page to let events through
    // before it is done, and make the expected total easy to see: 100000.
    ServiceProtocol lines = NewServiceProtocol();
    for (int i = 1; i <= 10000; ++i)
        lines.push_back(FormatDateLine(i, {2000, 1, 1}, {2000, 1, 10}, "+1.0"));
    Page().SetProtocolLines(lines);
    const int entries = Page().FEntryCount;

    bool ranDuring = false, readOnlyDuring = false, waitCursorDuring = false;
    // A zero timer fires when events are next processed, which happens inside BitBtn9Click. If the
    // evaluation let no events through, the three flags would stay false and the checks below
    // would fail.
    QTimer::singleShot(0, [&] {
        ranDuring = Page().Evaluating();
        readOnlyDuring = Page().Memo1->isReadOnly();
        waitCursorDuring = QApplication::overrideCursor() &&
                           QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        // Commands that arrive meanwhile do not disturb the evaluation.
        Page().EditDate1->setText(QStringLiteral("01.01.2000"));
        Page().EditDate2->setText(QStringLiteral("02.01.2000"));
        // The handlers are called directly, so the page itself must turn them away while it
        // evaluates; disabled buttons would not be enough.
        Page().BitBtn8Click();
        Page().BitBtn9Click();
        dialogs_.ConfirmAnswer = true;
        Page().BitBtn10Click();
    });
    QElapsedTimer timer;
    timer.start();
    Page().BitBtn9Click();
    const qint64 ms = timer.elapsed();
    RecordProperty("evaluate_10000_lines_ms", static_cast<int>(ms));
    std::cout << "[ info ] 10,000 lines evaluated in the page in " << ms << " ms\n";

    EXPECT_TRUE(ranDuring);
    EXPECT_TRUE(readOnlyDuring);
    EXPECT_TRUE(waitCursorDuring);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(Page().FEntryCount, entries);
    // No question at all shows that clearing was turned down before it asked, since a yes was
    // waiting.
    EXPECT_TRUE(dialogs_.Questions.isEmpty());
    EXPECT_EQ(Page().EditCDays->text(), QStringLiteral("100000"));
    // Two heading lines and 10000 entries, plus the separator, the total and the note.
    EXPECT_EQ(Page().ProtocolLines().size(), 10002u + 3u);
    EXPECT_FALSE(Page().Memo1->isReadOnly());
}

TEST_F(ServicePageTest, SpreadsheetBoxSwitchesTheEntryOff) {
    Page().CB_Excel->setChecked(true);
    // The list type is written out because the widgets have different classes, and a braced list
    // of mixed pointers has no deducible type.
    for (QWidget* w : std::initializer_list<QWidget*>{
             Page().CB_ymd, Page().BitBtn8, Page().RadioGroup3, Page().CheckBox2, Page().EditDate1,
             Page().EditDate2, Page().BitBtn9})
        EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
    EXPECT_TRUE(Page().SpeedButton2->isEnabled());
    EXPECT_EQ(Page().EditDate1->palette().color(QPalette::Base), QColor(0xC0, 0xC0, 0xC0));

    Page().CB_Excel->setChecked(false);
    for (QWidget* w : std::initializer_list<QWidget*>{
             Page().CB_ymd, Page().BitBtn8, Page().RadioGroup3, Page().CheckBox2, Page().EditDate1,
             Page().EditDate2, Page().BitBtn9})
        EXPECT_TRUE(w->isEnabled()) << w->metaObject()->className();
    EXPECT_FALSE(Page().SpeedButton2->isEnabled());
    EXPECT_NE(Page().EditDate1->palette().color(QPalette::Base), QColor(0xC0, 0xC0, 0xC0));

    // A ready period keeps the end date off when the box is unticked again.
    Page().CB_ymd->setChecked(true);
    Page().CB_Excel->setChecked(true);
    // Unticking must not simply enable everything: EditDate2 also depends on CB_ymd, which is
    // still ticked.
    Page().CB_Excel->setChecked(false);
    EXPECT_FALSE(Page().EditDate2->isEnabled());
    EXPECT_TRUE(Page().EditDate1->isEnabled());
}

}  // namespace
}  // namespace kv::ui
