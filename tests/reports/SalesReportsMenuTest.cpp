// The sales reports reached through the main menu and driven as a user: the
// summary's grouping, ranking and chart, the detail's F1 colour ranking.
// Pictures with LANCHUAN_SHOT_DIR.
#include "SalesFixture.h"

#include "core/RecordSet.h"
#include "core/forms/DataGrid.h"
#include "reports/forms/ChartForm.h"
#include "reports/forms/PurchaseReportForms.h"
#include "reports/forms/SalesReportForms.h"
#include "shell/BillMenuTest.h"
#include "support/ModalSteps.h"

#include "core/forms/SearchBar.h"
#include "platform/IniFile.h"
#include "print/PrintJob.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

using namespace lc;
using namespace lc::reports;

namespace {

// Drives report windows the way a user would: a test shows the main window, opens a report from
// its menu, sets the dates, triggers tbHZ and reads the window's result set back as lists of
// strings. The two fixtures build on each other: the first seeds the sales and registers the
// windows, the second adds the analysis data and shows the main window. A callback for a dialog
// has to be given to whenShown before the action that opens the dialog, because the callback also
// closes it. Messages end up in ui, so an empty ui.shown() means that no report complained.
class SalesReportsMenuTest : public test::BillMenuTest {
protected:
    // The base comes first because db() and windows are used right after it. The windows are
    // registered here, before a test calls openFromMenu().
    void SetUp() override
    {
        BillMenuTest::SetUp();
        test::seedSales(db());
        registerReportWindows(windows);
    }

    // Needs both date pickers, so it does not suit the hourly report, whose DateTimePicker2 is
    // null. The ten days stop short of 11 March, a day that the hourly and commission tests set
    // themselves.
    static void period(ReportWindow* w)
    {
        w->DateTimePicker1->setFocus();
        w->DateTimePicker1->setDate(QDate(2024, 3, 1));
        w->DateTimePicker2->setDate(QDate(2024, 3, 10));
    }

    // Clicks with the mouse instead of setting the check mark, so the window's own handling ranks
    // the rows it already holds. A caption that is not found records a failure without ending the
    // test; the expectations after it then see the old ranking.
    static void pickRanking(QGroupBox* group, const QString& caption)
    {
        for (auto* b : group->findChildren<QRadioButton*>())
            if (b->text() == caption) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << caption.toStdString();
    }

    // Column `field` of every row in the order shown.
    static QStringList column(ReportWindow* w, const QString& field)
    {
        // Null cells come back as empty strings. The totals row has no code and no rank, so it
        // appears in the expected lists as QString(), and mid(1) drops it where it stands first.
        QStringList l;
        for (int r = 0; r < w->result().rowCount(); ++r)
            l << w->result().row(r).value(field).toString();
        return l;
    }
};

TEST_F(SalesReportsMenuTest, SummaryFromTheMenuRanksAndCharts)
{
    // Both sizes go through the whole run, from the menu to closing the window, so nothing carries
    // over from the wide layout to the narrow one.
    for (const QSize size : {QSize(1366, 768), QSize(1024, 768)}) {
        showMain(size.width(), size.height());
        auto* w = openFromMenu<TFormXS101>("XS_KD_HZB", "TFormXS101");
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->ComboBox1->currentText(), QStringLiteral("仓库"));
        period(w);
        QTest::keyClick(w, Qt::Key_H, Qt::AltModifier); // 汇总[&H]
        // Sums again by the action itself, so the figures below do not depend on the shortcut
        // having reached the window.
        w->tbHZ->trigger();
        EXPECT_EQ(column(w, QStringLiteral("BM")), QStringList({QString(), QStringLiteral("01"), QStringLiteral("0101"), QStringLiteral("02")}));
        EXPECT_EQ(w->result().row(0).value(QStringLiteral("MC")).toString(), QStringLiteral("合计"));

        // By margin: 01 (65), 0101 (25), 02 (10).
        pickRanking(w->RadioGroup1, QStringLiteral("销售毛利排行榜"));
        // The totals row keeps its place on top and gets no rank, although its margin of 100 is
        // the largest.
        EXPECT_EQ(column(w, QStringLiteral("IsMC")), QStringList({QString(), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
        // By amount: 01 (210), 0101 (100), 02 (-30); no ranking: by code again.
        pickRanking(w->RadioGroup1, QStringLiteral("销售金额排行榜"));
        EXPECT_EQ(column(w, QStringLiteral("BM")).mid(1), QStringList({QStringLiteral("01"), QStringLiteral("0101"), QStringLiteral("02")}));
        shoot(size.width() == 1366 ? "xs101-1366.png" : "xs101-1024.png");

        bool charted = false;
        // Has to stand before the trigger: the chart holds the test up until it is closed, and
        // only this callback closes it. The flag shows afterwards that the chart really came up.
        test::whenShown<TFormChart>([&](TFormChart* chart) {
            const QString dir = qEnvironmentVariable("LANCHUAN_SHOT_DIR");
            if (!dir.isEmpty())
                chart->grab().save(dir + QStringLiteral("/xs101-chart-%1.png").arg(size.width()));
            charted = true;
            chart->reject();
        });
        w->tbChart->trigger();
        EXPECT_TRUE(charted);

        // Customer category: the customer's own category, through the customer.
        w->ComboBox1->setCurrentText(QStringLiteral("单位类别"));
        // Qt emits activated() only when a user picks an entry, not for setCurrentText(), so the
        // signal is sent by hand to let the window notice the new grouping.
        Q_EMIT w->ComboBox1->activated(w->ComboBox1->currentIndex());
        w->tbHZ->trigger();
        EXPECT_EQ(column(w, QStringLiteral("BM")).mid(1), QStringList({QStringLiteral("K1"), QStringLiteral("K2")}));
        EXPECT_TRUE(ui.shown().isEmpty());
        w->close();
        // Drops the main window so that the next size starts with a new one.
        main.reset();
    }
}

// The goods item and the ranking both travel from the detail to the dialog: the current row gives
// the goods, the chosen radio button the dialog's first ranking.
TEST_F(SalesReportsMenuTest, DetailF1OpensTheColourRankingOfTheRowsGoods)
{
    showMain(1366, 768);
    auto* w = openFromMenu<TFormXS102>("XS_KD_MXB", "TFormXS102");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->grid()->toolTip(), QStringLiteral("双击－商品图例(片)  ； F1－颜色排行榜"));
    period(w);
    w->tbHZ->trigger();
    pickRanking(w->RadioGroup1, QStringLiteral("销售金额排行榜"));
    // The totals row first: F1 there does nothing.
    w->grid()->view()->setFocus();
    // Nothing is waiting to close a dialog at this point, so F1 on the totals row must not open
    // one.
    w->result().first();
    QTest::keyClick(w->grid()->view(), Qt::Key_F1);
    // Ranked by amount, SP1 leads with 200, before SP2 with 110 and SP3 with -30. Row 0 is the
    // totals row, so SP1 is row 1; the F1 below relies on that.
    ASSERT_EQ(w->result().row(1).value(QStringLiteral("SPBM")).toString(), QStringLiteral("SP1"));
    EXPECT_EQ(w->result().row(1).value(QStringLiteral("KCSL")).toString().toDouble(), 7.0);
    shoot("xs102-1366.png");

    QStringList colours;
    QString title;
    // No ranking has the index -1, so the check below also fails when the dialog never appears.
    int ranking = -1;
    test::whenShown<TFormXS103>([&](TFormXS103* d) {
        title = d->windowTitle();
        ranking = d->rankingIndex();
        // The dialog has no totals row, so its first row is already a colour. The values are
        // copied out here because the dialog is only at hand inside the callback.
        for (int r = 0; r < d->result().rowCount(); ++r)
            colours << d->result().row(r).value(QStringLiteral("YSMC")).toString() + QLatin1Char(':')
                           + d->result().row(r).value(QStringLiteral("IsMC")).toString();
        const QString dir = qEnvironmentVariable("LANCHUAN_SHOT_DIR");
        if (!dir.isEmpty())
            d->grab().save(dir + QStringLiteral("/xs103.png"));
        QTest::keyClick(d, Qt::Key_Escape);
    });
    w->result().setCurrentRow(1);
    QTest::keyClick(w->grid()->view(), Qt::Key_F1);
    EXPECT_EQ(title, QStringLiteral("手机一 - 分颜色销售情况排行榜"));
    EXPECT_EQ(ranking, 1); // the detail's 销售金额排行榜 is the dialog's second item too
    // The net amounts are 200, 100 and -100: the last colour was only returned in the period and
    // still gets a rank.
    EXPECT_EQ(colours, QStringList({QStringLiteral("红色:1"), QStringLiteral("蓝色:2"), QStringLiteral("绿色:3")}));
}

// The analyses: supplier, slow-moving goods, destination, commission with
// its detail, the hourly report with its chart and the receipts.
class SalesAnalysisMenuTest : public SalesReportsMenuTest {
protected:
    // Seeds before the main window is shown, so the tests of this fixture start with
    // openFromMenu() and do not call showMain() themselves.
    void SetUp() override
    {
        SalesReportsMenuTest::SetUp();
        test::seedSalesAnalysis(db());
        showMain(1366, 768);
    }

    // Does nothing unless the picture directory is set, so an ordinary run writes no files.
    static void saveShot(QWidget* w, const QString& name)
    {
        const QString dir = qEnvironmentVariable("LANCHUAN_SHOT_DIR");
        if (!dir.isEmpty())
            w->grab().save(dir + QLatin1Char('/') + name);
    }

    // Sends the signal directly, which needs no mouse position. The row is made current first for
    // handlers that look at the current row instead of the index passed, and the events are worked
    // off before the caller checks the result. The row must exist.
    static void doubleClickRow(DataGrid* grid, int row)
    {
        QTableView* view = grid->view();
        const QModelIndex index = view->model()->index(row, 0);
        view->setCurrentIndex(index);
        Q_EMIT view->doubleClicked(index);
        QApplication::processEvents();
    }
};

TEST_F(SalesAnalysisMenuTest, SupplierAnalysisFromTheSupplierList)
{
    auto* w = openFromMenu<TFormXS104>("XS_GHSXSFX", "TFormXS104");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->DateTimePicker1->date(), QDate(2024, 1, 1));
    period(w);
    // No supplier found: refused.
    w->SupplierSearch->textEdit()->setText(QStringLiteral("nobody"));
    // A search without a hit leaves no supplier to sum for, and the report then answers with a
    // message. Clearing the text and searching again brings the list back.
    w->searchSuppliers();
    w->tbHZ->trigger();
    EXPECT_EQ(ui.lastText(), QStringLiteral("请选择供货商！"));
    w->SupplierSearch->textEdit()->clear();
    w->searchSuppliers();
    EXPECT_EQ(w->result().rowCount(), 0); // no summing yet
    // A double click on G1 sums.
    doubleClickRow(w->DBGridEh_Left, 0);
    EXPECT_EQ(column(w, QStringLiteral("SPBM")), QStringList({QString(), QStringLiteral("SP1"), QStringLiteral("SP3"), QStringLiteral("SP4")}));
    // Filters the rows already summed, without tbHZ. SP3 disappears as well, since a return alone
    // gives it a net quantity of -1.
    w->CheckBox1->click();
    EXPECT_EQ(column(w, QStringLiteral("SPBM")), QStringList({QString(), QStringLiteral("SP1")}));
    choose(w->DBLookupComboBox_JSFS, QStringLiteral("01"));
    w->tbHZ->trigger();
    // The check box is still on, so row 1 is SP1. Paid by method 01 are 2 sold less 1 returned,
    // which leaves 1.
    EXPECT_EQ(w->result().row(1).value(QStringLiteral("XSSL")).toString().toDouble(), 1.0);
    shoot("xs104-1366.png");
    // The format is a row of GG_BB that a database need not have; without it the printing part is
    // passed over.
    if (db().scalar(QStringLiteral("select count(*) from GG_BB where ShortName='XS104'")).toInt() > 0) {
        std::unique_ptr<print::PrintJob> job = w->printJob();
        ASSERT_NE(job, nullptr);
        EXPECT_EQ(job->pageCount(), 1);
        const QString dir = qEnvironmentVariable("LANCHUAN_SHOT_DIR");
        if (!dir.isEmpty())
            job->renderPage(0, 60).save(dir + QStringLiteral("/xs104-print.png"));
    }
}

TEST_F(SalesAnalysisMenuTest, SlowMovingGoodsWithTheTypedTest)
{
    auto* w = openFromMenu<TFormXS105>("XS_ZX", "TFormXS105");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->rb3->isChecked());
    period(w);
    w->Edit_XL->setFocus();
    w->Edit_XL->setText(QStringLiteral("abc"));
    // Return does two things: it replaces text that is no number by 0 and it runs the query, so
    // tbHZ is not needed. With 0 only SP4 is listed, which has stock and no sale.
    QTest::keyClick(w->Edit_XL, Qt::Key_Return);
    EXPECT_EQ(w->Edit_XL->text(), QStringLiteral("0"));
    EXPECT_EQ(column(w, QStringLiteral("BM")), QStringList({QStringLiteral("SP4")}));
    w->rb1->click();
    w->Edit_XL->setText(QStringLiteral("3"));
    QTest::keyClick(w->Edit_XL, Qt::Key_Return);
    // SP1 sold exactly 3. Only SP1 comes back, not the unsold SP4, so rb1 tests for equality.
    EXPECT_EQ(column(w, QStringLiteral("BM")), QStringList({QStringLiteral("SP1")}));
    shoot("xs105-1366.png");
}

TEST_F(SalesAnalysisMenuTest, SalesDestinationOfThePickedGoods)
{
    auto* w = openFromMenu<TFormXS106>("XS_LXB", "TFormXS106");
    ASSERT_NE(w, nullptr);
    period(w);
    // The goods list is filled when the window opens. Both checks are fatal because the double
    // click needs row 0, and the bills expected below are those of SP1.
    ASSERT_GE(w->SQL_BM_SP->rowCount(), 1);
    ASSERT_EQ(w->SQL_BM_SP->row(0).value(QStringLiteral("BM")).toString(), QStringLiteral("SP1"));
    doubleClickRow(w->GoodsGrid, 0);
    EXPECT_EQ(column(w, QStringLiteral("ID")), QStringList({QStringLiteral("S2"), QStringLiteral("S1")}));
    EXPECT_EQ(w->result().row(0).value(QStringLiteral("SJ")).toString(), QStringLiteral("139002"));
    shoot("xs106-1366.png");
}

TEST_F(SalesAnalysisMenuTest, CommissionRankedAndItsDetail)
{
    auto* w = openFromMenu<TFormXS107>("XS_TC", "TFormXS107");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->method(), 0);
    w->DateTimePicker1->setDate(QDate(2024, 3, 1));
    // One day longer than period(), because the bills of employee 002 are of 11 March.
    w->DateTimePicker2->setDate(QDate(2024, 3, 11));
    w->tbHZ->trigger();
    EXPECT_EQ(column(w, QStringLiteral("BM")), QStringList({QString(), QStringLiteral("001"), QStringLiteral("002")}));
    // The ranks are there straight after summing, without a click on a ranking: 19.3 for 001 comes
    // before 4.4 for 002.
    EXPECT_EQ(column(w, QStringLiteral("IsMC")), QStringList({QString(), QStringLiteral("1"), QStringLiteral("2")}));
    shoot("xs107-1366.png");
    // The totals row opens nothing.
    w->result().setCurrentRow(0);
    // No callback is waiting yet, so a dialog opened from the totals row would have nothing to
    // close it.
    w->BitBtn_FX->click();
    // 001's lines.
    QStringList lines;
    test::whenShown<TFormCX_TCFX>([&](TFormCX_TCFX* d) {
        for (int r = 0; r < d->result().rowCount(); ++r)
            lines << d->result().row(r).value(QStringLiteral("ID")).toString();
        saveShot(d, QStringLiteral("cx_tcfx.png"));
        QTest::keyClick(d, Qt::Key_Escape);
    });
    w->result().setCurrentRow(1);
    QTest::keyClick(w->BitBtn_FX, Qt::Key_Space);
    // Seven bill lines and the totals row.
    EXPECT_EQ(lines.size(), 8);
    EXPECT_TRUE(ui.shown().isEmpty());
}

TEST_F(SalesAnalysisMenuTest, HourlyReportRanksAndCharts)
{
    auto* w = openFromMenu<TFormXS108>("XS_KD_RBB", "TFormXS108");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->DateTimePicker2, nullptr); // one day
    EXPECT_EQ(w->ComboBox_sd, nullptr);
    w->DateTimePicker1->setDate(QDate(2024, 3, 11));
    w->tbHZ->trigger();
    // The single-digit hour is padded with a blank to the width of the others.
    EXPECT_EQ(column(w, QStringLiteral("YYSD")), QStringList({QStringLiteral("合计"), QStringLiteral("9 点"), QStringLiteral("23点")}));
    pickRanking(w->RadioGroup1, QStringLiteral("销售金额排行榜"));
    EXPECT_EQ(column(w, QStringLiteral("IsMC")), QStringList({QString(), QStringLiteral("1"), QStringLiteral("2")}));
    shoot("xs108-1366.png");
    // The shipped print format, when the set holds it, prints the day.
    if (db().scalar(QStringLiteral("select count(*) from GG_BB where ShortName='XS108'")).toInt() > 0) {
        std::unique_ptr<print::PrintJob> job = w->printJob();
        ASSERT_NE(job, nullptr);
        EXPECT_EQ(job->pageCount(), 1);
        const QString dir = qEnvironmentVariable("LANCHUAN_SHOT_DIR");
        if (!dir.isEmpty())
            job->renderPage(0, 60).save(dir + QStringLiteral("/xs108-print.png"));
    }
    QStringList fields;
    test::whenShown<TFormChart>([&](TFormChart* chart) {
        saveShot(chart, QStringLiteral("xs108-chart.png"));
        chart->reject();
        fields << QStringLiteral("shown");
    });
    w->tbChart->trigger();
    // Exactly one entry: the chart opened, and it opened once.
    EXPECT_EQ(fields, QStringList({QStringLiteral("shown")}));
    EXPECT_TRUE(ui.shown().isEmpty());
}

TEST_F(SalesAnalysisMenuTest, ReceiptsByPersonKindRememberedAndAFailureShown)
{
    auto* w = openFromMenu<TFormXS109>("XS_SK_MXB", "TFormXS109");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->RB1->isChecked());
    period(w);
    w->tbHZ->trigger();
    EXPECT_EQ(column(w, QStringLiteral("MC")), QStringList({QStringLiteral("张三"), QStringLiteral("孙八"), QStringLiteral("合  计")}));
    // The column is found by the method's code, but its heading is the method's name.
    EXPECT_EQ(w->result().field(w->result().fieldIndex(QStringLiteral("J03"))).label, QStringLiteral("储值卡"));
    shoot("xs109-1366.png");
    main->resize(1024, 768);
    shoot("xs109-1024.png");
    // Another person kind empties the grid until the next summing.
    w->RB3->click();
    // Rows summed by one kind of person must not stand under the heading of another, so the switch
    // empties the grid and changes the heading at once.
    EXPECT_EQ(w->result().rowCount(), 0);
    EXPECT_EQ(w->result().field(0).label, QStringLiteral("审核人"));
    w->tbHZ->trigger();
    EXPECT_EQ(column(w, QStringLiteral("MC")), QStringList({QStringLiteral("赵六"), QStringLiteral("合  计")}));
    // A failing query: the message, and the window stays usable.
    db().exec(QStringLiteral("drop table CZD_JS"));
    w->tbHZ->trigger();
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("查询失败！"))) << ui.lastText().toStdString();
    // The rows of the last good run stay in place after the failure.
    EXPECT_EQ(column(w, QStringLiteral("MC")), QStringList({QStringLiteral("赵六"), QStringLiteral("合  计")}));
    // Closed on 按审核人汇总: the next window opens on 按制单人汇总.
    w->close();
    // The default passed is true, so false can only come from a value that was stored.
    EXPECT_FALSE(dm->defaultIni().readBool(QStringLiteral("XS109"), QStringLiteral("SumType"), true));
}

} // namespace
