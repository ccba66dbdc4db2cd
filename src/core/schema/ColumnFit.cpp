/*
 * Turns a column's definition into limits and tells whether a value keeps them, giving an empty
 * text for a fit and the tail of a message otherwise. ColumnLimits::of sets at most one kind of
 * limit, and columnMisfit picks the text or number check by it. fieldRefusal then puts the caption
 * before the tail.
 */
#include "core/schema/ColumnFit.h"

#include "core/Decimal.h"
#include "core/schema/SchemaDictionary.h"

#include <algorithm>

namespace lc::schema {

ColumnLimits ColumnLimits::of(const ColumnDef& c)
{
    ColumnLimits l;
    const QString& t = c.type;
    if (t == QLatin1String("varchar") || t == QLatin1String("nvarchar") || t == QLatin1String("char")
        || t == QLatin1String("nchar"))
        l.width = c.width.value_or(-1);
    if (t == QLatin1String("numeric") || t == QLatin1String("decimal")) {
        l.precision = c.width.value_or(-1);
        l.scale = c.scale.value_or(0);
    }
    l.caption = columnCaption(c.remark, c.name);
    return l;
}

QString textMisfit(int width, QStringView text)
{
    if (width < 0 || text.size() <= width)
        return {};
    return QStringLiteral("的长度超过了%1个字符！").arg(width);
}

QString numberMisfit(int precision, int scale, const Decimal& value)
{
    if (precision <= 0)
        return {};
    // Settles ordinary numbers without rounding; those near the limit go on to the exact check
    // below.
    if (numberWellInside(precision, scale, value))
        return {};
    const int places = std::max(scale, 0);
    Decimal d = value;
    try {
        d = value.rounded(places);
    } catch (const std::exception&) { // rounding up past what a decimal holds
        return QStringLiteral("的值[%1]超出允许范围！").arg(value.toString());
    }
    // Digits are counted after rounding, since rounding can add one: 999.996 in numeric(5,2)
    // becomes 1000.00, whose 4 whole digits exceed 5 - 2 = 3.
    if (d.integerDigits() <= precision - places)
        return {};
    return QStringLiteral("的值[%1]超出允许范围！").arg(d.toString());
}

QString columnMisfit(const ColumnLimits& limits, const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    const int type = value.metaType().id();
    if (limits.limitsText()) {
        // Reads the string in place inside the variant, with no conversion or copy.
        if (type == QMetaType::QString)
            return textMisfit(limits.width, *static_cast<const QString*>(value.constData()));
        if (type == QMetaType::QByteArray || type == QMetaType::QDateTime || type == QMetaType::QDate)
            return {};
        return textMisfit(limits.width, value.toString());
    }
    if (limits.limitsNumber()) {
        if (type == QMetaType::QString || type == QMetaType::QByteArray || type == QMetaType::Bool)
            return {}; // the database reads the text, or refuses it
        try {
            return numberMisfit(limits.precision, limits.scale, Decimal::fromVariant(value));
        } catch (const std::exception&) {
            // A value Decimal cannot take counts as fitting, so it is left to the database.
            return {};
        }
    }
    return {};
}

QString fieldRefusal(const QString& caption, const QString& misfit)
{
    return u'[' + caption + u']' + misfit;
}

QString columnCaption(const QString& description, const QString& column)
{
    // Trimming first keeps a leading blank from giving an empty first section.
    const QString first = description.trimmed().section(u' ', 0, 0).trimmed();
    return first.isEmpty() ? column : first;
}

} // namespace lc::schema
