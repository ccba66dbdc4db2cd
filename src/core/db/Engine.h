#pragma once
// The seam between Database and the kind of database under it: an engine
// per kind (SqliteEngine, PgEngine) holds the connection's native path and
// answers what Database does differently per kind. Internal to core/db.
#include "core/db/Database.h"

#include <QDateTime>
#include <QSqlError>

#include <memory>
#include <optional>

namespace lc::db {

class Engine {
public:
    explicit Engine(Database& db) : m_db(db) {}
    virtual ~Engine() = default;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine of the connection's kind.
    static std::unique_ptr<Engine> create(Database& db);

    // --- the connection ------------------------------------------------------
    // Adds Qt's connection (Database::m_connectionName) for the ConnectionSpec, opens
    // it and sets the session up; on a failure none is left and DbError is
    // thrown.
    virtual void open(int timeoutSeconds) = 0;
    // Forgets the native statements: before the connection closes or after
    // it was lost (`connectionGone`: they are gone with it), else because
    // the schema changed or the statement cache is cleared.
    virtual void forgetStatements(bool connectionGone) = 0;
    // After the statement cache was cleared on an open connection.
    virtual void statementCacheCleared() {}
    // The native statements kept (Database::cachedStatementCount).
    virtual int keptStatementCount() const = 0;

    // --- values and statements --------------------------------------------------
    // A decimal, already rounded, as a statement binds it.
    virtual QVariant boundDecimal(const Decimal& d) const = 0;
    // Whether Qt's path prepares and keeps a statement without values too.
    virtual bool preparesWithoutValues(const QString& sql) const = 0;
    // Whether Qt's statements dropped inside a transaction are kept until it
    // ends (a failed transaction refuses to deallocate them).
    virtual bool keepsDroppedStatements() const { return false; }
    // A statement run through the native library with its result for Qt's
    // reader; nullopt when it takes Qt's path, before which whatever the
    // engine holds goes to the server (sendHeld).
    virtual std::optional<Query> query(const QString& sql, const Params& params, bool prebound);
    // A write through the native library: the rows it changed; nullopt when
    // it takes Qt's path.
    virtual std::optional<int> write(const QString& sql, const Params& params, bool prebound) = 0;
    // The same with the values as views, each rounded to its column's scale
    // (`scales`, -1: none; null: none for any); nullopt: the caller runs the
    // values as variants.
    virtual std::optional<int> write(const QString& sql, const CellValue* values, qsizetype count, const int* scales);
    // Database::readSqlite, Database::readPostgres: false when the engine is
    // not of that kind or cannot run it now.
    virtual bool readSqlite(const QString& sql, const Params& params, const std::function<bool(const SqliteRow&)>& row,
                            const std::function<void(const SqliteRow&)>& noRows);
    virtual bool readPostgres(const QString& sql, const Params& params, const std::function<bool(const PgRow&)>& row);
    virtual std::optional<ChangeMark> changeMark() { return std::nullopt; }
    // Database::followIdentity: by default the identity
    // follows the rows by itself.
    virtual void followIdentity(const QString&, const QString&) {}

    // --- held writes (none unless the engine holds them) --------------------------
    // Whether HeldWrites holds on this connection.
    virtual bool holdsWrites() const { return false; }
    // Keeps a write to go with the next statement (true), else false: it
    // runs now. `lock`: a select run only for its row locks.
    virtual bool hold(const QString& sql, const Params& params, bool prebound, bool lock = false);
    // The same for a write whose parameters are `arrays`' foldedParams(),
    // prebound, without them made first.
    virtual bool holdFolded(const QString& sql, const ColumnArrays& arrays);
    // Runs a commit in the round trip of what is held (true), else false.
    virtual bool commitWithHeld(const QString& sql, const Params& params);
    // Sends what is held now (the first held failure thrown).
    virtual void sendHeld() {}
    // Puts what is held on the wire without waiting for its answers
    // (nothing unless serverRunsBeside()).
    virtual void sendEarly() {}
    // Whether the server can work while this thread does (a server process
    // of its own that is not held to this thread's one CPU).
    virtual bool serverRunsBeside() { return false; }
    virtual void readAhead(const QList<Database::Read>& reads);
    // Database::lockRows (`lock`) or Database::execReturning held (true),
    // else false: the caller runs it.
    virtual bool holdWithRows(const QString& sql, const Params& params, const std::function<void(const PgRow&)>& rows,
                              bool lock);
    // Database::execExpecting: by default the write runs and its count is
    // compared.
    virtual void execExpecting(const QString& sql, const Params& params, int rows, const Database::Shortfall& shortfall);

    // --- transactions ----------------------------------------------------------
    // The text that begins the outermost transaction.
    virtual QString beginText() const = 0;
    // Whether the server's transaction has failed (its commit would roll back).
    virtual bool failedTransaction() const { return false; }
    // At a rollback: drops what is held; true when the savepoint `savepoint`
    // (empty: the outermost transaction) never reached the server, nor did
    // anything after it.
    virtual bool dropHeld(const QString& savepoint);

    // --- schema --------------------------------------------------------------
    // The columns of a real table: by lower-case name (SQLite also by the
    // declared spelling), and their names in order. Nothing for no table.
    virtual void readColumns(const QString& table, QHash<QString, ColumnInfo>& map, QStringList& order) = 0;
    // Whether bulk inserts go as column arrays (BulkInserter, ColumnArrays),
    // and the element type a column's array is cast to there (empty: the
    // column has no array form).
    virtual bool writesColumnArrays() const { return false; }
    virtual QString arrayElementType(const QString&) const { return {}; }

protected:
    // Opens Qt's connection made for Database::m_connectionName; on a
    // failure the connection is removed and DbError thrown.
    void openQt(QSqlDatabase& db);

    Database& m_db;
};

// What the engines and Database share.
namespace detail {

// More distinct texts than this and a statement cache starts again.
constexpr int kStatementCacheLimit = 2000;

QString errorText(const QSqlError& e);
// The error of a statement with the server's code (SQLSTATE on PostgreSQL)
// and the database file of a SQLite connection.
DbError statementError(const QSqlError& e, const QString& sql, const QString& file = {});
bool isSchemaChange(const QString& sql);
// The value of a default given as a plain literal (ColumnInfo::literalDefault).
QVariant literalDefault(const QString& typeName, const QVariant& given);

// A date-time's stored text ("yyyy-MM-dd HH:mm:ss") written digit by digit:
// the locale's formatter costs more than the statement that binds the
// value. A date-time without that form (hasStoredDateTimeForm) writes none.
constexpr qsizetype kStoredDateTimeLength = 19;

inline bool hasStoredDateTimeForm(const QDateTime& dt)
{
    if (!dt.isValid())
        return false;
    const int year = dt.date().year();
    return year >= 1 && year <= 9999;
}

// Writes the stored text of a date-time that has that form and says
// whether it had (nothing written otherwise): its date worked out once for
// both, the dearest part of it.
template <class Char>
bool writeStoredDateTime(const QDateTime& dt, Char (&text)[kStoredDateTimeLength])
{
    if (!dt.isValid())
        return false;
    // The calendar's parts at once (each of year(), month() and day()
    // works them out again).
    int year = 0, month = 0, day = 0;
    dt.date().getDate(&year, &month, &day);
    if (year < 1 || year > 9999)
        return false;
    const QTime t = dt.time();
    auto put = [&text](int at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            text[at + i] = Char('0' + value % 10);
    };
    put(0, year, 4);
    text[4] = Char('-');
    put(5, month, 2);
    text[7] = Char('-');
    put(8, day, 2);
    text[10] = Char(' ');
    put(11, t.hour(), 2);
    text[13] = Char(':');
    put(14, t.minute(), 2);
    text[16] = Char(':');
    put(17, t.second(), 2);
    return true;
}

// The forms the layer stores and reads most ("yyyy-MM-dd HH:mm:ss", with
// 'T' or ".zzz", and "yyyy-MM-dd") read digit by digit as local time;
// nullopt for any other text and for any value Qt's parsers would not read
// as the same local date and time, which they then decide.
std::optional<QDateTime> readStoredDateTime(QStringView text);

} // namespace detail

} // namespace lc::db
