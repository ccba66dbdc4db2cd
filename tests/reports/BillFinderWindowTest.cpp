// The bill finder opened offscreen from the window registry and driven as a
// user: choosing kinds (the filters each takes, the empty column set), the
// period and approval state, goods and partner, the double click into the
// dispatcher, the cost columns hidden in grid and export without the right,
// and the rights on viewing and exporting.
#include "PurchaseFixture.h"

#include "core/DataModule.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/WindowRegistry.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "platform/SheetReader.h"
#include "reports/forms/BillFinderForm.h"
#include "reports/forms/BillQueryForms.h"
#include "ReportWindowHelpers.h"
#include "support/WindowFixture.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace lc;
using namespace lc::reports;

namespace {

using test::RecordingHost;
using test::SaveAs;

class BillFinderWindowTest : public test::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        test::seedPurchases(db());
        db().exec(QStringLiteral("update RKD_ZB set ZJE=150 where ID='R1'"));
        WindowRegistry registry;
        registerBillQueryWindows(registry);
        const WindowRegistry::Entry* entry = registry.window(QStringLiteral("TFormCX_FindDJ"));
        ASSERT_NE(entry, nullptr);
        made.reset(entry->factory(WindowRequest{dm.get(), &ui, &host, nullptr, {}, {}}));
        w = dynamic_cast<TFormCX_FindDJ*>(made.get());
        ASSERT_NE(w, nullptr);
        w->resize(1366, 768);
        w->show();
        w->DateTimePicker1->setDate(QDate(2024, 3, 1));
        w->DateTimePicker2->setDate(QDate(2024, 3, 10));
    }

    void kind(const char* caption)
    {
        const QList<QListWidgetItem*> items = w->DBGridEh1->findItems(QString::fromUtf8(caption), Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << caption;
        QTest::mouseClick(w->DBGridEh1->viewport(), Qt::LeftButton, {},
                          w->DBGridEh1->visualItemRect(items.first()).center());
    }

    QStringList ids() const
    {
        QStringList l;
        for (int r = 0; r < w->result().rowCount(); ++r)
            l << w->result().row(r).value(QStringLiteral("ID")).toString();
        return l;
    }

    RecordingHost host;
    std::unique_ptr<QWidget> made;
    TFormCX_FindDJ* w = nullptr;
};

TEST_F(BillFinderWindowTest, ListsTheChosenKindsBillsByTheFiltersAndOpensThem)
{
    EXPECT_EQ(w->windowTitle(), QStringLiteral("业务单据查找"));
    EXPECT_EQ(w->DBGridEh1->item(0)->text(), QStringLiteral("采购订货单"));
    kind("采购入库单");
    EXPECT_EQ(w->table(), QStringLiteral("RKD_ZB"));
    EXPECT_EQ(w->result().rowCount(), 0);
    EXPECT_TRUE(w->DBLookupComboBox_CK->isEnabled() && w->Edit_SPBM->isEnabled() && w->Edit_WLDW->isEnabled());

    w->tbHZ->trigger();
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("合计(记录:4)"), QStringLiteral("R1"), QStringLiteral("R2"),
                                  QStringLiteral("R3"), QStringLiteral("R5")}));
    EXPECT_EQ(w->result().row(3).value(QStringLiteral("SHMC")).toString(), QStringLiteral("待审核"));
    EXPECT_EQ(w->result().row(2).value(QStringLiteral("PJLXMC")).toString(), QStringLiteral("增值税发票"));

    QTest::mouseClick(w->RadioWaiting, Qt::LeftButton);
    w->tbHZ->trigger();
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("合计(记录:1)"), QStringLiteral("R3")}));
    QTest::mouseClick(w->RadioAll, Qt::LeftButton);

    // A partner typed and looked up when leaving the box; a goods code that exists nowhere finds nothing.
    QTest::keyClicks(w->Edit_WLDW, QStringLiteral("G2"));
    w->Edit_WLDW->clearFocus();
    Q_EMIT w->Edit_WLDW->editingFinished();
    EXPECT_EQ(w->stWLDW->text(), QStringLiteral("供货商G2"));
    w->tbHZ->trigger();
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("合计(记录:2)"), QStringLiteral("R2"), QStringLiteral("R5")}));
    w->Edit_SPBM->setText(QStringLiteral("NOPE"));
    Q_EMIT w->Edit_SPBM->editingFinished();
    EXPECT_EQ(ui.lastText(), QStringLiteral("无符合条件的商品！"));
    EXPECT_EQ(w->Edit_SPBM->text(), QStringLiteral("NOPE"));
    w->tbHZ->trigger();
    EXPECT_EQ(ids(), QStringList{QStringLiteral("合计(记录:0)")});
    w->Edit_SPBM->setText(QStringLiteral("SP3"));
    w->tbHZ->trigger();
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("合计(记录:1)"), QStringLiteral("R5")}));

    // A double click opens the row's bill through the dispatcher; the totals row opens nothing.
    QTableView* view = w->grid()->view();
    for (int row : {0, 1}) {
        const QPoint cell = view->visualRect(view->model()->index(row, w->grid()->columnOf(QStringLiteral("ID")))).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell);
    }
    EXPECT_EQ(host.bills, QStringList{QStringLiteral("RKD_ZB:R5")});

    // The transfer: no warehouse box (back to 全部) and no partner; goods stay; its own empty columns.
    w->DBLookupComboBox_CK->setCurrentIndex(w->DBLookupComboBox_CK->findData(QStringLiteral("01")));
    kind("调拨单");
    EXPECT_FALSE(w->DBLookupComboBox_CK->isEnabled());
    EXPECT_EQ(w->DBLookupComboBox_CK->currentIndex(), 0);
    EXPECT_FALSE(w->Edit_WLDW->isEnabled());
    EXPECT_TRUE(w->Edit_WLDW->text().isEmpty() && w->stWLDW->text().isEmpty());
    EXPECT_EQ(w->Edit_SPBM->text(), QStringLiteral("SP3"));
    EXPECT_EQ(w->result().rowCount(), 0);
    EXPECT_GE(w->result().fieldIndex(QStringLiteral("DRCKMC")), 0);
    EXPECT_LT(w->result().fieldIndex(QStringLiteral("DWMC")), 0);
}

TEST_F(BillFinderWindowTest, CostsStayHiddenWithoutTheRightAndRightsGuardViewAndExport)
{
    dm->state().hideCost = true;
    kind("采购入库单");
    w->tbHZ->trigger();
    ASSERT_EQ(w->result().rowCount(), 5);
    EXPECT_FALSE(w->grid()->isColumnShown(w->grid()->columnOf(QStringLiteral("ZJE"))));
    QTemporaryDir dir;
    SaveAs chooser;
    chooser.answer = dir.filePath(QStringLiteral("dj.xlsx"));
    setFileChooser(&chooser);
    w->tbDC->trigger();
    QStringList texts;
    for (const SheetRow& row : readFirstSheet(chooser.answer).rows)
        for (const SheetCell& c : row)
            texts << c.text;
    EXPECT_TRUE(texts.contains(QStringLiteral("R1")));
    EXPECT_FALSE(texts.contains(QStringLiteral("总金额")));
    EXPECT_FALSE(texts.contains(QStringLiteral("150")));

    // A clerk with the receipt's rights but no export right: refused, nothing written.
    dm->state() = lc::test::clerkWithBillRights({});
    dm->state().billRights = QStringLiteral("'RKD1'");
    const QString refused = dir.filePath(QStringLiteral("no.xlsx"));
    chooser.answer = refused;
    w->tbDC->trigger();
    EXPECT_FALSE(QFile::exists(refused));
    setFileChooser(nullptr);
    // No view right on a kind: the grid keeps what it showed.
    kind("采购退货单");
    ui.clear();
    w->tbHZ->trigger();
    EXPECT_EQ(w->result().rowCount(), 0);
    EXPECT_FALSE(ui.shown().isEmpty());
}

} // namespace
