#pragma once

#include "core/Lookups.h"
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
// of the period (bills::overduePeriod) due by the end of today (an item due
// today is overdue) and whose WJS is above 0; opening lines first, then by date and number. Run with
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

namespace lc::reports {

// The bill finder (业务单据查找, TFormCX_FindDJ): the headers of one kind's
// bills, approved or not, in a period, one column set per kind.
struct BillFinderKind {
    QString table;   // RKD_ZB
    QString caption; // 采购入库单 (GG_TB_ZB.BillName)
};
// The kinds the finder lists: the account set's dictionary rows with a bill
// name (in ID order) among the 29 kinds that have a column set, whose header
// table the set has.
QList<BillFinderKind> billFinderKinds(db::Database& db);
// The header list of one kind: the kind's columns that its header table has
// (a flag shown as its text: SHMC, PJLXMC, ZZMC, BJMC, QRMC, LXMC), sorted by
// date and number, the totals row "合计" first. The warehouse filter (with
// the operator's rights) where the kind has CKMC, the goods filter (bills with
// a line of the goods) where it has a warehouse or is DHD/DBD, the partner
// filter where it has DWMC; purchase-side amounts and the sales and repair
// costs are cost columns. A double click opens the bill through the
// dispatcher by its table name. No sources for a table without a column set.
ReportDefinition billFinder(db::Database& db, const QString& table);
// Which filters a kind's definition takes.
struct BillFinderScope {
    bool warehouse = false;
    bool goods = false;
    bool partner = false;
};
BillFinderScope billFinderScope(const ReportDefinition& def);
// The finder's goods entry: enabled goods by code or barcode, or whose
// initials or name contain the text; its partner entry: enabled partners by
// code, or whose initials, telephone or mobile contain the text.
const CodeLookup& billFinderGoodsLookup();
const CodeLookup& billFinderPartnerLookup();
// approval: 0 all, 1 approved ("已审核"), 2 waiting ("待审核").
enum class BillApproval { All, Approved, Waiting };
ReportFilters billFinderFilters(const QDate& from, const QDate& to, const QString& warehouse, const QString& goods,
                                const QString& partner, BillApproval approval);

} // namespace lc::reports
