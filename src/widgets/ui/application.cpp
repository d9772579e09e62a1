#include "widgets/ui/application.h"

#include <new>

#include "widgets/ui/dialogs.h"

namespace kv::ui {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

QString OutOfMemoryMessage() {
    return QStringLiteral(
        "Недостаточно памяти: команда прервана, файлы не изменены. Закройте другие программы "
        "или возьмите файл поменьше.");
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        // Whatever the command was building has been released on the way here, so the box
        // itself has memory again. Files are replaced only as a whole at the end of a command,
        // so none was changed. A second failure while the box is up is not shown again.
        static bool showing = false;
        if (!showing) {
            showing = true;
            try {
                ShowError(activeWindow(), OutOfMemoryMessage());
            } catch (const std::bad_alloc&) {
            }
            showing = false;
        }
        return false;
    }
}

}  // namespace kv::ui
