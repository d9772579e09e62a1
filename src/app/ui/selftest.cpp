/*
 * Runs a scripted check inside the normally started program. A timer polls the main window until
 * its first tick is over, then opens the workbook, prints the module's path and closes the window.
 * A substitute for the dialogs answers in the user's place and counts what it was told, and that
 * count helps decide the exit status.
 */
#include "app/ui/selftest.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <cstdio>

#include "app/ui/mainwindow.h"
#include "app/ui/program.h"
#include "calculator/ui/calcpage.h"
#include "pagekit/ui/sheetrun.h"
#include "settings/settings.h"
#include "spreadsheet/xlsxmodule.h"
#include "widgets/ui/dialogs.h"

namespace kv::ui {

namespace {

// Answers the open dialog with the workbook and turns every box into a line on standard error.
class ScriptedDialogs : public UserDialogs {
  public:
    explicit ScriptedDialogs(QString workbook) : workbook_(std::move(workbook)) {}
    void ShowError(QWidget*, const QString& text) override { Say(text); }
    void ShowInformation(QWidget*, const QString& text) override { Say(text); }
    // A question counts as a report too, so even one answered with no here makes the exit status
    // 1.
    bool Confirm(QWidget*, const QString&, const QString& text) override {
        Say(text);
        return false;
    }
    QString OpenFile(QWidget*, const QString&, const QString&, const QStringList&,
                     const QString&) override {
        return workbook_;
    }
    QString SaveFile(QWidget*, const QString&, const QString&, const QStringList&) override {
        return {};
    }
    int Said() const { return said_; }

  private:
    void Say(const QString& text) {
        ++said_;
        std::fprintf(stderr, "kronvel: %s\n", text.toUtf8().constData());
    }
    QString workbook_;
    int said_ = 0;
};

}  // namespace

bool StartSelfTest(Program& program) {
    const QString workbook = QFile::decodeName(qgetenv(kSelfTestVariable));
    if (workbook.isEmpty()) return false;
    // Static because the timer's callback still reads it after this function has returned.
    static ScriptedDialogs dialogs(workbook);
    SetDialogs(&dialogs);
    // Owned by the window, so the callback cannot run once the form is destroyed.
    auto* poll = new QTimer(&program.Form());
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &program] {
        TForm1& form = program.Form();
        if (form.FFirstTick) return;  // the start-up is not finished yet
        poll->stop();
        const bool opened = SheetRun::Of(form.CalcPage).OpenWorkbook(form.CalcPage, kSectionExcel);
        std::printf("module=%s\n", LoadedXlsxModulePath().c_str());
        std::fflush(stdout);
        form.close();
        // Read after close(), so that messages raised while closing count as well.
        QCoreApplication::exit(opened && dialogs.Said() == 0 ? 0 : 1);
    });
    poll->start(20);
    return true;
}

}  // namespace kv::ui
