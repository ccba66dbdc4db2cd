#pragma once
// "仓库(门店)资料" and "部门资料" (child windows: a tree of the table on the
// left, the children of the selected node in the grid) and "职务资料" and
// "提成比例" (modal code-table dialogs). The rules are those of OrgTables.

#include "masterdata/forms/CodeTableForm.h"

#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QTreeWidgetItem;

namespace lc {

class CategoryTreeView;
class CodeTreeList;
class DataGrid;
class Interaction;
class ListToolBar;
class OrgTree;
class RecordNavigator;
class TFormDM;

// A code table kept as a tree, in a child window: tool bar (保存, 导出,
// 打印, 退出), the tree, the grid with its navigator and a help text.
class TFormCodeTree : public QWidget {
    Q_OBJECT
public:
    ~TFormCodeTree() override;

    CodeTreeList& list() { return *m_list; }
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
    TFormCodeTree(TFormDM& dm, Interaction& ui, std::unique_ptr<CodeTreeList> list, const QString& treeTitle,
                  const QString& help, QWidget* parent);
    void closeEvent(QCloseEvent* event) override;
    // A command of the window's own, placed before "退出[&E]".
    QAction* addCommand(const QString& objectName, const QString& caption, const std::function<void()>& handler);

private:
    void loadTree();

    TFormDM& m_dm;
    Interaction& m_ui;
    std::unique_ptr<CodeTreeList> m_list;
    QString m_treeTitle;
    ListToolBar* m_toolBar;
    QAction* m_exit = nullptr;
    CategoryTreeView* tv_lb;
    DataGrid* DBGridEh1;
    RecordNavigator* DBNavigator1;
    QLabel* m_help;
    bool m_switching = false;
};

class TFormZL_CK : public TFormCodeTree {
    Q_OBJECT
public:
    TFormZL_CK(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
};

class TFormZL_BM : public TFormCodeTree {
    Q_OBJECT
public:
    TFormZL_BM(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
};

class TFormZL_ZW : public TFormCodeTable {
    Q_OBJECT
public:
    TFormZL_ZW(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
};

class TFormZL_TCBL : public TFormCodeTable {
    Q_OBJECT
public:
    TFormZL_TCBL(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
};

} // namespace lc
