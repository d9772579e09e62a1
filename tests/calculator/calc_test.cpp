/*
 * Drives the calculator's rules with literal text in and literal text out, without a window or
 * year files. CalcAllDays and CalcPeriods both rewrite a CalcFields in place, so the table tests
 * copy a row's input, run one mode on the copy and compare all four fields with the expected row.
 * CalcAllDays also returns a message, whose text is checked against CalcMessageText, and the exact
 * wording of those texts is fixed separately. The remaining tests pin the helpers: the
 * years/months/days display, the skip flags of a rule and the cleaning of the day count.
 */
#include "calculator/calc.h"

#include <gtest/gtest.h>

#include "calc_fixture.h"
#include "text/cp1251.h"

namespace kv {
namespace {

using testing::Utf8;

// One row: a mode, the fields before the call and the fields after it. Out names all four fields,
// so a row also fails when the call changes an input it should have left alone.
struct AllDaysCase {
    int Mode;
    CalcFields In;
    CalcFields Out;
    // Only the id is listed; the loop builds the expected text from it and from the field that the
    // message quotes.
    CalcMessageId Message;
};

// Both ends count, so a date is the other date plus or minus (count - 1): 6 days ending on
// 05.01.2001 begin on 31.12.2000. The count between two dates is their difference plus 1:
// 01.01.2001 to 31.12.2001 is 364 + 1 = 365. On failure Result becomes "?", and so does the date
// being computed, but a failed cmDays puts "0" into DayCount.
TEST(CalcAllDays, ModesCountBothEndDates) {
    // The limits come in pairs: from 01.01.9999 a count of 365 lands on 31.12.9999, the last date
    // allowed, and 366 is one day too far and gives Range.
    const AllDaysCase cases[] = {
        // Date2 from Date1: the count includes Date1, so 0 and 1 both give Date1.
        {cmDate2,
         {"01.03.2001", "0", "", ""},
         {"01.03.2001", "0", "01.03.2001", "01.03.2001"},
         CalcMessageId::None},
        {cmDate2,
         {"01.03.2001", "1", "", ""},
         {"01.03.2001", "1", "01.03.2001", "01.03.2001"},
         CalcMessageId::None},
        {cmDate2,
         {"01.03.2001", "2", "", ""},
         {"01.03.2001", "2", "02.03.2001", "02.03.2001"},
         CalcMessageId::None},
        {cmDate2,
         {"01.03.2001", "-5", "", ""},
         {"01.03.2001", "0", "01.03.2001", "01.03.2001"},
         CalcMessageId::None},
        {cmDate2,
         {"01.03.2001", "abc", "", ""},
         {"01.03.2001", "0", "01.03.2001", "01.03.2001"},
         CalcMessageId::None},
        {cmDate2,
         {"01.03.2001", "", "x", "y"},
         {"01.03.2001", "0", "01.03.2001", "01.03.2001"},
         CalcMessageId::None},
        // A number that is no whole number keeps its text and counts as 0.
        {cmDate2,
         {"01.03.2001", "12.5", "", ""},
         {"01.03.2001", "12.5", "01.03.2001", "01.03.2001"},
         CalcMessageId::None},
        {cmDate2,
         {"01.03.2001", " 3 ", "", ""},
         {"01.03.2001", " 3 ", "03.03.2001", "03.03.2001"},
         CalcMessageId::None},
        {cmDate2,
         {"01.01.2000", "366", "", ""},
         {"01.01.2000", "366", "31.12.2000", "31.12.2000"},
         CalcMessageId::None},
        {cmDate2,
         {" 28.02.04 ", "2", "", ""},
         {" 28.02.04 ", "2", "29.02.2004", "29.02.2004"},
         CalcMessageId::None},
        {cmDate2, {"01.01.1500", "5", "", ""}, {"01.01.1500", "5", "?", "?"}, CalcMessageId::S1},
        // A whole count too large for the years 1583..9999 says so and keeps its text; it is
        // never taken as 0.
        {cmDate2,
         {"31.12.9999", "2147483647", "", ""},
         {"31.12.9999", "2147483647", "?", "?"},
         CalcMessageId::Range},
        {cmDate2,
         {"01.03.2001", "9999999999", "", ""},
         {"01.03.2001", "9999999999", "?", "?"},
         CalcMessageId::Range},
        {cmDate2,
         {"01.03.2001", "99999999", "", ""},
         {"01.03.2001", "99999999", "?", "?"},
         CalcMessageId::Range},
        {cmDate2,
         {"01.03.2001", "3000000", "", ""},  // 10214: a date no reader takes back
         {"01.03.2001", "3000000", "?", "?"},
         CalcMessageId::Range},
        {cmDate2,
         {"01.01.9999", "365", "", ""},
         {"01.01.9999", "365", "31.12.9999", "31.12.9999"},
         CalcMessageId::None},
        {cmDate2,
         {"01.01.9999", "366", "", ""},
         {"01.01.9999", "366", "?", "?"},
         CalcMessageId::Range},
        {cmDate2,
         {"01.03.2001", "-9999999999", "", ""},
         {"01.03.2001", "0", "01.03.2001", "01.03.2001"},
         CalcMessageId::None},
        {cmDate2, {"31.02.2001", "5", "", ""}, {"31.02.2001", "5", "?", "?"}, CalcMessageId::M1},
        // The day count between two dates.
        {cmDays,
         {"01.01.2001", "7", "31.12.2001", ""},
         {"01.01.2001", "365", "31.12.2001", "365"},
         CalcMessageId::None},
        {cmDays,
         {"05.05.2005", "7", "05.05.2005", ""},
         {"05.05.2005", "1", "05.05.2005", "1"},
         CalcMessageId::None},
        {cmDays,
         {"01.01.1583", "", "31.12.9999", ""},
         {"01.01.1583", "3074246", "31.12.9999", "3074246"},
         CalcMessageId::None},
        {cmDays,
         {"02.01.2001", "7", "01.01.2001", ""},
         {"02.01.2001", "0", "01.01.2001", "?"},
         CalcMessageId::M3},
        {cmDays,
         {"bad", "7", "01.01.2001", ""},
         {"bad", "0", "01.01.2001", "?"},
         CalcMessageId::M1},
        {cmDays, {"01.01.2001", "7", "", ""}, {"01.01.2001", "0", "", "?"}, CalcMessageId::M2},
        {cmDays,
         {"01.01.1500", "7", "01.01.2001", ""},
         {"01.01.1500", "0", "01.01.2001", "?"},
         CalcMessageId::S3},
        // Date1 from Date2.
        {cmDate1,
         {"", "6", "05.01.2001", ""},
         {"31.12.2000", "6", "05.01.2001", "31.12.2000"},
         CalcMessageId::None},
        {cmDate1,
         {"", "0", "01.03.2004", ""},
         {"01.03.2004", "0", "01.03.2004", "01.03.2004"},
         CalcMessageId::None},
        {cmDate1,
         {"", "-5", "01.03.2004", ""},
         {"01.03.2004", "0", "01.03.2004", "01.03.2004"},
         CalcMessageId::None},
        {cmDate1, {"x", "6", "05.13.2001", ""}, {"?", "6", "05.13.2001", "?"}, CalcMessageId::M2},
        {cmDate1,
         {"x", "3", "01.01.1583", ""},
         {"?", "3", "01.01.1583", "?"},
         CalcMessageId::Range},
        {cmDate1,
         {"x", "9999999999", "01.03.2001", ""},
         {"?", "9999999999", "01.03.2001", "?"},
         CalcMessageId::Range},
        {cmDate1, {"x", "3", "01.01.1500", ""}, {"?", "3", "01.01.1500", "?"}, CalcMessageId::S4},
        // No mode selected: only Result changes.
        {cmNone,
         {"01.03.2001", "abc", "x", "r"},
         {"01.03.2001", "abc", "x", "?"},
         CalcMessageId::None},
    };
    for (const AllDaysCase& c : cases) {
        // The call writes into its argument; the copy keeps c.In as typed for the failure output
        // and the quoted text below.
        CalcFields f = c.In;
        const CalcMessage m = CalcAllDays(f, c.Mode);
        // EXPECT rather than ASSERT lets the remaining rows run after a failure, so the output
        // names the mode and input of each bad row.
        EXPECT_EQ(f, c.Out) << "mode " << c.Mode << " from " << ::testing::PrintToString(c.In);
        EXPECT_EQ(m.Id, c.Message) << ::testing::PrintToString(c.In);
        // M2 quotes Date2, Range quotes the count and the other ids are given Date1. The text is
        // taken from c.In because the call may have overwritten the field: in cmDate1 a failure
        // turns Date1 into "?". Both branches are lvalues, so the reference binds to the row
        // itself and not to a temporary.
        const std::string& quoted = c.Message == CalcMessageId::M2      ? c.In.Date2
                                    : c.Message == CalcMessageId::Range ? c.In.DayCount
                                                                        : c.In.Date1;
        EXPECT_EQ(m.Text, CalcMessageText(c.Message, quoted));
    }
}

TEST(CalcMessages, TextsAreExact) {
    EXPECT_EQ(Utf8(CalcMessageText(CalcMessageId::M1, "32.01.2001")),
              "Бестолочь. \"Дата1\"=32.01.2001 НЕ корректна !");
    // The quoted field is not trimmed: the blanks of " abc " stay, which leaves two blanks before
    // the next word.
    EXPECT_EQ(Utf8(CalcMessageText(CalcMessageId::M2, " abc ")),
              "Бестолочь. \"Дата2\"= abc  НЕ корректна !");
    EXPECT_EQ(Utf8(CalcMessageText(CalcMessageId::M3)),
              "Бестолочь. \"Дата2\" меньше, чем \"Дата1\"  !!!");
    // The order matters: the element at index i must carry the number i + 1 in its text, so S1
    // says 1 and S5 says 5.
    const CalcMessageId strange[] = {CalcMessageId::S1, CalcMessageId::S2, CalcMessageId::S3,
                                     CalcMessageId::S4, CalcMessageId::S5};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Utf8(CalcMessageText(strange[i])),
                  "Странная ошибка-" + std::to_string(i + 1) +
                      " (видимо программист попался бестолковый)");
    // The texts are code page 1251 bytes: "Б" is one byte.
    EXPECT_EQ(static_cast<unsigned char>(CalcMessageText(CalcMessageId::M3)[0]), 0xC1);
    // A default message converts to false, so a caller can test for "nothing to report" without
    // comparing ids.
    EXPECT_FALSE(CalcMessage{});
    EXPECT_EQ(CalcMessageText(CalcMessageId::None), "");
}

// M1 quotes Date1 exactly as typed, Cyrillic included.
TEST(CalcMessages, M1QuotesTheFieldAsTyped) {
    // The field has to hold code page 1251 bytes, since the check below decodes the whole message,
    // quote included, from that page. The count is valid, so the date alone causes the message.
    CalcFields f{KV_TEXT("вчера"), "3", "", ""};
    const CalcMessage m = CalcAllDays(f, cmDate2);
    EXPECT_EQ(m.Id, CalcMessageId::M1);
    EXPECT_EQ(Utf8(m.Text), "Бестолочь. \"Дата1\"=вчера НЕ корректна !");
}

// A period is turned into days with 365 to a year and 30 to a month, then split back: 1/2/3 is 365
// + 60 + 3 = 428, plus 10 is 438, which is 1/02/13. Unlike the calendar dates, the ends are not
// counted in: 0/11/20 is 350 days, and to 1/0/0 that is 365 - 350 = 15. Splitting truncates toward
// zero, so -35 days become 0/-1/-5.
TEST(CalcPeriods, ModesOverYearsMonthsDays) {
    struct Case {
        int Mode;
        CalcFields In;
        // There is no message column: bad input counts as 0 here, and the rows check the fields
        // alone.
        CalcFields Out;
    } cases[] = {
        {cmDate2, {"1/2/3", "10", "", "x"}, {"1/02/03", "10", "1/02/13", "1/02/13"}},
        {cmDate2, {"1.2.3", "10", "", "x"}, {"1/02/03", "10", "1/02/13", "1/02/13"}},
        {cmDate2, {"1 2 3", "10", "", "x"}, {"1/02/03", "10", "1/02/13", "1/02/13"}},
        {cmDate2, {"0/0/0", "400", "", ""}, {"0/00/00", "400", "1/01/05", "1/01/05"}},
        {cmDate2, {"0/0/0", "abc", "9/9/9", ""}, {"0/00/00", "0", "0/00/00", "0/00/00"}},
        {cmDate2, {"0/0/0", "12.5", "", ""}, {"0/00/00", "0", "0/00/00", "0/00/00"}},
        // No mode computes like the first; DayCount is not cleaned, a negative count stays.
        {cmNone, {"1/0/0", "-400", "", ""}, {"1/00/00", "-400", "0/-1/-5", "0/-1/-5"}},
        {cmDays, {"0/0/0", "5", "0/0/0", ""}, {"0/00/00", "0", "0/00/00", "0"}},
        {cmDays, {"1/0/0", "5", "0/0/0", ""}, {"1/00/00", "-365", "0/00/00", "-365"}},
        {cmDays, {"0/11/20", "5", "1/0/0", ""}, {"0/11/20", "15", "1/00/00", "15"}},
        {cmDate1, {"", "400", "1/0/0", ""}, {"0/-1/-5", "400", "1/00/00", "0/-1/-5"}},
        {cmDate1, {"", "30", "0/1/0", ""}, {"0/00/00", "30", "0/01/00", "0/00/00"}},
        // 364 days come back as 1 year and 4 days.
        {cmDate1, {"", "1", "0/12/5", ""}, {"1/00/04", "1", "1/00/00", "1/00/04"}},
        // Arithmetic wraps in 32 bits instead of overflowing.
        {cmDate2,
         {"0/0/1", "2147483647", "", ""},
         {"0/00/01", "2147483647", "-5883516/-10/-8", "-5883516/-10/-8"}},
    };
    for (const auto& c : cases) {
        CalcFields f = c.In;
        CalcPeriods(f, c.Mode);
        // Period fields that were only read are rewritten too, in the form years/MM/DD, so Out
        // differs from In even there: "1.2.3" comes back as "1/02/03".
        EXPECT_EQ(f, c.Out) << "mode " << c.Mode << " from " << ::testing::PrintToString(c.In);
    }
}

// Years take at least four places, and a longer number widens the text, as 10000 does. The
// remainder after the years may reach 12 whole months, which carry into a year: 360 shows 1/00/00,
// just like 365, and 364 shows 1/00/04. Negative counts do not carry, so -364 stays 0/-12/-4.
TEST(YmdDisplay, PadsYearsWithBlanksAndKeepsThem) {
    const std::pair<const char*, const char*> cases[] = {
        {"0", "   0/00/00"},
        {"", "   0/00/00"},
        {"abc", "   0/00/00"},
        {"12.5", "   0/00/00"},
        {"29", "   0/00/29"},
        {"30", "   0/01/00"},
        {"359", "   0/11/29"},
        {"360", "   1/00/00"},
        {"364", "   1/00/04"},
        {"365", "   1/00/00"},
        {"400", "   1/01/05"},
        {" 400 ", "   1/01/05"},
        {"10000", "  27/04/25"},
        {"-400", "  -1/-1/-5"},
        {"-364", "   0/-12/-4"},
        {"3650000", "10000/00/00"},
        {"-2147483648", "-5883516/-10/-8"},
    };
    // The count goes into the output because several rows expect the same text.
    for (const auto& [count, shown] : cases) EXPECT_EQ(YmdDisplay(count), shown) << count;
}

// The weekday rule and the holiday switch are independent: the rule picks the weekend bits and the
// switch adds SkipHolidays to them, so a rule gives the same weekend bits with either setting.
TEST(CalcRules, SkipFlagsOfEachRule) {
    EXPECT_EQ(SkipFlagsFor(rrAllDays, false), SkipNone);
    EXPECT_EQ(SkipFlagsFor(rrAllDays, true), SkipHolidays);
    EXPECT_EQ(SkipFlagsFor(rrNoSundays, false), SkipSundays);
    EXPECT_EQ(SkipFlagsFor(rrNoSaturdays, true), SkipSaturdays | SkipHolidays);
    EXPECT_EQ(SkipFlagsFor(rrNoWeekends, false), SkipSaturdays | SkipSundays);
    EXPECT_EQ(SkipFlagsFor(rrNoWeekends, true), SkipSaturdays | SkipSundays | SkipHolidays);
}

// Only text that is no number, or a negative whole number, becomes "0". Fractions stay even when
// negative, and so does a whole number too large for 32 bits, which lets CalcAllDays answer Range
// instead of silently counting 0.
TEST(CalcRules, CleaningTheDayCount) {
    const std::pair<const char*, const char*> cases[] = {
        {"5", "5"},       {"-5", "0"},
        {"abc", "0"},     {"", "0"},
        {"12.5", "12.5"}, {"-1.5", "-1.5"},
        {" 7 ", " 7 "},   {"1e3", "1e3"},
        {"+4", "+4"},     {"99999999999", "99999999999"},
    };
    for (const auto& [in, out] : cases) {
        CalcFields f{"", in, "", ""};
        CleanDayCount(f);
        EXPECT_EQ(f.DayCount, out) << in;
    }
}

}  // namespace
}  // namespace kv
