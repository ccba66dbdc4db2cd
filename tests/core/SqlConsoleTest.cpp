// The SQL console: nothing typed by a non-administrator reaches the database
// (plain arithmetic is computed exactly here), the administrator's queries
// come back as a text table; what the administrator types runs as one
// statement in a read-only transaction with a time limit, never on a
// privileged PostgreSQL login.
#include "core/LoginState.h"
#include "core/SqlConsole.h"
#include "core/db/Database.h"
#include "core/db/ReadOnlyTransaction.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <QCoreApplication>

using namespace lc;
using lc::test::AccountSetTest;
using lc::test::ScriptedInteraction;

namespace {

const QString kRefusal = QStringLiteral("您不是[系统管理员]，不能执行此项操作！");

TEST(SqlConsoleInputTest, Classification)
{
    // The first word decides, in upper or lower case and after leading blanks. Text that starts
    // with no known command is an expression, even AdminPassword from GG_XTBL, so an expression
    // need not be arithmetic and the console has to tell the two apart.
    const std::pair<const char*, ConsoleInput> cases[] = {
        {"", ConsoleInput::Empty},
        {"  \n ", ConsoleInput::Empty},
        {"  SELECT * from GG_LOG", ConsoleInput::Query},
        {"Update BM_YG set MC='x'", ConsoleInput::Statement},
        {"delete from GG_LOG", ConsoleInput::Statement},
        {"insert into x values(1)", ConsoleInput::Statement},
        {"ALTER table x", ConsoleInput::Statement},
        {"drop table x", ConsoleInput::Statement},
        {"1+1", ConsoleInput::Expression},
        {"AdminPassword from GG_XTBL", ConsoleInput::Expression},
    };
    for (const auto& [text, kind] : cases)
        EXPECT_EQ(classifyConsoleInput(QString::fromUtf8(text)), kind) << text;
}

TEST(SqlConsoleInputTest, ArithmeticIsExact)
{
    // The results are decimal, so 0.1+0.2 is 0.3 without the error of binary fractions. 1/3 stops
    // at 18 places, and trailing zeros are dropped, so 100.10 - 0.1 gives 100.
    const std::pair<const char*, const char*> good[] = {
        {"1+1", "2"},          {"0.1+0.2", "0.3"},        {"2*(3+4)", "14"},   {"10/4", "2.5"},
        {"1/3", "0.333333333333333333"}, {"-3+ -2", "-5"}, {"1-2*3", "-5"},    {".5*2", "1"},
        {"(((7)))", "7"},      {"100.10 - 0.1", "100"},  {"3.", "3"},
    };
    for (const auto& [text, result] : good) {
        const std::optional<Decimal> v = evaluateArithmetic(QLatin1String(text));
        ASSERT_TRUE(v.has_value()) << text;
        EXPECT_EQ(arithmeticText(*v), QLatin1String(result)) << text;
    }
    // 1/(2-2) is well formed and fails only when computed. 0x10 and 1e3 are numbers elsewhere but
    // not in this grammar, and the full-width digit in the last entry is not taken for an ASCII
    // one.
    const char* const bad[] = {"",       "1+",   "(1",       "1)",       "1/0",  "1/(2-2)", "1..2", "1.2.3",
                               "abs(1)", "1;2",  "1+1 -- x", "0x10",     "1e3",  "'1'",     "2 3",  "()",
                               "１+1"};
    for (const char* text : bad)
        EXPECT_FALSE(evaluateArithmetic(QString::fromUtf8(text)).has_value()) << text;
    // Nesting deep enough to exhaust the stack is refused, not crashed on.
    EXPECT_FALSE(evaluateArithmetic(QString(100000, u'(') + u'1' + QString(100000, u')')).has_value());
    // Signs nest without parentheses, so they need the limit as well.
    EXPECT_FALSE(evaluateArithmetic(QString(100000, u'-') + u'1').has_value());
}

TEST(SqlConsoleInputTest, MemoBlocksAreSeparatedByAnEmptyLine)
{
    // No empty line is put before the first block, and an empty block adds none.
    EXPECT_EQ(SqlConsole::appendBlock(QString(), QStringLiteral("a")), QStringLiteral("a"));
    EXPECT_EQ(SqlConsole::appendBlock(QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("a\n\nb"));
    EXPECT_EQ(SqlConsole::appendBlock(QStringLiteral("a"), QString()), QStringLiteral("a"));
}

// Runs the console on each database kind, with an employee and an administrator login. db() is the
// test's own connection, used to prepare data and check the outcome; ordinary() is the one for an
// administrator's console, and is either the same connection or one under a role made for the
// test.
class SqlConsoleTest : public AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        employee.loginName = QStringLiteral("zs");
        employee.operatorCode = QStringLiteral("0001");
        admin.loginName = QStringLiteral("admin");
        admin.operatorCode = QStringLiteral("000");
        // Gives the password column a value, so there would be something to see if a refused input
        // were run.
        if (!IsSkipped())
            db().exec(QStringLiteral("update GG_XTBL set AdminPassword=?"), {QStringLiteral("secret-hash")});
    }
    void TearDown() override
    {
        if (!ordinaryRole.isEmpty()) {
            // The order matters: the role's connection is closed first, then drop owned takes away
            // its grants, since PostgreSQL does not drop a role that still holds privileges. An
            // empty name means no role was made.
            ordinaryDb.reset();
            db().exec(QStringLiteral("drop owned by ") + ordinaryRole);
            db().exec(QStringLiteral("drop role ") + ordinaryRole);
        }
    }
    // The connection the administrator's console runs on: the set's own,
    // unless that login is privileged (the console refuses it): then one of
    // an ordinary role made for the test, with every right on the tables.
    db::Database& ordinary()
    {
        if (kind() == db::DbKind::SQLite || !db::isPrivilegedLogin(db()))
            return db();
        if (!ordinaryDb) {
            // Roles belong to the whole PostgreSQL server and not to one database, so the process
            // ID keeps test runs at the same time from using the same name.
            ordinaryRole = QStringLiteral("lc_console_%1").arg(QCoreApplication::applicationPid());
            db().exec(QStringLiteral("create role %1 login password 'console-test'").arg(ordinaryRole));
            // With full rights on the tables and sequences, a write hidden in a query fails
            // because of the read-only transaction and not for want of permission.
            db().exec(QStringLiteral("grant all on all tables in schema public to ") + ordinaryRole);
            db().exec(QStringLiteral("grant all on all sequences in schema public to ") + ordinaryRole);
            db::ConnectionSpec spec = set->spec();
            spec.userName = ordinaryRole;
            spec.password = QStringLiteral("console-test");
            ordinaryDb = std::make_unique<db::Database>(spec);
            ordinaryDb->open();
        }
        return *ordinaryDb;
    }
    int logRows() { return db().scalar(QStringLiteral("select count(*) from GG_LOG")).toInt(); }

    LoginState employee;
    LoginState admin;
    ScriptedInteraction ui;
    QString ordinaryRole;
    std::unique_ptr<db::Database> ordinaryDb;
};

TEST_P(SqlConsoleTest, NonAdministratorSendsNothingToTheDatabase)
{
    SqlConsole console(db(), employee, ui);
    EXPECT_EQ(console.run(QStringLiteral("1+1")), QStringLiteral("1+1=2"));
    EXPECT_TRUE(ui.shown().isEmpty());
    // A mix of expressions, a query and an update. The first and the last three start with no
    // command word, so they are refused for not being arithmetic.
    const char* const refused[] = {
        "AdminPassword from GG_XTBL",
        "select AdminPassword from GG_XTBL",
        "  UPDATE GG_XTBL set MSG='x'",
        "1; delete from GG_LOG",
        "(select count(*) from BM_YG)",
        "lower('a')",
    };
    for (const char* text : refused) {
        ui.clear();
        EXPECT_EQ(console.run(QLatin1String(text)), QString()) << text;
        EXPECT_EQ(ui.lastText(), kRefusal) << text;
    }
    // The UPDATE among the inputs would have left x here.
    EXPECT_EQ(db().scalar(QStringLiteral("select MSG from GG_XTBL")).toString(), QString());
    // Arithmetic that cannot be computed is an error, not a refusal.
    for (const char* text : {"1/0", "(1+", "99999999999999999999999999999999999999*99999999999999999999"}) {
        ui.clear();
        EXPECT_EQ(console.run(QLatin1String(text)), QString()) << text;
        EXPECT_EQ(ui.lastText(), QStringLiteral("命令有误！")) << text;
    }
}

TEST_P(SqlConsoleTest, AdministratorRunsQueriesAndExpressions)
{
    SqlConsole console(ordinary(), admin, ui);
    db().insertRow(QStringLiteral("BM_YG"), {{QStringLiteral("BM"), QStringLiteral("0001")},
                                             {QStringLiteral("MC"), QStringLiteral("张三")}});
    db().insertRow(QStringLiteral("BM_YG"), {{QStringLiteral("BM"), QStringLiteral("0002")},
                                             {QStringLiteral("MC"), QStringLiteral("Li")}});
    // Leading blanks and one closing semicolon are accepted; it is a second statement that is
    // refused.
    const QString table = console.run(QStringLiteral("  SELECT BM,MC from BM_YG order by BM ;"));
    const QStringList lines = table.split(u'\n');
    // Rule, headings, rule, two rows, rule and the timing line make 7.
    ASSERT_EQ(lines.size(), 7) << table.toStdString() << ui.texts().join(u'|').toStdString();
    EXPECT_EQ(lines[0], QString(10, u'-'));
    EXPECT_EQ(lines[1], QStringLiteral("BM   MC   "));
    EXPECT_EQ(lines[2], lines[0].left(lines[1].size()));
    // Widths are counted in display cells, a Chinese character taking two: 张三 fills the 4 cells of
    // its column, as Li does with two blanks. Each column is followed by one blank, which gives
    // the rule its length of 10.
    EXPECT_EQ(lines[3], QStringLiteral("0001 张三 "));
    EXPECT_EQ(lines[4], QStringLiteral("0002 Li   "));
    EXPECT_EQ(lines[5], QString(10, u'-'));
    EXPECT_TRUE(lines[6].startsWith(QStringLiteral("本次查询耗时")));
    EXPECT_TRUE(lines[6].endsWith(QStringLiteral("秒,共2条记录")));

    ui.clear();
    EXPECT_EQ(console.run(QStringLiteral("select BM from BM_YG where BM='none'")), QString());
    EXPECT_EQ(ui.lastText(), QStringLiteral("无符合条件的数据！"));
    EXPECT_EQ(console.run(QStringLiteral("2*3")), QStringLiteral("2*3=6"));
    // For the administrator, an expression that is no arithmetic is computed by the database.
    EXPECT_EQ(console.run(QStringLiteral("upper('ab')")), QStringLiteral("upper('ab')=AB"));
    ui.clear();
    EXPECT_EQ(console.run(QStringLiteral("select * from NO_SUCH_TABLE")), QString());
    EXPECT_EQ(ui.lastText(), QStringLiteral("命令有误！"));
    EXPECT_EQ(console.run(QString()), QString());
}

TEST_P(SqlConsoleTest, AdministratorRunsOneStatementReadOnlyWithinTheTimeLimit)
{
    db::Database& conn = ordinary();
    // The limit of 300 makes the endless query stop soon; the message gives it as 1 second.
    SqlConsole console(conn, admin, ui, 300);
    const int rows = logRows();
    const QString oneStatement = QStringLiteral("迷你分析器一次只能执行一条语句！");
    const QString readOnly = QStringLiteral("迷你分析器只能查询，不能修改数据！");
    const QString stopped = QStringLiteral("执行超过1秒，已被停止！");
    struct Case {
        const char* input;
        QString message;
    };
    // The recursive query goes on adding rows and count has to read them all, so within the test
    // it is the time limit that ends it.
    QList<Case> cases = {
        {"select count(*) from GG_LOG; delete from GG_LOG", oneStatement},
        {"1; delete from GG_LOG", oneStatement},
        {"select 1;;select 2", oneStatement},
        {"  UPDATE GG_XTBL set MSG='公告'", readOnly},
        {"delete from GG_LOG;", readOnly},
        {"drop table GG_LOG", readOnly},
        {"select count(*) from (with recursive c(x) as (select 1 union all select x+1 from c) select x from c) t",
         stopped},
    };
    if (kind() == db::DbKind::PostgreSQL) {
        // Writes hidden in a query are refused by the transaction as well.
        cases.append({"select nextval(pg_get_serial_sequence('gg_log', 'id'))", QStringLiteral("命令有误！")});
        // An expression, not a query, so the time limit is shown to hold for both.
        cases.append({"pg_sleep(5)", stopped});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        ui.clear();
        EXPECT_EQ(console.run(QString::fromUtf8(c.input)), QString());
        EXPECT_EQ(ui.lastText(), c.message);
    }
    EXPECT_EQ(logRows(), rows);
    EXPECT_EQ(db().scalar(QStringLiteral("select MSG from GG_XTBL")).toString(), QString());
    EXPECT_TRUE(db().tableExists(QStringLiteral("GG_LOG")));

    // A setting changed by a query goes with its transaction, and the
    // connection writes again once the console is done.
    if (kind() == db::DbKind::PostgreSQL) {
        // The false asks for a change to the whole session. PostgreSQL undoes such a change when
        // the transaction is rolled back, not when it is committed, so the check below needs the
        // console to roll back.
        EXPECT_TRUE(console.run(QStringLiteral("set_config('statement_timeout', '1', false)"))
                        .startsWith(QStringLiteral("set_config('statement_timeout', '1', false)=")));
        EXPECT_EQ(conn.scalar(QStringLiteral("select current_setting('statement_timeout')")).toString(),
                  db().scalar(QStringLiteral("select current_setting('statement_timeout')")).toString());
    }
    EXPECT_EQ(conn.exec(QStringLiteral("update GG_XTBL set MSG=?"), {QStringLiteral("公告")}), 1);
}

TEST_P(SqlConsoleTest, PrivilegedLoginIsRefused)
{
    // The rule on this test run's own login: the console runs nothing on a
    // privileged one; an ordinary login is played privileged.
    SqlConsole console(db(), admin, ui);
    if (kind() == db::DbKind::PostgreSQL) {
        // Asks the catalogue directly, as a check on isPrivilegedLogin. It is tested in one
        // direction only: a superuser must count as privileged, and nothing is claimed here about
        // a login that is no superuser.
        const bool super = db().scalar(QStringLiteral("select rolsuper from pg_roles where rolname=session_user")).toBool();
        if (super) {
            EXPECT_TRUE(db::isPrivilegedLogin(db()));
        }
        EXPECT_FALSE(db::isPrivilegedLogin(ordinary()));
        if (!db::isPrivilegedLogin(db()))
            console.setPrivilegeCheck([](db::Database&) { return true; });
    } else {
        // SQLite has no logins, so the check is replaced to reach the refusal.
        EXPECT_FALSE(db::isPrivilegedLogin(db()));
        console.setPrivilegeCheck([](db::Database&) { return true; });
    }
    // A query, an expression and a statement: the privilege refusal comes before the kind of input
    // matters, so the delete gets this message and not the read-only one.
    for (const char* input : {"select count(*) from GG_LOG", "upper('a')", "delete from GG_LOG"}) {
        ui.clear();
        EXPECT_EQ(console.run(QLatin1String(input)), QString()) << input;
        ASSERT_EQ(ui.shown().size(), 1) << input;
        EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("当前数据库用户权限过高"))) << ui.lastText().toStdString();
    }
    // Arithmetic never reaches the database, whoever is connected.
    EXPECT_EQ(console.run(QStringLiteral("1+2")), QStringLiteral("1+2=3"));
}

LC_INSTANTIATE_DB_TESTS(SqlConsoleTest);

} // namespace
