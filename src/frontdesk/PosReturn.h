#pragma once
// The front-desk return (前台退货), GUI-free: one sales return of kind XTD
// at a time, taken back at the counter and approved at once. The bill is
// the back-office sales return's (tables, rights and numbers of XTD, the
// sale-pricing engine, stock in at cost, the payable and the member's
// consumption, points and card taken back); PosReturn adds the counter's
// rules: the operator as salesperson, the customer step with a one-day
// term and no walk-in customer, copying a sale, the line deletion right,
// the refund box, the approval's checks (refund of 0 asked, the member
// card checked), the print after approval and the next bill.

#include "bills/BillController.h"
#include "bills/HeaderPartner.h"
#include "bills/SalesBills.h"
#include "frontdesk/PosCommon.h"

#include <QString>

#include <functional>
#include <memory>

namespace lc {
class IniFile;
}

namespace lc::frontdesk {

// The station's settings of the return ([POS] DH, [XTD_POS] LX and PrintDJ).
struct PosReturnOptions {
    bool autoNumber = true;                    // [POS] DH, shared with the sale, only read here
    QString saleType = QStringLiteral("零售"); // [XTD_POS] LX
    bool printAfterApproval = false;           // [XTD_POS] PrintDJ: 审核通过后打印单据

    static PosReturnOptions read(const IniFile& ini);
    // [XTD_POS] LX and PrintDJ (written when the window closes).
    void write(IniFile& ini) const;
};

// The front-desk return kind: the sales return with the window code
// "XTD_POS" (its hot-key range, grid layout and print format; rights and
// numbers of XTD), the salesperson "营业员" required in place of department
// and handler, the stored-value method refused for a customer who is not a
// member before the refund check, the term FKQX of one day whatever the
// customer, the return's points (taken back whatever their sign, see
// SalePricing::setReturnPoints), the approval's word "审核" ("审核成功！",
// "审核失败！原因：...") and no voucher or settlement-history buttons.
const bills::BillDescriptor& posReturnBill();

class PosReturn {
public:
    // Prints the bill shown (the print format of "XTD_POS"); false when
    // nothing was printed. Empty: printing does nothing.
    using Printer = std::function<bool(bills::BillDocument& bill)>;

    // Over a controller of posReturnBill() that the caller keeps (the window's).
    PosReturn(bills::BillController& controller, PosReturnOptions options = {}, Printer printer = {});
    // With a controller of its own.
    PosReturn(db::Database& db, LoginState& state, Interaction& ui, PosReturnOptions options = {},
              Printer printer = {});
    ~PosReturn();

    bills::BillController& controller() { return *m_controller; }
    bills::BillDocument& document() { return m_controller->document(); }
    bills::SalesBill& sales() { return *m_sales; }
    const PosReturnOptions& options() const { return m_options; }
    PosReturnOptions& options() { return m_options; }
    const PosRights& rights() const { return m_rights; }
    Printer& printer() { return m_printer; }
    bool editable() const;

    // FormShow: with automatic numbering a new bill of the next number
    // (true), else no bill (the clerk types a number; false).
    bool startNext();
    // A number typed or handed over (the shift's bill list): loads the bill
    // (rights as the bill loader checks them) or starts a new one of that
    // number with the counter's defaults.
    bool openNumber(const QString& number);
    // Previous / next bill (hot keys 701, 702). False when the bill shown stays.
    bool step(BillDirection direction);

    // --- the customer --------------------------------------------------------------
    // Typed into the customer box (code, initials, phone, mobile) or given by
    // the program (exact code; nothing when there is no such customer). The
    // salesperson stays; the term is one day.
    bills::PartnerOutcome enterCustomer(const QString& text, bool typed);
    bills::PartnerOutcome chooseCustomer();
    // The member card (hot key 408): its member becomes the customer and the
    // card number is kept for the approval's card check.
    bool takeMemberCard();
    QString cardNo() const;

    // --- the salesperson (any employee of the store; no right locks it) ------
    bool enterSalesperson(const QString& text);
    bool chooseSalesperson();

    // --- lines -----------------------------------------------------------------------
    // Hot key 801: refused silently on an approved bill and, for a line with
    // goods, without POS_DeleteSP; blank lines can always go.
    bool deleteLine(int row);
    // "参考[&K]": an approved sales issue copied (customer, salesperson,
    // lines at the sale's prices and cost; serials are typed again). The
    // lines copied; -1 with "参考单据中的客户不存在！" when its customer is gone.
    int copySale(const QString& saleNumber);

    // --- money -----------------------------------------------------------------------
    bool chooseMethod(const QString& code);
    int methodType() const; // BM_JSFS.LX of the bill's method, -1 when none
    // Entering the refund box: XJS := YJS when it is 0.
    void refundEntered();
    // The refund typed (refused texts are told; false).
    bool setRefund(const QString& text);

    // --- approval and print ---------------------------------------------------------
    // "审核(&T)": right OK, the save, "您确信[本次现付]为零吗？" when nothing
    // is refunded now (No keeps the bill saved), the member card (validity,
    // state, password); then one transaction (the stamp on the unapproved
    // bill: a bill approved at another station meanwhile is refused; stock
    // in, payable, member reversal). After it the print when the station
    // asks for it and the next bill. True when the bill was posted.
    bool approve();
    // "打印(&P)": right Print; a bill not approved is saved first.
    bool print();

    static QString zeroRefundQuestion(); // "您确信[本次现付]为零吗？"

private:
    // Kept by the bill's pricing engine for this bill and customer.
    void setCardNo(const QString& card);
    void init();
    void newBillDefaults();
    void storedBillLoaded();

    std::unique_ptr<bills::BillController> m_own;
    bills::BillController* m_controller = nullptr;
    std::unique_ptr<bills::SalesBill> m_sales;
    std::unique_ptr<bills::HeaderPartner> m_customer;
    PosReturnOptions m_options;
    Printer m_printer;
    PosRights m_rights;
    QString m_deptName;
};

} // namespace lc::frontdesk
