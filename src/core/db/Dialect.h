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
    // Whether many rows go in one statement as one array per column
    // (ColumnArrays): a bulk update or insert "... from unnest(...)".
    bool hasColumnArrays() const;
    // Whether writes can be held to go with the next statement (HeldWrites,
    // execHeld, execExpecting checked by the server).
    bool holdsWrites() const;
    // Whether rows carry the transaction that wrote them last (xmin), so
    // that "still as that transaction wrote them" is asked by the server.
    bool hasRowTransactions() const;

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
