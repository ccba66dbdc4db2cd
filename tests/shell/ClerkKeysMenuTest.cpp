// A clerk's day by keyboard, in windows opened from the main window's menu:
// lines added by Down, "+", Tab and Enter in the bill grid (none on an
// approved bill, none after a line still blank), Ctrl+3 taking the partner
// code box with its text selected for typing over, and a new sale starting
// with the station's settlement method. The stored bills show it.
#include "bills/forms/CG_RKDForm.h"
#include "bills/forms/WX_RepairForms.h"
#include "bills/forms/XS_XSDForm.h"
#include "core/Settings.h"
#include "core/forms/DialogInteraction.h"
#include "core/forms/DataGrid.h"
#include "platform/IniFile.h"
#include "stock/forms/KC_DBDForm.h"
#include "settlement/forms/JS_SKDForm.h"
#include "settlement/forms/SettlementWindows.h"
#include "stock/forms/StockWindows.h"
#include "support/GridInput.h"
#include "frontdesk/FocusKeys.h"
#include "support/SeedRows.h"
#include "BillMenuTest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QTimer>
#include <QDir>
#include <QLabel>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace lc;
using lc::test::dv;
using lc::test::trigger;
using lc::test::typeIntoCell;

namespace {

class ClerkKeysMenuTest : public test::BillMenuTest {
protected:
    void SetUp() override
    {
        BillMenuTest::SetUp();
        db::Database& d = db();
        for (const char* t : {"BM_CK", "BM_YS", "BM_JSFS", "KC_KCDTB"})
            d.exec(QStringLiteral("delete from ") + QString::fromLatin1(t));
        test::addWarehouse(d, QStringLiteral("01"), QStringLiteral("总店"));
        test::addColour(d, QStringLiteral("01"), QStringLiteral("黑色"));
        test::addPartner(d, QStringLiteral("S01"), QStringLiteral("华强供货商"), 1);
        test::addPartner(d, QStringLiteral("S02"), QStringLiteral("赛格供货商"), 1);
        test::addGoods(d, QStringLiteral("G1"), QStringLiteral("数据线"),
                       {{QStringLiteral("SXBM"), QStringLiteral("P")}, {QStringLiteral("JJ"), dv("10")}});
        test::addGoods(d, QStringLiteral("G2"), QStringLiteral("耳机"),
                       {{QStringLiteral("SXBM"), QStringLiteral("P")}, {QStringLiteral("JJ"), dv("30")}});
        seedDepartment("采购部");
        for (const auto& [bm, mc, lx] : {std::tuple{"01", "现金", 0}, std::tuple{"02", "赊账", 1}})
            d.insertRow(QStringLiteral("BM_JSFS"), {{QStringLiteral("BM"), QString::fromLatin1(bm)},
                                                    {QStringLiteral("MC"), QString::fromUtf8(mc)},
                                                    {QStringLiteral("LX"), lx},
                                                    {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
        LoginState& s = dm->state();
        s.defaultSupplier = QStringLiteral("S01");
        s.defaultWarehouse = QStringLiteral("01");
        s.defaultSettlement = QStringLiteral("01");
        s.operatorDept = QStringLiteral("01");
        registerStockWindows(windows);
        registerSettlementWindows(windows);
        showMain(1366, 768);
    }

    // A new receipt from the menu, its department and handler chosen.
    bills::TFormCG_RKD* newReceipt()
    {
        auto* w = openFromMenu<bills::TFormCG_RKD>("CG_RKD", "TFormCG_RKD");
        if (!w)
            return nullptr;
        trigger(w, "tbADD");
        choose(w->findChild<QComboBox*>(QStringLiteral("DBLookupComboboxEh_BM")), QStringLiteral("01"));
        choose(w->findChild<QComboBox*>(QStringLiteral("DBLookupComboboxEh_JBR")), QStringLiteral("101"));
        return w;
    }
    static void key(QTableView* view, Qt::Key k)
    {
        QWidget* target = view->indexWidget(view->currentIndex()); // a cell in edit takes the key
        QTest::keyClick(target ? target : view, k);
    }
    static int column(bills::TBillWindow* w, const char* field) { return w->grid()->columnOf(QLatin1String(field)); }
    // Captions (labels, buttons, check boxes) of the window drawn narrower
    // than their text needs.
    static QStringList cutCaptions(QWidget* window)
    {
        QStringList cut;
        for (QWidget* c : window->findChildren<QWidget*>()) {
            if (!c->isVisibleTo(window))
                continue;
            QString text;
            int needed = c->sizeHint().width();
            if (auto* label = qobject_cast<QLabel*>(c); label && !label->wordWrap() && label->pixmap().isNull())
                text = label->text();
            else if (auto* button = qobject_cast<QAbstractButton*>(c); button && c->minimumWidth() != c->maximumWidth())
                text = button->text(); // a fixed small button ("…") is drawn as designed
            else if (qobject_cast<QComboBox*>(c)) {
                text = c->objectName();
                needed = c->minimumSizeHint().width();
            }
            if (!text.isEmpty() && c->width() < needed)
                cut << text;
        }
        return cut;
    }
    // Footer texts of the grid that do not fit their column.
    static QStringList cutFooters(DataGrid* grid)
    {
        QStringList cut;
        for (int c = 0; c < grid->recordSet()->fieldCount(); ++c) {
            const QString text = grid->footerText(c);
            if (!text.isEmpty() && grid->isColumnShown(c) && !text.startsWith(QStringLiteral("合"))
                && grid->columnWidth(c) < grid->footerTextWidth(text))
                cut << grid->recordSet()->field(c).name + u'=' + text;
        }
        return cut;
    }
    // Goods G1 in store 01 at a cost each.
    void stockOfG1(int quantity, const char* cost)
    {
        db().insertRow(QStringLiteral("KC_KCDTB"),
                       {{QStringLiteral("CKBM"), QStringLiteral("01")}, {QStringLiteral("SPBM"), QStringLiteral("G1")},
                        {QStringLiteral("YSBM"), QStringLiteral("01")}, {QStringLiteral("YSMC"), QStringLiteral("黑色")},
                        {QStringLiteral("CHKH"), QStringLiteral("")}, {QStringLiteral("KCSL"), quantity},
                        {QStringLiteral("KCJE"), QVariant::fromValue(Decimal(quantity) * test::dec(cost))},
                        {QStringLiteral("CBJJ"), dv(cost)}});
    }
    QStringList storedGoods(const QString& number)
    {
        QStringList goods;
        db::Query q = db().query(QStringLiteral("select SPBM from RKD_MX where ID=? order by XH"), {number});
        while (q.next())
            goods << q.text(QStringLiteral("SPBM"));
        return goods;
    }
};

TEST_F(ClerkKeysMenuTest, DownPlusTabAndEnterAddLinesToAReceipt)
{
    auto* w = newReceipt();
    ASSERT_NE(w, nullptr);
    RecordSet& lines = w->controller().document().lines();
    QTableView* view = w->grid()->view();
    ASSERT_EQ(lines.rowCount(), 1);
    view->setFocus();
    view->setCurrentIndex(view->model()->index(0, column(w, "SPBM")));

    // The only line is still blank: Down, Tab past the end and "+" add nothing.
    key(view, Qt::Key_Down);
    key(view, Qt::Key_Plus);
    EXPECT_EQ(lines.rowCount(), 1);

    // Down past a filled last line: a new line, on its goods column.
    typeIntoCell(w->grid(), 0, QStringLiteral("SPBM"), QStringLiteral("G1"));
    key(view, Qt::Key_Down);
    ASSERT_EQ(lines.rowCount(), 2);
    EXPECT_EQ(view->currentIndex().row(), 1);
    EXPECT_EQ(view->currentIndex().column(), column(w, "SPBM"));
    key(view, Qt::Key_Down); // that one is blank: no third
    EXPECT_EQ(lines.rowCount(), 2);

    // Goods typed into the cell and Enter: written, on to the next
    // editable column (the colour), not a new line yet.
    ASSERT_NE(test::typeIntoEditor(w->grid(), 1, QStringLiteral("SPBM"), QStringLiteral("G2")), nullptr);
    key(view, Qt::Key_Return);
    EXPECT_EQ(lines.row(1).text(QStringLiteral("SPBM")), QStringLiteral("G2"));
    EXPECT_EQ(view->currentIndex().row(), 1);
    EXPECT_EQ(view->currentIndex().column(), column(w, "YSBM"));
    // Tab and Enter along the line: past its last editable column to a new
    // line's goods column, not back to the first line.
    for (int i = 0; i < 20 && lines.rowCount() == 2; ++i)
        key(view, i % 2 ? Qt::Key_Tab : Qt::Key_Return);
    ASSERT_EQ(lines.rowCount(), 3);
    EXPECT_EQ(view->currentIndex().row(), 2);
    EXPECT_EQ(view->currentIndex().column(), column(w, "SPBM"));

    // "+" on the first line: a line below it, the cursor there.
    view->setCurrentIndex(view->model()->index(0, column(w, "SL")));
    key(view, Qt::Key_Plus);
    ASSERT_EQ(lines.rowCount(), 4);
    EXPECT_EQ(view->currentIndex().row(), 1);
    EXPECT_TRUE(lines.row(1).text(QStringLiteral("SPBM")).isEmpty());
    EXPECT_EQ(lines.row(2).text(QStringLiteral("SPBM")), QStringLiteral("G2"));
    typeIntoCell(w->grid(), 1, QStringLiteral("SPBM"), QStringLiteral("G2"));

    // The blank last line is dropped by the save; the others are stored in order.
    w->findChild<QPushButton*>(QStringLiteral("btOK"))->click();
    ASSERT_EQ(ui.lastText(), QStringLiteral("审核通过成功！"));
    EXPECT_EQ(storedGoods(w->billNumber()), (QStringList{"G1", "G2", "G2"}));

    // An approved bill takes no lines from the keyboard.
    const int approved = lines.rowCount();
    view->setFocus();
    view->setCurrentIndex(view->model()->index(approved - 1, column(w, "SPBM")));
    for (Qt::Key k : {Qt::Key_Down, Qt::Key_Plus, Qt::Key_Return, Qt::Key_Tab})
        key(view, k);
    EXPECT_EQ(lines.rowCount(), approved);
    EXPECT_EQ(stored("select count(*) from RKD_MX"), QStringLiteral("3"));
}

TEST_F(ClerkKeysMenuTest, CtrlThreeSelectsThePartnerCodeForTypingOver)
{
    auto* w = newReceipt();
    ASSERT_NE(w, nullptr);
    auto* code = w->findChild<QLineEdit*>(QStringLiteral("DBEdit_DW"));
    ASSERT_NE(code, nullptr);
    ASSERT_EQ(code->text(), QStringLiteral("S01")); // the station's supplier
    QApplication::setActiveWindow(main.get()); // the focus follows as on a screen
    // From the grid and from the code box itself (no focus change then).
    for (QWidget* from : {static_cast<QWidget*>(w->grid()->view()), static_cast<QWidget*>(code)}) {
        from->setFocus();
        code->deselect();
        QTest::keyClick(from, Qt::Key_3, Qt::ControlModifier);
        EXPECT_TRUE(code->hasFocus());
        EXPECT_EQ(code->selectedText(), QStringLiteral("S01"));
    }
    QTest::keyClicks(code, QStringLiteral("S02"));
    EXPECT_EQ(code->text(), QStringLiteral("S02"));
    QTest::keyClick(code, Qt::Key_Return); // on to the next input: the supplier is looked up
    EXPECT_EQ(w->controller().document().text(QStringLiteral("DWBM")), QStringLiteral("S02"));
    typeIntoCell(w->grid(), 0, QStringLiteral("SPBM"), QStringLiteral("G1"));
    trigger(w, "tbSave");
    EXPECT_EQ(stored("select DWBM from RKD_ZB"), QStringLiteral("S02"));
}

TEST_F(ClerkKeysMenuTest, NewSaleStartsWithTheStationsSettlementMethod)
{
    // The station's option (Default.ini), read as the login reads it.
    dm->defaultIni().writeString(QStringLiteral("Public"), QStringLiteral("JSFS"), QStringLiteral("02"));
    ASSERT_TRUE(loadSettings(dm->main(), dm->state(), dm->defaultIni(), ui));
    ASSERT_EQ(dm->state().defaultSettlement, QStringLiteral("02"));
    test::addPartner(db(), QStringLiteral("K01"), QStringLiteral("老客户"), 4);
    stockOfG1(5, "10");
    auto* w = openFromMenu<bills::TFormXS_XSD>("XS_XSD", "TFormXS_XSD");
    ASSERT_NE(w, nullptr);
    trigger(w, "tbADD");
    bills::BillDocument& doc = w->controller().document();
    EXPECT_EQ(doc.text(QStringLiteral("JSFSBM")), QStringLiteral("02"));
    auto* method = w->findChild<QComboBox*>(QStringLiteral("DBLookupComboboxEh_JSFS"));
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(method->currentData().toString(), QStringLiteral("02"));

    // A credit sale: customer, department, handler and a line; no method picked.
    auto* code = w->findChild<QLineEdit*>(QStringLiteral("DBEdit_DW"));
    code->setFocus();
    code->selectAll();
    QTest::keyClicks(code, QStringLiteral("K01"));
    QTest::keyClick(code, Qt::Key_Return);
    ASSERT_EQ(doc.text(QStringLiteral("DWBM")), QStringLiteral("K01"));
    choose(w->findChild<QComboBox*>(QStringLiteral("DBLookupComboboxEh_BM")), QStringLiteral("01"));
    choose(w->findChild<QComboBox*>(QStringLiteral("DBLookupComboboxEh_JBR")), QStringLiteral("101"));
    typeIntoCell(w->grid(), 0, QStringLiteral("SPBM"), QStringLiteral("G1"));
    trigger(w, "tbSave");
    EXPECT_EQ(stored("select JSFSBM from XSD_ZB"), QStringLiteral("02")) << ui.texts().join(u'|').toStdString();
    EXPECT_EQ(stored("select JSFSMC from XSD_ZB"), QStringLiteral("赊账"));
}

// 收款单 has no access letter of its own: Alt+Y opens 业务管理, Down walks
// to it past the separators and Enter opens the receipt bill.
TEST_F(ClerkKeysMenuTest, ReceiptBillIsReachedThroughItsMenuByKeys)
{
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    QTest::keyClick(main.get(), Qt::Key_Y, Qt::AltModifier);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), QStringLiteral("业务管理(&Y)"));
    auto current = [menu] { return menu->activeAction() ? menu->activeAction()->text() : QString(); };
    for (int i = 0; i < 40 && current() != QStringLiteral("收款单"); ++i)
        QTest::keyClick(menu, Qt::Key_Down);
    ASSERT_EQ(current(), QStringLiteral("收款单"));
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_NE(qobject_cast<settlement::TFormJS_SKD*>(main->childWindow(QStringLiteral("TFormJS_SKD"))), nullptr);
}

// At 1024x768 (and 1366x768) the receipt, the sale and the transfer keep
// their totals and amount boxes whole (1200000.00, not ".00"), the sale's and the transfer's
// scan box wide enough for an IMEI and every caption whole. With
// LANCHUAN_SHOT_DIR set the windows are saved as pictures.
TEST_F(ClerkKeysMenuTest, SmallScreenKeepsTotalsScanBoxAndCaptionsWhole)
{
    db().exec(QStringLiteral("update BM_SP set JJ=3000, LSJ=3000, PFJ=3000 where BM='G1'"));
    stockOfG1(500, "3000");
    const QString imei = QStringLiteral("860000000000001");
    const struct {
        const char* item;
        const char* windowClass;
        const char* shot;
    } windowsShown[] = {{"CG_RKD", "TFormCG_RKD", "rkd"}, {"XS_XSD", "TFormXS_XSD", "xsd"}, {"KC_DBD", "TFormKC_DBD", "dbd"}};
    for (const QSize size : {QSize(1024, 768), QSize(1366, 768)}) {
        main->resize(size);
        for (const auto& shown : windowsShown) {
            SCOPED_TRACE(QStringLiteral("%1 %2x%3").arg(QLatin1String(shown.item)).arg(size.width()).arg(size.height())
                             .toStdString());
            auto* w = openFromMenu<bills::TGoodsBillWindow>(shown.item, shown.windowClass);
            ASSERT_NE(w, nullptr);
            if (!w->controller().document().isOpen())
                trigger(w, "tbADD");
            if (w->controller().document().lines().row(0).text(QStringLiteral("SPBM")).isEmpty()) {
                typeIntoCell(w->grid(), 0, QStringLiteral("SPBM"), QStringLiteral("G1"));
                typeIntoCell(w->grid(), 0, QStringLiteral("SL"), QStringLiteral("400"));
                if (w->grid()->columnOf(QStringLiteral("DJ")) >= 0
                    && w->controller().document().lines().row(0).text(QStringLiteral("DJ")).isEmpty())
                    typeIntoCell(w->grid(), 0, QStringLiteral("DJ"), QStringLiteral("3000"));
            }
            QApplication::processEvents();
            EXPECT_EQ(w->grid()->footerText(QStringLiteral("JE")), QStringLiteral("1200000.00"));
            EXPECT_EQ(cutFooters(w->grid()), QStringList());
            EXPECT_EQ(cutCaptions(w), QStringList());
            if (auto* scan = w->findChild<QLineEdit*>(QStringLiteral("Edit_CHKH"))) {
                EXPECT_GE(scan->width(), scan->fontMetrics().horizontalAdvance(imei) + 8);
            }
            EXPECT_LE(w->width(), size.width()); // nothing pushed past the screen's edge
            shoot(QStringLiteral("%1-%2.png").arg(QLatin1String(shown.shot)).arg(size.width()).toUtf8().constData());
        }
    }
}

// The repair registration as it opens, and filling a small and a wide
// screen: every caption whole, the serial box wide enough for an IMEI.
TEST_F(ClerkKeysMenuTest, RepairRegistrationShowsEveryCaptionWhole)
{
    bills::TFormSH_InputWXD dialog(*dm, ui, QString(), main.get());
    const QString imei = QStringLiteral("860000000000001");
    for (const QSize size : {dialog.size(), QSize(1024, 768), QSize(1366, 768)}) {
        SCOPED_TRACE(size.width());
        dialog.resize(size);
        dialog.show();
        QApplication::processEvents();
        EXPECT_LE(dialog.minimumSizeHint().width(), 1024);
        EXPECT_EQ(cutCaptions(&dialog), QStringList());
        EXPECT_GE(dialog.edit("CHKH")->width(), dialog.edit("CHKH")->fontMetrics().horizontalAdvance(imei) + 8);
        const QString dir = qEnvironmentVariable("LANCHUAN_SHOT_DIR");
        if (!dir.isEmpty())
            dialog.grab().save(QDir(dir).filePath(QStringLiteral("repair-register-%1.png").arg(size.width())));
    }
    dialog.reject();
}

// After 审核通过 pressed by its key the bill's keys still work in every
// bill window: the approval disables the button that held the focus while
// its message box is up, the focus comes back to a live control of the
// window, and Alt+E closes it. The program's own message boxes, answered
// by Enter.
TEST_F(ClerkKeysMenuTest, KeysStillWorkAfterTheApprovalByKey)
{
    test::addPartner(db(), QStringLiteral("K01"), QStringLiteral("老客户"), 2);
    stockOfG1(5, "10");
    DialogInteraction boxes;
    main = std::make_unique<shell::TFormMain>(*dm, boxes, windows);
    main->resize(1366, 768);
    main->show();
    QStringList boxTexts;
    QTimer enter;
    QObject::connect(&enter, &QTimer::timeout, [&boxTexts] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxTexts << box->text();
            QTest::keyClick(box, Qt::Key_Return);
        }
    });
    enter.start(10);
    const struct {
        const char* item;
        const char* windowClass;
        const char* partner;
        const char* table;
    } kinds[] = {{"CG_RKD", "TFormCG_RKD", "S01", "RKD_ZB"},
                 {"XS_XSD", "TFormXS_XSD", "K01", "XSD_ZB"},
                 {"JS_SKD", "TFormJS_SKD", "K01", "SKD_ZB"},
                 {"JS_FKD", "TFormJS_FKD", "S01", "FKD_ZB"}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.item);
        QAction* item = main->menuAction(QLatin1String(kind.item));
        ASSERT_NE(item, nullptr);
        item->trigger();
        auto* w = qobject_cast<bills::TBillWindow*>(main->childWindow(QLatin1String(kind.windowClass)));
        ASSERT_NE(w, nullptr);
        QApplication::setActiveWindow(main.get());
        trigger(w, "tbADD");
        if (auto* header = w->findChild<bills::PartnerBillHeader*>())
            fillPartnerHeader(header, QLatin1String(kind.partner));
        auto* money = w->findChild<QLineEdit*>(QStringLiteral("DBEdit_SS"));
        if (!money)
            money = w->findChild<QLineEdit*>(QStringLiteral("DBEdit_SF"));
        if (money) {
            choose(w->findChild<QComboBox*>(QStringLiteral("DBLookupComboboxEh_JSFS")), QStringLiteral("01"));
            w->findChild<QCheckBox*>()->click(); // an advance: no documents to settle
            money->setText(QStringLiteral("100"));
        } else {
            typeIntoCell(w->grid(), 0, QStringLiteral("SPBM"), QStringLiteral("G1"));
        }
        w->grid()->view()->setFocus();
        boxTexts.clear();
        test::focuskeys::key(Qt::Key_T, Qt::AltModifier);
        QTest::qWait(50);
        QApplication::setActiveWindow(main.get()); // as the desktop gives it back once the box is gone
        ASSERT_EQ(boxTexts, QStringList{QStringLiteral("审核通过成功！")});
        ASSERT_EQ(stored((QStringLiteral("select SH from ") + QLatin1String(kind.table)).toLatin1().constData()),
                  QStringLiteral("T"));
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_TRUE(w->isAncestorOf(focus)) << focus->metaObject()->className();
        EXPECT_TRUE(focus->isEnabled()) << focus->objectName().toStdString();
        test::focuskeys::key(Qt::Key_E, Qt::AltModifier);
        EXPECT_EQ(main->childWindow(QLatin1String(kind.windowClass)), nullptr);
    }
}

} // namespace
