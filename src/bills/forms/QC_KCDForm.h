#pragma once

#include "bills/forms/BillWindow.h"

namespace lc::bills {

// 期初商品库存单: the opening stock of one warehouse.
class TFormQC_KCD : public TBillWindow {
    Q_OBJECT
public:
    TFormQC_KCD(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);

    // The warehouse chosen: it becomes the operator's default warehouse.
    void DBLookupComboboxEh_CKKeyValueChanged();

protected:
    void readHeader() override;
    void prepareGrid() override;

private:
    QComboBox* ComboBox_CK = nullptr;
};

} // namespace lc::bills
