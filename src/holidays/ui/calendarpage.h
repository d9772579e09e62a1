#pragma once
// Page "Календарь" of the main window: a month calendar whose date can be carried into the
// calculator's Date1 or Date2, or set from them or from today.

#include <QWidget>

class QCalendarWidget;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kv::ui {

class CalendarPage : public QWidget {
    Q_OBJECT
  public:
    // date1 and date2 are the calculator's date fields.
    CalendarPage(QLineEdit* date1, QLineEdit* date2, QWidget* parent = nullptr);

    void BitBtn4Click();  // the calendar to today
    void BitBtn5Click();  // the calendar to Date1
    void BitBtn6Click();  // the calendar to Date2
    void Button1Click();  // the calendar's date into Date1
    void Button2Click();  // the calendar's date into Date2
    void MonCal1Click();  // the birthday greeting

    QCalendarWidget* MonCal1;
    QGroupBox* GroupBox2;
    QPushButton* Button1;
    QPushButton* Button2;
    QLabel* Label8;
    QPushButton* BitBtn4;
    QPushButton* BitBtn5;
    QPushButton* BitBtn6;

  private:
    // The calendar to the date in a date field, or the error message that starts so.
    void ShowFieldDate(QLineEdit* field, const QString& messageStart);

    QLineEdit* date1_;
    QLineEdit* date2_;
};

// Beeps and shows the author's birthday greeting when the day and month are the configured ones.
void GreetOnBirthday(QWidget* parent, int day, int month);

}  // namespace kv::ui
