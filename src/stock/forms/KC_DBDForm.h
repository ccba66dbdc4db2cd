#pragma once

#include "stock/forms/StockBillWindow.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace lc::stock {

// 调拨单: lines from the sending warehouse's stock, priced by the bill's
// price kind (适用价格; other than cost only with the right YJDB), the
// transfer cost and difference per line, "全部调拨", the scan box, "参考"
// from a receipt or another transfer, and the confirmation state.
class TFormKC_DBD : public TStockBillWindow {
    Q_OBJECT
public:
    TFormKC_DBD(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
    // Remembers the price kind (Default.ini [DBD] SYJG) for the next window.
    ~TFormKC_DBD() override;

    QString priceKind() const { return m_priceKind; }
    // The price kind chosen by the user: lines re-priced, remembered.
    void DBComboBox_JGClick(const QString& kind);
    // "全部调拨": every stock row of the sending warehouse (of the category).
    void btALLClick();
    // The scan box: a goods code or, from 14 characters, a serial.
    void Edit_CHKHEnter();
    // "参考[&K]": lines from a receipt (0) or another transfer (1).
    void copyFrom(int source);

protected:
    void fillNewBill() override;
    void prepareGrid() override;
    void runHotKey(const QString& action) override;

private:
    void applyPriceKind(const QString& kind);
    void rememberPriceKind();

    QString m_priceKind;
    QComboBox* DBComboBox_JG = nullptr;
    QComboBox* DBLookupComboboxEh_LB = nullptr;
    QPushButton* btALL = nullptr;
    QLineEdit* Edit_CHKH = nullptr;
    QLabel* lbMessage = nullptr;
};

} // namespace lc::stock
