// Per-store prices of a goods item on both database kinds: the rows of the
// user's warehouses only, new rows priced like the goods and named after
// their warehouse, "add all warehouses" without doubles, the save walk.
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "masterdata/StorePrices.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"

using namespace lc;
using lc::test::ScriptedInteraction;

namespace {

// Opens the per-store prices of one goods item as a given user, edits the rows through
// StorePrices, saves, and compares both the record set and the table. SetUp writes three
// warehouses and two price rows; each test then builds its own StorePrices on the shared login
// state and scripted answers. The state must be filled before open(), because the user's rights
// decide which rows are loaded. Rows are edited in the record set first, so the stored values are
// checked after save().
class StorePricesTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        db().exec(QStringLiteral("delete from BM_CK"));
        db().exec(QStringLiteral("delete from SP_PRICE"));
        // 0101 sits under 01, the other two are at the top. A1 starts with a price for 02 only.
        // The row of B1 is there to show that work on A1 leaves other goods alone.
        warehouse("01", "总店", "*", 0);
        warehouse("0101", "柜台", "01", 1);
        warehouse("02", "分店", "*", 0);
        price("A1", "02", "分店", 8);
        price("B1", "01", "总店", 5);
        state.loginName = QStringLiteral("admin");
        state.defaultWarehouse = QStringLiteral("01");
    }
    void warehouse(const char* bm, const char* mc, const char* fl, int cc)
    {
        db().insertRow(QStringLiteral("BM_CK"), {{QStringLiteral("BM"), QString::fromUtf8(bm)},
                                                 {QStringLiteral("MC"), QString::fromUtf8(mc)},
                                                 {QStringLiteral("FL"), QString::fromUtf8(fl)},
                                                 {QStringLiteral("CC"), cc},
                                                 {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    }
    void price(const char* spbm, const char* ckbm, const char* ckmc, int lsj)
    {
        db().insertRow(QStringLiteral("SP_PRICE"), {{QStringLiteral("SPBM"), QString::fromUtf8(spbm)},
                                                    {QStringLiteral("CKBM"), QString::fromUtf8(ckbm)},
                                                    {QStringLiteral("CKMC"), QString::fromUtf8(ckmc)},
                                                    {QStringLiteral("LSJ"), lsj}});
    }
    // Each price field gets a different value, counted up from 10 in field order, so a price
    // copied into the wrong column shows. LSJ is second and gets 11, P5 is eighth and gets 17.
    static QVariantMap goodsPrices()
    {
        QVariantMap m;
        int v = 10;
        for (const QString& f : StorePrices::priceFields())
            m.insert(f, v++);
        return m;
    }
    // Lists the warehouse codes as they stand in the record set, unsaved rows included; stored()
    // asks the database instead.
    QStringList codes(StorePrices& p)
    {
        QStringList out;
        for (int i = 0; i < p.records().rowCount(); ++i)
            out << p.records().row(i).text(QStringLiteral("CKBM"));
        return out;
    }
    QString stored(const QString& sql) { return db().scalar(sql).toString(); }

    LoginState state;
    ScriptedInteraction ui;
};

} // namespace

TEST_P(StorePricesTest, AddAllWarehousesTwiceAddsEachOnceWithTheGoodsPrices)
{
    StorePrices p(db(), state, ui);
    p.open(QStringLiteral("A1"), goodsPrices());
    EXPECT_EQ(codes(p), QStringList{QStringLiteral("02")});
    // A choice is the code filled up with blanks to ten characters, then the name.
    EXPECT_EQ(p.warehouseChoices().at(1), QStringLiteral("0101      柜台"));

    // A1 already has 02, so only 01 and 0101 are added, behind the existing row. The second call
    // finds all three present and adds none.
    EXPECT_EQ(p.addAllWarehouses(), 2);
    EXPECT_EQ(codes(p), (QStringList{"02", "01", "0101"}));
    // Adding rows must not leave the user on the last one added.
    EXPECT_EQ(p.records().currentRow(), 0);
    EXPECT_EQ(p.addAllWarehouses(), 0);
    EXPECT_EQ(p.records().rowCount(), 3);
    ASSERT_TRUE(p.save());
    EXPECT_EQ(stored(QStringLiteral("select count(*) from SP_PRICE where SPBM='A1'")), QStringLiteral("3"));
    EXPECT_EQ(stored(QStringLiteral("select CKMC from SP_PRICE where SPBM='A1' and CKBM='0101'")), QStringLiteral("柜台"));
    EXPECT_DOUBLE_EQ(db().scalar(QStringLiteral("select LSJ from SP_PRICE where SPBM='A1' and CKBM='01'")).toDouble(), 11);
    EXPECT_DOUBLE_EQ(db().scalar(QStringLiteral("select P5 from SP_PRICE where SPBM='A1' and CKBM='01'")).toDouble(), 17);
    // The row that was there keeps its own price.
    EXPECT_DOUBLE_EQ(db().scalar(QStringLiteral("select LSJ from SP_PRICE where SPBM='A1' and CKBM='02'")).toDouble(), 8);

    // Deleting all removes only this goods item's rows.
    p.deleteAll();
    EXPECT_EQ(p.records().rowCount(), 0);
    ASSERT_TRUE(p.save());
    // The row left over is the one of B1.
    EXPECT_EQ(stored(QStringLiteral("select count(*) from SP_PRICE")), QStringLiteral("1"));
}

TEST_P(StorePricesTest, UsersSeeAndAddOnlyTheirWarehouses)
{
    struct Case {
        const char* rights;
        QStringList rows;
        int added;
    };
    // The rights are a list of quoted codes. With 02 and 0101 allowed, the stored 02 is shown and
    // only 0101 can be added. An empty list allows nothing, so even the stored row stays hidden.
    // Nothing is saved in the loop, so both cases start from the same table.
    for (const Case& c : {Case{"'02','0101'", {"02"}, 1}, Case{"", {}, 0}}) {
        SCOPED_TRACE(c.rights);
        state.loginName = QStringLiteral("zs");
        state.warehouseRights = QString::fromUtf8(c.rights);
        StorePrices p(db(), state, ui);
        p.open(QStringLiteral("A1"), goodsPrices());
        EXPECT_EQ(codes(p), c.rows);
        EXPECT_EQ(p.addAllWarehouses(), c.added);
        // A warehouse outside the user's list cannot be typed in.
        const int row = p.addRow();
        // The refused code is not left in the cell either.
        EXPECT_FALSE(p.records().setText(row, QStringLiteral("CKBM"), QStringLiteral("01")));
        EXPECT_TRUE(p.records().row(row).text(QStringLiteral("CKBM")).isEmpty());
    }
}

TEST_P(StorePricesTest, PickedWarehouseNamesTheRowAndAnEmptyOneStopsTheSave)
{
    StorePrices p(db(), state, ui);
    p.open(QStringLiteral("A1"), goodsPrices());
    // The new row already carries the goods code but no warehouse. That alone must stop the save,
    // and the table keeps its single row for A1.
    const int row = p.addRow();
    EXPECT_EQ(p.records().row(row).text(QStringLiteral("SPBM")), QStringLiteral("A1"));
    EXPECT_FALSE(p.save());
    EXPECT_EQ(ui.lastText(), QStringLiteral("当前行[仓库]还没有填呢！"));
    EXPECT_EQ(stored(QStringLiteral("select count(*) from SP_PRICE where SPBM='A1'")), QStringLiteral("1"));

    // The look-up text "code  name" and a typed code in another case.
    ASSERT_TRUE(p.records().setText(row, QStringLiteral("CKBM"), QStringLiteral("0101      柜台")));
    // The name is not typed: it follows from the code at the front of the look-up text.
    EXPECT_EQ(p.records().row(row).text(QStringLiteral("CKMC")), QStringLiteral("柜台"));
    // Changing the code on the same row must replace the name too, or the price would be stored
    // under another warehouse's name.
    ASSERT_TRUE(p.records().setText(row, QStringLiteral("CKBM"), QStringLiteral("01")));
    EXPECT_EQ(p.records().row(row).text(QStringLiteral("CKMC")), QStringLiteral("总店"));

    // Closing with the row unsaved asks; No keeps the dialog.
    ui.answerNo();
    // The answer has to be set before the call that asks. After the save there is nothing pending
    // and the same call lets the dialog close.
    EXPECT_FALSE(p.confirmClose());
    ASSERT_TRUE(p.save());
    EXPECT_TRUE(p.confirmClose());
    EXPECT_EQ(stored(QStringLiteral("select CKMC from SP_PRICE where SPBM='A1' and CKBM='01'")), QStringLiteral("总店"));

    // A second row for the same warehouse fails on the key and stays pending.
    p.records().setText(p.addRow(), QStringLiteral("CKBM"), QStringLiteral("01"));
    // The row for 01 was stored just before. The failed save must keep the new row pending, so
    // that the input is not lost.
    EXPECT_FALSE(p.save());
    EXPECT_TRUE(p.hasPendingChanges());
}

LC_INSTANTIATE_DB_TESTS(StorePricesTest);
