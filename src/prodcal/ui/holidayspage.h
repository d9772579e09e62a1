#pragma once
// Page "Праздники" of the main window: the holiday calendar kvCalendar1 with spin edits for its
// day, month and year, the chosen date in words, the month's statistics, and the carry buttons
// into the calculator's dates. F7 and F8 mark and unmark the selected day as a holiday, F6 sets
// and clears a Saturday's or Sunday's working-day mark, F5 a day's shortened-day mark, each
// writing the year file at once; F2 goes to today; N8 fills the displayed year from the official
// production calendar; F9 (and Button5) opens the year's table of working time. "Загрузить
// календарь…" (Ctrl+O) imports a published calendar file, "Печать…" (Ctrl+P) prints the year.

#include <QWidget>

#include "holidays/kvcalendar.h"

class QAction;
class QFileSystemWatcher;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;

namespace kv::ui {

class MonthGridWidget;
class SpinEdit;

class HolidaysPage : public QWidget {
    Q_OBJECT
  public:
    // date1 and date2 are the calculator's date fields that the carry buttons write.
    HolidaysPage(kvCalendar& calendar, QLineEdit* date1, QLineEdit* date2,
                 QWidget* parent = nullptr);
    ~HolidaysPage() override;

    kvCalendar& Calendar() { return calendar_; }

    // While false the spin edits do not move the calendar: the window clears it while it writes
    // them itself, and from its creation until the end of the deferred start-up.
    bool FCalendarSync = false;
    DayCounts FMonthCounts;  // the statistics last shown

    // Edit3, the spin edits (when setSpinEdits), Label11 and the statistics for the calendar's
    // date. The spin edits are written with FCalendarSync off.
    void RefreshHolidayPage(bool setSpinEdits = false);
    void ShowHolidayStatistics();
    // The spin edits take the calendar's day, month and year.
    void SetSpinEdits();
    // Shows what another window or program saved into the displayed year's file since it was
    // read, the clerk's unsaved marks on top: the window calls it when it gets the focus back,
    // and a file watcher (where the platform has one) whenever the file or its folder changes.
    void CheckForOutsideChanges();

    // ---- handlers
    void kvCalendar1Change();
    void SEDayChange();
    void SEMonthChange();
    void SEYearChange();
    void N2Click();      // F7: mark the selected day
    void N3Click();      // F8: unmark it
    void N5Click();      // F2: today
    void N6Click();      // F6: set or clear the selected day's working-day mark (weekends)
    void N8Click();      // fill the displayed year with the official marks
    void N4Click();      // F5: set or clear the selected day's shortened-day mark (working days)
    void N9Click();      // F9: the displayed year's table of working time
    void ImportClick();  // Ctrl+O: load a published calendar file
    void PrintClick();   // Ctrl+P: the print preview of the displayed year
    void Button3Click();
    void Button4Click();

    // ---- controls
    QLineEdit* Edit3;
    SpinEdit* SEDay;
    SpinEdit* SEMonth;
    SpinEdit* SEYear;
    QLabel* Label11;
    MonthGridWidget* kvCalendar1;
    QGroupBox* GroupBox3;
    QLabel* Edit4;   // working days without the holidays on them
    QLabel* Edit5;   // Saturdays
    QLabel* Edit6;   // Sundays
    QLabel* Edit7;   // holidays
    QLabel* Edit8;   // holidays on working days
    QLabel* Edit9;   // holidays on Saturdays
    QLabel* Edit10;  // holidays on Sundays
    QLabel* Edit11;  // Saturdays and Sundays that are working days
    QLabel* Edit12;  // shortened working days
    QLabel* Edit13;  // the month's norm of a 40-hour week
    QGroupBox* GroupBox4;
    QPushButton* Button3;
    QPushButton* Button4;
    QPushButton* Button5;    // the table of working time
    QGroupBox* CalendarBox;  // the production calendar: loading a file, printing the year
    QPushButton* ImportButton;
    QPushButton* PrintButton;
    QMenu* PopupMenu3;
    QAction* N2;
    QAction* N3;
    QAction* N5;
    QAction* N6;
    QAction* N8;
    QAction* N4;
    QAction* N9;
    QAction* ImportAction;
    QAction* PrintAction;

  signals:
    // A note for the window's status line: why a key did nothing (code page 1251 turned into
    // text).
    void StatusNote(const QString& note);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // Before the year's table or page: a displayed year without a year file that the official
    // calendar knows is offered to be filled from it (as N8 fills, keeping any marks).
    void OfferFillOfMissingYear();
    // "28.12 - воскресенье", "31.12 - праздник": the selected day for a note.
    QString SelectedDayText() const;
    // Shows the model's file error, if the last file access failed.
    void ReportFileError();
    // Points the file watcher at the displayed year's file and its folder.
    void WatchYearFile();

    QFileSystemWatcher* watcher_;
    QTimer* watchDelay_;  // a save is several file events: one look after the last
    // The spin edits show the calendar's date again, in place of a text it could not take.
    void RestoreSpinEdits();

    kvCalendar& calendar_;
    QLineEdit* date1_;
    QLineEdit* date2_;
    int shownMonthKey_ = 0;  // year * 100 + month of the last change seen
};

// "5, Май, 2024": the day, the month's name and the year, as Edit3 shows a date.
QString HolidayDateText(int day, int month, int year);

}  // namespace kv::ui
