#pragma once
// The one seam through which the windows ask the user something: message boxes and file
// dialogs. The program uses the real Qt dialogs; a window test installs its own answers.

#include <QString>
#include <QStringList>

class QWidget;

namespace kv::ui {

class UserDialogs {
  public:
    virtual ~UserDialogs() = default;
    // Modal boxes with one OK button.
    virtual void ShowError(QWidget* parent, const QString& text) = 0;
    virtual void ShowInformation(QWidget* parent, const QString& text) = 0;
    // A warning with one OK button that leaves the window working (it is not modal), until the
    // clerk closes it or CloseWarning is called because what it warns of is over. A new warning
    // takes the place of one still open.
    virtual void ShowWarning(QWidget* parent, const QString& text);
    virtual void CloseWarning();
    // A question with Yes/No; true for Yes.
    virtual bool Confirm(QWidget* parent, const QString& title, const QString& text) = 0;
    // A question with Да / Нет / Отмена. A stand-in that does not know the question answers No.
    enum class Answer { Yes, No, Cancel };
    virtual Answer AskYesNoCancel(QWidget*, const QString& /*title*/, const QString& /*text*/) {
        return Answer::No;
    }
    // The same question with words of its own on the three buttons (for Yes, No and Cancel)
    // and the answer Enter gives; Escape cancels. A stand-in may take it as AskYesNoCancel.
    virtual Answer AskThreeWay(QWidget* parent, const QString& title, const QString& text,
                               const QStringList& /*words*/, Answer /*enterAnswer*/) {
        return AskYesNoCancel(parent, title, text);
    }
    // A question that fits the screen whatever it lists: the short text first, with a warning
    // icon when warning, then the list (one item a line) in a scrolling area. words name the
    // buttons for Yes, No and Cancel, or for Yes and Cancel alone; Enter gives enterAnswer,
    // Escape Cancel. A stand-in may take it as AskThreeWay (with two words: Confirm) of the
    // short text and the list.
    virtual Answer AskWithList(QWidget* parent, const QString& title, const QString& text,
                               const QString& list, bool warning, const QStringList& words,
                               Answer enterAnswer);
    // File dialogs: the chosen path, or an empty text when cancelled. A proposed path without a
    // folder (none at all, or a bare file name) opens in the folder last chosen in a dialog of
    // the same filters, that is for the same kind of file.
    virtual QString OpenFile(QWidget* parent, const QString& title, const QString& proposedPath,
                             const QStringList& filters, const QString& selectedFilter) = 0;
    virtual QString SaveFile(QWidget* parent, const QString& title, const QString& proposedPath,
                             const QStringList& filters) = 0;
};

// The dialogs in use; the real ones unless a test has installed others.
UserDialogs& Dialogs();
// Installs other dialogs (nullptr restores the real ones). The caller keeps ownership.
void SetDialogs(UserDialogs* dialogs);

// The caption of the boxes of ShowError and ShowInformation; the application's name until set.
void SetMessageTitle(const QString& title);
QString MessageTitle();

// Shorthand for the error box used all over the program.
inline void ShowError(QWidget* parent, const QString& text) {
    Dialogs().ShowError(parent, text);
}

}  // namespace kv::ui
