#pragma once
#include <QByteArray>

class QImage;

namespace lc {

// The picture as baseline JPEG data through libjpeg (quality 1..100,
// clamped); empty for a null image or when the library reports an error.
QByteArray encodeJpeg(const QImage& image, int quality = 75);

} // namespace lc
