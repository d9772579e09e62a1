// The "Данные из Excel" branch of the calculator page's Calculate command, and the buttons that
// open a workbook (SpeedButton1) and run the batch from the top panel (SpeedButton3).

#include <QPushButton>
#include <QTabWidget>

#include "calculator/ui/calcpage.h"
#include "pagekit/ui/sheetrun.h"
#include "service/ui/servicepage.h"

namespace kv::ui {

struct CalculatorPage::SheetState {};

void CalculatorPage::SheetStateDeleter::operator()(SheetState* state) const {
    delete state;
}

void CalculatorPage::RunSheetBatch() {
    SheetRun& run = SheetRun::Of(this);
    const std::string ini = run.SettingsPath();
    // Each row goes through the page's own fields, so the page shows it and the calculation is
    // the one Calculate runs, with the page's rest-day rule and holiday switch.
    const CalcRowRunner row = [this](std::int32_t, CalcFields& fields, CalcMode mode,
                                     bool calculate) {
        CalcFields shown = fields;
        shown.Result = Fields().Result;
        SetFields(shown);
        SetMode(mode);
        if (!calculate) return;
        CalculateDates();
        fields = Fields();
    };
    run.RunBatch(this, [&](Workbook& sheet, const SheetScanHooks& hooks, std::string& error) {
        return CalcSheetBatch(sheet, ini, row, hooks, error);
    });
}

void CalculatorPage::SpeedButton1Click() {
    if (SheetRun::Of(this).OpenWorkbook(this, kSectionExcel)) BitBtn3->setEnabled(true);
}

void CalculatorPage::SpeedButton3Click() {
    const int page = shell_.Notebook ? shell_.Notebook->currentIndex() : 0;
    if (page == 0) {
        RunSheetBatch();
    } else if (page == 3 && shell_.Service) {
        shell_.Service->RunSheetBatch();
    }
}

}  // namespace kv::ui
