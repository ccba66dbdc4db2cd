#pragma once

#include "bills/BillDescriptor.h"

namespace lc {
class Interaction;
class RecordSet;
namespace db {
class Database;
}
} // namespace lc

namespace lc::bills {

// 期初商品库存单 (QCKCD): one warehouse's goods on hand at the start;
// approval posts every line into KC_KCDTB.
const BillDescriptor& openingStockBill();

// 期初往来余额单 (QCWLD): partners' opening balances and member totals;
// approval adds them to the partner rows.
const BillDescriptor& openingPartnerBill();

// The goods lines of the stock-moving kinds (opening stock, loss, overflow,
// transfer): the field a line misses, the later test winning ("数量", then
// "串号卡号" for goods that take a serial, then "颜色" for goods that take a
// colour), empty when complete.
QString goodsLineMissing(const BillDocument& doc, int row);
// Their line hooks: JE := SL x DJ rounded as money, XH of a new line, no
// line inserted or deleted while the bill is approved.
void attachGoodsLineHooks(BillDocument& doc, Interaction& ui);

// The refusal of two lines with the same partner (code) and kind of amount;
// it names the partner.
QString duplicatePartnerKindMessage(const QString& partnerName, const QString& kind, int count);

} // namespace lc::bills
