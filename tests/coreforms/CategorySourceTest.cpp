// The category tree over the readers it is given, without a database: what
// each mode asks of them, children read once per node, and a failing reader
// that leaves the tree empty.
#include "core/CodeTree.h"
#include "core/db/DbError.h"
#include "core/forms/CategoryTree.h"

#include <gtest/gtest.h>

using namespace lc;

TEST(CategorySource, TreeAsksItsReadersByModeAndReadsChildrenOnce)
{
    int tops = 0, loose = 0, children = 0;
    CategorySource source;
    source.top = [&] {
        ++tops;
        return QList<CategoryRow>{{QStringLiteral("01"), QStringLiteral("手机"), TopLevelParent}};
    };
    source.uncategorised = [&] {
        ++loose;
        return QList<TreeNodeItem>{{QStringLiteral("09.请归类"), QStringLiteral("09")}};
    };
    source.children = [&](const QString& parent) {
        ++children;
        return QList<CategoryRow>{{parent + QStringLiteral("01"), QStringLiteral("华为"), parent}};
    };

    CategoryTreeView tree;
    loadCategoryTree(tree, QStringLiteral("商品类别"), 2, source);
    EXPECT_EQ(tops, 1);
    EXPECT_EQ(loose, 0); // only mode 1 shows the uncategorised nodes
    EXPECT_EQ(tree.topLevelItemCount(), 1);
    tree.setCurrentItem(tree.findNode(QStringLiteral("01")));
    expandCategoryNode(NodeLoad::Once, tree, source.children);
    expandCategoryNode(NodeLoad::Once, tree, source.children);
    EXPECT_EQ(children, 1);
    EXPECT_NE(tree.findNode(QStringLiteral("0101")), nullptr);

    loadCategoryTree(tree, QStringLiteral("商品类别"), 1, source);
    EXPECT_EQ(loose, 1);
    EXPECT_NE(tree.findNode(QStringLiteral("09")), nullptr);
    EXPECT_EQ(tree.topLevelItemCount(), 3); // the root and the two command nodes

    // Without a child reader the nodes do not open.
    source.children = {};
    loadCategoryTree(tree, QStringLiteral("全部"), 3, source);
    QTreeWidgetItem* phones = tree.findNode(QStringLiteral("01"));
    ASSERT_NE(phones, nullptr);
    EXPECT_EQ(phones->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);
    tree.setCurrentItem(phones);
    expandCategoryNode(NodeLoad::Reload, tree, source.children);
    EXPECT_EQ(phones->childCount(), 0);

    // A failing reader passes its error on and leaves the tree empty.
    source.top = []() -> QList<CategoryRow> { throw db::DbError(QStringLiteral("读取失败")); };
    EXPECT_THROW(loadCategoryTree(tree, QStringLiteral("全部"), 0, source), db::DbError);
    EXPECT_EQ(tree.topLevelItemCount(), 0);
    EXPECT_FALSE(tree.isLoading());
}
