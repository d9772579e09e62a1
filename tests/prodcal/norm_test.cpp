// The working-time norm: exact hours in tenths for every week length, a year's table through a
// fill of the official production calendar, and the years that have no year file.

#include <gtest/gtest.h>

#include <cstdio>

#include "holidays/holiday_fixture.h"
#include "prodcal/officialcalendar.h"
#include "prodcal/worknorm.h"

namespace kv {
namespace {

using Norm = testing::HolidayFolder;

TEST(NormHours, TenthsForEveryWeekAndTheirText) {
    const NormDays year2024{366, 248, 5};
    struct Case {
        int week;
        const char* hours;
    };
    // H / 5 per working day, an hour less per shortened day; under 5 hours a shortened day
    // loses its whole H / 5 and no more.
    const Case cases[] = {{40, "1979"}, {36, "1780.6"}, {24, "1185.4"}, {39, "1929.4"},
                          {5, "243"},   {4, "194.4"},   {1, "48.6"},    {2, "97.2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.week);
        EXPECT_EQ(HoursText(NormTenths(c.week, year2024)), c.hours);
    }
    EXPECT_EQ(NormTenths(1, NormDays{1, 1, 1}), 0);
    EXPECT_EQ(NormTenths(4, NormDays{3, 3, 3}), 0);
    EXPECT_EQ(HoursText(17806, ','), "1780,6");
    EXPECT_EQ(HoursText(0), "0");
    EXPECT_EQ(HoursText(5), "0.5");
}

TEST(NormHours, WeekLengthsAreWholeNumbersOneToForty) {
    int h = 0;
    EXPECT_TRUE(ParseWeekHours("40", h));
    EXPECT_EQ(h, 40);
    EXPECT_TRUE(ParseWeekHours("007", h));
    EXPECT_EQ(h, 7);
    for (const char* bad :
         {"", "0", "41", "-1", "+5", " 5", "5 ", "36.5", "1e1", "x", "99999999999999999999"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseWeekHours(bad, h));
    }
}

// The official 40-hour norm of every year of the table, and the 36- and 24-hour norms of 2024,
// from year files filled from the table; quarters, halves and the year add up from the months,
// and the year's row is what a count of the whole year gives.
TEST_F(Norm, OfficialYearNormsThroughAFill) {
    const int norms[][4] = {
        // year, working days, shortened days, hours of a 40-hour week
        {2000, 250, 5, 1995}, {2001, 251, 7, 2001}, {2002, 250, 8, 1992}, {2003, 250, 8, 1992},
        {2004, 251, 4, 2004}, {2005, 248, 3, 1981}, {2006, 248, 4, 1980}, {2007, 249, 6, 1986},
        {2008, 250, 7, 1993}, {2009, 249, 5, 1987}, {2010, 249, 5, 1987}, {2011, 248, 3, 1981},
        {2012, 249, 6, 1986}, {2013, 247, 6, 1970}, {2014, 247, 6, 1970}, {2015, 247, 5, 1971},
        {2016, 247, 2, 1974}, {2017, 247, 3, 1973}, {2018, 247, 6, 1970}, {2019, 247, 6, 1970},
        {2020, 248, 5, 1979}, {2021, 247, 4, 1972}, {2022, 247, 3, 1973}, {2023, 247, 3, 1973},
        {2024, 248, 5, 1979}, {2025, 247, 4, 1972}, {2026, 247, 4, 1972}, {2027, 247, 4, 1972},
    };
    auto cal = Open(Date{2024, 5, 15});
    for (const auto& [year, working, shortened, hours] : norms) {
        SCOPED_TRACE(year);
        const u16 y = static_cast<u16>(year);
        ASSERT_TRUE(FillYearFile(cal->HolidayFilePath(y), year, false).Ok);
        std::array<DayCounts, 12> months;
        ASSERT_TRUE(cal->CountYearMonths(y, months));
        const auto rows = YearNormRows(months);
        const NormDays& whole = rows[18].Days;
        EXPECT_STREQ(rows[18].Name, "year");
        EXPECT_EQ(whole.CalendarDays, DaysInYear(year));
        EXPECT_EQ(whole.Working, working);
        EXPECT_EQ(whole.Shortened, shortened);
        EXPECT_EQ(NormTenths(40, whole), hours * 10);
        DayCounts counts;
        ASSERT_TRUE(cal->CountDaysInRange(y, 1, 1, y, 12, 31, counts));
        EXPECT_EQ(NormDaysOf(counts), whole);
        // Quarters from their months, halves from their quarters.
        for (int q = 0; q < 4; ++q)
            EXPECT_EQ(rows[12 + q].Days,
                      rows[3 * q].Days + rows[3 * q + 1].Days + rows[3 * q + 2].Days);
        EXPECT_EQ(rows[16].Days + rows[17].Days, whole);
    }
    std::array<DayCounts, 12> months;
    ASSERT_TRUE(cal->CountYearMonths(2024, months));
    const NormDays year2024 = YearNormRows(months)[18].Days;
    EXPECT_EQ(HoursText(NormTenths(36, year2024)), "1780.6");
    EXPECT_EQ(HoursText(NormTenths(24, year2024)), "1185.4");
    // February 2024: 20 working days, 22 February shortened.
    EXPECT_EQ(NormDaysOf(months[1]), (NormDays{29, 20, 1}));
}

TEST_F(Norm, YearsWithoutAFileAreNamedInRuns) {
    auto cal = Open(Date{2024, 5, 15});
    for (int y : {2020, 2024}) Write("YE" + std::to_string(y) + ".ckv", "01:> 1\r\n");
    EXPECT_EQ(MissingYearFiles(*cal, 2018, 2026),
              (std::vector<int>{2018, 2019, 2021, 2022, 2023, 2025, 2026}));
    EXPECT_EQ(YearRunsText(MissingYearFiles(*cal, 2018, 2026)), "2018-2019, 2021-2023, 2025-2026");
    EXPECT_EQ(YearRunsText({2030}), "2030");
    EXPECT_TRUE(MissingYearFiles(*cal, 2024, 2024).empty());
}

}  // namespace
}  // namespace kv
