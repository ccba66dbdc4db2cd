// The account-set tool windows driven as a user would: options, enabling,
// switch, database logins, backup and restore (offscreen).
#include "ModalDialogs.h"
#include "SessionFixture.h"

#include "accountset/forms/ChangeZTForm.h"
#include "accountset/forms/UserManagerForm.h"
#include "accountset/forms/ZT_BackupForm.h"
#include "accountset/forms/ZT_OptionForm.h"
#include "accountset/forms/ZT_QYForm.h"
#include "accountset/forms/ZT_SetupForm.h"
#include "accountset/forms/ZT_ToolWindows.h"
#include "core/RecordSetModel.h"
#include "core/WindowRegistry.h"
#include "core/forms/DataGrid.h"
#include "shell/MainForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using namespace lc;
using namespace lc::accountset;
using lc::test::LoggedInSessionTest;
using lc::test::whenShown;

namespace {

class ToolFormsTest : public LoggedInSessionTest {
protected:
    // Reads over the connection the windows themselves use and returns text whatever the column
    // type; callers convert where a number is meant.
    QString scalar(const QString& sql) { return dm->main().scalar(sql).toString(); }
};

TEST_P(ToolFormsTest, OptionsWindowSavesWhatTheUserTyped)
{
    TFormZT_Option form(*dm, ui);
    form.show();
    EXPECT_FALSE(form.accountRolesVisible()); // the set is not enabled
    // Editors are fetched by the name of their database column. The cast gives null if the column
    // has another kind of editor, hence the check before it is used.
    auto* name = qobject_cast<QLineEdit*>(form.editor(QStringLiteral("DWMC")));
    ASSERT_TRUE(name);
    name->clear();
    QTest::keyClicks(name, QStringLiteral("Lanchuan Shop"));
    auto* negative = qobject_cast<QCheckBox*>(form.editor(QStringLiteral("ALLOW_FKC")));
    // The starting value is remembered and not assumed, so the check after saving can expect the
    // opposite: T before the click becomes F.
    const bool wasNegative = negative->isChecked();
    negative->click();
    auto* rate = qobject_cast<QComboBox*>(form.editor(QStringLiteral("RT")));
    rate->setCurrentText(QStringLiteral("17"));

    // The banner preview follows the font size and colour at once.
    auto* size = qobject_cast<QLineEdit*>(form.editor(QStringLiteral("Adv_FontSize")));
    size->setText(QStringLiteral("26"));
    EXPECT_EQ(form.bannerPreview()->font().pointSize(), 26);
    form.setBannerColor(QColor(0xFF, 0, 0));
    EXPECT_EQ(form.bannerPreview()->palette().color(QPalette::WindowText), QColor(0xFF, 0, 0));

    // Decimal places through the grid: 9 is refused, 3 is taken.
    RecordSetModel* model = form.decimalsGrid()->model();
    const int xsw = form.decimalsGrid()->columnOf(QStringLiteral("XSW"));
    // The model itself refuses the value and shows the message, so 9 never reaches the row. The 3
    // that follows is held there until the save button is clicked.
    EXPECT_FALSE(model->setData(model->index(0, xsw), QStringLiteral("9"), Qt::EditRole));
    EXPECT_EQ(ui.lastText(), QStringLiteral("[保留小数位位数]的值[9]超出允许范围[0 - 4]！"));
    EXPECT_TRUE(model->setData(model->index(0, xsw), QStringLiteral("3"), Qt::EditRole));

    // One click saves both the options row in GG_XTBL and the decimals in GG_TB_XS, and the checks
    // below read both tables.
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("btnSave")), Qt::LeftButton);
    EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！")) << ui.texts().join(u'|').toStdString();
    EXPECT_EQ(scalar(QStringLiteral("select DWMC from GG_XTBL")), QStringLiteral("Lanchuan Shop"));
    EXPECT_EQ(scalar(QStringLiteral("select ALLOW_FKC from GG_XTBL")), wasNegative ? QStringLiteral("F") : QStringLiteral("T"));
    EXPECT_EQ(scalar(QStringLiteral("select Adv_FontSize from GG_XTBL")).toInt(), 26);
    // Pure red, FF 00 00, is stored under its colour name and not as a number.
    EXPECT_EQ(scalar(QStringLiteral("select Adv_FontColor from GG_XTBL")), QStringLiteral("clRed"));
    // Compared as decimals because the text of a numeric column may carry trailing zeros; 17 and
    // 17.00 are the same rate.
    EXPECT_EQ(Decimal::fromString(scalar(QStringLiteral("select RT from GG_XTBL"))), Decimal(17));
    EXPECT_EQ(scalar(QStringLiteral("select XSW from GG_TB_XS where XH=1")).toInt(), 3);
    // Saving also refreshes the login state, so the new company name and the 3 decimal places
    // apply without logging in again.
    EXPECT_EQ(dm->state().companyName, QStringLiteral("Lanchuan Shop"));
    EXPECT_EQ(dm->state().qtyDecimals, 3);
}

TEST_P(ToolFormsTest, OptionsSpeakTheUsersLanguage)
{
    // Written before the window is built, since the window takes its colour from the stored row.
    dm->main().exec(QStringLiteral("update GG_XTBL set Adv_FontColor='clGreen'"));
    TFormZT_Option form(*dm, ui);
    form.show();
    // The banner colour: a swatch and its Chinese name, not "clGreen".
    auto* colour = form.findChild<QPushButton*>(QStringLiteral("btnColor"));
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->text(), QStringLiteral("颜色：绿色"));
    // Point 7,7 lies in the middle of the 14 by 14 swatch, away from any border, and clGreen is
    // the dark green 00 80 00.
    EXPECT_EQ(colour->icon().pixmap(14, 14).toImage().pixelColor(7, 7), QColor(0, 0x80, 0));
    // A colour that has no name of its own gets the general caption for custom colours.
    form.setBannerColor(QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(colour->text(), QStringLiteral("颜色：自定义颜色"));

    // Decimal places: what each row covers in words; the column list is not shown.
    DataGrid* grid = form.decimalsGrid();
    EXPECT_TRUE(grid->view()->isColumnHidden(grid->columnOf(QStringLiteral("FW"))));
    const int covers = grid->columnOf(QStringLiteral("FWMC"));
    // Stops here if the column is missing, as a negative index would make the checks that follow
    // meaningless.
    ASSERT_GE(covers, 0);
    EXPECT_FALSE(grid->view()->isColumnHidden(covers));
    const QString first = grid->model()->index(0, covers).data().toString();
    EXPECT_TRUE(first.startsWith(QStringLiteral("数量、库存数量"))) << first.toStdString();
    // KCSL is a raw column name. It must not show through where the user is meant to read words.
    EXPECT_FALSE(first.contains(QStringLiteral("KCSL")));
    // Working out the descriptions must not count as an edit, or merely opening the window would
    // leave changes to be saved.
    EXPECT_FALSE(form.decimalsGrid()->recordSet()->hasPendingChanges());
}

TEST_P(ToolFormsTest, AccountRolesOnlyForAnEnabledSet)
{
    // Only the login state is changed, not the table, so the window has to go by the state. It is
    // never shown here, which means the answer cannot depend on the window being on screen.
    dm->state().accountSetEnabled = true;
    TFormZT_Option form(*dm, ui);
    EXPECT_TRUE(form.accountRolesVisible());
}

TEST_P(ToolFormsTest, EnablingWindow)
{
    TFormZT_QY form(*dm, ui);
    form.show();
    EXPECT_EQ(form.statusLabel()->text(), QStringLiteral("账套未启用"));
    EXPECT_EQ(form.actionButton()->text(), QStringLiteral("账套启用"));
    EXPECT_TRUE(form.currentMonthEdit()->isReadOnly());
    form.yearEdit()->setText(QStringLiteral("2025"));
    form.monthEdit()->setText(QStringLiteral("4"));
    // Has to be queued before the click, because the click runs the whole action, including its
    // question, before it returns.
    ui.answerYes();
    QTest::mouseClick(form.actionButton(), Qt::LeftButton);
    EXPECT_EQ(ui.lastText(), QStringLiteral("账套启用成功！"));
    EXPECT_EQ(scalar(QStringLiteral("select QYBJ from GG_XTBL")), QStringLiteral("T"));
    EXPECT_EQ(scalar(QStringLiteral("select DQYF from GG_XTBL")).toInt(), 4);
    // The same window turns round once the set is enabled: button and tab now offer the reverse
    // action, and the starting month can no longer be edited.
    EXPECT_EQ(form.statusLabel()->text(), QStringLiteral("账套已启用"));
    EXPECT_EQ(form.actionButton()->text(), QStringLiteral("账套取消启用"));
    EXPECT_EQ(form.tabs()->tabText(0), QStringLiteral("账套取消启用"));
    EXPECT_TRUE(form.yearEdit()->isReadOnly());
    EXPECT_EQ(form.currentMonthEdit()->text(), QStringLiteral("4"));
}

TEST_P(ToolFormsTest, SwitchWindow)
{
    registerSets({entry(QStringLiteral("测试账套"), set->spec())});
    {
        TFormChangeZT form(*dm, ui);
        form.show();
        EXPECT_EQ(form.accountSetBox()->currentText(), QStringLiteral("测试账套"));
        EXPECT_EQ(form.loginNameEdit()->text(), QStringLiteral("admin"));
        QTest::keyClicks(form.passwordEdit(), QStringLiteral("864"));
        QTest::mouseClick(form.loginButton(), Qt::LeftButton);
        EXPECT_EQ(form.result(), QDialog::Accepted) << ui.texts().join(u'|').toStdString();
        // The window hands its switch state to the caller as a dynamic property, with the same
        // numbers as the switch itself: 0 untouched, 1 refused, 2 switched.
        EXPECT_EQ(form.property("SwitchState").toInt(), 2);
        EXPECT_EQ(form.progressLabel()->text(), QStringLiteral("(100%)"));
    }
    {
        TFormChangeZT form(*dm, ui);
        form.show();
        EXPECT_EQ(form.property("SwitchState").toInt(), 0);
        form.passwordEdit()->setText(QStringLiteral("wrong"));
        // A new window starts a new count. Four clicks bring only three messages, because the
        // fourth failure closes the window with Rejected without a word.
        for (int i = 0; i < 4; ++i)
            QTest::mouseClick(form.loginButton(), Qt::LeftButton);
        EXPECT_EQ(form.result(), QDialog::Rejected);
        EXPECT_EQ(form.property("SwitchState").toInt(), 1);
        EXPECT_EQ(ui.texts().count(QStringLiteral("[登录密码]不正确,请重新填写!")), 3);
    }
}

TEST_P(ToolFormsTest, BackupAndRestoreWindows)
{
    {
        TFormZT_Backup form(*dm, ui);
        form.show();
        // The proposed name starts with the account set's name and an opening bracket; the rest
        // varies, so only the start is compared.
        EXPECT_TRUE(form.fileNameEdit()->text().startsWith(QStringLiteral("测试账套(")));
        form.fileNameEdit()->setText(QStringLiteral("窗口备份"));
        QTest::mouseClick(form.backupButton(), Qt::LeftButton);
        EXPECT_EQ(ui.lastText(), QStringLiteral("数据备份成功！")) << ui.texts().join(u'|').toStdString();
    }
    const QString file = home->home().backupDir() + QStringLiteral("/窗口备份.bak");
    EXPECT_TRUE(QFileInfo(file).isFile());
    // A mark made after the backup. If it is still there after restoring, the data was not really
    // replaced.
    dm->main().exec(QStringLiteral("update GG_XTBL set DWMC='恢复前'"));

    TFormZT_Restore form(*dm, ui);
    form.show();
    ASSERT_EQ(form.logGrid()->rowCount(), 1);
    // Ticking a row of the log puts the path of its backup file into the edit field, from which
    // the restore works.
    form.setTicked(0, true);
    EXPECT_EQ(form.fileEdit()->text(), file);
    ui.answerYes();
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("btnRestore")), Qt::LeftButton);
    EXPECT_EQ(ui.lastText(), QStringLiteral("数据恢复成功！")) << ui.texts().join(u'|').toStdString();
    EXPECT_TRUE(form.restored());
    EXPECT_NE(scalar(QStringLiteral("select DWMC from GG_XTBL")), QStringLiteral("恢复前"));

    // The restored data holds no log row of the backup made after it.
    ASSERT_EQ(form.logGrid()->rowCount(), 0);
}

TEST_P(ToolFormsTest, DatabaseLoginsWindow)
{
    if (kind() != db::DbKind::PostgreSQL) {
        // SQLite has no roles, so the window must report itself as unavailable. That is worth
        // checking, hence a return and not a skip.
        EXPECT_FALSE(TFormUserManager::availableFor(dm->main()));
        return;
    }
    EXPECT_TRUE(TFormUserManager::availableFor(dm->main()));
    // At most ten characters, for instance w34567_md5, which fits the field's limit of 12.
    const QString user = QStringLiteral("w%1_md5").arg(QCoreApplication::applicationPid() % 100000);
    {
        TFormUserManager form(dm->main(), ui);
        form.show();
        QTest::keyClicks(form.LabeledEdit_N1, user);
        QTest::keyClicks(form.LabeledEdit_P1, QStringLiteral("secret"));
        QTest::keyClicks(form.LabeledEdit_V1, QStringLiteral("secret"));
        QTest::mouseClick(form.btnNew, Qt::LeftButton);
        EXPECT_EQ(ui.lastText(), QStringLiteral("新建用户成功！")) << ui.texts().join(u'|').toStdString();
        // The typed password must not stay in the window once the user has been created.
        EXPECT_TRUE(form.LabeledEdit_P1->text().isEmpty());
        EXPECT_EQ(form.LabeledEdit_N1->maxLength(), 12);
    }
    EXPECT_EQ(dm->main().scalar(QStringLiteral("select count(*) from pg_roles where rolname=?"), {user}).toInt(), 1);
    // Built while the connection still exists; after the two resets below the database name could
    // no longer be asked for.
    const QString group = dm->main().spec().databaseName + QStringLiteral("_owner");
    // Connection and set go first, as in a regular tear-down, because PostgreSQL will not drop
    // roles that still have a hold on a database. The roles belong to the server and would
    // otherwise outlive the test.
    dm.reset();
    set.reset();
    db::Database maint(*lc::test::postgresServer());
    maint.open();
    maint.exec(QStringLiteral("drop role if exists \"%1\"").arg(user));
    maint.exec(QStringLiteral("drop role if exists \"%1\"").arg(group));
}

// The main window with the tool dialogs registered: the exit question's
// backup offer writes a backup, and a switch refreshes the caption.
class ExitWithBackupMain : public lc::shell::TFormMain {
public:
    using TFormMain::TFormMain;

protected:
    // Gives the answer directly, so closing the main window goes straight on to the backup window
    // without a dialog waiting for a user.
    ExitAnswer askExitWithBackup() override { return ExitAnswer::Backup; }
};

TEST_P(ToolFormsTest, MainWindowOffersABackupAtExitAndRefreshesAfterASwitch)
{
    registerSets({entry(QStringLiteral("测试账套"), set->spec())});
    WindowRegistry windows;
    registerAccountSetToolWindows(windows);
    ExitWithBackupMain main(*dm, ui, windows);
    main.show();

    // Changed behind the window's back, so the caption can show the new name only if the switch
    // makes the window read it again.
    dm->main().exec(QStringLiteral("update GG_XTBL set DWMC='切换后'"));
    // Set up before the menu item runs, because the dialog is modal: the call does not return
    // until the dialog closes, so only a handler already waiting can fill it in. The login name is
    // already there; just the password is missing.
    whenShown<TFormChangeZT>([](TFormChangeZT* form) {
        form->passwordEdit()->setText(QStringLiteral("864"));
        form->loginButton()->click();
    });
    ASSERT_TRUE(main.runMenuItem(QStringLiteral("XT_ChangeZT")));
    EXPECT_TRUE(main.windowTitle().endsWith(QStringLiteral("切换后"))) << main.windowTitle().toStdString();
    EXPECT_TRUE(dm->isConnected());

    // The same arrangement for closing: the backup window opens inside main.close(), which returns
    // only when that window is finished.
    whenShown<TFormZT_Backup>([](TFormZT_Backup* form) {
        form->fileNameEdit()->setText(QStringLiteral("退出时"));
        form->backupButton()->click();
        form->accept();
    });
    main.close();
    EXPECT_TRUE(QFileInfo(home->home().backupDir() + QStringLiteral("/退出时.bak")).isFile()) << ui.texts().join(u'|').toStdString();
    // Exactly one row: the backup was logged, and it ran only once during the exit.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from GG_LOG_BF")).toInt(), 1);
}

TEST_P(ToolFormsTest, BackupAtExitClosesItsWindowOnceDone)
{
    registerSets({entry(QStringLiteral("测试账套"), set->spec())});
    WindowRegistry windows;
    registerAccountSetToolWindows(windows);
    ExitWithBackupMain main(*dm, ui, windows);
    main.show();
    // Starts as true, so the test also fails when the backup window never appears and the handler
    // does not run.
    bool openAfterBackup = true;
    whenShown<TFormZT_Backup>([&openAfterBackup](TFormZT_Backup* form) {
        form->fileNameEdit()->setText(QStringLiteral("退出即关"));
        form->backupButton()->click();
        openAfterBackup = form->isVisible();
        // A window still open after its backup would keep main.close() waiting for ever. Rejecting
        // it lets the test go on and fail on the flag instead.
        if (openAfterBackup)
            form->reject();
    });
    main.close();
    EXPECT_TRUE(ui.showed(QStringLiteral("数据备份成功！"))) << ui.texts().join(u'|').toStdString();
    EXPECT_FALSE(openAfterBackup);

    // Opened from the menu it stays for another backup.
    TFormZT_Backup form(*dm, ui);
    // Built directly and not by the exit, the window has no reason to close itself; the same
    // successful backup leaves it visible.
    form.show();
    form.fileNameEdit()->setText(QStringLiteral("菜单备份"));
    form.backupButton()->click();
    EXPECT_TRUE(form.isVisible());
}

LC_INSTANTIATE_DB_TESTS(ToolFormsTest);

TEST(ToolWindowsTest, TheMenuDialogsAreRegistered)
{
    // Needs no database: a window is found by its class name as text, so a misspelt or forgotten
    // registration shows up here.
    WindowRegistry registry;
    registerAccountSetToolWindows(registry);
    for (const char* w : {"TFormZT_Option", "TFormZT_QY", "TFormChangeZT", "TFormZT_Backup", "TFormZT_Restore"})
        EXPECT_TRUE(registry.hasWindow(QLatin1String(w))) << w;
    // The login manager belongs to the class and not to one window, so it would last beyond this
    // test. Passing an empty one leaves nothing behind for tests that run later in the same
    // process.
    TFormZT_Setup::setLoginManager({});
}

} // namespace
