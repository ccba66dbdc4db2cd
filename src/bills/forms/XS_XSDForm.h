#pragma once

#include "bills/SalesBills.h"
#include "bills/forms/GoodsBillWindow.h"

#include <memory>

class QLabel;
class QLineEdit;

namespace lc::bills {

class PartnerBillHeader;

// 销售出库单: goods of one warehouse sold to a customer. The header
// (customer with the overdue check and the walk-in fallback, warehouse,
// department, handler, sale type, collection term, invoice), the lines from
// the warehouse's stock priced by the sale-pricing engine (SalesBill), the
// scan box, the money received with change and the settlement methods.
// Every rule is the sales issue's descriptor, SalesBill and the shared
// services; the window gathers input and shows results.
class TFormXS_XSD : public TGoodsBillWindow {
    Q_OBJECT
public:
    TFormXS_XSD(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
    ~TFormXS_XSD() override;

    PartnerBillHeader* header() const { return m_header; }
    SalesBill& sales() { return *m_sales; }
    // "参考[&K]": a sales order (0) or a sales issue (1) of the customer.
    void copyFrom(int source);
    // "补货[&H]": the replenishment request window, modal.
    void tbBHClick();
    // The settlement amount's allocation: only for a method of several accounts.
    void btAssignJEClick();
    // The scan box (Enter): a goods code, a barcode or a serial in stock.
    void Edit_CHKHReturn();

protected:
    void fillNewBill() override;
    void runHotKey(const QString& action) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<SalesBill> m_sales;
    PartnerBillHeader* m_header = nullptr;
    QComboBox* DBComboBox_LX = nullptr;
    QComboBox* DBComboBox_QX = nullptr;
    QComboBox* ComboBox_PJLX = nullptr;
    QLineEdit* DBEdit_PJHM = nullptr;
    QLabel* DBEdit12 = nullptr;  // ZHJ
    QLineEdit* DBEdit_TJ = nullptr;
    QLineEdit* DBEdit_YS = nullptr; // YJS
    QLabel* DBEdit14 = nullptr;  // XJS
    QLineEdit* DBEdit_SK = nullptr;
    QLabel* DBEdit15 = nullptr;  // ZL
    QLineEdit* Edit_CHKH = nullptr;
    QPushButton* btAssignJE = nullptr;
};

} // namespace lc::bills
