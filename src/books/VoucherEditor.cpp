/*
 * Keeps one voucher in memory and moves it through the states none, new, unaudited and audited.
 * Opening a number either loads the stored voucher or starts a new one, the setters change it and
 * mark it modified, and saving validates the whole voucher before writing it. Each write tests the
 * closed period twice: first from the login state, then again inside the transaction that does the
 * work. The state, the stored date and the modified flag change only after the commit, so a failed
 * write leaves the voucher open as it was edited. The right checks return true when they refuse.
 */
#include "books/VoucherEditor.h"
#include "core/db/DbError.h"

#include "books/ClosedPeriod.h"
#include "books/VoucherTemplates.h"

#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Rights.h"
#include "core/Rounding.h"
#include "core/db/Transaction.h"
#include "engines/BillNumbers.h"

namespace lc::books {

const QString VoucherEditor::kind = QStringLiteral("JZPZ");
const QString VoucherEditor::manualSource = QStringLiteral("SG");

namespace {

const QString caption = QStringLiteral("提示：");
const QString headerTable = QStringLiteral("JZPZ_ZB");

// An amount never entered counts the same as an entered zero, so a line holding 0 on one side and
// nothing on the other has no amount.
bool isZero(const std::optional<Decimal>& d)
{
    return !d || d->isZero();
}

QString amountLabel(VoucherEditor::Side side)
{
    return side == VoucherEditor::Side::Debit ? QStringLiteral("借方金额") : QStringLiteral("贷方金额");
}

// Leaves a write's transaction (rolled back) when the set's period refuses
// it: the refusal is shown once the transaction has ended.
struct ClosedInSet {};

// A DbError carries its own text, including the refusals thrown by the write steps below, and that
// text is shown unchanged; other exceptions go through the general failure text.
QString failure(const std::exception& e)
{
    if (auto* d = dynamic_cast<const db::DbError*>(&e))
        return d->message();
    return db::failureText(e);
}

} // namespace

VoucherEditor::VoucherEditor(db::Database& db, LoginState& state, Interaction& ui)
    : m_db(db), m_login(state), m_ui(ui), m_accounts(db)
{
}

// Closes the current voucher first and without asking, so a caller that must not lose edits calls
// confirmDiscard() beforehand. A refusal therefore leaves nothing open. A number not found in the
// store is no error: it starts a new voucher under that number, given the right to add.
bool VoucherEditor::open(const QString& number, const QDate& newDate)
{
    close();
    const QString id = number.trimmed();
    if (id.isEmpty())
        return false;
    if (checkBillRight(m_login, kind, BillAction::See, &m_ui))
        return false;
    std::optional<Voucher> stored = VoucherStore(m_db).load(id);
    if (stored) {
        // Another operator's voucher needs a further right on top of the right to see vouchers.
        if (stored->maker != m_login.operatorName
            && checkOtherRight(m_login, m_db, QStringLiteral("SEE_ALL_DJ"), &m_ui))
            return false;
        m_voucher = *stored;
        m_storedDate = stored->date;
        m_state = stored->audited ? State::Audited : State::Unaudited;
        return true;
    }
    if (checkBillRight(m_login, kind, BillAction::Add, &m_ui))
        return false;
    // m_storedDate stays empty from close(), since nothing is stored yet, and the defaults set
    // here don't count as a modification.
    m_voucher = Voucher{};
    m_voucher.id = id;
    m_voucher.date = newDate;
    m_voucher.word = QStringLiteral("记帐");
    m_voucher.attachments = 1;
    m_voucher.maker = m_login.operatorName;
    m_voucher.source = manualSource;
    m_voucher.audited = false;
    m_state = State::New;
    return true;
}

// The remembered summary is not reset, so the first line of the next voucher still starts with the
// last one used.
void VoucherEditor::close()
{
    m_state = State::None;
    m_voucher = Voucher{};
    m_storedDate = {};
    m_modified = false;
}

QString VoucherEditor::nextNumber()
{
    return getNextBillNo(m_db, m_login, kind, headerTable, &m_ui);
}

QString VoucherEditor::adjacentNumber(bool next)
{
    return getAdjacentBillNo(m_db, m_login, kind, headerTable, m_voucher.id,
                             next ? BillDirection::Next : BillDirection::Prior, &m_ui);
}

// Setting the value already held succeeds without marking the voucher modified, which keeps
// confirmDiscard() from asking about nothing. The word and the attachment count work the same way.
bool VoucherEditor::setDate(const QDate& date)
{
    if (!isEditable() || !date.isValid())
        return false;
    if (m_voucher.date != date) {
        m_voucher.date = date;
        changed();
    }
    return true;
}

bool VoucherEditor::setWord(const QString& word)
{
    if (!isEditable())
        return false;
    if (m_voucher.word != word) {
        m_voucher.word = word;
        changed();
    }
    return true;
}

bool VoucherEditor::setAttachments(int count)
{
    if (!isEditable() || count < 0)
        return false;
    if (m_voucher.attachments != count) {
        m_voucher.attachments = count;
        changed();
    }
    return true;
}

// The early test, made before any question or transaction. It shows the refusal itself, so callers
// just return; writeInOpenPeriod() repeats the test for the set.
bool VoucherEditor::periodRefuses(const QDate& date, const QString& action)
{
    const QString refusal = ClosedPeriod(m_login).refusal(date, action);
    if (refusal.isEmpty())
        return false;
    m_ui.message(caption, refusal, MsgIcon::Warning);
    return true;
}

// Runs work in a transaction once no date in the list is refused; the first refusal ends it. work
// reports failure by throwing, because a normal return commits. Messages are shown in the catch
// blocks, when the transaction object is already gone, so no transaction stays open while the user
// reads.
bool VoucherEditor::writeInOpenPeriod(std::initializer_list<QDate> dates, const QString& periodAction,
                                      const QString& failed, const std::function<void()>& work)
{
    QString refusal;
    try {
        db::Transaction tr(m_db);
        // Built inside the transaction, so the period test and the write belong to the same unit
        // of work.
        const ClosedPeriod set = ClosedPeriod::ofSet(m_db, &m_login);
        for (const QDate& d : dates)
            if (refusal = set.refusal(d, periodAction); !refusal.isEmpty())
                throw ClosedInSet();
        work();
        tr.commit();
    } catch (const ClosedInSet&) {
        m_ui.message(caption, refusal, MsgIcon::Warning);
        return false;
    } catch (const std::exception& e) {
        m_ui.message(caption, failed + failure(e), MsgIcon::Warning);
        return false;
    }
    return true;
}

bool VoucherEditor::editableRow(int row) const
{
    return isEditable() && row >= 0 && row < m_voucher.lines.size();
}

VoucherLine VoucherEditor::newLine() const
{
    VoucherLine l;
    l.summary = m_rememberedSummary;
    return l;
}

int VoucherEditor::appendLine()
{
    return insertLine(int(m_voucher.lines.size()));
}

// row may equal the line count, which appends. Returns the index of the new line, or -1 when
// nothing was inserted.
int VoucherEditor::insertLine(int row)
{
    if (!isEditable() || row < 0 || row > m_voucher.lines.size())
        return -1;
    m_voucher.lines.insert(row, newLine());
    changed();
    return row;
}

bool VoucherEditor::removeLine(int row)
{
    if (!editableRow(row))
        return false;
    m_voucher.lines.removeAt(row);
    changed();
    return true;
}

bool VoucherEditor::setSummary(int row, const QString& summary)
{
    if (!editableRow(row))
        return false;
    m_voucher.lines[row].summary = summary;
    // Later new lines start with this summary.
    m_rememberedSummary = summary;
    changed();
    return true;
}

// The account is placed on a scratch line first, so a failed lookup leaves the row untouched. Only
// the account and auxiliary fields are copied back; the row's summary and amounts survive a change
// of account.
bool VoucherEditor::setAccount(int row, const QString& account, const AuxItem& item)
{
    if (!editableRow(row))
        return false;
    VoucherLine filled;
    try {
        m_accounts.place(filled, account.trimmed(), item);
    } catch (const db::DbError& e) {
        m_ui.message(caption, e.message(), MsgIcon::Warning);
        return false;
    }
    VoucherLine& l = m_voucher.lines[row];
    l.km1 = filled.km1;
    l.km2 = filled.km2;
    l.km3 = filled.km3;
    l.account = filled.account;
    l.fullName = filled.fullName;
    l.partner = filled.partner;
    l.warehouse = filled.warehouse;
    l.department = filled.department;
    l.employee = filled.employee;
    changed();
    return true;
}

// Rounds to two decimals before testing the range, so the value tested is the value stored. An
// empty amount clears the side. The opposite side is left alone; a line with both sides filled is
// refused later by check().
bool VoucherEditor::setAmount(int row, Side side, const std::optional<Decimal>& amount)
{
    if (!editableRow(row))
        return false;
    std::optional<Decimal> a;
    if (amount) {
        a = amount->rounded(2);
        // An amount the line's column cannot hold is refused here, whoever
        // sets it, before a save meets it.
        if (exceedsRange(*a)) {
            m_ui.message(caption, outOfRangeMessage(amountLabel(side), *a), MsgIcon::Warning);
            return false;
        }
    }
    (side == Side::Debit ? m_voucher.lines[row].debit : m_voucher.lines[row].credit) = a;
    changed();
    return true;
}

// Accounts and amounts come from the given lines, while the summary is replaced and the auxiliary
// codes are emptied, to be chosen anew for this voucher. The list passed in must not be the
// voucher's own, which is cleared before the copy.
bool VoucherEditor::replaceLines(const QList<VoucherLine>& lines, const QString& summary)
{
    if (!isEditable())
        return false;
    m_voucher.lines.clear();
    for (VoucherLine l : lines) {
        l.summary = summary;
        l.partner.clear();
        l.warehouse.clear();
        l.department.clear();
        l.employee.clear();
        m_voucher.lines << l;
    }
    m_rememberedSummary = summary;
    changed();
    return true;
}

// Matches the exact code, or the typed text anywhere in JP regardless of case: "ab" searches for
// "%AB%". Reading stops at two names, enough to tell a unique match from an ambiguous one.
QStringList VoucherEditor::summaryMatches(db::Database& db, const QString& typed)
{
    QStringList names;
    db::Query q = db.query(QStringLiteral("select MC from BM_ZY where BM=? or upper(JP) like ?"),
                           {typed, QString(u'%' + typed.toUpper() + u'%')});
    while (q.next() && names.size() < 2)
        names << q.value(0).toString();
    return names;
}

// Only a unique match replaces the text. With no match or several, what was typed stands as a free
// summary.
QString VoucherEditor::resolveSummary(const QString& typed)
{
    const QStringList names = summaryMatches(m_db, typed);
    return names.size() == 1 ? names.first() : typed;
}

QString VoucherEditor::auxCode(int row, const QString& auxKind) const
{
    if (row < 0 || row >= m_voucher.lines.size())
        return {};
    const VoucherLine& l = m_voucher.lines[row];
    switch (AccountLines::auxItemKind(auxKind)) {
    case AuxItem::Kind::Partner: return l.partner;
    case AuxItem::Kind::Warehouse: return l.warehouse;
    case AuxItem::Kind::Department: return l.department;
    case AuxItem::Kind::Employee: return l.employee;
    case AuxItem::Kind::None: break;
    }
    return {};
}

bool VoucherEditor::confirmDiscard()
{
    if (!isEditable() || !m_modified)
        return true;
    return m_ui.ask(caption, QStringLiteral("数据还没有保存，您确信要放弃修改吗？"), false);
}

// The user gets one question: about losing edits if there are any, otherwise about using the
// template. The template's summary is remembered even if the user declines or the template has no
// lines.
bool VoucherEditor::applyTemplate(const QString& code)
{
    if (!isEditable())
        return false;
    const std::optional<VoucherTemplate> t = VoucherTemplates(m_db).load(code);
    if (!t)
        return false;
    m_rememberedSummary = t->summary;
    if (t->lines.isEmpty())
        return false;
    const bool agreed = m_modified ? confirmDiscard()
                                   : m_ui.ask(caption, QStringLiteral("您确信要使用[%1]模板吗?").arg(t->name), true);
    return agreed && replaceLines(t->lines, t->summary);
}

Decimal VoucherEditor::total(Side side) const
{
    Decimal t;
    for (const VoucherLine& l : m_voucher.lines)
        if (const auto& a = side == Side::Debit ? l.debit : l.credit)
            t += *a;
    return t;
}

// Not a pure test: it drops empty lines and renumbers the rest, so a reported row is an index into
// the list after those removals. The first faulty line ends the run; the voucher's balance is
// tested only when every line passes.
VoucherEditor::Problem VoucherEditor::check()
{
    if (!isEditable())
        return {QStringLiteral("该记帐凭证已审核通过，不能修改！"), -1, Field::None};
    if (m_voucher.word.trimmed().isEmpty())
        return {QStringLiteral("还没有填写[凭证字]呢！"), -1, Field::Word};
    QList<VoucherLine>& lines = m_voucher.lines;
    for (int i = 0; i < lines.size();) {
        VoucherLine& l = lines[i];
        const bool noAccount = l.account.trimmed().isEmpty();
        const bool noDebit = isZero(l.debit), noCredit = isZero(l.credit);
        if (noAccount && noDebit && noCredit) {
            // An empty line (at most the summary every new line starts with).
            lines.removeAt(i);
            changed();
            // i stays put, because the next line has just moved into this index.
            continue;
        }
        // Every test runs; the last one that fails is reported.
        Problem p{{}, i, Field::None};
        if (noAccount)
            p = {QStringLiteral("当前行的[科目编码]还没有填写呢！"), i, Field::Account};
        if (noDebit && noCredit)
            p = {QStringLiteral("当前行的借方或贷方金额还没有填写呢！"), i, Field::Amount};
        else if (!noDebit && !noCredit)
            p = {QStringLiteral("当前行的借方和贷方金额同时不为零是错误的！"), i, Field::Amount};
        for (const Side side : {Side::Debit, Side::Credit}) {
            const std::optional<Decimal>& a = side == Side::Debit ? l.debit : l.credit;
            if (a && exceedsRange(a->rounded(2)))
                p = {outOfRangeMessage(amountLabel(side), a->rounded(2)), i, Field::Amount};
        }
        if (l.summary.trimmed().isEmpty())
            p = {QStringLiteral("当前行[摘要]还没有填写呢！"), i, Field::Summary};
        if (!p.ok())
            return p;
        // Numbers follow the kept lines without gaps: if the second of three lines was empty, the
        // other two get 1 and 2.
        l.xh = i + 1;
        ++i;
    }
    // A difference of 0.01 is refused, one of 0.004 passes.
    if ((debitTotal() - creditTotal()).abs() >= Decimal::fromString(u"0.01"))
        return {QStringLiteral("借方和贷方金额合计不相等！"), -1, Field::Amount};
    if (lines.isEmpty())
        return {QStringLiteral("还没有填写记帐凭证明细呢！"), -1, Field::None};
    return {};
}

// silent suppresses only the success message; faults and refusals are still shown.
bool VoucherEditor::save(bool silent)
{
    if (!isEditable())
        return false;
    const Problem p = check();
    if (!p.ok()) {
        m_ui.message(caption, p.message, MsgIcon::Warning);
        return false;
    }
    const bool isNew = m_state == State::New;
    const QString action = QStringLiteral("保存");
    // Changing the date touches two periods, so both must be open: a voucher stored on 31 January
    // and moved to 1 February is refused if January is closed.
    if ((!isNew && periodRefuses(m_storedDate, action)) || periodRefuses(m_voucher.date, action))
        return false;
    const bool written = writeInOpenPeriod({isNew ? QDate() : m_storedDate, m_voucher.date}, action,
                                           QStringLiteral("保存失败！原因："), [&] {
        // SH is read again inside the transaction, since another station may have taken the number
        // or audited the voucher after it was opened here.
        const QVariant stored = m_db.scalar(QStringLiteral("select SH from JZPZ_ZB where ID=?"), {m_voucher.id});
        if (isNew && stored.isValid() && !stored.isNull())
            throw db::DbError(QStringLiteral("凭证编号[%1]已经存在！").arg(m_voucher.id));
        if (stored.toString() == QStringLiteral("T"))
            throw db::DbError(QStringLiteral("该记帐凭证已审核通过，不能修改！"));
        VoucherStore(m_db).write(m_voucher);
        // The serial is recorded in the same transaction as the voucher, so a failed save doesn't
        // use up the number.
        if (isNew)
            saveBillSerial(m_db, m_login, kind, m_voucher.id);
    });
    if (!written)
        return false;
    m_state = State::Unaudited;
    m_storedDate = m_voucher.date;
    m_modified = false;
    if (!silent)
        m_ui.message(caption, QStringLiteral("保存成功！"));
    return true;
}

// Puts the difference on the lighter side of the first line without amounts, or of a new line.
// With debits of 100 and credits of 60, d is 40 and becomes a credit; with the totals swapped, d
// is -40 and becomes a debit of 40. Returns the row filled, or -1 when there was nothing to do.
int VoucherEditor::balance()
{
    if (!isEditable())
        return -1;
    const Decimal d = debitTotal() - creditTotal();
    if (d.isZero())
        return -1;
    int row = -1;
    for (int i = 0; i < m_voucher.lines.size() && row < 0; ++i)
        if (isZero(m_voucher.lines[i].debit) && isZero(m_voucher.lines[i].credit))
            row = i;
    if (row < 0)
        row = appendLine();
    // Taken only after appendLine(), because inserting can move the list's elements and invalidate
    // an earlier reference.
    VoucherLine& l = m_voucher.lines[row];
    if (d.signum() > 0)
        l.credit = d;
    else
        l.debit = -d;
    changed();
    return row;
}

// Shared by audit() and unaudit(), which check the state and rights first. SHR receives the
// current operator in both directions.
bool VoucherEditor::markAudited(bool audited)
{
    const QString action = audited ? QStringLiteral("审核通过") : QStringLiteral("取消审核");
    const QString periodAction = audited ? QStringLiteral("审核") : action;
    if (periodRefuses(m_storedDate, periodAction))
        return false;
    const bool written = writeInOpenPeriod({m_storedDate}, periodAction, action + QStringLiteral("失败！原因："), [&] {
        // The update names the expected old SH, so it hits one row only if the voucher still
        // exists and no other station has switched it already. Any other count throws and rolls
        // back.
        const int hit = m_db.exec(QStringLiteral("update JZPZ_ZB set SH=?, SHR=? where ID=? and SH=?"),
                                  {audited ? QStringLiteral("T") : QStringLiteral("F"), m_login.operatorName,
                                   m_voucher.id, audited ? QStringLiteral("F") : QStringLiteral("T")});
        if (hit != 1)
            throw db::DbError(QStringLiteral("该记帐凭证已被删除或已被其他站点%1！").arg(action));
    });
    if (!written)
        return false;
    m_voucher.audited = audited;
    m_voucher.auditor = m_login.operatorName;
    m_state = audited ? State::Audited : State::Unaudited;
    m_ui.message(caption, action + QStringLiteral("成功！"));
    return true;
}

// Saves first, so what gets audited is what is on screen, and a new voucher has a stored row and
// date for markAudited(). If the right to audit is then refused, the voucher stays saved and
// unaudited.
bool VoucherEditor::audit()
{
    if (!isEditable() || !save(true))
        return false;
    if (checkBillRight(m_login, kind, BillAction::OK, &m_ui))
        return false;
    return markAudited(true);
}

bool VoucherEditor::unaudit()
{
    if (m_state != State::Audited)
        return false;
    // Vouchers with any other source were not entered by hand and can't be reopened from here.
    if (m_voucher.source != manualSource) {
        m_ui.message(caption, QStringLiteral("该凭证是机制凭证,不能在此取消审核！"), MsgIcon::Warning);
        return false;
    }
    if (checkBillRight(m_login, kind, BillAction::NotOK, &m_ui))
        return false;
    return markAudited(false);
}

// Rights, state and period are tested before the user is asked, so the question appears only when
// deletion can go ahead.
bool VoucherEditor::remove()
{
    if (!isOpen())
        return false;
    if (checkBillRight(m_login, kind, BillAction::Delete, &m_ui))
        return false;
    if (m_state == State::Audited) {
        m_ui.message(caption, QStringLiteral("该记帐凭证已审核通过，不能删除！"), MsgIcon::Warning);
        return false;
    }
    if (m_state != State::New && periodRefuses(m_storedDate, QStringLiteral("删除")))
        return false;
    if (!m_ui.ask(caption, QStringLiteral("您确信要删除该记帐凭证吗?"), false))
        return false;
    const bool written = writeInOpenPeriod({m_state == State::New ? QDate() : m_storedDate}, QStringLiteral("删除"),
                                           QStringLiteral("删除失败！原因："), [&] {
        // The state in memory may be stale by now, so the stored flag decides. Lines and header go
        // in one transaction, and neither is deleted without the other.
        if (m_db.scalar(QStringLiteral("select SH from JZPZ_ZB where ID=?"), {m_voucher.id}).toString()
            == QStringLiteral("T"))
            throw db::DbError(QStringLiteral("该记帐凭证已审核通过，不能删除！"));
        m_db.exec(QStringLiteral("delete from JZPZ_MX where ID=?"), {m_voucher.id});
        m_db.exec(QStringLiteral("delete from JZPZ_ZB where ID=?"), {m_voucher.id});
    });
    if (!written)
        return false;
    // Runs only after the commit; a failed deletion keeps the voucher open.
    close();
    m_ui.message(caption, QStringLiteral("删除成功！"));
    return true;
}

} // namespace lc::books
