/*
 * Runs the account-set operations on one registry entry: testing, creating, maintaining and
 * opening a set. An entry is checked field by field, turned into a connection spec (a SQLite file
 * when dbType is 0, PostgreSQL otherwise) and opened by connect(). Refusals are shown through m_ui
 * and come back as false, null or an empty value, so a caller has only to stop. Maintaining a set,
 * handing out its connection or creating over an existing one also has to pass authorize(), which
 * remembers accepted sets in m_authorized. Database errors from the Registry calls are not caught
 * here and reach the caller.
 */
#include "accountset/AccountSetSetup.h"

#include "accountset/AccountSetCreator.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/PasswordChange.h"
#include "core/Passwords.h"
#include "core/Station.h"
#include "core/db/DbError.h"
#include "platform/IniFile.h"
#include "platform/ProgramHome.h"

#include <QFileInfo>

namespace lc::accountset {

using db::ConnectionSpec;
using db::Database;
using db::DbError;
using db::DbKind;
using db::Dialect;

namespace {
const QString kBadDatabaseName =
    QStringLiteral("[数据库]名称只能由字母、数字和下划线组成，且不能以数字开头！");
} // namespace

// `user` may be null; authorize() tests it before use. The pointer is kept, so the login state has
// to stay valid as long as this object is used.
AccountSetSetup::AccountSetSetup(const ProgramHome& home, Database& registry, const IniFile& defaultIni,
                                 Interaction& ui, SetupOrigin origin, const LoginState* user)
    : m_home(home), m_registry(registry), m_ini(defaultIni), m_ui(ui), m_origin(origin), m_user(user)
{
    // Read once here, so a later change of the ini does not reach create(). A negative value
    // counts as 0.
    m_cmMax = qMax(0, defaultIni.readInteger(QStringLiteral("Public"), QStringLiteral("CM_MAX"), 0));
}

AccountSetSetup::~AccountSetSetup() = default;

// --- the list -------------------------------------------------------------------

QList<AccountSetEntry> AccountSetSetup::entries()
{
    return Registry(m_registry).accountSets();
}

AccountSetEntry AccountSetSetup::appendNew(const QDate& today)
{
    return Registry(m_registry).append(AccountSetEntry::proposed(today, 0));
}

void AccountSetSetup::store(const AccountSetEntry& entry)
{
    Registry(m_registry).update(entry);
}

void AccountSetSetup::remove(int xh)
{
    Registry(m_registry).remove(xh);
}

void AccountSetSetup::setDefault(int xh, bool isDefault)
{
    Registry(m_registry).setDefaultFlag(xh, isDefault);
}

bool AccountSetSetup::isAdministrativeLogin(const QString& userId)
{
    // The comparison is exact, including case: "Admin" is refused. serverSpec() trims the name
    // before asking.
    return userId == QLatin1String("postgres") || userId == QLatin1String("admin");
}

QString AccountSetSetup::maintenanceCaption(int dbType)
{
    // Every dbType other than 0 counts as a server, as in the branches of the other methods.
    return dbType != 0 ? QStringLiteral("整理优化数据库") : QStringLiteral("压缩修复数据库");
}

// --- connecting -------------------------------------------------------------------

QString AccountSetSetup::sqlitePath(const AccountSetEntry& entry, bool mustExist)
{
    // An empty result means the reason has already been shown, so callers return without a message
    // of their own. create() passes mustExist = false because its file may still have to be made.
    if (entry.dbName1.trimmed().isEmpty()) {
        m_ui.message(kShortPromptCaption, QStringLiteral("[数据库]没有填写！"), MsgIcon::Warning);
        return {};
    }
    QString error;
    const QString path = Registry::checkedSqlitePath(m_home.root(), entry.dbName1, &error);
    if (path.isEmpty()) {
        m_ui.message(kShortPromptCaption, error, MsgIcon::Warning);
        return {};
    }
    if (mustExist && !QFileInfo::exists(path)) {
        m_ui.message(kShortPromptCaption, QStringLiteral("数据库") + path + QStringLiteral("不存在！"), MsgIcon::Warning);
        return {};
    }
    return path;
}

// Checks the fields before the address is looked up, so a wrongly filled entry is reported without
// any lookup. The field checks show their own message; a failed lookup returns nullopt with none
// added here.
std::optional<ConnectionSpec> AccountSetSetup::serverSpec(const AccountSetEntry& entry, ServerMode mode)
{
    // The fields are named in the order server, user, database: the first
    // empty one of that order is reported.
    const QString database = entry.dbName2.trimmed();
    const QString user = entry.userId.trimmed();
    QString server = entry.serverName.trimmed();
    QString missing;
    // The tests run in reverse order and each overwrites `missing`, so the last hit wins: with
    // user and server both empty, "用户名" is replaced by "服务器". Swapping these ifs changes which
    // field is named.
    if (database.isEmpty())
        missing = QStringLiteral("数据库");
    if (user.isEmpty())
        missing = QStringLiteral("用户名");
    if (server.isEmpty())
        missing = QStringLiteral("服务器");
    if (!missing.isEmpty()) {
        m_ui.message(kShortPromptCaption, u'[' + missing + QStringLiteral("]没有填写！"), MsgIcon::Warning);
        return std::nullopt;
    }
    // Use accepts any login; Administer and Maintenance need one of the two administrative names.
    if (mode != ServerMode::Use && !isAdministrativeLogin(user)) {
        m_ui.message(kShortPromptCaption, QStringLiteral("[用户名]必须是[postgres]或[admin]！"), MsgIcon::Warning);
        return std::nullopt;
    }
    // A name of 51 or more characters gets the same message as one with a bad character.
    if (!Dialect::isPlainIdentifier(database) || database.size() > 50) {
        m_ui.message(kShortPromptCaption, kBadDatabaseName, MsgIcon::Warning);
        return std::nullopt;
    }
    // A temporary state takes the service address for the entry's line, so the state of the
    // logged-in user is not touched.
    LoginState lineState;
    setServiceBaseUrl(lineState, m_ini, entry.lineNo);
    if (resolveServerDynIp(server, lineState.serviceBaseUrl, serviceTimeoutMs(m_ini)) != 0)
        return std::nullopt;
    // Has to follow the lookup, which may replace the text in `server`. Maintenance connects to
    // the "postgres" database instead of the entry's own, because create() uses it when that
    // database may not exist yet.
    const auto [host, port] = Registry::splitServerName(server);
    // The password the login and the switch send for this user (the md5 and
    // _com rules): a login made by the database-login window works here too.
    ConnectionSpec spec = ConnectionSpec::postgres(host, port,
                                                   mode == ServerMode::Maintenance ? QStringLiteral("postgres") : database,
                                                   user, databasePassword(user, entry.userPass, m_ini));
    spec.timeoutSeconds = effectiveTimeOut(entry.timeOut);
    return spec;
}

// Returns an open connection owned by the caller, or null after a failure. For a file set `mode`
// plays no part.
std::unique_ptr<Database> AccountSetSetup::connect(const AccountSetEntry& entry, ServerMode mode)
{
    if (entry.dbType == 0) {
        const QString path = sqlitePath(entry, true);
        if (path.isEmpty())
            return nullptr;
        ConnectionSpec spec = ConnectionSpec::sqlite(path);
        spec.timeoutSeconds = effectiveTimeOut(entry.timeOut);
        spec.requiredTable = QStringLiteral("GG_XTBL"); // a file that is no set is left as it is
        auto db = std::make_unique<Database>(spec);
        try {
            db->open();
        } catch (const DbError& e) {
            m_ui.message(kShortPromptCaption, QStringLiteral("数据库链接失败！原因：") + e.message(), MsgIcon::Warning);
            return nullptr;
        }
        return db;
    }
    const auto spec = serverSpec(entry, mode);
    if (!spec)
        return nullptr;
    auto db = std::make_unique<Database>(*spec);
    try {
        db->open();
    } catch (const DbError& e) {
        m_ui.message(kShortPromptCaption, QStringLiteral("数据库连接失败！原因：") + e.message(), MsgIcon::Warning);
        return nullptr;
    }
    return db;
}

bool AccountSetSetup::testConnection(const AccountSetEntry& entry)
{
    // Only success matters here: the temporary connection is destroyed as soon as the condition
    // has been evaluated.
    if (!connect(entry))
        return false;
    m_ui.message(kShortPromptCaption, QStringLiteral("数据库连接成功！"), MsgIcon::Information);
    return true;
}

void AccountSetSetup::showServerAddress(const AccountSetEntry& entry)
{
    // A file set has no server address to show. A failed lookup below likewise ends without a
    // message from here.
    if (entry.dbType == 0)
        return;
    LoginState lineState;
    setServiceBaseUrl(lineState, m_ini, entry.lineNo);
    QString server = entry.serverName;
    if (resolveServerDynIp(server, lineState.serviceBaseUrl, serviceTimeoutMs(m_ini)) == 0)
        m_ui.message(QStringLiteral("提示："), QStringLiteral("您的服务器IP:") + server, MsgIcon::Information);
}

// --- the password check -------------------------------------------------------------

QString AccountSetSetup::authorizationKey(const AccountSetEntry& entry) const
{
    // The key names the database, not the registry row: server "db01" with database "shop" gives
    // "1|db01|shop". Two rows for the same database share one authorization, and a row edited to
    // point elsewhere is asked again.
    if (entry.dbType == 0)
        return QStringLiteral("0|") + Registry::sqlitePath(m_home.root(), entry.dbName1);
    // Both values go into one arg() call, so a "%2" inside the server name is not taken for a
    // placeholder.
    return QStringLiteral("1|%1|%2").arg(entry.serverName.trimmed(), entry.dbName2.trimmed());
}

bool AccountSetSetup::hasRegistryPassword()
{
    // Never asked and declined both count as no password; offerRegistryPassword() tells the two
    // apart.
    return !Registry(m_registry).adminPasswordHash().value_or(QString()).isEmpty();
}

bool AccountSetSetup::offerRegistryPassword()
{
    // No value means the question was never answered, an empty one that it was declined, anything
    // else is the hash. Cancelling either box or typing two different passwords stores nothing, so
    // the offer comes again next time.
    const auto stored = Registry(m_registry).adminPasswordHash();
    if (stored)
        return !stored->isEmpty();
    // Offered once: an empty answer is kept as "none", asked no more.
    const auto first = m_ui.inputText(kShortPromptCaption,
                                      QStringLiteral("首次使用账套管理，请设置账套管理密码(留空不设置)："), {}, true);
    if (!first)
        return false;
    if (first->isEmpty()) {
        Registry(m_registry).setAdminPasswordHash(QString());
        return false;
    }
    const auto second = m_ui.inputText(kShortPromptCaption, QStringLiteral("请再次输入账套管理密码："), {}, true);
    if (!second)
        return false;
    if (*second != *first) {
        m_ui.message(kShortPromptCaption, QStringLiteral("两次输入的密码不一致，账套管理密码没有设置！"), MsgIcon::Warning);
        return false;
    }
    Registry(m_registry).setAdminPasswordHash(hashPassword(*first));
    m_ui.message(kShortPromptCaption, QStringLiteral("账套管理密码设置成功！"), MsgIcon::Information);
    return true;
}

// Tries `typed` against the set's own administrator password. Wrong also covers a set that cannot
// be opened; Cancelled means that no further message is needed.
AccountSetSetup::SetPassword AccountSetSetup::checkSetPassword(const AccountSetEntry& entry, const QString& typed)
{
    std::unique_ptr<Database> db;
    try {
        if (entry.dbType == 0) {
            QString error;
            const QString path = Registry::checkedSqlitePath(m_home.root(), entry.dbName1, &error);
            if (path.isEmpty() || !QFileInfo::exists(path))
                return SetPassword::Wrong;
            db = std::make_unique<Database>(ConnectionSpec::sqlite(path));
        } else {
            // Quietly: a set that cannot be reached is checked by the
            // registry's password only.
            SilentInteraction quiet;
            // The same checks as serverSpec(), with their messages going to `quiet`. The probe's
            // own list of authorized sets does not matter, since serverSpec() never reads it.
            AccountSetSetup probe(m_home, m_registry, m_ini, quiet, m_origin, m_user);
            const auto spec = probe.serverSpec(entry, ServerMode::Use);
            if (!spec)
                return SetPassword::Wrong;
            db = std::make_unique<Database>(*spec);
        }
        db->open();
        switch (matchAdminPassword(*db, m_ini, typed)) {
        case AdminPasswordMatch::Wrong:
            return SetPassword::Wrong;
        case AdminPasswordMatch::Stored:
            return SetPassword::Accepted;
        // The built-in password matches but does not yet grant access: the break leads on to the
        // block below, where it must first be replaced.
        case AdminPasswordMatch::BuiltIn:
            break;
        }
    } catch (const DbError&) {
        return SetPassword::Wrong;
    }
    // Kept apart from the first try because an error here is shown and returned as Cancelled. As
    // Wrong it would make authorize() add the message about an incorrect password.
    try {
        return replaceBuiltInAdminPassword(*db, m_ini, m_ui, kShortPromptCaption) ? SetPassword::Accepted : SetPassword::Cancelled;
    } catch (const DbError& e) {
        m_ui.message(kShortPromptCaption, QStringLiteral("管理员密码设置失败！原因：") + e.message(), MsgIcon::Warning);
        return SetPassword::Cancelled;
    }
}

bool AccountSetSetup::authorize(const AccountSetEntry& entry)
{
    // An administrator passes unasked only when the origin is LoggedIn; with another origin or no
    // user the password is needed.
    if (m_origin == SetupOrigin::LoggedIn && m_user && m_user->isAdmin())
        return true;
    const QString key = authorizationKey(entry);
    if (m_authorized.contains(key))
        return true;
    const auto typed = m_ui.inputText(kShortPromptCaption,
                                      QStringLiteral("请输入账套[") + entry.name + QStringLiteral("]的管理员密码："),
                                      {}, true);
    if (!typed)
        return false;
    const QString registryHash = Registry(m_registry).adminPasswordHash().value_or(QString());
    // With no registry password the typed text goes straight to the set's own check, so an empty
    // entry cannot match a missing hash. A set that cannot be reached can still be authorized by
    // the registry password.
    if (registryHash.isEmpty() || !verifyPassword(*typed, registryHash)) {
        switch (checkSetPassword(entry, *typed)) {
        case SetPassword::Wrong:
            m_ui.message(kShortPromptCaption, QStringLiteral("密码不正确，不能执行此操作！"), MsgIcon::Warning);
            return false;
        case SetPassword::Cancelled:
            return false;
        case SetPassword::Accepted:
            break;
        }
    }
    // Only success is remembered; after a wrong or cancelled entry the next operation asks again.
    m_authorized.insert(key);
    return true;
}

// --- creation -----------------------------------------------------------------------

bool AccountSetSetup::create(const AccountSetEntry& entry, bool demo)
{
    const QString caption = demo ? QStringLiteral("创建演示数据库") : QStringLiteral("创建正式数据库");
    CreationOptions options;
    options.demo = demo;
    options.cmMax = m_cmMax;
    options.shareDataDir = m_home.shareDataDir();
    if (demo)
        options.demoDataDir = m_home.path(QStringLiteral("demo"));
    const schema::SchemaDictionary dict = Registry(m_registry).dictionary();
    AccountSetCreator creator(dict, m_ui);

    if (entry.dbType == 0) {
        // Tested ahead of sqlitePath() so that the message names "[数据库文件]" instead of that
        // method's "[数据库]".
        if (entry.dbName1.trimmed().isEmpty()) {
            m_ui.message(kShortPromptCaption, QStringLiteral("[数据库文件]没有填写！"), MsgIcon::Warning);
            return false;
        }
        const QString path = sqlitePath(entry, false);
        if (path.isEmpty())
            return false;
        // A new file needs no password; one that already exists does, before the creator touches
        // it.
        if (QFileInfo::exists(path) && !authorize(entry))
            return false;
        if (!creator.createSqlite(path, options))
            return false;
    } else {
        // This spec points at the "postgres" database, which is why the name of the new one is
        // passed to createPostgres() separately.
        const auto spec = serverSpec(entry, ServerMode::Maintenance);
        if (!spec)
            return false;
        if (!m_ui.ask(kShortPromptCaption, QStringLiteral("您确信要新建数据库吗?")))
            return false;
        bool exists = false;
        try {
            // Lives only inside the try block, so this connection is gone before the password
            // check and the creation begin.
            Database server(*spec);
            server.open();
            // The name is trimmed as in serverSpec() and bound as a parameter; the comparison is
            // exact, including case.
            exists = server.scalar(QStringLiteral("select count(*) from pg_database where datname=?"),
                                   {entry.dbName2.trimmed()})
                         .toInt()
                     > 0;
        } catch (const DbError& e) {
            m_ui.message(kShortPromptCaption, QStringLiteral("数据库连接失败！原因：") + e.message(), MsgIcon::Warning);
            return false;
        }
        if (exists && !authorize(entry))
            return false;
        if (!creator.createPostgres(*spec, entry.dbName2.trimmed(), options))
            return false;
    }
    m_ui.message(kShortPromptCaption, caption + QStringLiteral("成功！"), MsgIcon::Information);
    return true;
}

// --- maintenance --------------------------------------------------------------------

bool AccountSetSetup::maintain(const AccountSetEntry& entry)
{
    const QString caption = maintenanceCaption(entry.dbType);
    if (entry.dbType == 0) {
        if (!m_ui.ask(kShortPromptCaption, QStringLiteral("您确信要压缩修复数据库吗？")))
            return false;
    } else {
        // The spec itself is dropped: this call reports bad fields before the question is asked,
        // and connect() builds the spec again later.
        if (!serverSpec(entry, ServerMode::Administer))
            return false;
        if (!m_ui.ask(kShortPromptCaption, QStringLiteral("您确信客户端已经全部退出了吗?")))
            return false;
    }
    // Reports a missing file before the password is asked for, not after.
    if (entry.dbType == 0 && sqlitePath(entry, true).isEmpty())
        return false;
    if (!authorize(entry))
        return false;
    // Opened after authorize(), whose password check uses a connection of its own that is closed
    // by now.
    std::unique_ptr<Database> db = connect(entry, ServerMode::Administer);
    if (!db)
        return false;
    try {
        // Neither statement may run inside a transaction.
        db->exec(entry.dbType == 0 ? QStringLiteral("vacuum") : QStringLiteral("vacuum (analyze)"));
        db->close();
    } catch (const DbError& e) {
        m_ui.message(kShortPromptCaption,
                     caption + (entry.dbType == 0 ? QStringLiteral("失败，原因：") : QStringLiteral("失败！原因："))
                         + e.message(),
                     MsgIcon::Warning);
        return false;
    }
    m_ui.message(kShortPromptCaption, caption + QStringLiteral("成功！"), MsgIcon::Information);
    return true;
}

std::unique_ptr<Database> AccountSetSetup::openForUpgrade(const AccountSetEntry& entry)
{
    // Connecting first means no password is asked for a set that cannot be opened. If
    // authorization then fails, the open connection is released on return.
    std::unique_ptr<Database> db = connect(entry, ServerMode::Use);
    if (!db || !authorize(entry))
        return nullptr;
    return db;
}

std::unique_ptr<Database> AccountSetSetup::openForLoginManagement(const AccountSetEntry& entry)
{
    // A SQLite file has no server logins to manage; null is returned without a message.
    if (entry.dbType == 0)
        return nullptr;
    std::unique_ptr<Database> db = connect(entry, ServerMode::Administer);
    if (!db || !authorize(entry))
        return nullptr;
    return db;
}

} // namespace lc::accountset
