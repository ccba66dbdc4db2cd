#pragma once

#include "stock/forms/StockBillWindow.h"

namespace lc::stock {

// 报损单: goods, colours and serials from the warehouse's stock at their
// cost, a loss reason per line (BM_BSYY or any text).
class TFormKC_BSD : public TStockBillWindow {
    Q_OBJECT
public:
    TFormKC_BSD(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);

    // The reason column's button: the reason picker.
    void pickReasonClick();
};

} // namespace lc::stock
