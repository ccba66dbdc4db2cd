/*
 * Builds the definitions of bill reports (serial tracking, settlement history, overdue items,
 * goods records, stock by warehouse and the bill finder) as data: columns, keys, sources,
 * conditions and filters. A builder that gets the database first asks which tables and columns
 * exist, so that a source or column the set lacks is left out instead of failing in SQL. The
 * matching filter functions supply values under short names such as "bill", "partner" or
 * "approval", and the conditions refer to those names, so both sides must change together. The
 * bill finder is driven by a static list of columns per header table.
 */
#include "reports/BillQueries.h"

#include "core/BillRegistry.h"
#include "bills/HeaderPartner.h"
#include "core/LoginState.h"
#include "core/Rights.h"
#include "core/db/Database.h"
#include "masterdata/GoodsLookups.h"
#include "reports/DefinitionParts.h"

namespace lc::reports {

using db::Dialect;

namespace {

using parts::condition;
using parts::fixed;
using parts::key;

// The name is read as Latin-1 and the caption as UTF-8, so Chinese text may go into the caption
// but not into the name. Date and integer columns pass 0 as size.
ReportColumn textColumn(const char* name, const char* caption, int size, int width, ColumnType type = ColumnType::Text)
{
    ReportColumn c;
    c.name = QLatin1String(name);
    c.caption = QString::fromUtf8(caption);
    c.type = type;
    c.size = size;
    c.width = width;
    return c;
}

// Type and size stay at the defaults of ReportColumn, so changing those defaults changes the
// amount columns of these reports.
ReportColumn amountColumn(const char* name, const char* caption, int width = 10)
{
    ReportColumn c;
    c.name = QLatin1String(name);
    c.caption = QString::fromUtf8(caption);
    c.width = width;
    return c;
}

// A hidden rank: a source puts a fixed digit into it, and sorting by SORT then keeps the sources
// in a set order.
ReportColumn sortColumn()
{
    ReportColumn c = textColumn("SORT", "SORT", 0, 4, ColumnType::Integer);
    c.visible = false;
    return c;
}

// An empty line table name means that the source reads the header alone, and then the header is
// enough.
bool hasTables(db::Database& db, const QString& header, const QString& lines)
{
    return db.tableExists(header) && (lines.isEmpty() || db.tableExists(lines));
}

} // namespace

// Gives one source for a bill kind with a single warehouse or none, and two for a kind that moves
// goods between warehouses.
ReportDefinition serialTracking(db::Database& db)
{
    ReportDefinition d;
    d.windowClass = QStringLiteral("TFormCX_FindCH");
    d.caption = QStringLiteral("串号卡号追踪");
    // Narrow enough that the serial stays in sight at 1200 pixels.
    d.columns = {textColumn("RQ", "单据日期", 0, 12, ColumnType::Date), textColumn("LX", "单据类型", 10, 9),
                 textColumn("ID", "单据编号", 16, 13),  textColumn("ZY", "摘要", 50, 18),
                 textColumn("CKMC", "仓库", 50, 7),     textColumn("SPBM", "商品编码", 30, 9),
                 textColumn("SPMC", "商品名称", 50, 12), textColumn("PZMC", "配置", 50, 5),
                 textColumn("CDMC", "产地", 50, 5),     textColumn("SXMC", "属性", 10, 5),
                 textColumn("YSMC", "颜色", 50, 5),     textColumn("CHKH", "串号卡号", 30, 16)};
    // With several sources the outer keys carry a name without an expression; each source below
    // supplies the expression, or a fixed text, for the same names in the same order. A new column
    // therefore needs an entry in the source keys too.
    for (const ReportColumn& c : d.columns)
        d.keys << key(QString(), c.name.toLatin1().constData());
    d.list = true;
    d.distinct = true;
    d.sortBy = {QStringLiteral("RQ"), QStringLiteral("ID")};
    d.totals = false;
    d.printFormat = false;
    d.filters.date.clear();
    d.filters.contains = QStringLiteral("M.CHKH");
    d.filters.containsCaption = QStringLiteral("串号卡号(&C)：");
    d.filters.containsBox = QStringLiteral("LabeledEdit_CHKH");
    d.filters.containsByIndex = true; // INDEX_<kind>_MX_CHKH
    d.filters.containsSerial = true;
    d.filters.chooseWarehouse = false;
    // The bill type of a row comes from its LX column, which is why the sources fill LX with the
    // caption of the kind.
    d.drill = DrillDown{DrillKind::Bill, QStringLiteral("LX"), QString(), QStringLiteral("ID")};

    // The kinds are read from the registry and the set's own tables: a line
    // table with CHKH makes a source; the header's columns decide the rest.
    static const char* const lineFields[] = {"SPBM", "SPMC", "PZMC", "CDMC", "SXMC", "YSMC", "CHKH"};
    for (const BillKind& kind : BillRegistry::kinds()) {
        const QString header = kind.table();
        const QString lines = kind.code() + QStringLiteral("_MX");
        // The table checks come first, so the column is looked up only in a line table that
        // exists.
        if (!db.tableExists(header) || !db.tableExists(lines) || !db.column(lines, QStringLiteral("CHKH")))
            continue;
        // "Z" asks the header and anything else the line table, matching the prefixes Z. and M. in
        // the expressions below.
        auto has = [&](const char* table, const char* column) {
            return db.column(QLatin1String(table) == QLatin1String("Z") ? header : lines, QLatin1String(column)).has_value();
        };
        // RQ is both a shown column and the first sort key, so a header without it can't be a
        // source.
        if (!has("Z", "RQ"))
            continue;
        // One warehouse view of a bill; the suffix goes with the ZY text to tell two views of the
        // same bill apart.
        struct Side {
            QString warehouseName, warehouseCode, suffix;
        };
        // A header with CKMC gives one side. One with DCCKMC and DRCKMC gives two, so a serial on
        // a single transfer line shows as two rows, marked "-调出" and "-调入". Such a header must
        // have the two code columns as well, as they are used without a lookup. Any other header
        // gives one side with an empty warehouse.
        QList<Side> sides;
        if (has("Z", "CKMC"))
            sides << Side{QStringLiteral("Z.CKMC"), has("Z", "CKBM") ? QStringLiteral("Z.CKBM") : QString(), {}};
        else if (has("Z", "DCCKMC") && has("Z", "DRCKMC"))
            sides << Side{QStringLiteral("Z.DCCKMC"), QStringLiteral("Z.DCCKBM"), QStringLiteral("-调出")}
                  << Side{QStringLiteral("Z.DRCKMC"), QStringLiteral("Z.DRCKBM"), QStringLiteral("-调入")};
        else
            sides << Side{};
        for (const Side& side : sides) {
            ReportSource s;
            s.header = header;
            s.lines = lines;
            s.joinGoods = false;
            s.approvedOnly = false;
            s.firstOnly = kind.code() == QLatin1String("QCKCD");
            s.warehouse = side.warehouseCode;
            // Without a code column there is nothing to compare warehouse codes with, so the
            // source is flagged as having no warehouse.
            s.noWarehouse = side.warehouseCode.isEmpty();
            s.keys << key(QStringLiteral("Z.RQ"), "RQ") << fixed(kind.caption(), "LX") << key(QStringLiteral("Z.ID"), "ID")
                   << (has("Z", "ZY") ? key(QStringLiteral("Z.ZY"), "ZY", side.suffix) : fixed(QString(), "ZY"))
                   << (side.warehouseName.isEmpty() ? fixed(QString(), "CKMC") : key(side.warehouseName, "CKMC"));
            // A field the line table lacks becomes an empty fixed text, so the source still
            // delivers the full set of keys.
            for (const char* f : lineFields)
                s.keys << (has("M", f) ? key(QStringLiteral("M.") + QLatin1String(f), f) : fixed(QString(), f));
            d.sources << s;
        }
    }
    return d;
}

// Lists how one bill was settled: the amount on the bill itself, then the lines of other bills
// that name it. The kind is a code such as "XSD"; the bill number comes later through
// settlementHistoryFilters.
ReportDefinition settlementHistory(db::Database& db, const QString& kind)
{
    ReportDefinition d;
    d.windowClass = QStringLiteral("TFormCX_JSLC");
    d.caption = QStringLiteral("结算历程");
    // What a purchase bill was paid is a purchase amount: hidden without the cost right.
    ReportColumn amount = amountColumn("JE", "金额", 12);
    // For example "RKD" marks the amount as a cost, while "XSD" leaves it visible to everyone who
    // may open the report.
    amount.cost = QStringList{QStringLiteral("DHD"), QStringLiteral("RKD"), QStringLiteral("THD")}.contains(kind);
    d.columns = {sortColumn(),
                 textColumn("RQ", "单据日期", 0, 11, ColumnType::Date),
                 textColumn("LX", "单据类型", 10, 10),
                 textColumn("ID", "单据编号", 16, 14),
                 amount,
                 textColumn("JBRMC", "经办人", 10, 8),
                 textColumn("BZ", "备注", 50, 20)};
    for (const char* k : {"SORT", "RQ", "LX", "ID", "JBRMC", "BZ"})
        d.keys << key(QString(), k);
    d.list = true;
    d.totalsColumn = QStringLiteral("LX");
    d.totalsLabel = QStringLiteral("合  计");
    // The date leads and SORT decides within a day: the bill's own row (0) stands before a receipt
    // (1), a payment (2) and a write-off (3) of the same date.
    d.sortBy = {QStringLiteral("RQ"), QStringLiteral("SORT"), QStringLiteral("ID")};
    d.printFormat = false;
    d.filters.date.clear();
    d.drill = DrillDown{DrillKind::Bill, QStringLiteral("LX"), QString(), QStringLiteral("ID")};

    // Settled on the bill itself (orders, receipts and payments settle nothing when made).
    const QString code = Dialect::checkedIdentifier(kind);
    const QString header = code + QStringLiteral("_ZB");
    // Splitting the list makes this a comparison of whole codes. "XSD" passes and leads to XSD_ZB,
    // which must also have an XJS column; "SKD" is in the list and gets no row of its own.
    if (!QStringLiteral("DHD,XDD,SKD,FKD").split(QLatin1Char(',')).contains(code) && hasTables(db, header, {})
        && db.column(header, QStringLiteral("XJS"))) {
        ReportSource s;
        s.header = header;
        s.approvedOnly = false;
        s.noWarehouse = true;
        s.keys << fixed(QStringLiteral("0"), "SORT") << key(QStringLiteral("Z.RQ"), "RQ")
               << fixed(QStringLiteral("现结算"), "LX") << fixed(QString(), "ID") << fixed(QString(), "JBRMC")
               << fixed(QString(), "BZ");
        // The sums and targets pair up by position: Z.XJS is added into the report column JE.
        s.sums = {QStringLiteral("Z.XJS")};
        s.targets = {QStringLiteral("JE")};
        s.conditions << condition("Z.ID", "=", QStringLiteral("bill"));
        d.sources << s;
    }
    // The approved receipt, payment and write-off lines naming the bill.
    const struct {
        const char* kind;
        const char* sort;
        const char* caption;
    } settling[] = {{"SKD", "1", "收款单"}, {"FKD", "2", "付款单"}, {"HXD", "3", "核销单"}};
    for (const auto& k : settling) {
        ReportSource s;
        s.header = QLatin1String(k.kind) + QStringLiteral("_ZB");
        s.lines = QLatin1String(k.kind) + QStringLiteral("_MX");
        // A set without one of these table pairs loses just that source; the other kinds are still
        // listed.
        if (!hasTables(db, s.header, s.lines))
            continue;
        s.joinGoods = false;
        s.noWarehouse = true;
        s.keys << fixed(QLatin1String(k.sort), "SORT") << key(QStringLiteral("Z.RQ"), "RQ")
               << fixed(QString::fromUtf8(k.caption), "LX") << key(QStringLiteral("Z.ID"), "ID")
               << key(QStringLiteral("Z.JBRMC"), "JBRMC") << key(QStringLiteral("Z.BZ"), "BZ");
        s.sums = {QStringLiteral("XJS")};
        s.targets = {QStringLiteral("JE")};
        // A line names the settled bill by type and number together, so both must match; a number
        // alone could also belong to a bill of another type.
        s.conditions << condition("M.DJLX", "=", QStringLiteral("kind")) << condition("M.DJID", "=", QStringLiteral("bill"));
        d.sources << s;
    }
    return d;
}

// The kind must be the one given to settlementHistory: there it picks the header table, here it is
// compared with the type on the settling lines.
ReportFilters settlementHistoryFilters(const QString& kind, const QString& billNo)
{
    ReportFilters f;
    f.values.insert(QStringLiteral("kind"), kind);
    f.values.insert(QStringLiteral("bill"), billNo);
    return f;
}

// Lists what a customer still owes past the due date, from the opening balance lines and from the
// sales bills. Both sources deliver the same keys, so their rows fit one list.
ReportDefinition overdueItems(db::Database& db)
{
    ReportDefinition d;
    d.windowClass = QStringLiteral("TFormCX_CQWFKJL");
    d.caption = QStringLiteral("客户超期未付款记录");
    ReportColumn zy = textColumn("ZY", "摘要", 50, 16);
    d.columns = {sortColumn(),
                 textColumn("RQ", "单据日期", 0, 11, ColumnType::Date),
                 textColumn("LX", "单据类型", 16, 12),
                 textColumn("ID", "单据编号", 16, 14),
                 zy,
                 amountColumn("YJS", "应结算"),
                 amountColumn("EJS", "已结算"),
                 amountColumn("WJS", "未结算"),
                 textColumn("JSQZ", "结算期至", 0, 11, ColumnType::Date),
                 textColumn("JBRMC", "经办人", 10, 8),
                 textColumn("BZ", "备注", 50, 16)};
    for (const char* k : {"SORT", "RQ", "LX", "ID", "ZY", "JSQZ", "JBRMC", "BZ"})
        d.keys << key(QString(), k);
    d.list = true;
    d.totals = false; // the grid's footer sums
    // SORT comes first here, unlike in settlementHistory, so the opening lines stand before the
    // sales bills whatever their dates.
    d.sortBy = {QStringLiteral("SORT"), QStringLiteral("RQ"), QStringLiteral("ID")};
    d.printFormat = false;
    d.filters.date.clear();
    d.drill = DrillDown{DrillKind::Bill, QStringLiteral("LX"), QString(), QStringLiteral("ID")};

    if (hasTables(db, QStringLiteral("QCWLD_ZB"), QStringLiteral("QCWLD_MX"))) {
        ReportSource s = parts::openingPartnerLines(
            {fixed(QStringLiteral("0"), "SORT"), key(QStringLiteral("Z.RQ"), "RQ"),
             fixed(QStringLiteral("期初往来余额单"), "LX"), key(QStringLiteral("Z.ID"), "ID"), key(QStringLiteral("M.ZY"), "ZY"),
             key(QStringLiteral("M.JSQZ"), "JSQZ"), key(QStringLiteral("M.JBRMC"), "JBRMC"), key(QStringLiteral("M.BZ"), "BZ")});
        // The third argument of a condition names a filter value; when it is empty, the fourth is
        // the constant to compare with. The start date is included and the due limit is not: a
        // line due exactly on "to" is not listed.
        s.conditions << condition("Z.RQ", ">=", QStringLiteral("from")) << condition("M.JSQZ", "<", QStringLiteral("to"))
                     << condition("M.WJS", ">", {}, 0) << condition("M.KXLX", "=", {}, QStringLiteral("应收账款"))
                     << condition("M.DWBM", "=", QStringLiteral("partner"));
        d.sources << s;
    }
    if (hasTables(db, QStringLiteral("XSD_ZB"), {})) {
        ReportSource s;
        s.header = QStringLiteral("XSD_ZB");
        s.noWarehouse = true;
        // The sales bill keeps its due date in SKQZ; it is delivered under the name JSQZ so that
        // it shares the column with the opening lines.
        s.keys << fixed(QStringLiteral("1"), "SORT") << key(QStringLiteral("Z.RQ"), "RQ")
               << fixed(QStringLiteral("销售出库单"), "LX") << key(QStringLiteral("Z.ID"), "ID")
               << key(QStringLiteral("Z.ZY"), "ZY") << key(QStringLiteral("Z.SKQZ"), "JSQZ")
               << key(QStringLiteral("Z.JBRMC"), "JBRMC") << key(QStringLiteral("Z.BZ"), "BZ");
        s.sums = {QStringLiteral("Z.YJS"), QStringLiteral("Z.EJS"), QStringLiteral("Z.WJS")};
        s.targets = {QStringLiteral("YJS"), QStringLiteral("EJS"), QStringLiteral("WJS")};
        // A bill with YJS 500, EJS 200 and WJS 300 is listed once its due date lies before "to";
        // with WJS 0 it is left out.
        s.conditions << condition("Z.DWBM", "=", QStringLiteral("partner")) << condition("Z.RQ", ">=", QStringLiteral("from"))
                     << condition("Z.SKQZ", "<", QStringLiteral("to")) << condition("Z.WJS", ">", {}, 0);
        d.sources << s;
    }
    return d;
}

// Here "from" limits the bill date while "to" limits the due date, so the two are not the ends of
// one range. They travel as named values because overdueItems clears the usual date filter.
ReportFilters overdueFilters(db::Database& db, const QString& partner, const QDate& today)
{
    const bills::OverduePeriod period = bills::overduePeriod(db, today);
    ReportFilters f;
    f.values.insert(QStringLiteral("partner"), partner);
    f.values.insert(QStringLiteral("from"), period.from);
    f.values.insert(QStringLiteral("to"), period.dueBefore);
    return f;
}

// Builds the purchase and the sales list from one pattern; the kind switches the captions, the
// tables and the cost marks. It takes no database and so checks no tables.
ReportDefinition goodsRecords(GoodsRecordKind kind)
{
    const bool purchase = kind == GoodsRecordKind::Purchase;
    ReportDefinition d;
    d.windowClass = purchase ? QStringLiteral("TFormCX_RKJL") : QStringLiteral("TFormCX_XSJL");
    d.caption = purchase ? QStringLiteral("商品采购入库记录") : QStringLiteral("商品销售出库记录");
    d.columns = {textColumn("RQ", "单据日期", 0, 11, ColumnType::Date), textColumn("ID", "单据号码", 16, 14),
                 textColumn("DWMC", purchase ? "供货商" : "客户", 50, 16)};
    // The column names equal the field names in the tables, which lets the source below use one
    // list for both sums and targets.
    for (const char* f : {"SL", "DJ", "JE", "SE", "HJ"}) {
        static const QHash<QString, QString> captions{{QStringLiteral("SL"), QStringLiteral("数量")},
                                                      {QStringLiteral("DJ"), QStringLiteral("单价")},
                                                      {QStringLiteral("JE"), QStringLiteral("金额")},
                                                      {QStringLiteral("SE"), QStringLiteral("税额")},
                                                      {QStringLiteral("HJ"), QStringLiteral("价税合计")}};
        ReportColumn c = amountColumn(f, "");
        c.caption = captions.value(QLatin1String(f));
        // On purchases the price and the amounts are costs, while the quantity stays visible
        // without the cost right.
        c.cost = purchase && c.name != QLatin1String("SL"); // purchase prices
        // Unit prices don't add up: 2 pieces at 10 and 3 at 20 make an amount of 80, but 30 as a
        // sum of prices says nothing.
        c.total = c.name != QLatin1String("DJ");
        d.columns << c;
    }
    d.columns << textColumn("JBRMC", "经办人", 10, 8) << textColumn("BZ", "备注", 250, 20);
    // There is a single source, so the expressions stand in the report's own keys and the source
    // brings none.
    d.keys = {key(QStringLiteral("Z.RQ"), "RQ"), key(QStringLiteral("Z.ID"), "ID"), key(QStringLiteral("Z.DWMC"), "DWMC"),
              key(QStringLiteral("Z.JBRMC"), "JBRMC"), key(QStringLiteral("Z.BZ"), "BZ")};
    d.list = true;
    d.orderBy = QStringLiteral("Z.RQ desc,Z.ID desc");
    d.totalsColumn = QStringLiteral("ID");
    d.totalsLabel = QStringLiteral("合  计");
    d.printFormat = false;
    d.filters.warehouse = QStringLiteral("Z.CKBM");
    d.filters.warehousePrefix = false;
    d.filters.goods = QStringLiteral("M.SPBM");
    // The rows share one bill type, so its code is given directly and no type column is named.
    d.drill = DrillDown{DrillKind::Bill, QString(), purchase ? QStringLiteral("RKD") : QStringLiteral("XSD"), QStringLiteral("ID")};
    ReportSource s;
    s.header = purchase ? QStringLiteral("RKD_ZB") : QStringLiteral("XSD_ZB");
    s.lines = purchase ? QStringLiteral("RKD_MX") : QStringLiteral("XSD_MX");
    s.joinGoods = false;
    s.sums = {QStringLiteral("SL"), QStringLiteral("DJ"), QStringLiteral("JE"), QStringLiteral("SE"), QStringLiteral("HJ")};
    s.targets = s.sums;
    SourceCondition colour = condition("M.YSBM", "=", QStringLiteral("colour"));
    // Lets the colour condition drop out when the filter asks for all colours; otherwise the line
    // must match the colour code.
    colour.skipWhenAll = true;
    s.conditions << colour;
    d.sources << s;
    return d;
}

// The dates go into the standard range, as goodsRecords keeps the default date filter; the colour
// has no field of its own and goes in as a named value.
ReportFilters goodsRecordFilters(const QString& warehouse, const QString& goods, const QString& colour,
                                 const QDate& from, const QDate& to)
{
    ReportFilters f;
    f.from = from;
    f.to = to;
    f.warehouse = warehouse;
    f.goods = goods;
    f.values.insert(QStringLiteral("colour"), colour);
    return f;
}

// Adds up the stock of one item per warehouse. The quantity comes from KC_KCDTB and the warehouse
// name from BM_CK, joined on the warehouse code.
ReportDefinition stockDistribution(const LoginState& state)
{
    ReportDefinition d;
    d.windowClass = QStringLiteral("TFormKc006");
    d.caption = QStringLiteral("商品库存分布");
    ReportColumn code = textColumn("BM", "仓库编码", 10, 8);
    code.visible = false;
    d.columns = {code, textColumn("MC", "仓库", 50, 20), amountColumn("SL", "数量")};
    Grouping byWarehouse;
    byWarehouse.caption = QStringLiteral("仓库");
    byWarehouse.codeExpr = QStringLiteral("C.BM");
    byWarehouse.nameExpr = QStringLiteral("C.MC");
    byWarehouse.joinTable = QStringLiteral("BM_CK");
    byWarehouse.joinAlias = QStringLiteral("C");
    byWarehouse.joinOn = QStringLiteral("Z.CKBM=C.BM");
    d.groupings = {byWarehouse};
    d.totals = false;
    d.printFormat = false;
    d.filters.date.clear();
    d.filters.warehouse = QStringLiteral("Z.CKBM");
    ReportSource s;
    s.header = QStringLiteral("KC_KCDTB");
    s.approvedOnly = false;
    s.sums = {QStringLiteral("Z.KCSL")};
    s.targets = {QStringLiteral("SL")};
    // SEE_ALL_KC: every warehouse's stock, whatever the warehouse rights.
    s.noWarehouse = !checkOtherRight(state, QStringLiteral("SEE_ALL_KC"), nullptr);
    s.conditions << condition("Z.SPBM", "=", QStringLiteral("goods"));
    d.sources << s;
    return d;
}

// The grouping is picked by its caption, so this text must stay the same as byWarehouse.caption in
// stockDistribution.
ReportFilters stockDistributionFilters(const QString& goods)
{
    ReportFilters f;
    f.grouping = QStringLiteral("仓库");
    f.values.insert(QStringLiteral("goods"), goods);
    return f;
}

} // namespace lc::reports

namespace lc::reports {

namespace {

// The finder's columns after RQ, ID and SHMC, per header table; "NAME=title"
// gives a title of its own.
struct FinderColumns {
    const char* table;
    // Names separated by spaces, in display order. A title of its own therefore can't contain a
    // space; a "|" in it is kept as part of the title.
    const char* columns;
};
// A name must be a real column of the header or one listed in decodedColumns; billFinder silently
// skips anything else, so a misspelt name just goes missing. A table without an entry can't be
// searched by the finder.
const FinderColumns finderKinds[] = {
    {"RKD_ZB", "CKMC DWMC=供货商 ZSL ZJE ZSE ZHJ TJE YJS XJS EJS WJS ZZK JSFSMC JBRMC ZDR SHR PZH ZDZK FKQZ PJLXMC PJHM BZ"},
    {"XSD_ZB", "CKMC DWMC=客户 ZSL ZJE ZSE ZHJ TJE YJS XJS EJS WJS ZZK ZCB ZML JSFSMC JBRMC ZDR SHR PZH ZDZK SKQZ PJLXMC "
               "PJHM JQH BZ"},
    {"THD_ZB", "CKMC DWMC=供货商 ZSL ZJE ZSE ZHJ TJE YJS XJS EJS WJS ZZK JSFSMC JBRMC ZDR SHR PZH ZDZK SKQZ PJLXMC PJHM BZ"},
    {"XTD_ZB", "CKMC DWMC=客户 ZSL ZJE ZSE ZHJ TJE YJS XJS EJS WJS ZZK JSFSMC JBRMC ZDR SHR PZH ZDZK FKQZ PJLXMC PJHM JQH BZ"},
    {"DHD_ZB", "ZZMC DWMC=供货商 ZSL ZJE ZSE ZHJ YJS=预付款|应结算 EJS=预付款|已结算 WJS=预付款|未结算 JBRMC DHDD LXR LXDH HTH "
               "ZDR SHR BZ"},
    {"XDD_ZB", "CKMC DWMC=客户 ZSL ZJE YJS=预收款|应结算 EJS=预收款|已结算 WJS=预收款|未结算 JBRMC ZDR SHR BZ"},
    {"BHD_ZB", "CKMC ZSL ZJE JBRMC ID_XDD ZDR SHR BZ"},
    {"BSD_ZB", "CKMC ZSL ZJE JBRMC ZDR SHR PZH BZ"},
    {"BYD_ZB", "CKMC ZSL ZJE JBRMC ZDR SHR PZH BZ"},
    {"PDD_ZB", "CKMC ZSL ZJE JBRMC ZDR SHR PZH BZ"},
    {"TZD_ZB", "CKMC ZJE JBRMC ZDR SHR PZH BZ"},
    {"TJD_ZB", "CKMC SSSJ1 SSSJ2 JBRMC ZDR SHR BZ"},
    {"DBD_ZB", "QRMC DCCKMC DRCKMC ZSL ZJE ZCE JBRMC ZDR SHR QRR PZH BZ"},
    {"FKD_ZB", "DWMC ZJE=实收金额 TJE EJS WJS JSFSMC BJMC=预付款 JBRMC ZDR SHR PZH BZ"},
    {"SKD_ZB", "DWMC ZJE TJE EJS WJS JSFSMC BJMC=预收款 JBRMC ZDR SHR PZH BZ"},
    {"HXD_ZB", "LXMC DWMC ZJE JBRMC ZDR SHR PZH BZ"},
    {"SRD_ZB", "DWMC ZJE EJS WJS JSFSMC JBRMC ZDR SHR PZH BZ"},
    {"ZCD_ZB", "DWMC ZJE EJS WJS JSFSMC JBRMC ZDR SHR PZH BZ"},
    {"ZZD_ZB", "ZC_KMQC ZR_KMQC JE ZPH JBRMC ZDR SHR PZH BZ"},
    {"FSD_ZB", "ZJE JSFSMC JBRMC ZDR SHR PZH BZ"},
    {"TXD_ZB", "KMQC ZJE=金额 JBRMC ZDR SHR PZH BZ"},
    {"CZD_ZB", "DWMC=客户 JE=充值金额 ZS HJ JSFSMC JBRMC ZDR SHR PZH BZ"},
    {"DFD_ZB", "DWMC=客户 DXJF JBRMC ZDR SHR BZ"},
    {"WXD_ZB", "SPMC PZMC CDMC YSMC CHKH JLDW SPSL WXZT FCZT FCRQ FHRQ DWMC=客户 DWDZ LXDH=电话 ZSL ZJE ZHJ ZCB ZML YJS "
               "XJS EJS WJS JBRMC=维修人 ZDR=登记人 SHR BZ"},
    {"GBD_ZB", "DWMC=供货商 ZSL ZJE YJS XJS=本次现收 EJS WJS SKQZ PZH JBRMC ZDR SHR BZ"},
    {"GFD_ZB", "DWMC=供货商 ZSL ZJE YJS XJS=本次现收 EJS WJS SKQZ PZH JBRMC ZDR SHR BZ"},
    {"KFD_ZB", "DWMC=供货商 ZSL ZJE YJS XJS EJS WJS FKQZ PZH JBRMC ZDR SHR BZ"},
    {"KBD_ZB", "DWMC=供货商 ZSL ZJE YJS XJS EJS WJS FKQZ PZH JBRMC ZDR SHR BZ"},
    {"JBD_ZB", "SJ CKMC JBR GBR SL1 XJ1 SL2 XJ2 SL3 XJ3 CSJE YYJE QXJE BBYE BZ"},
};

// Titles of the columns without one of their own in the list above.
const QHash<QString, QString>& finderTitles()
{
    // Filled once on the first call and shared afterwards. A name that has no title here and none
    // in the finder list would get an empty heading.
    static const QHash<QString, QString> titles = [] {
        const char* const pairs[][2] = {
            {"CKMC", "仓库"}, {"DWMC", "往来单位"}, {"ZSL", "总数量"}, {"ZJE", "总金额"}, {"ZSE", "总税额"},
            {"ZHJ", "总合计"}, {"TJE", "调减额"}, {"YJS", "应结算"}, {"XJS", "本次现付"}, {"EJS", "已结算"},
            {"WJS", "未结算"}, {"ZZK", "总折扣"}, {"ZCB", "总成本"}, {"ZML", "总毛利"}, {"JSFSMC", "结算方式"},
            {"JBRMC", "经办人"}, {"ZDR", "制单人"}, {"SHR", "审核人"}, {"PZH", "凭证号"}, {"ZDZK", "整单折扣(%)"},
            {"FKQZ", "付款期至"}, {"SKQZ", "收款期至"}, {"PJLXMC", "票据类型"}, {"PJHM", "票据号码"}, {"JQH", "机器号"},
            {"BZ", "备注"}, {"ZZMC", "整单终止"}, {"DHDD", "到货地点"}, {"LXR", "联系人"}, {"LXDH", "联系电话"},
            {"HTH", "合同号"}, {"ID_XDD", "销售订货单号"}, {"SSSJ1", "起始日期"}, {"SSSJ2", "终止日期"},
            {"QRMC", "确认状态"}, {"DCCKMC", "调出仓库"}, {"DRCKMC", "调入仓库"}, {"ZCE", "总调拨差额"}, {"QRR", "确认人"},
            {"BJMC", "预付款"}, {"LXMC", "核销类型"}, {"ZC_KMQC", "付款帐户"}, {"ZR_KMQC", "收款帐户"}, {"JE", "金额"},
            {"ZPH", "支票号"}, {"KMQC", "摊销帐户"}, {"ZS", "赠送金额"}, {"HJ", "合计"}, {"DXJF", "兑现积分"},
            {"SPMC", "商品名称"}, {"PZMC", "配置"}, {"CDMC", "产地"}, {"YSMC", "颜色"}, {"CHKH", "串号卡号"},
            {"JLDW", "单位"}, {"SPSL", "数量"}, {"WXZT", "维修状态"}, {"FCZT", "返厂状态"}, {"FCRQ", "返厂日期"},
            {"FHRQ", "返回日期"}, {"DWDZ", "地址"}, {"SJ", "交班时间"}, {"JBR", "交班人"}, {"GBR", "接班人"},
            {"SL1", "销售出库单|数量"}, {"XJ1", "销售出库单|收现金"}, {"SL2", "销售退货单|数量"},
            {"XJ2", "销售退货单|退现金"}, {"SL3", "会员充值单|数量"}, {"XJ3", "会员充值单|充现金"},
            {"CSJE", "初始现金"}, {"YYJE", "营业现金"}, {"QXJE", "现金合计"}, {"BBYE", "留存现金"}};
        QHash<QString, QString> h;
        for (const auto& p : pairs)
            h.insert(QLatin1String(p[0]), QString::fromUtf8(p[1]));
        return h;
    }();
    return titles;
}

// The comparison is case-sensitive and the names in the list are upper case. The result points
// into the static list, so the caller doesn't own it; null means that the finder doesn't know the
// table.
const FinderColumns* finderColumns(const QString& table)
{
    for (const FinderColumns& k : finderKinds)
        if (table == QLatin1String(k.table))
            return &k;
    return nullptr;
}

// Looks at the first character alone: "T", "true" and "yes" read as true, while null, an empty
// text, "F" and also "1" read as false.
bool readsTrue(const QVariant& v)
{
    const QString s = v.toString();
    return !s.isEmpty() && QStringLiteral("TtYy").contains(s.at(0));
}

// A shown text computed from a hidden flag: the flag column and its decoding.
struct Decoded {
    const char* column;
    // The column that is really read from the header; the shown column doesn't have to exist in
    // the table.
    const char* flag;
    std::function<QVariant(const QVariant&)> decode;
};
std::function<QVariant(const QVariant&)> yesNo(const char* yes, const char* no)
{
    // The texts are converted once and captured by value, because the returned function outlives
    // this call in the static list.
    const QString y = QString::fromUtf8(yes), n = QString::fromUtf8(no);
    return [y, n](const QVariant& v) { return QVariant(readsTrue(v) ? y : n); };
}
// Uses the stored number as an index from 0: with the three invoice texts "1" gives "普通发票", while
// 3, a negative number, null or a non-number gives an empty text.
std::function<QVariant(const QVariant&)> byNumber(const QStringList& texts)
{
    return [texts](const QVariant& v) {
        bool ok = false;
        const int i = v.toString().trimmed().toInt(&ok);
        return QVariant(ok && i >= 0 && i < texts.size() ? texts[i] : QString());
    };
}
// The SHMC entry must stay first, as billFinder takes its decoding by position 0.
const QList<Decoded>& decodedColumns()
{
    static const QList<Decoded> list = {
        {"SHMC", "SH", yesNo("已审核", "待审核")},
        {"PJLXMC", "PJLX", byNumber({QStringLiteral("收据"), QStringLiteral("普通发票"), QStringLiteral("增值税发票")})},
        {"ZZMC", "ZZ", yesNo("是", "否")},
        {"BJMC", "BJ", yesNo("是", "否")},
        {"QRMC", "QR", yesNo("已确认", "待确认")},
        {"LXMC", "LX", byNumber({QStringLiteral("预收冲应收"), QStringLiteral("预付冲应付"), QStringLiteral("应收冲应付")})}};
    return list;
}

// Finder columns named here are treated as amounts and the rest as texts or dates. Both lists are
// built at program start, so the finder must not be used from static initialisers of other files.
const QStringList decimalNames = QStringLiteral("ZSL ZJE ZSE ZHJ TJE YJS XJS EJS WJS ZZK ZCB ZML ZDZK ZCE JE ZS HJ DXJF SPSL "
                                                "SL1 SL2 SL3 XJ1 XJ2 XJ3 CSJE YYJE QXJE BBYE")
                                     .split(QLatin1Char(' '));
const QStringList dateNames = QStringLiteral("FKQZ SKQZ SSSJ1 SSSJ2 FCRQ FHRQ SJ").split(QLatin1Char(' '));

} // namespace

// Gives the choices of the finder in the order of the dictionary GG_TB_ZB: the entries that have a
// caption, a column list here and a table in the set.
QList<BillFinderKind> billFinderKinds(db::Database& db)
{
    QList<BillFinderKind> rows;
    {
        db::Query q = db.query(
            QStringLiteral("select TableName,BillName from GG_TB_ZB where BillName is not null and BillName<>'' order by ID"));
        while (q.next())
            rows << BillFinderKind{q.value(0).toString().trimmed().toUpper(), q.value(1).toString().trimmed()};
    }
    // The tables are looked up once the dictionary is read: a second statement
    // while the first is still being read breaks the cursor on PostgreSQL.
    QList<BillFinderKind> kinds;
    for (const BillFinderKind& k : rows)
        if (!k.caption.isEmpty() && finderColumns(k.table) && db.tableExists(k.table))
            kinds << k;
    return kinds;
}

// Builds the finder for one header table with one row per bill, keeping just the listed columns
// the table has.
ReportDefinition billFinder(db::Database& db, const QString& table)
{
    ReportDefinition d;
    d.windowClass = QStringLiteral("TFormCX_FindDJ");
    d.caption = QStringLiteral("业务单据查找");
    d.list = true;
    d.totalsColumn = QStringLiteral("ID");
    d.sortBy = {QStringLiteral("RQ"), QStringLiteral("ID")};
    d.printFormat = false;
    d.filters.chooseWarehouse = true;
    d.drill = DrillDown{DrillKind::Bill, QString(), table, QStringLiteral("ID")};
    const FinderColumns* kind = finderColumns(table);
    // An unknown or missing table gives a definition without sources or columns; billFinderScope
    // then reports no usable filters.
    if (!kind || !db.tableExists(table) || !db.column(table, QStringLiteral("RQ")))
        return d;
    const QString header = Dialect::checkedIdentifier(table);
    auto has = [&](const QString& column) { return db.column(header, column).has_value(); };
    // "XSD_ZB" gives "XSD", from which the name of the line table is built further down.
    const QString code = header.section(QLatin1Char('_'), 0, 0);
    // The handover bill gets no approval column and no approval condition, and its footer sums a
    // different set of amounts.
    const bool handover = code == QLatin1String("JBD");
    // Purchase-side amounts are costs; on sales and repairs the cost and margin.
    const bool purchaseSide = QStringLiteral("DHD RKD THD BSD BYD DBD PDD BHD").split(QLatin1Char(' ')).contains(code);
    static const QStringList purchaseCosts = QStringLiteral("ZJE ZSE ZHJ TJE YJS XJS EJS WJS ZCE ZZK").split(QLatin1Char(' '));
    static const QStringList salesCosts = {QStringLiteral("ZCB"), QStringLiteral("ZML")};
    const QString summed = handover ? QStringLiteral("XJ1,XJ2,XJ3,YYJE")
                                    : QStringLiteral("ZSL,ZJE,ZSE,ZHJ,TJE,YJS,XJS,EJS,WJS,ZZK,ZCB,ZML,ZS");

    ReportSource s;
    s.header = header;
    s.joinGoods = false;
    s.approvedOnly = false;
    // Adds a column, its outer key and the source key in one step, so the three stay matched. The
    // decoding belongs to the source key and turns the stored flag into the shown text.
    auto addText = [&](const QString& name, const QString& title, const QString& expr, ColumnType type, int width,
                       std::function<QVariant(const QVariant&)> decode = {}) {
        d.columns << textColumn(name.toLatin1().constData(), title.toUtf8().constData(), type == ColumnType::Text ? 50 : 0,
                                width, type);
        d.keys << key(QString(), name.toLatin1().constData());
        KeyColumn k = key(expr, name.toLatin1().constData());
        k.decode = std::move(decode);
        s.keys << k;
    };
    addText(QStringLiteral("RQ"), QStringLiteral("单据日期"), QStringLiteral("Z.RQ"), ColumnType::Date, 12);
    addText(QStringLiteral("ID"), QStringLiteral("单据编号"), QStringLiteral("Z.ID"), ColumnType::Text, 14);
    if (!handover && has(QStringLiteral("SH")))
        addText(QStringLiteral("SHMC"), QStringLiteral("单据状态"), QStringLiteral("Z.SH"), ColumnType::Text, 7,
                decodedColumns()[0].decode);
    for (const QString& item : QString::fromUtf8(kind->columns).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // "YJS=预付款|应结算" gives the name YJS and the title "预付款|应结算"; plain "YJS" takes its title
        // from finderTitles.
        const QString name = item.section(QLatin1Char('='), 0, 0);
        const QString title = item.contains(QLatin1Char('=')) ? item.section(QLatin1Char('='), 1) : finderTitles().value(name);
        const Decoded* decoded = nullptr;
        for (const Decoded& dc : decodedColumns())
            if (name == QLatin1String(dc.column))
                decoded = &dc;
        // For a decoded column both the existence check and the expression use the flag: PJLXMC is
        // read from Z.PJLX.
        const QString source = decoded ? QLatin1String(decoded->flag) : name;
        if (!has(source))
            continue;
        if (decimalNames.contains(name)) {
            ReportColumn c = amountColumn(name.toLatin1().constData(), title.toUtf8().constData(), 10);
            // ZJE is a cost on RKD but not on XSD; ZCB and ZML are costs on XSD and WXD.
            c.cost = (purchaseSide && purchaseCosts.contains(name)) || ((code == QLatin1String("XSD") || code == QLatin1String("WXD")) && salesCosts.contains(name));
            // Summed when the footer's list contains the name (JE and HJ too, within ZJE and ZHJ).
            c.total = summed.contains(name);
            d.columns << c;
            // Amounts go into the sums and targets, which must grow together because they pair up
            // by position; they get no key.
            s.sums << QStringLiteral("Z.") + name;
            s.targets << name;
        } else {
            addText(name, title, QStringLiteral("Z.") + source,
                    dateNames.contains(name) ? ColumnType::Date : ColumnType::Text,
                    name == QLatin1String("BZ") ? 20 : 9,
                    decoded ? decoded->decode : std::function<QVariant(const QVariant&)>());
        }
    }
    // The filter compares the code while the list shows the name, so both columns must exist. A
    // transfer header, which has DCCKMC and DRCKMC instead, ends up without a warehouse filter.
    if (has(QStringLiteral("CKMC")) && has(QStringLiteral("CKBM")))
        d.filters.warehouse = QStringLiteral("Z.CKBM");
    else
        s.noWarehouse = true;
    if (has(QStringLiteral("DWMC")) && has(QStringLiteral("DWBM")))
        d.filters.partner = QStringLiteral("Z.DWBM");
    const QString lines = code + QStringLiteral("_MX");
    // Searching by goods needs a line table with SPBM. It is given as goodsLines while s.lines
    // stays empty, since a join with the lines would repeat the header totals for every line.
    if ((has(QStringLiteral("CKMC")) || has(QStringLiteral("DCCKMC")) || code == QLatin1String("DHD") || code == QLatin1String("DBD"))
        && db.tableExists(lines) && db.column(lines, QStringLiteral("SPBM")))
        s.goodsLines = lines;
    if (!handover && has(QStringLiteral("SH"))) {
        s.conditions << condition("Z.SH", "=", QStringLiteral("approval"));
        // An empty "approval" value, meaning any state, drops the condition that was just
        // appended.
        s.conditions.last().skipWhenAll = true;
    }
    d.sources << s;
    return d;
}

const CodeLookup& billFinderGoodsLookup()
{
    // Changes a copy, so other users of goodsLookup keep their own initials columns. The copy is
    // static, and the returned reference stays valid.
    static const CodeLookup l = [] {
        CodeLookup g = goodsLookup();
        g.initialsColumns = {QStringLiteral("JP"), QStringLiteral("MC")};
        return g;
    }();
    return l;
}

const CodeLookup& billFinderPartnerLookup()
{
    static const CodeLookup l = [] {
        CodeLookup p = partnerLookup();
        p.initialsColumns = {QStringLiteral("JP"), QStringLiteral("DH"), QStringLiteral("SJ")};
        p.enabledOnly = true;
        return p;
    }();
    return l;
}

// Reads the scope from the finished definition instead of the table name, so the inputs offered
// match the filters billFinder has set up. The sources are tested for emptiness first because
// first() needs at least one element.
BillFinderScope billFinderScope(const ReportDefinition& def)
{
    BillFinderScope scope;
    scope.warehouse = !def.filters.warehouse.isEmpty();
    scope.partner = !def.filters.partner.isEmpty();
    scope.goods = !def.sources.isEmpty() && !def.sources.first().goodsLines.isEmpty();
    return scope;
}

ReportFilters billFinderFilters(const QDate& from, const QDate& to, const QString& warehouse, const QString& goods,
                                const QString& partner, BillApproval approval)
{
    ReportFilters f;
    f.from = from;
    f.to = to;
    f.warehouse = warehouse;
    f.goods = goods;
    f.partner = partner;
    // Approved becomes "T" and Waiting "F", the values compared with Z.SH; any other choice gives
    // an empty text, which switches the condition off.
    f.values.insert(QStringLiteral("approval"), approval == BillApproval::Approved ? QStringLiteral("T")
                                                : approval == BillApproval::Waiting ? QStringLiteral("F")
                                                                                     : QString());
    return f;
}

} // namespace lc::reports
