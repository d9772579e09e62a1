// The "Данные из Excel" branch of the length-of-service page: the box that switches the page
// between typed periods and the worksheet batch, the button that opens a workbook, and the batch
// that "Расчет" runs while the box is ticked.

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "holidays/monthgrid.h"
#include "pagekit/ui/sheetrun.h"
#include "service/ui/servicepage.h"
#include "widgets/ui/radiogroup.h"

namespace kv::ui {

struct ServicePage::SheetState {};

void ServicePage::SheetStateDeleter::operator()(SheetState* state) const {
    delete state;
}

void ServicePage::CB_ExcelClick() {
    const bool sheet = CB_Excel->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(CB_ymd), static_cast<QWidget*>(BitBtn8),
                       static_cast<QWidget*>(RadioGroup3), static_cast<QWidget*>(CheckBox2)})
        w->setEnabled(!sheet);
    EditDate1->setEnabled(!sheet);
    SetFieldBackground(EditDate1, sheet);
    const bool date2 = !sheet && !CB_ymd->isChecked();
    EditDate2->setEnabled(date2);
    SetFieldBackground(EditDate2, !date2);
    // With the box ticked "Расчет" waits for a workbook to be opened.
    BitBtn9->setEnabled(!sheet);
    SpeedButton2->setEnabled(sheet);
}

void ServicePage::SpeedButton2Click() {
    if (SheetRun::Of(this).OpenWorkbook(this, kSectionExcelService)) BitBtn9->setEnabled(true);
}

void ServicePage::RunSheetBatch() {
    SheetRun& run = SheetRun::Of(this);
    const std::string ini = run.SettingsPath();
    // An empty or unreadable end date counts up to today.
    run.RunBatch(this, [&](Workbook& sheet, const SheetScanHooks& hooks, std::string& error) {
        return ServiceSheetBatch(sheet, ini, Today(), hooks, error, Method());
    });
}

}  // namespace kv::ui
