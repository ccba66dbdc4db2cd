#pragma once

#include "bills/BillController.h"

#include <QWidget>

class QComboBox;
class QDateEdit;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolBar;

namespace lc {
class DataGrid;
class TFormDM;

namespace bills {

// The frame every bill window extends: number box, date, summary and remark,
// the tool bar 保存/新增/删除/导出/退出, the line grid, the approval buttons,
// hot keys and the close prompt. Every rule is the controller's; the window
// moves values between widgets and the document.
class TBillWindow : public QWidget, public BillLoader {
    Q_OBJECT
public:
    TBillWindow(TFormDM& dm, Interaction& ui, const BillDescriptor& descriptor, QWidget* parent = nullptr);
    ~TBillWindow() override;

    BillController& controller() { return m_controller; }
    DataGrid* grid() const { return DBGridEh1; }

    // BillLoader
    QString billNumber() const override;
    bool hasPendingChanges() const override;
    void loadBill(const QString& billNo) override;

    // Handlers (public for hot keys and tests).
    void ComboBox1Change();
    void ComboBox1Exit();
    void SetState();
    void tbSaveClick();
    void tbADDClick();
    void tbDeleteClick();
    void tbDCClick();
    void btOKClick();
    void btNotOKClick();

protected:
    // The header row where a kind adds its own inputs (warehouse ...).
    QHBoxLayout* headerRow() const { return m_headerRow; }
    // The line tool bar above the grid (navigator, 表栏, 热键; a kind adds
    // its own buttons such as 导入).
    QToolBar* lineToolBar() const { return ToolBar2; }
    // Header widgets -> document before a save; document -> widgets after a load.
    virtual void writeHeader();
    virtual void readHeader();
    virtual void runHotKey(const QString& action);
    // Titles, read-only and editable columns, footer: after each load.
    virtual void prepareGrid() {}
    void closeEvent(QCloseEvent* event) override;

    TFormDM& m_dm;
    Interaction& m_ui;
    BillController m_controller;

    QComboBox* ComboBox1 = nullptr;
    QDateEdit* DateTimePicker1 = nullptr;
    QLineEdit* Edit_ZY = nullptr;
    QLineEdit* Edit_BZ = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QToolBar* ToolBar2 = nullptr;
    DataGrid* DBGridEh1 = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btNotOK = nullptr;
    QLabel* Label_ZDR = nullptr;
    QLabel* Label_SHR = nullptr;

private:
    void fillNumbers();
    QHBoxLayout* m_headerRow = nullptr;
    bool m_loading = false;
};

} // namespace bills
} // namespace lc
