// The protocol in calendar order: 30-day amounts, the periods that share days, the sick-pay band.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "service/evaluate.h"
#include "text/cp1251.h"

namespace kv {
namespace {

// Checks the protocol evaluation that works in 30-day months and 360-day years, with the plain
// 365/30 way beside it for comparison. A test builds protocol lines in UTF-8, P turns them into
// CP1251, EvaluateProtocol rewrites them in place and appends the closing lines, and U turns the
// result back so that it can be compared with readable literals. The closing lines come in a fixed
// order: separator, result, overlapping periods, sick-pay band, note. The overlap search is also
// run alone on random periods and compared with a plain walk over every pair.
ServiceProtocol P(const std::vector<std::string>& utf8) {
    ServiceProtocol p;
    for (const auto& line : utf8) p.push_back(Utf8ToCp1251(line));
    return p;
}
// The inverse of P. Comparing in UTF-8 keeps the expected literals and the failure messages
// readable.
std::vector<std::string> U(const ServiceProtocol& p) {
    std::vector<std::string> out;
    for (const auto& line : p) out.push_back(Cp1251ToUtf8(line));
    return out;
}

// The closing lines are compared whole, so a changed space or letter in these constants fails the
// tests. This one is also fed in as input, to stand for the tail of an earlier evaluation.
const char* const kSeparator = "<--------------------------------------------------------->";
const char* const kNote =
    "ВНИМАНИЕ! если * (звездочка) - первый символ, то эта строка не расчитывается";
// The bands go by the 30-day total: this one from 8 years (2880), the next from 5 years (1800),
// then from 6 months (180), and the last for 0 to 179. BandText holds the same words without the
// leading "<---- ", which is six ASCII characters, hence substr(6) in the tests.
const char* const kBand100 =
    "<---- пособие по временной нетрудоспособности: 100% среднего заработка (стаж 8 лет и более)";
const char* const kBand80 =
    "<---- пособие по временной нетрудоспособности: 80% среднего заработка (стаж от 5 до 8 лет)";
const char* const kBand60 =
    "<---- пособие по временной нетрудоспособности: 60% среднего заработка (стаж до 5 лет)";
const char* const kBandLow =
    "<---- стаж менее 6 месяцев: пособие не выше МРОТ за полный календарный месяц";

// Builds a date line up to and including ":>", with no results after it, so a test can append the
// expected columns to the same text. The dates are dd.mm.yyyy; the coefficient is passed on as
// text because its spelling shows in the line.
std::string DateLine(int number, const std::string& from, const std::string& to,
                     const std::string& coefficient = "+1.0") {
    Date a, b;
    TextToDate(from, a);
    TextToDate(to, b);
    return Cp1251ToUtf8(FormatDateLine(number, a, b, coefficient));
}

TEST(CalendarOrder, WorkedProtocolGivesTheKnownLinesAndKeepsTheDayCounts) {
    ServiceProtocol p = P({
        "    1  01.01.2000  31.12.2000   +1.5:>",
        "!   2  00.00.0000  00.00.0000   +1.0:>      0     5/03/07",
        "    3  01.01.2001  31.01.2001   -1.0:>",
    });
    // Two sums run side by side. Days: 366 x 1.5 = 549, 5 x 365 + 3 x 30 + 7 = 1922, and -31,
    // together 2440. 30-day amounts: 360 x 1.5 = 540, 5 x 360 + 3 x 30 + 7 = 1897, and -30,
    // together 2407, which is 6/08/07.
    const ProtocolResult r = EvaluateProtocol(p, ServiceMethod::Calendar);
    const std::vector<std::string> expected = {
        "    1  01.01.2000  31.12.2000   +1.5:>    549     1/06/00 [1/00/00 из расчета дней=366]",
        "!   2  00.00.0000  00.00.0000   +1.0:>   1922     5/03/07",
        "    3  01.01.2001  31.01.2001   -1.0:>    -31     0/-1/00",
        kSeparator,
        "                          РЕЗУЛЬТАТ :>   2440     6/08/07 [календарный порядок]",
        kBand80,
        kNote,
    };
    // The bracket with the unweighted period stands only on the line with +1.5; coefficients of
    // +1.0 and -1.0 leave nothing to explain.
    EXPECT_EQ(U(p), expected);
    EXPECT_EQ(r.DaysText, "2440");
    EXPECT_EQ(r.YmdText, "   6/08/07");
    EXPECT_EQ(Cp1251ToUtf8(r.BandText), std::string(kBand80).substr(6));

    // Evaluating again, in either order, never piles lines up.
    EvaluateProtocol(p, ServiceMethod::Calendar);
    EXPECT_EQ(U(p), expected);
    // The default method splits the same 2440 days by 365 and 30: 6 x 365 = 2190 leaves 250, which
    // is 8 months and 10 days.
    const ProtocolResult days = EvaluateProtocol(p);
    EXPECT_EQ(days.YmdText, "   6/08/10");
    EXPECT_TRUE(days.BandText.empty());
    // Three protocol lines, the separator, the result and the note: the default method must also
    // remove the band left by the calendar evaluation.
    EXPECT_EQ(p.size(), 6u);
    EvaluateProtocol(p, ServiceMethod::Calendar);
    EXPECT_EQ(U(p), expected);
}

TEST(CalendarOrder, TotalsAndBandsOfTheKnownPeriods) {
    struct Case {
        std::vector<std::string> lines;
        const char* ymd;
        // Null when no band line is expected, which is the case for a total below zero.
        const char* band;
    };
    // The three periods come to 2/01/26, 3/03/27 and 2/02/30, that is 776 + 1197 + 810 = 2783, or
    // 7/08/23. The fourth period used below adds 11 months and 17 days (347): 3130 is 8/08/10 and
    // passes the 8-year limit.
    const std::string a = DateLine(1, "28.09.2001", "22.11.2003");
    const std::string b = DateLine(2, "20.03.2004", "16.07.2007");
    const std::string c = DateLine(3, "12.10.2008", "10.01.2011");
    // Pairs of cases one day apart pin the limits: 1800 is still 5 years and 1799 is not, 180 is
    // still 6 months and 179 is not. 4/11/30 is 1440 + 330 + 30 = 1800, so it reaches 5 years a
    // day before the calendar does. A total of zero still has a band, a negative one has none.
    const Case cases[] = {
        {{DateLine(1, "01.01.2016", "29.12.2023")}, "   7/11/29", kBand80},
        {{a, b, c}, "   7/08/23", kBand80},
        {{a, b, c, DateLine(4, "15.01.2011", "31.12.2011")}, "   8/08/10", kBand100},
        {{DateLine(1, "01.01.2020", "31.12.2024")}, "   5/00/00", kBand80},
        {{DateLine(1, "01.01.2020", "30.12.2024")}, "   5/00/00", kBand80},  // 4/11/30
        {{DateLine(1, "01.01.2020", "29.12.2024")}, "   4/11/29", kBand60},
        {{DateLine(1, "01.01.2024", "30.06.2024")}, "   0/06/00", kBand60},
        {{DateLine(1, "01.01.2024", "29.06.2024")}, "   0/05/29", kBandLow},
        {{"* nothing counts"}, "   0/00/00", kBandLow},
        {{"!   1  00.00.0000  00.00.0000   -1.0:>      0     0/00/01"}, "   0/00/-1", nullptr},
    };
    for (const Case& k : cases) {
        ServiceProtocol p = P(k.lines);
        const ProtocolResult r = EvaluateProtocol(p, ServiceMethod::Calendar);
        EXPECT_EQ(r.YmdText, k.ymd) << k.lines[0];
        // Guards the access to the last two lines below.
        ASSERT_GE(p.size(), 3u);
        EXPECT_EQ(Cp1251ToUtf8(p.back()), kNote);
        if (k.band) {
            EXPECT_EQ(Cp1251ToUtf8(p[p.size() - 2]), k.band) << k.lines[0];
            EXPECT_EQ(Cp1251ToUtf8(r.BandText), std::string(k.band).substr(6));
        } else {
            // Without a band the result line stands directly before the note.
            EXPECT_TRUE(Cp1251ToUtf8(p[p.size() - 2]).find("РЕЗУЛЬТАТ") != std::string::npos);
            EXPECT_TRUE(r.BandText.empty());
        }
    }
    // The period of 2016-2023 is a full 8 years by the 365/30 way, and so another band.
    ServiceProtocol p = P({DateLine(1, "01.01.2016", "29.12.2023")});
    // The period has 2920 days, exactly 8 x 365, while in calendar order it stays a day short at
    // 7/11/29.
    EXPECT_EQ(EvaluateProtocol(p).YmdText, "   8/00/00");
}

TEST(CalendarOrder, EmptyProtocolGivesTheNoteAlone) {
    ServiceProtocol p;
    const ProtocolResult r = EvaluateProtocol(p, ServiceMethod::Calendar);
    // With no lines at all there is no separator, result or band, although the total is zero as in
    // the case below.
    EXPECT_EQ(U(p), std::vector<std::string>{kNote});
    EXPECT_EQ(r.YmdText, "   0/00/00");
    EXPECT_TRUE(r.BandText.empty());
    // Lines that the clean-up removes still leave a protocol that had lines.
    p = P({kSeparator});
    EvaluateProtocol(p, ServiceMethod::Calendar);
    // The old separator is dropped and a new one written, so there is one and not two. The zero
    // total gets the lowest band here because the protocol was not empty.
    EXPECT_EQ(U(p), (std::vector<std::string>{
                        kSeparator,
                        "                          РЕЗУЛЬТАТ :>      0     0/00/00 [календарный "
                        "порядок]",
                        kBandLow, kNote}));
}

TEST(CalendarOrder, WeightsRoundHalfToEvenAndEarlyDatesCountNothing) {
    ServiceProtocol p = P({
        DateLine(1, "01.01.2001", "03.01.2001", "+1.5"),  // 3 days: 4.5 -> 4
        DateLine(2, "01.01.2001", "05.01.2001", "+1.5"),  // 5 days: 7.5 -> 8
        DateLine(3, "01.01.2001", "31.01.2001", "-1.5"),  // one month: -45
        DateLine(4, "01.01.1500", "31.12.1500", "+1.5"),  // no calendar: 0
        "    5  01.01.2001  31.01.2001        0:>",       // 0 counts as 1.0
        DateLine(6, "31.01.2024", "27.02.2024", "+2"),    // 28 days: 56
    });
    EvaluateProtocol(p, ServiceMethod::Calendar);
    const std::vector<std::string> out = U(p);
    EXPECT_EQ(out[0], DateLine(1, "01.01.2001", "03.01.2001", "+1.5") +
                          "      4     0/00/04 [0/00/03 из расчета дней=3]");
    EXPECT_EQ(out[1], DateLine(2, "01.01.2001", "05.01.2001", "+1.5") +
                          "      8     0/00/08 [0/00/05 из расчета дней=5]");
    EXPECT_EQ(out[2], DateLine(3, "01.01.2001", "31.01.2001", "-1.5") +
                          "    -46     0/-1/-15 [0/01/00 из расчета дней=31]");
    EXPECT_EQ(out[3], DateLine(4, "01.01.1500", "31.12.1500", "+1.5") +
                          "      0     0/00/00 [0/00/00 из расчета дней=0]");
    // No bracket follows, since a coefficient of 0 is taken as 1.0 and the period is unweighted.
    EXPECT_EQ(out[4], DateLine(5, "01.01.2001", "31.01.2001", "0") + "     31     0/01/00");
    // From 31 January to 27 February is 1 + 27 = 28 days, short of a month; doubled, 56 is one
    // 30-day month and 26 days.
    EXPECT_EQ(out[5], DateLine(6, "31.01.2024", "27.02.2024", "+2") +
                          "     56     0/01/26 [0/00/28 из расчета дней=28]");

    // 1/02/15 is 435 30-day days: 652.5 weighted, 652 rounded to even.
    p = P({"    1  01.03.1995  15.05.1996   +1.5:>"});
    EvaluateProtocol(p, ServiceMethod::Calendar);
    // 652 is 360 + 9 x 30 + 22, hence 1/09/22. The day column is weighted from the real 442 days:
    // 442 x 1.5 = 663.
    EXPECT_EQ(U(p)[0],
              "    1  01.03.1995  15.05.1996   +1.5:>    663     1/09/22 [1/02/15 из расчета "
              "дней=442]");
}

TEST(CalendarOrder, ReadyPeriodsCountTheirPartsByTheSignAlone) {
    // A line starting with "!" brings a ready period in place of dates. Its coefficient only
    // decides between adding and subtracting, so +1.5 adds 720 and not 1080. A zero subtracts
    // here, unlike on a date line, where it counts as 1.0.
    ServiceProtocol p = P({
        "!   1  00.00.0000  00.00.0000   +1.5:>      0     1/11/30",  // 360+330+30 = 2/00/00
        "!   2  00.00.0000  00.00.0000   -1.0:>      0     0/00/10",
        "!   3  00.00.0000  00.00.0000      0:>      0     0/00/05",  // 0 subtracts
    });
    const ProtocolResult r = EvaluateProtocol(p, ServiceMethod::Calendar);
    // 720 - 10 - 5 = 705, which is 360 + 11 x 30 + 15.
    EXPECT_EQ(r.YmdText, "   1/11/15");
    // The day total takes a year as 365 days, so it is 710 where the 30-day total is 705.
    EXPECT_EQ(r.Totals.TotalDays, 365 + 330 + 30 - 10 - 5);
    EXPECT_EQ(Cp1251ToUtf8(p[0]), "!   1  00.00.0000  00.00.0000   +1.5:>    725     1/11/30");
}

TEST(CalendarOrder, UnreadableLinesAreMarkedAsInTheOtherMethod) {
    const std::vector<std::string> lines = {
        "|Nп/п|   Дата1   |   Дата2   |Коэфф.|   Дней | Лет/Мес/Дней",
        "    1  31.12.2000  01.01.2000   +1.0:>  old",
        "!   2  00.00.0000  00.00.0000   +1.0:>      0     5/03",
        "'   comment",
    };
    // The lines are a table header, a period with its dates reversed, a ready period with only two
    // parts, and a comment. Each method gets its own copy because evaluation rewrites the lines.
    ServiceProtocol calendar = P(lines), days = P(lines);
    EvaluateProtocol(calendar, ServiceMethod::Calendar);
    EvaluateProtocol(days);
    // Only the original lines are compared; the closing lines after them differ between the
    // methods.
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(calendar[i], days[i]) << i;
}

TEST(CalendarOrder, TotalsThatLeave32BitsMarkTheLine) {
    std::vector<std::string> lines;
    for (int i = 0; i < 3; ++i)
        lines.push_back("!   1  00.00.0000  00.00.0000   +1.0:>      0     2000000/00/00");
    ServiceProtocol p = P(lines);
    const ProtocolResult r = EvaluateProtocol(p, ServiceMethod::Calendar);
    // 360 x 2,000,000 fits twice into 32 bits, not three times.
    EXPECT_EQ(r.Totals.Amount, 2 * 720000000);
    // The mark is the last seven characters of the line.
    EXPECT_EQ(Cp1251ToUtf8(p[2]).substr(Cp1251ToUtf8(p[2]).size() - 7), "->Error");
}

TEST(CalendarOrder, OverlapsAreListedInProtocolOrder) {
    // The numbers are out of order on purpose: a pair is placed by where its lines stand in the
    // protocol, but named by the numbers written on them, so the last pair reads "9 и 7". Both end
    // days belong to a period, so a shared 31.12.2010 counts as one day.
    ServiceProtocol p = P({
        DateLine(1, "01.01.2010", "31.12.2010"),
        DateLine(2, "01.03.2010", "15.04.2010"),
        DateLine(3, "01.04.2010", "30.04.2010", "-1.0"),  // subtracted: no part
        DateLine(5, "10.04.2010", "10.04.2010", "+1.5"),
        DateLine(4, "01.01.1500", "31.12.1500"),     // counts nothing: no part
        "    9  01.01.2011  31.01.2011        0:>",  // 0 counts as 1.0, shares no day
        DateLine(7, "31.12.2010", "05.01.2011"),
    });
    EvaluateProtocol(p, ServiceMethod::Calendar);
    const std::vector<std::string> out = U(p);
    // Takes the result line and the five overlaps, leaving out the band and the note after them.
    // The total is 360 + 45 - 30 + 2 + 0 + 30 + 6 = 413, or 1/01/23; shared days are reported but
    // not taken off.
    const std::vector<std::string> tail(out.end() - 8, out.end() - 2);
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "                          РЕЗУЛЬТАТ :>    420     1/01/23 [календарный "
                        "порядок]",
                        "<---- периоды 1 и 2 пересекаются: 01.03.2010-15.04.2010, дней: 46",
                        "<---- периоды 1 и 5 пересекаются: 10.04.2010-10.04.2010, дней: 1",
                        "<---- периоды 1 и 7 пересекаются: 31.12.2010-31.12.2010, дней: 1",
                        "<---- периоды 2 и 5 пересекаются: 10.04.2010-10.04.2010, дней: 1",
                        "<---- периоды 9 и 7 пересекаются: 01.01.2011-05.01.2011, дней: 5",
                    }));
}

TEST(CalendarOrder, MoreThanFiftyOverlapsAreCounted) {
    // 400 copies of one year: 79,800 pairs, of which 50 are shown.
    std::vector<std::string> lines;
    for (int i = 1; i <= 400; ++i) lines.push_back(DateLine(i, "01.01.2020", "31.12.2020"));
    ServiceProtocol p = P(lines);
    EvaluateProtocol(p, ServiceMethod::Calendar);
    const std::vector<std::string> out = U(p);
    const auto first = std::find_if(out.begin(), out.end(), [](const std::string& l) {
        return l.rfind("<---- периоды", 0) == 0;
    });
    ASSERT_NE(first, out.end());
    EXPECT_EQ(*first, "<---- периоды 1 и 2 пересекаются: 01.01.2020-31.12.2020, дней: 366");
    // The fiftieth pair: the first period has filled all the places with periods 2 to 51.
    EXPECT_EQ(first[49], "<---- периоды 1 и 51 пересекаются: 01.01.2020-31.12.2020, дней: 366");
    // 400 x 399 / 2 = 79,800 pairs, less the 50 shown.
    EXPECT_EQ(first[50], "<---- и еще пересечений: 79750");
    EXPECT_EQ(first[51], kBand100);

    // Exactly fifty pairs: no count line.
    PeriodOverlaps overlaps;
    // The first period spans 201 days and holds the other fifty, which are single days two apart
    // and so share nothing with each other. That gives exactly 50 pairs.
    for (int i = 0; i < 51; ++i)
        overlaps.Add(i + 1, 1000000 + 2 * i, 1000000 + 2 * i + (i ? 0 : 200));
    EXPECT_EQ(overlaps.Lines().size(), 50u);
}

// The overlap lines of periods numbered from 0, from every pair looked at (UTF-8).
std::vector<std::string> OverlapLinesOfAllPairs(const std::vector<std::pair<int, int>>& periods) {
    std::vector<std::string> expected;
    long long pairs = 0;
    const int n = static_cast<int>(periods.size());
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            // The shared days run from the later start to the earlier end; a start after the end
            // means that nothing is shared. Days 10-20 and 15-30 share 15-20, which is 6 days.
            const int from = std::max(periods[i].first, periods[j].first);
            const int to = std::min(periods[i].second, periods[j].second);
            if (from > to) continue;
            // Counting goes on past the fiftieth pair, since the closing line needs the number of
            // pairs not shown.
            if (++pairs > 50) continue;
            Date a, b;
            DayNumberToDate(from, a);
            DayNumberToDate(to, b);
            // The pieces are joined in CP1251 and the whole line is converted once.
            expected.push_back(Cp1251ToUtf8(
                Utf8ToCp1251("<---- периоды ") + std::to_string(i) + Utf8ToCp1251(" и ") +
                std::to_string(j) + Utf8ToCp1251(" пересекаются: ") + DateToText(a) + "-" +
                DateToText(b) + Utf8ToCp1251(", дней: ") + std::to_string(to - from + 1)));
        }
    if (pairs > 50) expected.push_back("<---- и еще пересечений: " + std::to_string(pairs - 50));
    return expected;
}

// Numbers the periods from 0 in the order given, as the reference does, so the two lists can be
// compared directly.
std::vector<std::string> OverlapLines(const std::vector<std::pair<int, int>>& periods) {
    PeriodOverlaps overlaps;
    for (std::size_t i = 0; i < periods.size(); ++i)
        overlaps.Add(static_cast<std::int32_t>(i), periods[i].first, periods[i].second);
    std::vector<std::string> got;
    for (const std::string& l : overlaps.Lines()) got.push_back(Cp1251ToUtf8(l));
    return got;
}

// The overlap lines against every pair looked at, on random periods.
TEST(CalendarOrder, OverlapLinesMatchAllPairs) {
    // A fixed seed makes a failing round repeat with the same periods.
    std::mt19937 rng(31);
    for (int round = 0; round < 200; ++round) {
        const int n = 1 + static_cast<int>(rng() % 40);
        // A spread of 1 starts every period on the same day, so all pairs overlap; a wide one
        // leaves many apart. The rounds thus fall on both sides of the 50-line limit.
        const int spread = 1 + static_cast<int>(rng() % 2000);
        std::vector<std::pair<int, int>> periods;
        for (int i = 0; i < n; ++i) {
            const int first = 800000 + static_cast<int>(rng() % spread);
            const int last = first + static_cast<int>(rng() % 300);
            periods.emplace_back(first, last);
        }
        ASSERT_EQ(OverlapLines(periods), OverlapLinesOfAllPairs(periods)) << "round " << round;
    }
}

// The same on long protocols: periods that follow each other without sharing a day, a few
// pairs that share days far apart in the protocol (so that walking the pairs in order takes
// long), and dense rounds where nearly every pair shares days.
TEST(CalendarOrder, OverlapLinesMatchAllPairsInLongProtocols) {
    std::mt19937 rng(37);
    for (int round = 0; round < 12; ++round) {
        const int n = 300 + static_cast<int>(rng() % 1500);
        // Rounds 3, 7 and 11 are dense: hundreds of periods start within 3000 days.
        const bool dense = round % 4 == 3;
        std::vector<std::pair<int, int>> periods;
        for (int i = 0; i < n; ++i) {
            // In the sparse rounds a period starts at most 49 days into its own 400-day slot and
            // lasts at most 299 days more, so it ends by day 348, before the next slot. Only the
            // start copied from an earlier period makes pairs that share days; the first period
            // has none to copy.
            int first = dense ? 700000 + static_cast<int>(rng() % 3000)
                              : 700000 + 400 * i + static_cast<int>(rng() % 50);
            // Now and then a period starts where one long before it started.
            if (!dense && i > 0 && rng() % 150 == 0)
                first = periods[rng() % static_cast<unsigned>(i)].first;
            periods.emplace_back(first, first + static_cast<int>(rng() % 300));
        }
        ASSERT_EQ(OverlapLines(periods), OverlapLinesOfAllPairs(periods)) << "round " << round;
    }
}

TEST(CalendarOrder, StreamedEvaluationGivesTheSameLines) {
    const std::vector<std::string> lines = {
        DateLine(1, "01.01.2010", "31.12.2010"), DateLine(2, "01.03.2010", "15.04.2010", "+1.5"),
        "!   3  00.00.0000  00.00.0000   -1.0:>      0     0/02/00", kSeparator};
    ServiceProtocol whole = P(lines);
    EvaluateProtocol(whole, ServiceMethod::Calendar);
    // Feeds the lines one at a time. Line rewrites its argument and returns false for a line to be
    // dropped, such as the old separator, hence the loop works on copies.
    ProtocolEvaluator evaluator(ServiceMethod::Calendar);
    ServiceProtocol streamed;
    for (std::string line : P(lines))
        if (evaluator.Line(line)) streamed.push_back(line);
    // The totals and overlaps depend on the whole protocol, so these lines are asked for after the
    // last line has gone in.
    for (const std::string& line : evaluator.ClosingLines()) streamed.push_back(line);
    EXPECT_EQ(streamed, whole);
}

TEST(CalendarOrder, AmountsAreShownInThirtyDayMonthsAndTwelveMonthYears) {
    // 810 is 2 x 360 + 3 x 30. A negative amount is split by its size and each part takes the
    // sign: -391 is -(360 + 30 + 1), not a larger negative year with positive months.
    EXPECT_EQ(AmountToYmd(810), (YmdPeriod{2, 3, 0}));
    EXPECT_EQ(AmountToYmd(-30), (YmdPeriod{0, -1, 0}));
    EXPECT_EQ(AmountToYmd(-391), (YmdPeriod{-1, -1, -1}));
    EXPECT_EQ(AmountColumnText(-30), "   0/-1/00");
    // 720 + 60 + 30 = 810: thirty loose days make a month, so 2/02/30 is shown as 2/03/00.
    EXPECT_EQ(ThirtyDayAmount({2, 2, 30}), 810);
}

}  // namespace
}  // namespace kv
