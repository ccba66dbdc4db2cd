#include "engines/StockPosting.h"

#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/Rounding.h"
#include "core/ThreadKept.h"
#include "core/db/Database.h"
#include "core/db/ReadRows.h"
#include "core/db/Transaction.h"
#include "engines/SerialNumbers.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include <stdexcept>
#include <tuple>

namespace lc {

namespace {

const QString kTable = QStringLiteral("KC_KCDTB");

// Key columns are NOT NULL: an empty colour or serial is the empty text.
QString keyText(const QString& s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

using StockKey = StockRowId;

// A stock row as this posting or lock step sees it.
struct LockedRow {
    StockKey key;
    QString colourName; // YSMC of a row this posting creates (the first movement's)
    Decimal quantity;   // KCSL
    Decimal amount;     // KCJE
    Decimal cost;       // CBJJ as read (0 for a row created here)
    bool exists = false; // found when the posting read the rows
    // PostgreSQL: where the row read (and locked) lies, its ctid as the
    // server wrote it ("(block,item)"); the row's write finds it there.
    std::array<char, 24> place{};
    quint8 placeLength = 0;
    bool createdHere = false;
    bool touched = false;
};

// SQLite: keys a read binds at most (five values each).
constexpr size_t kSqliteKeysPerRead = 200;

// Whether two key texts are equal; the same shared text is found without
// comparing its characters (a bill's lines share their codes).
bool sameText(const QString& a, const QString& b)
{
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

// False where a cost cannot exceed the stored range (exceedsRange): at
// most 8 digits at a scale of at most 9 stay within its lengths, which
// trailing zeros dropped only shorten. Spares the exact test for most costs.
bool mayExceedRange(const Decimal& cost)
{
    const Int128 m = cost.mantissa();
    return !(m > -100000000 && m < 100000000 && cost.scale() <= 9);
}

bool takesPart(const StockMovement& m)
{
    return !m.goodsCode.isEmpty() && !m.isFeeGoods();
}

int columnScale(db::Database& db, const QString& column)
{
    const db::ColumnInfo* info = db.findColumn(kTable, column);
    return info && info->scale >= 0 ? info->scale : 4;
}

void requireStockTransaction(db::Database& db, const char* who)
{
    if (db.transactionDepth() == 0)
        throw std::logic_error(std::string(who) + " must run inside the caller's transaction");
}

} // namespace

StockRowId StockRowId::of(const StockMovement& m)
{
    return {keyText(m.warehouse), keyText(m.goodsCode), keyText(m.colourCode), keyText(normalSerial(m.serialNo))};
}

bool operator<(const StockRowId& a, const StockRowId& b)
{
    // One three-way comparison per column (a tuple compares each column both
    // ways); the order is QString's operator< column by column.
    if (const int c = a.warehouse.compare(b.warehouse))
        return c < 0;
    if (const int c = a.goods.compare(b.goods))
        return c < 0;
    if (const int c = a.colour.compare(b.colour))
        return c < 0;
    return a.serial.compare(b.serial) < 0;
}

bool operator==(const StockRowId& a, const StockRowId& b)
{
    return a.warehouse == b.warehouse && a.goods == b.goods && a.colour == b.colour && a.serial == b.serial;
}

size_t qHash(const StockRowId& k, size_t seed)
{
    return qHashMulti(seed, k.warehouse, k.goods, k.colour, k.serial);
}

bool StockMovement::isFeeGoods() const
{
    return attribute.compare(QLatin1String("F"), Qt::CaseInsensitive) == 0;
}

StockMovement StockMovement::reversed() const
{
    StockMovement r = *this;
    r.direction = direction == StockDirection::In ? StockDirection::Out : StockDirection::In;
    return r;
}

StockRules StockRules::from(const LoginState& state, Interaction* ui)
{
    StockRules r;
    r.priceDecimals = state.priceDecimals;
    r.allowNegativeStock = state.allowNegativeStock;
    r.allowRepeatSerial = state.allowRepeatSerial;
    r.ui = ui;
    return r;
}

StockPosting::StockPosting(db::Database& db, const StockRules& rules) : m_db(db), m_rules(rules) {}

QString StockPosting::negativeStockMessage(const QString& actionText, const QString& warehouseSide,
                                           const Decimal& before)
{
    return actionText + QStringLiteral("后，") + warehouseSide + QStringLiteral("当前行商品的库存数量(") +
           before.toString() + QStringLiteral(")将为负数！");
}

QString StockPosting::costRangeMessage(const Decimal& cost)
{
    return QStringLiteral("[成本均价]的值[%1]超出允许范围！").arg(cost.toString());
}

QString StockPosting::repeatSerialMessage()
{
    return QStringLiteral("当前行商品的串号重复！");
}

namespace {

// The statements of readStockRows on SQLite over `size` keys, key k being
// `keyAt(k)`: `chunk` gets each one's text and values, the position of its
// first key and its number of keys; column 0 of its rows is the key's place
// in the chunk, then `columns`. The keys are read where they are (a
// posting's rows), not copied into a list of their own.
template <typename KeyAt>
void forEachStockRowsRead(qsizetype size, const KeyAt& keyAt, const QString& columns,
                          const std::function<void(const QString&, const db::Params&, qsizetype, qsizetype)>& chunk)
{
    // Each key of a list finds its row's rowid by a subquery that seeks the
    // key index, and the row is then read by that rowid, the list being the
    // outer loop (cross join). A row-value "in" over many keys does not seek
    // the index; a plain join of the list to the table does, but once the
    // planner has statistics (ANALYZE, PRAGMA optimize) it puts a Bloom
    // filter over the whole table in front of the seek, which reads every
    // stock row at every statement. A subquery has one table and no filter.
    QStringList read;
    for (const QString& c : columns.split(u','))
        read << QStringLiteral("t.") + db::Dialect::checkedIdentifier(c);
    const QString readList = read.join(u',');
    // A key column holding one text in every key of a statement (the
    // warehouse, the goods, the colour of a bill of one item) is bound once.
    static const QString StockRowId::*const parts[] = {&StockRowId::warehouse, &StockRowId::goods,
                                                        &StockRowId::colour, &StockRowId::serial};
    static const char* const partColumns[] = {"CKBM", "SPBM", "YSBM", "CHKH"};
    for (qsizetype from = 0; from < size; from += kSqliteKeysPerRead) {
        const qsizetype count = std::min(size - from, qsizetype(kSqliteKeysPerRead));
        const StockRowId& first = keyAt(from);
        bool shared[4];
        for (int p = 0; p < 4; ++p) {
            const QString& text = first.*parts[p];
            shared[p] = true;
            for (qsizetype k = from + 1; k < from + count && shared[p]; ++k)
                shared[p] = sameText(keyAt(k).*parts[p], text);
        }
        if (std::all_of(std::begin(shared), std::end(shared), [](bool b) { return b; }))
            shared[3] = false; // the list keeps a key column
        QString marks = QStringLiteral("(?"), match;
        for (int p = 0, column = 1; p < 4; ++p) {
            if (p > 0)
                match += QStringLiteral(" and ");
            match += QStringLiteral("s.") + QLatin1String(partColumns[p]) + u'=';
            if (shared[p]) {
                match += u'?';
            } else {
                marks += QStringLiteral(",?");
                match += QStringLiteral("v.column") + QString::number(++column);
            }
        }
        marks += u')';
        QString list;
        list.reserve(count * (marks.size() + 1));
        db::Params params;
        params.reserve(count * 5);
        for (int p = 0; p < 4; ++p) // the subquery's values come before the list's
            if (shared[p])
                params << first.*parts[p];
        for (qsizetype k = 0; k < count; ++k) {
            if (k > 0)
                list += u',';
            list += marks;
            const StockRowId& key = keyAt(from + k);
            params << qlonglong(k);
            for (int p = 0; p < 4; ++p)
                if (!shared[p])
                    params << key.*parts[p];
        }
        chunk(QStringLiteral("select x.k,%1 from (select v.column1 k,(select s.rowid from KC_KCDTB s where %2) r "
                             "from (values %3) v) x cross join KC_KCDTB t on t.rowid=x.r")
                  .arg(readList, match, list),
              params, from, count);
    }
}

// One chunk's rows through Qt's values (readRows): the key's position in
// `keys` and the row's values after the key's place.
void readStockRowsChunk(db::Database& db, const QString& sql, const db::Params& params, qsizetype from,
                        qsizetype count, int width, const std::function<void(qsizetype, const QVariantList&)>& row)
{
    QVariantList values(width);
    db::readRows(db, sql, params, [&](const db::ValueAt& valueAt) {
        const qlonglong k = valueAt(0).toLongLong();
        if (k >= 0 && k < count) {
            for (int c = 0; c < width; ++c)
                values[c] = valueAt(c + 1);
            row(from + k, values);
        }
        return true;
    });
}

// What the posting leaves on one row: KCSL and KCJE always, the other
// columns when a movement wrote them (the last one wins).
struct RowWrite {
    Decimal quantity, amount;
    std::optional<QString> attribute;        // SXBM
    std::optional<Decimal> cost;             // CBJJ
    std::optional<QDateTime> receiptDate;    // RKRQ
    std::optional<QDateTime> transferDate;   // DBRQ
    std::optional<QString> supplierCode;     // DWBM
    std::optional<QString> supplierName;     // DWMC
};

// The columns a write keeps unless a movement wrote them, with the cast
// PostgreSQL reads them through.
const struct {
    const char* column;
    const char* cast;
} kKeptColumns[] = {{"SXBM", nullptr},     {"CBJJ", "numeric"}, {"RKRQ", "timestamp"},
                    {"DBRQ", "timestamp"}, {"DWBM", nullptr},   {"DWMC", nullptr}};

// The cells of one row's write (writeCells).
constexpr size_t kWriteCells = 1 + 2 + 2 * std::size(kKeptColumns);
using WriteCells = std::array<db::CellValue, kWriteCells>;

// What a row's write binds on PostgreSQL, in the order of writeSets: the
// row's place (its ctid as read), KCSL, KCJE, then a flag and a value for
// each kept column (the cells view `row` and `w`); writeScales rounds its
// decimals. The flags (two cells made once) are taken as they are.
void writeCells(const LockedRow& row, const RowWrite& w, WriteCells& out)
{
    using C = db::CellValue;
    static const C flags[] = {C::ofInteger(0), C::ofInteger(1)};
    out[0] = C::ofLatin1(QLatin1StringView(row.place.data(), row.placeLength));
    out[1] = C::ofDecimal(w.quantity);
    out[2] = C::ofDecimal(w.amount);
    size_t at = 3;
    const auto kept = [&](bool has, const C& value) {
        out[at++] = flags[has ? 1 : 0];
        out[at++] = value;
    };
    kept(w.attribute.has_value(), w.attribute ? C::ofText(*w.attribute) : C());
    kept(w.cost.has_value(), w.cost ? C::ofDecimal(*w.cost) : C());
    kept(w.receiptDate.has_value(), w.receiptDate ? C::ofDateTime(&*w.receiptDate) : C());
    kept(w.transferDate.has_value(), w.transferDate ? C::ofDateTime(&*w.transferDate) : C());
    kept(w.supplierCode.has_value(), w.supplierCode ? C::ofText(*w.supplierCode) : C());
    kept(w.supplierName.has_value(), w.supplierName ? C::ofText(*w.supplierName) : C());
}

// The scales writeCells' decimals are rounded to (-1: not a decimal).
std::vector<int> writeScales(int qtyScale, int amountScale, int costScale)
{
    std::vector<int> scales(kWriteCells, -1);
    scales[1] = qtyScale;
    scales[2] = amountScale;
    const int costKept = 1; // CBJJ in kKeptColumns: its flag, then its value
    scales[size_t(3 + 2 * costKept + 1)] = costScale;
    return scales;
}

// The SET list of the PostgreSQL write: the rows come from unnest() as
// columns c0 (the row's ctid) and c1.. (writeCells) of text.
QString writeSets()
{
    auto value = [](int i, const char* cast) {
        const QString c = QStringLiteral("v.c%1").arg(i);
        return cast ? QStringLiteral("cast(%1 as %2)").arg(c, QLatin1String(cast)) : c;
    };
    QStringList sets{QStringLiteral("KCSL=") + value(1, "numeric"), QStringLiteral("KCJE=") + value(2, "numeric")};
    int flag = 3;
    for (const auto& c : kKeptColumns) {
        sets << QStringLiteral("%1=case when cast(v.c%2 as boolean) then %3 else t.%1 end")
                    .arg(QLatin1String(c.column), QString::number(flag), value(flag + 1, c.cast));
        flag += 2;
    }
    return sets.join(u',');
}

// PostgreSQL: the rows of one posting travel as one text array per column
// (db::ColumnArrays), and each step is one statement over all of them, in
// key order: as many round trips for ten thousand lines as for one.
using db::ColumnArrays;

void addKey(ColumnArrays& arrays, const StockKey& k)
{
    using C = db::CellValue;
    const C key[] = {C::ofText(k.warehouse), C::ofText(k.goods), C::ofText(k.colour), C::ofText(k.serial)};
    arrays.add(key, 4, nullptr);
}

const QString kKeyMatch = QStringLiteral("t.CKBM=v.c0 and t.SPBM=v.c1 and t.YSBM=v.c2 and t.CHKH=v.c3");

} // namespace

void readStockRows(db::Database& db, const QList<StockRowId>& keys, const QString& columns,
                   const std::function<void(qsizetype, const QVariantList&)>& row)
{
    if (keys.isEmpty())
        return;
    const int width = int(columns.count(u',')) + 1;
    if (db.dialect().hasColumnArrays()) {
        // One statement for all the keys, as four arrays joined on the
        // stock table's key.
        ColumnArrays batch(db, 4);
        for (const StockRowId& key : keys)
            addKey(batch, key);
        QStringList read;
        for (const QString& c : columns.split(u','))
            read << QStringLiteral("t.") + db::Dialect::checkedIdentifier(c);
        const QString sql = QStringLiteral("select v.n-1,%1 from %2 join KC_KCDTB t on %3")
                                .arg(read.join(u','), ColumnArrays::source(4), kKeyMatch);
        readStockRowsChunk(db, sql, batch.params(), 0, keys.size(), width, row);
        return;
    }
    forEachStockRowsRead(
        keys.size(), [&keys](qsizetype k) -> const StockRowId& { return keys.at(k); }, columns,
        [&](const QString& sql, const db::Params& params, qsizetype from, qsizetype count) {
        readStockRowsChunk(db, sql, params, from, count, width, row);
    });
}

namespace {

// PostgreSQL: creates the missing rows of `rows` (in key order) with no
// stock, marking those it created (another station may create one
// meanwhile).
void createMissingRows(db::Database& db, std::vector<LockedRow>& rows)
{
    ColumnArrays batch(db, 5);
    for (const LockedRow& row : rows)
        batch.add({row.key.warehouse, row.key.goods, row.key.colour, row.key.serial, row.colourName});
    const QString sql = QStringLiteral("insert into KC_KCDTB(CKBM,SPBM,YSBM,CHKH,YSMC,KCSL,KCJE) "
                                       "select v.c0,v.c1,v.c2,v.c3,v.c4,0,0 from %1 order by v.n "
                                       "on conflict(CKBM,SPBM,YSBM,CHKH) do nothing returning CKBM,SPBM,YSBM,CHKH")
                            .arg(batch.foldedSource());
    db::readRows(db, sql, batch.foldedParams(), [&](const db::ValueAt& value) {
        const StockKey key{value(0).toString(), value(1).toString(), value(2).toString(), value(3).toString()};
        const auto it = std::lower_bound(rows.begin(), rows.end(), key,
                                         [](const LockedRow& row, const StockKey& k) { return row.key < k; });
        if (it != rows.end() && it->key == key)
            it->createdHere = true;
        return true;
    });
}

// Keeps where a row read on PostgreSQL lies (its ctid's text); a text too
// long for a ctid keeps none, and the row's write then fails.
void keepPlace(LockedRow& row, QByteArrayView ctid)
{
    const bool fits = ctid.size() <= qsizetype(row.place.size());
    row.placeLength = fits ? quint8(ctid.size()) : 0;
    if (fits)
        std::copy(ctid.begin(), ctid.end(), row.place.begin());
}

void readRow(LockedRow& row, const QVariant& quantity, const QVariant& amount, const QVariant& cost)
{
    row.quantity = Decimal::fromVariant(quantity);
    row.amount = Decimal::fromVariant(amount);
    row.cost = cost.isNull() ? Decimal() : Decimal::fromVariant(cost);
    row.exists = true;
}

// A numeric value's text as the server sent it, read as Decimal::fromVariant
// reads the text Qt's driver gives for it (NULL: none).
Decimal numericText(QByteArrayView text)
{
    if (text.isNull() || text.trimmed().isEmpty())
        return Decimal();
    return Decimal::fromLatin1(text);
}

// A stock row's number as Decimal::fromVariant reads the value Qt's driver
// gives for it (an integer, a real, none for NULL), without that value.
Decimal storedDecimal(const db::SqliteRow& r, int column)
{
    switch (r.storage(column)) {
    case db::SqliteRow::Storage::Integer:
        return Decimal(r.integer(column));
    case db::SqliteRow::Storage::Real:
        return Decimal::fromDouble(r.real(column));
    case db::SqliteRow::Storage::Null:
        return Decimal();
    default:
        return Decimal::fromVariant(r.value(column));
    }
}

// Reads the rows of `rows` that exist (exists, quantity, amount, cost).
// PostgreSQL: one statement that locks them in key order. SQLite runs
// in-process and its write transaction (begin immediate) already holds the
// database.
void readExistingRows(db::Database& db, std::vector<LockedRow>& rows)
{
    if (db.dialect().hasColumnArrays()) {
        ColumnArrays batch(db, 4);
        for (const LockedRow& row : rows)
            addKey(batch, row.key);
        if (rows.empty())
            return;
        // The key stays four arrays (not foldedSource): a constant warehouse
        // and goods may lead the planner to walk the goods' rows for every
        // key (as it did in the repeated-serial check).
        // Each row's ctid comes too: the row stays locked (and where it
        // is) until the transaction ends, and its write goes there.
        static const QString sql = QStringLiteral("select v.n-1,t.KCSL,t.KCJE,t.CBJJ,t.ctid from %1 join KC_KCDTB t on %2 "
                                                  "order by v.n")
                                       .arg(ColumnArrays::source(4), kKeyMatch)
                                   + db.dialect().lockClauseOf(QStringLiteral("t"));
        // The numbers are read from their texts as the server sent them (no
        // QVariant per value); through Qt's values when libpq cannot run it.
        const db::Params params = batch.params();
        const bool read = db.readPostgres(sql, params, [&](const db::PgRow& r) {
            const QByteArrayView place = r.bytes(0);
            qint64 i = -1;
            if (!place.isNull())
                std::from_chars(place.data(), place.data() + place.size(), i);
            if (i >= 0 && std::size_t(i) < rows.size()) {
                LockedRow& row = rows[std::size_t(i)];
                row.quantity = numericText(r.bytes(1));
                row.amount = numericText(r.bytes(2));
                row.cost = numericText(r.bytes(3));
                keepPlace(row, r.bytes(4));
                row.exists = true;
            }
            return true;
        });
        if (read)
            return;
        db::readRows(db, sql, params, [&](const db::ValueAt& value) {
            const qint64 i = value(0).toLongLong();
            if (i >= 0 && std::size_t(i) < rows.size()) {
                readRow(rows[std::size_t(i)], value(1), value(2), value(3));
                keepPlace(rows[std::size_t(i)], value(4).toString().toLatin1());
            }
            return true;
        });
        return;
    }
    // Each number taken as the library holds it; through Qt's values when
    // the library's own read does not run.
    forEachStockRowsRead(qsizetype(rows.size()), [&rows](qsizetype k) -> const StockKey& { return rows[size_t(k)].key; },
                         QStringLiteral("KCSL,KCJE,CBJJ"),
                         [&](const QString& sql, const db::Params& params, qsizetype from, qsizetype count) {
                             const bool read = db.readSqlite(sql, params, [&](const db::SqliteRow& r) {
                                 const qint64 k = r.storage(0) == db::SqliteRow::Storage::Integer ? r.integer(0) : -1;
                                 if (k >= 0 && k < count) {
                                     LockedRow& row = rows[size_t(from + k)];
                                     row.quantity = storedDecimal(r, 1);
                                     row.amount = storedDecimal(r, 2);
                                     row.cost = storedDecimal(r, 3);
                                     row.exists = true;
                                 }
                                 return true;
                             });
                             if (!read)
                                 readStockRowsChunk(db, sql, params, from, count, 3,
                                                    [&](qsizetype k, const QVariantList& v) {
                                                        readRow(rows[size_t(k)], v.at(0), v.at(1), v.at(2));
                                                    });
                         });
}

// Whether any of the serials (goods, serial) is now in stock more than once
// across all warehouses and colours of its goods. Run on the rows as this
// posting left them, so the order of its movements does not matter (a
// transfer's un-approval puts the serial back into the sending warehouse
// before it leaves the receiving one). A serial listed twice is judged twice.
bool repeatsSerial(db::Database& db, const std::vector<std::pair<QString, QString>>& serials)
{
    if (serials.empty())
        return false;
    if (db.dialect().hasColumnArrays()) {
        // Both columns stay arrays (not foldedSource): with the goods as one
        // constant the planner walked all the goods' rows for every serial
        // instead of seeking each pair on the serial's index (tens of seconds
        // for 10,000 serials).
        ColumnArrays pairs(db, 2);
        for (const auto& [goods, serial] : serials)
            pairs.add({goods, serial});
        const QString sql = QStringLiteral("select v.n from %1 join KC_KCDTB t on t.SPBM=v.c0 and t.CHKH=v.c1 "
                                           "where t.KCSL>0 group by v.n having sum(t.KCSL)>1")
                                .arg(ColumnArrays::source(2))
                            + db.dialect().limit(1);
        return db.query(sql, pairs.params()).next();
    }
    // SQLite: 200 serials a statement, each summed by a subquery that seeks
    // the serial's index (no grouping, which sorts); a sum above 1 comes
    // back and is judged rounded to 4 places, as a sum read alone would be.
    // The goods, when one for all the statement's serials, is bound once.
    // ("limit -1" keeps the inner select from being merged into the outer
    // one, which would sum each serial twice: for the filter and the value.)
    bool repeated = false;
    for (size_t from = 0; from < serials.size() && !repeated; from += kSqliteKeysPerRead) {
        const size_t count = std::min(serials.size() - from, kSqliteKeysPerRead);
        const QString& goods = serials[from].first;
        const bool oneGoods = std::all_of(serials.begin() + qsizetype(from) + 1,
                                          serials.begin() + qsizetype(from + count),
                                          [&goods](const auto& s) { return sameText(s.first, goods); });
        QString list;
        db::Params params;
        params.reserve(qsizetype(count * 2));
        if (oneGoods)
            params << goods; // the subquery's value comes before the list's in the text
        for (size_t k = 0; k < count; ++k) {
            if (k > 0)
                list += u',';
            if (oneGoods) {
                list += QStringLiteral("(?)");
                params << serials[from + k].second;
            } else {
                list += QStringLiteral("(?,?)");
                params << serials[from + k].second << serials[from + k].first;
            }
        }
        const QString sql = QStringLiteral("select s from (select (select sum(t.KCSL) from KC_KCDTB t where "
                                           "t.CHKH=v.column1 and t.SPBM=%1 and t.KCSL>0) s from (values %2) v "
                                           "limit -1) where s>1")
                                .arg(oneGoods ? QStringLiteral("?") : QStringLiteral("v.column2"), list);
        db::readRows(db, sql, params, [&repeated](const db::ValueAt& valueAt) {
            repeated = Decimal::fromVariant(valueAt(0)).rounded(4) > Decimal(1);
            return !repeated;
        });
    }
    return repeated;
}

// The columns of a new stock row, in the order newRowCells gives them.
const QStringList& newRowColumns()
{
    static const QStringList columns = {
        QStringLiteral("CKBM"), QStringLiteral("SPBM"), QStringLiteral("YSBM"), QStringLiteral("CHKH"),
        QStringLiteral("YSMC"), QStringLiteral("KCSL"), QStringLiteral("KCJE"), QStringLiteral("SXBM"),
        QStringLiteral("CBJJ"), QStringLiteral("RKRQ"), QStringLiteral("DBRQ"), QStringLiteral("DWBM"),
        QStringLiteral("DWMC")};
    return columns;
}

// A new row as its posting leaves it, in the order of newRowColumns: what a
// created row with the columns' defaults (CBJJ 0, the others NULL) and then
// the write would hold (the cells view `row` and `w`); newRowScales rounds
// its decimals for the arrays, BulkInserter by the columns' scales.
void newRowCells(const LockedRow& row, const RowWrite& w, std::vector<db::CellValue>& out)
{
    using C = db::CellValue;
    const auto optionalText = [](const std::optional<QString>& t) { return t ? C::ofText(*t) : C(); };
    const auto optionalDate = [](const std::optional<QDateTime>& d) { return d ? C::ofDateTime(&*d) : C(); };
    out.assign({C::ofText(row.key.warehouse), C::ofText(row.key.goods), C::ofText(row.key.colour),
                C::ofText(row.key.serial), C::ofText(row.colourName), C::ofDecimal(w.quantity),
                C::ofDecimal(w.amount), optionalText(w.attribute), C::ofDecimal(w.cost.value_or(Decimal(0))),
                optionalDate(w.receiptDate), optionalDate(w.transferDate), optionalText(w.supplierCode),
                optionalText(w.supplierName)});
}

// The scales newRowCells' decimals are rounded to (-1: not a decimal).
std::vector<int> newRowScales(int qtyScale, int amountScale, int costScale)
{
    std::vector<int> scales(size_t(newRowColumns().size()), -1);
    scales[5] = qtyScale;
    scales[6] = amountScale;
    scales[8] = costScale;
    return scales;
}

// Inserts the rows that did not exist with their final values. False on
// PostgreSQL when another station created one of them since they were read
// (nothing of the others counts then: the caller rolls back).
bool insertNewRows(db::Database& db, const std::vector<LockedRow>& rows, const std::vector<RowWrite>& writes,
                   int missing, int qtyScale, int amountScale, int costScale)
{
    std::vector<db::CellValue> cells;
    if (!db.dialect().hasColumnArrays()) {
        db::BulkInserter insert(db, kTable, newRowColumns());
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].exists)
                continue;
            newRowCells(rows[i], writes[i], cells);
            insert.add(cells.data(), qsizetype(cells.size()));
        }
        insert.flush();
        return true;
    }
    const std::vector<int> scales = newRowScales(qtyScale, amountScale, costScale);
    ColumnArrays batch(db, int(scales.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].exists)
            continue;
        newRowCells(rows[i], writes[i], cells);
        batch.add(cells.data(), qsizetype(cells.size()), scales.data());
    }
    const QString sql = QStringLiteral("insert into KC_KCDTB(%1) select v.c0,v.c1,v.c2,v.c3,v.c4,cast(v.c5 as numeric),"
                                       "cast(v.c6 as numeric),v.c7,cast(v.c8 as numeric),cast(v.c9 as timestamp),"
                                       "cast(v.c10 as timestamp),v.c11,v.c12 from %2 order by v.n "
                                       "on conflict(CKBM,SPBM,YSBM,CHKH) do nothing")
                            .arg(newRowColumns().join(u','), batch.foldedSource());
    return db.exec(sql, batch.foldedParams()) == missing;
}

// Writes the final values of the rows that existed: one statement over all
// of them on PostgreSQL, the cached update per row on SQLite (which rounds
// the rows' writes to their columns' scales in place).
void updateExistingRows(db::Database& db, const std::vector<LockedRow>& rows, std::vector<RowWrite>& writes,
                        int qtyScale, int amountScale, int costScale)
{
    if (db.dialect().hasColumnArrays()) {
        const std::vector<int> scales = writeScales(qtyScale, amountScale, costScale);
        const int columns = int(scales.size());
        ColumnArrays batch(db, columns);
        // Each row found where readExistingRows read and locked it (its
        // ctid: one look-up, not a walk of the key's index); a value alike
        // in every row (a flag, the supplier, the date) goes once.
        batch.keepArrays(1);
        WriteCells cells;
        int count = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            if (!rows[i].exists)
                continue;
            writeCells(rows[i], writes[i], cells);
            batch.add(cells.data(), qsizetype(cells.size()), scales.data());
            ++count;
        }
        if (count == 0)
            return;
        static const QString sets = writeSets();
        static const QStringList types{QStringLiteral("tid")};
        const QString sql = QStringLiteral("update KC_KCDTB t set %1 from %2 where t.ctid=v.c0")
                                .arg(sets, batch.foldedSource(types));
        // Its count is checked when it goes, with the posting's next statement.
        db::HeldWrites held(db);
        db.execExpecting(sql, batch.foldedParams(), count, [count](int written) {
            return QStringLiteral("stock rows were not written: %1 of %2").arg(written).arg(count);
        });
        return;
    }
    // SQLite: an update that sets only the columns the movements wrote, one
    // text per set of columns (built once), its values bound by type.
    // Consecutive rows of one warehouse, goods and colour given the same
    // values (a bill of serials, each leaving its row at none) share one
    // update over their serials, up to 200 a statement; any other row is
    // updated alone.
    // (The row and its shape only: a large bill's list stays small, its
    // values are the writes' own, rounded in place.)
    struct Update {
        size_t row;
        int shape; // columns written (a bit per kept column)
    };
    std::vector<Update> updates;
    updates.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].exists)
            continue;
        RowWrite& w = writes[i];
        const bool kept[] = {w.attribute.has_value(),    w.cost.has_value(),         w.receiptDate.has_value(),
                             w.transferDate.has_value(), w.supplierCode.has_value(), w.supplierName.has_value()};
        static_assert(std::size(kept) == std::size(kKeptColumns));
        w.quantity = w.quantity.rounded(qtyScale);
        w.amount = w.amount.rounded(amountScale);
        if (w.cost)
            w.cost = w.cost->rounded(costScale);
        Update u{i, 0};
        for (size_t c = 0; c < std::size(kept); ++c)
            if (kept[c])
                u.shape |= 1 << c;
        updates.push_back(u);
    }
    // Whether two rows' updates set the same values (as bound: a date-time
    // as its stored text, to the second).
    auto sameTime = [](const std::optional<QDateTime>& a, const std::optional<QDateTime>& b) {
        return !a || *a == *b || db::storedDateTimeText(*a) == db::storedDateTimeText(*b);
    };
    auto sameOptionalText = [](const std::optional<QString>& a, const std::optional<QString>& b) {
        return !a || (a->isNull() == b->isNull() && *a == *b);
    };
    auto alike = [&](const Update& a, const Update& b) {
        const StockKey& x = rows[a.row].key;
        const StockKey& y = rows[b.row].key;
        const RowWrite& v = writes[a.row];
        const RowWrite& w = writes[b.row];
        if (a.shape != b.shape || x.warehouse != y.warehouse || x.goods != y.goods || x.colour != y.colour
            || v.quantity != w.quantity || v.amount != w.amount || v.cost.value_or(Decimal()) != w.cost.value_or(Decimal()))
            return false;
        return sameOptionalText(v.attribute, w.attribute) && sameTime(v.receiptDate, w.receiptDate)
               && sameTime(v.transferDate, w.transferDate) && sameOptionalText(v.supplierCode, w.supplierCode)
               && sameOptionalText(v.supplierName, w.supplierName);
    };
    // The update of one row ("... and CHKH=?") for each set of columns.
    static const std::vector<QString> texts = [] {
        std::vector<QString> out;
        for (int shape = 0; shape < 1 << std::size(kKeptColumns); ++shape) {
            QString sets = QStringLiteral("KCSL=?,KCJE=?");
            for (size_t c = 0; c < std::size(kKeptColumns); ++c)
                if (shape & (1 << c))
                    sets += u',' + QLatin1String(kKeptColumns[c].column) + QStringLiteral("=?");
            out.push_back(
                QStringLiteral("update KC_KCDTB set %1 where CKBM=? and SPBM=? and YSBM=? and CHKH=?").arg(sets));
        }
        return out;
    }();
    std::vector<db::CellValue> values;
    for (size_t from = 0; from < updates.size();) {
        const Update& first = updates[from];
        size_t to = from + 1;
        while (to < updates.size() && to - from < kSqliteKeysPerRead && alike(first, updates[to]))
            ++to;
        const StockKey& key = rows[first.row].key;
        const RowWrite& w = writes[first.row];
        values.clear();
        values.push_back(db::CellValue::ofDecimal(w.quantity));
        values.push_back(db::CellValue::ofDecimal(w.amount));
        if (w.attribute)
            values.push_back(db::CellValue::ofText(*w.attribute));
        if (w.cost)
            values.push_back(db::CellValue::ofDecimal(*w.cost));
        if (w.receiptDate)
            values.push_back(db::CellValue::ofDateTime(&*w.receiptDate));
        if (w.transferDate)
            values.push_back(db::CellValue::ofDateTime(&*w.transferDate));
        if (w.supplierCode)
            values.push_back(db::CellValue::ofText(*w.supplierCode));
        if (w.supplierName)
            values.push_back(db::CellValue::ofText(*w.supplierName));
        values.push_back(db::CellValue::ofText(key.warehouse));
        values.push_back(db::CellValue::ofText(key.goods));
        values.push_back(db::CellValue::ofText(key.colour));
        for (size_t u = from; u < to; ++u)
            values.push_back(db::CellValue::ofText(rows[updates[u].row].key.serial));
        const QString& text = texts[size_t(first.shape)];
        QString grouped;
        if (to - from > 1) {
            grouped = text.chopped(2) + QStringLiteral(" in (?");
            for (size_t u = from + 1; u < to; ++u)
                grouped += QStringLiteral(",?");
            grouped += u')';
        }
        const QString& sql = to - from > 1 ? grouped : text;
        if (db.exec(sql, values.data(), qsizetype(values.size())) != int(to - from))
            throw db::DbError(QStringLiteral("stock row %1/%2 was not written").arg(key.warehouse, key.goods), sql);
        from = to;
    }
}

} // namespace

namespace {

// The rows of a posting's movements, each key made once (its serial in the
// normal form) and numbered in key order (that of StockRowId's operator<);
// every movement then refers to its row by number (rowOf, -1 for one that
// takes no part). Colour names for new rows come from the first movement of
// the key.
struct NumberedRows {
    std::vector<LockedRow> rows;
    std::vector<int> rowOf;
};

// A posting's lists: those of the last posting of this thread filled again
// (emptied, their room kept), so that a large bill's rows, writes and keys
// (several megabytes) go into pages already in use rather than fresh ones.
// A posting that runs while another does (none today) takes lists of its own.
struct PostingBuffers {
    NumberedRows numbered;
    std::vector<RowWrite> writes;
    std::vector<char> addsSerial;
    std::vector<int> taking, order;
    std::vector<QString> serials;
    std::string bytes;
    std::vector<std::pair<size_t, size_t>> spans;

    void clear()
    {
        numbered.rows.clear();
        numbered.rowOf.clear();
        writes.clear();
        addsSerial.clear();
        taking.clear();
        order.clear();
        serials.clear();
        bytes.clear();
        spans.clear();
    }
};

// Room for up to 100,000 rows is kept; a larger bill's goes.
void releasePostingBuffers(std::unique_ptr<PostingBuffers>& b)
{
    if (b->numbered.rows.capacity() > 100000)
        b.reset();
    else
        b->clear();
}
using KeptBuffers = ThreadKept<PostingBuffers, releasePostingBuffers>;

void numberRows(const QList<StockMovement>& movements, PostingBuffers& b)
{
    NumberedRows& n = b.numbered;
    n.rowOf.assign(size_t(movements.size()), -1);
    // The movements that take part (their places in `movements`) and their
    // serials in the normal form; the other key columns are read from the
    // movements themselves (no copy of every key: a large bill's keys took
    // more time in fresh memory than in comparing them).
    std::vector<int>& taking = b.taking;
    std::vector<QString>& serials = b.serials;
    taking.reserve(size_t(movements.size()));
    serials.reserve(size_t(movements.size()));
    for (qsizetype i = 0; i < movements.size(); ++i) {
        if (takesPart(movements.at(i))) {
            taking.push_back(int(i));
            // No serial is the empty text (keyText) without normalSerial's copies.
            const QString& serial = movements.at(i).serialNo;
            serials.push_back(serial.isEmpty() ? QString() : normalSerial(serial));
        }
    }
    auto keyOf = [&](size_t k) {
        const StockMovement& m = movements.at(taking[k]);
        return StockKey{keyText(m.warehouse), keyText(m.goodsCode), keyText(m.colourCode), keyText(serials[k])};
    };
    // The movements sorted by key, each key's first movement first; equal
    // keys then sit side by side and become one row. The keys are compared
    // as one text each, their columns joined by NUL (which no stored text
    // holds) and written as big-endian UTF-16 into one buffer: comparing the
    // bytes (memcmp) gives the order of comparing the columns code unit by
    // code unit (StockRowId's operator<), a shorter column first.
    std::vector<int>& order = b.order;
    order.resize(taking.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    const QChar nul(0);
    bool joinable = true;
    for (size_t k = 0; k < taking.size() && joinable; ++k) {
        const StockMovement& m = movements.at(taking[k]);
        joinable = !m.warehouse.contains(nul) && !m.goodsCode.contains(nul) && !m.colourCode.contains(nul)
                   && !serials[k].contains(nul);
    }
    std::string& bytes = b.bytes;
    std::vector<std::pair<size_t, size_t>>& spans = b.spans; // start and length in `bytes`, per key
    if (joinable) {
        spans.reserve(taking.size());
        auto put = [&bytes](const QString& s) {
            const size_t at = bytes.size();
            bytes.resize(at + 2 * size_t(s.size()));
            char* out = bytes.data() + at;
            for (const QChar c : s) {
                *out++ = char(c.unicode() >> 8);
                *out++ = char(c.unicode() & 0xff);
            }
        };
        for (size_t k = 0; k < taking.size(); ++k) {
            const StockMovement& m = movements.at(taking[k]);
            const size_t start = bytes.size();
            put(m.warehouse);
            bytes.append(2, '\0');
            put(m.goodsCode);
            bytes.append(2, '\0');
            put(m.colourCode);
            bytes.append(2, '\0');
            put(serials[k]);
            spans.emplace_back(start, bytes.size() - start);
        }
    }
    // <0, 0, >0 as key a sorts before, with or after key b.
    auto compare = [&](int a, int b) -> int {
        if (joinable) {
            const auto& sa = spans[size_t(a)];
            const auto& sb = spans[size_t(b)];
            return std::string_view(bytes.data() + sa.first, sa.second)
                .compare(std::string_view(bytes.data() + sb.first, sb.second));
        }
        const StockKey ka = keyOf(size_t(a)), kb = keyOf(size_t(b));
        return ka < kb ? -1 : kb < ka ? 1 : 0;
    };
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const int c = compare(a, b);
        return c < 0 || (c == 0 && a < b);
    });
    std::vector<LockedRow>& rows = n.rows;
    rows.reserve(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        const int k = order[i];
        if (i == 0 || compare(order[i - 1], k) != 0) {
            LockedRow row;
            row.key = keyOf(size_t(k));
            row.colourName = keyText(movements.at(taking[size_t(k)]).colourName);
            rows.push_back(std::move(row));
        }
        n.rowOf[size_t(taking[size_t(k)])] = int(rows.size()) - 1;
    }
}

} // namespace

void StockPosting::post(const QList<StockMovement>& movements, const QString& actionText, const RowsRead& rowsRead)
{
    requireStockTransaction(m_db, "StockPosting::post");
    KeptBuffers kept;
    PostingBuffers& buffers = kept.get();
    numberRows(movements, buffers);
    NumberedRows& numbered = buffers.numbered;
    std::vector<LockedRow>& rows = numbered.rows;
    const std::vector<int>& rowOf = numbered.rowOf;
    if (rows.empty())
        return;

    const int qtyScale = columnScale(m_db, QStringLiteral("KCSL"));
    const int amountScale = columnScale(m_db, QStringLiteral("KCJE"));
    const int costScale = columnScale(m_db, QStringLiteral("CBJJ"));

    // The rows that exist are read (and locked) in key order; the missing
    // ones are written once, with their final values, by one insert. On
    // PostgreSQL another station may create one of them meanwhile: then the
    // posting starts again with the missing rows created first (empty, as
    // the locking order wants) and everything written by updates.
    //
    // A savepoint undoes the posting's own writes where something may need
    // them undone after they went: an insert that met another station's row
    // (the posting starts again) and the repeated-serial check, which judges
    // the rows as written. Every other refusal comes before any write, so a
    // posting that creates no row and adds no serial needs none (two
    // statements fewer for the server, its writes in the transaction itself).
    // Starting again, the posting keeps one from the first statement on.
    for (int attempt = 0;; ++attempt) {
        std::optional<db::Transaction> savepoint;
        if (attempt > 0)
            savepoint.emplace(m_db);
        for (LockedRow& row : rows) {
            row.touched = false;
            row.quantity = row.amount = row.cost = Decimal(), row.exists = row.createdHere = false;
        }
        if (attempt > 0)
            createMissingRows(m_db, rows);
        readExistingRows(m_db, rows);
        int missing = 0;
        for (LockedRow& row : rows) {
            if (!row.exists && attempt > 0)
                throw db::DbError(QStringLiteral("stock row vanished while it was locked"));
            if (attempt == 0)
                row.createdHere = !row.exists;
            missing += row.exists ? 0 : 1;
        }
        if (rowsRead)
            rowsRead([&rows, &rowOf](qsizetype i) -> std::optional<Decimal> {
                const int at = i >= 0 && size_t(i) < rowOf.size() ? rowOf[size_t(i)] : -1;
                if (at < 0)
                    return std::nullopt;
                return rows[size_t(at)].cost;
            });

        // The movements in the order given, each seeing what the one before
        // left; a refusal throws before anything is written, except the
        // repeated serial, which is judged on the rows as written (the
        // savepoint undoes them).
        std::vector<RowWrite>& writes = buffers.writes;
        writes.clear();
        writes.resize(rows.size());
        std::vector<char>& addsSerial = buffers.addsSerial; // a movement put the row's serial into stock
        addsSerial.assign(rows.size(), 0);
        for (qsizetype i = 0; i < movements.size(); ++i) {
            const int at = rowOf[size_t(i)];
            if (at < 0)
                continue;
            const StockMovement& m = movements.at(i);
            LockedRow& row = rows[size_t(at)];
            const StockKey& key = row.key;
            RowWrite& w = writes[size_t(at)];
            const bool newRow = row.createdHere && !row.touched;
            const int sign = m.direction == StockDirection::In ? 1 : -1;
            const bool amountOnly = m.move == StockMove::AmountOnly;

            const Decimal before = row.quantity; // normalized for the negative-stock message
            const Decimal quantity = amountOnly ? row.quantity : (row.quantity + sign * m.quantity).rounded(qtyScale);
            const Decimal amount = (row.amount + sign * m.amount).rounded(amountScale);

            if (!amountOnly)
                w.attribute = keyText(m.attribute);
            if (!amountOnly && m.checkRepeatSerial && !key.serial.isEmpty() && sign * m.quantity > Decimal(0))
                addsSerial[size_t(at)] = 1;
            if (quantity > Decimal(0)) {
                // A cost the column cannot hold refuses the posting; it is never stored as 0.
                const Decimal cost =
                    Decimal::divide(amount, quantity, m_rules.priceDecimals).rounded(m_rules.priceDecimals);
                if (mayExceedRange(cost) && exceedsRange(cost))
                    throw PostingRefused(costRangeMessage(cost));
                w.cost = cost;
            }
            if (!amountOnly && m.checkNegativeStock && !m_rules.allowNegativeStock && quantity < Decimal(0))
                throw StockRefused(StockRefused::Reason::NegativeStock,
                                   negativeStockMessage(actionText, m.warehouseSide, before.normalized()));

            w.quantity = quantity;
            w.amount = amount;
            const StockStamps& st = m.stamps;
            if (st.receiptDate && (!st.receiptDateOnNewRowOnly || newRow))
                w.receiptDate = *st.receiptDate;
            if (st.transferDate)
                w.transferDate = *st.transferDate;
            if (st.supplierCode)
                w.supplierCode = keyText(*st.supplierCode);
            if (st.supplierName)
                w.supplierName = keyText(*st.supplierName);
            row.quantity = quantity;
            row.amount = amount;
            row.touched = true;
        }

        const bool checksSerials =
            !m_rules.allowRepeatSerial && std::find(addsSerial.begin(), addsSerial.end(), 1) != addsSerial.end();
        if (!savepoint && (missing > 0 || checksSerials))
            savepoint.emplace(m_db);
        if (missing > 0 && !insertNewRows(m_db, rows, writes, missing, qtyScale, amountScale, costScale)) {
            if (attempt > 0)
                throw db::DbError(QStringLiteral("stock rows could not be created"));
            continue; // another station created one meanwhile: rolled back, and again
        }
        updateExistingRows(m_db, rows, writes, qtyScale, amountScale, costScale);
        std::vector<std::pair<QString, QString>> addedSerials; // goods, serial
        if (!m_rules.allowRepeatSerial)
            for (size_t i = 0; i < rows.size(); ++i)
                if (addsSerial[i])
                    addedSerials.emplace_back(rows[i].key.goods, rows[i].key.serial);
        if (!m_rules.allowRepeatSerial && repeatsSerial(m_db, addedSerials))
            throw StockRefused(StockRefused::Reason::RepeatSerial, repeatSerialMessage());
        if (savepoint)
            savepoint->commit();
        return;
    }
}

QList<StockLineInput> stockLinesFromRecordSet(const RecordSet& lines)
{
    QList<StockLineInput> out;
    out.reserve(lines.rowCount());
    for (int i = 0; i < lines.rowCount(); ++i) {
        const RecordRow r = lines.row(i);
        StockLineInput l;
        l.goodsCode = r.text(QStringLiteral("SPBM"));
        l.colourCode = r.text(QStringLiteral("YSBM"));
        l.colourName = r.text(QStringLiteral("YSMC"));
        l.attribute = r.text(QStringLiteral("SXBM"));
        l.quantity = r.decimal(QStringLiteral("SL"));
        l.cost = r.decimal(QStringLiteral("XSCB"));
        out << l;
    }
    return out;
}

void postStockFromLines(db::Database& db, const StockRules& rules, const QString& warehouse,
                        const QString& actionText, const QList<StockLineInput>& lines, StockLinesMode mode)
{
    requireStockTransaction(db, "postStockFromLines");
    const QString serialSql = QStringLiteral("select CHKH from KC_KCDTB where CKBM=? and SPBM=? and YSBM=? order by CHKH") +
                              db.dialect().limit(1);
    QList<StockMovement> movements;
    for (const StockLineInput& l : lines) {
        StockMovement m;
        m.warehouse = warehouse;
        m.goodsCode = l.goodsCode;
        m.colourCode = keyText(l.colourCode);
        m.colourName = l.colourName;
        m.attribute = l.attribute;
        m.quantity = l.quantity;
        m.amount = l.cost;
        m.direction = mode == StockLinesMode::TakeOut ? StockDirection::Out : StockDirection::In;
        // These lines carry no serial, so a repeat can never be theirs.
        m.checkRepeatSerial = false;
        if (!m.goodsCode.isEmpty() && !m.isFeeGoods()) {
            const QVariant serial = db.scalar(serialSql, {keyText(warehouse), m.goodsCode, m.colourCode});
            m.serialNo = serial.isNull() ? QStringLiteral("") : serial.toString();
        }
        movements << m;
    }
    StockPosting(db, rules).post(movements, actionText);
}

void postStockFromLines(db::Database& db, const StockRules& rules, const QString& warehouse,
                        const QString& actionText, const RecordSet& lines, StockLinesMode mode)
{
    postStockFromLines(db, rules, warehouse, actionText, stockLinesFromRecordSet(lines), mode);
}

} // namespace lc
