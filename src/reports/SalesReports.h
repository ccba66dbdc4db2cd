#pragma once

#include "reports/ReportDefinition.h"

namespace lc::reports {

// The sales reports. Sales, repair parts and returns are read from their own
// bills; net sales = sales + repair parts - returns, with the cost and margin
// stored on the lines.
const ReportDefinition& salesOrderSummary(); // 销售订单汇总表 TFormXS001
const ReportDefinition& salesOrderDetail();  // 销售订单明细表 TFormXS002
const ReportDefinition& salesSummary();  // 销售开单汇总表 TFormXS101
const ReportDefinition& salesDetail();   // 销售开单明细表 TFormXS102
// One goods item's sales by colour (商品分颜色销售情况排行榜 TFormXS103): the
// goods, period and warehouse come through the filters.
const ReportDefinition& colourRanking();

} // namespace lc::reports
