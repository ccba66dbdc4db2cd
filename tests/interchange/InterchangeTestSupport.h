#pragma once

// What the interchange tests share: a logged-in state, a settings file, the
// catalogue rows of a set with only some tables ticked, and row counts.
#include "core/LoginState.h"
#include "core/db/Database.h"
#include "core/db/Dialect.h"
#include "interchange/ExchangeFiles.h"
#include "support/TestHelpers.h"

#include <QDate>
#include <QStringList>

namespace lc::test {

// The catalogue rows of a page, only `ticked` ticked (the rest left out).
inline QList<interchange::CatalogueRow> tickedRows(db::Database& set, bool business, const QStringList& ticked)
{
    QList<interchange::CatalogueRow> out;
    for (interchange::CatalogueRow r : interchange::ExchangeCatalogue(set).rows(business)) {
        if (!ticked.contains(r.tableName))
            continue;
        r.ticked = true;
        out << r;
    }
    return out;
}

inline int rowCount(db::Database& db, const QString& table, const QString& where = {}, const db::Params& params = {})
{
    return db.scalar(QStringLiteral("select count(*) from ") + db::Dialect::checkedIdentifier(table) + where, params)
        .toInt();
}

inline QStringList column(db::Database& db, const QString& sql, const db::Params& params = {})
{
    QStringList out;
    db::Query q = db.query(sql, params);
    while (q.next())
        out << q.value(0).toString().trimmed();
    return out;
}

// An approved (or not) sales bill with `lines` lines.
inline void addSale(db::Database& db, const QString& id, const QDateTime& when, bool approved, int lines = 2)
{
    db.insertRow(QStringLiteral("XSD_ZB"), {{QStringLiteral("ID"), id},
                                            {QStringLiteral("RQ"), when},
                                            {QStringLiteral("SH"), approved ? QStringLiteral("T") : QStringLiteral("F")},
                                            {QStringLiteral("DWBM"), QStringLiteral("C01")}});
    for (int i = 1; i <= lines; ++i)
        db.insertRow(QStringLiteral("XSD_MX"), {{QStringLiteral("ID"), id},
                                                {QStringLiteral("XH"), i},
                                                {QStringLiteral("SPBM"), QStringLiteral("G1")},
                                                {QStringLiteral("SL"), 1}});
}

// A price-adjustment bill with one line.
inline void addPriceBill(db::Database& db, const QString& id, const QDate& day, const QString& remark)
{
    db.insertRow(QStringLiteral("TJD_ZB"), {{QStringLiteral("ID"), id},
                                            {QStringLiteral("RQ"), QDateTime(day, QTime(10, 30))},
                                            {QStringLiteral("SH"), QStringLiteral("T")},
                                            {QStringLiteral("BZ"), remark}});
    db.insertRow(QStringLiteral("TJD_MX"),
                 {{QStringLiteral("ID"), id}, {QStringLiteral("XH"), 1}, {QStringLiteral("SPBM"), QStringLiteral("G1")}});
}

} // namespace lc::test
