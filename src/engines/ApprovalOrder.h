#pragma once

#include <QString>
#include <QStringList>

namespace lc::db {
class Database;
}

namespace lc {

// The order of a set's approvals (a bill header's SHXH, ascending in the
// order the approvals committed, gaps allowed) is taken from the one-row
// counter GG_SHXH on SQLite, whose writes are serial anyway. On PostgreSQL
// it is taken from the sequence GG_SHXH_XH, which no approval waits on (an
// approval that rolls back leaves its number unused); a set made before the
// sequence counts on GG_SHXH until its upgrade makes the sequence.

// The sequence's name, as written in statements.
QString approvalSequenceName();

// Whether the set numbers its approvals by the sequence: asked of the server
// once while the connection's schema look-ups hold (db::schemaLookupGeneration).
bool hasApprovalSequence(db::Database& db);

// PostgreSQL: makes the sequence where the set lacks it, its first number
// one past the counter's (it belongs to GG_SHXH.XH, so that it goes with
// the table's owner). True when the set has it (`made`: made now); false on
// SQLite or a set without GG_SHXH.
bool ensureApprovalSequence(db::Database& db, bool* made = nullptr);

// After rows were copied into `tables` (bills approved elsewhere, the
// counter of another set): the set's next approval number brought past the
// greatest the copied headers and the counter hold, so that approvals made
// from now on come after them. Inside the caller's transaction.
void followApprovalOrder(db::Database& db, const QStringList& tables);

} // namespace lc
