#pragma once

#include "bills/BillDescriptor.h"

#include <QString>
#include <QStringList>

namespace lc {
class RecordSet;
}

namespace lc::settlement {

using bills::BillDescriptor;
using bills::BillDocument;

// The prepaid expense (FSD): one or more prepaid-expense subjects paid
// through one settlement line (JSJE = ZJE = Σ DTX); a typed DTX resets the
// line's WTX. Approval only stamps the bill; it is refused when a subject
// occurs twice or ZJE and Σ DTX differ. Un-approval is refused once an
// amortisation moved any of its lines (Σ ETX ≠ 0).
const BillDescriptor& prepaidExpenseBill();
// The amortisation (TXD): lines are the open lines of approved prepaid
// expenses, fetched once for a new bill; XTX is typed. Approval drops lines
// of 0 and, inside the transaction, locks each prepaid line (found by its
// bill and full subject code, which must match exactly one line) and moves
// XTX from WTX to ETX, refusing an amount above the line's current WTX or
// a prepaid bill no longer approved; un-approval moves it back.
const BillDescriptor& amortisationBill();

// The account roles of the subject lists: the prepaid-expense subjects and
// the amortisation's expense accounts.
QStringList prepaidExpenseRoles();  // 待摊费用
QStringList amortisationRoles();    // 营业费用, 管理费用, 财务费用

// Replaces the amortisation's lines with every line of an approved prepaid
// expense still open (WTX > 0), by bill date and number. Line inserts are
// refused at any other time.
void fetchOpenPrepaidLines(db::Database& db, BillDocument& doc);

// The approved amortisations of one prepaid-expense line: RQ, ID, XTX,
// JBRMC, BZ, oldest first.
void openAmortisationHistory(db::Database& db, RecordSet& history, const QString& prepaidBill,
                             const QString& subjectCode);

QString amortisedBeyondOpenMessage(); // "当前行的[本次摊销金额]大于[未摊销金额]！"

// The amortisation's posting. The head office's replay of a store's bill
// (None) books each line on the prepaid line it names without refusing:
// a prepaid line it does not hold takes nothing, and an amount beyond what
// is open there leaves the line fully amortised (ETX = DTX, WTX = 0).
enum class AmortisationChecks { Approval, None };
bills::ApprovalEffect amortisationEffect(AmortisationChecks checks = AmortisationChecks::Approval);

} // namespace lc::settlement
