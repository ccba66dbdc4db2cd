// The check-box tree: clicks on a node's check box (mouse and space key)
// against clicks on its caption, and how a tick spreads up and down.
#include "core/forms/MyTreeView.h"

#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>

#include <gtest/gtest.h>

#include "support/TestHelpers.h"

using namespace lc;

namespace {

// 系统 ─ 基础资料 ─ 商品资料, 往来单位
//      └ 业务单据
// 报表
class MyTreeViewTest : public ::testing::Test {
protected:
    // Nodes are added parent first, since a child needs its parent's pointer. The order also fixes
    // what the tests compare, because the ticked codes come back in tree order and not in the
    // order of the clicks.
    void SetUp() override
    {
        top = tree.addNode(nullptr, QStringLiteral("系统维护菜单"), QStringLiteral("SYS"));
        base = tree.addNode(top, QStringLiteral("基础资料菜单"), QStringLiteral("BASE"));
        goods = tree.addNode(base, QStringLiteral("商品资料窗口"), QStringLiteral("GOODS"));
        partners = tree.addNode(base, QStringLiteral("往来单位窗口"), QStringLiteral("PARTNERS"));
        bills = tree.addNode(top, QStringLiteral("业务单据菜单"), QStringLiteral("BILLS"));
        reports = tree.addNode(nullptr, QStringLiteral("统计报表菜单"), QStringLiteral("REPORTS"));
        // A node inside a closed branch has no rectangle on screen, so without this the computed
        // click positions for the children would be empty.
        tree.expandAll();
        tree.resize(300, 300);
        tree.show();
        // Clicks need a window that is laid out and on screen. If it never appears, the failed
        // assertion keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    }

    // Asks the style where it draws the check box, instead of assuming a pixel offset, so the
    // clicks hit it under whatever style is active. The result is in viewport coordinates, like
    // the row rectangle it starts from.
    QRect checkBoxRect(QTreeWidgetItem* node)
    {
        const QModelIndex index = tree.indexFromItem(node);
        QStyleOptionViewItem option;
        option.initFrom(tree.viewport());
        option.rect = tree.visualRect(index);
        // Without the check indicator feature the style reserves no room for a box and the
        // rectangle would be empty.
        option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        option.text = node->text(0);
        return tree.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &tree);
    }
    void clickBox(QTreeWidgetItem* node, Qt::MouseButton button = Qt::LeftButton)
    {
        // Item views receive mouse events through their viewport, so the click is sent there and
        // not to the tree itself.
        QTest::mouseClick(tree.viewport(), button, {}, checkBoxRect(node).center());
    }
    void clickCaption(QTreeWidgetItem* node)
    {
        const QRect box = checkBoxRect(node);
        // Thirty pixels to the right of the box, at the same height, falls on the caption of the
        // same row.
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(box.right() + 30, box.center().y()));
    }
    QStringList checked() const { return tree.checkedCodes(); }

    TMyTreeView tree;
    // The tree owns its nodes; these are plain pointers that stay valid because no test removes a
    // node.
    QTreeWidgetItem* top = nullptr;
    QTreeWidgetItem* base = nullptr;
    QTreeWidgetItem* goods = nullptr;
    QTreeWidgetItem* partners = nullptr;
    QTreeWidgetItem* bills = nullptr;
    QTreeWidgetItem* reports = nullptr;
};

TEST_F(MyTreeViewTest, LeafTicksItsParentButNotTheGrandparent)
{
    QSignalSpy spy(&tree, &TMyTreeView::checkCilck);
    clickBox(goods);
    EXPECT_EQ(checked(), (QStringList{"BASE", "GOODS"}));
    // Two nodes changed but the signal came once, for the node that was clicked, together with its
    // new state.
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0][0].value<QTreeWidgetItem*>(), goods);
    EXPECT_TRUE(spy[0][1].toBool());
}

TEST_F(MyTreeViewTest, UntickingTheLastTickedChildUnticksTheParent)
{
    clickBox(goods);
    clickBox(partners);
    EXPECT_EQ(checked(), (QStringList{"BASE", "GOODS", "PARTNERS"}));
    // Created after the two ticking clicks, so it records just the two that untick.
    QSignalSpy spy(&tree, &TMyTreeView::checkCilck);
    clickBox(goods);
    EXPECT_EQ(checked(), (QStringList{"BASE", "PARTNERS"})); // a sibling is still ticked
    clickBox(partners);
    EXPECT_TRUE(checked().isEmpty());
    ASSERT_EQ(spy.size(), 2);
    EXPECT_FALSE(spy[1][1].toBool());
}

TEST_F(MyTreeViewTest, ParentPassesItsStateToEveryDescendant)
{
    clickBox(top);
    EXPECT_EQ(checked(), (QStringList{"SYS", "BASE", "GOODS", "PARTNERS", "BILLS"}));
    // The clearing goes down from BASE to GOODS and PARTNERS. On the way up SYS finds BILLS still
    // ticked and keeps its own tick.
    clickBox(base); // unticks the branch; the top keeps BILLS ticked
    EXPECT_EQ(checked(), (QStringList{"SYS", "BILLS"}));
    clickBox(top);
    EXPECT_TRUE(checked().isEmpty());
    EXPECT_FALSE(TMyTreeView::isChecked(reports));
}

TEST_F(MyTreeViewTest, CaptionClicksAndOtherButtonsChangeNothing)
{
    QSignalSpy spy(&tree, &TMyTreeView::checkCilck);
    clickCaption(goods);
    EXPECT_EQ(tree.currentItem(), goods); // selects, as any tree does
    clickBox(partners, Qt::RightButton);
    // Pressed on a box, released on a caption: no click on the box.
    const QRect billsBox = checkBoxRect(bills);
    QTest::mousePress(tree.viewport(), Qt::LeftButton, {}, billsBox.center());
    QTest::mouseRelease(tree.viewport(), Qt::LeftButton, {}, QPoint(billsBox.right() + 30, billsBox.center().y()));
    // A disabled node must ignore a click that would otherwise tick it.
    reports->setFlags(reports->flags() & ~Qt::ItemIsEnabled);
    clickBox(reports);
    EXPECT_TRUE(checked().isEmpty());
    EXPECT_EQ(spy.size(), 0);
    EXPECT_TRUE(base->isExpanded());
    // This ticks GOODS and BASE but not SYS, so BASE starts out ticked. The single click below
    // unticks the branch, and the double click then counts as a second click that ticks BASE, both
    // children and the parent SYS.
    clickBox(goods);
    // What a double click sends: press, release, double click, release.
    clickBox(base);
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, checkBoxRect(base).center());
    QTest::mouseRelease(tree.viewport(), Qt::LeftButton, {}, checkBoxRect(base).center());
    EXPECT_TRUE(base->isExpanded()); // a double click on a box is two clicks, no closing
    EXPECT_EQ(checked(), (QStringList{"SYS", "BASE", "GOODS", "PARTNERS"}));
}

TEST_F(MyTreeViewTest, SpaceTogglesTheCurrentNodeLikeAClick)
{
    QSignalSpy spy(&tree, &TMyTreeView::checkCilck);
    tree.setCurrentItem(partners);
    // Keys go to the widget with the focus, so they are sent to the tree and not to its viewport
    // as the clicks are.
    tree.setFocus();
    QTest::keyClick(&tree, Qt::Key_Space);
    EXPECT_EQ(checked(), (QStringList{"BASE", "PARTNERS"}));
    QTest::keyClick(&tree, Qt::Key_Space);
    EXPECT_TRUE(checked().isEmpty());
    EXPECT_EQ(spy.size(), 2);
}

TEST_F(MyTreeViewTest, ProgrammaticStatesTouchOneNodeAndFireNothing)
{
    QSignalSpy spy(&tree, &TMyTreeView::checkCilck);
    // Unlike a click on GOODS, this leaves the parent BASE unticked.
    tree.setChecked(goods, true);
    EXPECT_EQ(checked(), QStringList{"GOODS"});
    // Replaces the whole set of ticks: GOODS, ticked just before, is cleared, and the unknown code
    // is passed over without an error.
    tree.setCheckedCodes({"BILLS", "REPORTS", "NOSUCH"});
    EXPECT_EQ(checked(), (QStringList{"BILLS", "REPORTS"}));
    EXPECT_EQ(tree.findNode(QStringLiteral("PARTNERS")), partners);
    EXPECT_EQ(tree.findNode(QStringLiteral("NOSUCH")), nullptr);
    tree.clickCheckBox(goods); // the rules, as a click
    EXPECT_EQ(checked(), (QStringList{"BASE", "GOODS", "BILLS", "REPORTS"}));
    // The one signal comes from clickCheckBox(); the two setters before it stayed silent.
    EXPECT_EQ(spy.size(), 1);
}

} // namespace
