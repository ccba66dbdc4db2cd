#pragma once

#include "bills/BillDescriptor.h"

namespace lc::bills {

// 期初商品库存单 (QCKCD): one warehouse's goods on hand at the start;
// approval posts every line into KC_KCDTB.
const BillDescriptor& openingStockBill();

// 期初往来余额单 (QCWLD): partners' opening balances and member totals;
// approval adds them to the partner rows.
const BillDescriptor& openingPartnerBill();

// The refusal of two lines with the same partner (code) and kind of amount;
// it names the partner.
QString duplicatePartnerKindMessage(const QString& partnerName, const QString& kind, int count);

} // namespace lc::bills
