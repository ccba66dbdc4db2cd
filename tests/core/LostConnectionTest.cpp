// A lost connection to the account set (server restart, network, idle
// time-out): the data module reopens it, a read is repeated, a write is
// reported and never repeated, a broken transaction fails to its end, and the
// screen lock tells a database failure from a wrong password.
#include "core/DataModule.h"
#include "core/LoginState.h"
#include "core/PasswordChange.h"
#include "core/db/Database.h"
#include "core/db/Dialect.h"
#include "core/db/Transaction.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"
#include "support/TestHome.h"

#include <QSqlQuery>
#include <QThread>

#include <functional>

using namespace lc;
using lc::test::AccountSetTest;
using lc::test::ScriptedInteraction;
using lc::test::TestHome;

namespace {

const QString kWrongPasswordAgain = QStringLiteral("密码错,请重新填写！");
const QString kCannotCheck = QStringLiteral("数据库连接失败，不能验证密码！原因：");

class LostConnectionTest : public AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        db().insertRow(QStringLiteral("BM_YG"), {{QStringLiteral("BM"), QStringLiteral("0001")},
                                                 {QStringLiteral("MC"), QStringLiteral("张三")},
                                                 {QStringLiteral("MM"), QStringLiteral("pw1")}});
        dm = std::make_unique<TFormDM>(home.home());
        dm->setInteraction(&ui);
        dm->connectMain(set->spec());
        dm->state().loginName = QStringLiteral("zs");
        dm->state().operatorCode = QStringLiteral("0001");
    }
    void TearDown() override
    {
        if (dm)
            dm->closeAllData();
        if (!disallowed.isEmpty())
            allowConnections(true);
    }
    int mainPid() { return dm->main().scalar(QStringLiteral("select pg_backend_pid()")).toInt(); }
    // Ends the main connection's server process from the test's own
    // connection (the same role may end its own sessions) and waits until
    // it is gone.
    void loseMainConnection()
    {
        const int pid = mainPid();
        ASSERT_TRUE(db().scalar(QStringLiteral("select pg_terminate_backend(?)"), {pid}).toBool());
        for (int i = 0; i < 200; ++i) {
            if (db().scalar(QStringLiteral("select count(*) from pg_stat_activity where pid=?"), {pid}).toInt() == 0)
                return;
            QThread::msleep(10);
        }
        FAIL() << "the terminated server process is still there";
    }
    // Run from the server's maintenance database: a database cannot refuse
    // connections to itself from one of its own sessions.
    void allowConnections(bool allow)
    {
        db::Database maintenance(*lc::test::postgresServer());
        maintenance.open();
        const QString name = db::Dialect::quotedDatabaseName(set->spec().databaseName);
        maintenance.exec(QStringLiteral("alter database %1 with allow_connections %2")
                      .arg(name, allow ? QStringLiteral("true") : QStringLiteral("false")));
        disallowed = allow ? QString() : name;
    }
    QString employeeName()
    {
        return db().scalar(QStringLiteral("select MC from BM_YG where BM='0001'")).toString();
    }
    int rowsOf(const QString& code)
    {
        return db().scalar(QStringLiteral("select count(*) from BM_YG where BM=?"), {code}).toInt();
    }

    TestHome home;
    ScriptedInteraction ui;
    std::unique_ptr<TFormDM> dm;
    QString disallowed;
};

TEST_P(LostConnectionTest, AReadRunsAgainOnAReopenedConnection)
{
    if (kind() != db::DbKind::PostgreSQL)
        GTEST_SKIP() << "a SQLite file has no connection to lose";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const int before = mainPid();
        loseMainConnection();
        // Plain and parameterised reads both come back as if nothing happened.
        EXPECT_EQ(dm->main().scalar(QStringLiteral("select MC from BM_YG where BM=?"), {QStringLiteral("0001")})
                      .toString(),
                  QStringLiteral("张三"));
        EXPECT_NE(mainPid(), before);
        EXPECT_TRUE(dm->isConnected());
    }
    EXPECT_TRUE(ui.shown().isEmpty()) << ui.texts().join(u'|').toStdString();
}

TEST_P(LostConnectionTest, AWriteIsReportedAndNeverRepeated)
{
    if (kind() != db::DbKind::PostgreSQL)
        GTEST_SKIP() << "a SQLite file has no connection to lose";
    db::Database& main = dm->main();
    // A write on its own: the error comes back, the row is unchanged, and
    // the connection is open again for what follows.
    loseMainConnection();
    EXPECT_THROW(main.exec(QStringLiteral("update BM_YG set MC=? where BM=?"),
                           {QStringLiteral("李四"), QStringLiteral("0001")}),
                 db::DbError);
    EXPECT_EQ(employeeName(), QStringLiteral("张三"));
    EXPECT_EQ(main.scalar(QStringLiteral("select count(*) from BM_YG")).toInt(), 1);

    // Inside a transaction: the write that meets the lost connection fails,
    // so do the statements after it and the commit, and nothing of the
    // transaction is left; no statement of it ran on a new connection.
    {
        db::Transaction t(main);
        main.insertRow(QStringLiteral("BM_YG"), {{QStringLiteral("BM"), QStringLiteral("0002")},
                                                 {QStringLiteral("MC"), QStringLiteral("A")}});
        loseMainConnection();
        EXPECT_THROW(main.insertRow(QStringLiteral("BM_YG"), {{QStringLiteral("BM"), QStringLiteral("0003")},
                                                              {QStringLiteral("MC"), QStringLiteral("B")}}),
                     db::DbError);
        EXPECT_THROW(main.exec(QStringLiteral("update BM_YG set MC='C' where BM='0001'")), db::DbError);
        EXPECT_FALSE(main.isOpen());
        EXPECT_THROW(t.commit(), db::DbError);
    }
    EXPECT_EQ(rowsOf(QStringLiteral("0002")), 0);
    EXPECT_EQ(rowsOf(QStringLiteral("0003")), 0);
    EXPECT_EQ(employeeName(), QStringLiteral("张三"));
    // After the transaction the next statement reopens the connection.
    EXPECT_EQ(main.exec(QStringLiteral("update BM_YG set MC=? where BM=?"), {QStringLiteral("王五"), QStringLiteral("0001")}),
              1);
    EXPECT_EQ(employeeName(), QStringLiteral("王五"));
    EXPECT_TRUE(ui.shown().isEmpty()) << ui.texts().join(u'|').toStdString();
}

// The connection ends outside a statement of the program (here the driver's
// own statement meets the ended server process first): the next statement
// finds it closed, takes it for lost and reconnects, every time.
TEST_P(LostConnectionTest, AConnectionEndedOutsideAStatementIsReopenedByTheNext)
{
    if (kind() != db::DbKind::PostgreSQL)
        GTEST_SKIP() << "a SQLite file has no connection to lose";
    db::Database& main = dm->main();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        loseMainConnection();
        {
            QSqlQuery raw(main.qt());
            EXPECT_FALSE(raw.exec(QStringLiteral("select 1")));
        }
        ASSERT_FALSE(main.isOpen());
        EXPECT_EQ(main.scalar(QStringLiteral("select MC from BM_YG where BM=?"), {QStringLiteral("0001")}).toString(),
                  QStringLiteral("张三"));
        EXPECT_TRUE(dm->isConnected());
        EXPECT_EQ(main.exec(QStringLiteral("update BM_YG set MC=? where BM=?"), {QStringLiteral("李四"), QStringLiteral("0001")}),
                  1);
        main.exec(QStringLiteral("update BM_YG set MC=? where BM=?"), {QStringLiteral("张三"), QStringLiteral("0001")});
    }
    EXPECT_TRUE(ui.shown().isEmpty()) << ui.texts().join(u'|').toStdString();
}

// A write that meets the lost connection, alone or inside a transaction, and
// the commit after it say so in the program's words, never in the server's or
// the driver's.
TEST_P(LostConnectionTest, ALostConnectionIsToldInTheProgramsWords)
{
    if (kind() != db::DbKind::PostgreSQL)
        GTEST_SKIP() << "a SQLite file has no connection to lose";
    db::Database& main = dm->main();
    const QString lost = QStringLiteral("数据库连接已断开，请稍后重试！");
    auto messageOf = [](const std::function<void()>& run) {
        try {
            run();
        } catch (const db::DbError& e) {
            return e.message();
        }
        return QStringLiteral("(no error)");
    };
    loseMainConnection();
    EXPECT_EQ(messageOf([&] {
                  main.exec(QStringLiteral("update BM_YG set MC=? where BM=?"), {QStringLiteral("李四"), QStringLiteral("0001")});
              }),
              lost);
    {
        db::Transaction t(main);
        main.insertRow(QStringLiteral("BM_YG"), {{QStringLiteral("BM"), QStringLiteral("0002")},
                                                 {QStringLiteral("MC"), QStringLiteral("A")}});
        loseMainConnection();
        const QString said = messageOf([&] {
            main.insertRow(QStringLiteral("BM_YG"), {{QStringLiteral("BM"), QStringLiteral("0003")},
                                                     {QStringLiteral("MC"), QStringLiteral("B")}});
            t.commit();
        });
        EXPECT_TRUE(said == lost || said == QStringLiteral("数据库连接已断开，事务没有提交！")) << said.toStdString();
    }
    EXPECT_EQ(rowsOf(QStringLiteral("0002")), 0);
    EXPECT_EQ(employeeName(), QStringLiteral("张三"));
}

TEST_P(LostConnectionTest, AFailedReconnectIsShownAndTriedAgainByTheNextStatement)
{
    if (kind() != db::DbKind::PostgreSQL)
        GTEST_SKIP() << "a SQLite file has no connection to lose";
    try {
        allowConnections(false);
    } catch (const db::DbError& e) {
        GTEST_SKIP() << "the test role may not refuse connections: " << e.message().toStdString();
    }
    loseMainConnection();
    EXPECT_THROW(dm->main().scalar(QStringLiteral("select count(*) from BM_YG")), db::DbError);
    ASSERT_EQ(ui.shown().size(), 1);
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("重连数据库发生错误：\n"))) << ui.lastText().toStdString();
    EXPECT_FALSE(dm->isConnected());

    // The lock screen says the database failed, not that the password is wrong.
    ui.clear();
    EXPECT_FALSE(unlockScreen(*dm, QStringLiteral("pw1"), ui));
    EXPECT_TRUE(ui.lastText().startsWith(kCannotCheck)) << ui.lastText().toStdString();
    EXPECT_FALSE(ui.texts().contains(kWrongPasswordAgain));

    allowConnections(true);
    ui.clear();
    EXPECT_TRUE(unlockScreen(*dm, QStringLiteral("pw1"), ui));
    EXPECT_TRUE(ui.shown().isEmpty()) << ui.texts().join(u'|').toStdString();
    EXPECT_TRUE(dm->isConnected());
}

TEST_P(LostConnectionTest, LockScreenTellsADatabaseFailureFromAWrongPassword)
{
    // The right password unlocks after the connection was lost.
    if (kind() == db::DbKind::PostgreSQL) {
        loseMainConnection();
        EXPECT_TRUE(unlockScreen(*dm, QStringLiteral("pw1"), ui));
        EXPECT_TRUE(ui.shown().isEmpty()) << ui.texts().join(u'|').toStdString();
    }
    EXPECT_FALSE(unlockScreen(*dm, QStringLiteral("pw2"), ui));
    EXPECT_EQ(ui.lastText(), kWrongPasswordAgain);
    // A connection that is not there: a database failure, whatever is typed.
    dm->main().close();
    for (const char* typed : {"pw1", "pw2"}) {
        ui.clear();
        EXPECT_FALSE(unlockScreen(*dm, QLatin1String(typed), ui)) << typed;
        ASSERT_EQ(ui.shown().size(), 1) << typed;
        EXPECT_TRUE(ui.lastText().startsWith(kCannotCheck)) << ui.lastText().toStdString();
    }
}

LC_INSTANTIATE_DB_TESTS(LostConnectionTest);

} // namespace
