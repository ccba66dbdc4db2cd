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
    // Goods code entered into a line: typed text is looked up by bar code,
    // code or initials; a code from the picker by code. Returns whether the
    // line took the goods.
    bool SQL_MXSPBMSetText(int row, const QString& text, bool fromPicker);
    // The goods column's button: the goods picker; each chosen code goes into
    // a line of its own.
    void DBGridEh1Columns1EditButtonClick();

protected:
    void readHeader() override;
    void prepareGrid() override;
    void runHotKey(const QString& action) override;

private:
    void takeGoods(int row, const RecordRow& goods);
    QComboBox* ComboBox_CK = nullptr;
};

} // namespace lc::bills
