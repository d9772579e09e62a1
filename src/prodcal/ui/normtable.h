#pragma once
// The production calendar of the holidays page's year as a personnel department knows it: for
// each month, quarter, half-year and the year, the calendar days, working days, days off,
// shortened days and the working-time norm of 40, 36 and 24 hours and of one week length the
// clerk chooses (kept in the settings file). Below it a period line (from a date to a date)
// with its working days and norms. Copy puts the table on the clipboard for a spreadsheet;
// Печать (Ctrl+P) shows the print preview of the year's calendar page.

#include <QDialog>
#include <array>
#include <string>

#include "holidays/kvcalendar.h"
#include "prodcal/worknorm.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;
class QTableWidget;

namespace kv::ui {

class NormTableDialog : public QDialog {
    Q_OBJECT
  public:
    // Counts over calendar's year files (its displayed year); the chosen week length is read
    // from, and written back to, the settings file of the calendar's folder.
    NormTableDialog(kvCalendar& calendar, QWidget* parent = nullptr);

    int Year() const { return year_; }
    // The week lengths of the norm columns: 40, 36, 24 and the clerk's.
    std::array<int, 4> Weeks() const;

    // Recounts the year's table; false (and a message) when a year file cannot be read.
    bool FillTable();
    // Counts the period of the two fields; a bad date or a period the wrong way round gives a
    // message and leaves the fields as typed.
    void CountPeriod();
    // The table as tab-separated lines with decimal commas, the window's title (which names
    // the year) and a header line first.
    QString TableText() const;
    void CopyTable();

    // ---- controls
    QTableWidget* Table;
    QSpinBox* OwnWeek;    // the clerk's week length, 1..40
    QLineEdit* FromEdit;  // the period: from
    QLineEdit* ToEdit;    //   to
    QPushButton* CountButton;
    QLabel* PeriodResult;  // the period's days and norms
    QLabel* MissingNote;   // years counted without holidays (no year file)
    QPushButton* CopyButton;
    QPushButton* PrintButton;
    QPushButton* CloseButton;
    QLabel* CopyNote;  // says for a moment that the table was copied

  protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Opens where the clerk left the window, at the size given it then; the first time as large
    // as the table (on this screen).
    void PlaceWindow();
    void OwnWeekChanged();
    void ShowMissing();
    std::string SettingsPath() const;

    kvCalendar& calendar_;
    int year_;
    int storedWeek_;
    std::array<int, 4> storedPlace_{};  // left, top, width, height; 0 where none is stored
    QTimer* copyNoteTimer_;
    std::string tableMissing_, periodMissing_;  // years without a file, as runs
};

// "1780,6": hours from tenths with a decimal comma, ",0" dropped.
QString HoursWithComma(std::int64_t tenths);

}  // namespace kv::ui
