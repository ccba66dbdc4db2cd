// The partner analysis and the receipts and payments windows reached from
// the main menu and driven as a clerk would: the analysis of a partner typed
// into its box closes on the partner's balances, and opens again for a
// partner from outside; the summary and the detail by method agree, and a
// double click on a method opens the bill-by-bill analysis of that method.
// With LANCHUAN_SHOT_DIR set the windows are saved as pictures.
#include "../print/PdfText.h"
#include "../reports/MoneyFixture.h"
#include "BillMenuTest.h"
#include "core/RecordSet.h"
#include "core/forms/DataGrid.h"
#include "print/PrintJob.h"
#include "reports/forms/MoneyReportForms.h"

#include <QBrush>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace lc;

namespace {

class MoneyReportsMenuTest : public test::BillMenuTest, public ::testing::WithParamInterface<QSize> {
protected:
    void SetUp() override
    {
        BillMenuTest::SetUp();
        test::seedMoney(db());
        dm->state().serverToday = QDate(2024, 3, 31);
        reports::registerMoneyReportWindows(windows);
        showMain(GetParam().width(), GetParam().height());
    }
    QString suffix() const { return QStringLiteral("-%1.png").arg(GetParam().width()); }
    static QString cell(RecordSet& set, int row, const char* field)
    {
        const QVariant v = set.row(row).value(QLatin1String(field));
        return v.isNull() ? QString() : Decimal::fromVariant(v).normalized().toString();
    }
    static void march(QDateEdit* from, QDateEdit* to)
    {
        from->setDate(QDate(2024, 3, 1));
        to->setDate(QDate(2024, 3, 31));
    }
};

TEST_P(MoneyReportsMenuTest, PartnerAnalysisOfATypedPartnerClosesOnItsBalances)
{
    auto* w = openFromMenu<reports::TFormJS106>("JS_YSYFKFXB", "TFormJS106");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->DateTimePicker1->date(), QDate(2024, 3, 31));
    march(w->DateTimePicker1, w->DateTimePicker2);
    // The code typed and the box left: the partner's name shows.
    w->Edit_WLDW->setFocus();
    QTest::keyClicks(w->Edit_WLDW, QStringLiteral("P1"));
    QTest::keyClick(w->Edit_WLDW, Qt::Key_Return);
    EXPECT_EQ(w->stWLDW->text(), QStringLiteral("单位P1"));
    QTest::keyClick(w, Qt::Key_H, Qt::AltModifier);
    RecordSet& r = w->result();
    ASSERT_EQ(r.rowCount(), 18);
    const int last = r.rowCount() - 1;
    EXPECT_EQ(cell(r, last, "YS_YE"), QStringLiteral("320"));
    EXPECT_EQ(cell(r, last, "YF_YE"), QStringLiteral("175"));
    EXPECT_EQ(cell(r, last, "US_YE"), QStringLiteral("329"));
    EXPECT_EQ(cell(r, last, "UF_YE"), QStringLiteral("83"));
    EXPECT_EQ(w->netBalance().normalized().toString(), QStringLiteral("-101"));
    // The unsettled sale in red, the settled return not.
    auto colour = [w](int row) {
        const QAbstractItemModel* m = w->grid()->view()->model();
        return m->data(m->index(row, 1), Qt::ForegroundRole).value<QBrush>().color();
    };
    EXPECT_EQ(colour(2), QColor(Qt::red));
    EXPECT_NE(colour(3), QColor(Qt::red));
    shoot(qPrintable(QStringLiteral("js106") + suffix()));
    // Printed through its shipped format: the partner and the net balance.
    {
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("js106.pdf"));
        w->printJob()->writePdf(pdf);
        const QString text = test::pdfPages(pdf).join(u'\n');
        for (const char* expected : {"应收应付账款分析表", "单位P1", "2024-03-01", "-101", "累计", "329.00"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    }

    // A code that names no partner: the message, and the box emptied.
    w->Edit_WLDW->setFocus();
    w->Edit_WLDW->selectAll();
    QTest::keyClicks(w->Edit_WLDW, QStringLiteral("NOONE"));
    QTest::keyClick(w->Edit_WLDW, Qt::Key_Return);
    EXPECT_EQ(ui.lastText(), QStringLiteral("无符合条件的往来单位！"));
    EXPECT_TRUE(w->Edit_WLDW->text().isEmpty());

    // Opened for a partner from another window: the window keeps its dates.
    reports::TFormJS106::showForPartner(main.get(), QStringLiteral("P1"), QStringLiteral("单位P1"));
    EXPECT_EQ(reports::TFormJS106::instance(), w);
    EXPECT_EQ(w->DateTimePicker1->date(), QDate(2024, 3, 1));
    EXPECT_EQ(w->Edit_WLDW->text(), QStringLiteral("P1"));
    EXPECT_EQ(w->result().rowCount(), 18);
    w->close();
    QApplication::processEvents();

    // A new window covers this month.
    reports::TFormJS106::showForPartner(main.get(), QStringLiteral("P1"), QStringLiteral("单位P1"));
    auto* again = reports::TFormJS106::instance();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->DateTimePicker1->date(), QDate(2024, 3, 1));
    EXPECT_EQ(again->stWLDW->text(), QStringLiteral("单位P1"));
    EXPECT_EQ(again->result().rowCount(), 18);
}

TEST_P(MoneyReportsMenuTest, SummaryAndDetailAgreeAndTheDetailOpensTheAnalysis)
{
    auto* s = openFromMenu<reports::TFormJS101>("JS_SFKHZB", "TFormJS101");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->ComboBox1->currentText(), QStringLiteral("经办人"));
    march(s->DateTimePicker1, s->DateTimePicker2);
    QTest::keyClick(s, Qt::Key_H, Qt::AltModifier);
    ASSERT_EQ(s->result().rowCount(), 2);
    EXPECT_EQ(cell(s->result(), 0, "SFKJE"), QStringLiteral("448"));
    shoot(qPrintable(QStringLiteral("js101") + suffix()));
    s->close();

    auto* d = openFromMenu<reports::TFormJS102>("JS_SFKMXB", "TFormJS102");
    ASSERT_NE(d, nullptr);
    march(d->DateTimePicker1, d->DateTimePicker2);
    d->tbHZ->trigger();
    ASSERT_EQ(d->result().rowCount(), 3);
    EXPECT_EQ(cell(d->result(), 0, "SFKJE"), QStringLiteral("448"));
    shoot(qPrintable(QStringLiteral("js102") + suffix()));

    // The maker chosen, then a double click on method 02.
    d->DBLookupComboBox_ZDR->setCurrentIndex(d->DBLookupComboBox_ZDR->findData(QStringLiteral("001")));
    d->tbHZ->trigger();
    ASSERT_EQ(d->result().row(2).value(QStringLiteral("BM")).toString(), QStringLiteral("02"));
    d->result().setCurrentRow(2);
    d->gridDoubleClick();
    auto* a = reports::TFormJS107::instance();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->DBLookupComboBox_JSFS->currentData().toString(), QStringLiteral("02"));
    EXPECT_EQ(a->DBLookupComboBox_ZDR->currentText(), QStringLiteral("张三"));
    ASSERT_EQ(a->result().rowCount(), 3);
    EXPECT_EQ(a->result().row(0).value(QStringLiteral("ID")).toString(), QStringLiteral("S1"));
    EXPECT_EQ(cell(a->result(), 2, "ZJ"), QStringLiteral("50"));
    EXPECT_EQ(cell(a->result(), 2, "JS"), QStringLiteral("90"));
    shoot(qPrintable(QStringLiteral("js107") + suffix()));

    // The kind chosen by keyboard: receipts only.
    a->ComboBox_DJLX->setFocus();
    a->ComboBox_DJLX->setCurrentText(QStringLiteral("收款单"));
    a->DBLookupComboBox_JSFS->setCurrentIndex(0);
    Q_EMIT a->DBLookupComboBox_JSFS->activated(0);
    a->tbHZ->trigger();
    ASSERT_EQ(a->result().rowCount(), 2);
    EXPECT_EQ(a->result().row(0).value(QStringLiteral("ID")).toString(), QStringLiteral("K2"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, MoneyReportsMenuTest, ::testing::Values(QSize(1366, 768), QSize(1024, 768)),
                         [](const ::testing::TestParamInfo<QSize>& i) { return std::to_string(i.param.width()); });

} // namespace
