// The till as its menu item 前台销售 opens it, driven by keys only: a member
// typed into the customer box, a phone scanned by its IMEI and a case by its
// barcode, the split method scanned, cash and bank card typed into the
// allocation, F12 to settle; then stock, receivable, points, settlement lines
// and the receipt printed after the commit are checked. With
// LANCHUAN_SHOT_DIR set the window is saved at 1366x768 and 1024x768.
#include "FocusKeys.h"
#include "UntouchedTillBill.h"
#include "accountset/DemoSet.h"
#include "bills/BillController.h"
#include "bills/SettleFixture.h"
#include "bills/forms/AssignJEForm.h"
#include "core/HelpPages.h"
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/RecordSetModel.h"
#include "core/Registry.h"
#include "core/ServerClock.h"
#include "core/Settings.h"
#include "core/forms/DataGrid.h"
#include "frontdesk/forms/FrontDeskWindows.h"
#include "frontdesk/forms/XS_TDForm.h"
#include "frontdesk/forms/XS_XSD_POSForm.h"
#include "masterdata/forms/ChoiceForms.h"
#include "masterdata/forms/ChoiceSPForm.h"
#include "platform/GbkCodec.h"
#include "bills/forms/MemberBillForms.h"
#include "reports/forms/MemberForms.h"
#include "platform/IniFile.h"
#include "shell/AdminWindows.h"
#include "shell/BillMenuTest.h"
#include "support/GridInput.h"
#include "support/ModalSteps.h"
#include "support/SeedRows.h"

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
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

// Alt+2, the money received typed, F12 settles (the next bill comes), and
// Esc closes the till (Yes, should it ask about the new bill).
void settleWithCash(BillDocument& doc, const QString& billNo, const char* received, test::ScriptedInteraction& ui)
{
    key(Qt::Key_2, Qt::AltModifier);
    ASSERT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("DBEdit_SK"));
    key(Qt::Key_A, Qt::ControlModifier);
    type(QLatin1String(received));
    key(Qt::Key_Return);
    key(Qt::Key_F12);
    EXPECT_NE(doc.number(), billNo) << ui.texts().join(u'|').toStdString();
    ui.answerYes();
    key(Qt::Key_Escape);
}

class PosWindowTest : public test::BillMenuTest {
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
                        {QStringLiteral("JLDW"), QStringLiteral("台")}, {QStringLiteral("BXQX"), 12}});
        test::addGoods(d, QStringLiteral("CS"), QStringLiteral("手机保护套"),
                       {{QStringLiteral("SXBM"), QStringLiteral("P")}, {QStringLiteral("LSJ"), dv("50")},
                        {QStringLiteral("JLDW"), QStringLiteral("个")}, {QStringLiteral("TM"), QStringLiteral("6901234567890")}});
        stock("PH", "860000000000001", "1", "1000");
        stock("PH", "860000000000002", "1", "1000");
        stock("CS", "", "10", "200");
        test::addPartner(d, QStringLiteral("M1"), QStringLiteral("会员甲"), 3,
                         {{QStringLiteral("SYJG"), QStringLiteral("零售价")}, {QStringLiteral("SYZK"), dv("100")},
                          {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
        LoginState& s = dm->state();
        s.defaultWarehouse = QStringLiteral("01");
        s.defaultSettlement = QStringLiteral("01");
        s.defaultCustomer.clear();
        s.pointsPerYuan = Decimal(100);
        s.companyName = QStringLiteral("测试商店");
        // The shop's advertising word and announcement for the title and message.
        saveAnnouncement(d, QStringLiteral("今日手机壳八折"));
        d.exec(QStringLiteral("update GG_XTBL set Adv_Word=?, Adv_FontSize=?, Adv_FontColor=?"),
               {QStringLiteral("诚信经营"), 14, QStringLiteral("clRed")});
        // The receipt goes to a file standing in for the printer port.
        s.portDevices.lpt[0] = m_dir.filePath(QStringLiteral("lp0"));
        dm->defaultIni().writeBool(QStringLiteral("POS"), QStringLiteral("DY"), true);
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


    QTemporaryDir m_dir;
};

TEST_F(PosWindowTest, SellsTwoItemsToAMemberWithCashAndCardByKeyboard)
{
    showMain(1366, 768);
    bool ran = false;
    QString billNo;
    test::whenShown<QDialog>([&](QDialog* frame) {
        auto* w = frame->findChild<TFormXS_XSD_POS*>();
        ASSERT_NE(w, nullptr);
        ran = true;
        frame->showNormal();
        frame->resize(1366, 768);
        QApplication::processEvents();
        BillDocument& doc = w->controller().document();
        ASSERT_TRUE(doc.isOpen());
        billNo = doc.number();
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("Edit_CHKH"));
        for (const char* name : {"Edit_ID", "Edit_RQ", "DBEdit_BZ"})
            EXPECT_NE(w->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
        // The caption is the program's own (title, version, company) for this shop only.
        EXPECT_TRUE(w->windowTitle().contains(QStringLiteral(" Ver24.0312 － "))) << w->windowTitle().toStdString();
        EXPECT_TRUE(w->windowTitle().endsWith(QStringLiteral("专用"))) << w->windowTitle().toStdString();
        // The title panel carries the advertising word in its colour; the announcement beside the money.
        auto* title = w->findChild<QLabel*>(QStringLiteral("lbTitle"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), QStringLiteral(" - 诚信经营"));
        EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor(Qt::red));
        auto* memo = w->findChild<QPlainTextEdit*>(QStringLiteral("Memo_Message"));
        ASSERT_NE(memo, nullptr);
        EXPECT_EQ(memo->toPlainText(), QStringLiteral("今日手机壳八折"));
        EXPECT_TRUE(memo->isVisible());
        // Ctrl+3: the customer box; the member typed.
        key(Qt::Key_3, Qt::ControlModifier);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("DBEdit_DW"));
        type(QStringLiteral("M1"));
        key(Qt::Key_Return);
        EXPECT_EQ(doc.text(QStringLiteral("DWBM")), QStringLiteral("M1"));
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("Edit_CHKH"));
        // The phone by its IMEI, the case by its barcode.
        type(QStringLiteral("860000000000001"));
        key(Qt::Key_Return);
        type(QStringLiteral("6901234567890"));
        key(Qt::Key_Return);
        ASSERT_EQ(doc.lines().rowCount(), 2) << ui.lastText().toStdString() << " | " << doc.lines().row(0).text(QStringLiteral("SPBM")).toStdString();
        EXPECT_EQ(doc.lines().row(0).text(QStringLiteral("CHKH")), QStringLiteral("860000000000001"));
        EXPECT_EQ(doc.lines().row(1).text(QStringLiteral("SPBM")), QStringLiteral("CS"));
        EXPECT_EQ(Decimal::fromVariant(doc.value(QStringLiteral("YJS"))), Decimal(1550));
        shootWindow(frame, "pos-1366x768.png");
        frame->resize(1024, 768);
        shootWindow(frame, "pos-1024x768.png");
        frame->resize(1366, 768);
        // The received amount proposed in full, then the split: scanning the
        // method of several accounts opens the allocation.
        key(Qt::Key_2, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("DBEdit_SK"));
        EXPECT_EQ(Decimal::fromVariant(doc.value(QStringLiteral("SK"))), Decimal(1550));
        key(Qt::Key_6, Qt::ControlModifier);
        bool split = false;
        test::whenShown<TFormAssignJE>([&](TFormAssignJE* d) {
            split = true;
            DataGrid* grid = d->grid();
            test::typeIntoCell(grid, 0, QStringLiteral("JSJE"), QStringLiteral("1000")); // 现金
            test::typeIntoCell(grid, 1, QStringLiteral("JSJE"), QStringLiteral("550"));  // 银行
            grid->commitEditor();
            grid->view()->setFocus();
            QTest::keyClick(grid->view(), Qt::Key_F1); // 确定(F1或+)
            if (d->isVisible()) {
                ADD_FAILURE() << "allocation still open: " << ui.lastText().toStdString() << " rest " << d->restText().toStdString();
                d->reject();
            }
        });
        type(QStringLiteral("04"));
        key(Qt::Key_Return);
        EXPECT_TRUE(split);
        // The allocation closed: the till is the active window again.
        QApplication::setActiveWindow(frame);
        (void)QTest::qWaitForWindowActive(frame);
        EXPECT_EQ(doc.text(QStringLiteral("JSFSBM")), QStringLiteral("04"));
        // F12: settle. The next bill is ready and the previous amounts show.
        key(Qt::Key_F12);
        EXPECT_NE(doc.number(), billNo) << ui.lastText().toStdString();
        EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("Edit_YS"))->text(), QStringLiteral("1550.00"));
        EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("Edit_SK"))->text(), QStringLiteral("1550.00"));
        // F11: a member card on the new bill; Ctrl+PageUp back to the settled
        // bill leaves the card behind with the bill it was taken for.
        PickerWindows::global().memberCard = [](const PickerContext&) -> std::optional<MemberCardChoice> {
            return MemberCardChoice{QStringLiteral("M1"), QStringLiteral("K001")};
        };
        key(Qt::Key_F11);
        EXPECT_EQ(doc.text(QStringLiteral("DWBM")), QStringLiteral("M1"));
        EXPECT_EQ(w->pos().cardNo(), QStringLiteral("K001"));
        // The line tool bar's delete goes through the sale: the only goods
        // line gone, an empty line is left for the next scan.
        type(QStringLiteral("6901234567890"));
        key(Qt::Key_Return);
        ASSERT_EQ(doc.lines().rowCount(), 1);
        w->findChild<QAction*>(QStringLiteral("nvDelete"))->trigger();
        ASSERT_EQ(doc.lines().rowCount(), 1);
        EXPECT_TRUE(doc.lines().row(0).text(QStringLiteral("SPBM")).isEmpty());
        EXPECT_EQ(Decimal::fromVariant(doc.value(QStringLiteral("YJS"))), Decimal());
        ui.answerYes(); // should it ask about leaving the new bill
        key(Qt::Key_PageUp, Qt::ControlModifier);
        EXPECT_EQ(doc.number(), billNo);
        EXPECT_TRUE(doc.isApproved());
        EXPECT_TRUE(w->pos().cardNo().isEmpty());
        EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("DBEdit_DW"))->text(), QStringLiteral("M1"));
        // Esc closes the window (Yes, should it ask about the new bill).
        ui.answerYes();
        key(Qt::Key_Escape);
    });
    QAction* action = main->menuAction(QStringLiteral("FZ_XS"));
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(action->isEnabled());
    action->trigger();
    ASSERT_TRUE(ran);

    // Stock out, the member's consumption and points, the lines as split.
    EXPECT_EQ(db().scalar(QStringLiteral("select SH from XSD_ZB where ID=?"), {billNo}).toString(), QStringLiteral("T"));
    EXPECT_EQ(scalar(QStringLiteral("select KCSL from KC_KCDTB where SPBM='PH' and CHKH='860000000000001'")), Decimal());
    EXPECT_EQ(scalar(QStringLiteral("select KCSL from KC_KCDTB where SPBM='CS'")), Decimal(9));
    EXPECT_EQ(scalar(QStringLiteral("select YINSYE from BM_WLDW where BM='M1'")), Decimal());
    const Decimal points = scalar(QStringLiteral("select BCJF from XSD_ZB where ID=?"), {billNo});
    EXPECT_GT(points, Decimal());
    EXPECT_EQ(scalar(QStringLiteral("select LJJF from BM_WLDW where BM='M1'")), points);
    EXPECT_EQ(scalar(QStringLiteral("select LJXF from BM_WLDW where BM='M1'")), Decimal(1550));
    EXPECT_EQ(scalar(QStringLiteral("select sum(JSJE) from XSD_JS where ID=?"), {billNo}), Decimal(1550));
    EXPECT_EQ(scalar(QStringLiteral("select JSJE from XSD_JS where ID=? and BM='01'"), {billNo}), Decimal(1000));
    EXPECT_EQ(scalar(QStringLiteral("select JSJE from XSD_JS where ID=? and BM='02'"), {billNo}), Decimal(550));
    // The receipt printed after the commit.
    QFile receipt(m_dir.filePath(QStringLiteral("lp0")));
    ASSERT_TRUE(receipt.open(QIODevice::ReadOnly)) << ui.lastText().toStdString();
    const QString text = fromGbk(receipt.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("单号：") + billNo)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("会员甲")));
    EXPECT_TRUE(text.contains(QStringLiteral("智能手机")));
    EXPECT_TRUE(text.contains(QStringLiteral("手机保护套")));
    EXPECT_TRUE(text.contains(QStringLiteral("1550.00")));
    EXPECT_TRUE(text.contains(QStringLiteral("谢谢惠顾")));
}

// A member buys 7 cases at the price 1.005 typed into the scan box, at 0%
// tax, settled with F12. The line keeps the set's two decimals and books no
// tax; the customer pays what the goods come to.
TEST_F(PosWindowTest, APriceTypedWithMoreDecimalsBooksNoTaxAtZeroPercent)
{
    showMain(1366, 768);
    bool ran = false;
    QString billNo;
    test::whenShown<QDialog>([&](QDialog* frame) {
        auto* w = frame->findChild<TFormXS_XSD_POS*>();
        ASSERT_NE(w, nullptr);
        ran = true;
        BillDocument& doc = w->controller().document();
        ASSERT_TRUE(doc.isOpen());
        billNo = doc.number();
        key(Qt::Key_3, Qt::ControlModifier); // the member, then the scan box
        type(QStringLiteral("M1"));
        key(Qt::Key_Return);
        ASSERT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("Edit_CHKH"));
        for (const char* text : {"6901234567890", "+7", "1.005"}) {
            type(QLatin1String(text));
            key(Qt::Key_Return);
        }
        EXPECT_EQ(Decimal::fromVariant(doc.value(QStringLiteral("YJS"))), lc::test::dec("7.07"));
        settleWithCash(doc, billNo, "7.07", ui);
    });
    main->menuAction(QStringLiteral("FZ_XS"))->trigger();
    ASSERT_TRUE(ran);
    db::Query q = db().query(QStringLiteral("select DJ,DJ_HS,JE,SE,HJ from XSD_MX where ID=?"), {billNo});
    ASSERT_TRUE(q.next()) << billNo.toStdString();
    EXPECT_EQ(q.decimal(QStringLiteral("DJ")), lc::test::dec("1.01"));
    EXPECT_EQ(q.decimal(QStringLiteral("DJ_HS")), lc::test::dec("1.01"));
    EXPECT_EQ(q.decimal(QStringLiteral("JE")), lc::test::dec("7.07"));
    EXPECT_EQ(q.decimal(QStringLiteral("HJ")), lc::test::dec("7.07"));
    EXPECT_EQ(q.decimal(QStringLiteral("SE")), Decimal());
    EXPECT_EQ(scalar(QStringLiteral("select sum(JSJE) from XSD_JS where ID=?"), {billNo}), lc::test::dec("7.07"));
}

// The colour picker a typed colour opens (the colours in stock): F12 there
// takes the highlighted colour and still settles the bill; Enter then F12
// does the same.
TEST_F(PosWindowTest, F12InTheColourPickerTakesTheColourAndSettles)
{
    registerMasterDataPickers();
    test::addColour(db(), QStringLiteral("02"), QStringLiteral("红色"), {{QStringLiteral("JP"), QStringLiteral("HS")}});
    db().exec(QStringLiteral("update BM_YS set JP='HS' where BM='01'"));
    db().insertRow(QStringLiteral("KC_KCDTB"),
                   {{QStringLiteral("CKBM"), QStringLiteral("01")}, {QStringLiteral("SPBM"), QStringLiteral("CS")},
                    {QStringLiteral("YSBM"), QStringLiteral("02")}, {QStringLiteral("YSMC"), QStringLiteral("红色")},
                    {QStringLiteral("CHKH"), QStringLiteral("")}, {QStringLiteral("KCSL"), dv("5")},
                    {QStringLiteral("KCJE"), dv("100")}, {QStringLiteral("CBJJ"), dv("20")}});
    showMain(1366, 768);
    QStringList settled;
    bool ran = false;
    test::whenShown<QDialog>([&](QDialog* frame) {
        auto* w = frame->findChild<TFormXS_XSD_POS*>();
        ASSERT_NE(w, nullptr);
        ran = true;
        QApplication::processEvents();
        BillDocument& doc = w->controller().document();
        for (const bool enterFirst : {false, true}) {
            SCOPED_TRACE(enterFirst ? "Enter, F12" : "F12");
            QApplication::setActiveWindow(frame); // back from the picker, as on a screen
            (void)QTest::qWaitForWindowActive(frame);
            ASSERT_TRUE(doc.isOpen());
            const QString billNo = doc.number();
            key(Qt::Key_3, Qt::ControlModifier); // the member, then the case by its barcode
            type(QStringLiteral("M1"));
            key(Qt::Key_Return);
            type(QStringLiteral("6901234567890"));
            key(Qt::Key_Return);
            ASSERT_EQ(doc.lines().row(0).text(QStringLiteral("SPBM")), QStringLiteral("CS"));
            key(Qt::Key_2, Qt::AltModifier); // the amount owed taken in full
            key(Qt::Key_Return);
            bool picked = false;
            test::whenShown<TFormChoiceYS>([&](TFormChoiceYS* picker) {
                picked = true;
                key(Qt::Key_Down); // 红色
                if (enterFirst)
                    key(Qt::Key_Return);
                if (picker->isVisible())
                    key(Qt::Key_F12);
                if (picker->isVisible()) {
                    ADD_FAILURE() << "the picker is still open";
                    picker->reject();
                }
            });
            QLineEdit* cell = test::typeIntoEditor(w->grid(), 0, QStringLiteral("YSBM"), QStringLiteral("hs"));
            ASSERT_NE(cell, nullptr);
            cell->setFocus();
            key(Qt::Key_Return);
            EXPECT_TRUE(picked);
            if (enterFirst) {
                QApplication::setActiveWindow(frame);
                (void)QTest::qWaitForWindowActive(frame);
                key(Qt::Key_F12);
            }
            QApplication::processEvents();
            EXPECT_NE(doc.number(), billNo) << ui.texts().join(u'|').toStdString();
            settled << billNo;
        }
        ui.answerYes();
        key(Qt::Key_Escape);
    });
    main->menuAction(QStringLiteral("FZ_XS"))->trigger();
    ASSERT_TRUE(ran);
    for (const QString& billNo : settled) {
        EXPECT_EQ(db().scalar(QStringLiteral("select SH from XSD_ZB where ID=?"), {billNo}).toString(), QStringLiteral("T"));
        EXPECT_EQ(db().scalar(QStringLiteral("select YSBM from XSD_MX where ID=?"), {billNo}).toString(), QStringLiteral("02"));
    }
    EXPECT_EQ(scalar(QStringLiteral("select KCSL from KC_KCDTB where SPBM='CS' and YSBM='02'")), Decimal(3));
}

// The goods picker F2 opens (the goods in stock): F12 there takes the
// highlighted goods and still settles the bill (Shift+F12, settling with the
// amount received in full, as well); a key the till does not know is left to
// the picker.
TEST_F(PosWindowTest, SettleKeysInTheGoodsPickerTakeTheGoodsAndSettle)
{
    registerMasterDataPickers();
    registerGoodsPickers(PickerWindows::global(), *dm);
    showMain(1366, 768);
    QStringList settled;
    bool ran = false;
    test::whenShown<QDialog>([&](QDialog* frame) {
        auto* w = frame->findChild<TFormXS_XSD_POS*>();
        ASSERT_NE(w, nullptr);
        ran = true;
        QApplication::processEvents();
        BillDocument& doc = w->controller().document();
        for (const Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::ShiftModifier), Qt::KeyboardModifiers()}) {
            SCOPED_TRACE(mods ? "Shift+F12" : "F12");
            QApplication::setActiveWindow(frame); // back from the picker, as on a screen
            (void)QTest::qWaitForWindowActive(frame);
            ASSERT_TRUE(doc.isOpen());
            const QString billNo = doc.number();
            key(Qt::Key_3, Qt::ControlModifier); // the member
            type(QStringLiteral("M1"));
            key(Qt::Key_Return);
            bool picked = false;
            test::whenShown<TFormChoiceSP>([&](TFormChoiceSP* picker) {
                picked = true;
                QTableView* view = picker->panel()->grid()->view();
                view->setFocus();
                const int cs = picker->panel()->list().records().locate({QStringLiteral("BM")}, {QStringLiteral("CS")});
                ASSERT_GE(cs, 0);
                view->setCurrentIndex(view->model()->index(cs, view->currentIndex().column()));
                key(Qt::Key_F9); // not the till's: the picker stays
                EXPECT_TRUE(picker->isVisible());
                if (!mods)
                    ui.answerYes(); // the amount not received: owed by the member
                key(Qt::Key_F12, mods);
                if (picker->isVisible()) {
                    ADD_FAILURE() << "the picker is still open";
                    picker->reject();
                }
            });
            key(Qt::Key_F2);
            EXPECT_TRUE(picked);
            QApplication::processEvents();
            EXPECT_NE(doc.number(), billNo) << ui.texts().join(u'|').toStdString();
            settled << billNo;
        }
        QApplication::setActiveWindow(frame);
        (void)QTest::qWaitForWindowActive(frame);
        ui.answerYes();
        key(Qt::Key_Escape);
    });
    main->menuAction(QStringLiteral("FZ_XS"))->trigger();
    ASSERT_TRUE(ran);
    ASSERT_EQ(settled.size(), 2);
    for (const QString& billNo : settled) {
        EXPECT_EQ(db().scalar(QStringLiteral("select SH from XSD_ZB where ID=?"), {billNo}).toString(), QStringLiteral("T"));
        EXPECT_EQ(db().scalar(QStringLiteral("select SPBM from XSD_MX where ID=?"), {billNo}).toString(), QStringLiteral("CS"));
    }
    EXPECT_EQ(scalar(QStringLiteral("select SK from XSD_ZB where ID=?"), {settled[0]}), Decimal(50));
    EXPECT_EQ(scalar(QStringLiteral("select KCSL from KC_KCDTB where SPBM='CS'")), Decimal(8));
}

// A receipt printed again on a later day: 日期 is the bill's date, the time
// of printing has a line of its own.
TEST_F(PosWindowTest, AReprintedReceiptShowsTheBillsDateAndThePrintTime)
{
    showMain(1366, 768);
    bool ran = false;
    QString billNo;
    QFile receipt(m_dir.filePath(QStringLiteral("lp0")));
    test::whenShown<QDialog>([&](QDialog* frame) {
        auto* w = frame->findChild<TFormXS_XSD_POS*>();
        ASSERT_NE(w, nullptr);
        ran = true;
        QApplication::processEvents();
        BillDocument& doc = w->controller().document();
        ASSERT_TRUE(doc.isOpen());
        billNo = doc.number();
        key(Qt::Key_3, Qt::ControlModifier);
        type(QStringLiteral("M1"));
        key(Qt::Key_Return);
        type(QStringLiteral("6901234567890"));
        key(Qt::Key_Return);
        key(Qt::Key_F12, Qt::ShiftModifier); // paid in full and settled
        ASSERT_NE(doc.number(), billNo) << ui.lastText().toStdString();
        // The sale was rung up on an earlier day; the receipt printed then is gone.
        db().exec(QStringLiteral("update XSD_ZB set RQ=? where ID=?"),
                  {QDateTime(QDate(2024, 3, 12), QTime(9, 30)), billNo});
        receipt.resize(0);
        ui.answerYes(); // should it ask about leaving the new bill
        key(Qt::Key_PageUp, Qt::ControlModifier);
        ASSERT_EQ(doc.number(), billNo);
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("btPrint")), Qt::LeftButton);
        EXPECT_EQ(ui.lastText(), QStringLiteral("打印完成！"));
        ui.answerYes();
        key(Qt::Key_Escape);
    });
    main->menuAction(QStringLiteral("FZ_XS"))->trigger();
    ASSERT_TRUE(ran);
    ASSERT_TRUE(receipt.open(QIODevice::ReadOnly));
    const QString text = fromGbk(receipt.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("单号：") + billNo)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("日期：2024-03-12 09:30:00"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("打印：") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))))
        << text.toStdString();
}

// The demonstration station's till as it starts: the walk-in customer and
// cash come with every new bill, so a sale is the scan, the money taken and
// F12.
class DemoTillTest : public test::BillMenuTest {
protected:
    void SetUp() override
    {
        // The set and the station settings as scripts/run makes them.
        const AccountSetEntry demo = accountset::ensureDemoAccountSet(home.home(), ui);
        dm = std::make_unique<TFormDM>(home.home());
        dm->connectMain(db::ConnectionSpec::sqlite(Registry::sqlitePath(home.root(), demo.dbName1)));
        LoginState& s = dm->state();
        test::loginAsAdmin(s, getServerDateTime(dm->main(), s).date());
        ASSERT_TRUE(loadSettings(dm->main(), s, dm->defaultIni(), ui)) << ui.lastText().toStdString();
        frontdesk::registerFrontDeskWindows(windows);
    }
};

TEST_F(DemoTillTest, AWalkInSaleIsTheScanTheCashAndF12)
{
    showMain(1024, 768);
    bool ran = false;
    QString billNo;
    test::whenShown<QDialog>([&](QDialog* frame) {
        auto* w = frame->findChild<TFormXS_XSD_POS*>();
        ASSERT_NE(w, nullptr);
        ran = true;
        frame->showNormal();
        frame->resize(1024, 768);
        QApplication::processEvents();
        BillDocument& doc = w->controller().document();
        ASSERT_TRUE(doc.isOpen());
        billNo = doc.number();
        EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("DBEdit_DW"))->text(), QStringLiteral("4010001"));
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("Edit_CHKH"));
        // 华为 66W超级快充充电器 by its barcode; 200 taken in cash.
        type(QStringLiteral("6941487224757"));
        key(Qt::Key_Return);
        shootWindow(frame, "pos-demo-1024x768.png");
        settleWithCash(doc, billNo, "200", ui);
    });
    main->menuAction(QStringLiteral("FZ_XS"))->trigger();
    ASSERT_TRUE(ran);
    db::Query q = dm->main().query(QStringLiteral("select SH,DWBM,JSFSBM,YJS,ZL from XSD_ZB where ID=?"), {billNo});
    ASSERT_TRUE(q.next()) << billNo.toStdString();
    EXPECT_EQ(q.text(QStringLiteral("SH")), QStringLiteral("T"));
    EXPECT_EQ(q.text(QStringLiteral("DWBM")), QStringLiteral("4010001"));
    EXPECT_EQ(q.text(QStringLiteral("JSFSBM")), QStringLiteral("01"));
    EXPECT_EQ(q.decimal(QStringLiteral("YJS")), Decimal(149));
    EXPECT_EQ(q.decimal(QStringLiteral("ZL")), Decimal(51));
    EXPECT_EQ(Decimal::fromVariant(dm->main().scalar(QStringLiteral("select sum(JSJE) from XSD_JS where ID=? and BM='01'"),
                                                     {billNo})),
              Decimal(149));
}

} // namespace

// Without automatic numbering the number box starts empty and takes the
// cashier's number: a new number starts a bill with the till's defaults (the
// operator as salesperson, the sale type).
TEST_F(PosWindowTest, TypedNumberStartsABillWithTheTillsDefaults)
{
    dm->defaultIni().writeBool(QStringLiteral("POS"), QStringLiteral("DH"), false);
    showMain(1366, 768);
    bool ran = false;
    test::whenShown<QDialog>([&](QDialog* frame) {
        auto* w = frame->findChild<TFormXS_XSD_POS*>();
        ASSERT_NE(w, nullptr);
        ran = true;
        QApplication::processEvents();
        BillDocument& doc = w->controller().document();
        EXPECT_FALSE(doc.isOpen());
        type(QStringLiteral("240312000000077"));
        key(Qt::Key_Return);
        ASSERT_TRUE(doc.isOpen()) << ui.lastText().toStdString();
        EXPECT_TRUE(doc.isNew());
        EXPECT_EQ(doc.number(), QStringLiteral("240312000000077"));
        EXPECT_EQ(doc.text(QStringLiteral("JBRBM")), dm->state().operatorCode);
        EXPECT_EQ(doc.text(QStringLiteral("LX")), QStringLiteral("零售"));
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("Edit_CHKH"));
        ui.answerYes();
        key(Qt::Key_Escape);
    });
    main->menuAction(QStringLiteral("FZ_XS"))->trigger();
    ASSERT_TRUE(ran);
}

// The till's own hot keys as the shipped key table binds them: F8 the goods
// picture, F7 the goods search, Shift+F8 the stock distribution of the
// current line's goods, Ctrl+Shift+P the print-format set-up, Ctrl+L the
// screen lock and Ctrl+Q the cash drawer (its command written to the port).
TEST_F(PosWindowTest, HotKeysOpenThePictureSearchStockFormatLockAndDrawer)
{
    LoginState& s = dm->state();
    s.drawerChannel = QStringLiteral("LPT1");
    s.drawerCommand = QStringLiteral("01");
    // The till finds the screen lock among the program's windows.
    shell::registerAdminWindows(WindowRegistry::global());
    showMain(1366, 768);
    QString picture, searched, distribution;
    PickerWindows::global().goodsPicture = [&](const PickerContext&, const QString& goods) { picture = goods; };
    PickerWindows::global().goodsSearch = [&](const PickerContext&, RecordSet& lines, const QString&) {
        searched = lines.current().text(QStringLiteral("SPBM"));
    };
    PickerWindows::global().goodsRecord = [&](const PickerContext&, const GoodsRecordRequest& r) {
        if (r.record == GoodsRecord::StockDistribution)
            distribution = r.goods;
    };
    bool ran = false;
    QStringList dialogs;
    test::whenShown<QDialog>([&](QDialog* frame) {
        auto* w = frame->findChild<TFormXS_XSD_POS*>();
        ASSERT_NE(w, nullptr);
        ran = true;
        QApplication::processEvents();
        BillDocument& doc = w->controller().document();
        ASSERT_TRUE(doc.isOpen());
        type(QStringLiteral("6901234567890"));
        key(Qt::Key_Return);
        ASSERT_EQ(doc.lines().row(0).text(QStringLiteral("SPBM")), QStringLiteral("CS"));
        doc.lines().setCurrentRow(0);
        key(Qt::Key_F8);
        key(Qt::Key_F7);
        key(Qt::Key_F8, Qt::ShiftModifier);
        // The two modal ones: each is seen, then closed.
        for (const auto& [k, mods] : {std::pair{Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier},
                                      std::pair{Qt::Key_L, Qt::KeyboardModifiers(Qt::ControlModifier)}}) {
            test::whenShown<QDialog>([&](QDialog* d) {
                dialogs << d->windowTitle();
                d->done(QDialog::Accepted);
            });
            key(k, mods);
            // Closed: the till is the active window again.
            QApplication::setActiveWindow(frame);
            (void)QTest::qWaitForWindowActive(frame);
            w->findChild<QWidget*>(QStringLiteral("Edit_CHKH"))->setFocus();
        }
        key(Qt::Key_Q, Qt::ControlModifier);
        QFile port(s.portDevices.lpt[0]);
        QTRY_VERIFY_WITH_TIMEOUT(port.size() > 0, 5000);
        ASSERT_TRUE(port.open(QIODevice::ReadOnly));
        EXPECT_EQ(port.readAll(), QByteArray("\x1B\x70\x07", 3)); // command 01
        ui.answerYes();
        key(Qt::Key_Escape);
    });
    main->menuAction(QStringLiteral("FZ_XS"))->trigger();
    ASSERT_TRUE(ran);
    EXPECT_EQ(picture, QStringLiteral("CS"));
    EXPECT_EQ(searched, QStringLiteral("CS"));
    EXPECT_EQ(distribution, QStringLiteral("CS"));
    ASSERT_EQ(dialogs.size(), 2);
    EXPECT_TRUE(dialogs.at(0).startsWith(QStringLiteral("<<前台销售单>>打印格式设置"))) << dialogs.at(0).toStdString();
    EXPECT_EQ(dialogs.at(1), QStringLiteral("屏幕锁定"));
}

// A new bill nothing was typed into closes on 退出 and on Esc without the
// unsaved question; with a remark typed Esc asks, and No keeps the window.
TEST_F(PosWindowTest, UntouchedNewBillClosesWithoutAsking)
{
    showMain(1366, 768);
    test::untouchedNewBillClosesWithoutAsking<TFormXS_XSD_POS>(ui, main->menuAction(QStringLiteral("FZ_XS")));
}

// F11 opens the card dialog; a top-up made from it and closed with Alt+E
// leaves the card dialog open, and its 确定 puts the member and the card on
// the till's bill.
TEST_F(PosWindowTest, TopUpFromTheCardDialogKeepsTheDialogAndTheMemberComesOnTheBill)
{
    db::Database& d = db();
    d.exec(QStringLiteral("delete from BM_CZLX"));
    d.insertRow(QStringLiteral("BM_CZLX"), {{QStringLiteral("BM"), QStringLiteral("01")},
                                            {QStringLiteral("MC"), QStringLiteral("普通充值")}});
    d.insertRow(QStringLiteral("HY_CARD"), {{QStringLiteral("CARD"), QStringLiteral("K001")},
                                            {QStringLiteral("KHBM"), QStringLiteral("M1")},
                                            {QStringLiteral("STATE"), QStringLiteral("在用")},
                                            {QStringLiteral("YXQZ"), QDateTime(QDate(2099, 1, 1), QTime(0, 0))}});
    reports::registerMemberWindows(windows, PickerWindows::global(), *dm);
    showMain(1366, 768);
    bool ran = false, dialogShown = false, topUpShown = false, dialogStayed = false;
    test::whenShown<QDialog>([&](QDialog* frame) {
        auto* w = frame->findChild<TFormXS_XSD_POS*>();
        ASSERT_NE(w, nullptr);
        ran = true;
        BillDocument& doc = w->controller().document();
        test::whenShown<reports::TFormInputCard>([&](reports::TFormInputCard* card) {
            dialogShown = true;
            card->Edit_Card->setFocus();
            type(QStringLiteral("K001"));
            key(Qt::Key_Return);
            ASSERT_EQ(card->Edit_Name->text(), QStringLiteral("会员甲"));
            test::whenShown<TFormJS_CZD>([&](TFormJS_CZD* czd) {
                topUpShown = true;
                czd->amount()->setFocus();
                czd->amount()->selectAll();
                type(QStringLiteral("100"));
                key(Qt::Key_F9); // 审核通过
                EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过成功！"));
                key(Qt::Key_E, Qt::AltModifier);
            });
            key(Qt::Key_C, Qt::AltModifier); // 充值
            EXPECT_TRUE(topUpShown);
            QApplication::processEvents();
            dialogStayed = card->isVisible() && QApplication::activeModalWidget() == card;
            ASSERT_TRUE(dialogStayed) << "the card dialog closed with the top-up";
            EXPECT_EQ(card->figure("CARD_YE"), QStringLiteral("100.00"));
            test::waitUntilActive(card);
            while (QApplication::focusWidget() && QApplication::focusWidget() != card->btOK
                   && card->isAncestorOf(QApplication::focusWidget()) && QApplication::focusWidget() != card->Edit_Card)
                key(Qt::Key_Tab);
            ASSERT_EQ(QApplication::focusWidget(), card->btOK);
            key(Qt::Key_Return); // 确定
        });
        key(Qt::Key_F11);
        EXPECT_TRUE(dialogShown);
        EXPECT_EQ(doc.text(QStringLiteral("DWBM")), QStringLiteral("M1"));
        EXPECT_EQ(w->pos().cardNo(), QStringLiteral("K001"));
        ui.answerYes(); // should it ask about the new bill
        QApplication::setActiveWindow(frame);
        test::waitUntilActive(frame);
        key(Qt::Key_Escape);
    });
    main->menuAction(QStringLiteral("FZ_XS"))->trigger();
    ASSERT_TRUE(ran);
    EXPECT_TRUE(dialogStayed);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from CZD_ZB where SH='T' and DWBM='M1'")).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("select CARD_YE from BM_WLDW where BM='M1'")), Decimal(100));
}

// The held-bill list (提单) shows each bill's date and time whole.
TEST_F(PosWindowTest, HeldBillListShowsTheWholeBillDate)
{
    LoginState& s = dm->state();
    s.operatorName = QStringLiteral("张三");
    db().insertRow(QStringLiteral("XSD_ZB"), {{QStringLiteral("ID"), QStringLiteral("XSD2403120001")},
                                              {QStringLiteral("RQ"), QDateTime(today(), QTime(18, 45, 59))},
                                              {QStringLiteral("CKBM"), QStringLiteral("01")},
                                              {QStringLiteral("CKMC"), QStringLiteral("总店")},
                                              {QStringLiteral("ZDR"), s.operatorName},
                                              {QStringLiteral("ZJE"), dv("1550")},
                                              {QStringLiteral("SH"), QStringLiteral("F")}});
    s.serverToday = today();
    TFormXS_TD list(*dm, ui);
    list.show();
    QApplication::processEvents();
    shootWindow(&list, "held-bills.png");
    DataGrid* grid = list.findChild<DataGrid*>();
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->recordSet()->rowCount(), 1);
    const int column = grid->columnOf(QStringLiteral("RQ"));
    const QModelIndex cell = grid->model()->index(0, column);
    const QString shown = cell.data().toString();
    EXPECT_EQ(shown, QStringLiteral("2024-03-12 18:45:59"));
    EXPECT_GE(grid->columnWidth(column), grid->view()->fontMetrics().horizontalAdvance(shown) + 8);
    EXPECT_GE(grid->columnWidth(column), grid->view()->horizontalHeader()->fontMetrics().horizontalAdvance(
                                             grid->columnTitle(column)));
}
