/*
 * Describes the sales reports as data: columns, row keys or groupings, the bills to sum, formulas
 * over the sums, filters and texts. A source pairs its sums with its targets by position, and a
 * minus before a target subtracts. Column names tie the parts together, so a target, formula,
 * ratio or ranking must spell a name declared in the columns. Definitions without arguments are
 * built once and shared by reference, while the commission and receipt reports depend on their
 * arguments and are built anew at each call. commissionFilters supplies the values that the
 * commission conditions look up by name.
 */
#include "reports/SalesReports.h"

#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/Rights.h"
#include "core/db/Database.h"
#include "core/db/Dialect.h"
#include "reports/DefinitionParts.h"
#include "reports/PurchaseReports.h"

#include <algorithm>

namespace lc::reports {

namespace {

using namespace parts;

// For column names and SQL expressions in plain ASCII. Chinese text would be garbled by
// QLatin1String, so captions held as `const char*` go through QString::fromUtf8 instead.
QStringList names(std::initializer_list<const char*> list)
{
    QStringList l;
    for (const char* n : list)
        l << QLatin1String(n);
    return l;
}

// Net figures: a = sales + repairs - returns, for each column stem given.
QList<Formula> netFormulas(const QStringList& stems)
{
    QList<Formula> f;
    // The second formula reads the result of the first, so the two must stay in this order. With
    // XSSL 10, WXSL 2 and THSL 3, SXSL becomes 12 and then 9.
    for (const QString& s : stems)
        f << Formula{QStringLiteral("SX") + s, QStringLiteral("XS") + s, '+', QStringLiteral("WX") + s}
          << Formula{QStringLiteral("SX") + s, QStringLiteral("SX") + s, '-', QStringLiteral("TH") + s};
    return f;
}

// Sales issues, repair parts and returns, each into its own columns; cost and
// margin added by sales and repairs, subtracted by returns.
QList<ReportSource> salesSources(bool withTax)
{
    // `sums` and the lists built by `targets` are matched by position. With tax, SE and HJ are put
    // in the same place in both; adding a figure to one list alone would shift the ones after it
    // into wrong columns.
    const QStringList sums = withTax ? names({"SL", "JE", "SE", "HJ", "XSCB", "XSML"}) : names({"SL", "JE", "XSCB", "XSML"});
    auto targets = [&](const char* stem, bool minus) {
        QStringList t;
        const QString p = QLatin1String(stem);
        t << p + QStringLiteral("SL") << p + QStringLiteral("JE");
        if (withTax)
            t << p + QStringLiteral("SE") << p + QStringLiteral("HJ");
        // Only cost and margin carry the sign. Quantity and amount of a return have TH columns of
        // their own and are subtracted later by netFormulas, but XSCB and XSML are one column for
        // the three bills: a sale costing 80 and a return costing 30 leave 50.
        const QString sign = minus ? QStringLiteral("-") : QString();
        t << sign + QStringLiteral("XSCB") << sign + QStringLiteral("XSML");
        return t;
    };
    // Repairs are summed without SE and HJ whatever `withTax` says, so no WXSE or WXHJ exists for
    // a formula to read.
    return {source("XSD", sums, targets("XS", false)),
            source("WXD", names({"SL", "JE", "XSCB", "XSML"}),
                   names({"WXSL", "WXJE", "XSCB", "XSML"})),
            source("XTD", sums, targets("TH", true))};
}

QList<ReportDefinition::Ranking> rankings(bool byQuantity)
{
    // Pairs of a caption and the column to rank by. The last entry has an empty column and stands
    // for no ranking. The columns named here must exist in the report that uses the list, SXSL
    // included when `byQuantity` is set.
    QList<ReportDefinition::Ranking> r;
    if (byQuantity)
        r << ReportDefinition::Ranking{QStringLiteral("销售数量排行榜"), QStringLiteral("SXSL")};
    r << ReportDefinition::Ranking{QStringLiteral("销售金额排行榜"), QStringLiteral("SXJE")}
      << ReportDefinition::Ranking{QStringLiteral("销售毛利排行榜"), QStringLiteral("XSML")}
      << ReportDefinition::Ranking{QStringLiteral("销售毛利率排行榜"), QStringLiteral("XSMLL")}
      << ReportDefinition::Ranking{QStringLiteral("不使用排行榜功能"), {}};
    return r;
}

// Leaves the join fields unset. An expression over a further table, such as D.BM, needs its joins
// added by the caller.
Grouping columnGrouping(const char* caption, const char* code, const char* name)
{
    Grouping g;
    g.caption = QString::fromUtf8(caption);
    g.codeExpr = QLatin1String(code);
    g.nameExpr = QLatin1String(name);
    return g;
}

// 仓库, 部门, 日期, 年月, 客户, 经办人, 商品品牌, 商品类别 and the customer's
// category (单位类别, through the customer).
QList<Grouping> salesGroupings()
{
    const QList<Grouping> bill = billGroupings(true);
    // Copies a shared grouping under the caption this report shows, 品牌 as 商品品牌 for example.
    // `caption` has to exist in billGroupings(true), because the iterator found is dereferenced at
    // once; a caption renamed there must be renamed here too.
    auto pick = [&](const char* caption, const char* as) {
        Grouping g = *std::find_if(bill.begin(), bill.end(),
                                   [&](const Grouping& x) { return x.caption == QString::fromUtf8(caption); });
        g.caption = QString::fromUtf8(as);
        return g;
    };
    // The bill knows only the customer's code, so the category is two joins away: Z.DWBM finds the
    // customer W, and W.LB finds the category D. The join of W has to precede that of D, whose
    // condition refers to it.
    Grouping partnerCategory = columnGrouping("单位类别", "D.BM", "D.MC");
    partnerCategory.joinTable = QStringLiteral("BM_WLDW");
    partnerCategory.joinAlias = QStringLiteral("W");
    partnerCategory.joinOn = QStringLiteral("Z.DWBM=W.BM");
    partnerCategory.moreJoins = {TableJoin{QStringLiteral("BM_DWLB"), QStringLiteral("D"), QStringLiteral("W.LB=D.BM")}};
    return {pick("仓库", "仓库"), pick("部门", "部门"), pick("日期", "日期"),
            pick("年月", "年月"), columnGrouping("客户", "Z.DWBM", "Z.DWMC"), pick("经办人", "经办人"),
            pick("品牌", "商品品牌"), pick("类别", "商品类别"), partnerCategory};
}

// Used as sums and as targets alike, since the order reports name their columns after the bill's.
// It is initialised with the file's other statics, so the order definitions must not be requested
// from another file's static initialiser.
const QStringList kOrderSums = {QStringLiteral("SL"), QStringLiteral("JE"), QStringLiteral("SE"), QStringLiteral("HJ")};

} // namespace

const ReportDefinition& salesOrderSummary()
{
    // The lambda runs at the first call, and the language guarantees that it runs once even with
    // concurrent callers. Later calls return the same const object, so a caller wanting a
    // variation has to change a copy.
    static const ReportDefinition d = [] {
        ReportDefinition d;
        d.windowClass = QStringLiteral("TFormXS001");
        d.caption = QStringLiteral("销售订单汇总表");
        d.conditionKey = QStringLiteral("XS_001");
        d.columns << text("BM", "编码", 15, 10) << text("MC", "名称", 50, 20) << number("SL", "数量", 16)
                  << number("JE", "金额", 16) << number("SE", "税额", 16) << number("HJ", "合计", 16);
        d.groupings = salesGroupings();
        // Refers to a grouping by its caption and must match one given by salesGroupings. No keys
        // are set in this definition, as the rows come from the chosen grouping.
        d.preselected = QStringLiteral("仓库");
        d.sources << source("XDD", kOrderSums, kOrderSums);
        d.filters.warehouse = QStringLiteral("Z.CKBM");
        d.dateLabel = QStringLiteral("开单日期：");
        d.titleWithGrouping = true;
        d.blankZeros = false; // a group whose sums are 0 shows its zeros
        d.printFormat = false;
        d.chartTitle = QStringLiteral("销售订货情况");
        d.chartValue = QStringLiteral("JE");
        return d;
    }();
    return d;
}

const ReportDefinition& salesOrderDetail()
{
    static const ReportDefinition d = [] {
        ReportDefinition d;
        d.windowClass = QStringLiteral("TFormXS002");
        d.caption = QStringLiteral("销售订单明细表");
        d.conditionKey = QStringLiteral("XS_002");
        // Has to run before the figures are appended, because it puts the goods columns at the
        // front and columns stand in the order they are added.
        goodsKeys(d);
        d.columns << number("SL", "数量") << number("JE", "金额") << number("SE", "税额") << number("HJ", "合计");
        d.sources << source("XDD", kOrderSums, kOrderSums);
        d.filters.warehouse = QStringLiteral("Z.CKBM");
        d.dateLabel = QStringLiteral("开单日期：");
        d.printFormat = false;
        return d;
    }();
    return d;
}

const ReportDefinition& salesSummary()
{
    static const ReportDefinition d = [] {
        ReportDefinition d;
        d.windowClass = QStringLiteral("TFormXS101");
        d.caption = QStringLiteral("销售开单汇总表");
        d.reportKey = QStringLiteral("XS101");
        d.conditionKey = QStringLiteral("XS_101");
        // XSCB and XSML stand among the net figures but have no formula, since salesSources
        // already takes the returns off them. The other 实际销售 columns are filled by the formulas
        // and the ratio below.
        d.columns << text("BM", "编码", 15, 10) << text("MC", "名称", 50, 20) << number("XSSL", "销售出库|数量")
                  << number("XSJE", "销售出库|金额") << number("XSSE", "销售出库|税额") << number("XSHJ", "销售出库|合计")
                  << number("WXSL", "维修出库|数量") << number("WXJE", "维修出库|金额") << number("THSL", "销售退货|数量")
                  << number("THJE", "销售退货|金额") << number("THSE", "销售退货|税额") << number("THHJ", "销售退货|合计")
                  << number("SXSL", "实际销售|数量") << number("SXJE", "实际销售|金额") << number("SXSE", "实际销售|税额")
                  << number("SXHJ", "实际销售|合计") << number("XSCB", "实际销售|成本", 10, true)
                  << number("XSML", "实际销售|毛利", 10, true) << number("XSMLL", "实际销售|毛利率(%)", 16, true)
                  << rankColumns();
        d.groupings = salesGroupings();
        d.preselected = QStringLiteral("仓库");
        d.sources = salesSources(true);
        d.formulas = netFormulas(names({"SL", "JE"}));
        // Net tax leaves out repairs, which have no tax column. SXHJ must come last because it
        // reads both net figures: amounts of 100 sold, 20 repaired and 10 returned give SXJE 110,
        // taxes of 13 and 1.3 give SXSE 11.7, and SXHJ is 121.7.
        d.formulas << Formula{QStringLiteral("SXSE"), QStringLiteral("XSSE"), '-', QStringLiteral("THSE")}
                   << Formula{QStringLiteral("SXHJ"), QStringLiteral("SXJE"), '+', QStringLiteral("SXSE")};
        // Result, numerator and denominator. A margin of 30 on a net amount of 120 is a rate of 25
        // %. Both operands are net, so repairs and returns count in the rate.
        d.ratios = {{QStringLiteral("XSMLL"), QStringLiteral("XSML"), QStringLiteral("SXJE")}};
        d.filters.warehouse = QStringLiteral("Z.CKBM");
        d.periodLabel = QStringLiteral("开单日期:");
        d.dateLabel = QStringLiteral("开单日期：");
        d.titleWithGrouping = true;
        d.chartTitle = QStringLiteral("销售开单情况");
        d.chartValue = QStringLiteral("SXJE");
        d.rankings = rankings(false);
        return d;
    }();
    return d;
}

const ReportDefinition& salesDetail()
{
    static const ReportDefinition d = [] {
        ReportDefinition d;
        d.windowClass = QStringLiteral("TFormXS102");
        d.caption = QStringLiteral("销售开单明细表");
        d.reportKey = QStringLiteral("XS102");
        d.conditionKey = QStringLiteral("XS_102");
        goodsKeys(d);
        // No source has KCSL among its targets; it is filled through `stockColumn` below. The
        // column is kept out of the totals row.
        ReportColumn stock = number("KCSL", "库存数量");
        stock.total = false;
        d.columns << number("XSSL", "销售出库|数量") << number("XSJE", "销售出库|金额") << number("WXSL", "售后维修|数量")
                  << number("WXJE", "售后维修|金额") << number("THSL", "销售退货|数量") << number("THJE", "销售退货|金额")
                  << number("SXSL", "实际销售|数量") << number("SXJE", "实际销售|金额")
                  << number("XSCB", "实际销售|成本", 10, true) << number("XSML", "实际销售|毛利", 10, true)
                  << number("XSMLL", "实际销售|毛利率(%)", 10, true) << stock << rankColumns();
        // The columns above have no tax figures, so the sources must be built without tax too;
        // otherwise XSSE, XSHJ, THSE and THHJ would be targets without a column.
        d.sources = salesSources(false);
        d.formulas = netFormulas(names({"SL", "JE"}));
        d.ratios = {{QStringLiteral("XSMLL"), QStringLiteral("XSML"), QStringLiteral("SXJE")}};
        d.filters.warehouse = QStringLiteral("Z.CKBM");
        d.periodLabel = QStringLiteral("开单日期:");
        d.dateLabel = QStringLiteral("开单日期：");
        d.stockColumn = QStringLiteral("KCSL");
        d.rankings = rankings(true);
        d.gridHint = QStringLiteral("双击－商品图例(片)  ； F1－颜色排行榜");
        return d;
    }();
    return d;
}

const ReportDefinition& colourRanking()
{
    static const ReportDefinition d = [] {
        ReportDefinition d;
        d.windowClass = QStringLiteral("TFormXS103");
        d.caption = QStringLiteral("商品分颜色销售情况排行榜");
        d.columns << text("YSBM", "颜色编码", 6, 10) << text("YSMC", "颜色名称", 20, 15) << number("XSSL", "销售数量", 12)
                  << number("XSJE", "销售金额", 12) << number("XSCB", "销售成本", 12, true)
                  << number("XSML", "销售毛利", 12, true) << number("XSMLL", "毛利率(%)", 12, true) << rankColumns(8);
        // The rows are the colours on the bill lines, and the goods filter below narrows them to
        // the goods being looked at. Repairs are not among the sources, so these figures can
        // differ from net figures that include them.
        d.keys = {key("M.YSBM", "YSBM"), key("M.YSMC", "YSMC")};
        const QStringList sums = names({"SL", "JE", "XSCB", "XSML"});
        // A returned colour without a sale in the period keeps its own
        // (negative) row, so the colours add up to the goods' detail row.
        d.sources << source("XSD", sums, names({"XSSL", "XSJE", "XSCB", "XSML"}))
                  << source("XTD", sums, names({"-XSSL", "-XSJE", "-XSCB", "-XSML"}));
        // Keys, sums and filters here use the bill header Z and its lines M alone, so the goods
        // table need not be joined.
        for (ReportSource& s : d.sources)
            s.joinGoods = false;
        d.ratios = {{QStringLiteral("XSMLL"), QStringLiteral("XSML"), QStringLiteral("XSJE"), true}};
        d.filters.warehouse = QStringLiteral("Z.CKBM");
        d.filters.chooseWarehouse = false;
        d.filters.goods = QStringLiteral("M.SPBM");
        d.totals = false;
        d.blankZeros = false;
        d.printFormat = false;
        // Unlike rankings(), this list has no entry with an empty column, so each choice ranks by
        // a figure.
        d.rankings = {{QStringLiteral("销售数量排行榜"), QStringLiteral("XSSL")},
                      {QStringLiteral("销售金额排行榜"), QStringLiteral("XSJE")},
                      {QStringLiteral("销售毛利排行榜"), QStringLiteral("XSML")},
                      {QStringLiteral("销售毛利率排行榜"), QStringLiteral("XSMLL")}};
        return d;
    }();
    return d;
}

namespace {

// Compares a column with a value chosen at run time and looked up by `name` among the filter
// values. With `skipWhenAll` the condition is left out when no single value is chosen; without it
// the value is expected to be there.
SourceCondition valueCondition(const char* column, const char* name, bool skipWhenAll = false)
{
    SourceCondition c;
    c.column = QLatin1String(column);
    c.name = QLatin1String(name);
    c.skipWhenAll = skipWhenAll;
    return c;
}

// Compares a column with a value fixed in the definition. `name` stays empty, so nothing the user
// picks can change the test.
SourceCondition constantCondition(const char* column, const char* op, const QVariant& value)
{
    SourceCondition c;
    c.column = QLatin1String(column);
    c.op = QLatin1String(op);
    c.constant = value;
    return c;
}

// The stock rows with a positive quantity, summed by goods.
ReportSource stockSource(const QStringList& targets)
{
    ReportSource s;
    // The stock table takes the header's place and alias, and there is no lines table. Goods code
    // and sums are therefore spelled with Z, where bills use M for their lines. `targets` must
    // hold two names, the quantity's before the amount's.
    s.header = QStringLiteral("KC_KCDTB");
    s.goodsKey = QStringLiteral("Z.SPBM");
    s.sums = {QStringLiteral("Z.KCSL"), QStringLiteral("Z.KCJE")};
    s.targets = targets;
    // Neither approval nor the report's period is tested for stock, so the figures are those the
    // table holds now, whatever dates are chosen.
    s.approvedOnly = false;
    s.dated = false;
    // Tested on single stock rows before they are summed: rows of 5 and -2 for one goods give 5,
    // not 3.
    s.conditions << constantCondition("Z.KCSL", ">", 0);
    return s;
}

QStringList negated(const QStringList& targets)
{
    // A minus already present is removed, not doubled. marginSums relies on this: for method 2 its
    // targets LR, -LR, -LR become -LR, LR, LR, which takes a return's whole margin back.
    QStringList out;
    for (const QString& t : targets)
        out << (t.startsWith(QLatin1Char('-')) ? t.mid(1) : QLatin1Char('-') + t);
    return out;
}

// Takes and returns the column by value, so it can wrap text() or number() in the middle of a
// column chain, as notTotalledColumn does.
ReportColumn hiddenColumn(ReportColumn c)
{
    c.visible = false;
    return c;
}

ReportColumn notTotalledColumn(ReportColumn c)
{
    c.total = false;
    return c;
}

} // namespace

const ReportDefinition& supplierSales()
{
    static const ReportDefinition d = [] {
        ReportDefinition d;
        d.windowClass = QStringLiteral("TFormXS104");
        d.caption = QStringLiteral("供货商销售分析表");
        d.reportKey = QStringLiteral("XS104");
        goodsKeys(d);
        // Relies on goodsKeys having just added at least two columns; the second is set to width
        // 20 here.
        d.columns[1].width = 20;
        d.columns << number("RKSL", "入库|数量", 10, true) << number("RKJE", "入库|金额", 10, true)
                  << number("XSSL", "销售|数量") << number("XSJE", "销售|金额") << number("XSCB", "销售|成本", 10, true)
                  << number("XSML", "销售|毛利", 10, true) << number("KCSL", "库存|数量")
                  << number("KCJE", "库存|金额", 10, true) << rankColumns();
        const QStringList in = names({"RKSL", "RKJE"});
        const QStringList out = names({"XSSL", "XSJE", "XSCB", "XSML"});
        // Counter bills go into the same columns with the sign turned, so the figures shown are
        // net: 100 from RKD and 8 from THD give RKSL 92. Stock is not derived from these movements
        // but read from its own table.
        d.sources << source("RKD", names({"SL", "JE"}), in) << source("THD", names({"SL", "JE"}), negated(in))
                  << source("XSD", names({"SL", "JE", "XSCB", "XSML"}), out)
                  << source("XTD", names({"SL", "JE", "XSCB", "XSML"}), negated(out))
                  << stockSource(names({"KCSL", "KCJE"}));
        // The goods the supplier's master names; the settlement method
        // restricts the sales and returns only.
        for (ReportSource& s : d.sources) {
            // S is the goods table, so the goods join must stay on in each of these sources, the
            // stock included. Without this condition on one of them, its figures would bring in
            // goods of other suppliers.
            s.conditions << valueCondition("S.GHSBM", "supplier");
            if (s.header == QLatin1String("XSD_ZB") || s.header == QLatin1String("XTD_ZB"))
                s.conditions << valueCondition("Z.JSFSBM", "method", true);
        }
        d.filters.warehouse = QStringLiteral("Z.CKBM");
        // The goods are narrowed by the supplier instead, so the category and brand filters are
        // switched off.
        d.filters.category.clear();
        d.filters.brand.clear();
        d.dateLabel = QStringLiteral("开单日期：");
        d.periodLabel = QStringLiteral("销售日期:");
        d.startOfYear = true;
        d.landscape = true;
        d.rankings = {{QStringLiteral("销售数量排行榜"), QStringLiteral("XSSL")},
                      {QStringLiteral("销售金额排行榜"), QStringLiteral("XSJE")},
                      {QStringLiteral("销售毛利排行榜"), QStringLiteral("XSML")},
                      {QStringLiteral("不使用排行榜功能"), {}}};
        d.gridHint = QStringLiteral("双击－显示商品图例(片) ");
        return d;
    }();
    return d;
}

void showSoldOnly(RecordSet& set, bool soldOnly)
{
    // Clearing the filter brings the hidden rows back, as filtering does not remove them from the
    // set. In supplierSales XSSL is already net of returns, so a goods with 3 sold and 3 returned
    // is hidden along with those not sold.
    if (!soldOnly) {
        set.setFilter({});
        return;
    }
    set.setFilter([](const RecordRow& r) {
        return Decimal::fromVariant(r.value(QStringLiteral("XSSL"))).signum() > 0;
    });
}

const ReportDefinition& slowMoving()
{
    static const ReportDefinition d = [] {
        ReportDefinition d;
        d.windowClass = QStringLiteral("TFormXS105");
        d.caption = QStringLiteral("滞销商品明细表");
        d.columns << text("BM", "商品编码", 30, 15) << text("MC", "商品名称", 50, 30) << text("PZMC", "配置", 20, 15)
                  << text("CDMC", "产地", 20, 15) << text("JLDW", "单位", 8, 4) << hiddenColumn(text("LB", "类别", 30, 10))
                  << notTotalledColumn(number("XS_SL", "销售数量", 12)) << notTotalledColumn(number("KC_SL", "库存数量", 12))
                  << notTotalledColumn(number("KC_JE", "库存金额", 12, true));
        // Both sources are brought together by these goods fields, so stock and sales of one goods
        // meet in one row. They are read from the goods table S, which both sources therefore need
        // joined.
        d.keys = {key("S.BM", "BM"), key("S.MC", "MC"), key("S.PZMC", "PZMC"), key("S.CDMC", "CDMC"),
                  key("S.JLDW", "JLDW"), key("S.LB", "LB")};
        ReportSource stock = stockSource(names({"KC_SL", "KC_JE"}));
        // Only the stock source tests the flag. A disabled goods with sales still gets no stock
        // figure, and the KC_SL test below drops its row.
        stock.conditions << constantCondition("S.QY_FLAG", "=", QStringLiteral("T"));
        // The row tests come after the sources are merged, since they look at columns of both. The
        // stock test is fixed; the sales test takes its operator and limit from the values "op"
        // and "quantity", with <= and 0 as defaults. With <= and 5, a goods with stock 20 and
        // sales 3 stays, and one with sales 8 goes.
        d.sources << stock << source("XSD", names({"SL"}), names({"XS_SL"}));
        // In stock, and the sales quantity passes the chosen test.
        d.keepRows = {RowCondition{QStringLiteral("KC_SL"), QStringLiteral(">"), {}, {}, 0},
                      RowCondition{QStringLiteral("XS_SL"), QStringLiteral("<="), QStringLiteral("op"),
                                   QStringLiteral("quantity"), 0}};
        // LB is hidden but has to remain a column and a key, because the rows are sorted by it.
        d.sortBy = {QStringLiteral("LB"), QStringLiteral("BM")};
        d.filters.warehouse = QStringLiteral("Z.CKBM");
        d.filters.category = QStringLiteral("S.LB");
        d.filters.brand = QStringLiteral("S.PPBM");
        d.drill = {DrillKind::GoodsPicture, {}, {}, QStringLiteral("BM")};
        d.totals = false;
        d.dateLabel = QStringLiteral("日期范围：");
        d.periodLabel = QStringLiteral("日期范围:");
        d.printFormat = false;
        d.landscape = true;
        return d;
    }();
    return d;
}

QString slowMovingQuantity(const QString& typed)
{
    // Text that is no number gives 0, the same limit the sales test of slowMoving defaults to, so
    // "abc" with <= asks for goods without sales. A number is returned as typed, without
    // surrounding blanks.
    return Decimal::tryParse(typed.trimmed()) ? typed.trimmed() : QStringLiteral("0");
}

const ReportDefinition& salesDestination()
{
    static const ReportDefinition d = [] {
        ReportDefinition d;
        d.windowClass = QStringLiteral("TFormXS106");
        d.caption = QStringLiteral("商品销售流向表");
        // text() makes a text column, so the type is set afterwards; the size of 0 goes with the
        // date, which needs no length.
        ReportColumn date = text("RQ", "单据日期", 0, 10);
        date.type = ColumnType::Date;
        d.columns << date << text("ID", "单据号码", 30, 16) << text("DWBM", "客户编码", 15, 10)
                  << text("DWMC", "客户名称", 50, 20) << text("DZ", "地址", 100, 20) << text("DH", "电话", 50, 12)
                  << text("SJ", "手机", 50, 12) << number("SL", "数量") << notTotalledColumn(number("DJ", "单价"))
                  << number("JE", "金额") << number("XSCB", "销售成本", 10, true) << number("XSML", "销售毛利", 10, true)
                  << text("CKMC", "仓库", 30, 10);
        // A row stays one bill line instead of a sum by keys. That is what lets the price DJ
        // travel among the sums: added up over several lines it would mean nothing.
        d.list = true;
        d.keys = {key("Z.RQ", "RQ"), key("Z.ID", "ID"), key("Z.DWBM", "DWBM"), key("Z.DWMC", "DWMC"),
                  key("W.DZ", "DZ"), key("W.DH", "DH"), key("W.SJ", "SJ"), key("Z.CKMC", "CKMC")};
        ReportSource s = source("XSD", names({"SL", "DJ", "JE", "XSCB", "XSML"}), names({"SL", "DJ", "JE", "XSCB", "XSML"}));
        // The goods filter tests the code on the bill line itself, M.SPBM, so no goods join is
        // needed.
        s.joinGoods = false;
        // The customer's address and phones from the partner, not the bill.
        s.joins = {TableJoin{QStringLiteral("BM_WLDW"), QStringLiteral("W"), QStringLiteral("Z.DWBM=W.BM")}};
        d.sources << s;
        // Newest bills first. These are SQL expressions over the source's aliases, whereas
        // `sortBy` in other definitions takes names of report columns.
        d.orderBy = QStringLiteral("Z.RQ desc,Z.ID desc");
        d.filters.warehouse = QStringLiteral("Z.CKBM");
        d.filters.chooseWarehouse = false;
        d.filters.goods = QStringLiteral("M.SPBM");
        d.totals = false;
        d.dateLabel = QStringLiteral("日期范围：");
        d.printFormat = false;
        d.gridHint = QStringLiteral(" ");
        return d;
    }();
    return d;
}

namespace {

// The three bills of a commission: sales and repairs add, returns
// subtract; gift lines of sales and returns count nowhere. The rate table
// is the employee (method 0) or the goods (1 and 2; with 1 only goods with
// a rate). `sums` and `targets` are the sales bill's.
QList<ReportSource> commissionSources(int method, const QStringList& sums, const QStringList& targets)
{
    QList<ReportSource> out;
    // The order is relied on by the callers: commission and commissionDetail take the source at
    // index 2 for the return, and commissionDetail labels the bill types by index.
    for (const char* kind : {"XSD", "WXD", "XTD"}) {
        ReportSource s = source(kind, sums, targets);
        s.joinGoods = false;
        // Employee and goods tables are both joined under the alias Y. The same expressions, such
        // as SL*Y.TCL_SL, thus work for each method, and the choice of method stays in this one
        // join.
        if (method == 0) {
            s.joins = {TableJoin{QStringLiteral("BM_YG"), QStringLiteral("Y"), QStringLiteral("Z.JBRBM=Y.BM")}};
        } else {
            s.joins = {TableJoin{QStringLiteral("BM_SP"), QStringLiteral("Y"), QStringLiteral("M.SPBM=Y.BM")}};
            if (method == 1)
                s.anyPositive = names({"Y.TCL_SL", "Y.TCL_JE", "Y.TCL_LR"});
        }
        if (QLatin1String(kind) != QLatin1String("WXD"))
            s.conditions << constantCondition("M.ZP", "=", QStringLiteral("F"));
        // Must remain the last condition added, because commissionDetail replaces
        // `conditions.last()` with its own employee test.
        s.conditions << valueCondition("Z.JBRBM", "employee", true);
        out << s;
    }
    return out;
}

// The margin's sums: as stored (methods 0 and 1), or the amount less the cost
// raised by the goods' markup (2: JE - XSCB - XSCB x SF / 100).
void marginSums(int method, const QString& target, QStringList& sums, QStringList& targets)
{
    // Adds to `sums` and `targets` in step, so the caller may append further pairs afterwards.
    // `target` is given without a sign, as a minus is put before it below.
    if (method < 2) {
        sums << QStringLiteral("XSML");
        targets << target;
        return;
    }
    // Three sums run into one target. With JE 1000, XSCB 600 and SF 10, LR becomes 1000 - 600 - 60
    // = 340.
    sums << QStringLiteral("JE") << QStringLiteral("XSCB") << QStringLiteral("XSCB*Y.SF/100");
    targets << target << QLatin1Char('-') + target << QLatin1Char('-') + target;
}

} // namespace

ReportDefinition commission(int method)
{
    ReportDefinition d;
    d.windowClass = QStringLiteral("TFormXS107");
    d.caption = QStringLiteral("员工提成明细表");
    // Methods 0 and 1 pay by rates per unit, on the amount and on the margin. Method 2 has no such
    // parts and takes the commission from a band over the margin.
    const bool rates = method < 2;
    ReportColumn perUnit = number("TC_SL", "数量提成"), onAmount = number("TC_JE", "金额提成"),
                 onMargin = number("TC_LR", "毛利提成", 10, true);
    // Done through pointers so that the three columns are changed before they are copied into the
    // definition. With method 2 they are hidden, not left out, because the sources still fill
    // them.
    for (ReportColumn* c : {&perUnit, &onAmount, &onMargin})
        c->visible = rates;
    d.columns << text("BM", "员工|编码", 8, 8) << text("MC", "员工|名称", 10, 10)
              << notTotalledColumn(number("SL", "销售|数量", 12)) << notTotalledColumn(number("JE", "销售|金额", 12))
              << notTotalledColumn(number("LR", "销售|毛利", 12, true)) << perUnit << onAmount << onMargin
              << number("TC_HJ", "提成合计") << rankColumns(10);
    d.keys = {key("Z.JBRBM", "BM"), key("Z.JBRMC", "MC")};
    QStringList sums = names({"SL", "JE"}), targets = names({"SL", "JE"});
    marginSums(method, QStringLiteral("LR"), sums, targets);
    // TCL_SL is money per unit, the other two are percentages. For 10 pieces at 2, an amount of
    // 1000 at 1.5 % and a margin of 300 at 5 %, the parts are 20, 15 and 15, and TC_HJ is 50. The
    // three targets below must keep this order.
    sums << QStringLiteral("SL*Y.TCL_SL") << QStringLiteral("JE*Y.TCL_JE/100") << QStringLiteral("XSML*Y.TCL_LR/100");
    targets << names({"TC_SL", "TC_JE", "TC_LR"});
    d.sources = commissionSources(method, sums, targets);
    // commissionSources gives the three bills the same targets, so the return's are turned here. A
    // line sold and fully returned at the same figures then adds nothing to the commission.
    d.sources[2].targets = negated(targets);
    // The first formula sets TC_HJ and the second adds to it, so they cannot be swapped. With
    // method 2 neither applies, and TC_HJ is worked out from LR, which by then is the margin after
    // the goods' markup.
    if (rates)
        d.formulas = {Formula{QStringLiteral("TC_HJ"), QStringLiteral("TC_SL"), '+', QStringLiteral("TC_JE")},
                      Formula{QStringLiteral("TC_HJ"), QStringLiteral("TC_HJ"), '+', QStringLiteral("TC_LR")}};
    else
        d.band = BandRate{QStringLiteral("TC_HJ"), QStringLiteral("LR")};
    d.filters.warehouse = QStringLiteral("Z.CKBM");
    d.filters.chooseWarehouse = false;
    d.totalsLabel = QStringLiteral("合  计");
    d.totalsColumn = QStringLiteral("MC");
    d.rankBy = QStringLiteral("TC_HJ");
    d.dateLabel = QStringLiteral("销售日期：");
    d.periodLabel.clear();
    d.footerLabel = QStringLiteral("制表日期:");
    d.printFormat = false;
    d.gridHint = QStringLiteral("双击－提成分析");
    return d;
}

ReportDefinition commissionDetail(int method)
{
    ReportDefinition d;
    d.windowClass = QStringLiteral("TFormCX_TCFX");
    d.caption = QStringLiteral("提成分析");
    const bool rates = method < 2;
    // A helper column for sorting, hidden from the user. It holds 1 for sales and repairs and 2
    // for returns, set as a constant key of each source below.
    ReportColumn sort;
    sort.name = QStringLiteral("SORT");
    sort.type = ColumnType::Integer;
    sort.visible = false;
    ReportColumn date = text("RQ", "单据日期", 0, 10);
    date.type = ColumnType::Date;
    d.columns << sort << date << text("LX", "单据类型", 10, 10) << text("ID", "单据编号", 30, 16)
              << text("SPBM", "商品编码", 30, 15) << text("SPMC", "商品名称", 50, 20) << text("PZMC", "配置", 20, 15)
              << text("CDMC", "产地", 20, 15) << text("JLDW", "单位", 4, 4);
    d.columns << notTotalledColumn(number("SL", "销售情况|数量")) << notTotalledColumn(number("DJ", "销售情况|单价"))
              << notTotalledColumn(number("JE", "销售情况|金额")) << notTotalledColumn(number("LR", "销售情况|毛利", 10, true));
    // `c` is a copy, since the elements of an initializer list are const. The rate and commission
    // columns are hidden with method 2, where the commission comes from a band over the employee's
    // margin and not from single lines.
    for (ReportColumn c : {notTotalledColumn(number("TCL_SL", "提成率|数量")), notTotalledColumn(number("TCL_JE", "提成率|金额(%)")),
                           notTotalledColumn(number("TCL_LR", "提成率|毛利(%)")), number("TCE_SL", "数量提成"),
                           number("TCE_JE", "金额提成"), number("TCE_LR", "毛利提成", 10, true), number("TCE_HJ", "提成合计")}) {
        c.visible = rates;
        d.columns << c;
    }
    d.list = true;
    QStringList sums = names({"SL", "DJ", "JE"}), targets = names({"SL", "DJ", "JE"});
    marginSums(method, QStringLiteral("LR"), sums, targets);
    // The rates themselves are carried among the sums. As with DJ, this holds only because the
    // report is a list: each row is one bill line and nothing is added up over its keys.
    sums << names({"Y.TCL_SL", "Y.TCL_JE", "Y.TCL_LR"}) << QStringLiteral("SL*Y.TCL_SL") << QStringLiteral("JE*Y.TCL_JE/100")
         << QStringLiteral("XSML*Y.TCL_LR/100");
    targets << names({"TCL_SL", "TCL_JE", "TCL_LR", "TCE_SL", "TCE_JE", "TCE_LR"});
    d.sources = commissionSources(method, sums, targets);
    // Returns: quantities, amounts, margins and commissions negated; the
    // price and the rates as they are.
    QStringList back = negated(targets);
    // The prefix TCL_ matches the three rates but not the TCE_ commissions, which stay negated. A
    // return of 2 pieces at 50 with 3 per piece shows SL -2, DJ 50, JE -100, TCL_SL 3 and TCE_SL
    // -6.
    for (int i = 0; i < back.size(); ++i)
        if (targets[i] == QLatin1String("DJ") || targets[i].startsWith(QLatin1String("TCL_")))
            back[i] = targets[i];
    d.sources[2].targets = back;
    // In the order of the sources from commissionSources; the loop below pairs them by index.
    const char* kinds[] = {"销售出库单", "维修单", "销售退货单"};
    for (int i = 0; i < 3; ++i) {
        // A key with `text` instead of an expression gives the same constant to all rows of its
        // source. This is how a row shows which bill it came from.
        KeyColumn lx;
        lx.column = QStringLiteral("LX");
        lx.text = QString::fromUtf8(kinds[i]);
        KeyColumn order;
        order.column = QStringLiteral("SORT");
        order.text = i == 2 ? QStringLiteral("2") : QStringLiteral("1");
        // Each source has its own key list because LX and SORT differ between them. The lists must
        // name the same columns, or rows of the three bills would not fill the report alike.
        d.sources[i].keys = {key("Z.ID", "ID"), key("Z.RQ", "RQ"), lx, order, key("M.SPBM", "SPBM"),
                             key("M.SPMC", "SPMC"), key("M.PZMC", "PZMC"), key("M.CDMC", "CDMC"), key("M.JLDW", "JLDW")};
        // The employee the report chose, whatever the own-commission rule.
        d.sources[i].conditions.last() = valueCondition("Z.JBRBM", "employee");
    }
    // The first source's list serves as the definition's own, since the column names are the same
    // in all three.
    d.keys = d.sources[0].keys;
    d.orderBy = QStringLiteral("Z.RQ,Z.ID");
    // SORT stands between date and number, so on one day the returns follow the sales and repairs
    // whatever their bill numbers.
    d.sortBy = {QStringLiteral("RQ"), QStringLiteral("SORT"), QStringLiteral("ID")};
    d.formulas = {Formula{QStringLiteral("TCE_HJ"), QStringLiteral("TCE_SL"), '+', QStringLiteral("TCE_JE")},
                  Formula{QStringLiteral("TCE_HJ"), QStringLiteral("TCE_HJ"), '+', QStringLiteral("TCE_LR")}};
    d.filters.warehouse = QStringLiteral("Z.CKBM");
    d.filters.chooseWarehouse = false;
    d.totalsLabel = QStringLiteral("合  计");
    d.totalsColumn = QStringLiteral("LX");
    d.printFormat = false;
    d.drill = {DrillKind::GoodsPicture, {}, {}, QStringLiteral("SPBM")};
    d.gridHint = QStringLiteral("双击－显示图例");
    return d;
}

ReportFilters commissionFilters(const LoginState& state, const QDate& from, const QDate& to)
{
    // checkOtherRight is true when the right is missing, so true leads to the restriction. The
    // "employee" value set here is the one the Z.JBRBM condition of commissionSources looks up;
    // when it is not set, that condition is skipped and the bills of all employees count.
    ReportFilters f;
    f.from = from;
    f.to = to;
    // Without SEE_ALL_TC only one's own bills (a missing code matches none).
    if (checkOtherRight(state, QStringLiteral("SEE_ALL_TC"), nullptr))
        f.values.insert(QStringLiteral("employee"),
                        state.operatorCode.isEmpty() ? QStringLiteral("\t") : state.operatorCode);
    return f;
}

const ReportDefinition& hourlySales()
{
    static const ReportDefinition d = [] {
        ReportDefinition d;
        d.windowClass = QStringLiteral("TFormXS108");
        d.caption = QStringLiteral("销售开单日报表");
        d.reportKey = QStringLiteral("XS108");
        ReportColumn hour;
        hour.name = QStringLiteral("SDBM");
        hour.caption = QStringLiteral("SDBM");
        hour.type = ColumnType::Integer;
        hour.visible = false;
        d.columns << hour << text("YYSD", "营业时段", 10, 8) << number("XSSL", "销售|数量") << number("XSJE", "销售|金额")
                  << number("WXSL", "维修|数量") << number("WXJE", "维修|金额") << number("THSL", "退货|数量")
                  << number("THJE", "退货|金额") << number("SXSL", "实际销售|数量") << number("SXJE", "实际销售|金额")
                  << number("XSCB", "实际销售|成本", 10, true) << number("XSML", "实际销售|毛利", 10, true)
                  << number("XSMLL", "实际销售|毛利率(%)", 10, true) << rankColumns();
        // Both keys take the hour of the same field. SDBM keeps it as a number beside the label,
        // because as text "9 点" would sort after "14点".
        KeyColumn code = key("Z.RQ", "SDBM");
        code.kind = GroupKind::Hour;
        KeyColumn label = key("Z.RQ", "YYSD");
        label.kind = GroupKind::Hour;
        // "9 点", "14点".
        label.decode = [](const QVariant& v) {
            // Padding and cutting give labels of equal length: 9 becomes "9", two blanks, then "9
            // " before 点, while 14 is cut back to "14".
            return QVariant(QString(QString::number(v.toInt()) + QStringLiteral("  ")).left(2) + QStringLiteral("点"));
        };
        d.keys = {code, label};
        d.sources = salesSources(false);
        d.formulas = netFormulas(names({"SL", "JE"}));
        d.ratios = {{QStringLiteral("XSMLL"), QStringLiteral("XSML"), QStringLiteral("SXJE")}};
        d.filters.warehouse = QStringLiteral("Z.CKBM");
        d.filters.category = QStringLiteral("S.LB");
        // The rows hold an hour without its date, so over several days the same hour of each day
        // would be added into one row.
        d.singleDate = true;
        d.dateLabel = QStringLiteral("开单日期：");
        d.periodLabel = QStringLiteral("开单日期:");
        d.totalsColumn = QStringLiteral("YYSD");
        d.chartTitle = QStringLiteral("销售开单情况");
        d.chartLabel = QStringLiteral("YYSD");
        d.chartValue = QStringLiteral("SXJE");
        d.rankings = rankings(true);
        return d;
    }();
    return d;
}

QList<ReceiptMethod> receiptMethods(db::Database& db)
{
    QList<ReceiptMethod> out;
    // The methods become the columns of salesReceipts. This is the test singleAccountMethodList
    // applies, so payments by a disabled method or one with LX of 9 or more get no column and are
    // counted under QT. The values are read by position, BM before MC.
    db::Query q = db.query(QStringLiteral("select BM,MC from BM_JSFS where LX<9 and QY_FLAG=? order by BM"),
                           {QStringLiteral("T")});
    while (q.next())
        out << ReceiptMethod{q.value(0).toString(), q.value(1).toString()};
    return out;
}

ReportDefinition salesReceipts(const QList<ReceiptMethod>& methods, ReceiptPerson person)
{
    ReportDefinition d;
    d.windowClass = QStringLiteral("TFormXS109");
    d.caption = QStringLiteral("销售收款明细表");
    // Title and column are chosen by the same tests and have to be changed together. A person that
    // is neither Handler nor Maker is treated as the approver.
    const char* title = person == ReceiptPerson::Handler ? "经办人" : person == ReceiptPerson::Maker ? "制单人" : "审核人";
    const char* column = person == ReceiptPerson::Handler ? "Z.JBRMC" : person == ReceiptPerson::Maker ? "Z.ZDR" : "Z.SHR";
    d.columns << text("MC", title, 10, 10) << number("HJ", "合计", 12);
    for (const ReceiptMethod& m : methods) {
        ReportColumn c;
        // The code comes from the database and becomes part of a column name, so it goes through
        // checkedIdentifier first. Code 01 gives J01; the prefix must equal the one in the pivot
        // below, or the amounts would not find their column.
        c.name = db::Dialect::checkedIdentifier(QStringLiteral("J") + m.code);
        c.caption = m.name;
        c.width = 12;
        d.columns << c;
        // Adds one method to the running total. With J01 100, J02 50 and QT 20, HJ goes from 100
        // to 150 and, with the formula for QT after the loop, to 170.
        d.formulas << Formula{QStringLiteral("HJ"), QStringLiteral("HJ"), '+', c.name};
    }
    // Lines of a method without a column of its own.
    d.columns << number("QT", "其他", 12);
    d.formulas << Formula{QStringLiteral("HJ"), QStringLiteral("HJ"), '+', QStringLiteral("QT")};
    d.keys = {key(column, "MC")};
    for (const char* kind : {"XSD", "XTD", "CZD"}) {
        ReportSource s;
        // Built by hand because the money is in the settlement lines of a bill, the _JS table, and
        // not in its goods lines. For the same reason no goods table is joined.
        s.header = QLatin1String(kind) + QStringLiteral("_ZB");
        s.lines = QLatin1String(kind) + QStringLiteral("_JS");
        s.joinGoods = false;
        s.sums = {QStringLiteral("JSJE")};
        // Returns are subtracted, so HJ is what was received less what was paid back. QT is the
        // target in name for all lines; the pivot sends those of a listed method to their own
        // column.
        s.targets = {QLatin1String(kind) == QLatin1String("XTD") ? QStringLiteral("-QT") : QStringLiteral("QT")};
        d.sources << s;
    }
    // The line's method code M.BM picks the column: 01 goes to J01 when that column exists, and
    // otherwise the amount stays in QT. No payment is lost from HJ this way, even when `methods`
    // is empty.
    d.pivot = Pivot{QStringLiteral("M.BM"), QStringLiteral("J"), QStringLiteral("QT")};
    // Sorts by a column that only the formulas fill, so it depends on their result and not on a
    // source.
    d.sortBy = {QStringLiteral("HJ")};
    d.totalsLabel = QStringLiteral("合  计");
    d.totalsColumn = QStringLiteral("MC");
    d.dateLabel = QStringLiteral("开单日期：");
    d.periodLabel = QStringLiteral("开单日期:");
    d.printFormat = false;
    return d;
}

} // namespace lc::reports
