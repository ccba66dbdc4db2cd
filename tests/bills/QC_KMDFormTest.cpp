// The opening account balances window: an amount typed on a leaf account
// shows up on its parents and in the trial balance; the fetch button follows
// the current line.
#include "bills/forms/QC_KMDForm.h"
#include "core/RecordSet.h"
#include "core/forms/DataGrid.h"
#include "support/GridInput.h"
#include "support/ScriptedInteraction.h"
#include "support/WindowFixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

using namespace lc;
using namespace lc::bills;
using lc::test::trigger;
using lc::test::typeIntoCell;

namespace {

// Runs the window on a small chart of its own, so that line counts and parent sums are known in
// advance. Accounts are addressed by ID and not by row, because fetching partner balances adds a
// line and can move the rows below it.
class QC_KMDFormTest : public test::WindowTest {
protected:
    void SetUp() override
    {
        // The base class provides the database, so it has to be set up before the chart can be
        // replaced.
        WindowTest::SetUp();
        db::Database& d = db();
        d.exec(QStringLiteral("delete from BM_KM"));
        // ID, code, name, parent ID, balance side and CC. An ID is its parent's ID plus a comma
        // and the own code, as in "1,1001,100101" under "1,1001"; top accounts have "*" as parent.
        // A CC of -1 is stored as null.
        const std::tuple<const char*, const char*, const char*, const char*, const char*, int> chart[] = {
            {"1", "1", "资产类", "*", "借", -1},           {"1,1001", "1001", "现金", "1", "借", 0},
            {"1,1001,100101", "100101", "人民币", "1,1001", "借", 1}, {"1,1122", "1122", "应收账款", "1", "借", 0},
            {"2", "2", "负债类", "*", "贷", -1},           {"2,2001", "2001", "短期借款", "2", "贷", 0},
            {"3", "3", "权益类", "*", "贷", -1}};
        for (const auto& [id, bm, mc, fl, fx, cc] : chart)
            d.insertRow(QStringLiteral("BM_KM"), {{QStringLiteral("ID"), QString::fromUtf8(id)},
                                                  {QStringLiteral("BM"), QString::fromUtf8(bm)},
                                                  {QStringLiteral("MC"), QString::fromUtf8(mc)},
                                                  {QStringLiteral("FL"), QString::fromUtf8(fl)},
                                                  {QStringLiteral("FX"), QString::fromUtf8(fx)},
                                                  {QStringLiteral("CC"), cc < 0 ? QVariant() : QVariant(cc)},
                                                  {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    }
    static int rowOf(const RecordSet& lines, const char* id)
    {
        return openingAccountRow(lines, QString::fromLatin1(id));
    }
    static QString amount(const RecordSet& lines, const char* id, const char* field)
    {
        // Looks the row up again on each call, so the result stays right after lines were added.
        return lines.row(rowOf(lines, id)).decimal(QString::fromLatin1(field)).toString(2);
    }
};

TEST_F(QC_KMDFormTest, LeafEntryFollowsToParentsAndTrialBalance)
{
    TFormQC_KMD w(*dm, ui);
    w.resize(1200, 650);
    w.show();
    trigger(&w, "tbADD");
    ASSERT_FALSE(w.billNumber().isEmpty());
    RecordSet& lines = w.controller().document().lines();
    // One line for each of the seven accounts in the chart.
    ASSERT_EQ(lines.rowCount(), 7);
    DataGrid* grid = w.grid();

    // The entry sits two levels down, so the sum has to climb through 1,1001 up to 1, and the
    // opening amount must reach the balance column too.
    typeIntoCell(grid, rowOf(lines, "1,1001,100101"), QStringLiteral("NC_JF"), QStringLiteral("100"));
    EXPECT_EQ(amount(lines, "1,1001", "NC_JF"), QStringLiteral("100.00"));
    EXPECT_EQ(amount(lines, "1", "YE_JF"), QStringLiteral("100.00"));

    ui.clear();
    // Only the asset side has an amount so far: 100 against nothing leaves a difference of 100.
    w.ButtonTest->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("期初会计科目余额不平,请认真核对！"));
    EXPECT_EQ(w.Edit_ZC->text(), QStringLiteral("100.00"));
    EXPECT_EQ(w.Edit_CE->text(), QStringLiteral("100.00"));

    typeIntoCell(grid, rowOf(lines, "2,2001"), QStringLiteral("NC_DF"), QStringLiteral("100"));
    w.ButtonTest->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("恭喜您，期初会计科目余额平衡！"));
    EXPECT_EQ(w.Edit_FZ->text(), QStringLiteral("100.00"));
    EXPECT_EQ(w.Edit_CE->text(), QString()); // zero shows empty

    // The fetch button shows on a role account only.
    lines.setCurrentRow(rowOf(lines, "1,1122"));
    // isVisibleTo() asks whether the button would show within the window, so the answer does not
    // depend on what is really on screen.
    EXPECT_TRUE(w.btGetData->isVisibleTo(&w));
    EXPECT_EQ(w.btGetData->text(), QStringLiteral("从[期初往来余额单]中提取期初[应收账款]"));
    // Prepares what the fetch needs: the account flagged for partners, the role 应收账款 mapped to
    // code 1122, and an approved partner bill holding 40 for C1. The window is already open, so
    // the click has to read all this from the database.
    db().exec(QStringLiteral("update BM_KM set FZ_DW='T' where ID='1,1122'"));
    db().exec(QStringLiteral("update GG_KM set KMBM='1122' where KMMC=?"), {QStringLiteral("应收账款")});
    db().insertRow(QStringLiteral("QCWLD_ZB"), {{QStringLiteral("ID"), QStringLiteral("W1")}, {QStringLiteral("SH"), QStringLiteral("T")}});
    db().insertRow(QStringLiteral("QCWLD_MX"), {{QStringLiteral("ID"), QStringLiteral("W1")},
                                                {QStringLiteral("XH"), 1},
                                                {QStringLiteral("DWBM"), QStringLiteral("C1")},
                                                {QStringLiteral("DWMC"), QStringLiteral("客户甲")},
                                                {QStringLiteral("KXLX"), QStringLiteral("应收账款")},
                                                {QStringLiteral("WJS"), 40}});
    w.btGetData->click();
    // The fetch adds one line under 1,1122, with an ID made of the parent ID, a comma, the account
    // code and the partner code. Its 40 joins the 100 in cash to give 140 on account 1.
    ASSERT_EQ(lines.rowCount(), 8);
    EXPECT_EQ(amount(lines, "1,1122,1122C1", "NC_JF"), QStringLiteral("40.00"));
    EXPECT_EQ(amount(lines, "1", "YE_JF"), QStringLiteral("140.00"));
    // Entering zero must take the 40 off the parents again; the saved total checked later depends
    // on it.
    typeIntoCell(grid, rowOf(lines, "1,1122,1122C1"), QStringLiteral("NC_JF"), QStringLiteral("0"));
    EXPECT_EQ(amount(lines, "1", "YE_JF"), QStringLiteral("100.00"));
    lines.setCurrentRow(rowOf(lines, "1,1001"));
    EXPECT_FALSE(w.btGetData->isVisibleTo(&w));

    // The tree loads child accounts and makes the chosen one's line current.
    QTreeWidgetItem* assets = w.tv_km->topLevelItem(0)->child(0);
    // Calls the click handler directly, since the child count below is only right once it has
    // loaded the children.
    w.tv_kmClick(assets);
    ASSERT_EQ(assets->childCount(), 2);
    // The children are 1,1001 and 1,1122 in that order, so index 1 is the receivables account.
    w.tv_km->setCurrentItem(assets->child(1));
    EXPECT_EQ(lines.currentRow(), rowOf(lines, "1,1122"));

    trigger(&w, "tbSave");
    EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
    // Parent accounts are saved with their summed amounts, not only the lines that were typed.
    EXPECT_EQ(db().scalar(QStringLiteral("select NC_JF from QCKMD_MX where KMID='1'")).toInt(), 100);
    w.findChild<QPushButton*>(QStringLiteral("btOK"))->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过成功！"));
    EXPECT_EQ(db().scalar(QStringLiteral("select SH from QCKMD_ZB")).toString(), QStringLiteral("T"));
    // Saves a picture of the window only when the variable names a file, so an ordinary run writes
    // nothing.
    if (const QByteArray shot = qgetenv("LANCHUAN_QCKMD_SHOT"); !shot.isEmpty())
        w.grab().save(QString::fromLocal8Bit(shot));
}

} // namespace
