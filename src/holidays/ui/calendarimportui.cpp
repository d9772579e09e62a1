/*
 * Takes a published calendar from a file the user picks into the year files of the given calendar.
 * The file is read, each of its years is described, and its stated totals are compared with its
 * days before the user is asked anything, so cancelling leaves the year files as they were. The
 * answer becomes one keep flag for all years of the import, and the calendar is reloaded once
 * something was written.
 */
#include "holidays/ui/calendarimportui.h"

#include <QFile>
#include <QStringList>

#include "holidays/calendarimport.h"
#include "holidays/kvcalendar.h"
#include "widgets/ui/dialogs.h"
#include "widgets/ui/qtext.h"

namespace kv::ui {

namespace {

// Whether the year's file holds marks now (the displayed year with its month in memory).
bool YearFileHasMarks(kvCalendar& calendar, int year) {
    if (year == calendar.LoadedYear()) return calendar.YearHasMarks();
    HolidayList lines;
    std::string error;
    // Only a file that was read can count as having marks: an absent or unreadable one gives
    // false, and its error text is dropped.
    return ReadYearFile(calendar.HolidayFilePath(static_cast<u16>(year)), lines, error) ==
               YearFileState::Read &&
           HasMarks(ReadYearMarks(lines, year));
}

}  // namespace

bool ImportCalendarFile(QWidget* parent, kvCalendar& calendar) {
    const QString title = ToQ(KV_TEXT("Загрузить производственный календарь"));
    const QString path = Dialogs().OpenFile(
        parent, title, QString(),
        {ToQ(KV_TEXT("Производственный календарь (*.csv *.xml)")), ToQ(KV_TEXT("Все файлы (*)"))},
        QString());
    if (path.isEmpty()) return false;

    PublishedCalendar published;
    std::string error;
    // encodeName turns the Qt path into the 8-bit form that the file system takes, not into the
    // text encoding of the messages.
    if (!ReadPublishedCalendar(QFile::encodeName(path).toStdString(), published, error)) {
        ShowError(parent, ToQ(error + KV_TEXT(". Календарь не загружен.")));
        return false;
    }

    std::string text =
        KV_TEXT("В файле ") +
        std::string(published.Years.size() == 1 ? KV_TEXT("год:") : KV_TEXT("годы:"));
    bool anyMarks = false;
    for (const PublishedYear& y : published.Years) {
        text += "\n" + DescribePublishedYear(y);
        if (YearFileHasMarks(calendar, y.Year)) {
            anyMarks = true;
            text += KV_TEXT("; в файле праздников уже есть отметки");
        }
    }
    std::string totals;
    for (const PublishedYear& y : published.Years) {
        // Differences are gathered apart from the list of years so that they follow it as one
        // block. They inform the user but do not stop the import.
        const std::string differences = CheckStatedTotals(y, PublishedYearMarks(y));
        if (!differences.empty()) totals += "\n" + differences;
    }
    if (!totals.empty())
        text += KV_TEXT("\n\nИтоги, указанные в файле, не сходятся с его днями:") + totals;

    bool keep = false;
    // Replace or keep is asked only when some year has marks; otherwise keep stays false and a
    // plain confirmation is enough.
    if (anyMarks) {
        const auto answer = Dialogs().AskYesNoCancel(
            parent, title,
            ToQ(text + KV_TEXT("\n\nДа - заменить отметки этих лет днями из файла.\n"
                               "Нет - оставить свои отметки и добавить дни из файла на "
                               "остальные дни.\nОтмена - ничего не менять.")));
        if (answer == UserDialogs::Answer::Cancel) return false;
        keep = answer == UserDialogs::Answer::No;
    } else if (!Dialogs().Confirm(parent, title, ToQ(text + KV_TEXT("\n\nЗагрузить календарь?")))) {
        return false;
    }

    const ImportOutcome outcome = ImportPublishedCalendar(
        published, [&](int year) { return calendar.HolidayFilePath(static_cast<u16>(year)); },
        keep);
    // The displayed year shows what its file now holds.
    if (!outcome.Written.empty()) calendar.LoadHolidayFile();
    // An import can fail after some years were written. The result is then still true, so the
    // caller learns that year files changed.
    if (!outcome.Ok) {
        ShowError(parent, ToQ(outcome.Error));
        return !outcome.Written.empty();
    }
    std::string years;
    for (const ImportedYear& y : outcome.Written)
        years += (years.empty() ? "" : ", ") + std::to_string(y.Year);
    Dialogs().ShowInformation(
        parent, ToQ(KV_TEXT("Производственный календарь загружен: ") + years +
                    (outcome.Written.size() == 1 ? KV_TEXT(" год.") : KV_TEXT(" годы."))));
    return true;
}

}  // namespace kv::ui
