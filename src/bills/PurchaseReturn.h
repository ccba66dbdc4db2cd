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

// The line hooks of the purchase kinds (return and order): a typed price,
// discount, tax rate, quantity or amount re-derives the line with purchase
// amounts; a new line gets XH and the discount 100 (or the header's ZDZK),
// and a changed ZDZK becomes every line's discount (lines re-priced from
// their list price); no line is inserted or deleted while the bill is
// approved. `orderLines`:
// the quantity is recalculated as an order quantity (WDSL := SL - YDSL,
// also while the program fills the line).
void attachPurchaseLineHooks(BillDocument& doc, const LoginState& state, bool orderLines);

// The line defaults of the goods kinds with a whole-bill discount: a new
// line gets XH and ZK := the header's ZDZK (100 when none); no line is
// inserted or deleted while the bill is approved.
void attachLineDefaults(BillDocument& doc);

// The hot keys every purchase kind shares (number, print format, prior and
// next, pictures, search, date, supplier, handler, settlement, remarks,
// goods column, pickers, approval, line delete); a kind adds its own.
QList<BillHotKey> purchaseHotKeys();

} // namespace lc::bills
