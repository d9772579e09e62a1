// The holiday calendar as a control: construction and destruction, the month change that saves
// and loads, marking, colours and the look of each cell.

#include <gtest/gtest.h>

#include "holiday_fixture.h"
#include "text/cp1251.h"

namespace kv {
namespace {

using testing::Days;
using Control = testing::HolidayFolder;

// The inner braces matter: the calendar is destroyed at their end, and that is when the added 9th
// reaches the file. Inside them the file still reads "03:> 8", because AddHoliday changes only the
// lines in memory.
TEST_F(Control, ConstructionReadsTheMonthAndDestructionSavesIt) {
    Write("YE2024.ckv", "03:> 8\r\n");
    {
        kvCalendar cal(Date{2024, 3, 20}, Dir());
        EXPECT_EQ(cal.CalendarDate(), (Date{2024, 3, 20}));
        EXPECT_EQ(cal.StartOfWeek(), 1);
        EXPECT_EQ(cal.Holidays(), Days({8}));
        EXPECT_EQ(cal.LoadedYear(), 2024);
        EXPECT_EQ(cal.LoadedMonth(), 3);
        EXPECT_TRUE(cal.HolidayYesAutoSaveToFile);
        EXPECT_FALSE(cal.Counting());
        cal.AddHoliday(9);
        EXPECT_EQ(Read("YE2024.ckv"), "03:> 8\r\n");
    }
    EXPECT_EQ(Read("YE2024.ckv"), "03:> 8 9\r\n");
}

// May 31 has no counterpart in June, so the selected day falls back to the 30th. May has no line
// in the file yet, so its new line goes after June's, and the save must not lose the June line
// that is read next.
TEST_F(Control, LeavingTheLast31stSavesMayAndReadsJuneFromTheSameFile) {
    Write("YE2024.ckv", "06:> 12\r\n");
    auto cal = Open(Date{2024, 5, 31});
    int updates = 0, changes = 0;
    cal->BeforeUpDate = [&] { ++updates; };
    cal->OnChange = [&] {
        ++changes;
        // Checked inside the callback, because after NextMonth returns the two months would agree
        // even if OnChange had fired before the load.
        EXPECT_EQ(cal->LoadedMonth(), cal->Month());  // the owner hears after the load
    };
    cal->MarkSelectedDay();
    EXPECT_EQ(updates, 1);  // marking repaints through the view update
    EXPECT_TRUE(cal->NextMonth());
    EXPECT_EQ(cal->CalendarDate(), (Date{2024, 6, 30}));
    EXPECT_EQ(updates, 2);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Read("YE2024.ckv"), "06:> 12\r\n05:> 31\r\n");
    EXPECT_EQ(cal->Holidays(), Days({12}));
}

// Leaving December must save under the old year before the new one is loaded. YE2023.ckv does not
// exist at first and is created by that save, while YE2024.ckv is only read and keeps its bytes.
TEST_F(Control, DecemberToJanuaryWritesOneYearAndReadsTheNext) {
    Write("YE2024.ckv", "01:> 1 2 7\r\n");
    auto cal = Open(Date{2023, 12, 31});
    cal->AddHoliday(30);
    EXPECT_TRUE(cal->NextMonth());
    EXPECT_EQ(Read("YE2023.ckv"), "12:> 30\r\n");
    EXPECT_EQ(cal->Holidays(), Days({1, 2, 7}));
    EXPECT_EQ(cal->LoadedYear(), 2024);
    // The lines held in memory are now those of the new year's file, so a later save cannot carry
    // December's line into it.
    EXPECT_EQ(cal->Lines(), HolidayList{"01:> 1 2 7"});
    EXPECT_EQ(Read("YE2024.ckv"), "01:> 1 2 7\r\n");
}

// Refused calls return false and leave the repaint count alone; each real change adds one. The
// four at the end are the 5th added, the 30th marked, the 30th unmarked and the 5th removed.
TEST_F(Control, MarkingChecksTheDayAndRewritesTheLineAtOnce) {
    auto cal = Open(Date{2024, 4, 30});  // April has 30 days
    int repaints = 0;
    cal->OnRepaint = [&] { ++repaints; };
    EXPECT_FALSE(cal->AddHoliday(31));
    EXPECT_FALSE(cal->AddHoliday(0));
    EXPECT_FALSE(cal->RemoveHoliday(5));  // not a holiday
    EXPECT_EQ(repaints, 0);
    EXPECT_TRUE(cal->AddHoliday(5));
    EXPECT_EQ(cal->Lines(), HolidayList{"04:> 5"});
    EXPECT_EQ(repaints, 1);
    EXPECT_FALSE(cal->AddHoliday(5));  // already marked: no change, no repaint
    EXPECT_EQ(repaints, 1);
    EXPECT_TRUE(cal->MarkSelectedDay());
    EXPECT_FALSE(cal->MarkSelectedDay());
    EXPECT_TRUE(cal->IsHoliday(30));
    EXPECT_FALSE(cal->IsHoliday(31));
    EXPECT_FALSE(cal->IsHoliday(0));
    // A number far outside any month gets a plain false, as 0 and 31 do, so callers need no range
    // check of their own.
    EXPECT_FALSE(cal->IsHoliday(65535));
    EXPECT_EQ(cal->Lines(), HolidayList{"04:> 5 30"});
    EXPECT_TRUE(cal->UnmarkSelectedDay());
    EXPECT_FALSE(cal->UnmarkSelectedDay());
    EXPECT_TRUE(cal->RemoveHoliday(5));
    // Removing the last holiday keeps the month's line with an empty list instead of dropping the
    // line.
    EXPECT_EQ(cal->Lines(), HolidayList{"04:>"});
    EXPECT_EQ(repaints, 4);
    EXPECT_TRUE(Snapshot().empty());  // nothing written until a save
}

TEST_F(Control, DayOfWeekName) {
    struct Case {
        Date date;
        const char* name;
    };
    // The last two dates sit on either side of the calendar's lower edge: 1 January 1583 has a
    // weekday, the day before it has none and gives an empty name.
    const Case cases[] = {
        {{2024, 3, 11}, "понедельник"}, {{2024, 3, 12}, "вторник"}, {{2024, 3, 13}, "среда"},
        {{2024, 3, 14}, "четверг"},     {{2024, 3, 15}, "пятница"}, {{2024, 3, 16}, "суббота"},
        {{2024, 3, 17}, "воскресенье"}, {{1583, 1, 1}, "суббота"},  {{1582, 12, 31}, ""},
    };
    auto cal = Open(Date{2024, 3, 11});
    cal->ReadOnly = true;
    for (const Case& c : cases) {
        cal->SetCalendarDate(c.date);
        // The control returns the name in code page 1251, so it is converted before the comparison
        // with the UTF-8 literals above.
        EXPECT_EQ(Cp1251ToUtf8(cal->DayOfWeekName()), c.name);
    }
}

TEST_F(Control, ColourSettersRepaintOnlyOnAChange) {
    auto cal = Open(Date{2024, 3, 11});
    cal->ReadOnly = true;
    int repaints = 0;
    cal->OnRepaint = [&] { ++repaints; };
    const RgbColor green{0, 128, 0};
    using Setter = void (kvCalendar::*)(RgbColor);
    // Each setter is paired with the field it must change, so one loop covers all six. A setter
    // wired to the wrong field would fail the check of the member's value.
    const std::pair<Setter, RgbColor kvCalendar::*> props[] = {
        {&kvCalendar::SetHolidayColor, &kvCalendar::HolidayColor},
        {&kvCalendar::SetHolidayBkColor, &kvCalendar::HolidayBkColor},
        {&kvCalendar::SetSaturdayColor, &kvCalendar::SaturdayColor},
        {&kvCalendar::SetSaturdayBkColor, &kvCalendar::SaturdayBkColor},
        {&kvCalendar::SetSundayColor, &kvCalendar::SundayColor},
        {&kvCalendar::SetSundayBkColor, &kvCalendar::SundayBkColor},
    };
    for (const auto& [set, member] : props) {
        // The count starts again for each pair: passing the present value gives 0 repaints, a new
        // colour gives 1, and the same colour once more leaves it at 1.
        repaints = 0;
        ((*cal).*set)((*cal).*member);  // the current value
        EXPECT_EQ(repaints, 0);
        ((*cal).*set)(green);
        EXPECT_EQ(repaints, 1);
        EXPECT_EQ((*cal).*member, green);
        ((*cal).*set)(green);
        EXPECT_EQ(repaints, 1);
    }
}

// The order of precedence is header, selected or focused cell first, then holiday, then Saturday
// or Sunday. Row 0 is the header and rows 1 to 6 are the weeks.
TEST_F(Control, DrawCellPriorities) {
    // March 2024: the 1st is a Friday, so in the Monday-first grid the 9th (Saturday) is at
    // column 5 of week row 2, the 10th (Sunday) at column 6, the 11th (Monday) at column 0 of
    // row 3.
    Write("YE2024.ckv", "03:> 10 11 16\r\n");
    auto cal = Open(Date{2024, 3, 1});
    cal->ReadOnly = true;
    const RgbColor white{255, 255, 255}, red{255, 0, 0}, black{0, 0, 0};
    const CellDrawState plain{}, selected{true, false, false}, focused{false, true, false},
        fixed{false, false, true};
    struct Case {
        const char* what;
        int column, row;
        CellDrawState state;
        // True means that the cell keeps the grid's default look; brush and font are then not
        // compared, which is why those cases leave them empty.
        bool base;
        RgbColor brush, font;
    };
    const Case cases[] = {
        {"plain Tuesday", 1, 2, plain, true, {}, {}},
        {"Saturday", 5, 2, plain, false, white, black},
        {"Sunday", 6, 1, plain, false, white, red},
        {"Sunday holiday", 6, 2, plain, false, red, white},
        {"Monday holiday", 0, 3, plain, false, red, white},
        {"Saturday holiday", 5, 3, plain, false, red, white},
        {"selected holiday", 0, 3, selected, true, {}, {}},
        {"focused Saturday", 5, 2, focused, true, {}, {}},
        {"header", 5, 0, fixed, true, {}, {}},
        {"empty before the 1st", 0, 1, plain, true, {}, {}},
        {"empty after the 31st", 6, 6, plain, true, {}, {}},
    };
    for (const Case& c : cases) {
        const CellLook look = cal->DrawCell(c.column, c.row, c.state);
        EXPECT_EQ(look.BaseLook, c.base) << c.what;
        if (!c.base) {
            EXPECT_EQ(look.Brush, c.brush) << c.what;
            EXPECT_EQ(look.Font, c.font) << c.what;
        }
    }
    // A colour set later shows in the next DrawCell, so looks are worked out per call from the
    // current fields.
    cal->SetSundayColor(RgbColor{1, 2, 3});
    EXPECT_EQ(cal->DrawCell(6, 1, plain).Font, (RgbColor{1, 2, 3}));
    cal->SetHolidayBkColor(RgbColor{4, 5, 6});
    EXPECT_EQ(cal->DrawCell(6, 2, plain).Brush, (RgbColor{4, 5, 6}));

    // Before 1583 no day has a weekday, so only holidays are coloured.
    cal->HolidayYesAutoSaveToFile = false;
    cal->SetCalendarDate(Date{1500, 3, 1});
    for (int row = 1; row <= 6; ++row)
        for (int column = 0; column < 7; ++column)
            EXPECT_TRUE(cal->DrawCell(column, row, plain).BaseLook) << column << "," << row;
    // A holiday needs no weekday to be coloured. CellOfDay supplies the position, so the test does
    // not depend on how a month without weekdays is laid out.
    cal->AddHoliday(1);
    int column = 0, row = 0;
    ASSERT_TRUE(cal->CellOfDay(1, column, row));
    EXPECT_FALSE(cal->DrawCell(column, row, plain).BaseLook);
}

}  // namespace
}  // namespace kv
