#pragma once

#include "bills/BillDescriptor.h"

namespace lc::bills {

// 采购退货单 (THD): goods of one warehouse sent back to a supplier. The lines
// come from the warehouse's stock (goods in stock, serials picked from the
// stock rows, the row's cost as price). Approval, walking the lines last to
// first, takes each goods line out of stock at its amount JE (refused below
// zero unless negative stock is allowed) and books the supplier's
// receivable YINSYE += WJS; un-approval puts both back and is refused once
// the bill is booked (PZH) or settled elsewhere (EJS != XJS).
const BillDescriptor& purchaseReturnBill();

} // namespace lc::bills
