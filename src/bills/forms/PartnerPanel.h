#pragma once

#include "bills/HeaderPartner.h"

#include <QList>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace lc::bills {

class BillDocument;

// The header's partner of a bill window: the code box DBEdit_DW (a typed
// code, initials, phone or mobile is looked up when the box is left or
// Enter is pressed), the picker button btTS, the read-only name DBEdit_DWMC
// and one balance label "st" + field per balance the kind shows, each after
// its short caption "lb" + field ("预收：") (a supplier's stYUFYE 预付余额, stYINFYE 应付余额, stYINSYE
// 应收余额; a customer's stYUSYE 预收余额, stYINSYE, stYINFYE; the
// settlement bills' four). All rules are HeaderPartner's; the window drops
// the panel into its header and calls showPartner() after a bill is loaded.
class PartnerPanel : public QWidget {
    Q_OBJECT
public:
    PartnerPanel(const PickerContext& ctx, BillDocument& doc, QWidget* parent = nullptr);
    ~PartnerPanel() override;

    HeaderPartner& service() { return m_partner; }
    QLineEdit* codeBox() const { return DBEdit_DW; }

    // The code and name of the header and the balances (GetJE), after the
    // partner row is read again.
    void showPartner();
    // Enabled while the bill is open and not approved (the code box and the
    // button carry tag 9, so a bill window's SetState does this too).
    void setEditable(bool editable);
    // Shows or hides the balance captions and labels together.
    void setBalancesVisible(bool visible);

    // What the box and the button do (also for the window's hot keys).
    PartnerOutcome DBEdit_DWExit();
    PartnerOutcome btTSClick();
    // A code the program gives (a member card's member), as the box would
    // take it but without the typed-code rules.
    PartnerOutcome enterCode(const QString& code);

Q_SIGNALS:
    // The header got a partner (the window may re-price its lines).
    void partnerTaken();

private:
    void showHeader();
    void finish(PartnerOutcome outcome);

    BillDocument& m_doc;
    HeaderPartner m_partner;
    bool m_busy = false;
    QLineEdit* DBEdit_DW = nullptr;
    QPushButton* btTS = nullptr;
    QLineEdit* DBEdit_DWMC = nullptr;
    struct BalanceBox {
        QString field;
        QLabel* caption = nullptr;
        QLabel* value = nullptr;
    };
    QList<BalanceBox> m_balances;
};

} // namespace lc::bills
