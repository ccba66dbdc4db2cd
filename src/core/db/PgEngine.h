#pragma once
// PostgreSQL's engine: statements through libpq on the connection Qt's
// driver opened, prepared once per text (PQprepare) and run with their
// values as parameters; held writes and reads ahead in libpq's pipeline.
// Internal to core/db.
#include "core/db/Engine.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <string>
#include <vector>

namespace lc::db {

// The texts of a statement's values as libpq takes them, one after another
// in one buffer, each closed by a 0 byte: a value costs no block of its own.
// A NULL holds no text.
class ParamTexts {
public:
    void reserve(size_t count, size_t bytes)
    {
        m_at.reserve(count);
        m_bytes.reserve(bytes);
    }
    size_t size() const { return m_at.size(); }
    bool isNull(size_t i) const { return m_at[i] < 0; }
    // Value i's text, null for NULL (valid until the next append).
    const char* value(size_t i) const { return m_at[i] < 0 ? nullptr : m_bytes.data() + m_at[i]; }
    void appendNull() { m_at.push_back(-1); }
    // A value's text goes into the returned buffer, after what is there;
    // close() ends it.
    std::string& open()
    {
        m_at.push_back(qsizetype(m_bytes.size()));
        return m_bytes;
    }
    void close() { m_bytes.push_back('\0'); }
    // Drops the value open() began.
    void dropOpened()
    {
        m_bytes.resize(size_t(m_at.back()));
        m_at.pop_back();
    }
    // Every value's text, in order (null for NULL).
    void pointers(std::vector<const char*>& out) const
    {
        out.resize(m_at.size());
        for (size_t i = 0; i < m_at.size(); ++i)
            out[i] = value(i);
    }

private:
    std::string m_bytes;
    std::vector<qsizetype> m_at; // where each text starts; -1: NULL
};

class PgEngine final : public Engine {
public:
    explicit PgEngine(Database& db) : Engine(db) {}
    ~PgEngine() override;

    void open(int timeoutSeconds) override;
    void forgetStatements(bool connectionGone) override;
    int keptStatementCount() const override { return int(m_names.size()); }

    QVariant boundDecimal(const Decimal& d) const override;
    bool preparesWithoutValues(const QString&) const override { return false; }
    bool keepsDroppedStatements() const override { return true; }
    std::optional<Query> query(const QString& sql, const Params& params, bool prebound) override;
    std::optional<int> write(const QString& sql, const Params& params, bool prebound) override;
    std::optional<int> write(const QString& sql, const CellValue* values, qsizetype count, const int* scales) override;
    bool readPostgres(const QString& sql, const Params& params, const std::function<bool(const PgRow&)>& row) override;
    void followIdentity(const QString& table, const QString& column) override;

    bool holdsWrites() const override { return true; }
    bool hold(const QString& sql, const Params& params, bool prebound, bool lock = false) override;
    bool holdFolded(const QString& sql, const ColumnArrays& arrays) override;
    bool commitWithHeld(const QString& sql, const Params& params) override;
    void sendHeld() override;
    void sendEarly() override;
    bool serverRunsBeside() override;
    void readAhead(const QList<Database::Read>& reads) override;
    bool holdWithRows(const QString& sql, const Params& params, const std::function<void(const PgRow&)>& rows,
                      bool lock) override;
    void execExpecting(const QString& sql, const Params& params, int rows, const Database::Shortfall& shortfall) override;

    QString beginText() const override;
    bool failedTransaction() const override;
    bool dropHeld(const QString& savepoint) override;

    void readColumns(const QString& table, QHash<QString, ColumnInfo>& map, QStringList& order) override;
    bool writesColumnArrays() const override { return true; }
    QString arrayElementType(const QString& typeName) const override;

private:
    // A statement kept to be sent later: a held write, or a read ahead.
    struct Held {
        QString sql;
        QByteArray name; // prepared name; empty: `text` sent without values
        QByteArray text;
        ParamTexts values;
        // Database::execExpecting: the rows the write must change, and the
        // failure's text for the rows it changed.
        int expectedRows = -1;
        Database::Shortfall shortfall;
        // Database::lockRows, Database::execReturning: where the rows go once it ran.
        std::function<void(const PgRow&)> rows;
        // Gone to the server ahead of its round trip (sendEarly); its
        // answer is read with the round trip's.
        bool sent = false;
    };
    struct Fetched {
        Held read;
        void* result; // PGresult*
    };

    // The open connection's PGconn* (Qt's), found on first use; null when
    // there is none.
    void* connection();
    // Runs a statement through libpq (false: it takes Qt's path); `kept`:
    // the result (PGresult*) handed over instead of its rows.
    bool run(const QString& sql, const Params& params, bool prebound, bool read,
             const std::function<bool(const PgRow&)>& row, int* rowsChanged, void** kept = nullptr);
    // run() once the values are texts (`values`, null for NULL) on the open
    // connection `conn`; `params`: what a plain read runs again with on a
    // reopened connection (none: it is not run again).
    bool runTexts(void* conn, const QString& sql, const std::vector<const char*>& values, bool read,
                  const std::function<bool(const PgRow&)>& row, int* rowsChanged, void** kept, const Params* params,
                  bool prebound);
    // Keeps the prepared statement `sql` with its values in `held`, to be
    // sent later; false when the text is not prepared yet or a value takes
    // Qt's path (a NUL character is thrown).
    bool keep(const QString& sql, const Params& params, bool prebound, Held& held) const;
    // Prepares on the open connection the statements without values that
    // every transaction sends (m_fixed).
    void prepareFixed();
    // Keeps `sql`, a statement without values, in `held`: by its name when
    // it is one of m_fixed, else as its text.
    void keepWithoutValues(const QString& sql, Held& held) const;
    // Reads and drops the answers of what sendEarly sent (a rollback
    // follows), and leaves pipeline mode.
    void finishSent();
    // Queues one held statement on `conn` (PGconn*, in pipeline mode).
    static bool queueHeld(void* conn, const Held& h, std::vector<const char*>& values);
    // The texts of arrays.foldedParams() as parameterText writes them;
    // false, with `texts` left part way, where one is not written here.
    static bool foldedTexts(const ColumnArrays& arrays, ParamTexts& texts);
    // The result read ahead for the statement `sql` with these values, if
    // it is the next one waiting (taken: the caller clears it); otherwise
    // null, and whatever was read ahead is forgotten, since another
    // statement runs first.
    void* takeFetched(const QString& sql, int count, const char* const* values);
    void forgetFetched();
    // The held writes, then the prepared statement `name` (none when null)
    // and the reads ahead after it, in one pipeline on `conn` (PGconn*): the
    // statement's result (PGresult*); the first failed held write is thrown.
    void* sendWith(void* conn, const char* name, int count, const char* const* values);

    void* m_conn = nullptr;             // PGconn* of the open connection (Qt's; not closed here)
    int m_serverBeside = -1;            // serverRunsBeside() for m_conn; -1: not found yet
    QHash<QString, QByteArray> m_names; // statement text -> the name it is prepared under
    // A transaction's begin and commit and a bill transaction's setting,
    // prepared with the connection: held, they go by name, and the server
    // parses none of them again. They name no table, so a change of the
    // schema leaves them (kept until the connection goes).
    QHash<QString, QByteArray> m_fixed;
    QList<QByteArray> m_stale;          // prepared names to deallocate once the connection is idle
    quint64 m_counter = 0;              // names are "lc_pq_<n>", never reused on a connection
    // Writes held by HeldWrites until the next statement is sent.
    std::vector<Held> m_held;
    // Reads to go in the round trip of the next statement, after it
    // (Database::readAhead), and then their results, in order, until the
    // same reads run.
    std::vector<Held> m_ahead;
    std::vector<Fetched> m_fetched;
};

} // namespace lc::db
