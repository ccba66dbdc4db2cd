// The login on both database kinds: account-set list, connecting a set of
// either kind, the user check, remembering the login, the station code, the
// Default.ini writes, the log entry and a refusal by the settings load; and
// the station helpers (server-address service over a loopback HTTP server,
// database password rules) and the data module's reconnect and shut-down.
#include "core/DataModule.h"
#include "core/LoginService.h"
#include "core/Passwords.h"
#include "core/Station.h"
#include "core/db/Database.h"
#include "platform/IniFile.h"
#include "platform/Keyring.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHome.h"

#include <QElapsedTimer>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>

using namespace lc;
using lc::test::ScriptedInteraction;
using lc::test::TestAccountSet;
using lc::test::TestHome;
using Outcome = lc::LoginService::Outcome;

namespace {

const QString kPublic = QStringLiteral("Public");
const QString kWrongPassword = QStringLiteral("[登录密码]不正确,请重新填写!");

// A keyring in memory.
class FakePasswordStore final : public PasswordStore {
public:
    bool up = true;
    QHash<QString, QString> kept;

    bool available() override { return up; }
    bool store(const QString& set, const QString& login, const QString& password) override
    {
        kept[set + u'|' + login] = password;
        return true;
    }
    std::optional<QString> lookup(const QString& set, const QString& login) override
    {
        const auto it = kept.constFind(set + u'|' + login);
        return it == kept.cend() ? std::nullopt : std::optional<QString>(*it);
    }
    bool clear(const QString& set, const QString& login) override { return kept.remove(set + u'|' + login) > 0; }
};

// The address service: answers GET /api/erp/GetServerDynIp?compCode=<code>
// from a table; a code that is not in it gets "null". silent: accept the
// connection and never answer.
class AddressService : public QObject {
public:
    QHash<QString, QString> replies;
    bool silent = false;
    QStringList requests;

    AddressService()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                m_sockets << s;
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { answer(s); });
            }
        });
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    void answer(QTcpSocket* s)
    {
        const QByteArray request = s->readAll();
        if (silent)
            return;
        const QString target = QString::fromLatin1(request.split(' ').value(1));
        requests << target;
        const QUrl url(QStringLiteral("http://x") + target);
        QByteArray body = "null";
        if (url.path() == QLatin1String("/api/erp/GetServerDynIp")) {
            const QString code = QUrlQuery(url).queryItemValue(QStringLiteral("compCode"));
            if (replies.contains(code))
                body = replies.value(code).toUtf8();
        }
        s->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        s->disconnectFromHost();
    }
    QTcpServer m_server;
    QList<QTcpSocket*> m_sockets;
};

// ---------------------------------------------------------------------------

class LoginServiceTest : public lc::test::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped())
            return;
        home = std::make_unique<TestHome>();
        set = std::make_unique<TestAccountSet>(kind());
        addEmployee(QStringLiteral("0001"), QStringLiteral("张三"), QStringLiteral("zs"), QStringLiteral("T"),
                    QStringLiteral("pw1"));
        addEmployee(QStringLiteral("0002"), QStringLiteral("李四"), QStringLiteral("ls"), QStringLiteral("F"),
                    QStringLiteral("pw2"));
        setOptions({{QStringLiteral("DWMC"), QStringLiteral("测试商店")}, {QStringLiteral("AdminPassword"), QVariant()}});
    }
    void TearDown() override
    {
        service.reset();
        dm.reset();
    }

    db::Database& db() { return set->db(); }

    // Sets columns of the options row, adding the row when there is none.
    void setOptions(const db::Values& values)
    {
        if (db().scalar(QStringLiteral("select count(*) from GG_XTBL")).toInt() == 0)
            db().insertRow(QStringLiteral("GG_XTBL"), values);
        else
            db().updateRows(QStringLiteral("GG_XTBL"), values, {});
    }

    void addEmployee(const QString& code, const QString& name, const QString& login, const QString& enabled,
                     const QString& password)
    {
        db().insertRow(QStringLiteral("BM_YG"), {{QStringLiteral("BM"), code},
                                                 {QStringLiteral("MC"), name},
                                                 {QStringLiteral("DLMC"), login},
                                                 {QStringLiteral("QY_FLAG"), enabled},
                                                 {QStringLiteral("MM"), password},
                                                 {QStringLiteral("SSBM"), QStringLiteral("01")},
                                                 {QStringLiteral("MRCK"), QStringLiteral("02")},
                                                 {QStringLiteral("QX_CD"), QStringLiteral("'XT_Backup'")},
                                                 {QStringLiteral("QX_QT"), QStringLiteral("'SEE_CB'")}});
    }

    // The registry entry of the test's account set.
    AccountSetEntry entry(const QString& name) const
    {
        AccountSetEntry e = AccountSetEntry::proposed(QDate::currentDate(), 0);
        e.name = name;
        const db::ConnectionSpec& spec = set->spec();
        if (kind() == db::DbKind::SQLite) {
            e.dbType = 0;
            e.dbName1 = spec.filePath;
        } else {
            e.dbType = 1;
            e.dbName2 = spec.databaseName;
            e.serverName = spec.host + (spec.port > 0 ? QStringLiteral(",%1").arg(spec.port) : QString());
            e.userId = spec.userName;
            e.userPass = spec.password;
        }
        return e;
    }

    // Registers entries (the last one default) and opens the service.
    void registerSets(const QList<AccountSetEntry>& entries)
    {
        {
            db::Database zt(db::ConnectionSpec::sqlite(home->home().registryPath()));
            zt.open();
            Registry registry(zt);
            for (const AccountSetEntry& e : entries)
                registry.append(e);
            if (!entries.isEmpty())
                registry.setDefault(entries.last().name);
        }
        start();
    }
    void start()
    {
        dm = std::make_unique<TFormDM>(home->home());
        service = std::make_unique<LoginService>(*dm, ui, &keyring);
        ASSERT_TRUE(service->open());
    }
    void registerOwnSet() { registerSets({entry(QStringLiteral("测试账套"))}); }

    QString ini(const QString& section, const QString& key)
    {
        return IniFile(home->home().defaultIni()).readString(section, key, QStringLiteral("<none>"));
    }
    QStringList rememberedRow(const QString& code)
    {
        db::Query q = dm->registry().query(QStringLiteral("select MC,DLMC,MM,JZMM from GG_DL where BM=?"), {code});
        if (!q.next())
            return {};
        return {q.text(QStringLiteral("MC")), q.text(QStringLiteral("DLMC")), q.text(QStringLiteral("MM")),
                q.text(QStringLiteral("JZMM"))};
    }
    int logRows(const QString& content, const QString& code)
    {
        return db().scalar(QStringLiteral("select count(*) from GG_LOG where CONTENT=? and BM=?"), {content, code})
            .toInt();
    }
    // The administrator with a password of his own: the built-in one must
    // be replaced at its first use.
    QString adminPassword()
    {
        setAdminPassword(db(), QStringLiteral("adm1n"));
        return QStringLiteral("adm1n");
    }
    QString kindDigit() const { return kind() == db::DbKind::SQLite ? QStringLiteral("0") : QStringLiteral("1"); }

    std::unique_ptr<TestHome> home;
    std::unique_ptr<TestAccountSet> set;
    ScriptedInteraction ui;
    FakePasswordStore keyring;
    std::unique_ptr<TFormDM> dm;
    std::unique_ptr<LoginService> service;
};

TEST_P(LoginServiceTest, AdministratorInAnyCaseLogsInAsAdmin)
{
    registerOwnSet();
    EXPECT_EQ(service->selectedIndex(), 0);
    const QString password = adminPassword();
    for (const QString& typed : {QStringLiteral("Admin"), QStringLiteral("ADMIN"), QStringLiteral("aDmIn")}) {
        SCOPED_TRACE(typed.toStdString());
        ASSERT_EQ(service->login(typed, password, false), Outcome::Accepted) << ui.texts().join(u'|').toStdString();
        const LoginState& s = dm->state();
        EXPECT_EQ(s.loginName, QStringLiteral("admin"));
        EXPECT_EQ(s.operatorCode, QStringLiteral("000"));
        EXPECT_EQ(s.operatorName, QStringLiteral("管理员"));
        EXPECT_EQ(s.accountSetName, QStringLiteral("测试账套"));
        EXPECT_EQ(s.stationCode, kindDigit() + QStringLiteral("0"));
        EXPECT_TRUE(s.serverToday.isValid());
        EXPECT_EQ(ini(kPublic, QStringLiteral("LoginName")), QStringLiteral("admin"));
        EXPECT_EQ(ini(kPublic, QStringLiteral("LineNo")), QStringLiteral("1"));
        EXPECT_EQ(rememberedRow(QStringLiteral("000")),
                  (QStringList{QStringLiteral("管理员"), QStringLiteral("admin"), QString(), QStringLiteral("F")}));
    }
    EXPECT_TRUE(ui.shown().isEmpty());
    // Settings were loaded and every login wrote its log entry.
    EXPECT_EQ(dm->state().companyName, QStringLiteral("测试商店"));
    EXPECT_EQ(logRows(QStringLiteral("进入系统(后台)"), QStringLiteral("000")), 3);
}

TEST_P(LoginServiceTest, BuiltInAdministratorPasswordIsReplacedBeforeTheLogin)
{
    registerOwnSet();
    auto storedAdmin = [&] { return db().scalar(QStringLiteral("select AdminPassword from GG_XTBL")).toString(); };
    // Cancelling the new password refuses the login: nothing is stored and
    // nobody is logged in.
    ui.cancelInput();
    EXPECT_EQ(service->login(QStringLiteral("admin"), QStringLiteral("864"), true), Outcome::Refused);
    EXPECT_EQ(storedAdmin(), QString());
    EXPECT_EQ(logRows(QStringLiteral("进入系统(后台)"), QStringLiteral("000")), 0);

    // Each refusal asks again; then the new password is stored, remembered
    // in place of the built-in one, and the login goes on.
    const std::pair<const char*, const char*> answers[] = {
        {"", nullptr}, {"864", nullptr}, {"n3w", "n3x"}, {"n3w", "n3w"}};
    for (const auto& [first, second] : answers) {
        ui.answerInput(QString::fromUtf8(first));
        if (second)
            ui.answerInput(QString::fromUtf8(second));
    }
    ui.clear();
    ASSERT_EQ(service->login(QStringLiteral("admin"), QStringLiteral("864"), true), Outcome::Accepted)
        << ui.texts().join(u'|').toStdString();
    EXPECT_EQ(ui.pendingAnswers(), 0);
    QStringList messages;
    for (const auto& shown : ui.shown())
        if (shown.kind == lc::test::ShownText::Message)
            messages << shown.text;
    EXPECT_EQ(messages, (QStringList{QStringLiteral("[新密码]还没有填写呢！"),
                                     QStringLiteral("[新密码]不能与内置的管理员密码相同！"),
                                     QStringLiteral("[新密码]与[验证密码]不一致！，请重新填写！"),
                                     QStringLiteral("管理员密码设置成功！")}));
    EXPECT_TRUE(isPasswordHash(storedAdmin()));
    EXPECT_TRUE(verifyPassword(QStringLiteral("n3w"), storedAdmin()));
    EXPECT_EQ(keyring.kept.value(QStringLiteral("测试账套|admin")), QStringLiteral("n3w"));
    EXPECT_EQ(logRows(QStringLiteral("进入系统(后台)"), QStringLiteral("000")), 1);

    // From now on only the new password opens.
    ui.clear();
    EXPECT_EQ(service->login(QStringLiteral("admin"), QStringLiteral("864"), false), Outcome::Refused);
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("[登录密码]不正确,请重新填写!")});
    EXPECT_EQ(service->login(QStringLiteral("admin"), QStringLiteral("n3w"), false), Outcome::Accepted);
}

TEST_P(LoginServiceTest, EmployeeByLoginNameOrCode)
{
    registerOwnSet();
    for (const QString& typed : {QStringLiteral("zs"), QStringLiteral("0001"), QStringLiteral("ZS")}) {
        SCOPED_TRACE(typed.toStdString());
        ASSERT_EQ(service->login(typed, QStringLiteral("pw1"), false), Outcome::Accepted) << ui.texts().join(u'|').toStdString();
        const LoginState& s = dm->state();
        EXPECT_EQ(s.operatorCode, QStringLiteral("0001"));
        EXPECT_EQ(s.operatorName, QStringLiteral("张三"));
        EXPECT_EQ(s.loginName, typed); // as typed
        EXPECT_EQ(s.operatorDept, QStringLiteral("01"));
        EXPECT_EQ(s.defaultWarehouse, QStringLiteral("02"));
        EXPECT_EQ(s.menuRights, QStringLiteral("'XT_Backup'"));
        EXPECT_FALSE(s.hideCost); // loadSettings ran with the user's rights
        EXPECT_EQ(ini(kPublic, QStringLiteral("LoginName")), typed);
        EXPECT_EQ(rememberedRow(QStringLiteral("0001")).value(1), typed);
    }
    EXPECT_EQ(logRows(QStringLiteral("进入系统(后台)"), QStringLiteral("0001")), 3);
}

TEST_P(LoginServiceTest, RefusalsKeepTheDialogOpen)
{
    registerOwnSet();
    struct Case {
        QString name, password, message;
    };
    const Case cases[] = {
        {QString(), QStringLiteral("x"), QStringLiteral("[登录名称]还没有填写呢!")},
        {QStringLiteral("nobody"), QStringLiteral("x"), QStringLiteral("[登录名称]不存在,请重新填写!")},
        // Disabled even with the right password; not counted as wrong.
        {QStringLiteral("ls"), QStringLiteral("pw2"), QStringLiteral("员工[李四]已停止使用!")},
        {QStringLiteral("0002"), QStringLiteral("pw2"), QStringLiteral("员工[李四]已停止使用!")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        ui.clear();
        EXPECT_EQ(service->login(c.name, c.password, false), Outcome::Refused);
        ASSERT_EQ(ui.shown().size(), 1);
        EXPECT_EQ(ui.lastText(), c.message);
        EXPECT_EQ(ui.shown().last().caption, QStringLiteral("提示"));
        EXPECT_EQ(ui.shown().last().icon, MsgIcon::Warning);
    }
    EXPECT_EQ(service->failedAttempts(), 0);
    EXPECT_TRUE(dm->state().operatorCode.isEmpty());
    EXPECT_EQ(logRows(QStringLiteral("进入系统(后台)"), QStringLiteral("0002")), 0);
}

// The set's server not running at login (no server on its socket folder):
// the login is refused telling what happened and what to do, never with
// the client library's text.
TEST_P(LoginServiceTest, AServerNotRunningIsToldInTheProgramsWords)
{
    if (kind() != db::DbKind::PostgreSQL)
        GTEST_SKIP() << "a SQLite set has no server";
    QTemporaryDir noServer;
    AccountSetEntry away = entry(QStringLiteral("无服务器账套"));
    away.serverName = noServer.path() + QStringLiteral(",5432");
    registerSets({away});
    ui.clear();
    EXPECT_EQ(service->login(QStringLiteral("admin"), QStringLiteral("x"), false), Outcome::Refused);
    EXPECT_EQ(ui.lastText(), QStringLiteral("数据库连接失败！原因：无法连接数据库服务器：服务器没有运行，或者网络不通。"
                                            "请确认数据库服务器已经启动、网络连接正常后再试。"));
}

TEST_P(LoginServiceTest, ThirdWrongPasswordEndsTheDialog)
{
    registerOwnSet();
    EXPECT_EQ(service->login(QStringLiteral("zs"), QStringLiteral("bad"), false), Outcome::Refused);
    EXPECT_EQ(service->login(QStringLiteral("admin"), QStringLiteral("PW1"), false), Outcome::Refused);
    EXPECT_EQ(ui.texts(), (QStringList{kWrongPassword, kWrongPassword}));
    EXPECT_TRUE(dm->state().operatorCode.isEmpty()); // nothing assigned on a wrong password
    // A change of account set does not reset the count.
    service->selectAccountSet(0);
    EXPECT_EQ(service->login(QStringLiteral("zs"), QStringLiteral("pw"), false), Outcome::Cancelled);
    EXPECT_EQ(ui.shown().size(), 2); // no third message
}

TEST_P(LoginServiceTest, TwoWrongThenRightLogsIn)
{
    registerOwnSet();
    EXPECT_EQ(service->login(QStringLiteral("zs"), QStringLiteral("x"), false), Outcome::Refused);
    EXPECT_EQ(service->login(QStringLiteral("zs"), QStringLiteral("y"), false), Outcome::Refused);
    EXPECT_EQ(service->login(QStringLiteral("zs"), QStringLiteral("pw1"), false), Outcome::Accepted);
}

TEST_P(LoginServiceTest, EmptyRegistryDoesNothing)
{
    registerSets({});
    EXPECT_TRUE(service->accountSets().isEmpty());
    EXPECT_EQ(service->selectedIndex(), -1);
    EXPECT_EQ(service->login(QStringLiteral("admin"), QStringLiteral("864"), false), Outcome::Refused);
    EXPECT_TRUE(ui.shown().isEmpty());
    EXPECT_FALSE(dm->isConnected());
    // The first start offers the administrator, without any password.
    EXPECT_EQ(rememberedRow(QStringLiteral("000")),
              (QStringList{QStringLiteral("管理员"), QStringLiteral("admin"), QString(), QStringLiteral("T")}));
}

TEST_P(LoginServiceTest, StationCodeIsKindDigitThenListIndex)
{
    EXPECT_EQ(LoginService::stationCode(1, 2), QStringLiteral("12"));
    EXPECT_EQ(LoginService::stationCode(0, 0), QStringLiteral("00"));
    EXPECT_EQ(LoginService::stationCode(1, 11), QStringLiteral("111"));

    // The test's set third in the list, after two sets that do not open.
    AccountSetEntry a = entry(QStringLiteral("甲")), b = entry(QStringLiteral("乙"));
    a.dbType = b.dbType = 0;
    a.dbName1 = b.dbName1 = QStringLiteral("missing.db");
    registerSets({a, b, entry(QStringLiteral("测试账套"))});
    ASSERT_EQ(service->selectedIndex(), 2);
    ASSERT_EQ(service->login(QStringLiteral("admin"), adminPassword(), false), Outcome::Accepted);
    EXPECT_EQ(dm->state().stationCode, kindDigit() + QStringLiteral("2"));
}

TEST_P(LoginServiceTest, RememberedPasswordGoesToTheKeyringOnly)
{
    registerOwnSet();
    ASSERT_EQ(service->login(QStringLiteral("zs"), QStringLiteral("pw1"), true), Outcome::Accepted);
    EXPECT_EQ(rememberedRow(QStringLiteral("0001")),
              (QStringList{QStringLiteral("张三"), QStringLiteral("zs"), QString(), QStringLiteral("T")}));
    EXPECT_EQ(keyring.kept.value(QStringLiteral("测试账套|zs")), QStringLiteral("pw1"));
    EXPECT_EQ(service->rememberedPassword(QStringLiteral("ZS")), QStringLiteral("pw1"));

    // Unticked: the kept password is forgotten.
    ASSERT_EQ(service->login(QStringLiteral("zs"), QStringLiteral("pw1"), false), Outcome::Accepted);
    EXPECT_EQ(rememberedRow(QStringLiteral("0001")).value(3), QStringLiteral("F"));
    EXPECT_TRUE(keyring.kept.isEmpty());
    EXPECT_TRUE(service->rememberedPassword(QStringLiteral("zs")).isEmpty());

    // Without a keyring only the name is remembered.
    keyring.up = false;
    EXPECT_FALSE(service->canRememberPasswords());
    ASSERT_EQ(service->login(QStringLiteral("zs"), QStringLiteral("pw1"), true), Outcome::Accepted);
    EXPECT_TRUE(keyring.kept.isEmpty());
    EXPECT_EQ(rememberedRow(QStringLiteral("0001")).value(2), QString());
}

TEST_P(LoginServiceTest, ClearingTheListForgetsNamesAndPasswords)
{
    registerOwnSet();
    ASSERT_EQ(service->login(QStringLiteral("zs"), QStringLiteral("pw1"), true), Outcome::Accepted);
    ui.answerNo();
    EXPECT_FALSE(service->clearRememberedLogins());
    EXPECT_EQ(service->rememberedLogins().size(), 2);
    ui.answerYes();
    EXPECT_TRUE(service->clearRememberedLogins());
    EXPECT_EQ(ui.shown().last().text, QStringLiteral("您确信要清空[登录名称]列表吗?"));
    EXPECT_EQ(ui.shown().last().caption, QStringLiteral("提示："));
    EXPECT_TRUE(service->rememberedLogins().isEmpty());
    EXPECT_TRUE(keyring.kept.isEmpty());
}

TEST_P(LoginServiceTest, BrandingZeroWritesTheOemKeysOthersDeleteThem)
{
    {
        IniFile ini(home->home().defaultIni());
        ini.writeInteger(kPublic, QStringLiteral("SoftType"), 0);
        ini.writeString(kPublic, QStringLiteral("SoftName0"), QStringLiteral("店务通"));
    }
    registerOwnSet();
    ASSERT_EQ(service->login(QStringLiteral("admin"), adminPassword(), false), Outcome::Accepted);
    EXPECT_EQ(ini(QStringLiteral("OEM"), QStringLiteral("OemType")), QStringLiteral("0"));
    EXPECT_EQ(ini(QStringLiteral("OEM"), QStringLiteral("SoftName")), QStringLiteral("朔棠店务通"));
    EXPECT_EQ(ini(QStringLiteral("OEM"), QStringLiteral("VerType")), Branding::defaultEditionName());

    IniFile(home->home().defaultIni()).writeInteger(kPublic, QStringLiteral("SoftType"), 1);
    service.reset();
    start();
    ASSERT_EQ(service->login(QStringLiteral("admin"), adminPassword(), false), Outcome::Accepted);
    for (const char* key : {"OemType", "SoftName", "VerType"})
        EXPECT_EQ(ini(QStringLiteral("OEM"), QLatin1String(key)), QStringLiteral("<none>")) << key;
}

TEST_P(LoginServiceTest, NewerVersionStampRefusesTheLogin)
{
    setOptions({{QStringLiteral("SoftVersion"), QStringLiteral("Ver99.0101")}});
    registerOwnSet();
    EXPECT_EQ(service->login(QStringLiteral("admin"), adminPassword(), false), Outcome::Cancelled);
    ASSERT_EQ(ui.shown().size(), 1);
    EXPECT_EQ(ui.shown().last().caption, QStringLiteral("升级提示"));
    EXPECT_FALSE(dm->isConnected()); // all data closed
    EXPECT_EQ(logRows(QStringLiteral("进入系统(后台)"), QStringLiteral("000")), 0);
}

TEST_P(LoginServiceTest, ConnectionProblemsAreShown)
{
    AccountSetEntry broken = entry(QStringLiteral("坏账套"));
    QString expected;
    if (kind() == db::DbKind::SQLite) {
        broken.dbName1 = QStringLiteral("gone");
        expected = QStringLiteral("当前所选账套配置的数据库文件[") + home->path(QStringLiteral("DATA/gone.db")) +
                   QStringLiteral("]不存在！");
    } else {
        broken.dbName2 = QStringLiteral("lc_no_such_database");
        expected = QStringLiteral("数据库连接失败！原因：数据库服务器上没有数据库[lc_no_such_database]。");
    }
    AccountSetEntry empty = entry(QStringLiteral("空账套"));
    empty.dbType = 0;
    empty.dbName1.clear();
    registerSets({empty, broken});

    EXPECT_FALSE(service->connectAccountSet());
    EXPECT_TRUE(ui.lastText().startsWith(expected)) << ui.lastText().toStdString();
    EXPECT_EQ(ui.shown().last().caption, QStringLiteral("提示："));
    EXPECT_FALSE(service->connectionReady());
    service->selectAccountSet(0);
    EXPECT_FALSE(service->connectAccountSet());
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("当前所选账套没有配置数据库文件！")));
}

TEST_P(LoginServiceTest, ProgressRunsFromZeroToHundred)
{
    AccountSetEntry e = entry(QStringLiteral("测试账套"));
    e.timeOut = 0;
    registerSets({e});
    QList<int> seen;
    service->setProgressHandler([&](int p) { seen << p; });
    ASSERT_TRUE(service->connectAccountSet());
    EXPECT_EQ(service->connectTimeOut(), 15);
    EXPECT_EQ(seen, (QList<int>{0, 100}));
    EXPECT_TRUE(service->connectionReady());
    service->selectAccountSet(0);
    EXPECT_FALSE(service->connectionReady());
}

// The server name of a PostgreSQL set may be a company code of the address
// service: the login resolves it and keeps the port.
TEST_P(LoginServiceTest, ServerNameResolvedThroughTheAddressService)
{
    if (kind() != db::DbKind::PostgreSQL)
        GTEST_SKIP() << "PostgreSQL sets only";
    AddressService service_;
    service_.replies[QStringLiteral("shop01.org")] = set->spec().host.isEmpty() ? QStringLiteral("localhost")
                                                                                : set->spec().host;
    IniFile(home->home().defaultIni()).writeString(QLatin1String(station::kSection), QStringLiteral("Line2Url"),
                                                   service_.baseUrl());
    AccountSetEntry e = entry(QStringLiteral("远程账套"));
    e.serverName = QStringLiteral(" Shop01.ORG,%1").arg(set->spec().port);
    e.lineNo = 2;
    AccountSetEntry unknown = entry(QStringLiteral("未知账套"));
    unknown.serverName = QStringLiteral("nobody.top");
    unknown.lineNo = 2;
    registerSets({unknown, e});
    ASSERT_EQ(service->login(QStringLiteral("admin"), adminPassword(), false), Outcome::Accepted)
        << ui.texts().join(u'|').toStdString();
    EXPECT_EQ(dm->state().serviceBaseUrl, service_.baseUrl());
    EXPECT_EQ(ini(kPublic, QStringLiteral("LineNo")), QStringLiteral("2"));

    // An unknown code stops the connection silently.
    service->selectAccountSet(0);
    ui.clear();
    EXPECT_FALSE(service->connectAccountSet());
    EXPECT_TRUE(ui.shown().isEmpty());
    EXPECT_EQ(service_.requests.size(), 2);
}

TEST_P(LoginServiceTest, ReconnectAfterALostConnection)
{
    registerOwnSet();
    ASSERT_TRUE(service->connectAccountSet());
    db::Database& main = dm->main();
    db::DbError lost(QStringLiteral("连接失败"));
    if (kind() == db::DbKind::PostgreSQL) {
        const int pid = main.scalar(QStringLiteral("select pg_backend_pid()")).toInt();
        db().query(QStringLiteral("select pg_terminate_backend(?)"), {pid});
        // A write is not repeated: its error comes back.
        try {
            main.exec(QStringLiteral("update GG_XTBL set MSG=MSG"));
            FAIL() << "the terminated connection still answers";
        } catch (const db::DbError& e) {
            lost = e;
        }
    }
    // Another error leaves the connection alone.
    EXPECT_FALSE(dm->reconnectAfterError(db::DbError(QStringLiteral("no such table: XYZ")), ui));
    EXPECT_TRUE(dm->reconnectAfterError(lost, ui)) << lost.message().toStdString();
    // The connection is reopened in place: references to it stay valid.
    EXPECT_EQ(&dm->main(), &main);
    EXPECT_EQ(main.scalar(QStringLiteral("select 1")).toInt(), 1);
    EXPECT_TRUE(ui.shown().isEmpty());
}

TEST_P(LoginServiceTest, ShutDownLogsAndWritesTheUpdaterKeys)
{
    registerOwnSet();
    IniFile(home->home().defaultIni()).writeString(QStringLiteral("Update2"), QStringLiteral("Path"), QStringLiteral("D:/up"));
    ASSERT_EQ(service->login(QStringLiteral("zs"), QStringLiteral("pw1"), false), Outcome::Accepted);
    // A socket folder, a loopback address or a file: the server is this machine.
    EXPECT_TRUE(dm->backupMayBeOffered());
    dm->shutDown();
    EXPECT_FALSE(dm->isConnected());
    EXPECT_EQ(logRows(QStringLiteral("退出系统(后台)"), QStringLiteral("0001")), 1);
    EXPECT_EQ(ini(QStringLiteral("Update1"), QStringLiteral("URL")), dm->state().serviceBaseUrl);
    EXPECT_EQ(ini(QStringLiteral("Update2"), QStringLiteral("URL")), dm->state().serviceBaseUrl);
    EXPECT_EQ(ini(QStringLiteral("Update1"), QStringLiteral("Path")), QStringLiteral("D:/up"));
}

LC_INSTANTIATE_DB_TESTS(LoginServiceTest);

// ---------------------------------------------------------------------------

TEST(StationTest, ResolveServerDynIp)
{
    AddressService service;
    service.replies[QStringLiteral("shop01.org")] = QStringLiteral("10.0.0.5");
    service.replies[QStringLiteral("html.top")] = QStringLiteral("<html>error</html>");
    struct Case {
        QString given;
        int result;
        QString after;
    };
    const Case cases[] = {
        {QStringLiteral("Shop01.ORG,1433"), 0, QStringLiteral("10.0.0.5,1433")},
        {QStringLiteral("shop01.org"), 0, QStringLiteral("10.0.0.5")},
        {QStringLiteral("MyServer "), 0, QStringLiteral("MyServer")}, // no service code: only trimmed
        {QStringLiteral("/tmp/PgSocket"), 0, QStringLiteral("/tmp/PgSocket")}, // socket folders are case-sensitive
        {QStringLiteral("unknown.org"), 1, QStringLiteral("unknown.org")},
        {QStringLiteral("html.top"), 1, QStringLiteral("html.top")},
    };
    for (const Case& c : cases) {
        QString name = c.given;
        EXPECT_EQ(resolveServerDynIp(name, service.baseUrl(), 3000), c.result) << c.given.toStdString();
        EXPECT_EQ(name, c.after) << c.given.toStdString();
    }
    EXPECT_EQ(service.requests.size(), 4);
    EXPECT_TRUE(service.requests.first().endsWith(QStringLiteral("GetServerDynIp?compCode=shop01.org")));
}

TEST(StationTest, UnreachableOrSilentServiceFailsWithinTheTimeOut)
{
    QString port;
    {
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost);
        port = QString::number(closed.serverPort());
    }
    QString name = QStringLiteral("a.org");
    EXPECT_EQ(resolveServerDynIp(name, QStringLiteral("http://127.0.0.1:") + port, 3000), 1);

    AddressService silent;
    silent.silent = true;
    QElapsedTimer clock;
    clock.start();
    name = QStringLiteral("a.org");
    EXPECT_EQ(resolveServerDynIp(name, silent.baseUrl(), 300), 1);
    EXPECT_LT(clock.elapsed(), 3000);
}

TEST(StationTest, ServiceLinesAndDatabasePasswords)
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("Default.ini")));
    ini.writeString(QLatin1String(station::kSection), QStringLiteral("Line3Url"), QStringLiteral("http://three"));
    ini.writeString(QLatin1String(station::kSection), QStringLiteral("ComPasswordPrefix"), QStringLiteral("pre-"));
    ini.writeInteger(QStringLiteral("Public"), QStringLiteral("LineNo"), 3);

    LoginState s;
    EXPECT_TRUE(setServiceBaseUrl(s, ini, 0)); // 0: the station's line
    EXPECT_EQ(s.serviceBaseUrl, QStringLiteral("http://three"));
    EXPECT_TRUE(setServiceBaseUrl(s, ini, 5));
    EXPECT_EQ(s.serviceBaseUrl, station::defaultLineUrl(5));
    EXPECT_FALSE(setServiceBaseUrl(s, ini, 6)); // unchanged
    EXPECT_EQ(s.serviceBaseUrl, station::defaultLineUrl(5));

    EXPECT_EQ(databasePassword(QStringLiteral("shop_md5"), QStringLiteral("abc"), ini), md5HexUpper(QStringLiteral("abc")));
    EXPECT_EQ(databasePassword(QStringLiteral("shop_MD5"), QStringLiteral("abc"), ini), QStringLiteral("abc"));
    EXPECT_EQ(databasePassword(QStringLiteral("md5_com"), QStringLiteral("abc"), ini), md5HexUpper(QStringLiteral("abc")));
    EXPECT_EQ(databasePassword(QStringLiteral("x_com"), QStringLiteral("abc"), ini), QStringLiteral("pre-abc"));
    EXPECT_EQ(databasePassword(QStringLiteral("postgres"), QStringLiteral("abc"), ini), QStringLiteral("abc"));

    EXPECT_EQ(displayUrl(QUrl(QStringLiteral("http://u:secret@host/api?x=1"))), QStringLiteral("http://host/api?x=1"));
}

TEST(StationTest, LocalServerForTheBackupOffer)
{
    EXPECT_TRUE(TFormDM::isLocalServer(QString(), QStringLiteral("pc1")));
    EXPECT_TRUE(TFormDM::isLocalServer(QStringLiteral("/run/postgresql"), QStringLiteral("pc1")));
    EXPECT_TRUE(TFormDM::isLocalServer(QStringLiteral("LocalHost"), QStringLiteral("pc1")));
    EXPECT_TRUE(TFormDM::isLocalServer(QStringLiteral("127.0.0.1"), QStringLiteral("pc1")));
    EXPECT_TRUE(TFormDM::isLocalServer(QStringLiteral("::1"), QStringLiteral("pc1")));
    EXPECT_TRUE(TFormDM::isLocalServer(QStringLiteral("PC1"), QStringLiteral("pc1")));
    EXPECT_FALSE(TFormDM::isLocalServer(QStringLiteral("10.0.0.5"), QStringLiteral("pc1")));
    EXPECT_FALSE(TFormDM::isLocalServer(QStringLiteral("server"), QStringLiteral("pc1")));
}

TEST(StationTest, BrandingFromDefaultIni)
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("Default.ini")));
    Branding b = Branding::read(ini); // SoftType absent: branding 2
    EXPECT_EQ(b.brandNo, 2);
    EXPECT_EQ(b.productTitle, QStringLiteral("岚川") + Branding::defaultProductName());
    EXPECT_EQ(b.applicationTitle(), b.productTitle + u'[' + Branding::defaultEditionName() + u']');
    EXPECT_EQ(b.instanceName(QStringLiteral("后台")), b.productTitle + QStringLiteral("-后台"));

    ini.writeInteger(QStringLiteral("Public"), QStringLiteral("SoftType"), 1);
    ini.writeString(QStringLiteral("Public"), QStringLiteral("SoftName1"), QStringLiteral("进销存"));
    ini.writeString(QStringLiteral("Public"), QStringLiteral("VerType1"), QStringLiteral("门店版"));
    ini.writeString(QStringLiteral("Public"), QStringLiteral("VerType2"), QStringLiteral("不用"));
    b = Branding::read(ini);
    EXPECT_EQ(b.applicationTitle(), QStringLiteral("澄溪进销存[门店版]"));

    ini.writeInteger(QStringLiteral("Public"), QStringLiteral("SoftType"), 3);
    EXPECT_FALSE(Branding::read(ini).isValid());
}

} // namespace
