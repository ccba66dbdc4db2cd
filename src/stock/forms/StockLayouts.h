#pragma once
// The grid columns the stock bill windows share, in their designed order.

#include "bills/forms/BillLayout.h"

namespace lc::stock {

// The goods columns in two halves around the attribute column 属性, which the
// loss and overflow bills show between origin and colour.
#define LC_STOCK_GOODS_HEAD_COLUMNS                                                                              \
    {.field = "XH", .title = "序号", .width = 3},                                                                \
        {.field = "SPBM", .title = "商品编码", .width = 11, .editable = true, .button = true},                   \
        {.field = "SPMC", .title = "商品名称", .width = 15}, {.field = "PZMC", .title = "配置", .width = 8},     \
        {.field = "CDMC", .title = "产地", .width = 6}

#define LC_STOCK_GOODS_TAIL_COLUMNS                                                                              \
    {.field = "YSBM", .title = "颜色|编码", .width = 6, .editable = true, .button = true},                       \
        {.field = "YSMC", .title = "颜色|名称", .width = 7}, {.field = "JLDW", .title = "单位", .width = 4},      \
        {.field = "CHKH", .title = "串号卡号", .width = 17, .editable = true, .button = true},                  \
        {.field = "SL", .title = "数量", .width = 7, .editable = true, .footer = true},                          \
        {.field = "DJ", .title = "单价", .width = 8, .editable = true, .cost = true, .numeric = true},           \
        {.field = "JE", .title = "金额", .width = 9, .editable = true, .footer = true, .cost = true, .numeric = true}

#define LC_STOCK_GOODS_COLUMNS LC_STOCK_GOODS_HEAD_COLUMNS, LC_STOCK_GOODS_TAIL_COLUMNS

// The goods columns with 属性 (SXMC) shown.
#define LC_STOCK_GOODS_COLUMNS_WITH_ATTRIBUTE                                                                    \
    LC_STOCK_GOODS_HEAD_COLUMNS, {.field = "SXMC", .title = "属性", .width = 5}, LC_STOCK_GOODS_TAIL_COLUMNS

#define LC_STOCK_HIDDEN_COLUMNS                                                                                  \
    {.field = "ID", .shown = false}, {.field = "SXBM", .shown = false}, {.field = "SXMC", .shown = false}

// The hidden columns beside a shown 属性.
#define LC_STOCK_HIDDEN_KEY_COLUMNS {.field = "ID", .shown = false}, {.field = "SXBM", .shown = false}

// The one warehouse box of the loss and overflow bills.
constexpr bills::BillHeaderField kOneWarehouseHeader[] = {
    {.kind = bills::BillHeaderField::Kind::Warehouse,
     .field = "CKBM",
     .nameField = "CKMC",
     .caption = "仓  库：",
     .objectName = "DBLookupComboboxEh_CK",
     .width = 12,
     .remembersDefault = true,
     .hotKeyAction = "focusWarehouse"},
};

} // namespace lc::stock
