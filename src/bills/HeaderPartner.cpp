/*
 * Puts a supplier or customer on an open bill and tells which customers have overdue receivables.
 * enter() looks the code up, falls back or lets the user pick, runs the descriptor's admission
 * test, and only then lets take() write the header, so a refusal or a cancelled list leaves the
 * header as it was. choose() sends the picker's code down the same path. The header fields and the
 * cached row m_partner change together in take() and emptyPartner(); balances() reads only that
 * cached row, so refresh() must follow the loading of a bill. The overdue functions share one
 * period and plug into enter() through the admission function.
 */
#include "bills/HeaderPartner.h"

#include "bills/BillDocument.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Lookups.h"
#include "core/Rights.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "masterdata/GoodsLookups.h"

namespace lc::bills {

namespace {


// Active partners by code, or (typed) by initials, phone or mobile.
const CodeLookup& headerPartnerLookup()
{
    // Built on the first call and kept for the life of the program; callers get a const reference,
    // so a variation needs its own copy.
    static const CodeLookup l = [] {
        CodeLookup p;
        p.table = QStringLiteral("BM_WLDW");
        p.codeColumns = {QStringLiteral("BM")};
        p.initialsColumns = {QStringLiteral("JP"), QStringLiteral("DH"), QStringLiteral("SJ")};
        p.enabledOnly = true;
        return p;
    }();
    return l;
}

// What fallback() needs to insert a missing default partner. The name is UTF-8 and is decoded as
// such; code and initials are plain ASCII and go through fromLatin1.
struct NewPartner {
    int kind;
    const char* code;
    const char* name;
    const char* initials;
};

// No row, a field the table lacks and a zero balance all give an empty text, so a caller cannot
// tell them apart.
QString balanceText(const RecordSet& p, const QString& field)
{
    if (p.rowCount() == 0 || p.fieldIndex(field) < 0)
        return {};
    const Decimal d = p.row(0).decimal(field);
    return d.isZero() ? QString() : d.toString(2);
}

} // namespace

// The partner set starts closed, and balances() shows empty texts until refresh(), take() or
// emptyPartner() has opened it. The document is kept by reference and must outlive this object.
HeaderPartner::HeaderPartner(const PickerContext& ctx, BillDocument& doc)
    : m_ctx(ctx), m_doc(doc), m_partner(std::make_unique<RecordSet>(&ctx.ui))
{
}

HeaderPartner::~HeaderPartner() = default;

QString HeaderPartner::roleWord() const
{
    return m_doc.descriptor().partnerCaptionText();
}

QString HeaderPartner::notFoundMessage() const
{
    return QStringLiteral("无符合条件的") + roleWord() + QStringLiteral("！");
}

// Reads by exact code without the active-only condition of the lookup, so a loaded bill still
// finds the row of a partner deactivated since.
void HeaderPartner::refresh()
{
    const QString code = m_doc.text(m_doc.descriptor().partnerFieldOrDefault());
    m_partner->open(m_ctx.db, QStringLiteral("select * from BM_WLDW where BM=?"), {code});
}

// Opens the default partner of the kind in `into`, creating it first where there is none. Database
// errors are not handled here; they reach the catch in enter().
bool HeaderPartner::fallback(RecordSet& into)
{
    using Fallback = BillDescriptor::PartnerFallback;
    const Fallback f = m_doc.descriptor().partnerFallback;
    if (f == Fallback::None)
        return false;
    const NewPartner made = f == Fallback::DefaultSupplier ? NewPartner{1, "10001", "我的供货商", "WDGHS"}
                                                           : NewPartner{4, "40001", "零散客户", "LSKH"};
    // The lowest code of the wanted DWLX wins, so repeated fallbacks settle on the same partner as
    // long as no lower code is added.
    QString code = m_ctx.db
                       .scalar(QStringLiteral("select BM from BM_WLDW where DWLX=? order by BM")
                                   + m_ctx.db.dialect().limit(1),
                               {made.kind})
                       .toString();
    // Reached only when no partner has this DWLX. QY_FLAG is set to T because the lookup in
    // enter() finds active partners only; without it the new code could not be typed later.
    if (code.isEmpty()) {
        code = QString::fromLatin1(made.code);
        m_ctx.db.insertRow(QStringLiteral("BM_WLDW"), {{QStringLiteral("BM"), code},
                                                       {QStringLiteral("MC"), QString::fromUtf8(made.name)},
                                                       {QStringLiteral("JP"), QString::fromLatin1(made.initials)},
                                                       {QStringLiteral("DWLX"), made.kind},
                                                       {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    }
    // Read back with all columns, since take() and the admission test also need fields the insert
    // did not set, such as LLBM, LLR and XYTS.
    into.open(m_ctx.db, QStringLiteral("select * from BM_WLDW where BM=?"), {code});
    return into.rowCount() > 0;
}

// The result tells the window what happened to the header: only Taken and NotFound come with
// changed partner fields.
PartnerOutcome HeaderPartner::enter(const QString& text, PartnerEntry how)
{
    const QString t = text.trimmed();
    // An approved bill keeps its partner, so the entry ends before any lookup, message or fallback
    // insert.
    if (t.isEmpty() || !m_doc.isOpen() || m_doc.isApproved())
        return PartnerOutcome::Nothing;
    RecordSet matches(&m_ctx.ui);
    try {
        openLookupMatches(m_ctx.db, matches, headerPartnerLookup(), t,
                          how == PartnerEntry::Typed ? LookupBy::Typed : LookupBy::Code);
        if (matches.rowCount() == 0) {
            // A typed miss clears the old partner, so the bill cannot go on under a partner other
            // than the one the user meant. A programmatic miss shows no message and tries the
            // fallback instead.
            if (how == PartnerEntry::Typed) {
                m_ctx.ui.message(kPromptCaption, notFoundMessage(), MsgIcon::Warning);
                emptyPartner();
                return PartnerOutcome::NotFound;
            }
            if (!fallback(matches))
                return PartnerOutcome::Nothing;
        }
    } catch (const db::DbError&) {
        return PartnerOutcome::Nothing; // an error here ends the entry; the header keeps its partner
    }
    // pickPartnerFromMatches returns true when the user cancels, the reverse of choosePartner in
    // choose().
    if (matches.rowCount() > 1 && pickPartnerFromMatches(m_ctx, matches))
        return PartnerOutcome::Cancelled;
    // The match list works on the same set and may leave it without rows; row 0 must exist before
    // the steps below read it.
    if (matches.rowCount() == 0)
        return PartnerOutcome::Cancelled;
    matches.setCurrentRow(0);
    // Runs before take(), so a refusal needs no undo. A kind without an admission function admits
    // every partner.
    if (m_doc.descriptor().partnerAdmission && !m_doc.descriptor().partnerAdmission(m_ctx, matches))
        return PartnerOutcome::Refused;
    take(matches);
    return PartnerOutcome::Taken;
}

PartnerOutcome HeaderPartner::choose()
{
    if (!m_doc.isOpen() || m_doc.isApproved())
        return PartnerOutcome::Nothing;
    QString code, name;
    // Here true means chosen. The code then passes through enter(), so a picked partner meets the
    // same admission test as a typed one.
    if (!choosePartner(m_ctx, code, name, m_doc.descriptor().partnerRole))
        return PartnerOutcome::Cancelled;
    return enter(code, PartnerEntry::Programmatic);
}

// Copies row 0 to the header and refreshes the cached row; the caller guarantees that the row
// exists. Department and handler fall back separately, so a partner with an LLBM but no LLR gets
// its own department and the operator as handler.
void HeaderPartner::take(const RecordSet& row)
{
    const BillDescriptor& d = m_doc.descriptor();
    RecordSet& h = m_doc.header();
    // Kinds differ in their header columns; a field the header lacks is skipped, which lets one
    // routine serve them all.
    auto set = [&h](const QString& field, const QVariant& v) {
        if (h.fieldIndex(field) >= 0)
            h.setValue(0, field, v);
    };
    const RecordRow p = row.row(0);
    // A code of blanks only counts as missing, hence the trim in the test; a code that is present
    // is stored untrimmed.
    const QString dept = p.text(QStringLiteral("LLBM")).trimmed().isEmpty() ? m_ctx.state.operatorDept
                                                                            : p.text(QStringLiteral("LLBM"));
    const QString handler = p.text(QStringLiteral("LLR")).trimmed().isEmpty() ? m_ctx.state.operatorCode
                                                                              : p.text(QStringLiteral("LLR"));
    set(d.partnerFieldOrDefault(), p.text(QStringLiteral("BM")));
    set(QStringLiteral("DWMC"), p.text(QStringLiteral("MC")));
    set(QStringLiteral("BMBM"), dept);
    set(QStringLiteral("BMMC"), getNameByCode(m_ctx.db, QStringLiteral("BM_BM"), dept));
    set(QStringLiteral("JBRBM"), handler);
    // An operator without a name in BM_YG still gets the login name. Another handler who is not
    // found keeps an empty name, because the operator's name would be wrong beside that code.
    QString handlerName = getNameByCode(m_ctx.db, QStringLiteral("BM_YG"), handler);
    if (handlerName.isEmpty() && handler == m_ctx.state.operatorCode)
        handlerName = m_ctx.state.operatorName;
    set(QStringLiteral("JBRMC"), handlerName);
    // With partnerTermFromCreditDays a partner with XYTS 45 gives 45, and one with XYTS 0 gives 0;
    // without it the term is 30 for every partner.
    if (!d.partnerTermField.isEmpty())
        set(d.partnerTermField, d.partnerTermFromCreditDays ? QVariant(p.integer(QStringLiteral("XYTS"))) : QVariant(30));
    // Read into the object's own set, because `row` belongs to the caller and in enter() ends with
    // that call.
    m_partner->open(m_ctx.db, QStringLiteral("select * from BM_WLDW where BM=?"), {p.text(QStringLiteral("BM"))});
}

// The counterpart of take() for a typed miss: it writes the same fields, so nothing of the
// previous partner stays in the header.
void HeaderPartner::emptyPartner()
{
    const BillDescriptor& d = m_doc.descriptor();
    RecordSet& h = m_doc.header();
    auto set = [&h](const QString& field, const QVariant& v) {
        if (h.fieldIndex(field) >= 0)
            h.setValue(0, field, v);
    };
    set(d.partnerFieldOrDefault(), QString());
    set(QStringLiteral("DWMC"), QString());
    set(QStringLiteral("BMBM"), m_ctx.state.operatorDept);
    set(QStringLiteral("BMMC"), getNameByCode(m_ctx.db, QStringLiteral("BM_BM"), m_ctx.state.operatorDept));
    set(QStringLiteral("JBRBM"), m_ctx.state.operatorCode);
    set(QStringLiteral("JBRMC"), m_ctx.state.operatorName);
    // Credit days belong to a partner, so without one they are 0; the fixed term does not depend
    // on the partner and stays 30.
    if (!d.partnerTermField.isEmpty())
        set(d.partnerTermField, d.partnerTermFromCreditDays ? 0 : 30);
    // The cached row must go together with the header fields, or balances() would still show the
    // previous partner's amounts.
    m_partner->open(m_ctx.db, QStringLiteral("select * from BM_WLDW where BM=?"), {QString()});
}

QString partnerBalanceCaption(const QString& field)
{
    if (field == QLatin1String("YUSYE"))
        return QStringLiteral("预收余额");
    if (field == QLatin1String("YUFYE"))
        return QStringLiteral("预付余额");
    if (field == QLatin1String("YINSYE"))
        return QStringLiteral("应收余额");
    if (field == QLatin1String("YINFYE"))
        return QStringLiteral("应付余额");
    // A field without a caption here is shown under its own name rather than with an empty label.
    return field;
}

// Hidden balances stay in the list with an empty text, so the number and order of the boxes depend
// on the descriptor alone.
PartnerBalances HeaderPartner::balances() const
{
    const BillDescriptor& d = m_doc.descriptor();
    const bool hidden = !m_partner->isOpen() || (d.partnerBalancesNeedCostRight && m_ctx.state.hideCost);
    PartnerBalances list;
    for (const QString& field : d.partnerBalanceFieldsOrDefault())
        list.append({field, partnerBalanceCaption(field), hidden ? QString() : balanceText(*m_partner, field)});
    return list;
}

// --- the overdue check ---------------------------------------------------------------------

QDate openItemsStart(db::Database& db, int year)
{
    // The table test comes first and short-circuits, so a database without QCWLD_ZB is not queried
    // for it. The date range is half open: for 2024 it takes RQ from 2024-01-01 00:00 up to, but
    // not including, 2025-01-01 00:00, whatever the time of day.
    const bool opening = db.tableExists(QStringLiteral("QCWLD_ZB"))
                         && db.scalar(QStringLiteral("select count(*) from QCWLD_ZB where SH=? and RQ>=? and RQ<?"),
                                      {QStringLiteral("T"), QDateTime(QDate(year, 1, 1), QTime(0, 0)),
                                       QDateTime(QDate(year + 1, 1, 1), QTime(0, 0))})
                                  .toInt()
                                > 0;
    return opening ? QDate(year, 1, 1) : QDate(1899, 1, 1);
}

QDateTime overdueBefore(const QDate& today)
{
    return QDateTime(today, QTime(0, 0));
}

OverduePeriod overduePeriod(db::Database& db, const QDate& today)
{
    // On 15 May dueBefore is 16 May 00:00, so an item due on 15 May at 18:00 counts and one due on
    // 16 May at 00:00 does not.
    return {QDateTime(openItemsStart(db, today.year()), QTime(0, 0)), QDateTime(today.addDays(1), QTime(0, 0))};
}

int overdueItemCount(db::Database& db, const QString& partner, const QDate& today)
{
    const OverduePeriod period = overduePeriod(db, today);
    // Approval and bill date stand in the opening bill's header, while partner, kind of money, due
    // date and open amount stand in its lines, hence the join. Each line counts as one item.
    int n = db.scalar(QStringLiteral("select count(*) from QCWLD_MX M join QCWLD_ZB Z on Z.ID=M.ID "
                                     "where Z.SH=? and M.DWBM=? and M.KXLX=? and Z.RQ>=? and M.JSQZ<? and M.WJS>?"),
                      {QStringLiteral("T"), partner, QStringLiteral("应收账款"), period.from, period.dueBefore, 0})
                .toInt();
    // Sales bills carry due date and open amount in the header, so each bill counts once. A
    // database without XSD_ZB adds nothing.
    if (db.tableExists(QStringLiteral("XSD_ZB")))
        n += db.scalar(QStringLiteral("select count(*) from XSD_ZB where SH=? and DWBM=? and RQ>=? and SKQZ<? and WJS>?"),
                       {QStringLiteral("T"), partner, period.from, period.dueBefore, 0})
                 .toInt();
    return n;
}

// One slot for the whole program, returned by reference so that it can be assigned. While it is
// empty, the admission check uses plain messages.
OverdueListWindow& overdueListWindow()
{
    static OverdueListWindow window;
    return window;
}

std::function<bool(const PickerContext&, const RecordSet& partner)> overdueCustomerAdmission()
{
    return [](const PickerContext& ctx, const RecordSet& partner) {
        if (partner.rowCount() == 0 || partner.row(0).integer(QStringLiteral("DWLX")) >= 4)
            return true;
        const QString code = partner.row(0).text(QStringLiteral("BM"));
        const QString name = partner.row(0).text(QStringLiteral("MC"));
        try {
            // Sales are compared with zero only; the amount owed plays no part, so one overdue
            // item is enough to stop here.
            if (overdueItemCount(ctx.db, code, ctx.state.serverToday) == 0)
                return true;
        } catch (const db::DbError& e) {
            // When the items cannot be counted the partner is refused, since the check has given
            // no answer.
            ctx.ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
            return false;
        }
        // checkOtherRight returns true when the right is missing, hence the negation.
        const bool mayContinue = !checkOtherRight(ctx.state, QStringLiteral("CQWFKKHXS"), nullptr);
        bool goOn = false;
        if (overdueListWindow()) {
            goOn = overdueListWindow()(ctx, code, name, mayContinue);
        } else {
            const QString text = name + QStringLiteral("有超期未付款的单据！");
            // Only a user who holds the right is asked; for others goOn stays false after the
            // message and the partner is refused.
            if (mayContinue)
                goOn = ctx.ui.ask(kPromptCaption, text + QStringLiteral("继续销售吗？"), false, MsgIcon::Warning);
            else
                ctx.ui.message(kPromptCaption, text, MsgIcon::Warning);
        }
        return goOn && mayContinue; // the right is checked here, whatever the window offered
    };
}

// Employees who are no longer active are left out, so a handler stored on an older bill may be
// absent from this list.
QList<ListRow> departmentHandlers(db::Database& db, const QString& department)
{
    QList<ListRow> rows;
    db::Query q = db.query(QStringLiteral("select BM,MC from BM_YG where QY_FLAG=? and SSBM=? order by BM"),
                           {QStringLiteral("T"), department});
    while (q.next()) {
        ListRow r;
        r.code = q.text(QStringLiteral("BM"));
        // Both names hold the bare name; the code is not worked into the display text.
        r.name = r.plainName = q.text(QStringLiteral("MC"));
        rows.append(r);
    }
    return rows;
}

} // namespace lc::bills
