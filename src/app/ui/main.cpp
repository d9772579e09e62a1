// Kronvel: the window program.

#include "app/ui/mainwindow.h"
#include "app/ui/program.h"
#include "app/ui/selftest.h"
#include "widgets/ui/application.h"

int main(int argc, char** argv) {
    kv::ui::Application app(argc, argv);
    kv::ui::SetUpApplication(app);
    kv::ui::Program program;
    kv::ui::TForm1& form = program.Form();
    // Opened at the centre of the screen.
    form.show();
    kv::ui::StartSelfTest(program);
    return app.exec();
}
