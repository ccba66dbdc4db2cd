// Bulk re-pricing on both database kinds: which goods are listed, a store's
// prices shown over the goods' own, re-pricing in target order from a base
// that changes on the way, saving to the goods or to one store's rows.
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "masterdata/PriceManager.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"

using namespace lc;
using lc::test::ScriptedInteraction;

namespace {

// The goods cover the cases of the list: A1 and A2 share the category prefix 01, B1 lies in
// another category and C1 is out of use. Only A1 has a row for store 02, with PFJ 21 and LSJ 99
// against its own 20 and 30.
class PriceManagerTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        for (const char* t : {"BM_SP", "BM_CK", "SP_PRICE"})
            db().exec(QStringLiteral("delete from ") + QString::fromLatin1(t));
        for (const char* ck : {"01", "02"})
            db().insertRow(QStringLiteral("BM_CK"), {{QStringLiteral("BM"), QString::fromLatin1(ck)},
                                                     {QStringLiteral("MC"), QString::fromLatin1(ck)},
                                                     {QStringLiteral("FL"), QStringLiteral("*")},
                                                     {QStringLiteral("CC"), 0},
                                                     {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
        goods("A1", "0101", "T", 10, 20, 30);
        goods("A2", "0102", "T", 40, 50, 60);
        goods("B1", "02", "T", 1, 2, 5);
        goods("C1", "0101", "F", 1, 2, 3);
        db().insertRow(QStringLiteral("SP_PRICE"), {{QStringLiteral("SPBM"), QStringLiteral("A1")},
                                                    {QStringLiteral("CKBM"), QStringLiteral("02")},
                                                    {QStringLiteral("PFJ"), 21},
                                                    {QStringLiteral("LSJ"), 99}});
        // Only the login name is set here; the test of the goods-edit right changes it to a clerk
        // on its own.
        state.loginName = QStringLiteral("admin");
    }
    void goods(const char* bm, const char* lb, const char* qy, int jj, int pfj, int lsj)
    {
        db().insertRow(QStringLiteral("BM_SP"), {{QStringLiteral("BM"), QString::fromLatin1(bm)},
                                                 {QStringLiteral("LB"), QString::fromLatin1(lb)},
                                                 {QStringLiteral("SXBM"), QStringLiteral("S")},
                                                 {QStringLiteral("QY_FLAG"), QString::fromLatin1(qy)},
                                                 {QStringLiteral("JJ"), jj},
                                                 {QStringLiteral("PFJ"), pfj},
                                                 {QStringLiteral("LSJ"), lsj}});
    }
    static QStringList column(PriceManager& m, const QString& field)
    {
        QStringList out;
        for (int i = 0; i < m.records().rowCount(); ++i)
            out << m.records().row(i).text(field);
        return out;
    }
    QString stored(const QString& sql) { return db().scalar(sql).toString(); }
    // Compares prices as decimals, so 30 and 30.00 are equal whichever way a database returns
    // them.
    Decimal storedDecimal(const QString& sql) { return Decimal::fromVariant(db().scalar(sql)); }

    LoginState state;
    ScriptedInteraction ui;
};

} // namespace

TEST_P(PriceManagerTest, ListsGoodsInUseOfTheCategoryNarrowedByNumericConditions)
{
    PriceManager m(db(), state, ui);
    m.reload(QStringLiteral("%"), {}, QStringLiteral("%"));
    EXPECT_EQ(column(m, QStringLiteral("BM")), (QStringList{"A1", "A2", "B1"})); // C1 is not in use
    m.reload(QStringLiteral("01"), {}, QStringLiteral("%"));
    EXPECT_EQ(column(m, QStringLiteral("BM")), (QStringList{"A1", "A2"}));
    // 零售价 > 10 and 进价 < 40 apply; a condition that is not a number is ignored.
    m.reload(QStringLiteral("%"), {{2, 2, QStringLiteral("10")}, {0, 3, QStringLiteral("40")}, {1, 1, QStringLiteral("x")}},
             QStringLiteral("%"));
    EXPECT_EQ(column(m, QStringLiteral("BM")), QStringList{"A1"});

    // A store's row replaces the shown prices; goods without one keep their own.
    m.reload(QStringLiteral("01"), {}, QStringLiteral("02"));
    EXPECT_EQ(column(m, QStringLiteral("LSJ")).at(0).toDouble(), 99);
    EXPECT_EQ(column(m, QStringLiteral("PFJ")).at(0).toDouble(), 21);
    EXPECT_EQ(column(m, QStringLiteral("LSJ")).at(1).toDouble(), 60);
    // Laying the store's prices over the goods must not count as an edit, or a mere look at a
    // store would leave changes to save.
    EXPECT_FALSE(m.records().hasPendingChanges());
    EXPECT_TRUE(ui.shown().isEmpty());
}

TEST_P(PriceManagerTest, RepricesInTargetOrderFromTheChangingBaseAndSavesToTheGoods)
{
    PriceManager m(db(), state, ui);
    m.reload(QStringLiteral("01"), {}, QStringLiteral("%"));
    // The slots are targets in the order they are worked: 0 is PFJ, 1 LSJ and 2 HYJ. An empty slot
    // leaves its price as it is.
    QStringList pct(8);
    pct[0] = QStringLiteral("abc");
    EXPECT_FALSE(m.reprice(1, pct));
    EXPECT_EQ(ui.lastText(), QStringLiteral("调价失败！原因：[调价幅度]在转换成数值时出错。"));
    // A text that is not a number stops the whole run, so no row may be changed by then.
    EXPECT_FALSE(m.records().hasPendingChanges());

    // Base 批发价: 批发价 +10%, then 零售价 +20% of the new 批发价; 会员价
    // +0.025% of it needs rounding half away from zero.
    pct[0] = QStringLiteral("10");
    pct[1] = QStringLiteral("20");
    pct[2] = QStringLiteral("0.025");
    ui.clear();
    // For A1, PFJ goes from 20 to 22, then LSJ becomes 22 * 1.2 = 26.4 and HYJ 22 * 1.00025 =
    // 22.0055, kept as 22.01. For A2, 50 gives 55 and then 66. Taking LSJ from the old PFJ would
    // give 24 and 60, so the order of the targets matters.
    ASSERT_TRUE(m.reprice(1, pct));
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("调价成功！")});
    EXPECT_EQ(m.records().row(0).decimal(QStringLiteral("PFJ")), Decimal::fromString(u"22"));
    EXPECT_EQ(m.records().row(0).decimal(QStringLiteral("LSJ")), Decimal::fromString(u"26.4"));
    EXPECT_EQ(m.records().row(0).decimal(QStringLiteral("HYJ")), Decimal::fromString(u"22.01")); // 22.0055
    EXPECT_EQ(m.records().row(1).decimal(QStringLiteral("LSJ")), Decimal::fromString(u"66"));

    // Saving needs the goods-edit right.
    state.loginName = QStringLiteral("clerk");
    state.otherRights.clear();
    ui.clear();
    // The refused save writes nothing, but the new prices stay in the list: the save after the
    // right is granted stores 26.4 without another run of reprice.
    EXPECT_FALSE(m.save());
    EXPECT_EQ(storedDecimal(QStringLiteral("select LSJ from BM_SP where BM='A1'")), Decimal(30));
    // The rights are kept as text with each code in single quotes.
    state.otherRights = QStringLiteral("'SPTZ'");
    ui.clear();
    ASSERT_TRUE(m.save());
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("保存成功！")});
    EXPECT_EQ(storedDecimal(QStringLiteral("select LSJ from BM_SP where BM='A1'")), Decimal::fromString(u"26.4"));
    EXPECT_EQ(storedDecimal(QStringLiteral("select PFJ from BM_SP where BM='A2'")), Decimal(55));
    // C1 is out of use and was never listed, so its price must stay at 3.
    EXPECT_EQ(storedDecimal(QStringLiteral("select LSJ from BM_SP where BM='C1'")), Decimal(3));
}

TEST_P(PriceManagerTest, SavingToAStoreWritesARowForEveryShownGoodsAndLeavesTheGoodsAlone)
{
    PriceManager m(db(), state, ui);
    m.reload(QStringLiteral("%"), {}, QStringLiteral("02"));
    QStringList pct(8);
    pct[1] = QStringLiteral("100"); // 零售价 = 2 x 进价
    // The base is JJ this time: A1 goes from 10 to 20 and A2 from 40 to 80.
    ASSERT_TRUE(m.reprice(0, pct));
    ui.clear();
    ASSERT_TRUE(m.save());
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("保存成功！")});
    // Three goods are listed and A1 already had a row for this store, so a count of 3 means that
    // row was replaced and not doubled.
    EXPECT_EQ(stored(QStringLiteral("select count(*) from SP_PRICE where CKBM='02'")), QStringLiteral("3"));
    EXPECT_EQ(storedDecimal(QStringLiteral("select LSJ from SP_PRICE where CKBM='02' and SPBM='A1'")), Decimal(20));
    // PFJ was not re-priced and keeps the store's 21; the goods' own 20 must not overwrite it.
    EXPECT_EQ(storedDecimal(QStringLiteral("select PFJ from SP_PRICE where CKBM='02' and SPBM='A1'")), Decimal(21));
    // A2 had no store row: it takes the goods' own prices.
    EXPECT_EQ(storedDecimal(QStringLiteral("select PFJ from SP_PRICE where CKBM='02' and SPBM='A2'")), Decimal(50));
    EXPECT_EQ(storedDecimal(QStringLiteral("select LSJ from SP_PRICE where CKBM='02' and SPBM='A2'")), Decimal(80));
    EXPECT_EQ(storedDecimal(QStringLiteral("select LSJ from BM_SP where BM='A1'")), Decimal(30));

    // A store outside the user's list is refused.
    ui.clear();
    m.reload(QStringLiteral("%"), {}, QStringLiteral("09"));
    // A refused store leaves the list closed rather than showing the previous one, and save then
    // returns false because there is nothing to write.
    EXPECT_FALSE(m.records().isOpen());
    EXPECT_FALSE(ui.shown().isEmpty());
    EXPECT_FALSE(m.save());
}

// The test below this line is included as well: GoogleTest applies an instantiation to the whole
// suite, wherever its tests are defined.
LC_INSTANTIATE_DB_TESTS(PriceManagerTest);

TEST_P(PriceManagerTest, SearchTextNarrowsTheRowsThatAreRepricedAndSavedToAStore)
{
    PriceManager m(db(), state, ui);
    m.setSearch(0, QStringLiteral("a")); // code contains "a", any case; kept across reloads
    m.reload(QStringLiteral("%"), {}, QStringLiteral("01"));
    EXPECT_EQ(column(m, QStringLiteral("BM")), (QStringList{"A1", "A2"}));
    // The new text takes effect without a reload and also limits the save: A1 was listed a moment
    // ago but gets no row.
    m.setSearch(0, QStringLiteral("a2"));
    // Nothing was re-priced, yet a row is written: saving to a store stores the shown goods
    // whether or not their prices changed.
    ASSERT_TRUE(m.save());
    EXPECT_EQ(stored(QStringLiteral("select count(*) from SP_PRICE where CKBM='01'")), QStringLiteral("1"));
    EXPECT_EQ(stored(QStringLiteral("select SPBM from SP_PRICE where CKBM='01'")), QStringLiteral("A2"));
}
