// Goods categories, colours and the small code tables on both database
// kinds: code proposal, save checks, delete checks and the pushes.
#include "core/Codes.h"
#include "core/db/Database.h"
#include "masterdata/GoodsCategories.h"
#include "masterdata/MemberLevels.h"
#include "masterdata/SmallCodeTables.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

using namespace lc;
using lc::test::ScriptedInteraction;

namespace {

// Drives the code table lists directly, without windows. Rows are put into the tables by SQL, a
// list is opened on them and edited through its record set, and save, delete or push is then
// called and the result read back with stored(). Messages collect in ui across calls, so it is
// cleared before an action whose messages are compared, and answers to questions are set before
// the call that asks them. A list has to be opened before its rows are used, and opened again
// after its parent category changes.
class CodeTablesTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // A skip in the base SetUp only returns from that function. Without this test the deletes
        // below would run with no account set behind them.
        if (IsSkipped())
            return;
        // First codes such as "01" are only proposed when the table is empty.
        for (const char* t : {"BM_SP", "BM_SPLB", "BM_PP", "BM_JLDW", "BM_HYJB", "BM_CZLX", "BM_YS", "BM_WLDW"})
            db().exec(QStringLiteral("delete from ") + QString::fromLatin1(t));
    }
    // Turns any single value into text, which is why counts are compared with strings such as "1".
    QString stored(const QString& sql, const db::Params& params = {}) { return db().scalar(sql, params).toString(); }
    static QString code(CodeTableList& list, int row) { return list.records().row(row).text(QStringLiteral("BM")); }
    // Inserts a goods row straight into the table, past the lists' checks; more holds columns
    // beyond the three set here.
    void addGoods(const QString& bm, const QString& lb, const QList<QPair<QString, QVariant>>& more = {})
    {
        db::Values v{{QStringLiteral("BM"), bm}, {QStringLiteral("LB"), lb}, {QStringLiteral("SXBM"), QStringLiteral("S")}};
        v += more;
        db().insertRow(QStringLiteral("BM_SP"), v);
    }

    ScriptedInteraction ui;
};

} // namespace

TEST_P(CodeTablesTest, FirstAndNextCodesOfEveryTable)
{
    // The code a table proposes when empty, and the one after it. The width differs by table: one
    // digit for member levels, two for brands, units and top-up kinds, three for colours.
    struct Case {
        SmallCodeTable kind;
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {SmallCodeTable::Brands, "01", "02"},
        {SmallCodeTable::Units, "01", "02"},
        {SmallCodeTable::MemberLevels, "1", "2"},
        {SmallCodeTable::TopUpKinds, "01", "02"},
        {SmallCodeTable::Colours, "001", "002"},
    };
    for (const Case& c : cases) {
        SmallCodeTableList list(db(), ui, c.kind);
        // Names the table in a failure message, as the same checks run for each case.
        SCOPED_TRACE(list.spec().table.toStdString());
        list.open();
        EXPECT_EQ(code(list, list.addRow()), QString::fromLatin1(c.first));
        // Nothing is saved yet, so the second code can only come from counting the unsaved first
        // row.
        EXPECT_EQ(code(list, list.addRow()), QString::fromLatin1(c.second));
        EXPECT_EQ(list.records().row(0).text(QStringLiteral("QY_FLAG")), QStringLiteral("T"));
        list.records().setText(0, QStringLiteral("MC"), QStringLiteral("甲"));
        list.records().setText(1, QStringLiteral("MC"), QStringLiteral("乙"));
        EXPECT_TRUE(list.save());
    }
    // After "09" comes "10"; the stored codes count.
    db().exec(QStringLiteral("delete from BM_PP"));
    // With "09" as the only stored code, the next is 9 + 1 = 10, still two characters wide.
    db().insertRow(QStringLiteral("BM_PP"), {{QStringLiteral("BM"), QStringLiteral("09")}});
    SmallCodeTableList brands(db(), ui, SmallCodeTable::Brands);
    brands.open();
    EXPECT_EQ(code(brands, brands.addRow()), QStringLiteral("10"));
}

TEST_P(CodeTablesTest, CodeEntryNameInitialsAndSaveWalk)
{
    db().insertRow(QStringLiteral("BM_PP"), {{QStringLiteral("BM"), QStringLiteral("01")}, {QStringLiteral("MC"), QStringLiteral("华为")}});
    SmallCodeTableList brands(db(), ui, SmallCodeTable::Brands);
    brands.open();
    const int row = brands.addRow();
    RecordSet& rs = brands.records();
    // setText applies the field rules as typing does: the duplicate is reported and the row keeps
    // the proposed 02.
    EXPECT_FALSE(rs.setText(row, QStringLiteral("BM"), QStringLiteral("01")));
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("该编码已存在!")});
    EXPECT_EQ(code(brands, row), QStringLiteral("02"));
    rs.setText(row, QStringLiteral("MC"), QStringLiteral("小米"));
    // The initials are filled in from the name as it is set: 小米 gives XM.
    EXPECT_EQ(rs.row(row).text(QStringLiteral("JP")), QStringLiteral("XM"));

    // A row whose code was cleared stops the save and becomes current.
    rs.setValue(row, QStringLiteral("BM"), QString());
    // The current row is moved away first, so that the check below shows save() itself brought it
    // back to the faulty row.
    rs.setCurrentRow(0);
    ui.clear();
    EXPECT_FALSE(brands.save());
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("当前行[编码]还没有填呢！")});
    EXPECT_EQ(rs.currentRow(), row);
    // Only the row inserted at the start; the failed save wrote nothing.
    EXPECT_EQ(stored(QStringLiteral("select count(*) from BM_PP")), QStringLiteral("1"));

    // 简拼 rewrites the initials of every row and saves them.
    rs.setValue(row, QStringLiteral("BM"), QStringLiteral("02"));
    // This spoils the initials in the table and the next line those in the open list, with
    // different marks, so regenerating has to replace both.
    db().exec(QStringLiteral("update BM_PP set JP='?'"));
    rs.setValue(0, QStringLiteral("JP"), QStringLiteral("??"));
    ui.clear();
    ui.answerYes();
    EXPECT_TRUE(brands.regeneratePinyin());
    // The question comes first, then the success message; both land in the same log.
    EXPECT_EQ(ui.texts(), (QStringList{QStringLiteral("您确信要重新生成简拼吗？"), QStringLiteral("生成简拼成功！")}));
    EXPECT_EQ(stored(QStringLiteral("select JP from BM_PP where BM='01'")), QStringLiteral("HW"));
    // Row 02 had not been saved before, so finding it in the table shows that regenerating also
    // writes new rows.
    EXPECT_EQ(stored(QStringLiteral("select JP from BM_PP where BM='02'")), QStringLiteral("XM"));
    EXPECT_FALSE(brands.hasPendingChanges());
}

TEST_P(CodeTablesTest, UsedCodesCannotBeDeleted)
{
    db().insertRow(QStringLiteral("BM_PP"), {{QStringLiteral("BM"), QStringLiteral("01")}, {QStringLiteral("MC"), QStringLiteral("华为")}});
    db().insertRow(QStringLiteral("BM_PP"), {{QStringLiteral("BM"), QStringLiteral("02")}, {QStringLiteral("MC"), QStringLiteral("小米")}});
    db().insertRow(QStringLiteral("BM_JLDW"), {{QStringLiteral("BM"), QStringLiteral("01")}, {QStringLiteral("MC"), QStringLiteral("台")}});
    db().insertRow(QStringLiteral("BM_YS"), {{QStringLiteral("BM"), QStringLiteral("001")}, {QStringLiteral("MC"), QStringLiteral("黑色")}});
    db().insertRow(QStringLiteral("BM_HYJB"), {{QStringLiteral("BM"), QStringLiteral("1")}, {QStringLiteral("MC"), QStringLiteral("普通")}});
    // The goods row refers to its brand by code (PPBM 01) but to its unit by name (JLDW 台). The
    // delete check for units therefore has to compare names, not codes.
    addGoods(QStringLiteral("0001"), QStringLiteral("01"),
             {{QStringLiteral("PPBM"), QStringLiteral("01")}, {QStringLiteral("JLDW"), QStringLiteral("台")}});
    // A stock row is what keeps colour 001 in use.
    db().insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QStringLiteral("01")},
                                                {QStringLiteral("SPBM"), QStringLiteral("0001")},
                                                {QStringLiteral("YSBM"), QStringLiteral("001")},
                                                {QStringLiteral("CHKH"), QStringLiteral("")}});
    // A partner row carrying level 1 keeps that member level in use.
    db().insertRow(QStringLiteral("BM_WLDW"), {{QStringLiteral("BM"), QStringLiteral("H1")},
                                               {QStringLiteral("DWLX"), 3},
                                               {QStringLiteral("HYJB"), QStringLiteral("1")}});
    // The label is what the table calls its own rows in the refusal message.
    struct Case {
        SmallCodeTable kind;
        const char* label;
    };
    const Case cases[] = {
        {SmallCodeTable::Brands, "品牌"},
        {SmallCodeTable::Units, "计量单位"},
        {SmallCodeTable::Colours, "颜色"},
        {SmallCodeTable::MemberLevels, "会员级别"},
    };
    for (const Case& c : cases) {
        SmallCodeTableList list(db(), ui, c.kind);
        SCOPED_TRACE(list.spec().table.toStdString());
        list.open();
        ui.clear();
        EXPECT_FALSE(list.deleteRow(0));
        // ASSERT rather than EXPECT, because first() below needs a message to be there.
        ASSERT_EQ(ui.shown().size(), 1);
        // Only the start is compared, for example 该[品牌]在[, since the rest depends on where the
        // code is used.
        EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("该[") + QString::fromUtf8(c.label) + QStringLiteral("]在[")))
            << ui.lastText().toStdString();
        EXPECT_EQ(ui.shown().first().icon, MsgIcon::Warning);
    }
    // An unused brand and a row never saved go freely.
    SmallCodeTableList brands(db(), ui, SmallCodeTable::Brands);
    brands.open();
    // Row 1 is brand 02, which no goods row mentions.
    EXPECT_TRUE(brands.deleteRow(1));
    EXPECT_TRUE(brands.deleteRow(brands.addRow()));
    ui.clear();
    EXPECT_TRUE(brands.save());
    // Two stored brands less the deleted 02 leaves one; the row added and deleted again leaves no
    // trace.
    EXPECT_EQ(stored(QStringLiteral("select count(*) from BM_PP")), QStringLiteral("1"));
}

TEST_P(CodeTablesTest, MemberLevelsDefaultAndPush)
{
    MemberLevelList levels(db(), ui);
    levels.open();
    const int row = levels.addRow();
    const RecordRow r = levels.records().row(row);
    // A new level starts from neutral terms: 100 and the retail price.
    EXPECT_EQ(r.decimal(QStringLiteral("ZK")), Decimal(100));
    EXPECT_EQ(r.text(QStringLiteral("JG")), QStringLiteral("零售价"));
    // Joins two flags so that one comparison checks both: SB_FLAG is F and SJ_FLAG is T.
    EXPECT_EQ(r.text(QStringLiteral("SB_FLAG")) + r.text(QStringLiteral("SJ_FLAG")), QStringLiteral("FT"));
    RecordSet& rs = levels.records();
    rs.setText(row, QStringLiteral("MC"), QStringLiteral("金卡"));
    // "9x" is not a number and is refused, while 95 on the next line is accepted.
    EXPECT_FALSE(rs.setText(row, QStringLiteral("ZK"), QStringLiteral("9x")));
    EXPECT_TRUE(rs.setText(row, QStringLiteral("ZK"), QStringLiteral("95")));
    rs.setValue(row, QStringLiteral("JG"), QStringLiteral("会员价"));
    ui.clear();
    EXPECT_TRUE(levels.save());
    // The level just saved is the only one in the table, so it is the default.
    EXPECT_EQ(getDefaultMemberLevel(db()).code, QStringLiteral("1"));

    // Every partner carrying the level, of any kind, takes its terms.
    for (const auto& [bm, kind, level] : {std::tuple{"H1", 3, "1"}, std::tuple{"K1", 4, "1"}, std::tuple{"H2", 3, "2"}})
        db().insertRow(QStringLiteral("BM_WLDW"), {{QStringLiteral("BM"), QString::fromLatin1(bm)},
                                                   {QStringLiteral("DWLX"), kind},
                                                   {QStringLiteral("HYJB"), QString::fromLatin1(level)},
                                                   {QStringLiteral("SYZK"), 100},
                                                   {QStringLiteral("SYJG"), QStringLiteral("零售价")}});
    ui.clear();
    // Answering No must make the push return false and leave the partners alone.
    ui.answerNo();
    EXPECT_FALSE(levels.pushToMembers());
    // All three partners were inserted with the retail price, so a single 会员价 here would mean the
    // push ran anyway.
    EXPECT_EQ(stored(QStringLiteral("select count(*) from BM_WLDW where SYJG='会员价'")), QStringLiteral("0"));
    ui.clear();
    ui.answerYes();
    EXPECT_TRUE(levels.pushToMembers());
    EXPECT_EQ(ui.lastText(), QStringLiteral("更新成功！"));
    // H1 and K1 carry level 1 and take its price, its 95 and its flag, although their DWLX
    // differs. H2 carries level 2 and is left out.
    EXPECT_EQ(stored(QStringLiteral("select count(*) from BM_WLDW where SYJG='会员价' and SYZK=95 and SJ_FLAG='T'")),
              QStringLiteral("2"));
    EXPECT_EQ(stored(QStringLiteral("select SYJG from BM_WLDW where BM='H2'")), QStringLiteral("零售价"));
}

TEST_P(CodeTablesTest, CategoryCodesAndSaveChecks)
{
    GoodsCategories cats(db(), ui);
    // "*" at depth 0 is the top of the tree; categories added here store "*" as their FL.
    cats.setParent(QStringLiteral("*"), 0);
    cats.open();
    EXPECT_EQ(code(cats, cats.addRow()), QStringLiteral("01"));
    cats.records().setText(0, QStringLiteral("MC"), QStringLiteral("手机"));
    EXPECT_TRUE(cats.save());
    EXPECT_EQ(stored(QStringLiteral("select FL from BM_SPLB where BM='01'")), QStringLiteral("*"));

    cats.setParent(QStringLiteral("01"), 1);
    // setParent only chooses the branch; the rows are read by open().
    cats.open();
    // A sub-category's code is the parent's code plus a two-digit number: 01 + 01 = 0101, then
    // 0102 with the first row still unsaved.
    EXPECT_EQ(code(cats, cats.addRow()), QStringLiteral("0101"));
    EXPECT_EQ(code(cats, cats.addRow()), QStringLiteral("0102"));
    RecordSet& rs = cats.records();
    struct Case {
        const char* code;
        const char* message;
    };
    // Each code breaks a rule that save() checks, and one message is expected per attempt even
    // where two rules are broken.
    const Case cases[] = {
        {"0201", "当前行[编码]的前2位必须是[01]！"},
        {"", "当前行[编码]还没有填呢！"}, // also not starting with 01: the last problem wins
        {"*", "当前行[编码]不能为[*]！"},
    };
    for (const Case& c : cases) {
        // setValue skips the checks made on typing, so the bad code gets as far as save().
        rs.setValue(1, QStringLiteral("BM"), QString::fromUtf8(c.code));
        ui.clear();
        EXPECT_FALSE(cats.save());
        EXPECT_EQ(ui.texts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(rs.currentRow(), 1);
    }
    // The valid code is put back so that the same two rows can now be saved.
    rs.setValue(1, QStringLiteral("BM"), QStringLiteral("0102"));
    ui.clear();
    EXPECT_TRUE(cats.save());
    // Each sub-category stores its parent's code and the depth given to setParent.
    EXPECT_EQ(stored(QStringLiteral("select count(*) from BM_SPLB where FL='01' and CC=1")), QStringLiteral("2"));

    // A category with children or with goods stays.
    cats.setParent(QStringLiteral("*"), 0);
    cats.open();
    ui.clear();
    // 01 has no goods, but 0101 and 0102 lie below it.
    EXPECT_FALSE(cats.deleteRow(0));
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("请先删除该类别的下级类别！")});
    // Filed under 0102, so of the two sub-categories only that one becomes undeletable.
    addGoods(QStringLiteral("01020001"), QStringLiteral("0102"));
    cats.setParent(QStringLiteral("01"), 1);
    cats.open();
    ui.clear();
    EXPECT_FALSE(cats.deleteRow(1));
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("请先删除该商品类别所属的商品资料！")});
    EXPECT_TRUE(cats.deleteRow(0));
    ui.clear();
    EXPECT_TRUE(cats.save());
    // Of 01, 0101 and 0102 only 0101 could go.
    EXPECT_EQ(stored(QStringLiteral("select count(*) from BM_SPLB")), QStringLiteral("2"));
}

TEST_P(CodeTablesTest, CategoryPushReachesSubCategoryGoods)
{
    // 01 has the sub-category 0101, while 02 stands alone beside it.
    for (const auto& [bm, fl] : {std::pair{"01", "*"}, std::pair{"0101", "01"}, std::pair{"02", "*"}})
        db().insertRow(QStringLiteral("BM_SPLB"), {{QStringLiteral("BM"), QString::fromLatin1(bm)},
                                                   {QStringLiteral("FL"), QString::fromLatin1(fl)}});
    addGoods(QStringLiteral("01010001"), QStringLiteral("0101"), {{QStringLiteral("FD_LSJ"), 5}, {QStringLiteral("JFGZ"), QStringLiteral("1-10")}});
    addGoods(QStringLiteral("020001"), QStringLiteral("02"), {{QStringLiteral("FD_LSJ"), 5}, {QStringLiteral("TCL_JE"), 3}});
    GoodsCategories cats(db(), ui);
    // The list opened at the top shows 01 and 02 but not 0101, so goods of 0101 can only be
    // reached by following the tree down from 01.
    cats.setParent(QStringLiteral("*"), 0);
    cats.open();
    RecordSet& rs = cats.records();
    // 01: a margin of 0 counts as set, a points rule; 02: nothing set.
    rs.setText(0, QStringLiteral("FD_LSJ"), QStringLiteral("0"));
    rs.setText(0, QStringLiteral("FD_PFJ"), QStringLiteral("12.5"));
    rs.setText(0, QStringLiteral("JFGZ"), QStringLiteral("2-3"));
    ui.answerYes();
    EXPECT_TRUE(cats.pushToGoods());
    EXPECT_EQ(ui.texts(), (QStringList{QStringLiteral("您确信要更新商品资料中的[价格生成幅度]、[提成率]及[积分规则]吗?"),
                                       QStringLiteral("更新成功！")}));
    // Ordered by code, so the goods of 0101 come first and those of 02 second.
    db::Query q = db().query(QStringLiteral("select FD_LSJ,FD_PFJ,JFGZ,TCL_JE from BM_SP order by BM"));
    ASSERT_TRUE(q.next());
    // The old margin of 5 has become 0: a zero that was typed overwrites, whereas a field left
    // empty does not.
    EXPECT_EQ(q.decimal(QStringLiteral("FD_LSJ")), Decimal(0));
    EXPECT_EQ(q.decimal(QStringLiteral("FD_PFJ")), Decimal::fromString(u"12.5"));
    EXPECT_EQ(q.text(QStringLiteral("JFGZ")), QStringLiteral("2-3"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.decimal(QStringLiteral("FD_LSJ")), Decimal(5)); // 02 set nothing
    // The goods of 02 keep both earlier values, as their category had nothing to hand on.
    EXPECT_EQ(q.decimal(QStringLiteral("TCL_JE")), Decimal(3));
}

// The TEST_P bodies above need parameters to run; this supplies the database kinds.
LC_INSTANTIATE_DB_TESTS(CodeTablesTest);
