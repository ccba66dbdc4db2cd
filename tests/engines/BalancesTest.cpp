// Partner balances and member points on both databases: the net-balance
// formula, member consumption and points, level upgrades, card payments and
// the two refusals that roll an approval back.
#include "core/RecordSet.h"
#include "core/db/Transaction.h"
#include "engines/Balances.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

using namespace lc;
using namespace lc::db;

using lc::test::dec;

namespace {

// Posts amounts to partner rows in BM_WLDW and reads the columns back. The database tests insert
// their own partner, call adjustPartnerBalance or updateMemberPoints inside a transaction, and
// compare the stored values. Two derived columns run through the expectations: WLYE = YINSYE -
// YUSYE - YINFYE + YUFYE, and SYJF = LJJF - DXJF. Member bills go through member(), which commits
// on success and returns the refusal text otherwise, so a refused bill must leave the row as it
// was.
const QString kMember = QStringLiteral("H0001");
const QDate kPostingDay(2024, 3, 12);

class BalancesTest : public lc::test::AccountSetTest {
protected:
    // The posting day comes from these rules and not from the clock, so the date written to ZJXFRQ
    // can be checked exactly. Tests may change the rules between two calls of member().
    MemberRules rules{2, kPostingDay};

    // Inserts a partner with a code, a fixed name and a kind; further columns come from the
    // caller. The member tests use kind 3, and the fixed name reappears in the expected refusal
    // texts.
    void partner(const QString& code, int kind, const Values& more = {})
    {
        Values v{{QStringLiteral("BM"), code}, {QStringLiteral("MC"), QStringLiteral("张三")}, {QStringLiteral("DWLX"), kind}};
        v += more;
        db().insertRow(QStringLiteral("BM_WLDW"), v);
    }
    // Adds a member level whose range of accumulated points runs from sx to xx. An xx of 0 leaves
    // the range open at the top: level 02 with 100 and 0 takes in 105 points.
    void level(const char* bm, const char* sx, const char* xx, const char* jg, const char* zk)
    {
        db().insertRow(QStringLiteral("BM_HYJB"), {{QStringLiteral("BM"), QString::fromLatin1(bm)},
                                                  {QStringLiteral("SX"), QVariant::fromValue(dec(sx))},
                                                  {QStringLiteral("XX"), QVariant::fromValue(dec(xx))},
                                                  {QStringLiteral("JG"), QString::fromUtf8(jg)},
                                                  {QStringLiteral("ZK"), QVariant::fromValue(dec(zk))}});
    }
    Decimal value(const QString& code, const char* column)
    {
        // A placeholder cannot stand for a column name, so the column is put into the statement
        // text and only the code is bound.
        return Decimal::fromVariant(db().scalar(
            QStringLiteral("select %1 from BM_WLDW where BM=?").arg(QString::fromLatin1(column)), {code}));
    }
    // Returns the column unconverted, for texts, dates and the check for null that value() would
    // hide.
    QVariant raw(const QString& code, const char* column)
    {
        return db().scalar(QStringLiteral("select %1 from BM_WLDW where BM=?").arg(QString::fromLatin1(column)), {code});
    }
    // Runs the member update in a transaction of its own; returns the
    // refusal text (empty on success).
    QString member(const MemberBillAmounts& bill, bool apply, const QString& code = kMember)
    {
        Transaction tr(db());
        try {
            updateMemberPoints(db(), code, bill, apply, rules);
        } catch (const MemberRefused& e) {
            // Returning here destroys the transaction without a commit, which rolls back whatever
            // the update had already written. Exceptions other than MemberRefused pass on to the
            // test.
            return e.message();
        }
        tr.commit();
        return {};
    }
    // The order is amount due, points earned, points redeemed, card payment, the same four that
    // MemberBillAmounts::fromRow reads from YJS, BCJF, DXJF and J2.
    static MemberBillAmounts bill(const char* yjs, const char* bcjf, const char* dxjf, const char* j2)
    {
        return {dec(yjs), dec(bcjf), dec(dxjf), dec(j2)};
    }
};

TEST_P(BalancesTest, AdjustPartnerBalanceKeepsTheNetBalance)
{
    // The four balances give 100 - 20 - 30 + 5 = 55, not the stored 999. Had the first step merely
    // adjusted WLYE by its amount, the result would be far from the expected 44.99.
    partner(QStringLiteral("P1"), 1,
            {{QStringLiteral("YINSYE"), QVariant::fromValue(dec("100"))},
             {QStringLiteral("YUSYE"), QVariant::fromValue(dec("20"))},
             {QStringLiteral("YINFYE"), QVariant::fromValue(dec("30"))},
             {QStringLiteral("YUFYE"), QVariant::fromValue(dec("5"))},
             {QStringLiteral("WLYE"), QVariant::fromValue(dec("999"))}}); // out of step: recomputed
    struct Step {
        QString field;
        bool add;
        const char* amount;
        const char* column;
        const char *after, *wlye;
    };
    // The steps build on each other. After the first, 100 - 20 - 40.01 + 5 = 44.99; after the
    // last, 100.1 - 20.2 - 40 + 0 = 39.9. The second step also shows that the field name may be in
    // lower case.
    const Step steps[] = {
        {QStringLiteral("YINFYE"), true, "10.01", "YINFYE", "40.01", "44.99"},
        {QStringLiteral("yinfye"), false, "0.01", "YINFYE", "40", "45"},
        {QStringLiteral("YINSYE"), true, "0.1", "YINSYE", "100.1", "45.1"},
        {QStringLiteral("YUSYE"), true, "0.2", "YUSYE", "20.2", "44.9"},
        {QStringLiteral("YUFYE"), false, "5", "YUFYE", "0", "39.9"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.field.toStdString());
        Transaction tr(db());
        adjustPartnerBalance(db(), QStringLiteral("P1"), s.field, s.add, dec(s.amount));
        // Each step commits on its own, so the next one starts from stored values.
        tr.commit();
        EXPECT_EQ(value(QStringLiteral("P1"), s.column), dec(s.after));
        EXPECT_EQ(value(QStringLiteral("P1"), "WLYE"), dec(s.wlye));
    }

    // An amount of 0 changes nothing; money owed by a partner that does not
    // exist (or by no partner at all) is refused, never dropped.
    Transaction tr(db());
    adjustPartnerBalance(db(), QStringLiteral("P1"), BalanceField::Receivable, true, Decimal(0));
    // With an amount of 0 even an unknown partner code passes without a refusal.
    adjustPartnerBalance(db(), QStringLiteral("NOPE"), BalanceField::Receivable, true, Decimal(0));
    const std::pair<QString, QString> missing[] = {{QStringLiteral("NOPE"), QStringLiteral("往来单位[NOPE]不存在！")},
                                                   {QString(), QStringLiteral("还没有填写[往来单位]呢！")}};
    for (const auto& [code, message] : missing) {
        try {
            adjustPartnerBalance(db(), code, BalanceField::Receivable, true, Decimal(5));
            ADD_FAILURE() << "no refusal for [" << code.toStdString() << "]";
        } catch (const PostingRefused& e) {
            EXPECT_EQ(e.message(), message);
        }
    }
    // WLYE is derived from the other four balances, so naming it as the field to move is a
    // programming error (std::invalid_argument) and not a refusal meant for the user.
    EXPECT_THROW(adjustPartnerBalance(db(), QStringLiteral("P1"), QStringLiteral("WLYE"), true, Decimal(5)),
                 std::invalid_argument);
    // Committed on purpose: anything a refused call had written would now show up in the checks
    // below.
    tr.commit();
    EXPECT_EQ(value(QStringLiteral("P1"), "YINSYE"), dec("100.1"));
    EXPECT_EQ(value(QStringLiteral("P1"), "WLYE"), dec("39.9"));
    // No partner row was created for NOPE or for the empty code.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from BM_WLDW")).toInt(), 1);
}

TEST_P(BalancesTest, AdjustPartnerBalanceNeedsTheCallersTransaction)
{
    partner(QStringLiteral("P1"), 1);
    // No transaction is open here. Both functions write several columns that belong together, so
    // they throw std::logic_error instead of writing outside one.
    EXPECT_THROW(adjustPartnerBalance(db(), QStringLiteral("P1"), BalanceField::Payable, true, Decimal(1)),
                 std::logic_error);
    EXPECT_THROW(updateMemberPoints(db(), QStringLiteral("P1"), bill("1", "1", "0", "0"), true, rules),
                 std::logic_error);
}

TEST_P(BalancesTest, ApprovalAndUnapprovalMoveConsumptionAndPoints)
{
    // SYJF is not given; the first bill has to work it out from the other two columns.
    partner(kMember, 3,
            {{QStringLiteral("LJXF"), QVariant::fromValue(dec("500"))},
             {QStringLiteral("LJJF"), QVariant::fromValue(dec("95"))},
             {QStringLiteral("DXJF"), QVariant::fromValue(dec("20"))},
             {QStringLiteral("SJ_FLAG"), QStringLiteral("T")},
             {QStringLiteral("HYJB"), QStringLiteral("01")}});
    level("01", "0", "100", "会员价", "95");
    level("02", "100", "0", "售价一", "90");

    // Consumption becomes 500 + 100 = 600, points 95 + 10 = 105, and the remainder 105 - 20 = 85.
    // The level follows the accumulated points, not the remainder: 105 falls into level 02
    // although 85 would not. Price name and discount are copied from that level.
    ASSERT_EQ(member(bill("100", "10", "0", "0"), true), QString());
    EXPECT_EQ(value(kMember, "LJXF"), Decimal(600));
    EXPECT_EQ(value(kMember, "LJJF"), Decimal(105));
    EXPECT_EQ(value(kMember, "SYJF"), Decimal(85));
    EXPECT_EQ(parseStoredDateTime(raw(kMember, "ZJXFRQ")).date(), kPostingDay);
    EXPECT_EQ(raw(kMember, "HYJB").toString(), QStringLiteral("02"));
    EXPECT_EQ(raw(kMember, "SYJG").toString(), QStringLiteral("售价一"));
    EXPECT_EQ(value(kMember, "SYZK"), Decimal(90));

    // The reverse takes it back, leaves the date and moves the level down.
    rules.today = kPostingDay.addDays(3);
    // The rules now say three days later, so an unchanged ZJXFRQ shows that the reverse does not
    // write the date. The points fall to 105 - 10 = 95, back in the range of level 01.
    ASSERT_EQ(member(bill("100", "10", "0", "0"), false), QString());
    EXPECT_EQ(value(kMember, "LJXF"), Decimal(500));
    EXPECT_EQ(value(kMember, "LJJF"), Decimal(95));
    EXPECT_EQ(value(kMember, "SYJF"), Decimal(75));
    EXPECT_EQ(parseStoredDateTime(raw(kMember, "ZJXFRQ")).date(), kPostingDay);
    EXPECT_EQ(raw(kMember, "HYJB").toString(), QStringLiteral("01"));

    // Without automatic upgrades the level stays.
    db().exec(QStringLiteral("update BM_WLDW set SJ_FLAG='F'"));
    // 95 + 50 = 145 points would reach level 02, so only the switched-off SJ_FLAG keeps the member
    // at 01.
    ASSERT_EQ(member(bill("0", "50", "0", "0"), true), QString());
    EXPECT_EQ(raw(kMember, "HYJB").toString(), QStringLiteral("01"));
}

TEST_P(BalancesTest, RedeemingMorePointsThanRemainIsRefused)
{
    partner(kMember, 3,
            {{QStringLiteral("LJJF"), QVariant::fromValue(dec("30"))},
             {QStringLiteral("DXJF"), QVariant::fromValue(dec("20"))},
             {QStringLiteral("SYJF"), QVariant::fromValue(dec("10"))}});
    // 30 - 20 = 10 points remain, and 10.01 is just too much. The bill's consumption of 50 must
    // not be kept either, hence LJXF stays 0.
    EXPECT_EQ(member(bill("50", "0", "10.01", "0"), true), QStringLiteral("张三(H0001)没有足够的[剩余积分]兑现！"));
    EXPECT_EQ(value(kMember, "DXJF"), Decimal(20));
    EXPECT_EQ(value(kMember, "LJXF"), Decimal(0));

    // Redeeming exactly the remainder is allowed: DXJF rises to 30 and 30 - 30 leaves 0.
    ASSERT_EQ(member(bill("50", "0", "10", "0"), true), QString());
    EXPECT_EQ(value(kMember, "SYJF"), Decimal(0));

    // Without redeemed points a negative remainder is no reason to refuse.
    db().exec(QStringLiteral("update BM_WLDW set DXJF=50"));
    EXPECT_EQ(member(bill("50", "5", "0", "0"), true), QString());
    // The remainder is computed afresh as (30 + 5) - 50 = -15, not by adding 5 to the stored 0.
    EXPECT_EQ(value(kMember, "SYJF"), Decimal(-15));
}

TEST_P(BalancesTest, CardPaymentsMoveTheCardAndTheAdvance)
{
    partner(kMember, 3,
            {{QStringLiteral("CARD_YE"), QVariant::fromValue(dec("100"))},
             {QStringLiteral("CARD_XF"), QVariant::fromValue(dec("0"))},
             {QStringLiteral("YUSYE"), QVariant::fromValue(dec("100"))},
             {QStringLiteral("YINSYE"), QVariant::fromValue(dec("10"))},
             {QStringLiteral("WLYE"), QVariant::fromValue(dec("-90"))}});
    // The card holds 100, so 100.01 is refused and the consumption is rolled back with it.
    EXPECT_EQ(member(bill("150", "0", "0", "100.01"), true), QStringLiteral("张三(H0001)的卡中没有足够的金额支付！"));
    EXPECT_EQ(value(kMember, "CARD_YE"), Decimal(100));
    EXPECT_EQ(value(kMember, "LJXF"), Decimal(0));

    // The payment leaves the card (100 - 60.5 = 39.5), adds to CARD_XF and lowers the advance
    // YUSYE by the same amount. The net balance follows: 10 - 39.5 = -29.5.
    ASSERT_EQ(member(bill("150", "0", "0", "60.5"), true), QString());
    EXPECT_EQ(value(kMember, "CARD_YE"), dec("39.5"));
    EXPECT_EQ(value(kMember, "CARD_XF"), dec("60.5"));
    EXPECT_EQ(value(kMember, "YUSYE"), dec("39.5"));
    EXPECT_EQ(value(kMember, "WLYE"), dec("-29.5"));

    // Un-approval gives the money back and never refuses, even when the card
    // was emptied meanwhile.
    db().exec(QStringLiteral("update BM_WLDW set CARD_YE=-100"));
    // The card goes from -100 to -39.5 and stays negative without a refusal. The advance was not
    // touched by the update above, so it returns to 39.5 + 60.5 = 100 and WLYE to 10 - 100 = -90.
    ASSERT_EQ(member(bill("150", "0", "0", "60.5"), false), QString());
    EXPECT_EQ(value(kMember, "CARD_YE"), dec("-39.5"));
    EXPECT_EQ(value(kMember, "CARD_XF"), Decimal(0));
    EXPECT_EQ(value(kMember, "YUSYE"), Decimal(100));
    EXPECT_EQ(value(kMember, "WLYE"), Decimal(-90));
}

TEST_P(BalancesTest, NonMembersAndUnknownCodesAreLeftAlone)
{
    partner(QStringLiteral("K1"), 4, {{QStringLiteral("CARD_YE"), QVariant::fromValue(dec("0"))}});
    // The card payment of 50 exceeds the card's 0, yet no refusal comes: the kind is checked
    // before the amounts.
    ASSERT_EQ(member(bill("100", "10", "5", "50"), true, QStringLiteral("K1")), QString());
    // Unlike adjustPartnerBalance, the member update passes over an unknown code in silence.
    ASSERT_EQ(member(bill("100", "10", "5", "50"), true, QStringLiteral("NOPE")), QString());
    EXPECT_EQ(value(QStringLiteral("K1"), "LJXF"), Decimal(0));
    EXPECT_EQ(value(QStringLiteral("K1"), "CARD_YE"), Decimal(0));
    EXPECT_TRUE(raw(QStringLiteral("K1"), "ZJXFRQ").isNull());
}

TEST(MemberBillAmountsTest, ComeFromTheHeaderRow)
{
    RecordSet header;
    for (const char* f : {"YJS", "BCJF", "DXJF", "J2"}) {
        RecordField field;
        field.name = QString::fromLatin1(f);
        field.type = FieldType::Decimal;
        header.defineField(field);
    }
    header.openEmpty();
    const int r = header.appendRow();
    header.setDecimal(r, QStringLiteral("YJS"), dec("88.5"));
    header.setDecimal(r, QStringLiteral("BCJF"), dec("8"));
    header.setDecimal(r, QStringLiteral("J2"), dec("1.25"));
    // DXJF was never set in this row; the missing value must arrive as 0 redeemed points.
    const MemberBillAmounts a = MemberBillAmounts::fromRow(header.row(r));
    EXPECT_EQ(a.amountDue, dec("88.5"));
    EXPECT_EQ(a.pointsEarned, Decimal(8));
    EXPECT_EQ(a.pointsRedeemed, Decimal(0));
    EXPECT_EQ(a.cardPayment, dec("1.25"));
}

// Instantiates the TEST_P cases for the database kinds; the header-row test above is a plain TEST
// and runs once.
LC_INSTANTIATE_DB_TESTS(BalancesTest);

} // namespace
