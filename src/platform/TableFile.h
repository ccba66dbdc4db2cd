#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <stdexcept>

namespace lc {

// A table file could not be read or its content cannot be written. The
// message reads "文件[<source>]第<line>行：<what>" ("文件[<source>]：<what>"
// when the fault is not on one line; "表[<name>]：<what>" for a table
// refused by serialize()), all in the program's words.
class TableFileError : public std::runtime_error {
public:
    enum class Subject { File, Table };
    TableFileError(const QString& source, int line, const QString& what, Subject subject = Subject::File);
    const QString& source() const { return m_source; }
    int line() const { return m_line; }  // 1-based; 0 when not about one line
    // What is wrong, without the file and line.
    const QString& reason() const { return m_reason; }

private:
    QString m_source;
    int m_line;
    QString m_reason;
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

// Reads a table file a line at a time, so that a file of any size needs the
// memory of one row: the header when opened, then each row by next(). The
// same rules and messages as TableFile::read.
class TableFileReader {
public:
    explicit TableFileReader(const QString& path);  // reads the header; throws TableFileError
    ~TableFileReader();
    TableFileReader(const TableFileReader&) = delete;
    TableFileReader& operator=(const TableFileReader&) = delete;

    const QString& tableName() const;
    const QList<TableFileColumn>& columns() const;
    // The next row into `row` (one value per column); false after the last.
    // Throws TableFileError for a row that breaks the format.
    bool next(QVariantList& row);
    // The line of the row next() read last (1-based).
    int line() const;
    // How many rows follow the header (counted over the file's line ends,
    // without reading the rows).
    qint64 rowCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Writes a table file a row at a time into a new file beside the target,
// which replaces the target (writeFileSafely's guarantees, mode 0600) only at
// commit(); without it the target stays as it was. Refuses what
// TableFile::write refuses (TableFileError), naming the row.
class TableFileWriter {
public:
    TableFileWriter(const QString& path, const QString& tableName, const QList<TableFileColumn>& columns);
    ~TableFileWriter();
    TableFileWriter(const TableFileWriter&) = delete;
    TableFileWriter& operator=(const TableFileWriter&) = delete;

    void add(const QVariantList& row);
    void commit();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace lc
