// Every report with a shipped print format, opened from the main menu,
// summed and printed through its window's print path into a PDF: the shipped
// template is the one used (its title, and the print-time footer the plain
// table has not), with the window's period or warehouse and its figures.
// With LANCHUAN_SHOT_DIR set the first page of each printout is saved as a
// picture.
#include "../print/PdfText.h"
#include "../reports/MoneyFixture.h"
#include "../reports/PurchaseFixture.h"
#include "../reports/SalesFixture.h"
#include "BillMenuTest.h"
#include "print/PrintJob.h"
#include "print/ReportTemplate.h"
#include "reports/forms/MoneyReportForms.h"
#include "reports/forms/PurchaseReportForms.h"
#include "reports/forms/ReportWindow.h"
#include "reports/forms/StockMovementForms.h"
#include "reports/forms/StockReportForms.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <memory>

using namespace lc;

namespace {

// Shared steps of the print tests: a case names a menu item, its window class, the template title
// and the texts to find. The window is opened from the menu and filled by its 汇总 action, then its
// print job is written to a PDF whose text is searched. The account set, data module, window
// registry and recorded messages come from BillMenuTest. The tests prepare their data and register
// the windows first, then show the main window and use its menu.
class ReportPrintFormatsTest : public test::BillMenuTest {
protected:
    struct Case {
        const char* item;        // the menu item
        // Also names the PDF, the saved picture and the failure trace, so it must be usable as a
        // file name.
        const char* window;      // its window class
        const char* title;       // the shipped template's title
        QStringList expected;    // what the printout shows besides
    };

    // The printout's text, checked to come from the shipped template.
    void expectPrinted(std::unique_ptr<print::PrintJob> job, const Case& c)
    {
        // The job is owned here and freed on return. An ASSERT leaves just this function, so the
        // caller still closes its window and goes on to the next case.
        ASSERT_NE(job, nullptr);
        EXPECT_EQ(job->reportTemplate().title, QString::fromUtf8(c.title));
        // The directory and the PDF in it are deleted when this object goes out of scope, so the
        // text has to be read before the function ends.
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QLatin1String(c.window) + QStringLiteral(".pdf"));
        job->writePdf(pdf);
        const QString shots = qEnvironmentVariable("LANCHUAN_SHOT_DIR");
        if (!shots.isEmpty())
            job->renderPage(0, 110).save(QDir(shots).filePath(QLatin1String(c.window) + QStringLiteral("-print.png")));
        // The pages are joined into one text, so an expected figure may stand on whichever page
        // the layout puts it.
        const QString text = test::pdfPages(pdf).join(u'\n');
        // The footer label is added to the case's own texts, so a printout in the plain layout
        // fails even when its figures are right.
        for (const QString& e : c.expected + QStringList{QStringLiteral("打印时间：")})
            EXPECT_TRUE(text.contains(e)) << c.window << ": " << e.toStdString() << "\n" << text.toStdString();
    }

    // The report windows of the definitions: the period, 汇总, the printout.
    void printReportWindows(const QList<Case>& cases, const QDate& from, const QDate& to)
    {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.window);
            // If a window does not open, the ASSERT below returns from the whole function and the
            // cases after it are not run.
            auto* w = openFromMenu<reports::ReportWindow>(c.item, c.window);
            ASSERT_NE(w, nullptr);
            // The period comes before 汇总 because the printout is searched for both dates and for
            // figures that depend on them. The print job is requested last, once the window holds
            // its result.
            w->DateTimePicker1->setDate(from);
            w->DateTimePicker2->setDate(to);
            w->tbHZ->trigger();
            expectPrinted(w->printJob(), c);
            w->close();
        }
    }
};

TEST_F(ReportPrintFormatsTest, PurchaseReportsAndRunningAccounts)
{
    test::seedPurchases(db());
    reports::registerReportWindows(windows);
    showMain(1366, 768);
    const QString from = QStringLiteral("2024-03-01"), to = QStringLiteral("2024-03-10");
    // Each list begins with both ends of the period. Where a figure from the seeded purchases
    // follows, an empty report under the right heading fails.
    printReportWindows(
        {{"CG_DD_HZB", "TFormCG001", "采购订单汇总表", {from, to, QStringLiteral("订货"), QStringLiteral("113.00")}},
         {"CG_DD_MXB", "TFormCG002", "采购订单明细表", {from, to, QStringLiteral("SP1")}},
         {"CG_KD_HZB", "TFormCG101", "采购开单汇总表", {from, to, QStringLiteral("采购开单汇总表-仓库"), QStringLiteral("总仓"), QStringLiteral("169.50")}},
         {"CG_KD_MXB", "TFormCG102", "采购开单明细表", {from, to, QStringLiteral("SP3"), QStringLiteral("-21.00")}},
         {"CX_LSZ_CG", "TFormCX_LSZ_CG", "商品采购流水帐", {from, to, QStringLiteral("R5"), QStringLiteral("供货商G2"), QStringLiteral("139.00")}},
         {"CX_LSZ_GHS_BJ", "TFormCX_LSZ_GHS_BJ", "供货商保价流水帐", {from, to, QStringLiteral("保价单价")}},
         {"CX_LSZ_GHS_FL", "TFormCX_LSZ_GHS_FL", "供货商返利流水帐", {from, to, QStringLiteral("返利单价")}},
         {"CX_LSZ_JXS_BJ", "TFormCX_LSZ_JXS_BJ", "经销商保价流水帐", {from, to, QStringLiteral("经销商")}},
         {"CX_LSZ_JXS_FL", "TFormCX_LSZ_JXS_FL", "经销商返利流水帐", {from, to, QStringLiteral("经销商")}}},
                       QDate(2024, 3, 1), QDate(2024, 3, 10));
}

TEST_F(ReportPrintFormatsTest, SalesReports)
{
    test::seedSales(db());
    reports::registerReportWindows(windows);
    showMain(1366, 768);
    const QString from = QStringLiteral("2024-03-01"), to = QStringLiteral("2024-03-10");
    printReportWindows(
        {{"XS_KD_HZB", "TFormXS101", "销售开单汇总表", {from, to, QStringLiteral("销售开单汇总表-仓库"), QStringLiteral("仓库0101"), QStringLiteral("35.71")}},
         {"XS_KD_MXB", "TFormXS102", "销售开单明细表", {from, to, QStringLiteral("SP1"), QStringLiteral("27.50")}},
         {"CX_LSZ_XS", "TFormCX_LSZ_XS", "商品销售流水帐", {from, to, QStringLiteral("S2"), QStringLiteral("250.00")}}},
                       QDate(2024, 3, 1), QDate(2024, 3, 10));
}

TEST_F(ReportPrintFormatsTest, MoneyReports)
{
    test::seedMoney(db());
    // The session's date is moved to the last day of the printed period before a window is opened.
    dm->state().serverToday = QDate(2024, 3, 31);
    reports::registerReportWindows(windows);
    showMain(1366, 768);
    const QString from = QStringLiteral("2024-03-01"), to = QStringLiteral("2024-03-31");
    printReportWindows({{"JS_SFKHZB", "TFormJS101", "收款付款情况汇总表", {from, to, QStringLiteral("张三"), QStringLiteral("448.00")}},
                        {"JS_SFKMXB", "TFormJS102", "收款付款情况明细表", {from, to, QStringLiteral("-40.00")}},
                        {"JS_SFKFXB", "TFormJS107", "收款付款情况分析表", {from, to, QStringLiteral("摘要P9"), QStringLiteral("102.00")}}},
                       QDate(2024, 3, 1), QDate(2024, 3, 31));
}

// The stock reports over the demonstration account set's opening stock.
class DemoStockPrintFormatsTest : public ReportPrintFormatsTest {
protected:
    // Replaces the inherited set-up instead of extending it: BillMenuTest::SetUp() is not called,
    // and openDemo() builds the account set, the data module and the login itself.
    void SetUp() override { openDemo(db::DbKind::SQLite); }
    // Takes the database kind so that the parameterised fixture below can build the same data on
    // either one. The order is fixed: the account set supplies the spec() to connect with, and the
    // login follows the connection.
    void openDemo(db::DbKind kind)
    {
        test::AccountSetRecipe recipe;
        recipe.demo = true;
        set = std::make_unique<test::TestAccountSet>(kind, recipe);
        dm = std::make_unique<TFormDM>(home.home());
        dm->connectMain(set->spec());
        // The login date is also the date expected on the KC_KCMX printout and the end of the
        // periods set for the movement reports.
        test::loginAsAdmin(dm->state(), QDate(2025, 10, 20));
    }
};

// The same on either database.
class DemoStockPrintTest : public DemoStockPrintFormatsTest, public ::testing::WithParamInterface<db::DbKind> {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp() and googletest then leaves out the test body, so
        // openDemo() is not tried without a server.
        if (GetParam() == db::DbKind::PostgreSQL && !test::postgresServer())
            GTEST_SKIP() << "PostgreSQL variant: LANCHUAN_TEST_PG is not set (scripts/test sets it)";
        openDemo(GetParam());
    }
};

TEST_F(DemoStockPrintFormatsTest, StockReports)
{
    reports::registerStockReportWindows(windows);
    reports::registerStockMovementWindows(windows);
    showMain(1366, 768);
    const QString goods = QStringLiteral("华为 Mate 60 Pro");
    const struct {
        Case c;
        // Each case brings its own steps because the windows differ in class and input: the stock
        // lists need just 汇总, the movement windows a period first, and TFormKc009 a warehouse.
        std::function<std::unique_ptr<print::PrintJob>(QWidget*)> print;
    } cases[] = {
        {{"KC_KCMX", "TFormKc001", "商品库存明细表", {goods, QStringLiteral("2025-10-20"), QStringLiteral("869703062510374"), QStringLiteral("126256.00")}},
         [](QWidget* w) {
             auto* s = qobject_cast<reports::StockListWindow*>(w);
             s->tbHZ->trigger();
             return s->printJob();
         }},
        {{"KC_KCHZB", "TFormKc002", "商品库存汇总表", {goods, QStringLiteral("126256.00"), QStringLiteral("146872.00")}},
         [](QWidget* w) {
             auto* s = qobject_cast<reports::StockListWindow*>(w);
             s->tbHZ->trigger();
             return s->printJob();
         }},
        {{"KC_SJKLFXB", "TFormKc004", "手机库龄分析表", {goods}},
         [](QWidget* w) {
             auto* s = qobject_cast<reports::StockListWindow*>(w);
             s->tbHZ->trigger();
             return s->printJob();
         }},
        {{"KC_KCFX", "TFormKc005", "商品库存分析表", {goods, QStringLiteral("2025-01-01"), QStringLiteral("126256.00")}},
         [](QWidget* w) {
             auto* s = qobject_cast<reports::StockMovementWindow*>(w);
             // The start date is itself one of the texts this case looks for in the printout.
             s->DateTimePicker1->setDate(QDate(2025, 1, 1));
             s->DateTimePicker2->setDate(QDate(2025, 10, 20));
             s->tbHZ->trigger();
             return s->printJob();
         }},
        {{"KC_ZJHZB", "TFormKc007", "商品增减变动情况表", {goods, QStringLiteral("按数量汇总")}},
         [](QWidget* w) {
             auto* s = qobject_cast<reports::StockMovementWindow*>(w);
             s->DateTimePicker1->setDate(QDate(2025, 1, 1));
             s->DateTimePicker2->setDate(QDate(2025, 10, 20));
             s->tbHZ->trigger();
             return s->printJob();
         }},
        {{"KC_DBMXB", "TFormKc009", "商品调拨明细表", {QStringLiteral("解放路总店")}},
         [](QWidget* w) {
             auto* s = qobject_cast<reports::TFormKc009*>(w);
             // The warehouse is found by the code kept as item data, while the printout is
             // searched for its name.
             s->DBLookupComboBox_DCCK->setCurrentIndex(s->DBLookupComboBox_DCCK->findData(QStringLiteral("01")));
             s->tbHZ->trigger();
             return s->printJob();
         }},
    };
    for (const auto& [c, print] : cases) {
        SCOPED_TRACE(c.window);
        QWidget* w = openFromMenu<QWidget>(c.item, c.window);
        ASSERT_NE(w, nullptr);
        expectPrinted(print(w), c);
        w->close();
    }
    // One check for all six windows: a message raised while opening, summing or printing is
    // reported here with its text.
    EXPECT_TRUE(ui.shown().isEmpty()) << ui.texts().join(u'\n').toStdString();
}

// A clerk without the cost right: the cost cells print empty, and so does
// their total on the 合 计 line (not 0.00).
TEST_P(DemoStockPrintTest, StockDetailWithoutTheCostRightPrintsNoCostTotal)
{
    reports::registerStockReportWindows(windows);
    showMain(1366, 768);
    // Set before the window is opened, and so before the report is summed and its print job is
    // built.
    dm->state().hideCost = true;
    auto* w = openFromMenu<reports::StockListWindow>("KC_KCMX", "TFormKc001");
    ASSERT_NE(w, nullptr);
    w->tbHZ->trigger();
    std::unique_ptr<print::PrintJob> job = w->printJob();
    ASSERT_NE(job, nullptr);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("kc001.pdf"));
    job->writePdf(pdf);
    const QStringList lines = test::pdfPages(pdf).join(u'\n').split(u'\n');
    // The pattern allows blanks between the two characters, so the spacing of the printed label
    // does not matter. The first matching line is taken.
    const auto total = std::find_if(lines.begin(), lines.end(),
                                    [](const QString& l) { return l.contains(QRegularExpression(QStringLiteral("合\\s*计"))); });
    ASSERT_NE(total, lines.end()) << lines.join(u'\n').toStdString();
    // The decimal point tells the figures apart: an amount would print like 126256.00 or 0.00,
    // while the quantity has no decimals.
    EXPECT_FALSE(total->contains(u'.')) << total->toStdString(); // the quantity alone
    // StockReports expects this very amount from the same window when costs are shown, so here it
    // must be missing from the detail lines as well as the total.
    EXPECT_FALSE(lines.join(u'\n').contains(QStringLiteral("126256.00")));
    w->close();
}

} // namespace

// A TEST_P body runs only for instantiated parameter values; these are the database kinds that
// GetParam() returns in SetUp().
LC_INSTANTIATE_DB_TESTS(DemoStockPrintTest);
