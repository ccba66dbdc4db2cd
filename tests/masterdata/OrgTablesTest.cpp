// Warehouses, departments, positions and commission bands on both database
// kinds: code proposals in the trees and the flat lists, the save refusals
// with their texts, the delete refusals (children, uses) and saving.
#include "core/db/Database.h"
#include "masterdata/OrgTables.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

using namespace lc;
using lc::test::ScriptedInteraction;

namespace {

// Fixture for the table classes without windows: OrgTree and OrgList work directly on db(), and ui
// records the refusal texts. The tests are parameterised, so each body runs once per database
// kind.
class OrgTablesTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // A skip ends only the base SetUp, not this one, so the return keeps the deletes away from
        // a database that was not set up.
        if (IsSkipped())
            return;
        // Employees and stock are emptied as well, because a leftover row there could make a
        // delete be refused as "in use".
        for (const char* t : {"BM_CK", "BM_BM", "BM_ZW", "BM_TCBL", "BM_YG", "KC_KCDTB"})
            db().exec(QStringLiteral("delete from ") + QString::fromLatin1(t));
    }
    // Inserts a node directly, past the checks of OrgTree, so the caller keeps the values
    // consistent: fl "*" with cc 0 at the top, the parent's code with cc 1 below it. The code also
    // serves as the name.
    void addNode(const char* table, const char* bm, const char* fl, int cc)
    {
        db().insertRow(QString::fromLatin1(table), {{QStringLiteral("BM"), QString::fromLatin1(bm)},
                                                    {QStringLiteral("MC"), QString::fromLatin1(bm)},
                                                    {QStringLiteral("FL"), QString::fromLatin1(fl)},
                                                    {QStringLiteral("CC"), cc},
                                                    {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    }
    // Reads from the rows in memory, so a proposed code can be checked before it is saved.
    static QString text(CodeTableList& list, int row, const char* field)
    {
        return list.records().row(row).text(QString::fromLatin1(field));
    }
    int count(const QString& sql) { return db().scalar(sql).toInt(); }

    // Messages pile up here during a test, so it is cleared before a step whose exact list of
    // messages is compared.
    ScriptedInteraction ui;
};

} // namespace

TEST_P(OrgTablesTest, TreeCodesAtTheTopAndUnderAParent)
{
    // The same steps run for both tree tables, with a fresh OrgTree each time; the trace names the
    // table when a check fails.
    for (OrgTable kind : {OrgTable::Warehouses, OrgTable::Departments}) {
        OrgTree tree(db(), ui, kind);
        SCOPED_TRACE(tree.spec().table.toStdString());
        tree.open();
        EXPECT_EQ(text(tree, tree.addRow(), "BM"), QStringLiteral("01"));
        // The first row is not saved yet, but the proposal counts it, so this one gets "02" and
        // not "01" again.
        const int second = tree.addRow();
        EXPECT_EQ(text(tree, second, "BM"), QStringLiteral("02"));
        EXPECT_EQ(text(tree, second, "FL"), QStringLiteral("*"));
        EXPECT_EQ(text(tree, second, "QY_FLAG"), QStringLiteral("T"));
        ASSERT_TRUE(tree.save());

        // Sets the parent code together with the depth its children will have; open() then loads
        // the rows of that parent.
        tree.setParent(QStringLiteral("01"), 1);
        tree.open();
        const int a = tree.addRow();
        const int b = tree.addRow();
        EXPECT_EQ(text(tree, a, "BM"), QStringLiteral("0101"));
        EXPECT_EQ(text(tree, b, "BM"), QStringLiteral("0102"));
        EXPECT_EQ(text(tree, b, "FL"), QStringLiteral("01"));
        ASSERT_TRUE(tree.save());
        const QString table = tree.spec().table;
        // CC of the new rows comes from the depth given to setParent(), here 1.
        EXPECT_EQ(count(QStringLiteral("select CC from ") + table + QStringLiteral(" where BM='0102'")), 1);
        // Matches "0101" and "0102"; the top-level rows "01" and "02" have "*" in FL and are not
        // counted.
        EXPECT_EQ(count(QStringLiteral("select count(*) from ") + table + QStringLiteral(" where FL='01'")), 2);
    }
}

TEST_P(OrgTablesTest, TreeSaveRefusals)
{
    addNode("BM_CK", "01", "*", 0);
    OrgTree tree(db(), ui, OrgTable::Warehouses);
    tree.setParent(QStringLiteral("01"), 1);
    tree.open();
    const int row = tree.addRow();
    RecordSet& rs = tree.records();
    struct Case {
        const char* code;
        const char* refusal;
    };
    // "0201" fails because its first two characters are "02" and not the parent's "01". "*" and
    // the empty code do not start with "01" either, yet they get their own messages, so those two
    // cases take precedence over the prefix.
    const Case cases[] = {
        {"0201", "当前行[编码]的前2位必须是[01]！"},
        {"*", "当前行[编码]不能为[*]！"},
        {"", "当前行[编码]还没有填呢！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ui.clear();
        // setValue() puts the code in the row without a message, so the refusal recorded below
        // comes from save().
        rs.setValue(row, QStringLiteral("BM"), QString::fromLatin1(c.code));
        EXPECT_FALSE(tree.save());
        EXPECT_EQ(ui.texts(), QStringList{QString::fromUtf8(c.refusal)});
    }
    // Just the node inserted at the start is there: the three refused saves wrote nothing.
    EXPECT_EQ(count(QStringLiteral("select count(*) from BM_CK")), 1);
    // A typed code that exists is refused at once.
    ui.clear();
    EXPECT_FALSE(rs.setText(row, QStringLiteral("BM"), QStringLiteral("01")));
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("该编码已存在!")});
}

// The departments cover three cases: "01" has a child, "02" is used by an employee through SSBM,
// "03" is free. Of the warehouses, "01" has stock and "02" is free.
TEST_P(OrgTablesTest, DeletesRefusedForChildrenAndUses)
{
    addNode("BM_BM", "01", "*", 0);
    addNode("BM_BM", "0101", "01", 1);
    addNode("BM_BM", "02", "*", 0);
    addNode("BM_BM", "03", "*", 0);
    addNode("BM_CK", "01", "*", 0);
    addNode("BM_CK", "02", "*", 0);
    db().insertRow(QStringLiteral("BM_YG"), {{QStringLiteral("BM"), QStringLiteral("0001")},
                                             {QStringLiteral("MC"), QStringLiteral("张三")},
                                             {QStringLiteral("SSBM"), QStringLiteral("02")}});
    db().insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QStringLiteral("01")},
                                                {QStringLiteral("SPBM"), QStringLiteral("G1")},
                                                {QStringLiteral("YSBM"), QStringLiteral("")},
                                                {QStringLiteral("CHKH"), QStringLiteral("")},
                                                {QStringLiteral("KCSL"), 1}});

    OrgTree departments(db(), ui, OrgTable::Departments);
    // No parent is set, so the top level is listed and rows 0, 1 and 2 are "01", "02" and "03".
    // The child "0101" is not among them.
    departments.open();
    EXPECT_FALSE(departments.deleteRow(0));
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("请先删除该部门的下级部门！")});
    ui.clear();
    EXPECT_FALSE(departments.deleteRow(1));
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("该[部门]在[员工资料]中已使用，不能删除！")});
    EXPECT_TRUE(departments.deleteRow(2));
    EXPECT_TRUE(departments.save());
    // The count covers both levels: of the four departments "01", "0101" and "02" remain.
    EXPECT_EQ(count(QStringLiteral("select count(*) from BM_BM")), 3);

    OrgTree warehouses(db(), ui, OrgTable::Warehouses);
    warehouses.open();
    ui.clear();
    EXPECT_FALSE(warehouses.deleteRow(0));
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("该[仓库]在[商品库存表]中已使用，不能删除！")});
    EXPECT_TRUE(warehouses.deleteRow(1));
    EXPECT_TRUE(warehouses.save());
    EXPECT_EQ(count(QStringLiteral("select count(*) from BM_CK")), 1);
}

TEST_P(OrgTablesTest, PositionsAndCommissionBands)
{
    OrgList positions(db(), ui, OrgTable::Positions);
    positions.open();
    EXPECT_EQ(text(positions, positions.addRow(), "BM"), QStringLiteral("01"));
    const int second = positions.addRow();
    EXPECT_EQ(text(positions, second, "BM"), QStringLiteral("02"));
    EXPECT_EQ(text(positions, second, "QY_FLAG"), QStringLiteral("T"));
    // Empties the proposed code to provoke the refusal; the code is put back below so that the
    // same rows can be saved.
    positions.records().setValue(second, QStringLiteral("BM"), QString());
    EXPECT_FALSE(positions.save());
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("当前行[编码]还没有填呢！")});
    positions.records().setValue(second, QStringLiteral("BM"), QStringLiteral("02"));
    ASSERT_TRUE(positions.save());
    // A position an employee holds stays.
    db().insertRow(QStringLiteral("BM_YG"), {{QStringLiteral("BM"), QStringLiteral("0001")}, {QStringLiteral("ZW"), QStringLiteral("01")}});
    // Loaded again after the save, with "01" as row 0. The employee inserted above refers to it
    // through ZW.
    positions.open();
    ui.clear();
    EXPECT_FALSE(positions.deleteRow(0));
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("该[职务]在[员工资料]中已使用，不能删除！")});

    OrgList bands(db(), ui, OrgTable::CommissionRates);
    bands.open();
    const int first = bands.addRow();
    // Band codes count as plain numbers, "1" and "2", without the leading zero that positions
    // have.
    EXPECT_EQ(text(bands, first, "BM"), QStringLiteral("1"));
    EXPECT_EQ(text(bands, bands.addRow(), "BM"), QStringLiteral("2"));
    // The code holds two characters at most; the numbers show two decimals.
    ui.clear();
    // Three characters exceed the limit of two, so setText() returns false and the row keeps its
    // earlier "1".
    EXPECT_FALSE(bands.records().setText(first, QStringLiteral("BM"), QStringLiteral("123")));
    EXPECT_EQ(text(bands, first, "BM"), QStringLiteral("1"));
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("[编码]最多只能输入2个字符！")});
    EXPECT_TRUE(bands.records().setText(first, QStringLiteral("BL"), QStringLiteral("2.5")));
    // The format affects display alone; the value saved below is still 2.5.
    EXPECT_EQ(bands.records().field(QStringLiteral("BL")).displayFormat, QStringLiteral("0.00"));
    ASSERT_TRUE(bands.save());
    EXPECT_EQ(db().scalar(QStringLiteral("select BL from BM_TCBL where BM='1'")).toDouble(), 2.5);

    // Margin ranges [SX, XX) (XX 0: open upwards) that overlap are refused
    // on save, so a margin has one rate; touching ones are not.
    auto set = [&](int row, const char* field, const char* value) {
        // A failing ASSERT returns from this lambda and not from the test, so the lines after the
        // call would still run.
        ASSERT_TRUE(bands.records().setText(row, QLatin1String(field), QLatin1String(value)));
    };
    set(0, "SX", "0");
    set(0, "XX", "100");
    set(1, "SX", "50");
    ui.clear();
    // Band 1 covers 0 to below 100 and band 2 starts at 50, so a margin of 70 would match both.
    EXPECT_FALSE(bands.save());
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("提成比例[1]与[2]的利润范围重叠！")});
    set(1, "SX", "100");
    // With band 2 starting at 100 the ranges just touch: 99 falls into band 1, 100 into band 2.
    EXPECT_TRUE(bands.save());
}

// Parameterised tests run only for the parameters instantiated for them; this supplies the
// database kinds.
LC_INSTANTIATE_DB_TESTS(OrgTablesTest);
