#pragma once

#include <QDate>
#include <QString>

namespace lc {
struct LoginState;
}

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

    // The current period's first day; invalid when nothing is closed.
    QDate firstOpenDay() const { return m_first; }
    bool isClosed(const QDate& date) const { return m_first.isValid() && date.isValid() && date < m_first; }
    // The refusal of `action` ("保存", "审核", "取消审核", "删除", "编制凭证",
    // "反编制凭证") on a voucher dated `date`; empty when allowed.
    QString refusal(const QDate& date, const QString& action) const;

private:
    QDate m_first;
};

} // namespace lc::books
