// The login dialog and the main window driven as a user would: typing into
// the dialog of a temporary program home with a SQLite account set, pressing
// 登录, then the main window's status panels, its exit question and the
// shut-down, checked in the database.
#include "accountset/DemoSet.h"
#include "core/DataModule.h"
#include "core/Passwords.h"
#include "core/Registry.h"
#include "platform/IniFile.h"
#include "platform/Keyring.h"
#include "shell/LoginForm.h"
#include "shell/MainForm.h"
#include "support/MnemonicCheck.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

using namespace lc;
using lc::shell::TFormLogin;
using lc::shell::TFormMain;
using lc::test::ScriptedInteraction;
using lc::test::TestAccountSet;
using lc::test::TestHome;

namespace {

// Types into the login dialog and clicks its buttons as a user would, then reads the outcome from
// the widgets, the data module and the database file. The fixture first creates an account set
// with one clerk and enters it in the registry of a temporary home, because the dialog takes its
// account sets from there. Messages and input prompts end in a scripted object, so answers have to
// be queued before the click that asks for them. An in-memory password store takes the keyring's
// place, and tests fill or read it directly. The last test works without the fixture, on a
// demonstration set of its own.
class MemoryStore final : public PasswordStore {
public:
    // Only available() reads this flag; with false the other methods still work on what is kept.
    bool up = true;
    // The key is set name, a bar and login name, as in "测试账套|zs"; tests that seed or read the hash
    // directly must build it the same way.
    QHash<QString, QString> kept;
    bool available() override { return up; }
    bool store(const QString& s, const QString& l, const QString& p) override
    {
        // Storing again for the same set and login replaces the earlier password.
        kept[s + u'|' + l] = p;
        return true;
    }
    std::optional<QString> lookup(const QString& s, const QString& l) override
    {
        // Asking contains() first tells "nothing kept" from a kept empty password, which value()
        // alone would both return as an empty string.
        if (!kept.contains(s + u'|' + l))
            return std::nullopt;
        return kept.value(s + u'|' + l);
    }
    // QHash::remove returns the number of entries removed, so clearing a login that was never kept
    // gives false.
    bool clear(const QString& s, const QString& l) override { return kept.remove(s + u'|' + l) > 0; }
};

// The main window with a scripted answer to the three-way exit question.
class ScriptedMain : public TFormMain {
public:
    using TFormMain::TFormMain;
    // Read afresh at each question, so a test can change it between two attempts to close the same
    // window.
    ExitAnswer answer = ExitAnswer::Close;
    int asked = 0;

protected:
    // Returns at once instead of waiting for a button, which lets close() run to its end inside
    // the test.
    ExitAnswer askExitWithBackup() override
    {
        ++asked;
        return answer;
    }
};

// Members are destroyed in reverse order, so the account set goes before the temporary home.
// Dialogs and data modules are locals of the tests and end earlier still, which keeps their
// references to ui and store valid.
class LoginFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        set = std::make_unique<TestAccountSet>(db::DbKind::SQLite);
        // The login name zs, the display name 张三 and the code 0001 all differ, so a check shows
        // which one was used: zs is typed, 张三 appears in the status panel, 0001 goes to the log.
        set->db().insertRow(QStringLiteral("BM_YG"), {{QStringLiteral("BM"), QStringLiteral("0001")},
                                                      {QStringLiteral("MC"), QStringLiteral("张三")},
                                                      {QStringLiteral("DLMC"), QStringLiteral("zs")},
                                                      {QStringLiteral("QY_FLAG"), QStringLiteral("T")},
                                                      {QStringLiteral("MM"), QStringLiteral("pw1")},
                                                      {QStringLiteral("QX_CD"), QStringLiteral("'XT_Backup'")}});
        // This connection to the registry is local to SetUp and is gone before a test creates its
        // dialog.
        db::Database zt(db::ConnectionSpec::sqlite(home.home().registryPath()));
        zt.open();
        Registry registry(zt);
        AccountSetEntry e = AccountSetEntry::proposed(QDate::currentDate(), 0);
        e.name = QStringLiteral("测试账套");
        e.dbType = 0;
        // The entry points to the file behind set, so the dialog logs in to the same database that
        // the tests query through set->db().
        e.dbName1 = set->spec().filePath;
        registry.append(e);
        // The default is given by name, so the entry is appended first; the dialog is then
        // expected to open with this set chosen.
        registry.setDefault(e.name);
    }

    // Looks the widget up by object name at any depth. It uses EXPECT because GoogleTest's ASSERT
    // macros need a function returning void; a missing widget is recorded as a failure and null is
    // returned.
    template <typename W>
    static W* child(QWidget* parent, const char* name)
    {
        W* w = parent->findChild<W*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Replaces the text of a line edit: after "nope", typing "pw1" gives "pw1" and not "nopepw1".
    // An editable combo box is not a QLineEdit itself, so callers pass its lineEdit() to have the
    // old text cleared.
    static void typeInto(QWidget* w, const QString& text)
    {
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            edit->clear();
        QTest::keyClicks(w, text);
    }
    // Counts only the rows of clerk 0001. It reads through the fixture's own connection, so it
    // still works once the data module has disconnected.
    int logRows(const QString& content)
    {
        return set->db()
            .scalar(QStringLiteral("select count(*) from GG_LOG where CONTENT=? and BM='0001'"), {content})
            .toInt();
    }

    TestHome home;
    std::unique_ptr<TestAccountSet> set;
    ScriptedInteraction ui;
    MemoryStore store;
};

TEST_F(LoginFormTest, TypedLoginOpensTheMainWindow)
{
    // Declared outside the dialog's block because the login state and the connection must outlive
    // the dialog: the main window is built on them afterwards.
    TFormDM dm(home.home());
    {
        TFormLogin dialog(dm, ui, &store);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        auto* sets = child<QComboBox>(&dialog, "ComboBox_ZT");
        EXPECT_EQ(sets->currentText(), QStringLiteral("测试账套"));
        auto* login = child<QComboBox>(&dialog, "DBLookupComboboxEh_LoginName");
        EXPECT_EQ(login->currentText(), QStringLiteral("admin")); // Public/LoginName default
        auto* password = child<QLineEdit>(&dialog, "Edit_Password");
        EXPECT_EQ(password->maxLength(), 12);
        EXPECT_TRUE(password->text().isEmpty()); // nothing kept for admin

        typeInto(login->lineEdit(), QStringLiteral("zs"));
        // A wrong password first: the message, and the dialog stays.
        typeInto(password, QStringLiteral("nope"));
        QTest::mouseClick(child<QPushButton>(&dialog, "btLogin"), Qt::LeftButton);
        EXPECT_EQ(ui.lastText(), QStringLiteral("[登录密码]不正确,请重新填写!"));
        EXPECT_TRUE(dialog.isVisible());

        typeInto(password, QStringLiteral("pw1"));
        child<QCheckBox>(&dialog, "CheckBox_Password")->setChecked(true);
        QTest::mouseClick(child<QPushButton>(&dialog, "btLogin"), Qt::LeftButton);
        // The dialog was opened with show(), not exec(), and the simulated click is handled before
        // mouseClick returns, so the outcome can be read from result() at once.
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << ui.texts().join(u'|').toStdString();
        EXPECT_FALSE(dialog.isVisible());
    }
    EXPECT_FALSE(dm.isRegistryOpen()); // the dialog closed the registry
    ASSERT_TRUE(dm.isConnected());
    EXPECT_EQ(logRows(QStringLiteral("进入系统(后台)")), 1);
    // The ticked box made the dialog store the password; the key proves that it was kept under
    // both set and login name.
    EXPECT_EQ(store.kept.value(QStringLiteral("测试账套|zs")), QStringLiteral("pw1"));

    ScriptedMain main(dm, ui);
    main.show();
    EXPECT_EQ(child<QLabel>(&main, "StatusAccountSet")->text(), QStringLiteral("账套名称：测试账套"));
    EXPECT_EQ(child<QLabel>(&main, "StatusOperator")->text(), QStringLiteral("操作员：张三"));
    EXPECT_EQ(child<QLabel>(&main, "StatusMachine")->text(), QStringLiteral("机器号：") + dm.state().hostName);
    EXPECT_TRUE(main.windowTitle().startsWith(dm.branding().applicationTitle() + QStringLiteral(" Ver24.0312 － ")));
    EXPECT_EQ(logRows(QStringLiteral("进入系统(后台)")), 1); // the login wrote it once

    // SQLite: the exit question offers a backup; Cancel keeps the program.
    main.answer = TFormMain::ExitAnswer::Stay;
    // QWidget::close() returns false when the window refuses the close event, which is how Stay
    // shows here.
    EXPECT_FALSE(main.close());
    EXPECT_TRUE(dm.isConnected());
    main.answer = TFormMain::ExitAnswer::Close;
    EXPECT_TRUE(main.close());
    // One question for the Stay attempt and one for the Close attempt.
    EXPECT_EQ(main.asked, 2);
    EXPECT_FALSE(dm.isConnected());
    EXPECT_EQ(logRows(QStringLiteral("退出系统(后台)")), 1);
    EXPECT_TRUE(ui.pendingAnswers() == 0);
}

TEST_F(LoginFormTest, ARefusedLoginLeavesNoProgressBehind)
{
    TFormDM dm(home.home());
    TFormLogin dialog(dm, ui, &store);
    dialog.show();
    typeInto(child<QComboBox>(&dialog, "DBLookupComboboxEh_LoginName")->lineEdit(), QStringLiteral("zs"));
    typeInto(child<QLineEdit>(&dialog, "Edit_Password"), QStringLiteral("nope"));
    QTest::mouseClick(child<QPushButton>(&dialog, "btLogin"), Qt::LeftButton);
    EXPECT_EQ(ui.lastText(), QStringLiteral("[登录密码]不正确,请重新填写!"));
    // An empty progress label is checked only after the click has been handled, so text left over
    // from the attempt would still be there to see.
    EXPECT_EQ(child<QLabel>(&dialog, "lbMsg")->text(), QString());
}

TEST_F(LoginFormTest, MarkedCaptionsAnswerTheirAltKeys)
{
    TFormDM dm(home.home());
    TFormLogin dialog(dm, ui, &store);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Without this check a dialog with no marked captions at all would also pass, since its list
    // of faults would be empty.
    EXPECT_FALSE(MnemonicKeys::targets(test::focusInside(&dialog)).isEmpty());
    EXPECT_EQ(test::mnemonicFaults(&dialog).join(u'|').toStdString(), "");
}

// The help tells the program's own built-in password; one the station set
// in Default.ini stays untold (see below).
TEST_F(LoginFormTest, HelpTellsTheProgramsOwnBuiltInPassword)
{
    TFormDM dm(home.home());
    TFormLogin dialog(dm, ui, &store);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(child<QPushButton>(&dialog, "btHelp"), Qt::LeftButton);
    auto* help = child<QLabel>(&dialog, "lbHelp1");
    // isVisible() is true only when the parents are shown too, so the dialog has to be on screen
    // for this check.
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->text(), QStringLiteral("初次使用：登录名称为admin，登录密码为864，首次登录时须设置新的管理员密码。"));
    // The picture is written only when the variable names a directory; the checks do not depend on
    // it.
    if (const QString dir = qEnvironmentVariable("LANCHUAN_SHOT_DIR"); !dir.isEmpty())
        dialog.grab().save(QDir(dir).filePath(QStringLiteral("login-help.png")));
}

TEST_F(LoginFormTest, BuiltInAdministratorPasswordIsReplacedBeforeTheMainWindow)
{
    // Written before the data module and the dialog exist, so both start with the station's own
    // password in place.
    IniFile(home.home().defaultIni()).writeString(QStringLiteral("Public"), QStringLiteral("AdminDefaultPassword"),
                                                  QStringLiteral("Qx7319"));
    TFormDM dm(home.home());
    TFormLogin dialog(dm, ui, &store);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The help panel never shows the built-in password.
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains(QStringLiteral("Qx7319"))) << label->text().toStdString();
    auto* help = child<QLabel>(&dialog, "lbHelp1");
    EXPECT_TRUE(help->text().contains(QStringLiteral("首次登录时须设置新的管理员密码")));

    auto* password = child<QLineEdit>(&dialog, "Edit_Password");
    // No login name is typed, because the dialog starts with admin.
    typeInto(password, QStringLiteral("Qx7319"));
    // Cancelling the new password keeps the dialog open and stores nothing.
    ui.cancelInput();
    QTest::mouseClick(child<QPushButton>(&dialog, "btLogin"), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // A null column and an empty one both read as an empty string, so either counts as nothing
    // stored.
    EXPECT_EQ(set->db().scalar(QStringLiteral("select AdminPassword from GG_XTBL")).toString(), QString());

    // The new password is asked for twice, so two answers are queued; the check for zero pending
    // answers below proves that both were used.
    ui.answerInput(QStringLiteral("n3w-pass"));
    ui.answerInput(QStringLiteral("n3w-pass"));
    QTest::mouseClick(child<QPushButton>(&dialog, "btLogin"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << ui.texts().join(u'|').toStdString();
    EXPECT_EQ(ui.pendingAnswers(), 0);
    EXPECT_TRUE(ui.showed(QStringLiteral("管理员密码设置成功！")));
    const QString stored = set->db().scalar(QStringLiteral("select AdminPassword from GG_XTBL")).toString();
    // The column holds a hash, so the typed password is checked with verifyPassword and not by
    // comparing texts.
    EXPECT_TRUE(isPasswordHash(stored));
    EXPECT_TRUE(verifyPassword(QStringLiteral("n3w-pass"), stored));
}

TEST_F(LoginFormTest, RememberedLoginIsOfferedAndEnterLogsIn)
{
    // Three places must agree for a remembered login: the name in Default.ini, the clerk's row in
    // GG_DL with JZMM set to T, and the password in the store under the same set and login.
    IniFile(home.home().defaultIni()).writeString(QStringLiteral("Public"), QStringLiteral("LoginName"), QStringLiteral("zs"));
    {
        db::Database zt(db::ConnectionSpec::sqlite(home.home().registryPath()));
        zt.open();
        zt.insertRow(QStringLiteral("GG_DL"), {{QStringLiteral("BM"), QStringLiteral("0001")},
                                               {QStringLiteral("MC"), QStringLiteral("张三")},
                                               {QStringLiteral("DLMC"), QStringLiteral("zs")},
                                               {QStringLiteral("JZMM"), QStringLiteral("T")}});
    }
    store.kept[QStringLiteral("测试账套|zs")] = QStringLiteral("pw1");

    TFormDM dm(home.home());
    TFormLogin dialog(dm, ui, &store);
    dialog.show();
    // QApplication::focusWidget() gives null unless a window of the program is active, so the
    // focus checks below need this and the wait.
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto* password = child<QLineEdit>(&dialog, "Edit_Password");
    EXPECT_EQ(password->text(), QStringLiteral("pw1"));
    EXPECT_TRUE(child<QCheckBox>(&dialog, "CheckBox_Password")->isChecked());
    EXPECT_TRUE(child<QLabel>(&dialog, "lbRememberNote")->text().isEmpty());

    // F3 to the password, Enter to the login button, Enter presses it.
    QTest::keyClick(&dialog, Qt::Key_F3);
    EXPECT_EQ(QApplication::focusWidget(), password);
    QTest::keyClick(password, Qt::Key_Return);
    auto* login = child<QPushButton>(&dialog, "btLogin");
    EXPECT_EQ(QApplication::focusWidget(), login);
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClick(login, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << ui.texts().join(u'|').toStdString();
    // The state carries the clerk's code from BM_YG, not the typed login name zs.
    EXPECT_EQ(dm.state().operatorCode, QStringLiteral("0001"));
}

TEST_F(LoginFormTest, WithoutKeyringTheDialogSaysSoAndEscapeEnds)
{
    // Set before the dialog is created, so the dialog meets an unavailable store from its start.
    store.up = false;
    TFormDM dm(home.home());
    TFormLogin dialog(dm, ui, &store);
    dialog.show();
    EXPECT_FALSE(child<QLabel>(&dialog, "lbRememberNote")->text().isEmpty());
    EXPECT_FALSE(child<QPushButton>(&dialog, "btAccount")->isEnabled()); // no management window registered
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dm.isConnected());
    EXPECT_TRUE(ui.shown().isEmpty());
}

// What scripts/run prints before the program starts tells how to log in to
// the demonstration set the first time: typed into the login dialog of a
// fresh demonstration station, the administrator's name and password open it
// (a new administrator password set on the way), and so do a clerk's.
TEST(DemoFirstLoginTest, TheLoginThatScriptsRunPrintsOpensTheDemoSet)
{
    QProcess bash;
    // sed cuts out the lines from first_login() to the first line that begins with a closing
    // brace, and eval defines just that function, so the rest of the script does not run. After
    // -c, "run" becomes $0 and the path becomes $1.
    bash.start(QStringLiteral("bash"),
               {QStringLiteral("-c"), QStringLiteral("eval \"$(sed -n '/^first_login()/,/^}/p' \"$1\")\"; first_login"),
                QStringLiteral("run"), test::sourceDataDir() + QStringLiteral("/../scripts/run")});
    ASSERT_TRUE(bash.waitForFinished(10000));
    const QString said = QString::fromUtf8(bash.readAllStandardOutput());
    // The comma and the semicolon end the captures: "登录名称 admin, 登录密码 864;" gives admin and 864.
    const QRegularExpressionMatch admin =
        QRegularExpression(QStringLiteral("登录名称 (\\S+), 登录密码 (\\S+);")).match(said);
    // The final full stop is matched outside the capture, so "the password 123." gives 123.
    const QRegularExpressionMatch clerk =
        QRegularExpression(QStringLiteral("\\(e\\.g\\. (\\S+) .*the password (\\S+)\\.")).match(said);
    // Stops here on a miss, since the captures would be empty strings and the logins below would
    // fail without showing why.
    ASSERT_TRUE(admin.hasMatch() && clerk.hasMatch()) << said.toStdString();

    TestHome home;
    ScriptedInteraction ui;
    accountset::ensureDemoAccountSet(home.home(), ui);
    MemoryStore store;
    // Each round has its own data module and dialog but shares the home, so the clerk logs in to a
    // set whose administrator password has already been replaced.
    for (const QRegularExpressionMatch& m : {admin, clerk}) {
        const bool administrator = m.captured(1) == admin.captured(1);
        SCOPED_TRACE(m.captured(1).toStdString());
        TFormDM dm(home.home());
        TFormLogin dialog(dm, ui, &store);
        dialog.show();
        EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("ComboBox_ZT"))->currentText(), QStringLiteral("演示账套"));
        auto* login = dialog.findChild<QComboBox*>(QStringLiteral("DBLookupComboboxEh_LoginName"));
        login->lineEdit()->clear();
        QTest::keyClicks(login->lineEdit(), m.captured(1));
        QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("Edit_Password")), m.captured(2));
        if (administrator) { // the built-in password is replaced at once
            // Queued for the administrator only; in the clerk's round they would stay unused and
            // fail the pending check.
            ui.answerInput(QStringLiteral("n3w-pass"));
            ui.answerInput(QStringLiteral("n3w-pass"));
        }
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("btLogin")), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << ui.texts().join(u'|').toStdString();
        EXPECT_EQ(ui.pendingAnswers(), 0);
    }
}

} // namespace
