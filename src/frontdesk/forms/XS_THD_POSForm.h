#pragma once

#include "bills/forms/GoodsBillWindow.h"
#include "frontdesk/PosReturn.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace lc::frontdesk {

// 前台退货: goods taken back at the counter. A thin view over PosReturn: the
// number box and date, sale type, store, customer, salesperson, remark, the
// line grid, the money panel (总 合 计, 调减, 应付, 本次现付, method,
// allocation) and the buttons 审核, 打印, 退出 with 审核通过后打印单据. A
// modal window, one bill after another; every rule is the return's.
class TFormXS_THD_POS : public bills::TGoodsBillWindow {
    Q_OBJECT
public:
    // `billNo` empty: a new bill (automatic numbering) or an empty number
    // box; a number: the window opens on that bill (CreateForBill).
    TFormXS_THD_POS(TFormDM& dm, Interaction& ui, const QString& billNo = {}, QWidget* parent = nullptr);
    ~TFormXS_THD_POS() override;

    PosReturn& pos() { return *m_pos; }

    // Handlers (public for tests and hot keys).
    void DBEdit_DWReturn();
    void btTSClick();
    void DBEdit_JBRReturn();
    void btYGClick();
    void tbCKClick();
    void btAssignJEClick();
    void btOKClick();
    void btPrintClick();
    void btExitClick();

protected:
    void prepareGrid() override;
    void billShown() override;
    void runHotKey(const QString& action) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void afterAction();
    void numberEntered();

    std::unique_ptr<PosReturn> m_pos;
    QString m_startNumber;
    bool m_started = false;
    QComboBox* DBComboBox_LX = nullptr;
    QLineEdit* DBEdit_DW = nullptr;
    QPushButton* btTS = nullptr;
    QLabel* DBEdit_DWMC = nullptr;
    QLineEdit* DBEdit_JBR = nullptr;
    QPushButton* btYG = nullptr;
    QLabel* DBEdit_JBRMC = nullptr;
    QLabel* DBEdit12 = nullptr; // ZHJ
    QLineEdit* DBEdit_TJ = nullptr;
    QLabel* DBEdit13 = nullptr; // YJS
    QLineEdit* DBEdit_XF = nullptr;
    QComboBox* DBLookupComboboxEh_JSFS = nullptr;
    QPushButton* btAssignJE = nullptr;
    QPushButton* btPrint = nullptr;
    QPushButton* btExit = nullptr;
    QCheckBox* CheckBox_Print = nullptr;
    QLabel* lbInfo = nullptr;
    QPlainTextEdit* Memo_Message = nullptr;
};

// Opens the front-desk return modally on bill `billId` (the shift's bill
// list; an empty id starts as the menu does) in a dialog frame owned by
// `owner`, and returns when it is closed. False, with the refusal shown,
// when the operator lacks the menu right of 前台退货.
bool openPosReturnForBill(TFormDM& dm, Interaction& ui, QWidget* owner, const QString& billId);

} // namespace lc::frontdesk
