#pragma once

#include "bills/forms/BillWindow.h"

namespace lc::bills {

// 期初往来余额单: partners' opening balances and member totals.
class TFormQC_WLD : public TBillWindow {
    Q_OBJECT
public:
    TFormQC_WLD(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);

    // Partner entered into a line: typed text is looked up by code or
    // initials, a code from the picker by code. Returns whether the line took
    // the partner.
    bool SQL_MXDWBMSetText(int row, const QString& text, bool fromPicker);
    // The partner column's button: the partner picker (suppliers first).
    void DBGridEh1Columns4EditButtonClick();

protected:
    void prepareGrid() override;
    void runHotKey(const QString& action) override;
};

} // namespace lc::bills
