#pragma once
// PostgreSQL's rows and results read through libpq (PgRow, PgResultView),
// and what a statement that met a lost connection says.
#include "core/db/Database.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

class QSqlDriver;
class QSqlQuery;
class QSqlResult;

namespace lc::db {

// What a statement that met a lost connection says: "数据库连接已断开，请稍后重试！".
QString lostConnectionMessage();
// The error such a statement throws: the program's words, the statement and
// the server's code; the server's or client library's text goes to the log.
DbError lostConnectionError(const DbError& e);

// A libpq result (PGresult*, taken) served to QSqlQuery, so that Query reads
// it as it reads one of Qt's driver.
QSqlResult* newPgResult(const QSqlDriver* driver, void* result);

// Whether a text only reads (a select without effects), so that running it
// again on a reopened connection changes nothing.
bool isPlainRead(const QString& sql);

// The whole result of a query that ran through libpq (Database::query with
// values on PostgreSQL), for readers that take common values straight from
// their texts (RecordSet) instead of one QVariant each.
class PgResultView {
public:
    // Nothing when the query did not run through libpq.
    static std::optional<PgResultView> of(const QSqlQuery& q);

    // What a column's values are read as (PgRow::value): a text, numeric's
    // exact text, a whole number of up to 32 bits, or anything else.
    enum class Kind { Text, Numeric, Int32, Other };
    Kind kind(int column) const;
    int rowCount() const;
    bool isNull(int row, int column) const;
    // The value's text as the server sent it (UTF-8) and its length in bytes.
    const char* text(int row, int column) const;
    int length(int row, int column) const;
    // The value as PgRow::value gives it.
    QVariant value(int row, int column) const;

private:
    explicit PgResultView(const void* result) : m_result(result) {}
    const void* m_result; // PGresult*
};

} // namespace lc::db
