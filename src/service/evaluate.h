#pragma once
// Evaluating the length-of-service protocol: every line is read again by its fields, rebuilt
// with its day count and years/months/days, and the totals are appended. Also the period
// arithmetic on years/months/days (365-day years, 30-day months) that the worksheet batch
// shares.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/datetext.h"
#include "service/calendarorder.h"
#include "service/protocol.h"

namespace kv {

// Separators of the fields of a protocol line: blank : > |.
const CharSet& ProtocolFieldSeparators();

// Y1/M1/D1 + Y2/M2/D2; a month count above 12 and a day count above 30 are carried (exactly 12
// and exactly 30 are not). The arithmetic is exact; a result outside 32 bits wraps, use
// TryAddYmd to find out.
YmdPeriod AddYmd(std::int32_t y1, std::int32_t m1, std::int32_t d1, std::int32_t y2,
                 std::int32_t m2, std::int32_t d2);
// The first period less the second, borrowing 30 days and 12 months where needed. A larger
// second period gives negative years.
YmdPeriod SubYmd(std::int32_t y1, std::int32_t m1, std::int32_t d1, std::int32_t y2,
                 std::int32_t m2, std::int32_t d2);
// The same, false when a part of the result does not fit in 32 bits (result untouched).
bool TryAddYmd(const YmdPeriod& a, const YmdPeriod& b, YmdPeriod& result);
bool TrySubYmd(const YmdPeriod& a, const YmdPeriod& b, YmdPeriod& result);

// raw × coefficient rounded to the nearest whole number, halves to the even neighbour
// (2.5 -> 2, 3.5 -> 4, -46.5 -> -46). False when the result does not fit in 32 bits.
bool WeightDays(std::int64_t raw, double coefficient, std::int32_t& weighted);

// The running totals of an evaluation (and of one person in the worksheet batch).
struct ServiceTotals {
    std::int32_t TotalDays = 0;
    YmdPeriod TotalYmd;
    // In calendar order: the signed sum of the periods' 30-day amounts, in place of TotalYmd.
    std::int32_t Amount = 0;

    // Adds days to TotalDays and adds (add true) or subtracts period to or from TotalYmd.
    // Either both totals change or, when one would leave 32 bits, neither does and false is
    // returned.
    bool Count(std::int64_t days, const YmdPeriod& period, bool add);
    // Calendar order: adds days to TotalDays and amount to Amount, both or neither.
    bool CountAmount(std::int64_t days, std::int64_t amount);
};

// The texts the evaluation shows in the page's result fields.
struct ProtocolResult {
    ServiceTotals Totals;
    std::string DaysText;  // TotalDays in decimal
    std::string YmdText;   // TotalYmd (calendar order: Amount) in the column form, "   6/08/10"
    // Calendar order: the sick-pay band of the total without its "<---- "; empty for the
    // 365/30 method, a negative total and an empty protocol.
    std::string BandText;
};

// Called after every line of both walks over the protocol (the clean-up and the evaluation),
// so that a window can let its pending events run.
using ProtocolLineCallback = std::function<void()>;

// Evaluates the protocol in place: removes the separator, result and note lines of an earlier
// evaluation, rebuilds every readable period line with its results, marks unreadable ones with
// "  Error" or "->Error", and appends the separator, result and note lines. Never stops early;
// evaluating the result again gives the same protocol.
ProtocolResult EvaluateProtocol(ServiceProtocol& protocol,
                                const ProtocolLineCallback& afterEachLine = {});
// The same with either method. In calendar order a date line shows its weighted 30-day amount,
// a ready period counts 360 x years + 30 x months + days, and after the result line come the
// lines of the periods that share days and the sick-pay band of the total; the day counts and
// TotalDays are those of the 365/30 method.
ProtocolResult EvaluateProtocol(ServiceProtocol& protocol, ServiceMethod method,
                                const ProtocolLineCallback& afterEachLine = {});

// An evaluation one line at a time, for callers that stream a protocol (kronvel-cli): Line for
// each line in order, then the closing lines. In calendar order the added periods are kept for
// the overlap lines (three numbers a period); nothing else is held.
class ProtocolEvaluator {
  public:
    explicit ProtocolEvaluator(ServiceMethod method = ServiceMethod::Days365) : method_(method) {}
    // False for a line that an earlier evaluation added (it is dropped); otherwise the line is
    // evaluated in place and its period counted.
    bool Line(std::string& line);
    // The same for a line that is only read: its evaluated form (or the line itself, when it
    // stays as it is) is appended to out, and true returned; false and nothing appended for a
    // line that an earlier evaluation added.
    bool Append(std::string_view line, std::string& out);
    // The protocol had lines, though none reached Line (a caller that cleans up first).
    void NoteLines() { anyLine_ = true; }
    // The separator and the result line when any line was given (in calendar order then the
    // overlap lines and the band line), and always the note line.
    std::vector<std::string> ClosingLines() const;
    const ServiceTotals& Totals() const { return totals_; }
    // The texts of the page's result fields.
    ProtocolResult Result() const;

  private:
    ServiceMethod method_;
    ServiceTotals totals_;
    PeriodOverlaps overlaps_;
    bool anyLine_ = false;
    std::string rebuilt_;  // the line being rebuilt, kept for the next one
    std::string scratch_;  // Line's result before it replaces the line
};

// One line of that evaluation, for callers that stream a protocol: false for a line that an
// earlier evaluation added (it is dropped); otherwise the line is evaluated in place and its
// period counted in totals. A protocol that had any line at all ends with the separator and
// the result line, and every protocol with the note line.
bool EvaluateProtocolLine(std::string& line, ServiceTotals& totals);

// The three lines that close an evaluated protocol.
const std::string& ProtocolSeparatorLine();
std::string ProtocolResultLine(std::int32_t totalDays, const YmdPeriod& totalYmd);
std::string CalendarResultLine(std::int32_t totalDays, std::int32_t amount);
const std::string& ProtocolNoteLine();

}  // namespace kv
