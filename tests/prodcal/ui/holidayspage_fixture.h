#pragma once
// A holidays page over a calendar of its own temporary data folder, for the page's tests.

#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "calendar/date.h"
#include "holidays/kvcalendar.h"
#include "prodcal/ui/holidayspage.h"
#include "widgets/ui/recording_dialogs.h"

namespace kv::ui::testing {

inline QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class HolidaysPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        folder = QFile::encodeName(dir.path() + "/").toStdString();
    }
    // The page on a calendar of the folder showing the date, at the size given.
    void Open(const Date& shown, int width, int height) {
        calendar = std::make_unique<kvCalendar>(shown, folder);
        page = std::make_unique<HolidaysPage>(*calendar, &date1, &date2);
        page->FCalendarSync = true;
        page->resize(width, height);
    }
    QString Path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    std::string folder;
    RecordingDialogs dialogs;
    QLineEdit date1, date2;
    std::unique_ptr<kvCalendar> calendar;
    std::unique_ptr<HolidaysPage> page;
};

}  // namespace kv::ui::testing
