// The official production calendar: the built-in table (generated at build time from
// data/ru-production-calendar.tsv), the Labour Code's rule for the years after it, and the
// filling of a year file's lines with either.

#include "prodcal/officialcalendar.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "calendar/date.h"
#include "holidays/daymask.h"
#include "holidays/monthgrid.h"
#include "text/cp1251.h"
#include "text/textfile.h"

namespace kv {

namespace {

struct TableMonth {
    std::uint16_t Year;
    std::uint8_t Month;
    MonthHolidays Holidays;
    MonthHolidays Working;
    MonthHolidays Shortened;
};

constexpr TableMonth kTable[] = {
#include "prodcal/officialtable.inc"
};

constexpr int kTableFirst = std::begin(kTable)->Year;
constexpr int kTableLast = (std::end(kTable) - 1)->Year;

MonthHolidays Bit(int day) {
    return MonthHolidays{1} << day;
}

// The Labour Code's holidays (month, day), in date order.
constexpr int kLabourHolidays[][2] = {{1, 1}, {1, 2},  {1, 3}, {1, 4}, {1, 5}, {1, 6},  {1, 7},
                                      {1, 8}, {2, 23}, {3, 8}, {5, 1}, {5, 9}, {6, 12}, {11, 4}};

void LabourCodeMarks(int year, YearMarks& marks) {
    for (const auto& [month, day] : kLabourHolidays) marks[month].Holidays |= Bit(day);
    for (const auto& [month, day] : kLabourHolidays) {
        // Only a decree moves the January holidays.
        if (month == 1 || WeekdayNumber(day, month, year) < 6) continue;
        Date d{static_cast<u16>(year), static_cast<u16>(month), static_cast<u16>(day)};
        for (DayNumber n = DateToDayNumber(d) + 1;; ++n) {
            DayNumberToDate(n, d);
            if (d.Year != year) break;  // none of the dates is near the year's end
            if (WeekdayNumber(d.Day, d.Month, d.Year) >= 6) continue;
            if (marks[d.Month].Holidays & Bit(d.Day)) continue;
            marks[d.Month].Holidays |= Bit(d.Day);
            break;
        }
    }
    // The working day right before a holiday of the list is an hour shorter; so is 31 December,
    // the eve of 1 January. An eve that is itself a day off (a Sunday before a Monday holiday, a
    // holiday before the next) is not shortened.
    const auto shorten = [&](const Date& eve) {
        if (eve.Year != year) return;
        const MonthMarks& m = marks[eve.Month];
        const bool working = WeekdayNumber(eve.Day, eve.Month, eve.Year) < 6
                                 ? !(m.Holidays & Bit(eve.Day))
                                 : (m.Working & Bit(eve.Day)) != 0;
        if (working) marks[eve.Month].Shortened |= Bit(eve.Day);
    };
    for (const auto& [month, day] : kLabourHolidays) {
        Date eve;
        DayNumberToDate(DateToDayNumber(Date{static_cast<u16>(year), static_cast<u16>(month),
                                             static_cast<u16>(day)}) -
                            1,
                        eve);
        shorten(eve);
    }
    shorten(Date{static_cast<u16>(year), 12, 31});
}

}  // namespace

int OfficialFirstYear() {
    return kTableFirst;
}
int OfficialLastYear() {
    return kTableLast;
}

bool IsLabourCodeHoliday(int month, int day) {
    for (const auto& [m, d] : kLabourHolidays)
        if (m == month && d == day) return true;
    return false;
}

OfficialSource OfficialYearMarks(int year, YearMarks& marks) {
    marks = {};
    if (year < kTableFirst || year > MonthGrid::kLastYear) return OfficialSource::None;
    if (year > kTableLast) {
        LabourCodeMarks(year, marks);
        return OfficialSource::LabourCode;
    }
    for (const TableMonth& m : kTable)
        if (m.Year == year) marks[m.Month] = {m.Holidays, m.Working, m.Shortened};
    return OfficialSource::Table;
}

void FillYearLines(HolidayList& lines, int year, const YearMarks& official, bool keep) {
    const YearMarks own = ReadYearMarks(lines, year);
    for (int month = 1; month <= 12; ++month) {
        MonthMarks marks = official[month];
        if (keep) {
            // A day the file marks in any way keeps exactly its marks.
            const MonthMarks& mine = own[month];
            const MonthHolidays taken = mine.Holidays | mine.Working | mine.Shortened;
            marks.Holidays = mine.Holidays | (marks.Holidays & ~taken);
            marks.Working = mine.Working | (marks.Working & ~taken);
            marks.Shortened = mine.Shortened | (marks.Shortened & ~taken);
        }
        PutMonthMarks(lines, static_cast<u16>(month), marks);
    }
}

FillOutcome FillYearFile(const std::string& path, int year, bool keep, bool onlyIfAbsent) {
    FillOutcome outcome;
    YearMarks official;
    const OfficialSource source = OfficialYearMarks(year, official);
    if (source == OfficialSource::None) {
        outcome.Error = KV_TEXT("Нет данных производственного календаря за ") +
                        std::to_string(year) + KV_TEXT(" год");
        return outcome;
    }
    // The file as it is when the lock is taken: marks another writer saved a moment ago stay.
    bool filled = false;
    const YearFileUpdate update =
        UpdateYearFile(path, [&](HolidayList& lines, YearFileState found) {
            if (onlyIfAbsent && found != YearFileState::Absent) return;
            FillYearLines(lines, year, official, keep);
            filled = true;
        });
    if (!update.Ok) {
        outcome.Busy = update.Busy;
        outcome.Error = update.Error;
        return outcome;
    }
    outcome.Ok = true;
    if (filled) outcome.Source = source;
    return outcome;
}

std::string FillMessage(int year, const FillOutcome& outcome) {
    if (!outcome.Ok) return outcome.Error;
    const std::string y = std::to_string(year);
    // After the table there are no working days to fill, only the Labour Code's holidays.
    if (outcome.Source == OfficialSource::LabourCode)
        return KV_TEXT("Праздники за ") + y +
               KV_TEXT(
                   " год заполнены по Трудовому кодексу (переносы выходных дней за этот год "
                   "ещё не известны)");
    return KV_TEXT("Праздники, рабочие и сокращённые дни за ") + y +
           KV_TEXT(" год заполнены по производственному календарю");
}

}  // namespace kv
