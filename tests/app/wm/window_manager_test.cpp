// The main window under a real window manager (openbox on a private Xvfb display): what only a
// window manager shows, such as a page change that leaves the window without the keyboard. The
// tests are skipped, with the reason, where Xvfb or openbox is not installed.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/mainwindow.h"
#include "app/ui/program.h"
#include "calculator/ui/calcpage.h"
#include "holidays/ui/monthgridwidget.h"
#include "prodcal/ui/holidayspage.h"
#include "widgets/ui/radiogroup.h"
#include "widgets/ui/recording_dialogs.h"

namespace kv::ui {
namespace {

pid_t Spawn(const std::vector<std::string>& argv, int keepFd = -1) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (int fd = 3; fd < 256; ++fd)
            if (fd != keepFd) close(fd);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

void Stop(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// One display and one window manager for the whole program; the application object comes
// after them, on the xcb platform, and goes before them.
class Display : public ::testing::Environment {
  public:
    static Display* Get() { return instance_; }
    const std::string& SkipReason() const { return skip_; }

    void SetUp() override {
        instance_ = this;
        const std::string xvfb = QStandardPaths::findExecutable("Xvfb").toStdString();
        const std::string openbox = QStandardPaths::findExecutable("openbox").toStdString();
        if (xvfb.empty() || openbox.empty()) {
            skip_ = "needs Xvfb and openbox (scripts/deps installs them)";
            return;
        }
        // Xvfb picks a free display and writes its number into the pipe.
        int fds[2];
        if (pipe(fds) != 0) {
            skip_ = "no pipe";
            return;
        }
        xvfb_ = Spawn({xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24",
                       "-nolisten", "tcp"},
                      fds[1]);
        close(fds[1]);
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) {
            skip_ = "Xvfb did not start";
            return;
        }
        setenv("DISPLAY", (":" + number).c_str(), 1);
        dir_ = std::make_unique<QTemporaryDir>();
        if (!dir_->isValid()) {
            skip_ = "no temporary folder";
            return;
        }
        // openbox runs its start-up command once it manages the screen.
        const QString ready = dir_->filePath("ready");
        openbox_ =
            Spawn({openbox, "--sm-disable", "--startup", "/usr/bin/touch " + ready.toStdString()});
        for (int i = 0; i < 100 && !QFile::exists(ready); ++i) usleep(50 * 1000);
        if (!QFile::exists(ready)) {
            skip_ = "openbox did not start";
            return;
        }
        qputenv("QT_QPA_PLATFORM", "xcb");
        app_ = std::make_unique<QApplication>(argc_, argv_);
        SetUpApplication(*app_);  // as the program does, before its first window
    }

    void TearDown() override {
        app_.reset();
        Stop(openbox_);
        Stop(xvfb_);
        dir_.reset();
    }

  private:
    static inline Display* instance_ = nullptr;
    std::string skip_;
    std::unique_ptr<QTemporaryDir> dir_;
    pid_t xvfb_ = -1, openbox_ = -1;
    int argc_ = 1;
    char name_[8] = "kv_wm";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] const auto* const g_display = ::testing::AddGlobalTestEnvironment(new Display);

class UnderWindowManager : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!Display::Get()->SkipReason().empty()) GTEST_SKIP() << Display::Get()->SkipReason();
        ASSERT_TRUE(dir.isValid());
    }

    TForm1& Start() {
        form = std::make_unique<TForm1>(dir.path());
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        EXPECT_TRUE(QTest::qWaitFor([this] { return !form->FFirstTick; }, 5000));
        return *form;
    }

    // The window manager has the window back in front with the keyboard.
    bool Active() {
        return QTest::qWaitFor([this] { return QApplication::activeWindow() == form.get(); }, 2000);
    }

    QTemporaryDir dir;
    testing::RecordingDialogs dialogs;
    std::unique_ptr<TForm1> form;
};

TEST_F(UnderWindowManager, ShortcutsSurviveEveryPageChange) {
    TForm1& f = Start();
    // From the length of service page back to the calculator, then to the holidays.
    for (int page : {3, 0, 2}) {
        f.TN1->setCurrentIndex(page);
        EXPECT_TRUE(Active()) << "after page " << page;
    }
    HolidaysPage& h = *f.HolPage;
    kvCalendar& cal = f.Calendar();
    cal.SetCalendarDate(Date{2024, 1, 15});
    int column = 0, row = 0;
    ASSERT_TRUE(cal.CellOfDay(17, column, row));
    QTest::mouseClick(h.kvCalendar1, Qt::LeftButton, {},
                      h.kvCalendar1->CellRect(column, row).center());
    ASSERT_EQ(cal.Day(), 17);
    QTest::keyClick(h.kvCalendar1, Qt::Key_F7);
    EXPECT_TRUE(cal.IsHoliday(17));
    // And the window's own shortcuts: F3 calculates from the holidays page too.
    f.CalcPage->SetFields({"01.03.2001", "2", "", ""});
    f.CalcPage->SetRule(rrAllDays);
    f.CalcPage->SetWithoutHolidays(false);
    QTest::keyClick(h.kvCalendar1, Qt::Key_F3);
    EXPECT_EQ(f.CalcPage->EditRes->text(), "02.03.2001");
}

// WM_CLASS is two texts, the instance and the class; a dock groups a window with the menu
// entry whose StartupWMClass is its class.
TEST_F(UnderWindowManager, TheWindowsClassIsTheMenuEntrysStartupWMClass) {
    TForm1& f = Start();
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    xcb_connection_t* connection = x11->connection();
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, static_cast<xcb_window_t>(f.winId()), XCB_ATOM_WM_CLASS,
                         XCB_ATOM_STRING, 0, 256);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &free);
    ASSERT_NE(reply, nullptr);
    const char* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
    const std::string wmClass(value, xcb_get_property_value_length(reply.get()));
    const std::size_t split = wmClass.find('\0');
    ASSERT_NE(split, std::string::npos) << wmClass;
    const std::string windowClass =
        wmClass.substr(split + 1, wmClass.find('\0', split + 1) - split - 1);

    std::ifstream entry(KV_TEST_DATA_DIR "/../../packaging/kronvel.desktop.in");
    ASSERT_TRUE(entry) << "no desktop entry";
    std::string line, startupClass;
    while (std::getline(entry, line))
        if (line.rfind("StartupWMClass=", 0) == 0) startupClass = line.substr(15);
    EXPECT_EQ(windowClass, "Kronvel");
    EXPECT_EQ(windowClass, startupClass);
}

// The window manager draws a frame: the fixed pages keep the room they were laid out for,
// before and after the length-of-service page (which has a frame size of its own).
TEST_F(UnderWindowManager, TheCalculatorPageKeepsItsSize) {
    TForm1& f = Start();
    const QSize start = f.size();
    EXPECT_EQ(start, QSize(583, 378));
    for (int page : {3, 0, 1, 3, 2, 0}) {
        f.TN1->setCurrentIndex(page);
        QTest::qWait(100);  // the window manager's answer to the new size
        if (page == 0 || page == 2) {
            EXPECT_EQ(f.size(), start) << "page " << page;
        }
        if (page == 1) {
            EXPECT_EQ(f.size(), QSize(630, 378));
        }
    }
    // The page's groups get the room they ask for.
    const QWidget& rules = *f.CalcPage->RadioGroup2;
    EXPECT_GE(rules.height(), rules.minimumSizeHint().height());
}

// The window stays where the clerk put it when a workbook is opened: it is not sent to a corner
// of the screen.
TEST_F(UnderWindowManager, OpeningAWorkbookLeavesTheWindowWhereItIs) {
    TForm1& f = Start();
    f.move(180, 140);
    QTest::qWait(200);  // the window manager places the frame
    const QRect placed = f.frameGeometry();
    ASSERT_EQ(placed.topLeft(), QPoint(180, 140));
    f.WorkbookOpened();
    QTest::qWait(200);
    EXPECT_EQ(f.frameGeometry(), placed);
    EXPECT_TRUE(f.SpeedButton3->isVisible());  // the worksheet button is offered all the same
}

}  // namespace
}  // namespace kv::ui
