#pragma once

#include "core/db/Dialect.h"
#include "core/schema/SchemaDictionary.h"

namespace lc::schema {

// Turns dictionary rows into DDL for one database kind. The primary key is
// every NOT NULL column, named <table>_INDEX.
class DdlGenerator {
public:
    explicit DdlGenerator(db::DbKind kind) : m_kind(kind) {}

    QString createTable(const TableDef& table) const;
    QString dropTableIfExists(const QString& table) const;
    // columns: one column name or several separated by commas ("DWBM,RQ").
    QString createIndex(const QString& index, const QString& table, const QString& columns) const;
    QString addColumn(const QString& table, const ColumnDef& column) const;

    // The column as it stands in a create or alter statement.
    QString columnDefinition(const ColumnDef& column, bool inKey) const;

private:
    QString typeOf(const ColumnDef& column) const;
    QString defaultOf(const ColumnDef& column) const;
    bool sqliteIdentityKey(const TableDef& table) const;

    db::DbKind m_kind;
};

} // namespace lc::schema
