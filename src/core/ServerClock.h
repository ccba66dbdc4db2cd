#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace lc {

struct LoginState;
namespace db {
class Database;
}

// The database server's clock: bills and logs are dated by it, not by the
// station's. Returns the server's local date-time to the second and sets
// state.serverToday to its date. Database errors pass to the caller.
QDateTime getServerDateTime(db::Database& db, LoginState& state);
// The same without a login state to refresh.
QDateTime readServerDateTime(db::Database& db);

// state.serverToday as "yyyyMMdd" (empty while it is not known).
QString todayText(const LoginState& state);

// A date as "yyyyMMdd" (empty for an invalid date).
QString dateText(const QDate& date);

} // namespace lc
