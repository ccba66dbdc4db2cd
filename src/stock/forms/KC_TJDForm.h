#pragma once

#include "stock/forms/StockBillWindow.h"

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

namespace lc::stock {

// 调价单: new selling prices of goods for a store (or every store) during a
// period; lines typed, picked or fetched by category, one new price set as
// a percentage over the purchase price. Approval only stamps the bill.
class TFormKC_TJD : public TStockBillWindow {
    Q_OBJECT
public:
    TFormKC_TJD(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);

    void BitBtn1Click(); // 提取
    void BitBtn2Click(); // 执行

protected:
    void fillNewBill() override;
    void runHotKey(const QString& action) override;

private:
    QDateEdit* DateTimePicker_SX1 = nullptr;
    QDateEdit* DateTimePicker_SX2 = nullptr;
    QComboBox* DBLookupComboboxEh_LB = nullptr;
    QComboBox* ComboBox_ZK = nullptr;
    QLineEdit* Edit_ZK = nullptr;
};

} // namespace lc::stock
