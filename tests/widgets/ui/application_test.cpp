// The application object when memory runs out during a command: a message box, and the window
// goes on working.

#include <gtest/gtest.h>

#include <QEvent>
#include <QPushButton>
#include <QTest>
#include <new>

#include "widgets/ui/application.h"
#include "widgets/ui/recording_dialogs.h"

namespace kv::ui {
namespace {

TEST(Application, FailedAllocationInACommandShowsOneBoxAndTheWindowGoesOn) {
    testing::RecordingDialogs dialogs;
    QPushButton button("Расчет");
    int runs = 0;
    bool fail = true;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        ++runs;
        if (fail) throw std::bad_alloc();
    });
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));

    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(dialogs.errors, QStringList{OutOfMemoryMessage()});
    EXPECT_TRUE(OutOfMemoryMessage().startsWith("Недостаточно памяти"));

    // The same command runs again once memory is there.
    fail = false;
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(button.isVisible());
}

// An event whose handler fails is reported as not handled; events after it are delivered.
TEST(Application, EventsAfterAFailedOneAreDelivered) {
    testing::RecordingDialogs dialogs;
    struct Receiver : QObject {
        int seen = 0;
        bool event(QEvent* e) override {
            if (e->type() != QEvent::User) return QObject::event(e);
            if (++seen == 1) throw std::bad_alloc();
            return true;
        }
    } receiver;
    QEvent first(QEvent::User), second(QEvent::User);
    EXPECT_FALSE(QCoreApplication::sendEvent(&receiver, &first));
    EXPECT_TRUE(QCoreApplication::sendEvent(&receiver, &second));
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    EXPECT_EQ(receiver.seen, 3);
    EXPECT_EQ(dialogs.errors.size(), 1);
}

}  // namespace
}  // namespace kv::ui
