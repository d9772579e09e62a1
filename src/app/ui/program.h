#pragma once
// The program's windows: the main window here, the results dialog of the text batch when the
// main window's first tick builds the remaining pages, the about box when it is first asked for.
// The entry point and the start-up benchmark both build them here.

#include <QString>
#include <memory>

class QApplication;

namespace kv::ui {

class TAboutBox;
class TForm1;

// The name shown for the running application (and the caption of its message boxes).
QString ApplicationTitle();

class Program {
  public:
    explicit Program(const QString& programDir);
    ~Program();

    TForm1& Form() { return *form_; }
    // Built on the first call: the clerk seldom opens it, and start-up need not pay for it.
    TAboutBox& About();

  private:
    std::unique_ptr<TForm1> form_;
    std::unique_ptr<TAboutBox> about_;
};

}  // namespace kv::ui
