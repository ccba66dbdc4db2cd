// The partner lists on both databases: the open items behind each of a
// partner's four balances, the unsettled bills with the overdue filter (the
// same rule as the sales warning), the running accounts and their footer
// sums, the price-protection account, and the partner balances list's pages,
// totals, rights and net-balance texts.
#include "SalesFixture.h"
#include "ReportRows.h"

#include "bills/HeaderPartner.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "reports/PartnerBalances.h"
#include "reports/PartnerReports.h"
#include "reports/ReportEngine.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

using namespace lc;
using namespace lc::reports;

namespace {

// The hour and year come last with defaults, so day(3, 1) is 1 March 2024 at 9:00. A date in
// another year has to name the hour as well: day(12, 1, 9, 2023) is 1 December 2023 at 9:00. An
// hour of 0 gives the midnight value that the bills' due dates use.
QDateTime day(int month, int d, int hour = 9, int year = 2024) { return QDateTime(QDate(year, month, d), QTime(hour, 0)); }

// The helpers insert rows straight into the bill tables, so the reports read exactly the amounts
// and approval flags a test gives. rows() leaves the report it ran in result, and sum() and the
// row loops in the tests read it from there, so they describe the latest run only.
class PartnerReportsTest : public lc::test::AccountSetTest {
protected:
    // A skip raised in the base class only ends the base's own SetUp. This one therefore has to
    // ask IsSkipped() itself and return before it goes on to the login.
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        // The login date is the tests' today, and the seeded due dates are set around it: 5 March
        // has passed, 12 March is today itself and 1 April is still ahead.
        lc::test::loginAsAdmin(state, QDate(2024, 3, 12));
    }

    // A money-moving bill of partner P1 (or `partner`): its amount due, settled and open.
    void bill(const char* kind, const char* id, const QDateTime& when, int yjs, int wjs, const db::Values& more = {},
              const char* partner = "P1", const char* sh = "T")
    {
        // The kind is the table prefix, so "XSD" writes to XSD_ZB. Only the header is written; the
        // open-item reports are tested without any goods lines.
        const QString table = QLatin1String(kind) + QStringLiteral("_ZB");
        // The schema decides which column takes the amount due: a table with ZJE and no YJS is a
        // money bill. SRD and ZCD are named below because they take ZJE whatever this test says.
        const bool money = db().column(table, QStringLiteral("ZJE")).has_value() && !db().column(table, QStringLiteral("YJS"));
        // The settled part is derived, so the three amounts agree: S1 with 100 due and 60 open
        // gets EJS 40.
        db::Values v{{QStringLiteral("ID"), QString(QLatin1String(id))},
                     {QStringLiteral("RQ"), when},
                     {QStringLiteral("DWBM"), QString(QLatin1String(partner))},
                     {QStringLiteral("DWMC"), QString(QStringLiteral("单位") + QLatin1String(partner))},
                     {QStringLiteral("JBRMC"), QStringLiteral("张三")},
                     {QStringLiteral("SH"), QString(QLatin1String(sh))},
                     {QStringLiteral("EJS"), Decimal(yjs - wjs).toVariant()},
                     {QStringLiteral("WJS"), Decimal(wjs).toVariant()}};
        v << qMakePair(money || QLatin1String(kind) == QLatin1String("SRD") || QLatin1String(kind) == QLatin1String("ZCD")
                           ? QStringLiteral("ZJE")
                           : QStringLiteral("YJS"),
                       Decimal(yjs).toVariant());
        // Not every bill table has a department column, and the insert must name existing columns
        // only. Where it is missing, as for the repair bill, the report is expected to show an
        // empty department.
        if (db().column(table, QStringLiteral("BMMC")))
            v << qMakePair(QStringLiteral("BMMC"), QVariant(QStringLiteral("销售部")));
        // The extra values are appended, not merged. The callers pass only SKQZ, FKQZ or BJ, none
        // of which is set above.
        v += more;
        db().insertRow(table, v);
    }

    void openingLine(int xh, const char* kxlx, int wjs, const QDateTime& due, const char* partner = "P1",
                     const char* carried = "", const char* zy = "")
    {
        db().insertRow(QStringLiteral("QCWLD_MX"),
                       {{QStringLiteral("ID"), QStringLiteral("Q1")}, {QStringLiteral("XH"), xh},
                        {QStringLiteral("DWBM"), QString(QLatin1String(partner))},
                        {QStringLiteral("DWMC"), QString(QStringLiteral("单位") + QLatin1String(partner))},
                        {QStringLiteral("KXLX"), QString::fromUtf8(kxlx)},
                        {QStringLiteral("DJLX"), *carried ? QString::fromUtf8(carried) : QStringLiteral("期初往来余额单")},
                        {QStringLiteral("DJID"), *carried ? QStringLiteral("OLD%1").arg(xh) : QStringLiteral("Q1")},
                        {QStringLiteral("DJRQ"), day(12, 20, 9, 2023)},
                        {QStringLiteral("ZY"), QString::fromUtf8(zy)},
                        {QStringLiteral("YJS"), Decimal(wjs).toVariant()},
                        {QStringLiteral("WJS"), Decimal(wjs).toVariant()},
                        {QStringLiteral("JSQZ"), due},
                        {QStringLiteral("BMMC"), QStringLiteral("财务部")}});
    }

    // Every kind of bill that moves one of P1's balances; today is 2024-03-12.
    void seedPartner()
    {
        // The approved opening bill of 1 January is where the year's counting starts. While it is
        // approved, the bill S3 of December 2023 stays out of the lists, and
        // OpenItemsOfEachBalance later takes the approval away to bring S3 in.
        db().insertRow(QStringLiteral("QCWLD_ZB"), {{QStringLiteral("ID"), QStringLiteral("Q1")},
                                                    {QStringLiteral("RQ"), day(1, 1, 0)},
                                                    {QStringLiteral("SH"), QStringLiteral("T")}});
        // This is the only line carried over from an older bill. The open items show it under the
        // opening bill as Q1, while the unsettled list shows the older bill OLD1 with the line's
        // note added to the text.
        openingLine(1, "应收账款", 50, day(2, 1), "P1", "销售出库单", "旧货款");
        openingLine(2, "应付账款", 30, day(4, 1));
        openingLine(3, "预收账款", 20, day(4, 1));
        openingLine(4, "预付账款", 10, day(4, 1));
        openingLine(5, "应收账款", 0, day(2, 1));   // settled
        openingLine(6, "应收账款", 7, day(2, 1), "P2"); // another partner

        // Partly settled and a week past its due date, so it counts with its open 60, not with the
        // 100, and it is also overdue.
        bill("XSD", "S1", day(3, 1), 100, 60, {{QStringLiteral("SKQZ"), day(3, 5, 0)}});
        bill("XSD", "S2", day(3, 2), 100, 0);                                           // settled
        bill("XSD", "S3", day(12, 1, 9, 2023), 99, 99, {{QStringLiteral("SKQZ"), day(1, 1, 0)}}); // before the opening year
        bill("XSD", "S4", day(3, 3), 100, 100, {}, "P1", "F");                           // not approved
        // This belongs to P2, so it shows up only where a list is asked for all partners, and
        // there it adds 44.
        bill("XSD", "S9", day(3, 4), 44, 44, {{QStringLiteral("SKQZ"), day(3, 6, 0)}}, "P2");
        bill("THD", "T1", day(3, 2), 15, 15, {{QStringLiteral("SKQZ"), day(4, 1, 0)}});
        bill("WXD", "W1", day(3, 3), 25, 25, {{QStringLiteral("SKQZ"), day(3, 12, 0)}}); // due today: not yet overdue
        bill("SRD", "I1", day(3, 4), 12, 12);
        // The only overdue payable: due on 1 March, whereas the opening payable is due on 1 April
        // and the return X1 has no due date.
        bill("RKD", "R1", day(3, 1), 70, 70, {{QStringLiteral("FKQZ"), day(3, 1, 0)}});
        bill("XTD", "X1", day(3, 5), 5, 5);
        bill("ZCD", "E1", day(3, 6), 8, 8);
        // BJ decides whether a receipt is an advance. K1 adds its 300 to the advances received,
        // while K2 with F must appear in none of the lists although its 50 are open.
        bill("SKD", "K1", day(3, 7), 300, 300, {{QStringLiteral("BJ"), QStringLiteral("T")}});
        bill("SKD", "K2", day(3, 7), 50, 50, {{QStringLiteral("BJ"), QStringLiteral("F")}}); // no advance
        bill("XDD", "O1", day(3, 8), 40, 40);
        bill("FKD", "F1", day(3, 9), 90, 90, {{QStringLiteral("BJ"), QStringLiteral("T")}});
        bill("DHD", "D1", day(3, 10), 33, 33);
        // A top-up, a sale paid partly by card twice and a return refunded to the card.
        db().insertRow(QStringLiteral("CZD_ZB"), {{QStringLiteral("ID"), QStringLiteral("Z1")}, {QStringLiteral("RQ"), day(3, 2)},
                                                  {QStringLiteral("DWBM"), QStringLiteral("P1")}, {QStringLiteral("SH"), QStringLiteral("T")},
                                                  {QStringLiteral("HJ"), Decimal(200).toVariant()}});
        // Both bills are fully settled, so they add nothing to receivables or payables. They
        // matter only through the settlement lines below, which move the advance balance.
        bill("XSD", "S5", day(3, 6), 80, 0);
        bill("XTD", "X2", day(3, 7), 10, 0);
        // Writes one settlement line of a bill. LX 2 marks a payment by card, and only such lines
        // may reach the advance account; the line with LX 0 is there to be left out.
        auto card = [&](const char* kind, const char* id, int xh, int lx, int amount) {
            db().insertRow(QLatin1String(kind) + QStringLiteral("_JS"),
                           {{QStringLiteral("ID"), QString(QLatin1String(id))}, {QStringLiteral("XH"), xh},
                            {QStringLiteral("LX"), lx}, {QStringLiteral("JSJE"), Decimal(amount).toVariant()}});
        };
        card("XSD", "S5", 1, 2, 30);
        card("XSD", "S5", 2, 2, 20);
        card("XSD", "S5", 3, 0, 30); // cash
        // A refund to the card is spending with the sign turned: the list shows XFE as -10 and the
        // row's contribution as +10.
        card("XTD", "X2", 1, 2, 10);
    }

    // Runs a report into result and returns each row as its chosen fields joined with "|", with an
    // empty cell giving an empty piece. An empty field list is allowed and serves to run the
    // report for result alone.
    QStringList rows(const ReportDefinition& def, const ReportFilters& filters, const QStringList& fields)
    {
        return lc::test::reportRows(db(), state, def, filters, fields, result);
    }

    // Adds a field over all rows of result, a totals row included if there is one. It is used on
    // the running accounts, which list no totals row, so the sum is what their footer has to show.
    Decimal sum(const QString& field)
    {
        Decimal total;
        for (int r = 0; r < result.rowCount(); ++r)
            total += Decimal::fromVariant(result.row(r).value(field));
        return total;
    }

    LoginState state;
    RecordSet result;
};

// Each balance is checked row by row, so a bill counted in the wrong balance fails twice: as an
// extra row and in the total. The receivables add up as 50 + 60 + 15 + 25 + 12 = 162, the payables
// as 30 + 70 + 5 + 8 = 113 and the advances paid as 10 + 90 + 33 = 133.
TEST_P(PartnerReportsTest, OpenItemsOfEachBalance)
{
    seedPartner();
    const QStringList fields{QStringLiteral("LX"), QStringLiteral("ID"), QStringLiteral("YJS"), QStringLiteral("WJS"),
                             QStringLiteral("BMMC")};
    // Only the open amount is totalled; the amount due stays empty in the total row. S1 shows both
    // figures, 100 and 60, and only its 60 goes into the total.
    const struct {
        PartnerBalance balance;
        QStringList rows;
    } cases[] = {
        // The total first; the opening line, then by date and source; the repair bill has no department.
        {PartnerBalance::Receivable,
         {"合  计|||162|", "期初往来余额单|Q1|50|50|财务部", "销售出库单|S1|100|60|销售部", "采购退货单|T1|15|15|销售部",
          "维修单|W1|25|25|", "收入单|I1|12|12|销售部"}},
        {PartnerBalance::Payable,
         {"合  计|||113|", "期初往来余额单|Q1|30|30|财务部", "采购入库单|R1|70|70|销售部", "销售退货单|X1|5|5|销售部",
          "支出单|E1|8|8|销售部"}},
        // Orders leave the department empty.
        {PartnerBalance::AdvancePaid,
         {"合  计|||133|", "期初往来余额单|Q1|10|10|财务部", "付款单|F1|90|90|销售部", "采购订货单|D1|33|33|"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rows(openItems(db(), c.balance), openItemFilters(db(), QStringLiteral("P1"), state.serverToday), fields), c.rows)
            << balanceKindText(c.balance).toStdString();

    // Advance received: the top-up listed whole, each card line a row of its
    // own, JYE the row's own contribution (WJS + 充值 - 消费).
    const QStringList card{QStringLiteral("LX"), QStringLiteral("ID"), QStringLiteral("WJS"), QStringLiteral("CZE"),
                           QStringLiteral("XFE"), QStringLiteral("JYE")};
    // Both card lines carry the same bill and date, so nothing fixes their order. The size check
    // keeps the index access valid when the report returns too few rows, and the comparison below
    // then reports the difference.
    QStringList advance =
        rows(openItems(db(), PartnerBalance::AdvanceReceived), openItemFilters(db(), QStringLiteral("P1"), state.serverToday), card);
    // The two card lines of S5 come in either order.
    if (advance.size() > 4 && advance[3] > advance[4])
        advance.swapItemsAt(3, 4);
    // The total row adds each column by itself: 20 + 300 + 40 = 360 open, 200 topped up and 20 +
    // 30 - 10 = 40 spent. The contribution is then 360 + 200 - 40 = 520, the same as the sum of
    // the rows' own contributions.
    EXPECT_EQ(advance, (QStringList{"合  计||360|200|40|520", "期初往来余额单|Q1|20|||20", "充值单|Z1||200||200", "销售出库单|S5|||20|-20",
                                    "销售出库单|S5|||30|-30", "收款单|K1|300|||300", "销售退货单|X2|||-10|10", "销售订货单|O1|40|||40"}));

    // Without an approved opening bill this year everything since 1899 counts.
    db().exec(QStringLiteral("update QCWLD_ZB set SH='F'"));
    // With the approval gone the opening line of 50 drops out and S3 with 99 comes in, first
    // because it is the oldest: 99 + 60 + 15 + 25 + 12 = 211.
    EXPECT_EQ(rows(openItems(db(), PartnerBalance::Receivable), openItemFilters(db(), QStringLiteral("P1"), state.serverToday),
                   {QStringLiteral("ID"), QStringLiteral("WJS")}),
              (QStringList{"|211", "S3|99", "S1|60", "T1|15", "W1|25", "I1|12"}));
    // A partner with nothing open: the total alone.
    EXPECT_EQ(rows(openItems(db(), PartnerBalance::Payable), openItemFilters(db(), QStringLiteral("P9"), state.serverToday),
                   {QStringLiteral("LX"), QStringLiteral("WJS")}),
              QStringList{"合  计|"});
}

// Unlike the open items, this list can cover all partners, takes a cut-off date for the bills and
// can be narrowed to overdue ones. SORT tells the source of a row but does not order the list
// alone: S9 with source 1 of 4 March comes after W1 with source 3 of 3 March. Opening lines come
// first, then the bills by date.
TEST_P(PartnerReportsTest, UnsettledBillsAndTheOverdueFilter)
{
    seedPartner();
    const QStringList fields{QStringLiteral("SORT"), QStringLiteral("LX"), QStringLiteral("ID"), QStringLiteral("ZY"),
                             QStringLiteral("WJS")};
    // Two dates go into the filters. The cut-off limits the bills by their own date, and today
    // decides what is overdue. With 3 March as cut-off the payables are 30 + 70 = 100, since X1
    // and E1 are dated later.
    const QDate today = state.serverToday;
    const struct {
        const char* name;
        PartnerBalance balance;
        bool overdue;
        const char* partner;
        QDate cutOff;
        QStringList rows;
    } cases[] = {
        {"receivables of all", PartnerBalance::Receivable, false, "", today,
         {"|合  计|||213", "0|销售出库单|OLD1|期初往来余额-旧货款|50", "0|期初往来余额单|Q1|期初往来余额|7", "1|销售出库单|S1||60",
          "2|采购退货单|T1||15", "3|维修单|W1||25", "1|销售出库单|S9||44", "4|收入单|I1||12"}},
        // Due before today only: W1 is due today, T1 next month; income bills go.
        {"overdue receivables of P1", PartnerBalance::Receivable, true, "P1", today,
         {"|合  计|||110", "0|销售出库单|OLD1|期初往来余额-旧货款|50", "1|销售出库单|S1||60"}},
        {"overdue payables", PartnerBalance::Payable, true, "", today, {"|合  计|||70", "1|采购入库单|R1||70"}},
        {"payables up to 3 March", PartnerBalance::Payable, false, "P1", QDate(2024, 3, 3),
         {"|合  计|||100", "0|期初往来余额单|Q1|期初往来余额|30", "1|采购入库单|R1||70"}},
        // Advances mix the orders with the advance receipts under source 1; no due date applies.
        {"advances received", PartnerBalance::AdvanceReceived, true, "P1", today,
         {"|合  计|||360", "0|期初往来余额单|Q1|期初往来余额|20", "1|收款单|K1||300", "1|销售订货单|O1||40"}},
        {"an unknown partner", PartnerBalance::AdvancePaid, false, "P9", today, {"|合  计|||"}},
    };
    // An empty partner code means all partners, which is why the first case includes P2's opening
    // 7 and sale of 44 and reaches 213.
    for (const auto& c : cases)
        EXPECT_EQ(rows(unsettledBills(db(), c.balance, c.overdue),
                       unsettledFilters(db(), QLatin1String(c.partner), c.cutOff, today), fields),
                  c.rows)
            << c.name;

    // One rule: the sales warning counts the overdue list's receivable items of opening lines and sales.
    rows(unsettledBills(db(), PartnerBalance::Receivable, true), unsettledFilters(db(), QStringLiteral("P1"), today, today), fields);
    // The total row is taken off, leaving the opening line and S1, so both sides are 2. The
    // equality needs P1 to have no overdue purchase return or repair bill, since the list would
    // show it: T1 is due in April and W1 only today.
    EXPECT_EQ(bills::overdueItemCount(db(), QStringLiteral("P1"), today), result.rowCount() - 1);
    EXPECT_EQ(bills::overdueItemCount(db(), QStringLiteral("P1"), today.addDays(-8)), 1); // 4 March: only the opening line
}

// Deliveries and returns go into one list, with the quantities and amounts of returns negative, so
// that a plain sum over the rows gives the net figures. The choices are then tried one at a time,
// and at the end the order within a day is checked.
TEST_P(PartnerReportsTest, RunningAccountsNetTheReturnsInTheFooter)
{
    lc::test::seedSales(db());
    lc::test::seedSalesAnalysis(db());
    // Gives the sold units of SP1 a supplier for the supplier filter. The return lines are not
    // updated, so that filter finds S1 and S2 but no return.
    db().exec(QStringLiteral("update XSD_MX set DWBM='G1' where SPBM='SP1'"));
    db().exec(QStringLiteral("update XSD_ZB set WJS=0 where ID='S1'"));
    db().exec(QStringLiteral("update XSD_ZB set WJS=100 where ID='S2'"));
    // Null and 0 have to count alike as settled. S1 holds 0, the returns hold null, and S2 with
    // 100 is the only unsettled bill.
    db().exec(QStringLiteral("update XTD_ZB set WJS=null"));
    RunningAccountChoice c;
    c.from = QDate(2024, 3, 1);
    c.to = QDate(2024, 3, 10);
    // A percent sign for warehouse and brand means no restriction; the filter cases below replace
    // it with a code.
    c.warehouse = QStringLiteral("%");
    c.brand = QStringLiteral("%");
    const QStringList fields{QStringLiteral("DJLX"), QStringLiteral("DJID"), QStringLiteral("SPBM"), QStringLiteral("SL"),
                             QStringLiteral("DJ"), QStringLiteral("JE")};
    const ReportDefinition sales = runningAccount(RunningAccount::Sales);
    // S2 at 23:00 on the last day counts; returns negated, prices not.
    EXPECT_EQ(rows(sales, runningAccountFilters(RunningAccount::Sales, c), fields),
              (QStringList{"销售出库单|S1|SP1|2||200", "销售出库单|S1|SP2|1||80", "销售退货单|X1|SP1|-1||-100",
                           "销售退货单|X2|SP3|-1||-30", "销售出库单|S2|SP1|1||100"}));
    // The returns lower the sum: 2 + 1 - 1 - 1 + 1 = 2 units. In the same way the amounts give 200
    // + 80 - 100 - 30 + 100 = 250, and the profit is that amount less the cost, 250 - 160 = 90.
    EXPECT_EQ(sum(QStringLiteral("SL")), Decimal(2));
    EXPECT_EQ(sum(QStringLiteral("JE")), Decimal(250));
    EXPECT_EQ(sum(QStringLiteral("SE")), Decimal(26));
    EXPECT_EQ(sum(QStringLiteral("XSCB")), Decimal(160));
    EXPECT_EQ(sum(QStringLiteral("XSML")), Decimal(90));

    // Each case changes one choice through a lambda without captures, which converts to the plain
    // function pointer. The expected list has one number per goods line, so S1 with two lines
    // appears twice unless the filter picks lines, as supplier and brand do.
    const struct {
        const char* name;
        void (*choose)(RunningAccountChoice&);
        QStringList ids;
    } filters[] = {
        {"warehouse 01 takes 0101", [](RunningAccountChoice& x) { x.warehouse = QStringLiteral("01"); }, {"S1", "S1", "X1", "S2"}},
        {"customer C2", [](RunningAccountChoice& x) { x.customer = QStringLiteral("C2"); }, {"X2", "S2"}},
        {"units from supplier G1", [](RunningAccountChoice& x) { x.supplier = QStringLiteral("G1"); }, {"S1", "S2"}},
        {"unsettled", [](RunningAccountChoice& x) { x.unsettled = true; }, {"S2"}},
        {"settled, an empty WJS too", [](RunningAccountChoice& x) { x.settled = true; }, {"S1", "S1", "X1", "X2"}},
        {"brand P1", [](RunningAccountChoice& x) { x.brand = QStringLiteral("P1"); }, {"S1", "X1", "S2"}},
    };
    for (const auto& f : filters) {
        // A fresh copy for every case keeps the filters from adding up.
        RunningAccountChoice x = c;
        f.choose(x);
        rows(sales, runningAccountFilters(RunningAccount::Sales, x), {});
        QStringList ids;
        for (int r = 0; r < result.rowCount(); ++r)
            ids << result.row(r).value(QStringLiteral("DJID")).toString();
        EXPECT_EQ(ids, f.ids) << f.name;
    }

    // Purchases: receipts and the return netted; both boxes ticked select nothing.
    const ReportDefinition purchase = runningAccount(RunningAccount::Purchase);
    // The return T1 is negated as in the sales account: 1000 + 100 + 120 - 100 = 1120.
    EXPECT_EQ(rows(purchase, runningAccountFilters(RunningAccount::Purchase, c), {QStringLiteral("DJID"), QStringLiteral("SPBM"), QStringLiteral("SL"), QStringLiteral("JE")}),
              (QStringList{"R1|SP1|10|1000", "R1|SP2|5|100", "R2|SP3|2|120", "T1|SP1|-1|-100"}));
    EXPECT_EQ(sum(QStringLiteral("JE")), Decimal(1120));

    // A return made in the morning of a delivery's day comes after the day's
    // deliveries, in both windows.
    db().exec(QStringLiteral("update XTD_ZB set RQ=? where ID='X2'"), {QDateTime(QDate(2024, 3, 10), QTime(8, 0))});
    db().exec(QStringLiteral("update RKD_ZB set RQ=? where ID='R2'"), {QDateTime(QDate(2024, 3, 5), QTime(18, 0))});
    // T1 is now at 7:00 and R2 at 18:00 of the same day, so sorting by the full time would put the
    // return first. The expected order compares the day, then puts deliveries before returns.
    db().exec(QStringLiteral("update THD_ZB set RQ=? where ID='T1'"), {QDateTime(QDate(2024, 3, 5), QTime(7, 0))});
    for (const auto& [kind, ids] : {std::pair{RunningAccount::Sales, QStringList{"S1", "S1", "X1", "S2", "X2"}},
                                    std::pair{RunningAccount::Purchase, QStringList{"R1", "R1", "R2", "T1"}}}) {
        rows(runningAccount(kind), runningAccountFilters(kind, c), {});
        QStringList listed;
        for (int r = 0; r < result.rowCount(); ++r)
            listed << result.row(r).value(QStringLiteral("DJID")).toString();
        EXPECT_EQ(listed, ids) << int(kind);
    }
    // This changes the shared choice for good, so it has to stay the last step of the test.
    c.unsettled = c.settled = true;
    EXPECT_TRUE(rows(purchase, runningAccountFilters(RunningAccount::Purchase, c), {}).isEmpty());
}

// The account lists one row per goods line, limited to approved bills of the period and, if given,
// to one partner.
TEST_P(PartnerReportsTest, PriceProtectionAccountListsApprovedLinesInOrder)
{
    // Inserts a bill with the given number of lines. Line n has goods SPn, quantity n and price
    // 10, so its amount is 10 times n and the second line of B2 must show 20.
    auto gbd = [&](const char* id, const QDateTime& when, const char* partner, const char* sh, int lines) {
        db().insertRow(QStringLiteral("GBD_ZB"), {{QStringLiteral("ID"), QString(QLatin1String(id))}, {QStringLiteral("RQ"), when},
                                                  {QStringLiteral("DWBM"), QString(QLatin1String(partner))},
                                                  {QStringLiteral("DWMC"), QString(QLatin1String(partner))},
                                                  {QStringLiteral("SH"), QString(QLatin1String(sh))}});
        for (int xh = 1; xh <= lines; ++xh)
            db().insertRow(QStringLiteral("GBD_MX"), {{QStringLiteral("ID"), QString(QLatin1String(id))}, {QStringLiteral("XH"), xh},
                                                      {QStringLiteral("SPBM"), QStringLiteral("SP%1").arg(xh)},
                                                      {QStringLiteral("SL"), xh}, {QStringLiteral("DJ"), 10},
                                                      {QStringLiteral("JE"), 10 * xh},
                                                      {QStringLiteral("CKMC"), QStringLiteral("总仓")}});
    };
    // B2 is inserted before B1 but is an hour later. B1 has to come first in the list, so the rows
    // cannot simply follow the order of insertion.
    gbd("B2", day(3, 5), "G1", "T", 2);
    gbd("B1", day(3, 5, 8), "G2", "T", 1);
    gbd("B3", day(3, 6), "G1", "F", 1);  // not approved
    gbd("B4", day(3, 11), "G1", "T", 1); // after the period
    ReportFilters f;
    f.from = QDate(2024, 3, 1);
    f.to = QDate(2024, 3, 10);
    const ReportDefinition def = priceAccount(PriceAccount::SupplierProtection);
    const QStringList fields{QStringLiteral("ID"), QStringLiteral("SPBM"), QStringLiteral("JE"), QStringLiteral("CKMC")};
    EXPECT_EQ(rows(def, f, fields), (QStringList{"B1|SP1|10|总仓", "B2|SP1|10|总仓", "B2|SP2|20|总仓"}));
    // The same filters with a partner added: B1 of G2 drops out and both lines of B2 remain.
    f.partner = QStringLiteral("G1");
    EXPECT_EQ(rows(def, f, fields), (QStringList{"B2|SP1|10|总仓", "B2|SP2|20|总仓"}));
}

// The list reads balances stored with the partners, so no bills are needed. The test covers three
// things in turn: paging with two kinds of totals, the choices by kind and debt, and what a clerk
// with fewer rights sees.
TEST_P(PartnerReportsTest, BalanceListPagesTotalsAndRights)
{
    // Stores the net balance WLYE as YINSYE less YUSYE, so D1 with 20 and 5 has 15. A positive net
    // means the partner owes us, a negative one that we owe the partner.
    auto partner = [&](const char* code, int kind, int yins, int yufs) {
        lc::test::addPartner(db(), QLatin1String(code), QStringLiteral("单位") + QLatin1String(code), kind,
                             {{QStringLiteral("YINSYE"), Decimal(yins).toVariant()},
                              {QStringLiteral("YUSYE"), Decimal(yufs).toVariant()},
                              {QStringLiteral("WLYE"), Decimal(yins - yufs).toVariant()}});
    };
    partner("A1", 1, 100, 0);
    partner("A2", 1, 0, 30);
    partner("B1", 2, 50, 0);
    partner("C1", 3, 0, 0);
    partner("D1", 4, 20, 5);
    // C1 gets a missing balance instead of zero. It still has to count among the even partners,
    // and its balance text stays empty.
    db().exec(QStringLiteral("update BM_WLDW set WLYE=null where BM='C1'"));

    RecordSet set;
    // The list fills the record set it is given. The clerk's list further down shares the same
    // set, so codes() shows whichever list was loaded last.
    PartnerBalanceList list(db(), state, set);
    auto codes = [&] {
        QStringList l;
        for (int r = 0; r < set.rowCount(); ++r)
            l << set.row(r).value(QStringLiteral("BM")).toString() + u':' + set.row(r).value(QStringLiteral("HJYE")).toString();
        return l;
    };
    PageState page;
    // Five partners at two a page make three pages, the last with only D1. load() writes the page
    // and record counts back into the page state.
    page.pageSize = 2;
    list.setChoices(PartnerKindChoice::All, DebtChoice::All, QString(), QString());
    list.load(page);
    EXPECT_EQ(codes(), (QStringList{"A1:100.00", "A2:(30.00)"}));
    EXPECT_EQ(page.pageCount, 3);
    EXPECT_EQ(page.recordCount, 5);
    // The loaded totals cover the current page, 100 - 30 = 70. The selection totals cover all
    // pages: 100 - 30 + 50 + 0 + 15 = 135.
    EXPECT_EQ(list.loadedTotals().wlye, Decimal(70));
    EXPECT_EQ(list.selectionTotals().wlye, Decimal(135));
    EXPECT_EQ(list.selectionTotals().yusye, Decimal(35));
    // Row 1 is A2, whose negative net is printed in brackets.
    EXPECT_TRUE(list.isRed(1));
    page.pageNo = 3;
    list.load(page);
    EXPECT_EQ(codes(), QStringList{"D1:15.00"});

    const struct {
        const char* name;
        PartnerKindChoice kind;
        DebtChoice debt;
        QStringList rows;
    } cases[] = {
        {"we owe: positive figures", PartnerKindChoice::All, DebtChoice::WeOwe, {"A2:30.00"}},
        {"they owe", PartnerKindChoice::All, DebtChoice::TheyOwe, {"A1:100.00", "B1:50.00", "D1:15.00"}},
        {"even: an empty balance too", PartnerKindChoice::All, DebtChoice::Even, {"C1:"}},
        {"suppliers", PartnerKindChoice::Supplier, DebtChoice::All, {"A1:100.00", "A2:(30.00)"}},
    };
    // A page size of 0 switches paging off, so the three partners who owe us arrive in one load.
    page.pageSize = 0;
    for (const auto& c : cases) {
        // The page number was left at 3 by the paging checks above and is put back for every
        // selection.
        page.pageNo = 1;
        list.setChoices(c.kind, c.debt, QString(), QString());
        list.load(page);
        EXPECT_EQ(codes(), c.rows) << c.name;
    }
    // When only debts of ours are listed, the sign is dropped because the choice already says who
    // owes. A net of zero gives an empty text instead of 0.00.
    EXPECT_EQ(PartnerBalanceList::netTotalText(Decimal(-30), DebtChoice::WeOwe), QStringLiteral("30.00"));
    EXPECT_EQ(PartnerBalanceList::netTotalText(Decimal(0), DebtChoice::All), QString());

    // A clerk without SEE_GHS and HY_SEE: 全部 leaves the suppliers, dealers and members out.
    LoginState clerk = state;
    clerk.loginName = QStringLiteral("u1");
    clerk.otherRights = QStringLiteral("'SEE_CB'");
    // Without the right to see suppliers, the first kind offered is the customers.
    EXPECT_EQ(firstPartnerKind(clerk), PartnerKindChoice::Customer);
    PartnerBalanceList limited(db(), clerk, set);
    limited.setChoices(PartnerKindChoice::All, DebtChoice::All, QString(), QString());
    limited.load(page);
    EXPECT_EQ(codes(), QStringList{"D1:15.00"});
    // The rights also limit the totals: the clerk gets 15 from D1 and not the 135 of all partners.
    EXPECT_EQ(limited.selectionTotals().wlye, Decimal(15));
    limited.setChoices(PartnerKindChoice::Supplier, DebtChoice::All, QString(), QString());
    limited.load(page);
    // Asking for a forbidden kind directly gives an empty list, not a fallback to the permitted
    // partners.
    EXPECT_EQ(set.rowCount(), 0);
    // The search: by name.
    list.setChoices(PartnerKindChoice::All, DebtChoice::All, QStringLiteral("名称"), QStringLiteral("b1"));
    list.load(page);
    // The stored name ends in a capital B1 and the search text is in small letters, so the match
    // has to ignore case on both databases.
    EXPECT_EQ(codes(), QStringList{"B1:50.00"});
}

} // namespace

// Value-parameterized tests run only once they are instantiated; this line supplies the databases
// for the whole fixture.
LC_INSTANTIATE_DB_TESTS(PartnerReportsTest);
