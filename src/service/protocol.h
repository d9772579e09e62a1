#pragma once
// The length-of-service protocol: its lines, the two line formats an entry produces, the rules of
// one entry (two dates or a ready years/months/days period) and protocol files.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/date.h"
#include "text/cp1251.h"
#include "text/strings.h"

namespace kv {

// The lines of the protocol, code page 1251, as the user sees and edits them.
using ServiceProtocol = std::vector<std::string>;

// The column header and its separator line, as a fresh or cleared protocol starts.
const std::string& ProtocolHeaderLine();
const std::string& ProtocolHeaderSeparatorLine();
ServiceProtocol NewServiceProtocol();

// Separators of the three numbers of a typed ready period: blank , - . / : ; < = > \ _ | and ю.
const CharSet& PeriodEntrySeparators();

// Dates of a protocol line: dd.mm.yyyy. The year always has four digits (zero-padded), so that
// the date reads back as the same date even for a year below 1000.
std::string ProtocolDateText(const Date& date);

// " NNNN  dd.mm.yyyy  dd.mm.yyyy  coeff:>" with the number right-aligned in 4 and the
// coefficient in 6 (neither is ever cut).
std::string FormatDateLine(std::int32_t number, const Date& start, const Date& end,
                           std::string_view coefficient);
// "!NNNN  00.00.0000  00.00.0000  coeff:>      0  YYYY/MM/DD".
std::string FormatReadyPeriodLine(std::int32_t number, std::int32_t years, std::int32_t months,
                                  std::int32_t days, std::string_view coefficient);
// Years right-aligned in 4 with blanks, months and days with zeros to 2: "   5/03/07".
std::string YmdColumnText(std::int32_t years, std::int32_t months, std::int32_t days);

// What the user typed on the page for one period.
struct PeriodEntryInput {
    std::string Date1Text;     // start date, or the ready period
    std::string Date2Text;     // end date (not used for a ready period)
    bool ReadyPeriod = false;  // "гггг/мм/дд" ticked
    bool Subtract = false;     // "Вычесть" selected
    bool OneAndHalf = false;   // "Год за полтора" ticked (dates only)
};

enum class EntryField { None, Date1, Date2 };

// The outcome of one entry: either the line to append, or the message to show. In both cases
// Focus names the field that should get the focus (None: leave it where it is).
struct PeriodEntryResult {
    bool Ok = false;
    std::string Line;     // the new protocol line
    std::string Message;  // the error text
    EntryField Focus = EntryField::None;
    bool PrepareNext = false;  // a date period: Date1 becomes NextDate1 and Date2 is emptied
    std::string NextDate1;
};

// Checks one typed period and builds its line with the given number (the entry count plus 1).
// Never changes anything itself: the page appends the line and counts the entry when Ok.
PeriodEntryResult EnterPeriod(const PeriodEntryInput& input, std::int32_t number);

// Protocol files: code page 1251, or UTF-8 when the file's bytes say so (ReadTextFile); lines
// ended by CR LF (CR or LF alone also read). A protocol loaded from UTF-8 is saved back in it:
// the load gives the encoding, the save takes it. The write is atomic; on failure the reason is
// in error and nothing changes.
bool LoadProtocolFile(const std::string& path, ServiceProtocol& protocol, std::string& error,
                      TextEncoding* encoding = nullptr);
bool SaveProtocolFile(const std::string& path, const ServiceProtocol& protocol, std::string& error,
                      TextEncoding encoding = TextEncoding::Cp1251);

}  // namespace kv
