#include "engines/StockPosting.h"

#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/Rounding.h"
#include "core/ThreadKept.h"
#include "core/db/Database.h"
#include "core/db/KeyedRows.h"
#include "core/db/Transaction.h"
#include "engines/SerialNumbers.h"

#include <QHash>

#include <algorithm>
#include <array>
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

// The stock table by its key: each step of a posting over all its rows at
// once, in the form the engine takes best (db::KeyedRows).
const QStringList& stockKeyColumns()
{
    static const QStringList columns = {QStringLiteral("CKBM"), QStringLiteral("SPBM"), QStringLiteral("YSBM"),
                                        QStringLiteral("CHKH")};
    return columns;
}

db::KeyedRows stockTable(db::Database& db)
{
    return db::KeyedRows(db, kTable, stockKeyColumns());
}

// Column c of a key, in the order of stockKeyColumns.
const QString& keyPart(const StockKey& k, int c)
{
    switch (c) {
    case 0:
        return k.warehouse;
    case 1:
        return k.goods;
    case 2:
        return k.colour;
    default:
        return k.serial;
    }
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

} // namespace

void readStockRows(db::Database& db, const QList<StockRowId>& keys, const QString& columns,
                   const std::function<void(qsizetype, const QVariantList&)>& row)
{
    if (keys.isEmpty())
        return;
    const QStringList names = columns.split(u',');
    QVariantList values(names.size());
    stockTable(db).read(
        keys.size(), [&keys](qsizetype k, int c) -> const QString& { return keyPart(keys.at(k), c); }, names,
        db::KeyedRows::Lock::None, [&](const db::KeyedRow& r) {
            for (qsizetype c = 0; c < names.size(); ++c)
                values[c] = r.value(int(c));
            row(r.key(), values);
        });
}

namespace {

// Creates the missing rows of `rows` (in key order) with no stock, marking
// those it created. Run only after an insert met a row another station
// created meanwhile, where the engine lets another station write.
void createMissingRows(db::Database& db, std::vector<LockedRow>& rows)
{
    static const QStringList columns = stockKeyColumns()
                                       + QStringList{QStringLiteral("YSMC"), QStringLiteral("KCSL"), QStringLiteral("KCJE")};
    static const Decimal none(0);
    stockTable(db).insert(
        qsizetype(rows.size()), columns, {},
        [&rows](qsizetype r, db::CellValue* cells) {
            const LockedRow& row = rows[size_t(r)];
            for (int c = 0; c < 4; ++c)
                cells[c] = db::CellValue::ofText(keyPart(row.key, c));
            cells[4] = db::CellValue::ofText(row.colourName);
            cells[5] = cells[6] = db::CellValue::ofDecimal(none);
        },
        [&rows](const QStringList& k) {
            const StockKey key{k.value(0), k.value(1), k.value(2), k.value(3)};
            const auto it = std::lower_bound(rows.begin(), rows.end(), key,
                                             [](const LockedRow& row, const StockKey& x) { return row.key < x; });
            if (it != rows.end() && it->key == key)
                it->createdHere = true;
        });
}

// Keeps where a row read lies (KeyedRow::place); a place too long keeps
// none, and the row's write then fails.
void keepPlace(LockedRow& row, QByteArrayView place)
{
    const bool fits = place.size() <= qsizetype(row.place.size());
    row.placeLength = fits ? quint8(place.size()) : 0;
    if (fits)
        std::copy(place.begin(), place.end(), row.place.begin());
}

// Reads the rows of `rows` that exist (exists, quantity, amount, cost),
// locking them in key order where the engine locks rows.
void readExistingRows(db::Database& db, std::vector<LockedRow>& rows)
{
    static const QStringList columns = {QStringLiteral("KCSL"), QStringLiteral("KCJE"), QStringLiteral("CBJJ")};
    stockTable(db).read(
        qsizetype(rows.size()), [&rows](qsizetype k, int c) -> const QString& { return keyPart(rows[size_t(k)].key, c); },
        columns, db::KeyedRows::Lock::Rows, [&rows](const db::KeyedRow& r) {
            LockedRow& row = rows[size_t(r.key())];
            row.quantity = r.decimal(0);
            row.amount = r.decimal(1);
            row.cost = r.decimal(2);
            keepPlace(row, r.place());
            row.exists = true;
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
    static const QStringList pair = {QStringLiteral("SPBM"), QStringLiteral("CHKH")};
    return stockTable(db).anyPositiveSumAbove(
        pair, qsizetype(serials.size()),
        [&serials](qsizetype k, int c) -> const QString& {
            return c == 0 ? serials[size_t(k)].first : serials[size_t(k)].second;
        },
        QStringLiteral("KCSL"), Decimal(1), 4);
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
// the write would hold (the cells view `row` and `w`).
void newRowCells(const LockedRow& row, const RowWrite& w, db::CellValue* out)
{
    using C = db::CellValue;
    const auto optionalText = [](const std::optional<QString>& t) { return t ? C::ofText(*t) : C(); };
    const auto optionalDate = [](const std::optional<QDateTime>& d) { return d ? C::ofDateTime(&*d) : C(); };
    static const Decimal noCost(0);
    const C cells[] = {C::ofText(row.key.warehouse), C::ofText(row.key.goods), C::ofText(row.key.colour),
                       C::ofText(row.key.serial), C::ofText(row.colourName), C::ofDecimal(w.quantity),
                       C::ofDecimal(w.amount), optionalText(w.attribute), C::ofDecimal(w.cost ? *w.cost : noCost),
                       optionalDate(w.receiptDate), optionalDate(w.transferDate), optionalText(w.supplierCode),
                       optionalText(w.supplierName)};
    std::copy(std::begin(cells), std::end(cells), out);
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

// The rows of `rows` that exist (or not), by their places in it.
std::vector<size_t> rowsThatExist(const std::vector<LockedRow>& rows, bool exist)
{
    std::vector<size_t> out;
    out.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].exists == exist)
            out.push_back(i);
    return out;
}

// Inserts the rows that did not exist with their final values. False when
// another station created one of them since they were read (nothing of the
// others counts then: the caller rolls back).
bool insertNewRows(db::Database& db, const std::vector<LockedRow>& rows, const std::vector<RowWrite>& writes,
                   int missing, int qtyScale, int amountScale, int costScale)
{
    const std::vector<size_t> created = rowsThatExist(rows, false);
    const int inserted = stockTable(db).insert(qsizetype(created.size()), newRowColumns(),
                                               newRowScales(qtyScale, amountScale, costScale),
                                               [&](qsizetype r, db::CellValue* cells) {
                                                   const size_t i = created[size_t(r)];
                                                   newRowCells(rows[i], writes[i], cells);
                                               });
    return inserted == missing;
}

// The optional columns of the update a row's write sets (bit i: the
// update's optional column i, in updateExistingRows' order).
quint32 keptColumns(const RowWrite& w)
{
    return quint32(w.attribute.has_value()) | quint32(w.cost.has_value()) << 1 | quint32(w.receiptDate.has_value()) << 2
           | quint32(w.transferDate.has_value()) << 3 | quint32(w.supplierCode.has_value()) << 4
           | quint32(w.supplierName.has_value()) << 5;
}

// Writes the final values of the rows that existed, each found where the
// read left it locked: KCSL and KCJE always, the other columns where a
// movement wrote them. Every row must be written (checked with the
// posting's next statement where the engine holds writes).
void updateExistingRows(db::Database& db, const std::vector<LockedRow>& rows, const std::vector<RowWrite>& writes,
                        int qtyScale, int amountScale, int costScale)
{
    const std::vector<size_t> existing = rowsThatExist(rows, true);
    if (existing.empty())
        return;
    db::KeyedRows::Update u;
    u.columns = {QStringLiteral("KCSL"), QStringLiteral("KCJE")};
    u.optional = {QStringLiteral("SXBM"), QStringLiteral("CBJJ"), QStringLiteral("RKRQ"),
                  QStringLiteral("DBRQ"), QStringLiteral("DWBM"), QStringLiteral("DWMC")};
    u.scales = {qtyScale, amountScale, -1, costScale, -1, -1, -1, -1};
    u.maskAt = [&](qsizetype r) { return keptColumns(writes[existing[size_t(r)]]); };
    stockTable(db).update(
        qsizetype(existing.size()),
        [&](qsizetype r, int c) -> const QString& { return keyPart(rows[existing[size_t(r)]].key, c); },
        [&](qsizetype r) {
            const LockedRow& row = rows[existing[size_t(r)]];
            return QByteArrayView(row.place.data(), row.placeLength);
        },
        u,
        [&](qsizetype r, db::CellValue* cells, quint32& mask) {
            using C = db::CellValue;
            const RowWrite& w = writes[existing[size_t(r)]];
            cells[0] = C::ofDecimal(w.quantity);
            cells[1] = C::ofDecimal(w.amount);
            cells[2] = w.attribute ? C::ofText(*w.attribute) : C();
            cells[3] = w.cost ? C::ofDecimal(*w.cost) : C();
            cells[4] = w.receiptDate ? C::ofDateTime(&*w.receiptDate) : C();
            cells[5] = w.transferDate ? C::ofDateTime(&*w.transferDate) : C();
            cells[6] = w.supplierCode ? C::ofText(*w.supplierCode) : C();
            cells[7] = w.supplierName ? C::ofText(*w.supplierName) : C();
            mask |= keptColumns(w);
        },
        db::KeyedRows::Found::All);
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
    // A key column holding NUL (none stored does) leaves the keys compared
    // column by column.
    bool joinable = true;
    std::string& bytes = b.bytes;
    std::vector<std::pair<size_t, size_t>>& spans = b.spans; // start and length in `bytes`, per key
    {
        spans.reserve(taking.size());
        bool nul = false;
        auto put = [&bytes, &nul](const QString& s) {
            const size_t at = bytes.size();
            bytes.resize(at + 2 * size_t(s.size()));
            char* out = bytes.data() + at;
            for (const QChar c : s) {
                nul |= c.unicode() == 0;
                *out++ = char(c.unicode() >> 8);
                *out++ = char(c.unicode() & 0xff);
            }
        };
        for (size_t k = 0; k < taking.size() && !nul; ++k) {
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
        joinable = !nul;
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

void refuseControlSerials(const QList<StockMovement>& movements)
{
    for (const StockMovement& m : movements)
        if (!m.serialNo.isEmpty() && serialHasControl(m.serialNo))
            throw PostingRefused(serialControlRefusal());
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
