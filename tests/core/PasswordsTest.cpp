// Password digests, the scramble of remembered settings, salted hashes and
// the one password check of employees and the administrator, with the
// upgrade of plain passwords left in old data.
#include "core/Passwords.h"
#include "core/db/Database.h"
#include "platform/IniFile.h"
#include "support/TestDatabase.h"

#include <QTemporaryDir>

using namespace lc;
using lc::test::TestAccountSet;

// Covers the password functions from the bottom up: digest and scramble as pure text functions,
// then hashing and verifying, then the employee and administrator checks that read and write an
// account set. The database tests rest on the earlier ones, since they use isPasswordHash to tell
// an upgraded value from a plain one. A stored plain value is replaced by its hash during a
// successful check, so the order of calls within a test matters. The hash cost is a setting shared
// by the whole process, and the test that changes it puts it back.
TEST(PasswordsTest, Md5IsTheUpperCaseDigestOfTheGbkBytes)
{
    struct Case {
        QString text;
        const char* digest;
    };
    // The expected digests pin the encoding as well as the algorithm: the same characters hashed
    // as UTF-8 would give other digests, so a change of encoding shows in the Chinese rows while
    // the ASCII row would still pass.
    const Case cases[] = {
        {QString(), "D41D8CD98F00B204E9800998ECF8427E"},    // the empty message (RFC 1321)
        {QStringLiteral("abc"), "900150983CD24FB0D6963F7D28E17F72"},
        {QStringLiteral("中文"), "BCCE109775E8E1972E9F5FCDA3E12895"}, // bytes D6 D0 CE C4, not UTF-8
        {QStringLiteral("管理员密码864"), "F63EE2EA9B5726D92BF3AC2C6283B726"},
        {QStringLiteral("\U0001F600"), "D1457B72C3FB323A2671125AEF3EAB5D"}, // no GBK form: counts as "?"
    };
    for (const Case& c : cases) {
        EXPECT_EQ(md5HexUpper(c.text), QLatin1String(c.digest)) << c.text.toStdString();
        EXPECT_EQ(md5HexUpper(c.text, u'Q'), u'\'' + QLatin1String(c.digest) + u'\'');
        EXPECT_EQ(md5HexUpper(c.text, u'q'), QLatin1String(c.digest)); // only 'Q' quotes
    }
}

TEST(PasswordsTest, ScrambleIsItsOwnInverseAndSurvivesTheSettingsFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    IniFile ini(dir.filePath(QStringLiteral("Default.ini")));
    // Chosen for what a settings file could spoil: quotes, semicolons, equals signs, brackets,
    // inner blanks, non-ASCII text and a surrogate pair.
    const QString texts[] = {
        QStringLiteral("a"),
        QStringLiteral("abc123"),
        QStringLiteral("!#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"),
        QStringLiteral("短信密码"),
        QStringLiteral("pass word 密码 with blanks"),
        QString(200, u'x'), // longer than the key sequence
        QStringLiteral("é\U0001F600ß"),
    };
    for (const QString& t : texts) {
        // One function works both ways, so a remembered setting needs no separate decoding call;
        // the length stays the same too.
        const QString s = scrambleText(t);
        EXPECT_EQ(s.size(), t.size());
        EXPECT_EQ(scrambleText(s), t) << t.toStdString();
        EXPECT_EQ(scrambleText(t, 1), s);
        // The single letter and the text with the surrogate pair are held to length and round trip
        // alone; the longer ones must also come out changed.
        if (t.size() > 1 && t != QStringLiteral("é\U0001F600ß")) {
            EXPECT_NE(s, t) << t.toStdString();
        }
        // What a settings file gives back unscrambles to the text.
        ini.writeString(QStringLiteral("SMS"), QStringLiteral("Password"), s);
        EXPECT_EQ(scrambleText(ini.readString(QStringLiteral("SMS"), QStringLiteral("Password"))), t)
            << t.toStdString();
    }
    EXPECT_EQ(scrambleText(QString()), QString());
    // A second argument of 1 gave the same result as the default above, while 2 and -1 give an
    // empty text and not the input unchanged.
    EXPECT_EQ(scrambleText(QStringLiteral("abc"), 2), QString());
    EXPECT_EQ(scrambleText(QStringLiteral("abc"), -1), QString());
}

TEST(PasswordsTest, HashesAreSaltedAndVerifyOnlyTheirPassword)
{
    // The salt is random for each call, so two hashes of one password differ and cannot be
    // compared with each other; both must be checked through verifyPassword, which takes the salt
    // from the stored text.
    const QString h1 = hashPassword(QStringLiteral("密码Secret"));
    const QString h2 = hashPassword(QStringLiteral("密码Secret"));
    EXPECT_TRUE(h1.startsWith(QLatin1String("$argon2id$")));
    EXPECT_NE(h1, h2); // salted
    EXPECT_TRUE(isPasswordHash(h1));
    EXPECT_TRUE(verifyPassword(QStringLiteral("密码Secret"), h1));
    EXPECT_TRUE(verifyPassword(QStringLiteral("密码Secret"), h2));
    EXPECT_FALSE(verifyPassword(QStringLiteral("密码secret"), h1));
    EXPECT_FALSE(verifyPassword(QString(), h1));
    EXPECT_FALSE(verifyPassword(h1, h1)); // the hash text is no password

    // The empty password hashes like any other: the result accepts the empty text and refuses a
    // single blank.
    const QString empty = hashPassword(QString());
    EXPECT_TRUE(verifyPassword(QString(), empty));
    EXPECT_FALSE(verifyPassword(QStringLiteral(" "), empty));
}

// Test programs hash with the minimum limits (their main() selects them); the
// program's interactive limits stay what hashPassword writes otherwise, and a
// hash of either kind verifies whatever the current setting.
TEST(PasswordsTest, HashCostSetsTheLimitsTheHashRecords)
{
    // The destructor restores the minimum cost however the test is left, so the tests after it do
    // not go on hashing with the slow limits.
    struct Restore {
        ~Restore() { setPasswordHashCost(PasswordHashCost::Minimum); }
    } restore;
    setPasswordHashCost(PasswordHashCost::Interactive);
    const QString slow = hashPassword(QStringLiteral("pw"));
    // The standard Argon2 text form carries its own limits: m is memory in KiB (65536 is 64 MiB),
    // t the passes and p the lanes.
    EXPECT_TRUE(slow.startsWith(QLatin1String("$argon2id$v=19$m=65536,t=2,p=1$"))) << slow.toStdString();
    setPasswordHashCost(PasswordHashCost::Minimum);
    const QString cheap = hashPassword(QStringLiteral("pw"));
    EXPECT_TRUE(cheap.startsWith(QLatin1String("$argon2id$v=19$m=8,t=1,p=1$"))) << cheap.toStdString();
    EXPECT_TRUE(isPasswordHash(cheap));
    // Checked while the minimum cost is set: verifying reads the limits from the hash text, so
    // changing the cost does not shut out passwords stored earlier.
    EXPECT_TRUE(verifyPassword(QStringLiteral("pw"), slow));
    EXPECT_TRUE(verifyPassword(QStringLiteral("pw"), cheap));
    EXPECT_FALSE(verifyPassword(QStringLiteral("pW"), cheap));
}

TEST(PasswordsTest, PlainStoredValuesAreComparedExactly)
{
    struct Case {
        const char* typed;
        const char* stored;
        bool match;
    };
    // Plain values match on exact equality, with case and trailing blanks counting. The last row
    // begins like a hash but is not a complete one, so the prefix alone must not make
    // isPasswordHash true.
    const Case cases[] = {
        {"Secret", "Secret", true},
        {"secret", "Secret", false},
        {"Secret ", "Secret", false},
        {"", "", true},
        {"x", "", false},
        {"", "x", false},
        {"$argon2id$abc", "$argon2id$abc", true}, // not a hash: a plain value
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(isPasswordHash(QString::fromUtf8(c.stored))) << c.stored;
        EXPECT_EQ(verifyPassword(QString::fromUtf8(c.typed), QString::fromUtf8(c.stored)), c.match)
            << c.typed << " / " << c.stored;
    }
}

namespace {

// Gives each database test an account set and its own settings file, with helpers that read and
// write the password columns directly, past the functions under test.
class PasswordsDbTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(dir.isValid());
        ini = std::make_unique<IniFile>(dir.filePath(QStringLiteral("Default.ini")));
    }
    void addEmployee(const QString& code, const QVariant& password)
    {
        db().insertRow(QStringLiteral("BM_YG"), {{QStringLiteral("BM"), code},
                                                 {QStringLiteral("MC"), QString(QStringLiteral("员工") + code)},
                                                 {QStringLiteral("MM"), password}});
    }
    QString employeeStored(const QString& code)
    {
        return db().scalar(QStringLiteral("select MM from BM_YG where BM=?"), {code}).toString();
    }
    QString adminStored() { return db().scalar(QStringLiteral("select AdminPassword from GG_XTBL")).toString(); }
    // The one system-variables row (the seed data may have made it).
    void setAdminStored(const QVariant& value)
    {
        // exec returns the number of rows changed; 0 means the table has no row yet, and then one
        // is inserted. This keeps GG_XTBL at one row whatever the seed data did.
        if (db().exec(QStringLiteral("update GG_XTBL set AdminPassword=?"), {value}) == 0)
            db().insertRow(QStringLiteral("GG_XTBL"), {{QStringLiteral("AdminPassword"), value}});
    }

    QTemporaryDir dir;
    std::unique_ptr<IniFile> ini;
};

} // namespace

TEST_P(PasswordsDbTest, PlainEmployeePasswordIsUpgradedAtTheFirstSuccessfulCheck)
{
    addEmployee(QStringLiteral("001"), QStringLiteral("Secret"));

    // Differs from the stored value in one letter's case, and must leave the row as it was: an
    // upgrade after a failed check would store a hash of the wrong password.
    EXPECT_FALSE(checkEmployeePassword(db(), QStringLiteral("001"), QStringLiteral("secret")));
    EXPECT_EQ(employeeStored(QStringLiteral("001")), QStringLiteral("Secret")); // not after a failure

    EXPECT_TRUE(checkEmployeePassword(db(), QStringLiteral("001"), QStringLiteral("Secret")));
    const QString stored = employeeStored(QStringLiteral("001"));
    EXPECT_TRUE(isPasswordHash(stored));
    EXPECT_FALSE(stored.contains(QLatin1String("Secret")));

    EXPECT_TRUE(checkEmployeePassword(db(), QStringLiteral("001"), QStringLiteral("Secret")));
    EXPECT_FALSE(checkEmployeePassword(db(), QStringLiteral("001"), QStringLiteral("secret")));
    // A second hashing would give a different text because of the new salt, so equality shows the
    // row was not rewritten by the two checks before it.
    EXPECT_EQ(employeeStored(QStringLiteral("001")), stored); // a hash is not hashed again

    EXPECT_FALSE(checkEmployeePassword(db(), QStringLiteral("999"), QStringLiteral("Secret"))); // no such employee
}

TEST_P(PasswordsDbTest, EmptyEmployeePasswordMatchesOnlyAnEmptyOneAndStaysEmpty)
{
    addEmployee(QStringLiteral("001"), QString(""));
    addEmployee(QStringLiteral("002"), QVariant()); // null as left by older windows
    // The two rows differ in storage, one an empty text and one NULL, yet must behave alike. A
    // successful check leaves both empty: the upgrade to a hash applies to passwords with text in
    // them.
    for (const QString& code : {QStringLiteral("001"), QStringLiteral("002")}) {
        EXPECT_FALSE(checkEmployeePassword(db(), code, QStringLiteral("864")));
        EXPECT_TRUE(checkEmployeePassword(db(), code, QString()));
        EXPECT_TRUE(employeeStored(code).isEmpty()) << code.toStdString();
    }
}

TEST_P(PasswordsDbTest, NewPasswordsAreStoredAsHashes)
{
    addEmployee(QStringLiteral("001"), QStringLiteral("old"));
    setEmployeePassword(db(), QStringLiteral("001"), QStringLiteral("新密码"));
    EXPECT_TRUE(isPasswordHash(employeeStored(QStringLiteral("001"))));
    EXPECT_TRUE(checkEmployeePassword(db(), QStringLiteral("001"), QStringLiteral("新密码")));
    EXPECT_FALSE(checkEmployeePassword(db(), QStringLiteral("001"), QStringLiteral("old")));
    // Setting a password for a code that has no row is an error and not a silent success with
    // nothing stored.
    EXPECT_THROW(setEmployeePassword(db(), QStringLiteral("999"), QStringLiteral("x")), db::DbError);

    // An account set without its GG_XTBL row: the change adds it.
    db().exec(QStringLiteral("delete from GG_XTBL"));
    setAdminPassword(db(), QStringLiteral("adm!n"));
    EXPECT_TRUE(isPasswordHash(adminStored()));
    EXPECT_TRUE(checkAdminPassword(db(), *ini, QStringLiteral("adm!n")));
    EXPECT_FALSE(checkAdminPassword(db(), *ini, QStringLiteral("864")));
    setAdminPassword(db(), QStringLiteral("again"));
    // The second setAdminPassword must update the row that the first one added; another insert
    // would make the count 2.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from GG_XTBL")).toInt(), 1);
    EXPECT_TRUE(checkAdminPassword(db(), *ini, QStringLiteral("again")));
}

TEST_P(PasswordsDbTest, AdminWithoutStoredPasswordUsesTheDefaultSetting)
{
    // No GG_XTBL row, then a row with an empty password: the default applies.
    db().exec(QStringLiteral("delete from GG_XTBL"));
    // Step 0 runs without a row and step 1 with an empty password, through the same checks. Step 1
    // begins with the Boss1 setting left by step 0, so the deleteKey below is needed before 864
    // can be accepted again.
    for (int step = 0; step < 2; ++step) {
        if (step == 1)
            setAdminStored(QString(""));
        ini->deleteKey(QStringLiteral("Public"), QStringLiteral("AdminDefaultPassword"));
        EXPECT_TRUE(checkAdminPassword(db(), *ini, QStringLiteral("864")));
        // Having no stored password does not mean that an empty one is accepted, unlike for
        // employees.
        EXPECT_FALSE(checkAdminPassword(db(), *ini, QString()));

        ini->writeString(QStringLiteral("Public"), QStringLiteral("AdminDefaultPassword"), QStringLiteral("Boss1"));
        EXPECT_TRUE(checkAdminPassword(db(), *ini, QStringLiteral("Boss1")));
        EXPECT_FALSE(checkAdminPassword(db(), *ini, QStringLiteral("boss1")));
        EXPECT_FALSE(checkAdminPassword(db(), *ini, QStringLiteral("864")));

        // The default is never written into the account set.
        EXPECT_TRUE(adminStored().isEmpty());
    }
}

TEST_P(PasswordsDbTest, PlainAdminPasswordIsUpgradedAtTheFirstSuccessfulCheck)
{
    setAdminStored(QStringLiteral("plain"));
    // A stored password, even a plain one, puts the default out of use.
    EXPECT_FALSE(checkAdminPassword(db(), *ini, QStringLiteral("864")));
    EXPECT_FALSE(checkAdminPassword(db(), *ini, QStringLiteral("Plain")));
    EXPECT_EQ(adminStored(), QStringLiteral("plain"));

    EXPECT_TRUE(checkAdminPassword(db(), *ini, QStringLiteral("plain")));
    EXPECT_TRUE(isPasswordHash(adminStored()));
    EXPECT_TRUE(checkAdminPassword(db(), *ini, QStringLiteral("plain")));
    EXPECT_FALSE(checkAdminPassword(db(), *ini, QStringLiteral("864")));
}

// TEST_P bodies run only when their suite is instantiated with parameters, so a database suite
// needs this line.
LC_INSTANTIATE_DB_TESTS(PasswordsDbTest);
