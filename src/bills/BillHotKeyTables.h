#pragma once

#include "bills/BillDescriptor.h"

#include <QList>

namespace lc::bills {

// The hot-key tables several bill kinds start from; a kind appends its own
// commands to the table it takes.

// The partner bills' table (purchase receipt, return and order, the sales
// kinds): number, print format, prior and next, pictures, search, date,
// partner, handler, settlement, remarks, goods column, pickers, approval,
// line delete.
QList<BillHotKey> partnerBillHotKeys();

} // namespace lc::bills
