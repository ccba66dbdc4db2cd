// The stock movement reports on both databases over a fixture with every kind
// of movement: the stock analysis (its closing agrees with the stock rows
// when the range ends today), the increase/decrease report in quantities and
// amounts, the transfer detail, the goods ledger's running balance over the
// hidden rows, and the cost re-spread, also against a second station posting
// the same stock row.
#include "MovementFixture.h"
#include "StockFixture.h"

#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/db/Transaction.h"
#include "engines/StockPosting.h"
#include "reports/StockMovements.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <thread>

using namespace lc;
using namespace lc::reports;

namespace {

class StockMovementsTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        lc::test::loginAsAdmin(state, QDate(2024, 3, 31));
        lc::test::seedMovements(db());
    }

    MovementFilters march(const QString& warehouse = QStringLiteral("%")) const
    {
        MovementFilters f;
        f.from = QDate(2024, 3, 1);
        f.to = QDate(2024, 3, 31);
        f.warehouse = warehouse;
        return f;
    }

    // The figures of a row as "field=value" for the non-empty ones.
    static QString figures(RecordSet& set, int row, const QStringList& fields)
    {
        QStringList cells;
        for (const QString& f : fields) {
            const QVariant v = set.row(row).value(f);
            cells << f + QLatin1Char('=') + (v.isNull() ? QString() : Decimal::fromVariant(v).normalized().toString());
        }
        return cells.join(QLatin1Char(' '));
    }

    int rowOf(RecordSet& set, const QString& code)
    {
        for (int r = 0; r < set.rowCount(); ++r)
            if (set.row(r).value(QStringLiteral("SPBM")).toString() == code)
                return r;
        return -1;
    }

    QString stored(const QString& sql) { return Decimal::fromVariant(db().scalar(sql)).normalized().toString(); }

    LoginState state;
    RecordSet set;
};

const QStringList kAnalysis = {QStringLiteral("QCSL"), QStringLiteral("QCJE"), QStringLiteral("RKSL"), QStringLiteral("RKJE"),
                               QStringLiteral("CKSL"), QStringLiteral("CKJE"), QStringLiteral("JCSL"), QStringLiteral("CBJJ"),
                               QStringLiteral("JCJE"), QStringLiteral("KCSL"), QStringLiteral("KCCY")};

TEST_P(StockMovementsTest, AnalysisCountsEveryMovementAndClosesOnTheStockRows)
{
    QString error;
    ASSERT_TRUE(openStockAnalysis(db(), state, march(), state.serverToday, set, &error)) << error.toStdString();
    // The totals row first, then G1; the fee goods item is left out.
    ASSERT_EQ(set.rowCount(), 2);
    EXPECT_EQ(set.row(0).value(QStringLiteral("SPMC")).toString(), QStringLiteral("合  计"));
    const int g = rowOf(set, QStringLiteral("G1"));
    ASSERT_EQ(g, 1);
    EXPECT_EQ(figures(set, g, kAnalysis),
              QStringLiteral("QCSL=14 QCJE=1440 RKSL=8 RKJE=910 CKSL=8 CKJE=940 JCSL=14 CBJJ=100.71 JCJE=1410 "
                             "KCSL=14 KCCY="));
    EXPECT_EQ(set.row(g).value(QStringLiteral("SPMC")).toString(), QStringLiteral("手机甲"));
    EXPECT_EQ(figures(set, 0, kAnalysis),
              QStringLiteral("QCSL=14 QCJE=1440 RKSL=8 RKJE=910 CKSL=8 CKJE=940 JCSL=14 CBJJ= JCJE=1410 KCSL=14 KCCY="));

    // Per warehouse the closing agrees with that warehouse's stock rows: 01
    // with its sub-warehouse 0101, and 02, where the unconfirmed transfer has
    // not arrived.
    struct Case {
        const char* warehouse;
        const char* expected;
    } cases[] = {
        {"01", "QCSL=14 QCJE=1440 RKSL=6 RKJE=670 CKSL=7 CKJE=830 JCSL=13 CBJJ=98.46 JCJE=1280 KCSL=13 KCCY="},
        {"02", "QCSL= QCJE= RKSL=2 RKJE=240 CKSL=1 CKJE=110 JCSL=1 CBJJ=130 JCJE=130 KCSL=1 KCCY="},
        {"0101", "QCSL=2 QCJE=200 RKSL= RKJE= CKSL= CKJE= JCSL=2 CBJJ=100 JCJE=200 KCSL=2 KCCY="},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(openStockAnalysis(db(), state, march(QLatin1String(c.warehouse)), state.serverToday, set, &error));
        const int r = rowOf(set, QStringLiteral("G1"));
        ASSERT_GE(r, 0) << c.warehouse;
        EXPECT_EQ(figures(set, r, kAnalysis), QLatin1String(c.expected)) << c.warehouse;
    }

    // A stock row the bills do not explain shows as a difference, and a code
    // only the stock rows name says so.
    db().exec(QStringLiteral("update KC_KCDTB set KCSL=12 where CKBM='01'"));
    lc::test::addGoods(db(), QStringLiteral("G2"), QStringLiteral("手机乙"));
    lc::test::stockRow(db(), "02", "G2", "", "", "3", "30");
    ASSERT_TRUE(openStockAnalysis(db(), state, march(), state.serverToday, set, &error));
    EXPECT_EQ(Decimal::fromVariant(set.row(rowOf(set, QStringLiteral("G1"))).value(QStringLiteral("KCCY"))), Decimal(1));
    const int g2 = rowOf(set, QStringLiteral("G2"));
    ASSERT_GE(g2, 0);
    EXPECT_EQ(set.row(g2).value(QStringLiteral("BZ")).toString(), QStringLiteral("该编码在业务单据中不存在！"));
    EXPECT_EQ(Decimal::fromVariant(set.row(g2).value(QStringLiteral("KCCY"))), Decimal(3));
    applyStockAnalysisDisplay(set, 2);
    EXPECT_EQ(set.rowCount(), 3); // totals, G1 and G2 differ
    applyStockAnalysisDisplay(set, 1);
    EXPECT_EQ(set.rowCount(), 2); // G2 has no closing quantity

    // Ending before today: no stock columns.
    MovementFilters f = march();
    f.to = QDate(2024, 3, 30);
    ASSERT_TRUE(openStockAnalysis(db(), state, f, state.serverToday, set, &error));
    EXPECT_TRUE(set.row(rowOf(set, QStringLiteral("G1"))).value(QStringLiteral("KCSL")).isNull());
}

TEST_P(StockMovementsTest, RangesAreBoundToTheYearOfAnOpeningBill)
{
    QString error;
    MovementFilters f = march();
    f.from = QDate(2023, 12, 1);
    EXPECT_FALSE(openStockAnalysis(db(), state, f, state.serverToday, set, &error));
    EXPECT_EQ(error, QStringLiteral("日期范围不能跨年度！"));
    EXPECT_EQ(set.rowCount(), 0);
    EXPECT_FALSE(openStockChanges(db(), state, f, false, set, &error));

    // A year without an approved opening bill reads the whole history, and
    // accepts a range across years; an opening bill dated in the range is an
    // increase. Q1 (10) moves to December 2023, Q2 is taken back.
    db().exec(QStringLiteral("update QCKCD_ZB set RQ=? where ID='Q1'"), {QDateTime(QDate(2023, 12, 5), QTime(9, 0))});
    db().exec(QStringLiteral("update QCKCD_ZB set SH='F' where ID='Q2'"));
    f.from = QDate(2023, 11, 1);
    ASSERT_TRUE(openStockAnalysis(db(), state, f, state.serverToday, set, &error)) << error.toStdString();
    EXPECT_EQ(figures(set, rowOf(set, QStringLiteral("G1")), {QStringLiteral("QCSL"), QStringLiteral("RKSL"), QStringLiteral("CKSL"),
                                                              QStringLiteral("JCSL")}),
              QStringLiteral("QCSL= RKSL=23 CKSL=11 JCSL=12"));
    // From December 6 the opening bill lies before the range.
    f.from = QDate(2023, 12, 6);
    ASSERT_TRUE(openStockChanges(db(), state, f, false, set, &error)) << error.toStdString();
    EXPECT_EQ(figures(set, rowOf(set, QStringLiteral("G1")), {QStringLiteral("QC"), QStringLiteral("QK"), QStringLiteral("QM")}),
              QStringLiteral("QC=10 QK= QM=12"));
}

// In a year with an approved opening stock bill, that year's opening bills
// (Q1 of 1 January, Q2 of 15 March) are the opening of every range, one
// starting on 1 January too (a year-end carry dates its bill then): never an
// increase of the range.
TEST_P(StockMovementsTest, AYearsOpeningBillsAreTheOpeningOfEveryRange)
{
    QString error;
    MovementFilters f = march();
    f.from = QDate(2024, 1, 1);
    ASSERT_TRUE(openStockAnalysis(db(), state, f, state.serverToday, set, &error)) << error.toStdString();
    EXPECT_EQ(figures(set, rowOf(set, QStringLiteral("G1")), kAnalysis),
              QStringLiteral("QCSL=12 QCJE=1200 RKSL=13 RKJE=1460 CKSL=11 CKJE=1250 JCSL=14 CBJJ=100.71 JCJE=1410 "
                             "KCSL=14 KCCY="));
    ASSERT_TRUE(openStockChanges(db(), state, f, false, set, &error)) << error.toStdString();
    EXPECT_EQ(figures(set, rowOf(set, QStringLiteral("G1")), {QStringLiteral("QC"), QStringLiteral("QK"), QStringLiteral("RK"),
                                                              QStringLiteral("QM")}),
              QStringLiteral("QC=12 QK= RK=9 QM=14"));
}

TEST_P(StockMovementsTest, IncreaseAndDecreaseShowEachKindInItsColumn)
{
    const QStringList columns = {QStringLiteral("QC"), QStringLiteral("QK"), QStringLiteral("RK"), QStringLiteral("XT"),
                                 QStringLiteral("DR"), QStringLiteral("BY"), QStringLiteral("PY"), QStringLiteral("XS"),
                                 QStringLiteral("TH"), QStringLiteral("DC"), QStringLiteral("BS"), QStringLiteral("WX"),
                                 QStringLiteral("BJ"), QStringLiteral("TZ"), QStringLiteral("PK"), QStringLiteral("QM")};
    QString error;
    ASSERT_TRUE(openStockChanges(db(), state, march(), false, set, &error));
    EXPECT_EQ(figures(set, rowOf(set, QStringLiteral("G1")), columns),
              QStringLiteral("QC=14 QK= RK=4 XT=1 DR=2 BY=1 PY= XS=1 TH=1 DC=3 BS=1 WX=1 BJ= TZ= PK=1 QM=14"));
    EXPECT_EQ(set.field(QStringLiteral("QC")).label, QStringLiteral("期初数量"));
    ASSERT_TRUE(openStockChanges(db(), state, march(), true, set, &error));
    EXPECT_EQ(figures(set, rowOf(set, QStringLiteral("G1")), columns),
              QStringLiteral("QC=1440 QK= RK=480 XT=100 DR=240 BY=90 PY= XS=110 TH=120 DC=330 BS=100 WX=100 BJ=50 "
                             "TZ=30 PK=100 QM=1410"));
    EXPECT_EQ(set.field(QStringLiteral("QM")).label, QStringLiteral("期末余额"));
    // The receiving warehouse sees only the confirmed transfer; its closing
    // is its stock row.
    ASSERT_TRUE(openStockChanges(db(), state, march(QStringLiteral("02")), false, set, &error));
    EXPECT_EQ(figures(set, rowOf(set, QStringLiteral("G1")), columns),
              QStringLiteral("QC= QK= RK= XT= DR=2 BY= PY= XS=1 TH= DC= BS= WX= BJ= TZ= PK= QM=1"));

    // Amounts need the cost right; quantities do not.
    state.hideCost = true;
    EXPECT_FALSE(openStockChanges(db(), state, march(), true, set, &error));
    EXPECT_EQ(error, QStringLiteral("不好意思，您没有[成本查看权],不能查看[按金额汇总]的数据！"));
    EXPECT_TRUE(openStockChanges(db(), state, march(), false, set, &error));
}

TEST_P(StockMovementsTest, TransferDetailSumsTheApprovedTransfersOfEitherSide)
{
    QString error;
    EXPECT_FALSE(openTransferDetail(db(), state, QDate(2024, 3, 1), QDate(2024, 3, 31), QStringLiteral("%"),
                                    QStringLiteral("%"), QStringLiteral("%"), set, &error));
    EXPECT_EQ(error, QStringLiteral("请选择[调出仓库]或[调入仓库]！"));
    const QStringList f = {QStringLiteral("DBSL"), QStringLiteral("DBJE"), QStringLiteral("DBCB"), QStringLiteral("DBCE")};
    ASSERT_TRUE(openTransferDetail(db(), state, QDate(2024, 3, 1), QDate(2024, 3, 31), QStringLiteral("01"),
                                   QStringLiteral("%"), QStringLiteral("%"), set, &error));
    ASSERT_EQ(set.rowCount(), 2);
    EXPECT_EQ(figures(set, 0, f), QStringLiteral("DBSL=3 DBJE=360 DBCB=330 DBCE=30"));
    EXPECT_EQ(set.row(1).value(QStringLiteral("SPMC")).toString(), QStringLiteral("合  计"));
    // The end date counts whatever the time of day; a day before the first
    // transfer finds nothing; the receiving side 0101 finds nothing.
    ASSERT_TRUE(openTransferDetail(db(), state, QDate(2024, 3, 1), QDate(2024, 3, 4), QStringLiteral("%"),
                                   QStringLiteral("02"), QStringLiteral("%"), set, &error));
    EXPECT_EQ(figures(set, 0, f), QStringLiteral("DBSL=2 DBJE=240 DBCB=220 DBCE=20"));
    ASSERT_TRUE(openTransferDetail(db(), state, QDate(2024, 3, 1), QDate(2024, 3, 31), QStringLiteral("%"),
                                   QStringLiteral("0101"), QStringLiteral("%"), set, &error));
    EXPECT_EQ(set.rowCount(), 1);
}

TEST_P(StockMovementsTest, LedgerRunsTheBalanceOverTheHiddenRows)
{
    LedgerFilters f;
    f.from = QDate(2024, 3, 1);
    f.to = QDate(2024, 3, 31);
    f.goods = QStringLiteral("G1");
    QString error;
    ASSERT_TRUE(openGoodsLedger(db(), state, f, set, &error)) << error.toStdString();
    // Q1, R1 and S1 lie before March: counted, not shown. March has 15 rows
    // (a row per count, D1 on both sides, D2 sent only) and the totals row.
    ASSERT_EQ(set.rowCount(), 16);
    const QStringList bal = {QStringLiteral("RKSL"), QStringLiteral("CKSL"), QStringLiteral("JCSL"), QStringLiteral("CBJJ"),
                             QStringLiteral("JCJE")};
    EXPECT_EQ(set.row(0).value(QStringLiteral("ID")).toString(), QStringLiteral("R2"));
    EXPECT_EQ(figures(set, 0, bal), QStringLiteral("RKSL=4 CKSL= JCSL=16 CBJJ=107.5 JCJE=1720"));
    EXPECT_EQ(set.row(0).value(QStringLiteral("ZY")).toString(), QStringLiteral("-供货商甲"));
    // D1: in to 02 (source 4) before out of 01 (source 11) on the same day.
    EXPECT_EQ(set.row(2).value(QStringLiteral("ZY")).toString(), QStringLiteral("-从[总仓]调入"));
    EXPECT_EQ(set.row(3).value(QStringLiteral("ZY")).toString(), QStringLiteral("-调出至[门店]"));
    // D2 unconfirmed: only its sending side.
    EXPECT_EQ(set.row(4).value(QStringLiteral("ID")).toString(), QStringLiteral("D2"));
    EXPECT_EQ(set.row(5).value(QStringLiteral("ID")).toString(), QStringLiteral("Y1"));
    // The count loss lands in the decrease columns as a positive quantity.
    EXPECT_EQ(set.row(8).value(QStringLiteral("ID")).toString(), QStringLiteral("P1"));
    EXPECT_EQ(figures(set, 8, {QStringLiteral("CKSL"), QStringLiteral("CKJE")}), QStringLiteral("CKSL=2 CKJE=200"));
    // Price protection moves the amount only.
    EXPECT_EQ(set.row(12).value(QStringLiteral("ID")).toString(), QStringLiteral("G1"));
    EXPECT_EQ(figures(set, 12, {QStringLiteral("CKSL"), QStringLiteral("CKJE")}), QStringLiteral("CKSL= CKJE=50"));
    const int last = set.rowCount() - 1;
    EXPECT_EQ(set.row(last).value(QStringLiteral("LX")).toString(), QStringLiteral("合  计"));
    // The totals cover the hidden rows too.
    EXPECT_EQ(figures(set, last, bal), QStringLiteral("RKSL=26 CKSL=12 JCSL=14 CBJJ=100.71 JCJE=1410"));
    EXPECT_EQ(figures(set, last - 1, {QStringLiteral("JCSL"), QStringLiteral("JCJE")}), QStringLiteral("JCSL=14 JCJE=1410"));

    // A serial hides the repair bills; a warehouse restricts each side.
    f.warehouse = QStringLiteral("02");
    ASSERT_TRUE(openGoodsLedger(db(), state, f, set, &error));
    EXPECT_EQ(set.rowCount(), 3); // D1 in, S2, totals
    f.warehouse = QStringLiteral("%");
    f.serial = QStringLiteral("X");
    ASSERT_TRUE(openGoodsLedger(db(), state, f, set, &error));
    EXPECT_EQ(set.rowCount(), 1);

    // Without the cost right only quantities.
    f.serial.clear();
    state.hideCost = true;
    ASSERT_TRUE(openGoodsLedger(db(), state, f, set, &error));
    EXPECT_TRUE(set.row(0).value(QStringLiteral("JCJE")).isNull());
    EXPECT_FALSE(set.field(QStringLiteral("JCJE")).visible);
}

TEST_P(StockMovementsTest, RespreadRewritesTheLinesTheHeaderAndTheStockRow)
{
    Respread r{QStringLiteral("销售出库单"), QStringLiteral("S1"), QStringLiteral("G1"), {}, {}, lc::test::dec("100")};
    QString error;
    ASSERT_TRUE(respreadCost(db(), state, r, &error)) << error.toStdString();
    // 310 - 3 x 100 = 10 less cost, 10 more margin, 10 back on stock row 01.
    EXPECT_EQ(stored(QStringLiteral("select XSCB from XSD_MX where ID='S1'")), QStringLiteral("300"));
    EXPECT_EQ(stored(QStringLiteral("select CBJJ from XSD_MX where ID='S1'")), QStringLiteral("100"));
    EXPECT_EQ(stored(QStringLiteral("select XSML from XSD_MX where ID='S1'")), QStringLiteral("300"));
    EXPECT_EQ(stored(QStringLiteral("select ZCB from XSD_ZB where ID='S1'")), QStringLiteral("300"));
    EXPECT_EQ(stored(QStringLiteral("select ZML from XSD_ZB where ID='S1'")), QStringLiteral("300"));
    EXPECT_EQ(stored(QStringLiteral("select KCJE from KC_KCDTB where CKBM='01'")), QStringLiteral("1110"));
    EXPECT_EQ(stored(QStringLiteral("select CBJJ from KC_KCDTB where CKBM='01'")), QStringLiteral("100.91"));

    // A count loss of -2 at 100 re-spread to 90: JE -180, the stock 20 less.
    r = {QStringLiteral("盘点单"), QStringLiteral("P1"), QStringLiteral("G1"), {}, {}, lc::test::dec("90")};
    ASSERT_TRUE(respreadCost(db(), state, r, &error)) << error.toStdString();
    EXPECT_EQ(stored(QStringLiteral("select JE from PDD_MX where ID='P1'")), QStringLiteral("-180"));
    EXPECT_EQ(stored(QStringLiteral("select KCJE from KC_KCDTB where CKBM='01'")), QStringLiteral("1130"));

    // A transfer: the cost moves into the difference, the amount stays.
    r = {QStringLiteral("调拨单"), QStringLiteral("D1"), QStringLiteral("G1"), {}, {}, lc::test::dec("100")};
    ASSERT_TRUE(respreadCost(db(), state, r, &error)) << error.toStdString();
    EXPECT_EQ(stored(QStringLiteral("select DBCB from DBD_MX where ID='D1'")), QStringLiteral("200"));
    EXPECT_EQ(stored(QStringLiteral("select DBCE from DBD_MX where ID='D1'")), QStringLiteral("40"));
    EXPECT_EQ(stored(QStringLiteral("select JE from DBD_MX where ID='D1'")), QStringLiteral("240"));
    EXPECT_EQ(stored(QStringLiteral("select ZCE from DBD_ZB where ID='D1'")), QStringLiteral("40"));
    EXPECT_EQ(stored(QStringLiteral("select KCJE from KC_KCDTB where CKBM='01'")), QStringLiteral("1150"));
}

TEST_P(StockMovementsTest, RespreadRefusalsChangeNothing)
{
    const QString before = stored(QStringLiteral("select sum(KCJE) from KC_KCDTB"));
    struct Case {
        const char* what;
        Respread request;
        QString message;
    };
    db().exec(QStringLiteral("update XSD_ZB set PZH='记-1' where ID='S2'"));
    db().exec(QStringLiteral("update BYD_ZB set SH='F' where ID='Y1'"));
    const QList<Case> cases = {
        {"booked", {QStringLiteral("销售出库单"), QStringLiteral("S2"), QStringLiteral("G1"), {}, {}, lc::test::dec("90")},
         QStringLiteral("该单据已记帐,不能再重新分摊成本！")},
        {"kind", {QStringLiteral("采购入库单"), QStringLiteral("R2"), QStringLiteral("G1"), {}, {}, lc::test::dec("90")},
         QStringLiteral("[重摊成本]仅适用于销售出库单.销售退货单.调拨单.报损单.报溢单.盘点单及期初库存单！")},
        {"unapproved", {QStringLiteral("报溢单"), QStringLiteral("Y1"), QStringLiteral("G1"), {}, {}, lc::test::dec("90")},
         QStringLiteral("该单据未审核,不能重新分摊成本！")},
        {"too long", {QStringLiteral("销售出库单"), QStringLiteral("S1"), QStringLiteral("G1"), {}, {}, lc::test::dec("9999999999")},
         QString()},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(respreadCost(db(), state, c.request, &error)) << c.what;
        if (!c.message.isEmpty())
            EXPECT_EQ(error, c.message) << c.what;
        else
            EXPECT_TRUE(error.contains(QStringLiteral("超出允许范围"))) << c.what << error.toStdString();
    }
    EXPECT_EQ(stored(QStringLiteral("select sum(KCJE) from KC_KCDTB")), before);
    EXPECT_EQ(stored(QStringLiteral("select XSCB from XSD_MX where ID='S1'")), QStringLiteral("310"));

    // Without the right KCTZ.
    LoginState clerk = lc::test::clerkWithBillRights({});
    QString error;
    EXPECT_FALSE(respreadCost(db(), clerk,
                              {QStringLiteral("销售出库单"), QStringLiteral("S1"), QStringLiteral("G1"), {}, {}, lc::test::dec("90")},
                              &error));
    EXPECT_FALSE(error.isEmpty());
    clerk.otherRights = QStringLiteral("'KCTZ'");
    EXPECT_TRUE(respreadCost(db(), clerk,
                             {QStringLiteral("销售出库单"), QStringLiteral("S1"), QStringLiteral("G1"), {}, {}, lc::test::dec("90")},
                             &error))
        << error.toStdString();
}

TEST_P(StockMovementsTest, RespreadAndASecondStationPostingTheSameStockRowLoseNothing)
{
    // Station two receives 1 at 100 into 02 while station one re-spreads the
    // sale S2 of 02 from 110 to 90 (20 back on the row): both stay.
    constexpr int rounds = 5;
    std::atomic<int> failures{0};
    lc::test::TestAccountSet* accountSet = AccountSetTest::set.get();
    std::thread posting([&] {
        // A connection belongs to the thread that made it.
        std::unique_ptr<db::Database> second = accountSet->connectAgain();
        for (int i = 0; i < rounds; ++i) {
            try {
                db::Transaction t(*second);
                StockMovement m;
                m.warehouse = QStringLiteral("02");
                m.goodsCode = QStringLiteral("G1");
                m.quantity = Decimal(1);
                m.amount = Decimal(100);
                StockPosting(*second, StockRules{}).post({m}, QStringLiteral("审核通过"));
                t.commit();
            } catch (const std::exception&) {
                ++failures;
            }
        }
    });
    for (int i = 0; i < rounds; ++i) {
        QString error;
        // Back and forth: 110 -> 90 (+20) and 90 -> 110 (-20).
        const Decimal cost = i % 2 == 0 ? Decimal(90) : Decimal(110);
        EXPECT_TRUE(respreadCost(db(), state, {QStringLiteral("销售出库单"), QStringLiteral("S2"), QStringLiteral("G1"), {}, {}, cost},
                                 &error))
            << error.toStdString();
    }
    posting.join();
    EXPECT_EQ(failures.load(), 0);
    // 110 + 5 x 100 + 20 (three times +20, twice -20).
    EXPECT_EQ(stored(QStringLiteral("select KCJE from KC_KCDTB where CKBM='02'")), QStringLiteral("630"));
    EXPECT_EQ(stored(QStringLiteral("select KCSL from KC_KCDTB where CKBM='02'")), QStringLiteral("6"));
    EXPECT_EQ(stored(QStringLiteral("select XSCB from XSD_MX where ID='S2'")), QStringLiteral("90"));
}

LC_INSTANTIATE_DB_TESTS(StockMovementsTest);

} // namespace
