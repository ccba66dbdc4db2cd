#pragma once
// "商品资料": the goods window. A category tree on the left; on the right
// the search bar, the paged grid of goods, the record navigator with row
// copy and paste, and the property pages below. Every rule is GoodsList's;
// this window binds the widgets to it.

#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidgetItem;

namespace lc {

class CategoryTreeView;
class DataGrid;
class GoodsList;
class Interaction;
class ListToolBar;
class PagerBar;
class RecordNavigator;
class SearchBar;
class TFormDM;
class WindowHost;

class TFormZL_SP : public QWidget {
    Q_OBJECT
public:
    TFormZL_SP(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent = nullptr);
    ~TFormZL_SP() override;

    GoodsList& goods() { return *m_goods; }
    CategoryTreeView* tree() const { return m_tree; }
    DataGrid* grid() const { return DBGridEh1; }
    SearchBar* searchBar() const { return m_search; }
    PagerBar* pager() const { return m_pager; }
    QTabWidget* pages() const { return PC; }
    QCheckBox* moreProperties() const { return CheckBox1; }
    QCheckBox* hideDisabled() const { return CheckBox2; }

    // The tool bar and buttons.
    void tbSaveClick();
    void tbImportClick();
    void tbExportClick();
    void tbPrintClick();
    void tbJPClick();
    void rbJCClick();
    void tbBLClick();
    void sbCopyClick();
    void sbPasteClick();
    void insertRow();
    void deleteRow();

    // Lists page 1 of the current node, search and filter (asks about
    // unsaved rows first).
    void reloadList();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildPages();
    void loadTree();
    void nodeChosen(const QString& datum);
    void commandChosen(const QString& datum);
    // Asks "数据没有保存，现在保存吗？" when rows are pending: Yes saves
    // (false when that fails), No drops them.
    bool settlePending();
    void showCurrentRow();
    void bindEdit(QLineEdit* edit, const QString& field);

    TFormDM& m_dm;
    Interaction& m_ui;
    WindowHost* m_host;
    std::unique_ptr<GoodsList> m_goods;
    ListToolBar* m_toolBar;
    CategoryTreeView* m_tree;
    SearchBar* m_search;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    DataGrid* DBGridEh1;
    RecordNavigator* DBNavigator1;
    QPushButton* sbCopy;
    QPushButton* sbPaste;
    QPushButton* spGHS;
    PagerBar* m_pager;
    QTabWidget* PC;
    QLabel* m_promotionName = nullptr;
    QList<std::pair<QLineEdit*, QString>> m_edits;
    bool m_closing = false;
};

} // namespace lc
