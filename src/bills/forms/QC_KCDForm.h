#pragma once

#include "bills/forms/GoodsBillWindow.h"

namespace lc::bills {

// 期初商品库存单: the opening stock of one warehouse. Its goods, colour,
// serial, supplier and import rules are the line entry service's; the
// window declares its columns and its warehouse box.
class TFormQC_KCD : public TGoodsBillWindow {
    Q_OBJECT
public:
    TFormQC_KCD(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
};

} // namespace lc::bills
