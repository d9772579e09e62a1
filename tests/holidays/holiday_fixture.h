/*
 * Gives each test a folder of its own: SetUp stores its path with a trailing slash, so that the
 * helpers form a file path by appending a name, and TearDown removes it with all it holds. A test
 * writes its year files, opens a calendar on the folder, then reads back or snapshots what the
 * calendar left there. Expected day masks come from Days, and the printers make a failed
 * comparison of dates or counts readable.
 */
#pragma once
// A temporary folder for year files, with small helpers to write, read and list them.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "holidays/kvcalendar.h"
#include "temp_folder.h"

namespace kv {

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of the
// type it prints.
inline void PrintTo(const Date& d, std::ostream* os) {
    *os << d.Day << "." << d.Month << "." << d.Year;
}
inline void PrintTo(const DayCounts& c, std::ostream* os) {
    *os << "{" << c.WorkDays << " " << c.Saturdays << " " << c.Sundays << " | " << c.Holidays
        << ": " << c.HolidaysOnWorkDays << " " << c.HolidaysOnSaturdays << " "
        << c.HolidaysOnSundays << " | W " << c.WorkingWeekendDays << " S " << c.ShortenedDays
        << "}";
}

}  // namespace kv

namespace kv::testing {

class HolidayFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string dir = MakeTempFolder("kvhol.");
        ASSERT_FALSE(dir.empty());
        dir_ = dir + "/";
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    const std::string& Dir() const { return dir_; }
    std::string PathOf(const std::string& name) const { return dir_ + name; }

    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
        out << bytes;
        ASSERT_TRUE(out.good()) << name;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(PathOf(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool Exists(const std::string& name) const {
        // symlink_status does not follow links, so a link whose target is gone still counts as
        // existing.
        return std::filesystem::exists(std::filesystem::symlink_status(PathOf(name)));
    }
    // Every entry of the folder with its contents: compared before and after to prove that
    // nothing was written.
    std::map<std::string, std::string> Snapshot() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            files[name] = entry.is_regular_file() ? Read(name) : std::string("<not a file>");
        }
        return files;
    }

    // A calendar showing date, with its year files in this folder.
    std::unique_ptr<kvCalendar> Open(Date date) const {
        return std::make_unique<kvCalendar>(date, dir_);
    }

  private:
    std::string dir_;
};

// Bit d stands for day d and bit 0 stays clear: Days({8, 9}) is 256 + 512 = 768.
inline MonthHolidays Days(std::initializer_list<int> days) {
    MonthHolidays mask = 0;
    for (int d : days) mask |= MonthHolidays{1} << d;
    return mask;
}

}  // namespace kv::testing
