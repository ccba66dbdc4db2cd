#include "bills/SalePricing.h"

#include "bills/BillDocument.h"
#include "bills/LineEntry.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Lookups.h"
#include "core/RecordSet.h"
#include "core/Rounding.h"
#include "core/db/Database.h"
#include "core/db/ReadRows.h"
#include "core/db/Dialect.h"
#include "engines/LinePricing.h"
#include "engines/MemberCards.h"

#include <QSet>

#include <iterator>

namespace lc::bills {

QList<std::optional<Decimal>> stockRowCosts(db::Database& db, const QList<StockRowId>& keys)
{
    QList<std::optional<Decimal>> out(keys.size());
    readStockRows(db, keys, QStringLiteral("CBJJ"), [&](qsizetype i, const QVariantList& v) {
        if (!v.at(0).isNull())
            out[i] = Decimal::fromVariant(v.at(0));
    });
    return out;
}

namespace {

const Decimal Hundred(100);

// The bill flag of a bill whose customer's terms were read (cleared with
// the bill).
const QString kTermsRead = QStringLiteral("CustomerTermsRead");

// The sale-price columns in the order of their names.
const char* const kPriceColumns[] = {"PFJ", "LSJ", "HYJ", "P1", "P2", "P3", "P4", "P5"};

// The goods columns a line is filled from, in the order readGoods reads them.
const char* const kPricedGoodsColumns[] = {"BM",  "MC",  "PZMC", "CDMC", "SXBM", "SXMC", "JLDW", "BXQX",
                                     "JFGZ", "ZPCX", "JF_FLAG", "ZP_FLAG", "DZ_FLAG", "RT", "JJ", "ZDJ",
                                     "LSJ", "PFJ", "HYJ", "P1",  "P2",   "P3",   "P4",   "P5"};

QVariant dv(const Decimal& d)
{
    return QVariant::fromValue(d);
}

QVariant flagValue(bool on)
{
    return on ? QStringLiteral("T") : QStringLiteral("F");
}

Decimal quotient(const Decimal& a, const Decimal& b)
{
    return Decimal::divide(a, b, 12);
}


QString textAt(const RecordRow& row, int field)
{
    return field < 0 ? QString() : row.value(field).toString();
}

Decimal decimalAt(const RecordRow& row, int field)
{
    return field < 0 ? Decimal() : row.decimal(field);
}

bool flagAt(const RecordRow& row, int field)
{
    return field >= 0 && row.flag(field);
}

// Whether the value's text is `text` (an absent field reads empty), compared
// in place.
bool textIs(const RecordRow& row, int field, QStringView text, Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    return field < 0 ? text.isEmpty() : row.textEquals(field, text, cs);
}

} // namespace

// The line fields the walks over every line read, by index (-1: the line
// table lacks it).
struct SalePricing::LineColumns {
    int spbm, sl, je, se, hj, yj, zp, jf, jfgz, zpcx, sssp, cbjj, xscb, xsml, zkje, djLsj;
    explicit LineColumns(const RecordSet& l)
        : spbm(l.fieldIndex(QStringLiteral("SPBM"))), sl(l.fieldIndex(QStringLiteral("SL"))),
          je(l.fieldIndex(QStringLiteral("JE"))), se(l.fieldIndex(QStringLiteral("SE"))),
          hj(l.fieldIndex(QStringLiteral("HJ"))), yj(l.fieldIndex(QStringLiteral("YJ"))),
          zp(l.fieldIndex(QStringLiteral("ZP"))), jf(l.fieldIndex(QStringLiteral("JF"))),
          jfgz(l.fieldIndex(QStringLiteral("JFGZ"))), zpcx(l.fieldIndex(QStringLiteral("ZPCX"))),
          sssp(l.fieldIndex(QStringLiteral("SSSP"))), cbjj(l.fieldIndex(QStringLiteral("CBJJ"))),
          xscb(l.fieldIndex(QStringLiteral("XSCB"))), xsml(l.fieldIndex(QStringLiteral("XSML"))),
          zkje(l.fieldIndex(QStringLiteral("ZKJE"))), djLsj(l.fieldIndex(QStringLiteral("DJ_LSJ")))
    {
    }
};

const SalePricing::LineColumns& SalePricing::columns()
{
    const RecordSet& lines = m_doc.lines();
    if (!m_columns || m_columnsOf != &lines || m_columnCount != lines.fieldCount()) {
        m_columns = std::make_shared<LineColumns>(lines);
        m_columnsOf = &lines;
        m_columnCount = lines.fieldCount();
    }
    return *m_columns;
}

// --- customer terms ---------------------------------------------------------------------------

SaleTerms saleTerms(int partnerKind, const QString& memberPriceName, const Decimal& memberDiscount, bool doublePoints,
                    const QString& saleType, const Decimal& storeDiscountRate)
{
    SaleTerms t;
    t.member = partnerKind == 3;
    t.doublePoints = t.member && doublePoints;
    if (t.member) {
        t.discount = memberDiscount.isZero() ? Hundred : memberDiscount;
        // The names stand in one list, four characters each with the comma;
        // a text found inside it names the price its position falls on, an
        // empty or unknown one the first.
        static const QString names = QStringLiteral("批发价,零售价,会员价,售价一,售价二,售价三,售价四,售价五");
        const int at = memberPriceName.isEmpty() ? -1 : int(names.indexOf(memberPriceName));
        t.priceColumn = QString::fromLatin1(kPriceColumns[at < 0 ? 0 : at / 4]);
    } else {
        t.discount = Hundred;
        t.priceColumn = saleType.trimmed() == QStringLiteral("批发") ? QStringLiteral("PFJ") : QStringLiteral("LSJ");
    }
    if (storeDiscountRate < Hundred && storeDiscountRate < t.discount)
        t.discount = storeDiscountRate;
    return t;
}

// --- promotions -------------------------------------------------------------------------------

void LivePromotions::load(db::Database& db, const QDateTime& now)
{
    m_all.clear();
    db::Query q = db.query(QStringLiteral("select * from BM_ZPCX where QY_FLAG=? order by BM"), {QStringLiteral("T")});
    while (q.next()) {
        const QDateTime from = q.dateTime(QStringLiteral("QSSJ"));
        const QDateTime to = q.dateTime(QStringLiteral("JZSJ"));
        // The whole last day counts.
        if (!from.isValid() || !to.isValid() || now < from || now > to.addDays(1))
            continue;
        Promotion p;
        p.code = q.text(QStringLiteral("BM"));
        p.kind = q.text(QStringLiteral("LX")).trimmed();
        p.minQty = q.decimal(QStringLiteral("MZSL"));
        p.minAmount = q.decimal(QStringLiteral("MZJE"));
        p.cashOff = q.decimal(QStringLiteral("ZSJE"));
        p.giftGoods = q.text(QStringLiteral("ZPBM"));
        p.giftColour = q.text(QStringLiteral("YSBM"));
        p.giftColourName = q.text(QStringLiteral("YSMC"));
        p.giftQty = q.decimal(QStringLiteral("ZPSL"));
        for (int i = 0; i < 3; ++i) {
            p.tierAmount[i] = q.decimal(QStringLiteral("JE%1").arg(i + 1));
            p.tierOff[i] = q.decimal(QStringLiteral("ZS%1").arg(i + 1));
        }
        m_all.append(p);
    }
}

const Promotion* LivePromotions::find(const QString& code) const
{
    if (code.isEmpty())
        return nullptr;
    for (const Promotion& p : m_all)
        if (p.code.compare(code, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

// --- the engine -------------------------------------------------------------------------------

struct SalePricing::Goods {
    QString code, name, config, origin, attribute, attributeName, unit, pointsRule, promotion;
    Decimal warranty, taxRate, cost, floor, retail, column;
    bool points = true, gift = false, discountable = true;
    std::optional<Price> price; // the line price, when read with the goods
};

// One line's share of the totals, as the sums of calculate() take it.
struct SalePricing::LinePart {
    Decimal qty, amount, tax, total, discount, cost, margin, saving, points;
    // Every line, goods or not: its JE and the tiered promotions its ZPCX
    // names (bit i: the i-th live promotion), for applyTieredReduction.
    Decimal tierAmount;
    quint64 tiers = 0;
    enum Points : char { NoPoints, RulePoints, BasePoints };
    bool counted = false; // a goods line
    bool saves = false;   // the lines have DJ_LSJ
    Points pointsKind = NoPoints;
    bool noisy = false;   // working it out told the user something (a figure out of range, a refused write)
    bool dirty = true;    // to be worked out again
};

// The shares of the visible lines by row, and their running sums. Value
// changes mark their row (before and after
// the change, so that a calculation run by any hook sees it); inserted rows
// come in marked, removed rows take their share out; anything that places
// or replaces the rows as a whole drops them all.
struct SalePricing::LineTotals {
    std::vector<LinePart> parts;
    bool valid = false;
    int noisy = 0;              // parts that told the user something: those are told every time
    int pointsDecimals = -1;
    quint64 generation = 0;     // rows added, removed or replaced
    std::size_t firstDirty = 0; // no part before it is dirty: a calculation starts there
    Decimal qty, amount, tax, total, discount, cost, margin, saving, rulePoints, pointsBase;

    void take(const LinePart& p, bool add)
    {
        if (p.noisy)
            noisy += add ? 1 : -1;
        if (!p.counted)
            return;
        const auto apply = [add](Decimal& sum, const Decimal& d) { sum = add ? sum + d : sum - d; };
        apply(qty, p.qty);
        apply(amount, p.amount);
        apply(tax, p.tax);
        apply(total, p.total);
        apply(discount, p.discount);
        apply(cost, p.cost);
        apply(margin, p.margin);
        if (p.saves)
            apply(saving, p.saving);
        if (p.pointsKind == LinePart::RulePoints)
            apply(rulePoints, p.points);
        else if (p.pointsKind == LinePart::BasePoints)
            apply(pointsBase, p.points);
    }
    void reset(int rows)
    {
        const quint64 next = generation + 1;
        *this = LineTotals();
        generation = next;
        valid = true;
        parts.assign(std::size_t(rows), LinePart{});
    }
    void mark(int row)
    {
        if (row >= 0 && std::size_t(row) < parts.size()) {
            parts[std::size_t(row)].dirty = true;
            firstDirty = std::min(firstDirty, std::size_t(row));
        } else {
            valid = false;
        }
    }
};

namespace {

// Forwards to the user and notes whether anything was told.
class NotingInteraction final : public Interaction {
public:
    explicit NotingInteraction(Interaction& to) : m_to(to) {}
    bool told = false;
    void message(const QString& caption, const QString& text, MsgIcon icon) override
    {
        told = true;
        m_to.message(caption, text, icon);
    }
    bool ask(const QString& caption, const QString& text, bool defaultYes, MsgIcon icon) override
    {
        told = true;
        return m_to.ask(caption, text, defaultYes, icon);
    }
    std::optional<QString> inputText(const QString& caption, const QString& prompt, const QString& initial,
                                     bool secret) override
    {
        told = true;
        return m_to.inputText(caption, prompt, initial, secret);
    }

private:
    Interaction& m_to;
};

} // namespace

SalePricing* BillDocument::salePricing() const
{
    return dynamic_cast<SalePricing*>(m_lineEngine.get());
}

SalePricing::SalePricing(db::Database& db, const LoginState& state, Interaction& ui, BillDocument& doc)
    : m_db(db), m_state(state), m_ui(ui), m_doc(doc), m_totals(std::make_shared<LineTotals>())
{
    // Added before the kind's hooks, whose calculation then sees the change.
    // Any field marks its row: a mark costs less than naming the fields a
    // share comes from (each hook's names are compared on every change),
    // and a row is worked out once however many of its fields changed. Only
    // the bill number ID and the line number XH, which the save writes into
    // every line and no share comes from, leave the row as it was.
    RecordSet* lines = &doc.lines();
    m_watched = lines;
    const std::shared_ptr<LineTotals> t = m_totals;
    // Told the row and field only: no values are copied for the mark.
    const auto mark = [t](RecordSet& set, int row, int field) {
        const QString& name = set.field(field).name;
        const bool untouched = name.size() == 2
                               && (name.compare(QStringLiteral("XH"), Qt::CaseInsensitive) == 0
                                   || name.compare(QStringLiteral("ID"), Qt::CaseInsensitive) == 0);
        if (!untouched)
            t->mark(row);
    };
    m_hooks << lines->beforeChangeSeen({}, mark);
    m_hooks << lines->afterChangeSeen({}, mark, true);
    const auto drop = [t] {
        t->valid = false;
        ++t->generation;
    };
    m_connections << QObject::connect(lines, &RecordSet::wasReset, lines, drop)
                  << QObject::connect(lines, &RecordSet::layoutChanged, lines, drop)
                  << QObject::connect(lines, &RecordSet::rowsInserted, lines, [t](int first, int last) {
                         ++t->generation;
                         if (t->valid && first >= 0 && std::size_t(first) <= t->parts.size() && last >= first) {
                             t->parts.insert(t->parts.begin() + first, std::size_t(last - first + 1), LinePart{});
                             t->firstDirty = std::min(t->firstDirty, std::size_t(first));
                         } else
                             t->valid = false;
                     })
                  << QObject::connect(lines, &RecordSet::rowAboutToBeRemoved, lines, [t](int row) {
                         ++t->generation;
                         if (t->valid && row >= 0 && std::size_t(row) < t->parts.size()) {
                             t->take(t->parts[std::size_t(row)], false);
                             t->parts.erase(t->parts.begin() + row);
                             if (t->firstDirty > std::size_t(row))
                                 --t->firstDirty;
                         } else {
                             t->valid = false;
                         }
                     });
}

SalePricing::~SalePricing()
{
    for (const QMetaObject::Connection& c : std::as_const(m_connections))
        QObject::disconnect(c);
    if (m_watched)
        for (int id : std::as_const(m_hooks))
            m_watched->removeHook(id);
}

void SalePricing::loadPromotions(const QDateTime& now)
{
    m_promotions.load(m_db, now);
    m_totals->valid = false; // the lines' tiered promotions are found again
}

bool SalePricing::loadCustomerTerms()
{
    const db::ReusedPlans byKey(m_db);
    db::Query q = m_db.query(QStringLiteral("select DWLX,SYJG,SYZK,SB_FLAG from BM_WLDW where BM=?"),
                             {m_doc.text(QStringLiteral("DWBM"))});
    if (!q.next())
        return false;
    m_terms = saleTerms(int(q.integer(QStringLiteral("DWLX"))), q.text(QStringLiteral("SYJG")).trimmed(),
                        q.decimal(QStringLiteral("SYZK")), q.text(QStringLiteral("SB_FLAG")) == QLatin1String("T"),
                        saleType(),
                        // A return takes goods back at their price: no store-wide discount.
                        m_linesFromStock ? m_state.storeDiscountRate : Decimal(100));
    // A bill flag: another bill (new or opened) reads its customer's terms again.
    m_termsKey = customerTermsKey();
    m_doc.setFlag(kTermsRead, true);
    return true;
}

QString SalePricing::saleType() const
{
    return hasHeader(QStringLiteral("LX")) ? m_doc.text(QStringLiteral("LX")) : QString();
}

QString SalePricing::customerTermsKey() const
{
    return m_doc.text(QStringLiteral("DWBM")) + QChar(u'\x1f') + saleType();
}

bool SalePricing::customerTermsAsTaken()
{
    if (m_doc.flag(kTermsRead) && m_termsKey == customerTermsKey())
        return true;
    return loadCustomerTerms();
}

QString SalePricing::store() const
{
    return m_doc.text(QStringLiteral("CKBM"));
}

QDate SalePricing::billDate() const
{
    const QDateTime rq = m_doc.header().row(0).dateTime(QStringLiteral("RQ"));
    return rq.isValid() ? rq.date() : today();
}

QDate SalePricing::today() const
{
    return m_state.serverToday.isValid() ? m_state.serverToday : QDate::currentDate();
}

bool SalePricing::hasLine(const QString& field) const
{
    return m_doc.lines().fieldIndex(field) >= 0;
}

bool SalePricing::hasHeader(const QString& field) const
{
    return m_doc.header().fieldIndex(field) >= 0;
}

int SalePricing::lineField(const QString& field)
{
    // The engine names fields by literals, whose text stays where it is:
    // remembered by that address (and checked by the text) they need no
    // string hash per write.
    const RecordSet& lines = m_doc.lines();
    if (m_fieldsOf != &lines || m_fieldCount != lines.fieldCount()) {
        m_fieldByAddress.clear();
        m_fieldsOf = &lines;
        m_fieldCount = lines.fieldCount();
    }
    const auto it = m_fieldByAddress.constFind(field.constData());
    if (it != m_fieldByAddress.cend() && it->first == field)
        return it->second;
    const int i = lines.fieldIndex(field);
    m_fieldByAddress.insert(field.constData(), {field, i});
    return i;
}

void SalePricing::set(int row, const QString& field, const QVariant& value)
{
    if (const int i = lineField(field); i >= 0)
        m_doc.lines().setValue(row, i, value);
}

void SalePricing::setHeader(const QString& field, const QVariant& value)
{
    if (const int i = m_doc.header().fieldIndex(field); i >= 0)
        m_doc.header().setValue(0, i, value);
}

void SalePricing::setHeaderDecimal(const QString& field, const Decimal& value)
{
    RecordSet& header = m_doc.header();
    const int i = header.fieldIndex(field);
    if (i < 0)
        return;
    // A decimal field holding the same value: setting it would change nothing.
    const RecordRow h = header.row(0);
    if (header.field(i).type == FieldType::Decimal && !h.isNull(i) && h.decimal(i) == value)
        return;
    header.setValue(0, i, dv(value));
}

Decimal SalePricing::lineTaxRate(const Decimal& goodsRate) const
{
    return goodsRate.isZero() && m_state.defaultTaxRate > Decimal() ? m_state.defaultTaxRate : goodsRate;
}

namespace {

// The special price of the newest approved price adjustment of a store or
// of every store covering a day, in `column`: values store, "%", goods, "T",
// day.
QString specialPriceSql(const db::Database& db, const QString& column)
{
    return QStringLiteral("select M.") + column
           + QStringLiteral(" from TJD_ZB Z join TJD_MX M on Z.ID=M.ID"
                            " where (Z.CKBM=? or Z.CKBM=?) and M.SPBM=? and Z.SH=?"
                            " and ? between Z.SSSJ1 and Z.SSSJ2 order by Z.RQ desc")
           + db.dialect().limit(1);
}

} // namespace

Decimal SalePricing::specialPrice(const QString& goods, const QDate& day)
{
    const QString column = salePriceColumn(m_terms.priceColumn);
    db::Query q = m_db.query(specialPriceSql(m_db, column),
                             {store(), QStringLiteral("%"), goods, QStringLiteral("T"), QDateTime(day, QTime(0, 0))});
    return q.next() ? q.decimal(column) : Decimal();
}

Decimal SalePricing::storePrice(const QString& goods)
{
    const QString column = salePriceColumn(m_terms.priceColumn);
    db::Query q =
        m_db.query(QStringLiteral("select ") + column + QStringLiteral(" from SP_PRICE where CKBM=? and SPBM=?"),
                   {store(), goods});
    return q.next() ? q.decimal(column) : Decimal();
}

namespace {

// The special and the store price of goods as two columns SPECIAL and
// PERSTORE of a select list; values store, "%", goods, "T", day, store, goods.
QString priceColumnsSql(const db::Database& db, const QString& column)
{
    return QStringLiteral("(") + specialPriceSql(db, column) + QStringLiteral(") as SPECIAL,(select ") + column
           + QStringLiteral(" from SP_PRICE where CKBM=? and SPBM=?) as PERSTORE");
}

} // namespace

QVariantList SalePricing::priceParams(const QString& goods, const QDate& day) const
{
    // The day's start as the database layer binds a date-time, made once
    // per day: a local date-time costs a time-zone look-up each.
    if (day != m_priceDay || m_priceDayText.isEmpty()) {
        m_priceDay = day;
        m_priceDayText = db::storedDateTimeText(QDateTime(day, QTime(0, 0)));
    }
    const QString st = store();
    return {st, QStringLiteral("%"), goods, QStringLiteral("T"), m_priceDayText, st, goods};
}

SalePricing::Price SalePricing::pickPrice(const std::function<QVariant(int)>& valueAt, int special,
                                          const Decimal& goodsPrice)
{
    // By position: a name would be looked up in the result's record, which
    // the driver builds anew for each look-up.
    if (const Decimal value = Decimal::fromVariant(valueAt(special)); value > Decimal())
        return {value, true};
    if (const Decimal perStore = Decimal::fromVariant(valueAt(special + 1)); !perStore.isZero())
        return {perStore, false};
    return {goodsPrice, false};
}

SalePricing::Price SalePricing::linePrice(const QString& goods, const Decimal& goodsPrice, const QDate& day)
{
    // Both sources in one statement: a line costs one read for its price.
    const QString column = salePriceColumn(m_terms.priceColumn);
    Price price{goodsPrice, false};
    const db::ReusedPlans byKey(m_db);
    db::readRows(m_db, QStringLiteral("select ") + priceColumnsSql(m_db, column), priceParams(goods, day),
             [&](const db::ValueAt& value) {
                 price = pickPrice(value, 0, goodsPrice);
                 return false;
             });
    return price;
}

namespace {

// The stock columns a line takes from a single stock row, then CBJJ and
// KCSL, and for a line that keeps the stock the stock of the goods without
// colour (PLAIN): values store, then "" after `goods` (stock keys hold '',
// never NULL).
QString stockColumnsSql(const QString& alias, const QString& goods, bool keepsStock)
{
    QString sql;
    for (const char* c : {"YSBM", "YSMC", "DWBM", "DWMC", "CHKH", "CBJJ", "KCSL"})
        sql += (sql.isEmpty() ? QString() : QStringLiteral(",")) + alias + QLatin1Char('.') + QLatin1String(c);
    if (keepsStock)
        sql += QStringLiteral(",(select sum(N.KCSL) from KC_KCDTB N where N.CKBM=? and N.SPBM=") + goods
               + QStringLiteral(" and N.YSBM=?) as PLAIN");
    return sql;
}

} // namespace

void SalePricing::StockRead::take(const std::function<QVariant(int)>& valueAt, int first, bool keepsStock)
{
    if (++rows > 1)
        return;
    for (int i = 0; i < 5; ++i)
        values << valueAt(first + i);
    cost = Decimal::fromVariant(valueAt(first + 5));
    stock = Decimal::fromVariant(valueAt(first + 6));
    if (keepsStock)
        plain = Decimal::fromVariant(valueAt(first + 7)).rounded(4);
}

SalePricing::StockRead SalePricing::readStock(const QString& goods, bool keepsStock)
{
    db::Params params;
    if (keepsStock)
        params << store() << goods << QStringLiteral("");
    params << store() << goods;
    StockRead read;
    const db::ReusedPlans byKey(m_db);
    db::readRows(m_db,
             QStringLiteral("select ") + stockColumnsSql(QStringLiteral("K"), QStringLiteral("?"), keepsStock)
                 + QStringLiteral(" from KC_KCDTB K where K.CKBM=? and K.SPBM=?") + m_db.dialect().limit(2),
             params, [&](const db::ValueAt& value) {
                 read.take(value, 0, keepsStock);
                 return read.rows < 2;
             });
    return read;
}

bool SalePricing::readGoods(const QString& code, Goods& g, const std::optional<QDate>& priceDay, StockRead* stock)
{
    // Read by position: the columns as listed. With a day, the line price
    // comes in the same statement (a typed code costs one read for goods
    // and price); with `stock`, the store's first two stock rows of the
    // goods too (one row each, the goods repeated).
    db::Params params;
    const int next = int(std::size(kPricedGoodsColumns));
    if (priceDay)
        params = priceParams(code, *priceDay);
    const int stockAt = next + (priceDay ? 2 : 0);
    const bool keepsStock = stock && lineField(QStringLiteral("KCSL")) >= 0;
    const QString priceColumn = salePriceColumn(m_terms.priceColumn);
    const QString shape = priceColumn + QLatin1Char(priceDay ? 'D' : '-') + QLatin1Char(stock ? 'S' : '-')
                          + QLatin1Char(keepsStock ? 'K' : '-');
    auto sqlAt = m_goodsSql.find(shape);
    if (sqlAt == m_goodsSql.end()) {
        QString sql = QStringLiteral("select G.BM,G.MC,G.PZMC,G.CDMC,G.SXBM,G.SXMC,G.JLDW,G.BXQX,G.JFGZ,G.ZPCX,"
                                     "G.JF_FLAG,G.ZP_FLAG,G.DZ_FLAG,G.RT,G.JJ,G.ZDJ,G.LSJ,G.PFJ,G.HYJ,G.P1,G.P2,G.P3,"
                                     "G.P4,G.P5");
        if (priceDay)
            sql += QLatin1Char(',') + priceColumnsSql(m_db, priceColumn);
        if (stock)
            sql += QLatin1Char(',') + stockColumnsSql(QStringLiteral("K"), QStringLiteral("G.BM"), keepsStock)
                   + QStringLiteral(" from BM_SP G left join KC_KCDTB K on K.CKBM=? and K.SPBM=G.BM where G.BM=?")
                   + m_db.dialect().limit(2);
        else
            sql += QStringLiteral(" from BM_SP G where G.BM=?");
        sqlAt = m_goodsSql.insert(shape, sql);
    }
    const QString& sql = *sqlAt;
    if (stock) {
        if (keepsStock)
            params << store() << QStringLiteral("");
        params << store() << code;
        *stock = StockRead();
    } else {
        params << code;
    }
    bool found = false;
    // Every read here is by key (goods code, store, day).
    const db::ReusedPlans byKey(m_db);
    db::readRows(m_db, sql, params, [&](const db::ValueAt& value) {
        if (!found) {
            found = true;
            takeGoods(g, value);
            if (priceDay)
                g.price = pickPrice(value, next, g.column);
        }
        if (!stock || value(stockAt).isNull()) // no stock row (the join's empty side)
            return false;
        stock->take(value, stockAt, keepsStock);
        return stock->rows < 2;
    });
    return found;
}

void SalePricing::takeGoods(Goods& g, const std::function<QVariant(int)>& valueAt)
{
    const auto text = [&valueAt](int i) { return valueAt(i).toString(); };
    const auto number = [&valueAt](int i) { return Decimal::fromVariant(valueAt(i)); };
    g.code = text(0);
    g.name = text(1);
    g.config = text(2);
    g.origin = text(3);
    g.attribute = text(4);
    g.attributeName = text(5);
    g.unit = text(6);
    g.warranty = number(7);
    g.pointsRule = text(8);
    g.promotion = text(9);
    g.points = text(10) == QLatin1String("T");
    g.gift = text(11) == QLatin1String("T");
    g.discountable = text(12) == QLatin1String("T");
    g.taxRate = number(13);
    g.cost = number(14);
    g.floor = number(15);
    g.retail = number(16);
    // PFJ, LSJ, HYJ, P1..P5 from column 17 on, LSJ read again in its place.
    const QString column = salePriceColumn(m_terms.priceColumn);
    for (int i = 0; i < 8; ++i)
        if (column == QLatin1String(kPriceColumns[i]))
            g.column = i == 1 ? g.retail : number(i == 0 ? 17 : 16 + i);
}

void SalePricing::setGoodsFields(int row, const Goods& g)
{
    set(row, QStringLiteral("SPBM"), g.code);
    set(row, QStringLiteral("SPMC"), g.name);
    set(row, QStringLiteral("PZMC"), g.config);
    set(row, QStringLiteral("CDMC"), g.origin);
    set(row, QStringLiteral("SXBM"), g.attribute);
    set(row, QStringLiteral("SXMC"), g.attributeName);
    set(row, QStringLiteral("JLDW"), g.unit);
    set(row, QStringLiteral("BXQX"), dv(g.warranty));
}

bool SalePricing::fillGoods(int row, const QString& goodsCode)
{
    Goods g;
    if (row < 0 || row >= m_doc.lines().rowCount())
        return false;
    // A line from the store's stock: goods, price and stock rows in one read.
    StockRead stock;
    if (!readGoods(goodsCode, g, billDate(), m_linesFromStock ? &stock : nullptr))
        return false;
    fillLine(row, g, {}, m_linesFromStock ? &stock : nullptr);
    return true;
}

bool SalePricing::fillGoodsRow(int row, const RecordRow& goods)
{
    if (row < 0 || row >= m_doc.lines().rowCount())
        return false;
    Goods g;
    takeGoods(g, [&goods](int i) { return goods.value(QString::fromLatin1(kPricedGoodsColumns[i])); });
    if (g.code.isEmpty())
        return false;
    fillLine(row, g, {});
    return true;
}

bool SalePricing::fillSerial(int row, const QString& serial)
{
    if (row < 0 || row >= m_doc.lines().rowCount() || serial.isEmpty())
        return false;
    // The serial's rows (rarely more than one), the first by goods and colour
    // chosen here: an ORDER BY would let the planner walk the store's whole
    // stock in key order instead of the serial index.
    std::optional<QVariantList> first;
    db::readRows(m_db,
             QStringLiteral("select SPBM,YSBM,YSMC,DWBM,DWMC,CBJJ from KC_KCDTB where CHKH=? and CKBM=? and KCSL>0"),
             {serial, store()}, [&first](const db::ValueAt& value) {
                 const QVariantList r{value(0), value(1), value(2), value(3), value(4), value(5)};
                 if (!first || std::make_pair(r.at(0).toString(), r.at(1).toString())
                                   < std::make_pair(first->at(0).toString(), first->at(1).toString()))
                     first = r;
                 return true;
             });
    if (!first)
        return false;
    const QVariantList stockRow{first->at(1), first->at(2), first->at(3), first->at(4), serial};
    const Decimal cost = Decimal::fromVariant(first->at(5));
    Goods g;
    if (!readGoods(first->at(0).toString(), g, billDate()))
        return false;
    fillLine(row, g, StockRow{stockRow, cost});
    return true;
}

void SalePricing::fillLine(int row, const Goods& g, const std::optional<StockRow>& serialRow,
                           const StockRead* stockRead)
{
    const FillScope scope(*this);
    RecordSet& lines = m_doc.lines();
    const bool keepsStock = lineField(QStringLiteral("KCSL")) >= 0;
    bool stockKnown = false;
    const QString priceField = priceRuleField(m_state.salePriceRule);
    const QList<QString> stockFields{QStringLiteral("YSBM"), QStringLiteral("YSMC"), QStringLiteral("DWBM"),
                                     QStringLiteral("DWMC"), QStringLiteral("CHKH")};
    {
        BillDocument::RecalcGuard quiet(m_doc);
        setGoodsFields(row, g);
        // The warranty runs whole calendar months from the bill date; from a
        // serial, 30 days a month.
        if (g.warranty > Decimal()) {
            const QDate end = serialRow ? billDate().addDays(30 * g.warranty.toInt64())
                                        : billDate().addMonths(int(g.warranty.toInt64()));
            set(row, QStringLiteral("BXQZ"), QDateTime(end, QTime(0, 0)));
        }
        set(row, QStringLiteral("JFGZ"), g.pointsRule);
        set(row, QStringLiteral("ZPCX"), g.promotion);
        set(row, QStringLiteral("YSBM"), QString());
        set(row, QStringLiteral("YSMC"), QString());
        set(row, QStringLiteral("CHKH"), QString());
        set(row, QStringLiteral("JF"), flagValue(g.points));
        set(row, QStringLiteral("ZP"), flagValue(g.gift));
        set(row, QStringLiteral("DZ"), flagValue(g.discountable));
        set(row, QStringLiteral("RT"), dv(lineTaxRate(g.taxRate)));
        set(row, QStringLiteral("SL"), dv(Decimal(1)));
        set(row, QStringLiteral("YJ"), QVariant());
        set(row, QStringLiteral("YJ_HS"), QVariant());
        set(row, QStringLiteral("CBJJ"), dv(g.cost));
        set(row, QStringLiteral("DJ_LSJ"), dv(g.retail));
        set(row, QStringLiteral("DJ_ZDJ"), dv(g.floor));

        if (serialRow) {
            for (int i = 0; i < stockFields.size(); ++i)
                set(row, stockFields.at(i), serialRow->values.at(i));
            set(row, QStringLiteral("CBJJ"), dv(serialRow->cost));
        } else if (!m_linesFromStock) {
            // Goods coming back: the purchase price as cost (set above), no
            // serial, the first active colour.
            if (canEnterColour(g.attribute, nullptr, false))
                if (const std::optional<ListRow> colour = firstEnabledRow(m_db, QStringLiteral("BM_YS"))) {
                    set(row, QStringLiteral("YSBM"), colour->code);
                    set(row, QStringLiteral("YSMC"), colour->plainName);
                }
        } else {
            // A single stock row of the goods in the store, whatever its
            // quantity, gives colour, serial, supplier and cost; a line that
            // keeps the stock takes it from the same read: the single row's,
            // else that of the goods without colour.
            const StockRead read = stockRead ? *stockRead : readStock(g.code, keepsStock);
            Decimal stock = read.stock;
            if (read.rows == 1) {
                for (int i = 0; i < stockFields.size(); ++i)
                    set(row, stockFields.at(i), read.values.at(i));
                set(row, QStringLiteral("CBJJ"), dv(read.cost));
            } else if (read.rows > 1) {
                stock = read.plain;
            }
            if (keepsStock) {
                set(row, QStringLiteral("KCSL"), dv(stock));
                stockKnown = true;
            }
        }

        // The special price valid on the bill's own date (a back-dated
        // sale takes the price of its day, not today's).
        const Price p = g.price ? *g.price : linePrice(g.code, g.column, billDate());
        if (p.special) {
            set(row, QStringLiteral("DZ"), flagValue(false));
            set(row, QStringLiteral("JF"), flagValue(false));
        }
        const bool discountable = lines.row(row).flag(QStringLiteral("DZ"));
        const Decimal zk = discountable ? m_terms.discount : Hundred;
        set(row, QStringLiteral("ZK"), dv(zk));
        // Undiscounted under a net-price rule: the retail price is the list
        // price, so a lower member, store or special price shows as a discount.
        if (zk == Hundred) {
            if (priceField == QLatin1String("DJ"))
                set(row, QStringLiteral("YJ"), dv(g.retail));
            else if (priceField == QLatin1String("DJ_HS"))
                set(row, QStringLiteral("YJ_HS"), dv(g.retail));
        }
        set(row, priceField, dv(p.value));
    }
    if (keepsStock && !stockKnown)
        fillStockQuantity(row);
    recalcBillLine(lines, row, priceField, m_doc.recalcSwitch(), false, m_state);
    calculate(row);
    if (lineFilled)
        lineFilled(row);
}

void SalePricing::fillStockQuantity(int row)
{
    RecordSet& lines = m_doc.lines();
    if (row < 0 || row >= lines.rowCount() || lineField(QStringLiteral("KCSL")) < 0)
        return;
    const RecordRow line = lines.row(row);
    const QString colour = line.text(QStringLiteral("YSBM"));
    Decimal stock;
    const db::ReusedPlans byKey(m_db);
    db::readRows(m_db, QStringLiteral("select sum(KCSL) as KC from KC_KCDTB where CKBM=? and SPBM=? and YSBM=?"),
             {store(), line.text(QStringLiteral("SPBM")), colour.isNull() ? QStringLiteral("") : colour},
             [&stock](const db::ValueAt& value) {
                 stock = Decimal::fromVariant(value(0)).rounded(4);
                 return false;
             });
    const BillDocument::RecalcGuard quiet(m_doc);
    set(row, QStringLiteral("KCSL"), dv(stock));
}

Decimal SalePricing::stockCost(const QString& goods, const QString& colour, const QString& serial)
{
    StockMovement line;
    line.warehouse = store();
    line.goodsCode = goods;
    line.colourCode = colour;
    line.serialNo = serial;
    const std::optional<Decimal> cost = stockRowCosts(m_db, {StockRowId::of(line)}).at(0);
    if (cost && !cost->isZero())
        return *cost;
    return Decimal::fromVariant(m_db.scalar(QStringLiteral("select JJ from BM_SP where BM=?"), {goods}));
}

void SalePricing::repriceLines()
{
    RecordSet& lines = m_doc.lines();
    const int current = lines.currentRow();
    const QString priceField = priceRuleField(m_state.salePriceRule);
    const QDate day = billDate();
    {
        BillDocument::RecalcGuard quiet(m_doc);
        for (int r = 0; r < lines.rowCount(); ++r) {
            const QString goods = lines.row(r).text(QStringLiteral("SPBM"));
            if (goods.isEmpty())
                continue;
            Goods g;
            const Price p = readGoods(goods, g, day) ? *g.price : linePrice(goods, Decimal(), day);
            if (p.special) {
                set(r, QStringLiteral("DZ"), flagValue(false));
                set(r, QStringLiteral("JF"), flagValue(false));
            }
            set(r, QStringLiteral("ZK"), dv(lines.row(r).flag(QStringLiteral("DZ")) ? m_terms.discount : Hundred));
            set(r, priceField, dv(p.value));
            recalcLinePrices(lines, r, PriceMode::Sale, false, Decimal(), Decimal(), m_state);
        }
        reapplyPromotions();
    }
    if (current >= 0 && current < lines.rowCount())
        lines.setCurrentRow(current);
    calculate();
}

void SalePricing::reapplyPromotions()
{
    // Once every line has its new amount: a re-priced reduction line gets
    // its reduction back, gift quantities follow. Goods by goods (a
    // promotion counts every line of its goods); a removed gift line moves
    // the rows behind it, so the walk starts again, skipping goods done.
    RecordSet& lines = m_doc.lines();
    QSet<QString> done;
    for (int r = 0; r < lines.rowCount(); ++r) {
        const QString goods = lines.row(r).text(QStringLiteral("SPBM"));
        if (goods.isEmpty() || lines.row(r).flag(QStringLiteral("ZP")) || done.contains(goods))
            continue;
        done.insert(goods);
        const int before = lines.rowCount();
        applyItemPromotion(r);
        if (lines.rowCount() < before)
            r = -1;
    }
}

void SalePricing::applyItemPromotion(int row)
{
    RecordSet& lines = m_doc.lines();
    const LineColumns& c = columns();
    if (row < 0 || row >= lines.rowCount() || c.zpcx < 0)
        return;
    // The line's promotion first: most lines have none.
    const RecordRow line = lines.row(row);
    const Promotion* p = m_promotions.find(textAt(line, c.zpcx));
    if (!p || p->kind != QLatin1String("0") || (p->minQty + p->minAmount).isZero())
        return;
    const QString goods = textAt(line, c.spbm);
    if (goods.isEmpty() || flagAt(line, c.zp))
        return;

    Decimal qty, amount;
    for (int r = 0; r < lines.rowCount(); ++r) {
        const RecordRow l = lines.row(r);
        if (textIs(l, c.spbm, goods) && !flagAt(l, c.zp)) {
            qty += decimalAt(l, c.sl);
            amount += decimalAt(l, c.je);
        }
    }
    const bool byQty = p->minQty > Decimal() && qty >= p->minQty;
    const bool byAmount = p->minAmount > Decimal() && amount >= p->minAmount;
    if (!byQty && !byAmount) {
        deleteGifts(row);
        return;
    }
    const Decimal times = (byQty ? quotient(qty, p->minQty) : quotient(amount, p->minAmount)).truncated(0);
    const int current = lines.currentRow();

    BillDocument::RecalcGuard quiet(m_doc);
    const auto findLine = [&](int field) {
        for (int r = 0; r < lines.rowCount(); ++r)
            if (textIs(lines.row(r), field, goods) && flagAt(lines.row(r), c.zp))
                return r;
        return -1;
    };
    if (p->cashOff > Decimal()) {
        int off = findLine(c.spbm);
        if (off < 0) {
            // A copy of the goods line carries the reduction.
            QList<std::pair<int, QVariant>> values;
            for (int f = 0; f < lines.fieldCount(); ++f) {
                const QString name = lines.field(f).name;
                if (name != QLatin1String("ID") && name != QLatin1String("XH") && lines.isStored(f))
                    values.append({f, lines.row(row).value(f)});
            }
            off = lines.appendRow();
            for (const auto& [f, v] : values)
                lines.setValue(off, f, v);
            lines.setValue(off, QStringLiteral("ZP"), flagValue(true));
        }
        const Decimal je = -roundToDecimals(m_state.amountDecimals, QString(), p->cashOff * times, &m_ui);
        set(off, QStringLiteral("SL"), dv(Decimal()));
        set(off, QStringLiteral("JE"), dv(je));
        set(off, QStringLiteral("SE"), dv(Decimal()));
        set(off, QStringLiteral("HJ"), dv(je));
    } else if (!p->giftGoods.isEmpty() && hasLine(QStringLiteral("SSSP"))) {
        int giftRow = findLine(c.sssp);
        if (giftRow < 0) {
            Goods g;
            if (!readGoods(p->giftGoods, g)) {
                if (current >= 0 && current < lines.rowCount())
                    lines.setCurrentRow(current);
                return;
            }
            giftRow = lines.appendRow();
            setGoodsFields(giftRow, g);
            set(giftRow, QStringLiteral("YSBM"), p->giftColour);
            set(giftRow, QStringLiteral("YSMC"), p->giftColourName);
            if (g.warranty > Decimal())
                set(giftRow, QStringLiteral("BXQZ"),
                    QDateTime(billDate().addDays(30 * g.warranty.toInt64()), QTime(0, 0)));
            set(giftRow, QStringLiteral("SSSP"), goods);
            set(giftRow, QStringLiteral("JF"), flagValue(false));
            set(giftRow, QStringLiteral("ZP"), flagValue(true));
            set(giftRow, QStringLiteral("DZ"), flagValue(false));
            set(giftRow, QStringLiteral("RT"), dv(lineTaxRate(g.taxRate)));
            set(giftRow, QStringLiteral("ZK"), dv(Hundred));
            set(giftRow, priceRuleField(m_state.salePriceRule), dv(g.column));
            if (lines.row(giftRow).decimal(QStringLiteral("CBJJ")).isZero())
                set(giftRow, QStringLiteral("CBJJ"), dv(g.cost));
            recalcLinePrices(lines, giftRow, PriceMode::Sale, false, Decimal(), Decimal(), m_state);
        }
        set(giftRow, QStringLiteral("SL"),
            dv(roundToDecimals(m_state.qtyDecimals, QString(), times * p->giftQty, &m_ui)));
    }
    if (current >= 0 && current < lines.rowCount())
        lines.setCurrentRow(current);
}

void SalePricing::deleteGifts(int row)
{
    RecordSet& lines = m_doc.lines();
    if (row < 0 || row >= lines.rowCount())
        return;
    const RecordRow line = lines.row(row);
    const QString goods = line.text(QStringLiteral("SPBM"));
    if (goods.isEmpty() || line.flag(QStringLiteral("ZP")) || !hasLine(QStringLiteral("ZPCX"))
        || line.text(QStringLiteral("ZPCX")).isEmpty())
        return;
    const bool giftField = hasLine(QStringLiteral("SSSP"));
    int current = lines.currentRow();
    BillDocument::RecalcGuard quiet(m_doc);
    for (int r = lines.rowCount() - 1; r >= 0; --r) {
        const RecordRow l = lines.row(r);
        if (!l.flag(QStringLiteral("ZP")))
            continue;
        if (l.text(QStringLiteral("SPBM")) == goods || (giftField && l.text(QStringLiteral("SSSP")) == goods)) {
            lines.deleteRow(r);
            if (r < current)
                --current;
        }
    }
    if (current >= 0 && current < lines.rowCount())
        lines.setCurrentRow(current);
}

void SalePricing::applyTieredReduction()
{
    if (!hasHeader(QStringLiteral("TJE")))
        return;
    const RecordSet& lines = m_doc.lines();
    const LineColumns& c = columns();
    // A line unchanged since calculate() worked out its share gives its
    // promotions and amount from there; any other is read.
    const LineTotals& t = *m_totals;
    const QList<Promotion>& promotions = m_promotions.all();
    const bool shares = t.valid && t.parts.size() == std::size_t(lines.rowCount()) && promotions.size() <= 64;
    Decimal total;
    for (int i = 0; i < promotions.size(); ++i) {
        const Promotion& p = promotions.at(i);
        if (p.kind != QLatin1String("1") || c.zpcx < 0)
            continue;
        Decimal sum;
        for (int r = 0; r < lines.rowCount(); ++r) {
            if (shares && !t.parts[std::size_t(r)].dirty) {
                if (t.parts[std::size_t(r)].tiers & (quint64(1) << i))
                    sum += t.parts[std::size_t(r)].tierAmount;
            } else if (textIs(lines.row(r), c.zpcx, p.code, Qt::CaseInsensitive)) {
                sum += decimalAt(lines.row(r), c.je);
            }
        }
        if (sum <= Decimal())
            continue;
        // The highest tier reached.
        for (int i = 2; i >= 0; --i) {
            if (p.tierAmount[i] > Decimal() && sum >= p.tierAmount[i]) {
                total += p.tierOff[i];
                break;
            }
        }
    }
    BillDocument::RecalcGuard quiet(m_doc);
    setHeaderDecimal(QStringLiteral("TJE"), total);
}

std::optional<Decimal> rulePointsOf(const QString& rule, const Decimal& quantity, const Decimal& amount,
                                    const Decimal& margin, int decimals, Interaction* ui)
{
    if (!rule.contains(QLatin1Char('-')))
        return std::nullopt;
    const QChar kind = rule.isEmpty() ? QChar() : rule.at(0);
    const Decimal n = Decimal::tryParse(QStringView(rule).mid(2, 10).trimmed()).value_or(Decimal());
    if (n <= Decimal())
        return Decimal();
    const QString label = QStringLiteral("积分合计");
    switch (kind.unicode()) {
    case '1':
        return roundToDecimals(decimals, QString(), quotient(amount, n), ui);
    case '2':
        return roundToDecimals(decimals, label, n * quantity, ui);
    case '3':
        return roundToDecimals(decimals, label, quotient(n * amount, Hundred), ui);
    case '4':
        return roundToDecimals(decimals, label, quotient(n * margin, Hundred), ui);
    default:
        return Decimal();
    }
}

SalePricing::LinePart SalePricing::linePart(int r, const LineColumns& c, Interaction& ui)
{
    RecordSet& lines = m_doc.lines();
    LinePart p;
    p.dirty = false;
    const RecordRow l = lines.row(r);
    if (c.zpcx >= 0) {
        const QList<Promotion>& promotions = m_promotions.all();
        for (int i = 0; i < promotions.size() && i < 64; ++i)
            if (promotions.at(i).kind == QLatin1String("1") && textIs(l, c.zpcx, promotions.at(i).code, Qt::CaseInsensitive))
                p.tiers |= quint64(1) << i;
        p.tierAmount = decimalAt(l, c.je);
    }
    if (textIs(l, c.spbm, u""))
        return p;
    p.counted = true;
    const bool costs = c.xscb >= 0 && c.xsml >= 0;
    const Decimal sl = decimalAt(l, c.sl);
    const Decimal je = decimalAt(l, c.je);
    Decimal xscb, xsml;
    if (costs) {
        xscb = roundMoney(QStringLiteral("销售成本"), decimalAt(l, c.cbjj) * sl, &ui);
        xsml = roundMoney(QStringLiteral("销售毛利"), je - xscb, &ui);
        // Most lines keep their values: written only when they change. A
        // refused write is tried again by every calculation.
        if (l.isNull(c.xscb) || decimalAt(l, c.xscb) != xscb)
            p.noisy |= !lines.setValue(r, c.xscb, dv(xscb));
        if (l.isNull(c.xsml) || decimalAt(l, c.xsml) != xsml)
            p.noisy |= !lines.setValue(r, c.xsml, dv(xsml));
    }
    const auto zkje = lineDiscountAmount(decimalAt(l, c.yj), sl, je, flagAt(l, c.zp));
    if (c.zkje >= 0 && (l.isNull(c.zkje) != !zkje || (zkje && decimalAt(l, c.zkje) != *zkje)))
        p.noisy |= !lines.setValue(r, c.zkje, zkje ? dv(*zkje) : QVariant());
    p.qty = sl;
    p.amount = je;
    p.tax = decimalAt(l, c.se);
    p.total = decimalAt(l, c.hj);
    p.discount = zkje.value_or(Decimal());
    p.cost = xscb;
    p.margin = xsml;
    p.saves = c.djLsj >= 0;
    if (p.saves)
        p.saving = roundMoney(QString(), decimalAt(l, c.djLsj) * sl, nullptr) - je;
    if (flagAt(l, c.jf)) {
        if (const auto points = rulePointsOf(textAt(l, c.jfgz), sl, je, xsml, m_state.pointsDecimals, &ui)) {
            p.pointsKind = LinePart::RulePoints;
            p.points = *points;
        } else {
            p.pointsKind = LinePart::BasePoints;
            p.points = je;
        }
    }
    return p;
}

void SalePricing::calculate(int changedRow)
{
    RecordSet& lines = m_doc.lines();
    m_pointsBase = Decimal();
    m_rulePoints = Decimal();
    if (changedRow >= 0) {
        applyItemPromotion(changedRow);
        applyTieredReduction();
    }
    const int current = lines.currentRow();
    const LineColumns& c = columns();
    LineTotals& t = *m_totals;
    {
        BillDocument::RecalcGuard quiet(m_doc);
        RecordSet::Batch batch(lines);
        // A line whose figures told the user something tells it again each
        // time: while there is one, every line is worked out anew, in order.
        // Rows that come or go while a line is written start it over once.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!t.valid || t.noisy > 0 || t.parts.size() != std::size_t(lines.rowCount())
                || t.pointsDecimals != m_state.pointsDecimals) {
                t.reset(lines.rowCount());
                t.pointsDecimals = m_state.pointsDecimals;
            }
            const quint64 generation = t.generation;
            // The rows before the first marked one are as worked out; a row
            // marked again while the lines are written lowers the mark.
            const int from = int(t.firstDirty);
            t.firstDirty = t.parts.size();
            for (int r = from; r < lines.rowCount() && t.valid && t.generation == generation; ++r) {
                if (!t.parts[std::size_t(r)].dirty)
                    continue;
                t.take(t.parts[std::size_t(r)], false);
                t.parts[std::size_t(r)] = LinePart{};
                t.parts[std::size_t(r)].dirty = false; // a write below marks it again
                NotingInteraction ui(m_ui);
                LinePart p = linePart(r, c, ui);
                if (!t.valid || t.generation != generation)
                    break;
                p.noisy = p.noisy || ui.told;
                p.dirty = t.parts[std::size_t(r)].dirty;
                t.parts[std::size_t(r)] = p;
                t.take(p, true);
            }
            if (t.valid && t.generation == generation)
                break;
            t.valid = false;
        }
    }
    if (current >= 0 && current < lines.rowCount())
        lines.setCurrentRow(current);
    m_pointsBase = t.pointsBase;
    m_rulePoints = t.rulePoints;
    BillDocument::RecalcGuard quiet(m_doc);
    static const std::pair<QString, QString> kSums[] = {
        {QStringLiteral("ZSL"), QStringLiteral("总数量")}, {QStringLiteral("ZJE"), QStringLiteral("总金额")},
        {QStringLiteral("ZSE"), QStringLiteral("总税额")}, {QStringLiteral("ZHJ"), QStringLiteral("总合计")},
        {QStringLiteral("ZZK"), QStringLiteral("总折扣")}, {QStringLiteral("ZCB"), QStringLiteral("总成本")},
        {QStringLiteral("ZML"), QStringLiteral("总毛利")}, {QStringLiteral("YHE"), QStringLiteral("优惠额")}};
    const Decimal sums[] = {t.qty, t.amount, t.tax, t.total, t.discount, t.cost, t.margin, t.saving};
    for (int i = 0; i < 8; ++i)
        setHeaderDecimal(kSums[i].first, roundMoney(kSums[i].second, sums[i], &m_ui));
}

bool SalePricing::checkSettlement()
{
    const QString refusal = settlementRefusal();
    if (!refusal.isEmpty())
        m_ui.message(kPromptCaption, refusal, MsgIcon::Warning);
    return refusal.isEmpty();
}

QString SalePricing::settlementRefusal()
{
    Decimal j0, j1, j2, j3, j6, redeemed;
    if (RecordSet* s = m_doc.settlement()) {
        for (int r = 0; r < s->rowCount(); ++r) {
            const RecordRow l = s->row(r);
            const Decimal amount = l.decimal(QStringLiteral("JSJE"));
            QString refusal;
            switch (l.integer(QStringLiteral("LX"))) {
            case 0:
                j0 += amount;
                break;
            case 1:
                j1 += amount;
                break;
            case 2:
                if (!m_terms.member)
                    refusal = QStringLiteral("普通客户不能使用[储值卡]结算方式！");
                j2 += amount;
                break;
            case 3:
                if (!m_terms.member) {
                    refusal = QStringLiteral("普通客户不能使用[积分兑现金]结算方式！");
                } else if (m_state.pointsPerYuan <= Decimal()) {
                    refusal = QStringLiteral("系统中没有设置积分兑现金的比例，不能使用[积分兑现金]结算方式！");
                } else {
                    if (l.decimal(QStringLiteral("DXJF")).isZero())
                        s->setDecimal(r, QStringLiteral("DXJF"), (amount * m_state.pointsPerYuan).truncated(0));
                    redeemed += s->row(r).decimal(QStringLiteral("DXJF"));
                    j3 += amount;
                }
                break;
            case 6:
                j6 += amount;
                break;
            default:
                break;
            }
            if (!refusal.isEmpty())
                return refusal;
        }
    }
    // Stored value is paid from the member's card in use.
    if (j2 > Decimal() && !memberCardInUse(m_db, m_doc.text(QStringLiteral("DWBM"))))
        return noCardInUseMessage();
    BillDocument::RecalcGuard quiet(m_doc);
    const std::pair<const char*, Decimal> sums[] = {{"J0", j0}, {"J1", j1}, {"J2", j2},
                                                    {"J3", j3}, {"J6", j6}, {"DXJF", redeemed}};
    for (const auto& [field, sum] : sums)
        setHeader(QString::fromLatin1(field), dv(sum));

    // Points earned: money paid by points or as an expense earns no base
    // points; rule points stay as they are.
    QVariant earned;
    if (m_terms.member) {
        Decimal v = m_rulePoints;
        const Decimal base = m_returnPoints ? m_pointsBase - j3 : m_pointsBase - j3 - j6;
        if (m_state.amountPerPoint > Decimal())
            v += roundToDecimals(m_state.pointsDecimals, QString(), quotient(base, m_state.amountPerPoint), &m_ui);
        if (v > Decimal() || m_returnPoints)
            earned = dv(m_terms.doublePoints ? v * Decimal(2) : v);
    }
    setHeader(QStringLiteral("BCJF"), earned);
    return {};
}

void SalePricing::applyBillDiscount(const Decimal& percent)
{
    RecordSet& lines = m_doc.lines();
    m_terms.discount = percent;
    {
        BillDocument::RecalcGuard quiet(m_doc);
        setHeader(QStringLiteral("ZDZK"), dv(percent));
        for (int r = 0; r < lines.rowCount(); ++r) {
            if (lines.row(r).text(QStringLiteral("SPBM")).isEmpty())
                continue;
            if (lines.row(r).flag(QStringLiteral("DZ")))
                set(r, QStringLiteral("ZK"), dv(percent));
            recalcLinePrices(lines, r, PriceMode::SaleDiscount, false, Decimal(), Decimal(), m_state);
        }
        reapplyPromotions();
    }
    calculate();
}

bool SalePricing::mayDiscount(int row)
{
    if (row >= 0 && row < m_doc.lines().rowCount() && m_doc.lines().row(row).flag(QStringLiteral("DZ")))
        return true;
    m_ui.message(kPromptCaption, QStringLiteral("该商品不允许打折！"));
    return false;
}

void SalePricing::setTakenCard(const QString& card)
{
    m_takenCard = card.trimmed();
    m_takenBill = m_doc.number();
    m_takenMember = m_doc.isOpen() ? m_doc.text(QStringLiteral("DWBM")).trimmed() : QString();
}

QString SalePricing::takenCard() const
{
    if (m_takenCard.isEmpty() || !m_doc.isOpen() || m_doc.number() != m_takenBill
        || m_doc.text(QStringLiteral("DWBM")).trimmed() != m_takenMember)
        return {};
    return m_takenCard;
}

} // namespace lc::bills
