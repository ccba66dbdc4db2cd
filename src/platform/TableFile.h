#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <stdexcept>

namespace lc {

// A table file could not be read or its content cannot be written. The
// message reads "<source>:<line>: <what>" (no line part when the fault is
// not on one line).
class TableFileError : public std::runtime_error {
public:
    TableFileError(const QString& source, int line, const QString& what);
    const QString& source() const { return m_source; }
    int line() const { return m_line; }  // 1-based; 0 when not about one line

private:
    QString m_source;
    int m_line;
};

// How the values of a column are held, decided by the base name of its type.
enum class TableFileKind {
    Integer,  // int, identity, integer, smallint, bigint, tinyint, bit: qint64
    Numeric,  // numeric, decimal, float, real, money: QString with the exact decimal text
    Binary,   // image, blob, bytea, varbinary: QByteArray (base64 in the file)
    Text      // anything else (varchar, char, text, datetime, ...): QString
};

struct TableFileColumn {
    QString name;
    QString type;  // as the schema writes it: "varchar(20)", "numeric(16,4)", "int", ...
};

// The rows of one table in the lanchuan table text format (see
// data/README.md): seed files ShareDATA/<table>.dat and table export/import.
// A NULL value is a null QVariant; on writing, any QVariant whose isNull() is
// true counts as NULL, so typed nulls from a query work too.
class TableFile {
public:
    QString tableName;
    QList<TableFileColumn> columns;
    QList<QVariantList> rows;

    static TableFile read(const QString& path);
    static TableFile parse(const QByteArray& content, const QString& sourceName);

    // Both refuse (TableFileError) a table that cannot be written faithfully:
    // a row whose size differs from the columns, a value that does not fit the
    // kind of its column, a name with a tab or line break, duplicate columns.
    QByteArray serialize() const;
    void write(const QString& path) const;  // atomic (writeFileSafely), mode 0600; creates the folder

    int columnIndex(const QString& name) const;  // case-insensitive; -1 if absent
    static TableFileKind kindOf(const QString& type);

    // The first line of every table file.
    static constexpr int kVersion = 1;
};

}  // namespace lc
