/*
 * Turns a glyph into a QIcon whose picture is painted on demand. The icon asks its engine for a
 * pixmap of some size and mode; the engine looks in the application-wide QPixmapCache and, on a
 * miss, paints the shape, greys it when disabled and stores it. Engines of the same glyph
 * therefore share one cached picture for each size, ratio and look.
 */
#include "widgets/ui/glyphs.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOption>

namespace kv::ui {

namespace {

// Coordinates lie on a 16 by 16 grid, so the caller must scale the painter to the target first.
// Pen and brush are left changed afterwards.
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

// Draws the picture at the size and pixel ratio a button asks for, when it first asks: the
// window's start paints only the pictures it shows, once each.
class GlyphIconEngine : public QIconEngine {
  public:
    explicit GlyphIconEngine(Glyph glyph) : glyph_(glyph) {}

    QIconEngine* clone() const override { return new GlyphIconEngine(glyph_); }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }

    // Asks for as many pixels as the device really has: a 16x16 rect at ratio 1.5 fetches a 24x24
    // pixmap, which is then fitted back into the logical rect without blur.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size() * ratio, mode, state, ratio));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // size is in device pixels (the logical size times scale), as QIcon passes it.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        // A null pixmap cannot be painted on, so an empty size ends here.
        if (size.isEmpty()) return {};
        const bool disabled = mode == QIcon::Disabled;
        // The key must name whatever changes the picture, or one look would be served for another.
        // State is left out because it alters nothing, and modes other than Disabled share one
        // entry.
        const QString key = QStringLiteral("kv-glyph-%1-%2x%3-%4-%5")
                                .arg(static_cast<int>(glyph_))
                                .arg(size.width())
                                .arg(size.height())
                                .arg(scale)
                                .arg(disabled);
        QPixmap pixmap;
        if (QPixmapCache::find(key, &pixmap)) return pixmap;
        pixmap = QPixmap(size);
        pixmap.setDevicePixelRatio(scale);
        // A new pixmap's contents are undefined until filled; transparency lets the button show
        // around the shape.
        pixmap.fill(Qt::transparent);
        {
            // The block ends the painter before the pixmap is handed to the style or the cache.
            // Example of the scaling below: 48 pixels at ratio 1.5 are 32 logical pixels, so the
            // grid is enlarged by 2.
            QPainter p(&pixmap);
            p.setRenderHint(QPainter::Antialiasing);
            // The painter already works in logical pixels (the pixmap's ratio applies).
            p.scale(size.width() / scale / 16.0, size.height() / scale / 16.0);
            Draw(p, glyph_);
        }
        if (disabled) {
            QStyleOption option;
            option.palette = QApplication::palette();
            pixmap = QApplication::style()->generatedIconPixmap(QIcon::Disabled, pixmap, &option);
        }
        QPixmapCache::insert(key, pixmap);
        return pixmap;
    }

  private:
    Glyph glyph_;
};

}  // namespace

QIcon GlyphIcon(Glyph glyph) {
    // QIcon takes ownership of the engine.
    return QIcon(new GlyphIconEngine(glyph));
}

}  // namespace kv::ui
