#pragma once

#include "bills/BillDescriptor.h"

namespace lc::bills {

class BillDocument;

// 采购退货单 (THD): goods of one warehouse sent back to a supplier. The lines
// come from the warehouse's stock (goods in stock, serials picked from the
// stock rows, the row's cost as price). Approval, walking the lines last to
// first, takes each goods line out of stock at its amount JE (refused below
// zero unless negative stock is allowed) and books the supplier's
// receivable YINSYE += WJS; un-approval puts both back and is refused once
// the bill is booked (PZH) or settled elsewhere (EJS != XJS).
const BillDescriptor& purchaseReturnBill();

// What the purchase receipt and return share: tables kind_ZB/_MX/_JS, the
// supplier (role GHS, required), one warehouse CKBM, then department,
// handler and settlement method; goods lines keyed by SPBM with their
// check; money AmountDue with settlement lines (cash, deposit, several
// accounts) following XJS and checked at save; the standard totals with
// purchase discount amounts.
BillDescriptor purchaseGoodsKind(const QString& kind, const QString& caption);

// The line hooks of the purchase kinds (receipt, return and order): a typed price,
// discount, tax rate, quantity or amount re-derives the line with purchase
// amounts; a new line gets XH and the discount 100 (or the header's ZDZK),
// and a changed ZDZK becomes every line's discount (lines re-priced from
// their list price); no line is inserted or deleted while the bill is
// approved. `orderLines`:
// the quantity is recalculated as an order quantity (WDSL := SL - YDSL,
// also while the program fills the line). Range messages of the totals go to `ui`.
void attachPurchaseLineHooks(BillDocument& doc, const LoginState& state, bool orderLines, Interaction* ui = nullptr);

// The line defaults of the goods kinds with a whole-bill discount: a new
// line gets XH and ZK := the header's ZDZK (100 when none); no line is
// inserted or deleted while the bill is approved.
void attachLineDefaults(BillDocument& doc);

// The hot keys every purchase kind shares (number, print format, prior and
// next, pictures, search, date, supplier, handler, settlement, remarks,
// goods column, pickers, approval, line delete); a kind adds its own.
QList<BillHotKey> purchaseHotKeys();

} // namespace lc::bills
