/*
 * Lets a page choose an .xlsx workbook and run a batch on its sheet. OpenWorkbook stores the
 * choice in the settings, has the module check the file and keeps it as the session; RunBatch
 * hands that session to the module, so a workbook has to be opened first. Pages of one main window
 * share a single SheetRun, and with it the session and the running flag. Whether a workbook is
 * open is kept in the main window, or here when there is none.
 */
#include "spreadsheet/ui/sheetrun.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QScreen>
#include <QToolButton>
#include <QWidget>

#include "app/settings.h"
#include "app/ui/mainwindow.h"
#include "spreadsheet/xlsxmodule.h"
#include "text/cp1251.h"
#include "widgets/ui/dialogs.h"
#include "widgets/ui/qtext.h"

namespace kv::ui {

namespace {

// The open dialog of the main window: texts, workbooks, anything.
QStringList OpenFilters() {
    return {ToQ(KV_TEXT("Текстовые файлы (*.TXT *.txt)")),
            ToQ(KV_TEXT("Excel-таблицы (*.xlsx *.xlsm)")), ToQ(KV_TEXT("Все файлы (*)"))};
}

}  // namespace

SheetRun::SheetRun(TForm1* form, QObject* owner) : QObject(owner), form_(form) {
    setObjectName(QStringLiteral("SheetRun"));
}

// The object is found again by the name its constructor sets, among the direct children of the
// main window. A page outside a main window becomes the owner itself. The owner is the Qt parent
// and deletes the object.
SheetRun& SheetRun::Of(QWidget* page) {
    auto* form = qobject_cast<TForm1*>(page->window());
    QObject* owner = form ? static_cast<QObject*>(form) : static_cast<QObject*>(page);
    if (auto* run =
            owner->findChild<SheetRun*>(QStringLiteral("SheetRun"), Qt::FindDirectChildrenOnly))
        return *run;
    return *new SheetRun(form, owner);
}

std::string SheetRun::SettingsPath() const {
    if (form_) return form_->SettingsPath();
    return SettingsFilePath(
        QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString());
}

bool SheetRun::WorkbookOpen() const {
    return form_ ? form_->FWorkbookOpen : ownFlag_;
}

bool SheetRun::OpenWorkbook(QWidget* page, std::string_view section) {
    QWidget* window = page->window();
    if (WorkbookOpen()) {
        QApplication::beep();
        Dialogs().ShowInformation(window, ToQ(WorkbookAlreadyOpenMessage()));
        return false;
    }
    const std::string ini = SettingsPath();
    const QString proposed = ToQ(IniReadString(ini, section, "FileName", ""));
    const QStringList filters = OpenFilters();
    const QString chosen = Dialogs().OpenFile(window, ToQ(KV_TEXT("Открыть таблицу Excel")),
                                              proposed, filters, filters[1]);
    if (chosen.isEmpty()) return false;
    std::string error;
    // Stored before the file is checked, so a workbook refused below is still proposed the next
    // time.
    if (!IniWriteString(ini, section, "FileName", From(QFileInfo(chosen).absoluteFilePath()),
                        error)) {
        ShowError(window, ToQ(KV_TEXT("Не удалось записать файл настроек: ")) +
                              QFile::decodeName(QByteArray::fromStdString(error)));
        return false;
    }
    const std::string path = QFile::encodeName(QFileInfo(chosen).absoluteFilePath()).toStdString();
    if (!ModuleCheckWorkbookFile(path, error)) {
        ShowError(window, ToQ(error));
        return false;
    }
    // Reached only after the check has passed; every earlier return leaves the session and the
    // open flag as they were.
    session_ = WorkbookSession{path, false};
    if (form_) {
        form_->FWorkbookOpen = true;
        if (const QScreen* screen = form_->screen())
            form_->move(screen->availableGeometry().topLeft());
        form_->SpeedButton3->show();
    } else {
        ownFlag_ = true;
    }
    return true;
}

void SheetRun::RunBatch(QWidget* page, const Batch& batch) {
    // AfterRow handles pending events in the middle of a batch, so a click can lead back here; the
    // second call is dropped.
    if (running_) return;
    QWidget* window = page->window();
    if (!WorkbookOpen()) {
        Dialogs().ShowInformation(window, ToQ(NoWorkbookOpenMessage()));
        return;
    }
    QProgressBar* gauge = form_ ? form_->Gauge1 : nullptr;
    if (gauge) {
        gauge->setValue(gauge->minimum());
        gauge->show();
    }
    // The gauge shows activity, not progress: it runs round and starts again.
    SheetScanHooks hooks;
    hooks.AfterRow = [gauge] {
        if (gauge) {
            const int next = gauge->value() + 1;
            // With a range of 0 to 100, 98 goes to 99, and 99 goes back to 0.
            gauge->setValue(next >= gauge->maximum() ? gauge->minimum() : next);
        }
        QCoreApplication::processEvents();
    };
    hooks.Finished = [] { QApplication::beep(); };
    running_ = true;
    std::string error;
    const bool ok = ModuleRunWorkbookBatch(
        session_, [&](Workbook& sheet, std::string& e) { return batch(sheet, hooks, e); }, error);
    running_ = false;
    if (gauge) {
        gauge->setValue(gauge->minimum());
        gauge->hide();
    }
    if (!ok) ShowError(window, ToQ(error));
}

}  // namespace kv::ui
