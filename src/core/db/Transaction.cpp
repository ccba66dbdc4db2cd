#include "core/db/Transaction.h"

#include "core/db/Engine.h"
#include "core/db/ReadRows.h"

namespace lc::db {

namespace {
QString savepointName(int level)
{
    return QStringLiteral("lc_sp_%1").arg(level);
}
} // namespace

Transaction::Transaction(Database& db) : m_db(db)
{
    m_level = m_db.m_depth + 1;
    if (m_level == 1) {
        // PostgreSQL: held while a HeldWrites holds (it goes with the next
        // statement).
        m_db.execHeld(m_db.m_engine->beginText());
    } else {
        // PostgreSQL: the savepoint goes with the next statement (a rollback
        // before that drops it unsent, with what came after it).
        HeldWrites open(m_db);
        m_db.execHeld(QStringLiteral("savepoint ") + savepointName(m_level));
    }
    m_db.m_depth = m_level;
    m_active = true;
}

Transaction::~Transaction()
{
    if (m_active) {
        try {
            rollback();
        } catch (...) {
            // A destructor must not throw; the connection is reset below.
            m_active = false;
            m_db.m_depth = m_level - 1;
        }
    }
}

void Transaction::commit()
{
    if (!m_active)
        throw DbError(QStringLiteral("事务已经结束"));
    if (m_db.m_depth != m_level)
        throw DbError(QStringLiteral("内层事务还没有结束"));
    if (!m_db.isOpen()) {
        // The connection was lost inside the transaction: its work is gone,
        // and a commit on a reopened connection would report it done.
        rollback();
        throw DbError(QStringLiteral("数据库连接已断开，事务没有提交！"));
    }
    if (m_level == 1 && m_db.m_engine->failedTransaction()) {
        // A statement failed and its failure was not rolled back to a
        // savepoint: the server would answer the commit by rolling back.
        rollback();
        throw DbError(QStringLiteral("事务中有语句执行失败，事务没有提交！"), QStringLiteral("commit"));
    }
    m_active = false;
    m_db.m_depth = m_level - 1;
    if (m_level == 1) {
        try {
            m_db.exec(QStringLiteral("commit"));
        } catch (...) {
            // A failed commit leaves the transaction open on SQLite.
            try {
                m_db.exec(QStringLiteral("rollback"));
            } catch (...) {
            }
            m_db.clearSchemaCache();
            m_db.transactionEnded(false);
            throw;
        }
        m_db.transactionEnded(true);
        if (m_db.m_commitFault && m_db.m_commitFault())
            m_db.loseCommitAnswer();
    } else {
        // PostgreSQL: the release goes with the next statement (a rollback
        // of the level around it drops it unsent, as the server would).
        HeldWrites release(m_db);
        m_db.execHeld(QStringLiteral("release savepoint ") + savepointName(m_level));
    }
}

void Transaction::rollback()
{
    if (!m_active)
        return;
    m_active = false;
    m_db.m_depth = m_level - 1;
    // Writes still held (HeldWrites) are undone by never being sent; a
    // savepoint still held never reached the server, nor did its work.
    const bool unsent =
        m_db.m_engine->dropHeld(m_level > 1 ? QStringLiteral("savepoint ") + savepointName(m_level) : QString());
    if (!m_db.isOpen())
        return;
    if (m_level == 1) {
        m_db.exec(QStringLiteral("rollback"));
    } else if (!unsent) {
        m_db.exec(QStringLiteral("rollback to savepoint ") + savepointName(m_level));
        m_db.exec(QStringLiteral("release savepoint ") + savepointName(m_level));
    }
    // Tables created inside the rolled-back work are gone again.
    m_db.clearSchemaCache();
    m_db.transactionEnded(false);
}

} // namespace lc::db
