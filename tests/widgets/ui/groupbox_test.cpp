#include "widgets/ui/groupbox.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRadioButton>
#include <QStyle>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <memory>

#include "widgets/ui/radiogroup.h"

namespace kv::ui {
namespace {

// The group box's own painting (the frame and the title, without its children) as an image.
QImage FrameOnly(QWidget& box) {
    QImage image(box.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    box.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return image;
}

// The rows of the image where a frame line runs across the box: the frame's colour over most of
// its width.
std::vector<int> FrameLines(const QImage& image, QRgb frame) {
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        int n = 0;
        for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == frame;
        if (n > image.width() / 2) rows.push_back(y);
    }
    return rows;
}

// The frame runs below the title and above the first row of controls, whatever style lays the
// box out: the Windows style puts its frame rectangle half a title line lower than Fusion does.
TEST(GroupBox, TheFrameRunsAboveTheFirstRowInEveryStyle) {
    for (const char* name : {"Fusion", "Windows"}) {
        SCOPED_TRACE(name);
        const std::unique_ptr<QStyle> style(QStyleFactory::create(name));
        ASSERT_NE(style, nullptr);
        RadioGroup radios(QStringLiteral("Режим :  "),
                          {QStringLiteral("Календарные дни"), QStringLiteral("Рабочие дни")});
        GroupBox plain(QStringLiteral("Данные для расчета :  "));
        auto* layout = new QVBoxLayout(&plain);
        layout->addWidget(new QRadioButton(QStringLiteral("Первая строка"), &plain));
        layout->addWidget(new QRadioButton(QStringLiteral("Вторая строка"), &plain));
        for (GroupBox* box : {static_cast<GroupBox*>(&radios), &plain}) {
            SCOPED_TRACE(box->title().toStdString());
            box->setStyle(style.get());
            box->resize(box->sizeHint().expandedTo(QSize(240, 0)));
            box->ensurePolished();
            box->layout()->activate();
            const QRgb frame = box->palette().color(QPalette::Window).darker(130).rgb();
            const QImage image = FrameOnly(*box);
            const std::vector<int> lines = FrameLines(image, frame);
            ASSERT_EQ(lines.size(), 2u) << "the top and the bottom line";
            const QRect first = box->layout()->itemAt(0)->geometry();
            const int titleBottom = box->fontMetrics().height();
            EXPECT_GE(lines.front(), titleBottom) << "below the title";
            EXPECT_LT(lines.front(), first.top()) << "above the first row " << first.top();
            EXPECT_GT(lines.back(), box->layout()->itemAt(1)->geometry().bottom());
            // Nothing of the frame inside the first row but its two sides.
            for (int y = first.top(); y <= first.bottom(); ++y)
                for (int x = 2; x < image.width() - 2; ++x)
                    ASSERT_NE(image.pixel(x, y), frame) << x << "," << y;
            box->setStyle(nullptr);
        }
    }
}

}  // namespace
}  // namespace kv::ui
