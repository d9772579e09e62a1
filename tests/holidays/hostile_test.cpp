// Year files with arbitrary bytes: every reader must take them without crashing, keep the lines
// it does not understand, and find the same days as the field rules say.

#include <gtest/gtest.h>

#include <bit>
#include <random>

#include "holiday_fixture.h"
#include "text/strings.h"
#include "text/textfile.h"

namespace kv {
namespace {

using testing::Days;
using Hostile = testing::HolidayFolder;

TEST_F(Hostile, YearFilesOfArbitraryBytes) {
    std::string everyByte;
    for (int b = 0; b < 256; ++b) everyByte.push_back(static_cast<char>(b));
    std::string manySeparators = "05:>";
    for (int i = 0; i < 200000; ++i) manySeparators += ",; ";
    manySeparators += "4";
    // Strings holding zero bytes are built with an explicit length, here 11, because a plain
    // literal would end at the first zero.
    const std::string contents[] = {
        std::string("05:> 1\0 2\r\n", 11),
        std::string("\0\0\0\0", 4),
        everyByte,
        std::string(1 << 20, '5'),
        "05:>" + std::string(1 << 20, ' ') + "6",
        "05:> " + std::string(1 << 20, '9'),
        std::string(1 << 20, ':') + ">",
        ":>",
        ":>\r\n:>\r\n:>",
        "05:> 99999999999999999999999 -99999999999999 4294967297 2147483648 -2147483648",
        "99999999999999999999:> 1\r\n-5:> 1\r\n0:> 1",
        manySeparators,
        "\r\r\r\n\n\n",
        "05:>\xFF\xFE 7",
    };
    // The trace names a case by its size, since some contents are a megabyte long and would flood
    // the message.
    for (const std::string& bytes : contents) {
        SCOPED_TRACE(bytes.size());
        Write("YE2024.ckv", bytes);
        const std::vector<std::string> lines = SplitLines(bytes);
        auto cal = Open(Date{2024, 5, 1});
        cal->HolidayYesAutoSaveToFile = false;
        EXPECT_TRUE(cal->LastError().empty());
        EXPECT_EQ(cal->Lines(), lines);
        EXPECT_EQ(cal->Holidays() & 1u, 0u);  // day 0 is never a holiday

        // The range reaches into 2023 and 2025, which have no file in the folder, so a missing
        // year file must not fail the count either.
        DayCounts counts;
        EXPECT_TRUE(cal->CountDaysInRange(2023, 1, 1, 2025, 1, 1, counts));
        Date result;
        // Even with nothing to skip, 40 days on from 20 April is 30 May and 40 days back from 20
        // June is 11 May, so both walks have to read the month under test.
        EXPECT_TRUE(cal->AddDaysSkipping(SkipHolidays, 2024, 4, 20, 40, result));
        EXPECT_TRUE(cal->SubtractDaysSkipping(SkipHolidays, 2024, 6, 20, 40, result));

        // Saving writes back every line but May's own.
        cal->AddHoliday(31);
        ASSERT_TRUE(cal->SaveHolidayFile());
        const std::vector<std::string> saved = SplitLines(Read("YE2024.ckv"));
        ASSERT_FALSE(saved.empty());
        // One old line may differ, where May has a line to rewrite, and one line may be added,
        // where it has none.
        std::size_t changed = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) changed += saved[i] != lines[i];
        EXPECT_LE(changed, 1u);
        EXPECT_GE(saved.size(), lines.size());
        EXPECT_LE(saved.size(), lines.size() + 1);
    }
}

TEST_F(Hostile, DaysFoundInHostileLines) {
    struct Case {
        std::string line;
        MonthHolidays days;
    };
    // Each " x" is one field of two characters, so a 7 after 300 of them is field 301, past the
    // limit. In the last case 8 is field 1, the 253 copies are fields 2 to 254, and 9 lands
    // exactly on field 255, the last one read.
    std::string fields300 = "05:>";
    for (int i = 0; i < 300; ++i) fields300 += " x";
    // Numbers too large for 32 bits must be dropped, not wrapped: 4294967297 is 2^32 + 1 and would
    // turn into day 1 if cut. A dropped field does not end the line, so the 4 after it still
    // counts.
    const Case cases[] = {
        {std::string("05:> 1\0 2", 9), Days({2})},  // "1\0" is no number
        {"05:> 99999999999999999999999 4294967297 2147483648 4", Days({4})},
        {"05:>" + std::string(1 << 20, ' ') + "6", Days({6})},
        {"05:> 4" + std::string(1 << 20, ','), Days({4})},
        // The field reader stops at field 255, and so do the days.
        {fields300 + " 7", 0},
        {"05:> 8" + fields300.substr(4, 253 * 2) + " 9", Days({8, 9})},
    };
    for (const Case& c : cases) {
        Write("YE2024.ckv", c.line);
        auto cal = Open(Date{2024, 5, 1});
        cal->ReadOnly = true;
        EXPECT_EQ(cal->Holidays(), c.days) << c.line.substr(0, 40);
    }
}

// A month line read literally by the rules: trim, first ":>", the month before it, then fields
// 1, 2, ... of the rest with the field reader until one is missing.
bool IsLineOfMonth(const std::string& line, int month, std::string& rest) {
    // The line is trimmed first and the text before the separator again, which lets " 5 :>" name
    // month 5. The caller's rest is written only when the line matches.
    std::string trimmed = line;
    TrimSpaces(trimmed);
    const std::size_t sep = trimmed.find(":>");
    if (trimmed.empty() || sep == std::string::npos) return false;
    std::int32_t number = 0;
    if (!ParseInt32(TrimmedCopy(trimmed.substr(0, sep)), number) || number != month) return false;
    rest = trimmed.substr(sep + 2);
    return true;
}

MonthHolidays DaysByTheRules(const std::string& rest, int monthLength) {
    const CharSet separators{' ', ',', ';'};
    MonthHolidays days = 0;
    std::string field;
    // A field that is no number or lies outside the month is passed over, and only a missing field
    // ends the loop: "5 x 31" in a month of 30 days gives day 5 alone. The range test also keeps
    // the shift below 32.
    for (int n = 1; ExtractField(separators, rest, n, field); ++n) {
        RemoveSpaces(field);
        std::int32_t day = 0;
        if (ParseInt32(field, day) && day >= 1 && day <= monthLength) days |= 1u << day;
    }
    return days;
}

TEST_F(Hostile, RandomLinesReadAsTheFieldRulesSay) {
    // The fixed seed gives the same sequence of random numbers in each run, so a failure can be
    // repeated.
    std::mt19937 rng(7);
    const std::string alphabet = " ,;:>0123456789-+x\t";
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    // Months 0 and 13 are drawn as well, so that some lines are headed by a number that is no
    // month.
    std::uniform_int_distribution<int> length(0, 30), month(0, 13), form(0, 4);
    auto cal = Open(Date{2023, 1, 1});
    cal->ReadOnly = true;
    cal->HolidayYesAutoSaveToFile = false;
    for (int i = 0; i < 300; ++i) {
        // Twelve random lines, most of them headed by a month in some form.
        std::vector<std::string> lines;
        std::string bytes;
        for (int k = 0; k < 12; ++k) {
            const int m = month(rng);
            // For month 5 the heads are "05:>", " 5 :>", "+5:> ", "5" and ":>". The last two lack
            // the separator or the month, though the random tail may still complete a bare number
            // into a month line.
            const std::string heads[] = {(m < 10 ? "0" : "") + std::to_string(m) + ":>",
                                         " " + std::to_string(m) + " :>",
                                         "+" + std::to_string(m) + ":> ", std::to_string(m), ":>"};
            std::string line = heads[form(rng)];
            for (int n = length(rng); n > 0; --n) line += alphabet[pick(rng)];
            lines.push_back(line);
            bytes += line + "\n";
        }
        Write("YE2023.ckv", bytes);
        int holidays = 0;
        for (int m = 1; m <= 12; ++m) {
            MonthHolidays expected = 0;
            std::string rest;
            for (const std::string& line : lines) {
                if (IsLineOfMonth(line, m, rest)) {
                    expected = DaysByTheRules(rest, MonthLength(2023, m));
                    // The first line of a month decides, even when it yields no days; later lines
                    // for the same month are ignored.
                    break;
                }
            }
            // Each holiday is one bit, so the bit counts of the twelve masks add up to the total
            // that the year's count must give.
            holidays += std::popcount(expected);
            cal->SetMonth(m);
            // The calendar was opened before the file existed and is reused for every round, so it
            // is told to load after the month is set; otherwise January of the first round could
            // still show the empty folder.
            cal->LoadHolidayFile();
            ASSERT_EQ(cal->Holidays(), expected) << m << "\n" << bytes;
        }
        // A count reads the same days from the file on its own.
        ASSERT_EQ(cal->CountDaysInRange(2023, 1, 1, 2023, 12, 31).Holidays, holidays) << bytes;
    }
}

}  // namespace
}  // namespace kv
