#include "stock/forms/KC_BYDForm.h"

#include "stock/StockBills.h"
#include "stock/forms/StockLayouts.h"

namespace lc::stock {

using namespace lc::bills;

namespace {
constexpr BillGridColumn kColumns[] = {
    LC_STOCK_GOODS_COLUMNS,
    LC_STOCK_HIDDEN_COLUMNS,
};

constexpr BillHeaderField kHeader[] = {
    {.kind = BillHeaderField::Kind::Warehouse,
     .field = "CKBM",
     .nameField = "CKMC",
     .caption = "仓  库：",
     .objectName = "DBLookupComboboxEh_CK",
     .width = 12,
     .remembersDefault = true,
     .hotKeyAction = "focusWarehouse"},
};

constexpr BillLayout kLayout{.columns = kColumns, .header = kHeader};
} // namespace

TFormKC_BYD::TFormKC_BYD(TFormDM& dm, Interaction& ui, QWidget* parent)
    : TStockBillWindow(dm, ui, overflowBill(), kLayout, parent)
{
    setObjectName(QStringLiteral("FormKC_BYD"));
    SetState();
}

} // namespace lc::stock
