#include "core/StockPosting.h"

#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/Rounding.h"
#include "core/db/Database.h"
#include "core/db/Transaction.h"

#include <map>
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
    db::Params params() const { return {warehouse, goods, colour, serial}; }
    db::Values where() const
    {
        return {{QStringLiteral("CKBM"), warehouse},
                {QStringLiteral("SPBM"), goods},
                {QStringLiteral("YSBM"), colour},
                {QStringLiteral("CHKH"), serial}};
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

void StockPosting::post(const QList<StockMovement>& movements, const QString& actionText)
{
    requireTransaction(m_db, "StockPosting::post");

    // The rows this posting touches, in key order: created when missing and
    // locked before any is changed.
    std::map<StockKey, LockedRow> rows;
    for (const StockMovement& m : movements) {
        if (takesPart(m))
            rows.emplace(keyOf(m), LockedRow{});
    }
    if (rows.empty())
        return;

    db::Transaction savepoint(m_db);
    const bool postgres = m_db.kind() == db::DbKind::PostgreSQL;
    const QString insertSql = QStringLiteral(
        "insert into KC_KCDTB(CKBM,SPBM,YSBM,CHKH,YSMC,KCSL,KCJE) values(?,?,?,?,?,0,0) "
        "on conflict(CKBM,SPBM,YSBM,CHKH) do nothing");
    const QString lockSql =
        QStringLiteral("select KCSL,KCJE from KC_KCDTB where CKBM=? and SPBM=? and YSBM=? and CHKH=?") +
        (postgres ? QStringLiteral(" for update") : QString());

    // Colour names for new rows come from the first movement of the key.
    std::map<StockKey, QString> colourNames;
    for (const StockMovement& m : movements) {
        if (takesPart(m))
            colourNames.emplace(keyOf(m), keyText(m.colourName));
    }

    for (auto& [key, state] : rows) {
        db::Params p = key.params();
        p << colourNames.at(key);
        state.createdHere = m_db.exec(insertSql, p) > 0;
        db::Query q = m_db.query(lockSql, key.params());
        if (!q.next())
            throw db::DbError(QStringLiteral("stock row vanished while it was locked"), lockSql);
        state.quantity = q.decimal(QStringLiteral("KCSL"));
        state.amount = q.decimal(QStringLiteral("KCJE"));
    }

    const int qtyScale = columnScale(m_db, QStringLiteral("KCSL"));
    const int amountScale = columnScale(m_db, QStringLiteral("KCJE"));

    for (const StockMovement& m : movements) {
        if (!takesPart(m))
            continue;
        const StockKey key = keyOf(m);
        LockedRow& row = rows.at(key);
        const bool newRow = row.createdHere && !row.touched;
        const int sign = m.direction == StockDirection::In ? 1 : -1;
        const bool amountOnly = m.move == StockMove::AmountOnly;

        const Decimal before = row.quantity.normalized();
        const Decimal quantity = amountOnly ? row.quantity : (row.quantity + sign * m.quantity).rounded(qtyScale);
        const Decimal amount = (row.amount + sign * m.amount).rounded(amountScale);

        db::Values set;
        if (!amountOnly)
            set << qMakePair(QStringLiteral("SXBM"), QVariant(keyText(m.attribute)));
        if (quantity > Decimal(0)) {
            if (!amountOnly && m.checkRepeatSerial && !m_rules.allowRepeatSerial && !m.serialNo.trimmed().isEmpty() &&
                quantity > Decimal(1))
                throw StockRefused(StockRefused::Reason::RepeatSerial, repeatSerialMessage());
            const Decimal cost = roundToDecimals(m_rules.priceDecimals, QStringLiteral("成本均价"),
                                                 Decimal::divide(amount, quantity, m_rules.priceDecimals), m_rules.ui);
            set << qMakePair(QStringLiteral("CBJJ"), QVariant::fromValue(cost));
        }
        if (!amountOnly && m.checkNegativeStock && !m_rules.allowNegativeStock && quantity < Decimal(0))
            throw StockRefused(StockRefused::Reason::NegativeStock,
                               negativeStockMessage(actionText, m.warehouseSide, before));

        set << qMakePair(QStringLiteral("KCSL"), QVariant::fromValue(quantity))
            << qMakePair(QStringLiteral("KCJE"), QVariant::fromValue(amount));
        const StockStamps& st = m.stamps;
        if (st.receiptDate && (!st.receiptDateOnNewRowOnly || newRow))
            set << qMakePair(QStringLiteral("RKRQ"), QVariant(*st.receiptDate));
        if (st.transferDate)
            set << qMakePair(QStringLiteral("DBRQ"), QVariant(*st.transferDate));
        if (st.supplierCode)
            set << qMakePair(QStringLiteral("DWBM"), QVariant(keyText(*st.supplierCode)));
        if (st.supplierName)
            set << qMakePair(QStringLiteral("DWMC"), QVariant(keyText(*st.supplierName)));

        if (m_db.updateRows(kTable, set, key.where()) != 1)
            throw db::DbError(QStringLiteral("stock row %1/%2 was not written").arg(key.warehouse, key.goods));
        row.quantity = quantity;
        row.amount = amount;
        row.touched = true;
    }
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
