/*
 * Builds and upgrades the registry, an SQLite file, and reads and edits the list of account sets
 * in it. ensure() works from the shipped schema files: it calls create() for a missing registry
 * and otherwise adds what an existing one lacks. The remaining database methods work on the open
 * database given to the constructor, and those that write do so in a transaction of their own. The
 * list is keyed by XH, numbered from 1 without gaps; append() relies on this numbering and
 * remove() restores it. The path and server name helpers only work on strings and the file system.
 */
#include "core/Registry.h"

#include "core/db/Transaction.h"
#include "core/schema/DdlGenerator.h"
#include "platform/ProgramHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace lc {

using db::Database;
using db::Transaction;

namespace {
// Row of GG_ZTVER that holds the checksum of the stored dictionary. create() writes it and
// ensure() compares it, so both must use the same key.
const QString kHashKey = QStringLiteral("DictionaryHash");

schema::SchemaDictionary shippedRegistryTables(const QString& shipped)
{
    return schema::SchemaDictionary::loadFile(shipped + QStringLiteral("/schema/registry.schema"));
}

// The dictionary is validated here, before create() or ensure() writes it to a registry.
schema::SchemaDictionary shippedDictionary(const QString& shipped)
{
    auto d = schema::SchemaDictionary::loadFolder(shipped + QStringLiteral("/schema/accountset"));
    d.validate();
    return d;
}
} // namespace

// Both database names carry the same day stamp, but only the SQLite one gets an extension. Fields
// not set here keep the defaults of the struct. Nothing is stored, and append() replaces the
// position with its own number.
AccountSetEntry AccountSetEntry::proposed(const QDate& today, int position)
{
    AccountSetEntry e;
    e.xh = position;
    e.created = QDateTime::currentDateTime();
    const QString stamp = today.toString(QStringLiteral("yyyyMMdd"));
    e.dbName1 = QStringLiteral("MyDB") + stamp + QStringLiteral(".db");
    e.dbName2 = QStringLiteral("MyDB") + stamp;
    e.serverName = QStringLiteral("127.0.0.1");
    e.userId = QStringLiteral("postgres");
    return e;
}

// With the home /h, "shop" becomes /h/DATA/shop.db, while "/srv/shop" only gains the extension. A
// name with a slash is not moved under DATA, even when it is relative; checkedSqlitePath() refuses
// that case.
QString Registry::sqlitePath(const QString& programHome, const QString& dbName1)
{
    QString p = dbName1.trimmed();
    if (!p.contains(u'/'))
        p = programHome + QStringLiteral("/DATA/") + p;
    // Only the last path part is searched for a dot, so a dot in a folder name does not count as
    // an extension.
    if (!QFileInfo(p).fileName().contains(u'.'))
        p += QStringLiteral(".db");
    return p;
}

// "db1,5433" gives db1 and 5433. If the part after the last comma is not a number, or nothing
// stands before the comma, the whole text is the host. Port 0 tells the caller that none was
// given.
QPair<QString, int> Registry::splitServerName(const QString& serverName)
{
    const QString s = serverName.trimmed();
    const int comma = s.lastIndexOf(u',');
    if (comma > 0) {
        bool ok = false;
        const int port = s.mid(comma + 1).trimmed().toInt(&ok);
        if (ok)
            return {s.left(comma).trimmed(), port};
    }
    return {s, 0};
}

void Registry::create(const QString& path, const schema::SchemaDictionary& registryTables,
                      const schema::SchemaDictionary& dictionary)
{
    QDir().mkpath(QFileInfo(path).path());
    const QString temp = path + QStringLiteral(".new");
    // An interrupted run may have left this file, and creating tables in it again would fail.
    QFile::remove(temp);
    try {
        // Database::open creates the file 0600.
        db::ConnectionSpec spec = db::ConnectionSpec::sqlite(temp, true);
        // Without a write-ahead log the whole database is in the one file, so the rename below
        // moves everything.
        spec.writeAheadLog = false;
        Database zt(spec);
        zt.open();
        Transaction tr(zt);
        // Not a branch: the registry is always an SQLite file.
        const schema::DdlGenerator ddl(db::DbKind::SQLite);
        // The tables come first because the rows written after them need them.
        for (const schema::TableDef& t : registryTables.tables())
            zt.exec(ddl.createTable(t));
        dictionary.writeToDatabase(zt, QStringLiteral("TB_ZB"), QStringLiteral("TB_MX"), true);
        zt.insertRow(QStringLiteral("GG_ZTVER"), {{QStringLiteral("MC"), kHashKey},
                                                  {QStringLiteral("Z"), dictionary.checksum()}});
        tr.commit();
        // The file is committed and closed before it is renamed.
        zt.close();
    } catch (...) {
        // zt and tr are already destroyed when the handler runs, so the file is no longer held
        // open. The registry at the final path has not been touched yet.
        QFile::remove(temp);
        throw;
    }
    // QFile::rename() does not replace an existing file, so the old one is removed first. Its -wal
    // and -shm files go too, because SQLite could otherwise apply an old log to the new database.
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    if (!QFile::rename(temp, path))
        throw std::runtime_error(QStringLiteral("无法创建%1").arg(path).toStdString());
}

// Upgrades an existing registry in one transaction, so a failure leaves it as it was. Missing
// tables and columns are added on each call, whether or not the dictionary changed; existing
// columns are not altered or dropped.
void Registry::ensure(const ProgramHome& home, const QString& shippedDataDir)
{
    const QString path = home.registryPath();
    const auto tables = shippedRegistryTables(shippedDataDir);
    const auto dict = shippedDictionary(shippedDataDir);
    if (!QFileInfo::exists(path)) {
        create(path, tables, dict);
        return;
    }
    Database zt(db::ConnectionSpec::sqlite(path));
    zt.open();
    Transaction tr(zt);
    // Not a branch: the registry is always an SQLite file.
    const schema::DdlGenerator ddl(db::DbKind::SQLite);
    for (const schema::TableDef& t : tables.tables()) {
        if (!zt.tableExists(t.name)) {
            zt.exec(ddl.createTable(t));
            // A table just created already has its columns.
            continue;
        }
        for (const schema::ColumnDef& c : t.columns)
            if (!zt.column(t.name, c.name))
                zt.exec(ddl.addColumn(t.name, c));
    }
    const QString stored =
        zt.scalar(QStringLiteral("select Z from GG_ZTVER where MC=?"), {kHashKey}).toString();
    // Equal checksums mean the stored dictionary is current and its rows are left alone.
    if (stored != dict.checksum()) {
        zt.exec(QStringLiteral("delete from TB_ZB"));
        zt.exec(QStringLiteral("delete from TB_MX"));
        dict.writeToDatabase(zt, QStringLiteral("TB_ZB"), QStringLiteral("TB_MX"), true);
        // An upsert, since the checksum row may not exist yet. It shares the transaction with the
        // new dictionary rows, so checksum and rows cannot disagree after a failure.
        zt.exec(zt.dialect().upsert(QStringLiteral("GG_ZTVER"), {QStringLiteral("MC")},
                                    {QStringLiteral("MC"), QStringLiteral("Z")}),
                {kHashKey, dict.checksum()});
    }
    tr.commit();
}

QList<AccountSetEntry> Registry::accountSets()
{
    QList<AccountSetEntry> list;
    db::Query q = m_db.query(QStringLiteral("select * from GG_ZT order by XH"));
    while (q.next()) {
        AccountSetEntry e;
        e.xh = int(q.integer(QStringLiteral("XH")));
        e.name = q.text(QStringLiteral("MC"));
        e.created = q.dateTime(QStringLiteral("RQ"));
        e.dbType = int(q.integer(QStringLiteral("DBType")));
        e.dbName1 = q.text(QStringLiteral("DBName1"));
        e.dbName2 = q.text(QStringLiteral("DBName2"));
        e.serverName = q.text(QStringLiteral("ServerName"));
        e.userId = q.text(QStringLiteral("UserID"));
        e.userPass = q.text(QStringLiteral("UserPass"));
        e.timeOut = int(q.integer(QStringLiteral("TimeOut")));
        // A null LineNo reads as 1, the default in AccountSetEntry, where a plain integer read
        // could not tell it from a stored number.
        e.lineNo = q.isNull(QStringLiteral("LineNo")) ? 1 : int(q.integer(QStringLiteral("LineNo")));
        e.isDefault = q.integer(QStringLiteral("IsDefault")) != 0;
        e.ztType = int(q.integer(QStringLiteral("ZTType")));
        e.detail = q.text(QStringLiteral("Detail"));
        list << e;
    }
    return list;
}

AccountSetEntry Registry::append(AccountSetEntry e)
{
    Transaction tr(m_db);
    // Replaces the number the caller passed in: with three rows stored, the new one gets 4. This
    // is free only while the list is numbered 1..n, and counting inside the transaction keeps
    // count and insert together.
    e.xh = int(m_db.scalar(QStringLiteral("select count(*) from GG_ZT")).toLongLong()) + 1;
    m_db.insertRow(QStringLiteral("GG_ZT"),
                   {{QStringLiteral("XH"), e.xh},
                    {QStringLiteral("MC"), e.name},
                    {QStringLiteral("RQ"), e.created},
                    {QStringLiteral("DBType"), e.dbType},
                    {QStringLiteral("DBName1"), e.dbName1},
                    {QStringLiteral("DBName2"), e.dbName2},
                    {QStringLiteral("ServerName"), e.serverName},
                    {QStringLiteral("UserID"), e.userId},
                    {QStringLiteral("UserPass"), e.userPass},
                    {QStringLiteral("TimeOut"), e.timeOut},
                    {QStringLiteral("LineNo"), e.lineNo},
                    {QStringLiteral("IsDefault"), e.isDefault ? 1 : 0},
                    {QStringLiteral("ZTType"), e.ztType},
                    {QStringLiteral("Detail"), e.detail}});
    tr.commit();
    return e;
}

void Registry::setDefault(const QString& name)
{
    Transaction tr(m_db);
    // One statement sets and clears the flag. Rows sharing the name all become default, and a name
    // that matches no row leaves the list without a default.
    m_db.exec(QStringLiteral("update GG_ZT set IsDefault=case when MC=? then 1 else 0 end"), {name});
    tr.commit();
}

// XH only selects the row and is not written, so an edit cannot move a row in the list.
void Registry::update(const AccountSetEntry& e)
{
    Transaction tr(m_db);
    m_db.updateRows(QStringLiteral("GG_ZT"),
                    {{QStringLiteral("MC"), e.name},
                     {QStringLiteral("RQ"), e.created},
                     {QStringLiteral("DBType"), e.dbType},
                     {QStringLiteral("DBName1"), e.dbName1},
                     {QStringLiteral("DBName2"), e.dbName2},
                     {QStringLiteral("ServerName"), e.serverName},
                     {QStringLiteral("UserID"), e.userId},
                     {QStringLiteral("UserPass"), e.userPass},
                     {QStringLiteral("TimeOut"), e.timeOut},
                     {QStringLiteral("LineNo"), e.lineNo},
                     {QStringLiteral("IsDefault"), e.isDefault ? 1 : 0},
                     {QStringLiteral("ZTType"), e.ztType},
                     {QStringLiteral("Detail"), e.detail}},
                    {{QStringLiteral("XH"), e.xh}});
    tr.commit();
}

// Callers must read the list again afterwards, because the numbers behind the deleted row change.
// Deleting 3 from 1..5 leaves 1, 2, 4, 5; then 4 becomes 3 and 5 becomes 4.
void Registry::remove(int xh)
{
    Transaction tr(m_db);
    m_db.deleteRows(QStringLiteral("GG_ZT"), {{QStringLiteral("XH"), xh}});
    // In ascending order every new number is free when it is given.
    QList<int> numbers;
    // The numbers are collected before the updates start, so the query is not walking the table
    // while its order column changes.
    db::Query q = m_db.query(QStringLiteral("select XH from GG_ZT order by XH"));
    while (q.next())
        numbers << int(q.integer(QStringLiteral("XH")));
    for (int i = 0; i < numbers.size(); ++i)
        if (numbers[i] != i + 1)
            m_db.exec(QStringLiteral("update GG_ZT set XH=? where XH=?"), {i + 1, numbers[i]});
    tr.commit();
}

// With rows 1 "A", 2 "B" and 3 "A", ticking 3 clears 2 and leaves 1 alone. Clearing a tick changes
// just that row.
void Registry::setDefaultFlag(int xh, bool isDefault)
{
    Transaction tr(m_db);
    m_db.exec(QStringLiteral("update GG_ZT set IsDefault=? where XH=?"), {isDefault ? 1 : 0, xh});
    // coalesce() makes a null name count as an empty one; a comparison with null would not be
    // true, and such rows would keep their tick. If no row has this XH, the inner select is null
    // and nothing is cleared.
    if (isDefault)
        m_db.exec(QStringLiteral("update GG_ZT set IsDefault=0 where XH<>? and "
                                 "coalesce(MC,'')<>(select coalesce(MC,'') from GG_ZT where XH=?)"),
                  {xh, xh});
    tr.commit();
}

QString Registry::checkedSqlitePath(const QString& programHome, const QString& dbName1, QString* error)
{
    const QString name = dbName1.trimmed();
    // Fills in the reason when the caller wants one and returns the empty string that stands for
    // refusal.
    auto refuse = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("数据库文件[") + name + QStringLiteral("]不正确：") + why;
        return QString();
    };
    if (name.isEmpty())
        return refuse(QStringLiteral("没有填写！"));
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control || c == u'\\')
            return refuse(QStringLiteral("含有不允许的字符！"));
    // Whole parts are compared, so "a..b" is accepted while "/x/../y" is refused. Skipping empty
    // parts keeps double slashes from mattering.
    const QStringList parts = name.split(u'/', Qt::SkipEmptyParts);
    if (parts.contains(QStringLiteral("..")) || parts.contains(QStringLiteral(".")))
        return refuse(QStringLiteral("路径中不能含有\".\"或\"..\"！"));
    if (name.contains(u'/') && !QDir::isAbsolutePath(name))
        return refuse(QStringLiteral("只能是文件名或完整路径！"));
    // The folder test below needs the finished path: "shop" is refused if shop.db is a folder, not
    // if shop is one.
    const QString path = sqlitePath(programHome, name);
    if (QFileInfo(path).isDir())
        return refuse(QStringLiteral("是一个文件夹！"));
    if (error)
        error->clear();
    return QDir::cleanPath(path);
}

// A missing row gives nullopt and an existing row with empty text gives an empty string; callers
// need the two kept apart.
std::optional<QString> Registry::adminPasswordHash()
{
    db::Query q = m_db.query(QStringLiteral("select Z from GG_ZTVER where MC=?"), {QStringLiteral("AdminPassword")});
    if (!q.next())
        return std::nullopt;
    return q.text(QStringLiteral("Z"));
}

// The hash has its own row in GG_ZTVER. ensure() rewrites just the checksum row there, so the hash
// survives a dictionary update.
void Registry::setAdminPasswordHash(const QString& hash)
{
    Transaction tr(m_db);
    m_db.exec(m_db.dialect().upsert(QStringLiteral("GG_ZTVER"), {QStringLiteral("MC")},
                                    {QStringLiteral("MC"), QStringLiteral("Z")}),
              {QStringLiteral("AdminPassword"), hash});
    tr.commit();
}

// Reads back the same two tables that create() and ensure() fill.
schema::SchemaDictionary Registry::dictionary()
{
    return schema::SchemaDictionary::fromDatabase(m_db, QStringLiteral("TB_ZB"), QStringLiteral("TB_MX"));
}

} // namespace lc
