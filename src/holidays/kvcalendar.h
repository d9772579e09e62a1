#pragma once
// The holiday calendar: a month grid that knows the holidays of the displayed month, keeps them
// in one small text file per year ("YE2024.ckv"), and counts and steps over rest days and
// holidays across months and years.

#include <cstdint>
#include <string>
#include <vector>

#include "holidays/monthgrid.h"

namespace kv {

using HolidayList = std::vector<std::string>;  // the lines of one year file, in file order
using MonthHolidays = std::uint32_t;           // bit d set: day d is a holiday (d = 1..31)

struct RgbColor {
    std::uint8_t R = 0, G = 0, B = 0;
    friend constexpr bool operator==(const RgbColor&, const RgbColor&) = default;
};

// The days that do not count when stepping.
enum DaySkipFlags : unsigned {
    SkipNone = 0,
    SkipSaturdays = 2,
    SkipSundays = 4,
    SkipHolidays = 8,
};

struct DayCounts {
    std::int32_t WorkDays = 0;  // Monday..Friday, holidays included
    std::int32_t Saturdays = 0;
    std::int32_t Sundays = 0;
    std::int32_t Holidays = 0;
    std::int32_t HolidaysOnWorkDays = 0;
    std::int32_t HolidaysOnSaturdays = 0;
    std::int32_t HolidaysOnSundays = 0;
    friend constexpr bool operator==(const DayCounts&, const DayCounts&) = default;
};

// How a grid cell is to be painted.
struct CellDrawState {
    bool Selected = false;
    bool Focused = false;
    bool Fixed = false;
};
struct CellLook {
    bool BaseLook = true;  // header, empty, selected or plain weekday cell: the grid's own look
    RgbColor Brush;        // background when BaseLook is false
    RgbColor Font;         // text colour when BaseLook is false
};

class kvCalendar : public MonthGrid {
public:
    explicit kvCalendar(Date start = Today());
    ~kvCalendar() override;

    // ---- published properties
    RgbColor HolidayColor{255, 255, 255};
    RgbColor HolidayBkColor{255, 0, 0};
    std::string HolidayNameDirDays;  // folder of the year files; empty: the current folder
    std::string HolidayFileExtDays;  // extension; empty means "ckv"
    bool HolidayYesAutoSaveToFile = true;
    RgbColor SaturdayColor{0, 0, 0};
    RgbColor SaturdayBkColor{255, 255, 255};
    RgbColor SundayColor{255, 0, 0};
    RgbColor SundayBkColor{255, 255, 255};
    std::function<void()> BeforeUpDate;

    // Colour setters that repaint only on a real change.
    void SetHolidayColor(RgbColor c);
    void SetHolidayBkColor(RgbColor c);
    void SetSaturdayColor(RgbColor c);
    void SetSaturdayBkColor(RgbColor c);
    void SetSundayColor(RgbColor c);
    void SetSundayBkColor(RgbColor c);

    // ---- year files
    std::string HolidayFileName(u16 year);
    std::string HolidayFilePath(u16 year);
    void LoadHolidayFile();
    bool ReadMonthHolidays(u16 month);
    bool WriteMonthHolidays(u16 month);
    // False while counting, or when the year file could not be read (it is then never
    // overwritten), or when writing failed (LastError() says why).
    bool SaveHolidayFile();
    // The last file error in words (code page 1251), empty when the last file access went well.
    const std::string& LastError() const { return lastError_; }

    const HolidayList& Lines() const { return holidayList_; }
    MonthHolidays Holidays() const { return monthHolidays_; }
    u16 LoadedYear() const { return loadedYear_; }
    u16 LoadedMonth() const { return loadedMonth_; }
    bool Counting() const { return counting_; }

    // ---- holidays of the displayed month
    bool IsHoliday(u16 day) const;
    bool AddHoliday(u16 day);
    bool RemoveHoliday(u16 day);
    bool MarkSelectedDay();
    bool UnmarkSelectedDay();
    // Lower-case weekday name of the current date, or empty before 1583.
    std::string DayOfWeekName() const;

    // ---- painting: the colours of a cell (pure; the widget paints with them)
    CellLook DrawCell(int column, int row, const CellDrawState& state) const;

    // ---- counting
    DayCounts CountDays(int fromDay, int toDay) const;
    DayCounts CountMonthDays() const;
    bool AddDaysSkipping(unsigned flags, u16 year, u16 month, u16 day, std::int32_t n,
                         Date& result);
    bool SubtractDaysSkipping(unsigned flags, u16 year, u16 month, u16 day, std::int32_t n,
                              Date& result);
    DayCounts CountDaysInRange(u16 year1, u16 month1, u16 day1, u16 year2, u16 month2,
                               u16 day2);

protected:
    void UpdateCalendar() override;

private:
    // (implementation detail: declared by the implementer)
    struct Impl;
    HolidayList holidayList_;
    MonthHolidays monthHolidays_ = 0;
    u16 loadedYear_ = 0;
    u16 loadedMonth_ = 0;
    bool counting_ = false;
    bool listUnreadable_ = false;  // the loaded year's file exists but could not be read
    std::string lastError_;
};

}  // namespace kv
