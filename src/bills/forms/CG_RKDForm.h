#pragma once

#include "bills/SourceBills.h"
#include "bills/forms/GoodsBillWindow.h"

class QCheckBox;
class QMenu;

namespace lc::bills {

class PartnerPanel;

// 采购入库单: goods received from a supplier into a warehouse. The header
// (supplier, warehouse, department, handler, payment term, invoice, the
// reduction, the amount paid now and the settlement method), the price
// switches remembered in Default.ini [RKD] (PJLX, DJ1, DJ2) and the lines;
// every rule is the receipt's descriptor and its header services.
class TFormCG_RKD : public TGoodsBillWindow {
    Q_OBJECT
public:
    TFormCG_RKD(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);

    // The supplier: code box, picker, name and balances (HeaderPartner).
    PartnerPanel* partnerPanel() const { return Partner; }
    void DBLookupComboboxEh_BMKeyValueChanged();
    void DBLookupComboboxEh_JBRKeyValueChanged();
    void DBLookupComboboxEh_JSFSKeyValueChanged();
    // The settlement amount's allocation: only for a method of several accounts.
    void btAssignJEClick();
    // "参考[&K]": the lines of a chosen order (linked in ID_DHD) or receipt.
    void PopupMenu1_DHDClick(const CopySource& source);

    QCheckBox* priceFromLastReceipt() const { return CheckBox_Price1; }
    QCheckBox* perStorePrices() const { return CheckBox_Price2; }

protected:
    void readHeader() override;
    void writeHeader() override;
    void runHotKey(const QString& action) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void newBillHeader();
    void fillHandlers(const QString& department);
    static void selectData(QComboBox* box, const QString& code);
    // The code chosen in a list and its name into the header; false when the
    // bill takes no choice now.
    bool takeChoice(QComboBox* box, const char* codeField, const char* nameField);

    PartnerPanel* Partner = nullptr;
    QComboBox* DBLookupComboboxEh_BM = nullptr;
    QComboBox* DBLookupComboboxEh_JBR = nullptr;
    QComboBox* DBComboBox_QX = nullptr;
    QComboBox* ComboBox_PJLX = nullptr;
    QLineEdit* DBEdit_PJHM = nullptr;
    QLineEdit* DBEdit_TJ = nullptr;
    QLineEdit* DBEdit_XF = nullptr;
    QComboBox* DBLookupComboboxEh_JSFS = nullptr;
    QLabel* Label_ZHJ = nullptr;
    QLabel* Label_YJS = nullptr;
    QPushButton* btAssignJE = nullptr;
    QCheckBox* CheckBox_Price1 = nullptr;
    QCheckBox* CheckBox_Price2 = nullptr;
    QMenu* PopupMenu1 = nullptr;
};

} // namespace lc::bills
