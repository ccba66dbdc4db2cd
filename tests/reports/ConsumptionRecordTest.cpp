// A member's consumption record of a fixture year on both databases: the
// rows in date and kind order, returns negated, unapproved bills left out,
// the totals row first, the lines of a sale, and the panel with what the
// year's opening bill carried over; without an opening bill the whole
// history.
#include "reports/ConsumptionRecord.h"
#include "support/SeedRows.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

using namespace lc;
using namespace lc::reports;
using lc::test::dec;
using lc::test::dv;

namespace {

// Seeds one member's bills of several kinds and checks the consumption record computed from them.
// SetUp writes the bills through bill(), which supplies the columns common to all headers, and
// openingBill() adds the carried-over figures for a test that wants them. The presence of that
// opening bill decides where the record starts and what it carries, so it must be inserted before
// consumptionRecord() is called. The row positions and totals in the tests are worked out from the
// seeded amounts; changing a bill means recalculating both tests.
class ConsumptionRecordTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // A failed ASSERT or a skip in the base SetUp only leaves that function. Without this
        // check the inserts would run on a database that may not be ready.
        if (HasFatalFailure() || IsSkipped())
            return;
        db::Database& d = db();
        test::addPartner(d, QStringLiteral("M1"), QStringLiteral("会员甲"), 3);
        const auto at = [](int y, int m, int day, int h = 10) { return QDateTime(QDate(y, m, day), QTime(h, 0)); };
        // The top-up has exactly the same time as the sale XS1 below, so only the kind of bill can
        // decide which of them is listed first.
        bill("CZD_ZB", "CZ1", at(2024, 2, 1), "T", {{QStringLiteral("HJ"), dv("120")}});
        // A sale of 300 with 250 settled leaves 50 open, which is what marks its row as open later
        // on.
        bill("XSD_ZB", "XS1", at(2024, 2, 1), "T",
             {{QStringLiteral("ZSL"), dv("2")}, {QStringLiteral("YJS"), dv("300")}, {QStringLiteral("EJS"), dv("250")},
              {QStringLiteral("WJS"), dv("50")}, {QStringLiteral("J2"), dv("100")}, {QStringLiteral("BCJF"), dv("30")},
              {QStringLiteral("DXJF"), dv("10")}, {QStringLiteral("CKMC"), QStringLiteral("总店")}});
        // The amounts of a return are stored as positive numbers; turning them negative is the
        // record's work.
        bill("XTD_ZB", "XT1", at(2024, 2, 5), "T",
             {{QStringLiteral("ZSL"), dv("1")}, {QStringLiteral("YJS"), dv("100")}, {QStringLiteral("EJS"), dv("100")},
              {QStringLiteral("J2"), dv("40")}, {QStringLiteral("BCJF"), dv("10")}});
        bill("DFD_ZB", "DF1", at(2024, 2, 6), "T", {{QStringLiteral("DXJF"), dv("5")}});
        bill("XSD_ZB", "XS2", at(2024, 2, 7), "F", {{QStringLiteral("YJS"), dv("999")}}); // not approved
        bill("XSD_ZB", "XS0", at(2023, 12, 30), "T", {{QStringLiteral("YJS"), dv("77")}}); // last year
        for (int xh : {2, 1})
            d.insertRow(QStringLiteral("XSD_MX"), {{QStringLiteral("ID"), QStringLiteral("XS1")},
                                                   {QStringLiteral("XH"), xh},
                                                   {QStringLiteral("SPBM"), QStringLiteral("G%1").arg(xh)},
                                                   {QStringLiteral("SL"), dv("1")},
                                                   {QStringLiteral("JE"), dv("150")}});
    }

    // Writes one bill header for member M1. The extra columns are taken by value because the
    // common ones are appended to that copy. sh is the approval flag, "T" or "F".
    void bill(const char* table, const char* id, const QDateTime& when, const char* sh, db::Values more)
    {
        more.append({QStringLiteral("ID"), QLatin1String(id)});
        more.append({QStringLiteral("RQ"), when});
        more.append({QStringLiteral("DWBM"), QStringLiteral("M1")});
        more.append({QStringLiteral("SH"), QLatin1String(sh)});
        db().insertRow(QLatin1String(table), more);
    }

    // Kept out of SetUp because one test needs the year without it. The bill is approved and dated
    // 1 January 2024, the day the record then starts.
    void openingBill()
    {
        db::Database& d = db();
        d.insertRow(QStringLiteral("QCWLD_ZB"), {{QStringLiteral("ID"), QStringLiteral("QC1")},
                                                 {QStringLiteral("RQ"), QDateTime(QDate(2024, 1, 1), QTime(0, 0))},
                                                 {QStringLiteral("SH"), QStringLiteral("T")}});
        struct Item {
            int xh;
            const char* kind;
            const char* yjs;
            const char* ejs;
            const char* wjs;
        };
        // The last figure of each item is the one carried over, and for points and card it is the
        // difference of the first two: 200 - 50 = 150 and 500 - 300 = 200. Accumulated consumption
        // has only the last figure, 1000.
        for (const Item& i : {Item{1, "累计消费", "0", "0", "1000"}, Item{2, "会员积分", "200", "50", "150"},
                              Item{3, "会员充值", "500", "300", "200"}})
            d.insertRow(QStringLiteral("QCWLD_MX"), {{QStringLiteral("ID"), QStringLiteral("QC1")},
                                                     {QStringLiteral("XH"), i.xh},
                                                     {QStringLiteral("DWBM"), QStringLiteral("M1")},
                                                     {QStringLiteral("KXLX"), QString::fromUtf8(i.kind)},
                                                     {QStringLiteral("YJS"), dv(i.yjs)},
                                                     {QStringLiteral("EJS"), dv(i.ejs)},
                                                     {QStringLiteral("WJS"), dv(i.wjs)}});
    }
};

TEST_P(ConsumptionRecordTest, YearWithOpeningBillCarriesItsFigures)
{
    openingBill();
    // The date passed in selects the year; 12 March 2024 finds the opening bill of 2024.
    const ConsumptionRecord rec = consumptionRecord(db(), QStringLiteral("M1"), QDate(2024, 3, 12));
    EXPECT_EQ(rec.start, QDate(2024, 1, 1));
    QStringList order;
    for (const ConsumptionRow& r : rec.rows)
        order << r.billNo;
    // totals first; same day: top-up before sale; last year's and unapproved bills absent
    EXPECT_EQ(order, QStringList({QString(), QStringLiteral("CZ1"), QStringLiteral("XS1"), QStringLiteral("XT1"),
                                  QStringLiteral("DF1")}));
    const ConsumptionRow& total = rec.rows[0];
    EXPECT_EQ(total.kind, QStringLiteral("合  计"));
    // The totals row has 50 unsettled and still does not count as open, so it is not marked like
    // an unpaid sale.
    EXPECT_FALSE(total.open());
    EXPECT_EQ(total.amountDue, dec("200"));     // 300 - 100
    EXPECT_EQ(total.unsettled, dec("50"));
    EXPECT_EQ(total.pointsEarned, dec("20"));   // 30 - 10
    EXPECT_EQ(total.pointsRedeemed, dec("15")); // 10 + 5
    EXPECT_EQ(total.topUp, dec("120"));
    EXPECT_EQ(total.cardSpent, dec("60"));      // 100 - 40
    EXPECT_TRUE(rec.rows[2].open());            // the sale with 50 open: red
    EXPECT_EQ(rec.rows[3].quantity, dec("-1"));  // the return negated
    EXPECT_EQ(rec.rows[3].amountDue, dec("-100"));

    // Carried over plus this year's: 1000 + 200 = 1200. Each figure is padded to ten characters,
    // so the spaces are part of the expected text.
    EXPECT_EQ(rec.consumptionLine, QStringLiteral("累计消费：   1200.00  (上年结转   1000.00 + 本年发生    200.00)"));
    // This year's points are those earned less those redeemed, 20 - 15 = 5, on top of the 150
    // carried over.
    EXPECT_EQ(rec.pointsLines.value(2), QStringLiteral("剩余积分：    155.00  (上年结转    150.00 + 本年发生      5.00)"));
    // This year's card movement is the top-up less what was spent, 120 - 60 = 60, on top of the
    // 200 carried over.
    EXPECT_EQ(rec.cardLines.value(2), QStringLiteral("当前余额：    260.00  (上年结转    200.00 + 本年发生     60.00)"));

    // the sale's lines in line order; a top-up has none
    const QList<QStringList> lines = consumptionBillLines(db(), rec.rows[2]);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].value(0), QStringLiteral("G1"));
    EXPECT_EQ(lines[0].value(10), QStringLiteral("150.00"));
    EXPECT_TRUE(consumptionBillLines(db(), rec.rows[1]).isEmpty());
}

TEST_P(ConsumptionRecordTest, WithoutOpeningBillTheWholeHistoryAndZeroCarried)
{
    const ConsumptionRecord rec = consumptionRecord(db(), QStringLiteral("M1"), QDate(2024, 3, 12));
    // With no opening bill the start falls back to a date before any bill, so the bill of 2023 is
    // included as well.
    EXPECT_EQ(rec.start, QDate(1899, 1, 1));
    // The totals row and the five approved bills; the unapproved sale XS2 stays out here too.
    ASSERT_EQ(rec.rows.size(), 6);
    EXPECT_EQ(rec.rows[1].billNo, QStringLiteral("XS0"));
    // 77 from last year's sale, plus 300, less the return of 100.
    EXPECT_EQ(rec.rows[0].amountDue, dec("277"));
    EXPECT_EQ(rec.consumptionLine, QStringLiteral("累计消费：    277.00  (上年结转      0.00 + 本年发生    277.00)"));

    // An unknown member is no error: the totals row is still there, with zero amounts, so a caller
    // can rely on row 0.
    const ConsumptionRecord none = consumptionRecord(db(), QStringLiteral("NOBODY"), QDate(2024, 3, 12));
    ASSERT_EQ(none.rows.size(), 1);
    EXPECT_EQ(none.rows[0].amountDue, dec("0"));
}

} // namespace

LC_INSTANTIATE_DB_TESTS(ConsumptionRecordTest);
