#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <stdexcept>

namespace lc {

// A dBASE table could not be written or read. message() is a Chinese text
// for the user (the reason; the caller names the file).
class DbfError : public std::runtime_error {
public:
    explicit DbfError(const QString& message);
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// The field kinds this program writes and reads. Logical fields of other
// programs are read as "T"/"F"/"?" text.
enum class DbfFieldType {
    Text,    // C: GBK text, width in bytes (1..254)
    Number,  // N: a decimal number right-aligned in `width` characters with `decimals` places
    Date,    // D: YYYYMMDD
    Logical  // L: read only
};

struct DbfField {
    QString name;  // 1..10 ASCII letters, digits or '_'
    DbfFieldType type = DbfFieldType::Text;
    int width = 10;
    int decimals = 0;
};

// The rows of one dBASE (dBASE III/5.0 .dbf, no memo) table. Values are texts
// or null QVariants (NULL):
// - Text: the text, written in GBK. Leading and trailing spaces are not kept
//   (the format pads with spaces), and an empty text reads back as NULL;
// - Number: plain decimal text ("-12.5"; at most `decimals` places);
// - Date: "yyyy-MM-dd".
// Written through shapelib, with the GBK language-driver mark (LDID 122).
struct DbfTable {
    QList<DbfField> fields;
    QList<QVariantList> rows;  // one value per field

    int fieldIndex(const QString& name) const;  // case-insensitive; -1 if absent
};

// Writes the table to `path` (a ".dbf" name, mode 0600) through
// writeFileSafely, so an older file is replaced only by a complete table. Throws DbfError for a value that does not fit
// its field (too wide, not GBK, not a number or date), naming row and field,
// and when the file cannot be written.
void writeDbf(const QString& path, const DbfTable& table);

// Reads every record that is not marked deleted. Throws DbfError for a file
// that is missing, not a dBASE table, or cut short, and for a text that is
// not GBK (naming record and field).
DbfTable readDbf(const QString& path);

// Reads a dBASE table a record at a time (the memory of one record whatever
// the file's size): the fields when opened, then each record not marked
// deleted by next(). The same rules and messages as readDbf.
class DbfReader {
public:
    explicit DbfReader(const QString& path);  // throws DbfError
    ~DbfReader();
    DbfReader(const DbfReader&) = delete;
    DbfReader& operator=(const DbfReader&) = delete;

    const QList<DbfField>& fields() const;
    // Records in the file, deleted ones included.
    int recordCount() const;
    // The next record into `row`; false after the last. Throws DbfError.
    bool next(QVariantList& row);
    // The number of the record next() read last (1-based).
    int recordNumber() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Writes a dBASE table a record at a time into a new file beside the target,
// which replaces the target (mode 0600) only at commit(). The same checks and
// messages as writeDbf.
class DbfWriter {
public:
    DbfWriter(const QString& path, const QList<DbfField>& fields);  // throws DbfError
    ~DbfWriter();
    DbfWriter(const DbfWriter&) = delete;
    DbfWriter& operator=(const DbfWriter&) = delete;

    void add(const QVariantList& row);
    void commit();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace lc
