// Typed-number checks on record-set fields and the till's scan-box text tests.
#include "core/NumericEntry.h"

#include "core/RecordSet.h"
#include "support/ScriptedInteraction.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <string>

using namespace lc;
using lc::test::ScriptedInteraction;

namespace {

using lc::test::dec;

// The label is decoded as UTF-8 because it may be Chinese, while field names are plain Latin-1. A
// field given no scale keeps -1, and the X cases below show that it then takes no decimals.
RecordField numericField(const char* name, FieldType type, int scale = -1, const char* label = "")
{
    return lc::test::field(QString::fromLatin1(name), type, QString::fromUtf8(label), scale);
}

class NumericEntryTest : public ::testing::Test {
protected:
    // DJ and SL start at 5, so a test can tell a refused text, which leaves 5, from an empty one,
    // which stores null. The row is appended before the values are set because setValue() needs
    // its index.
    void SetUp() override
    {
        set.defineField(numericField("DJ", FieldType::Decimal, 4, "单价"));
        set.defineField(numericField("JE", FieldType::Decimal, 2, "金额"));
        set.defineField(numericField("X", FieldType::Decimal));
        set.defineField(numericField("SL", FieldType::Integer, -1, "数量"));
        set.openEmpty();
        row = set.appendRow();
        set.setValue(row, QStringLiteral("DJ"), QStringLiteral("5"));
        set.setValue(row, QStringLiteral("SL"), QStringLiteral("5"));
    }

    // Declared before the record set, which holds a pointer to it: members are built in this order
    // and destroyed in reverse, so the pointer stays valid for the life of the set.
    ScriptedInteraction ui;
    RecordSet set{&ui};
    int row = -1;
};

TEST_F(NumericEntryTest, NumericTextLimitsFollowTheScale)
{
    // The cases fit an integer part of at most 12 minus the scale characters, with a minus sign
    // counted. DJ has scale 4 and so 8 places: 12345678 passes, -12345678.5 needs nine and fails.
    // JE with scale 2 has 10, X has 12. Decimals are tested first, so 123456789.12345 reports its
    // decimals, and trailing zeros count. 1e20 and 1e-5 are judged by their value, not by the
    // length of the text.
    struct Case {
        const char* field;
        const char* text;
        const char* error; // "" = accepted
    } const cases[] = {
        {"DJ", "99999999.9999", ""},
        {"DJ", "123456789", "对于[单价]的值[123456789],其整数部分超出允许范围！"},
        {"DJ", "12345678", ""},
        {"DJ", "-12345678.5", "对于[单价]的值[-12345678.5],其整数部分超出允许范围！"},
        {"DJ", "-1234567.5", ""},
        {"DJ", "1.23456", "对于[单价]的值[1.23456],其小数部分超出允许范围！"},
        {"DJ", "123456789.12345", "对于[单价]的值[123456789.12345],其小数部分超出允许范围！"},
        {"DJ", "1.50000", "对于[单价]的值[1.50000],其小数部分超出允许范围！"},
        {"DJ", "abc", "[单价]的值[abc]不是合法的数字！"},
        {"DJ", "1.2.3", "[单价]的值[1.2.3]不是合法的数字！"},
        {"DJ", "1e20", "对于[单价]的值[1e20],其整数部分超出允许范围！"},
        {"DJ", "1e-5", "对于[单价]的值[1e-5],其小数部分超出允许范围！"},
        {"DJ", "", ""},
        {"JE", "1234567890.12", ""},
        {"JE", "12345678901", "对于[金额]的值[12345678901],其整数部分超出允许范围！"},
        {"X", "123456789012", ""},
        {"X", "0.5", "对于[X]的值[0.5],其小数部分超出允许范围！"},
        {"SL", "1.5", "对于[数量]的值[1.5],其小数部分超出允许范围！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.text);
        const RecordField& field = set.field(QString::fromLatin1(c.field));
        // With an empty label argument the message uses the field's own label, or the field name
        // when there is none, as for X.
        EXPECT_EQ(numericTextError(field, QString::fromLatin1(c.text), {}), QString::fromUtf8(c.error));
    }
}

TEST_F(NumericEntryTest, LabelNamesTheFieldInMessages)
{
    // A label passed in takes the place of the field's own, here 单价.
    EXPECT_EQ(numericTextError(set.field(QStringLiteral("DJ")), QStringLiteral("x"), QStringLiteral("调减")),
              QStringLiteral("[调减]的值[x]不是合法的数字！"));
}

TEST_F(NumericEntryTest, RefusedTextLeavesTheFieldAsItWas)
{
    // False means refused: the message has been shown and the old value is still in the row.
    EXPECT_FALSE(setNumericFieldText(set, row, QStringLiteral("DJ"), QStringLiteral("123456789")));
    EXPECT_EQ(set.row(row).decimal(QStringLiteral("DJ")), Decimal(5));
    ASSERT_EQ(ui.shown().size(), 1);
    EXPECT_EQ(ui.shown().first().caption, QStringLiteral("提示"));
    EXPECT_EQ(ui.shown().first().text, QStringLiteral("对于[单价]的值[123456789],其整数部分超出允许范围！"));

    EXPECT_TRUE(setNumericFieldText(set, row, QStringLiteral("DJ"), QStringLiteral("99999999.9999")));
    EXPECT_EQ(set.row(row).decimal(QStringLiteral("DJ")), dec("99999999.9999"));
    // Empty text is accepted and stores null, not zero.
    EXPECT_TRUE(setNumericFieldText(set, row, QStringLiteral("DJ"), QString()));
    EXPECT_TRUE(set.row(row).isNull(QStringLiteral("DJ")));
    // Still the one message from the refusal, so the two accepted texts showed nothing.
    EXPECT_EQ(ui.shown().size(), 1);
}

TEST_F(NumericEntryTest, CheckStoresNothing)
{
    // The result is the reverse of setNumericFieldText(): here true means that the text is wrong
    // and the message has been shown.
    EXPECT_TRUE(checkNumericText(set, QStringLiteral("DJ"), QStringLiteral("1.23456"), QStringLiteral("结算金额")));
    EXPECT_EQ(ui.lastText(), QStringLiteral("对于[结算金额]的值[1.23456],其小数部分超出允许范围！"));
    // Cleared so that the check for no messages covers just the two good texts that follow.
    ui.clear();
    EXPECT_FALSE(checkNumericText(set, QStringLiteral("DJ"), QStringLiteral("7.5")));
    EXPECT_FALSE(checkNumericText(set, QStringLiteral("DJ"), QString()));
    EXPECT_TRUE(ui.shown().isEmpty());
    // 7.5 passed the check, yet the row still holds 5.
    EXPECT_EQ(set.row(row).decimal(QStringLiteral("DJ")), Decimal(5));
}

TEST_F(NumericEntryTest, IntegerText)
{
    // Ten digits pass and eleven are out of range. 1.5 is reported as no integer at all, whereas
    // numericTextError() on the same field complains about its decimals.
    struct Case {
        const char* text;
        const char* error;
    } const cases[] = {
        {"123", ""},
        {"-123456789", ""},
        {"1234567890", ""},
        {"12345678901", "[数量]的值[12345678901]超出允许范围！"},
        {"12a", "[数量]的值[12a]不是合法的整数！"},
        {"1.5", "[数量]的值[1.5]不是合法的整数！"},
        {"", ""},
    };
    const RecordField& field = set.field(QStringLiteral("SL"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(integerTextError(field, QString::fromLatin1(c.text), {}), QString::fromUtf8(c.error));
    }
    EXPECT_FALSE(setIntegerFieldText(set, row, QStringLiteral("SL"), QStringLiteral("12a")));
    EXPECT_EQ(set.row(row).integer(QStringLiteral("SL")), 5);
    EXPECT_EQ(ui.lastText(), QStringLiteral("[数量]的值[12a]不是合法的整数！"));
    EXPECT_TRUE(setIntegerFieldText(set, row, QStringLiteral("SL"), QStringLiteral("42")));
    EXPECT_EQ(set.row(row).integer(QStringLiteral("SL")), 42);
    // As with decimals, empty text clears the field to null.
    EXPECT_TRUE(setIntegerFieldText(set, row, QStringLiteral("SL"), QString()));
    EXPECT_TRUE(set.row(row).isNull(QStringLiteral("SL")));
}

TEST_F(NumericEntryTest, AttachedToTypedText)
{
    // Once attached, the checks run inside setText(), so typed text is tested without a call to
    // the setter functions. The label given for SL replaces 数量 in its messages; DJ keeps its own
    // label.
    attachNumericEntry(set, {QStringLiteral("DJ"), QStringLiteral("JE")});
    attachIntegerEntry(set, {QStringLiteral("SL")}, QStringLiteral("件数"));

    EXPECT_FALSE(set.setText(row, QStringLiteral("DJ"), QStringLiteral("123456789")));
    // The refusal is both kept as the set's last error and shown to the user once.
    EXPECT_EQ(set.lastError(), QStringLiteral("对于[单价]的值[123456789],其整数部分超出允许范围！"));
    EXPECT_EQ(ui.shown().size(), 1);
    EXPECT_EQ(set.row(row).decimal(QStringLiteral("DJ")), Decimal(5));

    EXPECT_TRUE(set.setText(row, QStringLiteral("JE"), QStringLiteral("12.5")));
    EXPECT_EQ(set.row(row).decimal(QStringLiteral("JE")), dec("12.5"));

    EXPECT_FALSE(set.setText(row, QStringLiteral("SL"), QStringLiteral("x")));
    EXPECT_EQ(set.lastError(), QStringLiteral("[件数]的值[x]不是合法的整数！"));
    EXPECT_TRUE(set.setText(row, QStringLiteral("SL"), QStringLiteral("3")));
    EXPECT_EQ(set.row(row).integer(QStringLiteral("SL")), 3);
}

// --- text helpers ---------------------------------------------------------------

TEST(ScanTextTest, Recognisers)
{
    // The four tests are independent. The cases fit a cap on length: isDecimalText() needs a point
    // and takes up to 12 characters, sign included, so 123456789.12 passes and the same text with
    // a plus does not. isPlusNumberText() allows one more for its sign. textToInt() gives 0 for
    // text that is no whole number or does not fit 64 bits, so 0 alone does not prove that a zero
    // was typed.
    struct Case {
        const char* text;
        bool isFloat;
        bool isDecimal;
        bool isPlus;
        qint64 integer;
    } const cases[] = {
        {"", false, false, false, 0},
        {"12", true, false, false, 12},
        {"-7", true, false, false, -7},
        {"1.5", true, true, false, 0},
        {"123456789.12", true, true, false, 0},
        {"1234567890.12", true, false, false, 0},
        {"abc", false, false, false, 0},
        {"1.2.3", false, false, false, 0},
        {"+3", true, false, true, 3},
        {"+1.5", true, true, true, 0},
        {"+", false, false, false, 0},
        {"+a", false, false, false, 0},
        {"++3", false, false, false, 0},
        {"+123456789.12", true, false, true, 0},
        {"+1234567890.12", true, false, false, 0},
        {"99999999999999999999", true, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString t = QString::fromLatin1(c.text);
        EXPECT_EQ(isFloatText(t), c.isFloat);
        EXPECT_EQ(isDecimalText(t), c.isDecimal);
        EXPECT_EQ(isPlusNumberText(t), c.isPlus);
        EXPECT_EQ(textToInt(t), c.integer);
    }
}

TEST(ScanTextTest, ShortCodeLocatesSettlementMethod)
{
    RecordSet methods;
    // The helper serves for a text column here; BM holds the short codes.
    methods.defineField(numericField("BM", FieldType::Text));
    methods.openEmpty();
    for (const char* code : {"01", "Xj", "abc"})
        methods.setValue(methods.appendRow(), QStringLiteral("BM"), QString::fromLatin1(code));
    methods.setCurrentRow(0);

    // The match ignores case: xJ finds Xj and makes its row the current one.
    EXPECT_TRUE(locateShortCode(QStringLiteral("xJ"), methods));
    EXPECT_EQ(methods.currentRow(), 1);
    EXPECT_FALSE(locateShortCode(QStringLiteral("abc"), methods)); // longer than a short code
    EXPECT_FALSE(locateShortCode(QStringLiteral("99"), methods));
    // Neither failed search moved the current row, so a caller keeps its earlier choice.
    EXPECT_EQ(methods.currentRow(), 1);
    EXPECT_TRUE(locateShortCode(QStringLiteral("01"), methods));
    EXPECT_EQ(methods.currentRow(), 0);
}

} // namespace
