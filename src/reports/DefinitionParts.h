#pragma once

// Small builders the report definitions share (columns, sources, the goods
// keys of the per-goods reports).
#include "reports/ReportDefinition.h"

namespace lc::reports::parts {

inline ReportColumn text(const char* name, const char* caption, int size, int width)
{
    ReportColumn c;
    c.name = QLatin1String(name);
    c.caption = QString::fromUtf8(caption);
    c.type = ColumnType::Text;
    c.size = size;
    c.width = width;
    return c;
}

inline ReportColumn number(const char* name, const char* caption, int width = 10, bool cost = false)
{
    ReportColumn c;
    c.name = QLatin1String(name);
    c.caption = QString::fromUtf8(caption);
    c.width = width;
    c.cost = cost;
    return c;
}

// The place column (名次) and the hidden Sort (1 on data rows, 0 on the totals row).
inline QList<ReportColumn> rankColumns(int width = 6)
{
    ReportColumn place;
    place.name = QStringLiteral("IsMC");
    place.caption = QStringLiteral("名次");
    place.type = ColumnType::Integer;
    place.width = width;
    ReportColumn sort;
    sort.name = QStringLiteral("Sort");
    sort.caption = QStringLiteral("Sort");
    sort.type = ColumnType::Integer;
    sort.visible = false;
    return {place, sort};
}

inline ReportSource source(const char* kind, const QStringList& sums, const QStringList& targets)
{
    ReportSource s;
    s.header = QLatin1String(kind) + QStringLiteral("_ZB");
    s.lines = QLatin1String(kind) + QStringLiteral("_MX");
    s.sums = sums;
    s.targets = targets;
    return s;
}

inline KeyColumn key(const char* expr, const char* column)
{
    KeyColumn k;
    k.expr = QLatin1String(expr);
    k.column = QLatin1String(column);
    return k;
}

// A key read from `expr`, with `suffix` after a value that is not empty.
inline KeyColumn key(const QString& expr, const char* column, const QString& suffix = {})
{
    KeyColumn k;
    k.expr = expr;
    k.column = QLatin1String(column);
    k.suffix = suffix;
    return k;
}

// A key of a fixed value (a source's kind caption).
inline KeyColumn fixed(const QString& value, const char* column)
{
    KeyColumn k;
    k.column = QLatin1String(column);
    k.text = value;
    return k;
}

// A condition of a source: `column op value`, the value ReportFilters::values[name], else `constant`.
inline SourceCondition condition(const char* column, const char* op, const QString& name, const QVariant& constant = {})
{
    SourceCondition c;
    c.column = QLatin1String(column);
    c.op = QLatin1String(op);
    c.name = name;
    c.constant = constant;
    return c;
}

// The goods columns of the detail reports, keyed on the goods code.
inline void goodsKeys(ReportDefinition& d)
{
    d.columns << text("SPBM", "商品编码", 30, 15) << text("SPMC", "商品名称", 50, 30) << text("PZMC", "配置", 20, 15)
              << text("CDMC", "产地", 20, 15) << text("JLDW", "单位", 4, 4);
    d.keys = {key("S.BM", "SPBM"), key("S.MC", "SPMC"), key("S.PZMC", "PZMC"), key("S.CDMC", "CDMC"),
              key("S.JLDW", "JLDW")};
    d.totalsLabel = QStringLiteral("合  计");
    d.totalsColumn = QStringLiteral("SPMC");
    d.filters.category = QStringLiteral("S.LB");
    d.filters.brand = QStringLiteral("S.PPBM");
    d.drill = {DrillKind::GoodsPicture, {}, {}, QStringLiteral("SPBM")};
}

// A list of documents in date order (by RQ, SORT and ID), the totals row
// "合  计" in LX, a double click opening the bill of LX and ID.
inline void documentList(ReportDefinition& d)
{
    d.list = true;
    d.totalsColumn = QStringLiteral("LX");
    d.totalsLabel = QStringLiteral("合  计");
    d.sortBy = {QStringLiteral("RQ"), QStringLiteral("SORT"), QStringLiteral("ID")};
    d.printFormat = false;
    d.drill = DrillDown{DrillKind::Bill, QStringLiteral("LX"), QString(), QStringLiteral("ID")};
}

// The approved opening partner lines (QCWLD_ZB Z, QCWLD_MX M) with their
// amounts into YJS, EJS and WJS; `keys` are the list's keys.
inline ReportSource openingPartnerLines(const QList<KeyColumn>& keys)
{
    ReportSource s;
    s.header = QStringLiteral("QCWLD_ZB");
    s.lines = QStringLiteral("QCWLD_MX");
    s.joinGoods = false;
    s.noWarehouse = true;
    s.keys = keys;
    s.sums = {QStringLiteral("YJS"), QStringLiteral("EJS"), QStringLiteral("WJS")};
    s.targets = s.sums;
    return s;
}

} // namespace lc::reports::parts
