// The price adjustment on both databases: the period check, the line fill,
// the category fetch, the percentage over the purchase price, and the sale
// pricing reading an approved adjustment only inside its period.
#include "bills/BillController.h"
#include "bills/BillDocument.h"
#include "bills/SalePricing.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "stock/PriceAdjustment.h"
#include "support/ScriptedInteraction.h"
#include "support/SeedRows.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

using namespace lc;
using namespace lc::bills;
using namespace lc::stock;
using lc::test::dec;
using lc::test::dv;
using lc::test::ScriptedInteraction;

namespace {

// The tests take this as the server's day, so their dates do not depend on the clock. It gives the
// new bill's default period, 12 March to 11 April, and lies inside the period of 10 to 20 March
// approved later.
const QDate kToday(2024, 3, 12);

// Seeds one account set per test and hands the same state and ui to the controllers. ui both
// supplies the answers to questions and keeps the last message, so a message must be checked
// before the next call that may speak.
class PriceAdjustmentTest : public lc::test::AccountSetTest {
protected:
    LoginState state;
    ScriptedInteraction ui;

    void SetUp() override
    {
        AccountSetTest::SetUp();
        // A skip raised in the base SetUp only leaves that function, so without this check the
        // seeding below would go on with a test that has been skipped.
        if (IsSkipped())
            return;
        state.operatorCode = QStringLiteral("001");
        state.operatorName = QStringLiteral("张三");
        state.stationCode = QStringLiteral("00");
        state.serverToday = kToday;
        state.defaultWarehouse = QStringLiteral("01");
        QStringList keys;
        // Rights are a comma-separated list of quoted keys, here 'TJD1' to 'TJD7'. The main test
        // later cuts the list to the first three to lose the approval right.
        for (int i = 1; i <= 7; ++i)
            keys << QStringLiteral("'TJD%1'").arg(i);
        state.billRights = keys.join(QLatin1Char(','));
        state.otherRights = QStringLiteral("'SEE_ALL_DJ'");
        state.warehouseRights = QStringLiteral("'01','02'");
        state.salePriceRule = QStringLiteral("DJ");
        lc::test::addWarehouse(db(), QStringLiteral("01"), QStringLiteral("总店"));
        // Only the first entry names std::tuple, because the list's element type is deduced from
        // it and the bare braces convert to it. The goods are chosen for the category fetch: G1 to
        // G3 lie under 01, G2 is not discountable and G4 belongs to 02. PFJ starts equal to LSJ.
        for (const auto& [code, category, discountable, jj, lsj] :
             {std::tuple{"G1", "01", "T", "80", "90"}, {"G2", "0101", "F", "10", "12"}, {"G3", "0101", "T", "20", "25"},
              {"G4", "02", "T", "30", "35"}})
            lc::test::addGoods(db(), QString::fromLatin1(code), QString::fromLatin1(code),
                               {{QStringLiteral("LB"), QString::fromLatin1(category)},
                                {QStringLiteral("DZ_FLAG"), QString::fromLatin1(discountable)},
                                {QStringLiteral("JJ"), dv(jj)},
                                {QStringLiteral("LSJ"), dv(lsj)},
                                {QStringLiteral("PFJ"), dv(lsj)}});
    }

    // The retail special price a sale in store 01 gets for the goods on `day`.
    Decimal specialOn(const char* goods, const QDate& day)
    {
        BillDescriptor d;
        d.kind = QStringLiteral("XSD");
        d.headerTable = QStringLiteral("XSD_ZB");
        d.lineTable = QStringLiteral("XSD_MX");
        d.settlementTable = QStringLiteral("XSD_JS");
        d.warehouses = WarehouseMode::One;
        d.warehouseFields = {QStringLiteral("CKBM")};
        BillDocument sale(d, &ui);
        // The condition 1=0 brings the columns without any rows, so the sale exists in memory with
        // one appended header row and nothing of it is stored.
        sale.header().open(db(), QStringLiteral("select * from XSD_ZB where 1=0"));
        sale.header().appendRow();
        sale.header().setValue(0, QStringLiteral("CKBM"), QStringLiteral("01"));
        sale.lines().open(db(), QStringLiteral("select * from XSD_MX where 1=0"));
        sale.settlement()->open(db(), QStringLiteral("select * from XSD_JS where 1=0"));
        SalePricing pricing(db(), state, ui, sale);
        // The terms are read, changed and set back whole, which keeps their other values. With LSJ
        // as the price column the lookup answers with the adjusted retail price, not with the PFJ
        // that the main test also changes.
        SaleTerms terms = pricing.terms();
        terms.priceColumn = QStringLiteral("LSJ");
        pricing.setTerms(terms);
        return pricing.specialPrice(QString::fromLatin1(goods), day);
    }
};

TEST_P(PriceAdjustmentTest, AdjustmentIsReadBySalesOnlyInsideItsApprovedPeriod)
{
    BillController c(db(), state, ui, priceAdjustmentBill());
    // A new bill already has its first line: row 0 is filled below without appending one.
    ASSERT_TRUE(c.newBill());
    BillDocument& doc = c.document();
    EXPECT_EQ(doc.value(QStringLiteral("SSSJ1")).toDateTime().date(), kToday);
    EXPECT_EQ(doc.value(QStringLiteral("SSSJ2")).toDateTime().date(), kToday.addDays(30));
    doc.setValue(QStringLiteral("BMBM"), QStringLiteral("01"));
    // The percent sign stands for all warehouses. Saving turns it into the name 全部, which is read
    // back from the header table further down.
    doc.setValue(QStringLiteral("CKBM"), QStringLiteral("%"));
    doc.lines().setValue(0, QStringLiteral("SPBM"), QStringLiteral("G1"));
    fillAdjustmentLine(db(), doc, 0);
    EXPECT_EQ(doc.lines().row(0).decimal(QStringLiteral("LSJ_OLD")), dec("90"));
    EXPECT_EQ(doc.lines().row(0).decimal(QStringLiteral("JJ")), dec("80"));

    // Not a number: refused, nothing changes; 25% over 80 gives 100.
    EXPECT_FALSE(applyAdjustmentPercentage(doc, 1, QString(), 2, ui));
    EXPECT_EQ(ui.lastText(), QStringLiteral("执行失败！原因：[折扣]在转换成数值时出错。"));
    EXPECT_EQ(doc.lines().row(0).decimal(QStringLiteral("LSJ")), dec("90"));
    // The percentage is added to the purchase price: 80 plus 25% is 100, not 112.5 as it would be
    // from the old price of 90. With 1 as the second argument LSJ changes and PFJ stays at 90.
    ASSERT_TRUE(applyAdjustmentPercentage(doc, 1, QStringLiteral("25"), 2, ui));
    EXPECT_EQ(doc.lines().row(0).decimal(QStringLiteral("LSJ")), dec("100"));
    EXPECT_EQ(doc.lines().row(0).decimal(QStringLiteral("PFJ")), dec("90"));

    // A period that ends before it starts is refused.
    setAdjustmentPeriod(doc, QDate(2024, 3, 20), QDate(2024, 3, 10));
    EXPECT_FALSE(c.save(true));
    EXPECT_EQ(ui.lastText(), adjustmentPeriodMessage());
    setAdjustmentPeriod(doc, QDate(2024, 3, 10), QDate(2024, 3, 20));
    ASSERT_TRUE(c.save(true)) << ui.lastText().toStdString();

    EXPECT_EQ(db().scalar(QStringLiteral("select CKMC from TJD_ZB")).toString(), QStringLiteral("全部"));

    // Saved but not approved: not in force. Without the approval right the
    // bill is still saved first.
    LoginState noApproval = state;
    noApproval.billRights = QStringLiteral("'TJD1','TJD2','TJD3'");
    BillController limited(db(), noApproval, ui, priceAdjustmentBill());
    // A second controller opens the same stored bill, and its edit of PFJ to 95 exists only in its
    // own document until the refused approval saves it.
    ASSERT_TRUE(limited.moveTo(doc.number()));
    limited.document().lines().setValue(0, QStringLiteral("PFJ"), dv("95"));
    EXPECT_FALSE(limited.approve());
    EXPECT_EQ(db().scalar(QStringLiteral("select PFJ from TJD_MX")).toString().toDouble(), 95.0);
    EXPECT_TRUE(specialOn("G1", kToday).isZero());
    // Opened afresh, so that this approval works on the line as the limited operator stored it.
    BillController again(db(), state, ui, priceAdjustmentBill());
    ASSERT_TRUE(again.moveTo(doc.number()));
    ASSERT_TRUE(again.approve()) << ui.lastText().toStdString();
    // Both end days belong to the period: the 10th and the 20th give 100, while the days just
    // outside, the 9th and the 21st, give 0.
    const struct {
        QDate day;
        const char* price;
    } cases[] = {{QDate(2024, 3, 9), "0"}, {QDate(2024, 3, 10), "100"}, {QDate(2024, 3, 20), "100"},
                 {QDate(2024, 3, 21), "0"}};
    for (const auto& k : cases)
        EXPECT_EQ(specialOn("G1", k.day), dec(k.price)) << k.day.toString().toStdString();
    // The goods' own prices stay.
    EXPECT_EQ(db().scalar(QStringLiteral("select LSJ from BM_SP where BM='G1'")).toString().toDouble(), 90.0);
    // Taking the approval back ends the special price at once, even on a day inside the period.
    ASSERT_TRUE(again.unapprove()) << ui.lastText().toStdString();
    EXPECT_TRUE(specialOn("G1", kToday).isZero());
}

// A new price too long to be stored refuses the execution with the field's
// message; no line's price is replaced, none by 0.
TEST_P(PriceAdjustmentTest, PercentageTooLongForAPriceChangesNoLine)
{
    BillController c(db(), state, ui, priceAdjustmentBill());
    ASSERT_TRUE(c.newBill());
    BillDocument& doc = c.document();
    RecordSet& lines = doc.lines();
    lines.setValue(0, QStringLiteral("SPBM"), QStringLiteral("G1"));
    fillAdjustmentLine(db(), doc, 0);
    lines.setValue(lines.appendRow(), QStringLiteral("SPBM"), QStringLiteral("G3"));
    fillAdjustmentLine(db(), doc, 1);
    // Set after the fill, which would otherwise put the goods' own 20 here. 9999999999 plus 25% is
    // 12499999998.75, the value named in the message.
    lines.setDecimal(1, QStringLiteral("JJ"), dec("9999999999"));

    EXPECT_FALSE(applyAdjustmentPercentage(doc, 1, QStringLiteral("25"), 2, ui));
    EXPECT_EQ(ui.lastText(), QStringLiteral("执行失败！原因：[零售价]的值[12499999998.75]超出允许范围！"));
    // Row 0 could have taken its 100, yet it keeps 90: one price out of range stops the change for
    // both lines.
    EXPECT_EQ(lines.row(0).decimal(QStringLiteral("LSJ")), dec("90"));
    EXPECT_EQ(lines.row(1).decimal(QStringLiteral("LSJ")), dec("25"));
    EXPECT_EQ(lines.currentRow(), 1);

    // Within the range every line takes its price.
    ASSERT_TRUE(applyAdjustmentPercentage(doc, 1, QStringLiteral("-50"), 2, ui));
    // Minus 50% halves the purchase price, so 80 becomes 40 and 9999999999 becomes 4999999999.5,
    // which still fits.
    EXPECT_EQ(lines.row(0).decimal(QStringLiteral("LSJ")), dec("40"));
    EXPECT_EQ(lines.row(1).decimal(QStringLiteral("LSJ")), dec("4999999999.5"));
}

TEST_P(PriceAdjustmentTest, CategoryFetchTakesSubCategoriesOfDiscountableGoods)
{
    BillController c(db(), state, ui, priceAdjustmentBill());
    ASSERT_TRUE(c.newBill());
    BillDocument& doc = c.document();
    // The fetch asks before it adds lines. Declining gives -1, which keeps it apart from a count
    // of fetched goods.
    ui.answerNo();
    EXPECT_EQ(fetchAdjustmentCategory(db(), doc, QStringLiteral("01"), ui), -1);
    ui.answerYes();
    ASSERT_EQ(fetchAdjustmentCategory(db(), doc, QStringLiteral("01"), ui), 2); // G1 and G3, not G2 nor G4
    EXPECT_EQ(doc.lines().row(0).text(QStringLiteral("SPBM")), QStringLiteral("G1"));
    EXPECT_EQ(doc.lines().row(1).text(QStringLiteral("SPBM")), QStringLiteral("G3"));
    ui.answerYes();
    ASSERT_EQ(fetchAdjustmentCategory(db(), doc, QStringLiteral("01"), ui), 2);
    // Goods already on the bill are not skipped, so two fetches of two make four lines. The bill's
    // blank first line was used by the first fetch and is not left over.
    EXPECT_EQ(doc.lines().rowCount(), 4); // fetched again
    // Without a warehouse the fetch is refused with a message, and the result is again -1.
    doc.setValue(QStringLiteral("CKBM"), QString());
    EXPECT_EQ(fetchAdjustmentCategory(db(), doc, QStringLiteral("%"), ui), -1);
    EXPECT_EQ(ui.lastText(), QStringLiteral("请先填写[仓库]！"));
}

// Parameterised tests run only once they are instantiated, so this line is what puts the cases
// above on the databases.
LC_INSTANTIATE_DB_TESTS(PriceAdjustmentTest);

} // namespace
