#pragma once

#include "reports/ReportDefinition.h"

namespace lc {
struct LoginState;
}

namespace lc::db {
class Database;
}

namespace lc::reports {

// Serial and card number tracking (串号卡号追踪, TFormCX_FindCH): every bill
// line, approved or not, whose CHKH contains the typed text, over every bill
// kind of the registry whose line table in this account set has CHKH (a set
// lacking a table is skipped). Each row names the kind by its caption (the
// dispatcher's type text) and the bill number; a transfer gives two rows, out
// of the sending warehouse ("-调出") and into the receiving one ("-调入"); of
// the opening-stock lines only the first match is listed; equal rows once.
// The warehouse rights apply on each source's warehouse column.
ReportDefinition serialTracking(db::Database& db);

// The settlement history of one bill (结算历程, TFormCX_JSLC): the amount
// settled on the bill itself ("现结算", from its header's XJS; not for orders,
// receipts and payments) and every line of an approved receipt, payment or
// write-off naming the bill (DJLX = kind, DJID = number), each settlement
// kind whose tables the set has; the totals row "合  计" first. Run with
// settlementHistoryFilters().
ReportDefinition settlementHistory(db::Database& db, const QString& kind);
ReportFilters settlementHistoryFilters(const QString& kind, const QString& billNo);

// A customer's overdue receivables (客户超期未付款记录, TFormCX_CQWFKJL): the
// approved opening receivables (KXLX 应收账款) and approved sales deliveries
// of the period (bills::overduePeriod) whose due date has come and whose WJS
// is above 0; opening lines first, then by date and number. Run with
// overdueFilters().
ReportDefinition overdueItems(db::Database& db);
ReportFilters overdueFilters(db::Database& db, const QString& partner, const QDate& today);

// One goods item's approved purchase receipt lines (商品采购入库记录,
// TFormCX_RKJL; prices are costs) or sales delivery lines (商品销售出库记录,
// TFormCX_XSJL), newest first, the totals row "合  计" last. Filters: the
// period, the goods, a warehouse code (that warehouse only; "%" all the
// operator's warehouses) and values["colour"] (a colour code, "%" all).
enum class GoodsRecordKind { Purchase, Sales };
ReportDefinition goodsRecords(GoodsRecordKind kind);
ReportFilters goodsRecordFilters(const QString& warehouse, const QString& goods, const QString& colour,
                                 const QDate& from, const QDate& to);

// The stock of one goods item by warehouse (商品库存分布, TFormKc006): the
// summed KCSL of its stock rows of any colour and serial, within the
// operator's warehouses unless they hold SEE_ALL_KC.
ReportDefinition stockDistribution(const LoginState& state);
ReportFilters stockDistributionFilters(const QString& goods);

} // namespace lc::reports
