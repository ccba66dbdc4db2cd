// The stock lists on both databases: the display types, the warehouse prefix
// within the operator's rights, supplier, category, brand and goods filters,
// the footer figures over the whole list and its pages, the summary summed
// before the display type applies, the serials in stock and the deletion of
// empty stock rows.
#include "StockFixture.h"

#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "reports/StockReports.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

using namespace lc;
using namespace lc::reports;

namespace {

// Each test seeds stock rows in its own set-up, runs a report with a LoginState and a
// StockFilters, and compares the result with expected text. List reports fill the shared
// RecordSet, which rows() flattens, while footer figures come back as a StockTotals, which
// totals() flattens. Tests change the login state's rights, cost visibility or price decimals
// between calls to see the same data through another operator. Expected figures depend on the
// seeded rows plus whatever the test adds first, so a change to the seed moves numbers throughout.
class StockReportsTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // A skip raised in the base SetUp ends just that function, so without this check the
        // seeding below would still run with no database ready.
        if (IsSkipped())
            return;
        lc::test::loginAsAdmin(state, QDate(2024, 3, 12));
        lc::test::seedStock(db());
    }

    // The rows of `set` as "field|field|..." texts.
    static QStringList rows(RecordSet& set, const QStringList& fields)
    {
        // Null becomes an empty cell and zero becomes "0", so "SP5||5" states that the quantity is
        // null, not zero. The null test has to come first, because converting the value would lose
        // that difference.
        QStringList l;
        for (int r = 0; r < set.rowCount(); ++r) {
            QStringList cells;
            for (const QString& f : fields) {
                const QVariant v = set.row(r).value(f);
                // Decimal columns go through Decimal, so that both databases give the same text
                // whatever variant type their driver returns.
                const FieldType t = set.field(set.fieldIndex(f)).type;
                cells << (v.isNull() ? QString() : t == FieldType::Decimal ? Decimal::fromVariant(v).toString() : v.toString());
            }
            l << cells.join(QLatin1Char('|'));
        }
        return l;
    }

    // The order is rows, quantity, amount, wholesale, retail, member; the expected strings in the
    // tests below rely on it.
    static QString totals(const StockTotals& t)
    {
        return QStringList{QString::number(t.rows), t.quantity.toString(), t.amount.toString(), t.wholesale.toString(),
                           t.retail.toString(), t.member.toString()}
            .join(QLatin1Char('|'));
    }

    // GoogleTest builds a new fixture object for each test, so rights or decimals changed here do
    // not reach the next test.
    LoginState state;
    // Hides the base class member of the same name; the account set is then reachable just as
    // AccountSetTest::set.
    RecordSet set;
};

TEST_P(StockReportsTest, DetailKeepsTheRowsOfEachDisplayTypeAndSumsTheWholeList)
{
    struct Case {
        StockDisplay display;
        const char* totals;
    };
    // The eight rows split into five with a quantity and three without. NotZero adds up to
    // 1+1+3-1+5 = 9 pieces and 1000+1000+150-50+0 = 2100. The three zero rows bring the remaining
    // 20, all of it on the one ZeroWithAmount row, which gives 2120 for All.
    const Case cases[] = {
        {StockDisplay::All, "8|9|2120|2370|2821.5|2705"},
        {StockDisplay::NotZero, "5|9|2100|2370|2821.5|2705"},
        {StockDisplay::ZeroOnly, "3|0|20|0|0|0"},
        {StockDisplay::NegativeOnly, "1|-1|-50|-60|-80|-75"},
        {StockDisplay::ZeroWithAmount, "1|0|20|0|0|0"},
        {StockDisplay::AmountZeroWithQuantity, "1|5|0|50|62.5|55"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.display));
        StockFilters f;
        f.display = c.display;
        // The footer and the list are separate calls, so both are checked against one expected
        // string: its first section is also the row count of the unpaged list, which carries no
        // totals row.
        EXPECT_EQ(totals(stockDetailTotals(db(), state, f)), QLatin1String(c.totals));
        openStockDetail(db(), state, f, set);
        EXPECT_EQ(set.rowCount(), QString::fromLatin1(c.totals).section(QLatin1Char('|'), 0, 0).toInt());
    }

    // Warehouse, category, sub-warehouses first, then goods, colour and serial.
    StockFilters f;
    openStockDetail(db(), state, f, set);
    // A default StockFilters lists the five rows with a quantity, as NotZero does. The negative
    // row stays in, and SP3 shows an amount of 0 rather than an empty cell.
    EXPECT_EQ(rows(set, {QStringLiteral("CKBM"), QStringLiteral("BM"), QStringLiteral("CHKH"), QStringLiteral("KCSL"),
                         QStringLiteral("KCJE"), QStringLiteral("CKMC"), QStringLiteral("YSMC")}),
              (QStringList{QStringLiteral("01|SP1|IMEI-A|1|1000|总仓|颜色01"), QStringLiteral("01|SP1|IMEI-B|1|1000|总仓|颜色01"),
                           QStringLiteral("0101|SP2||3|150|分仓|"), QStringLiteral("02|SP2||-1|-50|门店|"),
                           QStringLiteral("02|SP3||5|0|门店|颜色02")}));
    // Pages of two, in the same order.
    openStockDetail(db(), state, f, set, 2, 2);
    EXPECT_EQ(rows(set, {QStringLiteral("CKBM"), QStringLiteral("BM")}),
              (QStringList{QStringLiteral("0101|SP2"), QStringLiteral("02|SP2")}));
    // The last two arguments are page size and then page number, counted from 1: five rows in
    // pages of two leave one row on page 3. Swapped, they would return two rows.
    openStockDetail(db(), state, f, set, 2, 3);
    EXPECT_EQ(set.rowCount(), 1);
}

TEST_P(StockReportsTest, DetailFiltersNarrowTheListAndTheRightsHoldWhateverIsChosen)
{
    struct Case {
        const char* name;
        StockFilters filters;
        const char* totals;
    };
    // Starts each case from default filters, so a case differs just in the fields it sets and
    // still leaves out the rows without quantity.
    auto with = [](auto change) {
        StockFilters f;
        change(f);
        return f;
    };
    // Warehouse 01 gives 1+1+3 = 5 pieces, the 3 coming from 0101. Category 01 gives both SP1 rows
    // and both SP2 rows, 1+1+3-1 = 4 pieces worth 2000+150-50 = 2100. The lower-case "imei-b" has
    // to find IMEI-B on both databases, so the search ignores case.
    const Case cases[] = {
        {"warehouse 01 takes 0101", with([](StockFilters& f) { f.warehouse = QStringLiteral("01"); }), "3|5|2150|2380|2839|2725"},
        {"supplier", with([](StockFilters& f) { f.supplier = QStringLiteral("G1"); }), "2|2|2000|2200|2599|2500"},
        {"category 01 takes 0101", with([](StockFilters& f) { f.category = QStringLiteral("01"); }), "4|4|2100|2320|2759|2650"},
        {"brand", with([](StockFilters& f) { f.brand = QStringLiteral("P2"); }), "2|2|100|120|160|150"},
        {"serial under 全部", with([](StockFilters& f) { f.searchLabel = QStringLiteral("全部"); f.searchText = QStringLiteral("imei-b"); }),
         "1|1|1000|1100|1299.5|1250"},
        {"serial field", with([](StockFilters& f) { f.searchLabel = QStringLiteral("串号卡号"); f.searchText = QStringLiteral("IMEI"); }),
         "2|2|2000|2200|2599|2500"},
        {"name", with([](StockFilters& f) { f.searchLabel = QStringLiteral("名称"); f.searchText = QStringLiteral("手机二"); }),
         "2|2|100|120|160|150"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(totals(stockDetailTotals(db(), state, c.filters)), QLatin1String(c.totals));
    }

    // A clerk of warehouse 02 sees its rows alone, even with 01 chosen.
    state = lc::test::clerkWithBillRights({});
    state.warehouseRights = QStringLiteral("'02'");
    state.hideCost = true;
    StockFilters f;
    // Wholesale is -60+50 = -10, retail -80+62.5 = -17.5 and member -75+55 = -20. The amount would
    // be -50, but without the cost right the footer reports 0, while the list below leaves the
    // cost cells null.
    EXPECT_EQ(totals(stockDetailTotals(db(), state, f)), QStringLiteral("2|4|0|-10|-17.5|-20"));
    openStockDetail(db(), state, f, set);
    EXPECT_EQ(rows(set, {QStringLiteral("BM"), QStringLiteral("KCSL"), QStringLiteral("CBJJ"), QStringLiteral("KCJE")}),
              (QStringList{QStringLiteral("SP2|-1||"), QStringLiteral("SP3|5||")}));
    // The chosen warehouse and the rights are both applied, so 01 chosen under rights to 02 leaves
    // nothing instead of widening the view.
    f.warehouse = QStringLiteral("01");
    EXPECT_EQ(stockDetailTotals(db(), state, f).rows, 0);
}

// The footer values each row at the price rounded to the price decimals, a
// half going up, before summing: -3 and 3 at 2.50 with no decimals are -7 and
// 8, not 0 between them; a value below zero is not pulled toward zero.
TEST_P(StockReportsTest, DetailFooterRoundsEachRowsValueBeforeSumming)
{
    lc::test::addGoods(db(), QStringLiteral("SP9"), QStringLiteral("手机九"), {{QStringLiteral("LB"), QStringLiteral("02")}});
    // The two rows differ in colour, so they stay separate stock rows with opposite quantities.
    // Their unrounded values cancel in every price column, and a non-zero footer figure can come
    // only from rounding each row. Supplier G9 keeps the seeded rows out of the sums.
    lc::test::stockRow(db(), "02", "SP9", "", "", "-3", "0", "G9");
    lc::test::stockRow(db(), "02", "SP9", "01", "", "3", "0", "G9");
    const struct {
        int places;
        const char* pfj;
        const char* lsj;
        const char* hyj;
        const char* totals;
    } cases[] = {
        {0, "1.25", "2.5", "2.4", "2|0|0|0|1|0"},       // -3.75/3.75: -4/4; -7.5/7.5: -7/8; -7.2/7.2: -7/7
        {2, "0.335", "1.0001", "2", "2|0|0|0.01|0|0"},  // -1.005/1.005: -1.00/1.01; -3.0003/3.0003: -3.00/3.00
    };
    StockFilters f;
    f.supplier = QStringLiteral("G9");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.places);
        // Prices are parsed from decimal text because a binary double cannot hold 0.335 exactly,
        // and the case needs 3 x 0.335 to land exactly on the half, 1.005.
        db().exec(QStringLiteral("update BM_SP set PFJ=?,LSJ=?,HYJ=? where BM=?"),
                  {Decimal::fromString(QString::fromLatin1(c.pfj)).toVariant(),
                   Decimal::fromString(QString::fromLatin1(c.lsj)).toVariant(),
                   Decimal::fromString(QString::fromLatin1(c.hyj)).toVariant(), QStringLiteral("SP9")});
        state.priceDecimals = c.places;
        EXPECT_EQ(totals(stockDetailTotals(db(), state, f)), QLatin1String(c.totals));
    }
}

TEST_P(StockReportsTest, SummarySumsEachGoodsItemBeforeTheDisplayTypeApplies)
{
    // SP4: +1 in 01 and -1 in 02 make no stock at all.
    lc::test::addGoods(db(), QStringLiteral("SP4"), QStringLiteral("手机四"), {{QStringLiteral("LB"), QStringLiteral("02")}});
    lc::test::stockRow(db(), "01", "SP4", "", "S1", "1", "500");
    lc::test::stockRow(db(), "02", "SP4", "", "S2", "-1", "-500");
    StockFilters f;
    // The amount is 2120 although the detail list gives 2100 for the same filter: SP3's row with
    // no quantity but 20 of amount is added to its other row before the display type is tested.
    // SP4 nets to zero and drops out, leaving three goods.
    EXPECT_EQ(totals(stockSummaryTotals(db(), state, f)), QStringLiteral("3|9|2120|2370|2821.5|2705"));
    openStockSummary(db(), state, f, set);
    const QStringList fields{QStringLiteral("BM"),   QStringLiteral("KCSL"), QStringLiteral("KCJE"), QStringLiteral("CBJJ"),
                             QStringLiteral("PFJE"), QStringLiteral("LSJE"), QStringLiteral("HYJE"), QStringLiteral("MLL")};
    // Average cost is amount over quantity, for SP3 20 / 5 = 4. MLL is the margin as a percentage
    // of the retail amount: for SP1 (2599 - 2000) / 2599 = 23.05, for SP3 (62.5 - 20) / 62.5 = 68.
    EXPECT_EQ(rows(set, fields), (QStringList{QStringLiteral("SP1|2|2000|1000|2200|2599|2500|23.05"),
                                              QStringLiteral("SP2|2|100|50|120|160|150|37.5"),
                                              QStringLiteral("SP3|5|20|4|50|62.5|55|68")}));
    f.display = StockDisplay::ZeroOnly;
    openStockSummary(db(), state, f, set);
    // With a net quantity of zero both divisions lack a divisor, so average cost and margin are
    // null instead of failing the query.
    EXPECT_EQ(rows(set, {QStringLiteral("BM"), QStringLiteral("KCSL"), QStringLiteral("CBJJ"), QStringLiteral("MLL")}),
              QStringList{QStringLiteral("SP4|0||")});

    // Warehouse 02 alone: a negative quantity has no average cost.
    f.display = StockDisplay::NotZero;
    f.warehouse = QStringLiteral("02");
    openStockSummary(db(), state, f, set);
    // The warehouse filter applies before the sum, so SP4's two halves no longer cancel and its -1
    // appears.
    EXPECT_EQ(rows(set, {QStringLiteral("BM"), QStringLiteral("KCSL"), QStringLiteral("CBJJ")}),
              (QStringList{QStringLiteral("SP2|-1|"), QStringLiteral("SP3|5|4"), QStringLiteral("SP4|-1|")}));
    // Pages.
    f.warehouse.clear();
    openStockSummary(db(), state, f, set, 2, 2);
    EXPECT_EQ(rows(set, {QStringLiteral("BM")}), QStringList{QStringLiteral("SP3")});
}

TEST_P(StockReportsTest, SerialsInStockAreThePositiveRowsOfThePermittedWarehouses)
{
    openSerialsInStock(db(), state, QStringLiteral("SP1"), set);
    EXPECT_EQ(rows(set, {QStringLiteral("YSMC"), QStringLiteral("CHKH"), QStringLiteral("KCSL")}),
              (QStringList{QStringLiteral("颜色01|IMEI-A|1"), QStringLiteral("颜色01|IMEI-B|1")}));
    // SP1's pieces lie in warehouse 01, so rights to 02 give an empty list even though the goods
    // code itself is valid.
    state = lc::test::clerkWithBillRights({});
    state.warehouseRights = QStringLiteral("'02'");
    openSerialsInStock(db(), state, QStringLiteral("SP1"), set);
    EXPECT_EQ(set.rowCount(), 0);
}

TEST_P(StockReportsTest, DeletingEmptyRowsStaysInTheOperatorsWarehouses)
{
    // Queries the table afresh on each call, so the checks see what was really deleted and not
    // just the returned number.
    auto count = [&] { return db().scalar(QStringLiteral("select count(*) from KC_KCDTB")).toInt(); };
    LoginState clerk = lc::test::clerkWithBillRights({});
    clerk.warehouseRights = QStringLiteral("'02'");
    // The order of these calls matters: the administrator's deletion reaches all warehouses, so
    // run first it would leave nothing for the clerk of 01 to delete. Warehouse 02 yields 0
    // because its row without quantity still carries an amount.
    EXPECT_EQ(deleteEmptyStockRows(db(), clerk), 0);
    EXPECT_EQ(count(), 8);
    clerk.warehouseRights = QStringLiteral("'01'");
    EXPECT_EQ(deleteEmptyStockRows(db(), clerk), 1);
    // The second empty row lies outside the rights of both clerks, so it takes the administrator
    // to remove it: 8 - 1 - 1 = 6 rows remain.
    EXPECT_EQ(deleteEmptyStockRows(db(), state), 1);
    // The row whose amount outlived its quantity stays.
    EXPECT_EQ(count(), 6);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from KC_KCDTB where KCSL=0")).toInt(), 1);
}

TEST_P(StockReportsTest, AlarmListsTheEnabledGoodsOutsideTheirLimits)
{
    auto limits = [&](const char* goods, int min, int max) {
        db().exec(QStringLiteral("update BM_SP set MIN_KC=?,MAX_KC=? where BM=?"), {min, max, QString(QLatin1String(goods))});
    };
    // A maximum of 0 means no upper limit, since SP1 and SP2 hold stock and are still absent from
    // the list of goods over their maximum.
    limits("SP1", 5, 0); // 2 in stock: 3 short
    limits("SP2", 2, 0); // exactly at its minimum
    limits("SP3", 0, 4); // 5 in stock: 1 over
    lc::test::addGoods(db(), QStringLiteral("SP5"), QStringLiteral("无库存"), {{QStringLiteral("MIN_KC"), 5}});
    lc::test::addGoods(db(), QStringLiteral("SP6"), QStringLiteral("停用"),
                       {{QStringLiteral("MIN_KC"), 5}, {QStringLiteral("QY_FLAG"), QStringLiteral("F")}});
    const QStringList fields{QStringLiteral("BM"), QStringLiteral("SL"), QStringLiteral("CY")};
    openStockAlarm(db(), state, QStringLiteral("%"), QStringLiteral("%"), false, set);
    // The flag false asks for goods below their minimum, true for goods above their maximum, and
    // CY is the distance to that limit. SP2 at exactly 2 is not listed. SP5 has no stock row, so
    // its quantity is null but counts as 0, giving 5. SP6 is as short but is disabled.
    EXPECT_EQ(rows(set, fields), (QStringList{QStringLiteral("SP1|2|3"), QStringLiteral("SP5||5")}));
    openStockAlarm(db(), state, QStringLiteral("%"), QStringLiteral("%"), true, set);
    EXPECT_EQ(rows(set, fields), QStringList{QStringLiteral("SP3|5|1")});
    // Warehouse 02: SP1 has no stock there, SP2 lies below its minimum;
    // by category (SP5 in 01, SP2 in 0101).
    openStockAlarm(db(), state, QStringLiteral("02"), QStringLiteral("%"), false, set);
    // Only the stock of the chosen warehouse is set against the limit, so SP2 is short by 2 - (-1)
    // = 3 here, though over all warehouses it meets its minimum.
    EXPECT_EQ(rows(set, fields), (QStringList{QStringLiteral("SP1||5"), QStringLiteral("SP5||5"), QStringLiteral("SP2|-1|3")}));
    // A clerk of 02 sees the same under 全部; category 0101 keeps SP2.
    state = lc::test::clerkWithBillRights({});
    state.warehouseRights = QStringLiteral("'02'");
    openStockAlarm(db(), state, QStringLiteral("%"), QStringLiteral("0101"), false, set);
    EXPECT_EQ(rows(set, fields), QStringList{QStringLiteral("SP2|-1|3")});
}

TEST_P(StockReportsTest, HandsetAgeSpreadsTheHandsetsInStockOverTheBands)
{
    // Today is 2024-03-12: 14 days back is band 1, 15 band 2, 179 band 5, 180 band 6.
    lc::test::addGoods(db(), QStringLiteral("H1"), QStringLiteral("手机甲"));
    lc::test::addGoods(db(), QStringLiteral("H3"), QStringLiteral("手机丙"));
    // The amount is 1000 per piece, so each JE column should be its SL column times 1000.
    auto handset = [&](const char* warehouse, const char* goods, const char* serial, const QVariant& when, int qty,
                       const char* attribute = "S") {
        db().insertRow(QStringLiteral("KC_KCDTB"),
                       {{QStringLiteral("CKBM"), QString(QLatin1String(warehouse))}, {QStringLiteral("SPBM"), QString(QLatin1String(goods))},
                        {QStringLiteral("YSBM"), QStringLiteral("")}, {QStringLiteral("CHKH"), QString(QLatin1String(serial))},
                        {QStringLiteral("SXBM"), QString(QLatin1String(attribute))}, {QStringLiteral("KCSL"), qty},
                        {QStringLiteral("KCJE"), qty * 1000}, {QStringLiteral("RKRQ"), when}});
    };
    auto at = [](int y, int m, int d, int h = 9) { return QVariant(QDateTime(QDate(y, m, d), QTime(h, 0))); };
    handset("01", "H1", "A", at(2024, 3, 12, 10), 1);
    handset("01", "H1", "B", at(2024, 2, 27), 1);
    // Late in the evening on purpose: age counts calendar days, so this is 15 days and band 2,
    // although fewer than 15 full days lie between 23:00 and the start of 12 March.
    handset("0101", "H1", "C", at(2024, 2, 26, 23), 1);
    handset("02", "H1", "D", at(2023, 9, 14), 1);
    handset("02", "H1", "E", at(2023, 9, 15), 1);
    // A null variant that keeps its date-time type, so the column is written as null rather than
    // as some default date.
    handset("01", "H1", "F", QVariant(QMetaType(QMetaType::QDateTime)), 1); // no stock-in date: no band
    handset("01", "H1", "G", at(2024, 3, 1), 0);                             // none in stock
    handset("01", "H1", "P", at(2024, 3, 1), 1, "P");                        // not a handset
    handset("01", "H3", "X", QVariant(QMetaType(QMetaType::QDateTime)), 1);

    QStringList fields{QStringLiteral("BM")};
    for (int band = 1; band <= 6; ++band)
        fields << QStringLiteral("SL%1").arg(band) << QStringLiteral("JE%1").arg(band);
    StockFilters f;
    openHandsetStockAge(db(), state, f, QDate(2024, 3, 12), set);
    // A and B fall in band 1, C in band 2, E in band 5 and D in band 6; F, G and P add nothing. H3
    // is in stock with no dated piece, so it is still listed, with zeros.
    EXPECT_EQ(rows(set, fields), (QStringList{QStringLiteral("H1|2|2000|1|1000|0|0|0|0|1|1000|1|1000"),
                                              QStringLiteral("H3|0|0|0|0|0|0|0|0|0|0|0|0")}));
    // Warehouse 01 takes 0101; a clerk without the cost right sees quantities only.
    f.warehouse = QStringLiteral("01");
    state.hideCost = true;
    openHandsetStockAge(db(), state, f, QDate(2024, 3, 12), set);
    // D and E lie in 02 and drop out, while C in 0101 stays. Hidden amounts are null even in bands
    // whose quantity is 0.
    EXPECT_EQ(rows(set, fields), (QStringList{QStringLiteral("H1|2||1||0||0||0||0|"),
                                              QStringLiteral("H3|0||0||0||0||0||0|")}));
}

// TEST_P bodies do not run by themselves; this supplies the database parameter they run with.
LC_INSTANTIATE_DB_TESTS(StockReportsTest);

} // namespace
