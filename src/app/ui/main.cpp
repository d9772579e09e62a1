// Kronvel: the window program.

#include <QApplication>

#include "app/ui/mainwindow.h"
#include "app/ui/program.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(kv::ui::ApplicationTitle());
    kv::ui::Program program;
    kv::ui::TForm1& form = program.Form();
    // Opened at the centre of the screen.
    form.show();
    return app.exec();
}
