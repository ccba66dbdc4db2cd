// The head office takes in a store's approved bills: a store set on SQLite
// is the source, the head-office set (SQLite and PostgreSQL) the
// destination. Balances, stock, settled and amortised amounts move once per
// received bill; a second merge of the same data changes nothing; a failing
// bill leaves the head office as it was.
#include "interchange/StoreMerge.h"

#include "InterchangeTestSupport.h"

#include "core/Decimal.h"
#include "core/db/Database.h"
#include "engines/SerialNumbers.h"
#include "support/SeedRows.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <QDateTime>

#include <memory>
#include <tuple>

using namespace lc;
using lc::interchange::ExchangedTable;
using lc::interchange::MergeResult;
using lc::interchange::StoreMerge;
using lc::test::dec;
using lc::test::dv;

namespace {

const QDateTime kDay(QDate(2026, 11, 20), QTime(0, 0));

const ExchangedTable kReceipts{QStringLiteral("RKD_ZB"), QStringLiteral("采购入库单"), QStringLiteral("11")};
const ExchangedTable kTransfers{QStringLiteral("DBD_ZB"), QStringLiteral("调拨单"), QStringLiteral("11")};
const ExchangedTable kPayments{QStringLiteral("FKD_ZB"), QStringLiteral("付款单"), QStringLiteral("11")};
const ExchangedTable kPrepaid{QStringLiteral("FSD_ZB"), QStringLiteral("待摊费用发生单"), QStringLiteral("11")};
const ExchangedTable kAmortisations{QStringLiteral("TXD_ZB"), QStringLiteral("待摊费用摊销单"), QStringLiteral("10")};
const ExchangedTable kSales{QStringLiteral("XSD_ZB"), QStringLiteral("销售单"), QStringLiteral("11")};
const ExchangedTable kRedemptions{QStringLiteral("DFD_ZB"), QStringLiteral("兑现积分单"), QStringLiteral("11")};

class StoreMergeTest : public lc::test::AccountSetTest {
protected:
    std::unique_ptr<lc::test::TestAccountSet> storeSet;

    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return; // no PostgreSQL server for this variant
        useStore(db::DbKind::SQLite);
        seed(db());
    }

    // The store's set: an exchange file (SQLite) or, for the direct upload,
    // the store's own database.
    void useStore(db::DbKind kind)
    {
        storeSet = std::make_unique<lc::test::TestAccountSet>(kind);
        seed(store());
    }

    static void seed(db::Database& d)
    {
        lc::test::addGoods(d, QStringLiteral("G1"), QStringLiteral("手机"));
        lc::test::addPartner(d, QStringLiteral("S1"), QStringLiteral("供货商甲"), 1);
        lc::test::addPartner(d, QStringLiteral("M1"), QStringLiteral("会员甲"), 3);
    }

    db::Database& store() { return storeSet->db(); }
    db::Database& office() { return db(); }

    MergeResult merge(const QVector<ExchangedTable>& tables)
    {
        return StoreMerge(store(), office()).merge(tables);
    }

    void receipt(const QString& id, const QString& supplier, const char* settled)
    {
        lc::test::addReceipt(store(), id, supplier, settled, kDay);
    }

    Decimal partner(const char* code, const char* column)
    {
        return Decimal::fromVariant(office().scalar(QStringLiteral("select %1 from BM_WLDW where BM=?").arg(QLatin1String(column)),
                                                    {QString::fromLatin1(code)}));
    }

    // KCSL, KCJE of a head-office stock row of G1.
    std::pair<Decimal, Decimal> stock(const char* warehouse)
    {
        db::Query q = office().query(QStringLiteral("select KCSL,KCJE from KC_KCDTB where CKBM=? and SPBM='G1'"),
                                     {QString::fromLatin1(warehouse)});
        if (!q.next())
            return {};
        return {q.decimal(QStringLiteral("KCSL")), q.decimal(QStringLiteral("KCJE"))};
    }

    Decimal billField(const char* table, const QString& id, const char* column)
    {
        return Decimal::fromVariant(office().scalar(
            QStringLiteral("select %1 from %2 where ID=?").arg(QLatin1String(column), QLatin1String(table)), {id}));
    }
};

// The receipt arrives as freshly approved (EJS = XJS, WJS = YJS - XJS, even
// though the store has settled more since), raises the supplier's payable
// by what is open and puts the goods into stock stamped with the supplier;
// the second merge skips it and names it.
TEST_P(StoreMergeTest, PurchaseReceiptSetsBalanceAndStockOnce)
{
    receipt(QStringLiteral("RKD-A-0001"), QStringLiteral("S1"), "800");

    const MergeResult first = merge({kReceipts});
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    EXPECT_EQ(first.billsMerged, 1);
    EXPECT_TRUE(first.memo.contains(QStringLiteral("采购入库单: 1 条"))) << first.memo.join(u'|').toStdString();
    EXPECT_EQ(billField("RKD_ZB", QStringLiteral("RKD-A-0001"), "EJS"), dec("300"));
    EXPECT_EQ(billField("RKD_ZB", QStringLiteral("RKD-A-0001"), "WJS"), dec("700"));
    EXPECT_EQ(partner("S1", "YINFYE"), dec("700"));
    EXPECT_EQ(partner("S1", "WLYE"), dec("-700"));
    EXPECT_EQ(stock("01"), std::make_pair(dec("10"), dec("1000")));
    db::Query row = office().query(QStringLiteral("select CBJJ,DWBM,RKRQ from KC_KCDTB where CKBM='01' and SPBM='G1'"));
    ASSERT_TRUE(row.next());
    EXPECT_EQ(row.decimal(QStringLiteral("CBJJ")), dec("100"));
    EXPECT_EQ(row.text(QStringLiteral("DWBM")), QStringLiteral("S1"));
    EXPECT_EQ(row.dateTime(QStringLiteral("RKRQ")), kDay);
    EXPECT_EQ(office().scalar(QStringLiteral("select count(*) from RKD_MX where ID='RKD-A-0001'")).toInt(), 1);

    const MergeResult second = merge({kReceipts});
    ASSERT_TRUE(second.ok) << second.error.toStdString();
    EXPECT_EQ(second.billsMerged, 0);
    EXPECT_EQ(second.billsSkipped, 1);
    EXPECT_EQ(second.memo, QStringList{StoreMerge::skippedBillLine(QStringLiteral("采购入库单"), QStringLiteral("RKD-A-0001"))});
    EXPECT_EQ(partner("S1", "YINFYE"), dec("700"));
    EXPECT_EQ(stock("01"), std::make_pair(dec("10"), dec("1000")));
    EXPECT_EQ(office().scalar(QStringLiteral("select count(*) from RKD_MX where ID='RKD-A-0001'")).toInt(), 1);
}

// The direct upload: the store's own database of the head office's kind
// (PostgreSQL to PostgreSQL) is the source; the result is the file's.
TEST_P(StoreMergeTest, DirectUploadFromTheStoresDatabase)
{
    useStore(kind());
    receipt(QStringLiteral("RKD-A-0001"), QStringLiteral("S1"), "800");

    MergeResult r = merge({kReceipts});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(billField("RKD_ZB", QStringLiteral("RKD-A-0001"), "WJS"), dec("700"));
    EXPECT_EQ(partner("S1", "YINFYE"), dec("700"));
    EXPECT_EQ(stock("01"), std::make_pair(dec("10"), dec("1000")));
    EXPECT_EQ(office().scalar(QStringLiteral("select RQ from RKD_ZB where ID='RKD-A-0001'")).toDateTime(), kDay);

    r = merge({kReceipts});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.billsSkipped, 1);
    EXPECT_EQ(partner("S1", "YINFYE"), dec("700"));
}

// A transfer takes the goods out of the sending warehouse at their cost and
// into the receiving one at the transfer amount, with the line's supplier.
TEST_P(StoreMergeTest, TransferMovesBothSides)
{
    office().insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QStringLiteral("01")},
                                                    {QStringLiteral("SPBM"), QStringLiteral("G1")},
                                                    {QStringLiteral("YSBM"), QStringLiteral("")},
                                                    {QStringLiteral("CHKH"), QStringLiteral("")},
                                                    {QStringLiteral("KCSL"), dv("10")},
                                                    {QStringLiteral("KCJE"), dv("1000")},
                                                    {QStringLiteral("CBJJ"), dv("100")}});
    lc::test::addTransfer(store(), QStringLiteral("DBD-A-0001"), kDay);

    const MergeResult r = merge({kTransfers});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(stock("01"), std::make_pair(dec("6"), dec("600")));
    EXPECT_EQ(stock("02"), std::make_pair(dec("4"), dec("480")));
    EXPECT_EQ(office().scalar(QStringLiteral("select DWBM from KC_KCDTB where CKBM='02' and SPBM='G1'")).toString(),
              QStringLiteral("S1"));
    EXPECT_EQ(office().scalar(QStringLiteral("select QR from DBD_ZB where ID='DBD-A-0001'")).toString(), QStringLiteral("T"));
}

// A supplier's price protection lowers the value of each line's stock row.
// A row the head office lacks (the goods reached the store before the
// interchange began) is made with quantity 0 and the value taken off, as
// any replayed posting makes its row: the store is not rolled back for it.
TEST_P(StoreMergeTest, PriceProtectionMakesAStockRowTheHeadOfficeLacks)
{
    office().insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QStringLiteral("01")},
                                                    {QStringLiteral("SPBM"), QStringLiteral("G1")},
                                                    {QStringLiteral("YSBM"), QStringLiteral("")},
                                                    {QStringLiteral("CHKH"), QStringLiteral("")},
                                                    {QStringLiteral("KCSL"), dv("10")},
                                                    {QStringLiteral("KCJE"), dv("1000")},
                                                    {QStringLiteral("CBJJ"), dv("100")}});
    store().insertRow(QStringLiteral("GBD_ZB"),
                      {{QStringLiteral("ID"), QStringLiteral("GBD-A-0001")}, {QStringLiteral("RQ"), kDay},
                       {QStringLiteral("DWBM"), QStringLiteral("S1")}, {QStringLiteral("ZSL"), dv("4")},
                       {QStringLiteral("ZJE"), dv("80")},
                       {QStringLiteral("YJS"), dv("80")}, {QStringLiteral("XJS"), dv("0")},
                       {QStringLiteral("EJS"), dv("80")}, {QStringLiteral("WJS"), dv("0")},
                       {QStringLiteral("SH"), QStringLiteral("T")}});
    struct Line {
        const char* warehouse;
        const char* colour;
        const char* amount;
    };
    int xh = 0;
    for (const Line& l : {Line{"01", "", "50"}, Line{"03", "BK", "30"}})
        store().insertRow(QStringLiteral("GBD_MX"),
                          {{QStringLiteral("ID"), QStringLiteral("GBD-A-0001")}, {QStringLiteral("XH"), ++xh},
                           {QStringLiteral("CKBM"), QString::fromLatin1(l.warehouse)},
                           {QStringLiteral("SPBM"), QStringLiteral("G1")},
                           {QStringLiteral("YSBM"), QString::fromLatin1(l.colour)},
                           {QStringLiteral("YSMC"), *l.colour ? QStringLiteral("黑色") : QString()},
                           {QStringLiteral("CHKH"), QStringLiteral("")}, {QStringLiteral("SL"), dv("2")},
                           {QStringLiteral("JE"), dv(l.amount)}});
    const ExchangedTable protections{QStringLiteral("GBD_ZB"), QStringLiteral("供货商保价单"), QStringLiteral("11")};

    for (int round = 0; round < 2; ++round) {
        const MergeResult r = merge({protections});
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.billsSkipped, round);
        EXPECT_EQ(stock("01"), std::make_pair(dec("10"), dec("950")));
        db::Query made = office().query(
            QStringLiteral("select KCSL,KCJE,YSMC from KC_KCDTB where CKBM='03' and SPBM='G1' and YSBM='BK'"));
        ASSERT_TRUE(made.next());
        EXPECT_EQ(made.decimal(QStringLiteral("KCSL")), dec("0"));
        EXPECT_EQ(made.decimal(QStringLiteral("KCJE")), dec("-30"));
        EXPECT_EQ(made.text(QStringLiteral("YSMC")), QStringLiteral("黑色"));
        EXPECT_EQ(partner("S1", "YINSYE"), dec("80"));
        EXPECT_EQ(billField("GBD_ZB", QStringLiteral("GBD-A-0001"), "WJS"), dec("80"));
    }
}

// A disassembly takes the whole out of stock and puts its parts in.
TEST_P(StoreMergeTest, DisassemblyTakesTheWholeOutAndThePartsIn)
{
    lc::test::addGoods(office(), QStringLiteral("G2"), QStringLiteral("配件"));
    office().insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QStringLiteral("01")},
                                                    {QStringLiteral("SPBM"), QStringLiteral("G1")},
                                                    {QStringLiteral("YSBM"), QStringLiteral("")},
                                                    {QStringLiteral("CHKH"), QStringLiteral("")},
                                                    {QStringLiteral("KCSL"), dv("5")},
                                                    {QStringLiteral("KCJE"), dv("500")},
                                                    {QStringLiteral("CBJJ"), dv("100")}});
    store().insertRow(QStringLiteral("CLD_ZB"),
                      {{QStringLiteral("ID"), QStringLiteral("CLD-A-0001")}, {QStringLiteral("RQ"), kDay},
                       {QStringLiteral("CKBM"), QStringLiteral("01")}, {QStringLiteral("SPBM"), QStringLiteral("G1")},
                       {QStringLiteral("YSBM"), QStringLiteral("")}, {QStringLiteral("CHKH"), QStringLiteral("")},
                       {QStringLiteral("SL"), dv("1")}, {QStringLiteral("JE"), dv("100")},
                       {QStringLiteral("SH"), QStringLiteral("T")}});
    store().insertRow(QStringLiteral("CLD_MX"),
                      {{QStringLiteral("ID"), QStringLiteral("CLD-A-0001")}, {QStringLiteral("XH"), 1},
                       {QStringLiteral("SPBM"), QStringLiteral("G2")}, {QStringLiteral("YSBM"), QStringLiteral("")},
                       {QStringLiteral("CHKH"), QStringLiteral("")}, {QStringLiteral("SL"), dv("2")},
                       {QStringLiteral("JE"), dv("100")}});

    const MergeResult r = merge({{QStringLiteral("CLD_ZB"), QStringLiteral("拆卸单"), QStringLiteral("10")}});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(stock("01"), std::make_pair(dec("4"), dec("400")));
    db::Query part = office().query(QStringLiteral("select KCSL,KCJE from KC_KCDTB where CKBM='01' and SPBM='G2'"));
    ASSERT_TRUE(part.next());
    EXPECT_EQ(part.decimal(QStringLiteral("KCSL")), dec("2"));
    EXPECT_EQ(part.decimal(QStringLiteral("KCJE")), dec("100"));

    // A part whose serial holds a TAB refuses the store: no line typed at
    // either site holds one.
    store().exec(QStringLiteral("update CLD_ZB set ID='CLD-A-0002'"));
    store().exec(QStringLiteral("update CLD_MX set ID='CLD-A-0002', CHKH=?"), {QStringLiteral("P1\tP2")});
    const MergeResult refused = merge({{QStringLiteral("CLD_ZB"), QStringLiteral("拆卸单"), QStringLiteral("10")}});
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.error.contains(QStringLiteral("单据[CLD-A-0002]：") + serialControlRefusal()))
        << refused.error.toStdString();
    EXPECT_EQ(stock("01"), std::make_pair(dec("4"), dec("400")));
}

// The store's payment settles the receipt it names at the head office; an
// amortisation books against its prepaid line, which arrives not yet
// amortised, and one beyond what is open leaves the line fully amortised.
TEST_P(StoreMergeTest, SettlementsAndAmortisationsReplayOnTheirSources)
{
    receipt(QStringLiteral("RKD-A-0001"), QStringLiteral("S1"), "500");
    lc::test::addPayment(store(), QStringLiteral("FKD-A-0001"), QStringLiteral("S1"), "200", QStringLiteral("RKD"),
                         QStringLiteral("RKD-A-0001"), kDay);
    // A payment of a bill the head office never received is still taken in.
    lc::test::addPayment(store(), QStringLiteral("FKD-A-0002"), QStringLiteral("S1"), "50", QStringLiteral("RKD"),
                         QStringLiteral("RKD-X-0009"), kDay);

    // The prepaid rent of 1200, amortised 400 and 300 at the store.
    lc::test::addPrepaid(store(), QStringLiteral("FSD-A-0001"), "700", kDay);
    const auto amortise = [this](const char* id, const char* amount) {
        lc::test::addAmortisation(store(), QString::fromLatin1(id), QStringLiteral("FSD-A-0001"), amount, kDay);
    };
    amortise("TXD-A-0001", "400");
    amortise("TXD-A-0002", "300");
    const auto prepaidLine = [this] {
        db::Query q = office().query(QStringLiteral("select ETX,WTX from FSD_MX where ID='FSD-A-0001'"));
        EXPECT_TRUE(q.next());
        return std::make_pair(q.decimal(QStringLiteral("ETX")), q.decimal(QStringLiteral("WTX")));
    };

    // Settling bills listed before the bills they settle still find them.
    MergeResult r = merge({kPayments, kAmortisations, kReceipts, kPrepaid});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.billsMerged, 6);
    EXPECT_EQ(billField("RKD_ZB", QStringLiteral("RKD-A-0001"), "EJS"), dec("500"));
    EXPECT_EQ(billField("RKD_ZB", QStringLiteral("RKD-A-0001"), "WJS"), dec("500"));
    EXPECT_EQ(partner("S1", "YINFYE"), dec("450")); // 700 - 200 - 50
    EXPECT_EQ(prepaidLine(), std::make_pair(dec("700"), dec("500")));

    // Later the store books more than the head office has open.
    amortise("TXD-A-0003", "1000");
    r = merge({kReceipts, kPayments, kPrepaid, kAmortisations});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.billsMerged, 1);
    EXPECT_EQ(r.billsSkipped, 6);
    EXPECT_EQ(prepaidLine(), std::make_pair(dec("1200"), dec("0")));
    EXPECT_EQ(billField("RKD_ZB", QStringLiteral("RKD-A-0001"), "WJS"), dec("500"));
    EXPECT_EQ(partner("S1", "YINFYE"), dec("450"));
}

// An advance received arrives open in full; the write-off of the advance
// against a sale then closes both at the head office, and both balances.
TEST_P(StoreMergeTest, WriteOffClosesTheAdvanceAndTheSale)
{
    lc::test::addPartner(store(), QStringLiteral("C1"), QStringLiteral("客户甲"), 2);
    lc::test::addPartner(office(), QStringLiteral("C1"), QStringLiteral("客户甲"), 2);
    store().insertRow(QStringLiteral("SKD_ZB"),
                      {{QStringLiteral("ID"), QStringLiteral("SKD-A-0001")}, {QStringLiteral("RQ"), kDay},
                       {QStringLiteral("DWBM"), QStringLiteral("C1")}, {QStringLiteral("BJ"), QStringLiteral("T")},
                       {QStringLiteral("ZJE"), dv("100")}, {QStringLiteral("EJS"), dv("100")},
                       {QStringLiteral("WJS"), dv("0")}, {QStringLiteral("SH"), QStringLiteral("T")}});
    store().insertRow(QStringLiteral("XSD_ZB"),
                      {{QStringLiteral("ID"), QStringLiteral("XSD-A-0001")}, {QStringLiteral("RQ"), kDay},
                       {QStringLiteral("CKBM"), QStringLiteral("01")}, {QStringLiteral("DWBM"), QStringLiteral("C1")},
                       {QStringLiteral("YJS"), dv("100")}, {QStringLiteral("XJS"), dv("0")},
                       {QStringLiteral("EJS"), dv("100")}, {QStringLiteral("WJS"), dv("0")},
                       {QStringLiteral("SH"), QStringLiteral("T")}});
    store().insertRow(QStringLiteral("HXD_ZB"),
                      {{QStringLiteral("ID"), QStringLiteral("HXD-A-0001")}, {QStringLiteral("RQ"), kDay},
                       {QStringLiteral("LX"), QStringLiteral("0")}, {QStringLiteral("DWBM"), QStringLiteral("C1")},
                       {QStringLiteral("ZJE"), dv("100")}, {QStringLiteral("SH"), QStringLiteral("T")}});
    for (const auto& [pos, kind, id] : {std::tuple{1, "SKD", "SKD-A-0001"}, std::tuple{2, "XSD", "XSD-A-0001"}})
        store().insertRow(QStringLiteral("HXD_MX"),
                          {{QStringLiteral("ID"), QStringLiteral("HXD-A-0001")}, {QStringLiteral("POS"), pos},
                           {QStringLiteral("XH"), 1}, {QStringLiteral("DJLX"), QString::fromLatin1(kind)},
                           {QStringLiteral("DJID"), QString::fromLatin1(id)}, {QStringLiteral("XJS"), dv("100")}});

    const ExchangedTable writeOffs{QStringLiteral("HXD_ZB"), QStringLiteral("核销单"), QStringLiteral("10")};
    const ExchangedTable receipts{QStringLiteral("SKD_ZB"), QStringLiteral("收款单"), QStringLiteral("11")};
    const MergeResult r = merge({writeOffs, receipts, kSales});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(billField("SKD_ZB", QStringLiteral("SKD-A-0001"), "EJS"), dec("100"));
    EXPECT_EQ(billField("SKD_ZB", QStringLiteral("SKD-A-0001"), "WJS"), dec("0"));
    EXPECT_EQ(billField("XSD_ZB", QStringLiteral("XSD-A-0001"), "EJS"), dec("100"));
    EXPECT_EQ(billField("XSD_ZB", QStringLiteral("XSD-A-0001"), "WJS"), dec("0"));
    EXPECT_EQ(partner("C1", "YUSYE"), dec("0"));
    EXPECT_EQ(partner("C1", "YINSYE"), dec("0"));
}

// A member's sale adds its spending and points and a return takes them
// off; a bill of a partner the
// head office does not hold moves no balance, and the partner then arrives
// with the store's balances, which already contain it.
TEST_P(StoreMergeTest, MemberTotalsAndNewPartners)
{
    store().insertRow(QStringLiteral("XSD_ZB"),
                      {{QStringLiteral("ID"), QStringLiteral("XSD-A-0001")}, {QStringLiteral("RQ"), kDay},
                       {QStringLiteral("CKBM"), QStringLiteral("01")}, {QStringLiteral("DWBM"), QStringLiteral("M1")},
                       {QStringLiteral("ZSL"), dv("1")}, {QStringLiteral("ZJE"), dv("150")},
                       {QStringLiteral("YJS"), dv("150")}, {QStringLiteral("XJS"), dv("150")},
                       {QStringLiteral("BCJF"), dv("15")}, {QStringLiteral("DXJF"), dv("0")},
                       {QStringLiteral("SH"), QStringLiteral("T")}});
    store().insertRow(QStringLiteral("XSD_MX"),
                      {{QStringLiteral("ID"), QStringLiteral("XSD-A-0001")}, {QStringLiteral("XH"), 1},
                       {QStringLiteral("SPBM"), QStringLiteral("G1")}, {QStringLiteral("SL"), dv("1")},
                       {QStringLiteral("JE"), dv("150")}, {QStringLiteral("XSCB"), dv("100")}});
    // A return of part of it: 50 and its 5 points taken off again.
    store().insertRow(QStringLiteral("XTD_ZB"),
                      {{QStringLiteral("ID"), QStringLiteral("XTD-A-0001")}, {QStringLiteral("RQ"), kDay},
                       {QStringLiteral("CKBM"), QStringLiteral("01")}, {QStringLiteral("DWBM"), QStringLiteral("M1")},
                       {QStringLiteral("ZSL"), dv("1")}, {QStringLiteral("ZJE"), dv("50")},
                       {QStringLiteral("YJS"), dv("50")}, {QStringLiteral("XJS"), dv("50")},
                       {QStringLiteral("BCJF"), dv("5")}, {QStringLiteral("DXJF"), dv("0")},
                       {QStringLiteral("SH"), QStringLiteral("T")}});
    store().insertRow(QStringLiteral("XTD_MX"),
                      {{QStringLiteral("ID"), QStringLiteral("XTD-A-0001")}, {QStringLiteral("XH"), 1},
                       {QStringLiteral("SPBM"), QStringLiteral("G1")}, {QStringLiteral("SL"), dv("1")},
                       {QStringLiteral("JE"), dv("50")}, {QStringLiteral("XSCB"), dv("100")}});
    lc::test::addPartner(store(), QStringLiteral("S2"), QStringLiteral("新供货商"), 1,
                         {{QStringLiteral("YINFYE"), dv("700")}, {QStringLiteral("WLYE"), dv("-700")}});
    receipt(QStringLiteral("RKD-A-0002"), QStringLiteral("S2"), "300");
    store().insertRow(QStringLiteral("HY_CARD"), {{QStringLiteral("CARD"), QStringLiteral("C0001")},
                                                  {QStringLiteral("KHBM"), QStringLiteral("M1")},
                                                  {QStringLiteral("FKRQ"), kDay}});

    const ExchangedTable returns{QStringLiteral("XTD_ZB"), QStringLiteral("销售退货单"), QStringLiteral("11")};
    const MergeResult r = merge({kReceipts, kSales, returns});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(partner("M1", "LJXF"), dec("100"));
    EXPECT_EQ(partner("M1", "LJJF"), dec("10"));
    EXPECT_EQ(partner("M1", "SYJF"), dec("10"));
    EXPECT_EQ(partner("M1", "YINSYE"), dec("0"));
    // Received 10, sold 1 and taken back 1, both at the cost 100.
    EXPECT_EQ(stock("01"), std::make_pair(dec("10"), dec("1000")));
    EXPECT_EQ(partner("S2", "YINFYE"), dec("700"));
    EXPECT_TRUE(r.memo.contains(QStringLiteral("往来单位: 1 条"))) << r.memo.join(u'|').toStdString();
    EXPECT_TRUE(r.memo.contains(QStringLiteral("会员卡: 1 条"))) << r.memo.join(u'|').toStdString();
    EXPECT_EQ(office().scalar(QStringLiteral("select KHBM from HY_CARD where CARD='C0001'")).toString(),
              QStringLiteral("M1"));

    // Partners and cards already there are left as they are.
    const MergeResult again = merge({kReceipts, kSales, returns});
    ASSERT_TRUE(again.ok) << again.error.toStdString();
    EXPECT_EQ(again.billsMerged, 0);
    EXPECT_EQ(again.billsSkipped, 3);
    EXPECT_EQ(partner("S2", "YINFYE"), dec("700"));
    EXPECT_EQ(partner("M1", "LJXF"), dec("100"));
}

// A bill the head office refuses rolls the whole store back: the bills
// merged before it are gone again and the reason names its table.
TEST_P(StoreMergeTest, FailingBillRollsTheStoreBack)
{
    receipt(QStringLiteral("RKD-A-0001"), QStringLiteral("S1"), "300");
    store().insertRow(QStringLiteral("DFD_ZB"), {{QStringLiteral("ID"), QStringLiteral("DFD-A-0001")},
                                                 {QStringLiteral("RQ"), kDay},
                                                 {QStringLiteral("DWBM"), QStringLiteral("M1")},
                                                 {QStringLiteral("DXJF"), dv("50")},
                                                 {QStringLiteral("SH"), QStringLiteral("T")}});

    const MergeResult r = merge({kReceipts, kRedemptions});
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.startsWith(QStringLiteral("上传兑现积分单失败！原因："))) << r.error.toStdString();
    EXPECT_EQ(r.billsMerged, 0);
    EXPECT_EQ(office().scalar(QStringLiteral("select count(*) from RKD_ZB")).toInt(), 0);
    EXPECT_EQ(office().scalar(QStringLiteral("select count(*) from RKD_MX")).toInt(), 0);
    EXPECT_EQ(partner("S1", "YINFYE"), dec("0"));
    EXPECT_EQ(stock("01"), std::make_pair(Decimal(), Decimal()));

    // Once the member has the points the same store merges in full.
    office().exec(QStringLiteral("update BM_WLDW set SYJF=80 where BM='M1'"));
    const MergeResult again = merge({kReceipts, kRedemptions});
    ASSERT_TRUE(again.ok) << again.error.toStdString();
    EXPECT_EQ(again.billsMerged, 2);
    EXPECT_EQ(partner("M1", "SYJF"), dec("30"));
    EXPECT_EQ(partner("S1", "YINFYE"), dec("700"));
}

// After sending them the store un-approves a payment and the receipt it
// settles (the payment first), raises the payment from 200 to 300 and
// approves both again (the receipt first). The head office takes both back
// in the store's reverse order before taking them in again: the receipt ends
// settled by 300 on the bill and the new payment alone, the payable by both.
TEST_P(StoreMergeTest, ChangedBillsAreTakenBackInTheStoresReverseOrder)
{
    receipt(QStringLiteral("RKD-A-0001"), QStringLiteral("S1"), "300");
    lc::test::addPayment(store(), QStringLiteral("FKD-A-0001"), QStringLiteral("S1"), "200", QStringLiteral("RKD"),
                         QStringLiteral("RKD-A-0001"), kDay);
    const auto approved = [this](const char* table, int order, const char* identity) {
        store().exec(QStringLiteral("update %1 set SHXH=?, DJBS=?").arg(QLatin1String(table)),
                     {order, QLatin1String(identity)});
    };
    approved("RKD_ZB", 1, "receipt-1");
    approved("FKD_ZB", 2, "payment-1");
    ASSERT_TRUE(merge({kReceipts, kPayments}).ok);
    EXPECT_EQ(billField("RKD_ZB", QStringLiteral("RKD-A-0001"), "EJS"), dec("500"));
    EXPECT_EQ(partner("S1", "YINFYE"), dec("500"));

    store().exec(QStringLiteral("update FKD_ZB set ZJE=300, YFE=300"));
    store().exec(QStringLiteral("update FKD_MX set XJS=300"));
    approved("RKD_ZB", 3, "receipt-1");
    approved("FKD_ZB", 4, "payment-1");
    const MergeResult r = merge({kReceipts, kPayments});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.billsMerged, 2);
    EXPECT_EQ(billField("RKD_ZB", QStringLiteral("RKD-A-0001"), "EJS"), dec("600"));
    EXPECT_EQ(billField("RKD_ZB", QStringLiteral("RKD-A-0001"), "WJS"), dec("400"));
    EXPECT_EQ(partner("S1", "YINFYE"), dec("400"));
    EXPECT_EQ(stock("01"), std::make_pair(dec("10"), dec("1000")));
}

LC_INSTANTIATE_DB_TESTS(StoreMergeTest);

} // namespace
