/*
 * Checks how the program picks its data folder and gets it ready, using real folders under a
 * temporary root. ChooseDataDir turns a DataDirInputs into a path and a kind: a given folder wins,
 * then a portable copy beside the program, then the per-user folder. CheckDataDirReadable and
 * PrepareDataDir take that result and return an empty string on success or a message. The inputs
 * are passed in as plain values, so the real home and environment play no part.
 */
#include "settings/datadir.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace kv {
namespace {

namespace fs = std::filesystem;

class DataDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "kv_datadir_XXXXXX").string();
        // mkdtemp replaces the X's inside the buffer, so root_ can be taken from it only
        // afterwards.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        // The folder gets its permissions back, since files in a folder without write permission
        // cannot be deleted. Most tests have no such folder; the error code keeps that from
        // throwing.
        fs::permissions(root_ / "locked", fs::perms::owner_all, ec);
        fs::remove_all(root_, ec);
    }
    std::string Folder(const std::string& name) const {
        // Creates the folder and returns it with a closing slash, the form in which the tests pass
        // program folders.
        fs::create_directories(root_ / name);
        return (root_ / name).string() + "/";
    }
    void Touch(const std::string& name) const { std::ofstream(root_ / name) << "x"; }
    // A program folder and a home of their own: only the folder's contents decide.
    DataDirInputs Inputs(const std::string& programDir) const {
        DataDirInputs in;
        in.ProgramDir = programDir;
        in.CurrentDir = root_.string();
        // The home folder is named but not created, so whatever appears in it was made by the code
        // under test.
        in.Home = (root_ / "home").string();
        return in;
    }
    std::string PerUser() const { return (root_ / "home/.local/share/kronvel/").string(); }

    fs::path root_;
};

TEST_F(DataDirTest, AGivenFolderWinsAndARelativeOneIsTakenFromTheCurrentFolder) {
    DataDirInputs in = Inputs(Folder("portable"));
    in.Given = (root_ / "given").string();
    EXPECT_EQ(ChooseDataDir(in).Path, (root_ / "given/").string());
    EXPECT_EQ(ChooseDataDir(in).Kind, DataDirKind::Given);
    in.Given = "sub/../data";
    // The path is also tidied: "sub/.." drops out although no such folder exists, and a closing
    // slash is added.
    EXPECT_EQ(ChooseDataDir(in).Path, (root_ / "data/").string());
    in.Given = "";  // an empty value counts as not given
    EXPECT_EQ(ChooseDataDir(in).Kind, DataDirKind::Portable);
}

TEST_F(DataDirTest, AWritableFolderOfTheUsersOwnIsAPortableCopy) {
    const DataDir d = ChooseDataDir(Inputs(Folder("unpacked/kronvel")));
    EXPECT_EQ(d.Kind, DataDirKind::Portable);
    EXPECT_EQ(d.Path, (root_ / "unpacked/kronvel/").string());
}

TEST_F(DataDirTest, AnInstalledProgramUsesThePerUserFolderUnlessItsFolderHoldsData) {
    // The bin folder of an installed tree: cmake --install puts the module beside it.
    const std::string bin = Folder("prefix/bin");
    // The folder is writable, so this neighbour alone turns bin from a portable copy into an
    // installed program.
    Folder("prefix/lib/kronvel");
    EXPECT_EQ(ChooseDataDir(Inputs(bin)).Kind, DataDirKind::PerUser);
    EXPECT_EQ(ChooseDataDir(Inputs(bin)).Path, PerUser());
    EXPECT_EQ(ChooseDataDir(Inputs("/usr/bin/")).Path, PerUser());
    EXPECT_EQ(ChooseDataDir(Inputs("/opt/kronvel/")).Path, PerUser());

    for (const char* file : {"prefix/bin/YE2024.ckv", "prefix/bin/Kronvel.ini"}) {
        SCOPED_TRACE(file);
        Touch(file);
        EXPECT_EQ(ChooseDataDir(Inputs(bin)).Kind, DataDirKind::Portable);
        // Each file is removed again, so that the next one has to decide by itself.
        fs::remove(root_ / file);
    }
    Touch("prefix/bin/YE.ckv");  // no year in the name: not a year file
    EXPECT_EQ(ChooseDataDir(Inputs(bin)).Kind, DataDirKind::PerUser);
}

TEST_F(DataDirTest, ThePerUserFolderFollowsAnAbsoluteXdgDataHome) {
    DataDirInputs in = Inputs("/usr/bin/");
    in.XdgDataHome = (root_ / "xdg").string();
    EXPECT_EQ(ChooseDataDir(in).Path, (root_ / "xdg/kronvel/").string());
    in.XdgDataHome = "relative/xdg";  // ignored, as the desktop conventions say
    EXPECT_EQ(ChooseDataDir(in).Path, PerUser());
    in.Home.clear();
    // With neither variable usable there is no per-user folder: the path is empty, and preparing
    // it must give a message.
    EXPECT_EQ(ChooseDataDir(in).Path, "");
    EXPECT_NE(PrepareDataDir(ChooseDataDir(in)), "");
}

TEST_F(DataDirTest, PreparingCreatesThePerUserFolderPrivately) {
    const DataDir d = ChooseDataDir(Inputs("/usr/bin/"));
    // Neither home nor the folders between exist yet, so the whole chain has to be created.
    ASSERT_EQ(PrepareDataDir(d), "");
    struct stat st {};
    ASSERT_EQ(::stat(d.Path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(PrepareDataDir(d), "");  // a second start finds it
}

TEST_F(DataDirTest, AFolderThatCannotBeUsedGivesOneMessageNamingIt) {
    Folder("home/.local");
    Touch("home/.local/share");  // a file in the way of the per-user folder
    const DataDir perUser = ChooseDataDir(Inputs("/usr/bin/"));
    EXPECT_NE(PrepareDataDir(perUser).find(perUser.Path), std::string::npos);

    Touch("plain");
    DataDirInputs in = Inputs("/usr/bin/");
    for (const char* given : {"missing", "plain"}) {
        SCOPED_TRACE(given);
        // Both names are relative and are therefore looked up under root_, the current folder of
        // the inputs.
        in.Given = given;
        const DataDir d = ChooseDataDir(in);
        EXPECT_NE(CheckDataDirReadable(d).find(d.Path), std::string::npos);
        EXPECT_NE(PrepareDataDir(d).find(d.Path), std::string::npos);
        EXPECT_FALSE(fs::exists(root_ / "missing"));  // a given folder is never created
    }
}

TEST_F(DataDirTest, AReadOnlyFolderCanBeReadButNotPrepared) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
    DataDirInputs in = Inputs("/usr/bin/");
    in.Given = Folder("locked");
    // Without write permission the folder can still be listed and entered, so reading succeeds and
    // only preparing fails.
    fs::permissions(root_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    const DataDir d = ChooseDataDir(in);
    EXPECT_EQ(CheckDataDirReadable(d), "");
    EXPECT_NE(PrepareDataDir(d).find(d.Path), std::string::npos);
    // And a read-only copy is no portable one.
    EXPECT_EQ(ChooseDataDir(Inputs(d.Path)).Kind, DataDirKind::PerUser);
}

}  // namespace
}  // namespace kv
