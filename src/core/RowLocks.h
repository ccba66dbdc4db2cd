#pragma once

#include <QString>
#include <QVariant>
#include <QStringList>

#include <functional>

namespace lc {

namespace db {
class Database;
}

// Row locks taken in one order by every station, so that two transactions
// that need the same rows wait for each other instead of deadlocking.
//
// Locks the rows of a code table (BM_WLDW, BM_SP: the key column BM) with
// the given codes (duplicates and empty codes ignored) in ascending byte
// order of the codes. Inside the caller's transaction (std::logic_error
// otherwise); a no-op on SQLite, whose write transaction (begun immediate)
// already excludes other writers. `table` comes from a fixed list.
void lockRowsByCode(db::Database& db, const QString& table, QStringList codes);
// The same, handing each locked row's code and the value of its `column`
// (null when NULL) to `row` once the locks ran, which while a HeldWrites
// holds is with the next statement (Database::lockRows): never on SQLite,
// so what `row` learns may only save the caller a read.
void lockRowsByCode(db::Database& db, const QString& table, QStringList codes, const QString& column,
                    const std::function<void(const QString& code, const QVariant& value)>& row);
// The same for `count` codes read one at a time, each where it lies
// (codeAt(i): a view valid until the next call), without a list of them.
void lockRowsByCode(db::Database& db, const QString& table, qsizetype count,
                    const std::function<QStringView(qsizetype i)>& codeAt);

} // namespace lc
