#include "core/StockPosting.h"

#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/Rounding.h"
#include "core/db/Database.h"
#include "core/db/Transaction.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <map>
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

struct StockKey {
    QString warehouse, goods, colour, serial;
    friend bool operator<(const StockKey& a, const StockKey& b)
    {
        return std::tie(a.warehouse, a.goods, a.colour, a.serial) < std::tie(b.warehouse, b.goods, b.colour, b.serial);
    }
};

StockKey keyOf(const StockMovement& m)
{
    return {keyText(m.warehouse), keyText(m.goodsCode), keyText(m.colourCode), keyText(m.serialNo)};
}

// A locked stock row as this posting sees it.
struct LockedRow {
    Decimal quantity; // KCSL
    Decimal amount;   // KCJE
    bool createdHere = false;
    bool touched = false;
};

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

// The rows of one posting travel to the database as one JSON array of
// arrays (key columns first) and each step is one statement over all of
// them, in key order: as many round trips for ten thousand lines as for one.
class RowBatch {
public:
    explicit RowBatch(db::Database& db) : m_db(db) {}
    void add(const StockKey& key, QJsonArray&& extra)
    {
        QJsonArray row{checked(key.warehouse), checked(key.goods), checked(key.colour), checked(key.serial)};
        for (const QJsonValue& v : extra)
            row.append(v);
        m_rows.append(row);
    }
    QString json() const { return QString::fromUtf8(QJsonDocument(m_rows).toJson(QJsonDocument::Compact)); }
    // A value as the layer would bind it, as JSON.
    QJsonValue value(const QVariant& v, int scale = -1) const
    {
        const QVariant b = m_db.bindable(v, scale);
        if (!b.isValid() || b.isNull())
            return QJsonValue(QJsonValue::Null);
        switch (b.metaType().id()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
            return QJsonValue(b.toLongLong());
        case QMetaType::Double:
            return QJsonValue(b.toDouble());
        default:
            return QJsonValue(b.toString());
        }
    }
    QString checked(const QString& text) const { return m_db.bindable(text).toString(); }

private:
    db::Database& m_db;
    QJsonArray m_rows;
};

// Element i of a batch row as SQL: text, or through the cast.
QString element(bool postgres, int i, const char* cast = nullptr)
{
    const QString e = postgres ? QStringLiteral("(v->>%1)").arg(i) : QStringLiteral("json_extract(j.value,'$[%1]')").arg(i);
    return cast && postgres ? QStringLiteral("cast(%1 as %2)").arg(e, QLatin1String(cast)) : e;
}

QString keyMatch(bool postgres)
{
    return QStringLiteral("t.CKBM=%1 and t.SPBM=%2 and t.YSBM=%3 and t.CHKH=%4")
        .arg(element(postgres, 0), element(postgres, 1), element(postgres, 2), element(postgres, 3));
}

QString batchSource(bool postgres)
{
    return postgres ? QStringLiteral("json_array_elements(cast(? as json)) with ordinality as j(v,n)")
                    : QStringLiteral("json_each(?) j");
}

QString batchOrder(bool postgres)
{
    return postgres ? QStringLiteral("j.n") : QStringLiteral("j.key");
}

} // namespace

void StockPosting::post(const QList<StockMovement>& movements, const QString& actionText)
{
    requireTransaction(m_db, "StockPosting::post");

    // The rows this posting touches, in key order: created when missing and
    // locked before any is changed. Colour names for new rows come from the
    // first movement of the key.
    std::map<StockKey, LockedRow> rows;
    std::map<StockKey, QString> colourNames;
    for (const StockMovement& m : movements) {
        if (takesPart(m)) {
            rows.emplace(keyOf(m), LockedRow{});
            colourNames.emplace(keyOf(m), keyText(m.colourName));
        }
    }
    if (rows.empty())
        return;

    db::Transaction savepoint(m_db);
    const bool postgres = m_db.kind() == db::DbKind::PostgreSQL;
    std::vector<std::map<StockKey, LockedRow>::iterator> ordered;
    ordered.reserve(rows.size());

    // 1. Missing rows are created, in key order; the statement returns the
    // keys it created.
    {
        RowBatch batch(m_db);
        for (auto it = rows.begin(); it != rows.end(); ++it) {
            batch.add(it->first, QJsonArray{batch.checked(colourNames.at(it->first))});
            ordered.push_back(it);
        }
        const QString sql =
            QStringLiteral("insert into KC_KCDTB(CKBM,SPBM,YSBM,CHKH,YSMC,KCSL,KCJE) select %1,%2,%3,%4,%5,0,0 from %6 "
                           "where 1=1 order by %7 on conflict(CKBM,SPBM,YSBM,CHKH) do nothing "
                           "returning CKBM,SPBM,YSBM,CHKH")
                .arg(element(postgres, 0), element(postgres, 1), element(postgres, 2), element(postgres, 3),
                     element(postgres, 4), batchSource(postgres), batchOrder(postgres));
        db::Query q = m_db.query(sql, {batch.json()});
        while (q.next()) {
            auto it = rows.find(StockKey{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                         q.value(3).toString()});
            if (it != rows.end())
                it->second.createdHere = true;
        }
    }

    // 2. Every row is locked (in key order) and read.
    {
        RowBatch batch(m_db);
        for (const auto& it : ordered)
            batch.add(it->first, {});
        const QString sql = postgres ? QStringLiteral("select j.n-1,t.KCSL,t.KCJE from %1 join KC_KCDTB t on %2 "
                                                      "order by j.n for update of t")
                                           .arg(batchSource(true), keyMatch(true))
                                     : QStringLiteral("select j.key,t.KCSL,t.KCJE from %1 cross join KC_KCDTB t on %2")
                                           .arg(batchSource(false), keyMatch(false));
        db::Query q = m_db.query(sql, {batch.json()});
        std::size_t found = 0;
        while (q.next()) {
            const qint64 i = q.value(0).toLongLong();
            if (i < 0 || std::size_t(i) >= ordered.size())
                continue;
            LockedRow& row = ordered[std::size_t(i)]->second;
            row.quantity = Decimal::fromVariant(q.value(1));
            row.amount = Decimal::fromVariant(q.value(2));
            ++found;
        }
        if (found != ordered.size())
            throw db::DbError(QStringLiteral("stock row vanished while it was locked"), sql);
    }

    const int qtyScale = columnScale(m_db, QStringLiteral("KCSL"));
    const int amountScale = columnScale(m_db, QStringLiteral("KCJE"));
    const int costScale = columnScale(m_db, QStringLiteral("CBJJ"));

    // 3. The movements in the order given, each seeing what the one before
    // left; a refusal throws before anything is written.
    std::map<StockKey, RowWrite> writes;
    for (const StockMovement& m : movements) {
        if (!takesPart(m))
            continue;
        const StockKey key = keyOf(m);
        LockedRow& row = rows.at(key);
        RowWrite& w = writes[key];
        const bool newRow = row.createdHere && !row.touched;
        const int sign = m.direction == StockDirection::In ? 1 : -1;
        const bool amountOnly = m.move == StockMove::AmountOnly;

        const Decimal before = row.quantity.normalized();
        const Decimal quantity = amountOnly ? row.quantity : (row.quantity + sign * m.quantity).rounded(qtyScale);
        const Decimal amount = (row.amount + sign * m.amount).rounded(amountScale);

        if (!amountOnly)
            w.attribute = keyText(m.attribute);
        if (quantity > Decimal(0)) {
            if (!amountOnly && m.checkRepeatSerial && !m_rules.allowRepeatSerial && !m.serialNo.trimmed().isEmpty() &&
                quantity > Decimal(1))
                throw StockRefused(StockRefused::Reason::RepeatSerial, repeatSerialMessage());
            w.cost = roundToDecimals(m_rules.priceDecimals, QStringLiteral("成本均价"),
                                     Decimal::divide(amount, quantity, m_rules.priceDecimals), m_rules.ui);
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
        row.touched = true;
    }

    // 4. One write over every row. A column a row keeps travels as a false
    // flag beside its value.
    RowBatch batch(m_db);
    auto optional = [&batch](QJsonArray& out, bool has, const QVariant& v, int scale = -1) {
        out.append(has);
        out.append(has ? batch.value(v, scale) : QJsonValue(QJsonValue::Null));
    };
    for (const auto& [key, w] : writes) {
        QJsonArray extra{batch.value(QVariant::fromValue(w.quantity), qtyScale),
                         batch.value(QVariant::fromValue(w.amount), amountScale)};
        optional(extra, w.attribute.has_value(), w.attribute.value_or(QString()));
        optional(extra, w.cost.has_value(), QVariant::fromValue(w.cost.value_or(Decimal())), costScale);
        optional(extra, w.receiptDate.has_value(), w.receiptDate.value_or(QDateTime()));
        optional(extra, w.transferDate.has_value(), w.transferDate.value_or(QDateTime()));
        optional(extra, w.supplierCode.has_value(), w.supplierCode.value_or(QString()));
        optional(extra, w.supplierName.has_value(), w.supplierName.value_or(QString()));
        batch.add(key, std::move(extra));
    }
    // Flags read as JSON booleans: true/false on PostgreSQL, 1/0 on SQLite.
    auto kept = [postgres](const char* column, int flag, const char* cast) {
        const QString f = postgres ? QStringLiteral("cast(v->>%1 as boolean)").arg(flag) : element(false, flag);
        return QStringLiteral("%1=case when %2 then %3 else t.%1 end")
            .arg(QLatin1String(column), f, element(postgres, flag + 1, cast));
    };
    const QString sets = QStringList{QStringLiteral("KCSL=") + element(postgres, 4, "numeric"),
                                     QStringLiteral("KCJE=") + element(postgres, 5, "numeric"),
                                     kept("SXBM", 6, nullptr),
                                     kept("CBJJ", 8, "numeric"),
                                     kept("RKRQ", 10, "timestamp"),
                                     kept("DBRQ", 12, "timestamp"),
                                     kept("DWBM", 14, nullptr),
                                     kept("DWMC", 16, nullptr)}
                             .join(u',');
    // SQLite names the updated table itself in its SET expressions.
    const QString sql = postgres ? QStringLiteral("update KC_KCDTB t set %1 from %2 where %3")
                                       .arg(sets, batchSource(true), keyMatch(true))
                                 : QStringLiteral("update KC_KCDTB as t set %1 from %2 where %3")
                                       .arg(sets, batchSource(false), keyMatch(false));
    const int written = m_db.exec(sql, {batch.json()});
    if (written != int(writes.size()))
        throw db::DbError(QStringLiteral("stock rows were not written: %1 of %2").arg(written).arg(writes.size()), sql);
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
