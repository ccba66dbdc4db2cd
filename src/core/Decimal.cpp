/*
 * Implements a decimal number stored as a signed 128-bit mantissa over a power of ten: reading it
 * from text, doubles and variants, writing it back, rounding, arithmetic and comparison. Sums and
 * simple products stay in 128 bits; larger products, quotients and comparisons across scales go
 * through 256-bit intermediates, so rounding starts from an exact value and happens once. The
 * noexcept parsing and division helpers report failure by return value, and the public functions
 * turn that into an exception, an empty optional or another attempt with fewer decimals. The
 * private construction path checks nothing, so code that builds a result must first establish that
 * mantissa and scale are in range.
 */
#include "core/Decimal.h"

#include <QDebug>
#include <QLocale>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <type_traits>

// Fails the build if a new member or a custom copy makes the type need more than a plain byte
// copy.
static_assert(std::is_trivially_copyable_v<lc::Decimal>);

namespace lc {

namespace {

// The range is symmetric on purpose: with -2^127 left out, a stored mantissa can be negated
// without overflow, which unary minus, subtraction and parsing rely on.
constexpr Int128 MaxMantissa = static_cast<Int128>(~UInt128(0) >> 1); // 2^127 - 1

constexpr std::array<UInt128, 39> makePowers()
{
    // 39 entries are the limit: 10^39 exceeds even the unsigned 128-bit range, so a longer table
    // would wrap silently.
    std::array<UInt128, 39> p{};
    p[0] = 1;
    for (size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] * 10;
    return p;
}
// 10^0 .. 10^38; 10^38 still fits the signed mantissa.
constexpr std::array<UInt128, 39> Pow10 = makePowers();

// Negates in unsigned arithmetic, where wrapping is defined, so even -2^127 would come out right
// as 2^127. For -5 the cast gives 2^128 - 5, and 0 minus that wraps to 5.
constexpr UInt128 magnitude(Int128 m) noexcept
{
    return m < 0 ? UInt128(0) - UInt128(m) : UInt128(m);
}

// Unsigned 256-bit integer, just enough for exact products of two mantissas
// and for scaled-up dividends.
struct U256 {
    std::uint64_t w[4] = {0, 0, 0, 0}; // least significant first

    static U256 from(UInt128 v) noexcept
    {
        U256 r;
        r.w[0] = static_cast<std::uint64_t>(v);
        r.w[1] = static_cast<std::uint64_t>(v >> 64);
        return r;
    }

    // Bit 127 must be clear as well as the upper two limbs; then low128() casts to a non-negative
    // Int128 and negating it stays within the symmetric range.
    bool fitsMantissa() const noexcept { return w[3] == 0 && w[2] == 0 && (w[1] >> 63) == 0; }
    // Drops the upper two limbs, so callers first make sure that they are zero.
    UInt128 low128() const noexcept { return (UInt128(w[1]) << 64) | w[0]; }

    // Position of the highest set bit plus one: 5 gives 0 + 64 - 61 = 3. The limb test also guards
    // __builtin_clzll, which is undefined for 0. Zero has length 0, which makes the division loop
    // run no steps.
    int bitLength() const noexcept
    {
        for (int i = 3; i >= 0; --i)
            if (w[i])
                return i * 64 + 64 - __builtin_clzll(w[i]);
        return 0;
    }
    bool bit(int i) const noexcept { return (w[i / 64] >> (i % 64)) & 1u; }
    void setBit(int i) noexcept { w[i / 64] |= std::uint64_t(1) << (i % 64); }

    // A limb that wraps to 0 passes the carry to the next one; the first limb that does not wrap
    // ends the loop.
    void increment() noexcept
    {
        for (auto& limb : w)
            if (++limb != 0)
                break;
    }

};

// The most significant differing limb decides, hence the walk from the top down.
int compare256(const U256& a, const U256& b) noexcept
{
    for (int i = 3; i >= 0; --i)
        if (a.w[i] != b.w[i])
            return a.w[i] < b.w[i] ? -1 : 1;
    return 0;
}

// Schoolbook multiplication on 64-bit halves. Each partial product fits 128 bits and the full
// product is below 2^256, so nothing is lost.
U256 multiply(UInt128 a, UInt128 b) noexcept
{
    const std::uint64_t a0 = static_cast<std::uint64_t>(a), a1 = static_cast<std::uint64_t>(a >> 64);
    const std::uint64_t b0 = static_cast<std::uint64_t>(b), b1 = static_cast<std::uint64_t>(b >> 64);
    const UInt128 p00 = UInt128(a0) * b0;
    const UInt128 p01 = UInt128(a0) * b1;
    const UInt128 p10 = UInt128(a1) * b0;
    const UInt128 p11 = UInt128(a1) * b1;

    U256 r;
    r.w[0] = static_cast<std::uint64_t>(p00);
    // Only the low halves of the cross products belong to this limb. Three terms below 2^64 cannot
    // overflow 128 bits, and what exceeds 64 bits is carried into the next limb.
    const UInt128 mid = (p00 >> 64) + static_cast<std::uint64_t>(p01) + static_cast<std::uint64_t>(p10);
    r.w[1] = static_cast<std::uint64_t>(mid);
    const UInt128 high = (mid >> 64) + (p01 >> 64) + (p10 >> 64) + static_cast<std::uint64_t>(p11);
    r.w[2] = static_cast<std::uint64_t>(high);
    r.w[3] = static_cast<std::uint64_t>((high >> 64) + (p11 >> 64));
    return r;
}

// n / d rounded half up (the caller applies the sign, which makes it half away
// from zero). Requires 0 < d < 2^127 so that the remainder doubled still fits.
U256 divideRounded(const U256& n, UInt128 d) noexcept
{
    U256 q;
    UInt128 r = 0;
    // A divisor of one limb allows four hardware-sized steps in place of one step per bit.
    if (d <= ~std::uint64_t(0)) {
        const std::uint64_t d64 = static_cast<std::uint64_t>(d);
        std::uint64_t rem = 0;
        for (int i = 3; i >= 0; --i) {
            // The remainder is below d64, so cur / d64 is below 2^64 and the cast to one limb
            // loses nothing.
            const UInt128 cur = (UInt128(rem) << 64) | n.w[i];
            q.w[i] = static_cast<std::uint64_t>(cur / d64);
            rem = static_cast<std::uint64_t>(cur % d64);
        }
        r = rem;
    } else {
        // Shift-subtract long division; the remainder stays below d < 2^127.
        for (int i = n.bitLength() - 1; i >= 0; --i) {
            // Brings down the next bit of the dividend. With r < d < 2^127 the shifted value stays
            // below 2^128.
            r = (r << 1) | (n.bit(i) ? 1u : 0u);
            if (r >= d) {
                r -= d;
                q.setBit(i);
            }
        }
    }
    // The same test as 2 * r >= d, without the doubling. For 7 / 2 the remainder is 1 and 1 >= 2 -
    // 1, so 3 becomes 4.
    if (r >= d - r)
        q.increment();
    return q;
}

// m / 10^k rounded half away from zero, 0 <= k <= 38.
Int128 roundMantissa(Int128 m, int k) noexcept
{
    if (k == 0)
        return m;
    // From here k is at least 1, so the quotient is at most a tenth of the range and the step away
    // from zero below cannot overflow.
    const Int128 p = static_cast<Int128>(Pow10[k]);
    Int128 q = m / p;
    const Int128 r = m % p;
    // C++ gives the remainder the sign of the dividend, so it is made positive before it is
    // compared.
    const Int128 absR = r < 0 ? -r : r;
    // Comparing with p - absR avoids doubling absR, which could overflow for p = 10^38. For m =
    // -25 and k = 1 the quotient is -2 and absR is 5, and 5 >= 5 moves it to -3.
    if (absR >= p - absR)
        q += m < 0 ? -1 : 1;
    return q;
}

// Keeps error messages bounded however long the rejected input is.
QString shortened(QStringView text)
{
    constexpr qsizetype Limit = 60;
    if (text.size() <= Limit)
        return text.toString();
    return text.left(Limit).toString() + QStringLiteral("...");
}

bool isAsciiDigit(QChar c) noexcept
{
    // Only 0 to 9 count. The parser takes a digit's value by subtracting '0', which would give
    // nonsense for the digits of other scripts.
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// m / 10^scale as text with max(scale, places) decimals (places <= MaxScale;
// the missing decimals are zeros), written backwards so that it ends at
// `end`: its first character.
char* formatBackwards(Int128 m, int scale, int places, char* end)
{
    char* p = end;
    for (int i = scale; i < places; ++i)
        *--p = '0';
    // With scale 0 the digit writer below never places a point, because its count is already 1
    // when first compared. The point in front of the padding zeros has to be written here.
    if (scale == 0 && places > 0)
        *--p = '.';
    UInt128 mag = magnitude(m);
    int written = 0;
    // Writes one digit and, once all decimals are out, the point. Since the text grows backwards,
    // the count of written digits equals the decimals so far.
    const auto digit = [&](int d) {
        *--p = static_cast<char>('0' + d);
        ++written;
        if (written == scale)
            *--p = '.';
    };
    // Most mantissas fit 64 bits, whose division is far cheaper.
    while (mag > UInt128(UINT64_MAX)) {
        digit(static_cast<int>(mag % 10));
        mag /= 10;
    }
    std::uint64_t small = static_cast<std::uint64_t>(mag);
    // Runs at least once so that 0 gives a digit, and goes on past the last significant digit
    // until the decimals are complete: mantissa 5 with scale 2 yields "05" behind the point.
    do {
        digit(static_cast<int>(small % 10));
        small /= 10;
    } while (small != 0 || written < scale);
    // All digits were decimals, so the integer part still needs its zero: ".05" becomes "0.05".
    if (*p == '.')
        *--p = '0';
    if (m < 0)
        *--p = '-';
    return p;
}

QString format(Int128 m, int scale, int places)
{
    // The longest text is 39 digits, 18 padding zeros, a point and a sign, 59 characters in all.
    // This holds only while places is at most MaxScale.
    char buf[64];
    char* const end = buf + sizeof buf;
    const char* p = formatBackwards(m, scale, places, end);
    return QString::fromLatin1(p, end - p);
}

// Checks the lower bound only. rounded() and truncated() accept any larger number and return the
// value unchanged; toString() adds its own upper limit.
void checkPlaces(int places, const char* operation)
{
    if (places < 0)
        throw DecimalError(QStringLiteral("%1: the number of decimal places (%2) must not be negative")
                               .arg(QLatin1String(operation))
                               .arg(places));
}

// Only the side effect of the initializer matters: it registers the QVariant conversions to text
// and to double. The value itself is always true.
const bool convertersRegistered = [] {
    QMetaType::registerConverter<Decimal, QString>([](const Decimal& d) { return d.toString(); });
    QMetaType::registerConverter<Decimal, double>([](const Decimal& d) { return d.toDouble(); });
    return true;
}();

enum class ParseStatus { Ok, Syntax, Overflow };

} // namespace

// The operations that need the private constructor.
class DecimalOps {
public:
    // Goes around the checks of fromUnscaled(), so callers must pass a scale within 0..MaxScale
    // and a mantissa other than -2^127.
    static Decimal make(Int128 m, int scale) noexcept { return Decimal::raw(m, scale); }

    // Writes `out` only when it returns Ok.
    static ParseStatus parse(QStringView text, Decimal& out) noexcept;
    static Decimal add(const Decimal& a, const Decimal& b, bool subtract);
    static std::optional<Decimal> quotient(const Decimal& a, const Decimal& b, int places) noexcept;
    [[noreturn]] static void overflow(const Decimal& a, const char* op, const Decimal& b);
};

DecimalError::DecimalError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

// Called from the constexpr fromUnscaled(). As this function is not constexpr, reaching it during
// constant evaluation is a compile error, which is how a bad constant gets caught.
void Decimal::throwBadScale(int scale)
{
    throw DecimalError(QStringLiteral("decimal scale %1 is outside 0..%2").arg(scale).arg(MaxScale));
}

void Decimal::throwMantissaOverflow()
{
    throw DecimalOverflow(QStringLiteral("decimal mantissa -2^127 is out of range"));
}

void DecimalOps::overflow(const Decimal& a, const char* op, const Decimal& b)
{
    throw DecimalOverflow(QStringLiteral("decimal overflow in %1 %2 %3")
                              .arg(a.toString(), QLatin1String(op), b.toString()));
}

// ---- parsing ----------------------------------------------------------------

ParseStatus DecimalOps::parse(QStringView text, Decimal& out) noexcept
{
    const QStringView t = text.trimmed();
    const qsizetype n = t.size();
    qsizetype i = 0;

    bool negative = false;
    if (i < n && (t[i] == u'+' || t[i] == u'-')) {
        negative = t[i] == u'-';
        ++i;
    }
    const qsizetype intBegin = i;
    while (i < n && isAsciiDigit(t[i]))
        ++i;
    const qsizetype intLen = i - intBegin;
    qsizetype fracBegin = i;
    qsizetype fracLen = 0;
    if (i < n && t[i] == u'.') {
        fracBegin = ++i;
        while (i < n && isAsciiDigit(t[i]))
            ++i;
        fracLen = i - fracBegin;
    }
    // Either side of the point may be empty, but "." or a bare sign holds no digit at all.
    if (intLen + fracLen == 0)
        return ParseStatus::Syntax;

    qint64 exponent = 0;
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (t[i] == u'+' || t[i] == u'-')) {
            negativeExponent = t[i] == u'-';
            ++i;
        }
        const qsizetype expBegin = i;
        while (i < n && isAsciiDigit(t[i])) {
            // Saturate: anything this large over- or underflows anyway.
            if (exponent < 1'000'000'000)
                exponent = exponent * 10 + (t[i].unicode() - u'0');
            ++i;
        }
        // An "e" without digits after it, as in "5e" or "5e+", is an error and not an exponent of
        // 0.
        if (i == expBegin)
            return ParseStatus::Syntax;
        if (negativeExponent)
            exponent = -exponent;
    }
    // Anything left over, such as a second point or a space between digits, makes the whole text
    // invalid.
    if (i != n)
        return ParseStatus::Syntax;

    // value = digits * 10^-scale, where digits are the integer and fraction
    // digits in a row.
    const qint64 total = intLen + fracLen;
    // "1.5e3" has digits 15 and scale 1 - 3 = -2; "5e-19" has digit 5 and scale 19. Both a
    // negative scale and one above MaxScale are brought into range below.
    const qint64 scale = fracLen - exponent;
    const qint64 drop = std::max<qint64>(0, scale - Decimal::MaxScale);
    // Number of leading digits that survive. It turns negative when even the first digit lies
    // beyond the rounding position: "5e-20" has scale 20, drop 2 and keep -1, so the result is 0.
    const qint64 keep = total - drop;
    // Treats integer and fraction digits as one sequence by skipping the point between them.
    auto digitAt = [&](qint64 j) {
        const QChar c = j < intLen ? t[intBegin + j] : t[fracBegin + (j - intLen)];
        return static_cast<int>(c.unicode() - u'0');
    };

    Int128 m = 0;
    // The mantissa is built as a positive number and the sign applied at the end, so it can never
    // become -2^127. Leading zeros cost nothing, as they leave m at 0.
    for (qint64 j = 0; j < keep; ++j) {
        if (__builtin_mul_overflow(m, Int128(10), &m) || __builtin_add_overflow(m, Int128(digitAt(j)), &m))
            return ParseStatus::Overflow;
    }
    // Half away from zero: the first dropped digit decides (a dropped digit
    // before the first one written counts as 0).
    if (keep >= 0 && keep < total && digitAt(keep) >= 5 && __builtin_add_overflow(m, Int128(1), &m))
        return ParseStatus::Overflow;

    // A negative scale means zeros to append: 15 with scale -2 becomes 1500 with scale 0. Zero is
    // exempt, so "0e999" is simply 0.
    if (scale < 0 && m != 0) {
        // A mantissa of at least 1 times 10^39 cannot fit, and the table ends at 10^38, so this
        // test also protects the index.
        if (-scale > 38)
            return ParseStatus::Overflow;
        if (__builtin_mul_overflow(m, static_cast<Int128>(Pow10[-scale]), &m))
            return ParseStatus::Overflow;
    }
    out = make(negative ? -m : m, static_cast<int>(std::clamp<qint64>(scale, 0, Decimal::MaxScale)));
    return ParseStatus::Ok;
}

Decimal Decimal::fromString(QStringView text)
{
    Decimal d;
    switch (DecimalOps::parse(text, d)) {
    case ParseStatus::Ok:
        return d;
    case ParseStatus::Syntax:
        throw DecimalParseError(QStringLiteral("[%1]不是合法的数字！").arg(shortened(text)));
    case ParseStatus::Overflow:
        break;
    }
    throw DecimalOverflow(QStringLiteral("[%1]超出允许范围！").arg(shortened(text)));
}

Decimal Decimal::fromLatin1(QByteArrayView text)
{
    {
        // Fast path for plain short numbers. Whatever it does not recognise (a plus sign, spaces,
        // an exponent, a 19th digit) stops the loop early and goes to the general parser, which
        // also raises the errors.
        const bool negative = text.startsWith('-');
        qsizetype i = negative ? 1 : 0;
        std::int64_t mantissa = 0;
        int digits = 0, fraction = -1;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '.' && fraction < 0) {
                // From -1 to 0 marks the point as seen; from then on each digit counts as a
                // decimal. A second point fails the test above and ends the loop.
                fraction = 0;
            } else if (c >= '0' && c <= '9' && digits < 18) {
                // 18 digits stay below 10^18 and thus fit 64 bits, and the number of decimals
                // cannot exceed MaxScale.
                mantissa = mantissa * 10 + (c - '0');
                ++digits;
                if (fraction >= 0)
                    ++fraction;
            } else {
                break;
            }
        }
        if (i == text.size() && digits > 0)
            return fromUnscaled(negative ? -mantissa : mantissa, std::max(fraction, 0));
    }
    // Anything else as UTF-16 for the parser (no QString in between where
    // it is short).
    char16_t wide[64];
    if (text.size() > qsizetype(std::size(wide)))
        return fromString(QString::fromLatin1(text));
    // Goes through unsigned char so that bytes above 127 widen to their Latin-1 code points and
    // are not sign-extended.
    for (qsizetype i = 0; i < text.size(); ++i)
        wide[i] = char16_t(static_cast<unsigned char>(text[i]));
    return fromString(QStringView(wide, text.size()));
}

std::optional<Decimal> Decimal::tryParse(QStringView text) noexcept
{
    Decimal d;
    if (DecimalOps::parse(text, d) == ParseStatus::Ok)
        return d;
    return std::nullopt;
}

Decimal Decimal::fromDouble(double value)
{
    if (!std::isfinite(value))
        throw DecimalParseError(QStringLiteral("cannot convert the floating point value %1 to a decimal number")
                                    .arg(value));
    // Most doubles read back hold few decimals. Below 2^50 units of the
    // scale at most one whole number of units reads back as the same double
    // (its rounding interval is a quarter unit wide at most), so the first
    // scale that has one is the shortest text's, without making the text.
    static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                        1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
    static_assert(std::size(powers) == MaxScale + 1);
    for (int scale = 0; scale <= MaxScale; ++scale) {
        // For 1.01, scales 0 and 1 give 1/1 and 10/10, which differ from the value; at scale 2 the
        // units are 101 and 101/100 matches, so the result is mantissa 101 with scale 2.
        const double units = value * powers[scale];
        // Larger values leave for the text route, since the argument above holds only below 2^50.
        // Greater scales would only make the units bigger.
        if (!(std::fabs(units) < 0x1p50))
            break;
        const double whole = std::nearbyint(units);
        if (whole / powers[scale] == value)
            return DecimalOps::make(Int128(qint64(whole)), scale);
    }
    // The shortest text that reads back as the same double.
    char text[64];
    // The text may use an exponent, as for very large or tiny values; fromLatin1() hands that form
    // on to the general parser, which rounds to MaxScale decimals or reports overflow.
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    if (ec != std::errc())
        return fromString(QString::number(value, 'g', QLocale::FloatingPointShortest));
    return fromLatin1(QByteArrayView(text, end - text));
}

Decimal Decimal::fromVariant(const QVariant& value)
{
    // A database NULL reads as zero; a caller that must tell the two apart has to test the variant
    // first.
    if (!value.isValid() || value.isNull())
        return {};
    const int type = value.typeId();
    // The id of a custom type is assigned at run time, so it cannot be a case label in the switch.
    if (type == qMetaTypeId<Decimal>())
        return value.value<Decimal>();
    switch (type) {
    case QMetaType::QString: {
        const QString s = value.toString();
        // Blank text counts as 0 only here; fromString() itself rejects it.
        return s.trimmed().isEmpty() ? Decimal() : fromString(s);
    }
    case QMetaType::QByteArray: {
        const QString s = QString::fromUtf8(value.toByteArray());
        return s.trimmed().isEmpty() ? Decimal() : fromString(s);
    }
    case QMetaType::Bool:
        // Both branches are int literals because the constructor from bool is deleted.
        return value.toBool() ? 1 : 0;
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        return Decimal(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return Decimal(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return fromDouble(value.toDouble());
    default:
        break;
    }
    throw DecimalParseError(QStringLiteral("cannot read a decimal number from a value of type %1")
                                .arg(QLatin1String(value.typeName())));
}

QVariant Decimal::toVariant() const
{
    (void)convertersRegistered;
    return QVariant::fromValue(*this);
}

// ---- text -------------------------------------------------------------------

QString Decimal::toString() const
{
    // Drops trailing zeros first, so 1.50 prints as "1.5". The overload with places prints a
    // chosen number of decimals.
    const Decimal n = normalized();
    return format(n.m_mantissa, n.m_scale, 0);
}

int Decimal::writeText(char* out) const
{
    const Decimal n = normalized();
    // The text is built from the back and its start is known only at the end, so it is made here
    // and then copied to the front of `out`. At most 41 characters arise: 39 digits, a point and a
    // sign.
    char buf[TextCapacity];
    char* const end = buf + sizeof buf;
    const char* p = formatBackwards(n.m_mantissa, n.m_scale, 0, end);
    const int length = int(end - p);
    std::memcpy(out, p, size_t(length));
    return length;
}

QString Decimal::toString(int places) const
{
    checkPlaces(places, "toString");
    if (places > MaxScale)
        throw DecimalError(QStringLiteral("toString: %1 decimal places is more than %2").arg(places).arg(MaxScale));
    // Leaves at most `places` decimals, and format() pads the rest: 1.5 with 3 places stays 15 at
    // scale 1 and prints as "1.500".
    const Decimal r = rounded(places);
    return format(r.m_mantissa, r.m_scale, places);
}

// ---- rounding -----------------------------------------------------------------

Decimal Decimal::rounded(int places) const
{
    checkPlaces(places, "rounded");
    if (places >= m_scale)
        return *this;
    // 1.005 to 2 places: mantissa 1005 divided by 10 gives 100 remainder 5, which rounds to 101,
    // read as 1.01.
    return Decimal(roundMantissa(m_mantissa, m_scale - places), places);
}

Decimal Decimal::truncated(int places) const
{
    checkPlaces(places, "truncated");
    if (places >= m_scale)
        return *this;
    // Integer division in C++ already goes towards zero: -1.29 to one place is -129 / 10 = -12,
    // read as -1.2.
    return Decimal(m_mantissa / static_cast<Int128>(Pow10[m_scale - places]), places);
}

Decimal Decimal::withScale(int scale) const
{
    if (scale < 0 || scale > MaxScale)
        throwBadScale(scale);
    if (scale <= m_scale)
        return rounded(scale);
    Int128 m;
    // The product is a multiple of 10 and -2^127 is not, so the overflow check alone keeps the
    // mantissa in the symmetric range.
    if (__builtin_mul_overflow(m_mantissa, static_cast<Int128>(Pow10[scale - m_scale]), &m))
        throw DecimalOverflow(QStringLiteral("%1 does not fit with %2 decimals").arg(toString()).arg(scale));
    return Decimal(m, scale);
}

Decimal Decimal::normalized() const noexcept
{
    // Zero would divide by 10 at every step, so it is answered directly, with scale 0.
    if (m_mantissa == 0)
        return {};
    Int128 m = m_mantissa;
    int s = m_scale;
    // Most mantissas fit 64 bits, whose division is far cheaper.
    if (m >= INT64_MIN && m <= INT64_MAX) {
        std::int64_t small = static_cast<std::int64_t>(m);
        // Stops at scale 0, so zeros of the integer part stay: 1200 is not shortened.
        while (s > 0 && small % 10 == 0) {
            small /= 10;
            --s;
        }
        return Decimal(Int128(small), s);
    }
    while (s > 0 && m % 10 == 0) {
        m /= 10;
        --s;
    }
    return Decimal(m, s);
}

int Decimal::integerDigits() const noexcept
{
    UInt128 ip = magnitude(m_mantissa) / Pow10[m_scale];
    int digits = 0;
    while (ip != 0) {
        ip /= 10;
        ++digits;
    }
    return digits;
}

// ---- arithmetic ---------------------------------------------------------------

Decimal DecimalOps::add(const Decimal& a, const Decimal& b, bool subtract)
{
    // Both mantissas are scaled up to the finer scale: 1.5 + 2.25 becomes 150 + 225 = 375 at scale
    // 2, which is 3.75.
    const int scale = std::max(a.m_scale, b.m_scale);
    Int128 x = a.m_mantissa;
    Int128 y = subtract ? -b.m_mantissa : b.m_mantissa;
    Int128 r;
    // The short-circuit matters: y is scaled and the sum formed only after the earlier steps fit.
    // The last test refuses -2^127, which the built-in addition accepts.
    const bool ok = !__builtin_mul_overflow(x, static_cast<Int128>(Pow10[scale - a.m_scale]), &x)
        && !__builtin_mul_overflow(y, static_cast<Int128>(Pow10[scale - b.m_scale]), &y)
        && !__builtin_add_overflow(x, y, &r) && r >= -MaxMantissa;
    if (ok)
        return make(r, scale);

    // Trailing zeros may be what pushed the aligned mantissas out of range.
    const Decimal na = a.normalized(), nb = b.normalized();
    // Recurses at most once, because normalized operands come back with the same scales the second
    // time.
    if (na.m_scale != a.m_scale || nb.m_scale != b.m_scale)
        return add(na, nb, subtract);
    overflow(a, subtract ? "-" : "+", b);
}

Decimal operator+(const Decimal& a, const Decimal& b)
{
    return DecimalOps::add(a, b, false);
}

Decimal operator-(const Decimal& a, const Decimal& b)
{
    return DecimalOps::add(a, b, true);
}

Decimal operator*(const Decimal& a, const Decimal& b)
{
    // At most 36, so the powers used below lie within the table.
    const int scale = a.m_scale + b.m_scale;
    Int128 p;
    if (scale <= Decimal::MaxScale && !__builtin_mul_overflow(a.m_mantissa, b.m_mantissa, &p)
        && p >= -MaxMantissa)
        return Decimal(p, scale);

    // Exact 256-bit product, then rounded once to the most decimals that fit.
    const bool negative = (a.m_mantissa < 0) != (b.m_mantissa < 0);
    const U256 product = multiply(magnitude(a.m_mantissa), magnitude(b.m_mantissa));
    // Starts with the fewest digits to drop and drops one more each time until the result fits; at
    // k == scale only an integer is left. Each attempt divides the exact product, never an already
    // rounded one. 0.5 times 10^-18 has product 5 at scale 19, and k = 1 rounds it to 1 at scale
    // 18.
    for (int k = std::max(0, scale - Decimal::MaxScale); k <= scale; ++k) {
        const U256 q = k == 0 ? product : divideRounded(product, Pow10[k]);
        if (q.fitsMantissa()) {
            const Int128 m = static_cast<Int128>(q.low128());
            return Decimal(negative ? -m : m, scale - k);
        }
    }
    DecimalOps::overflow(a, "*", b);
}

// a / b rounded half away from zero to `places` decimals; nullopt when the
// result does not fit. b must not be zero.
std::optional<Decimal> DecimalOps::quotient(const Decimal& a, const Decimal& b, int places) noexcept
{
    // a/b = (ma / mb) * 10^(sb - sa), so the result mantissa is
    // ma * 10^(places + sb - sa) / mb.
    const int e = places + b.m_scale - a.m_scale;
    // Division works on magnitudes, so half up there becomes half away from zero once the sign is
    // put back.
    const bool negative = (a.m_mantissa < 0) != (b.m_mantissa < 0);
    const UInt128 ma = magnitude(a.m_mantissa);
    const UInt128 mb = magnitude(b.m_mantissa);

    U256 q;
    if (e >= 0) {
        // 1 / 3 to 2 places has e = 2: 100 / 3 is 33 remainder 1, read as 0.33. With e at most 36
        // the scaled dividend fits 256 bits.
        q = divideRounded(multiply(ma, Pow10[e]), mb);
    } else {
        // A negative power goes to the divisor, so no digits of the dividend are lost before
        // rounding. 5.25 / 2 to 0 places has e = -2: 525 / 200 is 2 remainder 125, which rounds to
        // 3.
        const U256 d = multiply(mb, Pow10[-e]);
        // 2 * ma < 2^128, so a divisor of 2^128 or more rounds the quotient to 0.
        if (d.w[3] == 0 && d.w[2] == 0) {
            const UInt128 d128 = d.low128();
            // A divisor above ma may reach 2^127 or more, which divideRounded() does not accept.
            // Its quotient can only be 0 or 1, so the branch below decides that directly.
            if (d128 <= ma)
                q = divideRounded(U256::from(ma), d128); // d128 <= ma < 2^127
            else if (ma >= d128 - ma)
                q = U256::from(1); // 1/2 <= ma / d128 < 1
        }
    }
    if (!q.fitsMantissa())
        return std::nullopt;
    const Int128 m = static_cast<Int128>(q.low128());
    return make(negative ? -m : m, places);
}

Decimal Decimal::divide(const Decimal& a, const Decimal& b, int places)
{
    if (places < 0 || places > MaxScale)
        throw DecimalError(QStringLiteral("divide: %1 decimal places is outside 0..%2").arg(places).arg(MaxScale));
    // Must come before quotient(), which assumes a non-zero divisor.
    if (b.isZero())
        throw DecimalDivisionByZero(QStringLiteral("division of %1 by zero").arg(a.toString()));
    // The result keeps exactly `places` decimals, trailing zeros included, unlike operator/.
    if (const auto q = DecimalOps::quotient(a, b, places))
        return *q;
    DecimalOps::overflow(a, "/", b);
}

Decimal operator/(const Decimal& a, const Decimal& b)
{
    if (b.isZero())
        throw DecimalDivisionByZero(QStringLiteral("division of %1 by zero").arg(a.toString()));
    // Gives up one decimal at a time when the quotient is too large, and calculates it anew from
    // the operands, so it is still rounded only once. 1 / 4 fits at once and is normalized from 18
    // decimals to 0.25.
    for (int places = Decimal::MaxScale; places >= 0; --places) {
        if (const auto q = DecimalOps::quotient(a, b, places))
            return q->normalized();
    }
    DecimalOps::overflow(a, "/", b);
}

// ---- comparison and conversion -------------------------------------------------

int Decimal::compare(const Decimal& a, const Decimal& b) noexcept
{
    if (a.m_scale == b.m_scale)
        return (a.m_mantissa > b.m_mantissa) - (a.m_mantissa < b.m_mantissa);
    // The magnitudes compared below ignore the sign, so different signs have to be settled first.
    const int sa = a.signum(), sb = b.signum();
    if (sa != sb)
        return sa < sb ? -1 : 1;
    if (sa == 0)
        return 0;
    // Same sign: compare the magnitudes at the common scale (exact in 256 bits).
    const int scale = std::max(a.m_scale, b.m_scale);
    const U256 x = multiply(magnitude(a.m_mantissa), Pow10[scale - a.m_scale]);
    const U256 y = multiply(magnitude(b.m_mantissa), Pow10[scale - b.m_scale]);
    const int c = compare256(x, y);
    // Among negative values the larger magnitude is the smaller number.
    return sa > 0 ? c : -c;
}

double Decimal::toDouble() const noexcept
{
    static constexpr double Powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                        1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
    // Both operands exact, so one correctly rounded division.
    if (magnitude(m_mantissa) < (UInt128(1) << 53))
        return static_cast<double>(static_cast<qint64>(m_mantissa)) / Powers[m_scale];
    // Casting a larger mantissa would round once and the division a second time; the exact decimal
    // text leaves one rounding.
    return format(m_mantissa, m_scale, 0).toDouble();
}

qint64 Decimal::toInt64() const
{
    // Drops the decimals towards zero before the range test, so -2.9 gives -2.
    const Int128 ip = m_mantissa / static_cast<Int128>(Pow10[m_scale]);
    constexpr Int128 Lo = std::numeric_limits<qint64>::min();
    constexpr Int128 Hi = std::numeric_limits<qint64>::max();
    if (ip < Lo || ip > Hi)
        throw DecimalOverflow(QStringLiteral("%1 does not fit a 64-bit integer").arg(toString()));
    return static_cast<qint64>(ip);
}

size_t qHash(const Decimal& d, size_t seed) noexcept
{
    // 1.5 and 1.50 compare equal and therefore must hash equal; normalizing gives both mantissa 15
    // and scale 1.
    const Decimal n = d.normalized();
    const UInt128 m = static_cast<UInt128>(n.mantissa());
    return qHashMulti(seed, static_cast<quint64>(m), static_cast<quint64>(m >> 64), n.scale());
}

QDebug operator<<(QDebug dbg, const Decimal& d)
{
    // Restores the caller's spacing and quoting settings when the function returns.
    QDebugStateSaver saver(dbg);
    dbg.nospace().noquote() << "Decimal(" << d.toString(d.scale()) << ')';
    return dbg;
}

std::ostream& operator<<(std::ostream& os, const Decimal& d)
{
    // Passing the stored scale keeps trailing zeros visible, so 1.5 and 1.50 can be told apart in
    // output.
    return os << d.toString(d.scale()).toStdString();
}

} // namespace lc
