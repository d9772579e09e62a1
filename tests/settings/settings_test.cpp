#include "settings/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "settings/settings_fixture.h"
#include "text/cp1251.h"
#include "text/textfile.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

TEST_F(SettingsTest, PathIsTheFolderAndTheFixedName) {
    EXPECT_EQ(SettingsFilePath("/opt/kv/"), "/opt/kv/Kronvel.ini");
    EXPECT_EQ(SettingsFilePath("/opt/kv"), "/opt/kv/Kronvel.ini");
}

TEST_F(SettingsTest, MissingFileGivesDefaultsAndFirstWriteCreatesIt) {
    EXPECT_EQ(IniReadString(path_, "Excel", "StringEnd", "#end"), "#end");
    EXPECT_EQ(IniReadInteger(path_, "Excel", "LineStart", 1), 1);
    const CalcSettings s = LoadCalcSettings(path_);
    EXPECT_EQ(s.Mode, 0);
    EXPECT_EQ(s.Condition, 1);
    EXPECT_TRUE(s.WithoutHoliday);
    EXPECT_FALSE(fs::exists(path_)) << "reading must not create the file";

    std::string error;
    ASSERT_TRUE(IniWriteInteger(path_, "Excel", "LineStart", 4, error)) << error;
    EXPECT_EQ(Get(), "[Excel]\r\nLineStart=4\r\n");
}

// With no file, closing writes "ANY" and then the "Version" record.
TEST_F(SettingsTest, ClosingWritesAnyThenVersionInOrder) {
    std::string error;
    ASSERT_TRUE(SaveCalcSettings(path_, CalcSettings{}, error)) << error;
    ASSERT_TRUE(WriteVersionSection(path_, "15.07.2001 10:11:12", error)) << error;
    const std::string expected =
        "[ANY]\r\nMode=0\r\nCondition=1\r\nWithoutHoliday=1\r\nServiceMethod=0\r\nTermMove=0\r\n"
        "\r\n"
        "[Version]\r\nProgram=Kronvel\r\nVersion=beta 2.04 (17.07.2001)\r\n"
        "(c)=" KV_MAKER_NAME ", " KV_MAKER_TOWN ", " KV_MAKER_REGION ", " KV_MAKER_YEARS
        "\r\n"
        "http://=" KV_MAKER_WEB "\r\ne-mail=" KV_MAKER_EMAIL
        "\r\nLastQuitFromProgram=15.07.2001 10:11:12\r\n";
    EXPECT_EQ(Get(), expected);

    // A second closing replaces the values in place: the file keeps its shape.
    ASSERT_TRUE(SaveCalcSettings(path_, CalcSettings{2, -1, false, 1, 2}, error)) << error;
    ASSERT_TRUE(WriteVersionSection(path_, "16.07.2001 08:00:00", error)) << error;
    std::string again = expected;
    again.replace(again.find("Mode=0"), 6, "Mode=2");
    again.replace(again.find("Condition=1"), 11, "Condition=-1");
    again.replace(again.find("WithoutHoliday=1"), 16, "WithoutHoliday=0");
    again.replace(again.find("ServiceMethod=0"), 15, "ServiceMethod=1");
    again.replace(again.find("TermMove=0"), 10, "TermMove=2");
    again.replace(again.find("15.07.2001 10:11:12"), 19, "16.07.2001 08:00:00");
    EXPECT_EQ(Get(), again);
}

TEST_F(SettingsTest, IntegerTexts) {
    struct Case {
        const char* text;
        bool ok;
        std::int32_t value;
    } cases[] = {
        {"0", true, 0},
        {"-5", true, -5},
        {"+3", true, 3},
        {"0x2", true, 2},
        {"0X1f", true, 31},
        {"0x7FFFFFFF", true, 2147483647},
        {"0xFFFFFFFF", true, -1},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"abc", false, 0},
        {"12.5", false, 0},
        {"", false, 0},
        {"0x", false, 0},
        {"0x1g", false, 0},
        {"0x100000000", false, 0},
        {"2147483648", false, 0},
        {"1 2", false, 0},
        {"-0x5", false, 0},
        {"$1F", false, 0},
    };
    for (const Case& c : cases) {
        std::int32_t v = 12345;
        EXPECT_EQ(ParseIniInteger(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST_F(SettingsTest, StoredChoicesWithBadTextsAndOutOfRangeIndexes) {
    Put("[ANY]\r\nMode=0x2\r\nCondition=abc\r\nWithoutHoliday=0\r\n");
    CalcSettings s = LoadCalcSettings(path_);
    EXPECT_EQ(s.Mode, 2);
    EXPECT_EQ(s.Condition, 1);
    EXPECT_FALSE(s.WithoutHoliday);

    // An index outside a group is cut to -1 .. last item; any whole number but 0 is true.
    Put("[ANY]\r\nMode=7\r\nCondition=-5\r\nWithoutHoliday=-3\r\n");
    s = LoadCalcSettings(path_);
    EXPECT_EQ(s.Mode, 2);
    EXPECT_EQ(s.Condition, -1);
    EXPECT_TRUE(s.WithoutHoliday);

    // The method and the move: a value outside the list reads as 0.
    const struct {
        const char* text;
        int method, move;
    } lists[] = {{"ServiceMethod=1\r\nTermMove=2", 1, 2},
                 {"ServiceMethod=2\r\nTermMove=3", 0, 0},
                 {"ServiceMethod=-1\r\nTermMove=-1", 0, 0},
                 {"ServiceMethod=x\r\nTermMove=1", 0, 1}};
    for (const auto& l : lists) {
        Put(std::string("[ANY]\r\n") + l.text + "\r\n");
        s = LoadCalcSettings(path_);
        EXPECT_EQ(s.ServiceMethod, l.method) << l.text;
        EXPECT_EQ(s.TermMove, l.move) << l.text;
    }

    Put("[ANY]\r\nWithoutHoliday=yes\r\n");
    EXPECT_TRUE(LoadCalcSettings(path_).WithoutHoliday);
    Put("[ANY]\r\nWithoutHoliday=0x0\r\n");
    EXPECT_FALSE(LoadCalcSettings(path_).WithoutHoliday);
}

TEST_F(SettingsTest, NamesMatchWithoutRegardToCaseAndKeepTheirSpelling) {
    const std::string section = KV_TEXT("Раздел");
    Put("[ any ]\r\n  mODE = 2 \r\n[" + KV_TEXT("раздел") + "]\r\n" + KV_TEXT("Ключ") + "=x\r\n");
    EXPECT_EQ(IniReadInteger(path_, "ANY", "Mode", 0), 2);
    EXPECT_EQ(IniReadString(path_, KV_TEXT("РАЗДЕЛ"), KV_TEXT("КЛЮЧ"), ""), "x");

    std::string error;
    ASSERT_TRUE(IniWriteInteger(path_, "Any", "MODE", 1, error)) << error;
    EXPECT_EQ(Get(),
              "[ any ]\r\nmODE=1\r\n[" + KV_TEXT("раздел") + "]\r\n" + KV_TEXT("Ключ") + "=x\r\n");
}

// Lines the program does not own survive every write byte for byte, whatever their line ends.
TEST_F(SettingsTest, WritesKeepEverythingElse) {
    const std::string head =
        "; settings of the clerk\n"
        "orphan=before any section\r"
        "[Excel]\r\n"
        "FileName=/data/book.xlsx\r\n"
        "  some note without equals\r\n"
        ";LineEnd=99\r\n";
    const std::string tail =
        "\r\n"
        "[Other]\n"
        "LineEnd=5\n"
        "\tweird\x01line\n";
    Put(head + tail);

    std::string error;
    ASSERT_TRUE(IniWriteInteger(path_, "Excel", "LineEnd", 7, error)) << error;
    // Added after the section's last non-empty line, before the blank line that separates it.
    EXPECT_EQ(Get(), head + "LineEnd=7\r\n" + tail);
    EXPECT_EQ(IniReadInteger(path_, "Other", "LineEnd", 0), 5);
    EXPECT_EQ(IniReadInteger(path_, "Excel", "LineEnd", 0), 7);
    EXPECT_EQ(IniReadString(path_, "Excel", "orphan", "-"), "-");

    // Replacing in place changes nothing but that line.
    ASSERT_TRUE(IniWriteString(path_, "Excel", "FileName", "  /x/y.xlsx  ", error)) << error;
    std::string expected = head + "LineEnd=7\r\n" + tail;
    expected.replace(expected.find("/data/book.xlsx"), 15, "/x/y.xlsx");
    EXPECT_EQ(Get(), expected);

    // A new section goes at the end; a last line without an ending gets one first.
    Put("[A]\r\nk=1");
    ASSERT_TRUE(IniWriteInteger(path_, "B", "k", 2, error)) << error;
    EXPECT_EQ(Get(), "[A]\r\nk=1\r\n\r\n[B]\r\nk=2\r\n");
    // And a key added to a section that is last and has no ending.
    Put("[A]\r\nk=1");
    ASSERT_TRUE(IniWriteInteger(path_, "a", "j", 3, error)) << error;
    EXPECT_EQ(Get(), "[A]\r\nk=1\r\nj=3\r\n");
    // An empty section gets the key right after its header.
    Put("[A]\r\n\r\n[B]\r\n");
    ASSERT_TRUE(IniWriteInteger(path_, "A", "j", 3, error)) << error;
    EXPECT_EQ(Get(), "[A]\r\nj=3\r\n\r\n[B]\r\n");
}

TEST_F(SettingsTest, FirstOfRepeatedKeysAndSectionsIsTheOne) {
    Put("[S]\r\nk=1\r\nk=2\r\n[T]\r\n[s]\r\nk=3\r\nm=4\r\n");
    EXPECT_EQ(IniReadInteger(path_, "S", "k", 0), 1);
    EXPECT_EQ(IniReadInteger(path_, "S", "m", 0), 4);  // a repeated section is read too
    std::string error;
    ASSERT_TRUE(IniWriteInteger(path_, "S", "k", 9, error)) << error;
    ASSERT_TRUE(IniWriteInteger(path_, "S", "n", 5, error)) << error;
    EXPECT_EQ(Get(), "[S]\r\nk=9\r\nk=2\r\nn=5\r\n[T]\r\n[s]\r\nk=3\r\nm=4\r\n");
}

TEST_F(SettingsTest, StringsAreTrimmedAndCutTo2047) {
    Put("[Excel]\r\nStringEnd=   #end  \r\nStringStart=\r\nLong=" + std::string(3000, 'z') +
        "\r\n");
    EXPECT_EQ(IniReadString(path_, "Excel", "StringEnd", "x"), "#end");
    EXPECT_EQ(IniReadString(path_, "Excel", "StringStart", "x"), "");  // present but empty
    EXPECT_EQ(IniReadString(path_, "Excel", "Missing", "  dflt  "), "dflt");
    EXPECT_EQ(IniReadString(path_, "Excel", "Long", ""), std::string(kIniValueLimit, 'z'));
    // The cut happens after the format trims: blanks in front do not use up the 2047.
    Put("[Excel]\r\nLong=    " + std::string(2047, 'y') + "tail\r\n");
    EXPECT_EQ(IniReadString(path_, "Excel", "Long", ""), std::string(2047, 'y'));
}

TEST_F(SettingsTest, SheetRangesAreReadAndWrittenBackInOrder) {
    std::string error;
    SheetScanSettings s = ReadAndStoreSheetScanSettings(path_, kSectionExcel, error);
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_EQ(s.MaxLinesForCalc, 300);
    EXPECT_EQ(s.LineStart, 1);
    EXPECT_EQ(s.LineEnd, 0);
    EXPECT_EQ(s.NumColStart, 3);
    EXPECT_EQ(s.StringStart, "");
    EXPECT_EQ(s.StringEnd, "#end");
    EXPECT_EQ(Get(),
              "[Excel]\r\nMaxLinesForCalc=300\r\nNumColStart=3\r\nLineStart=1\r\nLineEnd=0\r\n"
              "StringStart=\r\nStringEnd=#end\r\n");

    const std::string total = KV_TEXT("Итого");
    Put("[Excel-1]\r\nFileName=/b.xlsx\r\nStringEnd=  " + total +
        "  \r\nLineEnd=0x10\r\nNumColStart=abc\r\n");
    s = ReadAndStoreSheetScanSettings(path_, kSectionExcelService, error);
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_EQ(s.StringEnd, total);
    EXPECT_EQ(s.LineEnd, 16);
    EXPECT_EQ(s.NumColStart, 3);
    EXPECT_EQ(Get(), "[Excel-1]\r\nFileName=/b.xlsx\r\nStringEnd=" + total +
                         "\r\nLineEnd=16\r\n"
                         "NumColStart=3\r\nMaxLinesForCalc=300\r\nLineStart=1\r\nStringStart=\r\n");
}

TEST_F(SettingsTest, FailedWritesSayWhyAndChangeNothing) {
    std::string error;
    const std::string missing = dir_ + "/no/such/folder/Kronvel.ini";
    EXPECT_FALSE(IniWriteInteger(missing, "ANY", "Mode", 1, error));
    EXPECT_EQ(Cp1251ToUtf8(error), missing + ": файл или папка не существует");
    EXPECT_FALSE(SaveCalcSettings(missing, CalcSettings{}, error));
    EXPECT_FALSE(WriteVersionSection(missing, "x", error));
    error.clear();
    const SheetScanSettings s = ReadAndStoreSheetScanSettings(missing, kSectionExcel, error);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(s.StringEnd, "#end");

    // Names and values that would not read back as one key line are refused.
    Put("[ANY]\r\nMode=1\r\n");
    SettingsFile file(path_);
    EXPECT_FALSE(file.WriteString("ANY", "Mode", "1\r\n[Evil]\r\nx=1", error));
    EXPECT_EQ(Cp1251ToUtf8(error), "значение ключа \"Mode\" не может содержать перевод строки");
    EXPECT_FALSE(file.WriteString("ANY", "Mo=de", "1", error));
    EXPECT_EQ(Cp1251ToUtf8(error), "недопустимое имя ключа \"Mo=de\"");
    EXPECT_FALSE(file.WriteString("ANY", "", "1", error));
    EXPECT_FALSE(file.WriteString("ANY", ";Mode", "1", error));
    EXPECT_FALSE(file.WriteString("A]NY", "Mode", "1", error));
    EXPECT_EQ(Cp1251ToUtf8(error), "недопустимое имя раздела \"A]NY\"");
    EXPECT_FALSE(file.WriteString(" ", "Mode", "1", error));
    EXPECT_EQ(Get(), "[ANY]\r\nMode=1\r\n");
    EXPECT_EQ(file.Bytes(), "[ANY]\r\nMode=1\r\n");
    // The keys of a record go in together: one bad value and none of them is written.
    EXPECT_FALSE(WriteVersionSection(path_, "15.07.2001\n[ANY]", error));
    EXPECT_EQ(Get(), "[ANY]\r\nMode=1\r\n");

    // A failed write leaves the object as the file is.
    SettingsFile gone(missing);
    EXPECT_FALSE(gone.WriteInteger("ANY", "Mode", 2, error));
    EXPECT_EQ(gone.Bytes(), "");
    EXPECT_FALSE(gone.Find("ANY", "Mode"));
}

// Two processes on one settings file, each writing its own key many times: every write reads
// the file as it is under the lock, so neither undoes the other.
TEST_F(SettingsTest, AWindowWritesOnlyTheChoicesItChanged) {
    Put("[ANY]\r\nMode=0\r\nCondition=1\r\n");
    const CalcSettings loaded = LoadCalcSettings(path_);
    std::string error;
    ASSERT_TRUE(IniWriteInteger(path_, "ANY", "Condition", 3, error));  // the other window
    CalcSettings mine = loaded;
    mine.Mode = 2;
    ASSERT_TRUE(SaveCalcSettings(path_, mine, error, &loaded)) << error;
    EXPECT_EQ(Get(),
              "[ANY]\r\nMode=2\r\nCondition=3\r\nWithoutHoliday=1\r\nServiceMethod=0\r\n"
              "TermMove=0\r\n");
}

// A settings path that exists but cannot be read is never replaced by a file of our few keys.
TEST_F(SettingsTest, UnreadableFileIsNeverOverwritten) {
    fs::create_directory(path_);
    SettingsFile file(path_);
    EXPECT_FALSE(file.ReadError().empty());
    EXPECT_EQ(file.ReadInteger("ANY", "Mode", 5), 5);
    std::string error;
    EXPECT_FALSE(file.WriteInteger("ANY", "Mode", 1, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_directory(path_));
    EXPECT_EQ(LoadCalcSettings(path_).Condition, 1);
}

TEST_F(SettingsTest, HostileFilesReadSafely) {
    std::mt19937 rng(7);
    std::string binary(64 * 1024, '\0');
    for (char& c : binary) c = static_cast<char>(rng());
    const std::string hostile[] = {
        Raw("[ANY]\r\nMode=\0"
            "2\r\n"),
        Raw("\0\0\0[ANY]\0\r\nMode=2\r\n"),
        binary,
        "[ANY]\r\nMode=" + std::string(1 << 20, '7') + "\r\n",
        std::string(1 << 20, '[') + "\r\nMode=2\r\n",
        "[ANY\r\nMode=2\r\n",
        "[]\r\n=2\r\n==\r\n=\r\n[\r\n]\r\n",
        std::string(200000, '\n'),
        std::string(200000, '\r'),
        "[ANY]",
        "Mode=2",
    };
    for (const std::string& bytes : hostile) {
        Put(bytes);
        const CalcSettings s = LoadCalcSettings(path_);
        EXPECT_GE(s.Mode, -1);
        EXPECT_LE(s.Mode, 2);
        EXPECT_LE(IniReadString(path_, "ANY", "Mode", "").size(), kIniValueLimit);
        // A write adds its key and keeps all the bytes that were there.
        std::string error;
        ASSERT_TRUE(IniWriteInteger(path_, "Excel", "LineEnd", 3, error)) << error;
        const std::string after = Get();
        EXPECT_EQ(IniReadInteger(path_, "Excel", "LineEnd", 0), 3);
        EXPECT_GE(after.size(), bytes.size());
    }
    // Keys without a real section header belong to no section.
    Put("[ANY\r\nMode=2\r\n");
    EXPECT_EQ(LoadCalcSettings(path_).Mode, 0);
    Put("Mode=2\r\n");
    EXPECT_EQ(LoadCalcSettings(path_).Mode, 0);
    // A NUL inside a value is just another byte: not a whole number.
    Put(
        Raw("[ANY]\r\nMode=\0"
            "2\r\n"));
    EXPECT_EQ(LoadCalcSettings(path_).Mode, 0);
}

}  // namespace
}  // namespace kv
