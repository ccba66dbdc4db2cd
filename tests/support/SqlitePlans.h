#pragma once
// What SQLite does with the statements a piece of work runs: their texts
// (traced on the connection) and the plans it makes for them.
#include "core/db/Database.h"

#include <QStringList>

#include <functional>

namespace lc::test {

// The statements a SQLite connection runs while `run` runs, each once, as
// written (parameters unbound).
QStringList sqliteStatementsRun(db::Database& db, const std::function<void()>& run);

// The steps of SQLite's plan for `sql` ("SEARCH t USING INDEX ..."), its
// parameters left unbound.
QStringList sqlitePlan(db::Database& db, const QString& sql);

// The plan steps of `statements` that read one of `tables` whole ("SCAN"
// of the table or of an alias it has in the statement) or build a Bloom
// filter over it, each with its statement's start; empty when every
// statement that names one of the tables seeks it.
QStringList sqliteWholeTableReads(db::Database& db, const QStringList& statements, const QStringList& tables);

} // namespace lc::test
