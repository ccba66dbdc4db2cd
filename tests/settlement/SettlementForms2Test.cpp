// The fund transfer, the price protection and the other new settlement
// windows as staff reach them from the main window's menu. With
// LANCHUAN_SHOT_DIR set the windows are saved as pictures (1366x768).
#include "bills/forms/PartnerPanel.h"
#include "bills/forms/PartnerBillHeader.h"
#include "core/RecordSet.h"
#include "core/forms/DataGrid.h"
#include "settlement/forms/JS_GBDForm.h"
#include "settlement/forms/JS_SRDForm.h"
#include "settlement/forms/JS_TXDForm.h"
#include "settlement/forms/JS_ZZDForm.h"
#include "core/forms/HotKeyDefForm.h"
#include "core/Dates.h"
#include "settlement/forms/SettlementWindows.h"
#include "shell/BillMenuTest.h"
#include "support/GridInput.h"
#include "support/ModalSteps.h"
#include "support/SeedRows.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <QToolButton>

#include <gtest/gtest.h>

using namespace lc;
using lc::test::trigger;

namespace {

// Opens the settlement windows from the main window's menu over a small seeded database and works
// them through their controls as staff would. A test adds a bill with tbADD, fills the header and
// lines, then presses a button or tool action. It reads the outcome in one of three places: the
// last message in ui, the record sets of the bill's document, or the tables through stored(). The
// fixture's database, main window and ui are shared by the helpers, so rows must be seeded before
// the step that reads them. The seeded codes and amounts are the basis of the numbers expected
// further down.
class SettlementForms2Test : public test::BillMenuTest {
protected:
    void SetUp() override
    {
        BillMenuTest::SetUp();
        db::Database& d = db();
        test::addPartner(d, QStringLiteral("P01"), QStringLiteral("华南供货商"), 1);
        seedDepartment("财务部");
        test::addWarehouse(d, QStringLiteral("W1"), QStringLiteral("总仓"));
        test::addGoods(d, QStringLiteral("G1"), QStringLiteral("手机壳"), {{QStringLiteral("SXBM"), QStringLiteral("P")}});
        // The amounts of this row belong together: 4 pieces at an average cost of 25 make 100. The
        // price protection test works its results out from them, so a change to one figure here
        // means new expected values there.
        d.insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QStringLiteral("W1")},
                                                 {QStringLiteral("SPBM"), QStringLiteral("G1")},
                                                 {QStringLiteral("YSBM"), QStringLiteral("01")},
                                                 {QStringLiteral("YSMC"), QStringLiteral("黑")},
                                                 {QStringLiteral("CHKH"), QStringLiteral("")},
                                                 {QStringLiteral("KCSL"), 4},
                                                 {QStringLiteral("KCJE"), 100},
                                                 {QStringLiteral("CBJJ"), 25},
                                                 {QStringLiteral("DWBM"), QStringLiteral("P01")}});
        registerSettlementWindows(windows);
        showMain(1366, 768);
    }

    // The main window as pictures at 1366x768 and at 1024x768 (name-1024.png).
    void shootSizes(const char* name)
    {
        // The first picture is taken at the size the window has now, which showMain set to
        // 1366x768.
        shoot(name);
        main->resize(1024, 768);
        // The name needs a dot, as the suffix goes in before the last one: "menu-gfd-filled.png"
        // becomes "menu-gfd-filled-1024.png".
        QString small = QString::fromLatin1(name);
        small.insert(small.lastIndexOf(QLatin1Char('.')), QStringLiteral("-1024"));
        shoot(small.toLatin1().constData());
        // The window goes back to its first size and the pending events are handled, so that later
        // steps and pictures of the same test don't run in the small layout.
        main->resize(1366, 768);
        QApplication::processEvents();
    }
};

TEST_F(SettlementForms2Test, FundTransferFromTheMenuIsAModalBillBetweenTwoAccounts)
{
    // Set as the last step before the dialog is closed. An ASSERT in the lambda leaves just the
    // lambda, so the test needs this flag to know that the steps ran to their end.
    bool driven = false;
    // The steps are handed over before the menu action is triggered, because the trigger blocks in
    // the modal dialog and nothing after it runs until the dialog closes.
    test::whenShown<QDialog>([this, &driven](QDialog* frame) {
        auto* w = frame->findChild<settlement::TFormJS_ZZD*>();
        ASSERT_NE(w, nullptr);
        frame->resize(640, 320);
        EXPECT_FALSE(w->billNumber().isEmpty()); // a new bill at once
        // Both lists: code and name, each name indented by its level.
        for (QComboBox* box : {w->payingAccount(), w->receivingAccount()}) {
            const QAbstractItemModel* m = box->model();
            ASSERT_EQ(m->columnCount(), 2);
            QStringList rows;
            for (int r = 0; r < m->rowCount(); ++r)
                rows << m->index(r, 0).data().toString() + u'|' + m->index(r, 1).data().toString();
            // The two spaces before 工商银行 are the indent for its level 1 (CC in the row inserted
            // below); the accounts of level 0 have none. Both boxes must offer the same list.
            EXPECT_EQ(rows, (QStringList{QStringLiteral("1001|现金"), QStringLiteral("1002|银行存款"),
                                         QStringLiteral("100201|  工商银行")}));
        }
        // The same account is put on both sides while the amount is 0, so two things are wrong at
        // once. The message shows that the accounts are checked before the amount.
        choose(w->payingAccount(), QStringLiteral("1001"));
        choose(w->receivingAccount(), QStringLiteral("1001"));
        auto* amount = w->findChild<QLineEdit*>(QStringLiteral("DBEdit_JE"));
        amount->setText(QStringLiteral("0"));
        w->findChild<QPushButton*>(QStringLiteral("btOK"))->click();
        EXPECT_EQ(ui.lastText(), QStringLiteral("[付款帐户]与[收款款帐户]不能相同！"));
        // With the accounts now different, the amount still at 0 is what the second click is
        // refused for. Zero counts as not filled in.
        choose(w->receivingAccount(), QStringLiteral("1002"));
        w->findChild<QPushButton*>(QStringLiteral("btOK"))->click();
        EXPECT_EQ(ui.lastText(), QStringLiteral("还没有填写[金额]呢！"));
        amount->setText(QStringLiteral("3000"));
        choose(w->department(), QStringLiteral("01"));
        choose(w->handler(), QStringLiteral("101"));
        // The dialog is a window of its own, so it is grabbed directly instead of through shoot().
        // Without the variable no picture is written.
        const QString dir = qEnvironmentVariable("LANCHUAN_SHOT_DIR");
        if (!dir.isEmpty())
            frame->grab().save(dir + QStringLiteral("/menu-zzd-new.png"));
        w->findChild<QPushButton*>(QStringLiteral("btOK"))->click();
        EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过成功！"));
        driven = true;
        w->close();
    });
    // This stands below the lambda but runs before it, since the lambda waits for the dialog. The
    // sub-account is therefore in the table when the two boxes are filled.
    db().insertRow(QStringLiteral("BM_KM"), {{QStringLiteral("ID"), QStringLiteral("1002,100201")},
                                             {QStringLiteral("BM"), QStringLiteral("100201")},
                                             {QStringLiteral("MC"), QStringLiteral("工商银行")},
                                             {QStringLiteral("QC"), QStringLiteral("银行存款-工商银行")},
                                             {QStringLiteral("FL"), QStringLiteral("1002")},
                                             {QStringLiteral("CC"), 1},
                                             {QStringLiteral("FX"), QStringLiteral("借")},
                                             {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    QAction* action = main->menuAction(QStringLiteral("JS_ZZD"));
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(action->isEnabled());
    action->trigger(); // returns when the dialog is closed
    EXPECT_TRUE(driven);
    // The queries have no condition and count on this bill being the only one in ZZD_ZB.
    EXPECT_EQ(stored("select SH from ZZD_ZB"), QStringLiteral("T"));
    // The summary was not typed: it is made from the names of the paying and the receiving
    // account, 1001 and 1002.
    EXPECT_EQ(stored("select ZY from ZZD_ZB"), QStringLiteral("转账[现金=>银行存款]"));
    EXPECT_EQ(stored("select JE from ZZD_ZB").toDouble(), 3000.0);
    // The department was chosen by its code 01, and the bill stores its name as well.
    EXPECT_EQ(stored("select BMMC from ZZD_ZB"), QStringLiteral("财务部"));
}

// The fund transfer has no lines grid: its 热键[&H] sits on the visible main
// tool bar and opens the hot keys of the kind.
TEST_F(SettlementForms2Test, FundTransferHotKeyButtonIsOnTheVisibleToolBar)
{
    // Both results are filled in by the lambda through references and checked after the trigger
    // returns, when the dialog is closed.
    QString range;
    bool visible = false;
    test::whenShown<QDialog>([&](QDialog* frame) {
        auto* w = frame->findChild<settlement::TFormJS_ZZD*>();
        ASSERT_NE(w, nullptr);
        QAction* hotKey = w->findChild<QAction*>(QStringLiteral("tbHotKey"));
        ASSERT_NE(hotKey, nullptr);
        EXPECT_EQ(hotKey->text(), QStringLiteral("热键[&H]"));
        // An action can sit on several widgets at once, menus among them. What counts here is a
        // QToolButton that is visible at this moment, so an action placed just on a hidden bar
        // would fail the test.
        for (QObject* o : hotKey->associatedObjects())
            if (auto* b = qobject_cast<QWidget*>(o); b && b->isVisible() && qobject_cast<QToolButton*>(b))
                visible = true;
        // A second set of steps inside the first: the hot key window opens on top of the transfer
        // dialog. It must be set up before hotKey->trigger(), and its reject() lets the outer
        // steps go on.
        test::whenShown<TFormHotKeyDef>([&](TFormHotKeyDef* d) {
            range = d->rangeBox()->currentData().toString();
            d->reject();
        });
        hotKey->trigger();
        // The answer is given ahead of close(), because the question about the unsaved bill comes
        // up inside that call.
        ui.answerYes(); // the new bill is left unsaved
        w->close();
    });
    main->menuAction(QStringLiteral("JS_ZZD"))->trigger();
    EXPECT_TRUE(visible);
    EXPECT_EQ(range, QStringLiteral("ZZD"));
}

// Walks a price protection from the stock list to the approval. btHZ fills the source grid from
// the stock, btTJ takes its rows over as lines of the bill, the new price is set on the line, and
// btOK approves and writes the stock and the supplier's balance.
TEST_F(SettlementForms2Test, SupplierPriceProtectionFromTheMenuWritesTheStockDown)
{
    auto* w = openFromMenu<settlement::TFormJS_GBD>("JS_GBD", "TFormJS_GBD");
    ASSERT_NE(w, nullptr);
    trigger(w, "tbADD");
    fillPartnerHeader(w->header(), QStringLiteral("P01"));
    choose(w->header()->settlement(), QStringLiteral("01"));
    w->findChild<QPushButton*>(QStringLiteral("btHZ"))->click();
    DataGrid* source = w->sourceGrid();
    // One stock row was seeded for P01, so the list has one row. The later steps rely on it, hence
    // the ASSERT.
    ASSERT_EQ(source->recordSet()->rowCount(), 1);
    // The stock list: the unit beside the goods, the amount column chosen.
    EXPECT_EQ(source->columnPosition(source->columnOf(QStringLiteral("JLDW"))),
              source->columnPosition(source->columnOf(QStringLiteral("CDMC"))) + 1);
    EXPECT_EQ(source->view()->currentIndex().column(), source->columnOf(QStringLiteral("JE")));
    EXPECT_EQ(source->columnTitle(source->columnOf(QStringLiteral("DJ"))), QStringLiteral("成本均价"));
    w->findChild<QPushButton*>(QStringLiteral("btTJ"))->click();
    RecordSet& lines = w->controller().document().lines();
    ASSERT_EQ(lines.rowCount(), 1);
    // The old price is not typed: it comes from the average cost of 25 in the stock row.
    EXPECT_EQ(lines.row(0).decimal(QStringLiteral("YJ")), Decimal(25));
    // Lowering the price from 25 to 20 gives 5 a piece, and 4 pieces make the 20.00 in the footer.
    lines.setText(0, QStringLiteral("XJ"), QStringLiteral("20"));
    EXPECT_EQ(w->grid()->footerText(QStringLiteral("JE")), QStringLiteral("20.00"));
    // 5 of the 20 is settled on the bill itself, which leaves 15 for the supplier's balance
    // checked at the end.
    w->findChild<QLineEdit*>(QStringLiteral("DBEdit_XS"))->setText(QStringLiteral("5"));
    shoot("menu-gbd-new.png");

    w->findChild<QPushButton*>(QStringLiteral("btOK"))->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过成功！"));
    // The stock value falls by the bill's amount, 100 - 20 = 80, while the quantity stays at 4, so
    // the average cost becomes 80 / 4 = 20.
    EXPECT_EQ(stored("select KCJE from KC_KCDTB").toDouble(), 80.0);
    EXPECT_EQ(stored("select CBJJ from KC_KCDTB").toDouble(), 20.0);
    EXPECT_EQ(stored("select KCSL from KC_KCDTB").toDouble(), 4.0);
    // The bill's 20 less the 5 settled at once.
    EXPECT_EQ(stored("select YINSYE from BM_WLDW where BM='P01'").toDouble(), 15.0);
    shoot("menu-gbd-approved.png");
}

// A several-accounts method chosen by keys gives one settlement line per
// cash or deposit method, each numbered by its method's place in the list
// (the several-accounts method's own place left out); the first takes the
// amount.
TEST_F(SettlementForms2Test, SeveralAccountsLinesAreNumberedByTheirMethodsPlace)
{
    db::Database& d = db();
    // The methods already there are removed, so that the places in the list are known: 01 to 04
    // stand at 1 to 4.
    d.exec(QStringLiteral("delete from BM_JSFS"));
    // LX 9 marks the several-accounts method. The other three, with 0 or 1, are the ones that get
    // a settlement line.
    for (const auto& [bm, mc, lx] : {std::tuple{"01", "现金", 0}, std::tuple{"02", "银行", 1},
                                     std::tuple{"03", "多帐户", 9}, std::tuple{"04", "支票", 1}})
        d.insertRow(QStringLiteral("BM_JSFS"), {{QStringLiteral("BM"), QString::fromLatin1(bm)},
                                                {QStringLiteral("MC"), QString::fromUtf8(mc)},
                                                {QStringLiteral("LX"), lx},
                                                {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    auto* w = openFromMenu<settlement::TFormJS_GBD>("JS_GBD", "TFormJS_GBD");
    ASSERT_NE(w, nullptr);
    trigger(w, "tbADD");
    fillPartnerHeader(w->header(), QStringLiteral("P01"));
    QLineEdit* paid = w->findChild<QLineEdit*>(QStringLiteral("DBEdit_XS"));
    ASSERT_NE(paid, nullptr);
    paid->setFocus();
    paid->selectAll();
    // The amount is typed before the method is chosen, so it is already in the bill when the
    // settlement lines are made and the first of them can take it.
    QTest::keyClicks(paid, QStringLiteral("5"));
    QTest::keyClick(paid, Qt::Key_Return);
    QComboBox* methods = w->header()->settlement();
    methods->setFocus();
    // Down moves the box one method at a time, as a clerk would, until 03 is reached. If a key
    // press changes nothing, as at the end of the list, the ASSERT ends the test instead of
    // letting the loop run for ever.
    while (methods->currentData().toString() != QLatin1String("03")) {
        const int before = methods->currentIndex();
        QTest::keyClick(methods, Qt::Key_Down);
        ASSERT_NE(methods->currentIndex(), before);
    }
    RecordSet* js = w->controller().document().settlement();
    ASSERT_NE(js, nullptr);
    QStringList numbered;
    for (int r = 0; r < js->rowCount(); ++r)
        numbered << js->row(r).text(QStringLiteral("XH")) + u':' + js->row(r).text(QStringLiteral("BM")) + u':'
                        + js->row(r).decimal(QStringLiteral("JSJE")).toString(2);
    // Each entry reads place:method:amount. Method 03 holds place 3 and has no line, so the
    // numbers go from 2 to 4 and are not closed up.
    EXPECT_EQ(numbered, (QStringList{QStringLiteral("1:01:5.00"), QStringLiteral("2:02:0.00"), QStringLiteral("4:04:0.00")}));
}

TEST_F(SettlementForms2Test, TheOtherWindowsOpenFromTheMenu)
{
    for (const auto& [item, cls] : {std::pair{"JS_SRD", "TFormJS_SRD"}, std::pair{"JS_ZCD", "TFormJS_ZCD"},
                                    std::pair{"JS_FSD", "TFormJS_FSD"}, std::pair{"JS_TXD", "TFormJS_TXD"},
                                    std::pair{"JS_KBD", "TFormJS_KBD"}, std::pair{"JS_GFD", "TFormJS_GFD"},
                                    std::pair{"JS_KFD", "TFormJS_KFD"}}) {
        SCOPED_TRACE(item);
        // The windows are of different classes, so they are taken by their common base
        // TBillWindow, which is enough for the bill number.
        auto* w = openFromMenu<bills::TBillWindow>(item, cls);
        ASSERT_NE(w, nullptr);
        trigger(w, "tbADD");
        EXPECT_FALSE(w->billNumber().isEmpty());
        // The picture is named after the menu item without its prefix: "JS_SRD" gives
        // "menu-srd-new.png". The temporary byte array lives until the call ends, so the pointer
        // into it stays valid.
        shootSizes((QStringLiteral("menu-") + QString::fromLatin1(item).mid(3).toLower() + QStringLiteral("-new.png"))
                  .toLatin1()
                  .constData());
    }
}

TEST_F(SettlementForms2Test, SupplierRebateStartsWithTheDefaultSupplierAndListsItsPurchases)
{
    // Set before tbADD, as the new bill takes its supplier from here. No header is filled in this
    // test, so P01 in DWBM can come from nowhere else.
    dm->state().defaultSupplier = QStringLiteral("P01");
    db::Database& d = db();
    // The purchase is dated on the last day of the period asked for below, so it also shows that
    // the end date is included. SH is T, the value a bill has after its approval.
    d.insertRow(QStringLiteral("RKD_ZB"), {{QStringLiteral("ID"), QStringLiteral("R1")},
                                           {QStringLiteral("RQ"), QDateTime(QDate(2024, 2, 29), QTime(0, 0))},
                                           {QStringLiteral("DWBM"), QStringLiteral("P01")},
                                           {QStringLiteral("SH"), QStringLiteral("T")}});
    d.insertRow(QStringLiteral("RKD_MX"), {{QStringLiteral("ID"), QStringLiteral("R1")},
                                           {QStringLiteral("XH"), 1},
                                           {QStringLiteral("SPBM"), QStringLiteral("G1")},
                                           {QStringLiteral("SPMC"), QStringLiteral("手机壳")},
                                           {QStringLiteral("SL"), 30},
                                           {QStringLiteral("JE"), 300}});
    auto* w = openFromMenu<settlement::TFormJS_GFD>("JS_GFD", "TFormJS_GFD");
    ASSERT_NE(w, nullptr);
    trigger(w, "tbADD");
    EXPECT_EQ(w->controller().document().text(QStringLiteral("DWBM")), QStringLiteral("P01"));
    // The period is set before btHZ is clicked, since the purchases are looked up by these two
    // dates.
    w->sourceFrom()->setDate(QDate(2024, 2, 1));
    w->sourceTo()->setDate(QDate(2024, 2, 29));
    w->findChild<QPushButton*>(QStringLiteral("btHZ"))->click();
    ASSERT_EQ(w->sourceGrid()->recordSet()->rowCount(), 1);
    w->findChild<QPushButton*>(QStringLiteral("btTJ"))->click();
    RecordSet& lines = w->controller().document().lines();
    ASSERT_EQ(lines.rowCount(), 1);
    EXPECT_EQ(lines.row(0).decimal(QStringLiteral("SL")), Decimal(30));
    // The quantity of 30 came over from the purchase. With a rebate of 2 a piece the amount is 30
    // x 2 = 60.00, not the purchase's own 300.
    lines.setText(0, QStringLiteral("DJ"), QStringLiteral("2"));
    EXPECT_EQ(w->grid()->footerText(QStringLiteral("JE")), QStringLiteral("60.00"));
    shootSizes("menu-gfd-filled.png");
}

TEST_F(SettlementForms2Test, IncomeBillTakesTypedSubjectsOfItsList)
{
    auto* w = openFromMenu<settlement::TFormJS_SRD>("JS_SRD", "TFormJS_SRD");
    ASSERT_NE(w, nullptr);
    trigger(w, "tbADD");
    choose(w->header()->department(), QStringLiteral("01"));
    choose(w->header()->handler(), QStringLiteral("101"));
    choose(w->header()->settlement(), QStringLiteral("01"));
    RecordSet& lines = w->controller().document().lines();
    // An income bill starts without lines, so one is added by hand before a subject can be set.
    const int r = lines.appendRow();
    // A refused value makes setText return false and leaves its reason in the last message. The
    // row itself stays and takes the next subject.
    EXPECT_FALSE(lines.setText(r, QStringLiteral("KMBM"), QStringLiteral("5501"))); // an expense subject
    EXPECT_EQ(ui.lastText(), QStringLiteral("无符合条件的科目！"));
    ASSERT_TRUE(lines.setText(r, QStringLiteral("KMBM"), QStringLiteral("510101")));
    lines.setText(r, QStringLiteral("JE"), QStringLiteral("88"));
    // The money box follows the lines: the single line of 88 becomes the bill's amount without
    // being typed there.
    EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("DBEdit_XS"))->text(), QStringLiteral("88.00"));
    shootSizes("menu-srd-filled.png");
    trigger(w, "tbSave");
    EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
    // The line was given just the code 510101. The full name stored with it holds the parent
    // subject's name and its own.
    EXPECT_EQ(stored("select KMQC from SRD_MX"), QStringLiteral("主营业务收入 - 商品销售收入"));
}

// The protection's lines by keyboard, as a clerk types them: the colour not
// before the goods, the goods by their pinyin initials, the colour by its
// name, the warehouse by its code; Down past the last line adds a line. The
// source panel's goods box names the goods it found.
TEST_F(SettlementForms2Test, PriceProtectionLinesAreTypedAsAClerkDoes)
{
    db::Database& d = db();
    test::addColour(d, QStringLiteral("01"), QStringLiteral("黑色"));
    // The goods get the initials SJM, which the test types in lower case, so the lookup must not
    // depend on case.
    test::addGoods(d, QStringLiteral("G2"), QStringLiteral("手机膜"),
                   {{QStringLiteral("JP"), QStringLiteral("SJM")}, {QStringLiteral("SXBM"), QStringLiteral("P")}});
    auto* w = openFromMenu<settlement::TFormJS_GBD>("JS_GBD", "TFormJS_GBD");
    ASSERT_NE(w, nullptr);
    trigger(w, "tbADD");
    RecordSet& lines = w->controller().document().lines();
    fillPartnerHeader(w->header(), QStringLiteral("P01"));
    ASSERT_EQ(lines.rowCount(), 1); // a new bill has its first, empty line
    DataGrid* g = w->grid();
    // The same text is typed again once the goods are known and is then accepted, which shows that
    // the missing goods was the reason for the refusal.
    test::typeIntoCell(g, 0, QStringLiteral("YSBM"), QStringLiteral("黑"));
    EXPECT_EQ(ui.lastText(), QStringLiteral("请先输入[商品编码]！"));
    EXPECT_TRUE(lines.row(0).text(QStringLiteral("YSBM")).isEmpty());
    test::typeIntoCell(g, 0, QStringLiteral("SPBM"), QStringLiteral("sjm"));
    EXPECT_EQ(lines.row(0).text(QStringLiteral("SPBM")), QStringLiteral("G2"));
    EXPECT_EQ(lines.row(0).text(QStringLiteral("SPMC")), QStringLiteral("手机膜"));
    // Part of the name is enough: 黑 finds 黑色, and the line gets the code 01 together with the full
    // name.
    test::typeIntoCell(g, 0, QStringLiteral("YSBM"), QStringLiteral("黑"));
    EXPECT_EQ(lines.row(0).text(QStringLiteral("YSBM")), QStringLiteral("01"));
    EXPECT_EQ(lines.row(0).text(QStringLiteral("YSMC")), QStringLiteral("黑色"));
    test::typeIntoCell(g, 0, QStringLiteral("CKBM"), QStringLiteral("W1"));
    EXPECT_EQ(lines.row(0).text(QStringLiteral("CKMC")), QStringLiteral("总仓"));
    for (const char* field : {"SPBM", "YSBM", "CKBM"})
        EXPECT_TRUE(g->isButtonColumn(g->columnOf(QLatin1String(field)))) << field;

    g->view()->setFocus();
    // The cursor is put on row 0, the last line there is, so Down has no row to move to and adds
    // one instead.
    g->view()->setCurrentIndex(g->view()->model()->index(0, g->columnOf(QStringLiteral("SL"))));
    QTest::keyClick(g->view(), Qt::Key_Down);
    EXPECT_EQ(lines.rowCount(), 2);

    // This box belongs to the source panel and not to the lines. Return starts its lookup, which
    // replaces the typed initials with the code and puts the name into the label beside it.
    auto* goods = w->findChild<QLineEdit*>(QStringLiteral("Edit_SPBM"));
    ASSERT_NE(goods, nullptr);
    goods->setFocus();
    QTest::keyClicks(goods, QStringLiteral("sjm"));
    QTest::keyClick(goods, Qt::Key_Return);
    EXPECT_EQ(goods->text(), QStringLiteral("G2"));
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("stSPMC"))->text(), QStringLiteral("手机膜"));
    EXPECT_NE(w->findChild<QPushButton*>(QStringLiteral("btCode")), nullptr);
    shootSizes("menu-gbd-typed.png");
}

// The dealer bills' source panel: a period name sets both dates.
TEST_F(SettlementForms2Test, DealerBillsPeriodBoxSetsTheDates)
{
    for (const auto& [item, cls] : {std::pair{"JS_KBD", "TFormJS_KBD"}, std::pair{"JS_GFD", "TFormJS_GFD"},
                                    std::pair{"JS_KFD", "TFormJS_KFD"}}) {
        SCOPED_TRACE(item);
        // All three windows are taken as TFormJS_GBD, which gives the test the source panel's two
        // date boxes.
        auto* w = openFromMenu<settlement::TFormJS_GBD>(item, cls);
        ASSERT_NE(w, nullptr);
        auto* period = w->findChild<QComboBox*>(QStringLiteral("ComboBox_sd"));
        ASSERT_NE(period, nullptr);
        const int i = period->findText(QStringLiteral("本月"));
        ASSERT_GE(i, 0);
        period->setCurrentIndex(i);
        // QComboBox sends activated only when a user picks an entry, not on setCurrentIndex, so
        // the test sends it itself.
        Q_EMIT period->activated(i);
        // The expected dates are worked out from the server's day held in the state, so the test
        // does not depend on the day it is run.
        const std::optional<DateRange> month = periodDates(QStringLiteral("本月"), dm->state().serverToday);
        ASSERT_TRUE(month.has_value());
        EXPECT_EQ(w->sourceFrom()->date(), month->from);
        EXPECT_EQ(w->sourceTo()->date(), month->to);
    }
}

// Subject lines by keyboard: Down in the empty grid adds the first line,
// Enter through the last column goes on to a new line, and Down past the
// last line adds one.
TEST_F(SettlementForms2Test, IncomeLinesGoOnToANewLineByKeyboard)
{
    auto* w = openFromMenu<settlement::TFormJS_SRD>("JS_SRD", "TFormJS_SRD");
    ASSERT_NE(w, nullptr);
    trigger(w, "tbADD");
    RecordSet& lines = w->controller().document().lines();
    // Unlike the price protection, this bill starts with no line at all, so the Down below meets
    // an empty grid.
    ASSERT_EQ(lines.rowCount(), 0);
    DataGrid* g = w->grid();
    g->view()->setFocus();
    QTest::keyClick(g->view(), Qt::Key_Down); // the first line of an empty grid
    ASSERT_EQ(lines.rowCount(), 1);
    test::typeIntoCell(g, 0, QStringLiteral("KMBM"), QStringLiteral("510101"));
    test::typeIntoCell(g, 0, QStringLiteral("JE"), QStringLiteral("50"));
    // The editor is kept open here and returned, so that Return can be pressed in it. That one key
    // must both store the remark and go on to the next line.
    QLineEdit* remark = test::typeIntoEditor(g, 0, QStringLiteral("BZ"), QStringLiteral("房租"));
    ASSERT_NE(remark, nullptr);
    QTest::keyClick(remark, Qt::Key_Return);
    ASSERT_EQ(lines.rowCount(), 2);
    EXPECT_EQ(lines.row(0).text(QStringLiteral("BZ")), QStringLiteral("房租"));
    // The cursor has moved to the new line as well, so the clerk can type on.
    EXPECT_EQ(g->view()->currentIndex().row(), 1);
    test::typeIntoCell(g, 1, QStringLiteral("KMBM"), QStringLiteral("510101"));
    test::typeIntoCell(g, 1, QStringLiteral("JE"), QStringLiteral("30"));
    g->view()->setFocus();
    // Row 1 is now the last line. The cursor is set there because Down adds a line only from the
    // last one.
    g->view()->setCurrentIndex(g->view()->model()->index(1, g->columnOf(QStringLiteral("JE"))));
    QTest::keyClick(g->view(), Qt::Key_Down);
    EXPECT_EQ(lines.rowCount(), 3);
    // 50 and 30 make 80.00; the third line is still empty and adds nothing to the total.
    EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("DBEdit_XS"))->text(), QStringLiteral("80.00"));
}

} // namespace
