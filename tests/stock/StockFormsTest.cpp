// The stock bill windows driven as a user would, offscreen: a loss, an
// overflow and a transfer of two IMEI phones from the menu to approval, and
// the transfer-in confirmation window.
#include "core/MenuTree.h"
#include "core/Pickers.h"
#include "core/WindowRegistry.h"
#include "core/forms/DataGrid.h"
#include "stock/forms/KC_BSDForm.h"
#include "stock/forms/KC_BYDForm.h"
#include "stock/forms/KC_DBDForm.h"
#include "stock/forms/KC_DRQRForm.h"
#include "stock/forms/KC_KCTZForm.h"
#include "stock/StockCounts.h"
#include "stock/forms/KC_PDDForm.h"
#include "stock/forms/KC_TJDForm.h"
#include "stock/forms/KC_TZDForm.h"
#include "stock/forms/StockWindows.h"
#include "print/forms/PrintPreviewForm.h"
#include "support/GridInput.h"
#include "support/ModalSteps.h"
#include "support/SeedRows.h"
#include "support/WindowFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QTableView>
#include <QTest>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

using namespace lc;
using namespace lc::stock;
using lc::test::dv;
using lc::test::typeIntoCell;

namespace {

// The transfer test seeds these same two serials as plain literals, because stockRow takes const
// char*. The scanned values must match the seeded ones digit for digit, so a change here needs the
// same change there.
const QString kImei1 = QStringLiteral("860000000000001");
const QString kImei2 = QStringLiteral("860000000000002");

// SetUp gives the tests a common set of master data and a filled window registry. A test then adds
// its stock with stockRow, opens a window with openFromMenu, edits the bill through choose and
// typeIntoCell, and fires press or a toolbar action. Results are read back in two ways: the last
// message from ui, and the stored rows through scalar. Many of the queries name a bill table
// without a where clause, so they count on the test having stored one bill of that kind.
class StockFormsTest : public lc::test::WindowTest {
protected:
    // The base set-up comes first because the seeding below already works through db() and dm.
    void SetUp() override
    {
        WindowTest::SetUp();
        lc::test::addWarehouse(db(), QStringLiteral("01"), QStringLiteral("总店"));
        lc::test::addWarehouse(db(), QStringLiteral("02"), QStringLiteral("分店"));
        lc::test::addColour(db(), QStringLiteral("01"), QStringLiteral("黑色"));
        db().insertRow(QStringLiteral("BM_BM"), {{QStringLiteral("BM"), QStringLiteral("01")},
                                                 {QStringLiteral("MC"), QStringLiteral("业务部")},
                                                 {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
        // Employee 001 belongs to department 01 through SSBM. The tests choose these two codes in
        // the BM and JBR combos, or expect them as the operator's defaults.
        db().insertRow(QStringLiteral("BM_YG"), {{QStringLiteral("BM"), QStringLiteral("001")},
                                                 {QStringLiteral("MC"), QStringLiteral("张三")},
                                                 {QStringLiteral("SSBM"), QStringLiteral("01")},
                                                 {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
        // The two goods cover the two ways stock is kept here: G1 is seeded as one row with a
        // quantity and no serial, PH as one row of quantity 1 for each serial. The purchase price
        // of 8 differs on purpose from the cost of 10 that tests give G1's stock rows, so a line
        // price shows which of the two was used.
        lc::test::addGoods(db(), QStringLiteral("G1"), QStringLiteral("耳机"),
                           {{QStringLiteral("SXBM"), QStringLiteral("P")}, {QStringLiteral("JJ"), dv("8")}});
        lc::test::addGoods(db(), QStringLiteral("PH"), QStringLiteral("手机"),
                           {{QStringLiteral("SXBM"), QStringLiteral("S")}, {QStringLiteral("JJ"), dv("1000")}});
        // stockRow also writes to warehouse 01. A new bill therefore finds the seeded stock
        // without a warehouse being chosen, which is why the loss test can expect 总店 in its
        // header.
        dm->state().defaultWarehouse = QStringLiteral("01");
        // openFromMenu finds a window class in this registry, so an unregistered class would fail
        // there and not at the menu lookup.
        registerStockWindows(windows);
    }
    // The picker slots are global and outlive a test, while several of the installed lambdas
    // capture the test's local variables by reference. Clearing them keeps a later test from
    // calling into variables that are gone.
    void TearDown() override { PickerWindows::global().clear(); }

    // Adds one row to warehouse 01 in colour 01. Quantity, amount and cost are written as given
    // and nothing multiplies them, so the caller keeps them in step, as in 5, 50 and 10. The cost
    // adjustment test breaks that rule on purpose with 0, 0.05 and 10 to create a residual.
    void stockRow(const char* goods, const char* serial, const char* qty, const char* amount, const char* cost)
    {
        db().insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QStringLiteral("01")},
                                                    {QStringLiteral("SPBM"), QString::fromLatin1(goods)},
                                                    {QStringLiteral("YSBM"), QStringLiteral("01")},
                                                    {QStringLiteral("YSMC"), QStringLiteral("黑色")},
                                                    {QStringLiteral("CHKH"), QString::fromLatin1(serial)},
                                                    {QStringLiteral("KCSL"), dv(qty)},
                                                    {QStringLiteral("KCJE"), dv(amount)},
                                                    {QStringLiteral("CBJJ"), dv(cost)}});
    }
    QString scalar(const QString& sql) { return db().scalar(sql).toString(); }

    // The menu item's window, made as the main window makes it.
    template <typename Form>
    std::unique_ptr<Form> openFromMenu(const char* item)
    {
        // The lookup runs in steps: the menu item gives a window class, the registry gives that
        // class's entry, and the entry's factory builds the window. A break in the chain returns
        // an empty pointer, so callers check the result with ASSERT_TRUE before using it.
        const MenuItemDef* def = MenuTree::find(QString::fromLatin1(item));
        // EXPECT is used in this helper because GoogleTest's ASSERT macros need a function that
        // returns void. The code after it therefore has to cope with a null def itself.
        EXPECT_NE(def, nullptr) << item;
        const WindowRegistry::Entry* entry = def ? windows.window(def->windowClass) : nullptr;
        EXPECT_NE(entry, nullptr) << item;
        if (!entry)
            return {};
        WindowRequest request;
        request.dm = dm.get();
        request.ui = &ui;
        // qobject_cast gives null when the built window is not a Form. Form may also be a base
        // class: the tests that loop over several menu items ask for bills::TBillWindow.
        std::unique_ptr<Form> w(qobject_cast<Form*>(entry->factory(request)));
        EXPECT_NE(w, nullptr);
        if (w) {
            // The window is shown before it is handed over, since a hidden widget cannot take the
            // keyboard focus that the key tests depend on.
            w->resize(1366, 768);
            w->show();
        }
        return w;
    }
    // Picks an entry by its code, the item data, and not by the text shown. A failed ASSERT leaves
    // this helper but not the calling test, which runs on with the old choice.
    static void choose(QWidget* w, const char* combo, const QString& code)
    {
        auto* box = w->findChild<QComboBox*>(QLatin1String(combo));
        ASSERT_NE(box, nullptr) << combo;
        const int i = box->findData(code);
        ASSERT_GE(i, 0) << combo;
        box->setCurrentIndex(i);
        // setCurrentIndex() does not emit activated(), the signal Qt keeps for a choice made by
        // the user. It is emitted by hand so that handlers tied to a user's choice run too, even
        // when the combo already stood on that entry.
        Q_EMIT box->activated(i);
    }
    // The enabled check matters because click() on a disabled button does nothing, and the test
    // would then fail later for an unclear reason. The search is for QPushButton, so tool buttons
    // such as sbCmd are clicked directly instead.
    static void press(QWidget* w, const char* button)
    {
        auto* b = w->findChild<QPushButton*>(QLatin1String(button));
        ASSERT_NE(b, nullptr) << button;
        ASSERT_TRUE(b->isEnabled()) << button;
        b->click();
    }

    WindowRegistry windows;
};

// Follows one loss through to stock: 5 pieces at 10 are seeded, 2 are written off, and approval
// leaves 3. No warehouse is chosen, so the header name 总店 also proves the default warehouse was
// taken.
TEST_F(StockFormsTest, LossFromTheMenuToApproval)
{
    stockRow("G1", "", "5", "50", "10");
    auto w = openFromMenu<TFormKC_BSD>("KC_BSD");
    ASSERT_TRUE(w);
    lc::test::trigger(w.get(), "tbADD");
    choose(w.get(), "DBLookupComboboxEh_BM", QStringLiteral("01"));
    choose(w.get(), "DBLookupComboboxEh_JBR", QStringLiteral("001"));
    DataGrid* grid = w->grid();
    typeIntoCell(grid, 0, QStringLiteral("SPBM"), QStringLiteral("G1"));
    // The single stock row gives colour and cost.
    const RecordSet& lines = w->controller().document().lines();
    EXPECT_EQ(lines.row(0).text(QStringLiteral("YSBM")), QStringLiteral("01"));
    // The 10 is the cost of the stock row. The purchase price of G1 is 8, so this fails if the
    // line takes its price from the goods record.
    EXPECT_EQ(lines.row(0).decimal(QStringLiteral("DJ")), lc::test::dec("10"));
    typeIntoCell(grid, 0, QStringLiteral("SL"), QStringLiteral("2"));
    typeIntoCell(grid, 0, QStringLiteral("BSYY"), QStringLiteral("包装破损"));
    EXPECT_EQ(lines.row(0).text(QStringLiteral("BSYY")), QStringLiteral("包装破损"));
    press(w.get(), "btOK");
    EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过成功！"));
    EXPECT_EQ(scalar(QStringLiteral("select KCSL from KC_KCDTB where SPBM='G1'")).toDouble(), 3.0);
    // The header stores names beside the codes. The test chose codes, so the names must have been
    // filled in by the window or the save.
    EXPECT_EQ(scalar(QStringLiteral("select BMMC from BSD_ZB")), QStringLiteral("业务部"));
    EXPECT_EQ(scalar(QStringLiteral("select CKMC from BSD_ZB")), QStringLiteral("总店"));
    EXPECT_EQ(scalar(QStringLiteral("select BSYY from BSD_MX")), QStringLiteral("包装破损"));
    // Approval locks the header, so the department can no longer be changed.
    EXPECT_FALSE(w->findChild<QComboBox*>(QStringLiteral("DBLookupComboboxEh_BM"))->isEnabled());
}

// A new stock bill starts with the operator's department (and the operator
// as handler): a loss is approved without choosing either.
TEST_F(StockFormsTest, NewStockBillsStartWithTheOperatorsDepartment)
{
    // s refers to the live login state. Changes made through it later in the test take effect
    // without the window being opened again.
    LoginState& s = dm->state();
    s.operatorCode = QStringLiteral("001");
    s.operatorName = QStringLiteral("张三");
    s.operatorDept = QStringLiteral("01");
    // The shared base class TBillWindow gives access to the document, so one loop can cover six
    // bill kinds. SCOPED_TRACE adds the menu item to a failure message, which otherwise would not
    // tell the rounds apart.
    for (const char* item : {"KC_BSD", "KC_BYD", "KC_DBD", "KC_PDD", "KC_TJD", "KC_TZD"}) {
        SCOPED_TRACE(item);
        auto w = openFromMenu<bills::TBillWindow>(item);
        ASSERT_TRUE(w);
        lc::test::trigger(w.get(), "tbADD");
        EXPECT_EQ(w->controller().document().text(QStringLiteral("BMBM")), QStringLiteral("01"));
        EXPECT_EQ(w->controller().document().text(QStringLiteral("JBRBM")), QStringLiteral("001"));
        auto* box = w->findChild<QComboBox*>(QStringLiteral("DBLookupComboboxEh_BM"));
        ASSERT_NE(box, nullptr);
        // The combo is checked as well as the document, because a default written to the document
        // alone would leave the screen showing something else.
        EXPECT_EQ(box->currentData().toString(), QStringLiteral("01"));
        // The answer is queued before close(), since a question about the unsaved bill would be
        // asked and answered inside that call.
        ui.answerYes();
        w->close();
    }
    // The loop looked at the defaults on screen; this part proves that they are enough for
    // approval. Neither choose() call is made, and the stored header must still hold department 01
    // with its name and employee 001.
    stockRow("G1", "", "5", "50", "10");
    auto w = openFromMenu<TFormKC_BSD>("KC_BSD");
    ASSERT_TRUE(w);
    lc::test::trigger(w.get(), "tbADD");
    typeIntoCell(w->grid(), 0, QStringLiteral("SPBM"), QStringLiteral("G1"));
    press(w.get(), "btOK");
    EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过成功！"));
    EXPECT_EQ(scalar(QStringLiteral("select BMBM from BSD_ZB")), QStringLiteral("01"));
    EXPECT_EQ(scalar(QStringLiteral("select BMMC from BSD_ZB")), QStringLiteral("业务部"));
    EXPECT_EQ(scalar(QStringLiteral("select JBRBM from BSD_ZB")), QStringLiteral("001"));

    // An operator without a department (the administrator) leaves it to be chosen.
    s.operatorDept.clear();
    // The same window starts a second bill after the first was approved. The department must be
    // empty now, which shows that the default is read at each new bill and not kept from the last
    // one.
    lc::test::trigger(w.get(), "tbADD");
    EXPECT_TRUE(w->controller().document().text(QStringLiteral("BMBM")).isEmpty());
}

// Alt+4 puts the focus in the summary of every stock bill that has one,
// while the bill is open and not approved.
TEST_F(StockFormsTest, AltFourFocusesTheSummary)
{
    for (const char* item : {"KC_BSD", "KC_BYD", "KC_DBD", "KC_TZD", "KC_TJD"}) {
        SCOPED_TRACE(item);
        auto w = openFromMenu<bills::TBillWindow>(item);
        ASSERT_TRUE(w);
        w->activateWindow();
        // hasFocus() is false for a widget in an inactive window, so the focus check below means
        // nothing until the window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        lc::test::trigger(w.get(), "tbADD");
        auto* summary = w->findChild<QLineEdit*>(QStringLiteral("Edit_ZY"));
        ASSERT_NE(summary, nullptr);
        auto* grid = w->findChild<QTableView*>();
        ASSERT_NE(grid, nullptr);
        // Starting in the grid makes the check prove a real move of the focus, and shows that the
        // table view does not keep Alt+4 for itself.
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_4, Qt::AltModifier);
        EXPECT_TRUE(summary->hasFocus());
        ui.answerYes();
        w->close();
    }
}

// The loss and overflow lines show the goods' attribute (属性) after the
// origin, as typed goods fill it, and store it with the line.
TEST_F(StockFormsTest, LossAndOverflowLinesShowTheAttribute)
{
    // stockRow writes no SXMC, so 配件 on a line can come only from the goods record changed here.
    db().exec(QStringLiteral("update BM_SP set SXMC='配件' where BM='G1'"));
    stockRow("G1", "", "5", "50", "10");
    // The parameter is auto because the two windows have different types. The pointer is taken by
    // value, so the window is destroyed when the check ends and before the next one opens.
    const auto check = [this](auto w, const char* table) {
        SCOPED_TRACE(table);
        ASSERT_TRUE(w);
        lc::test::trigger(w.get(), "tbADD");
        choose(w.get(), "DBLookupComboboxEh_BM", QStringLiteral("01"));
        choose(w.get(), "DBLookupComboboxEh_JBR", QStringLiteral("001"));
        DataGrid* grid = w->grid();
        // columnOf gives the index used with the model, and columnPosition gives the place on
        // screen. The index serves to read the cell, the position to test that 属性 stands right
        // after CDMC.
        const int column = grid->columnOf(QStringLiteral("SXMC"));
        ASSERT_GE(column, 0);
        EXPECT_TRUE(grid->isColumnShown(column));
        EXPECT_EQ(grid->columnTitle(column), QStringLiteral("属性"));
        EXPECT_EQ(grid->columnPosition(column), grid->columnPosition(grid->columnOf(QStringLiteral("CDMC"))) + 1);
        typeIntoCell(grid, 0, QStringLiteral("SPBM"), QStringLiteral("G1"));
        EXPECT_EQ(grid->view()->model()->index(0, column).data().toString(), QStringLiteral("配件"));
        // No quantity is typed. A new line starts with 1, as the stored loss test shows when its
        // stock goes from 5 to 4, so approval has something to post.
        press(w.get(), "btOK");
        EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过成功！"));
        EXPECT_EQ(scalar(QStringLiteral("select SXMC from %1").arg(QLatin1String(table))), QStringLiteral("配件"));
    };
    // The loss runs first and takes one piece of the five, which leaves G1 in stock when the
    // overflow window opens.
    check(openFromMenu<TFormKC_BSD>("KC_BSD"), "BSD_MX");
    check(openFromMenu<TFormKC_BYD>("KC_BYD"), "BYD_MX");
}

// A loss of three phones picked in the serial dialog: three lines of the
// goods, each with its serial, colour, quantity 1 and its own stock cost;
// the approval takes the three serials out of stock.
TEST_F(StockFormsTest, LossSerialDialogSpreadsTheTickedPhonesOverLines)
{
    // The three costs differ so that a serial paired with the wrong cost would show. Together they
    // give the footer amount: 1000 + 1100 + 1200 = 3300.
    stockRow("PH", "860000000000011", "1", "1000", "1000");
    stockRow("PH", "860000000000012", "1", "1100", "1100");
    stockRow("PH", "860000000000013", "1", "1200", "1200");
    auto w = openFromMenu<TFormKC_BSD>("KC_BSD");
    ASSERT_TRUE(w);
    lc::test::trigger(w.get(), "tbADD");
    typeIntoCell(w->grid(), 0, QStringLiteral("SPBM"), QStringLiteral("PH"));
    const RecordSet& lines = w->controller().document().lines();
    // Three stock rows: no colour, the purchase price for now.
    EXPECT_EQ(lines.row(0).text(QStringLiteral("YSBM")), QString());
    EXPECT_EQ(lines.row(0).decimal(QStringLiteral("DJ")), lc::test::dec("1000"));
    typeIntoCell(w->grid(), 0, QStringLiteral("BSYY"), QStringLiteral("进水"));
    // The slot takes the place of the serial dialog and must be set before inputSerialsClick()
    // runs. It also checks the request: the warehouse comes from the bill and the goods from the
    // current line.
    PickerWindows::global().serialPick = [](const PickerContext&, const SerialPickRequest& r) {
        EXPECT_EQ(r.warehouse, QStringLiteral("01"));
        EXPECT_EQ(r.goods, QStringLiteral("PH"));
        QList<SerialStockRow> rows;
        for (const char* s : {"860000000000011", "860000000000012", "860000000000013"}) {
            SerialStockRow row;
            row.colourCode = QStringLiteral("01");
            row.colourName = QStringLiteral("黑色");
            row.serial = QString::fromLatin1(s);
            row.quantity = QStringLiteral("1");
            // The cost is chosen by the last digit of the serial: ...11 gives 1000, ...12 gives
            // 1100 and ...13 gives 1200. These values repeat the seeded stock rows and must change
            // together with them.
            row.cost = QString::fromLatin1(s).endsWith(u'1') ? QStringLiteral("1000")
                       : QString::fromLatin1(s).endsWith(u'2') ? QStringLiteral("1100") : QStringLiteral("1200");
            rows << row;
        }
        return std::optional<QList<SerialStockRow>>(rows);
    };
    // The click turns the one typed line into three. The typed line had no colour, so the 01 found
    // on each line afterwards comes from the picked rows.
    w->inputSerialsClick();
    ASSERT_EQ(lines.rowCount(), 3);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(lines.row(r).text(QStringLiteral("SPBM")), QStringLiteral("PH")) << r;
        EXPECT_EQ(lines.row(r).text(QStringLiteral("YSBM")), QStringLiteral("01")) << r;
        EXPECT_EQ(lines.row(r).text(QStringLiteral("CHKH")), QStringLiteral("86000000000001%1").arg(r + 1)) << r;
        EXPECT_EQ(lines.row(r).decimal(QStringLiteral("SL")), lc::test::dec("1")) << r;
        EXPECT_EQ(lines.row(r).text(QStringLiteral("BSYY")), QStringLiteral("进水")) << r; // the first line's other fields
    }
    EXPECT_EQ(lines.row(2).decimal(QStringLiteral("DJ")), lc::test::dec("1200"));
    EXPECT_EQ(w->grid()->footerText(QStringLiteral("JE")), QStringLiteral("3300.00"));
    press(w.get(), "btOK");
    EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过成功！"));
    EXPECT_EQ(scalar(QStringLiteral("select sum(KCSL) from KC_KCDTB where SPBM='PH'")).toDouble(), 0.0);
}

// Nothing is in stock at the start, so the goods line cannot take its colour from a stock row. The
// serials come through the serialInput slot, where the loss test uses serialPick, and approval
// must create one stock row per phone in warehouse 01.
TEST_F(StockFormsTest, OverflowOfTwoTypedPhonesFromTheMenuToApproval)
{
    auto w = openFromMenu<TFormKC_BYD>("KC_BYD");
    ASSERT_TRUE(w);
    lc::test::trigger(w.get(), "tbADD");
    choose(w.get(), "DBLookupComboboxEh_BM", QStringLiteral("01"));
    choose(w.get(), "DBLookupComboboxEh_JBR", QStringLiteral("001"));
    typeIntoCell(w->grid(), 0, QStringLiteral("SPBM"), QStringLiteral("PH"));
    const RecordSet& lines = w->controller().document().lines();
    EXPECT_EQ(lines.row(0).text(QStringLiteral("YSBM")), QStringLiteral("01")); // the first colour
    PickerWindows::global().serialInput = [](const PickerContext&, const SerialInputRequest&) {
        return std::optional<QStringList>(QStringList{kImei1, kImei2});
    };
    w->inputSerialsClick();
    // Two serials need two lines: the typed line takes part and one more is added.
    ASSERT_EQ(lines.rowCount(), 2);
    press(w.get(), "btOK");
    EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过成功！"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from KC_KCDTB where SPBM='PH' and KCSL=1 and CKBM='01'")),
              QStringLiteral("2"));
}

// With confirmation switched on, the phones move in two steps. Approval empties warehouse 01 but
// writes nothing to 02; the rows appear in 02 when the receiving side confirms. The test checks
// both states, then follows the bill to the confirmed list and ends with the remembered price
// kind.
TEST_F(StockFormsTest, TransferOfTwoPhonesIsConfirmedByTheReceivingStore)
{
    dm->state().confirmTransferIn = true;
    stockRow("PH", "860000000000001", "1", "1000", "1000");
    stockRow("PH", "860000000000002", "1", "1100", "1100");
    auto w = openFromMenu<TFormKC_DBD>("KC_DBD");
    ASSERT_TRUE(w);
    lc::test::trigger(w.get(), "tbADD");
    EXPECT_EQ(w->controller().document().text(QStringLiteral("SYJG")), QStringLiteral("成本价"));
    choose(w.get(), "DBLookupComboboxEh_DRCK", QStringLiteral("02"));
    choose(w.get(), "DBLookupComboboxEh_BM", QStringLiteral("01"));
    choose(w.get(), "DBLookupComboboxEh_JBR", QStringLiteral("001"));
    // The first phone scanned, the second through the stock's serial dialog.
    auto* scan = w->findChild<QLineEdit*>(QStringLiteral("Edit_CHKH"));
    ASSERT_NE(scan, nullptr);
    // Setting the text and calling the handler stands for a scan ended by Enter. The scan alone
    // adds the line, with goods and cost found from the serial, so no goods code is typed.
    scan->setText(kImei1);
    w->Edit_CHKHEnter();
    const RecordSet& lines = w->controller().document().lines();
    ASSERT_EQ(lines.rowCount(), 1);
    EXPECT_EQ(lines.row(0).text(QStringLiteral("CHKH")), kImei1);
    EXPECT_EQ(lines.row(0).decimal(QStringLiteral("CBJJ")), lc::test::dec("1000"));
    // The second phone goes through the same scan box. It must add a line of its own and leave the
    // first one alone.
    scan->setText(kImei2);
    w->Edit_CHKHEnter();
    ASSERT_EQ(lines.rowCount(), 2);
    // The header's cost total follows the lines: 1000 + 1100 = 2100.
    EXPECT_EQ(w->controller().document().header().row(0).decimal(QStringLiteral("ZCB")), lc::test::dec("2100"));
    // Shift+F8 (410): the current line's goods in every warehouse, through the goods-record slot.
    std::optional<GoodsRecordRequest> asked;
    // asked stays empty until the slot is called, so has_value() proves that the shortcut reached
    // it. The request must name PH, the goods of the current line.
    PickerWindows::global().goodsRecord = [&](const PickerContext&, const GoodsRecordRequest& r) { asked = r; };
    auto* grid = w->findChild<QTableView*>();
    ASSERT_NE(grid, nullptr);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_F8, Qt::ShiftModifier);
    ASSERT_TRUE(asked.has_value());
    EXPECT_EQ(asked->record, GoodsRecord::StockDistribution);
    EXPECT_EQ(asked->goods, QStringLiteral("PH"));
    press(w.get(), "btOK");
    EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过成功！"));
    // Both phones have left warehouse 01, yet warehouse 02 has no row at all. Until they are
    // confirmed they are in neither store's stock.
    EXPECT_EQ(scalar(QStringLiteral("select sum(KCSL) from KC_KCDTB where CKBM='01'")).toDouble(), 0.0);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from KC_KCDTB where CKBM='02'")), QStringLiteral("0"));
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("lbMessage"))->text(), QStringLiteral("【未确认收货】"));

    auto confirm = openFromMenu<TFormKC_DRQR>("KC_DRQR");
    ASSERT_TRUE(confirm);
    ASSERT_EQ(confirm->transfers().rowCount(), 1);
    EXPECT_EQ(confirm->lines().rowCount(), 2);
    auto* cmd = confirm->findChild<QToolButton*>(QStringLiteral("sbCmd"));
    EXPECT_EQ(cmd->text(), QStringLiteral("调入确认[&Q]"));
    // The click asks for confirmation before it returns, so the Yes must already be waiting.
    ui.answerYes();
    cmd->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("确认调入成功！"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from KC_KCDTB where CKBM='02' and KCSL=1")), QStringLiteral("2"));
    EXPECT_EQ(confirm->transfers().rowCount(), 0); // it left the waiting list
    // The confirmed list ticks 已确认; the lines' footer sums the quantity.
    confirm->findChild<QRadioButton*>(QStringLiteral("rb2"))->click();
    ASSERT_EQ(confirm->transfers().rowCount(), 1);
    auto* bills = confirm->findChild<DataGrid*>(QStringLiteral("DBGridEh1"));
    const int qr = bills->columnOf(QStringLiteral("QR"));
    ASSERT_GE(qr, 0);
    EXPECT_EQ(bills->view()->model()->index(0, qr).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // Columns in their designed order: date, number, ..., 已确认, 确认人, 备注.
    EXPECT_EQ(bills->columnPosition(bills->columnOf(QStringLiteral("RQ"))), 0);
    EXPECT_EQ(bills->columnPosition(bills->columnOf(QStringLiteral("BZ"))), 8);
    auto* lineGrid = confirm->findChild<DataGrid*>(QStringLiteral("DBGridEh2"));
    EXPECT_EQ(lineGrid->footerText(QStringLiteral("SPBM")), QStringLiteral("合  计"));
    EXPECT_EQ(lineGrid->columnPosition(lineGrid->columnOf(QStringLiteral("CHKH"))),
              lineGrid->columnPosition(lineGrid->columnOf(QStringLiteral("JLDW"))) - 1);
    EXPECT_EQ(lineGrid->footerText(QStringLiteral("SL")).toDouble(), 2.0);
    EXPECT_EQ(cmd->text(), QStringLiteral("取消确认[&Q]"));

    // The price kind is remembered; without the right YJDB it is the cost.
    w->DBComboBox_JGClick(QStringLiteral("会员价"));
    // The window is destroyed before the setting is read, so the check covers what is left for the
    // next opening. A window still open could hide a choice that was not stored.
    w.reset();
    EXPECT_EQ(dm->defaultIni().readString(QStringLiteral("DBD"), QStringLiteral("SYJG")), QStringLiteral("会员价"));
    dm->state().loginName = QStringLiteral("zs");
    // The user zs holds just 'KC_DBD', so the window opens but the price right is missing. The
    // remembered 会员价 must not be used: the price kind falls back to 成本价 and the combo is locked.
    dm->state().menuRights = QStringLiteral("'KC_DBD'");
    auto plain = openFromMenu<TFormKC_DBD>("KC_DBD");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->priceKind(), QStringLiteral("成本价"));
    EXPECT_FALSE(plain->findChild<QComboBox*>(QStringLiteral("DBComboBox_JG"))->isEnabled());
    plain.reset();
    // Nothing was chosen in this window, yet the stored value has changed. Opening and closing it
    // without the right replaces the remembered 会员价 with 成本价.
    EXPECT_EQ(dm->defaultIni().readString(QStringLiteral("DBD"), QStringLiteral("SYJG")), QStringLiteral("成本价"));
}

// The bill is saved under the first login, then opened by a user with fewer rights. Editing and
// saving must be refused while approval still works, since it needs no change to the bill.
TEST_F(StockFormsTest, StoredLossWithoutTheAddRightOpensReadOnly)
{
    stockRow("G1", "", "5", "50", "10");
    // The first window lives in a block of its own and is gone before the rights change. The bill
    // number is the only thing carried over, so the second window has to load the bill from the
    // database.
    QString no;
    {
        auto w = openFromMenu<TFormKC_BSD>("KC_BSD");
        ASSERT_TRUE(w);
        lc::test::trigger(w.get(), "tbADD");
        choose(w.get(), "DBLookupComboboxEh_BM", QStringLiteral("01"));
        choose(w.get(), "DBLookupComboboxEh_JBR", QStringLiteral("001"));
        typeIntoCell(w->grid(), 0, QStringLiteral("SPBM"), QStringLiteral("G1"));
        lc::test::trigger(w.get(), "tbSave");
        ASSERT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
        no = w->billNumber();
    }
    LoginState& s = dm->state();
    s.loginName = QStringLiteral("zs");
    s.operatorCode = QStringLiteral("001");
    s.operatorName = QStringLiteral("张三");
    // Rights are lists of quoted codes separated by commas. This one leaves out 'BSD2', and with
    // it the save below is refused with a message naming 新增权.
    s.billRights = QStringLiteral("'BSD1','BSD3','BSD4','BSD5','BSD6','BSD7'");
    s.otherRights = QStringLiteral("'SEE_ALL_DJ'");
    s.menuRights = QStringLiteral("'KC_BSD'");
    auto w = openFromMenu<TFormKC_BSD>("KC_BSD");
    ASSERT_TRUE(w);
    w->loadBill(no);
    ASSERT_TRUE(w->controller().document().isOpen());
    EXPECT_TRUE(w->controller().readOnly());
    EXPECT_FALSE(w->findChild<QComboBox*>(QStringLiteral("DBLookupComboboxEh_BM"))->isEnabled());
    EXPECT_TRUE(w->findChild<QPushButton*>(QStringLiteral("btOK"))->isEnabled());
    // The nullptr shows that no editor accepted the 3. The stock at the end confirms it: 5 - 1 =
    // 4, where a quantity of 3 would have left 2.
    EXPECT_EQ(lc::test::typeIntoEditor(w->grid(), 0, QStringLiteral("SL"), QStringLiteral("3")), nullptr);
    lc::test::trigger(w.get(), "tbSave");
    EXPECT_TRUE(ui.lastText().contains(QStringLiteral("新增权"))) << ui.lastText().toStdString();
    // Approval posts the bill as stored.
    press(w.get(), "btOK");
    EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过成功！"));
    EXPECT_EQ(scalar(QStringLiteral("select KCSL from KC_KCDTB where SPBM='G1'")).toDouble(), 4.0);
}

// The same empty company data meets two bill kinds. The transfer stops with the message, while the
// loss goes on to the preview.
TEST_F(StockFormsTest, OnlyTheTransferNeedsTheCompanyDataToPrint)
{
    const QString companyMissing = QStringLiteral("请先在[系统维护->帐套选项->常规]中设置本单位的全称、简称、地址及电话！");
    stockRow("G1", "", "5", "50", "10");
    dm->state().companyName.clear();
    dm->state().companyAddress.clear();
    dm->state().companyPhone.clear();
    auto transfer = openFromMenu<TFormKC_DBD>("KC_DBD");
    ASSERT_TRUE(transfer);
    lc::test::trigger(transfer.get(), "tbADD");
    choose(transfer.get(), "DBLookupComboboxEh_DRCK", QStringLiteral("02"));
    choose(transfer.get(), "DBLookupComboboxEh_BM", QStringLiteral("01"));
    choose(transfer.get(), "DBLookupComboboxEh_JBR", QStringLiteral("001"));
    typeIntoCell(transfer->grid(), 0, QStringLiteral("SPBM"), QStringLiteral("G1"));
    transfer->tbPrintClick();
    EXPECT_EQ(ui.lastText(), companyMissing);

    auto loss = openFromMenu<TFormKC_BSD>("KC_BSD");
    ASSERT_TRUE(loss);
    lc::test::trigger(loss.get(), "tbADD");
    choose(loss.get(), "DBLookupComboboxEh_BM", QStringLiteral("01"));
    choose(loss.get(), "DBLookupComboboxEh_JBR", QStringLiteral("001"));
    typeIntoCell(loss->grid(), 0, QStringLiteral("SPBM"), QStringLiteral("G1"));
    bool previewed = false;
    // The step is registered before printing starts, because tbPrintClick() waits while the
    // preview is open. reject() closes the preview so that the call can return, and the flag
    // proves that a preview appeared at all.
    lc::test::whenShown<print::TFormPrintPreview>([&previewed](print::TFormPrintPreview* d) {
        previewed = true;
        d->reject();
    });
    loss->tbPrintClick();
    EXPECT_TRUE(previewed) << ui.lastText().toStdString(); // the shipped format, previewed
}


// A count from the menu: the book generator gives unselected lines, a typed
// counted quantity selects its line, the approval posts that difference only
// and drops the unselected lines; the preparation window scans and saves.
TEST_F(StockFormsTest, CountFromTheMenuPostsTheTypedDifference)
{
    stockRow("G1", "", "10", "100", "10");
    stockRow("PH", "860000000000001", "1", "1000", "1000");
    auto w = openFromMenu<TFormKC_PDD>("KC_PDD");
    ASSERT_TRUE(w);
    lc::test::trigger(w.get(), "tbADD");
    EXPECT_EQ(w->controller().document().lines().rowCount(), 0);
    choose(w.get(), "DBLookupComboboxEh_BM", QStringLiteral("01"));
    choose(w.get(), "DBLookupComboboxEh_JBR", QStringLiteral("001"));
    // A new count has no lines until they are generated. The two seeded stock rows give two lines.
    press(w.get(), "btGenerate2");
    const RecordSet& lines = w->controller().document().lines();
    ASSERT_EQ(lines.rowCount(), 2);
    // The order of the generated lines is not taken for granted, so the row of G1 is looked up
    // first.
    const int g1 = lines.row(0).text(QStringLiteral("SPBM")) == QLatin1String("G1") ? 0 : 1;
    // The book has 10 and the count says 7, so the difference is -3 at a cost of 10, or -30.
    // Typing the quantity also sets FLAG to T, which marks the line for posting.
    typeIntoCell(w->grid(), g1, QStringLiteral("SPSL"), QStringLiteral("7"));
    EXPECT_EQ(lines.row(g1).text(QStringLiteral("FLAG")), QStringLiteral("T"));
    EXPECT_EQ(lines.row(g1).decimal(QStringLiteral("JE")), lc::test::dec("-30"));
    // A plain save keeps the unselected line.
    lc::test::trigger(w.get(), "tbSave");
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from PDD_MX")), QStringLiteral("2"));
    // Approval posts the marked line and removes the other: G1 goes to 7 pieces and 100 - 30 = 70,
    // and PDD_MX drops from two lines to one. PH was not counted, and so it does not become a
    // loss.
    press(w.get(), "btOK");
    EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过成功！"));
    EXPECT_EQ(scalar(QStringLiteral("select KCSL from KC_KCDTB where SPBM='G1'")).toDouble(), 7.0);
    EXPECT_EQ(scalar(QStringLiteral("select KCJE from KC_KCDTB where SPBM='G1'")).toDouble(), 70.0);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from PDD_MX")), QStringLiteral("1"));
    EXPECT_EQ(scalar(QStringLiteral("select ZJE from PDD_ZB")).toDouble(), -30.0);
    EXPECT_FALSE(w->findChild<QPushButton*>(QStringLiteral("btGenerate2"))->isEnabled());

    // The preparation rows of the warehouse: two scans, one row of 2.
    lc::test::addGoods(db(), QStringLiteral("G9"), QStringLiteral("贴膜"),
                       {{QStringLiteral("TM"), QStringLiteral("6900000000099")}});
    // The window is built directly and not shown, since scan() and tbSaveClick() can be called
    // without it. The second scan of the same barcode must raise the quantity of the first row
    // instead of adding another.
    TFormKC_Pdzbb prep(*dm, ui, QStringLiteral("01"), QStringLiteral("总店"));
    prep.scan(QStringLiteral("6900000000099"));
    prep.scan(QStringLiteral("6900000000099"));
    ASSERT_EQ(prep.rows().rowCount(), 1);
    prep.tbSaveClick();
    EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
    EXPECT_EQ(scalar(QStringLiteral("select SPSL from PDD_FB where CKBM='01'")).toDouble(), 2.0);
}

// The preparation window by keyboard: 热键[&H] names the keys; F3 opens the
// goods picker, whose two goods fill the current row and one appended; F2
// goes to the scan box, F1 back to the goods column.
TEST_F(StockFormsTest, PreparationKeysPickGoodsAndMoveTheFocus)
{
    auto w = openFromMenu<TFormKC_PDD>("KC_PDD");
    ASSERT_TRUE(w);
    lc::test::trigger(w.get(), "tbADD");
    QStringList offered;
    // The slot returns two goods codes for one key press. offered records the calls, so a picker
    // opened twice by F3 would be noticed.
    PickerWindows::global().goods = [&](const PickerContext&, const GoodsRequest&) {
        offered << QStringLiteral("shown");
        return std::optional<QStringList>(QStringList{QStringLiteral("G1"), QStringLiteral("PH")});
    };
    bool ran = false;
    // The steps are registered first because pressing btPdzbb runs the window to its end inside
    // the click. They work while it is open, and ran shows afterwards that they were reached.
    lc::test::whenShown<TFormKC_Pdzbb>([&](TFormKC_Pdzbb* prep) {
        ran = true;
        prep->findChild<QToolButton*>(QStringLiteral("tbHotKey"))->click();
        EXPECT_EQ(ui.lastText(), stock::preparationHotKeyHint());
        auto* grid = prep->findChild<QTableView*>();
        auto* dataGrid = prep->findChild<DataGrid*>();
        auto* scanBox = prep->findChild<QLineEdit*>(QStringLiteral("Edit_TM"));
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_F3);
        EXPECT_EQ(offered.size(), 1);
        // The rows are read by index below, so a wrong count is reported and the step ends here.
        if (prep->rows().rowCount() != 2) {
            ADD_FAILURE() << "rows: " << prep->rows().rowCount();
            return;
        }
        EXPECT_EQ(prep->rows().row(0).text(QStringLiteral("SPBM")), QStringLiteral("G1"));
        EXPECT_EQ(prep->rows().row(1).text(QStringLiteral("SPBM")), QStringLiteral("PH"));
        EXPECT_EQ(prep->rows().row(1).text(QStringLiteral("SPMC")), QStringLiteral("手机"));
        QTest::keyClick(grid, Qt::Key_F2);
        EXPECT_TRUE(scanBox->hasFocus());
        QTest::keyClick(scanBox, Qt::Key_F1);
        EXPECT_TRUE(grid->hasFocus());
        // F1 has to do more than return the focus: the current cell must also be in the SPBM
        // column, ready for the next goods.
        EXPECT_EQ(grid->currentIndex().column(), dataGrid->columnOf(QStringLiteral("SPBM")));
        typeIntoCell(dataGrid, 1, QStringLiteral("SPSL"), QStringLiteral("3"));
        prep->tbSaveClick();
        // Leaving the window lets the press() that opened it return. The rows were saved just
        // before, and the query after it reads them from PDD_FB.
        prep->findChild<QToolButton*>(QStringLiteral("tbExit"))->click();
    });
    press(w.get(), "btPdzbb");
    EXPECT_TRUE(ran);
    EXPECT_EQ(scalar(QStringLiteral("select SPSL from PDD_FB where CKBM='01' and SPBM='PH'")).toDouble(), 3.0);
    ui.answerYes();
    w->close();
}

// F7 (407) on an open count searches its lines with the counted quantity
// offered, then stands on 实盘数量; on an approved count the plain search.
TEST_F(StockFormsTest, CountSearchOffersTheCountedQuantity)
{
    stockRow("G1", "", "10", "100", "10");
    auto w = openFromMenu<TFormKC_PDD>("KC_PDD");
    ASSERT_TRUE(w);
    lc::test::trigger(w.get(), "tbADD");
    choose(w.get(), "DBLookupComboboxEh_BM", QStringLiteral("01"));
    choose(w.get(), "DBLookupComboboxEh_JBR", QStringLiteral("001"));
    press(w.get(), "btGenerate2");
    ASSERT_EQ(w->controller().document().lines().rowCount(), 1);
    QStringList modes;
    // The slot records the mode of each search. An open count passes "01" and an approved one
    // passes an empty mode, so the list shows which kind of search F7 started.
    PickerWindows::global().goodsSearch = [&](const PickerContext&, RecordSet&, const QString& mode) { modes << mode; };
    auto* grid = w->findChild<QTableView*>();
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_F7);
    ASSERT_EQ(modes, QStringList{QStringLiteral("01")});
    // After the search the current cell is in SPSL, so the counted quantity can be typed at once
    // for the goods found.
    EXPECT_EQ(grid->currentIndex().column(), w->grid()->columnOf(QStringLiteral("SPSL")));
    typeIntoCell(w->grid(), 0, QStringLiteral("SPSL"), QStringLiteral("9"));
    press(w.get(), "btOK");
    EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过成功！"));
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_F7);
    ASSERT_EQ(modes.size(), 2);
    EXPECT_TRUE(modes.at(1).isEmpty());
}

// Another warehouse chosen on a count with lines asks first: No keeps the
// warehouse and every typed count, Yes empties the lines.
TEST_F(StockFormsTest, CountAsksBeforeAnotherWarehouseDropsItsLines)
{
    stockRow("G1", "", "10", "100", "10");
    auto w = openFromMenu<TFormKC_PDD>("KC_PDD");
    ASSERT_TRUE(w);
    lc::test::trigger(w.get(), "tbADD");
    const bills::BillDocument& doc = w->controller().document();
    auto* warehouse = w->findChild<QComboBox*>(QStringLiteral("DBLookupComboboxEh_CK"));
    ASSERT_NE(warehouse, nullptr);
    press(w.get(), "btGenerate2");
    ASSERT_EQ(doc.lines().rowCount(), 1);
    typeIntoCell(w->grid(), 0, QStringLiteral("SPSL"), QStringLiteral("7"));

    // Earlier messages are cleared so that lastText() below can only come from the warehouse
    // question.
    ui.clear();
    ui.answerNo();
    choose(w.get(), "DBLookupComboboxEh_CK", QStringLiteral("02"));
    EXPECT_EQ(ui.lastText(), stock::countWarehouseQuestion());
    EXPECT_EQ(doc.text(QStringLiteral("CKBM")), QStringLiteral("01"));
    // choose() has already moved the combo to 02 when the question is asked. After No it must be
    // put back to 01, or the screen would differ from the document.
    EXPECT_EQ(warehouse->currentData().toString(), QStringLiteral("01"));
    ASSERT_EQ(doc.lines().rowCount(), 1);
    EXPECT_EQ(doc.lines().row(0).decimal(QStringLiteral("SPSL")), lc::test::dec("7"));
    // The refused choice must not become the default warehouse for later bills either.
    EXPECT_EQ(dm->state().defaultWarehouse, QStringLiteral("01"));

    // The generated lines belong to the stock of warehouse 01. With Yes, the code and name change
    // to those of 02 and the lines go, including the typed 7.
    ui.answerYes();
    choose(w.get(), "DBLookupComboboxEh_CK", QStringLiteral("02"));
    EXPECT_EQ(doc.text(QStringLiteral("CKBM")), QStringLiteral("02"));
    EXPECT_EQ(doc.text(QStringLiteral("CKMC")), QStringLiteral("分店"));
    EXPECT_EQ(doc.lines().rowCount(), 0);
    // Without lines nothing is asked.
    ui.clear();
    choose(w.get(), "DBLookupComboboxEh_CK", QStringLiteral("01"));
    EXPECT_TRUE(ui.shown().isEmpty());
    EXPECT_EQ(doc.text(QStringLiteral("CKBM")), QStringLiteral("01"));
    EXPECT_EQ(ui.pendingAnswers(), 0);
}

// The cost-difference adjustment from the menu: choosing the warehouse fills
// the residual lines; approval clears them.
TEST_F(StockFormsTest, CostAdjustmentFromTheMenuClearsTheResidual)
{
    {
        // Its lines are generated: no column set-up, no insert or delete.
        auto tzd = openFromMenu<TFormKC_TZD>("KC_TZD");
        ASSERT_TRUE(tzd);
        for (const char* name : {"tbSZBL", "nvInsert", "nvDelete"})
            EXPECT_FALSE(tzd->findChild<QAction*>(QLatin1String(name))->isVisible()) << name;
        EXPECT_TRUE(tzd->findChild<QAction*>(QStringLiteral("nvNext"))->isVisible());
        EXPECT_EQ(tzd->grid()->toolTip(), QStringLiteral("双击－显示图例"));
    }
    // No pieces are left, but an amount of 0.05 is still on the books. That is the residual the
    // adjustment has to find and bring to 0.
    stockRow("G1", "", "0", "0.05", "10");
    auto w = openFromMenu<TFormKC_TZD>("KC_TZD");
    ASSERT_TRUE(w);
    lc::test::trigger(w.get(), "tbADD");
    EXPECT_EQ(w->controller().document().lines().rowCount(), 0);
    // The lines come from choosing the warehouse, not from starting the bill: there are none
    // before this choice and one after it.
    choose(w.get(), "DBLookupComboboxEh_CK", QStringLiteral("01"));
    choose(w.get(), "DBLookupComboboxEh_BM", QStringLiteral("01"));
    choose(w.get(), "DBLookupComboboxEh_JBR", QStringLiteral("001"));
    ASSERT_EQ(w->controller().document().lines().rowCount(), 1);
    press(w.get(), "btOK");
    EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过成功！"));
    EXPECT_EQ(scalar(QStringLiteral("select KCJE from KC_KCDTB where SPBM='G1'")).toDouble(), 0.0);
}

// A price adjustment from the menu for every store: a typed goods brings
// its prices, 25% over the purchase price sets the retail price, approval
// stores the bill and leaves the goods' prices alone.
TEST_F(StockFormsTest, PriceAdjustmentFromTheMenuForEveryStore)
{
    // The prices are set so that the result shows its base: 25% over the purchase price of 80 is
    // 100, while 25% over the old retail price of 90 would be 112.5.
    db().exec(QStringLiteral("update BM_SP set JJ=80, LSJ=90 where BM='G1'"));
    auto w = openFromMenu<TFormKC_TJD>("KC_TJD");
    ASSERT_TRUE(w);
    lc::test::trigger(w.get(), "tbADD");
    // The code % stands for all stores here, and the bill stores it together with the name 全部.
    choose(w.get(), "DBLookupComboboxEh_CK", QStringLiteral("%"));
    choose(w.get(), "DBLookupComboboxEh_BM", QStringLiteral("01"));
    choose(w.get(), "DBLookupComboboxEh_JBR", QStringLiteral("001"));
    typeIntoCell(w->grid(), 0, QStringLiteral("SPBM"), QStringLiteral("G1"));
    const RecordSet& lines = w->controller().document().lines();
    // The old retail price is copied to the line when the goods are typed. If it is wrong, the
    // messages shown so far are added to the failure, as one of them may say why the goods were
    // refused.
    EXPECT_EQ(lines.row(0).decimal(QStringLiteral("LSJ_OLD")), lc::test::dec("90")) << ui.texts().join(QLatin1Char('|')).toStdString();
    w->findChild<QLineEdit*>(QStringLiteral("Edit_ZK"))->setText(QStringLiteral("25"));
    w->findChild<QToolButton*>(QStringLiteral("BitBtn2"))->click();
    EXPECT_EQ(lines.row(0).decimal(QStringLiteral("LSJ")), lc::test::dec("100"));
    press(w.get(), "btOK");
    EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过成功！"));
    EXPECT_EQ(scalar(QStringLiteral("select CKBM from TJD_ZB")), QStringLiteral("%"));
    EXPECT_EQ(scalar(QStringLiteral("select CKMC from TJD_ZB")), QStringLiteral("全部"));
    EXPECT_EQ(scalar(QStringLiteral("select LSJ from TJD_MX")).toDouble(), 100.0);
    // The new price of 100 stands in the bill's line, while the goods record keeps 90.
    EXPECT_EQ(scalar(QStringLiteral("select LSJ from BM_SP where BM='G1'")).toDouble(), 90.0);
    EXPECT_FALSE(w->findChild<QDateEdit*>(QStringLiteral("DateTimePicker_SX1"))->isEnabled());
}

// The stock-row editor: quantity 4 at 12.5 is 50; 5 makes 62.50; an
// accessory's serial cannot be typed; the save writes the row and the log.
TEST_F(StockFormsTest, StockRowEditorRecomputesTheAmountAndSaves)
{
    // The row is consistent to begin with: 4 × 12.5 = 50. With 5 pieces at the same cost the
    // amount must become 62.5.
    stockRow("G1", "", "4", "50", "12.5");
    db().exec(QStringLiteral("update KC_KCDTB set SXBM='P'")); // an accessory's row
    // The key has to match the row seeded above, with no serial for an accessory. The two names
    // serve the window title.
    TFormKC_KCTZ w(*dm, ui, {QStringLiteral("01"), QStringLiteral("G1"), QStringLiteral("01"), QString()},
                   QStringLiteral("总店"), QStringLiteral("耳机"));
    ASSERT_TRUE(w.loaded());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("库存调整(仓库:总店  品名:耳机)"));
    EXPECT_TRUE(w.findChild<QLineEdit*>(QStringLiteral("DBEdit_CHKH"))->isReadOnly());
    auto* qty = w.findChild<QLineEdit*>(QStringLiteral("DBEdit_KCSL"));
    // By keyboard: the quantity typed, Enter goes on to the cost and saves nothing.
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    qty->setFocus();
    // Selecting the old text lets the typed 5 replace the 4; without it the digit would be added
    // beside it.
    qty->selectAll();
    QTest::keyClicks(qty, QStringLiteral("5"));
    QTest::keyClick(qty, Qt::Key_Return);
    // Enter must act as a step to the next field. The cost field has the focus, no save message
    // has appeared and the window is still open.
    EXPECT_TRUE(w.findChild<QLineEdit*>(QStringLiteral("DBEdit_CBJJ"))->hasFocus());
    EXPECT_NE(ui.lastText(), QStringLiteral("保存成功！"));
    EXPECT_TRUE(w.isVisible());
    // The amount is already recomputed in the window before saving, so the check on the stored row
    // afterwards tests the save itself.
    EXPECT_EQ(w.findChild<QLineEdit*>(QStringLiteral("DBEdit_KCJE"))->text(), QStringLiteral("62.5"));
    w.findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
    EXPECT_EQ(scalar(QStringLiteral("select KCJE from KC_KCDTB where SPBM='G1'")).toDouble(), 62.5);
    // The newest log entry comes first by ID, and it must name the change from the old quantity to
    // the new one.
    EXPECT_TRUE(scalar(QStringLiteral("select CONTENT from GG_LOG order by ID desc")).contains(QStringLiteral("数量4→5")));
}

} // namespace
