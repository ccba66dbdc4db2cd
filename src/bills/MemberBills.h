#pragma once
// The member bills, GUI-free: the top-up bill (CZD) that credits a member's
// stored-value card account, and the points redemption bill (DFD) that moves
// remaining points to redeemed points; plus the redemption history of a
// member. Both bills run on the bill framework (descriptor, controller);
// their windows only gather input.

#include "bills/BillDescriptor.h"
#include "core/Decimal.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <utility>

namespace lc::bills {

// 充值单 (CZD): header with the member DWBM, the top-up kind LXBM (BM_CZLX:
// amount CZJE, bonus ZSJE), the amount paid JE, the bonus ZS, the credited
// total HJ := JE + ZS (at every save), the handler and exactly one
// settlement line (cash or deposit) whose JSJE follows JE.
// Choosing a kind sets LXMC, JE := CZJE and ZS := ZSJE; a kind with a bonus
// fixes the amount (topUpAmountLocked). A new bill starts with the first
// active kind, the operator as handler and the station's settlement method.
// Save refuses, in order: no member "还没有填写[会员客户]呢！", JE 0
// "还没有填写[充值金额]呢！", JE below 0 "[充值金额]不能小于零！", no method
// "还没有填写[结算方式]呢！", no handler "还没有填写[经办人]呢！".
// Approval, inside the transaction, reads the member afresh and adds HJ to
// CARD_CZ, CARD_YE and the advance received YUSYE (WLYE recomputed); then,
// after the commit, the top-up SMS (memberMessages()->sendTopUp). Un-approval takes HJ
// back off the three (the card balance may go below 0) and is refused once
// the bill is booked (PZH).
const BillDescriptor& topUpBill();

// Whether the amount of a top-up bill is fixed by its kind (a bonus ZS > 0).
bool topUpAmountLocked(const BillDocument& doc);

// 兑现积分单 (DFD): header only, the member DWBM, the points given up DXJF
// and what was given for them DXNR. Points are taken only once a member is
// chosen ("请先选择会员客户！") and never above the member's remaining points
// SYJF ("[兑现积分]不能大于[剩余积分]！") nor below 0 ("[兑现积分]不能小于零！").
// Save refuses no member "还没有填写[会员客户]呢！" and no handler
// "还没有填写[经办人]呢！"; the points are not required. Approval reads the
// member afresh and refuses points beyond what remains (another bill may have
// used them meanwhile), then DXJF += points and SYJF -= points; un-approval
// the reverse.
const BillDescriptor& redemptionBill();

// The member's remaining points SYJF (0 for an unknown code).
Decimal remainingPoints(db::Database& db, const QString& memberCode);

// One row of a member's redemption history.
struct RedemptionRow {
    QDateTime date;  // RQ; null on the total row
    QString kind;    // 销售出库单, 销售退货单, 兑现积分单; "合  计" on the total row
    QString billNo;  // ID
    Decimal points;  // DXJF (negated on returns)
    Decimal cash;    // DXJE: J3 of a sale or return (negated on returns); none on redemption bills
    bool hasCash = false;
    QString content; // DXNR
    QString handler; // JBRMC
    QString remark;  // BZ
};
// Every approved redemption of the member: sales that paid with points
// (DXJF > 0), returns of such sales (negated), and redemption bills, ordered
// by date then number, followed by the total row.
QList<RedemptionRow> redemptionHistory(db::Database& db, const QString& memberCode);

// The enabled rows of a code table the member bills' boxes list, ordered
// by code, as (code, name): the employees (BM_YG) as handlers, the top-up
// kinds (BM_CZLX).
enum class MemberBillList { Handlers, TopUpKinds };
QList<std::pair<QString, QString>> memberBillChoices(db::Database& db, MemberBillList list);

} // namespace lc::bills
