// The data folder as the counting commands see it: filled on its first use, as the window's
// first start fills it, and a note for every year a count took without its year file.

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/date.h"
#include "cli/cli.h"
#include "cli/console.h"
#include "holidays/kvcalendar.h"
#include "prodcal/calendarfill.h"
#include "prodcal/officialcalendar.h"
#include "text/cp1251.h"
#include "text/textfile.h"

namespace kv::cli {

namespace {

struct Folder {
    std::string Path;      // with its trailing "/"
    std::string GivenDir;  // --dir as typed, for the command that fills a year
    std::vector<bool> Checked = std::vector<bool>(10000, false);  // years looked at this run
    YearFileIndex Index;  // the folder's year files, listed once: no look-up of a missing one
};

Folder& Current() {
    static Folder folder;
    return folder;
}

// Only a file known to be missing leaves a year without holidays; a file that cannot be read
// fails the count itself, with a message of its own.
bool YearFileMissing(const std::string& path) {
    int err = 0;
    return KindOfPath(path, err) == PathKind::Missing;
}

}  // namespace

void UseDataFolder(const std::string& folder, const std::string& givenDir, bool created) {
    Folder& current = Current();
    current.Path = folder;
    current.GivenDir = givenDir;
    if (!created) return;
    kvCalendar calendar(Today(), folder);
    calendar.HolidayYesAutoSaveToFile = false;
    std::string filled = FillMissingYearFiles(calendar, true, Today().Year);
    std::string note = KV_TEXT("Создана папка данных ") + Utf8ToCp1251(folder);
    if (!filled.empty()) {
        // The window's status line text, here the second half of a sentence: А-Я to а-я.
        auto& first = reinterpret_cast<unsigned char&>(filled[0]);
        if (first >= 0xC0 && first <= 0xDF) first += 0x20;
        note += "; " + filled;
    }
    PrintLine(std::cerr, "kronvel-cli: " + note);
}

void NoteMissingYearFiles(int firstYear, int lastYear) {
    Folder& current = Current();
    if (current.Path.empty()) return;
    firstYear = std::max(firstYear, GregorianFirstYear);
    lastYear = std::min(lastYear, static_cast<int>(current.Checked.size()) - 1);
    for (int year = firstYear; year <= lastYear; ++year) {
        if (current.Checked[year]) continue;
        current.Checked[year] = true;
        const std::string y = std::to_string(year);
        const std::string path = current.Path + "YE" + y + ".ckv";
        if (!current.Index.Listed()) current.Index.Refresh(current.Path);
        if (current.Index.MayExist("YE" + y + ".ckv") && !YearFileMissing(path)) continue;
        std::string note = KV_TEXT("нет файла праздников за ") + y + KV_TEXT(" год (") +
                           Utf8ToCp1251(path) + KV_TEXT("): праздники этого года не учтены; ");
        YearMarks official;
        if (OfficialYearMarks(year, official) == OfficialSource::None) {
            note += KV_TEXT("производственного календаря за этот год в программе нет, отметьте ") +
                    KV_TEXT("праздники на странице праздников");
        } else {
            std::string command = "kronvel-cli holidays fill ";
            if (!current.GivenDir.empty()) command += "--dir " + ShellWord(current.GivenDir) + " ";
            note += KV_TEXT("файл заполняет команда ") + Utf8ToCp1251(command) + y;
        }
        PrintLine(std::cerr, "kronvel-cli: " + note);
    }
}

void NoteMissingYearFiles(kvCalendar& calendar) {
    calendar.AfterHolidayCount = [](int firstYear, int lastYear) {
        NoteMissingYearFiles(firstYear, lastYear);
    };
}

}  // namespace kv::cli
