#include "core/Rounding.h"

#include "core/Interaction.h"

namespace lc {

namespace {
constexpr qsizetype MaxLengthWithoutPoint = 10;
constexpr qsizetype MaxLengthWithPoint = 12;

bool textExceedsRange(const QString& text)
{
    const qsizetype limit = text.contains(u'.') ? MaxLengthWithPoint : MaxLengthWithoutPoint;
    return text.size() > limit;
}
} // namespace

bool exceedsRange(const Decimal& rounded)
{
    return textExceedsRange(rounded.toString());
}

QString outOfRangeMessage(const QString& label, const Decimal& rounded)
{
    return QStringLiteral("[%1]的值[%2]超出允许范围！").arg(label, rounded.toString());
}

Decimal roundToDecimals(int decimals, const QString& label, const Decimal& value, Interaction* ui)
{
    const Decimal r = value.rounded(decimals);
    const QString text = r.toString();
    if (!textExceedsRange(text))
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
