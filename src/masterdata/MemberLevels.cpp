/*
 * Sorting by ZK downwards puts the wanted level in the first row, and an empty BM_HYJB falls
 * through to the fixed terms.
 */
#include "masterdata/MemberLevels.h"

#include "core/db/Database.h"

namespace lc {

MemberLevel getDefaultMemberLevel(db::Database& db, const QString& currentCode)
{
    db::Query q = db.query(QStringLiteral("select BM,JG,ZK from BM_HYJB order by ZK desc,BM") + db.dialect().limit(1));
    if (q.next())
        return {q.text(QStringLiteral("BM")), q.text(QStringLiteral("JG")), q.decimal(QStringLiteral("ZK"))};
    return {currentCode, QStringLiteral("零售价"), Decimal(100)};
}

} // namespace lc
