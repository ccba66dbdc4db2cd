#include "bills/PurchaseReceipt.h"

#include "bills/ApprovalEffects.h"
#include "bills/BillDocument.h"
#include "bills/BillGuards.h"
#include "bills/BillTotals.h"
#include "bills/LineEntry.h"
#include "bills/GoodsKinds.h"
#include "bills/SettlementLines.h"
#include "core/Decimal.h"
#include "core/LoginState.h"
#include "core/Rounding.h"
#include "core/db/Database.h"
#include "core/db/KeyedRows.h"
#include "engines/LinePricing.h"

#include <QHash>
#include <QSet>

#include <array>
#include <optional>
#include <vector>

namespace lc::bills {

namespace {

const QString kDJ = QStringLiteral("DJ");

// The sale prices generated from the tracked price, with their margins.
constexpr std::array<std::pair<const char*, const char*>, 8> kMargins = {{{"FD_PFJ", "PFJ"},
                                                                        {"FD_LSJ", "LSJ"},
                                                                        {"FD_HYJ", "HYJ"},
                                                                        {"FD1", "P1"},
                                                                        {"FD2", "P2"},
                                                                        {"FD3", "P3"},
                                                                        {"FD4", "P4"},
                                                                        {"FD5", "P5"}}};
// The sale prices a line proposes.
constexpr std::array<const char*, 3> kLineSalePrices = {"PFJ", "LSJ", "HYJ"};

// The prices one goods row is left with after the bill's lines.
struct GoodsPrices {
    QString goods;
    std::optional<Decimal> tracked; // GZJ
    std::optional<Decimal> cost;    // JJ
    QList<std::pair<QString, Decimal>> sale; // goods (or store) sale prices, in column order
    bool missing = false; // no such goods: nothing is written
};

// The margins of a goods row (FD_PFJ..FD5), or nullopt when it is gone.
std::optional<std::array<Decimal, 8>> readMargins(db::Database& db, const QString& goods)
{
    QStringList columns;
    for (const auto& m : kMargins)
        columns << QString::fromLatin1(m.first);
    db::Query q = db.query(QStringLiteral("select %1 from BM_SP where BM=?").arg(columns.join(QLatin1Char(','))),
                           {goods});
    if (!q.next())
        return std::nullopt;
    std::array<Decimal, 8> margins;
    for (size_t i = 0; i < kMargins.size(); ++i)
        margins[i] = q.decimal(QString::fromLatin1(kMargins[i].first));
    return margins;
}

void setSale(GoodsPrices& g, const QString& column, const Decimal& value)
{
    for (auto& [c, v] : g.sale)
        if (c == column) {
            v = value;
            return;
        }
    g.sale.append({column, value});
}

// A price as its column keeps it: rounded to the column's decimals here, so
// that every database stores the same value (PostgreSQL would round it, an
// SQLite number would keep every decimal it was given).
Decimal columnValue(db::Database& db, const QString& table, const QString& column, const Decimal& value)
{
    const db::ColumnInfo* info = db.findColumn(table, column);
    return info && info->scale >= 0 ? value.rounded(info->scale) : value;
}

// The goods rows the receipt's prices go to, written by one statement per
// set of columns: "update BM_SP set GHSBM=?,GHSMC=?,<column>=<value>,...
// where BM=<goods>", every row that writes the same columns (the supplier,
// GZJ and JJ when the lines set a purchase price, then the sale prices going
// to the goods row) through the same text, its values rounded to the
// columns' decimals, all the rows of one set of columns in one step
// (db::KeyedRows, in the form the engine takes best).
class GoodsRowWriter {
public:
    GoodsRowWriter(db::Database& db, QString supplier, QString supplierName, bool saleOnGoods)
        : m_db(db), m_supplier(std::move(supplier)), m_supplierName(std::move(supplierName)),
          m_saleOnGoods(saleOnGoods)
    {
    }

    // Writes the rows; returns the goods codes whose rows were hit (a code
    // not among them is gone) when `rowsWanted`. Otherwise nothing is read,
    // and where the engine holds writes they go with the approval's next
    // statement.
    QSet<QString> write(const QList<GoodsPrices>& goods, bool rowsWanted)
    {
        // The columns a row writes besides the supplier, in its order -> its rows.
        QList<QStringList> shapes;
        QList<QList<const GoodsPrices*>> members;
        for (const GoodsPrices& g : goods) {
            if (g.missing)
                continue;
            const QStringList columns = columnsOf(g);
            const qsizetype at = shapes.indexOf(columns);
            if (at >= 0) {
                members[at].append(&g);
            } else {
                shapes.append(columns);
                members.append({&g});
            }
        }
        QSet<QString> hit;
        for (qsizetype s = 0; s < shapes.size(); ++s)
            writeShape(shapes.at(s), members.at(s), rowsWanted, hit);
        return hit;
    }

private:
    QStringList columnsOf(const GoodsPrices& g) const
    {
        // A row of the purchase price alone (most rows) shares one list, so
        // that finding its shape compares no names.
        static const QStringList priceOnly = {QStringLiteral("GZJ"), QStringLiteral("JJ")};
        if (g.tracked && (!m_saleOnGoods || g.sale.isEmpty()))
            return priceOnly;
        QStringList columns;
        if (g.tracked)
            columns << priceOnly;
        if (m_saleOnGoods)
            for (const auto& sale : g.sale)
                columns << db::Dialect::checkedIdentifier(sale.first);
        return columns;
    }

    // The row's values in the order of its columns, rounded for them.
    void valuesOf(const GoodsPrices& g, const QList<int>& scales, std::vector<Decimal>& values) const
    {
        values.clear();
        if (g.tracked) {
            values.push_back(*g.tracked);
            values.push_back(*g.cost);
        }
        if (m_saleOnGoods)
            for (const auto& sale : g.sale)
                values.push_back(sale.second);
        for (size_t i = 0; i < values.size(); ++i)
            if (scales.at(qsizetype(i)) >= 0)
                values[i] = values[i].rounded(scales.at(qsizetype(i)));
    }

    void writeShape(const QStringList& columns, const QList<const GoodsPrices*>& rows, bool rowsWanted,
                    QSet<QString>& hit)
    {
        QList<int> scales;
        for (const QString& column : columns) {
            const db::ColumnInfo* info = m_db.findColumn(QStringLiteral("BM_SP"), column);
            scales << (info ? info->scale : -1);
        }
        db::KeyedRows::Update u;
        u.columns = QStringList{QStringLiteral("GHSBM"), QStringLiteral("GHSMC")} + columns;
        std::vector<Decimal> values;
        const db::KeyedRows::Found found = rowsWanted ? db::KeyedRows::Found::Report : db::KeyedRows::Found::Any;
        db::KeyedRows(m_db, QStringLiteral("BM_SP"), {QStringLiteral("BM")})
            .update(
                rows.size(), [&rows](qsizetype r, int) -> const QString& { return rows.at(r)->goods; }, {}, u,
                [&](qsizetype r, db::CellValue* cells, quint32&) {
                    valuesOf(*rows.at(r), scales, values);
                    cells[0] = db::CellValue::ofText(m_supplier);
                    cells[1] = db::CellValue::ofText(m_supplierName);
                    for (size_t i = 0; i < values.size(); ++i)
                        cells[2 + i] = db::CellValue::ofDecimal(values[i]);
                },
                found, [&](qsizetype r) { hit.insert(rows.at(r)->goods); });
    }

    db::Database& m_db;
    const QString m_supplier;
    const QString m_supplierName;
    const bool m_saleOnGoods;
};

// The store's sale prices of the goods: its SP_Price row, made with the
// store's code and name when there is none.
// Only the prices the lines set are written (an existing row keeps the others).
void writeStorePrices(db::Database& db, const GoodsPrices& g, const QString& store, const QString& storeName)
{
    if (g.sale.isEmpty())
        return;
    QStringList sets;
    QStringList columns = {QStringLiteral("CKBM"), QStringLiteral("CKMC"), QStringLiteral("SPBM")};
    db::Params values;
    for (const auto& [column, value] : g.sale) {
        sets << db::Dialect::checkedIdentifier(column) + QStringLiteral("=?");
        columns << db::Dialect::checkedIdentifier(column);
        values << QVariant::fromValue(columnValue(db, QStringLiteral("SP_Price"), column, value));
    }
    if (db.exec(QStringLiteral("update SP_Price set %1 where CKBM=? and SPBM=?").arg(sets.join(QLatin1Char(','))),
                db::Params(values) << store << g.goods)
        > 0)
        return;
    const QString marks = QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(','));
    db.exec(QStringLiteral("insert into SP_Price(%1) values(%2)").arg(columns.join(QLatin1Char(',')), marks),
            db::Params{store, storeName, g.goods} << values);
}

BillDescriptor makePurchaseReceipt()
{
    BillDescriptor d = purchaseGoodsKind(QStringLiteral("RKD"), QStringLiteral("采购入库单"));
    d.partnerTermField = QStringLiteral("FKQX");
    d.partnerFallback = BillDescriptor::PartnerFallback::DefaultSupplier;
    d.lineEntry.price = LinePriceSource::PurchaseRule;
    d.lineEntry.proposeSalePrices = true;
    d.newBillDefaults = [](BillDocument& doc, const LoginState& state) {
        doc.setValue(QStringLiteral("ZDZK"), QVariant::fromValue(Decimal(100)));
        doc.setValue(QStringLiteral("CKBM"), state.defaultWarehouse);
        if (!state.defaultSettlement.isEmpty())
            doc.setValue(QStringLiteral("JSFSBM"), state.defaultSettlement);
        if (!state.defaultSupplier.isEmpty())
            doc.setValue(QStringLiteral("DWBM"), state.defaultSupplier);
        doc.setValue(QStringLiteral("FKQX"), 30);
        doc.setValue(QStringLiteral("PJLX"), QStringLiteral("0"));
        doc.lines().appendRow();
    };
    d.beforeSave = [](BillDocument& doc) {
        // FKQZ := RQ + FKQX days; PJLX holds the digit of the invoice kind.
        setDueDate(doc, QStringLiteral("FKQX"), QStringLiteral("FKQZ"));
        doc.setValue(QStringLiteral("PJLX"),
                     QString::number(invoiceKindIndex(doc.text(QStringLiteral("PJLX")))));
    };
    // ZSL, ZJE, ZSE, ZHJ, ZZK after each line's discount amount ZKJE.
    // Typed prices, discount, tax rate, quantity or amounts re-derive the line
    // (purchase amounts in cents); ZDZK re-prices every line.
    d.attachHooks = [](BillDocument& doc, db::Database&, const LoginState& state, Interaction& ui) {
        attachPurchaseLineHooks(doc, state, false, &ui);
    };

    d.approvalOrder = LineOrder::LastToFirst;
    d.effects = {purchasePriceEffect(), purchaseReceiptStockEffect(), orderQuantitiesEffect(),
                 partnerBalanceEffect(standardBalanceMoves(d.kind))};
    d.effectsWriteGoods = true; // the store prices of the lines' goods
    // A receipt copied from an order moves that order's quantities: the order
    // must still be approved when the receipt is.
    d.approvalGuards = {orderApprovedGuard()};
    d.unapprovalGuards = {voucherGuard(), settledAmountGuard()};

    d.printKind = d.kind;
    d.printTitle = d.caption;
    d.printExtraText = d.caption;
    d.voucherButton = true;
    d.settlementHistoryButton = true;
    d.printAmountField = QStringLiteral("YJS");

    using W = BillHotKey::When;
    const auto key = [](int command, W when, const char* action) {
        return BillHotKey{command, when, QString::fromLatin1(action)};
    };
    d.hotKeys = {key(101, W::Always, "focusNumber"),
                 key(421, W::Always, "printFormatSetup"),
                 key(701, W::Always, "priorBill"),
                 key(702, W::Always, "nextBill"),
                 key(406, W::Open, "goodsPicture"),
                 key(407, W::Open, "goodsSearch"),
                 key(102, W::OpenNotApproved, "focusDate"),
                 key(111, W::OpenNotApproved, "focusWarehouse"),
                 key(121, W::OpenNotApproved, "focusPartner"),
                 key(161, W::OpenNotApproved, "focusHandler"),
                 key(181, W::OpenNotApproved, "focusPaymentTerm"),
                 key(191, W::OpenNotApproved, "focusInvoiceKind"),
                 key(192, W::OpenNotApproved, "focusInvoiceNumber"),
                 key(311, W::OpenNotApproved, "focusReduction"),
                 key(322, W::OpenNotApproved, "focusPaidNow"),
                 key(341, W::OpenNotApproved, "focusSettlement"),
                 key(351, W::OpenNotApproved, "focusSummary"),
                 key(352, W::OpenNotApproved, "focusRemark"),
                 key(361, W::OpenNotApproved, "focusGoodsColumn"),
                 key(401, W::OpenNotApproved, "pickPartner"),
                 key(402, W::OpenNotApproved, "pickGoods"),
                 key(403, W::OpenNotApproved, "pickColour"),
                 key(405, W::OpenNotApproved, "inputSerial"),
                 key(409, W::OpenNotApproved, "billDiscount"),
                 key(501, W::OpenNotApproved, "approve"),
                 key(502, W::Open, "unapprove"),
                 key(801, W::OpenNotApproved, "deleteLine")};
    return d;
}

} // namespace

QString salePricesEditedFlag()
{
    return QStringLiteral("SalePricesEdited");
}

QString perStorePricesFlag()
{
    return QStringLiteral("PerStorePrices");
}

int invoiceKindIndex(const QString& pjlx)
{
    const QString t = pjlx.trimmed();
    return t.size() == 1 && t.at(0) >= u'0' && t.at(0) <= u'2' ? t.at(0).digitValue() : 0;
}

ApprovalEffect purchaseReceiptStockEffect()
{
    return [](ApprovalContext& ctx) {
        // The lines' fields and the header's stamps read once per approval.
        const BillDocument& doc = ctx.doc;
        GoodsLineMovements lines(doc, StockDirection::In);
        StockStamps stamps;
        stamps.receiptDate = doc.value(QStringLiteral("RQ")).toDateTime();
        stamps.supplierCode = doc.text(QStringLiteral("DWBM"));
        stamps.supplierName = doc.text(QStringLiteral("DWMC"));
        postGoodsLines(ctx, lines, stamps);
    };
}

ApprovalEffect purchasePriceEffect()
{
    return [](ApprovalContext& ctx) {
        if (!ctx.approve)
            return; // un-approval keeps the prices and the last supplier
        const BillDocument& doc = ctx.doc;
        const RecordSet& lines = doc.lines();
        const QString priceField = priceRuleField(ctx.state.purchasePriceRule);
        const bool generated = ctx.state.autoSalePrices;
        const bool typed = !generated && doc.flag(salePricesEditedFlag());
        const bool perStore = typed && doc.flag(perStorePricesFlag());

        // What each goods row is left with, in the order the lines are walked.
        QList<GoodsPrices> goods;
        QHash<QString, qsizetype> byCode; // code -> its place in `goods` + 1
        goods.reserve(lines.rowCount());
        byCode.reserve(lines.rowCount());
        QHash<QString, std::optional<std::array<Decimal, 8>>> margins;
        // The lines' fields found once (by name, as before, where one is missing).
        const QString goodsField = QStringLiteral("SPBM"), attributeField = QStringLiteral("SXBM");
        const int goodsAt = lines.fieldIndex(goodsField), attributeAt = lines.fieldIndex(attributeField);
        const int priceAt = lines.fieldIndex(priceField), costAt = lines.fieldIndex(kDJ);
        RepeatedText attribute; // the lines' attributes repeat
        for (int r : doc.descriptor().approvalRows(lines.rowCount())) {
            const RecordRow line = lines.row(r);
            const QString code = (goodsAt >= 0 ? line.text(goodsAt)
                                               : line.text(goodsField)).trimmed();
            if (code.isEmpty())
                continue;
            if (attributeAt >= 0
                    ? isFeeGoods(attribute.at(line, attributeAt, [&] { return line.text(attributeAt); }).trimmed())
                    : isFeeGoods(line))
                continue;
            // One look-up: a code met first gets its entry (0) here, then its place + 1.
            qsizetype& place = byCode[code];
            if (place == 0) {
                goods.emplaceBack().goods = code;
                place = goods.size();
            }
            GoodsPrices& g = goods[place - 1];
            const Decimal price = priceAt >= 0 ? line.decimal(priceAt) : line.decimal(priceField);
            if (price > Decimal()) {
                g.tracked = price;
                g.cost = costAt >= 0 ? line.decimal(costAt) : line.decimal(kDJ);
            }
            if (generated) {
                if (!margins.contains(code))
                    margins.insert(code, readMargins(ctx.db, code));
                const auto& m = margins.value(code);
                if (!m) {
                    g.missing = true;
                    continue;
                }
                // A line without a price generates nothing: a sale price of 0
                // would let the till sell the goods for nothing.
                for (size_t i = 0; i < kMargins.size() && price > Decimal(); ++i) {
                    const Decimal margin = (*m)[i];
                    if (margin.isZero())
                        continue;
                    const Decimal value = roundToDecimals(
                        ctx.state.priceDecimals, {}, price * (Decimal(100) + margin) / Decimal(100), nullptr);
                    if (value > Decimal())
                        setSale(g, QString::fromLatin1(kMargins[i].second), value);
                }
            } else if (typed) {
                // An empty or 0 sale price on a line keeps the goods' price.
                for (const char* column : kLineSalePrices) {
                    const Decimal value = line.decimal(QString::fromLatin1(column));
                    if (value > Decimal())
                        setSale(g, QString::fromLatin1(column), value);
                }
            }
        }

        const QString supplier = doc.text(doc.descriptor().partnerFieldOrDefault());
        const QString supplierName = doc.text(QStringLiteral("DWMC"));
        const QString store = doc.text(QStringLiteral("CKBM"));
        const QString storeName = doc.text(QStringLiteral("CKMC"));
        // Only the store prices need to know which goods rows the update hit.
        GoodsRowWriter writer(ctx.db, supplier, supplierName, !perStore);
        const QSet<QString> hit = writer.write(goods, perStore);
        if (perStore)
            for (const GoodsPrices& g : goods)
                if (!g.missing && hit.contains(g.goods))
                    writeStorePrices(ctx.db, g, store, storeName);
    };
}

LineDerivation receiptLineDerivation(db::Database& db, const LoginState& state, Interaction& ui)
{
    return [&db, &state, &ui](BillDocument& doc, int row, const RecordRow&) {
        recalcBillLine(doc.lines(), row, QStringLiteral("SL"), doc.recalcSwitch(), true, state);
        db::Query goods = db.query(QStringLiteral("select PFJ,LSJ,HYJ from BM_SP where BM=?"),
                                   {doc.lines().row(row).text(QStringLiteral("SPBM"))});
        if (!goods.next())
            return;
        LineEntry entry(db, state, ui, doc);
        entry.setPerStoreSalePrices(doc.flag(perStorePricesFlag()));
        entry.proposeSalePrices(row, goods.value(QStringLiteral("PFJ")), goods.value(QStringLiteral("LSJ")),
                                goods.value(QStringLiteral("HYJ")));
    };
}

void repriceForSupplier(db::Database& db, const LoginState& state, LineEntry& entry)
{
    BillDocument& doc = entry.document();
    if (!doc.isOpen() || doc.isApproved())
        return;
    RecordSet& lines = doc.lines();
    const QString rule = priceRuleField(state.purchasePriceRule);
    const QVariant discount = doc.value(QStringLiteral("ZDZK"));
    {
        const BillDocument::RecalcGuard quiet(doc);
        for (int r = 0; r < lines.rowCount(); ++r) {
            const QString goods = lines.row(r).text(QStringLiteral("SPBM"));
            if (goods.isEmpty())
                continue;
            if (entry.supplierLastPrice(r) > Decimal()) {
                RecalcSwitch once; // this line's amounts, with the document's switch held off
                recalcBillLine(lines, r, QStringLiteral("SL"), once, true, state);
                continue;
            }
            db::Query q = db.query(QStringLiteral("select JJ from BM_SP where BM=?"), {goods});
            // The list prices go, as on goods entry, so the bill discount holds.
            lines.setValue(r, QStringLiteral("YJ"), QVariant());
            lines.setValue(r, QStringLiteral("YJ_HS"), QVariant());
            lines.setValue(r, QStringLiteral("ZK"), discount.isNull() ? QVariant::fromValue(Decimal(100)) : discount);
            lines.setValue(r, rule, QVariant::fromValue(q.next() ? q.decimal(QStringLiteral("JJ")) : Decimal()));
            recalcLinePrices(lines, r, PriceMode::Purchase, false, Decimal(), Decimal(), state);
        }
    }
    computeTotals(doc, nullptr);
}

const BillDescriptor& purchaseReceiptBill()
{
    static const BillDescriptor d = makePurchaseReceipt();
    return d;
}

} // namespace lc::bills
