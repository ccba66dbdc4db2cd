#pragma once

#include <QString>

namespace lc::bills {

class BillDocument;

// The line checks of the bill kinds (a descriptor's lineMissing) and their
// refusal text.

// The refusal of a line that misses a field, by its caption:
// "当前行的[数量]还没有填写呢！".
QString lineMissingMessage(const QString& caption);

// The goods lines of the purchase returns and the stock-moving kinds
// (opening stock, loss, overflow, transfer, price protection): the field a
// line misses, the later test winning ("数量", then "串号卡号" for goods that
// take a serial, then "颜色" for goods that take a colour), empty when
// complete.
QString goodsLineMissing(const BillDocument& doc, int row);

} // namespace lc::bills
