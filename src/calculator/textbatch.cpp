#include "calculator/textbatch.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

// "dd.mm.yyyy", a valid date from 1583 on: what both date readers take in the usual form.
bool ReadPlainDate(std::string_view t, Date& date) {
    if (t.size() != 10 || t[2] != '.' || t[5] != '.') return false;
    const auto digit = [&t](std::size_t i) { return static_cast<unsigned>(t[i] - '0'); };
    const bool digits = (digit(0) <= 9) & (digit(1) <= 9) & (digit(3) <= 9) & (digit(4) <= 9) &
                        (digit(6) <= 9) & (digit(7) <= 9) & (digit(8) <= 9) & (digit(9) <= 9);
    if (!digits) return false;
    const int day = static_cast<int>(digit(0) * 10 + digit(1));
    const int month = static_cast<int>(digit(3) * 10 + digit(4));
    const int year = static_cast<int>(digit(6) * 1000 + digit(7) * 100 + digit(8) * 10 + digit(9));
    if (year < GregorianFirstYear || month < 1 || month > 12 || day < 1 ||
        day > MonthLength(year, month))
        return false;
    date = Date{static_cast<u16>(year), static_cast<u16>(month), static_cast<u16>(day)};
    return true;
}

// Writes "dd.mm.yyyy" of a date of the years 1000..9999.
char* PutDate(char* p, const Date& date) {
    const unsigned d = date.Day, m = date.Month, y = date.Year;
    *p++ = static_cast<char>('0' + d / 10);
    *p++ = static_cast<char>('0' + d % 10);
    *p++ = '.';
    *p++ = static_cast<char>('0' + m / 10);
    *p++ = static_cast<char>('0' + m % 10);
    *p++ = '.';
    *p++ = static_cast<char>('0' + y / 1000);
    *p++ = static_cast<char>('0' + y / 100 % 10);
    *p++ = static_cast<char>('0' + y / 10 % 10);
    *p++ = static_cast<char>('0' + y % 10);
    return p;
}

// A whole number (not negative) right-aligned in four places, more when it needs them.
char* PutPadded4(char* p, std::uint32_t value) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int pad = 4 - n; pad > 0; --pad) *p++ = kBlank;
    while (n > 0) *p++ = digits[--n];
    return p;
}

char* PutText(char* p, std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

// The serial number of 31.12.9999, the last day a result may fall on.
constexpr DayNumber kLastDayNumber = DateToDayNumber(Date{9999, 12, 31});

}  // namespace

bool ReadPlainBatchLine(std::string_view line, PlainBatchLine& plain) {
    // The fields as SplitFields finds them, the dates taken as ten characters that must end
    // their field.
    std::size_t i = 0;
    const std::size_t size = line.size();
    const auto skipBlanks = [&] {
        while (i < size && line[i] == kBlank) ++i;
    };
    const auto field = [&] {
        skipBlanks();
        const std::size_t start = i;
        while (i < size && line[i] != kBlank) ++i;
        return line.substr(start, i - start);
    };
    const auto date = [&](Date& d, std::string_view& text) {
        skipBlanks();
        if (size - i < 10 || (size - i > 10 && line[i + 10] != kBlank)) return false;
        text = line.substr(i, 10);
        i += 10;
        return ReadPlainDate(text, d);
    };
    const std::string_view number = field();
    if (!date(plain.First, plain.Date1Text)) return false;
    std::int32_t count = 0;
    if (ParseInt32(field(), count) && count != 0) {
        // A count gives Date2, whatever Date2 says; its sign is dropped. Longer counts are
        // cleaned and checked against the years the step-by-step way.
        if (count < -999999999 || count > 999999999) return false;
        plain.Between = false;
        plain.Count = count < 0 ? -count : count;
    } else {
        if (!date(plain.Last, plain.Date2Text)) return false;
        plain.Between = true;
        plain.Count = 0;
    }
    plain.Number = LeadingNumber(number);
    return true;
}

FieldsBatchCalculator::FieldsBatchCalculator(const CalcChoices& choices, kvCalendar& calendar,
                                             MessageSink onMessage)
    : choices_(choices),
      calendar_(calendar),
      onMessage_(std::move(onMessage)),
      // The counted days of CalculateDates; every day without holidays goes the other way.
      plainRule_(choices.Rule >= rrAllDays && choices.Rule <= rrNoWeekends &&
                 (choices.Rule != rrAllDays || choices.WithoutHolidays)),
      plainFlags_(SkipFlagsFor(choices.Rule, choices.WithoutHolidays)) {}

void FieldsBatchCalculator::SettleFields() const {
    if (!plainPending_) return;
    plainPending_ = false;
    const std::string_view date1(plain_.Date1, 10), date2(plain_.Date2, 10),
        count(plain_.Count, plain_.CountLength);
    fields_.Date1.assign(date1);
    fields_.DayCount.assign(count);
    fields_.Date2.assign(date2);
    fields_.Result.assign(plain_.Between ? count : date2);
}

CalcMessage FieldsBatchCalculator::Calculate() {
    SettleFields();
    return CalculateDates(fields_, choices_, calendar_);
}

bool FieldsBatchCalculator::CalculatePlain(const PlainBatchLine& line, std::string& out) {
    if (!plainRule_) return false;
    const Date& first = line.First;
    char text[64];
    char* p = PutPadded4(text, static_cast<std::uint32_t>(line.Number));
    *p++ = kBlank;
    p = PutText(p, line.Date1Text);
    *p++ = kBlank;
    char* count = p;
    std::string_view date2;
    if (!line.Between) {
        // Past the last day even if every day counted: the step-by-step way reports it.
        if (line.Count - 1 > kLastDayNumber - DateToDayNumber(first)) return false;
        Date last;
        if (!calendar_.AddDaysSkipping(plainFlags_, first.Year, first.Month, first.Day, line.Count,
                                       last) ||
            last.Year < 1000 || last.Year > 9999 ||
            CheckDate(last.Year, last.Month, last.Day) != kDateValid)
            return false;
        p = PutPadded4(p, static_cast<std::uint32_t>(line.Count));
        *p++ = kBlank;
        date2 = std::string_view(p, 10);
        p = PutDate(p, last);
    } else {
        const Date& last = line.Last;
        if (DateToDayNumber(last) < DateToDayNumber(first)) return false;
        std::int64_t days = 0;
        if (!calendar_.CountCountedDays(plainFlags_, first.Year, first.Month, first.Day, last.Year,
                                        last.Month, last.Day, days) ||
            days < 0 || days > INT32_MAX)
            return false;
        p = PutPadded4(p, static_cast<std::uint32_t>(days));
        *p++ = kBlank;
        date2 = line.Date2Text;
        p = PutText(p, date2);
    }
    out.append(text, static_cast<std::size_t>(p - text));
    // The fields as the step-by-step way leaves them, set when they are asked for.
    choices_.Mode = line.Between ? cmDays : cmDate2;
    plainPending_ = true;
    plain_.Between = line.Between;
    std::memcpy(plain_.Date1, line.Date1Text.data(), 10);
    std::memcpy(plain_.Date2, date2.data(), 10);
    while (*count == kBlank) ++count;
    const auto length = static_cast<std::size_t>(std::find(count, p, kBlank) - count);
    std::memcpy(plain_.Count, count, length);
    plain_.CountLength = static_cast<unsigned char>(length);
    return true;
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
    if (PlainBatchLine plain;
        ReadPlainBatchLine(line, plain) && calculator.CalculatePlain(plain, out))
        return true;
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
