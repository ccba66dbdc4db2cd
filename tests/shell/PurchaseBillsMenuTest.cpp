// The purchase return and the purchase order as a shop's staff reach them:
// the main window's menu opens the window, a new bill is filled (supplier,
// department, handler, settlement method, lines from the stock or from the
// reorder suggestions), approved, and the stock and the supplier's balances
// show it. With LANCHUAN_SHOT_DIR set the windows are saved as pictures
// (1366x768).
#include "bills/forms/BillWindows.h"
#include "bills/forms/CG_DHDForm.h"
#include "bills/forms/CG_DHD_ReferForm.h"
#include "bills/forms/CG_THDForm.h"
#include "bills/forms/PartnerPanel.h"
#include "bills/forms/PartnerBillHeader.h"
#include "core/Pickers.h"
#include "core/WindowRegistry.h"
#include "core/forms/DataGrid.h"
#include "shell/MainForm.h"
#include "support/GridInput.h"
#include "support/ModalSteps.h"
#include "support/SeedRows.h"
#include "BillMenuTest.h"
#include "support/WindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace lc;
using namespace lc::shell;
using lc::test::trigger;
using lc::test::typeIntoCell;

namespace {

class PurchaseBillsMenuTest : public test::BillMenuTest {
protected:
    void SetUp() override
    {
        BillMenuTest::SetUp();
        db::Database& d = db();
        d.exec(QStringLiteral("delete from BM_CK"));
        test::addWarehouse(d, QStringLiteral("01"), QStringLiteral("总仓"));
        // The limits of 10 and 20 matter to the order test: the 5 pieces in stock lie below the
        // minimum, and filling up to the maximum takes 15. The price of 12.5 is the base of the
        // amounts in both bill tests.
        test::addGoods(d, QStringLiteral("P100"), QStringLiteral("数据线"),
                       {{QStringLiteral("JLDW"), QStringLiteral("条")},
                        {QStringLiteral("SXBM"), QStringLiteral("P")},
                        {QStringLiteral("JJ"), QStringLiteral("12.5")},
                        {QStringLiteral("MIN_KC"), QStringLiteral("10")},
                        {QStringLiteral("MAX_KC"), QStringLiteral("20")}});
        d.exec(QStringLiteral("delete from BM_YS"));
        test::addColour(d, QStringLiteral("07"), QStringLiteral("黑色"));
        test::addPartner(d, QStringLiteral("S01"), QStringLiteral("华南数码"), 1);
        seedDepartment("采购部");
        // Only one settlement method is left, code 01, which fillHeader then selects by that code.
        d.exec(QStringLiteral("delete from BM_JSFS"));
        d.insertRow(QStringLiteral("BM_JSFS"), {{QStringLiteral("BM"), QStringLiteral("01")},
                                                {QStringLiteral("MC"), QStringLiteral("现金")},
                                                {QStringLiteral("LX"), 0},
                                                {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
        // The opening stock is 5 pieces at 12.5, worth 62.5. Quantity, value and unit cost must
        // stay in step when one is changed, and the return test relies on the 5 being used up
        // exactly.
        d.insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QStringLiteral("01")},
                                                 {QStringLiteral("SPBM"), QStringLiteral("P100")},
                                                 {QStringLiteral("YSBM"), QStringLiteral("07")},
                                                 {QStringLiteral("YSMC"), QStringLiteral("黑色")},
                                                 {QStringLiteral("CHKH"), QStringLiteral("")},
                                                 {QStringLiteral("KCSL"), 5},
                                                 {QStringLiteral("KCJE"), QStringLiteral("62.5")},
                                                 {QStringLiteral("CBJJ"), QStringLiteral("12.5")}});
        showMain(1366, 768);
    }

    // Supplier S01, department 01, handler 101, cash.
    static void fillHeader(bills::PartnerBillHeader* h)
    {
        // The shared helper fills the supplier, department and handler; the settlement method is
        // chosen separately afterwards.
        fillPartnerHeader(h, QStringLiteral("S01"));
        choose(h->settlement(), QStringLiteral("01"));
    }
};

TEST_F(PurchaseBillsMenuTest, ReturnFromTheMenuToAnApprovedBill)
{
    // Set before the new bill is made, because a new bill is where the default supplier would be
    // filled in. The check on DWBM below shows that a code without a partner leaves the field
    // empty.
    dm->state().defaultSupplier = QStringLiteral("S99"); // no such supplier
    auto* w = openFromMenu<bills::TFormCG_THD>("CG_THD", "TFormCG_THD");
    ASSERT_NE(w, nullptr);
    trigger(w, "tbADD");
    const QString no = w->billNumber();
    ASSERT_FALSE(no.isEmpty());
    EXPECT_TRUE(w->controller().document().text(QStringLiteral("DWBM")).isEmpty());
    // Saving is tried while the supplier is still missing. The bill must be refused with the
    // message naming that field, and the same bill is then completed and used for the rest of the
    // test.
    trigger(w, "tbSave");
    EXPECT_EQ(ui.lastText(), QStringLiteral("还没有填写[供货商]呢！"));
    fillHeader(w->header());
    // The warehouse is chosen before the goods are typed, since the colour and cost of the line
    // come from the stock of that warehouse.
    choose(w->findChild<QComboBox*>(QStringLiteral("DBLookupComboboxEh_CK")), QStringLiteral("01"));
    // The warehouse's single stock row gives the colour and the cost.
    typeIntoCell(w->grid(), 0, "SPBM", QStringLiteral("P100"));
    const RecordRow line = w->controller().document().lines().row(0);
    EXPECT_EQ(line.text(QStringLiteral("YSBM")), QStringLiteral("07"));
    typeIntoCell(w->grid(), 0, "SL", QStringLiteral("2"));
    // 2 x 12.5 = 25.00, at the cost of the stock row.
    EXPECT_EQ(w->grid()->footerText(QStringLiteral("JE")), QStringLiteral("25.00"));

    // 参考: the lines of a receipt of this supplier, as stored, appended.
    db().insertRow(QStringLiteral("RKD_ZB"), {{QStringLiteral("ID"), QStringLiteral("R1")},
                                              {QStringLiteral("DWBM"), QStringLiteral("S01")},
                                              {QStringLiteral("SH"), QStringLiteral("T")}});
    // The price here is 12, not the 12.5 of the stock, so the total tells where the price of the
    // copied line comes from. As stored it adds 3 x 12 = 36; at the stock cost it would add 37.5.
    db().insertRow(QStringLiteral("RKD_MX"), {{QStringLiteral("ID"), QStringLiteral("R1")},
                                              {QStringLiteral("XH"), 1},
                                              {QStringLiteral("SPBM"), QStringLiteral("P100")},
                                              {QStringLiteral("SPMC"), QStringLiteral("数据线")},
                                              {QStringLiteral("SXBM"), QStringLiteral("P")},
                                              {QStringLiteral("YSBM"), QStringLiteral("07")},
                                              {QStringLiteral("SL"), 3},
                                              {QStringLiteral("DJ"), QStringLiteral("12")},
                                              {QStringLiteral("DJ_HS"), QStringLiteral("12")},
                                              {QStringLiteral("JE"), QStringLiteral("36")},
                                              {QStringLiteral("HJ"), QStringLiteral("36")}});
    ReferenceBillRequest asked;
    // Replaces the window for choosing a bill: the lambda keeps the request for the checks below
    // and answers at once with R1. It holds a reference to the local variable asked, so it may
    // only be called while this test is running.
    PickerWindows::global().referenceBill = [&asked](const PickerContext&, const ReferenceBillRequest& r) {
        asked = r;
        return std::optional<QString>(QStringLiteral("R1"));
    };
    trigger(w, "tbCK");
    EXPECT_EQ(asked.headerTable, QStringLiteral("RKD_ZB"));
    // The request must carry the supplier of the bill, so that the choice can be limited to that
    // supplier's receipts.
    EXPECT_EQ(asked.partner, QStringLiteral("S01"));
    ASSERT_EQ(w->controller().document().lines().rowCount(), 2);
    // The typed line stays and the receipt's line is added to it: 25 + 36 = 61.00.
    EXPECT_EQ(w->grid()->footerText(QStringLiteral("JE")), QStringLiteral("61.00"));
    shoot("menu-thd-new.png");

    w->findChild<QPushButton*>(QStringLiteral("btOK"))->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过成功！"));
    EXPECT_EQ(stored("select SH from THD_ZB"), QStringLiteral("T"));
    // Both lines leave the stock: 5 - 2 - 3 = 0.
    EXPECT_EQ(stored("select KCSL from KC_KCDTB where SPBM='P100'").toDouble(), 0.0);
    EXPECT_EQ(stored("select ZHJ from THD_ZB").toDouble(), 61.0);
    // The balance takes the sum of the whole bill, equal to the total stored in its header just
    // above.
    EXPECT_EQ(stored("select YINSYE from BM_WLDW where BM='S01'").toDouble(), 61.0);
    EXPECT_TRUE(w->findChild<QPushButton*>(QStringLiteral("btNotOK"))->isEnabled());
    shoot("menu-thd-approved.png");
}

TEST_F(PurchaseBillsMenuTest, OrderFromTheSuggestionsToAnApprovedTerminatedOrder)
{
    // The receipt is dated relative to today, five days back, so its age stays the same whenever
    // the test runs. It is the one row expected later in the grid of the side panel.
    db().insertRow(QStringLiteral("RKD_ZB"), {{QStringLiteral("ID"), QStringLiteral("R1")},
                                              {QStringLiteral("RQ"), QDateTime(today().addDays(-5), QTime(0, 0))},
                                              {QStringLiteral("DWMC"), QStringLiteral("华南数码")},
                                              {QStringLiteral("SH"), QStringLiteral("T")}});
    db().insertRow(QStringLiteral("RKD_MX"), {{QStringLiteral("ID"), QStringLiteral("R1")},
                                              {QStringLiteral("XH"), 1},
                                              {QStringLiteral("SPBM"), QStringLiteral("P100")},
                                              {QStringLiteral("SL"), 5},
                                              {QStringLiteral("DJ"), QStringLiteral("12.5")},
                                              {QStringLiteral("JE"), QStringLiteral("62.5")}});
    auto* w = openFromMenu<bills::TFormCG_DHD>("CG_DHD", "TFormCG_DHD");
    ASSERT_NE(w, nullptr);
    trigger(w, "tbADD");
    ASSERT_FALSE(w->billNumber().isEmpty());
    fillHeader(w->header());

    // 智能订货 by minimum and maximum stock: 20 - 5 = 15 of P100.
    test::whenShown<bills::TFormCG_DHD_Refer>([](bills::TFormCG_DHD_Refer* d) {
        // These steps run inside the dialog once it appears. They have to be registered before the
        // menu item is triggered, because the code after the trigger already reads the lines the
        // dialog delivered.
        d->findChild<QPushButton*>(QStringLiteral("tbGenerate"))->click();
        EXPECT_EQ(d->findChild<QTableWidget*>(QStringLiteral("DBGridEh1"))->rowCount(), 1);
        const QString dir = qEnvironmentVariable("LANCHUAN_SHOT_DIR");
        // The dialog is gone by the time the test goes on, so its picture has to be taken here,
        // before tbOK is clicked.
        if (!dir.isEmpty())
            d->grab().save(QDir(dir).filePath(QStringLiteral("menu-dhd-suggestions.png")));
        // Accepting hands the suggestions to the order and closes the dialog, which lets the test
        // continue.
        d->findChild<QPushButton*>(QStringLiteral("tbOK"))->click();
    });
    w->findChild<QAction*>(QStringLiteral("MenuItem_Stocks"))->trigger();
    const RecordRow line = w->controller().document().lines().row(0);
    EXPECT_EQ(line.text(QStringLiteral("SPBM")), QStringLiteral("P100"));
    // The suggested quantity arrives in WDSL, the field of the order line that is checked here.
    EXPECT_EQ(line.decimal(QStringLiteral("WDSL")).toString(), QStringLiteral("15"));
    typeIntoCell(w->grid(), 0, "YSBM", QStringLiteral("07"));
    // 15 x 12.5 = 187.50.
    EXPECT_EQ(w->grid()->footerText(QStringLiteral("JE")), QStringLiteral("187.50"));
    // The side panel: the stock of all warehouses, the goods' receipts.
    EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("Edit_KCSL"))->text().toDouble(), 5.0);
    EXPECT_EQ(w->findChild<DataGrid*>(QStringLiteral("DBGridEh2"))->recordSet()->rowCount(), 1);
    auto* prepayment = w->findChild<QLineEdit*>(QStringLiteral("DBEdit_YF"));
    // The prepayment of 50 is well below the order's 187.50, so the checks after approval can tell
    // which of the two was posted. Setting the text sends no key events and does not move the
    // focus, yet the approval must still pick the amount up.
    prepayment->setText(QStringLiteral("50"));
    shoot("menu-dhd-new.png");

    w->findChild<QPushButton*>(QStringLiteral("btOK"))->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过成功！"));
    EXPECT_EQ(stored("select SH from DHD_ZB"), QStringLiteral("T"));
    // The header stores the prepayment, and the supplier's YUFYE rises to the same 50; the value
    // of the goods ordered is not part of either.
    EXPECT_EQ(stored("select WJS from DHD_ZB").toDouble(), 50.0);
    EXPECT_EQ(stored("select YUFYE from BM_WLDW where BM='S01'").toDouble(), 50.0);
    auto* terminated = w->findChild<QCheckBox*>(QStringLiteral("DBCheckBox_Terminated"));
    // A click on a disabled box does nothing, so the test stops here rather than fail later on the
    // stored flag.
    ASSERT_TRUE(terminated->isEnabled());
    terminated->click();
    // Nothing is saved between the click and this query, so ticking the box must write the flag to
    // the database by itself.
    EXPECT_EQ(stored("select ZZ from DHD_ZB"), QStringLiteral("T"));
    shoot("menu-dhd-approved.png");
}

// The sales-based dialog: a days text that is not a number becomes 30 and is
// remembered when the dialog closes; without the cost right the price
// column is left out; one row per goods and colour sold.
TEST_F(PurchaseBillsMenuTest, SalesSuggestionDialogDaysAndHiddenPrice)
{
    // The cost right and the stored days text are both set before the dialog is built, since the
    // days box is checked straight after construction.
    dm->state().hideCost = true;
    dm->defaultIni().writeString(QStringLiteral("DHD"), QStringLiteral("Days2"), QStringLiteral("abc"));
    // The sale lies two days back, inside the 30 days that replace the unusable text, and is
    // marked approved like the receipts in the other tests.
    db().insertRow(QStringLiteral("XSD_ZB"), {{QStringLiteral("ID"), QStringLiteral("X1")},
                                              {QStringLiteral("RQ"), QDateTime(today().addDays(-2), QTime(10, 0))},
                                              {QStringLiteral("SH"), QStringLiteral("T")}});
    db().insertRow(QStringLiteral("XSD_MX"), {{QStringLiteral("ID"), QStringLiteral("X1")},
                                              {QStringLiteral("XH"), 1},
                                              {QStringLiteral("SPBM"), QStringLiteral("P100")},
                                              {QStringLiteral("YSBM"), QStringLiteral("07")},
                                              {QStringLiteral("YSMC"), QStringLiteral("黑色")},
                                              {QStringLiteral("SL"), 4}});
    // The dialog is built directly and never shown. Its methods are called from the test, so no
    // steps for a modal window are needed.
    bills::TFormCG_DHD_Refer dialog(*dm, ui, bills::SuggestionBasis::Sales, QStringLiteral("S01"));
    auto* days = dialog.findChild<QLineEdit*>(QStringLiteral("Edit_Days"));
    ASSERT_NE(days, nullptr);
    // The stored text appears unchanged at first; it is only replaced when the suggestions are
    // generated.
    EXPECT_EQ(days->text(), QStringLiteral("abc"));
    dialog.tbGenerateClick();
    EXPECT_EQ(days->text(), QStringLiteral("30"));
    auto* grid = dialog.findChild<QTableWidget*>(QStringLiteral("DBGridEh1"));
    ASSERT_EQ(grid->rowCount(), 1);
    QStringList titles;
    for (int c = 0; c < grid->columnCount(); ++c)
        titles << grid->horizontalHeaderItem(c)->text();
    // Finding the colour title also proves that the titles were really read, so the missing price
    // title below cannot come from an empty list.
    EXPECT_TRUE(titles.contains(QStringLiteral("颜色")));
    EXPECT_FALSE(titles.contains(QStringLiteral("建议订货单价")));
    // The suggestion equals the 4 pieces sold. Neither the 5 in stock nor the limits of 10 and 20
    // change it on this basis.
    EXPECT_EQ(dialog.proposal().at(0).quantity.toString(), QStringLiteral("4"));
    // The dialog is left by cancelling, and the corrected 30 must still be written over the old
    // text in the settings.
    dialog.reject();
    EXPECT_EQ(dm->defaultIni().readString(QStringLiteral("DHD"), QStringLiteral("Days2")), QStringLiteral("30"));
}

} // namespace
