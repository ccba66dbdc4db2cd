/*
 * Defines a goods bill window almost wholly by data: a column table, one warehouse field for the
 * header and an import button. The constructor hands this layout and the kind from
 * openingStockBill() to TGoodsBillWindow, so entry and display are left to the base class and a
 * change of columns is made in the table.
 */
#include "bills/forms/QC_KCDForm.h"

#include "bills/OpeningBills.h"

namespace lc::bills {

namespace {
// The lines' columns in their designed order, with titles and widths in
// characters that show a whole line on a common screen; an operator's
// layout overrides order and widths.
constexpr GridColumn kKcdColumns[] = {
    {.field = "XH", .title = "序号", .width = 3},
    {.field = "SPBM", .title = "商品编码", .width = 11, .editable = true, .button = true},
    {.field = "SPMC", .title = "商品名称", .width = 15},
    {.field = "PZMC", .title = "配置", .width = 8},
    {.field = "CDMC", .title = "产地", .width = 6},
    {.field = "YSBM", .title = "颜色|编码", .width = 6, .editable = true, .button = true},
    {.field = "YSMC", .title = "颜色|名称", .width = 7},
    {.field = "JLDW", .title = "单位", .width = 4},
    {.field = "CHKH", .title = "串号卡号", .width = 18, .editable = true, .button = true},
    {.field = "SL", .title = "数量", .width = 7, .editable = true, .footer = true},
    {.field = "DJ", .title = "单价", .width = 8, .editable = true, .cost = true, .numeric = true},
    {.field = "JE", .title = "金额", .width = 9, .editable = true, .footer = true, .cost = true, .numeric = true},
    {.field = "DWBM", .title = "供货商|编码", .width = 7, .editable = true, .button = true},
    {.field = "DWMC", .title = "供货商|名称", .width = 14},
    {.field = "ID", .shown = false},
    {.field = "SXBM", .shown = false},
    {.field = "SXMC", .shown = false},
};

// CKBM and CKMC are given as plain strings, like the column fields above, so the compiler does not
// notice a mistyped or renamed field.
constexpr BillHeaderField kKcdHeader[] = {
    {.kind = BillHeaderField::Kind::Warehouse,
     .field = "CKBM",
     .nameField = "CKMC",
     .caption = "仓库：",
     .objectName = "DBLookupComboboxEh_CK",
     .width = 14,
     .remembersDefault = true,
     .hotKeyAction = "focusWarehouse"},
};

constexpr BillLayout kKcdLayout{.columns = kKcdColumns, .header = kKcdHeader, .importButton = true};
} // namespace

// SetState() runs here, after the base is fully constructed and the window has its object name.
// Called from the base constructor, a virtual function would not yet reach an override in this
// class.
TFormQC_KCD::TFormQC_KCD(TFormDM& dm, Interaction& ui, QWidget* parent)
    : TGoodsBillWindow(dm, ui, openingStockBill(), kKcdLayout, parent)
{
    setObjectName(QStringLiteral("FormQC_KCD"));
    SetState();
}

} // namespace lc::bills
