// Database logins of PostgreSQL account sets: the group role that owns the
// set, login roles in it, password changes, the "md5" user-name rule and the
// password verifiers sent instead of passwords.
#include "SessionFixture.h"

#include "accountset/DbLogins.h"
#include "core/Passwords.h"

#include <QCoreApplication>

using namespace lc;
using namespace lc::accountset;
using lc::test::ScriptedInteraction;
using lc::test::SessionTest;

namespace {

// Needs a live PostgreSQL server, since the tests create real login roles and connect with them.
// Roles belong to the server and outlive the set's database, so their names are kept in the
// fixture and TearDown drops them by name. DbLogins gets the set's own connection, while logsIn
// opens a second one under the role being tested.
class DbLoginsTest : public SessionTest {
protected:
    void SetUp() override
    {
        // Tested before the base SetUp so that other kinds skip without a set being made.
        // GoogleTest still runs TearDown after a skip; group is then empty and TearDown stops
        // early.
        if (kind() != db::DbKind::PostgreSQL)
            GTEST_SKIP() << "database logins are PostgreSQL roles";
        SessionTest::SetUp();
        // A skip inside the base SetUp returns from that function only, so logIn would run without
        // a set if this were not asked again.
        if (IsSkipped())
            return;
        logIn();
        // At most five digits: "u12345_probe" has 12 characters, just the longest name the
        // user-name check accepts. The process number keeps test runs side by side on one server
        // from using the same names.
        const QString tag = QString::number(QCoreApplication::applicationPid() % 100000);
        md5User = QStringLiteral("u") + tag + QStringLiteral("_md5");
        md5UpperUser = QStringLiteral("u") + tag + QStringLiteral("_MD5");
        probeUser = QStringLiteral("u") + tag + QStringLiteral("_probe");
        group = DbLogins::groupRoleName(set->spec().databaseName);
    }
    void TearDown() override
    {
        // The group role owns the set's database, and PostgreSQL refuses to drop a role that still
        // owns one, so the set has to go first.
        dm.reset();
        set.reset();
        if (group.isEmpty())
            return;
        db::Database maint(*lc::test::postgresServer());
        maint.open();
        // The quotes matter: unquoted, PostgreSQL folds the name to lower case, and the role
        // ending in _MD5 would stay on the server. A test creates just some of these roles, hence
        // "if exists".
        for (const QString& role : {md5User, md5UpperUser, probeUser, group})
            maint.exec(QStringLiteral("drop role if exists \"%1\"").arg(role));
    }
    // Whether the server lets `role` in with `password`: it authenticates by
    // SCRAM-SHA-256, so this holds only when the role's stored verifier
    // belongs to that password.
    bool logsIn(const QString& role, const QString& password)
    {
        // The copy keeps the set's server and database, so only the credentials decide the
        // outcome.
        db::ConnectionSpec spec = set->spec();
        spec.userName = role;
        spec.password = password;
        try {
            db::Database probe(spec);
            probe.open();
            return true;
        } catch (const db::DbError& e) {
            // Whatever DbError arises counts as a refusal. The tests therefore pair an expected
            // refusal with a login of the same role that succeeds.
            lastLoginError = e.message();
            return false;
        }
    }

    QString md5User, md5UpperUser, probeUser, group, lastLoginError;
};

// Follows the rights from the set down to the user: the group owns the database and its tables,
// the user is a member of the group, and so a session of the user can read and change the set.
TEST_P(DbLoginsTest, NewUserOwnsTheSetThroughItsGroup)
{
    DbLogins logins(dm->main(), ui);
    const QString password = QStringLiteral("p'w d"); // a quote and a blank pass unchanged
    ASSERT_TRUE(logins.createUser(md5User, password, password)) << ui.texts().join(u'|').toStdString();
    EXPECT_EQ(ui.lastText(), QStringLiteral("新建用户成功！"));
    db::Database& main = dm->main();
    const QString database = set->spec().databaseName;
    // datdba holds the owner's number, which pg_get_userbyid turns into a role name.
    EXPECT_EQ(main.scalar(QStringLiteral("select pg_get_userbyid(datdba) from pg_database where datname=?"), {database})
                  .toString(),
              group);
    // Counts the tables left with another owner; changing the owner of a database does not change
    // the owner of the tables in it.
    EXPECT_EQ(main.scalar(QStringLiteral("select count(*) from pg_tables where schemaname=current_schema() and tableowner<>?"),
                          {group}).toInt(), 0);
    EXPECT_TRUE(main.scalar(QStringLiteral("select pg_has_role(?, ?, 'member')"), {md5User, group}).toBool());
    EXPECT_TRUE(main.scalar(QStringLiteral("select rolcanlogin from pg_roles where rolname=?"), {md5User}).toBool());
    // "md5" in the name: the role's password is the MD5 text.
    EXPECT_TRUE(logsIn(md5User, md5HexUpper(password)));
    // The typed text must be refused, or the MD5 rule would not have been applied to this name.
    EXPECT_FALSE(logsIn(md5User, password));

    // "MD5" is not the rule: the typed password itself. A second user joins the same group.
    ASSERT_TRUE(logins.createUser(md5UpperUser, QStringLiteral("abc"), QStringLiteral("abc")));
    // The two names differ only in case, so this role exists beside the first one only if its name
    // was quoted when it was created.
    EXPECT_TRUE(logsIn(md5UpperUser, QStringLiteral("abc")));

    // The login acts as the owner of the set.
    db::ConnectionSpec asUser = set->spec();
    asUser.userName = md5User;
    asUser.password = md5HexUpper(password);
    db::Database userDb(asUser);
    userDb.open();
    // The user owns nothing itself: both this read and the update below work through its
    // membership in the group.
    EXPECT_EQ(userDb.scalar(QStringLiteral("select count(*) from GG_XTBL")).toInt(), 1);
    userDb.exec(QStringLiteral("update GG_XTBL set DWMC='owner test'"));
    userDb.close();

    // A name that exists already: the server's refusal after the prefix.
    ui.clear();
    // The entries are filled in and agree, so they pass the checks of the form and the request
    // gets as far as the server.
    EXPECT_FALSE(logins.createUser(md5User, QStringLiteral("x"), QStringLiteral("x")));
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("新建用户失败！原因："))) << ui.lastText().toStdString();
}

// The caller passes passwords as typed, and the MD5 rule is applied to the new one as it was at
// creation. The quote in the new password shows that it reaches the server unchanged.
TEST_P(DbLoginsTest, PasswordChange)
{
    DbLogins logins(dm->main(), ui);
    ASSERT_TRUE(logins.createUser(md5User, QStringLiteral("old"), QStringLiteral("old")));
    ASSERT_TRUE(logins.changePassword(md5User, QStringLiteral("old"), QStringLiteral("new'1"), QStringLiteral("new'1")))
        << ui.texts().join(u'|').toStdString();
    EXPECT_EQ(ui.lastText(), QStringLiteral("修改密码成功！"));
    EXPECT_TRUE(logsIn(md5User, md5HexUpper(QStringLiteral("new'1"))));
    EXPECT_FALSE(logsIn(md5User, md5HexUpper(QStringLiteral("old"))));

    ui.clear();
    // Name and passwords pass the entry checks (the name has 11 characters), so the message comes
    // from looking up the role.
    EXPECT_FALSE(logins.changePassword(QStringLiteral("nobody_here"), QStringLiteral("a"), QStringLiteral("b"),
                                       QStringLiteral("b")));
    EXPECT_EQ(ui.lastText(), QStringLiteral("修改密码失败！原因：登录用户[nobody_here]不存在！"));
}

TEST_P(DbLoginsTest, VerifierAgreesWithTheServers)
{
    // The server authenticates against the verifier computed here, with the
    // password normalised as its clients normalise it.
    db::Database& main = dm->main();
    // The wrong passwords differ in case, in a blank and in missing digits. The full-width digits
    // of the third password become plain 12 when SCRAM clients normalise it; a verifier computed
    // from the raw text would not match.
    const struct {
        QString password, wrong;
    } cases[] = {
        {QStringLiteral("Geheim 1"), QStringLiteral("geheim 1")},
        {QStringLiteral("p'w d"), QStringLiteral("p'wd")},
        {QStringLiteral("密码１２"), QStringLiteral("密码")},
    };
    for (const auto& c : cases) {
        main.exec(QStringLiteral("drop role if exists %1").arg(probeUser));
        // PostgreSQL recognises a text in the form of a SCRAM verifier and stores it as it is
        // instead of hashing it again. The role name may stand unquoted because it is all lower
        // case.
        main.exec(QStringLiteral("create role %1 login password '%2'").arg(probeUser, DbLogins::scramVerifier(c.password)));
        EXPECT_TRUE(logsIn(probeUser, c.password)) << c.password.toStdString() << lastLoginError.toStdString();
        EXPECT_FALSE(logsIn(probeUser, c.wrong)) << c.password.toStdString();
        EXPECT_TRUE(DbLogins::scramVerifierMatches(DbLogins::scramVerifier(c.password), c.password));
    }
}

LC_INSTANTIATE_DB_TESTS(DbLoginsTest);

// Needs no server and is therefore not instantiated per database kind. Both functions are called
// with entries that fail at one step after another, and the message tells which check came first.
TEST(DbLoginsEntryTest, EntriesAreCheckedInOrder)
{
    // The checks come before any statement: a SQLite connection never sees one.
    lc::test::TestAccountSet sqlite(db::DbKind::SQLite);
    ScriptedInteraction ui;
    DbLogins logins(sqlite.db(), ui);
    struct Case {
        QString name, password, confirmation, message;
    };
    // The second case has an empty password and the confirmation "a": it gets the message for the
    // empty password, so emptiness is tested before equality. The last case passes the entry
    // checks and fails on the database kind.
    const Case create[] = {
        {{}, QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("[用户名]还没有填写呢！")},
        {QStringLiteral("u1"), {}, QStringLiteral("a"), QStringLiteral("[密码]还没有填写呢！")},
        {QStringLiteral("u1"), QStringLiteral("a"), {}, QStringLiteral("[验证密码]还没有填写呢！")},
        {QStringLiteral("u1"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("[密码]与[验证密码]不一致，请重新填写！")},
        {QStringLiteral("a\"b"), QStringLiteral("a"), QStringLiteral("a"),
         QStringLiteral("[用户名]只能由字母、数字和下划线组成(最多12个字符)，且不能以数字或pg_开头！")},
        {QStringLiteral("u1"), QStringLiteral("a"), QStringLiteral("a"),
         QStringLiteral("新建用户失败！原因：只有PostgreSQL账套才有数据库登录用户！")},
    };
    for (const Case& c : create) {
        EXPECT_FALSE(logins.createUser(c.name, c.password, c.confirmation));
        EXPECT_EQ(ui.lastText(), c.message);
    }
    // The new passwords agree here, which leaves the missing old password as the reason; the next
    // call fills it in and lets the new ones differ.
    EXPECT_FALSE(logins.changePassword(QStringLiteral("u1"), {}, QStringLiteral("a"), QStringLiteral("a")));
    EXPECT_EQ(ui.lastText(), QStringLiteral("[原密码]还没有填写呢！"));
    EXPECT_FALSE(logins.changePassword(QStringLiteral("u1"), QStringLiteral("o"), QStringLiteral("a"), QStringLiteral("b")));
    EXPECT_EQ(ui.lastText(), QStringLiteral("[新密码]与[验证密码]不一致，请重新填写！"));

    EXPECT_TRUE(DbLogins::isValidUserName(QStringLiteral("shop_MD5")));
    EXPECT_FALSE(DbLogins::isValidUserName(QStringLiteral("1shop")));
    EXPECT_FALSE(DbLogins::isValidUserName(QStringLiteral("pg_shop")));
    EXPECT_FALSE(DbLogins::isValidUserName(QStringLiteral("abcdefghijklm"))); // 13
    // The rule looks at lower-case "md5" in the name: shop_md5 sends the digest, shop_MD5 the text
    // as typed.
    EXPECT_EQ(DbLogins::sentPassword(QStringLiteral("shop_md5"), QStringLiteral("abc")), md5HexUpper(QStringLiteral("abc")));
    EXPECT_EQ(DbLogins::sentPassword(QStringLiteral("shop_MD5"), QStringLiteral("abc")), QStringLiteral("abc"));
}

} // namespace
