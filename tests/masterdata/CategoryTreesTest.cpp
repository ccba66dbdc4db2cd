// Category trees over the master-data tables on both kinds: loading levels
// from the code tables, the first category of an empty table, the nodes of
// uncategorised records and the list conditions that select them.
#include "core/CodeTree.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "masterdata/CategoryTrees.h"
#include "support/TestDatabase.h"

using namespace lc;

namespace {

// Checks the queries beneath the category trees without a widget. The fixture empties the tables
// and writes category rows, the load functions return lists of rows or nodes, and the tests
// compare their codes. The last test then goes the other way and feeds node data to
// categoryCondition, to see that a datum found by the tree also selects the matching records.
// Where the order of a list matters the whole list is compared, otherwise its size and its
// members.
QStringList codesOf(const QList<CategoryRow>& rows)
{
    QStringList out;
    for (const CategoryRow& r : rows)
        out << r.code;
    return out;
}

class CodeTreeDbTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        // BM_BM is emptied as well because one test uses it as the category table without rows.
        for (const char* t : {"BM_SPLB", "BM_SP", "BM_DWLB", "BM_WLDW", "BM_BM"})
            db().exec(QStringLiteral("delete from ") + QString::fromLatin1(t));
    }
    // Takes the table as an argument because the category tables share these columns. The name is
    // made from the code, so 0102 is called 类0102 and a caption can be worked out from the code
    // alone.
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
    // Mode 0 ignores the flag, modes 1 and 2 leave out 02, and mode 3 drops the level limit, so
    // 0101 joins 01 while 0102 stays out.
    EXPECT_EQ(codesOf(loadTopCategories(db(), t, 0)), (QStringList{"01", "02"}));
    EXPECT_EQ(codesOf(loadTopCategories(db(), t, 1)), QStringList{"01"});
    EXPECT_EQ(codesOf(loadTopCategories(db(), t, 2)), QStringList{"01"});
    EXPECT_EQ(codesOf(loadTopCategories(db(), t, 3)), (QStringList{"01", "0101"}));
    EXPECT_EQ(codesOf(loadChildCategories(db(), t, "01", 0)), (QStringList{"0101", "0102"}));
    EXPECT_EQ(codesOf(loadChildCategories(db(), t, "01", 1)), QStringList{"0101"});
    // 0102 is out of use and still has a path, so CodeTree::load reads rows whatever their flag.
    // The path runs from the top category down to the code.
    EXPECT_EQ(CodeTree::load(db(), t).pathCaption("0102"), QStringLiteral("01.类01/0102.类0102"));
    // An argument with more than a table name in it must end in a DbError, not in a list.
    EXPECT_THROW(loadTopCategories(db(), QStringLiteral("BM_SPLB where 1=1"), 0), db::DbError);
}

TEST_P(CodeTreeDbTest, EmptyTablesGetAFirstCategory)
{
    // The table is empty at this point, so the call writes the first category itself and returns
    // it like a row that was already there.
    const QList<CategoryRow> rows = loadTopCategories(db(), QStringLiteral("BM_BM"), 1);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].code, QStringLiteral("01"));
    EXPECT_EQ(rows[0].name, QStringLiteral("第一类"));
    EXPECT_EQ(loadTopCategories(db(), QStringLiteral("BM_BM"), 1).size(), 1); // written once

    const QList<CategoryRow> partners = loadTopPartnerCategories(db(), 2, 0);
    ASSERT_EQ(partners.size(), 1);
    // The partner code is the kind followed by 01, so kind 2 gives 201. Mode 0 writes it too.
    EXPECT_EQ(partners[0].code, QStringLiteral("201"));
    EXPECT_TRUE(loadChildPartnerCategories(db(), 2, "201", 0).isEmpty());
    // The table already holds 201 by now, and kind 1 still gets its own first category: emptiness
    // is judged by kind, not for the whole table.
    EXPECT_EQ(codesOf(loadTopPartnerCategories(db(), 1, 0)), QStringList{"101"});
}

TEST_P(CodeTreeDbTest, UncategorisedRecords)
{
    category(QStringLiteral("BM_SPLB"), "01", "*");
    auto goods = [&](const char* bm, const QVariant& lb) {
        db().insertRow(QStringLiteral("BM_SP"), {{QStringLiteral("BM"), QString::fromLatin1(bm)}, {QStringLiteral("LB"), lb}});
    };
    goods("A", QStringLiteral("01"));
    // NULL, an unknown code and the literal "%" are the three ways in which a record can miss the
    // tree here.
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
    // The size and the membership checks together rule out duplicates and extras without fixing an
    // order.
    EXPECT_EQ(items.size(), 4);
    for (const TreeNodeItem& e : expected)
        EXPECT_TRUE(items.contains(e)) << e.caption.toStdString();
    // The uncategorised goods are still in the database, but they belong to BM_SPLB and give no
    // nodes for another category table.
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
    // 101 exists, but as a category of kind 1. For a partner of kind 2 it is as unknown as a code
    // that is nowhere in the table.
    EXPECT_EQ(uncategorisedPartnerNodes(db(), 2),
              (QList<TreeNodeItem>{{QStringLiteral("101.请归类"), QStringLiteral("101")}}));
    // Several partners per category, known categories between unknown ones
    // and in another kind's tree: each unknown category of the kind once.
    partner("P5", 1, QStringLiteral("109"));
    partner("P6", 1, QStringLiteral("109"));
    partner("P7", 1, QStringLiteral("101"));
    partner("P8", 1, QStringLiteral("%"));
    // "10" is the beginning of both 101 and 109. It must count as a code of its own, so a match by
    // prefix would fail here.
    partner("P9", 1, QStringLiteral("10"));
    partner("PA", 2, QStringLiteral("109"));
    partner("PB", 3, QVariant());
    const QList<TreeNodeItem> loose = uncategorisedPartnerNodes(db(), 1);
    EXPECT_EQ(loose.size(), 4);
    for (const char* code : {"??", "@@", "10", "109"})
        EXPECT_TRUE(loose.contains(TreeNodeItem{QLatin1String(code) + QStringLiteral(".请归类"), QLatin1String(code)}))
            << code;
    // P4 brings 101 and PA brings 109.
    EXPECT_EQ(uncategorisedPartnerNodes(db(), 2).size(), 2);
    EXPECT_EQ(uncategorisedPartnerNodes(db(), 3),
              (QList<TreeNodeItem>{{QStringLiteral("??.请归类"), QStringLiteral("??")}}));
    // There is no partner of kind 4, so there is nothing to list.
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
    // All nine goods, the one with a NULL category included; a plain like '%' would lose that one.
    EXPECT_EQ(count(QStringLiteral("%")), 9);
}

} // namespace

LC_INSTANTIATE_DB_TESTS(CodeTreeDbTest);
