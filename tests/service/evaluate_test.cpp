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
    ServiceProtocol p;
    for (const auto& line : utf8) p.push_back(Utf8ToCp1251(line));
    return p;
}
std::vector<std::string> U(const ServiceProtocol& p) {
    std::vector<std::string> out;
    for (const auto& line : p) out.push_back(Cp1251ToUtf8(line));
    return out;
}

const char* const kSeparator = "<--------------------------------------------------------->";
const char* const kNote =
    "ВНИМАНИЕ! если * (звездочка) - первый символ, то эта строка не расчитывается";

TEST(EvaluateProtocol, WorkedProtocolGivesExactlyTheKnownLinesAndTotals) {
    ServiceProtocol p = P({
        "    1  01.01.2000  31.12.2000   +1.5:>",
        "!   2  00.00.0000  00.00.0000   +1.0:>      0     5/03/07",
        "    3  01.01.2001  31.01.2001   -1.0:>",
    });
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
    EXPECT_EQ(r.YmdText, "   6/08/10");
    EXPECT_EQ(r.Totals.TotalDays, 2440);
    EXPECT_EQ(r.Totals.TotalYmd, (YmdPeriod{6, 8, 10}));

    // A second evaluation removes the closing lines and rebuilds the same protocol.
    const ProtocolResult again = EvaluateProtocol(p);
    EXPECT_EQ(U(p), expected);
    EXPECT_EQ(again.DaysText, "2440");
    EXPECT_EQ(again.YmdText, "   6/08/10");
}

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
    ServiceProtocol again = p;
    EvaluateProtocol(again);
    EXPECT_EQ(again, p);
}

TEST(EvaluateProtocol, ZeroCoefficientCountsOnceForDatesAndSubtractsReadyPeriods) {
    ServiceProtocol p = P({
        "    1  01.01.2000  10.01.2000      0:>",
        "!   2  00.00.0000  00.00.0000      0:>      0     1/00/00",
    });
    const ProtocolResult r = EvaluateProtocol(p);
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
    std::vector<std::string> expected = skipped;
    expected.push_back(kSeparator);
    expected.push_back(
        "                          РЕЗУЛЬТАТ :>      0     0/00/00 [0/00/00 из расчета дней=0]");
    expected.push_back(kNote);
    EXPECT_EQ(U(p), expected);
    EXPECT_EQ(r.DaysText, "0");
}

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
    EXPECT_EQ(r.DaysText, "10");
    EvaluateProtocol(p);
    EXPECT_EQ(U(p), expected);
}

// A mark must not make the line look like one that the next clean-up deletes: "<---" at the end
// of a ready-period line once became "<---->Error" and vanished on the second evaluation.
TEST(EvaluateProtocol, MarkedLinesSurviveTheNextEvaluation) {
    ServiceProtocol p = P({
        "    1  01.01.2000  31.12.2000   +1.0:>",
        "!   2  00.00.0000  00.00.0000   +1.0:>      0     5/03 <---",
        "!   3  00.00.0000  00.00.0000   +1.0:>      0     5/03/-",
        "!   4  00.00.0000  00.00.0000   +1.0:>      0     <--",
    });
    EvaluateProtocol(p);
    const std::vector<std::string> once = U(p);
    EXPECT_EQ(once[1], "!   2  00.00.0000  00.00.0000   +1.0:>      0     5/03 <--- ->Error");
    EXPECT_EQ(once[2], "!   3  00.00.0000  00.00.0000   +1.0:>      0     5/03/- ->Error");
    EXPECT_EQ(once[3], "!   4  00.00.0000  00.00.0000   +1.0:>      0     <-- ->Error");
    EvaluateProtocol(p);
    EXPECT_EQ(U(p), once);
}

// Evaluating twice gives what evaluating once gives, on random protocols built from the pieces
// that matter to the reading: fields, separators, marks, closing-line texts, odd numbers.
TEST(EvaluateProtocol, EvaluatingAgainChangesNothingOnRandomProtocols) {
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
    const std::vector<std::string> gaps = {"", " ", "  ", ":", ">", "|", ":>", " :> "};
    std::mt19937 random(20261215);
    const auto pick = [&](const std::vector<std::string>& from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    };
    const auto chance = [&](int percent) {
        return std::uniform_int_distribution<int>(0, 99)(random) < percent;
    };
    for (int trial = 0; trial < 3000; ++trial) {
        std::vector<std::string> lines(std::uniform_int_distribution<int>(1, 6)(random));
        for (auto& line : lines) {
            if (chance(15)) line += "  ";
            if (chance(30)) line += "!";
            // Mostly lines shaped like period lines, with a random piece here and there.
            const int fields = std::uniform_int_distribution<int>(0, 8)(random);
            for (int f = 0; f < fields; ++f) {
                line += pick(gaps);
                line += chance(70) ? pick(pieces) : pick(pieces) + pick(pieces);
            }
            if (chance(40)) line += pick(gaps) + pick(pieces);
        }
        ServiceProtocol p = P(lines);
        const ProtocolResult first = EvaluateProtocol(p);
        const ServiceProtocol once = p;
        const ProtocolResult again = EvaluateProtocol(p);
        std::string shown;
        for (const auto& line : lines) shown += "\n  [" + line + "]";
        ASSERT_EQ(U(p), U(once)) << "protocol:" << shown;
        ASSERT_EQ(again.DaysText, first.DaysText) << "protocol:" << shown;
        ASSERT_EQ(again.YmdText, first.YmdText) << "protocol:" << shown;
    }
}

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

TEST(EvaluateProtocol, CallsBackAfterEveryLineOfBothWalks) {
    ServiceProtocol p = P({"    1  01.01.2000  10.01.2000   +1.0:>", "*", kSeparator, "bad:>"});
    int calls = 0;
    EvaluateProtocol(p, [&] { ++calls; });
    EXPECT_EQ(calls, 4 + 3);
}

TEST(EvaluateProtocol, HostileLinesNeverStopTheEvaluation) {
    const std::string longDigits(1 << 20, '7');
    const std::string longTail = "    1  02.01.2000  01.01.2000   +1.0:>" + std::string(1000, 'x');
    const std::string binary("\0\x01\xFF:>\x80\x98", 7);
    const std::string manySeparators =
        std::string(100000, '|') + "::::>>>> " + std::string(100000, ' ') + "1";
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
    ASSERT_EQ(p.size(), 15u + 3u);
    EXPECT_EQ(p[0], longDigits);
    EXPECT_EQ(p[1], "    1  02.01.2000  01.01.2000   +1.0:>  Error");
    EXPECT_EQ(p[2], std::string("\0\x01\xFF:>  Error", 12));
    EXPECT_EQ(p[4], "99999999999  01.01.2000  02.01.2000  +1.0:>  Error");
    EXPECT_EQ(p[5], "    1  01.01.1583  31.12.9999  1e308:>  Error");
    EXPECT_EQ(p[6], "    1  01.01.1583  31.12.9999  -1e400:>  Error");
    EXPECT_EQ(p[8], "!   1  a  b  +1.0:> 0  2147483647/0/0->Error");
    EXPECT_EQ(p[12], "!->Error");
    EXPECT_EQ(p[14], "    9  01.01.2000  10.01.2000   +1.0:>     10     0/00/10");
    // Line 8 (90 x 3,074,246 days) fits; 0/0/2147483647 fits alone but not on top of it.
    EXPECT_EQ(p[7].substr(0, 39), "    1  01.01.1583  31.12.9999     90:> ");
    EXPECT_EQ(p[10], "!   1  a  b  +1.0:> 0  0/0/2147483647->Error");
    EXPECT_EQ(r.Totals.TotalDays, 90 * 3074246 + 10);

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
        std::int32_t w = -999;
        EXPECT_TRUE(WeightDays(c.raw, c.coefficient, w)) << c.raw << " x " << c.coefficient;
        EXPECT_EQ(w, c.weighted) << c.raw << " x " << c.coefficient;
    }
    std::int32_t w = 0;
    EXPECT_FALSE(WeightDays(1, 2147483648.0, w));
    EXPECT_FALSE(WeightDays(1, -2147483648.0, w));
    EXPECT_FALSE(WeightDays(1, HUGE_VAL, w));
}

TEST(YmdArithmetic, CarriesAndBorrowsAsDescribed) {
    struct Case {
        bool add;
        std::int32_t a[3], b[3];
        YmdPeriod result;
    };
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
    YmdPeriod r{7, 7, 7};
    EXPECT_FALSE(TryAddYmd({2147483647, 0, 0}, {1, 0, 0}, r));
    EXPECT_FALSE(TrySubYmd({-2147483647 - 1, 0, 0}, {1, 0, 0}, r));
    EXPECT_EQ(r, (YmdPeriod{7, 7, 7}));
    EXPECT_TRUE(TryAddYmd({2147483646, 0, 0}, {1, 0, 0}, r));
    EXPECT_EQ(r, (YmdPeriod{2147483647, 0, 0}));
}

TEST(ServiceTotals, CountChangesBothTotalsOrNeither) {
    ServiceTotals t;
    EXPECT_TRUE(t.Count(549, DaysToYmd(549), true));
    EXPECT_TRUE(t.Count(-31, DaysToYmd(31), false));
    EXPECT_EQ(t.TotalDays, 518);
    EXPECT_EQ(t.TotalYmd, (YmdPeriod{1, 5, 3}));
    EXPECT_FALSE(t.Count(2147483647, {0, 0, 0}, true));
    EXPECT_FALSE(t.Count(1, {2147483647, 0, 0}, true));
    EXPECT_EQ(t.TotalDays, 518);
    EXPECT_EQ(t.TotalYmd, (YmdPeriod{1, 5, 3}));
}

}  // namespace
}  // namespace kv
