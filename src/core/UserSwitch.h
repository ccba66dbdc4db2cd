#pragma once

#include <QString>

namespace lc {

class IniFile;
class Interaction;
struct LoginState;

namespace db {
class Database;
}

// The user switch ("用户切换"): another user takes over the running program
// without a new login to the account set. The user is checked by the same
// rules as at the login (login name or employee code, the administrator
// "admin" in any case, passwords through the one password check). A
// successful switch logs the previous user out and the new one in, and
// replaces only the user's values of the login state: code, name, login
// name, and for an employee the department, default warehouse and rights
// lists (the administrator keeps the previous values there, passing every
// check anyway), the cost and bill-date flags, and the default customer as
// the settings load computes it. The account set, the connection and the
// station settings stay.
class UserSwitch {
public:
    enum class Outcome {
        Refused,   // a message was shown; the dialog stays open
        Switched,  // the new user is logged in
        Cancelled, // the third wrong password: the dialog ends silently
    };

    UserSwitch(db::Database& main, LoginState& state, const IniFile& defaultIni, Interaction& ui);

    // The check of the "确定" button. Database errors are shown (caption
    // "提示") and refuse the switch; the state is changed only when the whole
    // switch succeeds.
    Outcome check(const QString& loginName, const QString& password);
    int failedAttempts() const { return m_failedAttempts; }

private:
    db::Database& m_main;
    LoginState& m_state;
    const IniFile& m_defaultIni;
    Interaction& m_ui;
    int m_failedAttempts = 0;
};

} // namespace lc
