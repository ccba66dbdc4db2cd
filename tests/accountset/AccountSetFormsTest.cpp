// The account-set windows driven as a user would, offscreen: a demonstration
// set made from the login dialog's "账套[&A]" and logged into; a destructive
// button refused without the password; the upgrade window run by an
// employee and by the administrator.
#include "accountset/forms/AccountSetWindows.h"
#include "accountset/forms/ZT_SetupForm.h"
#include "accountset/forms/ZT_UpdateDBForm.h"
#include "core/DataModule.h"
#include "core/LoginState.h"
#include "core/Passwords.h"
#include "core/Settings.h"
#include "platform/IniFile.h"
#include "shell/LoginForm.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace lc;
using namespace lc::accountset;
using lc::shell::TFormLogin;
using lc::test::ScriptedInteraction;
using lc::test::TestHome;

namespace {

// Finds a child widget by object name. A widget that is missing, or is of another class than W, is
// recorded as a failure with its name and comes back as null; EXPECT is used because gtest's
// ASSERT macros need a void function.
template <typename W>
W* child(QWidget* parent, const char* name)
{
    W* w = parent->findChild<W*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Presses the button with a mouse event and returns when its slot has run; for a button that opens
// a modal window, that is after the window has closed.
void click(QWidget* parent, const char* button)
{
    QTest::mouseClick(child<QPushButton>(parent, button), Qt::LeftButton);
}

// Types into a line edit and leaves it with Enter (which stores the field).
void typeInto(QWidget* parent, const char* name, const QString& text)
{
    auto* edit = child<QLineEdit>(parent, name);
    edit->setFocus();
    // Selecting first makes the typed text replace the old value instead of being added to it.
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

TEST(AccountSetFormsTest, LoginDialogCreatesADemonstrationSetAndLogsIntoIt)
{
    TestHome home;
    TFormDM dm(home.home());
    ScriptedInteraction ui;
    // The handler keeps a reference to the local ui, so it is taken out again at the end of the
    // test.
    TFormLogin::setAccountManager([&ui](QWidget* parent, TFormDM& data) {
        openAccountSetSetup(parent, data, ui, SetupOrigin::LoginDialog);
    });
    TFormLogin dialog(dm, ui, nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    bool driven = false;
    ui.answerInput(QString()); // no registry password at the first opening
    // The click on btAccount blocks in the modal window's own event loop, so the steps inside must
    // be queued beforehand; the zero timer fires once that loop runs.
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<TFormZT_Setup*>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        // Whatever fails below, the modal window must not stay open.
        struct Closer {
            QDialog* dialog;
            // Runs on every way out of the lambda, an ASSERT's early return included; reject()
            // ends the modal loop and lets the blocked click return.
            ~Closer() { dialog->reject(); }
        } closer{w};
        click(w, "btAdd");
        // The name cell is being edited after "+ 新增".
        auto* grid = child<QTableView>(w, "Grid_ZT");
        // Item views make the cell editor a child of the viewport, and it is there only while a
        // cell is edited.
        auto* editor = grid->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->setText(QStringLiteral("门店演示")); // keyClicks types ASCII only
        QTest::keyClick(editor, Qt::Key_Return);
        typeInto(w, "Edit_DBName1", QStringLiteral("shopdemo"));
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(0, 5)); // 黙认账套
        QTest::keyClick(grid, Qt::Key_Space);
        EXPECT_TRUE(Registry(w->setup().registry()).accountSets().value(0).isDefault);
        click(w, "btCreateDemo");
        driven = true;
    });
    click(&dialog, "btAccount");
    // An ASSERT inside the lambda leaves only the lambda, so this flag tells whether the steps ran
    // to their end.
    ASSERT_TRUE(driven);
    EXPECT_TRUE(ui.showed(QStringLiteral("创建演示数据库成功！"))) << ui.texts().join(u'\n').toStdString();
    // The typed name shopdemo has become the file DATA/shopdemo.db under the program home.
    EXPECT_TRUE(QFile::exists(home.root() + QStringLiteral("/DATA/shopdemo.db")));

    // The list is read again: the new set is chosen; the administrator logs in.
    auto* sets = child<QComboBox>(&dialog, "ComboBox_ZT");
    EXPECT_EQ(sets->currentText(), QStringLiteral("门店演示"));
    auto* password = child<QLineEdit>(&dialog, "Edit_Password");
    password->setFocus();
    QTest::keyClicks(password, adminDefaultPassword(dm.defaultIni()));
    // The new set's first login replaces the built-in password.
    ui.answerInput(QStringLiteral("n3w-pass"));
    ui.answerInput(QStringLiteral("n3w-pass"));
    click(&dialog, "btLogin");
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << ui.texts().join(u'\n').toStdString();
    ASSERT_TRUE(dm.isConnected());
    EXPECT_EQ(dm.state().accountSetName, QStringLiteral("门店演示"));
    EXPECT_GT(dm.main().scalar(QStringLiteral("select count(*) from BM_SP")).toInt(), 0);
    // Three inputs were queued, the empty one and the new password twice; none left means that the
    // expected prompts really came.
    EXPECT_EQ(ui.pendingAnswers(), 0);
    TFormLogin::setAccountManager({});
}

TEST(AccountSetFormsTest, MaintenanceBeforeALoginNeedsThePassword)
{
    TestHome home;
    test::TestAccountSet set(db::DbKind::SQLite);
    db::Database zt(db::ConnectionSpec::sqlite(home.home().registryPath()));
    zt.open();
    AccountSetEntry e = AccountSetEntry::proposed(QDate::currentDate(), 0);
    e.name = QStringLiteral("店一");
    e.dbName1 = set.spec().filePath;
    Registry(zt).append(e);
    Registry(zt).setAdminPasswordHash(QString()); // offered before: not asked again
    IniFile ini(home.home().defaultIni());
    ScriptedInteraction ui;
    TFormZT_Setup w(home.home(), zt, ini, ui, SetupOrigin::LoginDialog);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(child<QPushButton>(&w, "btMaintain")->text(), QStringLiteral("压缩修复数据库"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("账套管理 - 请配置[店一]数据库"));

    ui.answerYes();
    ui.answerInput(QStringLiteral("not-it"));
    click(&w, "btMaintain");
    EXPECT_EQ(ui.lastText(), QStringLiteral("密码不正确，不能执行此操作！"));
    // The built-in password: cancelling its replacement refuses, setting a
    // new one lets the maintenance go on; from then on only the new one opens.
    ui.answerYes();
    ui.answerInput(adminDefaultPassword(ini));
    ui.cancelInput();
    click(&w, "btMaintain");
    EXPECT_FALSE(ui.showed(QStringLiteral("压缩修复数据库成功！")));
    // An unset password may be null or empty here; both compare equal to QString().
    EXPECT_EQ(set.db().scalar(QStringLiteral("select AdminPassword from GG_XTBL")).toString(), QString());
    ui.answerYes();
    ui.answerInput(adminDefaultPassword(ini));
    ui.answerInput(QStringLiteral("n3w-pass"));
    ui.answerInput(QStringLiteral("n3w-pass"));
    click(&w, "btMaintain");
    EXPECT_EQ(ui.lastText(), QStringLiteral("压缩修复数据库成功！"));
    // verifyPassword does the comparison, so the test does not depend on the form in which the
    // password is stored.
    EXPECT_TRUE(verifyPassword(QStringLiteral("n3w-pass"),
                               set.db().scalar(QStringLiteral("select AdminPassword from GG_XTBL")).toString()));
    {
        // A second window on the same registry has nothing remembered from the first. The built-in
        // password, taken twice above, is refused now that the account set has its own.
        TFormZT_Setup again(home.home(), zt, ini, ui, SetupOrigin::LoginDialog);
        again.show();
        ui.answerYes();
        ui.answerInput(adminDefaultPassword(ini));
        click(&again, "btMaintain");
        EXPECT_EQ(ui.lastText(), QStringLiteral("密码不正确，不能执行此操作！"));
    }

    // An edit of the tab is stored at once.
    typeInto(&w, "Edit_DBName1", QStringLiteral("other"));
    EXPECT_EQ(Registry(zt).accountSets().at(0).dbName1, QStringLiteral("other"));
    EXPECT_EQ(ui.pendingAnswers(), 0);
}

TEST(AccountSetFormsTest, UpgradeWindowRunsTheScriptOfItsMemo)
{
    TestHome home;
    test::TestAccountSet set(db::DbKind::SQLite);
    const schema::SchemaDictionary dict = test::shippedDictionary();
    ScriptedInteraction ui;
    LoginState clerk;
    clerk.loginName = QStringLiteral("zs");
    {
        std::unique_ptr<TFormZT_UpdateDB> w(
            TFormZT_UpdateDB::CreateForUser(set.db(), dict, home.root(), clerk, ui));
        // isVisible() is false for every child of a hidden window, so the window must be shown
        // before the check on btOpen means anything.
        w->show();
        EXPECT_FALSE(child<QPushButton>(w.get(), "btOpen")->isVisible());
        EXPECT_TRUE(child<QPlainTextEdit>(w.get(), "Memo_Script")->isReadOnly());
        click(w.get(), "btStart");
        EXPECT_EQ(ui.lastText(), QStringLiteral("账套升级成功！"));
        EXPECT_TRUE(w->upgraded());
    }
    // Emptied so that the check at the end can tell a failed upgrade, which leaves it null, from
    // one that wrote a version.
    set.db().exec(QStringLiteral("update GG_XTBL set SoftVersion=null"));
    LoginState admin;
    admin.loginName = QStringLiteral("Admin");
    std::unique_ptr<TFormZT_UpdateDB> w(TFormZT_UpdateDB::CreateForUser(set.db(), dict, home.root(), admin, ui));
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    EXPECT_TRUE(child<QPushButton>(w.get(), "btOpen")->isVisible());
    QTest::keyClick(child<QCheckBox>(w.get(), "CheckBox_ShowScript"), Qt::Key_Space);
    auto* memo = child<QPlainTextEdit>(w.get(), "Memo_Script");
    ASSERT_TRUE(memo->isVisible());
    // Puts the typed statement behind the loaded script; typed at the start it would run into the
    // first statement.
    memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo, QStringLiteral("update NO_TABLE set A=1"));
    click(w.get(), "btStart");
    EXPECT_TRUE(ui.lastText().contains(QStringLiteral("update NO_TABLE set A=1\n原因：")));
    EXPECT_FALSE(w->upgraded());
    EXPECT_TRUE(set.db().scalar(QStringLiteral("select SoftVersion from GG_XTBL")).isNull());
}

} // namespace
