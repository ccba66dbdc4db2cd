#pragma once

#include <QString>
#include <exception>
#include <stdexcept>

namespace lc::db {

// The program's words for a failure of the system under it that a database
// or its driver reports in its own (English) text: the server not running
// or not reachable, the connection cut, a full disk, a disk that cannot be
// read or written, memory run out, a value its column cannot hold, a
// table's check; a database file that is none, is damaged, cannot be opened
// or lacks a table (naming `file`, the database file, when given); a row
// refused by a unique key (naming the table, from the text or `sql`, and the
// key). The text as given when none of these. A text it replaces is written
// to the log (qWarning) with `sql`.
QString systemFailureText(const QString& text, const QString& code = {}, const QString& sql = {},
                          const QString& file = {});

// A failed database operation. message() is what windows show after
// "...失败！原因：": the database's own text, or the program's words for a
// failure of the system under it (systemFailureText); serverText() is the
// text as the database gave it; sql() is the statement (with placeholders
// only, never bound values) for the developer; code() the server's error
// code where it gives one (PostgreSQL's SQLSTATE, "40P01"); `file` the
// database file of a SQLite connection, for the words that name it.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& message, const QString& sql = {}, const QString& code = {},
                     const QString& file = {})
        : DbError(Shown{}, systemFailureText(message, code, sql, file), message, sql, code)
    {
    }
    const QString& message() const { return m_message; }
    const QString& serverText() const { return m_server; }
    const QString& sql() const { return m_sql; }
    const QString& code() const { return m_code; }

    // Another transaction held what this one needed and the server gave up
    // on this one (a deadlock, a serialization failure): the transaction is
    // rolled back and may be run again as a whole.
    bool isLockConflict() const
    {
        return m_code == QLatin1String("40P01") || m_code == QLatin1String("40001")
               || m_server.contains(QLatin1String("deadlock detected"), Qt::CaseInsensitive)
               || m_server.contains(QLatin1String("could not serialize access"), Qt::CaseInsensitive);
    }
    // A unique key refused a row (PostgreSQL 23505, SQLite's UNIQUE or
    // PRIMARY KEY constraint).
    bool isUniqueViolation() const
    {
        return m_code == QLatin1String("23505")
               || m_server.contains(QLatin1String("duplicate key value"), Qt::CaseInsensitive)
               || m_server.contains(QLatin1String("UNIQUE constraint failed"), Qt::CaseInsensitive);
    }

private:
    struct Shown {};
    DbError(Shown, const QString& shown, const QString& server, const QString& sql, const QString& code)
        : std::runtime_error(shown.toStdString()), m_message(shown), m_server(server), m_sql(sql), m_code(code)
    {
    }
    QString m_message;
    QString m_server;
    QString m_sql;
    QString m_code;
};

// The text to show for any failure caught as std::exception: a DbError's
// message(); memory run out (std::bad_alloc, std::length_error) and the
// failures systemFailureText knows (a full disk, a disk that cannot be
// written) in the program's words, the original to the log; else what()
// (the program's own exceptions carry their Chinese text). Windows and
// services show a caught exception through this, never what() itself.
QString failureText(const std::exception& e);

} // namespace lc::db
