#pragma once

#include "reports/ReportDefinition.h"

#include "core/Decimal.h"
#include "core/db/Database.h"

#include <QHash>
#include <QSet>

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace lc {
class RecordSet;
struct LoginState;
}

namespace lc::reports {

// A report's figures as the engine computes them, before they reach a
// record set: one row per group (or per listed line), values by column: the
// key columns in definition order, one sum per decimal column of the
// definition (Decimal() when none) and whether that column has a value at
// all. They are held in three flat arrays, so a result of 100,000 rows asks
// the heap for no block of its own per row.
class ResultRows {
public:
    ResultRows(size_t keyCount, size_t sumCount) : m_keyCount(keyCount), m_sumCount(sumCount) {}

    size_t size() const { return m_count; }
    size_t keyCount() const { return m_keyCount; }
    void reserve(size_t rows);
    // Appends a row of `keyCount` keys taken from `keys` (moved), its sums
    // zero and none present.
    void append(QVariant* keys);
    void removeLast();
    const QVariant& key(size_t row, size_t k) const { return m_keys[row * m_keyCount + k]; }
    Decimal* sums(size_t row) { return m_sums.data() + row * m_sumCount; }
    const Decimal* sums(size_t row) const { return m_sums.data() + row * m_sumCount; }
    bool present(size_t row, size_t column) const { return m_present[row * m_sumCount + column] != 0; }
    void setPresent(size_t row, size_t column, bool present = true) { m_present[row * m_sumCount + column] = present; }
    // Keeps the rows `keep(row)` accepts, in their order.
    void keepOnly(const std::function<bool(size_t row)>& keep);

private:
    size_t m_keyCount;
    size_t m_sumCount;
    size_t m_count = 0;
    std::vector<QVariant> m_keys;
    std::vector<Decimal> m_sums;
    std::vector<char> m_present;
};

// Runs report definitions, GUI-free. Every figure is aggregated in SQL (one
// grouped statement per source, values bound, expressions only from the
// definition); the engine merges the sources by key, computes formulas and
// ratios, blanks zeros and adds the totals row. Cost columns are neither
// filled nor shown for an operator without SEE_CB.
class ReportEngine {
public:
    ReportEngine(db::Database& db, const LoginState& state);

    // Gives `set` the definition's fields (runtime fields, empty, open). The
    // grouping's titles are applied when a grouping is named.
    void prepareResult(const ReportDefinition& def, RecordSet& set, const QString& grouping = {}) const;
    // The code and name titles of a grouping choice: for a date grouping the
    // code column takes the choice as title and the name column is hidden;
    // otherwise choice + "编码" and choice + "名称".
    static void applyGroupingTitles(const ReportDefinition& def, RecordSet& set, const QString& grouping);

    // The statement of one source with its bound values. Throws db::DbError
    // for an expression that is no plain (qualified) column.
    SqlFilter sourceStatement(const ReportDefinition& def, const ReportSource& source,
                              const ReportFilters& filters) const;

    // Computes the rows (no totals row): merged, formulas and ratios done.
    ResultRows compute(const ReportDefinition& def, const ReportFilters& filters);
    // compute() written into `set` (emptied first), zeros blanked, the totals
    // row appended and the rows sorted by the key (totals first unless the
    // label went into the key column). Returns false with the message
    // "请选择汇总方式！" in `error` when a grouping is needed but not chosen.
    bool run(const ReportDefinition& def, const ReportFilters& filters, RecordSet& set, QString* error = nullptr);

    // The decimal columns of a definition, in order (the index into sums).
    static QStringList decimalColumns(const ReportDefinition& def);
    // Whether the user may see the column (cost columns need SEE_CB).
    bool shows(const ReportColumn& column) const;

    // Ranking: gives each data row (field Sort = 1) its place by `valueField`
    // (largest first, ties in their present order) in the integer field
    // IsMC and sorts the set by it; the totals row keeps no place.
    static void rank(RecordSet& set, const QString& valueField);

    // Adds half a unit of the second decimal and truncates toward zero
    // (-33.333 -> -33.32), as report percentages are rounded.
    static Decimal reportRound(const Decimal& value, int places = 2);

private:
    // Grouped reports on fixed keys that read the goods (S.) run one
    // statement per source: its lines summed by goods code (and the keys that
    // are no goods column), the goods joined afterwards for the shown goods
    // columns; the rows are then merged by key as always.
    // Grouping a million lines by every goods column costs several times
    // more, and the goods code decides every goods column, so the rows are
    // the same.
    static bool sumsByGoodsCode(const ReportDefinition& def);
    QList<std::pair<const ReportSource*, SqlFilter>> goodsCodeStatements(const ReportDefinition& def,
                                                                         const ReportFilters& filters) const;
    // A source's statement from its select list on: tables, joins, filters,
    // order or grouping (by `groupBy`).
    SqlFilter sourceQuery(const ReportDefinition& def, const ReportSource& source, const ReportFilters& filters,
                          const Grouping* grouping, const QStringList& select, const QStringList& groupBy) const;
    // The key expressions of a source ("" for a fixed text).
    QStringList keyExpressions(const ReportDefinition& def, const ReportSource& source, const ReportFilters& filters,
                               const Grouping** grouping) const;
    // A key or grouping expression of its kind (a date's text, an hour).
    QString kindExpression(GroupKind kind, const QString& expr) const;
    // Whether a computed row passes the definition's row conditions.
    static bool keeps(const ReportDefinition& def, const QStringList& decimals, const ReportFilters& filters,
                      const ResultRows& rows, size_t row);
    // The commission-band rate of each row.
    void applyBands(const ReportDefinition& def, const QStringList& decimals, ResultRows& rows) const;
    static const QList<KeyColumn>& sourceKeys(const ReportDefinition& def, const ReportSource& source);
    // The warehouse restriction on `column`: a chosen code (with its
    // sub-warehouses unless the definition says otherwise) and the rights.
    SqlFilter warehouseFilter(const ReportDefinition& def, const QString& column, const ReportFilters& filters) const;
    // The upper-case column names of a table, read once per engine.
    const QSet<QString>& tableColumns(const QString& table) const;
    // Whether a Z. or M. expression names a column the source's tables lack.
    bool lacks(const ReportSource& source, const QString& expr) const;
    // Whether the source can have rows under the condition: a condition on a
    // column its bills lack (the sales type of a repair bill) leaves it out.
    bool applies(const ReportSource& source, const ReportFilters& filters) const;
    // The definition's stock column filled for the rows there are.
    void addStock(const ReportDefinition& def, const ReportFilters& filters, const QHash<QString, size_t>& byKey,
                  ResultRows& rows) const;
    db::Database& m_db;
    const LoginState& m_state;
    mutable QHash<QString, QSet<QString>> m_columns;
    // The rows of the last result: the next run's merge reserves as many.
    size_t m_lastRows = 0;
};

} // namespace lc::reports
