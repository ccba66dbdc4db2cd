#pragma once

#include "bills/LineEntryRules.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace lc {
class Interaction;
class RecordSet;
struct PickerContext;
struct LoginState;
namespace db {
class Database;
}
} // namespace lc

namespace lc::bills {

class BillDocument;

// The header's warehouses: none, one, or a pair (out, in) that must differ.
enum class WarehouseMode { None, One, Pair };
// How the header's money fields hang together while the bill is edited; the
// controller keeps the relation on every change of its inputs and once more
// at the check before a save. Only fields the header has are written.
enum class MoneyModel {
    None,        // no money relation
    LineAmounts, // only the line totals (ZSL, ZJE), kept by the kind's hooks
    AmountDue,   // purchase and sales kinds: YJS := ZHJ - TJE, WJS := YJS - XJS, EJS := XJS
    Settlement,  // settlement kinds with an open part: EJS := XJS, WJS := ZJE - XJS
    // Sales issue and POS sale (MoneyModels.h): YJS := ZHJ - TJE (a changed
    // amount due sets the money received SK back to 0); from SK:
    // XJS = EJS = min(SK, YJS), WJS := YJS - SK or empty, change ZL := SK - YJS
    // or empty; the settlement lines follow SK and lose the change on cash.
    CashReceived,
    // Orders with an advance: YJS is typed (at most ZHJ), one settlement line
    // holds it; WJS and EJS are left to approval and settlement bills.
    Advance,
};
// How the settlement lines follow the header's settled amount
// (settledAmountField) while the bill is not approved:
//   Own:    one line; the current line (else the first) takes JSJE := amount.
//   Shared: several methods share it; every JSJE and PH is emptied and the
//           first line takes the amount (only while recalculation is allowed,
//           so a split typed by the program or the allocation dialog stays).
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
    // The line field the lines are listed by: XH, which a save renumbers
    // 1..n in grid order; a table without XH lists by its own field (KMID).
    QString lineOrder = QStringLiteral("XH");
    QString settlementTable; // empty: none
    SettlementLineMode settlementMode = SettlementLineMode::None;

    // Partner: the header field, the role the picker opens with ("GHS",
    // "KH"); empty when the partner lives on the lines or nowhere.
    QString partnerField;
    QString partnerRole;
    // A required partner is checked first at every save, with
    // "还没有填写[" + caption + "]呢！"; an empty caption follows the role
    // (GHS 供货商, KH 客户, JXS 经销商, otherwise 往来单位).
    bool partnerRequired = false;
    QString partnerCaption;
    WarehouseMode warehouses = WarehouseMode::None;
    QStringList warehouseFields; // header fields, in order (out, in for a pair)
    // Captions of the warehouse fields in the check messages; empty: "仓库",
    // or "调出仓库" and "调入仓库" for a pair. Each warehouse is required
    // after the partner (unless requiredHeader lists it, then it is checked
    // there), and the two of a pair must differ: "[调出仓库]与[调入仓库]不能相同！".
    QStringList warehouseCaptions;
    MoneyModel money = MoneyModel::None;
    // The header field the settlement lines follow (settlementMode): "XJS" on
    // purchase and sales kinds, "ZJE" on receipts and payments.
    QString settledAmountField;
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
    // Line fields that hold the bill's own number (the opening partner
    // bill's DJID): written with the number the bill is saved under, which
    // differs from the drawn one when another station took that meanwhile.
    QStringList lineNumberFields;

    // Filling: a new bill's header defaults and its first line; the header
    // values derived from the lines at every save (summary, totals).
    std::function<void(BillDocument&, const LoginState&)> newBillDefaults;
    std::function<void(BillDocument&)> beforeSave;
    // The header totals from the lines, while an open bill that is not
    // approved recalculates (outside a RecalcGuard); empty: no totals.
    std::function<void(BillDocument&)> recalcTotals;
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

    // --- Settlement lines and the header partner (SettlementLines.h,
    // MoneyModels.h, Allocation.h, HeaderPartner.h) ---
    // BM_JSFS.LX values the kind offers (purchase 0, 1, 9; orders 0, 1);
    // empty: every type. A method of type 9 expands to one line per active
    // method of the other allowed types.
    QList<int> settlementMethodTypes;
    // Mode of the allocation dialog: 0 purchase and settlement bills, 1 sales
    // returns and repair collection, 2 sales issue and POS sale.
    int allocationMode = 0;
    // Checks at the check before a save, after the money model, in order:
    // each may write derived header values (J0..J6) and returns a refusal
    // (empty passes). settledAmountCheck() keeps settledAmountField equal to
    // the sum of the settlement lines.
    QList<std::function<QString(BillDocument&)>> saveChecks;
    // The header partner: the payment-term field ("FKQX", "SKQX"; empty:
    // none), taken from the partner's credit days XYTS or else 30; what a
    // programmatic entry without a match falls back to; an admission check
    // before a partner is taken (the overdue check of sales): false keeps
    // the previous partner.
    QString partnerTermField;
    bool partnerTermFromCreditDays = false;
    enum class PartnerFallback { None, DefaultSupplier, WalkInCustomer };
    PartnerFallback partnerFallback = PartnerFallback::None;
    std::function<bool(const PickerContext&, const RecordSet& partner)> partnerAdmission;

    // The lines in the order the effects walk them.
    QList<int> approvalRows(int lineCount) const;

    // The partner's and the warehouses' captions as the checks name them.
    QString partnerCaptionText() const;
    QStringList warehouseCaptionTexts() const;
    // The partner field the money effects use: partnerField, else "DWBM".
    QString partnerFieldOrDefault() const;

    // --- goods-line entry (bills/LineEntry.h) ---
    // How goods, colours, serials and first prices enter the lines.
    LineEntryRules lineEntry;
};

} // namespace lc::bills
