// Password change and screen lock: both go through the one password routine,
// the new password is stored as a hash, and the lock accepts the current
// password (the new one right after a change).
#include "core/LoginState.h"
#include "core/PasswordChange.h"
#include "core/Passwords.h"
#include "core/db/Database.h"
#include "platform/IniFile.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <QTemporaryDir>

using namespace lc;
using lc::test::AccountSetTest;
using lc::test::ScriptedInteraction;

namespace {

// Runs changeOperatorPassword and checkCurrentPassword for two logins: an employee whose password
// is in BM_YG.MM, and the administrator, whose password is in GG_XTBL.AdminPassword. SetUp puts a
// plain password in the employee's row and empties the administrator's, so the tests begin with an
// old-style value and with no value. Calls take the same database, settings file and scripted ui;
// results are then read back from the tables and from the texts the ui recorded, besides the
// returned bool.
class PasswordChangeTest : public AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // A skip raised in the base SetUp does not return from this function, so without this
        // check the inserts below would still run in a skipped test.
        if (IsSkipped())
            return;
        ini = std::make_unique<IniFile>(dir.filePath(QStringLiteral("Default.ini")));
        db().insertRow(QStringLiteral("BM_YG"), {{QStringLiteral("BM"), QStringLiteral("0001")},
                                                 {QStringLiteral("MC"), QStringLiteral("张三")},
                                                 {QStringLiteral("MM"), QStringLiteral("old")}});
        // With no stored password the administrator is checked against the AdminDefaultPassword
        // setting until a change stores a hash.
        db().exec(QStringLiteral("update GG_XTBL set AdminPassword=''"));
        employee.loginName = QStringLiteral("zs");
        employee.operatorCode = QStringLiteral("0001");
        admin.loginName = QStringLiteral("admin");
        admin.operatorCode = QStringLiteral("000");
    }
    QString storedMM()
    {
        return db().scalar(QStringLiteral("select MM from BM_YG where BM='0001'")).toString();
    }
    // Declared before ini, so it is destroyed after it: the directory outlives the settings object
    // that points into it.
    QTemporaryDir dir;
    std::unique_ptr<IniFile> ini;
    LoginState employee;
    LoginState admin;
    ScriptedInteraction ui;
};

TEST_P(PasswordChangeTest, RefusalsChangeNothing)
{
    // Each row fails for one reason. In the third, new password and confirmation are both empty
    // and therefore agree, which leaves the missing new password as the reason; in the fourth,
    // new1 and new2 are both filled but differ.
    const struct {
        const char* old;
        const char* fresh;
        const char* confirm;
        const char* message;
    } cases[] = {
        {"wrong", "new1", "new1", "[原密码]错，请重新填写！"},
        {"", "new1", "new1", "[原密码]错，请重新填写！"},
        {"old", "", "", "[新密码]还没有填写呢！"},
        {"old", "new1", "new2", "[新密码]与[验证密码]不一致！，请重新填写！"},
    };
    for (const auto& c : cases) {
        ui.clear();
        EXPECT_FALSE(changeOperatorPassword(db(), *ini, employee, QString::fromUtf8(c.old), QString::fromUtf8(c.fresh),
                                            QString::fromUtf8(c.confirm), ui));
        EXPECT_EQ(ui.lastText(), QString::fromUtf8(c.message));
        EXPECT_EQ(ui.shown().last().caption, QStringLiteral("提示："));
        // Compared through verifyPassword and not as text, because the last two cases give the
        // right old password and a successful check may replace the plain value by its hash.
        EXPECT_TRUE(verifyPassword(QStringLiteral("old"), storedMM())) << c.old;
        EXPECT_FALSE(verifyPassword(QStringLiteral("new1"), storedMM())) << c.old;
    }
}

TEST_P(PasswordChangeTest, EmployeeChangeIsHashedAndTheLockTakesTheNewPassword)
{
    EXPECT_TRUE(checkCurrentPassword(db(), *ini, employee, QStringLiteral("old")));
    EXPECT_TRUE(changeOperatorPassword(db(), *ini, employee, QStringLiteral("old"), QStringLiteral("n3w!"),
                                       QStringLiteral("n3w!"), ui));
    EXPECT_EQ(ui.lastText(), QStringLiteral("密码更改成功！"));
    EXPECT_TRUE(isPasswordHash(storedMM()));
    EXPECT_FALSE(storedMM().contains(QStringLiteral("n3w!")));
    EXPECT_TRUE(checkCurrentPassword(db(), *ini, employee, QStringLiteral("n3w!")));
    EXPECT_FALSE(checkCurrentPassword(db(), *ini, employee, QStringLiteral("old")));
    EXPECT_FALSE(checkCurrentPassword(db(), *ini, employee, QString()));
}

TEST_P(PasswordChangeTest, AdministratorStartsFromTheDefaultPassword)
{
    // The setting takes the place of the built-in default: 864 is refused below, while 4711 opens
    // the way to the first stored password.
    ini->writeString(QStringLiteral("Public"), QStringLiteral("AdminDefaultPassword"), QStringLiteral("4711"));
    EXPECT_FALSE(changeOperatorPassword(db(), *ini, admin, QStringLiteral("864"), QStringLiteral("a"),
                                        QStringLiteral("a"), ui));
    EXPECT_TRUE(changeOperatorPassword(db(), *ini, admin, QStringLiteral("4711"), QStringLiteral("adm1n"),
                                       QStringLiteral("adm1n"), ui));
    EXPECT_TRUE(isPasswordHash(db().scalar(QStringLiteral("select AdminPassword from GG_XTBL")).toString()));
    EXPECT_TRUE(checkCurrentPassword(db(), *ini, admin, QStringLiteral("adm1n")));
    EXPECT_FALSE(checkCurrentPassword(db(), *ini, admin, QStringLiteral("4711")));
    // The employee's password is untouched.
    EXPECT_EQ(storedMM(), QStringLiteral("old"));
}

TEST_P(PasswordChangeTest, EmptyPasswordUnlocksOnlyAnEmptyStoredOne)
{
    db().exec(QStringLiteral("update BM_YG set MM='' where BM='0001'"));
    EXPECT_TRUE(checkCurrentPassword(db(), *ini, employee, QString()));
    EXPECT_FALSE(checkCurrentPassword(db(), *ini, employee, QStringLiteral("x")));
}

LC_INSTANTIATE_DB_TESTS(PasswordChangeTest);

} // namespace
