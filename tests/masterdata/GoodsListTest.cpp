// The goods list's rules on both database kinds: code proposal, the typed
// fields, the save walk, the delete check, the import mapping and row copy.
#include "core/CodeTree.h"
#include "core/GridLayouts.h"
#include "core/ImportMap.h"
#include "core/LoginState.h"
#include "core/PagedList.h"
#include "core/Pickers.h"
#include "core/db/Database.h"
#include "masterdata/GoodsList.h"
#include "masterdata/PlainPickers.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <xlsxwriter.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace lc;
using lc::test::ScriptedInteraction;

namespace {

// A plain list that always takes its first row (or cancels when told).
class FirstRowChooser final : public ListChooser {
public:
    // The call is counted and its caption kept before the cancel check, so a cancelled choice is
    // recorded too. A missing or empty row list also gives no choice, because index 0 would not
    // exist then.
    std::optional<QList<int>> choose(const PickerContext&, const ListPick& pick) override
    {
        ++calls;
        lastCaption = pick.caption;
        if (cancel || !pick.rows || pick.rows->rowCount() == 0)
            return std::nullopt;
        return QList<int>{0};
    }
    // The tests read this count to tell whether a typed text opened the list or was settled
    // without it.
    int calls = 0;
    bool cancel = false;
    QString lastCaption;
};

// Fixture around one GoodsList. The category tree has 01 with the two leaves 0101 and 0102, and
// the top-level leaf 02. Questions go to the scripted interaction and pick lists to the first-row
// chooser, so no test waits for a user.
class GoodsListTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        // Leftover goods would shift the proposed serials, and leftover code rows could turn a
        // single match into several.
        for (const char* t : {"BM_SP", "BM_SPLB", "BM_PP", "BM_JLDW", "BM_PZ", "BM_CD", "BM_ZPCX"})
            db().exec(QStringLiteral("delete from ") + QString::fromLatin1(t));
        // The last argument is the parent code, with * at the top level. Category 01 therefore has
        // children and cannot take goods itself.
        addCategory("01", "手机", "*");
        addCategory("0101", "华为手机", "01");
        addCategory("0102", "小米手机", "01");
        addCategory("02", "配件", "*");
        // As admin the save gets as far as its field checks without further rights. The test of
        // the missing right switches to another login.
        state.loginName = QStringLiteral("admin");
        // The picker registry is global. It is cleared first so that nothing from an earlier test
        // remains, then filled, and only then pointed at this fixture's chooser.
        PickerWindows::global().clear();
        installPlainPickers(PickerWindows::global());
        PickerWindows::global().listChooser = &chooser;
        // Created last, after the login name and the pickers it works with are in place.
        goods = std::make_unique<GoodsList>(db(), state, ui);
    }
    void TearDown() override
    {
        // The registry holds the address of a member of this fixture, so it has to be emptied
        // before the fixture is destroyed.
        PickerWindows::global().clear();
        AccountSetTest::TearDown();
    }

    void addCategory(const char* bm, const char* mc, const char* fl)
    {
        db().insertRow(QStringLiteral("BM_SPLB"), {{QStringLiteral("BM"), QString::fromUtf8(bm)},
                                                   {QStringLiteral("MC"), QString::fromUtf8(mc)},
                                                   {QStringLiteral("FL"), QString::fromUtf8(fl)},
                                                   {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    }
    // Name and attribute are fixed: 货 is the name that the barcode question quotes later, and P/配件
    // is the attribute pair. Passing F as the last argument makes a disabled item.
    void addGoods(const char* bm, const char* lb, const char* tm = "", const char* qy = "T")
    {
        db().insertRow(QStringLiteral("BM_SP"), {{QStringLiteral("BM"), QString::fromUtf8(bm)},
                                                 {QStringLiteral("LB"), QString::fromUtf8(lb)},
                                                 {QStringLiteral("TM"), QString::fromUtf8(tm)},
                                                 {QStringLiteral("MC"), QStringLiteral("货")},
                                                 {QStringLiteral("SXBM"), QStringLiteral("P")},
                                                 {QStringLiteral("SXMC"), QStringLiteral("配件")},
                                                 {QStringLiteral("QY_FLAG"), QString::fromUtf8(qy)}});
    }
    // Serves the code tables that have code, name and initials in the same three columns.
    void addCode(const char* table, const char* bm, const char* mc, const char* jp = "")
    {
        db().insertRow(QString::fromLatin1(table), {{QStringLiteral("BM"), QString::fromUtf8(bm)},
                                                    {QStringLiteral("MC"), QString::fromUtf8(mc)},
                                                    {QStringLiteral("JP"), QString::fromUtf8(jp)}});
    }
    // Opens the list of a category and adds one row.
    int newRowIn(const char* category)
    {
        // The order matters: the category is set, the list is opened for it, and then the row is
        // added. The result is the row index, or -1 when the list refuses a new row.
        goods->setCategory(QString::fromUtf8(category), QString::fromUtf8(category));
        goods->open();
        return goods->addRow();
    }
    QString text(int row, const char* field) { return goods->records().row(row).text(QString::fromLatin1(field)); }
    QString stored(const QString& sql, const db::Params& params = {}) { return db().scalar(sql, params).toString(); }

    LoginState state;
    ScriptedInteraction ui;
    FirstRowChooser chooser;
    // Declared last and so destroyed first, while the login state, the interaction and the chooser
    // still exist.
    std::unique_ptr<GoodsList> goods;
};

} // namespace

TEST_P(GoodsListTest, NewRowsCountOnFromTheCategory)
{
    // The first goods item of a category, and a second one before saving.
    int row = newRowIn("0101");
    ASSERT_GE(row, 0);
    // The proposal is the category code followed by a four-digit serial, here 0101 and 0001.
    EXPECT_EQ(text(row, "BM"), QStringLiteral("01010001"));
    EXPECT_EQ(text(row, "LB"), QStringLiteral("0101"));
    EXPECT_EQ(text(row, "SXBM"), QStringLiteral("S")); // an empty list remembers 手机
    EXPECT_EQ(text(row, "SXMC"), QStringLiteral("手机"));
    // Joined in this order, the new row starts with ZP_FLAG as F and with DZ_FLAG, JF_FLAG and
    // QY_FLAG as T.
    EXPECT_EQ(text(row, "ZP_FLAG") + text(row, "DZ_FLAG") + text(row, "JF_FLAG") + text(row, "QY_FLAG"),
              QStringLiteral("FTTT"));
    // Attribute and unit are changed to values that differ from the defaults, so the next row can
    // show where it takes its own from.
    goods->records().setValue(row, QStringLiteral("SXBM"), QStringLiteral("P"));
    goods->records().setValue(row, QStringLiteral("SXMC"), QStringLiteral("配件"));
    goods->records().setValue(row, QStringLiteral("JLDW"), QStringLiteral("个"));
    const int second = goods->addRow();
    // BM_SP is still empty here, so the serial must also count the unsaved row 01010001 in the
    // list.
    EXPECT_EQ(text(second, "BM"), QStringLiteral("01010002"));
    // The last row's attributes carry over.
    EXPECT_EQ(text(second, "SXBM") + text(second, "SXMC") + text(second, "JLDW"), QStringLiteral("P配件个"));

    // Stored goods of the category (and none of another) set the serial.
    addGoods("01020007", "0102");
    addGoods("01010041", "0101");
    // The highest stored serial plus one is proposed for each category: 7 gives 0008 and 41 gives
    // 0042. The unused numbers below 41 are not filled.
    EXPECT_EQ(text(newRowIn("0102"), "BM"), QStringLiteral("01020008"));
    EXPECT_EQ(text(newRowIn("0101"), "BM"), QStringLiteral("01010042"));
}

TEST_P(GoodsListTest, NewRowsNeedALeafCategory)
{
    struct Case {
        const char* datum;
        const char* caption;
        const char* message;
    };
    // Two kinds of refusal: the first two entries name no real category, and 01 is real but has
    // categories below it. Each message quotes the caption given to setCategory().
    const Case cases[] = {
        {"%", "商品类别", "请先在左侧窗口中选择具体的[商品类别]！"},
        {"??", "??.请归类", "请先在左侧窗口中选择具体的[??.请归类]！"},
        {"01", "01.手机", "请先在左侧窗口中选择[01.手机]的最下一级类别！"},
    };
    for (const Case& c : cases) {
        ui.clear();
        goods->setCategory(QString::fromUtf8(c.datum), QString::fromUtf8(c.caption));
        // The list is reopened in each round, so a row count of 0 afterwards shows that the
        // refused call left no row behind.
        goods->open();
        EXPECT_EQ(goods->addRow(), -1) << c.datum;
        EXPECT_EQ(goods->records().rowCount(), 0);
        EXPECT_EQ(ui.texts(), QStringList{QString::fromUtf8(c.message)});
    }
    // A leaf at the top level is fine.
    goods->setCategory(QStringLiteral("02"), QStringLiteral("02.配件"));
    goods->open();
    // The serial keeps four digits whatever the length of the category code, so 02 gives 020001.
    EXPECT_EQ(text(goods->addRow(), "BM"), QStringLiteral("020001"));
}

TEST_P(GoodsListTest, ListFollowsCategoryFilterAndSearch)
{
    // The rows cover two sub-categories, a disabled item, an item with an empty category and one
    // whose category is a literal percent sign.
    addGoods("01010001", "0101", "111");
    addGoods("01010002", "0101", "222", "F");
    addGoods("01020001", "0102", "333");
    addGoods("X1", "", "444");
    addGoods("X2", "%", "555");
    // Opens the list again before reading it, so each check sees the category, filter and search
    // set just before.
    auto codes = [this] {
        goods->open();
        QStringList out;
        for (int i = 0; i < goods->records().rowCount(); ++i)
            out << text(i, "BM");
        return out.join(u',');
    };
    goods->setCategory(QStringLiteral("01"), {});
    EXPECT_EQ(codes(), QStringLiteral("01010001,01020001")); // sub-categories, in use only
    // From here on disabled goods are listed too; the setting stays for the remaining checks.
    goods->setHideDisabled(false);
    EXPECT_EQ(codes(), QStringLiteral("01010001,01010002,01020001"));
    goods->setCategory(TreeDatum::NoCategory, {});
    EXPECT_EQ(codes(), QStringLiteral("X1"));
    // The percent sign is compared as a plain character here. As a wildcard it would have matched
    // the other goods as well.
    goods->setCategory(TreeDatum::PercentCategory, {});
    EXPECT_EQ(codes(), QStringLiteral("X2"));
    goods->setCategory(TreeDatum::InUseRoot, {});
    // The search narrows the chosen category node further. 0102 is found in 01020001 and in none
    // of the other codes.
    goods->setSearch(QStringLiteral("编码"), QStringLiteral("0102"));
    EXPECT_EQ(codes(), QStringLiteral("01020001"));
    // The new search replaces the one on the code. A lower-case x finds X1 and X2, so the
    // comparison ignores case on both database kinds.
    goods->setSearch(QStringLiteral("全部"), QStringLiteral("x"));
    EXPECT_EQ(codes(), QStringLiteral("X1,X2"));
}

TEST_P(GoodsListTest, TypedFieldsFollowTheirRules)
{
    // Both brands start with 华, so that character is ambiguous, while the initials HW fit just one
    // of them.
    addCode("BM_PP", "01", "华为", "HW");
    addCode("BM_PP", "02", "华硕", "HS");
    addCode("BM_PZ", "01", "8G+256G", "");
    addCode("BM_JLDW", "01", "台", "T");
    addCode("BM_ZPCX", "001", "买手机送壳", "MSJSK");
    db().insertRow(QStringLiteral("BM_WLDW"), {{QStringLiteral("BM"), QStringLiteral("G001")},
                                               {QStringLiteral("MC"), QStringLiteral("深圳供货商")},
                                               {QStringLiteral("JP"), QStringLiteral("SZGHS")},
                                               {QStringLiteral("DWLX"), 1}});
    const int row = newRowIn("0101");
    RecordSet& rs = goods->records();
    // Enters a value the way a user types it, through setText(), which applies the field rules.
    // Messages are cleared first, so later checks see just those of the latest entry. The result
    // is false when the value is refused.
    auto type = [&](const char* field, const char* value) {
        ui.clear();
        return rs.setText(row, QString::fromLatin1(field), QString::fromUtf8(value));
    };

    // 属性: a letter in any case, a name, or the six-letter message.
    EXPECT_TRUE(type("SXMC", "p"));
    EXPECT_EQ(text(row, "SXBM") + text(row, "SXMC"), QStringLiteral("P配件"));
    EXPECT_TRUE(type("SXMC", "卡号"));
    EXPECT_EQ(text(row, "SXBM") + text(row, "SXMC"), QStringLiteral("K卡号"));
    // X is no known letter. Code and name keep the 卡号 of the step before, and the message appears
    // once.
    type("SXMC", "X");
    EXPECT_EQ(text(row, "SXBM") + text(row, "SXMC"), QStringLiteral("K卡号"));
    ASSERT_EQ(ui.shown().size(), 1);
    EXPECT_EQ(ui.shown().first().caption, QStringLiteral("输入提示："));
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("请输入[S.P.T.K,F,Q]六个字母之中的一个！\n")));

    // Name -> initials; purchase price -> tracking price.
    type("MC", "华为手机");
    // The initials come from the Chinese reading of the name: hua, wei, shou, ji gives HWSJ.
    EXPECT_EQ(text(row, "JP"), QStringLiteral("HWSJ"));
    type("JJ", "1999.5");
    EXPECT_EQ(text(row, "GZJ"), text(row, "JJ"));
    // The price is compared as a decimal too, since its text form may carry a different number of
    // places.
    EXPECT_EQ(rs.row(row).decimal(QStringLiteral("GZJ")), Decimal::fromString(QStringLiteral("1999.5")));

    // Brand: one match sets code and name; several open the picker; empty clears.
    type("PPMC", "HW");
    EXPECT_EQ(text(row, "PPBM") + text(row, "PPMC"), QStringLiteral("01华为"));
    type("PPMC", "华");
    // A count of exactly 1 also proves that HW, the single match before it, did not open the list.
    EXPECT_EQ(chooser.calls, 1);
    EXPECT_TRUE(chooser.lastCaption.contains(QStringLiteral("商品品牌")));
    type("PPMC", "");
    EXPECT_EQ(text(row, "PPBM") + text(row, "PPMC"), QString());

    // Configuration: a match takes its name, no match keeps the typed text.
    type("PZMC", "256");
    // 256 stands in the middle of 8G+256G, so the configuration is matched on any part of the
    // name.
    EXPECT_EQ(text(row, "PZMC"), QStringLiteral("8G+256G"));
    type("PZMC", "自定义");
    EXPECT_EQ(text(row, "PZMC"), QStringLiteral("自定义"));

    // Unit by initials; an empty text keeps the unit.
    type("JLDW", "t");
    // The lower-case t matches the stored initials T, and the field receives the unit's name
    // rather than the typed text.
    EXPECT_EQ(text(row, "JLDW"), QStringLiteral("台"));
    type("JLDW", "");
    EXPECT_EQ(text(row, "JLDW"), QStringLiteral("台"));

    // Promotion: one match, its name; clearing clears code and name.
    type("ZPCX", "MSJ");
    // The field holds the code 001, while the name is kept beside it and read through
    // promotionName().
    EXPECT_EQ(text(row, "ZPCX"), QStringLiteral("001"));
    EXPECT_EQ(goods->promotionName(row), QStringLiteral("买手机送壳"));
    type("ZPCX", "");
    EXPECT_EQ(text(row, "ZPCX"), QString());
    EXPECT_EQ(goods->promotionName(row), QString());

    // Supplier by initials; no match empties both after the message.
    type("GHSBM", "szg");
    EXPECT_EQ(text(row, "GHSBM") + text(row, "GHSMC"), QStringLiteral("G001深圳供货商"));
    type("GHSBM", "nothing");
    // The supplier found in the step before is dropped. A failed entry here does not leave the old
    // code and name standing, unlike the attribute above.
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("无符合条件的供货商！")});
    EXPECT_EQ(text(row, "GHSBM") + text(row, "GHSMC"), QString());

    // Numbers are range-checked.
    EXPECT_FALSE(type("LSJ", "12345678901234"));
    EXPECT_FALSE(type("LSJ", "abc"));
    // The messages were cleared before abc was typed, so the one for the number that was too long
    // is not in this list.
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("[零售价]的值[abc]不是合法的数字！")});
}

TEST_P(GoodsListTest, TypedCodesAndBarcodesMustBeFree)
{
    // Stored before the new row is made, so the proposed code moves on to 01010002.
    addGoods("01010001", "0101", "6901234567890");
    const int row = newRowIn("0101");
    RecordSet& rs = goods->records();
    EXPECT_EQ(text(row, "BM"), QStringLiteral("01010002"));
    // A stored code, and the code of another row of the list.
    EXPECT_FALSE(rs.setText(row, QStringLiteral("BM"), QStringLiteral("01010001")));
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("该编码已存在!")});
    // Adds a second unsaved row, which gets 01010003. The code 01010002 then exists in the list
    // but not yet in BM_SP, so a check against the table alone would let the duplicate through.
    const int other = goods->addRow();
    ui.clear();
    EXPECT_FALSE(rs.setText(other, QStringLiteral("BM"), QStringLiteral("01010002")));
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("该编码已存在!")});
    // A refused code leaves the field with its former value.
    EXPECT_EQ(text(other, "BM"), QStringLiteral("01010003"));

    // A barcode of another item: No keeps the old one, Yes takes it.
    ui.clear();
    // The answer must be queued before setText(), because the question comes up while the value is
    // being set.
    ui.answerNo();
    rs.setText(row, QStringLiteral("TM"), QStringLiteral("6901234567890"));
    EXPECT_EQ(text(row, "TM"), QString());
    // Stops here unless there was exactly one question, so the text compared next belongs to this
    // entry.
    ASSERT_EQ(ui.shown().size(), 1);
    EXPECT_EQ(ui.lastText(), QStringLiteral("该条码已被[货(01010001)]使用，您确信输入正确吗?"));
    ui.answerYes();
    rs.setText(row, QStringLiteral("TM"), QStringLiteral("6901234567890"));
    EXPECT_EQ(text(row, "TM"), QStringLiteral("6901234567890"));
}

TEST_P(GoodsListTest, BarcodeLibraryFillsTheRow)
{
    QTemporaryDir dir;
    const QString library = dir.filePath(QStringLiteral("DB_Codebar.db"));
    {
        // Built in a block on a separate named connection, so that its handle and query are gone
        // when removeDatabase() is called.
        QSqlDatabase lib = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make-library"));
        lib.setDatabaseName(library);
        ASSERT_TRUE(lib.open());
        QSqlQuery q(lib);
        ASSERT_TRUE(q.exec(QStringLiteral("create table CodeBar (TM varchar(50), BM varchar(30), MC varchar(50), "
                                          "PPMC varchar(20), LSJ numeric(16,4), LB varchar(10))")));
        // Code X9 and category 99 are there to collide with the new row's own values. The checks
        // further down show that neither of them is taken over.
        ASSERT_TRUE(q.exec(QStringLiteral("insert into CodeBar values ('6901234567892','X9','荣耀手机','荣耀',1999.5,'99')")));
        lib.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("make-library"));
    // From now on a barcode typed into the list is looked up in this library.
    goods->setBarcodeLibrary(library);
    const int row = newRowIn("0101");
    RecordSet& rs = goods->records();
    EXPECT_TRUE(rs.setText(row, QStringLiteral("TM"), QStringLiteral("6901234567892")));
    EXPECT_EQ(text(row, "TM"), QStringLiteral("6901234567892"));
    EXPECT_EQ(text(row, "MC"), QStringLiteral("荣耀手机"));
    // The library table has no column for initials, so RYSJ must have been worked out from the
    // name it delivered.
    EXPECT_EQ(text(row, "JP"), QStringLiteral("RYSJ"));
    EXPECT_EQ(text(row, "PPMC"), QStringLiteral("荣耀")); // as the library has it, no picker
    EXPECT_EQ(chooser.calls, 0);
    EXPECT_EQ(rs.row(row).decimal(QStringLiteral("LSJ")), Decimal::fromString(u"1999.5"));
    // The code and the category stay the list's.
    EXPECT_EQ(text(row, "BM"), QStringLiteral("01010001"));
    EXPECT_EQ(text(row, "LB"), QStringLiteral("0101"));
    // A barcode the library does not list is stored as typed.
    EXPECT_TRUE(rs.setText(row, QStringLiteral("TM"), QStringLiteral("6900000000000")));
    EXPECT_EQ(text(row, "TM"), QStringLiteral("6900000000000"));
    // The name of the earlier hit stays, so a barcode that is not listed changes no more than the
    // barcode field.
    EXPECT_EQ(text(row, "MC"), QStringLiteral("荣耀手机"));
}

TEST_P(GoodsListTest, SaveRefusesIncompleteRowsAndMissingRight)
{
    goods->setCategory(QStringLiteral("0101"), {});
    goods->open();
    // Row a remains complete throughout, and the gaps are made in row b. A save that looked at the
    // current row alone would miss them.
    const int a = goods->addRow();
    const int b = goods->addRow();
    RecordSet& rs = goods->records();
    // Both the code and the category missing: the code is named.
    rs.setValue(b, QStringLiteral("BM"), QString());
    rs.setValue(b, QStringLiteral("LB"), QString());
    // The current row is put on a, so finding it on b after the failed save shows that save()
    // moves to the row at fault.
    rs.setCurrentRow(a);
    ui.clear();
    EXPECT_FALSE(goods->save());
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("当前行的[商品编码]还没有填呢！")});
    EXPECT_EQ(ui.shown().first().caption, QStringLiteral("提示："));
    EXPECT_EQ(rs.currentRow(), b);
    rs.setValue(b, QStringLiteral("BM"), QStringLiteral("01019999"));
    // Now attribute and category are both missing and the attribute is named. Together with the
    // steps around it this fixes the order of the checks: code, attribute, category.
    rs.setValue(b, QStringLiteral("SXBM"), QString());
    ui.clear();
    EXPECT_FALSE(goods->save());
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("当前行的[商品属性]还没有填呢！")});
    rs.setValue(b, QStringLiteral("SXBM"), QStringLiteral("S"));
    ui.clear();
    EXPECT_FALSE(goods->save());
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("当前行的[类别]还没有填呢！")});
    // Row a was complete all along and is still not stored, so one bad row holds back the whole
    // save.
    EXPECT_EQ(stored(QStringLiteral("select count(*) from BM_SP")), QStringLiteral("0"));

    // Without the other right SPTZ nothing is checked or written.
    rs.setValue(b, QStringLiteral("LB"), QStringLiteral("0101"));
    // The rows are complete by now, so the next refusal can only come from the missing right.
    state.loginName = QStringLiteral("clerk");
    state.otherRights.clear();
    ui.clear();
    EXPECT_FALSE(goods->save());
    ASSERT_EQ(ui.shown().size(), 1);
    EXPECT_TRUE(ui.lastText().contains(QStringLiteral("SPTZ")) || ui.lastText().contains(QStringLiteral("权限")))
        << ui.lastText().toStdString();
    // The rights text holds each code in single quotes, and the same rows can be saved once SPTZ
    // is in it.
    state.otherRights = QStringLiteral("'SPTZ'");
    ui.clear();
    EXPECT_TRUE(goods->save());
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("保存成功！")});
    EXPECT_EQ(stored(QStringLiteral("select count(*) from BM_SP where LB='0101'")), QStringLiteral("2"));
}

TEST_P(GoodsListTest, UsedGoodsStay)
{
    addGoods("01010001", "0101");
    addGoods("01010002", "0101");
    // This stock row refers to the first item, which is enough to keep it from being deleted. The
    // second item is used nowhere in this test.
    db().insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QStringLiteral("01")},
                                                {QStringLiteral("SPBM"), QStringLiteral("01010001")},
                                                {QStringLiteral("YSBM"), QStringLiteral("")},
                                                {QStringLiteral("CHKH"), QStringLiteral("")}});
    goods->setCategory(QStringLiteral("0101"), {});
    goods->open();
    EXPECT_FALSE(goods->deleteRow(0));
    // Beginning and end of the message are checked separately because the name of the table stands
    // between them.
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("该[商品]在[")));
    EXPECT_TRUE(ui.lastText().endsWith(QStringLiteral("]中已使用，不能删除！")));
    EXPECT_EQ(goods->records().rowCount(), 2);
    // Row 1 is still 01010002, as the refused delete removed nothing. The table is counted after
    // save(), when the list's changes have been written.
    EXPECT_TRUE(goods->deleteRow(1));
    ui.clear();
    EXPECT_TRUE(goods->save());
    EXPECT_EQ(stored(QStringLiteral("select count(*) from BM_SP")), QStringLiteral("1"));
}

TEST_P(GoodsListTest, ImportMapsEveryAttributeNameAndBrand)
{
    addCode("BM_PP", "07", "华为");
    addGoods("01010001", "0101"); // a listed row with a name the map leaves alone
    // The listed item gets a name that is not in the attribute map together with code Q, to show
    // that an import does not blank or change such a row.
    db().exec(QStringLiteral("update BM_SP set SXMC='旧名', SXBM='Q'"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("goods.xlsx"));
    // Eight names have a code and the last has none. 机套 and 套类 share T, and 卡号 and 卡类 share K.
    const char* names[] = {"手机", "配件", "机套", "卡号", "费用", "其它", "套类", "卡类", "别的"};
    {
        // The file name is passed in the encoding of the file system, because libxlsxwriter takes
        // a plain char path.
        lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
        lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
        worksheet_write_string(ws, 0, 0, "编码", nullptr);
        worksheet_write_string(ws, 0, 1, "名称", nullptr);
        worksheet_write_string(ws, 0, 2, "属性", nullptr);
        worksheet_write_string(ws, 0, 3, "品牌", nullptr);
        // Sheet row 0 holds the headings, so item i goes to row i + 1. The items are coded I0 to
        // I8, and the first alone has a brand that exists in BM_PP.
        for (int i = 0; i < 9; ++i) {
            worksheet_write_string(ws, lxw_row_t(i + 1), 0, QStringLiteral("I%1").arg(i).toUtf8().constData(), nullptr);
            worksheet_write_string(ws, lxw_row_t(i + 1), 1, "商品", nullptr);
            worksheet_write_string(ws, lxw_row_t(i + 1), 2, names[i], nullptr);
            worksheet_write_string(ws, lxw_row_t(i + 1), 3, i == 0 ? "华为" : "无名", nullptr);
        }
        // Closing writes the workbook to disk, so it must have succeeded before the import opens
        // the file.
        ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    }
    goods->setCategory(QStringLiteral("0101"), {});
    goods->open();
    // The target writes into the goods list's own records, so the imported rows appear there
    // unsaved.
    RecordSetImportTarget target(goods->records());
    // beginImport() and endImport() enclose the import. The codes for attribute and brand are
    // checked after the second call, when the rows are complete.
    goods->beginImport();
    {
        DataImport import(db(), ui, QStringLiteral("ZL_SP"), target);
        ASSERT_TRUE(import.openSource(path)) << ui.lastText().toStdString();
        // Columns are assigned by looking for the field names, so the test does not depend on the
        // order of the map's entries.
        for (int i = 0; i < import.map().items().size(); ++i) {
            const QString f = import.map().items()[i].field;
            if (f == QLatin1String("BM"))
                import.map().setSheetColumn(i, QStringLiteral("编码"));
            else if (f == QLatin1String("MC"))
                import.map().setSheetColumn(i, QStringLiteral("名称"));
            else if (f == QLatin1String("SXMC"))
                import.map().setSheetColumn(i, QStringLiteral("属性"));
            else if (f == QLatin1String("PPMC"))
                import.map().setSheetColumn(i, QStringLiteral("品牌"));
        }
        // Queued beforehand because importRows() runs through without a user to answer it.
        ui.answerYes();
        ASSERT_TRUE(import.importRows()) << ui.lastText().toStdString();
    }
    goods->endImport();
    RecordSet& rs = goods->records();
    // One listed row and nine imported ones. The imported item i is therefore found at row i + 1,
    // and the loop below needs all ten to exist.
    ASSERT_EQ(rs.rowCount(), 10);
    // Same order as the names above; the empty last entry belongs to 别的.
    const char* expected[] = {"S", "P", "T", "K", "F", "Q", "T", "K", ""};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(text(i + 1, "SXBM"), QString::fromLatin1(expected[i])) << names[i];
        EXPECT_EQ(text(i + 1, "LB"), QStringLiteral("0101")); // the chosen category
        EXPECT_EQ(text(i + 1, "QY_FLAG"), QStringLiteral("T"));
    }
    EXPECT_EQ(text(0, "SXBM"), QStringLiteral("Q")); // another name keeps its code
    EXPECT_EQ(text(1, "PPBM"), QStringLiteral("07"));
    // The brand 无名 is not in BM_PP, so the row gets no brand code, but it is imported all the
    // same.
    EXPECT_EQ(text(2, "PPBM"), QString());
    // The row without a known attribute stops the save.
    ui.clear();
    // Row I8 still has no attribute code. The import lets such a row in, and the save is where it
    // is caught.
    EXPECT_FALSE(goods->save());
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("当前行的[商品属性]还没有填呢！")});
}

TEST_P(GoodsListTest, PasteCopiesAllButCodeAndBarcode)
{
    addCode("BM_PP", "01", "华为", "HW");
    const int a = newRowIn("0101");
    RecordSet& rs = goods->records();
    rs.setText(a, QStringLiteral("MC"), QStringLiteral("华为手机"));
    // Set directly so that the row to be copied has a barcode, which the pasted row must then not
    // have.
    rs.setValue(a, QStringLiteral("TM"), QStringLiteral("6900000000001"));
    rs.setText(a, QStringLiteral("PPMC"), QStringLiteral("华为"));
    rs.setText(a, QStringLiteral("LSJ"), QStringLiteral("2999"));
    rs.setValue(a, QStringLiteral("ZP_FLAG"), QStringLiteral("T"));
    // Nothing has been copied yet, so pasting is not offered until copyRow() has run.
    EXPECT_FALSE(goods->canPaste());
    goods->copyRow(a);
    EXPECT_TRUE(goods->canPaste());
    // pasteRow() fills a row that already exists. Adding it first gives it its own code 01010002,
    // which the paste leaves alone.
    const int b = goods->addRow();
    goods->pasteRow(b);
    EXPECT_EQ(text(b, "BM"), QStringLiteral("01010002"));
    EXPECT_EQ(text(b, "TM"), QString());
    // The list also includes fields that were not typed: the initials and the brand code came from
    // the rules for name and brand, and are copied along with them.
    for (const char* f : {"MC", "JP", "PPBM", "PPMC", "LSJ", "ZP_FLAG", "LB", "SXBM"})
        EXPECT_EQ(text(b, f), text(a, f)) << f;
    ui.clear();
    // The save goes through because the two rows differ in their code, and the copied attribute
    // and category satisfy its field checks.
    EXPECT_TRUE(goods->save());
    EXPECT_EQ(stored(QStringLiteral("select MC from BM_SP where BM='01010002'")), QStringLiteral("华为手机"));
}

// Supplies the database kinds as parameters; without it the TEST_P cases above would not be run.
LC_INSTANTIATE_DB_TESTS(GoodsListTest);
