#pragma once
// The till's window in either direction: 前台销售 (a PosSale) and 前台退货 (a
// PosReturn) are one window over the counter. Its panels are built from the
// direction's screen table (PosCounterWindow.cpp): the people row, the money
// panel, the method (and scan) row and the sale's last row, each a list of
// pieces with their object names, captions, widths and the header fields
// the binder shows in them. Every rule is the counter's; the window gathers
// keys and shows the bill. TFormXS_XSD_POS and TFormXS_THD_POS are its two
// named entry points.

#include "bills/forms/GoodsBillWindow.h"
#include "frontdesk/PosCounter.h"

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

class PosSale;
enum class PosFocus;
struct PosScreen;

class TPosCounterWindow : public bills::TGoodsBillWindow {
    Q_OBJECT
public:
    // `billNo` empty: a new bill (automatic numbering) or an empty number
    // box; a number: the window opens on that bill (CreateForBill).
    TPosCounterWindow(PosDirection direction, TFormDM& dm, Interaction& ui, const QString& billNo = {},
                      QWidget* parent = nullptr);
    ~TPosCounterWindow() override;

    PosCounter& counter() { return *m_pos; }
    // The sale's device hooks (the customer display, the voice, the drawer)
    // are installed here by whoever has them; printing is the window's own.
    void setDevices(const PosDevices& devices);

    // Handlers of both directions (public for tests and hot keys).
    void DBEdit_DWReturn();
    void btTSClick();
    void DBEdit_JBRReturn();
    void salespersonPickerClick(); // btJBR, btYG
    void btAssignJEClick();
    void postClick(bool exactPayment = false); // 落单 btLD, 审核 btOK
    void btPrintClick();
    void btExitClick();
    // The sale's.
    void Edit_CHKHReturn();
    void btGDClick();
    void btTDClick();
    // The return's.
    void tbCKClick();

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
    template <typename T>
    T* piece(const char* name) const;
    PosSale* sale();
    void buildScreen();
    void addSaleTools();
    void addReturnTools();
    void bindScreen();
    void connectInputs();
    void afterAction();
    void focusStart();
    void numberEntered();
    void focusAfterScan(PosFocus focus);
    bool printBill(bills::BillDocument& doc);
    void showBalances();
    void showPrevious();

    const PosScreen& m_screen;
    // The station's customer display, announcer and drawer (the sale's);
    // declared before the counter, whose device hooks call it, so it
    // outlives them.
    std::unique_ptr<FrontDeskDevices> m_devices;
    std::unique_ptr<PosCounter> m_pos;
    QString m_startNumber;
    bool m_started = false;
    QString m_bannerMessage;
    QComboBox* DBComboBox_LX = nullptr;
    QLineEdit* DBEdit_DW = nullptr;
    QLineEdit* DBEdit_JBR = nullptr;
    QLineEdit* m_paid = nullptr;       // DBEdit_SK, DBEdit_XF
    QPushButton* m_post = nullptr;     // btLD, btOK
    QPushButton* btAssignJE = nullptr;
    QPushButton* btPrint = nullptr;
    QLineEdit* Edit_CHKH = nullptr;    // the sale's scan box
    QList<QLabel*> m_balances;         // the sale's stYUSYE .. stSYJF
    QLabel* lbInfo = nullptr;
    QPlainTextEdit* Memo_Message = nullptr;
};

} // namespace lc::frontdesk
