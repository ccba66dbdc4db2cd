#pragma once

#include "bills/LineEntryRules.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <QVariantMap>

#include "core/Rights.h"

#include <functional>
#include <optional>
#include <stdexcept>

namespace lc {
class Interaction;
class RecordRow;
class RecordSet;
struct PickerContext;
struct LoginState;
namespace db {
class Database;
}
} // namespace lc

namespace lc::bills {

class BillController;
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

// Why a bill is being saved: the kind's checks may act on it.
enum class SaveReason { User, Export, Print, Approval };

// What a save check refuses with: the message and where the window puts the
// cursor, a header field (row -1) or a line's field (row >= 0; the field may
// be empty: the line only). No message: the check passed. `shown`: the check
// told the user itself (the owner's typed input, BillController::setInputCommit).
struct BillRefusal {
    QString message;
    QString field;
    int row = -1;
    bool shown = false;

    BillRefusal() = default;
    // A plain text refuses without a place ("" passes): checks may return
    // their message as is.
    BillRefusal(const QString& text, const QString& focusField = {}, int focusRow = -1)
        : message(text), field(focusField), row(focusRow)
    {
    }
    static BillRefusal line(const QString& text, int row, const QString& field = {}) { return {text, field, row}; }
    bool refused() const { return shown || !message.isEmpty(); }
    bool onLine() const { return row >= 0; }
};

// What a save check sees: the bill, the login, the connection and why the
// bill is being saved.
struct BillCheckContext {
    BillDocument& doc;
    const LoginState& state;
    db::Database& db;
    SaveReason reason;
};
// One check of the kind's ordered save checks (BillDescriptor::checks). It
// may write derived header values (J0..J6, the points) or drop lines on the
// way; it returns the refusal, or an empty one to pass.
using BillCheck = std::function<BillRefusal(const BillCheckContext&)>;
// A check of the document alone whose refusal puts the cursor on the header
// field `field` (empty: nowhere).
BillCheck documentCheck(std::function<QString(BillDocument&)> check, const QString& field = {});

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
    // The partners this approval locked, as far as known under the lock
    // (PostgreSQL, once the locks ran): code -> a member (DWLX 3). A code
    // missing here is not known.
    const QHash<QString, bool>* lockedMembers = nullptr;
};

// One effect of approval (stock posting, partner balance, member points,
// source settlement, order quantities). It runs inside the approval
// transaction, forward on approval and backward on un-approval; it throws
// PostingRefused (or db::DbError) to refuse, and the whole approval rolls
// back; ApprovalRefused when the user is told the refusal in its own words,
// as a guard's. It never asks the user anything.
using ApprovalEffect = std::function<void(ApprovalContext&)>;

// An effect's refusal shown as it stands (not as the approval's failure).
class ApprovalRefused : public std::runtime_error {
public:
    explicit ApprovalRefused(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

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

// --- Totals as data ---------------------------------------------------------------
// How a line sum is shown in the grid's footer.
enum class FooterFormat {
    None,     // no footer
    Quantity, // the login's quantity decimals, empty for zero
    Money,    // 2 decimals, empty for zero
};
// One sum over the lines: the line field, the header field it is written to
// (rounded by roundMoney with `label`; empty: footer only) and the footer.
struct LineTotal {
    QString lineField;   // "SL"
    QString headerField; // "ZSL"
    QString label;       // "总数量"
    FooterFormat footer = FooterFormat::Money;
};
// The discount amount ZKJE each line gets before the sums (setLineDiscountAmount).
enum class LineDiscount { None, Purchase, Sale };

// --- Life-cycle variants ----------------------------------------------------------
// The order of the steps in front of the approval transaction.
enum class ApprovalSequence {
    RightSaveGuards, // the right, the save, the guards and questions (most kinds)
    SaveRightGuards, // the save first, then the right: a bill is stored even when the right is missing
    RightGuardsSave, // the right, the guards (line checks on the document), then the save
};
// Work after the approval's (or un-approval's) commit: SMS, cash drawer,
// print, next bill. It returns a failure text (empty: done) or throws; a
// failure is reported and leaves the bill as committed.
struct PostCommitAction {
    QString caption; // "发送短信": the report reads caption + "失败！原因：" + text
    std::function<QString(BillController&)> run;
    bool onApprove = true;
    bool onUnapprove = false;
};
// How many settlement lines a bill has.
enum class SettlementLines {
    Any,        // what the settlement method gives
    ExactlyOne, // one line, XH 1, made with the bill; never inserted or deleted
};
// The right an action of the controller checks: a bill right of the kind
// (its base kind) or an other right (GG_QX key); neither: no right.
struct ActionRight {
    std::optional<BillAction> billAction;
    QString otherRight;
};
// Named header fields written on a stored bill outside the save (the
// order's termination flag on an approved order, the manager's sign-off on
// a saved one): one transaction, the bill's state checked in the database.
struct HeaderFieldWrite {
    enum class When { Approved, NotApproved };
    QString name;       // "terminate"
    QString caption;    // "整单终止": messages name it
    QStringList fields; // {"ZZ"}: the only fields it may write
    When when = When::Approved;
    ActionRight right;
};
// A second stamp of an approved bill with its own effects (the receiving
// warehouse's confirmation of a transfer: QR/QRR). Setting it runs the
// effects forward (ApprovalContext::approve true), clearing it backward.
struct BillStamp {
    QString name;       // "confirmIn"
    QString flagField;  // "QR": 'T' set, 'F' (or NULL) clear
    QString byField;    // "QRR": the operator's name
    QString actionOn;   // "确认调入"
    QString actionOff;  // "取消确认"
    ActionRight right;
    bool ask = true;    // "您确信要执行[" + action + "]吗?"
    QList<BillGuard> guardsOn;
    QList<BillGuard> guardsOff;
    QList<ApprovalEffect> effects;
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
    // The partner balances the header shows (GetJE), in order, out of
    // YUSYE 预收, YUFYE 预付, YINSYE 应收 and YINFYE 应付; empty: by the role
    // (partnerBalanceFieldsOrDefault).
    QStringList partnerBalanceFields;
    // The balances show only to users who may see costs (SEE_CB).
    bool partnerBalancesNeedCostRight = false;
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

    // --- Save checks ---
    // A save checks, in this order, in one place (BillController::checkBill):
    // the owner's typed input taken into the bill first
    // (BillController::setInputCommit), the required partner and warehouses
    // (and a pair that must differ), then
    // requiredHeader; the line walk (lineKeyField, lineMissing,
    // noLinesMessage); the derived header values (totals, beforeSave, the
    // summary, the money model); then `checks` below in their order.
    // The first refusal stops the save and tells where the cursor goes.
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
    // Line fields an approved bill still takes (the sales issue's mobile
    // number and package): the save of an approved bill writes only these,
    // line by line (ID, XH), while the bill stays approved. Empty: an
    // approved bill is not saved.
    QStringList approvedLineFields;

    // Filling: a new bill's header defaults and its first line; the header
    // values derived from the lines at every save (summary, totals).
    std::function<void(BillDocument&, const LoginState&)> newBillDefaults;
    // Defaults a new bill reads from the account set (the first top-up
    // kind), after newBillDefaults; a database error leaves them unset.
    std::function<void(BillDocument&, db::Database&, const LoginState&)> newBillDefaultsFromData;
    std::function<void(BillDocument&)> beforeSave;
    // Header values from the lines beyond the declared totals (below), while
    // an open bill that is not approved recalculates (outside a RecalcGuard);
    // BillController::recalcTotals runs both. Empty: none.
    std::function<void(BillDocument&)> recalcTotals;
    // Installs the kind's line and header hooks (pricing, totals, line
    // defaults) on a document once, when its controller is made; a kind
    // with an engine of its own (the sale pricing) gives it to the document
    // here, so the controller and the descriptor alone keep every rule.
    std::function<void(BillDocument&, db::Database&, const LoginState&, Interaction&)> attachHooks;

    // Approval.
    LineOrder approvalOrder = LineOrder::LastToFirst;
    bool saveBeforeApproval = true;
    QList<BillGuard> approvalGuards;
    QList<BillQuestion> approvalQuestions;
    QList<ApprovalEffect> effects; // run in this order on approval, reversed on un-approval
    // An effect writes the lines' goods rows (BM_SP): the approval locks them
    // right after the partners, so two such bills wait for each other
    // instead of deadlocking. Kinds whose effects leave the goods alone take
    // no goods locks (their stock rows are locked in key order all the same).
    bool effectsWriteGoods = false;
    QList<BillGuard> unapprovalGuards;

    // Printing and export.
    QString printKind;        // the print-format kind ("RKD"); empty: the kind has no print button
    QString printTitle;       // the export title after the company name
    QString printAmountField; // header field printed as the amount due ("ZJE")
    // Header money fields an operator without the cost right does not see on
    // paper, beyond the totals of cost columns (those follow the line grid's
    // cost list, see printCostList): the purchase kinds' amount due and its
    // settlement.
    QStringList costHeaderFields;
    // The lines a print or an export shows (the window filters the lines
    // while it prints or exports, after the save); empty: every line.
    std::function<bool(const RecordRow& line)> printedLine;

    QList<BillHotKey> hotKeys;

    // --- the summary from the print format (additive block) ---
    // The print-format kind whose name opens the header's summary: every
    // save sets ZY := billSummary(summaryKind, the first line's SPMC) (the
    // format's name without "单", then "[goods]") in its transaction;
    // empty, or no such format: ZY is left to beforeSave.
    QString summaryKind;
    // --- Settlement lines and the header partner (SettlementLines.h,
    // MoneyModels.h, Allocation.h, HeaderPartner.h) ---
    // BM_JSFS.LX values the kind offers (purchase 0, 1, 9; orders 0, 1);
    // empty: every type. A method of type 9 expands to one line per active
    // method of the other allowed types.
    QList<int> settlementMethodTypes;
    // A type-9 method's lines are numbered by their method's place in the
    // offered list (1, 2, 4 when the third is type 9), not 1..n.
    bool settlementLinesNumberedByMethodPlace = false;
    // Mode of the allocation dialog: 0 purchase and settlement bills, 1 sales
    // returns and repair collection, 2 sales issue and POS sale.
    int allocationMode = 0;
    // The kind's own save checks, in order, after the declarative ones and
    // the money model (see requiredHeader): each is told the bill, the login,
    // the connection and the save's reason, may write derived header values
    // (J0..J6) or act on the reason (an approval's save drops unselected
    // lines), and returns a refusal (empty passes) with the field to focus.
    // settledAmountCheck() keeps settledAmountField equal to the sum of the
    // settlement lines; the sales kinds' rules (wholesale right, the
    // settlement and points check) are checks here too.
    QList<BillCheck> checks;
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
    // partnerBalanceFields, else by the role: a supplier's (GHS) advance
    // paid, payable and receivable; a customer's (KH) advance received,
    // receivable and payable; any other partner's four balances.
    QStringList partnerBalanceFieldsOrDefault() const;
    QStringList warehouseCaptionTexts() const;
    // The partner field the money effects use: partnerField, else "DWBM".
    QString partnerFieldOrDefault() const;

    // --- Totals as data ---------------------------------------------------------------
    // The sums over the lines (header fields and footers), kept after every
    // line change while the document's recalculation switch allows, the bill
    // is open and not approved, and once more at the check before a save.
    // standardTotals() gives ZSL, ZJE, ZSE, ZHJ and ZZK.
    QList<LineTotal> totals;
    LineDiscount lineDiscount = LineDiscount::None;
    QString footerLabelField; // the footer's "合  计" column ("SPBM"); empty: lineKeyField

    // --- Life-cycle variants ----------------------------------------------------------
    ApprovalSequence approvalSequence = ApprovalSequence::RightSaveGuards;
    QList<PostCommitAction> afterCommit;
    // The approval's word in its messages and in the stock refusals (empty:
    // "审核通过"; the front desk's "落单"): word + "失败！原因：...".
    QString approvalAction;
    // No "...成功！" after an approval (the front desk goes on to the next sale).
    bool quietApproval = false;
    // A header-only kind has no lineTable: no lines are read, checked or written.
    SettlementLines settlementLines = SettlementLines::Any;
    // Lines of two sides in one table (out and in): the side field, part of
    // the line key; XH numbers the lines of each side 1..n on its own, and
    // the lines are listed by side, then XH.
    QString lineSideField;
    QList<HeaderFieldWrite> fieldWrites;
    QList<BillStamp> stamps;
    // A kind with its own window, hot-key range and grid layout (its kind
    // code, "XSD_POS") checks the rights and draws the numbers of its base
    // kind, the code before the first "_" ("XSD").
    QString baseKind() const;
    // Print variables the kind answers itself (before GetPrintVariable);
    // nullopt leaves the name to GetPrintVariable, which gets printExtraText
    // (empty: printTitle, else the caption) and printAmountField.
    std::function<std::optional<QString>(const BillDocument&, const QString& name)> printVariable;
    QString printExtraText;
    // The approved-bill viewers (调阅凭证 on PZH, 结算历程): shown by the window,
    // enabled once such a viewer is registered (forms/BillViewers.h).
    bool voucherButton = false;
    bool settlementHistoryButton = false;
    // A dialog-style bill (a top-up opened from the member window): its
    // window is a modal window of its own; TBillWindow::execModal shows it
    // and returns when it is closed (any bill window can be hosted so).
    bool dialogStyle = false;

    const HeaderFieldWrite* fieldWrite(const QString& name) const;
    const BillStamp* stamp(const QString& name) const;
    bool hasLines() const { return !lineTable.isEmpty(); }

    // --- goods-line entry (bills/LineEntry.h) ---
    // How goods, colours, serials and first prices enter the lines.
    LineEntryRules lineEntry;

    // --- editing a stored bill (the stock kinds) ---
    // Changing and saving a stored bill that is not approved needs the
    // kind's Add right; without it the bill opens read-only
    // (BillController::readOnly): it is never saved, and print and export
    // go on without a save.
    bool editNeedsAddRight = false;
    // Printing needs the company's full name, address and phone
    // (print::companyDataMissing); the loss and overflow bills print without.
    bool printNeedsCompanyData = true;
};

// ZSL, ZJE, ZSE, ZHJ and ZZK from SL, JE, SE, HJ, ZKJE with their labels
// ("总数量", "总金额", "总税额", "总合计", "总折扣") and footers.
QList<LineTotal> standardTotals();

} // namespace lc::bills
