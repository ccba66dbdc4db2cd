#include "masterdata/MemberBirthdays.h"

#include "core/Dates.h"
#include "core/db/Database.h"

namespace lc {

qint64 countMemberBirthdays(db::Database& db, const QDate& day)
{
    const BirthdayKeys keys = birthdayKeys(day);
    if (keys.solar.isEmpty())
        return 0;
    // Outside the lunar tables only the solar birthday can match: an empty
    // lunar key would turn its pattern into "%" and count every member.
    QString sql = QStringLiteral("select count(*) from BM_WLDW where DWLX=3 and (SR like ?");
    db::Params params{QVariant(QStringLiteral("%") + keys.solar)};
    if (!keys.lunar.isEmpty()) {
        sql += QStringLiteral(" or SR like ?");
        params << QVariant(QStringLiteral("%") + keys.lunar);
    }
    sql += QLatin1Char(')');
    return db.scalar(sql, params).toLongLong();
}

QString memberBirthdayNotice(db::Database& db, const QDate& today, int daysAhead)
{
    const qint64 count = today.isValid() ? countMemberBirthdays(db, today.addDays(daysAhead)) : 0;
    return birthdayNoticeText(daysAhead, count);
}

} // namespace lc
