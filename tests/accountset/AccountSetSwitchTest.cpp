// The account-set switch on both kinds (list, connection by the login's
// rules, the user check, failed attempts, station code, the login state),
// and the server-address service it resolves PostgreSQL server names with.
#include "AddressService.h"
#include "SessionFixture.h"

#include "accountset/AccountSetSwitch.h"
#include "core/LoginService.h"
#include "core/Station.h"
#include "platform/IniFile.h"

#include <QElapsedTimer>

using namespace lc;
using namespace lc::accountset;
using lc::test::AddressService;
using lc::test::SessionTest;
using Outcome = AccountSetSwitch::Outcome;

namespace {

// Gives each test two registered sets: index 0 is the session's own, index 1 a second one whose
// company name and employee differ. Those differences let a test tell which database it is really
// connected to.
class AccountSetSwitchTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be checked here
        // before the session's objects are used.
        if (IsSkipped())
            return;
        other = std::make_unique<lc::test::TestAccountSet>(kind());
        other->db().exec(QStringLiteral("update GG_XTBL set DWMC='第二家'"));
        addEmployee(other->db(), QStringLiteral("0007"), QStringLiteral("李四"), QStringLiteral("ls"), QStringLiteral("pw2"),
                    QStringLiteral("'SEE_CB'"));
        // Sets are added to the end of the list and the last one becomes the preselected row. That
        // gives index 1 here, and 2 or 3 in the tests that register more.
        registerSets({entry(QStringLiteral("第一套"), set->spec()), entry(QStringLiteral("第二套"), other->spec())});
        logIn();
    }
    void TearDown() override
    {
        // After a switch the data module is connected to the second set, so it has to go before
        // that set is removed. The base then clears away its own.
        dm.reset();
        other.reset();
        SessionTest::TearDown();
    }
    // First character of the station code; the list index follows it. The second set is thus "01"
    // on SQLite and "11" on PostgreSQL.
    QString kindDigit() const { return kind() == db::DbKind::SQLite ? QStringLiteral("0") : QStringLiteral("1"); }

    std::unique_ptr<lc::test::TestAccountSet> other;
};

TEST_P(AccountSetSwitchTest, SwitchesToTheChosenSetAndRefillsTheLoginState)
{
    AccountSetSwitch sw(*dm, ui);
    sw.readAccountSetList();
    ASSERT_EQ(sw.accountSets().size(), 2);
    EXPECT_EQ(sw.selectedIndex(), 1); // the default row
    // The state is 0 until the first login attempt, 1 once an attempt was refused and 2 after a
    // switch, as this test and the refusals below show.
    EXPECT_EQ(sw.switchState(), 0);

    // No set is chosen first: the preselected row is already the second one, the only set to which
    // SetUp added the employee ls.
    ASSERT_EQ(sw.login(QStringLiteral("ls"), QStringLiteral("pw2")), Outcome::Switched) << ui.texts().join(u'|').toStdString();
    EXPECT_EQ(sw.switchState(), 2);
    const LoginState& s = dm->state();
    EXPECT_EQ(s.accountSetName, QStringLiteral("第二套"));
    EXPECT_EQ(s.operatorCode, QStringLiteral("0007"));
    EXPECT_EQ(s.operatorName, QStringLiteral("李四"));
    EXPECT_EQ(s.loginName, QStringLiteral("ls"));
    EXPECT_EQ(s.operatorDept, QStringLiteral("01"));
    EXPECT_EQ(s.defaultWarehouse, QStringLiteral("02"));
    EXPECT_EQ(s.otherRights, QStringLiteral("'SEE_CB'"));
    EXPECT_EQ(s.dbType, kind() == db::DbKind::SQLite ? 0 : 1);
    // The login's rule: the kind, then the list index from 0.
    EXPECT_EQ(s.stationCode, kindDigit() + QStringLiteral("1"));
    EXPECT_TRUE(s.serverToday.isValid());
    // Asks over the live connection. The login state could be refilled while the connection still
    // led to the old set; this line would show it.
    EXPECT_EQ(dm->main().scalar(QStringLiteral("select DWMC from GG_XTBL")).toString(), QStringLiteral("第二家"));
}

// Bill numbers carry the station code: a set gets the same one whether it was
// reached by the login or by a switch.
TEST_P(AccountSetSwitchTest, TheSwitchGivesTheStationCodeOfTheLogin)
{
    // For each set the code given by the login is noted, then the switch leaves for the other set
    // (1 - index turns 0 into 1 and 1 into 0) and comes back. Without that detour an unchanged
    // code would pass even if the switch never worked one out.
    for (int index : {0, 1}) {
        LoginService login(*dm, ui, nullptr);
        ASSERT_TRUE(login.open());
        login.selectAccountSet(index);
        ASSERT_EQ(login.login(QStringLiteral("admin"), QStringLiteral("864"), false), LoginService::Outcome::Accepted)
            << ui.texts().join(u'|').toStdString();
        const QString byLogin = dm->state().stationCode;

        AccountSetSwitch sw(*dm, ui);
        sw.readAccountSetList();
        sw.selectAccountSet(1 - index);
        ASSERT_EQ(sw.login(QStringLiteral("admin"), QStringLiteral("864")), Outcome::Switched);
        sw.selectAccountSet(index);
        ASSERT_EQ(sw.login(QStringLiteral("admin"), QStringLiteral("864")), Outcome::Switched);
        EXPECT_EQ(dm->state().stationCode, byLogin) << index;
    }
}

TEST_P(AccountSetSwitchTest, TheSameSetAgainAsAdministrator)
{
    AccountSetSwitch sw(*dm, ui);
    sw.readAccountSetList();
    sw.selectAccountSet(0);
    // The name is matched without regard to case and kept in the state as "admin". Choosing the
    // set that is already open counts as a full switch and does not end early.
    ASSERT_EQ(sw.login(QStringLiteral("ADMIN"), QStringLiteral("864")), Outcome::Switched);
    EXPECT_EQ(dm->state().loginName, QStringLiteral("admin"));
    EXPECT_EQ(dm->state().operatorCode, QStringLiteral("000"));
    EXPECT_EQ(dm->state().stationCode, kindDigit() + QStringLiteral("0"));
    EXPECT_EQ(dm->state().accountSetName, QStringLiteral("第一套"));
}

TEST_P(AccountSetSwitchTest, WrongPasswordsAreCountedAndTheFourthEndsTheProgram)
{
    AccountSetSwitch sw(*dm, ui);
    sw.readAccountSetList();
    // The count lives in this one switch object, so all attempts have to go through it. Clearing
    // the texts each time makes sure the message belongs to the attempt just made.
    for (int i = 1; i <= 3; ++i) {
        ui.clear();
        EXPECT_EQ(sw.login(QStringLiteral("ls"), QStringLiteral("bad")), Outcome::Refused);
        EXPECT_EQ(ui.lastText(), QStringLiteral("[登录密码]不正确,请重新填写!"));
        EXPECT_EQ(sw.failedAttempts(), i);
    }
    // Refusals of other kinds do not count.
    EXPECT_EQ(sw.login(QStringLiteral("nobody"), QStringLiteral("x")), Outcome::Refused);
    EXPECT_EQ(ui.lastText(), QStringLiteral("[登录名称]不存在,请重新填写!"));
    EXPECT_EQ(sw.login(QString(), QStringLiteral("x")), Outcome::Refused);
    EXPECT_EQ(ui.lastText(), QStringLiteral("[登录名称]还没有填写呢!"));
    // Still 3 after the unknown and the empty login name. The next wrong password is therefore the
    // fourth, the one that ends the program.
    EXPECT_EQ(sw.failedAttempts(), 3);
    // The user stays the one logged in before; a press happened.
    EXPECT_EQ(dm->state().operatorCode, QStringLiteral("000"));
    EXPECT_EQ(sw.switchState(), 1);

    // Needed to show that the fourth failure is silent: the texts of the earlier refusals would
    // otherwise still be there.
    ui.clear();
    EXPECT_EQ(sw.login(QStringLiteral("ls"), QStringLiteral("bad")), Outcome::EndProgram);
    EXPECT_TRUE(ui.texts().isEmpty());
}

TEST_P(AccountSetSwitchTest, AMissingFileIsReported)
{
    if (kind() != db::DbKind::SQLite)
        GTEST_SKIP() << "a SQLite account set";
    // Names a file inside DATA that is never created. Registered third, it becomes the preselected
    // row, index 2.
    AccountSetEntry gone = entry(QStringLiteral("第三套"), db::ConnectionSpec::sqlite(home->path(QStringLiteral("DATA/gone.db"))));
    registerSets({gone});
    AccountSetSwitch sw(*dm, ui);
    sw.readAccountSetList();
    ASSERT_EQ(sw.selectedIndex(), 2);
    EXPECT_EQ(sw.login(QStringLiteral("admin"), QStringLiteral("864")), Outcome::Refused);
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("当前所选账套配置的数据库文件[")));
    // The run stops at the missing file, before any user can be checked, so no connection is
    // marked as ready. The attempt still moves the state to 1.
    EXPECT_FALSE(sw.connectionReady());
    EXPECT_EQ(sw.switchState(), 1);
}

// A PostgreSQL server name that is a company code is resolved through the
// address service; a failed look-up stops the switch without a message.
TEST_P(AccountSetSwitchTest, ServerNamesResolvedByTheAddressService)
{
    if (kind() != db::DbKind::PostgreSQL)
        GTEST_SKIP() << "server names belong to PostgreSQL sets";
    AddressService service;
    // Replies are filed under the plain code in small letters, the form in which the service is
    // asked, whatever blanks and capitals the row holds.
    service.replies[QStringLiteral("shop01.org")] = other->spec().host;
    // The switch learns the service's address from this ini entry, so it has to be written before
    // the first login attempt below.
    IniFile(home->home().defaultIni()).writeString(QLatin1String(station::kSection), QStringLiteral("Line1Url"), service.baseUrl());
    AccountSetEntry coded = entry(QStringLiteral("第三套"), other->spec());
    // Blank, capitals and port are there on purpose. With port 5432 the row reads "
    // Shop01.ORG,5432": only shop01.org is looked up, and the port stays with the address that
    // comes back.
    coded.serverName = QStringLiteral(" Shop01.ORG,%1").arg(other->spec().port);
    AccountSetEntry unknown = entry(QStringLiteral("第四套"), other->spec());
    unknown.serverName = QStringLiteral("nobody.top");
    registerSets({coded, unknown});

    AccountSetSwitch sw(*dm, ui);
    sw.readAccountSetList();
    ASSERT_EQ(sw.selectedIndex(), 3);
    ui.clear();
    EXPECT_EQ(sw.login(QStringLiteral("ls"), QStringLiteral("pw2")), Outcome::Refused);
    EXPECT_TRUE(ui.texts().isEmpty()); // silent
    EXPECT_FALSE(sw.connectionReady());
    EXPECT_EQ(dm->state().operatorCode, QStringLiteral("000"));

    sw.selectAccountSet(2);
    ASSERT_EQ(sw.login(QStringLiteral("ls"), QStringLiteral("pw2")), Outcome::Switched) << ui.texts().join(u'|').toStdString();
    // Kind 1 for PostgreSQL, then list index 2. The resolved address has no part in the code.
    EXPECT_EQ(dm->state().stationCode, QStringLiteral("12"));
    // The codes in the order they were asked: the refused attempt on row 3 first, then row 2. One
    // look-up per attempt, with blanks and port already removed.
    EXPECT_EQ(service.codes, (QStringList{QStringLiteral("nobody.top"), QStringLiteral("shop01.org")}));
    EXPECT_EQ(dm->main().scalar(QStringLiteral("select DWMC from GG_XTBL")).toString(), QStringLiteral("第二家"));
}

LC_INSTANTIATE_DB_TESTS(AccountSetSwitchTest);


// --- the address service ---------------------------------------------------------------------

TEST(ServerAddressTest, ResolutionCases)
{
    AddressService service;
    service.replies[QStringLiteral("shop01.org")] = QStringLiteral("10.0.0.5");
    service.replies[QStringLiteral("chain.top")] = QStringLiteral(" db.example.net \r\n"); // trimmed
    service.replies[QStringLiteral("port.org")] = QStringLiteral("10.0.0.6:6543");
    service.replies[QStringLiteral("empty.org")] = QString();
    service.replies[QStringLiteral("page.org")] = QStringLiteral("<html><body>502</body></html>");
    service.replies[QStringLiteral("two.org")] = QStringLiteral("10.0.0.1 10.0.0.2");
    service.replies[QStringLiteral("a&b.org")] = QStringLiteral("10.0.0.9");
    // A result of 0 means the name can be used, either resolved or in no need of it; 1 means the
    // look-up failed. After a failure the name has to read as it was given, so nothing from a bad
    // reply ends up in it.
    struct Case {
        QString given;
        int result;
        QString after;
    };
    const Case cases[] = {
        {QStringLiteral("Shop01.ORG,1433"), 0, QStringLiteral("10.0.0.5,1433")}, // case and port
        {QStringLiteral("  shop01.org  "), 0, QStringLiteral("10.0.0.5")},       // trimmed
        {QStringLiteral("CHAIN.TOP"), 0, QStringLiteral("db.example.net")},     // the other suffix
        {QStringLiteral("port.org"), 0, QStringLiteral("10.0.0.6:6543")},       // an address with a port
        {QStringLiteral("MyServer "), 0, QStringLiteral("MyServer")},           // no service code
        {QStringLiteral("db.example.com,5432"), 0, QStringLiteral("db.example.com,5432")},
        {QStringLiteral("unknown.org"), 1, QStringLiteral("unknown.org")},      // "null"
        {QStringLiteral("empty.org"), 1, QStringLiteral("empty.org")},          // empty reply
        {QStringLiteral("page.org"), 1, QStringLiteral("page.org")},            // not an address
        {QStringLiteral("two.org"), 1, QStringLiteral("two.org")},
        {QStringLiteral("a&b.org"), 0, QStringLiteral("10.0.0.9")},             // encoded query
    };
    for (const Case& c : cases) {
        // The call rewrites the name it is given, so each case works on a copy and the original
        // stays for the failure text.
        QString name = c.given;
        EXPECT_EQ(resolveServerDynIp(name, service.baseUrl(), 3000), c.result) << c.given.toStdString();
        EXPECT_EQ(name, c.after) << c.given.toStdString();
    }
    // An unencoded "&" would end the parameter and the service would see only "a". Finding the
    // whole code in its list shows that the query was encoded.
    EXPECT_TRUE(service.codes.contains(QStringLiteral("a&b.org")));
    ASSERT_FALSE(service.userAgents.isEmpty());
    EXPECT_EQ(service.userAgents.first(), QString::fromLatin1(station::kUserAgent));
}

TEST(ServerAddressTest, ASilentServiceTimesOut)
{
    AddressService silent;
    silent.silent = true;
    QElapsedTimer clock;
    clock.start();
    QString name = QStringLiteral("shop.org");
    // The limit is 300 ms, while the check below allows 3000, so a slow machine does not fail the
    // test but a call that ignores its limit does. Running out of time counts as a failed look-up,
    // result 1.
    EXPECT_EQ(resolveServerDynIp(name, silent.baseUrl(), 300), 1);
    EXPECT_LT(clock.elapsed(), 3000);
}

} // namespace
