#include "reports/SalesReports.h"

#include "reports/DefinitionParts.h"
#include "reports/PurchaseReports.h"

#include <algorithm>

namespace lc::reports {

namespace {

using namespace parts;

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
    for (const QString& s : stems)
        f << Formula{QStringLiteral("SX") + s, QStringLiteral("XS") + s, '+', QStringLiteral("WX") + s}
          << Formula{QStringLiteral("SX") + s, QStringLiteral("SX") + s, '-', QStringLiteral("TH") + s};
    return f;
}

// Sales issues, repair parts and returns, each into its own columns; cost and
// margin added by sales and repairs, subtracted by returns.
QList<ReportSource> salesSources(bool withTax)
{
    const QStringList sums = withTax ? names({"SL", "JE", "SE", "HJ", "XSCB", "XSML"}) : names({"SL", "JE", "XSCB", "XSML"});
    auto targets = [&](const char* stem, bool minus) {
        QStringList t;
        const QString p = QLatin1String(stem);
        t << p + QStringLiteral("SL") << p + QStringLiteral("JE");
        if (withTax)
            t << p + QStringLiteral("SE") << p + QStringLiteral("HJ");
        const QString sign = minus ? QStringLiteral("-") : QString();
        t << sign + QStringLiteral("XSCB") << sign + QStringLiteral("XSML");
        return t;
    };
    return {source("XSD", sums, targets("XS", false)),
            source("WXD", names({"SL", "JE", "XSCB", "XSML"}),
                   names({"WXSL", "WXJE", "XSCB", "XSML"})),
            source("XTD", sums, targets("TH", true))};
}

QList<ReportDefinition::Ranking> rankings(bool byQuantity)
{
    QList<ReportDefinition::Ranking> r;
    if (byQuantity)
        r << ReportDefinition::Ranking{QStringLiteral("销售数量排行榜"), QStringLiteral("SXSL")};
    r << ReportDefinition::Ranking{QStringLiteral("销售金额排行榜"), QStringLiteral("SXJE")}
      << ReportDefinition::Ranking{QStringLiteral("销售毛利排行榜"), QStringLiteral("XSML")}
      << ReportDefinition::Ranking{QStringLiteral("销售毛利率排行榜"), QStringLiteral("XSMLL")}
      << ReportDefinition::Ranking{QStringLiteral("不使用排行榜功能"), {}};
    return r;
}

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
    auto pick = [&](const char* caption, const char* as) {
        Grouping g = *std::find_if(bill.begin(), bill.end(),
                                   [&](const Grouping& x) { return x.caption == QString::fromUtf8(caption); });
        g.caption = QString::fromUtf8(as);
        return g;
    };
    Grouping partnerCategory = columnGrouping("单位类别", "D.BM", "D.MC");
    partnerCategory.joinTable = QStringLiteral("BM_WLDW");
    partnerCategory.joinAlias = QStringLiteral("W");
    partnerCategory.joinOn = QStringLiteral("Z.DWBM=W.BM");
    partnerCategory.moreJoins = {TableJoin{QStringLiteral("BM_DWLB"), QStringLiteral("D"), QStringLiteral("W.LB=D.BM")}};
    return {pick("仓库", "仓库"), pick("部门", "部门"), pick("日期", "日期"),
            pick("年月", "年月"), columnGrouping("客户", "Z.DWBM", "Z.DWMC"), pick("经办人", "经办人"),
            pick("品牌", "商品品牌"), pick("类别", "商品类别"), partnerCategory};
}

const QStringList kOrderSums = {QStringLiteral("SL"), QStringLiteral("JE"), QStringLiteral("SE"), QStringLiteral("HJ")};

} // namespace

const ReportDefinition& salesOrderSummary()
{
    static const ReportDefinition d = [] {
        ReportDefinition d;
        d.windowClass = QStringLiteral("TFormXS001");
        d.caption = QStringLiteral("销售订单汇总表");
        d.conditionKey = QStringLiteral("XS_001");
        d.columns << text("BM", "编码", 15, 10) << text("MC", "名称", 50, 20) << number("SL", "数量", 16)
                  << number("JE", "金额", 16) << number("SE", "税额", 16) << number("HJ", "合计", 16);
        d.groupings = salesGroupings();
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
        d.formulas << Formula{QStringLiteral("SXSE"), QStringLiteral("XSSE"), '-', QStringLiteral("THSE")}
                   << Formula{QStringLiteral("SXHJ"), QStringLiteral("SXJE"), '+', QStringLiteral("SXSE")};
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
        ReportColumn stock = number("KCSL", "库存数量");
        stock.total = false;
        d.columns << number("XSSL", "销售出库|数量") << number("XSJE", "销售出库|金额") << number("WXSL", "售后维修|数量")
                  << number("WXJE", "售后维修|金额") << number("THSL", "销售退货|数量") << number("THJE", "销售退货|金额")
                  << number("SXSL", "实际销售|数量") << number("SXJE", "实际销售|金额")
                  << number("XSCB", "实际销售|成本", 10, true) << number("XSML", "实际销售|毛利", 10, true)
                  << number("XSMLL", "实际销售|毛利率(%)", 10, true) << stock << rankColumns();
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
        d.keys = {key("M.YSBM", "YSBM"), key("M.YSMC", "YSMC")};
        const QStringList sums = names({"SL", "JE", "XSCB", "XSML"});
        // A returned colour without a sale in the period keeps its own
        // (negative) row, so the colours add up to the goods' detail row.
        d.sources << source("XSD", sums, names({"XSSL", "XSJE", "XSCB", "XSML"}))
                  << source("XTD", sums, names({"-XSSL", "-XSJE", "-XSCB", "-XSML"}));
        for (ReportSource& s : d.sources)
            s.joinGoods = false;
        d.ratios = {{QStringLiteral("XSMLL"), QStringLiteral("XSML"), QStringLiteral("XSJE"), true}};
        d.filters.warehouse = QStringLiteral("Z.CKBM");
        d.filters.chooseWarehouse = false;
        d.filters.goods = QStringLiteral("M.SPBM");
        d.totals = false;
        d.blankZeros = false;
        d.printFormat = false;
        d.rankings = {{QStringLiteral("销售数量排行榜"), QStringLiteral("XSSL")},
                      {QStringLiteral("销售金额排行榜"), QStringLiteral("XSJE")},
                      {QStringLiteral("销售毛利排行榜"), QStringLiteral("XSML")},
                      {QStringLiteral("销售毛利率排行榜"), QStringLiteral("XSMLL")}};
        return d;
    }();
    return d;
}

} // namespace lc::reports
