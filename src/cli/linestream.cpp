// The line-by-line run shared by `batch` and `protocol`: the input is read in blocks and every
// result goes out as it is made, so a file of any size runs in the same small memory.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/console.h"
#include "text/cp1251.h"
#include "text/systemcause.h"
#include "text/textfile.h"

namespace kv::cli {

namespace {

// Results are written in blocks of about this size.
constexpr std::size_t kOutputBlock = std::size_t{1} << 20;
// Whether a file is text is judged from its first lines, up to so many of them or so many bytes.
constexpr std::size_t kJudgedLines = 64, kJudgedBytes = std::size_t{64} << 10;

}  // namespace

bool ReadStandardInput(std::string& bytes, std::size_t limit, std::string& error) {
    bytes.clear();
    std::vector<char> block(std::size_t{1} << 16);
    while (bytes.size() < limit) {
        const ssize_t n =
            ::read(STDIN_FILENO, block.data(), std::min(block.size(), limit - bytes.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = KV_TEXT("стандартный ввод: ") + SystemCause(errno);
            return false;
        }
        if (n == 0) break;
        bytes.append(block.data(), static_cast<std::size_t>(n));
    }
    return true;
}

std::string FileLabel(const std::string& file) {
    return file == "-" ? std::string("стандартный ввод") : file;
}

int StreamLines(const std::string& file, const std::string& out, const LineHandler& onLine,
                const EndHandler& onEnd, bool textOnly) {
    const std::string label = FileLabel(file);
    const auto fail = [&label](const std::string& what) {
        std::cerr << "kronvel-cli: " << label << ": " << what << "\n";
        return kBadUsage;
    };
    LineReader reader;
    std::string error;
    if (!(file == "-" ? reader.OpenStandardInput(error) : reader.Open(file, error))) {
        std::cerr << "kronvel-cli: Не удалось прочитать " << Cp1251ToUtf8(error) << "\n";
        return kBadUsage;
    }
    // A regular file is judged on all its bytes before its first line is run: a NUL byte
    // anywhere makes it no text, and its bytes tell its encoding. Where only the encoding
    // counts, the first lines can tell it at once: a line that breaks UTF-8 (in a file that
    // does not start with the byte-order mark) makes the whole file code page 1251, whatever
    // follows, so the file is read only once. Those lines are held back, up to 64 KiB of them;
    // a file that has not told its encoding by then is judged on all its bytes.
    TextScan scan;
    bool wholeScan = reader.IsRegular();
    std::vector<std::string> held;
    std::size_t heldBytes = 0;
    if (wholeScan && !textOnly) {
        std::string_view line;
        while (heldBytes < kJudgedBytes && reader.Next(line)) {
            held.emplace_back(line);
            heldBytes += line.size() + 1;
            scan.Feed(line);
            scan.Feed("\n");
            if (!scan.ValidUtf8() && scan.Encoding() == TextEncoding::Cp1251) {
                wholeScan = false;
                break;
            }
        }
        if (wholeScan) scan = TextScan{};
    }
    if (wholeScan && !reader.Prescan(scan, error)) {
        std::cerr << "kronvel-cli: Не удалось прочитать " << Cp1251ToUtf8(error) << "\n";
        return kBadUsage;
    }
    bool decided = reader.IsRegular();
    if (textOnly && scan.HasNul())
        return fail("это не текстовый файл, расчет не выполнен; ничего не записано");
    TextEncoding encoding = scan.Encoding();
    if (encoding != TextEncoding::Cp1251 && scan.FaultLine() != 0)
        return fail(Cp1251ToUtf8(Utf8FaultText(scan.FaultLine(), scan.Fault(), scan.FaultChar())) +
                    "; расчет не выполнен, ничего не записано");

    // -o OUT takes the lines in the input's encoding with CR LF ("-o -" on standard output);
    // standard output otherwise gets UTF-8.
    const bool toFile = !out.empty();
    const bool toStdout = out == "-";
    AtomicFileWriter writer;
    if (toFile && !toStdout && !writer.Open(out, error)) {
        std::cerr << "kronvel-cli: Не удалось записать " << Cp1251ToUtf8(error) << "\n";
        return kBadUsage;
    }
    const std::string_view lineEnd = toFile ? "\r\n" : "\n";
    std::string lines;
    std::string encoded;
    bool first = true;
    const auto flush = [&]() {
        encoded.clear();
        if (toFile && encoding == TextEncoding::Cp1251) {
            encoded.swap(lines);
        } else {
            if (first && toFile && encoding == TextEncoding::Utf8Bom) encoded = kUtf8Bom;
            AppendCp1251AsUtf8(encoded, lines);
        }
        first = false;
        lines.clear();
        if (toFile && !toStdout) return writer.Write(encoded, error);
        std::cout.flush();
        if (const int err = WriteStandardOutput(encoded)) {
            error = KV_TEXT("стандартный вывод: ") + SystemCause(err);
            return false;
        }
        return true;
    };
    // One line of the input as the logic reads it: code page 1251. A NUL byte that the first
    // pass did not see (in a pipe), a byte that breaks UTF-8 or a character that code page 1251
    // lacks in a UTF-8 input stops the run.
    std::string converted;
    std::string fault;
    const auto take = [&](std::string_view line, std::size_t number) {
        if (textOnly && line.find('\0') != std::string_view::npos) {
            fault = "строка " + std::to_string(number) +
                    ": нулевой байт, это не текстовый файл; расчет прерван";
            return false;
        }
        if (encoding != TextEncoding::Cp1251) {
            if (!Utf8LineToCp1251(line, number, converted, error)) {
                fault = Cp1251ToUtf8(error) + "; расчет прерван";
                return false;
            }
            line = converted;
        }
        onLine(line, lineEnd, lines);
        return true;
    };
    // The first lines are held back until they are known to be text and, from a pipe, until
    // its first bytes have told the encoding: a pipe cannot be read twice.
    bool judged = !textOnly;
    const auto judge = [&]() {
        if (!decided) {
            encoding = scan.Encoding();
            decided = true;
        }
        if (!judged) {
            judged = true;
            const std::vector<std::string> firstLines(
                held.begin(), held.begin() + std::min(held.size(), kJudgedLines));
            if (!LooksLikeText(firstLines)) {
                fail("это не текстовый файл, расчет не выполнен; ничего не записано");
                return false;
            }
        }
        for (std::size_t i = 0; i < held.size(); ++i)
            if (!take(held[i], i + 1)) return false;
        held.clear();
        return true;
    };
    // The lines read while the encoding was told.
    if (judged && decided && !held.empty() && !judge()) return fail(fault);
    std::string_view line;
    while (reader.Next(line)) {
        if (!judged || !decided) {
            held.emplace_back(line);
            heldBytes += line.size() + 1;
            if (!decided) {
                scan.Feed(line);
                scan.Feed("\n");
            }
            const bool textKnown =
                judged || held.size() >= kJudgedLines || heldBytes >= kJudgedBytes;
            if (!textKnown || (!decided && heldBytes < kJudgedBytes)) continue;
            if (!judge()) return fault.empty() ? kBadUsage : fail(fault);
        } else if (!take(line, reader.LineNumber())) {
            return fail(fault);
        }
        if (lines.size() >= kOutputBlock && !flush()) {
            std::cerr << "kronvel-cli: Не удалось записать " << Cp1251ToUtf8(error) << "\n";
            return kBadUsage;
        }
    }
    if (reader.TooLong()) {
        std::cerr << "kronvel-cli: " << label << ": строка " << reader.LineNumber() << " длиннее "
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
                  << (toFile && !toStdout ? "; файл " + out + " не изменён"
                                          : std::string("; результаты неполны"))
                  << "\n";
        return kBadUsage;
    }
    if ((!judged || !decided) && !judge()) return fault.empty() ? kBadUsage : fail(fault);
    onEnd(lineEnd, lines);
    if (!flush() || (toFile && !toStdout && !writer.Commit(error))) {
        std::cerr << "kronvel-cli: Не удалось записать " << Cp1251ToUtf8(error) << "\n";
        return kBadUsage;
    }
    return kDone;
}

}  // namespace kv::cli
