// The sales issue as a shop's staff reach it: the main window's menu opens
// the window, two IMEI phones and a case are scanned for a member, paid
// part in cash and part from the stored-value card through the allocation,
// approved; the stock, the member's points and card and the receivable show
// it. With LANCHUAN_SHOT_DIR set the window is saved as a picture (1366x768).
#include "bills/Allocation.h"
#include "bills/forms/PartnerPanel.h"
#include "bills/forms/PartnerBillHeader.h"
#include "bills/forms/XS_DHDForm.h"
#include "bills/forms/XS_QDYHForm.h"
#include "bills/forms/XS_THDForm.h"
#include "core/Passwords.h"
#include "core/forms/GridLayout.h"

#include "bills/SalesBills.h"
#include "bills/forms/XS_XSDForm.h"
#include "support/GridInput.h"
#include "core/forms/DataGrid.h"
#include "support/ModalSteps.h"
#include "support/SeedRows.h"
#include "BillMenuTest.h"

#include <QDir>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <optional>
#include <tuple>

using namespace lc;

namespace {

// A small shop whose figures the tests can work out by hand: two phones at 1500 with a cost of
// 1000 each, ten cases at 50 with a cost of 20 each, and the member M1 with 1500 stored. The tests
// open a bill window from the menu, fill it through its boxes and grid, then compare the document,
// the boxes on screen and the database. Messages go to the recorded ui, where the last one tells
// whether an approval went through.
class SalesBillsMenuTest : public test::BillMenuTest {
protected:
    // The base set-up runs first because it provides the database and data module used here. The
    // main window is shown last, after the master data is in place.
    void SetUp() override
    {
        BillMenuTest::SetUp();
        db::Database& d = db();
        // These tables are emptied so that lookups and stock sums see just the rows added below,
        // for example three settlement methods and three stock rows.
        for (const char* t : {"BM_CK", "BM_YS", "BM_BM", "BM_JSFS", "KC_KCDTB", "HY_CARD"})
            d.exec(QStringLiteral("delete from ") + QString::fromLatin1(t));
        test::addWarehouse(d, QStringLiteral("01"), QStringLiteral("总店"));
        test::addColour(d, QStringLiteral("01"), QStringLiteral("黑色"));
        // PH and CS differ in SXBM and in how they are stocked: PH (S) has one row of quantity 1
        // per serial, CS (P) one row of ten with an empty serial.
        test::addGoods(d, QStringLiteral("PH"), QStringLiteral("智能手机"),
                       {{QStringLiteral("SXBM"), QStringLiteral("S")}, {QStringLiteral("LSJ"), QStringLiteral("1500")},
                        {QStringLiteral("JLDW"), QStringLiteral("台")}, {QStringLiteral("BXQX"), 12}});
        test::addGoods(d, QStringLiteral("CS"), QStringLiteral("手机保护套"),
                       {{QStringLiteral("SXBM"), QStringLiteral("P")}, {QStringLiteral("LSJ"), QStringLiteral("50")},
                        {QStringLiteral("JLDW"), QStringLiteral("个")}});
        stock("PH", "IMEI0001", 1, "1000");
        stock("PH", "IMEI0002", 1, "1000");
        stock("CS", "", 10, "200");
        // Retail price at 100 percent means that M1 pays the full LSJ, so the expected totals are
        // plain multiples of 1500 and 50. CARD_YE and YUSYE both start at 1500; later tests check
        // how each one moves.
        test::addPartner(d, QStringLiteral("M1"), QStringLiteral("王会员"), 3,
                         {{QStringLiteral("SYJG"), QStringLiteral("零售价")}, {QStringLiteral("SYZK"), 100},
                          {QStringLiteral("CARD_YE"), 1500}, {QStringLiteral("YUSYE"), 1500},
                          {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
        // KHBM ties the card to M1. The balance itself is kept on the partner row, where the tests
        // read CARD_YE.
        d.insertRow(QStringLiteral("HY_CARD"), {{QStringLiteral("CARD"), QStringLiteral("K001")},
                                                {QStringLiteral("KHBM"), QStringLiteral("M1")},
                                                {QStringLiteral("STATE"), QStringLiteral("在用")},
                                                {QStringLiteral("YXQZ"), QDateTime(QDate(2030, 1, 1), QTime(0, 0))}});
        d.insertRow(QStringLiteral("BM_BM"), {{QStringLiteral("BM"), QStringLiteral("01")},
                                              {QStringLiteral("MC"), QStringLiteral("销售部")},
                                              {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
        d.insertRow(QStringLiteral("BM_YG"), {{QStringLiteral("BM"), QStringLiteral("101")},
                                              {QStringLiteral("MC"), QStringLiteral("李四")},
                                              {QStringLiteral("SSBM"), QStringLiteral("01")},
                                              {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
        // The tests choose a method by its code, but the allocation step tells cash (0) and card
        // (2) apart by LX, so the two columns must stay matched.
        const struct {
            const char* bm;
            const char* mc;
            int lx;
        } methods[] = {{"01", "现金", 0}, {"03", "储值卡", 2}, {"04", "多帐户", 9}};
        for (const auto& m : methods)
            d.insertRow(QStringLiteral("BM_JSFS"), {{QStringLiteral("BM"), QString::fromLatin1(m.bm)},
                                                    {QStringLiteral("MC"), QString::fromUtf8(m.mc)},
                                                    {QStringLiteral("LX"), m.lx},
                                                    {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
        // The stock rows above are all in warehouse 01, so new bills have to start there to find
        // them.
        dm->state().defaultWarehouse = QStringLiteral("01");
        showMain(1366, 768);
    }

    // The amount is the value of the whole row, not of one piece, and the unit cost CBJJ is
    // derived from it: 200 for 10 cases gives 20. The quantity is a divisor and must not be zero.
    void stock(const char* goods, const char* serial, int qty, const char* amount)
    {
        db().insertRow(QStringLiteral("KC_KCDTB"),
                       {{QStringLiteral("CKBM"), QStringLiteral("01")}, {QStringLiteral("SPBM"), QString::fromLatin1(goods)},
                        {QStringLiteral("YSBM"), QStringLiteral("01")}, {QStringLiteral("YSMC"), QStringLiteral("黑色")},
                        {QStringLiteral("CHKH"), QString::fromLatin1(serial)}, {QStringLiteral("KCSL"), qty},
                        {QStringLiteral("KCJE"), QString::fromLatin1(amount)},
                        {QStringLiteral("CBJJ"), QString::number(QString::fromLatin1(amount).toDouble() / qty)}});
    }
    // Picks an entry by its code as a user would. A failed ASSERT returns from this helper alone,
    // so the calling test runs on with the box unchanged.
    static void choose(QComboBox* box, const QString& code)
    {
        ASSERT_NE(box, nullptr);
        const int i = box->findData(code);
        ASSERT_GE(i, 0) << box->objectName().toStdString() << " " << code.toStdString();
        box->setCurrentIndex(i);
        // Qt emits activated() for user choices, not for setCurrentIndex(), so it is emitted by
        // hand to run whatever listens for a user's pick.
        Q_EMIT box->activated(i);
    }
    // Reads one figure as a Decimal, so that amounts are compared exactly and not as floating
    // point.
    Decimal number(const char* sql) { return Decimal::fromVariant(db().scalar(QLatin1String(sql))); }
    // A sales issue to the member M1 of the scanned codes, saved or
    // approved; its number, empty when it failed.
    QString memberSale(const QStringList& scans, bool approve)
    {
        // Works on the bill logic directly, with no window, so the header values that a clerk
        // would pick are set on the document one by one. Messages go to the same ui as those of
        // the windows.
        bills::SalesBill sale(dm->main(), dm->state(), ui, bills::salesIssueBill());
        if (!sale.controller().newBill())
            return {};
        bills::BillDocument& d = sale.document();
        d.setValue(QStringLiteral("DWBM"), QStringLiteral("M1"));
        d.setValue(QStringLiteral("DWMC"), QStringLiteral("王会员"));
        d.setValue(QStringLiteral("BMBM"), QStringLiteral("01"));
        d.setValue(QStringLiteral("JBRBM"), QStringLiteral("101"));
        d.setValue(QStringLiteral("JSFSBM"), QStringLiteral("01"));
        // A refused code ends the helper with an empty number and no failure of its own, which is
        // why callers assert that the number is not empty.
        for (const QString& code : scans)
            if (!sale.scan(code))
                return {};
        // A bill that is only saved gets a number too; the approved one also moves stock and the
        // member's figures.
        const bool done = approve ? sale.controller().approve() : sale.controller().save();
        EXPECT_TRUE(done) << ui.lastText().toStdString();
        return done ? d.number() : QString();
    }
};

TEST_F(SalesBillsMenuTest, MemberBuysTwoPhonesAndACasePartCashPartCard)
{
    auto* w = openFromMenu<bills::TFormXS_XSD>("XS_XSD", "TFormXS_XSD");
    ASSERT_NE(w, nullptr);
    test::trigger(w, "tbADD");
    ASSERT_FALSE(w->billNumber().isEmpty());
    bills::BillDocument& doc = w->controller().document();
    EXPECT_FALSE(doc.text(QStringLiteral("DWBM")).isEmpty()); // a walk-in customer to start with
    // Setting the text from code does not count as leaving the box, so the exit handler is called
    // directly to look up the member and fill in the bill.
    w->header()->partner()->codeBox()->setText(QStringLiteral("M1"));
    w->header()->partner()->DBEdit_DWExit();
    ASSERT_EQ(doc.text(QStringLiteral("DWBM")), QStringLiteral("M1"));
    choose(w->header()->department(), QStringLiteral("01"));
    choose(w->header()->handler(), QStringLiteral("101"));
    // Method 04 has LX 9, the one for several accounts; the payment is then split through the
    // allocation button below.
    choose(w->header()->settlement(), QStringLiteral("04"));

    auto* scan = w->findChild<QLineEdit*>(QStringLiteral("Edit_CHKH"));
    ASSERT_NE(scan, nullptr);
    for (const char* code : {"IMEI0001", "IMEI0002", "CS"}) {
        scan->setText(QLatin1String(code));
        // The handler for Return is called directly. It empties the box when the code is accepted,
        // so text left behind means a refusal, and the last message is shown with it.
        w->Edit_CHKHReturn();
        EXPECT_TRUE(scan->text().isEmpty()) << code << " " << ui.lastText().toStdString();
    }
    // Two phones at 1500 and one case at 50: 3000 + 50 = 3050.
    EXPECT_EQ(Decimal::fromVariant(doc.value(QStringLiteral("ZHJ"))), Decimal(3050));

    // The allocation: 1000 in cash, 1000 from the card.
    bills::allocationDialog() = [](const PickerContext&, bills::SettlementAllocation& a) {
        for (int r = 0; r < a.lines().rowCount(); ++r) {
            // Rows are picked by LX, not by position, so their order does not matter; the method
            // with LX 9 gets no amount.
            const int type = a.lines().row(r).integer(QStringLiteral("LX"));
            if (type == 0 || type == 2)
                a.enterAmount(r, QStringLiteral("1000"));
        }
        a.finish();
    };
    w->findChild<QPushButton*>(QStringLiteral("btAssignJE"))->click();
    // Both parts count as received, 1000 + 1000, although one of them comes from the stored value.
    EXPECT_EQ(Decimal::fromVariant(doc.value(QStringLiteral("SK"))), Decimal(2000));
    shoot("menu-xsd-new.png");

    w->findChild<QPushButton*>(QStringLiteral("btOK"))->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过成功！"));
    EXPECT_EQ(stored("select SH from XSD_ZB"), QStringLiteral("T"));
    // The phones lie in two rows, one per serial, so the quantity is summed over both.
    EXPECT_EQ(number("select sum(KCSL) from KC_KCDTB where SPBM='PH'"), Decimal(0));
    EXPECT_EQ(number("select KCSL from KC_KCDTB where SPBM='CS'"), Decimal(9));
    // What was not paid stays owed by the member: 3050 - 2000 = 1050.
    EXPECT_EQ(number("select YINSYE from BM_WLDW where BM='M1'"), Decimal(1050));
    // Only the card part is taken from the stored value: 1500 - 1000 = 500.
    EXPECT_EQ(number("select CARD_YE from BM_WLDW where BM='M1'"), Decimal(500));
    // The points rule is not spelled out here: the bill must earn something, and the member, who
    // starts without points, must have the same number.
    const Decimal points = number("select BCJF from XSD_ZB");
    EXPECT_GT(points, Decimal());
    EXPECT_EQ(number("select LJJF from BM_WLDW where BM='M1'"), points);
    shoot("menu-xsd-approved.png");
    // Clears the shared hook, which would otherwise still answer for the dialog in tests run later
    // in this process.
    bills::allocationDialog() = {};
}

// An order with an advance: the stock column, the advance booked on
// approval, the request button enabled only then.
TEST_F(SalesBillsMenuTest, OrderWithAnAdvance)
{
    auto* w = openFromMenu<bills::TFormXS_DHD>("XS_DHD", "TFormXS_DHD");
    ASSERT_NE(w, nullptr);
    test::trigger(w, "tbADD");
    bills::BillDocument& doc = w->controller().document();
    w->header()->partner()->codeBox()->setText(QStringLiteral("M1"));
    w->header()->partner()->DBEdit_DWExit();
    choose(w->header()->department(), QStringLiteral("01"));
    choose(w->header()->handler(), QStringLiteral("101"));
    choose(w->header()->settlement(), QStringLiteral("01"));
    test::typeIntoCell(w->grid(), 0, "SPBM", QStringLiteral("CS"));
    test::typeIntoCell(w->grid(), 0, "SL", QStringLiteral("12"));
    // The line shows the 10 in stock although 12 are ordered, so an order may ask for more than
    // there is. Its amount still covers all twelve: 12 x 50 = 600.
    EXPECT_EQ(doc.lines().row(0).decimal(QStringLiteral("KCSL")), Decimal(10));
    EXPECT_EQ(Decimal::fromVariant(doc.value(QStringLiteral("ZHJ"))), Decimal(600));
    auto* generate = w->findChild<QPushButton*>(QStringLiteral("btGenerate"));
    ASSERT_NE(generate, nullptr);
    EXPECT_FALSE(generate->isEnabled());
    // The advance is typed before approval, because approval is what books it.
    w->findChild<QLineEdit*>(QStringLiteral("DBEdit_YS"))->setText(QStringLiteral("200"));
    shoot("menu-xdd-new.png");
    w->findChild<QPushButton*>(QStringLiteral("btOK"))->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过成功！"));
    // The advance is added to what the member already had: 1500 + 200 = 1700. The order keeps the
    // 200 in WJS as well.
    EXPECT_EQ(number("select YUSYE from BM_WLDW where BM='M1'"), Decimal(1700));
    EXPECT_EQ(number("select WJS from XDD_ZB"), Decimal(200));
    EXPECT_TRUE(generate->isEnabled());
}

// The order's sales history beside the lines: the customer's earlier sales
// of the current line's goods; another customer has none.
TEST_F(SalesBillsMenuTest, OrderShowsTheCustomersSalesOfTheGoods)
{
    // The earlier sale is saved but not approved, so this test also fixes that the history lists
    // unapproved bills.
    const QString saleNo = memberSale({QStringLiteral("CS")}, false);
    ASSERT_FALSE(saleNo.isEmpty());
    // A second customer without sales, so that the history has to change with the customer and not
    // just with the goods.
    test::addPartner(db(), QStringLiteral("C2"), QStringLiteral("新客户"), 2,
                     {{QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    auto* w = openFromMenu<bills::TFormXS_DHD>("XS_DHD", "TFormXS_DHD");
    ASSERT_NE(w, nullptr);
    test::trigger(w, "tbADD");
    fillPartnerHeader(w->header(), QStringLiteral("M1"));
    // The history depends on both the customer and the goods of the current line, so it can be
    // checked only after this entry.
    test::typeIntoCell(w->grid(), 0, "SPBM", QStringLiteral("CS"));
    DataGrid* history = w->historyGrid();
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->toolTip(), QStringLiteral("销售记录"));
    ASSERT_NE(history->recordSet(), nullptr);
    ASSERT_EQ(history->recordSet()->rowCount(), 1);
    EXPECT_EQ(history->recordSet()->row(0).text(QStringLiteral("ID")), saleNo);
    EXPECT_EQ(history->recordSet()->row(0).decimal(QStringLiteral("DJ")), Decimal(50));
    shoot("menu-xdd-history.png");

    // The line still holds CS; only the customer changes. Both a missing record set and an empty
    // one count as no history.
    fillPartnerHeader(w->header(), QStringLiteral("C2"));
    EXPECT_TRUE(history->recordSet() == nullptr || history->recordSet()->rowCount() == 0);
}

// One phone of an approved sale comes back: the sale's customer and lines
// copied, the other line removed, the serial typed; approval puts the phone
// back into stock and books what is owed to the member.
TEST_F(SalesBillsMenuTest, ReturnOnePhoneOfASale)
{
    const QString saleNo = memberSale({QStringLiteral("IMEI0001"), QStringLiteral("CS")}, true);
    ASSERT_FALSE(saleNo.isEmpty());
    const Decimal spent = number("select LJXF from BM_WLDW where BM='M1'");
    // One phone and one case, 1500 + 50. The return is checked against this starting figure at the
    // end.
    ASSERT_EQ(spent, Decimal(1550));

    auto* w = openFromMenu<bills::TFormXS_THD>("XS_THD", "TFormXS_THD");
    ASSERT_NE(w, nullptr);
    test::trigger(w, "tbADD");
    bills::BillDocument& doc = w->controller().document();
    ReferenceBillRequest asked;
    // Stands in for the window that picks a bill: it keeps the request for checking and answers
    // with the number of the sale made above.
    PickerWindows::global().referenceBill = [&](const PickerContext&, const ReferenceBillRequest& r) {
        asked = r;
        return std::optional<QString>(saleNo);
    };
    test::trigger(w, "tbCK");
    // The request must look among the sales issues; another header table would offer the wrong
    // kind of bill.
    EXPECT_EQ(asked.headerTable, QStringLiteral("XSD_ZB"));
    ASSERT_EQ(doc.lines().rowCount(), 2);
    EXPECT_EQ(doc.text(QStringLiteral("DWBM")), QStringLiteral("M1"));
    EXPECT_EQ(w->header()->partner()->codeBox()->text(), QStringLiteral("M1"));
    EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("DBEdit_DWMC"))->text(), QStringLiteral("王会员"));
    // Deletion works on the current line, so the second one is made current first. The lines
    // follow the scan order, so this removes the case and leaves the phone in row 0.
    doc.lines().setCurrentRow(1);
    test::trigger(w, "nvDelete");
    ASSERT_EQ(doc.lines().rowCount(), 1);
    test::typeIntoCell(w->grid(), 0, "CHKH", QStringLiteral("IMEI0001"));
    choose(w->header()->department(), QStringLiteral("01"));
    choose(w->header()->handler(), QStringLiteral("101"));
    choose(w->header()->settlement(), QStringLiteral("01"));
    // 1000 of the phone's 1500 is refunded now, which leaves 500 for the balance check after
    // approval.
    w->findChild<QLineEdit*>(QStringLiteral("DBEdit_XF"))->setText(QStringLiteral("1000"));
    shoot("menu-xtd-new.png");
    w->findChild<QPushButton*>(QStringLiteral("btOK"))->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过成功！"));
    EXPECT_EQ(number("select KCSL from KC_KCDTB where SPBM='PH' and CHKH='IMEI0001'"), Decimal(1));
    // The part of the refund not paid out is owed to the member: 1500 - 1000 = 500.
    EXPECT_EQ(number("select YINFYE from BM_WLDW where BM='M1'"), Decimal(500));
    // The returned phone is taken off the member's total spending: 1550 - 1500 leaves the 50 of
    // the case.
    EXPECT_EQ(number("select LJXF from BM_WLDW where BM='M1'"), Decimal(50));
    shoot("menu-xtd-approved.png");
}

// A clerk without the cost right returning goods sees the total, the amount
// due and the customer's balances as on the sales issue; only the cost and
// margin columns stay hidden, even when asked for.
TEST_F(SalesBillsMenuTest, ReturnWithoutCostRightShowsTotalAndAmountDue)
{
    // The right is taken away before the window opens, so the window is built without it.
    dm->state().hideCost = true;
    auto* w = openFromMenu<bills::TFormXS_THD>("XS_THD", "TFormXS_THD");
    ASSERT_NE(w, nullptr);
    test::trigger(w, "tbADD");
    w->header()->partner()->codeBox()->setText(QStringLiteral("M1"));
    w->header()->partner()->DBEdit_DWExit();
    test::typeIntoCell(w->grid(), 0, "SPBM", QStringLiteral("CS"));
    test::typeIntoCell(w->grid(), 0, "SL", QStringLiteral("2"));
    bills::BillDocument& doc = w->controller().document();
    ASSERT_EQ(Decimal::fromVariant(doc.value(QStringLiteral("ZHJ"))), Decimal(100));
    // Lets pending layout and repaint events run before visibility and label texts are checked.
    QApplication::processEvents();
    auto* total = w->findChild<QLabel*>(QStringLiteral("DBEdit12"));
    auto* due = w->findChild<QLabel*>(QStringLiteral("DBEdit13"));
    auto* advance = w->findChild<QLabel*>(QStringLiteral("stYUSYE"));
    ASSERT_TRUE(total && due && advance);
    EXPECT_TRUE(total->isVisible());
    EXPECT_TRUE(due->isVisible());
    EXPECT_EQ(total->text(), QStringLiteral("100.00"));
    EXPECT_EQ(due->text(), QStringLiteral("100.00"));
    EXPECT_TRUE(advance->isVisible());
    // Only the presence of a balance is checked here, not its amount.
    EXPECT_FALSE(advance->text().isEmpty());
    DataGrid* grid = w->grid();
    EXPECT_FALSE(grid->view()->isColumnHidden(grid->columnOf(QStringLiteral("JE"))));
    // Each cost column is asked for through the record set, as a changed layout would do, and must
    // stay hidden; the missing right outranks the column's own setting.
    for (const char* cost : {"CBJJ", "XSCB", "XSML"}) {
        doc.lines().setVisible(QLatin1String(cost), true);
        EXPECT_TRUE(grid->view()->isColumnHidden(grid->columnOf(QLatin1String(cost)))) << cost;
    }

    // The refund term (Ctrl+8) and the refund paid now (Alt+2) by keyboard.
    w->activateWindow();
    // Focus is only given to widgets of the active window, so the key presses and hasFocus()
    // checks below depend on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w->window()));
    grid->view()->setFocus();
    // The key goes to whichever widget has the focus, as on a real keyboard, so the shortcut is
    // tested from inside the grid and then, with Alt+2, from the term box.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_8, Qt::ControlModifier);
    auto* term = w->findChild<QComboBox*>(QStringLiteral("DBComboBox_QX"));
    ASSERT_NE(term, nullptr);
    EXPECT_TRUE(term->hasFocus());
    term->setCurrentIndex(term->findText(QStringLiteral("50")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_2, Qt::AltModifier);
    EXPECT_TRUE(w->findChild<QLineEdit*>(QStringLiteral("DBEdit_XF"))->hasFocus());
    choose(w->header()->department(), QStringLiteral("01"));
    choose(w->header()->handler(), QStringLiteral("101"));
    choose(w->header()->settlement(), QStringLiteral("01"));
    // Saved, not approved: the check is just that the chosen term of 50 reaches the stored header.
    w->tbSaveClick();
    EXPECT_EQ(number("select FKQX from XTD_ZB"), Decimal(50)) << ui.lastText().toStdString();
}

// The manager's sign-off from the sales issue window (Ctrl+J): the clerk
// types a discount and an amount in the dialog's grid (the line's price and
// amount follow, the footer sums them), picks the manager among the store's
// employees by part of the login name, is refused with a wrong password and
// signs with the right one; the bill stores the prices and QDR. A second
// sign-off left with 退出 stores nothing and leaves the window's bill as
// saved. With LANCHUAN_SHOT_DIR the dialog is saved at 1366x768 and
// 1024x768.
TEST_F(SalesBillsMenuTest, ManagerSignsOffALowerPriceFromTheSalesWindow)
{
    // Both login names contain "dz", so typing that part cannot settle on one person and the
    // picker has to be asked.
    for (const auto& [code, name, login] : {std::tuple{"901", "赵店长", "zhaodz"}, std::tuple{"902", "钱店长", "qiandz"}}) {
        db().insertRow(QStringLiteral("BM_YG"), {{QStringLiteral("BM"), QString::fromLatin1(code)},
                                                 {QStringLiteral("MC"), QString::fromUtf8(name)},
                                                 {QStringLiteral("DLMC"), QString::fromLatin1(login)},
                                                 {QStringLiteral("QY_FLAG"), QStringLiteral("T")},
                                                 {QStringLiteral("MRCK"), QStringLiteral("01")},
                                                 {QStringLiteral("QX_QT"), QStringLiteral("'SJTZ'")}});
        // The password goes through the program's own function instead of being inserted with the
        // row, so the sign-off can check it in the form it expects.
        setEmployeePassword(db(), QString::fromLatin1(code), QStringLiteral("8888"));
    }
    auto* w = openFromMenu<bills::TFormXS_XSD>("XS_XSD", "TFormXS_XSD");
    ASSERT_NE(w, nullptr);
    test::trigger(w, "tbADD");
    bills::BillDocument& doc = w->controller().document();
    choose(w->header()->department(), QStringLiteral("01"));
    choose(w->header()->handler(), QStringLiteral("101"));
    choose(w->header()->settlement(), QStringLiteral("01"));
    test::typeIntoCell(w->grid(), 0, "SPBM", QStringLiteral("CS"));
    test::typeIntoCell(w->grid(), 0, "SL", QStringLiteral("2"));
    ASSERT_EQ(doc.lines().row(0).decimal(QStringLiteral("JE")), Decimal(100));

    const QString shots = qEnvironmentVariable("LANCHUAN_SHOT_DIR");
    std::optional<EmployeeRequest> asked;
    // Stands in for the employee picker and answers with 901. The optional keeps "not asked" apart
    // from a request with empty fields.
    PickerWindows::global().employee = [&](const PickerContext&, const EmployeeRequest& r) {
        asked = r;
        return std::optional<EmployeeChoice>(EmployeeChoice{QStringLiteral("901"), QStringLiteral("赵店长"), {}});
    };
    bool stepRan = false;
    // Registered before Ctrl+J is pressed, because these steps run while that key press is still
    // being handled. An ASSERT inside leaves only this function, and stepRan shows that the steps
    // were started at all.
    test::whenShown<bills::TFormXS_QDYH>([&](bills::TFormXS_QDYH* d) {
        stepRan = true;
        DataGrid* grid = d->lines();
        // ZK is a percentage: 80 on a line of 2 x 50 gives 80.00.
        test::typeIntoCell(grid, 0, "ZK", QStringLiteral("80"));
        EXPECT_EQ(grid->footerText(QStringLiteral("JE")), QStringLiteral("80.00"));
        // The discount's up button: one percent more.
        const QModelIndex zk = grid->view()->model()->index(0, grid->columnOf(QStringLiteral("ZK")));
        grid->view()->setCurrentIndex(zk);
        // Opens the cell's editor the way the view does and fetches it with indexWidget(), since
        // the up key has to reach the spin box itself.
        grid->view()->edit(zk);
        auto* spin = qobject_cast<QAbstractSpinBox*>(grid->view()->indexWidget(zk));
        ASSERT_NE(spin, nullptr);
        QTest::keyClick(spin, Qt::Key_Up);
        // The value is still in the editor until it is committed; then 81 percent of 100 shows as
        // 81.00 in the footer.
        ASSERT_TRUE(grid->commitEditor());
        EXPECT_EQ(grid->footerText(QStringLiteral("JE")), QStringLiteral("81.00"));
        // 表栏[&B]: the dialog's own layout, stored under its name.
        bool setupShown = false;
        // A second dialog opens on top of the first, so its steps must be registered before the 表栏
        // action is triggered.
        test::whenShown<GridSetupDialog>([&](GridSetupDialog* g) {
            setupShown = true;
            RecordSet& rows = g->rows();
            // The column is looked up by field name because the order of the setup rows is not
            // fixed here. F in AllowDisplay hides it.
            for (int r = 0; r < rows.rowCount(); ++r)
                if (rows.row(r).text(QStringLiteral("FieldName")) == QLatin1String("PZMC"))
                    rows.setValue(r, QStringLiteral("AllowDisplay"), QStringLiteral("F"));
            EXPECT_TRUE(g->saveLayout());
            g->exitButton()->click();
        });
        test::trigger(d, "tbSZBL");
        EXPECT_TRUE(setupShown);
        // The setup window took the activation, so the sign-off window must be active again before
        // the focus checks and key presses that follow.
        d->activateWindow();
        EXPECT_TRUE(test::waitUntilActive(d));
        // The layout applies to the open grid at once, and the query below shows that it is also
        // stored under XS_QDYH, the dialog's own name.
        EXPECT_TRUE(grid->view()->isColumnHidden(grid->columnOf(QStringLiteral("PZMC"))));
        EXPECT_EQ(db().scalar(QStringLiteral("select AllowDisplay from GG_TB_GS where BBName='XS_QDYH' and "
                                             "DisplayName_Old='品种'")).toString(),
                  QStringLiteral("F"));
        // Typing the amount works backwards to the price: 70 for 2 pieces gives 35, and this
        // replaces the result of the 81 percent discount.
        test::typeIntoCell(grid, 0, "JE", QStringLiteral("70"));
        EXPECT_EQ(grid->footerText(QStringLiteral("JE")), QStringLiteral("70.00"));
        EXPECT_EQ(grid->footerText(QStringLiteral("SL")), QStringLiteral("2"));
        EXPECT_EQ(grid->recordSet()->row(0).decimal(QStringLiteral("DJ")), Decimal::fromString(QStringLiteral("35")));
        // Part of two login names: the picker chooses.
        auto* code = d->findChild<QLineEdit*>(QStringLiteral("Edit_UserCode"));
        QTest::keyClick(d, Qt::Key_F1);
        EXPECT_TRUE(code->hasFocus());
        QTest::keyClicks(code, QStringLiteral("dz"));
        // Leaving the box with Tab starts the search for the typed part of the name; the picked
        // employee's code then replaces "dz".
        QTest::keyClick(code, Qt::Key_Tab);
        ASSERT_TRUE(asked.has_value());
        EXPECT_EQ(asked->title, QStringLiteral("签单人"));
        EXPECT_EQ(asked->filterText, QStringLiteral("dz"));
        EXPECT_EQ(code->text(), QStringLiteral("901"));
        EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("Edit_UserName"))->text(), QStringLiteral("赵店长"));
        auto* password = d->findChild<QLineEdit*>(QStringLiteral("Edit_Password"));
        // A wrong password on purpose, to see the refusal before the right one is typed.
        QTest::keyClicks(password, QStringLiteral("1234"));
        if (!shots.isEmpty()) {
            for (const QSize size : {QSize(1366, 768), QSize(1024, 768)}) {
                d->resize(size);
                QApplication::processEvents();
                d->grab().save(QDir(shots).filePath(QStringLiteral("sign-off-%1x%2.png").arg(size.width()).arg(size.height())));
            }
        }
        d->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
        EXPECT_EQ(ui.lastText(), QStringLiteral("密码错,请重新填写！"));
        EXPECT_TRUE(d->isVisible());
        // The bill is already in the database at this point, at its old price of 50, although the
        // test has not saved it. The refused sign-off must not have touched that row.
        EXPECT_EQ(number("select DJ from XSD_MX"), Decimal(50));
        // The box is emptied first, otherwise the right password would be typed after the wrong
        // one.
        password->clear();
        QTest::keyClicks(password, QStringLiteral("8888"));
        d->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
        EXPECT_FALSE(d->isVisible());
    });
    // The dialog's steps run inside this key press, so the database can be checked on the next
    // lines.
    QTest::keyClick(w->grid()->view(), Qt::Key_J, Qt::ControlModifier);
    ASSERT_TRUE(stepRan);
    EXPECT_EQ(number("select DJ from XSD_MX"), Decimal(35));
    EXPECT_EQ(number("select JE from XSD_MX"), Decimal(70));
    EXPECT_EQ(stored("select QDR from XSD_ZB"), QStringLiteral("赵店长"));
    // The window's own line must show the signed price too, not just the stored one.
    EXPECT_EQ(doc.lines().row(0).decimal(QStringLiteral("DJ")), Decimal(35));

    // 退出 after a change: nothing stored, the window's bill as saved.
    stepRan = false;
    test::whenShown<bills::TFormXS_QDYH>([&](bills::TFormXS_QDYH* d) {
        stepRan = true;
        test::typeIntoCell(d->lines(), 0, "ZK", QStringLiteral("50"));
        // The dialog works on the window's own document, so the change shows there before signing.
        // The percentage applies to the original 50, not to the signed 35: 50 percent gives 25.
        EXPECT_EQ(doc.lines().row(0).decimal(QStringLiteral("DJ")), Decimal(25));
        d->findChild<QPushButton*>(QStringLiteral("BitBtn2"))->click();
    });
    QTest::keyClick(w->grid()->view(), Qt::Key_J, Qt::ControlModifier);
    ASSERT_TRUE(stepRan);
    EXPECT_EQ(number("select DJ from XSD_MX"), Decimal(35));
    // Leaving the dialog has to undo the 25 seen above, both in the line and as a pending change,
    // or a later save would store a price that nobody signed.
    EXPECT_EQ(doc.lines().row(0).decimal(QStringLiteral("DJ")), Decimal(35));
    EXPECT_FALSE(doc.hasPendingChanges());
}

// A member with stored value typed into the sales issue's customer box
// switches the bill to the stored-value method.
TEST_F(SalesBillsMenuTest, MemberWithStoredValueGetsTheCardMethod)
{
    auto* w = openFromMenu<bills::TFormXS_XSD>("XS_XSD", "TFormXS_XSD");
    ASSERT_NE(w, nullptr);
    test::trigger(w, "tbADD");
    // Starts from cash, so the switch to 03 checked below can only come from entering the member.
    choose(w->header()->settlement(), QStringLiteral("01"));
    QLineEdit* code = w->header()->partner()->codeBox();
    code->setFocus();
    // A new bill already holds a walk-in customer's code; selecting it makes the typed code
    // replace it.
    code->selectAll();
    QTest::keyClicks(code, QStringLiteral("M1"));
    QTest::keyClick(code, Qt::Key_Return);
    // The document and the box are checked separately, because the method must change in the bill
    // and be shown as well.
    EXPECT_EQ(w->controller().document().text(QStringLiteral("JSFSBM")), QStringLiteral("03"));
    EXPECT_EQ(w->header()->settlement()->currentData().toString(), QStringLiteral("03"));
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("stYUSYE"))->text(), QStringLiteral("1500.00"));
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("lbYUSYE"))->text(), QStringLiteral("预收："));
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("stYUSYE"))->toolTip(), QStringLiteral("预收余额"));
    // findChild() gives null when no such label exists: this window has a label for the advance
    // balance but none under this name.
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("stYUFYE")), nullptr);
}

// A wholesale sale chosen in the sale-type box stays wholesale at the
// wholesale price through its save and its approval, in the sales issue,
// the sales order and the sales return windows.
TEST_F(SalesBillsMenuTest, WholesaleStaysWholesaleThroughSaveAndApproval)
{
    // With a wholesale price of 40 beside the retail 50, the price on the line shows which sale
    // type was applied.
    db().exec(QStringLiteral("update BM_SP set PFJ=40 where BM='CS'"));
    test::addPartner(db(), QStringLiteral("C1"), QStringLiteral("批发客户"), 2,
                     {{QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    const QString wholesale = QStringLiteral("批发");
    // A generic function because the three window classes share these member names. An ASSERT
    // inside ends the run for one window only, and the next window is still tested.
    const auto sell = [&](auto* w, const char* table) {
        SCOPED_TRACE(table);
        ASSERT_NE(w, nullptr);
        test::trigger(w, "tbADD");
        bills::BillDocument& doc = w->controller().document();
        fillPartnerHeader(w->header(), QStringLiteral("C1"));
        choose(w->header()->settlement(), QStringLiteral("01"));
        // The goods are entered before the sale type is picked, so the wholesale price has to
        // reach a line that already exists.
        test::typeIntoCell(w->grid(), 0, "SPBM", QStringLiteral("CS"));
        auto* type = w->template findChild<QComboBox*>(QStringLiteral("DBComboBox_LX"));
        ASSERT_NE(type, nullptr);
        ASSERT_TRUE(type->isEnabled());
        type->setCurrentIndex(type->findText(wholesale));
        // Saved first and approved afterwards, since either step could put the type or the price
        // back.
        w->tbSaveClick();
        EXPECT_EQ(type->currentText(), wholesale);
        EXPECT_EQ(doc.lines().row(0).decimal(QStringLiteral("DJ")), Decimal(40));
        w->template findChild<QPushButton*>(QStringLiteral("btOK"))->click();
        EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过成功！"));
        const auto value = [&](const char* sql) {
            // A table name cannot be a bound parameter, so it is filled into the text, while the
            // bill number is bound. The number limits the check to this window's bill.
            return db().scalar(QString::fromLatin1(sql).arg(QLatin1String(table)), {doc.number()});
        };
        EXPECT_EQ(value("select LX from %1_ZB where ID=?").toString(), wholesale);
        EXPECT_EQ(value("select SH from %1_ZB where ID=?").toString(), QStringLiteral("T"));
        EXPECT_EQ(Decimal::fromVariant(value("select DJ from %1_MX where ID=?")), Decimal(40));
    };
    // The prefix selects the window's own pair of tables, for example XSD_ZB for the header and
    // XSD_MX for the lines.
    sell(openFromMenu<bills::TFormXS_XSD>("XS_XSD", "TFormXS_XSD"), "XSD");
    sell(openFromMenu<bills::TFormXS_DHD>("XS_DHD", "TFormXS_DHD"), "XDD");
    sell(openFromMenu<bills::TFormXS_THD>("XS_THD", "TFormXS_THD"), "XTD");
}

// The sale type picked with the keyboard is the bill's at once: a settlement
// method chosen afterwards (the header shown again) leaves it, the save
// stores it and the bill read back shows it.
TEST_F(SalesBillsMenuTest, PickedSaleTypeSurvivesLaterChoicesTheSaveAndAReload)
{
    test::addPartner(db(), QStringLiteral("C1"), QStringLiteral("批发客户"), 2,
                     {{QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    const QString wholesale = QStringLiteral("批发");
    auto* w = openFromMenu<bills::TFormXS_XSD>("XS_XSD", "TFormXS_XSD");
    ASSERT_NE(w, nullptr);
    test::trigger(w, "tbADD");
    fillPartnerHeader(w->header(), QStringLiteral("C1"));
    auto* type = w->findChild<QComboBox*>(QStringLiteral("DBComboBox_LX"));
    ASSERT_NE(type, nullptr);
    // The new bill has to start as retail, or the key press below would not show a change.
    ASSERT_EQ(type->currentText(), QStringLiteral("零售"));
    type->setFocus();
    // Wholesale stands just above retail in the list, so one press of the up key reaches it.
    QTest::keyClick(type, Qt::Key_Up);
    ASSERT_EQ(type->currentText(), wholesale);
    // The document must follow the key press itself, before the box loses the focus or the bill is
    // saved.
    EXPECT_EQ(w->controller().document().text(QStringLiteral("LX")), wholesale);
    // Each choice shows the header again from the document, which would put the box back to retail
    // if the pick had stayed in the box alone.
    choose(w->header()->settlement(), QStringLiteral("01"));
    choose(w->header()->department(), QStringLiteral("01"));
    EXPECT_EQ(type->currentText(), wholesale);
    test::typeIntoCell(w->grid(), 0, "SPBM", QStringLiteral("CS"));
    w->tbSaveClick();
    // This local name hides the fixture's number() helper for the rest of the test, so the query
    // below goes to the database directly.
    const QString number = w->billNumber();
    EXPECT_EQ(db().scalar(QStringLiteral("select LX from XSD_ZB where ID=?"), {number}).toString(), wholesale);

    // Read back from the database after a retail bill was shown.
    test::trigger(w, "tbADD");
    type->setCurrentIndex(type->findText(QStringLiteral("零售")));
    // The answers are prepared before loadBill(), which asks about the unsaved bill while it runs.
    ui.answerYes(2); // drop the new bill
    w->loadBill(number);
    ASSERT_EQ(w->billNumber(), number);
    EXPECT_EQ(type->currentText(), wholesale);
    EXPECT_EQ(w->controller().document().text(QStringLiteral("LX")), wholesale);
}

// Totals the program sets (a line scanned in) show in their boxes at once,
// with no window function asked to show the header.
TEST_F(SalesBillsMenuTest, TotalsOfAScannedLineShowAtOnce)
{
    auto* w = openFromMenu<bills::TFormXS_XSD>("XS_XSD", "TFormXS_XSD");
    ASSERT_NE(w, nullptr);
    test::trigger(w, "tbADD");
    choose(w->header()->settlement(), QStringLiteral("01"));
    bills::BillDocument& doc = w->controller().document();
    // A new bill may or may not begin with a blank line; the first line is used if there is one,
    // so that no blank line is left above the goods.
    const int row = doc.lines().rowCount() > 0 ? 0 : doc.lines().appendRow();
    // Goods and quantity are set through the bill logic and the record set, not the grid, so the
    // boxes must follow the document alone: 2 x 50 = 100.00.
    ASSERT_TRUE(w->sales().enterGoods(row, QStringLiteral("CS")));
    doc.lines().setText(row, QStringLiteral("SL"), QStringLiteral("2"));
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("DBEdit12"))->text(), QStringLiteral("100.00"));
    EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("DBEdit_YS"))->text(), QStringLiteral("100.00"));
    // The amount received typed, then a program-set reduction: the box shows
    // the typed amount and the change follows.
    auto* received = w->findChild<QLineEdit*>(QStringLiteral("DBEdit_SK"));
    received->setFocus();
    QTest::keyClicks(received, QStringLiteral("150"));
    // The amount reaches the document while it is being typed, with the focus still in the box,
    // and the change follows: 150 - 100 = 50.
    EXPECT_EQ(Decimal::fromVariant(doc.value(QStringLiteral("SK"))), Decimal(150));
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("DBEdit15"))->text(), QStringLiteral("50.00"));
    // The box being typed in keeps the text as entered; rewriting it as 150.00 would disturb the
    // typing.
    EXPECT_EQ(received->text(), QStringLiteral("150"));
    doc.setValue(QStringLiteral("TJE"), QVariant::fromValue(Decimal(10)));
    EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("DBEdit_TJ"))->text(), QStringLiteral("10.00"));
    // The reduction lowers the amount due, 100 - 10 = 90, and both boxes show it although only the
    // document was changed.
    EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("DBEdit_YS"))->text(), QStringLiteral("90.00"));
}

} // namespace
