#include "interchange/StoreMerge.h"

#include "bills/ApprovalEffects.h"
#include "bills/BillDescriptor.h"
#include "bills/BillDocument.h"
#include "bills/BillStore.h"
#include "bills/MemberBills.h"
#include "bills/PurchaseOrder.h"
#include "bills/PurchaseReceipt.h"
#include "bills/PurchaseReturn.h"
#include "bills/Repair.h"
#include "bills/SalesBills.h"
#include "core/Decimal.h"
#include "core/GridLayouts.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Rounding.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Dialect.h"
#include "core/db/Transaction.h"
#include "core/schema/ColumnFit.h"
#include "engines/Balances.h"
#include "engines/LinePricing.h"
#include "engines/SerialNumbers.h"
#include "engines/StockPosting.h"
#include "settlement/OtherBills.h"
#include "settlement/PrepaidBills.h"
#include "settlement/ProtectionBills.h"
#include "settlement/SettlementBills.h"
#include "stock/CostAdjustment.h"
#include "stock/PriceAdjustment.h"
#include "stock/StockBills.h"
#include "stock/StockCounts.h"

#include <QHash>
#include <QSqlRecord>
#include <QSet>
#include <QVariant>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>

namespace lc::interchange {

namespace {

using bills::ApprovalEffect;
using bills::BillDescriptor;

const QString kApproved = QStringLiteral("审核通过");

// How the approval of one kind of bill is replayed at the head office.
struct Replay {
    const BillDescriptor* descriptor = nullptr;
    QList<ApprovalEffect> effects;        // the bill's partner is held here, or it names none
    QList<ApprovalEffect> withoutPartner; // its partner is not held here: no balance moves
    // Settling the documents the bill names, or amortising the prepaid
    // lines: run once every table of the store is in, so that the sources
    // are there whatever the order of the tables (a receipt may settle an
    // income bill or an advance payment listed after it).
    QList<ApprovalEffect> afterAllTables;
};

// The replays by header table. The bills' own effects wherever they apply
// unchanged; left out are the steps that belong to the store alone (the
// receipt's price updates and order quantities, which arrive with the
// goods and orders; the sale's price check against the store's costs; the
// count's check of the book quantity), and the settling and amortising
// steps run without the approval's checks: the head office books what the
// store booked.
const QHash<QString, Replay>& replays()
{
    static const QHash<QString, Replay> all = [] {
        QHash<QString, Replay> m;
        const auto add = [&m](const BillDescriptor& d, QList<ApprovalEffect> effects,
                              QList<ApprovalEffect> withoutPartner, QList<ApprovalEffect> afterAllTables = {}) {
            m.insert(d.headerTable,
                     Replay{&d, std::move(effects), std::move(withoutPartner), std::move(afterAllTables)});
        };
        const auto same = [&add](const BillDescriptor& d, QList<ApprovalEffect> withoutPartner = {}) {
            add(d, d.effects, std::move(withoutPartner));
        };
        const auto stockAt = [](const char* amount, StockDirection direction) {
            return bills::stockPostingEffect(bills::goodsLineMovement(QLatin1String(amount), direction));
        };
        const auto balances = [](const char* kind) {
            return bills::partnerBalanceEffect(bills::standardBalanceMoves(QLatin1String(kind)));
        };

        const ApprovalEffect receiptStock = bills::purchaseReceiptStockEffect();
        add(bills::purchaseReceiptBill(), {receiptStock, balances("RKD")}, {receiptStock});
        same(bills::purchaseReturnBill(), {stockAt("JE", StockDirection::Out)});
        same(bills::purchaseOrderBill());
        same(bills::salesOrderBill());
        const ApprovalEffect saleStock = stockAt("XSCB", StockDirection::Out);
        add(bills::salesIssueBill(), {saleStock, balances("XSD"), bills::memberPointsEffect()}, {saleStock});
        same(bills::salesReturnBill(), {stockAt("XSCB", StockDirection::In)});
        same(bills::replenishmentBill());
        same(bills::repairBill());
        same(bills::topUpBill());
        same(bills::redemptionBill());

        same(stock::lossBill());
        same(stock::overflowBill());
        same(stock::transferBill()); // both sides: the head office does not wait for a confirmation
        const ApprovalEffect counted = stockAt("JE", StockDirection::In); // signed differences
        add(stock::countBill(), {counted}, {counted});
        same(stock::costAdjustmentBill());
        same(stock::priceAdjustmentBill());

        const ApprovalEffect settle = settlement::lockedSourceSettlementEffect(settlement::SourceChecks::None);
        for (const BillDescriptor* d :
             {&settlement::receiptBill(), &settlement::paymentBill(), &settlement::writeOffBill()}) {
            // The bills settle their sources first, then move the balances.
            add(*d, d->effects.mid(1), {}, {settle});
        }
        same(settlement::incomeBill());
        same(settlement::expenseBill());
        same(settlement::fundTransferBill());
        // The supplier's price protection lowers the stock value of each
        // line's row; a row the head office lacks is made (quantity 0), as
        // every other replayed posting does, instead of refusing the store.
        const BillDescriptor& protection = settlement::supplierProtectionBill();
        const ApprovalEffect protectedStock = settlement::protectionStockEffect(settlement::StockRows::CreateMissing);
        add(protection, {protectedStock, protection.effects.last()}, {protectedStock});
        for (const BillDescriptor* d : {&settlement::dealerProtectionBill(), &settlement::supplierRebateBill(),
                                        &settlement::dealerRebateBill()}) {
            // The partner's balance is the kind's only step.
            same(*d, d->effects.mid(0, d->effects.size() - 1));
        }
        same(settlement::prepaidExpenseBill());
        const ApprovalEffect amortise = settlement::amortisationEffect(settlement::AmortisationChecks::None);
        add(settlement::amortisationBill(), {}, {}, {amortise});
        return m;
    }();
    return all;
}

// The rules the replay posts under: the head office's decimals and serial
// option; negative stock is not refused here (the store already decided),
// and a transfer is received at once.
LoginState headOfficeRules(db::Database& db)
{
    LoginState s;
    const DecimalFormats formats = DecimalFormats::load(db);
    s.qtyDecimals = formats.decimalsOf(QStringLiteral("SL"));
    s.priceDecimals = formats.decimalsOf(QStringLiteral("DJ"));
    s.pointsDecimals = formats.decimalsOf(QStringLiteral("BCJF"));
    s.allowNegativeStock = true;
    // A serial the head office already holds in stock is refused as it is
    // for a bill typed there, unless the set allows repeated serials.
    db::Query options = db.query(QStringLiteral("select ALLOW_Repeat from GG_XTBL order by ID"));
    const QString repeat = options.next() ? options.text(QStringLiteral("ALLOW_Repeat")).trimmed() : QString();
    s.allowRepeatSerial = !repeat.isEmpty() && QStringLiteral("TtYy1").contains(repeat.at(0));
    s.confirmTransferIn = false;
    return s;
}

// A merged money amount, by the one rule for money amounts. A value the
// stored range cannot hold refuses the merge instead of becoming 0.
Decimal mergedAmount(const QString& label, const Decimal& value)
{
    const Decimal exact = value.rounded(2);
    if (exceedsRange(exact))
        throw PostingRefused(outOfRangeMessage(label, exact));
    return roundMoney(label, value, nullptr);
}

// One row on its way from the source to the destination: the values of the
// columns both sides have, in the destination's column order.
class CopiedRow {
public:
    CopiedRow(const QStringList* columns, QVariantList values) : m_columns(columns), m_values(std::move(values)) {}

    bool has(const QString& column) const { return index(column) >= 0; }
    QVariant value(const QString& column) const
    {
        const int i = index(column);
        return i >= 0 ? m_values.at(i) : QVariant();
    }
    QString text(const QString& column) const { return value(column).toString().trimmed(); }
    Decimal decimal(const QString& column) const { return Decimal::fromVariant(value(column)); }
    void set(const QString& column, const QVariant& v)
    {
        const int i = index(column);
        if (i >= 0)
            m_values[i] = v;
    }
    void setAmount(const QString& column, const QString& label, const Decimal& v)
    {
        set(column, QVariant::fromValue(mergedAmount(label, v)));
    }
    const QVariantList& values() const { return m_values; }

private:
    int index(const QString& column) const { return int(m_columns->indexOf(column, 0)); }
    const QStringList* m_columns;
    QVariantList m_values;
};

bool isDateType(const QString& type)
{
    return type.contains(QLatin1String("date")) || type.contains(QLatin1String("time"));
}

bool isBinaryType(const QString& type)
{
    return type == QLatin1String("bytea") || type == QLatin1String("blob") || type == QLatin1String("image");
}

bool isTextType(const QString& type)
{
    return !isDateType(type) && !isBinaryType(type) && !type.contains(QLatin1String("int")) && type != QLatin1String("numeric")
           && type != QLatin1String("decimal");
}

// A refusal of a value from the source: names the row (the bill's number)
// and the column by its caption.
[[noreturn]] void refuseValue(const QString& row, const QString& label, const QString& what)
{
    throw PostingRefused(row + QStringLiteral("的[") + label + QStringLiteral("]") + what);
}

// A numeric column as the head office declares it: its precision (digits in
// all, 0 when not known) and decimals; its caption for the messages.
struct ColumnLimits {
    int precision = 0;
    int scale = -1;
    int width = -1; // characters of a text column
    QString label;
};

// The caption of a column in the set's dictionary: its description up to
// the first blank ("仓库编码 (BM_CK.BM)" gives "仓库编码").
QString captionOf(const QString& description, const QString& column)
{
    const QString first = description.trimmed().section(u' ', 0, 0).trimmed();
    return first.isEmpty() ? column : first;
}

// A table as both sides have it: the destination's columns the source has
// too, upper case, and a statement that reads the source's rows. Every value
// read is checked against the head office's column: a number beyond its
// precision, or not a number, refuses the row naming it as `rowCaption` +
// "[" + its `keyColumn` + "]" and the column by its caption; decimals
// beyond the column's are rounded as the database would round them.
class TableCopy {
public:
    TableCopy(db::Database& source, db::Database& destination, const QString& table,
              QString rowCaption = QStringLiteral("单据"), const QString& keyColumn = QStringLiteral("ID"))
        : m_destination(destination), m_table(db::Dialect::checkedIdentifier(table)), m_rowCaption(std::move(rowCaption))
    {
        if (!source.tableExists(m_table) || !destination.tableExists(m_table))
            return;
        QSet<QString> theirs;
        for (const db::ColumnInfo& c : source.columns(m_table))
            theirs.insert(c.name.toUpper());
        QHash<QString, ColumnLimits> declared;
        if (destination.tableExists(QStringLiteral("GG_TB_MX"))) {
            db::Query q = destination.query(
                QStringLiteral("select MC,LX,KD,XSW,SM from GG_TB_MX where TableName=?"), {m_table});
            while (q.next()) {
                ColumnLimits l;
                const QString name = q.text(QStringLiteral("MC")).trimmed().toUpper();
                if (q.text(QStringLiteral("LX")).trimmed().compare(QLatin1String("numeric"), Qt::CaseInsensitive) == 0) {
                    l.precision = int(q.integer(QStringLiteral("KD")));
                    l.scale = int(q.integer(QStringLiteral("XSW")));
                }
                l.label = captionOf(q.text(QStringLiteral("SM")), name);
                declared.insert(name, l);
            }
        }
        for (const db::ColumnInfo& c : destination.columns(m_table)) {
            const QString name = c.name.toUpper();
            if (!theirs.contains(name))
                continue;
            m_columns << name;
            m_types << c.typeName;
            ColumnLimits l = declared.value(name);
            if (l.label.isEmpty())
                l.label = name;
            if (c.isNumeric() && l.scale < 0)
                l.scale = c.scale;
            l.width = c.width;
            m_limits << l;
        }
        m_key = int(m_columns.indexOf(keyColumn.toUpper()));
        m_exists = !m_columns.isEmpty();
        // A file's texts are read as the bytes it stores: SQLite takes any
        // bytes for a text and would hand bytes of another encoding (GBK) on
        // as garbled characters, so that they are checked here instead.
        const bool storedBytes = source.kind() == db::DbKind::SQLite
                                 && source.scalar(QStringLiteral("pragma encoding")).toString() == QLatin1String("UTF-8");
        QStringList select;
        for (int i = 0; i < m_columns.size(); ++i)
            select << (storedBytes && isTextType(m_types.at(i))
                           ? QStringLiteral("cast(%1 as blob) as %1").arg(m_columns.at(i))
                           : m_columns.at(i));
        m_select = select.join(u',');
    }

    bool exists() const { return m_exists; }
    const QString& table() const { return m_table; }
    // "select <the columns> from <table>": the statement that reads the
    // source's rows for read().
    QString selectFrom() const { return QStringLiteral("select ") + m_select + QStringLiteral(" from ") + m_table; }
    bool has(const QString& column) const { return m_columns.contains(column); }
    // The caption of a column in the messages.
    QString label(const QString& column) const
    {
        const int i = int(m_columns.indexOf(column));
        return i >= 0 ? m_limits.at(i).label : column;
    }
    bool isDate(const QString& column) const
    {
        const int i = int(m_columns.indexOf(column));
        return i >= 0 && isDateType(m_types.at(i));
    }
    bool isNumber(const QString& column) const
    {
        const int i = int(m_columns.indexOf(column));
        return i >= 0 && (m_limits.at(i).scale >= 0 || m_types.at(i).contains(QLatin1String("int")));
    }
    // The decimals of a numeric column (0 for an integer one).
    int scale(const QString& column) const
    {
        const int i = int(m_columns.indexOf(column));
        return i >= 0 ? std::max(m_limits.at(i).scale, 0) : 0;
    }

    // Where the columns are in the rows of a query (read once per query).
    QList<int> positions(const db::Query& q) const
    {
        const QSqlRecord record = q.record();
        QList<int> at;
        at.reserve(m_columns.size());
        for (const QString& c : m_columns)
            at << record.indexOf(c);
        return at;
    }

    CopiedRow read(const db::Query& q, const QList<int>& at) const
    {
        QVariantList values;
        values.reserve(m_columns.size());
        for (int i = 0; i < m_columns.size(); ++i) {
            const QVariant v = at.at(i) >= 0 ? q.value(at.at(i)) : QVariant();
            const QString& type = m_types.at(i);
            if (v.isNull())
                values << QVariant();
            else if (isDateType(type))
                values << QVariant(dateValue(q, at, i, v));
            else if (isBinaryType(type))
                values << QVariant(v.toByteArray());
            else if (type.contains(QLatin1String("int")))
                values << QVariant(integerValue(q, at, i, v));
            else if (type == QLatin1String("numeric") || type == QLatin1String("decimal"))
                values << QVariant::fromValue(numericValue(q, at, i, v));
            else
                values << QVariant(textValue(q, at, i, v));
        }
        return CopiedRow(&m_columns, values);
    }

    void insert(const CopiedRow& row)
    {
        if (!m_inserter)
            m_inserter.emplace(m_destination, m_table, m_columns);
        m_inserter->insert(row.values());
    }

    // Many rows: written in multi-row statements, all of them by flush().
    void add(const CopiedRow& row)
    {
        if (!m_bulk)
            m_bulk.emplace(m_destination, m_table, m_columns);
        m_bulk->add(row.values());
    }
    void flush()
    {
        if (m_bulk)
            m_bulk->flush();
    }

private:
    // The row a refused value belongs to: "单据[RKD0001]".
    QString rowName(const db::Query& q, const QList<int>& at) const
    {
        const QString key = m_key >= 0 && at.at(m_key) >= 0 ? q.value(at.at(m_key)).toString().trimmed() : QString();
        return m_rowCaption + u'[' + key + u']';
    }

    Decimal numericValue(const db::Query& q, const QList<int>& at, int i, const QVariant& v) const
    {
        const ColumnLimits& l = m_limits.at(i);
        Decimal d;
        try {
            d = Decimal::fromVariant(v);
        } catch (const DecimalOverflow&) {
            refuseValue(rowName(q, at), l.label, QStringLiteral("的值[%1]超出允许范围！").arg(v.toString()));
        } catch (const DecimalError&) {
            refuseValue(rowName(q, at), l.label, QStringLiteral("的值[%1]不是合法的数字！").arg(v.toString()));
        }
        if (l.scale >= 0)
            d = d.rounded(l.scale);
        if (l.precision > 0 && d.integerDigits() > l.precision - std::max(l.scale, 0))
            refuseValue(rowName(q, at), l.label, QStringLiteral("的值[%1]超出允许范围！").arg(d.toString()));
        return d;
    }

    // A date no store writes (not a date, or no such day or time) refuses
    // the row instead of arriving as no date; a blank one is no date.
    QDateTime dateValue(const db::Query& q, const QList<int>& at, int i, const QVariant& v) const
    {
        const QDateTime when = db::parseStoredDateTime(v);
        if (!when.isValid() && !v.toString().trimmed().isEmpty())
            refuseValue(rowName(q, at), m_limits.at(i).label,
                        QStringLiteral("的值[%1]不是合法的日期！").arg(v.toString()));
        return when;
    }

    // A text longer than the head office's column refuses the row as a
    // number beyond its column does; so does a text no store writes: bytes
    // that are not UTF-8 (another encoding), or a NUL character.
    QString textValue(const db::Query& q, const QList<int>& at, int i, const QVariant& v) const
    {
        QString text;
        if (v.metaType().id() == QMetaType::QByteArray) {
            const QByteArray bytes = v.toByteArray();
            if (!QByteArrayView(bytes).isValidUtf8())
                refuseValue(rowName(q, at), m_limits.at(i).label,
                            QStringLiteral("不是UTF-8编码的文本（可能是GBK等其他编码），门店不会写入这样的文本！"));
            text = QString::fromUtf8(bytes);
        } else {
            text = v.toString();
        }
        if (text.contains(QChar(0)))
            refuseValue(rowName(q, at), m_limits.at(i).label, QStringLiteral("中含有不允许的空字符！"));
        if (const QString misfit = schema::textMisfit(m_limits.at(i).width, text); !misfit.isEmpty())
            refuseValue(rowName(q, at), m_limits.at(i).label, misfit);
        return text;
    }

    qint64 integerValue(const db::Query& q, const QList<int>& at, int i, const QVariant& v) const
    {
        bool ok = false;
        const qint64 n = v.toLongLong(&ok);
        if (!ok)
            refuseValue(rowName(q, at), m_limits.at(i).label,
                        QStringLiteral("的值[%1]不是合法的整数！").arg(v.toString()));
        // int and integer columns hold 32 bits on either kind of database.
        const QString& type = m_types.at(i);
        const bool narrow = type == QLatin1String("int") || type == QLatin1String("integer")
                            || type == QLatin1String("int4");
        if (narrow && (n > std::numeric_limits<qint32>::max() || n < std::numeric_limits<qint32>::min()))
            refuseValue(rowName(q, at), m_limits.at(i).label, QStringLiteral("的值[%1]超出允许范围！").arg(n));
        return n;
    }

    db::Database& m_destination;
    QString m_table;
    QString m_rowCaption;
    QStringList m_columns;
    QStringList m_types;
    QList<ColumnLimits> m_limits;
    QString m_select;
    int m_key = -1;
    bool m_exists = false;
    std::optional<db::RowInserter> m_inserter;
    std::optional<db::BulkInserter> m_bulk;
};

bool sameText(const QString& a, const char* b)
{
    return a == QLatin1String(b);
}

// The settled amounts of a bill as the head office starts it: as freshly
// approved. Later settlements arrive as their own bills.
void resetSettlement(const QString& table, CopiedRow& bill)
{
    const QString ejs = QStringLiteral("EJS"), wjs = QStringLiteral("WJS");
    const QString settledLabel = QStringLiteral("已结算金额"), openLabel = QStringLiteral("未结算金额");
    static const QStringList settledOnBill = {QStringLiteral("RKD_ZB"), QStringLiteral("THD_ZB"),
                                              QStringLiteral("XSD_ZB"), QStringLiteral("XTD_ZB"),
                                              QStringLiteral("GBD_ZB"), QStringLiteral("GFD_ZB"),
                                              QStringLiteral("KBD_ZB"), QStringLiteral("KFD_ZB")};
    if (settledOnBill.contains(table)) {
        const Decimal settled = bill.decimal(QStringLiteral("XJS"));
        bill.setAmount(ejs, settledLabel, settled);
        bill.setAmount(wjs, openLabel, bill.decimal(QStringLiteral("YJS")) - settled);
    } else if (sameText(table, "DHD_ZB") || sameText(table, "XDD_ZB")) {
        bill.setAmount(ejs, settledLabel, Decimal());
        bill.setAmount(wjs, openLabel, bill.decimal(QStringLiteral("YJS")));
    } else if (sameText(table, "SKD_ZB") || sameText(table, "FKD_ZB")) {
        if (bill.text(QStringLiteral("BJ")) == QLatin1String("T")) {
            bill.setAmount(ejs, settledLabel, Decimal());
            bill.setAmount(wjs, openLabel, bill.decimal(QStringLiteral("ZJE")));
        }
    } else if (sameText(table, "SRD_ZB") || sameText(table, "ZCD_ZB")) {
        if (!bill.text(QStringLiteral("DWBM")).isEmpty()) {
            const Decimal settled = bill.decimal(QStringLiteral("XJS"));
            bill.setAmount(ejs, settledLabel, settled);
            bill.setAmount(wjs, openLabel, bill.decimal(QStringLiteral("ZJE")) - settled);
        }
    }
}

// A prepaid-expense line arrives not yet amortised: the store's
// amortisations replay on it as their bills arrive.
void resetPrepaidLine(CopiedRow& line)
{
    line.setAmount(QStringLiteral("ETX"), QStringLiteral("已摊销金额"), Decimal());
    line.setAmount(QStringLiteral("WTX"), QStringLiteral("未摊销金额"), line.decimal(QStringLiteral("DTX")));
}

// The stock movement of a disassembly or assembly row (header or line).
StockMovement rowMovement(const CopiedRow& row, const QString& warehouse, StockDirection direction)
{
    StockMovement m;
    m.warehouse = warehouse;
    m.goodsCode = row.value(QStringLiteral("SPBM")).toString();
    m.colourCode = row.value(QStringLiteral("YSBM")).toString();
    m.colourName = row.value(QStringLiteral("YSMC")).toString();
    m.serialNo = row.value(QStringLiteral("CHKH")).toString();
    m.attribute = row.value(QStringLiteral("SXBM")).toString();
    m.quantity = row.decimal(QStringLiteral("SL"));
    m.amount = row.decimal(QStringLiteral("JE"));
    m.direction = direction;
    return m;
}

QString errorText(const std::exception& e)
{
    if (const auto* p = dynamic_cast<const PostingRefused*>(&e))
        return p->message();
    if (const auto* d = dynamic_cast<const db::DbError*>(&e))
        return d->message();
    if (const auto* b = dynamic_cast<const bills::BillRefused*>(&e))
        return b->message();
    return db::failureText(e);
}

// The header fields that tell two bills under one number apart: the
// warehouses (a store's own), the partner, the totals and the date.
const QStringList& identityFields()
{
    static const QStringList fields = {QStringLiteral("RQ"),     QStringLiteral("CKBM"), QStringLiteral("DCCKBM"),
                                       QStringLiteral("DRCKBM"), QStringLiteral("DWBM"), QStringLiteral("ZSL"),
                                       QStringLiteral("ZJE"),    QStringLiteral("ZHJ"),  QStringLiteral("YJS"),
                                       QStringLiteral("HJ"),     QStringLiteral("DXJF")};
    return fields;
}

bool sameStoredValue(const TableCopy& table, const QString& column, const QVariant& stored, const QVariant& arrived)
{
    if (table.isDate(column)) {
        const QDateTime a = stored.isNull() ? QDateTime() : db::parseStoredDateTime(stored);
        const QDateTime b = arrived.toDateTime();
        if (!a.isValid() || !b.isValid())
            return a.isValid() == b.isValid();
        return a.date() == b.date() && a.time().hour() == b.time().hour() && a.time().minute() == b.time().minute()
               && a.time().second() == b.time().second();
    }
    if (table.isNumber(column)) // as the column holds them
        return Decimal::fromVariant(stored).rounded(table.scale(column))
               == Decimal::fromVariant(arrived).rounded(table.scale(column));
    return stored.toString().trimmed() == arrived.toString().trimmed();
}

// A bill that arrives under a number the head office holds for another
// bill. Bill numbers carry no store: two stores whose clerks share an
// operator code on the same station number their bills alike.
QString otherBillMessage(const QString& id, const QStringList& differing)
{
    return QStringLiteral("单据[%1]与总店已有的同号单据不是同一张单据（%2不同），不能接收！"
                          "单据号由日期、操作员编码、站点和序号组成，不含门店：两家门店的操作员使用同一操作员编码"
                          "（如系统管理员000）时，单据号会重复。请为各门店的操作员设置不同的操作员编码。")
        .arg(id, differing.join(QStringLiteral("、")));
}

// Header tables whose lines (and, for disassembly and assembly, header)
// post stock: their goods must be the head office's goods.
bool postsGoods(const QString& table)
{
    static const QSet<QString> tables = {
        QStringLiteral("RKD_ZB"), QStringLiteral("THD_ZB"), QStringLiteral("XSD_ZB"), QStringLiteral("XTD_ZB"),
        QStringLiteral("BSD_ZB"), QStringLiteral("BYD_ZB"), QStringLiteral("DBD_ZB"), QStringLiteral("PDD_ZB"),
        QStringLiteral("TZD_ZB"), QStringLiteral("GBD_ZB"), QStringLiteral("CLD_ZB"), QStringLiteral("ASS_ZB")};
    return tables.contains(table);
}

// What the bill kinds' own saves refuse whatever the site: a negative
// top-up or redemption.
QString billRuleRefusal(const QString& table, const CopiedRow& bill)
{
    if (sameText(table, "CZD_ZB")
        && (bill.decimal(QStringLiteral("JE")).isNegative() || bill.decimal(QStringLiteral("HJ")).isNegative()))
        return QStringLiteral("[充值金额]不能小于零！");
    if (sameText(table, "DFD_ZB") && bill.decimal(QStringLiteral("DXJF")).isNegative())
        return QStringLiteral("[兑现积分]不能小于零！");
    return {};
}

QString billName(const QString& id)
{
    return QStringLiteral("单据[") + id + u']';
}

const QString kOrder = QStringLiteral("SHXH");
const QString kIdentity = QStringLiteral("DJBS");

// The memo line of a bill the store changed after sending it.
QString changedBillLine(const QString& displayName, const QString& id)
{
    return QStringLiteral("%1: 单据[%2]门店已取消审核并修改，总店已按修改后的单据重新接收").arg(displayName, id);
}

class Merger {
public:
    Merger(db::Database& source, db::Database& destination, MergeResult& result)
        : m_source(source), m_destination(destination), m_result(result), m_rules(headOfficeRules(destination))
    {
        // The serials are judged once every bill is in (checkSerials): the
        // bills approved now, in their approval order, are not the store's
        // history, whose un-approved bills moved the serials in between.
        m_allowRepeatSerial = m_rules.allowRepeatSerial;
        m_rules.allowRepeatSerial = true;
        // So are the members' cards and points (checkMembers).
        m_rules.allowMemberShortfall = true;
    }

    // Notes the table's bills that the store un-approved, changed and
    // approved again since the head office received them: the same identity
    // (DJBS) under another approval number (SHXH). withdrawChanged() takes
    // them back before any table is copied.
    void findChanged(ExchangedTable table)
    {
        table.tableName = table.tableName.trimmed().toUpper();
        TableCopy headers(m_source, m_destination, table.tableName);
        if (!headers.exists() || !headers.has(kOrder) || !headers.has(kIdentity))
            return;
        const auto replayIt = replays().constFind(headers.table());
        const Replay* replay = replayIt == replays().constEnd() ? nullptr : &replayIt.value();
        const bool stamped = headers.has(QStringLiteral("SH"));
        db::Query sent = m_source.query(QStringLiteral("select ID,SHXH,DJBS from %1 where DJBS is not null%2")
                                            .arg(headers.table(), stamped ? QStringLiteral(" and SH='T'") : QString()));
        while (sent.next()) {
            const QString id = sent.value(0).toString();
            const QString identity = sent.value(2).toString().trimmed();
            db::Query held = m_destination.query(
                QStringLiteral("select SHXH,DJBS from %1 where ID=?").arg(headers.table()), {id});
            // Approved again after the approval held here; an earlier
            // approval (an older file) leaves the newer one held.
            if (identity.isEmpty() || !held.next() || held.value(1).toString().trimmed() != identity
                || Decimal::fromVariant(held.value(0)) >= Decimal::fromVariant(sent.value(1)))
                continue;
            if (!replay) // disassembly and assembly: no replay to take back
                throw PostingRefused(otherBillMessage(id, {u'[' + headers.label(kOrder) + u']'}));
            m_changed.append({table.displayName, headers.table(), id, held.value(0).toLongLong(), replay});
        }
    }

    // Takes back the bills findChanged() found, as the store took them back:
    // the last approved first, each bill's replay backwards (its settling
    // steps first), then deletes them with their lines; they come in again
    // as new bills. `onTable` hears the display name of each bill's table.
    void withdrawChanged(const std::function<void(const QString&)>& onTable)
    {
        std::stable_sort(m_changed.begin(), m_changed.end(),
                         [](const Changed& a, const Changed& b) { return a.heldOrder > b.heldOrder; });
        for (const Changed& c : std::as_const(m_changed)) {
            onTable(c.displayName);
            const QStringList serials = heldSerials(c.table, c.id);
            watchSerials(serials);
            withdraw(*c.replay, c.displayName, c.table, c.id);
            serialsMoved(serials, c.displayName, c.id, {});
            const QString prefix = c.table.left(c.table.indexOf(QLatin1Char('_')) + 1);
            const QStringList rowTables{prefix + QStringLiteral("MX"), prefix + QStringLiteral("JS")};
            for (const QString& rows : rowTables)
                if (m_destination.tableExists(rows))
                    m_destination.exec(QStringLiteral("delete from %1 where ID=?").arg(rows), {c.id});
            m_destination.exec(QStringLiteral("delete from %1 where ID=?").arg(c.table), {c.id});
            m_withdrawn.insert(c.table + u'\n' + c.id);
        }
        m_changed.clear();
    }

    // Copies the table's new bills with their lines; their approvals are
    // replayed by replay() once every table is in.
    void mergeTable(ExchangedTable table)
    {
        table.tableName = table.tableName.trimmed().toUpper(); // the catalogue's spelling
        TableCopy headers(m_source, m_destination, table.tableName);
        if (!headers.exists())
            return; // the file does not carry it
        const QString prefix = table.tableName.left(table.tableName.indexOf(QLatin1Char('_')) + 1);
        std::optional<TableCopy> lines, settlements;
        if (table.upDownFlag.startsWith(QLatin1Char('1')))
            lines.emplace(m_source, m_destination, prefix + QStringLiteral("MX"));
        if (table.upDownFlag.mid(1, 1) == QLatin1String("1"))
            settlements.emplace(m_source, m_destination, prefix + QStringLiteral("JS"));
        const bool prepaid = sameText(headers.table(), "FSD_ZB");
        const bool goods = postsGoods(headers.table());
        const bool assembly = sameText(headers.table(), "CLD_ZB") || sameText(headers.table(), "ASS_ZB");
        const auto replayIt = replays().constFind(headers.table());
        const Replay* replay = replayIt == replays().constEnd() ? nullptr : &replayIt.value();

        // Bills saved approved at once (no SH column) all travel.
        const bool stamped = headers.has(QStringLiteral("SH"));
        // What a received bill under the same number is compared by; the
        // store's approval number and the bill's identity after them.
        QStringList identity;
        for (const QString& f : identityFields())
            if (headers.has(f))
                identity << f;
        const bool identified = headers.has(kOrder) && headers.has(kIdentity);
        const QString stored =
            QStringLiteral("select %1 from %2 where ID=?")
                .arg((identity.isEmpty() ? QStringList{QStringLiteral("ID")} : identity)
                             .join(u',')
                         + (identified ? QStringLiteral(",SHXH,DJBS") : QString()),
                     headers.table());
        const int heldAt = identity.isEmpty() ? 1 : int(identity.size());
        if (stamped)
            refuseForeignFlags(headers);

        int count = 0;
        db::Query bills = m_source.query(headers.selectFrom() + (stamped ? QStringLiteral(" where SH=?") : QString())
                                             + QStringLiteral(" order by ID"),
                                         stamped ? db::Params{QStringLiteral("T")} : db::Params{});
        const QList<int> at = headers.positions(bills);
        while (bills.next()) {
            CopiedRow bill = headers.read(bills, at);
            const QString id = bill.value(QStringLiteral("ID")).toString();
            db::Query held = m_destination.query(stored, {id});
            if (held.next()) {
                QStringList differing;
                for (int i = 0; i < identity.size(); ++i)
                    if (!sameStoredValue(headers, identity.at(i), held.value(i), bill.value(identity.at(i))))
                        differing << u'[' + headers.label(identity.at(i)) + u']';
                const QString heldIdentity = identified ? held.value(heldAt + 1).toString().trimmed() : QString();
                const QString sentIdentity = bill.text(kIdentity);
                if (!heldIdentity.isEmpty() && heldIdentity == sentIdentity) {
                    // The store's own bill: approved again since it was sent,
                    // it was taken back by withdrawChanged() and is not here;
                    // an earlier approval of it (a file sent again) is skipped.
                    if (Decimal::fromVariant(held.value(heldAt)) < bill.decimal(kOrder))
                        throw PostingRefused(otherBillMessage(id, {u'[' + headers.label(kOrder) + u']'}));
                } else if (!heldIdentity.isEmpty() && !sentIdentity.isEmpty()) {
                    // Both identified, and not alike: another bill under the number.
                    if (differing.isEmpty())
                        differing << u'[' + headers.label(kIdentity) + u']';
                    throw PostingRefused(otherBillMessage(id, differing));
                } else if (!differing.isEmpty()) {
                    // Another bill under its number is not taken for it.
                    throw PostingRefused(otherBillMessage(id, differing));
                }
                // The same bill sent again is skipped.
                m_result.memo << StoreMerge::skippedBillLine(table.displayName, id);
                ++m_result.billsSkipped;
                continue;
            }
            const bool changed = m_withdrawn.contains(headers.table() + u'\n' + id);
            if (const QString refusal = billRuleRefusal(headers.table(), bill); !refusal.isEmpty())
                throw PostingRefused(billName(id) + QStringLiteral("：") + refusal);
            if (goods && assembly)
                requireGoods(headers, id, bill);
            if (headers.has(QStringLiteral("DWBM")))
                resetSettlement(headers.table(), bill);
            headers.insert(bill);
            QList<CopiedRow> copiedLines;
            if (lines && lines->exists()) {
                copiedLines = copyRows(*lines, id, prepaid ? resetPrepaidLine : nullptr, goods);
                if (replay)
                    requireLinesAddUp(headers, *lines, replay->descriptor->totals, id, bill, copiedLines);
                if (goods)
                    requireLineQuantities(headers.table(), *lines, id, copiedLines);
            }
            if (settlements && settlements->exists())
                copyRows(*settlements, id, nullptr, false);
            if (changed)
                m_result.memo << changedBillLine(table.displayName, id);

            Pending p;
            p.displayName = table.displayName;
            p.id = id;
            const QDateTime when = bill.value(QStringLiteral("RQ")).toDateTime();
            p.day = when.date();
            p.when = when.isValid() ? when.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
            p.rank = sameText(headers.table(), "CZD_ZB") ? 0 : 1; // a top-up before the bills of its day
            if (!bill.value(kOrder).isNull())
                p.order = bill.value(kOrder).toLongLong();
            if (goods && !assembly) // an assembly's serials are those of its moves
                for (const CopiedRow& line : std::as_const(copiedLines))
                    if (const QString serial = normalSerial(line.text(QStringLiteral("CHKH"))); !serial.isEmpty())
                        p.serials << serial;
            p.serialLabel = lines && lines->exists() ? lines->label(QStringLiteral("CHKH")) : QString();
            if (assembly) {
                p.moves = assemblyMoves(headers.table(), bill, copiedLines);
                for (const StockMovement& m : std::as_const(p.moves))
                    if (const QString serial = normalSerial(m.serialNo); !serial.isEmpty())
                        p.serials << serial;
                m_pending.append(p);
            } else if (replay) {
                p.replay = replay;
                p.partner = bill.text(QStringLiteral("DWBM"));
                m_pending.append(p);
            }
            ++count;
        }
        m_result.billsMerged += count;
        if (count > 0)
            m_result.memo << table.displayName + QStringLiteral(": %1 条").arg(count);
    }

    // Replays the approvals of the bills taken in in the store's own order,
    // whatever the order of the tables: the order the store approved them in
    // (SHXH). Bills approved before the store numbered its approvals came
    // before every numbered one; among themselves they go by their dates: a
    // day's top-ups first, whatever time they carry (a card never holds less
    // than it did at the store when a sale spends it), then the day's bills
    // by their time, then in the tables' order. `onTable` hears the display
    // name of each bill's table.
    void replay(const std::function<void(const QString&)>& onTable)
    {
        std::stable_sort(m_pending.begin(), m_pending.end(), [](const Pending& a, const Pending& b) {
            if ((a.order >= 0) != (b.order >= 0))
                return a.order < 0;
            if (a.order >= 0)
                return a.order < b.order;
            if (a.day != b.day)
                return a.day < b.day;
            if (a.rank != b.rank)
                return a.rank < b.rank;
            return a.when < b.when;
        });
        for (const Pending& p : std::as_const(m_pending)) {
            onTable(p.displayName);
            const LoginState state = stateOn(p.day);
            watchSerials(p.serials);
            watchMember(p.partner);
            try {
                if (!p.replay) {
                    refuseControlSerials(p.moves);
                    StockPosting(m_destination, StockRules::from(state)).post(p.moves, kApproved);
                } else {
                    const Replay& r = *p.replay;
                    run(r, p.id, state, p.partner.isEmpty() || partnerHeld(p.partner) ? r.effects : r.withoutPartner);
                }
            } catch (const std::exception& e) {
                throw PostingRefused(billName(p.id) + QStringLiteral("：") + errorText(e));
            }
            serialsMoved(p.serials, p.displayName, p.id, p.serialLabel);
            memberMoved(p.partner, p.displayName, p.id);
            if (p.replay && !p.replay->afterAllTables.isEmpty())
                m_later.append({p.displayName, p.replay, p.id, p.day});
        }
        m_pending.clear();
    }

    // What the replay left, judged once every bill is in: the serials, then
    // the members.
    void checkHoldings(const std::function<void(const QString&)>& onTable)
    {
        checkSerials(onTable);
        checkMembers(onTable);
    }

    // The serials the store's bills moved, as the head office holds them
    // now that every bill is in: none taken out that was not held, none in
    // stock more than once (unless the head office allows repeated serials).
    // Only the end is judged, and only against what the head office held
    // before: the store's bills approved now, in their approval order, need
    // not pass through states the store held (a sale un-approved between two
    // receipts of a phone is not here), but what they leave is the store's
    // own stock. A refusal names the last bill that took the serial out, or
    // put it in. `onTable` hears that bill's table.
    void checkSerials(const std::function<void(const QString&)>& onTable)
    {
        for (const QString& serial : std::as_const(m_serialOrder)) {
            const WatchedSerial& w = m_serials.value(serial);
            if (w.now.missing < w.before.missing) {
                onTable(w.outTable);
                throw PostingRefused(billName(w.outBill) + QStringLiteral("：")
                                     + QStringLiteral("[%1][%2]在总店的库存中不存在！")
                                           .arg(w.label.isEmpty() ? QStringLiteral("串号卡号") : w.label, serial));
            }
            if (!m_allowRepeatSerial && w.now.held > Decimal(1) && w.now.held > w.before.held) {
                onTable(w.inTable);
                throw PostingRefused(billName(w.inBill) + QStringLiteral("：") + StockPosting::repeatSerialMessage());
            }
        }
    }

    // The settling and amortising steps of the bills taken in, in the order
    // they were replayed. `onTable` hears the display name of each bill's table.
    void settle(const std::function<void(const QString&)>& onTable)
    {
        for (const Later& l : std::as_const(m_later)) {
            onTable(l.displayName);
            try {
                run(*l.replay, l.id, stateOn(l.day), l.replay->afterAllTables);
            } catch (const std::exception& e) {
                throw PostingRefused(billName(l.id) + QStringLiteral("：") + errorText(e));
            }
        }
        m_later.clear();
    }

    // New partners (BM_WLDW by BM) or member cards (HY_CARD by CARD).
    void mergeNew(const QString& table, const QString& key, const QString& caption, const QString& rowCaption)
    {
        TableCopy rows(m_source, m_destination, table, rowCaption, key);
        if (!rows.exists() || !rows.has(key))
            return;
        int count = 0;
        db::Query q = m_source.query(rows.selectFrom() + QStringLiteral(" order by ") + key);
        const QList<int> at = rows.positions(q);
        while (q.next()) {
            const CopiedRow row = rows.read(q, at);
            if (m_destination.query(QStringLiteral("select %1 from %2 where %1=?").arg(key, rows.table()),
                                    {row.value(key)})
                    .next())
                continue;
            rows.insert(row);
            ++count;
        }
        if (count >= 1)
            m_result.memo << caption + QStringLiteral(": %1 条").arg(count);
    }

private:
    QList<CopiedRow> copyRows(TableCopy& rows, const QString& id, void (*reset)(CopiedRow&), bool goods)
    {
        QList<CopiedRow> copied;
        db::Query q = m_source.query(rows.selectFrom() + QStringLiteral(" where ID=?"), {id});
        const QList<int> at = rows.positions(q);
        while (q.next()) {
            CopiedRow row = rows.read(q, at);
            if (goods)
                requireGoods(rows, id, row);
            if (reset)
                reset(row);
            rows.add(row);
            copied << row;
        }
        rows.flush();
        return copied;
    }

    // A goods code the head office does not hold refuses the bill, as the
    // line of a bill typed there would: no stock row is made for no goods.
    void requireGoods(const TableCopy& table, const QString& id, const CopiedRow& row)
    {
        const QString code = row.text(QStringLiteral("SPBM"));
        if (code.isEmpty() || m_knownGoods.contains(code))
            return;
        if (!m_destination.query(QStringLiteral("select BM from BM_SP where BM=?"), {code}).next())
            throw PostingRefused(billName(id) + QStringLiteral("的[") + table.label(QStringLiteral("SPBM"))
                                 + QStringLiteral("][") + code
                                 + QStringLiteral("]在总店不存在！请先在总店的商品资料中增加该商品，再接收。"));
        m_knownGoods.insert(code);
    }

    bool partnerHeld(const QString& code)
    {
        return m_destination.query(QStringLiteral("select BM from BM_WLDW where BM=?"), {code}).next();
    }

    LoginState stateOn(const QDate& day) const
    {
        LoginState state = m_rules;
        if (day.isValid())
            state.serverToday = day; // the member's last purchase is the bill's day
        return state;
    }

    void run(const Replay& r, const QString& id, const LoginState& state, const QList<ApprovalEffect>& effects,
             bool forward = true)
    {
        if (effects.isEmpty())
            return;
        bills::BillDocument doc(*r.descriptor, &m_ui);
        bills::BillStore(m_destination, *r.descriptor).load(doc, id);
        bills::lockApprovalRows(m_destination, doc);
        bills::ApprovalContext ctx{m_destination, state, m_ui, doc, forward,
                                   forward ? kApproved : QStringLiteral("取消审核")};
        for (int i = 0; i < effects.size(); ++i)
            effects.at(forward ? i : effects.size() - 1 - i)(ctx);
    }

    // Takes back at the head office what the replay of the bill `id` as
    // received before did (its settling steps first), as the store's
    // un-approval took it back there.
    void withdraw(const Replay& r, const QString& displayName, const QString& table, const QString& id)
    {
        db::Query q = m_destination.query(QStringLiteral("select * from %1 where ID=?").arg(table), {id});
        if (!q.next())
            return;
        const QDateTime when = db::parseStoredDateTime(q.value(QStringLiteral("RQ")));
        const LoginState state = stateOn(when.date());
        const QSqlRecord record = q.record();
        const QString partner =
            record.indexOf(QStringLiteral("DWBM")) >= 0 ? q.text(QStringLiteral("DWBM")).trimmed() : QString();
        watchMember(partner);
        try {
            run(r, id, state, r.afterAllTables, false);
            run(r, id, state, partner.isEmpty() || partnerHeld(partner) ? r.effects : r.withoutPartner, false);
        } catch (const std::exception& e) {
            throw PostingRefused(billName(id) + QStringLiteral("：") + errorText(e));
        }
        memberMoved(partner, displayName, id);
    }

    // The members the store's bills moved, judged as the serials are: a
    // card or remaining points the merge leaves below zero, lower than the
    // head office held them before, refuse the store, naming the last bill
    // that lowered them.
    void checkMembers(const std::function<void(const QString&)>& onTable)
    {
        for (const QString& code : std::as_const(m_memberOrder)) {
            const WatchedMember& w = m_members.value(code);
            const QString who = w.name + u'(' + code + u')';
            if (w.now.card.isNegative() && w.now.card < w.before.card) {
                onTable(w.cardTable);
                throw PostingRefused(billName(w.cardBill) + QStringLiteral("：") + cardShortfallMessage(who));
            }
            if (w.now.points.isNegative() && w.now.points < w.before.points) {
                onTable(w.pointsTable);
                throw PostingRefused(billName(w.pointsBill) + QStringLiteral("：") + pointsShortfallMessage(who));
            }
        }
    }

    // A member's card balance and remaining points; nullopt for a partner
    // that is no member (or not held).
    struct MemberStock {
        Decimal card;   // CARD_YE
        Decimal points; // SYJF
    };
    std::optional<MemberStock> memberStock(const QString& code, QString* name = nullptr)
    {
        db::Query q = m_destination.query(QStringLiteral("select DWLX,MC,CARD_YE,SYJF from BM_WLDW where BM=?"), {code});
        if (!q.next() || q.isNull(QStringLiteral("DWLX")) || q.integer(QStringLiteral("DWLX")) != 3)
            return std::nullopt;
        if (name)
            *name = q.text(QStringLiteral("MC"));
        return MemberStock{q.decimal(QStringLiteral("CARD_YE")), q.decimal(QStringLiteral("SYJF"))};
    }

    // Notes the member's card and points before the first bill of this
    // merge moves them; partners that are no members are remembered as such.
    void watchMember(const QString& code)
    {
        if (code.isEmpty() || m_members.contains(code) || m_nonMembers.contains(code))
            return;
        WatchedMember w;
        const std::optional<MemberStock> held = memberStock(code, &w.name);
        if (!held) {
            m_nonMembers.insert(code);
            return;
        }
        w.before = w.now = *held;
        m_members.insert(code, w);
        m_memberOrder << code;
    }

    void memberMoved(const QString& code, const QString& displayName, const QString& id)
    {
        const auto it = m_members.find(code);
        if (it == m_members.end())
            return;
        const MemberStock now = memberStock(code).value_or(it->now);
        if (now.card < it->now.card)
            it->cardBill = id, it->cardTable = displayName;
        if (now.points < it->now.points)
            it->pointsBill = id, it->pointsTable = displayName;
        it->now = now;
    }

    // A serial's stock at the head office: the most one goods holds under
    // it (its rows in stock summed, as the stock engine judges a repeat) and
    // the sum of its rows below zero.
    struct SerialStock {
        Decimal held;
        Decimal missing;
    };
    SerialStock serialStock(const QString& serial)
    {
        SerialStock s;
        QHash<QString, Decimal> byGoods;
        db::Query q = m_destination.query(QStringLiteral("select SPBM,KCSL from KC_KCDTB where CHKH=?"), {serial});
        while (q.next()) {
            const Decimal quantity = q.decimal(QStringLiteral("KCSL"));
            if (quantity.isNegative()) {
                s.missing = s.missing + quantity;
            } else {
                Decimal& held = byGoods[q.text(QStringLiteral("SPBM")).trimmed()];
                held = held + quantity;
                s.held = std::max(s.held, held);
            }
        }
        return s;
    }

    // Notes the stock of the serials a bill is about to move that no bill
    // of this merge moved yet: what the head office held before.
    void watchSerials(const QStringList& serials)
    {
        for (const QString& serial : serials) {
            if (m_serials.contains(serial))
                continue;
            WatchedSerial w;
            w.before = w.now = serialStock(serial);
            m_serials.insert(serial, w);
            m_serialOrder << serial;
        }
    }

    // After the bill `id` moved the serials: which bill last put each in
    // and last took each out.
    void serialsMoved(const QStringList& serials, const QString& displayName, const QString& id, const QString& label)
    {
        for (const QString& serial : serials) {
            WatchedSerial& w = m_serials[serial];
            const SerialStock now = serialStock(serial);
            if (now.held > w.now.held)
                w.inBill = id, w.inTable = displayName;
            if (now.missing < w.now.missing)
                w.outBill = id, w.outTable = displayName;
            if (!label.isEmpty())
                w.label = label;
            w.now = now;
        }
    }

    // The serials of the lines of the bill `id` as the head office holds it.
    QStringList heldSerials(const QString& table, const QString& id)
    {
        QStringList serials;
        const QString lines = table.left(table.indexOf(QLatin1Char('_')) + 1) + QStringLiteral("MX");
        if (!postsGoods(table) || !m_destination.tableExists(lines) || !m_destination.findColumn(lines, QStringLiteral("CHKH")))
            return serials;
        db::Query q = m_destination.query(QStringLiteral("select CHKH from %1 where ID=?").arg(lines), {id});
        while (q.next())
            if (const QString serial = normalSerial(q.text(QStringLiteral("CHKH"))); !serial.isEmpty())
                serials << serial;
        return serials;
    }

    // The header's totals are the sums of its lines, as every save of the
    // bill makes them.
    static void requireLinesAddUp(const TableCopy& headers, const TableCopy& lines, const QList<bills::LineTotal>& totals,
                                  const QString& id, const CopiedRow& bill, const QList<CopiedRow>& copied)
    {
        for (const bills::LineTotal& t : totals) {
            // The quantity and the amount; the costs follow the stock at the approval.
            if ((t.headerField != QLatin1String("ZSL") && t.headerField != QLatin1String("ZJE"))
                || !headers.has(t.headerField) || !lines.has(t.lineField))
                continue;
            Decimal sum;
            for (const CopiedRow& line : copied)
                sum = sum + line.decimal(t.lineField);
            const int scale = headers.scale(t.headerField);
            const Decimal stated = bill.decimal(t.headerField).rounded(scale);
            if (sum.rounded(scale) != stated)
                throw PostingRefused(billName(id) + QStringLiteral("的[%1][%2]与明细的合计[%3]不符！")
                                                        .arg(headers.label(t.headerField), stated.toString(),
                                                             sum.rounded(scale).toString()));
        }
    }

    // A line's quantity as a line typed at the head office holds it: never
    // 0; a serial goods line names its serial and holds one unit (a count's
    // difference one either way).
    void requireLineQuantities(const QString& table, const TableCopy& lines, const QString& id,
                               const QList<CopiedRow>& copied)
    {
        if (!lines.has(QStringLiteral("SL")) || sameText(table, "TZD_ZB") || sameText(table, "GBD_ZB"))
            return;
        const bool signedDifference = sameText(table, "PDD_ZB");
        for (const CopiedRow& line : copied) {
            const Decimal quantity = line.decimal(QStringLiteral("SL"));
            const QString serial = line.text(QStringLiteral("CHKH"));
            const auto refuse = [&](const QString& field, const QString& what) {
                throw PostingRefused(billName(id) + QStringLiteral("的[") + lines.label(field) + QStringLiteral("]")
                                     + what);
            };
            if (quantity.isZero())
                refuse(QStringLiteral("SL"), QStringLiteral("不能为零！"));
            if (!serialGoods(line.text(QStringLiteral("SPBM"))))
                continue;
            if (serial.isEmpty())
                refuse(QStringLiteral("CHKH"), QStringLiteral("还没有填写呢！"));
            const Decimal one(1);
            if (quantity != one && !(signedDifference && quantity == Decimal(-1)))
                refuse(QStringLiteral("SL"),
                       QStringLiteral("[%1]不正确：串号[%2]的数量只能为1！").arg(quantity.normalized().toString(), serial));
        }
    }

    // Goods whose lines carry a serial at the head office (an attribute that
    // takes one).
    bool serialGoods(const QString& code)
    {
        const auto known = m_serialGoods.constFind(code);
        if (known != m_serialGoods.constEnd())
            return known.value();
        db::Query q = m_destination.query(QStringLiteral("select SXBM from BM_SP where BM=?"), {code});
        const QString attribute = q.next() ? q.text(QStringLiteral("SXBM")).trimmed() : QString();
        const bool serial = !attribute.isEmpty() && canEnterSerialNo(attribute, nullptr, false);
        m_serialGoods.insert(code, serial);
        return serial;
    }

    // A value of SH the store never writes: it writes 'T' and 'F' only.
    void refuseForeignFlags(const TableCopy& headers)
    {
        db::Query q = m_source.query(
            QStringLiteral("select ID,SH from %1 where SH is not null and SH<>'T' and SH<>'F' order by ID")
                .arg(headers.table()));
        if (q.next())
            throw PostingRefused(billName(q.text(QStringLiteral("ID")).trimmed()) + QStringLiteral("的[")
                                 + headers.label(QStringLiteral("SH"))
                                 + QStringLiteral("]的值[%1]不是门店写入的审核标志(T或F)！").arg(q.text(QStringLiteral("SH"))));
    }

    // Disassembly takes the header's goods out and puts the parts in;
    // assembly puts the header's goods in and takes the parts out.
    static QList<StockMovement> assemblyMoves(const QString& table, const CopiedRow& bill, const QList<CopiedRow>& lines)
    {
        const bool disassembly = sameText(table, "CLD_ZB");
        const QString warehouse = bill.value(QStringLiteral("CKBM")).toString();
        const StockDirection whole = disassembly ? StockDirection::Out : StockDirection::In;
        const StockDirection parts = disassembly ? StockDirection::In : StockDirection::Out;
        QList<StockMovement> moves{rowMovement(bill, warehouse, whole)};
        for (const CopiedRow& line : lines)
            moves << rowMovement(line, warehouse, parts);
        return moves;
    }

    db::Database& m_source;
    db::Database& m_destination;
    MergeResult& m_result;
    LoginState m_rules;
    bool m_allowRepeatSerial = false; // the head office's option; the replay itself defers the check
    SilentInteraction m_ui;
    QSet<QString> m_knownGoods;
    QHash<QString, bool> m_serialGoods;
    // A bill the store changed after sending it, still held as sent.
    struct Changed {
        QString displayName;
        QString table;
        QString id;
        qint64 heldOrder = 0;
        const Replay* replay = nullptr;
    };
    QList<Changed> m_changed;
    QSet<QString> m_withdrawn; // table + "\n" + ID of the bills withdrawChanged() took back
    // A bill taken in whose approval is still to be replayed.
    struct Pending {
        QString displayName;
        QString id;
        QString partner;
        QDate day;
        qint64 when = 0; // the bill's time: its order among the bills of its day
        int rank = 1;
        qint64 order = -1; // the store's approval number (SHXH), -1 when it has none
        QStringList serials; // of its lines, in their normal form
        QString serialLabel;
        const Replay* replay = nullptr; // null: disassembly or assembly, posted by `moves`
        QList<StockMovement> moves;
    };
    QList<Pending> m_pending;
    struct Later {
        QString displayName;
        const Replay* replay;
        QString id;
        QDate day;
    };
    QList<Later> m_later;
    // A serial some bill of this merge moved.
    struct WatchedSerial {
        SerialStock before, now;
        QString inBill, inTable, outBill, outTable; // the last bills that put it in and took it out
        QString label;
    };
    QHash<QString, WatchedSerial> m_serials;
    QStringList m_serialOrder; // in the order the bills first moved them
    // A member some bill of this merge moved.
    struct WatchedMember {
        QString name;
        MemberStock before, now;
        QString cardBill, cardTable, pointsBill, pointsTable; // the last bills that lowered them
    };
    QHash<QString, WatchedMember> m_members;
    QStringList m_memberOrder;
    QSet<QString> m_nonMembers;
};

} // namespace

StoreMerge::StoreMerge(db::Database& source, db::Database& destination)
    : source_(source), destination_(destination) {}

QString StoreMerge::skippedBillLine(const QString& displayName, const QString& billId)
{
    return QStringLiteral("%1: 单据[%2]总店已接收过，跳过").arg(displayName, billId);
}

MergeResult StoreMerge::merge(const QVector<ExchangedTable>& tables)
{
    MergeResult result;
    QString failurePrefix;
    try {
        db::Transaction tr(destination_);
        Merger merger(source_, destination_, result);
        const auto onTable = [&failurePrefix](const QString& displayName) {
            failurePrefix = QStringLiteral("上传") + displayName + QStringLiteral("失败！原因：");
        };
        for (const ExchangedTable& table : tables) {
            onTable(table.displayName);
            merger.findChanged(table);
        }
        merger.withdrawChanged(onTable);
        for (const ExchangedTable& table : tables) {
            onTable(table.displayName);
            merger.mergeTable(table);
        }
        merger.replay(onTable);
        merger.checkHoldings(onTable);
        merger.settle(onTable);
        if (receiveNewPartners_) {
            failurePrefix = QStringLiteral("上传往来单位资料失败！原因：");
            merger.mergeNew(QStringLiteral("BM_WLDW"), QStringLiteral("BM"), QStringLiteral("往来单位"),
                            QStringLiteral("往来单位"));
            failurePrefix = QStringLiteral("上传会员卡资料失败！原因：");
            merger.mergeNew(QStringLiteral("HY_CARD"), QStringLiteral("CARD"), QStringLiteral("会员卡"),
                            QStringLiteral("会员卡"));
        }
        failurePrefix = QStringLiteral("接收失败！原因：");
        tr.commit();
        result.ok = true;
    } catch (const std::exception& e) {
        // Rolled back as a whole: nothing of this store was merged.
        result = MergeResult();
        result.error = failurePrefix + errorText(e);
        result.memo << result.error;
    }
    return result;
}

}  // namespace lc::interchange
