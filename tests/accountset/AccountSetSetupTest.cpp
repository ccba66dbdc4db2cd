// The management window's logic without the window: the registry list and
// its rules, the SQLite path rule, the field checks of a PostgreSQL row,
// creating formal and demonstration sets with the questions answered either
// way, maintenance, and the password that guards the destructive actions
// before anybody has logged in.
#include "accountset/AccountSetSetup.h"
#include "accountset/DbLogins.h"
#include "core/LoginState.h"
#include "core/Passwords.h"
#include "core/db/Database.h"
#include "platform/IniFile.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

using namespace lc;
using namespace lc::accountset;
using lc::db::ConnectionSpec;
using lc::db::Database;
using lc::db::DbKind;
using lc::test::ScriptedInteraction;
using lc::test::TestHome;

namespace {

// Shared ground for the plain and the per-kind tests below. It is no test class itself: each user
// derives from it and from a GoogleTest base. It stands first among the bases, so it is built
// before the test base and destroyed after it.
class SetupFixture {
protected:
    SetupFixture() : zt(ConnectionSpec::sqlite(home.home().registryPath())), ini(home.home().defaultIni())
    {
        zt.open();
    }
    // Each call builds a new object over the same registry, ini and scripted user. What a setup
    // object remembers, such as a password already given for a row, therefore ends with that
    // object, while queued answers and shown texts carry over to the next one.
    AccountSetSetup setup(SetupOrigin origin = SetupOrigin::LoginDialog, const LoginState* user = nullptr)
    {
        return AccountSetSetup(home.home(), zt, ini, ui, origin, user);
    }
    // Reads the registry afresh on each call, so it shows what was stored and not what a setup
    // object holds. A ticked second row named 乙 comes out as "2:乙:1".
    QStringList names()
    {
        QStringList n;
        for (const AccountSetEntry& e : Registry(zt).accountSets())
            n << QStringLiteral("%1:%2:%3").arg(e.xh).arg(e.name).arg(e.isDefault ? 1 : 0);
        return n;
    }

    // Must stay the first member: the constructor takes the paths for zt and ini from it. Members
    // are destroyed in reverse order, so it also outlives the database opened inside it.
    TestHome home;
    Database zt;
    IniFile ini;
    ScriptedInteraction ui;
};

class AccountSetListTest : public SetupFixture, public ::testing::Test {};

// The date passed in shapes only the proposed database names, 2024-03-12 giving MyDB20240312; the
// creation date is today's. The row is read back through a new Registry, which shows that
// appendNew has already stored it.
TEST_F(AccountSetListTest, NewRowsTakeTheListDefaults)
{
    auto s = setup();
    const AccountSetEntry a = s.appendNew(QDate(2024, 3, 12));
    const AccountSetEntry b = s.appendNew(QDate(2024, 3, 12));
    EXPECT_EQ(a.xh, 1);
    EXPECT_EQ(b.xh, 2);
    const AccountSetEntry stored = Registry(zt).accountSets().at(0);
    EXPECT_TRUE(stored.name.isEmpty());
    EXPECT_EQ(stored.created.date(), QDate::currentDate());
    EXPECT_EQ(stored.dbType, 0);
    EXPECT_EQ(stored.dbName1, QStringLiteral("MyDB20240312.db"));
    EXPECT_EQ(stored.dbName2, QStringLiteral("MyDB20240312"));
    EXPECT_EQ(stored.serverName, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(stored.timeOut, 15);
    EXPECT_EQ(stored.lineNo, 1);
    EXPECT_FALSE(stored.isDefault);
    EXPECT_EQ(stored.ztType, 0);
}

TEST_F(AccountSetListTest, DeleteRenumbersAndTheDefaultStaysWithOneName)
{
    auto s = setup();
    // Builds rows 1 to 5, with 乙 at both 2 and 4. The duplicate is needed below, because the
    // default tick goes by name and not by row number.
    for (const QString& n : {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙"), QStringLiteral("乙"),
                             QStringLiteral("丁")}) {
        AccountSetEntry e = s.appendNew();
        e.name = n;
        s.store(e);
    }
    // Ticking one row clears the rows of other names; a row of the same name keeps its tick.
    s.setDefault(1, true);
    // Row 4 takes the tick from row 1, since 甲 is another name. Ticking row 2 next leaves row 4
    // alone, so both 乙 rows end up ticked.
    s.setDefault(4, true);
    s.setDefault(2, true);
    EXPECT_EQ(names(), QStringList({"1:甲:0", "2:乙:1", "3:丙:0", "4:乙:1", "5:丁:0"}));
    // Clearing goes by name as well: unticking row 4 also clears row 2, the other 乙.
    s.setDefault(4, false);
    EXPECT_EQ(names(), QStringList({"1:甲:0", "2:乙:1", "3:丙:0", "4:乙:0", "5:丁:0"}));

    // Rows 3 to 5 move up to 2 to 4, so the remove(4) that follows takes 丁, which was row 5 at
    // first. With three rows left, the next new row gets number 4: the numbers stay without gaps.
    s.remove(2);
    EXPECT_EQ(names(), QStringList({"1:甲:0", "2:丙:0", "3:乙:0", "4:丁:0"}));
    s.remove(4);
    EXPECT_EQ(names(), QStringList({"1:甲:0", "2:丙:0", "3:乙:0"}));
    EXPECT_EQ(s.appendNew().xh, 4);
}

TEST_F(AccountSetListTest, SqlitePathRuleKeepsTypedNamesWhereTheyBelong)
{
    const QString data = home.root() + QStringLiteral("/DATA/");
    const QString outside = QDir::tempPath() + QStringLiteral("/x/test");
    // An empty expected value means the name is refused. A bare name goes into DATA and an
    // absolute path stays where it is; ".db" is added only when no suffix was typed, so
    // shop.sqlite keeps its own and loses just the blanks around it.
    const struct {
        QString typed, expected;
    } cases[] = {
        {QStringLiteral("test"), data + QStringLiteral("test.db")},
        {QStringLiteral("test.db"), data + QStringLiteral("test.db")},
        {QStringLiteral(" shop.sqlite "), data + QStringLiteral("shop.sqlite")},
        {outside, outside + QStringLiteral(".db")},
        {outside + QStringLiteral(".db"), outside + QStringLiteral(".db")},
        // Refused: relative folders, parent parts, backslashes, nothing.
        {QStringLiteral("../test"), {}},
        {QStringLiteral(".."), {}},
        {QStringLiteral("sub/test"), {}},
        {QStringLiteral("/tmp/../etc/test"), {}},
        {QStringLiteral("a\\b"), {}},
        {QStringLiteral("   "), {}},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_EQ(Registry::checkedSqlitePath(home.root(), c.typed, &error), c.expected) << c.typed.toStdString();
        // The error text and the path exclude each other: an accepted name must leave the error
        // empty, a refused one must fill it.
        EXPECT_EQ(error.isEmpty(), !c.expected.isEmpty()) << c.typed.toStdString();
    }
    // The name itself would pass, but a directory of that name already stands in DATA, so it
    // cannot become a database file.
    QDir().mkpath(data + QStringLiteral("folder.db"));
    QString error;
    EXPECT_TRUE(Registry::checkedSqlitePath(home.root(), QStringLiteral("folder.db"), &error).isEmpty());
}

TEST_F(AccountSetListTest, ServerRowsAreCheckedInTheirFieldOrder)
{
    auto s = setup();
    AccountSetEntry e = AccountSetEntry::proposed(QDate::currentDate(), 1);
    e.dbType = 1;
    // Only the first gap is reported: the second row has a database but no server, and still gets
    // the server message. The rule on user names holds for Maintenance and Administer alone and
    // minds the case, so POSTGRES is refused for Maintenance and accepted for Use.
    const struct {
        QString server, user, database;
        ServerMode mode;
        QString message; // empty: accepted
    } cases[] = {
        {{}, {}, {}, ServerMode::Use, QStringLiteral("[服务器]没有填写！")},
        {{}, {}, QStringLiteral("db"), ServerMode::Use, QStringLiteral("[服务器]没有填写！")},
        {QStringLiteral("h"), {}, {}, ServerMode::Use, QStringLiteral("[用户名]没有填写！")},
        {QStringLiteral("h"), QStringLiteral("u"), {}, ServerMode::Use, QStringLiteral("[数据库]没有填写！")},
        {QStringLiteral("h"), QStringLiteral("POSTGRES"), QStringLiteral("db"), ServerMode::Maintenance,
         QStringLiteral("[用户名]必须是[postgres]或[admin]！")},
        {QStringLiteral("h"), QStringLiteral("clerk"), QStringLiteral("db"), ServerMode::Administer,
         QStringLiteral("[用户名]必须是[postgres]或[admin]！")},
        {QStringLiteral("h"), QStringLiteral("x"), QStringLiteral("db;drop"), ServerMode::Use,
         QStringLiteral("[数据库]名称只能由字母、数字和下划线组成，且不能以数字开头！")},
        {QStringLiteral("h"), QStringLiteral("POSTGRES"), QStringLiteral("db"), ServerMode::Use, {}},
        {QStringLiteral("h,5433"), QStringLiteral("admin"), QStringLiteral("db"), ServerMode::Administer, {}},
    };
    for (const auto& c : cases) {
        // Without this an accepted row, which shows no message, would be compared with the text
        // left by the refused row before it.
        ui.clear();
        e.serverName = c.server;
        e.userId = c.user;
        e.dbName2 = c.database;
        const auto spec = s.serverSpec(e, c.mode);
        EXPECT_EQ(spec.has_value(), c.message.isEmpty()) << QString(c.server + c.user + c.database).toStdString();
        EXPECT_EQ(ui.lastText(), c.message) << QString(c.server + c.user + c.database).toStdString();
    }
    e.serverName = QStringLiteral("db.local,5433");
    e.userId = QStringLiteral("postgres");
    e.dbName2 = QStringLiteral("shop");
    // Zero and negative time-outs fall back to 15 seconds; from 1 upwards the value is used as it
    // stands.
    for (const auto& [timeOut, used] : {std::pair{0, 15}, {-3, 15}, {1, 1}, {40, 40}}) {
        e.timeOut = timeOut;
        // Maintenance mode connects to the server's postgres database although the row names shop,
        // because PostgreSQL cannot drop a database over a connection to that same database. The
        // server field is split at the comma into host and port.
        const auto spec = s.serverSpec(e, ServerMode::Maintenance);
        ASSERT_TRUE(spec);
        EXPECT_EQ(spec->timeoutSeconds, used);
        EXPECT_EQ(spec->host, QStringLiteral("db.local"));
        EXPECT_EQ(spec->port, 5433);
        EXPECT_EQ(spec->databaseName, QStringLiteral("postgres"));
    }
}

// --- creation, maintenance and the password, on both kinds ------------------------------

class AccountSetSetupTest : public SetupFixture, public test::DbTest {
protected:
    // The database goes before the roles, since PostgreSQL refuses to drop a role that still owns
    // something or holds rights in a database. An empty pgName means the test never called
    // entry(), and "if exists" covers a test that stopped before the role was made.
    void TearDown() override
    {
        if (kind() == DbKind::PostgreSQL && !pgName.isEmpty()) {
            Database maint(*test::postgresServer());
            maint.open();
            test::dropTestDatabase(maint, pgName);
            if (!md5User.isEmpty()) {
                maint.exec(QStringLiteral("drop role if exists \"%1\"").arg(md5User));
                maint.exec(QStringLiteral("drop role if exists \"%1\"").arg(DbLogins::groupRoleName(pgName)));
            }
        }
    }
    // On PostgreSQL each call makes up a new database name and overwrites pgName, and TearDown
    // drops only the last one, so a test calls this once. Process number and serial, as in
    // lc_ztsetup_4711_1, keep runs on one server apart.
    AccountSetEntry entry()
    {
        AccountSetEntry e = AccountSetEntry::proposed(QDate::currentDate(), 1);
        e.name = QStringLiteral("新账套");
        e.dbType = kind() == DbKind::SQLite ? 0 : 1;
        // Typed without a folder or suffix, so by the path rule it becomes DATA/shop.db, the file
        // exists() looks for.
        e.dbName1 = QStringLiteral("shop");
        if (kind() == DbKind::PostgreSQL) {
            static int serial = 0;
            pgName = QStringLiteral("lc_ztsetup_%1_%2").arg(QCoreApplication::applicationPid()).arg(++serial);
            const ConnectionSpec server = *test::postgresServer();
            // Host and port share the one server field, joined by a comma, in the form serverSpec
            // takes apart again.
            e.serverName = server.host + u',' + QString::number(server.port);
            e.userId = server.userName;
            e.userPass = server.password;
            e.dbName2 = pgName;
        }
        return e;
    }
    // Answers the PostgreSQL question "您确信要新建数据库吗?".
    void answerNewDatabase(bool yes)
    {
        // A SQLite set does not raise this question. An answer queued for it anyway would stay in
        // the script and be taken by a later question, or fail the checks that no answer is left.
        if (kind() == DbKind::PostgreSQL)
            yes ? ui.answerYes() : ui.answerNo();
    }
    // Looks at the file system or the server's catalogue directly, so the result does not depend
    // on the setup code under test.
    bool exists()
    {
        if (kind() == DbKind::SQLite)
            return QFile::exists(home.root() + QStringLiteral("/DATA/shop.db"));
        Database maint(*test::postgresServer());
        maint.open();
        return maint.scalar(QStringLiteral("select count(*) from pg_database where datname=?"), {pgName}).toInt() > 0;
    }
    // Works with its own silent user, so the texts and queued answers in ui stay as the test left
    // them. A failed connection gives -1, which fails both the "equal to 0" and the "greater than
    // 0" checks instead of passing as an empty table.
    int count(const AccountSetEntry& e, const QString& sql)
    {
        SilentInteraction quiet;
        AccountSetSetup probe(home.home(), zt, ini, quiet, SetupOrigin::LoggedIn);
        auto db = probe.connect(e);
        return db ? db->scalar(sql).toInt() : -1;
    }

    // Notes for TearDown: entry() fills pgName, and md5User is filled only by the test that
    // creates a database login. Empty means there is nothing to remove.
    QString pgName;
    QString md5User;
};

// Takes one row from a refused creation through a formal set to a demonstration set. The second
// argument of create chooses the kind, false for formal and true for demonstration.
TEST_P(AccountSetSetupTest, FormalAndDemonstrationSetsAreCreated)
{
    auto s = setup();
    const AccountSetEntry e = entry();

    // No to the server's question: nothing is made.
    if (kind() == DbKind::PostgreSQL) {
        ui.answerNo();
        EXPECT_FALSE(s.create(e, false));
        EXPECT_FALSE(exists());
    }
    answerNewDatabase(true);
    ASSERT_TRUE(s.create(e, false)) << ui.texts().join(u'\n').toStdString();
    EXPECT_EQ(ui.lastText(), QStringLiteral("创建正式数据库成功！"));
    // BM_SP is empty in a formal set and filled in a demonstration set. The same count after each
    // refusal below therefore shows that the formal set was not replaced, while GG_QX shows that
    // the new set already has its starting rows.
    EXPECT_EQ(count(e, QStringLiteral("select count(*) from BM_SP")), 0);
    EXPECT_GT(count(e, QStringLiteral("select count(*) from GG_QX")), 0);

    // Replacing it needs the set's administrator password first, then the question.
    ui.clear();
    answerNewDatabase(true);
    ui.answerInput(QStringLiteral("wrong"));
    EXPECT_FALSE(s.create(e, true));
    EXPECT_EQ(ui.lastText(), QStringLiteral("密码不正确，不能执行此操作！"));
    EXPECT_EQ(count(e, QStringLiteral("select count(*) from BM_SP")), 0);

    // The set's built-in password is taken after a new one was set for it.
    answerNewDatabase(true);
    ui.answerInput(adminDefaultPassword(ini));
    ui.answerInput(QStringLiteral("n3w-pass"));
    ui.answerInput(QStringLiteral("n3w-pass"));
    // The password step succeeds this time and the run stops at the last question. The set must
    // survive, yet the password counts as given for this row.
    ui.answerNo(); // "...已存在，您确信要重新创建吗?"
    EXPECT_FALSE(s.create(e, true));
    EXPECT_TRUE(ui.lastText().endsWith(QStringLiteral("已存在，您确信要重新创建吗?")));
    EXPECT_EQ(count(e, QStringLiteral("select count(*) from BM_SP")), 0);

    // The password is asked once per row while the window is open.
    ui.clear();
    // No password is queued here: s still knows the row from the attempt before, although that one
    // ended with a No. A new setup object would have to ask again.
    answerNewDatabase(true);
    ui.answerYes();
    ASSERT_TRUE(s.create(e, true)) << ui.texts().join(u'\n').toStdString();
    EXPECT_EQ(ui.lastText(), QStringLiteral("创建演示数据库成功！"));
    EXPECT_GT(count(e, QStringLiteral("select count(*) from BM_SP")), 0);
    // Nothing left over means that every scripted answer was really asked for, so no question was
    // silently dropped.
    EXPECT_EQ(ui.pendingAnswers(), 0);
}

TEST_P(AccountSetSetupTest, DestructiveActionsNeedThePasswordBeforeALogin)
{
    const AccountSetEntry e = entry();
    {
        // Creating a set where none exists needs no password. The block ends the maker's life, so
        // nothing it remembers can help the object tested below.
        auto maker = setup(SetupOrigin::LoggedIn);
        answerNewDatabase(true);
        ASSERT_TRUE(maker.create(e, false));
    }
    // The set gets a password of its own.
    {
        auto s = setup(SetupOrigin::LoggedIn);
        auto db = s.connect(e);
        ASSERT_TRUE(db);
        // From here on the built-in password no longer opens this set; only s3cret does, until a
        // registry password is added further down.
        setAdminPassword(*db, QStringLiteral("s3cret"));
    }
    ui.clear();
    auto s = setup();
    // Cancelled or wrong: nothing happens.
    ui.answerYes();
    ui.cancelInput();
    EXPECT_FALSE(s.maintain(e));
    // At this point 864 is neither the set's own password nor a registry password, as none has
    // been set yet.
    ui.answerInput(QStringLiteral("864"));
    EXPECT_EQ(s.openForUpgrade(e), nullptr);
    EXPECT_EQ(ui.lastText(), QStringLiteral("密码不正确，不能执行此操作！"));
    if (kind() == DbKind::PostgreSQL) {
        ui.cancelInput();
        EXPECT_EQ(s.openForLoginManagement(e), nullptr);
    }
    // Searches all the texts shown and not just the last one, so a success message followed by
    // another text would still be found.
    EXPECT_FALSE(ui.showed(AccountSetSetup::maintenanceCaption(e.dbType) + QStringLiteral("成功！")));

    // The registry's password, set at the first opening, opens the way as well.
    ui.answerInput(QStringLiteral("reg-pass"));
    ui.answerInput(QStringLiteral("reg-pass"));
    EXPECT_TRUE(s.offerRegistryPassword());
    // A registry without a password yields an empty string here and fails the check, where reading
    // the empty optional directly would be undefined.
    EXPECT_TRUE(isPasswordHash(Registry(zt).adminPasswordHash().value_or(QString())));
    EXPECT_TRUE(s.offerRegistryPassword()); // asked once only
    // The Yes is for the maintenance question, the input for the password. It differs from s3cret,
    // so only the registry's password can have let this through.
    ui.answerYes();
    ui.answerInput(QStringLiteral("reg-pass"));
    EXPECT_TRUE(s.maintain(e)) << ui.texts().join(u'\n').toStdString();
    EXPECT_EQ(ui.lastText(), AccountSetSetup::maintenanceCaption(e.dbType) + QStringLiteral("成功！"));
    EXPECT_NE(s.openForUpgrade(e), nullptr); // remembered for the row

    // The set's own password works too; a logged-in administrator is not asked.
    auto again = setup();
    ui.answerInput(QStringLiteral("s3cret"));
    EXPECT_NE(again.openForUpgrade(e), nullptr);
    // Handed over by address, so it is declared before the setup object and outlives it. No input
    // is queued for the call that follows, which would fail if the administrator were asked.
    LoginState admin;
    admin.loginName = QStringLiteral("admin");
    auto loggedIn = setup(SetupOrigin::LoggedIn, &admin);
    EXPECT_NE(loggedIn.openForUpgrade(e), nullptr);
    EXPECT_EQ(ui.pendingAnswers(), 0);
}

// A login made by the database-login window: its name holds "md5", so the
// server keeps the MD5 text of the typed password. The window reaches the set
// with it as the login and the switch do.
TEST_P(AccountSetSetupTest, AnMd5LoginConnectsAsAtTheLogin)
{
    if (kind() != DbKind::PostgreSQL)
        GTEST_SKIP() << "database logins are PostgreSQL roles";
    auto s = setup(SetupOrigin::LoggedIn);
    const AccountSetEntry e = entry();
    answerNewDatabase(true);
    ASSERT_TRUE(s.create(e, false));
    // Roles belong to the whole server, hence the process number; 1234567 gives m34567_md5. The
    // name goes into the member before the role is made, so TearDown removes it even when a later
    // assertion stops the test.
    md5User = QStringLiteral("m%1_md5").arg(QCoreApplication::applicationPid() % 100000);
    {
        auto admin = s.connect(e, ServerMode::Administer);
        ASSERT_TRUE(admin);
        ASSERT_TRUE(DbLogins(*admin, ui).createUser(md5User, QStringLiteral("typed"), QStringLiteral("typed")))
            << ui.texts().join(u'\n').toStdString();
    }
    // The same database reached as the new user, with the password as typed. Turning it into the
    // MD5 text is left to serverSpec, as checked below: upper-case hex digits.
    AccountSetEntry station = e;
    station.userId = md5User;
    station.userPass = QStringLiteral("typed");
    ui.clear();
    EXPECT_TRUE(s.testConnection(station)) << ui.texts().join(u'\n').toStdString();
    EXPECT_EQ(ui.lastText(), QStringLiteral("数据库连接成功！"));
    EXPECT_EQ(s.serverSpec(station, ServerMode::Use)->password, md5HexUpper(QStringLiteral("typed")));
    // The set's administrator password is checked (and the built-in one
    // replaced) over the same login.
    ui.answerInput(adminDefaultPassword(ini));
    ui.answerInput(QStringLiteral("n3w-pass"));
    ui.answerInput(QStringLiteral("n3w-pass"));
    // The origin is LoggedIn, but no user was passed to setup(), so the password is still asked
    // for, unlike with the administrator in the test before.
    EXPECT_NE(s.openForUpgrade(station), nullptr) << ui.texts().join(u'\n').toStdString();
    EXPECT_EQ(ui.pendingAnswers(), 0);
}

TEST_P(AccountSetSetupTest, ConnectionTestReportsBothWays)
{
    auto s = setup();
    AccountSetEntry e = entry();
    // Testing a connection asks for no password, even from the login dialog. SQLite by default
    // creates a file it cannot find, so a missing one has to be noticed before opening for its
    // path to be reported. On PostgreSQL the server's own reason follows, so only the start of the
    // text is compared.
    EXPECT_FALSE(s.testConnection(e));
    if (kind() == DbKind::SQLite)
        EXPECT_EQ(ui.lastText(), QStringLiteral("数据库") + home.root() + QStringLiteral("/DATA/shop.db不存在！"));
    else
        EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("数据库连接失败！原因：")));
    answerNewDatabase(true);
    ASSERT_TRUE(s.create(e, false));
    EXPECT_TRUE(s.testConnection(e));
    EXPECT_EQ(ui.lastText(), QStringLiteral("数据库连接成功！"));
}

// GoogleTest runs TEST_P cases only when their suite is instantiated. The list tests above use
// TEST_F and need no such line.
LC_INSTANTIATE_DB_TESTS(AccountSetSetupTest);

} // namespace
