// Kronvel: the window program.

#include <iostream>
#include <string>
#include <vector>

#include "app/ui/commandline.h"
#include "app/ui/fontwarmup.h"
#include "app/ui/mainwindow.h"
#include "app/ui/program.h"
#include "app/ui/selftest.h"
#include "widgets/ui/application.h"

int main(int argc, char** argv) {
    // --help, --version and bad usage need no display: they are answered before Qt opens one.
    const kv::ui::StartRequest request =
        kv::ui::ReadCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (request.Action) {
        case kv::ui::StartAction::Help:
        case kv::ui::StartAction::Version:
            std::cout << request.Text << std::flush;
            return std::cout ? 0 : 2;
        case kv::ui::StartAction::BadUsage:
            std::cerr << request.Text;
            return 2;
        case kv::ui::StartAction::Run:
            break;
    }
    kv::ui::FontWarmUp fonts;  // while the display is connected
    kv::ui::Application app(argc, argv);
    fonts.ApplicationReady();
    kv::ui::SetUpApplication(app);
    fonts.Join();  // the window's first text is measured as it is built
    kv::ui::Program program;
    kv::ui::TForm1& form = program.Form();
    // Opened at the centre of the screen.
    form.show();
    kv::ui::StartSelfTest(program);
    return app.exec();
}
