#pragma once

#include "core/Lookups.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace lc::bills {

class BillDocument;

// How a partner code reached the header: typed into the code box (code,
// initials, phone or mobile, contained, case ignored) or given by the program
// (a picker, the default partner, a re-pricing run: the exact code).
enum class PartnerEntry { Typed, Programmatic };

enum class PartnerOutcome {
    Nothing,   // empty code, or a programmatic code without a match and no fallback
    Taken,     // the header has the partner
    NotFound,  // typed code without a match: the partner fields were emptied
    Cancelled, // the match list or the picker was cancelled: nothing changed
    Refused,   // the admission check (overdue customer) kept the previous partner
};

// One balance box of the header (GetJE): the partner's balance field
// (YUSYE, YUFYE, YINSYE or YINFYE), its caption and its text, empty when 0
// or when the user may not see it.
struct PartnerBalance {
    QString field;
    QString caption; // "预收余额", "预付余额", "应收余额", "应付余额"
    QString text;
};
using PartnerBalances = QList<PartnerBalance>;
// The caption of a balance field ("预收余额" for YUSYE).
QString partnerBalanceCaption(const QString& field);

// The header's partner of a partner bill (supplier or customer), GUI-free:
// the bill window's code box, picker button and balance labels call it.
// What a kind varies is in its descriptor: partnerRole, partnerCaption,
// partnerTermField, partnerTermFromCreditDays, partnerFallback and
// partnerAdmission.
class HeaderPartner {
public:
    HeaderPartner(const PickerContext& ctx, BillDocument& doc);
    ~HeaderPartner();

    // SQL_ZBDWBMSetText. Active partners only. No match: typed shows
    // "无符合条件的" + role word + "！" and empties the partner (department and
    // handler fall back to the operator's, the term to 0); programmatic falls
    // back as the descriptor says (the first supplier, DWLX 1, else a new
    // "10001" "我的供货商"; the first walk-in customer, DWLX 4, else a new
    // "40001" "零散客户") or does nothing. Several matches open the match
    // list. The admission check may keep the previous partner. A taken
    // partner gives DWBM, DWMC, BMBM (its LLBM, else the operator's
    // department), JBRBM (its LLR, else the operator's code), their names,
    // and the term field (XYTS, or 30).
    PartnerOutcome enter(const QString& text, PartnerEntry how);
    // The picker button (btTS): choosePartner with the role, then the
    // chosen code as a programmatic entry.
    PartnerOutcome choose();
    // Reads the partner row of the header's DWBM (a loaded bill).
    void refresh();

    // The current partner row (BM_WLDW), open with no row when none.
    const RecordSet& partner() const { return *m_partner; }
    // GetJE: the balances the kind shows (partnerBalanceFieldsOrDefault),
    // in order; their texts stay empty without the cost right where the
    // kind asks for it (partnerBalancesNeedCostRight).
    PartnerBalances balances() const;

    QString roleWord() const; // "供货商", "客户", ...
    QString notFoundMessage() const;

private:
    void take(const RecordSet& row);
    void emptyPartner();
    bool fallback(RecordSet& into);

    PickerContext m_ctx;
    BillDocument& m_doc;
    std::unique_ptr<RecordSet> m_partner;
};

// The overdue check of sales (partnerAdmission): a partner below DWLX 4
// (not a walk-in customer) with overdue receivables (approved opening
// receivables and sales issue bills due by the end of `today` with WJS
// above 0) is shown in the overdue list; only a user holding the other
// right CQWFKKHXS may go on selling, and only when the list is closed with
// "继续销售(&O)". The list window is the slot overdueListWindow(); without
// one the user is told and may go on when holding the right.
std::function<bool(const PickerContext&, const RecordSet& partner)> overdueCustomerAdmission();
// The first day the open items of a partner count from: 1 January of `year`
// when an approved opening partner bill is dated in that year (older items
// are carried in its lines), else 1899-01-01.
QDate openItemsStart(db::Database& db, int year);
// The unsettled bills list's "已过结算期" filter: a due date before today.
// An item passes when its due date-time is before overdueBefore(today), the
// start of today, so an item due today is not listed there.
QDateTime overdueBefore(const QDate& today);
// The period of the sales warning and its overdue list: bills dated from
// openItemsStart(today's year), due before `dueBefore`, the start of the day
// after `today`: an item due today is already overdue for a sale.
struct OverduePeriod {
    QDateTime from;
    QDateTime dueBefore;
};
OverduePeriod overduePeriod(db::Database& db, const QDate& today);
// The number of overdue receivable items of a partner (the items the list
// window shows: opening receivables and sales deliveries of the period due
// by the end of today, WJS above 0).
int overdueItemCount(db::Database& db, const QString& partner, const QDate& today);
// The overdue list window (TFormCX_CQWFKJL): true when closed with
// "继续销售(&O)"; `mayContinue` shows that button.
using OverdueListWindow =
    std::function<bool(const PickerContext&, const QString& code, const QString& name, bool mayContinue)>;
OverdueListWindow& overdueListWindow();


// The header's handler list: the active employees of a department, by code
// (the partner bills' and the settlement bills' handler box).
QList<ListRow> departmentHandlers(db::Database& db, const QString& department);

} // namespace lc::bills
