/*
 * Works out the first day still open for vouchers and words the refusal for an earlier one.
 * ofSet() reads the stored period under a row lock, or falls back to the session's, and can bring
 * the session in line with it; refusal() then relies only on what the object holds.
 */
#include "books/ClosedPeriod.h"

#include "core/LoginState.h"
#include "core/db/Database.h"

namespace lc::books {

ClosedPeriod::ClosedPeriod(const LoginState& state)
    : ClosedPeriod(state.accountSetEnabled, state.accountYear, state.currentMonth)
{
}

// When not enabled, the first day stays invalid and isClosed() is false for every date, while year
// and month are still kept for the caller.
ClosedPeriod::ClosedPeriod(bool enabled, int year, int month) : m_year(year), m_month(month)
{
    if (enabled)
        m_first = QDate(year, month, 1); // invalid for a year or month never set
}

ClosedPeriod ClosedPeriod::ofSet(db::Database& db, LoginState* state, Hold hold)
{
    // An older set without the period's columns (or without its row) has no
    // period of its own: the session's stands.
    for (const char* c : {"QYBJ", "QYND", "QYYF", "DQYF"})
        if (!db.column(QStringLiteral("GG_XTBL"), QLatin1String(c)))
            return state ? ClosedPeriod(*state) : none();
    const db::Dialect& d = db.dialect();
    db::Query q = db.query(QStringLiteral("select QYBJ,QYND,QYYF,DQYF from GG_XTBL where ID=(select min(ID) from GG_XTBL)")
                           + (hold == Hold::Closing ? d.lockClause() : d.shareLockClause()));
    if (!q.next())
        return state ? ClosedPeriod(*state) : none();
    const bool enabled = q.text(QStringLiteral("QYBJ")).trimmed() == QStringLiteral("T");
    const auto number = [&](const char* column) {
        const QString c = QString::fromLatin1(column);
        // A null column reads as 0, which as a month gives an invalid first day, so nothing counts
        // as closed.
        return q.isNull(c) ? 0 : int(q.integer(c));
    };
    const int year = number("QYND"), start = number("QYYF"), month = number("DQYF");
    ClosedPeriod p(enabled, year, month);
    if (state) {
        // Compared before the session is overwritten below, or the difference would be lost.
        // Between two disabled sets a differing year or month does not count.
        p.m_stale = state->accountSetEnabled != enabled
                    || (enabled && (state->accountYear != year || state->currentMonth != month));
        state->accountSetEnabled = enabled;
        state->accountYear = year;
        state->startMonth = start;
        state->currentMonth = month;
    }
    return p;
}

QString ClosedPeriod::periodText(int year, int month)
{
    return QStringLiteral("当前会计期间是%1年%2月。\r\n\r\n").arg(year).arg(month);
}

QString ClosedPeriod::refusal(const QDate& date, const QString& action) const
{
    // An empty text means allowed. With the period at March 2024, 2024-02-29 is refused and
    // 2024-03-01 passes.
    if (!isClosed(date))
        return {};
    const QString f = QStringLiteral("yyyy-MM-dd");
    const QString text = QStringLiteral("记帐凭证的日期%1早于当前会计期间(从%2开始)，以前的期间已经结账，不能%3！")
                             .arg(date.toString(f), m_first.toString(f), action);
    return m_stale ? periodText(m_year, m_month) + text : text;
}

} // namespace lc::books
