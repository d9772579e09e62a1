/*
 * Turns what was typed for one period into a fixed-width protocol line, or into a message plus the
 * field to return to. EnterPeriod trims the first text and hands it to the ready-period or the
 * two-date branch; each checks its input before it formats a line. The line and column formatters
 * are shared layout: the evaluation later reads these lines back by field and position. Nothing is
 * kept between calls, so the caller supplies the line number and appends the line itself. Loading
 * and saving pass whole protocols to the text file functions.
 */
#include "service/protocol.h"

#include "calendar/datetext.h"
#include "text/cp1251.h"
#include "text/textfile.h"

namespace kv {

namespace {

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Ok stays false and Line empty, so a caller has only the message and the focus to act on.
PeriodEntryResult Failure(std::string message, EntryField focus) {
    PeriodEntryResult r;
    r.Message = std::move(message);
    r.Focus = focus;
    return r;
}

// A typed date is taken only when both readers agree on it: the validity test alone lets
// through forms (text after the tenth character, a signed day) that would not read back.
bool ReadTypedDate(const std::string& text, Date& date) {
    return IsDateText(text) && TextToDate(text, date);
}

// Reads the first three fields and ignores anything after them. The minus is a separator here, so
// "5-03-07" gives 5, 3, 7 and a leading minus does not make the years negative.
PeriodEntryResult EnterReadyPeriod(const std::string& text, bool subtract, std::int32_t number) {
    std::int32_t values[3] = {0, 0, 0};
    std::string field;
    for (int n = 1; n <= 3; ++n) {
        if (!ExtractField(PeriodEntrySeparators(), text, n, field) ||
            !ParseInt32(field, values[n - 1]))
            return Failure(
                KV_TEXT("Бестолочь! Это=") + Quoted(text) + KV_TEXT(" НЕ корректные Данные !"),
                EntryField::Date1);
    }
    const auto [years, months, days] = values;
    // Exactly 12 months and exactly 30 days pass, matching the period arithmetic, which carries
    // only above those counts.
    if (months > 12)
        return Failure(KV_TEXT("Темнота! Кол-во месяцев - не корректно !"), EntryField::Date1);
    if (days > 30)
        return Failure(KV_TEXT("Темнота! Кол-во дней - не корректно !"), EntryField::Date1);
    PeriodEntryResult r;
    r.Ok = true;
    // Only the sign varies for a ready period: OneAndHalf has no effect on this branch.
    r.Line = FormatReadyPeriodLine(number, years, months, days, subtract ? "-1.0" : "+1.0");
    return r;
}

PeriodEntryResult EnterDatePeriod(const std::string& startText, const PeriodEntryInput& input,
                                  std::int32_t number) {
    const auto badDate = [](const std::string& text, EntryField focus) {
        return Failure(KV_TEXT("Бестолочь! Это=") + Quoted(text) + KV_TEXT(" НЕ корректная Дата !"),
                       focus);
    };
    Date start, end;
    if (!ReadTypedDate(startText, start)) return badDate(startText, EntryField::Date1);
    const std::string endText = TrimmedCopy(input.Date2Text);
    if (!ReadTypedDate(endText, end)) return badDate(endText, EntryField::Date2);
    // Puts dates in calendar order as plain numbers: 31.12.2000 gives 20001231, below 20010101 for
    // the next day.
    const auto key = [](const Date& d) { return d.Year * 10000L + d.Month * 100L + d.Day; };
    // Equal dates pass and stand for one day, since the evaluation counts both ends.
    if (key(end) < key(start))
        return Failure(KV_TEXT("Бестолочь! Вероятно перепутаны Начальная и Конечная Даты !!!"),
                       EntryField::Date1);
    std::string coefficient = input.Subtract ? "-1." : "+1.";
    coefficient += input.OneAndHalf ? "5" : "0";
    PeriodEntryResult r;
    r.Ok = true;
    r.Line = FormatDateLine(number, start, end, coefficient);
    r.Focus = EntryField::Date1;
    r.PrepareNext = true;
    Date next;
    // The next period is offered from the day after this one, so 31.12.2000 leads to 01.01.2001;
    // if that day cannot be formed, the end date itself is offered.
    r.NextDate1 = ProtocolDateText(AddDays(end, 1, next) ? next : end);
    return r;
}

}  // namespace

const std::string& ProtocolHeaderLine() {
    static const std::string line =
        KV_TEXT("|Nп/п|   Дата1   |   Дата2   |Коэфф.|   Дней | Лет/Мес/Дней");
    return line;
}

const std::string& ProtocolHeaderSeparatorLine() {
    static const std::string line = "|----+-----------+-----------+------+--------+-------------";
    return line;
}

ServiceProtocol NewServiceProtocol() {
    return {ProtocolHeaderLine(), ProtocolHeaderSeparatorLine()};
}

const CharSet& PeriodEntrySeparators() {
    static const CharSet set{' ', ',', '-', '.',  '/', ':', ';',
                             '<', '=', '>', '\\', '_', '|', 0xFE};
    return set;
}

std::string ProtocolDateText(const Date& date) {
    if (CheckDate(date.Year, date.Month, date.Day) != kDateValid) return "00.00.0000";
    return IntToZeroText(date.Day, 2) + "." + IntToZeroText(date.Month, 2) + "." +
           IntToZeroText(date.Year, 4);
}

// Number 1 with "+1.0" gives "    1  01.01.2000  31.12.2000   +1.0:>". The evaluation has a quick
// reading tied to these exact blanks and copies such a start unchanged, so the two layouts must
// change together.
std::string FormatDateLine(std::int32_t number, const Date& start, const Date& end,
                           std::string_view coefficient) {
    std::string coeff(coefficient);
    PadText(coeff, ' ', 6, false);
    std::string line(1, ' ');
    line += IntToPadText(number, 4, ' ');
    line += "  ";
    line += ProtocolDateText(start);
    line += "  ";
    line += ProtocolDateText(end);
    line += ' ';
    line += coeff;
    line += ":>";
    return line;
}

std::string YmdColumnText(std::int32_t years, std::int32_t months, std::int32_t days) {
    return IntToPadText(years, 4, ' ') + "/" + IntToZeroText(months, 2) + "/" +
           IntToZeroText(days, 2);
}

std::string FormatReadyPeriodLine(std::int32_t number, std::int32_t years, std::int32_t months,
                                  std::int32_t days, std::string_view coefficient) {
    std::string coeff(coefficient);
    PadText(coeff, ' ', 6, false);
    std::string line(1, '!');
    line += IntToPadText(number, 4, ' ');
    line += "  00.00.0000  00.00.0000 ";
    line += coeff;
    line += ":>";
    // This zero holds the place of the day count. The evaluation takes years/months/days from the
    // sixth field, so without it the period would move to the fifth and the line would not be
    // read.
    line += IntToPadText(0, 7, ' ');
    line += "  ";
    line += YmdColumnText(years, months, days);
    return line;
}

PeriodEntryResult EnterPeriod(const PeriodEntryInput& input, std::int32_t number) {
    const std::string text = TrimmedCopy(input.Date1Text);
    // Tested after trimming, so an entry of blanks alone gets this message too.
    if (text.empty()) return Failure(KV_TEXT("А где-же данные ?"), EntryField::Date1);
    return input.ReadyPeriod ? EnterReadyPeriod(text, input.Subtract, number)
                             : EnterDatePeriod(text, input, number);
}

bool LoadProtocolFile(const std::string& path, ServiceProtocol& protocol, std::string& error,
                      TextEncoding* encoding) {
    TextFileLines text;
    if (!ReadTextFile(path, text, error)) return false;
    // Reached only after a successful read, so a failed load leaves the caller's protocol and
    // encoding as they were.
    protocol = std::move(text.Lines);
    if (encoding) *encoding = text.Encoding;
    return true;
}

bool SaveProtocolFile(const std::string& path, const ServiceProtocol& protocol, std::string& error,
                      TextEncoding encoding) {
    return WriteTextFile(path, protocol, encoding, error);
}

}  // namespace kv
