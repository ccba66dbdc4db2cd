// A shop moving to several stations, as docs/several-stations.md tells it,
// on the test run's PostgreSQL server (password logins, an administrative
// role named admin that is no superuser): a SQLite set with data is exported
// as table files, a PostgreSQL set is made from the account-set list and the
// files imported into it, a station login is made, a second station with its
// own list connects with that login and works on the same rows, and its
// backup holds the set.
#include "accountset/AccountSetSetup.h"
#include "accountset/Backup.h"
#include "accountset/DataClearing.h"
#include "accountset/DbLogins.h"
#include "accountset/TableTransfer.h"
#include "core/DataModule.h"
#include "core/LoginState.h"
#include "core/Registry.h"
#include "core/Settings.h"
#include "platform/IniFile.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lc;
using namespace lc::accountset;

namespace {

class SeveralStationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::postgresServer())
            GTEST_SKIP() << "needs the PostgreSQL server of the run (LANCHUAN_TEST_PG)";
        tag = QString::number(QCoreApplication::applicationPid() % 100000);
        database = QStringLiteral("lc_stations_") + tag;
        login = QStringLiteral("till") + tag;
    }
    void TearDown() override
    {
        if (database.isEmpty())
            return;
        db::Database maint(*test::postgresServer());
        maint.open();
        test::dropTestDatabase(maint, database);
        maint.exec(QStringLiteral("drop role if exists \"%1\"").arg(login));
        maint.exec(QStringLiteral("drop role if exists \"%1\"").arg(DbLogins::groupRoleName(database)));
    }

    // The row a station's list holds for the server's set, with a login.
    AccountSetEntry serverRow(const QString& user, const QString& password) const
    {
        const db::ConnectionSpec server = *test::postgresServer();
        AccountSetEntry e = AccountSetEntry::proposed(QDate::currentDate(), 1);
        e.name = QStringLiteral("门店总账");
        e.dbType = 1;
        e.serverName = server.host + u',' + QString::number(server.port);
        e.userId = user;
        e.userPass = password;
        e.dbName2 = database;
        return e;
    }
    static LoginState administrator()
    {
        LoginState s;
        test::loginAsAdmin(s, QDate::currentDate());
        return s;
    }
    static QStringList everyTable(db::Database& set)
    {
        QStringList names;
        for (const DictionaryTable& t : listDictionaryTables(set, TableListKind::Transfer))
            names << t.name;
        return names;
    }
    static QString figures(db::Database& set)
    {
        // (The log is not compared: the import adds its own entry.)
        return QStringLiteral("%1 goods, %2 partners, stock %3, moved log %4")
            .arg(set.scalar(QStringLiteral("select count(*) from BM_SP")).toString(),
                 set.scalar(QStringLiteral("select count(*) from BM_WLDW")).toString(),
                 Decimal::fromVariant(set.scalar(QStringLiteral("select sum(KCSL) from KC_KCDTB"))).normalized().toString(),
                 set.scalar(QStringLiteral("select count(*) from GG_LOG where CONTENT=?"), {QStringLiteral("登录系统(后台)")})
                     .toString());
    }

    QString tag;
    QString database;
    QString login;
    test::ScriptedInteraction ui;
};

TEST_F(SeveralStationsTest, SqliteSetMovedToTheServerServesASecondStation)
{
    const db::ConnectionSpec server = *test::postgresServer();
    ASSERT_EQ(server.userName, QStringLiteral("admin")); // the tools' administrative login
    const LoginState admin = administrator();

    // The station that held the SQLite set exports every table as DAT.
    test::AccountSetRecipe demo;
    demo.demo = true;
    test::TestAccountSet old(db::DbKind::SQLite, demo);
    old.db().insertRow(QStringLiteral("GG_LOG"), {{QStringLiteral("CONTENT"), QStringLiteral("登录系统(后台)")}});
    const QString before = figures(old.db());
    QTemporaryDir files;
    {
        TableTransfer out(old.db(), admin, ui);
        ui.answerYes();
        ASSERT_TRUE(out.exportTables(files.path(), TransferFileType::Dat, everyTable(old.db())))
            << ui.texts().join(u'|').toStdString();
    }

    // The set is made on the server from that station's list, as admin.
    test::TestHome first;
    TFormDM office(first.home());
    AccountSetSetup list(first.home(), office.registry(), office.defaultIni(), ui, SetupOrigin::LoggedIn, &admin);
    const AccountSetEntry adminRow = serverRow(server.userName, server.password);
    list.store(adminRow);
    ui.answerYes(); // "您确信要新建数据库吗?"
    ASSERT_TRUE(list.create(adminRow, false)) << ui.texts().join(u'|').toStdString();
    EXPECT_EQ(ui.lastText(), QStringLiteral("创建正式数据库成功！"));

    // The files go in (导入(替换)), and a login for the till is made.
    {
        auto set = list.connect(adminRow, ServerMode::Administer);
        ASSERT_TRUE(set);
        TableTransfer in(*set, admin, ui);
        ui.answerYes();
        ASSERT_TRUE(in.importTables(files.path(), TransferFileType::Dat, true, everyTable(*set)))
            << ui.texts().join(u'|').toStdString();
        EXPECT_EQ(figures(*set), before);
        ASSERT_TRUE(DbLogins(*set, ui).createUser(login, QStringLiteral("till-pass"), QStringLiteral("till-pass")))
            << ui.texts().join(u'|').toStdString();
    }

    // A second station, with a list of its own, reaches the set with that login.
    test::TestHome second;
    TFormDM till(second.home());
    const AccountSetEntry tillRow = serverRow(login, QStringLiteral("till-pass"));
    Registry(till.registry()).append(tillRow);
    AccountSetSetup tillList(second.home(), till.registry(), till.defaultIni(), ui, SetupOrigin::LoggedIn, &admin);
    ASSERT_TRUE(tillList.testConnection(tillRow));
    EXPECT_EQ(ui.lastText(), QStringLiteral("数据库连接成功！"));
    const std::optional<db::ConnectionSpec> spec = tillList.serverSpec(tillRow, ServerMode::Use);
    ASSERT_TRUE(spec);
    till.connectMain(*spec);
    db::Database& shared = till.main();
    EXPECT_EQ(figures(shared), before);
    // It writes as the set's owner: the log goes on after the imported rows.
    const qint64 highest = shared.scalar(QStringLiteral("select max(ID) from GG_LOG")).toLongLong();
    shared.insertRow(QStringLiteral("GG_LOG"), {{QStringLiteral("CONTENT"), QStringLiteral("登录系统(前台)")}});
    EXPECT_GT(shared.scalar(QStringLiteral("select max(ID) from GG_LOG")).toLongLong(), highest);
    shared.exec(QStringLiteral("update BM_SP set LSJ=LSJ+1 where BM=(select min(BM) from BM_SP)"));

    // Its backup is written on the station and holds the set.
    LoginState& s = till.state();
    s = administrator();
    s.accountSetName = tillRow.name;
    s.dbType = 1;
    s.dbName = database;
    s.hostName = QStringLiteral("till-pc");
    ASSERT_TRUE(loadSettings(shared, s, till.defaultIni(), ui)) << ui.texts().join(u'|').toStdString();
    const QString pgBin = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).value(0);
    Backup backup(till, ui);
    if (!pgBin.isEmpty())
        backup.setToolFolder(QStringLiteral("/usr/lib/postgresql/") + pgBin + QStringLiteral("/bin"));
    QTemporaryDir folder;
    ASSERT_TRUE(backup.backup(folder.path(), QStringLiteral("门店总账"))) << ui.texts().join(u'|').toStdString();
    EXPECT_TRUE(QFileInfo(folder.filePath(QStringLiteral("门店总账.bak"))).size() > 0);
    QProcess contents;
    contents.start(pgBin.isEmpty() ? QStringLiteral("pg_restore")
                                   : QStringLiteral("/usr/lib/postgresql/") + pgBin + QStringLiteral("/bin/pg_restore"),
                   {QStringLiteral("--list"), backup.lastBackupFile()});
    ASSERT_TRUE(contents.waitForFinished(60000));
    EXPECT_TRUE(Backup::holdsAccountSet(QString::fromUtf8(contents.readAllStandardOutput())));
}

} // namespace
