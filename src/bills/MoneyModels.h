#pragma once

#include "bills/BillDescriptor.h"

#include <QString>

#include <functional>

namespace lc {
struct LoginState;
namespace db {
class Database;
}
} // namespace lc

namespace lc::bills {

class BillDocument;

// The money received at the counter (MoneyModel::CashReceived): sales issue,
// POS sale. Fields: ZHJ, TJE, YJS amount due, SK received, ZL change, XJS,
// EJS, WJS. Only fields the header has are written; nothing on an approved
// bill.

// ZHJ or TJE changed: when YJS differs from ZHJ - TJE, YJS := ZHJ - TJE and
// the money received goes back to 0 (SK := 0, or, with SK already 0,
// XJS := EJS := 0 and WJS := YJS). YJS typed (while the recalculation is
// allowed) works the other way round: TJE := ZHJ - YJS, and the money
// received goes back to 0 as well.
void cashDueChanged(BillDocument& doc);
// SK changed: unless the settlement lines are locked, every line's JSJE and
// DXJF are emptied and the first line takes SK; then SK <= YJS: XJS := EJS
// := SK, WJS := YJS - SK, ZL empty; SK > YJS: XJS := EJS := YJS, ZL := SK -
// YJS, WJS empty; a change above 0 is taken off the cash line (the line of
// the bill's cash method, else of the station's default settlement method
// when it is cash, else the first cash line), so the lines hold the money
// kept.
void cashReceivedChanged(db::Database& db, BillDocument& doc, const LoginState& state);
// At the check before a save: the amount due and XJS, EJS, WJS, ZL again
// from ZHJ, TJE and SK, the settlement lines left as they are.
void applyCashReceivedModel(BillDocument& doc);

// The received amount typed into SK on a bill whose method has `methodType`
// (BM_JSFS.LX; -1 unknown): the refusal, empty when it may be taken. Type 9
// takes no typed amount; a method other than cash no more than YJS.
QString receivedAmountRefusal(const BillDocument& doc, int methodType, const QString& text);

// The advance of an order (MoneyModel::Advance): YJS below 0 is refused
// with "[" + caption + "]不能为负数！", YJS above ZHJ with "[" + caption +
// "]不能大于[总合计]！" ("预付" purchase, "预收" sales).
BillCheck advanceLimitCheck(const QString& caption);

// The framework's hooks of the money models that need more than the
// header (installed by the controller): the cash-received model's SK, ZHJ,
// TJE, YJS hooks, the method change that caps SK for a method other than cash,
// and the typed-SK check.
void attachMoneyHooks(BillDocument& doc, db::Database& db, const LoginState& state);

} // namespace lc::bills
