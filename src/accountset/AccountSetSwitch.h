#pragma once

#include "core/LoginService.h"

#include <QString>

#include <functional>

namespace lc {

class Interaction;
class TFormDM;

namespace accountset {

// The account-set switch ("账套切换(断网重连)"): while the main window runs,
// the data module's main connection moves to another account set of the
// station's list (or to the same one again, after the network dropped), the
// user is checked again and the user and connection values of the login
// state are refilled. The connection is made by the login's own rules
// (LoginService::connectAccountSet: SQLite path rule, server-address service,
// database password rule of the user id).
//
// switchState() tells the main window what happened: 0 no login press yet,
// 1 a press happened (the old connection may be gone: the program ends when
// the window closes without success), 2 switched (the settings are loaded
// again by the caller).
class AccountSetSwitch {
public:
    enum class Outcome {
        Refused,    // a message was shown (or the connection failed); the window stays
        Switched,   // the new set and user are in the login state
        EndProgram, // the fourth wrong password: the program ends at once
    };

    AccountSetSwitch(TFormDM& dm, Interaction& ui);

    // Reads the list again (the selected row is the default one); the next
    // press connects again. Throws db::DbError.
    void readAccountSetList();
    const QList<AccountSetEntry>& accountSets() const { return m_login.accountSets(); }
    int selectedIndex() const { return m_login.selectedIndex(); }
    void selectAccountSet(int index) { m_login.selectAccountSet(index); }
    bool connectionReady() const { return m_login.connectionReady(); }
    int connectTimeOut() const { return m_login.connectTimeOut(); }
    void setProgressHandler(std::function<void(int)> progress) { m_login.setProgressHandler(std::move(progress)); }

    // The press of "登录[&L]".
    Outcome login(const QString& loginName, const QString& password);

    int switchState() const { return m_switchState; }
    int failedAttempts() const { return m_failedAttempts; }

private:
    TFormDM& m_dm;
    Interaction& m_ui;
    LoginService m_login;
    int m_switchState = 0;
    int m_failedAttempts = 0;
};

} // namespace accountset
} // namespace lc
