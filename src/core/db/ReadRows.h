#pragma once
// Reads that hand each row's values by position, on either kind.
#include "core/db/Database.h"

#include <functional>

namespace lc::db {

// A value of the current row by its position in the select list.
using ValueAt = std::function<QVariant(int)>;

// Runs a read and hands each row's values by position to `row` (false
// stops) through each kind's own library (Database::readSqlite,
// Database::readPostgres: no record of the result built for every run, as
// Qt's driver does), else through Qt SQL.
void readRows(Database& db, const QString& sql, const Params& params, const std::function<bool(const ValueAt&)>& row);

// PostgreSQL: while one lives, the statements this thread runs on `db`
// through libpq outside a transaction let the server reuse its plans
// (plan_cache_mode auto for each of them, set and restored in the same
// round trip), as a bill's transactions do. For look-ups by key, whose plan
// does not depend on the values: the connection otherwise plans every run
// anew, which its list searches need. Nothing on SQLite.
class ReusedPlans {
public:
    explicit ReusedPlans(const Database& db);
    ~ReusedPlans();
    ReusedPlans(const ReusedPlans&) = delete;
    ReusedPlans& operator=(const ReusedPlans&) = delete;

private:
    const Database* m_previous;
};

} // namespace lc::db
