#pragma once
// The member bills' windows: the top-up bill 充值单 (TFormJS_CZD) and the
// points redemption bill 兑现积分单 (TFormHY_DFD) with its history
// (TFormHY_Dxjf). Modal dialogs over the bill frame, header only; every rule
// is MemberBills.h's.
#include "bills/forms/BillWindow.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QVBoxLayout;

namespace lc {
class WindowRegistry;
}

namespace lc::bills {

class PartnerPanel;

// The member, the handler list and what the two bills share.
class MemberBillWindow : public TBillWindow {
    Q_OBJECT
public:
    MemberBillWindow(TFormDM& dm, Interaction& ui, const BillDescriptor& descriptor, QWidget* parent);
    PartnerPanel* member() const { return m_member; }
    QComboBox* handler() const { return DBLookupComboboxEh_JBR; }
    // A new bill's member (from the window that opened the bill).
    void setMember(const QString& code);

protected:
    void runHotKey(const QString& action) override;
    void closeEvent(QCloseEvent* event) override;
    QVBoxLayout* rows() const;

    PartnerPanel* m_member = nullptr;
    QComboBox* DBLookupComboboxEh_JBR = nullptr;
};

class TFormJS_CZD : public MemberBillWindow {
    Q_OBJECT
public:
    TFormJS_CZD(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
    QComboBox* topUpKind() const { return DBLookupComboboxEh_LX; }
    QLineEdit* amount() const { return DBEdit_JE; }
    QComboBox* settlement() const { return DBLookupComboboxEh_JSFS; }

protected:
    void billShown() override;
    void runHotKey(const QString& action) override;

private:
    QComboBox* DBLookupComboboxEh_LX = nullptr;
    QLineEdit* DBEdit_JE = nullptr;
    QLabel* DBEdit_ZS = nullptr;
    QLabel* DBEdit_HJ = nullptr;
    QComboBox* DBLookupComboboxEh_JSFS = nullptr;
};

class TFormHY_DFD : public MemberBillWindow {
    Q_OBJECT
public:
    TFormHY_DFD(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
    QLineEdit* points() const { return DBEdit_DXJF; }
    // "兑现历程(&H)": the member's redemption history.
    void btDXLCClick();

protected:
    void runHotKey(const QString& action) override;

private:
    QLineEdit* DBEdit_DXJF = nullptr;
    QLineEdit* DBComboBox_DXNR = nullptr;
    QLabel* stSYJF = nullptr;
    QPushButton* btDXLC = nullptr;
};

// 兑现积分历程: the read-only list of a member's approved redemptions.
class TFormHY_Dxjf : public QDialog {
    Q_OBJECT
public:
    TFormHY_Dxjf(TFormDM& dm, const QString& memberCode, const QString& memberName, QWidget* parent = nullptr);
    QTableWidget* grid() const { return DBGridEh1; }

private:
    QTableWidget* DBGridEh1 = nullptr;
};

// Opens the top-up or redemption bill modally for a member (new bill).
void openTopUpForMember(TFormDM& dm, Interaction& ui, const QString& memberCode, QWidget* parent);
void openRedemptionForMember(TFormDM& dm, Interaction& ui, const QString& memberCode, QWidget* parent);

void registerMemberBillWindows(WindowRegistry& windows);

} // namespace lc::bills
