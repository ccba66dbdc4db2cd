#pragma once

#include "bills/forms/BillWindow.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace lc {
class DataGrid;
}

namespace lc::bills {
class PartnerBillHeader;
}

namespace lc::settlement {

struct MoneyBillKind;

// The open-document list's designed column widths (receipts, payments,
// write-offs).
void designedListWidths(DataGrid* grid);

// 收款单 and 付款单: one window class over the receipt's or the payment's
// description. The header takes the partner (the open-document list is
// built for it), department, handler, the advance box, the money received
// or paid, the reduction and the settlement method; the grid lists the
// partner's open documents, of which only 本次收款/本次付款 is typed. The
// rules are the settlement layer's (SettlementBills.h).
class TFormJS_SKD : public bills::TBillWindow {
    Q_OBJECT
public:
    TFormJS_SKD(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);

    bills::PartnerBillHeader* header() const { return m_header; }
    // 本款是预收款: an advance empties the list, an allocation builds it.
    void CheckBox1Click();
    // 刷新[&R]: the list again for the header's partner.
    void tbRefreshClick();
    // 自动分配[&K]: the money received spread over the lines.
    void tbAutoClick();

protected:
    TFormJS_SKD(TFormDM& dm, Interaction& ui, const MoneyBillKind& kind, QWidget* parent);
    void billShown() override;
    void prepareGrid() override;
    void runHotKey(const QString& action) override;

private:
    void showTotals();

    const MoneyBillKind& m_kind;
    bills::PartnerBillHeader* m_header = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QLineEdit* DBEdit_SS = nullptr; // 实收金额 / 实付金额 (ZJE)
    QLineEdit* DBEdit_TJ = nullptr; // 调减 (TJE)
    QLabel* stSKHJ = nullptr;       // 收款合计 / 付款合计
    bool m_building = false; // the list is being built: lines may be added
};

// 付款单.
class TFormJS_FKD : public TFormJS_SKD {
    Q_OBJECT
public:
    TFormJS_FKD(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
};

} // namespace lc::settlement
