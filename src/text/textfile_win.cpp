// Text files on Windows: every name goes to the system in UTF-16; a save writes a marked
// temporary file beside the target, flushes it and puts it in the target's place with
// ReplaceFileW (which keeps the target's attributes), or MoveFileExW with write-through where
// there is no target or ReplaceFileW cannot be used. A read-only file is refused, as on Linux.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>

#include "text/cp1251.h"
#include "text/systemcause.h"
#include "text/textfile.h"
#include "text/utf16_win.h"

namespace kv {

namespace {

using win::AsHandle;
using win::FromHandle;

// Lets others open, rename or delete the temporary file while the writer still holds its handle.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// An error travels as one int whose sign tells its kind: errno values such as EISDIR stay
// positive, Windows errors are negated, so ERROR_ACCESS_DENIED (5) arrives as -5.
std::string Reason(const std::string& path, int err) {
    return FileReason(path, err);
}

// Reads from h to its end, appending to bytes; false and the error on a failed read.
bool ReadToEnd(HANDLE h, std::string& bytes, std::size_t expected, int& err) {
    std::size_t have = bytes.size();
    // The spare byte lets a file of exactly the expected size reach its end without the buffer
    // growing: for 100 bytes the buffer has 101, the first read takes 100, and the second finds
    // room for 1 and gets 0. The size is never 0, so the doubling below always makes progress.
    bytes.resize(std::max(have + expected, have + 1) + 1);
    for (;;) {
        // Full only when the file holds more than expected, for instance because it grew
        // meanwhile.
        if (have == bytes.size()) bytes.resize(bytes.size() * 2);
        // ReadFile counts in a DWORD; the cap of 1 GiB keeps the cast from cutting off high bits
        // of a larger size.
        const DWORD room = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - have, 1u << 30));
        DWORD got = 0;
        if (!::ReadFile(h, bytes.data() + have, room, &got, nullptr)) {
            const DWORD e = ::GetLastError();
            // A pipe whose writer has closed its end reports an error where a file gives a read of
            // 0 bytes; both mean the end here.
            if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF) break;
            bytes.resize(have);
            err = -static_cast<int>(e);
            return false;
        }
        if (got == 0) break;
        have += got;
    }
    bytes.resize(have);
    return true;
}

bool IsFolder(const BY_HANDLE_FILE_INFORMATION& info) {
    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

unsigned long long SizeOf(const BY_HANDLE_FILE_INFORMATION& info) {
    // The high half is widened before the shift, as a 32-bit value can't be shifted by 32. High 1
    // and low 5 give 4294967301.
    return (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

std::atomic<bool> namedTemporaryFiles{false};

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    if (slash == 0) return path.substr(0, 1);
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Open and KeepReplaced name their files with this prefix and RemoveLeftovers searches by it, so
// all three must go on using the same one. For d/a.txt it begins with ".a.txt.".
std::string TemporaryPrefix(const std::string& target) {
    return "." + NameOf(target) + ".kronvel-";
}

// Shared by RandomSuffix, which makes names of this length, and RemoveLeftovers, which deletes
// only names of this length.
constexpr std::size_t kSuffixLength = 6;

// Mixes the clock, the process id and a counter, so two calls within one clock tick still start
// from different values. A name may still be taken: callers create the file on condition that it
// doesn't exist and try again with another suffix.
std::string RandomSuffix() {
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t x =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<std::uint64_t>(::GetCurrentProcessId()) << 32) ^
        (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix(kSuffixLength, 'a');
    for (char& c : suffix) {
        x ^= x >> 33;
        x *= 0xFF51AFD7ED558CCDull;
        x ^= x >> 29;
        // sizeof counts the terminating zero, so 1 is taken off and the remainder picks one of the
        // 36 letters and digits.
        c = kChars[x % (sizeof kChars - 1)];
    }
    return suffix;
}

// Removes what ended saves of target left in its folder.
void RemoveLeftovers(const std::string& target) {
    const std::string folder = FolderOf(target);
    const std::string prefix = TemporaryPrefix(target);
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(win::Utf16(folder + "/" + prefix + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = win::Utf8(found.cFileName);
        // The search pattern ends in a wildcard and so also finds longer names; the length check
        // spares those that merely begin with the prefix.
        if (name.size() == prefix.size() + kSuffixLength && name.starts_with(prefix))
            ::DeleteFileW(win::Utf16(folder + "/" + name).c_str());
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

// The attributes of the file at path; INVALID_FILE_ATTRIBUTES when there is none.
DWORD AttributesOf(const std::string& path) {
    return ::GetFileAttributesW(win::Utf16(path).c_str());
}

// Loops because one call takes at most 1 GiB and may write less than asked: 2.5 GiB needs at least
// three calls. Empty input succeeds without a call.
bool WriteAll(HANDLE h, std::string_view bytes, int& err) {
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD n = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        if (!::WriteFile(h, bytes.data(), n, &written, nullptr)) {
            err = win::LastError();
            return false;
        }
        // Moves on by what was really written, not by what was asked for.
        bytes.remove_prefix(written);
    }
    return true;
}

}  // namespace

// Gives either the whole contents or empty bytes with an error, never a part. The size is taken
// before and after reading to notice a file cut short meanwhile.
bool ReadFileBytes(const std::string& path, std::string& bytes, std::string& error) {
    bytes.clear();
    error.clear();
    const HANDLE h = win::OpenForReading(win::Utf16(path));
    if (h == INVALID_HANDLE_VALUE) {
        error = Reason(path, win::LastError());
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    int err = 0;
    bool ok = ::GetFileInformationByHandle(h, &info) != 0;
    if (!ok) err = win::LastError();
    // OpenForReading opens folders too (backup semantics), so a folder has to be refused here.
    if (ok && IsFolder(info)) ok = false, err = EISDIR;
    if (ok && !ReadToEnd(h, bytes, static_cast<std::size_t>(SizeOf(info)), err)) ok = false;
    BY_HANDLE_FILE_INFORMATION after{};
    // With 100 bytes at opening, reading only 60 counts as shrunk, and so does reading 100 when
    // the size is 80 afterwards. A file that only grew passes, and a failing second query is not
    // held against it.
    const bool shrank =
        ok && (bytes.size() < SizeOf(info) ||
               (::GetFileInformationByHandle(h, &after) && SizeOf(after) < bytes.size()));
    ::CloseHandle(h);
    if (!ok || shrank) {
        bytes.clear();
        // If ok still holds, every call succeeded and only the shrinking is to blame.
        error = ok ? detail::ChangedWhileRead(path) : Reason(path, err);
        return false;
    }
    return true;
}

// Windows shortcuts are no links of the file system; a save replaces the file it is given.
bool ResolveLinks(const std::string& path, std::string& target, int&) {
    target = path;
    return true;
}

void AtomicFileWriter::UseNamedTemporaryFiles(bool named) {
    namedTemporaryFiles = named;
}

// Starts a save; the writer can be used again, as Abort first drops the state of the previous one,
// along with the copy its Restore would need. The target isn't touched before Commit.
bool AtomicFileWriter::Open(const std::string& path, std::string& error) {
    Abort();
    error.clear();
    path_ = path;
    target_ = path;
    const DWORD attributes = AttributesOf(target_);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Fail(EISDIR, error);
        if (attributes & FILE_ATTRIBUTE_READONLY) return Protected(-1, error);
    }
    // Must come before the new temporary file is created, whose name would match the search too.
    RemoveLeftovers(target_);
    // The temporary file lies in the target's own folder and thus on its volume; the move in
    // Commit doesn't allow copying and so can't cross volumes.
    const std::string base = FolderOf(target_) + "/" + TemporaryPrefix(target_);
    HANDLE h = INVALID_HANDLE_VALUE;
    // CREATE_NEW fails on a name already taken, and only then is another suffix tried, up to 100
    // times. Any other error, such as a missing folder, would come back each time and ends the
    // loop at once.
    for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
        tmpName_ = base + RandomSuffix();
        h = ::CreateFileW(win::Utf16(tmpName_).c_str(), GENERIC_WRITE, kShareAll, nullptr,
                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (h == INVALID_HANDLE_VALUE) {
        const int err = win::LastError();
        // No file was created under this name, so Abort must not find one to delete.
        tmpName_.clear();
        return Fail(err, error);
    }
    fd_ = FromHandle(h);
    return true;
}

// Appends to the temporary file. Before Open, and once Flush has given up the handle, it fails
// with EBADF.
bool AtomicFileWriter::Write(std::string_view bytes, std::string& error) {
    if (fd_ == -1) return Fail(EBADF, error);
    int err = 0;
    if (!WriteAll(AsHandle(fd_), bytes, err)) return Fail(err, error);
    return true;
}

// Ends the writing: the data goes to the disk, the handle is closed and, if asked for, the present
// target is copied for Restore. flushed_ is set only when all of it worked, and Commit depends on
// it.
bool AtomicFileWriter::Flush(bool keepReplaced, std::string& error) {
    if (fd_ == -1) return Fail(EBADF, error);
    if (!::FlushFileBuffers(AsHandle(fd_))) return Fail(win::LastError(), error);
    const HANDLE h = AsHandle(fd_);
    // Cleared before closing, so that Abort can't close the same handle a second time if
    // CloseHandle reports a failure.
    fd_ = -1;
    if (!::CloseHandle(h)) return Fail(win::LastError(), error);
    if (keepReplaced && !KeepReplaced(error)) return false;
    flushed_ = true;
    return true;
}

// A copy of the file that the commit replaces, under a marked name.
bool AtomicFileWriter::KeepReplaced(std::string& error) {
    // Without a target there is nothing to copy; Restore then undoes the commit by deleting the
    // new file.
    hadTarget_ = AttributesOf(target_) != INVALID_FILE_ATTRIBUTES;
    if (!hadTarget_) return true;
    const std::string base = FolderOf(target_) + "/" + TemporaryPrefix(target_);
    for (int attempt = 0; attempt < 100 && keptName_.empty(); ++attempt) {
        std::string name = base + RandomSuffix();
        const std::wstring wide = win::Utf16(name);
        // A copy, not a second link: a link would share the target's attributes, and a target
        // made read-only meanwhile would keep the kept file from being removed.
        if (::CopyFileW(win::Utf16(target_).c_str(), wide.c_str(), TRUE)) {
            // Remembered only once the copy exists, so Abort and Restore never act on a file this
            // writer didn't make. It also ends the loop.
            keptName_ = std::move(name);
        } else if (::GetLastError() != ERROR_FILE_EXISTS &&
                   ::GetLastError() != ERROR_ALREADY_EXISTS) {
            return Fail(win::LastError(), error);
        }
    }
    if (keptName_.empty()) return Fail(EEXIST, error);
    return true;
}

// Puts the flushed temporary file in the target's place. A caller who skipped Flush gets it done
// here, without a kept copy; a second Commit fails with EBADF.
bool AtomicFileWriter::Commit(std::string& error) {
    if (!flushed_ && !Flush(false, error)) return false;
    if (!flushed_ || committed_) return Fail(EBADF, error);
    // Asked again because the target may have appeared, vanished or become read-only since Open.
    const DWORD attributes = AttributesOf(target_);
    // On a folder the read-only attribute doesn't mean write protection, so it isn't reported as
    // such; the replacing itself then fails.
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        (attributes & FILE_ATTRIBUTE_READONLY))
        return Protected(-1, error);
    const std::wstring from = win::Utf16(tmpName_), to = win::Utf16(target_);
    bool done = false;
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // The two flags keep a failure to carry over attributes or access rights from failing the
        // whole replacement.
        done = ::ReplaceFileW(to.c_str(), from.c_str(), nullptr,
                              REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS,
                              nullptr, nullptr) != 0;
    }
    if (!done) {
        if (!::MoveFileExW(from.c_str(), to.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return Fail(win::LastError(), error);
    }
    // The attributes the replaced file had (hidden, archive, ...) stay the file's, whichever
    // way it was replaced (not every ReplaceFileW keeps them).
    if (attributes != INVALID_FILE_ATTRIBUTES) ::SetFileAttributesW(to.c_str(), attributes);
    // The temporary file now bears the target's name. keptName_ stays set, so Restore remains
    // possible until the next Abort.
    tmpName_.clear();
    committed_ = true;
    return true;
}

// Undoes a Commit: the kept copy is moved back over the target or, where there was no target
// before, the new file is deleted. One already gone counts as deleted.
bool AtomicFileWriter::Restore(std::string& error) {
    if (!committed_) return Fail(EBADF, error);
    if (keptName_.empty() && hadTarget_) return Fail(ENOENT, error);
    const std::wstring to = win::Utf16(target_);
    const bool done = keptName_.empty()
                          ? ::DeleteFileW(to.c_str()) || win::IsMissing(::GetLastError())
                          : ::MoveFileExW(win::Utf16(keptName_).c_str(), to.c_str(),
                                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!done) return Fail(win::LastError(), error);
    keptName_.clear();
    committed_ = false;
    return true;
}

// Works in any state. The handle is closed before the deletion, since Windows removes an open
// file's name for good only with its last handle. After a Commit only the kept copy goes; the
// saved target stays.
void AtomicFileWriter::Abort() {
    if (fd_ != -1) ::CloseHandle(AsHandle(fd_));
    fd_ = -1;
    if (!tmpName_.empty()) ::DeleteFileW(win::Utf16(tmpName_).c_str());
    tmpName_.clear();
    if (!keptName_.empty()) ::DeleteFileW(win::Utf16(keptName_).c_str());
    keptName_.clear();
    flushed_ = committed_ = hadTarget_ = false;
}

// Returns the number of bytes read, 0 at the end, or -1 with err set. It may give less than room,
// as from a pipe.
long long LineReader::ReadBlock(char* into, std::size_t room, int& err) {
    DWORD got = 0;
    if (!::ReadFile(AsHandle(fd_), into, static_cast<DWORD>(std::min<std::size_t>(room, 1u << 30)),
                    &got, nullptr)) {
        const DWORD e = ::GetLastError();
        if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF) return 0;
        err = -static_cast<int>(e);
        return -1;
    }
    return got;
}

LineReader::~LineReader() {
    // The standard input handle belongs to the process and is left open.
    if (fd_ != -1 && ownsFd_) ::CloseHandle(AsHandle(fd_));
}

bool LineReader::OpenStandardInput(std::string& error) {
    error.clear();
    path_ = "-";
    const HANDLE h = ::GetStdHandle(STD_INPUT_HANDLE);
    // A process without a standard input, such as a window program, gets a null handle.
    if (h == INVALID_HANDLE_VALUE || h == nullptr) {
        error = Reason(path_, EBADF);
        return false;
    }
    fd_ = FromHandle(h);
    ownsFd_ = false;
    // Makes Prescan and StillWhole succeed without looking: a stream can't be read twice or
    // compared with a file name.
    regular_ = false;
    capacity_ = std::min(kFirstBlock, Capacity());
    buffer_.reset(new char[capacity_]);
    return true;
}

// Feeds the whole file to scan ahead of the line reading, then puts the position back, so that the
// lines still come from where they were.
bool LineReader::Prescan(TextScan& scan, std::string& error) const {
    error.clear();
    if (fd_ == -1 || !regular_) return true;
    std::unique_ptr<char[]> block(new char[kReadBlock]);
    // A read at an offset moves the file's position: it is put back where the lines are.
    LARGE_INTEGER zero{}, where{};
    ::SetFilePointerEx(AsHandle(fd_), zero, &where, FILE_CURRENT);
    unsigned long long at = 0;
    bool ok = true;
    for (;;) {
        OVERLAPPED offset{};
        // The 64-bit offset is split in two halves: 4294967301 becomes Offset 5 and OffsetHigh 1.
        offset.Offset = static_cast<DWORD>(at);
        offset.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD got = 0;
        if (!::ReadFile(AsHandle(fd_), block.get(), static_cast<DWORD>(kReadBlock), &got,
                        &offset)) {
            // A read at an offset reports the end of the file as this error instead of a
            // successful read of 0 bytes.
            if (::GetLastError() == ERROR_HANDLE_EOF) break;
            error = Reason(path_, win::LastError());
            ok = false;
            // Leaves the loop instead of returning, so that the position is restored after a
            // failure too.
            break;
        }
        if (got == 0) break;
        scan.Feed(std::string_view(block.get(), got));
        at += got;
    }
    ::SetFilePointerEx(AsHandle(fd_), where, nullptr, FILE_BEGIN);
    return ok;
}

bool LineReader::Open(const std::string& path, std::string& error) {
    error.clear();
    path_ = path;
    const HANDLE h = win::OpenForReading(win::Utf16(path));
    if (h == INVALID_HANDLE_VALUE) {
        error = Reason(path, win::LastError());
        return false;
    }
    fd_ = FromHandle(h);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info) || IsFolder(info)) {
        error = Reason(path, IsFolder(info) ? EISDIR : win::LastError());
        return false;
    }
    regular_ = ::GetFileType(h) == FILE_TYPE_DISK;
    // Volume, index and size are remembered for StillWhole to compare with after the reading.
    device_ = info.dwVolumeSerialNumber;
    inode_ = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    sizeAtOpen_ = SizeOf(info);
    capacity_ = std::min(kFirstBlock, Capacity());
    buffer_.reset(new char[capacity_]);
    return true;
}

// Compares sizes and identity, not contents. With 100 bytes at opening, 120 read and 150 now, the
// file passes; it fails if fewer than 100 were read, if it is now shorter than what was read, or
// if the path has come to name another file.
bool LineReader::StillWhole(std::string& error) const {
    error.clear();
    if (fd_ == -1 || !regular_) return true;
    BY_HANDLE_FILE_INFORMATION now{}, named{};
    win::FileId id;
    const bool whole =
        bytesRead_ >= sizeAtOpen_ && ::GetFileInformationByHandle(AsHandle(fd_), &now) &&
        SizeOf(now) >= bytesRead_ && win::IdOfPath(win::Utf16(path_), id, &named) &&
        (named.dwVolumeSerialNumber == device_ || device_ == 0 ||
         named.dwVolumeSerialNumber == 0) &&
        ((static_cast<unsigned long long>(named.nFileIndexHigh) << 32) | named.nFileIndexLow) ==
            inode_;
    if (!whole) error = detail::ChangedDuringRun(path_);
    return whole;
}

bool FileExists(const std::string& path) {
    const DWORD attributes = AttributesOf(path);
    // A failed query counts as no file, whatever its reason.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

FileVersion FileVersionOf(const std::string& path) {
    FileVersion stamp;
    win::FileId id;
    BY_HANDLE_FILE_INFORMATION info{};
    // A path that can't be opened gives the default stamp. id is only needed for the call; the
    // stamp is filled from info.
    if (!win::IdOfPath(win::Utf16(path), id, &info)) return stamp;
    const auto ns = [](const FILETIME& t) {
        return static_cast<long long>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) |
                                      t.dwLowDateTime) *
               100;
    };
    stamp.Exists = true;
    stamp.Device = info.dwVolumeSerialNumber;
    stamp.Inode = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    stamp.Size = static_cast<long long>(SizeOf(info));
    stamp.ModifiedNs = ns(info.ftLastWriteTime);
    // Windows keeps no change time apart from the write time; the attributes stand for it.
    stamp.ChangedNs = ns(info.ftLastWriteTime) ^ info.dwFileAttributes;
    return stamp;
}

PathKind KindOfPath(const std::string& path, int& err) {
    err = 0;
    const DWORD attributes = AttributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD e = ::GetLastError();
        // A malformed name can't name anything, so it counts as missing rather than as an error.
        if (win::IsMissing(e) || e == ERROR_INVALID_NAME || e == ERROR_DIRECTORY)
            return PathKind::Missing;
        // A real failure returns Other with err set; callers must look at err to know that the
        // kind is unknown.
        err = -static_cast<int>(e);
        return PathKind::Other;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::Folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return PathKind::Device;
    return PathKind::Regular;
}

bool ListFolder(const std::string& folder, std::vector<std::string>& names, int& err) {
    names.clear();
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(win::Utf16(folder + "/*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        err = win::LastError();
        return false;
    }
    do {
        // A view into found, so it must be converted before the next FindNextFileW overwrites it.
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(win::Utf8(name));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return true;
}

}  // namespace kv
