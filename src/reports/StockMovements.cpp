/*
 * Builds the goods movement reports and corrects the cost of approved bills. The reports share one
 * table of thirteen bill sources: movementStart settles the day counting begins, readMovements
 * sums each source per goods item, and the openers sort those sums into columns and fill a
 * RecordSet. The goods ledger uses the same sources and conditions but reads single lines, sorts
 * them and carries a running balance. The openers define their columns before they check the date
 * range, so a refused range leaves an open set without rows. respreadCost stands apart: it moves a
 * cost difference through a bill's lines, its header and the stock row in one transaction.
 */
#include "reports/StockMovements.h"

#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/Rights.h"
#include "core/Rounding.h"
#include "core/db/Database.h"
#include "core/db/Transaction.h"
#include "engines/SerialNumbers.h"
#include "reports/ReportEngine.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <vector>

namespace lc::reports {

namespace {

// The value of a flag column that is set. billCondition compares both SH and QR with it, and
// respreadCost tests the locked header's SH against it.
QString movementAlias() { return QStringLiteral("T"); }

// Where the movements count from when no year has started the books again.
const QDate kBooksStart(1899, 1, 1);

// An empty code and "%" both mean no choice. Callers then leave the condition out altogether
// instead of matching everything, so rows whose column is NULL are not lost.
bool isAllCodes(const QString& code)
{
    return code.isEmpty() || code == QLatin1String("%");
}

// Column names go in as Latin-1, the Chinese texts as UTF-8. An empty qty or price says the bill
// has no such column, and the readers select a literal 0 for it. The warehouse and name columns
// carry their table alias (Z. or M.), while quantity, price and amount are bare and get "M." from
// the reader.
MovementSource source(int sort, const char* caption, const char* code, const char* column, MovementSide side,
                      const char* qty, const char* price, const char* amount, const char* warehouse, const char* lead,
                      const char* name, const char* tail = "")
{
    MovementSource s;
    s.sort = sort;
    s.caption = QString::fromUtf8(caption);
    s.code = QLatin1String(code);
    s.column = QLatin1String(column);
    s.side = side;
    s.quantity = QLatin1String(qty);
    s.price = QLatin1String(price);
    s.amount = QLatin1String(amount);
    s.warehouse = QLatin1String(warehouse);
    s.zyLead = QString::fromUtf8(lead);
    s.zyName = QLatin1String(name);
    s.zyTail = QString::fromUtf8(tail);
    return s;
}

// Decimal sums read as the columns store them (4 places), so a sum a
// database adds in floating point reads the same everywhere.
Decimal sum4(const QVariant& v)
{
    return Decimal::fromVariant(v).rounded(4);
}

// Midnight at the start of the day. Ranges are half open and bind the day after the last one as
// their upper bound: a range up to 31 March binds 1 April 00:00, so a bill of 31 March 18:30 still
// counts.
QVariant movementDayStart(const QDate& d)
{
    return QVariant(QDateTime(d, QTime(0, 0)));
}

// A WHERE fragment and its values, in order.
struct MovementSql {
    QString text;
    db::Params params;
    // Text and values must grow in the same call, because the placeholders are matched by
    // position: a fragment with two marks brings two values, in the order the marks stand in the
    // text.
    void add(const QString& t, const db::Params& p = {})
    {
        text += t;
        params += p;
    }
};

// The bills a source counts: approved (a repair: out of 待维修), received
// for a transfer's receiving side, dated in [from, before).
void billCondition(MovementSql& s, const MovementSource& src, const QVariant& from, const QVariant& before)
{
    // Repairs are chosen by their state WXZT instead of the approval flag. A NULL state does not
    // pass, since a comparison with NULL is not true in SQL. This fragment opens the WHERE clause,
    // so it has to come before the warehouse, goods and colour conditions, which begin with "and".
    if (src.repair)
        s.add(QStringLiteral(" where Z.WXZT<>?"), {QStringLiteral("待维修")});
    else
        s.add(QStringLiteral(" where Z.SH=?"), {movementAlias()});
    // Only the receiving side asks for QR. A transfer that is approved but not yet received has
    // therefore left the sending warehouse and does not yet count in the receiving one.
    if (src.confirmed)
        s.add(QStringLiteral(" and Z.QR=?"), {movementAlias()});
    s.add(QStringLiteral(" and Z.RQ>=? and Z.RQ<?"), {from, before});
}

// The warehouse restriction on the source's column: the operator's rights
// always, a chosen code with its sub-warehouses on top.
void warehouseCondition(db::Database& db, const LoginState& state, MovementSql& s, const QString& column,
                        const QString& warehouse)
{
    // The code is matched as a prefix, so a choice of "01" also takes "0101" and "0102".
    if (!isAllCodes(warehouse))
        s.add(QStringLiteral(" and ") + db.dialect().likeCi(column),
              {db::Dialect::likePattern(warehouse, db::LikeMatch::StartsWith)});
    // Added even when a warehouse was chosen, so a choice narrows what the operator may see and
    // cannot widen it.
    const SqlFilter rights = warehouseRightFilter(state, column, QStringLiteral("and"));
    s.add(rights.sql, rights.params);
}

// The category and brand choice as a condition on `goodsColumn`.
void goodsCondition(db::Database& db, MovementSql& s, const QString& goodsColumn, const MovementFilters& f)
{
    // Without a choice no subselect is added, and goods that have no row in BM_SP stay in the
    // report. As soon as a category or brand is chosen they drop out, because the codes are then
    // looked up in BM_SP.
    if (isAllCodes(f.category) && isAllCodes(f.brand))
        return;
    MovementSql inner;
    QStringList terms;
    // A category is matched by prefix and takes its sub-categories, a brand must match exactly.
    // Each term is added together with its value, which keeps the two lists in step.
    if (!isAllCodes(f.category)) {
        terms << db.dialect().likeCi(QStringLiteral("LB"));
        inner.params << db::Dialect::likePattern(f.category, db::LikeMatch::StartsWith);
    }
    if (!isAllCodes(f.brand)) {
        terms << QStringLiteral("PPBM=?");
        inner.params << f.brand;
    }
    s.add(QStringLiteral(" and ") + goodsColumn + QStringLiteral(" in (select BM from BM_SP where ")
              + terms.join(QStringLiteral(" and ")) + QLatin1Char(')'),
          inner.params);
}

// Header as Z and lines as M: the conditions and the source columns rely on these two aliases. The
// single arg call fills both places of %1, so XSD gives XSD_ZB and XSD_MX.
QString tables(const MovementSource& src)
{
    return QStringLiteral(" from %1_ZB Z join %1_MX M on M.ID=Z.ID").arg(src.code);
}

// Per goods item: the movements before the range (netted into the opening)
// and each source's quantity and amount in the range.
struct GoodsMovements {
    // The opening is already netted: increases less decreases before the split date.
    Decimal openQty, openAmount;
    // Indexed by the position in movementSources(), so the size must match the length of that
    // list. The figures keep the sign the bills store; the side is applied by the reports.
    std::array<Decimal, 13> qty{}, amount{};
    QString name, config, origin, unit;
    // Set once a BM_SP row was found; until then the texts are empty.
    bool known = false;
    // Fee goods (SXBM "F") are read like others and dropped in sortedCodes, so they reach neither
    // the rows nor the totals.
    bool fee = false;
};

// Signed effect of a source's sums on the stock (the count's quantity
// carries its own sign).
int stockSign(const MovementSource& s)
{
    // A count of -3 therefore lowers the stock by 3 with the factor 1, while a sale of 3 needs the
    // factor -1.
    return s.side == MovementSide::Out ? -1 : 1;
}

// Reads every source over [start, end]: the sums before `rangeStart` go into
// the opening, the rest into the source's range figures. One grouped
// statement per source, the goods master joined to its rows. When the
// movements count from 1 January of a year with an opening stock bill, that
// year's opening bills (a year-end carry's too) are the opening whatever the
// range: all of them go into the opening, none into the range.
QHash<QString, GoodsMovements> readMovements(db::Database& db, const LoginState& state, const MovementFilters& f,
                                            const QDate& start)
{
    const QVariant from = movementDayStart(start);
    // A range that begins before the counted start is cut to that start, which leaves the opening
    // of ordinary sources empty.
    const QVariant rangeStart = movementDayStart(std::max(f.from, start));
    const QVariant before = movementDayStart(f.to.addDays(1));
    const bool yearOpening = start != kBooksStart;
    const QVariant yearEnd = movementDayStart(QDate(start.year() + 1, 1, 1));
    QHash<QString, GoodsMovements> goods;
    const QList<MovementSource>& sources = movementSources();
    for (int i = 0; i < sources.size(); ++i) {
        const MovementSource& src = sources[i];
        const bool wholeOpening = yearOpening && src.opening;
        // With books starting on 1 January 2024 and a range of March, an ordinary source splits at
        // 1 March. An opening bill dated 15 May splits at 1 January 2025 and so falls wholly into
        // Q0, the opening.
        const QVariant split = wholeOpening ? yearEnd : rangeStart;
        const QString q = src.quantity.isEmpty() ? QStringLiteral("0") : QStringLiteral("M.") + src.quantity;
        const QString a = QStringLiteral("M.") + src.amount;
        MovementSql u;
        // The sums are grouped in the inner select by goods code alone and the master is joined
        // outside, so its text columns need no grouping. The left join keeps goods that have no
        // master row. The date mark stands four times, for Q0, A0, Q1 and A1, hence the split
        // value is bound four times.
        u.add(QStringLiteral("select U.SPBM,U.Q0,U.A0,U.Q1,U.A1,S.BM,S.MC,S.PZMC,S.CDMC,S.JLDW,S.SXBM from (select M.SPBM,"
                             "sum(case when Z.RQ<? then %1 else 0 end) as Q0,sum(case when Z.RQ<? then %2 else 0 end) as A0,"
                             "sum(case when Z.RQ>=? then %1 else 0 end) as Q1,sum(case when Z.RQ>=? then %2 else 0 end) as A1")
                  .arg(q, a),
              {split, split, split, split});
        u.add(tables(src));
        // The upper bound moves to the year's end together with the split; with the usual bound an
        // opening bill dated after the range would be left out.
        billCondition(u, src, from, wholeOpening ? yearEnd : before);
        warehouseCondition(db, state, u, src.warehouse, f.warehouse);
        goodsCondition(db, u, QStringLiteral("M.SPBM"), f);
        u.add(QStringLiteral(" group by M.SPBM) U left join BM_SP S on S.BM=U.SPBM"));
        const int sign = stockSign(src);
        db::Query query = db.query(u.text, u.params);
        while (query.next()) {
            // Creates the entry when the code is first seen. Later sources add to the same entry,
            // so one goods item collects the figures of all its bills.
            GoodsMovements& g = goods[query.value(0).toString()];
            // Only the opening gets the sign, as it is a single net figure. The range figures stay
            // unsigned because the reports show increases and decreases in separate columns.
            g.openQty += sum4(query.value(1)) * Decimal(sign);
            g.openAmount += sum4(query.value(2)) * Decimal(sign);
            g.qty[size_t(i)] += sum4(query.value(3));
            g.amount[size_t(i)] += sum4(query.value(4));
            // The first source that finds the master row supplies the texts. S.BM is NULL when the
            // left join found none, and the entry then stays unknown.
            if (!g.known && !query.value(5).isNull()) {
                g.known = true;
                g.name = query.value(6).toString();
                g.config = query.value(7).toString();
                g.origin = query.value(8).toString();
                g.unit = query.value(9).toString();
                g.fee = query.value(10).toString() == QLatin1String("F");
            }
        }
    }
    return goods;
}

// The goods master's columns of codes that only the stock rows name.
void readGoods(db::Database& db, QHash<QString, GoodsMovements>& goods, const QStringList& codes)
{
    // Reading in groups of 500 bounds the number of values in one statement: 1200 codes take three
    // statements, of 500, 500 and 200. An empty list runs none.
    for (qsizetype at = 0; at < codes.size(); at += 500) {
        const QStringList chunk = codes.mid(at, 500);
        QStringList marks;
        db::Params params;
        for (const QString& c : chunk) {
            marks << QStringLiteral("?");
            params << c;
        }
        db::Query q = db.query(QStringLiteral("select BM,MC,PZMC,CDMC,JLDW,SXBM from BM_SP where BM in (")
                                   + marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                               params);
        // A code without a master row returns nothing here and keeps known = false, which later
        // gives it its remark.
        while (q.next()) {
            GoodsMovements& g = goods[q.value(0).toString()];
            g.known = true;
            g.name = q.value(1).toString();
            g.config = q.value(2).toString();
            g.origin = q.value(3).toString();
            g.unit = q.value(4).toString();
            g.fee = q.value(5).toString() == QLatin1String("F");
        }
    }
}

// A read-only column that is computed and not bound to a table. Decimals get two places unless the
// caller sets another format before defining the field.
RecordField field(const QString& name, const QString& label, FieldType type, int width, bool visible = true)
{
    RecordField r;
    r.name = name;
    r.label = label;
    r.type = type;
    r.visible = visible;
    r.displayWidth = width;
    r.readOnly = true;
    r.runtime = true;
    if (type == FieldType::Decimal)
        r.displayFormat = QStringLiteral("0.00");
    return r;
}

// These five fields must be defined first and in this order: openTransferDetail writes them by the
// indexes 0 to 4 and puts its totals caption into index 1.
void goodsFields(RecordSet& set)
{
    set.defineField(field(QStringLiteral("SPBM"), QStringLiteral("商品编码"), FieldType::Text, 15));
    set.defineField(field(QStringLiteral("SPMC"), QStringLiteral("商品名称"), FieldType::Text, 20));
    set.defineField(field(QStringLiteral("PZMC"), QStringLiteral("配置"), FieldType::Text, 15));
    set.defineField(field(QStringLiteral("CDMC"), QStringLiteral("产地"), FieldType::Text, 15));
    set.defineField(field(QStringLiteral("JLDW"), QStringLiteral("单位"), FieldType::Text, 4));
}

// A figure that shows only when it is not 0 (an empty cell otherwise).
void nonZeroCell(RecordSet::RowValues& v, int field, const Decimal& d)
{
    if (!d.isZero())
        v.setDecimal(field, d);
}

// The day of a stored date-time: SQLite hands the text over, whose first ten
// characters are the day, read without the local-time conversion of a full
// date-time.
QDate dayOf(const QVariant& v)
{
    if (v.typeId() == QMetaType::QString) {
        const QDate day = QDate::fromString(QStringView(v.toString()).left(10), Qt::ISODate);
        if (day.isValid())
            return day;
    }
    // Reached for a real date-time value, and for a text whose first ten characters are not an ISO
    // date.
    return v.toDateTime().date();
}

// An invalid variant leaves the cell empty, so a zero is not displayed as 0.00.
QVariant nonZero(const Decimal& d)
{
    return d.isZero() ? QVariant() : d.toVariant();
}

// The goods codes in order, fee goods left out.
QStringList sortedCodes(const QHash<QString, GoodsMovements>& goods)
{
    // The hash has no order of its own; sorting here fixes the row order. Goods that only the
    // stock rows name must have been through readGoods first, or a fee item among them would not
    // be recognised.
    QStringList codes;
    for (auto it = goods.cbegin(); it != goods.cend(); ++it)
        if (!it->fee)
            codes << it.key();
    std::sort(codes.begin(), codes.end());
    return codes;
}

// Stands in the goods name column of the summaries and in the bill type column of the ledger.
const QString kTotals = QStringLiteral("合  计");

} // namespace

// The order is binding: a source's sort is its position plus 1, the ledger finds a caption with
// sources[sort - 1], and GoodsMovements indexes its arrays by position. A new source also needs a
// column in changeColumns, unless it is a count.
const QList<MovementSource>& movementSources()
{
    using S = MovementSide;
    // Built on the first call and shared afterwards. The transfer bill DBD stands in it twice:
    // received stock is valued with JE, sent stock with its cost DBCB. The two Out sources without
    // a quantity change only the stock amount, so a positive JE there lowers it.
    static const QList<MovementSource> list = [] {
        QList<MovementSource> l = {
            source(1, "期初库存单", "QCKCD", "QK", S::In, "SL", "DJ", "JE", "Z.CKBM", "-", "Z.CKMC"),
            source(2, "采购入库单", "RKD", "RK", S::In, "SL", "DJ", "JE", "Z.CKBM", "-", "Z.DWMC"),
            source(3, "销售退货单", "XTD", "XT", S::In, "SL", "CBJJ", "XSCB", "Z.CKBM", "-", "Z.DWMC"),
            source(4, "调拨单", "DBD", "DR", S::In, "SL", "DJ", "JE", "Z.DRCKBM", "-从[", "Z.DCCKMC", "]调入"),
            source(5, "报溢单", "BYD", "BY", S::In, "SL", "DJ", "JE", "Z.CKBM", "-", "Z.CKMC"),
            source(6, "销售出库单", "XSD", "XS", S::Out, "SL", "CBJJ", "XSCB", "Z.CKBM", "-", "Z.DWMC"),
            source(7, "采购退货单", "THD", "TH", S::Out, "SL", "DJ", "JE", "Z.CKBM", "-", "Z.DWMC"),
            source(8, "盘点单", "PDD", "PD", S::Count, "SL", "DJ", "JE", "Z.CKBM", "-", "Z.CKMC"),
            source(9, "报损单", "BSD", "BS", S::Out, "SL", "DJ", "JE", "Z.CKBM", "-", "Z.CKMC"),
            source(10, "维修单", "WXD", "WX", S::Out, "SL", "CBJJ", "XSCB", "Z.CKBM", "-", "Z.CKMC"),
            source(11, "调拨单", "DBD", "DC", S::Out, "SL", "CBJJ", "DBCB", "Z.DCCKBM", "-调出至[", "Z.DRCKMC", "]"),
            source(12, "供货商保价单", "GBD", "BJ", S::Out, "", "", "JE", "M.CKBM", "-", "M.CKMC"),
            source(13, "库存调整单", "TZD", "TZ", S::Out, "", "", "JE", "Z.CKBM", "-", "Z.CKMC"),
        };
        // The flags below are set by list position, which is sort - 1: l[3] is the receiving side
        // of the transfer with sort 4. Moving an entry means moving its flag.
        l[0].opening = true;
        // The opening bill has no handler to select, so the ledger reads an empty text in its
        // place.
        l[0].handler = false;
        // Returns, and sales below, enter the ledger with their day only, without the time.
        l[2].dayOnly = true;
        l[3].confirmed = true;
        l[5].dayOnly = true;
        l[9].repair = true;
        return l;
    }();
    return list;
}

// Decides where counting begins. An approved opening bill anywhere in the year of `to` restarts
// the books on 1 January of that year, whichever warehouse it belongs to; otherwise everything
// since kBooksStart counts. On refusal `start` is not set and the caller must stop.
bool movementStart(db::Database& db, const QDate& from, const QDate& to, QDate& start, QString* error)
{
    const int year = to.year();
    const QVariant found =
        db.scalar(QStringLiteral("select count(*) from QCKCD_ZB where SH=? and RQ>=? and RQ<?"),
                  {movementAlias(), movementDayStart(QDate(year, 1, 1)), movementDayStart(QDate(year + 1, 1, 1))});
    if (found.toLongLong() == 0) {
        start = kBooksStart;
        return true;
    }
    // A year with its own opening bill cannot be joined to the year before. With an opening bill
    // in 2024, the range 20 December 2023 to 10 January 2024 is refused; without one it is
    // allowed.
    if (from.year() != year) {
        if (error)
            *error = QStringLiteral("日期范围不能跨年度！");
        return false;
    }
    start = QDate(year, 1, 1);
    return true;
}

// The position of a text is the item number that applyStockAnalysisDisplay takes, so the order
// must stay.
QStringList stockAnalysisDisplayItems()
{
    return {QStringLiteral("全部显示"), QStringLiteral("不显示库存数量为零的商品"), QStringLiteral("仅显示库存数量有差异的商品")};
}

// Only hides rows. The totals are not summed again and keep covering the hidden goods.
void applyStockAnalysisDisplay(RecordSet& set, int item)
{
    // A negative item, as a list without a selection gives, also shows everything.
    if (item <= 0) {
        set.setFilter({});
        return;
    }
    // Item 1 tests the closing quantity, any higher item the difference KCCY. That column is
    // filled only when the range ends today, so for an earlier range there is no difference to
    // show.
    const QString column = item == 1 ? QStringLiteral("JCSL") : QStringLiteral("KCCY");
    set.setFilter([column](const RecordRow& r) { return !Decimal::fromVariant(r.value(column)).isZero(); });
}

// Defines the columns without reading data. Cost columns exist even for an operator who may not
// see costs; they are only invisible, so looking up a field by name works either way.
void openStockAnalysisColumns(const LoginState& state, RecordSet& set)
{
    set.close();
    goodsFields(set);
    const bool cost = !state.hideCost;
    // This order is the order of Row::v and of the name list in openStockAnalysis; the three must
    // change together.
    const struct {
        const char* name;
        const char* label;
        bool costly;
    } figures[] = {{"QCSL", "期初|数量", false}, {"QCJE", "期初|金额", true},     {"RKSL", "本期增加|数量", false},
                   {"RKJE", "本期增加|金额", true}, {"CKSL", "本期减少|数量", false}, {"CKJE", "本期减少|金额", true},
                   {"JCSL", "结存|数量", false},    {"CBJJ", "结存|均价", true},     {"JCJE", "结存|金额", true},
                   {"KCSL", "当前库存|数量", false}, {"KCCY", "当前库存|差异", false}};
    for (const auto& f : figures)
        set.defineField(field(QLatin1String(f.name), QString::fromUtf8(f.label), FieldType::Decimal, 10, cost || !f.costly));
    set.defineField(field(QStringLiteral("BZ"), QStringLiteral("备注"), FieldType::Text, 30));
    set.openEmpty();
}

// Reads the movements, adds goods that occur only in the stock table, computes one row per goods
// item and writes the totals above them. For each item the closing is opening plus increase less
// decrease, and KCCY compares it with the stock table.
bool openStockAnalysis(db::Database& db, const LoginState& state, const MovementFilters& filters, const QDate& today,
                       RecordSet& set, QString* error)
{
    openStockAnalysisColumns(state, set);
    const bool cost = !state.hideCost;

    QDate start;
    if (!movementStart(db, filters.from, filters.to, start, error))
        return false;
    QHash<QString, GoodsMovements> goods = readMovements(db, state, filters, start);
    QSet<QString> stockOnly;

    // The stock rows, when the range ends today.
    const bool current = filters.to == today;
    QHash<QString, Decimal> stock;
    if (current) {
        MovementSql s;
        // The "1=1" gives the fragments below, which all begin with "and", a WHERE clause to
        // follow.
        s.add(QStringLiteral("select K.SPBM,sum(K.KCSL) from KC_KCDTB K where 1=1"));
        warehouseCondition(db, state, s, QStringLiteral("K.CKBM"), filters.warehouse);
        goodsCondition(db, s, QStringLiteral("K.SPBM"), filters);
        s.add(QStringLiteral(" group by K.SPBM having sum(K.KCSL)<>0"));
        db::Query q = db.query(s.text, s.params);
        QStringList unknown;
        while (q.next()) {
            const QString code = q.value(0).toString();
            stock.insert(code, sum4(q.value(1)));
            // Goods with stock but no movement are collected first and added after the loop, so
            // their master data can be read in groups.
            if (!goods.contains(code))
                unknown << code;
        }
        for (const QString& code : unknown) {
            // The bare index expression creates an empty entry. Its movements are 0, so its whole
            // stock appears as the difference.
            goods[code];
            stockOnly.insert(code);
        }
        readGoods(db, goods, unknown);
    }

    const QList<MovementSource>& sources = movementSources();
    const QStringList codes = sortedCodes(goods);
    struct Row {
        QString code;
        // Points into the hash, which must get no new entries while the rows are in use.
        const GoodsMovements* g;
        std::array<Decimal, 11> v; // QCSL..KCCY
        bool hasStock = false;
    };
    std::vector<Row> rows;
    rows.reserve(codes.size());
    std::array<Decimal, 11> totals{};
    for (const QString& code : codes) {
        const GoodsMovements& g = goods[code];
        Row r{code, &g, {}, false};
        Decimal& qcsl = r.v[0];
        Decimal& qcje = r.v[1];
        Decimal& rksl = r.v[2];
        Decimal& rkje = r.v[3];
        Decimal& cksl = r.v[4];
        Decimal& ckje = r.v[5];
        qcsl = g.openQty;
        qcje = g.openAmount;
        for (int i = 0; i < sources.size(); ++i) {
            const Decimal q = g.qty[i], a = g.amount[i];
            const MovementSource& src = sources[i];
            // A count belongs to the side its quantity tells: +2 is an increase. A count of -3
            // goes to the decrease, where subtracting it shows 3. The amount follows the
            // quantity's side.
            const bool in = src.side == MovementSide::In || (src.side == MovementSide::Count && q > Decimal());
            if (in) {
                rksl += q;
                rkje += a;
            } else if (src.side == MovementSide::Count) {
                cksl -= q;
                ckje -= a;
            } else {
                cksl += q;
                ckje += a;
            }
        }
        // With an opening of 10 for 100.00, an increase of 5 for 65.00 and a decrease of 3 for
        // 33.00, the closing is 12 for 132.00 and the average price 11.
        r.v[6] = qcsl + rksl - cksl;
        r.v[8] = qcje + rkje - ckje;
        // A zero or negative closing quantity gets no average, which also keeps the division away
        // from zero.
        if (r.v[6] > Decimal())
            r.v[7] = ReportEngine::reportRound(Decimal::divide(r.v[8], r.v[6], 10), state.priceDecimals);
        if (current) {
            r.hasStock = stock.contains(code);
            // A code without a stock row reads as 0, so a closing of 12 gives a difference of -12.
            r.v[9] = stock.value(code);
            r.v[10] = (r.v[9] - r.v[6]).rounded(state.qtyDecimals);
        }
        for (int i = 0; i < 11; ++i)
            if (i != 7)
                totals[i] += r.v[i];
        rows.push_back(r);
    }
    const int n = int(rows.size());
    const QStringList names = {QStringLiteral("QCSL"), QStringLiteral("QCJE"), QStringLiteral("RKSL"), QStringLiteral("RKJE"),
                               QStringLiteral("CKSL"), QStringLiteral("CKJE"), QStringLiteral("JCSL"), QStringLiteral("CBJJ"),
                               QStringLiteral("JCJE"), QStringLiteral("KCSL"), QStringLiteral("KCCY")};
    std::array<int, 11> idx{};
    for (int i = 0; i < 11; ++i)
        idx[i] = set.fieldIndex(names[i]);
    // The positions of QCJE, RKJE, CKJE, CBJJ and JCJE, matching the costly entries in
    // openStockAnalysisColumns. Their values are left out of the rows as well, so hiding the
    // column is not the only barrier.
    auto costly = [](int i) { return i == 1 || i == 3 || i == 5 || i == 7 || i == 8; };
    const int spbm = set.fieldIndex(QStringLiteral("SPBM")), spmc = set.fieldIndex(QStringLiteral("SPMC")),
              pzmc = set.fieldIndex(QStringLiteral("PZMC")), cdmc = set.fieldIndex(QStringLiteral("CDMC")),
              jldw = set.fieldIndex(QStringLiteral("JLDW")), bz = set.fieldIndex(QStringLiteral("BZ"));
    // Row 0 holds the totals, so the goods of row `index` are at index - 1.
    set.replaceRows(n + 1, [&](int index, RecordSet::RowValues& v) {
        if (index == 0) {
            v.set(spmc, kTotals);
            for (int i = 0; i < 11; ++i)
                if (i != 7 && (cost || !costly(i)))
                    v.set(idx[i], nonZero(totals[i]));
            return;
        }
        const Row& r = rows[size_t(index - 1)];
        v.set(spbm, r.code);
        // A code that is missing from the goods master too ends with the other remark, which is
        // written over this one below.
        if (stockOnly.contains(r.code))
            v.set(bz, QStringLiteral("该编码在业务单据中不存在！"));
        if (r.g->known) {
            v.set(spmc, r.g->name);
            v.set(pzmc, r.g->config);
            v.set(cdmc, r.g->origin);
            v.set(jldw, r.g->unit);
        } else {
            v.set(bz, QStringLiteral("该编码在商品资料表中不存在！"));
        }
        for (int i = 0; i < 11; ++i)
            if (cost || !costly(i))
                v.set(idx[i], nonZero(r.v[i]));
        // nonZero left the cell empty for 0. An item that has a stock row shows its figure even if
        // the sum rounds to 0 at four places.
        if (current && r.hasStock)
            v.set(idx[9], r.v[9].toVariant());
    });
    set.first();
    return true;
}

QStringList stockChangesModes()
{
    return {QStringLiteral("按数量汇总"), QStringLiteral("按金额汇总")};
}

namespace {

struct ChangeColumn {
    // For an ordinary source this equals MovementSource::column. QC, PY, PK and QM belong to no
    // source and are filled separately.
    QString name;
    QString label;
};

// The columns: the opening, five kinds of increase (and the opening bills of
// the range), eight of decrease, the closing.
QList<ChangeColumn> changeColumns(bool amounts)
{
    // Every source that is not a count must find its column code in this list, because
    // openStockChanges uses the position as an index. The count's own code PD is absent on
    // purpose: its figure goes to PY or PK. QC must stay first and QM last.
    const QString up = QStringLiteral("本期增加|"), down = QStringLiteral("本期减少|");
    return {
        {QStringLiteral("QC"), amounts ? QStringLiteral("期初金额") : QStringLiteral("期初数量")},
        {QStringLiteral("QK"), up + QStringLiteral("期初")},
        {QStringLiteral("RK"), up + QStringLiteral("入库")},
        {QStringLiteral("XT"), up + QStringLiteral("销退")},
        {QStringLiteral("DR"), up + QStringLiteral("调入")},
        {QStringLiteral("BY"), up + QStringLiteral("报溢")},
        {QStringLiteral("PY"), up + QStringLiteral("盘盈")},
        {QStringLiteral("XS"), down + QStringLiteral("销售")},
        {QStringLiteral("TH"), down + QStringLiteral("退货")},
        {QStringLiteral("DC"), down + QStringLiteral("调出")},
        {QStringLiteral("BS"), down + QStringLiteral("报损")},
        {QStringLiteral("WX"), down + QStringLiteral("维修")},
        {QStringLiteral("BJ"), down + QStringLiteral("保价")},
        {QStringLiteral("TZ"), down + QStringLiteral("调整")},
        {QStringLiteral("PK"), down + QStringLiteral("盘亏")},
        {QStringLiteral("QM"), amounts ? QStringLiteral("期末余额") : QStringLiteral("期末数量")},
    };
}

} // namespace

void openStockChangesColumns(const LoginState& state, bool amounts, RecordSet& set)
{
    const QList<ChangeColumn> columns = changeColumns(amounts);
    set.close();
    goodsFields(set);
    // The format follows the operator's settings: three quantity decimals give "0.000".
    const QString format = QStringLiteral("0.") + QString(amounts ? state.priceDecimals : state.qtyDecimals, QLatin1Char('0'));
    for (const ChangeColumn& c : columns) {
        RecordField f = field(c.name, c.label, FieldType::Decimal, 10);
        f.displayFormat = format;
        set.defineField(f);
    }
    set.openEmpty();
}

// Shows the same movements as the stock analysis, but with a column per kind of bill and either
// quantities or amounts throughout. The opening and each source's figure also feed the closing, so
// a row always adds up across its columns.
bool openStockChanges(db::Database& db, const LoginState& state, const MovementFilters& filters, bool amounts,
                      RecordSet& set, QString* error)
{
    // Checked before the set is touched, so a refused amounts view leaves the previous contents
    // standing. A refused date range, further down, leaves the new columns without rows.
    if (amounts && state.hideCost) {
        if (error)
            *error = QStringLiteral("不好意思，您没有[成本查看权],不能查看[按金额汇总]的数据！");
        return false;
    }
    const QList<MovementSource>& sources = movementSources();
    const QList<ChangeColumn> columns = changeColumns(amounts);
    openStockChangesColumns(state, amounts, set);

    QDate start;
    if (!movementStart(db, filters.from, filters.to, start, error))
        return false;
    const QHash<QString, GoodsMovements> goods = readMovements(db, state, filters, start);
    const QStringList codes = sortedCodes(goods);
    const int count = int(columns.size());
    auto columnOf = [&](const QString& name) {
        for (int i = 0; i < count; ++i)
            if (columns[i].name == name)
                return i;
        return -1;
    };
    const int pyColumn = columnOf(QStringLiteral("PY")), pkColumn = columnOf(QStringLiteral("PK"));
    std::vector<std::vector<Decimal>> rows;
    rows.reserve(codes.size());
    std::vector<Decimal> totals(count);
    for (const QString& code : codes) {
        const GoodsMovements& g = goods[code];
        std::vector<Decimal> v(count);
        v[0] = amounts ? g.openAmount : g.openQty;
        Decimal closing = v[0];
        for (int i = 0; i < sources.size(); ++i) {
            const MovementSource& src = sources[i];
            // Price protection and cost adjustment have no quantity, so their columns stay empty
            // in the quantity view.
            if (!amounts && src.quantity.isEmpty())
                continue;
            const Decimal value = amounts ? g.amount[i] : g.qty[i];
            // An opening of 10, a receipt of 5, a sale of 4 and a count of -1 close at 10. The
            // count adds its own negative value here, and the PK column shows it as 1.
            closing += value * Decimal(stockSign(src));
            if (src.side == MovementSide::Count) {
                // The quantity chooses between gain and loss in the amounts view too, so a count's
                // amount stands in the same column as its quantity does in the other view.
                if (g.qty[i] > Decimal())
                    v[size_t(pyColumn)] += value;
                else
                    v[size_t(pkColumn)] -= value;
            } else {
                v[size_t(columnOf(src.column))] += value;
            }
        }
        v[size_t(count - 1)] = closing;
        for (int i = 0; i < count; ++i)
            totals[size_t(i)] += v[size_t(i)];
        rows.push_back(std::move(v));
    }
    const int spbm = set.fieldIndex(QStringLiteral("SPBM")), spmc = set.fieldIndex(QStringLiteral("SPMC")),
              pzmc = set.fieldIndex(QStringLiteral("PZMC")), cdmc = set.fieldIndex(QStringLiteral("CDMC")),
              jldw = set.fieldIndex(QStringLiteral("JLDW"));
    // The figure columns were defined one after another from QC, so column i lies at first + i.
    const int first = set.fieldIndex(QStringLiteral("QC"));
    set.replaceRows(int(rows.size()) + 1, [&](int index, RecordSet::RowValues& v) {
        const std::vector<Decimal>& values = index == 0 ? totals : rows[size_t(index - 1)];
        if (index == 0) {
            v.set(spmc, kTotals);
        } else {
            const QString& code = codes[index - 1];
            const GoodsMovements& g = goods[code];
            v.set(spbm, code);
            // Goods without a master row show their code and figures with the text cells empty.
            if (g.known) {
                v.set(spmc, g.name);
                v.set(pzmc, g.config);
                v.set(cdmc, g.origin);
                v.set(jldw, g.unit);
            }
        }
        for (int i = 0; i < count; ++i)
            v.set(first + i, nonZero(values[size_t(i)]));
    });
    set.first();
    return true;
}

// Sums the approved transfers per goods item between the chosen warehouses. One side may stay
// open, but not both. Approval alone counts here: unlike the receiving source of the other
// reports, no QR is asked for.
bool openTransferDetail(db::Database& db, const LoginState& state, const QDate& from, const QDate& to,
                        const QString& out, const QString& in, const QString& category, RecordSet& set,
                        QString* error)
{
    set.close();
    goodsFields(set);
    const bool cost = !state.hideCost;
    set.defineField(field(QStringLiteral("DBSL"), QStringLiteral("调拨数量"), FieldType::Decimal, 10));
    set.defineField(field(QStringLiteral("DBJE"), QStringLiteral("调拨金额"), FieldType::Decimal, 10, cost));
    set.defineField(field(QStringLiteral("DBCB"), QStringLiteral("调拨成本"), FieldType::Decimal, 10, cost));
    set.defineField(field(QStringLiteral("DBCE"), QStringLiteral("调拨差额"), FieldType::Decimal, 10, cost));
    set.openEmpty();
    if (isAllCodes(out) && isAllCodes(in)) {
        if (error)
            *error = QStringLiteral("请选择[调出仓库]或[调入仓库]！");
        return false;
    }
    MovementSql s;
    s.add(QStringLiteral("select M.SPBM,sum(M.SL),sum(M.JE),sum(M.DBCB),sum(M.DBCE) from DBD_ZB Z join DBD_MX M on M.ID=Z.ID"
                         " where Z.SH=? and Z.RQ>=? and Z.RQ<?"),
          {movementAlias(), movementDayStart(from), movementDayStart(to.addDays(1))});
    // Applied to both sides, so the operator needs the right to the sending and to the receiving
    // warehouse for a transfer to appear. The calls follow the order of the marks in the text.
    warehouseCondition(db, state, s, QStringLiteral("Z.DCCKBM"), out);
    warehouseCondition(db, state, s, QStringLiteral("Z.DRCKBM"), in);
    MovementFilters goods;
    goods.category = category;
    goodsCondition(db, s, QStringLiteral("M.SPBM"), goods);
    s.add(QStringLiteral(" group by M.SPBM"));
    // An inner join, so goods without a master row are left out, unlike in readMovements. The
    // result holds the master columns at 0 to 4, U.SPBM at 5 and the four sums from 6 on.
    const QString sql = QStringLiteral("select S.BM,S.MC,S.PZMC,S.CDMC,S.JLDW,U.* from (") + s.text
                        + QStringLiteral(") U join BM_SP S on S.BM=U.SPBM order by S.BM");
    struct Row {
        QStringList texts;
        std::array<Decimal, 4> v;
    };
    std::vector<Row> rows;
    std::array<Decimal, 4> totals{};
    db::Query q = db.query(sql, s.params);
    while (q.next()) {
        Row r;
        for (int i = 0; i < 5; ++i)
            r.texts << q.value(i).toString();
        for (int i = 0; i < 4; ++i) {
            r.v[size_t(i)] = sum4(q.value(6 + i));
            totals[size_t(i)] += r.v[size_t(i)];
        }
        rows.push_back(r);
    }
    const int first = set.fieldIndex(QStringLiteral("DBSL"));
    set.replaceRows(int(rows.size()) + 1, [&](int index, RecordSet::RowValues& v) {
        // The totals stand in the last row here, not in the first as in the stock summaries.
        const bool total = index == int(rows.size());
        const std::array<Decimal, 4>& values = total ? totals : rows[size_t(index)].v;
        if (total)
            v.set(1, kTotals);
        else
            for (int i = 0; i < 5; ++i)
                v.set(i, rows[size_t(index)].texts[i]);
        for (int i = 0; i < 4; ++i)
            if (i == 0 || cost)
                v.set(first + i, nonZero(values[size_t(i)]));
    });
    set.first();
    return true;
}

// Lists every movement of one goods item with the balance after it. Lines are read from the
// counted start, not from filters.from, because the balance needs all earlier movements; a row
// filter then hides the early ones. Without a goods code the ledger is emptied and the call
// succeeds.
bool openGoodsLedger(db::Database& db, const LoginState& state, const LedgerFilters& filters, RecordSet& set,
                     QString* error)
{
    const bool cost = !state.hideCost;
    // A set that holds a ledger of the same cost visibility keeps its
    // fields: only its rows are replaced (a summary after a summary).
    const bool ledgerFields = set.isOpen() && set.fieldCount() == 18 && set.fieldIndex(QStringLiteral("JBRMC")) == 17
                              && set.field(QStringLiteral("JCJE")).visible == cost;
    if (!ledgerFields) {
        set.close();
        set.defineField(field(QStringLiteral("SORT"), QString(), FieldType::Integer, 0, false));
        RecordField rq = field(QStringLiteral("RQ"), QStringLiteral("单据日期"), FieldType::DateTime, 10);
        rq.displayFormat = QStringLiteral("yyyy-MM-dd");
        set.defineField(rq);
        set.defineField(field(QStringLiteral("LX"), QStringLiteral("单据类型"), FieldType::Text, 9));
        set.defineField(field(QStringLiteral("ID"), QStringLiteral("单据编号"), FieldType::Text, 12));
        set.defineField(field(QStringLiteral("ZY"), QStringLiteral("摘要"), FieldType::Text, 16));
        set.defineField(field(QStringLiteral("YSBM"), QString(), FieldType::Text, 6, false));
        set.defineField(field(QStringLiteral("YSMC"), QStringLiteral("颜色"), FieldType::Text, 6));
        set.defineField(field(QStringLiteral("CHKH"), QStringLiteral("串号卡号"), FieldType::Text, 15));
        const char* figures[][2] = {{"RKSL", "增加|数量"}, {"RKDJ", "增加|单价"}, {"RKJE", "增加|金额"},
                                    {"CKSL", "减少|数量"}, {"CKDJ", "减少|单价"}, {"CKJE", "减少|金额"},
                                    {"JCSL", "结存|数量"}, {"CBJJ", "结存|均价"}, {"JCJE", "结存|金额"}};
        for (const auto& f : figures) {
            const QString name = QLatin1String(f[0]);
            // Names ending in SL are quantities; prices, amounts and the average count as cost.
            const bool costly = !name.endsWith(QLatin1String("SL"));
            set.defineField(field(name, QString::fromUtf8(f[1]), FieldType::Decimal, 10, cost || !costly));
        }
        set.defineField(field(QStringLiteral("JBRMC"), QStringLiteral("经办人"), FieldType::Text, 10));
        set.openEmpty();
    }
    if (filters.goods.isEmpty()) {
        set.replaceRows(0, {});
        return true;
    }

    QDate start;
    if (!movementStart(db, filters.from, filters.to, start, error)) {
        // The set may still hold an earlier ledger, whose fields were kept, so its filter and rows
        // are cleared before refusing.
        set.setFilter({});
        set.replaceRows(0, {});
        return false;
    }
    // The year-bound start may not lie after the first shown day.
    const QString colour = filters.colour == QLatin1String("%") ? QString() : filters.colour;
    // The serial is brought to its normal form before it is compared with the lines; respreadCost
    // does the same before it looks up a stock row.
    const QString serial = normalSerial(filters.serial);
    // Every source binds the same range and the same warehouse terms: they
    // are made once (a date's text and the rights' terms cost more than
    // the lines the statement reads).
    const QVariant rangeFrom = db.bindable(movementDayStart(start)), rangeBefore = db.bindable(movementDayStart(filters.to.addDays(1)));
    QHash<QString, MovementSql> warehouseTerms;
    // Keyed by column name, as most sources share Z.CKBM. The reference points into the hash and
    // must be used before the next call, which may insert and move the entries.
    auto warehouseTerm = [&](const QString& column) -> const MovementSql& {
        auto it = warehouseTerms.find(column);
        if (it == warehouseTerms.end()) {
            MovementSql w;
            warehouseCondition(db, state, w, column, filters.warehouse);
            it = warehouseTerms.insert(column, w);
        }
        return *it;
    };
    MovementSql u;
    const QList<MovementSource>& sources = movementSources();
    bool firstPart = true;
    for (int i = 0; i < sources.size(); ++i) {
        const MovementSource& src = sources[i];
        // Repair lines are read without a serial, so a search for one serial cannot match them and
        // the source is skipped.
        if (src.repair && !serial.isEmpty())
            continue;
        if (!firstPart)
            u.add(QStringLiteral(" union all "));
        firstPart = false;
        auto col = [](const QString& c) { return c.isEmpty() ? QStringLiteral("0") : QStringLiteral("M.") + c; };
        // Each part delivers the same twelve columns, as a union requires, with a literal in place
        // of what a bill lacks. The first is the source's position, by which the reading loop
        // finds the source again.
        u.add(QStringLiteral("select %1 as SRC,Z.ID,Z.RQ,Z.ZY,%2,%3,M.YSBM,M.YSMC,%4,%5,%6,%7")
                  .arg(i)
                  .arg(src.zyName, src.handler ? QStringLiteral("Z.JBRMC") : QStringLiteral("''"),
                       src.repair ? QStringLiteral("''") : QStringLiteral("M.CHKH"), col(src.quantity), col(src.price),
                       col(src.amount)));
        u.add(tables(src));
        billCondition(u, src, rangeFrom, rangeBefore);
        u.add(QStringLiteral(" and M.SPBM=?"), {filters.goods});
        const MovementSql& w = warehouseTerm(src.warehouse);
        u.add(w.text, w.params);
        if (!colour.isEmpty())
            u.add(QStringLiteral(" and M.YSBM=?"), {colour});
        if (!serial.isEmpty())
            u.add(QStringLiteral(" and M.CHKH=?"), {serial});
    }
    struct Line {
        QDateTime rq;
        int sort;
        QString id, zy, jbr, ysbm, ysmc, chkh;
        Decimal inQty, inPrice, inAmount, outQty, outPrice, outAmount;
        bool in;
        bool amountOnly; // price protection, cost adjustment: no quantity shown
    };
    std::vector<Line> lines;
    db::Query q = db.query(u.text, u.params);
    while (q.next()) {
        const MovementSource& src = sources[q.value(0).toInt()];
        Line l;
        l.sort = src.sort;
        l.id = q.value(1).toString();
        // Sales and returns of one day all get midnight. Among themselves they then sort by kind
        // and bill number, so that day's returns stand before its sales whatever their times.
        l.rq = src.dayOnly ? QDateTime(dayOf(q.value(2)), QTime(0, 0)) : q.value(2).toDateTime();
        // The bill's own note followed by the other party: a received transfer reads as its note,
        // then "-从[", the sending warehouse and "]调入".
        l.zy = q.value(3).toString() + src.zyLead + q.value(4).toString() + src.zyTail;
        l.jbr = q.value(5).toString();
        l.ysbm = q.value(6).toString();
        l.ysmc = q.value(7).toString();
        l.chkh = q.value(8).toString();
        const Decimal qty = sum4(q.value(9)), price = sum4(q.value(10)), amount = sum4(q.value(11));
        l.in = src.side == MovementSide::In || (src.side == MovementSide::Count && qty > Decimal());
        l.amountOnly = src.quantity.isEmpty();
        if (l.in) {
            l.inQty = qty;
            l.inPrice = price;
            l.inAmount = amount;
        } else if (src.side == MovementSide::Count) {
            l.outQty = -qty;
            l.outPrice = price;
            l.outAmount = -amount;
        } else {
            l.outQty = qty;
            l.outPrice = price;
            l.outAmount = amount;
        }
        lines.push_back(std::move(l));
    }
    // The union returns the lines in no fixed order, while the running balance depends on it. Date
    // comes first, then the source's sort, so increases of the same moment mostly precede
    // decreases, then the bill number. The stable sort leaves lines of one bill as they were read.
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        if (a.rq != b.rq)
            return a.rq < b.rq;
        if (a.sort != b.sort)
            return a.sort < b.sort;
        return a.id < b.id;
    });

    // Running sums that the row callback below builds up. They are right only if the rows are
    // filled once each in ascending order, with the totals row last.
    Decimal inQty, inAmount, outQty, outAmount;
    // An average is shown only for a balance above this. Quantities have four places, so a
    // remainder of 0.0001 or less would otherwise produce a meaningless price.
    const Decimal tiny = Decimal::fromString(u"0.0001");
    const int n = int(lines.size());
    auto average = [&](const Decimal& amount, const Decimal& qty) {
        return Decimal::divide(amount, qty, 10).rounded(state.priceDecimals);
    };
    auto at = [&set](const char* name) { return set.fieldIndex(QLatin1String(name)); };
    const int fSort = at("SORT"), fRq = at("RQ"), fLx = at("LX"), fId = at("ID"), fZy = at("ZY"), fYsbm = at("YSBM"),
              fYsmc = at("YSMC"), fChkh = at("CHKH"), fRksl = at("RKSL"), fRkdj = at("RKDJ"), fRkje = at("RKJE"),
              fCksl = at("CKSL"), fCkdj = at("CKDJ"), fCkje = at("CKJE"), fJcsl = at("JCSL"), fCbjj = at("CBJJ"),
              fJcje = at("JCJE"), fJbr = at("JBRMC");
    set.replaceRows(n + 1, [&](int index, RecordSet::RowValues& v) {
        if (index == n) {
            // 99 lies above the thirteen source numbers and marks the totals row; the row filter
            // recognises it by this value.
            v.set(fSort, 99);
            // The last second of the range, so the totals keep their place after the movements of
            // the final day.
            v.set(fRq, QDateTime(filters.to, QTime(23, 59, 59)));
            v.set(fLx, kTotals);
            auto positive = [&v](int f, const Decimal& d) {
                if (d > Decimal())
                    v.setDecimal(f, d);
            };
            positive(fRksl, inQty);
            positive(fCksl, outQty);
            // The sums run from the counted start, so the totals also contain the movements hidden
            // before filters.from and end with the same balance as the last line.
            const Decimal balanceQty = inQty - outQty, balanceAmount = inAmount - outAmount;
            if (balanceQty > tiny)
                v.setDecimal(fJcsl, balanceQty);
            if (cost) {
                positive(fRkje, inAmount);
                positive(fCkje, outAmount);
                if (inQty > Decimal())
                    v.setDecimal(fRkdj, average(inAmount, inQty));
                if (outQty > Decimal())
                    v.setDecimal(fCkdj, average(outAmount, outQty));
                nonZeroCell(v, fJcje, balanceAmount);
                if (balanceQty > tiny)
                    v.setDecimal(fCbjj, average(balanceAmount, balanceQty));
            }
            return;
        }
        const Line& l = lines[size_t(index)];
        inQty += l.inQty;
        inAmount += l.inAmount;
        outQty += l.outQty;
        outAmount += l.outAmount;
        v.set(fSort, l.sort);
        v.set(fRq, l.rq);
        v.set(fLx, sources[l.sort - 1].caption);
        v.set(fId, l.id);
        v.set(fZy, l.zy);
        v.set(fYsbm, l.ysbm);
        v.set(fYsmc, l.ysmc);
        v.set(fChkh, l.chkh);
        v.set(fJbr, l.jbr);
        if (l.in) {
            v.setDecimal(fRksl, l.inQty);
            if (cost) {
                // A price of 0 stays empty, while the quantity and amount of an increase are
                // written even when they are 0.
                nonZeroCell(v, fRkdj, l.inPrice);
                v.setDecimal(fRkje, l.inAmount);
            }
        } else {
            if (!l.amountOnly)
                v.setDecimal(fCksl, l.outQty);
            if (cost) {
                nonZeroCell(v, fCkdj, l.outPrice);
                v.setDecimal(fCkje, l.outAmount);
            }
        }
        // After receipts of 10 for 100.00 and 5 for 65.00 and a sale of 3 costed at 33.00, the
        // balance is 12 for 132.00 and the average 11. A negative balance is shown, but without an
        // average.
        const Decimal balanceQty = inQty - outQty, balanceAmount = inAmount - outAmount;
        nonZeroCell(v, fJcsl, balanceQty);
        if (cost) {
            nonZeroCell(v, fJcje, balanceAmount);
            if (balanceQty > tiny)
                v.setDecimal(fCbjj, average(balanceAmount, balanceQty));
        }
    });
    const QDateTime shownFrom(filters.from, QTime(0, 0));
    // Hides the lines before the first wanted day without removing them, so the first visible line
    // already carries the earlier movements in its balance. The date is captured by value because
    // the filter outlives this call.
    set.setFilter([shownFrom](const RecordRow& r) {
        return r.value(QStringLiteral("SORT")).toInt() == 99 || r.value(QStringLiteral("RQ")).toDateTime() >= shownFrom;
    });
    set.first();
    return true;
}

// Offers the colours in which the goods item occurs on its bills. The union removes repeated pairs
// across the seven tables, and each part brings one mark with one value.
void openLedgerColours(db::Database& db, const QString& goods, RecordSet& colours)
{
    QStringList parts;
    db::Params params;
    for (const char* t : {"QCKCD_MX", "RKD_MX", "DBD_MX", "BYD_MX", "PDD_MX", "XTD_MX", "XSD_MX"}) {
        parts << QStringLiteral("select YSBM,YSMC from %1 where SPBM=? and YSBM<>''").arg(QLatin1String(t));
        params << goods;
    }
    colours.open(db, parts.join(QStringLiteral(" union ")) + QStringLiteral(" order by 1"), params);
    colours.setLabel(QStringLiteral("YSBM"), QStringLiteral("颜色编码"));
    colours.setLabel(QStringLiteral("YSMC"), QStringLiteral("颜色名称"));
    // Appended after the query, so it stands below the sorted colours. Its "%" is what
    // openGoodsLedger takes as no colour restriction, and it is made the current choice.
    const int all = colours.appendRow();
    colours.setValue(all, QStringLiteral("YSBM"), QStringLiteral("%"));
    colours.setValue(all, QStringLiteral("YSMC"), QStringLiteral("全部"));
    colours.setCurrentRow(all);
}

QString proposedRespreadCost(const RecordSet& ledger, int row)
{
    // The shown rows are the set's rows under its filter.
    if (row < 0 || row >= ledger.rowCount())
        return {};
    // The average that held before the movement is in the row above: for row 4 the proposal is row
    // 3's CBJJ. The first shown row has none above it and takes its own.
    const int from = row > 0 ? row - 1 : row;
    const QVariant v = ledger.row(from).value(QStringLiteral("CBJJ"));
    return v.isNull() ? QString() : Decimal::fromVariant(v).normalized().toString();
}

// ---- 重摊成本 ----

namespace {

// The table and column names that differ between bill kinds, so that respreadCost can build its
// statements once for all of them. They go into the SQL as text and must stay fixed names from
// respreadKinds.
struct RespreadKind {
    QString caption;
    QString code;
    QString unit;      // the line's unit cost (CBJJ, DJ)
    QString amount;    // the line's cost amount (XSCB, DBCB, JE)
    QString other;     // the line's column taking the difference (XSML, DBCE), none for the stock bills
    QString total;     // the header's cost total (ZCB, ZJE)
    QString otherTotal; // ZML, ZCE
    QString warehouse; // CKBM, DCCKBM
    bool out = false;  // the stock went out of the warehouse
    bool stamped = true; // the header carries a voucher number
};

// The captions must equal those in movementSources, which is what a ledger row shows. The transfer
// is listed once, with its sending warehouse, so both of its ledger rows lead to the same
// correction.
const QList<RespreadKind>& respreadKinds()
{
    static const QList<RespreadKind> list = {
        {QStringLiteral("销售出库单"), QStringLiteral("XSD"), QStringLiteral("CBJJ"), QStringLiteral("XSCB"), QStringLiteral("XSML"),
         QStringLiteral("ZCB"), QStringLiteral("ZML"), QStringLiteral("CKBM"), true, true},
        {QStringLiteral("销售退货单"), QStringLiteral("XTD"), QStringLiteral("CBJJ"), QStringLiteral("XSCB"), QStringLiteral("XSML"),
         QStringLiteral("ZCB"), QStringLiteral("ZML"), QStringLiteral("CKBM"), false, true},
        {QStringLiteral("调拨单"), QStringLiteral("DBD"), QStringLiteral("CBJJ"), QStringLiteral("DBCB"), QStringLiteral("DBCE"),
         QStringLiteral("ZCB"), QStringLiteral("ZCE"), QStringLiteral("DCCKBM"), true, true},
        {QStringLiteral("报损单"), QStringLiteral("BSD"), QStringLiteral("DJ"), QStringLiteral("JE"), QString(), QStringLiteral("ZJE"),
         QString(), QStringLiteral("CKBM"), true, true},
        {QStringLiteral("报溢单"), QStringLiteral("BYD"), QStringLiteral("DJ"), QStringLiteral("JE"), QString(), QStringLiteral("ZJE"),
         QString(), QStringLiteral("CKBM"), false, true},
        {QStringLiteral("盘点单"), QStringLiteral("PDD"), QStringLiteral("DJ"), QStringLiteral("JE"), QString(), QStringLiteral("ZJE"),
         QString(), QStringLiteral("CKBM"), false, true},
        {QStringLiteral("期初库存单"), QStringLiteral("QCKCD"), QStringLiteral("DJ"), QStringLiteral("JE"), QString(),
         QStringLiteral("ZJE"), QString(), QStringLiteral("CKBM"), false, false},
    };
    return list;
}

const RespreadKind* respreadKind(const QString& caption)
{
    // The result points into the static list and stays valid; nullptr means the bill's cost cannot
    // be respread.
    for (const RespreadKind& k : respreadKinds())
        if (k.caption == caption)
            return &k;
    return nullptr;
}

// A rounded amount that fits its column, or the refusal naming it.
bool fits(const QString& label, const Decimal& value, QString* error)
{
    if (!exceedsRange(value))
        return true;
    if (error)
        *error = outOfRangeMessage(label, value);
    return false;
}

} // namespace

QString respreadKindsText()
{
    // Written out by hand, so a kind added to respreadKinds has to be named here too.
    return QStringLiteral("销售出库单.销售退货单.调拨单.报损单.报溢单.盘点单及期初库存单");
}

bool respreadApplies(const QString& caption)
{
    return respreadKind(caption) != nullptr;
}

// Gives the lines of one goods item, colour and serial on a bill a new unit cost. What the cost
// amount loses moves to the profit or difference column, through to the header totals, and into
// the stock amount. Quantities never change. Every refusal comes before the first update, so a
// refused call has written nothing.
bool respreadCost(db::Database& db, const LoginState& state, const Respread& request, QString* error)
{
    auto refuse = [error](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    if (checkOtherRight(state, QStringLiteral("KCTZ"), nullptr))
        return refuse(otherRightRefusal(db, QStringLiteral("KCTZ")));
    const RespreadKind* kind = respreadKind(request.caption);
    if (!kind)
        return refuse(QStringLiteral("[重摊成本]仅适用于") + respreadKindsText() + QStringLiteral("！"));
    // Checked at four places, before anything is read or locked.
    if (exceedsRange(request.cost.rounded(4)))
        return refuse(outOfRangeMessage(QStringLiteral("成本均价"), request.cost));
    const QString lock = db.dialect().lockClause();
    // Key columns are never NULL: no colour or serial is the empty text.
    auto key = [](const QString& s) { return s.isNull() ? QStringLiteral("") : s; };
    const QString colour = key(request.colour);
    const QString serial = key(request.serial);

    // The locks are taken in the order header, lines, stock row and held to the end of the
    // transaction, so the figures checked are the ones updated.
    db::Transaction t(db);
    // The header, locked: still approved and not booked into a voucher.
    QStringList headerColumns = {QStringLiteral("SH"), kind->warehouse, kind->total};
    if (!kind->otherTotal.isEmpty())
        headerColumns << kind->otherTotal;
    if (kind->stamped)
        headerColumns << QStringLiteral("PZH");
    db::Query h = db.query(QStringLiteral("select ") + headerColumns.join(QLatin1Char(',')) + QStringLiteral(" from ")
                               + kind->code + QStringLiteral("_ZB where ID=?") + lock,
                           {request.bill});
    if (!h.next())
        return refuse(QStringLiteral("单据[%1]不存在！").arg(request.bill));
    if (h.value(0).toString() != movementAlias())
        return refuse(QStringLiteral("该单据未审核,不能重新分摊成本！"));
    // A voucher number of blanks counts as none.
    if (kind->stamped && !h.value(headerColumns.size() - 1).toString().trimmed().isEmpty())
        return refuse(QStringLiteral("该单据已记帐,不能再重新分摊成本！"));
    const QString warehouse = h.value(1).toString();
    Decimal total = Decimal::fromVariant(h.value(2));
    Decimal otherTotal = kind->otherTotal.isEmpty() ? Decimal() : Decimal::fromVariant(h.value(3));

    // The lines of the goods item with the row's colour and serial, locked.
    QString lineColumns = QStringLiteral("XH,SL,") + kind->amount;
    if (!kind->other.isEmpty())
        lineColumns += QLatin1Char(',') + kind->other;
    // Lines may hold NULL for colour or serial, so both are compared through coalesce with the
    // empty text. The serial is compared here as the request gives it, not in its normal form.
    db::Query l = db.query(QStringLiteral("select ") + lineColumns + QStringLiteral(" from ") + kind->code
                               + QStringLiteral("_MX where ID=? and SPBM=? and coalesce(YSBM,'')=? and coalesce(CHKH,'')=?")
                               + lock,
                           {request.bill, request.goods, colour, serial});
    struct LineChange {
        QVariant xh;
        Decimal amount, other;
    };
    QList<LineChange> changes;
    Decimal d;
    while (l.next()) {
        const Decimal qty = Decimal::fromVariant(l.value(1));
        const Decimal amount = Decimal::fromVariant(l.value(2));
        // How much the stored amount exceeds the new cost: 3 pieces at 33.00 with a new cost of 10
        // give 3.00. The line's cost becomes 30.00. It is negative when the cost rises.
        const Decimal diff = (amount - qty * request.cost).rounded(2);
        LineChange c{l.value(0), (amount - diff).rounded(2), {}};
        if (!fits(kind->amount, c.amount, error))
            return false;
        if (!kind->other.isEmpty()) {
            // The other column takes up what the cost gives away, so their sum stays as it was:
            // 33.00 and 12.00 become 30.00 and 15.00.
            c.other = (Decimal::fromVariant(l.value(3)) + diff).rounded(2);
            if (!fits(kind->other, c.other, error))
                return false;
        }
        d += diff;
        changes << c;
    }
    // Lines are collected even when their difference is 0, so an empty list means that no line
    // matched.
    if (changes.isEmpty())
        return refuse(QStringLiteral("单据中没有该商品的明细！"));
    // The totals are shifted by the difference and not summed anew, because the bill may hold
    // other goods.
    total = (total - d).rounded(2);
    otherTotal = (otherTotal + d).rounded(2);
    if (!fits(kind->total, total, error) || (!kind->otherTotal.isEmpty() && !fits(kind->otherTotal, otherTotal, error)))
        return false;

    // The stock row of the bill's warehouse, locked.
    const QString stockSerial = key(normalSerial(serial));
    db::Query k = db.query(QStringLiteral("select KCSL,KCJE from KC_KCDTB where CKBM=? and SPBM=? and YSBM=? and CHKH=?") + lock,
                           {warehouse, request.goods, colour, stockSerial});
    const bool exists = k.next();
    const Decimal kcsl = exists ? Decimal::fromVariant(k.value(0)) : Decimal();
    // If goods left at 3.00 less, 3.00 more remains in the warehouse; if goods came in at 3.00
    // less, the stock is worth 3.00 less. A counted shortage works out through its sign: -3 for
    // -33.00 at a new cost of 10 gives d = -3.00 and raises the stock amount by 3.00.
    const Decimal kcje = ((exists ? Decimal::fromVariant(k.value(1)) : Decimal()) + (kind->out ? d : -d)).rounded(2);
    if (!fits(QStringLiteral("库存金额"), kcje, error))
        return false;
    // Stays invalid when the quantity is not above 0; the update then leaves the stored average
    // untouched.
    QVariant cbjj;
    if (kcsl > Decimal()) {
        const Decimal c = Decimal::divide(kcje, kcsl, 10).rounded(state.priceDecimals);
        if (!fits(QStringLiteral("成本均价"), c, error))
            return false;
        cbjj = c.toVariant();
    }

    // Written in the order header, lines, stock row.
    QString header = QStringLiteral("update ") + kind->code + QStringLiteral("_ZB set ") + kind->total + QStringLiteral("=?");
    // The values follow the columns of the SET list, and the bill number is appended last for the
    // WHERE clause.
    db::Params headerValues{total.toVariant()};
    if (!kind->otherTotal.isEmpty()) {
        header += QLatin1Char(',') + kind->otherTotal + QStringLiteral("=?");
        headerValues << otherTotal.toVariant();
    }
    db.exec(header + QStringLiteral(" where ID=?"), headerValues << request.bill);
    QString line = QStringLiteral("update ") + kind->code + QStringLiteral("_MX set ") + kind->unit + QStringLiteral("=?,")
                   + kind->amount + QStringLiteral("=?");
    if (!kind->other.isEmpty())
        line += QLatin1Char(',') + kind->other + QStringLiteral("=?");
    line += QStringLiteral(" where ID=? and XH=?");
    // All matched lines get the same unit cost but their own amounts. XH picks the line within the
    // bill.
    for (const LineChange& c : changes) {
        db::Params values{request.cost.toVariant(), c.amount.toVariant()};
        if (!kind->other.isEmpty())
            values << c.other.toVariant();
        values << request.bill << c.xh;
        db.exec(line, values);
    }
    if (exists) {
        QString sql = QStringLiteral("update KC_KCDTB set KCJE=?");
        db::Params values{kcje.toVariant()};
        if (cbjj.isValid()) {
            sql += QStringLiteral(",CBJJ=?");
            values << cbjj;
        }
        db.exec(sql + QStringLiteral(" where CKBM=? and SPBM=? and YSBM=? and CHKH=?"),
                values << warehouse << request.goods << colour << stockSerial);
    } else {
        // Without a stock row the difference still has to be kept, so a row is created that
        // carries the amount alone. It gets no average, as its quantity was taken as 0.
        db.insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), warehouse},
                                                  {QStringLiteral("SPBM"), request.goods},
                                                  {QStringLiteral("YSBM"), colour},
                                                  {QStringLiteral("CHKH"), stockSerial},
                                                  {QStringLiteral("KCJE"), kcje.toVariant()}});
    }
    // Only here do header, lines and stock row take effect, all together.
    t.commit();
    return true;
}

} // namespace lc::reports
