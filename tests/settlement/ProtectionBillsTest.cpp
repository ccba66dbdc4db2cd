// Price protection and rebates on both databases: the supplier's protection
// writes its stock rows' value down (the moving average recomputed, the
// quantity kept) and raises the receivable, and un-approval restores both
// exactly; a missing stock row refuses the whole approval; the other three
// kinds move only the partner balance; the source lists and 添加; the save
// refusals.
#include "bills/BillController.h"
#include "bills/BillGuards.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "settlement/ProtectionBills.h"
#include "support/ScriptedInteraction.h"
#include "support/SeedRows.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

using namespace lc;
using namespace lc::bills;
using namespace lc::settlement;
using lc::test::dec;
using lc::test::dv;
using lc::test::ScriptedInteraction;

namespace {

// Two kinds of helpers meet here: stockRow() and tradeBill() put source data straight into the
// tables, and the rest drive a bill document or read back what approval did.
class ProtectionBillsTest : public lc::test::AccountSetTest {
protected:
    LoginState state = lc::test::clerkWithBillRights(
        {QStringLiteral("GBD"), QStringLiteral("KBD"), QStringLiteral("GFD"), QStringLiteral("KFD")});
    ScriptedInteraction ui;

    // Two price decimals decide the averages expected below, for example 997 / 3 = 332.33. The
    // goods are known but have no stock rows; a test adds those it needs, and G3 without one is
    // what the missing-row test relies on. As in any fixture with a base that can skip, nothing
    // touches the database before the IsSkipped() check.
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return; // no PostgreSQL server for this variant
        state.defaultSettlement = QStringLiteral("01");
        state.priceDecimals = 2;
        lc::test::addPartner(db(), QStringLiteral("P1"), QStringLiteral("甲供货商"), 1);
        lc::test::addPartner(db(), QStringLiteral("D1"), QStringLiteral("乙经销商"), 2);
        lc::test::addWarehouse(db(), QStringLiteral("W1"), QStringLiteral("总仓"));
        for (const char* g : {"G1", "G2", "G3"})
            lc::test::addGoods(db(), QString::fromLatin1(g), QStringLiteral("配件") + QString::fromLatin1(g),
                               {{QStringLiteral("SXBM"), QStringLiteral("P")}, {QStringLiteral("JLDW"), QStringLiteral("个")}});
    }

    std::unique_ptr<BillController> controller(const BillDescriptor& d)
    {
        return std::make_unique<BillController>(db(), state, ui, d);
    }

    // Warehouse, colour and the empty CHKH are the same for all rows, so a line finds its row by
    // the goods alone. Quantity, value and average cost are given separately and need not agree,
    // which lets a test set up a value without quantity.
    void stockRow(const char* goods, const char* qty, const char* amount, const char* cost, const char* supplier = "P1")
    {
        db().insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QStringLiteral("W1")},
                                                    {QStringLiteral("SPBM"), QString::fromLatin1(goods)},
                                                    {QStringLiteral("YSBM"), QStringLiteral("Y1")},
                                                    {QStringLiteral("YSMC"), QStringLiteral("黑")},
                                                    {QStringLiteral("CHKH"), QStringLiteral("")},
                                                    {QStringLiteral("KCSL"), dv(qty)},
                                                    {QStringLiteral("KCJE"), dv(amount)},
                                                    {QStringLiteral("CBJJ"), dv(cost)},
                                                    {QStringLiteral("DWBM"), QString::fromLatin1(supplier)}});
    }

    // KCSL, KCJE, CBJJ of the stock row.
    std::tuple<Decimal, Decimal, Decimal> stock(const char* goods)
    {
        // Warehouse and goods are enough to find the row, as the tests keep at most one per goods.
        db::Query q = db().query(QStringLiteral("select KCSL,KCJE,CBJJ from KC_KCDTB where CKBM='W1' and SPBM=?"),
                                 {QString::fromLatin1(goods)});
        EXPECT_TRUE(q.next()) << goods;
        return {q.decimal(QStringLiteral("KCSL")), q.decimal(QStringLiteral("KCJE")), q.decimal(QStringLiteral("CBJJ"))};
    }

    // Takes the partner as well as the column, because suppliers and dealers are checked on
    // different balances.
    Decimal partnerBalance(const char* partner, const char* column)
    {
        db::Query q = db().query(QStringLiteral("select %1 from BM_WLDW where BM=?").arg(QString::fromLatin1(column)),
                                 {QString::fromLatin1(partner)});
        EXPECT_TRUE(q.next());
        return q.decimal(QString::fromLatin1(column));
    }

    // Fills what the tests need in the header besides the lines. The department is typed here,
    // since this fixture sets no operatorDept in the login.
    static void header(BillDocument& doc, const char* partner)
    {
        doc.setValue(QStringLiteral("DWBM"), QString::fromLatin1(partner));
        doc.setValue(QStringLiteral("BMBM"), QStringLiteral("01"));
        doc.setValue(QStringLiteral("JBRBM"), QStringLiteral("001"));
    }

    // Finds a row by its goods, so the tests need not assume an order of the source list; -1 means
    // the goods are not listed.
    static int sourceRowOf(const RecordSet& source, const char* goods)
    {
        for (int r = 0; r < source.rowCount(); ++r)
            if (source.row(r).text(QStringLiteral("SPBM")) == QLatin1String(goods))
                return r;
        return -1;
    }

    // For numeric fields, as the text is turned into a decimal by dv(). Codes such as the colour
    // or the warehouse are set directly.
    static void line(BillDocument& doc, int row, const char* field, const char* value)
    {
        doc.lines().setValue(row, QString::fromLatin1(field), dv(value));
    }

    // An approved sales issue or purchase receipt with one line.
    void tradeBill(const char* kind, const char* id, const char* partner, const char* goods, const char* qty,
                   const char* price, const char* date, const char* sh = "T")
    {
        // The kind is also the start of the table names. The rows are inserted without a
        // controller, so these bills move neither stock nor partner balance, and the checks can
        // start from zero.
        const QString k = QString::fromLatin1(kind);
        // The time of 15:00 is deliberate data: a bill on the last day of a period lies after that
        // day's midnight and must still be listed.
        db().insertRow(k + QStringLiteral("_ZB"),
                       {{QStringLiteral("ID"), QString::fromLatin1(id)},
                        {QStringLiteral("RQ"), QDateTime(QDate::fromString(QString::fromLatin1(date), Qt::ISODate), QTime(15, 0))},
                        {QStringLiteral("DWBM"), QString::fromLatin1(partner)},
                        {QStringLiteral("SH"), QString::fromLatin1(sh)}});
        // One line per bill, its amount being quantity times price, for example 4 x 50 = 200.
        db().insertRow(k + QStringLiteral("_MX"), {{QStringLiteral("ID"), QString::fromLatin1(id)},
                                                   {QStringLiteral("XH"), 1},
                                                   {QStringLiteral("SPBM"), QString::fromLatin1(goods)},
                                                   {QStringLiteral("SPMC"), QString(QStringLiteral("配件") + QString::fromLatin1(goods))},
                                                   {QStringLiteral("YSBM"), QStringLiteral("Y1")},
                                                   {QStringLiteral("SXBM"), QStringLiteral("P")},
                                                   {QStringLiteral("CHKH"), QStringLiteral("")},
                                                   {QStringLiteral("SL"), dv(qty)},
                                                   {QStringLiteral("DJ"), dv(price)},
                                                   {QStringLiteral("JE"), QVariant::fromValue(dec(qty) * dec(price))}});
    }
};

TEST_P(ProtectionBillsTest, SupplierProtectionWritesStockValueDownAndRaisesTheReceivableExactlyReversibly)
{
    // 3 x 333.33 is 999.99 and not 1000, so value and average differ by a rounding remainder. A
    // reversal that rebuilt the value from the average would lose that cent.
    stockRow("G1", "3", "1000", "333.33");
    stockRow("G2", "0", "50", "20"); // nothing in stock: the value moves, the average stays
    stockRow("G3", "1", "10", "10", "P2"); // another supplier's row is not listed

    auto c = controller(supplierProtectionBill());
    ASSERT_TRUE(c->newBill());
    BillDocument& doc = c->document();
    RecordSet source;
    // The function answers with the text of its refusal, and an empty string means the list was
    // built. Without a partner it cannot know whose stock to list.
    EXPECT_EQ(openPartnerGoodsSource(db(), doc, source, QString(), {}, {}), QStringLiteral("请先填写[供货商]！"));
    header(doc, "P1");
    ASSERT_EQ(openPartnerGoodsSource(db(), doc, source, QString(), {}, {}), QString());
    // G1 and G2 are listed; a quantity of zero does not keep a row out.
    ASSERT_EQ(source.rowCount(), 2);

    // 添加: the stock row's quantity and average cost; the new price is typed.
    ASSERT_TRUE(addSourceLine(doc, source, sourceRowOf(source, "G1")));
    EXPECT_EQ(doc.lines().row(0).decimal(QStringLiteral("YJ")), dec("333.33"));
    // No new price is typed yet, so the whole old price counts as the reduction: 3 x 333.33 =
    // 999.99.
    EXPECT_EQ(doc.lines().row(0).decimal(QStringLiteral("JE")), dec("999.99"));
    // The reduction per unit is the old price less the new one, 333.33 - 332.33 = 1, and the
    // amount follows as 3 x 1 = 3.
    line(doc, 0, "XJ", "332.33");
    EXPECT_EQ(doc.lines().row(0).decimal(QStringLiteral("DJ")), dec("1"));
    EXPECT_EQ(doc.lines().row(0).decimal(QStringLiteral("JE")), dec("3"));
    ASSERT_TRUE(addSourceLine(doc, source, sourceRowOf(source, "G2")));
    EXPECT_EQ(doc.lines().rowCount(), 2);
    // The stock row offers a quantity of zero, so the quantity to be protected is typed.
    line(doc, 1, "SL", "2");
    line(doc, 1, "XJ", "15"); // 20 - 15 = 5 per unit, 10 in all
    // The header sums both lines: 3 + 2 = 5 units and 3 + 10 = 13 in money.
    EXPECT_EQ(doc.header().row(0).decimal(QStringLiteral("ZSL")), dec("5"));
    EXPECT_EQ(doc.header().row(0).decimal(QStringLiteral("ZJE")), dec("13"));
    EXPECT_EQ(doc.header().row(0).decimal(QStringLiteral("YJS")), dec("13"));
    // 5 of the 13 is settled with the bill, which leaves 8 for the supplier's receivable.
    doc.setValue(QStringLiteral("XJS"), dv("5"));
    EXPECT_EQ(doc.settlement()->row(0).decimal(QStringLiteral("JSJE")), dec("5"));

    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    EXPECT_EQ(doc.text(QStringLiteral("ZY")), QStringLiteral("供货商保价[配件G1]"));
    // The value drops by the line amount, 1000 - 3 = 997, and the average is worked out anew as
    // 997 / 3 = 332.33. The quantity is not touched.
    EXPECT_EQ(stock("G1"), std::make_tuple(dec("3"), dec("997"), dec("332.33")));
    // The value falls from 50 to 40, but there is no quantity to divide by, so the average cost
    // stays at 20. The 2 typed on the line does not become stock.
    EXPECT_EQ(stock("G2"), std::make_tuple(dec("0"), dec("40"), dec("20")));
    EXPECT_EQ(partnerBalance("P1", "YINSYE"), dec("8"));
    EXPECT_EQ(db().scalar(QStringLiteral("select WJS from GBD_ZB where ID=?"), {doc.number()}).toString().toDouble(), 8.0);

    ASSERT_TRUE(c->unapprove()) << ui.lastText().toStdString();
    // Adding the 3 back gives 1000, and 1000 / 3 rounds to 333.33 again, so both figures return to
    // where they started.
    EXPECT_EQ(stock("G1"), std::make_tuple(dec("3"), dec("1000"), dec("333.33")));
    EXPECT_EQ(stock("G2"), std::make_tuple(dec("0"), dec("50"), dec("20")));
    EXPECT_EQ(partnerBalance("P1", "YINSYE"), dec("0"));

    // Settled in part by another bill, it can no longer be un-approved.
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    // Imitates a settlement by another bill: 1 moves from the open to the settled part, and their
    // sum stays the same. The controller is not told, so its refusal has to come from the stored
    // header.
    db().exec(QStringLiteral("update GBD_ZB set EJS=EJS+1, WJS=WJS-1 where ID=?"), {doc.number()});
    EXPECT_FALSE(c->unapprove());
    EXPECT_EQ(ui.lastText(), laterSettlementMessage());
    // The refused un-approval must not have restored the stock value before it stopped.
    EXPECT_EQ(stock("G1"), std::make_tuple(dec("3"), dec("997"), dec("332.33")));
}

TEST_P(ProtectionBillsTest, AMissingStockRowRefusesTheWholeApproval)
{
    stockRow("G1", "2", "200", "100");
    auto c = controller(supplierProtectionBill());
    ASSERT_TRUE(c->newBill());
    BillDocument& doc = c->document();
    header(doc, "P1");
    RecordSet source;
    openPartnerGoodsSource(db(), doc, source, QString(), {}, {});
    // G1 is the only goods of this supplier in stock, so it is row 0 of the source.
    ASSERT_TRUE(addSourceLine(doc, source, 0));
    line(doc, 0, "XJ", "90");
    // A second line naming a stock row that is not there (approved last to
    // first, so the first line's row would be written before it).
    const int r = doc.lines().appendRow();
    // fillPartnerGoods brings in the goods but neither colour nor warehouse. Both are typed next,
    // since the save would otherwise refuse the line before the stock is looked at.
    ASSERT_TRUE(fillPartnerGoods(db(), doc, r, QStringLiteral("G3")));
    doc.lines().setValue(r, QStringLiteral("YSBM"), QStringLiteral("Y1"));
    doc.lines().setValue(r, QStringLiteral("CKBM"), QStringLiteral("W1"));
    line(doc, r, "YJ", "10");
    line(doc, r, "XJ", "9");
    doc.setValue(QStringLiteral("XJS"), dv("0"));
    // The save succeeds and the approval fails, so the bill ends up stored with SH at F while
    // stock and balance are as before.
    EXPECT_FALSE(c->approve());
    EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过失败！原因：") + missingStockRowMessage());
    EXPECT_EQ(stock("G1"), std::make_tuple(dec("2"), dec("200"), dec("100")));
    // A missing row is an error and must not be created by the approval.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from KC_KCDTB where SPBM='G3'")).toInt(), 0);
    EXPECT_EQ(partnerBalance("P1", "YINSYE"), dec("0"));
    EXPECT_EQ(db().scalar(QStringLiteral("select SH from GBD_ZB where ID=?"), {doc.number()}).toString(), QStringLiteral("F"));

    // The row deleted after approval refuses the un-approval the same way.
    doc.lines().deleteRow(r);
    // With the faulty line gone, the same document can be approved without being loaded again.
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    db().exec(QStringLiteral("delete from KC_KCDTB where SPBM='G1'"));
    EXPECT_FALSE(c->unapprove());
    EXPECT_EQ(ui.lastText(), QStringLiteral("取消审核失败！原因：") + missingStockRowMessage());
}

TEST_P(ProtectionBillsTest, SaveRefusals)
{
    auto c = controller(supplierProtectionBill());
    ASSERT_TRUE(c->newBill());
    BillDocument& doc = c->document();
    header(doc, "P1");
    EXPECT_FALSE(c->save(true));
    EXPECT_EQ(ui.lastText(), QStringLiteral("还没有填写商品明细呢！"));
    const int r = doc.lines().appendRow();
    ASSERT_TRUE(fillPartnerGoods(db(), doc, r, QStringLiteral("G1")));
    // With no new price typed, one unit is worth the full 10, which is the total the last step
    // compares with.
    line(doc, r, "YJ", "10");
    // The steps build on each other: each one fills the field the refusal before it asked for, so
    // they have to run in this order.
    struct Step {
        const char* field;
        const char* value;
        const char* refusal;
    } steps[] = {
        {"SL", "1", "当前行的[颜色]还没有填写呢！"},
        {"YSBM", "Y1", "当前行的[仓库]还没有填写呢！"},
        {"CKBM", "W1", "[本次现收]不能大于[总合计]！"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.refusal);
        doc.lines().setValue(r, QString::fromLatin1(s.field), QString::fromLatin1(s.value));
        // 11 is more than the total of 10 from the first round on, yet it is reported only in the
        // third, after colour and warehouse are complete. It is typed again in each round because
        // changes to a line can reset the settled part.
        doc.setValue(QStringLiteral("XJS"), dv("11"));
        EXPECT_FALSE(c->save(true));
        EXPECT_EQ(ui.lastText(), QString::fromUtf8(s.refusal));
    }
    // Settling exactly the total is allowed; only more than that is refused.
    doc.setValue(QStringLiteral("XJS"), dv("10"));
    ASSERT_TRUE(c->save(true)) << ui.lastText().toStdString();
    // The test never fills in SKQZ, so the value is the bill's own default: seven days after its
    // date.
    EXPECT_EQ(doc.value(QStringLiteral("SKQZ")).toDateTime(), doc.value(QStringLiteral("RQ")).toDateTime().addDays(7));
}

// The dealer's protection and both rebates: one table.
struct PartnerCase {
    const BillDescriptor& (*bill)();
    const char* partner;
    // The dealer's kinds raise the payable YINFYE, the supplier's rebate the receivable YINSYE.
    const char* balance;
    const char* source; // the trade bill kind the source lists
    const char* perUnitField; // typed per unit: XJ lowers the price, DJ is the rebate
    const char* perUnit;
};

TEST_P(ProtectionBillsTest, DealerProtectionAndRebatesMoveOnlyThePartnerBalance)
{
    // The quantities are chosen so that both sources add up to 6 within March: 4 + 2 for the
    // dealer and 5 + 1 for the supplier. A bill wrongly let in would show at once, as each of the
    // two to be left out has 9.
    tradeBill("XSD", "S1", "D1", "G1", "4", "50", "2024-03-10");
    tradeBill("XSD", "S2", "D1", "G1", "2", "50", "2024-03-31");
    tradeBill("XSD", "S3", "D1", "G1", "9", "50", "2024-04-01"); // after the period
    tradeBill("XSD", "S4", "D1", "G1", "9", "50", "2024-03-11", "F"); // not approved
    tradeBill("RKD", "R1", "P1", "G2", "5", "30", "2024-03-01");
    tradeBill("RKD", "R2", "P1", "G2", "1", "30", "2024-03-31");
    // Both ends belong to the period: one receipt is dated on the first day, and S2 and R2 on the
    // last.
    const QDate from(2024, 3, 1), to(2024, 3, 31);
    const PartnerCase cases[] = {
        {dealerProtectionBill, "D1", "YINFYE", "XSD", "XJ", "45"},
        {supplierRebateBill, "P1", "YINSYE", "RKD", "DJ", "2"},
        {dealerRebateBill, "D1", "YINFYE", "XSD", "DJ", "2"},
    };
    for (const PartnerCase& k : cases) {
        SCOPED_TRACE(k.bill().kind.toStdString());
        auto c = controller(k.bill());
        ASSERT_TRUE(c->newBill());
        BillDocument& doc = c->document();
        header(doc, k.partner);
        RecordSet source;
        ASSERT_EQ(openPartnerGoodsSource(db(), doc, source, QString(), from, to), QString());
        Decimal listed;
        // The quantities are summed instead of counting rows, so the check holds however the
        // source groups the trade lines.
        for (int r = 0; r < source.rowCount(); ++r)
            listed += source.row(r).decimal(QStringLiteral("SL"));
        EXPECT_EQ(listed, dec("6")) << k.source;
        for (int r = 0; r < source.rowCount(); ++r)
            ASSERT_TRUE(addSourceLine(doc, source, r));
        for (int r = 0; r < doc.lines().rowCount(); ++r)
            line(doc, r, k.perUnitField, k.perUnit);
        // 6 units at 5 (50 - 45) or at a rebate of 2.
        const Decimal total = k.perUnitField == QByteArrayView("XJ") ? dec("30") : dec("12");
        EXPECT_EQ(doc.header().row(0).decimal(QStringLiteral("ZJE")), total);
        // 2 is settled at once, so the balance moves by 28 for the protection and by 10 for either
        // rebate.
        doc.setValue(QStringLiteral("XJS"), dv("2"));
        ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
        EXPECT_EQ(partnerBalance(k.partner, k.balance), total - dec("2"));
        ASSERT_TRUE(c->unapprove()) << ui.lastText().toStdString();
        // The return to zero also matters to the next case: the dealer's protection and rebate
        // share one partner and column, and a leftover 28 would turn the expected 10 into 38.
        EXPECT_EQ(partnerBalance(k.partner, k.balance), dec("0"));
    }
    // No stock row was seeded in this test, so a count of zero shows that none of the three kinds
    // wrote one.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from KC_KCDTB")).toInt(), 0);
}

} // namespace

// Supplies the database variants without which the TEST_P bodies would not run.
LC_INSTANTIATE_DB_TESTS(ProtectionBillsTest);
