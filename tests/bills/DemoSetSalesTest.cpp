// The demonstration set as a shop starts with it: an accessory from its
// stock is sold at its price tag (a new set adds no tax on top) and its stock
// row, kept under the accessory's colour, goes down.
#include "bills/LineEntry.h"
#include "bills/SalesBills.h"
#include "core/Settings.h"
#include "platform/IniFile.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <QTemporaryDir>

using namespace lc;
using namespace lc::bills;

namespace {

class DemoSetSalesTest : public test::AccountSetTest {
protected:
    test::AccountSetRecipe recipe() const override
    {
        test::AccountSetRecipe r;
        r.demo = true;
        return r;
    }
    QString first(const QString& sql)
    {
        db::Query q = db().query(sql);
        return q.next() ? q.value(0).toString() : QString();
    }
    // CHKH='' restricts the sum to the row kept without a serial number, and the colour must match
    // as well, so a sale booked under another colour would leave this figure unchanged.
    Decimal stockOf(const char* goods, const QString& colour)
    {
        return Decimal::fromVariant(db().scalar(
            QStringLiteral("select KCSL from KC_KCDTB where CKBM='01' and SPBM=? and YSBM=? and CHKH=''"),
            {QString::fromLatin1(goods), colour}));
    }
    test::ScriptedInteraction ui;
};

TEST_P(DemoSetSalesTest, AnAccessoryIsSoldAtItsPriceTagFromItsColouredStockRow)
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("Default.ini")));
    LoginState state = test::clerkWithBillRights({QStringLiteral("XSD")});
    ASSERT_TRUE(loadSettings(db(), state, ini, ui));
    state.defaultWarehouse = QStringLiteral("01");
    EXPECT_EQ(state.defaultTaxRate, Decimal()); // no tax rate until the shop sets one

    // 华为 66W超级快充充电器: tag 149.00, twelve white ones in store 01.
    const QString colour = first(QStringLiteral("select YSBM from KC_KCDTB where CKBM='01' and SPBM='02010001'"));
    ASSERT_FALSE(colour.isEmpty()) << "the accessory's stock row carries its colour";
    // Read before the sale because the last check compares a difference; the test needs some stock
    // here, not an exact quantity.
    const Decimal before = stockOf("02010001", colour);
    ASSERT_GT(before, Decimal());

    SalesBill sale(db(), state, ui, salesIssueBill());
    ASSERT_TRUE(sale.controller().newBill()) << ui.lastText().toStdString();
    BillDocument& doc = sale.document();
    doc.setValue(QStringLiteral("CKBM"), QStringLiteral("01"));
    doc.setValue(QStringLiteral("DWBM"), first(QStringLiteral("select BM from BM_WLDW where DWLX=2 order by BM")));
    doc.setValue(QStringLiteral("BMBM"), first(QStringLiteral("select BM from BM_BM order by BM")));
    doc.setValue(QStringLiteral("JBRBM"), first(QStringLiteral("select BM from BM_YG where BM<>'000' order by BM")));
    doc.setValue(QStringLiteral("JSFSBM"), first(QStringLiteral("select BM from BM_JSFS where LX=0 order by BM")));
    ASSERT_TRUE(sale.enterGoods(0, QStringLiteral("02010001"))) << ui.lastText().toStdString();
    const RecordRow line = doc.lines().row(0);
    EXPECT_EQ(line.text(QStringLiteral("YSBM")), colour);
    // No quantity is typed: entering the goods gives one piece. With a zero tax rate the price
    // including tax equals the tag, so 1 x 149 is also the bill's total.
    EXPECT_EQ(line.decimal(QStringLiteral("DJ_HS")), Decimal(149));
    EXPECT_EQ(Decimal::fromVariant(doc.value(QStringLiteral("YJS"))), Decimal(149));

    ASSERT_TRUE(sale.controller().approve()) << ui.lastText().toStdString();
    EXPECT_EQ(db().scalar(QStringLiteral("select SH from XSD_ZB where ID=?"), {doc.number()}).toString(),
              QStringLiteral("T"));
    EXPECT_EQ(stockOf("02010001", colour), before - Decimal(1));
}

LC_INSTANTIATE_DB_TESTS(DemoSetSalesTest);

} // namespace
