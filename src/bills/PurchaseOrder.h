#pragma once

#include "bills/BillDescriptor.h"
#include "bills/SourceBills.h"
#include "core/Decimal.h"
#include "core/Lookups.h"

#include <optional>

namespace lc::bills {

// 采购订货单 (DHD): what is ordered from a supplier, with the prepayment made
// for it. An order moves no stock; its lines carry the ordered quantity SL,
// the received YDSL and the open WDSL (SL - YDSL while it is edited, then
// moved by the receipts). Approval sets WJS := YJS (empty without a
// prepayment) and books the advance YUFYE += YJS; un-approval takes it back
// and is refused once the order is booked (PZH), partly paid (WJS != YJS)
// or named by a purchase receipt (RKD_ZB.ID_DHD), also when the receipt is
// saved while the un-approval runs (the guards run again in its
// transaction). The termination mark ZZ is written on an approved order
// (fieldWrites "terminate", right OK).
const BillDescriptor& purchaseOrderBill();

// The refusal of an order's un-approval while receipt `receipt` names it.
QString orderReferencedMessage(const QString& receipt);
// What an order line copied from a replenishment request (goods totals)
// gets: RT := the goods' rate (the default rate when that is 0 and the
// default is above 0), ZK := 100, the purchase-price rule's field := the
// goods' GZJ when above 0, else JJ, and the line re-priced. Lines copied
// from another order keep their stored values (no derivation).
LineDerivation replenishmentLineDerivation(const LoginState& state);

// --- the order window's side panel (GUI-free; db::DbError passes) ---

// The last ten receipt lines of the goods, every supplier, approved or not,
// newest first: RQ, SL, DJ, JE, DWMC, JBRMC, ID, BZ, SE, HJ.
void openPurchaseHistory(db::Database& db, RecordSet& history, const QString& goods);
// The goods' stock over all warehouses.
Decimal goodsStockTotal(db::Database& db, const QString& goods);
// The quantity of the goods on sales bills (approved or not, returns not
// subtracted) dated from `days` days before `today` up to today; nullopt
// when the days text is not a number.
std::optional<Decimal> goodsSoldQuantity(db::Database& db, const QString& goods, const QString& daysText,
                                         const QDate& today);

} // namespace lc::bills
