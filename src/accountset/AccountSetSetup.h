#pragma once

#include "core/Interaction.h"
#include "core/Registry.h"
#include "core/db/Database.h"

#include <QDate>
#include <QSet>

#include <memory>
#include <optional>

namespace lc {
class IniFile;
class ProgramHome;
struct LoginState;
} // namespace lc

namespace lc::accountset {

// Where the management window was opened from. Before a login nobody is
// known, so every action that could destroy or rewrite an existing account
// set asks for a password first.
enum class SetupOrigin { LoginDialog, LoggedIn };

// How a PostgreSQL row is reached: Maintenance = the server's maintenance
// database "postgres" with an administrative login (creating databases);
// Administer = the row's database with an administrative login (logins,
// maintenance); Use = the row's database with any login.
enum class ServerMode { Maintenance = 0, Administer = 1, Use = 2 };

// Everything the account-set management window (TFormZT_Setup) does, without
// the window: the registry list and its rules, connecting a row's database,
// creating formal and demonstration sets, maintenance, and the password
// check that guards the destructive actions. Messages and questions go
// through the Interaction.
class AccountSetSetup {
public:
    // `user` is the logged-in user (origin LoggedIn), else nullptr.
    AccountSetSetup(const ProgramHome& home, db::Database& registry, const IniFile& defaultIni, Interaction& ui,
                    SetupOrigin origin, const LoginState* user = nullptr);
    ~AccountSetSetup();

    SetupOrigin origin() const { return m_origin; }
    Interaction& ui() { return m_ui; }
    const ProgramHome& home() const { return m_home; }
    db::Database& registry() { return m_registry; }

    // --- the list (every change is stored in the registry at once) ---
    QList<AccountSetEntry> entries();
    // A new row with the defaults of the list, appended at the end.
    AccountSetEntry appendNew(const QDate& today = QDate::currentDate());
    void store(const AccountSetEntry& entry);
    void remove(int xh);
    // Ticking the default of a row clears it on the rows of other names.
    void setDefault(int xh, bool isDefault);
    // The time-out a connection uses: below 1 second means 15.
    static int effectiveTimeOut(int timeOut) { return timeOut < 1 ? 15 : timeOut; }
    // Public/CM_MAX of Default.ini, read when the window opens.
    int cmMax() const { return m_cmMax; }
    // The administrative logins that modes Maintenance and Administer accept.
    static bool isAdministrativeLogin(const QString& userId);

    // --- connecting a row ---
    // The SQLite file of a row (path rule, confined). Shows the message of
    // an empty or refused name, and with mustExist of a missing file.
    QString sqlitePath(const AccountSetEntry& entry, bool mustExist);
    // The PostgreSQL connection of a row in a mode: the field checks in
    // their order (server, user, database), the login rule of the mode, the
    // time-out rule and the server-address look-up (a failed look-up is
    // silent). nullopt after a refusal.
    std::optional<db::ConnectionSpec> serverSpec(const AccountSetEntry& entry, ServerMode mode);
    // An open connection to the row's database (SQLite file, or PostgreSQL in
    // the mode); nullptr after the message.
    std::unique_ptr<db::Database> connect(const AccountSetEntry& entry, ServerMode mode = ServerMode::Use);
    // "测试连接": connects and says whether it worked.
    bool testConnection(const AccountSetEntry& entry);
    // Ctrl+/: the server address a PostgreSQL row resolves to.
    void showServerAddress(const AccountSetEntry& entry);

    // --- the actions ---
    // "创建正式数据库" / "创建演示数据库": creates the row's database. An
    // existing set is only replaced after the password check and the
    // question.
    bool create(const AccountSetEntry& entry, bool demo);
    // "压缩修复数据库" (SQLite VACUUM) / "整理优化数据库" (PostgreSQL
    // VACUUM (ANALYZE)).
    bool maintain(const AccountSetEntry& entry);
    static QString maintenanceCaption(int dbType);
    // "升级数据库": the row's database, opened after the password check, for
    // the upgrade window; nullptr when refused.
    std::unique_ptr<db::Database> openForUpgrade(const AccountSetEntry& entry);
    // "PostgreSQL数据库登录用户维护": the row's database with an
    // administrative login, after the password check.
    std::unique_ptr<db::Database> openForLoginManagement(const AccountSetEntry& entry);

    // --- the password check ---
    // Whether the destructive actions on the row may go on: a logged-in
    // administrator may; anybody else types the set's administrator password
    // or the registry's one. The set's built-in administrator password (none
    // stored yet) is taken only after a new one was set for the set
    // (replaceBuiltInAdminPassword). A success is remembered for the row
    // while this object lives.
    bool authorize(const AccountSetEntry& entry);
    // At the first opening from the login dialog: offers to set the
    // registry's administrator password (asked twice). Returns whether one
    // is set now.
    bool offerRegistryPassword();
    bool hasRegistryPassword();

private:
    QString authorizationKey(const AccountSetEntry& entry) const;
    enum class SetPassword { Wrong, Accepted, Cancelled };
    SetPassword checkSetPassword(const AccountSetEntry& entry, const QString& typed);

    const ProgramHome& m_home;
    db::Database& m_registry;
    const IniFile& m_ini;
    Interaction& m_ui;
    SetupOrigin m_origin;
    const LoginState* m_user;
    int m_cmMax = 0;
    QSet<QString> m_authorized;
};

} // namespace lc::accountset
