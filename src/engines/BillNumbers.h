#pragma once

#include <QDate>
#include <QString>

namespace lc {

class Interaction;
struct LoginState;
namespace db {
class Database;
}

// Bill numbers (the ID of a bill header), made per operator, bill kind and
// server day so that stations number bills without talking to each other:
//   yymmdd of state.serverToday + operator code + station code + 4-digit serial
// GG_LSH keeps, per operator, kind and day, the serial of the last saved new
// bill (LSH). Handing out a number reserves nothing; saving a new bill moves
// LSH up. The bill header's primary key keeps a number from being saved
// twice; a save holds its series (lockBillSeries) while it takes a free one.
//
// `kind` is the bill kind code as kept in GG_LSH.DJLX ("XSD", "JZPZ",
// "QCWLD"); `headerTable` the table its headers live in ("XSD_ZB"), with the
// columns ID (and, for stepping, ZDR and the warehouse column of the kind).
// Database errors pass to the caller; a bad table name throws db::DbError.

enum class BillDirection { Prior, Next };

constexpr int kMaxBillSerial = 9999;

// yymmdd of the day + operator code + station code: the start of every number
// of the day's own series.
QString billNumberPrefix(const LoginState& state);

// The number for a new bill of the kind: today's own series, the serial after
// LSH, skipping numbers that already exist in the header table. The first
// call of a day adds the day's GG_LSH row (an upsert, so stations drawing at
// once do not collide) and drops the operator's rows of that kind of earlier
// days. After serial 9999 the day's series is used up: the refusal is shown
// to `ui` (when given) and the result is empty, which callers must check.
QString getNextBillNo(db::Database& db, const LoginState& state, const QString& kind,
                      const QString& headerTable, Interaction* ui);

// The next number of today's own series that no header holds, for a new bill
// whose number another station took while it was being typed. Reads GG_LSH
// without writing it, so a save transaction can call it before it inserts
// its header; empty when the day's series is used up. Throws db::DbError.
QString nextFreeBillNo(db::Database& db, const LoginState& state, const QString& kind, const QString& headerTable);

// Holds the row of today's series of the operator and kind (GG_LSH, made
// when missing) until the caller's transaction ends. A save of a new bill
// calls it before it looks for a free number and inserts its header: the
// stations of one login (one operator, one station code, one series) then
// take their numbers one after the other and never collide. Inside the
// caller's transaction; on SQLite the write transaction already holds the
// database. Nothing when the server day is unknown.
//
// Given the number the bill is about to take, the lock raises the series to
// it in the same statement, as saveBillSerial would, and the function
// answers true: a save that keeps that number need not call saveBillSerial.
// False where nothing was raised (no number, a number outside today's own
// series).
bool lockBillSeries(db::Database& db, const LoginState& state, const QString& kind, const QString& billNo = {});

// "不好意思，今天的[kind]单据流水号已经用完了(每天最多9999张)，不能再新增单据！"
QString billSerialsUsedUpMessage(const QString& kind);

// Called after a new bill was saved (inside the save's transaction or right
// after it). Only a number of today's own series counts: LSH becomes
// max(LSH, its serial), so the serial never moves backwards, a typed number
// of the own series moves it up and a number of another operator, station
// or day leaves it alone.
void saveBillSerial(db::Database& db, const LoginState& state, const QString& kind, const QString& billNo);

// Page Up / Page Down: the number of the neighbouring bill the user may see
// (IDs compared as text). A user without the right SEE_ALL_DJ steps only
// through their own bills (ZDR = operator name); kinds bound to a warehouse
// step only through the user's warehouses. When there is no such bill:
// - "next" gives the next serial of today's own series (a bill not saved
//   yet; "0001" when the current number is of another series);
// - "prior" from a number of today's own series gives the serial before it;
// - otherwise "不好意思，前面已经没有单据了！" (or, past serial 9999,
//   "不好意思，后面已经没有单据了！") is shown and the current number returned.
// An empty current number gives an empty result.
QString getAdjacentBillNo(db::Database& db, const LoginState& state, const QString& kind,
                          const QString& headerTable, const QString& current, BillDirection direction,
                          Interaction* ui);

// The warehouse column that binds bills of a kind to the user's warehouses:
// "CKBM" for the stock-moving kinds, "DCCKBM" (the out-warehouse) for
// transfers, empty for the others.
QString billWarehouseColumn(const QString& kind);

} // namespace lc
