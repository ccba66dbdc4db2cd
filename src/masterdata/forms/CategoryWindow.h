#pragma once
// The window of a code table kept as a tree (CategoryCodeList): tool bar
// (保存, 导出, 打印, 退出 and the window's own commands), the tree of the
// table on the left, the children of the chosen node in the grid with the
// record navigator, and a help text beside the grid. A save refreshes the
// tree. Goods categories (TFormZL_SPLB), partner categories (TFormZL_DWLB),
// warehouses (TFormZL_CK) and departments (TFormZL_BM) are built on it.

#include <QWidget>

#include <memory>

class QLabel;
class QTreeWidgetItem;

namespace lc {

class CategoryCodeList;
class CategoryTreeView;
class DataGrid;
class Interaction;
class ListCommands;
class ListToolBar;
class RecordNavigator;
class TFormDM;

class CategoryWindow : public QWidget {
    Q_OBJECT
public:
    ~CategoryWindow() override;

    CategoryCodeList& list() { return *m_list; }
    CategoryTreeView* tree() const { return tv_lb; }
    DataGrid* grid() const { return DBGridEh1; }
    RecordNavigator* navigator() const { return DBNavigator1; }

    void tbSaveClick();
    void tbDCClick();
    void tbPrintClick();
    void insertRow();
    void deleteRow();
    // Lists the children of the node (asks about unsaved rows first).
    void showNode(QTreeWidgetItem* node);

protected:
    // `title` is the window's caption, `treeTitle` the caption of the tree's
    // root. The subclass calls reloadTree() once it is built.
    CategoryWindow(TFormDM& dm, Interaction& ui, std::unique_ptr<CategoryCodeList> list, const QString& title,
                   const QString& treeTitle, const QString& help, QWidget* parent);
    // Rebuilds the tree (mode 0, every node) and lists the top level.
    void reloadTree();
    // Builds the tree of the window's table (every row of the list's table
    // under the root node).
    virtual void loadTree();
    // Reads the current node's children again after a save.
    virtual void expandCurrent();
    // The title of an export or print.
    virtual QString exportTitle() const { return windowTitle(); }
    void closeEvent(QCloseEvent* event) override;

    // Commands of the window's own (addCommand) go before "退出[&E]".
    ListToolBar* toolBar() const { return m_toolBar; }
    // Above the tree and the grid (the partner kinds' tabs).
    void setTopWidget(QWidget* widget);

    TFormDM& m_dm;
    Interaction& m_ui;

private:
    std::unique_ptr<CategoryCodeList> m_list;
    QString m_treeTitle;
    ListToolBar* m_toolBar;
    CategoryTreeView* tv_lb;
    DataGrid* DBGridEh1;
    RecordNavigator* DBNavigator1;
    QLabel* m_help;
    std::unique_ptr<ListCommands> m_commands;
    bool m_switching = false;
};

} // namespace lc
