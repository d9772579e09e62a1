#pragma once
// The holiday calendar on screen: paints a kvCalendar as a 7 x 7 grid (a header row of weekday
// names, then six weeks, Monday first) in the colours the model gives each cell, and makes a
// clicked day the current day. The model stays the owner of every rule; the widget only follows
// its repaint requests. A right click selects the day under the pointer before any menu opens,
// so the menu acts on that day; PageUp and PageDown step a month.

#include <QWidget>

#include "holidays/kvcalendar.h"

namespace kv::ui {

class MonthGridWidget : public QWidget {
    Q_OBJECT
  public:
    explicit MonthGridWidget(kvCalendar& model, QWidget* parent = nullptr);
    ~MonthGridWidget() override;

    kvCalendar& Model() { return model_; }
    // The rectangle of a cell (column 0..6, row 0..6) in widget coordinates.
    QRect CellRect(int column, int row) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  signals:
    // A day was double-clicked; it is the current day by then.
    void DayDoubleClicked(int day);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    // The day under a point of the widget, 0 outside the month's days.
    int DayAt(const QPoint& point) const;

    kvCalendar& model_;
};

}  // namespace kv::ui
