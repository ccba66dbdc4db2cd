#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <stdexcept>

namespace lc {

// An export file could not be written. message() is a Chinese text for the
// user that names the file.
class XlsxWriteError : public std::runtime_error {
public:
    explicit XlsxWriteError(const QString& message);
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// How the values of an exported column are written and shown.
enum class SheetColumnType {
    Text,     // "@": the value's text
    Integer,  // "0_ ": a number
    Decimal,  // "0.00" with `decimals` places: a number
    Date,     // "yyyy-mm-dd" (also date-time fields whose Tag is 0)
    DateTime, // "yyyy-mm-dd hh:mm:ss"
    Time      // "hh:mm:ss"
};

struct SheetColumn {
    QString label;
    SheetColumnType type = SheetColumnType::Text;
    int decimals = 2;   // Decimal only: places shown, 0..15
    double width = 0;   // in characters; 0 = fitted to the label and the values
};

// A titled table: row 1 the title merged over every column, row 2 the
// labels, the rows from row 3. The caller passes only the columns to show
// (the visible fields), in order.
//
// Values (one per column, missing ones count as empty):
// - a null or invalid QVariant, or an empty text, is an empty cell (with the
//   column's format and borders);
// - Integer and Decimal columns take integers, doubles, lc::Decimal (or any
//   type that converts to its exact text) and numeric text; a Decimal becomes
//   a binary double only here, at the file boundary. An integer of more than
//   15 digits, which a spreadsheet number cannot hold exactly, and any value
//   that is not a number are written as text, so nothing is lost;
// - Date, DateTime and Time columns take QDate, QDateTime, QTime or ISO text
//   ("yyyy-MM-dd[ HH:mm:ss]", "HH:mm:ss"); anything else, and dates before
//   1900 (which spreadsheets cannot hold), are written as text;
// - Text columns take the value's text (dates as "yyyy-MM-dd HH:mm:ss").
struct SheetTable {
    QString title;
    QString titleFontName = QStringLiteral("宋体");
    double titleFontSize = 16;
    QList<SheetColumn> columns;
    QList<QVariantList> rows;
};

// Writes the table as the first sheet ("Sheet1") of a new .xlsx workbook at
// `path` (mode 0600), replacing that file only when the whole workbook was
// written and synced to disk (PendingFile).
// Throws XlsxWriteError (the file cannot be written, a text longer than a
// cell holds, more rows than a sheet holds).
void writeXlsxTable(const QString& path, const SheetTable& table);

// Writes a titled table as writeXlsxTable does, a row at a time: the rows
// go to the file as they come (the library's constant-memory mode; texts are
// written in their cells instead of a shared table), so a table of any
// length needs the memory of one row. The target is replaced only at
// commit(). `table`'s rows are not used. The same checks and messages.
class XlsxTableWriter {
public:
    XlsxTableWriter(const QString& path, const SheetTable& table);
    ~XlsxTableWriter();
    XlsxTableWriter(const XlsxTableWriter&) = delete;
    XlsxTableWriter& operator=(const XlsxTableWriter&) = delete;

    void add(const QVariantList& row);
    void commit();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The file name the save dialog proposes for an export titled `title`:
// the title with the characters that cannot appear in a file name replaced
// by "_", plus ".xlsx" ("导出.xlsx" for an empty title).
QString exportFileName(const QString& title);

} // namespace lc
