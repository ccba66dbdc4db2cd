// The category tree of the list windows over a real account set: the first
// category of an empty table, children read once when a node is opened and
// again on a forced reload, the nodes of uncategorised records and the
// command nodes, and the signals a window listens to.
#include "core/CodeTree.h"
#include "core/db/Database.h"
#include "masterdata/forms/CategoryTreeLoads.h"
#include "support/TestDatabase.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "support/TestHelpers.h"

using namespace lc;

namespace {

// Loads a CategoryTreeView from rows written to the database and checks the captions, node data
// and signals that result. The fixture empties the tables and shows the tree, and a test then
// inserts its rows, calls a load function and clicks nodes through the viewport. What a click
// reads from the database shows up as child nodes, and what it means to a window shows up in the
// signal spies. Nodes are looked up again with findNode after a full load, because a load rebuilds
// the tree.
QStringList captions(const QTreeWidgetItem* parent)
{
    QStringList out;
    for (int i = 0; i < parent->childCount(); ++i)
        out << parent->child(i)->text(0);
    return out;
}

// Top-level items have no parent item that captions() could take, so they are read from the
// widget. The command nodes sit at this level, beside the root.
QStringList topCaptions(const QTreeWidget& tree)
{
    QStringList out;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        out << tree.topLevelItem(i)->text(0);
    return out;
}

class CategoryTreeTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // A skip raised in the base SetUp only leaves that function, so it has to be asked for
        // here before the database is touched.
        if (IsSkipped())
            return;
        // The tests compare whole caption lists and row counts, so a row left in one of these
        // category or record tables would show up as an extra node.
        for (const char* t : {"BM_SPLB", "BM_SP", "BM_DWLB", "BM_WLDW"})
            db().exec(QStringLiteral("delete from ") + QString::fromLatin1(t));
        tree.resize(260, 400);
        tree.show();
        // Clicks are aimed at item rectangles, which need a shown and laid out tree. A failure
        // here ends SetUp and the test body is not run.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    }
    // The argument fl is the code of the parent category, or "*" for a top one. The flag "T" means
    // in use and "F" out of use.
    void category(const QString& bm, const QString& mc, const QString& fl, const char* flag = "T")
    {
        db().insertRow(QStringLiteral("BM_SPLB"), {{QStringLiteral("BM"), bm},
                                                   {QStringLiteral("MC"), mc},
                                                   {QStringLiteral("FL"), fl},
                                                   {QStringLiteral("QY_FLAG"), QString::fromLatin1(flag)}});
    }
    // Sends a real mouse event, so selection and click signals arise as they do for a user. The
    // item's parents must be open, since a hidden item has no rectangle to aim at. The assertion
    // leaves this helper only: a null item fails the test, but the caller goes on.
    void click(QTreeWidgetItem* item)
    {
        ASSERT_NE(item, nullptr);
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(item).center());
    }
    CategoryTreeView tree;
};

TEST_P(CategoryTreeTest, AnEmptyTableGetsItsFirstCategoryAndTheRootEndsCurrent)
{
    // The spy is set up before the load so that a signal sent during the rebuild would be counted.
    QSignalSpy changes(&tree, &CategoryTreeView::datumChanged);
    QList<bool> loadingSeen;
    // Listens to the widget's own signal, which does fire during a rebuild, and notes the loading
    // mark at that moment. Asking after the load would be too late, as the mark is cleared by
    // then.
    QObject::connect(&tree, &QTreeWidget::currentItemChanged, &tree, [&] { loadingSeen << tree.isLoading(); });

    loadCategoryTree(tree, db(), QStringLiteral("商品类别"), 1, QStringLiteral("BM_SPLB"));
    EXPECT_EQ(topCaptions(tree), (QStringList{"商品类别", "新增类别", "刷新列表"}));
    QTreeWidgetItem* root = tree.rootNode();
    ASSERT_NE(root, nullptr);
    // The mode 1 root carries "%", the datum that puts no limit on the records.
    EXPECT_EQ(CategoryTreeView::datum(root), QStringLiteral("%"));
    EXPECT_EQ(captions(root), QStringList{"01.第一类"});
    EXPECT_TRUE(root->isExpanded());
    EXPECT_EQ(tree.currentItem(), root);
    // The first category is a stored row, not just a node: "*" in FL makes it a top category.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from BM_SPLB where BM='01' and FL='*'")).toInt(), 1);

    // The rebuild's own selection changes are marked and not passed on.
    ASSERT_FALSE(loadingSeen.isEmpty());
    // The check before this one ensures that the list holds something; on an empty list this one
    // would pass without proving anything.
    EXPECT_FALSE(loadingSeen.contains(false));
    EXPECT_FALSE(tree.isLoading());
    EXPECT_EQ(changes.size(), 0);

    // Loading again writes nothing more; mode 0 roots carry "*".
    loadCategoryTree(tree, db(), QStringLiteral("全部"), 0, QStringLiteral("BM_SPLB"));
    EXPECT_EQ(topCaptions(tree), QStringList{"全部"});
    EXPECT_EQ(tree.currentDatum(), QStringLiteral("*"));
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from BM_SPLB")).toInt(), 1);

    // The last two arguments are the partner kind and the mode. A first partner category starts
    // with its kind, so kind 1 gives 101 where the goods table gives 01.
    loadPartnerCategoryTree(tree, db(), QStringLiteral("供货商"), 1, 1);
    EXPECT_EQ(captions(tree.rootNode()), QStringList{"101.第一类"});
}

TEST_P(CategoryTreeTest, ChildrenAreReadOnceAndAgainOnAForcedReload)
{
    category("01", "手机", "*");
    category("02", "配件", "*", "F");
    category("0101", "华为", "01");
    category("0102", "停用", "01", "F");
    // With this row the tree has three levels in use: 01, 0101 and 010101. The categories flagged
    // "F" at the first and second level show where a mode filters.
    category("010101", "Mate", "0101");
    loadCategoryTree(tree, db(), QStringLiteral("商品类别"), 2, QStringLiteral("BM_SPLB"));
    QTreeWidgetItem* phones = tree.findNode(QStringLiteral("01"));
    ASSERT_NE(phones, nullptr);
    EXPECT_EQ(captions(tree.rootNode()), QStringList{"01.手机"}); // 02 is not in use
    EXPECT_FALSE(CategoryTreeView::childrenLoaded(phones));
    // The children have not been read, so the tree cannot know yet whether there are any. The
    // arrow is forced on so that the node can be opened to find out.
    EXPECT_EQ(phones->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);

    // Created after the load, so the count below belongs to the clicks alone.
    QSignalSpy changes(&tree, &CategoryTreeView::datumChanged);
    click(phones);
    EXPECT_EQ(captions(phones), QStringList{"0101.华为"});
    EXPECT_TRUE(phones->isExpanded());
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0][0].toString(), QStringLiteral("01"));

    // Written behind the tree's back: the new row tells a kept list of children from a fresh read.
    category("0103", "小米", "01");
    click(phones);
    EXPECT_EQ(captions(phones), QStringList{"0101.华为"}); // read once
    // No node is passed, because the function works on the current item, which the click left at
    // 01. With Once it finds the children already read and leaves them.
    expandCategoryNode(NodeLoad::Once, tree, db(), QStringLiteral("BM_SPLB"), 2);
    EXPECT_EQ(phones->childCount(), 1);
    // Reload replaces the children instead of adding to them: 0101 appears once although it was
    // there before.
    expandCategoryNode(NodeLoad::Reload, tree, db(), QStringLiteral("BM_SPLB"), 2);
    EXPECT_EQ(captions(phones), (QStringList{"0101.华为", "0103.小米"}));

    // Opening a node by its arrow (or the keyboard) reads it too.
    QTreeWidgetItem* huawei = tree.findNode(QStringLiteral("0101"));
    ASSERT_NE(huawei, nullptr);
    huawei->setExpanded(true);
    EXPECT_EQ(captions(huawei), QStringList{"010101.Mate"});
    QTreeWidgetItem* mate = huawei->child(0);
    // Mate has no rows below it. Opening it still marks it as read, and the indicator policy
    // changes so that the arrow goes away.
    mate->setExpanded(true);
    EXPECT_TRUE(CategoryTreeView::childrenLoaded(mate));
    EXPECT_EQ(mate->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);

    // Mode 0 shows the categories out of use; mode 3 lists those in use flat.
    loadCategoryTree(tree, db(), QStringLiteral("全部"), 0, QStringLiteral("BM_SPLB"));
    EXPECT_EQ(captions(tree.rootNode()), (QStringList{"01.手机", "02.配件"}));
    // expandCategoryNode takes the current item, and after the load that is not the node wanted
    // here.
    tree.setCurrentItem(tree.findNode(QStringLiteral("01")));
    expandCategoryNode(NodeLoad::Once, tree, db(), QStringLiteral("BM_SPLB"), 0);
    EXPECT_EQ(captions(tree.findNode(QStringLiteral("01"))),
              (QStringList{"0101.华为", "0102.停用", "0103.小米"}));
    loadCategoryTree(tree, db(), QStringLiteral("全部"), 3, QStringLiteral("BM_SPLB"));
    // The flat list is in code order, so 010101 comes before 0103. 02 and 0102 are out of use and
    // missing.
    EXPECT_EQ(captions(tree.rootNode()), (QStringList{"01.手机", "0101.华为", "010101.Mate", "0103.小米"}));
    click(tree.findNode(QStringLiteral("01")));
    EXPECT_EQ(tree.findNode(QStringLiteral("01"))->childCount(), 0); // flat: nothing opens
}

TEST_P(CategoryTreeTest, UncategorisedRecordsAndCommandNodes)
{
    category("01", "手机", "*");
    // The category is a QVariant so that a record can have NULL there, which no string could
    // express.
    auto goods = [&](const char* bm, const QVariant& lb) {
        db().insertRow(QStringLiteral("BM_SP"),
                       {{QStringLiteral("BM"), QString::fromLatin1(bm)}, {QStringLiteral("LB"), lb}});
    };
    goods("SP1", QStringLiteral("01"));
    goods("SP2", QVariant());
    goods("SP3", QStringLiteral("09"));
    loadCategoryTree(tree, db(), QStringLiteral("商品类别"), 1, QStringLiteral("BM_SPLB"));
    QStringList under = captions(tree.rootNode());
    EXPECT_EQ(under.takeFirst(), QStringLiteral("01.手机"));
    std::sort(under.begin(), under.end());
    EXPECT_EQ(under, (QStringList{"09.请归类", "??.请归类"}));

    QSignalSpy changes(&tree, &CategoryTreeView::datumChanged);
    // Of the three clicks below, one must reach datumChanged and two commandClicked: a command
    // node is never reported as a category.
    QSignalSpy commands(&tree, &CategoryTreeView::commandClicked);
    click(tree.findNode(QStringLiteral("??")));
    EXPECT_EQ(tree.findNode(QStringLiteral("??"))->childCount(), 0);
    click(tree.findNode(TreeDatum::RefreshTreeView));
    click(tree.findNode(TreeDatum::AddNewCode));
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0][0].toString(), QStringLiteral("??"));
    ASSERT_EQ(commands.size(), 2);
    EXPECT_EQ(commands[0][0].toString(), TreeDatum::RefreshTreeView);
    EXPECT_EQ(commands[1][0].toString(), TreeDatum::AddNewCode);

    // The node's datum selects its records.
    const SqlCondition c = categoryCondition(db().dialect(), QStringLiteral("LB"), changes[0][0].toString());
    // The text and its parameters belong together and go into the same call. If the condition let
    // the categorised record in, min(BM) would be SP1.
    EXPECT_EQ(db().scalar(QStringLiteral("select min(BM) from BM_SP where ") + c.text, c.params).toString(),
              QStringLiteral("SP2"));

    // Partner trees list the partners of their kind without a valid category.
    db().insertRow(QStringLiteral("BM_WLDW"), {{QStringLiteral("BM"), QStringLiteral("P1")},
                                               {QStringLiteral("DWLX"), 2},
                                               {QStringLiteral("LB"), QStringLiteral("%")}});
    loadPartnerCategoryTree(tree, db(), QStringLiteral("经销商"), 2, 1);
    EXPECT_EQ(captions(tree.rootNode()), (QStringList{"201.第一类", "@@.请归类"}));
    EXPECT_EQ(topCaptions(tree), (QStringList{"经销商", "新增类别", "刷新列表"}));
    // In mode 2 the root stands alone, without the two command nodes of mode 1.
    loadPartnerCategoryTree(tree, db(), QStringLiteral("经销商"), 2, 2);
    EXPECT_EQ(topCaptions(tree), QStringList{"经销商"});
}

// A TEST_P body runs only through an instantiation, which supplies the database parameter.
LC_INSTANTIATE_DB_TESTS(CategoryTreeTest);

} // namespace
