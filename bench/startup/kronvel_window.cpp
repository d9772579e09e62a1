// Starts the kronvel window exactly as the program does, waits for its first paint and quits.
// The program's folder is a temporary one, so the run leaves no files behind.

#include <QApplication>
#include <QTemporaryDir>

#include "app/ui/fontwarmup.h"
#include "app/ui/mainwindow.h"
#include "app/ui/program.h"
#include "first_paint.h"

int main(int argc, char** argv) {
    kv::ui::FontWarmUp fonts;
    QApplication app(argc, argv);
    fonts.ApplicationReady();
    kv::ui::SetUpApplication(app);
    fonts.Join();
    QTemporaryDir folder;
    if (!folder.isValid()) return 2;
    kv::ui::Program program(folder.path());
    QuitOnFirstPaint quit(argc, argv);
    program.Form().installEventFilter(&quit);
    program.Form().show();
    return app.exec();
}
