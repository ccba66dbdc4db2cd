#pragma once

#include "bills/HeaderPartner.h"

#include <QList>
#include <QObject>

class QCheckBox;
class QComboBox;
class QLabel;
class QHBoxLayout;
class QLayout;
class QLineEdit;
class QPushButton;
class QWidget;

namespace lc {
class TFormDM;
class Interaction;
} // namespace lc

namespace lc::bills {

class BillDocument;
class HeaderBinder;
class PartnerPanel;

// The header inputs every partner bill window shares (purchase receipt,
// return and order, the sales kinds, the settlement bills with a partner;
// the other settlement windows take its input makers): the partner panel (code, picker, name, balances), department,
// handler and settlement method, each
// a list bound to the header's code and name through the window's binder;
// the handler list and the partner panel follow their fields. Inputs carry
// tag 9 (disabled on an approved bill). The rules are the services'
// (HeaderPartner, the settlement lines).
class PartnerBillHeader : public QObject {
    Q_OBJECT
public:
    PartnerBillHeader(TFormDM& dm, Interaction& ui, BillDocument& doc, HeaderBinder& binder, QWidget* window,
                   const QList<int>& methodTypes);

    PartnerPanel* partner() const { return Partner; }
    QComboBox* department() const { return DBLookupComboboxEh_BM; }
    QComboBox* handler() const { return DBLookupComboboxEh_JBR; }
    QComboBox* settlement() const { return DBLookupComboboxEh_JSFS; }

    // A new bill once: the station's default supplier entered
    // programmatically (no fallback: a supplier that is not an active
    // partner leaves the bill without one), the settlement method's name.
    void fillNewBill();
    // The header's hot-key actions: focusPartner, focusHandler,
    // focusSettlement, pickPartner, billDiscount (asks for ZDZK), and the window's own focus actions
    // (`more`: action name -> widget). False: not one of them.
    bool runHotKey(const QString& action, const QList<std::pair<const char*, QWidget*>>& more = {});
    // A header amount as shown: 2 decimals, empty when not set or no bill.
    static QString moneyText(const BillDocument& doc, const char* field);

    // Adds "label" + widget to a row.
    static void labelled(QHBoxLayout* row, const char* text, QWidget* widget);
    // A list or an edit with tag 9 and an object name.
    static QComboBox* combo(QWidget* owner, const char* name, int chars);
    static QLineEdit* edit(QWidget* owner, const char* name, int chars);
    // A read-only amount of the header (total, amount due), wide enough for it.
    static QLabel* amount(QWidget* owner, const char* name);
    // The payment (or collection) term `DBComboBox_QX`: typed or one of 30,
    // 50, 100, 270, 360 days.
    static QComboBox* termBox(QWidget* owner);
    // The invoice kind `ComboBox_PJLX` (收据, 普通发票, 增值税发票) and the
    // invoice number `DBEdit_PJHM`, added to `row` with their labels.
    static void addInvoiceInputs(QHBoxLayout* row, QWidget* owner, QComboBox*& kind, QLineEdit*& number,
                                 int numberChars);
    // "结算金额分配(&F)" `btAssignJE`; with `disabledWhenApproved` it goes
    // off with the other inputs on an approved bill (the sales windows),
    // else it shows an approved bill's split read-only (the purchase windows).
    static QPushButton* allocationButton(QWidget* owner, bool disabledWhenApproved);
    // "使用当前供货商最近一次供货价格" (CheckBox_Price): new lines take the
    // supplier's last receipt price; ticking it re-enters the supplier.
    QCheckBox* lastPriceBox(class LineEntry& entry);
    // New lines take the bill's discount ZDZK (100 when not set) as it changes.
    void followBillDiscount(HeaderBinder& binder, LineEntry& entry);

Q_SIGNALS:
    // The header changed through these inputs (the window shows it again).
    void changed();

private:
    bool editable() const;
    void fillHandlers(const QString& department);
    static void select(QComboBox* box, const QString& code);

    TFormDM& m_dm;
    Interaction& m_ui;
    BillDocument& m_doc;
    PartnerPanel* Partner = nullptr;
    QComboBox* DBLookupComboboxEh_BM = nullptr;
    QComboBox* DBLookupComboboxEh_JBR = nullptr;
    QComboBox* DBLookupComboboxEh_JSFS = nullptr;
};

} // namespace lc::bills
