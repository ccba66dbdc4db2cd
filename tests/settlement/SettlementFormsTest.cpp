// The receipt as a shop's staff reach it: the main window's menu opens the
// window, a customer is typed, the list shows the customer's open sales,
// 自动分配 spreads the money received, the approval settles both documents
// and lowers the customer's receivable. With LANCHUAN_SHOT_DIR set the
// windows are saved as pictures (1366x768).
#include "bills/forms/PartnerPanel.h"
#include "bills/forms/PartnerBillHeader.h"
#include "core/RecordSet.h"
#include "core/forms/DataGrid.h"
#include "settlement/forms/JS_HXDForm.h"
#include "settlement/forms/JS_SKDForm.h"
#include "settlement/forms/SettlementWindows.h"
#include "shell/BillMenuTest.h"
#include "support/GridInput.h"
#include "support/SeedRows.h"

#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace lc;
using lc::test::trigger;

namespace {

class SettlementFormsTest : public test::BillMenuTest {
protected:
    void SetUp() override
    {
        BillMenuTest::SetUp();
        db::Database& d = db();
        test::addPartner(d, QStringLiteral("C01"), QStringLiteral("城东手机店"), 2);
        seedDepartment("销售部");
        for (const auto& [id, amount] : {std::pair{"S1", "600"}, std::pair{"S2", "700"}})
            d.insertRow(QStringLiteral("XSD_ZB"), {{QStringLiteral("ID"), QString::fromLatin1(id)},
                                                   {QStringLiteral("RQ"), QDateTime(today().addDays(-3), QTime(0, 0))},
                                                   {QStringLiteral("DWBM"), QStringLiteral("C01")},
                                                   {QStringLiteral("ZY"), QStringLiteral("销售出库")},
                                                   {QStringLiteral("SH"), QStringLiteral("T")},
                                                   {QStringLiteral("YJS"), QString::fromLatin1(amount)},
                                                   {QStringLiteral("EJS"), 0},
                                                   {QStringLiteral("WJS"), QString::fromLatin1(amount)}});
        d.exec(QStringLiteral("update BM_WLDW set YINSYE=1300, WLYE=1300 where BM='C01'"));
        registerSettlementWindows(windows);
        showMain(1366, 768);
    }

    // The main window as pictures at 1366x768 and at 1024x768 (name-1024.png).
    void shootSizes(const char* name)
    {
        shoot(name);
        main->resize(1024, 768);
        QString small = QString::fromLatin1(name);
        small.insert(small.lastIndexOf(QLatin1Char('.')), QStringLiteral("-1024"));
        shoot(small.toLatin1().constData());
        main->resize(1366, 768);
        QApplication::processEvents();
    }

    static void fillHeader(bills::PartnerBillHeader* h) { fillPartnerHeader(h, QStringLiteral("C01")); }
};

TEST_F(SettlementFormsTest, ReceiptFromTheMenuSettlesTwoSales)
{
    auto* w = openFromMenu<settlement::TFormJS_SKD>("JS_SKD", "TFormJS_SKD");
    ASSERT_NE(w, nullptr);
    trigger(w, "tbADD");
    ASSERT_FALSE(w->billNumber().isEmpty());
    fillHeader(w->header());
    choose(w->header()->settlement(), QStringLiteral("01"));
    ASSERT_EQ(w->controller().document().lines().rowCount(), 2);
    auto* money = w->findChild<QLineEdit*>(QStringLiteral("DBEdit_SS"));
    ASSERT_NE(money, nullptr);
    money->setText(QStringLiteral("1000"));
    trigger(w, "tbAuto");
    EXPECT_EQ(w->grid()->footerText(QStringLiteral("XJS")), QStringLiteral("1000.00"));
    shootSizes("menu-skd-new.png");

    w->findChild<QPushButton*>(QStringLiteral("btOK"))->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过成功！"));
    EXPECT_EQ(stored("select SH from SKD_ZB"), QStringLiteral("T"));
    EXPECT_EQ(stored("select WJS from XSD_ZB where ID='S1'").toDouble(), 0.0);
    EXPECT_EQ(stored("select EJS from XSD_ZB where ID='S2'").toDouble(), 400.0);
    EXPECT_EQ(stored("select WJS from XSD_ZB where ID='S2'").toDouble(), 300.0);
    EXPECT_EQ(stored("select YINSYE from BM_WLDW where BM='C01'").toDouble(), 300.0);
    EXPECT_EQ(stored("select JSJE from SKD_JS").toDouble(), 1000.0);
    EXPECT_TRUE(w->findChild<QPushButton*>(QStringLiteral("btNotOK"))->isEnabled());
    shoot("menu-skd-approved.png");

    // Taken back: both sales open again, and listed again to allocate anew.
    w->findChild<QPushButton*>(QStringLiteral("btNotOK"))->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("取消审核成功！"));
    EXPECT_EQ(stored("select WJS from XSD_ZB where ID='S2'").toDouble(), 700.0);
    EXPECT_EQ(stored("select YINSYE from BM_WLDW where BM='C01'").toDouble(), 1300.0);
    EXPECT_EQ(w->controller().document().lines().rowCount(), 2);
    const RecordSet& lines = w->controller().document().lines();
    EXPECT_EQ(lines.row(1).decimal(QStringLiteral("WJS")), Decimal(700));
    EXPECT_TRUE(lines.row(1).isNull(QStringLiteral("XJS")));
    EXPECT_TRUE(w->findChild<QLabel*>(QStringLiteral("stSKHJ"))->text().isEmpty());
}

// An amount typed into the receipt is the bill's at once: the box left, a
// refresh of the open documents and the allocation (each showing the header
// again) keep it, and the save stores it.
TEST_F(SettlementFormsTest, TypedReceiptAmountSurvivesARefreshAndTheSave)
{
    auto* w = openFromMenu<settlement::TFormJS_SKD>("JS_SKD", "TFormJS_SKD");
    ASSERT_NE(w, nullptr);
    trigger(w, "tbADD");
    fillHeader(w->header());
    choose(w->header()->settlement(), QStringLiteral("01"));
    auto* money = w->findChild<QLineEdit*>(QStringLiteral("DBEdit_SS"));
    ASSERT_NE(money, nullptr);
    money->setFocus();
    QTest::keyClicks(money, QStringLiteral("850"));
    money->clearFocus();
    trigger(w, "tbRefresh");
    EXPECT_EQ(Decimal::fromString(money->text()), Decimal(850));
    trigger(w, "tbAuto");
    EXPECT_EQ(w->grid()->footerText(QStringLiteral("XJS")), QStringLiteral("850.00"));
    trigger(w, "tbSave");
    EXPECT_EQ(stored("select ZJE from SKD_ZB").toDouble(), 850.0);
    EXPECT_EQ(stored("select JSJE from SKD_JS").toDouble(), 850.0);
}

TEST_F(SettlementFormsTest, PaymentAndWriteOffOpenFromTheMenu)
{
    auto* p = openFromMenu<settlement::TFormJS_FKD>("JS_FKD", "TFormJS_FKD");
    ASSERT_NE(p, nullptr);
    trigger(p, "tbADD");
    shootSizes("menu-fkd-new.png");
    auto* h = openFromMenu<settlement::TFormJS_HXD>("JS_HXD", "TFormJS_HXD");
    ASSERT_NE(h, nullptr);
    trigger(h, "tbADD");
    fillHeader(h->header());
    EXPECT_EQ(h->controller().document().lines().rowCount(), 2); // the right side: the two sales
    // A write-off is neither exported nor has a settlement history.
    auto* dc = h->findChild<QAction*>(QStringLiteral("tbDC"));
    ASSERT_NE(dc, nullptr);
    EXPECT_FALSE(dc->isVisible());
    EXPECT_EQ(h->findChild<QPushButton*>(QStringLiteral("btJSLC")), nullptr);
    shoot("menu-hxd-new.png");
}

// 刷新 of one side builds that side again and keeps what was typed on the
// other.
TEST_F(SettlementFormsTest, WriteOffRefreshesOneSideAtATime)
{
    auto* h = openFromMenu<settlement::TFormJS_HXD>("JS_HXD", "TFormJS_HXD");
    ASSERT_NE(h, nullptr);
    trigger(h, "tbADD");
    fillHeader(h->header()); // 预收冲应收: the two sales on the right
    const RecordSet& lines = h->controller().document().lines();
    ASSERT_EQ(lines.rowCount(), 2);
    QApplication::processEvents();
    EXPECT_TRUE(h->grid()->view()->isRowHidden(0)); // the sales are the right side's
    EXPECT_FALSE(h->rightGrid()->view()->isRowHidden(0));
    test::typeIntoCell(h->rightGrid(), 0, QStringLiteral("XJS"), QStringLiteral("100"));
    EXPECT_EQ(h->rightGrid()->footerText(QStringLiteral("XJS")), QStringLiteral("100.00"));
    EXPECT_TRUE(h->grid()->footerText(QStringLiteral("XJS")).isEmpty());
    trigger(h, "tbRefresh1");
    ASSERT_EQ(lines.rowCount(), 2);
    EXPECT_EQ(lines.row(0).decimal(QStringLiteral("XJS")), Decimal(100));
    trigger(h, "tbRefresh2");
    ASSERT_EQ(lines.rowCount(), 2);
    EXPECT_TRUE(lines.row(0).isNull(QStringLiteral("XJS")));
}

// A refused line of the right side: the cursor goes to it in the right grid.
TEST_F(SettlementFormsTest, WriteOffRefusalOfARightLineFocusesTheRightGrid)
{
    db().insertRow(QStringLiteral("XTD_ZB"), {{QStringLiteral("ID"), QStringLiteral("R1")},
                                              {QStringLiteral("RQ"), QDateTime(today().addDays(-2), QTime(0, 0))},
                                              {QStringLiteral("DWBM"), QStringLiteral("C01")},
                                              {QStringLiteral("SH"), QStringLiteral("T")},
                                              {QStringLiteral("YJS"), 200},
                                              {QStringLiteral("EJS"), 0},
                                              {QStringLiteral("WJS"), 200}});
    auto* h = openFromMenu<settlement::TFormJS_HXD>("JS_HXD", "TFormJS_HXD");
    ASSERT_NE(h, nullptr);
    main->activateWindow();
    trigger(h, "tbADD");
    h->kindBox()->setCurrentIndex(2); // 应收冲应付
    Q_EMIT h->kindBox()->activated(2);
    fillHeader(h->header());
    const RecordSet& lines = h->controller().document().lines();
    ASSERT_EQ(lines.rowCount(), 3);
    // 300 on the first sale is copied to the one return, which has only 200 open.
    test::typeIntoCell(h->grid(), 0, QStringLiteral("XJS"), QStringLiteral("300"));
    EXPECT_EQ(lines.row(2).decimal(QStringLiteral("XJS")), Decimal(300));
    h->findChild<QPushButton*>(QStringLiteral("btOK"))->click();
    EXPECT_TRUE(ui.lastText().contains(QStringLiteral("[本次核销金额]"))) << ui.lastText().toStdString();
    EXPECT_EQ(stored("select count(*) from HXD_ZB where SH='T'").toInt(), 0) << ui.lastText().toStdString();
    ASSERT_EQ(lines.rowCount(), 2); // the second sale, left at 0, dropped by the approval's check
    EXPECT_EQ(lines.row(1).text(QStringLiteral("DJID")), QStringLiteral("R1"));
    EXPECT_EQ(h->rightGrid()->view()->currentIndex().row(), 1);
    EXPECT_EQ(h->rightGrid()->view()->currentIndex().column(), h->rightGrid()->columnOf(QStringLiteral("XJS")));
}

// A new receipt, payment or income bill starts with the station's default
// settlement method and its settlement line at once, so a clerk need not
// pick one; the line follows the money typed.
TEST_F(SettlementFormsTest, NewBillsStartWithTheStationsSettlementMethod)
{
    dm->state().defaultSettlement = QStringLiteral("01");
    for (const auto& [item, cls] : {std::pair{"JS_SKD", "TFormJS_SKD"}, std::pair{"JS_FKD", "TFormJS_FKD"}}) {
        SCOPED_TRACE(item);
        auto* w = openFromMenu<settlement::TFormJS_SKD>(item, cls);
        ASSERT_NE(w, nullptr);
        trigger(w, "tbADD");
        bills::BillDocument& doc = w->controller().document();
        EXPECT_EQ(doc.text(QStringLiteral("JSFSBM")), QStringLiteral("01"));
        EXPECT_FALSE(doc.text(QStringLiteral("JSFSMC")).isEmpty());
        EXPECT_EQ(w->header()->settlement()->currentData().toString(), QStringLiteral("01"));
        ASSERT_NE(doc.settlement(), nullptr);
        ASSERT_EQ(doc.settlement()->rowCount(), 1);
        EXPECT_EQ(doc.settlement()->row(0).text(QStringLiteral("BM")), QStringLiteral("01"));
        auto* money = w->findChild<QLineEdit*>(QLatin1String(item) == QLatin1String("JS_SKD") ? QStringLiteral("DBEdit_SS")
                                                                                               : QStringLiteral("DBEdit_SF"));
        ASSERT_NE(money, nullptr);
        money->setFocus();
        QTest::keyClicks(money, QStringLiteral("120"));
        money->clearFocus();
        EXPECT_EQ(doc.settlement()->row(0).decimal(QStringLiteral("JSJE")), Decimal(120));
    }
}

// 结算历程 acts for an advance receipt (which other bills settle), not for
// an allocation.
TEST_F(SettlementFormsTest, SettlementHistoryOnlyForAnAdvanceReceipt)
{
    int shown = 0;
    const bills::BillViewer before = bills::setSettlementHistoryViewer(
        [&shown](TFormDM&, Interaction&, bills::BillController&, QWidget*) { ++shown; });
    auto* w = openFromMenu<settlement::TFormJS_SKD>("JS_SKD", "TFormJS_SKD");
    ASSERT_NE(w, nullptr);
    trigger(w, "tbADD");
    fillHeader(w->header());
    choose(w->header()->settlement(), QStringLiteral("01"));
    w->findChild<QLineEdit*>(QStringLiteral("DBEdit_SS"))->setText(QStringLiteral("600"));
    trigger(w, "tbAuto");
    w->findChild<QPushButton*>(QStringLiteral("btOK"))->click();
    ASSERT_EQ(ui.lastText(), QStringLiteral("审核通过成功！"));
    auto* history = w->findChild<QPushButton*>(QStringLiteral("btJSLC"));
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(history->isEnabled());
    history->click();
    EXPECT_EQ(shown, 0);

    trigger(w, "tbADD");
    fillHeader(w->header());
    choose(w->header()->settlement(), QStringLiteral("01"));
    w->findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->click(); // 本款是预收款
    w->findChild<QLineEdit*>(QStringLiteral("DBEdit_SS"))->setText(QStringLiteral("500"));
    w->findChild<QPushButton*>(QStringLiteral("btOK"))->click();
    ASSERT_EQ(ui.lastText(), QStringLiteral("审核通过成功！"));
    history->click();
    EXPECT_EQ(shown, 1);
    bills::setSettlementHistoryViewer(before);
}

// The write-off's lists tell a sale from a return: each line shows its
// document's kind beside its number and its summary, also when the saved
// bill is read again; the header shows the partner's four balances.
TEST_F(SettlementFormsTest, WriteOffLinesShowTheSourceKind)
{
    db().insertRow(QStringLiteral("XTD_ZB"), {{QStringLiteral("ID"), QStringLiteral("R1")},
                                              {QStringLiteral("RQ"), QDateTime(today().addDays(-2), QTime(0, 0))},
                                              {QStringLiteral("DWBM"), QStringLiteral("C01")},
                                              {QStringLiteral("ZY"), QStringLiteral("退回手机套")},
                                              {QStringLiteral("SH"), QStringLiteral("T")},
                                              {QStringLiteral("YJS"), 200},
                                              {QStringLiteral("EJS"), 0},
                                              {QStringLiteral("WJS"), 200}});
    db().exec(QStringLiteral("update BM_WLDW set YUSYE=500, YINFYE=200 where BM='C01'"));
    auto* h = openFromMenu<settlement::TFormJS_HXD>("JS_HXD", "TFormJS_HXD");
    ASSERT_NE(h, nullptr);
    trigger(h, "tbADD");
    auto* kind = h->findChild<QComboBox*>(QStringLiteral("ComboBox_LX"));
    ASSERT_NE(kind, nullptr);
    kind->setCurrentIndex(2); // 应收冲应付
    Q_EMIT kind->activated(2);
    fillHeader(h->header());
    const RecordSet& lines = h->controller().document().lines();
    auto shown = [&lines] {
        QStringList out;
        for (int r = 0; r < lines.rowCount(); ++r)
            out << lines.row(r).text(QStringLiteral("DJID")) + QLatin1Char(' ') + lines.row(r).text(QStringLiteral("DJLXMC"))
                       + QLatin1Char(' ') + lines.row(r).text(QStringLiteral("ZY"));
        return out;
    };
    const QStringList expected = {QStringLiteral("S1 销售出库单 销售出库"), QStringLiteral("S2 销售出库单 销售出库"),
                                  QStringLiteral("R1 销售退货单 退回手机套")};
    EXPECT_EQ(shown(), expected);
    // The sales on the left grid, the return on the right one.
    QApplication::processEvents();
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(h->grid()->view()->isRowHidden(r), r == 2) << r;
        EXPECT_EQ(h->rightGrid()->view()->isRowHidden(r), r != 2) << r;
    }
    DataGrid* grid = h->grid();
    const int kindColumn = grid->columnOf(QStringLiteral("DJLXMC"));
    ASSERT_GE(kindColumn, 0);
    EXPECT_TRUE(grid->isColumnShown(kindColumn));
    EXPECT_EQ(grid->columnTitle(kindColumn), QStringLiteral("单据类型"));
    EXPECT_EQ(grid->columnPosition(kindColumn), grid->columnPosition(grid->columnOf(QStringLiteral("DJID"))) + 1);
    EXPECT_TRUE(grid->isColumnShown(grid->columnOf(QStringLiteral("ZY"))));
    // The customer's four balances, each under its caption.
    const QList<std::pair<const char*, const char*>> balances = {
        {"YUSYE", "500.00"}, {"YUFYE", ""}, {"YINSYE", "1300.00"}, {"YINFYE", "200.00"}};
    for (const auto& [field, text] : balances) {
        auto* value = h->findChild<QLabel*>(QStringLiteral("st") + QLatin1String(field));
        ASSERT_NE(value, nullptr) << field;
        EXPECT_EQ(value->text(), QLatin1String(text)) << field;
        EXPECT_NE(h->findChild<QLabel*>(QStringLiteral("lb") + QLatin1String(field)), nullptr) << field;
    }
    shootSizes("menu-hxd-kinds.png");

    trigger(h, "tbSave");
    EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
    const QString number = h->billNumber();
    trigger(h, "tbADD");
    h->loadBill(number);
    EXPECT_EQ(h->controller().document().number(), number);
    EXPECT_EQ(shown(), expected);
}

} // namespace
