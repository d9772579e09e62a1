/*
 * Checks text helpers against tables of inputs and expected results: trimming, padding, splitting
 * into fields, cell names, upper case in code page 1251, folder paths and number parsing. Helpers
 * that change their argument in place get a fresh copy of the input for each case, so one case
 * can't affect the next. The last test has no expected values: it runs the shared hostile inputs
 * through the parsers and checks only properties that must hold for whatever text comes in. The
 * tests share no state and can run in any order.
 */
#include "text/strings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "text/cp1251.h"
#include "text/hostile_inputs.h"

namespace kv {
namespace {

TEST(Trimming, BlanksOnlyAtTheEnds) {
    struct Case {
        std::string in, trimmed, removed;
    };
    // In "\t a \t" the outer tabs shield the inner spaces from trimming, while removal still takes
    // them out. The NUL case passes its length, 3, because a string built from the bare literal
    // would end at the NUL.
    const Case cases[] = {
        {"", "", ""},
        {"    ", "", ""},
        {"  a b  ", "a b", "ab"},
        {"a\t", "a\t", "a\t"},  // a tab is no blank
        {"\t a \t", "\t a \t", "\ta\t"},
        {std::string(" \0 ", 3), std::string("\0", 1), std::string("\0", 1)},
        {"x", "x", "x"},
    };
    for (const auto& c : cases) {
        std::string s = c.in;
        TrimSpaces(s);
        EXPECT_EQ(s, c.trimmed);
        EXPECT_EQ(TrimmedCopy(c.in), c.trimmed);
        // TrimSpaces has already cut s, so the removal has to start from the original input again.
        s = c.in;
        RemoveSpaces(s);
        EXPECT_EQ(s, c.removed);
    }
}

TEST(Trimming, CharSetAtTheEnds) {
    const CharSet set{' ', ',', ';'};
    std::string s = ", ;a, b;; ,";
    TrimCharSet(set, s);
    EXPECT_EQ(s, "a, b");
    s = ",,;;  ";
    TrimCharSet(set, s);
    EXPECT_EQ(s, "");
    // The literal is in two pieces because a hex escape takes in every hex digit that follows:
    // written as one, the "a" would become part of the escape.
    s = "\xFE"
        "a\xFE";
    // The set gets 0xFE as a number, while the string holds it as a char, which is negative where
    // char is signed. Both must mean the same byte.
    TrimCharSet(CharSet{0xFE}, s);
    EXPECT_EQ(s, "a");
}

TEST(Padding, PadText) {
    struct Case {
        std::string in;
        char pad;
        int width;
        bool atRight;
        std::string out;
    };
    // Width 255 still pads, adding 254 zeros to "7", but 300 leaves the text alone instead of
    // being cut down to 255. Zero and negative widths also change nothing, and a text longer than
    // the width is not shortened.
    const Case cases[] = {
        {"7", '0', 3, false, "007"},
        {"7", '0', 3, true, "700"},
        {"7", '0', 1, false, "7"},
        {"7", '0', 300, false, "7"},
        {"7", '0', 255, true, "7" + std::string(254, '0')},
        {"1234", ' ', 2, false, "1234"},
        {"", '*', 2, false, "**"},
        {"7", '0', -5, false, "7"},
        {"7", '0', 0, true, "7"},
    };
    for (const auto& c : cases) {
        std::string s = c.in;
        PadText(s, c.pad, c.width, c.atRight);
        EXPECT_EQ(s, c.out) << c.in << " " << c.width;
    }
}

TEST(Padding, IntegersToText) {
    EXPECT_EQ(IntToZeroText(5, 2), "05");
    EXPECT_EQ(IntToZeroText(123, 2), "123");
    EXPECT_EQ(IntToZeroText(5, 0), "5");
    EXPECT_EQ(IntToZeroText(5, -3), "5");
    EXPECT_EQ(IntToZeroText(-5, 3), "0-5");  // the padding goes in front of the sign
    EXPECT_EQ(IntToZeroText(-1, 2), "-1");
    EXPECT_EQ(IntToPadText(5, 4, ' '), "   5");
    EXPECT_EQ(IntToPadText(2004, 4, ' '), "2004");
    // INT32_MIN has no positive counterpart in 32 bits, so a conversion that negates the number
    // first would overflow on it.
    EXPECT_EQ(IntToPadText(INT32_MIN, 0, ' '), "-2147483648");
    EXPECT_EQ(IntToPadText(INT32_MAX, 12, '*'), "**2147483647");
}

TEST(ExtractField, FieldsBetweenSeparatorRuns) {
    const CharSet set{' ', ',', ';'};
    struct Case {
        std::string text;
        int n;
        bool ok;
        std::string field;
    };
    // A run of separators is one gap: the " ,, " in "1 ,, 2;3" makes no empty fields, so field 2
    // is "2". Fields count from 1, and N = 0 gives the first field too. The two differ on ",,;",
    // where 0 succeeds with an empty field and 1 fails. Text that is empty or all blanks fails
    // even for 0.
    const Case cases[] = {
        {"1 ,, 2;3", 1, true, "1"},
        {"1 ,, 2;3", 2, true, "2"},
        {"1 ,, 2;3", 3, true, "3"},
        {"1 ,, 2;3", 4, false, ""},
        {", 12/03/05 ;", 0, true, "12/03/05"},
        {", 12/03/05 ;", 1, true, "12/03/05"},
        {",,;", 0, true, ""},  // only separators: N = 0 still succeeds
        {",,;", 1, false, ""},
        {"", 0, false, ""},
        {"    ", 0, false, ""},
        {"    ", 1, false, ""},
        {"a", 256, false, ""},
        {"a", -1, false, ""},
    };
    for (const auto& c : cases) {
        // The junk shows that a failed call empties the field instead of leaving the caller's old
        // text in it.
        std::string field = "junk";
        EXPECT_EQ(ExtractField(set, c.text, c.n, field), c.ok) << c.text << " #" << c.n;
        EXPECT_EQ(field, c.field) << c.text << " #" << c.n;
    }
}

TEST(ExtractField, BlanksInsideAFieldStayUnlessBlankSeparates) {
    const CharSet commas{','};
    std::string field;
    ASSERT_TRUE(ExtractField(commas, " a b , c ", 1, field));
    EXPECT_EQ(field, "a b");
    ASSERT_TRUE(ExtractField(commas, " a b , c ", 2, field));
    EXPECT_EQ(field, "c");
    // A field of blanks counts as a field, but comes back empty and false.
    EXPECT_FALSE(ExtractField(commas, "a,   ,b", 2, field));
    EXPECT_EQ(field, "");
    ASSERT_TRUE(ExtractField(commas, "a,   ,b", 3, field));
    EXPECT_EQ(field, "b");
    // Field 255 is reachable.
    std::string many;
    // Builds "1,2,...,255,", so each field holds its own number and an answer off by one would
    // show.
    for (int i = 1; i <= 255; ++i) many += std::to_string(i) + ",";
    ASSERT_TRUE(ExtractField(commas, many, 255, field));
    EXPECT_EQ(field, "255");
}

TEST(CellName, ColumnsAndRows) {
    struct Case {
        std::int32_t row, column;
        std::string name;
    };
    // Columns are written in base 26 with digits A to Z for 1 to 26 and no zero. So 28 = 1*26 + 2
    // is "AB", 702 = 26*26 + 26 is "ZZ", and 703 needs a third letter. The row comes first in the
    // call but last in the name.
    const Case cases[] = {
        {1, 1, "A1"},     {7, 26, "Z7"},    {7, 27, "AA7"},
        {12, 28, "AB12"}, {3, 52, "AZ3"},   {3, 53, "BA3"},
        {1, 702, "ZZ1"},  {1, 703, "AAA1"}, {1048576, 16384, "XFD1048576"},
    };
    for (const auto& c : cases) EXPECT_EQ(CellName(c.row, c.column), c.name);
    // Outside the usual columns the name is still a plain cell name, never garbage.
    EXPECT_EQ(CellName(5, 0), "A5");
    // Columns below 1 are treated as column 1, even the lowest value, where subtracting 1 would
    // overflow.
    EXPECT_EQ(CellName(5, INT32_MIN), "A5");
    EXPECT_EQ(CellName(5, INT32_MAX), "FXSHRXW5");
}

TEST(UpperCase1251, EveryByte) {
    for (int b = 0; b < 256; ++b) {
        int expected = b;
        // The expected byte is worked out by rule: small Latin letters and the Cyrillic ones at
        // 224 to 255 lie 32 above their capitals. The letter ё, at 184, lies outside that block
        // and goes to 168. Any other byte must come back unchanged.
        if (b >= 'a' && b <= 'z') expected = b - 32;
        if (b >= 224) expected = b - 32;
        if (b == 184) expected = 168;
        EXPECT_EQ(static_cast<unsigned char>(UpCaseChar1251(static_cast<char>(b))), expected) << b;
    }
    std::string s = KV_TEXT("ёлка Yes");
    UpperCase1251(s);
    EXPECT_EQ(s, KV_TEXT("ЁЛКА YES"));
    s = KV_TEXT("і");  // the Ukrainian letter stays as it is
    UpperCase1251(s);
    EXPECT_EQ(s, KV_TEXT("і"));
}

TEST(NormalizeFolderPath, TrimmedWithOneTrailingSeparator) {
    struct Case {
        std::string in, out;
    };
    // An empty path stays empty: adding the separator would turn it into "/", the root folder.
    const Case cases[] = {
        {"  /data/Kronvel  ", "/data/Kronvel/"},  // the case is kept: names are case-sensitive
        {"/data/", "/data/"},
        {"/", "/"},
        {"", ""},
        {"    ", ""},
        {"rel", "rel/"},
    };
    for (const auto& c : cases) {
        std::string s = c.in;
        NormalizeFolderPath(s);
        EXPECT_EQ(s, c.out);
    }
}

TEST(ParseInt32, WholeNumbersWithin32Bits) {
    struct Case {
        std::string text;
        bool ok;
        std::int32_t value;
    };
    // Leading zeros don't count towards the range, so 26 digits ending in 12 still give 12. The
    // whole string must be the number: a blank, a point or a trailing NUL makes it fail.
    const Case cases[] = {
        {"0", true, 0},
        {"42", true, 42},
        {"+42", true, 42},
        {"-42", true, -42},
        {"007", true, 7},
        {"2147483647", true, INT32_MAX},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"00000000000000000000000012", true, 12},
        {"99999999999999999999", false, 0},
        {"", false, 0},
        {"+", false, 0},
        {"-", false, 0},
        {" 1", false, 0},
        {"1 ", false, 0},
        {"1.0", false, 0},
        {"+-1", false, 0},
        {std::string("1\0", 2), false, 0},
    };
    for (const auto& c : cases) {
        std::int32_t v = 0;
        EXPECT_EQ(ParseInt32(c.text, v), c.ok) << "[" << c.text << "]";
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(ParseNumber, Values) {
    struct Case {
        std::string text;
        double value;
    };
    // A number out of range is a success that gives infinity or zero. The exponent must be
    // combined with the position of the digits before the range is judged: a 1 in decimal place
    // 401 with e500 is 10^(500-401) = 1e99, though either part alone is out of range.
    const Case cases[] = {
        {"12", 12},
        {" -1.5 ", -1.5},
        {"+2.5e2", 250},
        {"1E-3", 0.001},
        {"-0", 0},
        {"1e400", HUGE_VAL},
        {"-1e400", -HUGE_VAL},
        {"1e-400", 0},
        {"-1e-400", 0},
        {"0." + std::string(400, '0') + "1", 0},         // underflow without an exponent
        {std::string(400, '9'), HUGE_VAL},               // overflow without an exponent
        {"0." + std::string(400, '0') + "1e500", 1e99},  // back in range through the exponent
        {"1" + std::string(400, '0') + "e-500", 1e-100},
        {"1e-" + std::string(30, '9'), 0},
        {"1e" + std::string(30, '9'), HUGE_VAL},
    };
    for (const auto& c : cases) {
        double v = 12345;
        ASSERT_TRUE(ParseNumber(c.text, &v)) << c.text.substr(0, 40);
        // Infinity minus infinity is NaN, which fits no tolerance, so infinities are compared for
        // equality.
        if (std::isinf(c.value)) {
            EXPECT_EQ(v, c.value) << c.text.substr(0, 40);
        } else {
            // The tolerance is relative, so an expected 0 allows none: an underflow has to give
            // exactly zero, of either sign.
            EXPECT_NEAR(v, c.value, std::fabs(c.value) * 1e-12) << c.text.substr(0, 40);
        }
    }
    double v = 7;
    EXPECT_FALSE(ParseNumber("1,5", &v));
    EXPECT_EQ(v, 7);  // untouched on failure
}

TEST(StringReaders, TakeHostileInputs) {
    // NUL and 0xFF are separators here, so the lowest and highest byte values also pass through
    // the set lookup.
    const CharSet set{' ', ',', ';', '/', 0, 0xFF};
    for (const std::string& text : kv::testing::HostileInputs()) {
        std::int32_t i = 0;
        if (ParseInt32(text, i)) {
            EXPECT_FALSE(text.empty());
        }
        double d = 0;
        if (ParseNumber(text, &d)) {
            EXPECT_FALSE(std::isnan(d));
        }
        std::string field;
        for (int n : {0, 1, 2, 3, 255}) {
            // N = 0 is left out because it may succeed with an empty field when the text has only
            // separators.
            if (ExtractField(set, text, n, field) && n > 0) {
                EXPECT_FALSE(field.empty());
            }
        }
        std::string s = text;
        UpperCase1251(s);
        EXPECT_EQ(s.size(), text.size());
        // The result isn't checked: the call only has to come back on such input.
        NormalizeFolderPath(s);
    }
}

}  // namespace
}  // namespace kv
