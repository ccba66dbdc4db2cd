#pragma once

#include "core/db/Database.h"

namespace lc::db {

// Rolls back unless committed. The outermost transaction on a connection
// begins a real one (BEGIN IMMEDIATE on SQLite, so that a read followed by a
// write never fails with "database is locked"); a nested one is a savepoint,
// which also lets a PostgreSQL transaction carry on after a failed step.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();
    void rollback();
    bool isActive() const { return m_active; }
    bool isNested() const { return m_level > 1; }

private:
    Database& m_db;
    int m_level = 0;
    bool m_active = false;
};

} // namespace lc::db
