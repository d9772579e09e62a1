// The text batch's job done the plainest way, as the measure of what the machine allows:
//
//     batch_plain DIR IN OUT
//
// reads the year files YE<year>.ckv of DIR once into a table of counted days (Monday to Friday,
// holidays off, Saturdays and Sundays marked working on) and its running sums, checks IN as
// kronvel-cli batch checks a regular file (a NUL byte anywhere refuses it; a byte-order mark, or
// valid UTF-8 holding a character beyond ASCII, makes it UTF-8, whose characters must all exist
// in code page 1251; otherwise code page 1251), and writes to OUT what kronvel-cli batch
// --rule 3 --holidays -o OUT IN writes for the lines of the benchmark's input: "N DATE1 COUNT"
// (the date COUNT counted days on) and "N DATE1 0 DATE2" (the counted days between them),
// dates as dd.mm.yyyy. Other lines are not its job: it writes a line for each, but not
// necessarily kronvel-cli's. Exit status 2 for a refused input, 1 for a file it cannot use.
//
// Plain C apart from the file names: one pass over the bytes to check them, one to run the
// lines, blocks of 1 MiB in and out.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kFirstYear = 1900, kLastYear = 2100;
constexpr std::size_t kBlock = std::size_t{1} << 20;

// Days from 1 January 1970 (the civil-from-days algorithm's inverse).
long DaysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(long z, int& y, int& m, int& d) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

int MonthLength(int y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : kDays[m - 1];
}

long g_first = 0;        // day number of 1.1.kFirstYear
long* g_sums = nullptr;  // g_sums[i]: counted days before day g_first + i

// Holidays and working marks of a year file: the first line of each kind of a month.
void ReadYearFile(const char* dir, int year, bool holiday[13][32], bool working[13][32]) {
    char path[4096];
    std::snprintf(path, sizeof path, "%s/YE%d.ckv", dir, year);
    FILE* f = std::fopen(path, "rb");
    if (!f) return;
    bool seen[2][13] = {};
    char line[1024];
    while (std::fgets(line, sizeof line, f)) {
        const char* p = line;
        const int kind = *p == 'W' ? 1 : 0;
        if (*p == 'W' || *p == 'S') ++p;
        if (line[0] == 'S') continue;
        if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9' || p[2] != ':' || p[3] != '>')
            continue;
        const int month = (p[0] - '0') * 10 + (p[1] - '0');
        if (month < 1 || month > 12 || seen[kind][month]) continue;
        seen[kind][month] = true;
        for (p += 4; *p;) {
            while (*p == ' ') ++p;
            int day = 0;
            bool any = false;
            while (*p >= '0' && *p <= '9') day = day * 10 + (*p++ - '0'), any = true;
            if (!any) break;
            if (day >= 1 && day <= 31) (kind ? working : holiday)[month][day] = true;
        }
    }
    std::fclose(f);
}

void BuildTable(const char* dir) {
    g_first = DaysFromCivil(kFirstYear, 1, 1);
    const long count = DaysFromCivil(kLastYear + 1, 1, 1) - g_first;
    g_sums = static_cast<long*>(std::malloc(sizeof(long) * (count + 1)));
    long i = 0;
    g_sums[0] = 0;
    for (int y = kFirstYear; y <= kLastYear; ++y) {
        bool holiday[13][32] = {}, working[13][32] = {};
        ReadYearFile(dir, y, holiday, working);
        for (int m = 1; m <= 12; ++m)
            for (int d = 1; d <= MonthLength(y, m); ++d, ++i) {
                const long weekday = (g_first + i + 3) % 7;  // 0 Monday (1.1.1970 a Thursday)
                const bool counted = holiday[m][d] ? false : working[m][d] || weekday < 5;
                g_sums[i + 1] = g_sums[i] + (counted ? 1 : 0);
            }
    }
}

bool InTable(long day) {
    return day >= g_first && day < DaysFromCivil(kLastYear + 1, 1, 1);
}

// "dd.mm.yyyy" to a day number; false for anything else or a day the table lacks.
bool ReadDate(const char* s, std::size_t n, long& day) {
    if (n != 10 || s[2] != '.' || s[5] != '.') return false;
    static const int kDigits[] = {0, 1, 3, 4, 6, 7, 8, 9};
    for (int i : kDigits)
        if (s[i] < '0' || s[i] > '9') return false;
    const int d = (s[0] - '0') * 10 + (s[1] - '0'), m = (s[3] - '0') * 10 + (s[4] - '0');
    const int y = (s[6] - '0') * 1000 + (s[7] - '0') * 100 + (s[8] - '0') * 10 + (s[9] - '0');
    if (m < 1 || m > 12 || d < 1 || d > MonthLength(y, m)) return false;
    day = DaysFromCivil(y, m, d);
    return InTable(day);
}

char* PutDate(char* out, long day) {
    int y, m, d;
    CivilFromDays(day, y, m, d);
    *out++ = static_cast<char>('0' + d / 10);
    *out++ = static_cast<char>('0' + d % 10);
    *out++ = '.';
    *out++ = static_cast<char>('0' + m / 10);
    *out++ = static_cast<char>('0' + m % 10);
    *out++ = '.';
    for (int div = 1000; div > 0; div /= 10) *out++ = static_cast<char>('0' + y / div % 10);
    return out;
}

// A whole number (not negative) right-aligned in four places (more when it needs them).
char* PutNumber(char* out, long long v) {
    char digits[24];
    int n = 0;
    do digits[sizeof digits - 1 - n++] = static_cast<char>('0' + v % 10);
    while ((v /= 10) > 0);
    for (int pad = 4 - n; pad > 0; --pad) *out++ = ' ';
    std::memcpy(out, digits + sizeof digits - n, static_cast<std::size_t>(n));
    return out + n;
}

char* PutText(char* out, const char* s, std::size_t n) {
    std::memcpy(out, s, n);
    return out + n;
}

// One data line: its result line.
char* CalcLine(char* out, const char* line, std::size_t size) {
    const char* field[4] = {};
    std::size_t length[4] = {};
    std::size_t i = 0;
    for (int f = 0; f < 4; ++f) {
        while (i < size && line[i] == ' ') ++i;
        const std::size_t start = i;
        while (i < size && line[i] != ' ') ++i;
        if (i == start) break;
        field[f] = line + start;
        length[f] = i - start;
    }
    long long number = 0;
    for (std::size_t k = 0; k < length[0] && field[0][k] >= '0' && field[0][k] <= '9'; ++k)
        if ((number = number * 10 + (field[0][k] - '0')) > 2147483647) {
            number = 2147483647;
            break;
        }
    long long count = 0;
    bool whole = length[2] > 0;
    for (std::size_t k = 0; k < length[2]; ++k)
        if (field[2][k] < '0' || field[2][k] > '9' ||
            (count = count * 10 + (field[2][k] - '0')) > 2147483647)
            whole = false;
    if (!whole) count = 0;
    long first = 0, last = 0;
    const bool date1 = ReadDate(field[1], length[1], first);
    const bool date2 = ReadDate(field[3], length[3], last);
    out = PutNumber(out, number);
    *out++ = ' ';
    if (date1 && count > 0) {
        // The count-th counted day from the first date on (the first date is the first).
        const long want = g_sums[first - g_first] + count;
        long lo = first - g_first + 1, hi = DaysFromCivil(kLastYear + 1, 1, 1) - g_first;
        while (lo < hi) {
            const long mid = (lo + hi) / 2;
            if (g_sums[mid] >= want)
                hi = mid;
            else
                lo = mid + 1;
        }
        out = PutText(out, field[1], length[1]);
        *out++ = ' ';
        out = PutNumber(out, count);
        *out++ = ' ';
        return PutDate(out, g_first + lo - 1);
    }
    if (date1 && date2 && last >= first) {
        out = PutText(out, field[1], length[1]);
        *out++ = ' ';
        out = PutNumber(out, g_sums[last - g_first + 1] - g_sums[first - g_first]);
        *out++ = ' ';
        return PutText(out, field[3], length[3]);
    }
    // Not the benchmark's lines: the fields, marked.
    out = PutText(out, field[1], length[1]);
    *out++ = ' ';
    out = PutNumber(out, count);
    *out++ = ' ';
    out = PutText(out, field[3], length[3]);
    return PutText(out, " -> Error", 9);
}

// Code page 1251's characters 0x80..0xFF (0 where it has none).
const unsigned short kHigh[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

bool InCp1251(unsigned long cp) {
    if (cp < 0x80 || (cp >= 0x0410 && cp <= 0x044F)) return true;
    for (unsigned short c : kHigh)
        if (c == cp) return true;
    return false;
}

// The first pass: NUL bytes and the encoding.
struct Check {
    bool nul = false, valid = true, beyond = false, foreign = false;
    int pending = 0;
    unsigned long cp = 0;
    unsigned char low = 0x80, high = 0xBF;

    void Feed(const unsigned char* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned char b = p[i];
            if (b < 0x80) {
                if (pending) valid = false, pending = 0;
                if (b == 0) nul = true;
                continue;
            }
            beyond = true;
            if (pending) {
                if (b < low || b > high) {
                    valid = false, pending = 0;
                    continue;
                }
                low = 0x80, high = 0xBF;
                cp = (cp << 6) | (b & 0x3F);
                if (--pending == 0 && !InCp1251(cp)) foreign = true;
                continue;
            }
            if (b >= 0xC2 && b <= 0xDF)
                pending = 1, cp = b & 0x1F;
            else if (b >= 0xE0 && b <= 0xEF) {
                pending = 2, cp = b & 0x0F;
                if (b == 0xE0) low = 0xA0;
                if (b == 0xED) high = 0x9F;
            } else if (b >= 0xF0 && b <= 0xF4) {
                pending = 3, cp = b & 0x07;
                if (b == 0xF0) low = 0x90;
                if (b == 0xF4) high = 0x8F;
            } else {
                valid = false;
            }
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: batch_plain DIR IN OUT\n");
        return 1;
    }
    const int in = ::open(argv[2], O_RDONLY);
    if (in < 0) {
        std::perror(argv[2]);
        return 1;
    }
    unsigned char* block = static_cast<unsigned char*>(std::malloc(kBlock));
    Check check;
    bool bom = false, started = false;
    for (ssize_t n; (n = ::read(in, block, kBlock)) > 0;) {
        const std::size_t skip =
            !started && n >= 3 && block[0] == 0xEF && block[1] == 0xBB && block[2] == 0xBF ? 3 : 0;
        bom = bom || skip > 0;  // the mark itself is no character of the text
        started = true;
        check.Feed(block + skip, static_cast<std::size_t>(n) - skip);
    }
    const bool utf8 = bom || (check.valid && check.pending == 0 && check.beyond);
    if (check.nul) {
        std::fprintf(stderr, "batch_plain: %s: not a text file\n", argv[2]);
        return 2;
    }
    if (utf8 && (!check.valid || check.pending || check.foreign)) {
        std::fprintf(stderr, "batch_plain: %s: not code page 1251 text in UTF-8\n", argv[2]);
        return 2;
    }
    BuildTable(argv[1]);
    const int out = ::open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) {
        std::perror(argv[3]);
        return 1;
    }
    ::lseek(in, 0, SEEK_SET);

    // Lines end at CR LF, CR or LF; a line is at most 1 MiB.
    char* result = static_cast<char*>(std::malloc(2 * kBlock + 4096));
    char* put = result;
    const auto flush = [&](bool all) {
        if (!all && put - result < static_cast<long>(kBlock)) return;
        if (::write(out, result, static_cast<std::size_t>(put - result)) != put - result)
            std::exit(1);
        put = result;
    };
    const char* heading = utf8 ? "================================\r\n"
                                 "N\xD0\xBF/\xD0\xBF|  \xD0\x94\xD0\xB0\xD1\x82\xD0\xB0"
                                 "1   |\xD0\x94\xD0\xBD\xD0\xB5\xD0\xB9|  \xD0\x94\xD0\xB0\xD1\x82"
                                 "\xD0\xB0"
                                 "2   |\r\n----+----------+----+-----------\r\n"
                               : "================================\r\n"
                                 "N\xEF/\xEF|  \xC4\xE0\xF2\xE0"
                                 "1   |\xC4\xED\xE5\xE9|  \xC4\xE0\xF2\xE0"
                                 "2   |\r\n----+----------+----+-----------\r\n";
    if (bom) put = PutText(put, "\xEF\xBB\xBF", 3);
    std::size_t held = 0, lines = 0;
    bool lastClosing = false, afterCr = false;
    char* text = reinterpret_cast<char*>(block);
    const auto line = [&](const char* s, std::size_t n) {
        if (lines++ == 0) {
            if (bom && n >= 3 && std::memcmp(s, "\xEF\xBB\xBF", 3) == 0) s += 3, n -= 3;
            if (n == 0 || s[0] != '=') put = PutText(put, heading, std::strlen(heading));
        }
        std::size_t k = 0;
        while (k < n && s[k] == ' ') ++k;
        if (k < n && s[k] >= '0' && s[k] <= '9') {
            put = CalcLine(put, s, n);
            lastClosing = false;
        } else {
            put = PutText(put, s, n);
            lastClosing = n > 0 && s[0] == '=';
        }
        put = PutText(put, "\r\n", 2);
        flush(false);
    };
    for (ssize_t n; (n = ::read(in, text + held, kBlock - held)) > 0 || held > 0;) {
        const std::size_t size = held + static_cast<std::size_t>(n > 0 ? n : 0);
        std::size_t start = 0;
        for (std::size_t i = 0; i < size; ++i) {
            if (text[i] != '\n' && text[i] != '\r') continue;
            if (text[i] == '\n' && afterCr && i == start) {
                afterCr = false;
                start = i + 1;
                continue;
            }
            line(text + start, i - start);
            afterCr = text[i] == '\r';
            start = i + 1;
        }
        if (n <= 0) {
            if (start < size) line(text + start, size - start);
            break;
        }
        held = size - start;
        std::memmove(text, text + start, held);
        if (held == kBlock) return 1;  // a line over 1 MiB
    }
    if (lines > 0 && !lastClosing) put = PutText(put, "================================\r\n", 34);
    flush(true);
    return ::close(out) == 0 ? 0 : 1;
}
