#include "reports/BillQueries.h"

#include "core/BillRegistry.h"
#include "core/db/Database.h"

namespace lc::reports {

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

} // namespace lc::reports
