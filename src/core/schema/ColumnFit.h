#pragma once

#include "core/Decimal.h"

#include <QString>
#include <QStringView>
#include <QVariant>

#include <algorithm>
#include <array>

namespace lc::schema {

struct ColumnDef;

// What a column can hold: a text's characters, a number's digits in all and
// after the point. -1 where the column sets no such limit.
struct ColumnLimits {
    int width = -1;     // most characters of a varchar/char column
    int precision = -1; // digits in all of a numeric column
    int scale = -1;     // decimals of a numeric column
    QString caption;    // the column's name in messages ("摘要"), else its name

    static ColumnLimits of(const ColumnDef& column);
    bool limitsText() const { return width >= 0; }
    bool limitsNumber() const { return precision > 0; }
    bool limitsAnything() const { return limitsText() || limitsNumber(); }
};

// The one check of a value against its column, used wherever a value is
// written: why the value does not fit, as the rest of a message after the
// field's name, or empty when it fits (NULL, other types and columns
// without a limit always fit):
//   a text:   "的长度超过了50个字符！"
//   a number: "的值[1234567890123.45]超出允许范围！" (its digits before the
//             point, once rounded to the column's decimals, beyond those the
//             column has room for; a text that is no number is left to the
//             database).
QString textMisfit(int width, QStringView text);
QString numberMisfit(int precision, int scale, const Decimal& value);

namespace detail {
// 10^0 .. 10^38 (the largest below 2^128).
inline constexpr std::array<UInt128, 39> kPowersOfTen = [] {
    std::array<UInt128, 39> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] * 10;
    return p;
}();
} // namespace detail

// Whether a number fits its column with a digit to spare before the
// column's whole digits (|value| < 10^(whole digits - 1)), so that no
// rounding to its places carries it past them: numberMisfit finds nothing.
// Read off the mantissa, without rounding or counting digits, inline:
// every number a bill's line takes is checked.
inline bool numberWellInside(int precision, int scale, const Decimal& value)
{
    const int wholeDigits = precision - std::max(scale, 0);
    const int exponent = wholeDigits - 1 + value.scale();
    if (wholeDigits < 1 || value.scale() < 0 || exponent >= int(detail::kPowersOfTen.size()))
        return false;
    const Int128 m = value.mantissa();
    const UInt128 magnitude = m < 0 ? UInt128(0) - UInt128(m) : UInt128(m);
    return magnitude < detail::kPowersOfTen[std::size_t(exponent)];
}
QString columnMisfit(const ColumnLimits& limits, const QVariant& value);

// "[摘要]的长度超过了50个字符！": the refusal naming the field.
QString fieldRefusal(const QString& caption, const QString& misfit);

// The caption of a column in the dictionary: its description up to the
// first blank ("仓库编码 (BM_CK.BM)" gives "仓库编码"), the column's name
// when it has none.
QString columnCaption(const QString& description, const QString& column);

// SQLSTATEs of the refusals (PostgreSQL's own for the same faults), so that
// a caller can tell them apart whichever database it runs on.
inline constexpr const char* kTextTooLongState = "22001";
inline constexpr const char* kNumberOutOfRangeState = "22003";

} // namespace lc::schema
