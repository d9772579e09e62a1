/*
 * Cleans, splits, formats and parses short byte strings, with no shared state: what comes out
 * depends on the arguments alone. TrimmedView finds the blanks for TrimSpaces and TrimmedCopy, and
 * ExtractField combines TrimSpaces with TrimCharSet before it counts fields. The two parsers check
 * every character, and on bad input they return false and leave the caller's value as it was.
 * ParseNumber turns to DecimalMagnitude only when the conversion reports a number outside the
 * range of a double.
 */
#include "text/strings.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kv {

namespace {
constexpr char kBlank = ' ';
// A plain range test, because std::isdigit is undefined for the negative values that bytes above
// 127 take where char is signed.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The power of ten of the first significant digit of a number already checked for the syntax
// of ParseNumber and known not to be zero: 0 for 5.1, 2 for 123, -3 for 0.001, 3 for 1e3.
// Saturates far outside the range of a double instead of overflowing.
std::int64_t DecimalMagnitude(std::string_view number) {
    constexpr std::int64_t kLimit = 1'000'000'000'000LL;
    std::size_t i = 0;
    if (i < number.size() && (number[i] == '+' || number[i] == '-')) ++i;
    std::int64_t intDigits = 0;  // significant digits before the point
    // Leading zeros do not count, zeros after the first significant digit do: 00120 has 3 digits
    // here and so magnitude 2.
    for (; i < number.size() && IsDigit(number[i]); ++i)
        if (intDigits > 0 || number[i] != '0') intDigits = std::min(intDigits + 1, kLimit);
    std::int64_t magnitude = intDigits - 1;
    // The fraction matters only when no significant digit stands before the point. For 0.001 the
    // start is -1 and the two zeros take it to -3.
    if (intDigits == 0 && i < number.size() && number[i] == '.') {
        magnitude = -1;
        for (++i; i < number.size() && number[i] == '0'; ++i)
            magnitude = std::max(magnitude - 1, -kLimit);
    }
    while (i < number.size() && number[i] != 'e' && number[i] != 'E') ++i;
    if (i < number.size()) {
        ++i;
        bool negative = false;
        if (i < number.size() && (number[i] == '+' || number[i] == '-'))
            negative = number[i++] == '-';
        std::int64_t exponent = 0;
        // Only digits can follow here, as the syntax is already checked. The cap at each step
        // keeps the next multiplication by ten far inside 64 bits. 0.001e5 ends as -3 + 5 = 2,
        // that is 100.
        for (; i < number.size(); ++i)
            exponent = std::min(exponent * 10 + (number[i] - '0'), kLimit);
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude;
}
}  // namespace

// The result points into the caller's bytes and is valid only as long as they are. A text of
// blanks gives an empty view at its start.
std::string_view TrimmedView(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == kBlank) --end;
    std::size_t begin = 0;
    while (begin < end && text[begin] == kBlank) ++begin;
    return text.substr(begin, end - begin);
}

void TrimSpaces(std::string& text) {
    // In place: the batches trim every field of every line.
    const std::string_view kept = TrimmedView(text);
    const std::size_t begin = static_cast<std::size_t>(kept.data() - text.data());
    // The tail goes first, while begin still counts from the old start. For two blanks, "ab" and a
    // blank, begin is 2: the text is cut at 4, then loses its first 2 characters.
    text.erase(begin + kept.size());
    text.erase(0, begin);
}

std::string TrimmedCopy(std::string_view text) {
    return std::string(TrimmedView(text));
}

void RemoveSpaces(std::string& text) {
    std::erase(text, kBlank);
}

void TrimCharSet(const CharSet& set, std::string& text) {
    std::size_t end = text.size();
    while (end > 0 && set.Contains(text[end - 1])) --end;
    std::size_t begin = 0;
    while (begin < end && set.Contains(text[begin])) ++begin;
    text = text.substr(begin, end - begin);
}

void PadText(std::string& text, char pad, int width, bool atRight) {
    // A width above 255 means no padding at all, not padding up to 255. A zero or negative width
    // ends at the next test.
    if (width > 255) return;
    if (static_cast<int>(text.size()) >= width) return;
    const std::string fill(static_cast<std::size_t>(width) - text.size(), pad);
    text = atRight ? text + fill : fill + text;
}

std::string IntToPadText(std::int32_t value, int width, char pad) {
    std::string text = std::to_string(value);
    if (width > 0) PadText(text, pad, width, false);
    return text;
}

std::string IntToZeroText(std::int32_t value, int width) {
    // 7 at width 3 gives 007, while 1234 at width 3 stays whole.
    return IntToPadText(value, width, '0');
}

bool ExtractField(const CharSet& separators, std::string_view text, int n, std::string& field) {
    // Cleared before text is copied, so text must not be a view into field. Whenever the result is
    // false, field is empty.
    field.clear();
    std::string work(text);
    TrimSpaces(work);
    if (work.empty()) return false;
    TrimCharSet(separators, work);
    // Taking off the outer separators can bare blanks that the first trim could not reach, as in
    // "; ab ;" split at ";".
    TrimSpaces(work);
    // A text of separators alone succeeds here with an empty field, whereas a blank text has
    // already failed above.
    if (n == 0) {
        field = work;
        return true;
    }
    if (n < 0 || n > 255) return false;
    int found = 0;
    std::size_t i = 0;
    while (i < work.size()) {
        while (i < work.size() && separators.Contains(work[i])) ++i;
        const std::size_t start = i;
        while (i < work.size() && !separators.Contains(work[i])) ++i;
        // Only a non-empty run raises the count, so field 2 of "a;;b" is "b". A run of blanks
        // between separators does count, but asking for it returns false.
        if (i > start && ++found == n) {
            field = work.substr(start, i - start);
            TrimSpaces(field);
            return !field.empty();
        }
    }
    return false;
}

std::string CellName(std::int32_t row, std::int32_t column) {
    std::string name;
    if (column >= 1 && column <= 26) {
        name.push_back(static_cast<char>(64 + column));
    } else if (column >= 27 && column <= 52) {
        name.push_back('A');
        name.push_back(static_cast<char>(64 + column - 26));
    } else {
        // Outside A..AZ the usual spreadsheet lettering goes on (bijective base 26).
        std::int64_t c = column < 1 ? 1 : column;
        std::string letters;
        while (c > 0) {
            // This lettering has no zero digit, hence the step down before each division. Column
            // 53: 52 % 26 = 0 gives A, 52 / 26 = 2 is left, then 1 gives B, so the name is BA.
            --c;
            letters.insert(letters.begin(), static_cast<char>('A' + c % 26));
            c /= 26;
        }
        name = letters;
    }
    return name + std::to_string(row);
}

char UpCaseChar1251(char c) {
    // Compared as unsigned, since a signed char would make the Cyrillic bytes negative and they
    // would match none of the ranges.
    const auto b = static_cast<unsigned char>(c);
    if (b >= 97 && b <= 122) return static_cast<char>(b - 32);
    // In code page 1251 the small letters а to я lie 32 above their capitals. The letter ё is
    // outside that run and needs the pair of its own below.
    if (b >= 224) return static_cast<char>(b - 32);
    if (b == 184) return static_cast<char>(168);
    return c;
}

void UpperCase1251(std::string& text) {
    for (char& c : text) c = UpCaseChar1251(c);
}

// Folders here are POSIX paths: names are case-sensitive and the separator is "/", so the path
// keeps the case the user typed and gets a trailing "/" rather than a backslash.
void NormalizeFolderPath(std::string& path) {
    TrimSpaces(path);
    // An empty path stays empty; with a "/" added it would name the root folder.
    if (path.empty()) return;
    if (path.back() != '/') path.push_back('/');
}

bool ParseInt32(std::string_view text, std::int32_t& value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return false;
    std::int64_t acc = 0;
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i])) return false;
        acc = acc * 10 + (text[i] - '0');
        // Tested after each digit, so a long run of digits cannot overflow acc. The limit is one
        // above the largest positive value to let -2147483648 through; without the minus that
        // number fails below.
        if (acc > 2147483648LL) return false;
    }
    if (negative) acc = -acc;
    if (acc > 2147483647LL) return false;
    value = static_cast<std::int32_t>(acc);
    return true;
}

bool ParseNumber(std::string_view text, double* value) {
    while (!text.empty() && text.front() == kBlank) text.remove_prefix(1);
    while (!text.empty() && text.back() == kBlank) text.remove_suffix(1);
    std::size_t i = 0;
    // Moves the shared position i and demands at least one digit, which is why ".5", "5." and "1e"
    // are refused.
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && IsDigit(text[i])) ++i;
        return i > start;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digits()) return false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (!digits()) return false;
    }
    if (i != text.size()) return false;
    if (value) {
        std::string_view number = text;
        // std::from_chars accepts a leading minus but no plus.
        if (number.front() == '+') number.remove_prefix(1);
        double v = 0;
        const auto res = std::from_chars(number.data(), number.data() + number.size(), v);
        // Out of range: from_chars leaves v untouched. Whether the number is too small or too
        // large is decided by its decimal magnitude (a long run of zeros after the point
        // underflows without any exponent).
        if (res.ec == std::errc::result_out_of_range) {
            const bool negative = number.front() == '-';
            // Zero is never out of range, so the number has the significant digit that
            // DecimalMagnitude needs. 1e-400 becomes 0 and 1e400 infinity, and both still count as
            // valid numbers.
            v = DecimalMagnitude(number) < 0 ? 0.0 : HUGE_VAL;
            if (negative) v = -v;
        }
        *value = v;
    }
    return true;
}

}  // namespace kv
