#pragma once
// The category windows: the categories of the node chosen in the tree, in a
// grid with the record navigator. CategoryWindow is their shared build (tool
// bar, tree, grid, help text, the save that refreshes the tree); "商品类别"
// (TFormZL_SPLB) adds the push of margins, commission rates and points rules
// to the goods; "往来单位类别" (TFormZL_DWLB) one tree per partner kind.
// The rules are those of GoodsCategories and PartnerCategories.

#include <QWidget>

#include <memory>

class QLabel;
class QTabBar;
class QTreeWidgetItem;

namespace lc {

class CategoryCodeList;
class CategoryTreeView;
class DataGrid;
class GoodsCategories;
class Interaction;
class ListCommands;
class ListToolBar;
class PartnerCategories;
class RecordNavigator;
class TFormDM;

class CategoryWindow : public QWidget {
    Q_OBJECT
public:
    ~CategoryWindow() override;

    CategoryTreeView* tree() const { return tv_lb; }
    DataGrid* grid() const { return DBGridEh1; }

    void tbSaveClick();
    void tbDCClick();
    void tbPrintClick();
    void insertRow();
    void deleteRow();
    // Lists the children of the node (asks about unsaved rows first).
    void showNode(QTreeWidgetItem* node);

protected:
    CategoryWindow(TFormDM& dm, Interaction& ui, std::unique_ptr<CategoryCodeList> list, const QString& title,
                   const QString& help, QWidget* parent);
    // Rebuilds the tree (mode 0, every category) and lists the top level.
    void reloadTree();
    // Builds the tree of the window's table.
    virtual void loadTree() = 0;
    // Reads the current node's children again after a save.
    virtual void expandCurrent() = 0;
    // The title of an export or print.
    virtual QString exportTitle() const { return windowTitle(); }
    void closeEvent(QCloseEvent* event) override;

    CategoryCodeList& categoryList() { return *m_list; }
    ListToolBar* toolBar() const { return m_toolBar; }
    // Above the tree and the grid (the partner kinds' tabs).
    void setTopWidget(QWidget* widget);

    TFormDM& m_dm;
    Interaction& m_ui;

private:
    std::unique_ptr<CategoryCodeList> m_list;
    ListToolBar* m_toolBar;
    CategoryTreeView* tv_lb;
    DataGrid* DBGridEh1;
    RecordNavigator* DBNavigator1;
    QLabel* m_help;
    std::unique_ptr<ListCommands> m_commands;
    bool m_switching = false;
};

class TFormZL_SPLB : public CategoryWindow {
    Q_OBJECT
public:
    TFormZL_SPLB(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);

    GoodsCategories& categories();
    void tbUpdateClick();

protected:
    void loadTree() override;
    void expandCurrent() override;
};

class TFormZL_DWLB : public CategoryWindow {
    Q_OBJECT
public:
    TFormZL_DWLB(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);

    PartnerCategories& categories();
    QTabBar* kinds() const { return TC; }
    // The tab of a partner kind (1..4): its tree and its top level.
    void showKind(int kind);

protected:
    void loadTree() override;
    void expandCurrent() override;
    QString exportTitle() const override;

private:
    QTabBar* TC;
};

} // namespace lc
