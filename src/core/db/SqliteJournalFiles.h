#pragma once

namespace lc::db {

// SQLite keeps a statement's journal in memory up to a size set once for the
// process and then writes it to a temporary file. Sets that size and makes
// the temporary files take a write of any length (see the .cpp). Called
// before the library's first connection; later calls do nothing.
void setUpSqliteJournals();

} // namespace lc::db
