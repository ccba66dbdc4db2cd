// The purchase return, the purchase order and the reorder suggestions on
// both databases: the return's stock-out at its amount with the
// negative-stock refusal and the receivable; the order's prepayment, its
// advance, termination and the refusals of its un-approval; a receipt
// copied from an order (the open quantity, the order's quantities moved,
// the approved-order guard); both suggestion bases on a small fixture.
#include "bills/ApprovalEffects.h"
#include "bills/BillController.h"
#include "bills/BillGuards.h"
#include "bills/LineEntry.h"
#include "bills/PurchaseOrder.h"
#include "bills/PurchaseReturn.h"
#include "bills/ReorderSuggestions.h"
#include "bills/SourceBills.h"
#include "SettleFixture.h"
#include "core/db/Transaction.h"
#include "support/SeedRows.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace lc;
using namespace lc::bills;
using lc::test::dec;
using lc::test::dv;

namespace {

// A receipt made of a descriptor only, over the receipt's tables: goods
// lines, the order's quantities on approval and the approved-order guard.
const BillDescriptor& receiptLikeKind()
{
    static const BillDescriptor d = [] {
        BillDescriptor k = lc::test::partnerKind("TSTR", "测试入库单", "RKD", "GHS");
        k.settlementTable.clear();
        k.approvalGuards = {orderApprovedGuard()};
        k.effects = {orderQuantitiesEffect()};
        return k;
    }();
    return d;
}

class PurchaseBillsTest : public lc::test::SettleTest {
protected:
    void SetUp() override
    {
        SettleTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        state.billRights += QStringLiteral(",") + lc::test::clerkWithBillRights({QStringLiteral("THD"), QStringLiteral("DHD")}).billRights;
        test::addPartner(db(), QStringLiteral("S01"), QStringLiteral("供货商一"), 1);
        test::addGoods(db(), QStringLiteral("G1"), QStringLiteral("耳机"), {{QStringLiteral("SXBM"), QStringLiteral("P")}});
        test::addGoods(db(), QStringLiteral("G2"), QStringLiteral("充电器"), {{QStringLiteral("SXBM"), QStringLiteral("P")}});
        stockRow("01", "G1", "5", "500");
    }

    void stockRow(const char* warehouse, const char* goods, const char* qty, const char* amount)
    {
        db().insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QString::fromLatin1(warehouse)},
                                                    {QStringLiteral("SPBM"), QString::fromLatin1(goods)},
                                                    {QStringLiteral("YSBM"), QStringLiteral("01")},
                                                    {QStringLiteral("YSMC"), QStringLiteral("黑色")},
                                                    {QStringLiteral("CHKH"), QStringLiteral("")},
                                                    {QStringLiteral("KCSL"), dv(qty)},
                                                    {QStringLiteral("KCJE"), dv(amount)}});
    }

    // A new bill of the kind with the supplier, department, handler and
    // cash, and one goods line of `qty` at `price` (re-derived as typed).
    std::unique_ptr<BillController> purchaseBill(const BillDescriptor& d, const char* goods, const char* qty,
                                                 const char* price)
    {
        auto c = controller(d);
        EXPECT_TRUE(c->newBill()) << ui.lastText().toStdString();
        BillDocument& doc = c->document();
        doc.setValue(QStringLiteral("DWBM"), QStringLiteral("S01"));
        doc.setValue(QStringLiteral("DWMC"), QStringLiteral("供货商一"));
        doc.setValue(QStringLiteral("BMBM"), QStringLiteral("01"));
        doc.setValue(QStringLiteral("JBRBM"), QStringLiteral("001"));
        doc.setValue(QStringLiteral("JSFSBM"), QStringLiteral("01"));
        RecordSet& l = doc.lines();
        l.setValue(0, QStringLiteral("SPBM"), QString::fromLatin1(goods));
        l.setValue(0, QStringLiteral("SXBM"), QStringLiteral("P"));
        l.setValue(0, QStringLiteral("YSBM"), QStringLiteral("01"));
        l.setValue(0, QStringLiteral("YSMC"), QStringLiteral("黑色"));
        l.setValue(0, QStringLiteral("SL"), dv(qty));
        l.setValue(0, QStringLiteral("DJ"), dv(price));
        return c;
    }

    // A return of the phone M1 (its serial IMEI1 in warehouse 01 at 900):
    // the serial scanned into the return's empty line.
    std::unique_ptr<BillController> phoneReturn()
    {
        test::addGoods(db(), QStringLiteral("M1"), QStringLiteral("手机"), {{QStringLiteral("SXBM"), QStringLiteral("S")}});
        db().insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QStringLiteral("01")},
                                                    {QStringLiteral("SPBM"), QStringLiteral("M1")},
                                                    {QStringLiteral("YSBM"), QStringLiteral("01")},
                                                    {QStringLiteral("YSMC"), QStringLiteral("黑色")},
                                                    {QStringLiteral("CHKH"), QStringLiteral("IMEI1")},
                                                    {QStringLiteral("KCSL"), dv("1")},
                                                    {QStringLiteral("KCJE"), dv("900")},
                                                    {QStringLiteral("CBJJ"), dv("900")}});
        auto c = purchaseBill(purchaseReturnBill(), "G1", "1", "1");
        BillDocument& doc = c->document();
        doc.lines().setValue(0, QStringLiteral("SPBM"), QString()); // the line starts empty
        doc.setValue(QStringLiteral("CKBM"), QStringLiteral("01"));
        LineEntry entry(db(), state, ui, doc);
        EXPECT_TRUE(entry.enterSerial(0, QStringLiteral("IMEI1"), EntryBy::Scanned)) << ui.lastText().toStdString();
        return c;
    }

    Decimal scalar(const QString& sql, const db::Params& p = {})
    {
        return Decimal::fromVariant(db().scalar(sql, p));
    }
    Decimal balance(const char* column)
    {
        return scalar(QStringLiteral("select %1 from BM_WLDW where BM='S01'").arg(QLatin1String(column)));
    }
    Decimal stock(const char* column)
    {
        return scalar(QStringLiteral("select %1 from KC_KCDTB where CKBM='01' and SPBM='G1'").arg(QLatin1String(column)));
    }
};

// Out of stock at the line's amount (the cost of what is left follows), the
// receivable WJS; un-approval puts both back; a return of more than the row
// holds is refused whole, naming the quantity before the line.
TEST_P(PurchaseBillsTest, ReturnTakesStockAtItsAmountAndBooksTheReceivable)
{
    auto c = purchaseBill(purchaseReturnBill(), "G1", "2", "120");
    BillDocument& doc = c->document();
    doc.setValue(QStringLiteral("XJS"), dv("40"));
    ASSERT_TRUE(c->save(true)) << ui.lastText().toStdString();
    EXPECT_EQ(Decimal::fromVariant(doc.value(QStringLiteral("ZHJ"))), dec("240"));
    EXPECT_EQ(Decimal::fromVariant(doc.value(QStringLiteral("WJS"))), dec("200"));
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    EXPECT_EQ(stock("KCSL"), dec("3"));
    EXPECT_EQ(stock("KCJE"), dec("260"));
    EXPECT_EQ(stock("CBJJ"), dec("86.67"));
    EXPECT_EQ(balance("YINSYE"), dec("200"));
    ASSERT_TRUE(c->unapprove()) << ui.lastText().toStdString();
    EXPECT_EQ(stock("KCSL"), dec("5"));
    EXPECT_EQ(stock("KCJE"), dec("500"));
    EXPECT_EQ(balance("YINSYE"), dec("0"));

    auto big = purchaseBill(purchaseReturnBill(), "G1", "6", "100");
    ASSERT_TRUE(big->save(true)) << ui.lastText().toStdString();
    ui.clear();
    EXPECT_FALSE(big->approve());
    EXPECT_TRUE(ui.lastText().contains(QStringLiteral("(5)将为负数"))) << ui.lastText().toStdString();
    EXPECT_EQ(stock("KCSL"), dec("5"));
    EXPECT_EQ(balance("YINSYE"), dec("0"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from THD_ZB where SH='T'")), dec("0"));

    state.allowNegativeStock = true; // then the row goes below zero
    ASSERT_TRUE(big->approve()) << ui.lastText().toStdString();
    EXPECT_EQ(stock("KCSL"), dec("-1"));
}

// A serial scanned on an empty line of a return fills the line from its
// stock row at the row's cost, priced as a purchase line; approval empties
// the row and takes the line's amount off its value.
TEST_P(PurchaseBillsTest, ReturnOfASerialUnitFromItsStockRow)
{
    auto c = phoneReturn();
    const RecordRow line = c->document().lines().row(0);
    EXPECT_EQ(line.text(QStringLiteral("SPBM")), QStringLiteral("M1"));
    EXPECT_EQ(line.text(QStringLiteral("YSBM")), QStringLiteral("01"));
    EXPECT_EQ(line.decimal(QStringLiteral("SL")), dec("1"));
    EXPECT_EQ(line.decimal(QStringLiteral("DJ")), dec("900"));
    EXPECT_EQ(line.decimal(QStringLiteral("HJ")), dec("900"));
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    db::Query q = db().query(QStringLiteral("select KCSL,KCJE from KC_KCDTB where CHKH='IMEI1'"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.decimal(QStringLiteral("KCSL")), dec("0"));
    EXPECT_EQ(q.decimal(QStringLiteral("KCJE")), dec("0"));
    EXPECT_EQ(balance("YINSYE"), dec("900"));
}

// A returned serial received again (one row holding it once more) cannot
// come back by un-approving the return.
TEST_P(PurchaseBillsTest, ReturnUnapprovalRefusesASerialReceivedAgain)
{
    auto c = phoneReturn();
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();

    db().exec(QStringLiteral("update KC_KCDTB set KCSL=1,KCJE=950 where CHKH='IMEI1'"));
    ui.clear();
    EXPECT_FALSE(c->unapprove());
    EXPECT_TRUE(ui.lastText().contains(QStringLiteral("当前行商品的串号重复！"))) << ui.lastText().toStdString();
    EXPECT_EQ(scalar(QStringLiteral("select KCSL from KC_KCDTB where CHKH='IMEI1'")), dec("1"));
    EXPECT_EQ(balance("YINSYE"), dec("900"));
}

// The whole-bill discount of a return re-prices every line from its list
// price; new lines take it.
TEST_P(PurchaseBillsTest, ReturnBillDiscountRepricesTheLines)
{
    auto c = purchaseBill(purchaseReturnBill(), "G1", "2", "120");
    BillDocument& doc = c->document();
    EXPECT_EQ(doc.lines().row(0).decimal(QStringLiteral("YJ")), dec("120"));
    doc.setValue(QStringLiteral("ZDZK"), dv("50"));
    EXPECT_EQ(doc.lines().row(0).decimal(QStringLiteral("DJ")), dec("60"));
    EXPECT_EQ(Decimal::fromVariant(doc.value(QStringLiteral("ZJE"))), dec("120"));
    const int r = doc.lines().appendRow();
    EXPECT_EQ(doc.lines().row(r).decimal(QStringLiteral("ZK")), dec("50"));
}

// The prepayment: at most the total, one settlement line, WJS and the
// advance YUFYE on approval; termination only on an approved order; the
// un-approval refused once partly paid; an order without prepayment moves
// no balance.
TEST_P(PurchaseBillsTest, OrderPrepaymentAdvanceAndTermination)
{
    auto c = purchaseBill(purchaseOrderBill(), "G1", "10", "50");
    BillDocument& doc = c->document();
    EXPECT_EQ(doc.lines().row(0).decimal(QStringLiteral("WDSL")), dec("10"));
    // A negative prepayment is refused before anything is stored.
    doc.setValue(QStringLiteral("YJS"), dv("-1"));
    ui.clear();
    EXPECT_FALSE(c->approve());
    EXPECT_EQ(ui.lastText(), QStringLiteral("[预付]不能为负数！"));
    EXPECT_EQ(balance("YUFYE"), dec("0"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from DHD_ZB where ID=?"), {doc.number()}), dec("0"));
    doc.setValue(QStringLiteral("YJS"), dv("600"));
    ui.clear();
    EXPECT_FALSE(c->save(true));
    EXPECT_EQ(ui.lastText(), QStringLiteral("[预付]不能大于[总合计]！"));
    doc.setValue(QStringLiteral("YJS"), dv("500"));
    ASSERT_TRUE(c->save(true)) << ui.lastText().toStdString();
    EXPECT_EQ(scalar(QStringLiteral("select JSJE from DHD_JS where ID=?"), {doc.number()}), dec("500"));
    EXPECT_TRUE(db().scalar(QStringLiteral("select WJS from DHD_ZB where ID=?"), {doc.number()}).isNull());

    const QVariantMap terminated{{QStringLiteral("ZZ"), QStringLiteral("T")}};
    EXPECT_FALSE(c->writeHeaderFields(QStringLiteral("terminate"), terminated)); // not approved yet
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    EXPECT_EQ(scalar(QStringLiteral("select WJS from DHD_ZB where ID=?"), {doc.number()}), dec("500"));
    EXPECT_EQ(balance("YUFYE"), dec("500"));
    ASSERT_TRUE(c->writeHeaderFields(QStringLiteral("terminate"), terminated)) << ui.lastText().toStdString();
    EXPECT_EQ(db().scalar(QStringLiteral("select ZZ from DHD_ZB where ID=?"), {doc.number()}).toString(),
              QStringLiteral("T"));

    // A settlement bill paid 200 of it: the order stays approved.
    db().exec(QStringLiteral("update DHD_ZB set WJS=300,EJS=200 where ID=?"), {doc.number()});
    ui.clear();
    EXPECT_FALSE(c->unapprove());
    EXPECT_EQ(ui.lastText(), laterSettlementMessage());
    db().exec(QStringLiteral("update DHD_ZB set WJS=500,EJS=null where ID=?"), {doc.number()});
    ASSERT_TRUE(c->unapprove()) << ui.lastText().toStdString();
    EXPECT_EQ(balance("YUFYE"), dec("0"));

    auto plain = purchaseBill(purchaseOrderBill(), "G2", "3", "10");
    ASSERT_TRUE(plain->approve()) << ui.lastText().toStdString();
    EXPECT_TRUE(db().scalar(QStringLiteral("select WJS from DHD_ZB where ID=?"), {plain->document().number()}).isNull());
    EXPECT_EQ(balance("YUFYE"), dec("0"));
    ASSERT_TRUE(plain->unapprove()) << ui.lastText().toStdString();
}

// A receipt copied from an approved order takes the open quantity and links
// the order; while it names the order, the order's un-approval is refused
// naming it; its approval moves the order's received and open quantities
// (back on un-approval); a receipt whose order is no longer approved is
// refused and moves nothing.
TEST_P(PurchaseBillsTest, ReceiptFromAnOrderMovesItsOpenQuantity)
{
    auto order = purchaseBill(purchaseOrderBill(), "G1", "10", "50");
    ASSERT_TRUE(order->approve()) << ui.lastText().toStdString();
    const QString orderNo = order->document().number();
    db().exec(QStringLiteral("update DHD_MX set YDSL=3,WDSL=7 where ID=?"), {orderNo});

    auto receipt = controller(receiptLikeKind());
    ASSERT_TRUE(receipt->newBill());
    receipt->document().setValue(QStringLiteral("DWBM"), QStringLiteral("S01"));
    const CopySource fromOrder = copySourcesFor(QStringLiteral("RKD")).at(0);
    ASSERT_EQ(copyLinesFrom(db(), receipt->document(), fromOrder, orderNo), 1);
    EXPECT_EQ(receipt->document().lines().row(0).decimal(QStringLiteral("SL")), dec("7"));
    EXPECT_EQ(receipt->document().text(QStringLiteral("ID_DHD")), orderNo);
    ASSERT_TRUE(receipt->save(true)) << ui.lastText().toStdString();
    const QString receiptNo = receipt->document().number();

    ui.clear();
    EXPECT_FALSE(order->unapprove());
    EXPECT_EQ(ui.lastText(), orderReferencedMessage(receiptNo));

    auto quantities = [&]() -> QString {
        db::Query q = db().query(QStringLiteral("select YDSL,WDSL from DHD_MX where ID=?"), {orderNo});
        EXPECT_TRUE(q.next());
        return q.decimal(QStringLiteral("YDSL")).toString() + u'/' + q.decimal(QStringLiteral("WDSL")).toString();
    };
    ASSERT_TRUE(receipt->approve()) << ui.lastText().toStdString();
    EXPECT_EQ(quantities(), QStringLiteral("10/0"));
    ASSERT_TRUE(receipt->unapprove()) << ui.lastText().toStdString();
    EXPECT_EQ(quantities(), QStringLiteral("3/7"));

    // Another station un-approved the order meanwhile (stored state).
    db().exec(QStringLiteral("update DHD_ZB set SH='F' where ID=?"), {orderNo});
    ui.clear();
    EXPECT_FALSE(receipt->approve());
    EXPECT_EQ(ui.lastText(), orderNotApprovedMessage(orderNo));
    EXPECT_EQ(quantities(), QStringLiteral("3/7"));
    db().exec(QStringLiteral("delete from DHD_ZB where ID=?"), {orderNo});
    EXPECT_FALSE(receipt->approve());
    EXPECT_EQ(ui.lastText(), orderNotApprovedMessage(orderNo));
}

// Copying into an order: another order gives its ordered quantity as open
// quantity, unpriced; a replenishment request gives one line per goods and
// colour with the summed quantity, priced from the goods (GZJ, else JJ).
TEST_P(PurchaseBillsTest, OrderCopiesOrdersAndReplenishmentRequests)
{
    db().exec(QStringLiteral("update BM_SP set GZJ=0,JJ=8,RT=13 where BM='G2'"));
    db().insertRow(QStringLiteral("BHD_ZB"), {{QStringLiteral("ID"), QStringLiteral("B1")}, {QStringLiteral("SH"), QStringLiteral("T")}});
    for (int xh : {1, 2})
        db().insertRow(QStringLiteral("BHD_MX"), {{QStringLiteral("ID"), QStringLiteral("B1")},
                                                  {QStringLiteral("XH"), xh},
                                                  {QStringLiteral("SPBM"), QStringLiteral("G2")},
                                                  {QStringLiteral("YSBM"), QStringLiteral("01")},
                                                  {QStringLiteral("YSMC"), QStringLiteral("黑色")},
                                                  {QStringLiteral("SL"), dv(xh == 1 ? "2" : "3")}});
    auto source = purchaseBill(purchaseOrderBill(), "G1", "10", "50");
    ASSERT_TRUE(source->approve()) << ui.lastText().toStdString();
    db().exec(QStringLiteral("update DHD_MX set YDSL=4,WDSL=6 where ID=?"), {source->document().number()});

    auto order = controller(purchaseOrderBill());
    ASSERT_TRUE(order->newBill());
    const QList<CopySource> sources = copySourcesFor(QStringLiteral("DHD"));
    ASSERT_EQ(copyLinesFrom(db(), order->document(), sources.at(0), source->document().number()), 1);
    ASSERT_EQ(copyLinesFrom(db(), order->document(), sources.at(1), QStringLiteral("B1"),
                            replenishmentLineDerivation(state)),
              1);
    const RecordSet& l = order->document().lines();
    ASSERT_EQ(l.rowCount(), 2);
    auto text = [&l](int r) -> QString {
        const RecordRow row = l.row(r);
        QStringList v;
        for (const char* f : {"SPBM", "SL", "WDSL", "DJ", "RT", "JE", "HJ"})
            v << row.text(QLatin1String(f));
        return v.join(u'/');
    };
    EXPECT_EQ(l.row(0).decimal(QStringLiteral("WDSL")), dec("10"));
    EXPECT_EQ(l.row(0).decimal(QStringLiteral("JE")), dec("500")) << text(0).toStdString();
    EXPECT_EQ(l.row(1).decimal(QStringLiteral("SL")), dec("5")) << text(1).toStdString();
    EXPECT_EQ(l.row(1).decimal(QStringLiteral("WDSL")), dec("5"));
    EXPECT_EQ(l.row(1).decimal(QStringLiteral("DJ")), dec("8"));
    EXPECT_EQ(l.row(1).decimal(QStringLiteral("JE")), dec("40"));
    EXPECT_EQ(l.row(1).decimal(QStringLiteral("HJ")), dec("45.2"));
    EXPECT_EQ(Decimal::fromVariant(order->document().value(QStringLiteral("ZJE"))), dec("540"));
}

// Two stations: one un-approves the order (its row locked, not committed)
// while the other approves a receipt of it. The receipt's guard waits for
// the order's row, then sees it un-approved: the receipt is refused and
// the order's quantities stay.
TEST_P(PurchaseBillsTest, ReceiptApprovalWaitsForAnOrderBeingUnapproved)
{
    if (kind() != db::DbKind::PostgreSQL)
        GTEST_SKIP() << "SQLite admits one writer at a time";
    auto order = purchaseBill(purchaseOrderBill(), "G1", "10", "50");
    ASSERT_TRUE(order->approve()) << ui.lastText().toStdString();
    const QString orderNo = order->document().number();
    auto receipt = controller(receiptLikeKind());
    ASSERT_TRUE(receipt->newBill());
    receipt->document().setValue(QStringLiteral("DWBM"), QStringLiteral("S01"));
    ASSERT_EQ(copyLinesFrom(db(), receipt->document(), copySourcesFor(QStringLiteral("RKD")).at(0), orderNo), 1);
    ASSERT_TRUE(receipt->save(true)) << ui.lastText().toStdString();
    const QString receiptNo = receipt->document().number();

    db::Database stationA(set->spec());
    stationA.open();
    auto unapproving = std::make_unique<db::Transaction>(stationA);
    stationA.exec(QStringLiteral("update DHD_ZB set SH='F' where ID=?"), {orderNo});

    std::atomic<bool> approved{true};
    QString said;
    std::thread stationB([&] {
        db::Database own(set->spec());
        own.open();
        LoginState s = state;
        lc::test::ScriptedInteraction local;
        bills::BillController c(own, s, local, receiptLikeKind());
        c.loadBill(receiptNo);
        approved = c.approve();
        said = local.lastText();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // B waits for the order's row
    unapproving->commit();
    stationB.join();
    EXPECT_FALSE(approved.load());
    EXPECT_EQ(said, orderNotApprovedMessage(orderNo));
    EXPECT_EQ(scalar(QStringLiteral("select WDSL from DHD_MX where ID=?"), {orderNo}), dec("10"));
    EXPECT_EQ(db().scalar(QStringLiteral("select SH from RKD_ZB where ID=?"), {receiptNo}).toString(), QStringLiteral("F"));
}

// Both bases on a small fixture with known answers, and the proposal
// taken into an order (rows of 0 or less left out).
TEST_P(PurchaseBillsTest, ReorderSuggestionsFromStockLimitsAndSales)
{
    db().exec(QStringLiteral("delete from KC_KCDTB"));
    auto goods = [&](const char* code, const char* category, const char* minimum, const char* maximum,
                     const char* tracked, const char* price) {
        test::addGoods(db(), QString::fromLatin1(code), QStringLiteral("商品") + QLatin1String(code),
                       {{QStringLiteral("LB"), QString::fromLatin1(category)},
                        {QStringLiteral("MIN_KC"), dv(minimum)},
                        {QStringLiteral("MAX_KC"), dv(maximum)},
                        {QStringLiteral("GZJ"), dv(tracked)},
                        {QStringLiteral("JJ"), dv(price)},
                        {QStringLiteral("SXBM"), QStringLiteral("P")}});
    };
    goods("A", "0101", "5", "20", "0", "30"); // stock 3 + 1: order 16 at JJ 30
    goods("B", "01", "5", "0", "0", "8");     // no maximum: never proposed
    goods("C", "01", "5", "10", "0", "8");    // no stock row: not proposed
    goods("D", "01", "2", "10", "0", "8");    // stock 5 is not below 2
    goods("E", "02", "5", "9", "12", "8");    // stock 0: order 9 at GZJ 12
    stockRow("01", "A", "3", "90");
    stockRow("02", "A", "1", "30");
    stockRow("01", "B", "1", "8");
    stockRow("01", "D", "5", "40");
    stockRow("01", "E", "0", "0");

    auto summary = [](const QList<SuggestionRow>& rows) {
        QStringList out;
        for (const SuggestionRow& r : rows)
            out << r.goods + r.colour + u'=' + r.quantity.toString() + u'@' + r.price.toString();
        return out.join(u' ');
    };
    EXPECT_EQ(summary(suggestFromStockLimits(db(), state, {})), QStringLiteral("A=16@30 E=9@12"));
    EXPECT_EQ(summary(suggestFromStockLimits(db(), state, {QStringLiteral("01"), {}, {}})), QStringLiteral("A=16@30"));
    EXPECT_EQ(summary(suggestFromStockLimits(db(), state, {QStringLiteral("%"), QStringLiteral("%"), {}})),
              QStringLiteral("A=16@30 E=9@12"));

    // Sales: approved bills of the last N days up to today (2024-03-12).
    auto sale = [&](const char* id, QDate day, const char* sh, QList<std::tuple<const char*, const char*, const char*>> lines) {
        db().insertRow(QStringLiteral("XSD_ZB"), {{QStringLiteral("ID"), QString::fromLatin1(id)},
                                                  {QStringLiteral("RQ"), QDateTime(day, QTime(15, 30))},
                                                  {QStringLiteral("SH"), QString::fromLatin1(sh)}});
        int xh = 0;
        for (const auto& [code, colour, qty] : lines)
            db().insertRow(QStringLiteral("XSD_MX"), {{QStringLiteral("ID"), QString::fromLatin1(id)},
                                                      {QStringLiteral("XH"), ++xh},
                                                      {QStringLiteral("SPBM"), QString::fromLatin1(code)},
                                                      {QStringLiteral("YSBM"), QString::fromLatin1(colour)},
                                                      {QStringLiteral("YSMC"), QString::fromLatin1(colour)},
                                                      {QStringLiteral("SL"), dv(qty)}});
    };
    const QDate today = state.serverToday;
    sale("X1", today.addDays(-3), "T", {{"A", "RD", "2"}, {"A", "BL", "1"}, {"B", "RD", "4"}, {"B", "RD", "-4"}});
    sale("X2", today.addDays(-40), "T", {{"A", "RD", "10"}}); // too old
    sale("X3", today, "F", {{"A", "RD", "7"}});               // not approved
    sale("X4", today, "T", {{"E", "", "1"}});
    EXPECT_EQ(summary(suggestFromSales(db(), state, {}, 30)), QStringLiteral("BRD=0@8 ABL=1@30 ARD=2@30 E=1@12"));
    EXPECT_EQ(summary(suggestFromSales(db(), state, {}, 2)), QStringLiteral("E=1@12"));
    EXPECT_EQ(summary(suggestFromSales(db(), state, {QStringLiteral("01"), {}, {}}, 30)),
              QStringLiteral("BRD=0@8 ABL=1@30 ARD=2@30"));
    EXPECT_EQ(suggestionDays(QStringLiteral("abc")), 30);
    EXPECT_EQ(suggestionDays(QStringLiteral(" 7 ")), 7);

    LoginState noCost = state;
    noCost.hideCost = true;
    EXPECT_FALSE(suggestionShowsPrice(noCost));
    EXPECT_TRUE(suggestionShowsPrice(state));

    // Taken into an order: B (0) is left out; SL = WDSL, priced by the rule.
    auto order = controller(purchaseOrderBill());
    ASSERT_TRUE(order->newBill());
    EXPECT_EQ(addSuggestedLines(order->document(), {}, state), 0);
    EXPECT_EQ(addSuggestedLines(order->document(), suggestFromSales(db(), state, {}, 30), state), 3);
    const RecordSet& l = order->document().lines();
    ASSERT_EQ(l.rowCount(), 3);
    QStringList got;
    for (int r = 0; r < l.rowCount(); ++r)
        got << l.row(r).text(QStringLiteral("SPBM")) + l.row(r).text(QStringLiteral("YSBM")) + u'='
                   + l.row(r).decimal(QStringLiteral("SL")).toString() + u'/'
                   + l.row(r).decimal(QStringLiteral("WDSL")).toString() + u'/'
                   + l.row(r).decimal(QStringLiteral("JE")).toString();
    EXPECT_EQ(got.join(u' '), QStringLiteral("ABL=1/1/30 ARD=2/2/60 E=1/1/12"));
    EXPECT_EQ(Decimal::fromVariant(order->document().value(QStringLiteral("ZJE"))), dec("102"));
}

} // namespace

LC_INSTANTIATE_DB_TESTS(PurchaseBillsTest);
