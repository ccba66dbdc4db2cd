#pragma once

#include "bills/SalesBills.h"
#include "bills/forms/GoodsBillWindow.h"

#include <memory>

class QLabel;
class QLineEdit;

namespace lc::bills {

class PartnerBillHeader;

// 销售退货单: goods a customer brings back. The header (customer, warehouse,
// department, handler, sale type, payment term, invoice), goods from the
// goods list with typed serials, the refund paid now and the settlement
// methods; "参考[&K]" copies an approved sales issue's customer and lines.
// Without the cost right only the cost and margin columns are hidden, as on
// the sales issue: the total, the amount due and the balances still show.
class TFormXS_THD : public TGoodsBillWindow {
    Q_OBJECT
public:
    TFormXS_THD(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
    ~TFormXS_THD() override;

    PartnerBillHeader* header() const { return m_header; }
    void tbCKClick();
    void btAssignJEClick();

protected:
    void fillNewBill() override;
    void runHotKey(const QString& action) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<SalesBill> m_sales;
    PartnerBillHeader* m_header = nullptr;
    QComboBox* DBComboBox_LX = nullptr;
    QComboBox* DBComboBox_QX = nullptr; // the refund term FKQX
    QComboBox* ComboBox_PJLX = nullptr;
    QLineEdit* DBEdit_PJHM = nullptr;
    QLabel* DBEdit12 = nullptr;   // ZHJ
    QLineEdit* DBEdit_TJ = nullptr;
    QLabel* DBEdit13 = nullptr;   // YJS
    QLineEdit* DBEdit_XF = nullptr; // XJS
    QPushButton* btAssignJE = nullptr;
};

} // namespace lc::bills
