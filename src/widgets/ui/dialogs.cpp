#include "widgets/ui/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <algorithm>

#include "widgets/ui/qtext.h"

namespace kv::ui {

namespace {

// A box is at least as wide as its title needs in the window manager's bold caption font,
// beside the frame's icon and buttons: a short question under the program's long name would
// otherwise have its title cut.
void WidenForTitle(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    QFont caption = box.font();
    caption.setBold(true);
    const QFontMetrics metrics(caption);
    int width = metrics.horizontalAdvance(box.windowTitle()) + 4 * metrics.height() + 48;
    if (const QScreen* screen = box.screen())
        width = std::min(width, screen->availableGeometry().width() - 40);
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

int Exec(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text,
         QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
    QMessageBox box(icon, title, text, buttons, parent);
    box.setDefaultButton(defaultButton);
    WidenForTitle(box);
    return box.exec();
}

class QtDialogs final : public UserDialogs {
  public:
    void ShowError(QWidget* parent, const QString& text) override {
        Exec(QMessageBox::Critical, parent, MessageTitle(), text, QMessageBox::Ok, QMessageBox::Ok);
    }
    void ShowInformation(QWidget* parent, const QString& text) override {
        Exec(QMessageBox::Information, parent, MessageTitle(), text, QMessageBox::Ok,
             QMessageBox::Ok);
    }
    bool Confirm(QWidget* parent, const QString& title, const QString& text) override {
        return Exec(QMessageBox::Question, parent, title, text, QMessageBox::Yes | QMessageBox::No,
                    QMessageBox::No) == QMessageBox::Yes;
    }
    Answer AskYesNoCancel(QWidget* parent, const QString& title, const QString& text) override {
        // Russian whether or not Qt's own translation is installed.
        return AskThreeWay(parent, title, text,
                           {ToQ(KV_TEXT("Да")), ToQ(KV_TEXT("Нет")), ToQ(KV_TEXT("Отмена"))},
                           Answer::Yes);
    }
    Answer AskThreeWay(QWidget* parent, const QString& title, const QString& text,
                       const QStringList& words, Answer enterAnswer) override {
        QMessageBox box(QMessageBox::Question, title, text,
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
        const QMessageBox::StandardButton buttons[] = {QMessageBox::Yes, QMessageBox::No,
                                                       QMessageBox::Cancel};
        for (int i = 0; i < 3 && i < words.size(); ++i) box.button(buttons[i])->setText(words[i]);
        box.setDefaultButton(enterAnswer == Answer::Yes  ? QMessageBox::Yes
                             : enterAnswer == Answer::No ? QMessageBox::No
                                                         : QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
        WidenForTitle(box);
        switch (box.exec()) {
            case QMessageBox::Yes:
                return Answer::Yes;
            case QMessageBox::No:
                return Answer::No;
            default:
                return Answer::Cancel;
        }
    }
    QString OpenFile(QWidget* parent, const QString& title, const QString& proposedPath,
                     const QStringList& filters, const QString& selectedFilter) override {
        QString selected = selectedFilter;
        return QFileDialog::getOpenFileName(parent, title, proposedPath, filters.join(";;"),
                                            &selected);
    }
    QString SaveFile(QWidget* parent, const QString& title, const QString& proposedPath,
                     const QStringList& filters) override {
        // The overwrite question is asked by the dialog itself.
        return QFileDialog::getSaveFileName(parent, title, proposedPath, filters.join(";;"));
    }
};

QtDialogs& RealDialogs() {
    static QtDialogs dialogs;
    return dialogs;
}

UserDialogs* g_dialogs = nullptr;
QString* g_messageTitle = nullptr;

}  // namespace

UserDialogs& Dialogs() {
    return g_dialogs ? *g_dialogs : RealDialogs();
}
void SetDialogs(UserDialogs* dialogs) {
    g_dialogs = dialogs;
}

void SetMessageTitle(const QString& title) {
    static QString stored;
    stored = title;
    g_messageTitle = &stored;
}

QString MessageTitle() {
    return g_messageTitle ? *g_messageTitle : QApplication::applicationName();
}

}  // namespace kv::ui
