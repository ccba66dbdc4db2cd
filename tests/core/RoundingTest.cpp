/*
 * Checks rounding to a fixed number of decimals and the length limit that follows it. A value is
 * rounded first, half away from zero, and then its shortest text is measured. If that is too long
 * the result becomes zero, and one message names the field and the rounded value, provided a label
 * and an interaction were given. The fixture passes in an interaction that records messages, so
 * the tests can compare the number and the message together.
 */
#include "core/Rounding.h"

#include "core/Interaction.h"

#include <gtest/gtest.h>

#include <QStringList>
#include "support/TestHelpers.h"

using lc::Decimal;
using lc::MsgIcon;

namespace {

using lc::test::dec;

// Records every message; questions and inputs are not expected here.
class RecordingInteraction final : public lc::Interaction {
public:
    struct Message {
        QString caption;
        QString text;
        MsgIcon icon;
    };
    QList<Message> messages;

    void message(const QString& caption, const QString& text, MsgIcon icon) override
    {
        messages.append({caption, text, icon});
    }
    bool ask(const QString&, const QString&, bool, MsgIcon) override
    {
        // Rounding may inform the user but must not ask anything. A question marks the test as
        // failed, and the returned false lets it run on to its end.
        ADD_FAILURE() << "unexpected question";
        return false;
    }
    std::optional<QString> inputText(const QString&, const QString&, const QString&, bool) override
    {
        ADD_FAILURE() << "unexpected input box";
        return std::nullopt;
    }
};

// Googletest builds a new fixture for each test, so the message list starts empty every time.
class RoundingTest : public ::testing::Test {
protected:
    RecordingInteraction ui;
};

} // namespace

TEST_F(RoundingTest, MoneyRoundsHalfAwayFromZero)
{
    struct Case {
        const char* value;
        const char* result;
    };
    // The negative half -2.345 goes to -2.35, away from zero and not up. -0.004 must print as "0",
    // without a minus sign left over.
    const Case cases[] = {
        {"2.3451", "2.35"}, {"2.3449", "2.34"}, {"-2.3451", "-2.35"}, {"-2.345", "-2.35"},
        {"2.345", "2.35"},  {"0.005", "0.01"},  {"-0.004", "0"},      {"7", "7"},
        {"1.2", "1.2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const Decimal r = lc::roundMoney(QStringLiteral("金额"), dec(c.value), &ui);
        EXPECT_EQ(r.toString(), QString::fromLatin1(c.result));
        EXPECT_LE(r.scale(), 2);
    }
    EXPECT_TRUE(ui.messages.isEmpty());
}

TEST_F(RoundingTest, OtherDecimalCounts)
{
    EXPECT_EQ(lc::roundToDecimals(0, QStringLiteral("数量"), dec("2.5"), &ui), 3);
    EXPECT_EQ(lc::roundToDecimals(0, QStringLiteral("数量"), dec("-2.5"), &ui), -3);
    EXPECT_EQ(lc::roundToDecimals(0, QStringLiteral("数量"), dec("2.4999"), &ui), 2);
    EXPECT_EQ(lc::roundToDecimals(4, QStringLiteral("单价"), dec("1.23456"), &ui), dec("1.2346"));
    EXPECT_TRUE(ui.messages.isEmpty());
}

// The limit is 10 characters without a decimal point and 12 with one. A minus sign counts as a
// character, trailing zeros do not.
TEST_F(RoundingTest, LengthLimitOfTheShortestText)
{
    struct Case {
        const char* value;
        bool exceeds;
    };
    const Case cases[] = {
        {"9999999999", false},     // 10 characters without a point
        {"12345678901", true},     // 11
        {"-999999999", false},     // 10 with the sign
        {"-1234567890", true},     // 11 with the sign
        {"123456789.12", false},   // 12 with a point
        {"1234567890.1", false},   // 12
        {"1234567890.12", true},   // 13
        {"-12345678.12", false},   // 12 with the sign
        {"-123456789.12", true},   // 13 with the sign
        {"1234567890.10", false},  // trailing zero does not count: "1234567890.1"
        {"0", false},
        // Mantissas beyond 64 bits.
        {"1.00000000000000000000", false}, // "1"
        {"-123456789012345678901", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(lc::exceedsRange(dec(c.value)), c.exceeds);
        const Decimal r = lc::roundMoney(QStringLiteral("金额"), dec(c.value), &ui);
        // The accepted values in this table have no digits beyond the second decimal, so rounding
        // must return them unchanged. The fractions below would be rounded away, so they go
        // through exceedsRange alone.
        EXPECT_EQ(r, c.exceeds ? Decimal() : dec(c.value));
    }
    // Fractions: "0." counts, as does each decimal up to the last non-zero one.
    const Case fractions[] = {
        {"0.0000000001", false}, // 12
        {"0.00000000010", false}, // "0.0000000001"
        {"-0.0000000001", true},  // 13 with the sign
        {"0.00000000001", true},  // 13
        {"-0.123456789", false},  // 12
    };
    for (const auto& c : fractions) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(lc::exceedsRange(dec(c.value)), c.exceeds);
    }
}

TEST_F(RoundingTest, RangeIsCheckedAfterRounding)
{
    // 9999999999.995 rounds to 10000000000, eleven characters.
    EXPECT_EQ(lc::roundMoney(QStringLiteral("金额"), dec("9999999999.995"), &ui), 0);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, QStringLiteral("[金额]的值[10000000000]超出允许范围！"));
    // 123456789.123 is 13 characters before rounding, 12 after.
    EXPECT_EQ(lc::roundMoney(QStringLiteral("金额"), dec("123456789.123"), &ui), dec("123456789.12"));
    // Still one message: the second value fits once it is rounded, so it adds none.
    EXPECT_EQ(ui.messages.size(), 1);
}

TEST_F(RoundingTest, RefusalTellsTheUserWhichField)
{
    EXPECT_EQ(lc::roundMoney(QStringLiteral("应收金额"), dec("1234567890.12"), &ui), 0);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(ui.messages[0].text, QStringLiteral("[应收金额]的值[1234567890.12]超出允许范围！"));
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Information);
}

TEST_F(RoundingTest, RefusalWithoutLabelOrInteractionIsSilent)
{
    // An empty label silences the refusal even though an interaction is there. The result is zero
    // all the same, so the caller gets no other sign of it.
    EXPECT_EQ(lc::roundMoney(QString(), dec("12345678901"), &ui), 0);
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_EQ(lc::roundMoney(QStringLiteral("金额"), dec("-1234567890"), nullptr), 0);
    // A null interaction affects the message alone; a value within range is rounded as usual.
    EXPECT_EQ(lc::roundMoney(QStringLiteral("金额"), dec("2.345"), nullptr), dec("2.35"));
}
