#pragma once

#include "bills/forms/BillWindow.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace lc::settlement {

class HeaderBoxes;

// 转账单: a modal dialog with the header only: the paying and receiving
// accounts (cash and bank accounts), the amount, the cheque number, the
// department and the handler. The rules are OtherBills.h's.
class TFormJS_ZZD : public bills::TBillWindow {
    Q_OBJECT
public:
    TFormJS_ZZD(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);

    QComboBox* payingAccount() const { return DBLookupComboboxEh_ZCZH; }
    QComboBox* receivingAccount() const { return DBLookupComboboxEh_ZRZH; }
    QComboBox* department() const;
    QComboBox* handler() const;

protected:
    void runHotKey(const QString& action) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void takeAccount(QComboBox* box, const QString& prefix);

    QComboBox* DBLookupComboboxEh_ZCZH = nullptr;
    QComboBox* DBLookupComboboxEh_ZRZH = nullptr;
    QLabel* stZC = nullptr;
    QLabel* stZR = nullptr;
    QLineEdit* DBEdit_JE = nullptr;
    QLineEdit* DBEdit_ZPH = nullptr;
    HeaderBoxes* m_boxes = nullptr;
};

} // namespace lc::settlement
