#pragma once

#include "bills/SourceBills.h"
#include "bills/forms/GoodsBillWindow.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;

namespace lc::bills {

class PartnerPanel;
class PartnerBillHeader;

// 采购入库单: goods received from a supplier into a warehouse. The shared
// purchase header (supplier, department, handler, settlement method), the
// warehouse, payment term, invoice, the reduction and the amount paid now,
// the price switches remembered in Default.ini [RKD] (PJLX, DJ1, DJ2),
// "参考[&K]" (an order or an earlier receipt) and the goods lines. Every rule
// is the receipt's descriptor and the shared services.
class TFormCG_RKD : public TGoodsBillWindow {
    Q_OBJECT
public:
    TFormCG_RKD(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);

    PartnerBillHeader* header() const { return m_header; }
    PartnerPanel* partnerPanel() const;
    // The settlement amount's allocation: only for a method of several accounts.
    void btAssignJEClick();
    // "参考[&K]": the lines of a chosen order (linked in ID_DHD) or receipt.
    void PopupMenu1_DHDClick(const CopySource& source);

    QCheckBox* priceFromLastReceipt() const { return CheckBox_Price1; }
    QCheckBox* perStorePrices() const { return CheckBox_Price2; }

protected:
    void fillNewBill() override;
    void runHotKey(const QString& action) override;
    void closeEvent(QCloseEvent* event) override;

private:
    PartnerBillHeader* m_header = nullptr;
    QComboBox* DBComboBox_QX = nullptr;
    QComboBox* ComboBox_PJLX = nullptr;
    QLineEdit* DBEdit_PJHM = nullptr;
    QLineEdit* DBEdit_TJ = nullptr;
    QLineEdit* DBEdit_XF = nullptr;
    QLabel* Label_ZHJ = nullptr;
    QLabel* Label_YJS = nullptr;
    QPushButton* btAssignJE = nullptr;
    QCheckBox* CheckBox_Price1 = nullptr;
    QCheckBox* CheckBox_Price2 = nullptr;
    QMenu* PopupMenu1 = nullptr;
};

} // namespace lc::bills
