#pragma once
// The window of a small code table (brands, units, member levels, top-up
// kinds, colours): a modal dialog with the tool bar, the grid and the
// record navigator. The list's rules live in the CodeTableList it is given;
// each table's window is a subclass that only names its list.

#include "masterdata/CodeTableList.h"
#include "masterdata/forms/ListWindowBase.h"

#include <QDialog>

#include <memory>

namespace lc {

class DataGrid;
class Interaction;
class ListToolBar;
class RecordNavigator;
class TFormDM;

class TFormCodeTable : public QDialog {
    Q_OBJECT
public:
    TFormCodeTable(TFormDM& dm, Interaction& ui, std::unique_ptr<CodeTableList> list, QWidget* parent = nullptr);
    ~TFormCodeTable() override;

    CodeTableList& list() { return *m_list; }
    DataGrid* grid() const { return DBGridEh1; }
    RecordNavigator* navigator() const { return DBNavigator1; }

    void tbSaveClick();
    void tbDCClick();
    void tbPrintClick();
    void tbJPClick();
    void tbExitClick();
    void insertRow();
    void deleteRow();

    // Esc and the close button ask before unsaved rows are dropped.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    ListToolBar* toolBar() const { return m_toolBar; }
    TFormDM& m_dm;
    Interaction& m_ui;

private:
    std::unique_ptr<CodeTableList> m_list;
    ListToolBar* m_toolBar;
    DataGrid* DBGridEh1;
    RecordNavigator* DBNavigator1;
    ListCommands m_commands;
    bool m_closing = false;
};

class TFormZL_PP : public TFormCodeTable {
    Q_OBJECT
public:
    TFormZL_PP(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
};

class TFormZL_JLDW : public TFormCodeTable {
    Q_OBJECT
public:
    TFormZL_JLDW(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
};

class MemberLevelList;

class TFormZL_HYJB : public TFormCodeTable {
    Q_OBJECT
public:
    TFormZL_HYJB(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
    // "更新[&U]": the levels' terms to their members.
    void tbUpdateClick();
};

class TFormZL_CZLX : public TFormCodeTable {
    Q_OBJECT
public:
    TFormZL_CZLX(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
};

} // namespace lc
