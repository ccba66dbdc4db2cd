/*
 * Gives each test a private, ready-made account set without paying for its creation every time. A
 * recipe is hashed to a key, the template of that key is created once under a lock shared between
 * processes, and each set is then a copy of it: a file for SQLite, a database for PostgreSQL. The
 * destructor removes the copy and leaves the template for later sets. PostgreSQL copies are also
 * listed by name, so that a final cleanup can drop what a destructor could not.
 */
#include "support/TestDatabase.h"

#include "accountset/AccountSetCreator.h"
#include "core/db/DbError.h"
#include "support/ScriptedInteraction.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QThread>

#include <stdexcept>

namespace lc::test {

using db::ConnectionSpec;
using db::Database;
using db::DbError;
using db::Dialect;

// Reads space-separated key=value parts, such as "host=localhost port=5432"; unknown keys are
// ignored, and a value cannot contain a space. An unset or empty variable gives nullopt, which the
// fixtures turn into a skip.
std::optional<ConnectionSpec> postgresServer()
{
    const QString conf = qEnvironmentVariable("LANCHUAN_TEST_PG");
    if (conf.isEmpty())
        return std::nullopt;
    ConnectionSpec s;
    s.kind = DbKind::PostgreSQL;
    s.databaseName = QStringLiteral("postgres");
    for (const QString& part : conf.split(u' ', Qt::SkipEmptyParts)) {
        const QString key = part.section(u'=', 0, 0);
        // Takes everything after the first equals sign, so a value may contain further ones:
        // "user=a=b" gives a=b.
        const QString value = part.section(u'=', 1);
        if (key == QLatin1String("host"))
            s.host = value;
        else if (key == QLatin1String("port"))
            s.port = value.toInt();
        else if (key == QLatin1String("user"))
            s.userName = value;
        else if (key == QLatin1String("password"))
            s.password = value;
    }
    return s;
}

QString kindName(DbKind kind)
{
    return kind == DbKind::SQLite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL");
}

const schema::SchemaDictionary& shippedDictionary()
{
    // Loaded and validated on first use, then shared by the whole process; callers hold a
    // reference to it.
    static const schema::SchemaDictionary dict = [] {
        auto d = schema::SchemaDictionary::loadFolder(sourceDataDir() + QStringLiteral("/schema/accountset"));
        d.validate();
        return d;
    }();
    return dict;
}

namespace {

// Names are added once the database exists and removed once it is dropped, so what remains is what
// cleanupDatabases still has to drop.
QStringList g_createdDatabases;

// Identifies a recipe and the program that generates it, so that a template
// made by an older build is never used.
QString recipeKey(DbKind kind, const AccountSetRecipe& r, const schema::SchemaDictionary& dict,
                  const QString& shareDir)
{
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(kindName(kind).toUtf8());
    h.addData(dict.checksum().toUtf8());
    h.addData(QByteArray(QByteArray::number(r.demo) + QByteArray::number(r.cmMax)));
    QDirIterator it(shareDir, {QStringLiteral("*.dat")}, QDir::Files);
    QDirIterator demo(sourceDataDir() + QStringLiteral("/demo"), {QStringLiteral("*.dat")}, QDir::Files);
    QStringList seeds;
    while (it.hasNext())
        seeds << it.next();
    // Demo files count only for a demo recipe, so editing them leaves the other templates valid.
    while (r.demo && demo.hasNext())
        seeds << demo.next();
    // Directory iteration has no fixed order; without sorting, the same files could hash to
    // different keys.
    seeds.sort();
    for (const QString& f : seeds) {
        QFile file(f);
        if (file.open(QIODevice::ReadOnly))
            h.addData(QByteArray(f.toUtf8() + file.readAll()));
    }
    // A cache of one run (LANCHUAN_TEST_CACHE: scripts/test gives each run of one build its own) is
    // shared by every test program of that run. The default cache outlives builds, so there the
    // program that made a template is part of its key.
    if (qEnvironmentVariableIsEmpty("LANCHUAN_TEST_CACHE")) {
        const QFileInfo exe(QCoreApplication::applicationFilePath());
        h.addData(QByteArray(QByteArray::number(exe.lastModified().toMSecsSinceEpoch()) + QByteArray::number(exe.size())));
    }
    return QString::fromLatin1(h.result().toHex().left(16));
}

QString cacheDir()
{
    QString dir = qEnvironmentVariable("LANCHUAN_TEST_CACHE");
    if (dir.isEmpty())
        dir = QDir::tempPath() + QStringLiteral("/lanchuan-test-cache");
    QDir().mkpath(dir);
    return dir;
}

accountset::CreationOptions optionsOf(const AccountSetRecipe& r, const QString& shareDir)
{
    accountset::CreationOptions o;
    o.demo = r.demo;
    o.cmMax = r.cmMax;
    o.shareDataDir = shareDir;
    // The shipped demo folder is set only together with the shipped share data; a recipe with its
    // own share folder leaves demoDataDir at its default.
    if (r.shareDataDir.isEmpty())
        o.demoDataDir = sourceDataDir() + QStringLiteral("/demo");
    return o;
}

// Throws with every text the creator showed, so the constructor never goes on to copy a template
// that was not made.
void failCreation(const ScriptedInteraction& ui)
{
    throw std::runtime_error(QString(QStringLiteral("account set creation failed: ") + ui.texts().join(u'\n')).toStdString());
}

} // namespace

TestAccountSet::TestAccountSet(DbKind kind, const AccountSetRecipe& recipe)
{
    const schema::SchemaDictionary& dict = recipe.dictionary ? *recipe.dictionary : shippedDictionary();
    const QString shareDir =
        recipe.shareDataDir.isEmpty() ? sourceDataDir() + QStringLiteral("/ShareDATA") : recipe.shareDataDir;
    const QString key = recipeKey(kind, recipe, dict, shareDir);
    ScriptedInteraction ui;
    accountset::AccountSetCreator creator(dict, ui);

    if (kind == DbKind::SQLite) {
        const QString tpl = cacheDir() + QStringLiteral("/tpl_") + key + QStringLiteral(".db");
        {
            // Test programs run in parallel may want the same template. Its existence is checked
            // under the lock, so one creates it and the others find it finished; the lock ends
            // with this block, before the copying.
            QLockFile lock(tpl + QStringLiteral(".lock"));
            lock.setStaleLockTime(120000);
            lock.lock();
            if (!QFileInfo::exists(tpl) && !creator.createSqlite(tpl, optionsOf(recipe, shareDir)))
                failCreation(ui);
        }
        QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/lc-set-XXXXXX"));
        // The QTemporaryDir object dies at the end of this branch but the folder must live as long
        // as the set, so the destructor deletes it instead.
        dir.setAutoRemove(false);
        m_sqliteDir = dir.path();
        const QString file = m_sqliteDir + QStringLiteral("/set.db");
        if (!QFile::copy(tpl, file))
            throw std::runtime_error("cannot copy the account-set template");
        // A copied file takes over the template's permissions; this makes sure the set can be
        // written.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        m_spec = ConnectionSpec::sqlite(file);
    } else {
        const auto server = postgresServer();
        if (!server)
            throw std::runtime_error("LANCHUAN_TEST_PG is not set");
        Database maint(*server);
        maint.open();
        const QString tpl = QStringLiteral("lct_") + key;
        // One lock per template: programs wanting another recipe do not wait for this one's creation.
        const qlonglong lockId = key.left(15).toLongLong(nullptr, 16);
        // The lock belongs to the session of maint and is not tied to a transaction, so both the
        // normal and the failing path release it explicitly.
        maint.query(QStringLiteral("select pg_advisory_lock(?)"), {lockId});
        try {
            if (maint.scalar(QStringLiteral("select count(*) from pg_database where datname=?"), {tpl}).toInt() == 0) {
                if (!creator.createPostgres(*server, tpl, optionsOf(recipe, shareDir)))
                    failCreation(ui);
                // No session may use a template while it is copied: closed to connections, autovacuum
                // stays out of it too, so a copy never waits for a worker.
                maint.exec(QStringLiteral("alter database %1 allow_connections false").arg(Dialect::quotedDatabaseName(tpl)));
            }
        } catch (...) {
            maint.query(QStringLiteral("select pg_advisory_unlock(?)"), {lockId});
            throw;
        }
        maint.query(QStringLiteral("select pg_advisory_unlock(?)"), {lockId});
        static int counter = 0;
        const QString name = QStringLiteral("lc_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
        // Process ids are reused, so a name such as lc_4711_2 may be left over from an earlier run
        // that did not clean up.
        maint.execWhenFree(QStringLiteral("drop database if exists ") + Dialect::quotedDatabaseName(name));
        // A plain file copy of a template of a few megabytes is cheaper than logging every page of it
        // (the default since PostgreSQL 15), and the test clusters run without fsync.
        static const bool fileCopy = maint.scalar(QStringLiteral("select current_setting('server_version_num')::int")).toInt() >= 150000;
        maint.execWhenFree(QStringLiteral("create database %1 template %2%3")
                                .arg(Dialect::quotedDatabaseName(name), Dialect::quotedDatabaseName(tpl),
                                     fileCopy ? QStringLiteral(" strategy file_copy") : QString()));
        // Noted before the connection below is opened: if that throws, the destructor does not run
        // and only this list knows the database.
        g_createdDatabases << name;
        m_spec = *server;
        m_spec.databaseName = name;
    }
    m_db = std::make_unique<Database>(m_spec);
    m_db->open();
}

TestAccountSet::~TestAccountSet()
{
    // The set's own connection closes first, so that it does not hold the file or database about
    // to be removed.
    m_db.reset();
    if (!m_sqliteDir.isEmpty()) {
        QDir(m_sqliteDir).removeRecursively();
        return;
    }
    try {
        Database maint(*postgresServer());
        maint.open();
        dropTestDatabase(maint, m_spec.databaseName);
        g_createdDatabases.removeAll(m_spec.databaseName);
    } catch (const std::exception&) {
        // Left for cleanupDatabases at exit.
    }
}

// A second, independent session on the same data, as another station would have. The caller owns
// it and should release it before the set, whose destructor removes the database.
std::unique_ptr<Database> TestAccountSet::connectAgain() const
{
    auto db = std::make_unique<Database>(m_spec);
    db->open();
    return db;
}

void DbTest::SetUp()
{
    // GTEST_SKIP returns from this function only, so derived fixtures must check IsSkipped before
    // they go on.
    if (GetParam() == DbKind::PostgreSQL && !postgresServer())
        GTEST_SKIP() << "PostgreSQL variant: LANCHUAN_TEST_PG is not set (scripts/test sets it)";
}

void AccountSetTest::SetUp()
{
    DbTest::SetUp();
    if (!IsSkipped())
        set = std::make_unique<TestAccountSet>(kind(), recipe());
}

void dropTestDatabase(db::Database& maint, const QString& name)
{
    const QString quoted = Dialect::quotedDatabaseName(name);
    // The force option ends sessions still connected, but servers before PostgreSQL 13 reject it;
    // the plain drop is the fallback.
    try {
        maint.exec(QStringLiteral("drop database if exists %1 with (force)").arg(quoted));
    } catch (const db::DbError&) {
        maint.execWhenFree(QStringLiteral("drop database if exists ") + quoted);
    }
}

void cleanupDatabases()
{
    const auto server = postgresServer();
    if (!server || g_createdDatabases.isEmpty())
        return;
    try {
        Database maint(*server);
        maint.open();
        for (const QString& name : g_createdDatabases)
            dropTestDatabase(maint, name);
    } catch (const std::exception&) {
        // The throw-away cluster of the test run goes anyway.
    }
    // Emptied even after a failure, so a second call does nothing.
    g_createdDatabases.clear();
}

} // namespace lc::test
