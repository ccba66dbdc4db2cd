// The shift handover as its menu item 交接班 opens it: clerk 张三 hands his
// shift to 李四 by keys only (receiver, password, the cash left, Alt+J, Esc);
// the handover, the stamps and the floats are checked in the database and
// 李四 is the logged-in user of the main window with his own menus. The
// three shift views are opened from the handover's buttons. With
// LANCHUAN_SHOT_DIR set the windows are saved at 1366x768 and 1024x768.
#include "FocusKeys.h"
#include "bills/SettleFixture.h"
#include "core/Passwords.h"
#include "core/RecordSet.h"
#include "core/forms/DataGrid.h"
#include "frontdesk/ShiftHandover.h"
#include "frontdesk/forms/FrontDeskWindows.h"
#include "frontdesk/forms/ShiftViewForms.h"
#include "frontdesk/forms/XS_JBDForm.h"
#include "frontdesk/forms/XS_XSD_POSForm.h"
#include "print/forms/PrintPreviewForm.h"
#include "shell/BillMenuTest.h"
#include "support/ModalSteps.h"
#include "support/SeedRows.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

using namespace lc;
using namespace lc::frontdesk;
using lc::test::dv;

using namespace lc::test::focuskeys;

namespace {

// Each test starts from the same shift: 张三 is the operator in the session state, 李四 is the
// possible receiver, and four approved bills wait to be counted. Method 01 gives 100 - 30 + 200 =
// 270 and method 03 gives 50, 320 together. The amounts and row counts expected in the tests
// follow from these rows, so a changed or added bill here changes them too.
class HandoverWindowTest : public test::BillMenuTest {
protected:
    // Order matters: the base class prepares the database and session first, the settlement
    // methods must exist before bill() looks them up, and the session state is filled before a
    // test calls showMain.
    void SetUp() override
    {
        BillMenuTest::SetUp();
        db::Database& d = db();
        // Emptied so that the two clerks added below are the whole of BM_YG. The tests pick the
        // receiver with a single Down key, which other employees could turn into somebody else.
        for (const char* t : {"BM_CK", "BM_YG", "BM_SP"})
            d.exec(QStringLiteral("delete from ") + QString::fromLatin1(t));
        test::seedSettlementMethods(d);
        test::addWarehouse(d, QStringLiteral("01"), QStringLiteral("总店"));
        employee("001", "张三", "zs", "'FZ','FZ_XS','FZ_JB','QT_XSMX'");
        employee("002", "李四", "ls", "'FZ','FZ_XS'");
        // Only the receiver needs a password, since he types it in the handover window. 张三 never
        // logs in here; his session is written straight into the state below.
        setEmployeePassword(d, QStringLiteral("002"), QStringLiteral("lisi88"));
        // Stands in for a login. The code and login name match the BM_YG row of 001, and the
        // rights are lists of quoted codes separated by commas. FZ_JB among the menu rights is
        // what the tests need to open the handover.
        LoginState& s = dm->state();
        s.operatorCode = QStringLiteral("001");
        s.operatorName = QStringLiteral("张三");
        s.loginName = QStringLiteral("zs");
        s.defaultWarehouse = QStringLiteral("01");
        s.menuRights = QStringLiteral("'FZ','FZ_XS','FZ_JB','QT_XSMX'");
        s.billRights = QStringLiteral("'XSD1','XSD3'");
        s.warehouseRights = QStringLiteral("'01'");
        s.otherRights = QStringLiteral("'POS_SEE_JJBJL','SEE_CB'");
        // The return R1 is entered with a positive 30; it is the table it goes into that makes it
        // count against the sales. S2 is the one bill on another method, which keeps the method
        // total (320) apart from the 270.
        bill("XSD_ZB", "XSD_JS", "S1", "01", "100");
        bill("XSD_ZB", "XSD_JS", "S2", "03", "50");
        bill("XTD_ZB", "XTD_JS", "R1", "01", "30");
        bill("CZD_ZB", "CZD_JS", "C1", "01", "200");
        d.insertRow(QStringLiteral("BM_SP"), {{QStringLiteral("BM"), QStringLiteral("PH")}, {QStringLiteral("MC"), QStringLiteral("智能手机")},
                                              {QStringLiteral("JLDW"), QStringLiteral("台")}});
        // Goods are given to S1 alone: 100 sold at a cost of 70 leaves 30 profit. That single line
        // is why the goods view later shows one goods row plus the total.
        d.insertRow(QStringLiteral("XSD_MX"), {{QStringLiteral("ID"), QStringLiteral("S1")}, {QStringLiteral("XH"), 1},
                                               {QStringLiteral("SPBM"), QStringLiteral("PH")}, {QStringLiteral("SL"), 1},
                                               {QStringLiteral("JE"), dv("100")}, {QStringLiteral("XSCB"), dv("70")},
                                               {QStringLiteral("XSML"), dv("30")}});
        frontdesk::registerFrontDeskWindows(windows);
    }

    // Adds an enabled clerk whose default warehouse is 01. The menus text goes into QX_CD
    // unchanged, and the first test expects exactly that text as the menu rights once the clerk
    // has taken over.
    void employee(const char* code, const char* name, const char* login, const char* menus)
    {
        db().insertRow(QStringLiteral("BM_YG"),
                       {{QStringLiteral("BM"), QString::fromLatin1(code)}, {QStringLiteral("MC"), QString::fromUtf8(name)},
                        {QStringLiteral("DLMC"), QString::fromLatin1(login)}, {QStringLiteral("MRCK"), QStringLiteral("01")},
                        {QStringLiteral("QX_CD"), QString::fromLatin1(menus)}, {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    }
    // Writes an approved bill of 张三, dated today at 9:30, with one settlement line that covers the
    // whole amount. No ID_JBD is set, so the bill belongs to no handover yet.
    void bill(const char* header, const char* lines, const char* id, const char* method, const char* amount)
    {
        db::Values h = {{QStringLiteral("ID"), QString::fromLatin1(id)},
                        {QStringLiteral("RQ"), QDateTime(today(), QTime(9, 30))},
                        {QStringLiteral("SH"), QStringLiteral("T")},
                        {QStringLiteral("SHR"), QStringLiteral("张三")},
                        {QStringLiteral("ZDR"), QStringLiteral("张三")}};
        // The CZD_ZB header is written without these two amounts; for the other headers both equal
        // the bill's amount, as if it were settled in full.
        if (QLatin1String(header) != QLatin1String("CZD_ZB"))
            h << qMakePair(QStringLiteral("YJS"), dv(amount)) << qMakePair(QStringLiteral("EJS"), dv(amount));
        db().insertRow(QLatin1String(header), h);
        // The type and name of the method are read from BM_JSFS rather than repeated here, so the
        // settlement lines agree with the seeded methods.
        const int type = db().scalar(QStringLiteral("select LX from BM_JSFS where BM=?"), {QLatin1String(method)}).toInt();
        db().insertRow(QLatin1String(lines), {{QStringLiteral("ID"), QString::fromLatin1(id)}, {QStringLiteral("XH"), 1},
                                              {QStringLiteral("BM"), QLatin1String(method)},
                                              {QStringLiteral("MC"), db().scalar(QStringLiteral("select MC from BM_JSFS where BM=?"),
                                                                                 {QLatin1String(method)})},
                                              {QStringLiteral("JSJE"), dv(amount)}, {QStringLiteral("LX"), type}});
    }
    // Does nothing unless the directory is set, so ordinary runs neither resize the window nor
    // write files. The events are processed between resize and grab so that the new layout is in
    // the picture. The width ends the file name: handover at 1366 becomes handover-1366.png.
    static void shootAt(QWidget* w, const QString& name, int width, int height)
    {
        const QString dir = qEnvironmentVariable("LANCHUAN_SHOT_DIR");
        if (dir.isEmpty())
            return;
        w->resize(width, height);
        QApplication::processEvents();
        w->grab().save(QDir(dir).filePath(name + QStringLiteral("-%1.png").arg(width)));
    }
    static void shootBoth(QWidget* w, const QString& name)
    {
        // The dialog within the two screens the shop's stations have.
        shootAt(w, name, 1366, 768);
        shootAt(w, name, 1024, 768);
    }
    // Amounts and counts are compared as Decimal, which avoids floating-point rounding; a count of
    // zero is compared with Decimal().
    Decimal scalar(const QString& sql) { return Decimal::fromVariant(db().scalar(sql)); }
};

TEST_F(HandoverWindowTest, HandsTheShiftToAnotherClerkByKeyboard)
{
    showMain(1366, 768);
    // The checks inside the callback count only if the window really appeared. The flag is
    // asserted after the trigger, so a window that never opens fails the test instead of passing
    // with nothing checked.
    bool ran = false;
    // The steps are registered before the menu item is triggered, because the window runs modally
    // and the trigger returns only after it has closed. A failed ASSERT in here leaves the
    // callback alone, not the test.
    test::whenShown<TFormXS_JBD>([&](TFormXS_JBD* w) {
        ran = true;
        EXPECT_EQ(w->windowTitle(), QStringLiteral("交接班单-张三"));
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("DBLookupComboboxEh_GBR"));
        // 270.00 is the 100 of S1 less the 30 of R1 plus the 200 of C1; the 50 of S2 was paid by
        // method 03 and stays out.
        EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("DBEdit_YYJE"))->text(), QStringLiteral("270.00"));
        EXPECT_FALSE(w->findChild<QPushButton*>(QStringLiteral("btPrint"))->isEnabled());
        auto* methods = w->findChild<DataGrid*>(QStringLiteral("DBGridEh2"));
        ASSERT_NE(methods, nullptr);
        // The footer adds up both methods: 270 for 01 and 50 for 03.
        EXPECT_EQ(methods->footerText(QStringLiteral("YE")), QStringLiteral("320.00"));
        shootBoth(w, QStringLiteral("handover"));
        // Brings the window to one size for the key steps, whether or not pictures were taken
        // before.
        w->resize(860, 560);

        key(Qt::Key_Down); // the first receiver: 002 李四
        EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("DBEdit_GBR"))->text(), QStringLiteral("李四"));
        key(Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("Edit_Password"));
        type(QStringLiteral("lisi88"));
        key(Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("DBEdit_LCXJ"));
        type(QStringLiteral("300"));
        // The 300 typed as cash left is not taken off this amount: it stays at 270.00, and the
        // saved row is checked for the same 270 beside a BBYE of 300.
        EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("DBEdit_QXJE"))->text(), QStringLiteral("270.00"));
        // The answer has to be queued before Alt+J, since the question is asked while that key is
        // still being handled.
        ui.answerYes(); // 您确信要交班吗？
        key(Qt::Key_J, Qt::AltModifier);
        EXPECT_TRUE(ui.showed(QStringLiteral("交(接)班成功！"))) << ui.lastText().toStdString();
        // Success turns the window around: printing, disabled until now, becomes possible, while
        // the handover button and the cash box are locked against a second handover.
        EXPECT_TRUE(w->findChild<QPushButton*>(QStringLiteral("btPrint"))->isEnabled());
        EXPECT_FALSE(w->findChild<QPushButton*>(QStringLiteral("btJB"))->isEnabled());
        EXPECT_FALSE(w->findChild<QLineEdit*>(QStringLiteral("DBEdit_LCXJ"))->isEnabled());
        EXPECT_EQ(dm->state().operatorCode, QStringLiteral("001")); // until the window closes
        // The handover's printout with the shipped format, in its preview.
        bool previewed = false;
        // Registered from within the outer steps, because the preview opens on top of the handover
        // window. It must be rejected here for Alt+P to return and the remaining steps to run.
        test::whenShown<print::TFormPrintPreview>([&](print::TFormPrintPreview* p) {
            previewed = true;
            shootBoth(p, QStringLiteral("handover-print"));
            p->reject();
        });
        key(Qt::Key_P, Qt::AltModifier);
        EXPECT_TRUE(previewed) << ui.lastText().toStdString();
        QTest::keyClick(w, Qt::Key_Escape); // the preview gave the focus back to the window

    });
    QAction* action = main->menuAction(QStringLiteral("FZ_JB"));
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(action->isEnabled());
    action->trigger();
    ASSERT_TRUE(ran);

    const QString number = db().scalar(QStringLiteral("select ID from JBD_ZB")).toString();
    ASSERT_FALSE(number.isEmpty());
    EXPECT_EQ(db().scalar(QStringLiteral("select GBR from JBD_ZB")).toString(), QStringLiteral("李四"));
    EXPECT_EQ(scalar(QStringLiteral("select BBYE from JBD_ZB")), Decimal(300));
    EXPECT_EQ(scalar(QStringLiteral("select QXJE from JBD_ZB")), Decimal(270));
    // One line for each method used by the four bills: 01 and 03.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from JBD_MX")), Decimal(2));
    // No sale, return or CZD bill may be left without the number of its handover, or it could be
    // counted again in the next shift.
    for (const char* t : {"XSD_ZB", "XTD_ZB", "CZD_ZB"})
        EXPECT_EQ(scalar(QStringLiteral("select count(*) from %1 where ID_JBD is null").arg(QLatin1String(t))), Decimal())
            << t;
    // The cash left by 张三 is now the opening amount of the receiver, kept in his BM_YG row.
    EXPECT_EQ(scalar(QStringLiteral("select CSJE from BM_YG where BM='002'")), Decimal(300));
    // 李四 runs the program now, with his own menus only.
    EXPECT_EQ(dm->state().operatorCode, QStringLiteral("002"));
    EXPECT_EQ(dm->state().menuRights, QStringLiteral("'FZ','FZ_XS'"));
    // FZ_JB was enabled before the handover; it is disabled now because the rights of 002 do not
    // contain it, which shows that the menus were rebuilt for the new operator.
    EXPECT_FALSE(main->menuAction(QStringLiteral("FZ_JB"))->isEnabled());
    bool shown = false;
    for (QLabel* l : main->statusBar()->findChildren<QLabel*>())
        shown = shown || l->text() == QStringLiteral("操作员:李四");
    EXPECT_TRUE(shown);
}

// A counted bill un-approved at another station while the window is open:
// 确认交班 is refused naming the bill and why, nothing is stamped or saved,
// and the handover can be tried again.
TEST_F(HandoverWindowTest, ABillUnapprovedMeanwhileIsNamedWhenTheHandoverIsRefused)
{
    showMain(1366, 768);
    bool ran = false;
    test::whenShown<TFormXS_JBD>([&](TFormXS_JBD* w) {
        ran = true;
        // A second connection plays the other station. The change comes after the window has read
        // its bills, so S2 is counted on screen but no longer approved when the handover is saved.
        std::unique_ptr<db::Database> office = set->connectAgain();
        office->exec(QStringLiteral("update XSD_ZB set SH='F',SHR='王五' where ID='S2'"));
        key(Qt::Key_Down);
        key(Qt::Key_Return);
        type(QStringLiteral("lisi88"));
        ui.answerYes(); // 您确信要交班吗？
        key(Qt::Key_J, Qt::AltModifier);
        EXPECT_EQ(ui.lastText(),
                  QStringLiteral("交(接)班失败！原因：本班的单据(S2)已被取消审核，请重新打开交接班单！"));
        EXPECT_TRUE(w->findChild<QPushButton*>(QStringLiteral("btJB"))->isEnabled());
        QTest::keyClick(w, Qt::Key_Escape);
    });
    main->menuAction(QStringLiteral("FZ_JB"))->trigger();
    ASSERT_TRUE(ran);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from JBD_ZB")), Decimal());
    // S1 was still approved, yet it must not be stamped either: one refused bill undoes the stamps
    // of the others.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from XSD_ZB where ID_JBD is not null")), Decimal());
    EXPECT_EQ(dm->state().operatorCode, QStringLiteral("001"));
}

// The receiver chosen in the opened list: Enter there takes him and moves
// on to the password, so the password typed next reaches its box and the
// handover goes through.
TEST_F(HandoverWindowTest, EnterInTheReceiverListMovesOnToThePassword)
{
    showMain(1366, 768);
    bool ran = false;
    test::whenShown<TFormXS_JBD>([&](TFormXS_JBD* w) {
        ran = true;
        auto* receiver = w->findChild<QComboBox*>(QStringLiteral("DBLookupComboboxEh_GBR"));
        ASSERT_NE(receiver, nullptr);
        ASSERT_EQ(QApplication::focusWidget(), receiver);
        // A plain Down would change the choice in the closed box, as the first test does; with Alt
        // the list itself opens.
        key(Qt::Key_Down, Qt::AltModifier); // the list opens
        ASSERT_TRUE(QTest::qWaitFor([receiver] { return receiver->view()->isVisible(); }));
        // The opened list is a popup of its own, so its keys are sent to the view and not to the
        // combo box. The waits before and after let it really open and close.
        QTest::keyClick(receiver->view(), Qt::Key_Down);
        QTest::keyClick(receiver->view(), Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([receiver] { return !receiver->view()->isVisible(); }));
        // The closed list gives the window back its activation (offscreen
        // windows do not take it back by themselves).
        w->activateWindow();
        ASSERT_TRUE(test::waitUntilActive(w));
        QApplication::processEvents();
        EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("DBEdit_GBR"))->text(), QStringLiteral("李四"));
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        // An ASSERT, because the password would otherwise be typed into some other box and the
        // later failures would hide the cause.
        ASSERT_EQ(focus->objectName(), QStringLiteral("Edit_Password"));
        type(QStringLiteral("lisi88"));
        ui.answerYes(); // 您确信要交班吗？
        key(Qt::Key_J, Qt::AltModifier);
        EXPECT_TRUE(ui.showed(QStringLiteral("交(接)班成功！"))) << ui.lastText().toStdString();
        QTest::keyClick(w, Qt::Key_Escape);
    });
    main->menuAction(QStringLiteral("FZ_JB"))->trigger();
    ASSERT_TRUE(ran);
    EXPECT_EQ(db().scalar(QStringLiteral("select GBR from JBD_ZB")).toString(), QStringLiteral("李四"));
    EXPECT_EQ(dm->state().operatorCode, QStringLiteral("002"));
}

// The three views from the handover's buttons, each with its rows, and a
// handover's settlement lines from the handover list.
TEST_F(HandoverWindowTest, OpensTheShiftViews)
{
    // An earlier handover from 王五 to 张三, dated today at midnight and so before the 9:30 of the
    // bills. It gives the handover list its single row, and the JBD_MX row below gives the
    // settlement view its single line.
    db().insertRow(QStringLiteral("JBD_ZB"), {{QStringLiteral("ID"), QStringLiteral("240311001000001")},
                                              {QStringLiteral("RQ"), QDateTime(today(), QTime(0, 0))},
                                              {QStringLiteral("JBR"), QStringLiteral("王五")},
                                              {QStringLiteral("GBR"), QStringLiteral("张三")},
                                              {QStringLiteral("CKBM"), QStringLiteral("01")},
                                              {QStringLiteral("SL1"), 3}, {QStringLiteral("XJ1"), dv("560")},
                                              {QStringLiteral("YYJE"), dv("560")}, {QStringLiteral("QXJE"), dv("560")}});
    db().insertRow(QStringLiteral("JBD_MX"), {{QStringLiteral("ID"), QStringLiteral("240311001000001")}, {QStringLiteral("XH"), 1},
                                              {QStringLiteral("BM"), QStringLiteral("01")}, {QStringLiteral("MC"), QStringLiteral("现金")},
                                              {QStringLiteral("SK"), dv("560")}, {QStringLiteral("YE"), dv("560")}});
    showMain(1366, 768);
    bool ran = false;
    test::whenShown<TFormXS_JBD>([&](TFormXS_JBD* w) {
        ran = true;
        test::whenShown<TFormXS202>([&](TFormXS202* v) {
            // Called directly in place of a click on the button; the rows are checked after it.
            v->tbHZClick();
            ASSERT_EQ(v->rows().rowCount(), 2);
            shootBoth(v, QStringLiteral("shift-bills"));
            // A sale opens in the till window on that bill.
            bool opened = false;
            // The till form sits inside a plain dialog, so the steps wait for the dialog and look
            // for the form among its children.
            test::whenShown<QDialog>([&](QDialog* frame) {
                auto* sale = frame->findChild<TFormXS_XSD_POS*>();
                ASSERT_NE(sale, nullptr);
                opened = true;
                EXPECT_EQ(sale->controller().document().number(), QStringLiteral("S1")) << ui.lastText().toStdString();
                frame->reject();
            });
            // The double-click handler gets no row passed, so the current row is set first; row 0
            // is expected to be S1.
            v->rows().setCurrentRow(0);
            v->DBGridEh1DblClick();
            EXPECT_TRUE(opened) << ui.lastText().toStdString();
            v->reject();
        });
        // Each view's steps are registered just before the button that opens it, and each view
        // closes itself at the end so that the next button can be tried.
        w->btDJMXClick();
        test::whenShown<TFormXS203>([&](TFormXS203* v) {
            v->tbHZClick();
            EXPECT_EQ(v->rows().rowCount(), 2); // the goods and the total
            shootBoth(v, QStringLiteral("shift-goods"));
            key(Qt::Key_Escape);
        });
        w->btSPMXClick();
        test::whenShown<TFormXS201>([&](TFormXS201* v) {
            ASSERT_EQ(v->rows().rowCount(), 1);
            shootBoth(v, QStringLiteral("handover-list"));
            // The settlement lines open from inside the handover list, so these steps are
            // registered before tbOpenClick; the list has a single row, and none needs picking
            // first.
            test::whenShown<TFormXS204>([&](TFormXS204* lines) {
                EXPECT_EQ(lines->rows().rowCount(), 1);
                EXPECT_TRUE(lines->windowTitle().endsWith(QStringLiteral("单号：240311001000001")));
                shootBoth(lines, QStringLiteral("handover-lines"));
                key(Qt::Key_Escape);
            });
            v->tbOpenClick();
            v->reject();
        });
        w->btJBJLClick();
        w->reject();
    });
    main->menuAction(QStringLiteral("FZ_JB"))->trigger();
    ASSERT_TRUE(ran);
    EXPECT_EQ(dm->state().operatorCode, QStringLiteral("001")); // closed without a handover
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from JBD_ZB")), Decimal(1)); // the earlier one only
}

} // namespace
