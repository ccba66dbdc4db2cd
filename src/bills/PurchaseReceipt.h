#pragma once

#include "bills/BillDescriptor.h"
#include "bills/SourceBills.h"

#include <QString>

namespace lc::bills {

class BillDocument;
class LineEntry;

// 采购入库单 (RKD): goods received from a supplier into a warehouse.
// Approval, walking the lines last to first: the goods' purchase prices,
// last supplier and sale prices (purchasePriceEffect), the stock rows
// (in, quantity SL, amount JE, stamped with the date and the supplier),
// the order's received and open quantities (ID_DHD), and the supplier's
// payable YINFYE += WJS. Un-approval reverses all but the prices and is
// refused once the bill is booked (PZH) or settled elsewhere (EJS != XJS).
const BillDescriptor& purchaseReceiptBill();

// The document flags the receipt's approval reads (BillDocument::setFlag):
// a sale price (PFJ, LSJ, HYJ) was typed on a line of the loaded bill; the
// window's "分仓库(门店)填写售价" (Default.ini [RKD] DJ2), a window flag.
QString salePricesEditedFlag(); // "SalePricesEdited"
QString perStorePricesFlag();   // "PerStorePrices"

// The goods' prices on approval, line by line in the approval order (fee
// goods and lines without goods skipped), each line's price P being its
// value of the field the purchase price rule names (priceRuleField): P > 0 sets GZJ := P and JJ := the line's DJ;
// GHSBM, GHSMC := the bill's supplier. With the login's automatic sale
// prices every sale price whose margin M (FD_PFJ..FD5) is not 0 becomes
// P x (1 + M/100) rounded to the price decimals; otherwise, when a sale
// price was typed on the bill (salePricesEditedFlag), the line's PFJ, LSJ
// and HYJ go to the goods row or, with perStorePricesFlag, to the store's
// SP_Price row (made with the store's code and name when missing). A sale
// price that would be 0 or less (generated from a line priced 0, or left
// empty or 0 on the line) is not written: the goods keep theirs. Goods
// that no longer exist are passed over. Each goods row is written once with
// the values its lines leave (the last line walked wins). Un-approval keeps
// the prices.
ApprovalEffect purchasePriceEffect();
// The receipt's stock posting: each line into the header's warehouse at
// SL and JE, the row stamped with the bill's date (RKRQ) and supplier
// (DWBM, DWMC).
ApprovalEffect purchaseReceiptStockEffect();

// The invoice kind's position (PJLX): the digit 0..2, anything else 0 (收据).
int invoiceKindIndex(const QString& pjlx);

// What a line copied into a receipt (from an order or an earlier receipt)
// gets beyond the copied values: recalculated from its quantity (amounts in
// cents) and the goods' current sale prices proposed (the store's with
// perStorePricesFlag, through LineEntry::proposeSalePrices).
LineDerivation receiptLineDerivation(db::Database& db, const LoginState& state, Interaction& ui);

// A supplier taken while the window prices lines from the supplier's last
// receipt: every goods line takes that supplier's last prices
// (LineEntry::supplierLastPrice) and is recalculated from its quantity; a
// line without such a receipt loses its list prices (YJ, YJ_HS) and gets
// ZK := the bill discount and the goods' JJ in the field the purchase price
// rule names, re-priced from it. The totals follow once.
void repriceForSupplier(db::Database& db, const LoginState& state, LineEntry& entry);

} // namespace lc::bills
