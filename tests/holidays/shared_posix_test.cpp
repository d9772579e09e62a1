// One data folder, many writers: a save changes only what its calendar changed, on the file as it
// is at that moment and under the folder's lock; a calendar sees what others saved; nothing is
// lost when the lock is busy or a writer is killed in the middle.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "holiday_fixture.h"
#include "prodcal/calendarfill.h"
#include "prodcal/calendarimport.h"
#include "prodcal/officialcalendar.h"
#include "text/cp1251.h"
#include "text/filelock.h"
#include "text/lock_holder.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using testing::Days;

// ---- the merge itself

TEST(MarkChanges, TheFileKeepsWhatTheWriterDidNotTouchAndTheWritersSetMarkWins) {
    struct Case {
        const char* what;
        MonthMarks file;
        MarkChanges changes;
        MonthMarks expected;
    };
    const Case cases[] = {
        {"untouched days keep the file's marks",
         {Days({1, 2}), Days({6})},
         {{Days({9}), 0}, {Days({2}), 0}},
         {Days({1, 9}), Days({6})}},
        {"a working mark set here beats a holiday another writer set on the day",
         {Days({6}), 0},
         {{0, Days({6})}, {}},
         {0, Days({6})}},
        {"a holiday set here beats another writer's working mark",
         {0, Days({7})},
         {{Days({7}), 0}, {}},
         {Days({7}), 0}},
        {"both marks set by nobody here: the holiday, as on reading",
         {Days({13}), Days({13})},
         {},
         {Days({13}), 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(ApplyChanges(c.file, c.changes), c.expected) << c.what;

    // A day marked and unmarked again, or set to what the file holds, is no change.
    MarkChanges changes;
    const MonthMarks file{Days({3}), 0};
    RecordChange(changes, file, {Days({3, 4}), 0}, file);
    RecordChange(changes, {Days({3, 4}), 0}, file, file);
    EXPECT_TRUE(changes.Empty());
    RecordChange(changes, file, {0, 0}, file);
    EXPECT_EQ(changes.Cleared.Holidays, Days({3}));
}

// ---- calendars and other writers

class Shared : public testing::HolidayFolder {
  protected:
    void SetUp() override {
        HolidayFolder::SetUp();
        saved_ = DataLockTiming();
    }
    void TearDown() override {
        DataLockTiming() = saved_;
        for (pid_t pid : children_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        HolidayFolder::TearDown();
    }
    // Another program holding the folder's lock until killed.
    pid_t HoldLock() {
        const pid_t pid = testing::ForkLockHolder(LockPathFor(PathOf("x")));
        children_.push_back(pid);
        return pid;
    }
    void Kill(pid_t pid) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        std::erase(children_, pid);
    }

    LockTiming saved_;
    std::vector<pid_t> children_;
};

TEST_F(Shared, ASaveKeepsWhatAnotherWriterSavedInOtherMonths) {
    // The window shows December; another writer adds a July holiday; the window changes month.
    Write("YE2024.ckv", "# kept\r\n07:> 1\r\n12:> 31\r\n");
    auto window = Open(Date{2024, 12, 10});
    {
        kvCalendar other(Date{2024, 7, 1}, Dir());
        ASSERT_TRUE(other.AddHoliday(12));
        ASSERT_TRUE(other.SaveHolidayFile());
    }
    ASSERT_TRUE(window->AddHoliday(25));
    window->SetMonth(11);  // PageUp: the auto-save of December
    EXPECT_EQ(Read("YE2024.ckv"), "# kept\r\n07:> 1 12\r\n12:> 25 31\r\n");
    window->SetMonth(7);
    EXPECT_EQ(window->Holidays(), Days({1, 12}));
}

TEST_F(Shared, ASaveWithoutChangesWritesNothing) {
    Write("YE2024.ckv", "03:> 8\r\n");
    auto cal = Open(Date{2024, 3, 1});
    const FileVersion before = FileVersionOf(PathOf("YE2024.ckv"));
    Write("YE2024.ckv", "03:> 8 9\r\n");  // another writer, in place
    const FileVersion other = FileVersionOf(PathOf("YE2024.ckv"));
    ASSERT_TRUE(cal->SaveHolidayFile());
    cal->SetMonth(4);
    EXPECT_EQ(FileVersionOf(PathOf("YE2024.ckv")), other);
    EXPECT_NE(before, other);
    EXPECT_EQ(Read("YE2024.ckv"), "03:> 8 9\r\n");
    EXPECT_FALSE(Exists(std::string(kLockFileName)));
}

TEST_F(Shared, TheSameDayChangedInTwoPlacesTakesTheLaterSaveAndSaysWhich) {
    Write("YE2024.ckv", "07:> 1\r\n");
    auto first = Open(Date{2024, 7, 1});
    auto second = Open(Date{2024, 7, 1});
    std::vector<std::string> notes;
    first->OnSaveNote = [&](const std::string& n) { notes.push_back("first: " + n); };
    second->OnSaveNote = [&](const std::string& n) { notes.push_back("second: " + n); };
    ASSERT_TRUE(first->AddHoliday(6));  // a Saturday
    ASSERT_TRUE(first->AddHoliday(8));
    ASSERT_TRUE(first->SaveHolidayFile());
    ASSERT_TRUE(second->AddWorkingDay(6));  // the same day, the other way
    ASSERT_TRUE(second->AddHoliday(8));     // the same day, the same way: no conflict
    ASSERT_TRUE(second->RemoveHoliday(1));
    ASSERT_TRUE(second->SaveHolidayFile());
    EXPECT_EQ(Read("YE2024.ckv"), "07:> 8\r\nW07:> 6\r\n");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].rfind("second: ", 0), 0u);
    EXPECT_NE(notes[0].find("06.07.2024"), std::string::npos) << notes[0];
    EXPECT_EQ(notes[0].find("08.07.2024"), std::string::npos) << notes[0];
    // The saving calendar now shows the file: the other's mark on the 8th too.
    EXPECT_EQ(second->Holidays(), Days({8}));
    EXPECT_EQ(second->WorkingMarks(), Days({6}));
}

// Whatever kind of mark the later save replaces, its note names the day and what was there.
TEST_F(Shared, TheLaterSaveNamesTheDayAndTheMarkItReplaced) {
    struct Case {
        const char* what;
        std::function<bool(kvCalendar&)> other, mine;
        const char* note;
    };
    const Case cases[] = {
        {"a holiday replaced by a shortened mark", [](kvCalendar& c) { return c.AddHoliday(29); },
         [](kvCalendar& c) { return c.AddShortened(29); }, "29.12.2025 (был праздник)"},
        {"a working Saturday replaced by a holiday",
         [](kvCalendar& c) { return c.AddWorkingDay(27); },
         [](kvCalendar& c) { return c.AddHoliday(27); }, "27.12.2025 (был рабочий день)"},
        {"a shortened mark replaced by a holiday", [](kvCalendar& c) { return c.AddShortened(30); },
         [](kvCalendar& c) { return c.AddHoliday(30); }, "30.12.2025 (был сокращённый день)"},
        {"a holiday taken off, set to a working mark",
         [](kvCalendar& c) { return c.RemoveHoliday(28); },
         [](kvCalendar& c) { return c.AddWorkingDay(28); }, "28.12.2025 (отметки не было)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("YE2025.ckv", "12:> 28 31\r\n");
        auto mine = Open(Date{2025, 12, 1});
        std::vector<std::string> notes;
        mine->OnSaveNote = [&](const std::string& n) { notes.push_back(n); };
        {
            auto other = Open(Date{2025, 12, 1});
            ASSERT_TRUE(c.other(*other));
            ASSERT_TRUE(other->SaveHolidayFile());
        }
        ASSERT_TRUE(c.mine(*mine));
        ASSERT_TRUE(mine->SaveHolidayFile());
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_NE(notes[0].find(KV_TEXT("заменили чужие")), std::string::npos) << notes[0];
        EXPECT_NE(notes[0].find(Utf8ToCp1251(c.note)), std::string::npos) << notes[0];
        mine->HolidayYesAutoSaveToFile = false;
    }
}

TEST_F(Shared, ACalendarSeesWhatOthersSavedWithItsOwnUnsavedChangesOnTop) {
    Write("YE2024.ckv", "05:> 1\r\n");
    auto cal = Open(Date{2024, 5, 2});
    cal->HolidayYesAutoSaveToFile = false;
    int reloads = 0;
    cal->OnMarksReloaded = [&] { ++reloads; };
    ASSERT_TRUE(cal->AddHoliday(10));  // not saved
    EXPECT_FALSE(cal->RefreshFromDisk());
    Write("YE2024.ckv", "05:> 1 9\r\n");
    EXPECT_TRUE(cal->RefreshFromDisk());
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(cal->Holidays(), Days({1, 9, 10}));
    // A count refreshes first: it sees a change made since, and the calendar's own changes.
    Write("YE2025.ckv", "01:> 2\r\n");
    Write("YE2024.ckv", "05:> 1 9 13\r\n");
    std::int64_t counted = 0;
    ASSERT_TRUE(cal->CountCountedDays(SkipHolidays, 2024, 5, 1, 2024, 5, 31, counted));
    EXPECT_EQ(counted, 31 - 4);
    EXPECT_EQ(reloads, 2);
    ASSERT_TRUE(cal->SaveHolidayFile());
    EXPECT_EQ(Read("YE2024.ckv"), "05:> 1 9 10 13\r\n");
}

TEST_F(Shared, ABusyFolderKeepsTheChangesForTheNextChance) {
    DataLockTiming().Wait = 300ms;
    Write("YE2024.ckv", "02:> 23\r\n");
    auto cal = Open(Date{2024, 2, 1});
    const pid_t holder = HoldLock();
    ASSERT_TRUE(cal->AddHoliday(22));
    EXPECT_FALSE(cal->SaveHolidayFile());
    EXPECT_NE(cal->LastError().find(Dir().substr(0, Dir().size() - 1)), std::string::npos)
        << cal->LastError();
    EXPECT_TRUE(cal->HasPendingChanges());
    // Moving on to another year keeps them too, and a count sees them.
    cal->SetYear(2025);
    std::int64_t counted = 0;
    ASSERT_TRUE(cal->CountCountedDays(SkipHolidays, 2024, 2, 1, 2024, 2, 29, counted));
    EXPECT_EQ(counted, 29 - 2);
    EXPECT_EQ(Read("YE2024.ckv"), "02:> 23\r\n");
    Write("YE2024.ckv", "02:> 23\r\n03:> 8\r\n");  // meanwhile the holder saved March
    Kill(holder);
    EXPECT_TRUE(cal->SavePendingChanges());
    EXPECT_FALSE(cal->HasPendingChanges());
    EXPECT_EQ(Read("YE2024.ckv"), "02:> 22 23\r\n03:> 8\r\n");
}

// An import changes each year file under the folder's lock, as the file is at that moment: it
// waits for another writer, and what that writer saved meanwhile stays when the import keeps.
TEST_F(Shared, AnImportWritesUnderTheLockOnTheFileAsItIsThen) {
    std::ifstream in(std::string(KV_TEST_DATA_DIR) + "/calendars/open-data-2024-2026.csv",
                     std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    PublishedCalendar calendar;
    std::string error;
    ASSERT_TRUE(ParsePublishedCalendar(bytes, calendar, error)) << error;
    const auto pathOf = [this](int year) { return PathOf("YE" + std::to_string(year) + ".ckv"); };

    DataLockTiming().Wait = 300ms;
    Write("YE2024.ckv", "02:> 22\r\n");
    const pid_t holder = HoldLock();
    ImportOutcome outcome = ImportPublishedCalendar(calendar, pathOf, true);
    EXPECT_FALSE(outcome.Ok);
    EXPECT_NE(outcome.Error.find(KV_TEXT("занята")), std::string::npos) << outcome.Error;
    EXPECT_EQ(Read("YE2024.ckv"), "02:> 22\r\n");
    EXPECT_FALSE(std::filesystem::exists(pathOf(2025)));

    // The holder saved a mark before letting go: the import keeps it.
    Write("YE2024.ckv", "02:> 22\r\nW03:> 2\r\n");
    Kill(holder);
    outcome = ImportPublishedCalendar(calendar, pathOf, true);
    ASSERT_TRUE(outcome.Ok) << outcome.Error;
    ASSERT_EQ(outcome.Written.size(), 3u);
    EXPECT_EQ(outcome.Written[0].Marks[2].Holidays, Days({22, 23}));
    EXPECT_EQ(outcome.Written[0].Marks[3].Working, Days({2}));
    const std::string file = Read("YE2024.ckv");
    EXPECT_NE(file.find("W03:> 2\r\n"), std::string::npos) << file;

    // Imported again, nothing changes and no file is written.
    const auto stamp = std::filesystem::last_write_time(pathOf(2025));
    std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(ImportPublishedCalendar(calendar, pathOf, true).Ok);
    EXPECT_EQ(std::filesystem::last_write_time(pathOf(2025)), stamp);
}

TEST_F(Shared, AFillChangesOnlyTheFileAsItIsAtThatMoment) {
    Write("YE2024.ckv", "12:> 31\r\nnote\r\n");
    auto cal = Open(Date{2024, 12, 1});
    cal->HolidayYesAutoSaveToFile = false;
    ASSERT_TRUE(cal->AddHoliday(30));
    // Another writer adds a July mark before the fill.
    Write("YE2024.ckv", "12:> 31\r\nnote\r\n07:> 15\r\n");
    const FillOutcome outcome = FillOfficialYear(*cal, true);
    ASSERT_TRUE(outcome.Ok) << outcome.Error;
    const YearMarks marks = ReadYearMarks(cal->Lines(), 2024);
    EXPECT_EQ(marks[12].Holidays & Days({30, 31}), Days({30, 31}));
    EXPECT_EQ(marks[7].Holidays, Days({15}));
    EXPECT_EQ(marks[1].Holidays & Days({1, 2}), Days({1, 2}));  // the official ones
    EXPECT_NE(Read("YE2024.ckv").find("note\r\n"), std::string::npos);
    EXPECT_FALSE(cal->HasPendingChanges());
}

// ---- many processes on one file

// Writers that own separate days of one year file set and clear them at random and report each
// change before saving it and again once the save is done; some are killed with SIGKILL. In the
// end every change of every finished save is in the file: a day holds the last state its writer
// saw saved, or, for a writer killed in the middle of a save, the state it was saving.
TEST_F(Shared, WritersKilledInTheMiddleLoseNoFinishedSave) {
    constexpr int kWriters = 4;
    constexpr int kOps = 60;
    struct Writer {
        pid_t Pid = 0;
        int Out = -1;
        bool Killed = false;
    };
    std::vector<Writer> writers(kWriters);
    for (int w = 0; w < kWriters; ++w) {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(pipeFds[0]);
            std::mt19937 random(1234 + w);
            kvCalendar cal(Date{2024, 1, 1}, Dir());
            for (int i = 0; i < kOps; ++i) {
                // Writer w owns the days d with d % kWriters == w; some are weekends, where a
                // working mark may go instead of a holiday.
                const int month = 1 + static_cast<int>(random() % 12);
                const int day = w + kWriters * (1 + static_cast<int>(random() % 6));
                cal.SetDay(1);
                cal.SetMonth(month);
                const u16 d = static_cast<u16>(day);
                if (cal.CanMarkWorking(d) && random() % 3 == 0)
                    cal.IsWorkingDay(d) ? cal.RemoveWorkingDay(d) : cal.AddWorkingDay(d);
                else
                    cal.IsHoliday(d) ? cal.RemoveHoliday(d) : cal.AddHoliday(d);
                std::ostringstream line;
                line << month << " " << day << " " << cal.IsHoliday(d) << " " << cal.IsWorkingDay(d)
                     << "\n";
                const std::string intent = line.str();
                (void)!::write(pipeFds[1], intent.data(), intent.size());
                if (!cal.SaveHolidayFile()) ::_exit(2);
                (void)!::write(pipeFds[1], "done\n", 5);
            }
            cal.HolidayYesAutoSaveToFile = false;
            ::_exit(0);
        }
        ::close(pipeFds[1]);
        writers[w] = {pid, pipeFds[0], false};
        children_.push_back(pid);
    }
    // Two writers are killed at some moment of their work.
    std::this_thread::sleep_for(40ms);
    writers[0].Killed = true;
    Kill(writers[0].Pid);
    std::this_thread::sleep_for(30ms);
    writers[1].Killed = true;
    Kill(writers[1].Pid);

    // The state of each day: the last one saved, and one that may or may not have been.
    struct DayState {
        std::string Saved = "0 0";
        std::string Maybe;
    };
    std::map<std::pair<int, int>, DayState> days;
    for (Writer& w : writers) {
        if (!w.Killed) {
            int status = 0;
            ASSERT_EQ(::waitpid(w.Pid, &status, 0), w.Pid);
            std::erase(children_, w.Pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = ::read(w.Out, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        ::close(w.Out);
        std::istringstream lines(text);
        std::string line;
        std::pair<int, int> last{};
        std::string intent;
        while (std::getline(lines, line)) {
            if (line == "done") {
                days[last].Saved = intent;
                days[last].Maybe.clear();
                continue;
            }
            std::istringstream fields(line);
            int month = 0, day = 0;
            fields >> month >> day;
            std::getline(fields >> std::ws, intent);
            last = {month, day};
            if (!w.Killed || lines.peek() != EOF) continue;
            days[last].Maybe = intent;  // killed before it said done
        }
    }

    // One more save by a fresh writer: it is not blocked by any lock a killed writer held, and
    // it clears away what the killed saves left.
    DataLockTiming().Wait = 2s;
    DataLockTiming().StaleAfter = 1h;
    {
        kvCalendar cal(Date{2024, 1, 1}, Dir());
        ASSERT_TRUE(cal.AddHoliday(31));
        ASSERT_TRUE(cal.SaveHolidayFile()) << cal.LastError();
    }
    const std::string bytes = Read("YE2024.ckv");
    const HolidayList lines = SplitLines(bytes);
    for (const std::string& line : lines) {
        std::int32_t m = 0;
        std::string_view rest;
        EXPECT_TRUE(RecogniseMonthLine(line, m, rest) || RecogniseWorkLine(line, m, rest))
            << "torn or foreign line: " << line;
    }
    const YearMarks marks = ReadYearMarks(lines, 2024);
    for (const auto& [key, state] : days) {
        const auto [month, day] = key;
        const MonthHolidays bit = MonthHolidays{1} << day;
        std::ostringstream now;
        now << ((marks[month].Holidays & bit) != 0) << " " << ((marks[month].Working & bit) != 0);
        if (now.str() != state.Saved) {
            EXPECT_EQ(now.str(), state.Maybe) << "day " << day << "." << month;
        }
    }
    for (const auto& [name, content] : Snapshot())
        EXPECT_TRUE(name == "YE2024.ckv") << "left behind: " << name;
}

}  // namespace
}  // namespace kv
