#include "text/systemcause.h"

#include <cerrno>
#include <cstring>

#include "text/cp1251.h"

namespace kv {

namespace {

struct Cause {
    int Err;
    std::string_view Text;  // code page 1251
};

// The causes worth a text of our own: what a missing, misplaced or protected file, a full disk
// or a link that points at itself looks like.
constexpr auto kMissing = KV_LITERAL("файл или папка не существует");
constexpr auto kNotFolder = KV_LITERAL("часть пути не является папкой");
constexpr auto kIsFolder = KV_LITERAL("это папка, а не файл");
constexpr auto kNoPermission = KV_LITERAL("нет прав доступа");
constexpr auto kDiskFull = KV_LITERAL("на диске нет места");
constexpr auto kQuota = KV_LITERAL("исчерпана дисковая квота");
constexpr auto kReadOnlyFs = KV_LITERAL("файловая система доступна только для чтения");
constexpr auto kLinkLoop = KV_LITERAL("символические ссылки образуют петлю");

const Cause kCauses[] = {
    {ENOENT, kMissing.view()},      {ENOTDIR, kNotFolder.view()},  {EISDIR, kIsFolder.view()},
    {EACCES, kNoPermission.view()}, {EPERM, kNoPermission.view()}, {ENOSPC, kDiskFull.view()},
    {EDQUOT, kQuota.view()},        {EROFS, kReadOnlyFs.view()},   {ELOOP, kLinkLoop.view()},
};

}  // namespace

std::string SystemCause(int err) {
    for (const Cause& c : kCauses)
        if (c.Err == err) return std::string(c.Text);
    // The system's own text (UTF-8 in any locale we set; English in the C locale).
    return Utf8ToCp1251(std::generic_category().message(err));
}

std::string SystemCause(const std::error_code& ec) {
    if (ec.category() == std::generic_category() || ec.category() == std::system_category())
        return SystemCause(ec.value());
    return Utf8ToCp1251(ec.message());
}

std::string FileReason(std::string_view path, int err) {
    return Utf8ToCp1251(path) + ": " + SystemCause(err);
}

}  // namespace kv
