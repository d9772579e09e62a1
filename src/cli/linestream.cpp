// The line-by-line run shared by `batch` and `protocol`: the input is read in blocks and every
// result goes out as it is made, so a file of any size runs in the same small memory.

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "text/cp1251.h"
#include "text/systemcause.h"
#include "text/textfile.h"

namespace kv::cli {

namespace {

// Results are written in blocks of about this size.
constexpr std::size_t kOutputBlock = std::size_t{1} << 20;
// Whether a file is text is judged from its first lines, up to so many of them or so many bytes.
constexpr std::size_t kJudgedLines = 64, kJudgedBytes = std::size_t{64} << 10;

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

int StreamLines(const std::string& file, const std::string& out, const LineHandler& onLine,
                const EndHandler& onEnd, bool textOnly) {
    LineReader reader;
    std::string error;
    if (!reader.Open(file, error)) {
        std::cerr << "kronvel-cli: Не удалось прочитать " << Cp1251ToUtf8(error) << "\n";
        return kBadUsage;
    }
    AtomicFileWriter writer;
    if (!out.empty() && !writer.Open(out, error)) {
        std::cerr << "kronvel-cli: Не удалось записать " << Cp1251ToUtf8(error) << "\n";
        return kBadUsage;
    }
    // -o OUT takes the lines as they are (code page 1251, CR LF); standard output gets UTF-8.
    const bool toFile = !out.empty();
    const std::string_view lineEnd = toFile ? "\r\n" : "\n";
    std::string lines;
    std::string utf8;
    const auto flush = [&]() {
        if (toFile) {
            if (!writer.Write(lines, error)) return false;
        } else {
            utf8.clear();
            AppendCp1251AsUtf8(utf8, lines);
            std::cout.flush();
            if (!WriteAll(STDOUT_FILENO, utf8)) {
                error = KV_TEXT("стандартный вывод: ") + SystemCause(errno);
                return false;
            }
        }
        lines.clear();
        return true;
    };
    // The first lines are held back until they are known to be text; a pipe is judged the same
    // way, as it cannot be read twice.
    std::vector<std::string> held;
    std::size_t heldBytes = 0;
    bool judged = !textOnly;
    const auto judge = [&]() {
        judged = true;
        if (!LooksLikeText(held)) {
            std::cerr << "kronvel-cli: " << file
                      << ": это не текстовый файл, расчет не выполнен; ничего не записано\n";
            return false;
        }
        for (const std::string& h : held) onLine(h, lineEnd, lines);
        held.clear();
        return true;
    };
    std::string_view line;
    while (reader.Next(line)) {
        if (!judged) {
            held.emplace_back(line);
            heldBytes += line.size();
            if (held.size() < kJudgedLines && heldBytes < kJudgedBytes) continue;
            if (!judge()) return kBadUsage;
        } else {
            onLine(line, lineEnd, lines);
        }
        if (lines.size() >= kOutputBlock && !flush()) {
            std::cerr << "kronvel-cli: Не удалось записать " << Cp1251ToUtf8(error) << "\n";
            return kBadUsage;
        }
    }
    if (reader.TooLong()) {
        std::cerr << "kronvel-cli: " << file << ": строка " << reader.LineNumber() << " длиннее "
                  << reader.MaxLine() << " байт; ничего не записано\n";
        return kBadUsage;
    }
    if (!reader.Error().empty()) {
        std::cerr << "kronvel-cli: Не удалось прочитать " << Cp1251ToUtf8(reader.Error()) << "\n";
        return kBadUsage;
    }
    // An input cut short or replaced while it ran has given a part of some file: no result.
    if (!reader.StillWhole(error)) {
        std::cerr << "kronvel-cli: " << Cp1251ToUtf8(error)
                  << (toFile ? "; файл " + out + " не изменён"
                             : std::string("; результаты неполны"))
                  << "\n";
        return kBadUsage;
    }
    if (!judged && !judge()) return kBadUsage;
    onEnd(lineEnd, lines);
    if (!flush() || (toFile && !writer.Commit(error))) {
        std::cerr << "kronvel-cli: Не удалось записать " << Cp1251ToUtf8(error) << "\n";
        return kBadUsage;
    }
    return kDone;
}

}  // namespace kv::cli
