// The maintenance and help windows driven as a user would, on a SQLite
// account set: the rights window writes the lists the checks read, the
// console keeps the database to the administrator, password change and
// screen lock share the stored password, the log viewer filters and clears,
// and the guide, the questions list and the announcement keep their data.
#include "core/DataModule.h"
#include "core/HelpPages.h"
#include "core/LoginService.h"
#include "core/RecordSet.h"
#include "core/RightsSetup.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "core/forms/MyTreeView.h"
#include "platform/IniFile.h"
#include "shell/AboutForm.h"
#include "shell/AdminWindows.h"
#include "shell/ChangePassForm.h"
#include "shell/FxqForm.h"
#include "shell/LockScreenForm.h"
#include "shell/MainForm.h"
#include "shell/MsgForm.h"
#include "shell/OperationGuideForm.h"
#include "shell/RjylForm.h"
#include "shell/SetupQXForm.h"
#include "shell/SystemLogForm.h"
#include "shell/ZL_QXZForm.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"
#include "support/TestHome.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace lc;
using namespace lc::shell;
using lc::test::ScriptedInteraction;
using lc::test::TestAccountSet;
using lc::test::TestHome;

namespace {

// Drives the maintenance and help windows by button name, key press and tick, then checks the
// widgets, the texts caught by the scripted interaction and the stored rows. The fixture seeds an
// account set, connects a data module to it and fills the login state by hand, so a test can
// change the operator or his rights at any point. Windows work through the data module, while the
// tests seed and verify through the account set's own database object. Where a window needs a
// host, either a counting stub or the real main window takes that part.
class RecordingHost : public WindowHost {
public:
    // A count instead of a flag, so that re-applying the menus twice on one close would also be
    // noticed.
    int applied = 0;
    void openBillByType(const QString&, const QString&) override {}
    bool runMenuItem(const QString&) override { return false; }
    void placeForm(QWidget*, const QString&, const QString&) override {}
    void applyMenuRights() override { ++applied; }
    void refreshSessionInfo() override {}
};

class AdminWindowsTest : public ::testing::Test {
protected:
    // Rows go in before the data module connects, and the login state is set last because it
    // belongs to the data module. GoogleTest builds a new fixture for each test, so changes to
    // these rows do not carry over.
    void SetUp() override
    {
        set = std::make_unique<TestAccountSet>(db::DbKind::SQLite);
        db::Database& d = set->db();
        d.insertRow(QStringLiteral("BM_BM"), {{QStringLiteral("BM"), QStringLiteral("01")},
                                             {QStringLiteral("MC"), QStringLiteral("销售部")},
                                             {QStringLiteral("FL"), QStringLiteral("*")}});
        d.insertRow(QStringLiteral("BM_CK"), {{QStringLiteral("BM"), QStringLiteral("01")},
                                             {QStringLiteral("MC"), QStringLiteral("总仓")},
                                             {QStringLiteral("FL"), QStringLiteral("*")}});
        addEmployee("0001", "张三", "zs", "pw1", "G1");
        addEmployee("0002", "李四", "ls", "pw2", "G1");
        // The group's rights are comma-separated lists of quoted codes. The employees get no such
        // lists from addEmployee, so one found in their rows later was put there by a test or by a
        // window.
        d.insertRow(QStringLiteral("BM_QXZ"), {{QStringLiteral("BM"), QStringLiteral("G1")},
                                              {QStringLiteral("MC"), QStringLiteral("收银")},
                                              {QStringLiteral("QY_FLAG"), QStringLiteral("T")},
                                              {QStringLiteral("QX_CD"), QStringLiteral("'FZ','FZ_LOG'")},
                                              {QStringLiteral("QX_QT"), QStringLiteral("'SEE_CB'")}});
        dm = std::make_unique<TFormDM>(home.home());
        dm->connectMain(set->spec());
        LoginState& s = dm->state();
        s.operatorCode = QStringLiteral("0001");
        s.operatorName = QStringLiteral("张三");
        s.loginName = QStringLiteral("zs");
        // A fixed day makes the date checks repeatable: the log viewer starts at 2024-03-10 and
        // its "昨天" gives 2024-03-09.
        s.serverToday = QDate(2024, 3, 10);
    }
    // MM receives the password as plain text. The password window accepts that as the old password
    // and replaces it with an Argon2id hash, which the tests recognise by its prefix.
    void addEmployee(const char* code, const char* name, const char* login, const char* password, const char* group)
    {
        set->db().insertRow(QStringLiteral("BM_YG"), {{QStringLiteral("BM"), QLatin1String(code)},
                                                      {QStringLiteral("MC"), QString::fromUtf8(name)},
                                                      {QStringLiteral("DLMC"), QLatin1String(login)},
                                                      {QStringLiteral("SSBM"), QStringLiteral("01")},
                                                      {QStringLiteral("QXZ"), QLatin1String(group)},
                                                      {QStringLiteral("QY_FLAG"), QStringLiteral("T")},
                                                      {QStringLiteral("MM"), QLatin1String(password)}});
    }
    // The column name is put into the statement text because SQL parameters can stand only for
    // values; the code is bound. A null column becomes an empty string, so comparing with
    // QString() covers both null and empty.
    QString stored(const char* column, const char* code = "0001")
    {
        return set->db()
            .scalar(QStringLiteral("select %1 from BM_YG where BM=?").arg(QLatin1String(column)), {QLatin1String(code)})
            .toString();
    }
    // Changes the login state only, without a login. Call it before building a window that reads
    // the operator while it is constructed.
    void loginAsAdmin()
    {
        dm->state().loginName = QStringLiteral("admin");
        dm->state().operatorCode = QStringLiteral("000");
        dm->state().operatorName = QStringLiteral("管理员");
    }
    // Searches all descendants by object name, so renaming a button in a form breaks the tests
    // that use it. The failure message prints the name that was not found.
    static QPushButton* button(QWidget* w, const char* name)
    {
        auto* b = w->findChild<QPushButton*>(QLatin1String(name));
        EXPECT_NE(b, nullptr) << name;
        return b;
    }
    // Sends real key events, so the length limit and the edit signals act as they do for a user.
    // Clearing first lets a second call replace the text instead of adding to it.
    static void typeInto(QLineEdit* edit, const QString& text)
    {
        edit->clear();
        QTest::keyClicks(edit, text);
    }

    // Members are destroyed in reverse order, so the data module goes before the account set it is
    // connected to, and the home folder goes last.
    TestHome home;
    std::unique_ptr<TestAccountSet> set;
    std::unique_ptr<TFormDM> dm;
    ScriptedInteraction ui;
};

TEST_F(AdminWindowsTest, RightsWindowWritesTheListsAndRefreshesTheLogin)
{
    // Gives the employee a menu list of his own, so that the tree has ticks to show when he is
    // selected and something to lose when everything is unticked.
    set->db().exec(QStringLiteral("update BM_YG set QX_CD=? where BM='0001'"), {QStringLiteral("'FZ','FZ_LOG'")});
    RecordingHost host;
    auto* w = new TFormSetupQX(*dm, ui, &host);
    w->show();
    // 张三 under 全体员工; his group shows in the combo.
    QTreeWidgetItem* node = w->holderNode(QStringLiteral("0001"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text(0), QStringLiteral("0001.张三"));
    w->holderTree()->setCurrentItem(node);
    EXPECT_EQ(w->groupCombo()->currentData().toString(), QStringLiteral("G1"));
    TMyTreeView* menus = w->menuTree();
    EXPECT_TRUE(TMyTreeView::isChecked(menus->findNode(QStringLiteral("FZ_LOG"))));

    // Untick everything, then tick 账套选项 and 前台销售 as a user would.
    w->pages()->setCurrentIndex(0);
    // The menu page is brought to the front first. That the old ticks are really gone shows in the
    // saved list, which no longer holds 'FZ' or 'FZ_LOG'.
    button(w, "btnNone")->click();
    // Ticking an entry brings its parent along: the two clicks on XT_Option and QT_XS end up as
    // four stored codes, with XT and POS added.
    menus->clickCheckBox(menus->findNode(QStringLiteral("XT_Option")));
    menus->clickCheckBox(menus->findNode(QStringLiteral("QT_XS")));
    EXPECT_EQ(menus->findNode(QStringLiteral("XT"))->text(0), QStringLiteral("系统维护"));
    // 查看权 of 销售出库单 carries the other six.
    QTableWidget* bills = w->billGrid();
    const QList<QTableWidgetItem*> found = bills->findItems(QStringLiteral("销售出库单"), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    const int xsd = found[0]->row();
    bills->item(xsd, 1)->setCheckState(Qt::Checked);
    EXPECT_EQ(bills->item(xsd, 7)->checkState(), Qt::Checked);
    // The column number is the last digit of the stored code. Columns 1 to 7 were ticked by the
    // first click and 4 is taken back, so QX_DJ holds XSD1 to XSD7 without XSD4.
    bills->item(xsd, 4)->setCheckState(Qt::Unchecked);
    // Row 0 is the only seeded warehouse, code 01, which is why QX_CK becomes '01'.
    w->warehouseGrid()->item(0, 0)->setCheckState(Qt::Checked);
    button(w, "tbSave")->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
    EXPECT_EQ(stored("QX_CD"), QStringLiteral("'XT','XT_Option','POS','QT_XS'"));
    EXPECT_EQ(stored("QX_DJ"), QStringLiteral("'XSD1','XSD2','XSD3','XSD5','XSD6','XSD7'"));
    EXPECT_EQ(stored("QX_CK"), QStringLiteral("'01'"));
    EXPECT_EQ(stored("QX_BM"), QString());
    EXPECT_EQ(stored("QX_QT"), QString());
    EXPECT_EQ(stored("QXZ"), QStringLiteral("G1"));

    // Choosing 未分配权限组 and leaving without saving writes nothing.
    w->groupCombo()->setCurrentIndex(w->groupCombo()->findData(QString()));
    // Qt sends activated only when a user picks an entry, not for setCurrentIndex, so the signal
    // is emitted by hand to reach the window's handler.
    Q_EMIT w->groupCombo()->activated(w->groupCombo()->currentIndex());
    EXPECT_EQ(stored("QXZ"), QStringLiteral("G1"));

    // Closing reloads the operator's rights and re-applies the menus.
    dm->state().hideCost = false;
    w->close();
    EXPECT_EQ(dm->state().menuRights, QStringLiteral("'XT','XT_Option','POS','QT_XS'"));
    EXPECT_TRUE(dm->state().hideCost);
    EXPECT_EQ(host.applied, 1);
    // The window has no parent and closing it does not delete it, so the test does, while the host
    // and the data module still exist.
    delete w;
}

TEST_F(AdminWindowsTest, RightsWindowBuiltThroughTheRegistryChecksItsOwnRight)
{
    WindowRegistry windows;
    registerAdminWindows(windows);
    const WindowRegistry::Entry* entry = windows.window(QStringLiteral("TFormSetupQX"));
    ASSERT_NE(entry, nullptr);
    WindowRequest request;
    request.dm = dm.get();
    request.ui = &ui;
    // 张三 holds the log but not the rights window: nothing is built, he is told why.
    dm->state().menuRights = QStringLiteral("'FZ','FZ_LOG'");
    // The factory must check the right before it constructs anything, and tell the user through
    // the request's interaction object.
    EXPECT_EQ(entry->factory(request), nullptr);
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral(
                              "对不起，您没有[权限设置]的使用权限！\n\n请在[系统维护->权限设置->菜单]中设置！")});
    // A null result alone would not prove that nothing was built, so the top-level widgets are
    // searched for a window left behind.
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TFormSetupQX*>(top), nullptr);
    // Every other window of a menu item refuses him in the same way.
    for (const QString& cls : windows.windowClasses()) {
        if (cls == QLatin1String("TFormSystemLog"))
            continue; // his one right
        ui.clear();
        // The unique_ptr owns whatever the factory returns, so a window built against expectation
        // fails the check and is still deleted before the next round.
        std::unique_ptr<QWidget> w(windows.window(cls)->factory(request));
        EXPECT_EQ(w, nullptr) << cls.toStdString();
    }

    // With the right the window opens.
    dm->state().menuRights = QStringLiteral("'XT','XT_QX'");
    ui.clear();
    // The same entry that refused above now builds the window, so the right is read at each call
    // and not when the windows are registered.
    std::unique_ptr<QWidget> w(entry->factory(request));
    ASSERT_NE(w, nullptr);
    EXPECT_NE(qobject_cast<TFormSetupQX*>(w.get()), nullptr);
    EXPECT_TRUE(ui.shown().isEmpty());
}

TEST_F(AdminWindowsTest, RightsWindowPushesAGroupAsStored)
{
    // The window must also work without a host; nothing here depends on menus being re-applied.
    TFormSetupQX w(*dm, ui, nullptr);
    w.groupMode()->click();
    // The window is never shown, so isVisible() would be false in any case. isVisibleTo() asks
    // whether the combo would appear if its window did.
    EXPECT_FALSE(w.groupCombo()->isVisibleTo(&w));
    QTreeWidgetItem* node = w.holderNode(QStringLiteral("G1"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text(0), QStringLiteral("G1.收银"));
    w.holderTree()->setCurrentItem(node);
    // A change on the pages that is not saved is not pushed.
    w.pages()->setCurrentIndex(4);
    button(&w, "btnAll")->click();
    button(&w, "btnUpdateGroup")->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("更新成功！"));
    // Both employees belong to G1 and had no lists before, so these values come from the group's
    // row. QX_QT is still only 'SEE_CB', although btnAll had ticked the page.
    for (const char* code : {"0001", "0002"}) {
        EXPECT_EQ(stored("QX_CD", code), QStringLiteral("'FZ','FZ_LOG'")) << code;
        EXPECT_EQ(stored("QX_QT", code), QStringLiteral("'SEE_CB'")) << code;
    }
}

TEST_F(AdminWindowsTest, ConsoleRefusesStatementsOfOthersAndComputesArithmetic)
{
    TFormFxq w(*dm, ui);
    w.show();
    w.inputMemo()->setFocus();
    // The operator is still zs. The text is not arithmetic and does not even begin with a keyword
    // such as select, yet it gets the administrator message and leaves the result empty.
    QTest::keyClicks(w.inputMemo(), QStringLiteral("AdminPassword from GG_XTBL"));
    QTest::keyClick(w.inputMemo(), Qt::Key_Return);
    EXPECT_EQ(ui.lastText(), QStringLiteral("您不是[系统管理员]，不能执行此项操作！"));
    EXPECT_EQ(w.resultMemo()->toPlainText(), QString());
    EXPECT_FALSE(w.inputMemo()->toPlainText().contains(u'\n')); // Enter never adds a line

    w.inputMemo()->setPlainText(QStringLiteral("1+1"));
    ui.clear();
    button(&w, "tbRun")->click();
    EXPECT_EQ(w.resultMemo()->toPlainText(), QStringLiteral("1+1=2"));
    EXPECT_TRUE(ui.shown().isEmpty());
    // In binary floating point 0.1*3 is 0.30000000000000004 at full precision, so this pins the
    // rounding of the printed result.
    w.inputMemo()->setPlainText(QStringLiteral("0.1*3"));
    // Key_Enter is the key of the number pad and Key_Return the one used above; both have to run
    // the input.
    QTest::keyClick(w.inputMemo(), Qt::Key_Enter);
    // Results are added below the earlier ones with an empty line between them, while the input is
    // replaced each time.
    EXPECT_EQ(w.resultMemo()->toPlainText(), QStringLiteral("1+1=2\n\n0.1*3=0.3"));
}

TEST_F(AdminWindowsTest, ConsoleTellsAFileItCannotOpenInTheProgramsWords)
{
    TFormFxq w(*dm, ui);
    w.show();
    QTemporaryDir dir;
    struct FolderChooser : FileChooser {
        QString folder;
        QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
        QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return folder; }
    } chooser;
    chooser.folder = dir.path();  // a folder chosen where a file was asked for
    // The chooser is a local object installed by pointer for the whole program, so it must be
    // taken out again before this test returns.
    setFileChooser(&chooser);
    button(&w, "tbOpen")->click();
    setFileChooser(nullptr);
    EXPECT_EQ(ui.lastText(), QStringLiteral("打开文件失败！原因：这是一个文件夹，不是文件"));
}

TEST_F(AdminWindowsTest, PasswordChangeThenLockWithTheNewPassword)
{
    {
        TFormChangePass w(*dm, ui);
        EXPECT_EQ(w.windowTitle(), QStringLiteral("登录密码修改 - 张三"));
        w.show();
        EXPECT_EQ(w.oldEdit()->maxLength(), 12);
        EXPECT_EQ(w.oldEdit()->echoMode(), QLineEdit::Password);
        // The new password and its confirmation agree, so the refusal can concern only the old
        // one.
        typeInto(w.oldEdit(), QStringLiteral("bad"));
        typeInto(w.newEdit(), QStringLiteral("n3w"));
        typeInto(w.confirmEdit(), QStringLiteral("n3w"));
        button(&w, "btnOK")->click();
        EXPECT_EQ(ui.lastText(), QStringLiteral("[原密码]错，请重新填写！"));
        // Only the old password is typed again. The success that follows shows that the window
        // kept the other two fields after the refusal.
        typeInto(w.oldEdit(), QStringLiteral("pw1"));
        button(&w, "btnOK")->click();
        EXPECT_EQ(ui.lastText(), QStringLiteral("密码更改成功！"));
        EXPECT_TRUE(w.isVisible()); // stays open
    }
    EXPECT_TRUE(stored("MM").startsWith(QStringLiteral("$argon2id$")));

    TFormLockScreen lock(*dm, ui);
    lock.show();
    // Neither reject() nor close() may end the lock; only the right password does, and the dialog
    // then reports Accepted.
    lock.reject(); // Esc does nothing
    lock.close();
    EXPECT_TRUE(lock.isVisible());
    // The old password must fail here, which shows that the lock checks against the stored hash
    // and not against the seeded text.
    typeInto(lock.passwordEdit(), QStringLiteral("pw1"));
    QTest::keyClick(lock.passwordEdit(), Qt::Key_Return);
    EXPECT_EQ(ui.lastText(), QStringLiteral("密码错,请重新填写！"));
    EXPECT_TRUE(lock.isVisible());
    typeInto(lock.passwordEdit(), QStringLiteral("n3w"));
    button(&lock, "btnOK")->click();
    EXPECT_FALSE(lock.isVisible());
    EXPECT_EQ(lock.result(), QDialog::Accepted);
}

TEST_F(AdminWindowsTest, AboutShowsTheVersionOfTheTitles)
{
    shell::TFormAbout about(*dm);
    auto* version = about.findChild<QLabel*>(QStringLiteral("LabelVersion"));
    ASSERT_NE(version, nullptr);
    // The main window's title carries the same version.
    const QString caption = describeSession(*dm).caption;
    // The spaces on both sides make the version match as a whole word, so a longer version in the
    // caption that merely contains it does not pass.
    EXPECT_TRUE(caption.contains(u' ' + version->text() + u' ')) << caption.toStdString();
    EXPECT_EQ(version->text(), QStringLiteral("Ver24.0312"));
}

TEST_F(AdminWindowsTest, EnterOnTheOkButtonPressesIt)
{
    TFormChangePass w(*dm, ui);
    w.show();
    // QApplication::focusWidget() answers only for the active window, so the dialog has to be
    // active before the focus can be checked.
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    typeInto(w.oldEdit(), QStringLiteral("pw1"));
    typeInto(w.newEdit(), QStringLiteral("n3w"));
    typeInto(w.confirmEdit(), QStringLiteral("n3w"));
    QPushButton* ok = button(&w, "btnOK");
    ok->setFocus();
    // Makes sure that Return goes to the button itself and not to one of the edit fields.
    ASSERT_EQ(QApplication::focusWidget(), ok);
    QTest::keyClick(ok, Qt::Key_Return);
    EXPECT_EQ(ui.lastText(), QStringLiteral("密码更改成功！"));
    EXPECT_TRUE(stored("MM").startsWith(QStringLiteral("$argon2id$")));
}

TEST_F(AdminWindowsTest, LockScreenSaysTheDatabaseFailedRatherThanThePasswordIsWrong)
{
    TFormLockScreen lock(*dm, ui);
    lock.show();
    // Closes the data module's connection, the one the lock screen reads the password through, so
    // that the check fails before any comparison.
    dm->main().close();
    typeInto(lock.passwordEdit(), QStringLiteral("pw1"));
    button(&lock, "btnOK")->click();
    ASSERT_EQ(ui.shown().size(), 1);
    // Only the beginning is compared, because the reason after it is the error text of the
    // database.
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("数据库连接失败，不能验证密码！原因："))) << ui.lastText().toStdString();
    EXPECT_TRUE(lock.isVisible());
    // Once the database is back the same password unlocks.
    dm->main().open();
    // The password is not typed again, so the field must survive a database error. The message
    // count stays at 1, since the unlock itself says nothing.
    button(&lock, "btnOK")->click();
    EXPECT_FALSE(lock.isVisible());
    EXPECT_EQ(ui.shown().size(), 1);
}

TEST_F(AdminWindowsTest, LogViewerListsFiltersExportsAndClears)
{
    db::Database& d = set->db();
    // Starts from an empty log, because the row counts below are exact and other steps may have
    // written entries.
    d.exec(QStringLiteral("delete from GG_LOG"));
    // The times are the first and last second of the 10th and the last second of the 9th. A
    // listing of the 10th must include both ends and leave out the day before, which gives 2 rows.
    const std::tuple<const char*, const char*, const char*> entries[] = {
        {"0001", "2024-03-10 00:00:00", "登录"}, {"1000", "2024-03-10 23:59:59", "备份"},
        {"0002", "2024-03-09 23:59:59", "退出"}};
    for (const auto& [code, time, content] : entries)
        d.insertRow(QStringLiteral("GG_LOG"),
                    {{QStringLiteral("BM"), QLatin1String(code)},
                     {QStringLiteral("MC"), QStringLiteral("员工")},
                     {QStringLiteral("LOGIN_TIME"), QDateTime::fromString(QLatin1String(time), Qt::ISODate)},
                     {QStringLiteral("CONTENT"), QString::fromUtf8(content)}});

    // Without the right of the log every handler refuses.
    TFormSystemLog w(*dm, ui);
    w.show();
    EXPECT_EQ(w.fromDate()->date(), QDate(2024, 3, 10));
    button(&w, "tbHZ")->click();
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("对不起，您没有[系统日志]")));
    EXPECT_FALSE(w.records().isOpen());
    // Refused for the missing right, so all three rows stay and no answer had to be prepared.
    button(&w, "tbClear")->click();
    EXPECT_EQ(d.scalar(QStringLiteral("select count(*) from GG_LOG")).toInt(), 3);

    dm->state().menuRights = QStringLiteral("'FZ','FZ_LOG'");
    button(&w, "tbHZ")->click();
    ASSERT_EQ(w.records().rowCount(), 2);
    // The entry of 23:59:59 stands before the one of 00:00:00.
    EXPECT_EQ(w.records().row(0).text(QStringLiteral("BM")), QStringLiteral("1000"));
    w.filterCombo()->setCurrentIndex(1); // 员工编码
    // Both listed codes, 0001 and 1000, contain "00", but only 0001 begins with it. One remaining
    // row shows that the filter matches the start of the code.
    QTest::keyClicks(w.filterEdit(), QStringLiteral("00"));
    ASSERT_EQ(w.records().rowCount(), 1);
    EXPECT_EQ(w.records().row(0).text(QStringLiteral("BM")), QStringLiteral("0001"));
    w.filterCombo()->setCurrentIndex(0); // changing the column clears the text
    EXPECT_EQ(w.filterEdit()->text(), QString());
    EXPECT_EQ(w.records().rowCount(), 2);
    // Yesterday is counted from the server day in the login state, 2024-03-10, and not from the
    // clock of the machine.
    w.periodCombo()->setCurrentText(QStringLiteral("昨天"));
    EXPECT_EQ(w.fromDate()->date(), QDate(2024, 3, 9));

    // Export through the shared export.
    QTemporaryDir dir;
    struct Chooser : FileChooser {
        QString file;
        QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return file; }
        QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    } chooser;
    chooser.file = dir.filePath(QStringLiteral("log.xlsx"));
    setFileChooser(&chooser);
    button(&w, "tbExport")->click();
    setFileChooser(nullptr);
    EXPECT_TRUE(QFileInfo::exists(chooser.file));
    // Printing shows the table printout in the preview window.
    QString preview;
    // Started before the click, because printing opens a modal window and the click does not
    // return until that is closed. The timer fires inside the modal loop, notes the window's class
    // name and closes it.
    QTimer::singleShot(1500, &w, [&preview] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            preview = modal->metaObject()->className();
            modal->close();
        }
    });
    button(&w, "tbPrint")->click();
    EXPECT_FALSE(preview.isEmpty());

    // Clearing asks, No keeps everything; Yes empties every date and leaves
    // the record of who cleared it.
    ui.answerNo();
    button(&w, "tbClear")->click();
    EXPECT_EQ(d.scalar(QStringLiteral("select count(*) from GG_LOG")).toInt(), 3);
    ui.answerYes();
    button(&w, "tbClear")->click();
    EXPECT_EQ(ui.shown().last().kind, lc::test::ShownText::Question);
    EXPECT_EQ(ui.shown().last().text, QStringLiteral("您确信要清空日志吗?\n\n日志被清空后将不能再恢复！"));
    EXPECT_EQ(d.scalar(QStringLiteral("select count(*) from GG_LOG")).toInt(), 1);
    EXPECT_EQ(d.scalar(QStringLiteral("select BM from GG_LOG")).toString(), QStringLiteral("0001"));
    // The count and the two times describe the rows that were removed, so they have to be worked
    // out before the delete, and the record written after it. Otherwise the record would be lost
    // with the rest.
    EXPECT_EQ(d.scalar(QStringLiteral("select CONTENT from GG_LOG")).toString(),
              QStringLiteral("清空系统日志：删除3条记录(2024-03-09 23:59:59至2024-03-10 23:59:59)"));
    EXPECT_EQ(w.records().rowCount(), 0); // the listed days hold nothing now
}

TEST_F(AdminWindowsTest, OperationGuideShowsOneStepAndKeepsTheChoice)
{
    IniFile& ini = dm->defaultIni();
    EXPECT_FALSE(ini.valueExists(QStringLiteral("Public"), QStringLiteral("ShowOperationGuide")));
    {
        TFormOperationGuide w(*dm);
        w.show();
        EXPECT_TRUE(w.checkBox()->isChecked()); // no key: ticked
        // Collects the titles of the visible tabs only. Hidden pages keep their index, which is
        // why page 0 can still be read after step 8 was chosen.
        auto visibleTabs = [&w] {
            QStringList list;
            for (int i = 0; i < w.pages()->count(); ++i)
                if (w.pages()->isTabVisible(i))
                    list << w.pages()->tabText(i);
            return list;
        };
        EXPECT_EQ(visibleTabs(), QStringList{QStringLiteral("【1.打开软件(开始)】操作说明")});
        // Step buttons count from 1 and pages from 0, so button 8 leads to index 7.
        w.stepButton(8)->click();
        EXPECT_EQ(visibleTabs(), QStringList{QStringLiteral("【8.编制记帐凭证】操作说明")});
        EXPECT_EQ(w.pages()->currentIndex(), 7);
        auto* page = qobject_cast<QTextBrowser*>(w.pages()->widget(0));
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->toPlainText().contains(QStringLiteral("admin")));
        EXPECT_TRUE(page->toPlainText().contains(QStringLiteral("[系统维护->权限设置]")));
        button(&w, "btnClose")->click();
    }
    // The box was never touched, yet closing wrote the key. A ticked box means that the guide is
    // not to be shown again.
    EXPECT_TRUE(operationGuideSuppressed(ini));
    EXPECT_TRUE(ini.valueExists(QStringLiteral("Public"), QStringLiteral("ShowOperationGuide")));
    {
        TFormOperationGuide w(*dm);
        w.checkBox()->setChecked(false);
        // Leaving by reject() must store the choice just as the close button does.
        w.reject();
    }
    EXPECT_FALSE(operationGuideSuppressed(ini));
}

TEST_F(AdminWindowsTest, QuestionsListStoresAnswersWhenPostedOrLeft)
{
    TFormRjyl w(*dm, ui);
    w.show();
    ASSERT_GE(w.records().rowCount(), 8); // the shipped entries
    EXPECT_EQ(w.records().row(0).text(QStringLiteral("ID")), QStringLiteral("0001"));
    EXPECT_FALSE(w.answerMemo()->toPlainText().isEmpty());
    w.answerMemo()->setPlainText(QStringLiteral("新的回答"));
    // Moving to the next row posts the edited answer, so no separate save is needed before the
    // database is read.
    w.navigatorButton(QStringLiteral("下行"))->click(); // leaving the entry posts it
    EXPECT_EQ(set->db().scalar(QStringLiteral("select ANSWER from GG_RJYL where ID='0001'")).toString(),
              QStringLiteral("新的回答"));
    w.navigatorButton(QStringLiteral("插入"))->click();
    const int row = w.records().currentRow();
    // The new entry continues the four-digit numbering, so the shipped entries are expected to end
    // at 0008.
    EXPECT_EQ(w.records().row(row).text(QStringLiteral("ID")), QStringLiteral("0009"));
    // The question is set through the record set and the answer through the memo; the save has to
    // bring both into the same row.
    w.records().setValue(row, QStringLiteral("QUESTION"), QStringLiteral("新问题？"));
    w.answerMemo()->setPlainText(QStringLiteral("答案"));
    w.navigatorButton(QStringLiteral("保存"))->click();
    EXPECT_EQ(set->db().scalar(QStringLiteral("select ANSWER from GG_RJYL where ID='0009'")).toString(),
              QStringLiteral("答案"));
}

TEST_F(AdminWindowsTest, AnnouncementIsSavedAndCleared)
{
    TFormMsg w(*dm, ui);
    w.memo()->setPlainText(QStringLiteral("今日盘点，暂停营业"));
    button(&w, "tbSave")->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
    EXPECT_EQ(readAnnouncement(set->db()), QStringLiteral("今日盘点，暂停营业"));
    button(&w, "tbClear")->click();
    EXPECT_EQ(readAnnouncement(set->db()), QStringLiteral("今日盘点，暂停营业")); // not before the save
    // An empty memo must be saved as an empty announcement and not be refused or ignored.
    button(&w, "tbSave")->click();
    EXPECT_EQ(readAnnouncement(set->db()), QString());
}

TEST_F(AdminWindowsTest, MenuItemsReachTheRegisteredWindows)
{
    WindowRegistry windows;
    registerAdminWindows(windows);
    // Comes before the main window is built, so that its menus are set up for the administrator
    // and the items below are enabled.
    loginAsAdmin();
    TFormMain main(*dm, ui, windows);
    main.show();
    for (const char* item : {"XT_QX", "XT_ChangePass", "XT_LockScreen", "FZ_MSG", "FZ_LOG", "FZ_FXQ", "Help_About",
                             "Help_Rjyl", "Help_OperationGuide"})
        EXPECT_TRUE(main.menuAction(QLatin1String(item))->isEnabled()) << item;
    ASSERT_TRUE(main.runMenuItem(QStringLiteral("XT_QX")));
    auto* rights = qobject_cast<TFormSetupQX*>(main.childWindow(QStringLiteral("TFormSetupQX")));
    ASSERT_NE(rights, nullptr);
    // The tree is the main window's menu: a hidden item is left out.
    EXPECT_EQ(rights->menuTree()->findNode(QStringLiteral("KC_DRQR")) != nullptr,
              main.menuAction(QStringLiteral("KC_DRQR"))->isVisible());
    EXPECT_NE(rights->menuTree()->findNode(QStringLiteral("XT_QX")), nullptr);
    ASSERT_TRUE(main.runMenuItem(QStringLiteral("FZ_FXQ")));
    EXPECT_NE(main.childWindow(QStringLiteral("TFormFxq")), nullptr);
}

} // namespace

namespace {

TEST_F(AdminWindowsTest, PermissionGroupsGetCodesAndRefuseDuplicates)
{
    shell::TFormZL_QXZ w(*dm, ui);
    w.show();
    RecordSet& groups = w.records();
    ASSERT_EQ(groups.rowCount(), 1);
    // After a code that is not a number no code can be proposed: the user types one.
    button(&w, "tbAdd")->click();
    int row = groups.currentRow();
    EXPECT_EQ(groups.row(row).text(QStringLiteral("BM")), QString());
    EXPECT_EQ(groups.row(row).text(QStringLiteral("QY_FLAG")), QStringLiteral("T"));
    // The save is refused while the code is empty. The row stays current and can be corrected in
    // the steps that follow.
    EXPECT_FALSE(w.tbSaveClick());
    EXPECT_EQ(ui.lastText(), QStringLiteral("当前行[编码]还没有填呢！"));
    // A duplicate is turned away as soon as the field is set, before any save: setText returns
    // false and tells the user.
    EXPECT_FALSE(groups.setText(row, QStringLiteral("BM"), QStringLiteral("G1")));
    EXPECT_EQ(ui.lastText(), QStringLiteral("该编码已存在!"));
    ASSERT_TRUE(groups.setText(row, QStringLiteral("BM"), QStringLiteral("07")));
    groups.setText(row, QStringLiteral("MC"), QStringLiteral("仓管"));
    EXPECT_TRUE(w.tbSaveClick());
    EXPECT_EQ(set->db().scalar(QStringLiteral("select QY_FLAG from BM_QXZ where BM='07'")).toString(),
              QStringLiteral("T"));
    // The next new row follows the highest code.
    set->db().exec(QStringLiteral("delete from BM_QXZ where BM='G1'"));
    shell::TFormZL_QXZ again(*dm, ui);
    again.show();
    button(&again, "tbAdd")->click();
    EXPECT_EQ(again.records().row(again.records().currentRow()).text(QStringLiteral("BM")), QStringLiteral("08"));
    // Leaving with unsaved rows asks; No keeps the dialog.
    ui.answerNo();
    // The row added above is unsaved, which is what makes the dialog ask.
    again.reject();
    EXPECT_EQ(ui.shown().last().text, QStringLiteral("数据还没有保存，您确信要退出吗？"));
    EXPECT_TRUE(again.isVisible());
    ui.answerYes();
    again.reject();
    EXPECT_FALSE(again.isVisible());
    // No answer is left over, so the question was really asked both times and the dialog did not
    // close unasked on the second attempt.
    EXPECT_EQ(ui.pendingAnswers(), 0);
}

} // namespace
