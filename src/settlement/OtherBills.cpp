/*
 * Describes the income, expense and fund transfer bills to the shared bill framework and reads the
 * subjects their fields may use. Income and expense share one builder, which turns an
 * OtherMoneyKind into a descriptor; the transfer has its own. The framework then works through the
 * functions stored in the descriptor: defaults on a new bill, hooks on the open document, checks
 * and the summary on saving, guards around approval. Subject lists are cut by code path from one
 * ordered read of BM_KM, and setSubject writes a chosen subject into a bill's fields.
 */
#include "settlement/OtherBills.h"
#include "settlement/SettlementBills.h"

#include "bills/ApprovalEffects.h"
#include "bills/BillDocument.h"
#include "bills/BillGuards.h"
#include "bills/BillTotals.h"
#include "core/LoginState.h"
#include "core/Lookups.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"

namespace lc::settlement {

using bills::BillHotKey;

namespace {

// JE is a line's amount on the income and expense bills but the header's amount on the fund
// transfer, so a change to its handling has to be checked on both.
const QString kJE = QStringLiteral("JE");
const QString kZJE = QStringLiteral("ZJE");
const QString kXJS = QStringLiteral("XJS");
const QString kWJS = QStringLiteral("WJS");
const QString kKMBM = QStringLiteral("KMBM");
const QString kKMQC = QStringLiteral("KMQC");

// Expects a query that selects ID, BM, MC, QC and CC. The indent follows the stored level: CC 1
// gives two blanks, CC 2 four, and a zero or negative CC none.
SubjectRow subjectRow(const db::Query& q)
{
    const int level = q.integer(QStringLiteral("CC"));
    return {q.text(QStringLiteral("ID")).trimmed(), q.text(QStringLiteral("BM")).trimmed(),
            QString(std::max(level, 0) * 2, QLatin1Char(' ')) + q.text(QStringLiteral("MC")).trimmed(),
            q.text(QStringLiteral("QC")).trimmed()};
}

// Every active subject, by path.
QList<SubjectRow> activeSubjects(db::Database& db)
{
    // The filter is the same as in subjectsOfTypes and setSubject; if they drift apart, a list
    // could offer a subject that setSubject then refuses.
    QList<SubjectRow> rows;
    db::Query q = db.query(QStringLiteral("select ID,BM,MC,QC,CC from BM_KM where QY_FLAG='T' and coalesce(FL,'')<>'*' order by ID"));
    while (q.next())
        rows << subjectRow(q);
    return rows;
}

// The subject of `code` and its descendants, in path order.
void appendBranch(QList<SubjectRow>& out, const QList<SubjectRow>& all, const QString& code)
{
    // `code` is compared with whole paths. The comma keeps a branch apart from its neighbours:
    // 5501 takes 5501,550101 but not 55011.
    for (const SubjectRow& r : all)
        if (r.path == code || r.path.startsWith(code + QLatin1Char(',')))
            out << r;
}

// The caption of a kind without "单": "收入", "转账".
QString shortCaption(const BillDescriptor& d)
{
    QString c = d.caption;
    return c.remove(QStringLiteral("单"));
}

// For an income bill and the inner text 办公费 this gives 收入[办公费]. The cut comes last, so a long
// inner text loses its end and the closing bracket.
QString summaryOf(const BillDocument& doc, const QString& inner)
{
    return QString(shortCaption(doc.descriptor()) + QLatin1Char('[') + inner + QLatin1Char(']')).left(50);
}

bool isBlank(const BillDocument& doc, const QString& field)
{
    return doc.text(field).trimmed().isEmpty();
}

// --- Income and expense ------------------------------------------------------

// A changed line amount: the totals, then XJS := ZJE (the settlement line
// and the open part follow through the framework's hooks).
void followLineAmounts(BillDocument& doc, Interaction& ui)
{
    if (!doc.isOpen() || doc.isApproved() || !doc.recalcAllowed())
        return;
    // XJS is read from the fresh ZJE, so the totals have to come first: lines of 100 and 50 give
    // ZJE 150, then XJS 150. An XJS entered before is replaced.
    bills::computeTotals(doc, &ui);
    doc.setValue(kXJS, doc.value(kZJE));
}

// The kind's code doubles as the table prefix, so SRD uses SRD_ZB, SRD_MX and SRD_JS. What differs
// between income and expense comes in through `k`; nothing here tests the kind.
BillDescriptor makeOtherMoneyBill(const OtherMoneyKind& k)
{
    BillDescriptor d;
    d.kind = k.kind;
    d.caption = k.caption;
    d.headerTable = k.kind + QStringLiteral("_ZB");
    d.lineTable = k.kind + QStringLiteral("_MX");
    d.settlementTable = k.kind + QStringLiteral("_JS");
    d.settlementMode = bills::SettlementLineMode::Own;
    d.settledAmountField = kXJS;
    d.settlementMethodTypes = {0, 1};
    d.partnerField = QStringLiteral("DWBM");
    d.partnerRole = k.partnerRole;
    d.partnerCaption = QStringLiteral("往来单位");
    d.partnerBalanceFields = allPartnerBalances();
    d.money = bills::MoneyModel::Settlement;
    d.requiredHeader = {{QStringLiteral("BMBM"), bills::missingFieldMessage(QStringLiteral("部门"))},
                        {QStringLiteral("JBRBM"), bills::missingFieldMessage(QStringLiteral("经办人"))},
                        {QStringLiteral("JSFSBM"), bills::missingFieldMessage(QStringLiteral("结算方式"))}};
    d.lineKeyField = kKMBM;
    // Returns the caption of what the line lacks, or an empty text when it is complete. Only zero
    // counts as missing; a negative amount passes.
    d.lineMissing = [](const BillDocument& doc, int row) {
        return doc.lines().row(row).decimal(kJE).isZero() ? QStringLiteral("金额") : QString();
    };
    d.noLinesMessage = k.noLinesMessage;
    d.totals = {{kJE, kZJE, k.dueLabel, bills::FooterFormat::Money}};
    d.footerLabelField = kKMBM;
    d.newBillDefaults = [](BillDocument& doc, const LoginState& state) {
        doc.setValue(QStringLiteral("BMBM"), state.operatorDept);
        doc.setValue(QStringLiteral("JBRBM"), state.operatorCode);
        if (!state.defaultSettlement.isEmpty())
            doc.setValue(QStringLiteral("JSFSBM"), state.defaultSettlement);
    };
    const QString due = k.dueLabel, now = k.nowLabel;
    // The difference is signed: ZJE 100 with XJS 120 gives -20 and refuses, while equal amounts
    // pass. The labels are copied into the lambda, which outlives this call.
    d.checks = {bills::documentCheck(
        [due, now](BillDocument& doc) -> QString {
            const RecordRow h = doc.header().row(0);
            if (h.decimal(kZJE) - h.decimal(kXJS) < Decimal())
                return QStringLiteral("[%1]不能大于[%2]！").arg(now, due);
            return {};
        },
        kXJS)};
    // The summary is derived again on each save from the first line's full subject name; a bill
    // without lines keeps the ZY it has.
    d.beforeSave = [](BillDocument& doc) {
        if (doc.lines().rowCount() > 0)
            doc.setValue(QStringLiteral("ZY"), summaryOf(doc, doc.lines().row(0).text(kKMQC).trimmed()));
    };
    d.attachHooks = [](BillDocument& doc, db::Database&, const LoginState&, Interaction& ui) {
        // The hooks keep plain pointers to the document and the interaction, so both must outlive
        // the hooks on the line set.
        BillDocument* pdoc = &doc;
        Interaction* pui = &ui;
        RecordSet& lines = doc.lines();
        refuseLineChangesWhileApproved(doc);
        lines.afterChange({kJE}, [pdoc, pui](RecordSet&, const FieldChange&) { followLineAmounts(*pdoc, *pui); });
        // Deleting a row changes the sum without changing a JE field, so it needs its own hook.
        lines.afterDelete([pdoc, pui](RecordSet&, int) { followLineAmounts(*pdoc, *pui); });
    };
    d.effects = {bills::partnerBalanceEffect(bills::standardBalanceMoves(k.kind))};
    // Receipts, payments and write-offs raise EJS above the XJS the bill was
    // approved with.
    d.unapprovalGuards = {bills::voucherGuard(), bills::settledAmountGuard(QStringLiteral("EJS"), kXJS)};
    settlementPrintSettings(d, k.printTitle, kZJE, true);

    using W = BillHotKey::When;
    // unapprove asks only for an open bill, since the bill it acts on is approved and
    // OpenNotApproved would shut it out.
    d.hotKeys = {{101, W::Always, QStringLiteral("focusNumber")},
                 {102, W::OpenNotApproved, QStringLiteral("focusDate")},
                 {121, W::OpenNotApproved, QStringLiteral("focusPartner")},
                 {151, W::OpenNotApproved, QStringLiteral("focusDepartment")},
                 {161, W::OpenNotApproved, QStringLiteral("focusHandler")},
                 {k.nowHotKey, W::OpenNotApproved, QStringLiteral("focusAmount")},
                 {341, W::OpenNotApproved, QStringLiteral("focusSettlementMethod")},
                 {351, W::OpenNotApproved, QStringLiteral("focusSummary")},
                 {352, W::OpenNotApproved, QStringLiteral("focusRemark")},
                 {361, W::OpenNotApproved, QStringLiteral("focusSubjectColumn")},
                 {401, W::OpenNotApproved, QStringLiteral("pickPartner")},
                 {501, W::OpenNotApproved, QStringLiteral("approve")},
                 {502, W::Open, QStringLiteral("unapprove")},
                 {801, W::OpenNotApproved, QStringLiteral("deleteLine")}};
    return d;
}

// --- The fund transfer --------------------------------------------------------

QString fundTransferRefusal(BillDocument& doc)
{
    // The first failing test decides the message, so the order matters: both accounts are known to
    // be filled before they are compared, and two empty ones are reported as missing, not as
    // equal.
    if (isBlank(doc, QStringLiteral("ZC_KMBM")))
        return bills::missingFieldMessage(QStringLiteral("付款帐户"));
    if (isBlank(doc, QStringLiteral("ZR_KMBM")))
        return bills::missingFieldMessage(QStringLiteral("收款帐户"));
    if (doc.text(QStringLiteral("ZC_KMBM")).trimmed() == doc.text(QStringLiteral("ZR_KMBM")).trimmed())
        return QStringLiteral("[付款帐户]与[收款款帐户]不能相同！");
    const Decimal amount = doc.header().row(0).decimal(kJE);
    // A negative amount passes: the money then goes the other way.
    if (amount.isZero())
        return bills::missingFieldMessage(QStringLiteral("金额"));
    if (isBlank(doc, QStringLiteral("BMBM")))
        return bills::missingFieldMessage(QStringLiteral("部门"));
    if (isBlank(doc, QStringLiteral("JBRBM")))
        return bills::missingFieldMessage(QStringLiteral("经办人"));
    return {};
}

// No requiredHeader is set here: fundTransferRefusal tests the header fields itself, together with
// the comparison of the two accounts.
BillDescriptor makeFundTransfer()
{
    BillDescriptor d;
    d.kind = QStringLiteral("ZZD");
    d.caption = QStringLiteral("转账单");
    d.headerTable = QStringLiteral("ZZD_ZB");
    d.dialogStyle = true;
    d.newBillDefaults = [](BillDocument& doc, const LoginState& state) {
        doc.setValue(QStringLiteral("BMBM"), state.operatorDept);
        doc.setValue(QStringLiteral("JBRBM"), state.operatorCode);
    };
    d.checks = {bills::documentCheck(fundTransferRefusal)};
    d.beforeSave = [](BillDocument& doc) {
        doc.setValue(QStringLiteral("ZY"), summaryOf(doc, doc.text(QStringLiteral("ZC_KMQC")).trimmed() + QStringLiteral("=>")
                                                              + doc.text(QStringLiteral("ZR_KMQC")).trimmed()));
    };
    d.unapprovalGuards = {bills::voucherGuard()};
    settlementPrintSettings(d, QStringLiteral("取现.存款.转帐单"), kJE, false);

    using W = BillHotKey::When;
    d.hotKeys = {{101, W::Always, QStringLiteral("focusNumber")},
                 {102, W::OpenNotApproved, QStringLiteral("focusDate")},
                 {142, W::OpenNotApproved, QStringLiteral("focusPayingAccount")},
                 {143, W::OpenNotApproved, QStringLiteral("focusReceivingAccount")},
                 {151, W::OpenNotApproved, QStringLiteral("focusDepartment")},
                 {161, W::OpenNotApproved, QStringLiteral("focusHandler")},
                 {351, W::OpenNotApproved, QStringLiteral("focusSummary")},
                 {352, W::OpenNotApproved, QStringLiteral("focusRemark")},
                 {501, W::OpenNotApproved, QStringLiteral("approve")},
                 {502, W::Open, QStringLiteral("unapprove")}};
    return d;
}

} // namespace

// Each matching row's code is used as a path, which fits first-level accounts only, as their path
// is their code alone. A deeper match such as 550101, stored under 5501,550101, equals no path and
// adds nothing, so it is not listed a second time beside its parent's branch.
QList<SubjectRow> subjectsOfTypes(db::Database& db, const QStringList& accountTypes)
{
    QList<SubjectRow> out;
    // An empty list would build `in ()`, which standard SQL does not allow.
    if (accountTypes.isEmpty())
        return out;
    const QList<SubjectRow> all = activeSubjects(db);
    QString marks = QStringLiteral("?");
    for (qsizetype i = 1; i < accountTypes.size(); ++i)
        marks += QStringLiteral(",?");
    db::Params params;
    for (const QString& t : accountTypes)
        params << t;
    db::Query q = db.query(
        QStringLiteral("select BM from BM_KM where LX in (%1) and QY_FLAG='T' and coalesce(FL,'')<>'*' order by ID").arg(marks), params);
    while (q.next())
        appendBranch(out, all, q.text(QStringLiteral("BM")).trimmed());
    return out;
}

QList<SubjectRow> accountsOfRoles(db::Database& db, const QStringList& roles)
{
    QList<SubjectRow> out;
    const QList<SubjectRow> all = activeSubjects(db);
    for (const QString& role : roles) {
        const QString code = getAccountCodeByName(db, role).trimmed();
        // Skipped before the search, so a role without an account cannot match a row whose code is
        // blank.
        if (code.isEmpty())
            continue;
        // The role's account may sit below the first level: its path ends
        // with its code.
        for (const SubjectRow& r : all)
            if (r.code == code)
                appendBranch(out, all, r.path);
    }
    return out;
}

// The lookup comes before the first write, so an unknown or inactive code returns false and leaves
// the row as it was. An empty code skips the lookup, and the blank SubjectRow then empties the
// fields.
bool setSubject(db::Database& db, RecordSet& set, int row, const QString& prefix, const QString& code)
{
    const QString trimmed = code.trimmed();
    SubjectRow found;
    if (!trimmed.isEmpty()) {
        db::Query q =
            db.query(QStringLiteral("select ID,BM,MC,QC,CC from BM_KM where BM=? and QY_FLAG='T' and coalesce(FL,'')<>'*'"), {trimmed});
        if (!q.next())
            return false;
        found = subjectRow(q);
    }
    // The path 5501,550101 gives KM1BM 5501, KM2BM 550101 and an empty KM3BM, which clears what a
    // deeper subject left there. A fourth level gets no field of its own.
    const QStringList parts = found.path.split(QLatin1Char(','), Qt::SkipEmptyParts);
    set.setValue(row, prefix + kKMBM, found.code);
    for (int i = 0; i < 3; ++i)
        set.setValue(row, prefix + QStringLiteral("KM%1BM").arg(i + 1), i < parts.size() ? parts[i] : QString());
    set.setValue(row, prefix + kKMQC, found.fullName);
    return true;
}

// The values are matched to OtherMoneyKind by position, with strings side by side, so a field
// added or moved in the struct can shift them without a compile error. Change incomeKind and
// expenseKind together with it.
const OtherMoneyKind& incomeKind()
{
    static const OtherMoneyKind k{QStringLiteral("SRD"),
                                  QStringLiteral("收入单"),
                                  {QStringLiteral("营业收入"), QStringLiteral("其它收益")},
                                  QStringLiteral("收入项目"),
                                  QStringLiteral("应收金额"),
                                  QStringLiteral("本次现收"),
                                  QStringLiteral("KH"),
                                  QStringLiteral("还没有填写收入明细呢！"),
                                  QStringLiteral("其它收入单"),
                                  321};
    return k;
}

const OtherMoneyKind& expenseKind()
{
    static const OtherMoneyKind k{QStringLiteral("ZCD"),
                                  QStringLiteral("支出单"),
                                  {QStringLiteral("期间费用"), QStringLiteral("其它损失")},
                                  QStringLiteral("支出项目"),
                                  QStringLiteral("应付金额"),
                                  QStringLiteral("本次现付"),
                                  QStringLiteral("GHS"),
                                  QStringLiteral("还没有填写费用明细呢！"),
                                  QStringLiteral("费用支出单"),
                                  322};
    return k;
}

// Returns a pointer to a static object that the caller must not delete. The match is exact,
// without trimming, and other kinds, ZZD among them, give null.
const OtherMoneyKind* otherMoneyKind(const QString& kind)
{
    if (kind == QLatin1String("SRD"))
        return &incomeKind();
    if (kind == QLatin1String("ZCD"))
        return &expenseKind();
    return nullptr;
}

// Built on the first call and shared afterwards. It must not be called while static objects are
// still being set up elsewhere, because the field name constants above may not exist yet.
const BillDescriptor& incomeBill()
{
    static const BillDescriptor d = makeOtherMoneyBill(incomeKind());
    return d;
}

const BillDescriptor& expenseBill()
{
    static const BillDescriptor d = makeOtherMoneyBill(expenseKind());
    return d;
}

const BillDescriptor& fundTransferBill()
{
    static const BillDescriptor d = makeFundTransfer();
    return d;
}

QStringList fundTransferRoles()
{
    return {QStringLiteral("现金"), QStringLiteral("银行存款")};
}

} // namespace lc::settlement
