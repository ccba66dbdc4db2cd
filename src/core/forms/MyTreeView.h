#pragma once
// A tree with a check box on every node. A click on a node's check box (or
// the space key on the current node) toggles it and keeps the tree
// consistent by the rules of lc::CheckTree: a checked node checks its
// parent, an unchecked one unchecks its parent once none of the parent's
// children is checked (one level only), and the node's state goes down to
// every descendant. A click on a node's caption changes no check state, nor
// does a click on a disabled node (the rules may still reach it from its
// parent or children).

#include <QPersistentModelIndex>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

namespace lc {

class TMyTreeView : public QTreeWidget {
    Q_OBJECT
public:
    // The role of a node's code (a text the caller chooses; may be empty).
    static constexpr int CodeRole = Qt::UserRole + 10;

    explicit TMyTreeView(QWidget* parent = nullptr);

    // A new unchecked node under parent (nullptr: at the top level).
    QTreeWidgetItem* addNode(QTreeWidgetItem* parent, const QString& caption, const QString& code = {});
    static QString code(const QTreeWidgetItem* node);
    // The first node with the code, depth first; nullptr when none has it.
    QTreeWidgetItem* findNode(const QString& code) const;

    static bool isChecked(const QTreeWidgetItem* node);
    // Sets one node only, without the rules and without checkCilck
    // (loading a saved state).
    void setChecked(QTreeWidgetItem* node, bool checked);
    // What a click on the node's check box does: toggles it, applies the
    // rules, then emits checkCilck with the node's new state.
    void clickCheckBox(QTreeWidgetItem* node);

    // Codes of the checked nodes, depth first.
    QStringList checkedCodes() const;
    // Checks exactly the nodes whose code is listed (no rules, no signal).
    void setCheckedCodes(const QStringList& codes);

Q_SIGNALS:
    // A check box was clicked (or toggled with the space key); `checked` is
    // the node's state after the click. The rules have been applied by then.
    void checkCilck(QTreeWidgetItem* node, bool checked);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The node whose check box is under pos (an invalid index otherwise).
    QModelIndex checkBoxAt(const QPoint& pos) const;
    QPersistentModelIndex m_pressedCheckBox;
};

} // namespace lc
