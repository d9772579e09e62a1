/*
 * Keeps one current date and lays its month out as a page of seven columns, mapping both ways
 * between cells and days. The public setters and month steps drop what doesn't fit, then go
 * through DateChanged, which runs the virtual UpdateCalendar before OnChange, so a derived class
 * has updated itself by the time the owner is told. A new start of the week runs UpdateCalendar
 * alone, as the date stays the same.
 */
#include "holidays/monthgrid.h"

#include <algorithm>

#include "text/cp1251.h"

namespace kv {

namespace {

bool InGrid(const Date& d) {
    return d.Year >= MonthGrid::kFirstYear && d.Year <= MonthGrid::kLastYear &&
           CheckDate(d.Year, d.Month, d.Day) == kDateValid;
}

}  // namespace

int GridWeekday(int year, int month, int day) {
    DayNumber n = 0;
    if (!DateToDayNumber(year, month, day, n)) return 0;
    // Day numbers are 0 modulo 7 on Saturdays (the same count the calendar rules use).
    const int code = static_cast<int>(n % 7);
    // Remainders start at Saturday while the result starts at Monday: 0 becomes 6, 1 (Sunday)
    // becomes 7, and 2 (Monday) becomes 1.
    return code == 0 ? 6 : code == 1 ? 7 : code - 1;
}

MonthGrid::MonthGrid(Date start) : date_(InGrid(start) ? start : Today()) {}

void MonthGrid::SetCalendarDate(const Date& date) {
    if (!InGrid(date) || date == date_) return;
    date_ = date;
    DateChanged();
}

void MonthGrid::SetYear(int year) {
    if (year < kFirstYear || year > kLastYear || year == date_.Year) return;
    // Keeps date_ a real date: moving 29 February to a common year changes nothing, where
    // NextMonth and PrevMonth would cut the day instead.
    if (date_.Day > MonthLength(year, date_.Month)) return;
    date_.Year = static_cast<u16>(year);
    DateChanged();
}

void MonthGrid::SetMonth(int month) {
    if (month < 1 || month > 12 || month == date_.Month) return;
    if (date_.Day > MonthLength(date_.Year, month)) return;
    date_.Month = static_cast<u16>(month);
    DateChanged();
}

void MonthGrid::SetDay(int day) {
    if (day < 1 || day > DaysThisMonth() || day == date_.Day) return;
    date_.Day = static_cast<u16>(day);
    DateChanged();
}

void MonthGrid::SetStartOfWeek(int weekday) {
    if (weekday < 1 || weekday > 7 || weekday == startOfWeek_) return;
    startOfWeek_ = weekday;
    UpdateCalendar();
}

bool MonthGrid::NextMonth() {
    int year = date_.Year, month = date_.Month + 1;
    if (month > 12) {
        month = 1;
        ++year;
    }
    if (year > kLastYear) return false;
    // The cut day is what later steps start from: 31 January goes to 28 or 29 February, then to
    // that same day of March.
    const int day = std::min<int>(date_.Day, MonthLength(year, month));
    date_ = Date{static_cast<u16>(year), static_cast<u16>(month), static_cast<u16>(day)};
    DateChanged();
    return true;
}

bool MonthGrid::PrevMonth() {
    int year = date_.Year, month = date_.Month - 1;
    if (month < 1) {
        month = 12;
        --year;
    }
    if (year < kFirstYear) return false;
    const int day = std::min<int>(date_.Day, MonthLength(year, month));
    date_ = Date{static_cast<u16>(year), static_cast<u16>(month), static_cast<u16>(day)};
    DateChanged();
    return true;
}

int MonthGrid::FirstCellOffset() const {
    // Adding 7 keeps the remainder from going negative. With the 1st on a Wednesday (3) and weeks
    // starting on Sunday (7), (3 - 7 + 7) % 7 puts it in column 3.
    return (GridWeekday(date_.Year, date_.Month, 1) - startOfWeek_ + 7) % 7;
}

std::string MonthGrid::CellText(int column, int row) const {
    static const std::string kNames[7] = {KV_TEXT("Пн"), KV_TEXT("Вт"), KV_TEXT("Ср"),
                                          KV_TEXT("Чт"), KV_TEXT("Пт"), KV_TEXT("Сб"),
                                          KV_TEXT("Вс")};
    if (column < 0 || column > 6 || row < 0 || row > 6) return {};
    if (row == 0) return kNames[(startOfWeek_ - 1 + column) % 7];
    const int day = DayAtCell(column, row);
    return day > 0 ? std::to_string(day) : std::string();
}

int MonthGrid::DayAtCell(int column, int row) const {
    if (column < 0 || column > 6 || row < 1 || row > 6) return 0;
    // With an offset of 3, column 3 of row 1 gives day 1 and column 2 gives 0, which is an empty
    // cell.
    const int day = (row - 1) * 7 + column - FirstCellOffset() + 1;
    return day >= 1 && day <= DaysThisMonth() ? day : 0;
}

bool MonthGrid::CellOfDay(int day, int& column, int& row) const {
    if (day < 1 || day > DaysThisMonth()) return false;
    // The inverse of DayAtCell. The offset is at most 6 and the day at most 31, so the index ends
    // at 36 and row 6 is enough for any month.
    const int index = FirstCellOffset() + day - 1;
    column = index % 7;
    row = index / 7 + 1;
    return true;
}

void MonthGrid::UpdateCalendar() {
    Repaint();
}

void MonthGrid::Repaint() {
    if (OnRepaint) OnRepaint();
}

void MonthGrid::ChangeDate(const Date& date) {
    if (InGrid(date)) date_ = date;
}

void MonthGrid::DateChanged() {
    UpdateCalendar();
    if (OnChange) OnChange();
}

}  // namespace kv
