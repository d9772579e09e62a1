// kronvel-cli norm: the year's table and a period's norm over year files filled from the
// official production calendar, the years without a file, and bad input that writes nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "cli_fixture.h"

namespace kv {
namespace {

class NormCli : public testing::CliTest {
  protected:
    NormCli() : CliTest("kv_norm_cli_") {}
    std::string Dir() const { return "--dir " + Quoted("") + " "; }
    int Norm(const std::string& arguments) { return RunCli("norm", Dir() + arguments); }
    void Fill(int year) {
        ASSERT_EQ(RunCli("holidays", "fill " + Dir() + std::to_string(year)), 0) << err_;
    }
    // The line of out_ that starts with the period's name and a tab.
    std::string LineOf(const std::string& period) const {
        const std::size_t at = ("\n" + out_).find("\n" + period + "\t");
        if (at == std::string::npos) return {};
        return out_.substr(at, out_.find('\n', at) - at);
    }
};

TEST_F(NormCli, OfficialNormOfEveryYearOfTheTable) {
    const char* years[] = {
        "2000\t366\t250\t116\t5\t1995", "2001\t365\t251\t114\t7\t2001",
        "2002\t365\t250\t115\t8\t1992", "2003\t365\t250\t115\t8\t1992",
        "2004\t366\t251\t115\t4\t2004", "2005\t365\t248\t117\t3\t1981",
        "2006\t365\t248\t117\t4\t1980", "2007\t365\t249\t116\t6\t1986",
        "2008\t366\t250\t116\t7\t1993", "2009\t365\t249\t116\t5\t1987",
        "2010\t365\t249\t116\t5\t1987", "2011\t365\t248\t117\t3\t1981",
        "2012\t366\t249\t117\t6\t1986", "2013\t365\t247\t118\t6\t1970",
        "2014\t365\t247\t118\t6\t1970", "2015\t365\t247\t118\t5\t1971",
        "2016\t366\t247\t119\t2\t1974", "2017\t365\t247\t118\t3\t1973",
        "2018\t365\t247\t118\t6\t1970", "2019\t365\t247\t118\t6\t1970",
        "2020\t366\t248\t118\t5\t1979", "2021\t365\t247\t118\t4\t1972",
        "2022\t365\t247\t118\t3\t1973", "2023\t365\t247\t118\t3\t1973",
        "2024\t366\t248\t118\t5\t1979", "2025\t365\t247\t118\t4\t1972",
        "2026\t365\t247\t118\t4\t1972", "2027\t365\t247\t118\t4\t1972",
    };
    for (const std::string line : years) {
        const std::string year = line.substr(0, 4);
        SCOPED_TRACE(year);
        Fill(std::stoi(year));
        ASSERT_EQ(Norm(year), 0) << err_;
        EXPECT_EQ(err_, "");
        EXPECT_EQ(LineOf("year"), "year" + line.substr(4));
    }
    ASSERT_EQ(Norm("--week 40 --week 36 --week 24 2024"), 0) << err_;
    EXPECT_EQ(out_.substr(0, out_.find('\n')),
              "period\tdays\tworking\toff\tshortened\th40\th36\th24");
    EXPECT_EQ(LineOf("year"), "year\t366\t248\t118\t5\t1979\t1780.6\t1185.4");
    EXPECT_EQ(std::count(out_.begin(), out_.end(), '\n'), 20);
    // February: 22.02 shortened; the first quarter from its months; November's working
    // Saturday 02.11 is shortened too.
    EXPECT_EQ(LineOf("02"), "02\t29\t20\t9\t1\t159\t143\t95");
    EXPECT_EQ(LineOf("Q1"), "Q1\t91\t57\t34\t2\t454\t408.4\t271.6");
    EXPECT_EQ(LineOf("11"), "11\t30\t21\t9\t1\t167\t150.2\t99.8");
    EXPECT_EQ(LineOf("H2"), "H2\t184\t131\t53\t1\t1047\t942.2\t627.8");
}

TEST_F(NormCli, PeriodsWeeksAndYearsWithoutAFile) {
    Fill(2024);
    // Two-digit years as the calculator reads them; the weeks in the order given, each once.
    ASSERT_EQ(Norm("--week 24 --week=40 --week 024 01.01.24 31.12.2024"), 0) << err_;
    EXPECT_EQ(out_,
              "period\tdays\tworking\toff\tshortened\th24\th40\n"
              "01.01.2024-31.12.2024\t366\t248\t118\t5\t1185.4\t1979\n");
    EXPECT_EQ(err_, "");
    // Someone hired on 14.02: the shortened 22.02 is in, 23.02 a holiday.
    ASSERT_EQ(Norm("14.02.2024 29.02.2024 --week 36"), 0) << err_;
    EXPECT_EQ(out_,
              "period\tdays\tworking\toff\tshortened\th36\n"
              "14.02.2024-29.02.2024\t16\t11\t5\t1\t78.2\n");
    // A week under 5 hours loses its whole day on a shortened day.
    ASSERT_EQ(Norm("--week 2 22.02.2024 22.02.2024"), 0) << err_;
    EXPECT_EQ(LineOf("22.02.2024-22.02.2024"), "22.02.2024-22.02.2024\t1\t1\t0\t1\t0");
    // 2023 and 2025 have no file: counted without holidays, each named once with the command
    // that fills it (the note every counting command gives); still done.
    ASSERT_EQ(Norm("01.12.2023 31.01.2025"), 0) << err_;
    EXPECT_EQ(LineOf("01.12.2023-31.01.2025"), "01.12.2023-31.01.2025\t428\t292\t136\t5\t2331");
    EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 2) << err_;
    for (const char* year : {"2023", "2025"}) {
        const std::size_t line =
            err_.find(std::string("kronvel-cli: нет файла праздников за ") + year + " год (");
        ASSERT_NE(line, std::string::npos) << year << ": " << err_;
        const std::string note = err_.substr(line, err_.find('\n', line) - line);
        const std::string fill = "kronvel-cli holidays fill --dir " + Path("") + " " + year;
        EXPECT_EQ(note.substr(note.size() - std::min(note.size(), fill.size())), fill) << note;
    }
    ASSERT_EQ(Norm("2030"), 0) << err_;
    EXPECT_EQ(LineOf("year"), "year\t365\t261\t104\t0\t2088");
    EXPECT_FALSE(std::filesystem::exists(Path("YE2030.ckv")));  // nothing written
}

TEST_F(NormCli, BadInputIsOneLineAndWritesNothing) {
    Fill(2024);
    const std::string before = Read(Path("YE2024.ckv"));
    const char* bad[] = {
        "",
        "2024 2025 2026",
        "1582",
        "10000",
        "+2024",
        "2024x",
        "--week 0 2024",
        "--week 41 2024",
        "--week 4.5 2024",
        "--week x 2024",
        "31.02.2024 01.03.2024",
        "01.01.2024 1.1.2025",
        "01.01.1582 01.01.2024",
        "02.01.2024 01.01.2024",
    };
    for (const char* args : bad) {
        SCOPED_TRACE(args);
        EXPECT_EQ(Norm(args), 2);
        EXPECT_TRUE(out_.empty()) << out_;
        EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << err_;
        EXPECT_EQ(err_.rfind("kronvel-cli: ", 0), 0u) << err_;
    }
    // The messages of bad values are Russian.
    EXPECT_EQ(Norm("02.01.2024 01.01.2024"), 2);
    EXPECT_NE(err_.find("позже"), std::string::npos) << err_;
    EXPECT_EQ(Norm("--week 41 2024"), 2);
    EXPECT_NE(err_.find("от 1 до 40"), std::string::npos) << err_;
    EXPECT_EQ(Read(Path("YE2024.ckv")), before);
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "stdout" || name == "stderr" || name == "YE2024.ckv") << name;
    }
    // A year file that cannot be read ends the count.
    std::filesystem::create_directory(Path("YE2025.ckv"));
    EXPECT_EQ(Norm("2025"), 2);
    EXPECT_TRUE(out_.empty());
}

}  // namespace
}  // namespace kv
