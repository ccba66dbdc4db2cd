#pragma once

#include "bills/BillDescriptor.h"
#include "core/Decimal.h"

#include <QString>

namespace lc {
class Interaction;
class RecordSet;
namespace db {
class Database;
}
} // namespace lc

namespace lc::bills {

// 期初会计科目余额单 (QCKMD): the opening balance of every account of the
// chart. Amounts are typed on leaf accounts; every parent line carries the
// sums of its children. Approval only marks the bill.
const BillDescriptor& openingAccountBill();

// The lines of a new bill: one per account in use (BM_KM.QY_FLAG 'T'), in
// KMID order, the names indented four blanks per level. Throws db::DbError.
void fillOpeningAccountLines(db::Database& db, RecordSet& lines, const QString& billNo);

// Appends the line of one account (by BM_KM.ID) unless it has one; returns
// the line's row, -1 when the chart has no such account.
int ensureOpeningAccountLine(db::Database& db, RecordSet& lines, const QString& billNo, const QString& accountId);

// The child accounts of a tree node (BM_KM.FL = parentId), by code.
struct AccountNode {
    QString id, code, name;
};
QList<AccountNode> childAccounts(db::Database& db, const QString& parentId);

// The row of an account's line (by KMID), -1 when the bill has none.
int openingAccountRow(const RecordSet& lines, const QString& accountId);

// Whether amounts may be typed on the account: it has no child accounts.
bool isLeafAccount(db::Database& db, const QString& accountId);

// The four entry columns and the labels their roll-up names in messages.
struct OpeningField {
    const char* field;
    const char* label;
};
inline constexpr OpeningField kOpeningEntryFields[] = {{"NC_JF", "本年年初(借方)"},
                                                       {"NC_DF", "本年年初(贷方)"},
                                                       {"LJ_JF", "本年累计(借方)"},
                                                       {"LJ_DF", "本年累计(贷方)"}};
QString openingFieldLabel(const QString& field);

// YE_JF / YE_DF of one line from its four amounts on the given side
// ("借" or "贷"; empty: the line's own FX).
void computeOpeningBalance(RecordSet& lines, int row, Interaction* ui, const QString& side = {});

// After `field` of `row` changed: the line's balance, then, up the tree, each
// parent's `field` := the sum over its children and its balance. The current
// row is kept.
void rollUpOpeningAmount(RecordSet& lines, int row, const QString& field, Interaction* ui);

struct TrialBalance {
    Decimal assets;      // class 1, debit side
    Decimal liabilities; // class 2, credit side
    Decimal equity;      // class 3, credit side
    Decimal difference;  // assets - liabilities - equity
    bool balanced() const { return difference.rounded(2).isZero(); }
    QString message() const;
};
TrialBalance trialBalance(const RecordSet& lines);

// Whether the line may be fetched from the opening partner or stock bills,
// and the fetch button's caption for it (empty: none).
QString fetchCaption(const QString& accountName);

// Sub-account lines of a role account ("应收账款", "应付账款", "预收账款",
// "预付账款") from the approved opening partner bills, written into `field`
// ("NC_JF" / "NC_DF"); then the roll-up. Returns the role account's row, -1
// when the chart has no such account. Throws db::DbError.
int fetchPartnerOpening(db::Database& db, RecordSet& lines, const QString& billNo, const QString& kind,
                        const QString& field, Interaction* ui);
// The same for "库存商品" from the approved opening stock bills, per warehouse.
int fetchStockOpening(db::Database& db, RecordSet& lines, const QString& billNo, Interaction* ui);
// By the account name: the partner or the stock fetch; -1 for other names.
int fetchOpeningFor(db::Database& db, RecordSet& lines, const QString& billNo, const QString& accountName,
                    Interaction* ui);

} // namespace lc::bills
