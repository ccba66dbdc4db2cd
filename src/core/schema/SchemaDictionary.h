#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace lc::db {
class Database;
}

namespace lc::schema {

class SchemaError : public std::runtime_error {
public:
    explicit SchemaError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// One column of the dictionary (a TB_MX row).
struct ColumnDef {
    int xh = 0;             // position in the table, from 1
    QString name;           // MC
    QString type;           // LX, lower case: varchar, numeric, int, identity, datetime, text, image, ...
    std::optional<int> width; // KD: varchar width or numeric precision
    std::optional<int> scale; // XSW: numeric scale
    bool allowNull = true;  // AllowNull
    QString defaultClause;  // MR: as written, or "@@datetime"
    QString remark;         // SM

    bool isIdentity() const { return type == QLatin1String("identity"); }
    // The type as the dictionary files write it: "varchar(20)", "numeric(16,4)".
    QString typeText() const;
};

// One table of the dictionary (a TB_ZB row with its columns).
struct TableDef {
    int id = 0;
    QString name;
    QString displayName;
    QString isType;
    bool isUse = true;
    bool isExecute = false;
    bool isEnd = false;
    QString upDownFlag;
    QString billName;
    QList<ColumnDef> columns;

    QStringList keyColumns() const;
    const ColumnDef* column(const QString& name) const; // case-insensitive
};

// The schema as data: read from the dictionary text files or from the
// TB_ZB/TB_MX tables of a registry, written to such tables, checked.
class SchemaDictionary {
public:
    SchemaDictionary() = default;

    // Parses the text format (see data/schema/README.md).
    static SchemaDictionary parse(const QString& text, const QString& sourceName);
    static SchemaDictionary loadFile(const QString& path);
    // Every *.schema file of a folder, in file-name order, as one dictionary.
    static SchemaDictionary loadFolder(const QString& folder);
    // Reads the rows of a table/column dictionary pair of a database
    // (TB_ZB/TB_MX in the registry, GG_TB_ZB/GG_TB_MX in an account set).
    static SchemaDictionary fromDatabase(db::Database& db, const QString& tableTable = QStringLiteral("TB_ZB"),
                                         const QString& columnTable = QStringLiteral("TB_MX"));

    // Appends the rows to such a pair of tables; withIsUse false leaves out
    // the IsUse column (the account set's copy has none).
    void writeToDatabase(db::Database& db, const QString& tableTable, const QString& columnTable,
                         bool withIsUse) const;

    // Adds tables; a name or ID already present is an error.
    void merge(const SchemaDictionary& other);

    // Tables in ID order.
    const QList<TableDef>& tables() const { return m_tables; }
    const TableDef* table(const QString& name) const; // case-insensitive
    bool isEmpty() const { return m_tables.isEmpty(); }

    // Checks what generation relies on: plain, non-reserved names, a key in
    // every table, known type widths, identity columns in the key.
    void validate() const;

    // A checksum of the whole content, to notice a changed dictionary.
    QString checksum() const;

private:
    void add(TableDef t);
    QList<TableDef> m_tables;
};

} // namespace lc::schema
