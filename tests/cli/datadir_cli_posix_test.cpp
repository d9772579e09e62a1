// kronvel-cli's data folder and its help: the real program, copied where an installed program
// or a portable copy would stand.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "cli_fixture.h"

namespace kv::testing {
namespace {

namespace fs = std::filesystem;

class DataDirCli : public CliTest {
  protected:
    DataDirCli() : CliTest("kv_datadir_cli_") {}

    // Runs a copy of kronvel-cli at where (a folder under the test's own) from the test's
    // folder, with HOME in it; env is put before the command (e.g. "KRONVEL_DATA_DIR=x").
    int RunCopy(const std::string& where, const std::string& env, const std::string& arguments) {
        const fs::path bin = dir_ / where;
        fs::create_directories(bin);
        fs::copy_file(KV_CLI_PATH, bin / "kronvel-cli", fs::copy_options::overwrite_existing);
        const std::string line = "cd '" + dir_.string() + "' && env -u KRONVEL_DATA_DIR -u " +
                                 "XDG_DATA_HOME HOME='" + Path("home") + "' " + env + " '" +
                                 (bin / "kronvel-cli").string() + "' " + arguments + " >'" +
                                 Path("stdout") + "' 2>'" + Path("stderr") + "'";
        const int status = std::system(line.c_str());
        out_ = Read(Path("stdout"));
        err_ = Read(Path("stderr"));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // An installed tree: the module's folder beside bin/ marks it.
    void Installed() { fs::create_directories(dir_ / "prefix/lib/kronvel"); }
};

TEST_F(DataDirCli, TheVersionNamesTheFolderTheRuleChooses) {
    Installed();
    struct Case {
        const char* where;
        std::string env;
        const char* args;
        std::string folder;
    } cases[] = {
        {"prefix/bin", "", "", Path("home") + "/.local/share/kronvel/ (папка пользователя)"},
        {"prefix/bin", "XDG_DATA_HOME='" + Path("xdg") + "'", "", Path("xdg") + "/kronvel/"},
        {"prefix/bin", "KRONVEL_DATA_DIR=rel", "", Path("rel") + "/ (задана)"},
        {"prefix/bin", "KRONVEL_DATA_DIR=", "", "/.local/share/kronvel/ (папка пользователя)"},
        {"prefix/bin", "KRONVEL_DATA_DIR=env", "--dir opt", Path("opt") + "/ (задана)"},
        {"portable", "", "", Path("portable") + "/ (переносная копия)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.where) + " " + c.env + " " + c.args);
        ASSERT_EQ(RunCopy(c.where, c.env, std::string("--version ") + c.args), 0) << err_;
        EXPECT_NE(out_.find("kronvel-cli " KV_VERSION "\n"), std::string::npos) << out_;
        EXPECT_NE(out_.find(c.folder), std::string::npos) << out_;
    }
    EXPECT_FALSE(fs::exists(Path("home/.local")));  // --version creates nothing
}

TEST_F(DataDirCli, AnInstalledProgramKeepsItsDataInThePerUserFolder) {
    Installed();
    ASSERT_EQ(RunCopy("prefix/bin", "", "month 2024 1"), 0) << err_;
    EXPECT_TRUE(fs::is_directory(Path("home/.local/share/kronvel")));

    // A year file there is the one the counts read.
    Write("home/.local/share/kronvel/YE2024.ckv", "01:> 1 2 3\r\n");
    ASSERT_EQ(RunCopy("prefix/bin", "", "month 2024 1"), 0) << err_;
    EXPECT_NE(out_.find("Holidays=3\n"), std::string::npos) << out_;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "prefix/bin"), fs::directory_iterator()),
              1);  // nothing beside the program
}

// A script's first command on a fresh account gets the official count, as the window's first
// start would: the per-user folder it creates is filled with the calendar's years at once.
TEST_F(DataDirCli, TheFirstUseFillsThePerUserFolderAndSaysSoOnce) {
    Installed();
    const std::string count = "calc --mode 1 --rule 3 01.01.2025 '' 31.12.2025";
    ASSERT_EQ(RunCopy("prefix/bin", "", count), 0) << err_;
    EXPECT_NE(out_.find("Result=247\n"), std::string::npos) << out_;
    const std::string folder = Path("home") + "/.local/share/kronvel/";
    EXPECT_EQ(
        err_.rfind("kronvel-cli: Создана папка данных " + folder + "; созданы праздники за 2000-",
                   0),
        0u)
        << err_;
    EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << err_;
    for (const char* year : {"2000", "2024", "2027"})
        EXPECT_TRUE(fs::exists(folder + "YE" + year + ".ckv")) << year;
    EXPECT_FALSE(fs::exists(folder + "Kronvel.ini"));  // the window's first start is still to come

    // Once: the folder is there now, and every later command is quiet about it.
    ASSERT_EQ(RunCopy("prefix/bin", "", count), 0) << err_;
    EXPECT_NE(out_.find("Result=247\n"), std::string::npos) << out_;
    EXPECT_EQ(err_, "");
}

// A folder named by the user is never made: a typing error must not start a second, empty set
// of year files. The message is the one line, in Russian, naming the folder and where it came
// from.
TEST_F(DataDirCli, AGivenFolderMustExist) {
    Installed();
    struct Case {
        std::string env;
        const char* args;
        const char* source;
    } cases[] = {
        {"", "--dir nothere", "--dir"},
        {"KRONVEL_DATA_DIR=nothere", "", "KRONVEL_DATA_DIR"},
    };
    for (const Case& c : cases) {
        for (const char* command : {"month 2024 1", "holidays fill 2024"}) {
            SCOPED_TRACE(c.env + " " + c.args + " " + command);
            EXPECT_EQ(RunCopy("prefix/bin", c.env, std::string(command) + " " + c.args), 2);
            EXPECT_EQ(err_, "kronvel-cli: Папка данных \"" + Path("nothere") + "/\", заданная в " +
                                c.source +
                                ", не существует: создайте её или укажите другую папку\n");
            EXPECT_EQ(out_, "");
            EXPECT_FALSE(fs::exists(Path("nothere")));
            EXPECT_FALSE(fs::exists(Path("home/.local")));
        }
    }
}

TEST_F(DataDirCli, AFolderThatCannotBeMadeIsOneMessageAndStatusTwo) {
    Installed();
    Write("home", "a file in the way");
    for (const char* command : {"month 2024 1", "calc 01.01.2024 1 ''"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(RunCopy("prefix/bin", "", command), 2);
        EXPECT_NE(err_.find(Path("home") + "/.local/share/kronvel/"), std::string::npos) << err_;
        EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << err_;
        EXPECT_EQ(out_, "");
    }
}

TEST_F(DataDirCli, EveryCommandHasItsOwnHelp) {
    ASSERT_EQ(RunCli("--help", ""), 0);
    const std::string overview = out_;
    EXPECT_NE(overview.find("KRONVEL_DATA_DIR"), std::string::npos);
    for (const char* command : {"calc", "month", "batch", "protocol", "sheet", "holidays"}) {
        SCOPED_TRACE(command);
        const std::string usage = std::string("  kronvel-cli ") + command + " ";
        EXPECT_NE(overview.find(usage), std::string::npos) << overview;
        // Help wins over whatever else stands on the line, and runs nothing.
        ASSERT_EQ(RunCli(command, "--help -5 x"), 0) << err_;
        EXPECT_EQ(out_.find("использование:\n" + usage), 0u) << out_;
        EXPECT_EQ(err_, "");
    }
    // Each form of a command is a usage line of its own.
    EXPECT_NE(overview.find("  kronvel-cli holidays fill "), std::string::npos) << overview;
    // After "--" it is an argument like any other.
    EXPECT_EQ(RunCli("calc", "-- --help 1 2"), 1);  // not a date
    EXPECT_NE(out_.find("Date1=--help"), std::string::npos) << out_;
}

}  // namespace
}  // namespace kv::testing
