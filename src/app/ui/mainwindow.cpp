#include "app/ui/mainwindow.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include "app/ui/aboutbox.h"
#include "calculator/ui/calcpage.h"
#include "holidays/ui/calendarpage.h"
#include "holidays/ui/monthgridwidget.h"
#include "prodcal/calendarfill.h"
#include "prodcal/ui/holidayspage.h"
#include "service/ui/servicepage.h"
#include "settings/settings.h"
#include "text/filelock.h"
#include "text/textfile.h"
#include "widgets/ui/dialogs.h"
#include "widgets/ui/formats.h"
#include "widgets/ui/glyphs.h"
#include "widgets/ui/qtext.h"
#include "widgets/ui/spinedit.h"

namespace kv::ui {

namespace {

constexpr int kFixedHeight = 378;
constexpr int kNarrowWidth = 583, kWideWidth = 630;

std::string FolderWithSeparator(const QString& dir) {
    QString d = QDir::cleanPath(dir);
    if (!d.endsWith(QLatin1Char('/'))) d += QLatin1Char('/');
    return QFile::encodeName(d).toStdString();
}

}  // namespace

TForm1::TForm1(const QString& programDir, QWidget* parent)
    : QWidget(parent, Qt::Window), programDir_(FolderWithSeparator(programDir)) {
    setWindowTitle(ToQ(KV_TEXT("Калькулятор для Отдела Кадров")));
    // The holiday calendar reads its first month from the program's folder straight away, so no
    // other folder's year file is ever read or written.
    kvCalendar1_ = std::make_unique<kvCalendar>(Today(), programDir_);
    // The window never freezes for long on a data folder that another writer holds: after a few
    // seconds the clerk is told, the marks stay in memory, and the timer tries again.
    DataLockTiming().Wait = std::chrono::seconds(3);
    kvCalendar1_->OnSaveNote = [this](const std::string& note) {
        saveNote_ = ToQ(note);
        ShowStatusNote(saveNote_);
    };

    // ---- top panel: status line, activity gauge, the spreadsheet button
    Label20 = new QLabel(this);
    // The status line cuts its text to the room it is given (ShowStatusTime): it asks for none.
    Label20->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    {
        QFont f = Label20->font();
        f.setBold(true);
        Label20->setFont(f);
    }
    Gauge1 = new QProgressBar(this);
    Gauge1->setMaximumWidth(160);
    Gauge1->setFixedHeight(16);
    Gauge1->hide();
    SpeedButton3 = new QToolButton(this);
    SpeedButton3->setToolTip(ToQ(KV_TEXT("Расчет для таблиц Excel")));
    SpeedButton3->setIcon(GlyphIcon(Glyph::Run));
    SpeedButton3->hide();
    auto* top = new QHBoxLayout;
    top->setContentsMargins(6, 2, 6, 0);
    Label20->setToolTip(ToQ(KV_TEXT("Папка данных: ")) +
                        QDir::toNativeSeparators(QFile::decodeName(programDir_.c_str())));
    top->addWidget(Label20, 1);
    top->addWidget(Gauge1);
    top->addWidget(SpeedButton3);

    // ---- the notebook
    // Every page sits in a holder of its own. The tabs come first, while the holders are empty,
    // so that the notebook measures the calculator page once rather than at every tab added.
    // The other pages are built once the window has been shown (CreatePages): the clerk sees
    // the calculator sooner.
    TN1 = new QTabWidget(this);
    for (const std::string& caption :
         {KV_TEXT("Вычисления"), KV_TEXT("Календарь"), KV_TEXT("Праздники"), KV_TEXT("Стаж")}) {
        auto* holder = new QWidget;
        auto* fill = new QVBoxLayout(holder);
        fill->setContentsMargins(0, 0, 0, 0);
        TN1->addTab(holder, ToQ(caption));
    }
    CalcPage = new CalculatorPage(*kvCalendar1_);
    TN1->widget(kPageCalc)->layout()->addWidget(CalcPage);

    // ---- bottom panel
    Label10 = new QLabel(ToQ(KV_TEXT("Правая кнопка мыши - МЕНЮ.")), this);
    Label10->setWordWrap(true);  // the holidays page's keys take two lines where one is short
    BitBtn1 = new QToolButton(this);
    BitBtn1->setIcon(GlyphIcon(Glyph::About));
    BitBtn1->setFocusPolicy(Qt::ClickFocus);
    BitBtn2 = new QPushButton(ToQ(KV_TEXT("Выйти из программы")), this);
    BitBtn2->setToolTip(ToQ(KV_TEXT("Выход из программы")));
    BitBtn2->setIcon(GlyphIcon(Glyph::Exit));
    BitBtn2->setFocusPolicy(Qt::ClickFocus);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(6, 0, 6, 4);
    bottom->addWidget(Label10, 1);
    bottom->addWidget(BitBtn2);
    bottom->addWidget(BitBtn1);

    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(2);
    frame->addLayout(top);
    frame->addWidget(TN1, 1);
    frame->addLayout(bottom);

    CalcPage->AttachShell(
        CalcPageShell{this, TN1, Label20, Gauge1, SpeedButton3, Service, &FWorkbookOpen});

    // ---- PopupMenu1: the items live on the window so that their shortcuts work on every page,
    // whether or not the menu shows them.
    PopupMenu1 = new QMenu(this);
    const auto item = [this](const QString& caption) {
        auto* a = new QAction(caption, this);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        return a;
    };
    N1 = item(ToQ(KV_TEXT("Расчет")));
    N1->setShortcut(Qt::Key_F3);
    N6 = item(ToQ(KV_TEXT("Ввод")));
    // The menu shows the first key, "Enter" as on the page's button; Return works as well.
    N6->setShortcuts({QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_Return)});
    N6->setEnabled(false);
    N9 = new QAction(this);
    N9->setSeparator(true);
    N13 = item(ToQ(KV_TEXT("Вставить пустую строку")));
    N12 = new QAction(this);
    N12->setSeparator(true);
    N10 = item(ToQ(KV_TEXT("Данные - прочитать из текстового файла")));
    N11 = item(ToQ(KV_TEXT("Результат - сохранить в текстовый файл")));
    for (QAction* a : {N1, N6, N13, N10, N11}) a->setProperty("shown", true);
    N6->setProperty("shown", false);
    N13->setProperty("shown", false);

    // F3 calculates where the clerk sees the fields and any message about them.
    connect(N1, &QAction::triggered, this, [this] {
        TN1->setCurrentIndex(kPageCalc);
        CalcPage->BitBtn3Click();
    });
    connect(N6, &QAction::triggered, this, [this] { CreatePages().Service->BitBtn8Click(); });
    connect(N10, &QAction::triggered, this, [this] { CreatePages().Service->N10Click(); });
    connect(N11, &QAction::triggered, this, [this] { CreatePages().Service->N11Click(); });
    connect(BitBtn1, &QToolButton::clicked, this, &TForm1::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm1::BitBtn2Click);
    connect(SpeedButton3, &QToolButton::clicked, CalcPage, &CalculatorPage::SpeedButton3Click);
    connect(TN1, &QTabWidget::currentChanged, this, &TForm1::PageChanged);

    Timer1 = new QTimer(this);
    Timer1->setInterval(55);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);

    // ---- FormCreate
    FFirstTick = true;
    FWorkbookOpen = false;
    FMarqueePos = 0;
    FMarqueeText =
        QStringLiteral("  ") +
        ToQ(KV_TEXT("Привет, как дела ?  ВНИМАНИЕ!  Это пробная версия, так что могут быть "
                    "ошибки. Ежели таковые обнаружатся - просьба сообщить на адрес : ")) +
        QStringLiteral(KV_MAKER_EMAIL) + QStringLiteral(".  ");
    TN1->setCurrentIndex(kPageCalc);
    shownPage_ = kPageCalc;
    TN1Change(kPageCalc);
    CalcPage->ShowToday();
    FixSpinHeight(*CalcPage->SpinEdit1);
    FServicePageHeight = 400;
    FServicePageWidth = 630;
    CalcPage->FocusFirstField();  // typing works at once
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    Timer1->start();
}

TForm1::~TForm1() {
    // The pages are destroyed after this body; they must not call into the calendar then.
    kvCalendar1_->OnChange = nullptr;
    kvCalendar1_->OnRepaint = nullptr;
    delete TN1;
    TN1 = nullptr;  // a layout event meanwhile finds no notebook
}

TForm1& TForm1::CreatePages() {
    if (HolPage) return *this;
    const auto place = [this](int index, QWidget* page) {
        TN1->widget(index)->layout()->addWidget(page);
    };
    CalPage = new CalendarPage(CalcPage->Edit1, CalcPage->Edit2);
    place(kPageCalendar, CalPage);
    HolPage = new HolidaysPage(*kvCalendar1_, CalcPage->Edit1, CalcPage->Edit2);
    place(kPageHolidays, HolPage);
    connect(HolPage, &HolidaysPage::StatusNote, this, &TForm1::ShowStatusNote);
    Service = new ServicePage;
    Service->AttachShell(ServicePageShell{this, Gauge1, &FWorkbookOpen});
    place(kPageService, Service);
    // The start values FormCreate gives them.
    HolPage->FCalendarSync = false;
    for (SpinEdit* s : {HolPage->SEDay, HolPage->SEMonth, HolPage->SEYear}) FixSpinHeight(*s);
    HolPage->Label11->clear();
    CalcPageShell shell = CalcPage->Shell();
    shell.Service = Service;
    CalcPage->AttachShell(shell);
    // The results dialog of the text batch, the program's third window.
    CalcPage->CreateTextBatchDialog();
    return *this;
}

std::string TForm1::SettingsPath() const {
    return SettingsFilePath(programDir_);
}

void TForm1::WorkbookOpened() {
    // The window stays where the clerk put it: a workbook opening is no reason to move it.
    FWorkbookOpen = true;
    SpeedButton3->show();
}

void TForm1::ShowNoteInTooltip(const QString& fullNote) {
    // The tooltip keeps the data folder's lines and the last note in full, until the next one.
    QString tip = Label20->toolTip();
    if (const qsizetype at = tip.lastIndexOf(QLatin1Char('\n') + tooltipNote_);
        !tooltipNote_.isEmpty() && at >= 0)
        tip.remove(at, tooltipNote_.size() + 1);
    tooltipNote_ = fullNote;
    if (!fullNote.isEmpty()) tip += QLatin1Char('\n') + fullNote;
    Label20->setToolTip(tip);
}

void TForm1::ShowBatchNote(const QString& note, const QString& fullNote) {
    ShowNoteInTooltip(fullNote);
    statusNote_ = note;
    statusNoteTicks_ = note.isEmpty() ? 0 : 15;
    statusNoteAlone_ = true;
    // The gauge has just been hidden: the line gets its room back before the note is fitted.
    if (layout()) layout()->activate();
    ShowStatusTime();
}

// ---- the timer

void TForm1::ShowStatusTime() {
    // A message (of the start-up, a save, a batch) has the status line to itself for a while,
    // so that as much of it shows as the line holds (a batch's note: the name of the workbook's
    // copy); the whole message stays in the tooltip until the next one.
    if (statusNoteTicks_ == 0) statusNoteAlone_ = false;
    QString text = statusNoteAlone_ ? QString() : StatusLineText(statusNoteTicks_ == 0);
    if (statusNoteTicks_ > 0) {
        --statusNoteTicks_;
        if (!text.isEmpty()) text += QStringLiteral("   ");
        const QFontMetrics metrics(Label20->font());
        const int room = Label20->contentsRect().width() - metrics.horizontalAdvance(text);
        text += metrics.elidedText(statusNote_, Qt::ElideRight, std::max(room, 0));
    }
    Label20->setText(text);
}

void TForm1::ShowStatusNote(const QString& note) {
    // The note has the line to itself while it is shown, and the tooltip has it whole.
    ShowNoteInTooltip(note);
    statusNote_ = note;
    statusNoteAlone_ = true;
    statusNoteTicks_ = 15;
    ShowStatusTime();
}

void TForm1::Timer1Timer() {
    // No tick may start while this one runs, not even under a message box it shows.
    Timer1->stop();
    ShowStatusTime();
    // Marks that could not be saved (the data folder was busy) are tried again every few
    // seconds, each time waiting only briefly.
    kvCalendar& calendar = *kvCalendar1_;
    if (calendar.HasPendingChanges() && !calendar.ReadOnly && ++pendingTicks_ >= 5) {
        pendingTicks_ = 0;
        saveNote_.clear();
        if (calendar.SavePendingChanges(true)) {
            // A save that replaced another's marks has named them: that note stays.
            if (saveNote_.isEmpty()) ShowStatusNote(ToQ(KV_TEXT("Изменения праздников сохранены")));
            if (HolPage) HolPage->ShowHolidayStatistics();
        }
    }
    // The warning that the folder is busy goes once nothing is left to save.
    if (!calendar.HasPendingChanges()) Dialogs().CloseWarning();
    if (FFirstTick) {
        CreatePages();
        FFirstTick = false;
        Timer1->setInterval(1000);
        DeferredStartUp();
    }
    ++FMarqueePos;
    CalcPage->LabelHi->setText(FMarqueeText.mid(FMarqueePos) + FMarqueeText);
    if (FMarqueePos >= FMarqueeText.size()) FMarqueePos = 0;
    if (!closing_) Timer1->start();
}

void TForm1::SetDataDirProblem(const QString& problem) {
    dataDirProblem_ = problem;
    if (problem.isEmpty()) return;
    // The clerk is told once; marks and settings then live until the window closes. The
    // holidays come from the folder's year files where it has them, else from the built-in
    // production calendar, as a first start would have written them.
    kvCalendar1_->ReadOnly = true;
    UseBuiltInCalendar(*kvCalendar1_, Today().Year);
    kvCalendar1_->LoadHolidayFile();
    Label20->setToolTip(Label20->toolTip() + QLatin1Char('\n') + problem);
}

void TForm1::DeferredStartUp() {
    HolPage->FCalendarSync = false;
    TN1->setCurrentIndex(kPageHolidays);
    CalPage->MonCal1->setSelectedDate(QDate::currentDate());
    // Mode 1 and back to 0, so the read-only states are applied although 0 is already selected.
    CalcPage->SetMode(cmDays);
    CalcPage->SetMode(cmDate2);
    kvCalendar& calendar = *kvCalendar1_;
    calendar.HolidayNameDirDays = programDir_;
    // A data folder without a settings file is started for the first time: it gets the year
    // files of the official calendar. The current year's file is made whenever it is missing.
    const bool firstStart = !FileExists(SettingsPath());
    const std::string filled = FillMissingYearFiles(calendar, firstStart, Today().Year);
    if (!filled.empty()) ShowStatusNote(ToQ(filled));
    calendar.LoadHolidayFile();
    HolPage->kvCalendar1->update();
    const Date today = Today();
    if (calendar.CalendarDate() == today)
        HolPage->kvCalendar1Change();  // the date is unchanged, but the page follows it anyway
    else
        calendar.SetCalendarDate(today);
    CalcPage->LoadCalcSettings(SettingsPath());
    HolPage->RefreshHolidayPage(true);
    FixSpinHeight(*CalcPage->SpinEdit1);
    for (SpinEdit* s : {HolPage->SEDay, HolPage->SEMonth, HolPage->SEYear}) FixSpinHeight(*s);
    TN1->setCurrentIndex(kPageCalc);
    // The keyboard goes where the restored mode reads first; a message of the calculation puts
    // it on the field the message is about.
    CalcPage->FocusFirstField();
    CalcPage->CalculateDates();
    HolPage->FCalendarSync = true;
    if (!dataDirProblem_.isEmpty())
        ShowError(this, dataDirProblem_ + QLatin1Char('\n') +
                            ToQ(KV_TEXT("Программа будет считать с праздниками встроенного "
                                        "производственного календаря (и файлов праздников "
                                        "этой папки, где они есть), но отмеченные праздники и "
                                        "настройки не будут сохранены.")));
}

// ---- pages

void TForm1::PageChanged(int index) {
    if (index != kPageCalc) CreatePages();
    TN1Change(index);
    shownPage_ = index;
}

void TForm1::ShowMenuItem(QAction* item, bool shown) {
    item->setProperty("shown", shown);
}

void TForm1::RebuildPopupMenu1() {
    PopupMenu1->clear();
    PopupMenu1->addAction(N1);
    PopupMenu1->addAction(N6);
    PopupMenu1->addAction(N9);
    PopupMenu1->addAction(N13);
    PopupMenu1->addAction(N12);
    PopupMenu1->addAction(N10);
    PopupMenu1->addAction(N11);
    // The menu lists only the items shown on this page; hiding the QAction itself would also
    // switch its shortcut off.
    for (QAction* a : PopupMenu1->actions())
        if (!a->isSeparator() && !a->property("shown").toBool()) PopupMenu1->removeAction(a);
}

void TForm1::TN1Change(int newTab) {
    ShowMenuItem(N1, true);
    for (QAction* a : {N6, N10, N11}) {
        ShowMenuItem(a, false);
        a->setEnabled(false);
    }
    if (newTab != kPageCalc) ShowMenuItem(N1, false);
    // The holidays page says how days are marked; the other pages point at the menu.
    Label10->setText(newTab == kPageHolidays
                         ? ToQ(KV_TEXT("Праздник F7/F8, рабочий день F6, сокращённый F5;\n"
                                       "МЕНЮ - правая кнопка"))
                         : ToQ(KV_TEXT("Правая кнопка мыши - МЕНЮ.")));
    Label10->setToolTip(
        newTab == kPageHolidays
            ? ToQ(KV_TEXT("F7 - праздник, F8 - снять праздник, F6 - рабочая суббота или "
                          "воскресенье, F5 - сокращённый день, F9 - норма рабочего времени; "
                          "двойной щелчок по дню ставит или снимает праздник"))
            : QString());
    // The notebook asks for the room of the page on show only: the window fits each page.
    for (int i = 0; i < TN1->count(); ++i) {
        const QSizePolicy::Policy policy =
            i == newTab ? QSizePolicy::Preferred : QSizePolicy::Ignored;
        TN1->widget(i)->setSizePolicy(policy, policy);
    }
    if (newTab == kPageService) {
        for (QAction* a : {N6, N10, N11}) {
            ShowMenuItem(a, true);
            a->setEnabled(true);
        }
        SetWindowSize(FServicePageWidth, FServicePageHeight, true);
    } else {
        if (shownPage_ == kPageService) {
            const QSize size = OuterSize();
            FServicePageHeight = size.height();
            FServicePageWidth = size.width();
        }
        if (isMaximized()) showNormal();
        SetWindowSize(newTab == kPageCalendar ? kWideWidth : kNarrowWidth, kFixedHeight, false);
    }
    RebuildPopupMenu1();
}

QSize TForm1::OuterSize() const {
    return isVisible() ? frameGeometry().size() : size();
}

void TForm1::SetWindowSize(int width, int height, bool sizeable) {
    // The fixed pages are laid out for their size: it is the client area's, the same before the
    // window is first shown (when no frame is known yet) and afterwards, so a page never shrinks
    // by the frame. The service page's size is the outer size it was left with, so the frame
    // comes off its client area.
    QSize frame(0, 0);
    if (sizeable && isVisible()) {
        frame = frameGeometry().size() - geometry().size();
        if (frame.width() < 0 || frame.height() < 0 || frame.width() > 100 || frame.height() > 100)
            frame = QSize(0, 0);
    }
    // Never smaller than the page's controls need: with a larger font or scale the window grows.
    if (QLayout* l = layout()) l->activate();
    QSize client(width - frame.width(), height - frame.height());
    client = client.expandedTo(NeededSize(client.width()));
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                            Qt::WindowCloseButtonHint;
    if (sizeable) flags |= Qt::WindowMaximizeButtonHint;
    if (windowFlags() != flags) {
        if (QWindow* native = windowHandle(); native && isVisible()) {
            // Changing the flags through the widget hides the window and shows it again, and
            // the window manager does not hand it the keyboard back: the focus and every
            // shortcut die until the clerk clicks elsewhere and back. The native window takes
            // new flags (here: the maximise box) while it stays on screen.
            overrideWindowFlags(flags);
            native->setFlags(flags);
        } else {
            setWindowFlags(flags);
        }
    }
    if (sizeable) {
        setMinimumSize(minimumSizeHint().expandedTo(QSize(200, 150)));
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(client);
    } else {
        setFixedSize(client);
    }
}

}  // namespace kv::ui
