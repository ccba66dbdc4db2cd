/*
 * Describes five purchase reports as data: columns, groupings, source bills, formulas and filters,
 * with no query run in these functions. Two summaries group by a caption taken from billGroupings,
 * two detail tables take their keys from goodsKeys, and the price history lists receipt lines one
 * by one. Figures travel by name: a source fills result names, formulas and ratios combine those
 * names, and columns show them, so a renamed field has to change in all of these places. A
 * definition is built on the first call of its function and shared, read-only, by later calls.
 */
#include "reports/PurchaseReports.h"

#include "reports/DefinitionParts.h"

namespace lc::reports {

namespace {

using namespace parts;

// Order matters, since these line fields pair by position with the result names given to source().
// The list is filled during static initialisation, so the definitions must not be requested from
// another file's static initialiser, which could run before it.
const QStringList kSums = {QStringLiteral("SL"), QStringLiteral("JE"), QStringLiteral("SE"), QStringLiteral("HJ")};

} // namespace

// The grouping choices of the two summaries. Captions double as identifiers: a summary's
// preselected text must equal one of them, so 仓库 can be preselected only when withWarehouse is
// true.
QList<Grouping> billGroupings(bool withWarehouse)
{
    // Captions hold Chinese text and need UTF-8 decoding, while the column expressions are plain
    // ASCII. The empty trailing members mean that no extra table is joined, as code and name both
    // stand on the bill itself (Z).
    auto column = [](const char* caption, const char* code, const char* name) {
        return Grouping{QString::fromUtf8(caption), GroupKind::Column, QLatin1String(code), QLatin1String(name), {}, {}, {}, {}};
    };
    QList<Grouping> g;
    if (withWarehouse)
        g << column("仓库", "Z.CKBM", "Z.CKMC");
    // Date and year-month read the same Z.RQ and differ in kind alone: bills of 5 and 20 March
    // give two date groups but one month group. Brand and category are not read from Z; they bring
    // their own table, alias and join condition, which goes through S, so a source used with them
    // needs S in its statement.
    g << column("部门", "Z.BMBM", "Z.BMMC")
      << Grouping{QStringLiteral("日期"), GroupKind::Date, QStringLiteral("Z.RQ"), QStringLiteral("Z.RQ"), {}, {}, {}, {}}
      << Grouping{QStringLiteral("年月"), GroupKind::YearMonth, QStringLiteral("Z.RQ"), QStringLiteral("Z.RQ"), {}, {}, {}, {}}
      << Grouping{QStringLiteral("品牌"), GroupKind::Column, QStringLiteral("P.BM"), QStringLiteral("P.MC"),
                  QStringLiteral("BM_PP"), QStringLiteral("P"), QStringLiteral("S.PPBM=P.BM"), {}}
      << Grouping{QStringLiteral("类别"), GroupKind::Column, QStringLiteral("L.BM"), QStringLiteral("L.MC"),
                  QStringLiteral("BM_SPLB"), QStringLiteral("L"), QStringLiteral("S.LB=L.BM"), {}}
      << column("供货商", "Z.DWBM", "Z.DWMC") << column("经办人", "Z.JBRBM", "Z.JBRMC");
    return g;
}

const ReportDefinition& purchaseOrderSummary()
{
    // The lambda fills a local d, which hides the static one, and the static is initialised from
    // it once, even with concurrent first calls. Callers hold a reference to this one object for
    // the rest of the program.
    static const ReportDefinition d = [] {
        ReportDefinition d;
        d.windowClass = QStringLiteral("TFormCG001");
        d.caption = QStringLiteral("采购订单汇总表");
        d.reportKey = QStringLiteral("CG001");
        d.conditionKey = QStringLiteral("CG_001");
        d.columns << text("BM", "编码", 15, 10) << text("MC", "名称", 50, 20) << number("DHSL", "订货|数量", 16)
                  << number("DHJE", "订货|金额", 16, true) << number("DHSE", "订货|税额", 16, true)
                  << number("DHHJ", "订货|合计", 16, true) << number("YDSL", "已到货数量", 16)
                  << number("WDSL", "未到货数量", 16);
        d.groupings = billGroupings(false);
        d.preselected = QStringLiteral("供货商");
        // Six line fields pair with six result names: SL becomes DHSL, JE becomes DHJE, and so on,
        // while YDSL and WDSL keep their names. The undelivered quantity is thus read from the
        // order lines, not worked out here as DHSL minus YDSL.
        d.sources << source("DHD", kSums + QStringList{QStringLiteral("YDSL"), QStringLiteral("WDSL")},
                            {QStringLiteral("DHSL"), QStringLiteral("DHJE"), QStringLiteral("DHSE"), QStringLiteral("DHHJ"),
                             QStringLiteral("YDSL"), QStringLiteral("WDSL")});
        d.chartTitle = QStringLiteral("采购订货情况");
        d.chartValue = QStringLiteral("DHJE");
        return d;
    }();
    return d;
}

const ReportDefinition& purchaseOrderDetail()
{
    static const ReportDefinition d = [] {
        ReportDefinition d;
        d.windowClass = QStringLiteral("TFormCG002");
        d.caption = QStringLiteral("采购订单明细表");
        d.reportKey = QStringLiteral("CG002");
        d.conditionKey = QStringLiteral("CG_002");
        // Called before the figures are appended, so columns it adds to d stay ahead of them.
        goodsKeys(d);
        d.columns << number("DHSL", "订货|数量") << number("DHJE", "订货|金额", 10, true)
                  << number("DHSE", "订货|税额", 10, true) << number("DHHJ", "订货|合计", 10, true)
                  << number("YDSL", "已到货数量", 12) << number("WDSL", "未到货数量", 12);
        d.sources << source("DHD", kSums + QStringList{QStringLiteral("YDSL"), QStringLiteral("WDSL")},
                            {QStringLiteral("DHSL"), QStringLiteral("DHJE"), QStringLiteral("DHSE"), QStringLiteral("DHHJ"),
                             QStringLiteral("YDSL"), QStringLiteral("WDSL")});
        return d;
    }();
    return d;
}

const ReportDefinition& purchaseReceiptSummary()
{
    static const ReportDefinition d = [] {
        ReportDefinition d;
        d.windowClass = QStringLiteral("TFormCG101");
        d.caption = QStringLiteral("采购开单汇总表");
        d.reportKey = QStringLiteral("CG101");
        d.conditionKey = QStringLiteral("CG_101");
        d.columns << text("BM", "编码", 15, 10) << text("MC", "名称", 50, 20);
        // Builds twelve columns from three prefixes, for example RKSL, RKJE, RKSE and RKHJ. RK and
        // TH are filled by the sources below; SR has no source and gets its values from the
        // formulas. The prefixes must therefore match the names used there.
        for (const char* part : {"RK", "TH", "SR"}) {
            const QString p = QLatin1String(part);
            const QString upper = p == QLatin1String("RK")   ? QStringLiteral("采购入库|")
                                  : p == QLatin1String("TH") ? QStringLiteral("采购退货|")
                                                             : QStringLiteral("实际入库|");
            d.columns << ReportColumn{p + QStringLiteral("SL"), upper + QStringLiteral("数量")}
                      << ReportColumn{p + QStringLiteral("JE"), upper + QStringLiteral("金额"), ColumnType::Decimal, 0, 10, true, true}
                      << ReportColumn{p + QStringLiteral("SE"), upper + QStringLiteral("税额"), ColumnType::Decimal, 0, 10, true, true}
                      << ReportColumn{p + QStringLiteral("HJ"), upper + QStringLiteral("合计"), ColumnType::Decimal, 0, 10, true, true};
        }
        d.columns << number("THBL", "退货率(%)");
        d.groupings = billGroupings(true);
        d.preselected = QStringLiteral("仓库");
        // Receipts and returns write to separate names, so a group keeps both figures side by side
        // and the returns are subtracted later by the formulas.
        d.sources << source("RKD", kSums, {QStringLiteral("RKSL"), QStringLiteral("RKJE"), QStringLiteral("RKSE"), QStringLiteral("RKHJ")})
                  << source("THD", kSums, {QStringLiteral("THSL"), QStringLiteral("THJE"), QStringLiteral("THSE"), QStringLiteral("THHJ")});
        // SRHJ adds the results of two formulas before it, so it has to stay after them. With RKJE
        // 1000, THJE 200, RKSE 130 and THSE 26, SRJE is 800, SRSE 104 and SRHJ 904.
        d.formulas = {{QStringLiteral("SRSL"), QStringLiteral("RKSL"), '-', QStringLiteral("THSL")},
                      {QStringLiteral("SRJE"), QStringLiteral("RKJE"), '-', QStringLiteral("THJE")},
                      {QStringLiteral("SRSE"), QStringLiteral("RKSE"), '-', QStringLiteral("THSE")},
                      {QStringLiteral("SRHJ"), QStringLiteral("SRJE"), '+', QStringLiteral("SRSE")}};
        // Returned total against received total, both including tax: THHJ 226 against RKHJ 1130 is
        // 20 percent.
        d.ratios = {{QStringLiteral("THBL"), QStringLiteral("THHJ"), QStringLiteral("RKHJ")}};
        d.filters.warehouse = QStringLiteral("Z.CKBM");
        d.periodLabel = QStringLiteral("开单日期:");
        d.titleWithGrouping = true;
        d.chartTitle = QStringLiteral("采购开单情况");
        d.chartValue = QStringLiteral("SRJE");
        return d;
    }();
    return d;
}

const ReportDefinition& purchaseReceiptDetail()
{
    static const ReportDefinition d = [] {
        ReportDefinition d;
        d.windowClass = QStringLiteral("TFormCG102");
        d.caption = QStringLiteral("采购开单明细表");
        d.reportKey = QStringLiteral("CG102");
        d.conditionKey = QStringLiteral("CG_102");
        goodsKeys(d);
        d.columns << number("RKSL", "采购入库|数量") << number("RKJE", "采购入库|金额", 10, true)
                  << number("THSL", "采购退货|数量") << number("THJE", "采购退货|金额", 10, true)
                  << number("SRSL", "实际入库|数量") << number("SRJE", "实际入库|金额", 10, true);
        // Tax and total are left out here, so the formulas below cover quantity and amount alone:
        // 10 received and 3 returned give SRSL 7.
        const QStringList two{QStringLiteral("SL"), QStringLiteral("JE")};
        d.sources << source("RKD", two, {QStringLiteral("RKSL"), QStringLiteral("RKJE")})
                  << source("THD", two, {QStringLiteral("THSL"), QStringLiteral("THJE")});
        d.formulas = {{QStringLiteral("SRSL"), QStringLiteral("RKSL"), '-', QStringLiteral("THSL")},
                      {QStringLiteral("SRJE"), QStringLiteral("RKJE"), '-', QStringLiteral("THJE")}};
        d.filters.warehouse = QStringLiteral("Z.CKBM");
        return d;
    }();
    return d;
}

const ReportDefinition& purchasePriceHistory()
{
    static const ReportDefinition d = [] {
        ReportDefinition d;
        d.windowClass = QStringLiteral("TFormCG103");
        d.caption = QStringLiteral("商品进价分析表");
        d.columns << text("ID", "单据号码", 16, 16);
        ReportColumn rq;
        rq.name = QStringLiteral("RQ");
        rq.caption = QStringLiteral("单据日期");
        rq.type = ColumnType::Date;
        d.columns << rq << text("CKMC", "仓库", 50, 15) << text("DWMC", "供货商", 50, 20) << number("SL", "数量")
                  << number("DJ", "单价", 10, true) << number("JE", "金额", 10, true);
        d.list = true;
        // The second name of each key matches a column above, which ties the bill's fields to the
        // list. ID is also needed by the drill-down below.
        d.keys = {key("Z.ID", "ID"), key("Z.RQ", "RQ"), key("Z.CKMC", "CKMC"), key("Z.DWMC", "DWMC")};
        ReportSource s = source("RKD", {QStringLiteral("SL"), QStringLiteral("DJ"), QStringLiteral("JE")},
                                {QStringLiteral("SL"), QStringLiteral("DJ"), QStringLiteral("JE")});
        // The list shows no goods fields and filters on M.SPBM, which the bill line carries
        // itself, so it can do without the goods join.
        s.joinGoods = false;
        d.sources << s;
        // Lowest price first; lines at the same price follow by date, then bill number.
        d.orderBy = QStringLiteral("M.DJ,Z.RQ,Z.ID");
        d.filters.warehouse = QStringLiteral("Z.CKBM");
        d.filters.chooseWarehouse = false;
        d.filters.goods = QStringLiteral("M.SPBM");
        d.totals = false;
        d.printFormat = false;
        // Opens the receipt behind a row: the bill kind is fixed as RKD, the sole source, and the
        // number comes from the row's ID column.
        d.drill = {DrillKind::Bill, {}, QStringLiteral("RKD"), QStringLiteral("ID")};
        return d;
    }();
    return d;
}

} // namespace lc::reports
