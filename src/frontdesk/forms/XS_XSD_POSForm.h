#pragma once

#include "bills/forms/GoodsBillWindow.h"
#include "frontdesk/PosSale.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace lc {
class FrontDeskDevices;
}

namespace lc::frontdesk {

// 前台销售: the till. A thin view over PosSale: the number box and date, sale
// type, store, customer with its balances, the line grid, the money panel
// (总计, 调减, 应收, 收款, 找零, 欠账, method, allocation), the scan box, the
// salesperson, the previous bill's amounts and the buttons 挂单, 提单, 落单,
// 打印, 退出. A modal window, one bill after another; every rule is the
// sale's, the window gathers keys and shows the bill.
class TFormXS_XSD_POS : public bills::TGoodsBillWindow {
    Q_OBJECT
public:
    // `billNo` empty: a new bill (automatic numbering) or an empty number box.
    TFormXS_XSD_POS(TFormDM& dm, Interaction& ui, const QString& billNo = {}, QWidget* parent = nullptr);
    ~TFormXS_XSD_POS() override;

    PosSale& pos() { return *m_pos; }
    // The device hooks (the customer display, the voice, the drawer) are
    // installed here by whoever has them; printing is the window's own.
    void setDevices(const PosDevices& devices);

    // Handlers (public for tests and hot keys).
    void Edit_CHKHReturn();
    void DBEdit_DWReturn();
    void btTSClick();
    void DBEdit_JBRReturn();
    void btJBRClick();
    void btAssignJEClick();
    void btLDClick(bool exactPayment = false);
    void btGDClick();
    void btTDClick();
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
    void focusAfterScan(PosFocus focus);
    bool printBill(bills::BillDocument& doc);
    void showBalances();
    void showPrevious();

    // The station's customer display, announcer and drawer; declared before the
    // sale, whose device hooks call it, so it outlives them.
    std::unique_ptr<FrontDeskDevices> m_devices;
    std::unique_ptr<PosSale> m_pos;
    QString m_startNumber;
    bool m_started = false;
    QComboBox* DBComboBox_LX = nullptr;
    QLineEdit* DBEdit_DW = nullptr;
    QPushButton* btTS = nullptr;
    QLabel* DBEdit_DWMC = nullptr;
    QList<QLabel*> m_balances; // stYUSYE, stYINSYE, stYINFYE, stLJJF, stSYJF
    QLabel* DBEdit21 = nullptr;  // ZHJ
    QLineEdit* DBEdit_TJ = nullptr;
    QLineEdit* DBEdit_YS = nullptr;
    QLineEdit* DBEdit_SK = nullptr;
    QLabel* DBEdit24 = nullptr;  // ZL
    QLabel* DBEdit25 = nullptr;  // WJS
    QComboBox* DBLookupComboboxEh_JSFS = nullptr;
    QPushButton* btAssignJE = nullptr;
    QLineEdit* Edit_CHKH = nullptr;
    QLineEdit* DBEdit_JBR = nullptr;
    QPushButton* btJBR = nullptr;
    QLabel* DBEdit_JBRMC = nullptr;
    QLineEdit* Edit_YS = nullptr;
    QLineEdit* Edit_SK = nullptr;
    QLineEdit* Edit_ZL = nullptr;
    QCheckBox* CheckBox_Sound = nullptr;
    QCheckBox* CheckBox_SearchFast = nullptr;
    QLabel* Image_Title = nullptr;
    QLabel* lbTitle = nullptr;
    QLabel* lbInfo = nullptr;
    QPlainTextEdit* Memo_Message = nullptr;
    QPushButton* btGD = nullptr;
    QPushButton* btTD = nullptr;
    QPushButton* btLD = nullptr;
    QPushButton* btPrint = nullptr;
    QPushButton* btExit = nullptr;
};

} // namespace lc::frontdesk
