#include "calculator/textbatch.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "calendar/datetext.h"
#include "text/cp1251.h"
#include "text/strings.h"

namespace kv {

namespace {

constexpr char kBlank = ' ';

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A result table (or an earlier one saved from the results dialog) starts and ends with a line
// of equals signs; the line is looked at as read, blanks not removed.
bool StartsWithEquals(std::string_view line) {
    return !line.empty() && line.front() == '=';
}

// The first four fields of a line split at runs of blanks. The same fields as ExtractField with
// the blank as the only separator gives, found in one pass: a line can be very long.
std::array<std::string_view, 4> SplitFields(std::string_view line) {
    std::array<std::string_view, 4> fields{};
    std::size_t i = 0;
    for (auto& field : fields) {
        while (i < line.size() && line[i] == kBlank) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != kBlank) ++i;
        if (i == start) break;
        field = line.substr(start, i - start);
    }
    return fields;
}

// The value of the leading digits; a number too long for 32 bits stays at the largest value.
std::int32_t LeadingNumber(std::string_view text) {
    std::int64_t value = 0;
    for (char c : text) {
        if (!IsDigit(c)) break;
        value = value * 10 + (c - '0');
        if (value > INT32_MAX) return INT32_MAX;
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace

FieldsBatchCalculator::FieldsBatchCalculator(const CalcChoices& choices, kvCalendar& calendar,
                                             MessageSink onMessage)
    : choices_(choices), calendar_(calendar), onMessage_(std::move(onMessage)) {}

CalcMessage FieldsBatchCalculator::Calculate() {
    return CalculateDates(fields_, choices_, calendar_);
}

void FieldsBatchCalculator::ReportMessage(std::size_t sourceLine, const CalcMessage& message) {
    if (onMessage_) onMessage_(sourceLine, message);
}

const std::vector<std::string>& BatchHeadingLines() {
    static const std::vector<std::string> kHeading = {
        std::string(32, '='),
        KV_TEXT("Nп/п|  Дата1   |Дней|  Дата2   |"),
        "----+----------+----+-----------",
    };
    return kHeading;
}

const std::string& BatchClosingLine() {
    static const std::string kClosing(32, '=');
    return kClosing;
}

bool IsBatchDataLine(std::string_view line) {
    const auto first = line.find_first_not_of(kBlank);
    return first != std::string_view::npos && IsDigit(line[first]);
}

BatchLineFields ReadBatchLine(std::string_view line) {
    BatchLineFields out;
    ReadBatchLine(line, out);
    return out;
}

void ReadBatchLine(std::string_view line, BatchLineFields& out) {
    const auto fields = SplitFields(line);
    out.Number = LeadingNumber(fields[0]);
    out.Date1.assign(fields[1]);
    out.Date2.assign(fields[3]);
    // A clean whole number only: "12.5" or "10d" leave the count at 0.
    if (std::int32_t count = 0; ParseInt32(fields[2], count)) {
        char digits[24];
        const auto [end, ec] = std::to_chars(digits, digits + sizeof digits,
                                             std::llabs(static_cast<long long>(count)));
        out.DayCount.assign(digits, end);
    } else {
        out.DayCount.assign(1, '0');
    }
}

std::string BatchResultLine(std::int32_t number, const CalcFields& fields, bool error) {
    std::string line;
    line.reserve(fields.Date1.size() + fields.Date2.size() + 32);
    AppendBatchResultLine(line, number, fields, error);
    return line;
}

namespace {

// A whole number right-aligned in four places (more when it needs them), as IntToPadText writes
// it, straight into the line.
void AppendPadded4(std::string& out, std::int32_t value) {
    char digits[16];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    const auto length = static_cast<std::size_t>(end - digits);
    if (length < 4) out.append(4 - length, kBlank);
    out.append(digits, length);
}

}  // namespace

void AppendBatchResultLine(std::string& out, std::int32_t number, const CalcFields& fields,
                           bool error) {
    AppendPadded4(out, number);
    out += kBlank;
    out += fields.Date1;
    out += kBlank;
    AppendPadded4(out, DayCountValue(fields.DayCount));
    out += kBlank;
    out += fields.Date2;
    if (error) out += " -> Error";
}

namespace {

// Calculates one data line and appends its result line to out; true when it ran a calculation.
bool CalcDataLine(std::string_view line, std::size_t sourceLine, BatchCalculator& calculator,
                  BatchLineFields& in, std::string& out) {
    ReadBatchLine(line, in);
    calculator.SetMode(cmDate2);
    calculator.SetDate1(in.Date1);
    calculator.SetDate2(in.Date2);
    calculator.SetDayCount(in.DayCount);

    // Which value the line asks for follows from what it gives: a valid Date1 with a
    // count gives Date2, two valid dates without a count give the count, a valid Date2
    // with a count gives Date1. A lone date is copied across and marked.
    const bool date1 = IsDateText(in.Date1);
    const bool date2 = IsDateText(in.Date2);
    const bool counted = DayCountValue(in.DayCount) > 0;
    bool run = false;
    bool error = false;
    if (date1 && counted) {
        run = true;
    } else if (date1 && date2) {
        calculator.SetMode(cmDays);
        run = true;
    } else if (date1) {
        calculator.SetDate2(in.Date1);
        error = true;
    } else if (date2 && counted) {
        calculator.SetMode(cmDate1);
        run = true;
    } else if (date2) {
        calculator.SetDate1(in.Date2);
        error = true;
    } else {
        error = true;
    }
    if (run) {
        if (const CalcMessage message = calculator.Calculate())
            calculator.ReportMessage(sourceLine, message);
    }
    AppendBatchResultLine(out, in.Number, calculator.Fields(), error);
    return run;
}

}  // namespace

std::size_t CalcTextBatch(std::vector<std::string>& lines, BatchCalculator& calculator) {
    if (lines.empty()) return 0;
    std::size_t headingLines = 0;
    if (!StartsWithEquals(lines.front())) {
        const auto& heading = BatchHeadingLines();
        lines.insert(lines.begin(), heading.begin(), heading.end());
        headingLines = heading.size();
    }
    calculator.SetMode(cmDate2);
    std::size_t calculated = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string& line = lines[i];
        if (IsBatchDataLine(line)) {
            std::string result;
            BatchLineFields fields;
            if (CalcDataLine(line, i + 1 - headingLines, calculator, fields, result)) ++calculated;
            line = std::move(result);
        }
        calculator.LineDone();
    }
    if (!StartsWithEquals(lines.back())) lines.push_back(BatchClosingLine());
    calculator.LineDone();
    return calculated;
}

TextBatchStream::TextBatchStream(BatchCalculator& calculator, std::string_view lineEnd)
    : calculator_(calculator), lineEnd_(lineEnd) {}

void TextBatchStream::Line(std::string_view line, std::string& out) {
    if (sourceLine_++ == 0) {
        if (!StartsWithEquals(line)) {
            for (const auto& heading : BatchHeadingLines()) {
                out += heading;
                out += lineEnd_;
            }
        }
        calculator_.SetMode(cmDate2);
    }
    if (IsBatchDataLine(line)) {
        if (CalcDataLine(line, sourceLine_, calculator_, fields_, out)) ++calculated_;
        lastClosing_ = false;
    } else {
        out += line;
        lastClosing_ = StartsWithEquals(line);
    }
    out += lineEnd_;
    calculator_.LineDone();
}

void TextBatchStream::Finish(std::string& out) {
    if (sourceLine_ == 0) return;
    if (!lastClosing_) {
        out += BatchClosingLine();
        out += lineEnd_;
    }
    calculator_.LineDone();
}

}  // namespace kv
