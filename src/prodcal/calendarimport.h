#pragma once
// Published production calendars: the open-data table (CSV, many years in one file) and the XML
// calendar (one year a file), told apart by their content. Reading one gives, for every year it
// holds, which days are not working days and which working days are shortened; from that come
// the marks of the year's file (the same marks a fill from the built-in table writes), the check
// of the totals the CSV states, and the import that writes the year files.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "holidays/yearfile.h"

namespace kv {

// A file over this size is refused before it is read.
inline constexpr std::size_t kMaxPublishedCalendarSize = std::size_t{1} << 20;

// The totals a CSV line may state after its twelve months.
enum class StatedTotalKind { WorkingDays, NonWorkingDays, Norm40, Norm36, Norm24 };

struct StatedTotal {
    StatedTotalKind Kind = StatedTotalKind::WorkingDays;
    std::string Text;  // as the file writes it, blanks removed
    // The value is Digits / 10^Decimals.
    std::int64_t Digits = 0;
    int Decimals = 0;
};

// One year of a published calendar: every day is a working day, a shortened working day or a
// day that is not a working day (Saturdays and Sundays, holidays and days off). Shortened days
// are working days, so the two masks never share a day.
struct PublishedYear {
    int Year = 0;
    std::array<MonthHolidays, 13> NonWorking{};  // index 1..12
    std::array<MonthHolidays, 13> Shortened{};
    std::vector<StatedTotal> Totals;  // CSV only: the totals stated and not empty
    std::string Where;                // where the file states the year, for messages (1251)
};

enum class PublishedFormat { Csv, Xml };

struct PublishedCalendar {
    PublishedFormat Format = PublishedFormat::Csv;
    std::vector<PublishedYear> Years;  // in the file's order, each year once
};

// Reads a published calendar from its bytes. False and one line for the clerk (code page 1251)
// naming the line (CSV) or the element (XML) and what is wrong: a file in neither format, a
// year outside 1583-9999 or given twice, a day that its month lacks, a field that is no day
// list, a day listed in two conflicting ways, a total that is no number, a file with no year.
bool ParsePublishedCalendar(std::string_view bytes, PublishedCalendar& calendar,
                            std::string& error);
// The same for a file, refused unread when it is no regular file (a FIFO, a device, a socket)
// and unparsed when it is over kMaxPublishedCalendarSize.
bool ReadPublishedCalendar(const std::string& path, PublishedCalendar& calendar,
                           std::string& error);

// The marks a year file gets for a published year: a Monday-to-Friday day that is not a working
// day a holiday mark; a Saturday or Sunday that is not one a holiday mark only when it is a
// public holiday of that year (the built-in table's holidays for its years, the Labour Code's
// list for any other); a Saturday or Sunday that is a working day a working mark.
YearMarks PublishedYearMarks(const PublishedYear& year);

// What a year's marks give: its working days, the days that are not, its shortened working
// days and the norms of a 40-, 36- and 24-hour week in tenths of an hour.
struct YearFigures {
    int WorkingDays = 0;
    int NonWorkingDays = 0;
    int ShortenedDays = 0;
    std::int64_t Norm40Tenths = 0;
    std::int64_t Norm36Tenths = 0;
    std::int64_t Norm24Tenths = 0;
    friend constexpr bool operator==(const YearFigures&, const YearFigures&) = default;
};
YearFigures FiguresOfMarks(int year, const YearMarks& marks);

// The totals of a CSV line that the year's own marks do not give: one text (code page 1251)
// naming the year and, for each such total, the file's value and the marks' value, both with
// the one decimal mark given (the window writes ",", the command line "."); empty when every
// stated total agrees.
std::string CheckStatedTotals(const PublishedYear& year, const YearMarks& marks,
                              char decimalMark = ',');

// How a year compares with the built-in table.
enum class TableAgreement { Same, Differs, Outside };
TableAgreement CompareWithTable(int year, const YearFigures& figures);

// A year of the file for the clerk's confirmation (code page 1251): its working days and
// 40-hour norm, and whether they agree with the built-in table, differ from it (by how much) or
// lie outside it.
std::string DescribePublishedYear(const PublishedYear& year);

// The years of a calendar for the short part of its confirmation: all of them, those of the
// built-in table that the file marks otherwise, and those whose stated totals its days do not give.
struct PublishedSummary {
    std::vector<int> Years;
    std::vector<int> DifferFromTable;
    std::vector<int> TotalsDisagree;
};
PublishedSummary SummarisePublishedCalendar(const PublishedCalendar& calendar);

// Writes the year files of a checked calendar, all or nothing: for each year, the lines of the
// file at pathOf(year) get the year's marks as a fill does (keep: a day the file marks in any way
// keeps exactly its marks). Under the data folder's lock, every file is read as it is at that
// moment, and every one whose lines change is written and flushed to its temporary file; only
// when all are written are they put in place. A failure before that changes nothing; a failed
// replacement puts back the years already replaced.
struct ImportedYear {
    int Year = 0;
    YearMarks Marks;  // the marks now in the file (after keeping)
};
struct ImportOutcome {
    bool Ok = false;
    std::vector<ImportedYear> Written;  // every year when Ok; else those that could not be put back
    std::string Error;                  // why it stopped (code page 1251)
};
ImportOutcome ImportPublishedCalendar(const PublishedCalendar& calendar,
                                      const std::function<std::string(int year)>& pathOf,
                                      bool keep);
// For tests: called before each year's file is put in place.
void SetBeforeReplacingForTesting(std::function<void(int year)> hook);

}  // namespace kv
