// The window of the table of working time as the clerk handles it: it opens wide enough for
// every column, keeps the size and place it was given, and Enter in a period field counts.

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>

#include "holidayspage_fixture.h"
#include "prodcal/officialcalendar.h"
#include "prodcal/ui/normtable.h"
#include "settings/settings.h"
#include "widgets/ui/qtext.h"

namespace kv::ui {
namespace {

class NormWindowTest : public testing::HolidaysPageTest {
  protected:
    void SetUp() override {
        HolidaysPageTest::SetUp();
        ASSERT_TRUE(FillYearFile(folder + "YE2025.ckv", 2025, false).Ok);
        calendar = std::make_unique<kvCalendar>(Date{2025, 3, 10}, folder);
        calendar->HolidayNameDirDays = folder;
    }
};

TEST_F(NormWindowTest, OpensWithEveryColumnInSight) {
    NormTableDialog table(*calendar);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    QApplication::processEvents();
    // All eight columns, the clerk's week the last, without a scroll bar across.
    EXPECT_FALSE(table.Table->horizontalScrollBar()->isVisible());
    const int last = table.Table->columnCount() - 1;
    const int right = table.Table->columnViewportPosition(last) + table.Table->columnWidth(last);
    EXPECT_LE(right, table.Table->viewport()->width());
    EXPECT_GE(table.width(), table.Table->horizontalHeader()->length());
}

TEST_F(NormWindowTest, KeepsTheSizeAndPlaceItWasGiven) {
    {
        NormTableDialog table(*calendar);
        table.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
        table.resize(table.width() - 60, table.height() - 40);
        table.move(37, 41);
        table.accept();
    }
    const SettingsFile settings(SettingsFilePath(folder));
    EXPECT_EQ(settings.ReadInteger("NormTable", "Left", 0), 37);
    EXPECT_EQ(settings.ReadInteger("NormTable", "Top", 0), 41);
    const int width = settings.ReadInteger("NormTable", "Width", 0);
    const int height = settings.ReadInteger("NormTable", "Height", 0);
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
    // The clerk's week was not touched: it is not written.
    EXPECT_FALSE(settings.Find(kSectionAny, "NormWeek").has_value());

    NormTableDialog again(*calendar);
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    EXPECT_EQ(again.size(), QSize(width, height));
    EXPECT_EQ(again.pos(), QPoint(37, 41));

    // A place off this screen (another monitor once) comes back onto it.
    again.move(5000, 5000);
    again.accept();
    NormTableDialog third(*calendar);
    third.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&third));
    EXPECT_TRUE(third.screen()->availableGeometry().contains(third.geometry().topLeft()));
}

TEST_F(NormWindowTest, EnterInAPeriodFieldCountsAndKeepsTheWindowOpen) {
    NormTableDialog table(*calendar);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    for (QLineEdit* field : {table.FromEdit, table.ToEdit}) {
        table.PeriodResult->clear();
        table.FromEdit->setText("01.03.2025");
        table.ToEdit->setText("31.03.2025");
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_TRUE(table.isVisible());
        EXPECT_EQ(table.result(), 0);
        // March 2025: 21 working days.
        EXPECT_TRUE(table.PeriodResult->text().contains(ToQ(KV_TEXT("рабочих 21"))))
            << table.PeriodResult->text().toStdString();
        table.PeriodResult->clear();
        QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_TRUE(table.isVisible());
        EXPECT_FALSE(table.PeriodResult->text().isEmpty());
    }
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join("|").toStdString();
}

}  // namespace
}  // namespace kv::ui
