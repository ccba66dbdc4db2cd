#pragma once

#include "bills/ReorderSuggestions.h"
#include "bills/SourceBills.h"
#include "bills/forms/GoodsBillWindow.h"

#include <memory>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;

namespace lc::bills {

class PartnerBillHeader;

// 采购订货单: what is ordered from a supplier, with its delivery (date,
// place, contact, contract) and the prepayment. The side panel shows the
// current line's goods: the last ten receipt lines, the stock of all
// warehouses and the quantity sold in the last N days. The lines are filled
// by hand, from another order or a replenishment request ("参考[&K]"), from
// a sheet ("导入[&I]") or from the reorder suggestions ("智能订货").
// 整单终止 on an approved order is written at once (the descriptor's
// "terminate", right OK). Every rule is the order's descriptor and the
// shared services.
class TFormCG_DHD : public TGoodsBillWindow {
    Q_OBJECT
public:
    TFormCG_DHD(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
    ~TFormCG_DHD() override;

    PartnerBillHeader* header() const { return m_header; }
    // "参考[&K]": the lines of a chosen order or replenishment request.
    void PopupMenu1_Click(const CopySource& source);
    // "智能订货": the suggestion dialog of the basis; its proposal is added.
    void suggestLines(SuggestionBasis basis);
    // 整单终止 ticked or cleared on an approved order.
    void DBCheckBox_TerminatedClick(bool checked);
    // The side panel follows the current line's goods.
    void DBEdit_SPBMChange();

protected:
    void fillNewBill() override;
    void billShown() override;
    void runHotKey(const QString& action) override;
    void closeEvent(QCloseEvent* event) override;

private:
    PartnerBillHeader* m_header = nullptr;
    QString m_panelGoods;
    std::unique_ptr<RecordSet> m_history;
    QLineEdit* DBEdit1 = nullptr; // LXR
    QLineEdit* DBEdit2 = nullptr; // LXDH
    QLineEdit* DBEdit3 = nullptr; // HTH
    QLineEdit* DBEdit4 = nullptr; // DHDD
    QDateEdit* DateTimePicker_JH = nullptr;
    QLabel* DBEdit_HJ = nullptr;
    QLineEdit* DBEdit_YF = nullptr;
    QCheckBox* DBCheckBox_Terminated = nullptr;
    QCheckBox* CheckBox_Price = nullptr;
    DataGrid* DBGridEh2 = nullptr;
    QLineEdit* Edit_KCSL = nullptr;
    QLineEdit* Edit_Days = nullptr;
    QLineEdit* Edit_XSSL = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
};

} // namespace lc::bills
