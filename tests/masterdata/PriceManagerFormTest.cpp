// The price manager window driven as a user would, offscreen: a store is
// chosen, percentages typed, re-priced and saved; the store's rows are in the
// database and the goods' own prices are unchanged.
#include "core/DataModule.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "masterdata/PriceManager.h"
#include "masterdata/forms/PriceManagerForm.h"
#include "support/GridInput.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHome.h"

#include "core/forms/DataGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTableView>
#include <QLineEdit>
#include <QTest>

using namespace lc;
using lc::test::ScriptedInteraction;
using lc::test::trigger;

namespace {

// A program home and a fresh SQLite account set; logIn() connects the data
// module to it as the administrator once the test's rows are in.
class PriceManagerFormTest : public ::testing::Test {
protected:
    // Builds the data module on the temporary home and connects it to the account set. The login
    // window is bypassed by writing the state directly, so the name and operator code must be set
    // before a form is created from it.
    void logIn()
    {
        dm = std::make_unique<TFormDM>(home.home());
        dm->connectMain(set.spec());
        dm->state().loginName = QStringLiteral("admin");
        dm->state().operatorCode = QStringLiteral("000");
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // data module goes before the account set and the home it works on.
    test::TestHome home;
    test::TestAccountSet set{db::DbKind::SQLite};
    std::unique_ptr<TFormDM> dm;
    ScriptedInteraction ui;
};

} // namespace

TEST_F(PriceManagerFormTest, StoreRepricedFromTheWindowIsSavedToItsRows)
{
    // The window lists all goods in use when it opens, so other rows would break the row count
    // below.
    for (const char* t : {"BM_SP", "BM_CK", "SP_PRICE"})
        set.db().exec(QStringLiteral("delete from ") + QString::fromLatin1(t));
    set.db().insertRow(QStringLiteral("BM_CK"), {{QStringLiteral("BM"), QStringLiteral("01")},
                                                 {QStringLiteral("MC"), QStringLiteral("总店")},
                                                 {QStringLiteral("FL"), QStringLiteral("*")},
                                                 {QStringLiteral("CC"), 0},
                                                 {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    // Both goods get the same three prices, JJ 10, PFJ 20 and LSJ 30, so the results can be worked
    // out by hand. HYJ is left unset.
    for (const char* bm : {"A1", "A2"})
        set.db().insertRow(QStringLiteral("BM_SP"), {{QStringLiteral("BM"), QString::fromLatin1(bm)},
                                                     {QStringLiteral("LB"), QStringLiteral("01")},
                                                     {QStringLiteral("SXBM"), QStringLiteral("S")},
                                                     {QStringLiteral("QY_FLAG"), QStringLiteral("T")},
                                                     {QStringLiteral("JJ"), 10},
                                                     {QStringLiteral("PFJ"), 20},
                                                     {QStringLiteral("LSJ"), 30}});
    logIn();

    TFormPriceManager form(*dm, ui);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The list is already filled on opening, before a store is chosen.
    EXPECT_EQ(form.manager().records().rowCount(), 2);

    auto* store = form.findChild<QComboBox*>(QStringLiteral("DBLookupComboboxEh_CK"));
    ASSERT_NE(store, nullptr);
    // The entry is found by its stored code, not by the name shown. A missing code would give
    // index -1 and clear the selection, which the next check would catch.
    store->setCurrentIndex(store->findData(QStringLiteral("01")));
    EXPECT_EQ(form.manager().warehouse(), QStringLiteral("01"));

    auto* lsj = form.findChild<QLineEdit*>(QStringLiteral("Edit_LSJ"));
    ASSERT_NE(lsj, nullptr);
    // 50 is a surcharge on the base price: 10 plus 50 percent is 15, not half of the old 30.
    QTest::keyClicks(lsj, QStringLiteral("50")); // base 进价: 零售价 = 15
    trigger(&form, "tbPrice");
    EXPECT_EQ(ui.lastText(), QStringLiteral("调价成功！"));
    trigger(&form, "tbSave");
    EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
    // Saving to a store writes a row for both goods.
    EXPECT_EQ(set.db().scalar(QStringLiteral("select count(*) from SP_PRICE where CKBM='01'")).toInt(), 2);
    EXPECT_EQ(set.db().scalar(QStringLiteral("select LSJ from SP_PRICE where SPBM='A2'")).toDouble(), 15);
    // No percentage was typed for PFJ, so the store row takes over the goods' own 20.
    EXPECT_EQ(set.db().scalar(QStringLiteral("select PFJ from SP_PRICE where SPBM='A2'")).toDouble(), 20);
    // With a store chosen, the save must leave BM_SP alone, so the price there is still 30.
    EXPECT_EQ(set.db().scalar(QStringLiteral("select LSJ from BM_SP where BM='A2'")).toDouble(), 30);

    // Typing a search text narrows the list; closing keeps the percentages
    // and the store for the next opening.
    QTest::keyClicks(form.findChild<QLineEdit*>(QStringLiteral("Edit_FilterContent")), QStringLiteral("a2"));
    EXPECT_EQ(form.manager().records().rowCount(), 1);
    form.close();
    // The second window gets its values from what close() kept, through the same data module. It
    // is never shown, so they must already be in place after the constructor.
    TFormPriceManager again(*dm, ui);
    EXPECT_EQ(again.findChild<QLineEdit*>(QStringLiteral("Edit_LSJ"))->text(), QStringLiteral("50"));
    EXPECT_EQ(again.manager().warehouse(), QStringLiteral("01"));
}

// At 1024x768 the prices are in sight beside the goods columns: every
// price column the window shows lies inside the grid without scrolling.
TEST_F(PriceManagerFormTest, PriceColumnsShowAt1024x768)
{
    // The long code and name and the six-figure prices push the columns towards their widest, so
    // the check below does not pass merely because the cells are short.
    set.db().insertRow(QStringLiteral("BM_SP"), {{QStringLiteral("BM"), QStringLiteral("010000012345")},
                                                 {QStringLiteral("MC"), QStringLiteral("智能手机旗舰版")},
                                                 {QStringLiteral("LB"), QStringLiteral("01")},
                                                 {QStringLiteral("SXBM"), QStringLiteral("S")},
                                                 {QStringLiteral("QY_FLAG"), QStringLiteral("T")},
                                                 {QStringLiteral("JJ"), 123456.78},
                                                 {QStringLiteral("LSJ"), 123456.78}});
    logIn();
    TFormPriceManager form(*dm, ui);
    form.resize(1024, 768);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Pending resize and layout events have to run first, or the column positions read below could
    // be those of an earlier size.
    QApplication::processEvents();
    // The picture is written only when this variable names a folder; the checks do not depend on
    // it.
    const QString dir = qEnvironmentVariable("LANCHUAN_SHOT_DIR");
    if (!dir.isEmpty())
        form.grab().save(QDir(dir).filePath(QStringLiteral("price-manager-1024.png")));
    DataGrid* grid = form.findChild<DataGrid*>();
    ASSERT_NE(grid, nullptr);
    QTableView* view = grid->view();
    for (const char* f : {"JJ", "PFJ", "LSJ", "HYJ"}) {
        SCOPED_TRACE(f);
        const int column = grid->columnOf(QLatin1String(f));
        ASSERT_TRUE(grid->isColumnShown(column));
        // The position counts from the left edge of the viewport, so position plus width is the
        // column's right edge. If that lies beyond the viewport width, the price is cut off or
        // hidden.
        EXPECT_LE(view->columnViewportPosition(column) + view->columnWidth(column), view->viewport()->width());
    }
}
