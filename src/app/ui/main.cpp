// Kronvel: the window program.

#include "app/ui/mainwindow.h"
#include "app/ui/program.h"
#include "app/ui/selftest.h"
#include "widgets/ui/application.h"

int main(int argc, char** argv) {
    kv::ui::Application app(argc, argv);
    QApplication::setApplicationName(kv::ui::ApplicationTitle());
    QApplication::setWindowIcon(kv::ui::ProgramIcon());
    // The desktop entry's name, so the desktop matches the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.kronvel"));
    kv::ui::InstallQtTranslation(app);
    kv::ui::Program program;
    kv::ui::TForm1& form = program.Form();
    // Opened at the centre of the screen.
    form.show();
    kv::ui::StartSelfTest(program);
    return app.exec();
}
