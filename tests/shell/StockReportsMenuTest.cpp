// The stock lists reached from the main menu: 商品库存明细表 sums on 汇总,
// shows the footer figures of the whole list, changes with the display type
// and deletes the empty stock rows after asking; 商品库存汇总表 counts the
// goods items and lists a goods item's serials in stock. With
// LANCHUAN_SHOT_DIR set the windows are saved as pictures.
#include "../reports/StockFixture.h"
#include "reports/forms/StockReportForms.h"
#include "bills/forms/XS_DHDForm.h"
#include "core/Decimal.h"
#include "core/RecordSet.h"
#include "platform/IniFile.h"
#include "core/forms/DataGrid.h"
#include "stock/forms/KC_KCTZForm.h"
#include "support/ModalSteps.h"
#include "BillMenuTest.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace lc;

namespace {

// Opens the stock report windows by their menu ids, sums them over a seeded stock table, and
// checks the rows, footers and titles shown and what the commands write back to the database. The
// parameter is the size of the main window, so the tests run once per size. A command that opens a
// modal window does not return from trigger() until that window closes; the code that reads and
// closes it is therefore queued beforehand and hands its findings back through captured locals.
// Answers to questions are likewise set on ui before the command that asks.
class StockReportsMenuTest : public test::BillMenuTest, public ::testing::WithParamInterface<QSize> {
protected:
    // The base set-up comes first because db(), dm and windows are used right after it. The stock
    // rows and the window registrations are in place before the main window is shown.
    void SetUp() override
    {
        BillMenuTest::SetUp();
        test::seedStock(db());
        reports::registerStockReportWindows(windows);
        showMain(GetParam().width(), GetParam().height());
    }
    // Both sizes are 768 high, so the width alone keeps their pictures apart: kc001-1366.png and
    // kc001-1024.png.
    QString suffix() const { return QStringLiteral("-%1.png").arg(GetParam().width()); }
};

TEST_P(StockReportsMenuTest, DetailSumsFiltersAndDeletesTheEmptyRows)
{
    auto* w = openFromMenu<reports::StockListWindow>("KC_KCMX", "TFormKc001");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->ComboBox1->currentText(), QStringLiteral("不显示数量为零商品"));
    EXPECT_EQ(w->result().rowCount(), 0); // nothing until 汇总
    QTest::keyClick(w, Qt::Key_H, Qt::AltModifier);
    // Five of the eight rows in KC_KCDTB: the default display type leaves out those with a
    // quantity of zero.
    ASSERT_EQ(w->result().rowCount(), 5);
    DataGrid* g = w->grid();
    EXPECT_EQ(g->footerText(QStringLiteral("BM")), QStringLiteral("合  计"));
    EXPECT_EQ(g->footerText(QStringLiteral("KCSL")), QStringLiteral("9.00"));
    EXPECT_EQ(g->footerText(QStringLiteral("KCJE")), QStringLiteral("2100.00"));
    EXPECT_EQ(g->footerText(QStringLiteral("PFJ")), QStringLiteral("2370.00"));
    EXPECT_EQ(g->footerText(QStringLiteral("LSJ")), QStringLiteral("2821.50"));
    EXPECT_EQ(g->footerText(QStringLiteral("HYJ")), QStringLiteral("2705.00"));
    shoot(qPrintable(QStringLiteral("kc001") + suffix()));

    // Warehouse 01 takes its sub-warehouse 0101.
    choose(w->DBLookupComboBox_CK, QStringLiteral("01"));
    w->tbHZ->trigger();
    EXPECT_EQ(w->result().rowCount(), 3);

    // Every row, then a page of two.
    choose(w->DBLookupComboBox_CK, QStringLiteral("%"));
    w->ComboBox1->setCurrentIndex(0);
    // result() holds the current page only, so eight rows at two a page give a rowCount() of 2 and
    // a pageCount() of 4.
    w->setPageSize(2);
    w->tbHZ->trigger();
    EXPECT_EQ(w->result().rowCount(), 2);
    EXPECT_EQ(w->pageCount(), 4);
    QTest::mouseClick(w->btNext, Qt::LeftButton);
    EXPECT_EQ(w->pageNo(), 2);
    // A page has two rows at most, so this total cannot come from the page on view. It is 20.00
    // above the first summing's 2100.00 because rows of zero quantity, hidden then, can still
    // carry an amount.
    EXPECT_EQ(g->footerText(QStringLiteral("KCJE")), QStringLiteral("2120.00")); // the whole list's

    // 删除 asks first; No keeps every row, Yes deletes the two empty ones.
    ui.answerNo();
    w->tbDelete->trigger();
    EXPECT_EQ(stored("select count(*) from KC_KCDTB"), QStringLiteral("8"));
    ui.answerYes();
    w->tbDelete->trigger();
    // One row of zero quantity survives beside the five with stock: 8 - 2 = 6. A quantity of zero
    // alone does not make a row empty.
    EXPECT_EQ(stored("select count(*) from KC_KCDTB"), QStringLiteral("6")) << ui.texts().join(QLatin1Char(';')).toStdString();
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("删除成功！"))) << ui.lastText().toStdString();

    // Without the right KCTZ nothing is asked and nothing goes.
    test::stockRow(db(), "01", "SP3", "", "", "0", "0");
    dm->state() = test::clerkWithBillRights({});
    // Set after the assignment above, which replaces the whole login state and would overwrite it.
    // The window stays open across the change of user.
    dm->state().warehouseRights = QStringLiteral("'01','0101','02'");
    // Forgets the earlier messages, so that the count below covers this one attempt.
    ui.clear();
    w->tbDelete->trigger();
    // The six rows left plus the empty one just added. Without that extra row there would be
    // nothing to delete, and the check would pass even if the right were ignored.
    EXPECT_EQ(stored("select count(*) from KC_KCDTB"), QStringLiteral("7"));
    EXPECT_EQ(ui.shown().size(), 1);
}

TEST_P(StockReportsMenuTest, SummaryCountsTheGoodsAndListsTheSerialsInStock)
{
    auto* w = openFromMenu<reports::StockListWindow>("KC_KCHZB", "TFormKc002");
    ASSERT_NE(w, nullptr);
    QTest::keyClick(w, Qt::Key_H, Qt::AltModifier);
    ASSERT_EQ(w->result().rowCount(), 3);
    EXPECT_EQ(w->grid()->footerText(QStringLiteral("MC")), QStringLiteral("共[3]个品种"));
    // The same figure as the LSJ footer of the detail list: the summary groups the same stock by
    // goods item, five rows into three.
    EXPECT_EQ(w->grid()->footerText(QStringLiteral("LSJE")), QStringLiteral("2821.50"));
    shoot(qPrintable(QStringLiteral("kc002") + suffix()));

    // The serial list is made for the current row, so SP1 has to be current before the command.
    w->result().first(); // SP1
    QStringList serials;
    QString title;
    // Queued before the trigger below, and run by the event loop of the dialog once it is open.
    // Capturing by reference works because trigger() returns only after the dialog has closed.
    QTimer::singleShot(0, qApp, [&] {
        auto* d = qobject_cast<reports::TFormShowCHKH*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        title = d->windowTitle();
        for (int r = 0; r < d->list().rowCount(); ++r)
            serials << d->list().row(r).value(QStringLiteral("CHKH")).toString();
        d->reject();
    });
    w->tbShowCHKH->trigger();
    EXPECT_EQ(title, QStringLiteral("商品[串号卡号]明细表(品名：手机一)"));
    EXPECT_EQ(serials, (QStringList{QStringLiteral("IMEI-A"), QStringLiteral("IMEI-B")}));
}

TEST_P(StockReportsMenuTest, AlarmShowsTheLowerOrUpperAlarmOnSumming)
{
    // SP1 gets a lower limit above its stock and SP3 an upper limit below its stock. Each alarm
    // then lists one item, and a different one, so mixing up the two limits would show.
    db().exec(QStringLiteral("update BM_SP set MIN_KC=5 where BM='SP1'"));
    db().exec(QStringLiteral("update BM_SP set MAX_KC=4 where BM='SP3'"));
    auto* w = openFromMenu<reports::TFormKc003>("KC_KCBJ", "TFormKc003");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->RB1->isChecked());
    QTest::keyClick(w, Qt::Key_H, Qt::AltModifier);
    ASSERT_EQ(w->result().rowCount(), 1);
    EXPECT_EQ(w->result().row(0).value(QStringLiteral("BM")).toString(), QStringLiteral("SP1"));
    EXPECT_EQ(w->printTitle(), QStringLiteral("商品库存报警表-下限"));
    shoot(qPrintable(QStringLiteral("kc003") + suffix()));
    QTest::mouseClick(w->RB2, Qt::LeftButton);
    w->tbHZ->trigger();
    ASSERT_EQ(w->result().rowCount(), 1);
    EXPECT_EQ(w->result().row(0).value(QStringLiteral("BM")).toString(), QStringLiteral("SP3"));
    EXPECT_EQ(w->printTitle(), QStringLiteral("商品库存报警表-上限"));
}

TEST_P(StockReportsMenuTest, HandsetAgeSumsTheHandsetsOfTheChosenWarehouse)
{
    // The date is counted back from the server's day, so the age stays 20 days whenever the test
    // runs. At that age the quantity and amount are expected in SL2 and JE2.
    db().exec(QStringLiteral("update KC_KCDTB set SXBM='S',RKRQ=? where SPBM='SP1'"),
              {QDateTime(dm->state().serverToday.addDays(-20), QTime(9, 0))});
    auto* w = openFromMenu<reports::StockListWindow>("KC_SJKLFXB", "TFormKc004");
    ASSERT_NE(w, nullptr);
    // The reports opened as TFormKc001, TFormKc002 and TFormKc004 share the StockListWindow class;
    // this one hides the display type.
    EXPECT_FALSE(w->ComboBox1->isVisible());
    QTest::keyClick(w, Qt::Key_H, Qt::AltModifier);
    ASSERT_EQ(w->result().rowCount(), 1);
    EXPECT_EQ(Decimal::fromVariant(w->result().row(0).value(QStringLiteral("SL2"))), Decimal(2));
    EXPECT_EQ(Decimal::fromVariant(w->result().row(0).value(QStringLiteral("JE2"))), Decimal(2000));
    shoot(qPrintable(QStringLiteral("kc004") + suffix()));
    choose(w->DBLookupComboBox_CK, QStringLiteral("02"));
    w->tbHZ->trigger();
    EXPECT_EQ(w->result().rowCount(), 0);
}

TEST_P(StockReportsMenuTest, RestockingOpensTheRequestLastShownAtThisStation)
{
    db().insertRow(QStringLiteral("BHD_ZB"), {{QStringLiteral("ID"), QStringLiteral("B1")}, {QStringLiteral("SH"), QStringLiteral("F")},
                                              {QStringLiteral("CKBM"), QStringLiteral("01")},
                                              {QStringLiteral("RQ"), QDateTime(dm->state().serverToday, QTime(9, 0))}});
    // The restocking command finds its bill through this entry, so it must name B1 before the
    // command runs. Closing the bill must leave the entry as it was, which the last check
    // confirms.
    dm->defaultIni().writeString(QStringLiteral("XSD"), QStringLiteral("ID_BHD"), QStringLiteral("B1"));
    auto* w = openFromMenu<reports::StockListWindow>("KC_KCMX", "TFormKc001");
    ASSERT_NE(w, nullptr);
    QString shown;
    QTimer::singleShot(0, qApp, [&] {
        auto* bill = w->findChild<bills::TFormXS_BHD*>();
        ASSERT_NE(bill, nullptr);
        shown = bill->billNumber();
        bill->close();
    });
    w->tbBH->trigger();
    EXPECT_EQ(shown, QStringLiteral("B1"));
    EXPECT_EQ(dm->defaultIni().readString(QStringLiteral("XSD"), QStringLiteral("ID_BHD")), QStringLiteral("B1"));
}

// 库存调整 from the detail report's pop-up menu: the row summed, the editor
// opened on it, the quantity typed as a clerk does; the stock row takes the
// quantity and the amount at the row's cost.
TEST_P(StockReportsMenuTest, DetailRowIsAdjustedThroughThePopUpCommand)
{
    auto* w = openFromMenu<reports::StockListWindow>("KC_KCMX", "TFormKc001");
    ASSERT_NE(w, nullptr);
    QTest::keyClick(w, Qt::Key_H, Qt::AltModifier);
    RecordSet& rows = w->result();
    // Stays -1 if no row matches, which the assertion below catches. Warehouse and goods are both
    // compared because SP2 is also stocked in warehouse 02.
    int row = -1;
    for (int r = 0; r < rows.rowCount(); ++r)
        if (rows.row(r).text(QStringLiteral("CKBM")) == QStringLiteral("0101")
            && rows.row(r).text(QStringLiteral("BM")) == QStringLiteral("SP2"))
            row = r;
    ASSERT_GE(row, 0);
    rows.setCurrentRow(row);
    QAction* adjust = nullptr;
    for (QAction* a : w->PopupMenu1->actions())
        if (a->text() == QStringLiteral("库存调整(&T)"))
            adjust = a;
    ASSERT_NE(adjust, nullptr);

    QString title;
    test::whenShown<stock::TFormKC_KCTZ>([&](stock::TFormKC_KCTZ* f) {
        title = f->windowTitle();
        auto* qty = f->findChild<QLineEdit*>(QStringLiteral("DBEdit_KCSL"));
        ASSERT_NE(qty, nullptr);
        EXPECT_EQ(Decimal::fromString(qty->text()), Decimal(3));
        qty->setFocus();
        qty->selectAll();
        QTest::keyClicks(qty, QStringLiteral("4"));
        // Return finishes the entry, and the amount follows before anything is saved: 4 pieces at
        // a cost of 50 make 200.
        QTest::keyClick(qty, Qt::Key_Return);
        EXPECT_EQ(Decimal::fromString(f->findChild<QLineEdit*>(QStringLiteral("DBEdit_KCJE"))->text()), Decimal(200));
        f->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click(); // 保存(&S)
        EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
        if (const QString dir = qEnvironmentVariable("LANCHUAN_SHOT_DIR"); !dir.isEmpty())
            f->grab().save(QDir(dir).filePath(QStringLiteral("kc001-adjust") + suffix()));
        f->reject();
    });
    adjust->trigger();
    EXPECT_TRUE(title.startsWith(QStringLiteral("库存调整(仓库:"))) << title.toStdString();
    EXPECT_EQ(stored("select KCSL from KC_KCDTB where CKBM='0101' and SPBM='SP2'").toDouble(), 4.0);
    EXPECT_EQ(stored("select KCJE from KC_KCDTB where CKBM='0101' and SPBM='SP2'").toDouble(), 200.0);
    // The other rows of the goods are left alone.
    EXPECT_EQ(stored("select KCSL from KC_KCDTB where CKBM='02' and SPBM='SP2'").toDouble(), -1.0);
    // The list shows the saved row at once, still current.
    ASSERT_EQ(w->result().currentRow(), row);
    EXPECT_EQ(Decimal::fromString(w->result().current().text(QStringLiteral("KCSL"))), Decimal(4));
}

// No name generator is given, so the test names end in the index: /0 is 1366x768 and /1 is
// 1024x768.
INSTANTIATE_TEST_SUITE_P(Sizes, StockReportsMenuTest, ::testing::Values(QSize(1366, 768), QSize(1024, 768)));

} // namespace
