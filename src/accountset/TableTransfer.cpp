/*
 * Copies whole tables between the database and a folder, one file per table, as table files,
 * spreadsheets or DBF files. run checks the folder and hands over to exportTables or importTables,
 * which both call loadShapes to learn the columns of the chosen tables. An export feeds one row
 * walk, forEachTableRow, into the writer of the chosen type. An import wraps each file in a
 * RowSource, matches its columns with planImport, then lets importRows pass each value through
 * checkedValue before inserting it. Helpers report failures as exceptions, which the two methods
 * turn into a warning and a false result.
 */
#include "accountset/TableTransfer.h"

#include "accountset/AccountSetCreator.h"
#include "core/Decimal.h"
#include "core/ImportMap.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Rights.h"
#include "core/SystemLog.h"
#include "core/db/Database.h"
#include "core/db/Transaction.h"
#include "core/schema/SchemaDictionary.h"
#include "engines/ApprovalOrder.h"
#include "platform/DbfFile.h"
#include "platform/GbkCodec.h"
#include "platform/SheetReader.h"
#include "platform/TableFile.h"
#include "platform/XlsxWriter.h"

#include <QDir>
#include <QFileInfo>

#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace lc::accountset {

namespace {

constexpr int kSpreadsheetDigits = 15; // what a spreadsheet number holds exactly
// Widest text field writeDbfTable declares, in GBK bytes and not characters: 127 Chinese
// characters of two bytes each fill it.
constexpr int kDbfTextBytes = 254;

using db::Dialect;

// Decides how a value is read from the database, which field type it gets in a file and how it is
// checked on import. Binary columns travel only in table files; the spreadsheet and DBF writers
// leave them out.
enum class Kind { Integer, Decimal, DateTime, Text, Binary };

// One column of a table as the transfer handles it: from the dictionary,
// present in the database.
struct Column {
    QString name;
    QString typeText; // as the dictionary writes it
    Kind kind = Kind::Text;
    // With 0 the digit check in checkedValue is skipped and writeDbfTable assumes a precision of
    // 18.
    int width = 0;     // varchar characters or numeric precision; 0 unknown
    int scale = 0;     // numeric
    bool allowNull = true;
    // Makes checkedValue refuse numbers outside the 32-bit range, so the row is named before the
    // database sees the value.
    bool int32 = false; // int / identity: a 32-bit column on PostgreSQL
};

// Compares the bare, lower-case type name: "numeric" is a Decimal, while a text with its size,
// such as "numeric(18,2)", would match nothing and come out as Text. Types not listed are handled
// as text.
Kind kindOf(const QString& type)
{
    static const QStringList integers{QStringLiteral("int"), QStringLiteral("identity"), QStringLiteral("integer"),
                                      QStringLiteral("smallint"), QStringLiteral("bigint"), QStringLiteral("tinyint")};
    if (integers.contains(type))
        return Kind::Integer;
    if (type == QLatin1String("numeric") || type == QLatin1String("decimal") || type == QLatin1String("money"))
        return Kind::Decimal;
    if (type == QLatin1String("datetime") || type == QLatin1String("date") || type.startsWith(QLatin1String("timestamp")))
        return Kind::DateTime;
    if (type == QLatin1String("image") || type == QLatin1String("blob") || type == QLatin1String("bytea"))
        return Kind::Binary;
    return Kind::Text;
}

// A chosen table as loadShapes found it. A column's position in columns is also its index in the
// rows of forEachTableRow and in ImportPlan::target, so the list must keep its order once it is
// filled.
struct TableShape {
    QString name;
    QList<Column> columns;
    // The columns that refuse NULL, in dictionary order; they serve to sort an export. When the
    // list is empty, the rows come in no fixed order.
    QStringList keys;
    // Comes from Impl::dictionary, so it is good only as long as that dictionary is not loaded
    // again.
    const schema::TableDef* def = nullptr;

    // Ignores case, as the names in a file may differ in case from the dictionary. Gives -1 for a
    // name the table lacks, which callers use to skip a column or reject a header.
    int indexOf(const QString& column) const
    {
        for (int i = 0; i < columns.size(); ++i)
            if (columns[i].name.compare(column, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
    QStringList names() const
    {
        QStringList n;
        for (const Column& c : columns)
            n << c.name;
        return n;
    }
};

// A step that failed; its text follows "失败！原因：".
class TransferError : public std::runtime_error {
public:
    explicit TransferError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

QString fileLabel(const QString& path)
{
    return QStringLiteral("文件[%1]").arg(QDir::toNativeSeparators(path));
}

// --- reading a table for export ---------------------------------------------------------------

// Rows of a table read a page at a time: on PostgreSQL through a cursor (the
// driver would hold a whole result), on SQLite by stepping one statement.
constexpr int kExportPage = 5000;

// Calls `row` with each row of the table in key order, its values: null,
// qint64, QString (exact decimal text with the column's scale), QDateTime,
// QByteArray or QString.
void forEachTableRow(db::Database& db, const TableShape& t, const std::function<void(const QVariantList&)>& row)
{
    // Identifiers cannot be bound as parameters, so each name goes through checkedIdentifier
    // before it is joined into the SQL. The select list follows t.columns, which lets take read
    // column i by number.
    QStringList cols;
    for (const Column& c : t.columns)
        cols << Dialect::checkedIdentifier(c.name);
    QStringList order;
    for (const QString& k : t.keys)
        order << Dialect::checkedIdentifier(k);
    QString sql = QStringLiteral("select %1 from %2").arg(cols.join(u','), Dialect::checkedIdentifier(t.name));
    if (!order.isEmpty())
        sql += QStringLiteral(" order by ") + order.join(u',');
    // One list is refilled for each row, so a handler that wants to keep values past its call must
    // copy them.
    QVariantList values;
    const auto take = [&](db::Query& q) {
        values.clear();
        values.reserve(t.columns.size());
        for (int i = 0; i < t.columns.size(); ++i) {
            const Column& c = t.columns[i];
            const QVariant v = q.value(i);
            // NULL is set aside before the switch, because conversions such as toString would turn
            // it into an ordinary empty value.
            if (v.isNull()) {
                values << QVariant();
                continue;
            }
            switch (c.kind) {
            case Kind::Integer:
                values << QVariant::fromValue(Decimal::fromVariant(v).toInt64());
                break;
            case Kind::Decimal:
                // Fixed to the column's scale, so with scale 2 a stored 5 goes out as 5.00. Text
                // is passed on and not a double, which could not hold each decimal exactly.
                values << Decimal::fromVariant(v).withScale(c.scale).toString(c.scale);
                break;
            case Kind::DateTime:
                values << db::parseStoredDateTime(v);
                break;
            case Kind::Binary:
                values << v.toByteArray();
                break;
            case Kind::Text:
                values << v.toString();
                break;
            }
        }
        row(values);
    };
    if (db.kind() != db::DbKind::PostgreSQL) {
        db::Query q = db.query(sql);
        while (q.next())
            take(q);
        return;
    }
    db::Transaction reading(db); // a cursor lives in a transaction; nothing is written
    db.exec(QStringLiteral("declare lc_transfer_rows no scroll cursor for ") + sql);
    const QString fetch = QStringLiteral("fetch forward %1 from lc_transfer_rows").arg(kExportPage);
    // read starts at a full page only to enter the loop, and a page that is not full ends it.
    // 12000 rows take fetches of 5000, 5000 and 2000, while 10000 rows need a third, empty fetch
    // to find the end.
    for (int read = kExportPage; read == kExportPage;) {
        read = 0;
        db::Query q = db.query(fetch);
        while (q.next()) {
            take(q);
            ++read;
        }
    }
    db.exec(QStringLiteral("close lc_transfer_rows"));
}

QString dateTimeText(const QVariant& v)
{
    return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Counts the rows written, for the progress.
using RowWritten = std::function<void()>;

// --- writers ---------------------------------------------------------------------------------

void writeDat(db::Database& db, const QString& path, const TableShape& t, const RowWritten& written)
{
    // The type text goes into the file with each name; DatRowSource later works out from it how to
    // read the values, without asking the dictionary. Binary columns are included, unlike in the
    // other two formats.
    QList<TableFileColumn> columns;
    for (const Column& c : t.columns)
        columns << TableFileColumn{c.name, c.typeText};
    TableFileWriter file(path, t.name, columns);
    QVariantList out;
    forEachTableRow(db, t, [&](const QVariantList& row) {
        out.clear();
        for (int i = 0; i < row.size(); ++i)
            out << (t.columns[i].kind == Kind::DateTime && !row[i].isNull() ? QVariant(dateTimeText(row[i])) : row[i]);
        file.add(out);
        written();
    });
    file.commit();
}

// Counts digits from the first non-zero one on, skipping sign and point. Trailing zeros count:
// 0.0500 gives 3, and 123456789012.0000 gives 16, one more than kSpreadsheetDigits allows. A zero
// gives 0.
int significantDigits(const QString& decimalText)
{
    int digits = 0;
    bool leading = true;
    for (QChar ch : decimalText) {
        if (!ch.isDigit())
            continue;
        if (leading && ch == u'0')
            continue;
        leading = false;
        ++digits;
    }
    return digits;
}

void writeXlsx(db::Database& db, const QString& path, const TableShape& t, const RowWritten& written)
{
    // A value a spreadsheet number cannot hold exactly makes its column
    // text, so nothing is rounded on the way: a first pass finds them.
    QList<bool> exact(t.columns.size(), true);
    bool anyDecimal = false;
    for (const Column& c : t.columns)
        anyDecimal = anyDecimal || c.kind == Kind::Decimal;
    // Tables without a decimal column are spared the extra read of their rows.
    if (anyDecimal)
        forEachTableRow(db, t, [&](const QVariantList& row) {
            for (int i = 0; i < t.columns.size(); ++i)
                if (t.columns[i].kind == Kind::Decimal && !row[i].isNull()
                    && significantDigits(row[i].toString()) > kSpreadsheetDigits)
                    exact[i] = false;
        });
    SheetTable sheet;
    sheet.title = t.name;
    // Maps sheet columns back to row positions, as binary columns are dropped. With a binary
    // column in the middle of three, source is 0, 2 and each sheet row takes row[0] and row[2].
    QList<int> source;
    for (int i = 0; i < t.columns.size(); ++i) {
        const Column& c = t.columns[i];
        if (c.kind == Kind::Binary)
            continue;
        SheetColumn col;
        col.label = c.name;
        switch (c.kind) {
        case Kind::Integer:
            col.type = SheetColumnType::Integer;
            break;
        case Kind::Decimal:
            col.type = exact[i] ? SheetColumnType::Decimal : SheetColumnType::Text;
            col.decimals = c.scale;
            break;
        case Kind::DateTime:
            col.type = SheetColumnType::DateTime;
            break;
        default:
            col.type = SheetColumnType::Text;
            break;
        }
        sheet.columns << col;
        source << i;
    }
    XlsxTableWriter file(path, sheet);
    QVariantList out;
    forEachTableRow(db, t, [&](const QVariantList& row) {
        out.clear();
        for (int i : source)
            out << row[i];
        file.add(out);
        written();
    });
    file.commit();
}

void writeDbfTable(db::Database& db, const QString& path, const TableShape& t, const RowWritten& written)
{
    // The fields' widths and whether date-times are dates come from the
    // values: a first pass reads them.
    QList<int> widest(t.columns.size(), 1);
    // Stays true until a value with a time of day turns up, so a column holding just NULLs is
    // written as a date field.
    QList<bool> midnight(t.columns.size(), true);
    forEachTableRow(db, t, [&](const QVariantList& row) {
        for (int i = 0; i < t.columns.size(); ++i) {
            if (row[i].isNull())
                continue;
            if (t.columns[i].kind == Kind::DateTime)
                midnight[i] = midnight[i] && row[i].toDateTime().time() == QTime(0, 0);
            else if (t.columns[i].kind == Kind::Text)
                widest[i] = qMax(widest[i], gbkLength(row[i].toString()));
        }
    });
    QList<DbfField> fields;
    QList<int> source;
    // Made from the names of all columns, binary ones too, even though these get no field.
    // DbfRowSource shortens the same full list, and the numbered endings match only if both sides
    // start from it.
    const QStringList fieldNames = dbfFieldNames(t.names());
    QList<bool> dateOnly;
    for (int i = 0; i < t.columns.size(); ++i) {
        const Column& c = t.columns[i];
        if (c.kind == Kind::Binary)
            continue;
        DbfField f;
        f.name = fieldNames[i];
        bool asDate = false;
        switch (c.kind) {
        case Kind::Integer:
            f.type = DbfFieldType::Number;
            // Room for any 64-bit integer: -9223372036854775808 takes 20 characters.
            f.width = 20;
            break;
        case Kind::Decimal: {
            const int precision = c.width > 0 ? c.width : 18;
            f.type = DbfFieldType::Number;
            f.decimals = c.scale;
            // Adds one place for the sign and, with decimals, one for the point: numeric(10,2)
            // gets 12 and numeric(10,0) gets 11. numeric(18,2) comes to exactly 20, the cap.
            f.width = qMin(20, precision + (c.scale > 0 ? 2 : 1));
            break;
        }
        case Kind::DateTime:
            asDate = midnight[i];
            f.type = asDate ? DbfFieldType::Date : DbfFieldType::Text;
            // 8 is the size of a DBF date, YYYYMMDD; 19 is the length of the text dateTimeText
            // makes.
            f.width = asDate ? 8 : 19;
            break;
        default:
            f.type = DbfFieldType::Text;
            f.width = qMin(widest[i], kDbfTextBytes);
            break;
        }
        fields << f;
        source << i;
        dateOnly << asDate;
    }
    DbfWriter file(path, fields);
    QVariantList out;
    forEachTableRow(db, t, [&](const QVariantList& row) {
        out.clear();
        for (int k = 0; k < source.size(); ++k) {
            const int i = source[k];
            const QVariant& v = row[i];
            // An empty text goes out as null too. On import checkedValue makes it an empty text
            // again where the column refuses NULL, and NULL where the column allows it.
            if (v.isNull() || (t.columns[i].kind == Kind::Text && v.toString().isEmpty())) {
                out << QVariant();
                continue;
            }
            switch (t.columns[i].kind) {
            case Kind::Integer:
                out << QString::number(v.toLongLong());
                break;
            case Kind::DateTime:
                out << (dateOnly[k] ? v.toDateTime().date().toString(QStringLiteral("yyyy-MM-dd")) : dateTimeText(v));
                break;
            default:
                out << v.toString();
                break;
            }
        }
        file.add(out);
        written();
    });
    file.commit();
}

// --- readers ---------------------------------------------------------------------------------

// One value of an import file: a sheet cell (Empty = NULL), or an empty text
// that is not NULL, or binary data (table files only).
struct SourceValue {
    // checkedValue looks at bytes first, then at emptyText, and only then at the cell, so a source
    // sets just the one that applies and clears the others.
    SheetCell cell;
    bool emptyText = false;
    std::optional<QByteArray> bytes;

    // Empty again for the next row (in place: the row's list is reused).
    void clear()
    {
        cell = SheetCell();
        emptyText = false;
        bytes.reset();
    }
};

// The rows of one import file, read one at a time.
class RowSource {
public:
    virtual ~RowSource() = default;
    // Hands each row's values (one per column of `columns`) and its number
    // in the file, for messages, to `row`. Throws TransferError.
    using RowHandler = std::function<void(const QList<SourceValue>&, int)>;
    // The list given to the handler is reused for the next row, so the handler has to copy what it
    // keeps.
    virtual void forEachRow(const RowHandler& row) = 0;
    // How many rows the file holds (for the progress).
    virtual qint64 rowCount() const = 0;

    QString path;
    // Follows the row number in error messages: 第3行 for a sheet, 第3条记录 for the two record-based
    // files.
    QString rowWord = QStringLiteral("行");
    // Names as found in the file, unknown ones included; planImport picks out those the table has.
    QStringList columns;
};

// A file read a row at a time by the source itself (next: false at its end).
class PulledRowSource : public RowSource {
public:
    void forEachRow(const RowHandler& handler) final
    {
        QList<SourceValue> values;
        int position = 0;
        while (next(values, position))
            handler(values, position);
    }

protected:
    virtual bool next(QList<SourceValue>& values, int& position) = 0;
};

// Leaves the cell Empty for an empty text, whatever type is asked for. As checkedValue takes an
// Empty cell for NULL, a source that can tell the two apart has to set emptyText itself.
SheetCell textCell(const QString& text, SheetCellType type = SheetCellType::Text)
{
    SheetCell c;
    if (!text.isEmpty()) {
        c.type = type;
        c.text = text;
    }
    return c;
}

// A table file that breaks the format names its line; one that cannot be
// read at all says why.
QString damagedTableFile(const QString& path, const TableFileError& e)
{
    // A line of 0 or less belongs to no place in the file, so the error's own text is shown whole.
    if (e.line() <= 0)
        return QString::fromUtf8(e.what());
    return fileLabel(path) + QStringLiteral("已损坏，第%1行：").arg(e.line()) + e.reason();
}

class DatRowSource : public PulledRowSource {
public:
    // The reader is opened through a static helper in the initialiser, because a catch in the
    // constructor's body could not translate an error thrown there.
    DatRowSource(const QString& file, const TableShape& t) : m_reader(open(file))
    {
        // The file carries its table's name, so one that was renamed to another table is refused
        // before a row is read.
        if (m_reader->tableName().compare(t.name, Qt::CaseInsensitive) != 0)
            throw TransferError(fileLabel(file) + QStringLiteral("中是表[%1]的数据，不是表[%2]的！").arg(m_reader->tableName(), t.name));
        path = file;
        rowWord = QStringLiteral("条记录");
        for (const TableFileColumn& c : m_reader->columns()) {
            columns << c.name;
            // Kinds come from the types written in the file, not from the present dictionary, so a
            // column whose type has changed since is still read the way it was written;
            // checkedValue then fits the value to the table.
            m_kinds << TableFile::kindOf(c.type);
        }
        m_rows = m_reader->rowCount();
    }

    qint64 rowCount() const override { return m_rows; }

private:
    bool next(QList<SourceValue>& values, int& position) override
    {
        try {
            if (!m_reader->next(m_raw))
                return false;
        } catch (const TableFileError& e) {
            throw TransferError(damagedTableFile(path, e));
        }
        position = ++m_read;
        values.resize(m_raw.size());
        for (int i = 0; i < m_raw.size(); ++i) {
            const QVariant& v = m_raw[i];
            SourceValue& sv = values[i];
            sv.clear();
            if (v.isNull()) {
                // NULL: an empty cell.
            } else if (m_kinds[i] == TableFileKind::Binary) {
                sv.bytes = v.toByteArray();
            } else if (m_kinds[i] == TableFileKind::Integer || m_kinds[i] == TableFileKind::Numeric) {
                // Handed on as text marked Number, so that one conversion, importValue, serves
                // table files and sheets alike.
                sv.cell = textCell(v.toString(), SheetCellType::Number);
            } else if (v.toString().isEmpty()) {
                // The table file tells an empty text from NULL, and the flag carries that
                // difference on; the cell alone would be taken for NULL.
                sv.emptyText = true;
            } else {
                sv.cell = textCell(v.toString());
            }
        }
        return true;
    }

    static std::unique_ptr<TableFileReader> open(const QString& file)
    {
        try {
            return std::make_unique<TableFileReader>(file);
        } catch (const TableFileError& e) {
            throw TransferError(damagedTableFile(file, e));
        }
    }

    std::unique_ptr<TableFileReader> m_reader;
    QList<TableFileKind> m_kinds;
    QVariantList m_raw;
    qint64 m_rows = 0;
    int m_read = 0;
};

// A spreadsheet's rows as the sheet reader hands them over, one at a time:
// a first reading finds the column names (the first row, or the second below
// a title) and counts the rows; the second hands them over.
class SheetRowSource : public RowSource {
public:
    SheetRowSource(const QString& file, const TableShape& t)
    {
        path = file;
        // Every cell with a value names a column of the table.
        auto namesColumns = [&t](const SheetRow& row) {
            // A blank row must not pass for a header, so at least one name is required. A single
            // unknown name rejects the row, which is how a title above the names is passed over.
            bool any = false;
            for (const SheetCell& c : row) {
                if (c.isEmpty())
                    continue;
                if (t.indexOf(c.text.trimmed()) < 0)
                    return false;
                any = true;
            }
            return any;
        };
        read([&](int r, const SheetRow& cells) {
            if (m_header >= 0) {
                ++m_rows;
                return true;
            }
            // r counts from 0, so rows 0 and 1 have been tried by now; returning false ends the
            // reading.
            if (r > 1)
                return false;
            if (namesColumns(cells)) {
                m_header = r;
                // Blank header cells are kept as empty names so that positions still match the
                // cells of the rows below; planImport finds no table column for them and skips
                // them.
                for (const SheetCell& c : cells)
                    columns << c.text.trimmed();
            }
            return true;
        });
        if (m_header < 0)
            throw TransferError(fileLabel(file) + QStringLiteral("的第1行或第2行不是表[%1]的列名！").arg(t.name));
    }

    void forEachRow(const RowHandler& handler) override
    {
        QList<SourceValue> values;
        read([&](int r, const SheetRow& cells) {
            // Skips title and header: with the names in the second row, m_header is 1 and the data
            // starts at r = 2, reported as row 3.
            if (r <= m_header)
                return true;
            values.resize(columns.size());
            for (int i = 0; i < columns.size(); ++i) {
                values[i].clear();
                // A row may have fewer cells than the header; the columns beyond its end stay
                // Empty and count as NULL.
                if (i < cells.size())
                    values[i].cell = cells[i];
            }
            handler(values, r + 1);
            return true;
        });
    }

    qint64 rowCount() const override { return m_rows; }

private:
    void read(const std::function<bool(int, const SheetRow&)>& row) const
    {
        try {
            forEachSheetRow(path, row);
        } catch (const SheetReadError& e) {
            throw TransferError(fileLabel(path) + QStringLiteral("不能读取：") + e.message());
        }
    }

    int m_header = -1;
    qint64 m_rows = 0;
};

class DbfRowSource : public PulledRowSource {
public:
    DbfRowSource(const QString& file, const TableShape& t)
    {
        path = file;
        rowWord = QStringLiteral("条记录");
        try {
            m_reader = std::make_unique<DbfReader>(file);
        } catch (const DbfError& e) {
            throw TransferError(fileLabel(file) + QStringLiteral("不能读取：") + e.message());
        }
        // DBF field names are at most ten characters long, so an export shortens longer column
        // names. Shortening the table's names the same way leads back to the full column; a field
        // that matches none keeps its own name.
        const QStringList fieldNames = dbfFieldNames(t.names());
        for (const DbfField& f : m_reader->fields()) {
            QString column = f.name;
            for (int i = 0; i < fieldNames.size(); ++i)
                if (fieldNames[i].compare(f.name, Qt::CaseInsensitive) == 0)
                    column = t.columns[i].name;
            columns << column;
        }
    }

    qint64 rowCount() const override { return m_reader->recordCount(); }

private:
    bool next(QList<SourceValue>& values, int& position) override
    {
        try {
            if (!m_reader->next(m_raw))
                return false;
        } catch (const DbfError& e) {
            throw TransferError(fileLabel(path) + QStringLiteral("不能读取：") + e.message());
        }
        position = m_reader->recordNumber();
        const QList<DbfField>& fields = m_reader->fields();
        values.resize(fields.size());
        for (int i = 0; i < fields.size(); ++i) {
            const QVariant& v = m_raw[i];
            SourceValue& sv = values[i];
            sv.clear();
            if (!v.isNull()) {
                const DbfFieldType type = fields[i].type;
                // The field's type goes along with the text so that importValue can tell a number
                // or a date from plain text. A date-time column exported with times is a Text
                // field and arrives here as text.
                sv.cell = textCell(v.toString(), type == DbfFieldType::Number ? SheetCellType::Number
                                                 : type == DbfFieldType::Date ? SheetCellType::Date
                                                                              : SheetCellType::Text);
            }
        }
        return true;
    }

    std::unique_ptr<DbfReader> m_reader;
    QVariantList m_raw;
};

// --- checking values ---------------------------------------------------------------------------

ImportField fieldOf(const Column& c)
{
    ImportField f;
    f.name = c.name;
    f.label = c.name;
    switch (c.kind) {
    case Kind::Integer:
        f.type = ImportFieldType::Integer;
        break;
    case Kind::Decimal:
        f.type = ImportFieldType::Decimal;
        f.scale = c.scale;
        break;
    case Kind::DateTime:
        f.type = ImportFieldType::DateTime;
        break;
    default:
        f.type = ImportFieldType::Text;
        f.maxLength = c.width;
        break;
    }
    return f;
}

// The value to store, or nullopt with *reason.
std::optional<QVariant> checkedValue(const Column& c, const SourceValue& v, QString* reason)
{
    const QString title = QStringLiteral("[%1]").arg(c.name);
    if (v.bytes) {
        if (c.kind == Kind::Binary)
            return QVariant(*v.bytes);
        *reason = title + QStringLiteral("的值是二进制数据！");
        return std::nullopt;
    }
    const bool isNull = !v.emptyText && v.cell.isEmpty();
    if (v.emptyText || isNull) {
        // An empty text is stored as such, and so is a NULL that a text column refuses. A NULL the
        // column allows goes on to the next test. For the other kinds an empty text is refused
        // even where NULL is allowed.
        if (c.kind == Kind::Text && (v.emptyText || !c.allowNull))
            return QVariant(QStringLiteral("")); // an empty text, not NULL
        if (isNull && c.allowNull)
            return QVariant();
        *reason = title + (isNull ? QStringLiteral("不能为空！") : QStringLiteral("的值为空！"));
        return std::nullopt;
    }
    // Comes after the NULL tests, so a binary column may be left blank in a sheet or DBF file;
    // only a value written there is refused.
    if (c.kind == Kind::Binary) {
        *reason = title + QStringLiteral("的值不是二进制数据！");
        return std::nullopt;
    }
    std::optional<QVariant> value = importValue(v.cell, fieldOf(c), reason);
    if (!value)
        return std::nullopt;
    const auto outOfRange = [&] {
        *reason = QStringLiteral("%1的值[%2]超出允许范围！").arg(title, v.cell.text);
        return std::nullopt;
    };
    // Digits before the point are limited to width minus scale: numeric(10,2) leaves 8, so
    // 123456789.50 with its 9 is refused.
    if (c.kind == Kind::Decimal && c.width > 0 && Decimal::fromVariant(*value).integerDigits() > c.width - c.scale)
        return outOfRange();
    if (c.kind == Kind::Integer && c.int32) {
        // Compared in 64 bits, because a cast to 32 bits first would wrap a large number into a
        // different one that passes.
        const qint64 n = value->toLongLong();
        if (n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
            return outOfRange();
    }
    return value;
}

// One import file and where its columns go.
struct ImportPlan {
    // Points into Impl::shapes, which must not change while plans exist.
    const TableShape* shape = nullptr;
    std::unique_ptr<RowSource> source;
    QStringList columns; // the table's columns filled, in insert order
    // Runs in step with columns and from: value from[k] of a file row goes to shape column
    // target[k]. A file with the columns note, price, code for a table of code, price gives from
    // 1, 2 and target 1, 0.
    QList<int> target;   // their places in the shape
    QList<int> from;     // and in the file's rows
};

ImportPlan planImport(const TableShape& t, std::unique_ptr<RowSource> source)
{
    ImportPlan p;
    p.shape = &t;
    for (int i = 0; i < source->columns.size(); ++i) {
        const int c = t.indexOf(source->columns[i]);
        // Columns the table lacks are ignored, and of two that name the same column the first
        // wins, as a column may stand only once in an insert.
        if (c < 0 || p.target.contains(c))
            continue;
        p.target << c;
        p.from << i;
        p.columns << t.columns[c].name;
    }
    if (p.columns.isEmpty())
        throw TransferError(fileLabel(source->path) + QStringLiteral("中没有表[%1]的列！").arg(t.name));
    p.source = std::move(source);
    return p;
}

// Rows an import inserts in one go.
constexpr int kImportBatch = 1000;

// Reads and checks the file's rows one at a time and inserts them in
// batches (multi-row inserts; arrays on PostgreSQL); `inserted` follows each
// row. A batch the database refuses is undone (a savepoint) and inserted
// again a row at a time, to name the row refused.
void importRows(db::Database& db, ImportPlan& p, const RowWritten& inserted)
{
    const QString table = Dialect::checkedIdentifier(p.shape->name);
    RowSource& s = *p.source;
    const auto rowError = [&s](int position, const QString& reason) {
        return TransferError(fileLabel(s.path) + QStringLiteral("第%1%2：").arg(position).arg(s.rowWord) + reason);
    };
    QList<QVariantList> batch;
    // Runs in step with batch, so a row the database refuses long after it was read can still be
    // named by its place in the file.
    QList<int> positions;
    batch.reserve(kImportBatch);
    positions.reserve(kImportBatch);
    const auto insertBatch = [&] {
        if (batch.isEmpty())
            return;
        try {
            // Nested in the import's transaction and declared inside the try, so it has ended,
            // with the batch undone, before the handler inserts again. PostgreSQL accepts no
            // further statements after an error until that is done.
            db::Transaction together(db);
            db::BulkInserter bulk(db, table, p.columns);
            for (const QVariantList& row : batch)
                bulk.add(row);
            bulk.flush();
            together.commit();
        } catch (const db::DbError&) {
            // Rows before the bad one go in again, and the bad one raises the error with its
            // position. If each row is accepted on its own, the import simply goes on.
            db::RowInserter alone(db, table, p.columns);
            for (int i = 0; i < batch.size(); ++i) {
                try {
                    alone.insert(batch[i]);
                } catch (const db::DbError& e) {
                    throw rowError(positions[i], e.message());
                }
            }
        }
        // Progress moves only once the whole batch is in, so rows tried twice are counted once.
        for (int i = 0; i < batch.size(); ++i)
            inserted();
        batch.clear();
        positions.clear();
    };
    s.forEachRow([&](const QList<SourceValue>& values, int position) {
        QVariantList row;
        row.reserve(p.target.size());
        for (int k = 0; k < p.target.size(); ++k) {
            QString reason;
            const int i = p.from[k];
            const std::optional<QVariant> v =
                checkedValue(p.shape->columns[p.target[k]], i < values.size() ? values[i] : SourceValue(), &reason);
            if (!v)
                throw rowError(position, reason);
            row << *v;
        }
        batch << row;
        positions << position;
        if (batch.size() >= kImportBatch)
            insertBatch();
    });
    // Inserts the remainder: 2500 rows go in as 1000, 1000 and these last 500.
    insertBatch();
}

// Hands (done, total) to the progress every so many rows and at the end.
class RowProgress {
public:
    RowProgress(const std::function<void(int, int)>& progress, qint64 total) : m_progress(progress), m_total(total)
    {
        report();
    }
    void step()
    {
        if (++m_done % 1000 == 0)
            report();
    }
    void report()
    {
        // Takes the larger of total and done, so the count never passes its total when more rows
        // turn up than were announced. Both are cut to what an int holds.
        if (m_progress)
            m_progress(int(qMin<qint64>(m_done, std::numeric_limits<int>::max())),
                       int(qMin<qint64>(qMax(m_total, m_done), std::numeric_limits<int>::max())));
    }

private:
    // A reference, so the caller's function must outlive this object. It may be empty, and then
    // nothing is reported.
    const std::function<void(int, int)>& m_progress;
    qint64 m_total;
    qint64 m_done = 0;
};

} // namespace

// --- names ---------------------------------------------------------------------------------

QString transferFilePath(const QString& folder, const QString& table, TransferFileType type)
{
    const QString extension = type == TransferFileType::Dbf   ? QStringLiteral(".dbf")
                              : type == TransferFileType::Xls ? QStringLiteral(".xlsx")
                                                              : QStringLiteral(".dat");
    return QDir(folder).filePath(table + extension);
}

// Cuts names to ten characters and keeps them distinct, ignoring case, by a numbered ending that
// still fits. SettlementDate and SettlementType become Settlement and Settleme_1. The result
// depends on which columns come first, so export and import must pass the same list in the same
// order.
QStringList dbfFieldNames(const QStringList& columns)
{
    QStringList names;
    for (const QString& c : columns) {
        QString name = c.left(10);
        for (int n = 1; names.contains(name, Qt::CaseInsensitive); ++n) {
            const QString suffix = QString::number(n);
            name = c.left(10 - suffix.size() - 1) + u'_' + suffix;
        }
        names << name;
    }
    return names;
}

// --- the transfer ---------------------------------------------------------------------------

struct TableTransfer::Impl {
    // Held by reference, as are state and ui, so the caller's objects must outlive the transfer.
    db::Database& db;
    const LoginState& state;
    Interaction& ui;
    schema::SchemaDictionary dictionary;
    QList<TableShape> shapes;

    Impl(db::Database& d, const LoginState& s, Interaction& u) : db(d), state(s), ui(u) {}

    // The chosen tables as the dictionary describes them; names not listed
    // for transfer are refused.
    void loadShapes(const QStringList& tables)
    {
        QStringList allowed;
        for (const DictionaryTable& t : listDictionaryTables(db, TableListKind::Transfer))
            allowed << t.name;
        // Loaded before the shapes are filled, since each of them keeps a pointer obtained from
        // it.
        dictionary = schema::SchemaDictionary::fromDatabase(db, QStringLiteral("GG_TB_ZB"), QStringLiteral("GG_TB_MX"));
        shapes.clear();
        for (const QString& name : tables) {
            const schema::TableDef* def = dictionary.table(name);
            if (!allowed.contains(name, Qt::CaseInsensitive) || !def)
                throw TransferError(QStringLiteral("表[%1]不在数据字典中！").arg(name));
            TableShape t;
            t.name = def->name;
            t.def = def;
            for (const schema::ColumnDef& cd : def->columns) {
                // A column the dictionary lists but the database lacks is left out, as selecting
                // it would fail; so is one whose name is not a plain identifier.
                if (!Dialect::isPlainIdentifier(cd.name) || !db.column(def->name, cd.name))
                    continue;
                Column c;
                c.name = cd.name;
                c.typeText = cd.typeText();
                c.kind = kindOf(cd.type);
                c.width = cd.width.value_or(0);
                c.scale = cd.scale.value_or(0);
                c.allowNull = cd.allowNull;
                c.int32 = cd.type == QLatin1String("int") || cd.type == QLatin1String("identity");
                // Only a missing scale becomes 4; a scale given as 0 stays 0.
                if (c.kind == Kind::Decimal && !cd.scale)
                    c.scale = 4;
                t.columns << c;
                if (!cd.allowNull)
                    t.keys << cd.name;
            }
            if (t.columns.isEmpty())
                throw TransferError(QStringLiteral("表[%1]没有可以传递的列！").arg(name));
            shapes << t;
        }
    }

    void warn(const QString& text) { ui.message(kShortPromptCaption, text, MsgIcon::Warning); }
};

TableTransfer::TableTransfer(db::Database& main, const LoginState& state, Interaction& ui)
    : d(std::make_unique<Impl>(main, state, ui))
{
}

// Defined here, where Impl is complete, because a unique_ptr cannot destroy a type that is only
// declared.
TableTransfer::~TableTransfer() = default;

bool TableTransfer::run(const QString& folder, TransferFileType type, TransferOperation operation,
                        const QStringList& tables, const std::function<void(int, int)>& progress)
{
    const QString trimmed = folder.trimmed();
    if (trimmed.isEmpty() || !QFileInfo(trimmed).isDir()) {
        d->warn(QStringLiteral("文件存放位置[%1]不存在。请重新设置！").arg(QDir::toNativeSeparators(trimmed)));
        return false;
    }
    if (operation == TransferOperation::Export)
        return exportTables(trimmed, type, tables, progress);
    return importTables(trimmed, type, operation == TransferOperation::ImportReplace, tables, progress);
}

bool TableTransfer::exportTables(const QString& folder, TransferFileType type, const QStringList& tables,
                                 const std::function<void(int, int)>& progress)
{
    try {
        // A true result stops the export, so it stands for a refusal and not for a right held.
        if (checkOtherRight(d->state, d->db, QStringLiteral("SJOUT"), &d->ui))
            return false;
    } catch (const db::DbError& e) {
        d->warn(e.message());
        return false;
    }
    if (tables.isEmpty()) {
        d->warn(QStringLiteral("请先选择要导出的数据！"));
        return false;
    }
    if (!d->ui.ask(kShortPromptCaption, QStringLiteral("您确信要导出吗?"), false, MsgIcon::Question))
        return false;
    try {
        d->loadShapes(tables);
        // Counted before any file is opened, to give the progress its total.
        qint64 total = 0;
        for (const TableShape& t : d->shapes)
            total += d->db.scalar(QStringLiteral("select count(*) from ") + Dialect::checkedIdentifier(t.name)).toLongLong();
        RowProgress rows(progress, total);
        const RowWritten written = [&rows] { rows.step(); };
        for (const TableShape& t : d->shapes) {
            const QString path = transferFilePath(folder, t.name, type);
            // Each writer commits its own file, so when a later table fails, the files already
            // done stay in the folder. The handlers turn the writers' own errors into a
            // TransferError; the DBF one gets the path added.
            try {
                switch (type) {
                case TransferFileType::Dat:
                    writeDat(d->db, path, t, written);
                    break;
                case TransferFileType::Xls:
                    writeXlsx(d->db, path, t, written);
                    break;
                case TransferFileType::Dbf:
                    writeDbfTable(d->db, path, t, written);
                    break;
                }
            } catch (const XlsxWriteError& e) {
                throw TransferError(e.message());
            } catch (const DbfError& e) {
                throw TransferError(fileLabel(path) + QStringLiteral("：") + e.message());
            } catch (const TableFileError& e) {
                throw TransferError(QString::fromUtf8(e.what()));
            }
        }
        // Steps report only at multiples of 1000, so without this call 2500 rows would stay shown
        // as 2000.
        rows.report();
    } catch (const TransferError& e) {
        // Caught ahead of std::exception, from which TransferError derives, so that its text is
        // used as it stands.
        d->warn(QStringLiteral("导出失败！原因：") + e.message());
        return false;
    } catch (const db::DbError& e) {
        d->warn(QStringLiteral("导出失败！原因：") + e.message());
        return false;
    } catch (const std::exception& e) {
        d->warn(QStringLiteral("导出失败！原因：") + db::failureText(e));
        return false;
    }
    writeSystemLog(d->db, d->state, QStringLiteral("导出数据：") + tables.join(u','));
    d->ui.message(kShortPromptCaption, QStringLiteral("导出成功！"), MsgIcon::Information);
    return true;
}

bool TableTransfer::importTables(const QString& folder, TransferFileType type, bool replace, const QStringList& tables,
                                 const std::function<void(int, int)>& progress)
{
    try {
        if (checkOtherRight(d->state, d->db, QStringLiteral("SJIN"), &d->ui))
            return false;
    } catch (const db::DbError& e) {
        d->warn(e.message());
        return false;
    }
    if (tables.isEmpty()) {
        d->warn(QStringLiteral("请先选择要导入的数据！"));
        return false;
    }
    if (!d->ui.ask(kShortPromptCaption, QStringLiteral("您确信要导入吗?"), false, MsgIcon::Question))
        return false;

    QStringList missing;
    std::vector<ImportPlan> plans;
    QString imported;
    try {
        d->loadShapes(tables);
        // Every file is opened and its header checked before anything is
        // written; then each is read, checked and inserted a row at a time
        // in one transaction, so a bad value anywhere leaves every table as
        // it was.
        qint64 total = 0;
        for (const TableShape& t : d->shapes) {
            QString path = transferFilePath(folder, t.name, type);
            // An export writes .xlsx, but the folder may hold the older .xls format; that is tried
            // only when the .xlsx is absent.
            if (type == TransferFileType::Xls && !QFileInfo(path).isFile())
                path = QDir(folder).filePath(t.name + QStringLiteral(".xls"));
            // A table without a file does not stop the import. Its rows are left alone, even when
            // replacing, and it is named in the closing message.
            if (!QFileInfo(path).isFile()) {
                missing << t.name;
                continue;
            }
            std::unique_ptr<RowSource> source;
            if (type == TransferFileType::Dat)
                source = std::make_unique<DatRowSource>(path, t);
            else if (type == TransferFileType::Xls)
                source = std::make_unique<SheetRowSource>(path, t);
            else
                source = std::make_unique<DbfRowSource>(path, t);
            total += source->rowCount();
            plans.push_back(planImport(t, std::move(source)));
        }
        RowProgress rows(progress, total);
        const RowWritten inserted = [&rows] { rows.step(); };
        // Spans all tables: an exception before its commit undoes the steps nested in it too, even
        // those that were already committed.
        db::Transaction all(d->db);
        for (ImportPlan& p : plans) {
            db::Transaction step(d->db);
            // Has to come before the inserts, so that new rows do not clash with the keys of old
            // ones.
            if (replace)
                d->db.exec(QStringLiteral("delete from ") + Dialect::checkedIdentifier(p.shape->name));
            importRows(d->db, p, inserted);
            // Rows bring their own identity numbers, and inserting these does not advance a
            // PostgreSQL sequence, so this has to follow the inserts. p.columns tells it which
            // columns the file filled.
            resyncIdentityColumns(d->db, *p.shape->def, p.columns);
            step.commit();
            p.source.reset(); // the file is closed as soon as it is read
            // The names joined by commas serve the log and, split again, followApprovalOrder;
            // SkipEmptyParts keeps an empty text from becoming one nameless table there.
            imported += (imported.isEmpty() ? QString() : QStringLiteral(",")) + p.shape->name;
        }
        // Bills approved in another set came with their approval numbers.
        followApprovalOrder(d->db, imported.split(u',', Qt::SkipEmptyParts));
        // Logged before the commit and through the same database object, so the entry is kept or
        // undone together with the rows.
        if (!imported.isEmpty())
            writeSystemLog(d->db, d->state,
                           (replace ? QStringLiteral("导入数据(替换)：") : QStringLiteral("导入数据(添加)：")) + imported);
        all.commit();
        rows.report();
    } catch (const TransferError& e) {
        d->warn(QStringLiteral("导入失败！原因：") + e.message());
        return false;
    } catch (const db::DbError& e) {
        d->warn(QStringLiteral("导入失败！原因：") + e.message());
        return false;
    } catch (const std::exception& e) {
        d->warn(QStringLiteral("导入失败！原因：") + db::failureText(e));
        return false;
    }
    QString text = QStringLiteral("导入成功！");
    // Skipped tables are named even though the import succeeded, or the user would take them for
    // imported.
    if (!missing.isEmpty())
        text += QStringLiteral("\n以下表没有找到文件，没有导入：") + missing.join(u',');
    d->ui.message(kShortPromptCaption, text, MsgIcon::Information);
    return true;
}

} // namespace lc::accountset
