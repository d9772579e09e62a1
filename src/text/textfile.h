#pragma once
// Text files as the program keeps them: code page 1251 bytes, lines ended by CR LF. Reading
// takes CR LF, CR alone and LF alone as line ends; every write replaces the file atomically, so
// a failed write never leaves a half-written file.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/cp1251.h"

namespace kv {

// Reads a whole file as bytes. False and a reason (code page 1251) when it cannot be read, or
// when it was cut short while it was read.
bool ReadFileBytes(const std::string& path, std::string& bytes, std::string& error);
// The lines of a text; a last line without an ending still counts, an empty text has none.
std::vector<std::string> SplitLines(std::string_view bytes);
bool ReadTextLines(const std::string& path, std::vector<std::string>& lines, std::string& error);
// Whether lines read from a file are text at all: false when a line holds a NUL byte, or when
// most of the lines that are not empty hold a control character other than a tab (what a
// workbook or another binary file gives when it is split at its CR and LF bytes).
bool LooksLikeText(const std::vector<std::string>& lines);
// The lines of a text file as the program works on them (code page 1251), with the encoding
// the file was written in: UTF-8 when its bytes say so (TextScan), code page 1251 otherwise.
struct TextFileLines {
    std::vector<std::string> Lines;
    TextEncoding Encoding = TextEncoding::Cp1251;
    bool HasNul = false;  // the file holds a NUL byte somewhere: it is no text
};
// Reads a text file in either encoding. A UTF-8 file that holds a character code page 1251
// lacks, or a byte that breaks UTF-8 after its byte-order mark, is refused: false and a reason
// naming the line.
bool ReadTextFile(const std::string& path, TextFileLines& text, std::string& error);
// One line of a UTF-8 file in code page 1251 (without the byte-order mark of line 1). False and
// a reason naming the line (from 1) when it does not convert.
bool Utf8LineToCp1251(std::string_view line, std::size_t number, std::string& out,
                      std::string& error);
// "строка N: ..." for a line of a UTF-8 text that does not convert (code page 1251).
std::string Utf8FaultText(std::size_t line, Utf8Fault fault, char32_t c);
// Code page 1251 lines as bytes of the encoding (UTF-8 starts with the mark for Utf8Bom).
std::string EncodeText(std::string_view text1251, TextEncoding encoding);
// Writes lines as WriteTextLines does, in the given encoding.
bool WriteTextFile(const std::string& path, const std::vector<std::string>& lines,
                   TextEncoding encoding, std::string& error);
// Each line followed by CR LF.
std::string JoinLinesCrLf(const std::vector<std::string>& lines);
// Replaces a file atomically with what is written to it: Open, Write blocks, Commit. Until
// Commit the target stays as it was; an abort (Abort, destruction, a killed process) leaves no
// temporary file behind where the system offers unnamed files, and otherwise a name of the
// form ".NAME.kronvel-XXXXXX" that the next save of the same file removes. A target that is a
// symbolic link stays one: the file it names is replaced, in that file's own folder. The new
// file keeps the mode of the file it replaces (and its owner and group where the process may).
// A target the user may not write (or that nobody may write, for root too) is refused at Open
// and again at Commit, however writable its folder is.
class AtomicFileWriter {
  public:
    AtomicFileWriter() = default;
    ~AtomicFileWriter() { Abort(); }
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    bool Open(const std::string& path, std::string& error);
    bool Write(std::string_view bytes, std::string& error);
    // Flushes the data to disk and puts the file in place of the target.
    bool Commit(std::string& error);
    // For several files replaced together, all or none: Prepare flushes the data to disk under
    // its temporary name and keeps the file it will replace under another, so that the Commit
    // that follows only renames, and Restore after that Commit puts the replaced file back (or
    // removes the new one where there was none). Until Commit the target stays as it was; the
    // kept file goes with the writer (Abort, destruction; a killed process leaves a name that
    // the next save of the file removes).
    bool Prepare(std::string& error);
    bool Restore(std::string& error);
    void Abort();
    bool IsOpen() const { return fd_ != -1; }
    // Forces the named temporary file even where unnamed ones exist (for tests).
    static void UseNamedTemporaryFiles(bool named);

  private:
    bool Fail(int err, std::string& error);
    bool Protected(int forbidden, std::string& error);
    bool Flush(bool keepReplaced, std::string& error);
    bool KeepReplaced(std::string& error);
    std::intptr_t fd_ = -1;  // a descriptor, or a Windows handle
    std::string path_;       // the target as given (for messages)
    std::string target_;     // the file replaced: the target, or the file its link names
    std::string tmpName_;    // the named temporary file; empty while the file has no name

    bool flushed_ = false;    // the data is on disk under tmpName_, the file closed
    bool committed_ = false;  // tmpName_ took the target's place
    bool hadTarget_ = false;  // a file was there to replace
    std::string keptName_;    // the replaced file kept for Restore
};

// The file a path finally names, following symbolic links (a dangling link gives the path
// that the link names). False when the links loop or cannot be read.
bool ResolveLinks(const std::string& path, std::string& target, int& err);

// The lines of a file read in blocks, for files of any size in bounded memory. Line ends are
// those of SplitLines; a line longer than the limit stops the reading with an error.
class LineReader {
  public:
    static constexpr std::size_t kDefaultMaxLine = std::size_t{1} << 20;
    explicit LineReader(std::size_t maxLine = kDefaultMaxLine);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    bool Open(const std::string& path, std::string& error);
    // Reads standard input (named "-" in messages); it stays open after the reader.
    bool OpenStandardInput(std::string& error);
    // A regular file, which can be read twice.
    bool IsRegular() const { return regular_; }
    // Reads a regular file's bytes from its start once more, into scan, before its lines are
    // read; leaves the reading of lines where it is.
    bool Prescan(TextScan& scan, std::string& error) const;
    // The next line, valid until the next call. False at the end of the file or on an error
    // (then Error() is set).
    bool Next(std::string_view& line);
    // The number of the line Next gave last, from 1.
    std::size_t LineNumber() const { return lineNumber_; }
    bool TooLong() const { return tooLong_; }
    const std::string& Error() const { return error_; }
    std::size_t MaxLine() const { return maxLine_; }
    // After the last line: true when the path still names the file that was opened and that
    // file still holds at least the bytes read, and they were no fewer than it had at Open.
    // Otherwise the file was cut short or replaced during the run, and what was read is not
    // the file: false and a reason (code page 1251). Always true for a pipe or a device.
    bool StillWhole(std::string& error) const;

  private:
    static constexpr std::size_t kReadBlock = std::size_t{1} << 18;
    static constexpr std::size_t kFirstBlock = std::size_t{1} << 16;
    bool Fill();
    // The system's read of up to room bytes: the count, 0 at the end, -1 and err on an error.
    long long ReadBlock(char* into, std::size_t room, int& err);
    std::size_t Capacity() const;  // the most the buffer grows to
    std::size_t maxLine_;
    std::intptr_t fd_ = -1;  // a descriptor, or a Windows handle
    bool ownsFd_ = true;
    std::string path_;
    // Grown as the file asks for it, up to the longest line with its line end and a block read
    // after it, and never cleared: a short file touches a few pages, not a mebibyte.
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    bool lastReadFull_ = false;  // the last read filled the room it had: a large file
    std::size_t begin_ = 0;      // the unread bytes are buffer_[begin_, end_)
    std::size_t end_ = 0;
    bool eof_ = false;
    bool tooLong_ = false;
    std::size_t lineNumber_ = 0;
    bool regular_ = false;  // a regular file, whose size and identity mean something
    unsigned long long device_ = 0, inode_ = 0, sizeAtOpen_ = 0, bytesRead_ = 0;
    std::string error_;
};

// Writes the bytes through an AtomicFileWriter.
bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string& error);
bool WriteTextLines(const std::string& path, const std::vector<std::string>& lines,
                    std::string& error);
bool FileExists(const std::string& path);

// What tells one state of a file from another without reading it: a replacement (a new file in
// its place) changes the identity, a write in place the size or the times.
struct FileVersion {
    bool Exists = false;
    unsigned long long Device = 0, Inode = 0;
    long long Size = 0;
    long long ModifiedNs = 0, ChangedNs = 0;
    friend bool operator==(const FileVersion&, const FileVersion&) = default;
};
FileVersion FileVersionOf(const std::string& path);

// What a path names, as a look at it (without opening it) tells.
enum class PathKind { Missing, Regular, Folder, Pipe, Device, Socket, Other };
// Missing when the file or a folder on its way does not exist; when the look itself fails,
// Other and err.
PathKind KindOfPath(const std::string& path, int& err);
// The names in a folder, without "." and ".."; false and err when it cannot be listed.
bool ListFolder(const std::string& folder, std::vector<std::string>& names, int& err);

// The messages shared by the systems' implementations (code page 1251, naming the file).
namespace detail {
std::string ChangedWhileRead(const std::string& path);
std::string ChangedDuringRun(const std::string& path);
std::string ReadOnlyTarget(const std::string& path);
}  // namespace detail

}  // namespace kv
