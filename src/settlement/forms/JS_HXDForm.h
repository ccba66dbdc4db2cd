#pragma once

#include "bills/forms/BillWindow.h"

class QComboBox;
class QLabel;
class QToolBar;

namespace lc {
class DataGrid;
}

namespace lc::bills {
class PartnerBillHeader;
}

namespace lc::settlement {

// 核销单: the partner's open documents of two sides written off against
// each other: the left side (POS 1) in the frame's grid, the right side
// (POS 2) in the grid below the splitter, each side numbered on its own and
// with its total in the footer; the kind box picks the lists. Both grids
// show the one set of lines, each the rows of its side. The rules are the
// settlement layer's (SettlementBills.h).
class TFormJS_HXD : public bills::TBillWindow {
    Q_OBJECT
public:
    TFormJS_HXD(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);

    bills::PartnerBillHeader* header() const { return m_header; }
    DataGrid* rightGrid() const { return DBGridEh2; }
    QComboBox* kindBox() const { return ComboBox_LX; }
    // The kind changed: both sides again for the header's partner.
    void ComboBox_LXChange();
    // Both sides again; 刷新 under a grid: that side only.
    void tbRefreshClick();
    void tbRefresh1Click();
    void tbRefresh2Click();
    // 自动分配 under the left and the right grid.
    void tbAuto1Click();
    void tbAuto2Click();

protected:
    void billShown() override;
    void prepareGrid() override;
    void runHotKey(const QString& action) override;
    // A line of the right side is focused in the right grid.
    void focusLineColumn(const QString& field) override;

private:
    void showTotals();
    void showSides(); // each grid shows the rows of its side
    void sidesLater();
    void rebuild(int side = 0);

    bills::PartnerBillHeader* m_header = nullptr;
    QComboBox* ComboBox_LX = nullptr;
    QLabel* stLeft = nullptr;
    QLabel* stRight = nullptr;
    bool m_building = false;
    bool m_sidesPending = false;
    DataGrid* DBGridEh2 = nullptr;
    QToolBar* ToolBar3 = nullptr;
};

} // namespace lc::settlement
