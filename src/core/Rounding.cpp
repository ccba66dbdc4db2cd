#include "core/Rounding.h"

#include "core/Interaction.h"

#include <algorithm>

namespace lc {

namespace {
constexpr qsizetype MaxLengthWithoutPoint = 10;
constexpr qsizetype MaxLengthWithPoint = 12;

// The length of Decimal::toString() (the shortest text: no trailing zeros
// in the decimals, "0." before a fraction, '-' counted), worked out from
// the digits without building the text: every amount of a bill passes here.
bool textExceedsRange(const Decimal& value)
{
    Int128 m = value.mantissa();
    int scale = value.scale();
    while (scale > 0 && m % 10 == 0) {
        m /= 10;
        --scale;
    }
    UInt128 mag = m < 0 ? UInt128(0) - UInt128(m) : UInt128(m);
    qsizetype digits = 0;
    do {
        ++digits;
        mag /= 10;
    } while (mag != 0);
    const qsizetype sign = m < 0 ? 1 : 0;
    if (scale == 0)
        return sign + digits > MaxLengthWithoutPoint;
    return sign + std::max<qsizetype>(digits, scale + 1) + 1 > MaxLengthWithPoint;
}
} // namespace

bool exceedsRange(const Decimal& rounded)
{
    return textExceedsRange(rounded);
}

QString outOfRangeMessage(const QString& label, const Decimal& rounded)
{
    return QStringLiteral("[%1]的值[%2]超出允许范围！").arg(label, rounded.toString());
}

Decimal roundToDecimals(int decimals, const QString& label, const Decimal& value, Interaction* ui)
{
    const Decimal r = value.rounded(decimals);
    if (!textExceedsRange(r))
        return r;
    if (!label.isEmpty() && ui)
        ui->message(QStringLiteral("提示"), outOfRangeMessage(label, r), MsgIcon::Information);
    return {};
}

Decimal roundMoney(const QString& label, const Decimal& value, Interaction* ui)
{
    return roundToDecimals(2, label, value, ui);
}

} // namespace lc
