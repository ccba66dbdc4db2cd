#pragma once

#include "bills/BillDescriptor.h"
#include "core/Decimal.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace lc {
class RecordSet;
}

namespace lc::settlement {

using bills::BillDescriptor;
using bills::BillDocument;

// One kind of open document a settlement bill lists and settles: a bill
// (`billKind`, its header table billKind_ZB) or a partner's opening balance
// of one balance kind (QCWLD_MX lines of an approved QCWLD_ZB).
struct OpenSourceKind {
    QString code;        // the line's DJLX: "XSD", "QCWLD-YS", "QCWLD"
    QString billKind;    // "XSD"; empty for an opening balance
    QString openingKind; // "应收账款" for an opening balance
    QString dueField = QStringLiteral("YJS"); // the line's YJS: "ZJE" on advances, income, expense
    bool advanceOnly = false;    // only advances (BJ 'T') are open documents
    bool copyDepartment = true;  // orders list without their department
    bool isOpening() const { return billKind.isEmpty(); }
    QString table() const; // "XSD_ZB" or "QCWLD_MX"
};

// The money bills (receipt SKD, payment FKD): one class of bill, two
// descriptions.
struct MoneyBillKind {
    QString kind;             // "SKD"
    QString caption;          // "收款单"
    QString partnerRole;      // "KH" / "GHS"
    QString amountLabel;      // "实收金额"
    QString totalLabel;       // "收款合计"
    QString lineLabel;        // "本次收款"
    QString advanceLabel;     // "本款是预收款(&Y)"
    QString advanceSummary;   // "预收货款"
    QString allocationSummary;// "收货款"
    QString advancePrefix;    // "预收："
    QString allocationPrefix; // "收款："
    QList<OpenSourceKind> sources; // the open-document list, in its order
    QStringList secondPartKinds;   // DJLX counted in secondPartField
    QString firstPartField;        // "YSE" on receipts, "YFE" on payments
    QString secondPartField;       // "YFE" on receipts, "YSE" on payments
    QString firstPartLabel;        // "应收额"
    QString secondPartLabel;       // "预付额"
};
const MoneyBillKind& receiptKind();
const MoneyBillKind& paymentKind();
const MoneyBillKind* moneyBillKind(const QString& kind);

// The balance boxes of the settlement windows: the partner's advance
// received, advance paid, receivable and payable.
QStringList allPartnerBalances();

// The caption of a listed document's kind (DJLX): the bill's caption
// ("销售出库单", "销售退货单"), "期初往来余额" for an opening balance, the
// code itself when unknown.
QString sourceKindCaption(const QString& code);

// Which open amounts (WJS) a list takes.
enum class OpenSign { Any, Positive, Negative };

// The write-off kinds (HXD_ZB.LX 0..4) and their captions.
QStringList writeOffKindCaptions();
// The open-document list of one side (1 left, 2 right) of a write-off kind,
// and the open amounts that side takes. Kinds 3 and 4 set the documents of
// one list against each other: positive ones on the left, negative ones on
// the right, so every document is on exactly one side.
QList<OpenSourceKind> writeOffSources(int kind, int side);
OpenSign writeOffSign(int kind, int side);

// The sources a stored line of a bill may name (its DJLX looked up in the
// bill's own catalogue): the receipt's or payment's list, the write-off's
// side list. Empty: the code is not one the bill may settle.
std::optional<OpenSourceKind> lineSource(const BillDocument& doc, int row);

// The start date of the open-document lists: 1 January of the bill's year
// when an approved opening partner-balance bill is dated in that year, else
// a date before every document.
QDate openListStart(db::Database& db, const QDate& billDate);

// Appends the partner's approved open documents of the kinds, in their
// order (bills by date and number, opening lines as stored), dated from
// `start`, whose open amount is not 0 and has the sign asked for. Lines take
// DJLX..BZ, XJS empty, and `side` in POS when given. Kinds whose tables the
// account set lacks are passed over.
void appendOpenDocuments(db::Database& db, RecordSet& lines, const QString& partner, const QDate& start,
                         const QList<OpenSourceKind>& kinds, OpenSign sign = OpenSign::Any, int side = 0);

// Rebuilds a receipt's or payment's list for the header's partner (empty on
// an advance or without partner) and empties the amounts that follow it.
void buildMoneyBillList(db::Database& db, BillDocument& doc);
// Ticks or clears the advance box: an advance empties the list, the
// reduction and EJS, takes WJS := ZJE; an allocation empties EJS/WJS and
// builds the list. The summary follows.
void setAdvance(db::Database& db, BillDocument& doc, bool advance);
// The receipt's automatic allocation: the target is ZJE; lines are filled
// up to their open amounts from the first, the first one of the target's
// sign that is larger (in size) takes what is left and the walk stops;
// lines of the other sign are taken in full; a target of 0 settles every
// line in full. Then the totals (ZJE := allocated total, TJE emptied).
void autoAllocate(BillDocument& doc);
// Σ XJS of the lines (of one side of a write-off when side > 0).
Decimal allocatedTotal(const BillDocument& doc, int side = 0);

// The write-off's list of one side (0: both) for the header's partner and
// kind (LX).
void buildWriteOffSides(db::Database& db, BillDocument& doc, int side = 0);
// The write-off's automatic assignment from one side: that side with the
// other's total as target; when the other side's total is 0 and this one's
// is then above 0, the other side with this side's total.
void autoAssignWriteOff(BillDocument& doc, int side);
// Typing an amount on one side: stored, and copied to the other side when
// that side has exactly one line.
void typeWriteOffAmount(BillDocument& doc, int row, const Decimal& amount);

// A line's amount must move its open amount towards 0 without changing its
// sign: same sign as the open amount and not beyond it (0 passes).
bool amountWithinOpen(const Decimal& amount, const Decimal& open);

// What every settlement kind shares: the print settings (print kind = the
// kind, no company-data check, the voucher button; the history button when
// other bills settle it) and lines neither added nor removed while approved.
void settlementPrintSettings(BillDescriptor& d, const QString& title, const QString& amountField,
                             bool settlementHistory);
void refuseLineChangesWhileApproved(BillDocument& doc);

// The descriptors.
const BillDescriptor& receiptBill();
const BillDescriptor& paymentBill();
const BillDescriptor& writeOffBill();

// Settles the sources of the lines on approval (EJS += XJS, WJS -= XJS)
// and back on un-approval. Every line's DJLX is checked against the bill's
// own catalogue and mapped to its fixed table; sources are read and locked
// (in table and key order) inside the transaction; on approval each must
// exist, be approved, belong to the header's partner and keep its open
// amount's sign, else the approval is refused naming the line. Two bills can never settle a document beyond
// its open amount.
// The head office's replay of a store's bill (SourceChecks::None) settles
// the same sources by the same update without these checks: a source the
// head office does not hold is passed over, and a line beyond what is open
// there is still booked, as the store booked it.
enum class SourceChecks { Approval, None };
bills::ApprovalEffect lockedSourceSettlementEffect(SourceChecks checks = SourceChecks::Approval);

} // namespace lc::settlement
