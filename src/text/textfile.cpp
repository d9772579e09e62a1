// Text files on every system: lines, the text check, the encodings, and what is built on the
// system's reads and atomic replace (textfile_posix.cpp, textfile_win.cpp).

#include "text/textfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "text/cp1251.h"
#include "text/systemcause.h"

namespace kv {

namespace detail {

std::string ChangedWhileRead(const std::string& path) {
    return Utf8ToCp1251(path) + KV_TEXT(": файл укорочен во время чтения");
}

std::string ChangedDuringRun(const std::string& path) {
    return Utf8ToCp1251(path) + KV_TEXT(": файл укорочен или заменён во время работы");
}

std::string ReadOnlyTarget(const std::string& path) {
    return Utf8ToCp1251(path) + KV_TEXT(": файл доступен только для чтения");
}

}  // namespace detail

// The writer's steps that do not depend on the system.
bool AtomicFileWriter::Fail(int err, std::string& error) {
    error = FileReason(path_, err);
    Abort();
    return false;
}

bool AtomicFileWriter::Protected(int forbidden, std::string& error) {
    if (forbidden > 0) return Fail(forbidden, error);
    error = detail::ReadOnlyTarget(path_);
    Abort();
    return false;
}

bool AtomicFileWriter::Prepare(std::string& error) {
    return Flush(true, error);
}

std::vector<std::string> SplitLines(std::string_view bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t i = bytes.find_first_of("\r\n", start);
        if (i == std::string_view::npos) {
            lines.emplace_back(bytes.substr(start));  // a last line without an ending
            break;
        }
        lines.emplace_back(bytes.substr(start, i - start));
        start = i + 1;
        if (bytes[i] == '\r' && start < bytes.size() && bytes[start] == '\n') ++start;
    }
    return lines;
}

bool ReadTextLines(const std::string& path, std::vector<std::string>& lines, std::string& error) {
    std::string bytes;
    if (!ReadFileBytes(path, bytes, error)) return false;
    lines = SplitLines(bytes);
    return true;
}

bool Utf8LineToCp1251(std::string_view line, std::size_t number, std::string& out,
                      std::string& error) {
    if (number == 1 && line.starts_with(kUtf8Bom)) line.remove_prefix(kUtf8Bom.size());
    char32_t foreign = 0;
    const Utf8Fault fault = Utf8ToCp1251Strict(line, out, &foreign);
    if (fault == Utf8Fault::None) return true;
    error = Utf8FaultText(number, fault, foreign);
    return false;
}

std::string Utf8FaultText(std::size_t line, Utf8Fault fault, char32_t c) {
    std::string text = KV_TEXT("строка ") + std::to_string(line);
    if (fault == Utf8Fault::Malformed)
        return text + KV_TEXT(": байты, которые не являются текстом UTF-8");
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string code = "U+";
    for (int shift = c > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4)
        code.push_back(kHex[(c >> shift) & 0xF]);
    return text + KV_TEXT(": знак ") + code + KV_TEXT(", которого нет в кодовой странице 1251");
}

bool ReadTextFile(const std::string& path, TextFileLines& text, std::string& error) {
    std::string bytes;
    if (!ReadFileBytes(path, bytes, error)) return false;
    TextScan scan;
    scan.Feed(bytes);
    text.Encoding = scan.Encoding();
    text.HasNul = scan.HasNul();
    text.Lines = SplitLines(bytes);
    if (text.Encoding == TextEncoding::Cp1251) return true;
    std::string converted;
    for (std::size_t i = 0; i < text.Lines.size(); ++i) {
        if (!Utf8LineToCp1251(text.Lines[i], i + 1, converted, error)) {
            error = Utf8ToCp1251(path) + ": " + error;
            text.Lines.clear();
            return false;
        }
        text.Lines[i].swap(converted);
    }
    return true;
}

std::string EncodeText(std::string_view text1251, TextEncoding encoding) {
    if (encoding == TextEncoding::Cp1251) return std::string(text1251);
    std::string out(encoding == TextEncoding::Utf8Bom ? kUtf8Bom : std::string_view());
    AppendCp1251AsUtf8(out, text1251);
    return out;
}

bool WriteTextFile(const std::string& path, const std::vector<std::string>& lines,
                   TextEncoding encoding, std::string& error) {
    return WriteFileAtomic(path, EncodeText(JoinLinesCrLf(lines), encoding), error);
}

bool LooksLikeText(const std::vector<std::string>& lines) {
    std::size_t filled = 0, unreadable = 0;
    for (const std::string& line : lines) {
        if (line.find('\0') != std::string::npos) return false;
        if (line.empty()) continue;
        ++filled;
        // Form feeds and the end-of-file mark of old editors are no reason to refuse a line.
        const bool control = std::any_of(line.begin(), line.end(), [](char c) {
            const auto b = static_cast<unsigned char>(c);
            return (b < 32 && b != '\t' && b != '\f' && b != 0x1A) || b == 0x7F;
        });
        if (control) ++unreadable;
    }
    return unreadable * 2 <= filled;
}

std::string JoinLinesCrLf(const std::vector<std::string>& lines) {
    std::size_t size = 0;
    for (const auto& l : lines) size += l.size() + 2;
    std::string out;
    out.reserve(size);
    for (const auto& l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string& error) {
    AtomicFileWriter writer;
    return writer.Open(path, error) && writer.Write(bytes, error) && writer.Commit(error);
}

bool WriteTextLines(const std::string& path, const std::vector<std::string>& lines,
                    std::string& error) {
    return WriteFileAtomic(path, JoinLinesCrLf(lines), error);
}

LineReader::LineReader(std::size_t maxLine) : maxLine_(maxLine) {}

// Room for the longest line, its line end and a block read after it.
std::size_t LineReader::Capacity() const {
    return maxLine_ + 2 + kReadBlock;
}

// Reads one more block behind the unread bytes (moved to the front first). False at the end of
// the file or on an error.
bool LineReader::Fill() {
    if (eof_ || fd_ == -1) return false;
    if (begin_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    // More room when a line fills what there is, or when a large file is read: blocks of the
    // full size then.
    if (capacity_ < Capacity() &&
        (end_ == capacity_ || (lastReadFull_ && capacity_ - end_ < kReadBlock))) {
        const std::size_t grown = std::min(Capacity(), std::max(capacity_ * 4, end_ + kReadBlock));
        std::unique_ptr<char[]> bigger(new char[grown]);
        std::memcpy(bigger.get(), buffer_.get(), end_);
        buffer_ = std::move(bigger);
        capacity_ = grown;
    }
    const std::size_t room = std::min(kReadBlock, capacity_ - end_);
    int err = 0;
    const long long n = ReadBlock(buffer_.get() + end_, room, err);
    if (n < 0) {
        error_ = FileReason(path_, err);
        eof_ = true;
        return false;
    }
    if (n == 0) eof_ = true;
    lastReadFull_ = static_cast<std::size_t>(n) == room;
    end_ += static_cast<std::size_t>(n);
    bytesRead_ += static_cast<unsigned long long>(n);
    return n > 0;
}

bool LineReader::Next(std::string_view& line) {
    if (fd_ == -1 || tooLong_ || !error_.empty()) return false;
    std::size_t scanned = begin_;  // no line end before this
    for (;;) {
        const char* data = buffer_.get();
        const char* from = data + scanned;
        const char* to = data + end_;
        // The first CR or LF: the first LF, then any CR before it.
        const char* lf = static_cast<const char*>(std::memchr(from, '\n', to - from));
        const char* stop = lf ? lf : to;
        const char* cr = static_cast<const char*>(std::memchr(from, '\r', stop - from));
        const char* nl = cr ? cr : lf;
        // A CR at the end of what was read may be the first half of a CR LF.
        if (nl && !(nl == cr && nl + 1 == to && !eof_)) {
            const std::size_t length = static_cast<std::size_t>(nl - (data + begin_));
            if (length > maxLine_) break;
            line = std::string_view(data + begin_, length);
            begin_ = static_cast<std::size_t>(nl - data) + 1;
            if (*nl == '\r' && begin_ < end_ && data[begin_] == '\n') ++begin_;
            ++lineNumber_;
            return true;
        }
        scanned = nl ? static_cast<std::size_t>(nl - data) : end_;
        if (end_ - begin_ > maxLine_ + 1) break;
        const std::size_t offset = begin_;
        if (!Fill()) {
            if (!error_.empty()) return false;
            if (eof_ && nl == nullptr) {
                if (end_ == begin_) return false;
                // A last line without a line end.
                if (end_ - begin_ > maxLine_) break;
                line = std::string_view(buffer_.get() + begin_, end_ - begin_);
                begin_ = end_;
                ++lineNumber_;
                return true;
            }
        }
        scanned -= offset - begin_;
    }
    tooLong_ = true;
    ++lineNumber_;
    error_ = FileReason(path_, EFBIG);
    return false;
}

}  // namespace kv
