// The sales reports reached through the main menu and driven as a user: the
// summary's grouping, ranking and chart, the detail's F1 colour ranking.
// Pictures with LANCHUAN_SHOT_DIR.
#include "SalesFixture.h"

#include "core/RecordSet.h"
#include "core/forms/DataGrid.h"
#include "reports/forms/ChartForm.h"
#include "reports/forms/PurchaseReportForms.h"
#include "reports/forms/SalesReportForms.h"
#include "shell/BillMenuTest.h"
#include "support/ModalSteps.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDateEdit>
#include <QGroupBox>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

using namespace lc;
using namespace lc::reports;

namespace {

class SalesReportsMenuTest : public test::BillMenuTest {
protected:
    void SetUp() override
    {
        BillMenuTest::SetUp();
        test::seedSales(db());
        registerReportWindows(windows);
    }

    static void period(ReportWindow* w)
    {
        w->DateTimePicker1->setFocus();
        w->DateTimePicker1->setDate(QDate(2024, 3, 1));
        w->DateTimePicker2->setDate(QDate(2024, 3, 10));
    }

    static void pickRanking(QGroupBox* group, const QString& caption)
    {
        for (auto* b : group->findChildren<QRadioButton*>())
            if (b->text() == caption) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << caption.toStdString();
    }

    // Column `field` of every row in the order shown.
    static QStringList column(ReportWindow* w, const QString& field)
    {
        QStringList l;
        for (int r = 0; r < w->result().rowCount(); ++r)
            l << w->result().row(r).value(field).toString();
        return l;
    }
};

TEST_F(SalesReportsMenuTest, SummaryFromTheMenuRanksAndCharts)
{
    for (const QSize size : {QSize(1366, 768), QSize(1024, 768)}) {
        showMain(size.width(), size.height());
        auto* w = openFromMenu<TFormXS101>("XS_KD_HZB", "TFormXS101");
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->ComboBox1->currentText(), QStringLiteral("仓库"));
        period(w);
        QTest::keyClick(w, Qt::Key_H, Qt::AltModifier); // 汇总[&H]
        w->tbHZ->trigger();
        EXPECT_EQ(column(w, QStringLiteral("BM")), QStringList({QString(), QStringLiteral("01"), QStringLiteral("0101"), QStringLiteral("02")}));
        EXPECT_EQ(w->result().row(0).value(QStringLiteral("MC")).toString(), QStringLiteral("合计"));

        // By margin: 01 (65), 0101 (25), 02 (10).
        pickRanking(w->RadioGroup1, QStringLiteral("销售毛利排行榜"));
        EXPECT_EQ(column(w, QStringLiteral("IsMC")), QStringList({QString(), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
        // By amount: 01 (210), 0101 (100), 02 (-30); no ranking: by code again.
        pickRanking(w->RadioGroup1, QStringLiteral("销售金额排行榜"));
        EXPECT_EQ(column(w, QStringLiteral("BM")).mid(1), QStringList({QStringLiteral("01"), QStringLiteral("0101"), QStringLiteral("02")}));
        shoot(size.width() == 1366 ? "xs101-1366.png" : "xs101-1024.png");

        bool charted = false;
        test::whenShown<TFormChart>([&](TFormChart* chart) {
            const QString dir = qEnvironmentVariable("LANCHUAN_SHOT_DIR");
            if (!dir.isEmpty())
                chart->grab().save(dir + QStringLiteral("/xs101-chart-%1.png").arg(size.width()));
            charted = true;
            chart->reject();
        });
        w->tbChart->trigger();
        EXPECT_TRUE(charted);

        // Customer category: the customer's own category, through the customer.
        w->ComboBox1->setCurrentText(QStringLiteral("单位类别"));
        Q_EMIT w->ComboBox1->activated(w->ComboBox1->currentIndex());
        w->tbHZ->trigger();
        EXPECT_EQ(column(w, QStringLiteral("BM")).mid(1), QStringList({QStringLiteral("K1"), QStringLiteral("K2")}));
        EXPECT_TRUE(ui.shown().isEmpty());
        w->close();
        main.reset();
    }
}

TEST_F(SalesReportsMenuTest, DetailF1OpensTheColourRankingOfTheRowsGoods)
{
    showMain(1366, 768);
    auto* w = openFromMenu<TFormXS102>("XS_KD_MXB", "TFormXS102");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->grid()->toolTip(), QStringLiteral("双击－商品图例(片)  ； F1－颜色排行榜"));
    period(w);
    w->tbHZ->trigger();
    pickRanking(w->RadioGroup1, QStringLiteral("销售金额排行榜"));
    // The totals row first: F1 there does nothing.
    w->grid()->view()->setFocus();
    w->result().first();
    QTest::keyClick(w->grid()->view(), Qt::Key_F1);
    ASSERT_EQ(w->result().row(1).value(QStringLiteral("SPBM")).toString(), QStringLiteral("SP1"));
    EXPECT_EQ(w->result().row(1).value(QStringLiteral("KCSL")).toString().toDouble(), 7.0);
    shoot("xs102-1366.png");

    QStringList colours;
    QString title;
    int ranking = -1;
    test::whenShown<TFormXS103>([&](TFormXS103* d) {
        title = d->windowTitle();
        ranking = d->rankingIndex();
        for (int r = 0; r < d->result().rowCount(); ++r)
            colours << d->result().row(r).value(QStringLiteral("YSMC")).toString() + QLatin1Char(':')
                           + d->result().row(r).value(QStringLiteral("IsMC")).toString();
        const QString dir = qEnvironmentVariable("LANCHUAN_SHOT_DIR");
        if (!dir.isEmpty())
            d->grab().save(dir + QStringLiteral("/xs103.png"));
        QTest::keyClick(d, Qt::Key_Escape);
    });
    w->result().setCurrentRow(1);
    QTest::keyClick(w->grid()->view(), Qt::Key_F1);
    EXPECT_EQ(title, QStringLiteral("手机一 - 分颜色销售情况排行榜"));
    EXPECT_EQ(ranking, 1); // the detail's 销售金额排行榜 is the dialog's second item too
    EXPECT_EQ(colours, QStringList({QStringLiteral("红色:1"), QStringLiteral("蓝色:2"), QStringLiteral("绿色:3")}));
}

} // namespace
