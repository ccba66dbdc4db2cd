#pragma once

#include <QColor>
#include <QString>

namespace lc {

// The colour text the settings store (GG_XTBL.Adv_FontColor, the banner of
// the front desk): a colour name of the old program ("clRed", any case) or a
// hexadecimal text in blue-green-red order ("$0000FF00" is green; "0x" for
// "$" too).

// The colour of a text; unknown text gives an invalid colour.
QColor colorFromText(const QString& text);
// The name when the colour has one, else the hexadecimal text.
QString colorText(const QColor& color);
// What the windows call the colour: its Chinese name ("绿色"), or
// "自定义颜色" for one without a name.
QString colorCaption(const QColor& color);

} // namespace lc
