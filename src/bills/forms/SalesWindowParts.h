#pragma once
// What the sales windows (issue, order, return) share beside the purchase
// header: the warehouse input, the customer code box under HY_SG, the
// sale-type box under CanUsePFJ, the customer of a new bill and "参考".
#include "bills/SourceBills.h"
#include "bills/forms/BillLayout.h"

#include <functional>

class QAction;
class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QToolBar;
class QWidget;

namespace lc {
class Interaction;
class TFormDM;
struct LoginState;
struct PickerContext;
} // namespace lc

namespace lc::bills {

class BillDocument;
class HeaderBinder;
class PartnerBillHeader;
class SalesBill;

inline constexpr BillHeaderField kSalesWarehouse[] = {
    {.kind = BillHeaderField::Kind::Warehouse,
     .field = "CKBM",
     .nameField = "CKMC",
     .caption = "仓  库：",
     .objectName = "DBLookupComboboxEh_CK",
     .width = 12,
     .remembersDefault = true,
     .hotKeyAction = "focusWarehouse"},
};

// The customer's consumption record, registered by the reports layer once it
// exists; until then "消费[&X]" stays disabled. (Hot key 410, the goods'
// stock distribution, goes through the core's showGoodsRecord.)
using PartnerReportWindow = std::function<void(TFormDM&, Interaction&, const QString& partner, QWidget* parent)>;
PartnerReportWindow& consumptionRecordWindow();
// "消费[&X]" on the line tool bar, enabled only while a record window is registered.
QAction* addConsumptionButton(QToolBar* bar, TFormDM& dm, Interaction& ui, QWidget* owner,
                                   std::function<QString()> partner);

// Whether the operator holds an other right (asked silently).
bool holdsSalesRight(const LoginState& state, const char* key);
// A typed input that is only shown: read-only, grey, out of the Tab order.
void lockInput(QLineEdit* box);
// Without HY_SG the customer comes only from the picker (or a member card).
void lockCustomerCode(PartnerBillHeader& header, const LoginState& state);
// "销售类型：" with 批发/零售 added to the row; fixed (tag 0, disabled) without CanUsePFJ.
QComboBox* addSaleTypeBox(QHBoxLayout* row, QWidget* owner, const LoginState& state);
// A new bill's sale type and customer: the station's default customer, else
// (when `walkIn`) a walk-in customer; a return without default stays empty.
void fillNewSale(BillDocument& doc, PartnerBillHeader& header, SalesBill& sales, const LoginState& state, bool walkIn);
// The member card (hot key 408): the card dialog; its member becomes the
// customer as the program gives one, and the card is kept for this bill and
// customer: the card checked on approval, named in the member's message and
// printed as HYKH.
void takeMemberCard(const PickerContext& ctx, PartnerBillHeader& header, SalesBill& sales);
// The sale-type box bound to the bill's LX (批发/零售, 零售 for anything
// else); the user's choice also becomes the station's type for new bills.
void bindSaleType(HeaderBinder& binder, SalesBill& sales, QComboBox* box);
// "参考": the picker over the source's bills (of the bill's customer), then
// SalesBill::copyFrom the chosen one; failures shown.
void copyChosenSale(TFormDM& dm, Interaction& ui, QWidget* owner, SalesBill& sales, const CopySource& source);

} // namespace lc::bills
