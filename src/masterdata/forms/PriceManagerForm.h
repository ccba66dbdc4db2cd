/*
 * Declares a widget that owns one PriceManager and lends it out by reference through manager(), so
 * that reference is valid only while the window lives. The click methods are public, so code
 * outside the window can run the same steps as its buttons.
 */
#pragma once
// "定价管理": bulk re-pricing of goods over PriceManager; the window only
// gathers the category, conditions, base, store and percentages.

#include <QWidget>

#include <memory>

class QComboBox;
class QLineEdit;

namespace lc {

class CategoryTreeView;
class DataGrid;
class Interaction;
class ListToolBar;
class PriceManager;
class TFormDM;

class TFormPriceManager : public QWidget {
    Q_OBJECT
public:
    TFormPriceManager(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
    ~TFormPriceManager() override;

    PriceManager& manager() { return *m_manager; }

    void tbHZClick();
    void tbPriceClick();
    void tbSaveClick();
    void spClearClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void applySearch();

    // Borrowed, not owned: both references must outlive the window.
    TFormDM& m_dm;
    Interaction& m_ui;
    // Sole owner; it is destroyed together with the window.
    std::unique_ptr<PriceManager> m_manager;
    ListToolBar* m_toolBar;
    CategoryTreeView* tv_lb;
    DataGrid* DBGridEh1;
    QComboBox* ComboBox_JZJ;
    QComboBox* DBLookupComboboxEh_CK;
    QComboBox* m_conditionKinds[3];
    QLineEdit* m_conditionValues[3];
    QLineEdit* m_percent[8];
    QComboBox* ComboBox_FilterItems;
    QLineEdit* Edit_FilterContent;
};

} // namespace lc
