// Category trees: the list condition of a node, the whole-table tree and the
// check-box rules.
#include "core/CodeTree.h"

#include "core/db/Dialect.h"
#include "support/TestDatabase.h"

using namespace lc;
using lc::db::DbKind;

namespace {

// Row order is not tree order: 0201 comes before its parent 02. A parent of * marks a top row,
// while 0301 names a parent, 03, that has no row.
const QList<CategoryRow> sampleRows{
    {QStringLiteral("0201"), QStringLiteral("电视"), QStringLiteral("02")},
    {QStringLiteral("01"), QStringLiteral("通讯"), QStringLiteral("*")},
    {QStringLiteral("0101"), QStringLiteral("手机"), QStringLiteral("01")},
    {QStringLiteral("010101"), QStringLiteral("翻盖"), QStringLiteral("0101")},
    {QStringLiteral("0102"), QStringLiteral("座机"), QStringLiteral("01")},
    {QStringLiteral("02"), QStringLiteral("家电"), QStringLiteral("*")},
    {QStringLiteral("0301"), QStringLiteral("孤儿"), QStringLiteral("03")},
};

} // namespace

TEST(CodeTree, BuildsByParentAndKeepsOrphans)
{
    const CodeTree t(sampleRows);
    // 0301 moves up to the top level because its parent is absent, so its row is not lost.
    EXPECT_EQ(t.topCodes(), (QStringList{"01", "02", "0301"}));
    EXPECT_EQ(t.childCodes("01"), (QStringList{"0101", "0102"}));
    EXPECT_EQ(t.path("010101"), (QStringList{"01", "0101", "010101"}));
    EXPECT_EQ(t.pathCaption("010101"), QStringLiteral("01.通讯/0101.手机/010101.翻盖"));
    // The node itself comes first, then depth first: 010101 precedes 0102, its parent's sibling.
    // Matching by prefix gives the same list here because each child code extends its parent's
    // code.
    EXPECT_EQ(t.withDescendants("01"), (QStringList{"01", "0101", "010101", "0102"}));
    EXPECT_EQ(t.matchingPrefix("01"), t.withDescendants("01"));
    // An unknown code gives an empty list here, but asking for its row throws.
    EXPECT_TRUE(t.withDescendants("09").isEmpty());
    EXPECT_THROW(t.row("09"), std::out_of_range);
}

TEST(CodeTree, NodeDataAndTheirListConditions)
{
    const db::Dialect d(DbKind::SQLite);
    EXPECT_EQ(categoryCaption("0101", QStringLiteral("手机")), QStringLiteral("0101.手机"));
    EXPECT_EQ(rootDatum(0), QStringLiteral("*"));
    EXPECT_EQ(rootDatum(1), QStringLiteral("%"));
    for (const QString& none : {TreeDatum::InUseRoot, TreeDatum::AllRoot, TreeDatum::AddNewCode})
        EXPECT_TRUE(categoryCondition(d, QStringLiteral("LB"), none).isEmpty()) << none.toStdString();
    // NULL and the empty string both count as having no category.
    EXPECT_EQ(categoryCondition(d, QStringLiteral("LB"), TreeDatum::NoCategory).text,
              QStringLiteral("(LB is null or LB='')"));
    // The bound value is a bare %, without the escaping or the appended wildcard that an ordinary
    // code gets.
    const SqlCondition pct = categoryCondition(d, QStringLiteral("LB"), TreeDatum::PercentCategory);
    EXPECT_EQ(pct.params, db::Params{QStringLiteral("%")});
    const SqlCondition code = categoryCondition(d, QStringLiteral("S.LB"), QStringLiteral("01_"));
    // The underscore is itself a LIKE wildcard, so it is escaped before the trailing % is added;
    // otherwise 01_ would also match codes such as 01x.
    EXPECT_EQ(code.params, db::Params{QStringLiteral("01\\_%")});
    // The column name goes into the SQL text rather than a parameter, so a name holding a
    // semicolon is rejected, while the qualified S.LB passes.
    EXPECT_THROW(categoryCondition(d, QStringLiteral("LB;x"), QStringLiteral("01")), db::DbError);
    ASSERT_EQ(commandNodes().size(), 2);
    EXPECT_EQ(commandNodes()[0].caption, QStringLiteral("新增类别"));
    EXPECT_EQ(commandNodes()[1].datum, QStringLiteral("RefreshTreeView"));
}

TEST(CheckTree, ClickRules)
{
    CheckTree t;
    const int root = t.addNode(CheckTree::NoParent, "01");
    const int a = t.addNode(root, "0101");
    const int b = t.addNode(root, "0102");
    const int a1 = t.addNode(a, "010101");
    const int a2 = t.addNode(a, "010102");

    // A leaf checks its parent, not its grandparent.
    t.click(a1, true);
    // 0101 is partly checked because 010102 is still clear.
    EXPECT_EQ(t.checkedCodes(), (QStringList{"0101", "010101"}));
    EXPECT_TRUE(t.isPartlyChecked(a));
    // Unticking the last ticked child unticks the parent.
    t.click(a1, false);
    EXPECT_TRUE(t.checkedCodes().isEmpty());
    // A parent copies its state to every descendant.
    t.click(root, true);
    EXPECT_EQ(t.checkedCodes().size(), 5);
    EXPECT_FALSE(t.isPartlyChecked(root));
    // Unticking one of two children keeps the parent.
    t.click(a2, false);
    EXPECT_TRUE(t.isChecked(a));
    t.click(a1, false);
    // With a2 already clear, clearing a1 leaves 0101 without a ticked child.
    EXPECT_FALSE(t.isChecked(a));
    EXPECT_TRUE(t.isChecked(root)); // one level only
    EXPECT_TRUE(t.isChecked(b));
    t.setCheckedCodes({"0102"});
    // Setting codes replaces the earlier ticks and skips the click rules: 01 ends clear although
    // its child 0102 is ticked.
    EXPECT_EQ(t.checkedCodes(), QStringList{"0102"});
    EXPECT_EQ(t.find("010102"), a2);
    EXPECT_THROW(t.addNode(99, "x"), std::out_of_range);
}
