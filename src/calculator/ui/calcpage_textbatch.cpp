// The "Данные из тект.файла" branch of the calculator page's Calculate command.

#include "calculator/ui/calcpage.h"

namespace kv::ui {

struct CalculatorPage::TextBatchState {};

void CalculatorPage::TextBatchStateDeleter::operator()(TextBatchState* state) const {
    delete state;
}

void CalculatorPage::CreateTextBatchDialog() {}

void CalculatorPage::RunTextBatch() {}

}  // namespace kv::ui
