// The SQL console: nothing typed by a non-administrator reaches the database
// (plain arithmetic is computed exactly here), the administrator's queries
// come back as a text table and statements report their time.
#include "core/LoginState.h"
#include "core/SqlConsole.h"
#include "core/db/Database.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

using namespace lc;
using lc::test::AccountSetTest;
using lc::test::ScriptedInteraction;

namespace {

const QString kRefusal = QStringLiteral("您不是[系统管理员]，不能执行此项操作！");

TEST(SqlConsoleInputTest, Classification)
{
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
    const char* const bad[] = {"",       "1+",   "(1",       "1)",       "1/0",  "1/(2-2)", "1..2", "1.2.3",
                               "abs(1)", "1;2",  "1+1 -- x", "0x10",     "1e3",  "'1'",     "2 3",  "()",
                               "１+1"};
    for (const char* text : bad)
        EXPECT_FALSE(evaluateArithmetic(QString::fromUtf8(text)).has_value()) << text;
    // Nesting deep enough to exhaust the stack is refused, not crashed on.
    EXPECT_FALSE(evaluateArithmetic(QString(100000, u'(') + u'1' + QString(100000, u')')).has_value());
    EXPECT_FALSE(evaluateArithmetic(QString(100000, u'-') + u'1').has_value());
}

TEST(SqlConsoleInputTest, MemoBlocksAreSeparatedByAnEmptyLine)
{
    EXPECT_EQ(SqlConsole::appendBlock(QString(), QStringLiteral("a")), QStringLiteral("a"));
    EXPECT_EQ(SqlConsole::appendBlock(QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("a\n\nb"));
    EXPECT_EQ(SqlConsole::appendBlock(QStringLiteral("a"), QString()), QStringLiteral("a"));
}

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
        db().exec(QStringLiteral("update GG_XTBL set AdminPassword=?"), {QStringLiteral("secret-hash")});
    }
    LoginState employee;
    LoginState admin;
    ScriptedInteraction ui;
};

TEST_P(SqlConsoleTest, NonAdministratorSendsNothingToTheDatabase)
{
    SqlConsole console(db(), employee, ui);
    EXPECT_EQ(console.run(QStringLiteral("1+1")), QStringLiteral("1+1=2"));
    EXPECT_TRUE(ui.shown().isEmpty());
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
    EXPECT_EQ(db().scalar(QStringLiteral("select MSG from GG_XTBL")).toString(), QString());
    // Arithmetic that cannot be computed is an error, not a refusal.
    for (const char* text : {"1/0", "(1+", "99999999999999999999999999999999999999*99999999999999999999"}) {
        ui.clear();
        EXPECT_EQ(console.run(QLatin1String(text)), QString()) << text;
        EXPECT_EQ(ui.lastText(), QStringLiteral("命令有误！")) << text;
    }
}

TEST_P(SqlConsoleTest, AdministratorRunsQueriesStatementsAndExpressions)
{
    SqlConsole console(db(), admin, ui);
    EXPECT_EQ(console.run(QStringLiteral("  UPDATE GG_XTBL set MSG='公告'")), QString());
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("操作成功(耗时")));
    EXPECT_TRUE(ui.lastText().endsWith(QStringLiteral("秒)！")));
    EXPECT_EQ(db().scalar(QStringLiteral("select MSG from GG_XTBL")).toString(), QStringLiteral("公告"));

    db().insertRow(QStringLiteral("BM_YG"), {{QStringLiteral("BM"), QStringLiteral("0001")},
                                             {QStringLiteral("MC"), QStringLiteral("张三")}});
    db().insertRow(QStringLiteral("BM_YG"), {{QStringLiteral("BM"), QStringLiteral("0002")},
                                             {QStringLiteral("MC"), QStringLiteral("Li")}});
    const QString table = console.run(QStringLiteral("  SELECT BM,MC from BM_YG order by BM"));
    const QStringList lines = table.split(u'\n');
    ASSERT_EQ(lines.size(), 7) << table.toStdString();
    EXPECT_EQ(lines[0], QString(10, u'-'));
    EXPECT_EQ(lines[1], QStringLiteral("BM   MC   "));
    EXPECT_EQ(lines[2], lines[0].left(lines[1].size()));
    EXPECT_EQ(lines[3], QStringLiteral("0001 张三 "));
    EXPECT_EQ(lines[4], QStringLiteral("0002 Li   "));
    EXPECT_EQ(lines[5], QString(10, u'-'));
    EXPECT_TRUE(lines[6].startsWith(QStringLiteral("本次查询耗时")));
    EXPECT_TRUE(lines[6].endsWith(QStringLiteral("秒,共2条记录")));

    ui.clear();
    EXPECT_EQ(console.run(QStringLiteral("select BM from BM_YG where BM='none'")), QString());
    EXPECT_EQ(ui.lastText(), QStringLiteral("无符合条件的数据！"));
    EXPECT_EQ(console.run(QStringLiteral("2*3")), QStringLiteral("2*3=6"));
    EXPECT_EQ(console.run(QStringLiteral("upper('ab')")), QStringLiteral("upper('ab')=AB"));
    ui.clear();
    EXPECT_EQ(console.run(QStringLiteral("select * from NO_SUCH_TABLE")), QString());
    EXPECT_EQ(ui.lastText(), QStringLiteral("命令有误！"));
    EXPECT_EQ(console.run(QString()), QString());
}

LC_INSTANTIATE_DB_TESTS(SqlConsoleTest);

} // namespace
