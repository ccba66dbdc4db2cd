/*
 * Reads category rows, turns a tree node's datum into a list condition, and models the categories
 * as a code tree and as a check-box tree. CodeTree sorts and indexes its rows once in the
 * constructor, and its queries then walk that index by parent code. CheckTree addresses nodes by
 * their position in one list, to which nodes are only appended, so an id stays valid as the tree
 * grows. Parents have to be added before their children.
 */
#include "core/CodeTree.h"

#include "core/db/DbError.h"
#include "core/db/Dialect.h"

#include <algorithm>
#include <stdexcept>

namespace lc {

namespace {
// Compared exactly: any other QY_FLAG text, an empty one included, reads as not in use.
const QString InUse = QStringLiteral("T");
} // namespace

QList<CategoryRow> readCategoryRows(db::Query q)
{
    QList<CategoryRow> rows;
    // Looked up once before the loop, since the columns are the same for every row; this lets one
    // reader serve queries with and without FL and QY_FLAG.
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

QString categoryCaption(const QString& code, const QString& name) { return code + u'.' + name; }

QString rootDatum(int mode) { return mode > 0 ? TreeDatum::InUseRoot : TreeDatum::AllRoot; }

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
    // A name with more than one dot goes to the identifier check in one piece, dots included,
    // instead of part by part.
    if (parts.size() > 2)
        parts = QStringList{column};
    // The column name becomes part of the SQL text and cannot be bound as a parameter, so each
    // part passes the identifier check first.
    for (QString& part : parts)
        part = db::Dialect::checkedIdentifier(part);
    const QString col = parts.join(u'.');
    SqlCondition c;
    // Here "%" is the root of a tree and gives no condition; a category column that really holds
    // "%" is reached through "@@" below.
    if (datum.isEmpty() || datum == TreeDatum::InUseRoot || datum == TreeDatum::AllRoot ||
        datum == TreeDatum::AddNewCode || datum == TreeDatum::RefreshTreeView)
        return c;
    if (datum == TreeDatum::NoCategory) {
        // One arg call fills both markers: "p.LB" gives "(p.LB is null or p.LB='')".
        c.text = QStringLiteral("(%1 is null or %1='')").arg(col);
    } else if (datum == TreeDatum::PercentCategory) {
        c.text = col + QStringLiteral("=?");
        c.params << QStringLiteral("%");
    } else {
        // Codes compare exactly (case matters), so a plain like.
        c.text = col + QStringLiteral(" like ? escape '\\'");
        // Selects by code prefix and not by FL: "01" also takes "0101" and "010102". The escape
        // character named in the clause has to be the one likePattern writes.
        c.params << db::Dialect::likePattern(datum, db::LikeMatch::StartsWith);
    }
    return c;
}

// --- CodeTree ---------------------------------------------------------------

CodeTree::CodeTree(const QList<CategoryRow>& rows)
{
    // Sorted here whatever order the rows arrive in, because topCodes, childCodes and
    // matchingPrefix take their order from m_rows.
    QList<CategoryRow> sorted = rows;
    std::sort(sorted.begin(), sorted.end(),
              [](const CategoryRow& a, const CategoryRow& b) { return a.code < b.code; });
    for (const CategoryRow& r : sorted) {
        // Keeps one row per code and drops rows without a code, so the index always points to a
        // single row.
        if (r.code.isEmpty() || m_index.contains(r.code))
            continue;
        m_index.insert(r.code, m_rows.size());
        m_rows << r;
    }
    // Needs the complete index, hence a second pass: a parent's code may sort after its child's. A
    // row that names itself as parent goes to the top instead of becoming its own child.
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
    // Climbs from "0101" to "01" and ends at "*", as long as no row has that code. An unknown code
    // gives an empty list.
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
        // Stops a cycle in FL from looping forever.
        if (out.contains(c))
            continue;
        out << c;
        const QStringList kids = childCodes(c);
        // Pushed in reverse because the stack gives back the last one first: for 0101 and 0102,
        // 0101 and everything below it come out before 0102.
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
    // Called for its range check alone, so a bad parent throws before anything is appended. As a
    // parent's id is always lower than its child's, the tree has no cycles and the recursive walks
    // end.
    if (parent != NoParent)
        at(parent);
    const int id = int(m_nodes.size());
    m_nodes.append(Node{code, caption, parent, {}, false});
    if (parent != NoParent)
        m_nodes[parent].children << id;
    return id;
}

// With a repeated code the node added first is returned.
int CheckTree::find(const QString& code) const
{
    for (int i = 0; i < m_nodes.size(); ++i)
        if (m_nodes[i].code == code)
            return i;
    return -1;
}

// An unchecked node is never partly checked, even with checked descendants. The recursion finds
// gaps at any depth: a checked child with an unchecked child of its own is enough.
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
    // Throws for a bad id, which the plain index below would not do.
    at(node);
    m_nodes[node].checked = checked;
}

// Changes the descendants only; the node itself is set by the caller.
void CheckTree::setSubtree(int node, bool checked)
{
    for (int c : m_nodes[node].children) {
        m_nodes[c].checked = checked;
        setSubtree(c, checked);
    }
}

void CheckTree::click(int node, bool checked)
{
    // Has to come first: the sibling test below must see the new state. With A and B checked under
    // P, unchecking A leaves P checked because of B; unchecking B then clears P.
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

// Replaces the whole state: nodes not listed become unchecked, codes without a node are ignored,
// and nothing spreads to parents or children as it does in click.
void CheckTree::setCheckedCodes(const QStringList& codes)
{
    for (Node& n : m_nodes)
        n.checked = codes.contains(n.code);
}

} // namespace lc
