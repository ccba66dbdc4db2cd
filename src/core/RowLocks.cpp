#include "core/RowLocks.h"

#include "core/db/Database.h"

#include <algorithm>
#include <stdexcept>

namespace lc {

void lockRowsByCode(db::Database& db, const QString& table, QStringList codes)
{
    if (db.transactionDepth() == 0)
        throw std::logic_error("lockRowsByCode must run inside the caller's transaction");
    if (db.kind() != db::DbKind::PostgreSQL)
        return;
    const QString checkedTable = db::Dialect::checkedIdentifier(table);
    codes.removeAll(QString());
    codes.removeDuplicates();
    // Byte order of the UTF-8 text on both sides ("C" collation), whatever
    // collation the database has: every station locks in the same order,
    // within a chunk (the rows are sorted before they are locked) and across
    // chunks.
    std::sort(codes.begin(), codes.end(), [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    constexpr int kChunk = 200;
    for (int from = 0; from < codes.size(); from += kChunk) {
        const QStringList chunk = codes.mid(from, kChunk);
        QStringList marks;
        db::Params params;
        for (const QString& code : chunk) {
            marks << QStringLiteral("?");
            params << code;
        }
        db.query(QStringLiteral("select BM from %1 where BM in (%2) order by BM collate \"C\" for update")
                     .arg(checkedTable, marks.join(u',')),
                 params);
    }
}

} // namespace lc
