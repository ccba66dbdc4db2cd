// The repair desk as a shop's staff reach it: 售后维修 from the main
// window's menu, a handset registered by its IMEI (the sale fills the
// customer and the warranty), assigned, a part issued from the store's
// stock, finished, collected with a part payment, the hand-back cancelled
// and the device handed back on credit; the database shows each step. With
// LANCHUAN_SHOT_DIR set the windows are saved as pictures (1366x768).
#include "bills/Allocation.h"
#include "bills/forms/AssignJEForm.h"
#include "bills/forms/WX_MainForm.h"
#include "bills/forms/WX_RepairForms.h"
#include "support/ModalSteps.h"
#include "support/SeedRows.h"
#include "BillMenuTest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace lc;

namespace {

const QString kImei = QStringLiteral("860000000000001");

class RepairMenuTest : public test::BillMenuTest {
protected:
    void SetUp() override
    {
        BillMenuTest::SetUp();
        db::Database& d = db();
        d.exec(QStringLiteral("delete from BM_CK"));
        test::addWarehouse(d, QStringLiteral("01"), QStringLiteral("总店"));
        dm->state().defaultWarehouse = QStringLiteral("01");
        test::addPartner(d, QStringLiteral("K01"), QStringLiteral("王五"), 4,
                         {{QStringLiteral("DH"), QStringLiteral("13800000000")}, {QStringLiteral("XYTS"), 7}});
        test::addGoods(d, QStringLiteral("S1"), QStringLiteral("智能手机"), {{QStringLiteral("SXBM"), QStringLiteral("S")}});
        test::addGoods(d, QStringLiteral("P1"), QStringLiteral("屏幕总成"),
                       {{QStringLiteral("SXBM"), QStringLiteral("P")}, {QStringLiteral("JJ"), 35},
                        {QStringLiteral("LSJ"), 120}});
        d.exec(QStringLiteral("delete from BM_YS"));
        test::addColour(d, QStringLiteral("07"), QStringLiteral("黑色"));
        d.insertRow(QStringLiteral("KC_KCDTB"),
                    {{QStringLiteral("CKBM"), QStringLiteral("01")}, {QStringLiteral("SPBM"), QStringLiteral("P1")},
                     {QStringLiteral("YSBM"), QStringLiteral("07")}, {QStringLiteral("YSMC"), QStringLiteral("黑色")},
                     {QStringLiteral("CHKH"), QStringLiteral("")}, {QStringLiteral("KCSL"), 3},
                     {QStringLiteral("KCJE"), 120}, {QStringLiteral("CBJJ"), 40}});
        d.exec(QStringLiteral("delete from BM_JSFS"));
        d.insertRow(QStringLiteral("BM_JSFS"), {{QStringLiteral("BM"), QStringLiteral("01")},
                                                {QStringLiteral("MC"), QStringLiteral("现金")},
                                                {QStringLiteral("LX"), 0},
                                                {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
        // The handset's sale, with a warranty running past today.
        d.insertRow(QStringLiteral("XSD_ZB"), {{QStringLiteral("ID"), QStringLiteral("X1")},
                                               {QStringLiteral("RQ"), QDateTime(QDate(2023, 9, 1), QTime(0, 0))},
                                               {QStringLiteral("DWBM"), QStringLiteral("K01")},
                                               {QStringLiteral("DWMC"), QStringLiteral("王五")},
                                               {QStringLiteral("SH"), QStringLiteral("T")}});
        d.insertRow(QStringLiteral("XSD_MX"), {{QStringLiteral("ID"), QStringLiteral("X1")}, {QStringLiteral("XH"), 1},
                                               {QStringLiteral("SPBM"), QStringLiteral("S1")},
                                               {QStringLiteral("SPMC"), QStringLiteral("智能手机")},
                                               {QStringLiteral("CHKH"), kImei}, {QStringLiteral("SL"), 1},
                                               {QStringLiteral("BXQZ"), QDateTime(QDate(2024, 9, 1), QTime(0, 0))}});
        showMain(1366, 768);
    }

    QString wxd(const char* field)
    {
        return db().scalar(QStringLiteral("select %1 from WXD_ZB").arg(QLatin1String(field))).toString();
    }
    static void grabDialog(QWidget* w, const char* name)
    {
        const QString dir = qEnvironmentVariable("LANCHUAN_SHOT_DIR");
        QApplication::processEvents();
        if (!dir.isEmpty())
            w->grab().save(QDir(dir).filePath(QLatin1String(name)));
    }
};

TEST_F(RepairMenuTest, RegistersIssuesFinishesCollectsAndHandsBack)
{
    auto* desk = openFromMenu<bills::TFormSH_Main>("FZ_SH", "TFormSH_Main");
    ASSERT_NE(desk, nullptr);

    // Registration by IMEI: the sale fills the customer, the device and the warranty.
    test::whenShown<bills::TFormSH_InputWXD>([](bills::TFormSH_InputWXD* f) {
        f->edit("CHKH")->setText(kImei);
        f->serialEntered();
        EXPECT_EQ(f->edit("DWMC")->text(), QStringLiteral("王五"));
        EXPECT_EQ(f->edit("LXDH")->text(), QStringLiteral("13800000000"));
        EXPECT_EQ(f->edit("SPMC")->text(), QStringLiteral("智能手机"));
        EXPECT_TRUE(f->inWarranty()->isChecked());
        f->edit("GZMS")->setText(QStringLiteral("屏幕碎裂"));
        grabDialog(f, "repair-register.png");
        f->findChild<QPushButton*>(QStringLiteral("btSave"))->click();
    });
    desk->btAddClick();
    EXPECT_EQ(wxd("WXZT"), QStringLiteral("待维修"));
    EXPECT_EQ(wxd("BXQN"), QStringLiteral("T"));
    EXPECT_EQ(wxd("GMRQ"), QStringLiteral("2023-09-01"));
    EXPECT_EQ(wxd("CKBM"), QStringLiteral("01"));
    ASSERT_EQ(desk->grid(0)->rowCount(), 1);
    shoot("repair-desk.png");

    // Assign: refused without a repairer, then started.
    desk->btAssignClick();
    EXPECT_EQ(ui.lastText(), QStringLiteral("还没有指定[维修人员]呢！"));
    desk->findChild<QLineEdit*>(QStringLiteral("DBEdit_JBRBM"))->setText(QStringLiteral("000"));
    desk->btAssignClick();
    EXPECT_EQ(wxd("WXZT"), QStringLiteral("维修中"));
    // In repair the registration is read-only.
    test::whenShown<bills::TFormSH_InputWXD>([](bills::TFormSH_InputWXD* f) {
        EXPECT_FALSE(f->editable());
        EXPECT_FALSE(f->edit("GZMS")->isEnabled());
        f->reject();
    });
    desk->openRegistration(desk->currentId());

    // Parts issue: one screen from the store's stock.
    test::whenShown<bills::TFormSH_GetGoods>([](bills::TFormSH_GetGoods* f) {
        EXPECT_TRUE(f->enterGoods(0, QStringLiteral("P1")));
        EXPECT_TRUE(f->enterColour(0, QStringLiteral("黑"))); // by name
        EXPECT_EQ(f->lines().first().colourCode, QStringLiteral("07"));
        EXPECT_EQ(f->lines().first().cost, Decimal(35)); // an accessory keeps no colour cost: the goods' JJ
        grabDialog(f, "repair-parts.png");
        f->findChild<QPushButton*>(QStringLiteral("btSave"))->click();
    });
    desk->btGetGoodsClick();
    EXPECT_EQ(stored("select KCSL from KC_KCDTB where SPBM='P1'").toDouble(), 2.0);
    EXPECT_EQ(wxd("YJS").toDouble(), 120.0);
    EXPECT_EQ(wxd("WXCS"), QStringLiteral("更换[屏幕总成]等配件"));

    ui.answerYes();
    desk->btRepairFinishedClick();
    EXPECT_EQ(wxd("WXZT"), QStringLiteral("已完工"));
    EXPECT_EQ(desk->grid(0)->rowCount(), 0);

    // Collection with part payment: 100 of 120, the rest owed.
    desk->tabs()->setCurrentIndex(1);
    ASSERT_EQ(desk->grid(1)->rowCount(), 1);
    test::whenShown<bills::TFormSH_ReceiveMoney>([](bills::TFormSH_ReceiveMoney* f) {
        f->received()->setText(QStringLiteral("100"));
        EXPECT_EQ(f->openText(), QStringLiteral("20.00"));
        grabDialog(f, "repair-collect.png");
        f->findChild<QPushButton*>(QStringLiteral("btOK"))->click();
    });
    desk->btReceiveMoneyClick();
    EXPECT_EQ(wxd("QJZT"), QStringLiteral("已取机"));
    EXPECT_EQ(wxd("SH"), QStringLiteral("T"));
    EXPECT_EQ(wxd("WJS").toDouble(), 20.0);
    EXPECT_EQ(stored("select YINSYE from BM_WLDW where BM='K01'").toDouble(), 20.0);
    EXPECT_EQ(desk->grid(1)->rowCount(), 0);

    // Cancel the hand-back from the query tab, then hand back on credit.
    desk->tabs()->setCurrentIndex(2);
    ASSERT_EQ(desk->grid(2)->rowCount(), 1);
    shoot("repair-query.png");
    QTemporaryDir out;
    ASSERT_TRUE(desk->btExportReportClick(out.filePath(QStringLiteral("list.xlsx"))));
    EXPECT_TRUE(QFileInfo(out.filePath(QStringLiteral("list.xlsx"))).size() > 0);
    ui.answerYes();
    desk->btCancelGiveClick();
    EXPECT_EQ(wxd("QJZT"), QStringLiteral("未取机"));
    EXPECT_EQ(stored("select YINSYE from BM_WLDW where BM='K01'").toDouble(), 0.0);
    desk->tabs()->setCurrentIndex(1);
    ui.answerYes();
    desk->btNoneMoneyClick();
    EXPECT_EQ(wxd("QJZT"), QStringLiteral("已取机"));
    EXPECT_EQ(wxd("WJS").toDouble(), 120.0);
    EXPECT_EQ(stored("select count(*) from WXD_JS"), QStringLiteral("0"));
    EXPECT_EQ(stored("select YINSYE from BM_WLDW where BM='K01'").toDouble(), 120.0);
}

TEST_F(RepairMenuTest, RegistrationLooksUpTheDeviceAndTheFaultText)
{
    db().insertRow(QStringLiteral("BM_GZMS"), {{QStringLiteral("BM"), QStringLiteral("01")},
                                               {QStringLiteral("MC"), QStringLiteral("进水不开机")},
                                               {QStringLiteral("JP"), QStringLiteral("JSBKJ")}});
    auto* desk = openFromMenu<bills::TFormSH_Main>("FZ_SH", "TFormSH_Main");
    ASSERT_NE(desk, nullptr);
    test::whenShown<bills::TFormSH_InputWXD>([this](bills::TFormSH_InputWXD* f) {
        f->edit("SPBM")->setText(QStringLiteral("S1"));
        f->goodsEntered();
        EXPECT_EQ(f->edit("SPMC")->text(), QStringLiteral("智能手机"));
        f->edit("GZMS")->setText(QStringLiteral("jsb"));
        f->textEntered(QStringLiteral("GZMS"));
        EXPECT_EQ(f->edit("GZMS")->text(), QStringLiteral("进水不开机"));
        f->edit("KHSM")->setText(QStringLiteral("屏幕有划痕"));
        f->textEntered(QStringLiteral("KHSM")); // no row: kept as typed
        f->findChild<QPushButton*>(QStringLiteral("btSave"))->click();
        EXPECT_EQ(ui.lastText(), QStringLiteral("还没有填写[客户]呢！"));
        f->edit("DWBM")->setText(QStringLiteral("K01"));
        f->customerEntered();
        f->findChild<QPushButton*>(QStringLiteral("btSave"))->click();
    });
    desk->btAddClick();
    EXPECT_EQ(wxd("KHSM"), QStringLiteral("屏幕有划痕"));
    EXPECT_EQ(wxd("GZMS"), QStringLiteral("进水不开机"));
    EXPECT_EQ(wxd("LXDH"), QStringLiteral("13800000000"));
    EXPECT_EQ(wxd("SKQX"), QStringLiteral("7"));
    EXPECT_EQ(wxd("BXQN"), QStringLiteral("F"));

    // The two check boxes are kept under their swapped keys.
    test::whenShown<bills::TFormSH_InputWXD>([](bills::TFormSH_InputWXD* f) {
        f->findChild<QCheckBox*>(QStringLiteral("CheckBox_Continue"))->setChecked(true);
        f->reject();
    });
    desk->btAddClick();
    EXPECT_TRUE(dm->defaultIni().readBool(QStringLiteral("WXD"), QStringLiteral("PrintBill"), false));
    EXPECT_FALSE(dm->defaultIni().readBool(QStringLiteral("WXD"), QStringLiteral("ContinueAdd"), true));
}

TEST_F(RepairMenuTest, CollectionSplitsThePaymentOverSeveralAccounts)
{
    db::Database& d = db();
    for (const auto& [code, name, lx] : {std::tuple{"02", "银行", 1}, std::tuple{"09", "多帐户", 9}})
        d.insertRow(QStringLiteral("BM_JSFS"), {{QStringLiteral("BM"), QLatin1String(code)},
                                                {QStringLiteral("MC"), QString::fromUtf8(name)},
                                                {QStringLiteral("LX"), lx},
                                                {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    d.insertRow(QStringLiteral("WXD_ZB"), {{QStringLiteral("ID"), QStringLiteral("W1")},
                                           {QStringLiteral("RQ"), QDateTime(today(), QTime(0, 0))},
                                           {QStringLiteral("CKBM"), QStringLiteral("01")},
                                           {QStringLiteral("DWBM"), QStringLiteral("K01")},
                                           {QStringLiteral("DWMC"), QStringLiteral("王五")},
                                           {QStringLiteral("SPMC"), QStringLiteral("智能手机")},
                                           {QStringLiteral("WXZT"), QStringLiteral("已完工")},
                                           {QStringLiteral("FCZT"), QStringLiteral("未返厂")},
                                           {QStringLiteral("QJZT"), QStringLiteral("未取机")},
                                           {QStringLiteral("ZDR"), QStringLiteral("管理员")},
                                           {QStringLiteral("ZHJ"), 100}, {QStringLiteral("YJS"), 100},
                                           {QStringLiteral("SH"), QStringLiteral("F")}});
    auto* desk = openFromMenu<bills::TFormSH_Main>("FZ_SH", "TFormSH_Main");
    ASSERT_NE(desk, nullptr);
    desk->tabs()->setCurrentIndex(1);
    ASSERT_EQ(desk->grid(1)->rowCount(), 1);
    desk->ComboBox_sdChange(QStringLiteral("本年"));
    EXPECT_EQ(desk->queryFrom(), QDate(2024, 1, 1));
    EXPECT_EQ(desk->queryTo(), today());
    bills::allocationDialog() = [](const PickerContext&, bills::SettlementAllocation& a) {
        ASSERT_EQ(a.mode(), 1);
        ASSERT_EQ(a.lines().rowCount(), 2); // cash and bank, not the type-9 method
        EXPECT_TRUE(a.enterAmount(0, QStringLiteral("60")));
        EXPECT_TRUE(a.enterAmount(1, QStringLiteral("40")));
        EXPECT_TRUE(a.finish());
    };
    test::whenShown<bills::TFormSH_ReceiveMoney>([](bills::TFormSH_ReceiveMoney* f) {
        f->method()->setCurrentIndex(f->method()->findData(QStringLiteral("09")));
        f->btAssignJEClick();
        EXPECT_EQ(f->received()->text(), QStringLiteral("100.00"));
        f->findChild<QPushButton*>(QStringLiteral("btOK"))->click();
    });
    desk->btReceiveMoneyClick();
    EXPECT_EQ(stored("select QJZT from WXD_ZB where ID='W1'"), QStringLiteral("已取机"));
    EXPECT_EQ(stored("select count(*) from WXD_JS where ID='W1'"), QStringLiteral("2"));
    EXPECT_EQ(stored("select J0 from WXD_ZB where ID='W1'").toDouble(), 60.0);
    EXPECT_EQ(stored("select J1 from WXD_ZB where ID='W1'").toDouble(), 40.0);
    EXPECT_EQ(stored("select WJS from WXD_ZB where ID='W1'").toDouble(), 0.0);
    installAllocationDialog(); // the real dialog again
}

} // namespace
