/*
 * Shows the program's messages, questions and file dialogs through one replaceable object.
 * Dialogs() gives callers the object set with SetDialogs, or else a single Qt implementation that
 * lives as long as the program. Questions and file dialogs block in their own event loop until
 * answered, while a warning stays open beside the windows and is tracked so that a new one
 * replaces it. The Qt implementation also remembers the last folder for each set of file filters.
 * The title of plain messages comes from MessageTitle, which falls back to the application's name.
 */
#include "widgets/ui/dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QStyle>
#include <algorithm>
#include <map>

#include "widgets/ui/qtext.h"

namespace kv::ui {

namespace {

// A box is at least as wide as its title needs in the window manager's bold caption font,
// beside the frame's icon and buttons: a short question under the program's long name would
// otherwise have its title cut.
void WidenForTitle(QMessageBox& box) {
    // Relies on QMessageBox laying itself out in a grid; with any other layout the box keeps its
    // usual width.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    QFont caption = box.font();
    caption.setBold(true);
    const QFontMetrics metrics(caption);
    // A title of 300 pixels in a font 16 high asks for 300 + 64 + 48 = 412 pixels.
    int width = metrics.horizontalAdvance(box.windowTitle()) + 4 * metrics.height() + 48;
    if (const QScreen* screen = box.screen())
        width = std::min(width, screen->availableGeometry().width() - 40);
    // A spacer of no height in a new last row, across all columns, holds the width from inside the
    // layout; a plain resize wouldn't last, since QMessageBox sizes itself to its layout. The grid
    // owns the item.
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

// The box of AskWithList: icon and text at the top, the list below them in a read-only text
// area that scrolls, the buttons at the bottom; never taller than the screen.
UserDialogs::Answer AskWithListBox(QWidget* parent, const QString& title, const QString& text,
                                   const QString& list, bool warning, const QStringList& words,
                                   UserDialogs::Answer enterAnswer) {
    using Answer = UserDialogs::Answer;
    QDialog box(parent);
    box.setObjectName(QStringLiteral("AskWithList"));
    box.setWindowTitle(title);
    auto* icon = new QLabel(&box);
    const int iconSize = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
    icon->setPixmap(
        box.style()
            ->standardIcon(warning ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxQuestion,
                           nullptr, &box)
            .pixmap(iconSize, iconSize));
    icon->setObjectName(warning ? QStringLiteral("warning") : QStringLiteral("question"));
    auto* summary = new QLabel(text, &box);
    summary->setObjectName(QStringLiteral("summary"));
    summary->setWordWrap(true);
    summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* lines = new QPlainTextEdit(list, &box);
    lines->setObjectName(QStringLiteral("list"));
    lines->setReadOnly(true);
    lines->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    auto* buttons = new QDialogButtonBox(&box);
    // Stays Cancel unless a button is clicked.
    Answer answer = Answer::Cancel;
    const Answer answers[] = {Answer::Yes, Answer::No, Answer::Cancel};
    const bool twoWords = words.size() == 2;
    for (int i = 0; i < words.size() && i < 3; ++i) {
        // Three words stand for Yes, No and Cancel in this order. With two, the second means
        // Cancel, not No; words beyond the third get no button.
        const Answer a = twoWords && i == 1 ? Answer::Cancel : answers[i];
        QPushButton* b =
            buttons->addButton(words[i], a == Answer::Cancel ? QDialogButtonBox::RejectRole
                                                             : QDialogButtonBox::AcceptRole);
        // Buttons in a dialog are auto-default from the start, and the one with the focus would
        // then take Enter. Only the button for enterAnswer is made the default.
        b->setAutoDefault(false);
        if (a == enterAnswer) {
            b->setDefault(true);
            b->setFocus();
        }
        // Yes and No both accept the box, so the answer is noted before it closes. The captured
        // references stay valid because exec returns before box and answer go out of scope.
        QObject::connect(b, &QPushButton::clicked, &box, [&box, &answer, a] {
            answer = a;
            a == Answer::Cancel ? box.reject() : box.accept();
        });
    }
    auto* layout = new QGridLayout(&box);
    layout->addWidget(icon, 0, 0, Qt::AlignTop);
    layout->addWidget(summary, 0, 1);
    layout->addWidget(lines, 1, 0, 1, 2);
    layout->addWidget(buttons, 2, 0, 1, 2);
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(1, 1);
    // As wide as the list's longest line and as tall as the list, up to most of the screen;
    // the rest scrolls.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QFontMetrics metrics(lines->font());
    int widest = 0;
    for (const QString& line : list.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // With a widest line of 500 pixels and characters 7 wide, 580 lies between 420 and 960 and is
    // used; a line of 1200 gives 960. Nine tenths of the screen's width is the upper limit in
    // either case.
    box.setMinimumWidth(std::min(std::clamp(widest + 80, 60 * metrics.averageCharWidth(), 960),
                                 room.width() * 9 / 10));
    box.setMaximumSize(room.size() * 9 / 10);
    // Lines are line breaks plus one, kept between 4 and 20: a list of 3 lines counts as 4, one of
    // 50 as 20.
    const int shown = std::clamp(static_cast<int>(list.count(QLatin1Char('\n'))) + 1, 4, 20);
    lines->setMinimumHeight(4 * metrics.lineSpacing());
    box.adjustSize();
    QSize size = box.size();
    // adjustSize has settled a first height; each shown line past the fourth adds one more. For 10
    // lines spaced 16 pixels apart that is 6 * 16 = 96 pixels.
    size.rheight() += (shown - 4) * metrics.lineSpacing();
    size = size.boundedTo(QSize(room.width() * 9 / 10, room.height() * 8 / 10));
    box.resize(size);
    // Escape, or closing the box, cancels.
    if (box.exec() != QDialog::Accepted) return Answer::Cancel;
    // The box was accepted, which only the Yes and No buttons do, so this is one of the two.
    return answer;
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
    // Enter picks No, and so does Escape, as No is the only button with a rejecting role. Only a
    // deliberate Yes gives true.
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
        // The standard buttons keep their roles and places and only change their text; with fewer
        // than three words the rest keep Qt's own labels.
        for (int i = 0; i < 3 && i < words.size(); ++i) box.button(buttons[i])->setText(words[i]);
        box.setDefaultButton(enterAnswer == Answer::Yes  ? QMessageBox::Yes
                             : enterAnswer == Answer::No ? QMessageBox::No
                                                         : QMessageBox::Cancel);
        // Named outright, because No and Cancel could both pass for the button that Escape
        // presses.
        box.setEscapeButton(QMessageBox::Cancel);
        WidenForTitle(box);
        switch (box.exec()) {
            case QMessageBox::Yes:
                return Answer::Yes;
            case QMessageBox::No:
                return Answer::No;
            // Cancel, Escape and closing the box all end here.
            default:
                return Answer::Cancel;
        }
    }
    Answer AskWithList(QWidget* parent, const QString& title, const QString& text,
                       const QString& list, bool warning, const QStringList& words,
                       Answer enterAnswer) override {
        return AskWithListBox(parent, title, text, list, warning, words, enterAnswer);
    }
    QString OpenFile(QWidget* parent, const QString& title, const QString& proposedPath,
                     const QStringList& filters, const QString& selectedFilter) override {
        // A local copy, since the dialog writes the filter finally chosen into it; the caller
        // isn't told of that choice.
        QString selected = selectedFilter;
        return Used(filters,
                    QFileDialog::getOpenFileName(parent, title, Proposed(filters, proposedPath),
                                                 filters.join(";;"), &selected));
    }
    QString SaveFile(QWidget* parent, const QString& title, const QString& proposedPath,
                     const QStringList& filters) override {
        // The overwrite question is asked by the dialog itself.
        return Used(filters,
                    QFileDialog::getSaveFileName(parent, title, Proposed(filters, proposedPath),
                                                 filters.join(";;")));
    }

  private:
    // A dialog opens in the folder last used for its kind of file (the files its filters offer)
    // where the caller names no folder of its own: no name at all, or a bare file name.
    QString Proposed(const QStringList& filters, const QString& proposed) const {
        // The key is the joined filter list, so the same filters in another order count as another
        // kind of file.
        const auto last = lastFolders_.find(filters.join(";;"));
        if (last == lastFolders_.end()) return proposed;
        if (proposed.isEmpty()) return last->second;
        // With /d as the last folder, "a.txt" becomes "/d/a.txt", while "sub/a.txt" and "/x/a.txt"
        // name a folder and stay as they are.
        if (!proposed.contains(QLatin1Char('/')) && QFileInfo(proposed).isRelative())
            return QDir(last->second).filePath(proposed);
        return proposed;
    }
    QString Used(const QStringList& filters, const QString& chosen) {
        // A cancelled dialog returns an empty path and leaves the remembered folder alone.
        if (!chosen.isEmpty()) lastFolders_[filters.join(";;")] = QFileInfo(chosen).absolutePath();
        return chosen;
    }

    // Joined filters to the absolute folder last used; kept in memory only, so it starts empty
    // with each run.
    std::map<QString, QString> lastFolders_;
};

QtDialogs& RealDialogs() {
    static QtDialogs dialogs;
    return dialogs;
}

// Not owned; null means the Qt implementation.
UserDialogs* g_dialogs = nullptr;
QString* g_messageTitle = nullptr;

}  // namespace

namespace {
// The pointer turns null by itself when the user closes the box and Qt deletes it, so it never
// refers to a deleted box.
QPointer<QMessageBox>& OpenWarning() {
    static QPointer<QMessageBox> box;
    return box;
}
}  // namespace

// Returns at once, unlike the questions. An earlier warning is closed first, so at most one is
// open.
void UserDialogs::ShowWarning(QWidget* parent, const QString& text) {
    CloseWarning();
    auto* box =
        new QMessageBox(QMessageBox::Warning, MessageTitle(), text, QMessageBox::Ok, parent);
    // Nothing waits for this box or deletes it later, so it has to delete itself on closing.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    OpenWarning() = box;
    box->show();
}

void UserDialogs::CloseWarning() {
    if (QMessageBox* box = OpenWarning()) box->close();
    // Closing only schedules the deletion, so the pointer may still be set and is cleared by hand.
    OpenWarning() = nullptr;
}

// The fallback for implementations without a list box of their own: the list is appended to the
// text after an empty line. With two words it becomes Confirm, which takes neither words nor
// enterAnswer, and a refusal is returned as Cancel.
UserDialogs::Answer UserDialogs::AskWithList(QWidget* parent, const QString& title,
                                             const QString& text, const QString& list, bool,
                                             const QStringList& words, Answer enterAnswer) {
    const QString whole = text + QStringLiteral("\n\n") + list;
    if (words.size() == 2) return Confirm(parent, title, whole) ? Answer::Yes : Answer::Cancel;
    return AskThreeWay(parent, title, whole, words, enterAnswer);
}

UserDialogs& Dialogs() {
    return g_dialogs ? *g_dialogs : RealDialogs();
}
// The object must outlive its use here, as only the pointer is kept; null brings back the Qt
// dialogs.
void SetDialogs(UserDialogs* dialogs) {
    g_dialogs = dialogs;
}

void SetMessageTitle(const QString& title) {
    static QString stored;
    stored = title;
    // Until the first call the pointer is null, which MessageTitle takes as no title set; an empty
    // title set here is therefore used as it is.
    g_messageTitle = &stored;
}

QString MessageTitle() {
    return g_messageTitle ? *g_messageTitle : QApplication::applicationName();
}

}  // namespace kv::ui
