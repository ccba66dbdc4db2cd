// The ledger and statement windows offscreen on both databases, opened from
// the main menu over the fixture year and driven by keyboard: the account
// tree, 汇总, the level and branch filter, the definitions saved from their
// dialogs. With LANCHUAN_SHOT_DIR set each window is saved as a picture at
// 1366x768 and 1024x768.
#include "core/DataModule.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/WindowRegistry.h"
#include "core/forms/DataGrid.h"
#include "reports/forms/LedgerForms.h"
#include "shell/MainForm.h"
#include "support/GridInput.h"
#include "support/ModalSteps.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"
#include "support/TestHome.h"

#include "LedgersFixture.h"
#include "../print/PdfText.h"
#include "print/PrintJob.h"
#include "print/ReportTemplate.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace lc;
using namespace lc::reports;

namespace {

// Keeps one account set, one login and one main window per test. The windows read through dm while
// the tests look into the tables through db(), so a value saved by a dialog can be checked behind
// the window's back. Messages raised by the windows land in ui, where lastText() gives the latest
// one.
class LedgerFormsTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // A skip raised in the base SetUp returns from that function alone, so without this check
        // the lines below would run with no database set up.
        if (IsSkipped())
            return;
        lc::test::makeFixtureYear(db());
        dm = std::make_unique<TFormDM>(home.home());
        dm->connectMain(set->spec());
        // The login date decides the dates the windows open with: the general ledger starts at
        // 2024-03-01 and the balance sheet stands at 2024-03-31. The expected figures depend on
        // it.
        lc::test::loginAsAdmin(dm->state(), QDate(2024, 3, 31));
        registerLedgerWindows(windows);
        main = std::make_unique<shell::TFormMain>(*dm, ui, windows);
        main->resize(1366, 768);
        main->show();
    }
    void TearDown() override
    {
        // The main window was built on *dm, ui and windows, so it goes first, while they are still
        // alive.
        main.reset();
        PickerWindows::global().clear();
    }

    // Opens a window the way a user does, by its menu item, then looks it up among the main
    // window's children by class name. It returns a value, so it can use EXPECT but not ASSERT; on
    // failure it gives nullptr, and callers must stop on that before touching the window.
    template <class W>
    W* open(const char* item, const char* windowClass)
    {
        QAction* action = main->menuAction(QLatin1String(item));
        EXPECT_NE(action, nullptr) << item;
        if (!action)
            return nullptr;
        // Triggering a disabled QAction does nothing, so this tells a disabled menu item apart
        // from a window that failed to open.
        EXPECT_TRUE(action->isEnabled()) << item;
        action->trigger();
        auto* w = qobject_cast<W*>(main->childWindow(QLatin1String(windowClass)));
        EXPECT_NE(w, nullptr) << windowClass;
        return w;
    }

    // The shown rows, each as its visible fields' texts joined by "|".
    static QStringList shown(RecordSet& s, const QStringList& fields)
    {
        QStringList out;
        // Walks the rows as the record set presents them at this moment, so a filter set in the
        // window changes what comes back. The cells follow the order of the fields passed in, not
        // the order of the grid.
        for (int r = 0; r < s.rowCount(); ++r) {
            QStringList cells;
            for (const QString& f : fields)
                cells << s.row(r).displayText(s.fieldIndex(f));
            out << cells.join(u'|');
        }
        return out;
    }

    // Picks a tree node by keyboard: down to the class root, open it, down
    // to the account.
    static void pickAccount(QTreeWidget* tree, int classRoot, int downs)
    {
        tree->setFocus();
        // The key presses count from the first class root, so the current item is put there first.
        // With classRoot 0 and downs 3 the tree opens class 1 and moves past 1001 and 1002 to
        // 1131.
        tree->setCurrentItem(tree->topLevelItem(0));
        for (int i = 0; i < classRoot; ++i)
            QTest::keyClick(tree, Qt::Key_Down);
        // Right expands the root. While it is collapsed, Down would step to the next class instead
        // of into the accounts.
        QTest::keyClick(tree, Qt::Key_Right);
        for (int i = 0; i < downs; ++i)
            QTest::keyClick(tree, Qt::Key_Down);
    }

    // Does nothing unless the picture directory is set, so ordinary runs write no files. The file
    // name carries the width, as in detail-ledger-1024.png, and the window is put back to 1366x768
    // for the steps that follow.
    void shoot(const char* name)
    {
        const QString dir = qEnvironmentVariable("LANCHUAN_SHOT_DIR");
        if (dir.isEmpty())
            return;
        for (const QSize& s : {QSize(1366, 768), QSize(1024, 768)}) {
            main->resize(s);
            // The resize has to be laid out before the grab, or the picture could show the old
            // arrangement.
            QApplication::processEvents();
            main->grab().save(QDir(dir).filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(name)).arg(s.width())));
        }
        main->resize(1366, 768);
    }

    lc::test::TestHome home;
    std::unique_ptr<TFormDM> dm;
    lc::test::ScriptedInteraction ui;
    WindowRegistry windows;
    // Declared after the members it refers to, so it would be destroyed before them even if
    // TearDown had not reset it.
    std::unique_ptr<shell::TFormMain> main;
};

TEST_P(LedgerFormsTest, GeneralAndDetailLedgersFromTheMenu)
{
    auto* zz = open<TFormZW_ZZ>("ZW_ZZ", "TFormZW_ZZ");
    ASSERT_NE(zz, nullptr);
    EXPECT_EQ(zz->DateTimePicker1->date(), QDate(2024, 3, 1));
    // 汇总 on a class root is refused.
    zz->tbHZ->trigger();
    EXPECT_EQ(ui.lastText(), QStringLiteral("请选择科目！"));
    pickAccount(zz->tv_km, 0, 1); // 1 > 1001 现金
    zz->tbHZ->trigger();
    EXPECT_EQ(zz->windowTitle(), QStringLiteral("【现金】总账"));
    EXPECT_EQ(zz->lbKMMC->text(), QStringLiteral("会计科目：现金"));
    EXPECT_EQ(zz->ProgressBar1->value(), 3);
    const QStringList f{QStringLiteral("RQ"), QStringLiteral("ZY"), QStringLiteral("JFJE"), QStringLiteral("DFJE"),
                        QStringLiteral("FX"), QStringLiteral("YE")};
    // The opening balance is 1200 - 500 = 700 and the day of V4 takes it to 600. The period row
    // shows the movement of the range alone, 0 - 100 = -100, while the last row adds opening and
    // period: 1200 against 600 leaves 600.
    EXPECT_EQ(shown(zz->result(), f), (QStringList{QStringLiteral("|期初余额|1200.00|500.00|借|700.00"),
                                                   QStringLiteral("2024-03-20|汇总||100.00|借|600.00"),
                                                   QStringLiteral("|本期发生额及本期余额||100.00|借|-100.00"),
                                                   QStringLiteral("|累计发生额及期未余额|1200.00|600.00|借|600.00")}));
    // A range over two years is refused and the rows stay.
    zz->DateTimePicker1->setDate(QDate(2023, 12, 1));
    zz->tbHZ->trigger();
    EXPECT_EQ(ui.lastText(), QStringLiteral("日期范围不能跨年度！"));
    // Still the opening, one day and two closing rows of the first run, so a refused run must not
    // clear the result beforehand.
    EXPECT_EQ(zz->result().rowCount(), 4);

    auto* mx = open<TFormZW_MXZ>("ZW_MXZ", "TFormZW_MXZ");
    ASSERT_NE(mx, nullptr);
    pickAccount(mx->tv_km, 0, 3); // 1 > 1001, 1002, 1131 应收账款
    mx->tbHZ->trigger();
    EXPECT_EQ(mx->windowTitle(), QStringLiteral("【应收账款】明细账"));
    // V2 brings 2000 + 1130 = 3130, and its row names the sales bill it came from. V7 also touches
    // this account but falls in April, after the range.
    EXPECT_EQ(shown(mx->result(), {QStringLiteral("PZH"), QStringLiteral("ZY"), QStringLiteral("JFJE"),
                                   QStringLiteral("YE"), QStringLiteral("DJMC"), QStringLiteral("DJID")}),
              (QStringList{QStringLiteral("|期初余额|2000.00|2000.00||"), QStringLiteral("V2|销售|1130.00|3130.00|销售单|XSD0001"),
                           QStringLiteral("|本期发生额及本期余额|1130.00|1130.00||"),
                           QStringLiteral("|累计发生额及期未余额|3130.00|3130.00||")}));
    shoot("detail-ledger");
}

TEST_P(LedgerFormsTest, BalanceTableAndTrialBalanceFromTheMenu)
{
    auto* t = open<TFormZW_KMYEB>("ZW_KMYEB", "TFormZW_KMYEB");
    ASSERT_NE(t, nullptr);
    t->tbHZ->trigger();
    // Held by reference: the level and branch choices below narrow this same record set, with no
    // second 汇总 in between.
    RecordSet& s = t->result();
    const int all = s.rowCount();
    // The fixture posts to far fewer accounts than this, so the count shows that accounts without
    // any figures are listed too.
    EXPECT_GT(all, 40);
    // Level 1 only, then the branch of class 2.
    t->ComboBox1->setFocus();
    QTest::keyClick(t->ComboBox1, Qt::Key_Up);
    QTest::keyClick(t->ComboBox1, Qt::Key_Up);
    // The box counts levels from 1 but KMCC counts from 0, so choosing "1" must leave rows whose
    // KMCC is 0.
    EXPECT_EQ(t->ComboBox1->currentText(), QStringLiteral("1"));
    for (int r = 0; r < s.rowCount(); ++r)
        EXPECT_EQ(s.row(r).integer(QStringLiteral("KMCC")), 0) << s.row(r).text(QStringLiteral("KMBM")).toStdString();
    t->tv_km->setFocus();
    t->tv_km->setCurrentItem(t->tv_km->topLevelItem(0));
    QTest::keyClick(t->tv_km, Qt::Key_Down);
    QTest::keyClick(t->tv_km, Qt::Key_Down); // 2.负债类科目
    QStringList codes;
    for (int r = 0; r < s.rowCount(); ++r)
        codes << s.row(r).text(QStringLiteral("KMBM"));
    // Both filters hold together: 2171 stays, while 217101 and 21710102 below it are kept out by
    // the level.
    EXPECT_EQ(codes, (QStringList{QStringLiteral("2101"), QStringLiteral("2121"), QStringLiteral("2131"),
                                  QStringLiteral("2151"), QStringLiteral("2171"), QStringLiteral("2181")}));
    // The fifth row is 2171, whose 130 was posted two levels down on 21710102 and still shows here
    // as period credit and closing credit.
    EXPECT_EQ(shown(s, {QStringLiteral("KMBM"), QStringLiteral("BQFS_DF"), QStringLiteral("QMYE_DF")}).value(4),
              QStringLiteral("2171|130.00|130.00"));
    shoot("balance-table");

    auto* tb = open<TFormZW_KMSSPHB>("ZW_KMSSPHB", "TFormZW_KMSSPHB");
    ASSERT_NE(tb, nullptr);
    tb->tbHZ->trigger();
    EXPECT_EQ(shown(tb->result(), {QStringLiteral("KMBM"), QStringLiteral("KMMC"), QStringLiteral("QCJFYE"),
                                   QStringLiteral("QCDFYE"), QStringLiteral("BQJFJE"), QStringLiteral("BQDFJE"),
                                   QStringLiteral("QMJFYE"), QStringLiteral("QMDFYE")})
                  .last(),
              QStringLiteral("99999|合 计|9200.00|9200.00|3530.00|3530.00|9630.00|9630.00"));
    shoot("trial-balance");
}

TEST_P(LedgerFormsTest, StatementsAndTheirDefinitionsFromTheMenu)
{
    auto* lrb = open<TFormZW_LRB>("ZW_LRB", "TFormZW_LRB");
    ASSERT_NE(lrb, nullptr);
    EXPECT_EQ(lrb->result().rowCount(), 14); // the definition shows before 汇总
    lrb->tbHZ->trigger();
    const QStringList f{QStringLiteral("XM"), QStringLiteral("HC"), QStringLiteral("BQ"), QStringLiteral("LJ")};
    // Sales 1000 less cost of sales 600 less office costs 100 gives 300.
    EXPECT_EQ(shown(lrb->result(), f).last(), QStringLiteral("五、净利润|14|300.00|300.00"));
    EXPECT_EQ(lrb->ProgressBar1->value(), 14);
    shoot("income-statement");
    // 定义: the expense line on office costs only; saved, then summed again.
    bool saved = false;
    // The steps are handed over before the dialog is opened, because tbDefine's trigger comes back
    // after they have run. They must end with tbExit so that the dialog closes.
    lc::test::whenShown<TFormZW_LRB_DY>([&](TFormZW_LRB_DY* d) {
        lc::test::typeIntoCell(d->DBGridEh1, 6, QStringLiteral("KMBM"), QStringLiteral("550201"));
        d->tbSave->trigger();
        // Read straight after the save, since the refusal provoked below replaces the last
        // message.
        saved = ui.lastText() == QStringLiteral("保存成功！");
        // An operator other than +, - and = is refused where it is typed.
        ASSERT_NE(lc::test::typeIntoEditor(d->DBGridEh1, 6, QStringLiteral("YSF"), QStringLiteral("x")), nullptr);
        EXPECT_FALSE(d->DBGridEh1->commitEditor());
        EXPECT_EQ(ui.lastText(), QStringLiteral("运算符只能是“+”、“-”或“=”！"));
        d->tbExit->trigger();
    });
    lrb->tbDefine->trigger();
    // Also fails if the dialog never appeared, as the steps would then not have run at all.
    EXPECT_TRUE(saved);
    // Grid rows count from 0 and ID from 1, so row 6 of the dialog is the record with ID 7.
    EXPECT_EQ(db().scalar(QStringLiteral("select KMBM from GG_LRB where ID=7")).toString(), QStringLiteral("550201"));
    // The refused "x" was typed after the save and must not have reached the table.
    EXPECT_EQ(db().scalar(QStringLiteral("select YSF from GG_LRB where ID=7")).toString(), QStringLiteral("-"));
    lrb->tbHZ->trigger();
    // No fixture voucher posts to 550201, so the 100 booked on 550202 drops out of the expense
    // line and the result rises from 300 to 1000 - 600 = 400.
    EXPECT_EQ(shown(lrb->result(), f).last(), QStringLiteral("五、净利润|14|400.00|400.00"));

    auto* zc = open<TFormZW_ZCFZB>("ZW_ZCFZB", "TFormZW_ZCFZB");
    ASSERT_NE(zc, nullptr);
    zc->tbHZ->trigger();
    const QStringList g{QStringLiteral("KMMC1"), QStringLiteral("NC1"), QStringLiteral("YE1"), QStringLiteral("KMMC2"),
                        QStringLiteral("NC2"), QStringLiteral("YE2")};
    EXPECT_EQ(shown(zc->result(), g).last(), QStringLiteral("资产总计|9000.00|9630.00|负债及所有者权益总计|9000.00|9630.00"));
    shoot("balance-sheet");
    // A formula naming a line that does not exist is shown, not summed.
    lc::test::whenShown<TFormZW_ZCFZB_DY>([&](TFormZW_ZCFZB_DY* d) {
        lc::test::typeIntoCell(d->DBGridEh1, 11, QStringLiteral("GS1"), QStringLiteral("H8+H40"));
        d->tbSave->trigger();
        d->tbExit->trigger();
    });
    zc->tbDefine->trigger();
    // Saving takes the formula as typed. The fault comes to light at 汇总, when the line numbers are
    // looked up: H8 exists, H40 does not.
    EXPECT_EQ(db().scalar(QStringLiteral("select GS1 from GG_ZCFZB where ID=12")).toString(), QStringLiteral("H8+H40"));
    zc->tbHZ->trigger();
    EXPECT_EQ(ui.lastText(), QStringLiteral("计算公式“H8+H40”有误：没有第40行！"));
}

// The balance sheet's 截止日期 is reached by a key: the window opens in its
// grid, Tab leaves the grid for the date, the month is stepped back by keys
// and 汇总 reports at that date.
TEST_P(LedgerFormsTest, BalanceSheetCutOffDateIsReachedByKeys)
{
    auto* zc = open<TFormZW_ZCFZB>("ZW_ZCFZB", "TFormZW_ZCFZB");
    ASSERT_NE(zc, nullptr);
    // Sends the key to whichever widget has the focus, as a real keyboard would, so a wrong tab
    // order makes the test fail. The assertion leaves just this lambda and keeps a null widget
    // from being sent a key.
    const auto press = [](int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* f = QApplication::focusWidget();
        ASSERT_NE(f, nullptr);
        QTest::keyClick(f, Qt::Key(key), mods);
    };
    // Focus can arrive some time after the window is shown, so the test waits for it before
    // comparing.
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; }));
    ASSERT_EQ(QApplication::focusWidget(), zc->grid()->view());
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), zc->DateTimePicker1);
    EXPECT_EQ(zc->DateTimePicker1->date(), QDate(2024, 3, 31));
    // QDateEdit takes Tab to move between its own sections, so this press stays in the date and
    // selects the month.
    press(Qt::Key_Tab); // the month
    press(Qt::Key_Down);
    // February has no 31st, so stepping the month back from 03-31 settles on its last day, the
    // 29th in the leap year 2024.
    EXPECT_EQ(zc->DateTimePicker1->date(), QDate(2024, 2, 29));
    press(Qt::Key_H, Qt::AltModifier); // 汇总
    const QStringList g{QStringLiteral("KMMC1"), QStringLiteral("NC1"), QStringLiteral("YE1")};
    ASSERT_GT(zc->result().rowCount(), 0);
    // At the end of February cash stands at 700, bank at 5500, receivables at 2000 and stock at
    // 1000, which makes 9200. The March vouchers are not in it.
    EXPECT_EQ(shown(zc->result(), g).last(), QStringLiteral("资产总计|9000.00|9200.00"));
}

// Each ledger and statement prints through its shipped format: the
// template's title, the period the window hands over and the figures.
TEST_P(LedgerFormsTest, EachLedgerPrintsThroughItsShippedFormat)
{
    const QString from = QStringLiteral("2024-03-01"), to = QStringLiteral("2024-03-31");
    const struct {
        const char* item;
        const char* window;
        const char* title;
        int classRoot; // the account picked in the tree, -1 for none
        int downs;
        QStringList expected;
    } cases[] = {
        {"ZW_ZZ", "TFormZW_ZZ", "总账", 0, 1, {from, to, QStringLiteral("1200.00"), QStringLiteral("700.00")}},
        {"ZW_MXZ", "TFormZW_MXZ", "明细账", 0, 3, {from, to, QStringLiteral("应收账款"), QStringLiteral("XSD0001"), QStringLiteral("3130.00")}},
        {"ZW_KMYEB", "TFormZW_KMYEB", "科目余额表", -1, 0, {from, to, QStringLiteral("2171"), QStringLiteral("130.00")}},
        {"ZW_KMSSPHB", "TFormZW_KMSSPHB", "科目试算平衡表", -1, 0, {from, to, QStringLiteral("99999"), QStringLiteral("9630.00")}},
        {"ZW_LRB", "TFormZW_LRB", "利润表", -1, 0, {from, to, QStringLiteral("五、净利润"), QStringLiteral("300.00")}},
        {"ZW_ZCFZB", "TFormZW_ZCFZB", "资产负债表", -1, 0, {QStringLiteral("2024-03-31"), QStringLiteral("资产总计"), QStringLiteral("9630.00")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        // The six windows are handled through their common base, so the class name passed along is
        // what tells them apart.
        auto* w = open<BooksReportWindow>(c.item, c.window);
        ASSERT_NE(w, nullptr);
        // The two account ledgers refuse to run without an account, whereas the balance table,
        // trial balance and statements need none.
        if (c.classRoot >= 0)
            pickAccount(w->findChild<QTreeWidget*>(QStringLiteral("tv_km")), c.classRoot, c.downs);
        w->tbHZ->trigger();
        std::unique_ptr<print::PrintJob> job = w->printJob();
        EXPECT_EQ(job->reportTemplate().title, QString::fromUtf8(c.title));
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("ledger.pdf"));
        job->writePdf(pdf);
        const QString shots = qEnvironmentVariable("LANCHUAN_SHOT_DIR");
        if (!shots.isEmpty())
            job->renderPage(0, 110).save(QDir(shots).filePath(QLatin1String(c.window) + QStringLiteral("-print.png")));
        // The text of all pages is joined, so a figure may stand on any page of the printout.
        const QString text = lc::test::pdfPages(pdf).join(u'\n');
        for (const QString& e : c.expected + QStringList{QStringLiteral("打印时间：")})
            EXPECT_TRUE(text.contains(e)) << e.toStdString() << "\n" << text.toStdString();
        w->close();
    }
}

} // namespace

// TEST_P defines the cases without running them; they get their database parameter here.
LC_INSTANTIATE_DB_TESTS(LedgerFormsTest);
