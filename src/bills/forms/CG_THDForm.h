#pragma once

#include "bills/forms/GoodsBillWindow.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace lc::bills {

class PartnerBillHeader;

// 采购退货单: goods of one warehouse sent back to a supplier. The header
// (supplier, warehouse, department, handler, collection term, invoice, the
// reduction, the refund received now and the settlement method) and the
// lines taken from the warehouse's stock; "参考[&K]" copies a receipt's
// lines. Every rule is the return's descriptor and the shared services.
class TFormCG_THD : public TGoodsBillWindow {
    Q_OBJECT
public:
    TFormCG_THD(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);

    PartnerBillHeader* header() const { return m_header; }
    // "参考[&K]": the lines of a chosen purchase receipt, as stored.
    void tbCKClick();
    // The settlement amount's allocation: only for a method of several accounts.
    void btAssignJEClick();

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
    QLineEdit* DBEdit_XS = nullptr;
    QLabel* DBEdit_HJ = nullptr;
    QLabel* DBEdit_YS = nullptr;
    QPushButton* btAssignJE = nullptr;
    QCheckBox* CheckBox_Price = nullptr;
};

} // namespace lc::bills
