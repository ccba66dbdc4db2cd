// The partner list and the partner categories on both database kinds: the
// kinds the rights allow, code proposals, new-row defaults per kind, the
// save walk, delete refusals, the category tree's special nodes and the
// search as a value.
#include "core/LoginState.h"
#include "core/PagedList.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "masterdata/CategoryTrees.h"
#include "masterdata/PartnerCategories.h"
#include "masterdata/PartnerList.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"

using namespace lc;
using lc::test::ScriptedInteraction;

namespace {

// Fixture for partners and their categories. SetUp leaves a small category tree and no partners;
// each test adds the partners it needs and reaches the list through list(), which shares state and
// ui with the test.
class PartnerListTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // After a skip in the base SetUp the database must not be used, and the skip itself does
        // not end this method.
        if (IsSkipped())
            return;
        // Member levels are emptied too, so a default level exists only where a test inserts one.
        for (const char* t : {"BM_WLDW", "BM_DWLB", "BM_HYJB"})
            db().exec(QStringLiteral("delete from ") + QString::fromLatin1(t));
        // The codes start with the kind: kind 1 has "101" with the child "10101" and the childless
        // "102"; kinds 3 and 4 have one category each. Kind 2 is left empty, so that its first
        // code can be tested.
        addCategory("101", 1, "*", 0);
        addCategory("10101", 1, "101", 1);
        addCategory("102", 1, "*", 0);
        addCategory("301", 3, "*", 0);
        addCategory("401", 4, "*", 0);
        state.loginName = QStringLiteral("admin");
        // A fixed server date makes the date default of new rows checkable on whatever day the
        // test runs.
        state.serverToday = QDate(2026, 3, 1);
    }

    // Writes the row as given, so the caller keeps code, kind, parent and depth in agreement, as
    // in "10101", 1, "101", 1.
    void addCategory(const char* bm, int lx, const char* fl, int cc)
    {
        db().insertRow(QStringLiteral("BM_DWLB"), {{QStringLiteral("BM"), QString::fromLatin1(bm)},
                                                   {QStringLiteral("MC"), QStringLiteral("类")},
                                                   {QStringLiteral("LX"), lx},
                                                   {QStringLiteral("FL"), QString::fromLatin1(fl)},
                                                   {QStringLiteral("CC"), cc},
                                                   {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    }
    // The category is a QVariant so that a partner can be stored with NULL there, which is
    // different from an empty text. qy "F" marks a partner that is not in use.
    void addPartner(const QString& bm, int kind, const QVariant& lb, const QString& mc = QStringLiteral("单位"),
                    const char* qy = "T")
    {
        db().insertRow(QStringLiteral("BM_WLDW"), {{QStringLiteral("BM"), bm},
                                                   {QStringLiteral("MC"), mc},
                                                   {QStringLiteral("DWLX"), kind},
                                                   {QStringLiteral("LB"), lb},
                                                   {QStringLiteral("QY_FLAG"), QString::fromLatin1(qy)}});
    }
    // Kind and category are set before open(), which loads the rows they select. The category code
    // doubles as its caption, so a test that checks a caption in a message sets it again.
    std::unique_ptr<PartnerList> list(int kind, const QString& category,
                                      PartnerList::Use use = PartnerList::Use::Window)
    {
        auto l = std::make_unique<PartnerList>(db(), state, ui, use);
        l->setKind(kind);
        l->setCategory(category, category);
        l->open();
        return l;
    }
    // Keeps the order of the rows, so comparing with a list of codes checks the sorting as well.
    QStringList codes(PartnerList& l)
    {
        QStringList out;
        for (int i = 0; i < l.records().rowCount(); ++i)
            out << l.records().row(i).text(QStringLiteral("BM"));
        return out;
    }

    LoginState state;
    ScriptedInteraction ui;
};

// Works on the rights alone and needs no database, hence a plain TEST without the fixture.
TEST(PartnerKinds, StartKindAndPickerPreselectionFollowTheRights)
{
    // The first two columns are the rights; the others are the expected start kind and the kinds
    // preselected for GHS, JXS, KH and an empty request.
    struct Case {
        bool suppliers, members;
        int start, ghs, jxs, kh, other;
    } cases[] = {
        {true, true, 1, 1, 2, 3, 0},
        {false, true, 3, 3, 2, 3, 0},
        {false, false, 4, 4, 2, 4, 0},
        {true, false, 1, 1, 2, 4, 0},
    };
    for (const Case& c : cases) {
        const PartnerKindAccess a{c.suppliers, c.members};
        // Kind 1 is taken if suppliers are allowed, otherwise 3 if members are, otherwise 4. With
        // neither right the result is therefore 4.
        EXPECT_EQ(startPartnerKind(a), c.start);
        // Without the supplier right GHS falls back to the start kind: 3 with the member right, 4
        // without it.
        EXPECT_EQ(preselectedPartnerKind(QStringLiteral("GHS"), a), c.ghs);
        EXPECT_EQ(preselectedPartnerKind(QStringLiteral("JXS"), a), c.jxs);
        // KH gives 3 with the member right and 4 without it, whatever the supplier right is.
        EXPECT_EQ(preselectedPartnerKind(QStringLiteral("KH"), a), c.kh);
        // An empty request preselects nothing and gives 0, the kind for which the partner list
        // stays empty.
        EXPECT_EQ(preselectedPartnerKind(QString(), a), c.other);
    }
    LoginState clerk;
    clerk.loginName = QStringLiteral("clerk");
    // The rights are kept as one text of quoted names separated by commas. This one opens dealers
    // and members but not suppliers, as the checks below show.
    clerk.otherRights = QStringLiteral("'HY_SEE'");
    const PartnerKindAccess a = PartnerKindAccess::of(clerk);
    EXPECT_FALSE(a.suppliers);
    EXPECT_TRUE(a.dealersAndMembers);
    EXPECT_FALSE(a.allows(1));
    EXPECT_TRUE(a.allows(4));
}

// The six partners differ in what a filter looks at: sub-category, the in-use flag, a missing
// category, a category that is literally "%", and another kind.
TEST_P(PartnerListTest, ListsTheKindTheCategoryAndTheSearchAsValues)
{
    addPartner(QStringLiteral("1010001"), 1, QStringLiteral("101"), QStringLiteral("鸿联通信"));
    addPartner(QStringLiteral("1010101"), 1, QStringLiteral("10101"), QStringLiteral("50%_折扣商"));
    addPartner(QStringLiteral("1020001"), 1, QStringLiteral("102"), QStringLiteral("瑞通数码"), "F");
    addPartner(QStringLiteral("1990001"), 1, QVariant(), QStringLiteral("未归类"));
    // The category code is the percent sign itself, the same text that selects the whole kind as a
    // filter, so it needs a datum of its own to be found.
    addPartner(QStringLiteral("1990002"), 1, QStringLiteral("%"), QStringLiteral("百分号"));
    addPartner(QStringLiteral("3010001"), 3, QStringLiteral("301"), QStringLiteral("林晓东"));

    // "%" stands for the whole kind: partners without a category and those not in use are
    // included, while "3010001" is left out as kind 3.
    EXPECT_EQ(codes(*list(1, QStringLiteral("%"))),
              (QStringList{"1010001", "1010101", "1020001", "1990001", "1990002"}));
    // A category lists its sub-categories' partners too.
    EXPECT_EQ(codes(*list(1, QStringLiteral("101"))), (QStringList{"1010001", "1010101"}));
    // Finds the row whose category is NULL, which no comparison with a code could match.
    EXPECT_EQ(codes(*list(1, TreeDatum::NoCategory)), QStringList{"1990001"});
    EXPECT_EQ(codes(*list(1, TreeDatum::PercentCategory)), QStringList{"1990002"});
    // The picker lists partners in use only; no kind lists nothing.
    EXPECT_EQ(codes(*list(1, QStringLiteral("%"), PartnerList::Use::Picker)),
              (QStringList{"1010001", "1010101", "1990001", "1990002"}));
    EXPECT_TRUE(codes(*list(0, QStringLiteral("%"))).isEmpty());

    // Search text is a value: "%" and "_" are matched as themselves, a quote is harmless.
    auto l = list(1, QStringLiteral("%"));
    // Changing the search does not reload the rows by itself here; open() runs the query with the
    // new text.
    l->setSearch(QStringLiteral("名称"), QStringLiteral("50%_"));
    l->open();
    EXPECT_EQ(codes(*l), QStringList{"1010101"});
    l->setSearch(QStringLiteral("全部"), QStringLiteral("x' or '1'='1"));
    l->open();
    // Taken as plain text, the search matches no partner, so the list is empty. As part of the
    // statement its "or" would have let rows through.
    EXPECT_TRUE(codes(*l).isEmpty());
    EXPECT_TRUE(l->listQuery().where.text.contains(QStringLiteral("DWLX=?"))); // the kind is bound
    EXPECT_FALSE(l->listQuery().where.text.contains(QStringLiteral("x'")));
}

TEST_P(PartnerListTest, NewRowsTakeCodeAndDefaultsOfTheirKind)
{
    // The only member level in the table, so it is the default a new member gets below.
    db().insertRow(QStringLiteral("BM_HYJB"), {{QStringLiteral("BM"), QStringLiteral("02")},
                                               {QStringLiteral("MC"), QStringLiteral("金卡")},
                                               {QStringLiteral("ZK"), 90},
                                               {QStringLiteral("JG"), QStringLiteral("会员价")},
                                               {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    // Partner codes are the category code plus a four-digit serial: after "1020007" the next is
    // "1020008", and the second unsaved row gets "1020009".
    addPartner(QStringLiteral("1020007"), 1, QStringLiteral("102"));

    // The serial follows the highest code of the category; unsaved rows count on.
    auto suppliers = list(1, QStringLiteral("102"));
    const int a = suppliers->addRow();
    const int b = suppliers->addRow();
    const RecordSet& rs = suppliers->records();
    EXPECT_EQ(rs.row(a).text(QStringLiteral("BM")), QStringLiteral("1020008"));
    EXPECT_EQ(rs.row(b).text(QStringLiteral("BM")), QStringLiteral("1020009"));
    EXPECT_EQ(rs.row(a).text(QStringLiteral("LB")), QStringLiteral("102"));
    EXPECT_TRUE(rs.field(QStringLiteral("LB")).readOnly); // the category comes from the tree
    EXPECT_EQ(rs.row(a).integer(QStringLiteral("DWLX")), 1);
    EXPECT_EQ(rs.row(a).integer(QStringLiteral("XYTS")), 360);
    // Equals the server date set in SetUp, so the default comes from the login state and not from
    // the clock of the machine.
    EXPECT_EQ(rs.row(a).value(QStringLiteral("DJRQ")).toDate(), QDate(2026, 3, 1));
    EXPECT_EQ(rs.row(a).text(QStringLiteral("SJ_FLAG")), QStringLiteral("T"));
    EXPECT_EQ(rs.row(a).text(QStringLiteral("SB_FLAG")), QStringLiteral("F"));
    EXPECT_EQ(rs.row(a).text(QStringLiteral("QY_FLAG")), QStringLiteral("T"));

    // An empty category starts at 0001; members take the default level, customers the retail price.
    auto members = list(3, QStringLiteral("301"));
    const int m = members->addRow();
    // Category "301" has no partners yet, so the serial starts at 0001.
    EXPECT_EQ(members->records().row(m).text(QStringLiteral("BM")), QStringLiteral("3010001"));
    EXPECT_EQ(members->records().row(m).text(QStringLiteral("HYJB")), QStringLiteral("02"));
    // Price and discount are copied from the member level "02": JG goes to SYJG and ZK, 90, to
    // SYZK.
    EXPECT_EQ(members->records().row(m).text(QStringLiteral("SYJG")), QStringLiteral("会员价"));
    EXPECT_EQ(members->records().row(m).decimal(QStringLiteral("SYZK")).toString(0), QStringLiteral("90"));
    auto customers = list(4, QStringLiteral("401"));
    const int c = customers->addRow();
    // Kind 4 ignores the member level although one exists: it gets the retail price and a discount
    // figure of 100, not 90.
    EXPECT_EQ(customers->records().row(c).text(QStringLiteral("SYJG")), QStringLiteral("零售价"));
    EXPECT_EQ(customers->records().row(c).decimal(QStringLiteral("SYZK")).toString(0), QStringLiteral("100"));

    // The root, an uncategorised node and a category with sub-categories refuse a new row.
    struct Refusal {
        // datum is the node's value and decides the refusal; caption is the text the message
        // quotes in brackets. "101" is refused because it has the child "10101".
        QString datum, caption, text;
    } refusals[] = {
        {QStringLiteral("%"), QStringLiteral("供货商类别"), QStringLiteral("请先在左侧窗口中选择具体的[供货商类别]！")},
        {TreeDatum::NoCategory, QStringLiteral("??.请归类"), QStringLiteral("请先在左侧窗口中选择具体的[??.请归类]！")},
        {QStringLiteral("101"), QStringLiteral("101.手机"), QStringLiteral("请先在左侧窗口中选择[101.手机]的最下一级类别！")},
    };
    for (const Refusal& r : refusals) {
        auto l = list(1, r.datum);
        // list() used the datum as caption; it is set again here so that the message shows the
        // caption from the table.
        l->setCategory(r.datum, r.caption);
        ui.clear();
        // -1 means that no row was added.
        EXPECT_EQ(l->addRow(), -1) << r.datum.toStdString();
        EXPECT_EQ(ui.lastText(), r.text);
    }
}

TEST_P(PartnerListTest, TypedFieldsAndTheSaveWalk)
{
    // This partner belongs to "101" while the list below shows "102". The duplicate is therefore
    // not among the loaded rows and has to be found in the database.
    addPartner(QStringLiteral("1010001"), 1, QStringLiteral("101"));
    auto l = list(1, QStringLiteral("102"));
    RecordSet& rs = l->records();
    const int row = l->addRow();
    EXPECT_EQ(rs.row(row).text(QStringLiteral("BM")), QStringLiteral("1020001"));
    // A code in use elsewhere is refused and the row keeps its own.
    EXPECT_FALSE(rs.setText(row, QStringLiteral("BM"), QStringLiteral("1010001")));
    EXPECT_EQ(ui.lastText(), QStringLiteral("该编码已存在!"));
    EXPECT_EQ(rs.row(row).text(QStringLiteral("BM")), QStringLiteral("1020001"));
    rs.setText(row, QStringLiteral("MC"), QStringLiteral("东莞美联"));
    // JP is derived from the typed name as the pinyin initials of its characters: 东莞美联 gives D, G,
    // M, L.
    EXPECT_EQ(rs.row(row).text(QStringLiteral("JP")), QStringLiteral("DGML"));
    EXPECT_FALSE(rs.setText(row, QStringLiteral("XYJE"), QStringLiteral("abc")));
    // XYTS takes whole numbers, so 1.5 is refused although it is a number; XYJE above refuses text
    // that is no number at all.
    EXPECT_FALSE(rs.setText(row, QStringLiteral("XYTS"), QStringLiteral("1.5")));
    EXPECT_TRUE(rs.setText(row, QStringLiteral("XYJE"), QStringLiteral("5000")));

    // Without a category the walk stops on that row; nothing is written.
    const int second = l->addRow();
    // setValue() can clear the category even though the field is read-only for typing.
    rs.setValue(second, QStringLiteral("LB"), QVariant());
    ui.clear();
    EXPECT_FALSE(l->save());
    EXPECT_EQ(ui.lastText(), QStringLiteral("当前行的[类别]还没有填呢！"));
    // The refused save leaves the offending row current, so the user lands where the value is
    // missing.
    EXPECT_EQ(rs.currentRow(), second);
    // Now code and category are both missing, which shows the order of the checks: the code is
    // reported first.
    rs.setValue(second, QStringLiteral("BM"), QVariant());
    EXPECT_FALSE(l->save());
    EXPECT_EQ(ui.lastText(), QStringLiteral("当前行的[编码]还没有填呢！")); // the code wins
    // Just the partner inserted at the start is stored. The first new row was complete, but it was
    // not written while the second one failed.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from BM_WLDW")).toInt(), 1);
    // With the incomplete row removed, the same save goes through for the remaining one.
    l->deleteRow(second);
    EXPECT_TRUE(l->save());
    EXPECT_EQ(db().scalar(QStringLiteral("select XYJE from BM_WLDW where BM=?"), {QStringLiteral("1020001")}).toDouble(),
              5000.0);
}

TEST_P(PartnerListTest, RightsGuardDealersAndMembersAndBalances)
{
    addPartner(QStringLiteral("3010001"), 3, QStringLiteral("301"));
    // The fixture logs in as administrator; from here on the rights text decides. HY_SEE lets the
    // clerk list members but neither edit nor delete them.
    state.loginName = QStringLiteral("clerk");
    state.otherRights = QStringLiteral("'HY_SEE'");
    auto l = list(3, QStringLiteral("301"));
    RecordSet& rs = l->records();
    // Only the administrator corrects balances.
    EXPECT_TRUE(rs.field(QStringLiteral("YINSYE")).readOnly);
    // The edit is accepted in memory; the missing right shows up at save().
    rs.setText(0, QStringLiteral("MC"), QStringLiteral("新名"));
    ui.clear();
    EXPECT_FALSE(l->save());
    EXPECT_FALSE(ui.texts().isEmpty()); // the refusal of HY_BJ
    // Without HY_BJ unsaved member edits are dropped without a question.
    EXPECT_TRUE(l->settlePending());
    EXPECT_FALSE(l->hasPendingChanges());
    // Deleting has a right of its own, checked at the call, so the row is still there afterwards.
    EXPECT_FALSE(l->deleteRow(0)); // HY_Delete
    EXPECT_EQ(rs.rowCount(), 1);
    // The list is neither rebuilt nor reopened, yet the delete now succeeds: rights are read from
    // the state when they are needed.
    state.otherRights = QStringLiteral("'HY_SEE','HY_BJ','HY_Delete'");
    EXPECT_TRUE(l->deleteRow(0));
    EXPECT_TRUE(l->save());

    state.loginName = QStringLiteral("admin");
    auto admin = list(1, QStringLiteral("%"));
    EXPECT_FALSE(admin->records().field(QStringLiteral("YINSYE")).readOnly);
}

// For each table that can refer to a partner, one referring row is inserted and the delete must be
// refused; once that row is gone the same delete must succeed.
TEST_P(PartnerListTest, DeletingAPartnerInUseIsRefusedNamingWhere)
{
    struct Use {
        const char* table;
        const char* column;
        // The table's name as shown to the user; null where just the fixed start of the message is
        // checked.
        const char* where;
    } uses[] = {
        {"QCWLD_MX", "DWBM", "期初往来余额单明细表"},
        {"KC_KCDTB", "DWBM", nullptr},
        {"HY_CARD", "KHBM", nullptr},
        {"BM_SP", "GHSBM", nullptr},
    };
    for (const Use& u : uses) {
        const QString table = QString::fromLatin1(u.table);
        // A table that the database does not have is passed over instead of failing the test.
        if (!db().tableExists(table))
            continue;
        // Clearing the partners first keeps the one under test at row 0 in each round.
        db().exec(QStringLiteral("delete from BM_WLDW"));
        addPartner(QStringLiteral("4010001"), 4, QStringLiteral("401"));
        db().exec(QStringLiteral("delete from ") + table);
        // Starts with the column that refers to the partner; the branches below add what the
        // particular table also requires.
        db::Values row{{QString::fromLatin1(u.column), QStringLiteral("4010001")}};
        // Key and not-null columns of each table.
        if (table == QLatin1String("QCWLD_MX"))
            row += {{QStringLiteral("ID"), QStringLiteral("1")}, {QStringLiteral("XH"), 1}};
        else if (table == QLatin1String("KC_KCDTB"))
            row += {{QStringLiteral("CKBM"), QStringLiteral("01")}, {QStringLiteral("SPBM"), QStringLiteral("X")},
                    {QStringLiteral("YSBM"), QString("")}, {QStringLiteral("CHKH"), QString("")}};
        else if (table == QLatin1String("HY_CARD"))
            row += {{QStringLiteral("CARD"), QStringLiteral("C1")}};
        else
            row += {{QStringLiteral("BM"), QStringLiteral("X1")}};
        db().insertRow(table, row);
        auto l = list(4, QStringLiteral("%"));
        ui.clear();
        EXPECT_FALSE(l->deleteRow(0)) << u.table;
        EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("该[往来单位]在["))) << ui.lastText().toStdString();
        if (u.where) {
            EXPECT_TRUE(ui.lastText().contains(QString::fromUtf8(u.where))) << ui.lastText().toStdString();
        }
        db().exec(QStringLiteral("delete from ") + table);
        // A new list on the same partner, with the referring row removed. Success here shows that
        // this row was the reason for the refusal.
        auto free = list(4, QStringLiteral("%"));
        EXPECT_TRUE(free->deleteRow(0)) << u.table;
    }
}

TEST_P(PartnerListTest, CategoryCodesPerKindAndTheirChecks)
{
    PartnerCategories cats(db(), ui);
    // The next top-level supplier category follows 102; a new kind starts at kind + 01.
    cats.setKind(1);
    // "*" with depth 0 is the top level. Kind and parent are both set before open() loads the rows
    // and addRow() proposes a code.
    cats.setParent(QStringLiteral("*"), 0);
    cats.open();
    int row = cats.addRow();
    EXPECT_EQ(cats.records().row(row).text(QStringLiteral("BM")), QStringLiteral("103"));
    EXPECT_EQ(cats.records().row(row).integer(QStringLiteral("LX")), 1);
    // Drops the unsaved "103" before switching, so it is not carried over to the next kind.
    cats.records().rejectChanges();
    cats.setKind(2);
    cats.open();
    row = cats.addRow();
    // Kind 2 has no categories in the fixture, so the code is the kind followed by "01": "201".
    EXPECT_EQ(cats.records().row(row).text(QStringLiteral("BM")), QStringLiteral("201"));
    cats.records().rejectChanges();

    // Children extend the parent's code; a code of another parent stops the save.
    cats.setKind(1);
    cats.setParent(QStringLiteral("101"), 1);
    cats.open();
    row = cats.addRow();
    // "10101" already exists below "101", so the next child is "10102".
    EXPECT_EQ(cats.records().row(row).text(QStringLiteral("BM")), QStringLiteral("10102"));
    // The typed code is free and is accepted for the moment; save() then compares its first three
    // characters, "102", with the parent "101".
    cats.records().setText(row, QStringLiteral("BM"), QStringLiteral("10201"));
    ui.clear();
    EXPECT_FALSE(cats.save());
    EXPECT_EQ(ui.lastText(), QStringLiteral("当前行[编码]的前3位必须是[101]！"));
    cats.records().setValue(row, QStringLiteral("BM"), QStringLiteral("*"));
    EXPECT_FALSE(cats.save());
    EXPECT_EQ(ui.lastText(), QStringLiteral("当前行[编码]不能为[*]！"));
    cats.records().setValue(row, QStringLiteral("BM"), QStringLiteral("10102"));
    EXPECT_TRUE(cats.save());
    // The depth comes from setParent(), not from the code that was put back by hand.
    EXPECT_EQ(db().scalar(QStringLiteral("select CC from BM_DWLB where BM=?"), {QStringLiteral("10102")}).toInt(), 1);

    // A category with children, or with partners, stays.
    cats.setParent(QStringLiteral("*"), 0);
    cats.open();
    ui.clear();
    // At the top level of kind 1 the rows are in code order, so row 0 is "101" with its children
    // and row 1 is "102".
    EXPECT_FALSE(cats.deleteRow(0)); // 101
    EXPECT_EQ(ui.lastText(), QStringLiteral("请先删除该类别的下级类别！"));
    // Added after the rows were loaded and still noticed, so the check for partners asks the
    // database at the time of the delete.
    addPartner(QStringLiteral("1020001"), 1, QStringLiteral("102"));
    EXPECT_FALSE(cats.deleteRow(1)); // 102
    EXPECT_EQ(ui.lastText(), QStringLiteral("请先删除该类别所属的往来单位！"));
}

TEST_P(PartnerListTest, TreeOfAKindHasItsSpecialNodes)
{
    // A partner of kind 1 with a NULL category is what makes the uncategorised node appear.
    addPartner(QStringLiteral("1990001"), 1, QVariant());
    const QList<TreeNodeItem> loose = uncategorisedPartnerNodes(db(), 1);
    ASSERT_FALSE(loose.isEmpty());
    EXPECT_EQ(loose.first().datum, TreeDatum::NoCategory);
    EXPECT_EQ(commandNodes().size(), 2);
    // An empty tree gets its first category kind + "01" 第一类.
    db().exec(QStringLiteral("delete from BM_DWLB where LX=2"));
    // Loading the tree of a kind without categories creates the first one, so a single row comes
    // back: kind 2 followed by "01".
    const QList<CategoryRow> dealers = loadTopPartnerCategories(db(), 2, 1);
    ASSERT_EQ(dealers.size(), 1);
    EXPECT_EQ(dealers.first().code, QStringLiteral("201"));
    EXPECT_EQ(dealers.first().name, FirstCategoryName);
}

} // namespace

// Runs the parameterised tests above once for each database kind. The plain PartnerKinds test is
// not affected.
LC_INSTANTIATE_DB_TESTS(PartnerListTest);
