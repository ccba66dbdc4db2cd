#pragma once

#include "bills/forms/BillWindow.h"

class QComboBox;
class QLabel;

namespace lc::settlement {

class HeaderBoxes;

// 待摊费用摊销单: the expense account charged (摊销帐户), department and
// handler; a new bill lists every open prepaid-expense line, of which only
// 本次摊销金额 is typed. The rules are PrepaidBills.h's.
class TFormJS_TXD : public bills::TBillWindow {
    Q_OBJECT
public:
    TFormJS_TXD(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
    HeaderBoxes* header() const { return m_boxes; }
    QComboBox* account() const { return DBLookupComboboxEh_KM; }

protected:
    void fillNewBill() override;
    void prepareGrid() override;
    void runHotKey(const QString& action) override;

private:
    HeaderBoxes* m_boxes = nullptr;
    QComboBox* DBLookupComboboxEh_KM = nullptr;
    QLabel* stKMQC = nullptr;
};

} // namespace lc::settlement
