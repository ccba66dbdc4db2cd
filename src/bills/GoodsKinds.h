#pragma once

#include "bills/BillDescriptor.h"

namespace lc::bills {

class BillDocument;

// The pieces the goods-line kinds are built from: a descriptor to start a
// purchase kind from, and the line hooks and defaults a kind attaches in its
// attachHooks.

// What the purchase receipt and return share: tables kind_ZB/_MX/_JS, the
// supplier (role GHS, required), one warehouse CKBM, then department,
// handler and settlement method; goods lines keyed by SPBM with their
// check; money AmountDue with settlement lines (cash, deposit, several
// accounts) following XJS and checked at save; the standard totals with
// purchase discount amounts.
BillDescriptor purchaseGoodsKind(const QString& kind, const QString& caption);

// The line hooks of the purchase kinds (receipt, return and order): a typed price,
// discount, tax rate, quantity or amount re-derives the line with purchase
// amounts (a typed price or amount first kept to the line's decimals,
// recalcTypedLine); a new line gets XH and the discount 100 (or the header's ZDZK),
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

// The line hooks of the stock-moving kinds (opening stock, loss, overflow,
// transfer, price protection): JE := SL x DJ rounded as money, XH of a new
// line, no line inserted or deleted while the bill is approved.
void attachGoodsLineHooks(BillDocument& doc, Interaction& ui);

// Whether the operator may type a bill's reduction TJE: the other right
// JETJ (the administrator holds every right). The receipt, return and sales
// windows lock their reduction box without it; the sales issue also refuses
// a reduction typed into the document (attachHooks).
bool mayChangeReduction(const LoginState& state);

} // namespace lc::bills
