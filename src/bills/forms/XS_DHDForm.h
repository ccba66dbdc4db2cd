#pragma once

#include "bills/SalesBills.h"
#include "bills/forms/GoodsBillWindow.h"

#include <memory>

class QLabel;
class QLineEdit;

namespace lc::bills {

class PartnerBillHeader;

// 销售订货单: a customer's order with its advance. Lines show the
// warehouse's stock; "生成补货单(&B)" on an approved order opens the
// replenishment request made from it (TFormXS_BHD, modal). Beside the
// lines, DBGridEh2 (销售记录) shows the customer's last sales of the current
// line's goods.
class TFormXS_DHD : public TGoodsBillWindow {
    Q_OBJECT
public:
    TFormXS_DHD(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
    ~TFormXS_DHD() override;

    PartnerBillHeader* header() const { return m_header; }
    SalesBill& sales() { return *m_sales; }
    void btGenerateClick();
    DataGrid* historyGrid() const { return DBGridEh2; }
    // The sales history of the bill's customer and the current line's goods.
    void DBEdit_SPBMChange();

protected:
    void fillNewBill() override;
    void billShown() override;
    void runHotKey(const QString& action) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<SalesBill> m_sales;
    PartnerBillHeader* m_header = nullptr;
    QComboBox* DBComboBox_LX = nullptr;
    QLabel* DBEdit_HJ = nullptr;
    QLineEdit* DBEdit_YS = nullptr;
    QPushButton* btGenerate = nullptr;
    DataGrid* DBGridEh2 = nullptr;
    std::unique_ptr<RecordSet> m_history;
    QString m_historyKey; // customer and goods the history shows
};

// 销售补货单: what a warehouse needs for a sales order; a modal bill.
class TFormXS_BHD : public TGoodsBillWindow {
    Q_OBJECT
public:
    TFormXS_BHD(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
};

// Shows, modally, the replenishment request last shown at this station
// (Default.ini [XSD] ID_BHD, shared by every window that offers 补货; an
// empty request when there is none) and remembers the number it showed last.
void showLastReplenishmentRequest(TFormDM& dm, Interaction& ui, QWidget* parent);

} // namespace lc::bills
