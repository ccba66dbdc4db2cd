/*
 * Converts between colours and the text form kept in the settings, using one table of names for
 * both directions. colorFromText tries the names first and then hexadecimal text; colorText does
 * the reverse, so its output can be read back, apart from transparency.
 */
#include "platform/ColorText.h"

namespace lc {

namespace {

// The rgb values are in red-green-blue order without alpha, unlike the hexadecimal text, which has
// blue first. They must stay distinct, because the reverse lookups return the first match.
struct NamedColor {
    const char* name;
    QRgb rgb;
    const char* caption; // as the window shows it
};
// The colour names a colour text may hold.
const NamedColor kColors[] = {
    {"clBlack", 0x000000, "黑色"},      {"clMaroon", 0x800000, "褐红色"},     {"clGreen", 0x008000, "绿色"},
    {"clOlive", 0x808000, "橄榄色"},    {"clNavy", 0x000080, "藏青色"},       {"clPurple", 0x800080, "紫色"},
    {"clTeal", 0x008080, "蓝绿色"},     {"clGray", 0x808080, "灰色"},         {"clSilver", 0xC0C0C0, "银灰色"},
    {"clRed", 0xFF0000, "红色"},        {"clLime", 0x00FF00, "亮绿色"},       {"clYellow", 0xFFFF00, "黄色"},
    {"clBlue", 0x0000FF, "蓝色"},       {"clFuchsia", 0xFF00FF, "紫红色"},    {"clAqua", 0x00FFFF, "浅蓝色"},
    {"clWhite", 0xFFFFFF, "白色"},      {"clMoneyGreen", 0xC0DCC0, "淡绿色"}, {"clSkyBlue", 0xA6CAF0, "天蓝色"},
    {"clCream", 0xFFFBF0, "乳白色"},    {"clMedGray", 0xA0A0A4, "中灰色"},
};

} // namespace

QColor colorFromText(const QString& text)
{
    const QString t = text.trimmed();
    for (const NamedColor& c : kColors)
        if (t.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            return QColor(c.rgb);
    QString hex = t;
    if (hex.startsWith(u'$'))
        hex = hex.mid(1);
    else if (hex.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        hex = hex.mid(2);
    else
        return {};
    bool ok = false;
    const uint v = hex.toUInt(&ok, 16);
    // The length is checked as well because leading zeros would let a longer text convert without
    // overflow. A lone "$" is refused too.
    if (!ok || hex.isEmpty() || hex.size() > 8)
        return {};
    // Blue-green-red order, the high byte ignored.
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

QString colorCaption(const QColor& color)
{
    // rgb() carries alpha in its high byte; without the mask no table entry would match.
    const QRgb rgb = color.rgb() & 0xFFFFFF;
    for (const NamedColor& c : kColors)
        if (c.rgb == rgb)
            return QString::fromUtf8(c.caption);
    return QStringLiteral("自定义颜色");
}

QString colorText(const QColor& color)
{
    const QRgb rgb = color.rgb() & 0xFFFFFF;
    for (const NamedColor& c : kColors)
        if (c.rgb == rgb)
            return QLatin1String(c.name);
    // Red goes into the lowest byte: red 255, green 128, blue 0 gives "$000080FF".
    const uint bgr = uint(color.blue()) << 16 | uint(color.green()) << 8 | uint(color.red());
    return QStringLiteral("$%1").arg(bgr, 8, 16, QLatin1Char('0')).toUpper();
}

} // namespace lc
