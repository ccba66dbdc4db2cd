// The stock movement windows reached from the main menu: 商品库存分析表 sums
// March on Alt+H and opens the goods ledger of its row on Alt+T; the ledger
// re-spreads a sale's cost on 重摊成本; 商品增减变动表 switches to amounts;
// 商品调拨明细表 asks for a warehouse. With LANCHUAN_SHOT_DIR set the windows
// are saved as pictures.
#include "../reports/MovementFixture.h"
#include "reports/forms/StockMovementForms.h"
#include "core/RecordSet.h"
#include "core/forms/DataGrid.h"
#include "BillMenuTest.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace lc;

namespace {

class StockMovementsMenuTest : public test::BillMenuTest, public ::testing::WithParamInterface<QSize> {
protected:
    void SetUp() override
    {
        BillMenuTest::SetUp();
        test::seedMovements(db());
        dm->state().serverToday = QDate(2024, 3, 31);
        reports::registerStockMovementWindows(windows);
        showMain(GetParam().width(), GetParam().height());
    }
    QString suffix() const { return QStringLiteral("-%1.png").arg(GetParam().width()); }
    QString stored(const char* sql) { return Decimal::fromVariant(db().scalar(QLatin1String(sql))).normalized().toString(); }
    static QString cell(RecordSet& set, int row, const char* field)
    {
        const QVariant v = set.row(row).value(QLatin1String(field));
        return v.isNull() ? QString() : Decimal::fromVariant(v).normalized().toString();
    }
};

TEST_P(StockMovementsMenuTest, AnalysisOpensTheLedgerWhichRespreadsACost)
{
    auto* w = openFromMenu<reports::TFormKc005>("KC_KCFX", "TFormKc005");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->DateTimePicker1->date(), QDate(2024, 3, 1));
    // Before the first summing the grid shows its columns, and no rows.
    EXPECT_EQ(w->result().rowCount(), 0);
    EXPECT_GE(w->result().fieldIndex(QStringLiteral("JCSL")), 0);
    EXPECT_GT(w->grid()->view()->model()->columnCount(), 10);
    QTest::keyClick(w, Qt::Key_H, Qt::AltModifier);
    ASSERT_EQ(w->result().rowCount(), 2);
    EXPECT_EQ(cell(w->result(), 1, "JCSL"), QStringLiteral("14"));
    EXPECT_EQ(cell(w->result(), 1, "KCSL"), QStringLiteral("14"));
    shoot(qPrintable(QStringLiteral("kc005") + suffix()));

    // 台帐 on G1: the ledger of March, the rows before it in the balance.
    w->result().setCurrentRow(1);
    w->tbTZ->trigger();
    auto* tz = qobject_cast<reports::TFormCX_TZ*>(main->childWindow(QStringLiteral("TFormCX_TZ")));
    ASSERT_NE(tz, nullptr);
    EXPECT_EQ(tz, reports::TFormCX_TZ::instance());
    ASSERT_EQ(tz->result().rowCount(), 16);
    EXPECT_EQ(cell(tz->result(), 0, "JCSL"), QStringLiteral("16"));
    shoot(qPrintable(QStringLiteral("cx_tz") + suffix()));
    // The colour list: the goods' colours, then 全部 (current). Double-click on
    // a colour sums that colour's lines only.
    RecordSet& colours = *tz->SQL_YS;
    ASSERT_EQ(colours.rowCount(), 1); // the fixture's lines carry no colour
    db().exec(QStringLiteral("update XSD_MX set YSBM='01', YSMC=? where ID='S2'"), {QStringLiteral("黑色")});
    tz->goodsChanged();
    ASSERT_EQ(colours.rowCount(), 2);
    EXPECT_EQ(colours.row(0).value(QStringLiteral("YSMC")).toString(), QStringLiteral("黑色"));
    EXPECT_EQ(colours.currentRow(), colours.rowCount() - 1);
    EXPECT_EQ(colours.current().value(QStringLiteral("YSMC")).toString(), QStringLiteral("全部"));
    const QString colour = colours.row(0).value(QStringLiteral("YSBM")).toString();
    colours.setCurrentRow(0);
    QTableView* colourView = tz->DBGridEh3->view();
    const QModelIndex first = colourView->model()->index(0, 0);
    ASSERT_FALSE(colourView->visualRect(first).isEmpty());
    QTest::mouseClick(colourView->viewport(), Qt::LeftButton, {}, colourView->visualRect(first).center());
    QTest::mouseDClick(colourView->viewport(), Qt::LeftButton, {}, colourView->visualRect(first).center());
    for (int i = 0; i < 100 && tz->result().rowCount() == 16; ++i)
        QTest::qWait(20); // the summing is queued behind the click
    EXPECT_EQ(tz->result().rowCount(), 2) << ui.lastText().toStdString();
    for (int r = 0; r < tz->result().rowCount(); ++r)
        if (tz->result().row(r).value(QStringLiteral("SORT")).toInt() != 99) {
            EXPECT_EQ(tz->result().row(r).value(QStringLiteral("ID")).toString(), QStringLiteral("S2"));
        }
    EXPECT_EQ(colour, QStringLiteral("01"));
    db().exec(QStringLiteral("update XSD_MX set YSBM='', YSMC='' where ID='S2'"));
    tz->goodsChanged();
    tz->tbHZClick();
    ASSERT_EQ(tz->result().rowCount(), 16);

    // 重摊成本 on the sale S2 (row 6): proposed the average before it, 90 typed.
    ASSERT_EQ(tz->result().row(6).value(QStringLiteral("ID")).toString(), QStringLiteral("S2"));
    tz->result().setCurrentRow(6);
    ui.answerInput(QStringLiteral("90"));
    tz->tbUpdateCB->trigger();
    EXPECT_EQ(ui.lastText(), QStringLiteral("重新分摊成本成功！"));
    EXPECT_EQ(stored("select XSCB from XSD_MX where ID='S2'"), QStringLiteral("90"));
    EXPECT_EQ(stored("select KCJE from KC_KCDTB where CKBM='02'"), QStringLiteral("130"));
    EXPECT_EQ(tz->result().current().value(QStringLiteral("ID")).toString(), QStringLiteral("S2"));

    // A purchase receipt is refused.
    tz->result().setCurrentRow(0);
    tz->tbUpdateCB->trigger();
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("[重摊成本]仅适用于")));
}

TEST_P(StockMovementsMenuTest, ChangesByAmountAndTransferDetail)
{
    auto* w = openFromMenu<reports::TFormKc007>("KC_ZJHZB", "TFormKc007");
    ASSERT_NE(w, nullptr);
    EXPECT_GE(w->result().fieldIndex(QStringLiteral("QM")), 0); // the columns before summing
    w->radioItems->button(1)->click();
    QTest::keyClick(w, Qt::Key_H, Qt::AltModifier);
    ASSERT_EQ(w->result().rowCount(), 2);
    EXPECT_EQ(cell(w->result(), 1, "QM"), QStringLiteral("1410"));
    EXPECT_EQ(w->result().field(QStringLiteral("QM")).label, QStringLiteral("期末余额"));
    shoot(qPrintable(QStringLiteral("kc007") + suffix()));
    w->close();

    auto* t = openFromMenu<reports::TFormKc009>("KC_DBMXB", "TFormKc009");
    ASSERT_NE(t, nullptr);
    t->DateTimePicker1->setDate(QDate(2024, 3, 1));
    t->tbHZ->trigger();
    EXPECT_EQ(ui.lastText(), QStringLiteral("请选择[调出仓库]或[调入仓库]！"));
    choose(t->DBLookupComboBox_DCCK, QStringLiteral("01"));
    t->tbHZ->trigger();
    ASSERT_EQ(t->result().rowCount(), 2);
    EXPECT_EQ(cell(t->result(), 0, "DBSL"), QStringLiteral("3"));
    shoot(qPrintable(QStringLiteral("kc009") + suffix()));
}

INSTANTIATE_TEST_SUITE_P(Sizes, StockMovementsMenuTest, ::testing::Values(QSize(1366, 768), QSize(1024, 768)),
                         [](const ::testing::TestParamInfo<QSize>& i) { return std::to_string(i.param.width()); });

} // namespace
