#include "service/evaluate.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "text/cp1251.h"

namespace kv {

namespace {

constexpr std::int64_t kMax32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kMin32 = std::numeric_limits<std::int32_t>::min();

bool Fits32(std::int64_t v) {
    return v >= kMin32 && v <= kMax32;
}

// Periods are worked in 64 bits: a protocol may hold any numbers, and the carries below are
// done by division so that a month count of a billion costs no more than one of thirteen.
struct Ymd64 {
    std::int64_t Y = 0, M = 0, D = 0;
};

Ymd64 Widen(const YmdPeriod& p) {
    return {p.Years, p.Months, p.Days};
}

// "while M > 12: M -= 12, Y += 1", in one step.
void CarryMonths(Ymd64& p) {
    if (p.M > 12) {
        const std::int64_t k = (p.M - 1) / 12;
        p.M -= 12 * k;
        p.Y += k;
    }
}

// "while D > 30: D -= 30, M += 1", in one step.
void CarryDays(Ymd64& p) {
    if (p.D > 30) {
        const std::int64_t k = (p.D - 1) / 30;
        p.D -= 30 * k;
        p.M += k;
    }
}

Ymd64 Add64(const Ymd64& a, const Ymd64& b) {
    Ymd64 r{a.Y + b.Y, a.M + b.M, 0};
    CarryMonths(r);
    r.D = a.D + b.D;
    CarryDays(r);
    CarryMonths(r);
    return r;
}

Ymd64 Sub64(Ymd64 a, const Ymd64& b) {
    if (a.D < b.D) {  // borrow a month of 30 days, and a year when no month is left
        a.D += 30;
        if (a.M <= 0) {
            a.M += 12;
            a.Y -= 1;
        }
        a.M -= 1;
    }
    Ymd64 r;
    r.D = a.D - b.D;
    if (b.M > a.M) {
        a.M += 12;
        a.Y -= 1;
    }
    r.M = a.M - b.M;
    r.Y = a.Y - b.Y;
    CarryDays(r);
    CarryMonths(r);
    return r;
}

bool Narrow(const Ymd64& p, YmdPeriod& out) {
    if (!Fits32(p.Y) || !Fits32(p.M) || !Fits32(p.D)) return false;
    out = YmdPeriod{static_cast<std::int32_t>(p.Y), static_cast<std::int32_t>(p.M),
                    static_cast<std::int32_t>(p.D)};
    return true;
}

YmdPeriod Wrap(const Ymd64& p) {
    return YmdPeriod{static_cast<std::int32_t>(p.Y), static_cast<std::int32_t>(p.M),
                     static_cast<std::int32_t>(p.D)};
}

YmdPeriod Magnitude(std::int32_t days) {
    return DaysToYmd(days < 0 ? -days : days);
}

// ---- the line's text, built by appending into one buffer (a protocol may have millions of
// lines: no temporary texts per line)

// value in decimal, padded on the left with pad to width, as IntToPadText writes it (a pad of
// zeros goes before the sign too: "0-5"). Made in a small buffer and appended at once.
void AppendPadded(std::string& out, std::int64_t value, int width, char pad) {
    char text[48];
    char* const end = text + sizeof text;
    char* p = end;
    std::uint64_t u =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    // The counts of a protocol fit in 32 bits, where division is cheaper.
    for (; u > 0xFFFFFFFFULL; u /= 10) *--p = static_cast<char>('0' + u % 10);
    auto small = static_cast<std::uint32_t>(u);
    do {
        *--p = static_cast<char>('0' + small % 10);
        small /= 10;
    } while (small != 0);
    if (value < 0) *--p = '-';
    while (end - p < width && p > text) *--p = pad;
    out.append(p, end);
}

// text padded on the left with blanks to width, as PadText does.
void AppendPaddedText(std::string& out, std::string_view text, std::size_t width) {
    if (text.size() < width) out.append(width - text.size(), ' ');
    out.append(text);
}

// The column form "   5/03/07" (YmdColumnText).
void AppendColumn(std::string& out, const YmdPeriod& p) {
    AppendPadded(out, p.Years, 4, ' ');
    out += '/';
    AppendPadded(out, p.Months, 2, '0');
    out += '/';
    AppendPadded(out, p.Days, 2, '0');
}

// "5/03/07" (YmdToText).
void AppendYmdText(std::string& out, const YmdPeriod& p) {
    AppendPadded(out, p.Years, 0, ' ');
    out += '/';
    AppendPadded(out, p.Months, 2, '0');
    out += '/';
    AppendPadded(out, p.Days, 2, '0');
}

// dd.mm.yyyy, or "00.00.0000" for a date that is none (ProtocolDateText).
void AppendDate(std::string& out, const Date& d) {
    if (CheckDate(d.Year, d.Month, d.Day) != kDateValid) {
        out += "00.00.0000";
        return;
    }
    AppendPadded(out, d.Day, 2, '0');
    out += '.';
    AppendPadded(out, d.Month, 2, '0');
    out += '.';
    AppendPadded(out, d.Year, 4, '0');
}

// FormatDateLine: " ", the number in 4, two blanks, the dates, the coefficient in 6, ":>".
void AppendDateLine(std::string& out, std::int32_t number, const Date& start, const Date& end,
                    std::string_view coefficient) {
    out += ' ';
    AppendPadded(out, number, 4, ' ');
    out += "  ";
    AppendDate(out, start);
    out += "  ";
    AppendDate(out, end);
    out += ' ';
    AppendPaddedText(out, coefficient, 6);
    out += ":>";
}

const std::string& RawDaysText() {
    static const std::string text = KV_TEXT(" из расчета дней=");
    return text;
}

// " [<length> из расчета дней=<raw>]" after a line whose coefficient is not 1 or -1.
void AppendRawBracket(std::string& out, const YmdPeriod& length, std::int32_t raw) {
    out += " [";
    AppendYmdText(out, length);
    out += RawDaysText();
    AppendPadded(out, raw, 0, ' ');
    out += ']';
}

std::string ColumnText(const YmdPeriod& p) {
    std::string text;
    AppendColumn(text, p);
    return text;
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

// The first kMost fields of text.
Fields SplitFields(std::string_view text, const SeparatorTable& separators) {
    Fields f;
    std::size_t i = 0;
    const std::size_t size = text.size();
    while (i < size && f.Count < Fields::kMost) {
        while (i < size && separators.Is[static_cast<unsigned char>(text[i])]) ++i;
        const std::size_t start = i;
        while (i < size && !separators.Is[static_cast<unsigned char>(text[i])]) ++i;
        if (i > start) f.Field[f.Count++] = text.substr(start, i - start);
    }
    return f;
}

bool ReadInt(const Fields& fields, int n, std::int32_t& value) {
    std::string_view field;
    return fields.Get(n, field) && ParseInt32(field, value);
}

std::int64_t DateKey(const Date& d) {
    return d.Year * 10000LL + d.Month * 100LL + d.Day;
}

// What a line is counted into: the totals, and in calendar order the added periods.
struct LineSink {
    ServiceMethod Method = ServiceMethod::Days365;
    ServiceTotals& Totals;
    PeriodOverlaps* Overlaps = nullptr;
};

// A date line: number, start date, end date, coefficient; whatever follows is an earlier result.
bool EvaluateDateLine(std::string_view text, const LineSink& sink, std::string& rebuilt) {
    const Fields fields = SplitFields(text, FieldSeparatorTable());
    std::int32_t number = 0;
    std::string_view startText, endText, coeffText;
    Date start, end;
    double coefficient = 0;
    if (!ReadInt(fields, 1, number) || !fields.Get(2, startText) || !fields.Get(3, endText) ||
        !fields.Get(4, coeffText) || !TextToDate(startText, start) || !TextToDate(endText, end) ||
        !ParseNumber(coeffText, &coefficient) || DateKey(end) < DateKey(start))
        return false;
    if (coefficient == 0) coefficient = 1.0;
    std::int32_t between = 0;
    const bool counted = DaysBetween(start, end, between);
    const std::int64_t raw = counted ? std::int64_t{between} + 1 : 0;
    std::int32_t weighted = 0;
    if (!WeightDays(raw, coefficient, weighted)) return false;
    rebuilt.clear();
    if (sink.Method == ServiceMethod::Calendar) {
        // The calendar length in 30-day amounts, weighted as the day count is (Order No. 585н,
        // point 21); a date before 1583 counts nothing, as its day count does not.
        YmdPeriod length;
        if (counted && !CalendarLength(start, end, length)) return false;
        std::int32_t amount = 0;
        if (!WeightDays(ThirtyDayAmount(length), coefficient, amount)) return false;
        if (!sink.Totals.CountAmount(weighted, amount)) return false;
        if (counted && coefficient > 0 && sink.Overlaps)
            sink.Overlaps->Add(number, DateToDayNumber(start), DateToDayNumber(end));
        AppendDateLine(rebuilt, number, start, end, coeffText);
        rebuilt += ' ';
        AppendPadded(rebuilt, weighted, 6, ' ');
        rebuilt += "  ";
        AppendColumn(rebuilt, AmountToYmd(amount));
        if (std::fabs(coefficient) != 1.0)
            AppendRawBracket(rebuilt, length, static_cast<std::int32_t>(raw));
        return true;
    }
    if (!sink.Totals.Count(weighted, Magnitude(weighted), coefficient > 0)) return false;
    AppendDateLine(rebuilt, number, start, end, coeffText);
    rebuilt += ' ';
    AppendPadded(rebuilt, weighted, 6, ' ');
    rebuilt += "  ";
    AppendColumn(rebuilt, DaysToYmd(weighted));
    if (std::fabs(coefficient) != 1.0) {
        const auto rawDays = static_cast<std::int32_t>(raw);
        AppendRawBracket(rebuilt, DaysToYmd(rawDays), rawDays);
    }
    return true;
}

// A ready period: "!" number, two date columns (kept as they are), coefficient (only its sign
// counts), an earlier day count, and years/months/days.
bool EvaluateReadyLine(std::string_view text, const LineSink& sink, std::string& rebuilt) {
    // The "!" reads as a blank: the fields start after it.
    const Fields fields = SplitFields(text.substr(1), FieldSeparatorTable());
    std::int32_t number = 0;
    std::string_view column1, column2, coeffText, period;
    double coefficient = 0;
    if (!ReadInt(fields, 1, number) || !fields.Get(2, column1) || !fields.Get(3, column2) ||
        !fields.Get(4, coeffText) || !ParseNumber(coeffText, &coefficient) ||
        !fields.Get(6, period))
        return false;
    static const SeparatorTable slash{'/'};
    const Fields parts = SplitFields(period, slash);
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
        if (!sink.Totals.CountAmount(add ? days : -days, add ? amount : -amount)) return false;
    } else if (!sink.Totals.Count(add ? days : -days, p, add)) {
        return false;
    }
    rebuilt.assign(1, '!');
    AppendPadded(rebuilt, number, 4, ' ');
    rebuilt += "  ";
    AppendPaddedText(rebuilt, column1, 10);
    rebuilt += "  ";
    AppendPaddedText(rebuilt, column2, 10);
    rebuilt += "   ";
    rebuilt += coeffText;
    rebuilt += ":> ";
    AppendPadded(rebuilt, days, 6, ' ');
    rebuilt += "  ";
    AppendColumn(rebuilt, p);
    return true;
}

// An unreadable date line loses what follows its ":>" and gets "  Error"; one without ":>"
// (a heading, a comment) stays as it is. The whole tail goes, however long, so that a second
// evaluation finds the same line.
std::string MarkDateLine(const std::string& stored) {
    const auto at = stored.find(":>");
    if (at == std::string::npos) return stored;
    return stored.substr(0, at + 2) + "  Error";
}

// The mark must never join what precedes it into one of the texts that the clean-up of the
// next evaluation deletes: a line ending in "<---" would become "<---->Error". A line that ends
// in "-" therefore gets a blank before the mark; the same line marked again finds the mark after
// that blank and keeps it.
std::string MarkReadyLine(const std::string& stored) {
    const auto at = stored.find("->Error");
    std::string marked = at == std::string::npos ? stored : stored.substr(0, at);
    if (!marked.empty() && marked.back() == '-') marked += ' ';
    return marked + "->Error";
}

// Lines written by an earlier evaluation (and any line of the user's that looks like them):
// the texts are looked for in the upper-case form of the line, without making that form.
struct UpperTable {
    unsigned char Up[256];
    UpperTable() {
        for (int c = 0; c < 256; ++c)
            Up[c] = static_cast<unsigned char>(UpCaseChar1251(static_cast<char>(c)));
    }
};

bool ContainsUpper(std::string_view line, const std::string& upper) {
    static const UpperTable table;
    if (line.size() < upper.size()) return false;
    const auto first = static_cast<unsigned char>(upper[0]);
    const std::size_t last = line.size() - upper.size();
    for (std::size_t i = 0; i <= last; ++i) {
        if (table.Up[static_cast<unsigned char>(line[i])] != first) continue;
        std::size_t k = 1;
        while (k < upper.size() && table.Up[static_cast<unsigned char>(line[i + k])] ==
                                       static_cast<unsigned char>(upper[k]))
            ++k;
        if (k == upper.size()) return true;
    }
    return false;
}

bool IsOldResultLine(std::string_view line) {
    static const std::string kResult = KV_TEXT("РЕЗУЛЬТАТ");
    static const std::string kNote = KV_TEXT("ВНИМАНИЕ! ЕСЛИ *");
    if (line.find("<----") != std::string_view::npos) return true;
    // Both texts start with a Cyrillic letter (bytes from 0xC0 on in either case): a line
    // without one, as every period line is, holds neither.
    if (std::none_of(line.begin(), line.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0xC0; }))
        return false;
    return ContainsUpper(line, kResult) || ContainsUpper(line, kNote);
}

}  // namespace

const CharSet& ProtocolFieldSeparators() {
    static const CharSet set{' ', ':', '>', '|'};
    return set;
}

YmdPeriod AddYmd(std::int32_t y1, std::int32_t m1, std::int32_t d1, std::int32_t y2,
                 std::int32_t m2, std::int32_t d2) {
    return Wrap(Add64({y1, m1, d1}, {y2, m2, d2}));
}

YmdPeriod SubYmd(std::int32_t y1, std::int32_t m1, std::int32_t d1, std::int32_t y2,
                 std::int32_t m2, std::int32_t d2) {
    return Wrap(Sub64({y1, m1, d1}, {y2, m2, d2}));
}

bool TryAddYmd(const YmdPeriod& a, const YmdPeriod& b, YmdPeriod& result) {
    return Narrow(Add64(Widen(a), Widen(b)), result);
}

bool TrySubYmd(const YmdPeriod& a, const YmdPeriod& b, YmdPeriod& result) {
    return Narrow(Sub64(Widen(a), Widen(b)), result);
}

bool WeightDays(std::int64_t raw, double coefficient, std::int32_t& weighted) {
    const double x = static_cast<double>(raw) * coefficient;
    if (!std::isfinite(x)) return false;
    const double below = std::floor(x);
    const double fraction = x - below;
    double r = below;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0)) r = below + 1;
    // Symmetric range, so that the magnitude of a weighted count is a count too.
    if (r > static_cast<double>(kMax32) || r < -static_cast<double>(kMax32)) return false;
    weighted = static_cast<std::int32_t>(r);
    return true;
}

bool ServiceTotals::CountAmount(std::int64_t days, std::int64_t amount) {
    const std::int64_t total = TotalDays + days;
    const std::int64_t sum = Amount + amount;
    if (!Fits32(total) || !Fits32(sum)) return false;
    TotalDays = static_cast<std::int32_t>(total);
    Amount = static_cast<std::int32_t>(sum);
    return true;
}

bool ServiceTotals::Count(std::int64_t days, const YmdPeriod& period, bool add) {
    const std::int64_t total = TotalDays + days;
    YmdPeriod ymd;
    if (!Fits32(total) ||
        !(add ? TryAddYmd(TotalYmd, period, ymd) : TrySubYmd(TotalYmd, period, ymd)))
        return false;
    TotalDays = static_cast<std::int32_t>(total);
    TotalYmd = ymd;
    return true;
}

const std::string& ProtocolSeparatorLine() {
    static const std::string line = "<--------------------------------------------------------->";
    return line;
}

std::string ProtocolResultLine(std::int32_t totalDays, const YmdPeriod& totalYmd) {
    return std::string(26, ' ') + KV_TEXT("РЕЗУЛЬТАТ :> ") + IntToPadText(totalDays, 6, ' ') +
           "  " + ColumnText(totalYmd) + " [" + YmdToText(DaysToYmd(totalDays)) +
           KV_TEXT(" из расчета дней=") + std::to_string(totalDays) + "]";
}

const std::string& ProtocolNoteLine() {
    static const std::string line =
        KV_TEXT("ВНИМАНИЕ! если * (звездочка) - первый символ, то эта строка не расчитывается");
    return line;
}

std::string CalendarResultLine(std::int32_t totalDays, std::int32_t amount) {
    return std::string(26, ' ') + KV_TEXT("РЕЗУЛЬТАТ :> ") + IntToPadText(totalDays, 6, ' ') +
           "  " + AmountColumnText(amount) + KV_TEXT(" [календарный порядок]");
}

namespace {
// rebuilt is a buffer kept between lines, so that a streamed protocol allocates nothing for its
// common lines.
void EvaluateKeptLine(std::string& stored, const LineSink& sink, std::string& rebuilt) {
    std::string_view text = stored;
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    const char first = text.empty() ? '*' : text.front();
    if (first == '\'' || first == '*' || first == ';') {
        // a comment or a line taken out of the count: left as it is
    } else if (first == '!') {
        if (EvaluateReadyLine(text, sink, rebuilt))
            stored.assign(rebuilt);
        else
            stored = MarkReadyLine(stored);
    } else {
        if (EvaluateDateLine(text, sink, rebuilt))
            stored.assign(rebuilt);
        else
            stored = MarkDateLine(stored);
    }
}
}  // namespace

bool EvaluateProtocolLine(std::string& line, ServiceTotals& totals) {
    if (IsOldResultLine(line)) return false;
    thread_local std::string rebuilt;
    EvaluateKeptLine(line, LineSink{ServiceMethod::Days365, totals, nullptr}, rebuilt);
    return true;
}

bool ProtocolEvaluator::Line(std::string& line) {
    anyLine_ = true;
    if (IsOldResultLine(line)) return false;
    EvaluateKeptLine(line, LineSink{method_, totals_, &overlaps_}, rebuilt_);
    return true;
}

std::vector<std::string> ProtocolEvaluator::ClosingLines() const {
    std::vector<std::string> lines;
    if (anyLine_) {
        lines.push_back(ProtocolSeparatorLine());
        if (method_ == ServiceMethod::Calendar) {
            lines.push_back(CalendarResultLine(totals_.TotalDays, totals_.Amount));
            // Both periods of a pair still count: which of them the person's length of service
            // takes is the clerk's decision.
            for (std::string& overlap : overlaps_.Lines()) lines.push_back(std::move(overlap));
            const std::string band = SickPayBandText(totals_.Amount);
            if (!band.empty()) lines.push_back("<---- " + band);
        } else {
            lines.push_back(ProtocolResultLine(totals_.TotalDays, totals_.TotalYmd));
        }
    }
    lines.push_back(ProtocolNoteLine());
    return lines;
}

ProtocolResult ProtocolEvaluator::Result() const {
    ProtocolResult result;
    result.Totals = totals_;
    result.DaysText = std::to_string(totals_.TotalDays);
    if (method_ == ServiceMethod::Calendar) {
        result.YmdText = AmountColumnText(totals_.Amount);
        if (anyLine_) result.BandText = SickPayBandText(totals_.Amount);
    } else {
        result.YmdText = ColumnText(totals_.TotalYmd);
    }
    return result;
}

ProtocolResult EvaluateProtocol(ServiceProtocol& protocol,
                                const ProtocolLineCallback& afterEachLine) {
    return EvaluateProtocol(protocol, ServiceMethod::Days365, afterEachLine);
}

ProtocolResult EvaluateProtocol(ServiceProtocol& protocol, ServiceMethod method,
                                const ProtocolLineCallback& afterEachLine) {
    const auto step = [&] {
        if (afterEachLine) afterEachLine();
    };
    ProtocolEvaluator evaluator(method);
    if (!protocol.empty()) {
        evaluator.NoteLines();
        ServiceProtocol kept;
        kept.reserve(protocol.size() + 3);
        for (auto& line : protocol) {
            if (!IsOldResultLine(line)) kept.push_back(std::move(line));
            step();
        }
        protocol = std::move(kept);
        for (auto& stored : protocol) {
            // Every line is kept now: Line only evaluates it.
            evaluator.Line(stored);
            step();
        }
    }
    for (std::string& line : evaluator.ClosingLines()) protocol.push_back(std::move(line));
    return evaluator.Result();
}

}  // namespace kv
