// The causes of the Windows errors a clerk meets, in Russian as the common table has them for
// errno values; the rare rest keep the system's own text.

#include <windows.h>

#include <string_view>

#include "text/cp1251.h"
#include "text/systemcause.h"

namespace kv {

namespace {

// Supplies the texts for Windows errors, which reach SystemOwnCause as negative numbers so that
// they cannot be confused with errno values. The number is turned back into its positive code and
// looked up in kCauses; a code not listed there gets its text from Windows through SystemText.
// Both ways give code page 1251 without a final full stop, so SystemCause can return either as it
// is.
struct Cause {
    // The positive code as GetLastError returns it, not the negated form.
    DWORD Code;
    std::string_view Text;  // code page 1251
};

constexpr auto kMissing = KV_LITERAL("файл или папка не существует");
constexpr auto kNoPermission = KV_LITERAL("нет прав доступа");
constexpr auto kDiskFull = KV_LITERAL("на диске нет места");
constexpr auto kReadOnlyMedium = KV_LITERAL("диск защищён от записи");
// The same words as kBusy in systemcause.cpp, so that the user reads one wording on both systems;
// a change belongs in both places.
constexpr auto kInUse = KV_LITERAL("файл занят другой программой");
// Kept apart from kInUse: a lock violation concerns a locked range of bytes, a sharing violation
// the opening of the whole file.
constexpr auto kLocked = KV_LITERAL("часть файла заблокирована другой программой");
constexpr auto kExists = KV_LITERAL("файл уже существует");
constexpr auto kBadName = KV_LITERAL("недопустимое имя или действие");
constexpr auto kTooLong = KV_LITERAL("слишком длинный путь");
constexpr auto kNotReady = KV_LITERAL("устройство не готово");
constexpr auto kNetwork = KV_LITERAL("сетевая папка недоступна");
constexpr auto kNotEmpty = KV_LITERAL("папка не пуста");
constexpr auto kNoMemory = KV_LITERAL("не хватает памяти");
constexpr auto kIsFolder = KV_LITERAL("это папка, а не файл");
constexpr auto kOtherDrive = KV_LITERAL("файл на другом диске");
constexpr auto kNotSupported = KV_LITERAL("файловая система не поддерживает это действие");

// These codes overlap errno values with other meanings: 5 is ERROR_ACCESS_DENIED here but EIO on
// Linux. The two tables therefore cannot be merged.
const Cause kCauses[] = {
    {ERROR_FILE_NOT_FOUND, kMissing.view()},
    {ERROR_PATH_NOT_FOUND, kMissing.view()},
    {ERROR_INVALID_DRIVE, kMissing.view()},
    {ERROR_BAD_NETPATH, kNetwork.view()},
    {ERROR_BAD_NET_NAME, kNetwork.view()},
    {ERROR_NETNAME_DELETED, kNetwork.view()},
    {ERROR_UNEXP_NET_ERR, kNetwork.view()},
    {ERROR_ACCESS_DENIED, kNoPermission.view()},
    {ERROR_PRIVILEGE_NOT_HELD, kNoPermission.view()},
    {ERROR_DISK_FULL, kDiskFull.view()},
    {ERROR_HANDLE_DISK_FULL, kDiskFull.view()},
    {ERROR_WRITE_PROTECT, kReadOnlyMedium.view()},
    {ERROR_SHARING_VIOLATION, kInUse.view()},
    {ERROR_USER_MAPPED_FILE, kInUse.view()},
    {ERROR_LOCK_VIOLATION, kLocked.view()},
    {ERROR_FILE_EXISTS, kExists.view()},
    {ERROR_ALREADY_EXISTS, kExists.view()},
    {ERROR_INVALID_NAME, kBadName.view()},
    {ERROR_DIRECTORY, kBadName.view()},
    {ERROR_FILENAME_EXCED_RANGE, kTooLong.view()},
    {ERROR_NOT_READY, kNotReady.view()},
    {ERROR_DIR_NOT_EMPTY, kNotEmpty.view()},
    {ERROR_NOT_ENOUGH_MEMORY, kNoMemory.view()},
    {ERROR_OUTOFMEMORY, kNoMemory.view()},
    {ERROR_CANNOT_MAKE, kIsFolder.view()},
    {ERROR_NOT_SAME_DEVICE, kOtherDrive.view()},
    {ERROR_NOT_SUPPORTED, kNotSupported.view()},
    {ERROR_INVALID_FUNCTION, kNotSupported.view()},
};

// The system's own text in the user's language, as UTF-8 and then code page 1251.
std::string SystemText(DWORD code) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the function stores a pointer to memory of its own in text, hence the
    // cast of its address and the LocalFree below. IGNORE_INSERTS is needed because no arguments
    // are passed for placeholders in the message.
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string utf8;
    if (n > 0 && text) {
        // The first call only measures. As n leaves out the closing null, neither size nor the
        // string contains one.
        const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), nullptr, 0,
                                               nullptr, nullptr);
        utf8.resize(static_cast<std::size_t>(size > 0 ? size : 0));
        if (size > 0)
            ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), utf8.data(), size, nullptr,
                                  nullptr);
    }
    if (text) ::LocalFree(text);
    // System messages usually end in a full stop and a line break, which would spoil a message
    // that continues after the cause.
    while (!utf8.empty() &&
           (utf8.back() == '\n' || utf8.back() == '\r' || utf8.back() == ' ' || utf8.back() == '.'))
        utf8.pop_back();
    // Reached when Windows has no text for the code or nothing was left after trimming, so the
    // cause is never empty.
    if (utf8.empty()) utf8 = "Windows error " + std::to_string(code);
    return Utf8ToCp1251(utf8);
}

}  // namespace

bool SystemOwnCause(int err, std::string& text) {
    // Zero and positive numbers are errno values and are left to the common table.
    if (err >= 0) return false;
    const auto code = static_cast<DWORD>(-err);
    for (const Cause& c : kCauses) {
        if (c.Code == code) {
            text = std::string(c.Text);
            return true;
        }
    }
    // An unlisted code is answered here too, so a negative number never gets as far as the errno
    // lookup in SystemCause.
    text = SystemText(code);
    return true;
}

}  // namespace kv
