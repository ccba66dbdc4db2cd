// The voucher windows offscreen on both databases, reached as a user reaches
// them: the main menu's 编制记账凭证 books and takes back the ticked kinds,
// and a booked bill opened from the menu (a purchase receipt, a stock loss)
// shows its vouchers through 调阅凭证. With LANCHUAN_SHOT_DIR set the
// dialog and the viewer are saved as pictures at 1366x768 and 1024x768.
#include "bills/SalesBills.h"
#include "bills/forms/BillWindow.h"
#include "bills/forms/BillWindows.h"
#include "books/VoucherGenerator.h"
#include "books/forms/BooksWindows.h"
#include "books/forms/CX_JZPZForm.h"
#include "books/forms/ZW_JZForm.h"
#include "books/forms/ZW_JzpzQueryForm.h"
#include "core/RecordSet.h"
#include "core/forms/DataGrid.h"
#include "print/PrintJob.h"
#include "print/ReportTemplate.h"
#include "books/forms/ZW_MakeJzpzForm.h"
#include "books/CarryForward.h"
#include "core/LoginState.h"
#include "core/DataModule.h"
#include "core/BillRegistry.h"
#include "core/Pickers.h"
#include "core/ServerClock.h"
#include "core/Settings.h"
#include "core/WindowRegistry.h"
#include "reports/forms/LedgerForms.h"
#include "shell/MainForm.h"
#include "settlement/forms/SettlementWindows.h"
#include "stock/forms/StockWindows.h"
#include "support/ModalSteps.h"
#include "support/ScriptedInteraction.h"
#include "support/SeedRows.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"
#include "support/TestHome.h"
#include "BooksWindowsFixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

using namespace lc;
using lc::test::dv;
using lc::test::today;

namespace {

class BooksFormsTest : public lc::test::BooksWindowsTest {
protected:
    void approvedBill(const char* kind, const char* id, db::Values more)
    {
        db::Values v{{QStringLiteral("ID"), QString::fromLatin1(id)},
                     {QStringLiteral("RQ"), QDateTime(today(), QTime(0, 0))},
                     {QStringLiteral("SH"), QStringLiteral("T")},
                     {QStringLiteral("CKBM"), QStringLiteral("01")},
                     {QStringLiteral("CKMC"), QStringLiteral("总店")}};
        v += more;
        db().insertRow(QString::fromLatin1(kind) + QStringLiteral("_ZB"), v);
    }

    int count(const QString& sql) { return db().scalar(sql).toInt(); }

    // An approved purchase receipt R1 and stock loss L1, booked today.
    void bookReceiptAndLoss()
    {
        approvedBill("RKD", "R1", {{QStringLiteral("DWBM"), QStringLiteral("S01")}, {QStringLiteral("DWMC"), QStringLiteral("华强")},
                                   {QStringLiteral("ZJE"), dv("10")}, {QStringLiteral("YJS"), dv("10")}});
        approvedBill("BSD", "L1", {{QStringLiteral("ZJE"), dv("5")}});
        books::VoucherGenerator g(db(), dm->state());
        for (const auto& o : g.generate(today(), {QStringLiteral("RKD"), QStringLiteral("BSD")}))
            ASSERT_TRUE(o.ok()) << o.error.toStdString();
    }
};

// The dialog from the menu: all untick, tick the purchase receipt, 编制 books
// only it, 反编制 takes it back, 退出 closes.
TEST_P(BooksFormsTest, GenerationDialogFromTheMenuBooksAndTakesBackTheTickedKinds)
{
    const db::Values partner{{QStringLiteral("DWBM"), QStringLiteral("S01")}, {QStringLiteral("DWMC"), QStringLiteral("华强")}};
    approvedBill("RKD", "R1", partner + db::Values{{QStringLiteral("ZJE"), dv("10")}, {QStringLiteral("YJS"), dv("10")}});
    approvedBill("BSD", "L1", {{QStringLiteral("ZJE"), dv("5")}});
    showMain();
    QAction* action = menuItem("ZW_MakeJzpz");
    ASSERT_NE(action, nullptr);
    struct Seen {
        QDate date, lastAfterMake;
        QString progress, lastShownBefore, lastShownAfterUnmake;
        int bookedReceipts = -1, bookedLosses = -1, afterUnmake = -1;
        bool ran = false;
    } seen;
    lc::test::whenShown<books::TFormZW_MakeJzpz>([&](books::TFormZW_MakeJzpz* w) {
        seen.ran = true;
        seen.date = w->DateTimePicker_rq1->date();
        seen.lastShownBefore = w->DateTimePicker_rq2->text();
        shoot(w, "make-vouchers");
        QTest::mouseClick(w->BitBtn2, Qt::LeftButton);
        for (int r = 0; r < w->DBGridEh1->rowCount(); ++r)
            if (w->DBGridEh1->item(r, 0)->text() == QStringLiteral("采购入库单"))
                w->DBGridEh1->item(r, 1)->setCheckState(Qt::Checked);
        QTest::mouseClick(w->btJG, Qt::LeftButton);
        seen.progress = w->lbTS->text();
        shoot(w, "make-vouchers-done");
        seen.bookedReceipts = count(QStringLiteral("select count(*) from RKD_ZB where PZH is not null"));
        seen.bookedLosses = count(QStringLiteral("select count(*) from BSD_ZB where PZH is not null"));
        seen.lastAfterMake = w->DateTimePicker_rq2->date();
        QTest::mouseClick(w->btFJG, Qt::LeftButton);
        seen.afterUnmake = count(QStringLiteral("select count(*) from JZPZ_ZB"));
        seen.lastShownAfterUnmake = w->DateTimePicker_rq2->text();
        QTest::mouseClick(w->btExit, Qt::LeftButton);
    });
    action->trigger();
    ASSERT_TRUE(seen.ran);
    EXPECT_EQ(seen.date, today());
    EXPECT_EQ(seen.progress, QStringLiteral("完成！！"));
    EXPECT_EQ(seen.bookedReceipts, 1);
    EXPECT_EQ(seen.bookedLosses, 0);
    EXPECT_EQ(seen.lastAfterMake, today());
    EXPECT_EQ(seen.afterUnmake, 0);
    // No voucher made yet: the last make date shows nothing.
    EXPECT_EQ(seen.lastShownBefore.trimmed(), QString());
    EXPECT_EQ(seen.lastShownAfterUnmake.trimmed(), QString());
    EXPECT_EQ(count(QStringLiteral("select count(*) from RKD_ZB where PZH is not null")), 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.lastText().toStdString();
}

// A stock loss stamped with a voucher a broken run deleted: 全选 and 反编制
// take back the day's vouchers, free the loss and say so, naming the voucher;
// 编制 then books both bills again.
TEST_P(BooksFormsTest, GenerationDialogFreesABillWhoseVoucherIsGone)
{
    ASSERT_NO_FATAL_FAILURE(bookReceiptAndLoss());
    const QString lost = db().scalar(QStringLiteral("select PZH from BSD_ZB where ID='L1'")).toString();
    db().exec(QStringLiteral("delete from JZPZ_ZB where DJLX='BSD'"));
    db().exec(QStringLiteral("delete from JZPZ_MX where ID not in (select ID from JZPZ_ZB)"));
    showMain();
    int stampedAfterUnmake = -1, stampedAfterMake = -1;
    lc::test::whenShown<books::TFormZW_MakeJzpz>([&](books::TFormZW_MakeJzpz* w) {
        QTest::mouseClick(w->BitBtn1, Qt::LeftButton);
        QTest::mouseClick(w->btFJG, Qt::LeftButton);
        stampedAfterUnmake = count(QStringLiteral("select count(*) from BSD_ZB where PZH is not null"))
                             + count(QStringLiteral("select count(*) from RKD_ZB where PZH is not null"));
        QTest::mouseClick(w->btJG, Qt::LeftButton);
        stampedAfterMake = count(QStringLiteral("select count(*) from BSD_ZB where PZH in (select PZH from JZPZ_ZB)"))
                           + count(QStringLiteral("select count(*) from RKD_ZB where PZH in (select PZH from JZPZ_ZB)"));
        QTest::mouseClick(w->btExit, Qt::LeftButton);
    });
    menuItem("ZW_MakeJzpz")->trigger();
    EXPECT_EQ(ui.texts(),
              QStringList{QStringLiteral("单据[L1]的凭证[%1]已不存在，已清除该单据的凭证号，可以重新编制凭证。").arg(lost)});
    EXPECT_EQ(stampedAfterUnmake, 0);
    EXPECT_EQ(stampedAfterMake, 2);
}

// The kinds are ticked by keys: Ctrl+A ticks every kind, and Tab leaves the
// list for 全选 and 全撤, which Space presses; Alt+B then books every kind.
TEST_P(BooksFormsTest, GenerationDialogTicksEveryKindByKeys)
{
    const db::Values partner{{QStringLiteral("DWBM"), QStringLiteral("S01")}, {QStringLiteral("DWMC"), QStringLiteral("华强")}};
    approvedBill("RKD", "R1", partner + db::Values{{QStringLiteral("ZJE"), dv("10")}, {QStringLiteral("YJS"), dv("10")}});
    approvedBill("BSD", "L1", {{QStringLiteral("ZJE"), dv("5")}});
    showMain();
    bool ran = false;
    lc::test::whenShown<books::TFormZW_MakeJzpz>([&](books::TFormZW_MakeJzpz* w) {
        ran = true;
        QTableWidget* kinds = w->DBGridEh1;
        const auto ticked = [kinds] {
            int n = 0;
            for (int r = 0; r < kinds->rowCount(); ++r)
                n += kinds->item(r, 1)->checkState() == Qt::Checked ? 1 : 0;
            return n;
        };
        const auto press = [](int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), mods);
        };
        QTest::mouseClick(w->BitBtn2, Qt::LeftButton); // none ticked to start with
        ASSERT_EQ(ticked(), 0);
        kinds->setFocus();
        kinds->setCurrentCell(0, 1);
        press(Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(ticked(), kinds->rowCount());
        press(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), w->BitBtn1);
        press(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), w->BitBtn2);
        press(Qt::Key_Space);
        EXPECT_EQ(ticked(), 0);
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), w->BitBtn1);
        press(Qt::Key_Space);
        EXPECT_EQ(ticked(), kinds->rowCount());
        press(Qt::Key_B, Qt::AltModifier); // 编制
        EXPECT_EQ(w->lbTS->text(), QStringLiteral("完成！！"));
        press(Qt::Key_E, Qt::AltModifier);
    });
    menuItem("ZW_MakeJzpz")->trigger();
    ASSERT_TRUE(ran);
    EXPECT_EQ(count(QStringLiteral("select count(*) from RKD_ZB where PZH is not null")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from BSD_ZB where PZH is not null")), 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Booked bills opened from the menu: the purchase receipt's and the stock
// loss's 调阅凭证 show the voucher under the bill's stamp, its lines and totals.
TEST_P(BooksFormsTest, BillWindowsFromTheMenuOpenTheirVouchers)
{
    ASSERT_NO_FATAL_FAILURE(bookReceiptAndLoss());
    showMain();
    struct Case {
        const char* item;
        const char* windowClass;
        const char* id;
        QStringList shown; // voucher count, 科目全称 of the lines, the debit total
    } cases[] = {{"CG_RKD", "TFormCG_RKD", "R1",
                  {QStringLiteral("1"), QStringLiteral("库存商品 - 总店(01)"), QStringLiteral("应付账款 - 华强(S01)"),
                   QStringLiteral("10.00")}},
                 {"KC_BSD", "TFormKC_BSD", "L1",
                  {QStringLiteral("1"), QStringLiteral("待处理财产损溢 - 待处理流动资产损溢"), QStringLiteral("库存商品 - 总店(01)"),
                   QStringLiteral("5.00")}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        QAction* action = menuItem(c.item);
        ASSERT_NE(action, nullptr);
        action->trigger();
        auto* w = qobject_cast<bills::TBillWindow*>(main->childWindow(QLatin1String(c.windowClass)));
        ASSERT_NE(w, nullptr);
        w->loadBill(QString::fromLatin1(c.id));
        auto* button = w->findChild<QPushButton*>(QStringLiteral("btDYPZ"));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        QStringList seen;
        lc::test::whenShown<books::TFormCX_JZPZ>([&](books::TFormCX_JZPZ* v) {
            seen << QString::number(v->ComboBox_ID->count());
            QTableWidget* grid = v->DBGridEh1;
            for (int r = 0; r + 1 < grid->rowCount(); ++r)
                seen << grid->item(r, 2)->text();
            seen << grid->item(grid->rowCount() - 1, 3)->text();
            shoot(v, c.item);
            v->reject();
        });
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(seen, c.shown);
    }
}

// Every bookable kind that has a bill window shows the vouchers under its
// stamp through 调阅凭证, the same way (the button comes from the kind's
// descriptor): the kinds are those of the voucher rules, the windows those
// the dispatcher opens.
TEST_P(BooksFormsTest, EveryBookableKindOpensItsVouchers)
{
    registerBillWindows(windows);
    registerStockWindows(windows);
    registerSettlementWindows(windows);
    books::registerBooksWindows(windows);
    QStringList checked;
    for (const books::KindRule& k : books::voucherKinds()) {
        const BillKind* kind = BillRegistry::find(k.headerTable());
        const WindowRegistry::Entry* entry = kind ? windows.window(kind->windowClass) : nullptr;
        if (!entry || !db().tableExists(k.headerTable()))
            continue; // no bill window of the kind in this program (yet)
        SCOPED_TRACE(k.code.toStdString());
        checked << k.code;
        const QString id = QStringLiteral("B-") + k.code;
        const QString number = QStringLiteral("P-") + k.code;
        db().insertRow(k.headerTable(), {{QStringLiteral("ID"), id},
                                         {QStringLiteral("RQ"), QDateTime(today(), QTime(0, 0))},
                                         {QStringLiteral("SH"), QStringLiteral("T")},
                                         {QStringLiteral("PZH"), number}});
        books::Voucher v;
        v.id = number;
        v.date = today();
        v.number = number;
        v.source = k.code;
        books::VoucherLine line;
        line.xh = 1;
        line.account = QStringLiteral("1001");
        line.fullName = QStringLiteral("现金");
        line.debit = lc::test::dec("3");
        v.lines << line;
        books::VoucherStore(db()).save(v);

        WindowRequest request{dm.get(), &ui, nullptr, nullptr, {}, id};
        std::unique_ptr<QWidget> w(entry->factory(request));
        auto* bill = qobject_cast<bills::TBillWindow*>(w.get());
        ASSERT_NE(bill, nullptr);
        EXPECT_EQ(bill->billNumber(), id);
        auto* button = w->findChild<QPushButton*>(QStringLiteral("btDYPZ"));
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isEnabled());
        QStringList seen;
        lc::test::whenShown<books::TFormCX_JZPZ>([&](books::TFormCX_JZPZ* viewer) {
            seen << viewer->ComboBox_ID->currentText() << viewer->DBGridEh1->item(0, 2)->text();
            viewer->reject();
        });
        button->click();
        EXPECT_EQ(seen, (QStringList{number, QStringLiteral("现金")}));
    }
    // The settlement kinds are all among them.
    for (const char* k : {"SKD", "FKD", "HXD", "SRD", "ZCD", "ZZD", "FSD", "TXD", "GBD", "GFD", "KBD", "KFD"})
        EXPECT_TRUE(checked.contains(QLatin1String(k))) << k;
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.lastText().toStdString();
}

// 月末结转损益 from the menu: the fields show the period; with an unaudited
// voucher the carry-forward is refused naming the count; once audited, 开始结转
// closes the income into one voucher and moves to April, which the main
// window's status bar shows after the dialog closes; 取消上期 takes it back.
TEST_P(BooksFormsTest, CarryForwardFromTheMenuClosesThePeriodAndCancels)
{
    db().exec(QStringLiteral("update GG_XTBL set QYBJ='T', QYND=2024, QYYF=1, DQYF=3"));
    dm->state().accountSetEnabled = true;
    dm->state().accountYear = 2024;
    dm->state().currentMonth = 3;
    books::Voucher v;
    v.id = QStringLiteral("V1");
    v.date = QDate(2024, 3, 5);
    books::VoucherLine cash, income;
    cash.xh = 1;
    cash.km1 = cash.account = QStringLiteral("1001");
    cash.debit = lc::test::dec("120");
    income.xh = 2;
    income.km1 = income.account = QStringLiteral("5102");
    income.credit = lc::test::dec("120");
    v.lines << cash << income;
    books::VoucherStore(db()).save(v);
    showMain();
    QAction* action = menuItem("ZW_JZ");
    ASSERT_NE(action, nullptr);
    struct Seen {
        QStringList fields, afterRun, afterCancel;
        QString refusal;
        int vouchers = -1;
    } seen;
    lc::test::whenShown<books::TFormZW_JZ>([&](books::TFormZW_JZ* w) {
        seen.fields << w->ComboBox1->currentText() << w->Edit1->text() << w->Edit2->text() << w->Edit3->text()
                    << w->DateTimePicker1->date().toString(Qt::ISODate);
        shoot(w, "carry-forward");
        QTest::mouseClick(w->BitBtn1, Qt::LeftButton);
        seen.refusal = ui.lastText();
        db().exec(QStringLiteral("update JZPZ_ZB set SH='T'"));
        ui.answerYes();
        QTest::mouseClick(w->BitBtn1, Qt::LeftButton);
        seen.vouchers = count(QStringLiteral("select count(*) from JZPZ_ZB where DJLX='JZ'"));
        seen.afterRun << ui.lastText() << w->Edit1->text() << w->Edit3->text();
        ui.answerYes();
        QTest::mouseClick(w->BitBtn2, Qt::LeftButton);
        seen.afterCancel << ui.lastText() << w->Edit3->text();
        ui.answerYes();
        QTest::mouseClick(w->BitBtn1, Qt::LeftButton);
        QTest::keyClick(w, Qt::Key_Escape);
    });
    action->trigger();
    EXPECT_EQ(seen.fields, (QStringList{QStringLiteral("记"), QStringLiteral("结转3月份损益"), QStringLiteral("2024"),
                                        QStringLiteral("3"), QStringLiteral("2024-03-31")}));
    EXPECT_EQ(seen.refusal, QStringLiteral("本期还有1张凭证没有审核，请先审核后再结转损益！"));
    EXPECT_EQ(seen.vouchers, 1);
    EXPECT_EQ(seen.afterRun, (QStringList{QStringLiteral("结转损益成功！"), QStringLiteral("结转4月份损益"), QStringLiteral("4")}));
    EXPECT_EQ(seen.afterCancel, (QStringList{QStringLiteral("取消上期损益结转成功！"), QStringLiteral("3")}));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(count(QStringLiteral("select DQYF from GG_XTBL")), 4);
    EXPECT_EQ(dm->state().currentMonth, 4);
    QStringList panels;
    for (QLabel* l : main->statusBar()->findChildren<QLabel*>())
        panels << l->text();
    EXPECT_TRUE(panels.contains(QStringLiteral("会计期间：2024年4月"))) << panels.join(u'|').toStdString();
    EXPECT_EQ(ui.pendingAnswers(), 0);
}

// A set not enabled yet: 月末结转损益 opens with both buttons disabled and
// says why under them.
TEST_P(BooksFormsTest, MonthEndOfASetNotEnabledSaysWhy)
{
    ASSERT_FALSE(dm->state().accountSetEnabled);
    showMain();
    QAction* action = menuItem("ZW_JZ");
    ASSERT_NE(action, nullptr);
    bool ran = false;
    lc::test::whenShown<books::TFormZW_JZ>([&](books::TFormZW_JZ* w) {
        ran = true;
        EXPECT_FALSE(w->BitBtn1->isEnabled());
        EXPECT_FALSE(w->BitBtn2->isEnabled());
        const QString why = QStringLiteral("账套未启用，不能结转损益：请先在[系统维护－账套启用]中启用账套。");
        auto* state = w->findChild<QLabel*>(QStringLiteral("lbState"));
        EXPECT_TRUE(state && state->isVisible() && state->text() == why) << (state ? state->text().toStdString() : "");
        EXPECT_EQ(w->BitBtn1->toolTip(), why);
        QTest::keyClick(w, Qt::Key_Escape);
    });
    action->trigger();
    EXPECT_TRUE(ran);
}

// The demonstration set as a shop starts its first day on it: enabled for
// the month it was made, its balance sheet balanced on the opening stock and
// the capital; a sale on credit and a walk-in sale, 编制记账凭证 and
// 月末结转损益 from the menu, and the balance sheet at the month's end still
// balances, 存货 at the value of the stock left.
class DemoBooksTest : public lc::test::AccountSetTest {
protected:
    lc::test::AccountSetRecipe recipe() const override
    {
        lc::test::AccountSetRecipe r;
        r.demo = true;
        return r;
    }
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        dm = std::make_unique<TFormDM>(home.home());
        dm->connectMain(set->spec());
        LoginState& s = dm->state();
        lc::test::loginAsAdmin(s, getServerDateTime(db(), s).date());
        ASSERT_TRUE(loadSettings(db(), s, dm->defaultIni(), ui)) << ui.lastText().toStdString();
        registerBillWindows(windows);
        books::registerBooksWindows(windows);
        reports::registerLedgerWindows(windows);
        main = std::make_unique<shell::TFormMain>(*dm, ui, windows);
        main->resize(1366, 768);
        main->show();
    }
    void TearDown() override
    {
        main.reset();
        PickerWindows::global().clear();
    }
    db::Database& db() { return set->db(); }

    // A sales issue from store 01 of the scanned goods, `paid` taken in cash.
    void sell(const char* customer, const QStringList& scans, const char* paid)
    {
        bills::SalesBill sale(db(), dm->state(), ui, bills::salesIssueBill());
        ASSERT_TRUE(sale.controller().newBill()) << ui.lastText().toStdString();
        bills::BillDocument& doc = sale.document();
        doc.setValue(QStringLiteral("CKBM"), QStringLiteral("01"));
        doc.setValue(QStringLiteral("DWBM"), QString::fromLatin1(customer));
        doc.setValue(QStringLiteral("BMBM"), QStringLiteral("01"));
        doc.setValue(QStringLiteral("JBRBM"), QStringLiteral("0102"));
        doc.setValue(QStringLiteral("JSFSBM"), QStringLiteral("01"));
        for (const QString& code : scans)
            ASSERT_TRUE(sale.scan(code)) << code.toStdString() << ": " << ui.lastText().toStdString();
        doc.setValue(QStringLiteral("SK"), dv(paid));
        ASSERT_TRUE(sale.controller().approve()) << ui.lastText().toStdString();
    }

    // The balance sheet from the menu, summed at `cutOff`: 存货's and the
    // two totals' rows as "name|年初数|期末数" on each side.
    QStringList balanceSheet(const QDate& cutOff)
    {
        QAction* action = main->menuAction(QStringLiteral("ZW_ZCFZB"));
        if (!action)
            return {};
        action->trigger();
        auto* w = qobject_cast<reports::TFormZW_ZCFZB*>(main->childWindow(QStringLiteral("TFormZW_ZCFZB")));
        if (!w)
            return {};
        w->DateTimePicker1->setDate(cutOff);
        w->tbHZ->trigger();
        RecordSet& r = w->result();
        QStringList out;
        for (int i = 0; i < r.rowCount(); ++i) {
            QStringList cells;
            for (const char* f : {"KMMC1", "NC1", "YE1", "KMMC2", "NC2", "YE2"})
                cells << r.row(i).displayText(r.fieldIndex(QString::fromLatin1(f)));
            if (cells.first() == QStringLiteral("存货") || cells.first() == QStringLiteral("资产总计"))
                out << cells.join(u'|');
        }
        w->close();
        return out;
    }
    QString stockValue()
    {
        return Decimal::fromVariant(db().scalar(QStringLiteral("select sum(KCJE) from KC_KCDTB"))).toString(2);
    }

    lc::test::TestHome home;
    std::unique_ptr<TFormDM> dm;
    lc::test::ScriptedInteraction ui;
    WindowRegistry windows;
    std::unique_ptr<shell::TFormMain> main;
};

TEST_P(DemoBooksTest, AFirstDaysSalesBookedAndClosedLeaveTheBalanceSheetBalanced)
{
    const LoginState& s = dm->state();
    const QDate today = s.serverToday;
    ASSERT_TRUE(s.accountSetEnabled);
    EXPECT_EQ(s.accountYear, today.year());
    EXPECT_EQ(s.currentMonth, today.month());
    const QString opening = stockValue();
    ASSERT_EQ(opening, QStringLiteral("126256.00"));
    EXPECT_EQ(balanceSheet(today),
              (QStringList{QStringLiteral("存货|%1|%1|应交税金||").arg(opening),
                           QStringLiteral("资产总计|%1|%1|负债及所有者权益总计|%1|%1").arg(opening)}));

    // A phone on credit to a dealer (half paid), a charger to a walk-in customer.
    sell("2010001", {QStringLiteral("869703062510374")}, "3000");
    sell("4010001", {QStringLiteral("02010001")}, "149");

    bool made = false;
    lc::test::whenShown<books::TFormZW_MakeJzpz>([&](books::TFormZW_MakeJzpz* w) {
        made = w->DateTimePicker_rq1->date() == today;
        QTest::mouseClick(w->BitBtn1, Qt::LeftButton); // 全选
        QTest::mouseClick(w->btJG, Qt::LeftButton);
        made = made && w->lbTS->text() == QStringLiteral("完成！！");
        QTest::mouseClick(w->btExit, Qt::LeftButton);
    });
    main->menuAction(QStringLiteral("ZW_MakeJzpz"))->trigger();
    EXPECT_TRUE(made) << ui.texts().join(u'|').toStdString();
    ASSERT_EQ(db().scalar(QStringLiteral("select count(*) from XSD_ZB where PZH is null or PZH=''")).toInt(), 0);

    bool closed = false;
    lc::test::whenShown<books::TFormZW_JZ>([&](books::TFormZW_JZ* w) {
        if (!w->BitBtn1->isEnabled()) {
            QTest::keyClick(w, Qt::Key_Escape);
            return;
        }
        ui.answerYes();
        QTest::mouseClick(w->BitBtn1, Qt::LeftButton);
        closed = ui.lastText() == QStringLiteral("结转损益成功！");
        QTest::keyClick(w, Qt::Key_Escape);
    });
    main->menuAction(QStringLiteral("ZW_JZ"))->trigger();
    EXPECT_TRUE(closed) << ui.texts().join(u'|').toStdString();

    const QString left = stockValue();
    EXPECT_NE(left, opening);
    const QDate monthEnd = QDate(today.year(), today.month(), 1).addMonths(1).addDays(-1);
    const QStringList sheet = balanceSheet(monthEnd);
    ASSERT_EQ(sheet.size(), 2);
    EXPECT_TRUE(sheet.at(0).startsWith(QStringLiteral("存货|%1|%2|").arg(opening, left))) << sheet.at(0).toStdString();
    const QStringList totals = sheet.at(1).split(u'|');
    EXPECT_EQ(totals.value(2), totals.value(5)) << sheet.at(1).toStdString();
    EXPECT_EQ(totals.value(1), opening);
}

LC_INSTANTIATE_DB_TESTS(DemoBooksTest);

// 凭证查询 from the menu: 汇总 lists the day's vouchers by date and id; a
// double click on the generated receipt voucher opens the receipt, on a
// manual voucher nothing; the ellipsis shows the voucher; 打印 without a
// format asks for one, with a format prints from the current row on, asking
// before each next voucher.
TEST_P(BooksFormsTest, VoucherQueryFromTheMenuListsPrintsAndOpensTheSourceBill)
{
    ASSERT_NO_FATAL_FAILURE(bookReceiptAndLoss());
    books::Voucher manual;
    manual.id = QStringLiteral("SG0001");
    manual.date = today();
    manual.word = QStringLiteral("记");
    manual.source = QStringLiteral("SG");
    books::VoucherLine line;
    line.xh = 1;
    line.account = QStringLiteral("1001");
    line.fullName = QStringLiteral("现金");
    line.debit = lc::test::dec("8");
    manual.lines << line;
    books::VoucherStore(db()).save(manual);
    const QString receiptVoucher = db().scalar(QStringLiteral("select PZH from RKD_ZB where ID='R1'")).toString();
    const QString lossVoucher = db().scalar(QStringLiteral("select PZH from BSD_ZB where ID='L1'")).toString();

    showMain();
    QAction* action = menuItem("ZW_PZCX");
    ASSERT_NE(action, nullptr);
    action->trigger();
    auto* w = qobject_cast<books::TFormZW_JzpzQuery*>(main->childWindow(QStringLiteral("TFormZW_JzpzQuery")));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->DateTimePicker1->date(), today());
    w->tbHZ->trigger();
    RecordSet& list = w->list();
    QStringList ids;
    for (int r = 0; r < list.rowCount(); ++r)
        ids << list.row(r).value(QStringLiteral("ID")).toString();
    QStringList expected{receiptVoucher, lossVoucher, QStringLiteral("SG0001")};
    expected.sort();
    EXPECT_EQ(ids, expected);
    shoot(w, "voucher-query");

    // The manual voucher opens no bill; the receipt's voucher opens R1.
    const int receiptRow = int(ids.indexOf(receiptVoucher));
    list.setCurrentRow(int(ids.indexOf(QStringLiteral("SG0001"))));
    w->DBGridEh1DblClick();
    EXPECT_EQ(main->childWindow(QStringLiteral("TFormCG_RKD")), nullptr);
    list.setCurrentRow(receiptRow);
    const QModelIndex cell = w->DBGridEh1->view()->model()->index(receiptRow, 1);
    const QRect rect = w->DBGridEh1->view()->visualRect(cell);
    QTest::mouseClick(w->DBGridEh1->view()->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(w->DBGridEh1->view()->viewport(), Qt::LeftButton, {}, rect.center());
    QApplication::processEvents();
    auto* receipt = dynamic_cast<BillLoader*>(main->childWindow(QStringLiteral("TFormCG_RKD")));
    ASSERT_NE(receipt, nullptr);
    EXPECT_EQ(receipt->billNumber(), QStringLiteral("R1"));

    // The ellipsis of the manual voucher: the viewer on that voucher.
    QStringList viewed;
    lc::test::whenShown<books::TFormCX_JZPZ>([&](books::TFormCX_JZPZ* v) {
        viewed << v->ComboBox_ID->currentText() << v->DBGridEh1->item(0, 2)->text();
        v->reject();
    });
    Q_EMIT w->DBGridEh1->buttonClicked(int(ids.indexOf(QStringLiteral("SG0001"))), QStringLiteral("ID"));
    EXPECT_EQ(viewed, (QStringList{QStringLiteral("SG0001"), QStringLiteral("现金")}));

    // Printing: no format yet (the shipped one taken away), then the
    // administrator's format.
    db().exec(QStringLiteral("delete from GG_PZ where ShortName='JZPZ'"));
    list.setCurrentRow(0);
    w->tbPrint->trigger();
    EXPECT_EQ(ui.lastText(), QStringLiteral("请先设置[记账凭证]的打印格式！"));
    db().insertRow(QStringLiteral("GG_PZ"),
                   {{QStringLiteral("ID"), 960}, {QStringLiteral("ShortName"), QStringLiteral("JZPZ")},
                    {QStringLiteral("FullName"), QStringLiteral("记账凭证")}, {QStringLiteral("FileName"), QStringLiteral("记账凭证.lct")},
                    {QStringLiteral("Preview"), QStringLiteral("F")}, {QStringLiteral("IsPrint"), QStringLiteral("T")},
                    {QStringLiteral("FileData"),
                     print::toStoredBytes(QByteArrayLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<template version="1" title="记账凭证">
  <page paper="A4" width="210" height="297" orientation="portrait" left="10" top="10" right="10" bottom="10"/>
  <band type="PageHeader" height="8"><text x="0" y="0" width="190" height="8">[SQL_ZB."ID"]</text></band>
  <band type="MasterData" dataset="SQL_MX" height="7"><text x="0" y="0" width="190" height="7">[SQL_MX."KMQC"] [SQL_MX."JFJE":0.00]</text></band>
  <band type="Summary" height="8"><text x="0" y="0" width="190" height="7">[DXJE]</text></band>
</template>
)"),
                                          QStringLiteral("x.lct"))},
                    {QStringLiteral("AddDate"), QDateTime::currentDateTime().addDays(1)}});
    QStringList printed;
    w->printOutput = [&](print::PrintJob& job, bool preview) {
        EXPECT_FALSE(preview);
        EXPECT_GT(job.pageCount(), 0);
        printed << list.current().value(QStringLiteral("ID")).toString();
    };
    ui.clear();
    ui.answerYes();
    ui.answerNo();
    w->tbPrint->trigger();
    EXPECT_EQ(printed, expected.mid(0, 2));
    EXPECT_EQ(list.currentRow(), 1);
    EXPECT_EQ(ui.texts(), (QStringList{QStringLiteral("继续打印下一张凭证吗?"), QStringLiteral("继续打印下一张凭证吗?")}));
    // From the second row to the end: two vouchers, then 打印完成！.
    printed.clear();
    ui.clear();
    ui.answerYes();
    w->tbPrint->trigger();
    EXPECT_EQ(printed, expected.mid(1));
    EXPECT_EQ(ui.lastText(), QStringLiteral("打印完成！"));
    EXPECT_EQ(ui.pendingAnswers(), 0);
}

} // namespace

LC_INSTANTIATE_DB_TESTS(BooksFormsTest);
