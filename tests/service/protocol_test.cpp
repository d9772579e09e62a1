// Protocol line formats, the rules of one typed entry, and protocol files.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "service/protocol.h"
#include "text/cp1251.h"
#include "text/textfile.h"

namespace kv {
namespace {

// Turns code page 1251 bytes into UTF-8, so that expectations can be written as plain literals in
// this source and failed comparisons print readable text.
std::string U(std::string_view cp1251) {
    return Cp1251ToUtf8(cp1251);
}

TEST(ProtocolLines, HeaderColumnsLineUp) {
    const std::string header = U(ProtocolHeaderLine());
    EXPECT_EQ(header, "|Nп/п|   Дата1   |   Дата2   |Коэфф.|   Дней | Лет/Мес/Дней");
    const std::string& h1 = ProtocolHeaderLine();
    const std::string& h2 = ProtocolHeaderSeparatorLine();
    // Sizes are taken from the raw lines and not from the UTF-8 copy above, where each Cyrillic
    // letter takes two bytes and 59 would not hold.
    ASSERT_EQ(h1.size(), 59u);  // bytes are characters in code page 1251
    ASSERT_EQ(h2.size(), 59u);
    // These are 1-based positions of the column bars, hence the pos - 1. The separator line
    // carries a bar only at position 1 and a plus at the other five.
    for (int pos : {1, 6, 18, 30, 37, 46}) {
        EXPECT_EQ(h1[pos - 1], '|') << pos;
        EXPECT_EQ(h2[pos - 1], pos == 1 ? '|' : '+') << pos;
    }
    EXPECT_EQ(NewServiceProtocol(), (ServiceProtocol{h1, h2}));
}

TEST(ProtocolLines, DateAndReadyPeriodLinesFollowTheHeaderColumns) {
    const std::string date = FormatDateLine(1, {2000, 1, 1}, {2000, 12, 31}, "+1.5");
    EXPECT_EQ(date, "    1  01.01.2000  31.12.2000   +1.5:>");
    // The colon lands at position 37, under the header bar that closes the coefficient column.
    EXPECT_EQ(date.substr(36, 2), ":>");  // positions 37-38
    // Months and days are padded to two digits and years are not, so 5, 3, 7 reads 5/03/07. Both
    // dates are zero, and the exclamation mark stands in the first position, where a date line has
    // a blank.
    const std::string ready = FormatReadyPeriodLine(2, 5, 3, 7, "+1.0");
    EXPECT_EQ(ready, "!   2  00.00.0000  00.00.0000   +1.0:>      0     5/03/07");
    EXPECT_EQ(ready.size(), 57u);
    // A longer number takes the room it needs; a long coefficient is not cut.
    EXPECT_EQ(FormatDateLine(10000, {2000, 1, 1}, {2000, 1, 2}, "-1.0"),
              " 10000  01.01.2000  02.01.2000   -1.0:>");
    // The coefficient is right-aligned in positions 31 to 36. These eight characters start at 31
    // as well and push ":>" from position 37 to 39.
    EXPECT_EQ(FormatDateLine(3, {2000, 1, 1}, {2000, 1, 2}, "1.234567"),
              "    3  01.01.2000  02.01.2000 1.234567:>");
    EXPECT_EQ(FormatReadyPeriodLine(7, 12345, 12, 30, "-1.0"),
              "!   7  00.00.0000  00.00.0000   -1.0:>      0  12345/12/30");
}

// A year below 1000 gets leading zeros, and a date that does not exist, such as 29 February 2023,
// becomes the same zero date that ready period lines carry.
TEST(ProtocolLines, DatesAlwaysHaveFourDigitYears) {
    EXPECT_EQ(ProtocolDateText({999, 1, 1}), "01.01.0999");
    EXPECT_EQ(ProtocolDateText({2024, 2, 29}), "29.02.2024");
    EXPECT_EQ(ProtocolDateText({2023, 2, 29}), "00.00.0000");
}

// One row of the table below. In each row exactly one of line and message is null, and the test
// derives the expected Ok and PrepareNext from the null pointers instead of storing them.
struct EntryCase {
    const char* name;
    PeriodEntryInput input;
    std::int32_t number;
    const char* line;     // UTF-8 expectation of the appended line, or nullptr on error
    const char* message;  // UTF-8 expectation of the message, or nullptr on success
    // After an accepted pair of dates this is Date1, after an accepted ready period None, and
    // after an error the field to correct.
    EntryField focus;
    const char* nextDate1;  // nullptr: Date1 is not prepared for the next entry
};

// The initializer is positional: both texts, then the ready-period flag, then subtract and half.
// Reordering the fields of PeriodEntryInput would silently change what the rows mean.
PeriodEntryInput Dates(const char* d1, const char* d2, bool subtract = false, bool half = false) {
    return {d1, d2, false, subtract, half};
}
// A ready period is typed into the first date's field. The junk in the second one shows that it is
// ignored when the flag is set.
PeriodEntryInput Ready(const char* text, bool subtract = false, bool half = false) {
    return {text, "garbage that is not read", true, subtract, half};
}

// Shared by the rows that spell 5/3/7 with different separators: all must give this one line.
// ReadyDots also sets half and still expects -1.0, since a ready period takes only the sign.
const char* const kRetired = "!   2  00.00.0000  00.00.0000   -1.0:>      0     5/03/07";

// The rows also fix the order and limits of the checks. Empty input is reported first, and months
// are checked before days, so 1/13/31 complains of months. Limits are inclusive: 12 months and 30
// days pass, 13 and 31 do not. Equal dates are accepted, an end before the start is not. Messages
// quote the text without its outer blanks. After accepted dates the next start is the day after
// the end: 28.02.2024 gives 29.02.2024.
const EntryCase kEntryCases[] = {
    {"TwoDigitYearsOneAndAHalf", Dates("01.01.00", "31.12.00", false, true), 1,
     "    1  01.01.2000  31.12.2000   +1.5:>", nullptr, EntryField::Date1, "01.01.2001"},
    {"SubtractNormal", Dates(" 05.03.2004 ", "05.03.2004", true), 4,
     "    4  05.03.2004  05.03.2004   -1.0:>", nullptr, EntryField::Date1, "06.03.2004"},
    {"SubtractOneAndAHalf", Dates("28.02.2023", "28.02.2024", true, true), 5,
     "    5  28.02.2023  28.02.2024   -1.5:>", nullptr, EntryField::Date1, "29.02.2024"},
    {"WideNumber", Dates("01.01.2000", "02.01.2000"), 10000,
     " 10000  01.01.2000  02.01.2000   +1.0:>", nullptr, EntryField::Date1, "03.01.2000"},
    {"ReadySlashes", Ready("5/3/7", true), 2, kRetired, nullptr, EntryField::None, nullptr},
    {"ReadyDots", Ready("5.3.7", true, true), 2, kRetired, nullptr, EntryField::None, nullptr},
    {"ReadyBlanks", Ready(" 5 3 7 ", true), 2, kRetired, nullptr, EntryField::None, nullptr},
    {"ReadyDashes", Ready("5-3-7", true), 2, kRetired, nullptr, EntryField::None, nullptr},
    {"ReadyMixedRuns", Ready("5 ,;3ю7", true), 2, kRetired, nullptr, EntryField::None, nullptr},
    {"ReadyLimits", Ready("1/12/30"), 1,
     "!   1  00.00.0000  00.00.0000   +1.0:>      0     1/12/30", nullptr, EntryField::None,
     nullptr},
    {"Empty", Dates("", "01.01.2000"), 1, nullptr, "А где-же данные ?", EntryField::Date1, nullptr},
    {"OnlyBlanks", Ready("   "), 1, nullptr, "А где-же данные ?", EntryField::Date1, nullptr},
    {"ReadyTwoNumbers", Ready(" 1/2 "), 1, nullptr, "Бестолочь! Это=\"1/2\" НЕ корректные Данные !",
     EntryField::Date1, nullptr},
    {"ReadyNotNumbers", Ready("1/x/3"), 1, nullptr,
     "Бестолочь! Это=\"1/x/3\" НЕ корректные Данные !", EntryField::Date1, nullptr},
    {"ReadyHugeYears", Ready("99999999999/1/1"), 1, nullptr,
     "Бестолочь! Это=\"99999999999/1/1\" НЕ корректные Данные !", EntryField::Date1, nullptr},
    {"ReadyMonths", Ready("1/13/0"), 1, nullptr, "Темнота! Кол-во месяцев - не корректно !",
     EntryField::Date1, nullptr},
    {"ReadyMonthsBeforeDays", Ready("1/13/31"), 1, nullptr,
     "Темнота! Кол-во месяцев - не корректно !", EntryField::Date1, nullptr},
    {"ReadyDays", Ready("1/0/31"), 1, nullptr, "Темнота! Кол-во дней - не корректно !",
     EntryField::Date1, nullptr},
    {"BadStart", Dates("32.01.2000", "01.02.2000"), 1, nullptr,
     "Бестолочь! Это=\"32.01.2000\" НЕ корректная Дата !", EntryField::Date1, nullptr},
    {"StartWithTail", Dates("01.01.2000xyz", "01.02.2000"), 1, nullptr,
     "Бестолочь! Это=\"01.01.2000xyz\" НЕ корректная Дата !", EntryField::Date1, nullptr},
    {"StartBefore1583", Dates("01.01.1500", "01.02.2000"), 1, nullptr,
     "Бестолочь! Это=\"01.01.1500\" НЕ корректная Дата !", EntryField::Date1, nullptr},
    {"EmptyEnd", Dates("01.01.2000", "  "), 1, nullptr, "Бестолочь! Это=\"\" НЕ корректная Дата !",
     EntryField::Date2, nullptr},
    {"BadEnd", Dates("01.01.2000", " 29.02.2001 "), 1, nullptr,
     "Бестолочь! Это=\"29.02.2001\" НЕ корректная Дата !", EntryField::Date2, nullptr},
    {"Swapped", Dates("02.01.2000", "01.01.2000"), 1, nullptr,
     "Бестолочь! Вероятно перепутаны Начальная и Конечная Даты !!!", EntryField::Date1, nullptr},
};

class EntryRules : public ::testing::TestWithParam<EntryCase> {};

TEST_P(EntryRules, GiveTheLineOrTheMessageAndTheFocus) {
    const EntryCase& c = GetParam();
    PeriodEntryInput input = c.input;
    // The table is in UTF-8 while EnterPeriod is given code page 1251, which matters for the
    // Cyrillic separator in ReadyMixedRuns. Date2Text is plain ASCII in every row, so it needs no
    // conversion.
    input.Date1Text = Utf8ToCp1251(input.Date1Text);
    const PeriodEntryResult r = EnterPeriod(input, c.number);
    EXPECT_EQ(r.Ok, c.line != nullptr);
    // The unused outputs are checked too: a refused entry must leave Line and NextDate1 empty, and
    // an accepted one must leave Message empty.
    EXPECT_EQ(U(r.Line), c.line ? c.line : "");
    EXPECT_EQ(U(r.Message), c.message ? c.message : "");
    EXPECT_EQ(r.Focus, c.focus);
    EXPECT_EQ(r.PrepareNext, c.nextDate1 != nullptr);
    EXPECT_EQ(r.NextDate1, c.nextDate1 ? c.nextDate1 : "");
}

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, EntryRules, ::testing::ValuesIn(kEntryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Gives each test an empty folder of its own, named after the process and the test, so that tests
// run in parallel do not meet in the same files.
class ProtocolFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("kv_protocol_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process number may have left; the count of
        // files in the folder relies on an empty start.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Path(const char* name) const { return (dir_ / name).string(); }
    // Reads in binary mode so that line ends arrive untranslated. A file that cannot be opened
    // gives an empty string.
    static std::string Bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::filesystem::path dir_;
};

TEST_F(ProtocolFiles, SavedProtocolLoadsBackUnchangedAsCp1251WithCrLf) {
    ServiceProtocol protocol = NewServiceProtocol();
    protocol.push_back(FormatDateLine(1, {2000, 1, 1}, {2000, 12, 31}, "+1.5"));
    protocol.push_back("");
    // A high byte, a control character and a trailing tab must come back as they were, so neither
    // saving nor loading may trim or filter a line.
    protocol.push_back(KV_TEXT("* комментарий: стаж до 2000 года ю") + "\xFF\x01\t");
    protocol.push_back("   ");
    std::string error;
    ASSERT_TRUE(SaveProtocolFile(Path("p.TXT"), protocol, error)) << error;
    const std::string bytes = Bytes(Path("p.TXT"));
    EXPECT_EQ(bytes.substr(0, ProtocolHeaderLine().size() + 2), ProtocolHeaderLine() + "\r\n");
    // Seven bytes: the line end before, the three blanks of the last line, and its own line end.
    // The last line is terminated too, and loading must not make an extra empty line of that.
    EXPECT_EQ(bytes.substr(bytes.size() - 7), "\r\n   \r\n");
    // Starts with a line of its own to show that loading replaces the contents and does not
    // append.
    ServiceProtocol loaded{"old"};
    ASSERT_TRUE(LoadProtocolFile(Path("p.TXT"), loaded, error)) << error;
    EXPECT_EQ(loaded, protocol);
    // Only the program's files are left in the folder: no temporary file stays behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

// A protocol that an editor saved in UTF-8 loads as the same lines and is saved back in UTF-8,
// its byte-order mark kept; one with a letter that code page 1251 lacks is refused.
TEST_F(ProtocolFiles, AUtf8ProtocolIsSavedBackInUtf8) {
    const std::string body = "    1  01.01.2000  31.12.2000   +1.0:>\r\n* стаж до 2000 года\r\n";
    for (const std::string& bytes : {body, std::string(kUtf8Bom) + body}) {
        std::ofstream(Path("u.txt"), std::ios::binary) << bytes;
        ServiceProtocol loaded;
        // Preset to a value that neither file should give, so the check below passes only if
        // loading sets it.
        TextEncoding encoding = TextEncoding::Cp1251;
        std::string error;
        ASSERT_TRUE(LoadProtocolFile(Path("u.txt"), loaded, error, &encoding)) << error;
        EXPECT_EQ(loaded[1], KV_TEXT("* стаж до 2000 года"));
        EXPECT_EQ(encoding, bytes == body ? TextEncoding::Utf8 : TextEncoding::Utf8Bom);
        ASSERT_TRUE(SaveProtocolFile(Path("back.txt"), loaded, error, encoding)) << error;
        EXPECT_EQ(Bytes(Path("back.txt")), bytes);
    }
    std::ofstream(Path("foreign.txt"), std::ios::binary) << body << "* Łódź\r\n";
    ServiceProtocol protocol{"keep me"};
    std::string error;
    EXPECT_FALSE(LoadProtocolFile(Path("foreign.txt"), protocol, error));
    EXPECT_NE(error.find(KV_TEXT("строка 3: знак U+0141")), std::string::npos) << error;
    EXPECT_EQ(protocol, ServiceProtocol{"keep me"});
}

TEST_F(ProtocolFiles, ReadsEveryKindOfLineEnd) {
    // Covers CRLF, a lone CR, a lone LF, and a last line with no end at all.
    std::ofstream(Path("ends.txt"), std::ios::binary) << "a\r\nb\rc\nd";
    ServiceProtocol loaded;
    std::string error;
    ASSERT_TRUE(LoadProtocolFile(Path("ends.txt"), loaded, error));
    EXPECT_EQ(loaded, (ServiceProtocol{"a", "b", "c", "d"}));
}

TEST_F(ProtocolFiles, FailuresLeaveTheProtocolAndTheFileAsTheyWere) {
    ServiceProtocol protocol{"keep me"};
    std::string error;
    EXPECT_FALSE(LoadProtocolFile(Path("missing.txt"), protocol, error));
    EXPECT_NE(error.find("missing.txt"), std::string::npos);
    EXPECT_FALSE(LoadProtocolFile(dir_.string(), protocol, error));  // a folder
    EXPECT_EQ(protocol, ServiceProtocol{"keep me"});

    EXPECT_FALSE(SaveProtocolFile(Path("no/such/folder/p.txt"), protocol, error));
    EXPECT_FALSE(error.empty());
    std::ofstream(Path("old.txt"), std::ios::binary) << "old\r\n";
    // Without write permission the folder refuses new files, though old.txt itself could still be
    // overwritten. Saving must fail here rather than write over the old file directly.
    std::filesystem::permissions(
        dir_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // Root may write anywhere, and Windows keeps no such protection on a folder.
    const bool folderRefuses = !std::ofstream(Path("probe.txt")).good();
    const bool saved = SaveProtocolFile(Path("old.txt"), protocol, error);
    // Restored before any check, since TearDown could not empty a folder that is still
    // write-protected.
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
    if (folderRefuses) {
        EXPECT_FALSE(saved);
    }
    // Holds wherever the save failed, even if the folder did not refuse the probe: a failed save
    // must leave the old contents whole.
    if (!saved) {
        EXPECT_EQ(Bytes(Path("old.txt")), "old\r\n");
    }
}

TEST_F(ProtocolFiles, HostileBytesLoadWithoutHarm) {
    // The explicit length 4 is needed because the literal begins with zero bytes and would
    // otherwise end at once. Of "\r\r\n\n", the first CR ends the long line, CRLF ends an empty
    // one and the last LF another, which with the bars makes four lines.
    std::string bytes(std::string("\0\0\xFF\xFE", 4) + std::string(300000, 'x') + "\r\r\n\n" +
                      std::string(1000, '|'));
    std::ofstream(Path("hostile.bin"), std::ios::binary) << bytes;
    ServiceProtocol loaded;
    std::string error;
    ASSERT_TRUE(LoadProtocolFile(Path("hostile.bin"), loaded, error));
    ASSERT_EQ(loaded.size(), 4u);
    // The 300000 letters plus the four leading bytes: zero bytes neither end the line nor get
    // dropped.
    EXPECT_EQ(loaded[0].size(), 300004u);
    EXPECT_EQ(loaded[1], "");
    EXPECT_EQ(loaded[2], "");
    EXPECT_EQ(loaded[3], std::string(1000, '|'));
}

}  // namespace
}  // namespace kv
