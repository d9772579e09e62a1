#include "pagekit/ui/sheetrun.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QToolButton>
#include <QWidget>

#include "settings/settings.h"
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

// The rows a batch calculated: those whose first column holds a positive number (the rows
// both batches take as data; a heading, a person's closing row or the end marker are none), and
// those of them left with an error mark in one of the batch's cells.
struct BatchRows {
    std::int64_t Data = 0;
    std::int64_t Marked = 0;
    void Count(const Workbook& sheet, std::int32_t row, std::int32_t column) {
        if (sheet.ReadCellInt(row, 1) <= 0) return;
        ++Data;
        for (std::int32_t c = column; c < column + 5; ++c)
            if (sheet.ReadCell(row, c).find("Err:") != std::string::npos) {
                ++Marked;
                return;
            }
    }
};

// What a batch that succeeded says: the rows it calculated and how many got an error mark, and
// either where the copy of the workbook as it was is kept (its name, or its whole path for the
// tooltip) or that nothing was written.
QString BatchNote(const BatchRows& rows, const WorkbookSession& session, bool wholePath) {
    QString done = ToQ(KV_TEXT("Строк: ")) + QString::number(rows.Data);
    if (rows.Marked > 0) done += ToQ(KV_TEXT(", с «Err:»: ")) + QString::number(rows.Marked);
    if (!session.Stored)
        return done + (wholePath ? ToQ(KV_TEXT(". Расчет не изменил ни одной ячейки: книга и ее "
                                               "копия не записаны."))
                                 : ToQ(KV_TEXT(". Ячейки не изменены, книга не записана.")));
    if (session.BackupPath.empty()) return done + QLatin1Char('.');
    const QString copy = QFile::decodeName(QByteArray::fromStdString(session.BackupPath));
    return done + ToQ(KV_TEXT(". Копия исходной книги: ")) +
           (wholePath ? QDir::toNativeSeparators(copy) : QFileInfo(copy).fileName());
}

}  // namespace

SheetRun::SheetRun(SheetRunOwner* owner, QObject* parent) : QObject(parent), owner_(owner) {
    setObjectName(QStringLiteral("SheetRun"));
}

SheetRun& SheetRun::Of(QWidget* page) {
    QWidget* window = page->window();
    auto* owner = dynamic_cast<SheetRunOwner*>(window);
    QObject* parent = owner ? static_cast<QObject*>(window) : static_cast<QObject*>(page);
    if (auto* run =
            parent->findChild<SheetRun*>(QStringLiteral("SheetRun"), Qt::FindDirectChildrenOnly))
        return *run;
    return *new SheetRun(owner, parent);
}

std::string SheetRun::SettingsPath() const {
    if (owner_) return owner_->SettingsPath();
    return SettingsFilePath(
        QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString());
}

bool SheetRun::WorkbookOpen() const {
    return owner_ ? owner_->WorkbookOpen() : ownFlag_;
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
    if (!IniWriteString(ini, section, "FileName", From(QFileInfo(chosen).absoluteFilePath()),
                        error)) {
        ShowError(window, ToQ(KV_TEXT("Не удалось записать файл настроек: ") + error));
        return false;
    }
    const std::string path = QFile::encodeName(QFileInfo(chosen).absoluteFilePath()).toStdString();
    if (!ModuleCheckWorkbookFile(path, error)) {
        ShowError(window, ToQ(error));
        return false;
    }
    session_ = WorkbookSession{path};
    if (owner_) {
        owner_->WorkbookOpened();
    } else {
        ownFlag_ = true;
    }
    return true;
}

void SheetRun::RunBatch(QWidget* page, const Batch& batch) {
    if (running_) return;
    QWidget* window = page->window();
    if (!WorkbookOpen()) {
        Dialogs().ShowInformation(window, ToQ(NoWorkbookOpenMessage()));
        return;
    }
    QProgressBar* gauge = owner_ ? owner_->BatchGauge() : nullptr;
    if (gauge) {
        gauge->setValue(gauge->minimum());
        gauge->show();
    }
    // The gauge shows activity, not progress: it runs round and starts again.
    SheetScanHooks hooks;
    BatchRows rows;
    const Workbook* sheetRun = nullptr;
    hooks.AfterStep = [&rows, &sheetRun](std::int32_t row, std::int32_t column) {
        if (sheetRun) rows.Count(*sheetRun, row, column);
    };
    hooks.AfterRow = [gauge] {
        if (gauge) {
            const int next = gauge->value() + 1;
            gauge->setValue(next >= gauge->maximum() ? gauge->minimum() : next);
        }
        QCoreApplication::processEvents();
    };
    hooks.Finished = [] { QApplication::beep(); };
    running_ = true;
    std::string error;
    const bool ok = ModuleRunWorkbookBatch(
        session_,
        [&](Workbook& sheet, std::string& e) {
            sheetRun = &sheet;
            return batch(sheet, hooks, e);
        },
        error);
    running_ = false;
    if (gauge) {
        gauge->setValue(gauge->minimum());
        gauge->hide();
    }
    if (!ok) {
        ShowError(window, ToQ(error));
        return;
    }
    lastNote_ = BatchNote(rows, session_, true);
    if (owner_) owner_->ShowBatchNote(BatchNote(rows, session_, false), lastNote_);
}

}  // namespace kv::ui
