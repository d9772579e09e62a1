// Evaluation of the protocol and the years/months/days arithmetic.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "service/evaluate.h"
#include "text/cp1251.h"

namespace kv {
namespace {

// Tests write the protocol in UTF-8; the logic works in code page 1251.
ServiceProtocol P(const std::vector<std::string>& utf8) {
    // Literals in the tests are UTF-8, so each line is converted to code page 1251 before it is
    // evaluated. A test that needs raw bytes builds its ServiceProtocol directly instead of
    // calling this helper.
    ServiceProtocol p;
    for (const auto& line : utf8) p.push_back(Utf8ToCp1251(line));
    return p;
}
// Brings an evaluated protocol back to UTF-8, so it can be compared with readable literals and a
// failing comparison prints legible Cyrillic. It is the counterpart of P; tests that skip both
// compare code page bytes.
std::vector<std::string> U(const ServiceProtocol& p) {
    std::vector<std::string> out;
    for (const auto& line : p) out.push_back(Cp1251ToUtf8(line));
    return out;
}

// Written in full because tests compare whole lines. It starts with "<" and a run of hyphens,
// which is also what the clean-up looks for: the tests below drop lines holding "<----", while a
// line holding just "<---" stays.
const char* const kSeparator = "<--------------------------------------------------------->";
const char* const kNote =
    "ВНИМАНИЕ! если * (звездочка) - первый символ, то эта строка не расчитывается";

TEST(EvaluateProtocol, WorkedProtocolGivesExactlyTheKnownLinesAndTotals) {
    ServiceProtocol p = P({
        "    1  01.01.2000  31.12.2000   +1.5:>",
        "!   2  00.00.0000  00.00.0000   +1.0:>      0     5/03/07",
        "    3  01.01.2001  31.01.2001   -1.0:>",
    });
    // EvaluateProtocol rewrites p in place and hands the totals back separately, so both the lines
    // and the returned values need checking.
    const ProtocolResult r = EvaluateProtocol(p);
    const std::vector<std::string> expected = {
        "    1  01.01.2000  31.12.2000   +1.5:>    549     1/06/04 [1/00/01 из расчета дней=366]",
        "!   2  00.00.0000  00.00.0000   +1.0:>   1922     5/03/07",
        "    3  01.01.2001  31.01.2001   -1.0:>    -31     0/-1/-1",
        kSeparator,
        "                          РЕЗУЛЬТАТ :>   2440     6/08/10 [6/08/10 из расчета дней=2440]",
        kNote,
    };
    EXPECT_EQ(U(p), expected);
    EXPECT_EQ(r.DaysText, "2440");
    // The years take four columns, padded with spaces, while months and days take two digits with
    // a leading zero. The leading blanks are part of the text that callers receive.
    EXPECT_EQ(r.YmdText, "   6/08/10");
    EXPECT_EQ(r.Totals.TotalDays, 2440);
    // The years/months/days total is added up part by part: 1/6/4 + 5/3/7 = 6/9/11, less 0/1/1
    // gives 6/8/10. Here it agrees with the period made from 2440 days in the brackets; the zero
    // coefficient test shows a case where the two differ.
    EXPECT_EQ(r.Totals.TotalYmd, (YmdPeriod{6, 8, 10}));

    // A second evaluation removes the closing lines and rebuilds the same protocol.
    const ProtocolResult again = EvaluateProtocol(p);
    EXPECT_EQ(U(p), expected);
    EXPECT_EQ(again.DaysText, "2440");
    EXPECT_EQ(again.YmdText, "   6/08/10");
}

// Input fields may be split by blanks, "|" or ":>" and need not stand in columns; the output is
// rebuilt in fixed columns. Two-digit years such as 00 become 2000, old results and other text
// after the coefficient are dropped, and the coefficient keeps its own spelling, so "1" does not
// turn into "+1.0".
TEST(EvaluateProtocol, LinesAreReadByFieldsAndRebuiltInColumns) {
    ServiceProtocol p = P({
        "1 01.01.00 31.12.00 1",
        "5|01.01.2000|31.01.2000|+1.0 whatever follows",
        "  10001  01.01.2000  03.01.2000   +1.5:>   old   results",
        "    4  01.01.2000  05.01.2000   +1.5:>",
        "    5  01.01.2000  31.01.2000   -1.5:>",
        "    6  01.01.1500  31.12.1500   +1.5:>",
        "    7  01.01.0999  31.12.0999   +1.0:>",
        "!  8 a b 0.5 x -1/2/3",
    });
    EvaluateProtocol(p);
    const std::vector<std::string> lines = U(p);
    // Eight input lines plus separator, result and note make eleven. ASSERT stops the test here if
    // the size differs, because the indexing below would otherwise run past the end. The result
    // line is therefore at index 9.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0], "    1  01.01.2000  31.12.2000      1:>    366     1/00/01");
    EXPECT_EQ(lines[1], "    5  01.01.2000  31.01.2000   +1.0:>     31     0/01/01");
    // 1.5 x 3 = 4.5 and 1.5 x 31 = 46.5 round to the even neighbour; 1.5 x 5 = 7.5 to 8.
    EXPECT_EQ(
        lines[2],
        " 10001  01.01.2000  03.01.2000   +1.5:>      4     0/00/04 [0/00/03 из расчета дней=3]");
    EXPECT_EQ(
        lines[3],
        "    4  01.01.2000  05.01.2000   +1.5:>      8     0/00/08 [0/00/05 из расчета дней=5]");
    // 31 x -1.5 = -46.5 goes to the even neighbour -46. As 46 days are one month and 16 days, the
    // sign is put on both parts: 0/-1/-16. The brackets keep the unweighted period of 31 days,
    // without a sign.
    EXPECT_EQ(
        lines[4],
        "    5  01.01.2000  31.01.2000   -1.5:>    -46     0/-1/-16 [0/01/01 из расчета дней=31]");
    // Before 1583 there is no day count: the period counts 0.
    EXPECT_EQ(
        lines[5],
        "    6  01.01.1500  31.12.1500   +1.5:>      0     0/00/00 [0/00/00 из расчета дней=0]");
    EXPECT_EQ(lines[6], "    7  01.01.0999  31.12.0999   +1.0:>      0     0/00/00");
    // Only the sign of a ready period's coefficient counts; its numbers may be negative.
    EXPECT_EQ(lines[7], "!   8           a           b   0.5:>   -302    -1/02/03");
    // 366 + 31 + 4 + 8 - 46 + 0 + 0 - 302 = 61
    EXPECT_EQ(
        lines[9],
        "                          РЕЗУЛЬТАТ :>     61     0/02/01 [0/02/01 из расчета дней=61]");
    // The rebuilt columns must read back to the same fields. A copy is evaluated and compared with
    // p as raw code page bytes, so a shift of a single blank would fail the test.
    ServiceProtocol again = p;
    EvaluateProtocol(again);
    EXPECT_EQ(again, p);
}

// A zero coefficient means different things for the two kinds of line. Between dates it counts the
// period once, giving +10 days. On a "!" line it is not a positive sign, so the 365 days of
// 1/00/00 are subtracted: 10 - 365 = -355. The line itself still shows 365, because the days
// column of a ready period carries no sign from the coefficient.
TEST(EvaluateProtocol, ZeroCoefficientCountsOnceForDatesAndSubtractsReadyPeriods) {
    ServiceProtocol p = P({
        "    1  01.01.2000  10.01.2000      0:>",
        "!   2  00.00.0000  00.00.0000      0:>      0     1/00/00",
    });
    const ProtocolResult r = EvaluateProtocol(p);
    // The two periods in the result line differ on purpose. The first is summed by parts, 0/0/10 -
    // 1/0/0 = -1/00/10. The bracketed one is made from the day total: 355 = 11 x 30 + 25, hence
    // 0/-11/-25. Note also the columns: the coefficient is right-aligned to seven characters on a
    // date line, but simply follows three blanks on a ready-period line.
    EXPECT_EQ(U(p), (std::vector<std::string>{
                        "    1  01.01.2000  10.01.2000      0:>     10     0/00/10",
                        "!   2  00.00.0000  00.00.0000   0:>    365     1/00/00",
                        kSeparator,
                        "                          РЕЗУЛЬТАТ :>   -355    -1/00/10 [0/-11/-25 из "
                        "расчета дней=-355]",
                        kNote,
                    }));
    EXPECT_EQ(r.DaysText, "-355");
    EXPECT_EQ(r.YmdText, "  -1/00/10");
}

// The markers "*", "'" and ";" switch a line off even when blanks stand before them, and blank
// lines are passed over as well. Such lines must come back unchanged, including their spacing,
// although several hold a period that could be counted.
TEST(EvaluateProtocol, SkippedLinesStayAndCountNothing) {
    const std::vector<std::string> skipped = {
        "*    1  01.01.2000  31.12.2000   +1.0:>",
        "   *    2  01.01.2000  31.12.2000   +1.0:>",
        "' 01.01.2000 31.12.2000 1",
        " ;3 01.01.2000 31.12.2000 1",
        "",
        "      ",
    };
    ServiceProtocol p = P(skipped);
    const ProtocolResult r = EvaluateProtocol(p);
    // The expectation starts from the input itself, so any rewriting of a skipped line shows up;
    // just the three closing lines are added, with zero totals.
    std::vector<std::string> expected = skipped;
    expected.push_back(kSeparator);
    expected.push_back(
        "                          РЕЗУЛЬТАТ :>      0     0/00/00 [0/00/00 из расчета дней=0]");
    expected.push_back(kNote);
    EXPECT_EQ(U(p), expected);
    EXPECT_EQ(r.DaysText, "0");
}

// Three outcomes are covered. Text without ":>" that does not read as a period stays as it is. A
// date line with ":>" is cut behind that marker and gets "  Error", which also discards old
// results. A "!" line keeps its text and gets "->Error" at the end. Causes include a start after
// the end, a decimal comma, 31 February, lacking fields and a period without days.
TEST(EvaluateProtocol, UnreadableLinesAreMarkedOnceAndLeftOutOfTheTotals) {
    ServiceProtocol p = P({
        "|Nп/п|   Дата1   |   Дата2   |Коэфф.|   Дней | Лет/Мес/Дней",
        "|----+-----------+-----------+------+--------+-------------",
        "a free comment without the marker",
        "    1  02.01.2000  01.01.2000   +1.0:>    999  old result",
        "    2  01.01.2000  02.01.2000   1,5:>",
        "    3  31.02.2000  02.03.2000   +1.0:>",
        "    4  01.01.2000:>",
        "!   5  00.00.0000  00.00.0000   +1.0:>      0     5/03",
        "!   6  00.00.0000  00.00.0000   +x:>      0     5/03/07",
        "!   7  00.00.0000  00.00.0000   +1.0:>      0",
        "!",
        "    8  01.01.2000  10.01.2000   +1.0:>",
    });
    const ProtocolResult r = EvaluateProtocol(p);
    const std::vector<std::string> expected = {
        "|Nп/п|   Дата1   |   Дата2   |Коэфф.|   Дней | Лет/Мес/Дней",
        "|----+-----------+-----------+------+--------+-------------",
        "a free comment without the marker",
        "    1  02.01.2000  01.01.2000   +1.0:>  Error",
        "    2  01.01.2000  02.01.2000   1,5:>  Error",
        "    3  31.02.2000  02.03.2000   +1.0:>  Error",
        "    4  01.01.2000:>  Error",
        "!   5  00.00.0000  00.00.0000   +1.0:>      0     5/03->Error",
        "!   6  00.00.0000  00.00.0000   +x:>      0     5/03/07->Error",
        "!   7  00.00.0000  00.00.0000   +1.0:>      0->Error",
        "!->Error",
        "    8  01.01.2000  10.01.2000   +1.0:>     10     0/00/10",
        kSeparator,
        "                          РЕЗУЛЬТАТ :>     10     0/00/10 [0/00/10 из расчета дней=10]",
        kNote,
    };
    EXPECT_EQ(U(p), expected);
    // Just the last line is countable, and it still counts after all the failures before it: 1 to
    // 10 January inclusive is 10 days.
    EXPECT_EQ(r.DaysText, "10");
    // Evaluating marked lines again must not stack marks. An old "  Error" stands behind ":>" and
    // is cut off with the rest, and an existing "->Error" is not followed by a second one.
    EvaluateProtocol(p);
    EXPECT_EQ(U(p), expected);
}

// A mark must not make the line look like one that the next clean-up deletes: "<---" at the end
// of a ready-period line once became "<---->Error" and vanished on the second evaluation.
TEST(EvaluateProtocol, MarkedLinesSurviveTheNextEvaluation) {
    // The three "!" lines end in "-", the character that would merge with the hyphen of "->Error".
    // "<---" followed directly by the mark would contain four hyphens after "<", which the
    // clean-up takes for a separator.
    ServiceProtocol p = P({
        "    1  01.01.2000  31.12.2000   +1.0:>",
        "!   2  00.00.0000  00.00.0000   +1.0:>      0     5/03 <---",
        "!   3  00.00.0000  00.00.0000   +1.0:>      0     5/03/-",
        "!   4  00.00.0000  00.00.0000   +1.0:>      0     <--",
    });
    EvaluateProtocol(p);
    const std::vector<std::string> once = U(p);
    // A blank goes between the text and the mark because the text ends in a hyphen. Lines that end
    // otherwise, such as "5/03" in the test above, get the mark without a blank.
    EXPECT_EQ(once[1], "!   2  00.00.0000  00.00.0000   +1.0:>      0     5/03 <--- ->Error");
    EXPECT_EQ(once[2], "!   3  00.00.0000  00.00.0000   +1.0:>      0     5/03/- ->Error");
    EXPECT_EQ(once[3], "!   4  00.00.0000  00.00.0000   +1.0:>      0     <-- ->Error");
    EvaluateProtocol(p);
    EXPECT_EQ(U(p), once);
}

// Evaluating twice gives what evaluating once gives, on random protocols built from the pieces
// that matter to the reading: fields, separators, marks, closing-line texts, odd numbers.
TEST(EvaluateProtocol, EvaluatingAgainChangesNothingOnRandomProtocols) {
    // The pieces mix readable values with near misses: a leading zero in "007", the largest 32-bit
    // integer, a 29 February outside a leap year, a year before 1583, incomplete periods, and
    // parts of marks and closing lines in upper and lower case. Joined at random they can form
    // texts that look like the evaluation's own output.
    const std::vector<std::string> pieces = {"1",
                                             "12",
                                             "-3",
                                             "007",
                                             "2147483647",
                                             "01.01.2000",
                                             "31.12.2000",
                                             "29.02.2001",
                                             "01.01.00",
                                             "15.06.1990",
                                             "01.01.1500",
                                             "00.00.0000",
                                             "+1.0",
                                             "1.5",
                                             "-1.0",
                                             "0",
                                             "+x",
                                             "1,5",
                                             "1e9",
                                             "5/03/07",
                                             "0/-1/-1",
                                             "5/03",
                                             "1/2/",
                                             "99999/11/29",
                                             "/",
                                             "-",
                                             "--",
                                             "<---",
                                             "<--",
                                             "->Error",
                                             "  Error",
                                             "Error",
                                             "->",
                                             "!",
                                             "*",
                                             "'",
                                             ";",
                                             "[",
                                             "]",
                                             "=",
                                             "из расчета дней=366",
                                             "результат",
                                             "РЕЗУЛЬТАТ",
                                             "ВНИМАНИЕ! если *",
                                             "ВНИМАНИЕ!",
                                             "Лет/Мес/Дней",
                                             "\t",
                                             ".",
                                             "+",
                                             "x"};
    // The empty gap lets neighbouring pieces run together, for example "<---" and "->Error", which
    // separated fields would not produce. The others are characters that the reading treats as
    // field separators, alone or combined.
    const std::vector<std::string> gaps = {"", " ", "  ", ":", ">", "|", ":>", " :> "};
    // A fixed seed makes a failure repeatable with the same build. The standard fixes the numbers
    // of mt19937 but not how the distributions use them, so another standard library may produce
    // other protocols.
    std::mt19937 random(20261215);
    // Both bounds of the distribution are inclusive, hence size() - 1. The list must not be empty,
    // as the subtraction would wrap around. The lambda returns a copy, so two picks can be joined
    // with "+".
    const auto pick = [&](const std::vector<std::string>& from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    };
    // Draws 0 to 99 and compares with "<", so the argument is a true percentage: chance(15) holds
    // for 0 to 14, 15 values out of 100.
    const auto chance = [&](int percent) {
        return std::uniform_int_distribution<int>(0, 99)(random) < percent;
    };
    for (int trial = 0; trial < 3000; ++trial) {
        // The parentheses create one to six empty strings, which the loop below fills. There is at
        // least one line, because the empty protocol follows a rule of its own and has a separate
        // test.
        std::vector<std::string> lines(std::uniform_int_distribution<int>(1, 6)(random));
        for (auto& line : lines) {
            // Blanks come before the "!" so that markers behind leading blanks are covered too.
            if (chance(15)) line += "  ";
            if (chance(30)) line += "!";
            // Mostly lines shaped like period lines, with a random piece here and there.
            const int fields = std::uniform_int_distribution<int>(0, 8)(random);
            for (int f = 0; f < fields; ++f) {
                line += pick(gaps);
                // In about 30 of 100 cases two pieces are joined without a gap, which gives
                // malformed fields such as "1,5-3" or a mark stuck to a number.
                line += chance(70) ? pick(pieces) : pick(pieces) + pick(pieces);
            }
            if (chance(40)) line += pick(gaps) + pick(pieces);
        }
        ServiceProtocol p = P(lines);
        const ProtocolResult first = EvaluateProtocol(p);
        // The copy has to be taken between the two calls, because the second evaluation overwrites
        // p.
        const ServiceProtocol once = p;
        const ProtocolResult again = EvaluateProtocol(p);
        // Shows the generated input rather than the evaluated lines, since the input is what is
        // needed to reproduce a failure. The brackets make leading and trailing blanks visible.
        std::string shown;
        for (const auto& line : lines) shown += "\n  [" + line + "]";
        // ASSERT ends the test at the first protocol that fails, instead of reporting up to 3000
        // of them. The texts and totals are compared with those of the first evaluation; whether
        // that first result is right is left to the tests with fixed expectations.
        ASSERT_EQ(U(p), U(once)) << "protocol:" << shown;
        ASSERT_EQ(again.DaysText, first.DaysText) << "protocol:" << shown;
        ASSERT_EQ(again.YmdText, first.YmdText) << "protocol:" << shown;
    }
}

// Old closing lines are recognised by content, not by position or exact spelling. The word
// "результат" in either case is enough to drop a line, so a user's own remark containing it
// disappears. For the note the first word alone is not enough, which is why the last line stays. A
// divider with "<----" goes as well.
TEST(EvaluateProtocol, CleanUpRemovesOldClosingLinesAndLookalikes) {
    ServiceProtocol p = P({
        "итоговый Результат за год",
        "    1  01.01.2000  10.01.2000   +1.0:>",
        "<---- my own divider",
        "Внимание! Если * стоит первым",
        "внимание, это остаётся",
    });
    EvaluateProtocol(p);
    EXPECT_EQ(U(p), (std::vector<std::string>{
                        "    1  01.01.2000  10.01.2000   +1.0:>     10     0/00/10",
                        "внимание, это остаётся",
                        kSeparator,
                        "                          РЕЗУЛЬТАТ :>     10     0/00/10 [0/00/10 из "
                        "расчета дней=10]",
                        kNote,
                    }));
}

// An empty protocol gets the note alone, without separator or result line. A protocol that becomes
// empty only through the clean-up gets the full closing with zeros, so what counts is whether
// there were lines at the start. The totals are "0" and a zero period in both cases' terms, never
// empty text.
TEST(EvaluateProtocol, EmptyProtocolsGiveZeroTotals) {
    ServiceProtocol empty;
    const ProtocolResult r = EvaluateProtocol(empty);
    EXPECT_EQ(U(empty), std::vector<std::string>{kNote});
    EXPECT_EQ(r.DaysText, "0");
    EXPECT_EQ(r.YmdText, "   0/00/00");

    ServiceProtocol onlyOld = P({kSeparator, "РЕЗУЛЬТАТ", kNote});
    EvaluateProtocol(onlyOld);
    EXPECT_EQ(U(onlyOld), (std::vector<std::string>{
                              kSeparator,
                              "                          РЕЗУЛЬТАТ :>      0     0/00/00 [0/00/00 "
                              "из расчета дней=0]",
                              kNote}));
}

// The first walk cleans up and passes the four given lines. It drops the separator, so the second
// walk, which evaluates, passes three. The skipped "*" and the unreadable "bad:>" count like
// others, while the closing lines added at the end cause no calls.
TEST(EvaluateProtocol, CallsBackAfterEveryLineOfBothWalks) {
    ServiceProtocol p = P({"    1  01.01.2000  10.01.2000   +1.0:>", "*", kSeparator, "bad:>"});
    int calls = 0;
    EvaluateProtocol(p, [&] { ++calls; });
    EXPECT_EQ(calls, 4 + 3);
}

// Very long, binary and out-of-range lines must be marked or left alone without stopping the walk
// or disturbing the totals. The ordinary last line proves that the evaluation got through to the
// end.
TEST(EvaluateProtocol, HostileLinesNeverStopTheEvaluation) {
    const std::string longDigits(1 << 20, '7');
    const std::string longTail = "    1  02.01.2000  01.01.2000   +1.0:>" + std::string(1000, 'x');
    // The length 7 is given explicitly because the text starts with a zero byte, where
    // construction from a plain C string would stop. The expected line further down needs its
    // length for the same reason: 5 bytes up to ":>" plus 7 for "  Error" make 12.
    const std::string binary("\0\x01\xFF:>\x80\x98", 7);
    const std::string manySeparators =
        std::string(100000, '|') + "::::>>>> " + std::string(100000, ' ') + "1";
    // Built directly instead of through P, because these lines are plain ASCII or raw bytes meant
    // to arrive unconverted.
    ServiceProtocol p = {
        longDigits,
        longTail,
        binary,
        manySeparators,
        "99999999999  01.01.2000  02.01.2000  +1.0:>",
        "    1  01.01.1583  31.12.9999  1e308:>",
        "    1  01.01.1583  31.12.9999  -1e400:>",
        "    1  01.01.1583  31.12.9999  90:>",
        "!   1  a  b  +1.0:> 0  2147483647/0/0",
        "!   1  a  b  -1.0:> 0  -2147483648/-2147483648/-2147483648",
        "!   1  a  b  +1.0:> 0  0/0/2147483647",
        "!" + std::string(200000, '/'),
        "!->Error" + std::string(1000, 'y') + "->Error",
        std::string(5000, '!'),
        "    9  01.01.2000  10.01.2000   +1.0:>",
    };
    const ProtocolResult r = EvaluateProtocol(p);
    // None of the 15 lines may be dropped, and three closing lines follow. ASSERT guards the fixed
    // indexes used below.
    ASSERT_EQ(p.size(), 15u + 3u);
    EXPECT_EQ(p[0], longDigits);
    // The 1000 characters behind ":>" are cut off, so the marked line does not carry the old tail
    // along.
    EXPECT_EQ(p[1], "    1  02.01.2000  01.01.2000   +1.0:>  Error");
    EXPECT_EQ(p[2], std::string("\0\x01\xFF:>  Error", 12));
    // The line number itself must fit: 99999999999 is beyond 32 bits, so the line is marked
    // although its dates and coefficient are readable. The two lines after it fail through their
    // coefficients, whose products are far outside the range of a day count.
    EXPECT_EQ(p[4], "99999999999  01.01.2000  02.01.2000  +1.0:>  Error");
    EXPECT_EQ(p[5], "    1  01.01.1583  31.12.9999  1e308:>  Error");
    EXPECT_EQ(p[6], "    1  01.01.1583  31.12.9999  -1e400:>  Error");
    EXPECT_EQ(p[8], "!   1  a  b  +1.0:> 0  2147483647/0/0->Error");
    // Everything from the first "->Error" onwards is replaced by a single mark, so text caught
    // between two old marks goes too.
    EXPECT_EQ(p[12], "!->Error");
    EXPECT_EQ(p[14], "    9  01.01.2000  10.01.2000   +1.0:>     10     0/00/10");
    // Line 8 (90 x 3,074,246 days) fits; 0/0/2147483647 fits alone but not on top of it.
    EXPECT_EQ(p[7].substr(0, 39), "    1  01.01.1583  31.12.9999     90:> ");
    EXPECT_EQ(p[10], "!   1  a  b  +1.0:> 0  0/0/2147483647->Error");
    // 90 x 3,074,246 = 276,682,140, plus the 10 days of the last line. The equality also shows
    // that none of the marked lines left anything in the total.
    EXPECT_EQ(r.Totals.TotalDays, 90 * 3074246 + 10);

    // The day limit depends on what was counted before, so the repeat must mark the same lines
    // again. Here the second run on a copy has to reach the same lines and totals.
    ServiceProtocol again = p;
    const ProtocolResult second = EvaluateProtocol(again);
    EXPECT_EQ(again, p);
    EXPECT_EQ(second.Totals.TotalDays, r.Totals.TotalDays);
    EXPECT_EQ(second.YmdText, r.YmdText);
}

TEST(EvaluateProtocol, LineThatWouldOverflowTheTotalsIsMarked) {
    ServiceProtocol p = P({
        "!   1  00.00.0000  00.00.0000   +1.0:>      0  5000000/00/00",
        "!   2  00.00.0000  00.00.0000   +1.0:>      0  5000000/00/00",
        "    3  01.01.2000  10.01.2000   -1.0:>",
    });
    const ProtocolResult r = EvaluateProtocol(p);
    EXPECT_EQ(Cp1251ToUtf8(p[1]),
              "!   2  00.00.0000  00.00.0000   +1.0:>      0  5000000/00/00->Error");
    EXPECT_EQ(r.Totals.TotalDays, 1825000000 - 10);
    EXPECT_EQ(r.Totals.TotalYmd, (YmdPeriod{4999999, 11, 20}));
}

TEST(WeightDays, RoundsHalvesToEvenAndRefusesWhatDoesNotFit) {
    struct Case {
        std::int64_t raw;
        double coefficient;
        std::int32_t weighted;
    };
    // The first element names Case so that the type of the list can be deduced; the rest may then
    // be bare braces. The halves cover both directions: 2.5 goes down to 2 and 3.5 up to 4, while
    // 10 x 0.26 = 2.6 rounds normally to 3.
    for (const Case c : {Case{3, 1.5, 4},
                         {5, 1.5, 8},
                         {31, 1.5, 46},
                         {31, -1.5, -46},
                         {5, 0.5, 2},
                         {7, 0.5, 4},
                         {366, 1.5, 549},
                         {0, -1.0, 0},
                         {10, 0.26, 3},
                         {1, 2147483647.0, 2147483647}}) {
        // The start value is not among the expected results, so a call that returned true without
        // writing w would be noticed.
        std::int32_t w = -999;
        EXPECT_TRUE(WeightDays(c.raw, c.coefficient, w)) << c.raw << " x " << c.coefficient;
        EXPECT_EQ(w, c.weighted) << c.raw << " x " << c.coefficient;
    }
    std::int32_t w = 0;
    // The first product is one above the 32-bit maximum. The second, -2147483648, would fit in 32
    // bits but is refused as well, which keeps the range symmetric, so changing the sign of an
    // accepted value cannot overflow. HUGE_VAL, an infinity on the usual platforms, covers
    // products without a finite value.
    EXPECT_FALSE(WeightDays(1, 2147483648.0, w));
    EXPECT_FALSE(WeightDays(1, -2147483648.0, w));
    EXPECT_FALSE(WeightDays(1, HUGE_VAL, w));
}

TEST(YmdArithmetic, CarriesAndBorrowsAsDescribed) {
    // The two periods are held as plain arrays because AddYmd and SubYmd take six separate
    // numbers, not two YmdPeriod values.
    struct Case {
        bool add;
        std::int32_t a[3], b[3];
        YmdPeriod result;
    };
    // Days are settled before months, since a carry from the days can push the months over their
    // limit: 0/11/20 + 0/1/15 has 35 days, leaving 5 and a 13th month, hence 1/1/5. Borrowing
    // works the other way: 1/0/0 - 0/0/1 gives 29 days and 11 months. In the large case
    // 4,000,000,000 months = 12 x 333,333,333 + 4, a sum that no longer fits in 32 bits before the
    // carry.
    const Case cases[] = {
        {true, {0, 11, 20}, {0, 1, 15}, {1, 1, 5}},
        {true, {0, 6, 0}, {0, 6, 0}, {0, 12, 0}},    // exactly 12 months stay months
        {true, {0, 0, 15}, {0, 0, 15}, {0, 0, 30}},  // exactly 30 days stay days
        {true, {0, 12, 30}, {0, 0, 1}, {1, 1, 1}},
        {true, {1, 2, 3}, {0, -1, -1}, {1, 1, 2}},
        {false, {1, 0, 0}, {0, 0, 1}, {0, 11, 29}},
        {false, {1, 0, 5}, {0, 0, 10}, {0, 11, 25}},
        {false, {6, 9, 11}, {0, 1, 1}, {6, 8, 10}},
        {false, {0, 0, 0}, {1, 0, 0}, {-1, 0, 0}},  // a larger second period: negative years
        {false, {2, 3, 10}, {0, 5, 0}, {1, 10, 10}},
        // A month count of billions costs one step, not billions.
        {true, {0, 2000000000, 0}, {0, 2000000000, 0}, {333333333, 4, 0}},
        {false, {0, 0, 2000000000}, {0, 0, 0}, {5555555, 6, 20}},
    };
    for (const Case& c : cases) {
        const YmdPeriod r = c.add ? AddYmd(c.a[0], c.a[1], c.a[2], c.b[0], c.b[1], c.b[2])
                                  : SubYmd(c.a[0], c.a[1], c.a[2], c.b[0], c.b[1], c.b[2]);
        EXPECT_EQ(r, c.result) << (c.add ? "add " : "sub ") << c.a[0] << "/" << c.a[1] << "/"
                               << c.a[2] << " " << c.b[0] << "/" << c.b[1] << "/" << c.b[2];
    }
    // The odd start value 7/7/7 reveals whether a refused call writes to its output: the check
    // after the two failing calls expects it unchanged.
    YmdPeriod r{7, 7, 7};
    EXPECT_FALSE(TryAddYmd({2147483647, 0, 0}, {1, 0, 0}, r));
    // Written as -2147483647 - 1 because 2147483648 is not a 32-bit int literal, so the smallest
    // value cannot be typed directly as an int.
    EXPECT_FALSE(TrySubYmd({-2147483647 - 1, 0, 0}, {1, 0, 0}, r));
    EXPECT_EQ(r, (YmdPeriod{7, 7, 7}));
    // The largest year itself is still accepted, so the refusal above starts exactly one step
    // beyond it.
    EXPECT_TRUE(TryAddYmd({2147483646, 0, 0}, {1, 0, 0}, r));
    EXPECT_EQ(r, (YmdPeriod{2147483647, 0, 0}));
}

// The days come in already signed, while the period comes without a sign and the flag says whether
// to add or subtract it. So -31 goes with DaysToYmd(31) and false: 549 - 31 = 518 days, and 1/6/4
// - 0/1/1 = 1/5/3.
TEST(ServiceTotals, CountChangesBothTotalsOrNeither) {
    ServiceTotals t;
    EXPECT_TRUE(t.Count(549, DaysToYmd(549), true));
    EXPECT_TRUE(t.Count(-31, DaysToYmd(31), false));
    EXPECT_EQ(t.TotalDays, 518);
    EXPECT_EQ(t.TotalYmd, (YmdPeriod{1, 5, 3}));
    // Here just the day total overflows, while the zero period would fit; in the next call it is
    // the other way round. Both sums therefore have to be checked before either is stored, or the
    // two totals would drift apart.
    EXPECT_FALSE(t.Count(2147483647, {0, 0, 0}, true));
    EXPECT_FALSE(t.Count(1, {2147483647, 0, 0}, true));
    EXPECT_EQ(t.TotalDays, 518);
    EXPECT_EQ(t.TotalYmd, (YmdPeriod{1, 5, 3}));
}

// Lines at the edges of the usual entry form, which the evaluation reads at their places, and
// just outside it, with what the evaluation made of each before it read them so (null: the
// line is dropped as an earlier result); "@" stands for " из расчета дней=". Both ways of
// handing a line over give the same.
TEST(EvaluateProtocol, LinesAtTheEdgesOfTheEntryFormGiveWhatTheyGaveBefore) {
    // Holds one input with the expected line for each counting method. The columns are already in
    // code page 1251 or plain ASCII, so they are compared without conversion.
    struct Case {
        const char* line;
        const char* days365;
        const char* calendar;
    };
    // Both methods show the same days, but build the period differently. Days365 turns the
    // weighted days into a period: 366 x 0.1 = 36.6, rounded to 37, gives 0/01/07. Calendar
    // weights the calendar period: 1/00/00 x 0.1 is 1.2 months, so 0/01/06. The brackets appear
    // for date lines with a coefficient other than 0, 1 or -1 in size, even for 1.000000000000001.
    // Coefficients need digits on both sides of a point, so "1." and ".5" are errors.
    const Case cases[] = {
        {"    1  31.02.2001  31.12.2001   +1.0:>", "    1  31.02.2001  31.12.2001   +1.0:>  Error",
         "    1  31.02.2001  31.12.2001   +1.0:>  Error"},
        {"    2  01.01.0000  31.12.0000   +1.0:>",
         "    2  01.01.0000  31.12.0000   +1.0:>      0     0/00/00",
         "    2  01.01.0000  31.12.0000   +1.0:>      0     0/00/00"},
        {"    3  01.01.1500  31.12.1600   +1.5:>",
         "    3  01.01.1500  31.12.1600   +1.5:>      0     0/00/00 [0/00/00@0]",
         "    3  01.01.1500  31.12.1600   +1.5:>      0     0/00/00 [0/00/00@0]"},
        {"0012  01.01.2000  31.12.2000   +1.0:>",
         "   12  01.01.2000  31.12.2000   +1.0:>    366     1/00/01",
         "   12  01.01.2000  31.12.2000   +1.0:>    366     1/00/00"},
        {"123456789  01.01.2000  02.01.2000   +1.0:>",
         " 123456789  01.01.2000  02.01.2000   +1.0:>      2     0/00/02",
         " 123456789  01.01.2000  02.01.2000   +1.0:>      2     0/00/02"},
        {"1234567890  01.01.2000  02.01.2000   +1.0:>",
         " 1234567890  01.01.2000  02.01.2000   +1.0:>      2     0/00/02",
         " 1234567890  01.01.2000  02.01.2000   +1.0:>      2     0/00/02"},
        {"    4  01.01.2000  31.12.2000  +1.50:>",
         "    4  01.01.2000  31.12.2000  +1.50:>    549     1/06/04 [1/00/01@366]",
         "    4  01.01.2000  31.12.2000  +1.50:>    549     1/06/00 [1/00/00@366]"},
        {"    5  01.01.2000  31.12.2000  +01.5:>",
         "    5  01.01.2000  31.12.2000  +01.5:>    549     1/06/04 [1/00/01@366]",
         "    5  01.01.2000  31.12.2000  +01.5:>    549     1/06/00 [1/00/00@366]"},
        {"    6  01.01.2000  31.12.2000 -1.5e0:>",
         "    6  01.01.2000  31.12.2000 -1.5e0:>   -549    -1/-6/-4 [1/00/01@366]",
         "    6  01.01.2000  31.12.2000 -1.5e0:>   -549    -1/-6/00 [1/00/00@366]"},
        {"    7  01.01.2000  31.12.2000     1.:>", "    7  01.01.2000  31.12.2000     1.:>  Error",
         "    7  01.01.2000  31.12.2000     1.:>  Error"},
        {"    8  01.01.2000  31.12.2000     .5:>", "    8  01.01.2000  31.12.2000     .5:>  Error",
         "    8  01.01.2000  31.12.2000     .5:>  Error"},
        {"    9  01.01.2000  31.12.2000      +:>", "    9  01.01.2000  31.12.2000      +:>  Error",
         "    9  01.01.2000  31.12.2000      +:>  Error"},
        {"   10  01.01.2000  31.12.2000 1.000000000000001:>",
         "   10  01.01.2000  31.12.2000 1.000000000000001:>    366     1/00/01 [1/00/01@366]",
         "   10  01.01.2000  31.12.2000 1.000000000000001:>    366     1/00/00 [1/00/00@366]"},
        {"   11  01.01.2000  01.01.2000 123456789012345:>",
         "   11  01.01.2000  01.01.2000 123456789012345:>  Error",
         "   11  01.01.2000  01.01.2000 123456789012345:>  Error"},
        {"   12  01.01.2000  31.12.2000    0.1:>",
         "   12  01.01.2000  31.12.2000    0.1:>     37     0/01/07 [1/00/01@366]",
         "   12  01.01.2000  31.12.2000    0.1:>     37     0/01/06 [1/00/00@366]"},
        {"   13  01.01.2000  31.12.2000     -0:>",
         "   13  01.01.2000  31.12.2000     -0:>    366     1/00/01",
         "   13  01.01.2000  31.12.2000     -0:>    366     1/00/00"},
        {"   14  01.01.2000  31.12.2000   +0.0:>",
         "   14  01.01.2000  31.12.2000   +0.0:>    366     1/00/01",
         "   14  01.01.2000  31.12.2000   +0.0:>    366     1/00/00"},
        {"   15  01.01.2000  31.12.2000    2.5:>",
         "   15  01.01.2000  31.12.2000    2.5:>    915     2/06/05 [1/00/01@366]",
         "   15  01.01.2000  31.12.2000    2.5:>    915     2/06/00 [1/00/00@366]"},
        {"   16  01.01.2000  03.01.2000    0.5:>",
         "   16  01.01.2000  03.01.2000    0.5:>      2     0/00/02 [0/00/03@3]",
         "   16  01.01.2000  03.01.2000    0.5:>      2     0/00/02 [0/00/03@3]"},
        {"   17  01.01.2000  04.01.2000    0.5:>",
         "   17  01.01.2000  04.01.2000    0.5:>      2     0/00/02 [0/00/04@4]",
         "   17  01.01.2000  04.01.2000    0.5:>      2     0/00/02 [0/00/04@4]"},
        {"   18  01.01.2000  31.12.2000   -2.5:>",
         "   18  01.01.2000  31.12.2000   -2.5:>   -915    -2/-6/-5 [1/00/01@366]",
         "   18  01.01.2000  31.12.2000   -2.5:>   -915    -2/-6/00 [1/00/00@366]"},
        {"   19  01.01.2000  31.12.2000    1,5:>", "   19  01.01.2000  31.12.2000    1,5:>  Error",
         "   19  01.01.2000  31.12.2000    1,5:>  Error"},
        {"   20  01.01.2000  31.12.2000  +1.5x:>", "   20  01.01.2000  31.12.2000  +1.5x:>  Error",
         "   20  01.01.2000  31.12.2000  +1.5x:>  Error"},
        {"   21  01.01.2000  31.12.2000   +1.0|  old",
         "   21  01.01.2000  31.12.2000   +1.0:>    366     1/00/01",
         "   21  01.01.2000  31.12.2000   +1.0:>    366     1/00/00"},
        {"   22  01.01.2000  31.12.2000   +1.0>",
         "   22  01.01.2000  31.12.2000   +1.0:>    366     1/00/01",
         "   22  01.01.2000  31.12.2000   +1.0:>    366     1/00/00"},
        {"   23  01.01.2000  31.12.2000   +1.0",
         "   23  01.01.2000  31.12.2000   +1.0:>    366     1/00/01",
         "   23  01.01.2000  31.12.2000   +1.0:>    366     1/00/00"},
        {"   24   01.01.2000  31.12.2000   +1.0:>",
         "   24  01.01.2000  31.12.2000   +1.0:>    366     1/00/01",
         "   24  01.01.2000  31.12.2000   +1.0:>    366     1/00/00"},
        {"   25  01/01/2000  31/12/2000   +1.0:>",
         "   25  01.01.2000  31.12.2000   +1.0:>    366     1/00/01",
         "   25  01.01.2000  31.12.2000   +1.0:>    366     1/00/00"},
        {"   26  01.01.24  31.12.24   +1.0:>",
         "   26  01.01.2024  31.12.2024   +1.0:>    366     1/00/01",
         "   26  01.01.2024  31.12.2024   +1.0:>    366     1/00/00"},
        {"   27  01.01.1700  31.12.9999   +1e3:>", "   27  01.01.1700  31.12.9999   +1e3:>  Error",
         "   27  01.01.1700  31.12.9999   +1e3:>  Error"},
        {"   28  01.01.1700  31.12.9999  -1e3:>", "   28  01.01.1700  31.12.9999  -1e3:>  Error",
         "   28  01.01.1700  31.12.9999  -1e3:>  Error"},
        {"   29  01.01.1700  31.12.9999    1e9:>", "   29  01.01.1700  31.12.9999    1e9:>  Error",
         "   29  01.01.1700  31.12.9999    1e9:>  Error"},
        {"   30  01.01.2000  31.12.2000   +1.0:> <---",
         "   30  01.01.2000  31.12.2000   +1.0:>    366     1/00/01",
         "   30  01.01.2000  31.12.2000   +1.0:>    366     1/00/00"},
        // "результат" and "дата" in code page 1251: only the first is an old result line
        {"   31  01.01.2000  31.12.2000   +1.0:> \xF0\xE5\xE7\xF3\xEB\xFC\xF2\xE0\xF2", nullptr,
         nullptr},
        {"   32  01.01.2000  31.12.2000   +1.0:> \xE4\xE0\xF2\xE0",
         "   32  01.01.2000  31.12.2000   +1.0:>    366     1/00/01",
         "   32  01.01.2000  31.12.2000   +1.0:>    366     1/00/00"},
        {"<----", nullptr, nullptr},
        {"a<b", "a<b", "a<b"},
        {"!   7  00.00.0000  00.00.0000   +1.0:>      0     5/03/07",
         "!   7  00.00.0000  00.00.0000   +1.0:>   1922     5/03/07",
         "!   7  00.00.0000  00.00.0000   +1.0:>   1922     5/03/07"},
        {"!   8  00.00.0000  00.00.0000   -1.0:>      0  9999/11/29",
         "!   8  00.00.0000  00.00.0000   -1.0:> 3649994  9999/11/29",
         "!   8  00.00.0000  00.00.0000   -1.0:> 3649994  9999/11/29"},
        {"!   9  00.00.0000  00.00.0000   +1.5:>      0     0/00/00",
         "!   9  00.00.0000  00.00.0000   +1.5:>      0     0/00/00",
         "!   9  00.00.0000  00.00.0000   +1.5:>      0     0/00/00"},
        {"   33  31.12.2000  01.01.2000   +1.0:>", "   33  31.12.2000  01.01.2000   +1.0:>  Error",
         "   33  31.12.2000  01.01.2000   +1.0:>  Error"},
        {"   34  01.01.1583  31.12.9999   +1.0:>",
         "   34  01.01.1583  31.12.9999   +1.0:> 3074246  8422/07/06",
         "   34  01.01.1583  31.12.9999   +1.0:> 3074246  8417/00/00"},
        {"   35  01.01.1583  31.12.9999   -1.5:>",
         "   35  01.01.1583  31.12.9999   -1.5:> -4611369  -12633/-10/-24 [8422/07/06@3074246]",
         "   35  01.01.1583  31.12.9999   -1.5:> -4611369  -12625/-6/00 [8417/00/00@3074246]"},
        {"      36  29.02.2000  28.02.2001   +1.0:>   ",
         "   36  29.02.2000  28.02.2001   +1.0:>    366     1/00/01",
         "   36  29.02.2000  28.02.2001   +1.0:>    366     1/00/01"},
        {"   37  29.02.2001  28.02.2002   +1.0:>", "   37  29.02.2001  28.02.2002   +1.0:>  Error",
         "   37  29.02.2001  28.02.2002   +1.0:>  Error"},
        {"   38  01.13.2000  28.02.2002   +1.0:>", "   38  01.13.2000  28.02.2002   +1.0:>  Error",
         "   38  01.13.2000  28.02.2002   +1.0:>  Error"},
        {"   39  00.01.2000  28.02.2002   +1.0:>", "   39  00.01.2000  28.02.2002   +1.0:>  Error",
         "   39  00.01.2000  28.02.2002   +1.0:>  Error"},
        {"   40  01.01.2000  31.12.2000   +1.0:>x",
         "   40  01.01.2000  31.12.2000   +1.0:>    366     1/00/01",
         "   40  01.01.2000  31.12.2000   +1.0:>    366     1/00/00"},
        {"   41  01.01.2000  31.12.2000   +1.0:",
         "   41  01.01.2000  31.12.2000   +1.0:>    366     1/00/01",
         "   41  01.01.2000  31.12.2000   +1.0:>    366     1/00/00"},
        {"   42  01.01.2000  31.12.2000   +1.0 ",
         "   42  01.01.2000  31.12.2000   +1.0:>    366     1/00/01",
         "   42  01.01.2000  31.12.2000   +1.0:>    366     1/00/00"},
        {"   43  01.01.2000  31.12.2000 +1.0:>",
         "   43  01.01.2000  31.12.2000   +1.0:>    366     1/00/01",
         "   43  01.01.2000  31.12.2000   +1.0:>    366     1/00/00"},
        {"   44  01.01.2000  31.12.2000       +1.0:>",
         "   44  01.01.2000  31.12.2000   +1.0:>    366     1/00/01",
         "   44  01.01.2000  31.12.2000   +1.0:>    366     1/00/00"},
        {"   45  01.01.2000 31.12.2000   +1.0:>",
         "   45  01.01.2000  31.12.2000   +1.0:>    366     1/00/01",
         "   45  01.01.2000  31.12.2000   +1.0:>    366     1/00/00"},
        {"   46  01.01.2000  31.12.2000   +1.0:>    366     1/00/01 [old]",
         "   46  01.01.2000  31.12.2000   +1.0:>    366     1/00/01",
         "   46  01.01.2000  31.12.2000   +1.0:>    366     1/00/00"},
        {"-47  01.01.2000  31.12.2000   +1.0:>",
         "  -47  01.01.2000  31.12.2000   +1.0:>    366     1/00/01",
         "  -47  01.01.2000  31.12.2000   +1.0:>    366     1/00/00"},
        {"+48  01.01.2000  31.12.2000   +1.0:>",
         "   48  01.01.2000  31.12.2000   +1.0:>    366     1/00/01",
         "   48  01.01.2000  31.12.2000   +1.0:>    366     1/00/00"},
        {"   49  01.01.2000  31.12.2000   -1.0:>",
         "   49  01.01.2000  31.12.2000   -1.0:>   -366    -1/00/-1",
         "   49  01.01.2000  31.12.2000   -1.0:>   -366    -1/00/00"},
        {"   50  01.01.2000  31.12.2000   -1.5:>",
         "   50  01.01.2000  31.12.2000   -1.5:>   -549    -1/-6/-4 [1/00/01@366]",
         "   50  01.01.2000  31.12.2000   -1.5:>   -549    -1/-6/00 [1/00/00@366]"},
        {"   51  01.01.2000  31.12.2000   +1.5:>",
         "   51  01.01.2000  31.12.2000   +1.5:>    549     1/06/04 [1/00/01@366]",
         "   51  01.01.2000  31.12.2000   +1.5:>    549     1/06/00 [1/00/00@366]"},
        {"   52  01.01.2000  31.12.2000  +1.25:>",
         "   52  01.01.2000  31.12.2000  +1.25:>    458     1/03/03 [1/00/01@366]",
         "   52  01.01.2000  31.12.2000  +1.25:>    458     1/03/00 [1/00/00@366]"},
        {"   53  01.01.2000  31.12.2000   -0.5:>",
         "   53  01.01.2000  31.12.2000   -0.5:>   -183     0/-6/-3 [1/00/01@366]",
         "   53  01.01.2000  31.12.2000   -0.5:>   -183     0/-6/00 [1/00/00@366]"},
        {"   54  01.01.2000  31.12.2000   +3.0:>",
         "   54  01.01.2000  31.12.2000   +3.0:>   1098     3/00/03 [1/00/01@366]",
         "   54  01.01.2000  31.12.2000   +3.0:>   1098     3/00/00 [1/00/00@366]"},
        {"   55  10.10.2000  09.10.2001 0.3333333333333333:>",
         "   55  10.10.2000  09.10.2001 0.3333333333333333:>    122     0/04/02 [1/00/00@365]",
         "   55  10.10.2000  09.10.2001 0.3333333333333333:>    122     0/04/00 [1/00/00@365]"},
        {"   56  10.10.2000  09.10.2001 0.33333333333333:>",
         "   56  10.10.2000  09.10.2001 0.33333333333333:>    122     0/04/02 [1/00/00@365]",
         "   56  10.10.2000  09.10.2001 0.33333333333333:>    122     0/04/00 [1/00/00@365]"},
        {"   57  01.01.2000  31.12.2000 -1.0:>",
         "   57  01.01.2000  31.12.2000   -1.0:>   -366    -1/00/-1",
         "   57  01.01.2000  31.12.2000   -1.0:>   -366    -1/00/00"},
    };
    const auto expected = [](const char* text) {
        std::string s = text;
        // Searches again from the start after each replacement. This ends because the inserted
        // phrase contains no "@" itself.
        for (std::size_t at; (at = s.find('@')) != std::string::npos;)
            s.replace(at, 1, KV_TEXT(" из расчета дней="));
        return s;
    };
    for (const Case& c : cases) {
        for (const ServiceMethod method : {ServiceMethod::Days365, ServiceMethod::Calendar}) {
            const char* const want = method == ServiceMethod::Calendar ? c.calendar : c.days365;
            // Fresh evaluators for each line and method, so no totals from earlier lines can
            // influence the result, and one for each way of handing a line over, so that the two
            // do not affect each other.
            ProtocolEvaluator appending(method), replacing(method);
            // The prefix shows that Append adds behind existing text instead of replacing it. The
            // other way rewrites its argument in place, so it needs its own copy of the constant
            // input.
            std::string out = "kept|", line = c.line;
            // False means that the line was dropped as an earlier result. An unreadable line still
            // returns true, because it stays in the protocol with its mark.
            const bool appended = appending.Append(c.line, out);
            EXPECT_EQ(replacing.Line(line), appended) << c.line;
            EXPECT_EQ(appended, want != nullptr) << c.line;
            // For a dropped line the output must be exactly as before, without even a partial
            // line. What the in-place variant leaves in its argument is not examined, so callers
            // should go by the return value.
            if (!want) {
                EXPECT_EQ(out, "kept|") << c.line;
                continue;
            }
            EXPECT_EQ(out, "kept|" + expected(want)) << c.line;
            EXPECT_EQ(line, expected(want)) << c.line;
        }
    }
}

}  // namespace
}  // namespace kv
