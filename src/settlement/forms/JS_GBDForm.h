#pragma once

#include "bills/forms/BillWindow.h"
#include "core/RecordSet.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace lc {
class DataGrid;
}
namespace lc::bills {
class PartnerBillHeader;
}

namespace lc::settlement {

struct PartnerGoodsKind;

// 供货商保价单, 经销商保价单, 供货商返利单, 经销商返利单: one window class
// over the four descriptions. The header takes the partner with its
// balances, department, handler, the term, the money settled now and the
// settlement method (a several-accounts method is split with
// 结算金额分配); the goods lines; on the right the source panel: 汇总 lists
// the partner's stock rows, or its sales or purchases of the period, and
// 添加 makes the chosen row a line. The rules are ProtectionBills.h's.
class TFormJS_GBD : public bills::TBillWindow {
    Q_OBJECT
public:
    TFormJS_GBD(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);

    bills::PartnerBillHeader* header() const { return m_header; }
    DataGrid* sourceGrid() const { return DBGridEh2; }
    QDateEdit* sourceFrom() const { return DateTimePicker2; }
    QDateEdit* sourceTo() const { return DateTimePicker3; }
    // 汇总: the source list for the header's partner (and the goods box).
    void btHZClick();
    // 添加: the source list's current row becomes a line.
    void btTJClick();
    // 结算金额分配(&F).
    void btAssignJEClick();
    // The source panel's goods box left, and its picker button.
    void Edit_SPBMExit(bool typed);
    void btCodeClick();
    // A period name chosen: both dates of the source panel.
    void ComboBox_sdChange();

protected:
    TFormJS_GBD(TFormDM& dm, Interaction& ui, const PartnerGoodsKind& kind, QWidget* parent);
    void fillNewBill() override;
    void billShown() override;
    void runHotKey(const QString& action) override;
    void prepareGrid() override;

private:
    bool takeGoods(int row, const QString& code, bool typed);
    bool takeColour(int row, const QString& text, bool pick);
    bool pickWarehouse(int row);

    const PartnerGoodsKind& m_kind;
    bills::PartnerBillHeader* m_header = nullptr;
    QComboBox* DBComboBox_QX = nullptr;
    QLabel* stZJE = nullptr;
    QLineEdit* DBEdit_XS = nullptr;
    QPushButton* btAssignJE = nullptr;
    QLineEdit* Edit_SPBM = nullptr;
    QPushButton* btCode = nullptr;
    QLabel* stSPMC = nullptr;
    QComboBox* ComboBox_sd = nullptr;
    QDateEdit* DateTimePicker2 = nullptr;
    QDateEdit* DateTimePicker3 = nullptr;
    QPushButton* btHZ = nullptr;
    QPushButton* btTJ = nullptr;
    DataGrid* DBGridEh2 = nullptr;
    RecordSet m_source;
};

class TFormJS_KBD : public TFormJS_GBD {
    Q_OBJECT
public:
    TFormJS_KBD(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
};
class TFormJS_GFD : public TFormJS_GBD {
    Q_OBJECT
public:
    TFormJS_GFD(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
};
class TFormJS_KFD : public TFormJS_GBD {
    Q_OBJECT
public:
    TFormJS_KFD(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
};

} // namespace lc::settlement
