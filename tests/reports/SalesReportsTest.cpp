// The sales reports on both databases over a sales history with known
// figures: net sales (sales + repair parts - returns) by grouping and per
// goods item, stock, the condition that leaves repairs out, ranking, the
// colour breakdown and hidden costs.
#include "SalesFixture.h"

#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "engines/CommissionBands.h"
#include "reports/ReportEngine.h"
#include "reports/SalesReports.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

using namespace lc;
using namespace lc::reports;

namespace {

// Runs report definitions straight through ReportEngine, without windows, and compares the figures
// as text. run() fills the shared result from the shared filters, row() turns one row of it into a
// string such as "XSSL=3 XSJE=280", and rank() and showSoldOnly() then work on that same result.
// Filters stay set from one run to the next within a test, so a step that needs a filter gone has
// to clear it. The second fixture adds the analysis data, a clerk with narrow rights and a reader
// for whole columns. The expected figures follow from the seeded bills, so a changed seed shifts
// many of them at once.
class SalesReportsTest : public lc::test::AccountSetTest {
protected:
    // A skip in the base SetUp only leaves that function, so the return here keeps a skipped test
    // from being seeded. The login date lies after the period that the filters start with.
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

    // Writes the grouping on each call, so leaving it out clears the one of the run before; the
    // other filters stay as the test set them. The reference returned is the member result, which
    // the next run fills again. A failed query is reported with its text, but the test goes on.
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
        // The first match wins, which is why the totals row has to be passed over. Grouped by 部门,
        // the repair parts stand under an empty code, and the totals row, with Sort 0, has an
        // empty code too: a search for "" could otherwise return the totals.
        for (int r = 0; r < result.rowCount(); ++r) {
            if (result.row(r).value(field).toString() != value)
                continue;
            // The totals row is found by its label only.
            if (result.fieldIndex(QStringLiteral("Sort")) >= 0 && result.row(r).value(QStringLiteral("Sort")).toInt() == 0
                && !value.contains(QStringLiteral("合")))
                continue;
            QStringList out;
            for (const QString& c : columns) {
                // Null is tested first, so an empty cell prints as "XSMLL=" and a real zero as
                // "XSJE=0". Decimals are normalized, so 36.00 reads as 36 and the expected texts
                // do not depend on the scale a database returns.
                const QVariant v = result.row(r).value(c);
                out << c + QLatin1Char('=')
                           + (v.isNull() ? QString()
                              : result.field(result.fieldIndex(c)).type == FieldType::Decimal
                                  ? Decimal::fromVariant(v).normalized().toString()
                                  : v.toString());
            }
            return out.join(QLatin1Char(' '));
        }
        // A text instead of a failure, so that a test can also expect a row to be absent.
        return QStringLiteral("no row ") + value;
    }

    // Each run() hands it to a new engine, so a test may change the rights between two runs.
    LoginState state;
    ReportFilters filters;
    RecordSet result;
};

// The order here is the order in the expected strings. In those, SXSL is XSSL + WXSL - THSL, SXJE
// is XSJE + WXJE - THJE, SXHJ is SXJE + SXSE, XSML is SXJE - XSCB, and XSMLL is XSML in percent of
// SXJE. For warehouse 01: 280 + 30 - 100 = 210, 210 - 145 = 65, and 65 / 210 gives 30.95.
const QStringList kSummaryColumns = {QStringLiteral("XSSL"), QStringLiteral("XSJE"), QStringLiteral("XSSE"),
                                     QStringLiteral("WXSL"), QStringLiteral("WXJE"), QStringLiteral("THSL"),
                                     QStringLiteral("THJE"), QStringLiteral("SXSL"), QStringLiteral("SXJE"),
                                     QStringLiteral("SXSE"), QStringLiteral("SXHJ"), QStringLiteral("XSCB"),
                                     QStringLiteral("XSML"), QStringLiteral("XSMLL")};

// The same bills are cut in several ways, so the parts have to add up to the same whole: the
// warehouses give 210 + 100 - 30 = 280, the departments 30 + 250, and the single month 280 at
// once.
TEST_P(SalesReportsTest, SummaryNetsSalesRepairsAndReturnsPerGrouping)
{
    struct Case {
        const char* grouping;
        const char* code; // the row's BM
        const char* expected;
    };
    // A net quantity of nought is an empty cell, not 0: K2 bought one piece and gave one back, so
    // SXSL is empty, while SXJE still holds 100 - 30 = 70.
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
        // The groupings are Chinese text and need fromUtf8(); codes and figures are plain ASCII,
        // for which QLatin1String is enough.
        run(salesSummary(), QString::fromUtf8(c.grouping));
        EXPECT_EQ(row(QStringLiteral("BM"), QLatin1String(c.code), kSummaryColumns), QLatin1String(c.expected))
            << c.grouping << " " << c.code;
    }
    // The totals row of a code grouping: "合计" in the name, the rate from the totals.
    run(salesSummary(), QStringLiteral("仓库"));
    // The rate is worked out from the sums, 100 / 280 = 35.71. It cannot be had from the rates of
    // the rows, 30.95 and 25, as 02 has none.
    EXPECT_EQ(row(QStringLiteral("MC"), QStringLiteral("合计"), kSummaryColumns),
              QStringLiteral("XSSL=4 XSJE=380 XSSE=39 WXSL=1 WXJE=30 THSL=2 THJE=130 SXSL=3 SXJE=280 SXSE=26 SXHJ=306 "
                             "XSCB=180 XSML=100 XSMLL=35.71"));
    // The totals row and the three warehouses.
    EXPECT_EQ(result.rowCount(), 4);
}

// Works through a condition, a warehouse and an earlier end date. What one step sets stays in
// filters, so the last step clears the condition and the warehouse before it shortens the period.
TEST_P(SalesReportsTest, ConditionOnAColumnRepairBillsLackLeavesThemOutAndFiltersApply)
{
    // A condition on the sales type: repair bills have none, so none of them match.
    filters.condition = SqlFilter{QStringLiteral(" and (Z.LX=?)"), {QStringLiteral("零售")}};
    run(salesSummary(), QStringLiteral("仓库"));
    // Compared with the full row of 01, the repair's 30 and its cost of 20 are gone: 210 - 30 =
    // 180, 145 - 20 = 125, which leaves 55, and 55 / 180 gives 30.56.
    EXPECT_EQ(row(QStringLiteral("BM"), QStringLiteral("01"), kSummaryColumns),
              QStringLiteral("XSSL=3 XSJE=280 XSSE=26 WXSL= WXJE= THSL=1 THJE=100 SXSL=2 SXJE=180 SXSE=13 SXHJ=193 "
                             "XSCB=125 XSML=55 XSMLL=30.56"));
    // Only the totals row and 01: the other warehouses have no bill that meets the condition, and
    // a group without bills makes no row.
    EXPECT_EQ(result.rowCount(), 2);

    // A condition every bill has keeps the repairs; a warehouse takes its sub-warehouses.
    filters.condition = SqlFilter{QStringLiteral(" and (Z.DWBM=?)"), {QStringLiteral("C1")}};
    filters.warehouse = QStringLiteral("01");
    run(salesDetail());
    // 80 sold and 30 of repair parts make 110. Had this condition dropped the repair too, WXSL
    // would be empty and SXJE 80.
    EXPECT_EQ(row(QStringLiteral("SPBM"), QStringLiteral("SP2"), {QStringLiteral("WXSL"), QStringLiteral("SXJE")}),
              QStringLiteral("WXSL=1 SXJE=110"));

    // The period ends with its last day.
    filters.condition = {};
    filters.warehouse.clear();
    filters.to = QDate(2024, 3, 9);
    run(salesSummary(), QStringLiteral("仓库"));
    // The sale in 0101 is of the 10th. Without it the whole group goes, instead of staying with
    // empty cells.
    EXPECT_EQ(row(QStringLiteral("BM"), QStringLiteral("0101"), {QStringLiteral("SXJE")}), QStringLiteral("no row 0101"));
}

TEST_P(SalesReportsTest, DetailPerGoodsWithStockOfTheChosenWarehouses)
{
    const QStringList columns = {QStringLiteral("XSSL"), QStringLiteral("XSJE"), QStringLiteral("WXSL"),
                                 QStringLiteral("THSL"), QStringLiteral("THJE"), QStringLiteral("SXSL"),
                                 QStringLiteral("SXJE"), QStringLiteral("XSCB"), QStringLiteral("XSML"),
                                 QStringLiteral("XSMLL"), QStringLiteral("KCSL")};
    // The stock of SP1, 7, is 5 in warehouse 01 and 2 in 0101. The three goods items net to 200 +
    // 110 - 30 = 280, the total that the summary reaches by its groupings.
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
    // Sales and stock follow the same warehouse: one of the net two pieces was sold in 0101, and
    // two of the seven lie there.
    EXPECT_EQ(row(QStringLiteral("SPBM"), QStringLiteral("SP1"), {QStringLiteral("SXSL"), QStringLiteral("KCSL")}),
              QStringLiteral("SXSL=1 KCSL=2"));
    // Category 02 (SP2, SP3) and brand P1 (SP1).
    filters.warehouse.clear();
    filters.category = QStringLiteral("02");
    run(salesDetail());
    // The counts include the totals row: three for two goods items here, two for the single item
    // of the brand below.
    EXPECT_EQ(result.rowCount(), 3);
    filters.category.clear();
    filters.brand = QStringLiteral("P1");
    run(salesDetail());
    EXPECT_EQ(result.rowCount(), 2);
}

TEST_P(SalesReportsTest, RankingPlacesRowsByTheChosenFigureTotalsFirst)
{
    run(salesSummary(), QStringLiteral("仓库"));
    // Works on the rows already fetched, without a new query: 210, 100 and -30 get 1, 2 and 3. The
    // totals row stays on top without a rank although 280 is the largest amount, hence the bare
    // colon in the expected list.
    ReportEngine::rank(result, QStringLiteral("SXJE"));
    QStringList order;
    for (int r = 0; r < result.rowCount(); ++r)
        order << result.row(r).value(QStringLiteral("BM")).toString() + QLatin1Char(':')
                     + result.row(r).value(QStringLiteral("IsMC")).toString();
    EXPECT_EQ(order, QStringList({QStringLiteral(":"), QStringLiteral("01:1"), QStringLiteral("0101:2"), QStringLiteral("02:3")}));
}

// XSSL and XSJE are net of returns in this report, while in the summary the columns of the same
// names hold the sales alone. That is why a colour can show -1 and -100 here, and why XSJE is
// compared with the detail's SXJE below.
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
    // With no totals row every row can be added without counting anything twice: 200 and 100 less
    // 100 give 200. Decimal keeps the sum exact.
    Decimal amount;
    for (int r = 0; r < result.rowCount(); ++r)
        amount += Decimal::fromVariant(result.row(r).value(QStringLiteral("XSJE")));
    EXPECT_EQ(amount.normalized().toString(), QStringLiteral("200")); // the detail's SXJE of SP1

    // Ranked by amount: 红 1, 蓝 2, 绿 3.
    ReportEngine::rank(result, QStringLiteral("XSJE"));
    // Row 2 is the third colour, since no totals row stands before the first.
    EXPECT_EQ(result.row(2).value(QStringLiteral("YSBM")).toString(), QStringLiteral("G"));
    EXPECT_EQ(result.row(2).value(QStringLiteral("IsMC")).toInt(), 3);

    // Warehouse 02 sold none of it.
    filters.warehouse = QStringLiteral("02");
    run(colourRanking());
    // Nothing comes back at all, not even an empty totals row.
    EXPECT_EQ(result.rowCount(), 0);
}

// A colour whose returns cancel its sales has no margin rate: the cell is
// empty, not 0, and ranking by rate puts it after every rate, a negative
// one too.
TEST_P(SalesReportsTest, ColourWithoutAmountHasNoRateAndRanksLast)
{
    // Return bills are written with positive figures, and the report subtracts them. X8 takes back
    // the one piece of B sold for 100, with its cost of 75 and margin of 25, which leaves 0. X9
    // takes back a W not sold in the period, so its 30, 40 and -10 become an amount of -30 and a
    // margin of 10.
    lc::test::saleBill(db(), QStringLiteral("XTD"), QStringLiteral("X8"), lc::test::saleDay(9), QStringLiteral("0101"),
                       QStringLiteral("C2"), QStringLiteral("T"), {{"SP1", "B", "1", "100", "13", "75", "25"}});
    lc::test::saleBill(db(), QStringLiteral("XTD"), QStringLiteral("X9"), lc::test::saleDay(9), QStringLiteral("01"),
                       QStringLiteral("C1"), QStringLiteral("T"), {{"SP1", "W", "1", "30", "0", "40", "-10"}});
    filters.goods = QStringLiteral("SP1");
    run(colourRanking());
    const QStringList columns = {QStringLiteral("XSJE"), QStringLiteral("XSML"), QStringLiteral("XSMLL")};
    // Amount and margin are real zeros and print as 0. A rate would need a division by that zero,
    // so its cell is null.
    EXPECT_EQ(row(QStringLiteral("YSBM"), QStringLiteral("B"), columns), QStringLiteral("XSJE=0 XSML=0 XSMLL="));
    EXPECT_EQ(row(QStringLiteral("YSBM"), QStringLiteral("W"), columns), QStringLiteral("XSJE=-30 XSML=10 XSMLL=-33.32"));

    // The rates are 25, 20, -33.32 and none. If the missing one counted as 0, B would come third,
    // before W.
    ReportEngine::rank(result, QStringLiteral("XSMLL"));
    QStringList order;
    for (int r = 0; r < result.rowCount(); ++r)
        order << result.row(r).value(QStringLiteral("YSBM")).toString() + QLatin1Char(':')
                     + result.row(r).value(QStringLiteral("IsMC")).toString();
    EXPECT_EQ(order, QStringList({QStringLiteral("R:1"), QStringLiteral("G:2"), QStringLiteral("W:3"), QStringLiteral("B:4")}));
}

TEST_P(SalesReportsTest, CostsAndMarginsHiddenWithoutTheCostRight)
{
    state.hideCost = true;
    run(salesSummary(), QStringLiteral("仓库"));
    // Both halves matter: the column is not shown, and its cells are null too, so the figures
    // cannot be read from the result set either. The rate is included because it would give the
    // cost away together with the amount.
    for (const char* f : {"XSCB", "XSML", "XSMLL"}) {
        EXPECT_FALSE(result.field(result.fieldIndex(QLatin1String(f))).visible) << f;
        for (int r = 0; r < result.rowCount(); ++r)
            EXPECT_TRUE(result.row(r).value(QLatin1String(f)).isNull()) << f;
    }
    // The amounts stay visible; only the cost and what is worked out from it are withheld.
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
    // In 0101, 5 pieces for 260 are 2 of SP1 for 200 and 3 of SP2 for 60, so brand P1 alone shows
    // 2 for 200. HJ is JE + SE, 260 + 26 = 286. A sum of nought is kept as 0 here, where the sales
    // summary would leave the quantity empty.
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
    // The totals row, 0101 and 02: the order of nothing counts as a group of its own.
    EXPECT_EQ(result.rowCount(), 3);
    EXPECT_EQ(row(QStringLiteral("MC"), QStringLiteral("合计"), columns), QStringLiteral("SL=5 JE=260 SE=26 HJ=286"));

    filters.warehouse = QStringLiteral("01"); // with 0101
    run(salesOrderDetail());
    // This line bears no tax, so SE is empty, and HJ equals JE. An empty cell stands for no value,
    // unlike the zeros of the order of nothing above.
    EXPECT_EQ(row(QStringLiteral("SPBM"), QStringLiteral("SP2"), columns), QStringLiteral("SL=3 JE=60 SE= HJ=60"));
    EXPECT_EQ(row(QStringLiteral("SPMC"), QStringLiteral("合  计"), columns), QStringLiteral("SL=5 JE=260 SE=26 HJ=286"));
}

// A parameterized suite runs only where it is instantiated, and this line covers the tests of this
// fixture alone. The fixture derived from it needs a line of its own.
LC_INSTANTIATE_DB_TESTS(SalesReportsTest);

// The analyses over the same history and what seedSalesAnalysis adds.
class SalesAnalysisTest : public SalesReportsTest {
protected:
    // The early return in the base SetUp only brings control back here, so the check is needed
    // again before more data is written.
    void SetUp() override
    {
        SalesReportsTest::SetUp();
        if (IsSkipped())
            return;
        lc::test::seedSalesAnalysis(db());
    }

    // A clerk (operator 002) with warehouse 01 only and the given other rights.
    void clerk(const QString& otherRights)
    {
        // The rights are lists of quoted codes, hence the inner apostrophes. They take effect with
        // the next run(), which passes state to a new engine; nobody logs in again.
        state.loginName = QStringLiteral("lisi");
        state.operatorCode = QStringLiteral("002");
        state.warehouseRights = QStringLiteral("'01'");
        state.otherRights = otherRights;
    }

    // Column `field` of every row in the order of the set.
    QStringList column(const QString& field)
    {
        // A null cell gives an empty string, so a totals row without a code shows as QString().
        QStringList l;
        for (int r = 0; r < result.rowCount(); ++r)
            l << result.row(r).value(field).toString();
        return l;
    }
};

// XSSL and XSJE are net of returns here: SP1 has 2 for 200, where the goods detail shows 3 for 300
// and a return of 1 for 100. XSML is XSJE less XSCB.
const QStringList kSupplierColumns = {QStringLiteral("RKSL"), QStringLiteral("RKJE"), QStringLiteral("XSSL"),
                                      QStringLiteral("XSJE"), QStringLiteral("XSCB"), QStringLiteral("XSML"),
                                      QStringLiteral("KCSL"), QStringLiteral("KCJE")};

TEST_P(SalesAnalysisTest, SupplierAnalysisByTheGoodsMasterWithMethodAndWarehouse)
{
    // Filters that belong to single reports are passed by name in values. They stay there until
    // they are overwritten, so the supplier holds for every run of this test.
    filters.values.insert(QStringLiteral("supplier"), QStringLiteral("G1"));
    run(supplierSales());
    // The goods master decides: SP2 came in with SP1 but is G2's; SP3 came
    // from G2 but is G1's.
    EXPECT_EQ(column(QStringLiteral("SPBM")), QStringList({QString(), QStringLiteral("SP1"), QStringLiteral("SP3"), QStringLiteral("SP4")}));
    EXPECT_EQ(row(QStringLiteral("SPBM"), QStringLiteral("SP1"), kSupplierColumns),
              QStringLiteral("RKSL=9 RKJE=900 XSSL=2 XSJE=200 XSCB=145 XSML=55 KCSL=7 KCJE=700"));
    // A stock row of 0 is no stock; stock alone makes a row.
    EXPECT_EQ(row(QStringLiteral("SPBM"), QStringLiteral("SP3"), kSupplierColumns),
              QStringLiteral("RKSL=2 RKJE=120 XSSL=-1 XSJE=-30 XSCB=-40 XSML=10 KCSL= KCJE="));
    EXPECT_EQ(row(QStringLiteral("SPBM"), QStringLiteral("SP4"), kSupplierColumns),
              QStringLiteral("RKSL= RKJE= XSSL= XSJE= XSCB= XSML= KCSL=9 KCJE=90"));
    // Summed over the three goods items: 9 + 2 = 11, 200 - 30 = 170 and 7 + 9 = 16.
    EXPECT_EQ(row(QStringLiteral("SPMC"), QStringLiteral("合  计"), kSupplierColumns),
              QStringLiteral("RKSL=11 RKJE=1020 XSSL=1 XSJE=170 XSCB=105 XSML=65 KCSL=16 KCJE=790"));

    // The zero-sales filter hides the goods not sold, not the totals.
    showSoldOnly(result, true);
    EXPECT_EQ(column(QStringLiteral("SPBM")), QStringList({QString(), QStringLiteral("SP1")}));
    showSoldOnly(result, false);
    EXPECT_EQ(result.rowCount(), 4);

    // Cash: S1 less X1; the receipts and the stock ignore the method.
    filters.values.insert(QStringLiteral("method"), QStringLiteral("01"));
    run(supplierSales());
    // S1 sold 2 for 200 at a cost of 150, and X1 took back 1 for 100 at 80. That leaves 1 for 100
    // at a cost of 70 and a margin of 30.
    EXPECT_EQ(row(QStringLiteral("SPBM"), QStringLiteral("SP1"), kSupplierColumns),
              QStringLiteral("RKSL=9 RKJE=900 XSSL=1 XSJE=100 XSCB=70 XSML=30 KCSL=7 KCJE=700"));
    // The return of SP3 was not settled by this method, so its sales cells are empty, but RKSL and
    // RKJE still keep the row.
    EXPECT_EQ(row(QStringLiteral("SPBM"), QStringLiteral("SP3"), kSupplierColumns),
              QStringLiteral("RKSL=2 RKJE=120 XSSL= XSJE= XSCB= XSML= KCSL= KCJE="));
    // A method no bill used: no sales at all.
    filters.values.insert(QStringLiteral("method"), QStringLiteral("03"));
    run(supplierSales());
    // Without any sale the totals are empty too, not 0, while the columns that ignore the method
    // stay unchanged.
    EXPECT_EQ(row(QStringLiteral("SPMC"), QStringLiteral("合  计"), kSupplierColumns),
              QStringLiteral("RKSL=11 RKJE=1020 XSSL= XSJE= XSCB= XSML= KCSL=16 KCJE=790"));

    // Warehouse 0101: its sale and stock only.
    filters.values.insert(QStringLiteral("method"), QStringLiteral("%"));
    filters.warehouse = QStringLiteral("0101");
    run(supplierSales());
    EXPECT_EQ(row(QStringLiteral("SPBM"), QStringLiteral("SP1"), kSupplierColumns),
              QStringLiteral("RKSL= RKJE= XSSL=1 XSJE=100 XSCB=75 XSML=25 KCSL=2 KCJE=200"));
    // The totals row and SP1; SP3 and SP4 have nothing to show in 0101.
    EXPECT_EQ(result.rowCount(), 2);

    // Ranked by amount: SP1, then SP3 (-30), SP4 (none) last.
    filters.warehouse.clear();
    run(supplierSales());
    // An empty amount ranks below a negative one, so SP4 comes after SP3 even though it lost
    // nothing.
    ReportEngine::rank(result, QStringLiteral("XSJE"));
    EXPECT_EQ(column(QStringLiteral("SPBM")), QStringList({QString(), QStringLiteral("SP1"), QStringLiteral("SP3"), QStringLiteral("SP4")}));
}

TEST_P(SalesAnalysisTest, ChosenWarehouseKeepsTheOperatorsRightsAndCostsStayHidden)
{
    // A clerk of 01 choosing 0101 (under 01 but not his) sees nothing of it.
    clerk(QStringLiteral("'SEE_ALL_TC'"));
    state.hideCost = true;
    filters.values.insert(QStringLiteral("supplier"), QStringLiteral("G1"));
    filters.warehouse = QStringLiteral("0101");
    run(supplierSales());
    // Only the totals row is left. The choice and the operator's rights both apply, so choosing a
    // warehouse can narrow what is seen but not widen it.
    EXPECT_EQ(result.rowCount(), 1);
    filters.warehouse = QStringLiteral("01");
    run(supplierSales());
    for (const char* f : {"RKSL", "RKJE", "XSCB", "XSML", "KCJE"}) {
        EXPECT_FALSE(result.field(result.fieldIndex(QLatin1String(f))).visible) << f;
        for (int r = 0; r < result.rowCount(); ++r)
            EXPECT_TRUE(result.row(r).value(QLatin1String(f)).isNull()) << f;
    }
    // In 01 itself 2 were sold and 1 came back, which gives 1, and 5 of the 7 pieces lie there. An
    // operator with all rights would get the figures of 0101 on top, as 01 takes in its
    // sub-warehouses.
    EXPECT_EQ(row(QStringLiteral("SPBM"), QStringLiteral("SP1"), {QStringLiteral("XSSL"), QStringLiteral("KCSL")}),
              QStringLiteral("XSSL=1 KCSL=5"));
    run(slowMoving());
    // Only the visibility of the column is checked here, so op and quantity can stay unset.
    EXPECT_FALSE(result.field(result.fieldIndex(QStringLiteral("KC_JE"))).visible);
}

// The quantity sold is compared without taking off returns: SP1 counts as 3, although 1 came back
// and its net is 2.
TEST_P(SalesAnalysisTest, SlowMovingGoodsByTheSalesTest)
{
    // The expected goods are joined by commas, and an empty text means an empty list. Goods
    // without any sale pass "<" whatever the number is: SP4 is listed even for "<" and 0, where
    // comparing 0 with 0 would leave it out.
    struct Case {
        const char* op;
        const char* quantity;
        const char* goods;
    };
    // SP1: stock 7, sold 3; SP4: stock 9, none sold; SP3: stock 0, never listed.
    const Case cases[] = {
        {"<=", "0", "SP4"}, {"=", "3", "SP1"}, {"=", "0", "SP4"}, {"<", "3", "SP4"},
        {"<=", "3", "SP1,SP4"}, {"<", "0", "SP4"}, {"=", "5", ""},
        {"<=", "abc", "SP4"}, // no number: 0
    };
    for (const Case& c : cases) {
        filters.values.insert(QStringLiteral("op"), QLatin1String(c.op));
        // The typed text is cleaned before it becomes a filter, which is how "abc" ends up as 0.
        // The report gets a number in text form.
        filters.values.insert(QStringLiteral("quantity"), slowMovingQuantity(QLatin1String(c.quantity)));
        run(slowMoving());
        EXPECT_EQ(column(QStringLiteral("BM")).join(QLatin1Char(',')), QLatin1String(c.goods)) << c.op << c.quantity;
    }
    // The loop leaves the values of its last case behind, so the test is set again. The runs below
    // all keep "<=" and 3.
    filters.values.insert(QStringLiteral("op"), QStringLiteral("<="));
    filters.values.insert(QStringLiteral("quantity"), QStringLiteral("3"));
    run(slowMoving());
    EXPECT_EQ(row(QStringLiteral("BM"), QStringLiteral("SP1"), {QStringLiteral("XS_SL"), QStringLiteral("KC_SL"), QStringLiteral("KC_JE")}),
              QStringLiteral("XS_SL=3 KC_SL=7 KC_JE=700"));
    // 0101 alone: SP1 sold 1 there of its 2.
    filters.warehouse = QStringLiteral("0101");
    run(slowMoving());
    // 1 is still within the limit of 3, so SP1 stays listed, now with the figures of 0101 alone.
    EXPECT_EQ(row(QStringLiteral("BM"), QStringLiteral("SP1"), {QStringLiteral("XS_SL"), QStringLiteral("KC_SL")}),
              QStringLiteral("XS_SL=1 KC_SL=2"));
    // A disabled goods item is not listed.
    filters.warehouse.clear();
    // SP4 has stock and no sale and would pass the test; only the flag takes it off the list.
    db().exec(QStringLiteral("update BM_SP set QY_FLAG=? where BM=?"), {QStringLiteral("F"), QStringLiteral("SP4")});
    run(slowMoving());
    EXPECT_EQ(column(QStringLiteral("BM")), QStringList({QStringLiteral("SP1")}));
}

TEST_P(SalesAnalysisTest, SalesDestinationListsTheGoodsLinesNewestFirstWithinTheRights)
{
    filters.goods = QStringLiteral("SP1");
    run(salesDestination());
    const QStringList columns = {QStringLiteral("DWMC"), QStringLiteral("DZ"), QStringLiteral("SJ"),
                                 QStringLiteral("SL"), QStringLiteral("JE"), QStringLiteral("XSML")};
    // Only sales are listed: X1 took SP1 back, and its line does not appear. S2 is of 10 March and
    // therefore comes first.
    EXPECT_EQ(column(QStringLiteral("ID")), QStringList({QStringLiteral("S2"), QStringLiteral("S1")}));
    EXPECT_EQ(row(QStringLiteral("ID"), QStringLiteral("S2"), columns),
              QStringLiteral("DWMC=客户C2 DZ=宁波市二号 SJ=139002 SL=1 JE=100 XSML=25"));
    // The warehouse rights hold: a clerk of 01 does not see the sale in 0101.
    clerk({});
    run(salesDestination());
    // S2 drops out although no warehouse filter is set; the rights alone are enough.
    EXPECT_EQ(column(QStringLiteral("ID")), QStringList({QStringLiteral("S1")}));
    // A goods item never sold: nothing.
    filters.goods = QStringLiteral("SP4");
    run(salesDestination());
    // This list has no totals row, so finding nothing means no rows at all.
    EXPECT_EQ(result.rowCount(), 0);
}

TEST_P(SalesAnalysisTest, CommissionUnderEachMethodRankedWithTheDetail)
{
    // The bills of employee 002 are of the 11th; with the usual end on the 10th that row would be
    // missing.
    filters.to = QDate(2024, 3, 11);
    const QStringList columns = {QStringLiteral("SL"), QStringLiteral("JE"), QStringLiteral("LR"), QStringLiteral("TC_SL"),
                                 QStringLiteral("TC_JE"), QStringLiteral("TC_LR"), QStringLiteral("TC_HJ"), QStringLiteral("IsMC")};
    struct Case {
        int method;
        // Method 0: 4 pieces at 1, 1% of 330 and 10% of 120 give 4 + 3.3 + 12 = 19.3. Method 1
        // leaves out SP2, whose lines of 80, 30 and 50 are taken from 330, so JE is 170, and the
        // commission is 4 - 1.5 = 2.5.
        const char* one;   // 001
        // Under method 0 the quantity is empty because one piece sold and one returned cancel out.
        // The commission is then 2% of 220, which is 4.4.
        const char* two;   // 002
        // The totals row adds up the commissions and leaves SL, JE and LR empty: 19.3 + 4.4 = 23.7
        // under method 0.
        const char* total;
    };
    const Case cases[] = {
        // The gift line counts nowhere; the repair line counts; returns subtract.
        {0, "SL=4 JE=330 LR=120 TC_SL=4 TC_JE=3.3 TC_LR=12 TC_HJ=19.3 IsMC=1",
         "SL= JE=220 LR=205 TC_SL= TC_JE=4.4 TC_LR= TC_HJ=4.4 IsMC=2", "SL= JE= LR= TC_SL=4 TC_JE=7.7 TC_LR=12 TC_HJ=23.7 IsMC="},
        // Goods without a rate (SP2) count nowhere.
        {1, "SL=1 JE=170 LR=65 TC_SL=4 TC_JE=-1.5 TC_LR= TC_HJ=2.5 IsMC=1",
         "SL=1 JE=300 LR=230 TC_SL=2 TC_JE= TC_LR= TC_HJ=2 IsMC=2", "SL= JE= LR= TC_SL=6 TC_JE=-1.5 TC_LR= TC_HJ=4.5 IsMC="},
        // The margin less the markup on cost: 105.5 and 198, both in the band from 100 (2%).
        // (The single commissions, hidden, follow the goods' rates.)
        {2, "SL=4 JE=330 LR=105.5 TC_SL=4 TC_JE=-1.5 TC_LR= TC_HJ=2.11 IsMC=2",
         "SL= JE=220 LR=198 TC_SL=2 TC_JE= TC_LR= TC_HJ=3.96 IsMC=1", "SL= JE= LR= TC_SL=6 TC_JE=-1.5 TC_LR= TC_HJ=6.07 IsMC="},
    };
    for (const Case& c : cases) {
        run(commission(c.method));
        // The order can change with the method. Under method 2 the band rate goes on LR: 2% of
        // 105.5 is 2.11 and 2% of 198 is 3.96, so 002 overtakes 001.
        ReportEngine::rank(result, QStringLiteral("TC_HJ"));
        EXPECT_EQ(row(QStringLiteral("BM"), QStringLiteral("001"), columns), QLatin1String(c.one)) << c.method;
        EXPECT_EQ(row(QStringLiteral("BM"), QStringLiteral("002"), columns), QLatin1String(c.two)) << c.method;
        EXPECT_EQ(row(QStringLiteral("MC"), QStringLiteral("合  计"), columns), QLatin1String(c.total)) << c.method;
        EXPECT_EQ(result.row(0).value(QStringLiteral("MC")).toString(), QStringLiteral("合  计"));
        // Under method 2 the columns are only hidden, not emptied: row() still reads their values,
        // and they do not add up to TC_HJ there.
        EXPECT_EQ(result.field(result.fieldIndex(QStringLiteral("TC_SL"))).visible, c.method < 2);
    }

    // The detail of 001 under the employees' rates: the lines behind 19.3.
    filters.values.insert(QStringLiteral("employee"), QStringLiteral("001"));
    // The detail has to be given the same method as the sum it explains, here 0. The employee
    // comes from values.
    run(commissionDetail(0));
    EXPECT_EQ(column(QStringLiteral("ID")).mid(1), QStringList({QStringLiteral("S1"), QStringLiteral("S1"), QStringLiteral("W1"),
                                                               QStringLiteral("X1"), QStringLiteral("X2"), QStringLiteral("S2"),
                                                               QStringLiteral("S6")}));
    const QStringList detail = {QStringLiteral("LX"), QStringLiteral("SL"), QStringLiteral("JE"), QStringLiteral("LR"),
                                QStringLiteral("TCL_LR"), QStringLiteral("TCE_SL"), QStringLiteral("TCE_JE"),
                                QStringLiteral("TCE_LR"), QStringLiteral("TCE_HJ")};
    // A return carries its minus into each part: -1 for the piece, 1% of -100 and 10% of -20 give
    // -1 - 1 - 2 = -4.
    EXPECT_EQ(row(QStringLiteral("ID"), QStringLiteral("X1"), detail),
              QStringLiteral("LX=销售退货单 SL=-1 JE=-100 LR=-20 TCL_LR=10 TCE_SL=-1 TCE_JE=-1 TCE_LR=-2 TCE_HJ=-4"));
    EXPECT_EQ(row(QStringLiteral("LX"), QStringLiteral("合  计"), {QStringLiteral("TCE_SL"), QStringLiteral("TCE_JE"),
                                                                  QStringLiteral("TCE_LR"), QStringLiteral("TCE_HJ")}),
              QStringLiteral("TCE_SL=4 TCE_JE=3.3 TCE_LR=12 TCE_HJ=19.3"));
    // 002's sales bill has a gift line: only the sold line shows.
    filters.values.insert(QStringLiteral("employee"), QStringLiteral("002"));
    run(commissionDetail(0));
    // The SP2 line is the return, not the gift, though both are of the same goods item.
    EXPECT_EQ(column(QStringLiteral("SPBM")).mid(1), QStringList({QStringLiteral("SP1"), QStringLiteral("SP2")}));
}

TEST_P(SalesAnalysisTest, CommissionOwnRowWithoutTheRightAndMarginsHidden)
{
    filters.to = QDate(2024, 3, 11);
    clerk({});
    state.hideCost = true;
    // commissionFilters() works from the operator and the rights in state, so values must be built
    // again after each change to them. The assignment also throws away what was in values before.
    filters.values = commissionFilters(state, filters.from, filters.to).values;
    run(commission(0));
    // The totals row and the operator's own row; 001 is left out.
    EXPECT_EQ(column(QStringLiteral("BM")), QStringList({QString(), QStringLiteral("002")}));
    // The margin commission is hidden but still in the sum (002 has none: use
    // 001, whose bills in 01 give 4 + 2.6 + 8.5).
    state.operatorCode = QStringLiteral("001");
    filters.values = commissionFilters(state, filters.from, filters.to).values;
    run(commission(0));
    EXPECT_FALSE(result.field(result.fieldIndex(QStringLiteral("TC_LR"))).visible);
    EXPECT_FALSE(result.field(result.fieldIndex(QStringLiteral("LR"))).visible);
    // From the full 19.3 the rights take away S2 in 0101, 1 + 1 + 2.5 = 4.5, and X2 in 02, -1 -
    // 0.3 + 1 = -0.3, which leaves 15.1. The cell of TC_LR is empty, but its 8.5 is still part of
    // TC_HJ.
    EXPECT_EQ(row(QStringLiteral("BM"), QStringLiteral("001"), {QStringLiteral("TC_LR"), QStringLiteral("TC_HJ")}),
              QStringLiteral("TC_LR= TC_HJ=15.1"));
    // With the right every employee shows.
    state.otherRights = QStringLiteral("'SEE_ALL_TC'");
    filters.values = commissionFilters(state, filters.from, filters.to).values;
    run(commission(0));
    // The totals row, 001 and 002.
    EXPECT_EQ(result.rowCount(), 3);
}

TEST_P(SalesAnalysisTest, CommissionBandsAreOrderedAndOverlapsFound)
{
    // Lower bound inclusive, upper exclusive, 0 open upwards.
    const QList<CommissionBand> bands = commissionBands(db());
    ASSERT_EQ(bands.size(), 2);
    EXPECT_EQ(bands[0].code, QStringLiteral("1"));
    EXPECT_EQ(bandRate(bands, Decimal(1000))->normalized().toString(), QStringLiteral("2"));
    // 100 is the edge: it already earns 2, while 99 still earns 1. The 1000 above shows that the
    // upper band has no end, and the -5 below lies under both bands and gets no rate, which is not
    // the same as a rate of 0.
    EXPECT_EQ(bandRate(bands, Decimal(100))->normalized().toString(), QStringLiteral("2"));
    EXPECT_EQ(bandRate(bands, Decimal(99))->normalized().toString(), QStringLiteral("1"));
    EXPECT_FALSE(bandRate(bands, Decimal(-5)).has_value());
    // An empty first code means that no two bands overlap.
    EXPECT_TRUE(overlappingBands(bands).first.isEmpty());
    // Band 3 starts at 50 and, with an upper bound of 0, has no end, so it reaches into the band
    // before it. The codes come back in the order of the list.
    const QList<CommissionBand> overlapping = {bands[0], CommissionBand{QStringLiteral("3"), Decimal(50), Decimal(0), Decimal(5)}};
    EXPECT_EQ(overlappingBands(overlapping), std::make_pair(QStringLiteral("1"), QStringLiteral("3")));
    // The method is the account set's.
    EXPECT_EQ(commissionMethod(db()), 0);
    db().exec(QStringLiteral("update GG_XTBL set TC=?"), {2});
    // The update changes nothing in an empty table, so the new method is expected only when there
    // is a row to hold it.
    if (db().scalar(QStringLiteral("select count(*) from GG_XTBL")).toInt() > 0) {
        EXPECT_EQ(commissionMethod(db()), 2);
    }
}

TEST_P(SalesAnalysisTest, HourlySalesOfOneDay)
{
    // A single day is a period whose two ends are the same date; the end still counts up to its
    // last second.
    filters.from = filters.to = QDate(2024, 3, 11);
    run(hourlySales());
    // The gift adds a piece and its cost but no amount, so hour 9 has 2 pieces for 300. Less the
    // return that is 220, the margin is 220 - 70 = 150, and 150 / 220 gives 68.18.
    const QStringList columns = {QStringLiteral("YYSD"), QStringLiteral("XSSL"), QStringLiteral("XSJE"), QStringLiteral("THSL"),
                                 QStringLiteral("THJE"), QStringLiteral("SXSL"), QStringLiteral("SXJE"), QStringLiteral("XSCB"),
                                 QStringLiteral("XSML"), QStringLiteral("XSMLL")};
    // The sale with its gift at 09:30 and the return at 09:45 net in hour 9;
    // 23:59:59 counts, midnight of the next day does not.
    EXPECT_EQ(row(QStringLiteral("SDBM"), QStringLiteral("9"), columns),
              QStringLiteral("YYSD=9 点 XSSL=2 XSJE=300 THSL=1 THJE=80 SXSL=1 SXJE=220 XSCB=70 XSML=150 XSMLL=68.18"));
    EXPECT_EQ(row(QStringLiteral("SDBM"), QStringLiteral("23"), columns),
              QStringLiteral("YYSD=23点 XSSL=1 XSJE=50 THSL= THJE= SXSL=1 SXJE=50 XSCB=30 XSML=20 XSMLL=40"));
    EXPECT_EQ(row(QStringLiteral("YYSD"), QStringLiteral("合计"), columns),
              QStringLiteral("YYSD=合计 XSSL=3 XSJE=350 THSL=1 THJE=80 SXSL=2 SXJE=270 XSCB=100 XSML=170 XSMLL=62.96"));
    // The hours are ordered as numbers; as text, 23 would come before 9.
    EXPECT_EQ(column(QStringLiteral("SDBM")), QStringList({QString(), QStringLiteral("9"), QStringLiteral("23")}));
    ReportEngine::rank(result, QStringLiteral("XSMLL"));
    // 68.18 ranks before 40, so the order by hour stays as it was.
    EXPECT_EQ(column(QStringLiteral("IsMC")), QStringList({QString(), QStringLiteral("1"), QStringLiteral("2")}));
    // Hour 23 only in category 02 (SP2): S6 alone there, the gift and the return of hour 9 too.
    filters.category = QStringLiteral("02");
    run(hourlySales());
    // The gift and the return are one piece each and cancel out to an empty quantity, while the 80
    // paid back remains.
    EXPECT_EQ(row(QStringLiteral("SDBM"), QStringLiteral("9"), {QStringLiteral("SXSL"), QStringLiteral("SXJE")}),
              QStringLiteral("SXSL= SXJE=-80"));
    // A day without bills: the totals row alone.
    filters.category.clear();
    filters.from = filters.to = QDate(2024, 3, 13);
    run(hourlySales());
    // The 13th is used because the 12th does have a bill, the one at midnight.
    EXPECT_EQ(result.rowCount(), 1);
}

TEST_P(SalesAnalysisTest, ReceiptsPerPersonAndMethodWithOthersColumn)
{
    // The list decides the columns: each method becomes a J column named after its code, and what
    // was paid in another way goes into QT. HJ is therefore the sum of its row, such as 70 + 50 +
    // 33 = 153.
    const QList<ReceiptMethod> methods = receiptMethods(db());
    // Enabled methods of a type below 9, by code.
    QStringList codes;
    for (const ReceiptMethod& m : methods)
        codes << m.code;
    EXPECT_EQ(codes, QStringList({QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03")}));
    const QStringList columns = {QStringLiteral("HJ"), QStringLiteral("J01"), QStringLiteral("J02"), QStringLiteral("J03"),
                                 QStringLiteral("QT")};
    run(salesReceipts(methods, ReceiptPerson::Handler));
    // Cash 100 less 30 refunded, card 50; S2's 多帐户 and disabled method under 其他.
    EXPECT_EQ(row(QStringLiteral("MC"), QStringLiteral("张三"), columns), QStringLiteral("HJ=153 J01=70 J02=50 J03= QT=33"));
    EXPECT_EQ(row(QStringLiteral("MC"), QStringLiteral("孙八"), columns), QStringLiteral("HJ=200 J01= J02= J03=200 QT="));
    EXPECT_EQ(row(QStringLiteral("MC"), QStringLiteral("合  计"), columns), QStringLiteral("HJ=353 J01=70 J02=50 J03=200 QT=33"));
    // By ascending total.
    EXPECT_EQ(column(QStringLiteral("MC")), QStringList({QStringLiteral("张三"), QStringLiteral("孙八"), QStringLiteral("合  计")}));
    // The same receipts under another person's name: 320 + 33 is again 353, and the single
    // approver below has the whole sum.
    run(salesReceipts(methods, ReceiptPerson::Maker));
    EXPECT_EQ(row(QStringLiteral("MC"), QStringLiteral("王五"), columns), QStringLiteral("HJ=320 J01=70 J02=50 J03=200 QT="));
    EXPECT_EQ(row(QStringLiteral("MC"), QStringLiteral("钱七"), columns), QStringLiteral("HJ=33 J01= J02= J03= QT=33"));
    run(salesReceipts(methods, ReceiptPerson::Approver));
    EXPECT_EQ(row(QStringLiteral("MC"), QStringLiteral("赵六"), columns), QStringLiteral("HJ=353 J01=70 J02=50 J03=200 QT=33"));
}

// Instantiates the derived fixture by itself; the tests of its base are not repeated with the
// extra data.
LC_INSTANTIATE_DB_TESTS(SalesAnalysisTest);

} // namespace
