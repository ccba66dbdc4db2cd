#pragma once

#include "reports/ReportDefinition.h"

namespace lc::reports {

// The groupings of the purchase and sales summaries (仓库, 部门, 日期, 年月,
// 品牌, 类别, 供货商, 经办人), over bill headers Z and goods S.
QList<Grouping> billGroupings(bool withWarehouse);

// The purchase reports.
const ReportDefinition& purchaseOrderSummary();   // 采购订单汇总表 TFormCG001
const ReportDefinition& purchaseOrderDetail();    // 采购订单明细表 TFormCG002
const ReportDefinition& purchaseReceiptSummary(); // 采购开单汇总表 TFormCG101
const ReportDefinition& purchaseReceiptDetail();  // 采购开单明细表 TFormCG102
const ReportDefinition& purchasePriceHistory();   // 商品进价分析表 TFormCG103 (the price list)

} // namespace lc::reports
