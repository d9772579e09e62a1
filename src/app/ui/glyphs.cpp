/*
 * Paints the program's small icons in code and packs them into a QIcon. GlyphIcon makes a
 * transparent pixmap for each scale and passes its painter to Draw, which uses one 16 by 16
 * logical grid whatever the pixel size.
 */
#include "app/ui/glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kv::ui {

namespace {

// Each call expects a fresh painter: a case sets only the pen and brush it needs, and nothing is
// restored afterwards.
void Draw(QPainter& p, Glyph glyph) {
    switch (glyph) {
        case Glyph::Calculate: {  // a green tick
            QPen pen(QColor(0, 140, 0), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            p.setPen(pen);
            p.drawPolyline(QPolygonF({{3, 8.5}, {6.5, 12}, {13, 4}}));
            break;
        }
        case Glyph::OpenFile: {  // a yellow folder
            p.setPen(QColor(150, 110, 0));
            p.setBrush(QColor(250, 210, 70));
            QPainterPath folder;
            folder.moveTo(1.5, 3.5);
            folder.lineTo(6, 3.5);
            folder.lineTo(7.5, 5);
            folder.lineTo(14.5, 5);
            folder.lineTo(14.5, 13.5);
            folder.lineTo(1.5, 13.5);
            folder.closeSubpath();
            p.drawPath(folder);
            break;
        }
        case Glyph::Run: {  // a green triangle
            p.setPen(QColor(0, 110, 0));
            p.setBrush(QColor(40, 180, 40));
            p.drawPolygon(QPolygonF({{4, 2.5}, {13, 8}, {4, 13.5}}));
            break;
        }
        case Glyph::About: {  // "i" in a blue disc
            // Without a pen the disc stays exactly 14 units wide and the dot and stem 2; an
            // outline would thicken them.
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(30, 80, 200));
            p.drawEllipse(QRectF(1, 1, 14, 14));
            p.setBrush(Qt::white);
            p.drawEllipse(QRectF(7, 3.5, 2, 2));
            p.drawRect(QRectF(7, 6.5, 2, 6));
            break;
        }
        case Glyph::Exit: {  // a red cross
            QPen pen(QColor(200, 30, 30), 2.4, Qt::SolidLine, Qt::RoundCap);
            p.setPen(pen);
            p.drawLine(QPointF(4, 4), QPointF(12, 12));
            p.drawLine(QPointF(12, 4), QPointF(4, 12));
            break;
        }
    }
}

}  // namespace

QIcon GlyphIcon(Glyph glyph) {
    QIcon icon;
    for (int scale : {1, 2}) {
        QPixmap pixmap(16 * scale, 16 * scale);
        // Set before the painter opens, so that it scales Draw's coordinates: at ratio 2 the
        // pixmap has 32 pixels a side, and the point (13, 4) lands on pixel position (26, 8).
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        Draw(p, glyph);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace kv::ui
