#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;
class QPaintDevice;

namespace lc::print {

// A font of a template. The Windows font names templates use (宋体, 黑体,
// 楷体, 仿宋, 微软雅黑, ...) map to the CJK fonts of the system when the
// system lacks them, and every font falls back to a CJK font, so Chinese
// text never prints as empty boxes.
QFont templateFont(const QString& family, double pointSize, bool bold = false, bool italic = false,
                   bool underline = false);
// The family a template's font name is drawn with.
QString resolvedFontFamily(const QString& family);
// The font a single line of text is drawn with into `width` (in the units
// of `device`): `font`, made smaller when the text would not fit whole (a
// serial number in a column narrower than the face needs), down to
// kSmallestFittedPoints; a text that fits keeps the font.
inline constexpr double kSmallestFittedPoints = 5;
QFont fittedFont(const QFont& font, const QString& text, double width, QPaintDevice* device);

// Draws a barcode (zint) into rect, with its text below when showText. Bad
// data for the symbology draws the text alone and returns false.
bool drawBarcode(QPainter& painter, const QRectF& rect, const QString& symbology, const QString& data, bool showText,
                 const QFont& font, const QColor& color);
// Whether the symbology name is one we draw.
bool isKnownSymbology(const QString& symbology);
QStringList knownSymbologies();

} // namespace lc::print
