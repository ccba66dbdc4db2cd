#pragma once

#include "core/LoginState.h"
#include "core/db/Database.h"
#include "platform/IniFile.h"
#include "platform/ProgramHome.h"

#include <memory>

namespace lc {

class Interaction;

// The branding of a station: Default.ini Public/SoftType picks one of three
// title sets (and with it the style of the windows).
struct Branding {
    int brandNo = 2;       // Public/SoftType, default 2; only 0, 1 and 2 are valid
    QString productTitle;  // brand word + Public/SoftName<brandNo>
    QString editionLabel;  // Public/VerType1 (branding 1) or VerType2 (0 and 2)

    bool isValid() const { return brandNo >= 0 && brandNo <= 2; }
    // ProductTitle + "[" + EditionLabel + "]": the start of every caption.
    QString applicationTitle() const;
    // The name the single-instance guard claims: ProductTitle + "-" + suffix.
    QString instanceName(const QString& suffix) const { return productTitle + u'-' + suffix; }

    static Branding read(const IniFile& defaultIni);
    static QString brandWord(int brandNo);
    static QString defaultProductName() { return QStringLiteral("商业管理系统"); }
    static QString defaultEditionName() { return QStringLiteral("标准版"); }
};

// The data module: what one run of the program shares. It owns the two
// settings files of the program home, the login state, the connection to the
// open account set (MainConnection) and the one to the station's registry
// data/zt.db (ZTConnection). One instance per run, created at start-up and
// handed to whoever needs it.
class TFormDM {
public:
    explicit TFormDM(const ProgramHome& home);
    ~TFormDM();
    TFormDM(const TFormDM&) = delete;
    TFormDM& operator=(const TFormDM&) = delete;

    const ProgramHome& home() const { return m_home; }
    IniFile& defaultIni() { return *m_defaultIni; }
    IniFile& printFormatIni() { return *m_printFormatIni; }
    const Branding& branding() const { return m_branding; }
    LoginState& state() { return m_state; }
    const LoginState& state() const { return m_state; }

    // --- MainConnection ---
    bool isConnected() const;
    // The open account set; throws db::DbError when none is connected.
    db::Database& main();
    // Closes the current connection and opens one on `spec`; throws
    // db::DbError when the open fails (no connection is left then).
    void connectMain(const db::ConnectionSpec& spec);
    // Closes the connection, waiting at most waitMs for it to report closed.
    // False when it did not (the connection object is dropped all the same).
    bool closeMain(int waitMs = 5000);

    // The reconnect after a lost connection. The main connection reopens
    // itself through reopenMain when a statement finds it lost (see
    // db::Database::setReconnectHandler: a plain read is repeated, a write
    // is reported, a broken transaction fails to its end). reopenMain
    // closes and reopens the connection in place, so every reference to
    // main() stays valid; a failing reopen shows "重连数据库发生错误：" and
    // the reason through the interaction set here, and leaves the
    // connection closed (the next statement tries again).
    void setInteraction(Interaction* ui) { m_ui = ui; }
    bool reopenMain();
    // The same for an error the caller caught: when `error` says the
    // connection failed, reopens the main connection once. Returns whether
    // the connection is open afterwards; any other error leaves the
    // connection alone and returns false.
    bool reconnectAfterError(const db::DbError& error, Interaction& ui);
    static bool isConnectionFailure(const QString& message) { return db::Database::isConnectionFailure(message); }

    // --- ZTConnection ---
    // The registry, opened on first use (throws db::DbError when it cannot be).
    db::Database& registry();
    void closeRegistry();
    bool isRegistryOpen() const;

    // Closes every connection of the run (CloseAllData). The settings files
    // stay usable: each write goes to disk at once, nothing is pending.
    void closeAllData();

    // --- shut-down ---
    // Whether the exit dialogue offers a backup: always for a SQLite set; for
    // PostgreSQL only when the server is this machine (a socket folder, a
    // loopback address or this host's name).
    bool backupMayBeOffered() const;
    static bool isLocalServer(const QString& host, const QString& hostName);
    // The shut-down steps after the exit was accepted: the log entry
    // "退出系统(后台)", the updater's keys in Default.ini, CloseAllData.
    void shutDown();

private:
    void nameStation(db::Database& db);

    ProgramHome m_home;
    std::unique_ptr<IniFile> m_defaultIni;
    std::unique_ptr<IniFile> m_printFormatIni;
    Branding m_branding;
    LoginState m_state;
    Interaction* m_ui = nullptr;
    std::unique_ptr<db::Database> m_main;
    std::unique_ptr<db::Database> m_registry;
};

} // namespace lc
