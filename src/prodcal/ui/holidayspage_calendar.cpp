// The holidays page's commands of the production calendar: a year filled from the official
// calendar (N8, and the offer to fill a year without a file before its table or page), the
// year's table of working time (F9), a published calendar file imported (Ctrl+O) and the year
// printed (Ctrl+P).

#include "prodcal/ui/holidayspage.h"

#include "holidays/ui/monthgridwidget.h"
#include "prodcal/calendarfill.h"
#include "prodcal/ui/calendarimportui.h"
#include "prodcal/ui/normtable.h"
#include "prodcal/ui/yearprint.h"
#include "prodcal/worknorm.h"
#include "widgets/ui/dialogs.h"
#include "widgets/ui/qtext.h"

namespace kv::ui {

void HolidaysPage::OfferFillOfMissingYear() {
    const int year = calendar_.Year();
    YearMarks official;
    const OfficialSource source = OfficialYearMarks(year, official);
    if (source == OfficialSource::None || MissingYearFiles(calendar_, year, year).empty()) return;
    const std::string from = source == OfficialSource::Table
                                 ? KV_TEXT("по производственному календарю")
                                 : KV_TEXT(
                                       "по Трудовому кодексу (переносы выходных дней за этот "
                                       "год ещё не известны)");
    if (!Dialogs().Confirm(window(), ToQ(KV_TEXT("Праздники по умолчанию")),
                           ToQ(KV_TEXT("Файла праздников за ") + std::to_string(year) +
                               KV_TEXT(" год нет: праздники этого года не отмечены.\n\n"
                                       "Заполнить год ") +
                               from + "?")))
        return;
    // Marks the clerk made meanwhile stay, as the fill that keeps them leaves them.
    const FillOutcome outcome = FillOfficialYear(calendar_, true);
    if (!outcome.Ok) ShowError(window(), ToQ(outcome.Error));
    kvCalendar1->update();
    ShowHolidayStatistics();
}

void HolidaysPage::N9Click() {
    OfferFillOfMissingYear();
    NormTableDialog dialog(calendar_, window());
    dialog.exec();
}

void HolidaysPage::N8Click() {
    const int year = calendar_.Year();
    YearMarks official;
    if (OfficialYearMarks(year, official) == OfficialSource::None) {
        Dialogs().ShowInformation(
            window(), ToQ(KV_TEXT("Нет данных производственного календаря за ") +
                          std::to_string(year) + KV_TEXT(" год: праздники не изменены.")));
        return;
    }
    bool keep = false;
    if (calendar_.YearHasMarks()) {
        // Enter takes the answer that loses none of the clerk's marks.
        const auto answer = Dialogs().AskThreeWay(
            window(), ToQ(KV_TEXT("Праздники по умолчанию")),
            ToQ(KV_TEXT("В файле за ") + std::to_string(year) +
                KV_TEXT(" год уже есть отмеченные дни.\n\n"
                        "Заменить - заменить их официальными праздниками, рабочими и "
                        "сокращёнными днями.\n"
                        "Оставить мои и добавить - оставить свои отметки и добавить "
                        "официальные на остальные дни.\n"
                        "Отмена - ничего не менять.")),
            {ToQ(KV_TEXT("Заменить")), ToQ(KV_TEXT("Оставить мои и добавить")),
             ToQ(KV_TEXT("Отмена"))},
            UserDialogs::Answer::No);
        if (answer == UserDialogs::Answer::Cancel) return;
        keep = answer == UserDialogs::Answer::No;
    }
    const FillOutcome outcome = FillOfficialYear(calendar_, keep);
    if (outcome.Ok)
        Dialogs().ShowInformation(window(), ToQ(FillMessage(year, outcome)));
    else
        ShowError(window(), ToQ(outcome.Error));
    ShowHolidayStatistics();
}

void HolidaysPage::ImportClick() {
    if (!ImportCalendarFile(window(), calendar_)) return;
    kvCalendar1->update();
    ShowHolidayStatistics();
}

void HolidaysPage::PrintClick() {
    OfferFillOfMissingYear();
    ShowYearPrintPreview(window(), calendar_, calendar_.Year());
}

}  // namespace kv::ui
