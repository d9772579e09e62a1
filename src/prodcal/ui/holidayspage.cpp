#include "prodcal/ui/holidayspage.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QFile>
#include <QFileSystemWatcher>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "calendar/datetext.h"
#include "holidays/ui/calendarpage.h"
#include "holidays/ui/monthgridwidget.h"
#include "prodcal/ui/normtable.h"
#include "prodcal/worknorm.h"
#include "text/strings.h"
#include "widgets/ui/dialogs.h"
#include "widgets/ui/formats.h"
#include "widgets/ui/groupbox.h"
#include "widgets/ui/qtext.h"
#include "widgets/ui/spinedit.h"

namespace kv::ui {

namespace {

void SetColors(QWidget* w, const QColor& text, const QColor* base = nullptr) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::Text, text);
    if (base) pal.setColor(QPalette::Base, *base);
    w->setPalette(pal);
}

// A value of the statistics: a flat field as wide as a month's norm ("183,8") in the page's
// font, white unless coloured.
QLabel* StatField(QWidget* parent) {
    auto* e = new QLabel(parent);
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    e->setBackgroundRole(QPalette::Base);
    e->setForegroundRole(QPalette::Text);
    e->setAutoFillBackground(true);
    e->setContentsMargins(2, 0, 3, 0);
    e->setFixedWidth(
        std::max(44, e->fontMetrics().horizontalAdvance(QStringLiteral("000,0")) + 10));
    return e;
}

// A spin edit moves the calendar only with a number in its range: while the clerk types a year
// digit by digit, "2", "20" and "202" do not send the calendar (and its year files) to those
// years.
bool Moves(const SpinEdit& s) {
    return IsNumberText(From(s.Text())) && s.HoldsValueInRange();
}

// A text as long as the box takes that does not move the calendar is no date the grid can show:
// it is refused at once rather than left in the box.
bool Refused(const SpinEdit& s) {
    return !Moves(s) && s.Text().size() >= s.MaxLength();
}

QString DateCarryText(const Date& d) {
    return ShortDateText(QDate(d.Year, d.Month, d.Day));
}

}  // namespace

QString HolidayDateText(int day, int month, int year) {
    static const std::array<std::string, 12> kMonths = {
        KV_TEXT("Январь"),   KV_TEXT("Февраль"), KV_TEXT("Март"),   KV_TEXT("Апрель"),
        KV_TEXT("Май"),      KV_TEXT("Июнь"),    KV_TEXT("Июль"),   KV_TEXT("Август"),
        KV_TEXT("Сентябрь"), KV_TEXT("Октябрь"), KV_TEXT("Ноябрь"), KV_TEXT("Декабрь")};
    const QString name = month >= 1 && month <= 12 ? ToQ(kMonths[static_cast<size_t>(month - 1)])
                                                   : QStringLiteral("???");
    return QString::number(day) + QStringLiteral(", ") + name + QStringLiteral(", ") +
           QString::number(year);
}

HolidaysPage::HolidaysPage(kvCalendar& calendar, QLineEdit* date1, QLineEdit* date2,
                           QWidget* parent)
    : QWidget(parent), calendar_(calendar), date1_(date1), date2_(date2) {
    // ---- left column: the date in words, the spin edits, the weekday, the grid
    Edit3 = new QLineEdit(this);
    Edit3->setReadOnly(true);
    Edit3->setFocusPolicy(Qt::NoFocus);
    Edit3->setContextMenuPolicy(Qt::NoContextMenu);
    {
        const QColor blue(0, 0, 255);
        SetColors(Edit3, Qt::white, &blue);
        QFont f = Edit3->font();
        f.setBold(true);
        Edit3->setFont(f);
    }
    SEDay = new SpinEdit(this);
    SEDay->SetRange(1, 31);
    SEDay->SetMaxLength(2);
    SEMonth = new SpinEdit(this);
    SEMonth->SetRange(1, 12);
    SEMonth->SetMaxLength(2);
    SEYear = new SpinEdit(this);
    SEYear->SetRange(1900, 2100);
    SEYear->SetMaxLength(4);
    for (SpinEdit* s : {SEDay, SEMonth, SEYear}) {
        FixSpinHeight(*s);
        s->setContextMenuPolicy(Qt::NoContextMenu);
    }
    Label11 = new QLabel(this);
    kvCalendar1 = new MonthGridWidget(calendar_, this);

    SEDay->setMinimumWidth(52);
    SEMonth->setMinimumWidth(52);
    SEYear->setMinimumWidth(72);
    auto* spins = new QHBoxLayout;
    spins->addWidget(SEDay);
    spins->addWidget(SEMonth);
    spins->addWidget(SEYear, 1);
    auto* left = new QVBoxLayout;
    left->setSpacing(3);
    left->addWidget(Edit3);
    left->addLayout(spins);
    left->addWidget(Label11);
    left->addWidget(kvCalendar1, 1);
    // The carry buttons go under the grid, whose dates they carry.

    // ---- right column: statistics and the carry buttons
    GroupBox3 = new GroupBox(ToQ(KV_TEXT("Статистика : ")), this);
    Edit4 = StatField(GroupBox3);
    Edit5 = StatField(GroupBox3);
    Edit6 = StatField(GroupBox3);
    Edit7 = StatField(GroupBox3);
    Edit8 = StatField(GroupBox3);
    Edit9 = StatField(GroupBox3);
    Edit10 = StatField(GroupBox3);
    Edit11 = StatField(GroupBox3);
    Edit12 = StatField(GroupBox3);
    Edit13 = StatField(GroupBox3);
    const QColor red(255, 0, 0);
    SetColors(Edit6, red);
    SetColors(Edit7, Qt::white, &red);
    SetColors(Edit10, Qt::black);
    const RgbColor workFont = calendar_.WorkingColor, workBrush = calendar_.WorkingBkColor;
    const QColor workingBk(workBrush.R, workBrush.G, workBrush.B);
    SetColors(Edit11, QColor(workFont.R, workFont.G, workFont.B), &workingBk);
    const RgbColor shortFont = calendar_.ShortenedColor, shortBrush = calendar_.ShortenedBkColor;
    const QColor shortenedBk(shortBrush.R, shortBrush.G, shortBrush.B);
    SetColors(Edit12, QColor(shortFont.R, shortFont.G, shortFont.B), &shortenedBk);
    auto* sundaysLabel = new QLabel(ToQ(KV_TEXT("Воскресений =")), GroupBox3);
    auto* holidaysLabel = new QLabel(ToQ(KV_TEXT("Праздников = ")), GroupBox3);
    SetColors(sundaysLabel, red);
    SetColors(holidaysLabel, red);
    auto* ofThem = new QLabel(ToQ(KV_TEXT("Из них :")), GroupBox3);
    {
        QFont f = ofThem->font();
        f.setBold(true);
        ofThem->setFont(f);
    }
    auto* stats = new QGridLayout(GroupBox3);
    stats->setVerticalSpacing(1);
    stats->setContentsMargins(8, 4, 8, 4);
    int row = 0;
    const auto addRow = [&](QLabel* label, QLabel* field) {
        stats->addWidget(label, row, 0, Qt::AlignRight);
        stats->addWidget(field, row, 1);
        ++row;
    };
    addRow(new QLabel(ToQ(KV_TEXT("Рабочих дней = ")), GroupBox3), Edit4);
    addRow(new QLabel(ToQ(KV_TEXT("Суббот = ")), GroupBox3), Edit5);
    addRow(sundaysLabel, Edit6);
    addRow(holidaysLabel, Edit7);
    stats->addWidget(ofThem, row++, 0, 1, 2);
    addRow(new QLabel(ToQ(KV_TEXT("Праздников поверх рабочих дней =")), GroupBox3), Edit8);
    addRow(new QLabel(ToQ(KV_TEXT("Праздников поверх суббот =")), GroupBox3), Edit9);
    addRow(new QLabel(ToQ(KV_TEXT("Праздников поверх воскресений =")), GroupBox3), Edit10);
    addRow(new QLabel(ToQ(KV_TEXT("Рабочих суббот и воскресений =")), GroupBox3), Edit11);
    addRow(new QLabel(ToQ(KV_TEXT("Сокращённых дней =")), GroupBox3), Edit12);
    addRow(new QLabel(ToQ(KV_TEXT("Норма часов при 40-часовой неделе =")), GroupBox3), Edit13);

    GroupBox4 = new GroupBox(ToQ(KV_TEXT("Перенос :  ")), this);
    const QString carryHint1 = ToQ(KV_TEXT("Перенести дату из Календаря в поле \"Дата1\""));
    const QString carryHint2 = ToQ(KV_TEXT("Перенести дату из Календаря в поле \"Дата2\""));
    Button3 = new QPushButton(ToQ(KV_TEXT("в поле \"Дата1\"")), GroupBox4);
    Button3->setToolTip(carryHint1);
    Button4 = new QPushButton(ToQ(KV_TEXT("в поле \"Дата2\"")), GroupBox4);
    Button4->setToolTip(carryHint2);
    auto* carry = new QHBoxLayout(GroupBox4);
    carry->setContentsMargins(8, 4, 8, 6);
    carry->addWidget(Button3);
    carry->addWidget(Button4);
    left->addWidget(GroupBox4);

    Button5 = new QPushButton(ToQ(KV_TEXT("Норма рабочего времени...")));
    Button5->setToolTip(
        ToQ(KV_TEXT("Производственный календарь года: рабочие дни и нормы "
                    "часов по месяцам, кварталам и за год (F9)")));
    CalendarBox = new GroupBox(ToQ(KV_TEXT("Производственный календарь :  ")), this);
    ImportButton = new QPushButton(ToQ(KV_TEXT("Загрузить календарь…")), CalendarBox);
    ImportButton->setToolTip(
        ToQ(KV_TEXT("Загрузить опубликованный производственный календарь (CSV или XML), Ctrl+O")));
    PrintButton = new QPushButton(ToQ(KV_TEXT("Печать…")), CalendarBox);
    PrintButton->setToolTip(ToQ(KV_TEXT("Напечатать производственный календарь года, Ctrl+P")));
    // The year's table of working time, loading a published calendar and printing the year.
    auto* calendarButtons = new QGridLayout(CalendarBox);
    calendarButtons->setContentsMargins(8, 4, 8, 6);
    calendarButtons->setVerticalSpacing(4);
    calendarButtons->addWidget(Button5, 0, 0, 1, 2);
    calendarButtons->addWidget(ImportButton, 1, 0);
    calendarButtons->addWidget(PrintButton, 1, 1);

    auto* right = new QVBoxLayout;
    right->addWidget(GroupBox3);
    right->addWidget(CalendarBox);
    right->addStretch(1);

    auto* page = new QHBoxLayout(this);
    page->setContentsMargins(6, 4, 6, 2);
    page->addLayout(left, 1);
    page->addLayout(right);

    // ---- the grid's menu; its shortcuts act wherever the focus is on the page (the grid takes
    // it when the page is shown, and the spin edits select the day the keys act on)
    PopupMenu3 = new QMenu(this);
    const auto gridAction = [this](const QString& caption, QKeySequence key) {
        auto* a = new QAction(caption, this);
        if (!key.isEmpty()) a->setShortcut(key);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        PopupMenu3->addAction(a);
        return a;
    };
    N4 = gridAction(ToQ(KV_TEXT("Сокращённый день")), QKeySequence(Qt::Key_F5));
    N4->setCheckable(true);
    N6 = gridAction(ToQ(KV_TEXT("Рабочий день")), QKeySequence(Qt::Key_F6));
    N6->setCheckable(true);
    N2 = gridAction(ToQ(KV_TEXT("Праздник")), QKeySequence(Qt::Key_F7));
    N3 = gridAction(ToQ(KV_TEXT("Не праздник")), QKeySequence(Qt::Key_F8));
    PopupMenu3->addSeparator();
    N5 = gridAction(ToQ(KV_TEXT("Перейти на \"Сегодня\"")), QKeySequence(Qt::Key_F2));
    PopupMenu3->addSeparator();
    N8 = gridAction(ToQ(KV_TEXT("\"Создать\" Праздники по умолчанию за текущий Год")),
                    QKeySequence());
    N9 = gridAction(ToQ(KV_TEXT("Норма рабочего времени за год...")), QKeySequence(Qt::Key_F9));
    PopupMenu3->addSeparator();
    // These act anywhere on the page, not only on the grid.
    const auto pageAction = [this](const QString& caption, QKeySequence key) {
        auto* a = new QAction(caption, this);
        a->setShortcut(key);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        PopupMenu3->addAction(a);
        return a;
    };
    ImportAction =
        pageAction(ToQ(KV_TEXT("Загрузить календарь…")), QKeySequence(Qt::CTRL | Qt::Key_O));
    PrintAction = pageAction(ToQ(KV_TEXT("Печать…")), QKeySequence(Qt::CTRL | Qt::Key_P));
    // The working-day item shows the selected day's mark and is offered on weekends only.
    connect(PopupMenu3, &QMenu::aboutToShow, this, [this] {
        const u16 day = static_cast<u16>(calendar_.Day());
        N6->setEnabled(calendar_.CanMarkWorking(day));
        N6->setChecked(calendar_.IsWorkingDay(day));
        N4->setChecked(calendar_.IsShortened(day));
    });
    // F6 answers on every day again once the menu is gone: on a weekday it says why it does
    // nothing.
    connect(PopupMenu3, &QMenu::aboutToHide, this, [this] { N6->setEnabled(true); });
    kvCalendar1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(kvCalendar1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu3->exec(kvCalendar1->mapToGlobal(pos)); });

    // A double click toggles the day's holiday mark.
    connect(kvCalendar1, &MonthGridWidget::DayDoubleClicked, this, [this](int day) {
        calendar_.IsHoliday(static_cast<u16>(day)) ? N3Click() : N2Click();
    });
    connect(N2, &QAction::triggered, this, &HolidaysPage::N2Click);
    connect(N3, &QAction::triggered, this, &HolidaysPage::N3Click);
    connect(N5, &QAction::triggered, this, &HolidaysPage::N5Click);
    connect(N6, &QAction::triggered, this, &HolidaysPage::N6Click);
    connect(N8, &QAction::triggered, this, &HolidaysPage::N8Click);
    connect(N4, &QAction::triggered, this, &HolidaysPage::N4Click);
    connect(N9, &QAction::triggered, this, &HolidaysPage::N9Click);
    connect(Button5, &QPushButton::clicked, this, &HolidaysPage::N9Click);
    connect(ImportAction, &QAction::triggered, this, &HolidaysPage::ImportClick);
    connect(PrintAction, &QAction::triggered, this, &HolidaysPage::PrintClick);
    connect(ImportButton, &QPushButton::clicked, this, &HolidaysPage::ImportClick);
    connect(PrintButton, &QPushButton::clicked, this, &HolidaysPage::PrintClick);
    connect(SEDay, &SpinEdit::Changed, this, &HolidaysPage::SEDayChange);
    connect(SEMonth, &SpinEdit::Changed, this, &HolidaysPage::SEMonthChange);
    connect(SEYear, &SpinEdit::Changed, this, &HolidaysPage::SEYearChange);
    // A text left unfinished ("2" for a year) goes when the clerk leaves the box or presses
    // Enter: the boxes show the grid's date again.
    for (SpinEdit* s : {SEDay, SEMonth, SEYear})
        connect(s, &QAbstractSpinBox::editingFinished, this, &HolidaysPage::RestoreSpinEdits);
    connect(Button3, &QPushButton::clicked, this, &HolidaysPage::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &HolidaysPage::Button4Click);
    calendar_.OnChange = [this] { kvCalendar1Change(); };
    calendar_.OnMarksReloaded = [this] { ShowHolidayStatistics(); };

    // Another window or kronvel-cli saving into the data folder: the grid and the statistics
    // follow within a moment. Network shares may send no events; the window then looks when it
    // gets the focus back, and every count looks first.
    watcher_ = new QFileSystemWatcher(this);
    watchDelay_ = new QTimer(this);
    watchDelay_->setSingleShot(true);
    watchDelay_->setInterval(150);
    connect(watchDelay_, &QTimer::timeout, this, &HolidaysPage::CheckForOutsideChanges);
    connect(watcher_, &QFileSystemWatcher::fileChanged, watchDelay_, qOverload<>(&QTimer::start));
    connect(watcher_, &QFileSystemWatcher::directoryChanged, watchDelay_,
            qOverload<>(&QTimer::start));
    WatchYearFile();
}

HolidaysPage::~HolidaysPage() {
    // The spin edits lose the focus while the page's children are destroyed: their
    // editingFinished must not reach a page that is no longer whole.
    for (SpinEdit* s : {SEDay, SEMonth, SEYear}) disconnect(s, nullptr, this, nullptr);
    calendar_.OnChange = nullptr;
    calendar_.OnMarksReloaded = nullptr;
}

void HolidaysPage::WatchYearFile() {
    const std::string path = calendar_.HolidayFilePath(static_cast<u16>(calendar_.Year()));
    const std::size_t slash = path.rfind('/');
    const QString folder =
        slash == std::string::npos
            ? QStringLiteral(".")
            : QFile::decodeName(QByteArray::fromStdString(path.substr(0, slash)));
    const QString file = QFile::decodeName(QByteArray::fromStdString(path));
    const QStringList wanted{folder, file};
    QStringList watched = watcher_->files() + watcher_->directories();
    for (const QString& p : watched)
        if (!wanted.contains(p)) watcher_->removePath(p);
    watched = watcher_->files() + watcher_->directories();
    // A file replaced by a save is a new file: it is watched afresh each time.
    for (const QString& p : wanted)
        if (!watched.contains(p) && QFile::exists(p)) watcher_->addPath(p);
}

void HolidaysPage::CheckForOutsideChanges() {
    calendar_.RefreshFromDisk();
    WatchYearFile();
}

void HolidaysPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The page's keys act on the grid's day: the keyboard starts there.
    kvCalendar1->setFocus(Qt::OtherFocusReason);
}

void HolidaysPage::SetSpinEdits() {
    FCalendarSync = false;
    SEDay->SetValue(calendar_.Day());
    SEMonth->SetValue(calendar_.Month());
    SEYear->SetValue(calendar_.Year());
    FCalendarSync = true;
}

void HolidaysPage::RefreshHolidayPage(bool setSpinEdits) {
    Edit3->setText(HolidayDateText(calendar_.Day(), calendar_.Month(), calendar_.Year()));
    if (setSpinEdits) {
        const bool sync = FCalendarSync;
        SetSpinEdits();
        FCalendarSync = sync;
    }
    Label11->setText(ToQ(calendar_.DayOfWeekName()));
    ShowHolidayStatistics();
}

void HolidaysPage::ShowHolidayStatistics() {
    FMonthCounts = calendar_.CountMonthDays();
    const DayCounts& c = FMonthCounts;
    // Saturdays and Sundays marked working count as working days, not as rest days.
    int workingSaturdays = 0, workingSundays = 0;
    for (int day = 1; day <= calendar_.DaysThisMonth(); ++day) {
        if (!calendar_.IsWorkingDay(static_cast<u16>(day)) ||
            calendar_.IsHoliday(static_cast<u16>(day)))
            continue;
        const int w = WeekdayNumber(day, calendar_.Month(), calendar_.Year());
        (w == 6 ? workingSaturdays : workingSundays) += 1;
    }
    Edit4->setText(QString::number(c.WorkDays - c.HolidaysOnWorkDays + c.WorkingWeekendDays));
    Edit5->setText(QString::number(c.Saturdays - workingSaturdays));
    Edit6->setText(QString::number(c.Sundays - workingSundays));
    Edit7->setText(QString::number(c.Holidays));
    Edit8->setText(QString::number(c.HolidaysOnWorkDays));
    Edit9->setText(QString::number(c.HolidaysOnSaturdays));
    Edit10->setText(QString::number(c.HolidaysOnSundays));
    Edit11->setText(QString::number(c.WorkingWeekendDays));
    Edit12->setText(QString::number(c.ShortenedDays));
    Edit13->setText(HoursWithComma(NormTenths(40, NormDaysOf(c))));
}

void HolidaysPage::kvCalendar1Change() {
    if (kvCalendar1->hasFocus()) SetSpinEdits();
    RefreshHolidayPage();
    // A change of month saved the month left and loaded the new one: say when that failed.
    const int monthKey = calendar_.Year() * 100 + calendar_.Month();
    if (monthKey != shownMonthKey_) {
        shownMonthKey_ = monthKey;
        ReportFileError();
        WatchYearFile();
    }
    GreetOnBirthday(window(), calendar_.Day(), calendar_.Month());
}

void HolidaysPage::RestoreSpinEdits() {
    if (!FCalendarSync) return;
    SetSpinEdits();
    for (SpinEdit* s : {SEDay, SEMonth, SEYear})
        if (s->hasFocus()) s->selectAll();  // typing again replaces the refused text
}

void HolidaysPage::SEDayChange() {
    if (!FCalendarSync || !SEDay->hasFocus()) return;
    if (!Moves(*SEDay)) {
        if (Refused(*SEDay)) RestoreSpinEdits();
        return;
    }
    // The 31st of a shorter month is its last day, in the grid and in the box.
    const int day = std::min(SEDay->Value(), calendar_.DaysThisMonth());
    calendar_.SetDay(day);
    if (day != SEDay->Value()) RestoreSpinEdits();
}

void HolidaysPage::SEMonthChange() {
    if (!FCalendarSync || !SEMonth->hasFocus()) return;
    if (!Moves(*SEMonth)) {
        if (Refused(*SEMonth)) RestoreSpinEdits();
        return;
    }
    FCalendarSync = false;
    SEDay->SetValue(1);
    FCalendarSync = true;
    calendar_.SetDay(1);
    calendar_.SetMonth(SEMonth->Value());
}

void HolidaysPage::SEYearChange() {
    if (!FCalendarSync || !SEYear->hasFocus()) return;
    if (!Moves(*SEYear)) {
        if (Refused(*SEYear)) RestoreSpinEdits();
        return;
    }
    FCalendarSync = false;
    SEDay->SetValue(1);
    FCalendarSync = true;
    calendar_.SetDay(1);
    calendar_.SetYear(SEYear->Value());
}

void HolidaysPage::N2Click() {
    calendar_.MarkSelectedDay();
    if (!calendar_.SaveHolidayFile()) ReportFileError();
    ShowHolidayStatistics();
}

void HolidaysPage::N3Click() {
    calendar_.UnmarkSelectedDay();
    if (!calendar_.SaveHolidayFile()) ReportFileError();
    ShowHolidayStatistics();
}

void HolidaysPage::N5Click() {
    // Going to today is a change of date even on today itself: the page follows it either way.
    if (calendar_.CalendarDate() == Today())
        kvCalendar1Change();
    else
        calendar_.SetCalendarDate(Today());
}

QString HolidaysPage::SelectedDayText() const {
    const Date d = calendar_.CalendarDate();
    return ToQ(IntToZeroText(d.Day, 2) + "." + IntToZeroText(d.Month, 2) + " - " +
               (calendar_.IsHoliday(static_cast<u16>(d.Day)) ? KV_TEXT("праздник")
                                                             : calendar_.DayOfWeekName()));
}

void HolidaysPage::N6Click() {
    const u16 day = static_cast<u16>(calendar_.Day());
    if (!calendar_.CanMarkWorking(day)) {
        emit StatusNote(ToQ(KV_TEXT("Рабочим днём отмечают только субботу или воскресенье (")) +
                        SelectedDayText() + QLatin1Char(')'));
        return;
    }
    calendar_.ToggleSelectedWorkingDay();
    if (!calendar_.SaveHolidayFile()) ReportFileError();
    ShowHolidayStatistics();
}

void HolidaysPage::N4Click() {
    // A mark that is there always goes; a new one only on a working day.
    const u16 day = static_cast<u16>(calendar_.Day());
    if (!calendar_.IsShortened(day) && !calendar_.CanMarkShortened(day)) {
        emit StatusNote(ToQ(KV_TEXT("Сокращённым бывает только рабочий день (")) +
                        SelectedDayText() + QLatin1Char(')'));
        return;
    }
    calendar_.ToggleSelectedShortenedDay();
    if (!calendar_.SaveHolidayFile()) ReportFileError();
    ShowHolidayStatistics();
}

void HolidaysPage::Button3Click() {
    date1_->setText(DateCarryText(calendar_.CalendarDate()));
}

void HolidaysPage::Button4Click() {
    date2_->setText(DateCarryText(calendar_.CalendarDate()));
}

void HolidaysPage::ReportFileError() {
    if (calendar_.LastError().empty()) return;
    // A busy folder is no failure: the marks are kept and saved later, and the window closes
    // the warning then.
    if (calendar_.LastSaveBusy() && calendar_.HasPendingChanges())
        Dialogs().ShowWarning(window(), ToQ(calendar_.LastError()));
    else
        ShowError(window(), ToQ(calendar_.LastError()));
}

}  // namespace kv::ui
