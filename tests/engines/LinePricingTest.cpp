// Bill-line pricing: typed prices and amounts re-derive the rest of the line
// exactly, copied prices follow the price rules, the guard survives errors;
// the attribute rules for colours and serials.
#include "engines/LinePricing.h"

#include "core/Interaction.h"
#include "core/LoginState.h"
#include "support/ScriptedInteraction.h"

#include <gtest/gtest.h>

#include <map>
#include "support/TestHelpers.h"

using namespace lc;
using lc::test::ScriptedInteraction;

namespace {

using lc::test::dec;

// The name is converted as Latin-1 and the label as UTF-8, so field names must stay plain ASCII
// while a label may hold Chinese text.
RecordField lineField(const char* name, FieldType type, int scale = -1, const char* label = "")
{
    return lc::test::field(QString::fromLatin1(name), type, QString::fromUtf8(label), scale);
}

// Field values as text: "" leaves the field NULL, "T"/"F" for ZP.
using Values = std::map<std::string, std::string>;

// One in-memory bill line with every field pricing reads or writes. Decimal
// fields have no scale of their own, so every rounding seen is the pricing's.
class LineFixture : public ::testing::Test {
protected:
    // The fields are defined once per test, before reset() opens the set. The table tests call
    // reset() again for each case without defining anything, so they rely on the definitions
    // outliving openEmpty().
    void SetUp() override
    {
        for (const char* name : {"YJ", "YJ_HS", "DJ", "DJ_HS", "ZK", "RT", "SL", "JE", "HJ", "SE", "YDSL", "WDSL",
                                 "ZKJE"})
            lines.defineField(lineField(name, FieldType::Decimal));
        lines.defineField(lineField("ZP", FieldType::Flag));
        lines.defineField(lineField("SXBM", FieldType::Text));
        lines.defineField(lineField("YSBM", FieldType::Text));
        reset();
    }

    // A fresh empty line, default decimals and rules, nothing shown.
    void reset()
    {
        // Reopening drops the line of the case before, so a field the next case does not fill is
        // NULL and not a leftover. The row index has to be taken again from appendRow().
        lines.openEmpty();
        row = lines.appendRow();
        // Decimals and price rules fall back to their defaults here, so a test that wants other
        // settings must assign them after reset(), as the table loops do.
        state = LoginState();
        ui.clear();
    }

    // Writes just the named fields and leaves the others alone, so a second call can build on the
    // values of the first. The map hands the fields over in key order, not in the order written in
    // the braces. A failed ASSERT_TRUE leaves fill() but not the calling test.
    void fill(const Values& values)
    {
        for (const auto& [field, text] : values)
            ASSERT_TRUE(lines.setValue(row, QString::fromStdString(field),
                                       text.empty() ? QVariant() : QVariant(QString::fromStdString(text))))
                << field;
    }

    // Reads a field as a number; a test that must tell NULL from a value asks isNull() instead, as
    // expectValues() does.
    Decimal at(const char* field) const { return lines.row(row).decimal(QLatin1String(field)); }

    // Fields missing from the map are not checked, so a case names what it cares about. "" demands
    // NULL, while "0" is compared as a decimal. The checks are EXPECT, so one run reports all
    // wrong fields of a case.
    void expectValues(const Values& expected, const std::string& what) const
    {
        for (const auto& [field, text] : expected) {
            const QString name = QString::fromStdString(field);
            if (text.empty())
                EXPECT_TRUE(lines.row(row).isNull(name)) << what << ": " << field;
            else
                EXPECT_EQ(lines.row(row).decimal(name), dec(text.c_str())) << what << ": " << field;
        }
    }

    // Must be declared before lines, which is built with its address: members are created in this
    // order and destroyed in reverse, so ui outlives the record set that refers to it.
    ScriptedInteraction ui;
    RecordSet lines{&ui};
    int row = -1;
    LoginState state;
};

// --- typed prices and amounts --------------------------------------------------

struct TypedCase {
    const char* name;
    bool purchase;
    Values before; // the line as it was, the typed value included
    // The field name handed to recalcBillLine() as the one the user typed. It decides which values
    // are kept and which are derived.
    const char* changed;
    Values after;
    // Copied to state.amountDecimals. The cases show it acting on sales lines, while purchase
    // lines stay at cents; rows that leave it out get 2.
    int amountDecimals = 2;
};

class RecalcBillLineTest : public LineFixture {};

// Amounts come from price times quantity, and the tax is the difference of the two amounts. With
// HJ 226 typed at quantity 2, rate 13 and discount 80, the way runs backwards: 226 / 2 = 113, 113
// / 1.13 = 100, 100 / 0.8 = 125. At quantity 0 there is nothing to divide by, so DJ_HS stays 50,
// DJ becomes 50 / 1.13 = 44.25, and JE is taken from the typed amount: 113 / 1.13 = 100.
TEST_F(RecalcBillLineTest, TypedValueDerivesTheLine)
{
    // First case: DJ 100 at rate 13 gives DJ_HS 113; YJ is 0, so it becomes 100 / 0.8 = 125 and
    // YJ_HS 141.25; two pieces make JE 200, HJ 226 and SE 26. With YJ 120 present the list price
    // is kept instead and the discount becomes 100 / 120 = 83.33. For rounding, 3 x 1.23 = 3.69
    // shows as 3.7 on a sales line with one decimal. "SL_DH" is no field of the fixture: it is
    // passed as a name alone, and the quantity is read from SL, so 10 - 3 leaves 7 open.
    const TypedCase cases[] = {
        {"net price typed without list price derives it from the discount",
         true,
         {{"RT", "13"}, {"ZK", "80"}, {"YJ", "0"}, {"SL", "2"}, {"DJ", "100"}},
         "DJ",
         {{"DJ_HS", "113"}, {"YJ", "125"}, {"YJ_HS", "141.25"}, {"ZK", "80"}, {"JE", "200"}, {"HJ", "226"},
          {"SE", "26"}}},
        {"net price typed with a list price gives the discount",
         true,
         {{"RT", "13"}, {"ZK", "100"}, {"YJ", "120"}, {"SL", "3"}, {"DJ", "100"}},
         "DJ",
         {{"DJ_HS", "113"}, {"ZK", "83.33"}, {"YJ", "120"}, {"YJ_HS", "135.6"}, {"JE", "300"}, {"HJ", "339"},
          {"SE", "39"}}},
        {"net price typed with neither list price nor discount",
         true,
         {{"RT", "0"}, {"ZK", "0"}, {"YJ", "0"}, {"SL", "1"}, {"DJ", "7"}},
         "DJ",
         {{"DJ_HS", "7"}, {"YJ", "0"}, {"YJ_HS", "0"}, {"ZK", "0"}, {"JE", "7"}}},
        {"list price typed",
         true,
         {{"RT", "13"}, {"ZK", "80"}, {"SL", "1"}, {"YJ", "125"}},
         "YJ",
         {{"YJ_HS", "141.25"}, {"DJ", "100"}, {"DJ_HS", "113"}, {"JE", "100"}, {"HJ", "113"}, {"SE", "13"}}},
        {"list price with tax typed",
         true,
         {{"RT", "13"}, {"ZK", "90"}, {"SL", "2"}, {"YJ_HS", "226"}},
         "YJ_HS",
         {{"YJ", "200"}, {"DJ_HS", "203.4"}, {"DJ", "180"}, {"JE", "360"}, {"HJ", "406.8"}, {"SE", "46.8"}}},
        {"net price with tax typed gives the discount",
         true,
         {{"RT", "13"}, {"ZK", "100"}, {"YJ_HS", "226"}, {"SL", "1"}, {"DJ_HS", "113"}},
         "DJ_HS",
         {{"DJ", "100"}, {"ZK", "50"}, {"YJ", "200"}, {"JE", "100"}, {"HJ", "113"}, {"SE", "13"}}},
        {"net price with tax typed without list price nor discount clears the list price",
         true,
         {{"RT", "13"}, {"ZK", "0"}, {"YJ_HS", "0"}, {"YJ", "7"}, {"SL", "1"}, {"DJ_HS", "113"}},
         "DJ_HS",
         {{"DJ", "100"}, {"YJ_HS", "0"}, {"YJ", "0"}, {"ZK", "0"}, {"JE", "100"}}},
        {"discount typed",
         true,
         {{"RT", "13"}, {"YJ", "200"}, {"SL", "1"}, {"ZK", "85"}},
         "ZK",
         {{"DJ", "170"}, {"DJ_HS", "192.1"}, {"JE", "170"}, {"HJ", "192.1"}, {"SE", "22.1"}}},
        {"discount rounds half away from zero, not as binary floating point does",
         true,
         {{"RT", "0"}, {"YJ", "9"}, {"SL", "1"}, {"ZK", "12.5"}},
         "ZK",
         {{"DJ", "1.13"}, {"DJ_HS", "1.13"}, {"JE", "1.13"}}},
        {"tax rate typed re-derives the prices with tax",
         true,
         {{"YJ", "200"}, {"DJ", "170"}, {"SL", "2"}, {"RT", "17"}},
         "RT",
         {{"YJ_HS", "234"}, {"DJ_HS", "198.9"}, {"JE", "340"}, {"HJ", "397.8"}, {"SE", "57.8"}}},
        {"amount with tax typed derives the prices",
         true,
         {{"RT", "13"}, {"ZK", "80"}, {"SL", "2"}, {"HJ", "226"}},
         "HJ",
         {{"DJ_HS", "113"}, {"DJ", "100"}, {"YJ_HS", "141.25"}, {"YJ", "125"}, {"JE", "200"}, {"SE", "26"},
          {"HJ", "226"}}},
        {"amount with tax typed at quantity 0 keeps the net price with tax",
         true,
         {{"RT", "13"}, {"ZK", "100"}, {"SL", "0"}, {"DJ_HS", "50"}, {"HJ", "113"}},
         "HJ",
         {{"DJ_HS", "50"}, {"DJ", "44.25"}, {"YJ_HS", "50"}, {"YJ", "44.25"}, {"JE", "100"}, {"SE", "13"}}},
        {"amount with tax typed on a purchase line: amount in cents",
         true,
         {{"RT", "13"}, {"ZK", "100"}, {"SL", "1"}, {"HJ", "100"}},
         "HJ",
         {{"DJ_HS", "100"}, {"DJ", "88.5"}, {"JE", "88.5"}, {"SE", "11.5"}},
         0},
        {"amount with tax typed on a sales line: amount in the sales decimals",
         false,
         {{"RT", "13"}, {"ZK", "100"}, {"SL", "1"}, {"HJ", "100"}},
         "HJ",
         {{"DJ_HS", "100"}, {"DJ", "88.5"}, {"JE", "88"}, {"SE", "12"}},
         0},
        {"quantity typed re-derives only the amounts",
         true,
         {{"RT", "13"}, {"ZK", "80"}, {"YJ", "10"}, {"YJ_HS", "99"}, {"DJ", "8"}, {"DJ_HS", "9.04"}, {"SL", "3"}},
         "SL",
         {{"YJ", "10"}, {"YJ_HS", "99"}, {"DJ", "8"}, {"DJ_HS", "9.04"}, {"ZK", "80"}, {"JE", "24"},
          {"HJ", "27.12"}, {"SE", "3.12"}}},
        {"amount typed only re-adds the amount with tax",
         true,
         {{"DJ", "1"}, {"DJ_HS", "1"}, {"SL", "1"}, {"SE", "6.5"}, {"JE", "50"}},
         "JE",
         {{"JE", "50"}, {"SE", "6.5"}, {"HJ", "56.5"}, {"DJ", "1"}}},
        {"tax typed only re-adds the amount with tax",
         false,
         {{"DJ", "1"}, {"DJ_HS", "1"}, {"SL", "1"}, {"JE", "50"}, {"SE", "7"}},
         "SE",
         {{"JE", "50"}, {"SE", "7"}, {"HJ", "57"}}},
        {"sales gift line keeps its prices and shows 0 amounts",
         false,
         {{"ZP", "T"}, {"RT", "13"}, {"ZK", "100"}, {"YJ", "0"}, {"SL", "2"}, {"DJ", "100"}},
         "DJ",
         {{"DJ_HS", "113"}, {"YJ", "100"}, {"YJ_HS", "113"}, {"JE", "0"}, {"SE", "0"}, {"HJ", "0"}}},
        {"purchase gift line is priced normally",
         true,
         {{"ZP", "T"}, {"RT", "13"}, {"ZK", "100"}, {"YJ", "0"}, {"SL", "2"}, {"DJ", "100"}},
         "DJ",
         {{"DJ_HS", "113"}, {"JE", "200"}, {"HJ", "226"}, {"SE", "26"}}},
        {"sales amounts round to the sales decimals, tax to cents",
         false,
         {{"RT", "0"}, {"ZK", "100"}, {"YJ", "0"}, {"SL", "3"}, {"DJ", "1.23"}},
         "DJ",
         {{"JE", "3.7"}, {"HJ", "3.7"}, {"SE", "0"}},
         1},
        {"purchase amounts round to cents whatever the sales decimals",
         true,
         {{"RT", "0"}, {"ZK", "100"}, {"YJ", "0"}, {"SL", "3"}, {"DJ", "1.23"}},
         "DJ",
         {{"JE", "3.69"}, {"HJ", "3.69"}, {"SE", "0"}},
         1},
        {"order quantity gives the open quantity",
         true,
         {{"DJ", "2"}, {"DJ_HS", "2"}, {"YDSL", "3"}, {"SL", "10"}},
         "SL_DH",
         {{"WDSL", "7"}, {"JE", "20"}}},
        {"field names compare ignoring case",
         true,
         {{"RT", "13"}, {"ZK", "80"}, {"SL", "1"}, {"YJ", "125"}},
         "yj",
         {{"DJ", "100"}, {"DJ_HS", "113"}}},
    };
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before the next line, because reset() replaces the whole LoginState and
        // would wipe the decimals of the case.
        reset();
        state.amountDecimals = c.amountDecimals;
        fill(c.before);
        RecalcSwitch recalc;
        // The typed value is already in the row when this runs, as it is after a field change; the
        // call is told just the name of the field.
        recalcBillLine(lines, row, QString::fromLatin1(c.changed), recalc, c.purchase, state);
        // The recalculation blocks the switch while it writes its own results, so a switch still
        // off here would mean that later typing on the bill is ignored.
        EXPECT_TRUE(recalc.allowed());
        expectValues(c.after, c.name);
        // A range message would show that an amount was replaced by 0, so an ordinary case has to
        // stay silent; the texts are printed if one does not.
        EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(u'\n').toStdString();
    }
}

// The list price 3 is present, so it is kept and the discount is derived as 1 / 3. YJ_HS must come
// from that list price and not from the rounded discount: 1.13 / 0.333 would give 3.3934 at four
// decimals instead of 3.39.
TEST_F(RecalcBillLineTest, PriceDecimalsAndDiscountDecimalsApply)
{
    state.priceDecimals = 4;
    state.discountDecimals = 1;
    fill({{"RT", "13"}, {"ZK", "100"}, {"YJ", "3"}, {"SL", "1"}, {"DJ", "1"}});
    RecalcSwitch recalc;
    recalcBillLine(lines, row, QStringLiteral("DJ"), recalc, true, state);
    EXPECT_EQ(at("DJ_HS"), dec("1.13"));
    EXPECT_EQ(at("ZK"), dec("33.3"));    // 33.333... at one decimal
    EXPECT_EQ(at("YJ_HS"), dec("3.39")); // 3 x 1.13, exact at four decimals
}

// 99999999.99 x 1000 = 99999999990 lies beyond the permitted range. At rate 0 both amounts have
// this value, so each is set to 0 with its own message, JE before HJ. The tax is then 0 and gets
// no message.
TEST_F(RecalcBillLineTest, OutOfRangeAmountBecomesZeroWithMessage)
{
    fill({{"RT", "0"}, {"ZK", "100"}, {"YJ", "99999999.99"}, {"SL", "1000"}, {"DJ", "99999999.99"}});
    RecalcSwitch recalc;
    recalcBillLine(lines, row, QStringLiteral("DJ"), recalc, true, state);
    EXPECT_EQ(at("JE"), Decimal());
    EXPECT_EQ(at("HJ"), Decimal());
    EXPECT_EQ(at("SE"), Decimal());
    EXPECT_EQ(ui.texts(), QStringList({QStringLiteral("[金额]的值[99999999990]超出允许范围！"),
                                       QStringLiteral("[价税合计]的值[99999999990]超出允许范围！")}));
    // ASSERT ends the test here if nothing was shown, since first() on an empty list is not
    // allowed.
    ASSERT_FALSE(ui.shown().isEmpty());
    EXPECT_EQ(ui.shown().first().caption, QStringLiteral("提示"));
    // An amount out of range is reported by message and not by exception, and the switch has to be
    // released on this way out too.
    EXPECT_TRUE(recalc.allowed());
}

TEST_F(RecalcBillLineTest, BlockedSwitchChangesNothing)
{
    fill({{"RT", "13"}, {"ZK", "80"}, {"SL", "1"}, {"YJ", "125"}});
    RecalcSwitch recalc;
    // The object needs a name: an unnamed temporary would be destroyed at the end of the statement
    // and the switch would be on again before the call.
    const RecalcSwitch::Off off(recalc);
    recalcBillLine(lines, row, QStringLiteral("YJ"), recalc, true, state);
    EXPECT_FALSE(recalc.allowed());
    // DJ and JE were not filled, so they are still NULL if nothing ran. An unblocked call would
    // have written 100 to both, 125 x 0.8.
    EXPECT_TRUE(lines.row(row).isNull(QStringLiteral("DJ")));
    EXPECT_TRUE(lines.row(row).isNull(QStringLiteral("JE")));
}

TEST_F(RecalcBillLineTest, GuardIsBackAfterAnError)
{
    // A tax rate of -100 makes the tax factor 0; the division by it fails,
    // and the next line must still be recalculated.
    fill({{"RT", "-100"}, {"ZK", "100"}, {"SL", "1"}, {"YJ_HS", "10"}});
    // Both calls share this one switch on purpose. If the exception left it off, the second call
    // would return without doing anything and DJ would not become 10.
    RecalcSwitch recalc;
    EXPECT_THROW(recalcBillLine(lines, row, QStringLiteral("YJ_HS"), recalc, true, state), DecimalDivisionByZero);
    EXPECT_TRUE(recalc.allowed());

    // Only the rate and the list price are replaced; discount 100 and quantity 1 remain from the
    // first fill, so DJ is 10 x 100% and JE is 10 x 1.
    fill({{"RT", "0"}, {"YJ", "10"}});
    recalcBillLine(lines, row, QStringLiteral("YJ"), recalc, true, state);
    EXPECT_EQ(at("DJ"), Decimal(10));
    EXPECT_EQ(at("JE"), Decimal(10));
}

TEST_F(RecalcBillLineTest, OffsNestAndTheSwitchIsAllowedAfterTheLast)
{
    RecalcSwitch recalc;
    EXPECT_TRUE(recalc.allowed());
    {
        const RecalcSwitch::Off off(recalc);
        EXPECT_FALSE(recalc.allowed());
        {
            const RecalcSwitch::Off inner(recalc);
            EXPECT_FALSE(recalc.allowed());
        }
        // This is the check that matters: the end of the inner block must not switch recalculation
        // back on while the outer one still holds it off. Otherwise a nested operation would
        // re-enable it halfway through a bulk change.
        EXPECT_FALSE(recalc.allowed());
    }
    EXPECT_TRUE(recalc.allowed());
}

// As a bill window wires it: every typed field change runs the recalculation;
// the changes it makes itself do not start it again.
TEST_F(RecalcBillLineTest, WiredToTheLineHooks)
{
    RecalcSwitch recalc;
    int runs = 0;
    // The count is taken before the call, so it covers changes that arrive with the switch on and
    // not those the recalculation makes itself. The hook keeps references to recalc and runs,
    // locals that end before lines does, so the row must not change after the test body returns.
    lines.afterChange({}, [&](RecordSet& rs, const FieldChange& change) {
        if (recalc.allowed())
            ++runs;
        recalcBillLine(rs, change.row, change.fieldName, recalc, false, state);
    });
    {
        // fill() fires the hook once per field. Without the block, the first fields would start a
        // recalculation on a half-filled line and the derived values would mix with the ones still
        // to be written.
        const RecalcSwitch::Off bulk(recalc);
        fill({{"RT", "13"}, {"ZK", "80"}, {"YJ", "0"}, {"SL", "2"}});
    }
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(lines.setText(row, QStringLiteral("DJ"), QStringLiteral("100")));
    // DJ 100 causes further writes to the prices and amounts, which pass through the same hook;
    // they find the switch off, so the count stays at 1.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(at("YJ"), Decimal(125));
    EXPECT_EQ(at("YJ_HS"), dec("141.25"));
    EXPECT_EQ(at("HJ"), Decimal(226));
    EXPECT_TRUE(recalc.allowed());
}

// --- copied prices --------------------------------------------------------------

struct CopiedCase {
    const char* name;
    PriceMode mode;
    // The loop puts it in both the purchase and the sale rule, so a row cannot show a mix-up of
    // the two; ModeReadsItsOwnRule covers that.
    const char* rule; // the purchase or sale price rule, as the mode reads it
    Values before;
    // When true, the discount and tax rate below replace ZK and RT before pricing, except that a
    // tax rate of 0 keeps the line's own. When false both are ignored.
    bool setDefaults;
    const char* discount;
    const char* taxRate;
    Values after;
    // Used for the discount that the DJ rule derives; the DJ_HS rule stays at two decimals even
    // when this is 4.
    int discountDecimals = 2;
};

class RecalcLinePricesTest : public LineFixture {};

// The tax amount is HJ - JE and is not computed from the rate: with discount 0 the prices 7 and 8
// stay as they are and SE is 1, although 13% of 7 would be 0.91. An unknown rule takes YJ x ZK, so
// DJ 1 is overwritten by 50 x 0.8 = 40, and YJ_HS is left NULL.
TEST_F(RecalcLinePricesTest, RuleKeepsItsPriceAndDerivesTheRest)
{
    // First case: the defaults set ZK 90 and RT 13, the rule keeps YJ 100, so YJ_HS is 113, DJ 90
    // and DJ_HS 101.7; two pieces make 180, 203.4 and a tax of 23.4. Under the DJ rule without a
    // list price, 50 / 0.8 = 62.5 and 62.5 x 1.13 = 70.625, which rounds to 70.63. In the last
    // case 1.11 x 0.9 = 0.999 is rounded to 1 before it is multiplied by 3.
    const CopiedCase cases[] = {
        {"purchase, list-price rule, with defaults",
         PriceMode::Purchase,
         "YJ",
         {{"RT", "0"}, {"YJ", "100"}, {"SL", "2"}},
         true,
         "90",
         "13",
         {{"ZK", "90"}, {"RT", "13"}, {"YJ", "100"}, {"YJ_HS", "113"}, {"DJ", "90"}, {"DJ_HS", "101.7"},
          {"JE", "180"}, {"HJ", "203.4"}, {"SE", "23.4"}}},
        {"defaults with tax rate 0 keep the line's rate",
         PriceMode::Purchase,
         "YJ",
         {{"RT", "6"}, {"ZK", "50"}, {"YJ", "100"}, {"SL", "1"}},
         true,
         "100",
         "0",
         {{"ZK", "100"}, {"RT", "6"}, {"YJ_HS", "106"}, {"DJ", "100"}, {"DJ_HS", "106"}}},
        {"without defaults discount and rate stay",
         PriceMode::Purchase,
         "YJ",
         {{"RT", "6"}, {"ZK", "50"}, {"YJ", "100"}, {"SL", "1"}},
         false,
         "100",
         "13",
         {{"ZK", "50"}, {"RT", "6"}, {"DJ", "50"}, {"DJ_HS", "53"}}},
        {"sale, net-price rule without list price",
         PriceMode::Sale,
         "DJ",
         {{"RT", "13"}, {"ZK", "80"}, {"YJ", "0"}, {"DJ", "50"}, {"SL", "1"}},
         false,
         "0",
         "0",
         {{"DJ", "50"}, {"DJ_HS", "56.5"}, {"YJ", "62.5"}, {"YJ_HS", "70.63"}, {"JE", "50"}, {"HJ", "56.5"},
          {"SE", "6.5"}}},
        {"net-price rule with a list price gives the discount at the discount decimals",
         PriceMode::Sale,
         "DJ",
         {{"RT", "0"}, {"ZK", "100"}, {"YJ", "300"}, {"DJ", "100"}, {"SL", "1"}},
         false,
         "0",
         "0",
         {{"ZK", "33.3333"}, {"YJ", "300"}},
         4},
        {"net-price-with-tax rule gives the discount in two decimals",
         PriceMode::Purchase,
         "DJ_HS",
         {{"RT", "0"}, {"ZK", "100"}, {"YJ_HS", "300"}, {"DJ_HS", "100"}, {"SL", "1"}},
         false,
         "0",
         "0",
         {{"ZK", "33.33"}, {"DJ", "100"}, {"YJ", "300"}, {"JE", "100"}},
         4},
        {"net-price-with-tax rule without list price",
         PriceMode::Purchase,
         "DJ_HS",
         {{"RT", "13"}, {"ZK", "80"}, {"YJ_HS", "0"}, {"DJ_HS", "113"}, {"SL", "1"}},
         false,
         "0",
         "0",
         {{"DJ", "100"}, {"YJ_HS", "141.25"}, {"YJ", "125"}, {"ZK", "80"}}},
        {"list-price-with-tax rule",
         PriceMode::Purchase,
         "YJ_HS",
         {{"RT", "13"}, {"ZK", "50"}, {"YJ_HS", "113"}, {"SL", "1"}},
         false,
         "0",
         "0",
         {{"YJ", "100"}, {"DJ_HS", "56.5"}, {"DJ", "50"}, {"JE", "50"}, {"HJ", "56.5"}, {"SE", "6.5"}}},
        {"unknown rule prices from list price and discount",
         PriceMode::Sale,
         "XX",
         {{"RT", "13"}, {"ZK", "80"}, {"YJ", "50"}, {"DJ", "1"}, {"SL", "1"}},
         false,
         "0",
         "0",
         {{"DJ", "40"}, {"DJ_HS", "45.2"}, {"YJ", "50"}, {"YJ_HS", ""}, {"JE", "40"}}},
        {"sales discount mode ignores the rule; gift line 0 amounts",
         PriceMode::SaleDiscount,
         "DJ",
         {{"ZP", "T"}, {"RT", "13"}, {"ZK", "80"}, {"YJ", "50"}, {"DJ", "1"}, {"SL", "2"}},
         false,
         "0",
         "0",
         {{"DJ", "40"}, {"DJ_HS", "45.2"}, {"JE", "0"}, {"SE", "0"}, {"HJ", "0"}}},
        {"discount 0 leaves the net price",
         PriceMode::SaleDiscount,
         "",
         {{"RT", "13"}, {"ZK", "0"}, {"YJ", "50"}, {"DJ", "7"}, {"DJ_HS", "8"}, {"SL", "1"}},
         false,
         "0",
         "0",
         {{"DJ", "7"}, {"DJ_HS", "8"}, {"JE", "7"}, {"HJ", "8"}, {"SE", "1"}}},
        {"purchase discount mode: amounts in cents, gift line priced",
         PriceMode::PurchaseDiscount,
         "DJ",
         {{"ZP", "T"}, {"RT", "0"}, {"ZK", "90"}, {"YJ", "1.11"}, {"SL", "3"}},
         false,
         "0",
         "0",
         {{"DJ", "1"}, {"JE", "3"}, {"HJ", "3"}}},
    };
    for (const CopiedCase& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        state.purchasePriceRule = state.salePriceRule = QString::fromLatin1(c.rule);
        state.discountDecimals = c.discountDecimals;
        fill(c.before);
        recalcLinePrices(lines, row, c.mode, c.setDefaults, dec(c.discount), dec(c.taxRate), state);
        expectValues(c.after, c.name);
        EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(u'\n').toStdString();
    }
}

TEST_F(RecalcLinePricesTest, ModeReadsItsOwnRule)
{
    // The two rules differ so that reading the wrong one changes the result. Purchase keeps DJ 8
    // and derives the discount 8 / 10 = 80.
    state.purchasePriceRule = QStringLiteral("DJ");
    state.salePriceRule = QStringLiteral("YJ");
    fill({{"RT", "0"}, {"ZK", "50"}, {"YJ", "10"}, {"DJ", "8"}, {"SL", "1"}});
    recalcLinePrices(lines, row, PriceMode::Purchase, false, Decimal(), Decimal(), state);
    EXPECT_EQ(at("DJ"), Decimal(8));
    EXPECT_EQ(at("ZK"), Decimal(80));

    // Puts back the discount that the purchase run changed to 80. The sale then keeps YJ 10 and
    // gives DJ 10 x 50% = 5; by the purchase rule DJ would have stayed 8.
    fill({{"ZK", "50"}});
    recalcLinePrices(lines, row, PriceMode::Sale, false, Decimal(), Decimal(), state);
    EXPECT_EQ(at("YJ"), Decimal(10));
    EXPECT_EQ(at("DJ"), Decimal(5));
}

// --- discount amount ------------------------------------------------------------

class DiscountAmountTest : public LineFixture {};

TEST_F(DiscountAmountTest, EmptyNotZeroWithoutADiscount)
{
    // The amount is YJ x SL less JE: 10 x 3 - 24 = 6. The list amount is rounded first, so 0.333 x
    // 3 = 0.999 counts as 1 and leaves 0.1, not 0.099. A difference of 0 or below gives NULL, as
    // does a gift line on a sale.
    struct Case {
        const char* name;
        bool purchase;
        Values line;
        const char* expected; // "" = NULL
    } const cases[] = {
        {"discounted line", false, {{"YJ", "10"}, {"SL", "3"}, {"JE", "24"}}, "6"},
        {"no discount is empty, not 0", false, {{"YJ", "10"}, {"SL", "3"}, {"JE", "30"}}, ""},
        {"price above the list price is empty", true, {{"YJ", "10"}, {"SL", "3"}, {"JE", "35"}}, ""},
        {"list amount rounded to cents first", true, {{"YJ", "0.333"}, {"SL", "3"}, {"JE", "0.9"}}, "0.1"},
        {"sales gift line is empty", false, {{"ZP", "T"}, {"YJ", "10"}, {"SL", "3"}, {"JE", "0"}}, ""},
        {"purchase gift line keeps its discount", true, {{"ZP", "T"}, {"YJ", "10"}, {"SL", "3"}, {"JE", "24"}}, "6"},
        {"no list price", false, {{"YJ", ""}, {"SL", "3"}, {"JE", "24"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        fill(c.line);
        // Without an old value, a setter that skips lines without a discount would pass too; 99
        // forces it to write the NULL.
        lines.setValue(row, QStringLiteral("ZKJE"), QVariant(QStringLiteral("99"))); // a stale value
        setLineDiscountAmount(lines, row, c.purchase);
        expectValues({{"ZKJE", c.expected}}, c.name);
        // The returned optional has to be empty in exactly the cases where the setter stores NULL,
        // so callers of either one see the same rule.
        EXPECT_EQ(lineDiscountAmount(lines, row, c.purchase).has_value(), *c.expected != '\0');
    }
}

// --- goods attribute rules ----------------------------------------------------------

class AttributeRulesTest : public LineFixture {};

TEST_F(AttributeRulesTest, PerAttributeLetter)
{
    struct Case {
        const char* attribute;
        bool colour;
        bool serial;
        bool fee;
        // Independent of the colour column: K goods refuse a colour yet count here, and P goods
        // accept one yet do not.
        bool colourStock;
        // The text expected when a check refuses and may show it; "" stands for no message, as an
        // accepted entry stays silent.
        const char* colourMessage;
        const char* serialMessage;
    } const cases[] = {
        {"S", true, true, false, true, "", ""},
        {"K", false, true, false, true, "[卡号]类商品不允许输入[颜色]", ""},
        {"F", false, false, true, true, "[费用]类商品不允许输入[颜色]", "[费用]类商品不允许输入[串号卡号]"},
        {"P", true, false, false, false, "", "[配件]类商品不允许输入[串号卡号]"},
        {"T", true, false, false, false, "", "[机套]类商品不允许输入[串号卡号]"},
        {"Q", true, false, false, false, "", "[其它]类商品不允许输入[串号卡号]"},
        {"", true, true, false, true, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attribute);
        // This loop does not call reset(). It overwrites the attribute and clears ui instead, and
        // fetches the row after the write.
        lines.setValue(row, QStringLiteral("SXBM"), QString::fromLatin1(c.attribute));
        const RecordRow line = lines.row(row);
        ui.clear();
        // The interaction is passed even for the silent check, so a message shown in spite of the
        // false flag would be recorded and caught below.
        EXPECT_EQ(canEnterColour(line, &ui, false), c.colour);
        EXPECT_EQ(canEnterSerialNo(line, &ui, false), c.serial);
        EXPECT_TRUE(ui.shown().isEmpty()) << "silent checks showed something";

        EXPECT_EQ(canEnterColour(line, &ui, true), c.colour);
        EXPECT_EQ(canEnterSerialNo(line, &ui, true), c.serial);
        QStringList expected;
        // The colour check ran before the serial check, so the expected texts are collected in
        // that order; F goods are refused by both and yield two messages.
        for (const char* m : {c.colourMessage, c.serialMessage}) {
            if (*m)
                expected << QString::fromUtf8(m);
        }
        EXPECT_EQ(ui.texts(), expected);
        for (const auto& shown : ui.shown()) {
            EXPECT_EQ(shown.caption, QStringLiteral("提示："));
            EXPECT_EQ(shown.icon, MsgIcon::Information);
        }
        EXPECT_EQ(isFeeGoods(line), c.fee);
        EXPECT_EQ(isColourStockGoods(line), c.colourStock);
    }
}

TEST_F(AttributeRulesTest, PhoneNeedsAColour)
{
    fill({});
    lines.setValue(row, QStringLiteral("SXBM"), QStringLiteral("S"));
    EXPECT_FALSE(checkColourEntered(lines.row(row), &ui));
    // Stops the test unless exactly one message was shown, which also makes first() below valid.
    // The icon is a warning, unlike the information icon of the entry checks.
    ASSERT_EQ(ui.shown().size(), 1);
    EXPECT_EQ(ui.shown().first().text, QStringLiteral("请先输入[颜色]！"));
    EXPECT_EQ(ui.shown().first().caption, QStringLiteral("提示："));
    EXPECT_EQ(ui.shown().first().icon, MsgIcon::Warning);

    ui.clear();
    lines.setValue(row, QStringLiteral("YSBM"), QStringLiteral("01"));
    EXPECT_TRUE(checkColourEntered(lines.row(row), &ui));
    // The colour is demanded of S goods but not of P goods: with the attribute changed and the
    // colour emptied again, the check passes. ui is not cleared in between, so the last line
    // covers both passing calls.
    lines.setValue(row, QStringLiteral("SXBM"), QStringLiteral("P"));
    lines.setValue(row, QStringLiteral("YSBM"), QString());
    EXPECT_TRUE(checkColourEntered(lines.row(row), &ui));
    EXPECT_TRUE(ui.shown().isEmpty());
}

} // namespace
