// The text files on POSIX systems: modes, owners, symbolic links, and writers killed with a
// signal.

#include "text/textfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>

#include <filesystem>
#include <string>
#include <vector>

#include "text/cp1251.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Gives each test an empty folder of its own under the system's temporary folder. The process
// number and test name in its name keep test programs that run at the same time apart.
class TextFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // A parameterised test's name holds a "/" ("Suite/Name/0"): one folder, not two.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        dir_ =
            fs::temp_directory_path() / ("kv_textfile_" + std::to_string(::getpid()) + "_" + name);
        // Process numbers are reused, so a run that was cut off may have left a folder of this
        // name. Its files would upset the tests that count entries.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    // The names come in whatever order the system lists them, so a test that expects several has
    // to sort them first.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
        return names;
    }
    fs::path dir_;
};

// The second text is shorter than the first, so a save that wrote over the old bytes without
// cutting the file would leave a tail behind.
TEST_F(TextFiles, WriteReplacesContentAndLeavesNoTemporaryFile) {
    const std::string path = Path("YE2004.ckv");
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(path, "first version, longer than the second", error)) << error;
    ASSERT_TRUE(WriteFileAtomic(path, "second", error)) << error;
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(path, bytes, error)) << error;
    EXPECT_EQ(bytes, "second");
    EXPECT_EQ(Entries(), std::vector<std::string>{"YE2004.ckv"});
    // Saving nothing is a valid save: it must empty the file, not be skipped.
    ASSERT_TRUE(WriteFileAtomic(path, "", error)) << error;
    ASSERT_TRUE(ReadFileBytes(path, bytes, error));
    EXPECT_EQ(bytes, "");
}

TEST_F(TextFiles, EveryByteSurvivesAWriteAndARead) {
    // The bytes include NUL, CR and LF, so a text translation or a stop at the first NUL on either
    // side would show.
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    std::string error, bytes;
    ASSERT_TRUE(WriteFileAtomic(Path("all"), all, error)) << error;
    ASSERT_TRUE(ReadFileBytes(Path("all"), bytes, error)) << error;
    EXPECT_EQ(bytes, all);
}

TEST_F(TextFiles, LinesRoundTripWithCrLf) {
    const Lines lines = {"[ANY]", "", "\xC4\xE0\xF2\xE0=05.03.2004"};
    std::string error, bytes;
    ASSERT_TRUE(WriteTextLines(Path("Kronvel.ini"), lines, error)) << error;
    ASSERT_TRUE(ReadFileBytes(Path("Kronvel.ini"), bytes, error));
    // Each line gets its CR LF, the empty one and the last one too. Reading back must not take the
    // final CR LF as the start of a fourth, empty line.
    EXPECT_EQ(bytes, "[ANY]\r\n\r\n\xC4\xE0\xF2\xE0=05.03.2004\r\n");
    Lines back;
    ASSERT_TRUE(ReadTextLines(Path("Kronvel.ini"), back, error)) << error;
    EXPECT_EQ(back, lines);
}

TEST_F(TextFiles, KeepsThePermissionsOfTheReplacedFile) {
    const std::string path = Path("kept");
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(path, "a", error));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(WriteFileAtomic(path, "b", error));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits, which st_mode holds along with the permissions.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(TextFiles, WriteFailsCleanly) {
    std::string error;
    // The folder does not exist: nothing is created anywhere.
    EXPECT_FALSE(WriteFileAtomic(Path("missing/YE2004.ckv"), "x", error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
    // A folder stands where the file should be: the folder is untouched, no temporary is left.
    fs::create_directory(dir_ / "taken");
    // Cleared so that the message checked below must come from the second failure.
    error.clear();
    EXPECT_FALSE(WriteFileAtomic(Path("taken"), "x", error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_directory(dir_ / "taken"));
    // The failed save must also clear up after itself: a leftover temporary file would be a second
    // entry.
    EXPECT_EQ(Entries(), std::vector<std::string>{"taken"});
    EXPECT_FALSE(WriteTextLines(Path("missing/x"), {"a"}, error));
}

TEST_F(TextFiles, ReadFailsCleanly) {
    // The old content shows that a failed read empties the buffer, so a caller can't take stale
    // bytes for the file's.
    std::string bytes = "stale", error;
    EXPECT_FALSE(ReadFileBytes(Path("none"), bytes, error));
    EXPECT_TRUE(bytes.empty());
    EXPECT_NE(error.find("none"), std::string::npos);
    // A folder must be reported as an error, not read as an empty file.
    EXPECT_FALSE(ReadFileBytes(dir_.string(), bytes, error));
    EXPECT_FALSE(error.empty());
    Lines lines;
    EXPECT_FALSE(ReadTextLines(Path("none"), lines, error));
    EXPECT_FALSE(FileExists(Path("none")));
    // FileExists is true only for something that can be read as a file: a folder gives false,
    // while the empty file below gives true.
    EXPECT_FALSE(FileExists(dir_.string()));
    ASSERT_TRUE(WriteFileAtomic(Path("here"), "", error));
    EXPECT_TRUE(FileExists(Path("here")));
}

// Both kinds of temporary file: unnamed where the system has them, marked names otherwise.
class AtomicWrites : public TextFiles, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        TextFiles::SetUp();
        // The switch is static and holds for the whole process, so TearDown sets it back.
        // Otherwise later tests would run with the kind of temporary file chosen here.
        AtomicFileWriter::UseNamedTemporaryFiles(GetParam());
    }
    void TearDown() override {
        AtomicFileWriter::UseNamedTemporaryFiles(false);
        TextFiles::TearDown();
    }
    // Uses EXPECT because the ASSERT macros return without a value and so can't stand in a
    // function that returns one.
    std::string Read(const std::string& path) const {
        std::string bytes, error;
        EXPECT_TRUE(ReadFileBytes(path, bytes, error)) << error;
        return bytes;
    }
};

TEST_P(AtomicWrites, StreamedBlocksReplaceTheFileOnlyAtCommit) {
    const std::string path = Path("result.txt");
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(path, "old", error)) << error;
    {
        AtomicFileWriter writer;
        ASSERT_TRUE(writer.Open(path, error)) << error;
        ASSERT_TRUE(writer.Write("new ", error));
        ASSERT_TRUE(writer.Write(std::string(100000, 'x'), error));
        // Until Commit, whoever opens the path reads the complete old file and sees no part of the
        // new one.
        EXPECT_EQ(Read(path), "old");
        ASSERT_TRUE(writer.Commit(error)) << error;
    }
    // 4 bytes of "new " and 100000 of "x".
    EXPECT_EQ(Read(path).size(), 100004u);
    EXPECT_EQ(Entries(), std::vector<std::string>{"result.txt"});
}

TEST_P(AtomicWrites, AnAbandonedWriteLeavesTheOldFileAndNoTemporary) {
    const std::string path = Path("result.txt");
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(path, "old", error)) << error;
    {
        // The writer lives in a block of its own, so its destructor has run by the time the folder
        // is checked.
        AtomicFileWriter writer;
        ASSERT_TRUE(writer.Open(path, error)) << error;
        ASSERT_TRUE(writer.Write("half", error));
    }  // destroyed without Commit
    EXPECT_EQ(Read(path), "old");
    EXPECT_EQ(Entries(), std::vector<std::string>{"result.txt"});
}

TEST_P(AtomicWrites, AKilledWriterLeavesNothingTheNextSaveKeeps) {
    const std::string path = Path("result.txt");
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(path, "old", error)) << error;
    for (int i = 0; i < 3; ++i) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // SIGKILL can't be caught, so the child ends at once and no destructor gets to tidy up. It
        // also keeps the child from running on into the rest of the test. Three rounds let
        // leftovers pile up, so one save has to deal with several.
        if (child == 0) {
            AtomicFileWriter writer;
            std::string e;
            if (writer.Open(path, e)) writer.Write("half", e);
            ::raise(SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
    }
    EXPECT_EQ(Read(path), "old");
    // A named temporary may survive the kill; the next save of the file removes it.
    for (const auto& name : Entries()) {
        if (name != "result.txt") {
            // Only named temporaries may outlive the kill. An unnamed file has no folder entry and
            // vanishes with the process, so with those the target must be alone.
            EXPECT_TRUE(GetParam()) << name;
        }
    }
    // Another file's leftovers and look-alikes are not ours to remove.
    fs::path other = dir_ / ".other.txt.kronvel-abcdef";
    // This name has the target's prefix but three characters after the dash, where the name above
    // has six. The cleanup must match the whole pattern, not just the prefix.
    fs::path lookalike = dir_ / ".result.txt.kronvel-abc";
    std::ofstream(other) << "x";
    std::ofstream(lookalike) << "x";
    ASSERT_TRUE(WriteFileAtomic(path, "new", error)) << error;
    EXPECT_EQ(Read(path), "new");
    auto names = Entries();
    std::sort(names.begin(), names.end());
    // Both planted files are still there, while whatever the killed writers left is gone.
    EXPECT_EQ(names, (std::vector<std::string>{".other.txt.kronvel-abcdef",
                                               ".result.txt.kronvel-abc", "result.txt"}));
}

TEST_P(AtomicWrites, ALinkStaysALinkAndItsFileIsReplacedInItsOwnFolder) {
    fs::create_directory(dir_ / "real");
    fs::create_directory(dir_ / "links");
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(Path("real/data.txt"), "old", error)) << error;
    ASSERT_EQ(::chmod(Path("real/data.txt").c_str(), 0640), 0);
    // A relative link to a relative link.
    fs::create_symlink("../real/data.txt", dir_ / "links/first");
    // A relative link is resolved from the folder it stands in, not from the working directory:
    // "first" is links/first, and that leads through ".." to real/data.txt.
    fs::create_symlink("first", dir_ / "links/second");
    ASSERT_TRUE(WriteFileAtomic(Path("links/second"), "new", error)) << error;
    EXPECT_TRUE(fs::is_symlink(dir_ / "links/second"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "links/first"));
    EXPECT_EQ(Read(Path("real/data.txt")), "new");
    struct stat st {};
    ASSERT_EQ(::stat(Path("real/data.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // The empty braces stand for the end iterator, so this counts entries. One in "real" and two
    // in "links" means that the save left a temporary file in neither folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "real"), {}), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "links"), {}), 2);
    // A dangling link gets its file created where it points.
    fs::create_symlink("real/made.txt", dir_ / "dangling");
    ASSERT_TRUE(WriteFileAtomic(Path("dangling"), "made", error)) << error;
    EXPECT_TRUE(fs::is_symlink(dir_ / "dangling"));
    EXPECT_EQ(Read(Path("real/made.txt")), "made");
    // A loop is an error, and nothing is written.
    fs::create_symlink("loop", dir_ / "loop");
    // The link points to itself, so following it without a limit would not end.
    EXPECT_FALSE(WriteFileAtomic(Path("loop"), "x", error));
    EXPECT_NE(error.find("loop"), std::string::npos);
}

TEST_P(AtomicWrites, ANewFileFollowsTheUmaskAndAReplacedOneKeepsItsMode) {
    const mode_t old = ::umask(027);
    std::string error;
    // The result is kept and checked only after the umask is back. The umask belongs to the whole
    // process, and a failed ASSERT here would return with 027 still set.
    const bool made = WriteFileAtomic(Path("new"), "a", error);
    ::umask(old);
    ASSERT_TRUE(made) << error;
    struct stat st {};
    ASSERT_EQ(::stat(Path("new").c_str(), &st), 0);
    // A new file asks for 0666, and the umask 027 takes away the group's write bit and all bits
    // for others: 0640.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_EQ(::chmod(Path("new").c_str(), 0600), 0);
    ASSERT_TRUE(WriteFileAtomic(Path("new"), "b", error)) << error;
    ASSERT_EQ(::stat(Path("new").c_str(), &st), 0);
    // The mode comes from the file being replaced, so the umask plays no part in the second save.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(TextFiles, TheLineReaderGivesTheLinesOfSplitLines) {
    // Inputs around the line limit (8 bytes here) and the ends a block can cut.
    const std::string inputs[] = {
        "",
        "a",
        "a\r\nb\r\n",
        "a\rb\nc",
        "a\n\rb",
        "\r\n\r\n\r",
        "12345678\r\n12345678",
        std::string("a\0b\r\n\0", 7),
        std::string(300000, '\n') + "\r" + "x\r\ny",  // a CR LF beyond the first block
    };
    for (const auto& bytes : inputs) {
        std::string error;
        ASSERT_TRUE(WriteFileAtomic(Path("in"), bytes, error));
        // With a limit of 8 the line "12345678" just fits: the limit counts the text without its
        // line end.
        LineReader reader(8);
        ASSERT_TRUE(reader.Open(Path("in"), error)) << error;
        Lines lines;
        std::string_view line;
        while (reader.Next(line)) lines.emplace_back(line);
        // Next returns false at the end of the file and on a failure alike; Error is what tells
        // the two apart.
        EXPECT_TRUE(reader.Error().empty()) << reader.Error();
        // SplitLines works on the whole text in memory and serves as the reference. The reader,
        // which gets the file in blocks, must agree with it even where a CR LF falls on the edge
        // of a block.
        EXPECT_EQ(lines, SplitLines(bytes)) << testing::PrintToString(bytes.substr(0, 40));
        EXPECT_EQ(reader.LineNumber(), lines.size());
    }
}

TEST_F(TextFiles, TheLineReaderStopsAtALineOverTheLimit) {
    struct Case {
        std::string bytes;
        std::size_t line;  // the number of the line that is too long
    };
    // The limit holds with or without a line end after the long line, and NUL bytes count like any
    // others.
    const Case cases[] = {
        {"ok\r\n123456789\r\nok\r\n", 2},
        {"ok\n123456789", 2},
        {std::string(2000000, 'x'), 1},  // an endless line stands for /dev/zero
        {std::string(2000000, '\0') + "\n", 1},
    };
    for (const auto& c : cases) {
        std::string error;
        ASSERT_TRUE(WriteFileAtomic(Path("in"), c.bytes, error));
        LineReader reader(8);
        ASSERT_TRUE(reader.Open(Path("in"), error)) << error;
        std::string_view line;
        std::size_t good = 0;
        while (reader.Next(line)) ++good;
        EXPECT_TRUE(reader.TooLong());
        // LineNumber includes the line that was refused, so a message can point to it, while the
        // caller has received only the lines before it.
        EXPECT_EQ(reader.LineNumber(), c.line);
        EXPECT_EQ(good, c.line - 1);
    }
    LineReader reader;
    std::string error;
    EXPECT_FALSE(reader.Open(Path("none"), error));
    EXPECT_NE(error.find("none"), std::string::npos);
    EXPECT_FALSE(reader.Open(dir_.string(), error));
}

// A file the user may not write is never replaced, however writable its folder is: a file that
// nobody may write is protected for root too, through a link as well, and a file protected
// while the writer was open stays as it is.
TEST_P(AtomicWrites, AProtectedFileIsNeverReplaced) {
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(Path("ro"), "old", error)) << error;
    ASSERT_EQ(::chmod(Path("ro").c_str(), 0444), 0);
    fs::create_symlink("ro", dir_ / "link");
    for (const std::string name : {"ro", "link"}) {
        EXPECT_FALSE(WriteFileAtomic(Path(name), "new", error)) << name;
        // The message gives the path the caller used, so for the link it names "link" and not the
        // file behind it.
        EXPECT_NE(Cp1251ToUtf8(error).find(Path(name) + ": файл доступен только для чтения"),
                  std::string::npos)
            << Cp1251ToUtf8(error);
    }
    EXPECT_EQ(Read(Path("ro")), "old");
    struct stat st {};
    ASSERT_EQ(::stat(Path("ro").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_TRUE(fs::is_symlink(dir_ / "link"));

    ASSERT_TRUE(WriteFileAtomic(Path("late"), "old", error)) << error;
    AtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(Path("late"), error)) << error;
    ASSERT_TRUE(writer.Write("new", error)) << error;
    // The file was writable at Open, so the check made there isn't enough: Commit has to look at
    // the permissions again just before it replaces the file.
    ASSERT_EQ(::chmod(Path("late").c_str(), 0400), 0);
    EXPECT_FALSE(writer.Commit(error));
    EXPECT_EQ(Read(Path("late")), "old");
    std::vector<std::string> names = Entries();
    std::sort(names.begin(), names.end());
    // The writer still exists at this point, so a named temporary must have been removed by the
    // failed Commit itself, not by the destructor.
    EXPECT_EQ(names, (std::vector<std::string>{"late", "link", "ro"}));
}

TEST_P(AtomicWrites, APreparedFileReplacesItsTargetOnlyAtCommitAndRestoreUndoesIt) {
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(Path("old"), "before", error)) << error;
    AtomicFileWriter replaced, created;
    ASSERT_TRUE(replaced.Open(Path("old"), error)) << error;
    ASSERT_TRUE(replaced.Write("after", error)) << error;
    ASSERT_TRUE(created.Open(Path("new"), error)) << error;
    ASSERT_TRUE(created.Write("fresh", error)) << error;
    // Both writers are prepared before either commits. A save of several files can thus meet its
    // likely failures, such as a full disk, while each target is still untouched.
    ASSERT_TRUE(replaced.Prepare(error)) << error;
    ASSERT_TRUE(created.Prepare(error)) << error;
    // Everything is on disk, and nothing is in place yet.
    EXPECT_EQ(Read(Path("old")), "before");
    EXPECT_FALSE(FileExists(Path("new")));

    ASSERT_TRUE(replaced.Commit(error)) << error;
    ASSERT_TRUE(created.Commit(error)) << error;
    EXPECT_EQ(Read(Path("old")), "after");
    EXPECT_EQ(Read(Path("new")), "fresh");
    // Restore works after Commit and undoes it according to what was there before: "old" gets its
    // former content back, and "new", which didn't exist, is removed.
    ASSERT_TRUE(replaced.Restore(error)) << error;
    ASSERT_TRUE(created.Restore(error)) << error;
    EXPECT_EQ(Read(Path("old")), "before");
    EXPECT_FALSE(FileExists(Path("new")));
    // Both writers are still alive, so Restore must leave neither the kept file nor a temporary
    // behind.
    EXPECT_EQ(Entries(), std::vector<std::string>{"old"});

    // Kept but not restored: the replaced file's second name goes with the writer.
    {
        AtomicFileWriter writer;
        ASSERT_TRUE(writer.Open(Path("old"), error)) << error;
        ASSERT_TRUE(writer.Write("again", error)) << error;
        ASSERT_TRUE(writer.Prepare(error)) << error;
        // The count is 3 for both kinds of temporary file, so after Prepare even the unnamed one
        // has a name in the folder.
        EXPECT_EQ(Entries().size(), 3u);  // the target, the new data, the kept file
        ASSERT_TRUE(writer.Commit(error)) << error;
    }
    EXPECT_EQ(Read(Path("old")), "again");
    EXPECT_EQ(Entries(), std::vector<std::string>{"old"});
    // Prepared and abandoned: the target stays, nothing is left.
    {
        AtomicFileWriter writer;
        ASSERT_TRUE(writer.Open(Path("old"), error)) << error;
        ASSERT_TRUE(writer.Write("lost", error)) << error;
        ASSERT_TRUE(writer.Prepare(error)) << error;
    }
    EXPECT_EQ(Read(Path("old")), "again");
    EXPECT_EQ(Entries(), std::vector<std::string>{"old"});
}

// Each AtomicWrites test runs twice, and the last argument puts the kind of file into the test's
// name in place of a bare index.
INSTANTIATE_TEST_SUITE_P(TemporaryFiles, AtomicWrites, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Named" : "Unnamed"; });

// Another user's file that the process may not write, in a folder where anyone may rename:
// as root, a child process becomes an ordinary user and tries.
TEST_F(TextFiles, AFileTheUserMayNotWriteStaysThoughItsFolderIsOpen) {
    if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(Path("theirs"), "old", error)) << error;
    ASSERT_EQ(::chmod(Path("theirs").c_str(), 0644), 0);
    // With 0777 anyone may rename files in the folder, so the system itself would let the user put
    // another file in this one's place. The refusal has to come from the writer's own check of the
    // file.
    ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group is changed first, because after setuid the process is no longer root and may
        // not change it. The exit code tells the parent what happened: 3 for no change of user, 1
        // for a save that went through, 2 for a wrong reason, 0 for the expected refusal. _exit
        // ends the child without running TearDown, which would delete the parent's folder.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        std::string reason;
        if (WriteFileAtomic(Path("theirs"), "new", reason)) ::_exit(1);
        ::_exit(Cp1251ToUtf8(reason).find("нет прав доступа") != std::string::npos ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Entries(), std::vector<std::string>{"theirs"});
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(Path("theirs"), bytes, error));
    EXPECT_EQ(bytes, "old");
    struct stat st {};
    ASSERT_EQ(::stat(Path("theirs").c_str(), &st), 0);
    // A replacement made by the other user would belong to that user, so the owner still being
    // root shows that this is the same file.
    EXPECT_EQ(st.st_uid, 0u);
}

// After the last line the reader tells whether what it read is the file: one cut short or
// replaced during the run is not; one that grew still is.
TEST_F(TextFiles, TheLineReaderTellsWhetherItsFileStayedWhole) {
    const std::string line(2999, 'x');
    std::string bytes;
    for (int i = 0; i < 100; ++i) bytes += line + "\n";  // beyond the first block read
    struct Case {
        const char* what;
        std::function<void(const std::string&)> change;  // after the first line
        bool atEnd;                                      // or after the last
        bool whole;
    };
    // Returns a change that cuts the file to the given size in place. The path still leads to the
    // same file, unlike in the "replaced" case.
    const auto truncate = [](off_t size) {
        return [size](const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), size), 0); };
    };
    const Case cases[] = {
        {"untouched", [](const std::string&) {}, false, true},
        {"grown", [](const std::string& path) { std::ofstream(path, std::ios::app) << "more\n"; },
         false, true},
        {"cut to a third", truncate(100000), false, false},
        {"emptied after the last line", truncate(0), true, false},
        {"replaced",
         [&](const std::string& path) {
             std::string error;
             // The new file has the very same bytes, so comparing size or content would not notice
             // the change; the reader has to tell that the path now leads to another file.
             ASSERT_TRUE(WriteFileAtomic(path, bytes, error)) << error;
         },
         true, false},
        {"removed", [](const std::string& path) { ::unlink(path.c_str()); }, true, false},
    };
    for (const Case& c : cases) {
        std::string error;
        ASSERT_TRUE(WriteFileAtomic(Path("in"), bytes, error)) << error;
        LineReader reader;
        ASSERT_TRUE(reader.Open(Path("in"), error)) << error;
        std::string_view got;
        ASSERT_TRUE(reader.Next(got));
        // At this point the reader has taken in its first block but not the whole file, so the
        // change meets it halfway.
        if (!c.atEnd) c.change(Path("in"));
        while (reader.Next(got)) {
        }
        // A file cut short looks to the reader like an ordinary end and gives no error. That is
        // why a caller has to ask StillWhole after the last line before relying on what it read.
        EXPECT_TRUE(reader.Error().empty()) << c.what;
        if (c.atEnd) c.change(Path("in"));
        EXPECT_EQ(reader.StillWhole(error), c.whole) << c.what;
        if (!c.whole) {
            EXPECT_NE(Cp1251ToUtf8(error).find(Path("in") + ": файл укорочен или заменён"),
                      std::string::npos)
                << c.what << ": " << Cp1251ToUtf8(error);
        }
    }
}

}  // namespace
}  // namespace kv
