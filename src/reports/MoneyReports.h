#pragma once

#include "reports/ReportDefinition.h"

#include "core/Decimal.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace lc {
class RecordSet;
struct LoginState;
namespace db {
class Database;
}
} // namespace lc

namespace lc::reports {

// The bill kinds that move money or a partner's running accounts, told
// once: the receipts and payments reports (收款付款情况汇总表, 明细表 and
// 分析表) read the kinds with a side, each through its settlement lines
// (<code>_JS), and the partner analysis (应收应付账款分析表) reads the kinds
// with account moves from their headers. The approval of these bills keeps
// the partner's four balances (BM_WLDW) by the same moves.

// The four running accounts of a partner, in the analysis's column order.
enum class PartnerAccount { Receivable, Payable, AdvanceReceived, AdvancePaid };

// A kind's settlement side: what its settlement lines are.
enum class MoneySide { None, Receipt, Payment };

// A test on a header column: the column holds one of `values` (texts as
// stored), or with `positive` its value is above 0; `negate` turns the
// test round. Empty column: always.
struct ColumnTest {
    QString column;
    QStringList values;
    bool positive = false;
    bool negate = false;
};

// One move of a bill on an account: `column`
// increases or decreases `account` when every test of `when` holds.
struct AccountMove {
    PartnerAccount account = PartnerAccount::Receivable;
    bool increase = true;
    QString column;
    QList<ColumnTest> when;
};

struct MoneyKind {
    QString code;          // the tables' prefix: <code>_ZB, <code>_JS
    QString caption;       // 销售订货单
    MoneySide side = MoneySide::None;
    int summaryOrder = -1; // order in the receipts and payments reports (-1: not there)
    QString summaryColumn; // their column of the kind (SK_XDD)
    int analysisSort = 0;  // 收款付款情况分析表: order of kinds on one day
    bool partner = true;   // the header names a partner (DWMC)
    bool dayOnly = false;  // the analyses show the bill's day without its time
    // The partner analysis: order on one day (0: not there), the header
    // columns read, the moves, the unsettled remainder (本单未结算) and when
    // it shows, and a condition every bill read must meet.
    int ledgerSort = 0;
    QStringList ledgerColumns;
    QList<AccountMove> moves;
    QString unsettled;
    ColumnTest unsettledWhen;
    ColumnTest onlyWhen;
    bool needsPartner = false; // left out for all partners when the bill names none
    bool opening = false;      // the opening partner balances (QCWLD_ZB with its lines)
};

// Every kind, in the partner analysis's order, the kinds outside it last.
const QList<MoneyKind>& moneyKinds();
// The kinds with settlement lines, in the receipts and payments order.
QList<MoneyKind> settlementKinds();
// The kinds of the partner analysis, in its order.
QList<MoneyKind> partnerLedgerKinds();
// The kind of a code (nullptr for none).
const MoneyKind* moneyKind(const QString& code);

// --- 应收应付账款分析表 ---------------------------------------------------

struct PartnerAnalysisFilters {
    QDate from;
    QDate to;
    QString partner; // empty: every partner the operator may see
};

// The partner kinds (DWLX) whose bills the operator may not see: suppliers
// (1) without SEE_GHS, dealers and members (2, 3) without HY_SEE.
QList<int> hiddenPartnerKinds(const LoginState& state);

// The result's fields (SORT hidden, RQ, LX, ID, ZY, the twelve account
// columns YS_/YF_/US_/UF_ ZJ, JS, YE and BDWJS) on an empty, open set.
void preparePartnerAnalysis(RecordSet& set);

// Every approved bill that moved the partner's (or every visible
// partner's) accounts from the start of the books (or of the end date's
// year, when it has an approved opening partner bill) to the end date: the
// bills before `from` folded into 期初发生额及余额 (first), each bill of the
// range one row with the balances after it in the accounts it touches, then
// 本期发生额 and 累计发生额及余额. `net` receives the cumulative row's
// receivable - payable - advance received + advance paid. Returns false
// with "日期范围不能跨年度！" in `error` (the set emptied) for a range across
// years in a year with an opening bill.
bool openPartnerAnalysis(db::Database& db, const LoginState& state, const PartnerAnalysisFilters& filters,
                         const QDate& today, RecordSet& set, Decimal* net, QString* error);
// The captions of the three closing rows.
QString openingRowCaption();  // 期初发生额及余额
QString periodRowCaption();   // 本期发生额
QString cumulativeRowCaption(); // 累计发生额及余额

// --- 收款付款情况汇总表, 明细表, 分析表 ----------------------------------

// The person filters of the receipts and payments reports: values the
// sources compare, "%" or empty for all. The maker and approver are
// compared by name, as the bills store them.
struct MoneyPersons {
    QString handler;  // employee code (Z.JBRBM)
    QString maker;    // name (Z.ZDR)
    QString approver; // name (Z.SHR)
};
void addMoneyPersons(ReportFilters& f, const MoneyPersons& persons);

// 收款付款情况汇总表 TFormJS101: per grouping, each kind's settlement lines.
const ReportDefinition& moneySummary();
// 收款付款情况明细表 TFormJS102: the same per settlement method.
const ReportDefinition& moneyByMethod();
// 收款付款情况分析表 TFormJS107: bill by bill, of one kind (`kind` a code)
// or of all (empty); values["method"] restricts the settlement method.
ReportDefinition moneyAnalysis(const QString& kind = {});
// The analysis's kind choice: "全部" then the kinds' captions, and the code
// of a caption (empty for "全部").
QStringList moneyAnalysisKindItems();
QString moneyKindCode(const QString& caption);

} // namespace lc::reports
