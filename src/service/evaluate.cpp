// The length-of-service protocol evaluated line by line (one line is protocolline.cpp's): the
// lines an earlier evaluation wrote left out, an unreadable line marked, and the totals with the
// closing lines; also the period arithmetic on years/months/days that the worksheet batch
// shares.

#include "service/evaluate.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "service/protocolline.h"
#include "service/ymdwork.h"
#include "text/cp1251.h"

namespace kv {

using namespace ymdwork;
using protocolline::ColumnText;
using protocolline::EvaluateDateLine;
using protocolline::EvaluateReadyLine;
using protocolline::LineSink;

namespace {

// An unreadable date line loses what follows its ":>" and gets "  Error"; one without ":>"
// (a heading, a comment) stays as it is. The whole tail goes, however long, so that a second
// evaluation finds the same line.
void AppendMarkedDateLine(std::string_view stored, std::string& out) {
    const auto at = stored.find(":>");
    if (at == std::string_view::npos) {
        out += stored;
        return;
    }
    out += stored.substr(0, at + 2);
    out += "  Error";
}

// The mark must never join what precedes it into one of the texts that the clean-up of the
// next evaluation deletes: a line ending in "<---" would become "<---->Error". A line that ends
// in "-" therefore gets a blank before the mark; the same line marked again finds the mark after
// that blank and keeps it.
void AppendMarkedReadyLine(std::string_view stored, std::string& out) {
    const auto at = stored.find("->Error");
    const std::string_view kept = at == std::string_view::npos ? stored : stored.substr(0, at);
    out += kept;
    if (!kept.empty() && kept.back() == '-') out += ' ';
    out += "->Error";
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

// Whether the line holds a "<" or a byte from 0xC0 on (every Cyrillic letter): a line without
// either, as nearly every period line is, holds none of the texts below. Eight bytes at a time.
bool HasLessOrCyrillic(std::string_view line) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHigh = kOnes * 0x80;
    const auto word = [](const char* at) {
        std::uint64_t w;
        std::memcpy(&w, at, 8);
        const std::uint64_t less = w ^ (kOnes * '<');
        return (w & (w << 1) & kHigh) != 0 || ((less - kOnes) & ~less & kHigh) != 0;
    };
    const std::size_t size = line.size();
    if (size < 8) {
        for (const char c : line)
            if (c == '<' || static_cast<unsigned char>(c) >= 0xC0) return true;
        return false;
    }
    for (std::size_t i = 0; i + 8 <= size; i += 8)
        if (word(line.data() + i)) return true;
    // The last eight bytes, which may overlap the words already looked at.
    return word(line.data() + size - 8);
}

bool IsOldResultLine(std::string_view line) {
    static const std::string kResult = KV_TEXT("РЕЗУЛЬТАТ");
    static const std::string kNote = KV_TEXT("ВНИМАНИЕ! ЕСЛИ *");
    if (!HasLessOrCyrillic(line)) return false;
    if (line.find("<----") != std::string_view::npos) return true;
    // Both texts start with a Cyrillic letter (bytes from 0xC0 on in either case): a line
    // without one holds neither.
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
    return RoundWeighted(raw, coefficient, weighted);
}

bool ServiceTotals::CountAmount(std::int64_t days, std::int64_t amount) {
    return CountAmountInto(*this, days, amount);
}

bool ServiceTotals::Count(std::int64_t days, const YmdPeriod& period, bool add) {
    return CountInto(*this, days, period, add);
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
// Appends the evaluated form of stored to out and returns true, or returns false when the line
// stays as it is (a comment, a line taken out) and appends nothing. rebuilt is a buffer kept
// between lines, so that a streamed protocol allocates nothing for its common lines.
bool EvaluateLineInto(std::string_view stored, const LineSink& sink, std::string& rebuilt,
                      std::string& out) {
    std::string_view text = stored;
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    const char first = text.empty() ? '*' : text.front();
    if (first == '\'' || first == '*' || first == ';') return false;
    if (first == '!') {
        if (!EvaluateReadyLine(text, sink, rebuilt, out)) AppendMarkedReadyLine(stored, out);
    } else if (!EvaluateDateLine(stored, text, sink, rebuilt, out)) {
        AppendMarkedDateLine(stored, out);
    }
    return true;
}

// The same for a line kept as a text of its own.
void EvaluateKeptLine(std::string& stored, const LineSink& sink, std::string& rebuilt,
                      std::string& scratch) {
    scratch.clear();
    if (EvaluateLineInto(stored, sink, rebuilt, scratch)) stored.assign(scratch);
}
}  // namespace

bool EvaluateProtocolLine(std::string& line, ServiceTotals& totals) {
    if (IsOldResultLine(line)) return false;
    thread_local std::string rebuilt, scratch;
    EvaluateKeptLine(line, LineSink{ServiceMethod::Days365, totals, nullptr}, rebuilt, scratch);
    return true;
}

bool ProtocolEvaluator::Line(std::string& line) {
    anyLine_ = true;
    if (IsOldResultLine(line)) return false;
    EvaluateKeptLine(line, LineSink{method_, totals_, &overlaps_}, rebuilt_, scratch_);
    return true;
}

bool ProtocolEvaluator::Append(std::string_view line, std::string& out) {
    anyLine_ = true;
    if (IsOldResultLine(line)) return false;
    if (!EvaluateLineInto(line, LineSink{method_, totals_, &overlaps_}, rebuilt_, out)) out += line;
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
