// What the user reads when a value does not fit its column or the system
// under the program fails: the program's own words, naming the field, alike
// on both kinds of database; the database's or library's text only in the
// log. Failures a test cannot make happen (a disk that cannot be read, the
// server's own disk full) are checked on the texts those systems give.
#include "core/Interaction.h"
#include "core/RecordSet.h"
#include "core/RecordSetModel.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <QRegularExpression>

#include <cerrno>
#include <functional>
#include <ios>
#include <new>
#include <system_error>
#include <vector>

using namespace lc;
using lc::test::hasEnglish;
using lc::test::ScriptedInteraction;

namespace {

const QString kServerDown = QStringLiteral("无法连接数据库服务器：服务器没有运行，或者网络不通。");
const QString kConnectionCut = QStringLiteral("与数据库服务器的连接已经断开：");
const QString kDiskFull = QStringLiteral("磁盘空间已满，");
const QString kDiskError = QStringLiteral("读写磁盘出错，");
const QString kMemoryOut = QStringLiteral("内存不足，");

TEST(SystemFailureTextTest, TheTextsOfTheSystemsUnderTheProgramBecomeItsOwnWords)
{
    struct Case {
        const char* text;
        const char* code;
        QString starts;
    };
    const QList<Case> cases = {
        {"connection to server on socket \"/tmp/lc/.s.PGSQL.5432\" failed: No such file or directory\n"
         "\tIs the server running locally and accepting connections on that socket?\nQPSQL: Unable to connect",
         "", kServerDown},
        {"connection to server at \"10.0.0.9\", port 5432 failed: Connection refused", "", kServerDown},
        {"FATAL:  terminating connection due to administrator command", "57P01", kConnectionCut},
        {"server closed the connection unexpectedly\n\tThis probably means the server terminated abnormally", "",
         kConnectionCut},
        {"database or disk is full Unable to fetch row", "13", kDiskFull},
        {"ERROR:  could not extend file \"base/16384/16385\": No space left on device", "53100", kDiskFull},
        {"disk I/O error Unable to fetch row", "10", kDiskError},
        {"ERROR:  could not write block 7 of temporary file: Input/output error", "58030", kDiskError},
        {"out of memory", "7", kMemoryOut},
        {"ERROR:  out of memory\nDETAIL:  Failed on request of size 8192.", "53200", kMemoryOut},
        {"CHECK constraint failed: length(MC)<=50 Unable to fetch row", "275", QStringLiteral("[MC]的长度超过了50个字符！")},
        {"ERROR:  new row for relation \"t\" violates check constraint \"t_sl_check\"", "23514",
         QStringLiteral("数据不符合数据库的检查条件[t_sl_check]，")},
        // The row the server quotes may hold the program's own texts.
        {"ERROR:  new row for relation \"jzpz_zb\" violates check constraint \"zb_check\"\n"
         "DETAIL:  Failing row contains (1, 记帐, 张三, null).",
         "23514", QStringLiteral("数据不符合数据库的检查条件[zb_check]，")},
        {"ERROR:  value too long for type character varying(50)", "22001", QStringLiteral("文本的长度超过了50个字符！")},
        {"ERROR:  numeric field overflow\nDETAIL:  A field with precision 16, scale 4 must round to an absolute value "
         "less than 10^12.",
         "22003", QStringLiteral("数值超出允许范围！")},
        // A database file that is none, is damaged or cannot be opened, one
        // that lacks a table, a key given twice.
        {"file is not a database", "26", QStringLiteral("文件不是数据库文件")},
        {"database disk image is malformed Unable to fetch row", "11", QStringLiteral("数据库文件已经损坏")},
        {"unable to open database file Error opening database", "14", QStringLiteral("无法打开数据库文件：")},
        {"no such table: GG_XTBL Unable to execute statement", "1", QStringLiteral("数据库中没有表[GG_XTBL]")},
        {"ERROR:  relation \"gg_xtbl\" does not exist\nLINE 1: select MSG from GG_XTBL", "42P01",
         QStringLiteral("数据库中没有表[GG_XTBL]")},
        {"UNIQUE constraint failed: BM_ZY.BM, BM_ZY.MC Unable to fetch row", "2067",
         QStringLiteral("表[BM_ZY]中已经有[BM,MC]相同的记录，同一个[BM,MC]不能出现两次")},
        {"ERROR:  duplicate key value violates unique constraint \"t_index\"\nDETAIL:  Key (bm)=(甲1) already exists.",
         "23505", QStringLiteral("表[T]中已经有[BM]为[甲1]的记录")},
        // The server answered and refused the login: no server down.
        {"connection to server on socket \"/tmp/lc/.s.PGSQL.5432\" failed: FATAL:  database \"shop2\" does not exist\n"
         "QPSQL: Unable to connect",
         "", QStringLiteral("数据库服务器上没有数据库[shop2]。")},
        {"connection to server at \"10.0.0.9\", port 5432 failed: FATAL:  password authentication failed for user "
         "\"clerk\"\nQPSQL: Unable to connect",
         "", QStringLiteral("数据库服务器拒绝了登录：用户名或密码不正确")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const db::DbError e(QString::fromUtf8(c.text), QStringLiteral("insert into T(MC) values(?)"),
                            QString::fromLatin1(c.code));
        EXPECT_TRUE(e.message().startsWith(c.starts)) << e.message().toStdString();
        EXPECT_FALSE(hasEnglish(e.message())) << e.message().toStdString();
        EXPECT_EQ(e.serverText(), QString::fromUtf8(c.text));
        EXPECT_EQ(QString::fromUtf8(e.what()), e.message());
    }
    // A lost connection still counts as lost in the program's words.
    EXPECT_TRUE(db::Database::isConnectionFailure(db::DbError(QString::fromUtf8(cases[0].text)).message()));
    EXPECT_TRUE(db::Database::isConnectionFailure(db::DbError(QString::fromUtf8(cases[2].text), {}, QStringLiteral("57P01")).message()));

    // The program's own texts, and what callers tell apart, stay as they are.
    EXPECT_EQ(db::DbError(QStringLiteral("该编码已存在!"), {}, QStringLiteral("22001")).message(),
              QStringLiteral("该编码已存在!"));
    const db::DbError unique(QStringLiteral("UNIQUE constraint failed: BM_ZY.BM"));
    EXPECT_TRUE(unique.isUniqueViolation());
    const db::DbError deadlock(QStringLiteral("ERROR:  deadlock detected"), {}, QStringLiteral("40P01"));
    EXPECT_TRUE(deadlock.isLockConflict());

    // A database file's words name it when it is known.
    EXPECT_EQ(db::DbError(QStringLiteral("file is not a database"), {}, QStringLiteral("26"), QStringLiteral("/d/店.db")).message(),
              QStringLiteral("文件[/d/店.db]不是数据库文件（或者已经损坏），无法打开。请选择正确的文件。"));
    EXPECT_EQ(db::DbError(QStringLiteral("no such table: XSD_MX"), {}, QStringLiteral("1"), QStringLiteral("/d/店.db")).message(),
              QStringLiteral("数据库文件[/d/店.db]中没有表[XSD_MX]：它不是本程序的数据库，或者数据库不完整（可能需要升级）。"));

    // The program's own exceptions carry its words.
    EXPECT_EQ(db::failureText(std::runtime_error("文件已损坏")), QStringLiteral("文件已损坏"));
}

// The same failures met in the program's own code, caught as std::exception:
// the C++ library's text is never what the user reads.
TEST(SystemFailureTextTest, TheCppLibrarysFailuresBecomeTheProgramsWords)
{
    struct Case {
        const char* name;
        std::function<void()> fail;
        QString starts;
    };
    const QList<Case> cases = {
        {"memory run out", [] { throw std::bad_alloc(); }, kMemoryOut},
        {"a container past its size", [] { std::vector<int>().reserve(std::size_t(-1)); }, kMemoryOut},
        {"a full disk", [] { throw std::system_error(ENOSPC, std::generic_category(), "write"); }, kDiskFull},
        {"a disk that cannot be written",
         [] { throw std::ios_base::failure("write", std::error_code(EIO, std::generic_category())); }, kDiskError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.fail();
            ADD_FAILURE() << "nothing failed";
        } catch (const std::exception& e) {
            const QString text = db::failureText(e);
            EXPECT_TRUE(text.startsWith(c.starts)) << text.toStdString();
            EXPECT_FALSE(hasEnglish(text)) << text.toStdString();
        }
    }
}

class SystemFailuresTest : public lc::test::AccountSetTest {
protected:
    // The phrases (BM_ZY) and goods (BM_SP) a window edits, opened for saving.
    void openPhrases(RecordSet& rs)
    {
        rs.setUpdateTable(QStringLiteral("BM_ZY"), {QStringLiteral("BM")});
        rs.open(db(), QStringLiteral("select BM, MC, JP from BM_ZY order by BM"));
    }
    void openGoods(RecordSet& rs)
    {
        rs.setUpdateTable(QStringLiteral("BM_SP"), {QStringLiteral("BM")});
        rs.open(db(), QStringLiteral("select BM, MC, MIN_KC from BM_SP order by BM"));
    }
    int rows(const char* table)
    {
        return db().scalar(QStringLiteral("select count(*) from ") + QLatin1String(table)).toInt();
    }

    ScriptedInteraction ui;
};

// A number beyond its column's digits is refused as it goes into a record
// set, naming the field, on both kinds alike (PostgreSQL refused it at the
// save in its own words, SQLite stored it); the largest the column holds
// is stored.
TEST_P(SystemFailuresTest, ANumberBeyondItsColumnIsRefusedAsItGoesIntoARecordSet)
{
    RecordSet rs(&ui);
    RecordField minimum;
    minimum.name = QStringLiteral("MIN_KC");
    minimum.label = QStringLiteral("最低库存");
    rs.defineField(minimum);
    openGoods(rs);
    const int r = rs.appendRow();
    ASSERT_TRUE(rs.setValue(r, QStringLiteral("BM"), QStringLiteral("Z1")));
    struct Case {
        QVariant value;
        QString says;
    };
    const QList<Case> cases = {
        {QVariant::fromValue(lc::test::dec("1234567890123.5")), QStringLiteral("[最低库存]的值[1234567890123.5]超出允许范围！")},
        {QVariant::fromValue(lc::test::dec("-1000000000000")), QStringLiteral("[最低库存]的值[-1000000000000]超出允许范围！")},
        {QStringLiteral("99999999999999"), QStringLiteral("[最低库存]的值[99999999999999]超出允许范围！")},
        {QVariant::fromValue(lc::test::dec("999999999999.99995")), QStringLiteral("[最低库存]的值[1000000000000]超出允许范围！")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says.toStdString());
        ui.clear();
        EXPECT_FALSE(rs.setValue(r, QStringLiteral("MIN_KC"), c.value));
        EXPECT_EQ(rs.lastError(), c.says);
        EXPECT_EQ(ui.lastText(), c.says);
    }
    ui.clear();
    ASSERT_TRUE(rs.setValue(r, QStringLiteral("MIN_KC"), QVariant::fromValue(lc::test::dec("-999999999999.9999"))));
    ASSERT_TRUE(rs.save()) << ui.lastText().toStdString();
    EXPECT_EQ(Decimal::fromVariant(db().scalar(QStringLiteral("select MIN_KC from BM_SP where BM='Z1'"))),
              lc::test::dec("-999999999999.9999"));
}

// A value beyond its column written past the record sets (a merge, an
// import, a template's save): refused before it reaches either database,
// naming the column by its caption, nothing stored.
TEST_P(SystemFailuresTest, AValueBeyondItsColumnIsRefusedByTheRowHelpersNamingTheColumn)
{
    struct Case {
        const char* name;
        const char* table;
        db::Values values;
        QString says;
    };
    const QList<Case> cases = {
        {"a text", "BM_ZY", {{QStringLiteral("BM"), QStringLiteral("Z1")}, {QStringLiteral("MC"), QString(51, u'摘')}},
         QStringLiteral("[摘要]的长度超过了50个字符！")},
        {"a key", "BM_ZY", {{QStringLiteral("BM"), QStringLiteral("Z1234567890")}},
         QStringLiteral("[编码]的长度超过了10个字符！")},
        {"a number", "BM_SP", {{QStringLiteral("BM"), QStringLiteral("Z1")}, {QStringLiteral("MIN_KC"), QVariant::fromValue(lc::test::dec("1234567890123.5"))}},
         QStringLiteral("[最低库存]的值[1234567890123.5]超出允许范围！")},
        {"a whole number", "BM_SP", {{QStringLiteral("BM"), QStringLiteral("Z1")}, {QStringLiteral("MIN_KC"), qlonglong(-10000000000000)}},
         QStringLiteral("[最低库存]的值[-10000000000000]超出允许范围！")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = rows(c.table);
        const auto refusal = [&](const std::function<void()>& write) {
            try {
                write();
            } catch (const db::DbError& e) {
                return e.message();
            }
            return QString();
        };
        EXPECT_EQ(refusal([&] { db().insertRow(QString::fromLatin1(c.table), c.values); }), c.says);
        QStringList columns;
        QVariantList values;
        for (const auto& v : c.values) {
            columns << v.first;
            values << v.second;
        }
        EXPECT_EQ(refusal([&] {
                      db::BulkInserter bulk(db(), QString::fromLatin1(c.table), columns);
                      bulk.add(values);
                      bulk.flush();
                  }),
                  c.says);
        EXPECT_EQ(rows(c.table), before);
    }
}

// A full disk at a save (SQLite: the file may not grow past its pages) is
// told as such, with what to do; nothing of the save is kept.
TEST_P(SystemFailuresTest, AFullDiskAtASaveIsToldInTheProgramsWords)
{
    if (kind() != db::DbKind::SQLite)
        GTEST_SKIP() << "the server's disk is not the test's to fill";
    const int before = rows("BM_ZY");
    RecordSet rs(&ui);
    openPhrases(rs);
    rs.appendRows(2000, [](RecordSet& set, int row, int index) {
        set.setValue(row, QStringLiteral("BM"), QStringLiteral("F%1").arg(index));
        set.setValue(row, QStringLiteral("MC"), QString(50, u'满'));
    });
    db().scalar(QStringLiteral("pragma max_page_count=1")); // no page more than the file has
    ui.clear();
    EXPECT_FALSE(rs.save());
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("保存失败！原因：") + kDiskFull)) << ui.lastText().toStdString();
    EXPECT_FALSE(hasEnglish(ui.lastText())) << ui.lastText().toStdString();
    EXPECT_EQ(rows("BM_ZY"), before);
}

// A write past the row helpers (free SQL) that the table's own checks
// refuse: the column's width in the program's words on both kinds.
TEST_P(SystemFailuresTest, ATablesOwnCheckIsToldInTheProgramsWords)
{
    try {
        db().exec(QStringLiteral("insert into BM_ZY(BM,MC) values(?,?)"), {QStringLiteral("Z3"), QString(60, u'摘')});
        ADD_FAILURE() << "a text longer than its column was stored";
    } catch (const db::DbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("的长度超过了50个字符！"))) << e.message().toStdString();
        EXPECT_FALSE(hasEnglish(e.message())) << e.message().toStdString();
    }
}

// Memory run out while a value typed into a grid is taken (a check of the
// field's) is told in the program's words; the row keeps its value.
TEST_P(SystemFailuresTest, MemoryRunOutWhileAGridTakesAValueIsToldInTheProgramsWords)
{
    RecordSet rs(&ui);
    openPhrases(rs);
    const int r = rs.appendRow();
    ASSERT_TRUE(rs.setValue(r, QStringLiteral("BM"), QStringLiteral("Z1")));
    rs.beforeChange({QStringLiteral("MC")}, [](RecordSet&, const FieldChange&) -> Verdict { throw std::bad_alloc(); });
    RecordSetModel model(&rs);
    ui.clear();
    EXPECT_FALSE(model.setData(model.index(r, rs.fieldIndex(QStringLiteral("MC"))), QStringLiteral("摘要"), Qt::EditRole));
    EXPECT_TRUE(ui.lastText().startsWith(kMemoryOut)) << ui.lastText().toStdString();
    EXPECT_FALSE(hasEnglish(ui.lastText())) << ui.lastText().toStdString();
    EXPECT_TRUE(rs.row(r).value(QStringLiteral("MC")).isNull());
}

LC_INSTANTIATE_DB_TESTS(SystemFailuresTest);

} // namespace
