#pragma once
// The program's windows: the main window here, the results dialog of the text batch when the
// main window's first tick builds the remaining pages, the about box when it is first asked for.
// The entry point and the start-up benchmark both build them here.

#include <QIcon>
#include <QString>
#include <memory>

class QCoreApplication;
class QTranslator;

namespace kv::ui {

class TAboutBox;
class TForm1;

// The name shown for the running application (and the caption of its message boxes).
QString ApplicationTitle();

// The application's class for the desktop: the class part of its windows' WM_CLASS, which the
// desktop entry names as StartupWMClass, so that a dock groups the windows with the menu entry.
inline constexpr const char* kApplicationClass = "Kronvel";

// Names, icon, message box caption and Qt's translation of the window program, set before its
// first window exists (the class of a window is taken when the first one is made).
void SetUpApplication(QCoreApplication& app);

// The data folder of the window by the rule of app/datadir.h (KRONVEL_DATA_DIR, the program's
// own folder for a portable copy, else the per-user folder, created here), and why it cannot be
// written when it cannot (empty otherwise).
struct WindowDataDir {
    QString Path;
    QString Problem;
};
WindowDataDir ChooseWindowDataDir();

// The program's icon in every size drawn for it (the window's and the desktop menu's).
QIcon ProgramIcon();

// Installs Qt's Russian translation, so that its own texts (file dialogs, standard buttons, the
// edit fields' menu) speak the program's language; run before any window exists. Returns the
// translator, owned by app, or nullptr when Qt's translations folder has none.
QTranslator* InstallQtTranslation(QCoreApplication& app);

class Program {
  public:
    // The data folder by the rule (ChooseWindowDataDir).
    Program();
    // A data folder given by the caller.
    explicit Program(const QString& dataDir);
    ~Program();

    TForm1& Form() { return *form_; }
    // Built on the first call: the clerk seldom opens it, and start-up need not pay for it.
    TAboutBox& About();

  private:
    explicit Program(const WindowDataDir& dir);

    std::unique_ptr<TForm1> form_;
    std::unique_ptr<TAboutBox> about_;
};

}  // namespace kv::ui
