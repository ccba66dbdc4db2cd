// The stock bills on both databases: loss and overflow posting and reversal
// with their refusals, the transfer's price kinds and both sides, the
// transfer-in confirmation (also from two stations) and the confirmation
// option switched between approval and reversal.
#include "bills/BillController.h"
#include "bills/BillGuards.h"
#include "bills/LineEntry.h"
#include "core/Pickers.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "engines/StockPosting.h"
#include "stock/StockBills.h"
#include "stock/TransferConfirmation.h"
#include "support/SqlitePlans.h"
#include "support/ScriptedInteraction.h"
#include "support/SeedRows.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <atomic>
#include <thread>

using namespace lc;
using namespace lc::bills;
using namespace lc::stock;
using lc::test::dec;
using lc::test::dv;
using lc::test::ScriptedInteraction;

namespace {

// Builds the quoted keys of one bill kind joined by commas, for BSD 'BSD1' up to 'BSD7'. The
// quotes let a test replace a single key without touching another one.
QString allRights(const QString& kind)
{
    QStringList keys;
    for (int i = 1; i <= 7; ++i)
        keys << QStringLiteral("'%1%2'").arg(kind).arg(i);
    return keys.join(QLatin1Char(','));
}

// An operator who holds the seven rights of each of the three bill kinds and may use all three
// warehouses. The tests copy this state and take something away when they need a weaker operator.
LoginState clerk()
{
    LoginState s;
    s.operatorCode = QStringLiteral("001");
    s.operatorName = QStringLiteral("张三");
    s.loginName = QStringLiteral("zs");
    s.stationCode = QStringLiteral("00");
    s.serverToday = QDate(2024, 3, 12);
    s.defaultWarehouse = QStringLiteral("01");
    s.billRights = allRights(QStringLiteral("BSD")) + u',' + allRights(QStringLiteral("BYD")) + u','
                   + allRights(QStringLiteral("DBD"));
    // YJDB is what lets a transfer use another price than the cost; the price kind test clears
    // this list to show the fallback.
    s.otherRights = QStringLiteral("'YJDB','SEE_ALL_DJ'");
    s.warehouseRights = QStringLiteral("'01','02','03'");
    return s;
}

// Each test seeds stock with stockRow, fills a bill through header and line, drives it with a
// controller and compares the stock rows afterwards. Expected amounts follow from the seeded
// figures, so changing a price or a cost here shifts results in several tests.
class StockBillsTest : public lc::test::AccountSetTest {
protected:
    // Controllers work on this very object, not on a copy: a test may switch confirmTransferIn
    // after making a controller, and its next approval follows the new value.
    LoginState state = clerk();
    ScriptedInteraction ui;

    void SetUp() override
    {
        AccountSetTest::SetUp();
        // The base class may have skipped the test, and that does not end this function by itself,
        // so the seeding has to be left out here.
        if (IsSkipped())
            return;
        using lc::test::addGoods;
        lc::test::addWarehouse(db(), QStringLiteral("01"), QStringLiteral("总店"));
        lc::test::addWarehouse(db(), QStringLiteral("02"), QStringLiteral("分店"));
        lc::test::addWarehouse(db(), QStringLiteral("03"), QStringLiteral("三店"));
        lc::test::addColour(db(), QStringLiteral("01"), QStringLiteral("黑色"));
        // An accessory with colour, and a phone with colour and serial.
        addGoods(db(), QStringLiteral("G1"), QStringLiteral("耳机"),
                 {{QStringLiteral("SXBM"), QStringLiteral("P")},
                  {QStringLiteral("JJ"), dv("8")},
                  {QStringLiteral("PFJ"), dv("11")},
                  {QStringLiteral("LSJ"), dv("12")},
                  {QStringLiteral("HYJ"), dv("13")},
                  {QStringLiteral("P1"), dv("14")},
                  {QStringLiteral("P2"), dv("15")},
                  {QStringLiteral("P3"), dv("16")},
                  {QStringLiteral("P4"), dv("17")},
                  {QStringLiteral("P5"), dv("18")}});
        // The serial goods. The purchase price of 1000 is far from the stock cost of 10 that
        // stockRow writes, so a test can tell which of the two a line took.
        addGoods(db(), QStringLiteral("PH"), QStringLiteral("手机"),
                 {{QStringLiteral("SXBM"), QStringLiteral("S")}, {QStringLiteral("JJ"), dv("1000")}});
    }

    std::unique_ptr<BillController> controller(const BillDescriptor& d, LoginState* st = nullptr,
                                               db::Database* on = nullptr)
    {
        // Without a state of its own the controller uses the fixture's, and without a database the
        // fixture's connection. A state passed in must outlive the controller. All controllers
        // made here share ui, so lastText belongs to whichever spoke last.
        return std::make_unique<BillController>(on ? *on : db(), st ? *st : state, ui, d);
    }

    // A stock row of colour 01 at cost 10.
    void stockRow(const char* wh, const char* goods, const char* qty, const char* amount, const char* serial = "")
    {
        // The cost is 10 whatever the amount says. A phone seeded with an amount of 1000 therefore
        // still has a cost of 10, which the loss entry test relies on.
        db().insertRow(QStringLiteral("KC_KCDTB"),
                       {{QStringLiteral("CKBM"), QString::fromLatin1(wh)},
                        {QStringLiteral("SPBM"), QString::fromLatin1(goods)},
                        {QStringLiteral("YSBM"), QStringLiteral("01")},
                        {QStringLiteral("YSMC"), QStringLiteral("黑色")},
                        {QStringLiteral("CHKH"), QString::fromLatin1(serial)},
                        {QStringLiteral("KCSL"), dv(qty)},
                        {QStringLiteral("KCJE"), dv(amount)},
                        {QStringLiteral("CBJJ"), dv("10")},
                        {QStringLiteral("DWBM"), QStringLiteral("S01")},
                        {QStringLiteral("DWMC"), QStringLiteral("甲供货商")}});
    }

    // Quantity and amount of a stock row; nullopt when there is none.
    std::optional<std::pair<Decimal, Decimal>> stock(const char* wh, const char* goods, const char* serial = "")
    {
        // Looks at colour 01 only, so a row of the same goods under another colour stays unseen.
        // An empty serial is compared like any other value and finds the rows stored with an empty
        // text, not those with null.
        db::Query q = db().query(QStringLiteral("select KCSL,KCJE from KC_KCDTB where CKBM=? and SPBM=? and YSBM='01' "
                                                "and CHKH=?"),
                                 {QString::fromLatin1(wh), QString::fromLatin1(goods), QString::fromLatin1(serial)});
        // No row and an emptied row are different results: the first gives nullopt, the second a
        // pair of zeros. The transfer tests use this to tell whether a warehouse ever received the
        // goods.
        if (!q.next())
            return std::nullopt;
        return std::make_pair(q.decimal(QStringLiteral("KCSL")), q.decimal(QStringLiteral("KCJE")));
    }
    QVariant stored(const QString& table, const QString& field, const QString& id)
    {
        // Table and field names cannot be bound as parameters, so they are put into the text, and
        // the callers pass literals. The id is a value and is bound.
        return db().scalar(QStringLiteral("select %1 from %2 where ID=?").arg(field, table), {id});
    }

    // Sets the department and the handler, which saving demands. The warehouse is left to the
    // operator's default, 01, which a new bill takes by itself.
    static void header(BillDocument& doc)
    {
        doc.setValue(QStringLiteral("BMBM"), QStringLiteral("01"));
        doc.setValue(QStringLiteral("JBRBM"), QStringLiteral("001"));
    }
    // Fills row r as if it had been typed. Setting quantity and price makes the document work out
    // the amount, so a test that wants another amount or cost must set it after this call.
    static void line(BillDocument& doc, int r, const char* goods, const char* qty, const char* price,
                     const char* serial = "", const char* attribute = "P")
    {
        RecordSet& l = doc.lines();
        // Appends as many rows as needed to reach r. On a new bill row 0 is there already, so
        // nothing is appended for it.
        while (l.rowCount() <= r)
            l.appendRow();
        l.setValue(r, QStringLiteral("SPBM"), QString::fromLatin1(goods));
        l.setValue(r, QStringLiteral("SPMC"), QString::fromLatin1(goods));
        l.setValue(r, QStringLiteral("SXBM"), QString::fromLatin1(attribute));
        l.setValue(r, QStringLiteral("YSBM"), QStringLiteral("01"));
        l.setValue(r, QStringLiteral("YSMC"), QStringLiteral("黑色"));
        // A line without a serial leaves the field untouched instead of writing an empty text into
        // it.
        if (*serial)
            l.setValue(r, QStringLiteral("CHKH"), QString::fromLatin1(serial));
        l.setValue(r, QStringLiteral("SL"), dv(qty));
        l.setValue(r, QStringLiteral("DJ"), dv(price));
    }
    // A saved transfer from 01 to 02 of `qty` G1 at cost 10.
    QString savedTransfer(BillController& c, const char* qty = "2")
    {
        // EXPECT and not ASSERT, since a fatal assertion may only stand in a function that returns
        // void, and this one returns the bill's number.
        EXPECT_TRUE(c.newBill());
        BillDocument& doc = c.document();
        header(doc);
        doc.setValue(QStringLiteral("DRCKBM"), QStringLiteral("02"));
        line(doc, 0, "G1", qty, "10");
        // The cost is set by hand because the line is not entered through LineEntry, which would
        // take it from the stock. With 2 pieces it makes DBCB 20.
        doc.lines().setValue(0, QStringLiteral("CBJJ"), dv("10"));
        EXPECT_TRUE(c.save(true)) << ui.lastText().toStdString();
        return doc.number();
    }
};

TEST_P(StockBillsTest, LossPostsOutOfStockAndReversalPutsItBack)
{
    stockRow("01", "G1", "5", "50");
    auto c = controller(lossBill());
    ASSERT_TRUE(c->newBill());
    BillDocument& doc = c->document();
    // The new bill has taken the default warehouse and the operator as handler, so both are
    // cleared below to reach their messages.
    EXPECT_EQ(doc.text(QStringLiteral("CKBM")), QStringLiteral("01"));
    EXPECT_EQ(doc.text(QStringLiteral("JBRBM")), QStringLiteral("001"));

    // Header checks in their order, after the warehouse.
    doc.setValue(QStringLiteral("CKBM"), QString());
    doc.setValue(QStringLiteral("JBRBM"), QString());
    // A complete line, so that what refuses the saves below is the header alone. Each field is
    // filled only after its message has been seen, which shows the order: warehouse, department,
    // handler.
    line(doc, 0, "G1", "2", "10");
    EXPECT_FALSE(c->save(true));
    EXPECT_EQ(ui.lastText(), QStringLiteral("还没有填写[仓库]呢！"));
    doc.setValue(QStringLiteral("CKBM"), QStringLiteral("01"));
    EXPECT_FALSE(c->save(true));
    EXPECT_EQ(ui.lastText(), QStringLiteral("还没有填写[部门]呢！"));
    doc.setValue(QStringLiteral("BMBM"), QStringLiteral("01"));
    EXPECT_FALSE(c->save(true));
    EXPECT_EQ(ui.lastText(), QStringLiteral("还没有填写[经办人]呢！"));
    doc.setValue(QStringLiteral("JBRBM"), QStringLiteral("001"));
    doc.lines().setValue(0, QStringLiteral("BSYY"), QStringLiteral("破损"));
    ASSERT_TRUE(c->save(true)) << ui.lastText().toStdString();
    // Saving composes the summary from the bill kind and the goods on the line, and totals the
    // lines: 2 at 10 make 20.
    EXPECT_EQ(doc.text(QStringLiteral("ZY")), QStringLiteral("报损[G1]"));
    EXPECT_EQ(doc.header().row(0).decimal(QStringLiteral("ZJE")), dec("20"));
    // A new line takes the last reason.
    EXPECT_EQ(doc.lines().row(doc.lines().appendRow()).text(QStringLiteral("BSYY")), QStringLiteral("破损"));
    // The appended line served only to show the carried reason. It has no goods and must be gone
    // before the approval.
    doc.lines().deleteRow(1);

    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    // 5 less 2 leaves 3 pieces, and 50 less 20 leaves an amount of 30.
    EXPECT_EQ(stock("01", "G1"), std::make_pair(dec("3"), dec("30")));
    ASSERT_TRUE(c->unapprove()) << ui.lastText().toStdString();
    EXPECT_EQ(stock("01", "G1"), std::make_pair(dec("5"), dec("50")));
    // After the reversal the approver field still holds the operator who took the approval back;
    // it is not emptied.
    EXPECT_EQ(stored(QStringLiteral("BSD_ZB"), QStringLiteral("SHR"), doc.number()).toString(), state.operatorName);

    // More than in stock: refused with the stock before the line, nothing posted.
    doc.lines().setValue(0, QStringLiteral("SL"), dv("6"));
    EXPECT_FALSE(c->approve());
    // The message names the 5 pieces found before the line, not the -1 that would result.
    EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过失败！原因：") + StockPosting::negativeStockMessage(
                                                                     QStringLiteral("审核通过"), {}, dec("5")));
    EXPECT_EQ(stock("01", "G1"), std::make_pair(dec("5"), dec("50")));
    EXPECT_EQ(stored(QStringLiteral("BSD_ZB"), QStringLiteral("SH"), doc.number()).toString(), QStringLiteral("F"));

    // Booked in a voucher: un-approval refused before any posting.
    doc.lines().setValue(0, QStringLiteral("SL"), dv("1"));
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    // Written straight to the table, behind the controller's back. That the un-approval is still
    // refused shows that it looks at the stored bill and not at the copy in memory.
    db().exec(QStringLiteral("update BSD_ZB set PZH='V1' where ID=?"), {doc.number()});
    EXPECT_FALSE(c->unapprove());
    EXPECT_EQ(ui.lastText(), voucherMessage());
    // Still 4 pieces worth 40, the state after approving a loss of 1, so the refused reversal has
    // put nothing back.
    EXPECT_EQ(stock("01", "G1"), std::make_pair(dec("4"), dec("40")));
}

TEST_P(StockBillsTest, OverflowBooksNewSerialsAndRefusesOneHeldTwice)
{
    auto c = controller(overflowBill());
    ASSERT_TRUE(c->newBill());
    BillDocument& doc = c->document();
    header(doc);
    line(doc, 0, "PH", "1", "1000.555", "860000000000001", "S");
    // Approved without a save before it; the approval stores the new bill itself.
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    // The price of 1000.555 is rounded up to 1000.56, both in the amount and in the cost, which is
    // checked below.
    EXPECT_EQ(stock("01", "PH", "860000000000001"), std::make_pair(dec("1"), dec("1000.56")));
    EXPECT_EQ(db().query(QStringLiteral("select RKRQ from KC_KCDTB where CHKH='860000000000001'")).next(), true);
    db::Query q = db().query(QStringLiteral("select RKRQ,CBJJ from KC_KCDTB where CHKH='860000000000001'"));
    ASSERT_TRUE(q.next());
    // The receipt date of the new stock row is the bill's own date.
    EXPECT_EQ(q.dateTime(QStringLiteral("RKRQ")).date(), doc.value(QStringLiteral("RQ")).toDateTime().date());
    EXPECT_EQ(q.decimal(QStringLiteral("CBJJ")), dec("1000.56"));

    // The same serial on a second bill: refused, nothing changes.
    auto second = controller(overflowBill());
    ASSERT_TRUE(second->newBill());
    header(second->document());
    // The price differs from the first bill's on purpose: had the refused line touched the row,
    // its amount would no longer be 1000.56.
    line(second->document(), 0, "PH", "1", "900", "860000000000001", "S");
    EXPECT_FALSE(second->approve());
    EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过失败！原因：当前行商品的串号重复！"));
    EXPECT_EQ(stock("01", "PH", "860000000000001"), std::make_pair(dec("1"), dec("1000.56")));

    // A cost the stock row cannot hold aborts the posting; nothing is stored as 0.
    auto huge = controller(overflowBill());
    ASSERT_TRUE(huge->newBill());
    header(huge->document());
    line(huge->document(), 0, "G1", "0.001", "0");
    // Replaces the amount worked out from price 0. Cost is amount divided by quantity, and
    // 99999999 over 0.001 gives 99999999000, the figure in the message.
    huge->document().lines().setValue(0, QStringLiteral("JE"), dv("99999999"));
    EXPECT_FALSE(huge->approve());
    EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过失败！原因：") + StockPosting::costRangeMessage(dec("99999999000")));
    // Not even an empty row is left behind by the posting that was given up.
    EXPECT_FALSE(stock("01", "G1").has_value());

    // Reversal takes the serial out again.
    ASSERT_TRUE(c->unapprove()) << ui.lastText().toStdString();
    // The row of a serial that has gone stays in the table with quantity and amount 0.
    EXPECT_EQ(stock("01", "PH", "860000000000001"), std::make_pair(dec("0"), dec("0")));
}

// A serial is in stock once over every warehouse and colour: a transfer
// may not bring it into a warehouse that already holds it under another
// colour, and a loss is not undone while the lost phone is in stock again.
TEST_P(StockBillsTest, SerialsMoveOnlyWhereTheyAreNotInStockAlready)
{
    stockRow("01", "PH", "1", "1000", "SN1");
    // Inserted by hand, because stockRow can only write colour 01. The same serial now stands in
    // warehouse 02 under colour 02, so a search by the line's own colour would not find it.
    db().insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QStringLiteral("02")},
                                                {QStringLiteral("SPBM"), QStringLiteral("PH")},
                                                {QStringLiteral("YSBM"), QStringLiteral("02")},
                                                {QStringLiteral("CHKH"), QStringLiteral("SN1")},
                                                {QStringLiteral("KCSL"), dv("1")},
                                                {QStringLiteral("KCJE"), dv("1000")}});
    auto t = controller(transferBill());
    ASSERT_TRUE(t->newBill());
    header(t->document());
    t->document().setValue(QStringLiteral("DRCKBM"), QStringLiteral("02"));
    line(t->document(), 0, "PH", "1", "1000", "SN1", "S");
    t->document().lines().setValue(0, QStringLiteral("CBJJ"), dv("1000"));
    EXPECT_FALSE(t->approve());
    EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过失败！原因：当前行商品的串号重复！"));
    // The sending side is whole as well: a refusal on the receiving side leaves no half of the
    // transfer posted.
    EXPECT_EQ(stock("01", "PH", "SN1"), std::make_pair(dec("1"), dec("1000")));

    // Without the second one the transfer goes, and back by its un-approval.
    db().exec(QStringLiteral("delete from KC_KCDTB where CKBM='02'"));
    ASSERT_TRUE(t->approve()) << ui.lastText().toStdString();
    EXPECT_EQ(stock("02", "PH", "SN1"), std::make_pair(dec("1"), dec("1000")));
    ASSERT_TRUE(t->unapprove()) << ui.lastText().toStdString();
    EXPECT_EQ(stock("01", "PH", "SN1"), std::make_pair(dec("1"), dec("1000")));

    // Lost, found again in warehouse 03: the loss cannot be undone.
    auto loss = controller(lossBill());
    ASSERT_TRUE(loss->newBill());
    header(loss->document());
    line(loss->document(), 0, "PH", "1", "1000", "SN1", "S");
    ASSERT_TRUE(loss->approve()) << ui.lastText().toStdString();
    auto found = controller(overflowBill());
    ASSERT_TRUE(found->newBill());
    header(found->document());
    // Overrides the default warehouse, so the phone lost in 01 turns up in 03.
    found->document().setValue(QStringLiteral("CKBM"), QStringLiteral("03"));
    // Typed in small letters and found again below as SN1: a different case does not make it
    // another serial.
    line(found->document(), 0, "PH", "1", "1000", "sn1", "S");
    ASSERT_TRUE(found->approve()) << ui.lastText().toStdString();
    EXPECT_EQ(stock("03", "PH", "SN1"), std::make_pair(dec("1"), dec("1000")));
    // Undoing the loss would put SN1 back into 01 while 03 holds it, so the reversal is refused
    // and the row in 01 stays at 0.
    EXPECT_FALSE(loss->unapprove());
    EXPECT_EQ(ui.lastText(), QStringLiteral("取消审核失败！原因：当前行商品的串号重复！"));
    EXPECT_EQ(stock("01", "PH", "SN1"), std::make_pair(dec("0"), dec("0")));
}

TEST_P(StockBillsTest, TransferPricesByTheNineKinds)
{
    // The ten prices of the goods differ from one another except where the cost is meant, so a
    // wrong field shows up as a wrong number.
    stockRow("01", "G1", "5", "50");
    struct Case {
        const char* kind;
        const char* field;
        const char* price;
    };
    // The last entry is a kind that is not among the nine; it falls back to the cost.
    const Case cases[] = {{"成本价", "CBJJ", "10"}, {"批发价", "PFJ", "11"}, {"零售价", "LSJ", "12"},
                          {"会员价", "HYJ", "13"},  {"售价一", "P1", "14"},  {"售价二", "P2", "15"},
                          {"售价三", "P3", "16"},   {"售价四", "P4", "17"},  {"售价五", "P5", "18"},
                          {"其它", "CBJJ", "10"}};
    auto c = controller(transferBill());
    ASSERT_TRUE(c->newBill());
    BillDocument& doc = c->document();
    doc.setValue(QStringLiteral("DCCKBM"), QStringLiteral("01"));
    // Starts at price 0, so that the first repricing already has to change the line.
    line(doc, 0, "G1", "2", "0");
    doc.lines().setValue(0, QStringLiteral("CBJJ"), dv("10"));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.kind);
        const QString kind = QString::fromUtf8(k.kind);
        EXPECT_EQ(transferPriceField(kind), QString::fromLatin1(k.field));
        repriceTransfer(db(), doc, kind, &ui);
        const RecordRow l = doc.lines().row(0);
        EXPECT_EQ(l.decimal(QStringLiteral("DJ")), dec(k.price));
        // For the retail price: 2 at 12 make 24, the cost share is 2 at 10, which is 20, and the
        // difference is 4. The cost share is the same for every kind, since repricing leaves CBJJ
        // alone.
        EXPECT_EQ(l.decimal(QStringLiteral("JE")), dec(k.price) * dec("2"));
        EXPECT_EQ(l.decimal(QStringLiteral("DBCB")), dec("20"));
        EXPECT_EQ(l.decimal(QStringLiteral("DBCE")), dec(k.price) * dec("2") - dec("20"));
        // With a single line the header's total difference has to equal the line's, which shows
        // that the total follows each repricing.
        EXPECT_EQ(doc.header().row(0).decimal(QStringLiteral("ZCE")), l.decimal(QStringLiteral("DBCE")));
    }
    // Without YJDB every transfer is at cost, whatever was stored.
    EXPECT_EQ(startingPriceKind(state, QStringLiteral("会员价")), QStringLiteral("会员价"));
    LoginState plain = state;
    // Clearing the other rights takes YJDB away, so the stored member price kind is ignored.
    plain.otherRights.clear();
    EXPECT_EQ(startingPriceKind(plain, QStringLiteral("会员价")), costPriceKind());
}

TEST_P(StockBillsTest, TransferPostsBothSidesAndConfirmationPostsTheReceivingOne)
{
    stockRow("01", "G1", "5", "50");
    auto c = controller(transferBill());
    QString no = savedTransfer(*c);
    BillDocument& doc = c->document();
    // A price other than the cost is needed to tell the sides apart: the sending store gives up
    // the cost of 20, the receiving store books 24.
    doc.lines().setValue(0, QStringLiteral("DJ"), dv("12")); // at another price: JE 24, DBCB 20
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    EXPECT_EQ(stock("01", "G1"), std::make_pair(dec("3"), dec("30")));
    EXPECT_EQ(stock("02", "G1"), std::make_pair(dec("2"), dec("24")));
    // Without the confirmation option the transfer counts as received on approval. The flag is set
    // in the table and in the open document alike.
    EXPECT_EQ(stored(QStringLiteral("DBD_ZB"), QStringLiteral("QR"), no).toString(), QStringLiteral("T"));
    EXPECT_EQ(doc.text(QStringLiteral("QR")), QStringLiteral("T"));
    EXPECT_EQ(db().query(QStringLiteral("select DBRQ from KC_KCDTB where CKBM='02'")).next(), true);
    ASSERT_TRUE(c->unapprove()) << ui.lastText().toStdString();
    EXPECT_EQ(stock("01", "G1"), std::make_pair(dec("5"), dec("50")));
    EXPECT_EQ(stock("02", "G1"), std::make_pair(dec("0"), dec("0")));

    // With the confirmation: only the sending side, then the receiving store.
    state.confirmTransferIn = true;
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    EXPECT_EQ(stock("02", "G1"), std::make_pair(dec("0"), dec("0")));
    EXPECT_EQ(stored(QStringLiteral("DBD_ZB"), QStringLiteral("QR"), no).toString(), QStringLiteral("F"));

    RecordSet waiting;
    // The wide dates and the percent sign take date and warehouse out of play, so the list is
    // decided by the bill's state and the operator's warehouses.
    openTransfersToConfirm(db(), state, waiting, {QDate(2000, 1, 1), QDate(2100, 1, 1), QStringLiteral("%"), false});
    ASSERT_EQ(waiting.rowCount(), 1);

    LoginState noOk = state;
    // Exchanges the single key DBD6 and leaves the other transfer rights, so the refusal can only
    // come from the missing confirmation right.
    noOk.billRights.replace(QStringLiteral("'DBD6'"), QStringLiteral("'none'"));
    EXPECT_FALSE(confirmTransfer(db(), noOk, ui, no, true));
    // Saying no to the question ends the confirmation without posting. The later call with yes
    // still succeeds, so nothing was marked in between.
    ui.answerNo();
    EXPECT_FALSE(confirmTransfer(db(), state, ui, no, true));
    ui.answerYes();
    ASSERT_TRUE(confirmTransfer(db(), state, ui, no, true)) << ui.lastText().toStdString();
    EXPECT_EQ(ui.lastText(), QStringLiteral("确认调入成功！"));
    // The receiving store books the 24 of the transfer price, the same as when the approval posts
    // both sides.
    EXPECT_EQ(stock("02", "G1"), std::make_pair(dec("2"), dec("24")));
    EXPECT_EQ(stored(QStringLiteral("DBD_ZB"), QStringLiteral("QRR"), no).toString(), state.operatorName);
    openTransfersToConfirm(db(), state, waiting, {QDate(2000, 1, 1), QDate(2100, 1, 1), QStringLiteral("%"), false});
    EXPECT_EQ(waiting.rowCount(), 0);

    // Confirmed: un-approval refused until the confirmation is cancelled.
    c->loadBill(no);
    EXPECT_FALSE(c->unapprove());
    EXPECT_EQ(ui.lastText(), confirmedMessage(QStringLiteral("确认调入")));
    // The receiving store sold one: the cancellation fails whole.
    db().exec(QStringLiteral("update KC_KCDTB set KCSL=1 where CKBM='02'"));
    ui.answerYes();
    EXPECT_FALSE(confirmTransfer(db(), state, ui, no, false));
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("取消确认失败！原因：取消确认后，调入仓库"))) << ui.lastText().toStdString();
    // Puts the quantity back, so the same cancellation can go through.
    db().exec(QStringLiteral("update KC_KCDTB set KCSL=2 where CKBM='02'"));
    ui.answerYes();
    ASSERT_TRUE(confirmTransfer(db(), state, ui, no, false)) << ui.lastText().toStdString();
    EXPECT_EQ(stock("02", "G1"), std::make_pair(dec("0"), dec("0")));
    // c was last loaded while the transfer was confirmed and is not loaded again here. That it now
    // succeeds shows that the stored flag decides, not the copy in the document.
    ASSERT_TRUE(c->unapprove()) << ui.lastText().toStdString();
    EXPECT_EQ(stock("01", "G1"), std::make_pair(dec("5"), dec("50")));
}

// Once the planner has statistics (ANALYZE, PRAGMA optimize), a saved
// transfer of many phones opened again and approved still seeks the rows it
// reads: no statement reads the stock or the transfers whole, nor builds a
// Bloom filter over them.
TEST_P(StockBillsTest, ATransferOfManyPhonesSeeksItsRowsOnAnAnalysedSet)
{
    if (kind() != db::DbKind::SQLite)
        GTEST_SKIP() << "SQLite's planner";
    // Puts 20000 phones into stock, the even numbers in warehouse 01 and the odd ones in 02.
    // Serials start with 86 and end in 1000000 plus the number.
    db().exec(QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n where i<20000) "
                             "insert into KC_KCDTB(CKBM,SPBM,YSBM,YSMC,CHKH,SXBM,KCSL,KCJE,CBJJ) "
                             "select case when i%2=0 then '01' else '02' end,'PH','01','黑色','86'||(1000000+i),'S',1,"
                             "1000,1000 from n"));
    // Fills the transfer lines with old bills of about a hundred lines each. Their serials start
    // with 85, so they cannot clash with the phones in stock.
    db().exec(QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n where i<20000) "
                             "insert into DBD_MX(ID,XH,SPBM,YSBM,CHKH,SL,DJ,JE) "
                             "select 'OLD'||(i/100),i%100+1,'PH','01','85'||(1000000+i),1,1000,1000 from n"));
    // Has to come after the inserts: the planner's choices then rest on statistics of the full
    // tables, which is the case under test.
    db().exec(QStringLiteral("analyze"));
    auto c = controller(transferBill());
    ASSERT_TRUE(c->newBill());
    BillDocument& doc = c->document();
    header(doc);
    doc.setValue(QStringLiteral("DRCKBM"), QStringLiteral("02"));
    std::vector<QByteArray> serials;
    // Doubling the number keeps it even, so all 300 phones, from 861000002 to 861000600, are in
    // the sending warehouse.
    for (int i = 1; i <= 300; ++i)
        serials.push_back("86" + QByteArray::number(1000000 + 2 * i)); // in 01
    for (int r = 0; r < int(serials.size()); ++r) {
        line(doc, r, "PH", "1", "1000", serials[size_t(r)].constData(), "S");
        doc.lines().setValue(r, QStringLiteral("CBJJ"), dv("1000"));
    }
    ASSERT_TRUE(c->save(true)) << ui.lastText().toStdString();
    const QString no = doc.number();
    // Records only what opening and approving run. The save above is outside, so its statements do
    // not count.
    const QStringList statements = lc::test::sqliteStatementsRun(db(), [&] {
        c->loadBill(no);
        EXPECT_TRUE(c->approve()) << ui.lastText().toStdString();
    });
    // Shows that the approval did its work on all 300 phones before the statements are judged; the
    // seeding made no row with quantity 0.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from KC_KCDTB where CKBM='01' and KCSL=0")).toInt(), 300);
    // The expected result is an empty list: no recorded statement may read one of the three tables
    // whole.
    EXPECT_EQ(lc::test::sqliteWholeTableReads(db(), statements,
                                              {QStringLiteral("KC_KCDTB"), QStringLiteral("DBD_MX"), QStringLiteral("DBD_ZB")}),
              QStringList());
}

// The approval makes a line's two movements from its own texts, also where
// a line repeats the texts of the line before, changes them or leaves one
// empty: the receiving rows it creates are those the confirmation (which
// makes each movement on its own) creates from the same lines.
TEST_P(StockBillsTest, TransferApprovalPostsEachLinesOwnTextsAsTheConfirmationDoes)
{
    lc::test::addColour(db(), QStringLiteral("02"), QStringLiteral("白色"));
    struct Line {
        const char* goods;
        const char* colour;
        const char* colourName;
        const char* serial;
        const char* supplier; // DWBM and DWMC; nullptr: none
        const char* supplierName;
        int receiptDay; // RKRQ in January 2024; 0: none
    };
    // Each line differs from its predecessor in a way that would show a text carried over by
    // mistake: the same goods again without a receipt date, a new serial and supplier, no supplier
    // after one, and a name with accented letters.
    const Line lines[] = {
        {"G1", "01", "黑色", "", "S01", "甲供货商", 5},
        {"G1", "01", "黑色", "", "S01", "甲供货商", 0},          // the line before's texts again
        {"PH", "01", "黑色", "861234567890001", "S02", "乙供货商（深圳）有限公司", 6},
        {"PH", "02", "白色", "861234567890002", nullptr, nullptr, 7}, // no supplier after one
        {"PH", "02", "白色", "861234567890003", "S02", "Café Zürich", 0},
    };
    for (const Line& l : lines) {
        // Compared by address to skip exactly the second entry. The two G1 lines draw on one stock
        // row, which is why that row is seeded with 2 pieces worth 20.
        if (&l == &lines[1])
            continue; // the stock row of the line before
        db().insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QStringLiteral("01")},
                                                    {QStringLiteral("SPBM"), QString::fromLatin1(l.goods)},
                                                    {QStringLiteral("YSBM"), QString::fromLatin1(l.colour)},
                                                    {QStringLiteral("YSMC"), QString::fromUtf8(l.colourName)},
                                                    {QStringLiteral("CHKH"), QString::fromLatin1(l.serial)},
                                                    {QStringLiteral("KCSL"), dv(*l.serial ? "1" : "2")},
                                                    {QStringLiteral("KCJE"), dv(*l.serial ? "10" : "20")},
                                                    {QStringLiteral("CBJJ"), dv("10")}});
    }
    auto c = controller(transferBill());
    ASSERT_TRUE(c->newBill());
    BillDocument& doc = c->document();
    header(doc);
    doc.setValue(QStringLiteral("DRCKBM"), QStringLiteral("02"));
    RecordSet& set = doc.lines();
    for (int r = 0; r < int(std::size(lines)); ++r) {
        const Line& l = lines[r];
        // Price 12 against cost 10, so the receiving amounts differ from the sending ones.
        line(doc, r, l.goods, "1", "12", l.serial, *l.serial ? "S" : "P");
        set.setValue(r, QStringLiteral("YSBM"), QString::fromLatin1(l.colour));
        set.setValue(r, QStringLiteral("YSMC"), QString::fromUtf8(l.colourName));
        set.setValue(r, QStringLiteral("CBJJ"), dv("10"));
        // Missing values are left unset and not written as empty text, since a field that was
        // never filled is one of the cases to compare.
        if (l.supplier) {
            set.setValue(r, QStringLiteral("DWBM"), QString::fromLatin1(l.supplier));
            set.setValue(r, QStringLiteral("DWMC"), QString::fromUtf8(l.supplierName));
        }
        if (l.receiptDay)
            set.setValue(r, QStringLiteral("RKRQ"), QDateTime(QDate(2024, 1, l.receiptDay), QTime(9, 30)));
    }
    ASSERT_TRUE(c->save(true)) << ui.lastText().toStdString();
    const QString no = doc.number();
    // The order makes two results comparable row by row: G1 first, then PH in colour 01, then the
    // two white phones by serial. The checks at the end count on this order and on the column
    // positions.
    const QString rowsSql = QStringLiteral(
        "select SPBM,YSBM,CHKH,YSMC,KCSL,KCJE,SXBM,CBJJ,RKRQ,DBRQ,DWBM,DWMC from KC_KCDTB where CKBM=? "
        "order by SPBM,YSBM,CHKH");
    auto rowsAt = [&](const char* wh) {
        QList<QVariantList> out;
        db::Query q = db().query(rowsSql, {QString::fromLatin1(wh)});
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.columnCount(); ++i)
                row << q.value(i);
            out << row;
        }
        return out;
    };

    // Each movement made on its own: approved with the confirmation, then confirmed.
    state.confirmTransferIn = true;
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    ui.answerYes();
    ASSERT_TRUE(confirmTransfer(db(), state, ui, no, true)) << ui.lastText().toStdString();
    const QList<QVariantList> confirmed = rowsAt("02"), sentConfirmed = rowsAt("01");
    // Five lines make four rows, because both G1 lines fall on the same warehouse, goods, colour
    // and empty serial.
    ASSERT_EQ(confirmed.size(), 4); // G1 once, each serial once
    ui.answerYes();
    ASSERT_TRUE(confirmTransfer(db(), state, ui, no, false)) << ui.lastText().toStdString();
    ASSERT_TRUE(c->unapprove()) << ui.lastText().toStdString();
    // The reversal leaves emptied rows in 02. With them in place the next approval would update
    // rows and not create them, and their texts would come from the first pass.
    db().exec(QStringLiteral("delete from KC_KCDTB where CKBM='02'"));

    // Both sides in the approval: the same rows, created anew.
    state.confirmTransferIn = false;
    // Loaded again because confirming and cancelling wrote to the stored bill and not to this
    // document.
    c->loadBill(no);
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    EXPECT_EQ(rowsAt("02"), confirmed);
    EXPECT_EQ(rowsAt("01"), sentConfirmed);
    const QList<QVariantList> received = rowsAt("02");
    ASSERT_EQ(received.size(), 4);
    // The comparison alone would also pass if both ways were wrong alike, so some values are
    // checked directly: G1 merged to 2 pieces, the white colour name, and the supplier name with
    // its accents intact.
    EXPECT_EQ(received.at(0).at(0).toString(), QStringLiteral("G1"));
    EXPECT_EQ(Decimal::fromVariant(received.at(0).at(4)), dec("2"));
    EXPECT_EQ(received.at(0).at(11).toString(), QStringLiteral("甲供货商"));
    EXPECT_EQ(received.at(2).at(3).toString(), QStringLiteral("白色"));
    EXPECT_EQ(received.at(3).at(11).toString(), QStringLiteral("Café Zürich"));
}

TEST_P(StockBillsTest, TwoStationsConfirmingOneTransferPostItOnce)
{
    stockRow("01", "G1", "5", "50");
    state.confirmTransferIn = true;
    auto c = controller(transferBill());
    const QString no = savedTransfer(*c);
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    // The second station: its own connection to the same account set and its own answers and
    // messages.
    db::Database other(set->spec());
    other.open();
    ScriptedInteraction otherUi;
    ui.answerYes();
    otherUi.answerYes();
    ASSERT_TRUE(confirmTransfer(db(), state, ui, no, true)) << ui.lastText().toStdString();
    // Station two also wants to confirm, but the transfer is already received. The stock stays at
    // 2 pieces worth 20; a second posting would have made it 4 and 40.
    EXPECT_FALSE(confirmTransfer(other, state, otherUi, no, true));
    EXPECT_TRUE(otherUi.lastText().startsWith(QStringLiteral("确认调入失败！原因："))) << otherUi.lastText().toStdString();
    EXPECT_EQ(stock("02", "G1"), std::make_pair(dec("2"), dec("20")));

    // Both stations press "取消确认" at the same moment: one takes it back.
    std::atomic<int> cancelled{0};
    auto station = [&]() {
        // Each thread opens a connection and scripts its own yes, so neither waits on the other's
        // objects and the two meet only in the database.
        db::Database own(set->spec());
        own.open();
        ScriptedInteraction local;
        local.answerYes();
        if (confirmTransfer(own, state, local, no, false))
            ++cancelled;
    };
    std::thread a(station), b(station);
    a.join();
    b.join();
    // Exactly one may succeed. Two would take the goods out of the receiving store twice, none
    // would leave the transfer confirmed.
    EXPECT_EQ(cancelled.load(), 1);
    EXPECT_EQ(stock("02", "G1"), std::make_pair(dec("0"), dec("0")));
    // Cancelling the confirmation concerns the receiving side only: the bill is still approved and
    // the sent 2 pieces stay out of 01.
    EXPECT_EQ(stock("01", "G1"), std::make_pair(dec("3"), dec("30")));
}

TEST_P(StockBillsTest, ReversalFollowsTheBillsOwnConfirmationNotTheOption)
{
    stockRow("01", "G1", "5", "50");
    // Approved while a confirmation was required, never confirmed, option
    // switched off: the reversal takes nothing out of the receiving store.
    state.confirmTransferIn = true;
    auto c = controller(transferBill());
    savedTransfer(*c);
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    // With the option off, a new approval would post both sides. This bill was approved for the
    // sending side alone, and its reversal has to match that.
    state.confirmTransferIn = false;
    ASSERT_TRUE(c->unapprove()) << ui.lastText().toStdString();
    EXPECT_EQ(stock("01", "G1"), std::make_pair(dec("5"), dec("50")));
    // Nullopt and not a pair of zeros: no row for the goods was ever made in 02, neither by the
    // approval nor by the reversal.
    EXPECT_EQ(stock("02", "G1"), std::nullopt);

    // Approved without confirmation (received at once), option switched on:
    // the confirmation must be cancelled first, then the reversal moves the
    // sending side only.
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    EXPECT_EQ(stock("02", "G1"), std::make_pair(dec("2"), dec("20")));
    state.confirmTransferIn = true;
    // The goods were received at the approval, so the bill counts as confirmed although nobody
    // pressed the confirmation.
    EXPECT_FALSE(c->unapprove());
    EXPECT_EQ(ui.lastText(), confirmedMessage(QStringLiteral("确认调入")));
    ui.answerYes();
    ASSERT_TRUE(confirmTransfer(db(), state, ui, c->document().number(), false)) << ui.lastText().toStdString();
    c->loadBill(c->document().number());
    ASSERT_TRUE(c->unapprove()) << ui.lastText().toStdString();
    EXPECT_EQ(stock("01", "G1"), std::make_pair(dec("5"), dec("50")));
    // Here the row exists and is emptied, since the goods did arrive in 02 before the confirmation
    // was cancelled.
    EXPECT_EQ(stock("02", "G1"), std::make_pair(dec("0"), dec("0")));
}

TEST_P(StockBillsTest, ConfirmationListKeepsToTheOperatorsWarehouses)
{
    stockRow("01", "G1", "9", "90");
    state.confirmTransferIn = true;
    // Makes and approves a transfer of one piece out of 01 and returns its number. The approval
    // posts only the sending side, as the option is on, so the bill stays waiting for its
    // confirmation.
    auto approvedTransferTo = [&](const char* to) {
        auto c = controller(transferBill());
        EXPECT_TRUE(c->newBill());
        header(c->document());
        c->document().setValue(QStringLiteral("DRCKBM"), QString::fromLatin1(to));
        line(c->document(), 0, "G1", "1", "10");
        EXPECT_TRUE(c->approve()) << ui.lastText().toStdString();
        return c->document().number();
    };
    approvedTransferTo("02");
    approvedTransferTo("03");
    LoginState store2 = state;
    // An operator with warehouse 02 alone, who must not see the transfer to 03 even when asking
    // for it by code.
    store2.warehouseRights = QStringLiteral("'02'");
    RecordSet list;
    const QDate from(2000, 1, 1), to(2100, 1, 1);
    struct Case {
        const char* name;
        LoginState* who;
        const char* warehouse;
        int rows;
    };
    // The warehouse filter is a prefix: 0 finds both 02 and 03. The operator's rights cut the
    // result further, so 03 gives nothing to the operator of 02. The underscore finds nothing,
    // while as a wildcard it would have matched both codes.
    const Case cases[] = {{"all of mine", &state, "%", 2},
                          {"prefix", &state, "0", 2},
                          {"one warehouse", &state, "03", 1},
                          {"rights: only 02", &store2, "%", 1},
                          {"rights with a prefix", &store2, "03", 0},
                          {"prefix is literal", &state, "_", 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        openTransfersToConfirm(db(), *k.who, list, {from, to, QString::fromLatin1(k.warehouse), false});
        EXPECT_EQ(list.rowCount(), k.rows);
    }
}

TEST_P(StockBillsTest, StoredBillWithoutTheAddRightIsReadOnly)
{
    stockRow("01", "G1", "5", "50");
    auto c = controller(lossBill());
    ASSERT_TRUE(c->newBill());
    header(c->document());
    line(c->document(), 0, "G1", "1", "10");
    ASSERT_TRUE(c->save(true));
    const QString no = c->document().number();

    LoginState viewer = state;
    // Takes away BSD2, the right to add, and keeps the rest, so the bill can still be opened.
    viewer.billRights.replace(QStringLiteral("'BSD2'"), QStringLiteral("'none'"));
    auto v = controller(lossBill(), &viewer);
    v->loadBill(no);
    ASSERT_TRUE(v->document().isOpen());
    EXPECT_TRUE(v->readOnly());
    // A save is refused with a message that names the missing right, even though the operator
    // could open the bill.
    EXPECT_FALSE(v->save(false));
    EXPECT_TRUE(ui.lastText().contains(QStringLiteral("新增权"))) << ui.lastText().toStdString();
    // Makes the stored quantity differ from the 1 in the viewer's open copy. If the export saved
    // on its way, the 3 would be overwritten.
    db().exec(QStringLiteral("update BSD_MX set SL=3 where ID=?"), {no});
    EXPECT_TRUE(v->prepareExport()); // nothing saved on the way
    EXPECT_EQ(Decimal::fromVariant(stored(QStringLiteral("BSD_MX"), QStringLiteral("SL"), no)), dec("3"));
    // Being read-only comes from the operator's rights and not from the bill: the same bill stays
    // open for editing in the other controller.
    EXPECT_FALSE(c->readOnly());
}

TEST_P(StockBillsTest, CopiedTransferLineWithoutCostTakesTheSendingStockCost)
{
    stockRow("01", "G1", "5", "50");
    auto c = controller(transferBill());
    ASSERT_TRUE(c->newBill());
    BillDocument& doc = c->document();
    // The sending warehouse decides which stock row gives the cost, so it is set before the lines
    // are derived.
    doc.setValue(QStringLiteral("DCCKBM"), QStringLiteral("01"));
    line(doc, 0, "G1", "2", "0");
    line(doc, 1, "PH", "1", "0", "", "S");
    RecordSet source;
    // A source row with a price and an amount but no cost column, as when a bill without costs is
    // copied.
    source.open(db(), QStringLiteral("select 5 as DJ, 10 as JE"));
    const LineDerivation atCost = transferCopyDerivation(db(), costPriceKind(), false);
    atCost(doc, 0, source.row(0));
    atCost(doc, 1, source.row(0));
    // Both lines show where the cost comes from: G1 takes the stock's 10 and not its purchase
    // price of 8, while PH has no stock row and falls back to its purchase price of 1000.
    EXPECT_EQ(doc.lines().row(0).decimal(QStringLiteral("CBJJ")), dec("10")); // the stock cost
    EXPECT_EQ(doc.lines().row(0).decimal(QStringLiteral("DJ")), dec("10"));
    EXPECT_EQ(doc.lines().row(1).decimal(QStringLiteral("CBJJ")), dec("1000")); // no stock: JJ
    const LineDerivation retail = transferCopyDerivation(db(), QStringLiteral("零售价"), false);
    retail(doc, 0, source.row(0));
    EXPECT_EQ(doc.lines().row(0).decimal(QStringLiteral("DJ")), dec("12"));
    // At retail 2 pieces make 24 against a cost of 20, so the difference is 4. The cost was
    // settled by the first derivation and stays at 10.
    EXPECT_EQ(doc.lines().row(0).decimal(QStringLiteral("DBCE")), dec("4"));
}

TEST_P(StockBillsTest, LossReasonsAreTypedByCodeNameOrInitialsOrKeptAsTyped)
{
    // The initials share the ending PS, so typing PS fits both reasons and cannot be decided
    // without asking.
    for (const auto& [bm, mc, jp] : {std::tuple{"01", "屏幕破损", "PMPS"}, {"02", "包装破损", "BZPS"}})
        db().insertRow(QStringLiteral("BM_BSYY"), {{QStringLiteral("BM"), QString::fromLatin1(bm)},
                                                   {QStringLiteral("MC"), QString::fromUtf8(mc)},
                                                   {QStringLiteral("JP"), QString::fromLatin1(jp)}});
    auto c = controller(lossBill());
    ASSERT_TRUE(c->newBill());
    BillDocument& doc = c->document();
    const PickerContext ctx{db(), state, ui, nullptr};
    QString asked;
    // Replaces the picker window by a function that notes its title and filter text and chooses
    // the second reason. It is registered globally and refers to the local variable asked, so it
    // is cleared at the end of the test.
    PickerWindows::global().code = [&](const PickerContext&, const CodeRequest& r) -> std::optional<CodeChoice> {
        asked = r.title + u'/' + r.filterText;
        return CodeChoice{QStringLiteral("02"), QStringLiteral("包装破损")};
    };
    struct Case {
        const char* typed;
        const char* stored;
        const char* picker; // what the picker was asked, empty: not opened
    };
    // A code or the full initials, in small letters too, give the reason's name without asking. PS
    // is ambiguous and opens the picker. A text that fits nothing is kept as typed, and the
    // underscore is an ordinary character, not a wildcard that fits everything.
    const Case cases[] = {{"01", "屏幕破损", ""},
                          {"pmps", "屏幕破损", ""},
                          {"PS", "包装破损", "报损原因/PS"},
                          {"进水", "进水", ""},
                          {"_", "_", ""}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed);
        // Emptied before each case, so that a picker opened for an earlier one is not taken for
        // this one.
        asked.clear();
        ASSERT_TRUE(enterLossReason(ctx, doc, 0, QString::fromUtf8(k.typed)));
        EXPECT_EQ(doc.lines().row(0).text(QStringLiteral("BSYY")), QString::fromUtf8(k.stored));
        EXPECT_EQ(asked, QString::fromUtf8(k.picker));
    }
    // A new line takes the last reason.
    const int r = doc.lines().appendRow();
    EXPECT_EQ(doc.lines().row(r).text(QStringLiteral("BSYY")), QStringLiteral("_"));
    PickerWindows::global().clear();
}

TEST_P(StockBillsTest, TransferLinesTakeTheSendingStockAndThePriceKind)
{
    // Written by hand since stockRow fixes the cost at 10 and sets no receipt date. 5 pieces worth
    // 45 have a cost of 9, apart from the goods' purchase price of 8.
    db().insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QStringLiteral("01")},
                                                {QStringLiteral("SPBM"), QStringLiteral("G1")},
                                                {QStringLiteral("YSBM"), QStringLiteral("01")},
                                                {QStringLiteral("YSMC"), QStringLiteral("黑色")},
                                                {QStringLiteral("CHKH"), QString::fromLatin1("")},
                                                {QStringLiteral("KCSL"), dv("5")},
                                                {QStringLiteral("KCJE"), dv("45")},
                                                {QStringLiteral("CBJJ"), dv("9")},
                                                {QStringLiteral("RKRQ"), QDateTime(QDate(2024, 1, 5), QTime(0, 0))},
                                                {QStringLiteral("DWBM"), QStringLiteral("S01")},
                                                {QStringLiteral("DWMC"), QStringLiteral("甲供货商")}});
    stockRow("02", "PH", "1", "1000", "860000000000009");
    auto c = controller(transferBill());
    ASSERT_TRUE(c->newBill());
    BillDocument& doc = c->document();
    LineEntry e(db(), state, ui, doc);
    // At cost: price and cost from the single stock row, with its origin.
    ASSERT_TRUE(e.enterGoods(0, QStringLiteral("G1"), EntryBy::Typed));
    RecordRow l = doc.lines().row(0);
    EXPECT_EQ(l.decimal(QStringLiteral("DJ")), dec("9"));
    EXPECT_EQ(l.decimal(QStringLiteral("CBJJ")), dec("9"));
    EXPECT_EQ(l.text(QStringLiteral("DWBM")), QStringLiteral("S01"));
    EXPECT_EQ(l.value(QStringLiteral("RKRQ")).toDateTime().date(), QDate(2024, 1, 5));
    // At the member price: DJ from the goods, the cost beside it.
    e.setSalePriceColumn(transferSaleColumn(QStringLiteral("会员价")));
    const int r = doc.lines().appendRow();
    ASSERT_TRUE(e.enterGoods(r, QStringLiteral("G1"), EntryBy::Typed));
    l = doc.lines().row(r);
    EXPECT_EQ(l.decimal(QStringLiteral("DJ")), dec("13"));
    EXPECT_EQ(l.decimal(QStringLiteral("CBJJ")), dec("9"));
    // One piece: the price of 13 less the cost of 9 gives 4.
    EXPECT_EQ(l.decimal(QStringLiteral("DBCE")), dec("4"));
    // A serial held by another warehouse is named as such.
    EXPECT_FALSE(e.scan(-1, QStringLiteral("860000000000009")));
    EXPECT_EQ(ui.lastText(), QStringLiteral("该[串号卡号]对应的商品不在当前[调出仓库]中！"));
    EXPECT_FALSE(e.scan(-1, QStringLiteral("869999999999999")));
    EXPECT_EQ(ui.lastText(), QStringLiteral("该[串号卡号]在库存中不存在！"));
    // Without a sending warehouse there is no stock to search, so even goods that are already on
    // the line are refused.
    doc.setValue(QStringLiteral("DCCKBM"), QString());
    EXPECT_FALSE(e.enterGoods(r, QStringLiteral("G1"), EntryBy::Typed));
    EXPECT_EQ(ui.lastText(), QStringLiteral("请先填写[调出仓库]！"));
}

// The posting walks the lines from the last to the first into one row per
// key: the refusal names the stock before the failing line (in plain number
// form), and nothing stays posted; a loss with negative stock allowed makes
// a row of its own with no cost; a reversal gives an emptied row the line's
// price back as its cost.
TEST_P(StockBillsTest, PostingWalksTheLinesBackwardsIntoOneRowPerKey)
{
    // 2.5 pieces against lines of 1 and 2.5, together 3.5: each line alone would fit, both do not.
    stockRow("01", "G1", "2.5", "25");
    auto c = controller(lossBill());
    ASSERT_TRUE(c->newBill());
    BillDocument& doc = c->document();
    header(doc);
    line(doc, 0, "G1", "1", "10");
    line(doc, 1, "G1", "2.5", "10");
    EXPECT_FALSE(c->approve());
    // The last line took the 2.5; the first found 0 before it.
    EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过失败！原因：审核通过后，当前行商品的库存数量(0)将为负数！"));
    EXPECT_EQ(stock("01", "G1"), std::make_pair(dec("2.5"), dec("25")));
    EXPECT_EQ(stored(QStringLiteral("BSD_ZB"), QStringLiteral("SH"), doc.number()).toString(), QStringLiteral("F"));

    // Row 1 moves up to row 0, and a single line of 3 now meets the 2.5 in stock. The number
    // appears without trailing zeros.
    doc.lines().deleteRow(0);
    doc.lines().setValue(0, QStringLiteral("SL"), dv("3"));
    EXPECT_FALSE(c->approve());
    EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过失败！原因：审核通过后，当前行商品的库存数量(2.5)将为负数！"));

    // The whole stock out, then back: the emptied row gets the price again.
    doc.lines().setValue(0, QStringLiteral("SL"), dv("2.5"));
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    // Quantity and amount go to 0 together. A cost can no longer be worked out by dividing them,
    // which is why the row holds on to the old one.
    EXPECT_EQ(stock("01", "G1"), std::make_pair(dec("0"), dec("0")));
    // Stock at 0: the cost keeps its former value.
    EXPECT_EQ(db().scalar(QStringLiteral("select CBJJ from KC_KCDTB where SPBM='G1'")).toDouble(), 10.0);
    // Wipes the kept cost, so the 10 found after the reversal can only have come from the line's
    // price.
    db().exec(QStringLiteral("update KC_KCDTB set CBJJ=0 where SPBM='G1'"));
    ASSERT_TRUE(c->unapprove()) << ui.lastText().toStdString();
    EXPECT_EQ(stock("01", "G1"), std::make_pair(dec("2.5"), dec("25")));
    EXPECT_EQ(db().scalar(QStringLiteral("select CBJJ from KC_KCDTB where SPBM='G1'")).toDouble(), 10.0);

    // Negative stock allowed: a loss of goods never in stock makes its row.
    LoginState loose = state;
    loose.allowNegativeStock = true;
    auto n = controller(lossBill(), &loose);
    ASSERT_TRUE(n->newBill());
    header(n->document());
    // No stock row for G1 exists in 02, so the posting has to create it. 1 piece at 8 leaves -1
    // and -8.
    n->document().setValue(QStringLiteral("CKBM"), QStringLiteral("02"));
    line(n->document(), 0, "G1", "1", "8");
    ASSERT_TRUE(n->approve()) << ui.lastText().toStdString();
    EXPECT_EQ(stock("02", "G1"), std::make_pair(dec("-1"), dec("-8")));
    const QVariant cost = db().scalar(QStringLiteral("select CBJJ from KC_KCDTB where CKBM='02' and SPBM='G1'"));
    // Null and 0 both pass, since either means that the row has no cost.
    EXPECT_TRUE(cost.isNull() || Decimal::fromVariant(cost).isZero()) << cost.toString().toStdString();
}

// Line entry of a loss bill: the warehouse's stock decides what is found and
// at what cost; a serial scanned first fills the line from stock in the bill's
// warehouse only; fee goods and serials out of stock are refused.
TEST_P(StockBillsTest, LossLinesComeFromTheWarehousesStock)
{
    using lc::test::addGoods;
    // Goods of attribute F are the fees that a loss bill must refuse.
    addGoods(db(), QStringLiteral("FEE"), QStringLiteral("工时费"), {{QStringLiteral("SXBM"), QStringLiteral("F")}});
    addGoods(db(), QStringLiteral("G2"), QStringLiteral("数据线"),
             {{QStringLiteral("SXBM"), QStringLiteral("S")}, {QStringLiteral("JJ"), dv("6")},
              {QStringLiteral("TM"), QStringLiteral("6901234567890")}});
    db().exec(QStringLiteral("update BM_SP set TM='6900000000001' where BM='G1'"));
    stockRow("01", "G1", "3", "36");
    // Moves the cost to 12, in step with 3 pieces worth 36 and apart from the purchase price of 8,
    // so the line's price tells its source.
    db().exec(QStringLiteral("update KC_KCDTB set CBJJ=12 where SPBM='G1'"));
    stockRow("01", "G2", "1", "7");
    // A second row of G2, without colour and at cost 7. With the coloured row at 10 the goods
    // alone no longer point to a single stock row.
    db().insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QStringLiteral("01")},
                                                {QStringLiteral("SPBM"), QStringLiteral("G2")},
                                                {QStringLiteral("YSBM"), QStringLiteral("")},
                                                {QStringLiteral("YSMC"), QStringLiteral("")},
                                                {QStringLiteral("CHKH"), QStringLiteral("")},
                                                {QStringLiteral("KCSL"), dv("1")},
                                                {QStringLiteral("KCJE"), dv("7")},
                                                {QStringLiteral("CBJJ"), dv("7")}});
    // Three phones for three outcomes: in stock in the bill's warehouse, in stock elsewhere, and
    // in this warehouse with quantity 0.
    stockRow("01", "PH", "1", "1000", "860000000000001");
    stockRow("02", "PH", "1", "1000", "860000000000002");
    stockRow("01", "PH", "0", "0", "860000000000003");

    auto c = controller(lossBill());
    ASSERT_TRUE(c->newBill());
    BillDocument& doc = c->document();
    header(doc);
    LineEntry e(db(), state, ui, doc);
    RecordSet& l = doc.lines();
    // Reads the row anew on each call, so the checks see the line as the last entry left it.
    const auto row = [&l](int r) { return l.row(r); };

    // One stock row: colour, serial and cost at once (by barcode here).
    ASSERT_TRUE(e.enterGoods(0, QStringLiteral("6900000000001"), EntryBy::Typed)) << ui.lastText().toStdString();
    EXPECT_EQ(row(0).text(QStringLiteral("SPBM")), QStringLiteral("G1"));
    EXPECT_EQ(row(0).text(QStringLiteral("YSBM")), QStringLiteral("01"));
    EXPECT_EQ(row(0).decimal(QStringLiteral("DJ")), dec("12"));
    EXPECT_EQ(row(0).decimal(QStringLiteral("JE")), dec("12"));
    // Two stock rows: no colour, the purchase price until a colour gives
    // the colour's cost.
    const int r1 = l.appendRow();
    ASSERT_TRUE(e.enterGoods(r1, QStringLiteral("G2"), EntryBy::Typed)) << ui.lastText().toStdString();
    // Colour stays empty because neither row may be guessed. The price is the purchase price of 6
    // and neither of the two stock costs, 10 and 7.
    EXPECT_EQ(row(r1).text(QStringLiteral("YSBM")), QString());
    EXPECT_EQ(row(r1).decimal(QStringLiteral("DJ")), dec("6"));
    // Choosing the colour settles which stock row is meant, so the price changes from 6 to that
    // row's cost of 10.
    ASSERT_TRUE(e.enterColour(r1, QStringLiteral("01")));
    EXPECT_EQ(row(r1).decimal(QStringLiteral("DJ")), dec("10"));

    // Refusals, each with its message; the line keeps what it had.
    const struct {
        const char* text;
        const char* message;
    } refused[] = {{"FEE", "本单中不允许输入[费用]！"}, {"NOPE", "无符合条件的商品！"}};
    // Both entries are tried on the line that already holds G2, to show that a refused entry does
    // not clear or overwrite it.
    for (const auto& t : refused) {
        EXPECT_FALSE(e.enterGoods(r1, QString::fromUtf8(t.text), EntryBy::Typed)) << t.text;
        EXPECT_EQ(ui.lastText(), QString::fromUtf8(t.message)) << t.text;
        EXPECT_EQ(row(r1).text(QStringLiteral("SPBM")), QStringLiteral("G2")) << t.text;
    }

    // A serial scanned into an empty line: only the bill's warehouse, only in stock.
    for (const char* serial : {"860000000000002", "860000000000003"}) {
        const int r = l.appendRow();
        EXPECT_FALSE(e.enterSerial(r, QString::fromLatin1(serial), EntryBy::Typed)) << serial;
        EXPECT_EQ(ui.lastText(), QStringLiteral("该[串号卡号]在库存中不存在！")) << serial;
        // The refused line is removed again, so no blank lines pile up on the bill between the
        // cases.
        l.deleteRow(r);
    }
    const int r2 = l.appendRow();
    ASSERT_TRUE(e.enterSerial(r2, QStringLiteral("860000000000001"), EntryBy::Typed)) << ui.lastText().toStdString();
    EXPECT_EQ(row(r2).text(QStringLiteral("SPBM")), QStringLiteral("PH"));
    EXPECT_EQ(row(r2).decimal(QStringLiteral("SL")), dec("1"));
    // The price is the stock row's cost of 10, not the purchase price of 1000 nor the row's
    // amount.
    EXPECT_EQ(row(r2).decimal(QStringLiteral("DJ")), dec("10"));
    // On a line with goods a serial not in stock is refused, and not stored.
    EXPECT_FALSE(e.enterSerial(r2, QStringLiteral("860000000000002"), EntryBy::Typed));
    EXPECT_EQ(ui.lastText(), QStringLiteral("该[串号卡号]在库存中不存在！"));
    EXPECT_EQ(row(r2).text(QStringLiteral("CHKH")), QStringLiteral("860000000000001"));

    // Negative stock allowed: goods without stock are found, and a serial
    // not in stock is taken on a line with goods.
    LoginState loose = state;
    loose.allowNegativeStock = true;
    // A second entry object on the same document. It differs only in the operator's state, so the
    // changed results below come from allowing negative stock.
    LineEntry free(db(), loose, ui, doc);
    db().exec(QStringLiteral("delete from KC_KCDTB where SPBM='G1'"));
    const int r3 = l.appendRow();
    ASSERT_TRUE(free.enterGoods(r3, QStringLiteral("G1"), EntryBy::Typed)) << ui.lastText().toStdString();
    // No stock row is left to give a cost, so the price falls back to the purchase price of 8.
    EXPECT_EQ(row(r3).decimal(QStringLiteral("DJ")), dec("8"));
    // The same serial on the same line as in the refusal above; this time it is taken and replaces
    // the old one.
    EXPECT_TRUE(free.enterSerial(r2, QStringLiteral("860000000000002"), EntryBy::Typed)) << ui.lastText().toStdString();
    EXPECT_EQ(row(r2).text(QStringLiteral("CHKH")), QStringLiteral("860000000000002"));

    // Without a warehouse no goods are looked up.
    doc.setValue(QStringLiteral("CKBM"), QString());
    // G2 has stock in 01 and was found before, so the missing warehouse alone is the reason for
    // this refusal.
    EXPECT_FALSE(e.enterGoods(r3, QStringLiteral("G2"), EntryBy::Typed));
    EXPECT_EQ(ui.lastText(), QStringLiteral("请先填写[仓库]！"));

}

// Gives the parameterised cases above their databases; without it they would not run.
LC_INSTANTIATE_DB_TESTS(StockBillsTest);

} // namespace
