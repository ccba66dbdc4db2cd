// The goods window's check, supplier and per-store price dialogs, opened
// from the goods window offscreen and driven as a user would.
#include "core/DataModule.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/WindowRegistry.h"
#include "core/forms/CategoryTree.h"
#include "core/forms/DataGrid.h"
#include "masterdata/GoodsList.h"
#include "masterdata/forms/GoodsCheckForms.h"
#include "masterdata/forms/MasterDataWindows.h"
#include "masterdata/forms/ZL_InputPriceForm.h"
#include "masterdata/forms/ZL_SPForm.h"
#include "support/GridInput.h"
#include "support/WindowFixture.h"
#include "support/ModalSteps.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"
#include "support/TestHome.h"

#include <QAction>
#include <QDir>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace lc;
using lc::test::ScriptedInteraction;
using lc::test::trigger;
using lc::test::whenShown;

namespace {

// Fixture with one category, two goods items and two warehouses, shown through the real goods
// window. The dialogs block the call that opens them, so each test registers its steps with
// whenShown() first and then clicks. The steps must also close the dialog, or the click would not
// return.
class GoodsCheckFormsTest : public test::WindowTest {
protected:
    void SetUp() override
    {
        registerMasterDataWindows(WindowRegistry::global());
        test::WindowTest::SetUp();
        db::Database& d = set->db();
        // The tables are emptied first so that row 0 of the list and the row counts in SP_PRICE
        // depend on this setup alone.
        for (const char* t : {"BM_SP", "BM_SPLB", "BM_CK", "SP_PRICE"})
            d.exec(QStringLiteral("delete from ") + QString::fromLatin1(t));
        d.insertRow(QStringLiteral("BM_SPLB"), {{QStringLiteral("BM"), QStringLiteral("01")},
                                               {QStringLiteral("MC"), QStringLiteral("手机")},
                                               {QStringLiteral("FL"), QStringLiteral("*")},
                                               {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
        // Both items carry barcode 690 on purpose, which gives the check a shared barcode to
        // report. The prices 5999 and 5500 are the ones a new store price row can start from.
        for (const auto& [bm, mc, tm] : {std::tuple{"01001", "华为Mate60", "690"}, std::tuple{"01002", "荣耀X50", "690"}})
            d.insertRow(QStringLiteral("BM_SP"), {{QStringLiteral("BM"), QString::fromLatin1(bm)},
                                                 {QStringLiteral("MC"), QString::fromUtf8(mc)},
                                                 {QStringLiteral("LB"), QStringLiteral("01")},
                                                 {QStringLiteral("TM"), QString::fromLatin1(tm)},
                                                 {QStringLiteral("SXBM"), QStringLiteral("S")},
                                                 {QStringLiteral("LSJ"), 5999},
                                                 {QStringLiteral("PFJ"), 5500},
                                                 {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
        // Two warehouses, so adding prices for all of them must give exactly two rows.
        for (const auto& [bm, mc] : {std::pair{"01", "总店"}, std::pair{"02", "分店"}})
            d.insertRow(QStringLiteral("BM_CK"), {{QStringLiteral("BM"), QString::fromLatin1(bm)},
                                                 {QStringLiteral("MC"), QString::fromUtf8(mc)},
                                                 {QStringLiteral("FL"), QStringLiteral("*")},
                                                 {QStringLiteral("CC"), 0},
                                                 {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    }
    // The registry is global and outlives the test, so it is emptied here and filled again by the
    // next SetUp().
    void TearDown() override { WindowRegistry::global().clear(); }

    // The goods window on category 01, the first goods item current.
    std::unique_ptr<TFormZL_SP> openGoods()
    {
        // The window gets no parent, so the returned pointer is its sole owner. It refers to the
        // fixture's data module and scripted interaction, and must be gone before them.
        auto form = std::make_unique<TFormZL_SP>(*dm, ui, nullptr);
        form->resize(1280, 640);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        // The category is chosen before the row, because row 0 has to be the first item of
        // category 01. The supplier and price tests rely on this being 01001.
        form->tree()->setCurrentItem(form->tree()->findNode(QStringLiteral("01")));
        form->goods().records().setCurrentRow(0);
        return form;
    }
    // Returns a single value as text, so a count is compared with a string such as "2".
    QString stored(const QString& sql) { return set->db().scalar(sql).toString(); }
    static void grab(QWidget* w, const char* name)
    {
        // Pictures are written only when this variable names a folder. In a normal run the
        // function does nothing.
        const QString dir = qEnvironmentVariable("LANCHUAN_SCREENSHOTS");
        if (!dir.isEmpty())
            w->grab().save(QDir(dir).filePath(QString::fromLatin1(name)));
    }

};

} // namespace

TEST_F(GoodsCheckFormsTest, CheckFromTheGoodsWindowListsTheSharedBarcode)
{
    // No goods row has code 09999, so this opening stock line must turn up as a missing item.
    set->db().insertRow(QStringLiteral("QCKCD_MX"), {{QStringLiteral("ID"), QStringLiteral("QC1")},
                                                     {QStringLiteral("XH"), 1},
                                                     {QStringLiteral("SPBM"), QStringLiteral("09999")},
                                                     {QStringLiteral("SPMC"), QStringLiteral("旧机")}});
    auto form = openGoods();
    // Declared outside the steps and filled through a reference, because the text is needed after
    // the dialog has closed.
    QString report;
    // The steps must be registered before the trigger further down, which does not come back until
    // tbExit has closed the dialog.
    whenShown<TFormCheckError>([&](TFormCheckError* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("商品资料检测"));
        trigger(dialog, "tbJC");
        report = dialog->reportText();
        grab(dialog, "goods_check.png");
        trigger(dialog, "tbExit");
    });
    trigger(form.get(), "rbJC");
    // The checks look for parts of the report, so further sections from other tables would not
    // break this test. The heading and its line must follow each other directly.
    EXPECT_TRUE(report.contains(QStringLiteral("=>在[期初库存单明细表]有，在[商品编码表]不存在的商品：\n商品编码：09999 商品名称：旧机")))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("商品编码：01001  商品名称：华为Mate60  商品条码：690\n"
                                               "商品编码：01002  商品名称：荣耀X50  商品条码：690")));
    EXPECT_EQ(ui.lastText(), QStringLiteral("检测完成！"));
}

TEST_F(GoodsCheckFormsTest, SuppliersOfTheCurrentGoods)
{
    db::Database& d = set->db();
    // An account set may have no purchase receipt tables. They are created here with just the
    // columns this test fills, and the schema cache is cleared because tableExists() has already
    // looked for a table that was absent then.
    if (!d.tableExists(QStringLiteral("RKD_ZB"))) {
        d.exec(QStringLiteral("create table RKD_ZB (ID varchar(30), DWBM varchar(15), DWMC varchar(60))"));
        d.exec(QStringLiteral("create table RKD_MX (ID varchar(30), XH int, SPBM varchar(30))"));
        d.clearSchemaCache();
    }
    // The partner stands in the receipt header and the goods code in its line. The shared ID RK1
    // ties 01001 to supplier S1.
    d.insertRow(QStringLiteral("RKD_ZB"), {{QStringLiteral("ID"), QStringLiteral("RK1")},
                                           {QStringLiteral("DWBM"), QStringLiteral("S1")},
                                           {QStringLiteral("DWMC"), QStringLiteral("供货商甲")}});
    d.insertRow(QStringLiteral("RKD_MX"), {{QStringLiteral("ID"), QStringLiteral("RK1")},
                                           {QStringLiteral("XH"), 1},
                                           {QStringLiteral("SPBM"), QStringLiteral("01001")}});
    auto form = openGoods();
    auto* button = form->findChild<QPushButton*>(QStringLiteral("spGHS"));
    // Stops here if the button is disabled, since a click would then open no dialog and the steps
    // would not run.
    ASSERT_TRUE(button->isEnabled());
    QStringList rows;
    QString caption;
    whenShown<TFormCX_GHS>([&](TFormCX_GHS* dialog) {
        caption = dialog->windowTitle();
        auto* list = dialog->findChild<QTableWidget*>(QStringLiteral("DBGrid1"));
        // Each table row is joined as code, bar, name, so one list comparison checks both columns
        // and the number of rows.
        for (int i = 0; i < list->rowCount(); ++i)
            rows << list->item(i, 0)->text() + QLatin1Char('|') + list->item(i, 1)->text();
        dialog->reject();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(caption, QStringLiteral("供货商 - 华为Mate60"));
    EXPECT_EQ(rows, QStringList{QStringLiteral("S1|供货商甲")});
}

TEST_F(GoodsCheckFormsTest, StorePricesAddedForAllWarehousesAndSaved)
{
    auto form = openGoods();
    // The price dialog has a button named BitBtn1 too. This one is looked up from the goods window
    // before that dialog exists, the other from the dialog itself.
    auto* button = form->findChild<QPushButton*>(QStringLiteral("BitBtn1"));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    whenShown<TFormZL_InputPrice>([&](TFormZL_InputPrice* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("分仓库(门店)商品售价设置 - 品名:华为Mate60"));
        auto* addAll = dialog->findChild<QPushButton*>(QStringLiteral("BitBtn1"));
        QTest::mouseClick(addAll, Qt::LeftButton);
        QTest::mouseClick(addAll, Qt::LeftButton); // no second row per warehouse
        auto* grid = dialog->findChild<DataGrid*>(QStringLiteral("DBGridEh1"));
        // Row 1 is the second warehouse, 02. Its retail price becomes 5899 while row 0 keeps what
        // it started with.
        test::typeIntoCell(grid, 1, QStringLiteral("LSJ"), QStringLiteral("5899"));
        grab(dialog, "store_prices.png");
        // Earlier messages are dropped so that the next check sees nothing but the result of the
        // save.
        ui.clear();
        trigger(dialog, "tbSave");
        EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("保存成功！")});
        // An unsaved new row asks before the dialog closes; No keeps it open.
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btInsert")), Qt::LeftButton);
        // Each answer is queued before its Escape key press, because the question is asked while
        // the key is handled.
        ui.answerNo();
        QTest::keyClick(dialog, Qt::Key_Escape);
        EXPECT_TRUE(dialog->isVisible());
        // Yes gives up the unsaved row and closes the dialog, which lets the outer click return.
        ui.answerYes();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    QTest::mouseClick(button, Qt::LeftButton);
    // Two rows show three things: one per warehouse was added, the second click added none, and
    // the row inserted after the save was not stored.
    EXPECT_EQ(stored(QStringLiteral("select count(*) from SP_PRICE where SPBM='01001'")), QStringLiteral("2"));
    EXPECT_EQ(stored(QStringLiteral("select CKMC from SP_PRICE where CKBM='02'")), QStringLiteral("分店"));
    EXPECT_DOUBLE_EQ(set->db().scalar(QStringLiteral("select LSJ from SP_PRICE where CKBM='02'")).toDouble(), 5899);
    // Nobody typed a wholesale price, so 5500 for warehouse 01 shows that new rows take over the
    // prices of the goods item.
    EXPECT_DOUBLE_EQ(set->db().scalar(QStringLiteral("select PFJ from SP_PRICE where CKBM='01'")).toDouble(), 5500);
    EXPECT_EQ(ui.texts().last(), QStringLiteral("数据没有保存，您确信要退出吗"));
}
