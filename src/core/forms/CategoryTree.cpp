/*
 * Fills a QTreeWidget with a root, its categories and, in mode 1, further nodes, and reads a
 * category's children when it is clicked or opened. CategoryTreeBuilder makes the nodes, while the
 * view turns Qt's item signals into datumChanged and commandClicked. Each node keeps its datum,
 * its kind and a mark for children already read in item data roles, and the later steps decide by
 * these. m_loading silences the view's handlers during a rebuild. m_children, the reader set by
 * the last load, serves clicks and expansions.
 */
#include "core/forms/CategoryTree.h"

#include <QApplication>
#include <QHash>
#include <QStyle>

namespace lc {

namespace {

// Follows DatumRole (+1) and KindRole (+2); the three must stay distinct, as they share column 0
// of the same item.
constexpr int LoadedRole = Qt::UserRole + 3;

QIcon categoryIcon(const QStyle* style)
{
    // The open folder is added for the Selected mode, so a category's icon changes with the
    // selection without any handler.
    QIcon icon = style->standardIcon(QStyle::SP_DirClosedIcon);
    icon.addPixmap(style->standardIcon(QStyle::SP_DirOpenIcon).pixmap(16, 16), QIcon::Selected);
    return icon;
}

QIcon makeIcon(const QStyle* style, CategoryTreeView::NodeKind kind, bool addNew)
{
    switch (kind) {
    case CategoryTreeView::NodeKind::Root: return style->standardIcon(QStyle::SP_DirHomeIcon);
    case CategoryTreeView::NodeKind::Category: return categoryIcon(style);
    case CategoryTreeView::NodeKind::Uncategorised: return style->standardIcon(QStyle::SP_FileIcon);
    case CategoryTreeView::NodeKind::Command:
        return style->standardIcon(addNew ? QStyle::SP_FileDialogNewFolder : QStyle::SP_BrowserReload);
    }
    return {};
}

// A style's standard icons are read from its image files each time they are
// asked for; every tree of the program shares them, made once per style.
QIcon iconFor(const QStyle* style, CategoryTreeView::NodeKind kind, const QString& datum)
{
    static QHash<QString, QIcon> made;
    // Both command nodes have the same kind, so the datum must tell them apart in the key: kind 3
    // gives "<style>/3+" for the add node and "<style>/3-" for the other.
    const bool addNew = kind == CategoryTreeView::NodeKind::Command && datum == TreeDatum::AddNewCode;
    const QString key = style->name() + u'/' + QString::number(int(kind)) + (addNew ? u'+' : u'-');
    auto it = made.constFind(key);
    if (it == made.cend())
        it = made.insert(key, makeIcon(style, kind, addNew));
    return *it;
}

} // namespace

// Builds and opens the nodes; the one place that fills a CategoryTreeView.
struct CategoryTreeBuilder {
    static QTreeWidgetItem* node(CategoryTreeView& tree, QTreeWidgetItem* parent, const QString& caption,
                                 const QString& datum, CategoryTreeView::NodeKind kind)
    {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(&tree);
        item->setText(0, caption);
        item->setToolTip(0, caption);
        item->setData(0, CategoryTreeView::DatumRole, datum);
        item->setData(0, CategoryTreeView::KindRole, int(kind));
        item->setIcon(0, iconFor(tree.style(), kind, datum));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // Reads tree.m_children, so load must set the reader before it makes any category node. A
        // node that cannot open is marked as loaded from the start.
        const bool opens = kind == CategoryTreeView::NodeKind::Category && tree.m_children;
        // ShowIndicator offers the expand arrow though no child exists yet; whether there are any
        // is known after the read in expand.
        item->setChildIndicatorPolicy(opens ? QTreeWidgetItem::ShowIndicator
                                            : QTreeWidgetItem::DontShowIndicatorWhenChildless);
        item->setData(0, LoadedRole, !opens);
        return item;
    }

    static void addCategories(CategoryTreeView& tree, QTreeWidgetItem* parent, const QList<CategoryRow>& rows)
    {
        for (const CategoryRow& r : rows)
            node(tree, parent, categoryCaption(r.code, r.name), r.code, CategoryTreeView::NodeKind::Category);
    }

    struct Source {
        QList<CategoryRow> top;
        QList<TreeNodeItem> uncategorised;
        CategoryTreeView::ChildLoader children;
    };

    static void load(CategoryTreeView& tree, const QString& rootCaption, int mode,
                     const std::function<Source()>& read)
    {
        // Restores both settings on every way out, also when read() throws. It stands before
        // clear() so that signals caused by emptying the tree are ignored too.
        struct Loading {
            CategoryTreeView& t;
            explicit Loading(CategoryTreeView& tree) : t(tree)
            {
                t.m_loading = true;
                t.setUpdatesEnabled(false);
            }
            ~Loading()
            {
                t.setUpdatesEnabled(true);
                t.m_loading = false;
            }
        } loading(tree);
        tree.clear();
        // The old reader goes before the new read, so a failed load leaves no nodes and no reader
        // from the previous source.
        tree.m_children = {};
        const Source source = read(); // a failure leaves the tree empty
        tree.m_children = source.children;

        QTreeWidgetItem* root = node(tree, nullptr, rootCaption, rootDatum(mode), CategoryTreeView::NodeKind::Root);
        addCategories(tree, root, source.top);
        if (mode == 1) {
            for (const TreeNodeItem& u : source.uncategorised)
                node(tree, root, u.caption, u.datum, CategoryTreeView::NodeKind::Uncategorised);
            // A null parent puts the commands at top level beside the root, whereas the
            // uncategorised nodes hang under it.
            for (const TreeNodeItem& c : commandNodes())
                node(tree, nullptr, c.caption, c.datum, CategoryTreeView::NodeKind::Command);
        }
        root->setExpanded(true);
        // Still under m_loading, so no datumChanged comes from this selection; a caller that wants
        // the root's records shown must see to it itself.
        tree.setCurrentItem(root);
    }

    static void expand(CategoryTreeView& tree, QTreeWidgetItem* item, NodeLoad how,
                       const CategoryTreeView::ChildLoader& children)
    {
        if (!item || CategoryTreeView::kind(item) != CategoryTreeView::NodeKind::Category || !children)
            return;
        // The mark is cleared before the read: if the reader throws, the node counts as unread and
        // a later call tries again.
        if (how == NodeLoad::Reload) {
            qDeleteAll(item->takeChildren());
            item->setData(0, LoadedRole, false);
        }
        if (CategoryTreeView::childrenLoaded(item))
            return;
        const QList<CategoryRow> rows = children(CategoryTreeView::datum(item));
        addCategories(tree, item, rows);
        // Must precede setExpanded: that emits itemExpanded, whose handler calls expand again, and
        // the mark makes this second call return at once.
        item->setData(0, LoadedRole, true);
        // A category that turned out to have no children loses its arrow here.
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
        if (!rows.isEmpty())
            item->setExpanded(true);
    }
};

CategoryTreeView::CategoryTreeView(QWidget* parent)
    : QTreeWidget(parent)
{
    setColumnCount(1);
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setRootIsDecorated(false);
    setIndentation(19);
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { onCurrentItemChanged(current); });
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { onItemClicked(item); });
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { onItemExpanded(item); });
}

QTreeWidgetItem* CategoryTreeView::rootNode() const
{
    // Searched by kind because the command nodes are top-level items as well.
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (kind(topLevelItem(i)) == NodeKind::Root)
            return topLevelItem(i);
    return nullptr;
}

QString CategoryTreeView::datum(const QTreeWidgetItem* node)
{
    return node ? node->data(0, DatumRole).toString() : QString();
}

CategoryTreeView::NodeKind CategoryTreeView::kind(const QTreeWidgetItem* node)
{
    // Null gives Root, the same as a real root, so callers that must tell them apart test the
    // pointer first.
    return node ? NodeKind(node->data(0, KindRole).toInt()) : NodeKind::Root;
}

bool CategoryTreeView::childrenLoaded(const QTreeWidgetItem* node)
{
    return node && node->data(0, LoadedRole).toBool();
}

QString CategoryTreeView::currentDatum() const { return datum(currentItem()); }

QTreeWidgetItem* CategoryTreeView::findNode(const QString& datum) const
{
    // Finds nodes already built; a category under a parent not yet opened gives nullptr. The
    // iterator needs a non-const tree, but the loop changes nothing.
    for (QTreeWidgetItemIterator it(const_cast<CategoryTreeView*>(this)); *it; ++it)
        if (CategoryTreeView::datum(*it) == datum)
            return *it;
    return nullptr;
}

void CategoryTreeView::onCurrentItemChanged(QTreeWidgetItem* current)
{
    // Reaching a command node with the keyboard does nothing; commands act on a click, in
    // onItemClicked.
    if (m_loading || !current || kind(current) == NodeKind::Command)
        return;
    Q_EMIT datumChanged(datum(current));
}

void CategoryTreeView::onItemClicked(QTreeWidgetItem* node)
{
    if (m_loading || !node)
        return;
    if (kind(node) == NodeKind::Command) {
        Q_EMIT commandClicked(datum(node));
        return;
    }
    // A first click reads and opens the category; once its children are read, a click leaves it as
    // it is, even collapsed.
    CategoryTreeBuilder::expand(*this, node, NodeLoad::Once, m_children);
}

void CategoryTreeView::onItemExpanded(QTreeWidgetItem* node)
{
    if (!m_loading)
        CategoryTreeBuilder::expand(*this, node, NodeLoad::Once, m_children);
}

void loadCategoryTree(CategoryTreeView& tree, const QString& rootCaption, int mode, const CategorySource& source)
{
    // Runs inside load, after the tree is cleared. A missing reader yields an empty list, and the
    // uncategorised reader is not called outside mode 1.
    CategoryTreeBuilder::load(tree, rootCaption, mode, [&] {
        CategoryTreeBuilder::Source s;
        if (source.top)
            s.top = source.top();
        if (mode == 1 && source.uncategorised)
            s.uncategorised = source.uncategorised();
        s.children = source.children;
        return s;
    });
}

void expandCategoryNode(NodeLoad load, CategoryTreeView& tree, const CategorySource::ChildReader& children)
{
    // Uses the reader passed in, not the tree's own m_children; with no current node, expand
    // returns without reading.
    CategoryTreeBuilder::expand(tree, tree.currentItem(), load, children);
}

} // namespace lc
