/*
 * Lets another user take over the running session. check() works on a copy of the shared login
 * state: checkUser and the rights look-ups fill it, readDefaultCustomer completes it, and only
 * then does it replace the live state, between two log entries. A refusal or a database error
 * leaves the live state as it was. Only the count of wrong passwords is kept from one call to the
 * next.
 */
#include "core/UserSwitch.h"

#include "core/Interaction.h"
#include "core/LoginService.h"
#include "core/LoginState.h"
#include "core/Passwords.h"
#include "core/Rights.h"
#include "core/SystemLog.h"
#include "core/db/Database.h"

namespace lc {

namespace {


// The default customer as the settings load computes it: the account set's
// default customer, replaced by the employee's own when he has one. Without
// an options row the value stays.
void readDefaultCustomer(db::Database& main, LoginState& s)
{
    db::Query options = main.query(QStringLiteral("select DEFAULT_KH from GG_XTBL order by ID"));
    if (!options.next())
        return;
    s.defaultCustomer = options.text(QStringLiteral("DEFAULT_KH"));
    db::Query own = main.query(QStringLiteral("select MRKH from BM_YG where BM=%1").arg(main.dialect().textParam()),
                               {s.operatorCode});
    if (own.next()) {
        const QString customer = own.text(QStringLiteral("MRKH"));
        if (!customer.isEmpty())
            s.defaultCustomer = customer;
    }
}

} // namespace

UserSwitch::UserSwitch(db::Database& main, LoginState& state, const IniFile& defaultIni, Interaction& ui)
    : m_main(main), m_state(state), m_defaultIni(defaultIni), m_ui(ui)
{
}

UserSwitch::Outcome UserSwitch::check(const QString& loginName, const QString& password)
{
    if (loginName.isEmpty()) {
        m_ui.message(kShortPromptCaption, QStringLiteral("[登录名称]还没有填写呢!"), MsgIcon::Warning);
        return Outcome::Refused;
    }
    try {
        // Everything up to the switch goes into this copy, so an error thrown half way cannot
        // leave a mix of two users in m_state.
        LoginState next = m_state;
        const UserCheck check = checkUser(m_main, m_defaultIni, loginName, password, next, m_ui, kShortPromptCaption);
        if (check == UserCheck::Refused)
            return Outcome::Refused;
        if (check == UserCheck::WrongPassword) {
            // The first and second wrong password bring the message below, the third ends the
            // dialog. Nothing sets the count back.
            if (++m_failedAttempts > 2)
                return Outcome::Cancelled;
            m_ui.message(kShortPromptCaption, QStringLiteral("[登录密码]不正确,请重新填写!"), MsgIcon::Warning);
            return Outcome::Refused;
        }
        next.hideCost = checkOtherRight(next, QStringLiteral("SEE_CB"), nullptr);
        next.noBillDateChange = checkOtherRight(next, QStringLiteral("ChangeBillRQ"), nullptr);
        // Has to follow checkUser, because it looks the employee up by the operator code in
        // `next`.
        readDefaultCustomer(m_main, next);

        // Logged before the move, while m_state still names the user who leaves.
        writeSystemLog(m_main, m_state, QStringLiteral("退出系统(后台)"));
        m_state = std::move(next);
        writeSystemLog(m_main, m_state, QStringLiteral("进入系统(后台)"));
        return Outcome::Switched;
    } catch (const db::DbError& e) {
        m_ui.message(kShortPromptCaption, e.message(), MsgIcon::Warning);
        return Outcome::Refused;
    }
}

} // namespace lc
