#pragma once
// A number for what Database::columns() and Database::column() answer.

#include <QtGlobal>

namespace lc::db {

// Grows whenever any connection forgets its schema look-ups
// (Database::clearSchemaCache: on open and close, after every schema change
// made through the connection, a rolled-back transaction, a statement cache
// cleared). What was made of a connection's column look-ups while it stayed
// the same is what the same look-ups would make again.
quint64 schemaLookupGeneration();

} // namespace lc::db
