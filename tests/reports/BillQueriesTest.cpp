// The settlement history of a bill and a customer's overdue receivables on
// both databases: the sources the set has, approved settling lines only, the
// amount settled on the bill, the totals row first; the overdue period, due
// dates up to the end of today, open amounts only, the right-free count agreeing with the list.
#include "PurchaseFixture.h"
#include "ReportRows.h"

#include "bills/HeaderPartner.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "reports/BillQueries.h"
#include "reports/ReportEngine.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

using namespace lc;
using namespace lc::reports;

namespace {

// Every date in these tests falls in 2024 unless a case spells out its own. The default hour of 9
// gives bills a time of day, while an explicit hour of 0 or 18 lets a case sit on or near a day
// boundary.
QDateTime atDay(int month, int day, int hour = 9) { return QDateTime(QDate(2024, month, day), QTime(hour, 0)); }

// Each test inserts its own rows, builds a definition and its filters, and runs them through
// rows(), which returns the lines as text and leaves the full record set in result for checks on
// column visibility. The login in state decides which rows and amounts come back, so tests change
// it between runs.
class BillQueriesTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // A skip raised in the base SetUp only leaves that function, so this one has to return as
        // well before it goes on with the login.
        if (IsSkipped())
            return;
        // The overdue test reads its current day back from state.serverToday and sets its due
        // dates around 12 March 2024.
        lc::test::loginAsAdmin(state, QDate(2024, 3, 12));
    }

    // Writes one settling document: a header in the kind's _ZB table and its lines in the _MX
    // table. Each tuple holds the kind of the settled bill, its ID and the amount. The sh flag is
    // "T" for approved and "F" for not. The settled bill need not exist; R9 and D1 are never
    // inserted.
    void settle(const char* kind, const char* id, const QDateTime& when, const char* sh,
                const QList<std::tuple<const char*, const char*, const char*>>& lines)
    {
        db().insertRow(QLatin1String(kind) + QStringLiteral("_ZB"),
                       {{QStringLiteral("ID"), QString(QLatin1String(id))}, {QStringLiteral("RQ"), when},
                        {QStringLiteral("SH"), QString(QLatin1String(sh))}, {QStringLiteral("JBRMC"), QStringLiteral("张三")},
                        {QStringLiteral("BZ"), QString(QStringLiteral("备注") + QLatin1String(id))}});
        // A write-off numbers each side on its own: its lines go to sides 1, 2, ...
        const bool sided = QLatin1String(kind) == QLatin1String("HXD");
        int xh = 0;
        for (const auto& [djlx, djid, xjs] : lines) {
            ++xh;
            // For H1 the two lines become XH 1 with POS 1 and XH 1 with POS 2. The three lines of
            // F1 get XH 1, 2 and 3.
            db::Values row{{QStringLiteral("ID"), QString(QLatin1String(id))},
                        {QStringLiteral("XH"), sided ? 1 : xh},
                        {QStringLiteral("DJLX"), QString(QLatin1String(djlx))},
                        {QStringLiteral("DJID"), QString(QLatin1String(djid))},
                        {QStringLiteral("XJS"), Decimal::fromString(QString(QLatin1String(xjs))).toVariant()}};
            // POS is added for write-offs only; rows of the other kinds are inserted without
            // naming that column.
            if (sided)
                row.append({QStringLiteral("POS"), xh});
            db().insertRow(QLatin1String(kind) + QStringLiteral("_MX"), row);
        }
    }

    // Each returned string is one row with the requested fields joined by "|", an empty value
    // leaving nothing between the bars. The call also refills result, so a check on result
    // concerns the latest run only.
    QStringList rows(const ReportDefinition& def, const ReportFilters& filters, const QStringList& fields)
    {
        return lc::test::reportRows(db(), state, def, filters, fields, result);
    }

    // Changes made here last until the test ends, so a later expectation in the same test still
    // runs under an earlier hideCost or rights setting.
    LoginState state;
    RecordSet result;
};

TEST_P(BillQueriesTest, SettlementHistoryListsTheBillsOwnPaymentAndEveryApprovedSettlingLine)
{
    db().insertRow(QStringLiteral("RKD_ZB"), {{QStringLiteral("ID"), QStringLiteral("R1")}, {QStringLiteral("RQ"), atDay(3, 1)},
                                              {QStringLiteral("SH"), QStringLiteral("T")},
                                              {QStringLiteral("XJS"), Decimal(30).toVariant()}});
    // Only the first line belongs to the receipt R1. The second settles another receipt, and the
    // third shares the ID R1 but is of kind THD, so a match must use kind and ID together.
    settle("FKD", "F1", atDay(3, 5), "T", {{"RKD", "R1", "50"}, {"RKD", "R9", "7"}, {"THD", "R1", "8"}});
    settle("FKD", "F2", atDay(3, 6), "F", {{"RKD", "R1", "99"}}); // not approved
    // Both lines settle the same bill within one document and must appear as two rows of 10 and
    // 15, not as one row of 25.
    settle("HXD", "H1", atDay(3, 7), "T", {{"RKD", "R1", "10"}, {"RKD", "R1", "15"}}); // both sides
    settle("SKD", "S1", atDay(3, 2), "T", {{"RKD", "R1", "5"}});
    // Settles an order, so it must stay out of the history of R1 and be the single line in the
    // history of D1.
    settle("FKD", "F3", atDay(3, 8), "T", {{"DHD", "D1", "20"}});

    const QStringList fields{QStringLiteral("LX"), QStringLiteral("ID"), QStringLiteral("RQ"), QStringLiteral("JE"),
                             QStringLiteral("JBRMC")};
    EXPECT_EQ(rows(settlementHistory(db(), QStringLiteral("RKD")), settlementHistoryFilters(QStringLiteral("RKD"), QStringLiteral("R1")), fields),
              (QStringList{QStringLiteral("合  计||||"), QStringLiteral("现结算||2024-03-01|30|"),
                           QStringLiteral("收款单|S1|2024-03-02|5|张三"), QStringLiteral("付款单|F1|2024-03-05|50|张三"),
                           QStringLiteral("核销单|H1|2024-03-07|10|张三"), QStringLiteral("核销单|H1|2024-03-07|15|张三")})
                  .replaceInStrings(QStringLiteral("合  计||||"), QStringLiteral("合  计|||110|")));

    // An order settles nothing when made: only what consumed its prepayment.
    EXPECT_EQ(rows(settlementHistory(db(), QStringLiteral("DHD")), settlementHistoryFilters(QStringLiteral("DHD"), QStringLiteral("D1")), fields),
              (QStringList{QStringLiteral("合  计|||20|"), QStringLiteral("付款单|F3|2024-03-08|20|张三")}));

    // Nothing paid on the bill: the 现结算 row stays, empty.
    db().exec(QStringLiteral("update RKD_ZB set XJS=0"));
    const QStringList unpaid = rows(settlementHistory(db(), QStringLiteral("RKD")),
                                    settlementHistoryFilters(QStringLiteral("RKD"), QStringLiteral("R1")), fields);
    // Stops the test here if rows are absent, since the next two lines index the list directly.
    ASSERT_GE(unpaid.size(), 2);
    // The bill's own 30 drops out of the earlier 110.
    EXPECT_EQ(unpaid[0], QStringLiteral("合  计|||80|"));
    EXPECT_EQ(unpaid[1], QStringLiteral("现结算||2024-03-01||"));

    // What a purchase bill was paid is a cost; a sales order's history is not.
    state.hideCost = true;
    // Index 2 is the first settling row, after the totals and the bill's own row. value() yields
    // an empty string when the row is absent, so the check fails instead of reading past the end.
    EXPECT_EQ(rows(settlementHistory(db(), QStringLiteral("RKD")), settlementHistoryFilters(QStringLiteral("RKD"), QStringLiteral("R1")), fields).value(2),
              QStringLiteral("收款单|S1|2024-03-02||张三"));
    EXPECT_FALSE(result.field(QStringLiteral("JE")).visible);
    // Run only for its effect on result: X1 has no rows, yet the amount column must be visible
    // although hideCost is still true.
    rows(settlementHistory(db(), QStringLiteral("XDD")), settlementHistoryFilters(QStringLiteral("XDD"), QStringLiteral("X1")), fields);
    EXPECT_TRUE(result.field(QStringLiteral("JE")).visible);
}

// The bill's own settlement, then one source per settling kind (receipts,
// payments, write-offs); a bill nobody settled shows itself alone.
TEST_P(BillQueriesTest, SettlementHistoryOfAnUnsettledBillShowsTheBillAlone)
{
    db().insertRow(QStringLiteral("RKD_ZB"), {{QStringLiteral("ID"), QStringLiteral("R1")}, {QStringLiteral("RQ"), atDay(3, 1)},
                                              {QStringLiteral("SH"), QStringLiteral("T")},
                                              {QStringLiteral("XJS"), Decimal(30).toVariant()}});
    const ReportDefinition def = settlementHistory(db(), QStringLiteral("RKD"));
    EXPECT_EQ(def.sources.size(), 4);
    EXPECT_EQ(rows(def, settlementHistoryFilters(QStringLiteral("RKD"), QStringLiteral("R1")), {QStringLiteral("LX"), QStringLiteral("JE")}),
              (QStringList{QStringLiteral("合  计|30"), QStringLiteral("现结算|30")}));
}

TEST_P(BillQueriesTest, OverdueItemsAreOpenReceivablesDueByTheEndOfToday)
{
    auto opening = [&](const char* id, const char* sh, const QDateTime& when) {
        db().insertRow(QStringLiteral("QCWLD_ZB"), {{QStringLiteral("ID"), QString(QLatin1String(id))}, {QStringLiteral("RQ"), when},
                                                    {QStringLiteral("SH"), QString(QLatin1String(sh))}});
    };
    // Keeps the three amounts consistent: one unit is always settled, so an open amount of 5 is
    // stored as YJS 6, EJS 1 and WJS 5.
    auto openingLine = [&](const char* id, int xh, const char* partner, const char* kind, const QDateTime& due, int wjs) {
        db().insertRow(QStringLiteral("QCWLD_MX"), {{QStringLiteral("ID"), QString(QLatin1String(id))}, {QStringLiteral("XH"), xh},
                                                    {QStringLiteral("DWBM"), QString(QLatin1String(partner))},
                                                    {QStringLiteral("KXLX"), QString::fromUtf8(kind)},
                                                    {QStringLiteral("ZY"), QStringLiteral("期初")},
                                                    {QStringLiteral("JSQZ"), due},
                                                    {QStringLiteral("YJS"), Decimal(wjs + 1).toVariant()},
                                                    {QStringLiteral("EJS"), Decimal(1).toVariant()},
                                                    {QStringLiteral("WJS"), Decimal(wjs).toVariant()}});
    };
    // Each sale is worth 100 and belongs to C1, with EJS derived from the open amount. For S4 the
    // -1 gives 101 settled, an open amount below zero that must not be listed.
    auto sale = [&](const char* id, const char* sh, const QDateTime& when, const QDateTime& due, int wjs) {
        db().insertRow(QStringLiteral("XSD_ZB"), {{QStringLiteral("ID"), QString(QLatin1String(id))}, {QStringLiteral("RQ"), when},
                                                  {QStringLiteral("DWBM"), QStringLiteral("C1")},
                                                  {QStringLiteral("SH"), QString(QLatin1String(sh))},
                                                  {QStringLiteral("SKQZ"), due},
                                                  {QStringLiteral("YJS"), Decimal(100).toVariant()},
                                                  {QStringLiteral("EJS"), Decimal(100 - wjs).toVariant()},
                                                  {QStringLiteral("WJS"), Decimal(wjs).toVariant()}});
    };
    // An approved opening bill on 1 January also moves the start for sales: S3 of December 2023 is
    // left out while this bill counts.
    opening("Q1", "T", atDay(1, 1, 0));
    openingLine("Q1", 1, "C1", "应收账款", atDay(3, 11, 18), 5); // due yesterday: overdue
    opening("Q2", "T", atDay(1, 1, 0));
    openingLine("Q2", 1, "C1", "应收账款", atDay(3, 12, 0), 9);  // due today: overdue already
    openingLine("Q1", 2, "C1", "应收账款", atDay(3, 13, 0), 6);  // due tomorrow
    openingLine("Q1", 3, "C1", "应收账款", atDay(3, 1), 0);      // settled
    openingLine("Q1", 4, "C1", "预收账款", atDay(3, 1), 7);      // not a receivable
    openingLine("Q1", 5, "C2", "应收账款", atDay(3, 1), 8);      // another customer
    sale("S1", "T", atDay(2, 1), atDay(3, 1), 10);
    sale("S2", "F", atDay(2, 2), atDay(3, 1), 11);  // not approved
    sale("S3", "T", QDateTime(QDate(2023, 12, 20), QTime(9, 0)), atDay(1, 10), 12); // before the opening year
    sale("S4", "T", atDay(2, 3), atDay(3, 1), -1);  // over-settled
    // The last second of today is the upper edge. Comparing the due date with midnight at the
    // start of the day would lose this sale.
    sale("S5", "T", atDay(2, 4), QDateTime(QDate(2024, 3, 12), QTime(23, 59, 59)), 13); // due tonight

    const QStringList fields{QStringLiteral("LX"), QStringLiteral("ID"), QStringLiteral("WJS"), QStringLiteral("JSQZ")};
    const ReportDefinition def = overdueItems(db());
    const QDate today = state.serverToday;
    // Opening items come before sales, although S1 fell due earlier than Q1, so the list is not
    // sorted by due date as a whole. There is no totals row.
    EXPECT_EQ(rows(def, overdueFilters(db(), QStringLiteral("C1"), today), fields),
              (QStringList{QStringLiteral("期初往来余额单|Q1|5|2024-03-11"), QStringLiteral("期初往来余额单|Q2|9|2024-03-12"),
                           QStringLiteral("销售出库单|S1|10|2024-03-01"), QStringLiteral("销售出库单|S5|13|2024-03-12")}));
    // The count takes no login state and must still equal the four rows listed above.
    EXPECT_EQ(bills::overdueItemCount(db(), QStringLiteral("C1"), today), 4);

    // Without an approved opening bill this year the older sale counts too.
    db().exec(QStringLiteral("update QCWLD_ZB set SH='F'"));
    // Withdrawing approval removes Q1 and Q2 and lets S3 in. The filters are built again after the
    // update, while def is reused.
    EXPECT_EQ(rows(def, overdueFilters(db(), QStringLiteral("C1"), today), fields),
              (QStringList{QStringLiteral("销售出库单|S3|12|2024-01-10"), QStringLiteral("销售出库单|S1|10|2024-03-01"),
                           QStringLiteral("销售出库单|S5|13|2024-03-12")}));
    EXPECT_EQ(bills::overdueItemCount(db(), QStringLiteral("C1"), today), 3);
    // A customer with nothing due gets an empty list, without even a totals row.
    EXPECT_TRUE(rows(def, overdueFilters(db(), QStringLiteral("C9"), today), fields).isEmpty());
}

TEST_P(BillQueriesTest, GoodsRecordsListOneItemsApprovedLinesNewestFirst)
{
    lc::test::seedPurchases(db());
    // Gives R1 a colour of its own, so the colour case can single it out.
    db().exec(QStringLiteral("update RKD_MX set YSBM='07' where ID='R1'"));
    const ReportDefinition def = goodsRecords(GoodsRecordKind::Purchase);
    const QStringList fields{QStringLiteral("ID"), QStringLiteral("SL"), QStringLiteral("DJ"), QStringLiteral("JE")};
    const QDate from(2024, 1, 1), to(2024, 3, 12);
    // Expected rows read ID, quantity, price, amount, with the totals last: 2 + 10 + 7 = 19 and 20
    // + 100 + 70 = 190. The amount is not quantity times price, as R2 shows 2 at 9 but 20. When no
    // line matches, the totals row remains with blank figures.
    const struct {
        const char* name;
        // A plain code matches that warehouse alone and "%" matches all of them, so "01" leaves
        // out R2, which lies in 0101.
        const char* warehouse;
        const char* colour;
        QStringList rows;
    } cases[] = {
        // R3 is not approved; R4 lies in February.
        {"all", "%", "%", {"R2|2|9|20", "R1|10|10|100", "R4|7|10|70", "合  计|19||190"}},
        {"one warehouse, not its sub-warehouse", "01", "%", {"R1|10|10|100", "R4|7|10|70", "合  计|17||170"}},
        {"one colour", "%", "07", {"R1|10|10|100", "合  计|10||100"}},
        {"nothing", "02", "%", {"合  计|||"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rows(def, goodsRecordFilters(QLatin1String(c.warehouse), QStringLiteral("SP1"), QLatin1String(c.colour), from, to), fields),
                  c.rows)
            << c.name;

    // A clerk: the permitted warehouses only, and no purchase prices.
    state = lc::test::clerkWithBillRights({});
    // The rights list holds quoted codes. With only 0101 permitted, the "%" filter still returns
    // just R2, and the total falls to 2.
    state.warehouseRights = QStringLiteral("'0101'");
    state.hideCost = true;
    EXPECT_EQ(rows(def, goodsRecordFilters(QStringLiteral("%"), QStringLiteral("SP1"), QStringLiteral("%"), from, to), fields),
              (QStringList{QStringLiteral("R2|2||"), QStringLiteral("合  计|2||")}));
    EXPECT_FALSE(result.field(QStringLiteral("JE")).visible);
}

TEST_P(BillQueriesTest, StockDistributionSumsTheItemByPermittedWarehouse)
{
    lc::test::seedPurchases(db());
    // One stock row per warehouse, item and colour, so a warehouse can hold several rows of one
    // item that the report has to add up.
    auto stock = [&](const char* warehouse, const char* goods, const char* colour, int qty) {
        db().insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QString(QLatin1String(warehouse))},
                                                    {QStringLiteral("SPBM"), QString(QLatin1String(goods))},
                                                    {QStringLiteral("YSBM"), QString(QLatin1String(colour))},
                                                    {QStringLiteral("CHKH"), QStringLiteral("")},
                                                    {QStringLiteral("KCSL"), qty}});
    };
    stock("01", "SP1", "01", 5);
    // Same warehouse and item in a second colour: 5 + 3 gives the 8 expected for the first row.
    stock("01", "SP1", "02", 3);
    stock("02", "SP1", "01", 4);
    // Another item in warehouse 02; counting it would turn the expected 4 into 13.
    stock("02", "SP2", "01", 9);
    const QStringList fields{QStringLiteral("MC"), QStringLiteral("SL")};
    // The definition is built from the login state, so it is made afresh for each run below as the
    // rights change.
    EXPECT_EQ(rows(stockDistribution(state), stockDistributionFilters(QStringLiteral("SP1")), fields),
              (QStringList{QStringLiteral("总仓|8"), QStringLiteral("门店|4")}));
    EXPECT_TRUE(rows(stockDistribution(state), stockDistributionFilters(QStringLiteral("NONE")), fields).isEmpty());

    state = lc::test::clerkWithBillRights({});
    state.warehouseRights = QStringLiteral("'01'");
    EXPECT_EQ(rows(stockDistribution(state), stockDistributionFilters(QStringLiteral("SP1")), fields),
              QStringList{QStringLiteral("总仓|8")});
    // This right outweighs the warehouse list: both warehouses return although only 01 is
    // permitted.
    state.otherRights = QStringLiteral("'SEE_ALL_KC'");
    EXPECT_EQ(rows(stockDistribution(state), stockDistributionFilters(QStringLiteral("SP1")), fields).size(), 2);
    state.otherRights.clear();
    // For a clerk an empty warehouse list means no warehouse, not all of them, so the report must
    // come back empty.
    state.warehouseRights.clear();
    EXPECT_TRUE(rows(stockDistribution(state), stockDistributionFilters(QStringLiteral("SP1")), fields).isEmpty());
}

// TEST_P bodies run only once the suite is instantiated; this supplies the databases they run
// against.
LC_INSTANTIATE_DB_TESTS(BillQueriesTest);

} // namespace
