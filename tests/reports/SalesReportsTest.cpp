// The sales reports on both databases over a sales history with known
// figures: net sales (sales + repair parts - returns) by grouping and per
// goods item, stock, the condition that leaves repairs out, ranking, the
// colour breakdown and hidden costs.
#include "SalesFixture.h"

#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "reports/ReportEngine.h"
#include "reports/SalesReports.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

using namespace lc;
using namespace lc::reports;

namespace {

class SalesReportsTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        lc::test::loginAsAdmin(state, QDate(2024, 3, 12));
        lc::test::seedSales(db());
        filters.from = QDate(2024, 3, 1);
        filters.to = QDate(2024, 3, 10);
    }

    RecordSet& run(const ReportDefinition& def, const QString& grouping = {})
    {
        filters.grouping = grouping;
        ReportEngine engine(db(), state);
        engine.prepareResult(def, result, grouping);
        QString error;
        EXPECT_TRUE(engine.run(def, filters, result, &error)) << error.toStdString();
        return result;
    }

    // The row whose `field` is `value`, as "COL=value" for the named columns
    // ("" for an empty cell).
    QString row(const QString& field, const QString& value, const QStringList& columns)
    {
        for (int r = 0; r < result.rowCount(); ++r) {
            if (result.row(r).value(field).toString() != value)
                continue;
            // The totals row is found by its label only.
            if (result.fieldIndex(QStringLiteral("Sort")) >= 0 && result.row(r).value(QStringLiteral("Sort")).toInt() == 0
                && !value.contains(QStringLiteral("合")))
                continue;
            QStringList out;
            for (const QString& c : columns) {
                const QVariant v = result.row(r).value(c);
                out << c + QLatin1Char('=')
                           + (v.isNull() ? QString()
                              : result.field(result.fieldIndex(c)).type == FieldType::Decimal
                                  ? Decimal::fromVariant(v).normalized().toString()
                                  : v.toString());
            }
            return out.join(QLatin1Char(' '));
        }
        return QStringLiteral("no row ") + value;
    }

    LoginState state;
    ReportFilters filters;
    RecordSet result;
};

const QStringList kSummaryColumns = {QStringLiteral("XSSL"), QStringLiteral("XSJE"), QStringLiteral("XSSE"),
                                     QStringLiteral("WXSL"), QStringLiteral("WXJE"), QStringLiteral("THSL"),
                                     QStringLiteral("THJE"), QStringLiteral("SXSL"), QStringLiteral("SXJE"),
                                     QStringLiteral("SXSE"), QStringLiteral("SXHJ"), QStringLiteral("XSCB"),
                                     QStringLiteral("XSML"), QStringLiteral("XSMLL")};

TEST_P(SalesReportsTest, SummaryNetsSalesRepairsAndReturnsPerGrouping)
{
    struct Case {
        const char* grouping;
        const char* code; // the row's BM
        const char* expected;
    };
    const Case cases[] = {
        {"仓库", "01",
         "XSSL=3 XSJE=280 XSSE=26 WXSL=1 WXJE=30 THSL=1 THJE=100 SXSL=3 SXJE=210 SXSE=13 SXHJ=223 XSCB=145 XSML=65 XSMLL=30.95"},
        // The last day counts until midnight.
        {"仓库", "0101", "XSSL=1 XSJE=100 XSSE=13 WXSL= WXJE= THSL= THJE= SXSL=1 SXJE=100 SXSE=13 SXHJ=113 XSCB=75 XSML=25 XSMLL=25"},
        // Returns alone: negative figures and no rate.
        {"仓库", "02", "XSSL= XSJE= XSSE= WXSL= WXJE= THSL=1 THJE=30 SXSL=-1 SXJE=-30 SXSE= SXHJ=-30 XSCB=-40 XSML=10 XSMLL="},
        // Repair bills have no department: their parts stand under an empty one.
        {"部门", "", "XSSL= XSJE= XSSE= WXSL=1 WXJE=30 THSL= THJE= SXSL=1 SXJE=30 SXSE= SXHJ=30 XSCB=20 XSML=10 XSMLL=33.33"},
        {"部门", "01", "XSSL=4 XSJE=380 XSSE=39 WXSL= WXJE= THSL=2 THJE=130 SXSL=2 SXJE=250 SXSE=26 SXHJ=276 XSCB=160 XSML=90 XSMLL=36"},
        {"单位类别", "K2", "XSSL=1 XSJE=100 XSSE=13 WXSL= WXJE= THSL=1 THJE=30 SXSL= SXJE=70 SXSE=13 SXHJ=83 XSCB=35 XSML=35 XSMLL=50"},
        {"年月", "2024-03", "XSSL=4 XSJE=380 XSSE=39 WXSL=1 WXJE=30 THSL=2 THJE=130 SXSL=3 SXJE=280 SXSE=26 SXHJ=306 XSCB=180 XSML=100 XSMLL=35.71"},
        {"商品品牌", "P1", "XSSL=3 XSJE=300 XSSE=39 WXSL= WXJE= THSL=1 THJE=100 SXSL=2 SXJE=200 SXSE=26 SXHJ=226 XSCB=145 XSML=55 XSMLL=27.5"},
    };
    for (const Case& c : cases) {
        run(salesSummary(), QString::fromUtf8(c.grouping));
        EXPECT_EQ(row(QStringLiteral("BM"), QLatin1String(c.code), kSummaryColumns), QLatin1String(c.expected))
            << c.grouping << " " << c.code;
    }
    // The totals row of a code grouping: "合计" in the name, the rate from the totals.
    run(salesSummary(), QStringLiteral("仓库"));
    EXPECT_EQ(row(QStringLiteral("MC"), QStringLiteral("合计"), kSummaryColumns),
              QStringLiteral("XSSL=4 XSJE=380 XSSE=39 WXSL=1 WXJE=30 THSL=2 THJE=130 SXSL=3 SXJE=280 SXSE=26 SXHJ=306 "
                             "XSCB=180 XSML=100 XSMLL=35.71"));
    EXPECT_EQ(result.rowCount(), 4);
}

TEST_P(SalesReportsTest, ConditionOnAColumnRepairBillsLackLeavesThemOutAndFiltersApply)
{
    // A condition on the sales type: repair bills have none, so none of them match.
    filters.condition = SqlFilter{QStringLiteral(" and (Z.LX=?)"), {QStringLiteral("零售")}};
    run(salesSummary(), QStringLiteral("仓库"));
    EXPECT_EQ(row(QStringLiteral("BM"), QStringLiteral("01"), kSummaryColumns),
              QStringLiteral("XSSL=3 XSJE=280 XSSE=26 WXSL= WXJE= THSL=1 THJE=100 SXSL=2 SXJE=180 SXSE=13 SXHJ=193 "
                             "XSCB=125 XSML=55 XSMLL=30.56"));
    EXPECT_EQ(result.rowCount(), 2);

    // A condition every bill has keeps the repairs; a warehouse takes its sub-warehouses.
    filters.condition = SqlFilter{QStringLiteral(" and (Z.DWBM=?)"), {QStringLiteral("C1")}};
    filters.warehouse = QStringLiteral("01");
    run(salesDetail());
    EXPECT_EQ(row(QStringLiteral("SPBM"), QStringLiteral("SP2"), {QStringLiteral("WXSL"), QStringLiteral("SXJE")}),
              QStringLiteral("WXSL=1 SXJE=110"));

    // The period ends with its last day.
    filters.condition = {};
    filters.warehouse.clear();
    filters.to = QDate(2024, 3, 9);
    run(salesSummary(), QStringLiteral("仓库"));
    EXPECT_EQ(row(QStringLiteral("BM"), QStringLiteral("0101"), {QStringLiteral("SXJE")}), QStringLiteral("no row 0101"));
}

TEST_P(SalesReportsTest, DetailPerGoodsWithStockOfTheChosenWarehouses)
{
    const QStringList columns = {QStringLiteral("XSSL"), QStringLiteral("XSJE"), QStringLiteral("WXSL"),
                                 QStringLiteral("THSL"), QStringLiteral("THJE"), QStringLiteral("SXSL"),
                                 QStringLiteral("SXJE"), QStringLiteral("XSCB"), QStringLiteral("XSML"),
                                 QStringLiteral("XSMLL"), QStringLiteral("KCSL")};
    run(salesDetail());
    EXPECT_EQ(row(QStringLiteral("SPBM"), QStringLiteral("SP1"), columns),
              QStringLiteral("XSSL=3 XSJE=300 WXSL= THSL=1 THJE=100 SXSL=2 SXJE=200 XSCB=145 XSML=55 XSMLL=27.5 KCSL=7"));
    EXPECT_EQ(row(QStringLiteral("SPBM"), QStringLiteral("SP2"), columns),
              QStringLiteral("XSSL=1 XSJE=80 WXSL=1 THSL= THJE= SXSL=2 SXJE=110 XSCB=75 XSML=35 XSMLL=31.82 KCSL="));
    EXPECT_EQ(row(QStringLiteral("SPBM"), QStringLiteral("SP3"), columns),
              QStringLiteral("XSSL= XSJE= WXSL= THSL=1 THJE=30 SXSL=-1 SXJE=-30 XSCB=-40 XSML=10 XSMLL= KCSL="));
    // Stock alone makes no row; the totals row carries no stock.
    EXPECT_EQ(row(QStringLiteral("SPBM"), QStringLiteral("SP4"), columns), QStringLiteral("no row SP4"));
    EXPECT_EQ(row(QStringLiteral("SPMC"), QStringLiteral("合  计"), columns),
              QStringLiteral("XSSL=4 XSJE=380 WXSL=1 THSL=2 THJE=130 SXSL=3 SXJE=280 XSCB=180 XSML=100 XSMLL=35.71 KCSL="));

    // Warehouse 0101 alone: its stock only.
    filters.warehouse = QStringLiteral("0101");
    run(salesDetail());
    EXPECT_EQ(row(QStringLiteral("SPBM"), QStringLiteral("SP1"), {QStringLiteral("SXSL"), QStringLiteral("KCSL")}),
              QStringLiteral("SXSL=1 KCSL=2"));
    // Category 02 (SP2, SP3) and brand P1 (SP1).
    filters.warehouse.clear();
    filters.category = QStringLiteral("02");
    run(salesDetail());
    EXPECT_EQ(result.rowCount(), 3);
    filters.category.clear();
    filters.brand = QStringLiteral("P1");
    run(salesDetail());
    EXPECT_EQ(result.rowCount(), 2);
}

TEST_P(SalesReportsTest, RankingPlacesRowsByTheChosenFigureTotalsFirst)
{
    run(salesSummary(), QStringLiteral("仓库"));
    ReportEngine::rank(result, QStringLiteral("SXJE"));
    QStringList order;
    for (int r = 0; r < result.rowCount(); ++r)
        order << result.row(r).value(QStringLiteral("BM")).toString() + QLatin1Char(':')
                     + result.row(r).value(QStringLiteral("IsMC")).toString();
    EXPECT_EQ(order, QStringList({QStringLiteral(":"), QStringLiteral("01:1"), QStringLiteral("0101:2"), QStringLiteral("02:3")}));
}

TEST_P(SalesReportsTest, ColourBreakdownKeepsReturnedColoursAndAddsUpToTheGoodsRow)
{
    filters.goods = QStringLiteral("SP1");
    run(colourRanking());
    const QStringList columns = {QStringLiteral("YSMC"), QStringLiteral("XSSL"), QStringLiteral("XSJE"),
                                 QStringLiteral("XSCB"), QStringLiteral("XSML"), QStringLiteral("XSMLL")};
    EXPECT_EQ(row(QStringLiteral("YSBM"), QStringLiteral("R"), columns),
              QStringLiteral("YSMC=红色 XSSL=2 XSJE=200 XSCB=150 XSML=50 XSMLL=25"));
    // Returned but not sold in the period: its own negative row, with a rate.
    EXPECT_EQ(row(QStringLiteral("YSBM"), QStringLiteral("G"), columns),
              QStringLiteral("YSMC=绿色 XSSL=-1 XSJE=-100 XSCB=-80 XSML=-20 XSMLL=20"));
    EXPECT_EQ(result.rowCount(), 3); // no totals row
    Decimal amount;
    for (int r = 0; r < result.rowCount(); ++r)
        amount += Decimal::fromVariant(result.row(r).value(QStringLiteral("XSJE")));
    EXPECT_EQ(amount.normalized().toString(), QStringLiteral("200")); // the detail's SXJE of SP1

    // Ranked by amount: 红 1, 蓝 2, 绿 3.
    ReportEngine::rank(result, QStringLiteral("XSJE"));
    EXPECT_EQ(result.row(2).value(QStringLiteral("YSBM")).toString(), QStringLiteral("G"));
    EXPECT_EQ(result.row(2).value(QStringLiteral("IsMC")).toInt(), 3);

    // Warehouse 02 sold none of it.
    filters.warehouse = QStringLiteral("02");
    run(colourRanking());
    EXPECT_EQ(result.rowCount(), 0);
}

TEST_P(SalesReportsTest, CostsAndMarginsHiddenWithoutTheCostRight)
{
    state.hideCost = true;
    run(salesSummary(), QStringLiteral("仓库"));
    for (const char* f : {"XSCB", "XSML", "XSMLL"}) {
        EXPECT_FALSE(result.field(result.fieldIndex(QLatin1String(f))).visible) << f;
        for (int r = 0; r < result.rowCount(); ++r)
            EXPECT_TRUE(result.row(r).value(QLatin1String(f)).isNull()) << f;
    }
    EXPECT_EQ(row(QStringLiteral("BM"), QStringLiteral("01"), {QStringLiteral("SXJE")}), QStringLiteral("SXJE=210"));
}

TEST_P(SalesReportsTest, OrderSummaryAndDetailSumApprovedOrdersKeepingZeroGroups)
{
    const QStringList columns = {QStringLiteral("SL"), QStringLiteral("JE"), QStringLiteral("SE"), QStringLiteral("HJ")};
    struct Case {
        const char* grouping;
        const char* code;
        const char* expected;
    };
    const Case cases[] = {
        {"仓库", "0101", "SL=5 JE=260 SE=26 HJ=286"},
        {"仓库", "02", "SL=0 JE=0 SE=0 HJ=0"}, // an order of nothing still shows
        {"日期", "2024-03-10", "SL=0 JE=0 SE=0 HJ=0"},
        {"单位类别", "K1", "SL=5 JE=260 SE=26 HJ=286"},
        {"商品品牌", "P1", "SL=2 JE=200 SE=26 HJ=226"},
    };
    for (const Case& c : cases) {
        run(salesOrderSummary(), QString::fromUtf8(c.grouping));
        EXPECT_EQ(row(QStringLiteral("BM"), QLatin1String(c.code), columns), QLatin1String(c.expected))
            << c.grouping << " " << c.code;
    }
    run(salesOrderSummary(), QStringLiteral("仓库"));
    EXPECT_EQ(result.rowCount(), 3);
    EXPECT_EQ(row(QStringLiteral("MC"), QStringLiteral("合计"), columns), QStringLiteral("SL=5 JE=260 SE=26 HJ=286"));

    filters.warehouse = QStringLiteral("01"); // with 0101
    run(salesOrderDetail());
    EXPECT_EQ(row(QStringLiteral("SPBM"), QStringLiteral("SP2"), columns), QStringLiteral("SL=3 JE=60 SE= HJ=60"));
    EXPECT_EQ(row(QStringLiteral("SPMC"), QStringLiteral("合  计"), columns), QStringLiteral("SL=5 JE=260 SE=26 HJ=286"));
}

LC_INSTANTIATE_DB_TESTS(SalesReportsTest);

} // namespace
