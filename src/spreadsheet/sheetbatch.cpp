/*
 * Runs two row-by-row calculations over a worksheet: date arithmetic on three columns and weighted
 * lengths of service on five. Both go through ScanSheetRows, which loads, rewrites and checks a
 * settings section before WalkSheetRows hands the rows to a step callback. A row that cannot be
 * worked out is marked in one of its own cells and the walk goes on; the batches return false only
 * for settings that cannot be written or do not fit the sheet. The calculator step keeps nothing
 * between rows, while the service step gathers totals in ServiceSheetState until a closing row, so
 * its rows must arrive in sheet order.
 */
#include "spreadsheet/sheetbatch.h"

#include <cmath>
#include <cstdlib>

#include "calendar/datetext.h"
#include "text/cp1251.h"
#include "text/strings.h"

namespace kv {

namespace {

// "Err: " in front of the cell's text, unless it already carries the mark.
void MarkCell(Workbook& sheet, std::int32_t row, std::int32_t column) {
    std::string text = sheet.ReadCell(row, column);
    // The mark is looked for anywhere in the text, so running the batch again does not stack a
    // second one.
    if (text.find("Err:") == std::string::npos) text.insert(0, "Err: ");
    sheet.WriteCell(row, column, text);
}

// A text cell's value behind the spreadsheet's text prefix.
std::string TextPrefixed(std::string_view text) {
    // Without the prefix a spreadsheet could take a period such as 5/3/7 for a date.
    std::string out(1, '\'');
    out += text;
    return out;
}

// Packs a date into one integer whose order is the calendar order: 17 July 2001 gives 20010717,
// below 20010801.
std::int32_t DateKey(const Date& d) {
    return d.Year * 10000 + d.Month * 100 + d.Day;
}

}  // namespace

// ---- the row walk ----------------------------------------------------------------------------

bool CheckSheetScanSettings(const SheetScanSettings& settings, std::string_view section,
                            std::int32_t columns, std::string& error) {
    const std::string where =
        KV_TEXT(" в разделе [") + std::string(section) + KV_TEXT("] файла настроек Kronvel.ini");
    // LineStart is checked only when it is used: with a StringStart the walk begins at row 1 and
    // looks for that text instead.
    if (settings.StringStart.empty() &&
        (settings.LineStart < 1 || settings.LineStart > kSheetMaxRow)) {
        error = KV_TEXT("Неверное значение LineStart=") + std::to_string(settings.LineStart) +
                where + KV_TEXT(": первая строка данных должна быть от 1 до ") +
                std::to_string(kSheetMaxRow) + ".";
        return false;
    }
    // The last column from which all the data still fit: three data columns starting here end
    // exactly at kSheetMaxColumn.
    const std::int32_t lastFirst = kSheetMaxColumn - columns + 1;
    if (settings.NumColStart < 1 || settings.NumColStart > lastFirst) {
        error = KV_TEXT("Неверное значение NumColStart=") + std::to_string(settings.NumColStart) +
                where + KV_TEXT(": первый столбец данных должен быть от 1 до ") +
                std::to_string(lastFirst) + ".";
        return false;
    }
    return true;
}

std::int32_t WalkSheetRows(const Workbook& sheet, const SheetScanSettings& settings,
                           const SheetRowStep& step, const SheetScanHooks& hooks) {
    bool started = settings.StringStart.empty();
    // Set one row early because the loop increments first; 64 bits keep the subtraction from
    // overflowing for any LineStart.
    std::int64_t row = started ? std::int64_t{settings.LineStart} - 1 : 0;
    std::int32_t examined = 0;
    // Rows below the sheet's last one are empty, and no step writes below its own row: the walk
    // ends with the first of them, which a step may still write (the last person's totals).
    const std::int32_t lastRow = sheet.LastRow();
    for (;;) {
        ++row;
        ++examined;
        const auto r = static_cast<std::int32_t>(row);
        // The step runs before column 1 is tested, so it also gets the row that ends the walk.
        // That lets the service batch use the StringEnd row as the closing row of the last person.
        if (started) {
            step(r, settings.NumColStart);
            if (hooks.AfterStep) hooks.AfterStep(r, settings.NumColStart);
        }
        const std::string first = sheet.ReadCell(r, 1);
        // Set after the step was passed over, so the marker row itself is not data: with
        // StringStart found in row 4, the first step runs on row 5.
        if (!started && first == settings.StringStart) started = true;
        // The limits are compared with the row number, not with a count of rows, and only after
        // the row was handled. LineEnd=10 therefore ends the walk after row 11, and LineStart=500
        // with MaxLinesForCalc=300 still handles row 500. They apply before StringStart is found
        // as well, so a missing start text cannot keep the loop running.
        const bool stop = (settings.LineEnd > 0 && row > settings.LineEnd) ||
                          first == settings.StringEnd || row > settings.MaxLinesForCalc ||
                          row > lastRow || row >= kSheetMaxRow;
        if (hooks.AfterRow) hooks.AfterRow();
        if (stop) break;
    }
    if (hooks.Finished) hooks.Finished();
    return examined;
}

bool ScanSheetRows(const Workbook& sheet, const std::string& settingsPath, std::string_view section,
                   std::int32_t columns, const SheetRowStep& step, const SheetScanHooks& hooks,
                   std::string& error) {
    std::string writeError;
    const SheetScanSettings settings =
        ReadAndStoreSheetScanSettings(settingsPath, section, writeError);
    // A failed write ends the batch before any row is touched, although usable values were
    // returned.
    if (!writeError.empty()) {
        error = KV_TEXT("Не удалось записать файл настроек: ") + writeError + ".";
        return false;
    }
    if (!CheckSheetScanSettings(settings, section, columns, error)) return false;
    WalkSheetRows(sheet, settings, step, hooks);
    return true;
}

// ---- the calculator's batch ------------------------------------------------------------------

void CalcSheetRow(Workbook& sheet, std::int32_t row, std::int32_t column,
                  const CalcRowRunner& run) {
    // Rows without a positive number in column 1, such as headings, are passed over without
    // calling run.
    if (sheet.ReadCellInt(row, 1) <= 0) return;
    CalcFields fields;
    fields.Date1 = CleanCellText(sheet.ReadCell(row, column));
    const std::int32_t days = sheet.ReadCellInt(row, column + 1);
    fields.DayCount = std::to_string(days);
    fields.Date2 = CleanCellText(sheet.ReadCell(row, column + 2));

    const bool date1 = IsDateText(fields.Date1);
    const bool date2 = IsDateText(fields.Date2);
    CalcMode mode = cmDate2;
    // The order of the tests decides which value is replaced. A first date with a positive day
    // count wins even if a second date is present, so a row holding all three gets its second date
    // calculated anew. A day count of 0 or less is treated as missing.
    if (date1 && days > 0) {
        mode = cmDate2;
    } else if (date1 && date2) {
        mode = cmDays;
    } else if (date1) {
        MarkCell(sheet, row, column + 2);
        // This copy only gives run a complete pair to show; the early return keeps it out of the
        // sheet.
        fields.Date2 = fields.Date1;
        run(row, fields, cmDate2, false);
        return;
    } else if (date2 && days > 0) {
        mode = cmDate1;
    } else if (date2) {
        MarkCell(sheet, row, column + 1);
        fields.Date1 = fields.Date2;
        run(row, fields, cmDate2, false);
        return;
    } else {
        MarkCell(sheet, row, column + 2);
        run(row, fields, cmDate2, false);
        return;
    }
    run(row, fields, mode, true);
    // run changes the fields in place, so these writes store its results, and the cleaned text
    // replaces what the cells held before.
    sheet.WriteCell(row, column, fields.Date1);
    sheet.WriteCell(row, column + 1, fields.DayCount);
    sheet.WriteCell(row, column + 2, fields.Date2);
}

bool CalcSheetBatch(Workbook& sheet, const std::string& settingsPath, const CalcRowRunner& run,
                    const SheetScanHooks& hooks, std::string& error) {
    return ScanSheetRows(
        sheet, settingsPath, kSectionExcel, 3,
        [&](std::int32_t row, std::int32_t column) { CalcSheetRow(sheet, row, column, run); },
        hooks, error);
}

CalcRowRunner PlainCalcRowRunner(
    int rule, bool withoutHolidays, kvCalendar& calendar,
    std::function<void(std::int32_t row, const CalcMessage&)> onMessage) {
    // The calendar is captured by reference and must outlive the returned runner; the rule, the
    // switch and the callback are held in the runner itself.
    return [rule, withoutHolidays, &calendar, onMessage = std::move(onMessage)](
               std::int32_t row, CalcFields& fields, CalcMode mode, bool calculate) {
        // Rows already marked as unusable arrive with calculate unset, and without a window there
        // is nothing to show for them.
        if (!calculate) return;
        CalcChoices choices;
        choices.Mode = mode;
        choices.Rule = rule;
        choices.WithoutHolidays = withoutHolidays;
        const CalcMessage message = CalculateDates(fields, choices, calendar);
        if (message && onMessage) onMessage(row, message);
    };
}

// ---- the length-of-service batch -------------------------------------------------------------

void ServiceSheetRow(Workbook& sheet, std::int32_t row, std::int32_t column, const Date& today,
                     ServiceSheetState& state, ServiceMethod method) {
    ServiceTotals& totals = state.Totals;
    const bool calendarOrder = method == ServiceMethod::Calendar;
    if (sheet.ReadCellInt(row, 1) < 1) {
        // A closing row: the person's totals, then a fresh start.
        if (state.GroupHasPeriods) {
            sheet.SetResultCellsStyle(row, column + 2, column + 4);
            sheet.WriteCell(row, column + 2, KV_TEXT("Результат"));
            sheet.WriteCell(row, column + 3, std::to_string(totals.TotalDays));
            sheet.WriteCell(row, column + 4,
                            TextPrefixed(YmdToText(calendarOrder ? AmountToYmd(totals.Amount)
                                                                 : totals.TotalYmd)));
        }
        // totals refers into state, so this clears it too.
        state = ServiceSheetState{};
        return;
    }

    // The coefficient: empty or 0 counts as 1. A text that is no number (a decimal comma, say)
    // is marked rather than silently counted as 1.
    const std::string coefficientText = sheet.ReadCell(row, column + 2);
    double coefficient = 0;
    // Rows refused here or further down return before the totals are touched. A negative
    // coefficient is accepted and gives a negative day count.
    if (!coefficientText.empty() &&
        (!ParseNumber(coefficientText, &coefficient) || !std::isfinite(coefficient))) {
        MarkCell(sheet, row, column + 2);
        return;
    }
    if (coefficient == 0) coefficient = 1.0;

    std::int32_t weighted = 0;
    std::int32_t amount = 0;  // calendar order: the weighted 30-day amount
    const std::string ready = sheet.ReadCell(row, column + 4);
    // The mark separates a typed period from a calculated one. Results of the date branch carry no
    // mark, so the next run works them out from the dates again.
    if (!ready.empty() && kReadyPeriodMarks.find(ready.back()) != std::string_view::npos) {
        std::string text = TrimmedCopy(CleanCellText(ready));
        // The mark is kept to be written back, and removed from the text before the period is
        // parsed.
        const char mark = text.empty() ? ready.back() : text.back();
        if (!text.empty()) text.pop_back();
        const YmdPeriod period = TextToYmd(text);
        // Both numbers must fit before a result cell is written, so a refused row keeps its
        // earlier results.
        if (!WeightDays(YmdToDays(period), coefficient, weighted) ||
            (calendarOrder && !WeightDays(ThirtyDayAmount(period), coefficient, amount))) {
            MarkCell(sheet, row, column + 2);
            return;
        }
        sheet.WriteCell(row, column + 3, std::to_string(weighted));
        // The period goes back unweighted with its mark; only the day count carries the
        // coefficient, so another run does not apply it twice.
        sheet.WriteCell(row, column + 4, TextPrefixed(YmdToText(period) + mark));
    } else {
        Date start, end;
        if (!TextToDate(CleanCellText(sheet.ReadCell(row, column)), start)) {
            MarkCell(sheet, row, column);
            return;
        }
        if (!TextToDate(CleanCellText(sheet.ReadCell(row, column + 1)), end)) {
            sheet.WriteCell(row, column + 1, "");
            end = today;
        }
        // Equal dates pass and count as one day. If today replaced the end date and the start lies
        // later, the mark goes into the cell just cleared.
        if (DateKey(end) < DateKey(start)) {
            MarkCell(sheet, row, column + 1);
            return;
        }
        std::int32_t between = 0;
        // Both end days count: a difference of 9 gives 10 days. When no difference can be given
        // the row counts 0 days.
        const std::int64_t raw = DaysBetween(start, end, between) ? std::int64_t{between} + 1 : 0;
        // Calendar order: the calendar length as a 30-day amount (Order No. 585н, point 21); a
        // date before 1583 counts nothing, as its day count does not.
        YmdPeriod length;
        if (calendarOrder && raw > 0) CalendarLength(start, end, length);
        if (!WeightDays(raw, coefficient, weighted) ||
            (calendarOrder && !WeightDays(ThirtyDayAmount(length), coefficient, amount))) {
            MarkCell(sheet, row, column + 2);
            return;
        }
        const YmdPeriod shown = calendarOrder ? AmountToYmd(amount) : DaysToYmd(weighted);
        sheet.WriteCell(row, column + 3, std::to_string(weighted));
        // The sign of a negative result stays in the day count beside it; the period is shown
        // without one.
        sheet.WriteCell(row, column + 4,
                        TextPrefixed(YmdToText({std::abs(shown.Years), std::abs(shown.Months),
                                                std::abs(shown.Days)})));
    }
    // WeightDays keeps |weighted| within 32 bits.
    const YmdPeriod period = DaysToYmd(weighted < 0 ? -weighted : weighted);
    if (calendarOrder ? !totals.CountAmount(weighted, amount)
                      : !totals.Count(weighted, period, coefficient > 0)) {
        // The totals would leave 32 bits: this period is not counted, and says so.
        MarkCell(sheet, row, column + 3);
    }
    // Set even when the totals refused the period, so the person still gets a result row.
    state.GroupHasPeriods = true;
}

bool ServiceSheetBatch(Workbook& sheet, const std::string& settingsPath, const Date& today,
                       const SheetScanHooks& hooks, std::string& error, ServiceMethod method) {
    // The state lives for one walk, and totals reach the sheet only at a closing row. The empty
    // row the walk visits below the last filled one serves as such for a sheet that ends with a
    // period.
    ServiceSheetState state;
    return ScanSheetRows(
        sheet, settingsPath, kSectionExcelService, 5,
        [&](std::int32_t row, std::int32_t column) {
            ServiceSheetRow(sheet, row, column, today, state, method);
        },
        hooks, error);
}

std::string WorkbookAlreadyOpenMessage() {
    return KV_TEXT(
        "Закройте эту программу (Kronvel). Запустите ее вновь, а затем открывайте таблицу Excel");
}

std::string NoWorkbookOpenMessage() {
    return KV_TEXT(
        "Таблица Excel не открыта. Откройте ее кнопкой «Открыть таблицу Excel», а затем "
        "запускайте расчет.");
}

}  // namespace kv
