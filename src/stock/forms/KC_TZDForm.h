#pragma once

#include "stock/forms/StockBillWindow.h"

namespace lc::stock {

// 库存成本差额调整单: choosing the warehouse fills the lines with the residual
// amounts of its stock rows of quantity 0; no line is entered by hand.
class TFormKC_TZD : public TStockBillWindow {
    Q_OBJECT
public:
    TFormKC_TZD(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);

    void warehouseChosen();
};

} // namespace lc::stock
