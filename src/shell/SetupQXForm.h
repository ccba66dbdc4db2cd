#pragma once

#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace lc {
class Interaction;
class RightsEditor;
class TFormDM;
class TMyTreeView;
class WindowHost;
} // namespace lc

namespace lc::shell {

// 操作权限设置: the rights of an employee or a permission group. The left
// tree lists departments with their employees (or the groups); the pages
// show the menu tree (built from the main menu, with the front-desk
// functions), the bill actions, warehouses, departments and other rights.
// The rules and writes are lc::RightsEditor's; closing reloads the
// operator's rights into the login state and re-applies the menu rights.
class TFormSetupQX : public QWidget {
    Q_OBJECT
public:
    TFormSetupQX(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent = nullptr);
    ~TFormSetupQX() override;

    RightsEditor& editor() const { return *m_editor; }
    QTreeWidget* holderTree() const { return TreeView1; }
    TMyTreeView* menuTree() const { return TreeView_CD; }
    QTableWidget* billGrid() const { return Grid_DJ; }
    QTableWidget* warehouseGrid() const { return Grid_CK; }
    QTableWidget* departmentGrid() const { return Grid_BM; }
    QTableWidget* otherGrid() const { return Grid_QT; }
    QTabWidget* pages() const { return PageControl1; }
    QComboBox* groupCombo() const { return ComboBox_QXZ; }
    QRadioButton* employeeMode() const { return RB_YG; }
    QRadioButton* groupMode() const { return RB_QXZ; }
    // The node of the left tree with the key (employee or group code).
    QTreeWidgetItem* holderNode(const QString& key) const;

public Q_SLOTS:
    void tbSaveClick();
    void tbGroupsClick();
    void btnUpdateGroupClick();
    void selectAll(bool checked);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void loadHolderTree();
    void loadGroupCombo();
    void nodeSelected();
    void fillPages();
    void fillCheckGrid(QTableWidget* grid, int page);
    void showModeControls();
    void buildPages();

    TFormDM& m_dm;
    Interaction& m_ui;
    WindowHost* m_host;
    std::unique_ptr<RightsEditor> m_editor;
    int m_filling = 0;

    QRadioButton* RB_YG = nullptr;
    QRadioButton* RB_QXZ = nullptr;
    QTreeWidget* TreeView1 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    TMyTreeView* TreeView_CD = nullptr;
    QTableWidget* Grid_DJ = nullptr;
    QTableWidget* Grid_CK = nullptr;
    QTableWidget* Grid_BM = nullptr;
    QTableWidget* Grid_QT = nullptr;
    QLabel* Label_QXZ = nullptr;
    QComboBox* ComboBox_QXZ = nullptr;
    QPushButton* btnUpdateGroup = nullptr;
};

} // namespace lc::shell
