/*
 * Describes the prepaid expense bill (FSD) and the amortisation bill (TXD), and posts the second
 * against the first. fetchOpenPrepaidLines copies approved FSD lines with an open amount into a
 * TXD bill, where XTX says how much each line takes. Approving that bill drops lines of 0 and
 * checks the amounts as fetched; amortisationEffect then reads the stored rows again and moves XTX
 * from WTX to ETX in FSD_MX, and un-approval moves it back. An FSD bill with amortised amounts
 * refuses un-approval, so its amortisations have to be taken back first.
 */
#include "settlement/PrepaidBills.h"
#include "settlement/SettlementBills.h"

#include "bills/BillDocument.h"
#include "bills/BillGuards.h"
#include "bills/BillTotals.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "core/db/Dialect.h"
#include "engines/StockPosting.h"

#include <algorithm>

namespace lc::settlement {

using bills::ApprovalContext;
using bills::BillHotKey;

namespace {

// On a prepaid line DTX is split into ETX, already amortised, and WTX, still open; XTX is what one
// amortisation line takes. With DTX 1200, an approved XTX of 100 moves ETX from 0 to 100 and WTX
// from 1200 to 1100.
const QString kDTX = QStringLiteral("DTX");
const QString kETX = QStringLiteral("ETX");
const QString kWTX = QStringLiteral("WTX");
const QString kXTX = QStringLiteral("XTX");
const QString kPrepaidZJE = QStringLiteral("ZJE");
const QString kPrepaidKMBM = QStringLiteral("KMBM");
const QString kPrepaidKMQC = QStringLiteral("KMQC");
const QString kDJID = QStringLiteral("DJID");

QString prepaidSummary(const BillDocument& doc)
{
    QString caption = doc.descriptor().caption;
    caption.remove(QStringLiteral("单"));
    const QString first = doc.lines().rowCount() > 0 ? doc.lines().row(0).text(kPrepaidKMQC).trimmed() : QString();
    return QString(caption + QLatin1Char('[') + first + QLatin1Char(']')).left(50);
}

// Gives the number of decimal places handed to addTo. A column the database does not describe, or
// one with a negative scale, counts as 4 places.
int scaleOf(db::Database& db, const QString& table, const QString& column)
{
    const auto info = db.column(table, column);
    return info && info->scale >= 0 ? info->scale : 4;
}

QList<BillHotKey> commonHotKeys()
{
    using W = BillHotKey::When;
    return {{101, W::Always, QStringLiteral("focusNumber")},
            {102, W::OpenNotApproved, QStringLiteral("focusDate")},
            {151, W::OpenNotApproved, QStringLiteral("focusDepartment")},
            {161, W::OpenNotApproved, QStringLiteral("focusHandler")},
            {351, W::OpenNotApproved, QStringLiteral("focusSummary")},
            {352, W::OpenNotApproved, QStringLiteral("focusRemark")},
            {501, W::OpenNotApproved, QStringLiteral("approve")},
            {502, W::Open, QStringLiteral("unapprove")},
            {801, W::OpenNotApproved, QStringLiteral("deleteLine")}};
}

// --- The prepaid expense -------------------------------------------------------

BillDescriptor makePrepaidExpense()
{
    BillDescriptor d;
    d.kind = QStringLiteral("FSD");
    d.caption = QStringLiteral("待摊费用发生单");
    d.headerTable = QStringLiteral("FSD_ZB");
    d.lineTable = QStringLiteral("FSD_MX");
    d.settlementTable = QStringLiteral("FSD_JS");
    d.settlementMode = bills::SettlementLineMode::Own;
    // The settlement line takes the whole total: this bill has no separate amount settled now,
    // unlike the income and expense bills.
    d.settledAmountField = kPrepaidZJE;
    d.settlementMethodTypes = {0, 1};
    d.requiredHeader = {{QStringLiteral("JSFSBM"), bills::missingFieldMessage(QStringLiteral("结算方式"))},
                        {QStringLiteral("BMBM"), bills::missingFieldMessage(QStringLiteral("部门"))},
                        {QStringLiteral("JBRBM"), bills::missingFieldMessage(QStringLiteral("经办人"))}};
    d.lineKeyField = kPrepaidKMBM;
    d.lineMissing = [](const BillDocument& doc, int row) {
        return doc.lines().row(row).decimal(kDTX).isZero() ? QStringLiteral("待摊销金额") : QString();
    };
    d.noLinesMessage = QStringLiteral("还没有填写费用明细呢！");
    d.totals = {{kDTX, kPrepaidZJE, QStringLiteral("结算金额"), bills::FooterFormat::Money},
                {kETX, QString(), QString(), bills::FooterFormat::Money},
                {kWTX, QString(), QString(), bills::FooterFormat::Money}};
    d.footerLabelField = kPrepaidKMBM;
    d.newBillDefaults = [](BillDocument& doc, const LoginState& state) {
        doc.setValue(QStringLiteral("BMBM"), state.operatorDept);
        doc.setValue(QStringLiteral("JBRBM"), state.operatorCode);
        if (!state.defaultSettlement.isEmpty())
            doc.setValue(QStringLiteral("JSFSBM"), state.defaultSettlement);
    };
    d.beforeSave = [](BillDocument& doc) {
        if (doc.lines().rowCount() > 0)
            doc.setValue(QStringLiteral("ZY"), prepaidSummary(doc));
    };
    d.attachHooks = [](BillDocument& doc, db::Database&, const LoginState&, Interaction&) {
        BillDocument* pdoc = &doc;
        RecordSet& lines = doc.lines();
        refuseLineChangesWhileApproved(doc);
        // A typed amount to amortise is all still open.
        lines.afterChange({kDTX}, [pdoc](RecordSet& set, const FieldChange& c) {
            // While recalculation is held off, WTX must stay as stored: on a line with DTX 1200
            // and WTX 900, copying DTX would reopen the 300 already amortised.
            if (pdoc->recalcAllowed() && !pdoc->isApproved())
                set.setValue(c.row, kWTX, set.row(c.row).value(kDTX));
        });
    };
    // Used on approval and un-approval alike. Rounding the difference to 2 places lets 0.004 pass,
    // while 0.01 refuses.
    const bills::BillGuard balanced = [](db::Database&, const LoginState&, const BillDocument& doc) -> QString {
        if (!(bills::lineSum(doc, kDTX) - doc.header().row(0).decimal(kPrepaidZJE)).rounded(2).isZero())
            return QStringLiteral("[结算金额]与[待摊销金额]合计不平！");
        return {};
    };
    // amortisationEffect finds a prepaid line by bill and subject and needs exactly one match, so
    // two lines of one subject could never be amortised. The query reads the stored lines, not
    // those in the document.
    d.approvalGuards = {[](db::Database& db, const LoginState&, const BillDocument& doc) -> QString {
                            db::Query q = db.query(QStringLiteral("select KMBM from FSD_MX where ID=? group by KMBM "
                                                                  "having count(*)>1"),
                                                   {doc.number()});
                            return q.next() ? QStringLiteral("该单中有重复的[费用(科目)编码]！") : QString();
                        },
                        balanced};
    d.unapprovalGuards = {bills::voucherGuard(),
                          [](db::Database& db, const LoginState&, const BillDocument& doc) -> QString {
                              // amortisationEffect updates ETX straight in FSD_MX, so the open
                              // document may hold older figures and the table is asked instead.
                              // Once the amortisations are un-approved the sum is 0 again and this
                              // guard lets the bill go.
                              const Decimal amortised = Decimal::fromVariant(
                                  db.scalar(QStringLiteral("select sum(ETX) from FSD_MX where ID=?"), {doc.number()}));
                              return amortised.isZero() ? QString()
                                                        : QStringLiteral("该单已有其它相关摊销记录，不能取消审核！");
                          },
                          balanced};
    settlementPrintSettings(d, d.caption, kPrepaidZJE, false);

    using W = BillHotKey::When;
    d.hotKeys = commonHotKeys();
    d.hotKeys += {{341, W::OpenNotApproved, QStringLiteral("focusSettlementMethod")},
                  {361, W::OpenNotApproved, QStringLiteral("focusSubjectColumn")}};
    return d;
}

// --- The amortisation ----------------------------------------------------------

// On the approval's save: lines of 0 go, an amount above the open part
// (as fetched) refuses.
QString amortisationApprovalRefusal(BillDocument& doc)
{
    RecordSet& lines = doc.lines();
    BillDocument::RecalcGuard quiet(doc);
    // Goes from the last row up, so a deletion does not shift rows still to be tested. ZJE stays
    // right, since these lines add 0.
    for (int r = lines.rowCount() - 1; r >= 0; --r)
        if (lines.row(r).decimal(kXTX).isZero())
            lines.deleteRow(r);
    for (int r = 0; r < lines.rowCount(); ++r) {
        // WTX here is the value copied at fetch time and may be outdated; amortisationEffect
        // repeats the test on the stored row.
        if (lines.row(r).decimal(kXTX) > lines.row(r).decimal(kWTX)) {
            // The message speaks of the current row, so the failing row has to be made current
            // first.
            lines.setCurrentRow(r);
            return amortisedBeyondOpenMessage();
        }
    }
    return {};
}

// The header's KMBM is the amortisation account, while KMBM on a line is the subject of the
// prepaid expense. Lines are keyed by DJID, the number of the prepaid bill they came from.
BillDescriptor makeAmortisation()
{
    BillDescriptor d;
    d.kind = QStringLiteral("TXD");
    d.caption = QStringLiteral("待摊费用摊销单");
    d.headerTable = QStringLiteral("TXD_ZB");
    d.lineTable = QStringLiteral("TXD_MX");
    d.requiredHeader = {{kPrepaidKMBM, bills::missingFieldMessage(QStringLiteral("摊销帐户"))},
                        {QStringLiteral("BMBM"), bills::missingFieldMessage(QStringLiteral("部门"))},
                        {QStringLiteral("JBRBM"), bills::missingFieldMessage(QStringLiteral("经办人"))}};
    d.lineKeyField = kDJID;
    d.noLinesMessage.clear(); // a bill without open lines saves
    d.totals = {{kXTX, kPrepaidZJE, QStringLiteral("本次摊销金额"), bills::FooterFormat::Money}};
    d.footerLabelField = kDJID;
    d.newBillDefaults = [](BillDocument& doc, const LoginState& state) {
        doc.setValue(QStringLiteral("BMBM"), state.operatorDept);
        doc.setValue(QStringLiteral("JBRBM"), state.operatorCode);
    };
    d.beforeSave = [](BillDocument& doc) {
        if (doc.lines().rowCount() > 0)
            doc.setValue(QStringLiteral("ZY"), prepaidSummary(doc));
    };
    // A plain save accepts lines of 0 or above the open part, so a draft can be kept; the test
    // waits for the approval.
    d.checks = {[](const bills::BillCheckContext& ctx) -> bills::BillRefusal {
        return ctx.reason == bills::SaveReason::Approval ? amortisationApprovalRefusal(ctx.doc) : QString();
    }};
    d.attachHooks = [](BillDocument& doc, db::Database&, const LoginState&, Interaction&) {
        BillDocument* pdoc = &doc;
        RecordSet& lines = doc.lines();
        // Lines come only from the fetch, which holds recalculation off.
        lines.beforeInsert([pdoc](RecordSet&, int) {
            // A row added while recalculation is allowed is refused; fetchOpenPrepaidLines appends
            // under its RecalcGuard and passes.
            return pdoc->isApproved() || pdoc->recalcAllowed() ? Verdict::refuse() : Verdict::accept();
        });
        lines.beforeDelete([pdoc](RecordSet&, int) { return pdoc->isApproved() ? Verdict::refuse() : Verdict::accept(); });
    };
    d.effects = {amortisationEffect()};
    d.unapprovalGuards = {bills::voucherGuard()};
    settlementPrintSettings(d, d.caption, kPrepaidZJE, false);

    using W = BillHotKey::When;
    d.hotKeys = commonHotKeys();
    d.hotKeys += {{141, W::OpenNotApproved, QStringLiteral("focusAccount")},
                  {361, W::OpenNotApproved, QStringLiteral("focusAmountColumn")}};
    return d;
}

} // namespace

// Moves each line's XTX between the prepaid line's WTX and ETX. The prepaid
// bills' headers and then their lines are locked in key order; each line is
// found by its bill and full subject code and must be the only match.
bills::ApprovalEffect amortisationEffect(AmortisationChecks checks)
{
    // PostingRefused may be thrown after earlier lines were updated, and row locks last only as
    // long as the transaction, so the caller must run this inside one and roll it back on a
    // refusal.
    return [checks](ApprovalContext& ctx) {
        const bool checked = checks == AmortisationChecks::Approval;
        struct Work {
            QString bill, subject;
            Decimal amount;
            int xh = -1;
        };
        QList<Work> work;
        const RecordSet& lines = ctx.doc.lines();
        for (int r = 0; r < lines.rowCount(); ++r) {
            const Decimal amount = lines.row(r).decimal(kXTX);
            if (!amount.isZero())
                work.append({lines.row(r).text(kDJID).trimmed(), lines.row(r).text(kPrepaidKMBM).trimmed(), amount});
        }
        // Two approvals running at once take their locks in the same order, so they do not end up
        // waiting for each other.
        std::stable_sort(work.begin(), work.end(), [](const Work& a, const Work& b) {
            return std::make_pair(a.bill, a.subject) < std::make_pair(b.bill, b.subject);
        });
        const QString lock = ctx.db.dialect().lockClause();
        QStringList bills;
        for (const Work& w : work)
            if (!bills.contains(w.bill))
                bills << w.bill;
        for (const QString& bill : bills) {
            // Locks the prepaid bill against its un-approval meanwhile.
            db::Query q = ctx.db.query(QStringLiteral("select SH from FSD_ZB where ID=?") + lock, {bill});
            // SH is tested only when approving. On un-approval the prepaid bill is still approved,
            // as its own guard refuses to release it while amounts are amortised.
            if (checked && ctx.approve && (!q.next() || q.text(QStringLiteral("SH")).trimmed() != QLatin1String("T")))
                throw PostingRefused(QStringLiteral("待摊费用发生单[%1]还没有审核通过！").arg(bill));
        }
        // Each line reads the row again after the update before it, so repeated lines add up: on
        // approval with 100 open, a first line of 60 leaves 40 and a second of 60 refuses.
        for (Work& w : work) {
            db::Query q = ctx.db.query(QStringLiteral("select XH,WTX,ETX from FSD_MX where ID=? and KMBM=?") + lock,
                                       {w.bill, w.subject});
            int found = 0;
            Decimal open, done;
            while (q.next()) {
                ++found;
                w.xh = q.integer(QStringLiteral("XH"));
                open = q.decimal(kWTX);
                done = q.decimal(kETX);
            }
            Decimal amount = w.amount;
            if (!checked) {
                // The replay books what it finds: no line, nothing; beyond
                // what is open, the line ends fully amortised.
                if (found != 1 || !ctx.approve)
                    continue;
                // With 30 open, an amount of 50 is cut to 30. With -5 open it becomes 0 and the
                // line is left out.
                if (amount > open)
                    amount = open.isNegative() ? Decimal() : open;
                if (amount.isZero())
                    continue;
            }
            if (found != 1)
                throw PostingRefused(QStringLiteral("待摊费用发生单[%1]中找不到唯一的费用(科目)[%2]！").arg(w.bill, w.subject));
            // Approval is limited by WTX and un-approval by ETX, so a positive amount drives
            // neither below zero: taking back 100 with ETX at 80 refuses.
            if (ctx.approve ? amount > open : amount > done)
                throw PostingRefused(amortisedBeyondOpenMessage());
            // ETX gets `by` and WTX its negative, which keeps their sum unchanged: approving 100
            // books +100 and -100, un-approval the reverse.
            const Decimal by = ctx.approve ? amount : -amount;
            const QString table = QStringLiteral("FSD_MX");
            // The four values follow the order of the marks in the finished statement: ETX, WTX,
            // bill, row. XH is that of the single row just read.
            ctx.db.exec(QStringLiteral("update FSD_MX set ETX=%1, WTX=%2 where ID=? and XH=?")
                            .arg(ctx.db.dialect().addTo(kETX, scaleOf(ctx.db, table, kETX)),
                                 ctx.db.dialect().addTo(kWTX, scaleOf(ctx.db, table, kWTX))),
                        {QVariant::fromValue(by), QVariant::fromValue(-by), w.bill, w.xh});
        }
    };
}


// Shared by the approval check and the posting, so the same refusal reads the same at both points.
QString amortisedBeyondOpenMessage()
{
    return QStringLiteral("当前行的[本次摊销金额]大于[未摊销金额]！");
}

QStringList prepaidExpenseRoles()
{
    return {QStringLiteral("待摊费用")};
}

QStringList amortisationRoles()
{
    return {QStringLiteral("营业费用"), QStringLiteral("管理费用"), QStringLiteral("财务费用")};
}

// One descriptor serves all bills of the kind. The lambdas written above capture no document, and
// the state of a single bill must stay out of them.
const BillDescriptor& prepaidExpenseBill()
{
    static const BillDescriptor d = makePrepaidExpense();
    return d;
}

const BillDescriptor& amortisationBill()
{
    static const BillDescriptor d = makeAmortisation();
    return d;
}

// Replaces all lines, so amounts entered before are lost. A closed or approved bill is left
// untouched.
void fetchOpenPrepaidLines(db::Database& db, BillDocument& doc)
{
    if (!doc.isOpen() || doc.isApproved())
        return;
    {
        // Without this guard the beforeInsert hook would refuse each appended row. The block ends
        // it before the totals are computed.
        BillDocument::RecalcGuard quiet(doc);
        RecordSet& lines = doc.lines();
        for (int r = lines.rowCount() - 1; r >= 0; --r)
            lines.deleteRow(r);
        // Takes approved prepaid bills with something still open, oldest first. Approval of the
        // amortisation tests SH again, as a prepaid bill may be un-approved in the meantime.
        db::Query q = db.query(QStringLiteral(
            "select Z.ID as DJID,Z.RQ as DJRQ,Z.ZY as ZY,M.KM1BM as KM1BM,M.KM2BM as KM2BM,M.KM3BM as KM3BM,"
            "M.KMBM as KMBM,M.KMQC as KMQC,M.DTX as DTX,M.ETX as ETX,M.WTX as WTX,Z.BMMC as BMMC,"
            "Z.JBRMC as JBRMC,Z.ZDR as ZDR,Z.SHR as SHR,M.BZ as BZ from FSD_ZB Z,FSD_MX M "
            "where Z.ID=M.ID and Z.SH='T' and M.WTX>0 order by Z.RQ,Z.ID,M.XH"));
        // Each name must exist both as a column alias above and as a line field. XTX is not among
        // them, so the fetch sets no amount to amortise.
        const QStringList fields = {kDJID, QStringLiteral("DJRQ"), QStringLiteral("ZY"), QStringLiteral("KM1BM"),
                                    QStringLiteral("KM2BM"), QStringLiteral("KM3BM"), kPrepaidKMBM, kPrepaidKMQC, kDTX, kETX, kWTX,
                                    QStringLiteral("BMMC"), QStringLiteral("JBRMC"), QStringLiteral("ZDR"),
                                    QStringLiteral("SHR"), QStringLiteral("BZ")};
        // Destroyed before `quiet`, as locals go in reverse order, so the batch closes while
        // recalculation is still off.
        RecordSet::Batch batch(lines);
        while (q.next()) {
            const int r = lines.appendRow();
            if (r < 0)
                break;
            lines.setValue(r, QStringLiteral("XH"), r + 1);
            for (const QString& f : fields)
                lines.setValue(r, f, q.value(f));
        }
    }
    bills::computeTotals(doc, nullptr);
    if (doc.lines().rowCount() > 0)
        doc.lines().setCurrentRow(0);
}

void openAmortisationHistory(db::Database& db, RecordSet& history, const QString& prepaidBill,
                             const QString& subjectCode)
{
    // Finds the line by the same pair the posting uses, prepaid bill and subject code, and lists
    // approved amortisations only, so a draft does not show.
    history.open(db,
                 QStringLiteral("select Z.RQ as RQ,Z.ID as ID,M.XTX as XTX,Z.JBRMC as JBRMC,Z.BZ as BZ "
                                "from TXD_ZB Z,TXD_MX M where Z.ID=M.ID and Z.SH='T' and M.DJID=? and M.KMBM=? "
                                "order by Z.RQ,Z.ID"),
                 {prepaidBill.trimmed(), subjectCode.trimmed()});
}

} // namespace lc::settlement
