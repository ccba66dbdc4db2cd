/*
 * Sets up the overflow bill window from the goods columns, the hidden key columns and a
 * one-warehouse header, and leaves all further behaviour to TStockBillWindow.
 */
#include "stock/forms/KC_BYDForm.h"

#include "stock/StockBills.h"
#include "stock/forms/StockLayouts.h"

namespace lc::stock {

using namespace lc::bills;

namespace {
constexpr GridColumn kBydColumns[] = {
    LC_STOCK_GOODS_COLUMNS_WITH_ATTRIBUTE,
    LC_STOCK_HIDDEN_KEY_COLUMNS,
};

constexpr BillLayout kBydLayout{.columns = kBydColumns, .header = kOneWarehouseHeader};
} // namespace

TFormKC_BYD::TFormKC_BYD(TFormDM& dm, Interaction& ui, QWidget* parent)
    : TStockBillWindow(dm, ui, overflowBill(), kBydLayout, parent)
{
    setObjectName(QStringLiteral("FormKC_BYD"));
    SetState();
}

} // namespace lc::stock
