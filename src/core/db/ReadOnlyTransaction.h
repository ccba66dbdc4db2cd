#pragma once

#include "core/db/Transaction.h"

#include <QDeadlineTimer>

#include <optional>

namespace lc::db {

// Work that must not change anything and must not run long (typed SQL):
// PostgreSQL runs it in a read-only transaction whose statements stop
// after the time limit (statement_timeout); SQLite turns the connection's
// query_only switch on and interrupts a statement past the time limit. The
// PostgreSQL transaction is always rolled back at the end, so a setting
// changed by a statement goes too. Only outside any other transaction.
class ReadOnlyTransaction {
public:
    ReadOnlyTransaction(Database& db, int timeLimitMs);
    ~ReadOnlyTransaction();
    ReadOnlyTransaction(const ReadOnlyTransaction&) = delete;
    ReadOnlyTransaction& operator=(const ReadOnlyTransaction&) = delete;

    // Whether a statement's failure is the time limit stopping it: the
    // server's cancel (PostgreSQL 57014) or SQLite's interrupt. A statement
    // refused for another reason is not, however late it failed.
    bool stoppedBy(const DbError& error) const;

private:
    Database& m_db;
    QDeadlineTimer m_deadline;
    std::optional<Transaction> m_transaction;
    void* m_sqlite = nullptr;
};

// Whether the connection's login may do more than an ordinary role: a
// PostgreSQL superuser, or a member of a role that reaches the server's files
// or programs (pg_execute_server_program, pg_read_server_files,
// pg_write_server_files). The session's login counts, not a role taken with
// SET ROLE, since the login can take its rights back. Always false on SQLite.
bool isPrivilegedLogin(Database& db);

} // namespace lc::db
