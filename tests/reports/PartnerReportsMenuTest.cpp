// The partner lists and the running accounts reached through the main menu
// and driven as a clerk would: the balances list's kinds, debts, pages and
// footer, its analysis button into the open items and its double click; the
// unsettled list with the overdue box; the sales running account's footer;
// a price-protection account for one supplier. Pictures with LANCHUAN_SHOT_DIR.
#include "SalesFixture.h"

#include "core/RecordSet.h"
#include "core/forms/DataGrid.h"
#include "core/forms/PagerBar.h"
#include "print/PrintJob.h"
#include "reports/forms/JS103Form.h"
#include "reports/forms/MoneyReportForms.h"
#include "reports/forms/PartnerReportForms.h"
#include "reports/forms/PurchaseReportForms.h"
#include "shell/BillMenuTest.h"
#include "support/ModalSteps.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

using namespace lc;
using namespace lc::reports;

namespace {

// Each test seeds its rows first, then shows the main window, opens one report from the menu and
// works it with clicks and keys. The helpers write partners and unpaid sales, and read a column
// back as text for comparison.
class PartnerReportsMenuTest : public test::BillMenuTest {
protected:
    void SetUp() override
    {
        // The base setup runs first; the report windows are then registered before any test opens
        // one from the menu.
        BillMenuTest::SetUp();
        registerReportWindows(windows);
    }

    // WLYE is the net of the two balances: 0 and 30 give -30, which the list shows as (30.00). The
    // name is 单位 plus the code, and receivable builds the same name.
    void partner(const char* code, int kind, int yins, int yus)
    {
        test::addPartner(db(), QLatin1String(code), QStringLiteral("单位") + QLatin1String(code), kind,
                         {{QStringLiteral("YINSYE"), Decimal(yins).toVariant()},
                          {QStringLiteral("YUSYE"), Decimal(yus).toVariant()},
                          {QStringLiteral("WLYE"), Decimal(yins - yus).toVariant()},
                          {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    }

    // Writes just the header of an approved sale, with the same amount in YJS and WJS. The bill
    // date is fixed at 1 March, so bills differ by due date. The partner need not exist, as the
    // name is made from the code.
    void receivable(const char* id, const char* partnerCode, int wjs, const QDateTime& due)
    {
        db().insertRow(QStringLiteral("XSD_ZB"), {{QStringLiteral("ID"), QString(QLatin1String(id))},
                                                  {QStringLiteral("RQ"), QDateTime(QDate(2024, 3, 1), QTime(9, 0))},
                                                  {QStringLiteral("DWBM"), QString(QLatin1String(partnerCode))},
                                                  {QStringLiteral("DWMC"), QString(QStringLiteral("单位") + QLatin1String(partnerCode))},
                                                  {QStringLiteral("SH"), QStringLiteral("T")},
                                                  {QStringLiteral("SKQZ"), due},
                                                  {QStringLiteral("YJS"), Decimal(wjs).toVariant()},
                                                  {QStringLiteral("WJS"), Decimal(wjs).toVariant()}});
    }

    // Reads the rows the set holds now, so for a paged list this is the current page and not the
    // whole result.
    static QStringList column(const RecordSet& set, const char* field)
    {
        QStringList l;
        for (int r = 0; r < set.rowCount(); ++r)
            l << set.row(r).value(QLatin1String(field)).toString();
        return l;
    }
};

// Both passes of the loop share one database, and the page size left by the first changes what the
// second sees on opening.
TEST_F(PartnerReportsMenuTest, BalancesListFromTheMenuPagesTotalsAndOpensTheOpenItems)
{
    partner("A1", 1, 100, 0);
    partner("A2", 1, 0, 30);
    partner("B1", 2, 50, 0);
    partner("C1", 3, 0, 0);
    partner("D1", 4, 20, 5);
    receivable("S1", "A1", 100, QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    for (const QSize size : {QSize(1366, 768), QSize(1024, 768)}) {
        showMain(size.width(), size.height());
        auto* w = openFromMenu<TFormJS103>("JS_YSYFKMXB", "TFormJS103");
        ASSERT_NE(w, nullptr);
        // The first kind the user may see: suppliers.
        EXPECT_TRUE(w->RB11->isChecked());
        EXPECT_EQ(column(w->list(), "BM"), (QStringList{"A1", "A2"}));
        EXPECT_EQ(column(w->list(), "HJYE"), (QStringList{"100.00", "(30.00)"}));
        // 100 for A1 less 30 for A2.
        EXPECT_EQ(w->grid()->footerText(QStringLiteral("HJYE")), QStringLiteral("70.00"));
        EXPECT_EQ(w->grid()->footerText(QStringLiteral("MC")), QStringLiteral("合 计"));

        // The page size is the one the window was last closed with.
        const bool again = size.width() == 1024;
        EXPECT_EQ(w->pager()->pageSizeEdit()->text(), again ? QStringLiteral("2") : QStringLiteral("0"));
        QTest::mouseClick(w->RB10, Qt::LeftButton); // 全部: the totals of the rows shown
        // With page size 0 all five partners are listed; with the remembered 2, just A1 and A2.
        // The footer follows the rows shown: 30 + 5 = 35 in the first pass, 30 in the second.
        EXPECT_EQ(w->list().rowCount(), again ? 2 : 5);
        EXPECT_EQ(w->grid()->footerText(QStringLiteral("YUSYE")), again ? QStringLiteral("30.00") : QStringLiteral("35.00"));
        // Two rows a page, typed as a clerk would: the totals of all pages.
        QLineEdit* size2 = w->pager()->pageSizeEdit();
        size2->setFocus();
        // In the second pass the box already holds 2; without selecting it first, the typing would
        // add to that figure instead of replacing it.
        size2->selectAll();
        QTest::keyClicks(size2, QStringLiteral("2"));
        // Typing alone does not emit editingFinished, which QLineEdit sends on Enter or loss of
        // focus, so the test sends it itself.
        Q_EMIT size2->editingFinished(); // left
        EXPECT_EQ(w->pager()->pageLabel()->text(), QStringLiteral("第1页 共3页 记录总数：5"));
        EXPECT_FALSE(w->pager()->priorButton()->isEnabled());
        QTest::mouseClick(w->pager()->nextButton(), Qt::LeftButton);
        EXPECT_EQ(column(w->list(), "BM"), (QStringList{"B1", "C1"}));
        // The sum over all three pages, 100 - 30 + 50 + 0 + 15 = 135; the two rows on this page
        // would give 50.
        EXPECT_EQ(w->grid()->footerText(QStringLiteral("HJYE")), QStringLiteral("135.00"));
        // A choice goes back to page 1 with that page's totals.
        QTest::mouseClick(w->RB22, Qt::LeftButton); // 对方欠我
        // A2 at -30 and C1 at 0 drop out, leaving A1, B1 and D1. D1 falls on page 2, so the footer
        // below is 100 + 50 = 150 and not 165.
        EXPECT_EQ(column(w->list(), "BM"), (QStringList{"A1", "B1"}));
        EXPECT_EQ(w->grid()->footerText(QStringLiteral("HJYE")), QStringLiteral("150.00"));
        // Lifts the debt choice again before the print and dialog steps.
        QTest::mouseClick(w->RB20, Qt::LeftButton);
        shoot(size.width() == 1366 ? "js103-1366.png" : "js103-1024.png");
        // The shipped print format: every row of the list on one page.
        std::unique_ptr<print::PrintJob> job = w->printJob();
        ASSERT_NE(job, nullptr);
        EXPECT_EQ(job->pageCount(), 1);
        // Saved in the first pass only, as both passes would write the same file name.
        if (const QString dir = qEnvironmentVariable("LANCHUAN_SHOT_DIR"); !dir.isEmpty() && !again)
            job->renderPage(0, 60).save(dir + QStringLiteral("/js103-print.png"));

        // Alt+1 on A1: its receivables.
        w->grid()->view()->setFocus();
        // Row 0 is A1, the partner that S1 belongs to. The dialog and the double click further
        // down both work on this current row.
        w->list().setCurrentRow(0);
        QStringList items;
        // Set up before the click that opens the dialog. The rows are copied out while the dialog
        // is still open; if it never appeared, items would stay empty and the check after the
        // click would fail.
        test::whenShown<OpenItemsDialog>([&](OpenItemsDialog* d) {
            EXPECT_EQ(d->objectName(), QStringLiteral("TFormJS301"));
            EXPECT_EQ(d->windowTitle(), QStringLiteral("应收账款分析-单位A1"));
            items = column(d->result(), "ID");
            const QString dir = qEnvironmentVariable("LANCHUAN_SHOT_DIR");
            if (!dir.isEmpty())
                d->grab().save(dir + QStringLiteral("/js301-%1.png").arg(size.width()));
            d->tbExit->trigger(); // 退出[&E]
        });
        QTest::mouseClick(w->BitBtn1, Qt::LeftButton); // (&1)应收账款分析
        // The first row carries no bill ID; the open sale follows it.
        EXPECT_EQ(items, (QStringList{"", "S1"}));

        // The double click opens the partner analysis on the current partner.
        w->DBGridEh1DblClick();
        auto* analysis = TFormJS106::instance();
        // On failure this prints the last message shown to the user, which may tell why no window
        // opened.
        ASSERT_NE(analysis, nullptr) << ui.lastText().toStdString();
        EXPECT_EQ(analysis->Edit_WLDW->text(), QStringLiteral("A1"));
        EXPECT_TRUE(ui.shown().isEmpty()) << ui.lastText().toStdString();
        // Closing stores the page size 2 that the second pass expects to find; the main window is
        // then dropped so that the next pass builds its own.
        w->close();
        main.reset();
    }
}

// With the menu rights to reach the list but no other rights, kinds 1 to 3 are disabled and the
// list opens on kind 4.
TEST_F(PartnerReportsMenuTest, BalancesListWithoutRightsOpensOnOrdinaryCustomers)
{
    partner("A1", 1, 100, 0);
    partner("D1", 4, 20, 5);
    // The user and rights are set before the main window is shown and the report opened.
    dm->state().loginName = QStringLiteral("u1");
    dm->state().menuRights = QStringLiteral("'BB','BB_JS','JS_YSYFKMXB'");
    dm->state().otherRights.clear();
    showMain(1366, 768);
    auto* w = openFromMenu<TFormJS103>("JS_YSYFKMXB", "TFormJS103");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->RB14->isChecked());
    EXPECT_FALSE(w->RB11->isEnabled());
    EXPECT_FALSE(w->RB12->isEnabled());
    EXPECT_FALSE(w->RB13->isEnabled());
    QTest::mouseClick(w->RB10, Qt::LeftButton);
    // 全部 means every kind this user may see: A1, of kind 1, stays out although its button is not
    // the one chosen.
    EXPECT_EQ(column(w->list(), "BM"), QStringList{"D1"});
}

TEST_F(PartnerReportsMenuTest, UnsettledListFromTheMenuWithTheOverdueBox)
{
    partner("A1", 4, 0, 0);
    receivable("S1", "A1", 60, QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    receivable("S2", "A1", 40, QDateTime(QDate(2024, 3, 12), QTime(0, 0))); // due today
    // Due earliest of the three but owed by another partner, so its absence below shows that the
    // partner filter works, with or without the overdue box.
    receivable("S3", "B9", 10, QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
    showMain(1366, 768);
    auto* w = openFromMenu<TFormJS108>("CX_WJQDJQC", "TFormJS108");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->grid()->toolTip(), QStringLiteral("双击－打开单据"));
    w->Edit_WLDW->setFocus();
    QTest::keyClicks(w->Edit_WLDW, QStringLiteral("A1"));
    Q_EMIT w->Edit_WLDW->editingFinished(); // left
    EXPECT_EQ(w->stWLDW->text(), QStringLiteral("单位A1"));
    QTest::keyClick(w, Qt::Key_H, Qt::AltModifier);
    // The blank ID belongs to the total row, which comes first in the result.
    EXPECT_EQ(column(w->result(), "ID"), (QStringList{"", "S1", "S2"}));
    EXPECT_EQ(column(w->result(), "LX").first(), QStringLiteral("合  计"));
    QTest::mouseClick(w->CheckBox1, Qt::LeftButton);
    QTest::keyClick(w, Qt::Key_H, Qt::AltModifier);
    // A bill due today is not yet overdue: with today at 12 March, S1 due on the 5th stays and S2
    // due on the 12th goes.
    EXPECT_EQ(column(w->result(), "ID"), (QStringList{"", "S1"}));
    EXPECT_EQ(w->printTitle(), QStringLiteral("未结清业务单据清册-应收账款"));
    shoot("js108-1366.png");
    // An advance kind hides and clears the box.
    QTest::mouseClick(w->KindButtons->button(2), Qt::LeftButton);
    EXPECT_FALSE(w->CheckBox1->isVisible());
    EXPECT_FALSE(w->CheckBox1->isChecked());
    EXPECT_TRUE(ui.shown().isEmpty());
}

// The expected rows and sums come from seedSales, so a change to those bills has to be carried
// over here.
TEST_F(PartnerReportsMenuTest, SalesRunningAccountFromTheMenuShowsTheNetFooter)
{
    test::seedSales(db());
    showMain(1366, 768);
    auto* w = qobject_cast<RunningAccountWindow*>(
        openFromMenu<RunningAccountWindow>("CX_LSZ_XS", "TFormCX_LSZ_XS"));
    ASSERT_NE(w, nullptr);
    w->DateTimePicker1->setDate(QDate(2024, 3, 1));
    w->DateTimePicker2->setDate(QDate(2024, 3, 10));
    QTest::keyClick(w, Qt::Key_H, Qt::AltModifier);
    // S1 appears twice, and the record count in the footer counts rows: 5, though there are four
    // different bills.
    EXPECT_EQ(column(w->result(), "DJID"), (QStringList{"S1", "S1", "X1", "X2", "S2"}));
    EXPECT_EQ(w->grid()->footerText(QStringLiteral("DJID")), QStringLiteral("合计(记录:5)"));
    EXPECT_EQ(w->grid()->footerText(QStringLiteral("SL")), QStringLiteral("2"));
    EXPECT_EQ(w->grid()->footerText(QStringLiteral("JE")), QStringLiteral("250.00"));
    // Customer C2 typed and left: only its bills.
    w->Edit_KHBM->setFocus();
    QTest::keyClicks(w->Edit_KHBM, QStringLiteral("C2"));
    Q_EMIT w->Edit_KHBM->editingFinished(); // left
    EXPECT_EQ(w->StaticText_KHMC->text(), QStringLiteral("客户C2"));
    QTest::keyClick(w, Qt::Key_H, Qt::AltModifier);
    // The dates set earlier still apply; the customer code narrows the same range.
    EXPECT_EQ(column(w->result(), "DJID"), (QStringList{"X2", "S2"}));
    EXPECT_EQ(w->grid()->footerText(QStringLiteral("JE")), QStringLiteral("70.00"));
    // The boxes exclude each other.
    QTest::mouseClick(w->CheckBox1, Qt::LeftButton);
    QTest::mouseClick(w->CheckBox2, Qt::LeftButton);
    // CheckBox1 was ticked first, so it can only be clear now because ticking CheckBox2 released
    // it.
    EXPECT_FALSE(w->CheckBox1->isChecked());
    shoot("lsz-xs-1366.png");
    EXPECT_TRUE(ui.shown().isEmpty());
}

// B1 belongs to supplier G1 and B2 to G2, so the filter has one bill to keep and one to drop. G2
// has no partner row, yet its bill is still listed when no supplier is chosen.
TEST_F(PartnerReportsMenuTest, PriceProtectionAccountFromTheMenuForOneSupplier)
{
    test::addPartner(db(), QStringLiteral("G1"), QStringLiteral("供货商一"), 1);
    for (const char* id : {"B1", "B2"}) {
        db().insertRow(QStringLiteral("GBD_ZB"), {{QStringLiteral("ID"), QString(QLatin1String(id))},
                                                  {QStringLiteral("RQ"), QDateTime(QDate(2024, 3, 12), QTime(10, 0))},
                                                  {QStringLiteral("DWBM"), QLatin1String(id) == QLatin1String("B1") ? QStringLiteral("G1") : QStringLiteral("G2")},
                                                  {QStringLiteral("SH"), QStringLiteral("T")}});
        db().insertRow(QStringLiteral("GBD_MX"), {{QStringLiteral("ID"), QString(QLatin1String(id))}, {QStringLiteral("XH"), 1},
                                                  {QStringLiteral("SPBM"), QStringLiteral("SP1")}, {QStringLiteral("SL"), 2},
                                                  {QStringLiteral("JE"), 30}});
    }
    showMain(1024, 768);
    auto* w = qobject_cast<PriceAccountWindow*>(openFromMenu<PriceAccountWindow>("CX_LSZ_GHS_BJ", "TFormCX_LSZ_GHS_BJ"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("供货商保价流水帐"));
    w->Edit_WLDW->setFocus();
    QTest::keyClicks(w->Edit_WLDW, QStringLiteral("G1"));
    Q_EMIT w->Edit_WLDW->editingFinished(); // left
    // No dates are entered, so the range the window opens with must include 12 March, the date of
    // both bills.
    QTest::keyClick(w, Qt::Key_H, Qt::AltModifier);
    EXPECT_EQ(column(w->result(), "ID"), QStringList{"B1"});
    // JE is summed as stored and not multiplied by the quantity: B1 has quantity 2 and amount 30,
    // and the footer shows 30.00, not 60.00.
    EXPECT_EQ(w->grid()->footerText(QStringLiteral("JE")), QStringLiteral("30.00"));
    // A code that names no supplier: told, the box emptied, all suppliers listed.
    w->Edit_WLDW->setFocus();
    w->Edit_WLDW->selectAll();
    QTest::keyClicks(w->Edit_WLDW, QStringLiteral("ZZ"));
    Q_EMIT w->Edit_WLDW->editingFinished(); // left
    // QList::value gives an empty entry when nothing was shown, so a missing message fails the
    // comparison instead of reading past the end.
    EXPECT_EQ(ui.shown().value(0).text, QStringLiteral("无符合条件的供货商！"));
    EXPECT_TRUE(w->Edit_WLDW->text().isEmpty());
    QTest::keyClick(w, Qt::Key_H, Qt::AltModifier);
    // B2 coming back shows that the earlier G1 filter is gone together with the rejected code.
    EXPECT_EQ(column(w->result(), "ID"), (QStringList{"B1", "B2"}));
    shoot("lsz-ghsbj-1024.png");
}

} // namespace
