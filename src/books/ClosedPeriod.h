#pragma once

#include <QDate>
#include <QString>

namespace lc {
struct LoginState;
namespace db {
class Database;
}
} // namespace lc

namespace lc::books {

// The books are closed before the first day of the current period: with the
// account set enabled, no voucher dated earlier may be made, changed,
// audited, un-audited or deleted. Every writer of vouchers asks here.
class ClosedPeriod {
public:
    // From the session: the account set's enabled flag, its year and its
    // current month.
    explicit ClosedPeriod(const LoginState& state);
    ClosedPeriod(bool enabled, int year, int month);
    // Nothing is closed (an account set not enabled yet).
    static ClosedPeriod none() { return ClosedPeriod(false, 0, 0); }

    // Who holds the period row until the caller's transaction ends.
    enum class Hold {
        Writing, // a writer of vouchers: shared with the other writers
        Closing  // the month-end closing, the year-end: alone
    };
    // The period as the account set holds it now (GG_XTBL), read inside the
    // caller's transaction, which then holds the period row until it ends:
    // a closing waits for the writers under way and a writer coming later
    // waits for the closing and reads the period it left, so nothing is
    // written into a month or year once it is closed. (SQLite's write
    // transaction holds the whole database from its begin.) With `state`,
    // the session follows the set; when its period was another, the
    // refusals say first which period the set is in.
    static ClosedPeriod ofSet(db::Database& db, LoginState* state = nullptr, Hold hold = Hold::Writing);

    // The current period's first day; invalid when nothing is closed.
    QDate firstOpenDay() const { return m_first; }
    bool isClosed(const QDate& date) const { return m_first.isValid() && date.isValid() && date < m_first; }
    // The refusal of `action` ("保存", "审核", "取消审核", "删除", "编制凭证",
    // "反编制凭证") on a voucher dated `date`; empty when allowed.
    QString refusal(const QDate& date, const QString& action) const;

    // As read by ofSet: the set's year and current month (also while it is
    // not enabled; 0 when never set), and whether the session's differed.
    int year() const { return m_year; }
    int month() const { return m_month; }
    bool wasStale() const { return m_stale; }
    // "当前会计期间是<year>年<month>月。" and two line breaks.
    static QString periodText(int year, int month);

private:
    QDate m_first;
    int m_year = 0;
    int m_month = 0;
    bool m_stale = false;
};

} // namespace lc::books
