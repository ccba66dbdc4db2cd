#include "core/db/KeyedRows.h"

#include "core/db/ReadRows.h"

#include <algorithm>
#include <charconv>

namespace lc::db {

namespace {

// Keys a statement of value lists binds at most.
constexpr qsizetype kKeysPerList = 200;

// Whether two key texts are equal; the same shared text is found without
// comparing its characters (a bill's lines share their codes).
bool sameKeyText(const QString& a, const QString& b)
{
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

// A numeric text as the server sent it, read as Decimal::fromVariant reads
// the text Qt's driver gives for it (NULL: none).
Decimal numericText(QByteArrayView text)
{
    if (text.isEmpty())
        return Decimal();
    // The server's digits start with no space: only another text is
    // trimmed to see whether it holds anything.
    if (uchar(text.front()) <= ' ' && text.trimmed().isEmpty())
        return Decimal();
    return Decimal::fromLatin1(text);
}

// A stored number as Decimal::fromVariant reads the value Qt's driver gives
// for it (an integer, a real, none for NULL), without that value.
Decimal storedDecimal(const SqliteRow& r, int column)
{
    switch (r.storage(column)) {
    case SqliteRow::Storage::Integer:
        return Decimal(r.integer(column));
    case SqliteRow::Storage::Real:
        return Decimal::fromDouble(r.real(column));
    case SqliteRow::Storage::Null:
        return Decimal();
    default:
        return Decimal::fromVariant(r.value(column));
    }
}

QStringList checkedColumns(const QStringList& columns)
{
    QStringList out;
    out.reserve(columns.size());
    for (const QString& c : columns)
        out << Dialect::checkedIdentifier(c);
    return out;
}

// Appends "v.c<i>".
void appendArrayColumn(QString& out, int i)
{
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof digits, i).ptr;
    out.append(QLatin1StringView("v.c")).append(QLatin1StringView(digits, end - digits));
}

// "t.a=v.c0 and t.b=v.c1 ..." for the key columns from array column `first` on.
QString arrayMatch(const QStringList& columns, int first = 0)
{
    QString match;
    match.reserve(columns.size() * 20);
    for (qsizetype c = 0; c < columns.size(); ++c) {
        if (c > 0)
            match.append(QLatin1StringView(" and "));
        match.append(QLatin1StringView("t.")).append(columns.at(c)).append(u'=');
        appendArrayColumn(match, first + int(c));
    }
    return match;
}

// Value lists: the key columns holding one text in every key of the chunk
// from..from+count (the warehouse, the goods of a bill of one item), each
// bound once; at least one column stays in the list.
std::vector<char> sharedColumns(int columns, qsizetype from, qsizetype count, const KeyedRows::KeyAt& keyAt)
{
    std::vector<char> shared(size_t(columns), 1);
    for (int c = 0; c < columns; ++c) {
        const QString& text = keyAt(from, c);
        for (qsizetype k = from + 1; k < from + count && shared[size_t(c)]; ++k)
            shared[size_t(c)] = sameKeyText(keyAt(k, c), text);
    }
    if (std::all_of(shared.begin(), shared.end(), [](char s) { return s != 0; }))
        shared.back() = 0;
    return shared;
}

// A cell's text for comparing two rows' values as bound (a date-time as its
// stored text, to the second).
bool sameCell(const CellValue& a, const CellValue& b)
{
    if (a.kind() != b.kind())
        return a.toVariant() == b.toVariant();
    switch (a.kind()) {
    case CellValue::Kind::Null:
        return true;
    case CellValue::Kind::Integer:
        return a.integer() == b.integer();
    case CellValue::Kind::Decimal:
        return a.decimal() == b.decimal();
    case CellValue::Kind::Text:
        return a.text().isNull() == b.text().isNull() && a.text() == b.text();
    case CellValue::Kind::Latin1:
        return a.latin1() == b.latin1();
    case CellValue::Kind::DateTime:
        return a.dateTime() == b.dateTime() || storedDateTimeText(a.dateTime()) == storedDateTimeText(b.dateTime());
    case CellValue::Kind::Variant:
        return a.variant() == b.variant();
    }
    return false;
}

// The type a value of `column` of `table` goes in a column array as: its
// column's own, bound so (a scalar converted once, not once per row), or
// text (which takes its column's type on assignment).
QString elementType(Database& db, const QString& table, const QString& column)
{
    const QString type = db.arrayElementType(table, column);
    return type.isEmpty() ? QStringLiteral("text") : type;
}

QString arrayColumn(int i)
{
    QString out;
    appendArrayColumn(out, i);
    return out;
}

// The text of a read over column arrays depends only on the table, its
// key, the columns read and the lock: made once, it is kept for the
// thread's next reads of the same (a few kinds of read, each run at every
// approval).
template <class Make>
QString arrayReadText(const QString& table, const QStringList& keys, const QStringList& columns, bool locked,
                             Make&& make)
{
    struct Kept {
        QString table;
        QStringList keys, columns;
        bool locked;
        QString sql;
    };
    thread_local std::vector<Kept> kept;
    for (const Kept& k : kept)
        if (k.locked == locked && k.columns == columns && k.table == table && k.keys == keys)
            return k.sql;
    if (kept.size() >= 32)
        kept.clear();
    kept.push_back({table, keys, columns, locked, make()});
    return kept.back().sql;
}

} // namespace

QVariant KeyedRow::value(int column) const
{
    const int at = m_first + column;
    if (m_sqlite)
        return m_sqlite->value(at);
    if (m_pg)
        return m_pg->value(at);
    return (*m_valueAt)(at);
}

Decimal KeyedRow::decimal(int column) const
{
    const int at = m_first + column;
    if (m_sqlite)
        return storedDecimal(*m_sqlite, at);
    if (m_pg) // NULL reads as the empty text would
        return numericText(m_pg->text(at));
    return Decimal::fromVariant((*m_valueAt)(at));
}

KeyedRows::KeyedRows(Database& db, const QString& table, const QStringList& keyColumns)
    : m_db(db), m_table(Dialect::checkedIdentifier(table)), m_keys(checkedColumns(keyColumns))
{
}

bool KeyedRows::arrays() const
{
    return m_db.dialect().hasColumnArrays();
}

void KeyedRows::read(qsizetype count, const KeyAt& keyAt, const QStringList& columns, Lock lock,
                     const RowFound& row)
{
    if (count <= 0)
        return;
    const int keyColumns = int(m_keys.size());
    const int width = int(columns.size());
    KeyedRow found;
    if (arrays()) {
        // One statement for all the keys, as one array per key column joined
        // on the table's key. The key stays arrays (not foldedSource): a
        // constant warehouse and goods may lead the planner to walk the
        // goods' rows for every key. Locked, the rows come in key order,
        // each with its ctid: it stays where it is until the transaction
        // ends, and its write goes there.
        ColumnArrays batch(m_db, keyColumns);
        std::vector<CellValue> key(static_cast<size_t>(keyColumns));
        for (qsizetype k = 0; k < count; ++k) {
            for (int c = 0; c < keyColumns; ++c)
                key[size_t(c)] = CellValue::ofText(keyAt(k, c));
            batch.add(key.data(), keyColumns, nullptr);
        }
        const bool locked = lock == Lock::Rows;
        const QString sql = arrayReadText(m_table, m_keys, columns, locked, [&] {
            QString text;
            text.reserve(160 + width * 8 + keyColumns * 48);
            text.append(QLatin1StringView("select v.n-1"));
            for (const QString& c : columns)
                text.append(QLatin1StringView(",t.")).append(Dialect::checkedIdentifier(c));
            if (locked)
                text.append(QLatin1StringView(",t.ctid"));
            text.append(QLatin1StringView(" from ")).append(ColumnArrays::source(keyColumns));
            text.append(QLatin1StringView(" join ")).append(m_table).append(QLatin1StringView(" t on ")).append(arrayMatch(m_keys));
            if (locked)
                text.append(QLatin1StringView(" order by v.n")).append(m_db.dialect().lockClauseOf(QStringLiteral("t")));
            return text;
        });
        const Params params = batch.params();
        const auto take = [&](qint64 k, QByteArrayView place) {
            if (k < 0 || k >= count)
                return false;
            found.m_key = k;
            found.m_place = locked ? place : QByteArrayView();
            return true;
        };
        const bool native = m_db.readPostgres(sql, params, [&](const PgRow& r) {
            // The position and the place are never NULL.
            const QByteArrayView at = r.text(0);
            qint64 k = -1;
            std::from_chars(at.data(), at.data() + at.size(), k);
            if (take(k, locked ? r.text(width + 1) : QByteArrayView())) {
                found.m_pg = &r;
                row(found);
                found.m_pg = nullptr;
            }
            return true;
        });
        if (native)
            return;
        readRows(m_db, sql, params, [&](const ValueAt& valueAt) {
            const QByteArray place = locked ? valueAt(width + 1).toString().toLatin1() : QByteArray();
            if (take(valueAt(0).toLongLong(), place)) {
                found.m_valueAt = &valueAt;
                row(found);
                found.m_valueAt = nullptr;
            }
            return true;
        });
        return;
    }
    // Each key of a list finds its row's rowid by a subquery that seeks the
    // key index, and the row is then read by that rowid, the list being the
    // outer loop (cross join). A row-value "in" over many keys does not seek
    // the index; a plain join of the list to the table does, but once the
    // planner has statistics (ANALYZE, PRAGMA optimize) it puts a Bloom
    // filter over the whole table in front of the seek, which reads every
    // row at every statement. A subquery has one table and no filter.
    // The write transaction holds the whole database: nothing to lock.
    QStringList read;
    for (const QString& c : columns)
        read << QStringLiteral("t.") + Dialect::checkedIdentifier(c);
    const QString readList = read.join(u',');
    for (qsizetype from = 0; from < count; from += kKeysPerList) {
        const qsizetype n = std::min(count - from, kKeysPerList);
        const std::vector<char> shared = sharedColumns(keyColumns, from, n, keyAt);
        QString marks = QStringLiteral("(?"), match;
        for (int c = 0, listed = 1; c < keyColumns; ++c) {
            if (c > 0)
                match += QStringLiteral(" and ");
            match += QStringLiteral("s.") + m_keys.at(c) + u'=';
            if (shared[size_t(c)]) {
                match += u'?';
            } else {
                marks += QStringLiteral(",?");
                match += QStringLiteral("v.column") + QString::number(++listed);
            }
        }
        marks += u')';
        QString list;
        list.reserve(n * (marks.size() + 1));
        Params params;
        params.reserve(n * (keyColumns + 1));
        for (int c = 0; c < keyColumns; ++c) // the subquery's values come before the list's
            if (shared[size_t(c)])
                params << keyAt(from, c);
        for (qsizetype k = 0; k < n; ++k) {
            if (k > 0)
                list += u',';
            list += marks;
            params << qlonglong(k);
            for (int c = 0; c < keyColumns; ++c)
                if (!shared[size_t(c)])
                    params << keyAt(from + k, c);
        }
        const QString sql = QStringLiteral("select x.k,%1 from (select v.column1 k,(select s.rowid from %2 s where %3) r "
                                           "from (values %4) v) x cross join %2 t on t.rowid=x.r")
                                .arg(readList, m_table, match, list);
        const bool native = m_db.readSqlite(sql, params, [&](const SqliteRow& r) {
            const qint64 k = r.storage(0) == SqliteRow::Storage::Integer ? r.integer(0) : -1;
            if (k >= 0 && k < n) {
                found.m_key = from + k;
                found.m_sqlite = &r;
                row(found);
                found.m_sqlite = nullptr;
            }
            return true;
        });
        if (native)
            continue;
        readRows(m_db, sql, params, [&](const ValueAt& valueAt) {
            const qlonglong k = valueAt(0).toLongLong();
            if (k >= 0 && k < n) {
                found.m_key = from + k;
                found.m_valueAt = &valueAt;
                row(found);
                found.m_valueAt = nullptr;
            }
            return true;
        });
    }
}

int KeyedRows::insert(qsizetype count, const QStringList& columns, const std::vector<int>& scales,
                      const CellsAt& cellsAt, const std::function<void(const QStringList&)>& inserted)
{
    if (count <= 0)
        return 0;
    const QStringList names = checkedColumns(columns);
    std::vector<CellValue> cells(static_cast<size_t>(names.size()));
    if (!arrays()) {
        // Multi-row inserts (BulkInserter, which rounds to the columns'
        // scales). The write transaction holds the whole database since
        // the rows were read: none of them can have come meanwhile.
        BulkInserter insert(m_db, m_table, names);
        for (qsizetype r = 0; r < count; ++r) {
            cellsAt(r, cells.data());
            insert.add(cells.data(), qsizetype(cells.size()));
        }
        insert.flush();
        if (inserted)
            for (qsizetype r = 0; r < count; ++r) {
                cellsAt(r, cells.data());
                QStringList key;
                for (qsizetype c = 0; c < m_keys.size(); ++c)
                    key << cells[size_t(c)].text().toString();
                inserted(key);
            }
        return int(count);
    }
    // One insert over column arrays, a column alike in every row bound once,
    // each value bound as its column's type; a key another station stored
    // meanwhile is skipped (on conflict), which the count shows.
    ColumnArrays batch(m_db, int(names.size()));
    for (qsizetype r = 0; r < count; ++r) {
        cellsAt(r, cells.data());
        batch.add(cells.data(), qsizetype(cells.size()), scales.empty() ? nullptr : scales.data());
    }
    QStringList values, types;
    for (qsizetype c = 0; c < names.size(); ++c) {
        types << elementType(m_db, m_table, names.at(c));
        values << arrayColumn(int(c));
    }
    QString sql = QStringLiteral("insert into %1(%2) select %3 from %4 order by v.n on conflict(%5) do nothing")
                      .arg(m_table, names.join(u','), values.join(u','), batch.foldedSource(types), m_keys.join(u','));
    if (!inserted)
        return m_db.exec(sql, batch.foldedParams());
    int rows = 0;
    sql += QStringLiteral(" returning ") + m_keys.join(u',');
    readRows(m_db, sql, batch.foldedParams(), [&](const ValueAt& value) {
        QStringList key;
        for (qsizetype c = 0; c < m_keys.size(); ++c)
            key << value(int(c)).toString();
        inserted(key);
        ++rows;
        return true;
    });
    return rows;
}

void KeyedRows::update(qsizetype count, const KeyAt& keyAt, const std::function<QByteArrayView(qsizetype)>& placeAt,
                       const Update& u, const UpdateCellsAt& cellsAt, Found found,
                       const std::function<void(qsizetype)>& foundAt)
{
    if (count <= 0)
        return;
    const QStringList always = checkedColumns(u.columns);
    const QStringList optional = checkedColumns(u.optional);
    const qsizetype valueCount = always.size() + optional.size();
    const int keyColumns = int(m_keys.size());
    std::vector<CellValue> cells(static_cast<size_t>(valueCount));
    quint32 mask = 0;
    if (arrays()) {
        // One statement over all the rows: each found by its place where it
        // was read and locked (its ctid: one look-up, not a walk of the
        // key's index), else by its key. An optional column that every row
        // sets goes as a plain one, one that no row sets is left out, any
        // other as a flag and a value. A value alike in every row (a flag,
        // the supplier, the date) goes once.
        quint32 inEvery = ~0u, inSome = 0;
        if (!optional.isEmpty()) {
            for (qsizetype r = 0; r < count; ++r) {
                mask = 0;
                if (u.maskAt)
                    mask = u.maskAt(r);
                else
                    cellsAt(r, cells.data(), mask);
                inEvery &= mask;
                inSome |= mask;
            }
        }
        const bool byPlace = bool(placeAt);
        const int lead = byPlace ? 1 : keyColumns;
        std::vector<int> scales(size_t(lead), -1);
        QString sql;
        sql.reserve(256 + valueCount * 64);
        sql.append(QLatin1StringView("update ")).append(m_table).append(QLatin1StringView(" t set "));
        // The values come typed as their columns (elementType); the keys as
        // text, a place as a tid.
        QStringList elementTypes;
        if (byPlace)
            elementTypes << QStringLiteral("tid");
        else
            for (int c = 0; c < keyColumns; ++c)
                elementTypes << QStringLiteral("text");
        const auto addType = [&](const QString& column) { elementTypes << elementType(m_db, m_table, column); };
        int at = lead;
        const auto set = [&](const QString& column, qsizetype c) {
            if (at > lead)
                sql.append(u',');
            sql.append(column).append(u'=');
            addType(column);
            appendArrayColumn(sql, at++);
            scales.push_back(u.scales.empty() ? -1 : u.scales.at(size_t(c)));
        };
        for (qsizetype c = 0; c < always.size(); ++c)
            set(always.at(c), c);
        for (qsizetype c = 0; c < optional.size(); ++c)
            if (inEvery & (1u << c))
                set(optional.at(c), always.size() + c);
        for (qsizetype c = 0; c < optional.size(); ++c) {
            const quint32 bit = 1u << c;
            if (!(inSome & bit) || (inEvery & bit))
                continue;
            // Its flag, then its value.
            if (at > lead)
                sql.append(u',');
            const QString& column = optional.at(c);
            sql.append(column).append(QLatin1StringView("=case when cast("));
            appendArrayColumn(sql, at);
            sql.append(QLatin1StringView(" as boolean) then "));
            elementTypes << QStringLiteral("text");
            addType(column);
            appendArrayColumn(sql, at + 1);
            sql.append(QLatin1StringView(" else t.")).append(column).append(QLatin1StringView(" end"));
            at += 2;
            scales.push_back(-1);
            scales.push_back(u.scales.empty() ? -1 : u.scales.at(size_t(always.size() + c)));
        }
        if (at == lead && !optional.isEmpty()) // no row sets anything: each row is still written and counted
            sql.append(optional.at(0)).append(QLatin1StringView("=t.")).append(optional.at(0));
        static const CellValue flags[] = {CellValue::ofInteger(0), CellValue::ofInteger(1)};
        ColumnArrays batch(m_db, at);
        batch.keepArrays(lead);
        std::vector<CellValue> row(static_cast<size_t>(at));
        for (qsizetype r = 0; r < count; ++r) {
            mask = 0;
            cellsAt(r, cells.data(), mask);
            size_t out = 0;
            if (byPlace) {
                const QByteArrayView place = placeAt(r);
                row[out++] = CellValue::ofLatin1(QLatin1StringView(place.data(), place.size()));
            } else {
                for (int c = 0; c < keyColumns; ++c)
                    row[out++] = CellValue::ofText(keyAt(r, c));
            }
            for (qsizetype c = 0; c < always.size(); ++c)
                row[out++] = cells[size_t(c)];
            for (qsizetype c = 0; c < optional.size(); ++c)
                if (inEvery & (1u << c))
                    row[out++] = cells[size_t(always.size() + c)];
            for (qsizetype c = 0; c < optional.size(); ++c) {
                const quint32 bit = 1u << c;
                if (!(inSome & bit) || (inEvery & bit))
                    continue;
                const bool on = mask & bit;
                row[out++] = flags[on ? 1 : 0];
                row[out++] = on ? cells[size_t(always.size() + c)] : CellValue();
            }
            batch.add(row.data(), qsizetype(row.size()), scales.data());
        }
        sql.append(QLatin1StringView(" from ")).append(batch.foldedSource(elementTypes)).append(QLatin1StringView(" where "));
        if (byPlace)
            sql.append(QLatin1StringView("t.ctid=v.c0"));
        else
            sql.append(arrayMatch(m_keys));
        switch (found) {
        case Found::Any: {
            HeldWrites held(m_db);
            m_db.execHeld(sql, batch.foldedParams());
            return;
        }
        case Found::All: {
            // Its count is checked when it goes, with the next statement.
            HeldWrites held(m_db);
            const int rows = int(count);
            // (The check may run after this call: it keeps its own copies.)
            m_db.execExpecting(sql, batch.foldedParams(), rows, [rows, table = m_table](int written) {
                return QStringLiteral("%1 rows were not written: %2 of %3").arg(table).arg(written).arg(rows);
            });
            return;
        }
        case Found::Report:
            readRows(m_db, sql + QStringLiteral(" returning v.n-1"), batch.foldedParams(), [&](const ValueAt& value) {
                foundAt(value(0).toLongLong());
                return true;
            });
            return;
        }
        return;
    }
    // An update that sets only the columns the row writes, one text per set
    // of columns (built once per call), its values bound by type.
    // Consecutive rows alike in their values and all key columns but the
    // last share one update over the last ("... in (?,...)"), up to 200 a
    // statement, unless each row's finding is reported; any other row is
    // updated alone.
    QHash<quint32, QString> texts;
    const auto textOf = [&](quint32 m) -> const QString& {
        auto it = texts.find(m);
        if (it == texts.end()) {
            QStringList sets;
            for (const QString& c : always)
                sets << c + QStringLiteral("=?");
            for (qsizetype c = 0; c < optional.size(); ++c)
                if (m & (1u << c))
                    sets << optional.at(c) + QStringLiteral("=?");
            QStringList match;
            for (const QString& k : m_keys)
                match << k + QStringLiteral("=?");
            it = texts.insert(m, QStringLiteral("update %1 set %2 where %3")
                                     .arg(m_table, sets.join(u','), match.join(QStringLiteral(" and "))));
        }
        return *it;
    };
    // The rows' values as bound (rounded), kept for comparing the next row's.
    std::vector<CellValue> first(static_cast<size_t>(valueCount)), next(static_cast<size_t>(valueCount));
    quint32 firstMask = 0, nextMask = 0;
    const auto take = [&](qsizetype r, std::vector<CellValue>& out, quint32& m) {
        m = 0;
        cellsAt(r, out.data(), m);
        if (!u.scales.empty())
            for (qsizetype c = 0; c < valueCount; ++c)
                if (u.scales[size_t(c)] >= 0 && out[size_t(c)].kind() == CellValue::Kind::Decimal)
                    out[size_t(c)] = CellValue::ofDecimal(out[size_t(c)].decimal().rounded(u.scales[size_t(c)]));
    };
    const auto alike = [&](qsizetype a, qsizetype b) {
        if (firstMask != nextMask)
            return false;
        for (int c = 0; c + 1 < keyColumns; ++c)
            if (keyAt(a, c) != keyAt(b, c))
                return false;
        for (qsizetype c = 0; c < valueCount; ++c) {
            const bool used = c < always.size() || (firstMask & (1u << (c - always.size())));
            if (used && !sameCell(first[size_t(c)], next[size_t(c)]))
                return false;
        }
        return true;
    };
    std::vector<CellValue> values;
    const bool grouping = found != Found::Report;
    take(0, first, firstMask);
    for (qsizetype r = 0; r < count;) {
        qsizetype to = r + 1;
        bool nextTaken = false; // `next` holds row `to`, which the group stopped at
        while (grouping && to < count && to - r < kKeysPerList) {
            take(to, next, nextMask);
            nextTaken = !alike(r, to);
            if (nextTaken)
                break;
            ++to;
        }
        values.clear();
        for (qsizetype c = 0; c < valueCount; ++c)
            if (c < always.size() || (firstMask & (1u << (c - always.size()))))
                values.push_back(first[size_t(c)]);
        for (int c = 0; c + 1 < keyColumns; ++c)
            values.push_back(CellValue::ofText(keyAt(r, c)));
        for (qsizetype k = r; k < to; ++k)
            values.push_back(CellValue::ofText(keyAt(k, keyColumns - 1)));
        const QString& text = textOf(firstMask);
        QString grouped;
        if (to - r > 1) {
            grouped = text.chopped(2) + QStringLiteral(" in (?");
            for (qsizetype k = r + 1; k < to; ++k)
                grouped += QStringLiteral(",?");
            grouped += u')';
        }
        const QString& sql = to - r > 1 ? grouped : text;
        const int written = m_db.exec(sql, values.data(), qsizetype(values.size()));
        if (found == Found::All && written != int(to - r))
            throw DbError(QStringLiteral("%1 row %2 was not written").arg(m_table, keyAt(r, 0)), sql);
        if (found == Found::Report && written > 0)
            foundAt(r);
        r = to;
        if (nextTaken) {
            std::swap(first, next);
            firstMask = nextMask;
        } else if (r < count) {
            take(r, first, firstMask);
        }
    }
}

bool KeyedRows::anyPositiveSumAbove(const QStringList& matchColumns, qsizetype count, const KeyAt& keyAt,
                                    const QString& column, const Decimal& limit, int places)
{
    if (count <= 0)
        return false;
    const QStringList match = checkedColumns(matchColumns);
    const QString summed = Dialect::checkedIdentifier(column);
    const int width = int(match.size());
    if (arrays()) {
        // The keys stay arrays (not foldedSource): with one column as a
        // constant the planner walked all that value's rows for every key
        // instead of seeking each key on its index.
        ColumnArrays keys(m_db, width);
        std::vector<CellValue> key(static_cast<size_t>(width));
        for (qsizetype k = 0; k < count; ++k) {
            for (int c = 0; c < width; ++c)
                key[size_t(c)] = CellValue::ofText(keyAt(k, c));
            keys.add(key.data(), width, nullptr);
        }
        const QString sql = QStringLiteral("select v.n from %1 join %2 t on %3 where t.%4>0 group by v.n "
                                           "having sum(t.%4)>%5")
                                .arg(ColumnArrays::source(width), m_table, arrayMatch(match), summed,
                                     limit.toString())
                            + m_db.dialect().limit(1);
        return m_db.query(sql, keys.params()).next();
    }
    // 200 keys a statement, each summed by a subquery that seeks the key's
    // index (no grouping, which sorts); a sum above the limit comes back and
    // is judged rounded, as a sum read alone would be. ("limit -1" keeps the
    // inner select from being merged into the outer one, which would sum
    // each key twice: for the filter and the value.)
    bool above = false;
    for (qsizetype from = 0; from < count && !above; from += kKeysPerList) {
        const qsizetype n = std::min(count - from, kKeysPerList);
        const std::vector<char> shared = sharedColumns(width, from, n, keyAt);
        QString marks = QStringLiteral("("), where;
        Params params;
        params.reserve(n * width);
        for (int c = 0, listed = 0; c < width; ++c) {
            where += QStringLiteral(" and t.") + match.at(c) + u'=';
            if (shared[size_t(c)]) {
                where += u'?';
                params << keyAt(from, c); // the subquery's values come before the list's
            } else {
                marks += listed > 0 ? QStringLiteral(",?") : QStringLiteral("?");
                where += QStringLiteral("v.column") + QString::number(++listed);
            }
        }
        marks += u')';
        QString list;
        for (qsizetype k = 0; k < n; ++k) {
            if (k > 0)
                list += u',';
            list += marks;
            for (int c = 0; c < width; ++c)
                if (!shared[size_t(c)])
                    params << keyAt(from + k, c);
        }
        const QString sql = QStringLiteral("select s from (select (select sum(t.%1) from %2 t where t.%1>0%3) s "
                                           "from (values %4) v limit -1) where s>%5")
                                .arg(summed, m_table, where, list, limit.toString());
        readRows(m_db, sql, params, [&](const ValueAt& valueAt) {
            above = Decimal::fromVariant(valueAt(0)).rounded(places) > limit;
            return !above;
        });
    }
    return above;
}

} // namespace lc::db
