/*
 * Pins down the fixed-point number type by its results: parsing, printing, rounding, arithmetic,
 * comparison, hashing and conversion. Many tests walk a table, build a Decimal from each text with
 * dec, apply one operation and compare the outcome as text. stored() shows a value with its own
 * scale, so trailing zeros count there, while == and toString() without an argument look at the
 * number alone. Two limits recur: 18 decimals, and a mantissa (all digits without the point) of at
 * most 2^127 - 1 in magnitude. The tests share no state and can run in any order.
 */
#include "core/Decimal.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDebug>
#include <QSet>

#include <cmath>
#include <limits>
#include <sstream>
#include <type_traits>
#include <unordered_set>
#include "support/TestHelpers.h"

using lc::Decimal;
using namespace lc::literals;

namespace {

using lc::test::dec;

// The value with its stored scale, so "1.50" and "1.5" differ.
std::string stored(const Decimal& d)
{
    // toString(places) rounds or pads; given the value's own scale it does neither.
    return d.toString(d.scale()).toStdString();
}

// The range is symmetric: the negative of this is the smallest value, and -2^127 is refused
// although a signed 128-bit integer could hold it.
const char* const MaxText = "170141183460469231731687303715884105727"; // 2^127 - 1

} // namespace

// A member with its own copy constructor or destructor, such as a QString, would stop the build
// here.
static_assert(std::is_trivially_copyable_v<Decimal>);
static_assert(!std::is_convertible_v<double, Decimal>, "doubles must go through fromDouble");
// Plain integers convert implicitly, as in comparisons with 1 or 0 below, and a bool would
// otherwise slip through them as 1 or 0.
static_assert(!std::is_convertible_v<bool, Decimal>);

TEST(DecimalParse, AcceptsPlainSignedAndExponentForms)
{
    struct Case {
        const char* text;
        const char* stored;
    };
    // An exponent moves the point and so changes the scale: 1.2345e2 has four decimals less two,
    // giving 123.45. When the scale would fall below zero, zeros are written out instead, so 1.5e3
    // is stored as 1500 with scale 0. A zero mantissa stays zero whatever the exponent.
    const Case cases[] = {
        {"0", "0"},
        {" 12.50 ", "12.50"},
        {"\t7\n", "7"},
        {"+3", "3"},
        {"-0.5", "-0.5"},
        {".5", "0.5"},
        {"-.5", "-0.5"},
        {"5.", "5"},
        {"007.10", "7.10"},
        {"1.5e3", "1500"},
        {"1E-2", "0.01"},
        {"-2.5E+1", "-25"},
        {"1.2345e2", "123.45"},
        {"12345e-4", "1.2345"},
        {"-0", "0"},
        {"0e999999999999", "0"},
        {MaxText, MaxText},
        {"-170141183460469231731687303715884105727", "-170141183460469231731687303715884105727"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Decimal d = dec(c.text);
        EXPECT_EQ(stored(d), c.stored);
        // == ignores the scale, so this line checks only the number; the stored() checks around it
        // cover the scale.
        EXPECT_EQ(Decimal::tryParse(QString::fromLatin1(c.text)), d);
        EXPECT_EQ(stored(Decimal::fromLatin1(c.text)), c.stored);
    }
    // No expected values here: the two parsers only have to agree, with the same digits and scale
    // where tryParse succeeds and an exception from fromLatin1 where it returns nothing.
    for (const char* text : {"123456789012345678", "-123456789012345678.5", "0.000000000000000001", "12.3.4", "-", "."}) {
        SCOPED_TRACE(text);
        const std::optional<Decimal> d = Decimal::tryParse(QString::fromLatin1(text));
        if (d)
            EXPECT_EQ(stored(Decimal::fromLatin1(text)), stored(*d));
        else
            EXPECT_THROW(Decimal::fromLatin1(text), lc::DecimalParseError);
    }
}

TEST(DecimalParse, RoundsDecimalsBeyondMaxScaleHalfAwayFromZero)
{
    struct Case {
        const char* text;
        const char* stored;
    };
    // The whole cut-off tail decides, once. In 0.1234567890123456784999 the tail after 18 decimals
    // is 4999, below half, so the last digit stays 8; rounding digit by digit from the right would
    // turn 4999 into 5 and wrongly give 9. Values that vanish, such as 1e-30, still keep scale 18.
    const Case cases[] = {
        {"0.1234567890123456789", "0.123456789012345679"},
        {"0.1234567890123456784999", "0.123456789012345678"},
        {"0.0000000000000000005", "0.000000000000000001"},
        {"-0.0000000000000000005", "-0.000000000000000001"},
        {"0.00000000000000000049", "0.000000000000000000"},
        {"1e-30", "0.000000000000000000"},
        {"1.0000000000000000000000000000000", "1.000000000000000000"},
        {"0.9999999999999999999", "1.000000000000000000"},
        {"5e-19", "0.000000000000000001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(stored(dec(c.text)), c.stored);
    }
}

TEST(DecimalParse, RejectsMalformedText)
{
    // Surrounding blanks are allowed but blanks inside are not, and neither are grouping commas,
    // units, hex or the special names of floating point. Blank text is an error here, whereas
    // fromVariant reads it as 0.
    const char* const cases[] = {"",   "   ",  "abc", "1.2.3", "--1",  "+-1",  "1,000", "1 000", "+",
                                 ".",  "-.",   "1e",  "e5",    "1e+",  "1.5f", "0x10",  "nan",   "inf",
                                 "1-", "1e1.5", "$5", "5%",   "1e 2", "- 1"};
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        const QString s = QString::fromLatin1(text);
        EXPECT_THROW(Decimal::fromString(s), lc::DecimalParseError);
        EXPECT_FALSE(Decimal::tryParse(s).has_value());
    }
    // Only ASCII digits: full-width digits are not silently accepted.
    EXPECT_THROW(Decimal::fromString(u"１２"), lc::DecimalParseError);
}

// The texts reach the user (a failed save's reason): the program's words,
// naming the text.
TEST(DecimalParse, ErrorMessageNamesTheText)
{
    // EXPECT_THROW checks only the type, so the exception is caught by hand to read its text;
    // FAIL() covers the case that nothing is thrown.
    try {
        Decimal::fromString(u"12,50");
        FAIL() << "no exception";
    } catch (const lc::DecimalParseError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("[12,50]不是合法的数字！"));
    }
    try {
        // 2^127 is well-formed but one too large, so it raises a different type with a different
        // message than malformed text.
        Decimal::fromString(u"170141183460469231731687303715884105728");
        FAIL() << "no exception";
    } catch (const lc::DecimalOverflow& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("[170141183460469231731687303715884105728]超出允许范围！"));
    }
}

TEST(DecimalParse, ValuesOutOfRangeOverflow)
{
    // The limit applies to the mantissa, not just the size of the number: 21 nines before the
    // point and 18 after it make 39 digits, above 2^127 - 1, although the value is only about
    // 10^21. Parsing throws rather than giving up decimals to make it fit.
    const char* const cases[] = {
        "170141183460469231731687303715884105728", // 2^127
        "-170141183460469231731687303715884105728",
        "1e39",
        "1.71e38",
        "1e999999999999",
        "999999999999999999999.999999999999999999", // 39 digits
        "99999999999999999999999999999999999999.99999999999999999999",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_THROW(dec(text), lc::DecimalOverflow);
        // tryParse returns nothing for overflow as well as for malformed text; a caller who must
        // tell them apart needs the throwing form.
        EXPECT_FALSE(Decimal::tryParse(QString::fromLatin1(text)).has_value());
    }
}

TEST(DecimalText, ShortestFormStripsZerosAndNeverShowsMinusZero)
{
    struct Case {
        Decimal value;
        const char* text;
    };
    // Only zeros after the point are stripped: 1200.00 becomes 1200, not 12.
    const Case cases[] = {
        {dec("1.500"), "1.5"},    {dec("-0.000"), "0"},   {Decimal(), "0"},   {100, "100"},
        {dec("1200.00"), "1200"}, {dec("0.05"), "0.05"},  {dec("-1.5"), "-1.5"},
        {dec("-0.000000000000000001"), "-0.000000000000000001"},
        {dec(MaxText), MaxText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.value.toString(), QString::fromLatin1(c.text));
    }
}

TEST(DecimalText, FixedPlacesRoundAndPad)
{
    struct Case {
        Decimal value;
        int places;
        const char* text;
    };
    // The sign is decided after rounding, so -0.001 at two places prints 0.00 without a minus. A
    // carry may add a digit: 9.995 becomes 10.00.
    const Case cases[] = {
        {dec("1.5"), 2, "1.50"},    {dec("-2.5"), 0, "-3"},  {0, 2, "0.00"},          {dec("-0.001"), 2, "0.00"},
        {dec("2.345"), 2, "2.35"},  {7, 3, "7.000"},         {dec("-0.5"), 0, "-1"},  {dec("0.05"), 1, "0.1"},
        {dec("-0.05"), 1, "-0.1"},  {dec("9.995"), 2, "10.00"}, {dec("0.004"), 2, "0.00"},
        {dec("1"), 18, "1.000000000000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.value.toString(c.places), QString::fromLatin1(c.text));
    }
    // Places outside 0 to 18 raise an error instead of being clamped.
    EXPECT_THROW(dec("1").toString(-1), lc::DecimalError);
    EXPECT_THROW(dec("1").toString(19), lc::DecimalError);
}

TEST(DecimalRounding, HalfAwayFromZeroAndTruncation)
{
    struct Case {
        const char* value;
        int places;
        const char* rounded;
        const char* truncated;
    };
    // Worked example: 1.005 has mantissa 1005, and dropping one digit leaves 100.5, which rounds
    // to 101, so 1.01; truncation keeps 100, so 1.00. Negative values mirror this, -2.5 giving -3
    // and -2. As a binary double 1.005 lies slightly below the half and would round down.
    const Case cases[] = {
        {"1.005", 2, "1.01", "1.00"},     {"0.125", 2, "0.13", "0.12"},  {"-2.5", 0, "-3", "-2"},
        {"2.5", 0, "3", "2"},             {"-1.005", 2, "-1.01", "-1.00"}, {"2.4999", 0, "2", "2"},
        {"9.995", 2, "10.00", "9.99"},    {"-0.004", 2, "0.00", "0.00"},   {"0.000000000000000005", 17, "0.00000000000000001", "0.00000000000000000"},
        {"1.5", 3, "1.5", "1.5"}, // already fewer decimals: unchanged, scale kept
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(stored(dec(c.value).rounded(c.places)), c.rounded);
        EXPECT_EQ(stored(dec(c.value).truncated(c.places)), c.truncated);
    }
    EXPECT_EQ(dec(MaxText).rounded(0), dec(MaxText)); // no overflow at the edge
    EXPECT_THROW(dec("1.5").rounded(-1), lc::DecimalError);
    EXPECT_THROW(dec("1.5").truncated(-1), lc::DecimalError);
}

// rounded(3) leaves 1.5 at one decimal, as the table above shows; withScale(3) also pads, giving
// 1.500.
TEST(DecimalRounding, WithScaleRoundsOrPads)
{
    EXPECT_EQ(stored(dec("1.5").withScale(3)), "1.500");
    EXPECT_EQ(stored(dec("1.2351").withScale(2)), "1.24");
    EXPECT_EQ(stored(dec("-1.235").withScale(2)), "-1.24");
    // Padding multiplies the mantissa by ten for each added decimal, which the largest value has
    // no room for.
    EXPECT_THROW(dec(MaxText).withScale(1), lc::DecimalOverflow);
    EXPECT_THROW(dec("1").withScale(19), lc::DecimalError);
}

TEST(DecimalInspection, ScaleDigitsAndSign)
{
    struct Case {
        const char* value;
        int integerDigits;
        int normalizedScale;
        int signum;
    };
    // integerDigits counts digits before the point, so 0.05 and zero have none. The long values
    // surround the 64-bit limits: -922337203685477.5800 has a mantissa just inside the signed
    // range, while 9223372036854775.8070 needs more than 64 bits until its last zero is stripped,
    // which leaves exactly 2^63 - 1.
    const Case cases[] = {
        {"123.4", 3, 1, 1}, {"1", 1, 0, 1},      {"0.05", 0, 2, 1},    {"0.000", 0, 0, 0},
        {"-99.90", 2, 1, -1}, {"1000.000", 4, 0, 1}, {MaxText, 39, 0, 1},
        // Mantissas either side of 64 bits.
        {"-922337203685477.5800", 15, 2, -1}, {"9223372036854775.8070", 16, 3, 1},
        {"12345678901234567890.000", 20, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const Decimal d = dec(c.value);
        EXPECT_EQ(d.integerDigits(), c.integerDigits);
        EXPECT_EQ(d.normalized().scale(), c.normalizedScale);
        // Normalizing changes the scale but must never change the value.
        EXPECT_EQ(d.normalized(), d);
        EXPECT_EQ(d.signum(), c.signum);
        EXPECT_EQ(d.isNegative(), c.signum < 0);
        EXPECT_EQ(d.isZero(), c.signum == 0);
        EXPECT_EQ(d.abs().signum(), c.signum == 0 ? 0 : 1);
    }
}

TEST(DecimalArithmetic, AdditionIsExactAtTheLargerScale)
{
    // 1.5 is first brought to 1.50, then added; the result keeps two decimals.
    EXPECT_EQ(stored(dec("1.5") + dec("2.25")), "3.75");
    EXPECT_EQ(dec("0.1") + dec("0.2"), dec("0.3"));
    // A zero result keeps its scale too; addition and subtraction do not normalize.
    EXPECT_EQ(stored(dec("1.10") - dec("1.1")), "0.00");
    EXPECT_EQ(stored(dec("5") - dec("7.125")), "-2.125");
    EXPECT_EQ(stored(-dec("-3.50")), "3.50");

    // Ten additions of 0.1 give exactly 1 here; the same loop with doubles ends just below it.
    Decimal total;
    for (int i = 0; i < 10; ++i)
        total += dec("0.1");
    EXPECT_EQ(total, 1);
    total -= dec("0.01");
    EXPECT_EQ(stored(total), "0.99");
}

TEST(DecimalArithmetic, AdditionOverflowThrows)
{
    const Decimal max = dec(MaxText);
    EXPECT_THROW(max + 1, lc::DecimalOverflow);
    EXPECT_THROW(-max - 1, lc::DecimalOverflow); // would be exactly -2^127
    EXPECT_THROW(max - (-max), lc::DecimalOverflow);
    // Evaluated from the left, so max - 1 makes room before the 1 is added back.
    EXPECT_EQ(max - 1 + 1, max);
    // 10^21 cannot take 18 decimals, but 0.1 does not need them.
    EXPECT_EQ((dec("1000000000000000000000") + dec("0.100000000000000000")).toString(),
              u"1000000000000000000000.1");
    // The last decimal is significant here. Keeping it needs a mantissa of 10^39 + 1, so the sum
    // throws instead of silently losing the digit.
    EXPECT_THROW(dec("1000000000000000000000") + dec("0.000000000000000001"), lc::DecimalOverflow);
}

TEST(DecimalArithmetic, MultiplicationExactThenRounded)
{
    // The scales add up, 2 + 1 = 3, and the trailing zeros stay.
    EXPECT_EQ(stored(dec("1.25") * dec("1.2")), "1.500");
    EXPECT_EQ(stored(dec("-0.5") * 4), "-2.0");
    // 19 decimals exactly: the last digit is rounded away from zero.
    EXPECT_EQ(stored(dec("1.000000001") * dec("1.0000000005")), "1.000000001500000001");
    // The exact product ends in ...0000000005 at the 19th decimal, a tie, which moves away from
    // zero for negative values as well.
    EXPECT_EQ(stored(dec("-1.000000001") * dec("1.0000000005")), "-1.000000001500000001");
    EXPECT_EQ(stored(dec("0.000000001") * dec("0.0000000004")), "0.000000000000000000");
    // Large amounts with 8 decimals: exact when the 39 digits fit...
    EXPECT_EQ(stored(dec("123456789012.12345678") * dec("123456789012.12345678")),
              "15241578753183967091425.1370442965279684");
    // ...rounded to the decimals that fit when they do not.
    const Decimal big = dec("999999999999.99999999");
    // big is 10^12 - 10^-8, so the exact square is 10^24 - 20000 + 10^-16. That needs 40 digits,
    // and the tiny last term is lost when decimals are dropped to fit.
    EXPECT_EQ(big * big, dec("999999999999999999980000"));
    EXPECT_EQ((big * -big).toString(), u"-999999999999999999980000");
    // Both operands are the same object, so the product must be complete before d is overwritten.
    Decimal d = dec("2.5");
    d *= d;
    EXPECT_EQ(stored(d), "6.25");
}

TEST(DecimalArithmetic, MultiplicationOverflowThrows)
{
    const Decimal e19 = dec("10000000000000000000");
    // 10^38 still fits below the limit of about 1.7 * 10^38; ten times that does not, and with no
    // decimals left to drop it must throw.
    EXPECT_EQ(e19 * e19, dec("1e38"));
    EXPECT_THROW(e19 * e19 * 10, lc::DecimalOverflow);
    EXPECT_THROW(dec(MaxText) * -2, lc::DecimalOverflow);
    // -2^63 * 2^64 is exactly -2^127, one past the smallest mantissa.
    EXPECT_THROW(dec("-9223372036854775808") * dec("18446744073709551616"), lc::DecimalOverflow);
    EXPECT_THROW(dec("1e20") * dec("1e19"), lc::DecimalOverflow);
}

TEST(DecimalArithmetic, DivisionRoundsToMaxScaleAndNormalizes)
{
    struct Case {
        const char* a;
        const char* b;
        const char* quotient;
    };
    // Quotients are rounded at the 18th decimal: 10^-18 / 3 is a third of the last place and
    // becomes 0, while 2 * 10^-18 / 3 is two thirds and rounds up to 10^-18. With a large whole
    // part fewer decimals are kept.
    const Case cases[] = {
        {"1", "3", "0.333333333333333333"},
        {"2", "3", "0.666666666666666667"},
        {"-2", "3", "-0.666666666666666667"},
        {"2", "-3", "-0.666666666666666667"},
        {"10", "4", "2.5"},
        {"9999999999.9999", "3", "3333333333.3333"},
        {"1", "0.000000000000000003", "333333333333333333.333333333333333333"},
        {"0.000000000000000001", "3", "0"},
        {"0.000000000000000002", "3", "0.000000000000000001"},
        {"1", MaxText, "0"},
        {MaxText, MaxText, "1"},
        {MaxText, "1", MaxText}, // no room for decimals: fewer are used
        {"1e20", "0.000000000000000001", "100000000000000000000000000000000000000"},
        {"1000000000000000000000000000", "12345678901234567890123", "81000.000729000006633903"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ((dec(c.a) / dec(c.b)).toString(), QString::fromLatin1(c.quotient));
    }
    Decimal d = 1;
    d /= 8;
    // toString() in the loop above strips zeros itself, so only this check shows that the quotient
    // is stored normalized, as 0.125 and not padded to 18 decimals.
    EXPECT_EQ(stored(d), "0.125");
}

TEST(DecimalArithmetic, DivideToPlacesRoundsOnce)
{
    // The true quotient is 0.00499999...; rounding first to 18 decimals gives
    // 0.005 and then 0.01, which is wrong.
    const Decimal b = dec("200.00000000000000001");
    EXPECT_EQ(stored(Decimal::divide(1, b, 2)), "0.00");
    // Pins the double rounding of this route: the division already gives 0.005, which then rounds
    // up. Use divide() when a result is wanted at fixed places.
    EXPECT_EQ(stored((Decimal(1) / b).rounded(2)), "0.01");

    EXPECT_EQ(stored(Decimal::divide(-1, 8, 2)), "-0.13");
    EXPECT_EQ(stored(Decimal::divide(2, 3, 0)), "1");
    EXPECT_EQ(stored(Decimal::divide(dec("9999999999.9999"), 3, 2)), "3333333333.33");
    // Unlike the / operator, divide() keeps the requested scale, zeros included.
    EXPECT_EQ(stored(Decimal::divide(10, 4, 4)), "2.5000");
    // The divisor scaled to the dividend's decimals just exceeds 2^127 while
    // the quotient (0.55...) still rounds up.
    const Decimal hugeA = dec("100000000000000000000.000000000000000000");
    EXPECT_EQ(stored(Decimal::divide(hugeA, dec("180000000000000000000"), 0)), "1");
    EXPECT_EQ(stored(Decimal::divide(hugeA, dec("-180000000000000000000"), 0)), "-1");
    // The same large operands with a quotient of 0.25, which is below half and must round down.
    EXPECT_EQ(stored(Decimal::divide(hugeA, dec("400000000000000000000"), 0)), "0");
    // The quotient is ten times the largest value, and at zero places nothing can be dropped.
    EXPECT_THROW(Decimal::divide(dec(MaxText), dec("0.1"), 0), lc::DecimalOverflow);
    EXPECT_THROW(Decimal::divide(1, 3, -1), lc::DecimalError);
    EXPECT_THROW(Decimal::divide(1, 3, 19), lc::DecimalError);
}

TEST(DecimalArithmetic, DivisionByZeroThrows)
{
    EXPECT_THROW(Decimal(1) / Decimal(), lc::DecimalDivisionByZero);
    // A zero divisor is recognized whatever its scale.
    EXPECT_THROW(Decimal::divide(1, dec("0.00"), 2), lc::DecimalDivisionByZero);
    Decimal d = 5;
    EXPECT_THROW(d /= 0, lc::DecimalDivisionByZero);
    // The failed /= must leave the target unchanged, so the quotient has to be computed before it
    // is assigned.
    EXPECT_EQ(d, 5);
}

TEST(DecimalCompare, NumericAcrossScales)
{
    EXPECT_EQ(dec("1.50"), dec("1.5"));
    EXPECT_EQ(dec("0.000"), Decimal());
    EXPECT_EQ(dec("-0.0"), dec("0.00"));
    EXPECT_NE(dec("1.5"), dec("1.51"));
    EXPECT_LT(dec("-0.1"), 0);
    EXPECT_LT(dec("0.999999999999999999"), 1);
    EXPECT_GT(dec("-0.999999999999999999"), -1);
    EXPECT_LT(dec("-2"), dec("-1.99"));
    EXPECT_GT(2, dec("1.99"));
    // These differ only in the 18th decimal after a 21-digit whole part, far beyond what a double
    // can tell apart.
    EXPECT_GT(dec("100000000000000000000.000000000000000001"), dec("1e20"));
    // Aligning these scales needs more than 128 bits.
    EXPECT_GT(dec(MaxText), dec("1.000000000000000001"));
    // For negative values the order by magnitude is reversed, so the shortcut for unalignable
    // scales must respect the sign.
    EXPECT_LT(-dec(MaxText), dec("-1.000000000000000001"));
    EXPECT_LT(dec("100000000000000000000"), dec(MaxText));
    EXPECT_LT(-dec(MaxText), dec("-100000000000000000000.000000000000000001"));
    EXPECT_EQ(dec("1.50") <=> dec("1.5"), std::strong_ordering::equal);
}

TEST(DecimalCompare, HashAgreesWithEquality)
{
    // Equal values must hash alike, or hashed containers would keep 1.5 and 1.50 as separate keys.
    EXPECT_EQ(qHash(dec("1.50")), qHash(dec("1.5")));
    EXPECT_EQ(qHash(dec("-0.00")), qHash(Decimal()));
    EXPECT_EQ(std::hash<Decimal>()(dec("2.000")), std::hash<Decimal>()(2));

    // Three spellings of 1.5 collapse into one entry, leaving two with the 2.
    const QSet<Decimal> set{dec("1.5"), dec("1.50"), dec("1.500"), dec("2")};
    EXPECT_EQ(set.size(), 2);
    const std::unordered_set<Decimal> stdSet{dec("0.10"), dec("0.1"), dec("-0.1")};
    EXPECT_EQ(stdSet.size(), 2u);
}

TEST(DecimalConvert, ToDoubleAndToInt64)
{
    // == on doubles is exact, so the conversion must reach the very double the compiler makes from
    // the same digits; being merely close fails.
    EXPECT_EQ(dec("0.1").toDouble(), 0.1);
    EXPECT_EQ(dec("-1234.5678").toDouble(), -1234.5678);
    EXPECT_EQ(dec("12345678901234567890.12").toDouble(), 12345678901234567890.12);
    EXPECT_EQ(dec("1e38").toDouble(), 1e38);

    // The fraction is cut toward zero, not rounded, and so -12.9 gives -12.
    EXPECT_EQ(dec("12.9").toInt64(), 12);
    EXPECT_EQ(dec("-12.9").toInt64(), -12);
    // The range is judged after the fraction is cut, so the .99 does no harm. The negative limit
    // is one larger in magnitude than the positive one, and both have to be reachable.
    EXPECT_EQ(dec("9223372036854775807.99").toInt64(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(dec("-9223372036854775808").toInt64(), std::numeric_limits<qint64>::min());
    EXPECT_THROW(dec("9223372036854775808").toInt64(), lc::DecimalOverflow);
    EXPECT_THROW(dec("-9223372036854775809").toInt64(), lc::DecimalOverflow);
}

TEST(DecimalConvert, FromDoubleUsesShortestText)
{
    // The error already in the double sum is kept, not tidied to 0.3. For 1.01 the shortest text
    // that reads back as the same double hides the long binary tail.
    EXPECT_EQ(Decimal::fromDouble(0.1 + 0.2).toString(), u"0.30000000000000004");
    EXPECT_EQ(Decimal::fromDouble(1.01).toString(), u"1.01");
    EXPECT_EQ(Decimal::fromDouble(-2.5).toString(), u"-2.5");
    EXPECT_EQ(Decimal::fromDouble(1e20).toString(), u"100000000000000000000");
    EXPECT_EQ(Decimal::fromDouble(3e-5).toString(), u"0.00003");
    EXPECT_EQ(Decimal::fromDouble(-0.0).toString(), u"0");
    // Kept at the shortest text's scale, also where that text has an exponent.
    EXPECT_EQ(Decimal::fromDouble(1e15).toString(), u"1000000000000000");
    EXPECT_EQ(Decimal::fromDouble(1.5e-7).toString(), u"0.00000015");
    EXPECT_EQ(Decimal::fromDouble(123456.789).toString(), u"123456.789");
    EXPECT_EQ(Decimal::fromDouble(-37.5).toString(), u"-37.5");
    EXPECT_EQ(Decimal::fromDouble(0.1 * 3).toString(), u"0.30000000000000004");
    // NaN and infinity are not numbers in this type and count as parse errors; 1e300 is a proper
    // number that is merely too large, so it overflows.
    EXPECT_THROW(Decimal::fromDouble(std::nan("")), lc::DecimalParseError);
    EXPECT_THROW(Decimal::fromDouble(std::numeric_limits<double>::infinity()), lc::DecimalParseError);
    EXPECT_THROW(Decimal::fromDouble(1e300), lc::DecimalOverflow);
}

TEST(DecimalConvert, FromVariantByType)
{
    struct Case {
        const char* name;
        QVariant value;
        const char* stored;
    };
    // Null and blank values count as 0. Integers must be taken as integers: through a double,
    // 18446744073709551615 would become 2^64. A Decimal inside a variant keeps its scale, 7.100.
    const Case cases[] = {
        {"invalid", QVariant(), "0"},
        {"null string", QVariant(QString()), "0"},
        {"empty string", QVariant(QStringLiteral("")), "0"},
        {"blank string", QVariant(QStringLiteral("  ")), "0"},
        {"null int", QVariant(QMetaType::fromType<int>()), "0"},
        {"string", QVariant(QStringLiteral(" 12.50 ")), "12.50"},
        {"exponent string", QVariant(QStringLiteral("1.5E2")), "150"},
        {"bytes", QVariant(QByteArray("3.25")), "3.25"},
        {"int", QVariant(-42), "-42"},
        {"qlonglong", QVariant(std::numeric_limits<qlonglong>::min()), "-9223372036854775808"},
        {"qulonglong", QVariant(std::numeric_limits<qulonglong>::max()), "18446744073709551615"},
        {"uint", QVariant(4000000000u), "4000000000"},
        {"double", QVariant(1.01), "1.01"},
        {"float", QVariant(0.5f), "0.5"},
        {"true", QVariant(true), "1"},
        {"false", QVariant(false), "0"},
        {"decimal", dec("7.100").toVariant(), "7.100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stored(Decimal::fromVariant(c.value)), c.stored);
    }
    EXPECT_THROW(Decimal::fromVariant(QVariant(QStringLiteral("abc"))), lc::DecimalParseError);
    // A type that is no number raises an error instead of passing as 0.
    EXPECT_THROW(Decimal::fromVariant(QVariant(QDate(2024, 1, 1))), lc::DecimalParseError);
}

TEST(DecimalConvert, VariantHoldsTheDecimal)
{
    const QVariant v = dec("-1.50").toVariant();
    // The variant carries the type itself, not a text or a double, which is why the scale survives
    // in the next check.
    EXPECT_EQ(v.typeId(), qMetaTypeId<Decimal>());
    EXPECT_EQ(stored(v.value<Decimal>()), "-1.50");
    // Code that only knows QVariant (e.g. a database driver binding a value)
    // still gets the number, not an empty string.
    EXPECT_EQ(v.toString(), u"-1.5");
    // For a custom type QVariant needs a registered converter; without one this would return 0.
    EXPECT_EQ(v.toDouble(), -1.5);
}

TEST(DecimalConvert, LiteralsAndIntegerConstructors)
{
    // The literal keeps its digits as typed, trailing zeros included, which a detour through a
    // double would lose. The minus is not part of the literal but negates the finished value.
    EXPECT_EQ(stored(2.3451_dec), "2.3451");
    EXPECT_EQ(stored(100_dec), "100");
    EXPECT_EQ(stored(-0.50_dec), "-0.50");
    EXPECT_EQ(stored(Decimal(std::numeric_limits<unsigned long long>::max())), "18446744073709551615");
    EXPECT_EQ(stored(Decimal(std::numeric_limits<long long>::min())), "-9223372036854775808");
    // The arguments are mantissa and scale: 12345 with two decimals is 123.45.
    EXPECT_EQ(stored(Decimal::fromUnscaled(12345, 2)), "123.45");
    EXPECT_THROW(Decimal::fromUnscaled(1, 19), lc::DecimalError);
}

TEST(DecimalConvert, PrintsWithStoredScale)
{
    // Streams show the stored scale, so a failed check can tell 1.50 from 1.5.
    std::ostringstream os;
    os << dec("-1.50");
    EXPECT_EQ(os.str(), "-1.50");

    QString text;
    // The temporary QDebug is gone at the end of the statement, so the text is complete when read;
    // trimmed() removes the blank QDebug can leave after an item.
    QDebug(&text) << dec("0.10");
    EXPECT_EQ(text.trimmed(), u"Decimal(0.10)");
}
