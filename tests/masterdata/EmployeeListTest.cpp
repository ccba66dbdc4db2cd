// The employee list on both database kinds: listing by department and the
// search as a value, code proposals and new-row defaults, the field rules
// (login name from the name of new rows only, position and warehouse
// codes, the cash float for the administrator), the save walk and the
// delete refused for an employee in use.
#include "core/CodeTree.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "masterdata/EmployeeList.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"

using namespace lc;
using lc::test::ScriptedInteraction;

namespace {

// Exercises the employee list without a window, on a small department tree set up anew for each
// test. list() picks a department and opens the list, a test then edits through records(), and the
// result is checked in the list, in the message log and, after save(), in the table. Typed values
// go through setText, which applies the field rules, while setValue puts in values those rules
// would not let through. The login state is set before a list is built, because it decides which
// fields may be edited.
class EmployeeListTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // If the base class skipped the test there is no account set to clear or fill.
        if (IsSkipped())
            return;
        for (const char* t : {"BM_YG", "BM_BM", "BM_ZW"})
            db().exec(QStringLiteral("delete from ") + QString::fromLatin1(t));
        addDepartment("01", "*", 0);
        addDepartment("02", "*", 0);
        // Makes 02 a parent, so new employees can go into 01 and 0201 but not into 02.
        addDepartment("0201", "02", 1);
        // The one position in the table, enabled, so that typed and picked positions have
        // something to match.
        db().insertRow(QStringLiteral("BM_ZW"), {{QStringLiteral("BM"), QStringLiteral("01")},
                                                 {QStringLiteral("MC"), QStringLiteral("店长")},
                                                 {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
        // The tests run as the administrator unless they change this.
        state.loginName = QStringLiteral("admin");
    }

    // fl is the parent's code, "*" at the top, and cc the depth. The name is the same for all, as
    // the tests go by code.
    void addDepartment(const char* bm, const char* fl, int cc)
    {
        db().insertRow(QStringLiteral("BM_BM"), {{QStringLiteral("BM"), QString::fromLatin1(bm)},
                                                 {QStringLiteral("MC"), QStringLiteral("部门")},
                                                 {QStringLiteral("FL"), QString::fromLatin1(fl)},
                                                 {QStringLiteral("CC"), cc},
                                                 {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    }
    // Inserts past the list's own rules. The default login name lets tests that do not care about
    // it leave it out, even when several employees then share it.
    void addEmployee(const char* bm, const char* ssbm, const char* mc, const char* dlmc = "x")
    {
        db().insertRow(QStringLiteral("BM_YG"), {{QStringLiteral("BM"), QString::fromLatin1(bm)},
                                                 {QStringLiteral("MC"), QString::fromUtf8(mc)},
                                                 {QStringLiteral("DLMC"), QString::fromLatin1(dlmc)},
                                                 {QStringLiteral("SSBM"), QString::fromLatin1(ssbm)},
                                                 {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    }
    // Builds a new list and reads it from the table, so a second call also sees rows changed by
    // SQL in between. The caption appears in the list's messages and falls back to the department
    // code.
    std::unique_ptr<EmployeeList> list(const QString& department, const QString& caption = {})
    {
        auto l = std::make_unique<EmployeeList>(db(), state, ui);
        // The department has to be set before open(), which reads the rows by it.
        l->setCategory(department, caption.isEmpty() ? department : caption);
        l->open();
        return l;
    }
    // Returns the codes in list order, so comparing them checks the sorting as well as the
    // selection.
    static QStringList codes(EmployeeList& l)
    {
        QStringList out;
        for (int i = 0; i < l.records().rowCount(); ++i)
            out << l.records().row(i).text(QStringLiteral("BM"));
        return out;
    }

    LoginState state;
    ScriptedInteraction ui;
};

TEST_P(EmployeeListTest, ListsByDepartmentAndSearchesByValue)
{
    addEmployee("0101", "01", "张三");
    addEmployee("0201", "02", "50%_王");
    // The code begins with 02 but the department is 0201, so the listing has to go by SSBM and not
    // by the employee's code.
    addEmployee("0202", "0201", "李四");
    // The root lists everyone; a department its own and its sub-departments' employees.
    EXPECT_EQ(codes(*list(QStringLiteral("%"))), (QStringList{"0101", "0201", "0202"}));
    // 0201 works in 02 itself and 0202 in its sub-department; both are listed.
    EXPECT_EQ(codes(*list(QStringLiteral("02"))), (QStringList{"0201", "0202"}));
    EXPECT_EQ(codes(*list(QStringLiteral("0201"))), QStringList{"0202"});

    // "%" and "_" are matched as themselves; a quote is a value.
    auto l = list(QStringLiteral("%"));
    l->setSearch(QStringLiteral("名称"), QStringLiteral("50%_"));
    // A new search takes effect only when the list is opened again.
    l->open();
    EXPECT_EQ(codes(*l), QStringList{"0201"});
    // Pasted into the SQL, this text would make the condition true for all three employees. As a
    // value it matches no name, so the list is empty.
    l->setSearch(QStringLiteral("名称"), QStringLiteral("x' or '1'='1"));
    l->open();
    EXPECT_TRUE(codes(*l).isEmpty());
    // The typed text must not appear in the SQL itself, only among its parameters.
    EXPECT_FALSE(l->listQuery().where.text.contains(QStringLiteral("x'")));
    // The password, the rights and the fingerprint are not read into the list.
    EXPECT_LT(l->records().fieldIndex(QStringLiteral("MM")), 0);
    EXPECT_LT(l->records().fieldIndex(QStringLiteral("QX_CD")), 0);
}

TEST_P(EmployeeListTest, NewEmployeesTakeTheDepartmentsCodeAndDefaults)
{
    // An empty department starts at its code + "01"; unsaved rows count on.
    auto l = list(QStringLiteral("01"), QStringLiteral("01.门店"));
    const RecordSet& rs = l->records();
    const int a = l->addRow();
    const int b = l->addRow();
    // addRow returns -1 when it refuses, so the index is checked before rows are read with it.
    ASSERT_GE(b, 0);
    EXPECT_EQ(rs.row(a).text(QStringLiteral("BM")), QStringLiteral("0101"));
    // Neither row is saved, so the second number can only come from counting the first one in the
    // list.
    EXPECT_EQ(rs.row(b).text(QStringLiteral("BM")), QStringLiteral("0102"));
    EXPECT_EQ(rs.row(a).text(QStringLiteral("SSBM")), QStringLiteral("01"));
    EXPECT_EQ(rs.row(a).text(QStringLiteral("QY_FLAG")), QStringLiteral("T"));
    // Both print formats start at 2, the global format; 1 would be the employee's own.
    EXPECT_EQ(rs.row(a).text(QStringLiteral("PrintFormatDJ")), QStringLiteral("2"));
    EXPECT_EQ(rs.row(a).text(QStringLiteral("PrintFormatBB")), QStringLiteral("2"));
    // The department comes from the tree.
    EXPECT_TRUE(rs.field(QStringLiteral("SSBM")).readOnly);

    // The root and a department with sub-departments refuse a new row.
    struct Refusal {
        QString datum, caption, text;
    } refusals[] = {
        {QStringLiteral("%"), QStringLiteral("所属部门"), QStringLiteral("请先在左侧窗口中选择具体的[所属部门]！")},
        {QStringLiteral("02"), QStringLiteral("02.总部"), QStringLiteral("请先在左侧窗口中选择[02.总部]的最下一级类别！")},
    };
    for (const Refusal& r : refusals) {
        // The caption is passed separately because the second message quotes it, [02.总部], not the
        // bare code.
        auto refused = list(r.datum, r.caption);
        ui.clear();
        // -1 means that no row was added; the message says which choice in the tree is missing.
        EXPECT_EQ(refused->addRow(), -1) << r.datum.toStdString();
        EXPECT_EQ(ui.lastText(), r.text);
    }
}

TEST_P(EmployeeListTest, FieldRulesAndTheSaveWalk)
{
    // Takes code 0101 in the table, so the new row below is proposed 0102 and typing 0101 there
    // counts as a duplicate.
    addEmployee("0101", "01", "老员工", "lyg");
    auto l = list(QStringLiteral("01"));
    RecordSet& rs = l->records();
    const int row = l->addRow();
    EXPECT_EQ(rs.row(row).text(QStringLiteral("BM")), QStringLiteral("0102"));

    // A new employee's login name follows the name until typed over, and again on the next name.
    rs.setText(row, QStringLiteral("MC"), QStringLiteral("张三"));
    // The login name is the initials of the name: 张三 gives ZS.
    EXPECT_EQ(rs.row(row).text(QStringLiteral("DLMC")), QStringLiteral("ZS"));
    rs.setText(row, QStringLiteral("DLMC"), QStringLiteral("zhangsan"));
    EXPECT_EQ(rs.row(row).text(QStringLiteral("DLMC")), QStringLiteral("zhangsan"));
    rs.setText(row, QStringLiteral("MC"), QStringLiteral("张小三"));
    // A later change of name replaces even the login name typed by hand: zhangsan becomes ZXS.
    EXPECT_EQ(rs.row(row).text(QStringLiteral("DLMC")), QStringLiteral("ZXS"));
    // A saved employee keeps the login name given out.
    rs.setText(0, QStringLiteral("MC"), QStringLiteral("改名"));
    EXPECT_EQ(rs.row(0).text(QStringLiteral("DLMC")), QStringLiteral("lyg"));

    // Typed codes: a code in use, an unknown position or warehouse is refused.
    struct Typed {
        // One typed entry: the field, the text, whether it is accepted, and the message expected
        // on refusal. All entries go into the same new row.
        const char* field;
        const char* text;
        bool accepted;
        const char* message;
    } typed[] = {
        {"BM", "0101", false, "该编码已存在!"},
        {"ZW", "99", false, "[职务]编码[99]不存在或未启用！"},
        {"ZW", "01", true, nullptr},
        {"MRCK", "ZZ", false, "[默认仓库(门店)]编码[ZZ]不存在或未启用！"},
        {"PrintFormatDJ", "3", false, "打印格式只能是1(自定义)或2(全局)！"},
        {"PrintFormatBB", "1", true, nullptr},
    };
    for (const Typed& t : typed) {
        // Cleared for each entry so that a message from an earlier one cannot pass for this one's.
        ui.clear();
        EXPECT_EQ(rs.setText(row, QString::fromLatin1(t.field), QString::fromLatin1(t.text)), t.accepted) << t.field;
        // Accepted entries carry no message, so there is nothing to compare.
        if (t.message) {
            EXPECT_EQ(ui.lastText(), QString::fromUtf8(t.message)) << t.field;
        }
    }
    // The refused duplicate did not replace the proposed code.
    EXPECT_EQ(rs.row(row).text(QStringLiteral("BM")), QStringLiteral("0102"));

    // The save walk: no login name, then no code (the code wins); nothing written.
    const int second = l->addRow();
    // The added row has no name, so no login name was derived for it; that is the first gap the
    // save finds.
    ui.clear();
    EXPECT_FALSE(l->save());
    EXPECT_EQ(ui.lastText(), QStringLiteral("当前行[登录名称]还没有填呢！"));
    EXPECT_EQ(rs.currentRow(), second);
    // Now both the code and the login name are missing, and the message is expected to be about
    // the code.
    rs.setValue(second, QStringLiteral("BM"), QVariant());
    EXPECT_FALSE(l->save());
    EXPECT_EQ(ui.lastText(), QStringLiteral("当前行[编码]还没有填呢！"));
    // Only the employee inserted at the start. Row 0102 was complete, yet it was not written while
    // another row was faulty.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from BM_YG")).toInt(), 1);
    // Removing the faulty row is enough for the remaining ones to be saved.
    l->deleteRow(second);
    EXPECT_TRUE(l->save());
    EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
    db::Query q = db().query(QStringLiteral("select DLMC,ZW,PrintFormatBB,MM from BM_YG where BM=?"),
                             {QStringLiteral("0102")});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("ZXS"));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("01"));
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("1"));
    EXPECT_TRUE(q.value(3).toString().isEmpty()); // a new employee has no password
}

TEST_P(EmployeeListTest, PrintFormatsShowAsTickBoxesAndFollowThem)
{
    addEmployee("0101", "01", "老员工");
    // Gives the stored employee two different formats, own for documents and global for reports,
    // so that the boxes of the two pairs cannot be mixed up unnoticed. It has to run before the
    // list is opened.
    db().exec(QStringLiteral("update BM_YG set PrintFormatDJ='1', PrintFormatBB='2'"));
    auto l = list(QStringLiteral("01"));
    RecordSet& rs = l->records();
    // Joins the four box values of a row in field order: documents own and global, then reports
    // own and global. Formats 1 and 2 thus read TF and FT, together TFFT.
    const auto boxes = [&rs](int row) {
        QString out;
        for (const QString& f : EmployeeList::formatBoxFields())
            out += rs.row(row).text(f);
        return out;
    };
    // 单据格式 自定义/全局, 报表格式 自定义/全局 from the stored formats; the formats themselves are hidden.
    EXPECT_EQ(boxes(0), QStringLiteral("TFFT"));
    EXPECT_FALSE(rs.field(QStringLiteral("PrintFormatDJ")).visible);
    // Filling the boxes from the stored formats must not count as an edit.
    EXPECT_FALSE(l->hasPendingChanges());
    const int row = l->addRow();
    EXPECT_EQ(boxes(row), QStringLiteral("FTFT")); // new employees: 全局

    // Ticking one box clears the other and sets the format; unticking picks the other format.
    struct Tick {
        // One tick: the box, its new value, then the two formats and the four boxes expected
        // afterwards.
        const char* box;
        const char* value;
        const char* dj;
        const char* bb;
        const char* shown;
    } ticks[] = {
        {"DJ_ZDY", "T", "1", "2", "TFFT"},
        {"BB_QJ", "F", "1", "1", "TFTF"},
        {"DJ_QJ", "T", "2", "1", "FTTF"},
    };
    // The ticks build on each other in one row. From 2 and 2, ticking DJ_ZDY gives 1 and 2,
    // clearing BB_QJ gives 1 and 1, and ticking DJ_QJ gives 2 and 1. The pair not touched keeps
    // its value each time.
    for (const Tick& t : ticks) {
        ASSERT_TRUE(rs.setText(row, QString::fromLatin1(t.box), QString::fromLatin1(t.value))) << t.box;
        EXPECT_EQ(rs.row(row).text(QStringLiteral("PrintFormatDJ")), QString::fromLatin1(t.dj)) << t.box;
        EXPECT_EQ(rs.row(row).text(QStringLiteral("PrintFormatBB")), QString::fromLatin1(t.bb)) << t.box;
        EXPECT_EQ(boxes(row), QString::fromLatin1(t.shown)) << t.box;
    }
    // Setting the name also fills the login name, without which the save would be refused.
    rs.setText(row, QStringLiteral("MC"), QStringLiteral("张三"));
    ASSERT_TRUE(l->save());
    EXPECT_EQ(db().scalar(QStringLiteral("select PrintFormatDJ from BM_YG where BM='0102'")).toString(),
              QStringLiteral("2"));
    EXPECT_EQ(db().scalar(QStringLiteral("select PrintFormatBB from BM_YG where BM='0102'")).toString(),
              QStringLiteral("1"));
    // A cancelled change shows the stored format again.
    rs.setText(0, QStringLiteral("DJ_QJ"), QStringLiteral("T"));
    // The tick had turned the boxes of row 0 into FTFT; after the cancel they have to follow the
    // stored formats again.
    rs.rejectChanges();
    EXPECT_EQ(boxes(0), QStringLiteral("TFFT"));
}

TEST_P(EmployeeListTest, PositionAndWarehouseAreLookedUpByName)
{
    // SetUp does not empty this table, and the check below expects exactly one warehouse.
    db().exec(QStringLiteral("delete from BM_CK"));
    db().insertRow(QStringLiteral("BM_CK"), {{QStringLiteral("BM"), QStringLiteral("01")},
                                             {QStringLiteral("MC"), QStringLiteral("总店")},
                                             {QStringLiteral("FL"), QStringLiteral("*")},
                                             {QStringLiteral("CC"), 0},
                                             {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    // A disabled position: it must be missing from the choices and refused when its name is typed.
    db().insertRow(QStringLiteral("BM_ZW"), {{QStringLiteral("BM"), QStringLiteral("02")},
                                             {QStringLiteral("MC"), QStringLiteral("停用职务")},
                                             {QStringLiteral("QY_FLAG"), QStringLiteral("F")}});
    auto l = list(QStringLiteral("01"));
    const QList<ListRow> positions = l->positionChoices();
    // Asserted before positions[0] is read, which needs the list not to be empty.
    ASSERT_EQ(positions.size(), 1); // enabled positions only
    EXPECT_EQ(positions[0].code, QStringLiteral("01"));
    EXPECT_EQ(positions[0].name, QStringLiteral("店长"));
    const QList<ListRow> warehouses = l->warehouseChoices();
    ASSERT_EQ(warehouses.size(), 1);
    EXPECT_EQ(warehouses[0].name, QStringLiteral("总店"));

    // A picked or typed name is stored as its code; a disabled one is refused.
    RecordSet& rs = l->records();
    const int row = l->addRow();
    EXPECT_TRUE(rs.setText(row, QStringLiteral("ZW"), QStringLiteral("店长")));
    // The name typed was 店长, but the field holds the code 01; saving therefore stores codes
    // whichever way the value was entered.
    EXPECT_EQ(rs.row(row).text(QStringLiteral("ZW")), QStringLiteral("01"));
    EXPECT_TRUE(rs.setText(row, QStringLiteral("MRCK"), QStringLiteral("总店")));
    EXPECT_EQ(rs.row(row).text(QStringLiteral("MRCK")), QStringLiteral("01"));
    ui.clear();
    EXPECT_FALSE(rs.setText(row, QStringLiteral("ZW"), QStringLiteral("停用职务")));
    // The message quotes the text as typed, here the name, in the place of the code.
    EXPECT_EQ(ui.lastText(), QStringLiteral("[职务]编码[停用职务]不存在或未启用！"));
}

TEST_P(EmployeeListTest, ACodeTooLongForTheColumnIsNotProposed)
{
    // Under the 4-character department 0201 the next code would be 020101.
    auto l = list(QStringLiteral("0201"));
    ui.clear();
    // Unlike a refusal, a code that does not fit still gives a row, only with its code left empty.
    const int row = l->addRow();
    ASSERT_GE(row, 0);
    EXPECT_TRUE(l->records().row(row).text(QStringLiteral("BM")).isEmpty());
    // 0201 plus 01 makes six characters where the column takes four. The message names the
    // rejected code and the limit.
    EXPECT_EQ(ui.lastText(), QStringLiteral("部门[0201]下的员工编码[020101]超过了编码的长度4位，请输入不超过4位的编码！"));
    // The user types a code that fits.
    EXPECT_TRUE(l->records().setText(row, QStringLiteral("BM"), QStringLiteral("2011")));
}

TEST_P(EmployeeListTest, OnlyTheAdministratorEditsTheCashFloat)
{
    addEmployee("0101", "01", "张三");
    for (const char* login : {"admin", "clerk"}) {
        // Changed before the list is built, as each pass needs a list made for that user.
        state.loginName = QString::fromLatin1(login);
        auto l = list(QStringLiteral("01"));
        // Asks the login state itself, so the test does not repeat the rule for who counts as
        // administrator.
        const bool admin = state.isAdmin();
        EXPECT_EQ(l->records().field(QStringLiteral("CSJE")).readOnly, !admin) << login;
        // The field is not only marked read-only; typing into it is refused as well.
        EXPECT_EQ(l->records().setText(0, QStringLiteral("CSJE"), QStringLiteral("200")), admin) << login;
    }
}

TEST_P(EmployeeListTest, DeletingAnEmployeeInUseIsRefusedNamingWhere)
{
    // A table that can refer to an employee, and the name by which the refusal message must
    // mention it.
    struct Use {
        const char* table;
        const char* where;
    } uses[] = {
        {"BM_WLDW", "往来单位"},
        {"QCKMD_MX", "期初科目余额单明细表"},
    };
    for (const Use& u : uses) {
        const QString table = QString::fromLatin1(u.table);
        // Each pass starts from a single employee, who is therefore row 0.
        db().exec(QStringLiteral("delete from BM_YG"));
        addEmployee("0101", "01", "张三");
        // The two tables hold the employee's code in different columns, LLR and YGBM, and need
        // different other fields.
        if (table == QLatin1String("BM_WLDW"))
            db().insertRow(table, {{QStringLiteral("BM"), QStringLiteral("X1")}, {QStringLiteral("LLR"), QStringLiteral("0101")}});
        else
            db().insertRow(table, {{QStringLiteral("ID"), QStringLiteral("1")},
                                   {QStringLiteral("KMID"), QStringLiteral("1001")},
                                   {QStringLiteral("YGBM"), QStringLiteral("0101")}});
        auto l = list(QStringLiteral("01"));
        ui.clear();
        EXPECT_FALSE(l->deleteRow(0)) << u.table;
        EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("该[员工]在["))) << ui.lastText().toStdString();
        EXPECT_TRUE(ui.lastText().contains(QString::fromUtf8(u.where))) << ui.lastText().toStdString();
        // Only the referring row is removed. If the delete then goes through, that row was the
        // reason for the refusal.
        db().exec(QStringLiteral("delete from ") + table);
        // A fresh list, so the second attempt does not depend on the state the refused one left
        // behind.
        auto free = list(QStringLiteral("01"));
        EXPECT_TRUE(free->deleteRow(0)) << u.table;
        EXPECT_TRUE(free->save());
    }
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from BM_YG")).toInt(), 0);
}

} // namespace

// Runs the tests above once for each database kind supplied here; TEST_P alone only defines them.
LC_INSTANTIATE_DB_TESTS(EmployeeListTest);
