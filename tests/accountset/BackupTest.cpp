// Backup and restore of the open account set on both kinds: the backup log,
// file names, deleting old backups, restoring the same data, and refusing a
// damaged backup without touching the set.
#include "SessionFixture.h"

#include "accountset/Backup.h"
#include "accountset/DbLogins.h"
#include "core/Lookups.h"
#include "core/db/Transaction.h"
#include "masterdata/GoodsLookups.h"
#include "platform/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace lc;
using namespace lc::accountset;
using lc::test::LoggedInSessionTest;

namespace {

class BackupTest : public LoggedInSessionTest {
protected:
    void SetUp() override
    {
        LoggedInSessionTest::SetUp();
        if (IsSkipped())
            return;
        addPartner(QStringLiteral("P01"), QStringLiteral("甲"));
    }
    void addPartner(const QString& code, const QString& name)
    {
        dm->main().insertRow(QStringLiteral("BM_WLDW"), {{QStringLiteral("BM"), code}, {QStringLiteral("MC"), name}});
    }
    QStringList partners()
    {
        QStringList list;
        db::Query q = dm->main().query(QStringLiteral("select BM from BM_WLDW order by BM"));
        while (q.next())
            list << q.text(QStringLiteral("BM"));
        return list;
    }
    QString company() { return dm->main().scalar(QStringLiteral("select DWMC from GG_XTBL")).toString(); }
    // Changes made after a backup, which a restore must undo.
    void changeData()
    {
        dm->main().exec(QStringLiteral("delete from BM_WLDW where BM='P01'"));
        addPartner(QStringLiteral("P02"), QStringLiteral("乙"));
        dm->main().exec(QStringLiteral("update GG_XTBL set DWMC='改过'"));
    }
    QString makeBackup(const QString& name, const QString& folder = {})
    {
        Backup b(*dm, ui);
        EXPECT_TRUE(b.backup(folder, name)) << ui.texts().join(u'|').toStdString();
        return b.lastBackupFile();
    }
};

TEST_P(BackupTest, BackupThenRestoreGivesBackTheSameData)
{
    const QString before = company();
    const QString file = makeBackup(QStringLiteral("月末"));
    EXPECT_EQ(ui.lastText(), QStringLiteral("数据备份成功！"));
    EXPECT_EQ(file, home->home().backupDir() + QStringLiteral("/月末.bak"));
    ASSERT_TRUE(QFileInfo(file).isFile());

    Backup b(*dm, ui);
    const QList<BackupLogRow> log = b.log();
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].file, file);
    EXPECT_EQ(log[0].host, QStringLiteral("pc-test"));
    EXPECT_EQ(log[0].operatorCode, QStringLiteral("000"));
    EXPECT_LE(qAbs(log[0].time.secsTo(QDateTime::currentDateTime())), 60);

    changeData();
    ui.answerYes();
    ASSERT_TRUE(b.restore(file)) << ui.texts().join(u'|').toStdString();
    EXPECT_TRUE(ui.showed(QStringLiteral("执行恢复后，当前数据库[") + dm->state().dbName +
                          QStringLiteral("]的数据将被删除！\n\n您确信要恢复吗?")));
    EXPECT_EQ(ui.lastText(), QStringLiteral("数据恢复成功！"));
    // The connection was opened again on the restored data.
    EXPECT_EQ(partners(), QStringList{QStringLiteral("P01")});
    EXPECT_EQ(company(), before);
    addPartner(QStringLiteral("P03"), QStringLiteral("丙")); // and it takes writes
    EXPECT_EQ(partners().size(), 2);
}

// A backup made before the set had the index behind the goods' initials
// search: the restored set gets it again, and it follows the goods written
// afterwards (on PostgreSQL the index table outlives a restore of a backup
// that does not hold it, its triggers do not).
TEST_P(BackupTest, ABackupWithoutTheInitialsIndexGetsItOnRestore)
{
    db::Database& d = dm->main();
    const bool sqlite = kind() == db::DbKind::SQLite;
    for (const char* t : {"AI", "AD", "AU", "AT"}) {
        if (sqlite && QLatin1String(t) == QLatin1String("AT"))
            continue;
        d.exec(QStringLiteral("drop trigger if exists BM_SP_JP_%1").arg(QLatin1String(t))
               + (sqlite ? QString() : QStringLiteral(" on BM_SP")));
    }
    d.exec(QStringLiteral("drop table BM_SP_JP"));
    if (!sqlite)
        d.exec(QStringLiteral("drop function BM_SP_JP_SYNC()"));
    const QString file = makeBackup(QStringLiteral("before"));
    ASSERT_TRUE(ensureGoodsInitialsIndex(d)); // as the upgrade of today's program makes it

    Backup b(*dm, ui);
    ui.answerYes();
    ASSERT_TRUE(b.restore(file)) << ui.texts().join(u'|').toStdString();
    db::Database& restored = dm->main();
    restored.insertRow(QStringLiteral("BM_SP"), {{QStringLiteral("BM"), QStringLiteral("G1")},
                                                 {QStringLiteral("MC"), QStringLiteral("货")},
                                                 {QStringLiteral("JP"), QStringLiteral("ABCDE")}});
    db::Params params;
    const QString found = goodsInitialsKeys(restored, QStringLiteral("BM"), QStringLiteral("bcd"), false, params);
    EXPECT_EQ(restored.scalar(QStringLiteral("select count(*) from (%1) X").arg(found), params).toInt(), 1);
    bool made = true;
    EXPECT_TRUE(ensureGoodsInitialsIndex(restored, &made));
    EXPECT_FALSE(made); // the restore made it
}

TEST_P(BackupTest, ADamagedBackupLeavesTheSetUntouched)
{
    const QString good = makeBackup(QStringLiteral("good"));
    changeData();
    const QStringList now = partners();

    // Not a backup at all.
    const QString garbage = home->home().backupDir() + QStringLiteral("/garbage.bak");
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    // A real backup cut short.
    const QString cut = home->home().backupDir() + QStringLiteral("/cut.bak");
    ASSERT_TRUE(QFile::copy(good, cut));
    {
        QFile f(cut);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(f.size() * 2 / 3));
    }
    Backup b(*dm, ui);
    for (const QString& file : {garbage, cut}) {
        ui.clear();
        ui.answerYes();
        EXPECT_FALSE(b.restore(file)) << file.toStdString();
        EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("数据恢复失败！原因："))) << ui.lastText().toStdString();
        ASSERT_TRUE(dm->isConnected());
        EXPECT_EQ(partners(), now);
        EXPECT_EQ(company(), QStringLiteral("改过"));
    }
    // Nothing is left beside the database.
    if (kind() == db::DbKind::SQLite) {
        EXPECT_FALSE(QFileInfo::exists(set->spec().filePath + QStringLiteral(".restore")));
    }

    // Answering No, an empty or a missing file change nothing either.
    ui.clear();
    ui.answerNo();
    EXPECT_FALSE(b.restore(good));
    EXPECT_FALSE(b.restore(QString()));
    EXPECT_EQ(ui.lastText(), QStringLiteral("请选择备件文件！"));
    EXPECT_FALSE(b.restore(good + QStringLiteral("x")));
    EXPECT_EQ(ui.lastText(), QStringLiteral("备件文件[") + good + QStringLiteral("x]不存在！"));
    EXPECT_EQ(partners(), now);
}

TEST_P(BackupTest, FileNamesAndFolders)
{
    Backup b(*dm, ui);
    EXPECT_FALSE(b.backup({}, QStringLiteral("  ")));
    EXPECT_EQ(ui.lastText(), QStringLiteral("[备份文件名称]还没有填写呢！"));
    EXPECT_FALSE(b.backup({}, QStringLiteral("../escape")));
    EXPECT_EQ(ui.lastText(), QStringLiteral("[备份文件名称]只能是文件名，不能含有路径分隔符或控制字符！"));
    const QString missing = home->root() + QStringLiteral("/no/such");
    EXPECT_FALSE(b.backup(missing, QStringLiteral("a")));
    EXPECT_EQ(ui.lastText(), QStringLiteral("备份文件存放位置[") + missing + QStringLiteral("/]不存在。"));

    // A folder typed with a trailing separator gets no second one; a second
    // backup of the same name replaces the first.
    QTemporaryDir dir;
    const QString first = makeBackup(QStringLiteral("same.BAK"), dir.path() + u'/');
    EXPECT_EQ(first, dir.path() + QStringLiteral("/same.BAK"));
    EXPECT_EQ(makeBackup(QStringLiteral("same.BAK"), dir.path()), first);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("same.BAK")});

    const QRegularExpression proposed(QStringLiteral("^测试账套\\(\\d{12}\\)\\.bak$"));
    EXPECT_TRUE(proposed.match(b.proposedFileName()).hasMatch()) << b.proposedFileName().toStdString();
}

TEST_P(BackupTest, DeletingRemovesOnlyTheChosenBackupFiles)
{
    const QString a = makeBackup(QStringLiteral("a"));
    const QString b1 = makeBackup(QStringLiteral("b"));
    const QString c = makeBackup(QStringLiteral("c"));
    // A log row that names a file which is no backup.
    const QString notes = home->root() + QStringLiteral("/notes.txt");
    {
        QFile f(notes);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    dm->main().insertRow(QStringLiteral("GG_LOG_BF"), {{QStringLiteral("BF_TIME"), QDateTime::currentDateTime()},
                                                       {QStringLiteral("BF_FILE"), notes}});
    dm->main().exec(QStringLiteral("update GG_LOG_BF set XZ='T'"));

    Backup backup(*dm, ui);
    const QList<BackupLogRow> log = backup.log();
    ASSERT_EQ(log.size(), 4);
    EXPECT_EQ(dm->main().scalar(QStringLiteral("select count(*) from GG_LOG_BF where XZ='F'")).toInt(), 4);
    QFile::remove(c); // already gone: only the row goes
    ui.answerYes();
    ASSERT_TRUE(backup.deleteBackups({log[0].id, log[2].id, log[3].id}));
    EXPECT_TRUE(ui.showed(QStringLiteral("您确信要删除吗?")));
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_TRUE(QFileInfo::exists(b1));
    EXPECT_TRUE(QFileInfo::exists(notes));
    const QList<BackupLogRow> left = backup.log();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].file, b1);

    ui.answerNo();
    EXPECT_FALSE(backup.deleteBackups({left[0].id}));
    EXPECT_TRUE(QFileInfo::exists(b1));
}

// The programs get the password through the environment only, and must not
// be older than the server.
TEST_P(BackupTest, PostgresProgramsVersionAndPassword)
{
    if (kind() != db::DbKind::PostgreSQL)
        GTEST_SKIP() << "pg_dump belongs to PostgreSQL sets";
    const QString password = set->spec().password;
    ASSERT_FALSE(password.isEmpty()) << "the test cluster asks for passwords";

    QTemporaryDir tools;
    const QString record = tools.filePath(QStringLiteral("record.txt"));
    const auto fakeDump = [&](const QString& version) {
        QFile f(tools.filePath(QStringLiteral("pg_dump")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QStringLiteral("#!/bin/sh\n"
                               "if [ \"$1\" = --version ]; then echo 'pg_dump (PostgreSQL) %1'; exit 0; fi\n"
                               "echo \"args: $*\" > '%2'\necho \"env: $PGPASSWORD\" >> '%2'\n"
                               "echo 'fake failure' >&2\nexit 1\n")
                    .arg(version, record)
                    .toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    Backup b(*dm, ui);
    b.setToolFolder(tools.path());

    fakeDump(QStringLiteral("9.6.24"));
    EXPECT_FALSE(b.backup({}, QStringLiteral("v")));
    EXPECT_TRUE(ui.lastText().contains(QStringLiteral("的版本(9)低于数据库服务器的版本"))) << ui.lastText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(record));

    fakeDump(QStringLiteral("99.1"));
    EXPECT_FALSE(b.backup({}, QStringLiteral("v")));
    EXPECT_EQ(ui.lastText(), QStringLiteral("数据备份失败！原因：fake failure"));
    QFile f(record);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString recorded = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(recorded.contains(QStringLiteral("env: ") + password));
    EXPECT_TRUE(recorded.contains(QStringLiteral("--no-password")));
    EXPECT_FALSE(recorded.section(u'\n', 0, 0).contains(password));
    EXPECT_FALSE(QFileInfo::exists(home->home().backupDir() + QStringLiteral("/v.bak.part")));
    EXPECT_EQ(dm->main().scalar(QStringLiteral("select count(*) from GG_LOG_BF")).toInt(), 0);
}

// --- PostgreSQL as shops run it: logins of the set's owner group, backups
// from another server, other stations at work ---------------------------------

class PostgresRestoreTest : public BackupTest {
protected:
    void SetUp() override
    {
        if (kind() != db::DbKind::PostgreSQL)
            GTEST_SKIP() << "pg_restore belongs to PostgreSQL sets";
        BackupTest::SetUp();
        tag = QString::number(QCoreApplication::applicationPid() % 100000);
    }
    void TearDown() override
    {
        if (!roles.isEmpty()) {
            dm.reset();
            set.reset();
            db::Database maint(*lc::test::postgresServer());
            maint.open();
            for (const QString& role : roles)
                maint.exec(QStringLiteral("drop role if exists \"%1\"").arg(role));
        }
        BackupTest::TearDown();
    }
    // A login of the set's owner group, made as the database-login window makes it.
    db::ConnectionSpec login(const QString& name)
    {
        const QString user = name + tag;
        roles << user << DbLogins::groupRoleName(set->spec().databaseName);
        roles.removeDuplicates();
        EXPECT_TRUE(DbLogins(dm->main(), ui).createUser(user, QStringLiteral("pw"), QStringLiteral("pw")))
            << ui.lastText().toStdString();
        db::ConnectionSpec spec = set->spec();
        spec.userName = user;
        spec.password = QStringLiteral("pw");
        return spec;
    }
    QString ownerOf(const QString& table)
    {
        return dm->main().scalar(QStringLiteral("select tableowner from pg_tables where tablename=?"), {table}).toString();
    }

    QString tag;
    QStringList roles;
};

// The backup was made on a server whose owner role does not exist here; a
// station login restores it on a set whose tables belong to its owner group.
TEST_P(PostgresRestoreTest, AStationLoginRestoresABackupFromAnotherServer)
{
    const QString gone = QStringLiteral("lc_gone") + tag;
    roles << gone;
    db::Database& main = dm->main();
    main.exec(QStringLiteral("create role \"%1\" nologin").arg(gone));
    main.exec(QStringLiteral("grant \"%1\" to current_user").arg(gone));
    main.exec(QStringLiteral("grant create on schema public to \"%1\"").arg(gone));
    main.exec(QStringLiteral("alter table BM_WLDW owner to \"%1\"").arg(gone));
    const QString file = makeBackup(QStringLiteral("elsewhere"));
    main.exec(QStringLiteral("alter table BM_WLDW owner to current_user"));
    main.exec(QStringLiteral("revoke create on schema public from \"%1\"").arg(gone));
    main.exec(QStringLiteral("drop role \"%1\"").arg(gone));

    const db::ConnectionSpec station = login(QStringLiteral("st"));
    const db::ConnectionSpec colleague = login(QStringLiteral("co"));
    const QString group = DbLogins::groupRoleName(set->spec().databaseName);
    dm->connectMain(station);
    changeData();
    Backup b(*dm, ui);
    ui.answerYes();
    ASSERT_TRUE(b.restore(file)) << ui.texts().join(u'|').toStdString();
    EXPECT_EQ(partners(), QStringList{QStringLiteral("P01")});
    EXPECT_EQ(ownerOf(QStringLiteral("bm_wldw")), group);
    EXPECT_EQ(ownerOf(QStringLiteral("gg_xtbl")), group);
    // Another login of the set works on the restored tables.
    db::Database other(colleague);
    other.open();
    other.insertRow(QStringLiteral("BM_WLDW"), {{QStringLiteral("BM"), QStringLiteral("P09")}, {QStringLiteral("MC"), QStringLiteral("丁")}});
    EXPECT_EQ(partners().size(), 2);
}

// Where the schema is not the owner group's (servers before PostgreSQL 15
// give it to their superuser and let every role create in it), a restore
// acting as the group drops only what the group owns: the set's functions
// are handed to it with its tables.
TEST_P(PostgresRestoreTest, AStationLoginRestoresWhereTheSchemaIsNotTheGroups)
{
    db::Database& main = dm->main();
    main.exec(QStringLiteral("alter schema public owner to current_user"));
    main.exec(QStringLiteral("grant create on schema public to public"));
    const QString file = makeBackup(QStringLiteral("here"));
    const db::ConnectionSpec station = login(QStringLiteral("st"));
    dm->connectMain(station);
    changeData();
    Backup b(*dm, ui);
    ui.answerYes();
    ASSERT_TRUE(b.restore(file)) << ui.texts().join(u'|').toStdString();
    EXPECT_EQ(partners(), QStringList{QStringLiteral("P01")});
}

// A sound pg_dump archive that holds no account set changes nothing.
TEST_P(PostgresRestoreTest, ABackupWithoutAnAccountSetIsRefused)
{
    const QString file = home->home().backupDir() + QStringLiteral("/partners-only.bak");
    QDir().mkpath(home->home().backupDir());
    const db::ConnectionSpec spec = set->spec();
    QProcess dump;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), spec.password);
    dump.setProcessEnvironment(env);
    dump.start(QStringLiteral("pg_dump"), {QStringLiteral("--host=") + spec.host, QStringLiteral("--port=%1").arg(spec.port),
                                           QStringLiteral("--username=") + spec.userName, QStringLiteral("--format=custom"),
                                           QStringLiteral("--table=bm_wldw"), QStringLiteral("--file=") + file,
                                           QStringLiteral("--dbname=") + spec.databaseName});
    ASSERT_TRUE(dump.waitForFinished(60000));
    ASSERT_EQ(dump.exitCode(), 0) << dump.readAllStandardError().toStdString();
    changeData();
    Backup b(*dm, ui);
    ui.answerYes();
    EXPECT_FALSE(b.restore(file));
    EXPECT_EQ(ui.lastText(), QStringLiteral("数据恢复失败！原因：备件文件不是账套数据库。"));
    EXPECT_EQ(partners(), QStringList{QStringLiteral("P02")});
    EXPECT_EQ(company(), QStringLiteral("改过"));
}

// Another station in the middle of a transaction: the restore waits only the
// lock time-out, names the station and changes nothing.
TEST_P(PostgresRestoreTest, AStationHoldingATableIsNamedAndNothingChanges)
{
    const QString file = makeBackup(QStringLiteral("busy"));
    changeData();
    TFormDM front(home->home());
    front.state().hostName = QStringLiteral("pc-front");
    front.connectMain(set->spec());
    auto reading = std::make_unique<db::Transaction>(front.main());
    EXPECT_EQ(front.main().scalar(QStringLiteral("select count(*) from BM_WLDW")).toInt(), 1);

    Backup b(*dm, ui);
    b.setLockTimeout(300);
    ui.answerYes();
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(b.restore(file));
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("数据恢复失败！原因：账套数据库正被以下连接使用，数据没有恢复。请让它们退出后再恢复：\n"
                                                         "站点[pc-front] 用户[")))
        << ui.lastText().toStdString();
    ASSERT_TRUE(dm->isConnected());
    EXPECT_EQ(partners(), QStringList{QStringLiteral("P02")});

    // Once the station is done, the restore goes through.
    reading->commit();
    ui.answerYes();
    ASSERT_TRUE(b.restore(file)) << ui.texts().join(u'|').toStdString();
    EXPECT_EQ(partners(), QStringList{QStringLiteral("P01")});
}

LC_INSTANTIATE_DB_TESTS(BackupTest);
LC_INSTANTIATE_DB_TESTS(PostgresRestoreTest);

TEST(BackupNameTest, PlainNamesOnly)
{
    struct Case {
        QString typed;
        std::optional<QString> name;
    };
    const Case cases[] = {
        {QStringLiteral("月末"), QStringLiteral("月末.bak")},
        {QStringLiteral(" a(202403011200) "), QStringLiteral("a(202403011200).bak")},
        {QStringLiteral("x.BAK"), QStringLiteral("x.BAK")},
        {QStringLiteral("x.db"), QStringLiteral("x.db.bak")},
        {QStringLiteral(""), std::nullopt},
        {QStringLiteral(".."), std::nullopt},
        {QStringLiteral("a/b"), std::nullopt},
        {QStringLiteral("a\\b"), std::nullopt},
        {QStringLiteral("c:b"), std::nullopt},
        {QStringLiteral("a\nb"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Backup::normalizedFileName(c.typed), c.name) << c.typed.toStdString();
    EXPECT_EQ(Backup::clientMajorVersion(QStringLiteral("pg_dump (PostgreSQL) 15.5 (Debian 15.5-0+deb12u1)")), 15);
    EXPECT_EQ(Backup::clientMajorVersion(QStringLiteral("pg_restore (PostgreSQL) 9.6.24")), 9);
    EXPECT_EQ(Backup::clientMajorVersion(QStringLiteral("nonsense")), 0);
}

} // namespace
