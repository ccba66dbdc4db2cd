// The front-desk return as its menu item 前台退货 opens it, driven by keys:
// a member's sale at the till (a phone and two cases) is copied with
// 参考 (Alt+K), the phone line deleted (Ctrl+Delete), one case kept by
// typing its quantity, the refund box proposed in full (Alt+2), Enter to the
// approve button and Space to approve; then the stock, the member's
// consumption and points, the return's lines and its receipt (printed after
// the approval by 审核通过后打印单据) are checked. The window
// opened on a stored bill (the shift's bill list) shows that bill. With
// LANCHUAN_SHOT_DIR set the window is saved at 1366x768 and 1024x768.
#include "FocusKeys.h"
#include "UntouchedTillBill.h"
#include "bills/BillController.h"
#include "bills/SettleFixture.h"
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/forms/DataGrid.h"
#include "frontdesk/PosSale.h"
#include "frontdesk/forms/FrontDeskWindows.h"
#include "frontdesk/forms/XS_THD_POSForm.h"
#include "platform/GbkCodec.h"
#include "platform/IniFile.h"
#include "shell/BillMenuTest.h"
#include "support/GridInput.h"
#include "support/ModalSteps.h"
#include "support/SeedRows.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace lc;
using namespace lc::bills;
using namespace lc::frontdesk;
using lc::test::dv;

using namespace lc::test::focuskeys;

namespace {

class PosReturnWindowTest : public test::BillMenuTest {
protected:
    void SetUp() override
    {
        BillMenuTest::SetUp();
        db::Database& d = db();
        for (const char* t : {"BM_CK", "BM_YS", "BM_SP", "KC_KCDTB", "BM_WLDW", "HY_CARD"})
            d.exec(QStringLiteral("delete from ") + QString::fromLatin1(t));
        test::seedSettlementMethods(d);
        test::addWarehouse(d, QStringLiteral("01"), QStringLiteral("总店"));
        test::addColour(d, QStringLiteral("01"), QStringLiteral("黑色"));
        test::addGoods(d, QStringLiteral("PH"), QStringLiteral("智能手机"),
                       {{QStringLiteral("SXBM"), QStringLiteral("S")}, {QStringLiteral("LSJ"), dv("1500")},
                        {QStringLiteral("JLDW"), QStringLiteral("台")}});
        test::addGoods(d, QStringLiteral("CS"), QStringLiteral("手机保护套"),
                       {{QStringLiteral("SXBM"), QStringLiteral("P")}, {QStringLiteral("LSJ"), dv("50")},
                        {QStringLiteral("JLDW"), QStringLiteral("个")}, {QStringLiteral("TM"), QStringLiteral("6901234567890")}});
        stock("PH", "860000000000001", "1", "1000");
        stock("CS", "", "10", "200");
        test::addPartner(d, QStringLiteral("M1"), QStringLiteral("会员甲"), 3,
                         {{QStringLiteral("SYJG"), QStringLiteral("零售价")}, {QStringLiteral("SYZK"), dv("100")},
                          {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
        LoginState& s = dm->state();
        s.defaultWarehouse = QStringLiteral("01");
        s.defaultSettlement = QStringLiteral("01");
        s.defaultCustomer.clear();
        s.pointsPerYuan = Decimal(100);
        s.amountPerPoint = Decimal(1);
        s.pointsDecimals = 0;
        s.companyName = QStringLiteral("测试商店");
        // The receipt goes to a file standing in for the printer port.
        s.portDevices.lpt[0] = m_dir.filePath(QStringLiteral("lp0"));
        QFile port(s.portDevices.lpt[0]);
        port.open(QIODevice::WriteOnly);
        frontdesk::registerFrontDeskWindows(windows);
    }
    void TearDown() override { PickerWindows::global().clear(); }

    void stock(const char* goods, const char* serial, const char* qty, const char* amount)
    {
        db().insertRow(QStringLiteral("KC_KCDTB"),
                       {{QStringLiteral("CKBM"), QStringLiteral("01")}, {QStringLiteral("SPBM"), QString::fromLatin1(goods)},
                        {QStringLiteral("YSBM"), QStringLiteral("01")}, {QStringLiteral("YSMC"), QStringLiteral("黑色")},
                        {QStringLiteral("CHKH"), QString::fromLatin1(serial)}, {QStringLiteral("KCSL"), dv(qty)},
                        {QStringLiteral("KCJE"), dv(amount)},
                        {QStringLiteral("CBJJ"), QVariant::fromValue(Decimal::divide(lc::test::dec(amount),
                                                                                     lc::test::dec(qty), 4))}});
    }
    db::Database& db() { return set->db(); }
    Decimal scalar(const QString& sql, const db::Params& p = {}) { return Decimal::fromVariant(db().scalar(sql, p)); }

    // A member's sale at the till: a phone and two cases, paid in cash.
    QString sell()
    {
        PosSale sale(db(), dm->state(), ui);
        EXPECT_TRUE(sale.startNext());
        EXPECT_EQ(sale.enterCustomer(QStringLiteral("M1"), false), PartnerOutcome::Taken);
        sale.scan(QStringLiteral("860000000000001"));
        sale.scan(QStringLiteral("6901234567890"));
        sale.scan(QStringLiteral("+2"));
        sale.receivedEntered();
        const QString id = sale.document().number();
        EXPECT_TRUE(sale.settle()) << ui.lastText().toStdString();
        return id;
    }


    QTemporaryDir m_dir;
};

TEST_F(PosReturnWindowTest, ReturnsOneItemOfACopiedSaleByKeyboard)
{
    const QString saleId = sell();
    ASSERT_EQ(scalar(QStringLiteral("select KCSL from KC_KCDTB where SPBM='CS'")), Decimal(8));
    const Decimal spent = scalar(QStringLiteral("select LJXF from BM_WLDW where BM='M1'"));
    const Decimal points = scalar(QStringLiteral("select LJJF from BM_WLDW where BM='M1'"));
    ASSERT_EQ(spent, Decimal(1600));
    PickerWindows::global().referenceBill = [saleId](const PickerContext&, const ReferenceBillRequest& r)
        -> std::optional<QString> {
        EXPECT_EQ(r.headerTable, QStringLiteral("XSD_ZB"));
        return saleId;
    };
    showMain(1366, 768);
    bool ran = false;
    QString billNo;
    test::whenShown<QDialog>([&](QDialog* frame) {
        auto* w = frame->findChild<TFormXS_THD_POS*>();
        ASSERT_NE(w, nullptr);
        ran = true;
        frame->showNormal();
        frame->resize(1366, 768);
        QApplication::processEvents();
        BillDocument& doc = w->controller().document();
        ASSERT_TRUE(doc.isOpen()) << ui.lastText().toStdString();
        billNo = doc.number();
        EXPECT_TRUE(w->windowTitle().endsWith(QStringLiteral("专用")));
        for (const char* name : {"Edit_ID", "Edit_RQ", "DBEdit_BZ", "DBEdit_DW", "btTS", "DBEdit_JBR", "btYG",
                                 "DBLookupComboboxEh_CK", "DBEdit12", "DBEdit_TJ", "DBEdit13", "DBEdit_XF",
                                 "DBLookupComboboxEh_JSFS", "btAssignJE", "btOK", "btPrint", "btExit",
                                 "CheckBox_Print", "Memo_Message"})
            EXPECT_NE(w->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
        EXPECT_EQ(w->findChild<QPushButton*>(QStringLiteral("btOK"))->text(), QStringLiteral("审核(&T)"));
        EXPECT_EQ(doc.text(QStringLiteral("JBRBM")), dm->state().operatorCode);
        // 参考 (Alt+K): the member's sale copied, the phone line first.
        key(Qt::Key_K, Qt::AltModifier);
        ASSERT_EQ(doc.lines().rowCount(), 2) << ui.lastText().toStdString();
        EXPECT_EQ(doc.text(QStringLiteral("DWBM")), QStringLiteral("M1"));
        EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("DBEdit_DW"))->text(), QStringLiteral("M1"));
        EXPECT_EQ(Decimal::fromVariant(doc.value(QStringLiteral("YJS"))), Decimal(1600));
        shootWindow(frame, "pos-return-1366x768.png");
        frame->resize(1024, 768);
        shootWindow(frame, "pos-return-1024x768.png");
        frame->resize(1366, 768);
        // Ctrl+Delete on the phone line; one case of the two.
        DataGrid* grid = w->grid();
        doc.lines().setCurrentRow(0);
        grid->view()->setFocus();
        key(Qt::Key_Delete, Qt::ControlModifier);
        ASSERT_EQ(doc.lines().rowCount(), 1);
        EXPECT_EQ(doc.lines().row(0).text(QStringLiteral("SPBM")), QStringLiteral("CS"));
        test::typeIntoCell(grid, 0, QStringLiteral("SL"), QStringLiteral("1"));
        EXPECT_EQ(Decimal::fromVariant(doc.value(QStringLiteral("YJS"))), Decimal(50));
        // 审核通过后打印单据 on: the receipt follows the approval.
        w->findChild<QCheckBox*>(QStringLiteral("CheckBox_Print"))->setChecked(true);
        // Alt+2: the refund box, the amount owed proposed; Enter to 审核, Space.
        key(Qt::Key_2, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("DBEdit_XF"));
        EXPECT_EQ(Decimal::fromVariant(doc.value(QStringLiteral("XJS"))), Decimal(50));
        key(Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("btOK"));
        key(Qt::Key_Space);
        EXPECT_TRUE(ui.showed(QStringLiteral("审核成功！"))) << ui.lastText().toStdString();
        EXPECT_NE(doc.number(), billNo); // the next return is ready
        ui.answerYes(); // leaving the new bill, should it ask
        key(Qt::Key_Escape);
    });
    QAction* action = main->menuAction(QStringLiteral("FZ_TH"));
    ASSERT_NE(action, nullptr);
    ASSERT_EQ(action->text(), QStringLiteral("前台退货(&T)"));
    ASSERT_TRUE(action->isEnabled());
    action->trigger();
    ASSERT_TRUE(ran);

    EXPECT_EQ(db().scalar(QStringLiteral("select SH from XTD_ZB where ID=?"), {billNo}).toString(), QStringLiteral("T"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from XTD_MX where ID=?"), {billNo}), Decimal(1));
    EXPECT_EQ(scalar(QStringLiteral("select XSCB from XTD_MX where ID=?"), {billNo}), Decimal(20));
    EXPECT_EQ(scalar(QStringLiteral("select sum(JSJE) from XTD_JS where ID=?"), {billNo}), Decimal(50));
    EXPECT_EQ(scalar(QStringLiteral("select KCSL from KC_KCDTB where SPBM='CS'")), Decimal(9));
    EXPECT_EQ(scalar(QStringLiteral("select KCJE from KC_KCDTB where SPBM='CS'")), Decimal(180));
    EXPECT_EQ(scalar(QStringLiteral("select KCSL from KC_KCDTB where SPBM='PH'")), Decimal());
    EXPECT_EQ(scalar(QStringLiteral("select LJXF from BM_WLDW where BM='M1'")), spent - Decimal(50));
    EXPECT_EQ(scalar(QStringLiteral("select LJJF from BM_WLDW where BM='M1'")), points - Decimal(50));
    EXPECT_EQ(scalar(QStringLiteral("select YINFYE from BM_WLDW where BM='M1'")), Decimal());
    // The receipt of the return, and the print box remembered for the station.
    QFile receipt(m_dir.filePath(QStringLiteral("lp0")));
    ASSERT_TRUE(receipt.open(QIODevice::ReadOnly));
    const QString text = fromGbk(receipt.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("退 货 小 票"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("单号：") + billNo));
    EXPECT_TRUE(text.contains(QStringLiteral("手机保护套")));
    EXPECT_TRUE(text.contains(QStringLiteral("会员甲")));
    EXPECT_TRUE(dm->defaultIni().readBool(QStringLiteral("XTD_POS"), QStringLiteral("PrintDJ"), false));
}

// Opened on a stored bill (as the shift's bill list opens it) the window
// shows that bill; an approved one is read-only.
TEST_F(PosReturnWindowTest, OpensOnTheBillItIsGiven)
{
    QString id;
    {
        PosReturn r(db(), dm->state(), ui);
        ASSERT_TRUE(r.startNext());
        ASSERT_EQ(r.enterCustomer(QStringLiteral("M1"), false), PartnerOutcome::Taken);
        ASSERT_TRUE(r.document().lines().setText(0, QStringLiteral("SPBM"), QStringLiteral("CS")));
        r.refundEntered();
        id = r.document().number();
        ASSERT_TRUE(r.approve()) << ui.lastText().toStdString();
    }
    showMain(1366, 768);
    bool ran = false;
    test::whenShown<QDialog>([&](QDialog* frame) {
        auto* w = frame->findChild<TFormXS_THD_POS*>();
        ASSERT_NE(w, nullptr);
        ran = true;
        QApplication::processEvents();
        BillDocument& doc = w->controller().document();
        EXPECT_EQ(doc.number(), id);
        EXPECT_TRUE(doc.isApproved());
        EXPECT_FALSE(w->findChild<QPushButton*>(QStringLiteral("btOK"))->isEnabled());
        EXPECT_FALSE(w->findChild<QLineEdit*>(QStringLiteral("DBEdit_XF"))->isEnabled());
        EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("DBEdit_DW"))->text(), QStringLiteral("M1"));
        w->findChild<QPushButton*>(QStringLiteral("btExit"))->click();
    });
    EXPECT_TRUE(openPosReturnForBill(*dm, ui, main.get(), id));
    ASSERT_TRUE(ran);
}


// Without automatic numbering the number box starts empty and editable; a
// typed number starts a return with the counter's defaults.
TEST_F(PosReturnWindowTest, TypedNumberStartsAReturn)
{
    dm->defaultIni().writeBool(QStringLiteral("POS"), QStringLiteral("DH"), false);
    showMain(1366, 768);
    bool ran = false;
    test::whenShown<QDialog>([&](QDialog* frame) {
        auto* w = frame->findChild<TFormXS_THD_POS*>();
        ASSERT_NE(w, nullptr);
        ran = true;
        QApplication::processEvents();
        BillDocument& doc = w->controller().document();
        EXPECT_FALSE(doc.isOpen());
        auto* number = w->findChild<QComboBox*>(QStringLiteral("Edit_ID"));
        ASSERT_NE(number, nullptr);
        EXPECT_FALSE(number->lineEdit()->isReadOnly());
        EXPECT_TRUE(number->lineEdit()->text().isEmpty());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("240312000000088"));
        key(Qt::Key_Return);
        ASSERT_TRUE(doc.isOpen()) << ui.lastText().toStdString();
        EXPECT_TRUE(doc.isNew());
        EXPECT_EQ(doc.number(), QStringLiteral("240312000000088"));
        EXPECT_EQ(doc.text(QStringLiteral("JBRBM")), dm->state().operatorCode);
        EXPECT_EQ(doc.text(QStringLiteral("LX")), QStringLiteral("零售"));
        ui.answerYes();
        key(Qt::Key_Escape);
    });
    main->menuAction(QStringLiteral("FZ_TH"))->trigger();
    ASSERT_TRUE(ran);
}

// A new bill nothing was typed into closes on 退出 and on Esc without the
// unsaved question; with a remark typed Esc asks, and No keeps the window.
TEST_F(PosReturnWindowTest, UntouchedNewBillClosesWithoutAsking)
{
    showMain(1366, 768);
    test::untouchedNewBillClosesWithoutAsking<TFormXS_THD_POS>(ui, main->menuAction(QStringLiteral("FZ_TH")));
}

} // namespace
