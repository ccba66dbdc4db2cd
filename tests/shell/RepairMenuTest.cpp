// The repair desk as a shop's staff reach it: 售后维修 from the main
// window's menu, a handset registered by its IMEI (the sale fills the
// customer and the warranty), assigned, a part issued from the store's
// stock, finished, collected with a part payment, the hand-back cancelled
// and the device handed back on credit; the database shows each step. With
// LANCHUAN_SHOT_DIR set the windows are saved as pictures (1366x768).
#include "bills/Allocation.h"
#include "bills/forms/AssignJEForm.h"
#include "bills/forms/WX_MainForm.h"
#include "bills/forms/WX_RepairForms.h"
#include "core/GridLayouts.h"
#include "core/RecordSet.h"
#include "core/RecordSetModel.h"
#include "core/forms/DataGrid.h"
#include "core/forms/GridLayout.h"
#include "print/forms/PrintPreviewForm.h"
#include "support/ModalSteps.h"
#include "support/SeedRows.h"
#include "BillMenuTest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace lc;

namespace {

// Runs repair bills through the desk window and its dialogs, and checks the result in the tables
// as well as on screen. The fixture seeds one store, one customer, a handset with its sale, one
// part in stock and a cash method; the tests add what else they need before opening the desk.
// Dialogs are worked by handlers handed to whenShown before the call that opens the window, and
// such a handler ends by saving or rejecting it. Pickers are replaced through the shared
// PickerWindows and put back afterwards.
const QString kImei = QStringLiteral("860000000000001");

// Common ground for the repair tests. The seeded figures are chosen so that sources can be told
// apart: the part costs 35 on its goods record, 40 as stock average, and sells at 120.
class RepairMenuTest : public test::BillMenuTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because db() and dm are used right after it; showMain comes
        // last, so the main window appears over data that is already complete.
        BillMenuTest::SetUp();
        db::Database& d = db();
        // Existing stores are removed so that 01 is the only one, and it is also made the default:
        // a new registration gets CKBM 01 without anybody choosing it.
        d.exec(QStringLiteral("delete from BM_CK"));
        test::addWarehouse(d, QStringLiteral("01"), QStringLiteral("总店"));
        dm->state().defaultWarehouse = QStringLiteral("01");
        // The phone and the 7 days come back later: looking up K01 puts the phone into LXDH and
        // the 7 into the bill's SKQX.
        test::addPartner(d, QStringLiteral("K01"), QStringLiteral("王五"), 4,
                         {{QStringLiteral("DH"), QStringLiteral("13800000000")}, {QStringLiteral("XYTS"), 7}});
        test::addGoods(d, QStringLiteral("S1"), QStringLiteral("智能手机"), {{QStringLiteral("SXBM"), QStringLiteral("S")}});
        test::addGoods(d, QStringLiteral("P1"), QStringLiteral("屏幕总成"),
                       {{QStringLiteral("SXBM"), QStringLiteral("P")}, {QStringLiteral("JJ"), 35},
                        {QStringLiteral("LSJ"), 120}});
        // With 07 as the only colour left, the typed 黑 can match nothing but 黑色.
        d.exec(QStringLiteral("delete from BM_YS"));
        test::addColour(d, QStringLiteral("07"), QStringLiteral("黑色"));
        // Three pieces worth 120 in total give the average of 40. The goods record says 35, so a
        // line's cost shows which of the two was used.
        d.insertRow(QStringLiteral("KC_KCDTB"),
                    {{QStringLiteral("CKBM"), QStringLiteral("01")}, {QStringLiteral("SPBM"), QStringLiteral("P1")},
                     {QStringLiteral("YSBM"), QStringLiteral("07")}, {QStringLiteral("YSMC"), QStringLiteral("黑色")},
                     {QStringLiteral("CHKH"), QStringLiteral("")}, {QStringLiteral("KCSL"), 3},
                     {QStringLiteral("KCJE"), 120}, {QStringLiteral("CBJJ"), 40}});
        // Only cash remains as a payment method. The test that splits a payment adds its further
        // methods itself.
        d.exec(QStringLiteral("delete from BM_JSFS"));
        d.insertRow(QStringLiteral("BM_JSFS"), {{QStringLiteral("BM"), QStringLiteral("01")},
                                                {QStringLiteral("MC"), QStringLiteral("现金")},
                                                {QStringLiteral("LX"), 0},
                                                {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
        // The handset's sale, with a warranty running past today.
        d.insertRow(QStringLiteral("XSD_ZB"), {{QStringLiteral("ID"), QStringLiteral("X1")},
                                               {QStringLiteral("RQ"), QDateTime(QDate(2023, 9, 1), QTime(0, 0))},
                                               {QStringLiteral("DWBM"), QStringLiteral("K01")},
                                               {QStringLiteral("DWMC"), QStringLiteral("王五")},
                                               {QStringLiteral("SH"), QStringLiteral("T")}});
        // The line ties the IMEI to goods S1, and its BXQZ date is what makes the registration
        // tick the warranty box. The customer is on the sale's head, joined by the ID X1.
        d.insertRow(QStringLiteral("XSD_MX"), {{QStringLiteral("ID"), QStringLiteral("X1")}, {QStringLiteral("XH"), 1},
                                               {QStringLiteral("SPBM"), QStringLiteral("S1")},
                                               {QStringLiteral("SPMC"), QStringLiteral("智能手机")},
                                               {QStringLiteral("CHKH"), kImei}, {QStringLiteral("SL"), 1},
                                               {QStringLiteral("BXQZ"), QDateTime(QDate(2024, 9, 1), QTime(0, 0))}});
        showMain(1366, 768);
    }

    // Reads one column of the repair bill as text. The name is put straight into the SQL, so it
    // must be a column of WXD_ZB, and there is no where clause, so it suits a test that keeps a
    // single bill. Tests with bills of known numbers select by ID instead.
    QString wxd(const char* field)
    {
        return db().scalar(QStringLiteral("select %1 from WXD_ZB").arg(QLatin1String(field))).toString();
    }
    // Saves a picture of a dialog if the picture folder is set, and otherwise only lets pending
    // events run. It is static so that handlers which capture nothing can call it.
    static void grabDialog(QWidget* w, const char* name)
    {
        const QString dir = qEnvironmentVariable("LANCHUAN_SHOT_DIR");
        // Pending layout and paint events are handled first, so the picture shows the dialog in
        // its present state.
        QApplication::processEvents();
        if (!dir.isEmpty())
            w->grab().save(QDir(dir).filePath(QLatin1String(name)));
    }
};

// One bill goes through its whole life, and each stage starts from what the one before it left.
// The customer's balance in YINSYE follows along: 20 after the part payment, 0 after the
// cancellation, 120 after the hand-back on credit.
TEST_F(RepairMenuTest, RegistersIssuesFinishesCollectsAndHandsBack)
{
    auto* desk = openFromMenu<bills::TFormSH_Main>("FZ_SH", "TFormSH_Main");
    ASSERT_NE(desk, nullptr);

    // Registration by IMEI: the sale fills the customer, the device and the warranty.
    test::whenShown<bills::TFormSH_InputWXD>([](bills::TFormSH_InputWXD* f) {
        // setText does not press Enter, so serialEntered is called to start the lookup that fills
        // the other boxes.
        f->edit("CHKH")->setText(kImei);
        f->serialEntered();
        EXPECT_EQ(f->edit("DWMC")->text(), QStringLiteral("王五"));
        // The seeded sale holds no phone; this one comes from the customer's own record.
        EXPECT_EQ(f->edit("LXDH")->text(), QStringLiteral("13800000000"));
        EXPECT_EQ(f->edit("SPMC")->text(), QStringLiteral("智能手机"));
        EXPECT_TRUE(f->inWarranty()->isChecked());
        f->edit("GZMS")->setText(QStringLiteral("屏幕碎裂"));
        grabDialog(f, "repair-register.png");
        f->findChild<QPushButton*>(QStringLiteral("btSave"))->click();
    });
    // The handler above runs inside this call, so the bill is already saved when the next line
    // reads it.
    desk->btAddClick();
    EXPECT_EQ(wxd("WXZT"), QStringLiteral("待维修"));
    EXPECT_EQ(wxd("BXQN"), QStringLiteral("T"));
    // The purchase date is the date of the sale, 1 September 2023, kept without a time.
    EXPECT_EQ(wxd("GMRQ"), QStringLiteral("2023-09-01"));
    EXPECT_EQ(wxd("CKBM"), QStringLiteral("01"));
    ASSERT_EQ(desk->rowCount(0), 1);
    shoot("repair-desk.png");

    // Assign: refused without a repairer, then started.
    desk->btAssignClick();
    // Nothing was assigned: the message is the refusal, and the same click succeeds once a
    // repairer's code is in the box.
    EXPECT_EQ(ui.lastText(), QStringLiteral("还没有指定[维修人员]呢！"));
    desk->findChild<QLineEdit*>(QStringLiteral("DBEdit_JBRBM"))->setText(QStringLiteral("000"));
    desk->btAssignClick();
    EXPECT_EQ(wxd("WXZT"), QStringLiteral("维修中"));
    // In repair the registration is read-only.
    test::whenShown<bills::TFormSH_InputWXD>([](bills::TFormSH_InputWXD* f) {
        EXPECT_FALSE(f->editable());
        EXPECT_FALSE(f->edit("GZMS")->isEnabled());
        f->reject();
    });
    // The bill is now 维修中, and that state alone turns the same window into a view: editable() is
    // false and the fault box is disabled.
    desk->openRegistration(desk->currentId());

    // Parts issue: one screen from the store's stock.
    const PickerWindows saved = PickerWindows::global();
    test::whenShown<bills::TFormSH_GetGoods>([](bills::TFormSH_GetGoods* f) {
        DataGrid* g = f->grid();
        QStringList titles;
        // Only shown columns are collected, in column order, so the comparison below fixes the
        // titles, their order and what stays hidden.
        for (int c = 0; c < g->model()->columnCount(); ++c)
            if (g->isColumnShown(c))
                titles << g->columnTitle(c);
        EXPECT_EQ(titles.join(u','), QStringLiteral("序号,商品编码,商品名称,配置,产地,颜色,颜色名称,单位,数量,单价,金额"));
        EXPECT_EQ(g->titleColor(g->columnOf(QStringLiteral("SPBM"))), DataGrid::editableTitleColor());
        EXPECT_EQ(f->footerText(QStringLiteral("SPBM")), QStringLiteral("合  计"));
        // The goods code typed into the cell as a clerk does: looked up, the
        // line filled, the amount and the footer follow.
        QTableView* view = g->view();
        view->setFocus();
        // F2 edits the current cell, so the goods code cell of the first line has to be current
        // before the key is sent.
        view->setCurrentIndex(view->model()->index(0, g->columnOf(QStringLiteral("SPBM"))));
        QTest::keyClick(view, Qt::Key_F2);
        // Once the editor is open it has the focus inside the view, so the text and the Return go
        // to view->focusWidget() and not to the view.
        QTest::keyClicks(view->focusWidget(), QStringLiteral("P1"));
        QTest::keyClick(view->focusWidget(), Qt::Key_Return);
        // The code went into the blank line the window starts with, so there is still one line.
        // Its quantity is 1 and its price 120, which gives the 120.00 in the footer.
        ASSERT_EQ(f->lines().size(), 1);
        EXPECT_EQ(f->lines().first().goodsName, QStringLiteral("屏幕总成"));
        EXPECT_EQ(f->footerText(QStringLiteral("JE")), QStringLiteral("120.00"));
        EXPECT_TRUE(f->enterColour(0, QStringLiteral("黑"))); // by name
        EXPECT_EQ(f->lines().first().colourCode, QStringLiteral("07"));
        EXPECT_EQ(f->lines().first().cost, Decimal(35)); // an accessory keeps no colour cost: the goods' JJ
        // Line numbers start at 1 while record set rows start at 0, so row 0 carries XH 1.
        EXPECT_EQ(g->recordSet()->row(0).decimal(QStringLiteral("XH")), Decimal(1));
        EXPECT_EQ(g->recordSet()->row(0).decimal(QStringLiteral("XSCB")), Decimal(35));
        // The margin is price less cost: 120 - 35 = 85. With the stock average of 40 it would have
        // been 80.
        EXPECT_EQ(g->recordSet()->row(0).decimal(QStringLiteral("XSML")), Decimal(85));
        // The goods button: the store's stock goods, the choice on the line;
        // the colour button: the colour list.
        PickerWindows::global().stockGoods = [](const PickerContext&, const StockGoodsRequest& r) -> std::optional<QStringList> {
            // The picker is asked for the bill's own store and for the retail price column, the
            // one that holds the 120.
            EXPECT_EQ(r.warehouse, QStringLiteral("01"));
            EXPECT_EQ(r.priceColumn, QStringLiteral("LSJ"));
            return QStringList{QStringLiteral("P1")};
        };
        PickerWindows::global().code = [](const PickerContext&, const CodeRequest& r) -> std::optional<CodeChoice> {
            EXPECT_EQ(r.title, QStringLiteral("商品颜色"));
            return CodeChoice{QStringLiteral("07"), QStringLiteral("黑")};
        };
        // The new line gets index 1, and both picks below are aimed at that index. The same part
        // on two lines stays two lines, so the footer shows 2 x 120 = 240.
        f->findChild<QPushButton*>(QStringLiteral("btInsert"))->click();
        f->pickGoods(1);
        f->pickColour(1);
        ASSERT_EQ(f->lines().size(), 2);
        EXPECT_EQ(f->lines()[1].goodsCode, QStringLiteral("P1"));
        EXPECT_EQ(f->lines()[1].colourCode, QStringLiteral("07"));
        EXPECT_EQ(g->recordSet()->row(1).decimal(QStringLiteral("XH")), Decimal(2));
        EXPECT_EQ(f->footerText(QStringLiteral("JE")), QStringLiteral("240.00"));
        // Insert does not add a line; the second line is deleted again.
        QTest::keyClick(view, Qt::Key_Insert);
        EXPECT_EQ(f->lines().size(), 2);
        // The delete button works on the current row, so the second line is made current first;
        // the line that remains brings the footer back to 120.00.
        g->recordSet()->setCurrentRow(1);
        f->findChild<QPushButton*>(QStringLiteral("btDelete"))->click();
        ASSERT_EQ(f->lines().size(), 1);
        EXPECT_EQ(f->footerText(QStringLiteral("JE")), QStringLiteral("120.00"));
        grabDialog(f, "repair-parts.png");
        f->findChild<QPushButton*>(QStringLiteral("btSave"))->click();
    });
    desk->btGetGoodsClick();
    // The pickers are shared by the whole process, so the saved set is put back as soon as the
    // parts window has closed.
    PickerWindows::global() = saved;
    // Saving the parts took one piece out of the seeded three, and the bill's YJS took over the
    // line total of 120.
    EXPECT_EQ(stored("select KCSL from KC_KCDTB where SPBM='P1'").toDouble(), 2.0);
    EXPECT_EQ(wxd("YJS").toDouble(), 120.0);
    // The measure was never typed: it is made from the name of the issued part.
    EXPECT_EQ(wxd("WXCS"), QStringLiteral("更换[屏幕总成]等配件"));

    // The answer is set before the click because the question comes up inside the call.
    ui.answerYes();
    desk->btRepairFinishedClick();
    EXPECT_EQ(wxd("WXZT"), QStringLiteral("已完工"));
    // A finished bill leaves the first tab; it turns up on the second, which lists bills waiting
    // to be collected.
    EXPECT_EQ(desk->rowCount(0), 0);

    // Collection with part payment: 100 of 120, the rest owed.
    desk->tabs()->setCurrentIndex(1);
    ASSERT_EQ(desk->rowCount(1), 1);
    test::whenShown<bills::TFormSH_ReceiveMoney>([](bills::TFormSH_ReceiveMoney* f) {
        f->received()->setText(QStringLiteral("100"));
        // The open amount follows the typed one straight away: 120 - 100 = 20.
        EXPECT_EQ(f->openText(), QStringLiteral("20.00"));
        grabDialog(f, "repair-collect.png");
        f->findChild<QPushButton*>(QStringLiteral("btOK"))->click();
    });
    desk->btReceiveMoneyClick();
    EXPECT_EQ(wxd("QJZT"), QStringLiteral("已取机"));
    EXPECT_EQ(wxd("SH"), QStringLiteral("T"));
    EXPECT_EQ(wxd("WJS").toDouble(), 20.0);
    // The unpaid 20 is now on the customer's record as well as in the bill's WJS.
    EXPECT_EQ(stored("select YINSYE from BM_WLDW where BM='K01'").toDouble(), 20.0);
    EXPECT_EQ(desk->rowCount(1), 0);

    // Cancel the hand-back from the query tab, then hand back on credit.
    desk->tabs()->setCurrentIndex(2);
    // The collected bill has gone from the second tab and is found on the query tab, the place
    // from which a hand-back can be cancelled.
    ASSERT_EQ(desk->rowCount(2), 1);
    shoot("repair-query.png");
    // The folder and the exported list in it are removed when the test ends.
    QTemporaryDir out;
    ASSERT_TRUE(desk->btExportReportClick(out.filePath(QStringLiteral("list.xlsx"))));
    EXPECT_TRUE(QFileInfo(out.filePath(QStringLiteral("list.xlsx"))).size() > 0);
    ui.answerYes();
    desk->btCancelGiveClick();
    EXPECT_EQ(wxd("QJZT"), QStringLiteral("未取机"));
    // Cancelling takes the 20 off the customer's balance again, so the next hand-back starts from
    // zero.
    EXPECT_EQ(stored("select YINSYE from BM_WLDW where BM='K01'").toDouble(), 0.0);
    desk->tabs()->setCurrentIndex(1);
    ui.answerYes();
    desk->btNoneMoneyClick();
    EXPECT_EQ(wxd("QJZT"), QStringLiteral("已取机"));
    EXPECT_EQ(wxd("WJS").toDouble(), 120.0);
    // No payment row is left: not from the cancelled collection, and none was made by the
    // hand-back on credit. The whole 120 is therefore owed, on the bill and on the customer.
    EXPECT_EQ(stored("select count(*) from WXD_JS"), QStringLiteral("0"));
    EXPECT_EQ(stored("select YINSYE from BM_WLDW where BM='K01'").toDouble(), 120.0);
}

// Registers a device without an IMEI, so goods, fault and customer are each looked up from their
// own box. It also covers a save that is refused and the memory of the check boxes.
TEST_F(RepairMenuTest, RegistrationLooksUpTheDeviceAndTheFaultText)
{
    // The row is found by its initials: jsb, typed in lower case, is the beginning of JSBKJ and is
    // replaced by the full fault text.
    db().insertRow(QStringLiteral("BM_GZMS"), {{QStringLiteral("BM"), QStringLiteral("01")},
                                               {QStringLiteral("MC"), QStringLiteral("进水不开机")},
                                               {QStringLiteral("JP"), QStringLiteral("JSBKJ")}});
    auto* desk = openFromMenu<bills::TFormSH_Main>("FZ_SH", "TFormSH_Main");
    ASSERT_NE(desk, nullptr);
    test::whenShown<bills::TFormSH_InputWXD>([this](bills::TFormSH_InputWXD* f) {
        f->edit("SPBM")->setText(QStringLiteral("S1"));
        // The lookup is started by hand because setText alone does not count as an entry;
        // textEntered and customerEntered below are called for the same reason.
        f->goodsEntered();
        EXPECT_EQ(f->edit("SPMC")->text(), QStringLiteral("智能手机"));
        f->edit("GZMS")->setText(QStringLiteral("jsb"));
        f->textEntered(QStringLiteral("GZMS"));
        EXPECT_EQ(f->edit("GZMS")->text(), QStringLiteral("进水不开机"));
        f->edit("KHSM")->setText(QStringLiteral("屏幕有划痕"));
        f->textEntered(QStringLiteral("KHSM")); // no row: kept as typed
        // This first save is refused because the customer is missing. The window stays open with
        // its contents, so the customer can be added and the same button pressed again.
        f->findChild<QPushButton*>(QStringLiteral("btSave"))->click();
        EXPECT_EQ(ui.lastText(), QStringLiteral("还没有填写[客户]呢！"));
        f->edit("DWBM")->setText(QStringLiteral("K01"));
        f->customerEntered();
        f->findChild<QPushButton*>(QStringLiteral("btSave"))->click();
    });
    desk->btAddClick();
    EXPECT_EQ(wxd("KHSM"), QStringLiteral("屏幕有划痕"));
    EXPECT_EQ(wxd("GZMS"), QStringLiteral("进水不开机"));
    EXPECT_EQ(wxd("LXDH"), QStringLiteral("13800000000"));
    // The 7 is the customer's XYTS, carried into the bill along with the phone number.
    EXPECT_EQ(wxd("SKQX"), QStringLiteral("7"));
    // No sale was looked up through an IMEI and nobody ticked the box, so the bill is out of
    // warranty.
    EXPECT_EQ(wxd("BXQN"), QStringLiteral("F"));

    // The two check boxes are kept under their swapped keys.
    test::whenShown<bills::TFormSH_InputWXD>([](bills::TFormSH_InputWXD* f) {
        // Only this box is ticked, and the window is then rejected: the boxes are remembered even
        // though no bill is saved.
        f->findChild<QCheckBox*>(QStringLiteral("CheckBox_Continue"))->setChecked(true);
        f->reject();
    });
    desk->btAddClick();
    // Each default is the opposite of the expected value, so a key that had not been written would
    // fail the check. The ticked box arrives as true under PrintBill, and ContinueAdd holds false.
    EXPECT_TRUE(dm->defaultIni().readBool(QStringLiteral("WXD"), QStringLiteral("PrintBill"), false));
    EXPECT_FALSE(dm->defaultIni().readBool(QStringLiteral("WXD"), QStringLiteral("ContinueAdd"), true));
}

// A bill registered earlier, reached by its number typed into the number box
// of a new registration; printed there ("打印成功！") and deleted, after which
// the window stays open with the box empty. The desk shows the customer's
// statement and the fault of the current row, read-only.
TEST_F(RepairMenuTest, RegistrationTakesATypedNumberPrintsAndDeletesInPlace)
{
    // The bill is written straight into the table, and before the desk opens, so the desk lists it
    // from the start. It has a customer name but no customer code.
    db().insertRow(QStringLiteral("WXD_ZB"),
                   {{QStringLiteral("ID"), QStringLiteral("WX0001")}, {QStringLiteral("RQ"), QDateTime(today(), QTime(0, 0))},
                    {QStringLiteral("CKBM"), QStringLiteral("01")}, {QStringLiteral("DWMC"), QStringLiteral("王五")},
                    {QStringLiteral("LXDH"), QStringLiteral("13800000000")}, {QStringLiteral("SPMC"), QStringLiteral("智能手机")},
                    {QStringLiteral("KHSM"), QStringLiteral("外壳有划痕")}, {QStringLiteral("GZMS"), QStringLiteral("屏幕碎裂")},
                    {QStringLiteral("WXZT"), QStringLiteral("待维修")}, {QStringLiteral("FCZT"), QStringLiteral("未返厂")},
                    {QStringLiteral("QJZT"), QStringLiteral("未取机")}, {QStringLiteral("BXQN"), QStringLiteral("F")},
                    {QStringLiteral("SH"), QStringLiteral("F")}, {QStringLiteral("ZDR"), dm->state().operatorName}});
    auto* desk = openFromMenu<bills::TFormSH_Main>("FZ_SH", "TFormSH_Main");
    ASSERT_NE(desk, nullptr);
    ASSERT_EQ(desk->rowCount(0), 1);
    // Name and text are plain char pointers. The box name is ASCII, while the text is Chinese and
    // has to go through fromUtf8.
    for (const auto& [box, text] : {std::pair{"DBEdit_KHSM", "外壳有划痕"}, std::pair{"DBEdit_GZMS", "屏幕碎裂"}}) {
        auto* e = desk->findChild<QLineEdit*>(QLatin1String(box));
        ASSERT_NE(e, nullptr) << box;
        EXPECT_EQ(e->text(), QString::fromUtf8(text));
        EXPECT_TRUE(e->isReadOnly());
        EXPECT_TRUE(e->isVisible());
    }

    // Checks inside a handler that never runs cannot fail, so this flag proves that the
    // registration window really came up.
    bool ran = false;
    test::whenShown<bills::TFormSH_InputWXD>([&](bills::TFormSH_InputWXD* f) {
        ran = true;
        auto* number = f->findChild<QLineEdit*>(QStringLiteral("Edit_ID"));
        ASSERT_NE(number, nullptr);
        // A new registration starts with a number of its own, so finding WX0001 later means that
        // the typed number was taken.
        EXPECT_NE(number->text(), QStringLiteral("WX0001"));
        number->setFocus();
        // Ctrl+A selects the proposed number, so the typing replaces it and does not add to it.
        QTest::keyClick(number, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(number, QStringLiteral("WX0001"));
        QTest::keyClick(number, Qt::Key_Return);
        EXPECT_EQ(f->billNo(), QStringLiteral("WX0001"));
        EXPECT_EQ(f->edit("GZMS")->text(), QStringLiteral("屏幕碎裂"));
        EXPECT_TRUE(f->editable());

        // Looks up the focus afresh for each shortcut, because the preview that opens in between
        // can move it. If no widget has the focus, the key goes to the window itself.
        const auto focused = [f] { return QApplication::focusWidget() ? QApplication::focusWidget() : f; };
        // Earlier messages are cleared so that lastText() below can only come from printing.
        ui.clear();
        // The preview opens while the registration is still open, so its handler is set inside
        // this one. Closing the preview by reject still ends in the success message.
        test::whenShown<print::TFormPrintPreview>([](print::TFormPrintPreview* preview) { preview->reject(); });
        QTest::keyClick(focused(), Qt::Key_P, Qt::AltModifier);
        EXPECT_EQ(ui.lastText(), QStringLiteral("打印成功！"));

        ui.answerYes(); // 您确信要删除该单吗?
        QTest::keyClick(focused(), Qt::Key_D, Qt::AltModifier);
        EXPECT_EQ(ui.lastText(), QStringLiteral("删除成功！"));
        // Deleting does not close the window. It is left with an empty number box and nothing to
        // edit, and the test closes it.
        EXPECT_TRUE(f->isVisible());
        EXPECT_TRUE(number->text().isEmpty());
        EXPECT_FALSE(f->editable());
        f->reject();
    });
    desk->btAddClick();
    EXPECT_TRUE(ran);
    // The table is empty: the old bill is gone, and the new registration that was opened and
    // rejected saved nothing.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from WXD_ZB")).toInt(), 0);
}

// What a user types into the registration's boxes, the date, the store and
// the warranty box reaches the saved bill; opened again the bill shows it,
// and a change typed there is saved over it.
TEST_F(RepairMenuTest, TypedRegistrationReachesTheSavedBill)
{
    // A second store is needed so that the choice made in the window differs from the default 01.
    test::addWarehouse(db(), QStringLiteral("02"), QStringLiteral("分店"));
    auto* desk = openFromMenu<bills::TFormSH_Main>("FZ_SH", "TFormSH_Main");
    ASSERT_NE(desk, nullptr);
    // Types into one box as a user would. Selecting the old text first makes the new text replace
    // it, which matters in the second part, where BZ already holds 加急.
    const auto type = [](bills::TFormSH_InputWXD* f, const char* field, const QString& text) {
        QLineEdit* box = f->edit(field);
        box->setFocus();
        box->selectAll();
        // Keys for ASCII; Chinese comes as an input method's commit.
        for (const QChar c : text) {
            if (c.unicode() < 128)
                QTest::keyClicks(box, QString(c));
            else
                box->insert(QString(c));
        }
    };
    // type is captured by reference; that holds because the handler runs within btAddClick below,
    // while the lambda still exists.
    test::whenShown<bills::TFormSH_InputWXD>([&type](bills::TFormSH_InputWXD* f) {
        type(f, "DWMC", QStringLiteral("李四"));
        type(f, "LXDH", QStringLiteral("13900000000"));
        type(f, "DWDZ", QStringLiteral("解放路1号"));
        type(f, "SPMC", QStringLiteral("平板电脑"));
        type(f, "SPSL", QStringLiteral("2"));
        type(f, "GMRQ", QStringLiteral("2024-01-02"));
        type(f, "GZMS", QStringLiteral("不充电 ")); // trimmed when saved
        type(f, "BZ", QStringLiteral("加急"));
        f->findChild<QDateEdit*>(QStringLiteral("DateTimePicker1"))->setDate(QDate(2024, 5, 6));
        auto* store = f->findChild<QComboBox*>(QStringLiteral("DBLookupComboboxEh_CK"));
        // The list is searched by store code, kept as item data, while the name is what it
        // displays; reopening the bill checks that name.
        store->setCurrentIndex(store->findData(QStringLiteral("02")));
        // A click toggles the box. It starts unticked here, so the bill is saved with T; the click
        // after reopening turns it back to F.
        f->inWarranty()->click();
        f->findChild<QPushButton*>(QStringLiteral("btSave"))->click();
    });
    desk->btAddClick();
    EXPECT_EQ(wxd("DWMC"), QStringLiteral("李四"));
    EXPECT_EQ(wxd("LXDH"), QStringLiteral("13900000000"));
    EXPECT_EQ(wxd("DWDZ"), QStringLiteral("解放路1号"));
    EXPECT_EQ(wxd("SPMC"), QStringLiteral("平板电脑"));
    // Compared as a number, so the way the database writes the quantity does not matter.
    EXPECT_EQ(wxd("SPSL").toDouble(), 2.0);
    EXPECT_EQ(wxd("GMRQ"), QStringLiteral("2024-01-02"));
    EXPECT_EQ(wxd("GZMS"), QStringLiteral("不充电"));
    EXPECT_EQ(wxd("BZ"), QStringLiteral("加急"));
    // Only the first ten characters are compared, which is the date without its time.
    EXPECT_EQ(wxd("RQ").left(10), QStringLiteral("2024-05-06"));
    EXPECT_EQ(wxd("CKBM"), QStringLiteral("02"));
    EXPECT_EQ(wxd("CKMC"), QStringLiteral("分店"));
    EXPECT_EQ(wxd("BXQN"), QStringLiteral("T"));
    // The summary is not typed anywhere; it is built from the device name.
    EXPECT_EQ(wxd("ZY"), QStringLiteral("维修[平板电脑]"));

    ASSERT_EQ(desk->rowCount(0), 1);
    test::whenShown<bills::TFormSH_InputWXD>([&type](bills::TFormSH_InputWXD* f) {
        EXPECT_EQ(f->edit("BZ")->text(), QStringLiteral("加急"));
        EXPECT_EQ(f->edit("SPSL")->text(), QStringLiteral("2"));
        EXPECT_EQ(f->findChild<QDateEdit*>(QStringLiteral("DateTimePicker1"))->date(), QDate(2024, 5, 6));
        EXPECT_EQ(f->findChild<QComboBox*>(QStringLiteral("DBLookupComboboxEh_CK"))->currentText(),
                  QStringLiteral("分店"));
        EXPECT_TRUE(f->inWarranty()->isChecked());
        type(f, "BZ", QStringLiteral("屏幕另有裂纹"));
        f->inWarranty()->click();
        f->findChild<QPushButton*>(QStringLiteral("btSave"))->click();
    });
    desk->openRegistration(desk->currentId());
    EXPECT_EQ(wxd("BZ"), QStringLiteral("屏幕另有裂纹"));
    EXPECT_EQ(wxd("BXQN"), QStringLiteral("F"));
    // A field that was not touched in the second round keeps the value of the first.
    EXPECT_EQ(wxd("DWMC"), QStringLiteral("李四"));
}

// A bill of 100 is collected through the several-accounts method 09, with 60 in cash and 40 by
// bank. It must end up paid in full, with one payment row for each account.
TEST_F(RepairMenuTest, CollectionSplitsThePaymentOverSeveralAccounts)
{
    db::Database& d = db();
    // The bank method can receive a share. Method 09 has type 9 and only stands for the splitting,
    // so it may not appear among the accounts.
    for (const auto& [code, name, lx] : {std::tuple{"02", "银行", 1}, std::tuple{"09", "多帐户", 9}})
        d.insertRow(QStringLiteral("BM_JSFS"), {{QStringLiteral("BM"), QLatin1String(code)},
                                                {QStringLiteral("MC"), QString::fromUtf8(name)},
                                                {QStringLiteral("LX"), lx},
                                                {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    // The bill is seeded as finished and not yet collected, which puts it on the second tab
    // without going through the repair steps.
    d.insertRow(QStringLiteral("WXD_ZB"), {{QStringLiteral("ID"), QStringLiteral("W1")},
                                           {QStringLiteral("RQ"), QDateTime(today(), QTime(0, 0))},
                                           {QStringLiteral("CKBM"), QStringLiteral("01")},
                                           {QStringLiteral("DWBM"), QStringLiteral("K01")},
                                           {QStringLiteral("DWMC"), QStringLiteral("王五")},
                                           {QStringLiteral("SPMC"), QStringLiteral("智能手机")},
                                           {QStringLiteral("WXZT"), QStringLiteral("已完工")},
                                           {QStringLiteral("FCZT"), QStringLiteral("未返厂")},
                                           {QStringLiteral("QJZT"), QStringLiteral("未取机")},
                                           {QStringLiteral("ZDR"), QStringLiteral("管理员")},
                                           {QStringLiteral("ZHJ"), 100}, {QStringLiteral("YJS"), 100},
                                           {QStringLiteral("SH"), QStringLiteral("F")}});
    auto* desk = openFromMenu<bills::TFormSH_Main>("FZ_SH", "TFormSH_Main");
    ASSERT_NE(desk, nullptr);
    desk->tabs()->setCurrentIndex(1);
    ASSERT_EQ(desk->rowCount(1), 1);
    // The choice 本年 sets the query from 1 January up to today and not to the end of the year.
    desk->ComboBox_sdChange(QStringLiteral("本年"));
    EXPECT_EQ(desk->queryFrom(), QDate(2024, 1, 1));
    EXPECT_EQ(desk->queryTo(), today());
    // A function takes the place of the allocation window and works on the allocation directly, so
    // no dialog opens for the split.
    bills::allocationDialog() = [](const PickerContext&, bills::SettlementAllocation& a) {
        ASSERT_EQ(a.mode(), 1);
        ASSERT_EQ(a.lines().rowCount(), 2); // cash and bank, not the type-9 method
        // Row 0 is cash and row 1 is bank. The two shares make up the 100 due, and finish()
        // accepts them.
        EXPECT_TRUE(a.enterAmount(0, QStringLiteral("60")));
        EXPECT_TRUE(a.enterAmount(1, QStringLiteral("40")));
        EXPECT_TRUE(a.finish());
    };
    test::whenShown<bills::TFormSH_ReceiveMoney>([](bills::TFormSH_ReceiveMoney* f) {
        // The method is chosen by its code in the item data, and it has to be 09 before the split
        // is started.
        f->method()->setCurrentIndex(f->method()->findData(QStringLiteral("09")));
        f->btAssignJEClick();
        // Nothing was typed here: the amount is the sum of the split, 60 + 40.
        EXPECT_EQ(f->received()->text(), QStringLiteral("100.00"));
        f->findChild<QPushButton*>(QStringLiteral("btOK"))->click();
    });
    desk->btReceiveMoneyClick();
    EXPECT_EQ(stored("select QJZT from WXD_ZB where ID='W1'"), QStringLiteral("已取机"));
    EXPECT_EQ(stored("select count(*) from WXD_JS where ID='W1'"), QStringLiteral("2"));
    // The bill's head keeps the shares in separate columns, 60 in J0 and 40 in J1, and with the
    // full 100 received WJS is 0.
    EXPECT_EQ(stored("select J0 from WXD_ZB where ID='W1'").toDouble(), 60.0);
    EXPECT_EQ(stored("select J1 from WXD_ZB where ID='W1'").toDouble(), 40.0);
    EXPECT_EQ(stored("select WJS from WXD_ZB where ID='W1'").toDouble(), 0.0);
    installAllocationDialog(); // the real dialog again
}

// Each picker button of the registration opens the picker of its box and
// writes the choice into the bill: the customer and the device by their
// codes, the text boxes by the chosen name.
TEST_F(RepairMenuTest, RegistrationPickerButtonsFillTheBill)
{
    const PickerWindows saved = PickerWindows::global();
    // Collects the table each code picker asks for, in the order of the clicks.
    QStringList tables;
    PickerWindows::global().partner = [](const PickerContext&, const PartnerRequest& r) -> std::optional<CodeChoice> {
        EXPECT_EQ(r.kind, QStringLiteral("KH"));
        return CodeChoice{QStringLiteral("K01"), QStringLiteral("王五")};
    };
    PickerWindows::global().goods = [](const PickerContext&, const GoodsRequest& r) -> std::optional<QStringList> {
        // A registration holds one device, so the goods picker must be asked for a single choice.
        EXPECT_TRUE(r.single);
        return QStringList{QStringLiteral("S1")};
    };
    // One function serves six buttons. It makes the name from the first two characters of the
    // window title, so the saved text shows which picker was opened: a title beginning 故障 gives
    // 故障甲.
    PickerWindows::global().code = [&tables](const PickerContext&, const CodeRequest& r) -> std::optional<CodeChoice> {
        tables << r.table;
        return CodeChoice{QStringLiteral("01"), r.title.left(2) + QStringLiteral("甲")};
    };
    auto* desk = openFromMenu<bills::TFormSH_Main>("FZ_SH", "TFormSH_Main");
    ASSERT_NE(desk, nullptr);
    test::whenShown<bills::TFormSH_InputWXD>([](bills::TFormSH_InputWXD* f) {
        // The first two fields go to the partner and goods pickers. The other six go to the code
        // picker, and their order here is the order of the table list checked below.
        for (const char* field : {"DWBM", "SPBM", "KHSM", "PZMC", "CDMC", "YSMC", "JLDW", "GZMS"}) {
            QPushButton* b = f->pickerButton(field);
            ASSERT_NE(b, nullptr) << field;
            EXPECT_TRUE(b->isEnabled()) << field;
            QTest::mouseClick(b, Qt::LeftButton);
        }
        grabDialog(f, "repair-register-pickers.png");
        // The picker returned only a code and a name, so the phone shows that the customer's
        // record was read as well. The same goes for the device name, since the goods picker gave
        // only S1.
        EXPECT_EQ(f->edit("LXDH")->text(), QStringLiteral("13800000000"));
        EXPECT_EQ(f->edit("SPMC")->text(), QStringLiteral("智能手机"));
        f->findChild<QPushButton*>(QStringLiteral("btSave"))->click();
    });
    desk->btAddClick();
    PickerWindows::global() = saved;
    EXPECT_EQ(tables, (QStringList{QStringLiteral("BM_KHSM"), QStringLiteral("BM_PZ"), QStringLiteral("BM_CD"),
                                   QStringLiteral("BM_YS"), QStringLiteral("BM_JLDW"), QStringLiteral("BM_GZMS")}));
    EXPECT_EQ(wxd("DWBM"), QStringLiteral("K01"));
    EXPECT_EQ(wxd("DWMC"), QStringLiteral("王五"));
    EXPECT_EQ(wxd("SPBM"), QStringLiteral("S1"));
    EXPECT_EQ(wxd("KHSM"), QStringLiteral("客户甲"));
    EXPECT_EQ(wxd("PZMC"), QStringLiteral("商品甲"));
    EXPECT_EQ(wxd("CDMC"), QStringLiteral("商品甲"));
    EXPECT_EQ(wxd("YSMC"), QStringLiteral("商品甲"));
    EXPECT_EQ(wxd("JLDW"), QStringLiteral("计量甲"));
    EXPECT_EQ(wxd("GZMS"), QStringLiteral("故障甲"));

    // A bill in repair shows its registration read-only: no picker works.
    db().exec(QStringLiteral("update WXD_ZB set WXZT='维修中'"));
    test::whenShown<bills::TFormSH_InputWXD>([](bills::TFormSH_InputWXD* f) {
        EXPECT_FALSE(f->pickerButton("GZMS")->isEnabled());
        f->reject();
    });
    desk->PcMainChange();
    desk->openRegistration(desk->currentId());
}

// The desk keeps the operator's column layouts per tab ("表栏(&B)"), filters
// tab 2 like tab 1, and picks the repair measure for the current row.
TEST_F(RepairMenuTest, DeskLayoutsQuickFiltersAndMeasurePicker)
{
    db::Database& d = db();
    // W1 waits for repair; W2 and W3 wait to be collected (W3 without a goods code).
    const auto bill = [&d](const char* id, const char* phone, const char* goods, const char* state) {
        // Only the fields in which the bills differ are parameters. The date, store, customer name
        // and device name are the same, so a filter can tell the bills apart only by number,
        // phone, goods code or state.
        d.insertRow(QStringLiteral("WXD_ZB"), {{QStringLiteral("ID"), QString::fromUtf8(id)},
                                               {QStringLiteral("RQ"), QDateTime(QDate(2024, 6, 1), QTime(0, 0))},
                                               {QStringLiteral("CKBM"), QStringLiteral("01")},
                                               {QStringLiteral("DWMC"), QStringLiteral("王五")},
                                               {QStringLiteral("LXDH"), QString::fromUtf8(phone)},
                                               {QStringLiteral("SPBM"), QString::fromUtf8(goods)},
                                               {QStringLiteral("SPMC"), QStringLiteral("智能手机")},
                                               {QStringLiteral("WXZT"), QString::fromUtf8(state)},
                                               {QStringLiteral("FCZT"), QStringLiteral("未返厂")},
                                               {QStringLiteral("QJZT"), QStringLiteral("未取机")},
                                               {QStringLiteral("ZDR"), QStringLiteral("管理员")},
                                               {QStringLiteral("SH"), QStringLiteral("F")}});
    };
    bill("W1", "13800000000", "S1", "待维修");
    bill("W2", "13900000000", "S1", "已完工");
    bill("W3", "13700000000", "", "已完工");
    // The operator's stored layout of tab 1 renames the goods column and hides the address.
    const QString op = dm->state().operatorCode;
    // A layout entry finds its column by the old title. The first entry renames 商品名称 to 机型; the
    // second has an empty new title and is there only to hide 地址.
    GridLayoutData layout;
    layout.columns = {{.xh = 3, .oldTitle = QStringLiteral("商品名称"), .newTitle = QStringLiteral("机型"), .width = 120},
                      {.xh = 15, .oldTitle = QStringLiteral("地址"), .newTitle = {}, .width = 80, .shown = false}};
    // Stored before the desk is opened, under the operator's code and the name of the first tab's
    // layout, so the grid comes up with it.
    GridLayoutStore::save(d, op, QStringLiteral("SH_WX"), layout);

    const PickerWindows saved = PickerWindows::global();
    PickerWindows::global().code = [](const PickerContext&, const CodeRequest& r) -> std::optional<CodeChoice> {
        // The request names the table, which shows that the button opens the list of measures and
        // no other.
        EXPECT_EQ(r.table, QStringLiteral("BM_WXCS"));
        return CodeChoice{QStringLiteral("01"), QStringLiteral("更换主板")};
    };
    auto* desk = openFromMenu<bills::TFormSH_Main>("FZ_SH", "TFormSH_Main");
    ASSERT_NE(desk, nullptr);
    main->resize(1024, 768);
    shoot("repair-desk-1024.png");
    DataGrid* g = desk->grid(0);
    EXPECT_EQ(g->columnTitle(g->columnOf(QStringLiteral("SPMC"))), QStringLiteral("机型"));
    EXPECT_FALSE(g->isColumnShown(g->columnOf(QStringLiteral("DWDZ"))));
    // A column that the stored layout does not mention stays visible.
    EXPECT_TRUE(g->isColumnShown(g->columnOf(QStringLiteral("DWMC"))));

    // The measure picker writes the row's measure when the row is posted.
    ASSERT_EQ(desk->currentId(), QStringLiteral("W1"));
    QPushButton* measure = desk->findChild<QPushButton*>(QStringLiteral("btChoiceWXCS"));
    ASSERT_NE(measure, nullptr);
    QTest::mouseClick(measure, Qt::LeftButton);
    PickerWindows::global() = saved;
    // The choice is in the box at this point; the call that follows posts the row, and only then
    // is the table read.
    EXPECT_EQ(desk->findChild<QLineEdit*>(QStringLiteral("DBEdit_WXCS"))->text(), QStringLiteral("更换主板"));
    desk->PcMainChange();
    EXPECT_EQ(stored("select WXCS from WXD_ZB where ID='W1'"), QStringLiteral("更换主板"));

    // Tab 2: the quick filter, on every field or on the chosen one.
    desk->tabs()->setCurrentIndex(1);
    // W2 and W3 are the finished bills; W1 still waits for repair and belongs to the first tab.
    ASSERT_EQ(desk->rowCount(1), 2);
    ASSERT_NE(desk->filterText(1), nullptr);
    // Of the two phones only 13900000000 contains 1390, so W2 remains and becomes the current
    // bill.
    QTest::keyClicks(desk->filterText(1), QStringLiteral("1390"));
    EXPECT_EQ(desk->rowCount(1), 1);
    EXPECT_EQ(desk->currentId(), QStringLiteral("W2"));
    desk->filterText(1)->setText(QStringLiteral("S"));
    EXPECT_EQ(desk->rowCount(1), 1); // 全部: W2's goods code
    desk->filterText(1)->setText(QStringLiteral("W"));
    EXPECT_EQ(desk->rowCount(1), 2); // 全部: the bill numbers
    // Changing the field filters again at once with the W still in the text box, so no new typing
    // is needed.
    desk->filterItems(1)->setCurrentIndex(desk->filterItems(1)->findText(QStringLiteral("商品编码")));
    EXPECT_EQ(desk->rowCount(1), 0); // no goods code holds a W
    // An empty filter text brings back both bills, even with the goods code still chosen as the
    // field.
    desk->filterText(1)->clear();
    EXPECT_EQ(desk->rowCount(1), 2);

    // 表栏(&B) on tab 2 stores the operator's layout under SH_QJ.
    ui.answerYes();
    // The rows are searched by their original title, because that is what identifies a column in
    // the layout.
    test::whenShown<GridSetupDialog>([](GridSetupDialog* dlg) {
        RecordSet& rows = dlg->rows();
        for (int r = 0; r < rows.rowCount(); ++r)
            if (rows.row(r).text(QStringLiteral("DisplayName_Old")) == QStringLiteral("电话"))
                rows.setValue(r, QStringLiteral("DisplayName_New"), QStringLiteral("手机"));
        // Saving is a step of its own: the layout is stored here, and closing the set-up by reject
        // does not undo it.
        EXPECT_TRUE(dlg->saveLayout());
        dlg->reject();
    });
    QPushButton* columns = desk->findChild<QPushButton*>(QStringLiteral("btTableColumn"));
    ASSERT_NE(columns, nullptr);
    EXPECT_EQ(columns->text(), QStringLiteral("表栏(&B)"));
    columns->click();
    EXPECT_EQ(d.scalar(QStringLiteral("select DisplayName_New from GG_TB_GS where BBName=? and DisplayName_Old=?"),
                       {QStringLiteral("SH_QJ"), QStringLiteral("电话")})
                  .toString(),
              QStringLiteral("手机"));
    // The open grid takes the new title without the desk being opened again.
    EXPECT_EQ(desk->grid(1)->columnTitle(desk->grid(1)->columnOf(QStringLiteral("LXDH"))), QStringLiteral("手机"));
}

} // namespace

namespace {

// 维修领料 keeps the operator's column layout "WXD" through 表栏(&B), adds
// lines from the keyboard, and shows the parts read-only as 费用明细.
TEST_F(RepairMenuTest, PartsIssueColumnsKeyboardLinesAndReadOnlyView)
{
    // Issues two parts on a seeded bill that is already in repair, mostly from the keyboard, and
    // then opens the same lines as a cost view. The figures to follow are 2 x 120 + 1 x 30 = 270.
    db::Database& d = db();
    d.insertRow(QStringLiteral("WXD_ZB"), {{QStringLiteral("ID"), QStringLiteral("W1")},
                                           {QStringLiteral("RQ"), QDateTime(QDate(2024, 6, 1), QTime(0, 0))},
                                           {QStringLiteral("CKBM"), QStringLiteral("01")},
                                           {QStringLiteral("DWMC"), QStringLiteral("王五")},
                                           {QStringLiteral("SPBM"), QStringLiteral("S1")},
                                           {QStringLiteral("WXZT"), QStringLiteral("维修中")},
                                           {QStringLiteral("FCZT"), QStringLiteral("未返厂")},
                                           {QStringLiteral("QJZT"), QStringLiteral("未取机")}});
    // A handset in the store's stock: found by its code, refused as a part.
    d.insertRow(QStringLiteral("KC_KCDTB"),
                {{QStringLiteral("CKBM"), QStringLiteral("01")}, {QStringLiteral("SPBM"), QStringLiteral("S1")},
                 {QStringLiteral("YSBM"), QStringLiteral("07")}, {QStringLiteral("YSMC"), QStringLiteral("黑色")},
                 {QStringLiteral("CHKH"), QStringLiteral("860000000000009")}, {QStringLiteral("KCSL"), 1},
                 {QStringLiteral("KCJE"), 900}, {QStringLiteral("CBJJ"), 900}});
    // A second part whose initials share "PM" with the first.
    test::addGoods(d, QStringLiteral("P2"), QStringLiteral("屏幕排线"),
                   {{QStringLiteral("SXBM"), QStringLiteral("P")}, {QStringLiteral("JJ"), 10}, {QStringLiteral("LSJ"), 30}});
    // Both sets of initials are set by hand so that pm, typed in lower case, finds exactly these
    // two parts, P1 with PMZC and P2 with PMPX.
    d.exec(QStringLiteral("update BM_SP set JP='PMZC' where BM='P1'"));
    d.exec(QStringLiteral("update BM_SP set JP='PMPX' where BM='P2'"));
    d.insertRow(QStringLiteral("KC_KCDTB"),
                {{QStringLiteral("CKBM"), QStringLiteral("01")}, {QStringLiteral("SPBM"), QStringLiteral("P2")},
                 {QStringLiteral("YSBM"), QStringLiteral("07")}, {QStringLiteral("YSMC"), QStringLiteral("黑色")},
                 {QStringLiteral("CHKH"), QStringLiteral("")}, {QStringLiteral("KCSL"), 2},
                 {QStringLiteral("KCJE"), 20}, {QStringLiteral("CBJJ"), 10}});
    auto* desk = openFromMenu<bills::TFormSH_Main>("FZ_SH", "TFormSH_Main");
    ASSERT_NE(desk, nullptr);
    ASSERT_EQ(desk->currentId(), QStringLiteral("W1"));
    const PickerWindows saved = PickerWindows::global();

    test::whenShown<bills::TFormSH_GetGoods>([this](bills::TFormSH_GetGoods* f) {
        DataGrid* g = f->grid();
        QTableView* view = g->view();
        // 表栏(&B): the operator renames the amount column; the grid and the
        // stored layout "WXD" follow.
        ui.answerYes();
        test::whenShown<GridSetupDialog>([](GridSetupDialog* dlg) {
            RecordSet& rows = dlg->rows();
            for (int r = 0; r < rows.rowCount(); ++r)
                if (rows.row(r).text(QStringLiteral("DisplayName_Old")) == QStringLiteral("金额"))
                    rows.setValue(r, QStringLiteral("DisplayName_New"), QStringLiteral("收费"));
            EXPECT_TRUE(dlg->saveLayout());
            dlg->reject();
        });
        QPushButton* columns = f->findChild<QPushButton*>(QStringLiteral("btTableColumn"));
        ASSERT_NE(columns, nullptr);
        EXPECT_EQ(columns->text(), QStringLiteral("表栏(&B)"));
        // The set-up window opens within this click, so its handler and the answer to the question
        // are prepared above.
        columns->click();
        EXPECT_EQ(g->columnTitle(g->columnOf(QStringLiteral("JE"))), QStringLiteral("收费"));

        // A blank line takes no line after it; a filled one does (Down on
        // the last row), and the numbers follow the places.
        view->setFocus();
        // The first line is still blank, so Down has nothing to follow and the count stays at one.
        // After P1 is entered, the same key adds a line.
        view->setCurrentIndex(view->model()->index(0, g->columnOf(QStringLiteral("SPBM"))));
        QTest::keyClick(view, Qt::Key_Down);
        EXPECT_EQ(f->lines().size(), 1);
        QTest::keyClick(view, Qt::Key_F2);
        QTest::keyClicks(view->focusWidget(), QStringLiteral("P1"));
        QTest::keyClick(view->focusWidget(), Qt::Key_Return);
        // The quantity is typed over the 1 that came with the goods, so the amount becomes 2 x 120
        // = 240.
        view->setCurrentIndex(view->model()->index(0, g->columnOf(QStringLiteral("SL"))));
        QTest::keyClick(view, Qt::Key_F2);
        QTest::keyClicks(view->focusWidget(), QStringLiteral("2"));
        QTest::keyClick(view->focusWidget(), Qt::Key_Return);
        EXPECT_EQ(f->footerText(QStringLiteral("JE")), QStringLiteral("240.00"));
        // A typed price is checked as a number: refused, the line keeps its price.
        EXPECT_FALSE(g->recordSet()->setText(0, QStringLiteral("DJ"), QStringLiteral("12.34567")));
        EXPECT_EQ(ui.lastText(), QStringLiteral("对于[单价]的值[12.34567],其小数部分超出允许范围！"));
        EXPECT_EQ(f->lines().first().price, Decimal(120));
        // The current cell is put back on the last row before the key is sent, as Down adds a line
        // only from there.
        view->setCurrentIndex(view->model()->index(0, g->columnOf(QStringLiteral("SPBM"))));
        QTest::keyClick(view, Qt::Key_Down);
        ASSERT_EQ(f->lines().size(), 2);
        EXPECT_EQ(g->recordSet()->row(1).decimal(QStringLiteral("XH")), Decimal(2));
        // A phone is refused as a part; the line stays blank and is dropped on saving.
        EXPECT_FALSE(f->enterGoods(1, QStringLiteral("S1")));
        EXPECT_EQ(ui.lastText(), QStringLiteral("[维修领料]时不允许输入[手机]和[卡类]商品！"));
        // Initials matching two parts: the matches with their retail price to
        // choose from; cancelled, the line stays blank.
        QStringList shown;
        bool priceShown = false;
        // This function writes to the local variables shown and priceShown, so it may not outlive
        // them; it is replaced further down, before the handler ends.
        PickerWindows::global().goodsMatches = [&](const PickerContext&, RecordSet& matches) {
            shown.clear();
            for (int r = 0; r < matches.rowCount(); ++r)
                shown << matches.row(r).text(QStringLiteral("BM"));
            priceShown = matches.field(QStringLiteral("LSJ")).visible;
            // Returning false means that nothing was chosen, so enterGoods returns false as well
            // and the line keeps its empty code.
            return false;
        };
        EXPECT_FALSE(f->enterGoods(1, QStringLiteral("pm")));
        EXPECT_EQ(shown, (QStringList{QStringLiteral("P1"), QStringLiteral("P2")}));
        EXPECT_TRUE(priceShown);
        EXPECT_TRUE(f->lines()[1].goodsCode.isEmpty());
        PickerWindows::global().goodsMatches = [](const PickerContext&, RecordSet& matches) {
            // The choice is the row made current before true is returned. Row 1 of the matches is
            // P2, after P1 in row 0.
            matches.setCurrentRow(1);
            return true;
        };
        ASSERT_TRUE(f->enterGoods(1, QStringLiteral("pm")));
        EXPECT_EQ(f->lines()[1].goodsCode, QStringLiteral("P2"));
        // One piece of P2 at 30 joins the 240 of the first line.
        EXPECT_EQ(f->footerText(QStringLiteral("JE")), QStringLiteral("270.00"));
        f->resize(1024, 600);
        grabDialog(f, "repair-parts-1024.png");
        f->findChild<QPushButton*>(QStringLiteral("btSave"))->click();
    });
    desk->btGetGoodsClick();
    PickerWindows::global() = saved;
    EXPECT_EQ(d.scalar(QStringLiteral("select count(*) from WXD_MX where ID='W1'")).toInt(), 2);
    EXPECT_EQ(d.scalar(QStringLiteral("select SL from WXD_MX where ID='W1' and SPBM='P1'")).toDouble(), 2.0);
    EXPECT_EQ(d.scalar(QStringLiteral("select YJS from WXD_ZB where ID='W1'")).toDouble(), 270.0);
    // Each part is taken from its own stock row: 3 - 2 = 1 for P1 and 2 - 1 = 1 for P2.
    EXPECT_EQ(d.scalar(QStringLiteral("select KCSL from KC_KCDTB where SPBM='P1'")).toDouble(), 1.0);
    EXPECT_EQ(d.scalar(QStringLiteral("select KCSL from KC_KCDTB where SPBM='P2'")).toDouble(), 1.0);
    EXPECT_EQ(d.scalar(QStringLiteral("select DisplayName_New from GG_TB_GS where BBName=? and DisplayName_Old=?"),
                       {QStringLiteral("WXD"), QStringLiteral("金额")})
                  .toString(),
              QStringLiteral("收费"));

    // 费用明细: the same lines, nothing to change and no set-up.
    d.exec(QStringLiteral("update WXD_ZB set WXZT='已完工'"));
    desk->tabs()->setCurrentIndex(1);
    ASSERT_EQ(desk->rowCount(1), 1);
    test::whenShown<bills::TFormSH_GetGoods>([](bills::TFormSH_GetGoods* f) {
        EXPECT_EQ(f->windowTitle(), QStringLiteral("费用明细"));
        EXPECT_FALSE(f->findChild<QPushButton*>(QStringLiteral("btTableColumn"))->isVisible());
        EXPECT_FALSE(f->findChild<QPushButton*>(QStringLiteral("btSave"))->isVisible());
        EXPECT_FALSE(f->findChild<QWidget*>(QStringLiteral("DBNavigator1"))->isVisible());
        ASSERT_EQ(f->lines().size(), 2);
        // Hiding the buttons is not the only guard: the record set itself refuses a new quantity.
        EXPECT_FALSE(f->grid()->recordSet()->setText(0, QStringLiteral("SL"), QStringLiteral("5")));
        // The cost view uses the same layout as the parts window, so the renamed amount column
        // shows here too.
        EXPECT_EQ(f->grid()->columnTitle(f->grid()->columnOf(QStringLiteral("JE"))), QStringLiteral("收费"));
        grabDialog(f, "repair-costs.png");
        f->reject();
    });
    desk->findChild<QPushButton*>(QStringLiteral("btGoodsDetail"))->click();
}

} // namespace
