/*
 * Lets the clerk pick a published calendar file, shows what it holds, asks how to treat years that
 * already have marks, and then imports it. Reading, checking and writing are left to the functions
 * of calendarimport.h; the code here turns their results into texts, a question and one flag,
 * keep. The year files are not written before the clerk has answered, so every earlier return
 * leaves them as they were. After writing, the displayed year is loaded again from its file.
 */
#include "prodcal/ui/calendarimportui.h"

#include <QFile>
#include <QStringList>
#include <vector>

#include "holidays/kvcalendar.h"
#include "prodcal/calendarimport.h"
#include "prodcal/worknorm.h"
#include "widgets/ui/dialogs.h"
#include "widgets/ui/qtext.h"

namespace kv::ui {

namespace {

// Whether the year's file holds marks now (the displayed year with its month in memory).
bool YearFileHasMarks(kvCalendar& calendar, int year) {
    if (year == calendar.LoadedYear()) return calendar.YearHasMarks();
    HolidayList lines;
    std::string error;
    // Only a file that was read can count as marked; an absent or unreadable one gives false, and
    // its error text is dropped here. The answer serves the question alone, since the import reads
    // each file again under the lock.
    return ReadYearFile(calendar.HolidayFilePath(static_cast<u16>(year)), lines, error) ==
               YearFileState::Read &&
           HasMarks(ReadYearMarks(lines, year));
}

}  // namespace

// True means that at least one year file now holds imported marks, which can also be so after a
// failed import. False covers a cancelled choice, an unreadable calendar and a failure that left
// no year replaced.
bool ImportCalendarFile(QWidget* parent, kvCalendar& calendar) {
    const QString title = ToQ(KV_TEXT("Загрузить производственный календарь"));
    const QString path = Dialogs().OpenFile(
        parent, title, QString(),
        {ToQ(KV_TEXT("Производственный календарь (*.csv *.xml)")), ToQ(KV_TEXT("Все файлы (*)"))},
        QString());
    if (path.isEmpty()) return false;

    PublishedCalendar published;
    std::string error;
    // The path goes down as bytes in the file system's encoding, hence encodeName and not the code
    // page 1251 of the messages.
    if (!ReadPublishedCalendar(QFile::encodeName(path).toStdString(), published, error)) {
        ShowError(parent, ToQ(error + KV_TEXT(". Календарь не загружен.")));
        return false;
    }

    // The short part first, so that the buttons and the warnings are always on the screen; the
    // years one by one below it, in a list that scrolls.
    const PublishedSummary summary = SummarisePublishedCalendar(published);
    std::vector<int> marked;
    std::string list;
    for (const PublishedYear& y : published.Years) {
        list += (list.empty() ? "" : "\n") + DescribePublishedYear(y);
        if (YearFileHasMarks(calendar, y.Year)) {
            marked.push_back(y.Year);
            list += KV_TEXT("; в файле праздников уже есть отметки");
        }
    }
    std::string totals;
    for (const PublishedYear& y : published.Years) {
        // The totals are checked against the file's own marks, before any merging with the
        // clerk's, so the result does not depend on the answer given below.
        const std::string differences = CheckStatedTotals(y, PublishedYearMarks(y));
        if (!differences.empty()) totals += "\n" + differences;
    }
    if (!totals.empty())
        list += KV_TEXT("\n\nИтоги, указанные в файле, не сходятся с его днями:") + totals;

    const auto counted = [](const std::vector<int>& years) {
        return std::to_string(years.size()) + " (" + YearRunsText(years) + ")";
    };
    std::string text = KV_TEXT("Лет в файле: ") + counted(summary.Years) + ".";
    text += summary.DifferFromTable.empty()
                ? KV_TEXT("\nГоды встроенного календаря совпадают с ним.")
                : KV_TEXT("\nОтличаются от встроенного календаря: ") +
                      counted(summary.DifferFromTable) + ".";
    if (!summary.TotalsDisagree.empty())
        text += KV_TEXT("\nИтоги, указанные в файле, не сходятся с его днями: ") +
                counted(summary.TotalsDisagree) + ".";
    if (!marked.empty())
        text += KV_TEXT("\nВ файлах праздников уже есть отметки: ") + counted(marked) + ".";
    // Existing marks alone do not make it a warning; they only change the question and its
    // buttons.
    const bool warning = !summary.DifferFromTable.empty() || !summary.TotalsDisagree.empty();

    bool keep = false;
    if (!marked.empty()) {
        // Enter takes the answer that loses none of the clerk's marks, as the fill's question.
        const auto answer = Dialogs().AskWithList(
            parent, title,
            ToQ(text + KV_TEXT("\n\nЗаменить - заменить отметки этих лет днями из файла.\n"
                               "Оставить мои и добавить - оставить свои отметки и добавить дни "
                               "из файла на остальные дни.\nОтмена - ничего не менять.")),
            ToQ(list), warning,
            {ToQ(KV_TEXT("Заменить")), ToQ(KV_TEXT("Оставить мои и добавить")),
             ToQ(KV_TEXT("Отмена"))},
            UserDialogs::Answer::No);
        if (answer == UserDialogs::Answer::Cancel) return false;
        // The remaining answer, Yes, leaves keep false, and the marks of those years are replaced.
        keep = answer == UserDialogs::Answer::No;
    } else if (Dialogs().AskWithList(parent, title, ToQ(text + KV_TEXT("\n\nЗагрузить календарь?")),
                                     ToQ(list), warning,
                                     {ToQ(KV_TEXT("Загрузить")), ToQ(KV_TEXT("Отмена"))},
                                     UserDialogs::Answer::Cancel) != UserDialogs::Answer::Yes) {
        return false;
    }

    const ImportOutcome outcome = ImportPublishedCalendar(
        published, [&](int year) { return calendar.HolidayFilePath(static_cast<u16>(year)); },
        keep);
    // The displayed year shows what its file now holds.
    if (!outcome.Written.empty()) calendar.LoadHolidayFile();
    if (!outcome.Ok) {
        ShowError(parent, ToQ(outcome.Error));
        // On failure Written names the years that could not be put back. If three years are
        // imported, the third replacement fails and one earlier year cannot be restored, Written
        // holds that one year and the result is true despite the error shown.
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
