#pragma once
// Code page 1251 is the program's text encoding: every text of the logic is a std::string whose
// bytes are code page 1251. This module is the one place where UTF-8 meets code page 1251:
// Russian literals are written in UTF-8 in the source and turned into 1251 at compile time by
// KV_TEXT, and the terminal and the window convert at their edges with the two functions below.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

namespace cp1251_detail {

// Unicode code points of the bytes 0x80..0xFF (0 where the byte is unassigned).
inline constexpr std::array<char32_t, 128> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0: А..
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0: а..
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443,
    0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// The byte for a code point, or -1 when code page 1251 has none.
constexpr int ByteOf(char32_t cp) {
    if (cp < 0x80) return static_cast<int>(cp);
    for (std::size_t i = 0; i < kHighHalf.size(); ++i)
        if (kHighHalf[i] == cp) return static_cast<int>(0x80 + i);
    return -1;
}

// Decodes one UTF-8 sequence at s[i]; advances i. Malformed input yields U+FFFD: a stray or
// invalid lead byte, a missing continuation byte (not consumed), an overlong form, a surrogate
// or a value above U+10FFFF, so no byte sequence can pass for an ASCII character it is not.
constexpr char32_t DecodeUtf8(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i++]);
    if (b0 < 0x80) return b0;
    int extra = 0;
    char32_t smallest = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        extra = 1, smallest = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        extra = 2, smallest = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        extra = 3, smallest = 0x10000;
    } else {
        return 0xFFFD;
    }
    char32_t cp = b0 & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    if (cp < smallest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    return cp;
}

template <std::size_t N>
struct Literal {
    char data[N]{};
    std::size_t size = 0;
    constexpr std::string_view view() const { return {data, size}; }
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }
};

template <std::size_t N>
consteval Literal<N> MakeLiteral(const char (&utf8)[N]) {
    Literal<N> out;
    std::string_view s(utf8, N - 1);
    std::size_t i = 0;
    while (i < s.size()) {
        const int b = ByteOf(DecodeUtf8(s, i));
        if (b < 0) throw "character without a code page 1251 byte";  // stops the compilation
        out.data[out.size++] = static_cast<char>(b);
    }
    return out;
}

}  // namespace cp1251_detail

// KV_TEXT("Дата1"): the literal as code page 1251 bytes, converted while compiling.
#define KV_TEXT(utf8) (::kv::cp1251_detail::MakeLiteral(utf8).str())
// KV_LITERAL for constexpr tables: keeps the Literal object; take .view().
#define KV_LITERAL(utf8) (::kv::cp1251_detail::MakeLiteral(utf8))

// Appends one code point as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);
// Text in code page 1251 to UTF-8 (unassigned byte 0x98 becomes U+FFFD).
std::string Cp1251ToUtf8(std::string_view text);
// The same, appended to out.
void AppendCp1251AsUtf8(std::string& out, std::string_view text);
// UTF-8 to code page 1251; a character that code page 1251 lacks becomes '?'.
std::string Utf8ToCp1251(std::string_view text);

// How a text file's bytes are to be read: code page 1251, or UTF-8 with or without the
// byte-order mark (which a file written back from it keeps).
enum class TextEncoding { Cp1251, Utf8, Utf8Bom };

inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Why a UTF-8 text did not convert to code page 1251.
enum class Utf8Fault { None, Malformed, NoCp1251Byte };

// One pass over a file's bytes, fed in blocks of any size: whether they hold a NUL byte, start
// with the UTF-8 byte-order mark, are valid UTF-8 throughout and hold a byte beyond ASCII.
class TextScan {
  public:
    void Feed(std::string_view bytes);
    bool HasNul() const { return nul_; }
    // Valid UTF-8 so far, with no sequence left open.
    bool ValidUtf8() const { return valid_ && pending_ == 0; }
    bool BeyondAscii() const { return beyondAscii_; }
    // What the bytes fed so far are read as: UTF-8 when they start with the byte-order mark or
    // are valid UTF-8 that holds a character beyond ASCII; code page 1251 otherwise.
    TextEncoding Encoding() const;
    // The first line (from 1, split as SplitLines splits) that breaks UTF-8 or holds a character
    // code page 1251 lacks, with that fault and character; 0 when there is none.
    std::size_t FaultLine() const { return faultLine_; }
    Utf8Fault Fault() const { return fault_; }
    char32_t FaultChar() const { return faultChar_; }

  private:
    void Mark(Utf8Fault fault, char32_t c);
    unsigned long long fed_ = 0;
    std::size_t line_ = 1, faultLine_ = 0;
    bool afterCr_ = false;
    Utf8Fault fault_ = Utf8Fault::None;
    char32_t faultChar_ = 0, cp_ = 0;
    char bomSeen_ = 0;  // how many bytes of the mark the start has matched
    bool nul_ = false, valid_ = true, beyondAscii_ = false;
    int pending_ = 0;                         // continuation bytes still due
    unsigned char low_ = 0x80, high_ = 0xBF;  // the range of the next continuation byte
};

// UTF-8 to code page 1251, refusing malformed UTF-8 and characters that code page 1251 lacks;
// the first such character is given in *foreign (U+FFFD for malformed input).
Utf8Fault Utf8ToCp1251Strict(std::string_view text, std::string& out, char32_t* foreign = nullptr);

}  // namespace kv
