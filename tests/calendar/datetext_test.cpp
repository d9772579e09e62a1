/*
 * Checks the conversions between text and dates or periods, along with weekday names and the
 * syntax tests for numbers and dates. Tables state which texts are read and as what, and loops
 * write values out and read them back. TextToDate and IsDateText differ on length, signs and early
 * years, so a text accepted by one may be refused by the other. Two-digit years depend on today's
 * date, so tests that expect a certain year for them hold a TodayIs while reading.
 */
#include "calendar/datetext.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "calendar/clock.h"

#include <cstdint>
#include <string>

#include "text/cp1251.h"
#include "text/hostile_inputs.h"

namespace kv {
namespace {

// Fixes today's date for one test: two-digit years are read relative to it.
struct TodayIs {
    // The destructor hands FixToday an empty Date, so the fixed day ends with the scope even when
    // an ASSERT leaves the test early. The object needs a name, since a temporary would end at
    // once, and two should not overlap, since the inner one's end would replace the outer day.
    explicit TodayIs(Date d) { FixToday(d); }
    ~TodayIs() { FixToday(Date{}); }
};

TEST(TextToDate, ReadsDatesAndRejectsTheRest) {
    const TodayIs today(Date{2026, 6, 15});
    struct Case {
        std::string text;
        bool ok;
        Date date;
    };
    // Without outer blanks the text must have 8 or 10 characters, and the fields are taken by
    // position: day from 1, month from 4, year from 7. Each field must be a whole number; blanks
    // may stand before it but not after it.
    const Case cases[] = {
        {"05.03.2004", true, {2004, 3, 5}},
        {" 05.03.2004 ", true, {2004, 3, 5}},
        {"05.03.04", true, {2004, 3, 5}},
        {"05.03.15", true, {2015, 3, 5}},
        {"05.03.16", true, {2016, 3, 5}},
        {"05.03.24", true, {2024, 3, 5}},
        {"05.03.99", true, {1999, 3, 5}},
        {"05.03.00", true, {2000, 3, 5}},
        {"05x03x2004", true, {2004, 3, 5}},  // positions 3 and 6 are not examined
        {"05/03/2004", true, {2004, 3, 5}},
        {"05-03-2004", true, {2004, 3, 5}},
        {"01.01.0999", true, {999, 1, 1}},  // no lower limit on the year
        {"05.03.1500", true, {1500, 3, 5}},
        {"29.02.2000", true, {2000, 2, 29}},
        {"29.02.2004", true, {2004, 2, 29}},
        {"05. 3. 004", true, {4, 3, 5}},     // leading blanks inside a field are skipped
        {"+5.03.2004", true, {2004, 3, 5}},  // a sign is allowed
        {"05.03.+004", true, {4, 3, 5}},
        {"5.03.2004", false, {}},  // length 9
        {"05.03.20041", false, {}},
        {"05.3.04", false, {}},
        {"31.04.2004", false, {}},
        {"29.02.2100", false, {}},
        {"29.02.1900", false, {}},
        {"05.13.2004", false, {}},
        {"05.00.2004", false, {}},
        {"00.03.2004", false, {}},
        {"-5.03.2004", false, {}},
        {"5 .03.2004", false, {}},  // a trailing blank in a field makes it unreadable
        {"05.03.20 4", false, {}},
        {"ab.03.2004", false, {}},
        {"05.03.abcd", false, {}},
        {"05.03.2.04", false, {}},
        {"", false, {}},
        {"          ", false, {}},
    };
    for (const auto& c : cases) {
        // The preset shows that a refused text overwrites the output with an empty date instead of
        // leaving it alone.
        Date date{1, 1, 1};
        EXPECT_EQ(TextToDate(c.text, date), c.ok) << "[" << c.text << "]";
        EXPECT_EQ(date, c.date) << "[" << c.text << "]";
    }
}

TEST(TextToDate, NegativeFourDigitYearIsNoDate) {
    const TodayIs today(Date{2026, 6, 15});
    Date date{1, 1, 1};
    EXPECT_FALSE(TextToDate("05.03.-001", date));
    EXPECT_EQ(date, (Date{0, 0, 0}));
    EXPECT_FALSE(TextToDate("05.03.-999", date));
    // A two-digit year follows the two-digit rule: 2000 - 1 lies in the past.
    ASSERT_TRUE(TextToDate("05.03.-1", date));
    EXPECT_EQ(date, (Date{1999, 3, 5}));
    ASSERT_TRUE(TextToDate("05.03.+999", date));
    EXPECT_EQ(date.Year, 999);
}

// A two-digit year is 20yy unless that is more than ten years ahead of today, then 19yy; both
// readers and every caller of them follow the same clock.
TEST(TwoDigitYears, FollowTodaysYear) {
    struct Case {
        int todayYear;
        std::string text;
        int year;  // 0: no date
    };
    // With today in 1995 the limit is 2005, so 05 gives 2005 and 06 falls back to 1906. The
    // century does not move with the clock: in 2089, 00 is still 2000 and not 2100.
    const Case cases[] = {
        {2026, "01.03.24", 2024}, {2026, "01.03.00", 2000}, {2026, "01.03.36", 2036},
        {2026, "01.03.37", 1937}, {2026, "01.03.99", 1999}, {2026, "01.03.15", 2015},
        {2026, "01.03.-1", 1999}, {1995, "01.03.05", 2005}, {1995, "01.03.06", 1906},
        {2089, "01.03.99", 2099}, {2089, "01.03.00", 2000}, {2026, "29.02.36", 2036},
        {2026, "29.02.37", 0},  // 1937 is no leap year
    };
    for (const Case& c : cases) {
        const TodayIs today(Date{static_cast<u16>(c.todayYear), 12, 31});
        Date date;
        EXPECT_EQ(TextToDate(c.text, date), c.year != 0) << c.todayYear << " " << c.text;
        EXPECT_EQ(date.Year, c.year) << c.todayYear << " " << c.text;
        EXPECT_EQ(IsDateText(c.text), c.year != 0) << c.todayYear << " " << c.text;
    }
    Date date;
    const TodayIs today(Date{2026, 1, 1});
    ASSERT_TRUE(TextToDate("01.09.15", date));
    Date end;
    ASSERT_TRUE(TextToDate("31.08.24", end));
    EXPECT_EQ(end.Year, 2024);  // the period 01.09.15-31.08.24 runs forward
    EXPECT_EQ(date.Year, 2015);
}

TEST(IsDateText, ValidDatesFrom1583) {
    const TodayIs today(Date{2026, 6, 15});
    struct Case {
        std::string text;
        bool ok;
    };
    // Compared with TextToDate, this check ignores a sign and whatever follows the tenth
    // character, but wants a year from 1583 on. In "05.03.2e3 x" the year field is "2e3 ", which
    // counts as 2000.
    const Case cases[] = {
        {"05.03.2004", true},
        {" 05.03.2004 ", true},
        {"05.03.2004 12:00", true},  // everything after position 10 is ignored
        {"05.03.2004xyz", true},
        {"05.03.04", true},
        {"29.02.16", true},     // 2016 is a leap year
        {"29.02.15", false},    // 2015 is not
        {"29.02.96", true},     // 1996 is
        {"05.03.1500", false},  // no weekday before 1583
        {"31.12.1582", false},
        {"01.01.1583", true},
        {"05.03.200", false},  // length 9: the year field is empty
        {"05.03.2", false},
        {"31.04.2004", false},
        {"29.02.2100", false},
        {"00.03.2004", false},
        {"05.13.2004", false},
        {"05.00.2004", false},
        {"-5.03.2004", true},  // a sign is ignored
        {"5..03.2004", false},
        {"5.x03.2004", false},
        {"1e.03.2004", false},
        {"05.03.2e3 x", true},  // the year field is read as a number: 2e3 is 2000
        {"05.03.9e99", false},
        {"05/03/2004", true},
        {"", false},
        {"        ", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsDateText(c.text), c.ok) << "[" << c.text << "]";
    Date date;
    EXPECT_FALSE(TextToDate("05.03.2004 12:00", date));
}

TEST(IsNumberText, Syntax) {
    struct Case {
        std::string text;
        bool ok;
    };
    // At least one digit is needed before the exponent, on both sides of a point, and after the e
    // with its optional sign. Outer blanks are dropped, but a tab is not a blank, and a comma is
    // no decimal point.
    const Case cases[] = {
        {"12", true},    {" 12 ", true}, {"1.5", true},    {"-1.5", true},  {"+7", true},
        {"1e5", true},   {"1E+5", true}, {"2.5e-3", true}, {"007", true},   {"", false},
        {"   ", false},  {"1,5", false}, {"12a", false},   {"1 2", false},  {"5.", false},
        {".5", false},   {"1e", false},  {"1e+", false},   {"e5", false},   {"+", false},
        {"-", false},    {"--1", false}, {"1..5", false},  {"\t12", false}, {"1.5.2", false},
        {"0x10", false}, {"inf", false}, {"nan", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsNumberText(c.text), c.ok) << "[" << c.text << "]";
}

// Day and month are padded to two digits but the year is not, so the year 999 gives nine
// characters, a length that TextToDate refuses. Writing and reading back therefore works only from
// the year 1000 on.
TEST(DateToText, WritesValidDatesOnly) {
    std::string text;
    EXPECT_TRUE(DateToText(Date{2004, 3, 5}, text));
    EXPECT_EQ(text, "05.03.2004");
    EXPECT_TRUE(DateToText(Date{999, 1, 1}, text));
    EXPECT_EQ(text, "01.01.999");
    EXPECT_TRUE(DateToText(Date{2004, 12, 31}, text));
    EXPECT_EQ(text, "31.12.2004");
    for (const Date& bad :
         {Date{0, 0, 0}, Date{2004, 2, 30}, Date{2004, 13, 1}, Date{2100, 2, 29}}) {
        text = "x";
        EXPECT_FALSE(DateToText(bad, text));
        EXPECT_EQ(text, "00.00.0000");
        EXPECT_EQ(DateToText(bad), "00.00.0000");
    }
}

TEST(DateToText, RoundTripsThroughTheReaders) {
    // The last line of the body moves the loop on, with d as both start and output of AddDays. It
    // must be an ASSERT: if the step failed, d might never reach 2200 and the loop would not end.
    for (Date d{1583, 1, 1}; d.Year < 2200;) {
        const std::string text = DateToText(d);
        Date back;
        ASSERT_TRUE(TextToDate(text, back)) << text;
        ASSERT_EQ(back, d) << text;
        ASSERT_TRUE(IsDateText(text)) << text;
        ASSERT_TRUE(AddDays(d, 1, d));
    }
}

TEST(WeekdayName, LongAndShortNames) {
    // 3..9 January 2000 run from Monday to Sunday.
    const char* const kLong[] = {"Понедельник", "Вторник", "Среда",      "Четверг",
                                 "Пятница",     "Суббота", "Воскресенье"};
    const char* const kShort[] = {"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"};
    for (int i = 0; i < 7; ++i) {
        // The expected names are converted because WeekdayName returns CP1251 bytes, which would
        // not equal the UTF-8 literals.
        EXPECT_EQ(WeekdayName(true, 3 + i, 1, 2000), Utf8ToCp1251(kLong[i]));
        EXPECT_EQ(WeekdayName(false, 3 + i, 1, 2000), Utf8ToCp1251(kShort[i]));
    }
    EXPECT_EQ(WeekdayName(true, 1, 1, 2000), KV_TEXT("Суббота"));
    EXPECT_EQ(WeekdayName(false, 5, 3, 2004), KV_TEXT("Пт"));
    EXPECT_EQ(WeekdayName(true, 5, 3, 1500), "???");
    EXPECT_EQ(WeekdayName(false, 1, 1, 1500), "???");
    EXPECT_EQ(WeekdayName(true, 1, 13, 2004), "???");
    EXPECT_EQ(WeekdayName(true, 1, 0, 2004), "???");
}

TEST(Periods, DaysToYmdAndBack) {
    struct Case {
        std::int32_t days;
        YmdPeriod ymd;
        std::int32_t back;
    };
    // A year counts 365 days and a month 30. 10000 is 27 * 365 = 9855 plus 145, or 4 months and 25
    // days. A positive rest of 360 to 364 holds 12 months, which become a year, so 364 turns into
    // 1/0/4 and comes back as 365 + 4 = 369. Negative counts keep the 12 months: -364 is 0/-12/-4
    // and comes back exactly.
    const Case cases[] = {
        {0, {0, 0, 0}, 0},
        {29, {0, 0, 29}, 29},
        {30, {0, 1, 0}, 30},
        {359, {0, 11, 29}, 359},
        {360, {1, 0, 0}, 365},
        {364, {1, 0, 4}, 369},
        {365, {1, 0, 0}, 365},
        {10000, {27, 4, 25}, 10000},
        {-400, {-1, -1, -5}, -400},
        {-364, {0, -12, -4}, -364},
        {-30, {0, -1, 0}, -30},
        {-1, {0, 0, -1}, -1},
        {INT32_MAX, {5883516, 10, 7}, INT32_MAX},
    };
    for (const auto& c : cases) {
        const YmdPeriod p = DaysToYmd(c.days);
        EXPECT_EQ(p, c.ymd) << c.days;
        EXPECT_EQ(YmdToDays(p), c.back) << c.days;
    }
    (void)DaysToYmd(INT32_MIN);  // must not overflow
    // The sum is taken in 32 bits and wraps rather than overflowing.
    EXPECT_EQ(YmdToDays({INT32_MAX, 0, 0}), static_cast<std::int32_t>(365u * 2147483647u));
}

TEST(Periods, YmdToText) {
    struct Case {
        YmdPeriod p;
        std::string text;
    };
    // Months and days are padded to two characters with the sign counted, so 4 becomes 04 but -1
    // stays as it is, and 345 is not cut.
    const Case cases[] = {
        {{27, 4, 25}, "27/04/25"},      {{0, 0, 5}, "0/00/05"},      {{0, -1, -5}, "0/-1/-5"},
        {{-1, -11, -29}, "-1/-11/-29"}, {{12, 345, 0}, "12/345/00"},
    };
    for (const auto& c : cases) EXPECT_EQ(YmdToText(c.p), c.text);
}

TEST(Periods, TextToYmd) {
    struct Case {
        std::string text;
        YmdPeriod p;
    };
    // Runs of separators count as one, and those at either end are dropped, so " //5//3 ,, 2  "
    // holds just 5, 3 and 2. Missing fields are 0 and a fourth is ignored. A number too large for
    // 32 bits stops at INT32_MAX.
    const Case cases[] = {
        {"12/03/05", {12, 3, 5}},
        {"12 3 5", {12, 3, 5}},
        {"12.3.5", {12, 3, 5}},
        {"12" + KV_TEXT("ю") + "3" + KV_TEXT("Ю") + "5", {12, 3, 5}},
        {"12:3;5", {12, 3, 5}},
        {"12\\3,5", {12, 3, 5}},
        {"", {0, 0, 0}},
        {"   ", {0, 0, 0}},
        {"5", {5, 0, 0}},
        {"/5/3/2/", {5, 3, 2}},
        {" //5//3 ,, 2  ", {5, 3, 2}},
        {"0/-1/-5", {0, -1, -5}},
        {"1/2/3/4", {1, 2, 3}},
        {"12x/3a4/b", {12, 3, 0}},    // leading digits of an unclean field; none gives 0
        {"-12x/+3y/-z", {12, 3, 0}},  // ...without the sign
        {"99999999999/1/1", {INT32_MAX, 1, 1}},
        {"\t12/3", {0, 3, 0}},  // a tab is no blank
    };
    for (const auto& c : cases) EXPECT_EQ(TextToYmd(c.text), c.p) << "[" << c.text << "]";
}

TEST(Periods, TextRoundTrip) {
    // Periods are compared rather than day counts, because a count with a rest of 360 to 364 days
    // does not survive DaysToYmd.
    for (std::int32_t days = -20000; days <= 20000; days += 7) {
        const YmdPeriod p = DaysToYmd(days);
        ASSERT_EQ(TextToYmd(YmdToText(p)), p) << days;
    }
}

// Unreadable text and a number too large both give 0, so a caller cannot tell them from a real 0.
// This differs from TextToYmd, which stops at the largest value.
TEST(DayCountValue, WholeNumbersOnly) {
    EXPECT_EQ(DayCountValue(" 10 "), 10);
    EXPECT_EQ(DayCountValue("-7"), -7);
    EXPECT_EQ(DayCountValue("+7"), 7);
    EXPECT_EQ(DayCountValue("2147483647"), INT32_MAX);
    EXPECT_EQ(DayCountValue("2147483648"), 0);
    EXPECT_EQ(DayCountValue("1.5"), 0);
    EXPECT_EQ(DayCountValue("1 0"), 0);
    EXPECT_EQ(DayCountValue(""), 0);
}

TEST(DateTextReaders, TakeHostileInputs) {
    for (const std::string& text : kv::testing::HostileInputs()) {
        Date date{7, 7, 7};
        if (!TextToDate(text, date)) {
            EXPECT_EQ(date, Date{});
        } else {
            // Whatever the input, a successful read must yield an existing date; the calls below
            // whose results are dropped only have to return.
            EXPECT_EQ(CheckDate(date.Year, date.Month, date.Day), kDateValid);
        }
        (void)IsDateText(text);
        (void)IsNumberText(text);
        const YmdPeriod p = TextToYmd(text);
        (void)YmdToText(p);
        (void)DayCountValue(text);
    }
    EXPECT_TRUE(IsNumberText(std::string(1 << 20, '9')));
    // The explicit length keeps the zero byte in the string; without it the text would end at "12"
    // and be a number.
    EXPECT_FALSE(IsNumberText(std::string("12\0", 3)));
    EXPECT_EQ(TextToYmd(std::string(1 << 20, '9')).Years, INT32_MAX);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// "dd.mm.yyyy" is read the short way; with a blank in front the same text takes the general
// way, and both must say the same of every such text.
TEST(DateText, TheUsualFormReadsAsTheGeneralReaderReadsIt) {
    // The years include both sides of the 1583 limit and leap and ordinary centuries, and months
    // and days run one past each end, so refusals are compared as well as successes.
    for (int year : {0, 1, 999, 1582, 1583, 1600, 1900, 2000, 2023, 2024, 2100, 9999})
        for (int month = 0; month <= 13; ++month)
            for (int day = 0; day <= 32; ++day) {
                char text[16];
                std::snprintf(text, sizeof text, "%02d.%02d.%04d", day, month, year);
                const std::string plain = text, padded = std::string(" ") + text;
                Date a, b;
                ASSERT_EQ(TextToDate(plain, a), TextToDate(padded, b)) << plain;
                ASSERT_EQ(a, b) << plain;
                ASSERT_EQ(IsDateText(plain), IsDateText(padded)) << plain;
            }
    // These have the usual ten characters but a letter, sign or comma in an unusual place, where a
    // short way that looked only at the length could give a different answer.
    for (const char* odd : {"1a.01.2024", "01.0x.2024", "01.01.20-4", "01,01.2024", "+1.01.2024"}) {
        Date a, b;
        EXPECT_EQ(TextToDate(odd, a), TextToDate(std::string(" ") + odd, b)) << odd;
        EXPECT_EQ(IsDateText(odd), IsDateText(std::string(" ") + odd)) << odd;
    }
}

}  // namespace
}  // namespace kv
