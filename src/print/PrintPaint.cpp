#include "print/PrintPaint.h"

#include "core/Codes.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

#include <zint.h>

#include <memory>

namespace lc::print {

namespace {

// Windows Chinese font names and the kind of face that stands in for them.
bool isSerifName(const QString& family)
{
    static const QStringList serif = {QStringLiteral("宋体"), QStringLiteral("新宋体"), QStringLiteral("仿宋"),
                                      QStringLiteral("仿宋_GB2312"), QStringLiteral("楷体"),
                                      QStringLiteral("楷体_GB2312"), QStringLiteral("SimSun"),
                                      QStringLiteral("NSimSun"), QStringLiteral("FangSong"),
                                      QStringLiteral("KaiTi")};
    return serif.contains(family, Qt::CaseInsensitive);
}

// The order of the list is the order of preference. An empty result means that none is installed,
// and callers must cope with it.
QString firstExisting(const QStringList& families)
{
    const QStringList all = QFontDatabase::families();
    for (const QString& f : families)
        if (all.contains(f, Qt::CaseInsensitive))
            return f;
    return {};
}

QString cjkSans()
{
    // Looked up once, on the first call, so a font installed while the program runs is not
    // noticed. QFontDatabase needs the application object, so this must not run during static
    // initialisation.
    static const QString f = firstExisting({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei"),
                                            QStringLiteral("WenQuanYi Micro Hei"),
                                            QStringLiteral("Droid Sans Fallback")});
    return f;
}

QString cjkSerif()
{
    static const QString f = firstExisting({QStringLiteral("Noto Serif CJK SC"), QStringLiteral("AR PL UMing CN"),
                                            QStringLiteral("Noto Sans CJK SC")});
    // May still be empty when neither list has an installed face; templateFont strips such
    // entries.
    return f.isEmpty() ? cjkSans() : f;
}

// Latin letters and digits come from a Latin face: CJK faces shape them
// with glyph variants that PDF text extraction cannot map back to digits.
QString latinFace(bool serif)
{
    static const QString sans = firstExisting({QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                                               QStringLiteral("Nimbus Sans")});
    static const QString roman = firstExisting({QStringLiteral("DejaVu Serif"), QStringLiteral("Liberation Serif"),
                                                QStringLiteral("Nimbus Roman")});
    // Without a serif Latin face the sans one is used, so a serif name still gets Latin glyphs
    // ahead of the CJK face.
    return serif && !roman.isEmpty() ? roman : sans;
}

// One accepted symbology name with its zint code. The linear flag decides two things in
// drawBarcode: whether text may stand below the bars, and whether the symbol may be stretched
// unevenly.
struct Symbology {
    const char* name;
    int code;
    bool linear;
};
// Both EAN names share one zint code because zint picks the EAN variant from the number of digits.
// knownSymbologies returns the names in this order.
constexpr Symbology Symbologies[] = {
    {"code128", BARCODE_CODE128, true}, {"code39", BARCODE_CODE39, true}, {"ean13", BARCODE_EANX, true},
    {"ean8", BARCODE_EANX, true},       {"qrcode", BARCODE_QRCODE, false},
    // EAN-13 for a valid EAN-13 number, Code 128 for anything else.
    {"auto", BARCODE_CODE128, true},
};

const Symbology* findSymbology(const QString& name)
{
    for (const auto& s : Symbologies)
        if (name.compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

} // namespace

QString resolvedFontFamily(const QString& family)
{
    if (!family.isEmpty() && QFontDatabase::families().contains(family, Qt::CaseInsensitive))
        return family;
    // An absent family that is not in the serif list, an empty name included, gets the sans face.
    const QString mapped = isSerifName(family) ? cjkSerif() : cjkSans();
    return mapped.isEmpty() ? family : mapped;
}

// Builds a list of families rather than a single one: Qt takes each character from the first
// family that has it, so the order decides which face draws digits and which draws Chinese.
QFont templateFont(const QString& family, double pointSize, bool bold, bool italic, bool underline)
{
    QFont f;
    QStringList families;
    if (!family.isEmpty() && QFontDatabase::families().contains(family, Qt::CaseInsensitive)) {
        families = {family, cjkSans()};
    } else {
        // A Windows name (宋体, 黑体, ...): a Latin face for Latin text, the
        // matching CJK face for the rest.
        const bool serif = isSerifName(family);
        families = {latinFace(serif), serif ? cjkSerif() : cjkSans()};
    }
    // Lookups that found nothing leave empty names, and an installed family may be the CJK
    // fallback itself; both are dropped before Qt sees the list.
    families.removeAll(QString());
    families.removeDuplicates();
    f.setFamilies(families);
    // Qt rejects sizes of zero or less, so a template without a usable size prints at 10 points.
    f.setPointSizeF(pointSize > 0 ? pointSize : 10);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    f.setStyleStrategy(QFont::PreferOutline);
    // Kerning and hinting must not make the layout depend on the device.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QFont fittedFont(const QFont& font, const QString& text, double width, QPaintDevice* device)
{
    // Measured with the target device's metrics, as the same point size gives different advances
    // at different resolutions; width must be in those units.
    const double needed = QFontMetricsF(font, device).horizontalAdvance(text);
    // Past this test needed is greater than width and width is positive, so the division below
    // cannot be by zero. A font already at or under the limit is left alone, never enlarged.
    if (text.isEmpty() || width <= 0 || needed <= width || font.pointSizeF() <= kSmallestFittedPoints)
        return font;
    QFont smaller = font;
    // Widths grow with the size but not quite in proportion: step down
    // until the text fits.
    double size = qMax(kSmallestFittedPoints, font.pointSizeF() * width / needed);
    // A 10 point text 200 units wide in a 150 unit column starts at 7.5 points, then tries 7.25, 7
    // and so on.
    for (;;) {
        smaller.setPointSizeF(size);
        if (size <= kSmallestFittedPoints || QFontMetricsF(smaller, device).horizontalAdvance(text) <= width)
            return smaller;
        // Clamping to the limit guarantees that the loop ends. At the limit the font is returned
        // even if the text is still too wide.
        size = qMax(kSmallestFittedPoints, size - 0.25);
    }
}

bool isKnownSymbology(const QString& symbology)
{
    return findSymbology(symbology) != nullptr;
}

QStringList knownSymbologies()
{
    QStringList names;
    for (const auto& s : Symbologies)
        names.append(QLatin1String(s.name));
    return names;
}

bool drawBarcode(QPainter& painter, const QRectF& rect, const QString& symbology, const QString& data, bool showText,
                 const QFont& font, const QColor& color)
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return false;
    const Symbology* sym = findSymbology(symbology);
    const QFontMetricsF fm(font, painter.device());
    QRectF bars = rect;
    QRectF textRect;
    // Text space is also reserved for an unknown symbology, because its data is then drawn as
    // text. A QR code gets none, so its failure paths draw nothing.
    if (showText && (!sym || sym->linear)) {
        // The text takes at most a third of the height: with a rectangle 30 high and a font 12
        // high, the text gets 10 and the bars 20.
        const double th = qMin(fm.height(), rect.height() / 3);
        textRect = QRectF(rect.left(), rect.bottom() - th, rect.width(), th);
        bars.setBottom(textRect.top());
    }
    auto drawText = [&] {
        // The rectangle stays invalid unless space was reserved above, which makes this a no-op
        // for QR codes and when showText is off.
        if (textRect.isValid()) {
            painter.setFont(font);
            painter.setPen(color);
            painter.drawText(textRect, Qt::AlignCenter, data);
        }
    };
    if (!sym || data.isEmpty()) {
        drawText();
        return false;
    }
    // The deleter frees the symbol and its vector on every return path below.
    std::unique_ptr<zint_symbol, decltype(&ZBarcode_Delete)> s(ZBarcode_Create(), &ZBarcode_Delete);
    if (!s)
        return false;
    s->symbology = sym->code;
    if (qstrcmp(sym->name, "auto") == 0 && isValidEan13(data))
        s->symbology = BARCODE_EANX;
    // zint's own text is turned off, as drawText writes the data in the template's font.
    s->show_hrt = 0;
    s->input_mode = UNICODE_MODE;
    const QByteArray utf8 = data.toUtf8();
    const int rc = ZBarcode_Encode_and_Buffer_Vector(s.get(), reinterpret_cast<const unsigned char*>(utf8.constData()),
                                                     int(utf8.size()), 0);
    // Codes below ZINT_ERROR are warnings and the symbol is still drawn. The size check keeps the
    // scale divisions from dividing by zero.
    if (rc >= ZINT_ERROR || !s->vector || s->vector->width <= 0 || s->vector->height <= 0) {
        drawText();
        return false;
    }
    const double vw = s->vector->width, vh = s->vector->height;
    double sx = bars.width() / vw, sy = bars.height() / vh;
    QPointF origin = bars.topLeft();
    if (!sym->linear) { // square symbols keep their shape
        // The smaller scale fits both ways and the rest is split evenly: a 20 by 20 symbol in a 40
        // by 20 area gets scale 1 and moves 10 to the right.
        const double k = qMin(sx, sy);
        origin += QPointF((bars.width() - vw * k) / 2, (bars.height() - vh * k) / 2);
        sx = sy = k;
    }
    // Restored before drawText, so the brush and the missing pen do not reach the caller; the font
    // and pen that drawText sets do stay on the painter.
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    for (const zint_vector_rect* r = s->vector->rectangles; r; r = r->next) {
        if (r->colour == 8) // white
            continue;
        painter.drawRect(QRectF(origin.x() + r->x * sx, origin.y() + r->y * sy, r->width * sx, r->height * sy));
    }
    painter.restore();
    drawText();
    return true;
}

} // namespace lc::print
