#pragma once
// A temporary folder of holiday year files and a read-only calendar over it, for the
// calculator's tests.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>

#include "calculator/calc.h"
#include "temp_folder.h"
#include "text/cp1251.h"

namespace kv::testing {

class CalcFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string dir = MakeTempFolder("kvcalc.");
        ASSERT_FALSE(dir.empty());
        dir_ = dir + "/";
    }
    void TearDown() override {
        calendar_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Writes the year file of year with the given holidays (month -> days).
    // Month lines of holidays, then "W" lines of working days.
    void WriteYear(int year, const std::map<int, std::set<int>>& months,
                   const std::map<int, std::set<int>>& working = {}) const {
        std::string bytes;
        for (const auto* marks : {&months, &working}) {
            for (const auto& [month, days] : *marks) {
                bytes += std::string(marks == &working ? "W" : "") + (month < 10 ? "0" : "") +
                         std::to_string(month) + ":>";
                for (int d : days) bytes += " " + std::to_string(d);
                bytes += "\r\n";
            }
        }
        std::ofstream out(dir_ + "YE" + std::to_string(year) + ".ckv",
                          std::ios::binary | std::ios::trunc);
        out << bytes;
        ASSERT_TRUE(out.good());
    }

    std::map<std::string, std::string> Snapshot() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
            std::ifstream in(entry.path(), std::ios::binary);
            files[entry.path().filename().string()] =
                entry.is_regular_file() ? std::string(std::istreambuf_iterator<char>(in),
                                                      std::istreambuf_iterator<char>())
                                        : "<not a file>";
        }
        return files;
    }

    // The calendar of the holidays page as the calculator uses it, opened lazily so that a test
    // writes its year files first. It never writes a year file.
    kvCalendar& Calendar(Date shown = Date{2024, 6, 15}) {
        if (!calendar_) {
            calendar_ = std::make_unique<kvCalendar>(shown, dir_);
            calendar_->ReadOnly = true;
            calendar_->HolidayYesAutoSaveToFile = false;
        }
        return *calendar_;
    }

    std::string dir_;
    std::unique_ptr<kvCalendar> calendar_;
};

// Code page 1251 text for readable failure output.
inline std::string Utf8(const std::string& text1251) {
    return Cp1251ToUtf8(text1251);
}

}  // namespace kv::testing

namespace kv {
// Readable failure output for the calculator's fields (found by argument lookup).
inline void PrintTo(const CalcFields& f, std::ostream* os) {
    *os << "{" << Cp1251ToUtf8(f.Date1) << " | " << Cp1251ToUtf8(f.DayCount) << " | "
        << Cp1251ToUtf8(f.Date2) << " | " << Cp1251ToUtf8(f.Result) << "}";
}
}  // namespace kv
