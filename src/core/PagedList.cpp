/*
 * Builds and runs the select statements of a master-data list, either one page at a time or in
 * key-ordered steps, and works out the page numbers and pager state that go with them. PageState
 * ties the parts together: the counting code fills it, movedPage and pagerView read it, and
 * pageSql takes the page from it. Table, key and field names enter the SQL text through
 * checkedIdentifier, while values travel as params in placeholder order. The search bar half
 * produces SqlCondition values that fit PagedQuery::where.
 */
#include "core/PagedList.h"

#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/db/DbError.h"
#include "core/db/Dialect.h"
#include "platform/IniFile.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace lc {

// The brackets matter because filterFor joins its terms with "or": without them, "a or b" combined
// with "c" would bind as a or (b and c). The params are joined in the same order as the texts, so
// each value still meets its own placeholder.
SqlCondition SqlCondition::operator&&(const SqlCondition& other) const
{
    if (isEmpty())
        return other;
    if (other.isEmpty())
        return *this;
    SqlCondition c;
    c.text = QStringLiteral("(%1) and (%2)").arg(text, other.text);
    c.params = params + other.params;
    return c;
}

// With forced paging and a limit of 100, a stored 0 or 500 gives 100, while 50 stays 50. A
// negative size becomes 0 first, so it is capped like a list without paging.
int effectivePageSize(int stored, bool forcePaging, int limit)
{
    int size = std::max(stored, 0);
    if (forcePaging && limit > 0 && (size == 0 || size > limit))
        size = limit;
    return size;
}

int loadPageSize(const IniFile& defaultIni, const QString& windowName, const LoginState& login,
                 PagedListKind kind, int defaultSize)
{
    const int stored = defaultIni.readInteger(windowName, QStringLiteral("PageSize"), defaultSize);
    // The kinds count from 1, so GoodsInput reads entry 0. The unsigned cast turns a negative
    // result into a huge index, which the range check rejects along with kinds beyond the end of
    // pageSizes; the limit is then 0 and nothing is capped.
    const auto index = size_t(int(kind) - 1);
    const int limit = index < login.pageSizes.size() ? login.pageSizes[index] : 0;
    return effectivePageSize(stored, login.forcePaging, limit);
}

void savePageSize(IniFile& defaultIni, const QString& windowName, int pageSize)
{
    defaultIni.writeInteger(windowName, QStringLiteral("PageSize"), std::max(pageSize, 0));
}

int pageCountFor(qint64 records, int pageSize)
{
    if (pageSize <= 0 || records <= 0)
        return 0;
    // Adding pageSize - 1 before the integer division rounds up: at 200 a page, 400 records give
    // 599 / 200 = 2 and 401 give 600 / 200 = 3.
    return int((records + pageSize - 1) / pageSize);
}

int movedPage(const PageState& state, PageMove move)
{
    // openPagedRecordSetCountingApart leaves pageCount at 0 while it waits, so the clamp below
    // would send Next back to page 1. Next and Last are therefore settled here; First and Prior
    // need no total and go on to the switch.
    if (state.countPending) {
        if (move == PageMove::Next && state.pageFull)
            return state.pageNo + 1;
        if (move == PageMove::Next || move == PageMove::Last)
            return std::max(state.pageNo, 1);
    }
    // At least 1, so that std::clamp never gets an upper bound below its lower one and an empty
    // list stays on page 1.
    const int last = std::max(state.pageCount, 1);
    switch (move) {
    case PageMove::First: return 1;
    case PageMove::Prior: return std::max(state.pageNo - 1, 1);
    case PageMove::Next: return std::clamp(state.pageNo + 1, 1, last);
    case PageMove::Last: return last;
    }
    return 1;
}

PagerView pagerView(const PageState& s)
{
    PagerView v;
    if (s.pageSize <= 0)
        return v;
    v.labelVisible = true;
    if (s.countPending) {
        v.labelText = QStringLiteral("第%1页 共?页 记录总数：?").arg(s.pageNo);
        v.firstEnabled = v.priorEnabled = s.pageNo > 1;
        v.nextEnabled = s.pageFull;
        return v;
    }
    v.labelText = QStringLiteral("第%1页 共%2页 记录总数：%3").arg(s.pageNo).arg(s.pageCount).arg(s.recordCount);
    // With one page or none the buttons keep their default, disabled, whatever pageNo says.
    if (s.pageCount <= 1)
        return v;
    v.firstEnabled = v.priorEnabled = s.pageNo > 1;
    v.nextEnabled = v.lastEnabled = s.pageNo < s.pageCount;
    return v;
}

namespace {

QString fieldList(const QStringList& fields)
{
    if (fields.isEmpty() || fields == QStringList{QStringLiteral("*")})
        return QStringLiteral("*");
    // Names cannot be bound as parameters, so each one is checked before it becomes part of the
    // statement. A "*" is let through above only when it is the sole entry.
    QStringList checked;
    for (const QString& f : fields)
        checked << db::Dialect::checkedIdentifier(f);
    return checked.join(u',');
}

QString whereLine(const SqlCondition& c)
{
    return c.isEmpty() ? QString() : QStringLiteral(" where ") + c.text;
}

std::function<void(const QString&)>& statementObserver()
{
    // A function-local static is built on first use, so the observer can be set without depending
    // on the order in which globals are initialised.
    static std::function<void(const QString&)> observer;
    return observer;
}

void observe(const QString& sql)
{
    // Calling an empty std::function throws std::bad_function_call, so an unset observer must be
    // skipped.
    if (statementObserver())
        statementObserver()(sql);
}

// Statements of a list read in steps: the first rows, and those after a key.
QString stepSql(const db::Dialect& dialect, const PagedQuery& q, bool afterKey)
{
    SqlCondition where = q.where;
    // The key test is added last, which puts its placeholder after those of q.where. Its params
    // stay empty because only the text is used here; the caller must append the last key after the
    // condition's own values.
    if (afterKey)
        where = where && SqlCondition{db::Dialect::checkedIdentifier(q.keyField) + QStringLiteral(">?"), {}};
    return QStringLiteral("select %1 from %2").arg(fieldList(q.fields), db::Dialect::checkedIdentifier(q.table))
        + whereLine(where) + QStringLiteral(" order by ") + db::Dialect::checkedIdentifier(q.keyField)
        + dialect.limit(LazyListStep);
}

} // namespace

void setPagedStatementObserver(std::function<void(const QString&)> observer)
{
    statementObserver() = std::move(observer);
}

QString pageSql(const db::Dialect& dialect, const PagedQuery& q, const PageState& state)
{
    const QString table = db::Dialect::checkedIdentifier(q.table);
    const QString key = db::Dialect::checkedIdentifier(q.keyField);
    QString sql = QStringLiteral("select %1 from %2").arg(fieldList(q.fields), table) + whereLine(q.where) +
                  QStringLiteral(" order by ") + key;
    if (state.pageSize > 0) {
        // Page 3 at 200 rows skips 400. The product is taken in 64 bits so that a large page
        // number is caught by the check below instead of overflowing int.
        const qint64 offset = qint64(state.pageSize) * (std::max(state.pageNo, 1) - 1);
        if (offset > std::numeric_limits<int>::max())
            throw db::DbError(QStringLiteral("页码超出范围：%1").arg(state.pageNo));
        sql += dialect.limit(state.pageSize, int(offset));
    }
    return sql;
}

namespace {

QString countSql(const PagedQuery& q)
{
    return QStringLiteral("select count(*) from ") + db::Dialect::checkedIdentifier(q.table) + whereLine(q.where);
}

// The records and pages of the state's page from the list's count; both 0
// when the page lies beyond the last record.
void setCounts(PageState& state, qint64 count)
{
    // At 200 a page, page 3 has offset 400: a count of 400 leaves it empty and gives 0 and 0,
    // while 401 gives 401 records and 3 pages.
    const qint64 offset = qint64(state.pageSize) * (std::max(state.pageNo, 1) - 1);
    state.recordCount = count <= offset ? 0 : count;
    state.pageCount = count <= offset ? 0 : pageCountFor(count, state.pageSize);
    state.countPending = false;
    state.pageFull = false;
}

void countPages(db::Database& db, const PagedQuery& q, PageState& state)
{
    const QString sql = countSql(q);
    observe(sql);
    setCounts(state, db.scalar(sql, q.where.params).toLongLong());
}

} // namespace

db::Query openPagedQuery(db::Database& db, const PagedQuery& q, PageState& state)
{
    // The page is decided from the count taken first, as queries run
    // forward-only and cannot be peeked at.
    const QString table = db::Dialect::checkedIdentifier(q.table);
    if (state.pageSize > 0) {
        countPages(db, q, state);
    } else {
        // Without paging no count is taken; one row is enough to tell whether the list is empty.
        // An invalid scalar means no row came back, and only then are the totals reset.
        const QString probe = QStringLiteral("select 1 from ") + table + whereLine(q.where) + db.dialect().limit(1);
        observe(probe);
        const bool any = db.scalar(probe, q.where.params).isValid();
        if (!any) {
            state.pageCount = 0;
            state.recordCount = 0;
        }
    }
    const QString sql = pageSql(db.dialect(), q, state);
    observe(sql);
    return db.query(sql, q.where.params);
}

void openPagedRecordSet(RecordSet& set, db::Database& db, const PagedQuery& q, PageState& state)
{
    if (state.pageSize > 0) {
        // The count decides the page; the page itself is the only other statement.
        countPages(db, q, state);
        const QString sql = pageSql(db.dialect(), q, state);
        observe(sql);
        set.open(db, sql, q.where.params);
        return;
    }
    state.countPending = false;
    const QString first = stepSql(db.dialect(), q, false);
    observe(first);
    set.open(db, first, q.where.params);
    if (set.rowCount() == 0) {
        state.pageCount = 0;
        state.recordCount = 0;
    }
    // Later steps continue from the key of the last row read, so keyField must be among the
    // selected fields. This is tested even when the first step already holds the whole list.
    const int key = set.fieldIndex(q.keyField);
    if (key < 0)
        throw db::DbError(QStringLiteral("列表中没有关键字段[%1]！").arg(q.keyField));
    // Fewer rows than a step means the list has ended, so no fetcher is needed.
    if (set.rowCount() < LazyListStep)
        return;
    struct Reading {
        PagedQuery query;
        QVariant lastKey;
    };
    // The fetcher outlives this call, so it owns a copy of the query. The shared pointer lets
    // lastKey advance from step to step, also across copies of the std::function.
    auto reading = std::make_shared<Reading>(Reading{q, set.lastRead().value(key)});
    set.setFetcher([reading, key](RecordSet& rs) {
        db::Database* conn = rs.database();
        if (!conn)
            return false;
        const QString sql = stepSql(conn->dialect(), reading->query, true);
        observe(sql);
        // The last key is bound after the condition's values, matching the placeholder order of
        // stepSql. As the test is ">", keys should be unique: rows sharing the last key of a step
        // would not be read by the next one.
        db::Query next = conn->query(sql, reading->query.where.params + db::Params{reading->lastKey});
        const int n = rs.appendFetched(next);
        if (n > 0)
            reading->lastKey = rs.lastRead().value(key);
        // Only a full step can have more behind it. 1200 rows come as 500, 500 and 200; exactly
        // 1000 rows need a third, empty read to find the end.
        return n == LazyListStep;
    });
}

std::unique_ptr<db::ApartRead> openPagedRecordSetCountingApart(RecordSet& set, db::Database& db, const PagedQuery& q,
                                                              PageState& state, PagesCounted counted)
{
    if (state.pageSize <= 0 || state.pageNo != 1 || !db.readsApart()) {
        openPagedRecordSet(set, db, q, state);
        return nullptr;
    }
    // Page 1 is the same whatever the count (the count only moves a page
    // beyond the last one back): the count is sent first and page 1 read
    // meanwhile. A page 1 that is not full is the whole list, counted here;
    // its count is dropped unheard.
    PageState waiting = state;
    // pageFull is set ahead of the read: this state is handed out only if page 1 turns out full.
    // The callback holds its own copy, so it does not depend on the caller's PageState still
    // existing.
    waiting.countPending = true;
    waiting.pageFull = true;
    waiting.recordCount = 0;
    waiting.pageCount = 0;
    const QString count = countSql(q);
    observe(count);
    std::unique_ptr<db::ApartRead> pending = db.scalarApart(
        count, q.where.params, [waiting, counted = std::move(counted)](const QVariant& value, const db::DbError* error) {
            if (error) {
                counted(waiting, error);
                return;
            }
            PageState done = waiting;
            setCounts(done, value.toLongLong());
            counted(done, nullptr);
        });
    const QString sql = pageSql(db.dialect(), q, state);
    observe(sql);
    set.open(db, sql, q.where.params);
    // Page 1 has offset 0, so a short page gives the total directly: 37 rows at 200 a page are 37
    // records on 1 page. A page of exactly 200 rows proves nothing, as more may follow, and keeps
    // waiting for the count.
    if (set.rowCount() < state.pageSize) {
        pending.reset();
        setCounts(state, set.rowCount());
        return nullptr;
    }
    // The caller's state changes only after the page has opened; if the open throws, it is as it
    // was and the pending count is dropped with its pointer.
    state = waiting;
    return pending;
}

// Search bars ------------------------------------------------------------

namespace {

struct SearchField {
    QString label;
    QString column;
    int onlyMode; // -1 = every mode
};

const QList<SearchField>& partnerFields()
{
    static const QList<SearchField> f{
        {QStringLiteral("编码"), QStringLiteral("BM"), -1},   {QStringLiteral("名称"), QStringLiteral("MC"), -1},
        {QStringLiteral("地址"), QStringLiteral("DZ"), -1},   {QStringLiteral("电话"), QStringLiteral("DH"), -1},
        {QStringLiteral("手机"), QStringLiteral("SJ"), -1},   {QStringLiteral("传真"), QStringLiteral("CZ"), -1},
        {QStringLiteral("简拼"), QStringLiteral("JP"), -1},   {QStringLiteral("卡号"), QStringLiteral("CARD"), 1},
        {QStringLiteral("状态"), QStringLiteral("STATE"), 1}, {QStringLiteral("生日"), QStringLiteral("SR"), 2},
    };
    return f;
}

const QList<SearchField>& goodsFields()
{
    static const QList<SearchField> f{
        {QStringLiteral("编码"), QStringLiteral("BM"), -1},       {QStringLiteral("名称"), QStringLiteral("MC"), -1},
        {QStringLiteral("简拼"), QStringLiteral("JP"), -1},       {QStringLiteral("配置"), QStringLiteral("PZMC"), -1},
        {QStringLiteral("产地"), QStringLiteral("CDMC"), -1},     {QStringLiteral("串号卡号"), QStringLiteral("CHKH"), 1},
        {QStringLiteral("货位编号"), QStringLiteral("HWBH"), -1},
    };
    return f;
}

QStringList labelsFor(const QList<SearchField>& fields, int mode)
{
    // The all-fields entry comes first, followed by the fields of this mode. Partner mode 0 offers
    // seven fields, mode 1 adds the two marked 1, and mode 2 adds the one marked 2.
    QStringList labels{AllFieldsLabel};
    for (const SearchField& f : fields)
        if (f.onlyMode < 0 || f.onlyMode == mode)
            labels << f.label;
    return labels;
}

SqlCondition filterFor(const QList<SearchField>& fields, const db::Dialect& dialect, const QString& label,
                       const QString& text, const QString& alias, int mode)
{
    SqlCondition c;
    if (text.isEmpty())
        return c;
    const QString prefix = alias.isEmpty() ? QString() : db::Dialect::checkedIdentifier(alias) + u'.';
    const QString pattern = db::Dialect::likePattern(text);
    QStringList terms;
    for (const SearchField& f : fields) {
        // The mode narrows only the all-fields search. A field named by its own label is searched
        // in whatever mode, so callers should offer the labels of labelsFor for the same mode.
        const bool wanted = label == AllFieldsLabel ? (f.onlyMode < 0 || f.onlyMode == mode) : label == f.label;
        if (!wanted)
            continue;
        // Each term gets its own copy of the pattern, keeping params in step with the terms. Goods
        // mode 0 with all fields gives six terms and six values; an unknown label gives none, and
        // the empty condition then filters nothing.
        terms << dialect.likeCi(prefix + f.column);
        c.params << pattern;
    }
    c.text = terms.join(QStringLiteral(" or "));
    return c;
}

} // namespace

QStringList partnerSearchLabels(int mode) { return labelsFor(partnerFields(), mode); }
QStringList goodsSearchLabels(int mode) { return labelsFor(goodsFields(), mode); }

SqlCondition partnerFilter(const db::Dialect& dialect, const QString& label, const QString& text,
                           const QString& alias, int mode)
{
    return filterFor(partnerFields(), dialect, label, text, alias, mode);
}

SqlCondition goodsFilter(const db::Dialect& dialect, const QString& label, const QString& text,
                         const QString& alias, int mode)
{
    return filterFor(goodsFields(), dialect, label, text, alias, mode);
}

} // namespace lc
