#pragma once
// The partner lists of the money side and the running accounts, GUI-free:
// the open items behind one of a partner's four balances (应收账款分析 ...
// 预付账款分析, TFormJS301..304), the unsettled bills list (未结清业务单据清册,
// TFormJS108), the purchase and sales running accounts (商品销售流水帐 /
// 商品采购流水帐) and the four price-protection and rebate running accounts.
// Each is a list definition for the ReportEngine.

#include "reports/ReportDefinition.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>

namespace lc::db {
class Database;
}

namespace lc::reports {

// The four balances of BM_WLDW, in the order of their windows and of the
// unsettled list's kind choice.
enum class PartnerBalance { Receivable, Payable, AdvanceReceived, AdvancePaid };
// The balance's money kind as the opening partner lines name it (KXLX):
// 应收账款, 应付账款, 预收账款, 预付账款.
QString balanceKindText(PartnerBalance balance);

// The documents behind one balance of one partner: the approved opening
// lines of the balance's kind with WJS <> 0, then the approved bills of the
// balance's sources with WJS <> 0, all dated from openItemsStart (1 January
// of today's year when that year has an approved opening partner bill, else
// 1899-01-01); the totals row "合  计" (the WJS total) first. The
// advance-received list also lists every approved top-up (充值, its HJ) and
// every stored-value card line (LX 2) of approved sales (消费) and returns
// (minus), with JYE = WJS + 充值 - 消费 per row. Sorted by date, source and
// number. Run with openItemFilters().
ReportDefinition openItems(db::Database& db, PartnerBalance balance);
ReportFilters openItemFilters(db::Database& db, const QString& partner, const QDate& today);
// The caption of an open-item window (应收账款分析 ...).
QString openItemsCaption(PartnerBalance balance);

// The approved documents that still carry an unsettled amount (WJS <> 0) of
// one balance: the opening lines of its kind (shown as the bill they were
// carried from: DJLX, DJID, DJRQ; 摘要 "期初往来余额-" + the line's own) and
// the kind's bills, dated from openItemsStart(the cut-off's year) to the
// cut-off day; for one partner or all. `overdueOnly` (receivables and
// payables only) keeps the items due before today (bills::overdueBefore)
// and leaves the income and expense bills out. The totals row "合  计"
// (the WJS total) first. Run with unsettledFilters().
ReportDefinition unsettledBills(db::Database& db, PartnerBalance balance, bool overdueOnly);
ReportFilters unsettledFilters(db::Database& db, const QString& partner, const QDate& cutOff, const QDate& today);
// The kind choice's items: "应收账款", "应付帐款", "预收帐款", "预付帐款".
QStringList unsettledKindCaptions();

// The purchase and sales running accounts: every approved line of the
// period in date order, the returns negated among the forward bills
// (deliveries before returns on a day); prices never negated.
enum class RunningAccount { Sales, Purchase };
ReportDefinition runningAccount(RunningAccount kind);
// The settlement state boxes: 未结清 (WJS > 0), 已结清 (WJS = 0 or null);
// both ticked select nothing.
struct RunningAccountChoice {
    QDate from, to;
    QString warehouse;  // code or "%"
    QString brand;      // code or "%"
    QString customer;   // sales: the bill's customer
    QString supplier;   // sales: the line's supplier (where the sold unit came from); purchase: the bill's
    bool unsettled = false;
    bool settled = false;
    SqlFilter condition; // from the query-condition builder, on the names of runningAccountFields()
};
ReportFilters runningAccountFilters(RunningAccount kind, const RunningAccountChoice& choice);
// The fields the condition builder offers, as (the column the statement
// tests, the field's title): the bill number tests Z.ID, the partner Z.DWBM,
// line columns M., the category L.MC. The unit is left out.
QList<QPair<QString, QString>> runningAccountFields(RunningAccount kind);
// The footer's summed fields.
QStringList runningAccountSums(RunningAccount kind);

// The price-protection and rebate running accounts: the approved lines of
// the kind's bills in the period, for one partner or all, by date, number
// and line.
enum class PriceAccount { SupplierProtection, SupplierRebate, DealerProtection, DealerRebate };
ReportDefinition priceAccount(PriceAccount kind);

} // namespace lc::reports
