#pragma once
// The holiday calendar filled from the official production calendar: the displayed year, the
// years a first start writes, and the built-in calendar that a data folder which cannot be used
// is read with.

#include <string>

#include "holidays/kvcalendar.h"
#include "prodcal/officialcalendar.h"

namespace kv {

// Fills calendar's displayed year with the official marks (FillYearLines: keep leaves the marks
// already there) and writes its file once, atomically (kvCalendar::EditLoadedYear). Fails as
// SaveHolidayFile does, and for a year without data; the marks in memory and the file then stay
// as they were, and Error says why. When the calendar is ReadOnly the marks are filled in memory
// alone.
FillOutcome FillOfficialYear(kvCalendar& calendar, bool keep);

// The start-up fill of a data folder: with tableYears, every year of the official table that has
// no year file gets one; then currentYear, when it has none. Files that exist are never touched.
// Gives the one message for the clerk (code page 1251), empty when nothing was written and
// nothing failed. Reload the displayed year afterwards (LoadHolidayFile). Nothing at all when
// the calendar is ReadOnly.
std::string FillMissingYearFiles(kvCalendar& calendar, bool tableYears, int currentYear);

// For a data folder that cannot be used (the calendar ReadOnly): the years a first start would
// fill (FillMissingYearFiles with the table's years and currentYear) that have no year file are
// read as if their file held the official marks (kvCalendar::BuiltInLines). 0 switches it off.
void UseBuiltInCalendar(kvCalendar& calendar, int currentYear);

}  // namespace kv
