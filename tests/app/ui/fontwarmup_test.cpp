// The fonts made ready on a second thread at start-up: every way the program's start can end
// (the application said to be ready or not, joined or only destroyed) ends the thread, and the
// fonts listed there are the ones the window then uses.

#include "app/ui/fontwarmup.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <memory>

namespace kv::ui {
namespace {

TEST(FontWarmUpTest, EndsHoweverTheStartEnds) {
    enum class End { JoinOnly, DestroyOnly, ReadyThenJoin, ReadyThenDestroy, JoinTwice };
    for (End end : {End::JoinOnly, End::DestroyOnly, End::ReadyThenJoin, End::ReadyThenDestroy,
                    End::JoinTwice}) {
        SCOPED_TRACE(static_cast<int>(end));
        auto fonts = std::make_unique<FontWarmUp>();
        if (end == End::ReadyThenJoin || end == End::ReadyThenDestroy) fonts->ApplicationReady();
        if (end == End::JoinOnly || end == End::ReadyThenJoin || end == End::JoinTwice)
            fonts->Join();
        if (end == End::JoinTwice) fonts->Join();
        fonts.reset();  // a thread still waiting would hang the test here
    }
    // The window's text finds a real font in the database the thread filled.
    FontWarmUp fonts;
    fonts.ApplicationReady();
    fonts.Join();
    EXPECT_FALSE(QFontDatabase::families().isEmpty());
    QLabel label(QStringLiteral("Калькулятор"));
    EXPECT_FALSE(QFontInfo(label.font()).family().isEmpty());
    EXPECT_GT(label.sizeHint().width(), 0);
}

}  // namespace
}  // namespace kv::ui
