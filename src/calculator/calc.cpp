#include "calculator/calc.h"

#include <algorithm>
#include <cstdint>

#include "calendar/date.h"
#include "calendar/datetext.h"
#include "text/cp1251.h"
#include "text/strings.h"

namespace kv {

namespace {

// The text of a field being computed, kept when the calculation fails, and of an empty count.
const std::string kAsked = "?";
const std::string kZero = "0";

// Orders two parsed dates without needing a weekday, so it works for any year.
std::int64_t DateKey(const Date& d) {
    return static_cast<std::int64_t>(d.Year) * 10000 + d.Month * 100 + d.Day;
}

CalcMessage Report(CalcMessageId id, std::string_view fieldText = {}) {
    return CalcMessage{id, CalcMessageText(id, fieldText)};
}

// Period arithmetic wraps in 32 bits like the rest of the period code: stored periods may hold
// anything, and a wrapped figure is still better than undefined behaviour.
std::int32_t WrapAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t WrapSub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// The number of days before the first one: the count includes both ends, so 0 and 1 both mean
// "the start date itself".
std::int64_t StepsFor(const CalcFields& fields) {
    const std::int64_t k = static_cast<std::int64_t>(DayCountValue(fields.DayCount)) - 1;
    return k < 0 ? 0 : k;
}

// A whole number of days too large for any calculation: it must not count as 0 and give a
// plausible date.
bool CountTooLarge(std::string_view dayCount) {
    const std::string t = TrimmedCopy(dayCount);
    std::size_t i = t.size() > 0 && t[0] == '+' ? 1 : 0;
    if (i == t.size()) return false;
    for (std::size_t j = i; j < t.size(); ++j)
        if (t[j] < '0' || t[j] > '9') return false;
    std::int32_t v = 0;
    return !ParseInt32(t, v);
}

// The years a calculated date may lie in.
constexpr Date kLastDate{9999, 12, 31};
constexpr Date kFirstDate{GregorianFirstYear, 1, 1};

CalcMessage OutOfYears(const CalcFields& fields) {
    return Report(CalcMessageId::Range, fields.DayCount);
}

// Even when every day counts, the steps would pass the last (first) date of the calendar: no
// need to walk there month by month to find out.
bool StepsLeaveTheYears(const Date& start, std::int64_t steps, bool forward) {
    const DayNumber from = DateToDayNumber(start);
    return forward ? steps > DateToDayNumber(kLastDate) - from
                   : steps > from - DateToDayNumber(kFirstDate);
}

}  // namespace

std::string CalcMessageText(CalcMessageId id, std::string_view fieldText) {
    switch (id) {
        case CalcMessageId::None:
            return {};
        case CalcMessageId::M1:
            return KV_TEXT("Бестолочь. \"Дата1\"=") + std::string(fieldText) +
                   KV_TEXT(" НЕ корректна !");
        case CalcMessageId::M2:
            return KV_TEXT("Бестолочь. \"Дата2\"=") + std::string(fieldText) +
                   KV_TEXT(" НЕ корректна !");
        case CalcMessageId::M3:
            return KV_TEXT("Бестолочь. \"Дата2\" меньше, чем \"Дата1\"  !!!");
        case CalcMessageId::S1:
            return KV_TEXT("Странная ошибка-1 (видимо программист попался бестолковый)");
        case CalcMessageId::S2:
            return KV_TEXT("Странная ошибка-2 (видимо программист попался бестолковый)");
        case CalcMessageId::S3:
            return KV_TEXT("Странная ошибка-3 (видимо программист попался бестолковый)");
        case CalcMessageId::S4:
            return KV_TEXT("Странная ошибка-4 (видимо программист попался бестолковый)");
        case CalcMessageId::S5:
            return KV_TEXT("Странная ошибка-5 (видимо программист попался бестолковый)");
        case CalcMessageId::Range:
            return KV_TEXT("Результат лежит за пределами 1583-9999 годов: \"Кол-во Дней\"=") +
                   std::string(fieldText) + KV_TEXT(" слишком велико !");
        case CalcMessageId::Early1:
            return KV_TEXT("Результат лежит за пределами 1583-9999 годов: \"Дата1\"=") +
                   std::string(fieldText) + KV_TEXT(" раньше 1583 года !");
        case CalcMessageId::Early2:
            return KV_TEXT("Результат лежит за пределами 1583-9999 годов: \"Дата2\"=") +
                   std::string(fieldText) + KV_TEXT(" раньше 1583 года !");
        case CalcMessageId::Length:
            return KV_TEXT("Бестолочь. \"Срок\"=") + std::string(fieldText) +
                   KV_TEXT(" НЕ корректен !");
    }
    return {};
}

unsigned SkipFlagsFor(int rule, bool withoutHolidays) {
    unsigned flags = SkipNone;
    if (rule == rrNoSundays || rule == rrNoWeekends) flags |= SkipSundays;
    if (rule == rrNoSaturdays || rule == rrNoWeekends) flags |= SkipSaturdays;
    if (withoutHolidays) flags |= SkipHolidays;
    return flags;
}

void CleanDayCount(CalcFields& fields) {
    // Up to nine digits and nothing else: a whole number that is no less than 0, kept as it is.
    const std::string& count = fields.DayCount;
    if (!count.empty() && count.size() <= 9 &&
        std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return;
    if (!IsNumberText(fields.DayCount)) fields.DayCount = kZero;
    // "12.5" is a number but no whole one: it keeps its text and counts as 0. A negative whole
    // number becomes 0 however long it is.
    const std::string t = TrimmedCopy(fields.DayCount);
    if (DayCountValue(t) < 0 || (t.size() > 1 && t[0] == '-' && CountTooLarge(t.substr(1))))
        fields.DayCount = kZero;
}

CalcMessage CalcAllDays(CalcFields& fields, int mode) {
    fields.Result = kAsked;
    switch (mode) {
        case cmDate2: {
            fields.Date2 = kAsked;
            CleanDayCount(fields);
            Date first;
            if (!TextToDate(fields.Date1, first)) return Report(CalcMessageId::M1, fields.Date1);
            if (CountTooLarge(fields.DayCount)) return OutOfYears(fields);
            Date last;
            // Before 1583 there is no calendar to step in; from there, a failed step ran off
            // the end of the years.
            if (first.Year < GregorianFirstYear) return Report(CalcMessageId::S1);
            if (!AddDays(first, StepsFor(fields), last) || last.Year > kLastDate.Year)
                return OutOfYears(fields);
            std::string text;
            if (!DateToText(last, text)) return Report(CalcMessageId::S2);
            fields.Date2 = text;
            fields.Result = text;
            return {};
        }
        case cmDays: {
            fields.DayCount = kZero;
            Date first, last;
            if (!TextToDate(fields.Date1, first)) return Report(CalcMessageId::M1, fields.Date1);
            if (!TextToDate(fields.Date2, last)) return Report(CalcMessageId::M2, fields.Date2);
            if (DateKey(last) < DateKey(first)) return Report(CalcMessageId::M3);
            std::int32_t days = 0;
            if (!DaysBetween(first, last, days)) return Report(CalcMessageId::S3);
            const std::string count = std::to_string(static_cast<std::int64_t>(days) + 1);
            fields.Result = count;
            fields.DayCount = count;
            return {};
        }
        case cmDate1: {
            fields.Date1 = kAsked;
            CleanDayCount(fields);
            Date last;
            if (!TextToDate(fields.Date2, last)) return Report(CalcMessageId::M2, fields.Date2);
            if (CountTooLarge(fields.DayCount)) return OutOfYears(fields);
            Date first;
            if (last.Year < GregorianFirstYear) return Report(CalcMessageId::S4);
            if (!SubtractDays(last, StepsFor(fields), first)) return OutOfYears(fields);
            std::string text;
            if (!DateToText(first, text)) return Report(CalcMessageId::S5);
            fields.Date1 = text;
            fields.Result = text;
            return {};
        }
        default:
            return {};
    }
}

void CalcPeriods(CalcFields& fields, int mode) {
    std::int32_t n = IsNumberText(fields.DayCount) ? DayCountValue(fields.DayCount) : 0;
    std::int32_t p1 = YmdToDays(TextToYmd(fields.Date1));
    std::int32_t p2 = YmdToDays(TextToYmd(fields.Date2));
    // No mode selected computes like the first one.
    if (mode <= cmDate2) {
        p2 = WrapAdd(p1, n);
    } else if (mode == cmDays) {
        n = WrapSub(p2, p1);
    } else {
        p1 = WrapSub(p2, n);
    }
    fields.DayCount = std::to_string(n);
    fields.Date1 = YmdToText(DaysToYmd(p1));
    fields.Date2 = YmdToText(DaysToYmd(p2));
    fields.Result.clear();
    if (mode <= cmDate2) {
        fields.Result = fields.Date2;
    } else if (mode == cmDays) {
        fields.Result = fields.DayCount;
    } else {
        fields.Result = fields.Date1;
    }
}

CalcMessage CalcCountedDays(CalcFields& fields, int mode, unsigned flags, kvCalendar& calendar) {
    fields.Result = kAsked;
    switch (mode) {
        case cmDate2: {
            fields.Date2 = kAsked;
            CleanDayCount(fields);
            Date first;
            if (!TextToDate(fields.Date1, first)) return Report(CalcMessageId::M1, fields.Date1);
            if (CountTooLarge(fields.DayCount)) return OutOfYears(fields);
            // No day before 1583 has a weekday: stepping from there would skip to 1583 and
            // give a date that is no answer.
            if (first.Year < GregorianFirstYear) return Report(CalcMessageId::Early1, fields.Date1);
            const bool inYears = first.Year <= kLastDate.Year;
            if (inYears && StepsLeaveTheYears(first, StepsFor(fields), true))
                return OutOfYears(fields);
            Date last;
            if (!calendar.AddDaysSkipping(flags, first.Year, first.Month, first.Day,
                                          DayCountValue(fields.DayCount), last)) {
                // Not a year file that failed: the count ran past the last year.
                if (inYears && calendar.CountError().empty()) return OutOfYears(fields);
                return Report(CalcMessageId::S1);
            }
            std::string text;
            if (!DateToText(last, text)) return Report(CalcMessageId::S2);
            fields.Date2 = text;
            fields.Result = text;
            return {};
        }
        case cmDays: {
            fields.DayCount = kZero;
            Date first, last;
            if (!TextToDate(fields.Date1, first)) return Report(CalcMessageId::M1, fields.Date1);
            if (!TextToDate(fields.Date2, last)) return Report(CalcMessageId::M2, fields.Date2);
            if (DateKey(last) < DateKey(first)) return Report(CalcMessageId::M3);
            // Days before 1583 cannot be counted, so a count from there would be too small.
            if (first.Year < GregorianFirstYear) return Report(CalcMessageId::Early1, fields.Date1);
            // The days that stepping would count, so that the count from Date1 to Date2 is the
            // N that steps from Date1 to Date2. A count that cannot see the holidays (an
            // unreadable year file, a year the calendar cannot show) would give a wrong figure:
            // report it instead.
            std::int64_t count = 0;
            if (!calendar.CountCountedDays(flags, first.Year, first.Month, first.Day, last.Year,
                                           last.Month, last.Day, count))
                return Report(CalcMessageId::S3);
            const std::string text = std::to_string(count);
            fields.Result = text;
            fields.DayCount = text;
            return {};
        }
        case cmDate1: {
            fields.Date1 = kAsked;
            CleanDayCount(fields);
            Date last;
            if (!TextToDate(fields.Date2, last)) return Report(CalcMessageId::M2, fields.Date2);
            if (CountTooLarge(fields.DayCount)) return OutOfYears(fields);
            if (last.Year < GregorianFirstYear) return Report(CalcMessageId::Early2, fields.Date2);
            const bool inYears = last.Year <= kLastDate.Year;
            if (inYears && StepsLeaveTheYears(last, StepsFor(fields), false))
                return OutOfYears(fields);
            Date first;
            if (!calendar.SubtractDaysSkipping(flags, last.Year, last.Month, last.Day,
                                               DayCountValue(fields.DayCount), first)) {
                if (inYears && calendar.CountError().empty()) return OutOfYears(fields);
                return Report(CalcMessageId::S1);
            }
            std::string text;
            if (!DateToText(first, text)) return Report(CalcMessageId::S2);
            fields.Date1 = text;
            fields.Result = text;
            return {};
        }
        default:
            return {};
    }
}

CalcMessage CalculateDates(CalcFields& fields, const CalcChoices& choices, kvCalendar& calendar) {
    if (choices.Rule < rrAllDays || choices.Rule > rrNoWeekends) return {};
    if (choices.Rule == rrAllDays && !choices.WithoutHolidays)
        return CalcAllDays(fields, choices.Mode);
    return CalcCountedDays(fields, choices.Mode,
                           SkipFlagsFor(choices.Rule, choices.WithoutHolidays), calendar);
}

CalcMessage Calculate(CalcFields& fields, const CalcChoices& choices, kvCalendar& calendar) {
    if (choices.Periods) {
        CalcPeriods(fields, choices.Mode);
        return {};
    }
    return CalculateDates(fields, choices, calendar);
}

std::string YmdDisplay(std::string_view dayCount) {
    YmdPeriod p;
    if (IsNumberText(dayCount)) p = DaysToYmd(DayCountValue(dayCount));
    return IntToPadText(p.Years, 4, ' ') + "/" + IntToZeroText(p.Months, 2) + "/" +
           IntToZeroText(p.Days, 2);
}

}  // namespace kv
