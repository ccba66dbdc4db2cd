#pragma once

#include "bills/forms/BillWindow.h"

namespace lc::bills {

// 期初往来余额单: partners' opening balances and member totals.
class TFormQC_WLD : public TBillWindow {
    Q_OBJECT
public:
    TFormQC_WLD(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);

protected:
    void prepareGrid() override;
};

} // namespace lc::bills
