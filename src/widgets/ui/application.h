#pragma once
// The window program's application object. A failure to allocate memory while an event is
// handled (a command over a large file, say) ends that command with a message box instead of
// ending the program; the windows stay as they were and go on working.

#include <QApplication>
#include <QString>

namespace kv::ui {

class Application : public QApplication {
  public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The text of the box shown when memory ran out.
QString OutOfMemoryMessage();

}  // namespace kv::ui
