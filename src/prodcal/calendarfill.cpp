// The holiday calendar filled from the official production calendar: the displayed year (over
// the clerk's unsaved marks), the missing years of a first start with the one message about
// them, and the official lines of the built-in calendar.

#include "prodcal/calendarfill.h"

#include <vector>

#include "text/cp1251.h"

namespace kv {

FillOutcome FillOfficialYear(kvCalendar& calendar, bool keep) {
    FillOutcome outcome;
    if (calendar.Counting()) return outcome;
    const int year = calendar.LoadedYear();
    YearMarks official;
    const OfficialSource source = OfficialYearMarks(year, official);
    if (source == OfficialSource::None)  // says that there is no data
        return FillYearFile(calendar.HolidayFilePath(static_cast<u16>(year)), year, keep);
    const kvCalendar::YearEdit edit = calendar.EditLoadedYear(
        [&](HolidayList& lines) { FillYearLines(lines, year, official, keep); });
    outcome.Ok = edit.Ok;
    outcome.Busy = edit.Busy;
    outcome.Error = edit.Error;
    if (edit.Ok) outcome.Source = source;
    return outcome;
}

std::string FillMissingYearFiles(kvCalendar& calendar, bool tableYears, int currentYear) {
    if (calendar.ReadOnly) return {};  // a folder that cannot be written has been reported already
    std::vector<int> years;
    if (tableYears)
        for (int y = OfficialFirstYear(); y <= OfficialLastYear(); ++y) years.push_back(y);
    if (!tableYears || currentYear < OfficialFirstYear() || currentYear > OfficialLastYear())
        years.push_back(currentYear);
    std::string written, failure;
    int runStart = 0, runEnd = 0;  // the run of consecutive years written last
    const auto closeRun = [&] {
        if (runStart == 0) return;
        if (!written.empty()) written += ", ";
        written += std::to_string(runStart);
        if (runEnd != runStart) written += "-" + std::to_string(runEnd);
    };
    bool labourCode = false;
    for (int y : years) {
        YearMarks official;
        if (OfficialYearMarks(y, official) == OfficialSource::None) continue;  // no data
        const FillOutcome outcome =
            FillYearFile(calendar.HolidayFilePath(static_cast<u16>(y)), y, false, true);
        if (!outcome.Ok) {
            if (failure.empty()) failure = outcome.Error;
            if (outcome.Busy) break;  // the next years would wait as long again
            continue;
        }
        if (outcome.Source == OfficialSource::None) continue;  // its file exists
        labourCode = labourCode || outcome.Source == OfficialSource::LabourCode;
        if (runStart != 0 && y == runEnd + 1) {
            runEnd = y;
        } else {
            closeRun();
            runStart = runEnd = y;
        }
    }
    closeRun();
    // The years come first: a status line that is too narrow cuts the rest off.
    std::string text;
    if (!written.empty()) {
        const std::string year = std::to_string(currentYear);
        text = KV_TEXT("Созданы праздники за ") + written;
        if (!labourCode)
            text += KV_TEXT(" по производственному календарю");
        else if (written == year)
            text += KV_TEXT(
                " по Трудовому кодексу (переносы выходных дней за этот год ещё не "
                "известны)");
        else
            text += KV_TEXT(" по производственному календарю, за ") + year +
                    KV_TEXT(
                        " - по Трудовому кодексу (переносы выходных дней за этот год ещё не "
                        "известны)");
    }
    if (!failure.empty()) text += (text.empty() ? "" : "; ") + failure;
    return text;
}

void UseBuiltInCalendar(kvCalendar& calendar, int currentYear) {
    if (currentYear == 0) {
        calendar.BuiltInLines = nullptr;
        return;
    }
    calendar.BuiltInLines = [currentYear](int year, HolidayList* lines) {
        const bool tableYear = year >= OfficialFirstYear() && year <= OfficialLastYear();
        if (!tableYear && year != currentYear) return false;
        YearMarks official;
        if (lines && OfficialYearMarks(year, official) != OfficialSource::None)
            FillYearLines(*lines, year, official, false);
        return true;
    };
}

}  // namespace kv
