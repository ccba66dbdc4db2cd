#include "bills/BillStore.h"

#include "core/Decimal.h"
#include "core/LoginState.h"
#include "core/Lookups.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "core/db/ReadRows.h"
#include "core/db/SchemaLookups.h"
#include "core/db/Transaction.h"
#include "engines/ApprovalOrder.h"
#include "engines/BillNumbers.h"

#include <QCryptographicHash>
#include <QHash>
#include <QUuid>

#include <optional>
#include <vector>

namespace lc::bills {

namespace {

const QString kId = QStringLiteral("ID");

QString storeIdent(db::Database& db, const QString& name)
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
    std::vector<int> fields;
    QStringList names;
    std::vector<char> numbered;
    fields.reserve(size_t(lines.fieldCount()));
    names.reserve(lines.fieldCount());
    numbered.reserve(size_t(lines.fieldCount()));
    for (int f = 0; f < lines.fieldCount(); ++f) {
        if (!lines.isStored(f))
            continue;
        const QString name = lines.field(f).name;
        if (name.size() == 2 // ID and XH: the number and the line number go first
            && (name.compare(kId, Qt::CaseInsensitive) == 0 || name.compare(QLatin1String("XH"), Qt::CaseInsensitive) == 0))
            continue;
        fields.push_back(f);
        names << name;
        numbered.push_back(listed(numberFields, name));
    }
    // Each line's cells go to the inserter as they are held (no QVariant of
    // them); it binds them as its add(values) binds their values.
    std::optional<db::BulkInserter> inserter;
    std::vector<char> shape, rowShape(fields.size()); // the fields the current inserter writes / this row gives
    const size_t first = hasXh ? 2 : 1; // the cells ahead of the fields': the number, XH
    // The line's cells by field (a value alike in the line before kept as
    // written for it), and the given ones closed up for the inserter, the
    // number and XH first.
    std::vector<db::CellValue> lineCells(fields.size());
    std::vector<db::CellValue> cells(first + fields.size());
    cells[0] = db::CellValue::ofText(number);
    // Which cells hold what the line before held (the number always, XH
    // never), in step with the cells; the inserter then checks and encodes
    // a repeated value once. `placed`: where each field's cell went for the
    // line before, which an alike one left in the same place need not
    // take again.
    std::vector<char> alike(first + fields.size(), 0), fieldAlike(fields.size(), 0);
    std::vector<size_t> placed(fields.size(), 0);
    alike[0] = 1;
    for (int r = 0; r < lines.rowCount(); ++r) {
        const RecordRow row = lines.row(r);
        const bool inserted = row.state() == RowState::Inserted;
        if (hasXh)
            cells[1] = db::CellValue::ofInteger(xh.at(r));
        const bool follows = r > 0; // the line before went to the current inserter unless this one's columns differ
        if (follows)
            row.writeChangedCells(fields, lineCells.data(), lines.row(r - 1), fieldAlike.data());
        else
            row.writeCells(fields, lineCells.data());
        // A field never set on a new line takes the column's default; a
        // NULL read from the database or set on a stored line stays NULL.
        // The given cells close up.
        size_t kept = first;
        for (size_t i = 0; i < fields.size(); ++i) {
            const bool same = follows && (numbered[i] || fieldAlike[i]);
            const db::CellValue& cell = numbered[i] ? cells[0] : lineCells[i];
            const bool given = numbered[i] || !inserted || !cell.isNull();
            rowShape[i] = given;
            if (!given)
                continue;
            if (!same || placed[i] != kept)
                cells[kept] = cell;
            placed[i] = kept;
            alike[kept] = same ? 1 : 0;
            ++kept;
        }
        bool sameInserter = follows;
        if (!inserter || rowShape != shape) {
            if (inserter)
                inserter->flush();
            QStringList columns{kId};
            if (hasXh)
                columns << QStringLiteral("XH");
            for (size_t i = 0; i < fields.size(); ++i)
                if (rowShape[i])
                    columns << names.at(qsizetype(i));
            inserter.emplace(db, table, columns);
            shape = rowShape;
            sameInserter = false;
        }
        inserter->add(cells.data(), qsizetype(kept), sameInserter ? alike.data() : nullptr);
    }
    if (inserter)
        inserter->flush();
}

// The cells of a field that an insert leaves to its column's default, which
// the lines then take (takeDefaults) to hold what is stored.
struct DefaultedCells {
    int field;
    QVariant value;
    QList<int> rows;
};

// Whether insertLines leaves every stored value of the lines as they are
// held, once the cells in `defaulted` take their columns' plain defaults:
// no inserted line leaves a column that has any other default to it (a NULL
// cell of an inserted line stays out of its insert). Values are held as
// they are stored (numbers to their columns' scales, date-times to the
// second).
bool writesAsHeld(db::Database& db, const QString& table, const RecordSet& lines, std::vector<DefaultedCells>& defaulted,
                  BillStore::ColumnDefaults& known)
{
    // The columns as the set read them (their spelling found at once),
    // looked up once for a set of these fields.
    if (known.fieldCount != lines.fieldCount()) {
        known = {};
        known.complete = true;
        for (int f = 0; f < lines.fieldCount() && known.complete; ++f) {
            if (!lines.isStored(f))
                continue;
            const db::ColumnInfo* column = db.findColumn(table, lines.field(f).sourceColumn);
            if (!column)
                known.complete = false;
            else if (column->hasDefault)
                known.withDefault.emplace_back(f, column->literalDefault);
        }
        known.fieldCount = lines.fieldCount();
    }
    if (!known.complete)
        return false;
    std::vector<DefaultedCells> withDefault; // the fields with a default, their plain defaults
    std::vector<int> fields;
    withDefault.reserve(known.withDefault.size());
    fields.reserve(known.withDefault.size());
    for (const auto& [field, value] : known.withDefault) {
        withDefault.push_back({field, value, {}});
        fields.push_back(field);
    }
    std::vector<char> nulls(fields.size());
    for (int r = 0; r < lines.rowCount(); ++r) {
        const RecordRow row = lines.row(r);
        if (row.state() != RowState::Inserted)
            continue;
        row.writeNulls(fields, nulls.data());
        for (size_t i = 0; i < withDefault.size(); ++i) {
            if (!nulls[i])
                continue;
            DefaultedCells& d = withDefault[i];
            if (!d.value.isValid())
                return false;
            if (d.rows.isEmpty())
                d.rows.reserve(lines.rowCount() - r);
            d.rows << r;
        }
    }
    for (DefaultedCells& d : withDefault)
        if (!d.rows.isEmpty())
            defaulted.push_back(std::move(d));
    return true;
}

// The lines take the values their insert left to the columns' defaults, as
// though read with them (no hooks run: nothing is priced or summed again);
// false where one could not be taken.
bool takeDefaults(RecordSet& lines, const std::vector<DefaultedCells>& defaulted)
{
    bool all = true;
    for (const DefaultedCells& d : defaulted)
        all = lines.takeStoredValue(d.rows, d.field, d.value) && all;
    return all;
}

// PostgreSQL: inserts a new bill's header row unless its number is taken,
// in one statement (no look-up first, no savepoint: an insert that finds the
// number taken changes nothing); false when taken. The columns are those
// RecordSet::writeChanges writes for a new row: every stored field that holds
// a value, and the SH guard; numbers rounded to their columns' scales.
bool insertHeaderUnlessTaken(db::Database& db, const QString& table, const RecordSet& header,
                             QHash<QByteArray, BillStore::HeaderInsert>& made)
{
    const RecordRow row = header.row(0);
    // The fields that go in: the stored ones that hold a value, and SH.
    QByteArray written(header.fieldCount(), '\0');
    for (int f = 0; f < header.fieldCount(); ++f)
        if (header.isStored(f)
            && (!row.isNull(f) || header.field(f).name.compare(QLatin1String("SH"), Qt::CaseInsensitive) == 0))
            written[f] = 1;
    auto insert = made.constFind(written);
    if (insert == made.constEnd()) {
        BillStore::HeaderInsert built;
        QStringList columns, marks;
        for (int f = 0; f < header.fieldCount(); ++f) {
            if (!written[f])
                continue;
            const RecordField& field = header.field(f);
            const QString name = field.sourceColumn.isEmpty() ? field.name : field.sourceColumn;
            const db::ColumnInfo* column = db.findColumn(table, name);
            if (!column)
                throw db::DbError(QStringLiteral("表%1中没有列%2！").arg(table, name));
            columns << storeIdent(db, column->name);
            marks << QStringLiteral("?");
            built.fields.push_back(f);
            built.scales.push_back(column->scale);
        }
        built.sql = QStringLiteral("insert into %1(%2) values(%3) on conflict do nothing")
                        .arg(storeIdent(db, table), columns.join(u','), marks.join(u','));
        insert = made.insert(written, built);
    }
    // The cells as they are held, each bound as bindable() binds it for
    // its column's scale.
    std::vector<db::CellValue> cells(insert->fields.size());
    row.writeCells(insert->fields, cells.data());
    return db.exec(insert->sql, cells.data(), qsizetype(cells.size()), insert->scales.data()) == 1;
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
    const QString setting = db.dialect().reusePlansSetting();
    if (!setting.isEmpty() && db.transactionDepth() == 1)
        db.execHeld(setting);
}

QString BillStore::lineOrderBy() const
{
    const QString order = storeIdent(m_db, m_descriptor.lineOrder);
    return m_descriptor.lineSideField.isEmpty() ? order : storeIdent(m_db, m_descriptor.lineSideField) + u',' + order;
}

QByteArray BillStore::storedDigest(const QString& number)
{
    // A branch on the kind: the digest is taken where the rows are, by the
    // server (one round trip, only the digest comes back) or in process.
    // Its two forms are never compared with each other.
    if (m_db.kind() == db::DbKind::PostgreSQL) {
        // The server hashes the rows' text: one round trip, and only the
        // digest comes back (a save takes it right after writing the bill).
        const auto part = [this](const QString& table, const QString& order) {
            return QStringLiteral("md5(coalesce((select string_agg(cast(t as text),chr(2)%2) from %1 t where ID=?),''))")
                .arg(storeIdent(m_db, table), order.isEmpty() ? QString() : QStringLiteral(" order by ") + order);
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
        buffer.append('\x03');
        hash.addData(buffer);
    };
    add(QStringLiteral("select * from %1 where ID=?").arg(storeIdent(m_db, m_descriptor.headerTable)));
    if (m_descriptor.hasLines())
        add(QStringLiteral("select * from %1 where ID=? order by %2")
                .arg(storeIdent(m_db, m_descriptor.lineTable), lineOrderBy()));
    if (!m_descriptor.settlementTable.isEmpty())
        add(QStringLiteral("select * from %1 where ID=? order by XH").arg(storeIdent(m_db, m_descriptor.settlementTable)));
    return hash.result();
}

void BillStore::rememberStored(BillDocument& doc)
{
    // An approved bill is not saved; its un-approval remembers it again.
    doc.m_stored->digest = doc.isNew() || doc.isApproved() ? QByteArray() : storedDigest(doc.number());
}

QString BillStore::staleStampMessage(bool approve)
{
    return approve ? QStringLiteral("该单已被审核或已删除，请重新打开该单！")
                   : QStringLiteral("该单已被取消审核或已删除，请重新打开该单！");
}

bool BillStore::exists(const QString& number)
{
    return m_db.scalar(QStringLiteral("select count(*) from %1 where ID=?").arg(storeIdent(m_db, m_descriptor.headerTable)),
                       {number})
               .toInt()
           > 0;
}

bool BillStore::isApprovedInDatabase(const QString& number)
{
    // Outside the approval's transaction: its plan is reused as the
    // transaction's are.
    const db::ReusedPlans byKey(m_db);
    return m_db.scalar(QStringLiteral("select SH from %1 where ID=?").arg(storeIdent(m_db, m_descriptor.headerTable)), {number})
               .toString()
           == QLatin1String("T");
}

QStringList BillStore::numbers()
{
    QStringList order;
    for (const QString& f : m_descriptor.numberListOrder.split(QLatin1Char(','), Qt::SkipEmptyParts))
        order << storeIdent(m_db, f.trimmed());
    db::Query q = m_db.query(QStringLiteral("select ID from %1 order by %2")
                                 .arg(storeIdent(m_db, m_descriptor.headerTable), order.join(QLatin1Char(','))));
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
    doc.m_header->open(m_db, headerRead(rows), {number});
    if (m_descriptor.hasLines())
        doc.m_lines->open(m_db, linesRead(rows), {number});
    if (doc.m_settlement)
        doc.m_settlement->open(m_db, settlementRead(rows), {number});
    doc.m_number = number;
    doc.m_new = false;
    doc.m_stored->digest.clear();
}

int BillStore::numberWidth()
{
    const std::optional<db::ColumnInfo> id = m_db.column(m_descriptor.headerTable, kId);
    return id ? id->width : -1;
}

QString BillStore::headerRead(const QString& rows) const
{
    return QStringLiteral("select * from %1 where ID=?%2").arg(storeIdent(m_db, m_descriptor.headerTable), rows);
}

QString BillStore::linesRead(const QString& rows) const
{
    return QStringLiteral("select * from %1 where ID=?%2 order by %3")
        .arg(storeIdent(m_db, m_descriptor.lineTable), rows, lineOrderBy());
}

QString BillStore::settlementRead(const QString& rows) const
{
    return QStringLiteral("select * from %1 where ID=?%2 order by XH").arg(storeIdent(m_db, m_descriptor.settlementTable), rows);
}

void BillStore::reloadLines(BillDocument& doc)
{
    if (m_descriptor.hasLines())
        doc.m_lines->open(m_db, linesRead(), {doc.number()});
    if (doc.m_settlement)
        doc.m_settlement->open(m_db, settlementRead(), {doc.number()});
}

void BillStore::readBackWithNext(const BillDocument& doc, bool lines, bool asSavedStamp)
{
    m_stampChecksLines = false;
    m_linesCheckedByStamp = false;
    // Nothing goes ahead where the engine reads nothing ahead (SQLite); a
    // save leaves its transaction's mark only where rows carry it.
    QList<db::Database::Read> reads;
    // A stamp that may find the header as saved (stampAsSaved) reads it
    // only when it does not.
    const bool headerAsSaved = asSavedStamp && headerMayBeAsSaved(doc);
    if (!headerAsSaved)
        reads.append({headerRead(), {doc.number()}});
    if (lines && !doc.m_stored->heldAsStoredXact.isEmpty() && unchangedSinceSave(doc)) {
        // Whether the lines are still as the save wrote them
        // (linesStoredAsHeld, after the stamp): asked by stampAsSaved's
        // stamp itself where it may find the header as saved.
        if (headerAsSaved) {
            m_stampChecksLines = true;
        } else if (const db::Database::Read check = asWrittenCheck(doc.number(), doc.m_stored->heldAsStoredXact, false);
                   !check.sql.isEmpty()) {
            reads.append(check);
        }
    } else if (lines) {
        if (m_descriptor.hasLines())
            reads.append({linesRead(), {doc.number()}});
        if (doc.m_settlement)
            reads.append({settlementRead(), {doc.number()}});
    }
    m_db.readAhead(reads);
}

bool BillStore::unchangedSinceSave(const BillDocument& doc)
{
    return !doc.isNew() && !doc.hasPendingChanges();
}

bool BillStore::headerMayBeAsSaved(const BillDocument& doc)
{
    return doc.m_stored->headerHeldAsStored && !doc.m_stored->heldAsStoredXact.isEmpty() && unchangedSinceSave(doc);
}

bool BillStore::stampAsSaved(const BillDocument& doc, bool approve, const QString& operatorName)
{
    m_headerAsSaved = false;
    if (!headerMayBeAsSaved(doc)) // where the save left its transaction's mark
        return false;
    // Only the row that save's transaction wrote last; the server checks
    // the newest version (a change committed meanwhile is seen).
    // Two texts, with the lines' check and without: each made once.
    QString& sql = m_stampTexts[m_stampChecksLines ? 1 : 0];
    const bool make = sql.isEmpty();
    if (make)
        sql = QStringLiteral("update %1 set SH=?, SHR=? where ID=? and SH=? and xmin=cast(? as xid)")
                  .arg(storeIdent(m_db, m_descriptor.headerTable));
    db::Params params{approve ? QStringLiteral("T") : QStringLiteral("F"), operatorName, doc.number(),
                      approve ? QStringLiteral("F") : QStringLiteral("T"), transactionOf(doc.m_stored->heldAsStoredXact)};
    if (m_stampChecksLines) {
        // Asked by readBackWithNext: the lines still as the save wrote them
        // are a condition of the stamp too, and the stamp goes held, with
        // the approval's next statement. Its answer is not waited for: a
        // stamp that finds the bill changed fails the transaction, and
        // takeStampMissed() tells the caller to run it again (the bill then
        // read back).
        const db::Database::Read check = asWrittenCheck(doc.number(), doc.m_stored->heldAsStoredXact, false);
        if (!check.sql.isEmpty()) {
            if (make)
                sql += QStringLiteral(" and (") + check.sql + u')';
            params += check.params;
        }
        db::HeldWrites held(m_db);
        m_db.execExpecting(sql, params, 1, [this](int) {
            m_stampMissed = true;
            return changedElsewhereMessage();
        });
        m_linesCheckedByStamp = true;
        m_headerAsSaved = true;
        return true;
    }
    m_headerAsSaved = m_db.exec(sql, params) == 1;
    return m_headerAsSaved;
}

bool BillStore::takeStampMissed(BillDocument& doc)
{
    if (!std::exchange(m_stampMissed, false))
        return false;
    // The run again reads the bill back.
    doc.m_stored->heldAsStored.reset();
    doc.m_stored->heldAsStoredXact.clear();
    doc.m_stored->headerHeldAsStored = false;
    m_stampChecksLines = m_linesCheckedByStamp = m_headerAsSaved = false;
    return true;
}

bool BillStore::headerStampedAsSaved(BillDocument& doc, const db::Values& stamped)
{
    const bool held = std::exchange(doc.m_stored->headerHeldAsStored, false);
    const bool asSaved = std::exchange(m_headerAsSaved, false);
    if (!held || !asSaved || stamped.isEmpty())
        return false;
    RecordSet& header = *doc.m_header;
    for (const auto& [field, value] : stamped) {
        const int f = header.fieldIndex(field);
        if (f < 0 || !header.takeStoredValue({0}, f, value))
            return false;
    }
    return true;
}

bool BillStore::asksBeforeStamp(const BillDocument& doc)
{
    // A file's change mark is asked before the stamp (the stamp would
    // count); rows that carry their transaction, after it.
    return doc.m_stored->heldAsStored.has_value();
}

bool BillStore::linesStoredAsHeld(BillDocument& doc)
{
    const std::optional<db::ChangeMark> mark = std::exchange(doc.m_stored->heldAsStored, std::nullopt);
    const QByteArray xact = std::exchange(doc.m_stored->heldAsStoredXact, QByteArray());
    m_stampChecksLines = false;
    if (std::exchange(m_linesCheckedByStamp, false))
        return true; // a stamp that found them otherwise failed the transaction
    if (!unchangedSinceSave(doc))
        return false;
    if (mark)
        return m_db.changeMark() == mark;
    return !xact.isEmpty() && rowsAsWritten(doc.number(), xact, false);
}

void BillStore::reloadHeader(BillDocument& doc)
{
    doc.m_header->open(m_db, headerRead(), {doc.number()});
}

namespace {

// How often a stamping's transaction runs when the server breaks it off for
// a lock conflict: once more after the first.
constexpr int kStampAttempts = 2;

} // namespace

void BillStore::Stamping::stampWith(bool asSaved, const db::Values& stamped, const std::function<void()>& write)
{
    BillStore& store = m_store;
    // Lines this approval's save wrote as held, untouched since, are not
    // read back: asked before the stamp on SQLite (whose own change would
    // count), after it on PostgreSQL (under the header's lock).
    const bool beforeStamp = asksBeforeStamp(m_doc);
    bool linesAsStored = beforeStamp && store.linesStoredAsHeld(m_doc);
    // PostgreSQL: what is read back below goes in the stamp's round trip.
    store.readBackWithNext(m_doc, !linesAsStored, asSaved);
    write();
    // The header is locked now: what is read here is what is stored,
    // whatever a stale window held, and stays so until the commit. A header
    // that the stamp found still as this document saved it (stampAsSaved)
    // takes the stamp's writes instead (`stamped`). A stamp that went held
    // is taken as so found until its answer comes: one that was not fails
    // the transaction, and runStamping runs it again.
    store.m_stampReadBack = true;
    if (!store.headerStampedAsSaved(m_doc, stamped))
        store.reloadHeader(m_doc);
    if (!beforeStamp)
        linesAsStored = store.linesStoredAsHeld(m_doc);
    if (!linesAsStored)
        store.reloadLines(m_doc);
}

void BillStore::Stamping::approval(bool approve, const QString& operatorName)
{
    m_approves = approve;
    const QString state = approve ? QStringLiteral("T") : QStringLiteral("F");
    stampWith(true, {{QStringLiteral("SH"), state}, {QStringLiteral("SHR"), operatorName}}, [&] {
        if (!m_store.stampAsSaved(m_doc, approve, operatorName))
            m_store.stamp(m_doc.number(), approve, operatorName);
    });
}

void BillStore::Stamping::flag(const BillStamp& stamp, bool on, const QString& operatorName)
{
    stampWith(false, {}, [&] { m_store.stampFlag(m_doc.number(), stamp, on, operatorName); });
}

void BillStore::Stamping::lockRows(const std::function<void()>& locks)
{
    {
        db::HeldWrites held(m_store.m_db);
        locks();
    }
    // The stamp and the locks run while the guards are checked.
    db::HeldWrites::sendNow(m_store.m_db);
}

void BillStore::Stamping::runEffects(const QList<ApprovalEffect>& effects, ApprovalContext& ctx)
{
    for (qsizetype i = 0; i < effects.size(); ++i) {
        effects.at(ctx.approve ? i : effects.size() - 1 - i)(ctx);
        // Its writes run while the next effect works out its own.
        db::HeldWrites::sendNow(m_store.m_db);
    }
}

void BillStore::Stamping::commit()
{
    m_store.rememberStored(m_doc);
    if (m_approves) {
        // The header's update goes with the commit on PostgreSQL. The
        // document holds what is stored (the identity read back under the
        // stamp, or the new one; the number once the server gave it).
        RecordSet& header = *m_doc.m_header;
        const int identityField = header.fieldIndex(QStringLiteral("DJBS"));
        db::HeldWrites held(m_store.m_db);
        const int orderField = header.fieldIndex(QStringLiteral("SHXH"));
        if (const std::optional<QString> stored = recordApprovalOrder(
                m_store.m_db, m_store.m_descriptor.headerTable, m_doc.number(),
                identityField >= 0 ? header.row(0).text(identityField).trimmed() : QString(),
                [&header, orderField](qint64 order) { header.takeStoredValue({0}, orderField, order); }))
            header.takeStoredValue({0}, identityField, *stored);
    }
    m_transaction->commit();
}

void BillStore::runStamping(BillDocument& doc, const std::function<void(Stamping&)>& work)
{
    m_stampReadBack = false;
    bool missed = false;
    // The bill changed since this approval's save, found by the held stamp:
    // whatever the transaction did with it is void; once more, reading it
    // back. Once only.
    const auto runAgain = [&] { return !missed && (missed = takeStampMissed(doc)); };
    for (int attempt = 1;; ++attempt) {
        try {
            Stamping stamping(*this, doc);
            // PostgreSQL: the transaction's begin and setting go with the stamp.
            db::HeldWrites opening(m_db);
            db::Transaction tr(m_db);
            reusePlansInTransaction(m_db);
            opening.end();
            stamping.m_transaction = &tr;
            work(stamping);
        } catch (const db::DbError& e) {
            if (runAgain()) {
                --attempt;
                continue;
            }
            // Rolled back as a whole: run once more.
            if (e.isLockConflict() && attempt < kStampAttempts)
                continue;
            throw;
        } catch (...) {
            if (runAgain()) {
                --attempt;
                continue;
            }
            throw;
        }
        if (runAgain()) {
            --attempt;
            continue;
        }
        return;
    }
}

BillStore::AfterStamping BillStore::settleAfterStamping(BillDocument& doc)
{
    if (!std::exchange(m_stampReadBack, false))
        return AfterStamping::Unchanged;
    // Rolled back (or its answer lost): the bill as the database holds it.
    try {
        readAgain(doc);
        return AfterStamping::ReadAgain;
    } catch (const std::exception&) {
        return AfterStamping::ReadFailed;
    }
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

QString BillStore::insertNewHeader(BillDocument& doc, const LoginState& state, db::HeldWrites& held)
{
    // Stations of one login draw the same numbers: the series is held until
    // this save ends, so a number found free below stays free.
    const QString raised = lockBillSeries(m_db, state, m_descriptor.baseKind(), doc.number()) ? doc.number() : QString();
    held.end();
    // A new bill has not been approved yet, whatever it was copied from.
    for (const QString& approvalOnly : {QStringLiteral("SHXH"), QStringLiteral("DJBS")})
        if (doc.m_header->fieldIndex(approvalOnly) >= 0 && !doc.m_header->row(0).isNull(approvalOnly))
            doc.m_header->setValue(0, approvalOnly, QVariant());
    if (m_db.dialect().holdsWrites()) {
        for (int attempt = 1; !insertHeaderUnlessTaken(m_db, m_descriptor.headerTable, *doc.m_header, m_headerInserts); ++attempt) {
            if (attempt >= kNumberAttempts)
                throw BillRefused(numberTakenMessage(doc.number()));
            const QString next = nextFreeBillNo(m_db, state, m_descriptor.baseKind(), m_descriptor.headerTable);
            if (next.isEmpty())
                throw BillRefused(billSerialsUsedUpMessage(m_descriptor.baseKind()));
            renumber(doc, next);
        }
        return raised;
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
            return raised;
        } catch (const db::DbError& e) {
            if (!e.isUniqueViolation())
                throw;
            if (attempt >= kNumberAttempts)
                throw BillRefused(numberTakenMessage(doc.number()));
        }
    }
}

namespace {

// What a document remembers after a save that left its digest for later:
// no digest of a stored bill is like it (MD5 gives 16 bytes, the server's
// md5() 32 hex digits), so a save before settleDigest() refuses.
const QByteArray& pendingDigest()
{
    static const QByteArray pending = QByteArrayLiteral("digest pending");
    return pending;
}

// What a PostgreSQL save that left its digest keeps until its commit is
// answered: its transaction and how many rows it wrote of each table
// ("xact:<txid>:<lines>:<settlement lines>"), never a digest's form.
const QByteArray kTransactionMark = QByteArrayLiteral("xact:");
const QString kTransactionId = QStringLiteral("select txid_current()");

// Field i of a transaction mark (0: the transaction, 1: the lines, 2: the
// settlement lines), read in place; one missing or not a number reads 0.
qint64 markField(const QByteArray& mark, int i)
{
    QByteArrayView rest = QByteArrayView(mark).sliced(std::min(kTransactionMark.size(), mark.size()));
    for (; i > 0; --i) {
        const qsizetype colon = rest.indexOf(':');
        if (colon < 0)
            return 0;
        rest = rest.sliced(colon + 1);
    }
    const qsizetype colon = rest.indexOf(':');
    return (colon < 0 ? rest : rest.first(colon)).toLongLong();
}

} // namespace

bool BillStore::adoptUnconfirmedSave(BillDocument& doc)
{
    const QString number = doc.m_stored->unconfirmedNumber;
    QByteArray digest = doc.m_stored->unconfirmedDigest;
    // Throws while the connection is down: still unknown.
    const bool stored = digest.startsWith(kTransactionMark) ? committedAsWritten(number, digest)
                                                            : storedDigest(number) == digest;
    doc.m_stored->unconfirmedNumber.clear();
    doc.m_stored->unconfirmedDigest.clear();
    if (!stored)
        return false;
    if (doc.isNew())
        renumber(doc, number);
    doc.m_new = false;
    doc.m_stored->digest = digest;
    return true;
}

bool BillStore::committedAsWritten(const QString& number, QByteArray& digest)
{
    // "xact:<txid>:<lines>:<settlement lines>"
    const QString xact = QString::fromLatin1(digest.mid(kTransactionMark.size()).split(':').value(0));
    const QString state = m_db.scalar(QStringLiteral("select txid_status(cast(? as bigint))"), {xact}).toString();
    if (state == QLatin1String("in progress"))
        throw db::DbError(QStringLiteral("服务器还没有确认上次保存的结果，请稍后再保存！"));
    if (state != QLatin1String("committed"))
        return false; // rolled back: nothing of it is stored
    // Stored. Every row still carrying that transaction, and as many as it
    // wrote, is the bill as the save wrote it: its digest is taken now.
    // Anything else was changed since: a later save is refused.
    const bool same = rowsAsWritten(number, digest, true);
    digest = same ? storedDigest(number) : pendingDigest();
    return true;
}

QString BillStore::transactionOf(const QByteArray& mark)
{
    // "xact:<txid>:...": the rows' xmin, which is 32 bits.
    return QString::number(markField(mark, 0) % (qint64(1) << 32));
}

bool BillStore::rowsAsWritten(const QString& number, const QByteArray& mark, bool withHeader)
{
    const db::Database::Read check = asWrittenCheck(number, mark, withHeader);
    return check.sql.isEmpty() || m_db.scalar(check.sql, check.params).toBool();
}

db::Database::Read BillStore::asWrittenCheck(const QString& number, const QByteArray& mark, bool withHeader) const
{
    const QString xid = transactionOf(mark);
    // The text depends only on the tables checked: made once for each
    // `withHeader` (every value is bound).
    QString& sql = m_asWrittenTexts[withHeader ? 1 : 0];
    const bool make = sql.isEmpty();
    QStringList checks;
    db::Params params;
    params.reserve(12);
    const auto check = [&](const QString& table, qint64 rows) {
        if (make)
            checks << QStringLiteral("(select count(*)=? and count(*) filter (where xmin=cast(? as xid))=? from %1 where ID=?)")
                          .arg(storeIdent(m_db, table));
        params << rows << xid << rows << number;
    };
    if (withHeader)
        check(m_descriptor.headerTable, 1);
    if (m_descriptor.hasLines())
        check(m_descriptor.lineTable, markField(mark, 1));
    if (!m_descriptor.settlementTable.isEmpty())
        check(m_descriptor.settlementTable, markField(mark, 2));
    if (params.isEmpty())
        return {};
    if (make)
        sql = QStringLiteral("select ") + checks.join(QStringLiteral(" and "));
    return {sql, params};
}

bool BillStore::digestCanWait() const
{
    // A server's commit whose answer is lost is told by its transaction
    // (committedAsWritten); SQLite's commit always answers, unless a test
    // makes it look lost, and then the save takes its digest.
    return m_db.dialect().hasRowTransactions() || !m_db.commitAnswerMayBeLost();
}

bool BillStore::digestPending(const BillDocument& doc)
{
    return doc.m_stored->digest == pendingDigest();
}

void BillStore::readAgain(BillDocument& doc)
{
    reloadHeader(doc);
    reloadLines(doc);
    rememberStored(doc);
}

void BillStore::settleDigest(BillDocument& doc)
{
    db::Transaction tr(m_db); // one view of the bill
    readAgain(doc);
    tr.commit();
}

void BillStore::save(BillDocument& doc, const LoginState& state, bool digestLater)
{
    // The commit of an earlier save got no answer: when the stored bill is
    // what that save wrote, it is this document's own and this save writes
    // over it instead of storing the bill a second time.
    if (!doc.m_stored->unconfirmedNumber.isEmpty())
        adoptUnconfirmedSave(doc);
    const QString drawn = doc.number();
    try {
        writeBill(doc, state, digestLater && digestCanWait());
    } catch (const db::DbError& e) {
        if (!doc.m_stored->unconfirmedNumber.isEmpty()) {
            if (!db::Database::isConnectionFailure(e.message())) {
                doc.m_stored->unconfirmedNumber.clear(); // the server refused the commit
                doc.m_stored->unconfirmedDigest.clear();
            } else {
                // The connection broke at the commit. Back at once, it tells
                // whether the server stored the bill; otherwise the next save asks.
                try {
                    if (adoptUnconfirmedSave(doc)) {
                        markSaved(doc, doc.m_stored->digest);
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

namespace {

// A missing name reads as empty text, as the read of a missing row does not.
const QString kWarehouseName = QStringLiteral("select coalesce(MC,'') as MC from BM_CK where BM=?");

const QString kSummary = QStringLiteral("ZY");

// The columns of a new bill's read in its header's round trip
// (headerTripRead), read by these names.
const QString kTripTransaction = QStringLiteral("save_xact");
const QString kTripLinesLeft = QStringLiteral("lines_left");
const QString kTripSummaryKind = QStringLiteral("summary_kind");

// The name of the i-th warehouse in that read.
QString tripWarehouseColumn(qsizetype i)
{
    return QStringLiteral("warehouse_name_%1").arg(i);
}

} // namespace

QList<BillStore::WarehouseName> BillStore::warehouseNames(const BillDocument& doc) const
{
    QList<WarehouseName> names;
    const RecordSet& header = *doc.m_header;
    if (header.rowCount() != 1)
        return names;
    for (const QString& codeField : m_descriptor.warehouseFields) {
        if (!codeField.endsWith(QLatin1String("BM"), Qt::CaseInsensitive))
            continue;
        const QString nameField = codeField.chopped(2) + QStringLiteral("MC");
        const QString code = header.row(0).text(codeField).trimmed();
        if (header.fieldIndex(nameField) >= 0 && !code.isEmpty())
            names.append({nameField, code});
    }
    return names;
}

BillStore::HeaderTripRead BillStore::headerTripRead(const QString& number, bool withTransactionId,
                                                   const QList<WarehouseName>& warehouses,
                                                   const QString& summaryKind) const
{
    HeaderTripRead out;
    // The text depends on which columns are read alone (every value is
    // bound): made once for each such choice.
    const qsizetype shape = (withTransactionId ? 1 : 0) | (summaryKind.isEmpty() ? 0 : 2) | warehouses.size() << 2;
    QString& sql = m_headerTripTexts[shape];
    const bool make = sql.isEmpty();
    QStringList columns;
    db::Params params;
    if (withTransactionId) {
        out.transactionId = true;
        if (make)
            columns << QStringLiteral("txid_current() as ") + kTripTransaction;
    }
    QStringList tables;
    if (m_descriptor.hasLines())
        tables << m_descriptor.lineTable;
    if (!m_descriptor.settlementTable.isEmpty())
        tables << m_descriptor.settlementTable;
    if (!tables.isEmpty()) {
        QStringList exists;
        for (const QString& table : std::as_const(tables)) {
            if (make)
                exists << QStringLiteral("exists(select 1 from %1 where ID=?)").arg(storeIdent(m_db, table));
            params << number;
        }
        out.linesLeft = true;
        if (make)
            columns << QStringLiteral("case when ") + exists.join(QStringLiteral(" or "))
                           + QStringLiteral(" then 1 else 0 end as ") + kTripLinesLeft;
    }
    // The names as fillWarehouseNames and fillSummary read them, each a
    // value of the one row.
    for (qsizetype i = 0; i < warehouses.size(); ++i) {
        if (make)
            columns << u'(' + kWarehouseName + QStringLiteral(") as ") + tripWarehouseColumn(i);
        params << warehouses.at(i).code;
    }
    if (!summaryKind.isEmpty()) {
        const db::Database::Read kind = billSummaryRead(m_db, summaryKind);
        out.summaryKind = true;
        if (make)
            columns << u'(' + kind.sql + QStringLiteral(") as ") + kTripSummaryKind;
        params << kind.params;
    }
    if (make && !columns.isEmpty())
        sql = QStringLiteral("select ") + columns.join(u',');
    if (!sql.isEmpty())
        out.read = {sql, params};
    return out;
}

void BillStore::setWarehouseName(RecordSet& header, const QString& nameField, QString name)
{
    name = name.trimmed();
    const int width = header.field(nameField).width;
    if (width > 0)
        name.truncate(width);
    if (header.row(0).text(nameField) != name)
        header.setValue(0, nameField, name);
}

void BillStore::fillWarehouseNames(BillDocument& doc)
{
    for (const auto& [nameField, code] : warehouseNames(doc)) {
        db::Query q = m_db.query(kWarehouseName, {code});
        if (!q.next())
            continue; // not a warehouse ('%' of a price adjustment): the name stays
        setWarehouseName(*doc.m_header, nameField, q.text(QStringLiteral("MC")));
    }
}

std::optional<QString> BillStore::lastSummary(const BillDocument& doc) const
{
    if (!m_summaryKindName)
        return std::nullopt;
    QString summary = billSummaryWith(*m_summaryKindName, doc.m_lines->row(0).text(QStringLiteral("SPMC")));
    // A long goods name is cut to what the column holds.
    const RecordSet& header = *doc.m_header;
    const int width = header.fieldIndex(kSummary) >= 0 ? header.field(kSummary).width : -1;
    if (width > 0)
        summary.truncate(width);
    return summary;
}

void BillStore::fillSummary(BillDocument& doc)
{
    takeSummaryKind(doc, billSummary(m_db, m_descriptor.summaryKind));
}

void BillStore::takeSummaryKind(BillDocument& doc, const std::optional<QString>& kindName)
{
    m_summaryKindName = kindName;
    const std::optional<QString> summary = lastSummary(doc);
    if (!summary)
        return;
    RecordSet& header = *doc.m_header;
    if (header.row(0).text(kSummary) != *summary)
        header.setValue(0, kSummary, *summary);
}

// One save's state, handed from step to step of writeBill.
struct BillStore::SaveRun {
    // With `digestLater` (see save()).
    bool digestLater = false;
    // The kind has a summary and the bill lines.
    bool summary = false;
    // PostgreSQL, a new bill: the warehouses' names and the summary are read
    // in the round trip of the header's insert, after it.
    bool namesAfterInsert = false;
    // PostgreSQL, a save that leaves its digest: it keeps its transaction's
    // mark instead.
    bool transactionMark = false;
    // A new bill saved for the approval that follows, its lines (and, with
    // `headerAsHeld`, its header) written as held: the approval need not
    // read them back (linesStoredAsHeld). What the inserts leave to the
    // columns' defaults is taken once the save committed.
    bool asHeld = false;
    bool headerAsHeld = false;
    std::vector<DefaultedCells> linesDefaulted, settlementDefaulted, headerDefaulted;
    // The summary before the header's insert took the last one.
    std::optional<QVariant> summaryBefore;
    // A new bill: the number the lines left under it were read for, and
    // the read in its header's round trip with the names it reads.
    QString leftUnder;
    HeaderTripRead trip;
    QList<WarehouseName> tripNames;
    // The header's fields the names fill after its insert, as inserted.
    db::Values filled;
    // The number the series' lock raised the serial to.
    QString seriesRaisedTo;
    // PostgreSQL, a save that leaves its digest: its transaction's id.
    QString xact;
    // The lines and settlement lines under the number are deleted first.
    bool clearFirst = true;
};

void BillStore::writeBill(BillDocument& doc, const LoginState& state, bool digestLater)
{
    // PostgreSQL: the writes whose answers the save does not read (the
    // transaction's begin and setting, the number series' lock, the lines,
    // the settlement and the serial) go in one round trip with the next
    // statement that needs an answer (a read, the header's insert or lock,
    // the digest). On SQLite nothing is held.
    // Set again only when this save commits.
    doc.m_stored->heldAsStored.reset();
    doc.m_stored->heldAsStoredXact.clear();
    doc.m_stored->headerHeldAsStored = false;
    // What was made of the column look-ups holds while they stay the same.
    if (const quint64 lookups = db::schemaLookupGeneration(); lookups != m_schemaLookups) {
        m_headerInserts.clear();
        m_columnDefaults.clear();
        m_schemaLookups = lookups;
    }
    db::HeldWrites held(m_db);
    db::Transaction tr(m_db);
    SaveRun run;
    run.digestLater = digestLater;
    try {
        reusePlansInTransaction(m_db);
        prepareSave(doc, run);
        if (doc.isNew()) {
            numberNewBill(doc, state, run, held);
        } else {
            held.end();
            guardStoredBill(doc);
            writeStoredHeader(doc);
        }
        takeHeaderTrip(doc, run);
        db::HeldWrites rows(m_db);
        writeFilledNames(doc, run);
        writeLines(doc, run);
        writeSettlement(doc, run);
        if (doc.isNew() && doc.number() != run.seriesRaisedTo)
            saveBillSerial(m_db, state, m_descriptor.baseKind(), doc.number());
        rows.end();
        commitWithDigest(doc, run, tr);
    } catch (...) {
        // Not saved: the summary as the document held it.
        if (run.summaryBefore)
            doc.m_header->setValue(0, kSummary, *run.summaryBefore);
        // A refusal of the save's own while writes were held: a server's
        // refusal of one of them came first and is the one reported.
        held.settle();
        throw;
    }
}

void BillStore::prepareSave(BillDocument& doc, SaveRun& run)
{
    run.summary = !m_descriptor.summaryKind.isEmpty() && m_descriptor.hasLines() && doc.m_lines->rowCount() > 0;
    // PostgreSQL, a new bill: the warehouses' names and the summary are
    // read in the round trip of the header's insert, after it, in the
    // statement that reads the lines left (headerTripRead), and written
    // to the header after it where they differ from what it inserted
    // (writeFilledNames). Otherwise they are read first, the kind's name
    // for the summary in the round trip of the warehouse's name.
    run.namesAfterInsert = doc.isNew() && m_db.dialect().holdsWrites();
    if (!run.namesAfterInsert) {
        if (run.summary)
            m_db.readAhead({billSummaryRead(m_db, m_descriptor.summaryKind)});
        fillWarehouseNames(doc);
        if (run.summary)
            fillSummary(doc);
    }
    run.transactionMark = run.digestLater && m_db.dialect().hasRowTransactions();
    run.asHeld = run.digestLater && doc.isNew()
                 && (!m_descriptor.hasLines()
                     || writesAsHeld(m_db, m_descriptor.lineTable, *doc.m_lines, run.linesDefaulted,
                                     m_columnDefaults[m_descriptor.lineTable]))
                 && (!doc.m_settlement
                     || writesAsHeld(m_db, m_descriptor.settlementTable, *doc.m_settlement, run.settlementDefaulted,
                                     m_columnDefaults[m_descriptor.settlementTable]));
    // PostgreSQL: the header too, so that the approval need not read it.
    run.headerAsHeld = run.asHeld && run.transactionMark
                       && writesAsHeld(m_db, m_descriptor.headerTable, *doc.m_header, run.headerDefaulted,
                                       m_columnDefaults[m_descriptor.headerTable]);
}

void BillStore::guardStoredBill(BillDocument& doc)
{
    // Locks the header and proves it is still not approved; a window
    // that missed an approval elsewhere cannot rewrite the lines.
    const int hit = m_db.exec(QStringLiteral("update %1 set SH='F' where ID=? and SH='F'")
                                  .arg(storeIdent(m_db, m_descriptor.headerTable)),
                              {doc.number()});
    if (hit != 1)
        throw BillRefused(approvedMessage());
    // The header is locked: a bill that another station saved since
    // this document read it is not overwritten.
    if (!doc.m_stored->digest.isEmpty() && storedDigest(doc.number()) != doc.m_stored->digest)
        throw BillRefused(changedElsewhereMessage());
}

void BillStore::writeStoredHeader(BillDocument& doc)
{
    if (doc.m_header->row(0).state() == RowState::Inserted)
        writeHeaderAgain(doc);
    else
        doc.m_header->writeChanges();
}

void BillStore::numberNewBill(BillDocument& doc, const LoginState& state, SaveRun& run, db::HeldWrites& held)
{
    // The transaction's id, the lines left under the number and (on
    // PostgreSQL) the names are one read in the round trip of the
    // header's insert (takeHeaderTrip).
    QString summaryKind;
    if (run.namesAfterInsert) {
        run.tripNames = warehouseNames(doc);
        for (const auto& [nameField, code] : std::as_const(run.tripNames))
            run.filled << qMakePair(nameField, doc.m_header->row(0).value(nameField));
        if (run.summary) {
            summaryKind = m_descriptor.summaryKind;
            if (doc.m_header->fieldIndex(kSummary) >= 0) {
                // Inserted with the kind's name read at the last
                // save: the read after the insert writes it again
                // only where the name changed since.
                if (const std::optional<QString> last = lastSummary(doc);
                    last && doc.m_header->row(0).text(kSummary) != *last) {
                    run.summaryBefore = doc.m_header->row(0).value(kSummary);
                    doc.m_header->setValue(0, kSummary, *last);
                }
                run.filled << qMakePair(kSummary, doc.m_header->row(0).value(kSummary));
            }
        }
    }
    run.leftUnder = doc.number();
    run.trip = headerTripRead(run.leftUnder, run.transactionMark, run.tripNames, summaryKind);
    if (!run.trip.read.sql.isEmpty())
        m_db.readAhead({run.trip.read});
    run.seriesRaisedTo = insertNewHeader(doc, state, held);
}

void BillStore::takeHeaderTrip(BillDocument& doc, SaveRun& run)
{
    // A new bill's lines go in without deleting any under its number
    // first (its header's insert found the number free, and a bill's
    // lines go and come with its header), unless some were left there
    // (their header removed by hand): read in the header's round trip,
    // under the number it was read for.
    bool left = false;
    const HeaderTripRead& trip = run.trip;
    if (!trip.read.sql.isEmpty()) {
        db::Query q = m_db.query(trip.read.sql, trip.read.params);
        if (q.next()) {
            if (trip.transactionId)
                run.xact = q.value(kTripTransaction).toString();
            if (trip.linesLeft)
                left = q.value(kTripLinesLeft).toInt() != 0;
            // The names as fillWarehouseNames writes them: a code that is no
            // warehouse ('%' of a price adjustment) leaves its name.
            for (qsizetype i = 0; i < run.tripNames.size(); ++i)
                if (const QVariant name = q.value(tripWarehouseColumn(i)); !name.isNull())
                    setWarehouseName(*doc.m_header, run.tripNames.at(i).nameField, name.toString());
            if (trip.summaryKind) {
                const QVariant fullName = q.value(kTripSummaryKind);
                takeSummaryKind(doc, fullName.isNull() ? std::nullopt
                                                       : std::optional<QString>(billKindName(fullName.toString())));
                // The kind has no summary now: the header as it was.
                if (run.summaryBefore && !m_summaryKindName)
                    doc.m_header->setValue(0, kSummary, *run.summaryBefore);
            }
        }
    } else if (run.transactionMark) {
        // PostgreSQL, a save that leaves its digest: its transaction's id,
        // read before the lines are written, so that their writes go with
        // the commit (a new bill's in the header's round trip, above).
        run.xact = m_db.scalar(kTransactionId).toString();
    }
    run.clearFirst = !doc.isNew() || doc.number() != run.leftUnder || left;
}

void BillStore::writeFilledNames(BillDocument& doc, SaveRun& run)
{
    // Names that differ from what the header's insert wrote go with the
    // lines (the row stays this transaction's, as the document holds
    // it: those fields no longer take their columns' defaults).
    db::Values changed;
    for (const auto& [field, inserted] : std::as_const(run.filled))
        if (const QVariant now = doc.m_header->row(0).value(field); now != inserted)
            changed << qMakePair(field, now);
    if (changed.isEmpty())
        return;
    // Held with the lines: its count is not read (the header's insert
    // made the row).
    QStringList sets;
    db::Params params;
    for (const auto& [field, value] : std::as_const(changed)) {
        const db::ColumnInfo* column = m_db.findColumn(m_descriptor.headerTable, field);
        if (!column)
            throw db::DbError(QStringLiteral("表%1中没有列%2！").arg(m_descriptor.headerTable, field));
        sets << storeIdent(m_db, column->name) + QStringLiteral("=?");
        params << m_db.bindable(value, column->scale);
    }
    m_db.execHeld(QStringLiteral("update %1 set %2 where ID=?")
                      .arg(storeIdent(m_db, m_descriptor.headerTable), sets.join(u',')),
                  params << doc.number());
    for (const auto& [field, value] : std::as_const(changed)) {
        const int f = doc.m_header->fieldIndex(field);
        std::erase_if(run.headerDefaulted, [f](const DefaultedCells& d) { return d.field == f; });
    }
}

void BillStore::writeLines(BillDocument& doc, const SaveRun& run)
{
    if (!m_descriptor.hasLines())
        return;
    const QString number = doc.number();
    if (run.clearFirst)
        m_db.execHeld(QStringLiteral("delete from %1 where ID=?").arg(storeIdent(m_db, m_descriptor.lineTable)),
                      {number});
    // PostgreSQL: the server runs what is held while the lines'
    // insert is made, and that insert while the rest is.
    db::HeldWrites::sendNow(m_db);
    insertLines(m_db, m_descriptor.lineTable, *doc.m_lines, number, m_descriptor.lineNumberFields,
                m_descriptor.lineSideField);
    db::HeldWrites::sendNow(m_db);
}

void BillStore::writeSettlement(BillDocument& doc, const SaveRun& run)
{
    if (!doc.m_settlement)
        return;
    const QString number = doc.number();
    if (run.clearFirst)
        m_db.execHeld(QStringLiteral("delete from %1 where ID=?").arg(storeIdent(m_db, m_descriptor.settlementTable)),
                      {number});
    insertLines(m_db, m_descriptor.settlementTable, *doc.m_settlement, number, {}, {});
}

void BillStore::commitWithDigest(BillDocument& doc, SaveRun& run, db::Transaction& tr)
{
    const QString number = doc.number();
    // Kept until the server answers: a commit without an answer may have
    // stored the bill (see save()). Without the digest, PostgreSQL's save
    // keeps its transaction (which also sends the writes held); SQLite
    // leaves the digest only where its commit always answers.
    const QByteArray stored = run.digestLater ? pendingDigest() : storedDigest(number);
    QByteArray unconfirmed = stored;
    if (run.transactionMark) {
        const auto rowsOf = [](const RecordSet* set) { return set && set->isOpen() ? set->rowCount() : 0; };
        unconfirmed = kTransactionMark + run.xact.toLatin1() + ':'
                      + QByteArray::number(m_descriptor.hasLines() ? rowsOf(doc.m_lines.get()) : 0) + ':'
                      + QByteArray::number(rowsOf(doc.m_settlement.get()));
    }
    doc.m_stored->unconfirmedNumber = number;
    doc.m_stored->unconfirmedDigest = unconfirmed;
    // SQLite: taken while this transaction holds the file, so no other
    // write comes between it and the commit.
    const std::optional<db::ChangeMark> mark = run.asHeld ? m_db.changeMark() : std::nullopt;
    tr.commit();
    doc.m_stored->unconfirmedNumber.clear();
    doc.m_stored->unconfirmedDigest.clear();
    // What the insert left to the columns' defaults, as it is stored.
    bool asStored = run.asHeld;
    if (run.asHeld && m_descriptor.hasLines())
        asStored = takeDefaults(*doc.m_lines, run.linesDefaulted) && asStored;
    if (run.asHeld && doc.m_settlement)
        asStored = takeDefaults(*doc.m_settlement, run.settlementDefaulted) && asStored;
    const bool headerStored = run.headerAsHeld && takeDefaults(*doc.m_header, run.headerDefaulted);
    markSaved(doc, stored);
    doc.m_stored->heldAsStored = asStored ? mark : std::nullopt;
    if (asStored && run.transactionMark) {
        doc.m_stored->heldAsStoredXact = unconfirmed;
        doc.m_stored->headerHeldAsStored = headerStored;
    }
}

void BillStore::markSaved(BillDocument& doc, const QByteArray& stored)
{
    const QString number = doc.number();
    doc.m_stored->digest = stored;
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
        // The values are compared where they lie (no QVariant made of each);
        // those that differ are taken as stored (no hooks: nothing is priced
        // or summed from them), each field's rows at once.
        const QVariant numberValue(number);
        std::vector<QList<int>> renumbered(size_t(numbered.size()));
        for (int r = 0; r < set->rowCount(); ++r) {
            for (qsizetype k = 0; k < numbered.size(); ++k)
                if (!set->row(r).textEquals(numbered.at(k), number))
                    renumbered[size_t(k)] << r;
            if (xhField >= 0) {
                const db::CellValue held = set->row(r).cell(xhField);
                bool same = false;
                if (held.kind() == db::CellValue::Kind::Integer) {
                    same = held.integer() == xh.at(r);
                } else if (!held.isNull()) {
                    const QVariant v = set->row(r).value(xhField);
                    same = v.toLongLong() == xh.at(r);
                }
                if (!same && !set->takeStoredValue({r}, xhField, xh.at(r)))
                    set->setValue(r, xhField, xh.at(r)); // refused as stored: said as setValue says it
            }
        }
        for (qsizetype k = 0; k < numbered.size(); ++k)
            if (!renumbered[size_t(k)].isEmpty() && !set->takeStoredValue(renumbered[size_t(k)], numbered.at(k), numberValue))
                for (int r : std::as_const(renumbered[size_t(k)]))
                    set->setValue(r, numbered.at(k), numberValue);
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
            assignments << storeIdent(m_db, f) + QStringLiteral("=?");
            fields << i;
        }
    }
    const int xh = lines.fieldIndex(QStringLiteral("XH"));
    db::Transaction tr(m_db);
    // Holds the header row: an un-approval elsewhere waits for this write.
    const int hit = m_db.exec(QStringLiteral("update %1 set SH='T' where ID=? and SH='T'")
                                  .arg(storeIdent(m_db, m_descriptor.headerTable)),
                              {doc.number()});
    if (hit != 1) {
        if (!exists(doc.number()))
            throw BillRefused(missingBillMessage());
        throw BillRefused(QStringLiteral("该单已被取消审核，请重新打开该单！"));
    }
    if (!fields.isEmpty() && xh >= 0) {
        const QString sql = QStringLiteral("update %1 set %2 where ID=? and XH=?")
                                .arg(storeIdent(m_db, m_descriptor.lineTable), assignments.join(u','));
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
                                  .arg(storeIdent(m_db, m_descriptor.headerTable)),
                              {number});
    if (hit != 1)
        throw BillRefused(QStringLiteral("该单已审核通过，不能删除！"));
    if (m_descriptor.hasLines())
        m_db.exec(QStringLiteral("delete from %1 where ID=?").arg(storeIdent(m_db, m_descriptor.lineTable)), {number});
    if (!m_descriptor.settlementTable.isEmpty())
        m_db.exec(QStringLiteral("delete from %1 where ID=?").arg(storeIdent(m_db, m_descriptor.settlementTable)),
                  {number});
    m_db.exec(QStringLiteral("delete from %1 where ID=?").arg(storeIdent(m_db, m_descriptor.headerTable)), {number});
    tr.commit();
}

std::optional<QString> recordApprovalOrder(db::Database& db, const QString& headerTable, const QString& number,
                                           const QString& identity, const std::function<void(qint64)>& numbered)
{
    if (!db.findColumn(headerTable, QStringLiteral("SHXH")) || !db.findColumn(headerTable, QStringLiteral("DJBS")))
        return std::nullopt;
    const QString stored = identity.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : identity;
    const QString header = storeIdent(db, headerTable);
    if (hasApprovalSequence(db)) {
        // Taken as late as the counter's number: an approval whose rows
        // another holds waits for its commit before it gets here. The
        // number comes with a held write, after this returned.
        db.execReturning(QStringLiteral("update %1 set SHXH=nextval('%2'),DJBS=coalesce(DJBS,?) where ID=? returning SHXH")
                             .arg(header, approvalSequenceName()),
                         {stored, number}, [numbered](const db::ValueAt& value) {
                             if (numbered)
                                 numbered(value(0).toLongLong());
                         });
        return stored;
    }
    if (!db.tableExists(QStringLiteral("GG_SHXH")))
        return std::nullopt;
    // The counter row is held from here to the commit: the approvals of a
    // set are numbered in the order they commit.
    db::Query q = db.query(QStringLiteral("insert into GG_SHXH(ID,XH) values(1,1) "
                                          "on conflict(ID) do update set XH=GG_SHXH.XH+1 returning XH"));
    const qint64 order = q.next() ? q.value(0).toLongLong() : 0;
    db.exec(QStringLiteral("update %1 set SHXH=?,DJBS=coalesce(DJBS,?) where ID=?").arg(header), {order, stored, number});
    if (numbered)
        numbered(order);
    return stored;
}

void BillStore::stamp(const QString& number, bool approve, const QString& operatorName)
{
    const int hit = m_db.exec(QStringLiteral("update %1 set SH=?, SHR=? where ID=? and SH=?")
                                  .arg(storeIdent(m_db, m_descriptor.headerTable)),
                              {approve ? QStringLiteral("T") : QStringLiteral("F"), operatorName, number,
                               approve ? QStringLiteral("F") : QStringLiteral("T")});
    if (hit != 1)
        throw BillRefused(staleStampMessage(approve));
}

void BillStore::stampFlag(const QString& number, const BillStamp& stamp, bool on, const QString& operatorName)
{
    const QString flag = storeIdent(m_db, stamp.flagField);
    QString set = flag + QStringLiteral("=?");
    db::Params params{on ? QStringLiteral("T") : QStringLiteral("F")};
    if (!stamp.byField.isEmpty()) {
        set += u',' + storeIdent(m_db, stamp.byField) + QStringLiteral("=?");
        params << operatorName;
    }
    params << number;
    // Clear: 'T' before; set: anything else ('F', NULL).
    const QString was = on ? QStringLiteral("(%1 is null or %1<>'T')").arg(flag) : flag + QStringLiteral("='T'");
    const int hit = m_db.exec(QStringLiteral("update %1 set %2 where ID=? and SH='T' and %3")
                                  .arg(storeIdent(m_db, m_descriptor.headerTable), set, was),
                              params);
    if (hit != 1)
        throw BillRefused(QStringLiteral("该单已被其他用户处理或已取消审核，请重新打开该单！"));
}

void BillStore::writeFields(BillDocument& doc, const QVariantMap& values, bool approved)
{
    QStringList set;
    db::Params params;
    for (auto it = values.begin(); it != values.end(); ++it) {
        set << storeIdent(m_db, it.key()) + QStringLiteral("=?");
        params << it.value();
    }
    params << doc.number() << (approved ? QStringLiteral("T") : QStringLiteral("F"));
    db::Transaction tr(m_db);
    const int hit = m_db.exec(QStringLiteral("update %1 set %2 where ID=? and SH=?")
                                  .arg(storeIdent(m_db, m_descriptor.headerTable), set.join(u',')),
                              params);
    if (hit != 1) {
        if (!exists(doc.number()))
            throw BillRefused(missingBillMessage());
        throw BillRefused(approved ? QStringLiteral("该单已被取消审核，请重新打开该单！") : approvedMessage());
    }
    // A bill that may still be saved (not approved, its stored state known)
    // remembers the write as its own.
    const bool remember = !approved && !doc.m_stored->digest.isEmpty();
    const QByteArray stored = remember ? storedDigest(doc.number()) : QByteArray();
    tr.commit();
    if (remember)
        doc.m_stored->digest = stored;
}

} // namespace lc::bills
