#pragma once
// The front-desk return (前台退货), GUI-free: the counter (PosCounter) in its
// return direction over a sales return of kind XTD, taken back at the counter
// and approved at once (stock in at cost, the payable, the member's
// consumption, points and card taken back). PosReturn adds what only the
// return has: copying a sale (参考), the refund box and the approval's
// question when nothing is refunded now.

#include "frontdesk/PosCounter.h"

#include <QString>

namespace lc::frontdesk {

class PosReturn : public PosCounter {
public:
    // Over a controller of posReturnBill() that the caller keeps (the
    // window's); `printer` prints the bill shown (the print format of
    // "XTD_POS"; empty: printing does nothing).
    PosReturn(bills::BillController& controller, PosOptions options = {}, Printer printer = {});
    // With a controller of its own.
    PosReturn(db::Database& db, LoginState& state, Interaction& ui, PosOptions options = {}, Printer printer = {});
    ~PosReturn() override;

    Printer& printer() { return devices().print; }

    // "参考[&K]": an approved sales issue copied (customer, salesperson,
    // lines at the sale's prices and cost; serials are typed again). The
    // lines copied; -1 with "参考单据中的客户不存在！" when its customer is gone.
    int copySale(const QString& saleNumber);

    // Entering the refund box: XJS := YJS when it is 0.
    void refundEntered() { paidEntered(); }
    // The refund typed (refused texts are told; false).
    bool setRefund(const QString& text) { return setPaid(text); }

    // "审核(&T)": the counter's posting with "您确信[本次现付]为零吗？" asked
    // when nothing is refunded now (No keeps the bill saved) before the
    // member card; after it the print when the station asks for it and the
    // next bill.
    bool approve() { return post(); }

    static QString zeroRefundQuestion(); // "您确信[本次现付]为零吗？"

protected:
    bool confirmPosting() override;
};

} // namespace lc::frontdesk
