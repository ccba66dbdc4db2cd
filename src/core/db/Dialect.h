#pragma once

#include <QString>
#include <QStringList>

namespace lc::db {

enum class DbKind { SQLite, PostgreSQL };

// For test and log output.
inline const char* kindText(DbKind k)
{
    return k == DbKind::SQLite ? "SQLite" : "PostgreSQL";
}
template <typename Stream>
Stream& operator<<(Stream& s, DbKind k)
{
    s << kindText(k);
    return s;
}

enum class DatePart { Year, Month, Day, Hour, Minute, Second };

enum class LikeMatch { Contains, StartsWith, EndsWith, Exact };

// What differs between the two database kinds, as SQL fragments. Every
// fragment takes its values as "?" placeholders; identifiers passed in must
// come from fixed lists or the schema dictionary (checkedIdentifier refuses
// anything else).
class Dialect {
public:
    explicit Dialect(DbKind kind) : m_kind(kind) {}
    DbKind kind() const { return m_kind; }
    bool isSqlite() const { return m_kind == DbKind::SQLite; }

    // The server's current local date-time, to the second.
    QString now() const;
    // " limit n" / " limit n offset m" (both kinds accept the same clause).
    QString limit(int count, int offset = 0) const;
    // An integer part of a date-time expression.
    QString datePart(DatePart part, const QString& expr) const;
    // The date of a date-time expression as "yyyy-MM-dd" text.
    QString dateText(const QString& expr) const;
    // 1-based position of needle in haystack, 0 when absent. The fragment
    // holds haystack before needle on both kinds (mind the order of "?").
    QString position(const QString& haystack, const QString& needle) const;
    // "expr like ? escape '\'" that ignores case on both kinds; bind the value
    // built by likePattern().
    QString likeCi(const QString& expr) const;
    static QString likePattern(const QString& text, LikeMatch match = LikeMatch::Contains);
    // Case-insensitive equality with one bound value.
    QString equalsCi(const QString& expr) const;
    // Insert or, when a row with the same key exists, update the other columns.
    QString upsert(const QString& table, const QStringList& keyColumns,
                   const QStringList& columns) const;
    // "column + ?" for a relative update of a numeric column, rounded to the
    // column's scale on SQLite (whose numbers are binary doubles). A null
    // column counts as 0.
    QString addTo(const QString& column, int scale) const;
    // A placeholder whose type PostgreSQL cannot infer from its context
    // ("? is null", "case when ? > 0"): typed explicitly there.
    QString decimalParam() const;
    QString textParam() const;
    QString integerParam() const;

    // What the engine under the dialect can do, asked by the layers above
    // instead of its kind.
    //
    // The clause that locks the rows a select reads until the transaction
    // ends (" for update"); empty where the write transaction holds the
    // whole database from its begin (SQLite's begin immediate).
    QString lockClause() const;
    // The same, holding the rows shared: other transactions may read and
    // share them, none may change them (" for share").
    QString shareLockClause() const;
    // Whether many rows go in one statement as one array per column
    // (ColumnArrays): a bulk update or insert "... from unnest(...)".
    bool hasColumnArrays() const;
    // Whether writes can be held to go with the next statement (HeldWrites,
    // execHeld, execExpecting checked by the server).
    bool holdsWrites() const;
    // Whether rows carry the transaction that wrote them last (xmin), so
    // that "still as that transaction wrote them" is asked by the server.
    bool hasRowTransactions() const;
    // The clause of lockClause() for the rows of one table of a join only,
    // named by its alias in the from list (" for update of t").
    QString lockClauseOf(const QString& alias) const;
    // A statement that makes the transaction wait for, then hold until it
    // ends, the lock named by two integers (bind both): one run at a time
    // among the stations. Empty where the write transaction holds the whole
    // database from its begin.
    QString transactionLock() const;
    // The server's current local date (a date, not a date-time).
    QString today() const;
    // The greatest whole number not above a numeric expression (written with
    // the expression twice where the engine has no floor()).
    QString floor(const QString& expr) const;
    // An arithmetic result as exact as the column types it came from: rounded
    // to `places` decimals where numbers are binary doubles (SQLite, where
    // 7.5 may come out as 7.4999999...), as it is where they are decimals.
    QString exactResult(const QString& expr, int places) const;
    // The column that names a row of a table most cheaply, for a table read
    // again by its own keys ("where T.x in (select x from T where ...)"):
    // the engine's row id where it has one (SQLite's rowid), else the
    // table's key column `keyColumn`.
    QString rowKey(const QString& keyColumn) const;
    // The select that counts the indexes of the current schema with a name
    // (bind the name; its case does not matter).
    QString indexCountQuery() const;
    // Whether alter table adds any column, whatever its default, and changes
    // a column's type; where it does not (SQLite), such a change rebuilds
    // the table.
    bool altersColumns() const;
    // Whether the database has login users of its own (server roles with
    // passwords) that the program manages.
    bool hasLoginRoles() const;
    // The statement that lets the prepared statements of a transaction keep
    // a plan made for any values (run first in the transaction); empty where
    // the engine has no such setting.
    QString reusePlansSetting() const;
    // The statement that names the connection to the server, so that other
    // sessions see which station holds it (bind the name, at most 63
    // characters); empty where there is no server.
    QString sessionNameSetting() const;

    // Returns name when it is a plain SQL identifier (letters, digits and
    // underscores, not starting with a digit, at most 63 characters);
    // otherwise throws DbError. Identifiers are emitted unquoted so that
    // PostgreSQL folds them like the tables it created.
    static QString checkedIdentifier(const QString& name);
    // A database name typed by a user: validated as above and quoted.
    static QString quotedDatabaseName(const QString& name);
    static bool isPlainIdentifier(const QString& name);
    // Words the dictionary must not use as table or column names.
    static bool isReservedWord(const QString& name);

private:
    DbKind m_kind;
};

} // namespace lc::db
