#pragma once

#include <QByteArrayView>
#include <QHashFunctions>
#include <QMetaType>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <compare>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <stdexcept>

class QDebug;

namespace lc {

__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

// Base of every error raised by Decimal.
class DecimalError : public std::runtime_error {
public:
    explicit DecimalError(const QString& message);
};

// Text (or a variant) that does not hold a decimal number.
class DecimalParseError : public DecimalError {
public:
    using DecimalError::DecimalError;
};

// A result or an input that does not fit the 128-bit mantissa (or a target type).
class DecimalOverflow : public DecimalError {
public:
    using DecimalError::DecimalError;
};

class DecimalDivisionByZero : public DecimalError {
public:
    using DecimalError::DecimalError;
};

// An exact decimal number: value = mantissa / 10^scale, with a signed 128-bit
// mantissa and 0..MaxScale digits after the point. Every amount, price,
// quantity, rate and point value of the program is one of these; doubles only
// appear at the edges (database drivers, charts).
//
// The mantissa stays within +-(2^127 - 1); every operation that would leave
// that range throws DecimalOverflow. Equal values with different scales
// (1.5 and 1.50) compare and hash equal; scale() tells them apart.
class Decimal {
public:
    static constexpr int MaxScale = 18;

    constexpr Decimal() noexcept = default;
    constexpr Decimal(int v) noexcept : m_mantissa(v) {}
    constexpr Decimal(long v) noexcept : m_mantissa(v) {}
    constexpr Decimal(long long v) noexcept : m_mantissa(v) {}
    constexpr Decimal(unsigned v) noexcept : m_mantissa(v) {}
    constexpr Decimal(unsigned long v) noexcept : m_mantissa(v) {}
    constexpr Decimal(unsigned long long v) noexcept : m_mantissa(v) {}
    // Binary floating point never converts silently: use fromDouble() at the
    // boundary where a double arrives. bool is refused so a flag is not taken
    // for a quantity.
    Decimal(double) = delete;
    Decimal(float) = delete;
    Decimal(long double) = delete;
    Decimal(bool) = delete;

    // mantissa / 10^scale, e.g. fromUnscaled(12345, 2) == 123.45. Throws
    // DecimalError for a scale outside 0..MaxScale and DecimalOverflow for the
    // one mantissa outside the symmetric range (-2^127).
    static constexpr Decimal fromUnscaled(Int128 mantissa, int scale)
    {
        if (scale < 0 || scale > MaxScale)
            throwBadScale(scale);
        if (mantissa == MinRawMantissa)
            throwMantissaOverflow();
        return Decimal(mantissa, scale);
    }

    // Parses "[spaces][+|-]digits[.digits][(e|E)[+|-]digits][spaces]" where
    // either side of the point may be empty (".5", "5.") but not both. More
    // than MaxScale decimals are rounded half away from zero. Throws
    // DecimalParseError for anything else and DecimalOverflow for a value out
    // of range.
    static Decimal fromString(QStringView text);
    // As fromString, for text of one byte a character (a database's digits,
    // std::to_chars): "[-]digits[.digits]" of up to 18 digits is read
    // without the general parser.
    static Decimal fromLatin1(QByteArrayView text);
    // As fromString, but nullopt in place of any error.
    static std::optional<Decimal> tryParse(QStringView text) noexcept;
    // For doubles that arrive from outside (a database driver): converts the
    // shortest text that reads back as the same double, so 1.01 stays 1.01.
    // NaN and infinities throw DecimalParseError.
    static Decimal fromDouble(double value);
    // Null or invalid -> 0; strings through fromString (empty -> 0); integers
    // exactly; double/float through fromDouble; bool -> 0/1; a held Decimal as
    // is. Other types throw DecimalParseError.
    static Decimal fromVariant(const QVariant& value);

    // A QVariant holding the Decimal (converts to QString and double).
    QVariant toVariant() const;

    // Shortest exact text: "0", "-1.5", "0.05", "1200".
    QString toString() const;
    // The same text written into `out` (room for TextCapacity characters,
    // no terminator): its length.
    static constexpr int TextCapacity = 48;
    int writeText(char* out) const;
    // Rounded half away from zero to exactly `places` decimals: "1.50", "-3",
    // "0.00". Places outside 0..MaxScale throw DecimalError.
    QString toString(int places) const;

    // Half away from zero to `places` decimals (1.005 -> 1.01, -2.5 -> -3).
    // A value that already has at most `places` decimals comes back unchanged
    // (scale included). Negative places throw DecimalError.
    Decimal rounded(int places) const;
    // Towards zero to `places` decimals; same rules as rounded().
    Decimal truncated(int places) const;
    // Exactly `scale` decimals: rounds half away from zero when fewer,
    // appends zeros when more (DecimalOverflow if those do not fit).
    Decimal withScale(int scale) const;

    constexpr int scale() const noexcept { return m_scale; }
    constexpr Int128 mantissa() const noexcept { return m_mantissa; }
    // Same value without trailing zeros in the decimals; zero has scale 0.
    Decimal normalized() const noexcept;
    // Number of digits before the point of |x|, without leading zeros: 123.4
    // -> 3, 1 -> 1, 0.05 -> 0, 0 -> 0.
    int integerDigits() const noexcept;

    constexpr bool isZero() const noexcept { return m_mantissa == 0; }
    constexpr int signum() const noexcept { return (m_mantissa > 0) - (m_mantissa < 0); }
    constexpr bool isNegative() const noexcept { return m_mantissa < 0; }
    constexpr Decimal abs() const noexcept { return m_mantissa < 0 ? -*this : *this; }

    constexpr Decimal operator-() const noexcept { return Decimal(-m_mantissa, m_scale); }
    constexpr Decimal operator+() const noexcept { return *this; }

    // + and - are exact; the result has the larger of the two scales (when
    // that would overflow but trailing zeros can be dropped, fewer).
    friend Decimal operator+(const Decimal& a, const Decimal& b);
    friend Decimal operator-(const Decimal& a, const Decimal& b);
    // Exact when the product has at most MaxScale decimals and fits; beyond
    // that rounded half away from zero to the most decimals that fit (at most
    // MaxScale). DecimalOverflow when even the integer part does not fit.
    friend Decimal operator*(const Decimal& a, const Decimal& b);
    // MaxScale decimals rounded half away from zero, then normalized (fewer
    // decimals when a huge quotient would not fit otherwise).
    friend Decimal operator/(const Decimal& a, const Decimal& b);

    // a / b rounded half away from zero to `places` decimals in one step.
    // Throws DecimalDivisionByZero, DecimalOverflow when the quotient does not
    // fit, DecimalError for places outside 0..MaxScale.
    static Decimal divide(const Decimal& a, const Decimal& b, int places);

    Decimal& operator+=(const Decimal& o) { return *this = *this + o; }
    Decimal& operator-=(const Decimal& o) { return *this = *this - o; }
    Decimal& operator*=(const Decimal& o) { return *this = *this * o; }
    Decimal& operator/=(const Decimal& o) { return *this = *this / o; }

    // Numeric comparison: -1, 0 or 1.
    static int compare(const Decimal& a, const Decimal& b) noexcept;

    friend bool operator==(const Decimal& a, const Decimal& b) noexcept
    {
        if (a.m_scale == b.m_scale)
            return a.m_mantissa == b.m_mantissa;
        return compare(a, b) == 0;
    }
    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) noexcept
    {
        const int c = a.m_scale == b.m_scale
            ? (a.m_mantissa > b.m_mantissa) - (a.m_mantissa < b.m_mantissa)
            : compare(a, b);
        return c < 0 ? std::strong_ordering::less
            : c > 0  ? std::strong_ordering::greater
                     : std::strong_ordering::equal;
    }

    // For charts and display only, never for arithmetic.
    double toDouble() const noexcept;
    // Integer part (towards zero); DecimalOverflow outside the qint64 range.
    qint64 toInt64() const;

private:
    static constexpr Int128 MinRawMantissa = -static_cast<Int128>(~UInt128(0) >> 1) - 1;

    constexpr Decimal(Int128 mantissa, int scale) noexcept : m_mantissa(mantissa), m_scale(scale) {}
    static Decimal raw(Int128 mantissa, int scale) noexcept { return Decimal(mantissa, scale); }
    [[noreturn]] static void throwBadScale(int scale);
    [[noreturn]] static void throwMantissaOverflow();

    friend class DecimalOps;

    Int128 m_mantissa = 0;
    int m_scale = 0;
};

size_t qHash(const Decimal& d, size_t seed = 0) noexcept;

QDebug operator<<(QDebug dbg, const Decimal& d);
// Prints the value with its stored scale ("1.50"); also what GoogleTest shows.
std::ostream& operator<<(std::ostream& os, const Decimal& d);

namespace literals {

// Exact literals without a detour through double: 2.3451_dec, 100_dec.
// Only decimal digits and one point; a typo fails to compile.
consteval Decimal operator""_dec(const char* text)
{
    Int128 mantissa = 0;
    int scale = 0;
    bool point = false;
    bool digits = false;
    const Int128 limit = static_cast<Int128>(~UInt128(0) >> 1);
    for (const char* p = text; *p; ++p) {
        if (*p == '\'')
            continue;
        if (*p == '.') {
            if (point)
                throw "two points in a decimal literal";
            point = true;
            continue;
        }
        if (*p < '0' || *p > '9')
            throw "not a decimal literal";
        if (mantissa > (limit - (*p - '0')) / 10)
            throw "decimal literal too large";
        mantissa = mantissa * 10 + (*p - '0');
        digits = true;
        if (point)
            ++scale;
    }
    if (!digits || scale > Decimal::MaxScale)
        throw "bad decimal literal";
    return Decimal::fromUnscaled(mantissa, scale);
}

} // namespace literals

} // namespace lc

Q_DECLARE_METATYPE(lc::Decimal)

template <>
struct std::hash<lc::Decimal> {
    size_t operator()(const lc::Decimal& d) const noexcept { return lc::qHash(d); }
};
