/*
 * Handles one login press while the program is running: connect to the chosen account set, check
 * the user, read the server time, then replace the shared login state. The connection work is left
 * to the LoginService member, and a ready connection is reused by the next press. The switch state
 * and the count of wrong passwords live in this object from press to press.
 */
#include "accountset/AccountSetSwitch.h"

#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/ServerClock.h"

namespace lc::accountset {

namespace {
constexpr int kAttemptsThatEndTheProgram = 4;
} // namespace

AccountSetSwitch::AccountSetSwitch(TFormDM& dm, Interaction& ui) : m_dm(dm), m_ui(ui), m_login(dm, ui, nullptr)
{
}

void AccountSetSwitch::readAccountSetList()
{
    m_login.readAccountSetList();
}

AccountSetSwitch::Outcome AccountSetSwitch::login(const QString& loginName, const QString& password)
{
    m_switchState = 1;
    if (!m_login.connectionReady() && !m_login.connectAccountSet())
        return Outcome::Refused;
    if (loginName.isEmpty()) {
        m_ui.message(kShortPromptCaption, QStringLiteral("[登录名称]还没有填写呢!"), MsgIcon::Warning);
        return Outcome::Refused;
    }
    LoginState& state = m_dm.state();
    // The user is checked on a copy: nothing changes unless all succeeds.
    LoginState next = state;
    try {
        const UserCheck check = checkUser(m_dm.main(), m_dm.defaultIni(), loginName, password, next, m_ui, kShortPromptCaption);
        if (check == UserCheck::Refused)
            return Outcome::Refused;
        if (check == UserCheck::WrongPassword) {
            // Nothing here resets the count, so wrong passwords one to three show the message and
            // the fourth returns EndProgram without it.
            if (++m_failedAttempts >= kAttemptsThatEndTheProgram)
                return Outcome::EndProgram;
            m_ui.message(kShortPromptCaption, QStringLiteral("[登录密码]不正确,请重新填写!"), MsgIcon::Warning);
            return Outcome::Refused;
        }
        getServerDateTime(m_dm.main(), next);
    } catch (const db::DbError& e) {
        m_ui.message(kShortPromptCaption, e.message(), MsgIcon::Warning);
        return Outcome::Refused;
    }
    // The login's rule, so that a set's bill numbers carry one station code.
    next.stationCode = LoginService::stationCode(next.dbType, m_login.selectedIndex());
    // Reached only after the last step that can refuse.
    state = std::move(next);
    m_switchState = 2;
    return Outcome::Switched;
}

} // namespace lc::accountset
