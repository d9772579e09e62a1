// kronvel-cli's production calendar: holidays fill (a year file filled with the official
// calendar as the holidays page's menu command does), holidays import (a published calendar
// file), and norm (the table of working time for a year, or the norm of one period, over the
// year files of the data folder).

#include <algorithm>
#include <array>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "calendar/datetext.h"
#include "cli/cli.h"
#include "holidays/kvcalendar.h"
#include "prodcal/calendarfill.h"
#include "prodcal/calendarimport.h"
#include "prodcal/officialcalendar.h"
#include "prodcal/worknorm.h"
#include "text/cp1251.h"

namespace kv::cli {

namespace {

// YearArgument and DateArgument share these bounds, both included. Their error messages spell the
// two numbers out as text, so a change here has to be made there too.
constexpr int kFirstYear = 1583;
constexpr int kLastYear = 9999;

// Builds the exception for messages put together in CP1251. KV_TEXT pieces and DateToText results
// are joined in that encoding, which is why the callers convert typed UTF-8 text to it first; the
// whole message is turned back into UTF-8 here, once.
UsageError Bad(const std::string& text1251) {
    return UsageError{Cp1251ToUtf8(text1251)};
}

// The week lengths asked for, in the order given, each once; 40 when none is.
std::vector<int> WeekOptions(const ParsedArgs& parsed) {
    std::vector<int> weeks;
    // Goes through ValueList because --week may be repeated and each value counts. "--week 36
    // --week 40 --week 36" gives {36, 40}: the second 36 is dropped, so the table gets no double
    // column.
    for (const auto& [name, value] : parsed.ValueList) {
        if (name != "--week") continue;
        int hours = 0;
        if (!ParseWeekHours(value, hours))
            throw Bad(KV_TEXT("неверная продолжительность рабочей недели \"") +
                      Utf8ToCp1251(value) + KV_TEXT("\": нужно целое число часов от 1 до 40"));
        if (std::find(weeks.begin(), weeks.end(), hours) == weeks.end()) weeks.push_back(hours);
    }
    if (weeks.empty()) weeks.push_back(40);
    return weeks;
}

int YearArgument(const std::string& text) {
    // Decimal digits only: no sign, no blanks.
    int year = 0;
    // At most nine digits are let through, so the sum below cannot exceed 999999999 and never
    // overflows an int. Once digits turns false it stays false and the adding stops. Leading zeros
    // are accepted: "02024" is read as 2024.
    bool digits = !text.empty() && text.size() <= 9;
    for (char c : text) {
        if (c < '0' || c > '9') digits = false;
        if (digits) year = year * 10 + (c - '0');
    }
    if (!digits || year < kFirstYear || year > kLastYear)
        throw Bad(KV_TEXT("неверный год \"") + Utf8ToCp1251(text) +
                  KV_TEXT("\": нужно целое число от 1583 до 9999"));
    return year;
}

// Brings the typed date into the form TextToDate reads, then checks the year on the parsed date
// rather than on the text, so a date typed with a two-digit year is judged by the full year it was
// given.
Date DateArgument(const std::string& typed) {
    const std::string text = TypedDate(typed);
    Date date;
    if (!TextToDate(Utf8ToCp1251(text), date))
        throw Bad(KV_TEXT("неверная дата \"") + Utf8ToCp1251(text) +
                  KV_TEXT("\": нужна дата в виде ДД.ММ.ГГГГ или ДД.ММ.ГГ"));
    if (date.Year < kFirstYear || date.Year > kLastYear)
        throw Bad(KV_TEXT("дата ") + DateToText(date) +
                  KV_TEXT(" вне лет 1583-9999, за которые считается норма"));
    return date;
}

// Makes one tab-separated row without a line end; the callers add it. The five fixed columns and
// then one norm per entry of weeks must stay in the order of the heading that RunNorm builds from
// the same list.
std::string Line(const std::string& period, const NormDays& days, const std::vector<int>& weeks) {
    std::string line = period + "\t" + std::to_string(days.CalendarDays) + "\t" +
                       std::to_string(days.Working) + "\t" + std::to_string(days.Off()) + "\t" +
                       std::to_string(days.Shortened);
    for (int h : weeks) line += "\t" + HoursText(NormTenths(h, days));
    return line;
}

const char* TableWord(TableAgreement agreement) {
    switch (agreement) {
        case TableAgreement::Same:
            return "same";
        case TableAgreement::Differs:
            return "differs";
        case TableAgreement::Outside:
            return "none";
    }
    // Reached only by a value that is none of the enumerators; it gives such a value the same word
    // as Outside and leaves no path without a result.
    return "none";
}

// Reads and checks the whole file first; only a file without faults writes year files.
}  // namespace

// Goes from parsing the published file, through writing the year files, to printing one row per
// year written. Notes and errors go to standard error, so standard output holds only the rows.
int RunHolidaysImport(const std::vector<std::string>& rest, const char* form) {
    const ParsedArgs parsed = ParseArgs(rest, {"--keep"}, {"--dir"});
    if (parsed.Positional.size() != 1)
        throw UsageError{std::string("команде holidays import нужен один файл FILE: ") + form +
                         NotAnOptionHint(parsed)};
    PublishedCalendar published;
    std::string error;
    std::string bytes;
    const std::string& file = parsed.Positional[0];
    // Both branches are true on failure. For "-" the parser runs only if standard input was read,
    // and the reading limit is one byte above the largest allowed size, so input that is too long
    // can be told from input that just fits.
    if (file == "-" ? !ReadStandardInput(bytes, kMaxPublishedCalendarSize + 1, error) ||
                          !ParsePublishedCalendar(bytes, published, error)
                    : !ReadPublishedCalendar(file, published, error)) {
        PrintLine(std::cerr, "kronvel-cli: " + error);
        return kBadUsage;
    }
    // Asked for only after the file has been parsed, so a faulty file ends the command before the
    // data folder comes into play.
    const std::string dir = DataDir(parsed, DataUse::Write);
    // front() needs at least one year, so this line must stay behind the successful parse. The
    // calendar serves here to give the path of each year file; the import does the writing, which
    // is why ReadOnly can be set on it.
    kvCalendar calendar(Date{static_cast<u16>(published.Years.front().Year), 1, 1}, dir);
    calendar.HolidayYesAutoSaveToFile = false;
    calendar.ReadOnly = true;
    const ImportOutcome outcome = ImportPublishedCalendar(
        published, [&](int year) { return calendar.HolidayFilePath(static_cast<u16>(year)); },
        parsed.Has("--keep"));
    // Totals stated in the file that disagree with its own marks are only reported: they change
    // neither the exit code nor what has been written. The loop covers each published year,
    // including those not in outcome.Written.
    for (const PublishedYear& y : published.Years) {
        const std::string differences = CheckStatedTotals(y, PublishedYearMarks(y), '.');
        if (!differences.empty()) PrintLine(std::cerr, "kronvel-cli: " + differences);
    }
    // These rows come before the test of outcome.Ok, so that after an import that failed part of
    // the way the user still sees the years listed as written.
    for (const ImportedYear& y : outcome.Written) {
        const YearFigures figures = FiguresOfMarks(y.Year, y.Marks);
        std::cout << y.Year << '\t' << figures.WorkingDays << '\t' << figures.ShortenedDays << '\t'
                  << HoursText(figures.Norm40Tenths) << '\t'
                  << TableWord(CompareWithTable(y.Year, figures)) << '\n';
    }
    std::cout.flush();
    if (!outcome.Ok) {
        PrintLine(std::cerr, "kronvel-cli: " + outcome.Error);
        return kBadUsage;
    }
    if (!std::cout) {
        std::cerr << "kronvel-cli: не удалось вывести итоги на стандартный вывод\n";
        return kBadUsage;
    }
    return kDone;
}

// Fills one year through the calendar object and then prints its marks in the format of holidays
// show, whose exit code it also returns.
int RunHolidaysFill(const std::vector<std::string>& rest, const char* form) {
    const ParsedArgs parsed = ParseArgs(rest, {"--keep"}, {"--dir"});
    if (parsed.Positional.size() != 1)
        throw UsageError{std::string("команде holidays fill нужен один год YEAR: ") + form +
                         NotAnOptionHint(parsed)};
    const int year = HolidayYearArgument(parsed.Positional[0]);
    YearMarks official;
    // Serves as a test that there is data for the year, before the folder is opened. The marks
    // received are not used further, as FillOfficialYear is given only the calendar and the --keep
    // choice.
    if (OfficialYearMarks(year, official) == OfficialSource::None)
        throw UsageError{"нет данных производственного календаря за " + std::to_string(year) +
                         " год (таблица начинается с " + std::to_string(OfficialFirstYear()) +
                         " года)"};
    const std::string dir = DataDir(parsed);

    kvCalendar calendar(Date{static_cast<u16>(year), 1, 1}, dir);
    // ReadOnly is not set here, unlike in the commands that only read: the fill works through this
    // calendar.
    calendar.HolidayYesAutoSaveToFile = false;
    if (!calendar.LastError().empty()) {
        PrintLine(std::cerr, "kronvel-cli: " + calendar.LastError());
        return kBadUsage;
    }
    const FillOutcome outcome = FillOfficialYear(calendar, parsed.Has("--keep"));
    if (!outcome.Ok) {
        PrintLine(std::cerr, "kronvel-cli: " + outcome.Error);
        return kBadUsage;
    }
    // This source gets an explanatory message, sent to standard error so that the marks on
    // standard output can still be read by a program. The command goes on and can still succeed.
    if (outcome.Source == OfficialSource::LabourCode)
        PrintLine(std::cerr, "kronvel-cli: " + FillMessage(year, outcome));
    return PrintYearMarks(calendar, year);
}

// Turns either form of arguments into a from and to pair, counts the days, and prints a heading
// with one or more rows. The week lengths are read first because both the heading and the rows
// depend on them.
int RunNorm(const std::vector<std::string>& args) {
    const ParsedArgs parsed = ParseArgs(args, {"--iso"}, {"--dir", "--week"});
    if (parsed.Positional.size() != 1 && parsed.Positional.size() != 2)
        throw UsageError{
            "команде norm нужен год YEAR или даты FROM и TO: norm [--dir DIR] [--week H]... "
            "[--iso] YEAR|FROM TO" +
            NotAnOptionHint(parsed)};
    const std::vector<int> weeks = WeekOptions(parsed);
    const bool wholeYear = parsed.Positional.size() == 1;
    Date from, to;
    if (wholeYear) {
        const auto year = static_cast<u16>(YearArgument(parsed.Positional[0]));
        from = Date{year, 1, 1};
        to = Date{year, 12, 31};
    } else {
        from = DateArgument(parsed.Positional[0]);
        to = DateArgument(parsed.Positional[1]);
        // Compared as day numbers, so month and year borders need no special care. Equal dates
        // pass and give a period of one day.
        if (DateToDayNumber(from) > DateToDayNumber(to))
            throw Bad(KV_TEXT("начало периода ") + DateToText(from) + KV_TEXT(" позже его конца ") +
                      DateToText(to));
    }
    const std::string dir = DataDir(parsed);

    // The calendar only reads year files, each once.
    kvCalendar calendar(from, dir);
    calendar.ReadOnly = true;
    calendar.KeepYearFiles = true;
    calendar.HolidayYesAutoSaveToFile = false;
    if (!calendar.LastError().empty()) {
        PrintLine(std::cerr, "kronvel-cli: " + calendar.LastError());
        return kBadUsage;
    }
    // The table is collected in a string and printed only after the count has succeeded, so a
    // failed count leaves no partial table on standard output.
    std::string out = "period\tdays\tworking\toff\tshortened";
    for (int h : weeks) out += "\th" + std::to_string(h);
    out += "\n";
    bool ok = true;
    if (wholeYear) {
        std::array<DayCounts, 12> months{};
        ok = calendar.CountYearMonths(from.Year, months);
        for (const NormRow& row : YearNormRows(months))
            out += Line(row.Name, row.Days, weeks) + "\n";
    } else {
        DayCounts counts;
        ok = calendar.CountDaysInRange(from.Year, from.Month, from.Day, to.Year, to.Month, to.Day,
                                       counts);
        const bool iso = parsed.Has("--iso");
        // ISO dates contain hyphens themselves, so a slash parts them: 2024-01-01/2024-03-31,
        // against 01.01.2024-31.03.2024 without --iso.
        const std::string period =
            DateOutput(DateToText(from), iso) + (iso ? "/" : "-") + DateOutput(DateToText(to), iso);
        out += Line(period, NormDaysOf(counts), weeks) + "\n";
    }
    if (!ok) {
        // CountError is preferred as the message of the count itself; LastError stands in when it
        // is empty.
        const std::string& error =
            calendar.CountError().empty() ? calendar.LastError() : calendar.CountError();
        PrintLine(std::cerr, "kronvel-cli: " + error);
        return kBadUsage;
    }
    NoteMissingYearFiles(from.Year, to.Year);
    std::cout << out;
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "kronvel-cli: не удалось вывести таблицу на стандартный вывод\n";
        return kBadUsage;
    }
    return kDone;
}

}  // namespace kv::cli
