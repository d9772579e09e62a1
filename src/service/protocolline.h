#pragma once
// One line of the length-of-service protocol evaluated (protocolline.cpp): a date line or a
// ready period read by its fields and rebuilt with its day count and years/months/days, written
// with plain pointers into a buffer kept between lines, and counted into the totals.

#include <string>
#include <string_view>

#include "service/calendarorder.h"
#include "service/evaluate.h"

namespace kv::protocolline {

// What a line is counted into: the totals, and in calendar order the added periods.
struct LineSink {
    ServiceMethod Method = ServiceMethod::Days365;
    ServiceTotals& Totals;
    PeriodOverlaps* Overlaps = nullptr;
};

// A date line: number, start date, end date, coefficient; whatever follows is an earlier
// result. The rebuilt line is appended to out; false when the line cannot be read.
bool EvaluateDateLine(std::string_view stored, std::string_view text, const LineSink& sink,
                      std::string& rebuilt, std::string& out);
// A ready period: "!" number, two date columns (kept as they are), coefficient (only its sign
// counts), an earlier day count, and years/months/days. The rebuilt line is appended to out;
// false when the line cannot be read.
bool EvaluateReadyLine(std::string_view text, const LineSink& sink, std::string& rebuilt,
                       std::string& out);
// The column form "   5/03/07" (YmdColumnText).
std::string ColumnText(const YmdPeriod& p);

}  // namespace kv::protocolline
