// The wage sheet offscreen on both databases, reached from the main menu's
// 工资管理: fetch the employees, type the amounts, compute with the income
// tax, save, audit and make the month's accrual and payment vouchers with the
// keyboard and the panel's buttons; the item list and the yearly summary
// from the tool bar. With LANCHUAN_SHOT_DIR set the sheet and the summary are
// saved as pictures at 1366x768 and 1024x768.
#include "books/Wages.h"
#include "books/forms/BooksWindows.h"
#include "books/forms/CX_JZPZForm.h"
#include "books/forms/GZ_MainForm.h"
#include "core/DataModule.h"
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/WindowRegistry.h"
#include "core/forms/DataGrid.h"
#include "core/forms/RecordNavigator.h"
#include "print/PdfText.h"
#include "print/PrintJob.h"
#include "shell/MainForm.h"
#include "support/GridInput.h"
#include "support/ModalSteps.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"
#include "support/TestHome.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace lc;

namespace {

// Works the wage windows through menu actions, mouse clicks and key presses, then reads the
// outcome from widgets, record sets and SQL. SetUp connects dm and adds two employees; showMain()
// must run before a test asks for a menu action, because it creates the main window. Messages end
// up in the scripted ui, where lastText() gives the latest one. A window that opens modally is
// handled by a whenShown callback, set before the action that opens it.
class WagesFormsTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // A skip raised in the base SetUp only returns from that function, so without this check
        // the code below would run with no account set prepared.
        if (IsSkipped())
            return;
        dm = std::make_unique<TFormDM>(home.home());
        // The forms work through dm while the test reads and writes through db(). Both must reach
        // the same account set, or the employees inserted below would not turn up in the sheet.
        dm->connectMain(set->spec());
        // This date decides what the tests expect: the sheet opens on March 2024 and the voucher
        // numbers begin with 240312.
        lc::test::loginAsAdmin(dm->state(), QDate(2024, 3, 12));
        dm->state().companyName = QStringLiteral("蓝川通讯");
        // Both are in use and have a login name other than sa, because fetching leaves out
        // employees who fail either condition.
        for (const auto& [code, name] : {std::pair{"01", "张明"}, std::pair{"02", "李华"}})
            db().insertRow(QStringLiteral("BM_YG"), {{QStringLiteral("BM"), QString::fromLatin1(code)},
                                                     {QStringLiteral("MC"), QString::fromUtf8(name)},
                                                     {QStringLiteral("DLMC"), QString::fromLatin1(code)},
                                                     {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    }
    void TearDown() override
    {
        // The main window was built on dm, ui and windows, so it goes first, while they still
        // exist.
        main.reset();
        PickerWindows::global().clear();
    }

    void showMain(int width = 1366, int height = 768)
    {
        // Registered first, so that the main window gets a registry that already knows the books
        // windows.
        books::registerBooksWindows(windows);
        main = std::make_unique<shell::TFormMain>(*dm, ui, windows);
        main->resize(width, height);
        main->show();
    }

    // The main window (and a separate window over it) at both sizes.
    void shoot(const char* name, QWidget* window = nullptr)
    {
        const QString dir = qEnvironmentVariable("LANCHUAN_SHOT_DIR");
        // The picture names carry no database kind, so a run on the second database would
        // overwrite the pictures of the first.
        if (dir.isEmpty() || kind() != db::DbKind::SQLite)
            return;
        const QSize size = main->size();
        for (const QSize& s : {QSize(1366, 768), QSize(1024, 768)}) {
            main->resize(s);
            if (window)
                window->resize(s);
            // Lets the pending resize and layout events run, so the picture shows the new size.
            QApplication::processEvents();
            QPixmap shot = window ? window->grab() : main->grab();
            shot.save(QDir(dir).filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(name)).arg(s.width())));
        }
        main->resize(size);
    }

    // Returns text, so a count is compared as "2" whatever number type the database driver
    // delivers.
    QString stored(const QString& sql) { return db().scalar(sql).toString(); }

    lc::test::TestHome home;
    std::unique_ptr<TFormDM> dm;
    lc::test::ScriptedInteraction ui;
    WindowRegistry windows;
    std::unique_ptr<shell::TFormMain> main;
};

// 工资管理 from the menu: March is shown; the employees come from the pop-up
// menu, the amounts are typed, Alt+J computes with the tax, Alt+S saves,
// 审核通过 audits, the accrual voucher and the payment from the cash account
// follow, and 调阅计提工资凭证 shows the accrual voucher.
TEST_P(WagesFormsTest, ComputeAuditAndBookAMonthFromTheMenu)
{
    showMain();
    QAction* item = main->menuAction(QStringLiteral("FZ_GZ"));
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    auto* w = qobject_cast<books::TFormGZ_Main*>(main->childWindow(QStringLiteral("TFormGZ_Main")));
    // Stops here both when no window opened and when it is of another class, as the cast gives
    // null in either case.
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Edit1->text(), QStringLiteral("2024"));
    EXPECT_EQ(w->Edit2->value(), 3);
    EXPECT_FALSE(w->Panel_More->isVisible());
    w->CheckBox1->click();
    EXPECT_TRUE(w->Panel_More->isVisible());
    // Switches the income tax on; without it the tax would be 0 and the accrual voucher would lack
    // its two tax lines.
    w->CheckBox2->click();
    EXPECT_TRUE(w->btOK->isEnabled());
    EXPECT_FALSE(w->btJT->isEnabled());

    w->miTQ->trigger();
    w->miTQ->trigger(); // nobody twice
    RecordSet& rows = w->sheet().rows();
    ASSERT_EQ(rows.rowCount(), 2);
    // A fatal failure inside the helper only leaves the helper; the wrapper makes it end the test
    // as well.
    ASSERT_NO_FATAL_FAILURE(lc::test::typeIntoCell(w->DBGridEh1, 0, QStringLiteral("F1"), QStringLiteral("5000")));
    ASSERT_NO_FATAL_FAILURE(lc::test::typeIntoCell(w->DBGridEh1, 0, QStringLiteral("K1"), QStringLiteral("300")));
    ASSERT_NO_FATAL_FAILURE(lc::test::typeIntoCell(w->DBGridEh1, 1, QStringLiteral("F1"), QStringLiteral("4000")));
    // Fetched employees start with the administration cost type. Making the second one sales gives
    // the accrual voucher a separate line for each type.
    rows.setText(1, QStringLiteral("FYLX"), books::salesCostType);
    w->DBGridEh1->view()->setFocus();
    QTest::keyClick(w->DBGridEh1->view(), Qt::Key_J, Qt::AltModifier);
    // 5000 less 300 is 4700, which is 1200 over the allowance of 3500; at 3% that is 36.00,
    // leaving 4664.00 net. The second row has 500 taxable, 15.00 tax and 3985.00 net.
    EXPECT_EQ(rows.row(0).text(QStringLiteral("SDS")), QStringLiteral("36.00"));
    EXPECT_EQ(rows.row(1).text(QStringLiteral("SFGZ")), QStringLiteral("3985.00"));
    shoot("wage-sheet");
    QTest::keyClick(w->DBGridEh1->view(), Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
    EXPECT_EQ(stored(QStringLiteral("select count(*) from GZ_MX where ND='2024' and YF='3'")), QStringLiteral("2"));

    // The roster prints through the shipped format GZ001.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("roster.pdf"));
    w->printJob()->writePdf(pdf);
    const QString printed = lc::test::pdfPages(pdf).join(u'\n');
    // 336.00 is the first employee's deduction of 300 plus the tax of 36, and 8649.00 is the net
    // pay of both, 4664 + 3985.
    for (const char* expected : {"蓝川通讯《", "2024年3", "张明", "李华", "4664.00", "3985.00", "336.00", "8649.00"})
        EXPECT_TRUE(printed.contains(QString::fromUtf8(expected))) << expected << "\n" << printed.toStdString();

    QTest::keyClick(w->DBGridEh1->view(), Qt::Key_T, Qt::AltModifier); // 审核通过(&T)
    EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过成功！"));
    EXPECT_EQ(stored(QStringLiteral("select SH from GZ_ZB where ND='2024' and YF='3'")), QStringLiteral("T"));
    EXPECT_FALSE(w->tbJS->isEnabled());
    EXPECT_TRUE(w->btJT->isEnabled());

    QTest::mouseClick(w->btJT, Qt::LeftButton);
    EXPECT_EQ(ui.lastText(), QStringLiteral("生成计提工资凭证成功！"));
    // Starts with the login date as yymmdd and ends in a serial: 00001 here, 00002 for the payment
    // voucher made next.
    const QString accrual = QStringLiteral("240312000300001");
    EXPECT_EQ(w->Edit_PZH_JT->text(), accrual);
    EXPECT_EQ(stored(QStringLiteral("select count(*) from JZPZ_MX where ID='240312000300001'")), QStringLiteral("5"));

    QTest::mouseClick(w->btZF, Qt::LeftButton);
    EXPECT_EQ(ui.lastText(), QStringLiteral("还没有选择[支付帐户]呢！"));
    const int cash = w->DBLookupComboboxEh_ZH->findData(QStringLiteral("1001"));
    // findData gives -1 for an account not on offer, and selecting that index would only clear the
    // box.
    ASSERT_GE(cash, 0);
    w->DBLookupComboboxEh_ZH->setCurrentIndex(cash);
    QTest::mouseClick(w->btZF, Qt::LeftButton);
    EXPECT_EQ(ui.lastText(), QStringLiteral("生成支付工资凭证成功！"));
    EXPECT_EQ(w->Edit_PZH_ZF->text(), QStringLiteral("240312000300002"));
    EXPECT_FALSE(w->DBLookupComboboxEh_ZH->isEnabled());
    EXPECT_EQ(w->DBLookupComboboxEh_ZH->currentData().toString(), QStringLiteral("1001"));
    // The steps back run in reverse order: while the payment voucher exists, it can be deleted but
    // the accrual voucher cannot.
    EXPECT_TRUE(w->btNotZF->isEnabled());
    EXPECT_FALSE(w->btNotJT->isEnabled());
    shoot("wage-sheet-booked");

    QStringList seen;
    // The callback reads the account names and closes the viewer itself, so that the click below
    // can return. It leaves out the last grid row.
    lc::test::whenShown<books::TFormCX_JZPZ>([&](books::TFormCX_JZPZ* v) {
        QTableWidget* grid = v->DBGridEh1;
        for (int r = 0; r + 1 < grid->rowCount(); ++r)
            seen << grid->item(r, 2)->text();
        v->reject();
    });
    QTest::mouseClick(w->btDYJT, Qt::LeftButton);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("管理费用 - 管理人员工资"), QStringLiteral("营业费用 - 销售人员工资"),
                                 QStringLiteral("应付工资"), QStringLiteral("主营业务税金及附加"),
                                 QStringLiteral("应交税金 - 个人所得税")}));

    // The yearly summary from the tool bar.
    w->tbReport->trigger();
    ASSERT_NE(w->summary, nullptr);
    w->summary->tbHZ->trigger();
    RecordSet& summary = w->summary->shown();
    // Two employees and the totals row. L3 holds March, the only audited month, so each year total
    // equals that month's pay.
    ASSERT_EQ(summary.rowCount(), 3);
    EXPECT_EQ(summary.row(0).text(QStringLiteral("L3")), QStringLiteral("4664.00"));
    EXPECT_EQ(summary.row(2).text(QStringLiteral("MC")), QStringLiteral("合计"));
    EXPECT_EQ(summary.row(2).text(QStringLiteral("HJ")), QStringLiteral("8649.00"));
    shoot("wage-summary", w->summary);
    w->summary->RadioMonth->click();
    w->summary->tbHZ->trigger();
    // One audited month and the totals row.
    EXPECT_EQ(w->summary->shown().rowCount(), 2);

    // Closing writes the two settings; nothing is pending.
    w->close();
    EXPECT_EQ(main->childWindow(QStringLiteral("TFormGZ_Main")), nullptr);
    // The fallback is false, so true can only come from a stored value, here the two boxes ticked
    // at the start.
    EXPECT_TRUE(dm->defaultIni().readBool(QStringLiteral("GZ"), QStringLiteral("More"), false));
    EXPECT_TRUE(dm->defaultIni().readBool(QStringLiteral("GZ"), QStringLiteral("SDS"), false));
    EXPECT_EQ(ui.pendingAnswers(), 0);
}

// 项目[&X]: the item list opens modally; a new item typed and saved becomes a
// column of the sheet, after the others of its group.
TEST_P(WagesFormsTest, ItemListFromTheSheetAddsAColumn)
{
    showMain();
    main->menuAction(QStringLiteral("FZ_GZ"))->trigger();
    auto* w = qobject_cast<books::TFormGZ_Main*>(main->childWindow(QStringLiteral("TFormGZ_Main")));
    ASSERT_NE(w, nullptr);
    // The checks inside the callback do not run if the window never appears; this flag turns that
    // into a failure.
    bool ran = false;
    QString saved;
    lc::test::whenShown<books::TFormGZ_XM>([&](books::TFormGZ_XM* d) {
        ran = true;
        QTest::mouseClick(d->navigator->insertButton(), Qt::LeftButton);
        RecordSet& rows = d->list().rows();
        const int r = rows.currentRow();
        ASSERT_NO_FATAL_FAILURE(lc::test::typeIntoCell(d->DBGridEh1, r, QStringLiteral("XH"), QStringLiteral("9")));
        ASSERT_NO_FATAL_FAILURE(lc::test::typeIntoCell(d->DBGridEh1, r, QStringLiteral("XM"), QStringLiteral("餐补")));
        d->tbSave->trigger();
        // Kept before Escape is pressed, so that a message shown on closing could not replace it.
        saved = ui.lastText();
        QTest::keyClick(d->DBGridEh1->view(), Qt::Key_Escape);
        if (d->isVisible())
            d->done(0); // never left open on a failure
    });
    w->tbXM->trigger();
    ASSERT_TRUE(ran);
    EXPECT_EQ(saved, QStringLiteral("保存成功！"));
    const QStringList fields = w->sheet().amountFields();
    // The five income items F1 to F5 come first, so the new one is at index 5. A shorter list
    // would give an empty string here, not an invalid access.
    EXPECT_EQ(fields.value(5), QStringLiteral("F6"));
    // The part before the bar is the group heading. A new item is not marked as a deduction, so it
    // falls under income.
    EXPECT_EQ(w->sheet().rows().field(QStringLiteral("F6")).label, QStringLiteral("应发项目|餐补"));
    EXPECT_GE(w->DBGridEh1->columnOf(QStringLiteral("F6")), 0);
}

} // namespace

// Attaches the database parameters; without them neither of the two cases would run.
LC_INSTANTIATE_DB_TESTS(WagesFormsTest);
