#include "books/ClosedPeriod.h"

#include "core/LoginState.h"

namespace lc::books {

ClosedPeriod::ClosedPeriod(const LoginState& state)
    : ClosedPeriod(state.accountSetEnabled, state.accountYear, state.currentMonth)
{
}

ClosedPeriod::ClosedPeriod(bool enabled, int year, int month)
{
    if (enabled)
        m_first = QDate(year, month, 1); // invalid for a year or month never set
}

QString ClosedPeriod::refusal(const QDate& date, const QString& action) const
{
    if (!isClosed(date))
        return {};
    const QString f = QStringLiteral("yyyy-MM-dd");
    return QStringLiteral("记帐凭证的日期%1早于当前会计期间(从%2开始)，以前的期间已经结账，不能%3！")
        .arg(date.toString(f), m_first.toString(f), action);
}

} // namespace lc::books
