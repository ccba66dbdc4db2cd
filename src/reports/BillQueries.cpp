#include "reports/BillQueries.h"

#include "core/BillRegistry.h"
#include "bills/HeaderPartner.h"
#include "core/LoginState.h"
#include "core/Rights.h"
#include "core/db/Database.h"

namespace lc::reports {

using db::Dialect;

namespace {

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

KeyColumn key(const QString& expr, const char* column, const QString& suffix = {})
{
    KeyColumn k;
    k.expr = expr;
    k.column = QLatin1String(column);
    k.suffix = suffix;
    return k;
}

KeyColumn fixedText(const QString& text, const char* column)
{
    KeyColumn k;
    k.column = QLatin1String(column);
    k.text = text;
    return k;
}

ReportColumn amountColumn(const char* name, const char* caption, int width = 10)
{
    ReportColumn c;
    c.name = QLatin1String(name);
    c.caption = QString::fromUtf8(caption);
    c.width = width;
    return c;
}

ReportColumn sortColumn()
{
    ReportColumn c = textColumn("SORT", "SORT", 0, 4, ColumnType::Integer);
    c.visible = false;
    return c;
}

SourceCondition condition(const char* column, const char* op, const QString& name, const QVariant& constant = {})
{
    return SourceCondition{QLatin1String(column), QLatin1String(op), name, constant};
}

bool hasTables(db::Database& db, const QString& header, const QString& lines)
{
    return db.tableExists(header) && (lines.isEmpty() || db.tableExists(lines));
}

} // namespace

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
    d.filters.chooseWarehouse = false;
    d.drill = DrillDown{DrillKind::Bill, QStringLiteral("LX"), QString(), QStringLiteral("ID")};

    // The kinds are read from the registry and the set's own tables: a line
    // table with CHKH makes a source; the header's columns decide the rest.
    static const char* const lineFields[] = {"SPBM", "SPMC", "PZMC", "CDMC", "SXMC", "YSMC", "CHKH"};
    for (const BillKind& kind : BillRegistry::kinds()) {
        const QString header = kind.table();
        const QString lines = kind.code() + QStringLiteral("_MX");
        if (!db.tableExists(header) || !db.tableExists(lines) || !db.column(lines, QStringLiteral("CHKH")))
            continue;
        auto has = [&](const char* table, const char* column) {
            return db.column(QLatin1String(table) == QLatin1String("Z") ? header : lines, QLatin1String(column)).has_value();
        };
        if (!has("Z", "RQ"))
            continue;
        struct Side {
            QString warehouseName, warehouseCode, suffix;
        };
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
            s.noWarehouse = side.warehouseCode.isEmpty();
            s.keys << key(QStringLiteral("Z.RQ"), "RQ") << fixedText(kind.caption(), "LX") << key(QStringLiteral("Z.ID"), "ID")
                   << (has("Z", "ZY") ? key(QStringLiteral("Z.ZY"), "ZY", side.suffix) : fixedText(QString(), "ZY"))
                   << (side.warehouseName.isEmpty() ? fixedText(QString(), "CKMC") : key(side.warehouseName, "CKMC"));
            for (const char* f : lineFields)
                s.keys << (has("M", f) ? key(QStringLiteral("M.") + QLatin1String(f), f) : fixedText(QString(), f));
            d.sources << s;
        }
    }
    return d;
}

ReportDefinition settlementHistory(db::Database& db, const QString& kind)
{
    ReportDefinition d;
    d.windowClass = QStringLiteral("TFormCX_JSLC");
    d.caption = QStringLiteral("结算历程");
    // What a purchase bill was paid is a purchase amount: hidden without the cost right.
    ReportColumn amount = amountColumn("JE", "金额", 12);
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
    d.sortBy = {QStringLiteral("RQ"), QStringLiteral("SORT"), QStringLiteral("ID")};
    d.printFormat = false;
    d.filters.date.clear();
    d.drill = DrillDown{DrillKind::Bill, QStringLiteral("LX"), QString(), QStringLiteral("ID")};

    // Settled on the bill itself (orders, receipts and payments settle nothing when made).
    const QString code = Dialect::checkedIdentifier(kind);
    const QString header = code + QStringLiteral("_ZB");
    if (!QStringLiteral("DHD,XDD,SKD,FKD").split(QLatin1Char(',')).contains(code) && hasTables(db, header, {})
        && db.column(header, QStringLiteral("XJS"))) {
        ReportSource s;
        s.header = header;
        s.approvedOnly = false;
        s.noWarehouse = true;
        s.keys << fixedText(QStringLiteral("0"), "SORT") << key(QStringLiteral("Z.RQ"), "RQ")
               << fixedText(QStringLiteral("现结算"), "LX") << fixedText(QString(), "ID") << fixedText(QString(), "JBRMC")
               << fixedText(QString(), "BZ");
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
        if (!hasTables(db, s.header, s.lines))
            continue;
        s.joinGoods = false;
        s.noWarehouse = true;
        s.keys << fixedText(QLatin1String(k.sort), "SORT") << key(QStringLiteral("Z.RQ"), "RQ")
               << fixedText(QString::fromUtf8(k.caption), "LX") << key(QStringLiteral("Z.ID"), "ID")
               << key(QStringLiteral("Z.JBRMC"), "JBRMC") << key(QStringLiteral("Z.BZ"), "BZ");
        s.sums = {QStringLiteral("XJS")};
        s.targets = {QStringLiteral("JE")};
        s.conditions << condition("M.DJLX", "=", QStringLiteral("kind")) << condition("M.DJID", "=", QStringLiteral("bill"));
        d.sources << s;
    }
    return d;
}

ReportFilters settlementHistoryFilters(const QString& kind, const QString& billNo)
{
    ReportFilters f;
    f.values.insert(QStringLiteral("kind"), kind);
    f.values.insert(QStringLiteral("bill"), billNo);
    return f;
}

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
    d.sortBy = {QStringLiteral("SORT"), QStringLiteral("RQ"), QStringLiteral("ID")};
    d.printFormat = false;
    d.filters.date.clear();
    d.drill = DrillDown{DrillKind::Bill, QStringLiteral("LX"), QString(), QStringLiteral("ID")};

    if (hasTables(db, QStringLiteral("QCWLD_ZB"), QStringLiteral("QCWLD_MX"))) {
        ReportSource s;
        s.header = QStringLiteral("QCWLD_ZB");
        s.lines = QStringLiteral("QCWLD_MX");
        s.joinGoods = false;
        s.noWarehouse = true;
        s.keys << fixedText(QStringLiteral("0"), "SORT") << key(QStringLiteral("Z.RQ"), "RQ")
               << fixedText(QStringLiteral("期初往来余额单"), "LX") << key(QStringLiteral("Z.ID"), "ID")
               << key(QStringLiteral("M.ZY"), "ZY") << key(QStringLiteral("M.JSQZ"), "JSQZ")
               << key(QStringLiteral("M.JBRMC"), "JBRMC") << key(QStringLiteral("M.BZ"), "BZ");
        s.sums = {QStringLiteral("YJS"), QStringLiteral("EJS"), QStringLiteral("WJS")};
        s.targets = s.sums;
        s.conditions << condition("Z.RQ", ">=", QStringLiteral("from")) << condition("M.JSQZ", "<", QStringLiteral("to"))
                     << condition("M.WJS", ">", {}, 0) << condition("M.KXLX", "=", {}, QStringLiteral("应收账款"))
                     << condition("M.DWBM", "=", QStringLiteral("partner"));
        d.sources << s;
    }
    if (hasTables(db, QStringLiteral("XSD_ZB"), {})) {
        ReportSource s;
        s.header = QStringLiteral("XSD_ZB");
        s.noWarehouse = true;
        s.keys << fixedText(QStringLiteral("1"), "SORT") << key(QStringLiteral("Z.RQ"), "RQ")
               << fixedText(QStringLiteral("销售出库单"), "LX") << key(QStringLiteral("Z.ID"), "ID")
               << key(QStringLiteral("Z.ZY"), "ZY") << key(QStringLiteral("Z.SKQZ"), "JSQZ")
               << key(QStringLiteral("Z.JBRMC"), "JBRMC") << key(QStringLiteral("Z.BZ"), "BZ");
        s.sums = {QStringLiteral("Z.YJS"), QStringLiteral("Z.EJS"), QStringLiteral("Z.WJS")};
        s.targets = {QStringLiteral("YJS"), QStringLiteral("EJS"), QStringLiteral("WJS")};
        s.conditions << condition("Z.DWBM", "=", QStringLiteral("partner")) << condition("Z.RQ", ">=", QStringLiteral("from"))
                     << condition("Z.SKQZ", "<", QStringLiteral("to")) << condition("Z.WJS", ">", {}, 0);
        d.sources << s;
    }
    return d;
}

ReportFilters overdueFilters(db::Database& db, const QString& partner, const QDate& today)
{
    const bills::OverduePeriod period = bills::overduePeriod(db, today);
    ReportFilters f;
    f.values.insert(QStringLiteral("partner"), partner);
    f.values.insert(QStringLiteral("from"), period.from);
    f.values.insert(QStringLiteral("to"), period.to);
    return f;
}

ReportDefinition goodsRecords(GoodsRecordKind kind)
{
    const bool purchase = kind == GoodsRecordKind::Purchase;
    ReportDefinition d;
    d.windowClass = purchase ? QStringLiteral("TFormCX_RKJL") : QStringLiteral("TFormCX_XSJL");
    d.caption = purchase ? QStringLiteral("商品采购入库记录") : QStringLiteral("商品销售出库记录");
    d.columns = {textColumn("RQ", "单据日期", 0, 11, ColumnType::Date), textColumn("ID", "单据号码", 16, 14),
                 textColumn("DWMC", purchase ? "供货商" : "客户", 50, 16)};
    for (const char* f : {"SL", "DJ", "JE", "SE", "HJ"}) {
        static const QHash<QString, QString> captions{{QStringLiteral("SL"), QStringLiteral("数量")},
                                                      {QStringLiteral("DJ"), QStringLiteral("单价")},
                                                      {QStringLiteral("JE"), QStringLiteral("金额")},
                                                      {QStringLiteral("SE"), QStringLiteral("税额")},
                                                      {QStringLiteral("HJ"), QStringLiteral("价税合计")}};
        ReportColumn c = amountColumn(f, "");
        c.caption = captions.value(QLatin1String(f));
        c.cost = purchase && c.name != QLatin1String("SL"); // purchase prices
        c.total = c.name != QLatin1String("DJ");
        d.columns << c;
    }
    d.columns << textColumn("JBRMC", "经办人", 10, 8) << textColumn("BZ", "备注", 250, 20);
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
    d.drill = DrillDown{DrillKind::Bill, QString(), purchase ? QStringLiteral("RKD") : QStringLiteral("XSD"), QStringLiteral("ID")};
    ReportSource s;
    s.header = purchase ? QStringLiteral("RKD_ZB") : QStringLiteral("XSD_ZB");
    s.lines = purchase ? QStringLiteral("RKD_MX") : QStringLiteral("XSD_MX");
    s.joinGoods = false;
    s.sums = {QStringLiteral("SL"), QStringLiteral("DJ"), QStringLiteral("JE"), QStringLiteral("SE"), QStringLiteral("HJ")};
    s.targets = s.sums;
    SourceCondition colour = condition("M.YSBM", "=", QStringLiteral("colour"));
    colour.skipWhenAll = true;
    s.conditions << colour;
    d.sources << s;
    return d;
}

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

ReportFilters stockDistributionFilters(const QString& goods)
{
    ReportFilters f;
    f.grouping = QStringLiteral("仓库");
    f.values.insert(QStringLiteral("goods"), goods);
    return f;
}

} // namespace lc::reports
