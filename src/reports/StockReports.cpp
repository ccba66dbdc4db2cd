/*
 * Builds and runs the queries behind the stock list by row, the summary by goods, their totals,
 * the limit alarm and the stock age, and deletes empty stock rows. The filters become SQL
 * fragments with positional values, so the values must be appended in the order their placeholders
 * stand in the final text. Every query on KC_KCDTB is narrowed to the operator's warehouses,
 * whatever filter was chosen. A list and its totals share one condition builder and so cover the
 * same rows. Without the cost right the cost figures come back empty, or as zero in the totals.
 */
#include "reports/StockReports.h"

#include "core/LoginState.h"
#include "core/PagedList.h"
#include "core/RecordSet.h"
#include "core/Rights.h"
#include "core/db/Database.h"
#include "core/db/Transaction.h"

#include <algorithm>

namespace lc::reports {

namespace {

// An empty code and "%" both mean no restriction. The callers then leave the term out altogether,
// so rows whose column is null are kept too, which a like '%' would drop.
bool isAllCode(const QString& code)
{
    return code.isEmpty() || code == QLatin1String("%");
}

// The display type's condition on a quantity and an amount expression.
QString displayCondition(StockDisplay display, const QString& qty, const QString& amount)
{
    // The caller chooses the level by the expressions it passes: K.KCSL tests one stock row,
    // C.KCSL the sum of a goods item. The two can differ: rows of 2 and -2 are both "not zero" one
    // by one but "zero" as a sum.
    switch (display) {
    case StockDisplay::All: return {};
    case StockDisplay::NotZero: return qty + QStringLiteral("<>0");
    case StockDisplay::ZeroOnly: return qty + QStringLiteral("=0");
    case StockDisplay::NegativeOnly: return qty + QStringLiteral("<0");
    case StockDisplay::ZeroWithAmount: return qty + QStringLiteral("=0 and ") + amount + QStringLiteral("<>0");
    case StockDisplay::AmountZeroWithQuantity: return qty + QStringLiteral("<>0 and ") + amount + QStringLiteral("=0");
    }
    // Reached only by a value outside the listed cases, which then restricts nothing, like All.
    return {};
}

// A WHERE fragment and its values, built in order.
struct Where {
    // The terms are joined with "and" as they stand, so a term containing "or" must bring its own
    // parentheses.
    QStringList terms;
    db::Params params;
    // Adds a term together with the values of its placeholders. Both go in by one call so that the
    // n-th placeholder of the text keeps meeting the n-th value.
    void add(const QString& term, const db::Params& values = {})
    {
        // An empty term is skipped along with its values; displayCondition relies on this for All.
        if (term.isEmpty())
            return;
        terms << term;
        params += values;
    }
    // Without terms the text is empty, so it can be appended to a query that is complete without a
    // where.
    QString text() const { return terms.isEmpty() ? QString() : QStringLiteral(" where ") + terms.join(QStringLiteral(" and ")); }
};

// The conditions on the stock rows K: warehouse (with the rights), supplier.
void stockRowConditions(db::Database& db, const LoginState& state, const StockFilters& f, Where& w)
{
    // A warehouse is matched as a prefix to take in its sub-warehouses: "01" also finds "0102".
    // The alias K must name KC_KCDTB in the query that receives these terms.
    const db::Dialect& d = db.dialect();
    if (!isAllCode(f.warehouse))
        w.add(d.likeCi(QStringLiteral("K.CKBM")), {db::Dialect::likePattern(f.warehouse, db::LikeMatch::StartsWith)});
    // The rights hold whatever was chosen: a prefix names no warehouse the
    // operator may not see.
    const SqlFilter rights = warehouseRightFilter(state, QStringLiteral("K.CKBM"), QStringLiteral("and"));
    // The filter is built to follow other conditions and so starts with "and"; mid(4) cuts "and "
    // off, because Where puts in its own "and" between terms.
    if (!rights.isEmpty())
        w.add(rights.sql.trimmed().mid(4), rights.params);
    // The supplier is compared as a whole code, unlike the warehouse, and an empty one means all;
    // "%" has no special meaning here.
    if (!f.supplier.isEmpty())
        w.add(QStringLiteral("K.DWBM=?"), {f.supplier});
}

// The conditions on the goods S: category, brand and the goods filter
// (串号卡号 reads the stock row's serial when `serials`).
void goodsConditions(db::Database& db, const StockFilters& f, bool serials, Where& w)
{
    // The category works as a prefix and so includes its sub-categories, while the brand must
    // match exactly. The alias S must name BM_SP in the receiving query.
    const db::Dialect& d = db.dialect();
    if (!isAllCode(f.category))
        w.add(d.likeCi(QStringLiteral("S.LB")), {db::Dialect::likePattern(f.category, db::LikeMatch::StartsWith)});
    if (!isAllCode(f.brand))
        w.add(QStringLiteral("S.PPBM=?"), {f.brand});
    // Nothing to search for: the field chosen in the label is then irrelevant, and the 1=0 below
    // must not be reached.
    if (f.searchText.isEmpty())
        return;
    const QString serialLabel = QStringLiteral("串号卡号");
    QStringList terms;
    db::Params values;
    // The serial is a column of the stock row, not of the goods, so goodsFilter is not asked about
    // it.
    if (f.searchLabel != serialLabel) {
        const SqlCondition c = goodsFilter(d, f.searchLabel, f.searchText, QStringLiteral("S"), 0);
        if (!c.isEmpty()) {
            terms << c.text;
            values += c.params;
        }
    }
    // With AllFieldsLabel the serial becomes one more alternative beside the goods fields. Callers
    // whose query has no K in reach must pass `serials` as false; a search by 串号卡号 then yields no
    // term and finds nothing.
    if (serials && (f.searchLabel == serialLabel || f.searchLabel == AllFieldsLabel)) {
        terms << d.likeCi(QStringLiteral("K.CHKH"));
        values << db::Dialect::likePattern(f.searchText, db::LikeMatch::Contains);
    }
    if (terms.isEmpty())
        w.add(QStringLiteral("1=0")); // a field the list does not know finds nothing
    else
        w.add(QLatin1Char('(') + terms.join(QStringLiteral(" or ")) + QLatin1Char(')'), values);
}

// The conditions shared by stockDetailTotals and openStockDetail. A change made here reaches both,
// which keeps the totals in line with the rows listed. The display type is tested on the single
// stock row.
Where detailWhere(db::Database& db, const LoginState& state, const StockFilters& f)
{
    Where w;
    w.add(displayCondition(f.display, QStringLiteral("K.KCSL"), QStringLiteral("K.KCJE")));
    stockRowConditions(db, state, f, w);
    goodsConditions(db, f, true, w);
    return w;
}

// Describes one read-only report column. The label goes through fromUtf8 because the captions are
// Chinese, while the name is plain Latin-1 and must equal the column's alias in the select. The
// display formats affect only what is shown: a price held with four decimals keeps them in the
// set.
RecordField stockField(const char* name, const char* label, FieldType type, bool visible = true, int width = 0)
{
    RecordField r;
    r.name = QLatin1String(name);
    r.label = QString::fromUtf8(label);
    r.type = type;
    r.visible = visible;
    r.displayWidth = width;
    r.readOnly = true;
    if (type == FieldType::Decimal)
        r.displayFormat = QStringLiteral("0.00");
    if (type == FieldType::DateTime)
        r.displayFormat = QStringLiteral("yyyy/MM/dd");
    return r;
}

// A cost column is read empty (a typed null) without the cost right.
QString costColumn(const LoginState& state, const QString& expr, const QString& name)
{
    // The condition 1=0 is never true, so the cost is not delivered, yet the column keeps its
    // name, place and type and the field definitions fit with or without the right.
    if (state.hideCost)
        return QStringLiteral("case when 1=0 then ") + expr + QStringLiteral(" end as ") + name;
    return expr + QStringLiteral(" as ") + name;
}

// Pages count from 1, and a lower number is taken as page 1. With 50 rows a page, page 3 skips
// (3-1)*50 = 100 rows. A page size of 0 or less gives no clause and so the whole result.
QString pageClause(db::Database& db, int pageSize, int pageNo)
{
    return pageSize > 0 ? db.dialect().limit(pageSize, (std::max(pageNo, 1) - 1) * pageSize) : QString();
}

// Reads a result column, counted from 0, as a Decimal.
Decimal dec(const db::Query& q, int column)
{
    return Decimal::fromVariant(q.value(column));
}

// Expects six columns in fixed order: count, quantity, cost amount, then the values at wholesale,
// retail and member price. Those three are rounded once, after summing, whereas stockDetailTotals
// rounds row by row before it sums, so the two totals can differ in the last decimals.
StockTotals readTotals(db::Database& db, const QString& sql, const db::Params& params, bool hideCost)
{
    StockTotals t;
    db::Query q = db.query(sql, params);
    if (!q.next())
        return t;
    t.rows = q.value(0).toLongLong();
    t.quantity = dec(q, 1);
    t.amount = hideCost ? Decimal() : dec(q, 2);
    t.wholesale = dec(q, 3).rounded(2);
    t.retail = dec(q, 4).rounded(2);
    t.member = dec(q, 5).rounded(2);
    return t;
}

} // namespace

// The captions stand in the same order as the cases of displayCondition; keep the two in step if
// the choice is passed on by its position.
QStringList stockDisplayItems()
{
    return {QStringLiteral("显示全部商品"),         QStringLiteral("不显示数量为零商品"),
            QStringLiteral("仅显示数量为零商品"),   QStringLiteral("仅显示数量为负商品"),
            QStringLiteral("仅显示数量为零,金额不为零商品"), QStringLiteral("仅显示金额为零,数量不为零商品")};
}

// Totals of all rows openStockDetail would list without paging. The values are rounded inside the
// database, so no row has to be fetched for them.
StockTotals stockDetailTotals(db::Database& db, const LoginState& state, const StockFilters& filters)
{
    const Where w = detailWhere(db, state, filters);
    // Each row's value at a price is rounded to the price decimals before it
    // is summed, a half going up (-7.5 gives -7, 7.5 gives 8): the inner
    // select gives each value in units of the last price decimal plus a half,
    // the outer one sums their floors, whole numbers added exactly.
    const int places = std::clamp(state.priceDecimals, 0, 8);
    // Becomes 10 to the power of `places`, an exact whole number of at most 100,000,000 given the
    // clamp to 8.
    qint64 scale = 1;
    for (int i = 0; i < places; ++i)
        scale *= 10;
    const db::Dialect& dialect = db.dialect();
    // With one price decimal, a price of 1.25 and a quantity of 3 give 3.75*10+0.5 = 38, whose
    // floor 38 stands for 3.8. A quantity of -3 gives -37.5+0.5 = -37, which stands for -3.7.
    auto shifted = [&](const char* price, const char* name) -> QString {
        const QString value = QStringLiteral("S.") + QLatin1String(price) + QStringLiteral("*K.KCSL*")
                              + dialect.decimalParam();
        return dialect.exactResult(value, 6) + QStringLiteral("+0.5 as ") + QLatin1String(name);
    };
    auto floorSum = [&](const char* name) -> QString {
        return QStringLiteral("sum(") + dialect.floor(QLatin1String(name)) + u')';
    };
    // One scale for each of the three shifted() columns. They come first because the select list
    // stands before the where in the text.
    db::Params params{scale, scale, scale};
    params += w.params;
    db::Query q = db.query(QStringLiteral("select count(*),sum(KCSL),sum(KCJE),") + floorSum("P") + QLatin1Char(',')
                               + floorSum("R") + QLatin1Char(',') + floorSum("H") + QStringLiteral(" from (select K.KCSL,K.KCJE,")
                               + shifted("PFJ", "P") + QLatin1Char(',') + shifted("LSJ", "R") + QLatin1Char(',')
                               + shifted("HYJ", "H") + QStringLiteral(" from KC_KCDTB K join BM_SP S on S.BM=K.SPBM")
                               + w.text() + QStringLiteral(") V"),
                           params);
    // Returned as it is, with its initial values, if the query yields no row.
    StockTotals t;
    if (!q.next())
        return t;
    // One unit of the last price decimal, 0.1 for one decimal. It turns the whole-number sums back
    // into money: 38 units become 3.8.
    const Decimal unit = Decimal::fromUnscaled(1, places);
    t.rows = q.value(0).toLongLong();
    t.quantity = dec(q, 1);
    t.amount = state.hideCost ? Decimal() : dec(q, 2);
    t.wholesale = (dec(q, 3) * unit).rounded(2);
    t.retail = (dec(q, 4) * unit).rounded(2);
    t.member = (dec(q, 5) * unit).rounded(2);
    return t;
}

void openStockDetail(db::Database& db, const LoginState& state, const StockFilters& filters, RecordSet& set,
                     int pageSize, int pageNo)
{
    // Built before the set is closed and refilled; `filters` and the operator's rights are the
    // only things that decide which rows appear.
    const Where w = detailWhere(db, state, filters);
    set.close();
    for (const RecordField& f :
         {stockField("BM", "商品编码", FieldType::Text, true, 15), stockField("MC", "商品名称", FieldType::Text, true, 30),
          stockField("PZMC", "配置", FieldType::Text, true, 12), stockField("CDMC", "产地", FieldType::Text, true, 10),
          stockField("YSMC", "颜色", FieldType::Text, true, 10), stockField("JLDW", "单位", FieldType::Text, true, 4),
          stockField("CHKH", "串号卡号", FieldType::Text, true, 18), stockField("KCSL", "库存数量", FieldType::Decimal),
          stockField("CBJJ", "成本均价", FieldType::Decimal, !state.hideCost),
          stockField("KCJE", "库存金额", FieldType::Decimal, !state.hideCost), stockField("PFJ", "批发价", FieldType::Decimal),
          stockField("LSJ", "零售价", FieldType::Decimal), stockField("HYJ", "会员价", FieldType::Decimal),
          stockField("HWBH", "货位编号", FieldType::Text, true, 8), stockField("RKRQ", "入库日期", FieldType::DateTime, true, 10),
          stockField("DBRQ", "调拨日期", FieldType::DateTime, true, 10), stockField("DWMC", "供货商", FieldType::Text, true, 16),
          stockField("CKMC", "仓库", FieldType::Text, true, 10), stockField("YSBM", "颜色编码", FieldType::Text, false),
          stockField("CKBM", "仓库编码", FieldType::Text, false)})
        set.defineField(f);
    // The goods are inner-joined, so a stock row without its goods record is left out, here as in
    // the totals. The warehouse is left-joined: a row whose warehouse is not in BM_CK still
    // appears, with an empty CKMC. The order by is needed for paging, as without it the database
    // could deal the rows out differently from page to page.
    const QString sql =
        QStringLiteral("select S.BM,S.MC,S.PZMC,S.CDMC,K.YSMC,S.JLDW,K.CHKH,K.KCSL,")
        + costColumn(state, QStringLiteral("K.CBJJ"), QStringLiteral("CBJJ")) + QLatin1Char(',')
        + costColumn(state, QStringLiteral("K.KCJE"), QStringLiteral("KCJE"))
        + QStringLiteral(",S.PFJ,S.LSJ,S.HYJ,S.HWBH,K.RKRQ,K.DBRQ,K.DWMC,C.MC as CKMC,K.YSBM,K.CKBM"
                         " from KC_KCDTB K join BM_SP S on S.BM=K.SPBM left join BM_CK C on C.BM=K.CKBM")
        + w.text() + QStringLiteral(" order by K.CKBM,S.LB,S.BM,K.YSBM,K.CHKH") + pageClause(db, pageSize, pageNo);
    set.open(db, sql, w.params);
}

// Deletes the rows in which both quantity and amount are 0 and returns how many went. A row with
// quantity 0 but an amount left over stays, since removing it would change the stock value.
int deleteEmptyStockRows(db::Database& db, const LoginState& state)
{
    QString sql = QStringLiteral("delete from KC_KCDTB where KCSL=0 and KCJE=0");
    db::Params params;
    // The statement already has a where, so the filter is appended with its leading "and". It
    // confines the deletion to warehouses the operator may see.
    warehouseRightFilter(state, QStringLiteral("CKBM"), QStringLiteral("and")).appendTo(sql, params);
    db::Transaction t(db);
    const int n = db.exec(sql, params);
    t.commit();
    return n;
}

namespace {

// The stock rows summed by goods (C), the goods joined (S).
struct SummaryQuery {
    // The text from " from" to the end of the where. The caller puts its own select list before it
    // and may add an order by and a page clause after it.
    QString from;
    db::Params params;
};

// Used by both the summary list and its totals. Warehouse and supplier have to be filtered before
// the grouping, since the grouped rows no longer carry them; the display type has to be tested
// after it, on the sums. Goods without a matching stock row do not appear, not even as zero.
SummaryQuery summaryFrom(db::Database& db, const LoginState& state, const StockFilters& f)
{
    Where inner;
    stockRowConditions(db, state, f, inner);
    SummaryQuery q;
    q.from = QStringLiteral(" from (select K.SPBM,sum(K.KCSL) as KCSL,sum(K.KCJE) as KCJE from KC_KCDTB K") + inner.text()
             + QStringLiteral(" group by K.SPBM) C join BM_SP S on S.BM=C.SPBM");
    // The inner values go first because the subquery stands before the outer where.
    q.params = inner.params;
    Where outer;
    outer.add(displayCondition(f.display, QStringLiteral("C.KCSL"), QStringLiteral("C.KCJE")));
    // Serials are off: the grouped rows have no CHKH, and K exists only inside the subquery.
    goodsConditions(db, f, false, outer);
    q.from += outer.text();
    q.params += outer.params;
    return q;
}

} // namespace

// The count is of goods items, not of stock rows, and covers all pages.
StockTotals stockSummaryTotals(db::Database& db, const LoginState& state, const StockFilters& filters)
{
    const SummaryQuery q = summaryFrom(db, state, filters);
    return readTotals(db,
                      QStringLiteral("select count(*),sum(C.KCSL),sum(C.KCJE),sum(S.PFJ*C.KCSL),sum(S.LSJ*C.KCSL),"
                                     "sum(S.HYJ*C.KCSL)")
                          + q.from,
                      q.params, state.hideCost);
}

void openStockSummary(db::Database& db, const LoginState& state, const StockFilters& filters, RecordSet& set,
                      int pageSize, int pageNo)
{
    const SummaryQuery q = summaryFrom(db, state, filters);
    set.close();
    for (const RecordField& f :
         {stockField("BM", "商品编码", FieldType::Text, true, 15), stockField("MC", "商品名称", FieldType::Text, true, 30),
          stockField("PZMC", "配置", FieldType::Text, true, 12), stockField("CDMC", "产地", FieldType::Text, true, 10),
          stockField("JLDW", "单位", FieldType::Text, true, 4), stockField("KCSL", "库存数量", FieldType::Decimal),
          stockField("CBJJ", "成本均价", FieldType::Decimal, !state.hideCost), stockField("PFJ", "批发价", FieldType::Decimal),
          stockField("LSJ", "零售价", FieldType::Decimal), stockField("HYJ", "会员价", FieldType::Decimal),
          stockField("KCJE", "库存金额", FieldType::Decimal, !state.hideCost), stockField("PFJE", "批发金额", FieldType::Decimal),
          stockField("LSJE", "零售金额", FieldType::Decimal), stockField("HYJE", "会员金额", FieldType::Decimal),
          stockField("MLL", "毛利率(%)", FieldType::Decimal, !state.hideCost),
          stockField("HWBH", "货位编号", FieldType::Text, true, 8)})
        set.defineField(f);
    // CBJJ and MLL are read as KCJE only to have a column of that name in the result; the loop
    // below overwrites both. Without the cost right they arrive null and stay so.
    const QString sql = QStringLiteral("select S.BM,S.MC,S.PZMC,S.CDMC,S.JLDW,C.KCSL,")
                        + costColumn(state, QStringLiteral("C.KCJE"), QStringLiteral("CBJJ"))
                        + QStringLiteral(",S.PFJ,S.LSJ,S.HYJ,")
                        + costColumn(state, QStringLiteral("C.KCJE"), QStringLiteral("KCJE"))
                        + QStringLiteral(",S.PFJ*C.KCSL as PFJE,S.LSJ*C.KCSL as LSJE,S.HYJ*C.KCSL as HYJE,")
                        + costColumn(state, QStringLiteral("C.KCJE"), QStringLiteral("MLL"))
                        + QStringLiteral(",S.HWBH") + q.from + QStringLiteral(" order by S.LB,S.BM")
                        + pageClause(db, pageSize, pageNo);
    set.open(db, sql, q.params);
    // The per-row figures of the page: values at two decimals, the average
    // cost at the price decimals (halves away from zero, so a negative value
    // keeps its size).
    for (int r = 0; r < set.rowCount(); ++r) {
        // The figures are worked out in the set, only for the rows of the page just read.
        const RecordRow row = set.row(r);
        const Decimal qty = Decimal::fromVariant(row.value(QStringLiteral("KCSL")));
        const Decimal amount = Decimal::fromVariant(row.value(QStringLiteral("KCJE")));
        Decimal values[3];
        const char* names[3] = {"PFJE", "LSJE", "HYJE"};
        // Runs before the check of the cost right because these values at selling prices are shown
        // to everyone. The order of `names` matters: values[1], the retail value, is used again
        // below.
        for (int i = 0; i < 3; ++i) {
            values[i] = Decimal::fromVariant(row.value(QLatin1String(names[i]))).rounded(2);
            set.setDecimal(r, QLatin1String(names[i]), values[i]);
        }
        if (state.hideCost)
            continue;
        // An amount of 10 over a quantity of 4 gives 2.5. For a quantity of zero or below the
        // average is left empty, which also avoids a division by zero.
        set.setValue(r, QStringLiteral("CBJJ"),
                     qty > Decimal() ? Decimal::divide(amount, qty, 8).rounded(state.priceDecimals)
                                           .toVariant()
                                     : QVariant());
        // The margin is a share of the retail value, not of the cost: retail 200 and cost 150 give
        // (200-150)*100/200 = 25. It uses the retail value already rounded to two decimals, and
        // stays empty when that is zero or negative.
        const Decimal retail = values[1];
        set.setValue(r, QStringLiteral("MLL"),
                     retail > Decimal()
                         ? Decimal::divide((retail - amount) * Decimal(100), retail, 8).rounded(2)
                               .toVariant()
                         : QVariant());
    }
    set.first();
}

// Lists the rows of one goods item with a quantity above 0 in the permitted warehouses. CHKH
// itself is not tested, so a row without a serial is listed too.
void openSerialsInStock(db::Database& db, const LoginState& state, const QString& goods, RecordSet& set)
{
    QString sql = QStringLiteral("select YSBM,YSMC,CHKH,KCSL,") + costColumn(state, QStringLiteral("CBJJ"), QStringLiteral("CBJJ"))
                  + QLatin1Char(',') + costColumn(state, QStringLiteral("KCJE"), QStringLiteral("KCJE"))
                  + QStringLiteral(" from KC_KCDTB where SPBM=? and KCSL>0");
    // The goods code fills the placeholder in the text so far; the rights' values follow it, as
    // their condition is appended behind.
    db::Params params{goods};
    warehouseRightFilter(state, QStringLiteral("CKBM"), QStringLiteral("and")).appendTo(sql, params);
    sql += QStringLiteral(" order by YSBM,CHKH");
    set.close();
    for (const RecordField& f :
         {stockField("YSBM", "颜色编码", FieldType::Text, false), stockField("YSMC", "颜色名称", FieldType::Text, true, 10),
          stockField("CHKH", "串号卡号", FieldType::Text, true, 20), stockField("KCSL", "库存数量", FieldType::Decimal),
          stockField("CBJJ", "成本均价", FieldType::Decimal, !state.hideCost),
          stockField("KCJE", "库存金额", FieldType::Decimal, !state.hideCost)})
        set.defineField(f);
    set.open(db, sql, params);
}

// Compares each goods item's stock, summed over the chosen warehouses, with its upper or lower
// limit. CY is the distance from the limit and is positive for the rows listed: a maximum of 10
// with 12 in stock gives 2, a minimum of 5 with 3 in stock also gives 2.
void openStockAlarm(db::Database& db, const LoginState& state, const QString& warehouse, const QString& category,
                    bool upper, RecordSet& set)
{
    StockFilters f;
    f.warehouse = warehouse;
    // The warehouse conditions belong inside the subquery. In the outer where they would discard
    // the goods with no stock row at all, which the lower alarm has to report.
    Where inner;
    stockRowConditions(db, state, f, inner);
    // The left join leaves SL null for goods without stock rows. coalesce counts that as 0, so a
    // minimum of 5 gives a CY of 5, while the SL column itself stays empty. K names the stock
    // table inside the subquery and the summed result outside it.
    QString sql = QStringLiteral("select S.BM,S.MC,S.PZMC,S.CDMC,S.JLDW,S.MIN_KC,S.MAX_KC,K.SL,")
                  + (upper ? QStringLiteral("K.SL-S.MAX_KC") : QStringLiteral("S.MIN_KC-coalesce(K.SL,0)"))
                  + QStringLiteral(" as CY,S.HWBH from BM_SP S left join (select K.SPBM,sum(K.KCSL) as SL from KC_KCDTB K")
                  + inner.text() + QStringLiteral(" group by K.SPBM) K on S.BM=K.SPBM");
    Where outer;
    outer.add(QStringLiteral("S.QY_FLAG=?"), {QStringLiteral("T")});
    if (!isAllCode(category))
        outer.add(db.dialect().likeCi(QStringLiteral("S.LB")), {db::Dialect::likePattern(category, db::LikeMatch::StartsWith)});
    // A limit of 0 counts as not set. The null test is needed because a comparison with null is
    // not true; the upper alarm does without it, since goods without stock cannot exceed a
    // maximum.
    outer.add(upper ? QStringLiteral("S.MAX_KC>0 and K.SL>S.MAX_KC")
                    : QStringLiteral("S.MIN_KC>0 and (S.MIN_KC>K.SL or K.SL is null)"));
    sql += outer.text() + QStringLiteral(" order by S.LB,S.BM");
    db::Params params = inner.params + outer.params;
    set.close();
    for (const RecordField& r :
         {stockField("BM", "商品编码", FieldType::Text, true, 12), stockField("MC", "商品名称", FieldType::Text, true, 20),
          stockField("PZMC", "配置", FieldType::Text, true, 8), stockField("CDMC", "产地", FieldType::Text, true, 8),
          stockField("JLDW", "单位", FieldType::Text, true, 4), stockField("MIN_KC", "最低库存", FieldType::Decimal),
          stockField("MAX_KC", "最高库存", FieldType::Decimal), stockField("SL", "当前库存", FieldType::Decimal),
          stockField("CY", "差异数量", FieldType::Decimal), stockField("HWBH", "货位编号", FieldType::Text, false)})
        set.defineField(r);
    set.open(db, sql, params);
}

// One row per goods item, with quantity and cost amount spread over six age bands. Of `filters`
// only warehouse, supplier and brand are used.
void openHandsetStockAge(db::Database& db, const LoginState& state, const StockFilters& filters, const QDate& today,
                         RecordSet& set)
{
    // Age in whole days from the stock-in day: "at least n days" is "came in
    // before the start of the day n-1 days ago".
    const int bounds[] = {15, 30, 50, 60, 180};
    // Example: with today 31 March, cut(15) is 17 March 00:00. Goods that came in on the 17th are
    // 14 days old and fall in band 1, those of the 16th are 15 days old and fall in band 2.
    auto cut = [&](int days) { return QVariant(QDateTime(today.addDays(-days + 1), QTime(0, 0))); };
    QString select = QStringLiteral("select S.BM,S.MC,S.PZMC,S.CDMC,S.JLDW");
    db::Params params;
    // The five bounds make six bands. Band 1 has no upper age test and band 6 no lower date, and
    // neighbouring bands share a bound, one with < and the other with >=, so a dated row lands in
    // exactly one. A row without RKRQ lands in none and adds 0 everywhere.
    for (int band = 1; band <= 6; ++band) {
        QString condition;
        db::Params values;
        if (band > 1) {
            condition = QStringLiteral("K.RKRQ<?");
            values << cut(bounds[band - 2]);
        }
        if (band < 6) {
            condition += (condition.isEmpty() ? QString() : QStringLiteral(" and ")) + QStringLiteral("K.RKRQ>=?");
            values << cut(bounds[band - 1]);
        }
        // The condition is written out twice per band, once for each column, so its values are
        // appended twice as well. That makes 2+4*4+2 = 20 values ahead of those of the where.
        for (const char* column : {"KCSL", "KCJE"}) {
            const QString c = QLatin1String(column);
            const QString target = (c == QLatin1String("KCSL") ? QStringLiteral("SL") : QStringLiteral("JE")) + QString::number(band);
            select += QStringLiteral(",sum(case when ") + condition + QStringLiteral(" then K.") + c
                      + QStringLiteral(" else 0 end) as ") + target;
            params += values;
        }
    }
    Where w;
    // Copies over just the two filters wanted on the stock rows.
    StockFilters rows;
    rows.warehouse = filters.warehouse;
    rows.supplier = filters.supplier;
    stockRowConditions(db, state, rows, w);
    // Negative and zero rows are left out, so they do not reduce a band.
    w.add(QStringLiteral("K.KCSL>0 and K.SXBM=?"), {QStringLiteral("S")});
    if (!isAllCode(filters.brand))
        w.add(QStringLiteral("S.PPBM=?"), {filters.brand});
    const QString sql = select + QStringLiteral(" from KC_KCDTB K join BM_SP S on S.BM=K.SPBM") + w.text()
                        + QStringLiteral(" group by S.BM,S.MC,S.PZMC,S.CDMC,S.JLDW order by S.BM");
    // The where's values come last, behind those of the select list.
    params += w.params;
    set.close();
    for (const RecordField& r :
         {stockField("BM", "商品编码", FieldType::Text, true, 12), stockField("MC", "商品名称", FieldType::Text, true, 20),
          stockField("PZMC", "配置", FieldType::Text, true, 8), stockField("CDMC", "产地", FieldType::Text, true, 8),
          stockField("JLDW", "单位", FieldType::Text, true, 4)})
        set.defineField(r);
    const char* bands[] = {"小于15天", "15到30天", "30到50天", "50到60天", "60到180天", "大于180天"};
    for (int band = 1; band <= 6; ++band) {
        const QString upper = QString::fromUtf8(bands[band - 1]) + QLatin1Char('|');
        // stockField takes fixed text, so name and label are set afterwards. The names SL1 to SL6
        // and JE1 to JE6 must match the aliases built in the select above.
        RecordField sl = stockField("SL", "", FieldType::Decimal, true, 10);
        sl.name = QStringLiteral("SL%1").arg(band);
        sl.label = upper + QStringLiteral("数量");
        RecordField je = stockField("JE", "", FieldType::Decimal, !state.hideCost, 10);
        je.name = QStringLiteral("JE%1").arg(band);
        je.label = upper + QStringLiteral("金额");
        set.defineField(sl);
        set.defineField(je);
    }
    set.open(db, sql, params);
    // The band amounts are summed in the query whatever the right, so without it they are emptied
    // here, in addition to the columns being hidden.
    if (state.hideCost)
        for (int r = 0; r < set.rowCount(); ++r)
            for (int band = 1; band <= 6; ++band)
                set.setValue(r, QStringLiteral("JE%1").arg(band), QVariant());
}

} // namespace lc::reports
