#pragma once
// The calculator's batch over a text file. Every data line of the file (a line whose first
// non-blank character is a digit: number, Date1, day count, Date2) is calculated with the
// calculator's own operations and replaced by its result line; the other lines pass through.
// A heading and a closing line frame the table, unless the file already has them (a result
// saved earlier), so a saved result can be calculated again as it stands.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "calculator/calc.h"
#include "calendar/date.h"

namespace kv {

// A data line in the usual form, read once as integers: Date1 as dd.mm.yyyy from 1583 on, and
// either a clean count of 1..999999999 days (a sign is dropped, as the batch drops it) that
// gives Date2, or no count (0 or not a whole number) and Date2 as dd.mm.yyyy from 1583 on, which
// gives the count. The texts are views of the line.
struct PlainBatchLine {
    bool Between = false;  // two dates and no count; otherwise a date and a count
    std::int32_t Number = 0;
    std::string_view Date1Text, Date2Text;  // Date2Text only when Between
    Date First, Last;                       // Last only when Between
    std::int32_t Count = 0;                 // the count's value without its sign (not when Between)
};

// The calculator that the batch fills line by line. The calculator page implements it with its
// own controls, so that their change handlers run as for typed input; kronvel-cli and the tests
// use FieldsBatchCalculator below.
class BatchCalculator {
  public:
    virtual ~BatchCalculator() = default;
    virtual void SetMode(int mode) = 0;
    virtual void SetDate1(const std::string& text) = 0;
    virtual void SetDayCount(const std::string& text) = 0;
    virtual void SetDate2(const std::string& text) = 0;
    virtual CalcFields Fields() const = 0;
    // CalculateDates in the selected mode with the rest-day rule and holiday switch in force.
    virtual CalcMessage Calculate() = 0;
    // A message that the calculation of one line reported; sourceLine counts the lines of the
    // input from 1. The batch goes on with the next line afterwards.
    virtual void ReportMessage(std::size_t sourceLine, const CalcMessage& message) = 0;
    // A line in the usual form calculated in one go, leaving the fields, the mode and the
    // result line as the step-by-step way above would: true with the result line appended to
    // out. False when this calculator leaves the line to the step-by-step way, having changed
    // nothing but what that way sets again (a line that reports a message goes that way).
    virtual bool CalculatePlain(const PlainBatchLine& line, std::string& out) {
        (void)line;
        (void)out;
        return false;
    }
    // Runs after every line and once at the end (the window lets pending events run here).
    virtual void LineDone() {}
};

// The calculator without a window: a CalcFields record, the page's choices and a holiday
// calendar. Messages go to the given callback (none: they are dropped).
class FieldsBatchCalculator final : public BatchCalculator {
  public:
    using MessageSink = std::function<void(std::size_t sourceLine, const CalcMessage& message)>;
    FieldsBatchCalculator(const CalcChoices& choices, kvCalendar& calendar,
                          MessageSink onMessage = {});

    void SetMode(int mode) override { choices_.Mode = mode; }
    void SetDate1(const std::string& text) override {
        SettleFields();
        fields_.Date1 = text;
    }
    void SetDayCount(const std::string& text) override {
        SettleFields();
        fields_.DayCount = text;
    }
    void SetDate2(const std::string& text) override {
        SettleFields();
        fields_.Date2 = text;
    }
    CalcFields Fields() const override {
        SettleFields();
        return fields_;
    }
    CalcMessage Calculate() override;
    void ReportMessage(std::size_t sourceLine, const CalcMessage& message) override;
    bool CalculatePlain(const PlainBatchLine& line, std::string& out) override;

    const CalcChoices& Choices() const { return choices_; }
    const CalcFields& CurrentFields() const {
        SettleFields();
        return fields_;
    }

  private:
    // Puts the fields of the last line calculated in one go into fields_.
    void SettleFields() const;

    CalcChoices choices_;
    kvCalendar& calendar_;
    MessageSink onMessage_;
    bool plainRule_;  // whether lines in the usual form can be calculated in one go
    unsigned plainFlags_;
    mutable CalcFields fields_;
    // The fields a line calculated in one go left, not yet in fields_.
    mutable bool plainPending_ = false;
    struct {
        bool Between = false;
        char Date1[10] = {}, Date2[10] = {}, Count[12] = {};
        unsigned char CountLength = 0;
    } plain_;
};

// The three heading lines and the closing line of a result table.
const std::vector<std::string>& BatchHeadingLines();
const std::string& BatchClosingLine();

// A line that the batch calculates: after trimming its blanks, it starts with a digit.
bool IsBatchDataLine(std::string_view line);

// The four fields of a data line, split at runs of blanks; a missing field is empty.
struct BatchLineFields {
    std::int32_t Number = 0;  // value of the leading digits of field 1 (at most 2147483647)
    std::string Date1;
    std::string DayCount = "0";  // absolute value of field 3 when a clean whole number, else 0
    std::string Date2;
};
BatchLineFields ReadBatchLine(std::string_view line);
// The line in the usual form; false for any other data line.
bool ReadPlainBatchLine(std::string_view line, PlainBatchLine& plain);
// The same into fields read before (their strings' room is used again).
void ReadBatchLine(std::string_view line, BatchLineFields& fields);

// The result line: number in 4, Date1, value of DayCount in 4, Date2, and " -> Error" when asked.
std::string BatchResultLine(std::int32_t number, const CalcFields& fields, bool error);
void AppendBatchResultLine(std::string& out, std::int32_t number, const CalcFields& fields,
                           bool error);

// Calculates every data line of the list in place, adds the heading and the closing line where
// they are missing, and returns the number of lines calculated. An empty list stays empty.
std::size_t CalcTextBatch(std::vector<std::string>& lines, BatchCalculator& calculator);

// The same batch over lines that come one at a time, for files of any size: the output lines
// for each input line are appended to a buffer, each followed by lineEnd, and only the closing
// line waits for the end. The output is the one CalcTextBatch gives for the same lines.
class TextBatchStream {
  public:
    TextBatchStream(BatchCalculator& calculator, std::string_view lineEnd);
    void Line(std::string_view line, std::string& out);
    // Adds the closing line where the last line is not one already.
    void Finish(std::string& out);
    std::size_t Calculated() const { return calculated_; }

  private:
    BatchCalculator& calculator_;
    std::string lineEnd_;
    std::size_t sourceLine_ = 0;
    std::size_t calculated_ = 0;
    bool lastClosing_ = false;
    BatchLineFields fields_;  // of the last data line
};

}  // namespace kv
