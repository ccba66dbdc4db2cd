// 消费[&X] of the sales windows opens the consumption record once the
// reports layer has installed it: the bills, the red open sale, the lines
// of the row moved to by keyboard, the panel. With LANCHUAN_SHOT_DIR set the
// dialog is saved as pictures at both screen sizes.
#include "bills/forms/SalesWindowParts.h"
#include "reports/forms/CX_XFJLForm.h"
#include "support/ModalSteps.h"
#include "support/SeedRows.h"
#include "support/TestHelpers.h"
#include "support/WindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace lc;
using lc::test::dv;

namespace {

// Drives the way from the sales window's button to the consumption record dialog and back. The
// bills layer holds a hook for opening the dialog and the reports layer fills it, so the test
// first builds a button with the hook empty, then installs it and builds another. Triggering that
// one opens the dialog, where a callback moves through the rows, collects what it sees and closes
// it. The collected values are compared after the trigger has returned.
class ConsumptionRecordWindowTest : public test::WindowTest {
protected:
    void TearDown() override
    {
        // The hook outlives a single test, so it is emptied here; otherwise a later test would
        // start with the dialog already installed.
        bills::consumptionRecordWindow() = {};
        WindowTest::TearDown();
    }
};

TEST_F(ConsumptionRecordWindowTest, SalesButtonOpensTheRecordWithLinesOfTheChosenSale)
{
    db::Database& d = db();
    test::addPartner(d, QStringLiteral("M1"), QStringLiteral("会员甲"), 3);
    d.insertRow(QStringLiteral("XSD_ZB"), {{QStringLiteral("ID"), QStringLiteral("XS1")},
                                          {QStringLiteral("RQ"), QDateTime(QDate(2024, 2, 1), QTime(10, 0))},
                                          {QStringLiteral("DWBM"), QStringLiteral("M1")},
                                          {QStringLiteral("SH"), QStringLiteral("T")},
                                          {QStringLiteral("YJS"), dv("300")},
                                          {QStringLiteral("WJS"), dv("50")}});
    d.insertRow(QStringLiteral("XSD_MX"), {{QStringLiteral("ID"), QStringLiteral("XS1")},
                                          {QStringLiteral("XH"), 1},
                                          {QStringLiteral("SPBM"), QStringLiteral("G1")},
                                          {QStringLiteral("SPMC"), QStringLiteral("手机壳")}});
    QWidget owner;
    QToolBar bar(&owner);
    QAction* before = bills::addConsumptionButton(&bar, *dm, ui, &owner, [] { return QStringLiteral("M1"); });
    EXPECT_FALSE(before->isEnabled()); // nothing installed yet

    reports::installConsumptionRecordWindow();
    QAction* button = bills::addConsumptionButton(&bar, *dm, ui, &owner, [] { return QStringLiteral("M1"); });
    ASSERT_TRUE(button->isEnabled());
    // -1 cannot be a row count, so the check at the end also fails if the callback never ran.
    int rows = 0, lines = -1;
    bool red = false;
    QString panel;
    // Registered before the button is triggered, since the dialog appears during trigger() and the
    // callback has to close it.
    test::whenShown<reports::TFormCX_XFJL>([&](reports::TFormCX_XFJL* w) {
        rows = w->bills()->rowCount();
        EXPECT_EQ(w->lines()->rowCount(), 0); // the totals row is current
        w->bills()->setFocus();
        // The key moves from the totals row to the sale in row 1, which must load that sale's
        // lines just as a mouse click would.
        QTest::keyClick(w->bills(), Qt::Key_Down);
        lines = w->lines()->rowCount();
        red = w->bills()->item(1, 6)->foreground().color() == Qt::red;
        panel = w->consumption()->text();
        const QString dir = qEnvironmentVariable("LANCHUAN_SHOT_DIR");
        if (!dir.isEmpty())
            for (int width : {1366, 1024}) {
                w->resize(qMin(900, width), 560);
                // Lets the new size reach the layout before the picture is taken.
                QApplication::processEvents();
                w->grab().save(QDir(dir).filePath(QStringLiteral("xfjl-%1.png").arg(width)));
            }
        w->reject();
    });
    button->trigger();
    // The totals row and the one sale.
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(lines, 1);
    EXPECT_TRUE(red);
    EXPECT_TRUE(panel.startsWith(QStringLiteral("累计消费：    300.00"))) << panel.toStdString();
}

} // namespace
