#pragma once

#include "stock/forms/StockBillWindow.h"

namespace lc::stock {

// 报溢单: any active goods with the first colour, typed or scanned serials,
// the purchase price as cost; approval books them into the warehouse.
class TFormKC_BYD : public TStockBillWindow {
    Q_OBJECT
public:
    TFormKC_BYD(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
};

} // namespace lc::stock
