#pragma once

#include "reports/ReportDefinition.h"

namespace lc {
class RecordSet;
struct LoginState;
namespace db {
class Database;
}
} // namespace lc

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

// 供货商销售分析表 TFormXS104: the goods whose master names the supplier
// (values["supplier"]): receipts less purchase returns, sales less returns
// (only of the settlement method values["method"] unless "%" or empty) and
// the stock with a positive quantity.
const ReportDefinition& supplierSales();
// The zero-sales filter of the supplier analysis: with `soldOnly` only rows
// whose sales quantity is above 0 stay shown (no new summing).
void showSoldOnly(RecordSet& set, bool soldOnly);

// 滞销商品明细表 TFormXS105: enabled goods with stock above 0 whose sales
// quantity passes values["op"] (=, <, <=) values["quantity"]; goods that sold
// nothing pass "<" and "<=", and "=" to 0.
const ReportDefinition& slowMoving();
// The typed sales figure as the slow-moving test takes it: "0" unless a number.
QString slowMovingQuantity(const QString& typed);

// 商品销售流向表 TFormXS106: every approved sales line of one goods item
// (filters.goods) with the customer's address and phones, newest first.
const ReportDefinition& salesDestination();

// 员工提成明细表 TFormXS107 for a commission method (0 the employees'
// rates, 1 the goods' rates, 2 the bands on the margin), and its detail
// 提成分析 TFormCX_TCFX of values["employee"].
ReportDefinition commission(int method);
ReportDefinition commissionDetail(int method);
// The period and the own-commission restriction: without SEE_ALL_TC only
// the bills the operator handled.
ReportFilters commissionFilters(const LoginState& state, const QDate& from, const QDate& to);

// 销售开单日报表 TFormXS108: one day's sales, repairs and returns per hour.
const ReportDefinition& hourlySales();

// 销售收款明细表 TFormXS109: the settlement lines of approved sales and
// top-ups less those of returns, per person and settlement method.
struct ReceiptMethod {
    QString code;
    QString name;
};
// The methods with a column: enabled, not of type 9, by code.
QList<ReceiptMethod> receiptMethods(db::Database& db);
enum class ReceiptPerson { Handler, Maker, Approver }; // 经办人, 制单人, 审核人
ReportDefinition salesReceipts(const QList<ReceiptMethod>& methods, ReceiptPerson person);

} // namespace lc::reports
