/*
 * Asks the database for its current time, turns the answer into a date-time, and writes dates as
 * eight-digit text. The login state keeps the last date read, so todayText costs no query but
 * shows that same date until getServerDateTime runs again.
 */
#include "core/ServerClock.h"

#include "core/LoginState.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"

namespace lc {

QDateTime getServerDateTime(db::Database& db, LoginState& state)
{
    const QDateTime now = readServerDateTime(db);
    // Reached only after a valid read, since readServerDateTime throws otherwise; a failure
    // therefore leaves the earlier date in place.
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
    if (!date.isValid())
        return {};
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);
    // Outside these years the four-digit arithmetic below would not hold, for example year / 1000
    // reaching 10.
    if (year < 1 || year > 9999)
        return date.toString(QStringLiteral("yyyyMMdd"));
    // The digits written directly (it is asked at every save): the same
    // text as the format gives.
    const char16_t digits[8] = {char16_t(u'0' + year / 1000),     char16_t(u'0' + year / 100 % 10),
                                char16_t(u'0' + year / 10 % 10),  char16_t(u'0' + year % 10),
                                char16_t(u'0' + month / 10),      char16_t(u'0' + month % 10),
                                char16_t(u'0' + day / 10),        char16_t(u'0' + day % 10)};
    return QString(reinterpret_cast<const QChar*>(digits), 8);
}

} // namespace lc
