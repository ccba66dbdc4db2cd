#pragma once

#include "bills/ReorderSuggestions.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace lc {
class TFormDM;
class Interaction;
} // namespace lc

namespace lc::bills {

// The reorder suggestion dialogs of the purchase order: by the goods'
// minimum and maximum stock ("根据最高与最低库存设置生成订单",
// FormCG_DHD_ReferKC) or by the sales of the last N days
// ("根据期间销售数量生成订单", FormCG_DHD_ReferXS). Category and brand
// narrow the goods; "生成[&G]" makes the proposal (ReorderSuggestions), as
// often as wanted; "确定[&O]" hands it back, "退出[&E]" discards it. The
// prices are shown only to users who may see costs. Writes nothing.
class TFormCG_DHD_Refer : public QDialog {
    Q_OBJECT
public:
    TFormCG_DHD_Refer(TFormDM& dm, Interaction& ui, SuggestionBasis basis, const QString& supplier,
                      QWidget* parent = nullptr);

    const QList<SuggestionRow>& proposal() const { return m_rows; }
    void tbGenerateClick();

protected:
    void done(int result) override;

private:
    void showRows();

    TFormDM& m_dm;
    Interaction& m_ui;
    SuggestionBasis m_basis;
    QString m_supplier;
    QList<SuggestionRow> m_rows;
    QComboBox* ComboBox_LB = nullptr;
    QComboBox* ComboBox_PP = nullptr;
    QLineEdit* Edit_Days = nullptr;
    QTableWidget* DBGridEh1 = nullptr;
};

} // namespace lc::bills
