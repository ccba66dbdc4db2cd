// The allocation dialog and the partner panel driven as a user would,
// offscreen, on a temporary SQLite account set.
#include "SettleFixture.h"

#include "bills/Allocation.h"
#include "bills/forms/AssignJEForm.h"
#include "bills/forms/PartnerPanel.h"
#include "core/Pickers.h"
#include "core/forms/DataGrid.h"
#include "support/GridInput.h"
#include "support/ModalSteps.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace lc;
using namespace lc::bills;
using lc::test::dec;
using lc::test::dv;

namespace {

// Finds a child by type and object name together, so names such as btOK have to stay as they are
// in the forms. A missing one is recorded as a failure under its name and null is returned.
template <class T>
T* child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QLatin1String(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// A key pressed in the grid of the active dialog, the grid having the focus.
void pressInGrid(QDialog* dialog, DataGrid* grid, Qt::Key key)
{
    // Offscreen, no window manager activates the dialog, so it is made active here before the grid
    // takes the focus.
    QApplication::setActiveWindow(dialog);
    grid->view()->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(grid->view(), key);
}

// The allocation dialog and the picker windows are installed in global hooks. They are reset in
// TearDown, which also runs when an ASSERT leaves a test early, so nothing carries over to the
// next test.
class SettlementFormsTest : public lc::test::SettleTest {
protected:
    void TearDown() override
    {
        allocationDialog() = nullptr;
        PickerWindows::global().clear();
        lc::test::SettleTest::TearDown();
    }
};

// allocateSettlement does not return until the dialog closes, so the user's steps are registered
// beforehand with whenShown and run while it is open. The test then follows the typed amounts into
// the bill and, after saving, into RKD_JS.
TEST_P(SettlementFormsTest, AllocationDialogSplitsTheAmountAsTyped)
{
    installAllocationDialog();
    auto ctl = newBill(lc::test::purchaseKind(), "100");
    BillDocument& doc = ctl->document();
    // 04 is the several-accounts method, the choice that calls for an allocation.
    doc.setValue(QStringLiteral("JSFSBM"), QStringLiteral("04"));
    // Without this flag the test could pass with no dialog ever shown, as the expectations inside
    // the lambda would simply not run.
    bool ran = false;
    lc::test::whenShown<TFormAssignJE>([&](TFormAssignJE* d) {
        ran = true;
        EXPECT_EQ(d->windowTitle(), QStringLiteral("结算金额分配"));
        EXPECT_FALSE(child<QPushButton>(d, "btReset")->isHidden());
        EXPECT_TRUE(child<QPushButton>(d, "btExchange")->isHidden());
        EXPECT_EQ(child<QPushButton>(d, "btOK")->text(), QStringLiteral("确定(F1或+)"));
        DataGrid* grid = d->grid();
        // F2 offers the methods again with empty amounts.
        doc.settlement()->setValue(0, QStringLiteral("JSJE"), dv("9"));
        pressInGrid(d, grid, Qt::Key_F2);
        // 05 is not in use, the types of 03, 06 and 07 are not allowed for this kind, and 04 is
        // itself the split, so two methods remain.
        EXPECT_EQ(column(doc, "BM"), (QStringList{"01", "02"}));
        EXPECT_TRUE(doc.settlement()->row(0).isNull(QStringLiteral("JSJE")));
        EXPECT_EQ(grid->columnTitle(grid->columnOf(QStringLiteral("MC"))), QStringLiteral("结算方式"));
        EXPECT_FALSE(grid->isColumnShown(grid->columnOf(QStringLiteral("KMBM"))));
        lc::test::typeIntoCell(grid, 0, QStringLiteral("JSJE"), QStringLiteral("30"));
        lc::test::typeIntoCell(grid, 1, QStringLiteral("JSJE"), QStringLiteral("25"));
        // 100 - 30 - 25 = 45 is still open.
        EXPECT_EQ(d->restText(), QStringLiteral("45.00"));
        EXPECT_EQ(grid->footerText(QStringLiteral("MC")), QStringLiteral("合计"));
        // The amount column refuses what is not a number and keeps the dialog's state.
        ASSERT_NE(lc::test::typeIntoEditor(grid, 1, QStringLiteral("JSJE"), QStringLiteral("x")), nullptr);
        // The refused text leaves the editor open; typing 25 again afterwards puts a valid amount
        // back before the keys are tried.
        EXPECT_FALSE(grid->commitEditor());
        lc::test::typeIntoCell(grid, 1, QStringLiteral("JSJE"), QStringLiteral("25"));
        // Enter moves to the next line, from the last back to the first.
        pressInGrid(d, grid, Qt::Key_Return);
        // Typing left row 1 current, the last of the two, so the first Enter wraps to row 0 and
        // the second returns to row 1.
        EXPECT_EQ(grid->currentRow(), 0);
        pressInGrid(d, grid, Qt::Key_Return);
        EXPECT_EQ(grid->currentRow(), 1);
        QTest::mouseClick(child<QPushButton>(d, "btOK"), Qt::LeftButton);
    });
    const PickerContext ctx{db(), state, ui};
    ASSERT_TRUE(allocateSettlement(ctx, doc));
    ASSERT_TRUE(ran);
    // 30 + 25 = 55: a purchase may settle less than its total of 100.
    EXPECT_EQ(doc.value(QStringLiteral("XJS")).value<Decimal>(), dec("55"));
    EXPECT_FALSE(doc.settlementLocked());
    // The set looks as before for the bill window.
    EXPECT_TRUE(doc.settlement()->field(QStringLiteral("KMBM")).visible);
    // The dialog hid KMBM only for itself; the check above makes sure the field is visible again
    // before the bill is saved.
    ASSERT_TRUE(ctl->save(true)) << ui.lastText().toStdString();
    db::Query q = db().query(QStringLiteral("select BM,JSJE from RKD_JS where ID=? order by XH"), {doc.number()});
    QStringList got;
    // Normalizing drops trailing zeros, so the comparison does not depend on the scale the amounts
    // are stored with.
    while (q.next())
        got << q.text(QStringLiteral("BM")) + QLatin1Char('=') + q.decimal(QStringLiteral("JSJE")).normalized().toString();
    EXPECT_EQ(got, (QStringList{"01=30", "02=25"}));
}

// The sales kind lists the cash method in row 0, so the bank is row 1 and the card row 2. 80 + 60
// = 140 exceeds the 100 due without any cash, and the dialog must refuse it but stay open for a
// correction.
TEST_P(SettlementFormsTest, AllocationDialogKeepsAMode2RefusalOpen)
{
    installAllocationDialog();
    auto ctl = newBill(lc::test::salesKind(), "100");
    BillDocument& doc = ctl->document();
    doc.setValue(QStringLiteral("JSFSBM"), QStringLiteral("04"));
    int attempts = 0;
    lc::test::whenShown<TFormAssignJE>([&](TFormAssignJE* d) {
        DataGrid* grid = d->grid();
        // bank 80 and card 60: above the amount due together.
        lc::test::typeIntoCell(grid, 1, QStringLiteral("JSJE"), QStringLiteral("80"));
        lc::test::typeIntoCell(grid, 2, QStringLiteral("JSJE"), QStringLiteral("60"));
        // The plus key stands for the OK button, as its caption says.
        pressInGrid(d, grid, Qt::Key_Plus);
        ++attempts;
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(ui.lastText(), nonCashAboveDueMessage());
        lc::test::typeIntoCell(grid, 2, QStringLiteral("JSJE"), QStringLiteral("20"));
        // With the card at 20 the sum is 80 + 20 = 100. Escape closes the dialog here, and the
        // allocation still counts: the call below returns true and the amounts reach the bill.
        pressInGrid(d, grid, Qt::Key_Escape);
    });
    ASSERT_TRUE(allocateSettlement(PickerContext{db(), state, ui}, doc));
    EXPECT_EQ(attempts, 1);
    // Received and settled are both 100, so no change is due.
    EXPECT_EQ(doc.value(QStringLiteral("SK")).value<Decimal>(), dec("100"));
    EXPECT_EQ(doc.value(QStringLiteral("XJS")).value<Decimal>(), dec("100"));
    // The cash row, left without an amount, is no longer in the set.
    EXPECT_EQ(column(doc, "BM"), (QStringList{"02", "03"}));
    EXPECT_EQ(settlementTotal(doc), dec("100"));
}

// Takes one panel through three entries in a row: a typed short code, the picker button and an
// unknown code. Each step starts from the partner the one before left, so old values that are not
// cleared show up.
TEST_P(SettlementFormsTest, PartnerPanelTakesTheTypedPartner)
{
    db().exec(QStringLiteral("delete from BM_WLDW"));
    db().insertRow(QStringLiteral("BM_WLDW"), {{QStringLiteral("BM"), QStringLiteral("S01")},
                                              {QStringLiteral("MC"), QStringLiteral("供货商甲")},
                                              {QStringLiteral("JP"), QStringLiteral("GHSJ")},
                                              {QStringLiteral("DWLX"), 1},
                                              {QStringLiteral("QY_FLAG"), QStringLiteral("T")},
                                              {QStringLiteral("YINFYE"), dv("12.5")}});
    // S02 has no balance and no JP, so after switching to it the balance label must turn empty.
    db().insertRow(QStringLiteral("BM_WLDW"), {{QStringLiteral("BM"), QStringLiteral("S02")},
                                              {QStringLiteral("MC"), QStringLiteral("供货商乙")},
                                              {QStringLiteral("DWLX"), 1},
                                              {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    // Uses controller() because the newBill helper would already set the partner S01.
    auto ctl = controller(lc::test::purchaseKind());
    ASSERT_TRUE(ctl->newBill());
    BillDocument& doc = ctl->document();
    PartnerPanel panel(PickerContext{db(), state, ui}, doc);
    panel.show();
    // Waits until the window is really shown, since the focus and key events below depend on it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_EQ(child<QLabel>(&panel, "stYINFYE")->toolTip(), QStringLiteral("应付余额"));
    EXPECT_EQ(child<QLabel>(&panel, "stYUFYE")->toolTip(), QStringLiteral("预付余额"));
    EXPECT_EQ(child<QLabel>(&panel, "stYINSYE")->toolTip(), QStringLiteral("应收余额"));

    QLineEdit* code = panel.codeBox();
    code->setFocus();
    // Typed in lower case, it matches the JP value GHSJ, and the box then shows the partner's code
    // instead of the typed text.
    QTest::keyClicks(code, QStringLiteral("ghsj"));
    QTest::keyClick(code, Qt::Key_Return);
    EXPECT_EQ(doc.text(QStringLiteral("DWBM")), QStringLiteral("S01"));
    EXPECT_EQ(code->text(), QStringLiteral("S01"));
    EXPECT_EQ(child<QLineEdit>(&panel, "DBEdit_DWMC")->text(), QStringLiteral("供货商甲"));
    EXPECT_EQ(child<QLabel>(&panel, "stYINFYE")->text(), QStringLiteral("12.50"));
    // A balance that was never stored shows as empty, not as 0.00.
    EXPECT_TRUE(child<QLabel>(&panel, "stYUFYE")->text().isEmpty());

    // The picker button.
    PickerWindows::global().partner = [](const PickerContext&, const PartnerRequest&) {
        // Stands in for the picker window and returns S02 at once, so no second dialog has to be
        // driven.
        return std::optional<CodeChoice>(CodeChoice{QStringLiteral("S02"), QStringLiteral("供货商乙")});
    };
    QTest::mouseClick(child<QPushButton>(&panel, "btTS"), Qt::LeftButton);
    EXPECT_EQ(doc.text(QStringLiteral("DWBM")), QStringLiteral("S02"));
    EXPECT_TRUE(child<QLabel>(&panel, "stYINFYE")->text().isEmpty());

    // An unknown code: the message, the partner emptied.
    code->selectAll();
    // The selected S02 is replaced by the typed text; without selecting it first the keys would be
    // added to the old code.
    QTest::keyClicks(code, QStringLiteral("NOPE"));
    QTest::keyClick(code, Qt::Key_Return);
    EXPECT_EQ(ui.lastText(), QStringLiteral("无符合条件的供货商！"));
    EXPECT_TRUE(doc.text(QStringLiteral("DWBM")).isEmpty());
    EXPECT_TRUE(code->text().isEmpty());
}

// Runs on SQLite only and names each instance after its database kind.
INSTANTIATE_TEST_SUITE_P(Db, SettlementFormsTest, ::testing::Values(lc::db::DbKind::SQLite),
                         [](const auto& info) { return lc::test::kindName(info.param).toStdString(); });

} // namespace
