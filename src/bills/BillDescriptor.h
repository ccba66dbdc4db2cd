#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace lc {
class Interaction;
struct LoginState;
namespace db {
class Database;
}
} // namespace lc

namespace lc::bills {

class BillDocument;

enum class WarehouseMode { None, One, Pair };
enum class MoneyModel { None, LineAmounts, Settlement };
enum class SettlementLineMode { None, Own, Shared };
// The order in which approval effects walk the lines.
enum class LineOrder { FirstToLast, LastToFirst };

// A header field a save needs, with the message shown when it is empty.
struct RequiredField {
    QString field;   // "CKBM"
    QString message; // "还没有填写[仓库]呢！"
};

// What an approval effect sees: the bill, the connection holding the
// approval transaction, and the direction.
struct ApprovalContext {
    db::Database& db;
    const LoginState& state;
    Interaction& ui;
    const BillDocument& doc;
    bool approve;       // false: un-approval, the effect runs backwards
    QString actionText; // "审核通过" / "取消审核"
};

// One effect of approval (stock posting, partner balance, member points,
// source settlement, order quantities). It runs inside the approval
// transaction, forward on approval and backward on un-approval; it throws
// PostingRefused (or db::DbError) to refuse, and the whole approval rolls
// back. It never asks the user anything.
using ApprovalEffect = std::function<void(ApprovalContext&)>;

// A check before approval or un-approval starts (outside the transaction):
// returns the refusal text, empty to pass. Guards of un-approval are the
// voucher number PZH, later settlements, references, confirmations.
using BillGuard = std::function<QString(db::Database&, const LoginState&, const BillDocument&)>;

// A question asked before the approval transaction begins (below cost,
// print?): false ends the approval without a message.
using BillQuestion = std::function<bool(db::Database&, const LoginState&, Interaction&, const BillDocument&)>;

// One hot-key command of the kind (GG_KEY_HOT numbers).
struct BillHotKey {
    enum class When { Always, Open, OpenNotApproved };
    int command = 0;
    When when = When::OpenNotApproved;
    QString action; // what the window does: "focusNumber", "approve", "deleteLine", ...
};

// Everything that makes one bill kind: the framework (document, store,
// controller) is the same for all kinds; a new kind is a descriptor, a few
// hooks and its window.
struct BillDescriptor {
    QString kind;        // bill-right and number-series code: "QCKCD"
    QString caption;     // "期初商品库存单"
    QString headerTable; // "QCKCD_ZB"
    QString lineTable;   // "QCKCD_MX"
    QString settlementTable; // empty: none
    SettlementLineMode settlementMode = SettlementLineMode::None;

    // Partner: the header field, the role the picker opens with ("GHS",
    // "KH"); empty when the partner lives on the lines or nowhere.
    QString partnerField;
    QString partnerRole;
    WarehouseMode warehouses = WarehouseMode::None;
    QStringList warehouseFields; // header fields, in order (out, in for a pair)
    MoneyModel money = MoneyModel::None;
    QString numberListOrder = QStringLiteral("ID"); // order of the number box's list

    // Save checks, in order.
    QList<RequiredField> requiredHeader;
    // The line field without which a line counts as empty and is dropped at
    // the check ("SPBM", "DWBM").
    QString lineKeyField;
    // The caption of the first missing field of a complete line, empty when
    // complete; the check shows "当前行的[" + caption + "]还没有填写呢！".
    std::function<QString(const BillDocument&, int row)> lineMissing;
    QString noLinesMessage; // "还没有填写商品明细呢！"

    // Filling: a new bill's header defaults and its first line; the header
    // values derived from the lines at every save (summary, totals).
    std::function<void(BillDocument&, const LoginState&)> newBillDefaults;
    std::function<void(BillDocument&)> beforeSave;
    // Installs the kind's line and header hooks (pricing, totals, line
    // defaults) on a document once, when its controller is made.
    std::function<void(BillDocument&, const LoginState&, Interaction&)> attachHooks;

    // Approval.
    LineOrder approvalOrder = LineOrder::LastToFirst;
    bool saveBeforeApproval = true;
    QList<BillGuard> approvalGuards;
    QList<BillQuestion> approvalQuestions;
    QList<ApprovalEffect> effects; // run in this order on approval, reversed on un-approval
    QList<BillGuard> unapprovalGuards;

    // Printing and export.
    QString printKind;        // the print-format kind ("RKD"); empty: the kind has no print button
    QString printTitle;       // the export title after the company name
    QString printAmountField; // header field printed as the amount due ("ZJE")

    QList<BillHotKey> hotKeys;

    // The lines in the order the effects walk them.
    QList<int> approvalRows(int lineCount) const;
};

} // namespace lc::bills
