// The two opening bills as a shop's staff reach them: the main window's menu
// opens the window in the work area, a new bill is filled, saved and
// approved, and the stock and the partner's balance show it. With
// LANCHUAN_SHOT_DIR set the approved windows are saved as pictures.
#include "bills/forms/BillWindows.h"
#include "bills/forms/QC_KCDForm.h"
#include "bills/forms/QC_WLDForm.h"
#include "core/DataModule.h"
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "core/WindowRegistry.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "platform/SheetReader.h"
#include "shell/MainForm.h"
#include "support/TestHelpers.h"
#include "support/GridInput.h"
#include "support/ScriptedInteraction.h"
#include "support/SeedRows.h"
#include "support/TestDatabase.h"
#include "support/TestHome.h"
#include "BillMenuTest.h"
#include "support/WindowFixture.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace lc;
using namespace lc::shell;
using lc::test::ScriptedInteraction;
using lc::test::trigger;
using lc::test::typeIntoCell;

namespace {

// Stands in for the file dialog, so the export runs without anyone to answer it. The test puts a
// path in answer and gets that same path back as the name to save under, whatever caption, folder
// or filter is asked for. Opening a file yields an empty name.
class SaveAs : public FileChooser {
public:
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return answer; }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString answer;
};

class OpeningBillsMenuTest : public test::BillMenuTest {
protected:
    void SetUp() override
    {
        BillMenuTest::SetUp();
        db::Database& d = db();
        // The warehouses already in the database go first, so that 01 is the sole entry. The stock
        // test picks its warehouse by position and then queries the stock by code 01, which agree
        // only while no other warehouse is listed.
        d.exec(QStringLiteral("delete from BM_CK"));
        test::addWarehouse(d, QStringLiteral("01"), QStringLiteral("总仓"));
        // The price of 12.5 is what the stock test multiplies: 8 pieces give 100.00.
        test::addGoods(d, QStringLiteral("P100"), QStringLiteral("数据线"),
                       {{QStringLiteral("JLDW"), QStringLiteral("条")},
                        {QStringLiteral("SXBM"), QStringLiteral("P")},
                        {QStringLiteral("JJ"), QStringLiteral("12.5")}});
        // With the other colours gone, the first active colour can only be 07, which is what a
        // typed goods code is expected to bring.
        d.exec(QStringLiteral("delete from BM_YS"));
        test::addColour(d, QStringLiteral("07"), QStringLiteral("黑色"));
        test::addPartner(d, QStringLiteral("K01"), QStringLiteral("华南通讯"), 2);
        showMain(1280, 720);
    }
};

TEST_F(OpeningBillsMenuTest, OpeningStockFromTheMenuToAnApprovedBill)
{
    auto* w = openFromMenu<bills::TFormQC_KCD>("ZT_SPKC", "TFormQC_KCD");
    ASSERT_NE(w, nullptr);
    // Shown again, not made twice.
    main->menuAction(QStringLiteral("ZT_SPKC"))->trigger();
    // Comparing the pointers shows that the second trigger led to the window already open.
    EXPECT_EQ(main->childWindow(QStringLiteral("TFormQC_KCD")), w);

    QAction* import = w->findChild<QAction*>(QStringLiteral("tbImport"));
    ASSERT_NE(import, nullptr);
    EXPECT_FALSE(import->isEnabled()); // no bill yet
    trigger(w, "tbADD");
    EXPECT_TRUE(import->isEnabled());
    const QString no = w->billNumber();
    ASSERT_FALSE(no.isEmpty());
    auto* ck = w->findChild<QComboBox*>(QStringLiteral("DBLookupComboboxEh_CK"));
    ASSERT_NE(ck, nullptr);
    ck->setCurrentIndex(0);
    // Qt emits activated only when a user picks an entry, not on setCurrentIndex, so the signal is
    // sent by hand for the form to react as to a real choice.
    Q_EMIT ck->activated(0);
    typeIntoCell(w->grid(), 0, "SPBM", QStringLiteral("P100"));
    // The goods bring their price and the first active colour.
    EXPECT_EQ(w->controller().document().lines().row(0).text(QStringLiteral("YSMC")), QStringLiteral("黑色"));
    typeIntoCell(w->grid(), 0, "SL", QStringLiteral("8"));
    // 8 x 12.5 = 100.00, with the price taken from the goods and never typed.
    EXPECT_EQ(w->grid()->footerText(QStringLiteral("JE")), QStringLiteral("100.00"));

    // Approval saves the bill first and posts the stock.
    w->findChild<QPushButton*>(QStringLiteral("btOK"))->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过成功！"));
    EXPECT_EQ(set->db().scalar(QStringLiteral("select SH from QCKCD_ZB where ID=?"), {no}).toString(),
              QStringLiteral("T"));
    // The colour code 07 is part of the query though it was never typed, so a hit also shows that
    // the colour filled in with the goods reached the stock.
    EXPECT_EQ(stored("select KCSL from KC_KCDTB where CKBM='01' and SPBM='P100' and YSBM='07'").toInt(), 8);
    EXPECT_EQ(stored("select KCJE from KC_KCDTB where CKBM='01' and SPBM='P100'").toDouble(), 100.0);
    EXPECT_FALSE(w->findChild<QPushButton*>(QStringLiteral("btOK"))->isEnabled());
    EXPECT_FALSE(import->isEnabled());
    // Approval saved the new bill: its number is listed in the number box.
    EXPECT_GE(w->findChild<QComboBox*>(QStringLiteral("ComboBox1"))->findText(no), 0);
    shoot("menu-qckcd-approved.png");

    // Export of the approved bill: the company and caption as title, then the lines.
    dm->state().companyName = QStringLiteral("星河通讯");
    QTemporaryDir dir;
    SaveAs chooser;
    chooser.answer = dir.filePath(QStringLiteral("qc.xlsx"));
    // The chooser set here is a local object, so it is taken out again right after the export,
    // before it goes out of scope.
    setFileChooser(&chooser);
    trigger(w, "tbDC");
    setFileChooser(nullptr);
    const Sheet sheet = readFirstSheet(chooser.answer);
    EXPECT_EQ(sheet.cell(0, 0).text, QStringLiteral("星河通讯期初商品库存单"));
    // Rows and columns count from 0: the title stands in row 0 and the first bill line in row 2.
    // The goods code may stand in any of the first 16 columns, so moving a column does not break
    // the test.
    bool found = false;
    for (int c = 0; c < 16; ++c)
        found = found || sheet.cell(2, c).text == QStringLiteral("P100");
    EXPECT_TRUE(found);
}

TEST_F(OpeningBillsMenuTest, OpeningPartnerBalancesFromTheMenuToAnApprovedBill)
{
    auto* w = openFromMenu<bills::TFormQC_WLD>("ZT_WLYE", "TFormQC_WLD");
    ASSERT_NE(w, nullptr);
    trigger(w, "tbADD");
    ASSERT_FALSE(w->billNumber().isEmpty());
    typeIntoCell(w->grid(), 0, "DWBM", QStringLiteral("K01"));
    typeIntoCell(w->grid(), 0, "YJS", QStringLiteral("500"));
    // The two amounts differ on purpose. Both balances checked after approval must show 380, so
    // posting the 500 or the difference of 120 would be noticed.
    typeIntoCell(w->grid(), 0, "WJS", QStringLiteral("380"));
    EXPECT_EQ(w->grid()->footerText(QStringLiteral("WJS")), QStringLiteral("380.00"));

    w->findChild<QPushButton*>(QStringLiteral("btOK"))->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过成功！"));
    EXPECT_EQ(stored("select YINSYE from BM_WLDW where BM='K01'").toDouble(), 380.0);
    EXPECT_EQ(stored("select WLYE from BM_WLDW where BM='K01'").toDouble(), 380.0);
    EXPECT_TRUE(w->findChild<QPushButton*>(QStringLiteral("btNotOK"))->isEnabled());
    shoot("menu-qcwld-approved.png");
}

} // namespace
