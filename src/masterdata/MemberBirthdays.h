#pragma once
// The members whose birthday falls on a day, for the main window's
// status-bar notice (the keys and texts are core/Dates.h's).

#include <QDate>
#include <QString>

namespace lc {

namespace db {
class Database;
}

// Members (DWLX = 3) whose birthday falls on `day`. 0 for an invalid day.
// Database errors pass to the caller.
qint64 countMemberBirthdays(db::Database& db, const QDate& day);

// The notice for the members whose birthday falls daysAhead days after today.
QString memberBirthdayNotice(db::Database& db, const QDate& today, int daysAhead);

} // namespace lc
