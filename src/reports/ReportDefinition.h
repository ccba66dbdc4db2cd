#pragma once

#include "core/Rights.h"

#include <QDate>
#include <QHash>
#include <QVariant>

#include <functional>
#include <QList>
#include <QString>
#include <QStringList>

namespace lc::reports {

// What a result column holds.
enum class ColumnType { Text, Integer, Decimal, Date };

// One column of a report's result. Decimal columns are summed into the
// totals row unless `total` is off; ratio and formula columns are computed
// from the other columns (also on the totals row, never summed).
struct ReportColumn {
    QString name;          // field name of the result (SRJE)
    QString caption;       // title; "upper|lower" makes a two-level title
    ColumnType type = ColumnType::Decimal;
    int size = 0;          // text: most characters
    int width = 10;        // display width in characters
    bool visible = true;
    bool cost = false;     // a purchase amount or cost: hidden and left empty without SEE_CB
    bool total = true;     // decimals: summed into the totals row
};

// target = a op b, computed per row before zeros are blanked (op '+' or '-').
struct Formula {
    QString target;
    QString a;
    char op = '-';
    QString b;
};

// target = numerator / denominator * 100, rounded to 2 decimals by adding
// half a unit and truncating toward zero; empty unless denominator > 0.
struct Ratio {
    QString target;
    QString numerator;
    QString denominator;
    bool nonZero = false; // computed whenever the denominator is not 0 (a negative one too)
};

// How a grouping expression is made. Column: the expressions as written
// (qualified column names); Date and YearMonth: the dialect's date text of
// `codeExpr` (yyyy-MM-dd, yyyy-MM), used for code and name alike.
// Hour: the hour of the day (0..23) of `codeExpr`.
enum class GroupKind { Column, Date, YearMonth, Hour };

// A table a grouping reaches through another: "join <table> <alias> on <on>".
struct TableJoin {
    QString table;
    QString alias;
    QString on; // "W.LB=D.BM"
    bool left = false; // a left join: rows without a match stay (a goods item of no category)
};

// One choice of the grouping combo (汇总方式).
struct Grouping {
    QString caption;  // 供货商
    GroupKind kind = GroupKind::Column;
    QString codeExpr; // Z.DWBM
    QString nameExpr; // Z.DWMC
    // An extra table the grouping needs: joined as "join <table> <alias> on <on>".
    QString joinTable;
    QString joinAlias;
    QString joinOn;   // "S.PPBM=P.BM"
    // Further tables joined after it, in order (the customer's category: the
    // customer, then its category).
    QList<TableJoin> moreJoins;
    bool isDate() const { return kind != GroupKind::Column; }
};

// A fixed key of a report without grouping choice: a select expression into
// a result column (the first one is the merge key).
struct KeyColumn {
    QString expr;   // S.BM; empty: the column takes `text` and nothing is selected
    QString column; // SPBM
    QString text;   // a fixed value of the source (the bill kind's caption)
    QString suffix; // appended to a non-empty value read from `expr` ("-调出")
    // Turns the value read from `expr` into what the column shows (a flag
    // into "已审核"/"待审核"); none: the value as read.
    std::function<QVariant(const QVariant&)> decode;
    GroupKind kind = GroupKind::Column; // Date, YearMonth, Hour: `expr` through the dialect
};

// A condition of one source on a value bound at run time: `column op value`,
// the value taken from ReportFilters::values[name], else `constant`. The
// operator is one of = <> < <= > >=.
struct SourceCondition {
    QString column; // M.DJID
    QString op = QStringLiteral("=");
    QString name;   // "bill": a value the caller gives
    QVariant constant;
    bool skipWhenAll = false; // no condition when the value is empty or "%" (all colours)
    bool orNull = false;      // a null column passes too ("(col=? or col is null)")
};

// One source of rows: a bill kind's header (alias Z) and lines (alias M),
// with the goods (alias S) joined on M.SPBM. Grouped reports sum `sums` into
// `targets`; list reports select `keys` row by row in `orderBy` order.
struct ReportSource {
    QString header;        // RKD_ZB
    QString lines;         // RKD_MX; empty: the header alone
    bool joinGoods = true; // join BM_SP S on M.SPBM
    QStringList sums;      // line columns summed: SL, JE (read as sum(M.SL)); "Z.XJS" names a header column
    QStringList targets;   // the result columns they go to, in the same order; "-XSCB" subtracts
    bool approvedOnly = true; // Z.SH = 'T'
    // List reports: the select list of this source in the definition's key
    // order, where sources differ (a fixed kind text, another column).
    QList<KeyColumn> keys;
    bool firstOnly = false;   // only the first matching line of this source
    QString warehouse;        // the warehouse column when not the definition's
    bool noWarehouse = false; // the source has no warehouse: no warehouse filter
    QList<SourceCondition> conditions;
    // A goods filter on a header-only source: the bills having a line of the
    // chosen goods in this line table (Z.ID in (select ID from <goodsLines>
    // where SPBM=?)); nothing when no goods is chosen.
    QString goodsLines;
    // Further tables joined after the lines ("BM_WLDW W on Z.DWBM=W.BM").
    QList<TableJoin> joins;
    bool dated = true;   // the period applies (the stock table has no date)
    QString goodsKey;    // the goods code when not M.SPBM ("Z.SPBM" of the stock table)
    // At least one of these columns above 0 ("(a>0 or b>0 ...)").
    QStringList anyPositive;
};

// A test on a computed row: rows failing it are left out. The operator is
// `op`, or the value of ReportFilters::values[opName] (one of = < <= > >=);
// the value is values[name], else `constant`. A column without any value
// passes "<" and "<=" and counts as 0 otherwise.
struct RowCondition {
    QString column;
    QString op = QStringLiteral(">");
    QString opName;
    QString name;
    QVariant constant;
};

// One sum spread over columns by a value of the lines: the sum of a line
// whose `expr` reads v goes to the column prefix + v, or to `other` when the
// result has no such column (a method without a column of its own).
struct Pivot {
    QString expr;   // M.BM
    QString prefix; // J
    QString other;  // QT
};

// A rate looked up in the commission bands (BM_TCBL) for a row's `base`:
// target := base x rate / 100, rounded half away from zero to cents; no
// band gives 0.
struct BandRate {
    QString target;
    QString base;
};

// Where a double click in the grid leads.
enum class DrillKind { None, Bill, GoodsPicture, Rerun };
struct DrillDown {
    DrillKind kind = DrillKind::None;
    QString typeColumn;   // Bill: the column holding the bill kind or type text (DJLX)
    QString fixedType;    // Bill: a fixed type text when no column holds it (RKD)
    QString numberColumn; // Bill: the bill number (DJID, ID); GoodsPicture: the goods code
};

// Which filters the window offers and the column each one restricts.
struct FilterColumns {
    QString date = QStringLiteral("Z.RQ");
    QString warehouse;  // Z.CKBM: the operator's warehouse rights, and a chosen code as prefix
    bool chooseWarehouse = true; // the window offers the warehouse box (else the rights alone apply)
    bool warehousePrefix = true; // a chosen code takes its sub-warehouses too (else that warehouse only)
    QString category;   // S.LB: the category and its sub-categories
    QString brand;      // S.PPBM
    QString partner;    // Z.DWBM
    QString goods;      // M.SPBM: one goods item (always applied, empty matches nothing)
    // A text the column contains (any position, case-insensitive, wildcards
    // literal): the window's text box; an empty text finds nothing.
    QString contains;        // M.CHKH
    QString containsCaption; // 串号卡号(&C)：
    QString containsBox;     // the box's object name (LabeledEdit_CHKH)
    bool containsByIndex = false; // match in the column's index (see ReportEngine), then by equality
    bool containsSerial = false;  // the text is a serial: searched in its normal form (normalSerial)
};

// The whole declaration of a report: a window is this plus its layout.
struct ReportDefinition {
    QString windowClass;   // TFormCG101
    QString caption;       // 采购开单汇总表
    QString reportKey;     // CG101: print format
    QString conditionKey;  // CG_101: condition items and saved conditions
    QList<ReportColumn> columns;

    // Grouped reports: either choices (the first two columns take code and
    // name) or fixed keys; `preselected` is the caption chosen at first.
    QList<Grouping> groupings;
    QString preselected;
    QList<KeyColumn> keys;

    // List reports (one row per line, no merging): `keys` are the select
    // list and `orderBy` the order (expressions from this definition).
    bool list = false;
    QString orderBy;
    bool distinct = false;  // list reports: a row equal to an earlier one in every key is left out
    // List reports: one row per distinct key of a source with its sums
    // summed (grouped by the keys); a row whose sums are all 0 is left out.
    bool listSummed = false;
    QStringList sortBy;     // result columns the rows are sorted by (else the key)
    QList<RowCondition> keepRows; // rows failing one are left out
    Pivot pivot;            // sums spread over columns by a line value
    BandRate band;          // a commission-band rate (target empty: none)

    QList<ReportSource> sources;
    QList<Formula> formulas;
    QList<Ratio> ratios;
    FilterColumns filters;
    DrillDown drill;
    // Zero figures are left empty (else shown as 0).
    bool blankZeros = true;
    // Reports per goods item: the goods' current stock (KC_KCDTB, the chosen
    // warehouse and its sub-warehouses, else the permitted ones) goes into
    // this column of the rows there are; it is not totalled.
    QString stockColumn;

    // The ranking choice (排行榜类型): each item ranks by its field; an item
    // without a field orders by the key and gives no places.
    struct Ranking {
        QString caption;
        QString field;
    };
    QList<Ranking> rankings;
    // Without a ranking choice: the field every summing ranks by.
    QString rankBy;

    // The totals row: the label and whether there is one. The label goes into
    // the name column when it is visible, else into the code column; with
    // fixed keys into `totalsColumn`.
    bool totals = true;
    bool totalsLast = false; // the totals row after the rows (needs the hidden "Sort" column)
    QString totalsLabel = QStringLiteral("合计");
    QString totalsColumn;

    // Print and export: the page header's lead ("开单日期:") and whether
    // the grouping text joins the title ("采购开单汇总表-供货商").
    QString periodLabel = QStringLiteral("日期范围:"); // empty: no page header
    QString footerLabel = QStringLiteral("制表日期：");
    QString dateLabel = QStringLiteral("日期：");  // the filter panel's label of the dates
    QString gridHint;                              // the grid's hint (else the drill-down's)
    bool titleWithGrouping = false;
    bool printFormat = true; // offers 格式 and looks for a print format
    bool singleDate = false; // one day: one date box, no period list
    bool landscape = false;  // the plain-table print: landscape, the title centred
    int paperSize = 9;       // the plain-table print's paper (9 A4, 8 A3)
    bool startOfYear = false; // the start date box opens on 1 January
    bool columnSetup = false; // offers 表栏: the operator's column layout of the window (its name without "T")

    // The analysis chart: offered when chartValue is set.
    QString chartTitle;
    QString chartLabel = QStringLiteral("MC");
    QString chartValue;

    const ReportColumn* column(const QString& name) const;
    int columnIndex(const QString& name) const;
    const Grouping* grouping(const QString& caption) const;
    QStringList groupingCaptions() const;
};

// What the user chose in the filter panel.
struct ReportFilters {
    QDate from;
    QDate to;
    QString grouping;   // a Grouping caption (grouped reports with choices)
    QString warehouse;  // code, or "%" / empty for all permitted
    QString category;   // code, or "%" / empty for all
    QString brand;      // code, or "%" / empty for all
    QString partner;    // code; empty for all
    QString goods;      // code (reports with a goods filter)
    QString text;       // the contained text (reports with `contains`)
    QHash<QString, QVariant> values; // the values the sources' conditions name
    SqlFilter condition; // from the query-condition builder
};

} // namespace lc::reports
