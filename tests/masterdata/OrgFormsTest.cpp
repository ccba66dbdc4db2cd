// The warehouse, department, position and commission-band windows driven as
// a user would, offscreen: a row added through each window is found in the
// database; the tree windows list the children of the chosen node.
#include "core/DataModule.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "core/forms/CategoryTree.h"
#include "core/forms/DataGrid.h"
#include "masterdata/CategoryCodeList.h"
#include "masterdata/forms/ListWindowParts.h"
#include "masterdata/forms/OrgForms.h"
#include "masterdata/forms/ZL_JSFSForm.h"
#include "core/Pickers.h"
#include "masterdata/SettlementMethods.h"
#include "masterdata/PlainPickers.h"
#include <QComboBox>
#include "support/GridInput.h"
#include "support/WindowFixture.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHome.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace lc;
using lc::test::ScriptedInteraction;
using lc::test::trigger;
using lc::test::typeIntoCell;

namespace {

// Fixture for the window tests. dm, ui and set come from the base class: dm is what the windows
// work on, ui answers their questions and records their messages, and set gives direct access to
// the database for checking results.
class OrgFormsTest : public test::WindowTest {
protected:
    void SetUp() override
    {
        // set is a base-class member, so the base setup has to run before the deletes below use
        // it.
        test::WindowTest::SetUp();
        // The tests expect fixed codes such as "01" or "1" and type into row 0, so rows left in
        // these four tables would shift both.
        for (const char* t : {"BM_CK", "BM_BM", "BM_ZW", "BM_TCBL"})
            set->db().exec(QStringLiteral("delete from ") + QString::fromLatin1(t));
    }
    // Reads a value back from the database and not from the window, so a passing check shows that
    // the save reached the table.
    QString stored(const QString& sql) { return set->db().scalar(sql).toString(); }

};

} // namespace

// Goes through the warehouse window with a node selected in its tree, then the department window
// with no selection made. The inner block destroys the first window before the second one is
// built, though both share dm and ui.
TEST_F(OrgFormsTest, WarehouseAndDepartmentAddedUnderANode)
{
    {
        TFormZL_CK form(*dm, ui);
        form.show();
        // Stops the test if the window does not appear, since the clicks and cell editing below
        // need a window on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        EXPECT_EQ(form.windowTitle(), QStringLiteral("仓库(门店)资料"));
        // An empty table first gets "01" 第一类, shown under the root.
        EXPECT_EQ(stored(QStringLiteral("select MC from BM_CK where BM='01'")), QStringLiteral("第一类"));
        CategoryTreeView* tree = form.tree();
        QTreeWidgetItem* node = tree->findNode(QStringLiteral("01"));
        ASSERT_NE(node, nullptr);
        // The selected node becomes the parent of the next inserted row. With "01" selected, the
        // new code is the parent's code plus a two-digit serial: "01" + "01" = "0101".
        tree->setCurrentItem(node);
        form.navigator()->insertButton()->click();
        // Inserting makes the new row current, so its index is read here and used for typing into
        // the same row.
        const int row = form.list().records().currentRow();
        EXPECT_EQ(form.list().records().row(row).text(QStringLiteral("BM")), QStringLiteral("0101"));
        typeIntoCell(form.grid(), row, QStringLiteral("MC"), QStringLiteral("总店柜台"));
        typeIntoCell(form.grid(), row, QStringLiteral("DZ"), QStringLiteral("解放路158号"));
        trigger(&form, "tbSave");
        EXPECT_TRUE(ui.showed(QStringLiteral("保存成功！")));
        // A child row is tied to its parent by FL, which holds the parent's code, and by CC, its
        // depth. For "0101" that is FL "01" and CC 1, filled in without being typed.
        EXPECT_EQ(stored(QStringLiteral("select MC from BM_CK where BM='0101' and FL='01' and CC=1")),
                  QStringLiteral("总店柜台"));
        // The saved child is in the tree; its parent cannot go now.
        EXPECT_NE(tree->findNode(QStringLiteral("0101")), nullptr);
        // Going back to the root lists the top level again, so the delete button acts on "01",
        // which now has the saved child "0101".
        tree->setCurrentItem(tree->rootNode());
        // The success message of the save is still recorded; without clearing it the comparison
        // with a one-entry list would fail.
        ui.clear();
        form.navigator()->deleteButton()->click();
        EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("请先删除该仓库的下级仓库！")});
    }
    // The department table was emptied too, so opening the window creates its "01" first. That is
    // why the row inserted below at the top level gets "02".
    TFormZL_BM form(*dm, ui);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.navigator()->insertButton()->click();
    const int row = form.list().records().currentRow();
    EXPECT_EQ(form.list().records().row(row).text(QStringLiteral("BM")), QStringLiteral("02"));
    typeIntoCell(form.grid(), row, QStringLiteral("MC"), QStringLiteral("售后部"));
    trigger(&form, "tbSave");
    // Top-level rows carry "*" in FL in place of a parent code.
    EXPECT_EQ(stored(QStringLiteral("select MC from BM_BM where BM='02' and FL='*'")), QStringLiteral("售后部"));
    // An unsaved row asks before the window closes.
    form.navigator()->insertButton()->click();
    // The answer must be set before close() is called, because the question is raised and answered
    // inside that call. After a No, close() returns false and the window stays open.
    ui.answerNo();
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(ui.showed(QStringLiteral("数据没有保存，您确信要退出吗")));
}

// Positions and commission bands are flat lists without a tree, so no parent is chosen before a
// row is inserted.
TEST_F(OrgFormsTest, PositionAndCommissionBandAddedThroughTheirDialogs)
{
    {
        TFormZL_ZW form(*dm, ui);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        EXPECT_EQ(form.windowTitle(), QStringLiteral("职务资料"));
        form.navigator()->insertButton()->click();
        typeIntoCell(form.grid(), 0, QStringLiteral("MC"), QStringLiteral("店长"));
        trigger(&form, "tbSave");
        // Neither BM nor QY_FLAG was typed: the code "01" and the flag "T" are set when the row is
        // added.
        EXPECT_EQ(stored(QStringLiteral("select MC from BM_ZW where BM='01' and QY_FLAG='T'")), QStringLiteral("店长"));
    }
    TFormZL_TCBL form(*dm, ui);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("提成比例"));
    form.navigator()->insertButton()->click();
    typeIntoCell(form.grid(), 0, QStringLiteral("MC"), QStringLiteral("一档"));
    // XX is the upper end of the margin range and 0 leaves it open, so with SX 1000 this band
    // covers margins from 1000 upwards.
    typeIntoCell(form.grid(), 0, QStringLiteral("XX"), QStringLiteral("0"));
    typeIntoCell(form.grid(), 0, QStringLiteral("SX"), QStringLiteral("1000"));
    // The percent is edited in an up-down box: typed 2.5, one step up.
    {
        // The column is looked up by field name, so the test does not depend on the column order
        // of the grid.
        const QModelIndex bl = form.grid()->view()->model()->index(0, form.grid()->columnOf(QStringLiteral("BL")));
        form.grid()->view()->setCurrentIndex(bl);
        form.grid()->view()->edit(bl);
        // While a cell is being edited, indexWidget() returns its editor. The cast gives null if
        // that is not a spin box, hence the assertion before it is used.
        auto* spin = qobject_cast<QDoubleSpinBox*>(form.grid()->view()->indexWidget(bl));
        ASSERT_NE(spin, nullptr);
        EXPECT_EQ(spin->buttonSymbols(), QAbstractSpinBox::UpDownArrows);
        // Selecting the old content makes the typed text replace it instead of being inserted into
        // it.
        spin->selectAll();
        QTest::keyClicks(spin, QStringLiteral("2.5"));
        // One step adds 1 to the typed value: 2.5 becomes 3.5, the number expected in the database
        // below.
        spin->stepUp();
        // The number is still in the open editor at this point; it has to be committed to the row
        // before the save.
        ASSERT_TRUE(form.grid()->commitEditor());
    }
    trigger(&form, "tbSave");
    EXPECT_EQ(stored(QStringLiteral("select MC from BM_TCBL where BM='1'")), QStringLiteral("一档"));
    EXPECT_EQ(set->db().scalar(QStringLiteral("select BL from BM_TCBL where BM='1'")).toDouble(), 3.5);
    // The stored number and the displayed text differ: 3.5 in the table is shown with two decimals
    // as "3.50".
    EXPECT_EQ(form.grid()->view()->model()->index(0, form.grid()->columnOf(QStringLiteral("BL"))).data().toString(),
              QStringLiteral("3.50"));
}

// --- settlement methods and the pinyin table ------------------------------------------------

namespace {

// The plain account list: takes the row whose BM is `wanted`.
class CodeChooser final : public ListChooser {
public:
    // Returns the index of the first matching row as a one-element list, or no value when nothing
    // matches, which stands for a picker left without a choice.
    std::optional<QList<int>> choose(const PickerContext&, const ListPick& pick) override
    {
        // The null check sits in the loop condition, so a pick without rows skips the loop and
        // ends in "no choice".
        for (int i = 0; pick.rows && i < pick.rows->rowCount(); ++i) {
            if (pick.rows->row(i).text(QStringLiteral("BM")) == wanted)
                return QList<int>{i};
        }
        return std::nullopt;
    }
    // Read at the moment a list is offered, so a test can set it after the chooser is installed.
    QString wanted;
};

// Installs the plain pickers with the chooser as their list for the life of
// a test.
struct ChooserInstalled {
    // The global pickers are copied in the initialiser, before the body changes them.
    explicit ChooserInstalled(ListChooser& c) : saved(PickerWindows::global())
    {
        installPlainPickers(PickerWindows::global());
        // Keeps only the address, so the chooser must outlive this object. It is set after
        // installPlainPickers() so that this entry is the one that stands.
        PickerWindows::global().listChooser = &c;
    }
    ~ChooserInstalled()
    {
        PickerWindows::global() = saved;
        // Applied after the restore, so no list chooser stays installed whatever the saved copy
        // held.
        PickerWindows::global().listChooser = nullptr;
    }
    PickerWindows saved;
};

} // namespace

// Fills a settlement method from three sources: typed text, a combo box, and an account taken from
// the picker by double-click.
TEST_F(OrgFormsTest, MethodAddedWithItsTypeAndAPickedAccount)
{
    set->db().exec(QStringLiteral("delete from BM_KM"));
    set->db().insertRow(QStringLiteral("BM_KM"), {{QStringLiteral("ID"), QStringLiteral("1002")},
                                                  {QStringLiteral("BM"), QStringLiteral("1002")},
                                                  {QStringLiteral("MC"), QStringLiteral("银行存款")},
                                                  {QStringLiteral("QC"), QStringLiteral("银行存款")},
                                                  {QStringLiteral("FL"), QStringLiteral("1")},
                                                  {QStringLiteral("CC"), 0},
                                                  {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    CodeChooser chooser;
    // Declared after the chooser and therefore destroyed before it, so the global pointer is
    // cleared while the chooser still exists.
    const ChooserInstalled installed(chooser);
    // SetUp does not empty this table. The test needs it empty for the row count of 1 and the code
    // "1".
    set->db().exec(QStringLiteral("delete from BM_JSFS"));
    TFormZL_JSFS form(*dm, ui);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("结算方式"));
    form.navigator()->insertButton()->click();
    ASSERT_EQ(form.list().records().rowCount(), 1);
    typeIntoCell(form.grid(), 0, QStringLiteral("MC"), QStringLiteral("银联刷卡"));

    // The type from its pick list.
    QTableView* view = form.grid()->view();
    const QModelIndex type = view->model()->index(0, form.grid()->columnOf(QStringLiteral("LX")));
    view->setCurrentIndex(type);
    view->edit(type);
    auto* box = qobject_cast<QComboBox*>(view->indexWidget(type));
    ASSERT_NE(box, nullptr);
    box->setCurrentText(QStringLiteral("1"));
    ASSERT_TRUE(form.grid()->commitEditor());
    // LXMC was not edited; its text follows from the committed LX, where "1" reads 存款.
    const QModelIndex typeName = view->model()->index(0, form.grid()->columnOf(QStringLiteral("LXMC")));
    EXPECT_EQ(typeName.data().toString(), QStringLiteral("存款"));

    // Double-click: the account picker.
    chooser.wanted = QStringLiteral("1002");
    // visualRect() gives viewport coordinates, so the mouse events go to viewport() and not to the
    // view itself.
    const QRect cell = view->visualRect(typeName);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    trigger(&form, "tbSave");
    EXPECT_TRUE(ui.showed(QStringLiteral("保存成功！")));
    // Joining the columns with || checks six values at once, and a NULL in one of them would make
    // the whole result NULL. The single picked account "1002" fills KMBM, KMQC and also KM1BM.
    EXPECT_EQ(stored(QStringLiteral("select MC||'/'||LX||'/'||KMBM||'/'||KMQC||'/'||KM1BM||'/'||QY_FLAG from BM_JSFS where BM='1'")),
              QStringLiteral("银联刷卡/1/1002/银行存款/1002/T"));

    // Unsaved rows: the close question, No keeps the window.
    form.navigator()->insertButton()->click();
    ui.answerNo();
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(ui.showed(QStringLiteral("数据还没有保存，您确信要退出吗？")));
}

TEST_F(OrgFormsTest, PinyinCharacterAddedThroughItsDialog)
{
    // SetUp leaves this table alone; emptied here, the inserted character is row 0.
    set->db().exec(QStringLiteral("delete from GG_HZ"));
    TFormZL_PY form(*dm, ui);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("拼音首字"));
    form.navigator()->insertButton()->click();
    typeIntoCell(form.grid(), 0, QStringLiteral("HZ"), QStringLiteral("丂"));
    typeIntoCell(form.grid(), 0, QStringLiteral("SZM"), QStringLiteral("k"));
    trigger(&form, "tbSave");
    // The initial was typed as "k" and is stored as "K", so it is turned into upper case on the
    // way.
    EXPECT_EQ(stored(QStringLiteral("select SZM from GG_HZ where HZ='丂'")), QStringLiteral("K"));
}
