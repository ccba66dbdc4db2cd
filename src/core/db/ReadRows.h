#pragma once
// Reads that hand each row's values by position, on either kind.
#include "core/db/Database.h"

#include <functional>

namespace lc::db {

// A value of the current row by its position in the select list.
using ValueAt = std::function<QVariant(int)>;

// Runs a read and hands each row's values by position to `row` (false
// stops): on SQLite through the library's own calls (Database::readSqlite:
// no record of the result built for every run, as Qt's driver does), else
// through Qt SQL.
void readRows(Database& db, const QString& sql, const Params& params, const std::function<bool(const ValueAt&)>& row);

} // namespace lc::db
