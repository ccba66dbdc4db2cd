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
#include <QTimer>

#include <QToolButton>

#include <gtest/gtest.h>

using namespace lc;
using lc::test::trigger;

namespace {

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
};

TEST_F(SettlementForms2Test, FundTransferFromTheMenuIsAModalBillBetweenTwoAccounts)
{
    bool driven = false;
    test::whenShown<QDialog>([this, &driven](QDialog* frame) {
        auto* w = frame->findChild<settlement::TFormJS_ZZD*>();
        ASSERT_NE(w, nullptr);
        frame->resize(640, 320);
        EXPECT_FALSE(w->billNumber().isEmpty()); // a new bill at once
        choose(w->payingAccount(), QStringLiteral("1001"));
        choose(w->receivingAccount(), QStringLiteral("1001"));
        auto* amount = w->findChild<QLineEdit*>(QStringLiteral("DBEdit_JE"));
        amount->setText(QStringLiteral("-5"));
        w->findChild<QPushButton*>(QStringLiteral("btOK"))->click();
        EXPECT_EQ(ui.lastText(), QStringLiteral("[付款帐户]与[收款款帐户]不能相同！"));
        choose(w->receivingAccount(), QStringLiteral("1002"));
        w->findChild<QPushButton*>(QStringLiteral("btOK"))->click();
        EXPECT_EQ(ui.lastText(), QStringLiteral("[金额]必须大于0！"));
        amount->setText(QStringLiteral("3000"));
        choose(w->department(), QStringLiteral("01"));
        choose(w->handler(), QStringLiteral("101"));
        const QString dir = qEnvironmentVariable("LANCHUAN_SHOT_DIR");
        if (!dir.isEmpty())
            frame->grab().save(dir + QStringLiteral("/menu-zzd-new.png"));
        w->findChild<QPushButton*>(QStringLiteral("btOK"))->click();
        EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过成功！"));
        driven = true;
        w->close();
    });
    QAction* action = main->menuAction(QStringLiteral("JS_ZZD"));
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(action->isEnabled());
    action->trigger(); // returns when the dialog is closed
    EXPECT_TRUE(driven);
    EXPECT_EQ(stored("select SH from ZZD_ZB"), QStringLiteral("T"));
    EXPECT_EQ(stored("select ZY from ZZD_ZB"), QStringLiteral("转账[现金=>银行存款]"));
    EXPECT_EQ(stored("select JE from ZZD_ZB").toDouble(), 3000.0);
    EXPECT_EQ(stored("select BMMC from ZZD_ZB"), QStringLiteral("财务部"));
}

// The fund transfer has no lines grid: its 热键[&H] sits on the visible main
// tool bar and opens the hot keys of the kind.
TEST_F(SettlementForms2Test, FundTransferHotKeyButtonIsOnTheVisibleToolBar)
{
    QString range;
    bool visible = false;
    test::whenShown<QDialog>([&](QDialog* frame) {
        auto* w = frame->findChild<settlement::TFormJS_ZZD*>();
        ASSERT_NE(w, nullptr);
        QAction* hotKey = w->findChild<QAction*>(QStringLiteral("tbHotKey"));
        ASSERT_NE(hotKey, nullptr);
        EXPECT_EQ(hotKey->text(), QStringLiteral("热键[&H]"));
        for (QObject* o : hotKey->associatedObjects())
            if (auto* b = qobject_cast<QWidget*>(o); b && b->isVisible() && qobject_cast<QToolButton*>(b))
                visible = true;
        test::whenShown<TFormHotKeyDef>([&](TFormHotKeyDef* d) {
            range = d->rangeBox()->currentData().toString();
            d->reject();
        });
        hotKey->trigger();
        ui.answerYes(); // the new bill is left unsaved
        w->close();
    });
    main->menuAction(QStringLiteral("JS_ZZD"))->trigger();
    EXPECT_TRUE(visible);
    EXPECT_EQ(range, QStringLiteral("ZZD"));
}

TEST_F(SettlementForms2Test, SupplierPriceProtectionFromTheMenuWritesTheStockDown)
{
    auto* w = openFromMenu<settlement::TFormJS_GBD>("JS_GBD", "TFormJS_GBD");
    ASSERT_NE(w, nullptr);
    trigger(w, "tbADD");
    fillPartnerHeader(w->header(), QStringLiteral("P01"));
    choose(w->header()->settlement(), QStringLiteral("01"));
    w->findChild<QPushButton*>(QStringLiteral("btHZ"))->click();
    ASSERT_EQ(w->sourceGrid()->recordSet()->rowCount(), 1);
    w->findChild<QPushButton*>(QStringLiteral("btTJ"))->click();
    RecordSet& lines = w->controller().document().lines();
    ASSERT_EQ(lines.rowCount(), 1);
    EXPECT_EQ(lines.row(0).decimal(QStringLiteral("YJ")), Decimal(25));
    lines.setText(0, QStringLiteral("XJ"), QStringLiteral("20"));
    EXPECT_EQ(w->grid()->footerText(QStringLiteral("JE")), QStringLiteral("20.00"));
    w->findChild<QLineEdit*>(QStringLiteral("DBEdit_XS"))->setText(QStringLiteral("5"));
    shoot("menu-gbd-new.png");

    w->findChild<QPushButton*>(QStringLiteral("btOK"))->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过成功！"));
    EXPECT_EQ(stored("select KCJE from KC_KCDTB").toDouble(), 80.0);
    EXPECT_EQ(stored("select CBJJ from KC_KCDTB").toDouble(), 20.0);
    EXPECT_EQ(stored("select KCSL from KC_KCDTB").toDouble(), 4.0);
    EXPECT_EQ(stored("select YINSYE from BM_WLDW where BM='P01'").toDouble(), 15.0);
    shoot("menu-gbd-approved.png");
}

TEST_F(SettlementForms2Test, TheOtherWindowsOpenFromTheMenu)
{
    for (const auto& [item, cls] : {std::pair{"JS_SRD", "TFormJS_SRD"}, std::pair{"JS_ZCD", "TFormJS_ZCD"},
                                    std::pair{"JS_FSD", "TFormJS_FSD"}, std::pair{"JS_TXD", "TFormJS_TXD"},
                                    std::pair{"JS_KBD", "TFormJS_KBD"}, std::pair{"JS_GFD", "TFormJS_GFD"},
                                    std::pair{"JS_KFD", "TFormJS_KFD"}}) {
        SCOPED_TRACE(item);
        auto* w = openFromMenu<bills::TBillWindow>(item, cls);
        ASSERT_NE(w, nullptr);
        trigger(w, "tbADD");
        EXPECT_FALSE(w->billNumber().isEmpty());
        shoot((QStringLiteral("menu-") + QString::fromLatin1(item).mid(3).toLower() + QStringLiteral("-new.png"))
                  .toLatin1()
                  .constData());
    }
}

TEST_F(SettlementForms2Test, SupplierRebateStartsWithTheDefaultSupplierAndListsItsPurchases)
{
    dm->state().defaultSupplier = QStringLiteral("P01");
    db::Database& d = db();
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
    w->sourceFrom()->setDate(QDate(2024, 2, 1));
    w->sourceTo()->setDate(QDate(2024, 2, 29));
    w->findChild<QPushButton*>(QStringLiteral("btHZ"))->click();
    ASSERT_EQ(w->sourceGrid()->recordSet()->rowCount(), 1);
    w->findChild<QPushButton*>(QStringLiteral("btTJ"))->click();
    RecordSet& lines = w->controller().document().lines();
    ASSERT_EQ(lines.rowCount(), 1);
    EXPECT_EQ(lines.row(0).decimal(QStringLiteral("SL")), Decimal(30));
    lines.setText(0, QStringLiteral("DJ"), QStringLiteral("2"));
    EXPECT_EQ(w->grid()->footerText(QStringLiteral("JE")), QStringLiteral("60.00"));
    shoot("menu-gfd-filled.png");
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
    const int r = lines.appendRow();
    EXPECT_FALSE(lines.setText(r, QStringLiteral("KMBM"), QStringLiteral("5501"))); // an expense subject
    EXPECT_EQ(ui.lastText(), QStringLiteral("无符合条件的科目！"));
    ASSERT_TRUE(lines.setText(r, QStringLiteral("KMBM"), QStringLiteral("510101")));
    lines.setText(r, QStringLiteral("JE"), QStringLiteral("88"));
    EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("DBEdit_XS"))->text(), QStringLiteral("88.00"));
    shoot("menu-srd-filled.png");
    trigger(w, "tbSave");
    EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
    EXPECT_EQ(stored("select KMQC from SRD_MX"), QStringLiteral("主营业务收入 - 商品销售收入"));
}

} // namespace
