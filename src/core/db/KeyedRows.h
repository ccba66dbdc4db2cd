#pragma once
// Many rows of one table named by their key (text columns): read, locked,
// inserted, updated and summed in bulk, each engine in its own form. Where
// the engine takes column arrays (PostgreSQL) each step is one statement
// over all the keys, joined on the table's key; otherwise the keys go as
// lists of values, 200 a statement, each key seeking its row through the
// key's index.
#include "core/db/Database.h"

#include <functional>

namespace lc::db {

// A row a KeyedRows read found; valid only while the callback runs.
class KeyedRow {
public:
    // The position of the row's key among the keys read.
    qsizetype key() const { return m_key; }
    // A read column's value as Qt's driver gives it.
    QVariant value(int column) const;
    // A numeric column as Decimal::fromVariant reads that value, without
    // the QVariant where the engine's library hands the number.
    Decimal decimal(int column) const;
    // Where the row lies, for KeyedRows::update (read with Lock::Rows and
    // where the engine finds a row by place; else empty).
    QByteArrayView place() const { return m_place; }

private:
    friend class KeyedRows;
    qsizetype m_key = -1;
    int m_first = 1; // the row's position of read column 0
    const SqliteRow* m_sqlite = nullptr;
    const PgRow* m_pg = nullptr;
    const std::function<QVariant(int)>* m_valueAt = nullptr;
    QByteArrayView m_place;
};

class KeyedRows {
public:
    // `keyColumns`: the columns of a unique key of `table`, texts that are
    // never NULL (checked identifiers).
    KeyedRows(Database& db, const QString& table, const QStringList& keyColumns);

    // Key k's text in column c (of keyColumns, or of the columns a call
    // names); it stays where it is until the call returns.
    using KeyAt = std::function<const QString&(qsizetype k, int c)>;
    using RowFound = std::function<void(const KeyedRow&)>;

    enum class Lock {
        None,
        // The rows stay locked until the transaction ends, taken in the
        // order of the keys (give them sorted), and each row's place is
        // kept (KeyedRow::place) for its update. Where the write
        // transaction holds the whole database (SQLite) nothing more is
        // locked.
        Rows
    };
    // Reads `columns` of the rows of keys 0..count-1 that exist, each found
    // row handed once with its key's position (in no particular order
    // unless locked).
    void read(qsizetype count, const KeyAt& keyAt, const QStringList& columns, Lock lock, const RowFound& row);

    // Inserts rows read missing in this transaction: `columns` (the key's
    // first, in its order), row r's cells from `cellsAt(r, cells)`, decimals
    // rounded to `scales` (-1: as given). A row whose key another connection
    // stored since it was read (a server's) is skipped, and `inserted` gets
    // the key of each row that went in when given (the keys' texts, in
    // keyColumns' order). Returns the rows inserted. The rows go in order.
    using CellsAt = std::function<void(qsizetype r, CellValue* cells)>;
    int insert(qsizetype count, const QStringList& columns, const std::vector<int>& scales, const CellsAt& cellsAt,
               const std::function<void(const QStringList& key)>& inserted = {});

    // An update of many rows: `columns` set on every row, then `optional`
    // columns set only where a row's mask has their bit (bit i: optional
    // column i), else kept as they are.
    struct Update {
        QStringList columns;
        QStringList optional;
        std::vector<int> scales; // one per column, then per optional column (-1: none)
        // Row r's mask alone, where that costs less than its cells (else
        // the cells are asked for it): the same mask they give.
        std::function<quint32(qsizetype r)> maskAt;
    };
    // Row r: its cells (columns, then optional columns: any cell for one
    // kept) and its mask. It may be asked for a row more than once, and
    // gives the same each time.
    using UpdateCellsAt = std::function<void(qsizetype r, CellValue* cells, quint32& mask)>;
    // Which rows an update must find.
    enum class Found {
        Any,    // nothing is counted (held to go with the next statement where the engine holds writes)
        All,    // every row: else DbError (the server's check: held too, a commit then fails)
        Report, // foundAt gets each key that found a row
    };
    // Updates rows of keys 0..count-1 (keyAt), each found by its place
    // (placeAt: KeyedRow::place of a locked read) where the engine keeps
    // one and placeAt is given, else by its key.
    void update(qsizetype count, const KeyAt& keyAt, const std::function<QByteArrayView(qsizetype)>& placeAt,
                const Update& u, const UpdateCellsAt& cellsAt, Found found,
                const std::function<void(qsizetype)>& foundAt = {});

    // Whether, for any key k (texts of `matchColumns`, not necessarily a
    // unique key), the positive values of `column` over the rows matching
    // it add up to more than `limit` (the sum taken to `places` decimals).
    bool anyPositiveSumAbove(const QStringList& matchColumns, qsizetype count, const KeyAt& keyAt,
                             const QString& column, const Decimal& limit, int places);

private:
    bool arrays() const;
    Database& m_db;
    QString m_table;
    QStringList m_keys;
};

} // namespace lc::db
