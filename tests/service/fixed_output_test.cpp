// The evaluation's output over fixed protocols, compared with the output recorded before the
// evaluation was made faster: every byte must stay as it was, for both methods, for protocols
// evaluated fresh and evaluated again, and for the streamed evaluation kronvel-cli runs.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "service/evaluate.h"

namespace kv {
namespace {

// FNV-1a over the lines, each followed by "\n".
std::uint64_t Hash(const ServiceProtocol& lines) {
    std::uint64_t h = 14695981039346656037ULL;
    for (const std::string& line : lines) {
        for (unsigned char c : line) h = (h ^ c) * 1099511628211ULL;
        h = (h ^ '\n') * 1099511628211ULL;
    }
    return h;
}

// A fixed protocol of every kind of line the evaluation meets: date lines of every coefficient
// form and length, ready periods, lines taken out, headings, comments, broken lines, lines of an
// earlier evaluation, Cyrillic text, and periods before 1583 and far into the future.
ServiceProtocol FixedProtocol() {
    ServiceProtocol p = NewServiceProtocol();
    std::uint64_t seed = 31;
    const auto next = [&seed](std::uint32_t range) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>((seed >> 33) % range);
    };
    const char* const coefficients[] = {"+1.0", "+1.5", "-1.0", "-1.5", "0",   "2",
                                        "+0.5", "-0",   "1e1",  "1,5",  "x",   "+1.",
                                        "-2.5", "3.25", "+1.0", "+1.0", "+1.0"};
    const char* const odd[] = {
        "",
        "   ",
        "* taken out  01.01.2000  31.12.2000   +1.0:>",
        "' comment",
        "; comment",
        "\xD0\xE5\xE7\xF3\xEB\xFC\xF2\xE0\xF2 of the user",  // "Результат" in code page 1251
        "<---- an old band line",
        "<--------------------------------------------------------->",
        "    7  31.12.2000  01.01.2000   +1.0:>  old tail",
        "    8  32.01.2000  01.02.2000   +1.0:>",
        "    9  01.01.2000",
        "!  10  00.00.0000  00.00.0000   +1.0:>      0     5/03",
        "!  11  00.00.0000  00.00.0000   +1.0:>      0     5/03->Error",
        "!  12  00.00.0000  00.00.0000   -1.0:>      0     1/2/3/4",
        "!  13  00.00.0000  00.00.0000   +1.0:>      0     -1/-2/-3",
        "!  14  00.00.0000  00.00.0000   +1.0:>      0     99999999/00/00",
        "|  15 | 01.02.2003 | 04.05.2006 | +1.0 |",
        "   16:01.01.24>31.12.24>+1.5",
        "  17  01.01.1500  31.12.1600   +1.5:>",
        "  18  01.01.9990  31.12.9999   +1.0:>",
        "\xC2\xCD\xC8\xCC\xC0\xCD\xC8\xC5! \xC5\xD1\xCB\xC8 * old note",
        "abc:>def",
        "  19  01.01.2000  31.12.2000   +1.0:>    366     1/00/01",
        "!",
        "  -5  01.01.2000  02.01.2000  +1.0:>",
        "12345678901  01.01.2000  02.01.2000  +1.0:>",
    };
    for (int i = 1; i <= 3000; ++i) {
        const std::uint32_t kind = next(20);
        if (kind == 0) {
            p.push_back(odd[next(sizeof odd / sizeof odd[0])]);
        } else if (kind <= 3) {
            p.push_back(FormatReadyPeriodLine(
                i, static_cast<std::int32_t>(next(60)), static_cast<std::int32_t>(next(13)),
                static_cast<std::int32_t>(next(31)), next(3) ? "+1.0" : "-1.0"));
        } else {
            const Date start{static_cast<u16>(1900 + next(130)), static_cast<u16>(1 + next(12)),
                             static_cast<u16>(1 + next(28))};
            Date end;
            AddDays(start, next(4) ? next(400) : next(20000), end);
            p.push_back(FormatDateLine(i, start, end,
                                       coefficients[next(sizeof coefficients / sizeof(char*))]));
        }
    }
    return p;
}

ServiceProtocol Streamed(const ServiceProtocol& source, ServiceMethod method) {
    ProtocolEvaluator evaluator(method);
    ServiceProtocol out;
    for (std::string line : source)
        if (evaluator.Line(line)) out.push_back(line);
    for (const std::string& line : evaluator.ClosingLines()) out.push_back(line);
    return out;
}

TEST(FixedOutput, EveryByteIsAsRecorded) {
    struct Case {
        ServiceMethod method;
        std::uint64_t once, twice;
        const char* totals;
    };
    const Case cases[] = {
        {ServiceMethod::Days365, 0x82c8ee3adac664b7ULL, 0x7fd2beb1f22f7466ULL,
         "8058198 22085/06/08"},
        {ServiceMethod::Calendar, 0x7fd2beb1f22f7466ULL, 0x82c8ee3adac664b7ULL,
         "8058198 22067/11/16"},
    };
    for (const Case& c : cases) {
        ServiceProtocol p = FixedProtocol();
        const ServiceProtocol source = p;
        const ProtocolResult r = EvaluateProtocol(p, c.method);
        const ServiceProtocol once = p;
        EXPECT_EQ(Streamed(source, c.method), once);
        EvaluateProtocol(p, c.method);
        EXPECT_EQ(p, once);
        // The other method over this method's result.
        ServiceProtocol other = once;
        EvaluateProtocol(other, c.method == ServiceMethod::Calendar ? ServiceMethod::Days365
                                                                    : ServiceMethod::Calendar);
        const std::string totals = r.DaysText + " " + r.YmdText;
        EXPECT_EQ(Hash(once), c.once);
        EXPECT_EQ(Hash(other), c.twice);
        EXPECT_EQ(totals, c.totals);
    }
}

}  // namespace
}  // namespace kv
