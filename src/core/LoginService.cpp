/*
 * Takes the station from the list of account sets to a logged-in user. open reads the list,
 * selectAccountSet picks an entry, and login connects it when needed, has checkUser verify the
 * user, remembers the login and loads the settings. The results collect in the LoginState of the
 * data module, which describeSession later turns into the texts of the main window. m_selected and
 * m_connectionReady link the steps: a new selection drops the ready mark, so the next login
 * connects again. checkUser stands outside the class and needs only an open main database.
 */
#include "core/LoginService.h"
#include "core/db/DbError.h"

#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/PasswordChange.h"
#include "core/Passwords.h"
#include "core/ServerClock.h"
#include "core/Settings.h"
#include "core/Station.h"
#include "core/SystemLog.h"
#include "core/db/Transaction.h"
#include "platform/Keyring.h"

#include <QFileInfo>

namespace lc {

using db::DbError;

namespace {
const QString kPublicSection = QStringLiteral("Public");
const QString kMissingFileHint =
    QStringLiteral("请在当前窗口中点击[账套]按钮，在弹出的[账套管理]窗口中选中当前账套，然后点击[浏览]按钮选择。");

// A flag column as the old data holds it: 'T' (or 'Y', or "true") is set.
bool flagSet(const QString& value)
{
    // Only the first character after trimming counts: " yes" is set, while "F", "1" and an empty
    // value are not.
    const QString v = value.trimmed();
    return !v.isEmpty() && (v[0] == u'T' || v[0] == u't' || v[0] == u'Y' || v[0] == u'y');
}
} // namespace

// The user is written only after the password has matched, so a failed check leaves the values of
// the current user untouched.
UserCheck checkUser(db::Database& main, const IniFile& defaultIni, const QString& loginName,
                    const QString& password, LoginState& user, Interaction& ui, const QString& caption,
                    QString* passwordNow)
{
    if (passwordNow)
        *passwordNow = password;
    // Tested before BM_YG is queried, so an employee row with this login name is never reached.
    if (loginName.compare(QLatin1String("admin"), Qt::CaseInsensitive) == 0) {
        const AdminPasswordMatch match = matchAdminPassword(main, defaultIni, password);
        if (match == AdminPasswordMatch::Wrong)
            return UserCheck::WrongPassword;
        if (match == AdminPasswordMatch::BuiltIn) {
            const std::optional<QString> fresh = replaceBuiltInAdminPassword(main, defaultIni, ui, caption);
            if (!fresh)
                return UserCheck::Refused;
            // Without this the caller would go on to remember the built-in password, which has
            // just been replaced.
            if (passwordNow)
                *passwordNow = *fresh;
        }
        // The department, warehouse and rights lists are left as they are:
        // every rights check lets "admin" pass.
        user.operatorCode = QStringLiteral("000");
        user.operatorName = QStringLiteral("管理员");
        // The fixed spelling is stored even when "ADMIN" was typed.
        user.loginName = QStringLiteral("admin");
        return UserCheck::Accepted;
    }
    // The login name, or else the employee code.
    const db::Dialect& d = main.dialect();
    // Each of the three comparisons has its own placeholder, hence the name three times. If "001"
    // is the login name of one employee and the code of another, the case expression gives them 0
    // and 1, and the first row read is the one with the login name. BM settles remaining ties.
    db::Query q = main.query(QStringLiteral("select BM,MC,QY_FLAG,SSBM,QX_CD,QX_DJ,QX_CK,QX_BM,QX_QT,MRCK "
                                            "from BM_YG where ") +
                                 d.equalsCi(QStringLiteral("DLMC")) + QStringLiteral(" or ") +
                                 d.equalsCi(QStringLiteral("BM")) + QStringLiteral(" order by case when ") +
                                 d.equalsCi(QStringLiteral("DLMC")) + QStringLiteral(" then 0 else 1 end, BM"),
                             {loginName, loginName, loginName});
    if (!q.next()) {
        ui.message(caption, QStringLiteral("[登录名称]不存在,请重新填写!"), MsgIcon::Warning);
        return UserCheck::Refused;
    }
    // Comes before the password check, so a disabled employee gets this message whatever password
    // was typed, and the caller counts no failed attempt.
    if (!flagSet(q.text(QStringLiteral("QY_FLAG")))) {
        ui.message(caption, QStringLiteral("员工[") + q.text(QStringLiteral("MC")) + QStringLiteral("]已停止使用!"),
                   MsgIcon::Warning);
        return UserCheck::Refused;
    }
    // The password is checked against the code of the row found, since the typed text may be the
    // login name instead.
    const QString code = q.text(QStringLiteral("BM"));
    if (!checkEmployeePassword(main, code, password))
        return UserCheck::WrongPassword;
    user.operatorCode = code;
    user.operatorName = q.text(QStringLiteral("MC"));
    // Kept as typed, so it can be the employee code or differ from DLMC in case. rememberLogin
    // uses this spelling for its row and for the keyring.
    user.loginName = loginName;
    user.operatorDept = q.text(QStringLiteral("SSBM"));
    user.menuRights = q.text(QStringLiteral("QX_CD"));
    user.billRights = q.text(QStringLiteral("QX_DJ"));
    user.warehouseRights = q.text(QStringLiteral("QX_CK"));
    user.departmentRights = q.text(QStringLiteral("QX_BM"));
    user.otherRights = q.text(QStringLiteral("QX_QT"));
    user.defaultWarehouse = q.text(QStringLiteral("MRCK"));
    return UserCheck::Accepted;
}

// The service keeps references and a plain pointer and deletes none of them, so all three objects
// must outlive it.
LoginService::LoginService(TFormDM& dm, Interaction& ui, PasswordStore* passwords)
    : m_dm(dm), m_ui(ui), m_passwords(passwords)
{
}

void LoginService::progress(int percent)
{
    // Calling an empty std::function throws, so the handler stays optional. Besides 0 and 100 it
    // receives -1 when the list is read or another set is chosen.
    if (m_progress)
        m_progress(percent);
}

bool LoginService::open()
{
    readHostNameAndIp(m_dm.state());
    try {
        readAccountSetList();
        ensureAdministratorRow();
        return true;
    } catch (const DbError& e) {
        // The list may already be filled when ensureAdministratorRow fails, so it is emptied here
        // to keep the promise of an empty list on failure.
        m_sets.clear();
        m_selected = -1;
        m_ui.message(QStringLiteral("提示："), QStringLiteral("读取账套配置信息失败！原因：") + e.message(),
                     MsgIcon::Warning);
        return false;
    }
}

void LoginService::readAccountSetList()
{
    m_connectionReady = false;
    progress(-1);
    db::Database& zt = m_dm.registry();
    // A date in 2010 is replaced, one in 2011 stays, and so does a null, for which the comparison
    // is not true.
    zt.exec(QStringLiteral("update GG_ZT set RQ=? where ") + zt.dialect().datePart(db::DatePart::Year, QStringLiteral("RQ")) +
                QStringLiteral("<2011"),
            {QDateTime::currentDateTime()});
    m_sets = Registry(zt).accountSets();
    // The loop runs on after a hit, so defaults at 0 and 2 select 2. Without a default the
    // selection stays -1 and connectAccountSet refuses.
    m_selected = -1;
    for (int i = 0; i < m_sets.size(); ++i)
        if (m_sets[i].isDefault)
            m_selected = i;
}

// An index outside the list means no selection. Choosing the same set again also forces a new
// connection; the old one is closed only in connectAccountSet.
void LoginService::selectAccountSet(int index)
{
    m_selected = (index >= 0 && index < m_sets.size()) ? index : -1;
    m_connectionReady = false;
    progress(-1);
}

// Acts only on an empty GG_DL. After clearRememberedLogins the row therefore comes back at the
// next open.
void LoginService::ensureAdministratorRow()
{
    db::Database& zt = m_dm.registry();
    if (zt.scalar(QStringLiteral("select count(*) from GG_DL")).toLongLong() > 0)
        return;
    zt.insertRow(QStringLiteral("GG_DL"), {{QStringLiteral("BM"), QStringLiteral("000")},
                                           {QStringLiteral("MC"), QStringLiteral("管理员")},
                                           {QStringLiteral("DLMC"), QStringLiteral("admin")},
                                           {QStringLiteral("MM"), QString()},
                                           {QStringLiteral("JZMM"), QStringLiteral("T")}});
}

QList<RememberedLogin> LoginService::rememberedLogins()
{
    QList<RememberedLogin> list;
    db::Query q = m_dm.registry().query(QStringLiteral("select BM,MC,DLMC,JZMM from GG_DL order by BM"));
    while (q.next())
        list << RememberedLogin{q.text(QStringLiteral("BM")), q.text(QStringLiteral("MC")),
                                q.text(QStringLiteral("DLMC")), flagSet(q.text(QStringLiteral("JZMM")))};
    return list;
}

// Of several rows with the same login name, the one with the lowest BM is taken.
std::optional<RememberedLogin> LoginService::rememberedLogin(const QString& loginName)
{
    if (loginName.isEmpty())
        return std::nullopt;
    db::Database& zt = m_dm.registry();
    db::Query q = zt.query(QStringLiteral("select BM,MC,DLMC,JZMM from GG_DL where ") +
                               zt.dialect().equalsCi(QStringLiteral("DLMC")) + QStringLiteral(" order by BM"),
                           {loginName});
    if (!q.next())
        return std::nullopt;
    return RememberedLogin{q.text(QStringLiteral("BM")), q.text(QStringLiteral("MC")), q.text(QStringLiteral("DLMC")),
                           flagSet(q.text(QStringLiteral("JZMM")))};
}

bool LoginService::canRememberPasswords() const
{
    // Asked anew at each use, so the answer follows the current state of the store.
    return m_passwords && m_passwords->available();
}

QString LoginService::rememberedPassword(const QString& loginName)
{
    if (m_selected < 0 || !canRememberPasswords())
        return {};
    const auto row = rememberedLogin(loginName);
    if (!row || !row->remember)
        return {};
    // The lookup uses the spelling of the row, not the typed one, because the password was stored
    // under that spelling: typing "ADMIN" still finds the entry of "admin".
    return m_passwords->lookup(m_sets[m_selected].name, row->loginName).value_or(QString());
}

bool LoginService::clearRememberedLogins()
{
    if (!m_ui.ask(QStringLiteral("提示："), QStringLiteral("您确信要清空[登录名称]列表吗?"), false, MsgIcon::Question))
        return false;
    // Read before the delete, because the rows supply the login names for clearing the kept
    // passwords.
    const QList<RememberedLogin> rows = rememberedLogins();
    db::Database& zt = m_dm.registry();
    db::Transaction tr(zt);
    zt.exec(QStringLiteral("delete from GG_DL"));
    tr.commit();
    // Done after the commit, so a failed delete leaves the passwords in place. GG_DL does not tell
    // which set a password belongs to, so every pair is cleared: 3 sets and 4 logins make 12
    // calls.
    if (canRememberPasswords())
        for (const AccountSetEntry& set : m_sets)
            for (const RememberedLogin& r : rows)
                m_passwords->clear(set.name, r.loginName);
    return true;
}

QString LoginService::stationCode(int dbType, int listIndex)
{
    // The index counts from 0, so a PostgreSQL set (1) at the top of the list gives "10".
    return QString::number(dbType) + QString::number(listIndex);
}

// Returns false without a message when no set is selected or its name is empty. The state is
// filled before the connection is tried, and a failure does not restore the earlier values.
bool LoginService::connectAccountSet()
{
    if (m_selected < 0 || m_selected >= m_sets.size() || m_sets[m_selected].name.isEmpty())
        return false;
    const AccountSetEntry& set = m_sets[m_selected];
    LoginState& state = m_dm.state();
    state.accountSetName = set.name;
    state.accountSetType = set.ztType;
    state.dbType = set.dbType;
    m_serviceLine = set.lineNo;
    // A missing or negative limit becomes 15 seconds: 0 gives 15, 30 stays 30.
    m_connectTimeOut = set.timeOut < 1 ? 15 : set.timeOut;
    // Must precede the address look-up below, which uses the base URL set here.
    setServiceBaseUrl(state, m_dm.defaultIni(), m_serviceLine);

    try {
        // Thrown into the handler below, so that a failed close is reported in the same way as a
        // failed connection.
        if (!m_dm.closeMain())
            throw DbError(QStringLiteral("断开原数据库连接超时！"));
        db::ConnectionSpec spec;
        if (set.dbType != 0) {
            state.dbName = set.dbName2;
            // A copy, because the look-up is given a string it may change while the list entry is
            // constant. Host and port are split only afterwards, from the resulting text.
            QString server = set.serverName;
            if (resolveServerDynIp(server, state.serviceBaseUrl, serviceTimeoutMs(m_dm.defaultIni())) != 0)
                return false;
            const auto [host, port] = Registry::splitServerName(server);
            // No user name: the server knows this station's own account
            // (peer or trust authentication), no password is sent.
            spec = db::ConnectionSpec::postgres(
                host, port, set.dbName2, set.userId,
                set.userId.isEmpty() ? QString() : databasePassword(set.userId, set.userPass, m_dm.defaultIni()));
        } else {
            // A name of blanks only counts as not configured.
            if (set.dbName1.trimmed().isEmpty()) {
                m_ui.message(QStringLiteral("提示："),
                             QStringLiteral("当前所选账套没有配置数据库文件！\n\n") + kMissingFileHint, MsgIcon::Warning);
                return false;
            }
            const QString path = Registry::sqlitePath(m_dm.home().root(), set.dbName1);
            state.dbName = path;
            // Opening an SQLite database can create a missing file, so a wrong path is caught here
            // and named in the message.
            if (!QFileInfo::exists(path)) {
                m_ui.message(QStringLiteral("提示："),
                             QStringLiteral("当前所选账套配置的数据库文件[") + path + QStringLiteral("]不存在！") +
                                 QStringLiteral("\n\n") + kMissingFileHint,
                             MsgIcon::Warning);
                return false;
            }
            spec = db::ConnectionSpec::sqlite(path);
            // A file that is no account set is refused before it is written to.
            spec.requiredTable = QStringLiteral("GG_XTBL");
        }
        spec.timeoutSeconds = m_connectTimeOut;
        progress(0);
        m_dm.connectMain(spec);
        progress(100);
        // Reached only when connectMain did not throw. Later login presses, for example after a
        // wrong password, then reuse this connection.
        m_connectionReady = true;
        return true;
    } catch (const DbError& e) {
        // Ends the progress display for a failure as well, before the message is shown.
        progress(100);
        m_ui.message(QStringLiteral("提示："), QStringLiteral("数据库连接失败！原因：") + e.message(), MsgIcon::Warning);
        return false;
    }
}

// Needs the user values that checkUser has put into the state. The row is keyed by the employee
// code, so logging in once by code and once by login name updates one row instead of adding a
// second.
void LoginService::rememberLogin(bool rememberPassword, const QString& password)
{
    const LoginState& state = m_dm.state();
    db::Database& zt = m_dm.registry();
    db::Transaction tr(zt);
    const QVariant existing = zt.scalar(
        QStringLiteral("select BM from GG_DL where ") + zt.dialect().equalsCi(QStringLiteral("BM")), {state.operatorCode});
    // MM is written empty on every login, which also wipes a value left there earlier.
    const db::Values values = {{QStringLiteral("MC"), state.operatorName},
                               {QStringLiteral("DLMC"), state.loginName},
                               {QStringLiteral("MM"), QString()},
                               {QStringLiteral("JZMM"), rememberPassword ? QStringLiteral("T") : QStringLiteral("F")}};
    if (existing.isNull()) {
        db::Values row = values;
        row.prepend({QStringLiteral("BM"), state.operatorCode});
        zt.insertRow(QStringLiteral("GG_DL"), row);
    } else {
        // Uses the stored code rather than the one in the state, because the search ignores case
        // and the two spellings may differ.
        zt.updateRows(QStringLiteral("GG_DL"), values, {{QStringLiteral("BM"), existing}});
    }
    tr.commit();

    // The keyring follows only after the row is committed. Logging in without the option removes
    // the password kept under this set and login name.
    if (canRememberPasswords()) {
        if (rememberPassword)
            m_passwords->store(state.accountSetName, state.loginName, password);
        else
            m_passwords->clear(state.accountSetName, state.loginName);
    }
}

void LoginService::writeStationSettings()
{
    IniFile& ini = m_dm.defaultIni();
    const LoginState& state = m_dm.state();
    ini.writeString(kPublicSection, QStringLiteral("LoginName"), state.loginName);
    ini.writeInteger(kPublicSection, QStringLiteral("LineNo"), m_serviceLine);
    const QString oem = QStringLiteral("OEM");
    // Brand number 0 records its labels in the file. Other brands delete the three keys, so labels
    // from an earlier run with brand 0 do not remain.
    if (m_dm.branding().brandNo == 0) {
        ini.writeInteger(oem, QStringLiteral("OemType"), 0);
        ini.writeString(oem, QStringLiteral("VerType"), m_dm.branding().editionLabel);
        ini.writeString(oem, QStringLiteral("SoftName"), m_dm.branding().productTitle);
    } else {
        ini.deleteKey(oem, QStringLiteral("OemType"));
        ini.deleteKey(oem, QStringLiteral("VerType"));
        ini.deleteKey(oem, QStringLiteral("SoftName"));
    }
}

LoginService::Outcome LoginService::login(const QString& loginName, const QString& password, bool rememberPassword)
{
    // The connection is made at the first press and kept for the following ones.
    if (!m_connectionReady && !connectAccountSet())
        return Outcome::Refused;
    LoginState& state = m_dm.state();
    const QString warnCaption = QStringLiteral("提示");

    try {
        // Read before the login name is looked at, so a connection problem is reported even when
        // the name is empty.
        getServerDateTime(m_dm.main(), state);
    } catch (const DbError& e) {
        m_ui.message(warnCaption, e.message(), MsgIcon::Warning);
        return Outcome::Refused;
    }
    if (loginName.isEmpty()) {
        m_ui.message(warnCaption, QStringLiteral("[登录名称]还没有填写呢!"), MsgIcon::Warning);
        return Outcome::Refused;
    }

    try {
        QString passwordNow;
        const UserCheck check = checkUser(m_dm.main(), m_dm.defaultIni(), loginName, password, state, m_ui,
                                          warnCaption, &passwordNow);
        // Nothing to show here: checkUser has given its message, or the user cancelled setting a
        // new administrator password.
        if (check == UserCheck::Refused)
            return Outcome::Refused;
        if (check == UserCheck::WrongPassword) {
            // Attempts 1 and 2 show the message and keep the dialog open; the third ends it
            // without one. The counter is never reset, so choosing another account set does not
            // start it again.
            if (++m_failedAttempts > 2)
                return Outcome::Cancelled;
            m_ui.message(warnCaption, QStringLiteral("[登录密码]不正确,请重新填写!"), MsgIcon::Warning);
            return Outcome::Refused;
        }
        // Passes the password valid from now on, which differs from the typed one after the
        // administrator has set a new one.
        rememberLogin(rememberPassword, passwordNow);

        // Set only for an accepted user, and before loadSettings receives the state.
        state.stationCode = stationCode(state.dbType, m_selected);
        writeStationSettings();
    } catch (const DbError& e) {
        m_ui.message(warnCaption, e.message(), MsgIcon::Warning);
        return Outcome::Refused;
    } catch (const std::exception& e) {
        m_ui.message(warnCaption, db::failureText(e), MsgIcon::Warning);
        return Outcome::Refused;
    }

    try {
        // A refusal closes all data and ends the dialog. A database error only refuses this press:
        // the connection stays ready and the next press repeats the user check. In both cases the
        // login has already been remembered.
        if (!loadSettings(m_dm.main(), state, m_dm.defaultIni(), m_ui)) {
            m_dm.closeAllData();
            return Outcome::Cancelled;
        }
    } catch (const DbError& e) {
        m_ui.message(warnCaption, e.message(), MsgIcon::Warning);
        return Outcome::Refused;
    }
    // Comes last, so that the log records only logins whose settings were loaded.
    writeSystemLog(m_dm.main(), state, QStringLiteral("进入系统(后台)"));
    return Outcome::Accepted;
}

// ---------------------------------------------------------------------------

SessionInfo describeSession(const TFormDM& dm)
{
    const LoginState& s = dm.state();
    SessionInfo info;
    info.caption = dm.branding().applicationTitle() + u' ' + QLatin1String(kProgramVersion) + QStringLiteral(" － ") +
                   s.companyName;
    info.accountSetPanel = QStringLiteral("账套名称：") + s.accountSetName;
    info.operatorPanel = QStringLiteral("操作员：") + s.operatorName;
    info.machinePanel = QStringLiteral("机器号：") + s.hostName;
    // The menu caption names the action on offer, not the current state: an enabled set shows
    // 账套取消启用. The month is written without a leading zero.
    if (s.accountSetEnabled) {
        info.enableMenuCaption = QStringLiteral("账套取消启用");
        info.periodPanel = QStringLiteral("会计期间：") + QString::number(s.accountYear) + QStringLiteral("年") +
                           QString::number(s.currentMonth) + QStringLiteral("月");
    } else {
        info.enableMenuCaption = QStringLiteral("账套启用");
        info.periodPanel = QStringLiteral("会计期间：账套未启用");
    }
    return info;
}

} // namespace lc
