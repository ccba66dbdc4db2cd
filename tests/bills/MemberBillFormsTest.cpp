// The top-up and redemption dialogs as staff use them for a member (as the
// member windows open them): the
// kind, amount and points typed, approval, the stored bill and the member's
// balances; the redemption history. With LANCHUAN_SHOT_DIR set the dialogs
// are saved as pictures at both screen sizes.
#include "bills/forms/MemberBillForms.h"
#include "bills/forms/PartnerPanel.h"
#include "support/WindowFixture.h"
#include "support/ModalSteps.h"
#include "support/SeedRows.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace lc;
using namespace lc::bills;

namespace {

// Each test registers its steps with whenShown and then opens the dialog, so the steps run inside
// the opening call and the stored rows are checked once it returns. A step sets a local flag, and
// the test checks it afterwards; without that check, a dialog that never appeared would skip all
// the expectations in the step unnoticed.
class MemberBillFormsTest : public test::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        db::Database& d = db();
        // Emptied first so that the two kinds below are the only ones, which lets a single Down or
        // Up key move between them.
        d.exec(QStringLiteral("delete from BM_CZLX"));
        // This kind carries no amounts, so the dialog leaves the amount open for typing.
        d.insertRow(QStringLiteral("BM_CZLX"), {{QStringLiteral("BM"), QStringLiteral("01")},
                                                {QStringLiteral("MC"), QStringLiteral("普通充值")}});
        // Choosing this kind fixes the amount at 100 and adds 20, which gives the total of 120
        // expected after approval.
        d.insertRow(QStringLiteral("BM_CZLX"), {{QStringLiteral("BM"), QStringLiteral("02")},
                                                {QStringLiteral("MC"), QStringLiteral("充一百送二十")},
                                                {QStringLiteral("CZJE"), 100},
                                                {QStringLiteral("ZSJE"), 20}});
        // The redemption test relies on these 500 points: 600 is refused, 500 is accepted and
        // leaves 0.
        test::addPartner(d, QStringLiteral("M1"), QStringLiteral("会员甲"), 3,
                         {{QStringLiteral("SYJF"), 500}, {QStringLiteral("LJJF"), 500}});
        d.insertRow(QStringLiteral("HY_CARD"), {{QStringLiteral("CARD"), QStringLiteral("K1")},
                                                {QStringLiteral("KHBM"), QStringLiteral("M1")},
                                                {QStringLiteral("STATE"), QStringLiteral("在用")},
                                                {QStringLiteral("YXQZ"), QDateTime(QDate(2099, 1, 1), QTime(0, 0))}});
        // The lowest code with LX=0 becomes the default, and the method test expects it to be 01
        // when the dialog opens.
        dm->state().defaultSettlement = d.scalar(QStringLiteral("select min(BM) from BM_JSFS where LX=0")).toString();
    }

    QString stored(const char* sql) { return db().scalar(QLatin1String(sql)).toString(); }

    // Without the variable nothing is resized or written. The file name takes the screen width,
    // not the window's, as in czd-1366.png.
    void shootBoth(QWidget* w, const char* name)
    {
        const QString dir = qEnvironmentVariable("LANCHUAN_SHOT_DIR");
        if (dir.isEmpty())
            return;
        // The wider size must come first because qMin only ever shrinks the window. One 1200 wide
        // is taken at 1200 and then 1024; in the reverse order both pictures would be 1024 wide.
        for (const QSize size : {QSize(1366, 768), QSize(1024, 768)}) {
            w->resize(qMin(w->width(), size.width()), qMin(w->height(), size.height()));
            // Lets the pending layout and paint events of the resize run before the picture is
            // taken.
            QApplication::processEvents();
            w->grab().save(QDir(dir).filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(name)).arg(size.width())));
        }
    }
};

TEST_F(MemberBillFormsTest, TopUpWithABonusKindTypedAndApproved)
{
    bool driven = false;
    // Must be registered before the dialog opens. Capturing locals by reference works because the
    // step has finished before the test function ends.
    test::whenShown<TFormJS_CZD>([&](TFormJS_CZD* w) {
        EXPECT_EQ(w->member()->codeBox()->text(), QStringLiteral("M1"));
        // the kind by keyboard: the second kind fixes the amount at 100
        w->topUpKind()->setFocus();
        QTest::keyClick(w->topUpKind(), Qt::Key_Down);
        EXPECT_EQ(w->topUpKind()->currentData().toString(), QStringLiteral("02"));
        EXPECT_EQ(w->amount()->text(), QStringLiteral("100.00"));
        EXPECT_TRUE(w->amount()->isReadOnly());
        EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("DBEdit_HJ"))->text(), QString()); // until saved
        // back to the plain kind: the amount is typed
        QTest::keyClick(w->topUpKind(), Qt::Key_Up);
        EXPECT_FALSE(w->amount()->isReadOnly());
        // Selecting everything makes the typed 0 replace the text already there instead of joining
        // it.
        w->amount()->selectAll();
        QTest::keyClicks(w->amount(), QStringLiteral("0"));
        w->findChild<QPushButton*>(QStringLiteral("btOK"))->click();
        // A zero amount counts as not filled in. The refusal leaves the dialog open, so the same
        // bill is corrected and approved below.
        EXPECT_EQ(ui.lastText(), QStringLiteral("还没有填写[充值金额]呢！"));
        // Going back to the second kind puts 100 over the typed 0.
        QTest::keyClick(w->topUpKind(), Qt::Key_Down);
        shootBoth(w, "czd");
        w->findChild<QPushButton*>(QStringLiteral("btOK"))->click();
        EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过成功！"));
        EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("DBEdit_HJ"))->text(), QStringLiteral("120.00"));
        driven = true;
        w->close();
    });
    openTopUpForMember(*dm, ui, QStringLiteral("M1"), nullptr);
    EXPECT_TRUE(driven);
    EXPECT_EQ(stored("select SH from CZD_ZB"), QStringLiteral("T"));
    // The bill total and both balances include the bonus, 100 + 20 = 120, while the settlement row
    // holds only the 100 paid.
    EXPECT_EQ(stored("select HJ from CZD_ZB").toDouble(), 120.0);
    EXPECT_EQ(stored("select JSJE from CZD_JS").toDouble(), 100.0);
    EXPECT_EQ(stored("select CARD_YE from BM_WLDW where BM='M1'").toDouble(), 120.0);
    EXPECT_EQ(stored("select YUSYE from BM_WLDW where BM='M1'").toDouble(), 120.0);
}

// The payment method of a top-up is reached and chosen by keys: Enter from
// the amount goes on to it, Alt+3 takes it, Down picks the next method,
// which the approved bill stores.
TEST_F(MemberBillFormsTest, TopUpMethodIsChosenByKeys)
{
    bool driven = false;
    test::whenShown<TFormJS_CZD>([&](TFormJS_CZD* w) {
        // Set first because a failed ASSERT returns from the step at once, and the test would then
        // also report the dialog as never driven.
        driven = true;
        BillDocument& doc = w->controller().document();
        auto* methods = w->findChild<QComboBox*>(QStringLiteral("DBLookupComboboxEh_JSFS"));
        ASSERT_NE(methods, nullptr);
        EXPECT_EQ(doc.text(QStringLiteral("JSFSBM")), QStringLiteral("01"));
        w->amount()->setFocus();
        QTest::keyClicks(w->amount(), QStringLiteral("50"));
        QTest::keyClick(w->amount(), Qt::Key_Return);
        QStringList walked; // Enter on from the amount, as far as the method box
        // The limit of six ends the walk if Enter never reaches the method box, and the null check
        // covers focus being lost. The names gathered are printed on failure to show where the
        // focus went.
        for (int i = 0; i < 6 && QApplication::focusWidget() && QApplication::focusWidget() != methods; ++i) {
            walked << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        }
        EXPECT_EQ(QApplication::focusWidget(), methods) << walked.join(u',').toStdString();
        // Focus goes back to the amount so that Alt+3 has to move it by itself, whatever the walk
        // did.
        w->amount()->setFocus();
        QTest::keyClick(w->amount(), Qt::Key_3, Qt::AltModifier);
        ASSERT_EQ(QApplication::focusWidget(), methods);
        QTest::keyClick(methods, Qt::Key_Down);
        EXPECT_EQ(doc.text(QStringLiteral("JSFSBM")), QStringLiteral("02"));
        // Sent to the method box, so approval by key has to work while that box has the focus.
        QTest::keyClick(methods, Qt::Key_F9); // 审核通过
        EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过成功！"));
        w->close();
    });
    openTopUpForMember(*dm, ui, QStringLiteral("M1"), nullptr);
    EXPECT_TRUE(driven);
    // The chosen method has to reach both the bill and its settlement row.
    EXPECT_EQ(stored("select JSFSBM from CZD_ZB"), QStringLiteral("02"));
    EXPECT_EQ(stored("select BM from CZD_JS"), QStringLiteral("02"));
}

TEST_F(MemberBillFormsTest, RedemptionRefusesMorePointsThanRemainAndShowsTheHistory)
{
    bool driven = false;
    int historyRows = 0;
    test::whenShown<TFormHY_DFD>([&](TFormHY_DFD* w) {
        EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("stSYJF"))->text(), QStringLiteral("500.00"));
        w->points()->setFocus();
        QTest::keyClicks(w->points(), QStringLiteral("600"));
        // Inserted directly, since simulated key clicks cannot produce these characters. The text
        // stays through the refusal below and is stored with the approved bill.
        w->findChild<QLineEdit*>(QStringLiteral("DBComboBox_DXNR"))->insert(QStringLiteral("电饭煲")); // an input method
        w->findChild<QPushButton*>(QStringLiteral("btOK"))->click();
        EXPECT_EQ(ui.lastText(), QStringLiteral("[兑现积分]不能大于[剩余积分]！"));
        w->points()->selectAll();
        // Exactly the remaining points, the largest amount that is not refused.
        QTest::keyClicks(w->points(), QStringLiteral("500"));
        shootBoth(w, "dfd");
        w->findChild<QPushButton*>(QStringLiteral("btOK"))->click();
        EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过成功！"));
        // Registered before the click below that opens the history, and run while the redemption
        // dialog is still open. Rejecting the history hands control back to the outer step.
        test::whenShown<TFormHY_Dxjf>([&](TFormHY_Dxjf* h) {
            historyRows = h->grid()->rowCount();
            EXPECT_EQ(h->grid()->item(0, 3)->text(), QStringLiteral("500.00"));
            shootBoth(h, "dxjf");
            h->reject();
        });
        w->btDXLCClick();
        driven = true;
        w->close();
    });
    openRedemptionForMember(*dm, ui, QStringLiteral("M1"), nullptr);
    EXPECT_TRUE(driven);
    // The count starts at 0, so this also fails if the history never opened.
    EXPECT_EQ(historyRows, 2); // the bill and the total row
    EXPECT_EQ(stored("select DXNR from DFD_ZB"), QStringLiteral("电饭煲"));
    // The 500 points move from one column to the other: 500 - 500 = 0 remain and 500 count as
    // redeemed.
    EXPECT_EQ(stored("select SYJF from BM_WLDW where BM='M1'").toDouble(), 0.0);
    EXPECT_EQ(stored("select DXJF from BM_WLDW where BM='M1'").toDouble(), 500.0);
}

} // namespace
