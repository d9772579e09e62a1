#include "widgets/ui/groupbox.h"

#include <QPainter>
#include <QStyleOptionGroupBox>
#include <QStylePainter>
#include <algorithm>

namespace kv::ui {

GroupBox::GroupBox(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

void GroupBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionGroupBox option;
    initStyleOption(&option);

    if (option.subControls & QStyle::SC_GroupBoxFrame) {
        // The frame runs below the title line. The line is measured from the box's top, not from
        // the top of the style's frame: Fusion's frame starts at the box's top, but the Windows
        // style's starts half a title line lower, where it would run through the title, and a
        // whole line below that cuts through the first row. Either way the frame stays above the
        // contents, where the style lays out the first row.
        QRect frame =
            style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, this);
        const QRect contents = style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                       QStyle::SC_GroupBoxContents, this);
        constexpr int kGap = 3;
        int top = option.rect.top() + kGap;
        if (!title().isEmpty() || isCheckable())
            top +=
                std::max(style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, &option, this),
                         option.fontMetrics.height());
        frame.setTop(std::max(option.rect.top(), std::min(top, contents.top() - 1)));
        // Drawn with plain lines and fills: an antialiased rounded shape would cost the first
        // paint far more for the same look at this size.
        const QRect r = frame.adjusted(0, 0, -1, -1);
        const QColor window = palette().color(QPalette::Window);
        painter.fillRect(r.adjusted(1, 1, -1, -1), window.lighter(104));
        painter.setPen(window.darker(130));
        painter.drawLine(r.left() + 2, r.top(), r.right() - 2, r.top());
        painter.drawLine(r.left() + 2, r.bottom(), r.right() - 2, r.bottom());
        painter.drawLine(r.left(), r.top() + 2, r.left(), r.bottom() - 2);
        painter.drawLine(r.right(), r.top() + 2, r.right(), r.bottom() - 2);
        // Softly cut corners.
        painter.drawPoint(r.left() + 1, r.top() + 1);
        painter.drawPoint(r.right() - 1, r.top() + 1);
        painter.drawPoint(r.left() + 1, r.bottom() - 1);
        painter.drawPoint(r.right() - 1, r.bottom() - 1);
        // A light inner edge along the top and the left.
        painter.setPen(QColor(255, 255, 255, 110));
        painter.drawLine(r.left() + 2, r.top() + 1, r.right() - 2, r.top() + 1);
        painter.drawLine(r.left() + 1, r.top() + 2, r.left() + 1, r.bottom() - 2);
    }
    // The title (and a check box, if any) as the style draws them.
    option.subControls &= ~QStyle::SubControls(QStyle::SC_GroupBoxFrame);
    painter.drawComplexControl(QStyle::CC_GroupBox, option);
}

}  // namespace kv::ui
