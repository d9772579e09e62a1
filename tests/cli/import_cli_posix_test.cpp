// kronvel-cli holidays import: the published calendar files written into year files, one line a
// year on standard output, the totals check on standard error, and bad files that write nothing.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "cli_fixture.h"

namespace kv {
namespace {

std::string FixturePath(const std::string& name) {
    return std::string("'") + KV_TEST_DATA_DIR + "/calendars/" + name + "'";
}

class ImportCli : public testing::CliTest {
  protected:
    ImportCli() : CliTest("kv_import_cli_") {}
    void SetUp() override {
        CliTest::SetUp();
        std::filesystem::create_directories(Path("data"));
        std::filesystem::create_directories(Path("fill"));
    }
    int Import(const std::string& arguments) {
        return RunCli("holidays", "import --dir " + Quoted("data") + " " + arguments);
    }
    // The year files of a folder with their bytes.
    std::map<std::string, std::string> Files(const std::string& folder) const {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(Path(folder)))
            files[entry.path().filename().string()] = Read(entry.path().string());
        return files;
    }
    // What holidays fill writes for the years, in the "fill" folder.
    std::map<std::string, std::string> Filled(std::initializer_list<int> years) {
        for (int year : years)
            EXPECT_EQ(
                RunCli("holidays", "fill --dir " + Quoted("fill") + " " + std::to_string(year)), 0)
                << err_;
        return Files("fill");
    }
};

TEST_F(ImportCli, BothFormatsWriteWhatAFillWritesAndPrintOneLineAYear) {
    ASSERT_EQ(Import(FixturePath("open-data-2024-2026.csv")), 0) << err_;
    EXPECT_EQ(out_,
              "2024\t248\t5\t1979\tsame\n2025\t247\t4\t1972\tsame\n2026\t247\t4\t1972\tsame\n");
    EXPECT_EQ(err_, "");
    EXPECT_EQ(Files("data"), Filled({2024, 2025, 2026}));

    // Options after the file; one XML file is one year.
    ASSERT_EQ(RunCli("holidays",
                     "import " + FixturePath("calendar-2025.xml") + " --dir " + Quoted("data")),
              0)
        << err_;
    EXPECT_EQ(out_, "2025\t247\t4\t1972\tsame\n");
    EXPECT_EQ(Files("data"), Files("fill"));
    // What norm counts over the imported files is what import printed.
    ASSERT_EQ(RunCli("norm", "--dir " + Quoted("data") + " 2024"), 0) << err_;
    EXPECT_NE(out_.find("\nyear\t366\t248\t118\t5\t1979\n"), std::string::npos) << out_;
}

// "-" reads the calendar from standard input, a pipe as well as a file.
TEST_F(ImportCli, StandardInputIsImportedLikeAFile) {
    ASSERT_EQ(Import(FixturePath("open-data-2024-2026.csv")), 0) << err_;
    const std::string printed = out_;
    const auto written = Files("data");
    std::filesystem::remove_all(Path("data"));
    std::filesystem::create_directories(Path("data"));
    ASSERT_EQ(Import("- < " + FixturePath("open-data-2024-2026.csv")), 0) << err_;
    EXPECT_EQ(out_, printed);
    EXPECT_EQ(Files("data"), written);
    ASSERT_EQ(RunCli("holidays", "import --dir " + Quoted("data") + " - < /dev/null"), 2);
    EXPECT_EQ(out_, "");
}

TEST_F(ImportCli, TotalsThatTheDaysDoNotGiveAreReportedAndTheImportStillHappens) {
    std::string csv = Read(std::string(KV_TEST_DATA_DIR) + "/calendars/open-data-2024-2026.csv");
    const std::string stated = ",248,118,1979,\"1780,6\",\"1185,4\"";
    const std::size_t at = csv.find(stated);
    ASSERT_NE(at, std::string::npos);
    csv.replace(at, stated.size(), ",248,118,1980,\"1780,6\",\"1185,5\"");
    Write("altered.csv", csv);
    ASSERT_EQ(Import(Quoted("altered.csv")), 0) << err_;
    EXPECT_EQ(out_.substr(0, 21), "2024\t248\t5\t1979\tsame\n");
    EXPECT_EQ(err_,
              "kronvel-cli: 2024 (строка 2) - итоги не сходятся с днями: часов при 40-часовой "
              "неделе: в файле 1980, по отметкам 1979; часов при 24-часовой неделе: в файле "
              "1185.5, по отметкам 1185.4\n");
    EXPECT_EQ(Files("data"), Filled({2024, 2025, 2026}));
}

TEST_F(ImportCli, YearsThatDifferFromTheTableOrLieOutsideItAndKeepingOwnMarks) {
    // 2025 with 9 May as a working day; 2030 after the table.
    const std::string header =
        "Год/Месяц,Январь,Февраль,Март,Апрель,Май,Июнь,Июль,Август,Сентябрь,Октябрь,Ноябрь,"
        "Декабрь\n";
    std::string row2025 =
        Read(std::string(KV_TEST_DATA_DIR) + "/calendars/open-data-2024-2026.csv");
    row2025 = row2025.substr(row2025.find("\r\n2025,") + 2);
    row2025 = row2025.substr(0, row2025.find("\r\n"));
    const std::size_t may = row2025.find("1,2+,3,4,8+,9,10");
    ASSERT_NE(may, std::string::npos) << row2025;
    row2025.replace(may, 16, "1,2+,3,4,8+,10");
    Write("mixed.csv",
          header + row2025 + "\n2030,\"1,2,3,4,5,6,7,8,12,13\"" + std::string(11, ',') + "\n");
    // Own marks: 15 January 2030 (a Tuesday) a holiday.
    Write("data/YE2030.ckv", "01:> 15\r\n");
    ASSERT_EQ(Import("--keep " + Quoted("mixed.csv")), 0) << err_;
    // 2030 lists ten January days, so every other Saturday and Sunday is a working day; the own
    // holiday stays: 365 - 11 working days, no shortened ones, outside the table.
    EXPECT_EQ(out_, "2025\t248\t4\t1980\tdiffers\n2030\t354\t0\t2832\tnone\n");
    EXPECT_NE(Read(Path("data/YE2030.ckv")).find("01:> 1 2 3 4 5 6 7 8 15\r\n"), std::string::npos);
}

TEST_F(ImportCli, BadFilesAndUsageWriteNothing) {
    Write("data/YE2025.ckv", "01:> 3\r\n");
    Write("bad.csv",
          "Год/Месяц,Январь,Февраль,Март,Апрель,Май,Июнь,Июль,Август,Сентябрь,Октябрь,Ноябрь,"
          "Декабрь\n2025,1,,,,,,,,,,,\n2026,\"5,5*\",,,,,,,,,,,\n");
    Write("bad.xml", "<calendar year=\"2025\"><days><day d=\"04.31\" t=\"1\"/></days></calendar>");
    const auto before = Files("data");
    const struct {
        std::string Arguments;
        const char* Says;
    } cases[] = {
        {Quoted("bad.csv"), "Строка 3, Январь: день 5 указан и нерабочим, и сокращённым"},
        {Quoted("bad.xml"), "Элемент <day d=\"04.31\" t=\"1\"> (строка 1): такого дня в 2025"},
        {Quoted("missing.csv"), "missing.csv"},
        {"", "команде holidays import нужен один файл FILE"},
        {Quoted("bad.csv") + " " + Quoted("bad.xml"),
         "команде holidays import нужен один файл FILE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Arguments);
        EXPECT_EQ(Import(c.Arguments), 2);
        EXPECT_TRUE(out_.empty()) << out_;
        EXPECT_NE(err_.find(c.Says), std::string::npos) << err_;
        EXPECT_EQ(err_.find('\n'), err_.size() - 1) << err_;
    }
    EXPECT_EQ(Files("data"), before);
}

// A year file that may not be written stops the import before any file changes: the years
// before it are not written either, and no year is printed.
TEST_F(ImportCli, AYearThatCannotBeWrittenLeavesEveryYearAsItWas) {
    Write("data/YE2024.ckv", "01:> 3\r\n");
    Write("data/YE2026.ckv", "01:> 5\r\n");
    ASSERT_EQ(::chmod(Path("data/YE2026.ckv").c_str(), 0444), 0);
    const auto before = Files("data");
    EXPECT_EQ(Import(FixturePath("open-data-2024-2026.csv")), 2);
    EXPECT_EQ(out_, "");
    EXPECT_NE(err_.find("за 2026 год"), std::string::npos) << err_;
    EXPECT_NE(err_.find("Календарь не загружен, файлы не изменены"), std::string::npos) << err_;
    EXPECT_EQ(Files("data"), before);
}

// Only a regular file is imported, or standard input named "-": a FIFO (which would wait for a
// writer), a device or a socket is refused at once with one line.
TEST_F(ImportCli, OnlyARegularFileOrStandardInputIsImported) {
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = Path("socket");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const struct {
        std::string Arguments;
        const char* Says;
    } cases[] = {
        {Quoted("fifo"), "fifo - именованный канал, а не файл календаря"},
        {"/dev/zero", "/dev/zero - устройство, а не файл календаря"},
        {Quoted("socket"), "socket - сокет, а не файл календаря"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Arguments);
        EXPECT_EQ(Import(c.Arguments), 2);
        EXPECT_EQ(out_, "");
        EXPECT_NE(err_.find(c.Says), std::string::npos) << err_;
        EXPECT_EQ(err_.find('\n'), err_.size() - 1) << err_;
    }
    ::close(sock);
    EXPECT_TRUE(Files("data").empty());

    ASSERT_EQ(Import("- < " + FixturePath("calendar-2025.xml")), 0) << err_;
    EXPECT_EQ(out_, "2025\t247\t4\t1972\tsame\n");
    ASSERT_EQ(Import("- < /dev/null"), 2);
    EXPECT_NE(err_.find("не похож на производственный календарь"), std::string::npos) << err_;
}

// A file that cannot be opened is named in the program's code page (a letter it lacks is «?»)
// with the cause in Russian, not the system's English.
TEST_F(ImportCli, AFileThatCannotBeOpenedIsNamedWithItsCauseInRussian) {
    EXPECT_EQ(Import(Quoted("календарь漢.csv")), 2);
    EXPECT_EQ(err_, "kronvel-cli: Не удалось открыть файл " + Path("календарь?.csv") +
                        ": файл или папка не существует\n");
    std::filesystem::create_directory(Path("папка.csv"));
    EXPECT_EQ(Import(Quoted("папка.csv")), 2);
    EXPECT_EQ(err_, "kronvel-cli: Не удалось открыть файл " + Path("папка.csv") +
                        ": это папка, а не файл\n");
}

}  // namespace
}  // namespace kv
