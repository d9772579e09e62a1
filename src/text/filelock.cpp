// What the data folder's lock is on every system: where its file lies, how long a process waits,
// and the messages of a lock that cannot be had. Taking it is the system's part
// (filelock_posix.cpp, filelock_win.cpp).

#include "text/filelock.h"

#include "text/cp1251.h"
#include "text/systemcause.h"

namespace kv {

namespace {
void (*stepHook)(LockStep) = nullptr;
}  // namespace

std::string LockPathFor(const std::string& path) {
    return detail::LockFolderOf(path) + "/" + std::string(kLockFileName);
}

LockTiming& DataLockTiming() {
    static LockTiming timing;
    return timing;
}

void SetLockStepHook(void (*hook)(LockStep)) {
    stepHook = hook;
}

namespace detail {

void LockStepReached(LockStep step) {
    if (stepHook) stepHook(step);
}

std::string LockFolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string LockFailedMessage(const std::string& lockPath, int err) {
    return KV_TEXT("Не удалось занять папку данных ") + Utf8ToCp1251(LockFolderOf(lockPath)) +
           ": " + SystemCause(err);
}

std::string LockBusyMessage(const std::string& lockPath) {
    return KV_TEXT("Папка данных занята другой программой или другим пользователем: ") +
           Utf8ToCp1251(LockFolderOf(lockPath));
}

}  // namespace detail

}  // namespace kv
