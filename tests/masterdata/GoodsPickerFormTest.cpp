// The goods pickers opened offscreen: goods ticked across two pages are
// taken into an opening stock bill's lines in ticking order through the
// picker service; single choice hides the tick column; the stock picker
// lists its warehouse's goods with their quantity.
#include "bills/forms/QC_KCDForm.h"
#include "core/DataModule.h"
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/RecordSetModel.h"
#include "core/forms/DataGrid.h"
#include "core/forms/PagerBar.h"
#include "core/forms/RecordNavigator.h"
#include "core/forms/SearchBar.h"
#include "masterdata/forms/ChoiceSPForm.h"
#include "platform/IniFile.h"
#include "support/ModalSteps.h"
#include "support/SeedRows.h"
#include "support/WindowFixture.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace lc;

namespace {

// Opens the goods pickers as real windows over a small set of goods and checks what they list,
// what they hand back and what they write. SetUp seeds one warehouse and five goods, sets the page
// size and registers the pickers in the global PickerWindows, which TearDown empties again. The
// tests then work the forms through their widgets or the panel's own methods, and read the outcome
// from panel->choice(), the record sets, the message texts in ui or the database.
class GoodsPickerFormTest : public test::WindowTest {
protected:
    void SetUp() override
    {
        // The base class goes first, because db() and dm are used right after it.
        WindowTest::SetUp();
        db::Database& d = db();
        d.exec(QStringLiteral("delete from BM_CK"));
        d.exec(QStringLiteral("delete from BM_SP"));
        test::addWarehouse(d, QStringLiteral("01"), QStringLiteral("总仓"));
        for (int i = 1; i <= 5; ++i)
            test::addGoods(d, QStringLiteral("G%1").arg(i), QStringLiteral("货%1").arg(i),
                           {{QStringLiteral("JLDW"), QStringLiteral("个")},
                            {QStringLiteral("SXBM"), QStringLiteral("P")},
                            {QStringLiteral("JJ"), QStringLiteral("2")}});
        // With three rows a page the five goods make two pages, G1 to G3 and G4 to G5; the row
        // numbers in the tests count on this split. A test that wants another size must write it
        // before it builds its picker.
        dm->defaultIni().writeInteger(QStringLiteral("FormChoiceSP"), QStringLiteral("PageSize"), 3);
        registerGoodsPickers(PickerWindows::global(), *dm);
    }
    // The registry is global and would otherwise carry this test's registrations into the next
    // one.
    void TearDown() override { PickerWindows::global().clear(); }

    // Ticks a row as a click on its check box does.
    static void tick(GoodsPickPanel* panel, int row)
    {
        DataGrid* grid = panel->grid();
        // The row counts within the page now shown, so the same number means another good after
        // paging.
        const QModelIndex index = grid->model()->index(row, grid->columnOf(QStringLiteral("XZ")));
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(grid->model()->setData(index, Qt::Checked, Qt::CheckStateRole));
    }
};

} // namespace

TEST_F(GoodsPickerFormTest, GoodsTickedOnTwoPagesFillTheBillLinesInTickingOrder)
{
    bills::TFormQC_KCD w(*dm, ui);
    w.resize(1100, 600);
    w.show();
    w.findChild<QAction*>(QStringLiteral("tbADD"))->trigger();
    auto* ck = w.findChild<QComboBox*>(QStringLiteral("DBLookupComboboxEh_CK"));
    ck->setCurrentIndex(0);
    // Qt sends activated only for a user's choice, not for setCurrentIndex, so the signal is sent
    // by hand to let the form react to the warehouse.
    Q_EMIT ck->activated(0);

    // Filled in while the picker is open and checked after it has closed.
    int pages = 0;
    bool tickShown = false;
    // The steps must be handed over before the button is clicked, because the picker opens and
    // closes within that click and the lines are read straight after it.
    test::whenShown<TFormChoiceSP>([&](TFormChoiceSP* picker) {
        GoodsPickPanel* panel = picker->panel();
        pages = panel->pager()->state().pageCount;
        tickShown = !panel->grid()->view()->isColumnHidden(panel->grid()->columnOf(QStringLiteral("XZ")));
        // G3 before G1, then G5 from the second page: an order that neither the codes nor the
        // pages would give, so the lines below can only match if ticking order is kept.
        tick(panel, 2); // G3
        tick(panel, 0); // G1
        QTest::mouseClick(panel->pager()->nextButton(), Qt::LeftButton);
        // Row 1 of the second page, which holds G4 and G5.
        tick(panel, 1); // G5
        QTest::mouseClick(panel->pager()->priorButton(), Qt::LeftButton);
        // The ticks are still drawn on the page returned to.
        EXPECT_TRUE(panel->list().records().row(2).flag(QStringLiteral("XZ")));
        EXPECT_FALSE(panel->list().records().row(1).flag(QStringLiteral("XZ")));
        panel->findChild<QAction*>(QStringLiteral("tbChoice"))->trigger();
    });
    // Stands for a click on the button in the goods code cell of the first line, which opens the
    // picker.
    Q_EMIT w.grid()->buttonClicked(0, QStringLiteral("SPBM"));

    EXPECT_EQ(pages, 2);
    EXPECT_TRUE(tickShown);
    RecordSet& lines = w.controller().document().lines();
    QStringList codes;
    for (int i = 0; i < lines.rowCount(); ++i)
        codes << lines.row(i).text(QStringLiteral("SPBM"));
    // The full list is compared, so a blank line left over in the bill would fail here too.
    EXPECT_EQ(codes, (QStringList{"G3", "G1", "G5"}));
    // Only codes were ticked; the name shows that the rest of the good's data came into the line
    // with it.
    EXPECT_EQ(lines.row(2).text(QStringLiteral("SPMC")), QStringLiteral("货5"));
}

TEST_F(GoodsPickerFormTest, SingleChoiceAndTheStockPicker)
{
    TFormChoiceSP single(*dm, ui, GoodsRequest{{}, true});
    single.show();
    GoodsPickPanel* panel = single.panel();
    DataGrid* grid = panel->grid();
    EXPECT_TRUE(grid->view()->isColumnHidden(grid->columnOf(QStringLiteral("XZ"))));
    EXPECT_FALSE(panel->chooseAllButton()->isEnabled());
    // Nothing can be ticked in single choice, so the current row is what gets chosen: row 1 is G2.
    panel->list().records().setCurrentRow(1);
    panel->tbChoiceClick();
    EXPECT_EQ(panel->choice(), QStringList{QStringLiteral("G2")});
    // The reports stay off until their windows exist.
    for (QAction* a : panel->rowMenu()->actions())
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();

    // Only G4 is given stock in warehouse 01, so the stock picker must list one row although five
    // goods exist.
    db().insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QStringLiteral("01")},
                                                {QStringLiteral("SPBM"), QStringLiteral("G4")},
                                                {QStringLiteral("YSBM"), QStringLiteral("01")},
                                                {QStringLiteral("CHKH"), QStringLiteral("SN4")},
                                                {QStringLiteral("KCSL"), 2}});
    // The request names P2 as its price, so that column is shown below while PFJ stays hidden.
    TFormChoiceSP stock(*dm, ui, StockGoodsRequest{QStringLiteral("01"), QStringLiteral("P2"), QStringLiteral("XSD"), false});
    stock.show();
    RecordSet& rows = stock.panel()->list().records();
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.row(0).text(QStringLiteral("BM")), QStringLiteral("G4"));
    EXPECT_EQ(rows.row(0).value(QStringLiteral("SL")).toInt(), 2);
    DataGrid* stockGrid = stock.panel()->grid();
    EXPECT_FALSE(stockGrid->view()->isColumnHidden(stockGrid->columnOf(QStringLiteral("P2"))));
    EXPECT_TRUE(stockGrid->view()->isColumnHidden(stockGrid->columnOf(QStringLiteral("PFJ"))));
    EXPECT_FALSE(stock.panel()->navigator()->insertButton()->isVisible()); // read-only
    // Nor by keys: Insert, and Down on the last row, add nothing and say nothing.
    QTableView* stockView = stockGrid->view();
    stockView->setFocus();
    // The single row is also the last one, the place where Down could append a row.
    stockView->setCurrentIndex(stockView->model()->index(0, stockGrid->columnOf(QStringLiteral("BM"))));
    // Drops earlier messages, so any text found below was caused by the two keys.
    ui.clear();
    QTest::keyClick(stockView, Qt::Key_Insert);
    QTest::keyClick(stockView, Qt::Key_Down);
    EXPECT_EQ(rows.rowCount(), 1);
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.lastText().toStdString();
    // No row was ticked, so the current row is taken here as well.
    stock.panel()->tbChoiceClick();
    EXPECT_EQ(stock.panel()->choice(), QStringList{QStringLiteral("G4")});
}

// The stock picker's grid holds its own columns in their order (the summed
// quantity after the unit, the pinyin initials and the place last) and no
// other goods column.
TEST_F(GoodsPickerFormTest, StockPickerColumnsInTheirOrder)
{
    db().insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QStringLiteral("01")},
                                                {QStringLiteral("SPBM"), QStringLiteral("G2")},
                                                {QStringLiteral("YSBM"), QStringLiteral("01")},
                                                {QStringLiteral("CHKH"), QStringLiteral("")},
                                                {QStringLiteral("KCSL"), 3}});
    TFormChoiceSP stock(*dm, ui, StockGoodsRequest{QStringLiteral("01"), QStringLiteral("PFJ"), QStringLiteral("XSD"), false});
    stock.resize(1024, 768);
    stock.show();
    // Saves a picture of the window only when the variable names a folder; the checks do not
    // depend on it.
    if (const QString dir = qEnvironmentVariable("LANCHUAN_SHOT_DIR"); !dir.isEmpty())
        stock.grab().save(QDir(dir).filePath(QStringLiteral("stock-goods-picker-1024.png")));
    DataGrid* grid = stock.panel()->grid();
    RecordSet& rows = stock.panel()->list().records();
    ASSERT_EQ(rows.rowCount(), 1);
    // Turns the grid's column order into a list of field names: each field's column is looked up,
    // then its name is put at the place where that column stands. Hidden columns have a place too,
    // so they are part of the expected order.
    QStringList byPlace(rows.fieldCount());
    for (int i = 0; i < rows.fieldCount(); ++i) {
        const int column = grid->columnOf(rows.field(i).name);
        // A field without a column would give a negative index, so the test stops before using it.
        ASSERT_GE(column, 0) << rows.field(i).name.toStdString();
        byPlace[grid->columnPosition(column)] = rows.field(i).name;
    }
    EXPECT_EQ(byPlace.join(u','), QStringLiteral("XZ,BM,TM,MC,PZMC,CDMC,PPMC,SXMC,BXQX,JLDW,SL,JJ,PFJ,LSJ,HYJ,P1,P2,P3,P4,P5,"
                                                 "ZP_FLAG,DZ_FLAG,JF_FLAG,JP,HWBH"));
    EXPECT_EQ(rows.row(0).text(QStringLiteral("JLDW")), QStringLiteral("个"));
    EXPECT_EQ(rows.row(0).value(QStringLiteral("SL")).toInt(), 3);
    EXPECT_EQ(grid->columnTitle(grid->columnOf(QStringLiteral("SL"))), QStringLiteral("数量"));
    // The place is shown, under its title.
    EXPECT_TRUE(grid->isColumnShown(grid->columnOf(QStringLiteral("HWBH"))));
    EXPECT_EQ(grid->columnTitle(grid->columnOf(QStringLiteral("HWBH"))), QStringLiteral("货位编号"));
}

// The goods picker's save names the missing field that matters most: the
// code, else the category, else the attribute; nothing is written.
TEST_F(GoodsPickerFormTest, PickerSaveNamesTheMostImportantMissingField)
{
    // The first entry lists the fields to empty, the second the one the message must name. With
    // "LB,SXBM" both category and attribute are missing and the category is named; as soon as BM
    // is among them, the code is.
    const struct {
        const char* emptied;
        const char* named;
    } cases[] = {{"SXBM", "商品属性"}, {"LB,SXBM", "商品类别"}, {"BM,LB,SXBM", "商品编码"}, {"BM,LB", "商品编码"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.emptied);
        // A new picker for each case, so that the fields emptied in the case before are not still
        // missing.
        TFormChoiceSP picker(*dm, ui, GoodsRequest{});
        picker.show();
        RecordSet& rows = picker.panel()->list().records();
        ASSERT_GT(rows.rowCount(), 0);
        rows.setCurrentRow(0);
        // Changes the row and also marks it: if the refused save had written anything, the count
        // below would find this name.
        rows.setValue(0, QStringLiteral("MC"), QStringLiteral("改名"));
        for (const QString& f : QString::fromLatin1(c.emptied).split(u','))
            rows.setValue(0, f, QString());
        ui.clear();
        picker.panel()->tbSaveClick();
        EXPECT_EQ(ui.lastText(), QStringLiteral("当前行的[") + QString::fromUtf8(c.named) + QStringLiteral("]还没有填呢！"));
        EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from BM_SP where MC='改名'")).toInt(), 0);
    }
}

TEST_F(GoodsPickerFormTest, AddNewModeSavesTheNewGoodsBeforeHandingItBack)
{
    db().exec(QStringLiteral("delete from BM_SPLB"));
    db().insertRow(QStringLiteral("BM_SPLB"), {{QStringLiteral("BM"), QStringLiteral("09")},
                                               {QStringLiteral("MC"), QStringLiteral("其它")},
                                               {QStringLiteral("FL"), QStringLiteral("*")},
                                               {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    // Two goods in the category, so that showing only the highest code can be told from showing
    // them all.
    test::addGoods(db(), QStringLiteral("090001"), QStringLiteral("旧货"), {{QStringLiteral("LB"), QStringLiteral("09")}, {QStringLiteral("SXBM"), QStringLiteral("Q")}});
    test::addGoods(db(), QStringLiteral("090002"), QStringLiteral("旧货二"), {{QStringLiteral("LB"), QStringLiteral("09")}, {QStringLiteral("SXBM"), QStringLiteral("Q")}});

    TFormChoiceSP picker(*dm, ui, GoodsRequest{AddNewGoodsMarker, true});
    picker.show();
    GoodsPickPanel* panel = picker.panel();
    EXPECT_FALSE(panel->pager()->isVisible());
    // The category takes effect on the list only with the reload that follows.
    panel->list().setCategory(QStringLiteral("09"), QStringLiteral("其它"));
    panel->reloadList();
    RecordSet& rows = panel->list().records();
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.row(0).text(QStringLiteral("BM")), QStringLiteral("090002")); // the highest code only
    // The new code follows the highest one in the category: 090002 gives 090003. The row is added
    // at the end, hence rowCount() - 1 below.
    panel->insertRow();
    const int row = rows.rowCount() - 1;
    EXPECT_EQ(rows.row(row).text(QStringLiteral("BM")), QStringLiteral("090003"));
    rows.setText(row, QStringLiteral("MC"), QStringLiteral("新货"));
    // Choosing must save first, since the caller gets only a code and has to find its row in
    // BM_SP; the query at the end checks that it is there.
    panel->tbChoiceClick();
    EXPECT_EQ(panel->choice(), QStringList{QStringLiteral("090003")}) << ui.lastText().toStdString();
    EXPECT_EQ(db().scalar(QStringLiteral("select MC from BM_SP where BM='090003'")).toString(), QStringLiteral("新货"));
}

TEST_F(GoodsPickerFormTest, EnterInTheSearchChoosesWhatItFoundWithoutPaging)
{
    // Replaces the 3 from SetUp before the picker is built; a size of 0 turns paging off.
    dm->defaultIni().writeInteger(QStringLiteral("FormChoiceSP"), QStringLiteral("PageSize"), 0);
    TFormChoiceSP picker(*dm, ui, GoodsRequest{{}, true});
    picker.show();
    QLineEdit* text = picker.panel()->searchBar()->textEdit();
    QTest::keyClicks(text, QStringLiteral("g3"));
    // One Return does both steps: it runs the search for "g3", in lower case, and takes the good
    // found, closing the dialog as accepted.
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_EQ(picker.panel()->choice(), QStringList{QStringLiteral("G3")});
    EXPECT_EQ(picker.result(), QDialog::Accepted);
}
