/*
 * Paints the calendar model as a grid and turns mouse and key input into calls on that model. The
 * widget stores no day of its own: painting asks the model for the selected day, the text and the
 * look of each cell, and input sets the day or month there. The model asks for a repaint through
 * OnRepaint, which the constructor sets and the destructor clears. Painting and hit testing both
 * use CellRect, so a click lands on the cell that was drawn there.
 */
#include "holidays/ui/monthgridwidget.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "widgets/ui/qtext.h"

namespace kv::ui {

namespace {

constexpr int kColumns = 7;
// One header row and six weeks. A 31-day month that starts on a Sunday needs 6 + 31 = 37 cells,
// more than five weeks hold.
constexpr int kRows = 7;

QColor ToQColor(const RgbColor& c) {
    return QColor(c.R, c.G, c.B);
}

}  // namespace

MonthGridWidget::MonthGridWidget(kvCalendar& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setFocusPolicy(Qt::StrongFocus);
    // Qt does not clear the background for an opaque widget, so paintEvent has to cover every
    // pixel; the cells do this by filling the whole area.
    setAttribute(Qt::WA_OpaquePaintEvent);
    model_.SetStartOfWeek(1);
    // The model has one such callback, so a second widget on the same model would take the
    // repaints away from the first.
    model_.OnRepaint = [this] { update(); };
}

MonthGridWidget::~MonthGridWidget() {
    // The callback holds a pointer to this widget and must not outlast it. The model is only
    // referenced, so it has to be alive here.
    model_.OnRepaint = nullptr;
}

// Seven columns and seven rows of cells; a larger font makes the cells larger.
QSize MonthGridWidget::sizeHint() const {
    const QFontMetrics m = fontMetrics();
    // With "88" 20 pixels wide a column gets 20 + 18 = 38 pixels; with 14 it would get 32, so the
    // minimum of 34 applies.
    return QSize(7 * std::max(34, m.horizontalAdvance(QStringLiteral("88")) + 18),
                 7 * std::max(24, m.height() + 8));
}
QSize MonthGridWidget::minimumSizeHint() const {
    const QFontMetrics m = fontMetrics();
    return QSize(7 * std::max(24, m.horizontalAdvance(QStringLiteral("88")) + 8),
                 7 * std::max(17, m.height() + 3));
}

// Neighbouring cells compute their shared edge by the same formula, so no gap or overlap arises.
// At width 100 the edges are 0, 14, 28, 42, 57, 71, 85 and 100, which makes columns of 14 or 15
// pixels.
QRect MonthGridWidget::CellRect(int column, int row) const {
    // Cells share the widget evenly; the last column and row take what is left over.
    const int x0 = width() * column / kColumns, x1 = width() * (column + 1) / kColumns;
    const int y0 = height() * row / kRows, y1 = height() * (row + 1) / kRows;
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

void MonthGridWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    const int selectedDay = model_.Day();
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            const QRect r = CellRect(column, row);
            CellDrawState state;
            state.Fixed = row == 0;
            const int day = model_.DayAtCell(column, row);
            // Cells without a day give 0 and must not count as selected.
            state.Selected = day != 0 && day == selectedDay;
            state.Focused = state.Selected && hasFocus();
            const CellLook look = model_.DrawCell(column, row, state);
            QColor brush = pal.color(QPalette::Base), font = pal.color(QPalette::Text);
            // The order decides which colours win: header, then selection, then the model's own
            // colours, and the palette's base colours for the rest.
            if (state.Fixed) {
                brush = pal.color(QPalette::Button);
                font = pal.color(QPalette::ButtonText);
            } else if (state.Selected) {
                brush = pal.color(QPalette::Highlight);
                font = pal.color(QPalette::HighlightedText);
            } else if (!look.BaseLook) {
                brush = ToQColor(look.Brush);
                font = ToQColor(look.Font);
            }
            p.fillRect(r, brush);
            p.setPen(pal.color(QPalette::Mid));
            // A one-pixel outline is drawn one pixel past the rectangle's width and height, hence
            // the -1 to stay inside the cell.
            p.drawRect(r.adjusted(0, 0, -1, -1));
            p.setPen(font);
            p.drawText(r, Qt::AlignCenter, ToQ(model_.CellText(column, row)));
            if (look.Mark != MarkKind::None) {
                // A selected holiday or working day keeps a frame of its mark's colour.
                // Two pixels wide, just inside the cell's border line.
                const QColor mark = ToQColor(look.MarkColor);
                const QRect in = r.adjusted(1, 1, -2, -2);
                p.fillRect(QRect(in.left(), in.top(), in.width(), 2), mark);
                // bottom() is the last row inside the rectangle, so a two-pixel strip starts one
                // row above it; right() below works the same way.
                p.fillRect(QRect(in.left(), in.bottom() - 1, in.width(), 2), mark);
                p.fillRect(QRect(in.left(), in.top(), 2, in.height()), mark);
                p.fillRect(QRect(in.right() - 1, in.top(), 2, in.height()), mark);
            }
            if (look.Shortened) {
                // A shortened day: a corner cut off at the top right, in the text's colour,
                // inside any mark frame.
                const int size = std::max(6, std::min(r.width(), r.height()) / 3);
                const QPoint corner = r.topRight() + QPoint(-3, 3);
                const QPoint points[3] = {corner, corner - QPoint(size, 0),
                                          corner + QPoint(0, size)};
                p.setPen(Qt::NoPen);
                p.setBrush(font);
                p.drawPolygon(points, 3);
                // Without this reset the next drawRect, for the focus frame or the next cell's
                // border, would be filled with the text colour.
                p.setBrush(Qt::NoBrush);
            }
            if (state.Focused) {
                p.setPen(QPen(font, 1, Qt::DotLine));
                p.drawRect(r.adjusted(5, 5, -6, -6));
            }
        }
    }
}

int MonthGridWidget::DayAt(const QPoint& point) const {
    // Row 0 holds the weekday names, so the search starts below it.
    for (int row = 1; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column)
            if (CellRect(column, row).contains(point)) return model_.DayAtCell(column, row);
    return 0;
}

void MonthGridWidget::mousePressEvent(QMouseEvent* event) {
    // The right button selects too: the pop-up menu that follows acts on the day under the
    // pointer, not on the one selected before.
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
        if (const int day = DayAt(event->position().toPoint()); day != 0) model_.SetDay(day);
    }
    QWidget::mousePressEvent(event);
}

void MonthGridWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        if (const int day = DayAt(event->position().toPoint()); day != 0) {
            // The day is set before the signal goes out, so receivers find it current in the
            // model.
            model_.SetDay(day);
            emit DayDoubleClicked(day);
            return;
        }
    }
    // Qt's default handler passes this on to mousePressEvent, so a right double click still
    // selects its day.
    QWidget::mouseDoubleClickEvent(event);
}

void MonthGridWidget::keyPressEvent(QKeyEvent* event) {
    // The arrows move within the displayed month, as in a grid.
    int step = 0;
    switch (event->key()) {
        case Qt::Key_Left:
            step = -1;
            break;
        case Qt::Key_Right:
            step = 1;
            break;
        case Qt::Key_Up:
            step = -7;
            break;
        case Qt::Key_Down:
            step = 7;
            break;
        case Qt::Key_PageUp:
            model_.PrevMonth();
            return;
        case Qt::Key_PageDown:
            model_.NextMonth();
            return;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    const int day = model_.Day() + step;
    // A step that leaves the month is dropped, not shortened: in a 30-day month Down on the 24th
    // would give 31, so the 24th stays.
    if (day >= 1 && day <= model_.DaysThisMonth()) model_.SetDay(day);
}

void MonthGridWidget::focusInEvent(QFocusEvent* event) {
    // The dotted frame depends on hasFocus(), so the grid is repainted when focus comes or goes.
    update();
    QWidget::focusInEvent(event);
}

void MonthGridWidget::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

}  // namespace kv::ui
