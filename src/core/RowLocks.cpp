#include "core/RowLocks.h"

#include "core/db/Database.h"

#include <utility>
#include <stdexcept>

namespace lc {

void lockRowsByCode(db::Database& db, const QString& table, QStringList codes)
{
    lockRowsByCode(db, table, std::move(codes), QString(), {});
}

namespace {

// Locks the rows of the codes codeAt(0..count-1) (each view valid until
// the next call), handing them to `row` when it and `column` are given.
void lockCodes(db::Database& db, const QString& table, qsizetype count,
               const std::function<QStringView(qsizetype)>& codeAt, const QString& column,
               const std::function<void(const QString& code, const QVariant& value)>& row)
{
    if (db.transactionDepth() == 0)
        throw std::logic_error("lockRowsByCode must run inside the caller's transaction");
    if (db.dialect().lockClause().isEmpty())
        return; // the write transaction holds the whole database
    const QString checkedTable = db::Dialect::checkedIdentifier(table);
    const QString also = column.isEmpty() ? QString() : u',' + db::Dialect::checkedIdentifier(column);
    // One statement whatever the count, the codes as one array (one
    // parameter, planned once rather than a list of values), locked in byte
    // order of the UTF-8 text ("C" collation) whatever collation the
    // database has: every station locks in the same order. A code twice in
    // the array still locks its row once; an empty one is left out.
    db::ColumnArrays array(db, 1);
    for (qsizetype i = 0; i < count; ++i) {
        const QStringView code = codeAt(i);
        if (code.isEmpty())
            continue;
        const db::CellValue cell = db::CellValue::ofText(code); // bound as the text itself, without a QVariant
        array.add(&cell, 1, nullptr);
    }
    if (array.rows() == 0)
        return;
    const QString locking =
        QStringLiteral("select BM%1 from %2 where BM=any(cast(? as text[])) order by BM collate \"C\"").arg(also, checkedTable)
        + db.dialect().lockClause();
    if (!row || also.isEmpty()) {
        // Nobody reads the rows: they stay on the server, counted, locked
        // in the same order.
        db.lockRows(QStringLiteral("select count(*) from (") + locking + QStringLiteral(") l"), array.params());
        return;
    }
    db.lockRows(locking, array.params(), [row](const db::PgRow& r) { row(r.value(0).toString(), r.value(1)); });
}

} // namespace

void lockRowsByCode(db::Database& db, const QString& table, QStringList codes, const QString& column,
                    const std::function<void(const QString& code, const QVariant& value)>& row)
{
    lockCodes(
        db, table, codes.size(), [&codes](qsizetype i) { return QStringView(codes.at(i)); }, column, row);
}

void lockRowsByCode(db::Database& db, const QString& table, qsizetype count,
                    const std::function<QStringView(qsizetype i)>& codeAt)
{
    lockCodes(db, table, count, codeAt, QString(), {});
}

} // namespace lc
