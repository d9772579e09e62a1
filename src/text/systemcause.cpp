/*
 * Turns error numbers into short causes in code page 1251 for the program's messages. An errno
 * value passes through up to three stages: SystemOwnCause, a linear search of kCauses, and the
 * standard library's message for the number. FileReason puts the path in front of the result, and
 * the file reading and writing code reports its failures through it.
 */
#include "text/systemcause.h"

#include <cerrno>
#include <cstring>

#include "text/cp1251.h"

namespace kv {

namespace {

struct Cause {
    int Err;
    // The text is not owned, so the bytes it views must live as long as the table.
    std::string_view Text;  // code page 1251
};

// The causes worth a text of our own: what a missing, misplaced or protected file, a full disk,
// a link that points at itself, a busy file, a failing disk or share looks like.
constexpr auto kMissing = KV_LITERAL("файл или папка не существует");
constexpr auto kNotFolder = KV_LITERAL("часть пути не является папкой");
constexpr auto kIsFolder = KV_LITERAL("это папка, а не файл");
constexpr auto kNoPermission = KV_LITERAL("нет прав доступа");
constexpr auto kDiskFull = KV_LITERAL("на диске нет места");
constexpr auto kQuota = KV_LITERAL("исчерпана дисковая квота");
constexpr auto kReadOnlyFs = KV_LITERAL("файловая система доступна только для чтения");
constexpr auto kLinkLoop = KV_LITERAL("символические ссылки образуют петлю");
constexpr auto kBusy = KV_LITERAL("файл занят другой программой");
constexpr auto kInputOutput = KV_LITERAL("ошибка чтения или записи на диске или в сети");
constexpr auto kTooManyOpen = KV_LITERAL("открыто слишком много файлов");
constexpr auto kNameTooLong = KV_LITERAL("слишком длинное имя файла");
// LineReader::Next also passes EFBIG for a line above its limit, so this text can appear for one
// overlong line.
constexpr auto kTooLarge = KV_LITERAL("файл слишком велик");
constexpr auto kExists = KV_LITERAL("файл уже существует");
constexpr auto kNotEmpty = KV_LITERAL("папка не пуста");
constexpr auto kOtherDisk = KV_LITERAL("файл на другом диске");
constexpr auto kNoDevice = KV_LITERAL("устройство недоступно");
constexpr auto kNoMemory = KV_LITERAL("не хватает памяти");
constexpr auto kTimedOut = KV_LITERAL("истекло время ожидания");
constexpr auto kNotSupported = KV_LITERAL("файловая система не поддерживает это действие");
constexpr auto kNoLocks = KV_LITERAL("файловая система не даёт блокировок");
constexpr auto kTryAgain = KV_LITERAL("ресурс временно недоступен");
constexpr auto kInvalid = KV_LITERAL("недопустимое имя или действие");
constexpr auto kPipeClosed = KV_LITERAL("канал закрыт с другой стороны");

// Several numbers may share a text, as EACCES and EPERM do. The first row with the number wins, so
// a second row for it would have no effect.
const Cause kCauses[] = {
    {ENOENT, kMissing.view()},
    {ENOTDIR, kNotFolder.view()},
    {EISDIR, kIsFolder.view()},
    {EACCES, kNoPermission.view()},
    {EPERM, kNoPermission.view()},
    {ENOSPC, kDiskFull.view()},
    {EDQUOT, kQuota.view()},
    {EROFS, kReadOnlyFs.view()},
    {ELOOP, kLinkLoop.view()},
    {EBUSY, kBusy.view()},
    {ETXTBSY, kBusy.view()},
    {EIO, kInputOutput.view()},
    {EMFILE, kTooManyOpen.view()},
    {ENFILE, kTooManyOpen.view()},
    {ENAMETOOLONG, kNameTooLong.view()},
    {EFBIG, kTooLarge.view()},
    {EOVERFLOW, kTooLarge.view()},
    {EEXIST, kExists.view()},
    {ENOTEMPTY, kNotEmpty.view()},
    {EXDEV, kOtherDisk.view()},
    {ENXIO, kNoDevice.view()},
    {ENODEV, kNoDevice.view()},
    {ENOMEM, kNoMemory.view()},
    {ETIMEDOUT, kTimedOut.view()},
    {ENOTSUP, kNotSupported.view()},
    {ENOLCK, kNoLocks.view()},
    {EAGAIN, kTryAgain.view()},
    {EINVAL, kInvalid.view()},
    {EPIPE, kPipeClosed.view()},
};

}  // namespace

std::string SystemCause(int err) {
    // Asked first because a negative number is a Windows error, which the errno search below
    // cannot match. On POSIX the answer is always false and the search goes on.
    if (std::string own; SystemOwnCause(err, own)) return own;
    for (const Cause& c : kCauses)
        if (c.Err == err) return std::string(c.Text);
    // The system's own text (UTF-8 in any locale we set; English in the C locale).
    return Utf8ToCp1251(std::generic_category().message(err));
}

std::string SystemCause(const std::error_code& ec) {
    if (ec.category() == std::generic_category() || ec.category() == std::system_category())
        return SystemCause(ec.value());
    // Numbers of other categories have their own meaning: a 2 there is not ENOENT, so it must not
    // reach the errno table.
    return Utf8ToCp1251(ec.message());
}

// The path is converted before joining because the cause is already in code page 1251; one string
// must not mix two encodings.
std::string FileReason(std::string_view path, int err) {
    return Utf8ToCp1251(path) + ": " + SystemCause(err);
}

}  // namespace kv
