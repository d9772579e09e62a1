// The data folder's lock on Windows: the same Kronvel.lock as on Linux. The new lock is made
// whole under a temporary name (its owner written, its kernel lock taken with LockFileEx) and
// then moved to its name without replacing anything, which fails while a lock is there; a
// waiter that gets the kernel lock of a lock file knows its holder was ended and takes it over
// at once, and a lock held past the stale time is moved aside.

#include <windows.h>

#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "text/filelock.h"
#include "text/utf16_win.h"

namespace kv {

namespace {

using Clock = std::chrono::steady_clock;
using win::AsHandle;
using win::FileId;
using win::FromHandle;

constexpr std::wstring_view kAsideMark = L".stale-";  // a lock moved out of the way
constexpr std::wstring_view kNewMark = L".new-";      // a lock being made, before it is in place

// The kernel lock covers one byte far past the owner's text: Windows locks keep others from
// reading what they cover, and the owner must stay readable to everyone.
constexpr DWORD kLockOffsetHigh = 0x40000000;

// 0 when taken, ERROR_LOCK_VIOLATION while another holds it, another error where the file
// system has no such locks.
DWORD TryKernelLock(HANDLE h) {
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    if (::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        return 0;
    const DWORD err = ::GetLastError();
    return err == ERROR_IO_PENDING ? ERROR_LOCK_VIOLATION : err;
}

void DropKernelLock(HANDLE h) {
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    ::UnlockFileEx(h, 0, 1, 0, &at);
}

std::string HostName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!::GetComputerNameW(name, &size)) return "?";
    return win::Utf8(std::wstring_view(name, size));
}

std::string RandomTag() {
    static std::mt19937_64 random(std::random_device{}() ^
                                  static_cast<std::uint64_t>(::GetCurrentProcessId()) << 20);
    static std::mutex mutex;
    std::lock_guard<std::mutex> guard(mutex);
    return std::to_string(random());
}

std::string OwnerText() {
    return HostName() + " " + std::to_string(::GetCurrentProcessId()) + " " + RandomTag() + "\n";
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE OpenLockFile(const std::wstring& path, DWORD access) {
    return ::CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string ReadOwner(HANDLE h) {
    char buffer[512];
    DWORD got = 0;
    OVERLAPPED at{};
    if (!::ReadFile(h, buffer, sizeof buffer, &got, &at)) got = 0;
    return std::string(buffer, got);
}

bool WriteOwner(HANDLE h, const std::string& owner) {
    DWORD written = 0;
    OVERLAPPED at{};
    return ::WriteFile(h, owner.data(), static_cast<DWORD>(owner.size()), &written, &at) &&
           written == owner.size();
}

struct Sighting {
    FileId Id;
    std::string Owner;
    Clock::time_point First;
};
std::mutex sightingsMutex;
std::map<std::wstring, Sighting> sightings;

Clock::duration HeldFor(const std::wstring& path, const FileId& id, const std::string& owner) {
    std::lock_guard<std::mutex> guard(sightingsMutex);
    const Clock::time_point now = Clock::now();
    Sighting& s = sightings[path];
    if (!(s.Id == id) || s.Owner != owner) s = Sighting{id, owner, now};
    return now - s.First;
}

// Moves the lock file out of the way when it is still the one judged (id); a fresh lock moved
// by mistake is put back at once. True when the judged file was removed.
bool Evict(const std::wstring& path, const FileId& judged) {
    const std::wstring aside = path + std::wstring(kAsideMark) + win::Utf16(RandomTag());
    if (!::MoveFileExW(path.c_str(), aside.c_str(), 0)) return false;  // gone already
    detail::LockStepReached(LockStep::MovedAside);
    FileId id;
    const bool same = win::IdOfPath(aside, id) && id == judged;
    if (!same) ::MoveFileExW(aside.c_str(), path.c_str(), 0);
    ::DeleteFileW(aside.c_str());
    return same;
}

enum class Verdict { Gone, Held, Free, Taken };

Verdict Examine(const std::wstring& path, const LockTiming& timing, HANDLE& taken) {
    HANDLE h = OpenLockFile(path, GENERIC_READ | GENERIC_WRITE);
    bool writable = true;
    if (h == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED) {
        writable = false;
        h = OpenLockFile(path, GENERIC_READ);
    }
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = ::GetLastError();
        if (win::IsMissing(err)) return Verdict::Gone;
        FileId id;
        if (!win::IdOfPath(path, id)) return Verdict::Gone;
        if (HeldFor(path, id, {}) < timing.StaleAfter) return Verdict::Held;
        Evict(path, id);
        return Verdict::Free;
    }
    const std::string owner = ReadOwner(h);
    FileId id, named;
    win::IdOf(h, id);
    if (!owner.empty()) {
        const DWORD probe = TryKernelLock(h);
        const bool still = win::IdOfPath(path, named) && named == id;
        if (probe == 0) {
            if (!still) {
                ::CloseHandle(h);
                return Verdict::Gone;
            }
            if (writable) {
                const std::string mine = OwnerText();
                if (WriteOwner(h, mine)) {
                    detail::LockStepReached(LockStep::OwnerRewritten);
                    LARGE_INTEGER end{};
                    end.QuadPart = static_cast<LONGLONG>(mine.size());
                    if (::SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && ::SetEndOfFile(h)) {
                        taken = h;
                        return Verdict::Taken;
                    }
                }
            }
            ::CloseHandle(h);
            Evict(path, id);
            return Verdict::Free;
        }
    }
    ::CloseHandle(h);
    if (HeldFor(path, id, owner) < timing.StaleAfter) return Verdict::Held;
    if (!win::IdOfPath(path, named) || !(named == id)) return Verdict::Gone;
    Evict(path, id);
    return Verdict::Free;
}

std::wstring FolderOf(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash);
}

// Removes what ended writers left beside the lock, as the POSIX side does.
void RemoveLeftovers(const std::wstring& lockPath, const LockTiming& timing) {
    const std::wstring folder = FolderOf(lockPath);
    const std::wstring lockName = lockPath.substr(folder.size() + 1);
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((folder + L"/" + lockName + L".*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    FILETIME nowFt{};
    ::GetSystemTimeAsFileTime(&nowFt);
    const auto ticks = [](const FILETIME& t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    do {
        const std::wstring_view mark = std::wstring_view(found.cFileName).substr(lockName.size());
        if (!mark.starts_with(kNewMark) && !mark.starts_with(kAsideMark)) continue;
        const std::wstring path = folder + L"/" + found.cFileName;
        const HANDLE h = OpenLockFile(path, GENERIC_READ | GENERIC_WRITE);
        if (h == INVALID_HANDLE_VALUE) continue;
        const std::string owner = ReadOwner(h);
        const bool old = (ticks(nowFt) - ticks(found.ftLastWriteTime)) / 10000 >
                         static_cast<unsigned long long>(timing.StaleAfter.count());
        const DWORD probe = TryKernelLock(h);
        const bool dead =
            probe == 0 ? (!owner.empty() || old) : probe != ERROR_LOCK_VIOLATION && old;
        ::CloseHandle(h);
        if (dead) ::DeleteFileW(path.c_str());
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

// The new lock under a temporary name, whole, then moved into place. 0 and the handle when
// the lock is ours, ERROR_ALREADY_EXISTS while another lock file is in place, or the error.
DWORD PlaceNewLock(const std::wstring& lockPath, HANDLE& placed) {
    placed = INVALID_HANDLE_VALUE;
    std::wstring temp;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
        temp = lockPath + std::wstring(kNewMark) + win::Utf16(RandomTag());
        h = ::CreateFileW(temp.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS)
            return ::GetLastError();
    }
    if (h == INVALID_HANDLE_VALUE) return ERROR_FILE_EXISTS;
    detail::LockStepReached(LockStep::Created);
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (TryKernelLock(h) != ERROR_LOCK_VIOLATION) break;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    DWORD err = 0;
    if (!WriteOwner(h, OwnerText())) err = ::GetLastError();
    detail::LockStepReached(LockStep::OwnerWritten);
    if (err == 0 && !::MoveFileExW(temp.c_str(), lockPath.c_str(), MOVEFILE_WRITE_THROUGH)) {
        err = ::GetLastError();
        if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS) err = ERROR_ALREADY_EXISTS;
    }
    if (err == 0) {
        detail::LockStepReached(LockStep::InPlace);
        placed = h;
        return 0;
    }
    ::CloseHandle(h);
    ::DeleteFileW(temp.c_str());
    return err;
}

}  // namespace

FileLock::Outcome FileLock::Acquire(const std::string& lockPath, const LockTiming& timing,
                                    std::string& error) {
    Release();
    error.clear();
    errno_ = 0;
    waited_ = false;
    const std::wstring path = win::Utf16(lockPath);
    RemoveLeftovers(path, timing);
    const Clock::time_point deadline = Clock::now() + timing.Wait;
    auto pause = std::chrono::milliseconds(2);
    for (;;) {
        HANDLE h = INVALID_HANDLE_VALUE;
        const DWORD err = PlaceNewLock(path, h);
        if (err == 0) {
            handle_ = FromHandle(h);
            path_ = lockPath;
            return Outcome::Locked;
        }
        // A lock file being removed this very moment refuses access for that moment.
        if (err != ERROR_ALREADY_EXISTS && err != ERROR_ACCESS_DENIED) {
            errno_ = -static_cast<int>(err);
            error = detail::LockFailedMessage(lockPath, errno_);
            return Outcome::Failed;
        }
        HANDLE taken = INVALID_HANDLE_VALUE;
        const Verdict verdict = Examine(path, timing, taken);
        if (verdict == Verdict::Taken) {
            handle_ = FromHandle(taken);
            path_ = lockPath;
            return Outcome::Locked;
        }
        if (verdict != Verdict::Held) continue;
        waited_ = true;
        if (Clock::now() >= deadline) {
            error = detail::LockBusyMessage(lockPath);
            return Outcome::Busy;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

bool FileLock::StillHeld() const {
    if (handle_ == -1) return false;
    FileId mine, named;
    const std::wstring path = win::Utf16(path_);
    for (int look = 0; look < 20; ++look) {
        if (!win::IdOf(AsHandle(handle_), mine)) return false;
        if (win::IdOfPath(path, named) && named == mine) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

void FileLock::Release() {
    if (handle_ == -1) return;
    const std::wstring path = win::Utf16(path_);
    FileId mine;
    // Moved aside first, so that the name is free the moment the file is closed; a waiter
    // never finds a lock file that is being deleted.
    if (StillHeld() && win::IdOf(AsHandle(handle_), mine)) {
        const std::wstring aside = path + std::wstring(kAsideMark) + win::Utf16(RandomTag());
        if (::MoveFileExW(path.c_str(), aside.c_str(), 0)) {
            FileId id;
            if (!(win::IdOfPath(aside, id) && id == mine))
                ::MoveFileExW(aside.c_str(), path.c_str(), 0);
            DropKernelLock(AsHandle(handle_));
            ::CloseHandle(AsHandle(handle_));
            handle_ = -1;
            ::DeleteFileW(aside.c_str());
        }
    }
    if (handle_ != -1) ::CloseHandle(AsHandle(handle_));
    handle_ = -1;
    path_.clear();
    RemoveLeftovers(path, DataLockTiming());
}

}  // namespace kv
