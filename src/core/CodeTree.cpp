#include "core/CodeTree.h"

#include "core/db/DbError.h"
#include "core/db/Dialect.h"

#include <algorithm>
#include <stdexcept>

namespace lc {

namespace {

const QString InUse = QStringLiteral("T");

QList<CategoryRow> readCategoryRows(db::Query q)
{
    QList<CategoryRow> rows;
    const bool hasParent = q.record().indexOf(QStringLiteral("FL")) >= 0;
    const bool hasFlag = q.record().indexOf(QStringLiteral("QY_FLAG")) >= 0;
    while (q.next()) {
        CategoryRow r;
        r.code = q.text(QStringLiteral("BM"));
        r.name = q.text(QStringLiteral("MC"));
        r.parent = hasParent ? q.text(QStringLiteral("FL")) : TopLevelParent;
        r.inUse = !hasFlag || q.text(QStringLiteral("QY_FLAG")) == InUse;
        rows << r;
    }
    return rows;
}

QString inUseLine(int mode, db::Params& params)
{
    if (mode <= 0)
        return {};
    params << InUse;
    return QStringLiteral(" and QY_FLAG=?");
}

// Runs read; when it finds nothing, writes the first category and reads
// again. A failed write (another station was quicker) is only an error when
// the table is still empty afterwards.
template <typename Read>
QList<CategoryRow> withFirstCategory(db::Database& db, const QString& table, const db::Values& first, Read read)
{
    QList<CategoryRow> rows = read();
    if (!rows.isEmpty())
        return rows;
    try {
        db.insertRow(table, first);
    } catch (const db::DbError&) {
        rows = read();
        if (rows.isEmpty())
            throw;
        return rows;
    }
    return read();
}

TreeNodeItem uncategorisedItem(const QVariant& lb)
{
    const QString text = lb.isNull() ? QString() : lb.toString();
    QString datum = text;
    if (text.isEmpty())
        datum = TreeDatum::NoCategory;
    else if (text == QStringLiteral("%"))
        datum = TreeDatum::PercentCategory;
    return {datum + QStringLiteral(".请归类"), datum};
}

QList<TreeNodeItem> uncategorisedFrom(db::Query q)
{
    QList<TreeNodeItem> items;
    while (q.next()) {
        const TreeNodeItem item = uncategorisedItem(q.value(0));
        if (!items.contains(item)) // null and empty fold together
            items << item;
    }
    return items;
}

} // namespace

QString categoryCaption(const QString& code, const QString& name) { return code + u'.' + name; }

QString rootDatum(int mode) { return mode > 0 ? TreeDatum::InUseRoot : TreeDatum::AllRoot; }

QList<CategoryRow> loadTopCategories(db::Database& db, const QString& table, int mode)
{
    const QString t = db::Dialect::checkedIdentifier(table);
    auto read = [&] {
        db::Params params;
        QString sql;
        if (mode == 3) {
            sql = QStringLiteral("select BM,MC,QY_FLAG from %1 where QY_FLAG=?").arg(t);
            params << InUse;
        } else {
            sql = QStringLiteral("select BM,MC,FL,QY_FLAG from %1 where FL=?").arg(t);
            params << TopLevelParent;
            sql += inUseLine(mode, params);
        }
        return readCategoryRows(db.query(sql + QStringLiteral(" order by BM"), params));
    };
    db::Values first{{QStringLiteral("BM"), QStringLiteral("01")},
                     {QStringLiteral("MC"), FirstCategoryName},
                     {QStringLiteral("QY_FLAG"), InUse}};
    if (mode != 3)
        first.append({QStringLiteral("FL"), TopLevelParent});
    return withFirstCategory(db, t, first, read);
}

QList<CategoryRow> loadChildCategories(db::Database& db, const QString& table, const QString& parentCode,
                                       int mode)
{
    db::Params params{parentCode};
    QString sql =
        QStringLiteral("select BM,MC,FL,QY_FLAG from %1 where FL=?").arg(db::Dialect::checkedIdentifier(table));
    sql += inUseLine(mode, params);
    return readCategoryRows(db.query(sql + QStringLiteral(" order by BM"), params));
}

QList<CategoryRow> loadTopPartnerCategories(db::Database& db, int partnerKind, int mode)
{
    auto read = [&] {
        db::Params params{partnerKind, TopLevelParent};
        QString sql = QStringLiteral("select BM,MC,LX,FL,QY_FLAG from BM_DWLB where LX=? and FL=?");
        sql += inUseLine(mode, params);
        return readCategoryRows(db.query(sql + QStringLiteral(" order by BM"), params));
    };
    db::Values first;
    first.append(qMakePair(QStringLiteral("BM"), QVariant(QString::number(partnerKind) + QStringLiteral("01"))));
    first.append({QStringLiteral("MC"), FirstCategoryName});
    first.append(qMakePair(QStringLiteral("LX"), QVariant(partnerKind)));
    first.append({QStringLiteral("FL"), TopLevelParent});
    first.append({QStringLiteral("QY_FLAG"), InUse});
    return withFirstCategory(db, QStringLiteral("BM_DWLB"), first, read);
}

QList<CategoryRow> loadChildPartnerCategories(db::Database& db, int partnerKind, const QString& parentCode,
                                              int mode)
{
    db::Params params{partnerKind, parentCode};
    QString sql = QStringLiteral("select BM,MC,FL,QY_FLAG from BM_DWLB where LX=? and FL=?");
    sql += inUseLine(mode, params);
    return readCategoryRows(db.query(sql + QStringLiteral(" order by BM"), params));
}

QList<TreeNodeItem> uncategorisedNodes(db::Database& db, const QString& table)
{
    if (table.compare(QStringLiteral("BM_SPLB"), Qt::CaseInsensitive) != 0)
        return {};
    // The distinct categories of the goods are walked through the index on
    // LB, one look-up per category in use (each the least above the last),
    // rather than by reading every goods row; a null category is one more
    // look-up.
    return uncategorisedFrom(db.query(QStringLiteral(
        "with recursive C(LB) as (select min(LB) from BM_SP union all"
        " select (select min(S.LB) from BM_SP S where S.LB>C.LB) from C where C.LB is not null)"
        " select LB from C where LB is not null and LB not in (select BM from BM_SPLB)"
        " union all select null where exists (select 1 from BM_SP where LB is null) order by 1")));
}

QList<TreeNodeItem> uncategorisedPartnerNodes(db::Database& db, int partnerKind)
{
    // As the goods' above, through the index on (DWLX, LB): the categories
    // in use by partners of the kind, one look-up each, rather than every
    // partner row of the kind read.
    return uncategorisedFrom(db.query(
        QStringLiteral("with recursive C(LB) as (select min(LB) from BM_WLDW where DWLX=? union all"
                       " select (select min(W.LB) from BM_WLDW W where W.DWLX=? and W.LB>C.LB) from C"
                       " where C.LB is not null)"
                       " select LB from C where LB is not null and LB not in (select BM from BM_DWLB where LX=?)"
                       " union all select null where exists (select 1 from BM_WLDW where DWLX=? and LB is null)"
                       " order by 1"),
        {partnerKind, partnerKind, partnerKind, partnerKind}));
}

QList<TreeNodeItem> commandNodes()
{
    return {{QStringLiteral("新增类别"), TreeDatum::AddNewCode},
            {QStringLiteral("刷新列表"), TreeDatum::RefreshTreeView}};
}

SqlCondition categoryCondition(const db::Dialect& dialect, const QString& column, const QString& datum)
{
    Q_UNUSED(dialect);
    // "LB" or "alias.LB"
    QStringList parts = column.split(u'.');
    if (parts.size() > 2)
        parts = QStringList{column};
    for (QString& part : parts)
        part = db::Dialect::checkedIdentifier(part);
    const QString col = parts.join(u'.');
    SqlCondition c;
    if (datum.isEmpty() || datum == TreeDatum::InUseRoot || datum == TreeDatum::AllRoot ||
        datum == TreeDatum::AddNewCode || datum == TreeDatum::RefreshTreeView)
        return c;
    if (datum == TreeDatum::NoCategory) {
        c.text = QStringLiteral("(%1 is null or %1='')").arg(col);
    } else if (datum == TreeDatum::PercentCategory) {
        c.text = col + QStringLiteral("=?");
        c.params << QStringLiteral("%");
    } else {
        // Codes compare exactly (case matters), so a plain like.
        c.text = col + QStringLiteral(" like ? escape '\\'");
        c.params << db::Dialect::likePattern(datum, db::LikeMatch::StartsWith);
    }
    return c;
}

// --- CodeTree ---------------------------------------------------------------

CodeTree::CodeTree(const QList<CategoryRow>& rows)
{
    QList<CategoryRow> sorted = rows;
    std::sort(sorted.begin(), sorted.end(),
              [](const CategoryRow& a, const CategoryRow& b) { return a.code < b.code; });
    for (const CategoryRow& r : sorted) {
        if (r.code.isEmpty() || m_index.contains(r.code))
            continue;
        m_index.insert(r.code, m_rows.size());
        m_rows << r;
    }
    for (const CategoryRow& r : m_rows) {
        if (r.parent != r.code && m_index.contains(r.parent))
            m_children[r.parent] << r.code;
        else
            m_top << r.code;
    }
}

CodeTree CodeTree::load(db::Database& db, const QString& table)
{
    return CodeTree(readCategoryRows(db.query(
        QStringLiteral("select BM,MC,FL,QY_FLAG from %1 order by BM").arg(db::Dialect::checkedIdentifier(table)))));
}

const CategoryRow& CodeTree::row(const QString& code) const
{
    const auto it = m_index.constFind(code);
    if (it == m_index.cend())
        throw std::out_of_range("unknown category code");
    return m_rows.at(*it);
}

QStringList CodeTree::path(const QString& code) const
{
    QStringList out;
    QString c = code;
    while (contains(c) && !out.contains(c)) { // a cycle in FL stops here
        out.prepend(c);
        c = row(c).parent;
    }
    return out;
}

QString CodeTree::pathCaption(const QString& code) const
{
    QStringList parts;
    for (const QString& c : path(code))
        parts << categoryCaption(c, row(c).name);
    return parts.join(u'/');
}

QStringList CodeTree::withDescendants(const QString& code) const
{
    QStringList out;
    if (!contains(code))
        return out;
    QList<QString> stack{code};
    while (!stack.isEmpty()) {
        const QString c = stack.takeLast();
        if (out.contains(c))
            continue;
        out << c;
        const QStringList kids = childCodes(c);
        for (auto it = kids.crbegin(); it != kids.crend(); ++it)
            stack << *it;
    }
    return out;
}

QStringList CodeTree::matchingPrefix(const QString& prefix) const
{
    QStringList out;
    for (const CategoryRow& r : m_rows)
        if (r.code.startsWith(prefix))
            out << r.code;
    return out;
}

// --- CheckTree --------------------------------------------------------------

const CheckTree::Node& CheckTree::at(int node) const
{
    if (node < 0 || node >= m_nodes.size())
        throw std::out_of_range("no such tree node");
    return m_nodes[node];
}

int CheckTree::addNode(int parent, const QString& code, const QString& caption)
{
    if (parent != NoParent)
        at(parent);
    const int id = int(m_nodes.size());
    m_nodes.append(Node{code, caption, parent, {}, false});
    if (parent != NoParent)
        m_nodes[parent].children << id;
    return id;
}

int CheckTree::find(const QString& code) const
{
    for (int i = 0; i < m_nodes.size(); ++i)
        if (m_nodes[i].code == code)
            return i;
    return -1;
}

bool CheckTree::isPartlyChecked(int node) const
{
    if (!isChecked(node))
        return false;
    for (int c : children(node))
        if (!isChecked(c) || isPartlyChecked(c))
            return true;
    return false;
}

void CheckTree::setChecked(int node, bool checked)
{
    at(node);
    m_nodes[node].checked = checked;
}

void CheckTree::setSubtree(int node, bool checked)
{
    for (int c : m_nodes[node].children) {
        m_nodes[c].checked = checked;
        setSubtree(c, checked);
    }
}

void CheckTree::click(int node, bool checked)
{
    setChecked(node, checked);
    const int p = parent(node);
    if (p != NoParent) {
        if (checked) {
            m_nodes[p].checked = true;
        } else {
            const bool anyChecked = std::any_of(m_nodes[p].children.cbegin(), m_nodes[p].children.cend(),
                                                [this](int c) { return m_nodes[c].checked; });
            if (!anyChecked)
                m_nodes[p].checked = false;
        }
    }
    setSubtree(node, checked);
}

QStringList CheckTree::checkedCodes() const
{
    QStringList out;
    for (const Node& n : m_nodes)
        if (n.checked)
            out << n.code;
    return out;
}

void CheckTree::setCheckedCodes(const QStringList& codes)
{
    for (Node& n : m_nodes)
        n.checked = codes.contains(n.code);
}

} // namespace lc
