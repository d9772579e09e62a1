/*
 * Builds the calculator page and carries data between its widgets and the calculation functions. A
 * press of BitBtn3 goes to a text or spreadsheet batch when one of the two boxes is ticked,
 * otherwise to the period, date or term calculation that RadioGroup4 selects. For a single
 * calculation, Fields turns the widget texts into a CalcFields record, a kv function computes on
 * it, and SetFields writes the answer back, which in turn refreshes the weekday labels through the
 * change handlers. Two members outlast a calculation: modeBeforeTerms_ holds the mode while terms
 * force their own, and loadedSettings_ is the baseline that a later save is compared with.
 */
#include "calculator/ui/calcpage.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "calculator/term.h"
#include "calendar/datetext.h"
#include "service/ui/servicepage.h"
#include "settings/settings.h"
#include "widgets/ui/dialogs.h"
#include "widgets/ui/formats.h"
#include "widgets/ui/glyphs.h"
#include "widgets/ui/groupbox.h"
#include "widgets/ui/qtext.h"
#include "widgets/ui/radiogroup.h"
#include "widgets/ui/spinedit.h"

namespace kv::ui {

namespace {

const QColor kEditable(Qt::white);
const QColor kComputed(255, 255, 0);  // the field the mode computes

QLabel* BoldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Base is the palette role for the background of text entry widgets, so this colours the field
// itself and leaves its text and frame alone.
void SetBase(QWidget* w, const QColor& color) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Base, color);
    w->setPalette(pal);
}

// QLineEdit::setText moves the cursor to the end and drops the undo history even when the text is
// the same, so an unchanged field is left untouched.
void SetTextIfChanged(QLineEdit* edit, const std::string& text1251) {
    const QString text = ToQ(text1251);
    if (edit->text() != text) edit->setText(text);
}

// The weekday under a date field: its long name when the text reads as a date, else nothing.
QString WeekdayOf(const QString& text) {
    Date d;
    if (!TextToDate(From(text), d)) return {};
    return ToQ(WeekdayName(true, d.Day, d.Month, d.Year));
}

}  // namespace

// Creates the widgets, lays them out, connects the handlers and sets the start values, in that
// order. Each widget gets the page or the group box as its parent, so Qt deletes it with the page.
CalculatorPage::CalculatorPage(kvCalendar& calendar, QWidget* parent)
    : QWidget(parent), calendar_(calendar) {
    // ---- the data: Date1, day count, Date2, result
    auto* groupBox1 = new GroupBox(ToQ(KV_TEXT("Данные для расчета :  ")), this);
    Label2 = BoldLabel(ToQ(KV_TEXT("Дата1")), groupBox1);
    Label1 = BoldLabel(ToQ(KV_TEXT("Кол-во Дней")), groupBox1);
    Label4 = BoldLabel(ToQ(KV_TEXT("Дата2")), groupBox1);
    Edit1 = new QLineEdit(groupBox1);
    Edit1->setToolTip(ToQ(KV_TEXT("Начальная Дата. Двойной щелчок - текущая дата.")));
    SpinEdit1 = new SpinEdit(groupBox1);
    SpinEdit1->setToolTip(ToQ(KV_TEXT("Количество дней")));
    Edit2 = new QLineEdit(groupBox1);
    Edit2->setToolTip(ToQ(KV_TEXT("Конечная Дата. Двойной щелчок - текущая дата.")));
    Label5 = new QLabel(groupBox1);
    Label5->setToolTip(ToQ(KV_TEXT("День недели Дата-1")));
    LabelYMDRes = new QLabel(QStringLiteral("0/00/00"), groupBox1);
    LabelYMDRes->setToolTip(ToQ(KV_TEXT("гггг/мм/дд")));
    Label7 = new QLabel(groupBox1);
    Label7->setToolTip(ToQ(KV_TEXT("День недели Дата-2")));
    // RadioGroup4Click hides both weekday labels for periods. Keeping their size while hidden
    // stops the rows below from jumping when the data type changes.
    for (QLabel* l : {Label5, Label7}) {
        QSizePolicy keep = l->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        l->setSizePolicy(keep);
    }
    for (QWidget* w : {static_cast<QWidget*>(Edit1), static_cast<QWidget*>(SpinEdit1),
                       static_cast<QWidget*>(Edit2)})
        w->setMinimumWidth(76);

    Label3 = BoldLabel(ToQ(KV_TEXT("Результат = ")), groupBox1);
    {
        QPalette pal = Label3->palette();
        pal.setColor(QPalette::WindowText, QColor(0, 0, 255));
        Label3->setPalette(pal);
    }
    EditRes = new QLineEdit(groupBox1);
    EditRes->setReadOnly(true);
    EditRes->setFocusPolicy(Qt::ClickFocus);  // no tab stop
    EditRes->setContextMenuPolicy(Qt::NoContextMenu);
    SetBase(EditRes, kComputed);
    BitBtn3 = new QPushButton(ToQ(KV_TEXT("Расчет (F3)")), groupBox1);
    BitBtn3->setToolTip(ToQ(KV_TEXT("Сделать Расчет.")));
    BitBtn3->setIcon(GlyphIcon(Glyph::Calculate));

    CheckBox3 = new QCheckBox(ToQ(KV_TEXT("Данные из тект.файла")), groupBox1);
    CheckBox4 = new QCheckBox(ToQ(KV_TEXT("Данные из Excel")), groupBox1);
    SpeedButton1 = new QToolButton(groupBox1);
    SpeedButton1->setIcon(GlyphIcon(Glyph::OpenFile));
    SpeedButton1->setEnabled(false);

    auto* grid = new QGridLayout(groupBox1);
    grid->setContentsMargins(8, 4, 8, 6);
    grid->setVerticalSpacing(2);
    grid->addWidget(Label2, 0, 0);
    grid->addWidget(Label1, 0, 1);
    grid->addWidget(Label4, 0, 2);
    grid->addWidget(Edit1, 1, 0);
    grid->addWidget(SpinEdit1, 1, 1);
    grid->addWidget(Edit2, 1, 2);
    grid->addWidget(Label5, 2, 0);
    grid->addWidget(LabelYMDRes, 2, 1);
    grid->addWidget(Label7, 2, 2);
    // Row 3 holds no widget; it is only a gap of at least 8 pixels between the input fields and
    // the result.
    grid->setRowMinimumHeight(3, 8);
    auto* resultRow = new QHBoxLayout;
    resultRow->addWidget(Label3);
    resultRow->addWidget(EditRes, 1);
    grid->addLayout(resultRow, 4, 0, 1, 2);
    grid->addWidget(BitBtn3, 4, 2);
    // A term's last day that is a day off, and the choice of where it goes.
    LabelTermNote = new QLabel(groupBox1);
    LabelTermNote->setWordWrap(true);
    // The button order must match TermMove (Next 0, Back 1, None 2): CalculateTerm passes the
    // index through TermMoveFromIndex, and SaveCalcSettings stores it as it is.
    RadioGroup6 = new RadioGroup(
        ToQ(KV_TEXT("Перенос срока : ")),
        {ToQ(KV_TEXT("вперед")), ToQ(KV_TEXT("назад")), ToQ(KV_TEXT("без переноса"))}, 3,
        groupBox1);
    RadioGroup6->setToolTip(
        ToQ(KV_TEXT("Последний день срока в нерабочий день: на следующий рабочий день (ст. 14 "
                    "ТК РФ), на предыдущий (ст. 136 ТК РФ) или без переноса")));
    auto* termRow = new QVBoxLayout;
    termRow->setSpacing(2);
    termRow->addWidget(RadioGroup6);
    termRow->addWidget(LabelTermNote);
    grid->addLayout(termRow, 5, 0, 1, 3);
    grid->addWidget(CheckBox3, 6, 0, 1, 3);
    auto* sheetRow = new QHBoxLayout;
    sheetRow->addWidget(CheckBox4);
    sheetRow->addWidget(SpeedButton1);
    sheetRow->addStretch(1);
    grid->addLayout(sheetRow, 7, 0, 1, 3);
    // Row 8 is empty and takes the spare height, so the rows above stay together at the top.
    grid->setRowStretch(8, 1);
    for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);

    // ---- the choices
    RadioGroup4 = new RadioGroup(
        ToQ(KV_TEXT("Тип данных : ")),
        {ToQ(KV_TEXT("Даты")), ToQ(KV_TEXT("Периоды")), ToQ(KV_TEXT("Сроки"))}, 3, this);
    // The index of a button is used directly as the cm constant, both in RadioGroup1Click and in
    // Choices, and it is also what gets saved. Reordering the buttons would change the meaning of
    // calculations and of stored settings.
    RadioGroup1 = new RadioGroup(ToQ(KV_TEXT("Режим расчета : ")),
                                 {ToQ(KV_TEXT("\"Дата2\"  = \"Дата1\" + \"Кол-во Дней\"")),
                                  ToQ(KV_TEXT("\"Кол-во Дней\" = \"Дата2\" - \"Дата1\"")),
                                  ToQ(KV_TEXT("\"Дата1\" = \"Дата2\" - \"Кол-во Дней\""))},
                                 1, this);
    // The index is handed on as the rr rule and saved as Condition, so the order of these four
    // texts is fixed by those constants.
    RadioGroup2 =
        new RadioGroup(ToQ(KV_TEXT("Условия Расчета : ")),
                       {ToQ(KV_TEXT("Все дни")), ToQ(KV_TEXT("Без воскресений")),
                        ToQ(KV_TEXT("Без суббот")), ToQ(KV_TEXT("Без суббот и воскресений"))},
                       1, this);
    CheckBox1 = new QCheckBox(ToQ(KV_TEXT("Без праздников")), this);

    LabelHi = new QLabel(this);
    {
        QPalette pal = LabelHi->palette();
        pal.setColor(QPalette::WindowText, QColor(128, 128, 128));
        LabelHi->setPalette(pal);
    }
    LabelHi->setMinimumWidth(
        1);  // the greeting is longer than the page: it is cut, not shown whole
    LabelHi->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    auto* right = new QVBoxLayout;
    right->setSpacing(2);
    right->addWidget(RadioGroup4);
    right->addWidget(RadioGroup1);
    right->addWidget(RadioGroup2);
    right->addWidget(CheckBox1);
    right->addStretch(1);
    auto* columns = new QHBoxLayout;
    columns->addWidget(groupBox1, 1);
    columns->addLayout(right);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(4, 4, 4, 2);
    page->setSpacing(2);
    page->addLayout(columns, 1);
    page->addWidget(LabelHi);

    // ---- the swap menu of both date fields
    PopupMenu2 = new QMenu(this);
    N121 = new QAction(ToQ(KV_TEXT("\"Дата1\" <=> \"Дата2\"")), this);
    N121->setShortcut(Qt::Key_F5);
    // With a widget shortcut, F5 works only while a widget that owns the action has the focus.
    // This is why the action is added to both date fields below as well as to the menu.
    N121->setShortcutContext(Qt::WidgetShortcut);
    PopupMenu2->addAction(N121);
    for (QLineEdit* e : {Edit1, Edit2}) {
        e->addAction(N121);
        e->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(e, &QWidget::customContextMenuRequested, this, [this, e](const QPoint& pos) {
            // The menu is built anew for each request, and exec returns only once it has closed,
            // so it can be deleted straight after.
            QMenu* menu = CreateDateFieldMenu(e);
            menu->exec(e->mapToGlobal(pos));
            delete menu;
        });
        e->installEventFilter(this);  // double click: today's date
    }
    SpinEdit1->setContextMenuPolicy(Qt::NoContextMenu);
    connect(N121, &QAction::triggered, this, &CalculatorPage::N121Click);

    // ---- handlers
    connect(Edit1, &QLineEdit::textChanged, this, &CalculatorPage::Edit1Change);
    connect(Edit2, &QLineEdit::textChanged, this, &CalculatorPage::Edit2Change);
    connect(SpinEdit1, &SpinEdit::Changed, this, &CalculatorPage::SpinEdit1Change);
    connect(RadioGroup1, &RadioGroup::Clicked, this, &CalculatorPage::RadioGroup1Click);
    connect(RadioGroup4, &RadioGroup::Clicked, this, &CalculatorPage::RadioGroup4Click);
    // The note describes a result reached with the earlier choice, so it goes as soon as another
    // move is picked.
    connect(RadioGroup6, &RadioGroup::Clicked, LabelTermNote, &QLabel::clear);
    connect(CheckBox3, &QCheckBox::clicked, this, &CalculatorPage::CheckBox3Click);
    // Step 2 of the spreadsheet box runs whoever changed it; step 1 only for the user's click.
    connect(CheckBox4, &QCheckBox::clicked, this, [this] { CheckBox4Changed(true); });
    // On a user's click Qt emits toggled before clicked, so the call with false runs first and the
    // call with true follows it.
    connect(CheckBox4, &QCheckBox::toggled, this, [this] { CheckBox4Changed(false); });
    connect(BitBtn3, &QPushButton::clicked, this, &CalculatorPage::BitBtn3Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &CalculatorPage::SpeedButton1Click);

    // ---- the stored form's start values
    RadioGroup4->SetItemIndex(0);
    RadioGroup6->SetItemIndex(static_cast<int>(TermMove::Next));
    // The move applies to terms alone, and the page starts with dates; RadioGroup4Click enables
    // the group when terms are chosen.
    RadioGroup6->setEnabled(false);
    RadioGroup1->SetItemIndex(cmDate2);
    RadioGroup2->SetItemIndex(rrNoSundays);
    CheckBox1->setChecked(true);
    SpinEdit1->SetValue(0);
    LabelYMDRes->setText(QStringLiteral("0/00/00"));  // until the day count first changes
}

CalculatorPage::~CalculatorPage() = default;

CalcFields CalculatorPage::Fields() const {
    // The record is filled by position, so the order here must stay Date1, day count, Date2,
    // result, as CalcFields declares them.
    return CalcFields{From(Edit1->text()), From(SpinEdit1->Text()), From(Edit2->text()),
                      From(EditRes->text())};
}

void CalculatorPage::SetFields(const CalcFields& fields) {
    SetTextIfChanged(Edit1, fields.Date1);
    SpinEdit1->SetText(ToQ(fields.DayCount));
    SetTextIfChanged(Edit2, fields.Date2);
    SetTextIfChanged(EditRes, fields.Result);
}

CalcChoices CalculatorPage::Choices() const {
    CalcChoices c;
    // The term data type has no place in CalcChoices: with terms selected, Periods is false just
    // as for dates. Code that must tell them apart asks Terms() first, as CalculateDates does.
    c.Mode = RadioGroup1->ItemIndex();
    c.Rule = RadioGroup2->ItemIndex();
    c.WithoutHolidays = CheckBox1->isChecked();
    c.Periods = RadioGroup4->ItemIndex() == 1;
    return c;
}

void CalculatorPage::SetMode(int mode) {
    RadioGroup1->SetItemIndex(mode);
}
void CalculatorPage::SetRule(int rule) {
    RadioGroup2->SetItemIndex(rule);
}
void CalculatorPage::SetWithoutHolidays(bool on) {
    CheckBox1->setChecked(on);
}
void CalculatorPage::SetPeriods(bool periods) {
    // False selects dates, never terms, even when terms were selected before.
    RadioGroup4->SetItemIndex(periods ? 1 : 0);
}
bool CalculatorPage::Terms() const {
    return RadioGroup4->ItemIndex() == 2;
}

void CalculatorPage::ShowToday() {
    // textChanged is emitted only for a real change. Clearing first makes it fire even when a
    // field already shows today's date, so the weekday under it is worked out again.
    Edit1->clear();
    Edit2->clear();
    SpinEdit1->SetValue(0);
    Edit1->setText(TodayText());
    Edit2->setText(TodayText());
}

// ---- Calculate

void CalculatorPage::BitBtn3Click() {
    if (shell_.StatusLine) shell_.StatusLine->setText(StatusLineText(false));
    // Without a batch, index 1 means periods. Dates and terms both go to CalculateDates, which
    // passes terms on.
    if (!CheckBox3->isChecked() && !CheckBox4->isChecked()) {
        if (RadioGroup4->ItemIndex() == 1) {
            CalcFields fields = Fields();
            CalcPeriods(fields, RadioGroup1->ItemIndex());
            SetFields(fields);
        } else {
            CalculateDates();
        }
        return;
    }
    // The boxes are tested one after the other, not as alternatives: were both ticked, the text
    // batch would run before the spreadsheet one.
    if (CheckBox3->isChecked()) RunTextBatch();
    if (CheckBox4->isChecked()) RunSheetBatch();
}

void CalculatorPage::CalculateDates() {
    if (Terms()) {
        CalculateTerm();
        return;
    }
    const CalcChoices choices = Choices();
    if (choices.Rule < 0) return;  // no rule chosen (a bad stored setting): nothing to do
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QApplication::processEvents();
    // Read after the pending events ran: input queued before the command counts.
    CalcFields fields = Fields();
    // The kv:: prefix is required, because the member function of the same name hides the free one
    // inside this class.
    const CalcMessage message = kv::CalculateDates(fields, choices, calendar_);
    // The fields are written back before the message is looked at, so whatever the calculation
    // left in them is shown on failure too.
    SetFields(fields);
    // Override cursors form a stack, so each set needs its restore. It comes before the error
    // dialog, which would otherwise open under the wait cursor.
    QApplication::restoreOverrideCursor();
    if (!message) return;
    ShowError(window(), ToQ(message.Text));
    FocusFieldOf(message);
}

// Takes the text of the day count field as the length of the term and puts the last day into both
// Date2 and the result. For example, 01.03.2024 with 0/0/10 ends on 01.03 + 9 days = Sunday
// 10.03.2024; with Sundays skipped, holidays not excluded and the move forward, both fields show
// 11.03.2024.
void CalculatorPage::CalculateTerm() {
    const CalcChoices choices = Choices();
    if (choices.Rule < 0) return;  // no rule chosen: nothing to do
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QApplication::processEvents();
    CalcFields fields = Fields();
    const TermResult r =
        kv::CalculateTerm(fields.Date1, fields.DayCount, choices.Rule, choices.WithoutHolidays,
                          TermMoveFromIndex(RadioGroup6->ItemIndex()), calendar_);
    // A question mark replaces the date of an earlier calculation, so a failed one cannot leave an
    // old result standing next to new input.
    fields.Date2 = r.Message ? std::string("?") : DateToText(r.Result);
    fields.Result = fields.Date2;
    SetFields(fields);
    // TermMoveNote gives an empty text for a failed calculation or a working last day, which also
    // clears the note of the calculation before.
    LabelTermNote->setText(ToQ(TermMoveNote(r)));
    QApplication::restoreOverrideCursor();
    if (!r.Message) return;
    ShowError(window(), ToQ(r.Message.Text));
    FocusFieldOf(r.Message);
}

// When Date1 is the computed field it is read-only, so typing has to start in Date2.
void CalculatorPage::FocusFirstField() {
    (Choices().Mode == cmDate1 ? Edit2 : Edit1)->setFocus(Qt::OtherFocusReason);
}

// Finds the field that a message is about, moves the focus there and selects its text, so that
// typing replaces the wrong value. Returns true only if the focus was moved.
bool CalculatorPage::FocusFieldOf(const CalcMessage& message) {
    QWidget* field = nullptr;
    switch (message.Id) {
        case CalcMessageId::M1:
        case CalcMessageId::Early1:
            field = Edit1;
            break;
        case CalcMessageId::M2:
        case CalcMessageId::Early2:
            field = Edit2;
            break;
        case CalcMessageId::Range:
        // For a term the length is typed into the day count field, so an unreadable length and a
        // result out of range both lead there.
        case CalcMessageId::Length:
            field = SpinEdit1;
            break;
        default:
            // Other messages, such as S1 for a calendar that could not count, do not point to a
            // single input field.
            return false;
    }
    // Only where the clerk can see it: a batch or another page keeps its focus.
    if (!field->isVisible()) return false;
    field->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(field))
        edit->selectAll();
    else
        SpinEdit1->selectAll();
    return true;
}

// Returns the standard edit menu with the swap command and a separator on top. The caller deletes
// the menu; N121 survives that, since the page is its parent.
QMenu* CalculatorPage::CreateDateFieldMenu(QLineEdit* field) {
    QMenu* menu = field->createStandardContextMenu();
    // With a null position, QMenu appends instead of inserting, so an empty standard menu needs no
    // separate case.
    QAction* first = menu->actions().isEmpty() ? nullptr : menu->actions().first();
    menu->insertActions(first, PopupMenu2->actions());
    menu->insertSeparator(first);
    return menu;
}

// ---- settings

bool CalculatorPage::SaveCalcSettings(const std::string& iniPath, std::string& error) {
    // Starting from the loaded record keeps the values that this page does not set, such as
    // ServiceMethod when there is no service page.
    CalcSettings s = loadedSettings_;
    // While terms are selected RadioGroup1 shows the forced cmDate2, so the mode to save is the
    // one held back in modeBeforeTerms_.
    s.Mode = Terms() ? modeBeforeTerms_ : RadioGroup1->ItemIndex();
    s.Condition = RadioGroup2->ItemIndex();
    s.WithoutHoliday = CheckBox1->isChecked();
    if (shell_.Service) s.ServiceMethod = shell_.Service->MethodIndex();
    s.TermMove = RadioGroup6->ItemIndex();
    // Only the choices changed in this window: another window's made meanwhile stay.
    if (!kv::SaveCalcSettings(iniPath, s, error, &loadedSettings_)) return false;
    // The baseline moves on only after a successful save. After a failed one the same choices
    // still count as changed and are written by the next attempt.
    loadedSettings_ = s;
    return true;
}

void CalculatorPage::LoadCalcSettings(const std::string& iniPath) {
    SetMode(cmDate2);
    SetRule(rrNoSundays);
    SetWithoutHolidays(true);
    const CalcSettings s = kv::LoadCalcSettings(iniPath);
    // Kept whole as the baseline for SaveCalcSettings, which uses it to tell what was changed in
    // this window.
    loadedSettings_ = s;
    // With terms selected the mode selector has to stay on cmDate2. The stored mode waits in
    // modeBeforeTerms_ until RadioGroup4Click puts it back.
    if (Terms())
        modeBeforeTerms_ = s.Mode;
    else
        SetMode(s.Mode);
    SetRule(s.Condition);
    SetWithoutHolidays(s.WithoutHoliday);
    RadioGroup6->SetItemIndex(s.TermMove);
    if (shell_.Service) shell_.Service->SetMethod(s.ServiceMethod);
}

// ---- field handlers

void CalculatorPage::Edit1Change() {
    // Runs on every change, typed or set by the program, so a half-typed date empties the label
    // until the text reads as a date again.
    Label5->setText(WeekdayOf(Edit1->text()));
}

void CalculatorPage::Edit2Change() {
    Label7->setText(WeekdayOf(Edit2->text()));
}

bool CalculatorPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick && (watched == Edit1 || watched == Edit2)) {
        // Today's date, even into the field the mode computes.
        static_cast<QLineEdit*>(watched)->setText(TodayText());
        // The event ends here; passed on, it would make QLineEdit select a word in the date just
        // set.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CalculatorPage::N121Click() {
    // Both texts are read before either field is set, otherwise the second assignment would copy
    // back the value just written.
    const QString date1 = Edit1->text();
    const QString date2 = Edit2->text();
    Edit1->setText(date2);
    Edit2->setText(date1);
}

void CalculatorPage::SpinEdit1Change() {
    if (Terms()) {
        // The length as it is read, or nothing while it cannot be read.
        YmdPeriod length;
        // The normalised form shows how the typed text was understood: "1" appears as 1/00/00 and
        // "0 0 14" as 0/00/14. An empty or zero length is refused, so the label stays blank.
        const bool read = ReadTermLength(From(SpinEdit1->Text()), length) == TermLengthRead::Ok;
        LabelYMDRes->setText(read ? ToQ(TermLengthText(length)) : QString());
        return;
    }
    LabelYMDRes->setText(ToQ(YmdDisplay(From(SpinEdit1->Text()))));
}

// Read-only state and colour are set together, so a yellow date field is always one the user
// cannot type into.
void CalculatorPage::ShowFieldState(QLineEdit* edit, bool computed) {
    edit->setReadOnly(computed);
    SetBase(edit, computed ? kComputed : kEditable);
}

void CalculatorPage::RadioGroup1Click() {
    // The three fields are first made editable and then the computed one is locked, so the outcome
    // does not depend on the mode before. With no mode selected all three stay editable.
    ShowFieldState(Edit1, false);
    ShowFieldState(Edit2, false);
    SpinEdit1->setReadOnly(false);
    SetBase(SpinEdit1, kEditable);
    SpinEdit1->setFixedHeight(28);
    switch (RadioGroup1->ItemIndex()) {
        case cmDate2:
            ShowFieldState(Edit2, true);
            break;
        case cmDays:
            SpinEdit1->setReadOnly(true);
            SetBase(SpinEdit1, kComputed);
            break;
        case cmDate1:
            ShowFieldState(Edit1, true);
            break;
        default:
            break;
    }
}

void CalculatorPage::RadioGroup4Click() {
    const bool periods = RadioGroup4->ItemIndex() == 1;
    const bool terms = Terms();
    // A term is always the second date from the first: the mode selector waits, disabled, and
    // gets its mode back when another data type is chosen.
    if (terms && modeBeforeTerms_ == -2) {
        // The mode must be read before the selector is forced to cmDate2. The test for -2, which
        // means that no mode is held, keeps a repeated call during terms from overwriting the held
        // mode with the forced one.
        modeBeforeTerms_ = RadioGroup1->ItemIndex();
        RadioGroup1->SetItemIndex(cmDate2);
        RadioGroup1->setEnabled(false);
    } else if (!terms && modeBeforeTerms_ != -2) {
        RadioGroup1->setEnabled(true);
        RadioGroup1->SetItemIndex(modeBeforeTerms_);
        // Marks the hold as empty again, so the next switch to terms stores the mode of that
        // moment.
        modeBeforeTerms_ = -2;
    }
    RadioGroup6->setEnabled(terms);
    LabelTermNote->clear();
    Label1->setText(terms ? ToQ(KV_TEXT("Срок (л/м/д)")) : ToQ(KV_TEXT("Кол-во Дней")));
    Label2->setText(periods ? ToQ(KV_TEXT("Период1")) : ToQ(KV_TEXT("Дата1")));
    Label4->setText(periods ? ToQ(KV_TEXT("Период2")) : ToQ(KV_TEXT("Дата2")));
    // CalcPeriods takes only the fields and the mode, so the rest-day rule and holiday box have no
    // effect on periods. They are disabled but keep their values for dates and terms.
    RadioGroup2->setEnabled(!periods);
    CheckBox1->setEnabled(!periods);
    if (periods) {
        Label5->hide();
        Label7->hide();
        Edit1->setText(QStringLiteral("0/0/0"));
        Edit2->setText(QStringLiteral("0/0/0"));
        SpinEdit1->SetValue(0);
    } else {
        // Changing the data type discards what was typed, because a period such as 0/0/0 is no use
        // as a date and the reverse.
        Edit1->setText(TodayText());
        Edit2->setText(TodayText());
        // A term starts with an empty length, not 0: ReadTermLength accepts neither, so a length
        // has to be typed before anything is calculated.
        if (terms)
            SpinEdit1->SetText(QString());
        else
            SpinEdit1->SetValue(0);
        SpinEdit1Change();  // the display follows the data type even when the text stays
        Label5->show();
        Label7->show();
    }
}

// The text-file box acts only on the user's click; a change by the program is ignored.
void CalculatorPage::CheckBox3Click() {
    // This has to come before RadioGroup4 is disabled below. Unticking CheckBox4 emits toggled,
    // and CheckBox4Changed(false) then enables RadioGroup4; in the other order the data type could
    // be changed while the text batch is selected.
    if (CheckBox3->isChecked()) CheckBox4->setChecked(false);
    RadioGroup4->SetItemIndex(0);
    RadioGroup4->setEnabled(!CheckBox3->isChecked());
}

void CalculatorPage::CheckBox4Changed(bool userClick) {
    if (userClick) {
        // setChecked does not emit clicked, so CheckBox3Click does not run here, and RadioGroup4
        // stays disabled as the toggled call just left it.
        if (CheckBox4->isChecked()) CheckBox3->setChecked(false);
        return;
    }
    const bool on = CheckBox4->isChecked();
    // While the spreadsheet box is ticked SpeedButton1 takes the place of the calculate button:
    // exactly one of the two is enabled after this handler.
    SpeedButton1->setEnabled(on);
    BitBtn3->setEnabled(!on);
    // Batch lines hold dates, so the data type returns to dates. This happens on unticking too,
    // after which the user may choose again.
    RadioGroup4->SetItemIndex(0);
    RadioGroup4->setEnabled(!on);
}

}  // namespace kv::ui
