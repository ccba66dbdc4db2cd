/*
 * Closes the session's month by turning the audited movements of the profit-and-loss accounts into
 * vouchers, and steps back one month by deleting them again. run() takes the period row first,
 * counts the unaudited vouchers, lets compose() build the new ones in memory, then writes them and
 * moves the stored period before it commits. cancel() takes the same row and finds what to delete
 * by source mark and period key. Both work on the session's year and month, which change only
 * after the commit, so a throw before it leaves them as they were.
 */
#include "books/CarryForward.h"

#include "books/AccountLines.h"
#include "books/ClosedPeriod.h"
#include "core/LoginState.h"
#include "core/db/Transaction.h"

#include <QDateTime>

namespace lc::books {

namespace {

// Written to DJLX of the vouchers made here. compose() leaves vouchers with this mark out of its
// sums and cancel() deletes by it, so the three uses must agree.
const QString closingSource = QStringLiteral("JZ");
// The period another station moved since the session read it.
const QString periodMovedText = QStringLiteral("会计期间已被其他站点改变，请重新登录后再试！");

// Midnight at the start of the day. The queries take RQ from the first day's midnight up to, but
// not including, the midnight after the last day, so a voucher stamped with a time on the last day
// still counts: March 2024 runs from 03-01 00:00 to before 04-01 00:00.
QVariant dayStart(const QDate& d)
{
    return QDateTime(d, QTime(0, 0));
}

} // namespace

// The order here is the order in which compose() draws serials. The names are compared with
// BM_KM.LX in SQL, so they must match the stored text exactly.
const QList<ProfitClass>& profitClasses()
{
    static const QList<ProfitClass> classes{
        {QStringLiteral("营业收入"), true},   {QStringLiteral("其它收益"), true}, {QStringLiteral("成本"), false},
        {QStringLiteral("营业成本及税金"), false}, {QStringLiteral("期间费用"), false}, {QStringLiteral("其它损失"), false},
        {QStringLiteral("所得税"), false}};
    return classes;
}

ProfitCarryForward::ProfitCarryForward(db::Database& db, LoginState& state) : m_db(db), m_state(state) {}

AccountingPeriod ProfitCarryForward::period() const
{
    return {m_state.accountYear, m_state.currentMonth};
}

QString ProfitCarryForward::defaultSummary(const AccountingPeriod& period)
{
    return QStringLiteral("结转%1月份损益").arg(period.month);
}

void ProfitCarryForward::checkOpen() const
{
    if (!m_state.accountSetEnabled)
        throw db::DbError(QStringLiteral("账套还没有启用，不能结转损益！"));
    if (!period().isValid())
        throw db::DbError(QStringLiteral("当前会计期间[%1年%2月]无效！").arg(m_state.accountYear).arg(m_state.currentMonth));
}

// A null SH counts as unaudited too; the plain comparison with "T" would drop such rows. An
// invalid period gives 0 without asking the database.
int ProfitCarryForward::unauditedCount()
{
    const AccountingPeriod p = period();
    if (!p.isValid())
        return 0;
    return m_db
        .scalar(QStringLiteral("select count(*) from JZPZ_ZB where RQ>=? and RQ<? and (SH is null or SH<>?)"),
                {dayStart(p.first()), dayStart(p.last().addDays(1)), QStringLiteral("T")})
        .toInt();
}

QStringList ProfitCarryForward::unclassedAccounts()
{
    QStringList classes;
    db::Params params{QStringLiteral("5")};
    QString marks;
    for (const ProfitClass& c : profitClasses()) {
        // One placeholder per class, in step with the names appended to params; "5" stays first
        // because FL=? comes first in the statement.
        marks += marks.isEmpty() ? QStringLiteral("?") : QStringLiteral(",?");
        params << c.name;
    }
    QStringList out;
    db::Query q = m_db.query(
        QStringLiteral("select BM,MC from BM_KM where FL=? and CC=0 and (LX is null or LX not in (%1)) order by BM").arg(marks),
        params);
    while (q.next())
        out << q.text(QStringLiteral("BM")) + u' ' + q.text(QStringLiteral("MC"));
    return out;
}

// Only reads and calculates; the caller stores the result. run() calls it while holding the period
// row, so that the sums still fit when the vouchers are written.
QList<Voucher> ProfitCarryForward::compose(const QString& word, const QString& summary)
{
    checkOpen();
    const AccountingPeriod p = period();
    AccountLines accounts(m_db);
    const QString profitCode = accounts.roleCode(yearProfitRole);
    if (profitCode.isEmpty())
        throw db::DbError(QStringLiteral("没有设置科目[%1]，请先在科目设置中指定它的科目编码！").arg(yearProfitRole));
    // The target account is resolved once, and each class's voucher gets its own copy of this
    // line.
    VoucherLine closingTemplate;
    accounts.place(closingTemplate, profitCode);

    VoucherNumbers numbers(m_db, p.last(), m_state.operatorCode, VoucherNumbers::Source::CarryForward);
    numbers.refresh();
    // Audited movements of the period per booked account of the class's
    // level-1 accounts; closing vouchers are not part of them.
    const QString sql = QStringLiteral(
        "select M.KM1BM,M.KM2BM,M.KM3BM,M.KMBM,M.KMQC,M.DWBM,M.CKBM,M.BMBM,M.YGBM,"
        "sum(M.JFJE) as JFJE,sum(M.DFJE) as DFJE from JZPZ_ZB Z join JZPZ_MX M on M.ID=Z.ID "
        "where Z.SH=? and Z.RQ>=? and Z.RQ<? and (Z.DJLX is null or Z.DJLX<>?) "
        "and M.KM1BM in (select BM from BM_KM where CC=0 and LX=?) "
        "group by M.KM1BM,M.KM2BM,M.KM3BM,M.KMBM,M.KMQC,M.DWBM,M.CKBM,M.BMBM,M.YGBM "
        "order by M.KM1BM,coalesce(M.KM2BM,''),coalesce(M.KM3BM,''),M.KMBM,coalesce(M.DWBM,''),"
        "coalesce(M.CKBM,''),coalesce(M.BMBM,''),coalesce(M.YGBM,'')");
    QList<Voucher> out;
    for (const ProfitClass& c : profitClasses()) {
        const QString lineSummary = summary + u'-' + c.name;
        Voucher v;
        Decimal total;
        db::Query q = m_db.query(sql, {QStringLiteral("T"), dayStart(p.first()), dayStart(p.last().addDays(1)),
                                       closingSource, c.name});
        while (q.next()) {
            const Decimal debit = q.decimal(QStringLiteral("JFJE"), 4);
            const Decimal credit = q.decimal(QStringLiteral("DFJE"), 4);
            // The balance is positive on the class's usual side. A credit class with credit 1000
            // and debit 200 gives 800, which goes to the debit side of the account line and to the
            // credit side of the closing line.
            const Decimal balance = c.credit ? credit - debit : debit - credit;
            // Movements that cancel out need no line; a class with nothing but these ends up
            // without a voucher.
            if (balance.isZero())
                continue;
            VoucherLine l;
            l.xh = int(v.lines.size()) + 1;
            l.summary = lineSummary;
            l.km1 = q.text(QStringLiteral("KM1BM"));
            l.km2 = q.text(QStringLiteral("KM2BM"));
            l.km3 = q.text(QStringLiteral("KM3BM"));
            l.account = q.text(QStringLiteral("KMBM"));
            l.fullName = q.text(QStringLiteral("KMQC"));
            l.partner = q.text(QStringLiteral("DWBM"));
            l.warehouse = q.text(QStringLiteral("CKBM"));
            l.department = q.text(QStringLiteral("BMBM"));
            l.employee = q.text(QStringLiteral("YGBM"));
            // The account is emptied on the side opposite its balance; a
            // negative balance stays on that side with its sign.
            (c.credit ? l.debit : l.credit) = balance;
            total += balance;
            v.lines << l;
        }
        if (v.lines.isEmpty())
            continue; // no voucher, no serial
        VoucherLine closing = closingTemplate;
        closing.xh = int(v.lines.size()) + 1;
        // The closing line carries the sum of the lines above it on the opposite side, which keeps
        // debit and credit of the voucher equal.
        closing.summary = lineSummary;
        (c.credit ? closing.credit : closing.debit) = total;
        v.lines << closing;
        // The serial is both id and number; run() passes the id to lineValues() to tie the lines
        // to their header.
        v.id = v.number = numbers.next();
        v.date = p.last();
        v.word = word;
        v.attachments = 1;
        v.maker = v.auditor = m_state.operatorName;
        v.audited = true;
        v.source = closingSource;
        out << v;
    }
    return out;
}

void ProfitCarryForward::movePeriod(const AccountingPeriod& from, const AccountingPeriod& to, int startMonth)
{
    QString sql = QStringLiteral("update GG_XTBL set QYND=?, DQYF=?");
    db::Params params{to.year, to.month};
    // A start month of 0 leaves QYYF untouched. The parameters are appended in the order of the
    // placeholders, so the optional one must come between the new period and the old.
    if (startMonth > 0) {
        sql += QStringLiteral(", QYYF=?");
        params << startMonth;
    }
    sql += QStringLiteral(" where ID=(select min(ID) from GG_XTBL) and QYND=? and DQYF=?");
    params << from.year << from.month;
    // No row is updated when the stored year and month are no longer those of `from`; throwing
    // here keeps the caller from reaching its commit.
    if (m_db.exec(sql, params) != 1)
        throw db::DbError(periodMovedText);
}

void ProfitCarryForward::holdPeriod()
{
    // Before anything is read: the writers of vouchers under way commit
    // first and are counted; those coming later wait and then find the
    // period moved on.
    const ClosedPeriod set = ClosedPeriod::ofSet(m_db, nullptr, ClosedPeriod::Hold::Closing);
    if (!set.firstOpenDay().isValid() || AccountingPeriod{set.year(), set.month()} != period())
        throw db::DbError(periodMovedText);
}

QList<Voucher> ProfitCarryForward::run(const QString& word, const QString& summary)
{
    if (word.trimmed().isEmpty())
        throw db::DbError(QStringLiteral("还没有填写[凭证字]呢！"));
    if (summary.trimmed().isEmpty())
        throw db::DbError(QStringLiteral("还没有填写[摘要]呢！"));
    checkOpen();
    const AccountingPeriod p = period();
    QList<Voucher> vouchers;
    {
        db::Transaction tr(m_db);
        holdPeriod();
        // Counted only after the row is held, otherwise a voucher saved in between could be
        // missed.
        if (const int open = unauditedCount(); open > 0)
            throw db::DbError(QStringLiteral("本期还有%1张凭证没有审核，请先审核后再结转损益！").arg(open));
        vouchers = compose(word, summary);
        QStringList headerColumns = VoucherStore::headerColumns();
        // SSNY goes last, matching the closing key appended to each header's values below.
        // cancel() later looks for this key.
        headerColumns << QStringLiteral("SSNY");
        db::BulkInserter headers(m_db, QStringLiteral("JZPZ_ZB"), headerColumns);
        db::BulkInserter lines(m_db, QStringLiteral("JZPZ_MX"), VoucherStore::lineColumns());
        for (const Voucher& v : std::as_const(vouchers)) {
            headers.add(VoucherStore::headerValues(v) << p.closingKey());
            for (const VoucherLine& l : v.lines)
                lines.add(VoucherStore::lineValues(v.id, l));
        }
        headers.flush();
        lines.flush();
        const AccountingPeriod to = p.next();
        movePeriod(p, to, p.month == 12 ? 1 : 0);
        tr.commit();
    }
    const AccountingPeriod to = p.next();
    if (p.month == 12)
        m_state.startMonth = 1;
    m_state.accountYear = to.year;
    m_state.currentMonth = to.month;
    return vouchers;
}

int ProfitCarryForward::cancel()
{
    checkOpen();
    const AccountingPeriod p = period();
    // From January 2024 this is December 2023, with the key "202312".
    const AccountingPeriod back = p.previous();
    int removed = 0;
    {
        db::Transaction tr(m_db);
        holdPeriod();
        const db::Params closing{closingSource, back.closingKey()};
        // Lines go first, because they are found through the headers that the next statement
        // deletes. The count returned is that of the headers.
        m_db.exec(QStringLiteral("delete from JZPZ_MX where ID in (select ID from JZPZ_ZB where DJLX=? and SSNY=?)"), closing);
        removed = m_db.exec(QStringLiteral("delete from JZPZ_ZB where DJLX=? and SSNY=?"), closing);
        movePeriod(p, back, 0);
        tr.commit();
    }
    m_state.accountYear = back.year;
    m_state.currentMonth = back.month;
    return removed;
}

} // namespace lc::books
