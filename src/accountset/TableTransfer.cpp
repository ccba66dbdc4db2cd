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
#include "platform/DbfFile.h"
#include "platform/GbkCodec.h"
#include "platform/SheetReader.h"
#include "platform/TableFile.h"
#include "platform/XlsxWriter.h"

#include <QDir>
#include <QFileInfo>

#include <limits>
#include <optional>

namespace lc::accountset {

namespace {

constexpr int kSpreadsheetDigits = 15; // what a spreadsheet number holds exactly
constexpr int kDbfTextBytes = 254;

using db::Dialect;

enum class Kind { Integer, Decimal, DateTime, Text, Binary };

// One column of a table as the transfer handles it: from the dictionary,
// present in the database.
struct Column {
    QString name;
    QString typeText; // as the dictionary writes it
    Kind kind = Kind::Text;
    int width = 0;     // varchar characters or numeric precision; 0 unknown
    int scale = 0;     // numeric
    bool allowNull = true;
    bool int32 = false; // int / identity: a 32-bit column on PostgreSQL
};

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

struct TableShape {
    QString name;
    QList<Column> columns;
    QStringList keys;
    const schema::TableDef* def = nullptr;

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

// Values: null, qint64, QString (exact decimal text with the column's
// scale), QDateTime, QByteArray or QString.
QList<QVariantList> readRows(db::Database& db, const TableShape& t)
{
    QStringList cols;
    for (const Column& c : t.columns)
        cols << Dialect::checkedIdentifier(c.name);
    QStringList order;
    for (const QString& k : t.keys)
        order << Dialect::checkedIdentifier(k);
    QString sql = QStringLiteral("select %1 from %2").arg(cols.join(u','), Dialect::checkedIdentifier(t.name));
    if (!order.isEmpty())
        sql += QStringLiteral(" order by ") + order.join(u',');
    QList<QVariantList> rows;
    db::Query q = db.query(sql);
    while (q.next()) {
        QVariantList row;
        row.reserve(t.columns.size());
        for (int i = 0; i < t.columns.size(); ++i) {
            const Column& c = t.columns[i];
            const QVariant v = q.value(i);
            if (v.isNull()) {
                row << QVariant();
                continue;
            }
            switch (c.kind) {
            case Kind::Integer:
                row << QVariant::fromValue(Decimal::fromVariant(v).toInt64());
                break;
            case Kind::Decimal:
                row << Decimal::fromVariant(v).withScale(c.scale).toString(c.scale);
                break;
            case Kind::DateTime:
                row << db::parseStoredDateTime(v);
                break;
            case Kind::Binary:
                row << v.toByteArray();
                break;
            case Kind::Text:
                row << v.toString();
                break;
            }
        }
        rows << row;
    }
    return rows;
}

QString dateTimeText(const QVariant& v)
{
    return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// --- writers ---------------------------------------------------------------------------------

void writeDat(const QString& path, const TableShape& t, const QList<QVariantList>& rows)
{
    TableFile file;
    file.tableName = t.name;
    for (const Column& c : t.columns)
        file.columns << TableFileColumn{c.name, c.typeText};
    file.rows.reserve(rows.size());
    for (const QVariantList& row : rows) {
        QVariantList out;
        out.reserve(row.size());
        for (int i = 0; i < row.size(); ++i)
            out << (t.columns[i].kind == Kind::DateTime && !row[i].isNull() ? QVariant(dateTimeText(row[i])) : row[i]);
        file.rows << out;
    }
    file.write(path);
}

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

void writeXlsx(const QString& path, const TableShape& t, const QList<QVariantList>& rows)
{
    SheetTable sheet;
    sheet.title = t.name;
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
        case Kind::Decimal: {
            col.type = SheetColumnType::Decimal;
            col.decimals = c.scale;
            // A value a spreadsheet number cannot hold exactly makes the
            // column text, so nothing is rounded on the way.
            for (const QVariantList& row : rows)
                if (!row[i].isNull() && significantDigits(row[i].toString()) > kSpreadsheetDigits)
                    col.type = SheetColumnType::Text;
            break;
        }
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
    sheet.rows.reserve(rows.size());
    for (const QVariantList& row : rows) {
        QVariantList out;
        out.reserve(source.size());
        for (int i : source)
            out << row[i];
        sheet.rows << out;
    }
    writeXlsxTable(path, sheet);
}

void writeDbfTable(const QString& path, const TableShape& t, const QList<QVariantList>& rows)
{
    DbfTable table;
    QList<int> source;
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
            f.width = 20;
            break;
        case Kind::Decimal: {
            const int precision = c.width > 0 ? c.width : 18;
            f.type = DbfFieldType::Number;
            f.decimals = c.scale;
            f.width = qMin(20, precision + (c.scale > 0 ? 2 : 1));
            break;
        }
        case Kind::DateTime: {
            asDate = true;
            for (const QVariantList& row : rows)
                if (!row[i].isNull() && row[i].toDateTime().time() != QTime(0, 0))
                    asDate = false;
            f.type = asDate ? DbfFieldType::Date : DbfFieldType::Text;
            f.width = asDate ? 8 : 19;
            break;
        }
        default: {
            int widest = 1;
            for (const QVariantList& row : rows)
                if (!row[i].isNull())
                    widest = qMax(widest, gbkLength(row[i].toString()));
            f.type = DbfFieldType::Text;
            f.width = qMin(widest, kDbfTextBytes);
            break;
        }
        }
        table.fields << f;
        source << i;
        dateOnly << asDate;
    }
    table.rows.reserve(rows.size());
    for (const QVariantList& row : rows) {
        QVariantList out;
        out.reserve(source.size());
        for (int k = 0; k < source.size(); ++k) {
            const int i = source[k];
            const QVariant& v = row[i];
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
        table.rows << out;
    }
    writeDbf(path, table);
}

// --- readers ---------------------------------------------------------------------------------

// One value of an import file: a sheet cell (Empty = NULL), or an empty text
// that is not NULL, or binary data (table files only).
struct SourceValue {
    SheetCell cell;
    bool emptyText = false;
    std::optional<QByteArray> bytes;
};

struct SourceTable {
    QString path;
    QString rowWord = QStringLiteral("行");
    QStringList columns;
    QList<int> positions; // the row's number in the file, for messages
    QList<QList<SourceValue>> rows;
};

SheetCell textCell(const QString& text, SheetCellType type = SheetCellType::Text)
{
    SheetCell c;
    if (!text.isEmpty()) {
        c.type = type;
        c.text = text;
    }
    return c;
}

SourceTable readDatSource(const QString& path, const TableShape& t)
{
    TableFile file;
    try {
        file = TableFile::read(path);
    } catch (const TableFileError& e) {
        throw TransferError(fileLabel(path) + QStringLiteral("已损坏：") + QString::fromUtf8(e.what()));
    }
    if (file.tableName.compare(t.name, Qt::CaseInsensitive) != 0)
        throw TransferError(fileLabel(path) + QStringLiteral("中是表[%1]的数据，不是表[%2]的！").arg(file.tableName, t.name));
    SourceTable s;
    s.path = path;
    s.rowWord = QStringLiteral("条记录");
    QList<TableFileKind> kinds;
    for (const TableFileColumn& c : file.columns) {
        s.columns << c.name;
        kinds << TableFile::kindOf(c.type);
    }
    for (int r = 0; r < file.rows.size(); ++r) {
        QList<SourceValue> row;
        for (int i = 0; i < file.columns.size(); ++i) {
            const QVariant& v = file.rows[r][i];
            SourceValue sv;
            if (v.isNull()) {
                // NULL: an empty cell.
            } else if (kinds[i] == TableFileKind::Binary) {
                sv.bytes = v.toByteArray();
            } else if (kinds[i] == TableFileKind::Integer || kinds[i] == TableFileKind::Numeric) {
                sv.cell = textCell(v.toString(), SheetCellType::Number);
            } else if (v.toString().isEmpty()) {
                sv.emptyText = true;
            } else {
                sv.cell = textCell(v.toString());
            }
            row << sv;
        }
        s.rows << row;
        s.positions << r + 1;
    }
    return s;
}

SourceTable readSheetSource(const QString& path, const TableShape& t)
{
    Sheet sheet;
    try {
        sheet = readFirstSheet(path);
    } catch (const SheetReadError& e) {
        throw TransferError(fileLabel(path) + QStringLiteral("不能读取：") + e.message());
    }
    // The column names stand in the first row, or in the second below a title.
    auto namesColumns = [&t](const SheetRow& row) {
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
    int header = -1;
    for (int r = 0; r < qMin(2, int(sheet.rows.size())) && header < 0; ++r)
        if (namesColumns(sheet.rows[r]))
            header = r;
    if (header < 0)
        throw TransferError(fileLabel(path) + QStringLiteral("的第1行或第2行不是表[%1]的列名！").arg(t.name));
    Sheet body = sheet;
    body.rows = sheet.rows.mid(header);
    const ImportSheet imported = ImportSheet::fromSheet(body);
    SourceTable s;
    s.path = path;
    for (const QString& c : imported.columns())
        s.columns << c.trimmed();
    for (const ImportSheet::Row& row : imported.rows()) {
        QList<SourceValue> values;
        for (const SheetCell& c : row.cells) {
            SourceValue sv;
            sv.cell = c;
            values << sv;
        }
        s.rows << values;
        s.positions << row.sheetRow + header;
    }
    return s;
}

SourceTable readDbfSource(const QString& path, const TableShape& t)
{
    DbfTable table;
    try {
        table = readDbf(path);
    } catch (const DbfError& e) {
        throw TransferError(fileLabel(path) + QStringLiteral("不能读取：") + e.message());
    }
    const QStringList fieldNames = dbfFieldNames(t.names());
    SourceTable s;
    s.path = path;
    s.rowWord = QStringLiteral("条记录");
    for (const DbfField& f : table.fields) {
        QString column = f.name;
        for (int i = 0; i < fieldNames.size(); ++i)
            if (fieldNames[i].compare(f.name, Qt::CaseInsensitive) == 0)
                column = t.columns[i].name;
        s.columns << column;
    }
    for (int r = 0; r < table.rows.size(); ++r) {
        QList<SourceValue> values;
        for (int i = 0; i < table.fields.size(); ++i) {
            const QVariant& v = table.rows[r][i];
            SourceValue sv;
            if (!v.isNull()) {
                const DbfFieldType type = table.fields[i].type;
                sv.cell = textCell(v.toString(), type == DbfFieldType::Number ? SheetCellType::Number
                                                 : type == DbfFieldType::Date ? SheetCellType::Date
                                                                              : SheetCellType::Text);
            }
            values << sv;
        }
        s.rows << values;
        s.positions << r + 1;
    }
    return s;
}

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
        if (c.kind == Kind::Text && (v.emptyText || !c.allowNull))
            return QVariant(QStringLiteral("")); // an empty text, not NULL
        if (isNull && c.allowNull)
            return QVariant();
        *reason = title + (isNull ? QStringLiteral("不能为空！") : QStringLiteral("的值为空！"));
        return std::nullopt;
    }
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
    if (c.kind == Kind::Decimal && c.width > 0 && Decimal::fromVariant(*value).integerDigits() > c.width - c.scale)
        return outOfRange();
    if (c.kind == Kind::Integer && c.int32) {
        const qint64 n = value->toLongLong();
        if (n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
            return outOfRange();
    }
    return value;
}

// The rows of one table, checked and ready to insert.
struct PreparedTable {
    const TableShape* shape = nullptr;
    QString path;
    QStringList columns;
    QList<QVariantList> rows;
    QList<int> positions;
    QString rowWord;
};

PreparedTable prepare(const TableShape& t, const SourceTable& s)
{
    PreparedTable p;
    p.shape = &t;
    p.path = s.path;
    p.rowWord = s.rowWord;
    p.positions = s.positions;
    QList<int> target, source;
    for (int i = 0; i < s.columns.size(); ++i) {
        const int c = t.indexOf(s.columns[i]);
        if (c < 0 || target.contains(c))
            continue;
        target << c;
        source << i;
        p.columns << t.columns[c].name;
    }
    if (p.columns.isEmpty())
        throw TransferError(fileLabel(s.path) + QStringLiteral("中没有表[%1]的列！").arg(t.name));
    p.rows.reserve(s.rows.size());
    for (int r = 0; r < s.rows.size(); ++r) {
        QVariantList row;
        row.reserve(target.size());
        for (int k = 0; k < target.size(); ++k) {
            QString reason;
            const std::optional<QVariant> v = checkedValue(t.columns[target[k]], s.rows[r].value(source[k]), &reason);
            if (!v)
                throw TransferError(fileLabel(s.path) + QStringLiteral("第%1%2：").arg(s.positions[r]).arg(s.rowWord)
                                    + reason);
            row << *v;
        }
        p.rows << row;
    }
    return p;
}

} // namespace

// --- names ---------------------------------------------------------------------------------

QString transferFilePath(const QString& folder, const QString& table, TransferFileType type)
{
    const QString extension = type == TransferFileType::Dbf   ? QStringLiteral(".dbf")
                              : type == TransferFileType::Xls ? QStringLiteral(".xlsx")
                                                              : QStringLiteral(".dat");
    return QDir(folder).filePath(table + extension);
}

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
        int done = 0;
        for (const TableShape& t : d->shapes) {
            const QList<QVariantList> rows = readRows(d->db, t);
            const QString path = transferFilePath(folder, t.name, type);
            try {
                switch (type) {
                case TransferFileType::Dat:
                    writeDat(path, t, rows);
                    break;
                case TransferFileType::Xls:
                    writeXlsx(path, t, rows);
                    break;
                case TransferFileType::Dbf:
                    writeDbfTable(path, t, rows);
                    break;
                }
            } catch (const XlsxWriteError& e) {
                throw TransferError(e.message());
            } catch (const DbfError& e) {
                throw TransferError(fileLabel(path) + QStringLiteral("：") + e.message());
            } catch (const TableFileError& e) {
                throw TransferError(fileLabel(path) + QStringLiteral("：") + QString::fromUtf8(e.what()));
            }
            if (progress)
                progress(++done, int(d->shapes.size()));
        }
    } catch (const TransferError& e) {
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
    QList<PreparedTable> prepared;
    QString imported;
    try {
        d->loadShapes(tables);
        // Every file is read and every value checked before anything is written.
        for (const TableShape& t : d->shapes) {
            QString path = transferFilePath(folder, t.name, type);
            if (type == TransferFileType::Xls && !QFileInfo(path).isFile())
                path = QDir(folder).filePath(t.name + QStringLiteral(".xls"));
            if (!QFileInfo(path).isFile()) {
                missing << t.name;
                continue;
            }
            const SourceTable source = type == TransferFileType::Dat   ? readDatSource(path, t)
                                       : type == TransferFileType::Xls ? readSheetSource(path, t)
                                                                       : readDbfSource(path, t);
            prepared << prepare(t, source);
        }
        db::Transaction all(d->db);
        int done = 0;
        for (const PreparedTable& p : prepared) {
            const QString table = Dialect::checkedIdentifier(p.shape->name);
            db::Transaction step(d->db);
            if (replace)
                d->db.exec(QStringLiteral("delete from ") + table);
            db::RowInserter inserter(d->db, table, p.columns);
            for (int r = 0; r < p.rows.size(); ++r) {
                try {
                    inserter.insert(p.rows[r]);
                } catch (const db::DbError& e) {
                    throw TransferError(fileLabel(p.path) + QStringLiteral("第%1%2：").arg(p.positions[r]).arg(p.rowWord)
                                        + e.message());
                }
            }
            resyncIdentityColumns(d->db, *p.shape->def, p.columns);
            step.commit();
            imported += (imported.isEmpty() ? QString() : QStringLiteral(",")) + p.shape->name;
            if (progress)
                progress(++done, int(prepared.size()));
        }
        if (!imported.isEmpty())
            writeSystemLog(d->db, d->state,
                           (replace ? QStringLiteral("导入数据(替换)：") : QStringLiteral("导入数据(添加)：")) + imported);
        all.commit();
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
    if (!missing.isEmpty())
        text += QStringLiteral("\n以下表没有找到文件，没有导入：") + missing.join(u',');
    d->ui.message(kShortPromptCaption, text, MsgIcon::Information);
    return true;
}

} // namespace lc::accountset
