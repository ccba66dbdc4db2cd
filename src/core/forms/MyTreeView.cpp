/*
 * A tree with check boxes in which one click can change related boxes as well. Mouse and keyboard
 * both end in clickCheckBox, which copies the affected nodes into a temporary CheckTree, lets it
 * apply the rules, writes the states back and emits checkCilck. setChecked and setCheckedCodes
 * write the boxes directly, without rules and without that signal. Each node carries its code in
 * column 0 under CodeRole, and lookups and the lists of ticked nodes go by it.
 */
#include "core/forms/MyTreeView.h"

#include "core/CodeTree.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyledItemDelegate>

#include <functional>

namespace lc {

namespace {

// Measures where the delegate draws an item's check box.
class CheckRect : public QStyledItemDelegate {
public:
    // initStyleOption is protected, so the measuring needs a class derived from the delegate. An
    // item without a check box gives an empty rectangle, which contains no point.
    QRect of(QStyleOptionViewItem option, const QModelIndex& index) const
    {
        initStyleOption(&option, index);
        if (!option.features.testFlag(QStyleOptionViewItem::HasCheckIndicator))
            return {};
        const QWidget* widget = option.widget;
        const QStyle* style = widget ? widget->style() : QApplication::style();
        return style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, widget);
    }
};

} // namespace

TMyTreeView::TMyTreeView(QWidget* parent)
    : QTreeWidget(parent)
{
    setColumnCount(1);
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

// A null parent makes a top-level node.
QTreeWidgetItem* TMyTreeView::addNode(QTreeWidgetItem* parent, const QString& caption, const QString& code)
{
    auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    node->setText(0, caption);
    node->setData(0, CodeRole, code);
    // Not user-checkable: the item views would toggle the box on their own,
    // without the rules. Every toggle goes through clickCheckBox.
    node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    // The box is drawn only for an item that has a check state, so even an unticked node needs one
    // set.
    node->setCheckState(0, Qt::Unchecked);
    return node;
}

QString TMyTreeView::code(const QTreeWidgetItem* node)
{
    return node ? node->data(0, CodeRole).toString() : QString();
}

// Returns the first match in tree order when several nodes share a code, and null when there is
// none. The const_cast is there because the iterator takes a non-const tree.
QTreeWidgetItem* TMyTreeView::findNode(const QString& code) const
{
    for (QTreeWidgetItemIterator it(const_cast<TMyTreeView*>(this)); *it; ++it)
        if (TMyTreeView::code(*it) == code)
            return *it;
    return nullptr;
}

bool TMyTreeView::isChecked(const QTreeWidgetItem* node)
{
    return node && node->checkState(0) == Qt::Checked;
}

void TMyTreeView::setChecked(QTreeWidgetItem* node, bool checked)
{
    // Writing only real changes spares the tree needless change signals and repaints.
    if (node && isChecked(node) != checked)
        node->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

void TMyTreeView::clickCheckBox(QTreeWidgetItem* node)
{
    if (!node)
        return;
    const bool checked = !isChecked(node);

    // The rules live in CheckTree. It gets the part of the tree they read
    // and write: the parent with its children, and the node's descendants.
    CheckTree rules;
    QList<QTreeWidgetItem*> items;
    // The write-back below uses the position in items as the id in rules. Every node therefore has
    // to be added to both, in the same order, and only through this helper.
    auto add = [&](int parent, QTreeWidgetItem* item) {
        const int id = rules.addNode(parent, QString());
        rules.setChecked(id, isChecked(item));
        items << item;
        return id;
    };
    int nodeId = CheckTree::NoParent;
    // For B under P with the siblings A and C and a child B1, the ids are P 0, A 1, B 2, C 3 and
    // B1 4, and nodeId is 2. Children of the siblings and nodes above the parent are not copied,
    // so their boxes stay as they are.
    if (QTreeWidgetItem* parent = node->parent()) {
        const int parentId = add(CheckTree::NoParent, parent);
        for (int i = 0; i < parent->childCount(); ++i) {
            const int id = add(parentId, parent->child(i));
            if (parent->child(i) == node)
                nodeId = id;
        }
    } else {
        nodeId = add(CheckTree::NoParent, node);
    }
    std::function<void(int, QTreeWidgetItem*)> addDescendants = [&](int id, QTreeWidgetItem* item) {
        for (int i = 0; i < item->childCount(); ++i)
            addDescendants(add(id, item->child(i)), item->child(i));
    };
    // Runs after the siblings are in, since nodeId must be known; the descendants are then added
    // at every depth, each parent before its children.
    addDescendants(nodeId, node);

    rules.click(nodeId, checked);
    for (int i = 0; i < items.size(); ++i)
        setChecked(items[i], rules.isChecked(i));
    // Emitted after all boxes are written, so a receiver that calls checkedCodes() gets the
    // finished state.
    Q_EMIT checkCilck(node, checked);
}

QStringList TMyTreeView::checkedCodes() const
{
    QStringList codes;
    for (QTreeWidgetItemIterator it(const_cast<TMyTreeView*>(this)); *it; ++it)
        if (isChecked(*it))
            codes << code(*it);
    return codes;
}

// Replaces the whole state: a node whose code is not in the list is unticked, a code without a
// node is ignored, and nodes sharing a code are all ticked.
void TMyTreeView::setCheckedCodes(const QStringList& codes)
{
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        setChecked(*it, codes.contains(code(*it)));
}

QModelIndex TMyTreeView::checkBoxAt(const QPoint& pos) const
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid() || index.column() != 0 || !(index.flags() & Qt::ItemIsEnabled))
        return {};
    // The option is filled as the view does for painting, so the measured rectangle matches the
    // box on screen. A point beside the box, on the caption for instance, gives an invalid index.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    return CheckRect().of(option, index).contains(pos) ? index : QModelIndex();
}

void TMyTreeView::mousePressEvent(QMouseEvent* event)
{
    QTreeWidget::mousePressEvent(event);
    // Only remembers the box; the toggle waits for the release. Another button or a press
    // elsewhere clears it.
    m_pressedCheckBox = event->button() == Qt::LeftButton ? checkBoxAt(event->position().toPoint()) : QModelIndex();
}

void TMyTreeView::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeWidget::mouseReleaseEvent(event);
    const QPersistentModelIndex pressed = m_pressedCheckBox;
    // Cleared before clickCheckBox runs, so each press counts for one release at most.
    m_pressedCheckBox = QModelIndex();
    if (event->button() != Qt::LeftButton || !pressed.isValid())
        return;
    // The button must come up over the same box; moving off it before the release cancels the
    // click.
    if (checkBoxAt(event->position().toPoint()) == QModelIndex(pressed))
        clickCheckBox(itemFromIndex(pressed));
}

void TMyTreeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click on a check box is two clicks on it, and does not open
    // or close the node.
    if (event->button() == Qt::LeftButton && checkBoxAt(event->position().toPoint()).isValid()) {
        // Qt delivers the second press of a double click as this event, not as a press.
        // Remembering the box here lets the following release toggle it a second time.
        m_pressedCheckBox = checkBoxAt(event->position().toPoint());
        event->accept();
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(event);
}

void TMyTreeView::keyPressEvent(QKeyEvent* event)
{
    // Space with a modifier, or without an enabled current node, is left to the base class.
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Select) && event->modifiers() == Qt::NoModifier &&
        currentItem() && (currentItem()->flags() & Qt::ItemIsEnabled)) {
        clickCheckBox(currentItem());
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

} // namespace lc
