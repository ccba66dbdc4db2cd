// Category trees: loading levels from the code tables on both kinds, the
// first category of an empty table, the nodes of uncategorised records, the
// list condition of a node, the whole-table tree and the check-box rules.
#include "core/CodeTree.h"

#include "core/db/Dialect.h"
#include "support/TestDatabase.h"

using namespace lc;
using lc::db::DbKind;

namespace {

QStringList codesOf(const QList<CategoryRow>& rows)
{
    QStringList out;
    for (const CategoryRow& r : rows)
        out << r.code;
    return out;
}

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
    EXPECT_EQ(t.topCodes(), (QStringList{"01", "02", "0301"}));
    EXPECT_EQ(t.childCodes("01"), (QStringList{"0101", "0102"}));
    EXPECT_EQ(t.path("010101"), (QStringList{"01", "0101", "010101"}));
    EXPECT_EQ(t.pathCaption("010101"), QStringLiteral("01.通讯/0101.手机/010101.翻盖"));
    EXPECT_EQ(t.withDescendants("01"), (QStringList{"01", "0101", "010101", "0102"}));
    EXPECT_EQ(t.matchingPrefix("01"), t.withDescendants("01"));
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
    EXPECT_EQ(categoryCondition(d, QStringLiteral("LB"), TreeDatum::NoCategory).text,
              QStringLiteral("(LB is null or LB='')"));
    const SqlCondition pct = categoryCondition(d, QStringLiteral("LB"), TreeDatum::PercentCategory);
    EXPECT_EQ(pct.params, db::Params{QStringLiteral("%")});
    const SqlCondition code = categoryCondition(d, QStringLiteral("S.LB"), QStringLiteral("01_"));
    EXPECT_EQ(code.params, db::Params{QStringLiteral("01\\_%")});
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
    EXPECT_FALSE(t.isChecked(a));
    EXPECT_TRUE(t.isChecked(root)); // one level only
    EXPECT_TRUE(t.isChecked(b));
    t.setCheckedCodes({"0102"});
    EXPECT_EQ(t.checkedCodes(), QStringList{"0102"});
    EXPECT_EQ(t.find("010102"), a2);
    EXPECT_THROW(t.addNode(99, "x"), std::out_of_range);
}

class CodeTreeDbTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        for (const char* t : {"BM_SPLB", "BM_SP", "BM_DWLB", "BM_WLDW", "BM_BM"})
            db().exec(QStringLiteral("delete from ") + QString::fromLatin1(t));
    }
    void category(const QString& table, const QString& bm, const QString& fl, const char* flag = "T")
    {
        db().insertRow(table, {{QStringLiteral("BM"), bm},
                               {QStringLiteral("MC"), QString(QStringLiteral("类") + bm)},
                               {QStringLiteral("FL"), fl},
                               {QStringLiteral("QY_FLAG"), QString::fromLatin1(flag)}});
    }
};

TEST_P(CodeTreeDbTest, LevelsAndModes)
{
    const QString t = QStringLiteral("BM_SPLB");
    category(t, "01", "*");
    category(t, "02", "*", "F");
    category(t, "0101", "01");
    category(t, "0102", "01", "F");
    EXPECT_EQ(codesOf(loadTopCategories(db(), t, 0)), (QStringList{"01", "02"}));
    EXPECT_EQ(codesOf(loadTopCategories(db(), t, 1)), QStringList{"01"});
    EXPECT_EQ(codesOf(loadTopCategories(db(), t, 2)), QStringList{"01"});
    EXPECT_EQ(codesOf(loadTopCategories(db(), t, 3)), (QStringList{"01", "0101"}));
    EXPECT_EQ(codesOf(loadChildCategories(db(), t, "01", 0)), (QStringList{"0101", "0102"}));
    EXPECT_EQ(codesOf(loadChildCategories(db(), t, "01", 1)), QStringList{"0101"});
    EXPECT_EQ(CodeTree::load(db(), t).pathCaption("0102"), QStringLiteral("01.类01/0102.类0102"));
    EXPECT_THROW(loadTopCategories(db(), QStringLiteral("BM_SPLB where 1=1"), 0), db::DbError);
}

TEST_P(CodeTreeDbTest, EmptyTablesGetAFirstCategory)
{
    const QList<CategoryRow> rows = loadTopCategories(db(), QStringLiteral("BM_BM"), 1);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].code, QStringLiteral("01"));
    EXPECT_EQ(rows[0].name, QStringLiteral("第一类"));
    EXPECT_EQ(loadTopCategories(db(), QStringLiteral("BM_BM"), 1).size(), 1); // written once

    const QList<CategoryRow> partners = loadTopPartnerCategories(db(), 2, 0);
    ASSERT_EQ(partners.size(), 1);
    EXPECT_EQ(partners[0].code, QStringLiteral("201"));
    EXPECT_TRUE(loadChildPartnerCategories(db(), 2, "201", 0).isEmpty());
    EXPECT_EQ(codesOf(loadTopPartnerCategories(db(), 1, 0)), QStringList{"101"});
}

TEST_P(CodeTreeDbTest, UncategorisedRecords)
{
    category(QStringLiteral("BM_SPLB"), "01", "*");
    auto goods = [&](const char* bm, const QVariant& lb) {
        db().insertRow(QStringLiteral("BM_SP"), {{QStringLiteral("BM"), QString::fromLatin1(bm)}, {QStringLiteral("LB"), lb}});
    };
    goods("A", QStringLiteral("01"));
    goods("B", QVariant());
    goods("C", QStringLiteral("09"));
    goods("D", QStringLiteral("%"));
    // Several goods per category, known ones between unknown ones, and an
    // empty category beside the null one: each category comes once.
    goods("E", QStringLiteral(""));
    goods("F", QStringLiteral("09"));
    goods("G", QStringLiteral("01"));
    goods("H", QStringLiteral("0901"));
    goods("I", QStringLiteral("0901"));
    const QList<TreeNodeItem> items = uncategorisedNodes(db(), QStringLiteral("BM_SPLB"));
    const QList<TreeNodeItem> expected{{QStringLiteral("??.请归类"), QStringLiteral("??")},
                                       {QStringLiteral("@@.请归类"), QStringLiteral("@@")},
                                       {QStringLiteral("09.请归类"), QStringLiteral("09")},
                                       {QStringLiteral("0901.请归类"), QStringLiteral("0901")}};
    EXPECT_EQ(items.size(), 4);
    for (const TreeNodeItem& e : expected)
        EXPECT_TRUE(items.contains(e)) << e.caption.toStdString();
    EXPECT_TRUE(uncategorisedNodes(db(), QStringLiteral("BM_BM")).isEmpty());

    db().insertRow(QStringLiteral("BM_DWLB"), {{QStringLiteral("BM"), QStringLiteral("101")},
                                               {QStringLiteral("LX"), 1},
                                               {QStringLiteral("FL"), QStringLiteral("*")}});
    auto partner = [&](const char* bm, int kind, const QVariant& lb) {
        db().insertRow(QStringLiteral("BM_WLDW"), {{QStringLiteral("BM"), QString::fromLatin1(bm)},
                                                   {QStringLiteral("DWLX"), kind},
                                                   {QStringLiteral("LB"), lb}});
    };
    partner("P1", 1, QStringLiteral("101"));
    partner("P2", 1, QString(""));
    partner("P3", 1, QVariant());
    partner("P4", 2, QStringLiteral("101")); // a category of another kind
    EXPECT_EQ(uncategorisedPartnerNodes(db(), 1),
              (QList<TreeNodeItem>{{QStringLiteral("??.请归类"), QStringLiteral("??")}}));
    EXPECT_EQ(uncategorisedPartnerNodes(db(), 2),
              (QList<TreeNodeItem>{{QStringLiteral("101.请归类"), QStringLiteral("101")}}));
    // Several partners per category, known categories between unknown ones
    // and in another kind's tree: each unknown category of the kind once.
    partner("P5", 1, QStringLiteral("109"));
    partner("P6", 1, QStringLiteral("109"));
    partner("P7", 1, QStringLiteral("101"));
    partner("P8", 1, QStringLiteral("%"));
    partner("P9", 1, QStringLiteral("10"));
    partner("PA", 2, QStringLiteral("109"));
    partner("PB", 3, QVariant());
    const QList<TreeNodeItem> loose = uncategorisedPartnerNodes(db(), 1);
    EXPECT_EQ(loose.size(), 4);
    for (const char* code : {"??", "@@", "10", "109"})
        EXPECT_TRUE(loose.contains(TreeNodeItem{QLatin1String(code) + QStringLiteral(".请归类"), QLatin1String(code)}))
            << code;
    EXPECT_EQ(uncategorisedPartnerNodes(db(), 2).size(), 2);
    EXPECT_EQ(uncategorisedPartnerNodes(db(), 3),
              (QList<TreeNodeItem>{{QStringLiteral("??.请归类"), QStringLiteral("??")}}));
    EXPECT_TRUE(uncategorisedPartnerNodes(db(), 4).isEmpty());

    // The list conditions select the same records.
    auto count = [&](const QString& datum) {
        const SqlCondition c = categoryCondition(db().dialect(), QStringLiteral("LB"), datum);
        return db().scalar(QStringLiteral("select count(*) from BM_SP") +
                               (c.isEmpty() ? QString() : QStringLiteral(" where ") + c.text),
                           c.params).toInt();
    };
    EXPECT_EQ(count(QStringLiteral("??")), 2); // null and empty
    EXPECT_EQ(count(QStringLiteral("@@")), 1);
    EXPECT_EQ(count(QStringLiteral("0")), 6);
    EXPECT_EQ(count(QStringLiteral("%")), 9);
}

LC_INSTANTIATE_DB_TESTS(CodeTreeDbTest);
