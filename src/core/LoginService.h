#pragma once

#include "core/Registry.h"

#include <QString>

#include <functional>
#include <optional>

namespace lc {

class Interaction;
class IniFile;
struct LoginState;
class PasswordStore;
class TFormDM;

// A remembered login of this station (a GG_DL row).
struct RememberedLogin {
    QString code;          // BM: employee code, "000" for the administrator
    QString name;          // MC
    QString loginName;     // DLMC
    bool remember = false; // JZMM: the user asked to remember the password
};

// Every rule of the login dialog, without the dialog: the account-set list of
// the registry, connecting the chosen set, checking the user, remembering the
// login, the station code, the Default.ini writes and the settings load.
//
// Remembered passwords never go into the registry (GG_DL.MM stays empty):
// they go to the PasswordStore (the desktop keyring) when one is available;
// without one only the login name is remembered.
// The outcome of checking a user by login name (or employee code) and password.
enum class UserCheck { Accepted, Refused, WrongPassword };

// Finds the administrator, or the employee whose login name or code is
// `loginName` (the login name wins), checks the password through the
// password routines and, only when it matches, copies the user values
// (code, name, login name, department, rights lists, default warehouse) into
// `user`. An unknown or disabled employee is refused with its message; a
// wrong password is not shown (the caller counts the attempts). Database
// errors are thrown. Used by the login and by the user switch.
// The administrator's first use of the built-in password sets a new one
// first (replaceBuiltInAdminPassword); cancelling it refuses the user. When
// `passwordNow` is given it receives the password that is valid afterwards
// (the new one, else the typed one).
UserCheck checkUser(db::Database& main, const IniFile& defaultIni, const QString& loginName,
                    const QString& password, LoginState& user, Interaction& ui, const QString& caption,
                    QString* passwordNow = nullptr);

class LoginService {
public:
    enum class Outcome {
        Refused,   // the dialog stays open (a message was shown, or nothing to do)
        Accepted,  // the user is logged in and the settings are loaded
        Cancelled, // the dialog ends (third wrong password, settings refused)
    };

    // passwords may be null (nothing is remembered beyond the login name).
    LoginService(TFormDM& dm, Interaction& ui, PasswordStore* passwords);

    // What the dialog does at creation: the host name and address, the
    // account-set list, the administrator row of an empty GG_DL. False when
    // the registry could not be read ("读取账套配置信息失败！原因：" shown):
    // the list then stays empty.
    bool open();

    // ReadAccountSetList: dates older than 2011 set to now, the list in XH
    // order, the (last) default set selected. Throws db::DbError.
    void readAccountSetList();
    const QList<AccountSetEntry>& accountSets() const { return m_sets; }
    int selectedIndex() const { return m_selected; }
    // Choosing another set: the next login press connects again.
    void selectAccountSet(int index);
    bool connectionReady() const { return m_connectionReady; }
    int connectTimeOut() const { return m_connectTimeOut; }
    int serviceLine() const { return m_serviceLine; }
    int failedAttempts() const { return m_failedAttempts; }

    // The remembered logins in BM order.
    QList<RememberedLogin> rememberedLogins();
    // The row of a login name (DLMC, case-insensitive).
    std::optional<RememberedLogin> rememberedLogin(const QString& loginName);
    // The password kept for a login name in the chosen account set (only
    // when its row asks to remember it and the store has one).
    QString rememberedPassword(const QString& loginName);
    // Whether "记住密码" can keep a password (a keyring is there).
    bool canRememberPasswords() const;
    // "<= 清空列表": asks, then deletes every remembered login and its kept
    // passwords. Returns whether it deleted.
    bool clearRememberedLogins();

    // ConnectAccountSet: connects the data module's main connection to the
    // chosen set. Shows the messages of a missing file or a failed connection;
    // a failed server-address look-up is silent. progress(percent) is told 0
    // when the connection starts and 100 when it ends (also on failure).
    bool connectAccountSet();
    void setProgressHandler(std::function<void(int)> progress) { m_progress = std::move(progress); }

    // The login press.
    Outcome login(const QString& loginName, const QString& password, bool rememberPassword);

    // The station code of the login: the kind digit, then the list index.
    static QString stationCode(int dbType, int listIndex);

private:
    void ensureAdministratorRow();
    void rememberLogin(bool rememberPassword, const QString& password);
    void writeStationSettings();
    void progress(int percent);

    TFormDM& m_dm;
    Interaction& m_ui;
    PasswordStore* m_passwords;
    QList<AccountSetEntry> m_sets;
    int m_selected = -1;
    bool m_connectionReady = false;
    int m_connectTimeOut = 15;
    int m_serviceLine = 1;
    int m_failedAttempts = 0;
    std::function<void(int)> m_progress;
};

// What the main window shows of the login (its caption and the status
// panels); refreshed after every change of the login information.
struct SessionInfo {
    QString caption;          // title + " Ver24.0312 － " + company name
    QString accountSetPanel;  // "账套名称：" + account set
    QString operatorPanel;    // "操作员：" + operator
    QString machinePanel;     // "机器号：" + host name
    QString periodPanel;      // "会计期间：2024年3月" or "会计期间：账套未启用"
    QString enableMenuCaption; // "账套取消启用" / "账套启用"
};
SessionInfo describeSession(const TFormDM& dm);

} // namespace lc
