#pragma once

#include "bills/BillDescriptor.h"
#include "core/Decimal.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace lc {
struct LoginState;
namespace db {
class Database;
}
} // namespace lc

namespace lc::bills {

class BillDocument;

// Settlement-method types (BM_JSFS.LX).
namespace MethodType {
constexpr int Cash = 0;          // 现金
constexpr int Deposit = 1;       // 存款
constexpr int StoredValue = 2;   // 储值卡
constexpr int PointsToCash = 3;  // 积分兑现金
constexpr int Expense = 6;       // 管理费用或财务费用
constexpr int SeveralAccounts = 9; // 多帐户: never a line itself
} // namespace MethodType

// One settlement method with every column of its BM_JSFS row (upper-case
// names), so a line can take the columns its table shares with the method.
struct SettlementMethod {
    QString code; // BM
    QString name; // MC
    int type = 0; // LX
    QHash<QString, QVariant> columns;
};

// The active methods (QY_FLAG 'T') whose type is in `types` (empty: every
// type), by code; `withoutSeveral` leaves out type 9. Throws db::DbError.
QList<SettlementMethod> settlementMethods(db::Database& db, const QList<int>& types, bool withoutSeveral = false);
// The method with the code (active or not); nullopt when none.
std::optional<SettlementMethod> settlementMethod(db::Database& db, const QString& code);

// Rebuilds the settlement lines of an open document for the method: every
// line is deleted; a method of type 9 gives one line per active method of
// the kind's other allowed types (BillDescriptor::settlementMethodTypes),
// numbered XH 1..n; any other method one line XH 1; no method, no line.
// Each line: ID, XH, the columns the line table shares with BM_JSFS (BM,
// MC, KM1BM..KMQC, LX where the table has it), PH empty; the first line
// takes the header's settled amount (settledAmountField). Nothing on an
// approved bill, without settlement lines, or while they are locked.
// Returns the method (nullopt when the code names none).
std::optional<SettlementMethod> rebuildSettlementLines(db::Database& db, BillDocument& doc, const QString& methodCode);

// Fills `lines` (every row deleted first) with one line per method, XH
// 1..n (or numbers[i] for methods[i] when given), columns as
// rebuildSettlementLines; `amount` on the line numbered 1. A kind with
// exactly one settlement line keeps that line and fills it.
void fillSettlementLines(BillDocument& doc, const QList<SettlementMethod>& methods, const QVariant& amount,
                         const QList<int>& numbers = {});

// The sum of JSJE over the settlement lines.
Decimal settlementTotal(const BillDocument& doc);
// Header J0..J6 := the sums of JSJE by method type LX (0..6), only fields the
// header has; lines without LX count by nothing. Empty sums are written as 0.
// The header's DXJF := the points the lines redeem (both having DXJF).
void sumSettlementByType(BillDocument& doc);

// The refusal of a bill whose settlement lines do not add up to the header's
// settled amount (descriptor settledAmountField); empty when they do or the
// kind has no settlement lines.
QString settledAmountMismatch(const BillDocument& doc);
// The save check for BillDescriptor::checks: J0..J6, then the mismatch (the
// cursor on the settled amount field).
BillCheck settledAmountCheck();

// The framework's settlement hooks, installed once by the controller on a
// document with settlement lines: no inserts or deletes while the lines are
// locked (BillDocument::SettlementLock); a changed JSFSBM rebuilds the lines
// and writes JSFSMC (only while the bill is open and not approved).
void attachSettlementHooks(BillDocument& doc, db::Database& db);

} // namespace lc::bills
