#include "core/StockPosting.h"

#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/Rounding.h"
#include "core/SerialNumbers.h"
#include "core/db/Database.h"
#include "core/db/Transaction.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>
#include <map>
#include <set>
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

db::Params keyParams(const StockKey& k)
{
    return {k.warehouse, k.goods, k.colour, k.serial};
}

bool takesPart(const StockMovement& m)
{
    return !m.goodsCode.isEmpty() && !m.isFeeGoods();
}

int columnScale(db::Database& db, const QString& column)
{
    const auto info = db.column(kTable, column);
    return info && info->scale >= 0 ? info->scale : 4;
}

void requireTransaction(db::Database& db, const char* who)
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
    return std::tie(a.warehouse, a.goods, a.colour, a.serial) < std::tie(b.warehouse, b.goods, b.colour, b.serial);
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

// What a row's write binds, in the order of writeSets: KCSL, KCJE, then a
// flag and a value for each kept column.
db::Params writeValues(const db::Database& db, const RowWrite& w, int qtyScale, int amountScale, int costScale)
{
    db::Params out{db.bindable(QVariant::fromValue(w.quantity), qtyScale),
                   db.bindable(QVariant::fromValue(w.amount), amountScale)};
    auto kept = [&](bool has, const QVariant& v, int scale = -1) {
        out << has << (has ? db.bindable(v, scale) : QVariant());
    };
    kept(w.attribute.has_value(), w.attribute.value_or(QString()));
    kept(w.cost.has_value(), QVariant::fromValue(w.cost.value_or(Decimal())), costScale);
    kept(w.receiptDate.has_value(), w.receiptDate.value_or(QDateTime()));
    kept(w.transferDate.has_value(), w.transferDate.value_or(QDateTime()));
    kept(w.supplierCode.has_value(), w.supplierCode.value_or(QString()));
    kept(w.supplierName.has_value(), w.supplierName.value_or(QString()));
    return out;
}

// Element i of a batch row (PostgreSQL), as text or through the cast.
QString element(int i, const char* cast = nullptr)
{
    const QString e = QStringLiteral("(v->>%1)").arg(i);
    return cast ? QStringLiteral("cast(%1 as %2)").arg(e, QLatin1String(cast)) : e;
}

// The SET list of the write. SQLite binds writeValues in order; a
// PostgreSQL batch row holds the key in elements 0-3 and writeValues after.
QString writeSets(bool postgres)
{
    auto value = [postgres](int i, const char* cast) { return postgres ? element(i, cast) : QStringLiteral("?"); };
    QStringList sets{QStringLiteral("KCSL=") + value(4, "numeric"), QStringLiteral("KCJE=") + value(5, "numeric")};
    int flag = 6;
    for (const auto& c : kKeptColumns) {
        const QString f = postgres ? QStringLiteral("cast(v->>%1 as boolean)").arg(flag) : QStringLiteral("?");
        sets << QStringLiteral("%1=case when %2 then %3 else %4%1 end")
                    .arg(QLatin1String(c.column), f, value(flag + 1, c.cast),
                         postgres ? QStringLiteral("t.") : QString());
        flag += 2;
    }
    return sets.join(u',');
}

// PostgreSQL: the rows of one posting travel as one JSON array of arrays
// (key columns first) and each step is one statement over all of them, in
// key order: as many round trips for ten thousand lines as for one.
class RowBatch {
public:
    explicit RowBatch(const db::Database& db) : m_db(db) {}
    void add(const StockKey& key, const db::Params& bound = {})
    {
        QJsonArray row{checked(key.warehouse), checked(key.goods), checked(key.colour), checked(key.serial)};
        for (const QVariant& v : bound)
            row.append(jsonOf(v));
        m_rows.append(row);
    }
    QString json() const { return QString::fromUtf8(QJsonDocument(m_rows).toJson(QJsonDocument::Compact)); }
    QString checked(const QString& text) const { return m_db.bindable(text).toString(); }

private:
    // A value as bound (see Database::bindable), as JSON.
    static QJsonValue jsonOf(const QVariant& b)
    {
        if (!b.isValid() || b.isNull())
            return QJsonValue(QJsonValue::Null);
        if (b.metaType().id() == QMetaType::Bool)
            return QJsonValue(b.toBool());
        return QJsonValue(b.toString());
    }
    const db::Database& m_db;
    QJsonArray m_rows;
};

const QString kKeyMatch = QStringLiteral("t.CKBM=(v->>0) and t.SPBM=(v->>1) and t.YSBM=(v->>2) and t.CHKH=(v->>3)");
const QString kBatchSource = QStringLiteral("json_array_elements(cast(? as json)) with ordinality as j(v,n)");

} // namespace

namespace {

// PostgreSQL: one statement creates the missing rows (in key order; it
// returns the keys it created), one locks and reads them all in key order.
void lockRowsInOneStatement(db::Database& db, LockedStockRows& rows, const std::map<StockKey, QString>& colourNames)
{
    std::vector<LockedStockRows::iterator> ordered;
    ordered.reserve(rows.size());
    {
        RowBatch batch(db);
        for (auto it = rows.begin(); it != rows.end(); ++it) {
            batch.add(it->first, {batch.checked(colourNames.at(it->first))});
            ordered.push_back(it);
        }
        const QString sql =
            QStringLiteral("insert into KC_KCDTB(CKBM,SPBM,YSBM,CHKH,YSMC,KCSL,KCJE) "
                           "select (v->>0),(v->>1),(v->>2),(v->>3),(v->>4),0,0 from %1 order by j.n "
                           "on conflict(CKBM,SPBM,YSBM,CHKH) do nothing returning CKBM,SPBM,YSBM,CHKH")
                .arg(kBatchSource);
        db::Query q = db.query(sql, {batch.json()});
        while (q.next()) {
            auto it = rows.find(StockKey{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                         q.value(3).toString()});
            if (it != rows.end())
                it->second.createdHere = true;
        }
    }
    RowBatch batch(db);
    for (const auto& it : ordered)
        batch.add(it->first);
    const QString sql =
        QStringLiteral("select j.n-1,t.KCSL,t.KCJE,t.CBJJ from %1 join KC_KCDTB t on %2 order by j.n for update of t")
                            .arg(kBatchSource, kKeyMatch);
    db::Query q = db.query(sql, {batch.json()});
    std::size_t found = 0;
    while (q.next()) {
        const qint64 i = q.value(0).toLongLong();
        if (i < 0 || std::size_t(i) >= ordered.size())
            continue;
        LockedStockRow& row = ordered[std::size_t(i)]->second;
        row.quantity = Decimal::fromVariant(q.value(1));
        row.amount = Decimal::fromVariant(q.value(2));
        row.cost = q.value(3).isNull() ? Decimal() : Decimal::fromVariant(q.value(3));
        ++found;
    }
    if (found != ordered.size())
        throw db::DbError(QStringLiteral("stock row vanished while it was locked"), sql);
}

// SQLite runs in-process and its write transaction (begin immediate)
// already holds the database: a cached read per row, and an insert for a
// row that is missing.
void lockRowsOneByOne(db::Database& db, LockedStockRows& rows, const std::map<StockKey, QString>& colourNames)
{
    const QString readSql = QStringLiteral("select KCSL,KCJE,CBJJ from KC_KCDTB where CKBM=? and SPBM=? and YSBM=? and CHKH=?");
    const QString createSql =
        QStringLiteral("insert into KC_KCDTB(CKBM,SPBM,YSBM,CHKH,YSMC,KCSL,KCJE) values(?,?,?,?,?,0,0)");
    for (auto& [key, row] : rows) {
        {
            db::Query q = db.query(readSql, keyParams(key));
            if (q.next()) {
                row.quantity = Decimal::fromVariant(q.value(0));
                row.amount = Decimal::fromVariant(q.value(1));
                row.cost = q.value(2).isNull() ? Decimal() : Decimal::fromVariant(q.value(2));
                continue;
            }
        }
        db.exec(createSql, keyParams(key) << colourNames.at(key));
        row.createdHere = true;
    }
}

// Whether any of the serials (goods, serial) is now in stock more than once
// across all warehouses and colours of its goods. Run on the rows as this
// posting left them, so the order of its movements does not matter (a
// transfer's un-approval puts the serial back into the sending warehouse
// before it leaves the receiving one).
bool repeatsSerial(db::Database& db, const std::set<std::pair<QString, QString>>& serials)
{
    if (serials.empty())
        return false;
    if (db.kind() == db::DbKind::PostgreSQL) {
        QJsonArray pairs;
        for (const auto& [goods, serial] : serials)
            pairs.append(QJsonArray{goods, serial});
        const QString sql = QStringLiteral("select j.n from %1 join KC_KCDTB t on t.SPBM=(v->>0) and t.CHKH=(v->>1) "
                                           "where t.KCSL>0 group by j.n having sum(t.KCSL)>1")
                                .arg(kBatchSource)
                            + db.dialect().limit(1);
        return db.query(sql, {QString::fromUtf8(QJsonDocument(pairs).toJson(QJsonDocument::Compact))}).next();
    }
    const QString sql = QStringLiteral("select sum(KCSL) from KC_KCDTB where SPBM=? and CHKH=? and KCSL>0");
    for (const auto& [goods, serial] : serials) {
        const QVariant inStock = db.scalar(sql, {goods, serial});
        if (!inStock.isNull() && Decimal::fromVariant(inStock).rounded(4) > Decimal(1))
            return true;
    }
    return false;
}

} // namespace

void StockPosting::lock(const QList<StockMovement>& movements, LockedStockRows& rows)
{
    requireTransaction(m_db, "StockPosting::lock");
    // The rows not locked yet, in key order: created when missing and locked
    // before any is changed. Colour names for new rows come from the first
    // movement of the key.
    LockedStockRows missing;
    std::map<StockKey, QString> colourNames;
    for (const StockMovement& m : movements) {
        if (!takesPart(m))
            continue;
        const StockKey key = StockRowId::of(m);
        if (rows.count(key) == 0 && missing.emplace(key, LockedStockRow{}).second)
            colourNames.emplace(key, keyText(m.colourName));
    }
    if (missing.empty())
        return;
    if (m_db.kind() == db::DbKind::PostgreSQL)
        lockRowsInOneStatement(m_db, missing, colourNames);
    else
        lockRowsOneByOne(m_db, missing, colourNames);
    rows.merge(missing);
}

void StockPosting::post(const QList<StockMovement>& movements, const QString& actionText, LockedStockRows* locked)
{
    requireTransaction(m_db, "StockPosting::post");
    if (std::none_of(movements.begin(), movements.end(), takesPart))
        return;

    db::Transaction savepoint(m_db);
    LockedStockRows own;
    LockedStockRows& rows = locked ? *locked : own;
    lock(movements, rows);
    std::set<StockKey> touched;

    const int qtyScale = columnScale(m_db, QStringLiteral("KCSL"));
    const int amountScale = columnScale(m_db, QStringLiteral("KCJE"));
    const int costScale = columnScale(m_db, QStringLiteral("CBJJ"));

    // The movements in the order given, each seeing what the one before
    // left; a refusal throws before anything is written, except the repeated
    // serial, which is judged on the rows as written (the savepoint undoes
    // them).
    std::map<StockKey, RowWrite> writes;
    std::set<std::pair<QString, QString>> addedSerials; // goods, serial
    for (const StockMovement& m : movements) {
        if (!takesPart(m))
            continue;
        const StockKey key = StockRowId::of(m);
        LockedStockRow& row = rows.at(key);
        RowWrite& w = writes[key];
        const bool newRow = row.createdHere && touched.count(key) == 0;
        const int sign = m.direction == StockDirection::In ? 1 : -1;
        const bool amountOnly = m.move == StockMove::AmountOnly;

        const Decimal before = row.quantity.normalized();
        const Decimal quantity = amountOnly ? row.quantity : (row.quantity + sign * m.quantity).rounded(qtyScale);
        const Decimal amount = (row.amount + sign * m.amount).rounded(amountScale);

        if (!amountOnly)
            w.attribute = keyText(m.attribute);
        if (!amountOnly && m.checkRepeatSerial && !key.serial.isEmpty() && sign * m.quantity > Decimal(0))
            addedSerials.insert({key.goods, key.serial});
        if (quantity > Decimal(0)) {
            // A cost the column cannot hold refuses the posting; it is never stored as 0.
            const Decimal cost = Decimal::divide(amount, quantity, m_rules.priceDecimals).rounded(m_rules.priceDecimals);
            if (exceedsRange(cost))
                throw PostingRefused(costRangeMessage(cost));
            w.cost = cost;
        }
        if (!amountOnly && m.checkNegativeStock && !m_rules.allowNegativeStock && quantity < Decimal(0))
            throw StockRefused(StockRefused::Reason::NegativeStock,
                               negativeStockMessage(actionText, m.warehouseSide, before));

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
        if (w.cost)
            row.cost = *w.cost;
        touched.insert(key);
    }

    // Each row gets its final values: one statement over all rows on
    // PostgreSQL, the cached update per row on SQLite.
    if (m_db.kind() == db::DbKind::PostgreSQL) {
        RowBatch batch(m_db);
        for (const auto& [key, w] : writes)
            batch.add(key, writeValues(m_db, w, qtyScale, amountScale, costScale));
        const QString sql = QStringLiteral("update KC_KCDTB t set %1 from %2 where %3")
                                .arg(writeSets(true), kBatchSource, kKeyMatch);
        const int written = m_db.exec(sql, {batch.json()});
        if (written != int(writes.size()))
            throw db::DbError(QStringLiteral("stock rows were not written: %1 of %2").arg(written).arg(writes.size()),
                              sql);
    } else {
        const QString sql = QStringLiteral("update KC_KCDTB set %1 where CKBM=? and SPBM=? and YSBM=? and CHKH=?")
                                .arg(writeSets(false));
        for (const auto& [key, w] : writes) {
            if (m_db.exec(sql, writeValues(m_db, w, qtyScale, amountScale, costScale) + keyParams(key)) != 1)
                throw db::DbError(QStringLiteral("stock row %1/%2 was not written").arg(key.warehouse, key.goods), sql);
        }
    }
    if (!m_rules.allowRepeatSerial && repeatsSerial(m_db, addedSerials))
        throw StockRefused(StockRefused::Reason::RepeatSerial, repeatSerialMessage());
    savepoint.commit();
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
    requireTransaction(db, "postStockFromLines");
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
