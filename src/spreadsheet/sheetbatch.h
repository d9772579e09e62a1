#pragma once
// The two worksheet batches: the row walk they share (ScanSheetRows, with the row ranges of a
// settings section), the calculator's row step and the length-of-service row step, and the run
// of a batch over a workbook file, from loading it to storing the results.
//
// Window and kronvel-cli run exactly this code; what differs is given as callbacks: how the
// calculator's fields are calculated (the window shows each row in its fields), what happens
// after each row (the activity gauge, pending events) and at the end (the beep).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "calculator/calc.h"
#include "calendar/date.h"
#include "service/evaluate.h"
#include "settings/settings.h"
#include "spreadsheet/workbook.h"

namespace kv {

struct SheetScanHooks {
    std::function<void()> AfterRow;  // after every examined row
    std::function<void()> Finished;  // when the walk has stopped (the beep)
    // After the step of each row it ran on, with the row and the first data column.
    std::function<void(std::int32_t row, std::int32_t column)> AfterStep = {};
};

// The work done on one examined row; column is the first data column ("NumColStart").
using SheetRowStep = std::function<void(std::int32_t row, std::int32_t column)>;

// Checks the ranges of a section before a walk; columns is how many data columns the batch uses
// from NumColStart on. False and a message (code page 1251) for values whose cells are off the
// sheet: a first row below 1 or past the last row, a first column whose data do not fit.
bool CheckSheetScanSettings(const SheetScanSettings& settings, std::string_view section,
                            std::int32_t columns, std::string& error);

// The row walk. Starts at LineStart, or after the row whose column 1 reads StringStart; stops
// after a row numbered above LineEnd (when LineEnd > 0) or above MaxLinesForCalc, after the row
// whose column 1 reads StringEnd, and after the first row below the sheet's last row that holds
// anything (Workbook::LastRow). Returns the number of rows examined.
std::int32_t WalkSheetRows(const Workbook& sheet, const SheetScanSettings& settings,
                           const SheetRowStep& step, const SheetScanHooks& hooks = {});

// ScanSheetRows: reads the six range keys of the section from the settings file, writes them
// back at once (so a missing key appears with its default), checks them, and walks. False and a
// message when the settings cannot be written or name cells off the sheet; no row is examined
// then.
bool ScanSheetRows(const Workbook& sheet, const std::string& settingsPath, std::string_view section,
                   std::int32_t columns, const SheetRowStep& step, const SheetScanHooks& hooks,
                   std::string& error);

// ---- the calculator's batch (section "Excel")

// Shows worksheet row `row` in the calculator's fields (Result is no part of a row) with the
// given mode selected, and, when calculate is set, runs the calculation (CalculateDates with the
// page's rest-day rule and holiday switch) and leaves the fields as it left them. A message the
// calculation reports is the callback's to show; the row is written back all the same.
using CalcRowRunner =
    std::function<void(std::int32_t row, CalcFields& fields, CalcMode mode, bool calculate)>;

// The calculator row step on row r: fills the fields from the row, chooses the mode from what is
// valid, calculates and writes the three values back, or marks the cell that makes the row
// unusable with "Err: ".
void CalcSheetRow(Workbook& sheet, std::int32_t row, std::int32_t column, const CalcRowRunner& run);

bool CalcSheetBatch(Workbook& sheet, const std::string& settingsPath, const CalcRowRunner& run,
                    const SheetScanHooks& hooks, std::string& error);

// A runner for calculations without a window: CalculateDates with the given rule and switch on
// the given holiday calendar; onMessage (may be empty) receives each reported message and its
// row.
CalcRowRunner PlainCalcRowRunner(
    int rule, bool withoutHolidays, kvCalendar& calendar,
    std::function<void(std::int32_t row, const CalcMessage&)> onMessage);

// ---- the length-of-service batch (section "Excel-1")

// A ready period's cell ends in one of these marks: "5/3/7!".
inline constexpr std::string_view kReadyPeriodMarks = "!*.:";

// The totals of the person whose rows are being walked.
struct ServiceSheetState {
    ServiceTotals Totals;
    bool GroupHasPeriods = false;
};

// The length-of-service row step on row r: a numbered row is a period (dates from C and C+1, or
// a ready period in C+4) whose weighted day count and years/months/days go to C+3 and C+4; any
// other row closes the person: its totals go under "Результат" in bold, and they start again.
// today stands for an empty or unreadable end date.
// In calendar order a date row's C+4 shows its weighted 30-day amount, a ready period counts
// its weighted 30-day amount, and the closing row's C+4 the total amount; the day counts stay.
void ServiceSheetRow(Workbook& sheet, std::int32_t row, std::int32_t column, const Date& today,
                     ServiceSheetState& state, ServiceMethod method = ServiceMethod::Days365);

bool ServiceSheetBatch(Workbook& sheet, const std::string& settingsPath, const Date& today,
                       const SheetScanHooks& hooks, std::string& error,
                       ServiceMethod method = ServiceMethod::Days365);

// ---- a batch over a workbook file

// The workbook of a program run: the file chosen, and whether the copy of it as it was before
// the run's first change has been kept.
struct WorkbookSession {
    std::string Path;  // file-system bytes; empty while no workbook is open
    bool CopyKept = false;
    // Whether the last batch changed the workbook and stored it; a batch that leaves every cell
    // as it was writes neither the workbook nor a copy.
    bool Stored = false;
    // The copy of the workbook as it was before the first batch that changed it; empty until
    // then.
    std::string BackupPath = {};
};

// A batch run on a loaded workbook; it may change cells. False and a message on an error.
using WorkbookBatch = std::function<bool(Workbook& sheet, std::string& error)>;
// Running a batch over a workbook file, and checking a file before it is opened, need the
// .xlsx reader: xlsx/workbookfile.h, or spreadsheet/xlsxmodule.h where it is loaded at first use.

// ---- opening a workbook

// Shown when a second workbook is to be opened in the same run.
std::string WorkbookAlreadyOpenMessage();
// Shown when a batch is started before any workbook has been opened.
std::string NoWorkbookOpenMessage();

}  // namespace kv
