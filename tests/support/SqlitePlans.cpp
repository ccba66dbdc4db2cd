/*
 * Lets a test capture the SQL a piece of work runs and check that SQLite seeks the tables it
 * names. Statements are traced on the live connection, then each one is planned again on its own
 * and its plan steps are searched for full scans. All of it works on the raw SQLite handle beneath
 * the Qt connection.
 */
#include "support/SqlitePlans.h"

#include <QRegularExpression>
#include <QSqlDriver>

#include <sqlite3.h>

namespace lc::test {

namespace {

sqlite3* sqliteOf(db::Database& db)
{
    const QVariant handle = db.qt().driver()->handle();
    // The variant stores the sqlite3 pointer itself, so constData is the address of that pointer
    // and needs one dereference.
    return *static_cast<sqlite3* const*>(handle.constData());
}

} // namespace

QStringList sqliteStatementsRun(db::Database& db, const std::function<void()>& run)
{
    sqlite3* sqlite = sqliteOf(db);
    QStringList seen;
    sqlite3_trace_v2(
        sqlite, SQLITE_TRACE_STMT,
        [](unsigned, void* list, void* statement, void*) {
            if (const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement)))
                static_cast<QStringList*>(list)->append(QString::fromUtf8(sql));
            return 0;
        },
        &seen);
    // The trace callback holds the address of the local list, so it must be removed before an
    // exception leaves, or later statements would write to a dead object.
    try {
        run();
    } catch (...) {
        sqlite3_trace_v2(sqlite, 0, nullptr, nullptr);
        throw;
    }
    sqlite3_trace_v2(sqlite, 0, nullptr, nullptr);
    seen.removeDuplicates();
    return seen;
}

QStringList sqlitePlan(db::Database& db, const QString& sql)
{
    QStringList steps;
    sqlite3_stmt* statement = nullptr;
    const QByteArray text = (QStringLiteral("explain query plan ") + sql).toUtf8();
    // Only the explain statement is stepped, so sql itself never runs and changes no data.
    if (sqlite3_prepare_v2(sqliteOf(db), text.constData(), int(text.size()), &statement, nullptr) != SQLITE_OK)
        return {QStringLiteral("(cannot plan: %1)").arg(QString::fromUtf8(sqlite3_errmsg(sqliteOf(db))))};
    // Column 3 of a query plan row is its readable detail text.
    while (sqlite3_step(statement) == SQLITE_ROW)
        steps << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 3)));
    sqlite3_finalize(statement);
    return steps;
}

QStringList sqliteWholeTableReads(db::Database& db, const QStringList& statements, const QStringList& tables)
{
    QStringList faults;
    for (const QString& sql : statements) {
        QStringList names;
        for (const QString& table : tables) {
            if (!sql.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(table),
                                                 QRegularExpression::CaseInsensitiveOption)))
                continue;
            names << table;
            // Takes the word after the table as a possible alias: "BM_SP s" and "BM_SP as s" both
            // give s. "BM_SP where" also gives where, which does no harm unless a scan step bears
            // that name.
            const QRegularExpression aliasOf(QStringLiteral("\\b%1\\s+(?:as\\s+)?(\\w+)").arg(table),
                                             QRegularExpression::CaseInsensitiveOption);
            for (auto m = aliasOf.globalMatch(sql); m.hasNext();)
                names << m.next().captured(1);
        }
        if (names.isEmpty())
            continue;
        for (const QString& step : sqlitePlan(db, sql)) {
            const QString name = step.section(u' ', 1, 1);
            // "SCAN s" counts when s is among the names, while a SEARCH step passes. A statement
            // that cannot be planned counts as a fault, so it does not pass unnoticed.
            const bool whole = step.startsWith(QStringLiteral("BLOOM FILTER ON "))
                               || (step.startsWith(QStringLiteral("SCAN ")) && names.contains(name, Qt::CaseInsensitive))
                               || step.startsWith(QStringLiteral("(cannot plan"));
            if (whole)
                faults << step + QStringLiteral("  in  ") + sql.left(200);
        }
    }
    return faults;
}

} // namespace lc::test
