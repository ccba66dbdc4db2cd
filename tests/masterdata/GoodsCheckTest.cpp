// The goods-data check and the suppliers of a goods item on both database
// kinds: codes missing from the goods table listed under each table's
// display name (with or without a name column), shared barcodes (null
// barcodes are not shared, empty ones are), and the receipt partners.
#include "core/db/Database.h"
#include "masterdata/GoodsDataCheck.h"
#include "support/TestDatabase.h"

using namespace lc;

namespace {

// Fixture for the report and the supplier lookup. It starts each test with an empty goods table,
// and its helpers write rows straight into the tables, so codes that do not exist in BM_SP can be
// stored as well.
class GoodsCheckTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        db().exec(QStringLiteral("delete from BM_SP"));
    }
    // The barcode is a QVariant so that a test can store null with QVariant() and an empty text
    // with QString(""). The report treats the two differently.
    void goods(const char* bm, const char* mc, const QVariant& tm)
    {
        db().insertRow(QStringLiteral("BM_SP"), {{QStringLiteral("BM"), QString::fromUtf8(bm)},
                                                 {QStringLiteral("MC"), QString::fromUtf8(mc)},
                                                 {QStringLiteral("TM"), tm},
                                                 {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    }
    // The line keeps its own copy of the goods name. This is the name the report can still show
    // when the code is missing from BM_SP.
    void openingLine(const char* id, int xh, const char* spbm, const char* spmc)
    {
        db().insertRow(QStringLiteral("QCKCD_MX"), {{QStringLiteral("ID"), QString::fromUtf8(id)},
                                                    {QStringLiteral("XH"), xh},
                                                    {QStringLiteral("SPBM"), QString::fromUtf8(spbm)},
                                                    {QStringLiteral("SPMC"), QString::fromUtf8(spmc)}});
    }
};

} // namespace

TEST_P(GoodsCheckTest, CleanDataGivesAnEmptyReport)
{
    goods("A1", "甲", QStringLiteral("111"));
    // Two null barcodes must not count as a shared one, otherwise this report would not be empty.
    goods("A2", "乙", QVariant());
    goods("A3", "丙", QVariant());
    openingLine("QC1", 1, "A1", "甲");
    int calls = 0;
    int last = 0;
    int count = 0;
    // The callback receives the current position and the total. The last call has to report
    // position equal to total, so a progress display ends full.
    EXPECT_TRUE(goodsDataCheckReport(db(), [&](int pos, int n) {
                    ++calls;
                    last = pos;
                    count = n;
                }).isEmpty());
    EXPECT_GT(calls, 1); // every table with a goods code is looked at
    EXPECT_EQ(last, count);
}

TEST_P(GoodsCheckTest, ReportsMissingCodesPerTableAndSharedBarcodes)
{
    // A1 and A2 share 111, A3 and A4 have null, A5 and A6 have an empty text, and A7 is alone with
    // 222. Just the first and the third pair may be reported.
    goods("A1", "甲", QStringLiteral("111"));
    goods("A2", "乙", QStringLiteral("111"));
    goods("A3", "丙", QVariant());
    goods("A4", "丁", QVariant());
    goods("A5", "戊", QString(""));
    goods("A6", "己", QString(""));
    goods("A7", "庚", QStringLiteral("222"));
    openingLine("QC1", 1, "A1", "甲");
    // The same missing code stands in two documents but has one line in the expected report.
    openingLine("QC1", 2, "GONE", "旧货");
    openingLine("QC2", 1, "GONE", "旧货"); // listed once
    // The stock row has no goods name to offer, so the report line for LOST ends after the code.
    db().insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QStringLiteral("01")},
                                                {QStringLiteral("SPBM"), QStringLiteral("LOST")},
                                                {QStringLiteral("YSBM"), QString("")},
                                                {QStringLiteral("CHKH"), QString("")}});
    // Each section starts with a blank line and a heading. Missing codes come first, table by
    // table, and shared barcodes last, sorted by barcode and then by code: the empty barcode of A5
    // and A6 stands before 111.
    const QStringList expected = {
        QString(),
        QStringLiteral("=>在[商品库存表]有，在[商品编码表]不存在的商品："),
        QStringLiteral("商品编码：LOST"),
        QString(),
        QStringLiteral("=>在[期初库存单明细表]有，在[商品编码表]不存在的商品："),
        QStringLiteral("商品编码：GONE 商品名称：旧货"),
        QString(),
        QStringLiteral("=>在[商品编码表]中[条码]重复的商品："),
        QStringLiteral("商品编码：A5  商品名称：戊  商品条码："),
        QStringLiteral("商品编码：A6  商品名称：己  商品条码："),
        QStringLiteral("商品编码：A1  商品名称：甲  商品条码：111"),
        QStringLiteral("商品编码：A2  商品名称：乙  商品条码：111"),
    };
    // The whole list is compared, so an extra section, a changed order or a single different space
    // fails the test.
    EXPECT_EQ(goodsDataCheckReport(db()), expected);
    // The check changes nothing.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from BM_SP")).toInt(), 7);
}

TEST_P(GoodsCheckTest, SuppliersAreTheReceiptPartnersOfTheGoods)
{
    // Without purchase receipts in the account set there are no suppliers.
    if (!db().tableExists(QStringLiteral("RKD_ZB"))) {
        EXPECT_TRUE(goodsSuppliers(db(), QStringLiteral("A1")).isEmpty());
        db().exec(QStringLiteral("create table RKD_ZB (ID varchar(30), DWBM varchar(15), DWMC varchar(60), SH varchar(1))"));
        db().exec(QStringLiteral("create table RKD_MX (ID varchar(30), XH int, SPBM varchar(30))"));
        // The lookup above has just seen these tables as absent, so the cached schema must go
        // before goodsSuppliers() is asked again.
        db().clearSchemaCache();
    }
    auto receipt = [&](const char* id, const char* dwbm, const char* dwmc, const char* sh, QStringList codes) {
        db().insertRow(QStringLiteral("RKD_ZB"), {{QStringLiteral("ID"), QString::fromUtf8(id)},
                                                  {QStringLiteral("DWBM"), QString::fromUtf8(dwbm)},
                                                  {QStringLiteral("DWMC"), QString::fromUtf8(dwmc)},
                                                  {QStringLiteral("SH"), QString::fromUtf8(sh)}});
        int xh = 0;
        for (const QString& code : codes)
            db().insertRow(QStringLiteral("RKD_MX"), {{QStringLiteral("ID"), QString::fromUtf8(id)},
                                                      {QStringLiteral("XH"), ++xh},
                                                      {QStringLiteral("SPBM"), code}});
    };
    receipt("RK1", "2002", "乙公司", "T", {QStringLiteral("A1"), QStringLiteral("A2")});
    receipt("RK2", "2001", "甲公司", "F", {QStringLiteral("A1")}); // not approved: still a supplier
    receipt("RK3", "2002", "乙公司", "F", {QStringLiteral("A1")}); // listed once
    receipt("RK4", "2003", "丙公司", "T", {QStringLiteral("A2")});
    // A1 stands on RK1, RK2 and RK3 with partners 2002, 2001 and 2002. Without the repeat and
    // sorted by code this gives 2001, 2002. Partner 2003 delivered just A2 and must not appear.
    const QList<GoodsSupplier> got = goodsSuppliers(db(), QStringLiteral("A1"));
    // Stops the test on a wrong size, because at() below needs both entries to exist.
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got.at(0).code, QStringLiteral("2001"));
    EXPECT_EQ(got.at(0).name, QStringLiteral("甲公司"));
    EXPECT_EQ(got.at(1).code, QStringLiteral("2002"));
    EXPECT_TRUE(goodsSuppliers(db(), QStringLiteral("A9")).isEmpty());
}

// TEST_P cases run only for parameters supplied by an instantiation, so the suite needs this line.
LC_INSTANTIATE_DB_TESTS(GoodsCheckTest);
