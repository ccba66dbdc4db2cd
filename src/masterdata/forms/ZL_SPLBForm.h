#pragma once
// "商品类别": the goods categories of the selected tree node, their codes,
// margins, commission rates and points rules, and the push of these to the
// goods. A child window; the rules are those of GoodsCategories.

#include <QWidget>

#include <memory>

class QLabel;
class QTreeWidgetItem;

namespace lc {

class CategoryTreeView;
class DataGrid;
class GoodsCategories;
class Interaction;
class ListToolBar;
class RecordNavigator;
class TFormDM;

class TFormZL_SPLB : public QWidget {
    Q_OBJECT
public:
    TFormZL_SPLB(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
    ~TFormZL_SPLB() override;

    GoodsCategories& categories() { return *m_list; }
    CategoryTreeView* tree() const { return tv_lb; }
    DataGrid* grid() const { return DBGridEh1; }

    void tbSaveClick();
    void tbDCClick();
    void tbPrintClick();
    void tbUpdateClick();
    void insertRow();
    void deleteRow();
    // Lists the children of the node (asks about unsaved rows first).
    void showNode(QTreeWidgetItem* node);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TFormDM& m_dm;
    Interaction& m_ui;
    std::unique_ptr<GoodsCategories> m_list;
    ListToolBar* m_toolBar;
    CategoryTreeView* tv_lb;
    DataGrid* DBGridEh1;
    RecordNavigator* DBNavigator1;
    QLabel* m_help;
    bool m_switching = false;
};

} // namespace lc
