#pragma once
// Category trees of the code tables (BM code, MC name, FL parent code with
// "*" at the top, QY_FLAG in use): their nodes, the list condition of a node,
// a whole table as a tree and the check-box tree model. A child's code
// begins with its parent's code, so a code prefix selects a category with
// all its sub-categories. Which table a tree lists is its reader's business
// (CategorySource).

#include "core/PagedList.h"
#include "core/db/Database.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace lc {

struct CategoryRow {
    QString code;
    QString name;
    QString parent; // "*" at the top
    bool inUse = true;
};

// The text datum each tree node carries.
namespace TreeDatum {
inline const QString InUseRoot = QStringLiteral("%");  // root of trees of categories in use
inline const QString AllRoot = QStringLiteral("*");    // root of trees of every category
inline const QString AddNewCode = QStringLiteral("AddNewCode");
inline const QString RefreshTreeView = QStringLiteral("RefreshTreeView");
inline const QString NoCategory = QStringLiteral("??");      // LB null (or empty)
inline const QString PercentCategory = QStringLiteral("@@"); // LB = "%"
} // namespace TreeDatum

inline const QString TopLevelParent = QStringLiteral("*");
inline const QString FirstCategoryName = QStringLiteral("第一类");

struct TreeNodeItem {
    QString caption;
    QString datum;
    bool operator==(const TreeNodeItem&) const = default;
};

// "0101.手机"
QString categoryCaption(const QString& code, const QString& name);
// "%" when the tree lists only categories in use (mode > 0), else "*".
QString rootDatum(int mode);

// The rows of a query of a code table's categories (BM, MC, and FL and
// QY_FLAG where the query has them: no FL is a top category, no QY_FLAG in
// use).
QList<CategoryRow> readCategoryRows(db::Query q);

// Where a category tree takes its rows from; the master-data layer makes
// them over its tables (masterdata/CategoryTrees.h). Modes: 0 every
// category; 1 and other positive values only categories in use; 3 every
// category in use flat, whatever its level.
struct CategorySource {
    using ChildReader = std::function<QList<CategoryRow>(const QString& parentCode)>;
    std::function<QList<CategoryRow>()> top;
    // The "not yet categorised" nodes, read in mode 1 only; none when empty.
    std::function<QList<TreeNodeItem>()> uncategorised;
    // A category's children; empty when nodes do not open (a flat tree).
    ChildReader children;
};

// "新增类别" and "刷新列表".
QList<TreeNodeItem> commandNodes();

// The list condition on a category column for a node's datum: none for the
// roots, null/empty for "??", "%" for "@@", the category and its
// sub-categories (code prefix, escaped) otherwise. Command data give none.
SqlCondition categoryCondition(const db::Dialect& dialect, const QString& column, const QString& datum);

// A whole code table as a tree, built from its rows by FL. Rows whose
// parent is missing are treated as top-level so nothing is lost.
class CodeTree {
public:
    explicit CodeTree(const QList<CategoryRow>& rows = {});
    static CodeTree load(db::Database& db, const QString& table);

    bool contains(const QString& code) const { return m_index.contains(code); }
    const CategoryRow& row(const QString& code) const; // throws std::out_of_range
    QStringList topCodes() const { return m_top; }
    QStringList childCodes(const QString& code) const { return m_children.value(code); }
    // Codes from the top category down to code.
    QStringList path(const QString& code) const;
    // Captions along the path joined with "/": "01.电器/0101.手机".
    QString pathCaption(const QString& code) const;
    // The category and all below it, depth first in code order.
    QStringList withDescendants(const QString& code) const;
    // Codes that begin with prefix (the categories a prefix match selects).
    QStringList matchingPrefix(const QString& prefix) const;

private:
    QList<CategoryRow> m_rows;
    QHash<QString, qsizetype> m_index;
    QHash<QString, QStringList> m_children;
    QStringList m_top;
};

// A tree with a check box on every node. click() applies the rules of a
// click on a check box: a checked node checks its parent, an unchecked one
// unchecks its parent when none of the parent's children is checked any
// more (one level only), and the node's state is copied to all its
// descendants.
class CheckTree {
public:
    static constexpr int NoParent = -1;
    int addNode(int parent, const QString& code, const QString& caption = {});
    int size() const { return int(m_nodes.size()); }
    int parent(int node) const { return at(node).parent; }
    const QList<int>& children(int node) const { return at(node).children; }
    const QString& code(int node) const { return at(node).code; }
    const QString& caption(int node) const { return at(node).caption; }
    int find(const QString& code) const; // -1 when absent

    bool isChecked(int node) const { return at(node).checked; }
    // Checked, but with some descendant not checked.
    bool isPartlyChecked(int node) const;
    // Sets one node only (loading a saved state).
    void setChecked(int node, bool checked);
    void click(int node, bool checked);
    // Codes of the checked nodes, in insertion order.
    QStringList checkedCodes() const;
    void setCheckedCodes(const QStringList& codes);

private:
    struct Node {
        QString code;
        QString caption;
        int parent = NoParent;
        QList<int> children;
        bool checked = false;
    };
    const Node& at(int node) const;
    void setSubtree(int node, bool checked);
    QList<Node> m_nodes;
};

} // namespace lc
