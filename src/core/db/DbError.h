#pragma once

#include <QString>
#include <stdexcept>

namespace lc::db {

// A failed database operation. message() is the database's own error text,
// the part that windows show after "...失败！原因："; sql() is the statement
// (with placeholders only, never bound values) for the developer; code() the
// server's error code where it gives one (PostgreSQL's SQLSTATE, "40P01").
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& message, const QString& sql = {}, const QString& code = {})
        : std::runtime_error(message.toStdString()), m_message(message), m_sql(sql), m_code(code)
    {
    }
    const QString& message() const { return m_message; }
    const QString& sql() const { return m_sql; }
    const QString& code() const { return m_code; }

    // Another transaction held what this one needed and the server gave up
    // on this one (a deadlock, a serialization failure): the transaction is
    // rolled back and may be run again as a whole.
    bool isLockConflict() const
    {
        return m_code == QLatin1String("40P01") || m_code == QLatin1String("40001")
               || m_message.contains(QLatin1String("deadlock detected"), Qt::CaseInsensitive)
               || m_message.contains(QLatin1String("could not serialize access"), Qt::CaseInsensitive);
    }
    // A unique key refused a row (PostgreSQL 23505, SQLite's UNIQUE or
    // PRIMARY KEY constraint).
    bool isUniqueViolation() const
    {
        return m_code == QLatin1String("23505")
               || m_message.contains(QLatin1String("duplicate key value"), Qt::CaseInsensitive)
               || m_message.contains(QLatin1String("UNIQUE constraint failed"), Qt::CaseInsensitive);
    }

private:
    QString m_message;
    QString m_sql;
    QString m_code;
};

} // namespace lc::db
