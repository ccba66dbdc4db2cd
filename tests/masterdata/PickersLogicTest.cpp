// The rules of the master-data pickers on both database kinds: the search
// filters, the code-table picker's proposals, save walk and dictionary
// widths, the employee list by warehouse and department, the warehouse list
// by rights, the colour list with its stock and restriction, the auxiliary
// look-up.
#include "core/LoginState.h"
#include "core/Rights.h"
#include "core/db/Database.h"
#include "masterdata/CodePickers.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

using namespace lc;
using lc::test::ScriptedInteraction;

namespace {

class PickersLogicTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        for (const char* t : {"BM_PZ", "BM_YG", "BM_CK", "BM_YS", "KC_KCDTB", "BM_BM"})
            db().exec(QStringLiteral("delete from ") + QString::fromLatin1(t));
        state.loginName = QStringLiteral("admin");
    }
    void add(const char* table, const QList<QPair<const char*, QVariant>>& values)
    {
        db::Values v;
        for (const auto& [k, val] : values)
            v.append({QString::fromLatin1(k), val});
        db().insertRow(QString::fromLatin1(table), v);
    }
    static QStringList codes(RecordSet& rows)
    {
        QStringList out;
        for (int i = 0; i < rows.rowCount(); ++i)
            out << rows.row(i).text(QStringLiteral("BM"));
        return out;
    }
    PickerContext ctx() { return PickerContext{db(), state, ui, nullptr}; }

    LoginState state;
    ScriptedInteraction ui;
};

// Rows in memory for the pure filters.
std::unique_ptr<RecordSet> memoryRows(const QList<QStringList>& rows)
{
    auto set = std::make_unique<RecordSet>();
    for (const char* f : {"BM", "MC", "JP", "DLMC"})
        set->defineField(test::field(QString::fromLatin1(f), FieldType::Text));
    set->openEmpty();
    set->appendRows(int(rows.size()), [&rows](RecordSet& s, int row, int i) {
        const char* names[] = {"BM", "MC", "JP", "DLMC"};
        for (int f = 0; f < 4; ++f)
            s.setValue(row, QLatin1String(names[f]), rows[i].value(f));
    });
    return set;
}

} // namespace

TEST(PickerFilters, CodeAndEmployeeSearchFields)
{
    auto rows = memoryRows({{"a1", "Red", "HS", "zs"},
                            {"b2", "Blue", "LA", "ls"},
                            {"c3", "Black", "HA", "wa"},
                            {"da", "Grey", "HU", "x_y"}});
    struct Case {
        bool employee;
        PickSearchField field;
        const char* text;
        QStringList expected;
    };
    const Case cases[] = {
        // code begins with, name or pinyin contains
        {false, PickSearchField::All, "a", {"a1", "b2", "c3"}},
        {false, PickSearchField::Code, "a", {"a1"}},
        {false, PickSearchField::Name, "bl", {"b2", "c3"}},
        {false, PickSearchField::Third, "h", {"a1", "c3", "da"}},
        {false, PickSearchField::All, "", {"a1", "b2", "c3", "da"}},
        // the employee picker: contains everywhere, the third field the login name
        {true, PickSearchField::All, "a", {"a1", "c3", "da"}},
        {true, PickSearchField::Code, "a", {"a1", "da"}},
        {true, PickSearchField::Third, "s", {"a1", "b2"}},
        // like characters are plain text
        {true, PickSearchField::Third, "_", {"da"}},
        {false, PickSearchField::All, "%", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromLatin1(c.text);
        rows->setFilter(c.employee ? employeePickFilter(c.field, text) : codePickFilter(c.field, text));
        QStringList got;
        for (int i = 0; i < rows->rowCount(); ++i)
            got << rows->row(i).text(QStringLiteral("BM"));
        EXPECT_EQ(got, c.expected);
    }
}

TEST_P(PickersLogicTest, CodePickerProposesChecksAndTakesDictionaryWidths)
{
    add("BM_PZ", {{"BM", "01"}, {"MC", "标配"}, {"QY_FLAG", "T"}});
    add("BM_PZ", {{"BM", "02"}, {"MC", "高配"}, {"QY_FLAG", "F"}});
    db().exec(QStringLiteral("update GG_TB_MX set KD=33 where TableName='BM_PZ' and MC='MC'"));

    CodePickList list(db(), ui, QStringLiteral("BM_PZ"));
    list.open();
    RecordSet& rs = list.records();
    EXPECT_EQ(codes(rs), (QStringList{"01", "02"})); // disabled rows too
    EXPECT_EQ(rs.field(QStringLiteral("MC")).displayWidth, 33);

    // Two new rows: the second follows the first.
    const int a = list.addRow();
    const int b = list.addRow();
    EXPECT_EQ(rs.row(a).text(QStringLiteral("BM")), QStringLiteral("03"));
    EXPECT_EQ(rs.row(b).text(QStringLiteral("BM")), QStringLiteral("04"));
    EXPECT_EQ(rs.row(b).text(QStringLiteral("QY_FLAG")), QStringLiteral("T"));

    // A typed code that exists is refused.
    EXPECT_FALSE(rs.setText(b, QStringLiteral("BM"), QStringLiteral("01")));
    EXPECT_TRUE(ui.showed(QStringLiteral("该编码已存在!")));

    // The save walk: an empty name, then an empty code (the code wins).
    ui.clear();
    rs.setText(a, QStringLiteral("MC"), QStringLiteral("顶配"));
    EXPECT_FALSE(list.save());
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("当前行的[名称]还没有填呢！")});
    EXPECT_EQ(rs.currentRow(), b);
    rs.setValue(b, QStringLiteral("BM"), QString());
    ui.clear();
    EXPECT_FALSE(list.save());
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("当前行的[编码]还没有填呢！")});
    rs.deleteRow(b);
    EXPECT_TRUE(list.save());
    EXPECT_EQ(db().scalar(QStringLiteral("select JP from BM_PZ where BM='03'")).toString(), QStringLiteral("DP"));

    // Departments keep their window's use check when deleted from the picker.
    add("BM_BM", {{"BM", "01"}, {"MC", "销售部"}, {"FL", "*"}, {"CC", 0}, {"QY_FLAG", "T"}});
    add("BM_YG", {{"BM", "0001"}, {"MC", "张三"}, {"SSBM", "01"}});
    CodePickList departments(db(), ui, QStringLiteral("BM_BM"));
    departments.open();
    ui.clear();
    EXPECT_FALSE(departments.deleteRow(0));
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("该[部门]在[员工资料]中已使用，不能删除！")});

    // Only identifiers of existing tables are listed.
    EXPECT_THROW(CodePickList(db(), ui, QStringLiteral("BM_PZ;drop")), db::DbError);
    EXPECT_THROW(CodePickList(db(), ui, QStringLiteral("NO_SUCH")), db::DbError);
}

TEST_P(PickersLogicTest, EmployeesByWarehouseAndDepartment)
{
    struct Row {
        const char* bm;
        QVariant mrck;
        const char* ssbm;
        const char* qy;
    };
    const Row rows[] = {{"0001", QString(""), "01", "T"},   {"0002", QVariant(), "01", "T"},
                        {"0003", QString("01"), "02", "T"}, {"0004", QString("0101"), "01", "T"},
                        {"0005", QString("02"), "01", "T"}, {"0006", QString("0"), "01", "T"},
                        {"0007", QString("01"), "01", "F"}};
    for (const Row& r : rows)
        add("BM_YG", {{"BM", r.bm}, {"MC", r.bm}, {"MRCK", r.mrck}, {"SSBM", r.ssbm}, {"QY_FLAG", r.qy}});

    struct Case {
        const char* warehouse;
        const char* department;
        QStringList expected;
    };
    const Case cases[] = {
        {"", "", {"0001", "0002", "0003", "0004", "0005", "0006"}},
        {"01", "", {"0001", "0002", "0003", "0004"}},
        {"01", "01", {"0001", "0002", "0004"}},
        {"0%", "", {"0001", "0002"}}, // a like character in a code is a plain character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warehouse);
        EmployeeRequest req;
        req.warehouse = QString::fromLatin1(c.warehouse);
        req.department = QString::fromLatin1(c.department);
        auto list = openEmployeePickList(ctx(), req);
        EXPECT_EQ(codes(*list), c.expected);
    }
}

TEST_P(PickersLogicTest, WarehousesByRightsIndentedByLevel)
{
    add("BM_CK", {{"BM", "01"}, {"MC", "总店"}, {"FL", "*"}, {"CC", 0}, {"QY_FLAG", "T"}});
    add("BM_CK", {{"BM", "0101"}, {"MC", "柜台"}, {"FL", "01"}, {"CC", 1}, {"QY_FLAG", "T"}});
    add("BM_CK", {{"BM", "02"}, {"MC", "分店"}, {"FL", "*"}, {"CC", 0}, {"QY_FLAG", "T"}});
    add("BM_CK", {{"BM", "03"}, {"MC", "停用"}, {"FL", "*"}, {"CC", 0}, {"QY_FLAG", "F"}});

    auto all = openWarehousePickList(db(), state, &ui);
    EXPECT_EQ(codes(*all), (QStringList{"01", "0101", "02"}));
    EXPECT_EQ(all->row(1).text(QStringLiteral("MC")), QStringLiteral("    柜台"));

    state.loginName = QStringLiteral("zs");
    state.warehouseRights = quotedKey(QStringLiteral("0101")) + QStringLiteral(",") + quotedKey(QStringLiteral("02"));
    EXPECT_EQ(codes(*openWarehousePickList(db(), state, &ui)), (QStringList{"0101", "02"}));

    // A rights list that cannot be read grants nothing, and says so.
    state.warehouseRights = QStringLiteral("'01");
    EXPECT_TRUE(codes(*openWarehousePickList(db(), state, &ui)).isEmpty());
    EXPECT_EQ(ui.texts().size(), 1);
}

TEST_P(PickersLogicTest, ColoursWithStockAndTheRestrictedList)
{
    add("BM_YS", {{"BM", "001"}, {"MC", "红色"}, {"JP", "HS"}, {"QY_FLAG", "T"}});
    add("BM_YS", {{"BM", "002"}, {"MC", "黑色"}, {"JP", "HS"}, {"QY_FLAG", "T"}});
    add("BM_YS", {{"BM", "003"}, {"MC", "白色"}, {"JP", "BS"}, {"QY_FLAG", "F"}});
    add("KC_KCDTB", {{"CKBM", "01"}, {"SPBM", "G1"}, {"YSBM", "001"}, {"KCSL", 2}, {"CHKH", ""}});
    add("KC_KCDTB", {{"CKBM", "02"}, {"SPBM", "G1"}, {"YSBM", "002"}, {"KCSL", 5}, {"CHKH", ""}});

    ColourRequest req{QStringLiteral("G1"), QStringLiteral("01"), {}};
    {
        ColourPickList list(db(), ui, state, req);
        list.open();
        EXPECT_TRUE(list.restricted());
        EXPECT_EQ(codes(list.records()), QStringList{"001"});
        EXPECT_EQ(list.records().row(0).decimal(QStringLiteral("KCSL")), Decimal(2));
        EXPECT_EQ(list.addRow(), -1);
        EXPECT_FALSE(list.deleteRow(0));
        EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(u'|').toStdString(); // refused silently
        EXPECT_FALSE(list.records().setText(0, QStringLiteral("MC"), QStringLiteral("x")));
        // The search stays within the colours in stock.
        list.applySearch(PickSearchField::Third, QStringLiteral("HS"));
        EXPECT_EQ(codes(list.records()), QStringList{"001"});
        EXPECT_FALSE(list.hasPendingChanges());
    }
    state.allowNegativeStock = true;
    {
        ColourPickList list(db(), ui, state, req);
        list.open();
        EXPECT_FALSE(list.restricted());
        EXPECT_EQ(codes(list.records()), (QStringList{"001", "002"}));
        EXPECT_TRUE(list.records().row(1).isNull(QStringLiteral("KCSL")));
        const int row = list.addRow();
        EXPECT_EQ(list.records().row(row).text(QStringLiteral("BM")), QStringLiteral("004")); // after 003 in the table
    }
    // Without a warehouse there is no stock column.
    ColourPickList plain(db(), ui, state, ColourRequest{QStringLiteral("G1"), {}, {}});
    plain.open();
    EXPECT_LT(plain.records().fieldIndex(QStringLiteral("KCSL")), 0);
}

TEST_P(PickersLogicTest, AuxItemLookUp)
{
    add("BM_BM", {{"BM", "01"}, {"MC", "销售部"}, {"FL", "*"}, {"CC", 0}, {"QY_FLAG", "T"}});
    const auto found = lookupAuxItem(db(), QStringLiteral("bm"), QStringLiteral("01"));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->name, QStringLiteral("销售部"));
    EXPECT_FALSE(lookupAuxItem(db(), QStringLiteral("DW"), QStringLiteral("nobody")).has_value());
    EXPECT_FALSE(lookupAuxItem(db(), QStringLiteral("XX"), QStringLiteral("01")).has_value());
    EXPECT_FALSE(lookupAuxItem(db(), QStringLiteral("BM"), QStringLiteral("01' or '1'='1")).has_value());
    EXPECT_EQ(auxItemKind(QStringLiteral("YG"))->name, QStringLiteral("员工"));
}

LC_INSTANTIATE_DB_TESTS(PickersLogicTest);
