// The voucher windows offscreen: the generation dialog books and takes back
// the ticked kinds, and an approved, booked bill's 调阅凭证 opens the viewer
// on every voucher under its stamp.
#include "bills/PurchaseOrder.h"
#include "bills/PurchaseReceipt.h"
#include "bills/forms/BillWindow.h"
#include "books/forms/BooksWindows.h"
#include "books/forms/CX_JZPZForm.h"
#include "books/forms/ZW_MakeJzpzForm.h"
#include "core/WindowRegistry.h"
#include "support/ModalSteps.h"
#include "support/WindowFixture.h"

#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace lc;
using lc::test::dv;

namespace {

class BooksFormsTest : public lc::test::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        books::registerBooksWindows(WindowRegistry::global());
    }

    void approvedBill(const char* kind, const char* id, db::Values more)
    {
        db::Values v{{QStringLiteral("ID"), QString::fromLatin1(id)},
                     {QStringLiteral("RQ"), QDateTime(today(), QTime(9, 0))},
                     {QStringLiteral("SH"), QStringLiteral("T")},
                     {QStringLiteral("DWBM"), QStringLiteral("S01")},
                     {QStringLiteral("DWMC"), QStringLiteral("华强")}};
        v += more;
        db().insertRow(QString::fromLatin1(kind) + QStringLiteral("_ZB"), v);
    }

    int count(const QString& sql) { return db().scalar(sql).toInt(); }
};

TEST_F(BooksFormsTest, GenerationDialogBooksAndTakesBackTheTickedKinds)
{
    approvedBill("RKD", "R1", {{QStringLiteral("CKBM"), QStringLiteral("01")}, {QStringLiteral("ZJE"), dv("10")},
                               {QStringLiteral("YJS"), dv("10")}});
    approvedBill("DHD", "D1", {{QStringLiteral("YJS"), dv("5")}});
    books::TFormZW_MakeJzpz w(*dm, ui);
    w.show();
    EXPECT_EQ(w.DateTimePicker_rq1->date(), today());
    QTest::mouseClick(w.BitBtn2, Qt::LeftButton);
    EXPECT_TRUE(w.tickedKinds().isEmpty());
    // Tick the purchase receipt only.
    for (int r = 0; r < w.DBGridEh1->rowCount(); ++r)
        if (w.DBGridEh1->item(r, 0)->text() == QStringLiteral("采购入库单"))
            w.DBGridEh1->item(r, 1)->setCheckState(Qt::Checked);
    QTest::mouseClick(w.btJG, Qt::LeftButton);
    EXPECT_EQ(w.lbTS->text(), QStringLiteral("完成！！"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from RKD_ZB where PZH is not null")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from DHD_ZB where PZH is not null")), 0);
    EXPECT_EQ(w.DateTimePicker_rq2->date(), today());
    QTest::mouseClick(w.btFJG, Qt::LeftButton);
    EXPECT_EQ(count(QStringLiteral("select count(*) from RKD_ZB where PZH is not null")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from JZPZ_ZB")), 0);
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.lastText().toStdString();
}

// A booked sale-like bill with two vouchers: the viewer lists both and shows
// the chosen one's lines; a purchase order shows its one voucher.
TEST_F(BooksFormsTest, BillWindowsOpenTheirVouchers)
{
    approvedBill("RKD", "R1", {{QStringLiteral("CKBM"), QStringLiteral("01")}, {QStringLiteral("CKMC"), QStringLiteral("总店")},
                               {QStringLiteral("ZJE"), dv("10")}, {QStringLiteral("YJS"), dv("10")}});
    approvedBill("DHD", "D1", {{QStringLiteral("YJS"), dv("5")}});
    books::TFormZW_MakeJzpz make(*dm, ui);
    make.setAllTicks(true);
    QTest::mouseClick(make.btJG, Qt::LeftButton);
    struct Case {
        const bills::BillDescriptor& kind;
        const char* id;
        QStringList firstLines; // 科目全称 of the lines, then the totals
    } cases[] = {{bills::purchaseReceiptBill(), "R1", {QStringLiteral("库存商品 - 总店(01)"), QStringLiteral("应付账款 - 华强(S01)"), QStringLiteral("10.00")}},
                 {bills::purchaseOrderBill(), "D1", {QStringLiteral("预付账款 - 华强(S01)"), QStringLiteral("5.00")}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        bills::TBillWindow w(*dm, ui, c.kind);
        w.show();
        w.loadBill(QString::fromLatin1(c.id));
        auto* button = w.findChild<QPushButton*>(QStringLiteral("btDYPZ"));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        QStringList seen;
        lc::test::whenShown<books::TFormCX_JZPZ>([&](books::TFormCX_JZPZ* v) {
            seen << QString::number(v->ComboBox_ID->count());
            QTableWidget* g = v->DBGridEh1;
            for (int r = 0; r + 1 < g->rowCount(); ++r)
                seen << g->item(r, 2)->text();
            seen << g->item(g->rowCount() - 1, 3)->text();
            v->reject();
        });
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(seen, QStringList{QStringLiteral("1")} + c.firstLines);
    }
}

} // namespace
