#pragma once
// PostgreSQL statements run through libpq on the connection Qt's driver
// opened (Database::readPostgres and the writes of Database::write/exec).
#include "core/db/Database.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

class QSqlQuery;

namespace lc::db {

// What a statement that met a lost connection says: "数据库连接已断开，请稍后重试！".
QString lostConnectionMessage();
// The error such a statement throws: the program's words, the statement and
// the server's code; the server's or client library's text goes to the log.
DbError lostConnectionError(const DbError& e);

struct Database::PgNative {
    void* conn = nullptr;              // PGconn* of the open connection (Qt's; not closed here)
    QHash<QString, QByteArray> names;  // statement text -> the name it is prepared under
    QList<QByteArray> stale;           // prepared names to deallocate once the connection is idle
    quint64 counter = 0;               // names are "lc_pq_<n>", never reused on a connection
    // Writes held by HeldWrites until the next statement is sent.
    struct Held {
        QString sql;
        QByteArray name;              // prepared name; empty: `text` sent without values
        QByteArray text;
        std::vector<QByteArray> values;
        std::vector<char> nulls;
        // Database::execExpecting: the rows the write must change, and the
        // failure's text for the rows it changed.
        int expectedRows = -1;
        Database::Shortfall shortfall;
        // Database::lockRows: where the lock's rows go once it ran.
        std::function<void(const PgRow&)> rows;
        // Gone to the server ahead of its round trip (sendEarly); its
        // answer is read with the round trip's.
        bool sent = false;
    };
    std::vector<Held> held;
    // Reads to go in the round trip of the next statement, after it
    // (Database::readAhead), and then their results, in order, until the
    // same reads run (PGresult*).
    std::vector<Held> ahead;
    struct Fetched {
        Held read;
        void* result;
    };
    std::vector<Fetched> fetched;
    ~PgNative();

    // HeldWrites: keeps a write of `db` to go with the next statement
    // (true), or false when it must run now; sends what is held alone
    // (throwing the first held write's failure); drops it (a rollback).
    // `lock`: a select run only for the rows it locks (Database::lockRows).
    static bool hold(Database& db, const QString& sql, const Params& params, bool prebound, bool lock = false);
    static void send(Database& db);
    // Puts what is held on the wire now, in the pipeline of the round trip
    // to come: the server runs it while the caller goes on, and its answers
    // (a failure too) are read and reported with that round trip, as though
    // sent with it. The connection stays in pipeline mode until then.
    static void sendEarly(Database& db);
    // Reads and drops the answers of what sendEarly sent (a rollback
    // follows), and leaves pipeline mode.
    static void finishSent(Database& db);
    // Queues one held statement on `conn` (PGconn*, in pipeline mode).
    static bool sendHeld(void* conn, const Held& h, std::vector<const char*>& values);
    // Keeps the prepared statement `sql` with its values in `held`, to be
    // sent later; false when the text is not prepared yet or a value takes
    // Qt's path (a NUL character is thrown).
    static bool keep(Database& db, const QString& sql, const Params& params, bool prebound, Held& held);
    // Drops what is held (a rollback): from the held `savepoint` on when it
    // is held and not sent early (true: it never reached the server, nor
    // did anything after it), else all of it (false; what was sent early
    // has its answers read and dropped).
    static bool drop(Database& db, const QString& savepoint = {});
    // The result read ahead for the statement `sql` with these values, if
    // it is the next one waiting (taken: the caller clears it); otherwise
    // null, and whatever was read ahead is forgotten, since another
    // statement runs first.
    static void* takeFetched(Database& db, const QString& sql, int count, const char* const* values);
    static void forgetFetched(Database& db);
    // Whether the server's transaction has failed (a statement refused and
    // not rolled back to a savepoint): its commit would roll it back.
    static bool failedTransaction(const Database& db);
    // The rows a write checked by the server changed (execExpecting), from
    // the error it failed with; none for any other error.
    static std::optional<int> shortfallOf(const QString& error);
    // The transaction committed while writes are held goes in their round
    // trip (true), its failure thrown as a held write's. False when nothing
    // is held or `sql` is not the commit (the caller runs it).
    static bool sendWithHeld(Database& db, const QString& sql, const Params& params);
    // The held writes, then the prepared statement `name` (none when null)
    // and the reads ahead after it, in one pipeline on `conn` (PGconn*): the
    // statement's result (PGresult*); the first failed held write is thrown.
    static void* sendWith(Database& db, void* conn, const char* name, int count, const char* const* values);
};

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
