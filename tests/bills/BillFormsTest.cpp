// The two opening bill windows driven as a user would, offscreen: a new bill
// typed into the grid, saved, approved (inputs locked), refused deletion,
// un-approved, and the close prompt.
#include "bills/forms/QC_KCDForm.h"
#include "bills/forms/QC_WLDForm.h"
#include "bills/forms/BillWindows.h"
#include "core/MenuTree.h"
#include "core/Pickers.h"
#include "core/WindowRegistry.h"
#include "core/DataModule.h"
#include "core/LoginState.h"
#include "core/forms/DataGrid.h"
#include "core/RecordSetModel.h"
#include "core/forms/MemoBox.h"

#include <QTextCursor>
#include "support/GridInput.h"
#include "support/ScriptedInteraction.h"
#include "support/SeedRows.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"
#include "support/TestHome.h"
#include "support/WindowFixture.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace lc;
using namespace lc::bills;
using lc::test::ScriptedInteraction;
using lc::test::trigger;
using lc::test::typeIntoCell;

namespace {

// Every test starts with one warehouse, one colour, one customer and three goods already in the
// database, opens a real window on them and works it through its grid cells, buttons and toolbar
// actions. Results are read back from the window and, after saving or approving, from the tables.
class BillFormsTest : public test::WindowTest {
protected:
    void SetUp() override
    {
        // The base setup has to run first, because the seeding below needs the database it
        // provides.
        WindowTest::SetUp();
        db::Database& d = db();
        // The opening stock test expects exactly one entry in the warehouse box, so rows already
        // present are removed before 01 is added.
        d.exec(QStringLiteral("delete from BM_CK"));
        test::addWarehouse(d, QStringLiteral("01"), QStringLiteral("总仓"));
        test::addColour(d, QStringLiteral("01"), QStringLiteral("黑色"));
        test::addPartner(d, QStringLiteral("C9"), QStringLiteral("客户丙"), 2);
        // The values are picked for the lookup test: bar code 6901 belongs to G1 alone, the
        // initials PJ begin both PJA and PJB, and the three prices differ, so an amount in the
        // footer tells which goods were taken.
        addGoods("G1", "6901", "SJ", "S", "5.5");
        addGoods("G2", "6902", "PJA", "P", "2");
        addGoods("G3", "6903", "PJB", "P", "3");
    }

    // The picker handlers are global and would carry over into the next test. One of them also
    // captures a local variable of its test by reference, so it must not be called after that test
    // ends.
    void TearDown() override { PickerWindows::global().clear(); }

    void addGoods(const char* bm, const char* tm, const char* jp, const char* sx, const char* jj)
    {
        // The name is built from the code, so G1 is called 货G1, which the lookup test relies on.
        // The codes are read as Latin-1, so pass plain ASCII.
        test::addGoods(db(), QString::fromLatin1(bm), QStringLiteral("货") + QString::fromLatin1(bm),
                       {{QStringLiteral("TM"), QString::fromLatin1(tm)},
                        {QStringLiteral("JP"), QString::fromLatin1(jp)},
                        {QStringLiteral("JLDW"), QStringLiteral("个")},
                        {QStringLiteral("SXBM"), QString::fromLatin1(sx)},
                        {QStringLiteral("JJ"), QString::fromLatin1(jj)}});
    }
    // A refused entry keeps the editor open on the text; Escape gives it up.
    static void typeRefused(DataGrid* grid, int row, const QString& field, const QString& text)
    {
        QLineEdit* editor = test::typeIntoEditor(grid, row, field, text);
        // A failed ASSERT leaves only this helper; the calling test carries on after it.
        ASSERT_NE(editor, nullptr) << field.toStdString();
        EXPECT_FALSE(grid->commitEditor());
        EXPECT_TRUE(grid->isEditing());
        // The editor must be closed again here, otherwise the next entry would meet one still open
        // on the refused text.
        QTest::keyClick(editor, Qt::Key_Escape);
        EXPECT_FALSE(grid->isEditing());
    }
    // Finds a widget by object name and type at any depth below the window. A missing one is
    // reported by name and null is still returned, since ASSERT macros work only in functions
    // returning void.
    template <class T>
    static T* child(QWidget* w, const char* name)
    {
        T* c = w->findChild<T*>(QLatin1String(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // Reads from the database rather than from the window's document, so it shows what was really
    // written. Most queries have no condition and rely on the test having stored a single bill
    // with a single line.
    QString stored(const QString& sql) { return set->db().scalar(sql).toString(); }
};

TEST_F(BillFormsTest, OpeningStockBillIsTypedSavedApprovedAndLocked)
{
    TFormQC_KCD w(*dm, ui);
    w.resize(1100, 600);
    w.show();
    auto* approve = child<QPushButton>(&w, "btOK");
    auto* unapprove = child<QPushButton>(&w, "btNotOK");
    // With no bill begun there is nothing to approve; the button comes alive with tbADD.
    EXPECT_FALSE(approve->isEnabled());

    trigger(&w, "tbADD");
    const QString no = w.billNumber();
    // The number is given when the bill is added, before any save.
    ASSERT_FALSE(no.isEmpty());
    EXPECT_TRUE(approve->isEnabled());
    auto* ck = child<QComboBox>(&w, "DBLookupComboboxEh_CK");
    ASSERT_EQ(ck->count(), 1);
    ck->setCurrentIndex(0);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
    // signal is sent by hand to make the window react.
    Q_EMIT ck->activated(0);
    EXPECT_EQ(dm->state().defaultWarehouse, QStringLiteral("01"));

    DataGrid* grid = w.grid();
    // The goods code goes first because its lookup fills in quantity and price itself; values
    // typed before it could be overwritten.
    typeIntoCell(grid, 0, QStringLiteral("SPBM"), QStringLiteral("G1"));
    typeIntoCell(grid, 0, QStringLiteral("YSBM"), QStringLiteral("01"));
    typeIntoCell(grid, 0, QStringLiteral("CHKH"), QStringLiteral("SN1"));
    typeIntoCell(grid, 0, QStringLiteral("SL"), QStringLiteral("1"));
    typeIntoCell(grid, 0, QStringLiteral("DJ"), QStringLiteral("5.5"));
    // The amount follows from quantity and price: 1 x 5.5 = 5.5, shown with two decimals.
    EXPECT_EQ(grid->footerText(QStringLiteral("JE")), QStringLiteral("5.50"));
    child<MemoBox>(&w, "Edit_BZ")->setText(QStringLiteral("开账"));

    trigger(&w, "tbSave");
    EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
    // Only the warehouse code was chosen through the box; its name is stored in the bill header as
    // well.
    EXPECT_EQ(stored(QStringLiteral("select CKMC from QCKCD_ZB")), QStringLiteral("总仓"));
    EXPECT_EQ(stored(QStringLiteral("select BZ from QCKCD_ZB")), QStringLiteral("开账"));
    // Comparing doubles for equality is fine here, as 5.5 has an exact binary form.
    EXPECT_EQ(stored(QStringLiteral("select JE from QCKCD_MX")).toDouble(), 5.5);
    // findText gives the position, or -1 when absent, so 0 means the saved bill stands first in
    // the list.
    EXPECT_EQ(child<QComboBox>(&w, "ComboBox1")->findText(no), 0);

    approve->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过成功！"));
    // Approval is what posts to stock: the line's quantity of 1 now stands under its CHKH value
    // SN1.
    EXPECT_EQ(stored(QStringLiteral("select KCSL from KC_KCDTB where CHKH='SN1'")).toInt(), 1);
    EXPECT_FALSE(approve->isEnabled());
    EXPECT_TRUE(unapprove->isEnabled());
    EXPECT_FALSE(ck->isEnabled());
    EXPECT_FALSE(child<QDateEdit>(&w, "DateTimePicker1")->isEnabled());
    // The grid is locked through its record set: the field itself turns read-only, not just the
    // widget.
    EXPECT_TRUE(grid->model()->recordSet()->field(QStringLiteral("SL")).readOnly);

    trigger(&w, "tbDelete");
    EXPECT_EQ(ui.lastText(), QStringLiteral("该单已审核通过，不能删除！"));
    unapprove->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("取消审核成功！"));
    // Un-approving takes the posted quantity back, 1 - 1 = 0. Empty text also converts to 0, so
    // this holds whether or not a stock row remains.
    EXPECT_EQ(stored(QStringLiteral("select KCSL from KC_KCDTB where CHKH='SN1'")).toInt(), 0);
    EXPECT_TRUE(ck->isEnabled());

    // Unsaved edits: closing asks, No keeps the window.
    typeIntoCell(grid, 0, QStringLiteral("SL"), QStringLiteral("2"));
    // The answer has to be set before close(), because the question is asked inside that call.
    ui.answerNo();
    EXPECT_FALSE(w.close());
    EXPECT_EQ(ui.lastText(), bills::discardQuestion());
    ui.answerYes();
    EXPECT_TRUE(w.close());
    // The discarded 2 never reached the table; the saved quantity is still 1.
    EXPECT_EQ(stored(QStringLiteral("select SL from QCKCD_MX")).toInt(), 1);
}

TEST_F(BillFormsTest, RemarkTakesLinesByCtrlEnterAndStopsAtTheColumnWidth)
{
    TFormQC_KCD w(*dm, ui);
    w.show();
    trigger(&w, "tbADD");
    auto* remark = child<MemoBox>(&w, "Edit_BZ");
    ASSERT_TRUE(remark->isEnabled());
    EXPECT_EQ(remark->toolTip(), QStringLiteral("Ctrl+Enter 换行"));
    remark->setFocus();
    QTest::keyClicks(remark, QStringLiteral("box 3"));
    QTest::keyClick(remark, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClicks(remark, QStringLiteral("late"));
    // The document follows the typing without a save or a change of focus, and the line break is
    // kept as a plain newline.
    EXPECT_EQ(w.controller().document().text(QStringLiteral("BZ")), QStringLiteral("box 3\nlate"));
    // A plain Enter moves on, as in the other boxes.
    QTest::keyClick(remark, Qt::Key_Return);
    EXPECT_FALSE(remark->hasFocus());
    EXPECT_EQ(remark->text(), QStringLiteral("box 3\nlate"));

    remark->setFocus();
    // The cursor is put at the end so that the new characters follow "late"; the "latex" check
    // below depends on it.
    remark->moveCursor(QTextCursor::End);
    QTest::keyClicks(remark, QString(260, u'x'));
    // The text already holds 10 characters, 5 + 1 + 4 with the newline counted. Of the 260 typed,
    // 240 fit and the last 20 are dropped.
    EXPECT_EQ(remark->text().size(), 250);
    EXPECT_TRUE(remark->text().startsWith(QStringLiteral("box 3\nlatex")));
    EXPECT_EQ(w.controller().document().text(QStringLiteral("BZ")), remark->text());
    ui.answerNo(); // the close prompt of the unsaved bill
}

TEST_F(BillFormsTest, MenuEntriesOpenTheOpeningBillWindows)
{
    WindowRegistry windows;
    registerBillWindows(windows);
    // A menu code leads to a window class name, and that name to the registry entry whose factory
    // builds the window. For the partner bill only the registration is checked.
    const MenuItemDef* stock = MenuTree::find(QStringLiteral("ZT_SPKC"));
    const MenuItemDef* partners = MenuTree::find(QStringLiteral("ZT_WLYE"));
    ASSERT_NE(stock, nullptr);
    ASSERT_NE(partners, nullptr);
    EXPECT_TRUE(windows.hasWindow(partners->windowClass));
    const WindowRegistry::Entry* entry = windows.window(stock->windowClass);
    ASSERT_NE(entry, nullptr);

    WindowRequest request;
    request.dm = dm.get();
    request.ui = &ui;
    std::unique_ptr<QWidget> opened(entry->factory(request));
    // The cast gives null if the factory built some other window class.
    auto* w = qobject_cast<TFormQC_KCD*>(opened.get());
    ASSERT_NE(w, nullptr);
    w->resize(1100, 600);
    w->show();
    trigger(w, "tbADD");
    auto* ck = child<QComboBox>(w, "DBLookupComboboxEh_CK");
    ck->setCurrentIndex(0);
    Q_EMIT ck->activated(0);
    typeIntoCell(w->grid(), 0, QStringLiteral("SPBM"), QStringLiteral("G1"));
    typeIntoCell(w->grid(), 0, QStringLiteral("YSBM"), QStringLiteral("01"));
    typeIntoCell(w->grid(), 0, QStringLiteral("CHKH"), QStringLiteral("SN3"));
    typeIntoCell(w->grid(), 0, QStringLiteral("SL"), QStringLiteral("3"));
    trigger(w, "tbSave");
    EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
    // The number is copied out now, because w points into the window that is destroyed below.
    const QString no = w->billNumber();
    EXPECT_EQ(stored(QStringLiteral("select SL from QCKCD_MX")).toInt(), 3);
    // The first window is gone before the second is made, so the bill shown there cannot come from
    // the first one's document.
    opened.reset();

    // Made for a bill number, the window shows that bill.
    request.billNo = no;
    std::unique_ptr<QWidget> again(entry->factory(request));
    auto* loaded = qobject_cast<TFormQC_KCD*>(again.get());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->billNumber(), no);
    EXPECT_EQ(loaded->controller().document().text(QStringLiteral("CKBM")), QStringLiteral("01"));
}

TEST_F(BillFormsTest, GoodsCodeIsLookedUpAndPicked)
{
    TFormQC_KCD w(*dm, ui);
    w.resize(1100, 600);
    w.show();
    trigger(&w, "tbADD");
    DataGrid* grid = w.grid();
    RecordSet& lines = w.controller().document().lines();

    // A bar code finds one goods item: its fields, quantity 1, the purchase price.
    typeIntoCell(grid, 0, QStringLiteral("SPBM"), QStringLiteral("6901"));
    EXPECT_EQ(lines.row(0).text(QStringLiteral("SPBM")), QStringLiteral("G1"));
    EXPECT_EQ(lines.row(0).text(QStringLiteral("SPMC")), QStringLiteral("货G1"));
    EXPECT_EQ(lines.row(0).text(QStringLiteral("JLDW")), QStringLiteral("个"));
    EXPECT_EQ(lines.row(0).decimal(QStringLiteral("SL")).toString(2), QStringLiteral("1.00"));
    EXPECT_EQ(grid->footerText(QStringLiteral("JE")), QStringLiteral("5.50"));

    // Initials matching two items open the match list; the chosen one is taken.
    QStringList shown;
    // Stands in for the match list: the handler gets the matches, marks its choice as the current
    // row and returns true to accept or false to cancel.
    PickerWindows::global().goodsMatches = [&](const PickerContext&, RecordSet& matches) {
        for (int r = 0; r < matches.rowCount(); ++r)
            shown << matches.row(r).text(QStringLiteral("BM"));
        // Rows count from 0, so this takes the second match, G3.
        matches.setCurrentRow(1);
        return true;
    };
    typeIntoCell(grid, 0, QStringLiteral("SPBM"), QStringLiteral("PJ"));
    // The extra parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("G2"), QStringLiteral("G3")}));
    EXPECT_EQ(lines.row(0).text(QStringLiteral("SPBM")), QStringLiteral("G3"));
    // The line held G1 before; the price is replaced along with the code, giving 1 x 3 = 3.00.
    EXPECT_EQ(grid->footerText(QStringLiteral("JE")), QStringLiteral("3.00"));

    // Cancelling the match list leaves the line as it was.
    PickerWindows::global().goodsMatches = [](const PickerContext&, RecordSet&) { return false; };
    typeRefused(grid, 0, QStringLiteral("SPBM"), QStringLiteral("PJ"));
    EXPECT_EQ(lines.row(0).text(QStringLiteral("SPBM")), QStringLiteral("G3"));

    // An unknown code asks whether to add goods; No changes nothing.
    ui.answerNo();
    typeRefused(grid, 0, QStringLiteral("SPBM"), QStringLiteral("NOPE"));
    EXPECT_EQ(ui.lastText(), QStringLiteral("无符合条件的商品,您打算现在添加吗?"));
    EXPECT_EQ(lines.row(0).text(QStringLiteral("SPBM")), QStringLiteral("G3"));
    // "_" and "%" typed are characters, not wildcards: they name no goods.
    for (const QString& wildcard : {QStringLiteral("_"), QStringLiteral("%")}) {
        // Each round expects the same message, so the earlier one is cleared first; otherwise a
        // leftover text could satisfy the check.
        ui.clear();
        ui.answerNo();
        typeRefused(grid, 0, QStringLiteral("SPBM"), wildcard);
        EXPECT_EQ(ui.lastText(), QStringLiteral("无符合条件的商品,您打算现在添加吗?")) << wildcard.toStdString();
    }

    // The column button: every chosen code gets a line of its own.
    PickerWindows::global().goods = [](const PickerContext&, const GoodsRequest&) {
        return std::optional<QStringList>(QStringList{QStringLiteral("G1"), QStringLiteral("G2")});
    };
    // Sent as if the button in the cell had been pressed, without opening an editor.
    Q_EMIT grid->buttonClicked(0, QStringLiteral("SPBM"));
    // The first chosen code replaces G3 in the line clicked and the second gets a new line. At
    // quantity 1 each the total is 5.5 + 2 = 7.50.
    ASSERT_EQ(lines.rowCount(), 2);
    EXPECT_EQ(lines.row(0).text(QStringLiteral("SPBM")), QStringLiteral("G1"));
    EXPECT_EQ(lines.row(1).text(QStringLiteral("SPBM")), QStringLiteral("G2"));
    EXPECT_EQ(grid->footerText(QStringLiteral("JE")), QStringLiteral("7.50"));
}

TEST_F(BillFormsTest, OpeningPartnerBillPostsTheBalance)
{
    TFormQC_WLD w(*dm, ui);
    w.resize(1100, 600);
    w.show();
    trigger(&w, "tbADD");
    DataGrid* grid = w.grid();
    typeIntoCell(grid, 0, QStringLiteral("DWBM"), QStringLiteral("C9"));
    typeIntoCell(grid, 0, QStringLiteral("KXLX"), QStringLiteral("应收账款"));
    typeRefused(grid, 0, QStringLiteral("YJS"), QStringLiteral("12x"));
    // The message names the column by its caption and quotes the refused text.
    EXPECT_EQ(ui.lastText(), QStringLiteral("[应结算金额]的值[12x]不是合法的数字！"));
    typeIntoCell(grid, 0, QStringLiteral("YJS"), QStringLiteral("120"));
    EXPECT_EQ(grid->footerText(QStringLiteral("WJS")), QStringLiteral("120.00"));
    // Approved without pressing tbSave first; the header row read below shows that approving also
    // stores the bill.
    child<QPushButton>(&w, "btOK")->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过成功！"));
    // Approval carries the amount over to the partner's own record.
    EXPECT_EQ(stored(QStringLiteral("select YINSYE from BM_WLDW where BM='C9'")).toInt(), 120);
    EXPECT_EQ(stored(QStringLiteral("select SH from QCWLD_ZB")), QStringLiteral("T"));
}

TEST_F(BillFormsTest, PartnerCodeIsLookedUpAndPicked)
{
    db::Database& d = set->db();
    d.insertRow(QStringLiteral("BM_BM"), {{QStringLiteral("BM"), QStringLiteral("Z9")}, {QStringLiteral("MC"), QStringLiteral("采购部")}});
    // S1 and S2 share the initials GHS, so typing these is ambiguous. They differ in DWLX, which
    // decides the kind of balance: 1 gives 应付账款, 2 gives 应收账款. Only S1 refers to a department, the
    // Z9 inserted above.
    d.insertRow(QStringLiteral("BM_WLDW"), {{QStringLiteral("BM"), QStringLiteral("S1")},
                                            {QStringLiteral("MC"), QStringLiteral("供货商甲")},
                                            {QStringLiteral("JP"), QStringLiteral("GHSJ")},
                                            {QStringLiteral("LLBM"), QStringLiteral("Z9")},
                                            {QStringLiteral("DWLX"), 1}});
    d.insertRow(QStringLiteral("BM_WLDW"), {{QStringLiteral("BM"), QStringLiteral("S2")},
                                            {QStringLiteral("MC"), QStringLiteral("经销商乙")},
                                            {QStringLiteral("JP"), QStringLiteral("GHSY")},
                                            {QStringLiteral("DWLX"), 2}});
    TFormQC_WLD w(*dm, ui);
    w.resize(1100, 600);
    w.show();
    trigger(&w, "tbADD");
    DataGrid* grid = w.grid();
    RecordSet& lines = w.controller().document().lines();
    // Checks code, name and kind of balance together, always on the first line. The names are not
    // ASCII, hence the UTF-8 conversion.
    auto expectLine = [&](const char* bm, const char* mc, const char* kind) {
        EXPECT_EQ(lines.row(0).text(QStringLiteral("DWBM")), QString::fromUtf8(bm));
        EXPECT_EQ(lines.row(0).text(QStringLiteral("DWMC")), QString::fromUtf8(mc));
        EXPECT_EQ(lines.row(0).text(QStringLiteral("KXLX")), QString::fromUtf8(kind));
    };

    // A code: the partner's name; a customer's balance is a receivable.
    typeIntoCell(grid, 0, QStringLiteral("DWBM"), QStringLiteral("C9"));
    expectLine("C9", "客户丙", "应收账款");

    // Initials matching two partners open the match list; the chosen one is taken.
    PickerWindows::global().partnerMatches = [](const PickerContext&, RecordSet& matches) {
        matches.setCurrentRow(matches.rowCount() - 1);
        return true;
    };
    typeIntoCell(grid, 0, QStringLiteral("DWBM"), QStringLiteral("GHS"));
    expectLine("S2", "经销商乙", "应收账款");
    // Cancelled: the line keeps its partner.
    PickerWindows::global().partnerMatches = [](const PickerContext&, RecordSet&) { return false; };
    typeRefused(grid, 0, QStringLiteral("DWBM"), QStringLiteral("GHS"));
    expectLine("S2", "经销商乙", "应收账款");

    // The button: a supplier's balance is a payable, its department comes along.
    PickerWindows::global().partner = [](const PickerContext&, const PartnerRequest& r) {
        // This GHS is the kind of partner the window asks the picker for, not the initials typed
        // earlier.
        EXPECT_EQ(r.kind, QStringLiteral("GHS"));
        // The picker hands back only code and name; the kind of balance and the department checked
        // below are found by the window from the code.
        return std::optional<CodeChoice>(CodeChoice{QStringLiteral("S1"), QStringLiteral("供货商甲")});
    };
    Q_EMIT grid->buttonClicked(0, QStringLiteral("DWBM"));
    expectLine("S1", "供货商甲", "应付账款");
    EXPECT_EQ(lines.row(0).text(QStringLiteral("BMMC")), QStringLiteral("采购部"));

    // An unknown code is refused with a warning and empties the partner.
    typeRefused(grid, 0, QStringLiteral("DWBM"), QStringLiteral("NOPE"));
    EXPECT_EQ(ui.lastText(), QStringLiteral("无符合条件的往来单位！"));
    // This differs from a cancelled match list, which leaves the previous partner in place.
    EXPECT_TRUE(lines.row(0).text(QStringLiteral("DWBM")).isEmpty());
}

} // namespace
