#pragma once
// The till, GUI-free, in either direction: the front-desk sale (前台销售, a
// sales issue XSD) and the front-desk return (前台退货, a sales return XTD)
// are one counter over one bill at a time. PosCounter does what both do:
// new bills with the counter's defaults, typed numbers, stepping, the
// customer and member card, the salesperson, deleting lines, the method and
// the money box, the posting (right, save, the direction's own checks, the
// member card, one transaction, the print and the next bill) and printing.
// What tells the two apart is data (PosCounterRules) and two hooks
// (confirmPosting, posted); PosSale and PosReturn add the operations only
// one of them has.

#include "bills/BillController.h"
#include "bills/HeaderPartner.h"
#include "bills/SalesBills.h"
#include "core/Decimal.h"
#include "frontdesk/PosCommon.h"

#include <QString>

#include <functional>
#include <memory>

namespace lc {
class IniFile;
}

namespace lc::frontdesk {

enum class PosDirection { Sale, Return };

// Everything in which the sale and the return differ that is not an
// operation of only one of them.
struct PosCounterRules {
    PosDirection direction = PosDirection::Sale;
    // The window code: rights (of its base kind), hot-key range, grid layout,
    // print format and the station's settings section.
    QString window;
    QString caption;
    // The header field of the money box the cashier types: 收款 SK on a sale,
    // 本次现付 XJS on a return.
    QString paidField;
    // The customer's term and due date set when the bill is saved.
    QString termField, dueField;
    // The live promotions are loaded when the counter opens (the sale).
    bool promotions = false;
    // Deleting a goods line deletes its gift lines first (the sale).
    bool deletesGifts = false;
    // The salesperson changes only with POS_ChangeYYY (the sale); the
    // return lets any employee of the store be chosen.
    bool salespersonNeedsRight = false;
    // [POS] BX may leave a new bill without the operator as salesperson (the
    // sale); the return's salesperson is always the operator at first.
    bool salespersonOptional = false;
    // The right that prints a bill not posted yet; empty: none asked.
    QString prePrintRight;
};
const PosCounterRules& posCounterRules(PosDirection direction);

// The devices beside the till. Every hook may be empty (no device); none may
// block the counter: a hook that talks to slow hardware queues the work and
// returns at once, and reports its own failures. The return has a printer
// only.
struct PosDevices {
    // The customer display: mode 2 the amount due, 3 the money received,
    // 4 the change, 5 cleared (amount 0).
    std::function<void(int mode, const Decimal& amount)> display;
    // The voice announcer: a word ("总计", "收款", "找零") and an amount.
    std::function<void(const QString& word, const Decimal& amount)> speak;
    // Opens the cash drawer. Empty: the station's drawer through the core
    // (openCashDrawer with the station's settings).
    std::function<void()> openDrawer;
    // Prints the bill shown (receipt or report, the print format of the
    // window code); false when nothing was printed. The failure is reported
    // by the printer itself. Empty: printing does nothing.
    std::function<bool(bills::BillDocument& bill)> print;
};

// The station's front-desk settings (Default.ini [POS] and the window
// code's section). The sale reads all of them; the return reads DH, its own
// LX and its print box PrintDJ (into printAfterSettle).
struct PosOptions {
    bool autoNumber = true;           // [POS] DH, shared by both directions
    bool drawerAfterSettle = false;   // [POS] QX
    bool printAfterSettle = false;    // [POS] DY; the return's [XTD_POS] PrintDJ (审核通过后打印单据)
    bool salespersonRequired = false; // [POS] BX
    QString saleType = QStringLiteral("零售"); // [XSD_POS] / [XTD_POS] LX
    bool sound = true;                // [XSD_POS] Sound
    bool searchFast = false;          // [XSD_POS] SearchFast: no initials look-up

    static PosOptions read(const IniFile& ini, PosDirection direction = PosDirection::Sale);
    // The window's own settings (written when the window closes): the sale's
    // LX, Sound, SearchFast; the return's LX and PrintDJ.
    void write(IniFile& ini, PosDirection direction = PosDirection::Sale) const;
};

// The counter's bill kind over `base` (the sales issue or the sales
// return): the window code's kind, caption, print format and hot keys, the
// salesperson "营业员" required in place of department and handler, the bill
// dated by the server's clock at every save, no voucher or settlement-history
// buttons.
bills::BillDescriptor makePosBill(PosDirection direction, const bills::BillDescriptor& base);

// The front-desk sale kind: the sales issue as the counter's (above), the
// settle word "落单" in its messages and stock refusals, no success message,
// the below-cost question "...您确信要落单吗？", and the stored-value amount
// J2 at most the amount due YJS (checked again inside the transaction).
const bills::BillDescriptor& posSaleBill();
// The front-desk return kind: the sales return as the counter's (above), the
// stored-value method refused for a customer who is not a member before the
// refund check, the term FKQX of one day whatever the customer, the return's
// points (as the back-office return's, see SalePricing::setReturnPoints)
// and the approval's word "审核" ("审核成功！", "审核失败！原因：...").
const bills::BillDescriptor& posReturnBill();

class PosCounter {
public:
    using Printer = std::function<bool(bills::BillDocument& bill)>;

    virtual ~PosCounter();
    PosCounter(const PosCounter&) = delete;
    PosCounter& operator=(const PosCounter&) = delete;

    const PosCounterRules& rules() const { return m_rules; }
    bills::BillController& controller() { return *m_controller; }
    bills::BillDocument& document() { return m_controller->document(); }
    const bills::BillDocument& document() const { return m_controller->document(); }
    bills::SalesBill& sales() { return *m_sales; }
    const PosOptions& options() const { return m_options; }
    PosOptions& options() { return m_options; }
    const PosRights& rights() const { return m_rights; }
    PosDevices& devices() { return m_devices; }
    bool editable() const;

    // FormShow: with automatic numbering a new bill of the next number
    // (true), else no bill (the clerk types a number; false).
    bool startNext();
    // A number typed or handed over (the shift's bill list): loads the bill
    // (rights as the bill loader checks them) or starts a new one of that
    // number with the counter's defaults.
    bool openNumber(const QString& number);
    // Previous / next bill (hot keys 701, 702): the adjacent bill loaded; the
    // member card taken for the bill left goes with it. False when the bill
    // shown stays.
    bool step(BillDirection direction);

    // --- the customer --------------------------------------------------------------
    // Typed into the customer box (code, initials, phone, mobile) or given by
    // the program (exact code). The salesperson stays; what else follows the
    // customer is the bill kind's (the sale's walk-in customer, overdue check
    // and stored-value method; the return's one-day term).
    bills::PartnerOutcome enterCustomer(const QString& text, bool typed);
    // The customer picker (hot key 401, btTS).
    bills::PartnerOutcome chooseCustomer();
    // The member card (hot key 408): the card's member becomes the customer
    // and the card number is kept for the posting's card check (and the
    // sale's receipt).
    bool takeMemberCard();
    // The card taken for the bill shown; empty once another bill is shown,
    // however it was loaded.
    QString cardNo() const;

    // --- the salesperson -----------------------------------------------------------
    // A code typed: the employees of the bill's store (MRCK empty or starting
    // with the store) by code or login name; one is taken, else the picker
    // "营业员" opens with the text. Nothing changes without POS_ChangeYYY
    // where the rules ask for it.
    bool enterSalesperson(const QString& text);
    bool chooseSalesperson();

    // --- lines ---------------------------------------------------------------------
    // Hot key 801: refused silently on an approved bill and, for a line with
    // goods, without POS_DeleteSP (blank lines can always go); where the rules
    // say so the goods' gift lines go with it. An empty line is left to type
    // into.
    bool deleteLine(int row);

    // --- money ---------------------------------------------------------------------
    // The settlement method chosen by code (box or scan box).
    bool chooseMethod(const QString& code);
    int methodType() const; // BM_JSFS.LX of the bill's method, -1 when none
    // Entering the money box: it takes the amount due YJS when it is 0; the
    // total is announced where there is a voice.
    void paidEntered();
    // The money box typed; refused texts are told (false).
    bool setPaid(const QString& text);

    // --- print and the drawer ------------------------------------------------------
    // "打印(&P)": right Print; a bill not posted yet is saved first (and
    // needs the rules' pre-print right).
    bool print();
    // Hot key 491: the drawer device, else the station's drawer.
    void openDrawer();

protected:
    PosCounter(PosDirection direction, bills::BillController& controller, PosOptions options, PosDevices devices);
    PosCounter(PosDirection direction, db::Database& db, LoginState& state, Interaction& ui, PosOptions options,
               PosDevices devices);

    // Posts the bill shown: right OK, the save, confirmPosting, the member
    // card (validity, state, password); then one transaction (the stamp on
    // the unapproved bill: a bill posted at another station meanwhile is
    // refused; stock, partner balance, member) and after the commit posted,
    // the print when the station asks for it, the display cleared and the
    // next bill. True when the bill was posted.
    bool post();
    // The direction's own checks between the save and the member card; false
    // stops the posting (the bill stays saved and unapproved).
    virtual bool confirmPosting() = 0;
    // The direction's own work after the commit, before the print.
    virtual void posted() {}

    // Kept by the bill's pricing engine for this bill and customer.
    void setCardNo(const QString& card);
    bills::HeaderPartner& customer() { return *m_customer; }
    const bills::HeaderPartner& customer() const { return *m_customer; }
    void showDue();

private:
    void init();
    void newBillDefaults();
    void storedBillLoaded();

    const PosCounterRules& m_rules;
    std::unique_ptr<bills::BillController> m_own;
    bills::BillController* m_controller = nullptr;
    std::unique_ptr<bills::SalesBill> m_sales;
    std::unique_ptr<bills::HeaderPartner> m_customer;
    PosOptions m_options;
    PosDevices m_devices;
    PosRights m_rights;
    QString m_deptName;
};

} // namespace lc::frontdesk
