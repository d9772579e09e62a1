/*
 * Paints a group box in two passes: a rounded frame of its own, then the title and check box
 * through the style. The frame flag is cleared between them, otherwise the style would draw its
 * own frame as well.
 */
#include "app/ui/groupbox.h"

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
        // The frame runs below the title line, where the style puts it.
        QRect frame =
            style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, this);
        constexpr int kGap = 3;
        // The top edge drops by the gap plus the taller of indicator and text: with heights 13 and
        // 16 that is 3 + 16 = 19, without a title or check box just 3.
        if (!title().isEmpty() || isCheckable())
            frame.setTop(
                frame.top() + kGap +
                std::max(style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, &option, this),
                         option.fontMetrics.height()));
        else
            frame.setTop(frame.top() + kGap);
        // The half-unit inset centres the one-unit pen on whole pixels; on the edge itself
        // antialiasing would smear the line over two.
        const QRectF outline = QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor window = palette().color(QPalette::Window);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(window.darker(130), 1));
        painter.setBrush(window.lighter(104));
        painter.drawRoundedRect(outline, 2.5, 2.5);
        painter.setPen(QPen(QColor(255, 255, 255, 110), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(outline.adjusted(1, 1, -1, -1), 2, 2);
        painter.setRenderHint(QPainter::Antialiasing, false);
    }
    // The title (and a check box, if any) as the style draws them.
    option.subControls &= ~QStyle::SubControls(QStyle::SC_GroupBoxFrame);
    painter.drawComplexControl(QStyle::CC_GroupBox, option);
}

}  // namespace kv::ui
