#include "calculator/term.h"

#include "calendar/datetext.h"
#include "text/cp1251.h"
#include "text/strings.h"

namespace kv {

namespace {

bool AllDigits(const std::string& field) {
    if (field.empty()) return false;
    for (char c : field)
        if (c < '0' || c > '9') return false;
    return true;
}

// Whether a day is a working day under the flags: the day count of that one day.
bool IsWorkingDay(unsigned flags, const Date& day, kvCalendar& calendar, bool& working) {
    std::int64_t count = 0;
    if (!calendar.CountCountedDays(flags, day.Year, day.Month, day.Day, day.Year, day.Month,
                                   day.Day, count))
        return false;
    working = count == 1;
    return true;
}

}  // namespace

TermLengthRead ReadTermLength(std::string_view text, YmdPeriod& length) {
    std::string t = TrimmedCopy(text);
    TrimCharSet(PeriodSeparators(), t);
    std::string fields[4];
    int count = 0;
    while (count < 4 && ExtractField(PeriodSeparators(), t, count + 1, fields[count])) ++count;
    if (count == 0 || count > 3) return TermLengthRead::BadForm;
    std::int32_t values[3] = {0, 0, 0};
    bool tooLarge = false;
    for (int i = 0; i < count; ++i) {
        if (!AllDigits(fields[i])) return TermLengthRead::BadForm;
        if (!ParseInt32(fields[i], values[i])) tooLarge = true;
    }
    if (tooLarge) return TermLengthRead::TooLarge;
    if (values[0] == 0 && values[1] == 0 && values[2] == 0) return TermLengthRead::BadForm;
    length = YmdPeriod{values[0], values[1], values[2]};
    return TermLengthRead::Ok;
}

std::string TermLengthText(const YmdPeriod& length) {
    return std::to_string(length.Years) + "/" + IntToZeroText(length.Months, 2) + "/" +
           IntToZeroText(length.Days, 2);
}

TermMove TermMoveFromIndex(int index) {
    return index == 1 ? TermMove::Back : index == 2 ? TermMove::None : TermMove::Next;
}

TermResult CalculateTerm(std::string_view firstText, std::string_view lengthText, int rule,
                         bool withoutHolidays, TermMove move, kvCalendar& calendar) {
    TermResult r;
    const auto report = [&](CalcMessageId id, std::string_view text) {
        r.Message = CalcMessage{id, CalcMessageText(id, text)};
        return r;
    };
    Date first;
    if (!TextToDate(firstText, first)) return report(CalcMessageId::M1, firstText);
    switch (ReadTermLength(lengthText, r.Length)) {
        case TermLengthRead::Ok:
            r.LengthRead = true;
            break;
        case TermLengthRead::BadForm:
            return report(CalcMessageId::Length, lengthText);
        case TermLengthRead::TooLarge:
            return report(CalcMessageId::Range, lengthText);
    }
    if (first.Year < GregorianFirstYear) return report(CalcMessageId::Early1, firstText);

    // Labour Code Art. 14: a term counted in years, months or weeks ends on the matching day of
    // its last year, month or week, that is the day before AddMonths of its first day (a month
    // from 31.01.2024 covers 31.01-28.02); days then count on from there.
    const std::int64_t months = 12LL * r.Length.Years + r.Length.Months;
    Date reached, end;
    if (!AddMonths(first, months, reached) ||
        !AddDays(reached, std::int64_t{r.Length.Days} - 1, end) || end.Year > 9999)
        return report(CalcMessageId::Range, lengthText);
    r.End = end;
    r.Result = end;

    // Working days are the days the calculator counts under its rule and holiday switch.
    const unsigned flags = SkipFlagsFor(rule, withoutHolidays);
    bool working = true;
    if (flags != SkipNone && !IsWorkingDay(flags, end, calendar, working))
        return report(CalcMessageId::S1, {});
    r.EndIsWorkingDay = working;
    if (working || move == TermMove::None) return r;

    // Art. 14: a last day that is a day off moves to the next working day; Art. 136: a pay day
    // that falls on a day off is paid on the working day before it.
    Date moved;
    const bool ok =
        move == TermMove::Next
            ? calendar.AddDaysSkipping(flags, end.Year, end.Month, end.Day, 1, moved)
            : calendar.SubtractDaysSkipping(flags, end.Year, end.Month, end.Day, 1, moved);
    if (!ok || moved.Year > 9999 || moved.Year < GregorianFirstYear) {
        if (calendar.CountError().empty()) return report(CalcMessageId::Range, lengthText);
        return report(CalcMessageId::S1, {});
    }
    r.Result = moved;
    return r;
}

std::string TermMoveNote(const TermResult& result) {
    if (result.Message || result.EndIsWorkingDay) return {};
    const std::string last = DateToText(result.End) + KV_TEXT(" — нерабочий день, ");
    if (!result.Moved()) return last + KV_TEXT("без переноса");
    return last + KV_TEXT("перенесено на ") + DateToText(result.Result);
}

}  // namespace kv
