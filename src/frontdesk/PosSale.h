#pragma once
// The front-desk sale (前台销售), GUI-free: one sales bill of kind XSD at a
// time, built from the scan box, settled (approved and posted) at once, held
// and taken back. The bill is the sales issue's (tables, rights and numbers of
// XSD, the sale-pricing engine, the stock, receivable and member postings);
// PosSale adds the counter's rules: the scan box, the customer step that keeps
// the salesperson, the salesperson step, the line deletion right, the money
// boxes, the settle checks (open amount, stored-value card, member card), the
// device calls after the commit and the next bill.

#include "bills/BillController.h"
#include "bills/HeaderPartner.h"
#include "bills/SalesBills.h"
#include "core/Decimal.h"
#include "frontdesk/PosCommon.h"

#include <QColor>
#include <QString>

#include <functional>
#include <memory>

namespace lc {
class IniFile;
}

namespace lc::bills {
class LineEntry;
}

namespace lc::frontdesk {

// The devices beside the till. Every hook may be empty (no device); none may
// block the sale: a hook that talks to slow hardware queues the work and
// returns at once, and reports its own failures.
struct PosDevices {
    // The customer display: mode 2 the amount due, 3 the money received,
    // 4 the change, 5 cleared (amount 0).
    std::function<void(int mode, const Decimal& amount)> display;
    // The voice announcer: a word ("总计", "收款", "找零") and an amount.
    std::function<void(const QString& word, const Decimal& amount)> speak;
    // Opens the cash drawer. Empty: the station's drawer through the core
    // (openCashDrawer with the station's settings).
    std::function<void()> openDrawer;
    // Prints the bill shown (receipt or report, the print format of
    // "XSD_POS"); false when nothing was printed. The failure is reported by
    // the printer itself. Empty: printing does nothing.
    std::function<bool(bills::BillDocument& bill)> print;
};

// The station's front-desk settings (Default.ini [POS] and [XSD_POS]).
struct PosOptions {
    bool autoNumber = true;           // [POS] DH
    bool drawerAfterSettle = false;   // [POS] QX
    bool printAfterSettle = false;    // [POS] DY
    bool salespersonRequired = false; // [POS] BX
    QString saleType = QStringLiteral("零售"); // [XSD_POS] LX
    bool sound = true;                // [XSD_POS] Sound
    bool searchFast = false;          // [XSD_POS] SearchFast: no initials look-up

    static PosOptions read(const IniFile& ini);
    // [XSD_POS] LX, Sound, SearchFast (written when the window closes).
    void write(IniFile& ini) const;
};

// The till's title line and message (GG_XTBL): the shop's advertising word
// (Adv_Word, else the company name) with its font, size and colour, and the
// announcement MSG. Reading never fails the till: a database error leaves
// the title and the message empty.
struct PosBanner {
    QString title;    // " - " + the word; empty after an error
    QString fontName; // empty: the window's font
    int fontSize = 0; // points; 0: the window's size
    QColor color;     // invalid: the window's colour
    QString message;
};
PosBanner readPosBanner(db::Database& db, const QString& companyName);

// The front-desk sale kind: the sales issue with the window code "XSD_POS"
// (its hot-key range, grid layout and print format; rights and numbers of
// XSD), the salesperson "营业员" required in place of department and handler,
// the settle word "落单" in its messages and stock refusals, no success
// message, the below-cost question "...您确信要落单吗？", and the
// stored-value amount J2 at most the amount due YJS (checked again inside the
// transaction).
const bills::BillDescriptor& posSaleBill();

// Where the cursor goes after a scan-box entry.
enum class PosFocus {
    Stay,        // the scan box keeps it
    Salesperson, // the salesperson box
    Received,    // the received amount
    Allocation,  // the allocation dialog opens (a method of several accounts)
};

class PosSale {
public:
    // Over a controller of posSaleBill() that the caller keeps (the window's).
    PosSale(bills::BillController& controller, PosOptions options = {}, PosDevices devices = {});
    // With a controller of its own.
    PosSale(db::Database& db, LoginState& state, Interaction& ui, PosOptions options = {}, PosDevices devices = {});
    ~PosSale();

    bills::BillController& controller() { return *m_controller; }
    bills::BillDocument& document() { return m_controller->document(); }
    bills::SalesBill& sales() { return *m_sales; }
    // The line entry of the scan box and the grid's columns (the window's
    // grid may hand its own).
    bills::LineEntry& lineEntry();
    void setLineEntry(bills::LineEntry* entry) { m_entry = entry; }
    const PosOptions& options() const { return m_options; }
    PosOptions& options() { return m_options; }
    const PosRights& rights() const { return m_rights; }
    PosDevices& devices() { return m_devices; }
    bool editable() const;

    // FormShow: with automatic numbering a new bill of the next number
    // (true), else no bill (the cashier types a number; false).
    bool startNext();
    // A number typed into the number box: loads the bill (rights as the
    // bill loader checks them) or starts a new one of that number.
    bool openNumber(const QString& number);
    // Previous / next bill (hot keys 701, 702): the adjacent bill loaded; the
    // member card taken for the bill left goes with it. False when the bill
    // shown stays.
    bool step(BillDirection direction);

    // --- the scan box (Enter) -----------------------------------------------------
    // The text read as the first form that fits: empty (the cursor goes on);
    // "+" and a number of at most 12 characters (the current line's SL); a
    // number with "." of at most 12 characters while prices may be typed
    // (the current line's DJ); at most 2 characters naming a settlement
    // method (the method); under 14 characters a goods code or barcode; 14
    // or more a serial of the store's stock. `taken` tells whether the text
    // was used (the box is then emptied).
    PosFocus scan(const QString& text, bool* taken = nullptr);

    // --- the customer --------------------------------------------------------------
    // Typed into the customer box (code, initials, phone, mobile) or given by
    // the program (exact code, the walk-in customer when none). The overdue
    // check may keep the previous customer. The salesperson stays. A member
    // with stored value switches the method to the first stored-value one.
    bills::PartnerOutcome enterCustomer(const QString& text, bool typed);
    // The customer picker (hot key 401, btTS).
    bills::PartnerOutcome chooseCustomer();
    // The member card (hot key 408): the card's member becomes the customer
    // and the card number is kept for the settle and the receipt.
    bool takeMemberCard();
    // The card taken for the bill shown; empty once another bill is shown,
    // however it was loaded.
    QString cardNo() const;
    // The customer's balances as the window shows them (预收余额, 应收余额,
    // 应付余额, 累计积分, 剩余积分): caption and text, empty for 0.
    QList<std::pair<QString, QString>> customerBalances() const;

    // --- the salesperson -----------------------------------------------------------
    // A code typed: the employees of the bill's store (MRCK empty or starting
    // with the store) by code or login name; one is taken, else the picker
    // "营业员" opens with the text. Without POS_ChangeYYY nothing changes.
    bool enterSalesperson(const QString& text);
    bool chooseSalesperson();

    // --- lines ---------------------------------------------------------------------
    // Hot key 801: refused silently on an approved bill and, for a line with
    // goods, without POS_DeleteSP; the goods' gift lines go with it.
    bool deleteLine(int row);

    // --- money ---------------------------------------------------------------------
    // The settlement method chosen by code (box or scan box).
    bool chooseMethod(const QString& code);
    int methodType() const; // BM_JSFS.LX of the bill's method, -1 when none
    // The received amount typed; refused texts are told (false).
    bool setReceived(const QString& text);
    // Entering the received box: SK := YJS when 0, the total announced.
    void receivedEntered();
    // SK typed (while the box has the focus): shown on the display.
    void receivedTyped();
    // Leaving it: the change on the display, received and change announced.
    void receivedLeft();

    // --- settle, hold, take, print -----------------------------------------------
    // "落单(&L)" (hot key 601; 600 with exact payment first): right OK, save,
    // the open amount (refused without POS_AllowArrears, asked with it), the
    // stored-value amount at most YJS, the member card (validity, state,
    // password); then one transaction (the stamp on the unapproved bill,
    // stock out, receivable, member points and card) and, after the commit,
    // the consumption SMS, the drawer, the print, the display cleared, the
    // previous amounts and the next bill. True when the bill was posted.
    bool settle(bool exactPayment = false);
    // "挂单(&G)": the bill saved unapproved, then the next bill.
    bool hold();
    // "提单(&T)": a held bill chosen in the list, loaded; its maker becomes
    // the operator (saved with the bill's next save).
    bool take(const QString& number);
    // "打印(&P)": right Print; an unsettled bill needs POS_PrePrint and a save.
    bool print();

    // The previous bill's amount due, received and change (前单应收/收款/找零).
    struct Previous {
        Decimal due, received, change;
    };
    const Previous& previous() const { return m_previous; }

    // The texts.
    static QString arrearsRefusal();  // "有欠款，不能销售！"
    static QString arrearsQuestion(); // "有欠款，您确信要落单吗？"
    static QString cardAboveDueMessage(); // "[储值卡]结算金额不能大于[应收]金额！"

private:
    // Kept by the bill's pricing engine for this bill and customer.
    void setCardNo(const QString& card);
    void init();
    void storedBillLoaded();
    void afterSettle();
    void showDue();
    void openDrawer();

    std::unique_ptr<bills::BillController> m_own;
    bills::BillController* m_controller = nullptr;
    std::unique_ptr<bills::SalesBill> m_sales;
    std::unique_ptr<bills::LineEntry> m_ownEntry;
    bills::LineEntry* m_entry = nullptr;
    std::unique_ptr<bills::HeaderPartner> m_customer;
    PosOptions m_options;
    PosDevices m_devices;
    PosRights m_rights;
    Previous m_previous;
    QString m_deptName;
};

} // namespace lc::frontdesk
