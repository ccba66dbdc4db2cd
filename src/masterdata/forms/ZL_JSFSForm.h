#pragma once
// "结算方式" (a child window of the work area: tool bar, grid, navigator;
// a double-click picks the default settlement account) and "拼音首字" (a
// modal code-table dialog over GG_HZ). The rules are SettlementMethods'.

#include "masterdata/forms/CodeTableForm.h"

#include <QWidget>

#include <memory>

namespace lc {

class SettlementMethodList;

class TFormZL_JSFS : public QWidget {
    Q_OBJECT
public:
    TFormZL_JSFS(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
    ~TFormZL_JSFS() override;

    SettlementMethodList& list() { return *m_list; }
    DataGrid* grid() const { return DBGridEh1; }
    RecordNavigator* navigator() const { return DBNavigator1; }

    void tbSaveClick();
    void tbDCClick();
    void tbPrintClick();
    void tbBLClick();
    // The account picker on class "1" for the current row.
    void ShowKM();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TFormDM& m_dm;
    Interaction& m_ui;
    std::unique_ptr<SettlementMethodList> m_list;
    ListToolBar* m_toolBar;
    DataGrid* DBGridEh1;
    RecordNavigator* DBNavigator1;
    std::unique_ptr<ListCommands> m_commands;
};

class TFormZL_PY : public TFormCodeTable {
    Q_OBJECT
public:
    TFormZL_PY(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
};

} // namespace lc
