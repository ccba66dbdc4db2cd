// Query windows reached from the main menu: 串号卡号追踪 opens the bill of a
// double-clicked row in front of itself.
#include "reports/forms/BillQueryForms.h"
#include "reports/forms/ReportWindow.h"
#include "core/forms/DataGrid.h"
#include "BillMenuTest.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace lc;

namespace {

// Drives the serial-number query as a user would: a bill with one line is seeded, the query window
// is opened from the menu, part of the serial is typed and the found row is double-clicked. The
// base fixture supplies the database, the main window and the menu helpers; SetUp adds the query
// windows to them before the main window is shown. At the end the bill's window must be the active
// one in the work area, and the table must still hold its one bill.
class QueryMenuTest : public test::BillMenuTest {
protected:
    void SetUp() override
    {
        BillMenuTest::SetUp();
        reports::registerBillQueryWindows(windows);
        showMain(1366, 768);
    }
};

TEST_F(QueryMenuTest, SerialTrackingDoubleClickBringsTheBillToTheFront)
{
    db().insertRow(QStringLiteral("RKD_ZB"), {{QStringLiteral("ID"), QStringLiteral("R1")},
                                              {QStringLiteral("RQ"), QDateTime(QDate(2024, 3, 1), QTime(0, 0))},
                                              {QStringLiteral("SH"), QStringLiteral("F")}});
    db().insertRow(QStringLiteral("RKD_MX"), {{QStringLiteral("ID"), QStringLiteral("R1")},
                                              {QStringLiteral("XH"), 1},
                                              {QStringLiteral("SPBM"), QStringLiteral("SP1")},
                                              {QStringLiteral("SPMC"), QStringLiteral("手机一")},
                                              {QStringLiteral("CHKH"), QStringLiteral("860123456789012")},
                                              {QStringLiteral("SL"), 1}});
    auto* w = openFromMenu<reports::ReportWindow>("CX_FindCH", "TFormCX_FindCH");
    ASSERT_NE(w, nullptr);
    QLineEdit* box = w->findChild<QLineEdit*>(QStringLiteral("LabeledEdit_CHKH"));
    ASSERT_NE(box, nullptr);
    // The seven digits stand in the middle of 860123456789012, so the one row found shows that
    // part of a serial is enough.
    QTest::keyClicks(box, QStringLiteral("3456789"));
    QTest::keyClick(box, Qt::Key_Return);
    QTableView* view = w->grid()->view();
    ASSERT_EQ(view->model()->rowCount(), 1);

    // The cell's rectangle is in viewport coordinates, so the mouse events below go to the
    // viewport and not to the view itself.
    const QPoint cell = view->visualRect(view->model()->index(0, w->grid()->columnOf(QStringLiteral("ID")))).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell);
    QApplication::processEvents();
    EXPECT_FALSE(w->grid()->isEditing());
    QWidget* bill = main->childWindow(QStringLiteral("TFormCG_RKD"));
    ASSERT_NE(bill, nullptr);
    QMdiSubWindow* active = main->workArea()->activeSubWindow();
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->widget(), bill);
    EXPECT_EQ(stored("select count(*) from RKD_ZB"), QStringLiteral("1")); // opened, not changed
    shoot("serial-tracking-opened.png");
}

} // namespace
