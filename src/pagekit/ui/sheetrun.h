#pragma once
// The window's side of the worksheet batches, shared by the calculator page and the
// length-of-service page: the one workbook of the program run, opening it (OpenWorkbook), and
// running a batch on it under the activity gauge with its messages in message boxes.

#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <string_view>

#include "spreadsheet/sheetbatch.h"

class QProgressBar;
class QWidget;

namespace kv::ui {

// What the worksheet run needs from the window that shows the pages: the window implements it,
// and the run finds it as the page's top-level window, so a page never knows the window's class.
class SheetRunOwner {
  public:
    // The settings file "Kronvel.ini" of the data folder.
    virtual std::string SettingsPath() const = 0;
    // FWorkbookOpen: a workbook has been opened in this run.
    virtual bool WorkbookOpen() const = 0;
    // A workbook is open now: the owner sets the flag and offers the batch from its top panel.
    virtual void WorkbookOpened() = 0;
    // The activity gauge shown while a batch runs; null when there is none.
    virtual QProgressBar* BatchGauge() const = 0;
    // A note about the last batch for the status line, and the same in full (whole paths) for
    // its tooltip.
    virtual void ShowBatchNote(const QString& note, const QString& fullNote) = 0;

  protected:
    ~SheetRunOwner() = default;
};

class SheetRun : public QObject {
    Q_OBJECT
  public:
    // The object of the main window that shows the page, made at first use. A page that lives
    // without the main window (in a test) gets one of its own.
    static SheetRun& Of(QWidget* page);

    // The settings file "Kronvel.ini" of the program's folder.
    std::string SettingsPath() const;
    bool WorkbookOpen() const;
    const WorkbookSession& Session() const { return session_; }
    bool Running() const { return running_; }

    // OpenWorkbook for the batch of a settings section ("Excel" or "Excel-1"): one workbook per
    // run; the open dialog proposes the section's "FileName" with the spreadsheet filter
    // selected, and the chosen name is written back at once; a file that is no workbook the
    // batches can change and store is refused with its message. True once the workbook is open
    // (the window then shows SpeedButton3 and stays where it is); the page enables its
    // calculation button.
    bool OpenWorkbook(QWidget* page, std::string_view section);

    using Batch =
        std::function<bool(Workbook& sheet, const SheetScanHooks& hooks, std::string& error)>;
    // Runs a batch on the open workbook and stores the results, with the activity gauge shown
    // and pending events let through after every row. The status line then says how many rows
    // were gone through and where the copy of the workbook as it was is kept; when the batch
    // changed no cell, nothing is written and the status line says so. Without an open workbook it
    // only says so. A batch started while another runs (from a pause of the first) is ignored.
    void RunBatch(QWidget* page, const Batch& batch);
    // What the last batch that succeeded said, in full.
    const QString& LastNote() const { return lastNote_; }

  private:
    SheetRun(SheetRunOwner* owner, QObject* parent);

    SheetRunOwner* owner_;  // null for a page on its own
    bool ownFlag_ = false;  // FWorkbookOpen of a page on its own
    WorkbookSession session_;
    bool running_ = false;
    QString lastNote_;
};

}  // namespace kv::ui
