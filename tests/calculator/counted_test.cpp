// Calculation with rest days and holidays: the worked cases, and a brute-force reference over
// random dates, rules, switch and modes with a few year files.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>

#include "calc_fixture.h"
#include "calculator/calc.h"
#include "calendar/date.h"
#include "calendar/datetext.h"
#include "text/cp1251.h"

namespace kv {
namespace {

using testing::CalcFolder;

class CountedDays : public CalcFolder {};

CalcChoices Choices(int mode, int rule, bool withoutHolidays) {
    return CalcChoices{mode, rule, withoutHolidays, false};
}

TEST_F(CountedDays, WeekendsLeftOutWithoutHolidays) {
    kvCalendar& cal = Calendar();
    // From Saturday 09.03.2024: one counted day is Monday; none is the start date itself.
    CalcFields f{"09.03.2024", "1", "", ""};
    EXPECT_FALSE(CalculateDates(f, Choices(cmDate2, rrNoWeekends, false), cal));
    EXPECT_EQ(f, (CalcFields{"09.03.2024", "1", "11.03.2024", "11.03.2024"}));
    f = {"09.03.2024", "0", "", ""};
    EXPECT_FALSE(CalculateDates(f, Choices(cmDate2, rrNoWeekends, false), cal));
    EXPECT_EQ(f.Date2, "09.03.2024");

    // A Saturday to the same Saturday holds no counted day.
    f = {"09.03.2024", "5", "09.03.2024", ""};
    EXPECT_FALSE(CalculateDates(f, Choices(cmDays, rrNoWeekends, false), cal));
    EXPECT_EQ(f.DayCount, "0");
    EXPECT_EQ(f.Result, "0");

    // Backward from Monday 11.03.2024 over the weekend, Sundays only left out.
    f = {"", "3", "11.03.2024", ""};
    EXPECT_FALSE(CalculateDates(f, Choices(cmDate1, rrNoSundays, false), cal));
    EXPECT_EQ(f, (CalcFields{"08.03.2024", "3", "11.03.2024", "08.03.2024"}));
}

// A holiday on a weekend day already left out is left out once, by the day count as by
// stepping: Friday and Monday are the two counted days.
TEST_F(CountedDays, HolidayOnASkippedSundayIsLeftOutOnce) {
    WriteYear(2024, {{1, {7}}});
    kvCalendar& cal = Calendar();
    CalcFields f{"05.01.2024", "", "08.01.2024", ""};
    EXPECT_FALSE(CalculateDates(f, Choices(cmDays, rrNoWeekends, true), cal));
    EXPECT_EQ(f.DayCount, "2");
    EXPECT_EQ(f.Result, "2");

    f = {"05.01.2024", "2", "", ""};
    EXPECT_FALSE(CalculateDates(f, Choices(cmDate2, rrNoWeekends, true), cal));
    EXPECT_EQ(f.Date2, "08.01.2024");
}

// Saturday 27.04.2024 is a working day, Monday 29.04 and Tuesday 30.04 days off: with the
// switch the Saturday counts and the two weekdays do not; without it the marks play no part.
TEST_F(CountedDays, WorkingSaturdayCountsOnlyWithTheSwitch) {
    WriteYear(2024, {{4, {29, 30}}, {5, {1}}}, {{4, {27}}});
    kvCalendar& cal = Calendar();
    CalcFields f{"26.04.2024", "", "02.05.2024", ""};
    EXPECT_FALSE(CalculateDates(f, Choices(cmDays, rrNoWeekends, true), cal));
    EXPECT_EQ(f.DayCount, "3");  // Fri 26, Sat 27, Thu 2
    f = {"26.04.2024", "", "02.05.2024", ""};
    EXPECT_FALSE(CalculateDates(f, Choices(cmDays, rrNoWeekends, false), cal));
    EXPECT_EQ(f.DayCount, "5");  // Fri 26, Mon 29, Tue 30, Wed 1, Thu 2

    f = {"26.04.2024", "2", "", ""};
    EXPECT_FALSE(CalculateDates(f, Choices(cmDate2, rrNoWeekends, true), cal));
    EXPECT_EQ(f.Date2, "27.04.2024");
    f = {"", "2", "02.05.2024", ""};
    EXPECT_FALSE(CalculateDates(f, Choices(cmDate1, rrNoWeekends, true), cal));
    EXPECT_EQ(f.Date1, "27.04.2024");
}

TEST_F(CountedDays, HolidaysWithEveryDayOfTheWeek) {
    WriteYear(2024, {{1, {1, 2}}});
    kvCalendar& cal = Calendar();
    CalcFields f{"01.01.2024", "1", "", ""};
    EXPECT_FALSE(CalculateDates(f, Choices(cmDate2, rrAllDays, true), cal));
    EXPECT_EQ(f.Date2, "03.01.2024");
    f = {"01.01.2024", "", "07.01.2024", ""};
    EXPECT_FALSE(CalculateDates(f, Choices(cmDays, rrAllDays, true), cal));
    EXPECT_EQ(f.DayCount, "5");
    // With the switch off the holidays count again: plain calendar days.
    f = {"01.01.2024", "", "07.01.2024", ""};
    EXPECT_FALSE(CalculateDates(f, Choices(cmDays, rrAllDays, false), cal));
    EXPECT_EQ(f.DayCount, "7");
}

TEST_F(CountedDays, BadDatesReportUnderEveryRule) {
    kvCalendar& cal = Calendar();
    for (int rule = rrAllDays; rule <= rrNoWeekends; ++rule) {
        for (bool sw : {false, true}) {
            CalcFields f{"01.01.2024", "3", "32.01.2024", ""};
            CalcMessage m = CalculateDates(f, Choices(cmDate1, rule, sw), cal);
            EXPECT_EQ(m.Id, CalcMessageId::M2) << rule << sw;
            EXPECT_EQ(m.Text, CalcMessageText(CalcMessageId::M2, "32.01.2024"));
            EXPECT_EQ(f.Date1, "?");
            EXPECT_EQ(f.Result, "?");

            f = {"1.1.2024", "3", "", ""};
            m = CalculateDates(f, Choices(cmDate2, rule, sw), cal);
            EXPECT_EQ(m.Id, CalcMessageId::M1);
            EXPECT_EQ(f.Date2, "?");

            f = {"02.01.2024", "3", "01.01.2024", ""};
            m = CalculateDates(f, Choices(cmDays, rule, sw), cal);
            EXPECT_EQ(m.Id, CalcMessageId::M3);
            EXPECT_EQ(f.DayCount, "0");
            EXPECT_EQ(f.Result, "?");
        }
    }
}

TEST_F(CountedDays, DispatchByRuleAndMode) {
    kvCalendar& cal = Calendar();
    // No rule selected: nothing at all happens, Result included.
    CalcFields f{"01.01.2024", "abc", "x", "keep"};
    EXPECT_FALSE(CalculateDates(f, Choices(cmDate2, rrNone, true), cal));
    EXPECT_EQ(f, (CalcFields{"01.01.2024", "abc", "x", "keep"}));
    // No mode selected: only Result becomes "?", whichever way the calculation goes.
    for (int rule = rrAllDays; rule <= rrNoWeekends; ++rule) {
        f = {"01.01.2024", "abc", "x", "keep"};
        EXPECT_FALSE(CalculateDates(f, Choices(cmNone, rule, rule % 2 == 0), cal));
        EXPECT_EQ(f, (CalcFields{"01.01.2024", "abc", "x", "?"}));
    }
    // Calculate goes to the periods when asked, whatever the rule.
    f = {"1/2/3", "10", "", ""};
    EXPECT_FALSE(Calculate(f, CalcChoices{cmDate2, rrNone, true, true}, cal));
    EXPECT_EQ(f.Result, "1/02/13");
    f = {"01.03.2001", "2", "", ""};
    EXPECT_FALSE(Calculate(f, CalcChoices{cmDate2, rrAllDays, false, false}, cal));
    EXPECT_EQ(f.Result, "02.03.2001");
}

// A year file that exists but cannot be read must not give a figure as if it had no holidays.
TEST_F(CountedDays, UnreadableYearFileIsReported) {
    std::filesystem::create_directory(dir_ + "YE2025.ckv");
    kvCalendar& cal = Calendar();
    CalcFields f{"20.12.2024", "", "10.01.2025", ""};
    EXPECT_EQ(CalculateDates(f, Choices(cmDays, rrNoWeekends, true), cal).Id, CalcMessageId::S3);
    EXPECT_EQ(f.DayCount, "0");
    EXPECT_EQ(f.Result, "?");
    f = {"20.12.2024", "30", "", ""};
    EXPECT_EQ(CalculateDates(f, Choices(cmDate2, rrNoWeekends, true), cal).Id, CalcMessageId::S1);
    EXPECT_EQ(f.Date2, "?");
    // Stepping without the switch needs no holidays and goes on.
    f = {"20.12.2024", "9", "", ""};
    EXPECT_FALSE(CalculateDates(f, Choices(cmDate2, rrNoWeekends, false), cal));
    EXPECT_EQ(f.Date2, "01.01.2025");
}

TEST_F(CountedDays, CountsThatRunOffTheYearsSaySo) {
    kvCalendar& cal = Calendar();
    struct Case {
        int mode;
        CalcFields in;
    };
    const Case cases[] = {
        {cmDate2, {"30.12.9999", "5", "", ""}},           // runs past the last year
        {cmDate2, {"01.03.2001", "99999999", "", ""}},    // far past it: not walked there
        {cmDate2, {"01.03.2001", "9999999999", "", ""}},  // no 32-bit number, still no 0
        {cmDate1, {"", "10", "03.01.1583", ""}},          // before the first year
        {cmDate1, {"", "9999999999", "03.01.2001", ""}},
    };
    for (const Case& c : cases) {
        CalcFields f = c.in;
        const CalcMessage m = CalculateDates(f, Choices(c.mode, rrNoSundays, true), cal);
        EXPECT_EQ(m.Id, CalcMessageId::Range) << c.in.DayCount;
        EXPECT_EQ(m.Text, CalcMessageText(CalcMessageId::Range, c.in.DayCount));
        EXPECT_EQ(f.DayCount, c.in.DayCount);
        EXPECT_EQ(f.Result, "?");
        EXPECT_EQ(c.mode == cmDate2 ? f.Date2 : f.Date1, "?");
    }
}

// No day before 1583 has a weekday: a step or count that starts there would skip to 1583 (or
// count nothing there) and give a plausible wrong answer. Every mode and every counted rule
// says so instead, whatever the count, and the dates keep their text.
TEST_F(CountedDays, NothingIsCountedFromADateBefore1583) {
    kvCalendar& cal = Calendar();
    struct Case {
        int mode;
        CalcFields in;
        CalcFields out;
        CalcMessageId id;
        std::string quoted;
    };
    const Case cases[] = {
        {cmDate2,
         {"01.01.1024", "5", "", ""},
         {"01.01.1024", "5", "?", "?"},
         CalcMessageId::Early1,
         "01.01.1024"},
        {cmDate2,
         {"31.12.1582", "0", "", ""},
         {"31.12.1582", "0", "?", "?"},
         CalcMessageId::Early1,
         "31.12.1582"},
        {cmDate2,
         {"01.01.0000", "1", "", ""},
         {"01.01.0000", "1", "?", "?"},
         CalcMessageId::Early1,
         "01.01.0000"},
        {cmDays,
         {"01.01.1500", "", "01.01.1584", ""},
         {"01.01.1500", "0", "01.01.1584", "?"},
         CalcMessageId::Early1,
         "01.01.1500"},
        {cmDays,
         {"01.01.1500", "", "01.02.1500", ""},
         {"01.01.1500", "0", "01.02.1500", "?"},
         CalcMessageId::Early1,
         "01.01.1500"},
        {cmDate1,
         {"", "3", "10.10.1582", ""},
         {"?", "3", "10.10.1582", "?"},
         CalcMessageId::Early2,
         "10.10.1582"},
    };
    for (const Case& c : cases) {
        for (int rule = rrAllDays; rule <= rrNoWeekends; ++rule) {
            for (bool holidays : {false, true}) {
                if (rule == rrAllDays && !holidays) continue;  // plain days: S1, S3, S4
                SCOPED_TRACE(c.in.Date1 + " " + c.in.Date2 + " rule " + std::to_string(rule) +
                             (holidays ? " without holidays" : ""));
                CalcFields f = c.in;
                const CalcMessage m = CalculateDates(f, Choices(c.mode, rule, holidays), cal);
                EXPECT_EQ(m.Id, c.id);
                EXPECT_EQ(m.Text, CalcMessageText(c.id, c.quoted));
                EXPECT_EQ(f, c.out);
            }
        }
    }
    EXPECT_EQ(CalcMessageText(CalcMessageId::Early1, "01.01.1024"),
              KV_TEXT("Результат лежит за пределами 1583-9999 годов: \"Дата1\"=01.01.1024 "
                      "раньше 1583 года !"));
    // From 1583 on the count works as before, up to the first day of the calendar.
    CalcFields f{"01.01.1583", "", "10.01.1583", ""};
    EXPECT_FALSE(CalculateDates(f, Choices(cmDays, rrNoSundays, false), cal));
    EXPECT_EQ(f.Result, "8");
    f = {"", "1", "01.01.1583", ""};
    EXPECT_FALSE(CalculateDates(f, Choices(cmDate1, rrNoSundays, true), cal));
    EXPECT_EQ(f.Date1, "01.01.1583");
}

// ---- the brute-force reference

struct Reference {
    std::set<DayNumber> holidays;
    std::set<DayNumber> working;  // Saturdays and Sundays only, never holidays
    unsigned flags = 0;

    bool Counts(DayNumber n) const {
        Date d;
        if (!DayNumberToDate(n, d)) return false;
        const int w = WeekdayNumber(d.Day, d.Month, d.Year);
        if (w < 1) return false;
        if (flags & SkipHolidays) {
            if (holidays.count(n)) return false;
            if (working.count(n)) return true;
        }
        if (w == 6 && (flags & SkipSaturdays)) return false;
        if (w == 7 && (flags & SkipSundays)) return false;
        return true;
    }
    Date Step(const Date& start, std::int32_t n, int dir) const {
        if (n == 0) return start;
        DayNumber d = DateToDayNumber(start);
        for (std::int32_t counted = 0;; d += dir)
            if (Counts(d) && ++counted == n) break;
        Date out;
        DayNumberToDate(d, out);
        return out;
    }
    std::int32_t Between(const Date& a, const Date& b) const {
        std::int32_t c = 0;
        for (DayNumber d = DateToDayNumber(a); d <= DateToDayNumber(b); ++d) c += Counts(d);
        return c;
    }
};

TEST_F(CountedDays, AgreesWithBruteForceOverRandomDates) {
    std::mt19937 rng(20240517);
    // Year files for 2023..2025 with about one day in eight a holiday (weekends included) and
    // about one weekend day in four marked working; 2022 and 2026 have none, so walks leave the
    // files too.
    std::set<DayNumber> holidays, working;
    for (int year = 2023; year <= 2025; ++year) {
        std::map<int, std::set<int>> months, workMonths;
        for (int m = 1; m <= 12; ++m) {
            auto& days = months[m];
            for (int d = 1; d <= MonthLength(year, m); ++d) {
                const DayNumber n = DateToDayNumber(
                    Date{static_cast<u16>(year), static_cast<u16>(m), static_cast<u16>(d)});
                if (rng() % 8 == 0) {
                    days.insert(d);
                    holidays.insert(n);
                } else if (WeekdayNumber(d, m, year) >= 6 && rng() % 4 == 0) {
                    workMonths[m].insert(d);
                    working.insert(n);
                }
            }
        }
        WriteYear(year, months, workMonths);
    }
    kvCalendar& cal = Calendar(Date{2024, 8, 31});
    const auto before = Snapshot();

    const DayNumber lo = DateToDayNumber(Date{2022, 10, 1});
    const DayNumber hi = DateToDayNumber(Date{2026, 3, 31});
    std::uniform_int_distribution<DayNumber> anyDay(lo, hi);
    std::uniform_int_distribution<int> anyCount(0, 420);
    for (int rule = rrAllDays; rule <= rrNoWeekends; ++rule) {
        for (bool sw : {false, true}) {
            const Reference ref{holidays, working, SkipFlagsFor(rule, sw)};
            for (int i = 0; i < 40; ++i) {
                Date a, b;
                DayNumberToDate(anyDay(rng), a);
                DayNumberToDate(anyDay(rng), b);
                if (DateToDayNumber(b) < DateToDayNumber(a)) std::swap(a, b);
                const std::int32_t n = anyCount(rng);
                const std::string count = std::to_string(n);
                SCOPED_TRACE("rule " + std::to_string(rule) + " switch " + std::to_string(sw) +
                             " " + DateToText(a) + " " + count + " " + DateToText(b));

                CalcFields f{DateToText(a), count, "", ""};
                ASSERT_FALSE(CalculateDates(f, Choices(cmDate2, rule, sw), cal));
                EXPECT_EQ(f.Date2, DateToText(ref.Step(a, n, +1)));
                EXPECT_EQ(f.Result, f.Date2);

                f = {"", count, DateToText(b), ""};
                ASSERT_FALSE(CalculateDates(f, Choices(cmDate1, rule, sw), cal));
                EXPECT_EQ(f.Date1, DateToText(ref.Step(b, n, -1)));
                EXPECT_EQ(f.Result, f.Date1);

                f = {DateToText(a), "", DateToText(b), ""};
                ASSERT_FALSE(CalculateDates(f, Choices(cmDays, rule, sw), cal));
                EXPECT_EQ(f.DayCount, std::to_string(ref.Between(a, b)));
                EXPECT_EQ(f.Result, f.DayCount);

                // The count from a to b is the N that steps from a to b (when b counts).
                if (ref.Counts(DateToDayNumber(b)) && f.DayCount != "0") {
                    f = {DateToText(a), f.DayCount, "", ""};
                    ASSERT_FALSE(CalculateDates(f, Choices(cmDate2, rule, sw), cal));
                    EXPECT_EQ(f.Date2, DateToText(b));
                }
            }
        }
    }
    // The calendar shows what it showed before and nothing was written.
    EXPECT_EQ(cal.CalendarDate(), (Date{2024, 8, 31}));
    EXPECT_EQ(cal.LoadedYear(), 2024);
    EXPECT_EQ(cal.LoadedMonth(), 8);
    EXPECT_FALSE(cal.Counting());
    EXPECT_EQ(Snapshot(), before);
}

}  // namespace
}  // namespace kv
