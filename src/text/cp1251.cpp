#include "text/cp1251.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace kv {

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string Cp1251ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    AppendCp1251AsUtf8(out, text);
    return out;
}

void AppendCp1251AsUtf8(std::string& out, std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        // Runs of ASCII (most of a batch file) are copied as they are.
        std::size_t run = i;
        while (run < text.size() && static_cast<unsigned char>(text[run]) < 0x80) ++run;
        out.append(text.data() + i, run - i);
        if (run == text.size()) break;
        char32_t cp = cp1251_detail::kHighHalf[static_cast<unsigned char>(text[run]) - 0x80];
        if (cp == 0) cp = 0xFFFD;  // the one unassigned byte, 0x98 (NUL itself stays NUL)
        AppendUtf8(out, cp);
        i = run + 1;
    }
}

std::string Utf8ToCp1251(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // Runs of ASCII (digits, dates) are copied as they are.
        std::size_t ascii = i;
        while (ascii < text.size() && static_cast<unsigned char>(text[ascii]) < 0x80) ++ascii;
        if (ascii > i) {
            out.append(text.data() + i, ascii - i);
            i = ascii;
            continue;
        }
        const char32_t cp = cp1251_detail::DecodeUtf8(text, i);
        // А..я, most of a Russian text, lie in one run in both.
        const int b = cp >= 0x0410 && cp <= 0x044F ? static_cast<int>(cp - 0x0410 + 0xC0)
                                                   : cp1251_detail::ByteOf(cp);
        out.push_back(b < 0 ? '?' : static_cast<char>(b));
    }
    return out;
}

namespace {

// The code page 1251 byte of a code point, -1 when there is none. А..я, most of a Russian text,
// lie in one run in both.
int Cp1251Byte(char32_t cp) {
    if (cp >= 0x0410 && cp <= 0x044F) return static_cast<int>(cp - 0x0410 + 0xC0);
    return cp1251_detail::ByteOf(cp);
}

}  // namespace

void TextScan::Mark(Utf8Fault fault, char32_t c) {
    if (faultLine_ != 0) return;
    faultLine_ = line_, fault_ = fault, faultChar_ = c;
}

void TextScan::Feed(std::string_view bytes) {
    const std::size_t size = bytes.size();
    for (std::size_t i = 0; i < size;) {
        // Runs of plain ASCII and line ends (no other control character up to CR) change
        // nothing but the counts of bytes and lines: they are passed eight at a time.
        if (pending_ == 0 && fed_ >= kUtf8Bom.size()) {
            constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHigh = kOnes * 0x80;
            // 0x80 in every byte of x that is zero, exactly.
            const auto zeroBytes = [](std::uint64_t x) {
                return ~(((x & ~kHigh) + ~kHigh) | x) & kHigh;
            };
            constexpr bool kLittle = std::endian::native == std::endian::little;
            std::size_t j = i;
            bool afterCr = afterCr_;
            for (std::uint64_t w; j + 8 <= size; j += 8) {
                std::memcpy(&w, bytes.data() + j, 8);
                if ((w & kHigh) != 0) break;
                // Bytes below 0x0E (no carry: each byte is below 0x80).
                const std::uint64_t controls = ~(w + kOnes * (0x80 - 0x0E)) & kHigh;
                if (controls == 0) {
                    afterCr = false;
                    continue;
                }
                if (!kLittle) break;
                const std::uint64_t cr = zeroBytes(w ^ (kOnes * '\r'));
                const std::uint64_t lf = zeroBytes(w ^ (kOnes * '\n'));
                if ((controls & ~(cr | lf)) != 0) break;
                // CR LF, CR alone and LF alone each end a line: an LF counts unless a CR is
                // just before it.
                const std::uint64_t crBefore = (cr << 8) | (afterCr ? 0x80 : 0);
                // (the count of bytes flagged in a mask: their flags summed in the top byte)
                const auto count = [](std::uint64_t mask) {
                    return static_cast<std::size_t>(((mask >> 7) * kOnes) >> 56);
                };
                line_ += count(cr) + count(lf & ~crBefore);
                afterCr = (cr >> 63) != 0;
            }
            if (j > i) {
                fed_ += j - i;
                afterCr_ = afterCr;
                i = j;
                if (i == size) break;
            }
        }
        const char c = bytes[i++];
        const auto b = static_cast<unsigned char>(c);
        if (fed_ < kUtf8Bom.size() && bomSeen_ == static_cast<char>(fed_))
            if (c == kUtf8Bom[fed_]) ++bomSeen_;
        ++fed_;
        if (b < 0x80) {
            if (pending_ > 0) valid_ = false, pending_ = 0, Mark(Utf8Fault::Malformed, 0xFFFD);
            if (b == 0) nul_ = true;
            // CR LF, CR alone and LF alone each end a line.
            if (b == '\n' && !afterCr_) ++line_;
            if (b == '\r') ++line_;
            afterCr_ = b == '\r';
            continue;
        }
        afterCr_ = false;
        beyondAscii_ = true;
        if (!valid_) continue;
        if (pending_ > 0) {
            if (b < low_ || b > high_) {
                valid_ = false;
                Mark(Utf8Fault::Malformed, 0xFFFD);
                continue;
            }
            cp_ = (cp_ << 6) | (b & 0x3F);
            low_ = 0x80, high_ = 0xBF;
            // (the byte-order mark at the start is no character of the text)
            if (--pending_ == 0 && Cp1251Byte(cp_) < 0 && !(cp_ == 0xFEFF && fed_ == 3))
                Mark(Utf8Fault::NoCp1251Byte, cp_);
            continue;
        }
        // A lead byte: how many continuation bytes follow, and the range of the first of them
        // that keeps out overlong forms, surrogates and values above U+10FFFF.
        low_ = 0x80, high_ = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            pending_ = 1, cp_ = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            pending_ = 2, cp_ = b & 0x0F;
            if (b == 0xE0) low_ = 0xA0;
            if (b == 0xED) high_ = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            pending_ = 3, cp_ = b & 0x07;
            if (b == 0xF0) low_ = 0x90;
            if (b == 0xF4) high_ = 0x8F;
        } else {
            valid_ = false;
            Mark(Utf8Fault::Malformed, 0xFFFD);
        }
    }
}

TextEncoding TextScan::Encoding() const {
    if (bomSeen_ == static_cast<char>(kUtf8Bom.size())) return TextEncoding::Utf8Bom;
    return ValidUtf8() && beyondAscii_ ? TextEncoding::Utf8 : TextEncoding::Cp1251;
}

Utf8Fault Utf8ToCp1251Strict(std::string_view text, std::string& out, char32_t* foreign) {
    out.clear();
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        if (b0 < 0x80) {
            out.push_back(text[i++]);
            continue;
        }
        const std::size_t start = i;
        const char32_t cp = cp1251_detail::DecodeUtf8(text, i);
        // U+FFFD itself, written out in three bytes, is a character, not a fault.
        const bool malformed = cp == 0xFFFD && text.substr(start, i - start) != "\xEF\xBF\xBD";
        const int b = malformed ? -1 : Cp1251Byte(cp);
        if (b < 0) {
            if (foreign) *foreign = malformed ? char32_t{0xFFFD} : cp;
            return malformed ? Utf8Fault::Malformed : Utf8Fault::NoCp1251Byte;
        }
        out.push_back(static_cast<char>(b));
    }
    return Utf8Fault::None;
}

}  // namespace kv
