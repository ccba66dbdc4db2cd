// The JPEG routine: what it writes decodes back to the same size and about
// the same colours for odd and ordinary sizes; a higher quality keeps more
// detail (more bytes); a null image gives no data.
#include "masterdata/JpegEncode.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace lc;

namespace {

QImage pattern(int w, int h, QImage::Format format)
{
    QImage image(w, h, format);
    image.fill(QColor(30, 120, 200));
    QPainter p(&image);
    p.fillRect(0, 0, w / 2, h / 2, QColor(240, 200, 20));
    return image;
}

int distance(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

} // namespace

TEST(JpegEncodeTest, DecodesBackToTheSameSizeAndColours)
{
    struct Case {
        int w, h;
        QImage::Format format;
    };
    for (const Case& c : {Case{1, 1, QImage::Format_RGB32}, Case{33, 17, QImage::Format_ARGB32},
                          Case{640, 480, QImage::Format_RGB888}, Case{7, 300, QImage::Format_Grayscale8}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        const QImage source = pattern(c.w, c.h, c.format);
        const QByteArray jpeg = encodeJpeg(source);
        ASSERT_TRUE(jpeg.startsWith("\xFF\xD8")) << jpeg.left(4).toHex().toStdString();
        EXPECT_TRUE(jpeg.endsWith("\xFF\xD9"));
        QImage back;
        ASSERT_TRUE(back.loadFromData(jpeg, "JPG"));
        EXPECT_EQ(back.size(), source.size());
        const QPoint corner(c.w - 1, c.h - 1); // outside the painted quarter
        EXPECT_LE(distance(back.pixelColor(corner), source.pixelColor(corner)), 30);
    }
}

TEST(JpegEncodeTest, HigherQualityKeepsMoreAndNullImageGivesNothing)
{
    QImage noise(200, 150, QImage::Format_RGB32);
    QRandomGenerator gen(7);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, gen.generate() | 0xFF000000u);
    const qsizetype low = encodeJpeg(noise, 10).size();
    const qsizetype standard = encodeJpeg(noise).size();
    const qsizetype high = encodeJpeg(noise, 95).size();
    EXPECT_LT(low, standard);
    EXPECT_LT(standard, high);
    EXPECT_EQ(encodeJpeg(noise, 500).size(), encodeJpeg(noise, 100).size()); // clamped
    EXPECT_TRUE(encodeJpeg(QImage()).isEmpty());
}
