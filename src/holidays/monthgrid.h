#pragma once
// A month grid without pixels: the current date, the setters with their rules, next/previous
// month steps and the texts of the 7 x 7 cells (a header row of weekday names, then six weeks).
// The holiday calendar derives from it; a Qt widget paints it.

#include <functional>
#include <string>

#include "calendar/clock.h"
#include "calendar/date.h"

namespace kv {

// 1 Monday .. 7 Sunday for any year of the grid, counted back over the Gregorian rules (the
// grid lays out every month the same way; the calendar rules give no weekday before 1583).
// 0 for a month outside 1..12.
int GridWeekday(int year, int month, int day);

class MonthGrid {
  public:
    static constexpr int kFirstYear = 1;  // the range of years the grid can show
    static constexpr int kLastYear = 9999;

    explicit MonthGrid(Date start = Today());
    virtual ~MonthGrid() = default;
    MonthGrid(const MonthGrid&) = delete;
    MonthGrid& operator=(const MonthGrid&) = delete;

    Date CalendarDate() const { return date_; }
    // Sets the whole date; an invalid date, one outside the grid's years or the current date is
    // ignored. Like every change of the date it runs UpdateCalendar() and then OnChange.
    void SetCalendarDate(const Date& date);

    int Year() const { return date_.Year; }
    int Month() const { return date_.Month; }
    int Day() const { return date_.Day; }
    // Each ignores values below 1, a month above 12, a day above the length of the displayed
    // month, a year outside the grid's years and the current value. Setting a month or year that
    // lacks the current day is ignored too (owners set the day to 1 first).
    void SetYear(int year);
    void SetMonth(int month);
    void SetDay(int day);

    int StartOfWeek() const { return startOfWeek_; }  // 1 Monday .. 7 Sunday
    void SetStartOfWeek(int weekday);

    // Keep the day of the month, cut to the length of the new month. False past the grid's years.
    bool NextMonth();
    bool PrevMonth();

    int DaysThisMonth() const { return MonthLength(date_.Year, date_.Month); }

    // Row 0 is the header (short weekday names from StartOfWeek); rows 1..6 hold day numbers or
    // an empty text outside the month. Texts are code page 1251.
    std::string CellText(int column, int row) const;
    // The day shown in a cell, or 0 for a header or empty cell.
    int DayAtCell(int column, int row) const;
    // The cell of a day of the displayed month.
    bool CellOfDay(int day, int& column, int& row) const;

    // The owner's change notification, raised after every change of the date.
    std::function<void()> OnChange;
    // The painter's hook: the layout or the colours changed and the grid should be repainted.
    std::function<void()> OnRepaint;

  protected:
    // Runs after every change of the date or of StartOfWeek (then OnChange follows a change of
    // the date); the base only asks for a repaint.
    virtual void UpdateCalendar();
    void Repaint();
    // Changes the date without a view update or a notification (an invalid date is ignored).
    void ChangeDate(const Date& date);

  private:
    void DateChanged();
    int FirstCellOffset() const;  // column of the 1st in the first week row

    Date date_;
    int startOfWeek_ = 1;
};

}  // namespace kv
