#pragma once

#include <QString>

namespace lc {

struct LoginState;
namespace db {
class Database;
}

// Adds one entry to the system log GG_LOG for the current login state: the
// operator's code and name, the station's host name and address, the event
// text and the database server's clock. Writing the log never stops the
// caller: any failure (no GG_LOG in an old database, a lost connection) is
// ignored, and inside a caller's transaction the entry runs under a
// savepoint, so a failed entry does not spoil that transaction. Texts longer
// than their columns are cut to fit rather than lost.
void writeSystemLog(db::Database& db, const LoginState& state, const QString& content);

// The same entry for a caller that must not go on without it (the record
// of a log clearing): failures are thrown as db::DbError.
void appendSystemLog(db::Database& db, const LoginState& state, const QString& content);

} // namespace lc
