#pragma once
// The category tree beside a master-data list: a root, the categories its
// reader gives (CategorySource), their children read once when a node is
// opened, and in mode 1 the nodes of records not yet categorised plus the
// two command nodes "新增类别" and "刷新列表". Every node carries its datum
// (see lc::TreeDatum); categoryCondition turns it into the list's condition.

#include "core/CodeTree.h"

#include <QTreeWidget>

#include <functional>

namespace lc {

class CategoryTreeView : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int DatumRole = Qt::UserRole + 1;
    static constexpr int KindRole = Qt::UserRole + 2;

    enum class NodeKind { Root, Category, Uncategorised, Command };

    explicit CategoryTreeView(QWidget* parent = nullptr);

    // True while a load rebuilds the tree. Handlers of the view's own
    // signals (currentItemChanged ...) test it to skip what a rebuild causes.
    bool isLoading() const { return m_loading; }

    QTreeWidgetItem* rootNode() const;
    static QString datum(const QTreeWidgetItem* node);
    static NodeKind kind(const QTreeWidgetItem* node);
    // Whether the node's children have been read.
    static bool childrenLoaded(const QTreeWidgetItem* node);
    // The datum of the current node; empty when there is none.
    QString currentDatum() const;
    // The first node carrying the datum, depth first; nullptr when none.
    QTreeWidgetItem* findNode(const QString& datum) const;

Q_SIGNALS:
    // The user moved to another root, category or uncategorised node (not
    // emitted during a load): the list shows that node's records.
    void datumChanged(const QString& datum);
    // The user clicked "新增类别" (TreeDatum::AddNewCode) or "刷新列表"
    // (TreeDatum::RefreshTreeView).
    void commandClicked(const QString& datum);

private:
    using ChildLoader = CategorySource::ChildReader;
    friend struct CategoryTreeBuilder;

    void onCurrentItemChanged(QTreeWidgetItem* current);
    void onItemClicked(QTreeWidgetItem* node);
    void onItemExpanded(QTreeWidgetItem* node);

    bool m_loading = false;
    // Reads a category's children; empty when nodes are not opened (a
    // flat tree, or nothing loaded yet).
    ChildLoader m_children;
};

// How a node's children are read: Once leaves a node whose children were
// read alone; Reload deletes them and reads again (the forced reload).
enum class NodeLoad { Once, Reload };

// Clears the tree and builds its first level from the source's readers
// (masterdata/CategoryTrees.h makes them over a code table or a partner
// kind). The root is captioned rootCaption and carries "%" (mode > 0) or
// "*"; mode 1 adds the uncategorised nodes and the command nodes; a source
// without a child reader lists its categories flat, and their nodes do not
// open. The root ends expanded and current. A reader's failure (db::DbError)
// passes to the caller and leaves the tree empty.
void loadCategoryTree(CategoryTreeView& tree, const QString& rootCaption, int mode, const CategorySource& source);

// Reads the children of the tree's current category node (under its code)
// and opens it. Other nodes, and an empty reader, are left alone. Clicking
// or opening a category node of a loaded tree does this by itself
// (NodeLoad::Once).
void expandCategoryNode(NodeLoad load, CategoryTreeView& tree, const CategorySource::ChildReader& children);

} // namespace lc
