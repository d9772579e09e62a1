// What the line commands and the fill do with files that are not as they should be: a target
// the user may not write, an input cut short or replaced while it runs; and that every message
// about them, the system's causes included, is Russian.

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

class FilesCli : public kv::testing::CliTest {
  protected:
    FilesCli() : CliTest("kv_files_cli_") {}
    void SetUp() override {
        CliTest::SetUp();
        fs::create_directories(dir_ / "data");
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    mode_t Mode(const std::string& name) const {
        struct stat st {};
        return ::stat(Path(name).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

    // Runs kronvel-cli with one of its standard streams (1 or 2) on a pipe; once the first bytes
    // have come through it, the program is busy with its input and blocked on the full pipe:
    // then meanwhile runs, and the rest is drained. The other stream goes to a file.
    int RunBlocked(const std::vector<std::string>& args, int piped,
                   const std::function<void()>& meanwhile) {
        int fds[2];
        if (::pipe(fds) != 0) return -1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], piped);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        const std::string other = Path(piped == 1 ? "stderr" : "stdout");
        posix_spawn_file_actions_addopen(&actions, piped == 1 ? 2 : 1, other.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> all = {KV_CLI_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, KV_CLI_PATH, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (spawned != 0) {
            ::close(fds[0]);
            return -1;
        }
        std::string got;
        char buf[65536];
        bool changed = false;
        for (;;) {
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
            if (!changed) {
                meanwhile();
                changed = true;
            }
        }
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        (piped == 1 ? out_ : err_) = got;
        (piped == 1 ? err_ : out_) = Read(other);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string LastLine(const std::string& text) const {
        const std::size_t end = text.size() > 0 && text.back() == '\n' ? text.size() - 1 : 0;
        const std::size_t start = text.rfind('\n', end > 0 ? end - 1 : 0);
        return text.substr(start == std::string::npos ? 0 : start + 1, end - start - 1);
    }
};

// Every save refuses a file that nobody may write, as an editor does: one line, exit status 2,
// the file as it was, its mode too, and nothing left beside it. Through a link as well.
TEST_F(FilesCli, ASaveNeverReplacesAReadOnlyFile) {
    Write("in.txt", "1 01.03.2001 10\r\n");
    Write("p.txt", "    1  01.01.2000  31.12.2000   +1.0:>\r\n");
    fs::create_symlink("out.txt", dir_ / "link.txt");
    const std::string dir = "--dir " + Quoted("data");
    struct Case {
        std::string command, args, target, named;  // named: the path the message names
    };
    const Case cases[] = {
        {"batch", dir + " -o " + Quoted("out.txt") + " " + Quoted("in.txt"), "out.txt", "out.txt"},
        {"batch", dir + " -o " + Quoted("link.txt") + " " + Quoted("in.txt"), "out.txt",
         "link.txt"},
        {"protocol", "-o " + Quoted("out.txt") + " " + Quoted("p.txt"), "out.txt", "out.txt"},
        {"holidays", "fill " + dir + " 2024", "data/YE2024.ckv", "data/YE2024.ckv"},
        {"holidays", "fill --keep " + dir + " 2024", "data/YE2024.ckv", "data/YE2024.ckv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command + " " + c.args);
        Write(c.target, "old\r\n");
        ASSERT_EQ(::chmod(Path(c.target).c_str(), 0444), 0);
        EXPECT_EQ(RunCli(c.command, c.args), 2);
        EXPECT_NE(err_.find(Path(c.named) + ": файл доступен только для чтения"), std::string::npos)
            << err_;
        EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << err_;
        EXPECT_EQ(Read(Path(c.target)), "old\r\n");
        EXPECT_EQ(Mode(c.target), 0444u);
        ::chmod(Path(c.target).c_str(), 0644);
    }
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.txt"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"data", "in.txt", "link.txt", "out.txt", "p.txt",
                                                 "stderr", "stdout"}));
    std::vector<std::string> data;
    for (const auto& e : fs::directory_iterator(dir_ / "data")) data.push_back(e.path().filename());
    EXPECT_EQ(data, std::vector<std::string>{"YE2024.ckv"});
}

// An input cut short or replaced during the run gives no silent partial result: exit status 2,
// a line that says so, and with -o the old output stays.
TEST_F(FilesCli, AnInputThatChangesDuringTheRunIsReported) {
    std::string batch, failing, protocol;
    for (int i = 0; i < 150000; ++i) {
        batch += "1 01.03.2001 10\r\n";
        failing += "6 01.03.2001 0 01.02.2001\r\n";  // each line says so on standard error
        protocol += "    1  01.01.2000  31.12.2000   +1.0:>\r\n";
    }
    const auto cutToAThird = [this](const std::string& name) {
        return [this, name] {
            ASSERT_EQ(::truncate(Path(name).c_str(), fs::file_size(dir_ / name) / 3), 0);
        };
    };
    const std::string dir = "--dir=" + Path("data");
    Write("data/YE2001.ckv", "");  // 2001 has no holidays, but its file: no note about it

    Write("in.txt", batch);
    EXPECT_EQ(RunBlocked({"batch", dir, Path("in.txt")}, 1, cutToAThird("in.txt")), 2);
    EXPECT_EQ(err_, "kronvel-cli: " + Path("in.txt") +
                        ": файл укорочен или заменён во время работы; результаты неполны\n");

    Write("p.txt", protocol);
    EXPECT_EQ(RunBlocked({"protocol", Path("p.txt")}, 1,
                         [this, &protocol] {
                             Write("new.txt", protocol);
                             fs::rename(dir_ / "new.txt", dir_ / "p.txt");
                         }),
              2);
    EXPECT_EQ(err_, "kronvel-cli: " + Path("p.txt") +
                        ": файл укорочен или заменён во время работы; результаты неполны\n");

    Write("in.txt", failing);
    Write("out.txt", "old\r\n");
    EXPECT_EQ(
        RunBlocked({"batch", dir, "-o", Path("out.txt"), Path("in.txt")}, 2, cutToAThird("in.txt")),
        2);
    EXPECT_EQ(LastLine(err_), "kronvel-cli: " + Path("in.txt") +
                                  ": файл укорочен или заменён во время работы; файл " +
                                  Path("out.txt") + " не изменён")
        << err_.substr(0, 300);
    EXPECT_EQ(Read(Path("out.txt")), "old\r\n");
    EXPECT_EQ(Names(),
              (std::vector<std::string>{"data", "in.txt", "out.txt", "p.txt", "stderr", "stdout"}));

    // An input that only grows is read as far as it went: that is no fault.
    Write("in.txt", batch);
    EXPECT_EQ(RunBlocked({"batch", dir, "-o", Path("out.txt"), Path("in.txt")}, 2, [] {}), 0);
}

// Usage faults and the system's causes alike reach the user in Russian.
TEST_F(FilesCli, EveryMessageIsRussian) {
    Write("in.txt", "1 01.03.2001 10\r\n");
    fs::create_symlink("loop", dir_ / "loop");
    const std::string dir = "--dir " + Quoted("data");
    struct Case {
        std::string command, args, said;
    };
    const Case cases[] = {
        {"", "", "не задана команда"},
        {"frob", "", "неизвестная команда \"frob\""},
        {"batch", dir, "команде batch нужен один файл"},
        {"batch", dir + " --rule 9 " + Quoted("in.txt"),
         "неверное значение \"9\" параметра --rule"},
        {"batch", Quoted("in.txt") + " --dir", "у параметра --dir нет значения"},
        {"batch", dir + " -o '' " + Quoted("in.txt"), "параметру -o нужно имя файла"},
        {"batch", dir + " " + Quoted("none.txt"),
         "Не удалось прочитать " + Path("none.txt") + ": файл или папка не существует"},
        {"batch", dir + " -o " + Quoted("data") + " " + Quoted("in.txt"),
         "Не удалось записать " + Path("data") + ": это папка, а не файл"},
        {"protocol", Quoted("in.txt/x"),
         "Не удалось прочитать " + Path("in.txt/x") + ": часть пути не является папкой"},
        {"protocol", "-o " + Quoted("loop") + " " + Quoted("in.txt"),
         "Не удалось записать " + Path("loop") + ": символические ссылки образуют петлю"},
        {"protocol", "", "команде protocol нужен ровно один файл"},
        {"calc", dir + " 1 2", "команде calc нужны три аргумента"},
        {"month", dir + " 2024 13", "неверное значение MONTH \"13\""},
        {"holidays", "fill " + dir + " 1990", "нет данных производственного календаря за 1990 год"},
        {"holidays", "fill " + dir + " 99", "неверное значение YEAR \"99\""},
        {"holidays", "wipe", "команде holidays нужно show, fill или import"},
        {"sheet", "frob " + Quoted("book.xlsx"), "неизвестный вид расчёта \"frob\""},
        {"norm", dir, "команде norm нужен год YEAR или даты FROM и TO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command + " " + c.args);
        EXPECT_EQ(RunCli(c.command, c.args), 2);
        EXPECT_EQ(err_.rfind("kronvel-cli: ", 0), 0u) << err_;
        EXPECT_NE(err_.find(c.said), std::string::npos) << err_;
        for (const char* english :
             {"cannot", "needs", "unknown", "bad ", "No such", "denied", "directory", "Too many"})
            EXPECT_EQ(err_.find(english), std::string::npos) << err_;
    }
}

}  // namespace
