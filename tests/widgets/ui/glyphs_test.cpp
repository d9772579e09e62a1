#include "widgets/ui/glyphs.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

namespace kv::ui {
namespace {

int OpaquePixels(const QPixmap& pixmap) {
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) > 128;
    return n;
}

// The pictures are drawn when a button asks for them, at the size and pixel ratio it asks for.
TEST(GlyphIcon, DrawsEachPictureAtTheSizeAndRatioAsked) {
    for (Glyph g : {Glyph::Calculate, Glyph::OpenFile, Glyph::Run, Glyph::About, Glyph::Exit}) {
        const QIcon icon = GlyphIcon(g);
        const QPixmap small = icon.pixmap(QSize(16, 16));
        ASSERT_EQ(small.size(), QSize(16, 16));
        const int drawn = OpaquePixels(small);
        EXPECT_GT(drawn, 8) << static_cast<int>(g);
        EXPECT_LT(drawn, 16 * 16) << static_cast<int>(g);

        const QPixmap sharp = icon.pixmap(QSize(16, 16), 2.0);
        EXPECT_EQ(sharp.size(), QSize(32, 32));
        EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
        EXPECT_GT(OpaquePixels(sharp), 3 * drawn) << "the same picture at twice the pixels";

        // A disabled button shows the picture in grey, not the coloured one.
        const QImage normal = small.toImage();
        const QImage grey = icon.pixmap(QSize(16, 16), QIcon::Disabled).toImage();
        EXPECT_NE(normal, grey) << static_cast<int>(g);
    }
}

}  // namespace
}  // namespace kv::ui
