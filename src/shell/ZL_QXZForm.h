#pragma once

#include <QDialog>

namespace lc {
class DataGrid;
class Interaction;
class RecordSet;
class TFormDM;
} // namespace lc

namespace lc::shell {

// 权限组定义: the permission groups (BM_QXZ: code, name, in use). A new row
// gets the code after the last row's ("01" first) and 启用 ticked; a typed
// code that exists is refused; "保存[&S]" writes all rows in one
// transaction. Closing with unsaved rows asks first.
class TFormZL_QXZ : public QDialog {
    Q_OBJECT
public:
    TFormZL_QXZ(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
    ~TFormZL_QXZ() override;

    RecordSet& records() const { return *m_set; }
    DataGrid* grid() const { return DBGrid1; }

public Q_SLOTS:
    void tbAddClick();
    void tbDeleteClick();
    bool tbSaveClick();
    void tbExportClick();
    void tbPrintClick();
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool mayClose();

    TFormDM& m_dm;
    Interaction& m_ui;
    RecordSet* m_set;
    DataGrid* DBGrid1;
    bool m_closing = false;
};

} // namespace lc::shell
