#include "core/db/ReadOnlyTransaction.h"

#include <QSqlDriver>

#include <sqlite3.h>

namespace lc::db {

namespace {

// SQLite calls this every few thousand steps of a statement; a non-zero
// answer interrupts it.
int pastDeadline(void* deadline)
{
    return static_cast<const QDeadlineTimer*>(deadline)->hasExpired() ? 1 : 0;
}

sqlite3* sqliteHandle(Database& db)
{
    const QVariant handle = db.qt().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

} // namespace

ReadOnlyTransaction::ReadOnlyTransaction(Database& db, int timeLimitMs)
    : m_db(db), m_deadline(qMax(1, timeLimitMs))
{
    if (db.transactionDepth() > 0)
        throw DbError(QStringLiteral("只读事务不能在其他事务之内开始！"));
    if (db.kind() == DbKind::PostgreSQL) {
        m_transaction.emplace(db);
        db.exec(QStringLiteral("set transaction read only"));
        db.scalar(QStringLiteral("select set_config('statement_timeout', ?, true)"),
                  {QString::number(qMax(1, timeLimitMs))});
        return;
    }
    sqlite3* handle = sqliteHandle(db);
    if (!handle)
        throw DbError(QStringLiteral("数据库没有连接！"));
    db.exec(QStringLiteral("pragma query_only=1"));
    sqlite3_progress_handler(handle, 1000, &pastDeadline, &m_deadline);
    m_sqlite = handle;
    // No transaction: a write lock is what query_only refuses, and one
    // statement reads a consistent state on its own.
}

ReadOnlyTransaction::~ReadOnlyTransaction()
{
    m_transaction.reset(); // rolls back
    if (!m_sqlite)
        return;
    if (sqliteHandle(m_db) == m_sqlite)
        sqlite3_progress_handler(static_cast<sqlite3*>(m_sqlite), 0, nullptr, nullptr);
    try {
        m_db.exec(QStringLiteral("pragma query_only=0"));
    } catch (const DbError&) {
        // The connection is gone; a new one starts without the switch.
    }
}

bool ReadOnlyTransaction::stoppedBy(const DbError& error) const
{
    if (m_db.kind() == DbKind::PostgreSQL)
        return error.code() == QLatin1String("57014");
    return error.code() == QString::number(SQLITE_INTERRUPT)
           || error.serverText().contains(QLatin1String("interrupted"), Qt::CaseInsensitive);
}

bool isPrivilegedLogin(Database& db)
{
    if (db.kind() != DbKind::PostgreSQL)
        return false;
    return db
        .scalar(QStringLiteral("select rolsuper or pg_has_role(session_user, 'pg_execute_server_program', 'member') "
                               "or pg_has_role(session_user, 'pg_read_server_files', 'member') "
                               "or pg_has_role(session_user, 'pg_write_server_files', 'member') "
                               "from pg_roles where rolname=session_user"))
        .toBool();
}

} // namespace lc::db
