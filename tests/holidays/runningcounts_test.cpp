// The running counts of a calendar that keeps its year files give what the month-by-month walk
// of a calendar without them gives: the same dates, counts, failures and file errors.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "holiday_fixture.h"

namespace kv {
namespace {

using RunningCounting = testing::HolidayFolder;

TEST_F(RunningCounting, KeptYearFilesCountAsTheWalkDoes) {
    std::mt19937 rng(15);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int year : {1600, 1999, 2000, 2023, 2024, 2025, 2100, 9999}) {
        std::string bytes;
        for (int month = 1; month <= 12; ++month) {
            // Holidays, working marks and shortened marks, overlapping at random.
            for (const char* kind : {"", "W", "S"}) {
                bytes += kind + std::string(month < 10 ? "0" : "") + std::to_string(month) + ":>";
                for (int d = 1; d <= 31; ++d)
                    if (uniform(0, 7) == 0) bytes += " " + std::to_string(d);
                bytes += "\r\n";
            }
        }
        Write("YE" + std::to_string(year) + ".ckv", bytes);
    }
    // A year file that cannot be read: counts over it fail with its error in both.
    ASSERT_TRUE(std::filesystem::create_directory(PathOf("YE2030.ckv")));

    const Date today{2024, 5, 15};
    kvCalendar walk(today, Dir());
    walk.HolidayYesAutoSaveToFile = false;
    kvCalendar kept(today, Dir());
    kept.HolidayYesAutoSaveToFile = false;
    kept.ReadOnly = true;
    kept.KeepYearFiles = true;

    auto randomDate = [&]() {
        const int kind = uniform(0, 9);
        const int y = kind == 0   ? uniform(1, 1700)
                      : kind == 1 ? uniform(9990, 9999)
                                  : uniform(1990, 2040);
        const int m = uniform(1, 12);
        return Date{static_cast<u16>(y), static_cast<u16>(m),
                    static_cast<u16>(uniform(0, MonthLength(y, m) + 1))};
    };
    for (int i = 0; i < 4000; ++i) {
        SCOPED_TRACE(i);
        const unsigned flags = static_cast<unsigned>(uniform(0, 15));
        Date a = randomDate(), b = randomDate();
        if (uniform(0, 3) != 0 &&
            (a.Year * 100 + a.Month) * 100 + a.Day > (b.Year * 100 + b.Month) * 100 + b.Day)
            std::swap(a, b);
        const int kind = uniform(0, 3);
        const std::int32_t n = uniform(0, 4) == 0 ? uniform(0, 3000000) : uniform(0, 400);
        if (kind == 0) {
            DayCounts want, got;
            const bool ok =
                walk.CountDaysInRange(a.Year, a.Month, a.Day, b.Year, b.Month, b.Day, want);
            ASSERT_EQ(kept.CountDaysInRange(a.Year, a.Month, a.Day, b.Year, b.Month, b.Day, got),
                      ok);
            ASSERT_EQ(got, want);
        } else if (kind == 3) {
            // A year's months in one count: each as its own range gives it.
            std::array<DayCounts, 12> got;
            const bool ok = kept.CountYearMonths(a.Year, got);
            for (u16 m = 1; m <= 12; ++m) {
                DayCounts want;
                ASSERT_EQ(walk.CountDaysInRange(a.Year, m, 1, a.Year, m, 31, want), ok);
                ASSERT_EQ(got[m - 1], want) << a.Year << " " << m;
            }
            std::array<DayCounts, 12> walked;
            ASSERT_EQ(walk.CountYearMonths(a.Year, walked), ok);
            ASSERT_EQ(walked, got);
        } else {
            Date want, got;
            const bool forward = kind == 1;
            const bool ok = forward
                                ? walk.AddDaysSkipping(flags, a.Year, a.Month, a.Day, n, want)
                                : walk.SubtractDaysSkipping(flags, a.Year, a.Month, a.Day, n, want);
            ASSERT_EQ(forward ? kept.AddDaysSkipping(flags, a.Year, a.Month, a.Day, n, got)
                              : kept.SubtractDaysSkipping(flags, a.Year, a.Month, a.Day, n, got),
                      ok)
                << forward << " " << flags << " " << n;
            ASSERT_EQ(got, want) << forward << " " << flags << " " << n;
        }
        ASSERT_EQ(kept.CountError(), walk.CountError());
        ASSERT_EQ(kept.Holidays(), walk.Holidays());
    }
}

// A calendar that keeps its year files still sees a file saved, made or removed while it counts
// (a long batch): within a fraction of a second, the next counts read it again.
TEST_F(RunningCounting, KeptYearFilesChangedOnDiskAreReadAgain) {
    Write("YE2024.ckv", "03:> 8\r\n");
    kvCalendar kept(Date{2024, 1, 15}, Dir());
    kept.HolidayYesAutoSaveToFile = false;
    kept.ReadOnly = true;
    kept.KeepYearFiles = true;
    // Working days of March 2024 (Monday to Friday, holidays off), counted many times over.
    const auto march = [&kept] {
        std::int64_t count = -1;
        for (int i = 0; i < 40; ++i)
            EXPECT_TRUE(kept.CountCountedDays(SkipSaturdays | SkipSundays | SkipHolidays, 2024, 3,
                                              1, 2024, 3, 31, count));
        return count;
    };
    const auto later = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        return march();
    };
    EXPECT_EQ(march(), 20);
    Write("YE2024.ckv", "03:> 8 11 12\r\n");  // saved in place: same folder entry
    EXPECT_EQ(later(), 18);
    std::filesystem::remove(PathOf("YE2024.ckv"));
    EXPECT_EQ(later(), 21);
    Write("YE2024.ckv", "03:> 1\r\n");
    EXPECT_EQ(later(), 20);
    // The shown month (January) is the file's too.
    Write("YE2024.ckv", "01:> 2 3\r\n");
    std::int64_t january = 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    for (int i = 0; i < 40; ++i)
        kept.CountCountedDays(SkipSaturdays | SkipSundays | SkipHolidays, 2024, 1, 1, 2024, 1, 31,
                              january);
    EXPECT_EQ(january, 21);
    EXPECT_TRUE(kept.IsHoliday(2));
}

// The shown month's marks held in memory (a mark made and not saved) count as the walk counts
// them, before and after the mark, in a calendar that keeps its year files as in one that
// does not.
TEST_F(RunningCounting, KeptYearFilesSeeTheShownMonthsMarksInMemory) {
    Write("YE2024.ckv", "01:> 1 2\r\n03:> 8\r\n");
    kvCalendar walk(Date{2024, 1, 15}, Dir()), kept(Date{2024, 1, 15}, Dir());
    for (kvCalendar* c : {&walk, &kept}) {
        c->HolidayYesAutoSaveToFile = false;
        c->ReadOnly = true;
    }
    kept.KeepYearFiles = true;
    const unsigned flags = SkipSaturdays | SkipSundays | SkipHolidays;
    const auto same = [&](int marks) {
        SCOPED_TRACE(marks);
        for (int i = 0; i < 3; ++i) {
            std::int64_t want = -1, got = -2;
            ASSERT_TRUE(walk.CountCountedDays(flags, 2024, 1, 1, 2024, 3, 31, want));
            ASSERT_TRUE(kept.CountCountedDays(flags, 2024, 1, 1, 2024, 3, 31, got));
            EXPECT_EQ(got, want);
            Date stepWant, stepGot;
            ASSERT_TRUE(walk.AddDaysSkipping(flags, 2024, 1, 1, 10, stepWant));
            ASSERT_TRUE(kept.AddDaysSkipping(flags, 2024, 1, 1, 10, stepGot));
            EXPECT_EQ(stepGot, stepWant);
            EXPECT_EQ(kept.Holidays(), walk.Holidays());
        }
    };
    same(0);
    for (kvCalendar* c : {&walk, &kept}) ASSERT_TRUE(c->AddHoliday(10));
    same(1);
    EXPECT_TRUE(kept.IsHoliday(10));
    for (kvCalendar* c : {&walk, &kept}) ASSERT_TRUE(c->RemoveHoliday(10));
    same(2);
}

}  // namespace
}  // namespace kv
