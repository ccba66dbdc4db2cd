/*
 * Chooses the engine for a connection and supplies the defaults for what an engine may leave out.
 * The defaults mostly answer "not done" (nullopt or false), which sends the caller to its ordinary
 * path, so an engine overrides only what it can do natively.
 */
#include "core/db/Engine.h"

#include "core/db/PgEngine.h"
#include "core/db/SqliteEngine.h"

namespace lc::db {

std::unique_ptr<Engine> Engine::create(Database& db)
{
    if (db.kind() == DbKind::PostgreSQL)
        return std::make_unique<PgEngine>(db);
    return std::make_unique<SqliteEngine>(db);
}

std::optional<Query> Engine::query(const QString&, const Params&, bool)
{
    return std::nullopt;
}

std::optional<int> Engine::write(const QString&, const CellValue*, qsizetype, const int*)
{
    return std::nullopt;
}

bool Engine::readSqlite(const QString&, const Params&, const std::function<bool(const SqliteRow&)>&,
                        const std::function<void(const SqliteRow&)>&)
{
    return false;
}

bool Engine::readPostgres(const QString&, const Params&, const std::function<bool(const PgRow&)>&)
{
    return false;
}

bool Engine::hold(const QString&, const Params&, bool, bool)
{
    return false;
}

bool Engine::holdFolded(const QString&, const ColumnArrays&)
{
    return false;
}

bool Engine::commitWithHeld(const QString&, const Params&)
{
    return false;
}

void Engine::readAhead(const QList<Database::Read>&)
{
}

bool Engine::holdWithRows(const QString&, const Params&, const std::function<void(const PgRow&)>&, bool)
{
    return false;
}

// The count is known only after the write has run, so on a throw the change stands until the
// caller's transaction is rolled back. More rows than expected fail as well as fewer.
void Engine::execExpecting(const QString& sql, const Params& params, int rows, const Database::Shortfall& shortfall)
{
    const int changed = m_db.exec(sql, params);
    if (changed != rows)
        throw DbError(shortfall(changed), sql);
}

void Engine::openQt(QSqlDatabase& db)
{
    if (db.open())
        return;
    // The error is read before the handle is dropped, and the handle is dropped before
    // removeDatabase, which needs the connection to be no longer in use. `db` is the caller's own
    // object and is invalid afterwards.
    const QString err = detail::errorText(db.lastError());
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_db.m_connectionName);
    throw DbError(err, {}, {}, m_db.m_spec.filePath);
}

bool Engine::dropHeld(const QString&)
{
    return false;
}

} // namespace lc::db
