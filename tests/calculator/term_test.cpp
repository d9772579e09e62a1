// Terms as Art. 14 of the Labour Code counts them: the last day, and its move off a day off.

#include <gtest/gtest.h>

#include "calc_fixture.h"
#include "calculator/term.h"
#include "calendar/datetext.h"
#include "prodcal/officialcalendar.h"

namespace kv {
namespace {

using kv::testing::CalcFolder;

// Dates are compared as text, so a failed check prints readable days and the expected values can
// stand in the tables as literals.
std::string T(const Date& d) {
    return DateToText(d);
}

TEST(TermLength, ReadsOneToThreeFieldsOfDigits) {
    struct Case {
        const char* text;
        TermLengthRead read;
        YmdPeriod length;
    };
    const Case cases[] = {
        {"0/0/14", TermLengthRead::Ok, {0, 0, 14}},
        {"0 0 14", TermLengthRead::Ok, {0, 0, 14}},
        {" 0.3 ", TermLengthRead::Ok, {0, 3, 0}},
        {"2", TermLengthRead::Ok, {2, 0, 0}},
        {"/1/1/", TermLengthRead::Ok, {1, 1, 0}},
        {"007/012/400", TermLengthRead::Ok, {7, 12, 400}},
        {"", TermLengthRead::BadForm, {}},
        {"0/0/0", TermLengthRead::BadForm, {}},
        {"1/2/3/4", TermLengthRead::BadForm, {}},
        {"-1", TermLengthRead::BadForm, {}},
        {"1a", TermLengthRead::BadForm, {}},
        {"+3", TermLengthRead::BadForm, {}},
        {"0/0/99999999999", TermLengthRead::TooLarge, {}},
    };
    for (const Case& c : cases) {
        YmdPeriod length;
        EXPECT_EQ(ReadTermLength(c.text, length), c.read) << c.text;
        if (c.read == TermLengthRead::Ok) {
            EXPECT_EQ(length, c.length) << c.text;
        }
    }
    // Only the months are padded to two digits; years and days are written as they are.
    EXPECT_EQ(TermLengthText({0, 0, 14}), "0/00/14");
    EXPECT_EQ(TermLengthText({12, 3, 100}), "12/03/100");
}

class Term : public CalcFolder {
  protected:
    // With the default rule and no holidays no day is a day off, so the end is never moved; a test
    // about moves has to pass a rule.
    TermResult Run(const char* first, const char* length, int rule = rrAllDays,
                   bool holidays = false, TermMove move = TermMove::Next) {
        return CalculateTerm(first, length, rule, holidays, move, Calendar());
    }
    // Call this before the Run that needs the marks. ASSERT_TRUE leaves only this helper when it
    // fails, so the calling test still goes on.
    void FillOfficial(int year) {
        ASSERT_TRUE(FillYearFile(dir_ + "YE" + std::to_string(year) + ".ckv", year, false).Ok);
    }
};

TEST_F(Term, LastDayIsTheDayBeforeTheSameDayNumber) {
    struct Case {
        const char* first;
        const char* length;
        const char* end;
    };
    // The term is added first and one day is then taken off: 15.03.2024 plus 1/2/10 is 25.05.2025,
    // so the end is 24.05.2025. A day the target month lacks becomes its last day before that
    // step: 31.01.2024 plus a month is 29.02, giving 28.02. The term from 01.01.9999 shows that
    // the sum may touch the year 10000 as long as the end does not.
    const Case cases[] = {
        {"18.12.2025", "0/0/14", "31.12.2025"}, {"12.08.2025", "0/3/0", "11.11.2025"},
        {"31.01.2024", "0/1/0", "28.02.2024"},  {"29.02.2024", "1", "27.02.2025"},
        {"17.12.2025", "0/0/1", "17.12.2025"},  {"01.01.9999", "1", "31.12.9999"},
        {"15.03.2024", "1/2/10", "24.05.2025"}, {"01.01.24", "0 6", "30.06.2024"},
    };
    for (const Case& c : cases) {
        const TermResult r = Run(c.first, c.length);
        ASSERT_FALSE(r.Message) << c.first << " " << c.length << ": " << r.Message.Text;
        EXPECT_EQ(T(r.End), c.end) << c.first << " " << c.length;
        EXPECT_EQ(T(r.Result), c.end);
        EXPECT_FALSE(r.Moved());
        EXPECT_TRUE(TermMoveNote(r).empty());
    }
}

TEST_F(Term, DayOffMovesForwardBackOrStays) {
    FillOfficial(2025);
    FillOfficial(2026);
    const TermResult next = Run("18.12.2025", "0/0/14", rrNoWeekends, true, TermMove::Next);
    ASSERT_FALSE(next.Message) << next.Message.Text;
    EXPECT_EQ(T(next.End), "31.12.2025");
    EXPECT_EQ(T(next.Result), "12.01.2026");
    EXPECT_TRUE(next.Moved());
    EXPECT_EQ(Cp1251ToUtf8(TermMoveNote(next)),
              "31.12.2025 — нерабочий день, перенесено на 12.01.2026");

    // The walk back from a Saturday in January crosses into December, so it needs the marks of
    // both years, as the move forward above does.
    const TermResult back = Run("10.01.2026", "0/0/1", rrNoWeekends, true, TermMove::Back);
    EXPECT_EQ(T(back.End), "10.01.2026");
    EXPECT_EQ(T(back.Result), "30.12.2025");

    // The note depends on the end being a day off, not on a move: here Moved() is false and the
    // note still has text.
    const TermResult stay = Run("18.12.2025", "0/0/14", rrNoWeekends, true, TermMove::None);
    EXPECT_EQ(T(stay.Result), "31.12.2025");
    EXPECT_FALSE(stay.Moved());
    EXPECT_EQ(Cp1251ToUtf8(TermMoveNote(stay)), "31.12.2025 — нерабочий день, без переноса");

    // Without the holiday switch 31.12.2025 (a Wednesday) is a working day.
    EXPECT_TRUE(Run("18.12.2025", "0/0/14", rrNoWeekends, false).EndIsWorkingDay);
    // The page's rule decides: under "Без воскресений" a Saturday is a working day.
    EXPECT_EQ(T(Run("13.12.2025", "0/0/1", rrNoSundays, true).Result), "13.12.2025");
    EXPECT_EQ(T(Run("13.12.2025", "0/0/1", rrNoWeekends, true).Result), "15.12.2025");
    // 14.12.2025 is a Sunday; since this rule counts Saturdays, the move back stops after one day.
    EXPECT_EQ(T(Run("14.12.2025", "0/0/1", rrNoSundays, true, TermMove::Back).Result),
              "13.12.2025");
    // A working mark makes a Saturday a working day (01.11.2025).
    EXPECT_TRUE(Run("01.11.2025", "0/0/1", rrNoWeekends, true).EndIsWorkingDay);
}

TEST_F(Term, MessagesComeInTheirOrder) {
    struct Case {
        const char* first;
        const char* length;
        CalcMessageId id;
        bool lengthRead;
    };
    // Date1 is checked first, then the form of the length, then the years: "01.01.1500" with "x"
    // gives Length, and gives Early1 only once the length is readable. 9999 plus 1/0/1 ends on the
    // first day past the last year, one day more than the term that still fits.
    const Case cases[] = {
        {"32.01.2025", "x", CalcMessageId::M1, false},
        {"", "0/0/14", CalcMessageId::M1, false},
        {"01.01.2025", "x", CalcMessageId::Length, false},
        {"01.01.2025", "0/0/0", CalcMessageId::Length, false},
        {"01.01.1500", "x", CalcMessageId::Length, false},
        {"01.01.1500", "0/0/14", CalcMessageId::Early1, true},
        {"01.01.9999", "1/0/1", CalcMessageId::Range, true},
        {"01.01.2025", "9000", CalcMessageId::Range, true},
        {"01.01.2025", "0/0/99999999999", CalcMessageId::Range, false},
    };
    for (const Case& c : cases) {
        const TermResult r = Run(c.first, c.length);
        EXPECT_EQ(r.Message.Id, c.id) << c.first << " " << c.length;
        // Range comes with LengthRead true when the sum leaves the years, but false when the
        // length itself was too large to read.
        EXPECT_EQ(r.LengthRead, c.lengthRead) << c.first << " " << c.length;
        EXPECT_TRUE(TermMoveNote(r).empty());
    }
    EXPECT_EQ(Cp1251ToUtf8(CalculateTerm("01.01.2025", Utf8ToCp1251("2 недели"), 0, false,
                                         TermMove::Next, Calendar())
                               .Message.Text),
              "Бестолочь. \"Срок\"=2 недели НЕ корректен !");
    EXPECT_EQ(Cp1251ToUtf8(Run("01.01.1500", "0/0/14").Message.Text),
              "Результат лежит за пределами 1583-9999 годов: \"Дата1\"=01.01.1500 раньше 1583 "
              "года !");
    // The move itself may leave the years: 31.12.9999 is a Friday, a move back from a
    // Saturday in 1583 has no working day before it.
    EXPECT_FALSE(Run("31.12.9999", "0/0/1", rrNoWeekends, false).Message);
    // The end, 01.01.1583, is itself within the years, so this Range comes from the move alone.
    EXPECT_EQ(Run("01.01.1583", "0/0/1", rrNoWeekends, false, TermMove::Back).Message.Id,
              CalcMessageId::Range);
}

// Any index outside 0 to 2 falls back to the same move as index 0, so a bad stored setting still
// gives a usable choice.
TEST(TermMove, StoredIndexOutsideTheListReadsAsNext) {
    EXPECT_EQ(TermMoveFromIndex(0), TermMove::Next);
    EXPECT_EQ(TermMoveFromIndex(1), TermMove::Back);
    EXPECT_EQ(TermMoveFromIndex(2), TermMove::None);
    EXPECT_EQ(TermMoveFromIndex(3), TermMove::Next);
    EXPECT_EQ(TermMoveFromIndex(-1), TermMove::Next);
}

}  // namespace
}  // namespace kv
