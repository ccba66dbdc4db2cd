#include "core/ServerClock.h"

#include "core/LoginState.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"

namespace lc {

QDateTime getServerDateTime(db::Database& db, LoginState& state)
{
    const QDateTime now = readServerDateTime(db);
    state.serverToday = now.date();
    return now;
}

QDateTime readServerDateTime(db::Database& db)
{
    const QString sql = QStringLiteral("select ") + db.dialect().now();
    const QDateTime now = db::parseStoredDateTime(db.scalar(sql));
    if (!now.isValid())
        throw db::DbError(QStringLiteral("无法读取数据库服务器的时间！"), sql);
    return now;
}

QString todayText(const LoginState& state)
{
    return dateText(state.serverToday);
}

QString dateText(const QDate& date)
{
    return date.isValid() ? date.toString(QStringLiteral("yyyyMMdd")) : QString();
}

} // namespace lc
