/*
 * Looks up goods by code or initials, and then steps through the lines of a bill to find the
 * chosen code.
 */
#include "masterdata/GoodsSearch.h"

#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "core/db/Dialect.h"

namespace lc {

void findGoodsForSearch(db::Database& db, RecordSet& matches, const QString& text, bool byCodeOnly)
{
    if (byCodeOnly) {
        matches.open(db, QStringLiteral("select * from BM_SP where BM=? order by LB,BM"), {text});
        return;
    }
    matches.open(db,
                 QStringLiteral("select * from BM_SP where BM=? or ") + db.dialect().likeCi(QStringLiteral("JP"))
                     + QStringLiteral(" order by LB,BM"),
                 {text, db::Dialect::likePattern(text)});
}

int nextLineWithGoods(const RecordSet& lines, const QString& code, bool fromStart)
{
    if (!lines.isOpen() || code.isEmpty())
        return -1;
    const int start = fromStart || lines.currentRow() < 0 ? 0 : lines.currentRow() + 1;
    for (int row = start; row < lines.rowCount(); ++row) {
        if (lines.row(row).text(QStringLiteral("SPBM")) == code)
            return row;
    }
    return -1;
}

} // namespace lc
