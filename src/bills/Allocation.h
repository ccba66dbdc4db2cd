#pragma once

#include "bills/BillDocument.h"
#include "core/Decimal.h"

#include <QString>

#include <functional>
#include <optional>

namespace lc {
class Interaction;
struct LoginState;
struct PickerContext;
namespace db {
class Database;
}
} // namespace lc

namespace lc::bills {

// The split of a bill's settled amount over several settlement methods
// (the dialog TFormAssignJE, "结算金额分配"), without the window: it edits
// the bill's settlement lines in place and writes nothing to the database.
// Modes: 0 purchase and settlement bills, 1 sales returns and repair
// collection, 2 sales issue and POS sale.
//
// While it lives (until finish() succeeds) the settlement lines are locked:
// no line can be inserted or deleted and the header's amount fields leave
// them alone. On an approved bill everything is read-only.
class SettlementAllocation {
public:
    // AmountDue := the header's YJS. `remainingPoints`: the member's SYJF
    // (0 without a member).
    SettlementAllocation(db::Database& db, const LoginState& state, Interaction& ui, BillDocument& doc, int mode,
                         const Decimal& remainingPoints = {});
    ~SettlementAllocation();
    SettlementAllocation(const SettlementAllocation&) = delete;
    SettlementAllocation& operator=(const SettlementAllocation&) = delete;

    BillDocument& document() { return m_doc; }
    RecordSet& lines() { return *m_doc.settlement(); }
    int mode() const { return m_mode; }
    bool readOnly() const { return m_readOnly; }
    Decimal amountDue() const { return m_amountDue; }
    Decimal remainingPoints() const { return m_remainingPoints; }

    // What the dialog offers: reset on a bill not approved; points to cash
    // when also RemainingPoints, PointsPerYuan and AmountDue are above 0.
    bool resetOffered() const { return !m_readOnly; }
    bool exchangeOffered() const;
    // "结算金额分配", with " (剩余积分：" + points + ")" when there are points.
    QString caption() const;

    // Total := the sum of JSJE; the footers: the total and AmountDue - Total
    // with two decimals, empty for 0.
    Decimal total() const;
    QString totalText() const;
    QString restText() const;

    // A typed amount for line `row`: refused (message shown, nothing
    // changed) when not a number or, in mode 2 on a line that is not cash,
    // above AmountDue; otherwise JSJE := text and DXJF is emptied. True when
    // taken.
    bool enterAmount(int row, const QString& text);
    // "重置(F2)": the lines again, one per allowed active method (not type 9;
    // mode 0 only cash and deposit), XH 1..n, amounts empty.
    bool reset();
    // "积分兑现金": the points line pays what the points are worth (at most
    // AmountDue), the cash line the rest; reports the points used. False with
    // the refusal shown when no points line exists.
    bool exchangePoints();

    // Closing (OK, "+", F1, Esc, the close button): on a bill not approved,
    // mode 2 refuses a non-cash sum above AmountDue (false: the dialog stays
    // open, the lines locked); with Total <> 0 lines of amount 0 are dropped
    // and the rest renumbered XH 1..n. Then the lock is released and, on a
    // bill not approved, the bill takes Total as its settled amount (SK on a
    // cash-received bill, else the descriptor's settledAmountField) while the
    // lines stay as allocated. True when closed.
    bool finish();
    bool finished() const { return !m_lock.has_value(); }

private:
    int lineType(int row);
    QString warning(const QString& text);

    db::Database& m_db;
    const LoginState& m_state;
    Interaction& m_ui;
    BillDocument& m_doc;
    int m_mode;
    bool m_readOnly;
    Decimal m_amountDue;
    Decimal m_remainingPoints;
    std::optional<BillDocument::SettlementLock> m_lock;
};

// The dialog a bill window opens (registered by the bill windows, scripted
// by tests): shows the allocation modally and returns once finish() has
// succeeded (or the allocation is read-only and closed).
using AllocationDialog = std::function<void(const PickerContext&, SettlementAllocation&)>;
AllocationDialog& allocationDialog();

// "结算金额分配(&F)" (btAssignJEClick): only on an open bill whose settlement
// method is of type 9 (several accounts). Runs the registered dialog in the
// descriptor's allocationMode with the member's remaining points; true when
// the dialog was shown.
bool allocateSettlement(const PickerContext& ctx, BillDocument& doc, const Decimal& remainingPoints = {});

// The closing refusal of mode 2 and the amount-entry refusal.
QString nonCashAboveDueMessage();   // "所有[结算方式类型]不是现金的[结算方式]，其[结算金额]合计不能大于[应收金额]！"
QString lineAboveDueMessage();      // "当前结算方式的[结算金额]不能大于[应收金额]！"
QString noPointsMethodMessage();    // "没有找到与[积分兑现金]相对应的结算方式！"

} // namespace lc::bills
