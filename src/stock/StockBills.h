#pragma once
// The stock bills: loss (BSD), overflow (BYD) and transfer (DBD), as bill
// descriptors on the shared framework, and the transfer's own rules (price
// kinds, re-pricing, "全部调拨", copying, the receiving side's posting).

#include "bills/BillDescriptor.h"
#include "bills/SourceBills.h"
#include "core/Lookups.h"
#include "engines/StockPosting.h"

#include <QString>
#include <QStringList>

namespace lc {
class Interaction;
struct LoginState;
struct PickerContext;
namespace db {
class Database;
}
} // namespace lc

namespace lc::stock {

using bills::BillDescriptor;
using bills::BillDocument;

// 报损单: lines out of the header's warehouse CKBM at their stock cost.
const BillDescriptor& lossBill();
// 报溢单: lines into the warehouse; any active goods, typed serials; a new
// stock row takes the bill date as RKRQ; a serial held twice is refused.
const BillDescriptor& overflowBill();
// 调拨单: each line out of DCCKBM at its cost DBCB and, unless the account
// set wants a confirmation by the receiving warehouse, into DRCKBM at its
// amount JE (QR 'T'); the stamp "confirmIn" posts the receiving side later.
const BillDescriptor& transferBill();

// --- what the stock kinds share (the count and cost-adjustment kinds too) ---------------
// The common descriptor of a one-warehouse stock kind: warehouse CKBM, then
// 部门 and 经办人 required; goods lines checked as the opening stock; summary
// caption without "单" + "[first goods]"; totals ZSL/ZJE; print kind = kind.
BillDescriptor stockBillKind(const char* kind, const char* caption);
// A new stock bill's people: the operator as handler and, when the header
// has one, the operator's department (the login's; none for an operator
// without one).
void setOperatorDefaults(BillDocument& doc, const LoginState& state);
// A line's movement on the stock row of the header's warehouse field.
StockMovement stockLineMovement(const BillDocument& doc, int row, const QString& warehouseField,
                                StockDirection direction, const QString& amountField);

// --- loss reasons ---------------------------------------------------------------------
// A reason typed into BSYY: nothing for an empty text; one match of BM_BSYY
// by code, name or initials gives its name; none keeps the text as typed;
// several open the picker "报损原因" with the text (a cancel keeps the line).
// Returns whether the line took a reason.
bool enterLossReason(const PickerContext& ctx, BillDocument& doc, int row, const QString& text);
// The reason column's button: the picker without a filter.
bool pickLossReason(const PickerContext& ctx, BillDocument& doc, int row);

// --- header lists ---------------------------------------------------------------------
// The active employees of a department (BM, MC), by code.
QList<ListRow> openHandlerList(db::Database& db, const QString& department);
// The active goods categories as a tree (level by code length), the "all"
// row "%" on top.
QList<ListRow> openGoodsCategoryList(db::Database& db);

// --- the transfer's price kinds -----------------------------------------------------------
// "成本价", "批发价", "零售价", "会员价", "售价一" .. "售价五", in this order.
const QStringList& transferPriceKinds();
QString costPriceKind(); // "成本价"
// The goods field a price kind prices by: CBJJ (the stock cost) for "成本价"
// and any unknown name, else PFJ, LSJ, HYJ, P1..P5.
QString transferPriceField(const QString& kind);
// The sale-price column for the line entry: empty for the cost kind.
QString transferSaleColumn(const QString& kind);
// The kind a window starts with: the stored one (Default.ini [DBD] SYJG)
// when the user holds the other right YJDB, else "成本价".
QString startingPriceKind(const LoginState& state, const QString& stored);
bool mayTransferAtOtherPrice(const LoginState& state);

// Re-prices every line by the kind: DJ := the goods' field, or for the cost
// kind the sending warehouse's cost of the goods and colour (0 when none);
// JE := SL x DJ; then the totals. SYJG takes the kind.
void repriceTransfer(db::Database& db, BillDocument& doc, const QString& kind, Interaction* ui);
// "全部调拨": one line per stock row with stock in the sending warehouse
// (optionally of a goods category and its sub-categories; "%" or empty:
// all), by goods and colour: SL := KCSL, CBJJ := the row's cost (JJ when
// not above 0), DJ by the kind, DWBM/DWMC from the row. The current line is
// reused when it has no goods. Returns the lines written.
int transferAll(db::Database& db, BillDocument& doc, const QString& category, const QString& kind, Interaction* ui);
// What each line copied from a receipt or another transfer takes beyond the
// copied fields: CBJJ := the sending warehouse's cost of the goods and
// colour when the source gave none (JJ when that is 0 too); DJ := the
// goods' field of a sale-price kind, or for the cost kind the receipt's
// price (and amount) or the cost.
bills::LineDerivation transferCopyDerivation(db::Database& db, const QString& kind, bool fromReceipt);

// The transfer's print variable "KCSL": the sending warehouse's stock of the
// current line's goods.
QString transferStockOfGoods(db::Database& db, const BillDocument& doc);

} // namespace lc::stock
