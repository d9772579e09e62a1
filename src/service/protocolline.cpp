// One line of the length-of-service protocol evaluated: its fields found in one pass (a date
// line in the form an entry writes it read at its places), its dates and coefficient read, and
// the line rebuilt with its day count and years/months/days, written with plain pointers into a
// buffer kept between lines, and counted into the totals.

#include "service/protocolline.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "text/cp1251.h"

#include "service/ymdwork.h"

namespace kv::protocolline {

using namespace ymdwork;

namespace {

// ---- the line's text, written with plain pointers into a buffer kept between lines (a
// protocol may have millions of lines: no temporary texts, no per-line allocation)

struct DigitPairs {
    char Text[200];
    constexpr DigitPairs() : Text() {
        for (int i = 0; i < 100; ++i) {
            Text[2 * i] = static_cast<char>('0' + i / 10);
            Text[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
    }
};
constexpr DigitPairs kDigitPairs;

void PutPair(char* p, unsigned value) {
    std::memcpy(p, kDigitPairs.Text + 2 * value, 2);
}

// The decimal digits of u, ending at end; returns where they start.
char* DigitsBefore(char* end, std::uint64_t u) {
    // The counts of a protocol fit in 32 bits, where division is cheaper.
    for (; u > 0xFFFFFFFFULL; u /= 10) *--end = static_cast<char>('0' + u % 10);
    auto small = static_cast<std::uint32_t>(u);
    while (small >= 100) {
        end -= 2;
        PutPair(end, small % 100);
        small /= 100;
    }
    if (small >= 10) {
        end -= 2;
        PutPair(end, small);
    } else {
        *--end = static_cast<char>('0' + small);
    }
    return end;
}

// value in decimal, padded on the left with pad to width, as IntToPadText writes it (a pad of
// zeros goes before the sign too: "0-5"): any value.
char* PutPaddedWide(char* p, std::int64_t value, int width, char pad) {
    char text[24];
    char* const end = text + sizeof text;
    const std::uint64_t u =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    char* s = DigitsBefore(end, u);
    if (value < 0) *--s = '-';
    const auto length = static_cast<int>(end - s);
    for (int k = length; k < width; ++k) *p++ = pad;
    std::memcpy(p, s, static_cast<std::size_t>(length));
    return p + length;
}

// The same, with the numbers of nearly every line (0 to 999,999 in at most 8 places) written
// here at once.
inline char* PutPadded(char* p, std::int64_t value, int width, char pad) {
    if (value <= -1000000 || value >= 1000000 || width > 8)
        return PutPaddedWide(p, value, width, pad);
    const bool negative = value < 0;
    auto v = static_cast<std::uint32_t>(negative ? -value : value);
    const int digits = 1 + (v >= 10) + (v >= 100) + (v >= 1000) + (v >= 10000) + (v >= 100000);
    const int length = digits + negative;
    if (length < width) {
        // Eight pad bytes at once: the digits and what follows write over the rest, and every
        // buffer written to has room beyond its text.
        std::memset(p, pad, 8);
        p += width - length;
    }
    if (negative) *p++ = '-';
    char* e = p + digits;
    while (v >= 100) {
        e -= 2;
        PutPair(e, v % 100);
        v /= 100;
    }
    if (v >= 10)
        PutPair(e - 2, v);
    else
        e[-1] = static_cast<char>('0' + v);
    return p + digits;
}

char* PutText(char* p, std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

// text padded on the left with blanks to width, as PadText does.
char* PutPaddedText(char* p, std::string_view text, std::size_t width) {
    for (std::size_t k = text.size(); k < width; ++k) *p++ = ' ';
    return PutText(p, text);
}

// The column form "   5/03/07" (YmdColumnText).
char* PutColumn(char* p, const YmdPeriod& period) {
    if (period.Years >= 0 && period.Years < 10000 && period.Months >= 0 && period.Months < 100 &&
        period.Days >= 0 && period.Days < 100) {  // "   5/03/07": the usual column at once
        const auto years = static_cast<unsigned>(period.Years);
        std::memcpy(p, "    ", 4);
        p[3] = static_cast<char>('0' + years % 10);
        if (years >= 10) p[2] = static_cast<char>('0' + years / 10 % 10);
        if (years >= 100) p[1] = static_cast<char>('0' + years / 100 % 10);
        if (years >= 1000) p[0] = static_cast<char>('0' + years / 1000);
        p[4] = '/';
        PutPair(p + 5, static_cast<unsigned>(period.Months));
        p[7] = '/';
        PutPair(p + 8, static_cast<unsigned>(period.Days));
        return p + 10;
    }
    p = PutPadded(p, period.Years, 4, ' ');
    *p++ = '/';
    p = PutPadded(p, period.Months, 2, '0');
    *p++ = '/';
    return PutPadded(p, period.Days, 2, '0');
}

// "5/03/07" (YmdToText).
char* PutYmdText(char* p, const YmdPeriod& period) {
    if (period.Years >= 0 && period.Years < 10000 && period.Months >= 0 && period.Months < 100 &&
        period.Days >= 0 && period.Days < 100) {  // "5/03/07": the usual text at once
        const auto years = static_cast<unsigned>(period.Years);
        if (years >= 1000) *p++ = static_cast<char>('0' + years / 1000);
        if (years >= 100) *p++ = static_cast<char>('0' + years / 100 % 10);
        if (years >= 10) *p++ = static_cast<char>('0' + years / 10 % 10);
        *p++ = static_cast<char>('0' + years % 10);
        p[0] = '/';
        PutPair(p + 1, static_cast<unsigned>(period.Months));
        p[3] = '/';
        PutPair(p + 4, static_cast<unsigned>(period.Days));
        return p + 6;
    }
    p = PutPadded(p, period.Years, 0, ' ');
    *p++ = '/';
    p = PutPadded(p, period.Months, 2, '0');
    *p++ = '/';
    return PutPadded(p, period.Days, 2, '0');
}

// dd.mm.yyyy, or "00.00.0000" for a date that is none (ProtocolDateText).
char* PutDate(char* p, const Date& d) {
    if (CheckDate(d.Year, d.Month, d.Day) != kDateValid) return PutText(p, "00.00.0000");
    PutPair(p, d.Day);
    p[2] = '.';
    PutPair(p + 3, d.Month);
    p[5] = '.';
    if (d.Year < 10000) {
        PutPair(p + 6, d.Year / 100u);
        PutPair(p + 8, d.Year % 100u);
        return p + 10;
    }
    return PutPadded(p + 6, d.Year, 4, '0');
}

// A date as PutDate writes it: its text when that was read in the usual form dd.mm.yyyy (which
// reads only dates that are valid, and writes them back as they stand).
char* PutDateAsRead(char* p, const Date& d, std::string_view plainText) {
    return plainText.empty() ? PutDate(p, d) : PutText(p, plainText);
}

// FormatDateLine: " ", the number in 4, two blanks, the dates, the coefficient in 6, ":>".
char* PutDateLine(char* p, std::int32_t number, const Date& start, std::string_view startText,
                  const Date& end, std::string_view endText, std::string_view coefficient) {
    *p++ = ' ';
    p = PutPadded(p, number, 4, ' ');
    p = PutText(p, "  ");
    p = PutDateAsRead(p, start, startText);
    p = PutText(p, "  ");
    p = PutDateAsRead(p, end, endText);
    *p++ = ' ';
    p = PutPaddedText(p, coefficient, 6);
    return PutText(p, ":>");
}

const std::string& RawDaysText() {
    static const std::string text = KV_TEXT(" из расчета дней=");
    return text;
}

// " [<length> из расчета дней=<raw>]" after a line whose coefficient is not 1 or -1.
char* PutRawBracket(char* p, const YmdPeriod& length, std::int32_t raw) {
    p = PutText(p, " [");
    p = PutYmdText(p, length);
    p = PutText(p, RawDaysText());
    p = PutPadded(p, raw, 0, ' ');
    *p++ = ']';
    return p;
}

// The most a rebuilt line adds to the texts it copies from its source line: the numbers, the
// dates, the columns and the bracket, with room to spare.
constexpr std::size_t kRebuiltMost = 256;

// A kept buffer with room for at least size bytes, for the pointer writes above.
char* Room(std::string& buffer, std::size_t size) {
    if (buffer.size() < size) buffer.resize(std::max(size, 2 * buffer.size()));
    return buffer.data();
}

// ---- the fields of a line: maximal runs of characters that are not separators, found in one
// pass (what ExtractField gives for each n, without copying)

struct SeparatorTable {
    bool Is[256] = {};
    explicit SeparatorTable(std::initializer_list<unsigned char> members) {
        for (unsigned char c : members) Is[c] = true;
    }
};

const SeparatorTable& FieldSeparatorTable() {
    static const SeparatorTable table{' ', ':', '>', '|'};
    return table;
}

struct Fields {
    static constexpr int kMost = 6;
    std::string_view Field[kMost];
    int Count = 0;
    // Field n (from 1), or false when the line has fewer fields.
    bool Get(int n, std::string_view& field) const {
        if (n > Count) return false;
        field = Field[n - 1];
        return true;
    }
};

// The first `most` fields of text (at most kMost): the rest of the line is not looked at.
Fields SplitFields(std::string_view text, const SeparatorTable& separators,
                   int most = Fields::kMost) {
    Fields f;
    std::size_t i = 0;
    const std::size_t size = text.size();
    while (i < size && f.Count < most) {
        while (i < size && separators.Is[static_cast<unsigned char>(text[i])]) ++i;
        const std::size_t start = i;
        while (i < size && !separators.Is[static_cast<unsigned char>(text[i])]) ++i;
        if (i > start) f.Field[f.Count++] = text.substr(start, i - start);
    }
    return f;
}

// ParseInt32, with the common field of up to nine digits read at once.
bool ReadInt32(std::string_view text, std::int32_t& value) {
    if (text.empty() || text.size() > 9) return ParseInt32(text, value);
    std::int32_t v = 0;
    for (const char c : text) {
        const auto digit = static_cast<unsigned>(c - '0');
        if (digit > 9) return ParseInt32(text, value);
        v = v * 10 + static_cast<std::int32_t>(digit);
    }
    value = v;
    return true;
}

bool ReadInt(const Fields& fields, int n, std::int32_t& value) {
    std::string_view field;
    return fields.Get(n, field) && ReadInt32(field, value);
}

// ParseNumber, with a coefficient of the usual form ([+-]digits[.digits], at most 15 digits)
// read here: its digits as a whole number divided by a power of ten, both exact in a double,
// give the correctly rounded value, the one ParseNumber reads.
bool ReadCoefficient(std::string_view text, double& value) {
    // The four an entry writes first.
    if (text.size() == 4 && (text[0] == '+' || text[0] == '-') && text[1] == '1' &&
        text[2] == '.' && (text[3] == '0' || text[3] == '5')) {
        value = text[3] == '0' ? 1.0 : 1.5;
        if (text[0] == '-') value = -value;
        return true;
    }
    constexpr double kTens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::size_t i = 0;
    const std::size_t size = text.size();
    const bool negative = size > 0 && text[0] == '-';
    if (size > 0 && (text[0] == '+' || text[0] == '-')) ++i;
    std::uint64_t digits = 0;
    int count = 0, fraction = -1;
    for (; i < size; ++i) {
        const auto digit = static_cast<unsigned>(text[i] - '0');
        if (digit <= 9) {
            digits = digits * 10 + digit;
            ++count;
            if (fraction >= 0) ++fraction;
        } else if (text[i] == '.' && fraction < 0 && count > 0) {
            fraction = 0;
        } else {
            return ParseNumber(text, &value);
        }
    }
    if (count == 0 || fraction == 0 || count > 15) return ParseNumber(text, &value);
    double v = static_cast<double>(digits);
    if (fraction > 0) v /= kTens[fraction];
    value = negative ? -v : v;
    return true;
}

// WeightDays, with the coefficients 1 and -1 taken at once.
bool Weight(std::int64_t raw, double coefficient, std::int32_t& weighted) {
    if ((coefficient == 1.0 || coefficient == -1.0) && raw >= 0 && raw <= kMax32) {
        weighted = static_cast<std::int32_t>(coefficient > 0 ? raw : -raw);
        return true;
    }
    return RoundWeighted(raw, coefficient, weighted);
}

std::int64_t DateKey(const Date& d) {
    return d.Year * 10000LL + d.Month * 100LL + d.Day;
}

// The usual form of a date, "dd.mm.yyyy" at t, read as TextToDate reads it; false for a text
// of another form or no date.
bool ReadPlainDate(const char* t, Date& date) {
    const auto at = [t](int i) { return static_cast<unsigned>(static_cast<unsigned char>(t[i])); };
    if constexpr (std::endian::native == std::endian::little) {
        // "dd.mm.yy" as one word: the dots in place and the six digits each in '0'..'9'
        // (a byte from 0x80 on is no digit; adding 0x46 sets the top bit of a byte from ':' on;
        // taking 0x30 from the byte with its top bit set clears that bit below '0').
        constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHigh = kOnes * 0x80;
        constexpr std::uint64_t kDots = 0x0000FF0000FF0000ULL, kDigits = ~kDots;
        std::uint64_t w;
        std::memcpy(&w, t, 8);
        if ((w & kDots) != 0x00002E00002E0000ULL) return false;
        const std::uint64_t bad = (w | (w + kOnes * 0x46) | ~((w | kHigh) - kOnes * 0x30)) & kHigh;
        if ((bad & kDigits) != 0 || at(8) - '0' > 9 || at(9) - '0' > 9) return false;
    } else {
        if (t[2] != '.' || t[5] != '.') return false;
        for (const int i : {0, 1, 3, 4, 6, 7, 8, 9})
            if (at(i) - '0' > 9) return false;
    }
    const unsigned day = at(0) * 10 + at(1) - 11 * '0';
    const unsigned month = at(3) * 10 + at(4) - 11 * '0';
    const unsigned year = at(6) * 1000 + at(7) * 100 + at(8) * 10 + at(9) - 1111 * '0';
    if (month < 1 || month > 12 || day < 1 ||
        static_cast<int>(day) > MonthLength(static_cast<int>(year), static_cast<int>(month)))
        return false;
    date = Date{static_cast<u16>(year), static_cast<u16>(month), static_cast<u16>(day)};
    return true;
}

// The four fields a date line is read by.
struct DateLineFields {
    std::int32_t Number = 0;
    Date Start, End;
    std::string_view Coefficient;
    // The dates' texts where they were read in the usual form; empty otherwise.
    std::string_view StartText, EndText;
    // The line's start up to its ":>" where it is what the line's rebuilding writes there
    // (FormatDateLine of the fields read); empty otherwise.
    std::string_view Prefix;
};

// A date line in the form an entry writes it, the number's digits, two blanks, a date, two
// blanks, a date, blanks and the coefficient ("1  01.01.2000  31.12.2000   +1.0:>..."), read at
// its places: exactly the fields that the general reading below finds in such a line, without
// looking for them. False for any other form (and for dates that are none), which the general
// reading then takes.
bool ReadEntryForm(std::string_view stored, std::string_view text, DateLineFields& f) {
    std::size_t n = 0;
    std::int32_t number = 0;
    for (; n < text.size() && n < 9; ++n) {
        const auto digit = static_cast<unsigned>(text[n] - '0');
        if (digit > 9) break;
        number = number * 10 + static_cast<std::int32_t>(digit);
    }
    if (n == 0 || text.size() < n + 26) return false;
    const char* const t = text.data() + n;
    if (t[0] != ' ' || t[1] != ' ' || t[12] != ' ' || t[13] != ' ' || t[24] != ' ' ||
        !ReadPlainDate(t + 2, f.Start) || !ReadPlainDate(t + 14, f.End))
        return false;
    const SeparatorTable& separators = FieldSeparatorTable();
    std::size_t i = n + 25;
    while (i < text.size() && text[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < text.size() && !separators.Is[static_cast<unsigned char>(text[i])]) ++i;
    if (i == start) return false;
    f.Number = number;
    f.Coefficient = text.substr(start, i - start);
    f.StartText = std::string_view(t + 2, 10);
    f.EndText = std::string_view(t + 14, 10);
    // As FormatDateLine writes it: the number right-aligned in four (or wider) without leading
    // zeros after one blank, the coefficient right-aligned in six after one blank, then ":>".
    const std::size_t leading = static_cast<std::size_t>(text.data() - stored.data());
    const std::size_t length = i - start;
    if (leading == 1 + (n < 4 ? 4 - n : 0) && (n == 1 || text[0] != '0') &&
        start - (n + 24) == 1 + (length < 6 ? 6 - length : 0) && i + 1 < text.size() &&
        text[i] == ':' && text[i + 1] == '>')
        f.Prefix = stored.substr(0, leading + i + 2);
    return true;
}

// TextToDate, with the usual form read at once.
bool ReadDate(std::string_view t, Date& date) {
    if (t.size() == 10 && ReadPlainDate(t.data(), date)) return true;
    return TextToDate(t, date);
}

bool ReadDateLineFields(std::string_view stored, std::string_view text, DateLineFields& f) {
    if (ReadEntryForm(stored, text, f)) return true;
    const Fields fields = SplitFields(text, FieldSeparatorTable(), 4);
    std::string_view startText, endText;
    return ReadInt(fields, 1, f.Number) && fields.Get(2, startText) && fields.Get(3, endText) &&
           fields.Get(4, f.Coefficient) && ReadDate(startText, f.Start) && ReadDate(endText, f.End);
}

}  // namespace

std::string ColumnText(const YmdPeriod& p) {
    char text[64];
    return std::string(text, PutColumn(text, p));
}

// A date line: number, start date, end date, coefficient; whatever follows is an earlier result.
// The rebuilt line is appended to out.
bool EvaluateDateLine(std::string_view stored, std::string_view text, const LineSink& sink,
                      std::string& /*rebuilt: a date line is written into out itself*/,
                      std::string& out) {
    DateLineFields f;
    double coefficient = 0;
    if (!ReadDateLineFields(stored, text, f) || !ReadCoefficient(f.Coefficient, coefficient) ||
        DateKey(f.End) < DateKey(f.Start))
        return false;
    const std::int32_t number = f.Number;
    const Date& start = f.Start;
    const Date& end = f.End;
    const std::string_view coeffText = f.Coefficient;
    if (coefficient == 0) coefficient = 1.0;
    // DaysBetween of two valid dates (both readers give only such): no count before 1583.
    const bool counted = start.Year >= GregorianFirstYear && end.Year >= GregorianFirstYear;
    const DayNumber first = counted ? DateToDayNumber(start) : 0;
    const DayNumber last = counted ? DateToDayNumber(end) : 0;
    const std::int64_t raw = counted ? std::int64_t{last} - first + 1 : 0;
    std::int32_t weighted = 0;
    if (!Weight(raw, coefficient, weighted)) return false;
    // Counted first, so that a line that cannot be counted has written nothing; then written
    // straight into out.
    YmdPeriod column, length;
    const bool bracket = std::fabs(coefficient) != 1.0;
    if (sink.Method == ServiceMethod::Calendar) {
        // The calendar length in 30-day amounts, weighted as the day count is (Order No. 585н,
        // point 21); a date before 1583 counts nothing, as its day count does not.
        if (counted && !CalendarLength(start, end, length)) return false;
        std::int32_t amount = 0;
        if (!Weight(ThirtyDayAmount(length), coefficient, amount)) return false;
        if (!CountAmountInto(sink.Totals, weighted, amount)) return false;
        if (counted && coefficient > 0 && sink.Overlaps) sink.Overlaps->Add(number, first, last);
        column = AmountToYmd(amount);
    } else {
        // The column shows the weighted count; the total takes its magnitude (the same
        // period unless the count is negative).
        column = YmdOfDays(weighted);
        if (!CountInto(sink.Totals, weighted, weighted < 0 ? Magnitude(weighted) : column,
                       coefficient > 0))
            return false;
        if (bracket) length = YmdOfDays(static_cast<std::int32_t>(raw));
    }
    const std::size_t at = out.size();
    out.resize(at + f.Prefix.size() + kRebuiltMost + coeffText.size());
    char* p = out.data() + at;
    // The line's start as it stands where it is what would be written there.
    p = f.Prefix.empty() ? PutDateLine(p, number, start, f.StartText, end, f.EndText, coeffText)
                         : PutText(p, f.Prefix);
    *p++ = ' ';
    p = PutPadded(p, weighted, 6, ' ');
    p = PutText(p, "  ");
    p = PutColumn(p, column);
    if (bracket) p = PutRawBracket(p, length, static_cast<std::int32_t>(raw));
    out.resize(static_cast<std::size_t>(p - out.data()));
    return true;
}

// A ready period: "!" number, two date columns (kept as they are), coefficient (only its sign
// counts), an earlier day count, and years/months/days. The rebuilt line is appended to out.
bool EvaluateReadyLine(std::string_view text, const LineSink& sink, std::string& rebuilt,
                       std::string& out) {
    // The "!" reads as a blank: the fields start after it.
    const Fields fields = SplitFields(text.substr(1), FieldSeparatorTable());
    std::int32_t number = 0;
    std::string_view column1, column2, coeffText, period;
    double coefficient = 0;
    if (!ReadInt(fields, 1, number) || !fields.Get(2, column1) || !fields.Get(3, column2) ||
        !fields.Get(4, coeffText) || !ReadCoefficient(coeffText, coefficient) ||
        !fields.Get(6, period))
        return false;
    static const SeparatorTable slash{'/'};
    const Fields parts = SplitFields(period, slash, 3);
    std::int32_t ymd[3] = {0, 0, 0};
    for (int n = 1; n <= 3; ++n)
        if (!ReadInt(parts, n, ymd[n - 1])) return false;
    const YmdPeriod p{ymd[0], ymd[1], ymd[2]};
    const std::int64_t days = 365LL * p.Years + 30LL * p.Months + p.Days;
    if (!Fits32(days)) return false;
    const bool add = coefficient > 0;
    if (sink.Method == ServiceMethod::Calendar) {
        // The ready period's parts as a 30-day amount, added or subtracted by the sign alone.
        const std::int64_t amount = ThirtyDayAmount(p);
        if (!CountAmountInto(sink.Totals, add ? days : -days, add ? amount : -amount)) return false;
    } else if (!CountInto(sink.Totals, add ? days : -days, p, add)) {
        return false;
    }
    char* const begin =
        Room(rebuilt, kRebuiltMost + column1.size() + column2.size() + coeffText.size());
    char* w = begin;
    *w++ = '!';
    w = PutPadded(w, number, 4, ' ');
    w = PutText(w, "  ");
    w = PutPaddedText(w, column1, 10);
    w = PutText(w, "  ");
    w = PutPaddedText(w, column2, 10);
    w = PutText(w, "   ");
    w = PutText(w, coeffText);
    w = PutText(w, ":> ");
    w = PutPadded(w, days, 6, ' ');
    w = PutText(w, "  ");
    w = PutColumn(w, p);
    out.append(begin, static_cast<std::size_t>(w - begin));
    return true;
}

}  // namespace kv::protocolline
