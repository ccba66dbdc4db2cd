// The report engine on both databases over a purchasing history with known
// figures: each purchase report, groupings, filters with warehouse rights,
// ratios, totals, zero cells and cost hiding.
#include "PurchaseFixture.h"

#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "reports/PurchaseReports.h"
#include "reports/ReportEngine.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <array>

using namespace lc;
using namespace lc::reports;

namespace {

// A row's cells as text ("" for an empty cell, decimals without trailing zeros).
QMap<QString, QString> cells(const RecordSet& set, int row)
{
    // The map is keyed by field name. Reading a name that is not there gives an empty text, the
    // same as an empty cell, so an expected empty value does not prove that the column exists.
    QMap<QString, QString> m;
    for (int f = 0; f < set.fieldCount(); ++f) {
        const RecordField& field = set.field(f);
        const QVariant v = set.row(row).value(field.name);
        // The null test comes first so that an empty cell and a zero stay different: a zero
        // decimal would read "0". The checks for cells left empty depend on this.
        if (v.isNull() || !v.isValid())
            m[field.name] = QString();
        else if (field.type == FieldType::Decimal)
            m[field.name] = Decimal::fromVariant(v).normalized().toString();
        else
            m[field.name] = v.toString();
    }
    return m;
}

// Returns the first match or -1. The comparison is by text, so dates and codes can both be looked
// up.
int findRow(const RecordSet& set, const QString& field, const QString& value)
{
    for (int r = 0; r < set.rowCount(); ++r)
        if (set.row(r).value(field).toString() == value)
            return r;
    return -1;
}

// Tests change state and filters between runs. This works because run() builds a new engine for
// each report, so rights and filters apply from the next run on.
class ReportEngineTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        lc::test::loginAsAdmin(state, QDate(2024, 3, 12));
        lc::test::seedPurchases(db());
        // Both days belong to the period. R5 at 23:00 on 10 March counts, and R4 of 28 February
        // does not.
        filters.from = QDate(2024, 3, 1);
        filters.to = QDate(2024, 3, 10);
    }

    // Overwrites the grouping left by the previous run, also with an empty one for reports that
    // have none. The other filters stay as the test set them.
    RecordSet& run(const ReportDefinition& def, const QString& grouping = {})
    {
        filters.grouping = grouping;
        ReportEngine engine(db(), state);
        // The columns have to exist before the rows are read, and their labels and visibility
        // depend on the grouping, so both calls are given the same one.
        engine.prepareResult(def, result, grouping);
        QString error;
        // An EXPECT is used since this function returns a value, and the fatal ASSERT macros work
        // only in functions returning void.
        EXPECT_TRUE(engine.run(def, filters, result, &error)) << error.toStdString();
        return result;
    }

    QMap<QString, QString> rowOf(const QString& field, const QString& value)
    {
        const int r = findRow(result, field, value);
        EXPECT_GE(r, 0) << value.toStdString();
        // A missing row has already been reported above. The empty map keeps -1 from being used as
        // a row index and lets the remaining checks run.
        return r < 0 ? QMap<QString, QString>() : cells(result, r);
    }

    LoginState state;
    ReportFilters filters;
    RecordSet result;
};

// Receipts and returns come from different tables and must meet in one row per supplier, including
// a supplier found in only one of them. The actual figures are receipts less returns, and the
// ratio is the returned total as a percentage of the received total.
TEST_P(ReportEngineTest, ReceiptSummaryBySupplierMergesReturnsAndComputesRatios)
{
    run(purchaseReceiptSummary(), QStringLiteral("供货商"));
    ASSERT_EQ(result.rowCount(), 4); // G1, G2, G3 and the totals row
    // The totals row has no code and sorts first.
    EXPECT_EQ(cells(result, 0)[QStringLiteral("MC")], QStringLiteral("合计"));
    EXPECT_EQ(cells(result, 0)[QStringLiteral("BM")], QString());

    // R1 gives 15 units and 150 + 19.5 = 169.5. T1 takes off 1 unit and 11.3, leaving 14 and
    // 158.2. The ratio is 11.3 / 169.5 = 6.666%, shown as 6.67.
    auto g1 = rowOf(QStringLiteral("BM"), QStringLiteral("G1"));
    EXPECT_EQ(g1[QStringLiteral("MC")], QStringLiteral("供货商G1"));
    EXPECT_EQ(g1[QStringLiteral("RKSL")], QStringLiteral("15"));
    EXPECT_EQ(g1[QStringLiteral("RKHJ")], QStringLiteral("169.5"));
    EXPECT_EQ(g1[QStringLiteral("THHJ")], QStringLiteral("11.3"));
    EXPECT_EQ(g1[QStringLiteral("SRSL")], QStringLiteral("14"));
    EXPECT_EQ(g1[QStringLiteral("SRJE")], QStringLiteral("140"));
    EXPECT_EQ(g1[QStringLiteral("SRHJ")], QStringLiteral("158.2"));
    EXPECT_EQ(g1[QStringLiteral("THBL")], QStringLiteral("6.67"));

    // The late receipt of the period's last day counts; no returns: no ratio.
    auto g2 = rowOf(QStringLiteral("BM"), QStringLiteral("G2"));
    EXPECT_EQ(g2[QStringLiteral("RKSL")], QStringLiteral("3"));
    // R2 and R5 together: 20 + 9 = 29.
    EXPECT_EQ(g2[QStringLiteral("RKJE")], QStringLiteral("29"));
    EXPECT_EQ(g2[QStringLiteral("THSL")], QString());
    EXPECT_EQ(g2[QStringLiteral("THBL")], QString());

    // Only returns: negative actual figures, no ratio, zero tax left empty.
    auto g3 = rowOf(QStringLiteral("BM"), QStringLiteral("G3"));
    EXPECT_EQ(g3[QStringLiteral("RKSL")], QString());
    EXPECT_EQ(g3[QStringLiteral("SRSL")], QStringLiteral("-3"));
    EXPECT_EQ(g3[QStringLiteral("SRHJ")], QStringLiteral("-30"));
    EXPECT_EQ(g3[QStringLiteral("SRSE")], QString());
    EXPECT_EQ(g3[QStringLiteral("THBL")], QString());

    // The received total is G1's 169.5 plus 31.6 of G2, and the returned total 11.3 + 30. Without
    // tax, 150 + 29 received less 40 returned makes 139.
    auto total = cells(result, 0);
    EXPECT_EQ(total[QStringLiteral("RKSL")], QStringLiteral("18"));
    EXPECT_EQ(total[QStringLiteral("RKHJ")], QStringLiteral("201.1"));
    EXPECT_EQ(total[QStringLiteral("THHJ")], QStringLiteral("41.3"));
    EXPECT_EQ(total[QStringLiteral("SRJE")], QStringLiteral("139"));
    // From the totals (41.3 / 201.1 = 20.537%), never the sum of the rows' ratios.
    EXPECT_EQ(total[QStringLiteral("THBL")], QStringLiteral("20.54"));
}

// With a date grouping the code column holds the date itself, so the name column is hidden and the
// totals label moves into the code column. Switching to the brand grouping afterwards has to bring
// the name column and its label back.
TEST_P(ReportEngineTest, DateGroupingsLabelTheCodeColumnAndPutTotalsLast)
{
    run(purchaseReceiptSummary(), QStringLiteral("年月"));
    // All the counted bills lie in March, so there is one month and the totals row. A second month
    // would mean that R4 of February had got in.
    ASSERT_EQ(result.rowCount(), 2);
    EXPECT_EQ(cells(result, 0)[QStringLiteral("BM")], QStringLiteral("2024-03"));
    EXPECT_EQ(cells(result, 0)[QStringLiteral("SRSL")], QStringLiteral("14"));
    EXPECT_EQ(cells(result, 1)[QStringLiteral("BM")], QStringLiteral("合计"));
    EXPECT_FALSE(result.field(QStringLiteral("MC")).visible);
    EXPECT_EQ(result.field(QStringLiteral("BM")).label, QStringLiteral("年月"));

    run(purchaseReceiptSummary(), QStringLiteral("日期"));
    EXPECT_EQ(result.row(0).value(QStringLiteral("BM")).toString(), QStringLiteral("2024-03-01"));
    EXPECT_EQ(rowOf(QStringLiteral("BM"), QStringLiteral("2024-03-10"))[QStringLiteral("RKSL")], QStringLiteral("1"));

    run(purchaseReceiptSummary(), QStringLiteral("品牌"));
    EXPECT_EQ(result.field(QStringLiteral("BM")).label, QStringLiteral("品牌编码"));
    EXPECT_TRUE(result.field(QStringLiteral("MC")).visible);
    // Goods without a brand have no brand row (SP3).
    EXPECT_EQ(rowOf(QStringLiteral("BM"), QStringLiteral("P1"))[QStringLiteral("SRSL")], QStringLiteral("11"));
    EXPECT_EQ(rowOf(QStringLiteral("BM"), QStringLiteral("P2"))[QStringLiteral("MC")], QStringLiteral("品牌二"));
    EXPECT_EQ(result.rowCount(), 3);
}

// The warehouse filter works as a prefix, while the rights name exact codes. A row has to pass
// both, so the rights can only narrow what the filter selects.
TEST_P(ReportEngineTest, WarehousePrefixAndRightsApplyTogether)
{
    filters.warehouse = QStringLiteral("01"); // 01 and 0101
    run(purchaseReceiptSummary(), QStringLiteral("仓库"));
    // The totals row, 01 and 0101. Warehouse 02 does not start with 01.
    EXPECT_EQ(result.rowCount(), 3);
    EXPECT_EQ(rowOf(QStringLiteral("BM"), QStringLiteral("0101"))[QStringLiteral("RKSL")], QStringLiteral("2"));

    // A clerk allowed only warehouse 01: the prefix no longer reaches 0101.
    state = lc::test::clerkWithBillRights({});
    // Rights are kept as a list of quoted codes. The code 01 in it stands for that warehouse alone
    // and does not include 0101.
    state.warehouseRights = QStringLiteral("'01'");
    run(purchaseReceiptSummary(), QStringLiteral("仓库"));
    EXPECT_EQ(result.rowCount(), 2);
    EXPECT_EQ(findRow(result, QStringLiteral("BM"), QStringLiteral("0101")), -1);

    // "全部": the operator's warehouses only; none at all: nothing.
    filters.warehouse = QStringLiteral("%");
    run(purchaseReceiptSummary(), QStringLiteral("仓库"));
    EXPECT_EQ(result.rowCount(), 2);
    // An empty list of rights means no warehouse, not every warehouse. The totals row is still
    // there, with empty cells.
    state.warehouseRights.clear();
    run(purchaseReceiptSummary(), QStringLiteral("仓库"));
    ASSERT_EQ(result.rowCount(), 1);
    EXPECT_EQ(cells(result, 0)[QStringLiteral("RKSL")], QString());
}

// A column without the cost right must be both hidden and empty, because a value that is merely
// hidden would still be in the record set.
TEST_P(ReportEngineTest, CostColumnsAreNeitherShownNorFilledWithoutTheCostRight)
{
    // The administrator's name is replaced so that the restrictions take hold. All three
    // warehouses then have to be listed, since an operator without warehouse rights gets no
    // figures and the empty cost cells would prove nothing.
    state.loginName = QStringLiteral("zs");
    state.hideCost = true;
    state.warehouseRights = QStringLiteral("'01','0101','02'");
    run(purchaseReceiptSummary(), QStringLiteral("供货商"));
    auto g1 = rowOf(QStringLiteral("BM"), QStringLiteral("G1"));
    for (const char* cost : {"RKJE", "RKSE", "RKHJ", "THJE", "THHJ", "SRJE", "SRHJ"}) {
        EXPECT_FALSE(result.field(QLatin1String(cost)).visible) << cost;
        EXPECT_EQ(g1[QLatin1String(cost)], QString()) << cost;
    }
    // Quantities are not costs. This also shows that the row was filled at all.
    EXPECT_EQ(g1[QStringLiteral("SRSL")], QStringLiteral("14"));
    EXPECT_TRUE(result.field(QStringLiteral("SRSL")).visible);

    // No goods item is chosen, so this run is only about the visibility of the price column.
    run(purchasePriceHistory());
    EXPECT_FALSE(result.field(QStringLiteral("DJ")).visible);
}

TEST_P(ReportEngineTest, ReceiptDetailByGoodsWithCategoryAndBrand)
{
    run(purchaseReceiptDetail());
    // The totals row and one row for each of SP1, SP2 and SP3.
    ASSERT_EQ(result.rowCount(), 4);
    // "合  计" in the goods name; its empty code sorts it first.
    EXPECT_EQ(cells(result, 0)[QStringLiteral("SPMC")], QStringLiteral("合  计"));
    EXPECT_EQ(cells(result, 0)[QStringLiteral("SRJE")], QStringLiteral("139"));
    auto sp1 = rowOf(QStringLiteral("SPBM"), QStringLiteral("SP1"));
    EXPECT_EQ(sp1[QStringLiteral("SPMC")], QStringLiteral("手机一"));
    // SP1 adds up over warehouses and suppliers: 10 + 2 units received, and 100 + 20 - 10 = 110 as
    // the actual amount.
    EXPECT_EQ(sp1[QStringLiteral("RKSL")], QStringLiteral("12"));
    EXPECT_EQ(sp1[QStringLiteral("THJE")], QStringLiteral("10"));
    EXPECT_EQ(sp1[QStringLiteral("SRJE")], QStringLiteral("110"));
    EXPECT_EQ(rowOf(QStringLiteral("SPBM"), QStringLiteral("SP3"))[QStringLiteral("SRSL")], QStringLiteral("-2"));

    // The category is a prefix as well: SP1 in 01 and SP2 in 0101 stay, SP3 in 02 goes.
    filters.category = QStringLiteral("01"); // 01 and 0101
    run(purchaseReceiptDetail());
    EXPECT_EQ(result.rowCount(), 3);
    EXPECT_EQ(findRow(result, QStringLiteral("SPBM"), QStringLiteral("SP3")), -1);
    // The category set above remains in force, and only SP2 meets both conditions.
    filters.brand = QStringLiteral("P2");
    run(purchaseReceiptDetail());
    EXPECT_EQ(result.rowCount(), 2);
    EXPECT_EQ(rowOf(QStringLiteral("SPBM"), QStringLiteral("SP2"))[QStringLiteral("RKSL")], QStringLiteral("5"));
}

// The goods detail sums each source's lines by goods code and joins the goods
// afterwards; the rows must be those of grouping the lines by every shown
// goods column, as it was done before: the same rows, order and totals.
TEST_P(ReportEngineTest, GoodsDetailMatchesGroupingByEveryGoodsColumn)
{
    // Same name as SP1 under another code; shown columns filled on one goods
    // item and empty on the others; lines with and without a colour; a line
    // whose goods item is gone; a goods item only returned.
    test::addGoods(db(), QStringLiteral("SP4"), QStringLiteral("手机一"),
                   {{QStringLiteral("PZMC"), QStringLiteral("8+128")}, {QStringLiteral("CDMC"), QStringLiteral("深圳")},
                    {QStringLiteral("JLDW"), QStringLiteral("台")}, {QStringLiteral("PPBM"), QStringLiteral("P1")}});
    test::addGoods(db(), QStringLiteral("SP5"), QStringLiteral("配件五"), {{QStringLiteral("LB"), QStringLiteral("02")}});
    const QString T = QStringLiteral("T");
    // SP4 comes on two lines with different prices that must end up in one row: 3 units and 15.5.
    // SP1 gets an amount with three decimals, which must not be cut, and GONE has no goods record.
    test::purchaseBill(db(), QStringLiteral("RKD"), QStringLiteral("R6"), test::at(4), QStringLiteral("02"),
                       QStringLiteral("G3"), T,
                       {{"SP4", "2", "5", "10", "1.3"}, {"SP4", "1", "5.5", "5.5", "0.72"}, {"SP1", "3", "1.111", "3.333", "0"},
                        {"GONE", "9", "1", "9", "0"}});
    // The return brings SP4 down to 2 units and 10.5. SP5 has no receipt, so its row exists only
    // through this return.
    test::purchaseBill(db(), QStringLiteral("THD"), QStringLiteral("T3"), test::at(7), QStringLiteral("01"),
                       QStringLiteral("G3"), T, {{"SP4", "1", "5", "5", "0.65"}, {"SP5", "4", "2.5", "10", "0"}});
    db().exec(QStringLiteral("update RKD_MX set YSBM='R', YSMC='红' where ID='R6' and XH=2"));
    db().exec(QStringLiteral("update RKD_MX set YSBM=null, YSMC=null where ID='R6' and XH=1"));

    struct Case {
        const char* name;
        const char* warehouse;
        const char* category;
        const char* brand;
        const char* goodsName; // a condition on a goods column
    };
    // Each case uses one filter, and an empty text leaves a filter out. The filters are all set
    // again on every pass, so nothing carries over from the case before.
    const Case cases[] = {{"all", "", "", "", ""},
                          {"warehouse prefix", "01", "", "", ""},
                          {"category", "", "02", "", ""},
                          {"brand", "", "", "P1", ""},
                          {"condition on the goods", "", "", "", "手机一"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        filters.warehouse = QString::fromUtf8(c.warehouse);
        filters.category = QString::fromUtf8(c.category);
        filters.brand = QString::fromUtf8(c.brand);
        filters.condition = {};
        // The condition uses the alias S for the goods table. The report and the reference query
        // below both have to know the goods under that alias.
        if (*c.goodsName)
            filters.condition = SqlFilter{QStringLiteral(" and S.MC=?"), {QString::fromUtf8(c.goodsName)}};

        // Before: per bill kind, the lines grouped by every goods column,
        // merged by goods code; actual = receipts - returns.
        QMap<QString, QStringList> expected;
        // Positions 0 and 1 hold the received quantity and amount, 2 and 3 the returned ones. A
        // kind without lines for a code leaves its pair at zero.
        QMap<QString, std::array<Decimal, 4>> sums;
        for (const char* kind : {"RKD", "THD"}) {
            // The inner join drops lines whose goods record is missing, so GONE does not appear in
            // the reference either.
            QString sql = QStringLiteral("select S.BM,S.MC,S.PZMC,S.CDMC,S.JLDW,sum(M.SL),sum(M.JE) from %1_ZB Z join %1_MX M "
                                         "on M.ID=Z.ID join BM_SP S on S.BM=M.SPBM where Z.SH='T' and Z.RQ>=? and Z.RQ<=?")
                              .arg(QLatin1String(kind));
            // The end is the last second of the day, so that R5 at 23:00 is included.
            db::Params p{QDateTime(filters.from, QTime(0, 0)), QDateTime(filters.to, QTime(23, 59, 59))};
            if (!filters.warehouse.isEmpty()) {
                sql += QStringLiteral(" and Z.CKBM like ?");
                p << QString(filters.warehouse + QLatin1Char('%'));
            }
            if (!filters.category.isEmpty()) {
                sql += QStringLiteral(" and S.LB like ?");
                p << QString(filters.category + QLatin1Char('%'));
            }
            if (!filters.brand.isEmpty()) {
                sql += QStringLiteral(" and S.PPBM=?");
                p << filters.brand;
            }
            // Each addition puts its text and its parameter at the end together, so the question
            // marks and values stay in step. The grouping clause may follow only after the last of
            // them.
            filters.condition.appendTo(sql, p);
            db::Query q = db().query(sql + QStringLiteral(" group by S.BM,S.MC,S.PZMC,S.CDMC,S.JLDW"), p);
            const int at = QLatin1String(kind) == QLatin1String("RKD") ? 0 : 2;
            while (q.next()) {
                const QString code = q.value(0).toString();
                // Receipts are read first, but a code seen only in the returns must get its texts
                // as well, as SP5 does.
                if (!expected.contains(code))
                    expected[code] = {code, q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                                      q.value(4).toString()};
                // A database sum may come back as a floating-point number. Rounding to four places
                // removes its tiny remainder, so that 123.333 compares exactly.
                sums[code][at] += Decimal::fromVariant(q.value(5)).rounded(4);
                sums[code][at + 1] += Decimal::fromVariant(q.value(6)).rounded(4);
            }
        }
        // The report leaves zero cells empty, so the reference has to print them the same way.
        auto shown = [](const Decimal& d) { return d.isZero() ? QString() : d.normalized().toString(); };
        QStringList want;
        Decimal total[6];
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            const std::array<Decimal, 4>& v = sums[it.key()];
            // For SP4 without filters this gives 3, 15.5, 1, 5, 2 and 10.5: received, returned and
            // actual, each as quantity and amount.
            const Decimal row[6] = {v[0], v[1], v[2], v[3], v[0] - v[2], v[1] - v[3]};
            QStringList cellsOfRow = it.value();
            for (int i = 0; i < 6; ++i) {
                cellsOfRow << shown(row[i]);
                total[i] += row[i];
            }
            want << cellsOfRow.join(QLatin1Char('|'));
        }
        QStringList totalRow{QString(), QStringLiteral("合  计"), QString(), QString(), QString()};
        for (const Decimal& d : total)
            totalRow << shown(d);
        // The totals row has an empty code and comes first in this report.
        want.prepend(totalRow.join(QLatin1Char('|')));

        run(purchaseReceiptDetail());
        QStringList got;
        for (int r = 0; r < result.rowCount(); ++r) {
            const QMap<QString, QString> m = cells(result, r);
            QStringList row;
            // The order of the fields must match the reference rows: code, the four goods texts,
            // then the six figures.
            for (const char* f : {"SPBM", "SPMC", "PZMC", "CDMC", "JLDW", "RKSL", "RKJE", "THSL", "THJE", "SRSL", "SRJE"})
                row << m.value(QLatin1String(f));
            got << row.join(QLatin1Char('|'));
        }
        // One comparison covers the set of rows, their order, the texts and the totals.
        EXPECT_EQ(got, want);
    }
    // The figures themselves, for the case without filters.
    filters = {};
    filters.from = QDate(2024, 3, 1);
    filters.to = QDate(2024, 3, 10);
    run(purchaseReceiptDetail());
    EXPECT_EQ(rowOf(QStringLiteral("SPBM"), QStringLiteral("SP4"))[QStringLiteral("RKSL")], QStringLiteral("3"));
    EXPECT_EQ(rowOf(QStringLiteral("SPBM"), QStringLiteral("SP4"))[QStringLiteral("SRJE")], QStringLiteral("10.5"));
    EXPECT_EQ(rowOf(QStringLiteral("SPBM"), QStringLiteral("SP4"))[QStringLiteral("PZMC")], QStringLiteral("8+128"));
    // SP1 over three receipts: 100 + 20 + 3.333.
    EXPECT_EQ(rowOf(QStringLiteral("SPBM"), QStringLiteral("SP1"))[QStringLiteral("RKJE")], QStringLiteral("123.333"));
    EXPECT_EQ(rowOf(QStringLiteral("SPBM"), QStringLiteral("SP5"))[QStringLiteral("SRSL")], QStringLiteral("-4"));
    EXPECT_EQ(findRow(result, QStringLiteral("SPBM"), QStringLiteral("GONE")), -1);
}

// Running a report again replaces its rows with one reset of the views,
// whatever was shown before: no rows inserted or removed one range at a
// time, no second placing.
TEST_P(ReportEngineTest, RunningAgainResetsTheResultOnce)
{
    run(purchaseReceiptDetail());
    // The second run must replace existing rows, so the first one has to have delivered some.
    ASSERT_EQ(result.rowCount(), 4);
    int resets = 0, others = 0;
    // The counters are connected after the first run and therefore see the second one only.
    QObject::connect(&result, &RecordSet::wasReset, [&] { ++resets; });
    QObject::connect(&result, &RecordSet::rowsInserted, [&] { ++others; });
    QObject::connect(&result, &RecordSet::layoutChanged, [&] { ++others; });
    QObject::connect(&result, &RecordSet::rowRemoved, [&] { ++others; });
    QObject::connect(&result, &RecordSet::valuesChanged, [&] { ++others; });
    // The result is not prepared again, because its columns are still those of the same report.
    // Preparing it could cause signals that do not come from the run.
    ASSERT_TRUE(ReportEngine(db(), state).run(purchaseReceiptDetail(), filters, result));
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(others, 0);
    EXPECT_EQ(result.rowCount(), 4);
    // Rows read by a report must not look like edits waiting to be saved, and the first row
    // becomes the current one.
    EXPECT_FALSE(result.hasPendingChanges());
    EXPECT_EQ(result.currentRow(), 0);
}

// D1 is approved and D2 is not, so each report has the totals row and one other. Had D2 been
// counted, G2 and SP2 would appear as a third row.
TEST_P(ReportEngineTest, PurchaseOrderReportsReadApprovedOrdersOnly)
{
    run(purchaseOrderSummary(), QStringLiteral("供货商"));
    ASSERT_EQ(result.rowCount(), 2);
    auto g1 = rowOf(QStringLiteral("BM"), QStringLiteral("G1"));
    EXPECT_EQ(g1[QStringLiteral("DHSL")], QStringLiteral("10"));
    EXPECT_EQ(g1[QStringLiteral("DHHJ")], QStringLiteral("113"));
    EXPECT_EQ(g1[QStringLiteral("YDSL")], QStringLiteral("4"));
    EXPECT_EQ(g1[QStringLiteral("WDSL")], QStringLiteral("6"));

    run(purchaseOrderDetail());
    ASSERT_EQ(result.rowCount(), 2);
    EXPECT_EQ(cells(result, 0)[QStringLiteral("SPMC")], QStringLiteral("合  计"));
    EXPECT_EQ(rowOf(QStringLiteral("SPBM"), QStringLiteral("SP1"))[QStringLiteral("DHJE")], QStringLiteral("100"));
}

// The rows follow the price, not the date: R2 at 9 comes before R1 at 10 although R1 is four days
// older. Returns of the item are not listed.
TEST_P(ReportEngineTest, PriceHistoryListsOneGoodsItemCheapestFirst)
{
    filters.goods = QStringLiteral("SP1");
    run(purchasePriceHistory());
    ASSERT_EQ(result.rowCount(), 2); // R3 unapproved, R4 before the period
    EXPECT_EQ(cells(result, 0)[QStringLiteral("ID")], QStringLiteral("R2"));
    EXPECT_EQ(cells(result, 0)[QStringLiteral("DJ")], QStringLiteral("9"));
    EXPECT_EQ(cells(result, 0)[QStringLiteral("CKMC")], QStringLiteral("分仓"));
    EXPECT_EQ(result.row(0).value(QStringLiteral("RQ")).toDateTime().date(), QDate(2024, 3, 5));
    EXPECT_EQ(cells(result, 1)[QStringLiteral("ID")], QStringLiteral("R1"));

    filters.goods.clear(); // no goods chosen: nothing
    run(purchasePriceHistory());
    EXPECT_EQ(result.rowCount(), 0);
}

// A summary cannot run without a grouping: run() returns false and hands back the message for the
// user. The second half ranks the suppliers by a figure of the report.
TEST_P(ReportEngineTest, MissingGroupingIsRefusedAndRanksFollowTheValue)
{
    ReportEngine engine(db(), state);
    engine.prepareResult(purchaseReceiptSummary(), result);
    QString error;
    filters.grouping.clear();
    EXPECT_FALSE(engine.run(purchaseReceiptSummary(), filters, result, &error));
    EXPECT_EQ(error, QStringLiteral("请选择汇总方式！"));

    // Ranking over a result with Sort and IsMC.
    ReportDefinition ranked = purchaseReceiptSummary();
    // The summary lacks the columns that ranking works with, so they are added to a copy of its
    // definition.
    ranked.columns << ReportColumn{QStringLiteral("IsMC"), QStringLiteral("名次"), ColumnType::Integer}
                   << ReportColumn{QStringLiteral("Sort"), {}, ColumnType::Integer, 0, 0, false};
    filters.grouping = QStringLiteral("供货商");
    // The result was prepared for the plain summary, so it has to be prepared again to get the two
    // new columns and the supplier grouping.
    engine.prepareResult(ranked, result, filters.grouping);
    ASSERT_TRUE(engine.run(ranked, filters, result));
    // The largest value gets place 1: G1 with 14, then G2 with 3, then G3 with -3. The totals row
    // also has 14 but must not take a place.
    ReportEngine::rank(result, QStringLiteral("SRSL"));
    EXPECT_EQ(cells(result, 0)[QStringLiteral("BM")], QString()); // totals row: no place, first
    EXPECT_EQ(cells(result, 1)[QStringLiteral("BM")], QStringLiteral("G1"));
    EXPECT_EQ(cells(result, 1)[QStringLiteral("IsMC")], QStringLiteral("1"));
    EXPECT_EQ(cells(result, 3)[QStringLiteral("BM")], QStringLiteral("G3"));
    EXPECT_EQ(cells(result, 3)[QStringLiteral("IsMC")], QStringLiteral("3"));
}

// Indexes do not change any result, so a missing one would go unnoticed by the other tests. The
// names are therefore looked up in each database's own catalogue.
TEST_P(ReportEngineTest, BillTablesCarryTheReportIndexes)
{
    // PostgreSQL stores unquoted names in small letters, so the names are compared in capitals on
    // both databases.
    const QString sql = kind() == db::DbKind::SQLite
                            ? QStringLiteral("select count(*) from sqlite_master where type='index' and upper(name)=?")
                            : QStringLiteral("select count(*) from pg_indexes where upper(indexname)=?");
    for (const char* index : {"INDEX_RKD_ZB_RQ", "INDEX_RKD_ZB_DWBM_RQ", "INDEX_RKD_ZB_CKBM_RQ", "INDEX_THD_ZB_CKBM_RQ",
                              "INDEX_RKD_MX_SPBM", "INDEX_RKD_MX_CHKH", "INDEX_XSD_MX_CHKH", "INDEX_QCKCD_MX_CHKH",
                              "INDEX_BSD_MX_CHKH", "INDEX_BYD_MX_CHKH", "INDEX_DBD_MX_CHKH", "INDEX_DBD_ZB_RQ",
                              "INDEX_PDD_MX_SPBM", "INDEX_GBD_MX_SPBM"})
        EXPECT_EQ(db().scalar(sql, {QLatin1String(index)}).toInt(), 1) << index;
    // An order has no warehouse column: no such index.
    EXPECT_EQ(db().scalar(sql, {QStringLiteral("INDEX_DHD_ZB_CKBM_RQ")}).toInt(), 0);
}

// The half unit is added for negative values too, which makes them differ from ordinary rounding:
// -33.333 + 0.005 = -33.328, cut to -33.32 and not -33.33. For positive values the result is the
// usual one: 0.125 + 0.005 = 0.13.
TEST(ReportRounding, PercentagesAddHalfAUnitAndTruncateTowardZero)
{
    const QList<std::pair<const char*, const char*>> cases = {
        {"6.6666", "6.67"}, {"20.5370", "20.54"}, {"-33.333", "-33.32"}, {"1.004", "1"}, {"0.125", "0.13"}};
    // Trailing zeros are dropped before comparing, so 1.004 is expected as 1 and not as 1.00.
    for (const auto& [in, out] : cases)
        EXPECT_EQ(ReportEngine::reportRound(Decimal::fromString(QString::fromLatin1(in))).normalized().toString(),
                  QLatin1String(out))
            << in;
}

// Applies to the fixture's tests only; the rounding test above is a plain TEST and needs no
// database.
LC_INSTANTIATE_DB_TESTS(ReportEngineTest);

} // namespace
