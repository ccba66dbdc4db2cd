/*
 * Builds the descriptors of three settlement bills (receipt SKD, payment FKD and write-off HXD)
 * and settles their source documents on approval. Open documents of the partner are first read
 * into the lines, then amounts are spread over those lines by hand or automatically, and the
 * checks compare them with what is open before an approval. The approval effect then finds each
 * line's source again, locks it and moves the amount from its open part to its settled part;
 * unapproval runs the same path with the sign turned. Descriptors, list building and posting share
 * the source kind tables, so a line's DJLX has to stay resolvable through them. Amounts and header
 * totals are kept in step by record set hooks, which bulk changes silence with a RecalcGuard.
 */
#include "settlement/SettlementBills.h"

#include "bills/ApprovalEffects.h"
#include "bills/BillDocument.h"
#include "bills/BillGuards.h"
#include "bills/SettlementLines.h"
#include "core/BillRegistry.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/Rights.h"
#include "core/db/Database.h"
#include "core/db/Dialect.h"
#include "engines/StockPosting.h"

#include <algorithm>
#include <map>

namespace lc::settlement {

using bills::ApprovalContext;
using bills::ApprovalEffect;
using bills::BalanceMove;
using bills::BillHotKey;
using bills::BillCheckContext;
using bills::BillRefusal;
using bills::documentCheck;
using bills::SaveReason;

namespace {

// On a line XJS is the amount this bill settles. In a source WJS is the amount still open and EJS
// the amount already settled: approval adds to one what it takes from the other.
const QString kSettleXJS = QStringLiteral("XJS");
const QString kSettleWJS = QStringLiteral("WJS");
const QString kEJS = QStringLiteral("EJS");
const QString kSettleZJE = QStringLiteral("ZJE");
const QString kTJE = QStringLiteral("TJE");
const QString kDJLX = QStringLiteral("DJLX");
const QString kDJLXMC = QStringLiteral("DJLXMC");
const QString kSettleDJID = QStringLiteral("DJID");
const QString kPOS = QStringLiteral("POS");
const QString kBJ = QStringLiteral("BJ");
const QString kLX = QStringLiteral("LX");
const QString kDWBM = QStringLiteral("DWBM");

// These texts are compared with the column KXLX of the opening lines in SQL, so they have to equal
// the stored values character for character. They also appear in the ZY text of a listed opening
// line.
const QString kAdvancesReceived = QStringLiteral("预收账款");
const QString kAdvancesPaid = QStringLiteral("预付账款");
const QString kReceivable = QStringLiteral("应收账款");
const QString kPayable = QStringLiteral("应付账款");

// Table and column names are put into the SQL text, since they cannot be bound as parameters;
// those taken from a source kind pass through here first.
QString ident(const QString& name)
{
    return db::Dialect::checkedIdentifier(name);
}

// The code doubles as the DJLX value of the lines and as the stem of the table name. The due
// column is read under the name YJS whatever it is called in the source, advanceOnly limits the
// list to documents with BJ='T', and without the department flag BMMC is listed as null.
OpenSourceKind bill(const char* kind, const char* due = "YJS", bool advanceOnly = false, bool department = true)
{
    OpenSourceKind k;
    k.code = QString::fromLatin1(kind);
    k.billKind = k.code;
    k.dueField = QString::fromLatin1(due);
    k.advanceOnly = advanceOnly;
    k.copyDepartment = department;
    return k;
}

// An opening source has no billKind; its rows are picked by openingKind, compared with KXLX. The
// code is passed separately because the same balance kind is listed under different codes on
// different bills.
OpenSourceKind opening(const QString& code, const QString& balanceKind)
{
    OpenSourceKind k;
    k.code = code;
    k.openingKind = balanceKind;
    return k;
}

// Only the value T makes an advance; an empty BJ counts as an allocation.
bool isAdvance(const BillDocument& doc)
{
    return doc.text(kBJ).trimmed() == QLatin1String("T");
}

// Gives 0 to 4, or -1 for an empty, non-numeric or out-of-range LX. Callers rely on this range
// when they index the captions, and -1 yields no sources and no balance moves.
int writeOffKindOf(const BillDocument& doc)
{
    bool ok = false;
    const int k = doc.text(kLX).trimmed().toInt(&ok);
    return ok && k >= 0 && k <= 4 ? k : -1;
}

void clearLines(RecordSet& lines, int side)
{
    // Runs from the last row to the first, so a deletion does not shift rows that are still to be
    // tested. Side 0 stands for all lines.
    for (int r = lines.rowCount() - 1; r >= 0; --r)
        if (side == 0 || lines.row(r).value(kPOS).toInt() == side)
            lines.deleteRow(r);
}

// A pass of the automatic allocation over the rows, in their order. A line
// whose open amount has the target's sign takes it up to what is left of
// the target (in size); a line of the other sign is taken in full, which
// leaves more for the lines after it. A negative target (the right side of
// a write-off of kind 3 or 4) works as a positive one does.
void allocateRows(RecordSet& lines, const QList<int>& rows, const Decimal& target)
{
    if (target.isZero()) {
        // Without a target every line is taken in full. autoAssignWriteOff depends on this when
        // the other side has no amount yet.
        for (int r : rows)
            lines.setDecimal(r, kSettleXJS, lines.row(r).decimal(kSettleWJS));
        return;
    }
    const int direction = target.signum();
    Decimal left = target;
    for (int r : rows) {
        const Decimal open = lines.row(r).decimal(kSettleWJS);
        // Example: target 100 over open amounts 60, -20 and 80. The first takes 60 and leaves 40,
        // the second takes -20 and raises the rest to 60, the third takes 60 of its 80, and the
        // sum is 100. Sizes are compared by abs() so that a negative target follows the same
        // steps.
        if (open.signum() != direction || open.abs() <= left.abs()) {
            lines.setDecimal(r, kSettleXJS, open);
            left = left - open;
        } else {
            // This line gets only the remainder and ends the pass. The remainder may be zero, when
            // the lines before it used the target up exactly.
            lines.setDecimal(r, kSettleXJS, left);
            return;
        }
    }
}

// Returns row indexes, which hold only until a row is inserted or deleted. Side 0 returns all
// rows, which serves the bills without sides.
QList<int> sideRows(const RecordSet& lines, int side)
{
    QList<int> rows;
    for (int r = 0; r < lines.rowCount(); ++r)
        if (side == 0 || lines.row(r).value(kPOS).toInt() == side)
            rows << r;
    return rows;
}

// The name of a line in refusals: "第2行", on a write-off "右方第2行".
QString lineName(const BillDocument& doc, int row)
{
    const RecordRow line = doc.lines().row(row);
    QString side;
    if (!doc.descriptor().lineSideField.isEmpty())
        side = line.value(kPOS).toInt() == 2 ? QStringLiteral("右方") : QStringLiteral("左方");
    // The number shown is the line's XH and not its row index; on a write-off XH is counted per
    // side when the list is built, which is why the side is named with it.
    return side + QStringLiteral("第%1行").arg(line.value(QStringLiteral("XH")).toInt());
}

// The caption of a line's amount: 本次收款, 本次付款, 本次核销金额.
QString lineAmountLabel(const BillDocument& doc)
{
    const MoneyBillKind* k = moneyBillKind(doc.descriptor().kind);
    // A write-off has no MoneyBillKind, so it falls back to the fixed label.
    return k ? k->lineLabel : QStringLiteral("本次核销金额");
}

QString beyondOpenMessage(const QString& label)
{
    return QStringLiteral("当前行的[%1]大于[未结算金额]！").arg(label);
}

// The lines' amounts against the listed open amounts; the first line that
// fails becomes current.
QString lineAmountRefusal(BillDocument& doc, const QString& label)
{
    RecordSet& lines = doc.lines();
    for (int r = 0; r < lines.rowCount(); ++r) {
        const RecordRow line = lines.row(r);
        if (!amountWithinOpen(line.decimal(kSettleXJS), line.decimal(kSettleWJS))) {
            // Moving the current row matters to writeOffApprovalRefusal, which reads it back to
            // place the cursor.
            lines.setCurrentRow(r);
            return beyondOpenMessage(label);
        }
    }
    return {};
}

// Lines of amount 0 are not part of an approved, printed or exported bill.
void dropZeroLines(BillDocument& doc)
{
    RecordSet& lines = doc.lines();
    for (int r = lines.rowCount() - 1; r >= 0; --r)
        if (lines.row(r).decimal(kSettleXJS).isZero())
            lines.deleteRow(r);
}

// Forms the summary from the caption without 单, the given prefix and the partner name: caption 收款单
// with prefix 收款： gives 收款[收款：partner]. The cut to 50 characters comes last, so a long partner
// name can lose the closing bracket.
QString summary(const BillDocument& doc, const QString& extra)
{
    QString caption = doc.descriptor().caption;
    caption.remove(QStringLiteral("单"));
    return QString(caption + QLatin1Char('[') + extra + doc.text(QStringLiteral("DWMC")) + QLatin1Char(']')).left(50);
}

// The hot keys every settlement bill with a partner has.
QList<BillHotKey> partnerBillHotKeys()
{
    using W = BillHotKey::When;
    return {{101, W::Always, QStringLiteral("focusNumber")},
            {102, W::OpenNotApproved, QStringLiteral("focusDate")},
            {121, W::OpenNotApproved, QStringLiteral("focusPartner")},
            {151, W::OpenNotApproved, QStringLiteral("focusDepartment")},
            {161, W::OpenNotApproved, QStringLiteral("focusHandler")},
            {351, W::OpenNotApproved, QStringLiteral("focusSummary")},
            {352, W::OpenNotApproved, QStringLiteral("focusRemark")},
            {401, W::OpenNotApproved, QStringLiteral("pickPartner")},
            {501, W::OpenNotApproved, QStringLiteral("approve")},
            {502, W::Open, QStringLiteral("unapprove")}};
}

// --- The receipt and payment -------------------------------------------------

void recalcMoneyBill(BillDocument& doc)
{
    // Splits the line amounts by DJLX into the two header parts, and on an unapproved allocation
    // also resets ZJE to their sum and empties TJE. A bill that is neither receipt nor payment is
    // left alone.
    const MoneyBillKind* k = moneyBillKind(doc.descriptor().kind);
    if (!k || !doc.isOpen())
        return;
    Decimal first, second;
    const RecordSet& lines = doc.lines();
    for (int r = 0; r < lines.rowCount(); ++r) {
        const RecordRow line = lines.row(r);
        (k->secondPartKinds.contains(line.text(kDJLX).trimmed()) ? second : first) += line.decimal(kSettleXJS);
    }
    // The header hook on ZJE and TJE tests recalcAllowed(), so without this guard the writes below
    // would set it off and it would derive one field from the other.
    BillDocument::RecalcGuard quiet(doc);
    doc.header().setDecimal(0, k->firstPartField, first.rounded(2));
    doc.header().setDecimal(0, k->secondPartField, second.rounded(2));
    // An advance has no lines, so its ZJE is the typed amount and must not be overwritten by a sum
    // of zero. On an approved bill the stored amounts stay as they are.
    if (!doc.isApproved() && !isAdvance(doc)) {
        doc.setValue(kTJE, QVariant());
        doc.header().setDecimal(0, kSettleZJE, first + second);
    }
}

void attachMoneyBillHooks(BillDocument& doc, const LoginState& state)
{
    // The hooks keep plain addresses of the document and the login state, so both have to outlive
    // the record sets' use of these hooks.
    BillDocument* pdoc = &doc;
    const LoginState* st = &state;
    RecordSet& lines = doc.lines();
    refuseLineChangesWhileApproved(doc);
    // Bulk changes run under a RecalcGuard and so skip this; autoAllocate then calls
    // recalcMoneyBill once itself.
    lines.afterChange({kSettleXJS}, [pdoc](RecordSet&, const FieldChange&) {
        if (pdoc->recalcAllowed())
            recalcMoneyBill(*pdoc);
    });
    lines.afterDelete([pdoc](RecordSet&, int) {
        if (pdoc->recalcAllowed())
            recalcMoneyBill(*pdoc);
    });
    // 实收金额 and 调减 follow each other on an allocation: the difference to
    // the allocated total is the reduction (only with the right JETJ).
    doc.header().afterChange({kSettleZJE, kTJE}, [pdoc, st](RecordSet& h, const FieldChange& c) {
        if (!pdoc->recalcAllowed() || pdoc->isApproved() || isAdvance(*pdoc))
            return;
        const Decimal total = allocatedTotal(*pdoc);
        BillDocument::RecalcGuard quiet(*pdoc);
        if (c.fieldName == kSettleZJE) {
            // checkOtherRight gives a true result when the right is missing, so the negation means
            // the user has it. Example: 100 allocated and 95 typed gives a reduction of 5. Without
            // the right TJE stays untouched, and the save check refuses the shortfall.
            if (total > Decimal() && !checkOtherRight(*st, QStringLiteral("JETJ"), nullptr))
                h.setDecimal(0, kTJE, total - h.row(0).decimal(kSettleZJE));
        } else {
            // The other direction: with 100 allocated, a typed reduction of 5 makes ZJE 95. The
            // right is not asked here; the check on saving does that from the difference between
            // total and ZJE.
            h.setDecimal(0, kSettleZJE, total - h.row(0).decimal(kTJE));
        }
    });
}

// Builds the common descriptor of receipt and payment from the differences held in the
// MoneyBillKind. The kind must be one that moneyBillKind() knows, because the lambdas below look
// it up by its code and dereference the result.
BillDescriptor makeMoneyBill(const MoneyBillKind& k)
{
    BillDescriptor d;
    d.kind = k.kind;
    d.caption = k.caption;
    d.headerTable = k.kind + QStringLiteral("_ZB");
    d.lineTable = k.kind + QStringLiteral("_MX");
    d.settlementTable = k.kind + QStringLiteral("_JS");
    d.settlementMode = bills::SettlementLineMode::Own;
    d.settledAmountField = kSettleZJE;
    d.settlementMethodTypes = {0, 1};
    d.partnerField = kDWBM;
    d.partnerRole = k.partnerRole;
    d.partnerRequired = true;
    d.partnerCaption = QStringLiteral("往来单位");
    d.partnerBalanceFields = allPartnerBalances();
    d.money = bills::MoneyModel::Settlement;
    d.requiredHeader = {{QStringLiteral("BMBM"), bills::missingFieldMessage(QStringLiteral("部门"))},
                        {QStringLiteral("JBRBM"), bills::missingFieldMessage(QStringLiteral("经办人"))},
                        {QStringLiteral("JSFSBM"), bills::missingFieldMessage(QStringLiteral("结算方式"))}};
    d.lineKeyField = kSettleDJID;
    d.noLinesMessage.clear(); // an advance has no lines
    d.newBillDefaults = [](BillDocument& doc, const LoginState& state) {
        doc.setValue(kBJ, QStringLiteral("F"));
        if (!state.defaultSettlement.isEmpty())
            doc.setValue(QStringLiteral("JSFSBM"), state.defaultSettlement);
    };
    // The lambdas keep a copy of the code and not the reference k, so they do not depend on how
    // long the argument lives.
    const QString kind = k.kind;
    d.beforeSave = [kind](BillDocument& doc) {
        const MoneyBillKind& mk = *moneyBillKind(kind);
        if (isAdvance(doc)) {
            clearLines(doc.lines(), 0);
            // An advance settles nothing itself, so reduction and settled part are reset and the
            // whole ZJE becomes its open amount. That open amount is what later bills list and
            // settle, since a receipt or payment with BJ='T' is a source kind of its own.
            doc.header().setDecimal(0, kTJE, Decimal());
            doc.setValue(kEJS, QVariant());
            doc.header().setDecimal(0, kSettleWJS, doc.header().row(0).decimal(kSettleZJE));
        }
        doc.setValue(QStringLiteral("ZY"), summary(doc, isAdvance(doc) ? mk.advancePrefix : mk.allocationPrefix));
    };
    d.checks = {documentCheck([kind](BillDocument& doc) -> QString {
        const MoneyBillKind& mk = *moneyBillKind(kind);
        const Decimal zje = doc.header().row(0).decimal(kSettleZJE);
        const Decimal tje = doc.header().row(0).decimal(kTJE);
        const bool advance = isAdvance(doc);
        if (!advance) {
            // An allocation's open part is its sources', not its own.
            doc.setValue(kEJS, QVariant());
            doc.setValue(kSettleWJS, QVariant());
        }
        // An allocation may have ZJE 0 if it has a reduction, as when documents are written down
        // without money; only both being zero is refused. An advance has TJE reset in beforeSave,
        // so there the amount itself is missing.
        if (zje.isZero() && tje.isZero())
            return advance ? bills::missingFieldMessage(mk.amountLabel)
                           : QStringLiteral("还没有填写[%1]或[调减]呢！").arg(mk.amountLabel);
        if (advance)
            return {};
        // One hundredth is tolerated: with 100.00 allocated, 100.01 passes and 100.02 is refused.
        // The opposite case, less money than allocated, is a reduction and is judged by the next
        // check.
        if (zje - allocatedTotal(doc) > Decimal::fromUnscaled(1, 2))
            return QStringLiteral("[%1]不能大于[%2]！").arg(mk.amountLabel, mk.totalLabel);
        return lineAmountRefusal(doc, mk.lineLabel);
    }, kSettleZJE),
                // A reduction of the allocation needs JETJ.
                [](const BillCheckContext& ctx) -> BillRefusal {
                    const BillDocument& doc = ctx.doc;
                    // The reduction is measured as allocated total less ZJE and not read from TJE,
                    // so it is noticed even if TJE was never filled. Up to 0.01 counts as no
                    // reduction.
                    if (isAdvance(doc)
                        || allocatedTotal(doc) - doc.header().row(0).decimal(kSettleZJE) <= Decimal::fromUnscaled(1, 2))
                        return {};
                    if (!checkOtherRight(ctx.state, QStringLiteral("JETJ"), nullptr))
                        return {};
                    return {QStringLiteral("对不起，您没有[JETJ]！\n\n请在[系统维护->权限设置->其它]中设置！"), kSettleZJE};
                },
                // A save in front of an approval, print or export drops the
                // allocation's empty lines.
                [](const BillCheckContext& ctx) -> BillRefusal {
                    if (ctx.reason != SaveReason::User && !isAdvance(ctx.doc)) {
                        // Without the guard each deletion would run recalcMoneyBill through the
                        // afterDelete hook. A bill with 100 allocated, ZJE 95 and TJE 5 would then
                        // turn into ZJE 100 without a reduction, just before its approval.
                        BillDocument::RecalcGuard quiet(ctx.doc); // the stored split and amounts stay
                        dropZeroLines(ctx.doc);
                    }
                    return {};
                }};
    d.attachHooks = [](BillDocument& doc, db::Database&, const LoginState& state, Interaction&) { attachMoneyBillHooks(doc, state); };

    d.approvalOrder = bills::LineOrder::LastToFirst;
    // Both parts of an allocation move their balances whatever their sign:
    // a negative advance part settles documents that raised the advance
    // balance by a negative amount, and must take that back.
    d.effects = {lockedSourceSettlementEffect(), bills::partnerBalanceEffect(bills::standardBalanceMoves(k.kind))};
    const bills::BillGuard settled = bills::settledAmountGuard(kSettleWJS, kSettleZJE);
    d.unapprovalGuards = {bills::voucherGuard(),
                          [settled](db::Database& db, const LoginState& s, const BillDocument& doc) {
                              // Only an advance has an open amount of its own to compare with ZJE;
                              // on an allocation the check on saving empties WJS, so the guard is
                              // passed over.
                              return isAdvance(doc) ? settled(db, s, doc) : QString();
                          }};
    settlementPrintSettings(d, k.caption, kSettleZJE, true);

    using W = BillHotKey::When;
    d.hotKeys = partnerBillHotKeys();
    d.hotKeys += {{311, W::OpenNotApproved, QStringLiteral("focusReduction")},
                  {k.kind == QLatin1String("SKD") ? 331 : 332, W::OpenNotApproved, QStringLiteral("focusAmount")},
                  {341, W::OpenNotApproved, QStringLiteral("focusSettlementMethod")},
                  {361, W::OpenNotApproved, QStringLiteral("focusAmountColumn")},
                  {801, W::OpenNotApproved, QStringLiteral("deleteLine")}};
    return d;
}

// --- The write-off -----------------------------------------------------------

// The balances a write-off kind lowers by the left total.
QStringList writeOffBalances(int kind)
{
    switch (kind) {
    case 0:
        return {QStringLiteral("YUSYE"), QStringLiteral("YINSYE")};
    case 1:
        return {QStringLiteral("YUFYE"), QStringLiteral("YINFYE")};
    case 2:
        return {QStringLiteral("YINSYE"), QStringLiteral("YINFYE")};
    // Kinds 3 and 4 settle documents of one and the same balance against each other. Their two
    // sides add up to zero, so no partner balance changes.
    default:
        return {};
    }
}

// The cursor goes to the side without amount, or to the line beyond its
// open amount.
BillRefusal writeOffApprovalRefusal(BillDocument& doc)
{
    const int kind = writeOffKindOf(doc);
    // The kind decides how the sides must balance, so it is settled before any amount is looked
    // at.
    if (kind < 0)
        return QStringLiteral("还没有填写[核销类型]呢！");
    const QString label = lineAmountLabel(doc);
    const Decimal left = allocatedTotal(doc, 1);
    const Decimal right = allocatedTotal(doc, 2);
    if (left.isZero() || right.isZero()) {
        // If neither side has an amount, the left one is named. A side without any lines gives a
        // refusal without a cursor position, since rows.first() needs a row.
        const QList<int> rows = sideRows(doc.lines(), left.isZero() ? 1 : 2);
        const QString missing = bills::missingFieldMessage(label);
        return rows.isEmpty() ? BillRefusal(missing) : BillRefusal::line(missing, rows.first(), kSettleXJS);
    }
    // Kinds 0 to 2 need equal totals, such as 80 against 80. On kinds 3 and 4 the right side holds
    // negative documents, so 80 goes with -80 and the sum must vanish. A difference that rounds to
    // 0.00 is accepted.
    const Decimal d = kind <= 2 ? left - right : left + right;
    if (!d.rounded(2).isZero())
        return QStringLiteral("[%1]不平！").arg(label);
    // Done before the line check, because that check leaves the refused row as the current one and
    // a later deletion could shift it.
    dropZeroLines(doc);
    if (const QString refusal = lineAmountRefusal(doc, label); !refusal.isEmpty())
        return BillRefusal::line(refusal, doc.lines().currentRow(), kSettleXJS);
    // ZJE is set only here, after everything has passed. The balance moves of the approval take
    // their amount from it, so it must equal the left total by then.
    doc.header().setDecimal(0, kSettleZJE, left);
    return {};
}

// The listed document's kind for the eye (DJLXMC "单据类型"), kept with
// DJLX as the lists are built and read again with a loaded bill.
void fillSourceKindName(RecordSet& lines, int row)
{
    const QString name = sourceKindCaption(lines.row(row).text(kDJLX));
    // Writes only on a difference, so repeated fills of a loaded list make no needless changes.
    if (lines.row(row).text(kDJLXMC) != name)
        lines.setValue(row, kDJLXMC, name);
}

// Adds the caption column as a read-only runtime field and keeps it filled on three occasions: a
// reset of the set, a change of its layout, and a change of DJLX in a single row.
void attachSourceKindNames(RecordSet& lines)
{
    RecordField f;
    f.name = kDJLXMC;
    f.type = FieldType::Text;
    f.label = QStringLiteral("单据类型");
    f.width = 20;
    f.displayWidth = 10;
    f.readOnly = true;
    f.runtime = true;
    lines.defineField(f);
    auto fillAll = [&lines] {
        // The signals can arrive while the set is closed or its layout lacks this column; there is
        // nothing to fill then.
        if (!lines.isOpen() || lines.fieldIndex(kDJLXMC) < 0)
            return;
        for (int r = 0; r < lines.rowCount(); ++r)
            fillSourceKindName(lines, r);
    };
    // The set is both sender and context object, so Qt drops the connection when it is destroyed
    // and the captured reference is not used after that.
    QObject::connect(&lines, &RecordSet::wasReset, &lines, fillAll);
    QObject::connect(&lines, &RecordSet::layoutChanged, &lines, fillAll);
    lines.afterChange({kDJLX}, [](RecordSet& set, const FieldChange& c) { fillSourceKindName(set, c.row); });
}

// Compared with receipt and payment, this bill has lines on two sides, told apart by POS, and no
// settlement table of its own. Its drafts may be saved unbalanced, as the amounts are judged only
// on approval.
BillDescriptor makeWriteOff()
{
    BillDescriptor d;
    d.kind = QStringLiteral("HXD");
    d.caption = QStringLiteral("核销单");
    d.headerTable = QStringLiteral("HXD_ZB");
    d.lineTable = QStringLiteral("HXD_MX");
    d.lineSideField = kPOS;
    d.partnerField = kDWBM;
    d.partnerRole = QStringLiteral("GHS");
    d.partnerRequired = true;
    d.partnerCaption = QStringLiteral("往来单位");
    d.partnerBalanceFields = allPartnerBalances();
    d.requiredHeader = {{QStringLiteral("BMBM"), bills::missingFieldMessage(QStringLiteral("部门"))},
                        {QStringLiteral("JBRBM"), bills::missingFieldMessage(QStringLiteral("经办人"))}};
    d.lineKeyField = kSettleDJID;
    d.noLinesMessage.clear();
    d.newBillDefaults = [](BillDocument& doc, const LoginState&) { doc.setValue(kLX, QStringLiteral("0")); };
    d.beforeSave = [](BillDocument& doc) {
        const int kind = writeOffKindOf(doc);
        // The caption list is indexed by the kind code; the test keeps -1 away from at(), which
        // needs a valid index.
        const QString caption = kind >= 0 ? writeOffKindCaptions().at(kind) : QString();
        doc.setValue(QStringLiteral("ZY"), summary(doc, caption + QStringLiteral("：")));
    };
    d.checks = {[](const BillCheckContext& ctx) -> BillRefusal {
        return ctx.reason == SaveReason::Approval ? writeOffApprovalRefusal(ctx.doc) : QString();
    }};
    d.attachHooks = [](BillDocument& doc, db::Database&, const LoginState&, Interaction&) {
        BillDocument* pdoc = &doc;
        // Only insertion and deletion are hooked here. No totals are recalculated on an amount
        // change, because the header amount is set by the approval check.
        doc.lines().beforeInsert(
            [pdoc](RecordSet&, int) { return pdoc->isApproved() ? Verdict::refuse() : Verdict::accept(); });
        doc.lines().beforeDelete(
            [pdoc](RecordSet&, int) { return pdoc->isApproved() ? Verdict::refuse() : Verdict::accept(); });
        attachSourceKindNames(doc.lines());
    };
    QList<BalanceMove> moves;
    // Each move carries its own kind by value and applies only to a bill of that kind. For kind 0,
    // for example, YUSYE and YINSYE move by ZJE while the four moves of kinds 1 and 2 stay idle.
    for (int kind = 0; kind <= 2; ++kind)
        for (const QString& column : writeOffBalances(kind))
            moves.append({column, kSettleZJE, true, [kind](const BillDocument& doc) { return writeOffKindOf(doc) == kind; }});
    d.effects = {lockedSourceSettlementEffect(), bills::partnerBalanceEffect(moves)};
    d.unapprovalGuards = {bills::voucherGuard()};
    settlementPrintSettings(d, d.caption, kSettleZJE, false);

    d.hotKeys = partnerBillHotKeys();
    return d;
}

// --- Settling the sources ----------------------------------------------------

struct SourceRef {
    QString table;
    QString id;
    int xh = 0; // opening lines
    // This order is the locking order of the approval effect: table, then key, then line number.
    // Changing it in one place that locks these tables and not in others would let two stations
    // wait for each other.
    bool operator<(const SourceRef& o) const
    {
        return std::tie(table, id, xh) < std::tie(o.table, o.id, o.xh);
    }
};

int columnScale(db::Database& db, const QString& table, const QString& column)
{
    const auto info = db.column(table, column);
    // Falls back to 4 decimals if the column is not found or reports no scale.
    return info && info->scale >= 0 ? info->scale : 4;
}

} // namespace

QString OpenSourceKind::table() const
{
    // Opening balances live in a line table shared by all balance kinds, while other sources are
    // settled in their header table.
    return isOpening() ? QStringLiteral("QCWLD_MX") : billKind + QStringLiteral("_ZB");
}

// Built once on first use and shared afterwards, so references and pointers to it stay valid for
// the whole run.
const MoneyBillKind& receiptKind()
{
    static const MoneyBillKind k = [] {
        MoneyBillKind r;
        r.kind = QStringLiteral("SKD");
        r.caption = QStringLiteral("收款单");
        r.partnerRole = QStringLiteral("KH");
        r.amountLabel = QStringLiteral("实收金额");
        r.totalLabel = QStringLiteral("收款合计");
        r.lineLabel = QStringLiteral("本次收款");
        r.advanceLabel = QStringLiteral("本款是预收款(&Y)");
        r.advanceSummary = QStringLiteral("预收货款");
        r.allocationSummary = QStringLiteral("收货款");
        r.advancePrefix = QStringLiteral("预收：");
        r.allocationPrefix = QStringLiteral("收款：");
        // The order here is the order of the listed lines, and automatic allocation walks the
        // lines in that order. Moving an entry therefore changes which documents are settled
        // first.
        r.sources = {bill("DHD"),
                     bill("XSD"),
                     bill("THD"),
                     bill("FKD", "ZJE", true),
                     bill("SRD", "ZJE"),
                     opening(QStringLiteral("QCWLD-YS"), kReceivable),
                     opening(QStringLiteral("QCWLD-YF"), kAdvancesPaid)};
        // Lines with these codes count towards YFE, all others towards YSE. The opening codes
        // differ by suffix so that receivables and advances paid can be told apart on the same
        // bill.
        r.secondPartKinds = {QStringLiteral("DHD"), QStringLiteral("FKD"), QStringLiteral("QCWLD-YF")};
        r.firstPartField = QStringLiteral("YSE");
        r.secondPartField = QStringLiteral("YFE");
        r.firstPartLabel = QStringLiteral("应收额");
        r.secondPartLabel = QStringLiteral("预付额");
        return r;
    }();
    return k;
}

const MoneyBillKind& paymentKind()
{
    static const MoneyBillKind k = [] {
        MoneyBillKind p;
        p.kind = QStringLiteral("FKD");
        p.caption = QStringLiteral("付款单");
        p.partnerRole = QStringLiteral("GHS");
        p.amountLabel = QStringLiteral("实付金额");
        p.totalLabel = QStringLiteral("付款合计");
        p.lineLabel = QStringLiteral("本次付款");
        p.advanceLabel = QStringLiteral("本款是预付款(&Y)");
        p.advanceSummary = QStringLiteral("预付货款");
        p.allocationSummary = QStringLiteral("付货款");
        p.advancePrefix = QStringLiteral("预付：");
        p.allocationPrefix = QStringLiteral("付款：");
        // The opening codes have other meanings than on a receipt: QCWLD-YF is the payable here
        // but the advance paid there, and QCWLD-YS is the advance received here but the receivable
        // there. A code therefore resolves only together with the kind of the bill it stands on.
        p.sources = {bill("XDD", "YJS", false, false),
                     bill("RKD"),
                     bill("XTD"),
                     bill("SKD", "ZJE", true),
                     bill("ZCD", "ZJE"),
                     opening(QStringLiteral("QCWLD-YF"), kPayable),
                     opening(QStringLiteral("QCWLD-YS"), kAdvancesReceived)};
        p.secondPartKinds = {QStringLiteral("XDD"), QStringLiteral("SKD"), QStringLiteral("QCWLD-YS")};
        p.firstPartField = QStringLiteral("YFE");
        p.secondPartField = QStringLiteral("YSE");
        p.firstPartLabel = QStringLiteral("应付额");
        p.secondPartLabel = QStringLiteral("预收额");
        return p;
    }();
    return k;
}

// Returns null for every other kind, the write-off included. Several callers use that to tell a
// money bill from the rest.
const MoneyBillKind* moneyBillKind(const QString& kind)
{
    if (kind == QLatin1String("SKD"))
        return &receiptKind();
    if (kind == QLatin1String("FKD"))
        return &paymentKind();
    return nullptr;
}

QString sourceKindCaption(const QString& code)
{
    const QString c = code.trimmed();
    if (c.isEmpty())
        return {};
    // The prefix test covers the bare code of write-offs as well as the suffixed codes of receipts
    // and payments.
    if (c.startsWith(QStringLiteral("QCWLD")))
        return QStringLiteral("期初往来余额");
    if (const BillKind* k = BillRegistry::find(c + QStringLiteral("_ZB,")))
        return k->caption();
    // A code the registry does not know is shown as it is.
    return c;
}

QStringList allPartnerBalances()
{
    return {QStringLiteral("YUSYE"), QStringLiteral("YUFYE"), QStringLiteral("YINSYE"), QStringLiteral("YINFYE")};
}

// The position is the LX code, so the order must agree with writeOffSources and writeOffBalances.
QStringList writeOffKindCaptions()
{
    return {QStringLiteral("预收冲应收"), QStringLiteral("预付冲应付"), QStringLiteral("应收冲应付"),
            QStringLiteral("应收冲应收"), QStringLiteral("应付冲应付")};
}

// Side 1 is the left and any other value the right. All opening entries share one code here, which
// stays unambiguous because each list holds just one of them; the kind and side then tell which
// balance is meant. An invalid kind has no sources.
QList<OpenSourceKind> writeOffSources(int kind, int side)
{
    const QString qc = QStringLiteral("QCWLD");
    const QList<OpenSourceKind> received = {bill("XDD", "YJS", false, false), bill("SKD", "ZJE", true),
                                            opening(qc, kAdvancesReceived)};
    const QList<OpenSourceKind> paid = {bill("DHD", "YJS", false, false), bill("FKD", "ZJE", true),
                                        opening(qc, kAdvancesPaid)};
    const QList<OpenSourceKind> receivables = {bill("XSD"), bill("THD"), bill("SRD", "ZJE"), opening(qc, kReceivable)};
    const QList<OpenSourceKind> payables = {bill("RKD"), bill("XTD"), bill("ZCD", "ZJE"), opening(qc, kPayable)};
    switch (kind) {
    case 0:
        return side == 1 ? received : receivables;
    case 1:
        return side == 1 ? paid : payables;
    case 2:
        return side == 1 ? receivables : payables;
    case 3:
        // Both sides draw on the same documents; writeOffSign keeps them apart, with positive open
        // amounts on the left and negative ones on the right.
        return receivables;
    case 4:
        return payables;
    default:
        return {};
    }
}

OpenSign writeOffSign(int kind, int side)
{
    if (kind != 3 && kind != 4)
        return OpenSign::Any;
    return side == 2 ? OpenSign::Negative : OpenSign::Positive;
}

// Turns a line back into the source kind it was listed from. On a write-off the answer depends on
// LX and on the line's POS, so lines built for one kind may find no source after LX was changed.
std::optional<OpenSourceKind> lineSource(const BillDocument& doc, int row)
{
    const RecordRow line = doc.lines().row(row);
    const QString code = line.text(kDJLX).trimmed();
    QList<OpenSourceKind> kinds;
    if (const MoneyBillKind* k = moneyBillKind(doc.descriptor().kind))
        kinds = k->sources;
    else if (doc.descriptor().kind == QLatin1String("HXD"))
        kinds = writeOffSources(writeOffKindOf(doc), line.value(kPOS).toInt());
    for (const OpenSourceKind& k : kinds)
        if (k.code == code)
            return k;
    return std::nullopt;
}

bool amountWithinOpen(const Decimal& amount, const Decimal& open)
{
    // Zero fits any open amount. Otherwise sign and size must both agree: -30 fits -50, while 30
    // against -50 or 60 against 50 does not.
    if (amount.isZero())
        return true;
    return amount.signum() == open.signum() && amount.abs() <= open.abs();
}

// If an approved opening bill is dated in the year of the bill, the list starts on 1 January of
// that year; otherwise the early date in effect lifts the limit. A bill of 10 May 2024 looks for
// opening bills from 1 January 2024 up to, but not including, 1 January 2025.
QDate openListStart(db::Database& db, const QDate& billDate)
{
    const QDate first(billDate.year(), 1, 1);
    const QVariant found =
        db.scalar(QStringLiteral("select count(*) from QCWLD_ZB where RQ>=? and RQ<? and SH='T'"),
                  {QDateTime(first, QTime(0, 0)), QDateTime(first.addYears(1), QTime(0, 0))});
    return found.toInt() > 0 ? first : QDate(1899, 1, 1);
}

void appendOpenDocuments(db::Database& db, RecordSet& lines, const QString& partner, const QDate& start,
                         const QList<OpenSourceKind>& kinds, OpenSign sign, int side)
{
    // The sign becomes part of the SQL text as one of three fixed conditions. Each of them leaves
    // out fully settled documents, whose WJS is 0.
    const QString openCondition = sign == OpenSign::Negative   ? QStringLiteral("<0")
                                  : sign == OpenSign::Positive ? QStringLiteral(">0")
                                                               : QStringLiteral("<>0");
    if (partner.trimmed().isEmpty())
        return;
    const QDateTime from(start, QTime(0, 0));
    const QStringList shown = {QStringLiteral("BMMC"), QStringLiteral("JBRMC"), QStringLiteral("ZDR"),
                               QStringLiteral("SHR"), QStringLiteral("BZ")};
    const bool hasSide = side > 0 && lines.fieldIndex(kPOS) >= 0;
    RecordSet::Batch batch(lines);
    for (const OpenSourceKind& k : kinds) {
        const QString table = k.isOpening() ? QStringLiteral("QCWLD_MX") : ident(k.table());
        if (!db.column(table, QStringLiteral("ID")))
            continue; // a kind whose tables this account set does not have yet
        QString sql;
        db::Params params;
        if (k.isOpening()) {
            sql = QStringLiteral("select M.DJID as DJID,M.DJRQ as DJRQ,M.ZY as ZY,M.YJS as YJS,M.EJS as EJS,"
                                 "M.WJS as WJS,M.BMMC as BMMC,M.JBRMC as JBRMC,M.ZDR as ZDR,M.SHR as SHR,M.BZ as BZ "
                                 "from QCWLD_ZB Z join QCWLD_MX M on Z.ID=M.ID where Z.RQ>=? and M.KXLX=? "
                                 "and M.DWBM=? and Z.SH='T' and M.WJS%1 order by M.ID,M.XH")
                      .arg(openCondition);
            // The parameters follow the question marks of their own statement, so the order
            // differs from that of the other branch.
            params = {from, k.openingKind, partner};
        } else {
            QStringList columns = {QStringLiteral("ID as DJID"), QStringLiteral("RQ as DJRQ"),
                                   QStringLiteral("ZY as ZY"), ident(k.dueField) + QStringLiteral(" as YJS"),
                                   QStringLiteral("EJS as EJS"), QStringLiteral("WJS as WJS")};
            for (const QString& c : shown) {
                const bool take = db.column(table, c) && (c != QLatin1String("BMMC") || k.copyDepartment);
                // A column the source lacks, or a department that is not to be copied, is selected
                // as null. Every kind thus returns the same names, and the loop below needs no
                // cases.
                columns << (take ? c : QStringLiteral("null")) + QStringLiteral(" as ") + c;
            }
            sql = QStringLiteral("select %1 from %2 where DWBM=? and RQ>=? and SH='T' and WJS%3%4 order by RQ,ID")
                      .arg(columns.join(QLatin1Char(',')), table, openCondition,
                           k.advanceOnly ? QStringLiteral(" and BJ='T'") : QString());
            params = {partner, from};
        }
        db::Query q = db.query(sql, params);
        while (q.next()) {
            const int r = lines.appendRow();
            // A negative row means the insertion was not made, so the rest of the list is given up
            // too.
            if (r < 0)
                return;
            lines.setValue(r, kDJLX, k.code);
            lines.setValue(r, kSettleDJID, q.text(QStringLiteral("DJID")));
            lines.setValue(r, QStringLiteral("DJRQ"), q.value(QStringLiteral("DJRQ")));
            QString zy = q.text(QStringLiteral("ZY"));
            if (k.isOpening())
                zy = QStringLiteral("期初往来余额-") + k.openingKind + (zy.isEmpty() ? QString() : QLatin1Char('-') + zy);
            lines.setValue(r, QStringLiteral("ZY"), zy.left(50));
            for (const QString& f : {QStringLiteral("YJS"), kEJS, kSettleWJS})
                lines.setDecimal(r, f, q.decimal(f));
            for (const QString& c : shown)
                lines.setValue(r, c, q.value(c));
            // POS has to be set before XH, because sideRows counts the new row only once it has
            // its side. Numbering then starts at 1 on each side.
            if (hasSide)
                lines.setValue(r, kPOS, side);
            lines.setValue(r, QStringLiteral("XH"), hasSide ? sideRows(lines, side).size() : lines.rowCount());
        }
    }
}

void buildMoneyBillList(db::Database& db, BillDocument& doc)
{
    const MoneyBillKind* k = moneyBillKind(doc.descriptor().kind);
    if (!k || !doc.isOpen() || doc.isApproved())
        return;
    {
        // Clearing the lines must not reach the afterDelete hook, which would reset ZJE to the sum
        // of the remaining lines and lose an amount typed before the list was built. autoAllocate
        // needs that amount as its target.
        BillDocument::RecalcGuard quiet(doc);
        clearLines(doc.lines(), 0);
        if (!isAdvance(doc)) {
            const QDate start = openListStart(db, doc.value(QStringLiteral("RQ")).toDate());
            appendOpenDocuments(db, doc.lines(), doc.text(kDWBM).trimmed(), start, k->sources);
        }
        // Fresh lines have no allocated amounts yet, so the split into two parts is emptied with
        // them.
        doc.setValue(k->firstPartField, QVariant());
        doc.setValue(k->secondPartField, QVariant());
    }
    if (doc.lines().rowCount() > 0)
        doc.lines().setCurrentRow(0);
}

void setAdvance(db::Database& db, BillDocument& doc, bool advance)
{
    const MoneyBillKind* k = moneyBillKind(doc.descriptor().kind);
    if (!k || !doc.isOpen() || doc.isApproved())
        return;
    BillDocument::RecalcGuard quiet(doc);
    // Has to come before buildMoneyBillList, which reads BJ to decide whether documents are listed
    // at all.
    doc.setValue(kBJ, advance ? QStringLiteral("T") : QStringLiteral("F"));
    doc.setValue(kEJS, QVariant());
    if (advance) {
        doc.setValue(kTJE, QVariant());
        // Only a first value for display, as ZJE can still change; beforeSave sets the open amount
        // again from the final ZJE.
        doc.setValue(kSettleWJS, doc.value(kSettleZJE));
        doc.setValue(QStringLiteral("ZY"), k->advanceSummary);
    } else {
        doc.setValue(kSettleWJS, QVariant());
        doc.setValue(QStringLiteral("ZY"), k->allocationSummary);
    }
    buildMoneyBillList(db, doc);
}

Decimal allocatedTotal(const BillDocument& doc, int side)
{
    Decimal total;
    const RecordSet& lines = doc.lines();
    for (int r : sideRows(lines, side))
        total += lines.row(r).decimal(kSettleXJS);
    return total;
}

void autoAllocate(BillDocument& doc)
{
    if (!doc.isOpen() || doc.isApproved() || isAdvance(doc))
        return;
    const Decimal target = doc.header().row(0).decimal(kSettleZJE);
    {
        BillDocument::RecalcGuard quiet(doc);
        // The guard ends with this block, so all lines change silently and one recalculation
        // follows, in place of one per line.
        allocateRows(doc.lines(), sideRows(doc.lines(), 0), target);
    }
    // ZJE becomes what was really allocated: with 100 typed and only 70 open it drops to 70, and
    // TJE is emptied.
    recalcMoneyBill(doc);
}

// Side 0 rebuilds both sides, 1 or 2 only the one named, leaving the amounts entered on the other.
// With an invalid kind the side is cleared and nothing is listed.
void buildWriteOffSides(db::Database& db, BillDocument& doc, int side)
{
    if (!doc.isOpen() || doc.isApproved())
        return;
    const int kind = writeOffKindOf(doc);
    BillDocument::RecalcGuard quiet(doc);
    const QDate start = openListStart(db, doc.value(QStringLiteral("RQ")).toDate());
    for (int s : {1, 2}) {
        if (side != 0 && side != s)
            continue;
        clearLines(doc.lines(), s);
        appendOpenDocuments(db, doc.lines(), doc.text(kDWBM).trimmed(), start, writeOffSources(kind, s),
                            writeOffSign(kind, s), s);
    }
}

void autoAssignWriteOff(BillDocument& doc, int side)
{
    if (!doc.isOpen() || doc.isApproved() || (side != 1 && side != 2))
        return;
    const int other = side == 1 ? 2 : 1;
    RecordSet& lines = doc.lines();
    if (sideRows(lines, side).isEmpty())
        return;
    // On kinds 3 and 4 the sides balance at L + R = 0: the target is the
    // other side's total with its sign turned.
    const bool opposite = writeOffKindOf(doc) >= 3;
    auto targetFrom = [&](int s) { return opposite ? -allocatedTotal(doc, s) : allocatedTotal(doc, s); };
    BillDocument::RecalcGuard quiet(doc);
    // Example for kind 3: the left side has 80 allocated, so the right gets the target -80, and
    // lines open with -50 and -60 take -50 and -30. If the other side has nothing allocated, the
    // target is zero and this side is taken in full.
    allocateRows(lines, sideRows(lines, side), targetFrom(other));
    const Decimal mine = allocatedTotal(doc, side);
    // The other side had no amount, so it is now matched to this one. This happens only if this
    // side got an amount and the other has lines to carry it.
    if (allocatedTotal(doc, other).isZero() && !mine.isZero() && !sideRows(lines, other).isEmpty())
        allocateRows(lines, sideRows(lines, other), targetFrom(side));
}

// Enters a typed amount and mirrors it when the other side consists of a single line, with the
// sign turned on kinds 3 and 4. The open amounts are not compared here; the approval check does
// that.
void typeWriteOffAmount(BillDocument& doc, int row, const Decimal& amount)
{
    RecordSet& lines = doc.lines();
    if (row < 0 || row >= lines.rowCount() || doc.isApproved())
        return;
    lines.setDecimal(row, kSettleXJS, amount);
    const int other = lines.row(row).value(kPOS).toInt() == 1 ? 2 : 1;
    const QList<int> rows = sideRows(lines, other);
    if (rows.size() == 1)
        lines.setDecimal(rows.first(), kSettleXJS, writeOffKindOf(doc) >= 3 ? -amount : amount);
}

void settlementPrintSettings(BillDescriptor& d, const QString& title, const QString& amountField,
                             bool settlementHistory)
{
    // The descriptor's kind must be set before this call, because it is copied here.
    d.printKind = d.kind;
    d.printTitle = title;
    d.printExtraText = title;
    d.printAmountField = amountField;
    d.printNeedsCompanyData = false;
    d.voucherButton = true;
    d.settlementHistoryButton = settlementHistory;
}

void refuseLineChangesWhileApproved(BillDocument& doc)
{
    BillDocument* pdoc = &doc;
    doc.lines().beforeInsert([pdoc](RecordSet&, int) { return pdoc->isApproved() ? Verdict::refuse() : Verdict::accept(); });
    doc.lines().beforeDelete([pdoc](RecordSet&, int) { return pdoc->isApproved() ? Verdict::refuse() : Verdict::accept(); });
}

// Built on the first call and kept, so callers may hold the reference. The same goes for the two
// functions after it.
const BillDescriptor& receiptBill()
{
    static const BillDescriptor d = makeMoneyBill(receiptKind());
    return d;
}

const BillDescriptor& paymentBill()
{
    static const BillDescriptor d = makeMoneyBill(paymentKind());
    return d;
}

const BillDescriptor& writeOffBill()
{
    static const BillDescriptor d = makeWriteOff();
    return d;
}

// Returns the effect that settles the sources, in four steps: collect the lines with an amount,
// resolve the opening lines to their real keys, sort, then lock, check and update one source after
// the other. A refusal can be thrown after earlier sources were already updated, so the effect has
// to run in a transaction that the caller rolls back.
ApprovalEffect lockedSourceSettlementEffect(SourceChecks checks)
{
    return [checks](ApprovalContext& ctx) {
        const bool checked = checks == SourceChecks::Approval;
        const RecordSet& lines = ctx.doc.lines();
        const QString partner = ctx.doc.text(kDWBM).trimmed();
        // Every line's source, found and locked in table and key order so
        // that stations settling the same documents never deadlock.
        struct Work {
            int row;
            OpenSourceKind kind;
            SourceRef ref;
            Decimal amount;
        };
        QList<Work> work;
        for (int r = 0; r < lines.rowCount(); ++r) {
            const Decimal amount = lines.row(r).decimal(kSettleXJS);
            if (amount.isZero())
                continue;
            const std::optional<OpenSourceKind> kind = lineSource(ctx.doc, r);
            // With approval checks an unknown DJLX stops the posting, on unapproval as well.
            // Without them the line is passed over.
            if (!kind) {
                if (!checked)
                    continue;
                throw PostingRefused(bills::unknownSourceKindMessage(lines.row(r).text(kDJLX).trimmed()));
            }
            SourceRef ref{kind->isOpening() ? QStringLiteral("QCWLD_MX") : ident(kind->table()),
                          lines.row(r).text(kSettleDJID).trimmed(), 0};
            work.append({r, *kind, ref, amount});
        }
        // An opening line is known only by DJID, while locking and updating need ID and XH. This
        // has to be finished before the sort, which would otherwise order by keys that are about
        // to change.
        for (Work& w : work) {
            if (!w.kind.isOpening())
                continue;
            // The newest approved opening bill's line of the balance kind.
            db::Query q = ctx.db.query(
                QStringLiteral("select M.ID as ID,M.XH as XH from QCWLD_MX M join QCWLD_ZB Z on Z.ID=M.ID "
                               "where M.DJID=? and M.DWBM=? and M.KXLX=? and Z.SH='T' order by M.ID desc,M.XH")
                    + ctx.db.dialect().limit(1),
                {w.ref.id, partner, w.kind.openingKind});
            if (q.next()) {
                w.ref.id = q.text(QStringLiteral("ID"));
                w.ref.xh = q.integer(QStringLiteral("XH"));
            } else {
                // The marker keeps the line from being read below, so its open amount stays unset
                // and is treated like a missing document.
                w.ref.xh = -1; // none
            }
        }
        // Lines with the same source stay in bill order. The second is compared with the amount
        // left by the first: with 100 open and two lines of 60, the first leaves 40 and the second
        // is refused.
        std::stable_sort(work.begin(), work.end(), [](const Work& a, const Work& b) { return a.ref < b.ref; });
        for (const Work& w : work) {
            const QString name = lineName(ctx.doc, w.row);
            const QString table = w.ref.table;
            const bool openingLine = w.kind.isOpening();
            QString where = openingLine ? QStringLiteral("ID=? and XH=?") : QStringLiteral("ID=?");
            db::Params key{w.ref.id};
            if (openingLine)
                key << w.ref.xh;
            std::optional<Decimal> open;
            bool approved = false;
            QString sourcePartner = partner; // an opening line was found by the partner
            if (!openingLine || w.ref.xh >= 0) {
                // SH and DWBM are read only for ordinary sources; the lookup of an opening line
                // has already asked for both.
                QString sql = QStringLiteral("select WJS%1 from %2 where %3")
                                  .arg(openingLine ? QString() : QStringLiteral(",SH,DWBM"), table, where);
                // The lock is taken with the read, so the open amount compared below cannot be
                // changed by another station before the update.
                sql += ctx.db.dialect().lockClause();
                db::Query q = ctx.db.query(sql, key);
                if (q.next()) {
                    open = q.decimal(QStringLiteral("WJS"));
                    approved = openingLine || q.text(QStringLiteral("SH")).trimmed() == QLatin1String("T");
                    if (!openingLine)
                        sourcePartner = q.text(QStringLiteral("DWBM")).trimmed();
                }
            }
            if (!checked && !open)
                continue; // not held here: nothing to settle
            // These checks apply to approval only. Taking an approval back returns what was
            // settled, so the present open amount sets no limit.
            if (ctx.approve && checked) {
                const QString doc = QStringLiteral("单据[%1]").arg(lines.row(w.row).text(kSettleDJID).trimmed());
                if (!open)
                    throw PostingRefused(name + QStringLiteral("的") + doc + QStringLiteral("不存在！"));
                if (!approved)
                    throw PostingRefused(name + QStringLiteral("的") + doc + QStringLiteral("还没有审核通过！"));
                // The list may have been built for another partner than the
                // header now names.
                if (sourcePartner != partner)
                    throw PostingRefused(name + QStringLiteral("的") + doc
                                         + QStringLiteral("不属于往来单位[%1]！").arg(partner));
                if (!amountWithinOpen(w.amount, *open))
                    throw PostingRefused(name + QStringLiteral("的[%1]超出了").arg(lineAmountLabel(ctx.doc)) + doc
                                         + QStringLiteral("的[未结算金额]！"));
            } else if (!open) {
                continue; // nothing left to give back to
            }
            // Approval with 30 on a document with EJS 0 and WJS 100 gives 30 and 70; unapproval
            // uses -30 and restores 0 and 100. Negative lines work alike: -20 on an open amount of
            // -50 leaves -30. The sum of EJS and WJS stays the same.
            const Decimal by = ctx.approve ? w.amount : -w.amount;
            // The values are bound in the order of the statement: change of EJS, change of WJS,
            // then the key, which has a second part for opening lines.
            ctx.db.exec(QStringLiteral("update %1 set EJS=%2, WJS=%3 where %4")
                            .arg(table, ctx.db.dialect().addTo(kEJS, columnScale(ctx.db, table, kEJS)),
                                 ctx.db.dialect().addTo(kSettleWJS, columnScale(ctx.db, table, kSettleWJS)), where),
                        db::Params{QVariant::fromValue(by), QVariant::fromValue(-by)} + key);
        }
    };
}

} // namespace lc::settlement
