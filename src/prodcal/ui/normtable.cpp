/*
 * Runs the window that shows a year's working-time norms in a table and counts the same figures
 * for a period typed below it. The constructor reads the stored week length and window place
 * first, then creates and connects the controls, and only then fills the table, counts the period
 * and sizes the window. A new week length recounts the table and, if a period result is on show,
 * the period too. The table and the period each keep their own text of years without a holiday
 * file, and one shared note joins the two. On closing, the current values are compared with those
 * read at the start and the differences go to the settings file.
 */
#include "prodcal/ui/normtable.h"

#include <QApplication>
#include <QClipboard>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "calendar/datetext.h"
#include "prodcal/ui/yearprint.h"
#include "settings/settings.h"
#include "widgets/ui/dialogs.h"
#include "widgets/ui/qtext.h"

namespace kv::ui {

namespace {

constexpr std::string_view kWeekKey = "NormWeek";
// Where the clerk left the window, and its size.
constexpr std::string_view kPlaceSection = "NormTable";
// The order is shared with storedPlace_ and with place in done(): index 0 is left, 1 top, 2 width,
// 3 height. Reordering the keys alone would restore a width as a position.
constexpr std::array<std::string_view, 4> kPlaceKeys = {"Left", "Top", "Width", "Height"};
// Serves both as the default handed to ReadInteger and as the replacement for a stored number
// outside the permitted range.
constexpr int kDefaultOwnWeek = 20;
constexpr int kNormColumn = 4;  // the first column of norms

// The row order must match YearNormRows, because FillTable pairs captions and figures by index
// alone: 0 to 11 are the months, 12 to 15 the quarters, 16 and 17 the halves, 18 the year. The
// index is not checked, so callers stay below kNormRows.
QString RowCaption(int row) {
    static const std::array<std::string, kNormRows> kRows = {
        KV_TEXT("Январь"),     KV_TEXT("Февраль"),     KV_TEXT("Март"),
        KV_TEXT("Апрель"),     KV_TEXT("Май"),         KV_TEXT("Июнь"),
        KV_TEXT("Июль"),       KV_TEXT("Август"),      KV_TEXT("Сентябрь"),
        KV_TEXT("Октябрь"),    KV_TEXT("Ноябрь"),      KV_TEXT("Декабрь"),
        KV_TEXT("I квартал"),  KV_TEXT("II квартал"),  KV_TEXT("III квартал"),
        KV_TEXT("IV квартал"), KV_TEXT("I полугодие"), KV_TEXT("II полугодие"),
        KV_TEXT("Год")};
    return ToQ(kRows[static_cast<std::size_t>(row)]);
}

// "Норма\n36 ч" in the header, "Норма 36 ч" when copied.
QString WeekCaption(int hours) {
    return ToQ(KV_TEXT("Норма\n") + std::to_string(hours) + KV_TEXT(" ч"));
}

}  // namespace

QString HoursWithComma(std::int64_t tenths) {
    return QString::fromStdString(HoursText(tenths, ','));
}

// The dialog keeps a reference to the calendar, which therefore has to outlive it. The year is
// copied here once: if the calendar moves to another year later, this window goes on showing the
// one it was opened for.
NormTableDialog::NormTableDialog(kvCalendar& calendar, QWidget* parent)
    : QDialog(parent), calendar_(calendar), year_(calendar.Year()) {
    // A non-empty list of missing files for this single year selects the warning form of the
    // title. TableText puts the same title at the head of the copied text.
    setWindowTitle(YearTitleLine(year_, !MissingYearFiles(calendar_, year_, year_).empty()));
    const SettingsFile settings(SettingsPath());
    {
        const int stored = settings.ReadInteger(kSectionAny, kWeekKey, kDefaultOwnWeek);
        // Keeps storedWeek_ within the spin box's range. Otherwise setValue below would clamp the
        // number, and done() would take the difference for a change made by the clerk.
        storedWeek_ = stored >= kMinWeekHours && stored <= kMaxWeekHours ? stored : kDefaultOwnWeek;
    }
    // 0 stands for "nothing stored"; PlaceWindow tells a first opening by a width or height of 0.
    for (std::size_t i = 0; i < kPlaceKeys.size(); ++i)
        storedPlace_[i] = settings.ReadInteger(kPlaceSection, kPlaceKeys[i], 0);

    // Four columns of day counts and four of norms, one for each entry of Weeks(). FillTable
    // writes the same eight, so a new week length means changing both places.
    Table = new QTableWidget(kNormRows, 8, this);
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setSelectionMode(QAbstractItemView::ContiguousSelection);
    QStringList rows;
    for (int r = 0; r < kNormRows; ++r) rows << RowCaption(r);
    Table->setVerticalHeaderLabels(rows);
    Table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    Table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    OwnWeek = new QSpinBox(this);
    OwnWeek->setRange(kMinWeekHours, kMaxWeekHours);
    // Set before valueChanged is connected further down: OwnWeekChanged reads PeriodResult, which
    // does not exist yet at this point.
    OwnWeek->setValue(storedWeek_);
    OwnWeek->setSuffix(ToQ(KV_TEXT(" ч")));
    auto* ownLabel = new QLabel(ToQ(KV_TEXT("Своя рабочая неделя:")), this);
    ownLabel->setBuddy(OwnWeek);

    FromEdit = new QLineEdit(this);
    ToEdit = new QLineEdit(this);
    for (QLineEdit* e : {FromEdit, ToEdit}) {
        e->setMaxLength(10);
        e->setPlaceholderText(ToQ(KV_TEXT("дд.мм.гггг")));
        // Measured with eleven characters, one digit more than the ten the field accepts, plus 12
        // pixels, so that a full date is not cut off.
        e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00.00.00000")) + 12);
    }
    // The period starts out as the table's whole year, for 2024 from 01.01.2024 to 31.12.2024, so
    // the count at the end of the constructor gives the year's totals.
    FromEdit->setText(QString::asprintf("01.01.%04d", year_));
    ToEdit->setText(QString::asprintf("31.12.%04d", year_));
    CountButton = new QPushButton(ToQ(KV_TEXT("Рассчитать")), this);
    PeriodResult = new QLabel(this);
    PeriodResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
    PeriodResult->setWordWrap(true);
    MissingNote = new QLabel(this);
    MissingNote->setWordWrap(true);
    {
        QPalette pal = MissingNote->palette();
        // WindowText is the role a QLabel draws its text with; the change is made on a copy of the
        // palette and affects this label only.
        pal.setColor(QPalette::WindowText, QColor(192, 0, 0));
        MissingNote->setPalette(pal);
    }
    CopyButton = new QPushButton(ToQ(KV_TEXT("Копировать")), this);
    CopyButton->setToolTip(
        ToQ(KV_TEXT("Таблица в буфер обмена, через табуляцию, для электронной таблицы")));
    PrintButton = new QPushButton(ToQ(KV_TEXT("Печать…")), this);
    PrintButton->setToolTip(ToQ(KV_TEXT("Напечатать производственный календарь года, Ctrl+P")));
    CloseButton = new QPushButton(ToQ(KV_TEXT("Закрыть")), this);

    auto* weekRow = new QHBoxLayout;
    weekRow->addWidget(ownLabel);
    weekRow->addWidget(OwnWeek);
    weekRow->addStretch(1);
    auto* period = new QHBoxLayout;
    period->addWidget(new QLabel(ToQ(KV_TEXT("Период с")), this));
    period->addWidget(FromEdit);
    period->addWidget(new QLabel(ToQ(KV_TEXT("по")), this));
    period->addWidget(ToEdit);
    period->addWidget(CountButton);
    period->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CopyButton);
    buttons->addWidget(PrintButton);
    buttons->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(weekRow);
    // The stretch of 1 gives spare height to the table when the window grows.
    layout->addWidget(Table, 1);
    layout->addLayout(period);
    layout->addWidget(PeriodResult);
    layout->addWidget(MissingNote);
    layout->addLayout(buttons);

    connect(OwnWeek, &QSpinBox::valueChanged, this, &NormTableDialog::OwnWeekChanged);
    connect(CountButton, &QPushButton::clicked, this, &NormTableDialog::CountPeriod);
    // Enter in a period field counts the period; it does not close the window.
    FromEdit->installEventFilter(this);
    ToEdit->installEventFilter(this);
    connect(CopyButton, &QPushButton::clicked, this, &NormTableDialog::CopyTable);
    // accept() ends in the overridden done(), as does reject() on Escape, so the settings are
    // saved whichever way the dialog is closed.
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
    const auto print = [this] { ShowYearPrintPreview(this, calendar_, year_); };
    connect(PrintButton, &QPushButton::clicked, this, print);
    auto* printKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this);
    connect(printKey, &QShortcut::activated, this, print);
    // Ctrl+C copies the whole table, wherever the focus is but in the date fields.
    auto* copy = new QShortcut(QKeySequence::Copy, Table);
    // Limits the shortcut to focus in the table or its children. In the date fields and the
    // selectable period result Ctrl+C keeps its usual meaning and copies the selected text.
    copy->setContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QShortcut::activated, this, &NormTableDialog::CopyTable);
    // Push buttons in a QDialog are auto-default unless told otherwise, and the focused one would
    // then take over as the default button. With this off, Close remains the default.
    CountButton->setAutoDefault(false);
    CopyButton->setAutoDefault(false);
    PrintButton->setAutoDefault(false);
    CloseButton->setDefault(true);

    CopyNote = new QLabel(this);
    // Goes in front of the stretch added earlier, so the note uses the free space on the left and
    // the buttons stay at the right edge.
    buttons->insertWidget(0, CopyNote, 1);
    copyNoteTimer_ = new QTimer(this);
    copyNoteTimer_->setSingleShot(true);
    copyNoteTimer_->setInterval(4000);
    connect(copyNoteTimer_, &QTimer::timeout, CopyNote, &QLabel::clear);

    // The order matters: PlaceWindow measures the filled table and the wrapped period line, so
    // both have to hold their text before it runs.
    FillTable();
    CountPeriod();
    PlaceWindow();
}

void NormTableDialog::PlaceWindow() {
    const QScreen* screen =
        parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    // Room for the window manager's frame around the window.
    const QRect area = screen->availableGeometry().adjusted(0, 0, -16, -40);
    // Only the size tells whether a place was stored. Left and top may rightly be 0 or negative,
    // for instance on a monitor to the left of the main one.
    const int width = storedPlace_[2], height = storedPlace_[3];
    if (width > 0 && height > 0) {
        // The size and place the clerk gave it, as far as this screen has room for them.
        const QSize size =
            QSize(width, height).expandedTo(minimumSizeHint()).boundedTo(area.size());
        // The screen limit is applied last and so wins over the minimum hint. With 1280 x 800
        // available the area is 1264 x 760, and a stored 1600 x 700 opens as 1264 x 700, provided
        // the hint is smaller than that.
        resize(size);
        const int left = std::clamp(storedPlace_[0], area.left(), area.right() - size.width());
        const int top = std::clamp(storedPlace_[1], area.top(), area.bottom() - size.height());
        move(left, top);
        return;
    }
    // The first time: room for every column and row of the table, and for a scroll bar down
    // where the screen is lower than the table.
    ensurePolished();  // the table's fonts are those it is shown with
    QHeaderView* columns = Table->horizontalHeader();
    QHeaderView* rows = Table->verticalHeader();
    // Sizes the sections now, so that length() below adds up the widths and heights of the real
    // contents.
    columns->resizeSections(QHeaderView::ResizeToContents);
    rows->resizeSections(QHeaderView::ResizeToContents);
    const QSize whole(rows->sizeHint().width() + columns->length() + 2 * Table->frameWidth() +
                          Table->verticalScrollBar()->sizeHint().width(),
                      columns->sizeHint().height() + rows->length() + 2 * Table->frameWidth());
    // The full table size is made a minimum for a moment only, so that the layout itself works out
    // how large the window must be around it, with the other rows and margins included.
    Table->setMinimumSize(whole);
    if (QLayout* l = layout()) l->activate();
    QSize wanted = minimumSizeHint();
    // The period's wrapped line takes as many lines as it needs at that width.
    if (QLayout* l = layout(); l && l->hasHeightForWidth())
        wanted.setHeight(std::max(wanted.height(), l->totalHeightForWidth(wanted.width())));
    // Drops that minimum again, or the clerk could not make the window smaller than the table. The
    // layout is activated once more so that minimumSizeHint() below no longer counts it.
    Table->setMinimumSize(0, 0);
    if (QLayout* l = layout()) l->activate();
    resize(wanted.expandedTo(minimumSizeHint()).boundedTo(area.size()));
}

bool NormTableDialog::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == FromEdit || watched == ToEdit) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Key_Enter is the one on the numeric keypad. Returning true stops the key here, before
        // the dialog can pass it to the default button, Close; other keys go on to the field.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            CountPeriod();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

std::array<int, 4> NormTableDialog::Weeks() const {
    // Reads the spin box at each call, so a recount picks up the new length. The order is that of
    // the norm columns and of the norms in the period line.
    return {40, 36, 24, OwnWeek->value()};
}

std::string NormTableDialog::SettingsPath() const {
    // Worked out anew at each call from the calendar's folder, for reading in the constructor and
    // for writing in done().
    return SettingsFilePath(calendar_.HolidayNameDirDays);
}

bool NormTableDialog::FillTable() {
    QStringList columns = {ToQ(KV_TEXT("Календарных\nдней")), ToQ(KV_TEXT("Рабочих\nдней")),
                           ToQ(KV_TEXT("Выходных и\nпраздничных")),
                           ToQ(KV_TEXT("Сокращённых\nдней"))};
    // The headers are rebuilt with each fill because the last one carries the clerk's own hours:
    // 20 gives "Норма" over "20 ч".
    for (int h : Weeks()) columns << WeekCaption(h);
    Table->setHorizontalHeaderLabels(columns);
    std::array<DayCounts, 12> months{};
    const bool ok = calendar_.CountYearMonths(static_cast<u16>(year_), months);
    const auto rows = YearNormRows(months);
    const auto weeks = Weeks();
    for (int r = 0; r < kNormRows; ++r) {
        const NormDays& d = rows[static_cast<std::size_t>(r)].Days;
        const QString cells[8] = {
            QString::number(d.CalendarDays),
            QString::number(d.Working),
            QString::number(d.Off()),
            QString::number(d.Shortened),
            HoursWithComma(NormTenths(weeks[0], d)),
            HoursWithComma(NormTenths(weeks[1], d)),
            HoursWithComma(NormTenths(weeks[2], d)),
            HoursWithComma(NormTenths(weeks[3], d)),
        };
        for (int c = 0; c < 8; ++c) {
            // After a failed count the cells are left blank instead of showing figures from an
            // incomplete array. setItem takes ownership of the new item and deletes the one it
            // replaces, so refilling does not pile up items.
            auto* item = new QTableWidgetItem(ok ? cells[c] : QString());
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (r >= 12) {
                // Quarters, halves and the year stand out from the months.
                QFont f = item->font();
                f.setBold(true);
                item->setFont(f);
                item->setBackground(r == kNormRows - 1 ? QColor(255, 236, 180)
                                                       : QColor(240, 240, 240));
            }
            Table->setItem(r, c, item);
        }
    }
    // Brought up to date before the result is tested, so the note belongs to this year after a
    // failed count as well.
    tableMissing_ = YearRunsText(MissingYearFiles(calendar_, year_, year_));
    ShowMissing();
    if (!ok) {
        // CountError() is shown if it has a text; LastError() is the fallback.
        ShowError(this, ToQ(calendar_.CountError().empty() ? calendar_.LastError()
                                                           : calendar_.CountError()));
        return false;
    }
    return true;
}

void NormTableDialog::CountPeriod() {
    Date from, to;
    // Reads one field. On failure it names the date in a message, moves the focus to that field
    // and returns false; the typed text is left alone.
    const auto read = [this](QLineEdit* edit, Date& date, const std::string& which) {
        if (!TextToDate(From(edit->text()), date)) {
            ShowError(this, ToQ(KV_TEXT("Дата ") + which + " \"" + From(edit->text()) +
                                KV_TEXT("\" не прочитана: нужна дата в виде ДД.ММ.ГГГГ или "
                                        "ДД.ММ.ГГ")));
            edit->setFocus();
            return false;
        }
        // 1583 is the first full year of the Gregorian calendar: 31.12.1582 is refused, 01.01.1583
        // is accepted.
        if (date.Year < 1583 || date.Year > 9999) {
            ShowError(this, ToQ(KV_TEXT("Дата ") + DateToText(date) +
                                KV_TEXT(" лежит вне 1583-9999 годов: норму за неё не посчитать")));
            edit->setFocus();
            return false;
        }
        return true;
    };
    // The end is not read when the start has failed, so the clerk gets one message at a time and
    // the focus stays on the first wrong field.
    if (!read(FromEdit, from, KV_TEXT("начала")) || !read(ToEdit, to, KV_TEXT("конца"))) return;
    // Equal dates pass: 01.03 to 01.03 is a period of one day.
    if (DateToDayNumber(from) > DateToDayNumber(to)) {
        ShowError(this, ToQ(KV_TEXT("Начало периода ") + DateToText(from) +
                            KV_TEXT(" позже его конца ") + DateToText(to)));
        FromEdit->setFocus();
        return;
    }
    DayCounts counts;
    if (!calendar_.CountDaysInRange(from.Year, from.Month, from.Day, to.Year, to.Month, to.Day,
                                    counts)) {
        // The old figures would no longer match the dates. The empty label also tells
        // OwnWeekChanged to leave the period alone until a count succeeds again.
        PeriodResult->clear();
        ShowError(this, ToQ(calendar_.CountError().empty() ? calendar_.LastError()
                                                           : calendar_.CountError()));
        return;
    }
    const NormDays d = NormDaysOf(counts);
    QString text =
        ToQ(DateToText(from) + " - " + DateToText(to) + ": " + KV_TEXT("календарных дней ")) +
        QString::number(d.CalendarDays) + ToQ(KV_TEXT(", рабочих ")) + QString::number(d.Working) +
        ToQ(KV_TEXT(", выходных и праздничных ")) + QString::number(d.Off()) +
        ToQ(KV_TEXT(", сокращённых ")) + QString::number(d.Shortened) + ToQ(KV_TEXT("; норма: "));
    const auto weeks = Weeks();
    for (std::size_t i = 0; i < weeks.size(); ++i) {
        if (i > 0) text += QStringLiteral(", ");
        text += QString::number(weeks[i]) + ToQ(KV_TEXT(" ч - ")) +
                HoursWithComma(NormTenths(weeks[i], d));
    }
    PeriodResult->setText(text);
    // Asks about each year the period touches: 15.12.2023 to 10.01.2024 looks for the files of
    // 2023 and 2024.
    periodMissing_ = YearRunsText(MissingYearFiles(calendar_, from.Year, to.Year));
    ShowMissing();
}

// Called after either count. Both texts are members, so counting another period does not lose the
// note about the table's year, nor the other way round.
void NormTableDialog::ShowMissing() {
    // The table's year and the period's years, each named once.
    std::string runs = periodMissing_;
    if (!tableMissing_.empty() && runs.find(tableMissing_) == std::string::npos)
        runs = runs.empty() ? tableMissing_ : tableMissing_ + ", " + runs;
    if (runs.empty()) {
        MissingNote->clear();
        // Hidden as well as cleared, so that the layout keeps no line free for it.
        MissingNote->hide();
        return;
    }
    MissingNote->setText(ToQ(KV_TEXT("Нет файла праздников за ") + runs +
                             KV_TEXT(": эти годы посчитаны без праздников.")));
    MissingNote->show();
}

QString NormTableDialog::TableText() const {
    // The window's title first: it names the year.
    QString text = windowTitle() + QLatin1Char('\n') + ToQ(KV_TEXT("Период"));
    // Relies on the headers set by FillTable. Their line breaks become spaces, since a break
    // inside a caption would split the header over two lines of the spreadsheet.
    for (int c = 0; c < Table->columnCount(); ++c)
        text += QLatin1Char('\t') +
                Table->horizontalHeaderItem(c)->text().replace(QLatin1Char('\n'), ' ');
    text += QLatin1Char('\n');
    for (int r = 0; r < Table->rowCount(); ++r) {
        text += RowCaption(r);
        // A missing or blank cell still gets its tab, so the columns stay aligned.
        for (int c = 0; c < Table->columnCount(); ++c)
            text += QLatin1Char('\t') + (Table->item(r, c) ? Table->item(r, c)->text() : QString());
        text += QLatin1Char('\n');
    }
    return text;
}

void NormTableDialog::CopyTable() {
    QApplication::clipboard()->setText(TableText());
    CopyNote->setText(ToQ(KV_TEXT("Таблица за ") + std::to_string(year_) +
                          KV_TEXT(" год скопирована в буфер обмена")));
    // Starting a running timer restarts it, so a second copy keeps the note for its full four
    // seconds.
    copyNoteTimer_->start();
}

void NormTableDialog::OwnWeekChanged() {
    FillTable();
    // An empty result means the last count failed, and counting again would repeat the message at
    // each step of the spin box. Otherwise CountPeriod rereads both fields, including dates typed
    // since.
    if (!PeriodResult->text().isEmpty()) CountPeriod();
}

void NormTableDialog::done(int result) {
    // The clerk's week is kept for the next time; a settings file that cannot be written is
    // said, and the window closes all the same.
    // So are the window's size and place; only what changed is written.
    const std::array<int, 4> place = {x(), y(), width(), height()};
    // x() and y() go with move(), and width() and height() with resize(), the calls PlaceWindow
    // restores them by. After a first opening storedPlace_ is still all zeros, so the place is
    // written.
    if (OwnWeek->value() != storedWeek_ || place != storedPlace_) {
        SettingsFile settings(SettingsPath());
        std::string error;
        const int week = OwnWeek->value();
        const bool saved = settings.Update(
            [&](SettingsFile& file) {
                if (week != storedWeek_) file.Set(kSectionAny, kWeekKey, std::to_string(week));
                for (std::size_t i = 0; i < place.size(); ++i)
                    if (place[i] != storedPlace_[i])
                        file.Set(kPlaceSection, kPlaceKeys[i], std::to_string(place[i]));
            },
            error);
        if (saved) {
            // Taken over only after a successful write; after a failure the difference remains,
            // and the next close tries to save it again.
            storedWeek_ = week;
            storedPlace_ = place;
        } else {
            ShowError(this, ToQ(error));
        }
    }
    QDialog::done(result);
}

}  // namespace kv::ui
