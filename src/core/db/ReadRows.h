#pragma once
// Reads that hand each row's values by position, on either kind.
#include "core/db/Database.h"

#include <functional>

namespace lc::db {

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

// PostgreSQL: while one lives inside a transaction, the writes run on `db`
// (exec and the bulk inserter; `begin` too, as the transaction's first
// statement) are held instead of sent, and go in one round trip (libpq's
// pipeline) with the next statement that is sent: the caller reads none of
// their answers (exec returns 0 for them). A held write that fails is
// reported by that next statement as it would have been reported by itself
// (its server message, code and text); what followed it in the round trip
// did not run, and the transaction rolls back as after any failed
// statement. Held writes are never sent after the transaction rolled back.
// Nothing on SQLite.
class HeldWrites {
public:
    explicit HeldWrites(Database& db);
    ~HeldWrites(); // stops holding; what is held goes with the next statement
    HeldWrites(const HeldWrites&) = delete;
    HeldWrites& operator=(const HeldWrites&) = delete;
    // Stops holding now.
    void end();
    // Sends what is held and throws the first held write's failure: for a
    // failure of the caller's own (a refusal, a value the client refused)
    // raised while writes were held, so that a server's refusal of an
    // earlier write is still reported first. Nothing when nothing is held.
    void settle();
    // Whether one holds the writes run on `db` now.
    static bool holding(const Database& db);
    // PostgreSQL: what `db` holds goes to the server now, without waiting:
    // the server runs it while the caller goes on, and its answers, a
    // failure too, come with the next statement as though sent with it.
    static void sendNow(Database& db);

private:
    Database& m_db;
    const Database* m_previous;
    bool m_active = false;
};

} // namespace lc::db
