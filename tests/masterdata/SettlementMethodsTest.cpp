// Settlement methods and the pinyin table on both database kinds: the new
// method's defaults, the account and its path, the save walk (missing code
// or type, type 9 without an account, unknown types), typed codes, and the
// pinyin rows the initials are then read from.
#include "core/Codes.h"
#include "core/db/Database.h"
#include "masterdata/SettlementMethods.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"

using namespace lc;
using lc::test::ScriptedInteraction;

namespace {

const QString kEmpty;

class SettlementMethodsTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        for (const char* t : {"BM_JSFS", "BM_KM", "GG_HZ"})
            db().exec(QStringLiteral("delete from ") + QString::fromLatin1(t));
        account("1", "1", "资产类", "", -1);
        account("1002", "1002", "银行存款", "银行存款", 0);
        account("1002,100201", "100201", "工商银行", "银行存款 - 工商银行", 1);
        account("1002,100201,10020101", "10020101", "解放路支行", "银行存款 - 工商银行 - 解放路支行", 2);
    }
    void account(const char* id, const char* bm, const char* mc, const char* qc, int cc)
    {
        db().insertRow(QStringLiteral("BM_KM"), {{QStringLiteral("ID"), QString::fromUtf8(id)},
                                                 {QStringLiteral("BM"), QString::fromUtf8(bm)},
                                                 {QStringLiteral("MC"), QString::fromUtf8(mc)},
                                                 {QStringLiteral("QC"), QString::fromUtf8(qc)},
                                                 {QStringLiteral("CC"), cc},
                                                 {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    }
    static QString text(CodeTableList& list, int row, const char* field)
    {
        return list.records().row(row).text(QString::fromLatin1(field));
    }
    QString stored(const QString& sql) { return db().scalar(sql).toString(); }

    ScriptedInteraction ui;
};

} // namespace

TEST_P(SettlementMethodsTest, NewMethodsCountOnFromOneAsCashInUse)
{
    SettlementMethodList list(db(), ui);
    list.open();
    const int first = list.addRow();
    EXPECT_EQ(text(list, first, "BM"), QStringLiteral("1"));
    EXPECT_EQ(text(list, first, "LX"), QStringLiteral("0"));
    EXPECT_EQ(text(list, first, "LXMC"), QStringLiteral("现金"));
    EXPECT_EQ(text(list, first, "QY_FLAG"), QStringLiteral("T"));
    EXPECT_EQ(text(list, list.addRow(), "BM"), QStringLiteral("2"));
    ASSERT_TRUE(list.save());
    EXPECT_EQ(stored(QStringLiteral("select count(*) from BM_JSFS where LX=0 and QY_FLAG='T'")), QStringLiteral("2"));

    // Counting on from a saved two-digit code keeps its width.
    db().exec(QStringLiteral("delete from BM_JSFS"));
    db().insertRow(QStringLiteral("BM_JSFS"), {{QStringLiteral("BM"), QStringLiteral("09")}, {QStringLiteral("LX"), 1}});
    SettlementMethodList again(db(), ui);
    again.open();
    EXPECT_EQ(text(again, again.addRow(), "BM"), QStringLiteral("10"));
}

TEST_P(SettlementMethodsTest, AccountFillsItsPathAndFullName)
{
    SettlementMethodList list(db(), ui);
    list.open();
    ASSERT_EQ(list.accounts().size(), 3); // the class root is not offered
    EXPECT_EQ(list.accounts().at(2).name, QStringLiteral("    解放路支行"));
    const int row = list.addRow();
    RecordSet& rs = list.records();

    // A third-level account taken from the look-up list (code and name).
    ASSERT_TRUE(rs.setText(row, QStringLiteral("KMBM"), QStringLiteral("10020101      解放路支行")));
    EXPECT_EQ(text(list, row, "KMBM"), QStringLiteral("10020101"));
    EXPECT_EQ(text(list, row, "KM1BM"), QStringLiteral("1002"));
    EXPECT_EQ(text(list, row, "KM2BM"), QStringLiteral("100201"));
    EXPECT_EQ(text(list, row, "KM3BM"), QStringLiteral("10020101"));
    EXPECT_EQ(text(list, row, "KMQC"), QStringLiteral("银行存款 - 工商银行 - 解放路支行"));

    // A first-level account after it leaves no deeper levels behind.
    list.setAccount(row, {QStringLiteral("1002")}, QStringLiteral("银行存款"));
    EXPECT_EQ(text(list, row, "KMBM"), QStringLiteral("1002"));
    EXPECT_EQ(text(list, row, "KM1BM"), QStringLiteral("1002"));
    EXPECT_EQ(text(list, row, "KM2BM"), kEmpty);
    EXPECT_EQ(text(list, row, "KM3BM"), kEmpty);

    // A code that is no account (or a class root) is refused; the row keeps its account.
    for (const char* bad : {"9999", "1"}) {
        EXPECT_FALSE(rs.setText(row, QStringLiteral("KMBM"), QString::fromLatin1(bad))) << bad;
        EXPECT_EQ(text(list, row, "KMBM"), QStringLiteral("1002"));
    }
    EXPECT_TRUE(ui.showed(QStringLiteral("会计科目[9999]不存在！")));
    ASSERT_TRUE(list.save());
    EXPECT_EQ(stored(QStringLiteral("select KMQC from BM_JSFS where BM='1'")), QStringLiteral("银行存款"));
}

TEST_P(SettlementMethodsTest, SaveWalkRefusesMissingFieldsAndClearsSeveralAccountRows)
{
    struct Case {
        const char* name;
        const char* code;
        QVariant type;
        const char* refusal; // empty: saved
    };
    const Case cases[] = {
        {"missing type", "1", QVariant(), "当前行[结算方式类型]还没有填呢！"},
        {"missing code wins", "", QVariant(), "当前行[编码]还没有填呢！"},
        {"unknown type saves", "1", 7, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("delete from BM_JSFS"));
        ui.clear();
        SettlementMethodList list(db(), ui);
        list.open();
        const int row = list.addRow();
        list.records().setValue(row, QStringLiteral("BM"), QString::fromLatin1(c.code));
        list.records().setValue(row, QStringLiteral("LX"), c.type);
        const bool saved = list.save();
        EXPECT_EQ(saved, QString::fromUtf8(c.refusal).isEmpty());
        if (saved) {
            EXPECT_EQ(text(list, row, "LXMC"), kEmpty);
            EXPECT_EQ(stored(QStringLiteral("select LX from BM_JSFS where BM='1'")), QStringLiteral("7"));
        } else {
            EXPECT_TRUE(ui.showed(QString::fromUtf8(c.refusal)));
            EXPECT_EQ(stored(QStringLiteral("select count(*) from BM_JSFS")), QStringLiteral("0"));
        }
    }

    // Type 9 (several accounts) carries no default account.
    db().exec(QStringLiteral("delete from BM_JSFS"));
    SettlementMethodList list(db(), ui);
    list.open();
    const int row = list.addRow();
    ASSERT_TRUE(list.records().setText(row, QStringLiteral("KMBM"), QStringLiteral("100201")));
    ASSERT_TRUE(list.records().setText(row, QStringLiteral("LX"), QStringLiteral("9")));
    EXPECT_EQ(text(list, row, "LXMC"), QStringLiteral("多帐户"));
    ASSERT_TRUE(list.save());
    EXPECT_EQ(stored(QStringLiteral("select coalesce(KMBM,'')||coalesce(KMQC,'') from BM_JSFS where BM='1'")), kEmpty);
    EXPECT_EQ(stored(QStringLiteral("select KM2BM from BM_JSFS where BM='1'")), QStringLiteral("100201"));
}

TEST_P(SettlementMethodsTest, TypedCodeAlreadyUsedIsRefused)
{
    db().insertRow(QStringLiteral("BM_JSFS"), {{QStringLiteral("BM"), QStringLiteral("01")}, {QStringLiteral("LX"), 0}});
    SettlementMethodList list(db(), ui);
    list.open();
    const int row = list.addRow();
    EXPECT_EQ(text(list, row, "BM"), QStringLiteral("02"));
    EXPECT_FALSE(list.records().setText(row, QStringLiteral("BM"), QStringLiteral("01")));
    EXPECT_TRUE(ui.showed(QStringLiteral("该编码已存在!")));
    EXPECT_EQ(text(list, row, "BM"), QStringLiteral("02"));
}

TEST_P(SettlementMethodsTest, PinyinRowsAreCheckedAndFeedTheInitials)
{
    PinyinCharList list(db(), ui);
    list.open();
    RecordSet& rs = list.records();
    const int row = list.addRow();
    ASSERT_GE(row, 0);
    struct Case {
        const char* field;
        const char* typed;
        bool accepted;
        const char* message;
    };
    const Case cases[] = {
        {"HZ", "a", false, "[汉字]只能是一个汉字！"},
        {"HZ", "丂丄", false, "[汉字]只能是一个汉字！"},
        {"HZ", "\xF0\x9F\x98\x80", false, "[汉字]只能是一个汉字！"}, // no GBK form
        {"HZ", "丂", true, ""},
        {"SZM", "1", false, "[首字母]只能是一个字母(A-Z)！"},
        {"SZM", "ab", false, "[首字母]只能是一个字母(A-Z)！"},
        {"SZM", "q", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ui.clear();
        EXPECT_EQ(rs.setText(row, QString::fromLatin1(c.field), QString::fromUtf8(c.typed)), c.accepted);
        if (!c.accepted) {
            EXPECT_TRUE(ui.showed(QString::fromUtf8(c.message)));
        }
    }
    EXPECT_EQ(text(list, row, "HZ"), QStringLiteral("丂"));
    EXPECT_EQ(text(list, row, "SZM"), QStringLiteral("Q"));

    // A second row: the same character is refused, an empty one stops the save.
    const int second = list.addRow();
    EXPECT_FALSE(rs.setText(second, QStringLiteral("HZ"), QStringLiteral("丂")));
    EXPECT_TRUE(ui.showed(QStringLiteral("该汉字已存在!")));
    EXPECT_FALSE(list.save());
    EXPECT_TRUE(ui.showed(QStringLiteral("当前行[汉字]还没有填呢！")));
    ASSERT_TRUE(list.deleteRow(second));
    ASSERT_TRUE(list.save());
    EXPECT_EQ(stored(QStringLiteral("select SZM from GG_HZ where HZ='丂'")), QStringLiteral("Q"));
    EXPECT_EQ(getPinyinInitials(&db(), QStringLiteral("丂")), QStringLiteral("Q"));

    // Saved, the character is taken for a new list too.
    PinyinCharList again(db(), ui);
    again.open();
    ASSERT_EQ(again.records().rowCount(), 1);
    EXPECT_FALSE(again.records().setText(again.addRow(), QStringLiteral("HZ"), QStringLiteral("丂")));
}

LC_INSTANTIATE_DB_TESTS(SettlementMethodsTest);
