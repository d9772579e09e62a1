// The real file dialogs: each kind of file opens in the folder last used for it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "widgets/ui/dialogs.h"

namespace kv::ui {
namespace {

void Touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// Answers the next file dialog with path (cancels it when empty) and tells the folder it
// opened in.
void Answer(const QString& path, QString& openedIn) {
    QTimer::singleShot(0, [path, &openedIn] {
        QFileDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())));
        openedIn = QDir(dialog->directory()).canonicalPath();
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

TEST(FileDialogs, EachKindOfFileOpensInTheFolderLastUsedForIt) {
    QTemporaryDir calendars, texts;
    ASSERT_TRUE(calendars.isValid() && texts.isValid());
    Touch(calendars.filePath("2025.csv"));
    Touch(texts.filePath("dates.txt"));
    const QStringList csv = {QStringLiteral("Calendar (*.csv)")};
    const QStringList txt = {QStringLiteral("Text (*.txt)")};
    UserDialogs& dialogs = Dialogs();
    QString openedIn;

    Answer(calendars.filePath("2025.csv"), openedIn);
    EXPECT_EQ(dialogs.OpenFile(nullptr, "csv", QString(), csv, csv[0]),
              calendars.filePath("2025.csv"));
    Answer(texts.filePath("dates.txt"), openedIn);
    EXPECT_EQ(dialogs.OpenFile(nullptr, "txt", QString(), txt, txt[0]),
              texts.filePath("dates.txt"));

    // Each kind where it was last chosen, a save of the same kind too; a cancelled dialog
    // changes nothing.
    const QString calendarsDir = QDir(calendars.path()).canonicalPath();
    const QString textsDir = QDir(texts.path()).canonicalPath();
    Answer(QString(), openedIn);
    EXPECT_EQ(dialogs.OpenFile(nullptr, "csv", QString(), csv, csv[0]), QString());
    EXPECT_EQ(openedIn, calendarsDir);
    Answer(QString(), openedIn);
    dialogs.SaveFile(nullptr, "txt", QStringLiteral("results.txt"), txt);
    EXPECT_EQ(openedIn, textsDir);
    Answer(QString(), openedIn);
    dialogs.OpenFile(nullptr, "txt", QString(), txt, txt[0]);
    EXPECT_EQ(openedIn, textsDir);
    // A folder the caller names is kept.
    Answer(QString(), openedIn);
    dialogs.OpenFile(nullptr, "csv", texts.filePath("dates.txt"), csv, csv[0]);
    EXPECT_EQ(openedIn, textsDir);
}

}  // namespace
}  // namespace kv::ui
