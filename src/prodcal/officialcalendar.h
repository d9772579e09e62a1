#pragma once
// The official production calendar: the marks a year file gets for a year (public holidays and
// days off as holidays, Saturdays and Sundays made working days as working marks, the shortened
// eves of holidays as shortened marks), from the
// built-in table for the table's years and by the Labour Code's rule after them, and the filling
// of a year file with them.

#include <string>

#include "holidays/yearfile.h"

namespace kv {

// The years of the built-in table.
int OfficialFirstYear();
int OfficialLastYear();

enum class OfficialSource {
    None,        // before the table: no data
    Table,       // the table's own year
    LabourCode,  // after the table: the Labour Code's holidays, weekend ones moved on
};

// Whether month/day is one of the Labour Code's public holidays (its list as it stands now).
bool IsLabourCodeHoliday(int month, int day);

// The official marks of year. After the table: 1-8 January, 23 February, 8 March, 1 and 9 May,
// 12 June and 4 November, and for each of those outside January that falls on a Saturday or
// Sunday (in date order) also the next Monday to Friday that is not already a holiday; shortened
// marks on the working day right before each of those dates and on 31 December, where those
// are working days.
OfficialSource OfficialYearMarks(int year, YearMarks& marks);

// Fills the lines of year's file with marks: without keep every month's marks become the
// official ones; with keep a day that the lines already mark (in any way) keeps exactly its marks
// and the official marks go on the other days. Month lines keep their places, missing ones are
// appended in month order, unrecognised lines stay. Lines of a fresh file get the twelve month
// lines.
void FillYearLines(HolidayList& lines, int year, const YearMarks& official, bool keep);

struct FillOutcome {
    bool Ok = false;
    bool Busy = false;  // another writer held the data folder's lock for the whole wait
    OfficialSource Source = OfficialSource::None;
    std::string Error;  // why it failed (code page 1251)
};

// Fills the year file at path (see FillYearLines) and writes it once, atomically. A file that
// exists but cannot be read is left alone and the fill fails; a year before the table fails
// without touching anything. With onlyIfAbsent a file that exists is left as it is (Ok, Source
// None).
FillOutcome FillYearFile(const std::string& path, int year, bool keep, bool onlyIfAbsent = false);

// The message of a fill for the clerk (code page 1251): what was filled, and for a year after
// the table that its transfers of days off are not known yet; or why nothing was.
std::string FillMessage(int year, const FillOutcome& outcome);

}  // namespace kv
