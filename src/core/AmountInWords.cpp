#include "core/AmountInWords.h"

namespace lc {

namespace {

const QString Digits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
// Place units of the integer part, highest first; the last digit takes "元".
const QString Units = QStringLiteral("万仟佰拾亿仟佰拾万仟佰拾元");

const QChar Zero = Digits.at(0);
const QChar Yuan = QChar(u'元');
const QChar Wan = QChar(u'万');
const QChar Yi = QChar(u'亿');

bool isSectionUnit(QChar unit)
{
    return unit == Yuan || unit == Wan || unit == Yi;
}

bool endsWith(const QString& s, QChar c)
{
    return !s.isEmpty() && s.back() == c;
}

// The integer part in capitals with its units. A zero digit writes one "零"
// between non-zero digits, never before a section unit (元, 万, 亿); a section
// whose digits are all zero keeps its unit unless the unit would directly
// follow a higher one (万 after 亿, 元 after 万).
QString integerInWords(const QString& digits)
{
    QString s;
    const int count = int(digits.size());
    for (int i = 0; i < count; ++i) {
        const int d = digits.at(i).digitValue();
        const QChar unitChar = Units.at(Units.size() - count + i);
        QString digit(Digits.at(d));
        QString unit(unitChar);
        if (d == 0) {
            if (endsWith(s, Zero) || isSectionUnit(unitChar))
                digit.clear();
            if (!isSectionUnit(unitChar))
                unit.clear();
            if (isSectionUnit(unitChar) && endsWith(s, Zero)) {
                s.chop(1);
                if ((unitChar == Yuan && endsWith(s, Wan)) || (unitChar == Wan && endsWith(s, Yi)))
                    unit.clear();
            }
        }
        s += digit + unit;
    }
    // "0" leaves only "元": an amount below one yuan starts with its jiao or fen.
    return s.size() <= 1 ? QString() : s;
}

} // namespace

QString amountInWords(const Decimal& amount)
{
    const Decimal cents2 = amount.abs().rounded(2);
    if (cents2.isZero())
        return QStringLiteral("零元整");
    const Decimal integerPart = cents2.truncated(0);
    const QString digits = integerPart.toString();
    if (digits.size() > AmountInWordsMaxIntegerDigits)
        throw AmountTooLargeForWords(
            QStringLiteral("金额[%1]超出大写金额的范围（最多%2位整数）！")
                .arg(amount.toString())
                .arg(AmountInWordsMaxIntegerDigits));
    const int cents = static_cast<int>(((cents2 - integerPart) * Decimal(100)).toInt64());

    QString text = integerInWords(digits);
    if (cents < 10) {
        if (cents == 0)
            text += QChar(u'整');
        else
            text += Zero + QString(Digits.at(cents)) + QChar(u'分');
    } else {
        text += QString(Digits.at(cents / 10)) + QChar(u'角');
        if (cents % 10 != 0)
            text += QString(Digits.at(cents % 10)) + QChar(u'分');
    }
    return amount.isNegative() ? QChar(u'负') + text : text;
}

QString formatNumberText(int width, int decimals, bool force, const Decimal& value)
{
    Q_UNUSED(width)
    if (decimals < 0 || decimals > Decimal::MaxScale)
        throw DecimalError(QStringLiteral("小数位数[%1]无效，应为0到%2").arg(decimals).arg(Decimal::MaxScale));
    if (value.isZero() && !force)
        return {};
    return value.toString(decimals);
}

} // namespace lc
