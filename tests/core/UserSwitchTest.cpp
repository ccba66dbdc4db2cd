// The user switch on both database kinds: who may take over, what of the
// login state changes (and what stays), the log lines of the change, and
// the silent end after three wrong passwords.
#include "core/LoginState.h"
#include "core/Passwords.h"
#include "core/UserSwitch.h"
#include "core/db/Database.h"
#include "platform/IniFile.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"

#include <QTemporaryDir>

using namespace lc;
using lc::test::ScriptedInteraction;
using lc::test::TestAccountSet;
using Outcome = lc::UserSwitch::Outcome;

namespace {

// One text for employees and the administrator alike, so it does not tell which kind of user was
// tried.
const QString kSwitchWrongPassword = QStringLiteral("[登录密码]不正确,请重新填写!");

// The tests call check() and then look at what it left behind: the login state, the texts shown
// through ui and the rows of GG_LOG.
class UserSwitchTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // A skip in the base class only returns from the base's own SetUp. Without this test the
        // code below would go on with an account set that may not have been made.
        if (IsSkipped())
            return;
        ini = std::make_unique<IniFile>(dir.filePath(QStringLiteral("Default.ini")));
        // The three differ in what the tests need: 0001 has SEE_CB and a default customer of his
        // own, 0002 has neither, and 0003 is disabled by the "F".
        addEmployee({QStringLiteral("0001"), QStringLiteral("张三"), QStringLiteral("zs"), QStringLiteral("T"),
                     QStringLiteral("pw1"), QStringLiteral("'XT_ReLogin'"), QStringLiteral("'SEE_CB'"),
                     QStringLiteral("K0001")});
        addEmployee({QStringLiteral("0002"), QStringLiteral("李四"), QStringLiteral("ls"), QStringLiteral("T"),
                     QStringLiteral("pw2"), QStringLiteral("'CG_RKD'"), QString(), QString()});
        addEmployee({QStringLiteral("0003"), QStringLiteral("王五"), QStringLiteral("ww"), QStringLiteral("F"),
                     QStringLiteral("pw3"), QString(), QString(), QString()});
        const db::Values options = {{QStringLiteral("DWMC"), QStringLiteral("测试商店")},
                                    {QStringLiteral("DEFAULT_KH"), QStringLiteral("K9999")}};
        // The options must hold known values whether or not the new account set came with a row,
        // so an existing row is updated rather than a second one added. K9999 is the customer
        // expected for users who have none of their own.
        if (set->db().scalar(QStringLiteral("select count(*) from GG_XTBL")).toInt() == 0)
            set->db().insertRow(QStringLiteral("GG_XTBL"), options);
        else
            set->db().updateRows(QStringLiteral("GG_XTBL"), options, {});

        // Logged in as 张三.
        state.operatorCode = QStringLiteral("0001");
        state.operatorName = QStringLiteral("张三");
        state.loginName = QStringLiteral("zs");
        // D1 and C1 differ on purpose from the D-0001 and C-0001 in the employee's row, so a value
        // that was kept can be told from one read again.
        state.operatorDept = QStringLiteral("D1");
        state.defaultWarehouse = QStringLiteral("C1");
        state.menuRights = QStringLiteral("'XT_ReLogin'");
        state.billRights = QStringLiteral("'RKD1'");
        state.otherRights = QStringLiteral("'SEE_CB'");
        state.defaultCustomer = QStringLiteral("K0001");
        state.accountSetName = QStringLiteral("测试账套");
        state.stationCode = QStringLiteral("01");
        state.hostName = QStringLiteral("pos-1");
        // Made last, once the rows, the ini file and the state it is given are in place.
        userSwitch = std::make_unique<UserSwitch>(set->db(), state, *ini, ui);
    }

    // Filled by position, and every member is a QString: two values swapped in a call would still
    // compile.
    struct Employee {
        QString code, name, login, enabled, password, menuRights, otherRights, customer;
    };
    // The password is stored as its hash. Department and warehouse are derived from the code, so
    // 0002 gets D-0002 and C-0002. QX_DJ is empty for everyone, so a switch to an employee must
    // clear the bill rights.
    void addEmployee(const Employee& e)
    {
        set->db().insertRow(QStringLiteral("BM_YG"), {{QStringLiteral("BM"), e.code},
                                                      {QStringLiteral("MC"), e.name},
                                                      {QStringLiteral("DLMC"), e.login},
                                                      {QStringLiteral("QY_FLAG"), e.enabled},
                                                      {QStringLiteral("MM"), hashPassword(e.password)},
                                                      {QStringLiteral("SSBM"), QString(QStringLiteral("D-") + e.code)},
                                                      {QStringLiteral("MRCK"), QString(QStringLiteral("C-") + e.code)},
                                                      {QStringLiteral("MRKH"), e.customer},
                                                      {QStringLiteral("QX_CD"), e.menuRights},
                                                      {QStringLiteral("QX_DJ"), QString()},
                                                      {QStringLiteral("QX_QT"), e.otherRights}});
    }
    // The log as "code:content" lines in the order written.
    QStringList log()
    {
        QStringList lines;
        // Ordered by ID rather than by time, since an exit and the entry after it may bear the
        // same time.
        db::Query q = set->db().query(QStringLiteral("select BM, CONTENT from GG_LOG order by ID"));
        while (q.next())
            lines << q.text(QStringLiteral("BM")) + u':' + q.text(QStringLiteral("CONTENT"));
        return lines;
    }

    // Members are destroyed in reverse order: userSwitch goes first, before the ui, state and ini
    // it was given, and the directory goes after the ini object that uses a file in it.
    QTemporaryDir dir;
    std::unique_ptr<IniFile> ini;
    LoginState state;
    ScriptedInteraction ui;
    std::unique_ptr<UserSwitch> userSwitch;
};

// The contents only; the tests put the operator's code and a colon in front, as log() does.
const QString kOut = QStringLiteral("退出系统(后台)");
const QString kIn = QStringLiteral("进入系统(后台)");

} // namespace

TEST_P(UserSwitchTest, EmployeeToAdministratorAndBack)
{
    // Typed in capitals: still the administrator, stored as "admin".
    setAdminPassword(set->db(), QStringLiteral("adm1n"));
    // Asserted, because each switch starts from the state the one before it left; after a failure
    // the later expectations and the log would mean nothing. The texts shown are printed to tell
    // why it was refused.
    ASSERT_EQ(userSwitch->check(QStringLiteral("ADMIN"), QStringLiteral("adm1n")), Outcome::Switched)
        << ui.texts().join(u'|').toStdString();
    EXPECT_EQ(state.operatorCode, QStringLiteral("000"));
    EXPECT_EQ(state.operatorName, QStringLiteral("管理员"));
    EXPECT_EQ(state.loginName, QStringLiteral("admin"));
    // The administrator keeps the previous user's lists (he passes every check).
    EXPECT_EQ(state.menuRights, QStringLiteral("'XT_ReLogin'"));
    EXPECT_EQ(state.operatorDept, QStringLiteral("D1"));
    EXPECT_FALSE(state.hideCost);
    EXPECT_EQ(state.defaultCustomer, QStringLiteral("K9999")); // no employee row of his own

    // Back to an employee, by his code: the code is the login name.
    ASSERT_EQ(userSwitch->check(QStringLiteral("0002"), QStringLiteral("pw2")), Outcome::Switched);
    EXPECT_EQ(state.operatorCode, QStringLiteral("0002"));
    EXPECT_EQ(state.operatorName, QStringLiteral("李四"));
    // The name is kept as typed, not taken from the DLMC column, which holds "ls" for him.
    EXPECT_EQ(state.loginName, QStringLiteral("0002"));
    EXPECT_EQ(state.operatorDept, QStringLiteral("D-0002"));
    EXPECT_EQ(state.defaultWarehouse, QStringLiteral("C-0002"));
    // The lists that outlasted the administrator are now replaced from the employee's row, and the
    // 'RKD1' of the set-up goes with them.
    EXPECT_EQ(state.menuRights, QStringLiteral("'CG_RKD'"));
    EXPECT_TRUE(state.billRights.isEmpty());
    EXPECT_TRUE(state.hideCost);          // 李四 lacks SEE_CB
    EXPECT_TRUE(state.noBillDateChange);  // and ChangeBillRQ
    // His MRKH is empty, so the customer comes from DEFAULT_KH in the options row.
    EXPECT_EQ(state.defaultCustomer, QStringLiteral("K9999"));

    // By login name, any case, to one with a default customer of his own.
    ASSERT_EQ(userSwitch->check(QStringLiteral("ZS"), QStringLiteral("pw1")), Outcome::Switched);
    EXPECT_EQ(state.loginName, QStringLiteral("ZS"));
    EXPECT_EQ(state.defaultCustomer, QStringLiteral("K0001"));
    // He holds SEE_CB, so the flag set for the previous user must be cleared again: it is worked
    // out anew at a switch, not only ever raised.
    EXPECT_FALSE(state.hideCost);

    // Each exit under the user who left, each entry under the new one.
    EXPECT_EQ(log(), (QStringList{QStringLiteral("0001:") + kOut, QStringLiteral("000:") + kIn,
                                  QStringLiteral("000:") + kOut, QStringLiteral("0002:") + kIn,
                                  QStringLiteral("0002:") + kOut, QStringLiteral("0001:") + kIn}));
    // The account set and the station stay.
    EXPECT_EQ(state.accountSetName, QStringLiteral("测试账套"));
    EXPECT_EQ(state.stationCode, QStringLiteral("01"));
    // A switch that succeeds shows the user nothing.
    EXPECT_TRUE(ui.shown().isEmpty());
}

TEST_P(UserSwitchTest, RefusalsLeaveTheUserAndTheLogAlone)
{
    // A copy, since the switch works on state itself.
    const LoginState before = state;
    const struct {
        const char* name;
        const char* password;
        const char* message;
    } cases[] = {
        {"", "pw1", "[登录名称]还没有填写呢!"},
        {"nobody", "pw1", "[登录名称]不存在,请重新填写!"},
        {"ww", "pw3", "员工[王五]已停止使用!"},
    };
    // ww comes with his right password, so it is the disabled flag that refuses him. The whole
    // list of texts is compared, so each refusal must show exactly one message.
    for (const auto& c : cases) {
        ui.clear();
        EXPECT_EQ(userSwitch->check(QString::fromUtf8(c.name), QString::fromUtf8(c.password)), Outcome::Refused);
        EXPECT_EQ(ui.texts(), QStringList{QString::fromUtf8(c.message)});
    }
    // Only wrong passwords count towards the limit. The three refusals above left it at zero, so
    // the tries below are the first, second and third.
    EXPECT_EQ(userSwitch->failedAttempts(), 0);

    // Wrong passwords: two messages, the third ends the dialog silently.
    ui.clear();
    // PW2 instead of pw2: passwords are compared by case, though login names are not.
    EXPECT_EQ(userSwitch->check(QStringLiteral("ls"), QStringLiteral("PW2")), Outcome::Refused);
    // The count belongs to the dialog and not to a user: ls, admin and ls again add up to three.
    EXPECT_EQ(userSwitch->check(QStringLiteral("admin"), QStringLiteral("865")), Outcome::Refused);
    EXPECT_EQ(ui.texts(), (QStringList{kSwitchWrongPassword, kSwitchWrongPassword}));
    // An empty password counts as a wrong one. This try returns Cancelled instead of Refused, and
    // the number of texts stays at two.
    EXPECT_EQ(userSwitch->check(QStringLiteral("ls"), QString()), Outcome::Cancelled);
    EXPECT_EQ(ui.texts().size(), 2);

    EXPECT_EQ(state.operatorCode, before.operatorCode);
    EXPECT_EQ(state.loginName, before.loginName);
    EXPECT_EQ(state.menuRights, before.menuRights);
    // Neither an exit nor an entry is logged when nobody changes.
    EXPECT_TRUE(log().isEmpty());
}

TEST_P(UserSwitchTest, AdministratorPasswordFromTheOptionsRowOrTheStationDefault)
{
    // Written after SetUp made the switch, so the default has to be read when a password is
    // checked, not at construction.
    ini->writeString(QStringLiteral("Public"), QStringLiteral("AdminDefaultPassword"), QStringLiteral("4321"));
    EXPECT_EQ(userSwitch->check(QStringLiteral("admin"), QStringLiteral("864")), Outcome::Refused);
    // The station's built-in password is taken once, after a new one is set.
    ui.answerInput(QStringLiteral("s3cret"));
    ui.answerInput(QStringLiteral("s3cret"));
    // The right default alone is not enough: both queued answers must be used up before the switch
    // succeeds, which the count of pending answers confirms.
    EXPECT_EQ(userSwitch->check(QStringLiteral("admin"), QStringLiteral("4321")), Outcome::Switched);
    EXPECT_EQ(ui.pendingAnswers(), 0);
    // A second object carries over nothing from the first, so what it accepts comes from what was
    // stored. 4321 still stands in the ini file but is refused once s3cret is set. The state is
    // already the administrator's, and switching to the same user still counts as Switched.
    UserSwitch again(set->db(), state, *ini, ui);
    EXPECT_EQ(again.check(QStringLiteral("admin"), QStringLiteral("4321")), Outcome::Refused);
    EXPECT_EQ(again.check(QStringLiteral("admin"), QStringLiteral("s3cret")), Outcome::Switched);
}

LC_INSTANTIATE_DB_TESTS(UserSwitchTest);
