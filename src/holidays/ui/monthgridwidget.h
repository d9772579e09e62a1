#pragma once
// The holiday calendar on screen: paints a kvCalendar as a 7 x 7 grid (a header row of weekday
// names, then six weeks, Monday first) in the colours the model gives each cell, and makes a
// clicked day the current day. The model stays the owner of every rule; the widget only follows
// its repaint requests.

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

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    kvCalendar& model_;
};

}  // namespace kv::ui
