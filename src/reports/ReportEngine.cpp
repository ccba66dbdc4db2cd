/*
 * Turns a report definition and the user's filter choices into SQL, runs a statement for each
 * source that applies, and merges the rows in memory into one result. Column names and operators
 * go into the SQL text only after a check, while values are bound in the order of their question
 * marks. The set's fields have to exist before run fills them, which is what prepareResult is for;
 * rank works on a set that run has filled. In between, compute reads and adds up, then applies
 * stock, formulas, commission bands and row conditions in that order, and run adds the ratios and
 * the totals row. Decimals are addressed throughout by their position in decimalColumns. The
 * engine keeps two things between runs: the column names of tables it has looked up, and the last
 * row count as a size hint.
 */
#include "reports/ReportEngine.h"

#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/db/DbError.h"
#include "engines/CommissionBands.h"
#include "engines/SerialNumbers.h"

#include <QHash>
#include <QSet>
#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace lc::reports {

using db::Dialect;

// The pointer leads into this definition's own list, so it holds only while `columns` is
// unchanged. An unknown name gives nullptr.
const ReportColumn* ReportDefinition::column(const QString& name) const
{
    const int i = columnIndex(name);
    return i < 0 ? nullptr : &columns[i];
}

// Case does not matter here and the first match wins. The engine's lookups in the decimal names
// with indexOf do mind case, so sum targets, formulas and ratios must spell a column exactly as it
// is declared.
int ReportDefinition::columnIndex(const QString& name) const
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The caption doubles as the identifier of a grouping and is compared exactly. The filters carry
// this same text, so changing a caption changes what callers must pass.
const Grouping* ReportDefinition::grouping(const QString& caption) const
{
    for (const Grouping& g : groupings)
        if (g.caption == caption)
            return &g;
    return nullptr;
}

QStringList ReportDefinition::groupingCaptions() const
{
    QStringList l;
    for (const Grouping& g : groupings)
        l << g.caption;
    return l;
}

namespace {

// The key of a source whose bills lack the grouping's column.
const QString kNoKey = QStringLiteral("''");
// Marks a sum that goes nowhere. A subtracting target is stored as ~index, so -1 already means
// "subtract from decimal 0" and cannot serve as the marker.
constexpr int kNoTarget = std::numeric_limits<int>::min();

// A column name, optionally qualified by an alias ("Z.CKBM"); nothing else.
QString checkedExpression(const QString& expr)
{
    // These texts are pasted into SQL and cannot be bound, so each part has to pass as an
    // identifier on its own. "Z.CKBM" is checked as Z and CKBM; a text with two dots throws.
    const QStringList parts = expr.trimmed().split(QLatin1Char('.'));
    if (parts.size() > 2)
        throw db::DbError(QStringLiteral("不允许的列：%1").arg(expr));
    for (const QString& p : parts)
        Dialect::checkedIdentifier(p);
    return expr.trimmed();
}

QString checkedList(const QString& list)
{
    // Checks an order-by list item by item. The direction is cut off before the check, because it
    // is no part of the name, and put back after it: "Z.RQ desc, M.ID" becomes "Z.RQ desc,M.ID".
    // Empty items are dropped.
    QStringList out;
    for (QString part : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        part = part.trimmed();
        QString suffix;
        if (part.endsWith(QLatin1String(" desc"), Qt::CaseInsensitive)) {
            suffix = QStringLiteral(" desc");
            part.chop(5);
        }
        out << checkedExpression(part) + suffix;
    }
    return out.join(QLatin1Char(','));
}

bool isAll(const QString& code)
{
    // An empty code and "%" both mean no restriction. Callers ask this before they build a test,
    // so "%" is not compared as if it were a code.
    return code.isEmpty() || code == QLatin1String("%");
}

int typeCode(ColumnType t)
{
    // The numbers are the field types handed to createRuntimeField in prepareResult. The return
    // after the switch serves only a value outside the enum.
    switch (t) {
    case ColumnType::Text: return 1;
    case ColumnType::Integer: return 3;
    case ColumnType::Decimal: return 8;
    case ColumnType::Date: return 11;
    }
    return 1;
}

const QDateTime dayStart(const QDate& d) { return QDateTime(d, QTime(0, 0, 0)); }
// The period ends before the next day starts, so a time with fractions of a
// second on the last day counts too.
const QDateTime dayAfter(const QDate& d) { return QDateTime(d.addDays(1), QTime(0, 0, 0)); }

// The text box's text as the contained-text filter searches it.
QString containedText(const ReportDefinition& def, const ReportFilters& filters)
{
    // compute tests this same text for emptiness before it reads anything. A serial whose normal
    // form is empty therefore finds nothing, just as an empty box does.
    return def.filters.containsSerial ? normalSerial(filters.text) : filters.text;
}

} // namespace

ReportEngine::ReportEngine(db::Database& db, const LoginState& state) : m_db(db), m_state(state) {}

// Asked twice: prepareResult hides the column, and run gives it no field to write to, so the
// figure does not reach the result set at all. The sums behind it are still computed, since other
// columns may derive from them.
bool ReportEngine::shows(const ReportColumn& column) const
{
    return !(column.cost && m_state.hideCost);
}

// The order of this list is the index used by the sums of ResultRows, the targets, the formulas,
// the ratios and the totals. It follows the column order of the definition, so separate calls for
// one definition agree.
QStringList ReportEngine::decimalColumns(const ReportDefinition& def)
{
    QStringList l;
    for (const ReportColumn& c : def.columns)
        if (c.type == ColumnType::Decimal)
            l << c.name;
    return l;
}

Decimal ReportEngine::reportRound(const Decimal& value, int places)
{
    const Decimal half = Decimal::fromUnscaled(5, places + 1);
    return (value + half).truncated(places);
}

// Rebuilds the fields from scratch, so rows already in the set are lost. A cost column the user
// may not see still gets its field, only invisible, which keeps the field list the same for all
// users. A text column without a size gets 100 characters.
void ReportEngine::prepareResult(const ReportDefinition& def, RecordSet& set, const QString& grouping) const
{
    set.close();
    for (const ReportColumn& c : def.columns)
        set.createRuntimeField(c.name, c.caption, c.visible && shows(c), c.width,
                               c.type == ColumnType::Text ? (c.size > 0 ? c.size : 100) : 10, typeCode(c.type));
    set.openEmpty();
    if (!grouping.isEmpty())
        applyGroupingTitles(def, set, grouping);
}

// Relies on the first two columns being code and name. For a date grouping both hold the same
// text, so the name is hidden; the other branch shows it again, because the same set may have been
// titled for a date grouping before. An unknown grouping changes nothing.
void ReportEngine::applyGroupingTitles(const ReportDefinition& def, RecordSet& set, const QString& grouping)
{
    const Grouping* g = def.grouping(grouping);
    if (!g || def.columns.size() < 2)
        return;
    const QString code = def.columns[0].name;
    const QString name = def.columns[1].name;
    if (g->isDate()) {
        set.setLabel(code, g->caption);
        set.setVisible(name, false);
    } else {
        set.setLabel(code, g->caption + QStringLiteral("编码"));
        set.setLabel(name, g->caption + QStringLiteral("名称"));
        set.setVisible(name, true);
    }
}

// Only list reports may replace the keys per source. In the other reports rows of different
// sources merge into one, so they must share the definition's keys. The result refers into the
// definition or the source, and compute keeps pointers into it while it reads.
const QList<KeyColumn>& ReportEngine::sourceKeys(const ReportDefinition& def, const ReportSource& source)
{
    return def.list && !source.keys.isEmpty() ? source.keys : def.keys;
}

// YearMonth keeps the first 7 characters of the date text: 2024-03-15 becomes 2024-03. The column
// is checked before it is wrapped in a function, since the wrapped text would no longer pass as a
// column name.
QString ReportEngine::kindExpression(GroupKind kind, const QString& expr) const
{
    const QString c = checkedExpression(expr);
    switch (kind) {
    case GroupKind::Column: return c;
    case GroupKind::Date: return m_db.dialect().dateText(c);
    case GroupKind::YearMonth: return QStringLiteral("substr(") + m_db.dialect().dateText(c) + QStringLiteral(",1,7)");
    case GroupKind::Hour: return m_db.dialect().datePart(db::DatePart::Hour, c);
    }
    return c;
}

// Gives one entry per key column, in their order. A fixed text yields an empty entry instead of
// none, so that the index still tells which key is meant. `grouping` is set to the chosen
// grouping, or to null for a report with fixed keys; a report with choices but no valid one
// throws.
QStringList ReportEngine::keyExpressions(const ReportDefinition& def, const ReportSource& source,
                                         const ReportFilters& filters, const Grouping** grouping) const
{
    *grouping = nullptr;
    QStringList exprs;
    if (!def.groupings.isEmpty()) {
        const Grouping* g = def.grouping(filters.grouping);
        if (!g)
            throw db::DbError(QStringLiteral("请选择汇总方式！"));
        *grouping = g;
        if (g->kind == GroupKind::Column) {
            // A grouping on a column this source's bills lack (the repair
            // bill has no department) puts its rows under an empty key.
            for (const QString& e : {g->codeExpr, g->nameExpr})
                exprs << (lacks(source, checkedExpression(e)) ? kNoKey : checkedExpression(e));
        } else {
            const QString e = kindExpression(g->kind, g->codeExpr);
            exprs << e << e;
        }
    } else {
        // A key without an expression is a fixed text: not selected.
        for (const KeyColumn& k : sourceKeys(def, source))
            exprs << (k.expr.isEmpty() ? QString() : kindExpression(k.kind, k.expr));
    }
    return exprs;
}

namespace {

// One column of a sum: "SL" names a line column (M.SL), "Z.XJS" any
// qualified column.
QString sumOperand(const QString& sum)
{
    return sum.contains(QLatin1Char('.')) ? checkedExpression(sum)
                                          : QStringLiteral("M.") + Dialect::checkedIdentifier(sum);
}

// A source's summed value: a column, or the product of two columns,
// optionally a percentage of it ("SL*Y.TCL_SL", "JE*Y.TCL_JE/100"). Nothing
// else is accepted.
QString sumColumn(const QString& sum)
{
    // Example: "JE*Y.TCL_JE/100" loses its "/100", splits into JE and Y.TCL_JE, and comes out as
    // "M.JE*Y.TCL_JE*0.01". A percentage is accepted only on a product, so "JE/100" throws, and so
    // do three factors.
    QString s = sum.trimmed();
    const bool percent = s.endsWith(QLatin1String("/100"));
    if (percent)
        s.chop(4);
    const QStringList factors = s.split(QLatin1Char('*'));
    if (factors.size() > 2 || (percent && factors.size() != 2))
        throw db::DbError(QStringLiteral("不允许的列：%1").arg(sum));
    QStringList out;
    for (const QString& f : factors)
        out << sumOperand(f);
    // A percentage multiplies by 0.01: "/100" on two integers would divide
    // as integers on SQLite.
    return out.join(QLatin1Char('*')) + (percent ? QStringLiteral("*0.01") : QString());
}

// The goods code of a source's rows.
QString goodsCodeOf(const ReportSource& source)
{
    return source.goodsKey.isEmpty() ? QStringLiteral("M.SPBM") : checkedExpression(source.goodsKey);
}

// Whether a checked expression reads the goods (alias S).
bool readsGoods(const QString& expr)
{
    return expr.contains(QLatin1Char('.')) && expr.section(QLatin1Char('.'), 0, 0).compare(QLatin1String("S"), Qt::CaseInsensitive) == 0;
}

} // namespace

// Decides whether the lines can be summed by goods code first and joined to the goods afterwards.
// That needs fixed keys with at least one read from the goods, and a goods code in every source.
// One source without it sends the whole definition through sourceStatement. Rows that come out
// finer this way do no harm, since compute merges them by the first key.
bool ReportEngine::sumsByGoodsCode(const ReportDefinition& def)
{
    if (def.list || !def.groupings.isEmpty() || def.sources.isEmpty())
        return false;
    bool goodsKey = false;
    for (const KeyColumn& k : def.keys)
        goodsKey = goodsKey || (!k.expr.isEmpty() && readsGoods(checkedExpression(k.expr)));
    if (!goodsKey)
        return false;
    for (const ReportSource& source : def.sources)
        if ((source.lines.isEmpty() && source.goodsKey.isEmpty()) || !source.joinGoods)
            return false;
    return true;
}

// The select list is the keys that are read, then the pivot value, then the sums. compute reads by
// position, so this order must not change without changing it there. Plain lists select their
// values line by line and pass no grouping; the others wrap each value in sum().
SqlFilter ReportEngine::sourceStatement(const ReportDefinition& def, const ReportSource& source,
                                        const ReportFilters& filters) const
{
    const Grouping* g = nullptr;
    const QStringList allKeys = keyExpressions(def, source, filters, &g);
    QStringList keys;
    QStringList select;
    for (int i = 0; i < allKeys.size(); ++i)
        if (!allKeys[i].isEmpty()) {
            // The alias carries the index of the key, not its place in the select list. With a
            // fixed text as key 1 the aliases run K0, K2.
            select << allKeys[i] + QStringLiteral(" as K%1").arg(i);
            // The empty key is a constant and stays out of the grouping: PostgreSQL refuses a text
            // constant in "group by". If no key is left, sourceQuery takes its branch without
            // grouping.
            if (allKeys[i] != kNoKey)
                keys << allKeys[i];
        }
    if (!def.pivot.expr.isEmpty()) {
        // The pivot value follows the keys, grouped by too.
        const QString p = checkedExpression(def.pivot.expr);
        select << p + QStringLiteral(" as P");
        if (!def.list)
            keys << p;
    }
    for (int i = 0; i < source.sums.size(); ++i) {
        const QString col = sumColumn(source.sums[i]);
        const bool lineByLine = def.list && !def.listSummed;
        select << (lineByLine ? col : QStringLiteral("sum(") + col + QLatin1Char(')')) + QStringLiteral(" as V%1").arg(i);
    }
    return sourceQuery(def, source, filters, g, select, def.list && !def.listSummed ? QStringList() : keys);
}

QList<std::pair<const ReportSource*, SqlFilter>> ReportEngine::goodsCodeStatements(const ReportDefinition& def,
                                                                                  const ReportFilters& filters) const
{
    // Per source: the lines summed by goods code and the keys that are no
    // goods column, the goods joined to the sums. One statement per source
    // rather than a union of them: PostgreSQL aggregates each alone in
    // parallel, a union's branches one process each.
    QList<std::pair<const ReportSource*, SqlFilter>> statements;
    for (const ReportSource& source : def.sources) {
        if (!applies(source, filters))
            continue;
        const Grouping* g = nullptr;
        const QStringList allKeys = keyExpressions(def, source, filters, &g);
        QStringList select{goodsCodeOf(source) + QStringLiteral(" as G")};
        QStringList groupBy{goodsCodeOf(source)};
        // `read` is the outer select list. It keeps the order of the keys and puts the sums after
        // them, the same layout as in sourceStatement, so compute reads both kinds of statement
        // alike.
        QStringList read;
        for (int i = 0; i < allKeys.size(); ++i) {
            if (allKeys[i].isEmpty())
                continue;
            const QString name = QStringLiteral("K%1").arg(i);
            // A goods column is read only outside, once per goods code. Other keys must be
            // selected and grouped inside and are passed on through U.
            if (readsGoods(allKeys[i])) {
                read << allKeys[i] + QStringLiteral(" as ") + name;
                continue;
            }
            select << allKeys[i] + QStringLiteral(" as ") + name;
            if (allKeys[i] != kNoKey)
                groupBy << allKeys[i];
            read << QStringLiteral("U.") + name + QStringLiteral(" as ") + name;
        }
        for (int v = 0; v < source.sums.size(); ++v) {
            select << QStringLiteral("sum(") + sumColumn(source.sums[v]) + QStringLiteral(") as V%1").arg(v);
            read << QStringLiteral("U.V%1").arg(v);
        }
        SqlFilter st = sourceQuery(def, source, filters, g, select, groupBy);
        // The inner query may join the goods itself, for a category filter say. Its alias S ends
        // with the subquery and does not clash with the outer one. The join is an inner one, so a
        // code that BM_SP does not hold drops out.
        st.sql = QStringLiteral("select ") + read.join(QLatin1Char(',')) + QStringLiteral(" from (") + st.sql
                 + QStringLiteral(") U join BM_SP S on S.BM=U.G");
        statements.append({&source, st});
    }
    return statements;
}

// The parts begin with "and", so the text can only follow an existing where clause. With the
// prefix match, code 01 also takes 0102; without it only 01 itself. Text and parameters grow
// together, which keeps the bound values in step with their question marks.
SqlFilter ReportEngine::warehouseFilter(const ReportDefinition& def, const QString& column,
                                        const ReportFilters& filters) const
{
    SqlFilter f;
    if (!isAll(filters.warehouse) && def.filters.warehousePrefix) {
        f.sql += QStringLiteral(" and ") + m_db.dialect().likeCi(column);
        f.params << Dialect::likePattern(filters.warehouse, db::LikeMatch::StartsWith);
    } else if (!isAll(filters.warehouse)) {
        f.sql += QStringLiteral(" and ") + column + QStringLiteral("=?");
        f.params << filters.warehouse;
    }
    // The rights hold whatever was chosen: a prefix names no warehouse the
    // operator may not see.
    warehouseRightFilter(m_state, column, QStringLiteral("and")).appendTo(f.sql, f.params);
    return f;
}

// The columns are looked up once per table and kept as long as the engine, so a column added
// meanwhile is not noticed. Names are stored in upper case for comparison. Use the returned
// reference at once: a later insert into the hash may move it.
const QSet<QString>& ReportEngine::tableColumns(const QString& table) const
{
    auto found = m_columns.find(table);
    if (found == m_columns.end()) {
        QSet<QString> names;
        for (const db::ColumnInfo& c : m_db.columns(table))
            names.insert(c.name.toUpper());
        found = m_columns.insert(table, names);
    }
    return found.value();
}

// Only the header (Z) and the lines (M) are judged. A column of another alias, an unqualified
// name, or an M column of a source without lines counts as not lacking.
bool ReportEngine::lacks(const ReportSource& source, const QString& expr) const
{
    const QString alias = expr.section(QLatin1Char('.'), 0, 0).toUpper();
    const QString column = expr.section(QLatin1Char('.'), 1).toUpper();
    if (column.isEmpty())
        return false;
    const QString table = alias == QLatin1String("Z") ? source.header : alias == QLatin1String("M") ? source.lines : QString();
    return !table.isEmpty() && !tableColumns(table).contains(column);
}

// A source whose tables lack a column that the query condition tests is left out of the report
// altogether, since its statement would fail in the database. Without a condition each source
// applies.
bool ReportEngine::applies(const ReportSource& source, const ReportFilters& filters) const
{
    // The condition is made of checked columns and bound values only, so the
    // qualified names in its text are the columns it tests.
    static const QRegularExpression qualified(QStringLiteral("\\b([A-Za-z][A-Za-z0-9_]*)\\.([A-Za-z_][A-Za-z0-9_]*)\\b"));
    for (auto it = qualified.globalMatch(filters.condition.sql); it.hasNext();)
        if (lacks(source, it.next().captured(0)))
            return false;
    return true;
}

// Builds everything around the given select list. Parameters are bound by position, so each filter
// must append its text and its values at the same point. The goods join is the one piece inserted
// later, which is possible because it holds no question mark.
SqlFilter ReportEngine::sourceQuery(const ReportDefinition& def, const ReportSource& source, const ReportFilters& filters,
                                    const Grouping* g, const QStringList& select, const QStringList& groupBy) const
{
    const Dialect& d = m_db.dialect();
    SqlFilter st;
    QString& sql = st.sql;
    QVariantList& p = st.params;
    sql = QStringLiteral("select ") + select.join(QLatin1Char(',')) + QStringLiteral(" from ")
          + Dialect::checkedIdentifier(source.header) + QStringLiteral(" Z");
    if (!source.lines.isEmpty())
        sql += QStringLiteral(" join ") + Dialect::checkedIdentifier(source.lines) + QStringLiteral(" M on M.ID=Z.ID");
    // The place right after the lines. The goods must come before the other joins, because those
    // may refer to them, as "S.PPBM=P.BM" does.
    const int goodsJoinAt = int(sql.size());
    // The "on" text is split at its first equals sign and both sides are checked as columns, so a
    // join can compare two columns and nothing more.
    for (const TableJoin& j : source.joins)
        sql += (j.left ? QStringLiteral(" left join ") : QStringLiteral(" join ")) + Dialect::checkedIdentifier(j.table) + QLatin1Char(' ')
               + Dialect::checkedIdentifier(j.alias) + QStringLiteral(" on ")
               + checkedExpression(j.on.section(QLatin1Char('='), 0, 0)) + QLatin1Char('=')
               + checkedExpression(j.on.section(QLatin1Char('='), 1));
    if (g && !g->joinTable.isEmpty())
        sql += QStringLiteral(" join ") + Dialect::checkedIdentifier(g->joinTable) + QLatin1Char(' ')
               + Dialect::checkedIdentifier(g->joinAlias) + QStringLiteral(" on ")
               + checkedExpression(g->joinOn.section(QLatin1Char('='), 0, 0)) + QLatin1Char('=')
               + checkedExpression(g->joinOn.section(QLatin1Char('='), 1));
    if (g)
        for (const TableJoin& j : g->moreJoins)
            sql += QStringLiteral(" join ") + Dialect::checkedIdentifier(j.table) + QLatin1Char(' ')
                   + Dialect::checkedIdentifier(j.alias) + QStringLiteral(" on ")
                   + checkedExpression(j.on.section(QLatin1Char('='), 0, 0)) + QLatin1Char('=')
                   + checkedExpression(j.on.section(QLatin1Char('='), 1));

    QStringList where;
    if (source.approvedOnly) {
        where << QStringLiteral("Z.SH=?");
        p << QStringLiteral("T");
    }
    const FilterColumns& fc = def.filters;
    // Both dates must be valid, otherwise the period does not apply at all. For 1 to 31 January
    // the bounds are >= 1 January 0:00 and < 1 February 0:00.
    if (source.dated && !fc.date.isEmpty() && filters.from.isValid() && filters.to.isValid()) {
        const QString c = checkedExpression(fc.date);
        where << c + QStringLiteral(">=?") << c + QStringLiteral("<?");
        p << dayStart(filters.from) << dayAfter(filters.to);
    }
    static const QStringList operators = {QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("<"),
                                          QStringLiteral("<="), QStringLiteral(">"), QStringLiteral(">=")};
    for (const SourceCondition& c : source.conditions) {
        // The operator becomes part of the SQL text, so it must be one of the fixed six.
        if (!operators.contains(c.op))
            throw db::DbError(QStringLiteral("不允许的条件：%1").arg(c.op));
        // A name the caller gave no value for reads as an invalid variant with an empty text, so
        // skipWhenAll drops that condition too.
        const QVariant v = c.name.isEmpty() ? c.constant : filters.values.value(c.name);
        if (c.skipWhenAll && isAll(v.toString()))
            continue;
        const QString column = checkedExpression(c.column);
        // With orNull the two tests are put in parentheses. Without them the "or" would bind
        // weaker than the surrounding "and"s, and a null column would let a row pass whatever the
        // other filters say.
        const QString test = column + c.op + QLatin1Char('?');
        where << (c.orNull ? QString(QLatin1Char('(') + test + QStringLiteral(" or ") + column + QStringLiteral(" is null)")) : test);
        p << v;
    }
    if (!source.anyPositive.isEmpty()) {
        QStringList any;
        for (const QString& c : source.anyPositive)
            any << checkedExpression(c) + QStringLiteral(">0");
        where << QLatin1Char('(') + any.join(QStringLiteral(" or ")) + QLatin1Char(')');
    }
    // The filters below append " and ..." directly to the text, so there must be a first test for
    // them to follow.
    if (where.isEmpty())
        where << QStringLiteral("1=1");
    sql += QStringLiteral(" where ") + where.join(QStringLiteral(" and "));
    // noWarehouse wins over the source's own column, which wins over the definition's. Without a
    // column there is nothing to compare with a warehouse code, and the filter is left out.
    const QString warehouse = source.noWarehouse ? QString() : source.warehouse.isEmpty() ? fc.warehouse : source.warehouse;
    if (!warehouse.isEmpty())
        warehouseFilter(def, checkedExpression(warehouse), filters).appendTo(sql, p);
    // Matches by prefix, because the code of a sub-category begins with the code of its parent.
    // The brand below is compared exactly.
    if (!fc.category.isEmpty() && !isAll(filters.category)) {
        sql += QStringLiteral(" and ") + d.likeCi(checkedExpression(fc.category));
        p << Dialect::likePattern(filters.category, db::LikeMatch::StartsWith);
    }
    if (!fc.brand.isEmpty() && !isAll(filters.brand)) {
        sql += QStringLiteral(" and ") + checkedExpression(fc.brand) + QStringLiteral("=?");
        p << filters.brand;
    }
    if (!fc.partner.isEmpty() && !filters.partner.isEmpty()) {
        sql += QStringLiteral(" and ") + checkedExpression(fc.partner) + QStringLiteral("=?");
        p << filters.partner;
    }
    if (!fc.goods.isEmpty()) {
        sql += QStringLiteral(" and ") + checkedExpression(fc.goods) + QStringLiteral("=?");
        p << filters.goods;
    }
    if (!source.goodsLines.isEmpty() && !filters.goods.isEmpty()) {
        sql += QStringLiteral(" and Z.ID in (select ID from ") + Dialect::checkedIdentifier(source.goodsLines)
               + QStringLiteral(" where SPBM=?)");
        p << filters.goods;
    }
    if (!fc.contains.isEmpty()) {
        const QString c = checkedExpression(fc.contains);
        if (fc.containsByIndex) {
            // A contained text cannot seek in a b-tree, but the column's index
            // is far narrower than the table: the values are matched there
            // (a covering scan) and the lines found by equality.
            const QString column = c.section(QLatin1Char('.'), -1);
            // An expression that does not begin with "Z." is taken for a column of the lines.
            // M.CHKH over RKD_MX becomes "M.CHKH in (select CHKH from RKD_MX where ...)".
            const QString table = c.startsWith(QLatin1String("Z.")) ? source.header : source.lines;
            sql += QStringLiteral(" and ") + c + QStringLiteral(" in (select ") + column + QStringLiteral(" from ")
                   + Dialect::checkedIdentifier(table) + QStringLiteral(" where ") + d.likeCi(column) + QLatin1Char(')');
        } else {
            sql += QStringLiteral(" and ") + d.likeCi(c);
        }
        // Both branches above leave exactly one question mark, so one value serves either.
        p << Dialect::likePattern(containedText(def, filters), db::LikeMatch::Contains);
    }
    filters.condition.appendTo(sql, p);
    // The goods are joined only when something reads them (a goods key or
    // grouping, the category or brand, a condition on S.): a supplier
    // summary need not touch BM_SP.
    static const QRegularExpression goodsColumn(QStringLiteral("(^|[^A-Za-z0-9_])S\\."));
    // The pattern wants an S that does not end a longer name, directly followed by a dot:
    // "sum(S.BM" matches, "M.SPBM" and "BM_SP S" do not. The test must run when select list, joins
    // and filters are all in the text. The remembered place is still right, since text was only
    // appended after it.
    if ((!source.lines.isEmpty() || !source.goodsKey.isEmpty()) && source.joinGoods && goodsColumn.match(sql).hasMatch())
        sql.insert(goodsJoinAt, QStringLiteral(" join BM_SP S on S.BM=") + goodsCodeOf(source));
    // Only lists are ordered by the database; run sorts the others after the sources are merged.
    // The limit has to follow the order, so that firstOnly keeps the first line in that order.
    if (def.list) {
        if (def.listSummed && !groupBy.isEmpty())
            sql += QStringLiteral(" group by ") + groupBy.join(QLatin1Char(','));
        if (!def.orderBy.isEmpty())
            sql += QStringLiteral(" order by ") + checkedList(def.orderBy);
        if (source.firstOnly)
            sql += d.limit(1);
    } else if (groupBy.isEmpty()) {
        // Every key fixed (a source without the grouping's column): one
        // group, and none when no line matches.
        sql += QStringLiteral(" having count(*)>0");
    } else {
        sql += QStringLiteral(" group by ") + groupBy.join(QLatin1Char(','));
    }
    return st;
}

// Rows lie in three flat arrays: keys, sums and a mark for each sum saying whether it ever got a
// value. Row r begins at r * m_keyCount in the first and at r * m_sumCount in the other two, so
// the three must grow and shrink together.
void ResultRows::reserve(size_t rows)
{
    m_keys.reserve(rows * m_keyCount);
    m_sums.reserve(rows * m_sumCount);
    m_present.reserve(rows * m_sumCount);
}

// Moves the values out of the caller's array, which must hold m_keyCount of them and be filled
// again before the next call. The new row's sums are not yet marked as present.
void ResultRows::append(QVariant* keys)
{
    for (size_t k = 0; k < m_keyCount; ++k)
        m_keys.push_back(std::move(keys[k]));
    m_sums.resize(m_sums.size() + m_sumCount);
    m_present.resize(m_present.size() + m_sumCount, 0);
    ++m_count;
}

// Needs at least one row, as the count is unsigned. compute calls it only for list rows, which are
// not entered in its key index, so no stale index is left behind.
void ResultRows::removeLast()
{
    --m_count;
    m_keys.resize(m_count * m_keyCount);
    m_sums.resize(m_count * m_sumCount);
    m_present.resize(m_count * m_sumCount);
}

// Closes the gaps in place and keeps the order. `keep` is asked with the row's old index before
// that row moves; as kept never passes row, its data is still untouched. Keeping rows 0 and 3 of
// four moves row 3 to 1 and leaves two. Row numbers taken earlier no longer hold afterwards.
void ResultRows::keepOnly(const std::function<bool(size_t)>& keep)
{
    size_t kept = 0;
    for (size_t row = 0; row < m_count; ++row) {
        if (!keep(row))
            continue;
        if (kept != row) {
            std::move(m_keys.begin() + ptrdiff_t(row * m_keyCount), m_keys.begin() + ptrdiff_t((row + 1) * m_keyCount),
                      m_keys.begin() + ptrdiff_t(kept * m_keyCount));
            std::copy_n(m_sums.begin() + ptrdiff_t(row * m_sumCount), m_sumCount, m_sums.begin() + ptrdiff_t(kept * m_sumCount));
            std::copy_n(m_present.begin() + ptrdiff_t(row * m_sumCount), m_sumCount,
                        m_present.begin() + ptrdiff_t(kept * m_sumCount));
        }
        ++kept;
    }
    m_count = kept;
    m_keys.resize(m_count * m_keyCount);
    m_sums.resize(m_count * m_sumCount);
    m_present.resize(m_count * m_sumCount);
}

// Reads the sources and returns the merged rows without ratios, which run adds. The closing steps
// depend on their order: the stock needs the row numbers as first given, formulas may use the
// stock, bands may use a formula's result, and the row conditions may test all of these.
ResultRows ReportEngine::compute(const ReportDefinition& def, const ReportFilters& filters)
{
    const QStringList decimals = decimalColumns(def);
    QStringList keyColumns;
    if (!def.groupings.isEmpty())
        keyColumns << def.columns.value(0).name << def.columns.value(1).name;
    else
        for (const KeyColumn& k : def.keys)
            keyColumns << k.column;
    QList<bool> keyIsDate;
    for (const QString& k : keyColumns) {
        const ReportColumn* c = def.column(k);
        keyIsDate << (c && c->type == ColumnType::Date);
    }

    const int nk = int(keyColumns.size());
    ResultRows rows(size_t(nk), size_t(decimals.size()));
    // An empty contained text finds nothing.
    if (!def.filters.contains.isEmpty() && containedText(def, filters).isEmpty())
        return rows;
    // The statements to read: one per source, or one for all when the
    // sources are summed by goods code (its value columns are the sources'
    // in turn).
    struct Pass {
        const ReportSource* source;
        SqlFilter statement;
        QList<int> target; // per value column: the decimal it adds to (-1: none)
    };
    QList<Pass> passes;
    // A target's index into the decimals, ~index when the source subtracts.
    auto targetsOf = [&](const ReportSource& source) {
        // With XSCB as decimal 2, "XSCB" gives 2 and "-XSCB" gives ~2 = -3. A name that is no
        // decimal column, or a sum beyond the end of `targets`, gets kNoTarget: it is read but
        // added nowhere.
        QList<int> target;
        for (int i = 0; i < source.sums.size(); ++i) {
            const QString t = source.targets.value(i);
            const bool minus = t.startsWith(QLatin1Char('-'));
            const int at = int(decimals.indexOf(minus ? t.mid(1) : t));
            target << (at < 0 ? kNoTarget : minus ? ~at : at);
        }
        return target;
    };
    bool anyApplies = false;
    for (const ReportSource& source : def.sources)
        anyApplies = anyApplies || applies(source, filters);
    if (!anyApplies)
        return rows;
    if (sumsByGoodsCode(def)) {
        for (const auto& [source, statement] : goodsCodeStatements(def, filters))
            passes << Pass{source, statement, targetsOf(*source)};
    } else {
        for (const ReportSource& source : def.sources)
            if (applies(source, filters))
                passes << Pass{&source, sourceStatement(def, source, filters), targetsOf(source)};
    }

    // The row of each first key, shared by all sources; this is where they merge. Only the first
    // key counts: if one code turns up with two names, both groups go into one row, which shows
    // the name read first.
    QHash<QString, size_t> byKey;
    // A report of many rows (one per goods item) grows these once, not
    // step by step.
    rows.reserve(m_lastRows);
    if (!def.list)
        byKey.reserve(qsizetype(m_lastRows));
    QSet<QString> seen; // distinct list rows
    const bool pivoted = !def.pivot.expr.isEmpty();
    for (const Pass& pass : passes) {
        const ReportSource& source = *pass.source;
        const QList<int>& target = pass.target;
        const QList<KeyColumn>* fixed = def.groupings.isEmpty() ? &sourceKeys(def, source) : nullptr;
        // Where each key stands in the select list (-1: a fixed text), and
        // the fixed key's suffix and decoding (none when not read).
        QList<int> keyAt;
        QList<const KeyColumn*> keyRead;
        int selected = 0;
        for (int i = 0; i < nk; ++i) {
            const KeyColumn* k = fixed && i < fixed->size() ? &(*fixed)[i] : nullptr;
            const bool read = !(k && k->expr.isEmpty());
            // Keys of an expression, a fixed text and another expression give 0, -1, 1. After the
            // loop `selected` is the position of the first column behind the keys.
            keyAt << (read ? selected++ : -1);
            keyRead << (read && k && (!k->suffix.isEmpty() || k->decode) ? k : nullptr);
        }
        std::vector<QVariant> keys(static_cast<size_t>(nk)); // a new row's keys
        db::Query q = m_db.query(pass.statement.sql, pass.statement.params);
        // A list keeps each row it reads: when the result knows its size
        // (a fetched PostgreSQL result), the rows grow once.
        if (const int count = q.qt().size(); def.list && count > 0)
            rows.reserve(rows.size() + size_t(count));
        while (q.next()) {
            size_t at;
            const QVariant first = q.value(0);
            // A list keeps every row: no key to find it by (a date's text is dear).
            const QString key = def.list ? QString() : first.toString();
            auto found = def.list ? byKey.end() : byKey.find(key);
            if (found == byKey.end()) {
                for (int i = 0; i < nk; ++i) {
                    QVariant v;
                    if (keyAt[i] < 0)
                        v = (*fixed)[i].text;
                    else if (keyIsDate[i])
                        // The first value is read once: a local date-time is dear to build.
                        v = db::parseStoredDateTime(keyAt[i] == 0 ? first : q.value(keyAt[i]));
                    else
                        v = keyAt[i] == 0 ? first : q.value(keyAt[i]);
                    // The suffix comes before decode, so a decode function gets the text with the
                    // suffix already on it. An empty value takes no suffix and stays empty.
                    if (const KeyColumn* k = keyRead[i]) {
                        if (!k->suffix.isEmpty() && !v.toString().isEmpty())
                            v = QString(v.toString() + k->suffix);
                        if (k->decode)
                            v = k->decode(v);
                    }
                    keys[size_t(i)] = std::move(v);
                }
                // The keys are compared as shown, after suffix and decoding, and `seen` covers all
                // sources, so a repeat from another source is dropped too. The separator keeps
                // "a","bc" apart from "ab","c".
                if (def.list && def.distinct) {
                    QStringList parts;
                    for (const QVariant& v : keys)
                        parts << v.toString();
                    const QString whole = parts.join(QChar(0x1f));
                    if (seen.contains(whole))
                        continue;
                    seen.insert(whole);
                }
                rows.append(keys.data());
                at = rows.size() - 1;
                if (!def.list)
                    byKey.insert(key, at);
            } else {
                at = found.value();
            }
            const int firstValue = selected + (pivoted ? 1 : 0);
            if (def.list && def.listSummed) {
                // A row whose sums come to 0 is no row.
                bool any = false;
                // Tests the values rounded to 4 places, the same rounding used for adding below:
                // 0.00004 counts as 0, and a row with nothing else is taken back.
                for (int i = 0; i < target.size() && !any; ++i)
                    any = !Decimal::fromVariant(q.value(firstValue + i)).rounded(4).isZero();
                if (!any) {
                    rows.removeLast();
                    continue;
                }
            }
            for (int i = 0; i < target.size(); ++i) {
                int t = target[i];
                // Only the first sum is spread. The column found here replaces the declared
                // target, so the minus sign has to be taken over from the declaration; the rest of
                // that name plays no part. If neither the value's column nor the other column
                // exists, the amount is dropped.
                if (pivoted && i == 0) {
                    // The column named by the line's value, else the other column.
                    auto col = decimals.indexOf(def.pivot.prefix + q.value(selected).toString());
                    if (col < 0)
                        col = decimals.indexOf(def.pivot.other);
                    t = col < 0 ? kNoTarget : source.targets.value(0).startsWith(QLatin1Char('-')) ? ~int(col) : int(col);
                }
                if (t == kNoTarget)
                    continue;
                // A source without lines for the key adds nothing.
                const QVariant v = q.value(firstValue + i);
                // A null leaves the column unmarked, so that keeps can tell "no value" from a sum
                // of 0.
                if (v.isNull())
                    continue;
                // Each value is rounded before it is added, so one read as 0.30000000000000004
                // adds 0.3.
                const Decimal value = Decimal::fromVariant(v).rounded(4);
                // Undoes the complement of a subtracting target: -3 leads back to decimal 2.
                const size_t c = size_t(t >= 0 ? t : ~t);
                Decimal& sum = rows.sums(at)[c];
                if (t >= 0)
                    sum += value;
                else
                    sum -= value;
                rows.setPresent(at, c);
            }
        }
    }

    // Taken before the row conditions drop anything, because the next run again has to hold all
    // rows before it can test them.
    m_lastRows = rows.size();
    if (!def.stockColumn.isEmpty())
        addStock(def, filters, byKey, rows);

    // Formulas in their order, then ratios.
    struct Step {
        size_t target, a, b;
        bool plus;
    };
    std::vector<Step> steps;
    // Names are looked up once instead of for each row. A formula with a name that is no decimal
    // column is skipped. They run in the order declared, so a later one may build on an earlier
    // target, and a result counts as present when either operand does.
    for (const Formula& f : def.formulas) {
        const auto t = decimals.indexOf(f.target), a = decimals.indexOf(f.a), b = decimals.indexOf(f.b);
        if (t >= 0 && a >= 0 && b >= 0)
            steps.push_back(Step{size_t(t), size_t(a), size_t(b), f.op == '+'});
    }
    if (!steps.empty())
        for (size_t r = 0; r < rows.size(); ++r) {
            Decimal* sums = rows.sums(r);
            for (const Step& f : steps) {
                sums[f.target] = f.plus ? sums[f.a] + sums[f.b] : sums[f.a] - sums[f.b];
                rows.setPresent(r, f.target, rows.present(r, f.a) || rows.present(r, f.b));
            }
        }
    if (!def.band.target.isEmpty())
        applyBands(def, decimals, rows);
    // Comes last because it renumbers the rows. Ratios are not computed yet at this point, so a
    // row condition cannot test one.
    if (!def.keepRows.isEmpty())
        rows.keepOnly([&](size_t r) { return keeps(def, decimals, filters, rows, r); });
    return rows;
}

// A row stays only if it passes every condition; a condition on a column that is no decimal is
// passed over.
bool ReportEngine::keeps(const ReportDefinition& def, const QStringList& decimals, const ReportFilters& filters,
                         const ResultRows& rows, size_t row)
{
    for (const RowCondition& c : def.keepRows) {
        const auto at = decimals.indexOf(c.column);
        if (at < 0)
            continue;
        // An operator the user has not chosen falls back to the declared one. The value falls back
        // to the constant if the caller gave none, and a text that is no number counts as 0.
        QString op = c.opName.isEmpty() ? QString() : filters.values.value(c.opName).toString();
        if (op.isEmpty())
            op = c.op;
        const QVariant given = c.name.isEmpty() ? c.constant : filters.values.value(c.name, c.constant);
        const Decimal value = Decimal::tryParse(given.toString().trimmed()).value_or(Decimal());
        const Decimal& v = rows.sums(row)[at];
        // Here the mark matters: under "< -5" a row without a value stays, while one whose sum is
        // really 0 is dropped.
        if (!rows.present(row, size_t(at)) && (op == QLatin1String("<") || op == QLatin1String("<=")))
            continue;
        const int cmp = Decimal::compare(v, value);
        // An operator outside these five throws instead of letting rows through; "<>", which a
        // source condition accepts, is not among them.
        const bool pass = op == QLatin1String("=")    ? cmp == 0
                          : op == QLatin1String("<")  ? cmp < 0
                          : op == QLatin1String("<=") ? cmp <= 0
                          : op == QLatin1String(">")  ? cmp > 0
                          : op == QLatin1String(">=") ? cmp >= 0
                                                      : throw db::DbError(QStringLiteral("不允许的条件：%1").arg(op));
        if (!pass)
            return false;
    }
    return true;
}

// Reads the bands once and looks up the rate of each row. A base of 1234.56 at rate 2 gives
// 2469.12 / 100 = 24.69. The target is marked present even without a band, so row conditions
// compare its 0 like a real value.
void ReportEngine::applyBands(const ReportDefinition& def, const QStringList& decimals, ResultRows& rows) const
{
    const auto t = decimals.indexOf(def.band.target), b = decimals.indexOf(def.band.base);
    if (t < 0 || b < 0)
        return;
    const QList<CommissionBand> bands = commissionBands(m_db);
    for (size_t r = 0; r < rows.size(); ++r) {
        Decimal* sums = rows.sums(r);
        const std::optional<Decimal> rate = bandRate(bands, sums[b]);
        sums[t] = rate ? Decimal::divide(sums[b] * *rate, Decimal(100), 2) : Decimal();
        rows.setPresent(r, size_t(t));
    }
}

// Looks rows up by goods code, so the first key of the report must be that code. Lists leave the
// key index empty and get no stock. The figure replaces what the column held. Nothing here keeps
// it out of the totals row; that takes `total` switched off on the column.
void ReportEngine::addStock(const ReportDefinition& def, const ReportFilters& filters,
                            const QHash<QString, size_t>& byKey, ResultRows& rows) const
{
    const auto at = decimalColumns(def).indexOf(def.stockColumn);
    if (at < 0 || rows.size() == 0)
        return;
    SqlFilter st;
    // The constant test gives the warehouse filter, which begins with "and", something to follow.
    st.sql = QStringLiteral("select SPBM,sum(KCSL) from KC_KCDTB where 1=1");
    warehouseFilter(def, QStringLiteral("CKBM"), filters).appendTo(st.sql, st.params);
    st.sql += QStringLiteral(" group by SPBM having sum(KCSL)<>0");
    db::Query q = m_db.query(st.sql, st.params);
    while (q.next()) {
        // Goods in stock without a row in the period get none.
        const auto found = byKey.find(q.value(0).toString());
        if (found != byKey.end())
            rows.sums(found.value())[at] = Decimal::fromVariant(q.value(1)).rounded(4);
    }
}

namespace {

// A ratio's columns by their index into the decimals.
struct RatioStep {
    size_t target, numerator, denominator;
    bool nonZero;
};

// Resolves the names once for all rows and the totals row. A ratio naming a column that is no
// decimal is left out.
std::vector<RatioStep> ratioSteps(const ReportDefinition& def, const QStringList& decimals)
{
    std::vector<RatioStep> steps;
    for (const Ratio& ratio : def.ratios) {
        const auto t = decimals.indexOf(ratio.target), n = decimals.indexOf(ratio.numerator),
                   dn = decimals.indexOf(ratio.denominator);
        if (t >= 0 && n >= 0 && dn >= 0)
            steps.push_back(RatioStep{size_t(t), size_t(n), size_t(dn), ratio.nonZero});
    }
    return steps;
}

// Whether a ratio has a value for these sums: its denominator is above 0
// (or, where asked, not 0). Without one the cell stays empty, not 0.
bool ratioDefined(const RatioStep& ratio, const Decimal* sums)
{
    const Decimal& den = sums[ratio.denominator];
    return ratio.nonZero ? !den.isZero() : den.signum() > 0;
}

void applyRatios(const std::vector<RatioStep>& steps, Decimal* sums)
{
    // For 1 of 3: 0.333333 * 100 = 33.3333, plus 0.005 and cut off, gives 33.33. An undefined
    // ratio is set to 0 here; run asks ratioDefined again when writing and leaves the cell empty.
    for (const RatioStep& ratio : steps) {
        sums[ratio.target] = ratioDefined(ratio, sums)
                                 ? ReportEngine::reportRound(
                                       Decimal::divide(sums[ratio.numerator], sums[ratio.denominator], 6) * Decimal(100))
                                 : Decimal();
    }
}

bool isRatio(const ReportDefinition& def, const QString& column)
{
    for (const Ratio& r : def.ratios)
        if (r.target.compare(column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

// Returns false, with the set untouched, only when the report needs a grouping and none is validly
// chosen; `error` may be null. A DbError thrown further down is not caught here and reaches the
// caller.
bool ReportEngine::run(const ReportDefinition& def, const ReportFilters& filters, RecordSet& set, QString* error)
{
    if (!def.groupings.isEmpty() && !def.grouping(filters.grouping)) {
        if (error)
            *error = QStringLiteral("请选择汇总方式！");
        return false;
    }
    ResultRows rows = compute(def, filters);
    const QStringList decimals = decimalColumns(def);
    const std::vector<RatioStep> ratios = ratioSteps(def, decimals);
    if (!ratios.empty())
        for (size_t r = 0; r < rows.size(); ++r)
            applyRatios(ratios, rows.sums(r));

    // Which fields the rows write: keys, then the decimals the user may see.
    QList<int> keyFields;
    QStringList keyNames;
    if (!def.groupings.isEmpty())
        keyNames << def.columns[0].name << def.columns[1].name;
    else
        for (const KeyColumn& k : def.keys)
            keyNames << k.column;
    for (const QString& k : keyNames)
        keyFields << set.fieldIndex(k);
    QList<int> decimalFields;
    std::vector<bool> summed; // whether a decimal goes into the totals
    // Points into `ratios`, which must not change from here on.
    std::vector<const RatioStep*> ratioOf(size_t(decimals.size()), nullptr); // the ratio a decimal is
    for (const RatioStep& ratio : ratios)
        ratioOf[ratio.target] = &ratio;
    for (const QString& c : decimals) {
        const ReportColumn* column = def.column(c);
        // A cost column the user may not see gets -1 and is skipped when writing, while its sums
        // still feed totals and ratios.
        decimalFields << (shows(*column) ? set.fieldIndex(c) : -1);
        summed.push_back(column->total && !isRatio(def, c));
    }

    std::vector<Decimal> totals(size_t(decimals.size()), Decimal());
    for (size_t r = 0; r < rows.size(); ++r) {
        const Decimal* sums = rows.sums(r);
        for (size_t i = 0; i < totals.size(); ++i)
            if (summed[i])
                totals[i] += sums[i];
    }
    // The totals row's ratios come from its own sums, not from the rows' percentages: 10 of 100
    // (10%) and 30 of 50 (60%) total 40 of 150, which is 26.67. Numerator and denominator must be
    // totalled themselves for this to work.
    applyRatios(ratios, totals.data());

    // The totals row's label: in the name column, or the code column of a
    // date grouping, or the definition's column.
    QString labelColumn = def.totalsColumn;
    if (def.totals && labelColumn.isEmpty() && !def.groupings.isEmpty()) {
        const Grouping* g = def.grouping(filters.grouping);
        // A date grouping hides the name column, and a label written there would not be seen.
        labelColumn = (g && g->isDate()) ? def.columns[0].name : def.columns[1].name;
    }
    const int labelField = labelColumn.isEmpty() ? -1 : set.fieldIndex(labelColumn);
    // Sort marks data rows 1 and the totals row 0, unless it is a key of the
    // definition's own (a list's source number).
    const int sortField = set.fieldIndex(QStringLiteral("Sort"));
    const bool sortIsKey = keyFields.contains(sortField);
    // Sorted by the key (an empty key first), list reports by their columns.
    QList<SortKey> order;
    // Descending, so the data rows with 1 come before the totals row with 0.
    if (def.totalsLast && def.totals)
        order << SortKey{QStringLiteral("Sort"), false};
    for (const QString& c : def.sortBy)
        order << SortKey{c, true};
    // The first key is only the fallback. A list without sort columns gets none, which leaves it
    // to the order its sources were read in.
    if (order.isEmpty() && !def.list && !keyNames.isEmpty())
        order << SortKey{keyNames[0], true};

    // The result replaces the rows in one go; zeros stay empty, and so does
    // a ratio without a value.
    auto writeSums = [&](RecordSet::RowValues& values, const Decimal* sums) {
        // With blankZeros off a sum of 0 is written as 0, but a ratio without a usable denominator
        // stays empty even then.
        for (int i = 0; i < decimalFields.size(); ++i) {
            const RatioStep* ratio = ratioOf[size_t(i)];
            if (decimalFields[i] >= 0 && (!def.blankZeros || !sums[size_t(i)].isZero())
                && (!ratio || ratioDefined(*ratio, sums)))
                values.setDecimal(decimalFields[i], sums[size_t(i)]);
        }
    };
    const int count = int(rows.size());
    const int nk = int(rows.keyCount());
    set.replaceRows(
        count + (def.totals ? 1 : 0),
        [&](int index, RecordSet::RowValues& values) {
            // The index one past the last data row stands for the totals row, which takes only its
            // label, the Sort mark and the sums.
            if (index == count) {
                if (labelField >= 0)
                    values.set(labelField, def.totalsLabel);
                if (sortField >= 0 && !sortIsKey)
                    values.set(sortField, 0);
                writeSums(values, totals.data());
                return;
            }
            for (int k = 0; k < keyFields.size(); ++k)
                if (keyFields[k] >= 0)
                    values.set(keyFields[k], k < nk ? rows.key(size_t(index), size_t(k)) : QVariant());
            if (sortField >= 0 && !sortIsKey)
                values.set(sortField, 1);
            writeSums(values, rows.sums(size_t(index)));
        },
        order);
    return true;
}

// Numbers the data rows by valueField, largest first, and leaves the set sorted by place. It needs
// the fields Sort and IsMC and does nothing without them.
void ReportEngine::rank(RecordSet& set, const QString& valueField)
{
    const int sortField = set.fieldIndex(QStringLiteral("Sort"));
    const int rankField = set.fieldIndex(QStringLiteral("IsMC"));
    if (sortField < 0 || rankField < 0)
        return;
    // Ascending, so the totals row (0) comes first and the largest value stands at the bottom.
    // Counting from there, 5, 12 and 20 get the places 3, 2 and 1. Equal values get different
    // places.
    set.sort({SortKey{QStringLiteral("Sort"), true}, SortKey{valueField, true}});
    {
        RecordSet::Batch batch(set);
        int place = 1;
        for (int row = set.rowCount() - 1; row >= 0; --row) {
            // The totals row gets no place and uses up no number.
            if (set.row(row).value(QStringLiteral("Sort")).toInt() != 1)
                continue;
            set.setValue(row, rankField, place++);
        }
        set.acceptChanges();
    }
    set.sort({SortKey{QStringLiteral("IsMC"), true}});
    set.first();
}

} // namespace lc::reports
