// The "Данные из Excel" branch of the calculator page's Calculate command, and the buttons that
// open a workbook (SpeedButton1) and run the batch from the top panel (SpeedButton3).

#include "calculator/ui/calcpage.h"

namespace kv::ui {

struct CalculatorPage::SheetState {};

void CalculatorPage::SheetStateDeleter::operator()(SheetState* state) const {
    delete state;
}

void CalculatorPage::RunSheetBatch() {}

void CalculatorPage::SpeedButton1Click() {}

void CalculatorPage::SpeedButton3Click() {}

}  // namespace kv::ui
