#pragma once
// The main window: a notebook of four pages (calculations, calendar, holidays, length of
// service), the status line above it, the about and exit buttons below, the window's pop-up menu
// whose shortcuts work on every page, and the one-second timer whose first tick finishes the
// start-up once the window is shown.

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "holidays/kvcalendar.h"
#include "pagekit/ui/sheetrun.h"

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;
class QToolButton;

namespace kv::ui {

class CalculatorPage;
class CalendarPage;
class HolidaysPage;
class ServicePage;
class TAboutBox;

class TForm1 : public QWidget, public SheetRunOwner {
    Q_OBJECT
  public:
    // programDir is the folder of the settings file and the holiday year files (the program's
    // own folder; a test gives a folder of its own).
    explicit TForm1(const QString& programDir, QWidget* parent = nullptr);
    ~TForm1() override;

    // Why the data folder cannot be written (empty when it can): said once the window is up, and
    // then nothing is written there.
    void SetDataDirProblem(const QString& problem);

    // Gives the about box that BitBtn1 shows; it is built when first asked for.
    void SetAboutBox(std::function<TAboutBox*()> aboutBox) { aboutBox_ = std::move(aboutBox); }

    // The folder with its trailing separator, as the file system spells it.
    const std::string& ProgramDir() const { return programDir_; }
    std::string SettingsPath() const override;
    kvCalendar& Calendar() { return *kvCalendar1_; }

    // ---- window state
    bool FFirstTick = true;  // the deferred start-up has not run yet
    QString FMarqueeText;    // the greeting that scrolls along the calculator page
    int FMarqueePos = 0;     // characters of the greeting scrolled out
    int FServicePageHeight = 400;
    int FServicePageWidth = 630;
    bool FWorkbookOpen = false;  // a workbook has been opened in this run

    // Builds the calendar, holidays and service pages, once; the first tick does it at the
    // latest. Returns the window.
    TForm1& CreatePages();

    // ---- the worksheet run's owner
    bool WorkbookOpen() const override { return FWorkbookOpen; }
    // Shows SpeedButton3; the window stays where it is.
    void WorkbookOpened() override;
    QProgressBar* BatchGauge() const override { return Gauge1; }
    void ShowBatchNote(const QString& note, const QString& fullNote) override;

    // ---- handlers
    void Timer1Timer();
    // Runs for every change of the notebook's page, with the page about to be shown.
    void TN1Change(int newTab);
    void BitBtn1Click();
    void BitBtn2Click();
    // Asks whether to save a changed protocol (Отмена keeps the window open), then writes the
    // calculator's choices and the "Version" record. False when the window stays open.
    bool FormCloseQuery();

    // ---- controls
    QLabel* Label20;                  // status line
    QProgressBar* Gauge1;             // activity gauge of the spreadsheet batches, hidden
    QToolButton* SpeedButton3;        // "Расчет для таблиц Excel", hidden
    QTabWidget* TN1;                  // the notebook
    CalculatorPage* CalcPage;         // page 0 "Вычисления"
    CalendarPage* CalPage = nullptr;  // page 1 "Календарь" (built by CreatePages)
    HolidaysPage* HolPage = nullptr;  // page 2 "Праздники"
    ServicePage* Service = nullptr;   // page 3 "Стаж"
    QLabel* Label10;
    QToolButton* BitBtn1;  // about
    QPushButton* BitBtn2;  // exit
    QMenu* PopupMenu1;     // holds the items shown on the current page
    QAction* N1;           // "Расчет", F3
    QAction* N6;           // "Ввод", Enter
    QAction* N13;          // "Вставить пустую строку", never shown
    QAction* N10;  // "Данные - прочитать из текстового файла"
    QAction* N11;  // "Результат - сохранить в текстовый файл"
    QTimer* Timer1;

  protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    // The pages in the order of their tabs.
    static constexpr int kPageCalc = 0, kPageCalendar = 1, kPageHolidays = 2, kPageService = 3;
    void DeferredStartUp();
    void PageChanged(int index);
    // Shows or hides a menu item; a hidden item keeps answering its shortcut while enabled.
    void ShowMenuItem(QAction* item, bool shown);
    void RebuildPopupMenu1();
    // The window's size: the client area's for the fixed pages, which cannot be resized; the
    // outer size for the service page, which can, with a maximise box.
    void SetWindowSize(int width, int height, bool sizeable);
    QSize OuterSize() const;
    // The window grows to what the page on show needs when its controls grow.
    void FitToContent();
    // What the page on show needs at that width of the window.
    QSize NeededSize(int width) const;
    void ShowStatusTime();
    // A message that has the status line to itself for a while; its whole text stays in the
    // line's tooltip until the next message.
    void ShowStatusNote(const QString& note);
    void ShowNoteInTooltip(const QString& fullNote);

    std::string programDir_;
    QString dataDirProblem_;
    std::unique_ptr<kvCalendar> kvCalendar1_;
    std::function<TAboutBox*()> aboutBox_;
    int shownPage_ = 0;
    bool activated_ = false;
    bool painted_ = false;  // the window has been painted once
    bool closing_ = false;
    QAction* N9;  // separators
    QAction* N12;
    QString statusNote_;            // a start-up or batch message shown in the status line
    int statusNoteTicks_ = 0;       // for so many more timer ticks
    bool statusNoteAlone_ = false;  // the note is shown without the date
    QString tooltipNote_;           // the last note in full, as the status line's tooltip has it
    int pendingTicks_ = 0;          // ticks since unsaved marks were last tried
    QString saveNote_;              // what the last save said of the marks it replaced
};

}  // namespace kv::ui
