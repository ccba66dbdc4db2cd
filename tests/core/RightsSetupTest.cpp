// The rights setup: the five lists are written in exactly the form the rights
// checks read (quoted keys, "," without spaces, no trailing comma, tree
// order with the checked parents), groups hand their stored lists to their
// employees, and closing the window reloads the operator's rights.
#include "core/LoginState.h"
#include "core/MenuTree.h"
#include "core/Rights.h"
#include "core/RightsSetup.h"
#include "core/db/Database.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

using namespace lc;
using lc::test::AccountSetTest;

namespace {

// Each test starts from one small account set: three warehouses, two departments, three employees
// and the group G1. Employee 0001 begins with no group and no stored lists, so whatever a test
// finds in that row was put there by the test. 0002 and 0003 belong to G1 from the start, which
// the push test counts on.
class RightsSetupTest : public AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // A skip in the base SetUp ends only that function, so control comes back here. Without
        // this return the inserts below would run although the base class has skipped the test.
        if (IsSkipped())
            return;
        // Writes one row of a code table. In this data a parent of "*" goes with level 0, and a
        // child names its parent's code, as 0101 names 01 at level 1.
        auto add = [this](const char* table, const char* code, const char* name, const char* parent, int level) {
            db().insertRow(QLatin1String(table), {{QStringLiteral("BM"), QLatin1String(code)},
                                                  {QStringLiteral("MC"), QString::fromUtf8(name)},
                                                  {QStringLiteral("FL"), QLatin1String(parent)},
                                                  {QStringLiteral("CC"), level},
                                                  {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
        };
        add("BM_CK", "01", "总仓", "*", 0);
        add("BM_CK", "0101", "一号库", "01", 1);
        add("BM_CK", "02", "门店", "*", 0);
        add("BM_BM", "01", "销售部", "*", 0);
        add("BM_BM", "02", "财务部", "*", 0);
        // The bill kinds are those of the dictionary copy (the bill tables carry their BillName).
        addEmployee("0001", "张三", "01", "");
        addEmployee("0002", "李四", "02", "G1");
        addEmployee("0003", "王五", "01", "G1");
        // G1 has one or two keys in each of its five lists, while the employees have none. A list
        // that turns up on an employee can therefore be traced to the group.
        db().insertRow(QStringLiteral("BM_QXZ"), {{QStringLiteral("BM"), QStringLiteral("G1")},
                                                  {QStringLiteral("MC"), QStringLiteral("收银")},
                                                  {QStringLiteral("QY_FLAG"), QStringLiteral("T")},
                                                  {QStringLiteral("QX_CD"), QStringLiteral("'FZ','FZ_XS'")},
                                                  {QStringLiteral("QX_DJ"), QStringLiteral("'XSD1'")},
                                                  {QStringLiteral("QX_CK"), QStringLiteral("'02'")},
                                                  {QStringLiteral("QX_BM"), QStringLiteral("'01'")},
                                                  {QStringLiteral("QX_QT"), QStringLiteral("'SEE_CB'")}});
    }
    // An empty group code means no group. The five rights columns are left out of the insert, and
    // the tests expect them to read back as empty text.
    void addEmployee(const char* code, const char* name, const char* dept, const char* group)
    {
        db().insertRow(QStringLiteral("BM_YG"), {{QStringLiteral("BM"), QLatin1String(code)},
                                                 {QStringLiteral("MC"), QString::fromUtf8(name)},
                                                 {QStringLiteral("SSBM"), QLatin1String(dept)},
                                                 {QStringLiteral("QXZ"), QLatin1String(group)},
                                                 {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    }
    // The column name is put into the statement text because SQL cannot bind a name, while the
    // employee code is bound. A null column and an empty one give the same result, since a null
    // QString and an empty one compare equal.
    QString stored(const char* column, const char* code = "0001")
    {
        return db().scalar(QStringLiteral("select %1 from BM_YG where BM=?").arg(QLatin1String(column)),
                           {QLatin1String(code)})
            .toString();
    }
    // Turns a key into the row index that the editor's setters take. The callers pass the result
    // on unchecked, so a test must ask for a key that the fixture inserted or the page lists;
    // otherwise -1 goes to the editor or into a list index.
    static int row(const QList<RightsCheckRow>& rows, const QString& key)
    {
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].key == key)
                return i;
        return -1;
    }
    // The same lookup for the bill page, whose rows are told apart by kind ("XSD") rather than by
    // a full key ("XSD6").
    static int billRow(const RightsEditor& e, const QString& kind)
    {
        for (int i = 0; i < e.billRows().size(); ++i)
            if (e.billRows()[i].kind == kind)
                return i;
        return -1;
    }
};

TEST_P(RightsSetupTest, TicksAreWrittenByteExactInTreeOrderWithTheirParents)
{
    RightsEditor e(db(), MenuTree::menus());
    ASSERT_TRUE(e.select(QStringLiteral("0001")));
    // The user ticks 账套选项 and 前台销售: a click checks the parent too.
    CheckTree& tree = e.menuTree();
    // The clicks run against the tree order on purpose: QT_XS comes first here, yet the stored
    // list must open with XT and XT_Option.
    tree.click(tree.find(QStringLiteral("QT_XS")), true);
    tree.click(tree.find(QStringLiteral("XT_Option")), true);
    // The action number is counted from 1 and becomes the digit of the key, so 6 on the XSD row is
    // stored as 'XSD6'. Ticking it does not bring in 'XSD1' or any other action.
    e.setBillAction(billRow(e, QStringLiteral("XSD")), 6, true);
    e.setBillAction(billRow(e, QStringLiteral("JZPZ")), 2, true);
    e.setWarehouse(row(e.warehouses(), QStringLiteral("0101")), true);
    e.setWarehouse(row(e.warehouses(), QStringLiteral("01")), true);
    e.setOtherRight(row(e.otherRights(), QStringLiteral("SEE_CB")), true);
    ASSERT_TRUE(e.save());

    EXPECT_EQ(stored("QX_CD"), QStringLiteral("'XT','XT_Option','POS','QT_XS'"));
    EXPECT_EQ(stored("QX_DJ"), QStringLiteral("'XSD6','JZPZ2'"));
    EXPECT_EQ(stored("QX_CK"), QStringLiteral("'01','0101'")); // list order, not click order
    // No department was ticked, so the column stays empty rather than holding a pair of quotes.
    EXPECT_EQ(stored("QX_BM"), QString());
    EXPECT_EQ(stored("QX_QT"), QStringLiteral("'SEE_CB'"));
    EXPECT_EQ(stored("QXZ"), QString());

    // What was written is what the checks read.
    LoginState s;
    // The login must not be "admin", because the administrator passes the checks whatever the
    // lists say and the stored text would go untested.
    s.loginName = QStringLiteral("zs");
    s.operatorCode = QStringLiteral("0001");
    reloadOperatorRights(db(), s);
    EXPECT_TRUE(menuRightHeld(s, QStringLiteral("XT_Option")));
    EXPECT_FALSE(menuRightHeld(s, QStringLiteral("XT_Backup")));
    // checkBillRight returns true when the right is missing, the reverse of menuRightHeld above.
    // 'XSD6' is stored, so OK gives false; 'XSD1' is not, so See gives true.
    EXPECT_FALSE(checkBillRight(s, QStringLiteral("XSD_ZB"), BillAction::OK, nullptr));
    EXPECT_TRUE(checkBillRight(s, QStringLiteral("XSD_ZB"), BillAction::See, nullptr));
    // SEE_CB is the single other right stored. It keeps the cost visible, and with nothing else in
    // the list the bill date stays locked.
    EXPECT_FALSE(s.hideCost);
    EXPECT_TRUE(s.noBillDateChange);
    EXPECT_EQ(parseRightsList(s.warehouseRights, QStringLiteral("仓库")),
              (QStringList{QStringLiteral("01"), QStringLiteral("0101")}));
}

TEST_P(RightsSetupTest, ViewTickCarriesTheSixOtherActionsAndSelectAllCoversEveryPage)
{
    RightsEditor e(db(), MenuTree::menus());
    ASSERT_TRUE(e.select(QStringLiteral("0001")));
    const int xsd = billRow(e, QStringLiteral("XSD"));
    // Action 1 works as a master tick: setting it sets 2 to 7 and clearing it clears them.
    // Clearing another action, such as 3 below, takes out that one key and leaves the view right
    // standing.
    e.setBillAction(xsd, 1, true);
    EXPECT_EQ(e.lists().bills, QStringLiteral("'XSD1','XSD2','XSD3','XSD4','XSD5','XSD6','XSD7'"));
    e.setBillAction(xsd, 3, false);
    EXPECT_EQ(e.lists().bills, QStringLiteral("'XSD1','XSD2','XSD4','XSD5','XSD6','XSD7'"));
    e.setBillAction(xsd, 1, false);
    EXPECT_EQ(e.lists().bills, QString());

    e.setAll(RightsEditor::Page::Menus, true);
    e.setAll(RightsEditor::Page::Departments, true);
    const RightsLists l = e.lists();
    // The first and last keys are pinned to show that the whole tree is written from top to
    // bottom, ending with the front desk items.
    EXPECT_TRUE(l.menus.startsWith(QStringLiteral("'XT','XT_Option',")));
    EXPECT_TRUE(l.menus.endsWith(QStringLiteral("'QT_SCXZ','QT_CSPZ'")));
    EXPECT_FALSE(l.menus.contains(QStringLiteral("''"))); // no separator became a key
    EXPECT_FALSE(l.menus.contains(u' '));
    EXPECT_EQ(l.departments, QStringLiteral("'01','02'"));
    // Every menu item (below the top) is in the tree exactly once.
    EXPECT_EQ(parseRightsList(l.menus, QStringLiteral("菜单")).size(),
              MenuTree::items().size() + MenuTree::menus().size() + 9);
}

TEST_P(RightsSetupTest, CaptionsLoseTheirAcceleratorAndHiddenItemsStayOut)
{
    EXPECT_EQ(rightsTreeCaption(QStringLiteral("打印(&P)")), QStringLiteral("打印"));
    // A marker in front of the text is kept; just the one that follows the caption is cut off.
    EXPECT_EQ(rightsTreeCaption(QStringLiteral("(&X)系统")), QStringLiteral("(&X)系统"));
    EXPECT_EQ(rightsTreeCaption(QStringLiteral("权限设置")), QStringLiteral("权限设置"));

    CheckTree tree;
    // The callback decides which menu items enter the tree. Returning false for KC_DRQR leaves it
    // out altogether, so find reports -1 instead of an unticked node.
    buildMenuRightsTree(tree, MenuTree::menus(),
                        [](const MenuItemDef& d) { return d.name != QLatin1String("KC_DRQR"); });
    EXPECT_EQ(tree.find(QStringLiteral("KC_DRQR")), -1);
    const int xt = tree.find(QStringLiteral("XT"));
    ASSERT_GE(xt, 0);
    EXPECT_EQ(tree.caption(xt), QStringLiteral("系统维护"));
    EXPECT_EQ(tree.parent(tree.find(QStringLiteral("ZT_SPKC"))), tree.find(QStringLiteral("XT_QCJZ")));
    const int pos = tree.find(FrontDeskNode);
    // The front desk node and these eight children make up the 9 that the select-all test adds to
    // the number of menus and items.
    EXPECT_EQ(tree.children(pos).size(), 8);
}

TEST_P(RightsSetupTest, StoredListsFillThePagesAndNothingSelectedWritesNothing)
{
    // XT_Option is stored without its parent XT, and XSD10 shares its first four characters with
    // the real key XSD1. Loading must neither add the parent nor take the longer key for the
    // shorter one.
    db().exec(QStringLiteral("update BM_YG set QX_CD=?, QX_DJ=?, QX_QT=? where BM='0001'"),
              {QStringLiteral("'ZL','ZL_BM','XT_Option'"), QStringLiteral("'RKD5','XSD10'"),
               QStringLiteral("'SEE_ALL_DJ'")});
    RightsEditor e(db(), MenuTree::menus());
    EXPECT_FALSE(e.save()); // no node selected
    // An empty key is what the "all employees" root of the tree carries. Selecting it fails and
    // leaves nothing to save, so the next save fails as well.
    EXPECT_FALSE(e.select(QString()));
    EXPECT_FALSE(e.save());
    ASSERT_TRUE(e.select(QStringLiteral("0001")));
    EXPECT_TRUE(e.menuTree().isChecked(e.menuTree().find(QStringLiteral("ZL_BM"))));
    // Loading ticks exactly the stored keys. Checking the parent belongs to a click, not to
    // reading a list.
    EXPECT_FALSE(e.menuTree().isChecked(e.menuTree().find(QStringLiteral("XT"))));
    const BillRightsRow& rkd = e.billRows()[billRow(e, QStringLiteral("RKD"))];
    // The actions array counts from 0 while the keys count from 1, so 'RKD5' sits at index 4.
    EXPECT_TRUE(rkd.actions[4]);
    EXPECT_FALSE(rkd.actions[0]);
    // 'XSD10' does not hold XSD1.
    EXPECT_FALSE(e.billRows()[billRow(e, QStringLiteral("XSD"))].actions[0]);
    EXPECT_TRUE(e.otherRights()[row(e.otherRights(), QStringLiteral("SEE_ALL_DJ"))].checked);
    // Saving rewrites the lists in the tree's order (parents only as ticked).
    ASSERT_TRUE(e.save());
    EXPECT_EQ(stored("QX_CD"), QStringLiteral("'XT_Option','ZL','ZL_BM'"));
    // 'XSD10' is gone after the save. XSD has a row on the page but no tick for 10, so the key is
    // not carried over as those of the unlisted kinds in the next test are.
    EXPECT_EQ(stored("QX_DJ"), QStringLiteral("'RKD5'"));
}

TEST_P(RightsSetupTest, KeysNoPageShowsSurviveASave)
{
    // Rights of bill kinds whose tables this set lacks (HHD, XXD), of menu
    // items and other rights it does not list and of a warehouse no longer
    // listed: the window shows none of them, so a save keeps them.
    const RightsLists original{
        QStringLiteral("'HIDDEN_MENU','XT','XT_Option','LATER_MENU'"),
        QStringLiteral("'HHD1','HHD2','RKD1','RKD5','XXD3','XSD1','XSD2','XSD3','XSD4','XSD5','XSD6','XSD7','QCKCD1'"),
        QStringLiteral("'01','99'"),
        QStringLiteral("'02'"),
        QStringLiteral("'SEE_CB','LATER_RIGHT'")};
    // The lists are already in the order the editor writes, with the unlisted keys among them.
    // That is why an untouched load and save can be compared for full equality.
    db().updateRows(QStringLiteral("BM_YG"),
                    {{QStringLiteral("QX_CD"), original.menus},
                     {QStringLiteral("QX_DJ"), original.bills},
                     {QStringLiteral("QX_CK"), original.warehouses},
                     {QStringLiteral("QX_BM"), original.departments},
                     {QStringLiteral("QX_QT"), original.others}},
                    {{QStringLiteral("BM"), QStringLiteral("0001")}});
    RightsEditor e(db(), MenuTree::menus());
    ASSERT_TRUE(e.select(QStringLiteral("0001")));
    EXPECT_EQ(e.lists(), original);
    ASSERT_TRUE(e.save());
    EXPECT_EQ(readRightsLists(db(), RightsHolder::Employee, QStringLiteral("0001")), original);

    // Changing what the pages show leaves the rest where it stood.
    e.setBillAction(billRow(e, QStringLiteral("XSD")), 1, false);
    // Clearing action 1 takes the rest of the row with it: XSD1 to XSD7 go in the call above, RKD1
    // and RKD5 here. What remains is HHD1, HHD2, XXD3 and QCKCD1 in their old order.
    e.setBillAction(billRow(e, QStringLiteral("RKD")), 1, false);
    e.setWarehouse(row(e.warehouses(), QStringLiteral("01")), false);
    // Clearing the whole page reaches the rights it lists, so SEE_CB goes and LATER_RIGHT stays.
    e.setAll(RightsEditor::Page::Others, false);
    ASSERT_TRUE(e.save());
    EXPECT_EQ(stored("QX_DJ"), QStringLiteral("'HHD1','HHD2','XXD3','QCKCD1'"));
    EXPECT_EQ(stored("QX_CK"), QStringLiteral("'99'"));
    EXPECT_EQ(stored("QX_QT"), QStringLiteral("'LATER_RIGHT'"));
    EXPECT_EQ(stored("QX_CD"), original.menus);
    // A group's lists bring their hidden keys with them.
    ASSERT_TRUE(e.chooseGroup(QStringLiteral("G1")));
    // The unlisted keys kept for the employee, such as HHD1, must give way to the group's list. If
    // they survived the choice, the employee would hold more than the group grants.
    EXPECT_EQ(e.lists().bills, QStringLiteral("'XSD1'"));
}

TEST_P(RightsSetupTest, GroupsGiveTheirListsToEmployees)
{
    RightsEditor e(db(), MenuTree::menus());
    ASSERT_TRUE(e.select(QStringLiteral("0001")));
    // Choosing a group fills the pages but writes nothing until saved.
    ASSERT_TRUE(e.chooseGroup(QStringLiteral("G1")));
    EXPECT_EQ(e.lists().menus, QStringLiteral("'FZ','FZ_XS'"));
    // An unknown group is refused, and the employee's row is still empty because choosing does not
    // write.
    EXPECT_FALSE(e.chooseGroup(QStringLiteral("NONE")));
    EXPECT_EQ(stored("QX_CD"), QString());
    // Moving to another employee and back drops the unsaved choice: the group code is read from
    // the row again and is empty.
    e.select(QStringLiteral("0002"));
    ASSERT_TRUE(e.select(QStringLiteral("0001")));
    EXPECT_EQ(e.groupCode(), QString());
    ASSERT_TRUE(e.chooseGroup(QStringLiteral("G1")));
    ASSERT_TRUE(e.save());
    EXPECT_EQ(stored("QXZ"), QStringLiteral("G1"));
    EXPECT_EQ(stored("QX_CK"), QStringLiteral("'02'"));

    // Pushing a group uses its stored lists, not the unsaved pages.
    e.setHolder(RightsHolder::Group);
    ASSERT_TRUE(e.select(QStringLiteral("G1")));
    e.setAll(RightsEditor::Page::Others, true);
    // The count is 3 because the save above made 0001 a member of G1, next to 0002 and 0003 from
    // the fixture.
    EXPECT_EQ(pushGroupRights(db(), QStringLiteral("G1")), 3);
    for (const char* code : {"0001", "0002", "0003"}) {
        EXPECT_EQ(stored("QX_QT", code), QStringLiteral("'SEE_CB'")) << code;
        EXPECT_EQ(stored("QX_BM", code), QStringLiteral("'01'")) << code;
    }
    EXPECT_EQ(pushGroupRights(db(), QStringLiteral("NONE")), 0);
    // The group's own save writes BM_QXZ.
    ASSERT_TRUE(e.save());
    // The ticks set before the push are still pending in the editor, and this save is what stores
    // them. The list then starts in page order, with SEE_CB before SEE_ALL_DJ.
    EXPECT_TRUE(db().scalar(QStringLiteral("select QX_QT from BM_QXZ where BM='G1'"))
                    .toString()
                    .startsWith(QStringLiteral("'SEE_CB','SEE_ALL_DJ',")));
}

TEST_P(RightsSetupTest, TreesAndGroupChoices)
{
    const QList<RightsTreeNode> roots = employeeRightsTree(db());
    ASSERT_EQ(roots.size(), 3);
    EXPECT_EQ(roots[0].caption, QStringLiteral("全体员工"));
    EXPECT_TRUE(roots[0].key.isEmpty());
    // The first root holds all three employees whatever their department. They appear again under
    // their own department, so 0001 and 0003 are also found below the second root.
    EXPECT_EQ(roots[0].children.size(), 3);
    EXPECT_EQ(roots[1].caption, QStringLiteral("销售部"));
    ASSERT_EQ(roots[1].children.size(), 2);
    EXPECT_EQ(roots[1].children[0].caption, QStringLiteral("0001.张三"));
    EXPECT_EQ(roots[1].children[0].key, QStringLiteral("0001"));

    // A disabled group can still be edited but no longer chosen. The tree therefore has two
    // entries, while the choices are G1 and, last, the "no group" entry with its empty code.
    db().insertRow(QStringLiteral("BM_QXZ"), {{QStringLiteral("BM"), QStringLiteral("G2")},
                                              {QStringLiteral("MC"), QStringLiteral("停用组")},
                                              {QStringLiteral("QY_FLAG"), QStringLiteral("F")}});
    EXPECT_EQ(groupRightsTree(db()).size(), 2);
    const QList<RightsGroupChoice> choices = rightsGroupChoices(db());
    ASSERT_EQ(choices.size(), 2);
    EXPECT_EQ(choices[0].code, QStringLiteral("G1"));
    EXPECT_EQ(choices[1].caption, NoRightsGroupCaption);
    EXPECT_TRUE(choices[1].code.isEmpty());
}

// Value-parameterised tests do not run until their suite is instantiated, so a new TEST_P of this
// fixture needs no line of its own here.
LC_INSTANTIATE_DB_TESTS(RightsSetupTest);

TEST(RightsListTest, JoinQuotesAndDoublesQuotes)
{
    // An empty list joins to empty text, not to '' in quotes, which would read as one key without
    // characters.
    EXPECT_EQ(joinRightsList({}), QString());
    EXPECT_EQ(joinRightsList({QStringLiteral("A")}), QStringLiteral("'A'"));
    EXPECT_EQ(joinRightsList({QStringLiteral("A"), QStringLiteral("O'B")}), QStringLiteral("'A','O''B'"));
}

} // namespace
