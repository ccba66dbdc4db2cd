// The purchase report windows opened offscreen and driven as a user: the
// filters and 汇总, the grouping, the condition dialog through 条件, the
// chart, export and print without the cost right, the price history's goods
// list and its double click into the bill.
#include "PurchaseFixture.h"

#include "core/DataModule.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/RecordSetModel.h"
#include "core/WindowRegistry.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "core/forms/SearchBar.h"
#include "platform/IniFile.h"
#include "platform/SheetReader.h"
#include "print/PrintJob.h"
#include "reports/forms/CX_TJForm.h"
#include "bills/HeaderPartner.h"
#include "bills/forms/CG_THDForm.h"
#include "core/Pickers.h"
#include "reports/forms/BillQueryDialogs.h"
#include "reports/forms/BillQueryForms.h"
#include "support/SeedRows.h"
#include "reports/forms/ChartForm.h"
#include "reports/forms/PurchaseReportForms.h"
#include "ReportWindowHelpers.h"
#include "support/WindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace lc;
using namespace lc::reports;

namespace {

using test::RecordingHost;
using test::SaveAs;

// Picks an entry the way a user would. The match is on the entry's whole text, and a missing entry
// ends this helper with a failure. An ASSERT leaves only the function it stands in, so the calling
// test runs on with the old choice.
void choose(QComboBox* box, const QString& text)
{
    const int i = box->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    box->setCurrentIndex(i);
    // setCurrentIndex from code does not emit activated, which Qt keeps for choices made by the
    // user. Without this line a slot connected to activated would not run.
    Q_EMIT box->activated(i);
}

// The grid's rows as the user sees them: the shown cells of each row joined by "|".
QStringList shownRows(DataGrid* grid)
{
    // Reads through the view's model, so texts are formatted as displayed. Only columns are
    // checked for being shown: a row hidden in the view is still listed, and a test about
    // filtering has to ask isRowHidden itself.
    QStringList rows;
    QAbstractItemModel* m = grid->view()->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        // An empty cell still adds its empty text, so the separators keep their count. That is why
        // a totals row without a code starts with "|" in the expectations below.
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c)
            if (grid->isColumnShown(c))
                cells << m->index(r, c).data().toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// Fixture for the tests below. GoogleTest builds a new object for each test, so the seeded
// purchases, the changes a test makes to the login state and the list of opened bills start
// afresh. Tests build their windows as locals from dm, ui and, where bills are to be opened, the
// host.
class ReportWindowsTest : public test::WindowTest {
protected:
    void SetUp() override
    {
        // The base set-up goes first, so that the purchase rows are put into the database it has
        // made ready.
        WindowTest::SetUp();
        test::seedPurchases(db());
    }

    // Sets the ten days from 1 to 10 March 2024. Both date pickers must exist: the serial tracking
    // window has none, and its test does not call this. The tests trigger tbHZ afterwards to get
    // rows for the new dates.
    void period(ReportWindow& w)
    {
        w.DateTimePicker1->setDate(QDate(2024, 3, 1));
        w.DateTimePicker2->setDate(QDate(2024, 3, 10));
    }

    // Windows get a plain pointer to this member. They are locals of the test body, so they are
    // gone before the fixture and its host are destroyed.
    RecordingHost host;
};

// The order in each part is filter first, then tbHZ, then reading the grid, because a change of
// grouping empties the result and only tbHZ fills it again. The same window is used for three
// groupings in a row, so the test also shows that one grouping leaves nothing behind in the next.
TEST_F(ReportWindowsTest, ReceiptSummarySumsByTheChosenGroupingAndKeepsTheDates)
{
    TFormCG101 w(*dm, ui, &host);
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("采购开单汇总表"));
    EXPECT_EQ(w.ComboBox1->currentText(), QStringLiteral("仓库"));
    EXPECT_EQ(w.DBLookupComboBox_CK->currentText(), QStringLiteral("全部"));
    period(w);
    choose(w.ComboBox1, QStringLiteral("供货商"));
    w.tbHZ->trigger();
    const QStringList rows = shownRows(w.grid());
    // The totals row and three suppliers. Grouped by supplier the totals come first, so the
    // supplier rows start at index 1.
    ASSERT_EQ(rows.size(), 4);
    // The third amount is the sum of the two before it: 179.00 + 22.10 = 201.10. For G1 on the
    // next line it is 150.00 + 19.50 = 169.50.
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("|合计|18.00|179.00|22.10|201.10|"))) << rows[0].toStdString();
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("G1|供货商G1|15.00|150.00|19.50|169.50|1.00|"))) << rows[1].toStdString();
    // The last cell is the return ratio in percent: G1 sent back 1.00 of 15.00, and 1 / 15 * 100
    // rounds to 6.67.
    EXPECT_TRUE(rows[1].endsWith(QStringLiteral("|6.67")));
    EXPECT_EQ(w.printTitle(), QStringLiteral("采购开单汇总表-供货商"));

    // 年月: the dates stay, the result is emptied, the name column goes.
    choose(w.ComboBox1, QStringLiteral("年月"));
    EXPECT_EQ(w.DateTimePicker1->date(), QDate(2024, 3, 1));
    EXPECT_EQ(w.DateTimePicker2->date(), QDate(2024, 3, 10));
    EXPECT_EQ(w.result().rowCount(), 0);
    w.tbHZ->trigger();
    EXPECT_FALSE(w.grid()->isColumnShown(w.grid()->columnOf(QStringLiteral("MC"))));
    // In this grouping the totals row is the last one, not the first, and with the name column
    // hidden its label stands in the first shown cell.
    EXPECT_EQ(shownRows(w.grid()).last().section(QLatin1Char('|'), 0, 0), QStringLiteral("合计"));

    // A warehouse chosen in the box restricts to it and its sub-warehouses.
    choose(w.ComboBox1, QStringLiteral("仓库"));
    choose(w.DBLookupComboBox_CK, QStringLiteral("门店"));
    w.tbHZ->trigger();
    EXPECT_EQ(shownRows(w.grid()).size(), 2);
    // ui collects the messages shown to the user; an empty list means that none of the steps above
    // raised one.
    EXPECT_TRUE(ui.shown().isEmpty());
}

// Drives the modal dialog twice: once to build, store and apply two conditions, once to see that
// they are loaded again and that leaving by Cancel changes nothing. What the dialog did is then
// read back from the grid, the GG_CXTJ table and the ini file.
TEST_F(ReportWindowsTest, ConditionButtonAppliesTheBuiltCondition)
{
    TFormCG101 w(*dm, ui, &host);
    w.show();
    period(w);
    choose(w.ComboBox1, QStringLiteral("供货商"));
    // An ASSERT inside the lambda leaves only the lambda. The flag is set as its last step, so the
    // test can tell afterwards whether the whole dialog part ran.
    bool driven = false;
    // tbTJClick does not return while the modal dialog is open, so the steps are queued before the
    // call. The timer fires in the dialog's own event loop, when activeModalWidget gives the
    // dialog.
    QTimer::singleShot(0, &w, [&] {
        auto* d = qobject_cast<TFormCX_TJ*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        d->ListBox->setCurrentRow(int(d->ListBox->row(d->ListBox->findItems(QStringLiteral("供货商"), Qt::MatchExactly).value(0))));
        // A code nobody has: the warning, no name, nothing to add.
        QTest::keyClicks(d->Edit_DWBM, QStringLiteral("ZZ9"));
        QTest::keyClick(d->Edit_DWBM, Qt::Key_Return);
        EXPECT_EQ(ui.lastText(), QStringLiteral("无符合条件的往来单位！"));
        EXPECT_TRUE(d->StaticText_DWMC->text().isEmpty());
        d->btAdd->click();
        EXPECT_EQ(d->Grid->rowCount(), 0);
        // keyClicks adds to the text already there; without clearing, the box would hold ZZ9G1.
        d->Edit_DWBM->clear();
        QTest::keyClicks(d->Edit_DWBM, QStringLiteral("G1"));
        QTest::keyClick(d->Edit_DWBM, Qt::Key_Return);
        EXPECT_EQ(d->Edit_DWBM->text(), QStringLiteral("G1"));
        EXPECT_EQ(d->StaticText_DWMC->text(), QStringLiteral("供货商G1"));
        d->btAdd->click();
        // The number edit takes digits and the point only.
        d->ListBox->setCurrentRow(int(d->ListBox->row(d->ListBox->findItems(QStringLiteral("数量"), Qt::MatchExactly).value(0))));
        QTest::keyClicks(d->Edit_Number, QStringLiteral("a5x"));
        EXPECT_EQ(d->Edit_Number->text(), QStringLiteral("5"));
        d->ComboBox_FH->setCurrentIndex(2); // " >"
        d->btAdd->click();
        EXPECT_EQ(d->Grid->rowCount(), 2);
        // Row 1 is the second condition, the one on the quantity. The box shows the operator with
        // a leading blank, but the grid holds it without one.
        EXPECT_EQ(d->Grid->item(1, 1)->text(), QStringLiteral(">"));
        // With this box ticked, OK also stores the conditions. The two GG_CXTJ rows and the
        // AutoSave flag checked below come from it, and so do the rows found at the second
        // opening.
        d->CheckBox_AutoSave->setChecked(true);
        d->btOK->click();
        driven = true;
    });
    w.tbTJClick();
    ASSERT_TRUE(driven);
    w.tbHZ->trigger();
    const QStringList rows = shownRows(w.grid());
    ASSERT_EQ(rows.size(), 2);
    // The quantity condition is applied to the single lines before they are summed. G1 had 15.00
    // in all; a test on the sum would keep it whole, as 15 > 5, but here 10.00 is left.
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("G1|供货商G1|10.00|"))) << rows[1].toStdString();
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from GG_CXTJ where BB='CG_101'")).toInt(), 2);
    EXPECT_TRUE(dm->defaultIni().readBool(QStringLiteral("CX_TJ"), QStringLiteral("AutoSave"), false));

    // Next time the stored conditions come back; Cancel keeps the condition.
    QTimer::singleShot(0, &w, [&] {
        auto* d = qobject_cast<TFormCX_TJ*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->Grid->rowCount(), 2);
        d->btClear->click();
        d->btCancel->click();
    });
    w.tbTJClick();
    EXPECT_FALSE(w.condition().isEmpty());
    // The grid was emptied before Cancel, yet both stored rows are still there: clearing in the
    // dialog does not reach the table by itself.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from GG_CXTJ where BB='CG_101'")).toInt(), 2);
}

// Follows one result through four outputs: grid, chart, exported sheet and PDF. The probe is
// 169.5, the amount with tax of G1 in the summary test, which is present in the data but must not
// appear in any output. Quantities are checked beside it, so that an empty output cannot pass.
TEST_F(ReportWindowsTest, WithoutTheCostRightAmountsStayOutOfGridChartExportAndPrint)
{
    // The login state is changed before the window is built, so the restriction already holds
    // whenever the window first reads it.
    dm->state().loginName = QStringLiteral("zs");
    dm->state().operatorCode = QStringLiteral("001");
    dm->state().hideCost = true;
    dm->state().warehouseRights = QStringLiteral("'01','0101','02'");
    TFormCG101 w(*dm, ui, &host);
    w.show();
    period(w);
    choose(w.ComboBox1, QStringLiteral("供货商"));
    w.tbHZ->trigger();
    EXPECT_FALSE(w.grid()->isColumnShown(w.grid()->columnOf(QStringLiteral("RKJE"))));
    EXPECT_TRUE(w.grid()->isColumnShown(w.grid()->columnOf(QStringLiteral("SRSL"))));
    // The shorter 169.5 also finds 169.50, so the check does not depend on the number of decimals
    // shown.
    EXPECT_FALSE(shownRows(w.grid()).join(QLatin1Char(';')).contains(QStringLiteral("169.5")));

    // The chart offers quantities and the ratio only; its own SRJE is not
    // offered, so the first offered column is drawn, the totals row left out.
    {
        TFormChart chart(QStringLiteral("采购开单情况"), QStringLiteral("MC"), QStringLiteral("SRJE"), w.result(), true, &w);
        QStringList offered;
        for (const ChartField& f : chart.offeredFields())
            offered << f.name;
        // The list is compared in order, and the order matters: the first entry is the one drawn
        // when the requested column is not offered.
        EXPECT_EQ(offered, (QStringList{QStringLiteral("RKSL"), QStringLiteral("THSL"), QStringLiteral("SRSL"),
                                        QStringLiteral("THBL")}));
        EXPECT_EQ(chart.valueField(), QStringLiteral("RKSL"));
        EXPECT_EQ(chart.chartTitle(), QStringLiteral("采购开单情况柱状图"));
        // The result has four rows; without the totals row three points are left, the first of
        // them G1.
        ASSERT_EQ(chart.points().size(), 3);
        EXPECT_EQ(chart.points()[0].label, QStringLiteral("供货商G1"));
        chart.setKind(TFormChart::Pie);
        EXPECT_EQ(chart.chartTitle(), QStringLiteral("采购开单情况饼状图"));
    }
    EXPECT_EQ(w.result().rowCount(), 4); // the totals row is still there

    QTemporaryDir dir;
    SaveAs chooser;
    chooser.answer = dir.filePath(QStringLiteral("cg101.xlsx"));
    // The chooser is installed by address and is a local of this test. It has to be taken out
    // again with nullptr before it goes out of scope.
    setFileChooser(&chooser);
    w.tbDC->trigger();
    setFileChooser(nullptr);
    const Sheet sheet = readFirstSheet(chooser.answer);
    QStringList texts;
    for (const SheetRow& row : sheet.rows)
        for (const SheetCell& c : row)
            texts << c.text;
    EXPECT_TRUE(texts.contains(QStringLiteral("采购开单汇总表-供货商")));
    // contains on a string list compares whole cells. 14 is what G1 kept, 15 received less 1
    // returned; the sheet has it without decimals, while the printed page has 14.00.
    EXPECT_TRUE(texts.contains(QStringLiteral("14")));
    EXPECT_FALSE(texts.contains(QStringLiteral("169.5")));
    // Joined to one text, so that the word is also found as part of a longer heading.
    EXPECT_FALSE(texts.join(QLatin1Char(';')).contains(QStringLiteral("金额")));

    const QString pdf = dir.filePath(QStringLiteral("cg101.pdf"));
    w.printJob()->writePdf(pdf);
    QProcess text;
    // pdftotext is an external program that must be on the path; the argument "-" sends the text
    // to standard output. If it cannot be started, waitForFinished returns false and the test
    // fails here.
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(20000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    // (The PDF's text layer may give some characters as their radicals: 日 -> ⽇.)
    EXPECT_TRUE(printed.contains(QStringLiteral("采购开单汇总表-供货商"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("2024-03-01"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("14.00")));
    EXPECT_FALSE(printed.contains(QStringLiteral("169.5")));
    EXPECT_FALSE(printed.contains(QStringLiteral("金额")));
}

// Two double clicks in sequence: one in the goods list fills the price history, one in the history
// opens the bill. The period is left as the window sets it, and the first check pins that starting
// date.
TEST_F(ReportWindowsTest, PriceHistorySearchesGoodsAndOpensTheReceipt)
{
    TFormCG103 w(*dm, ui, &host);
    w.resize(1000, 700);
    w.show();
    EXPECT_EQ(w.DateTimePicker1->date(), QDate(2024, 1, 1));
    EXPECT_EQ(w.SQL_BM_SP->rowCount(), 3);
    w.GoodsSearch->textEdit()->setText(QStringLiteral("SP1"));
    // The search is called directly after setText, so the test does not depend on how or when
    // typing would start it. The goods list goes from three rows to one.
    w.searchGoodsList();
    ASSERT_EQ(w.SQL_BM_SP->rowCount(), 1);
    QTableView* goods = w.GoodsGrid->view();
    // visualRect is in viewport coordinates, so the mouse events below are sent to the viewport
    // and not to the view.
    const QPoint goodsCell = goods->visualRect(goods->model()->index(0, w.GoodsGrid->columnOf(QStringLiteral("MC")))).center();
    // A Qt item view accepts a double click only on the cell that was pressed last, so a plain
    // click on the same cell goes before it.
    QTest::mouseClick(goods->viewport(), Qt::LeftButton, {}, goodsCell);
    QTest::mouseDClick(goods->viewport(), Qt::LeftButton, {}, goodsCell);
    QStringList ids;
    for (int r = 0; r < w.result().rowCount(); ++r)
        ids << w.result().row(r).value(QStringLiteral("ID")).toString();
    // The order is part of the check: R2 must be the first row, because the double click below
    // goes to row 0 and expects that receipt.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("R2"), QStringLiteral("R4"), QStringLiteral("R1")}));

    QTableView* view = w.grid()->view();
    const QPoint cell = view->visualRect(view->model()->index(0, w.grid()->columnOf(QStringLiteral("DWMC")))).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell);
    QApplication::processEvents(); // the bill opens once the click is over
    EXPECT_EQ(host.bills, QStringList{QStringLiteral("RKD:R2")});
}

// Each filter stays set while the next is added, so the counts can only shrink. With the totals
// row included they are 4 without a filter, 3 for the category and 2 with the brand as well.
TEST_F(ReportWindowsTest, ReceiptDetailNarrowsByCategoryAndBrand)
{
    // Categories are added only where the code is not there yet, so the loop works whether or not
    // the seeded data already has them. It runs before the window is built, so the category box
    // can offer them.
    for (const auto& [code, name, level] : {std::tuple{"01", "手机", 0}, std::tuple{"0101", "华为手机", 1}, std::tuple{"02", "配件", 0}})
        if (!db().scalar(QStringLiteral("select count(*) from BM_SPLB where BM=?"), {QLatin1String(code)}).toInt())
            db().insertRow(QStringLiteral("BM_SPLB"), {{QStringLiteral("BM"), QLatin1String(code)},
                                                       {QStringLiteral("MC"), QString::fromUtf8(name)},
                                                       {QStringLiteral("CC"), level},
                                                       {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    TFormCG102 w(*dm, ui, &host);
    w.show();
    period(w);
    EXPECT_EQ(w.DBLookupComboBox_LB->currentText(), QStringLiteral("全部"));
    w.tbHZ->trigger();
    EXPECT_EQ(shownRows(w.grid()).size(), 4);
    choose(w.DBLookupComboBox_LB, QStringLiteral("手机"));
    w.tbHZ->trigger();
    QStringList rows = shownRows(w.grid());
    ASSERT_EQ(rows.size(), 3); // 01 takes 0101 too
    // The label has two blanks inside, unlike the one in the summary report, so the two cannot
    // share an expected text.
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("|合  计|"))) << rows[0].toStdString();
    choose(w.DBLookupComboBox_PP, QStringLiteral("品牌二"));
    w.tbHZ->trigger();
    rows = shownRows(w.grid());
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("SP2|手机二|"))) << rows[1].toStdString();
}

// Builds each window from its class name alone, as a caller with only the registry would, and runs
// it once with its default filters. It catches a missing registration, a factory that gives
// another kind of widget and a query that raises a message.
TEST_F(ReportWindowsTest, EveryPurchaseReportOpensThroughTheRegistry)
{
    WindowRegistry registry;
    registerReportWindows(registry);
    for (const char* cls : {"TFormCG001", "TFormCG002", "TFormCG101", "TFormCG102", "TFormCG103"}) {
        // Adds the class name to a failure message, as the loop body is the same for all five.
        SCOPED_TRACE(cls);
        const WindowRegistry::Entry* e = registry.window(QLatin1String(cls));
        ASSERT_NE(e, nullptr);
        // The factory returns a bare pointer; the unique_ptr takes it over, so each window is
        // destroyed before the next one is built.
        std::unique_ptr<QWidget> w(e->factory(WindowRequest{dm.get(), &ui, &host, nullptr, {}, {}}));
        ASSERT_NE(w, nullptr);
        auto* report = qobject_cast<ReportWindow*>(w.get());
        ASSERT_NE(report, nullptr);
        w->show();
        period(*report);
        report->tbHZ->trigger();
        EXPECT_TRUE(ui.shown().isEmpty()) << ui.lastText().toStdString();
    }
}

} // namespace

// One serial number is put on a receipt and on a transfer, and the window has to find its path
// from a part of the number. The test then takes the same rows through export, print and the
// double click.
TEST_F(ReportWindowsTest, SerialTrackingSearchesOnEnterAndOpensTheBill)
{
    // A phone received on R1 and moved from 01 to 02 by transfer D9.
    db().insertRow(QStringLiteral("RKD_MX"), {{QStringLiteral("ID"), QStringLiteral("R1")}, {QStringLiteral("XH"), 9},
                                              {QStringLiteral("SPBM"), QStringLiteral("SP1")},
                                              {QStringLiteral("SPMC"), QStringLiteral("手机一")},
                                              {QStringLiteral("CHKH"), QStringLiteral("860123456789012")}});
    db().insertRow(QStringLiteral("DBD_ZB"), {{QStringLiteral("ID"), QStringLiteral("D9")},
                                              {QStringLiteral("RQ"), QDateTime(QDate(2024, 3, 4), QTime(10, 0))},
                                              {QStringLiteral("ZY"), QStringLiteral("调拨单[手机一]")},
                                              {QStringLiteral("DCCKBM"), QStringLiteral("01")}, {QStringLiteral("DCCKMC"), QStringLiteral("总仓")},
                                              {QStringLiteral("DRCKBM"), QStringLiteral("02")}, {QStringLiteral("DRCKMC"), QStringLiteral("门店")},
                                              {QStringLiteral("SH"), QStringLiteral("F")}});
    db().insertRow(QStringLiteral("DBD_MX"), {{QStringLiteral("ID"), QStringLiteral("D9")}, {QStringLiteral("XH"), 1},
                                              {QStringLiteral("SPBM"), QStringLiteral("SP1")},
                                              {QStringLiteral("SPMC"), QStringLiteral("手机一")},
                                              {QStringLiteral("CHKH"), QStringLiteral("860123456789012")}});

    WindowRegistry registry;
    registerBillQueryWindows(registry);
    const WindowRegistry::Entry* entry = registry.window(QStringLiteral("TFormCX_FindCH"));
    ASSERT_NE(entry, nullptr);
    std::unique_ptr<QWidget> made(entry->factory(WindowRequest{dm.get(), &ui, &host, nullptr, {}, {}}));
    auto* w = dynamic_cast<ReportWindow*>(made.get());
    ASSERT_NE(w, nullptr);
    w->resize(1200, 400);
    w->show();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("串号卡号追踪"));
    // This window has no period, so the picker pointer is null and period() must not be used on
    // it.
    EXPECT_EQ(w->DateTimePicker1, nullptr);
    QLineEdit* box = w->findChild<QLineEdit*>(QStringLiteral("LabeledEdit_CHKH"));
    ASSERT_NE(box, nullptr);

    // Nothing typed: Enter, export and print do nothing.
    QTemporaryDir dir;
    SaveAs chooser;
    chooser.answer = dir.filePath(QStringLiteral("ch.xlsx"));
    setFileChooser(&chooser);
    QTest::keyClick(box, Qt::Key_Return);
    w->tbDC->trigger();
    EXPECT_FALSE(QFile::exists(chooser.answer));
    EXPECT_EQ(w->result().rowCount(), 0);

    // A piece from the middle of 860123456789012 is typed, so the search must match inside the
    // number and not only at its start.
    QTest::keyClicks(box, QStringLiteral("3456789"));
    QTest::keyClick(box, Qt::Key_Return);
    const QStringList rows = shownRows(w->grid());
    // Two bills give three rows: the receipt one, the transfer two, one for leaving the old
    // warehouse and one for entering the new.
    ASSERT_EQ(rows.size(), 3) << rows.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(rows[0].contains(QStringLiteral("|采购入库单|R1|"))) << rows[0].toStdString();
    EXPECT_TRUE(rows[1].contains(QStringLiteral("|调拨单|D9|调拨单[手机一]-调")));
    EXPECT_TRUE(rows.join(QLatin1Char(';')).contains(QStringLiteral("-调入|门店|SP1|手机一")));
    EXPECT_TRUE(ui.shown().isEmpty());

    // Export and print carry the rows and the searched text.
    w->tbDC->trigger();
    setFileChooser(nullptr);
    QStringList texts;
    for (const SheetRow& row : readFirstSheet(chooser.answer).rows)
        for (const SheetCell& c : row)
            texts << c.text;
    EXPECT_TRUE(texts.contains(QStringLiteral("串号卡号追踪")));
    // count compares whole cells, so these are the full numbers, one for each of the three rows;
    // the typed piece is not counted.
    EXPECT_EQ(texts.count(QStringLiteral("860123456789012")), 3);
    const QString pdf = dir.filePath(QStringLiteral("ch.pdf"));
    w->printJob()->writePdf(pdf);
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(20000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(printed.contains(QStringLiteral("3456789"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("860123456789012")));

    // A double click opens the row's bill through the dispatcher by its kind text.
    QTableView* view = w->grid()->view();
    // Row 1 is the transfer's first row, so D9 is the bill expected from the click.
    const QPoint cell = view->visualRect(view->model()->index(1, w->grid()->columnOf(QStringLiteral("ID")))).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell);
    QApplication::processEvents(); // the bill opens once the click is over
    // The type handed to the host is the kind text of the row, where the price history passes the
    // code RKD.
    EXPECT_EQ(host.bills, QStringList{QStringLiteral("调拨单:D9")});
    EXPECT_FALSE(w->grid()->isEditing());
}

// The bill form is given no registry, so the query windows are registered in the global one. The
// rows are written before the bill is loaded, and the dialog is read from a queued lambda because
// the button's click returns only after it is closed.
TEST_F(ReportWindowsTest, SettlementHistoryOpensFromTheReturnsButton)
{
    // A purchase return of which 20 was settled on the bill and 15 by a later receipt.
    registerBillQueryWindows(WindowRegistry::global());
    db().insertRow(QStringLiteral("SKD_ZB"), {{QStringLiteral("ID"), QStringLiteral("SK1")}, {QStringLiteral("RQ"), QDateTime(QDate(2024, 3, 11), QTime(9, 0))},
                                              {QStringLiteral("SH"), QStringLiteral("T")}, {QStringLiteral("JBRMC"), QStringLiteral("李四")}});
    db().insertRow(QStringLiteral("SKD_MX"), {{QStringLiteral("ID"), QStringLiteral("SK1")}, {QStringLiteral("XH"), 1},
                                              {QStringLiteral("DJLX"), QStringLiteral("THD")}, {QStringLiteral("DJID"), QStringLiteral("T1")},
                                              {QStringLiteral("XJS"), 15}});
    // This is the part settled on the return itself: 20 here and 15 on the receipt line above make
    // the 35.00 in the totals row.
    db().exec(QStringLiteral("update THD_ZB set XJS=20 where ID='T1'"));

    bills::TFormCG_THD bill(*dm, ui);
    bill.show();
    bill.loadBill(QStringLiteral("T1"));
    auto* button = bill.findChild<QPushButton*>(QStringLiteral("btJSLC"));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    // Filled while the dialog is open and checked after it has closed. If the lambda stops early
    // the list stays empty and the size check fails.
    QStringList seen;
    QTimer::singleShot(0, &bill, [&] {
        auto* d = qobject_cast<TFormCX_JSLC*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("结算历程"));
        seen = shownRows(d->grid());
        d->close();
    });
    button->click();
    ASSERT_EQ(seen.size(), 3) << seen.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(seen[0].contains(QStringLiteral("合  计||35.00"))) << seen[0].toStdString();
    EXPECT_TRUE(seen[1].contains(QStringLiteral("现结算||20.00"))) << seen[1].toStdString();
    EXPECT_TRUE(seen[2].contains(QStringLiteral("收款单|SK1|15.00|李四"))) << seen[2].toStdString();
}

// Runs the admission check three times on the same overdue sale and answers its dialog in a
// different way each time. The result must follow the button pressed, and the button for going on
// must be visible only with the right.
TEST_F(ReportWindowsTest, OverdueListLetsOnlyTheRightHolderGoOnSelling)
{
    registerBillQueryWindows(WindowRegistry::global());
    test::addPartner(db(), QStringLiteral("C1"), QStringLiteral("客户一"), 2);
    // The amounts agree with each other: 100 due, 40 settled, 60 open. The open 60 is what the
    // footer must show.
    db().insertRow(QStringLiteral("XSD_ZB"), {{QStringLiteral("ID"), QStringLiteral("XS1")},
                                              {QStringLiteral("RQ"), QDateTime(QDate(2024, 2, 1), QTime(9, 0))},
                                              {QStringLiteral("DWBM"), QStringLiteral("C1")}, {QStringLiteral("SH"), QStringLiteral("T")},
                                              {QStringLiteral("SKQZ"), QDateTime(QDate(2024, 3, 1), QTime(0, 0))},
                                              {QStringLiteral("YJS"), 100}, {QStringLiteral("EJS"), 40}, {QStringLiteral("WJS"), 60}});
    RecordSet partner;
    partner.open(db(), QStringLiteral("select BM,MC,DWLX from BM_WLDW where BM='C1'"));
    const auto admit = bills::overdueCustomerAdmission();
    PickerContext ctx{db(), dm->state(), ui, nullptr};

    struct Case {
        const char* name;
        QString rights;
        bool pressContinue;
        bool admitted;
    };
    // There is no case that goes on without the right, since BitBtn1 is not visible then and a
    // user could not press it.
    const Case cases[] = {
        {"right, continued", QStringLiteral("'CQWFKKHXS'"), true, true},
        {"right, stopped", QStringLiteral("'CQWFKKHXS'"), false, false},
        {"no right: stop only", QString(), false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        dm->state().loginName = QStringLiteral("zs");
        dm->state().otherRights = k.rights;
        bool continueShown = false;
        QString footer, title;
        // Queued anew in each round, as a single shot fires once and admit blocks until its dialog
        // is closed. The captured locals outlive the dialog, so they can be checked after admit
        // returns.
        QTimer::singleShot(0, qApp, [&] {
            auto* d = qobject_cast<TFormCX_CQWFKJL*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            title = d->windowTitle();
            continueShown = d->BitBtn1->isVisible();
            footer = d->grid()->footerText(QStringLiteral("WJS"));
            (k.pressContinue ? d->BitBtn1 : d->BitBtn2)->click();
        });
        EXPECT_EQ(admit(ctx, partner), k.admitted);
        EXPECT_EQ(continueShown, !k.rights.isEmpty());
        EXPECT_EQ(title, QStringLiteral("客户超期未付款记录-客户一"));
        EXPECT_EQ(footer, QStringLiteral("60.00"));
    }
}

// One request object serves three calls; only the kind of record is changed between them, so the
// goods stay the same. The first two calls open a modal dialog and need a queued lambda to read
// and close it.
TEST_F(ReportWindowsTest, GoodsRecordsAndStockDistributionOpenThroughTheirSlot)
{
    registerBillQueryWindows(WindowRegistry::global());
    db().insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QStringLiteral("01")}, {QStringLiteral("SPBM"), QStringLiteral("SP1")},
                                                {QStringLiteral("YSBM"), QStringLiteral("01")}, {QStringLiteral("CHKH"), QStringLiteral("")},
                                                {QStringLiteral("KCSL"), 6}});
    PickerContext ctx{db(), dm->state(), ui, nullptr};
    GoodsRecordRequest request;
    request.record = GoodsRecord::Purchases;
    request.goods = QStringLiteral("SP1");
    request.goodsName = QStringLiteral("手机一");
    QStringList before, filtered, after;
    QString title;
    QTimer::singleShot(0, qApp, [&] {
        auto* d = qobject_cast<TFormCX_GoodsRecords*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        title = d->windowTitle();
        before = shownRows(d->grid());
        // 供货商G2 only: R2; the totals row is hidden while filtering.
        QTest::keyClicks(d->Edit_Filter, QStringLiteral("G2"));
        // Asks the view which rows are hidden, since shownRows would list them all. The same index
        // is used for the result and the view.
        for (int r = 0; r < d->result().rowCount(); ++r)
            if (!d->grid()->view()->isRowHidden(r))
                filtered << d->result().row(r).value(QStringLiteral("ID")).toString();
        // The filter is cleared before the new date is applied, so that the rows in after depend
        // on the date alone.
        d->Edit_Filter->clear();
        d->DateTimePicker1->setDate(QDate(2024, 3, 2));
        d->findChild<QPushButton*>(QStringLiteral("tbHZ"))->click();
        after = shownRows(d->grid());
        d->reject();
    });
    // True means that the window was shown: the lambda leaves it by reject, and the call still
    // returns true.
    EXPECT_TRUE(showGoodsRecord(ctx, request));
    EXPECT_EQ(title, QStringLiteral("商品采购入库记录(仓库:全部  商品:手机一  颜色:全部)"));
    // Three receipts and the totals row, which is the last one here. R2 of 5 March is still inside
    // the period once the start moves to 2 March.
    ASSERT_EQ(before.size(), 4) << before.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(before[0].startsWith(QStringLiteral("2024-03-05|R2|供货商G2|2|9.00|20.00"))) << before[0].toStdString();
    EXPECT_TRUE(before[3].contains(QStringLiteral("合  计|"))) << before[3].toStdString();
    EXPECT_EQ(filtered, QStringList{QStringLiteral("R2")});
    EXPECT_EQ(after.size(), 2); // R2 and the totals row

    // Stock distribution: the warehouse and its quantity.
    request.record = GoodsRecord::StockDistribution;
    QStringList stock;
    QTimer::singleShot(0, qApp, [&] {
        auto* d = qobject_cast<TFormKc006*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        stock = shownRows(d->grid());
        d->reject();
    });
    EXPECT_TRUE(showGoodsRecord(ctx, request));
    // The whole list is compared, so this window must have no totals row, and the quantity comes
    // without decimals.
    EXPECT_EQ(stock, QStringList{QStringLiteral("总仓|6")});

    // Purchase prices need the cost right: no window without it.
    dm->state().hideCost = true;
    request.record = GoodsRecord::Purchases;
    // No lambda is queued for this call because no dialog may open; the refusal has to come back
    // straight away as false.
    EXPECT_FALSE(showGoodsRecord(ctx, request));
}
