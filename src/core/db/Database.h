#pragma once

#include "core/Decimal.h"
#include "core/db/DbError.h"
#include "core/db/Dialect.h"
#include "core/schema/ColumnFit.h"

#include <QDateTime>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lc::db {

using Params = QVariantList;
// Ordered column -> value pairs for the row helpers.
using Values = QList<QPair<QString, QVariant>>;
// A value of the current row by its position in the select list.
using ValueAt = std::function<QVariant(int)>;

// Where a database is. A SQLite account set is a file; a PostgreSQL one a
// database on a server reached by host (name, address or socket folder) and port.
struct ConnectionSpec {
    DbKind kind = DbKind::SQLite;
    QString filePath;
    QString host;
    int port = 0;
    QString databaseName;
    QString userName;
    QString password;
    int timeoutSeconds = 15;
    // SQLite only: create the file when it does not exist (otherwise opening
    // a missing file is an error), and use the write-ahead log.
    bool createIfMissing = false;
    bool writeAheadLog = true;
    // SQLite only: the file must already be a database holding this table
    // (an account set: "GG_XTBL") that this station can write. Any other
    // file (an empty one, another program's, one on a read-only disk) is
    // refused, naming it, before anything is written to it.
    QString requiredTable;

    static ConnectionSpec sqlite(const QString& path, bool create = false);
    static ConnectionSpec postgres(const QString& host, int port, const QString& database,
                                   const QString& user, const QString& password);
    // For messages and logs: never contains the password.
    QString describe() const;
};

// What the layer knows about one column of a real table.
struct ColumnInfo {
    QString name;     // as the database reports it
    QString typeName; // lower case, e.g. "numeric", "varchar", "integer"
    int scale = -1;   // decimals of numeric columns, -1 otherwise
    int width = -1;   // most characters of varchar/char columns, -1 otherwise
    int precision = -1; // digits in all of numeric columns, -1 otherwise
    bool hasDefault = false; // a default the table gives a column an insert leaves out
    // A default that is a plain literal of a varchar or text column ('' or
    // 'F': its text) or of a numeric one (0, 100: its Decimal), the value
    // the column holds for such an insert; invalid for any other default.
    QVariant literalDefault;
    bool isNumeric() const { return scale >= 0; }
};

// What tells that nothing was written to an SQLite file between two points:
// the commits of other connections (PRAGMA data_version) and the rows this
// connection changed (its total changes).
struct ChangeMark {
    quint64 connection = 0; // which opening of the file
    qint64 othersCommits = 0;
    qint64 ownChanges = 0;
    friend bool operator==(const ChangeMark&, const ChangeMark&) = default;
};

class Database;
class Engine;
namespace detail {
class ApartReader;
struct ApartJob;
} // namespace detail

// A read run apart (Database::scalarApart). Dropping it drops the read's
// answer: its callback is not called any more.
class ApartRead {
public:
    explicit ApartRead(std::shared_ptr<detail::ApartJob> job) : m_job(std::move(job)) {}
    ~ApartRead();
    ApartRead(const ApartRead&) = delete;
    ApartRead& operator=(const ApartRead&) = delete;

private:
    std::shared_ptr<detail::ApartJob> m_job;
};

// One value to bind, viewed where its owner holds it (a record set's cell,
// a caller's text or number), so that no QVariant is made of it on the way
// to a statement. Valid while the value it views is alive and unchanged.
class CellValue {
public:
    enum class Kind : quint8 {
        Null,
        Integer,  // integer()
        Decimal,  // decimal()
        Text,     // text(): a QString's characters, or a short text held here
        Latin1,   // latin1(): a short text of Latin-1 characters held by the owner
        DateTime, // dateTime()
        Variant   // variant(): any other value, bound as Database::bindable binds it
    };
    // The most characters of a text held in the value itself (ofShortText).
    static constexpr int ShortTextLength = 7;

    CellValue() = default;
    static CellValue ofInteger(qint64 value);
    static CellValue ofDecimal(const Decimal& value);
    // A text; a null view is a null text (bound NULL).
    static CellValue ofText(QStringView text);
    static CellValue ofLatin1(QLatin1StringView text);
    // A text of at most ShortTextLength characters, copied.
    static CellValue ofShortText(const char16_t* chars, int length);
    static CellValue ofDateTime(const QDateTime* value);
    static CellValue ofVariant(const QVariant* value);

    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == Kind::Null; }
    qint64 integer() const { return m_v.integer; }
    const Decimal& decimal() const { return m_v.decimal; }
    QStringView text() const { return m_short > 0 ? QStringView(m_v.chars, m_short - 1) : m_v.text; }
    QLatin1StringView latin1() const { return m_v.latin1; }
    const QDateTime& dateTime() const { return *m_v.dateTime; }
    const QVariant& variant() const { return *m_v.variant; }
    // The value as the owner's QVariant holds it.
    QVariant toVariant() const;

private:
    Kind m_kind = Kind::Null;
    quint8 m_short = 0; // a text held here: its length + 1
    // One value at a time, its kind's. A record set makes one of these for
    // every cell it hands to a statement, so the value is kept small: the
    // bytes start as zeros, which every member reads as its empty value (a
    // null view, 0, no pointer).
    union Value {
        constexpr Value() : zero{} {}
        alignas(Decimal) unsigned char zero[sizeof(Decimal)];
        char16_t chars[CellValue::ShortTextLength];
        qint64 integer;
        Decimal decimal;
        QStringView text;
        QLatin1StringView latin1;
        const QDateTime* dateTime;
        const QVariant* variant;
    } m_v;
};

// Inline: a record set makes one for every cell it hands to a statement.
inline CellValue CellValue::ofInteger(qint64 value)
{
    CellValue c;
    c.m_kind = Kind::Integer;
    c.m_v.integer = value;
    return c;
}

inline CellValue CellValue::ofDecimal(const Decimal& value)
{
    CellValue c;
    c.m_kind = Kind::Decimal;
    std::construct_at(&c.m_v.decimal, value);
    return c;
}

inline CellValue CellValue::ofText(QStringView text)
{
    CellValue c;
    c.m_kind = Kind::Text;
    std::construct_at(&c.m_v.text, text);
    return c;
}

inline CellValue CellValue::ofLatin1(QLatin1StringView text)
{
    CellValue c;
    c.m_kind = Kind::Latin1;
    std::construct_at(&c.m_v.latin1, text);
    return c;
}

inline CellValue CellValue::ofShortText(const char16_t* chars, int length)
{
    Q_ASSERT(length >= 0 && length <= ShortTextLength);
    CellValue c;
    c.m_kind = Kind::Text;
    std::copy(chars, chars + length, c.m_v.chars);
    c.m_short = quint8(length + 1);
    return c;
}

inline CellValue CellValue::ofDateTime(const QDateTime* value)
{
    CellValue c;
    c.m_kind = Kind::DateTime;
    c.m_v.dateTime = value;
    return c;
}

inline CellValue CellValue::ofVariant(const QVariant* value)
{
    CellValue c;
    c.m_kind = Kind::Variant;
    c.m_v.variant = value;
    return c;
}

// SQLite: one row of a read run with the library's own calls
// (Database::readSqlite); valid only while the callback runs.
class SqliteRow {
public:
    int columnCount() const;
    QString columnName(int column) const;
    bool isNull(int column) const;
    // As Qt's driver gives it: an integer as qlonglong, a real as double,
    // a text as QString, a blob as QByteArray, NULL as a null value.
    QVariant value(int column) const;
    // Appends the stored value's type and bytes, each value closed so that
    // none runs into the next (the change check's digest).
    void appendStored(int column, QByteArray& out) const;
    // The value without a QVariant: its storage class, then the integer,
    // the real or the text's UTF-8 bytes as the library holds them (valid
    // until the next row).
    enum class Storage { Integer, Real, Text, Blob, Null };
    Storage storage(int column) const;
    qint64 integer(int column) const;
    double real(int column) const;
    QByteArrayView utf8(int column) const;
    // The type Qt's driver gives the column in its record: from the declared
    // type, else from this row's value (`hasRow` false: none, unknown).
    QMetaType declaredType(int column, bool hasRow) const;

private:
    friend class Database;
    friend class SqliteEngine;
    SqliteRow(void* statement, bool utf8Stored) : m_st(statement), m_utf8Stored(utf8Stored) {}
    void* m_st; // sqlite3_stmt*
    bool m_utf8Stored; // the database holds texts as UTF-8 (its usual encoding)
};

// PostgreSQL: one row of a read run through libpq (Database::readPostgres);
// valid only while the callback runs.
class PgRow {
public:
    int columnCount() const;
    QString columnName(int column) const;
    bool isNull(int column) const;
    // As Qt's driver gives it: numeric as its exact text, bigint as
    // qlonglong, integer as int, a float as double, a date-time as
    // QDateTime, bytea as QByteArray, any other value as QString; NULL as a
    // null value of the column's type.
    QVariant value(int column) const;
    // The value's text as the server sent it (UTF-8; a number's digits),
    // without a QVariant; a null view for NULL.
    QByteArrayView bytes(int column) const;
    // The same without telling NULL apart: NULL gives an empty view (for a
    // column never NULL, or read alike either way).
    QByteArrayView text(int column) const;

private:
    friend class Database;
    friend class PgEngine;
    PgRow(const void* result, int row) : m_result(result), m_row(row) {}
    const void* m_result; // PGresult*
    int m_row;
};

// One executed statement. Numbers arrive as exact text and are read through
// decimal(); date-times through dateTime() whatever the kind stores. A query
// from Database may run on the connection's cached statement: it gives the
// statement back (finished, still prepared) when it goes out of scope.
class Query {
public:
    explicit Query(QSqlQuery&& q) : m_query(std::make_shared<QSqlQuery>(std::move(q))) {}
    ~Query();
    Query(Query&& other) noexcept;
    Query& operator=(Query&& other) noexcept;
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    bool next() { return m_query->next(); }
    QVariant value(int column) const { return m_query->value(column); }
    QVariant value(const QString& column) const;
    bool isNull(const QString& column) const;
    QString text(const QString& column) const;
    qint64 integer(const QString& column) const;
    // A numeric value read exactly. Give the scale for aggregates (sums of
    // binary doubles on SQLite), which are then rounded to it.
    Decimal decimal(const QString& column, int scale = -1) const;
    QDateTime dateTime(const QString& column) const;
    QByteArray bytes(const QString& column) const;
    QSqlRecord record() const { return m_query->record(); }
    int columnCount() const { return m_query->record().count(); }
    QSqlQuery& qt() { return *m_query; }

private:
    friend class Database;
    Query(Database* owner, std::shared_ptr<QSqlQuery> q, const QString& cacheKey)
        : m_query(std::move(q)), m_owner(owner), m_cacheKey(cacheKey)
    {
    }
    void release();
    int indexOf(const QString& column) const;
    std::shared_ptr<QSqlQuery> m_query;
    Database* m_owner = nullptr; // set when the statement is to be given back
    QString m_cacheKey;          // the text it is cached under; empty: not cached
};

// What the row helpers check each value they write against: each column's
// limits (schema::ColumnLimits), so that a value its column cannot hold is
// refused alike on both kinds of database, before anything is sent, with a
// DbError naming the column by its caption in the set's dictionary
// ("[摘要]的长度超过了50个字符！", code "22001"; a number "22003").
struct ColumnFits {
    QString table;
    QStringList columns;
    QList<schema::ColumnLimits> limits;
    bool any = false; // some column sets a limit

    void check(Database& db, int column, const QVariant& value) const;
    void check(Database& db, const QVariantList& values) const;
    // `alike`, when given: which cells hold what the row checked just
    // before held in their column (checked then, so fit now).
    void check(Database& db, const CellValue* cells, qsizetype count, const char* alike = nullptr) const;
    [[noreturn]] void refuse(Database& db, int column, const QString& misfit) const;
};

// One connection to a database of either kind, over Qt SQL. Every value goes
// in as a bound parameter; identifiers come from fixed lists or the schema.
class Database {
public:
    explicit Database(const ConnectionSpec& spec);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void open();
    void close();
    bool isOpen() const;

    DbKind kind() const { return m_spec.kind; }
    const Dialect& dialect() const { return m_dialect; }
    const ConnectionSpec& spec() const { return m_spec; }
    QSqlDatabase qt() const;

    // Executes one statement and returns the number of rows it changed. It
    // is never held (HeldWrites): it runs now, with whatever is held going
    // ahead of it in its round trip, so its count is always the rows it
    // changed.
    int exec(const QString& sql, const Params& params = {});
    // A write whose changed rows the caller does not read: on PostgreSQL,
    // while a HeldWrites holds, it is held and goes with the next statement
    // (a text not prepared yet runs now); otherwise it runs now. It returns
    // nothing, since a held write has no count to give: a write whose count
    // matters is run by exec, or by execExpecting, which the server checks
    // when it goes.
    void execHeld(const QString& sql, const Params& params = {});
    // The same with the values as views (CellValue), each bound exactly as
    // exec binds its toVariant(): a decimal as it is (round it first for a
    // column's scale), a date-time as its stored text, a text holding a NUL
    // refused. With `scales` (-1: none) each is bound as exec binds
    // bindable(toVariant(), scale). On SQLite without scales they go
    // straight into the connection's kept statement of the text, without a
    // QVariant per value (a row write run many times: its text built once,
    // its values bound by type); on PostgreSQL their texts are written
    // straight into the statement's parameters.
    int exec(const QString& sql, const CellValue* values, qsizetype count, const int* scales = nullptr);
    // Executes a query; read its rows with next().
    Query query(const QString& sql, const Params& params = {});
    // The first column of the first row, or a null value when there is none.
    QVariant scalar(const QString& sql, const Params& params = {});
    // SQLite: runs a read with the library's own calls, prepared once per
    // text and kept, and hands each row to `row` (no QVariant per value, no
    // placeholder names per run); `row` returns false to stop early. A
    // result without rows calls `noRows`, whose row gives only the columns'
    // count and names. False, and nothing run, when this is not an open
    // SQLite connection: the caller then reads through query().
    bool readSqlite(const QString& sql, const Params& params, const std::function<bool(const SqliteRow&)>& row,
                    const std::function<void(const SqliteRow&)>& noRows = {});
    // PostgreSQL: runs a statement through libpq on the same connection,
    // prepared once per text under a name of its own (PQprepare) and run
    // with its values as parameters (PQexecPrepared), and hands each row of
    // its result to `row` (false stops). False, and nothing run, when this is
    // not an open PostgreSQL connection or Qt's driver is still reading a
    // result on it: the caller then reads through query().
    bool readPostgres(const QString& sql, const Params& params, const std::function<bool(const PgRow&)>& row);
    // PostgreSQL, inside a transaction: these reads (each run before on this
    // connection) go in the round trip of the next statement sent through
    // libpq, after it, and their results wait for the same reads (text and
    // values) to be run next through query(), in this order. Anything else
    // run first forgets them, as does the end of the transaction; a read
    // not run before stops the list there. Nothing elsewhere: the reads run
    // when they are asked.
    struct Read {
        QString sql;
        Params params;
    };
    void readAhead(const QList<Read>& reads);
    // A select run only for the row locks it takes: on PostgreSQL held like
    // a write while a HeldWrites holds. Its rows go to `rows` (when given)
    // once it ran through libpq, with the statement it went with when held;
    // never on SQLite or Qt's path, so `rows` may only save work that the
    // caller otherwise does itself.
    void lockRows(const QString& sql, const Params& params, const std::function<void(const PgRow&)>& rows = {});
    // A write with `returning` whose rows the caller takes but need not wait
    // for: on PostgreSQL held like execHeld while a HeldWrites holds, its
    // rows going to `rows` once it ran, with the statement it went with (a
    // failure of it, or of that statement, may leave them untold); otherwise
    // it runs now and its rows go to `rows` before it returns.
    void execReturning(const QString& sql, const Params& params, const std::function<void(const ValueAt&)>& rows);
    // A write that must change `rows` rows, else DbError with the text
    // `shortfall` gives for the rows it changed, and it changes nothing: on
    // PostgreSQL held while a HeldWrites holds, and checked by the server
    // (a commit it goes with fails).
    using Shortfall = std::function<QString(int changed)>;
    void execExpecting(const QString& sql, const Params& params, int rows, const Shortfall& shortfall);

    // Row helpers: identifiers are checked against the real table, numeric
    // values are rounded to the column's scale.
    void insertRow(const QString& table, const Values& values);
    int updateRows(const QString& table, const Values& set, const Values& where);
    int deleteRows(const QString& table, const Values& where);

    // PostgreSQL maintenance: runs a statement (drop, rename or copy a
    // database) that fails while another session still uses the database,
    // retrying for a few seconds, since a backend that just disconnected may
    // linger for a moment.
    void execWhenFree(const QString& sql);

    // Prepared statements are cached per connection and text: a statement is
    // prepared once and runs again with new values. A text that is still
    // being read (a nested run of the same text) runs on a fresh statement.
    // open(), close() and any create/alter/drop through exec clear the
    // cache; call clearStatementCache() after the schema changed any other
    // way (another connection, a restore tool). It clears the schema
    // look-ups and the row helpers' texts too.
    void clearStatementCache();
    int cachedStatementCount() const;
    // How many statements exec, query, scalar and the row helpers have run on
    // this connection: tests measure what a step costs by the difference.
    qint64 statementsRun() const { return m_statementsRun; }

    // The refusal of a text holding a NUL character, which no value may
    // carry into the database.
    static QString nulCharacterMessage();

    // Schema look-ups (cached; any create/alter/drop through exec clears the cache).
    bool tableExists(const QString& table);
    QList<ColumnInfo> columns(const QString& table);
    std::optional<ColumnInfo> column(const QString& table, const QString& column);
    // The same without a copy: valid until the schema look-ups are cleared
    // (clearSchemaCache, a schema change); null when there is no such column.
    const ColumnInfo* findColumn(const QString& table, const QString& column);
    // The element type a column's values take in a column array ("text" for
    // texts, else the column's own type); empty where the engine writes no
    // column arrays or the column has no array form.
    QString arrayElementType(const QString& table, const QString& column);
    void clearSchemaCache();

    // A value as it is bound: decimals rounded to scale (when >= 0), date-times
    // as "yyyy-MM-dd HH:mm:ss" text.
    QVariant bindable(const QVariant& value, int scale = -1) const;

    // The transaction nesting depth, kept by Transaction.
    int transactionDepth() const { return m_depth; }

    // A lost connection (server restart, network, idle time-out). Without a
    // handler a lost connection stays broken. With one, a statement that
    // finds the connection lost drops it and lets the handler reopen it
    // (the handler calls open(); false when that failed): at once outside a
    // transaction, where a plain read is then run once more; inside one only
    // after the outermost transaction has ended, so the rest of a broken
    // transaction fails (its commit too) rather than running on a new
    // connection. A write is never repeated: its error is thrown.
    using ReconnectHandler = std::function<bool(Database&)>;
    void setReconnectHandler(ReconnectHandler handler) { m_reconnect = std::move(handler); }
    // Whether the connection was found lost and is not open again yet.
    bool isConnectionLost() const { return m_lost; }
    // Whether an error text says the connection to the server is gone.
    static bool isConnectionFailure(const QString& message);

    // For tests only: asked after each commit of an outermost transaction
    // that the server accepted; true makes it look as if the answer had been
    // lost on the way: the connection is dropped (and reopened through the
    // reconnect handler, as after a real loss) and the commit throws a
    // connection failure although the work is stored.
    using CommitFault = std::function<bool()>;
    void setCommitFaultForTests(CommitFault fault) { m_commitFault = std::move(fault); }
    // Whether a commit's answer can be lost on the way: a server's can
    // (the connection breaks after the server committed); SQLite's cannot,
    // unless a test makes it look so (setCommitFaultForTests).
    bool commitAnswerMayBeLost() const { return kind() == DbKind::PostgreSQL || m_commitFault != nullptr; }
    // SQLite: the mark of the writes so far (equal marks: no connection
    // wrote in between; taken inside a write transaction, it stands until
    // its commit). None on PostgreSQL or on a closed connection.
    std::optional<ChangeMark> changeMark();
    // After rows went into `table` with their own values of the identity
    // column `column` (a copy, a load): the next value the column generates
    // follows the highest one stored. Nothing where an identity follows the
    // rows by itself (SQLite); PostgreSQL sets its sequence.
    void followIdentity(const QString& table, const QString& column);

    // Reads run apart: a read that a caller need not wait for (the count of
    // a long list) taken on a connection of the Database's own to the same
    // database, on a worker thread, while this connection goes on. The
    // connection is opened on the first such read (SQLite: read-only, in
    // WAL; PostgreSQL: the same session settings), kept for the next ones
    // and closed with this connection (close()).
    //
    // Whether a read can go apart now: an open connection outside a
    // transaction (a second connection would not see this one's
    // uncommitted rows), a SQLite file in WAL (a reader there never
    // blocks a writer) and a process that may run on more than one CPU
    // (else the worker would only take turns with this thread), a
    // PostgreSQL server that is not one of this machine held to this
    // thread's one CPU (the same), and the worker's connection not found
    // failing.
    bool readsApart() const;
    // For tests: reads go apart on one CPU too (SQLite; PostgreSQL held
    // with this thread to one CPU).
    static void setReadsApartOnOneCpuForTests(bool on);
    // PostgreSQL: whether HeldWrites::sendNow puts what is held on the
    // wire ahead of its round trip: not where this process and the
    // server's backend (on this machine) may only run on one and the same
    // CPU. False on SQLite.
    bool sendsEarly() const;
    // A scalar read (scalar()) run apart when readsApart(), else at once
    // here. `done` gets the value (or the error, then the value is null) on
    // this thread through its event loop, unless the returned read was
    // dropped first; a read the worker cannot run (an error there, a
    // statement its connection does not know) runs here before `done` is
    // called, so the value is always the one scalar() gives. Without
    // readsApart() `done` is called before scalarApart returns.
    using ApartDone = std::function<void(const QVariant& value, const DbError* error)>;
    [[nodiscard]] std::unique_ptr<ApartRead> scalarApart(const QString& sql, const Params& params, ApartDone done);
    // For tests: reads run apart whose answer has not been handed back
    // yet, and whether the worker's connection is open.
    int apartReadsPending() const;
    bool apartConnectionOpen() const;

private:
    friend class detail::ApartReader;
    friend class Transaction;
    friend class Query;
    friend class RowInserter;
    friend class BulkInserter;
    friend class HeldWrites;
    friend class Engine;
    friend class SqliteEngine;
    friend class PgEngine;
    // A row helper's statement: its text and the scales of its values.
    struct RowStatement {
        QString sql;
        QList<int> scales;
        ColumnFits fits; // of the set or inserted columns
        // An insert's form over column arrays (BulkInserter, PostgreSQL),
        // worked out on its first use: "insert into T(cols) select v.c0,...
        // from " and the arrays' element types; empty when a column's type
        // has no array form.
        bool arrayFormKnown = false;
        QString arraySql;
        QStringList arrayTypes;
    };
    // Runs a statement; a failure that says the connection is lost drops
    // the connection (and reopens it outside a transaction) before it is
    // thrown.
    Query run(const QString& sql, const Params& params, bool prebound = false);
    Query runOnConnection(const QString& sql, const Params& params, bool prebound);
    void dropLostConnection();
    // What a commit whose answer was lost leaves (setCommitFaultForTests).
    [[noreturn]] void loseCommitAnswer();
    bool reopenLostConnection();
    std::shared_ptr<QSqlQuery> newStatement(const QString& sql);
    // A statement that returns no rows for the caller: its affected rows
    // (never held).
    int write(const QString& sql, const Params& params, bool prebound);
    // The same for a write whose count nobody reads: held while a
    // HeldWrites holds (see execHeld).
    void writeHeld(const QString& sql, const Params& params, bool prebound);
    void giveBack(std::shared_ptr<QSqlQuery>&& q, const QString& cacheKey);
    void retire(std::shared_ptr<QSqlQuery>&& q);
    // After a commit (committed) or a rollback, also to a savepoint.
    void transactionEnded(bool committed);
    void schemaChanged();
    const RowStatement& rowStatement(const QString& table, const QStringList& setColumns, const Values& where,
                                     char kind);
    // rowStatement's insert with its array form worked out (PostgreSQL).
    const RowStatement& bulkStatement(const QString& table, const QStringList& columns);
    Params boundRow(const RowStatement& st, const Values& set, const Values& where) const;
    const QHash<QString, ColumnInfo>& columnMap(const QString& table);

    ConnectionSpec m_spec;
    Dialect m_dialect;
    QString m_connectionName;
    int m_depth = 0;
    ReconnectHandler m_reconnect;
    bool m_lost = false;
    int m_recoveries = 0; // connections reopened after a failed statement
    qint64 m_statementsRun = 0;
    CommitFault m_commitFault;
    QHash<QString, QHash<QString, ColumnInfo>> m_columns; // lower table -> lower column -> info
    QHash<QString, QStringList> m_columnOrder;
    QHash<QString, std::shared_ptr<QSqlQuery>> m_statements; // text -> prepared statement
    // PostgreSQL: statements dropped inside a transaction, kept until it ends,
    // since a failed transaction refuses to deallocate them.
    std::vector<std::shared_ptr<QSqlQuery>> m_retired;
    QHash<QString, RowStatement> m_rowStatements;
    bool m_schemaChangedInTransaction = false;
    // What this connection does its own way per kind: its native statements
    // (the sqlite3 C API, libpq), held writes, transaction texts and schema
    // look-ups (SqliteEngine, PgEngine; see Engine.h).
    std::unique_ptr<Engine> m_engine;
    // The worker of scalarApart, made on its first read; gone with close().
    std::unique_ptr<detail::ApartReader> m_apart;
    bool m_apartFailed = false; // the worker's connection could not be opened
};

// The current local date-time formatted the way the layer stores it.
QString storedDateTimeText(const QDateTime& dt);
// Parses what either kind returns for a date-time column.
QDateTime parseStoredDateTime(const QVariant& value);

} // namespace lc::db

namespace lc::db {

// Inserts many rows into one table through one prepared statement, with the
// column checks and rounding of Database::insertRow.
class RowInserter {
public:
    RowInserter(Database& db, const QString& table, const QStringList& columns);
    void insert(const QVariantList& values);

private:
    Database& m_db;
    QString m_sql;
    QList<int> m_scales;
    ColumnFits m_fits;
};

// PostgreSQL: many rows bound as one text array per column, read back in a
// statement with source() ("unnest(cast(? as text[]),...) with ordinality as
// v(c0,c1,...,n)"): one round trip and one parameter per column however many
// rows. Values are taken as Database::bindable gives them.
class ColumnArrays {
public:
    ColumnArrays(const Database& db, int columns);
    // Its texts' room goes back to this thread's spare buffers, which the
    // next arrays take (a bill's arrays grow their room once, not each time).
    ~ColumnArrays();
    ColumnArrays(const ColumnArrays&) = delete;
    ColumnArrays& operator=(const ColumnArrays&) = delete;
    // One row: a value per column (missing ones are NULL).
    void add(const Params& row);
    // One row of views, each bound as exec binds its toVariant(), rounded to
    // its column's scale (`scales`, -1: none; null: none for any column),
    // without a QVariant for a number or a text.
    // `alike`, when given: which cells hold what the same column held in
    // the row added just before (a column alike in every row then takes
    // nothing for them).
    void add(const CellValue* cells, qsizetype count, const int* scales, const char* alike = nullptr);
    int rows() const { return m_rows; }
    // The arrays as parameters, closed.
    Params params() const;
    // "unnest(cast(? as T[]),...) with ordinality as v(c0,...,n)"; the
    // element types default to text.
    static QString source(int columns, const QStringList& elementTypes = {});

    // The same rows as a source named v with columns c0,... and n, in which
    // a column holding one value in every row is bound once as a scalar
    // rather than as an array: "(select cast(? as T) as c0,u.c1,...,u.n from
    // unnest(...) with ordinality as u(c1,...,n)) v". A bill's lines share
    // most of their columns (bill, warehouse, goods, dates), which then are
    // neither sent nor cast once per row. The text depends on the rows added;
    // its parameters are foldedParams().
    QString foldedSource(const QStringList& elementTypes = {}) const;
    Params foldedParams() const;
    // The first `columns` columns stay arrays in foldedSource() whatever
    // they hold: a key that the statement joins on, which as a constant may
    // lead the planner astray.
    void keepArrays(int columns) { m_arraysKept = columns; }

private:
    // Whether column i goes as one scalar in foldedSource().
    bool folded(int column) const;
    // foldedSource()'s text, made anew.
    QString buildFoldedSource(const QStringList& elementTypes) const;
    // Column i's array, closed ("{...}").
    QString arrayText(int column) const;
    // The same written at `to` (arrayTextSize() units; an ASCII text may go
    // a byte for a unit).
    size_t arrayTextSize(int column) const;
    template <class Unit>
    void writeArrayText(int column, Unit* to) const;
    // Adds the row `fill` appends, value by value; a value refused (a NUL
    // character) leaves nothing of the row.
    template <class Fill>
    void addRow(const Fill& fill);
    // Appends a value to column i's text: a null view is NULL; `quoted` for
    // a text, which is escaped.
    void appendText(int column, QStringView text, bool quoted);
    // The same for a text of Latin-1 characters (never NULL).
    void appendLatin1(int column, const char* text, qsizetype length, bool quoted);
    // A value as Database::bindable gave it.
    void appendBound(int column, const QVariant& bound);
    // A number: its text (Latin-1 digits, sign, point), a whole number.
    void appendDigits(int column, const char* digits, int length);
    void appendInteger(int column, qint64 value);
    // A number given as mantissa and scale (its text a function of the
    // two): false, and nothing appended, unless the column is alike in
    // every row so far and its first row held this same number, in which
    // case this row's value is that one's.
    bool sameNumber(int column, Int128 mantissa, int scale) const
    {
        const Column& c = m_cols[size_t(column)];
        return m_rows > 0 && c.uniform && c.firstScale == scale && c.firstMantissa == mantissa;
    }
    void noteNumber(int column, Int128 mantissa, int scale)
    {
        if (m_rows == 0) {
            Column& c = m_cols[size_t(column)];
            c.firstMantissa = mantissa;
            c.firstScale = scale;
        }
    }

    // One column's text and state. Its text is held as UTF-16 units without
    // a QString, so that appending a value costs no call into the library.
    struct Column {
        std::vector<char16_t> text; // "{e1,e2,..." unclosed; a column alike in every row holds "{e1" only
        // The first row's value, its units in m_firsts (no string of its
        // own); firstAt -1: NULL.
        qsizetype firstAt = -1;
        qsizetype firstLength = 0;
        bool uniform = true;        // every row since held what the first did
        // The first row's value as a number (mantissa, scale), when it was
        // one; firstScale -1 otherwise.
        Int128 firstMantissa = 0;
        int firstScale = -1;
        // addRow: the column before the row that first changed it
        // (touchedRow; -1: none).
        int touchedRow = -1;
        size_t rowStart = 0;
        bool uniformBefore = true;
    };
    void touch(Column& c) const
    {
        if (c.touchedRow != m_rows) {
            c.touchedRow = m_rows;
            c.rowStart = c.text.size();
            c.uniformBefore = c.uniform;
        }
    }
    // The text of a column that was alike in every row so far ("{e", its
    // first element only) made to hold that element for every row so far.
    void spread(std::vector<char16_t>& text) const;
    // Whether a row's value is the first row's in a column alike in every
    // row so far, which then takes nothing for it: appendText's and
    // appendLatin1's shortcut, inline, since a bill's lines repeat most
    // values.
    bool repeatsFirst(int column, QStringView text) const
    {
        const Column& c = m_cols[size_t(column)];
        if (m_rows == 0 || !c.uniform)
            return false;
        return text.isNull() ? c.firstAt < 0 : sameAsFirst(c, text);
    }
    bool repeatsFirst(int column, const char* latin1, qsizetype length) const
    {
        const Column& c = m_cols[size_t(column)];
        return m_rows > 0 && c.uniform && sameAsFirst(c, latin1, length);
    }
    // The first row's value of a column: kept (noteFirst) and compared.
    // (units: UTF-16, or Latin-1 bytes.)
    template <class Unit>
    void noteFirst(Column& c, const Unit* units, qsizetype length);
    bool sameAsFirst(const Column& c, QStringView text) const
    {
        return c.firstAt >= 0 && c.firstLength == text.size()
               && std::equal(text.utf16(), text.utf16() + text.size(), m_firsts.data() + c.firstAt);
    }
    bool sameAsFirst(const Column& c, const char* latin1, qsizetype length) const
    {
        if (c.firstAt < 0 || c.firstLength != length)
            return false;
        const char16_t* first = m_firsts.data() + c.firstAt;
        for (qsizetype k = 0; k < length; ++k)
            if (first[k] != char16_t(uchar(latin1[k])))
                return false;
        return true;
    }
    QVariant firstValue(const Column& c) const;

    friend class PgEngine; // writes foldedParams()' texts without them (PgEngine::holdFolded)

    const Database& m_db;
    int m_columns;
    int m_rows = 0;
    std::vector<Column> m_cols;
    std::vector<char16_t> m_firsts; // the first row's texts, one after another
    int m_arraysKept = 0; // keepArrays
};

// Inserts many rows of one column set into a table with multi-row inserts
// ("insert into T(a,b) values(?,?),(?,?),..."), every value bound and
// rounded as Database::insertRow does: a statement carries up to
// chunkRows() rows (fewer when the columns are many, so that no statement
// binds more values than either kind takes), and the statements of full
// chunks share one prepared text. On PostgreSQL a chunk is one insert over
// column arrays (ColumnArrays), which carries many more rows in one round trip. Rows go in in the order added; add()
// writes a full chunk at once, flush() writes the rest and must be called
// (inside the caller's transaction) before the rows are read back.
class BulkInserter {
public:
    BulkInserter(Database& db, const QString& table, const QStringList& columns);
    ~BulkInserter();
    void add(const QVariantList& values);
    // One row of cells, a cell per column, bound exactly as add() binds
    // each cell's toVariant(), without the QVariant; a text equal to the
    // one bound in the column of the row before is taken again from it.
    // `alike`, when given: which cells hold what the same column held in
    // the row added just before (RecordRow::writeCells), whose checks and
    // encoding they then share.
    void add(const CellValue* cells, qsizetype count, const char* alike = nullptr);
    void flush();
    // Rows a statement carries at most (columns permitting).
    int chunkRows() const { return m_chunkRows; }

    // For tests: the rows a statement carries at most, so that a small bill
    // crosses a chunk boundary; 0 restores the default.
    static void setChunkRowsForTests(int rows);

private:
    QString sqlFor(int rows) const;
    void flushArrays();
    ColumnArrays& pendingArrays();
    // One row's cells into the pending values; a row refused half way (a
    // NUL character) is dropped again from `start`.
    void addSqlite(const CellValue* cells, qsizetype count);
    void addPending(const CellValue* cells, qsizetype count);
    void dropPendingFrom(qsizetype start);
    void flushSqlite();

    Database& m_db;
    QString m_head;   // "insert into T(a,b) values"
    QString m_marks;  // "(?,?)"
    QList<int> m_scales;
    ColumnFits m_fits;
    int m_chunkRows = 1;
    Params m_pending; // PostgreSQL without arrays: the pending rows' values as bound
    std::unique_ptr<ColumnArrays> m_arrays; // PostgreSQL over arrays: the pending rows
    int m_pendingRows = 0;
    QString m_fullSql; // the text of a full chunk, built once
    // PostgreSQL's add(cells): per column, the text bound last (a QString,
    // else invalid).
    QVariantList m_lastTexts;
    // SQLite: the pending values kept as they bind (whole numbers, doubles,
    // texts as UTF-8, NULLs) instead of m_pending; null on PostgreSQL.
    struct SqliteValues;
    std::unique_ptr<SqliteValues> m_sqlite;
    // PostgreSQL: the rows go as one array per column (ColumnArrays), in
    // one statement beginning with this text ("insert into T(cols) select
    // v.c0,... from "); empty when a column's type has no array form here
    // (then multi-row inserts as on SQLite).
    QString m_arraySql;
    QStringList m_arrayTypes; // the arrays' element types, one per column
};

} // namespace lc::db
