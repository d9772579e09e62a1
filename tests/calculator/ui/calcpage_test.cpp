// The calculator page on its own: weekday labels, today on double click, the swap, the field
// states per mode, dates versus periods, the two batch boxes, the stored choices, Calculate.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "calculator/ui/calcpage.h"
#include "prodcal/officialcalendar.h"
#include "settings/settings.h"
#include "widgets/ui/formats.h"
#include "widgets/ui/qtext.h"
#include "widgets/ui/radiogroup.h"
#include "widgets/ui/recording_dialogs.h"
#include "widgets/ui/spinedit.h"

namespace kv::ui {
namespace {

// Drives a CalculatorPage without the main window: a test writes its fields by code, key or mouse,
// starts a calculation, then reads the widgets back. The fixture gives each test a page and
// calendar in a temporary folder of their own, which also holds the settings file and the year
// files a test writes there. Error messages end up in the recording dialogs, so a test can count
// them and compare their text. Expected Russian texts are code page 1251 strings and pass through
// Q before they are compared with widget text.
QString Q(const std::string& text1251) {
    return ToQ(text1251);
}

class CalcPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here also skips the test body, so no test runs with a null page.
        ASSERT_TRUE(dir.isValid());
        // The slash at the end matters: file names are appended to the folder directly, as in
        // folder + "YE2025.ckv".
        folder = QFile::encodeName(dir.path() + "/").toStdString();
        calendar = std::make_unique<kvCalendar>(Today(), folder);
        page = std::make_unique<CalculatorPage>(*calendar);
        page->ShowToday();
    }
    // The one path for saving, loading and the ini files written by hand, so a test can replace
    // what the page saved and load it again.
    std::string IniPath() const { return SettingsFilePath(folder); }

    // Members are destroyed in reverse order: the page goes first, while the calendar it was built
    // on and the dialogs still exist, and the folder is removed last. Keep this order when adding
    // members.
    QTemporaryDir dir;
    std::string folder;
    testing::RecordingDialogs dialogs;
    std::unique_ptr<kvCalendar> calendar;
    std::unique_ptr<CalculatorPage> page;
};

TEST_F(CalcPageTest, WeekdayLabelsFollowTheDateFieldsHoweverTheyChange) {
    CalculatorPage& p = *page;
    // Keys are inserted at the cursor, so old text would mix with the typed date.
    p.Edit1->clear();
    QTest::keyClicks(p.Edit1, "15.07.2001");
    EXPECT_EQ(p.Label5->text(), Q(KV_TEXT("Воскресенье")));
    // Leaves "15.07.200", which no longer counts as a date, so the weekday must vanish instead of
    // staying at Sunday.
    QTest::keyClick(p.Edit1, Qt::Key_Backspace);
    EXPECT_EQ(p.Label5->text(), "");
    // Set by the program: the label follows too.
    p.SetFields({"", "0", "16.07.2001", ""});
    EXPECT_EQ(p.Label7->text(), Q(KV_TEXT("Понедельник")));
}

TEST_F(CalcPageTest, F5SwapsTheDatesAndTheLabelsFollow) {
    CalculatorPage& p = *page;
    p.SetFields({"15.07.2001", "0", "?", ""});
    // F5 belongs to the date fields: it acts where one of them has the focus.
    p.show();
    p.activateWindow();
    // A window becomes active some time after show(), and a field has real focus only in an active
    // window. Without the wait F5 could arrive before the field has it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&p));
    p.Edit1->setFocus();
    QTest::keyClick(p.Edit1, Qt::Key_F5);
    EXPECT_EQ(p.Edit1->text(), "?");
    EXPECT_EQ(p.Edit2->text(), "15.07.2001");
    // The "?" is now in the first field; it is no date, so its label is empty while the weekday
    // has moved to the other label.
    EXPECT_EQ(p.Label5->text(), "");
    EXPECT_EQ(p.Label7->text(), Q(KV_TEXT("Воскресенье")));
}

// The date fields' menu offers the swap and keeps the edit's own items.
TEST_F(CalcPageTest, TheDateFieldMenuKeepsCopyPasteAndSelectAll) {
    CalculatorPage& p = *page;
    p.SetFields({"15.07.2001", "0", "16.07.2001", ""});
    for (QLineEdit* field : {p.Edit1, p.Edit2}) {
        // The caller owns both menus. The first one is deleted before the second field's turn, yet
        // N121 must live on, because the same action heads the next menu too.
        std::unique_ptr<QMenu> menu(p.CreateDateFieldMenu(field));
        std::unique_ptr<QMenu> standard(field->createStandardContextMenu());
        QStringList texts, standardTexts;
        for (QAction* a : menu->actions()) texts << a->text();
        for (QAction* a : standard->actions()) standardTexts << a->text();
        ASSERT_EQ(menu->actions().first(), p.N121);
        EXPECT_TRUE(menu->actions()[1]->isSeparator());
        // Skips the swap and its separator; the remainder must match Qt's own menu in text and
        // order.
        EXPECT_EQ(texts.mid(2), standardTexts);  // undo .. copy, paste .. select all
        // The standard items act on the field the menu belongs to: the last selects all.
        field->deselect();
        menu->actions().last()->trigger();
        EXPECT_EQ(field->selectedText(), field->text());
    }
}

TEST_F(CalcPageTest, DoubleClickWritesTodayEvenIntoTheComputedField) {
    CalculatorPage& p = *page;
    p.SetMode(cmDate2);
    p.SetFields({"", "0", "?", ""});
    // Checked first, since the double click proves nothing unless the field really refuses typing.
    // Read-only stops the user's keys, not text set by the program.
    ASSERT_TRUE(p.Edit2->isReadOnly());
    QTest::mouseDClick(p.Edit2, Qt::LeftButton);
    EXPECT_EQ(p.Edit2->text(), TodayText());
    QTest::mouseDClick(p.Edit1, Qt::LeftButton);
    EXPECT_EQ(p.Edit1->text(), TodayText());
}

TEST_F(CalcPageTest, TheComputedFieldIsReadOnlyAndYellowInEachMode) {
    CalculatorPage& p = *page;
    const QColor yellow(255, 255, 0), white(Qt::white);
    // One flag is true per case: the field that the mode computes, which is both locked and
    // yellow. With cmDays that is the day count.
    struct Case {
        int mode;
        bool date1, count, date2;  // read-only
    };
    // Through every mode and back, so each state is also undone.
    for (const Case& c : {Case{cmDays, false, true, false}, Case{cmDate1, true, false, false},
                          Case{cmDate2, false, false, true}, Case{cmDays, false, true, false}}) {
        p.SetMode(c.mode);
        EXPECT_EQ(p.Edit1->isReadOnly(), c.date1) << c.mode;
        EXPECT_EQ(p.SpinEdit1->isReadOnly(), c.count) << c.mode;
        EXPECT_EQ(p.Edit2->isReadOnly(), c.date2) << c.mode;
        EXPECT_EQ(p.Edit1->palette().color(QPalette::Base), c.date1 ? yellow : white);
        EXPECT_EQ(p.SpinEdit1->palette().color(QPalette::Base), c.count ? yellow : white);
        EXPECT_EQ(p.Edit2->palette().color(QPalette::Base), c.date2 ? yellow : white);
    }
    // Clicking a mode does the same as setting it.
    QTest::mouseClick(p.RadioGroup1->Button(cmDate1), Qt::LeftButton);
    // The mode constants double as button positions in RadioGroup1, so reordering the buttons or
    // the constants breaks this match.
    EXPECT_EQ(p.RadioGroup1->ItemIndex(), cmDate1);
    EXPECT_TRUE(p.Edit1->isReadOnly());
}

TEST_F(CalcPageTest, PeriodsAndDatesResetTheFields) {
    CalculatorPage& p = *page;
    p.SetFields({"01.01.2001", "12", "02.01.2001", ""});
    p.SetPeriods(true);
    // The dates and the 12 set above are dropped, not converted to periods.
    EXPECT_EQ(p.Edit1->text(), "0/0/0");
    EXPECT_EQ(p.Edit2->text(), "0/0/0");
    EXPECT_EQ(p.SpinEdit1->Text(), "0");
    EXPECT_EQ(p.Label2->text(), Q(KV_TEXT("Период1")));
    EXPECT_EQ(p.Label4->text(), Q(KV_TEXT("Период2")));
    // The page is not shown in this test, so isVisible() would be false either way; isHidden()
    // reads the label's own state.
    EXPECT_TRUE(p.Label5->isHidden());
    EXPECT_TRUE(p.Label7->isHidden());
    EXPECT_FALSE(p.RadioGroup2->isEnabled());
    EXPECT_FALSE(p.CheckBox1->isEnabled());

    // Calculate over periods: 1/2/3 + 10 days.
    p.SetFields({"1/2/3", "10", "0/0/0", ""});
    p.BitBtn3Click();
    // The input is rewritten with two-digit months and days. The sum is plain: 3 + 10 gives day
    // 13, with no first day counted in, unlike the terms below.
    EXPECT_EQ(p.Edit1->text(), "1/02/03");
    EXPECT_EQ(p.Edit2->text(), "1/02/13");
    EXPECT_EQ(p.EditRes->text(), "1/02/13");

    p.SetPeriods(false);
    EXPECT_EQ(p.Edit1->text(), TodayText());
    EXPECT_EQ(p.Edit2->text(), TodayText());
    EXPECT_EQ(p.Label2->text(), Q(KV_TEXT("Дата1")));
    EXPECT_FALSE(p.Label5->isHidden());
    EXPECT_TRUE(p.RadioGroup2->isEnabled());
}

// «Сроки»: the end of a term, moved off a day off as the move choice says.
TEST_F(CalcPageTest, TermsTakeTheFirstDayAndTheLengthAndMoveTheEnd) {
    CalculatorPage& p = *page;
    // Both years are needed because the term tested below ends in December 2025 and is moved into
    // January 2026.
    for (int year : {2025, 2026})
        ASSERT_TRUE(FillYearFile(folder + "YE" + std::to_string(year) + ".ckv", year, false).Ok);
    // A mode other than the cmDate2 that terms force, so that saving and leaving terms can show
    // that it was remembered.
    p.SetMode(cmDays);
    p.SetFields({"01.01.2001", "12", "02.01.2001", "x"});
    ASSERT_EQ(p.RadioGroup4->Count(), 3);
    EXPECT_EQ(p.RadioGroup4->Button(2)->text(), Q(KV_TEXT("Сроки")));
    EXPECT_FALSE(p.RadioGroup6->isEnabled());
    QTest::mouseClick(p.RadioGroup4->Button(2), Qt::LeftButton);
    ASSERT_TRUE(p.Terms());
    EXPECT_EQ(p.Label1->text(), Q(KV_TEXT("Срок (л/м/д)")));
    EXPECT_EQ(p.Edit1->text(), TodayText());
    EXPECT_EQ(p.Edit2->text(), TodayText());
    EXPECT_EQ(p.SpinEdit1->Text(), "");
    EXPECT_EQ(p.LabelYMDRes->text(), "");
    EXPECT_EQ(p.RadioGroup1->ItemIndex(), cmDate2);
    EXPECT_FALSE(p.RadioGroup1->isEnabled());
    EXPECT_TRUE(p.Edit2->isReadOnly());
    EXPECT_TRUE(p.RadioGroup2->isEnabled());
    EXPECT_TRUE(p.CheckBox1->isEnabled());
    EXPECT_TRUE(p.RadioGroup6->isEnabled());
    EXPECT_EQ(p.RadioGroup6->ItemIndex(), 0);

    // The length as it is read.
    p.SpinEdit1->SetText("0 0 14");
    // Spaces separate the parts as well as slashes do. The display shows how the text was
    // understood, and stays empty when it can't be read.
    EXPECT_EQ(p.LabelYMDRes->text(), "0/00/14");
    p.SpinEdit1->SetText("2 weeks");
    EXPECT_EQ(p.LabelYMDRes->text(), "");

    p.SetRule(rrNoWeekends);
    p.SetWithoutHolidays(true);
    p.Edit1->setText("18.12.2025");
    p.SpinEdit1->SetText("0/0/14");
    QTest::mouseClick(p.BitBtn3, Qt::LeftButton);
    EXPECT_TRUE(dialogs.errors.isEmpty());
    // The first day counts: 18 to 31 December is 14 days, so the term ends on 31.12.2025. That is
    // a day off, and move choice 0 carries the end forward to the next working day, 12.01.2026.
    EXPECT_EQ(p.Edit2->text(), "12.01.2026");
    EXPECT_EQ(p.EditRes->text(), "12.01.2026");
    EXPECT_EQ(p.LabelTermNote->text(),
              Q(KV_TEXT("31.12.2025 — нерабочий день, перенесено на 12.01.2026")));
    p.RadioGroup6->Button(1)->click();
    // Changing the move choice clears the note at once, since it described a result reached under
    // the former choice.
    EXPECT_EQ(p.LabelTermNote->text(), "");
    p.BitBtn3Click();
    // Choice 1 moves the same end back to the working day before it; choice 2 below leaves it on
    // 31.12.2025 and only says so in the note.
    EXPECT_EQ(p.Edit2->text(), "30.12.2025");
    p.RadioGroup6->Button(2)->click();
    p.BitBtn3Click();
    EXPECT_EQ(p.Edit2->text(), "31.12.2025");
    EXPECT_EQ(p.LabelTermNote->text(), Q(KV_TEXT("31.12.2025 — нерабочий день, без переноса")));
    // The page's own rule: under "Без воскресений" a Saturday is a working day.
    p.SetRule(rrNoSundays);
    // A one-day term ends on its first day, Saturday 13.12.2025. The choice is still "no move", so
    // the date would be the same on a day off; the empty note is what shows that Saturday counts
    // as working.
    p.SetFields({"13.12.2025", "0/0/1", "", ""});
    p.BitBtn3Click();
    EXPECT_EQ(p.Edit2->text(), "13.12.2025");
    EXPECT_EQ(p.LabelTermNote->text(), "");

    // Messages are boxes, and the computed fields keep "?".
    p.SetFields({"13.12.2025", "x", "", ""});
    p.BitBtn3Click();
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_EQ(dialogs.errors[0], Q(KV_TEXT("Бестолочь. \"Срок\"=x НЕ корректен !")));
    EXPECT_EQ(p.Edit2->text(), "?");
    EXPECT_EQ(p.EditRes->text(), "?");
    p.SetFields({"32.12.2025", "1", "", ""});
    p.BitBtn3Click();
    ASSERT_EQ(dialogs.errors.size(), 2);
    EXPECT_EQ(dialogs.errors[1], Q(KV_TEXT("Бестолочь. \"Дата1\"=32.12.2025 НЕ корректна !")));

    // Closing saves the mode put aside and the move; another data type gets the mode back.
    std::string error;
    ASSERT_TRUE(p.SaveCalcSettings(IniPath(), error)) << error;
    CalcSettings s = kv::LoadCalcSettings(IniPath());
    // The page shows cmDate2 at this moment, but the file gets the mode chosen before terms.
    EXPECT_EQ(s.Mode, cmDays);
    EXPECT_EQ(s.TermMove, 2);
    QTest::mouseClick(p.RadioGroup4->Button(0), Qt::LeftButton);
    EXPECT_EQ(p.RadioGroup1->ItemIndex(), cmDays);
    EXPECT_TRUE(p.RadioGroup1->isEnabled());
    EXPECT_FALSE(p.RadioGroup6->isEnabled());
    EXPECT_EQ(p.Label1->text(), Q(KV_TEXT("Кол-во Дней")));
    EXPECT_EQ(p.SpinEdit1->Text(), "0");

    // A stored move outside the list reads as "вперед".
    QFile ini(QString::fromStdString(IniPath()));
    // WriteOnly empties the file, so the settings saved above are gone and only the bad value
    // remains.
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[ANY]\r\nTermMove=5\r\n");
    ini.close();
    p.LoadCalcSettings(IniPath());
    EXPECT_EQ(p.RadioGroup6->ItemIndex(), 0);
}

TEST_F(CalcPageTest, TheTwoBatchBoxesFollowTheirStateTable) {
    CalculatorPage& p = *page;
    // Starts away from dates, so the index 0 expected after the first click has to come from
    // ticking the box.
    p.SetPeriods(true);
    struct Row {
        QCheckBox* clicked;
        bool box3, box4, calcButton, openButton, dataTypeEnabled;
    };
    // The rows are one sequence: each starts from the state the row before left, so they can't be
    // reordered or run alone. Ticking one box by mouse unticks the other.
    const Row rows[] = {
        {p.CheckBox3, true, false, true, false, false},  // ticks the text-file box
        {p.CheckBox4, false, true, false, true, false},  // ticks Excel while text is ticked
        {p.CheckBox4, false, false, true, false, true},  // unticks Excel
        {p.CheckBox3, true, false, true, false, false},  // ticks the text-file box
        {p.CheckBox3, false, false, true, false, true},  // unticks it
    };
    int n = 0;
    for (const Row& r : rows) {
        QTest::mouseClick(r.clicked, Qt::LeftButton);
        EXPECT_EQ(p.CheckBox3->isChecked(), r.box3) << "row " << n;
        EXPECT_EQ(p.CheckBox4->isChecked(), r.box4) << "row " << n;
        EXPECT_EQ(p.BitBtn3->isEnabled(), r.calcButton) << "row " << n;
        EXPECT_EQ(p.SpeedButton1->isEnabled(), r.openButton) << "row " << n;
        EXPECT_EQ(p.RadioGroup4->isEnabled(), r.dataTypeEnabled) << "row " << n;
        EXPECT_EQ(p.RadioGroup4->ItemIndex(), 0) << "row " << n;
        ++n;
    }
    // A change made by the program runs the spreadsheet box's states, not the text box's.
    p.CheckBox3->setChecked(true);
    // After a click on the same box the data type would be disabled, as in the first row.
    EXPECT_TRUE(p.RadioGroup4->isEnabled());
    p.CheckBox4->setChecked(true);
    EXPECT_FALSE(p.BitBtn3->isEnabled());
    // Both boxes are now ticked: setting them by program does not untick the other one.
    EXPECT_TRUE(p.CheckBox3->isChecked());
}

TEST_F(CalcPageTest, StoredChoicesAreCutToTheGroupsAndNoRuleCalculatesNothing) {
    CalculatorPage& p = *page;
    QFile ini(QString::fromStdString(IniPath()));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[any]\r\nmode=7\r\nCondition=-5\r\nWithoutHoliday=abc\r\n");
    ini.close();
    // Cleared first, so the tick expected below must come from loading the unreadable "abc".
    p.SetWithoutHolidays(false);
    p.LoadCalcSettings(IniPath());
    // An index that is too high is cut to cmDate1, while a negative one becomes -1, which leaves
    // no rule button checked.
    EXPECT_EQ(p.RadioGroup1->ItemIndex(), cmDate1);
    EXPECT_EQ(p.RadioGroup2->ItemIndex(), -1);
    for (int i = 0; i < p.RadioGroup2->Count(); ++i)
        EXPECT_FALSE(p.RadioGroup2->Button(i)->isChecked());
    EXPECT_TRUE(p.CheckBox1->isChecked());

    p.SetFields({"01.01.2001", "5", "01.02.2001", "x"});
    p.BitBtn3Click();
    EXPECT_EQ(p.Fields().Date1, "01.01.2001");
    // The "x" is a marker: with no rule chosen Calculate returns without a message and before
    // touching the fields, so it survives.
    EXPECT_EQ(p.Fields().Result, "x");
    EXPECT_TRUE(dialogs.errors.isEmpty());

    // Saved as they stand, and read back.
    p.SetRule(rrNoWeekends);
    std::string error;
    ASSERT_TRUE(p.SaveCalcSettings(IniPath(), error)) << error;
    const CalcSettings s = kv::LoadCalcSettings(IniPath());
    EXPECT_EQ(s.Mode, cmDate1);
    EXPECT_EQ(s.Condition, rrNoWeekends);
    EXPECT_TRUE(s.WithoutHoliday);
}

TEST_F(CalcPageTest, AWrongDateIsShownInAnErrorBoxAndLeavesAQuestionMark) {
    CalculatorPage& p = *page;
    p.SetMode(cmDate2);
    p.SetRule(rrAllDays);
    p.SetWithoutHolidays(false);
    p.SetFields({"32.01.2001", "abc", "", ""});
    p.BitBtn3Click();
    // Just one box, although the day count is wrong too: the date is reported, and "abc" quietly
    // becomes 0.
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_EQ(dialogs.errors[0], Q(KV_TEXT("Бестолочь. \"Дата1\"=32.01.2001 НЕ корректна !")));
    EXPECT_EQ(p.Edit2->text(), "?");
    EXPECT_EQ(p.EditRes->text(), "?");
    EXPECT_EQ(p.SpinEdit1->Text(), "0");                 // the day count was cleaned
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);  // the wait cursor is gone

    // The rest-day rule and the holidays go through the holiday calendar.
    dialogs.errors.clear();
    p.SetRule(rrNoWeekends);
    p.SetWithoutHolidays(true);
    p.SetFields({"05.01.2024", "10", "", ""});
    QTest::mouseClick(p.BitBtn3, Qt::LeftButton);
    // The first day counts and weekends are skipped: 5 January, then 8 to 12, then 15 to 18, which
    // is 1 + 5 + 4 = 10 days.
    EXPECT_EQ(p.Edit2->text(), "18.01.2024");
    EXPECT_EQ(p.Label7->text(), Q(KV_TEXT("Четверг")));
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(CalcPageTest, TheDayCountIsFreeTextWithTheYmdDisplay) {
    CalculatorPage& p = *page;
    p.SpinEdit1->SetText("400");
    // 400 = 365 + 30 + 5, shown as 1 year, 1 month and 5 days, padded on the left.
    EXPECT_EQ(p.LabelYMDRes->text(), "   1/01/05");
    p.SpinEdit1->SetText("12.5");  // kept as typed; the calculation cleans it
    EXPECT_EQ(p.SpinEdit1->Text(), "12.5");
    EXPECT_EQ(p.LabelYMDRes->text(), Q(YmdDisplay("12.5")));
    p.SpinEdit1->SetText("-3");
    // Stepping works on the number in the free text and passes through zero: -3 + 5 = 2.
    p.SpinEdit1->stepBy(5);
    EXPECT_EQ(p.SpinEdit1->Text(), "2");
}

}  // namespace
}  // namespace kv::ui
