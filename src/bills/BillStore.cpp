#include "bills/BillStore.h"

#include "core/BillNumbers.h"
#include "core/Decimal.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "core/db/ReadRows.h"
#include "core/db/Transaction.h"

#include <QCryptographicHash>
#include <QHash>
#include <QRegularExpression>
#include <QStringEncoder>

#include <sqlite3.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>

namespace lc::bills {

namespace {

const QString kId = QStringLiteral("ID");

QString ident(db::Database& db, const QString& name)
{
    return db.dialect().checkedIdentifier(name);
}

// A new bill whose number was taken tries the next free one; so many lost
// races in a row mean something else is wrong.
constexpr int kNumberAttempts = 20;

bool listed(const QStringList& fields, const QString& name)
{
    return fields.contains(name, Qt::CaseInsensitive);
}

// The line number XH of every row: 1..n in grid order, or 1..n within each
// value of the side field.
QList<int> lineNumbers(const RecordSet& lines, const QString& sideField)
{
    QList<int> numbers;
    QHash<QString, int> perSide;
    for (int r = 0; r < lines.rowCount(); ++r)
        numbers << (sideField.isEmpty() ? r + 1 : ++perSide[lines.row(r).text(sideField)]);
    return numbers;
}

// A decimal as SQLite gets it bound (Database::bindable with the column's
// scale): rounded to the scale, then the integer or the double that the
// column's numeric affinity would make of its exact text.
QVariant sqliteNumber(const Decimal& value, int scale)
{
    const Decimal n = value.rounded(scale).normalized();
    if (n.scale() == 0 && n.abs() < Decimal(qint64(1) << 53))
        return QVariant(qlonglong(n.toInt64()));
    return QVariant(n.toDouble());
}

// SQLite: a value as the library holds it in a row, in the bytes
// SqliteRow::appendStored gives for it (the change check's digest).
struct StoredCell {
    int type = SQLITE_NULL;
    qint64 integer = 0;
    double real = 0;
    QByteArray bytes; // a text's UTF-8 or a blob's bytes
};

void appendCell(const StoredCell& cell, QByteArray& out)
{
    char head[1 + 8];
    head[0] = char(0x10 + cell.type);
    if (cell.type == SQLITE_NULL) {
        out.append(head[0]);
        return;
    }
    qsizetype length = 0;
    if (cell.type == SQLITE_INTEGER) {
        std::memcpy(head + 1, &cell.integer, sizeof cell.integer);
    } else if (cell.type == SQLITE_FLOAT) {
        std::memcpy(head + 1, &cell.real, sizeof cell.real);
    } else {
        const qint64 n = cell.bytes.size();
        std::memcpy(head + 1, &n, sizeof n);
        length = n;
    }
    out.append(head, sizeof head);
    if (length > 0)
        out.append(cell.bytes.constData(), length);
}

// A column's type affinity by SQLite's rules for a declared type (INTEGER
// affinity stores as NUMERIC does).
enum class Affinity { Blob, Text, Numeric, Real };

Affinity affinityOf(const QString& declared)
{
    const QString t = declared.toUpper();
    if (t.contains(QLatin1String("INT")))
        return Affinity::Numeric;
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) || t.contains(QLatin1String("TEXT")))
        return Affinity::Text;
    if (t.contains(QLatin1String("BLOB")) || t.trimmed().isEmpty())
        return Affinity::Blob;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("DOUB")))
        return Affinity::Real;
    return Affinity::Numeric;
}

// Whether a text stays a text in a column of numeric affinity: SQLite turns
// it into a number only when all of it (spaces aside) reads as one, which
// needs digits, signs, points and exponents only. Any other character, or
// no character at all, keeps it a text; otherwise it is not known here.
bool staysText(const QByteArray& utf8)
{
    if (utf8.isEmpty())
        return true;
    for (const char c : utf8)
        if (c == 0 || !std::strchr("0123456789+-.eE \t\n\r\f\v", c))
            return true;
    return false;
}

// The value SQLite keeps for `cell` written to a column of `affinity`;
// false when that is not certain here (the digest then reads the rows).
bool applyAffinity(StoredCell& cell, Affinity affinity)
{
    constexpr qint64 exact = qint64(1) << 53;
    switch (affinity) {
    case Affinity::Blob:
        return true;
    case Affinity::Text:
        if (cell.type == SQLITE_INTEGER) {
            cell.type = SQLITE_TEXT;
            cell.bytes = QByteArray::number(cell.integer);
            return true;
        }
        return cell.type != SQLITE_FLOAT; // a real's text is SQLite's own
    case Affinity::Numeric:
    case Affinity::Real:
        if (cell.type == SQLITE_TEXT)
            return staysText(cell.bytes);
        if (cell.type == SQLITE_FLOAT) {
            // A whole double becomes an integer in a NUMERIC column.
            if (!std::isfinite(cell.real))
                return false;
            return affinity == Affinity::Real || std::floor(cell.real) != cell.real;
        }
        if (cell.type == SQLITE_INTEGER && affinity == Affinity::Real) {
            if (cell.integer <= -exact || cell.integer >= exact)
                return false;
            cell.type = SQLITE_FLOAT; // read back as a real
            cell.real = double(cell.integer);
        }
        return true;
    }
    return false;
}

// The value a bound QVariant (as Database::bindable gives it) is handed to
// SQLite as, the way the connection binds it; false when not certain here.
bool boundCell(const QVariant& value, StoredCell& cell)
{
    cell = StoredCell();
    if (!value.isValid() || value.isNull())
        return true;
    auto text = [&cell](const QString& t) {
        QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
        cell.bytes = encoder.encode(t);
        cell.type = SQLITE_TEXT;
        return !encoder.hasError(); // a lone surrogate: SQLite translates it itself
    };
    switch (value.typeId()) {
    case QMetaType::QString: {
        const auto* t = static_cast<const QString*>(value.constData());
        return t->isNull() || text(*t);
    }
    case QMetaType::QByteArray: {
        const auto* b = static_cast<const QByteArray*>(value.constData());
        if (!b->isNull()) {
            cell.type = SQLITE_BLOB;
            cell.bytes = *b;
        }
        return true;
    }
    case QMetaType::Int:
    case QMetaType::Bool:
        cell.type = SQLITE_INTEGER;
        cell.integer = value.toInt();
        return true;
    case QMetaType::Double:
        cell.type = SQLITE_FLOAT;
        cell.real = value.toDouble();
        return std::isfinite(cell.real);
    case QMetaType::UInt:
    case QMetaType::LongLong:
        cell.type = SQLITE_INTEGER;
        cell.integer = value.toLongLong();
        return true;
    default:
        return false;
    }
}

// A column default as the schema gives it (PRAGMA table_xinfo's
// dflt_value): a plain number or quoted text, or none; nullopt for any
// other expression.
std::optional<StoredCell> defaultCell(const QVariant& dflt)
{
    StoredCell cell;
    if (!dflt.isValid() || dflt.isNull())
        return cell;
    const QString d = dflt.toString().trimmed();
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]{1,15}$"));
    static const QRegularExpression quoted(QStringLiteral("^'(?:[^']|'')*'$"));
    if (d.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
        return cell;
    if (integer.match(d).hasMatch()) {
        cell.type = SQLITE_INTEGER;
        cell.integer = d.toLongLong();
        return cell;
    }
    if (quoted.match(d).hasMatch()) {
        cell.type = SQLITE_TEXT;
        cell.bytes = d.mid(1, d.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'")).toUtf8();
        return cell;
    }
    return std::nullopt;
}

// Writes every row of a line set as new rows of the bill, XH as
// lineNumbers gives; the fields of `numberFields` carry the bill's number.
// Rows go in with multi-row inserts, consecutive rows that give the same
// columns sharing one (a NULL never set on a new line is left out so that
// the column takes its default, which may make a row's columns differ).
void insertLines(db::Database& db, const QString& table, RecordSet& lines, const QString& number,
                 const QStringList& numberFields, const QString& sideField)
{
    const QList<int> xh = lineNumbers(lines, sideField);
    const bool hasXh = lines.fieldIndex(QStringLiteral("XH")) >= 0; // else the table keeps its own order field
    // The written fields, resolved once: their indexes and names, and which
    // of them carry the number.
    QList<int> fields;
    QStringList names;
    QList<bool> numbered;
    // SQLite: a decimal field's value is made here into what it is bound as
    // (see sqliteNumber), from the cell's decimal without a QVariant of it:
    // the column's scale, or -1 for a field taken as it is.
    QList<int> numberScales;
    const bool sqlite = db.kind() == db::DbKind::SQLite;
    for (int f = 0; f < lines.fieldCount(); ++f) {
        if (!lines.isStored(f))
            continue;
        const QString name = lines.field(f).name;
        if (name.compare(kId, Qt::CaseInsensitive) == 0 || name.compare(QLatin1String("XH"), Qt::CaseInsensitive) == 0)
            continue;
        fields << f;
        names << name;
        numbered << listed(numberFields, name);
        int scale = -1;
        if (sqlite && lines.field(f).type == FieldType::Decimal)
            if (const std::optional<db::ColumnInfo> column = db.column(table, name); column && column->scale >= 0)
                scale = column->scale;
        numberScales << scale;
    }
    std::optional<db::BulkInserter> inserter;
    QList<bool> shape, rowShape; // the fields the current inserter writes / this row gives
    QVariantList values;
    for (int r = 0; r < lines.rowCount(); ++r) {
        const RecordRow row = lines.row(r);
        const bool inserted = row.state() == RowState::Inserted;
        values.clear();
        values << number;
        if (hasXh)
            values << xh.at(r);
        rowShape.clear();
        for (int i = 0; i < fields.size(); ++i) {
            // A field never set on a new line takes the column's default; a
            // NULL read from the database or set on a stored line stays NULL.
            QVariant v = numbered.at(i)            ? QVariant(number)
                         : numberScales.at(i) < 0      ? row.value(fields.at(i))
                         : row.isNull(fields.at(i)) ? QVariant()
                                                       : sqliteNumber(row.decimal(fields.at(i)), numberScales.at(i));
            const bool given = numbered.at(i) || !inserted || (v.isValid() && !v.isNull());
            rowShape << given;
            if (given)
                values << std::move(v);
        }
        if (!inserter || rowShape != shape) {
            if (inserter)
                inserter->flush();
            QStringList columns{kId};
            if (hasXh)
                columns << QStringLiteral("XH");
            for (int i = 0; i < fields.size(); ++i)
                if (rowShape.at(i))
                    columns << names.at(i);
            inserter.emplace(db, table, columns);
            shape = rowShape;
        }
        inserter->add(values);
    }
    if (inserter)
        inserter->flush();
}

// PostgreSQL: inserts a new bill's header row unless its number is taken,
// in one statement (no look-up first, no savepoint: an insert that finds the
// number taken changes nothing); false when taken. The columns are those
// RecordSet::writeChanges writes for a new row: every stored field that holds
// a value, and the SH guard; numbers rounded to their columns' scales.
bool insertHeaderUnlessTaken(db::Database& db, const QString& table, const RecordSet& header)
{
    const RecordRow row = header.row(0);
    QStringList columns, marks;
    db::Params params;
    for (int f = 0; f < header.fieldCount(); ++f) {
        const RecordField& field = header.field(f);
        if (!header.isStored(f) || (row.isNull(f) && field.name.compare(QLatin1String("SH"), Qt::CaseInsensitive) != 0))
            continue;
        const QString name = field.sourceColumn.isEmpty() ? field.name : field.sourceColumn;
        const std::optional<db::ColumnInfo> column = db.column(table, name);
        if (!column)
            throw db::DbError(QStringLiteral("表%1中没有列%2！").arg(table, name));
        columns << ident(db, column->name);
        marks << QStringLiteral("?");
        params << db.bindable(row.value(f), column->scale);
    }
    return db.exec(QStringLiteral("insert into %1(%2) values(%3) on conflict do nothing")
                       .arg(ident(db, table), columns.join(u','), marks.join(u',')),
                   params)
           == 1;
}

} // namespace

BillStore::BillStore(db::Database& db, const BillDescriptor& descriptor) : m_db(db), m_descriptor(descriptor) {}

QString BillStore::approvedMessage()
{
    return QStringLiteral("该单已审核通过，不能修改！");
}

QString BillStore::renumberedMessage(const QString& drawn, const QString& saved)
{
    return QStringLiteral("单号[%1]已被其他单据使用，本单已保存为单号[%2]！").arg(drawn, saved);
}

QString BillStore::changedElsewhereMessage()
{
    return QStringLiteral("该单已被其他用户修改，请重新打开后再保存！");
}

QString BillStore::numberTakenMessage(const QString& number)
{
    return QStringLiteral("单号[%1]已被其他单据使用，请重新保存！").arg(number);
}

QString BillStore::missingBillMessage()
{
    return QStringLiteral("该单不存在或已被删除，请重新打开该单！");
}

void BillStore::reusePlansInTransaction(db::Database& db)
{
    if (db.kind() == db::DbKind::PostgreSQL && db.transactionDepth() == 1)
        db.exec(QStringLiteral("set local plan_cache_mode to auto"));
}

QString BillStore::lineOrderBy() const
{
    const QString order = ident(m_db, m_descriptor.lineOrder);
    return m_descriptor.lineSideField.isEmpty() ? order : ident(m_db, m_descriptor.lineSideField) + u',' + order;
}

QByteArray BillStore::storedDigest(const QString& number)
{
    if (m_db.kind() == db::DbKind::PostgreSQL) {
        // The server hashes the rows' text: one round trip, and only the
        // digest comes back (a save takes it right after writing the bill).
        const auto part = [this](const QString& table, const QString& order) {
            return QStringLiteral("md5(coalesce((select string_agg(cast(t as text),chr(2)%2) from %1 t where ID=?),''))")
                .arg(ident(m_db, table), order.isEmpty() ? QString() : QStringLiteral(" order by ") + order);
        };
        QStringList parts{part(m_descriptor.headerTable, {})};
        db::Params params{number};
        if (m_descriptor.hasLines()) {
            parts << part(m_descriptor.lineTable, lineOrderBy());
            params << number;
        }
        if (!m_descriptor.settlementTable.isEmpty()) {
            parts << part(m_descriptor.settlementTable, QStringLiteral("XH"));
            params << number;
        }
        return m_db.scalar(QStringLiteral("select ") + parts.join(QStringLiteral("||")), params).toString().toLatin1();
    }
    // Only this program compares the digests (a change check, not a
    // secret): MD5 over one buffer per statement, the values taken as
    // SQLite holds them (no conversion to text).
    QCryptographicHash hash(QCryptographicHash::Md5);
    QByteArray buffer;
    auto add = [&](const QString& sql) {
        buffer.truncate(0); // keeps its capacity for the next table
        appendRead(sql, number, buffer);
        buffer.append('\x03');
        hash.addData(buffer);
    };
    add(QStringLiteral("select * from %1 where ID=?").arg(ident(m_db, m_descriptor.headerTable)));
    if (m_descriptor.hasLines())
        add(QStringLiteral("select * from %1 where ID=? order by %2")
                .arg(ident(m_db, m_descriptor.lineTable), lineOrderBy()));
    if (!m_descriptor.settlementTable.isEmpty())
        add(QStringLiteral("select * from %1 where ID=? order by XH").arg(ident(m_db, m_descriptor.settlementTable)));
    return hash.result();
}

// SQLite: a line table's columns as the digest of written rows needs them.
struct WrittenColumn {
    QString name;
    Affinity affinity = Affinity::Blob;
    int scale = -1;                   // as the row helpers bind to it
    std::optional<StoredCell> whenLeftOut; // its default; nullopt: not known
};

struct WrittenTable {
    bool usable = false; // no triggers, no generated columns
    QList<WrittenColumn> columns;
};

struct WrittenTables {
    qint64 schemaVersion = -1;
    QHash<QString, WrittenTable> tables;
};

namespace {
std::atomic<int> g_writtenDigests{0};
}

int BillStore::writtenDigestsForTests()
{
    return g_writtenDigests.load();
}

void BillStore::appendRead(const QString& sql, const QString& number, QByteArray& buffer)
{
    // Each value's stored type and bytes as the library holds them.
    const bool native = m_db.readSqlite(sql, {number}, [&buffer](const db::SqliteRow& row) {
        const int columns = row.columnCount();
        for (int c = 0; c < columns; ++c)
            row.appendStored(c, buffer);
        buffer.append('\x02');
        return true;
    });
    if (!native)
        m_db.query(sql, {number}); // the connection is not open: Qt's path says why
}

bool BillStore::appendWritten(const QString& table, const RecordSet& set, const QString& number,
                              const QStringList& numberFields, const QString& sideField, const QString& orderField,
                              QByteArray& buffer)
{
    // The rows are read back in XH order, which is the grid's order only
    // without a side field.
    const int xhField = set.fieldIndex(QStringLiteral("XH"));
    if (!sideField.isEmpty() || orderField.compare(QLatin1String("XH"), Qt::CaseInsensitive) != 0 || xhField < 0)
        return false;
    if (!m_writtenTables)
        m_writtenTables = std::make_shared<WrittenTables>();
    const qint64 version = m_db.scalar(QStringLiteral("pragma schema_version")).toLongLong();
    if (version != m_writtenTables->schemaVersion) {
        m_writtenTables->tables.clear();
        m_writtenTables->schemaVersion = version;
    }
    auto known = m_writtenTables->tables.find(table.toUpper());
    if (known == m_writtenTables->tables.end()) {
        // Usable without triggers (they may change the rows written) and
        // without conflict clauses (a NOT NULL ... ON CONFLICT REPLACE
        // column turns a written NULL into its default).
        WrittenTable t;
        t.usable = m_db.scalar(QStringLiteral("select count(*) from sqlite_master where type='trigger' and tbl_name=? "
                                              "collate nocase"),
                               {table})
                       .toInt()
                       == 0
                   && !m_db.scalar(QStringLiteral("select sql from sqlite_master where type='table' and name=? collate nocase"),
                                   {table})
                           .toString()
                           .contains(QLatin1String("conflict"), Qt::CaseInsensitive);
        db::Query q = m_db.query(QStringLiteral("select name,type,dflt_value,pk,hidden from pragma_table_xinfo(?)"), {table});
        while (q.next()) {
            WrittenColumn c;
            c.name = q.value(0).toString();
            c.affinity = affinityOf(q.value(1).toString());
            if (const std::optional<db::ColumnInfo> info = m_db.column(table, c.name))
                c.scale = info->scale;
            // An integer key column left out takes the row's number.
            const bool rowKey = q.value(3).toInt() > 0 && q.value(1).toString().compare(QLatin1String("integer"), Qt::CaseInsensitive) == 0;
            if (!rowKey)
                c.whenLeftOut = defaultCell(q.value(2));
            if (q.value(4).toInt() != 0)
                t.usable = false;
            t.columns << c;
        }
        if (t.columns.isEmpty())
            t.usable = false;
        known = m_writtenTables->tables.insert(table.toUpper(), t);
    }
    const WrittenTable& shape = *known;
    if (!shape.usable)
        return false;

    // Where each column's value comes from, as insertLines gives it.
    enum class From { Number, Xh, Field, Default };
    struct Source {
        From from;
        int field = -1;
        int lineScale = -1; // the decimal's scale insertLines binds at
    };
    QList<Source> sources;
    for (const WrittenColumn& c : shape.columns) {
        if (c.name.compare(kId, Qt::CaseInsensitive) == 0) {
            sources << Source{From::Number};
        } else if (c.name.compare(QLatin1String("XH"), Qt::CaseInsensitive) == 0) {
            sources << Source{From::Xh};
        } else if (const int f = set.fieldIndex(c.name); f >= 0 && set.isStored(f)) {
            if (listed(numberFields, c.name))
                sources << Source{From::Number};
            else
                sources << Source{From::Field, f,
                                  set.field(f).type == FieldType::Decimal && c.scale >= 0 ? c.scale : -1};
        } else {
            sources << Source{From::Default};
        }
    }

    const qsizetype start = buffer.size();
    StoredCell cell;
    for (int r = 0; r < set.rowCount(); ++r) {
        const RecordRow row = set.row(r);
        const bool inserted = row.state() == RowState::Inserted;
        for (int i = 0; i < sources.size(); ++i) {
            const Source& src = sources.at(i);
            const WrittenColumn& column = shape.columns.at(i);
            QVariant v;
            bool leftOut = src.from == From::Default;
            if (src.from == From::Number) {
                v = number;
            } else if (src.from == From::Xh) {
                v = r + 1;
            } else if (src.from == From::Field) {
                v = src.lineScale < 0          ? row.value(src.field)
                    : row.isNull(src.field) ? QVariant()
                                            : sqliteNumber(row.decimal(src.field), src.lineScale);
                leftOut = inserted && (!v.isValid() || v.isNull());
            }
            bool certain;
            if (leftOut) {
                certain = column.whenLeftOut.has_value();
                if (certain)
                    cell = *column.whenLeftOut;
            } else {
                certain = boundCell(m_db.bindable(v, column.scale), cell);
            }
            if (!certain || !applyAffinity(cell, column.affinity)) {
                buffer.truncate(start);
                return false;
            }
            appendCell(cell, buffer);
        }
        buffer.append('\x02');
    }
    ++g_writtenDigests;
    return true;
}

QByteArray BillStore::savedDigest(BillDocument& doc, const QString& number)
{
    if (m_db.kind() != db::DbKind::SQLite)
        return storedDigest(number);
    // The same buffers and hash as storedDigest: only where the lines'
    // bytes come from differs.
    QCryptographicHash hash(QCryptographicHash::Md5);
    QByteArray buffer;
    auto add = [&](const QString& sql, const std::function<bool()>& written) {
        buffer.truncate(0);
        if (!written || !written())
            appendRead(sql, number, buffer);
        buffer.append('\x03');
        hash.addData(buffer);
    };
    add(QStringLiteral("select * from %1 where ID=?").arg(ident(m_db, m_descriptor.headerTable)), {});
    if (m_descriptor.hasLines())
        add(QStringLiteral("select * from %1 where ID=? order by %2").arg(ident(m_db, m_descriptor.lineTable), lineOrderBy()),
            [&] {
                return appendWritten(m_descriptor.lineTable, *doc.m_lines, number, m_descriptor.lineNumberFields,
                                     m_descriptor.lineSideField, m_descriptor.lineOrder, buffer);
            });
    if (!m_descriptor.settlementTable.isEmpty())
        add(QStringLiteral("select * from %1 where ID=? order by XH").arg(ident(m_db, m_descriptor.settlementTable)),
            [&] {
                return doc.m_settlement
                       && appendWritten(m_descriptor.settlementTable, *doc.m_settlement, number, {}, {},
                                        QStringLiteral("XH"), buffer);
            });
    return hash.result();
}

void BillStore::rememberStored(BillDocument& doc)
{
    // An approved bill is not saved; its un-approval remembers it again.
    doc.m_storedDigest = doc.isNew() || doc.isApproved() ? QByteArray() : storedDigest(doc.number());
}

QString BillStore::staleStampMessage(bool approve)
{
    return approve ? QStringLiteral("该单已被审核或已删除，请重新打开该单！")
                   : QStringLiteral("该单已被取消审核或已删除，请重新打开该单！");
}

bool BillStore::exists(const QString& number)
{
    return m_db.scalar(QStringLiteral("select count(*) from %1 where ID=?").arg(ident(m_db, m_descriptor.headerTable)),
                       {number})
               .toInt()
           > 0;
}

bool BillStore::isApprovedInDatabase(const QString& number)
{
    // Outside the approval's transaction: its plan is reused as the
    // transaction's are.
    const db::ReusedPlans byKey(m_db);
    return m_db.scalar(QStringLiteral("select SH from %1 where ID=?").arg(ident(m_db, m_descriptor.headerTable)), {number})
               .toString()
           == QLatin1String("T");
}

QStringList BillStore::numbers()
{
    QStringList order;
    for (const QString& f : m_descriptor.numberListOrder.split(QLatin1Char(','), Qt::SkipEmptyParts))
        order << ident(m_db, f.trimmed());
    db::Query q = m_db.query(QStringLiteral("select ID from %1 order by %2")
                                 .arg(ident(m_db, m_descriptor.headerTable), order.join(QLatin1Char(','))));
    QStringList out;
    while (q.next())
        out << q.text(kId);
    return out;
}

void BillStore::load(BillDocument& doc, const QString& number)
{
    openSets(doc, number, true);
    if (doc.m_header->rowCount() > 0)
        rememberStored(doc);
}

void BillStore::openSets(BillDocument& doc, const QString& number, bool withRows)
{
    doc.close();
    // A new bill opens its sets without rows: never what another station
    // saved under the number meanwhile.
    const QString rows = withRows ? QString() : QStringLiteral(" and 1=0");
    doc.m_header->open(m_db, QStringLiteral("select * from %1 where ID=?%2").arg(ident(m_db, m_descriptor.headerTable), rows),
                       {number});
    if (m_descriptor.hasLines())
        doc.m_lines->open(m_db,
                          QStringLiteral("select * from %1 where ID=?%2 order by %3")
                              .arg(ident(m_db, m_descriptor.lineTable), rows, lineOrderBy()),
                          {number});
    if (doc.m_settlement)
        doc.m_settlement->open(m_db, QStringLiteral("select * from %1 where ID=?%2 order by XH")
                                         .arg(ident(m_db, m_descriptor.settlementTable), rows),
                               {number});
    doc.m_number = number;
    doc.m_new = false;
    doc.m_storedDigest.clear();
}

int BillStore::numberWidth()
{
    const std::optional<db::ColumnInfo> id = m_db.column(m_descriptor.headerTable, kId);
    return id ? id->width : -1;
}

void BillStore::reloadLines(BillDocument& doc)
{
    if (m_descriptor.hasLines())
        doc.m_lines->open(m_db,
                          QStringLiteral("select * from %1 where ID=? order by %2")
                              .arg(ident(m_db, m_descriptor.lineTable), lineOrderBy()),
                          {doc.number()});
    if (doc.m_settlement)
        doc.m_settlement->open(m_db, QStringLiteral("select * from %1 where ID=? order by XH")
                                         .arg(ident(m_db, m_descriptor.settlementTable)),
                               {doc.number()});
}

void BillStore::reloadHeader(BillDocument& doc)
{
    doc.m_header->open(m_db, QStringLiteral("select * from %1 where ID=?").arg(ident(m_db, m_descriptor.headerTable)),
                       {doc.number()});
}

void BillStore::startNew(BillDocument& doc, const QString& number, const LoginState& state)
{
    openSets(doc, number, false);
    doc.m_new = true;
    const int r = doc.m_header->appendRow();
    doc.m_header->setValue(r, kId, number);
    doc.m_header->setValue(r, QStringLiteral("ZDR"), state.operatorName);
    doc.m_header->setValue(r, QStringLiteral("ZY"), QString());
    doc.m_header->setValue(r, QStringLiteral("BZ"), QString());
    doc.m_header->setValue(r, QStringLiteral("SH"), QStringLiteral("F"));
    if (state.serverToday.isValid())
        doc.m_header->setValue(r, QStringLiteral("RQ"), QDateTime(state.serverToday, QTime(0, 0)));
}

void BillStore::renumber(BillDocument& doc, const QString& number)
{
    doc.m_header->setValue(0, kId, number);
    doc.m_number = number;
}

void BillStore::insertNewHeader(BillDocument& doc, const LoginState& state)
{
    // Stations of one login draw the same numbers: the series is held until
    // this save ends, so a number found free below stays free.
    lockBillSeries(m_db, state, m_descriptor.baseKind());
    if (m_db.kind() == db::DbKind::PostgreSQL) {
        for (int attempt = 1; !insertHeaderUnlessTaken(m_db, m_descriptor.headerTable, *doc.m_header); ++attempt) {
            if (attempt >= kNumberAttempts)
                throw BillRefused(numberTakenMessage(doc.number()));
            const QString next = nextFreeBillNo(m_db, state, m_descriptor.baseKind(), m_descriptor.headerTable);
            if (next.isEmpty())
                throw BillRefused(billSerialsUsedUpMessage(m_descriptor.baseKind()));
            renumber(doc, next);
        }
        return;
    }
    for (int attempt = 1;; ++attempt) {
        if (exists(doc.number())) {
            const QString next = nextFreeBillNo(m_db, state, m_descriptor.baseKind(), m_descriptor.headerTable);
            if (next.isEmpty())
                throw BillRefused(billSerialsUsedUpMessage(m_descriptor.baseKind()));
            renumber(doc, next);
        }
        try {
            // A savepoint: an insert that lost the number (typed into the
            // series by another operator meanwhile) is undone alone and the
            // next free number is tried.
            db::Transaction insert(m_db);
            doc.m_header->writeChanges();
            insert.commit();
            return;
        } catch (const db::DbError& e) {
            if (!e.isUniqueViolation())
                throw;
            if (attempt >= kNumberAttempts)
                throw BillRefused(numberTakenMessage(doc.number()));
        }
    }
}

bool BillStore::adoptUnconfirmedSave(BillDocument& doc)
{
    const QString number = doc.m_unconfirmedNumber;
    const QByteArray digest = doc.m_unconfirmedDigest;
    const bool stored = storedDigest(number) == digest; // throws while the connection is down: still unknown
    doc.m_unconfirmedNumber.clear();
    doc.m_unconfirmedDigest.clear();
    if (!stored)
        return false;
    if (doc.isNew())
        renumber(doc, number);
    doc.m_new = false;
    doc.m_storedDigest = digest;
    return true;
}

void BillStore::save(BillDocument& doc, const LoginState& state)
{
    // The commit of an earlier save got no answer: when the stored bill is
    // what that save wrote, it is this document's own and this save writes
    // over it instead of storing the bill a second time.
    if (!doc.m_unconfirmedNumber.isEmpty())
        adoptUnconfirmedSave(doc);
    const QString drawn = doc.number();
    try {
        writeBill(doc, state);
    } catch (const db::DbError& e) {
        if (!doc.m_unconfirmedNumber.isEmpty()) {
            if (!db::Database::isConnectionFailure(e.message())) {
                doc.m_unconfirmedNumber.clear(); // the server refused the commit
                doc.m_unconfirmedDigest.clear();
            } else {
                // The connection broke at the commit. Back at once, it tells
                // whether the server stored the bill; otherwise the next save asks.
                try {
                    if (adoptUnconfirmedSave(doc)) {
                        markSaved(doc, doc.m_storedDigest);
                        return;
                    }
                } catch (const db::DbError&) {
                }
            }
        }
        if (doc.isNew() && doc.number() != drawn)
            renumber(doc, drawn); // rolled back: the bill is as it was
        throw;
    } catch (...) {
        if (doc.isNew() && doc.number() != drawn)
            renumber(doc, drawn);
        throw;
    }
}

void BillStore::writeHeaderAgain(BillDocument& doc)
{
    // The header of an adopted new bill: every value the document holds, as
    // an update of the stored row (a value never set keeps what the first
    // insert stored).
    const RecordSet& header = *doc.m_header;
    const RecordRow row = header.row(0);
    db::Values values;
    for (int f = 0; f < header.fieldCount(); ++f) {
        const QString name = header.field(f).name;
        if (!header.isStored(f) || name.compare(kId, Qt::CaseInsensitive) == 0 || row.isNull(name))
            continue;
        values.append({name, row.value(name)});
    }
    m_db.updateRows(m_descriptor.headerTable, values, {{kId, doc.number()}});
}

void BillStore::fillWarehouseNames(BillDocument& doc)
{
    RecordSet& header = *doc.m_header;
    if (header.rowCount() != 1)
        return;
    for (const QString& codeField : m_descriptor.warehouseFields) {
        if (!codeField.endsWith(QLatin1String("BM"), Qt::CaseInsensitive))
            continue;
        const QString nameField = codeField.chopped(2) + QStringLiteral("MC");
        const QString code = header.row(0).text(codeField).trimmed();
        if (header.fieldIndex(nameField) < 0 || code.isEmpty())
            continue;
        db::Query q = m_db.query(QStringLiteral("select MC from BM_CK where BM=?"), {code});
        if (!q.next())
            continue; // not a warehouse ('%' of a price adjustment): the name stays
        QString name = q.text(QStringLiteral("MC")).trimmed();
        const int width = header.field(nameField).width;
        if (width > 0)
            name.truncate(width);
        if (header.row(0).text(nameField) != name)
            header.setValue(0, nameField, name);
    }
}

void BillStore::writeBill(BillDocument& doc, const LoginState& state)
{
    db::Transaction tr(m_db);
    reusePlansInTransaction(m_db);
    fillWarehouseNames(doc);
    if (!doc.isNew()) {
        // Locks the header and proves it is still not approved; a window
        // that missed an approval elsewhere cannot rewrite the lines.
        const int hit = m_db.exec(QStringLiteral("update %1 set SH='F' where ID=? and SH='F'")
                                      .arg(ident(m_db, m_descriptor.headerTable)),
                                  {doc.number()});
        if (hit != 1)
            throw BillRefused(approvedMessage());
        // The header is locked: a bill that another station saved since
        // this document read it is not overwritten.
        if (!doc.m_storedDigest.isEmpty() && storedDigest(doc.number()) != doc.m_storedDigest)
            throw BillRefused(changedElsewhereMessage());
        if (doc.m_header->row(0).state() == RowState::Inserted)
            writeHeaderAgain(doc);
        else
            doc.m_header->writeChanges();
    } else {
        insertNewHeader(doc, state);
    }
    const QString number = doc.number();
    if (m_descriptor.hasLines()) {
        m_db.exec(QStringLiteral("delete from %1 where ID=?").arg(ident(m_db, m_descriptor.lineTable)), {number});
        insertLines(m_db, m_descriptor.lineTable, *doc.m_lines, number, m_descriptor.lineNumberFields,
                    m_descriptor.lineSideField);
    }
    if (doc.m_settlement) {
        m_db.exec(QStringLiteral("delete from %1 where ID=?").arg(ident(m_db, m_descriptor.settlementTable)),
                  {number});
        insertLines(m_db, m_descriptor.settlementTable, *doc.m_settlement, number, {}, {});
    }
    if (doc.isNew())
        saveBillSerial(m_db, state, m_descriptor.baseKind(), number);
    const QByteArray stored = savedDigest(doc, number);

    // Kept until the server answers: a commit without an answer may have
    // stored the bill (see save()).
    doc.m_unconfirmedNumber = number;
    doc.m_unconfirmedDigest = stored;
    tr.commit();
    doc.m_unconfirmedNumber.clear();
    doc.m_unconfirmedDigest.clear();
    markSaved(doc, stored);
}

void BillStore::markSaved(BillDocument& doc, const QByteArray& stored)
{
    const QString number = doc.number();
    doc.m_storedDigest = stored;
    // The sets now mirror the database: ID, XH and the number fields as written.
    // Nothing is priced or summed from these, so the line hooks stay quiet
    // (a total per mirrored line made a save quadratic in its lines).
    const BillDocument::RecalcGuard quiet(doc);
    for (RecordSet* set : {doc.m_lines.get(), doc.m_settlement.get()}) {
        if (!set || !set->isOpen())
            continue;
        QStringList numberFields{kId};
        const bool lines = set == doc.m_lines.get();
        if (lines)
            numberFields += m_descriptor.lineNumberFields;
        QList<int> numbered;
        for (const QString& f : std::as_const(numberFields))
            if (const int i = set->fieldIndex(f); i >= 0 && !numbered.contains(i))
                numbered << i;
        const int xhField = set->fieldIndex(QStringLiteral("XH"));
        const QList<int> xh = lineNumbers(*set, lines ? m_descriptor.lineSideField : QString());
        for (int r = 0; r < set->rowCount(); ++r) {
            for (int f : std::as_const(numbered))
                if (set->row(r).value(f).toString() != number)
                    set->setValue(r, f, number);
            if (xhField >= 0) {
                const QVariant v = set->row(r).value(xhField);
                if (!v.isValid() || v.isNull() || v.toLongLong() != xh.at(r))
                    set->setValue(r, xhField, xh.at(r));
            }
        }
        set->acceptChanges();
    }
    doc.m_header->acceptChanges();
    doc.m_new = false;
}

void BillStore::saveApprovedLineFields(BillDocument& doc)
{
    RecordSet& lines = doc.lines();
    QStringList assignments;
    QList<int> fields;
    for (const QString& f : m_descriptor.approvedLineFields) {
        if (const int i = lines.fieldIndex(f); i >= 0) {
            assignments << ident(m_db, f) + QStringLiteral("=?");
            fields << i;
        }
    }
    const int xh = lines.fieldIndex(QStringLiteral("XH"));
    db::Transaction tr(m_db);
    // Holds the header row: an un-approval elsewhere waits for this write.
    const int hit = m_db.exec(QStringLiteral("update %1 set SH='T' where ID=? and SH='T'")
                                  .arg(ident(m_db, m_descriptor.headerTable)),
                              {doc.number()});
    if (hit != 1) {
        if (!exists(doc.number()))
            throw BillRefused(missingBillMessage());
        throw BillRefused(QStringLiteral("该单已被取消审核，请重新打开该单！"));
    }
    if (!fields.isEmpty() && xh >= 0) {
        const QString sql = QStringLiteral("update %1 set %2 where ID=? and XH=?")
                                .arg(ident(m_db, m_descriptor.lineTable), assignments.join(u','));
        for (int r = 0; r < lines.rowCount(); ++r) {
            const RecordRow row = lines.row(r);
            if (row.state() != RowState::Modified)
                continue;
            db::Params params;
            for (int f : std::as_const(fields))
                params << row.value(f);
            params << doc.number() << row.value(xh);
            m_db.exec(sql, params);
        }
    }
    tr.commit();
    lines.acceptChanges();
}

void BillStore::remove(const QString& number)
{
    db::Transaction tr(m_db);
    const int hit = m_db.exec(QStringLiteral("update %1 set SH='F' where ID=? and (SH='F' or SH is null)")
                                  .arg(ident(m_db, m_descriptor.headerTable)),
                              {number});
    if (hit != 1)
        throw BillRefused(QStringLiteral("该单已审核通过，不能删除！"));
    if (m_descriptor.hasLines())
        m_db.exec(QStringLiteral("delete from %1 where ID=?").arg(ident(m_db, m_descriptor.lineTable)), {number});
    if (!m_descriptor.settlementTable.isEmpty())
        m_db.exec(QStringLiteral("delete from %1 where ID=?").arg(ident(m_db, m_descriptor.settlementTable)),
                  {number});
    m_db.exec(QStringLiteral("delete from %1 where ID=?").arg(ident(m_db, m_descriptor.headerTable)), {number});
    tr.commit();
}

void BillStore::stamp(const QString& number, bool approve, const QString& operatorName)
{
    const int hit = m_db.exec(QStringLiteral("update %1 set SH=?, SHR=? where ID=? and SH=?")
                                  .arg(ident(m_db, m_descriptor.headerTable)),
                              {approve ? QStringLiteral("T") : QStringLiteral("F"), operatorName, number,
                               approve ? QStringLiteral("F") : QStringLiteral("T")});
    if (hit != 1)
        throw BillRefused(staleStampMessage(approve));
}

void BillStore::stampFlag(const QString& number, const BillStamp& stamp, bool on, const QString& operatorName)
{
    const QString flag = ident(m_db, stamp.flagField);
    QString set = flag + QStringLiteral("=?");
    db::Params params{on ? QStringLiteral("T") : QStringLiteral("F")};
    if (!stamp.byField.isEmpty()) {
        set += u',' + ident(m_db, stamp.byField) + QStringLiteral("=?");
        params << operatorName;
    }
    params << number;
    // Clear: 'T' before; set: anything else ('F', NULL).
    const QString was = on ? QStringLiteral("(%1 is null or %1<>'T')").arg(flag) : flag + QStringLiteral("='T'");
    const int hit = m_db.exec(QStringLiteral("update %1 set %2 where ID=? and SH='T' and %3")
                                  .arg(ident(m_db, m_descriptor.headerTable), set, was),
                              params);
    if (hit != 1)
        throw BillRefused(QStringLiteral("该单已被其他用户处理或已取消审核，请重新打开该单！"));
}

void BillStore::writeFields(BillDocument& doc, const QVariantMap& values, bool approved)
{
    QStringList set;
    db::Params params;
    for (auto it = values.begin(); it != values.end(); ++it) {
        set << ident(m_db, it.key()) + QStringLiteral("=?");
        params << it.value();
    }
    params << doc.number() << (approved ? QStringLiteral("T") : QStringLiteral("F"));
    db::Transaction tr(m_db);
    const int hit = m_db.exec(QStringLiteral("update %1 set %2 where ID=? and SH=?")
                                  .arg(ident(m_db, m_descriptor.headerTable), set.join(u',')),
                              params);
    if (hit != 1) {
        if (!exists(doc.number()))
            throw BillRefused(missingBillMessage());
        throw BillRefused(approved ? QStringLiteral("该单已被取消审核，请重新打开该单！") : approvedMessage());
    }
    // A bill that may still be saved (not approved, its stored state known)
    // remembers the write as its own.
    const bool remember = !approved && !doc.m_storedDigest.isEmpty();
    const QByteArray stored = remember ? storedDigest(doc.number()) : QByteArray();
    tr.commit();
    if (remember)
        doc.m_storedDigest = stored;
}

} // namespace lc::bills
