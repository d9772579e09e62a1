// The Russian causes of failed file operations, and the system's own text for the rest.

#include "text/systemcause.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <system_error>

#include "text/cp1251.h"

namespace kv {
namespace {

TEST(SystemCause, TheCommonCausesAreRussianAndTheRestKeepTheSystemText) {
    // The expected texts are UTF-8, while SystemCause answers in code page 1251, so its result is
    // converted before the comparison.
    struct Case {
        int err;
        const char* utf8;
    };
    const Case cases[] = {
        {ENOENT, "файл или папка не существует"},
        {ENOTDIR, "часть пути не является папкой"},
        {EISDIR, "это папка, а не файл"},
        {EACCES, "нет прав доступа"},
        {EPERM, "нет прав доступа"},
        {ENOSPC, "на диске нет места"},
        {EDQUOT, "исчерпана дисковая квота"},
        {EROFS, "файловая система доступна только для чтения"},
        {ELOOP, "символические ссылки образуют петлю"},
        {EBUSY, "файл занят другой программой"},
        {EIO, "ошибка чтения или записи на диске или в сети"},
        {EMFILE, "открыто слишком много файлов"},
        {ENAMETOOLONG, "слишком длинное имя файла"},
        {EFBIG, "файл слишком велик"},
        {EXDEV, "файл на другом диске"},
        {ENXIO, "устройство недоступно"},
        {ETIMEDOUT, "истекло время ожидания"},
        {ENOLCK, "файловая система не даёт блокировок"},
        {EPIPE, "канал закрыт с другой стороны"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cp1251ToUtf8(SystemCause(c.err)), c.utf8) << c.err;
        // The same number must give the same text as a bare errno and as an error code of either
        // standard category, since on POSIX the system category's values are errno numbers too.
        EXPECT_EQ(Cp1251ToUtf8(SystemCause(std::error_code(c.err, std::generic_category()))),
                  c.utf8);
        EXPECT_EQ(Cp1251ToUtf8(SystemCause(std::error_code(c.err, std::system_category()))),
                  c.utf8);
    }
    EXPECT_EQ(SystemCause(EBADF), std::generic_category().message(EBADF));
    // A code from a foreign category must keep its own message: its number may equal some errno
    // without meaning the same thing.
    const std::error_code other = std::make_error_code(std::future_errc::no_state);
    EXPECT_EQ(SystemCause(other), other.message());
}

TEST(SystemCause, AFileReasonNamesThePathInTheProgramsCodePage) {
    EXPECT_EQ(Cp1251ToUtf8(FileReason("/дом/отчёт.txt", ENOSPC)),
              "/дом/отчёт.txt: на диске нет места");
    // A letter that code page 1251 lacks is a question mark, the rest of the name stays.
    EXPECT_EQ(Cp1251ToUtf8(FileReason("/дом/календарь€漢ß.csv", ENOENT)),
              "/дом/календарь€??.csv: файл или папка не существует");
}

}  // namespace
}  // namespace kv
