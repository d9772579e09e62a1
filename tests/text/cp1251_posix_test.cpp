/*
 * Tests the conversion between code page 1251 and UTF-8, and the scan that judges a text's
 * encoding. Single bytes are compared with the system's iconv and also converted back, so a wrong
 * table entry that both directions share still shows up. Tables of malformed, cut and foreign
 * sequences pin what becomes a question mark and what the strict conversion refuses. TextScan gets
 * the same text in different block sizes, since its answers must not depend on where a block ends.
 */
#include "text/cp1251.h"

#include <gtest/gtest.h>

#include <iconv.h>
#include <random>
#include <vector>

#include <string>

namespace kv {
namespace {

// The system's own converter, as an independent reference for the table.
std::string IconvCp1251ToUtf8(const std::string& in) {
    iconv_t cd = iconv_open("UTF-8", "CP1251");
    // The marker texts returned on failure match no converted byte, so the comparison fails
    // instead of passing unnoticed.
    if (cd == reinterpret_cast<iconv_t>(-1)) return "<no iconv>";
    // A UTF-8 character takes at most four bytes; the extra four keep the buffer non-empty for
    // empty input.
    std::string out(in.size() * 4 + 4, '\0');
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    const std::size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1)) return "<error>";
    // iconv lowers dstLeft by what it wrote: for the one byte C4 the buffer has 8 bytes, 6 stay
    // free, and the result is 2 long.
    out.resize(out.size() - dstLeft);
    return out;
}

TEST(Cp1251, LiteralsAreConvertedWhileCompiling) {
    // The expected text is split before "1" because a hex escape takes in all hex digits that
    // follow, so "\xE01" would be one escape.
    EXPECT_EQ(KV_TEXT("Дата1"),
              "\xC4\xE0\xF2\xE0"
              "1");
    EXPECT_EQ(KV_TEXT("ёЁ№"), "\xB8\xA8\xB9");
    EXPECT_EQ(KV_TEXT("Ю ю"), "\xDE \xFE");
    EXPECT_EQ(KV_TEXT(""), "");
    EXPECT_EQ(KV_TEXT("plain"), "plain");
    constexpr auto lit = KV_LITERAL("Пн");
    // Two letters are four bytes in UTF-8, so a size of 2 known to the compiler shows the
    // conversion ran before run time.
    static_assert(lit.size == 2);
    EXPECT_EQ(lit.view(), "\xCF\xED");
}

TEST(Cp1251, EveryByteRoundTripsAndMatchesIconv) {
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        const std::string utf8 = Cp1251ToUtf8(one);
        // This byte becomes U+FFFD, which has no byte to go back to, so it cannot round-trip.
        if (b == 0x98) {  // unassigned in code page 1251
            EXPECT_EQ(utf8, "\xEF\xBF\xBD");
            EXPECT_EQ(Utf8ToCp1251(utf8), "?");
            continue;
        }
        EXPECT_EQ(utf8, IconvCp1251ToUtf8(one)) << b;
        EXPECT_EQ(Utf8ToCp1251(utf8), one) << b;
    }
    // The other 255 bytes in one string also test the borders between neighbouring characters.
    std::string all;
    for (int b = 0; b < 256; ++b)
        if (b != 0x98) all.push_back(static_cast<char>(b));
    EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(all)), all);
}

// What a file's bytes are read as, judged in blocks of any size.
TEST(TextScan, TellsUtf8FromCp1251AndFindsTheFirstFault) {
    using namespace std::string_literals;
    struct Case {
        std::string bytes;
        TextEncoding encoding;
        bool nul;
        std::size_t faultLine;
        Utf8Fault fault;
    } cases[] = {
        {"plain ascii\r\n", TextEncoding::Cp1251, false, 0, Utf8Fault::None},
        {"", TextEncoding::Cp1251, false, 0, Utf8Fault::None},
        {KV_TEXT("пример"), TextEncoding::Cp1251, false, 1, Utf8Fault::Malformed},
        {"пример\r\nёЁ№\n", TextEncoding::Utf8, false, 0, Utf8Fault::None},
        {"\xEF\xBB\xBF"
         "ascii",
         TextEncoding::Utf8Bom, false, 0, Utf8Fault::None},
        {"\xEF\xBB\xBF\r\nx\r\n\xFF", TextEncoding::Utf8Bom, false, 3, Utf8Fault::Malformed},
        {"a\rb\r\nc\nā", TextEncoding::Utf8, false, 4, Utf8Fault::NoCp1251Byte},
        {"x\0y"s, TextEncoding::Cp1251, true, 0, Utf8Fault::None},
        {"д\0"s, TextEncoding::Utf8, true, 0, Utf8Fault::None},
        {"\xC0\x80", TextEncoding::Cp1251, false, 1, Utf8Fault::Malformed},      // overlong
        {"\xED\xA0\x80", TextEncoding::Cp1251, false, 1, Utf8Fault::Malformed},  // surrogate
        {"\xF4\x90\x80\x80", TextEncoding::Cp1251, false, 1, Utf8Fault::Malformed},
        {"д\xD0", TextEncoding::Cp1251, false, 0, Utf8Fault::None},  // cut short at the end
    };
    for (const Case& c : cases) {
        // Blocks of one and two bytes split characters and CRLF pairs; the last size feeds the
        // whole text at once. The empty text gets no Feed call, which checks a fresh scan.
        for (std::size_t block : {std::size_t{1}, std::size_t{2}, c.bytes.size() + 1}) {
            TextScan scan;
            for (std::size_t i = 0; i < c.bytes.size(); i += block)
                scan.Feed(std::string_view(c.bytes).substr(i, block));
            EXPECT_EQ(scan.Encoding(), c.encoding) << c.bytes << " " << block;
            EXPECT_EQ(scan.HasNul(), c.nul) << c.bytes;
            EXPECT_EQ(scan.FaultLine(), c.faultLine) << c.bytes;
            EXPECT_EQ(scan.Fault(), c.fault) << c.bytes;
        }
    }
    std::string out;
    char32_t foreign = 0;
    EXPECT_EQ(Utf8ToCp1251Strict("Дата ā", out, &foreign), Utf8Fault::NoCp1251Byte);
    EXPECT_EQ(foreign, 0x0101u);
    EXPECT_EQ(Utf8ToCp1251Strict("a\xD0", out), Utf8Fault::Malformed);
    EXPECT_EQ(Utf8ToCp1251Strict("Дата1 ё№", out), Utf8Fault::None);
    // The same string went through two refused conversions, so equality also shows that nothing of
    // them remains.
    EXPECT_EQ(out, KV_TEXT("Дата1 ё№"));
}

TEST(Cp1251, MalformedOrForeignUtf8BecomesQuestionMarks) {
    struct Case {
        std::string utf8, cp1251;
    };
    // The number of marks matters: E0 80 AE gives one for three bytes, but C0 AF gives one per
    // byte.
    const Case cases[] = {
        {"\xE4\xB8\xAD", "?"},      // a character code page 1251 lacks
        {"\xF0\x9F\x98\x80", "?"},  // outside the basic plane
        {"\xC0\xAF", "??"},         // overlong "/" must not pass as "/"
        {"\xE0\x80\xAE", "?"},      // overlong "."
        {"\xED\xA0\x80", "?"},      // a surrogate
        {"\xF4\x90\x80\x80", "?"},  // above U+10FFFF
        {"\xFF\xFE", "??"},
        {"\x80"
         "a",
         "?a"},  // a stray continuation byte
        {"\xD0"
         "a",
         "?a"},  // a cut sequence does not swallow the next character
        {"\xD0", "?"},
        {"\xE2\x84", "?"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8ToCp1251(c.utf8), c.cp1251);
}

TEST(Cp1251, LongInputs) {
    const std::string big(1 << 20, '\xE9');  // й
    const std::string utf8 = Cp1251ToUtf8(big);
    // The letter takes two bytes in UTF-8, so 1048576 bytes become 2097152.
    EXPECT_EQ(utf8.size(), big.size() * 2);
    EXPECT_EQ(Utf8ToCp1251(utf8), big);
    std::string noise;
    // The unsigned product wraps, which is well defined, and gives the same noise on every run; i
    // = 1 yields BB.
    for (int i = 0; i < (1 << 16); ++i) noise.push_back(static_cast<char>((i * 2654435761u) >> 13));
    EXPECT_LE(Utf8ToCp1251(noise).size(), noise.size());
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// Whole blocks take a short way over plain ASCII; byte by byte they never do. Both must see
// the same of every text: its encoding, NUL bytes, and the first faulty line and character.
TEST(TextScan, BlocksAndSingleBytesSayTheSame) {
    // The fixed seed makes a failing round number repeatable.
    std::mt19937 rng(29);
    // Pieces can join into new cases: "\r" before "\n" forms a CRLF, and the lone D0 becomes a cut
    // sequence before whatever follows.
    const std::vector<std::string> pieces = {"1 01.03.2024 5",
                                             "\r\n",
                                             "\n",
                                             "\r",
                                             std::string(1, '\0'),
                                             "\xd0\xa1\xd0\xbf",
                                             "\xef\xbb\xbf",
                                             "\xe4\xb8\xad",
                                             "\xff",
                                             "\xd0",
                                             "\t",
                                             "abcdefghijklmnop",
                                             "\xc3\xa9"};
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        // Zero pieces give an empty text: one scan is fed an empty block, the other nothing.
        const int count = std::uniform_int_distribution<int>(0, 12)(rng);
        for (int i = 0; i < count; ++i)
            text += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(rng)];
        TextScan whole, single;
        whole.Feed(text);
        for (const char c : text) single.Feed(std::string_view(&c, 1));
        ASSERT_EQ(whole.Encoding(), single.Encoding()) << round;
        ASSERT_EQ(whole.HasNul(), single.HasNul()) << round;
        ASSERT_EQ(whole.FaultLine(), single.FaultLine()) << round;
        ASSERT_EQ(whole.Fault(), single.Fault()) << round;
        ASSERT_EQ(whole.FaultChar(), single.FaultChar()) << round;
        ASSERT_EQ(whole.ValidUtf8(), single.ValidUtf8()) << round;
    }
}

}  // namespace
}  // namespace kv
