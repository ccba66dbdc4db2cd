// Grid layouts per operator (GG_TB_GS, GG_TB_LS), decimal formats (GG_TB_XS),
// cost and price columns, and a record set as the target of an import.
#include "core/GridLayouts.h"
#include "core/ImportMap.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <ostream>

#include "support/TestHelpers.h"

using namespace lc;
using namespace lc::literals;
using lc::test::ScriptedInteraction;
using lc::test::TestAccountSet;

namespace {

using lc::test::field;

// A goods list as a window would open it: code, name, quantity, price,
// the cost price CBJJ and a retail price.
QList<GridColumnInfo> goodsColumns()
{
    // The last number is the column's place in the grid. placeGridColumns returns its columns in
    // this declared order, so the tests below read index 0 as BM and index 3 as CBJJ, wherever a
    // layout moves them.
    return {{QStringLiteral("BM"), QStringLiteral("编码"), 80, true, 0, 0},
            {QStringLiteral("MC"), QStringLiteral("名称"), 160, true, 0, 1},
            {QStringLiteral("SL"), QStringLiteral("数量"), 70, true, 0, 2},
            {QStringLiteral("CBJJ"), QStringLiteral("成本价"), 70, true, 0, 3},
            {QStringLiteral("LSJ"), QStringLiteral("零售价"), 70, true, 0, 4}};
}

// Rows stay in the order given. A frozen count of std::nullopt is a layout that has none, which is
// not the same as a stored 0.
GridLayoutData layoutOf(std::initializer_list<GridColumnLayout> rows, std::optional<int> frozen)
{
    GridLayoutData l;
    l.columns = rows;
    l.frozen = frozen;
    return l;
}

// Runs on the database kind given by kind(). ui records the messages shown, and each test starts
// with a fresh one.
class GridLayoutStoreTest : public lc::test::DbTest {
protected:
    ScriptedInteraction ui;
};

} // namespace

// Each check compares a whole loaded layout with the one saved, so a lost row, a changed order or
// a mixed-up operator all show as inequality.
TEST_P(GridLayoutStoreTest, LayoutsRoundTripPerOperatorAndName)
{
    TestAccountSet set(kind());
    db::Database& db = set.db();
    const QString window = QStringLiteral("ZL_SP");

    // A row holds XH, the designed title, the user's title, the width and whether the column is
    // shown. An empty user's title means the column was not renamed.
    const GridLayoutData first = layoutOf({{0, QStringLiteral("编码"), QStringLiteral("商品编码"), 90, true},
                                           {1, QStringLiteral("名称"), QString(), 200, true},
                                           {2, QStringLiteral("成本价"), QString(), 70, false}},
                                          2);
    // This one has no frozen count, and it must come back as std::nullopt and not as 0 for the
    // comparison below to hold.
    const GridLayoutData second = layoutOf({{0, QStringLiteral("名称"), QStringLiteral("品名"), 150, true},
                                            {1, QStringLiteral("编码"), QString(), 60, false}},
                                           std::nullopt);
    // The two overloads are mixed on purpose: this one takes no ui, the next one reports through
    // ui and returns whether it succeeded.
    GridLayoutStore::save(db, QStringLiteral("001"), window, first);
    EXPECT_TRUE(GridLayoutStore::save(db, ui, QStringLiteral("002"), window, second));
    EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
    EXPECT_EQ(ui.shown().last().caption, QStringLiteral("提示："));

    EXPECT_EQ(GridLayoutStore::load(db, QStringLiteral("001"), window), first);
    EXPECT_EQ(GridLayoutStore::load(db, QStringLiteral("002"), window), second);
    // The window name is part of the key. A window that was never saved loads as an empty layout,
    // not as an error.
    EXPECT_TRUE(GridLayoutStore::load(db, QStringLiteral("001"), QStringLiteral("XSD")).isEmpty());

    // Saving again replaces the operator's rows; the other operator keeps his.
    GridLayoutData changed = first;
    // With one row fewer than before, a save that only updated existing rows would leave the old
    // third row behind, and the comparison would fail.
    changed.columns.removeLast();
    changed.columns[0].width = 120;
    changed.frozen = 1;
    GridLayoutStore::save(db, QStringLiteral("001"), window, changed);
    EXPECT_EQ(GridLayoutStore::load(db, QStringLiteral("001"), window), changed);
    EXPECT_EQ(GridLayoutStore::load(db, QStringLiteral("002"), window), second);

    // A failing save rolls back both tables and says why.
    GridLayoutData tooLong = changed;
    // 60 characters are more than the title column takes, so the save fails. The frozen count
    // differs as well (0 against the stored 1), so a half-written save would show in the load
    // below.
    tooLong.columns[0].newTitle = QString(60, u'名');
    tooLong.frozen = 0;
    // Drops the earlier success message, so lastText() can only come from the failing save.
    ui.clear();
    EXPECT_FALSE(GridLayoutStore::save(db, ui, QStringLiteral("001"), window, tooLong));
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("保存失败！原因："))) << ui.lastText().toStdString();
    EXPECT_EQ(GridLayoutStore::load(db, QStringLiteral("001"), window), changed);

    // After a reset the operator is back to having no layout for this window; the last check makes
    // sure operator 002 is not touched.
    GridLayoutStore::reset(db, QStringLiteral("001"), window);
    EXPECT_TRUE(GridLayoutStore::load(db, QStringLiteral("001"), window).isEmpty());
    EXPECT_EQ(GridLayoutStore::load(db, QStringLiteral("002"), window), second);
}

TEST_P(GridLayoutStoreTest, DecimalFormatsComeFromTheAccountSet)
{
    TestAccountSet set(kind());
    db::Database& db = set.db();
    // The shipped rows: quantities 0 decimals, prices 2.
    db.exec(QStringLiteral("update GG_TB_XS set XSW=? where XH=?"), {3, 2});
    // Row 9 repeats DJ with 4 decimals to test which row wins, and brings in JE_X, which gets its
    // 4 decimals from this row alone.
    db.exec(QStringLiteral("insert into GG_TB_XS (XH,XM,XSW,FW) values (?,?,?,?)"),
            {9, QStringLiteral("重复"), 4, QStringLiteral(",DJ,JE_X,")});
    // Must come after both statements above, because the formats are read from the table here.
    const DecimalFormats formats = DecimalFormats::load(db);

    // No decimals gives "0." with a bare point in the format; the displayed text further down is
    // still "12".
    EXPECT_EQ(formats.formatFor(QStringLiteral("SL")), QStringLiteral("0."));
    // The field name is matched without regard to case.
    EXPECT_EQ(formats.formatFor(QStringLiteral("kcsl")), QStringLiteral("0."));
    EXPECT_EQ(formats.formatFor(QStringLiteral("DJ")), QStringLiteral("0.000")); // the first row wins
    EXPECT_EQ(formats.formatFor(QStringLiteral("JE_X")), QStringLiteral("0.0000"));
    EXPECT_EQ(formats.formatFor(QStringLiteral("JE")), QStringLiteral("0.00"));  // in no range
    // Names are compared as text: "_" is no wildcard, a part of a name no match.
    EXPECT_EQ(formats.formatFor(QStringLiteral("DJXHS")), QStringLiteral("0.00"));
    EXPECT_EQ(formats.formatFor(QStringLiteral("S")), QStringLiteral("0.00"));

    RecordSet rows;
    rows.defineField(field(QStringLiteral("SL"), FieldType::Decimal, QStringLiteral("数量"), 4));
    rows.defineField(field(QStringLiteral("DJ"), FieldType::Decimal, QStringLiteral("单价"), 4));
    rows.defineField(field(QStringLiteral("JE"), FieldType::Decimal, QStringLiteral("金额"), 4));
    // ZK is in no range, so by the table it would get "0.00". The tag lets it keep the format set
    // below, as long as the tag rule is on.
    rows.defineField(field(QStringLiteral("ZK"), FieldType::Decimal, QStringLiteral("折扣"), 4, gridtag::OwnFormat));
    rows.defineField(field(QStringLiteral("MC"), FieldType::Text, QStringLiteral("名称")));
    rows.openEmpty();
    rows.setDisplayFormat(QStringLiteral("ZK"), QStringLiteral("0.0"));
    const int r = rows.appendRow();
    for (const char* name : {"SL", "DJ", "JE", "ZK"})
        rows.setValue(r, QString::fromLatin1(name), QVariant::fromValue(12.3456_dec));

    // The third argument turns the tag rule on. The value 12.3456 then shows as 12 with "0.", as
    // 12.346 with "0.000" and as 12.35 with "0.00".
    applyDecimalFormats(rows, formats, true);
    EXPECT_EQ(rows.row(r).displayText(0), QStringLiteral("12"));
    EXPECT_EQ(rows.row(r).displayText(1), QStringLiteral("12.346"));
    EXPECT_EQ(rows.row(r).displayText(2), QStringLiteral("12.35"));
    EXPECT_EQ(rows.row(r).displayText(3), QStringLiteral("12.3")); // tagged 2: its own format
    EXPECT_EQ(rows.row(r).decimal(QStringLiteral("DJ")), 12.3456_dec);  // the value stays exact

    // This overload takes the database in place of loaded formats. ZK now gets the default two
    // decimals like JE, so its own "0.0" is overwritten.
    applyDecimalFormats(rows, db); // without the tag rule
    EXPECT_EQ(rows.row(r).displayText(3), QStringLiteral("12.35"));
}

// Supplies the database kinds as the parameter; TEST_P tests do not run without an instantiation.
LC_INSTANTIATE_DB_TESTS(GridLayoutStoreTest);

// placeGridColumns works on plain values (columns, layout, login state), so these tests need no
// database.
TEST(GridPlacement, StoredLayoutOrdersSizesAndRenamesColumns)
{
    LoginState state;
    // Stored in another order, with a renamed and a hidden column.
    const GridLayoutData layout = layoutOf({{0, QStringLiteral("名称"), QStringLiteral("品名"), 150, true},
                                            {1, QStringLiteral("编码"), QString(), 60, true},
                                            {2, QStringLiteral("数量"), QString(), 0, false}},
                                           2);
    const GridPlacement p = placeGridColumns(goodsColumns(), layout, state);
    ASSERT_EQ(p.columns.size(), 5);
    // Stored row 0 carries the title 名称, so the column declared second moves to place 0 and BM to
    // place 1.
    EXPECT_EQ(p.columns[1].position, 0);
    EXPECT_EQ(p.columns[1].title, QStringLiteral("品名"));
    EXPECT_EQ(p.columns[1].width, 150);
    EXPECT_EQ(p.columns[0].position, 1);
    // The stored user's title is empty, so the designed title stays.
    EXPECT_EQ(p.columns[0].title, QStringLiteral("编码"));
    EXPECT_FALSE(p.columns[2].visible);
    EXPECT_EQ(p.columns[2].width, 70); // no stored width: keeps its own
    // No stored row names the last two columns. The three rows take places 0 to 2, and these
    // follow at 3 and 4.
    EXPECT_EQ(p.columns[3].position, 3);
    EXPECT_EQ(p.columns[4].position, 4);
    EXPECT_EQ(p.frozen, 2);

    // A column inserted in front by a later version of the window does not
    // shift the stored rows onto the wrong columns.
    QList<GridColumnInfo> newer = goodsColumns();
    // Every old column moves up one index: 名称 is now 2 and 数量 is 3. The loop below renumbers the
    // places to match the new list order.
    newer.prepend({QStringLiteral("TM"), QStringLiteral("条码"), 90, true, 0, 0});
    for (int i = 1; i < newer.size(); ++i)
        newer[i].position = i;
    const GridPlacement q = placeGridColumns(newer, layout, state);
    // Rows are matched by designed title before XH. By XH alone, row 0 would have renamed the new
    // column TM to 品名.
    EXPECT_EQ(q.columns[2].title, QStringLiteral("品名"));
    EXPECT_FALSE(q.columns[3].visible);
    EXPECT_TRUE(q.columns[0].visible);
}

TEST(GridPlacement, EdgeCases)
{
    LoginState state;
    // Without a layout: designed titles, widths and visibility.
    const GridPlacement none = placeGridColumns(goodsColumns(), {}, state);
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(none.columns[c].title, goodsColumns()[c].title);
        EXPECT_EQ(none.columns[c].width, goodsColumns()[c].width);
        EXPECT_TRUE(none.columns[c].visible);
        EXPECT_EQ(none.columns[c].position, c);
    }
    // -1 stands for no frozen columns.
    EXPECT_EQ(none.frozen, -1);

    // A frozen count as large as the grid is ignored, and so is 0.
    for (int frozen : {5, 9, 0})
        EXPECT_EQ(placeGridColumns(goodsColumns(), layoutOf({}, frozen), state).frozen, -1) << frozen;
    // With five columns, 4 is the largest count accepted, since at least one column must be left
    // to scroll.
    EXPECT_EQ(placeGridColumns(goodsColumns(), layoutOf({}, 4), state).frozen, 4);

    // Rows without a designed title that matches fall back to XH; a column
    // tagged 1 takes no row.
    QList<GridColumnInfo> tagged = goodsColumns();
    // Column 0 is the very one that row 0 below would reach by its XH, so the test shows the tag
    // blocking that row.
    tagged[0].tag = gridtag::NoLayout;
    // Neither title exists in the grid, so XH decides. Row 2 renames and hides column 2; row 0
    // points at the tagged column 0 and has no effect.
    const GridLayoutData byIndex = layoutOf({{0, QStringLiteral("旧标题"), QStringLiteral("X"), 10, false},
                                             {2, QStringLiteral("另一个"), QStringLiteral("Y"), 20, false}},
                                            std::nullopt);
    const GridPlacement t = placeGridColumns(tagged, byIndex, state);
    EXPECT_EQ(t.columns[0].title, QStringLiteral("编码"));
    EXPECT_TRUE(t.columns[0].visible);
    EXPECT_EQ(t.columns[2].title, QStringLiteral("Y"));
    EXPECT_FALSE(t.columns[2].visible);
}

// The right to see cost is stronger than a stored layout: hideCost can hide a column the layout
// shows.
TEST(GridPlacement, CostColumnsStayHiddenWithoutSeeCost)
{
    // Both rows ask for a shown column, so a hidden one in the results can only come from the cost
    // rule.
    const GridLayoutData showsCost = layoutOf({{3, QStringLiteral("成本价"), QString(), 80, true},
                                               {4, QStringLiteral("零售价"), QString(), 80, true}},
                                              std::nullopt);
    LoginState mayNotSee;
    mayNotSee.hideCost = true;
    LoginState maySee;

    EXPECT_FALSE(placeGridColumns(goodsColumns(), showsCost, mayNotSee).columns[3].visible);
    // The rule also holds without any stored layout, when the designed visibility would show the
    // column.
    EXPECT_FALSE(placeGridColumns(goodsColumns(), {}, mayNotSee).columns[3].visible);
    EXPECT_TRUE(placeGridColumns(goodsColumns(), showsCost, maySee).columns[3].visible);
    // The caller's extra cost columns, written in brackets.
    EXPECT_TRUE(placeGridColumns(goodsColumns(), showsCost, mayNotSee).columns[4].visible);
    // LSJ is no cost field by itself, as the line before shows. Naming it in the extra list hides
    // it for an operator who may not see cost.
    EXPECT_FALSE(placeGridColumns(goodsColumns(), showsCost, mayNotSee, QStringLiteral("[LSJ]")).columns[4].visible);

    // The last name is in lower case: case does not matter here either.
    for (const char* name : {"JJ", "GZJ", "CBJJ", "KCJE", "XSCB", "XSML", "XSMLL", "cbjj"})
        EXPECT_TRUE(isCostField(QString::fromLatin1(name))) << name;
    // XSM is only the start of XSML, and CB is only a part of CBJJ and XSCB. Whole names are
    // compared, and an empty name is no cost field.
    for (const char* name : {"JE", "XSM", "CB", ""})
        EXPECT_FALSE(isCostField(QString::fromLatin1(name))) << name;
    // CBJJ is a cost field, but it is only hidden when the login state says so.
    EXPECT_FALSE(hidesCostField(maySee, QStringLiteral("CBJJ")));
}

// gridSetupRows takes the columns, the stored layout and the grid's current frozen count. Without
// stored rows it builds them from the grid; otherwise it updates the stored ones.
TEST(GridSetupRows, BuiltFromTheGridOrRefreshedFromIt)
{
    QList<GridColumnInfo> columns = goodsColumns();
    // A tagged column gets no row, so five columns give four rows.
    columns[1].tag = gridtag::NoLayout;
    columns[2].visible = false;
    const GridLayoutData fresh = gridSetupRows(columns, {}, 1);
    ASSERT_EQ(fresh.columns.size(), 4);
    // XH keeps the column's index in the grid: the second row is 数量 with XH 2, because the skipped
    // column leaves a gap.
    EXPECT_EQ(fresh.columns[1].xh, 2);
    EXPECT_EQ(fresh.columns[1].oldTitle, QStringLiteral("数量"));
    EXPECT_FALSE(fresh.columns[1].shown);
    EXPECT_EQ(fresh.columns[1].width, 70);
    EXPECT_EQ(fresh.frozen, 1);

    // A stored layout gets the widths and places the columns have now.
    columns = goodsColumns();
    // As if the user had widened the first column and swapped the first two.
    columns[0].width = 111;
    columns[0].position = 1;
    columns[1].position = 0;
    const GridLayoutData stored = layoutOf({{0, QStringLiteral("编码"), QStringLiteral("货号"), 80, true},
                                            {1, QStringLiteral("名称"), QString(), 160, false}},
                                           3);
    // The grid reports 0 frozen columns here, but the stored 3 is kept, as the last check shows.
    const GridLayoutData refreshed = gridSetupRows(columns, stored, 0);
    // Only the two stored rows come back, now sorted by the current places. The width 111 from the
    // grid replaces the stored 80, while the stored title 货号 stays.
    ASSERT_EQ(refreshed.columns.size(), 2);
    EXPECT_EQ(refreshed.columns[0].oldTitle, QStringLiteral("名称"));
    EXPECT_EQ(refreshed.columns[1].oldTitle, QStringLiteral("编码"));
    EXPECT_EQ(refreshed.columns[1].width, 111);
    EXPECT_EQ(refreshed.columns[1].newTitle, QStringLiteral("货号"));
    EXPECT_EQ(refreshed.frozen, 3);
}

// More columns must be shown than are frozen. The message names the smallest number allowed, which
// is the frozen count plus one.
TEST(GridSetupRows, FrozenCountNeedsMoreShownColumns)
{
    struct Case {
        std::optional<int> frozen;
        int shown;
        QString message;
    };
    // Three frozen of three shown is refused with "4", two of three passes. Even a frozen count of
    // 0 needs one shown column.
    const QList<Case> cases{{3, 3, QStringLiteral("显示列不能少于4！")},
                            {4, 3, QStringLiteral("显示列不能少于5！")},
                            {2, 3, QString()},
                            {0, 0, QStringLiteral("显示列不能少于1！")},
                            {std::nullopt, 1, QString()}};
    for (const Case& c : cases) {
        GridLayoutData l;
        for (int i = 0; i < 5; ++i)
            l.columns << GridColumnLayout{i, QString::number(i), {}, 50, i < c.shown};
        l.frozen = c.frozen;
        EXPECT_EQ(checkFrozenCount(l), c.message) << c.frozen.value_or(-1) << " " << c.shown;
    }
    EXPECT_EQ(checkFrozenCount(layoutOf({}, 5)), QString()); // no rows: nothing to check
}

// Price fields named in the list are shown and the others hidden; JJ does not follow the list but
// the right to see cost.
TEST(PriceFields, ShownByTheListAndJjByTheCostRight)
{
    auto makeSet = [](RecordSet& rows) {
        for (const char* name : {"BM", "PFJ", "LSJ", "HYJ", "P1", "P2", "P3", "P4", "P5", "JJ"})
            rows.defineField(field(QString::fromLatin1(name), FieldType::Decimal));
        rows.openEmpty();
    };
    LoginState maySee;
    RecordSet rows;
    makeSet(rows);
    // Made visible first, so finding P1 hidden afterwards proves that the call hid it.
    rows.setVisible(QStringLiteral("P1"), true);
    showPriceFields(rows, QStringLiteral("LSJ,HYJ"), maySee);
    EXPECT_TRUE(rows.field(QStringLiteral("LSJ")).visible);
    EXPECT_TRUE(rows.field(QStringLiteral("HYJ")).visible);
    for (const char* name : {"PFJ", "P1", "P2", "P3", "P4", "P5"})
        EXPECT_FALSE(rows.field(QString::fromLatin1(name)).visible) << name;
    // JJ is missing from the list and still visible, because this operator may see cost. BM is no
    // price field and is left alone.
    EXPECT_TRUE(rows.field(QStringLiteral("JJ")).visible);
    EXPECT_TRUE(rows.field(QStringLiteral("BM")).visible);

    showPriceFields(rows, QString(), maySee); // an empty list changes nothing
    // PFJ was hidden by the call before. An empty list does not bring it back.
    EXPECT_FALSE(rows.field(QStringLiteral("PFJ")).visible);

    LoginState mayNotSee;
    mayNotSee.hideCost = true;
    RecordSet other;
    makeSet(other);
    // Naming JJ in the list does not help an operator without the cost right; PFJ from the same
    // list is shown as usual.
    showPriceFields(other, QStringLiteral("JJ,PFJ"), mayNotSee);
    EXPECT_FALSE(other.field(QStringLiteral("JJ")).visible);
    EXPECT_TRUE(other.field(QStringLiteral("PFJ")).visible);
}

TEST(RecordSetImport, RowsGoThroughTheSetsRules)
{
    ScriptedInteraction ui;
    RecordSet rows(&ui);
    RecordField code = field(QStringLiteral("BM"), FieldType::Text, QStringLiteral("编码"));
    // The field's width reaches the import as maxLength, checked below.
    code.width = 5;
    rows.defineField(code);
    rows.defineField(field(QStringLiteral("SL"), FieldType::Decimal, QStringLiteral("数量"), 2));
    rows.defineField(field(QStringLiteral("DJ"), FieldType::Decimal, QStringLiteral("单价"), 2));
    rows.defineField(field(QStringLiteral("JE"), FieldType::Decimal, QStringLiteral("金额"), 2));
    rows.defineField(field(QStringLiteral("RQ"), FieldType::DateTime, QStringLiteral("日期")));
    rows.defineField(field(QStringLiteral("ZP"), FieldType::Flag, QStringLiteral("赠品")));
    RecordField hidden = field(QStringLiteral("ID"), FieldType::Integer);
    hidden.visible = false;
    rows.defineField(hidden);
    rows.openEmpty();
    // Recomputes JE when either factor changes. JE is not among the watched fields, so writing it
    // here does not start the hook again.
    rows.afterChange({QStringLiteral("SL"), QStringLiteral("DJ")}, [](RecordSet& s, const FieldChange& c) {
        const RecordRow r = s.row(c.row);
        s.setDecimal(c.row, QStringLiteral("JE"), r.decimal(QStringLiteral("SL")) * r.decimal(QStringLiteral("DJ")));
    });
    // Runs before the value is stored. The text of a refusal is what appendRow hands back as its
    // error.
    rows.beforeChange({QStringLiteral("DJ")}, [](RecordSet&, const FieldChange& c) {
        return Decimal::fromVariant(c.newValue).isNegative() ? Verdict::refuse(QStringLiteral("单价不能为负数！"))
                                                             : Verdict::accept();
    });

    RecordSetImportTarget target(rows);
    // Fields come in the order they were defined. The hidden ID is included and marked as not
    // visible, which makes seven.
    const QList<ImportField> fields = target.importFields();
    ASSERT_EQ(fields.size(), 7);
    EXPECT_EQ(fields[0].maxLength, 5);
    EXPECT_EQ(fields[1].type, ImportFieldType::Decimal);
    EXPECT_EQ(fields[1].scale, 2);
    EXPECT_EQ(fields[4].type, ImportFieldType::DateTime);
    EXPECT_EQ(fields[5].type, ImportFieldType::Flag);
    EXPECT_FALSE(fields[6].visible);

    QString error;
    // The row leaves out JE and ID: the first is filled by the hook, the second stays null.
    EXPECT_TRUE(target.appendRow({{QStringLiteral("BM"), QStringLiteral("001")},
                                  {QStringLiteral("SL"), QVariant::fromValue(3_dec)},
                                  {QStringLiteral("DJ"), QVariant::fromValue(2.505_dec)},
                                  {QStringLiteral("RQ"), QDate(2024, 3, 10)},
                                  {QStringLiteral("ZP"), true}},
                                 &error))
        << error.toStdString();
    ASSERT_EQ(rows.rowCount(), 1);
    const RecordRow r = rows.row(0);
    EXPECT_EQ(r.decimal(QStringLiteral("DJ")), 2.51_dec); // rounded to the field
    // The hook sees the rounded price: 3 × 2.51 = 7.53. With the unrounded 2.505 the product 7.515
    // would have rounded to 7.52.
    EXPECT_EQ(r.decimal(QStringLiteral("JE")), 7.53_dec); // the window's own hook ran
    // A plain date becomes midnight of that day in a DateTime field.
    EXPECT_EQ(r.dateTime(QStringLiteral("RQ")), QDateTime(QDate(2024, 3, 10), QTime(0, 0)));
    EXPECT_TRUE(r.flag(QStringLiteral("ZP")));
    EXPECT_TRUE(r.isNull(QStringLiteral("ID")));

    // A value the set refuses stops the row; the row stays for the user.
    EXPECT_FALSE(target.appendRow({{QStringLiteral("BM"), QStringLiteral("002")},
                                   {QStringLiteral("DJ"), QVariant::fromValue(-1_dec)}},
                                  &error));
    EXPECT_EQ(error, QStringLiteral("单价不能为负数！"));
    // A false result does not mean the set is unchanged: the new row is there, with the values
    // accepted before the refusal.
    EXPECT_EQ(rows.rowCount(), 2);
    EXPECT_EQ(rows.row(1).text(QStringLiteral("BM")), QStringLiteral("002"));
}
