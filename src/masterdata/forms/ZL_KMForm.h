#pragma once
// The chart of accounts: "会计科目" (TFormZL_KM, a child window of the work
// area) and the account picker "<<会计科目>>选择" (TFormChoiceKM, modal).
// Both show the five classes as tabs over a tree of accounts and the
// children of the chosen node in an editable grid; the rules are
// ChartOfAccounts'.

#include <QDialog>
#include <QWidget>

#include <memory>

class QTabBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace lc {

class ChartOfAccounts;
class DataGrid;
class Interaction;
class ListCommands;
class ListToolBar;
class RecordNavigator;
class TFormDM;
struct PickerContext;
namespace db {
class Database;
}

// The tabs, tree, tool bar, grid and navigator the two windows share.
class ChartPanel : public QWidget {
    Q_OBJECT
public:
    // `picker`: typed codes are taken as typed, no class roots are written
    // and there is no export or print.
    ChartPanel(db::Database& db, Interaction& ui, bool picker, QWidget* parent = nullptr);
    ~ChartPanel() override;

    ChartOfAccounts& chart() { return *m_chart; }
    QTabBar* tabs() const { return TabControl1; }
    QTreeWidget* tree() const { return tv_km; }
    DataGrid* grid() const { return DBGridEh1; }
    RecordNavigator* navigator() const { return DBNavigator1; }
    ListToolBar* toolBar() const { return m_toolBar; }

    // Shows the class tab (0..4) and its tree; `presetName` selects the
    // first-level account of that name, else the class root.
    void showClass(int index, const QString& presetName = {});
    void tbSaveClick();
    void tbDCClick();
    void tbPrintClick();
    void extract(int source); // AccountSource
    void clearAccounts();
    bool confirmClose();

Q_SIGNALS:
    void exitRequested();

private:
    void tv_kmChange(QTreeWidgetItem* node);
    void loadChildren(QTreeWidgetItem* node);
    void showColumns(int level);

    Interaction& m_ui;
    bool m_picker;
    std::unique_ptr<ChartOfAccounts> m_chart;
    QTabBar* TabControl1;
    QTreeWidget* tv_km;
    ListToolBar* m_toolBar;
    DataGrid* DBGridEh1;
    RecordNavigator* DBNavigator1;
    std::unique_ptr<ListCommands> m_commands;
    bool m_building = false;
};

class TFormZL_KM : public QWidget {
    Q_OBJECT
public:
    TFormZL_KM(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
    ChartPanel* panel() const { return m_panel; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    ChartPanel* m_panel;
};

class TFormChoiceKM : public QDialog {
    Q_OBJECT
public:
    // classNo "1".."5" picks the tab (else the first); presetName selects a
    // first-level account by name.
    TFormChoiceKM(const PickerContext& ctx, const QString& classNo, const QString& presetName);
    ChartPanel* panel() const { return m_panel; }

    // "选中[&O]": the node of the tree when it has the focus, else the grid's
    // row; a class root or an unsaved row chooses nothing.
    void tbChoiceClick(bool fromTree);
    QString path() const { return m_path; }
    QString fullName() const { return m_fullName; }
    QString auxKind() const { return m_auxKind; }
    // Esc, "退出[&E]" and the title bar: unsaved rows ask first.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    ChartPanel* m_panel;
    QString m_path;
    QString m_fullName;
    QString m_auxKind;
    bool m_chosen = false;
};

} // namespace lc
