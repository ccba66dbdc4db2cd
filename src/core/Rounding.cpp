#include "core/Rounding.h"

#include "core/Interaction.h"

#include <algorithm>
#include <limits>

namespace lc {

namespace {
constexpr qsizetype MaxLengthWithoutPoint = 10;
constexpr qsizetype MaxLengthWithPoint = 12;

// The digits' part of textExceedsRange, on the magnitude `mag` of the
// mantissa in the narrowest type that holds it (most amounts fit 64 bits,
// whose division the processor does in one instruction).
template <typename Magnitude>
bool digitsExceedRange(Magnitude mag, bool negative, int scale)
{
    while (scale > 0 && mag % 10 == 0) {
        mag /= 10;
        --scale;
    }
    qsizetype digits = 0;
    do {
        ++digits;
        mag /= 10;
    } while (mag != 0);
    const qsizetype sign = negative ? 1 : 0;
    if (scale == 0)
        return sign + digits > MaxLengthWithoutPoint;
    return sign + std::max<qsizetype>(digits, scale + 1) + 1 > MaxLengthWithPoint;
}

// The length of Decimal::toString() (the shortest text: no trailing zeros
// in the decimals, "0." before a fraction, '-' counted), worked out from
// the digits without building the text: every amount of a bill passes here.
bool textExceedsRange(const Decimal& value)
{
    const Int128 m = value.mantissa();
    const UInt128 mag = m < 0 ? UInt128(0) - UInt128(m) : UInt128(m);
    if (mag <= std::numeric_limits<quint64>::max())
        return digitsExceedRange(quint64(mag), m < 0, value.scale());
    return digitsExceedRange(mag, m < 0, value.scale());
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
