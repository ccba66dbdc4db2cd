#pragma once

#include "bills/forms/BillWindow.h"

class QComboBox;
class QLabel;

namespace lc::bills {
class PartnerBillHeader;
}

namespace lc::settlement {

// 核销单: the partner's open documents of two sides written off against
// each other. One grid lists both sides (方向 1 left, 2 right, each side
// numbered on its own); the kind box ComboBox1 picks the lists. The rules
// are the settlement layer's (SettlementBills.h).
class TFormJS_HXD : public bills::TBillWindow {
    Q_OBJECT
public:
    TFormJS_HXD(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);

    bills::PartnerBillHeader* header() const { return m_header; }
    QComboBox* kindBox() const { return ComboBox_LX; }
    // The kind changed: both sides again for the header's partner.
    void ComboBox_LXChange();
    // 刷新[&R]: both sides again; 刷新(左) / 刷新(右): that side only.
    void tbRefreshClick();
    void tbRefresh1Click();
    void tbRefresh2Click();
    // 自动分配(左) / 自动分配(右).
    void tbAuto1Click();
    void tbAuto2Click();

protected:
    void billShown() override;
    void prepareGrid() override;
    void runHotKey(const QString& action) override;

private:
    void showTotals();
    void rebuild(int side = 0);

    bills::PartnerBillHeader* m_header = nullptr;
    QComboBox* ComboBox_LX = nullptr;
    QLabel* stLeft = nullptr;
    QLabel* stRight = nullptr;
    bool m_building = false;
};

} // namespace lc::settlement
