// The sales issue window as its menu entry opens it: the totals a clerk
// without the cost right still sees, the scan box finding goods as the goods
// column does, the stock distribution on its hot key, the amount due typed
// by a clerk holding the reduction right, and the mobile number and package
// kept on an approved sale. With LANCHUAN_SHOT_DIR set the window is saved
// as pictures at 1366x768 and 1024x768.
#include "bills/BillController.h"
#include "bills/BillGuards.h"
#include "bills/SalesBills.h"
#include "bills/forms/BillPrint.h"
#include "bills/forms/BillWindows.h"
#include "bills/forms/XS_XSDForm.h"
#include "core/MenuTree.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/WindowRegistry.h"
#include "core/forms/DataGrid.h"
#include "support/GridInput.h"
#include "support/SeedRows.h"
#include "support/WindowFixture.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <new>

using namespace lc;
using namespace lc::bills;
using lc::test::namedChild;
using lc::test::trigger;
using lc::test::typeIntoCell;

namespace {

class XS_XSDFormTest : public test::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        db::Database& d = db();
        for (const char* t : {"BM_CK", "BM_YS", "BM_BM", "BM_JSFS", "KC_KCDTB"})
            d.exec(QStringLiteral("delete from ") + QString::fromLatin1(t));
        test::addWarehouse(d, QStringLiteral("01"), QStringLiteral("总店"));
        test::addColour(d, QStringLiteral("01"), QStringLiteral("黑色"));
        test::addGoods(d, QStringLiteral("PH"), QStringLiteral("智能手机"),
                       {{QStringLiteral("SXBM"), QStringLiteral("S")}, {QStringLiteral("LSJ"), QStringLiteral("1500")},
                        {QStringLiteral("JLDW"), QStringLiteral("台")}, {QStringLiteral("BXQX"), 12}});
        test::addGoods(d, QStringLiteral("CS"), QStringLiteral("手机保护套"),
                       {{QStringLiteral("SXBM"), QStringLiteral("P")}, {QStringLiteral("LSJ"), QStringLiteral("50")},
                        {QStringLiteral("JLDW"), QStringLiteral("个")}, {QStringLiteral("JP"), QStringLiteral("SJBHT")},
                        {QStringLiteral("TM"), QStringLiteral("PH")}});
        test::addGoods(d, QStringLiteral("NS"), QStringLiteral("蓝牙耳机"),
                       {{QStringLiteral("SXBM"), QStringLiteral("P")}, {QStringLiteral("LSJ"), QStringLiteral("80")},
                        {QStringLiteral("JP"), QStringLiteral("LYEJ")}});
        stock("PH", "860000000000001", 1, "1000");
        stock("PH", "860000000000002", 1, "1000");
        stock("CS", "", 10, "200");
        test::addPartner(d, QStringLiteral("C1"), QStringLiteral("客户乙"), 2,
                         {{QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
        d.insertRow(QStringLiteral("BM_BM"), {{QStringLiteral("BM"), QStringLiteral("01")},
                                              {QStringLiteral("MC"), QStringLiteral("销售部")},
                                              {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
        d.insertRow(QStringLiteral("BM_YG"), {{QStringLiteral("BM"), QStringLiteral("101")},
                                              {QStringLiteral("MC"), QStringLiteral("李四")},
                                              {QStringLiteral("SSBM"), QStringLiteral("01")},
                                              {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
        d.insertRow(QStringLiteral("BM_JSFS"), {{QStringLiteral("BM"), QStringLiteral("01")},
                                                {QStringLiteral("MC"), QStringLiteral("现金")},
                                                {QStringLiteral("LX"), 0},
                                                {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
        LoginState& s = dm->state();
        s.defaultWarehouse = QStringLiteral("01");
        s.defaultSettlement = QStringLiteral("01");
        s.defaultCustomer = QStringLiteral("C1");
        s.operatorDept = QStringLiteral("01");
    }
    void TearDown() override { PickerWindows::global().clear(); }

    void stock(const char* goods, const char* serial, int qty, const char* amount)
    {
        db().insertRow(QStringLiteral("KC_KCDTB"),
                       {{QStringLiteral("CKBM"), QStringLiteral("01")}, {QStringLiteral("SPBM"), QString::fromLatin1(goods)},
                        {QStringLiteral("YSBM"), QStringLiteral("01")}, {QStringLiteral("YSMC"), QStringLiteral("黑色")},
                        {QStringLiteral("CHKH"), QString::fromLatin1(serial)}, {QStringLiteral("KCSL"), qty},
                        {QStringLiteral("KCJE"), QString::fromLatin1(amount)},
                        {QStringLiteral("CBJJ"), QString::number(QString::fromLatin1(amount).toDouble() / qty)}});
    }
    // A clerk with every sales issue right and the other rights listed.
    void clerk(const char* otherRights)
    {
        LoginState& s = dm->state();
        s.loginName = QStringLiteral("zs");
        s.operatorCode = QStringLiteral("001");
        s.operatorName = QStringLiteral("张三");
        QStringList keys;
        for (int i = 1; i <= 7; ++i)
            keys << QStringLiteral("'XSD%1'").arg(i);
        s.billRights = keys.join(u',');
        s.menuRights = QStringLiteral("'XS_XSD'");
        s.otherRights = QString::fromLatin1(otherRights);
        s.hideCost = !s.otherRights.contains(QStringLiteral("'SEE_CB'"));
    }

    // The window the menu item 销售出库单 opens, shown, with a new bill for C1.
    TFormXS_XSD* openNewSale(int width = 1366, int height = 768)
    {
        WindowRegistry windows;
        registerBillWindows(windows);
        const MenuItemDef* item = MenuTree::find(QStringLiteral("XS_XSD"));
        const WindowRegistry::Entry* entry = item ? windows.window(item->windowClass) : nullptr;
        EXPECT_NE(entry, nullptr);
        if (!entry)
            return nullptr;
        WindowRequest request;
        request.dm = dm.get();
        request.ui = &ui;
        m_window.reset(entry->factory(request));
        auto* w = qobject_cast<TFormXS_XSD*>(m_window.get());
        EXPECT_NE(w, nullptr);
        if (!w)
            return nullptr;
        w->resize(width, height);
        w->show();
        trigger(w, "tbADD");
        // The customer's department and handler: the operator's.
        EXPECT_EQ(w->controller().document().text(QStringLiteral("DWBM")), QStringLiteral("C1"));
        return w;
    }
    // Text typed into the scan box and Enter pressed.
    static void scan(TFormXS_XSD* w, const QString& text)
    {
        auto* box = namedChild<QLineEdit>(w, "Edit_CHKH");
        box->setFocus();
        box->clear();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }
    void shoot(QWidget* w, const QString& name)
    {
        const QString dir = qEnvironmentVariable("LANCHUAN_SHOT_DIR");
        QApplication::processEvents();
        if (!dir.isEmpty())
            w->grab().save(QDir(dir).filePath(name));
    }
    QVariant stored(const char* sql) { return db().scalar(QLatin1String(sql)); }

    std::unique_ptr<QWidget> m_window;
};

// Without the cost right the total and the amount due show; only the costs
// and the margins (columns and footers) are hidden.
TEST_F(XS_XSDFormTest, ClerkWithoutCostRightSeesTotalAndAmountDue)
{
    clerk("'HY_SG','JETJ','SJTZ'");
    TFormXS_XSD* w = openNewSale();
    ASSERT_NE(w, nullptr);
    scan(w, QStringLiteral("CS"));
    BillDocument& doc = w->controller().document();
    doc.lines().setText(0, QStringLiteral("SL"), QStringLiteral("2"));
    auto* total = namedChild<QLabel>(w, "DBEdit12");
    auto* due = namedChild<QLineEdit>(w, "DBEdit_YS");
    EXPECT_TRUE(total->isVisible());
    EXPECT_TRUE(due->isVisible());
    EXPECT_EQ(total->text(), QStringLiteral("100.00"));
    EXPECT_EQ(due->text(), QStringLiteral("100.00"));
    DataGrid* grid = w->grid();
    EXPECT_FALSE(grid->view()->isColumnHidden(grid->columnOf(QStringLiteral("JE"))));
    EXPECT_FALSE(grid->footerText(QStringLiteral("JE")).isEmpty());
    // The costs (and so their footers) stay hidden even when asked for.
    for (const char* cost : {"CBJJ", "XSCB", "XSML"}) {
        doc.lines().setVisible(QLatin1String(cost), true);
        EXPECT_TRUE(grid->view()->isColumnHidden(grid->columnOf(QLatin1String(cost)))) << cost;
    }
}

// On a 1024x768 screen the price and the amount of a line show without
// scrolling the grid sideways.
TEST_F(XS_XSDFormTest, PriceAndAmountShowAt1024x768)
{
    TFormXS_XSD* w = openNewSale(1024, 768);
    ASSERT_NE(w, nullptr);
    QApplication::processEvents();
    DataGrid* grid = w->grid();
    QTableView* view = grid->view();
    for (const char* field : {"DJ", "JE"}) {
        const int c = grid->columnOf(QLatin1String(field));
        EXPECT_LE(view->columnViewportPosition(c) + view->columnWidth(c), view->viewport()->width()) << field;
    }
}

// The scan box: goods without stock in the warehouse are refused, pinyin
// initials find goods, several matches open the same list as the goods column.
TEST_F(XS_XSDFormTest, ScanBoxTakesGoodsAsTheGoodsColumn)
{
    QStringList offered;
    PickerWindows::global().goodsMatches = [&](const PickerContext&, RecordSet& matches) {
        for (int r = 0; r < matches.rowCount(); ++r)
            offered << matches.row(r).text(QStringLiteral("BM"));
        matches.setCurrentRow(int(offered.indexOf(QStringLiteral("PH"))));
        return true;
    };
    TFormXS_XSD* w = openNewSale();
    ASSERT_NE(w, nullptr);
    RecordSet& lines = w->controller().document().lines();
    auto* box = namedChild<QLineEdit>(w, "Edit_CHKH");

    scan(w, QStringLiteral("LYEJ")); // 蓝牙耳机 has no stock
    EXPECT_EQ(ui.lastText(), QStringLiteral("无符合条件的商品！"));
    EXPECT_EQ(box->text(), QStringLiteral("LYEJ"));
    EXPECT_TRUE(lines.row(0).text(QStringLiteral("SPBM")).isEmpty());

    scan(w, QStringLiteral("sjbht"));
    EXPECT_EQ(lines.row(0).text(QStringLiteral("SPBM")), QStringLiteral("CS"));
    EXPECT_TRUE(box->text().isEmpty());

    scan(w, QStringLiteral("PH")); // PH's code, CS's barcode: the list
    EXPECT_EQ(offered, (QStringList{QStringLiteral("CS"), QStringLiteral("PH")}));
    ASSERT_EQ(lines.rowCount(), 2);
    EXPECT_EQ(lines.row(1).text(QStringLiteral("SPBM")), QStringLiteral("PH"));

    scan(w, QStringLiteral("860000000000002"));
    ASSERT_EQ(lines.rowCount(), 3);
    EXPECT_EQ(lines.row(2).text(QStringLiteral("CHKH")), QStringLiteral("860000000000002"));
    EXPECT_EQ(Decimal::fromVariant(w->controller().document().value(QStringLiteral("ZHJ"))), Decimal(3050));
    shoot(w, QStringLiteral("xsd-1366x768.png"));
    w->resize(1024, 768);
    shoot(w, QStringLiteral("xsd-1024x768.png"));
}

// Shift+F8 (410): the stock distribution of the current line's goods.
TEST_F(XS_XSDFormTest, HotKey410ShowsTheStockDistributionOfTheLinesGoods)
{
    QList<GoodsRecordRequest> shown;
    PickerWindows::global().goodsRecord = [&](const PickerContext&, const GoodsRecordRequest& r) { shown << r; };
    TFormXS_XSD* w = openNewSale();
    ASSERT_NE(w, nullptr);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    scan(w, QStringLiteral("CS"));
    w->grid()->view()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F8, Qt::ShiftModifier);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.at(0).record, GoodsRecord::StockDistribution);
    EXPECT_EQ(shown.at(0).goods, QStringLiteral("CS"));
    EXPECT_EQ(shown.at(0).goodsName, QStringLiteral("手机保护套"));
}

// F11 (the member card): the card's member becomes the customer, and the
// card taken (not the member's first) is what the printout's HYKH names and
// what the approval checks; another customer forgets it.
TEST_F(XS_XSDFormTest, MemberCardHotKeyTakesTheMemberAndItsCard)
{
    db::Database& d = db();
    test::addPartner(d, QStringLiteral("M1"), QStringLiteral("会员甲"), 3, {{QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    for (const char* card : {"K001", "K002"})
        d.insertRow(QStringLiteral("HY_CARD"), {{QStringLiteral("CARD"), QString::fromLatin1(card)},
                                                {QStringLiteral("KHBM"), QStringLiteral("M1")},
                                                {QStringLiteral("STATE"), QStringLiteral("在用")},
                                                {QStringLiteral("YXQZ"), QDateTime(QDate(2099, 12, 31), QTime(0, 0))}});
    PickerWindows::global().memberCard = [](const PickerContext&) -> std::optional<MemberCardChoice> {
        return MemberCardChoice{QStringLiteral("M1"), QStringLiteral("K002")};
    };
    TFormXS_XSD* w = openNewSale();
    ASSERT_NE(w, nullptr);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    scan(w, QStringLiteral("CS"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F11);
    BillDocument& doc = w->controller().document();
    EXPECT_EQ(doc.text(QStringLiteral("DWBM")), QStringLiteral("M1"));
    EXPECT_EQ(namedChild<QLineEdit>(w, "DBEdit_DW")->text(), QStringLiteral("M1"));
    EXPECT_EQ(billPrintVariable(d, dm->state(), doc, QStringLiteral("HYKH")), QStringLiteral("K002"));
    // The card taken is the one checked when the stored value pays.
    d.exec(QStringLiteral("update HY_CARD set STATE=? where CARD='K002'"), {QStringLiteral("挂失")});
    doc.setValue(QStringLiteral("J2"), QVariant::fromValue(Decimal(10)));
    const BillQuestion& check = doc.descriptor().approvalQuestions.at(0);
    EXPECT_FALSE(check(d, dm->state(), ui, doc));
    EXPECT_EQ(ui.lastText(), QStringLiteral("该会员卡已[挂失]，不能使用！"));
    doc.setValue(QStringLiteral("J2"), QVariant());
    // Another customer: the card is forgotten, HYKH is that customer's card (none).
    auto* code = namedChild<QLineEdit>(w, "DBEdit_DW");
    code->setFocus();
    code->selectAll();
    QTest::keyClicks(code, QStringLiteral("C1"));
    QTest::keyClick(code, Qt::Key_Return);
    EXPECT_EQ(doc.text(QStringLiteral("DWBM")), QStringLiteral("C1"));
    EXPECT_TRUE(takenMemberCard(doc).isEmpty());
    EXPECT_EQ(billPrintVariable(d, dm->state(), doc, QStringLiteral("HYKH")).value_or(QString()), QString());
}

// The amount due typed by a clerk holding the reduction right sets the
// reduction; for a clerk without it the box only shows the amount.
TEST_F(XS_XSDFormTest, AmountDueIsTypedOnlyWithTheReductionRight)
{
    for (const bool right : {true, false}) {
        SCOPED_TRACE(right);
        clerk(right ? "'HY_SG','JETJ','SEE_CB'" : "'HY_SG','SEE_CB'");
        TFormXS_XSD* w = openNewSale();
        ASSERT_NE(w, nullptr);
        scan(w, QStringLiteral("CS"));
        BillDocument& doc = w->controller().document();
        doc.lines().setText(0, QStringLiteral("SL"), QStringLiteral("2"));
        auto* due = namedChild<QLineEdit>(w, "DBEdit_YS");
        EXPECT_EQ(due->isReadOnly(), !right);
        EXPECT_EQ(due->focusPolicy() == Qt::NoFocus, !right);
        if (!right) {
            EXPECT_TRUE(namedChild<QLineEdit>(w, "DBEdit_TJ")->isReadOnly());
            ui.answerYes(); // drop the new bill
            m_window.reset();
            continue;
        }
        due->setFocus();
        due->selectAll();
        QTest::keyClicks(due, QStringLiteral("90"));
        EXPECT_EQ(Decimal::fromVariant(doc.value(QStringLiteral("TJE"))), Decimal(10));
        EXPECT_EQ(namedChild<QLineEdit>(w, "DBEdit_TJ")->text(), QStringLiteral("10.00"));
        trigger(w, "tbSave");
        EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
        EXPECT_EQ(Decimal::fromVariant(stored("select TJE from XSD_ZB")), Decimal(10));
        EXPECT_EQ(Decimal::fromVariant(stored("select YJS from XSD_ZB")), Decimal(90));
        m_window.reset();
    }
}

// An approved sale: the mobile number and the package are typed and saved,
// the package's name looked up; an unknown package is refused; the prices
// stay read-only.
TEST_F(XS_XSDFormTest, ApprovedSaleTakesMobileAndPackage)
{
    db().insertRow(QStringLiteral("BM_TCLX"), {{QStringLiteral("BM"), QStringLiteral("01")},
                                               {QStringLiteral("MC"), QStringLiteral("畅聊套餐")},
                                               {QStringLiteral("JP"), QStringLiteral("CLTC")},
                                               {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    TFormXS_XSD* w = openNewSale();
    ASSERT_NE(w, nullptr);
    scan(w, QStringLiteral("CS"));
    namedChild<QPushButton>(w, "btOK")->click();
    ASSERT_EQ(ui.lastText(), QStringLiteral("审核通过成功！"));
    BillDocument& doc = w->controller().document();
    RecordSet& lines = doc.lines();
    for (const char* f : {"SJHM", "TCBM", "TCMC"})
        lines.setVisible(QLatin1String(f), true);
    DataGrid* grid = w->grid();

    EXPECT_EQ(test::typeIntoEditor(grid, 0, QStringLiteral("DJ"), QStringLiteral("1")), nullptr);
    typeIntoCell(grid, 0, QStringLiteral("SJHM"), QStringLiteral("13800000001"));
    ASSERT_NE(test::typeIntoEditor(grid, 0, QStringLiteral("TCBM"), QStringLiteral("99")), nullptr);
    EXPECT_FALSE(grid->commitEditor());
    EXPECT_EQ(ui.lastText(), noPackageMessage(QStringLiteral("99")));
    test::typeIntoEditor(grid, 0, QStringLiteral("TCBM"), QStringLiteral("cltc"));
    ASSERT_TRUE(grid->commitEditor());
    EXPECT_EQ(lines.row(0).text(QStringLiteral("TCMC")), QStringLiteral("畅聊套餐"));

    trigger(w, "tbSave");
    EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
    EXPECT_EQ(stored("select SJHM from XSD_MX").toString(), QStringLiteral("13800000001"));
    EXPECT_EQ(stored("select TCBM from XSD_MX").toString(), QStringLiteral("01"));
    EXPECT_EQ(stored("select TCMC from XSD_MX").toString(), QStringLiteral("畅聊套餐"));
    EXPECT_EQ(Decimal::fromVariant(stored("select DJ from XSD_MX")), Decimal(50));
    EXPECT_EQ(stored("select SH from XSD_ZB").toString(), QStringLiteral("T"));
}

// A price typed into the grid with more decimals than the set's is kept to
// them: at 0% the sale books no tax. Once the sale is approved and a shift
// handover has counted it, 取消审核 is refused naming the handover.
TEST_F(XS_XSDFormTest, TypedPriceKeepsItsDecimalsAndAHandedOverSaleStaysApproved)
{
    clerk("'SJTZ','CanLowPrice'"); // below its cost of 20
    TFormXS_XSD* w = openNewSale();
    ASSERT_NE(w, nullptr);
    scan(w, QStringLiteral("CS"));
    DataGrid* grid = w->grid();
    typeIntoCell(grid, 0, QStringLiteral("SL"), QStringLiteral("7"));
    typeIntoCell(grid, 0, QStringLiteral("DJ"), QStringLiteral("1.005"));
    namedChild<QPushButton>(w, "btOK")->click();
    ASSERT_EQ(ui.lastText(), QStringLiteral("审核通过成功！"));
    EXPECT_EQ(Decimal::fromVariant(stored("select DJ from XSD_MX")), lc::test::dec("1.01"));
    EXPECT_EQ(Decimal::fromVariant(stored("select JE from XSD_MX")), lc::test::dec("7.07"));
    EXPECT_EQ(Decimal::fromVariant(stored("select HJ from XSD_MX")), lc::test::dec("7.07"));
    EXPECT_EQ(Decimal::fromVariant(stored("select SE from XSD_MX")), Decimal());

    db().exec(QStringLiteral("update XSD_ZB set ID_JBD='JB0001'"));
    namedChild<QPushButton>(w, "btNotOK")->click();
    EXPECT_EQ(ui.lastText(), handedOverMessage(QStringLiteral("JB0001")));
    EXPECT_EQ(stored("select SH from XSD_ZB").toString(), QStringLiteral("T"));
}

} // namespace

// Memory run out while a typed goods code is taken is told in the program's
// words, not the library's; the line stays without the goods.
TEST_F(XS_XSDFormTest, MemoryRunOutWhileGoodsAreTypedIsToldInTheProgramsWords)
{
    TFormXS_XSD* w = openNewSale();
    ASSERT_NE(w, nullptr);
    RecordSet& lines = w->controller().document().lines();
    lines.beforeChange({QStringLiteral("SPBM"), QStringLiteral("SPMC")},
                       [](RecordSet&, const FieldChange&) -> Verdict { throw std::bad_alloc(); });
    DataGrid* grid = w->grid();
    ASSERT_NE(test::typeIntoEditor(grid, 0, QStringLiteral("SPBM"), QStringLiteral("CS")), nullptr);
    EXPECT_FALSE(grid->commitEditor());
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("内存不足，"))) << ui.lastText().toStdString();
    EXPECT_FALSE(ui.lastText().contains(QStringLiteral("alloc"))) << ui.lastText().toStdString();
    EXPECT_TRUE(lines.row(0).text(QStringLiteral("SPMC")).isEmpty());
}

// A new sale nothing was typed into closes on 退出 without asking; once a
// line is scanned the unsaved question comes, and No keeps the window.
TEST_F(XS_XSDFormTest, UntouchedNewSaleClosesWithoutAskingOnExit)
{
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed);
        TFormXS_XSD* w = openNewSale();
        ASSERT_NE(w, nullptr);
        QApplication::setActiveWindow(w);
        ASSERT_TRUE(w->controller().document().isNew());
        if (typed)
            scan(w, QStringLiteral("CS"));
        ui.clear();
        if (typed)
            ui.answerNo();
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : w, Qt::Key_E, Qt::AltModifier);
        EXPECT_EQ(ui.texts(), typed ? QStringList{bills::discardQuestion()} : QStringList());
        EXPECT_EQ(w->isVisible(), typed);
        EXPECT_EQ(ui.pendingAnswers(), 0);
    }
}
