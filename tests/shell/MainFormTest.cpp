// The main window driven as a user would: menu rights on every route to a
// handler, one child window per class, the tab bar following activation and
// closing, the navigator page, the bill dispatcher and the user switch, on a
// SQLite account set with small fake windows registered for the test.
#include "accountset/Backup.h"
#include "core/DataModule.h"
#include "core/MenuTree.h"
#include "core/WindowRegistry.h"
#include "shell/MainForm.h"
#include "shell/NavigatorPage.h"
#include "shell/ReloginForm.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHome.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <tuple>

using namespace lc;
using lc::shell::TFormMain;
using lc::shell::TFormReLogin;
using lc::test::ScriptedInteraction;
using lc::test::TestAccountSet;
using lc::test::TestHome;

namespace {

// A business window with the bill-loader contract.
class FakeWindow : public QWidget, public BillLoader {
public:
    explicit FakeWindow(const QString& caption) : edit(new QLineEdit(this)) { setWindowTitle(caption); }
    QLineEdit* edit; // an input of the page, for the keys typed into it
    QString number;
    bool pending = false;
    bool refuseClose = false;
    QStringList loads;

    QString billNumber() const override { return number; }
    bool hasPendingChanges() const override { return pending; }
    void loadBill(const QString& billNo) override
    {
        loads << billNo;
        number = billNo;
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (refuseClose)
            event->ignore();
        else
            event->accept();
    }
};

// The main window with a scripted answer to the three-way exit question.
class ScriptedMainForm : public TFormMain {
public:
    using TFormMain::TFormMain;
    int asked = 0;

protected:
    ExitAnswer askExitWithBackup() override
    {
        ++asked;
        return ExitAnswer::Close;
    }
};

class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        set = std::make_unique<TestAccountSet>(db::DbKind::SQLite);
        addEmployee(QStringLiteral("0001"), QStringLiteral("张三"), QStringLiteral("zs"), QStringLiteral("pw1"),
                    QStringLiteral("'CG_RKD','ZT_SPKC','XT_ReLogin','XT_Backup'"));
        addEmployee(QStringLiteral("0002"), QStringLiteral("李四"), QStringLiteral("ls"), QStringLiteral("pw2"),
                    QStringLiteral("'XS_XSD','KC_DBD'"));
        for (const auto& [cls, caption] : {std::pair{"TFormCG_RKD", "采购入库单"}, std::pair{"TFormXS_XSD", "销售出库单"},
                                           std::pair{"TFormKC_DBD", "调拨单"}, std::pair{"TFormQC_KCD", "期初库存单"}})
            registerFake(QString::fromUtf8(cls), QString::fromUtf8(caption));

        dm = std::make_unique<TFormDM>(home.home());
        dm->connectMain(set->spec());
        LoginState& s = dm->state();
        s.operatorCode = QStringLiteral("0001");
        s.operatorName = QStringLiteral("张三");
        s.loginName = QStringLiteral("zs");
        s.menuRights = QStringLiteral("'CG_RKD','ZT_SPKC','XT_ReLogin','XT_Backup'");
        s.accountSetName = QStringLiteral("测试账套");
        s.hostName = QStringLiteral("pos-1");
        s.serverToday = QDate(2024, 3, 10);
    }
    void TearDown() override
    {
        main.reset();
        dm.reset();
    }

    void addEmployee(const QString& code, const QString& name, const QString& login, const QString& password,
                     const QString& rights)
    {
        set->db().insertRow(QStringLiteral("BM_YG"), {{QStringLiteral("BM"), code},
                                                      {QStringLiteral("MC"), name},
                                                      {QStringLiteral("DLMC"), login},
                                                      {QStringLiteral("QY_FLAG"), QStringLiteral("T")},
                                                      {QStringLiteral("MM"), password},
                                                      {QStringLiteral("QX_CD"), rights}});
    }
    void registerFake(const QString& windowClass, const QString& caption)
    {
        windows.registerWindow(windowClass, [this, windowClass, caption](const WindowRequest& r) -> QWidget* {
            EXPECT_EQ(r.host, main.get());
            ++made[windowClass];
            auto* w = new FakeWindow(caption);
            fakes[windowClass] = w;
            return w;
        });
    }
    void openMain()
    {
        main = std::make_unique<ScriptedMainForm>(*dm, ui, windows);
        main->resize(1000, 700);
        main->show();
        QApplication::setActiveWindow(main.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    }
    void loginAsAdmin()
    {
        dm->state().loginName = QStringLiteral("admin");
        dm->state().operatorCode = QStringLiteral("000");
        dm->state().operatorName = QStringLiteral("管理员");
    }
    bool enabled(const char* item) const
    {
        QAction* a = main->menuAction(QLatin1String(item));
        EXPECT_NE(a, nullptr) << item;
        return a && a->isEnabled();
    }
    QAction* toolButton(const char* item) const
    {
        return main->toolBar()->findChild<QAction*>(QStringLiteral("tb_") + QLatin1String(item));
    }
    FakeWindow* open(const char* cls) const
    {
        return static_cast<FakeWindow*>(main->childWindow(QLatin1String(cls)));
    }
    QMdiSubWindow* frameOf(const char* cls) const { return qobject_cast<QMdiSubWindow*>(open(cls)->parentWidget()); }
    QStringList tabs() const
    {
        QStringList list;
        for (int i = 0; i < main->tabBar()->count(); ++i)
            list << main->tabBar()->tabText(i);
        return list;
    }
    int current() const { return main->tabBar()->currentIndex(); }
    void clickTab(int index)
    {
        QTabBar* bar = main->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        QApplication::processEvents();
    }
    void closeTab(int index)
    {
        auto* button = qobject_cast<QAbstractButton*>(main->tabBar()->tabButton(index, QTabBar::RightSide));
        ASSERT_NE(button, nullptr) << index;
        button->click();
        QApplication::processEvents();
    }
    // The child window on top (the one the user sees), or nullptr.
    QWidget* shownWindow() const
    {
        QMdiSubWindow* sub = main->workArea()->activeSubWindow();
        return sub && sub->isVisible() ? sub->widget() : nullptr;
    }
    int visibleChildren() const
    {
        int n = 0;
        for (QMdiSubWindow* sub : main->workArea()->subWindowList())
            if (sub->isVisible() && sub->widget() != main->navigator())
                ++n;
        return n;
    }
    // Ends any modal window left open, so that a faulty handler cannot hang
    // the test (the timer goes with the main window).
    void closeModalsSoon()
    {
        QTimer::singleShot(2000, main.get(), [] {
            while (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
    }
    int logRows(const QString& code, const QString& content)
    {
        return set->db()
            .scalar(QStringLiteral("select count(*) from GG_LOG where BM=? and CONTENT=?"), {code, content})
            .toInt();
    }

    TestHome home;
    std::unique_ptr<TestAccountSet> set;
    std::unique_ptr<TFormDM> dm;
    ScriptedInteraction ui;
    WindowRegistry windows;
    QHash<QString, int> made;
    QHash<QString, FakeWindow*> fakes;
    std::unique_ptr<ScriptedMainForm> main;
};

} // namespace

TEST_F(MainFormTest, MenuRightsGuardEveryRoute)
{
    openMain();
    // Held and part of the program.
    EXPECT_TRUE(enabled("CG_RKD"));
    EXPECT_TRUE(enabled("ZT_SPKC"));
    // Part of the program, right missing; submenu entries follow their own
    // right; the top-level menus never depend on rights.
    EXPECT_FALSE(enabled("XS_XSD"));
    EXPECT_FALSE(enabled("XT_QCJZ"));
    EXPECT_TRUE(enabled("XT"));
    EXPECT_TRUE(enabled("YW"));
    // Right held, window not part of the program yet.
    dm->state().menuRights += QStringLiteral(",'ZL_SPZL'");
    main->ApplyMenuRights();
    EXPECT_FALSE(enabled("ZL_SPZL"));
    EXPECT_TRUE(main->menuRight(QStringLiteral("ZL_SPZL")));
    EXPECT_TRUE(main->unavailableItems().contains(QStringLiteral("ZL_SPZL")));
    EXPECT_FALSE(main->unavailableItems().contains(QStringLiteral("CG_RKD")));
    EXPECT_FALSE(main->unavailableItems().contains(QStringLiteral("XT_ReLogin")));

    // Every route to a handler without the right does nothing.
    closeModalsSoon();
    EXPECT_FALSE(main->runMenuItem(QStringLiteral("XS_XSD")));
    main->XT_UpdateSoftClick(); // no right: no question, no close
    main->XT_ChangeZTClick();
    EXPECT_FALSE(toolButton("XS_XSD")->isEnabled());
    toolButton("XS_XSD")->trigger();
    QTest::keyClick(main.get(), Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(main->navigator()->WebBrowser1BeforeNavigate2(QUrl(QStringLiteral("ShowForm2102"))));
    QApplication::processEvents();
    EXPECT_EQ(made.value(QStringLiteral("TFormXS_XSD")), 0);
    EXPECT_TRUE(ui.shown().isEmpty());
    EXPECT_TRUE(main->isVisible());

    // With the right, each route reaches the window.
    QTest::keyClick(main.get(), Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_NE(open("TFormCG_RKD"), nullptr);
    open("TFormCG_RKD")->close();
    QApplication::processEvents();
    EXPECT_EQ(open("TFormCG_RKD"), nullptr);
    toolButton("CG_RKD")->trigger();
    ASSERT_NE(open("TFormCG_RKD"), nullptr);
    // A listed item inside a submenu whose entry is not listed still opens
    // by its handler.
    EXPECT_TRUE(main->runMenuItem(QStringLiteral("ZT_SPKC")));
    EXPECT_NE(open("TFormQC_KCD"), nullptr);
    // A navigator link runs the handler; the page itself does not change.
    dm->state().menuRights += QStringLiteral(",'XS_XSD'");
    main->ApplyMenuRights();
    EXPECT_TRUE(toolButton("XS_XSD")->isEnabled());
    const QUrl page = main->navigator()->browser()->source();
    EXPECT_TRUE(main->navigator()->WebBrowser1BeforeNavigate2(QUrl(QStringLiteral("ShowForm2102"))));
    EXPECT_TRUE(main->navigator()->WebBrowser1BeforeNavigate2(QUrl(QStringLiteral("ShowForm12345"))));
    QApplication::processEvents();
    EXPECT_NE(open("TFormXS_XSD"), nullptr);
    EXPECT_EQ(main->navigator()->browser()->source(), page);
    EXPECT_TRUE(ui.shown().isEmpty());

    // Nobody but "admin" holds everything.
    loginAsAdmin();
    dm->state().menuRights.clear();
    main->ApplyMenuRights();
    EXPECT_TRUE(enabled("KC_DBD"));
    EXPECT_TRUE(enabled("XT_QCJZ"));
    EXPECT_FALSE(enabled("ZL_SPZL")); // still no window
    dm->state().loginName = QStringLiteral("zs");
    main->ApplyMenuRights();
    EXPECT_FALSE(enabled("CG_RKD"));
    EXPECT_FALSE(toolButton("CG_RKD")->isEnabled());
    EXPECT_TRUE(toolButton("TB_Exit")->isEnabled());
}

TEST_F(MainFormTest, OneWindowPerClassAndTabsKeyedByWindow)
{
    loginAsAdmin();
    openMain();
    const QString nav = QStringLiteral("导航窗口");
    EXPECT_EQ(tabs(), QStringList{nav});
    EXPECT_EQ(main->currentTabWindow(), main->navigator());

    // Chosen twice: one window, brought to the front the second time.
    main->runMenuItem(QStringLiteral("CG_RKD"));
    main->runMenuItem(QStringLiteral("XS_XSD"));
    EXPECT_EQ(current(), 2);
    main->runMenuItem(QStringLiteral("CG_RKD"));
    EXPECT_EQ(made.value(QStringLiteral("TFormCG_RKD")), 1);
    EXPECT_EQ(current(), 1);
    EXPECT_EQ(shownWindow(), open("TFormCG_RKD"));
    main->runMenuItem(QStringLiteral("KC_DBD"));
    EXPECT_EQ(tabs(), (QStringList{nav, QStringLiteral("采购入库单"), QStringLiteral("销售出库单"), QStringLiteral("调拨单")}));
    EXPECT_EQ(current(), 3);
    // A child window fills the work area.
    EXPECT_EQ(frameOf("TFormKC_DBD")->geometry(), QRect(QPoint(0, 0), main->workArea()->viewport()->size()));

    // Picking a tab shows its window; activating a window picks its tab.
    clickTab(1);
    EXPECT_EQ(shownWindow(), open("TFormCG_RKD"));
    main->workArea()->setActiveSubWindow(frameOf("TFormXS_XSD"));
    EXPECT_EQ(current(), 2);

    // Two windows with one caption: each keeps its own tab.
    open("TFormKC_DBD")->setWindowTitle(QStringLiteral("销售出库单"));
    EXPECT_EQ(main->tabBar()->tabText(3), QStringLiteral("销售出库单"));
    main->workArea()->setActiveSubWindow(frameOf("TFormKC_DBD"));
    EXPECT_EQ(current(), 3);
    main->workArea()->setActiveSubWindow(frameOf("TFormXS_XSD"));
    EXPECT_EQ(current(), 2);

    // Closing a window right of the current one: the current window stays.
    closeTab(3);
    EXPECT_EQ(tabs(), (QStringList{nav, QStringLiteral("采购入库单"), QStringLiteral("销售出库单")}));
    EXPECT_EQ(current(), 2);
    EXPECT_EQ(shownWindow(), open("TFormXS_XSD"));
    EXPECT_EQ(open("TFormKC_DBD"), nullptr);
    // Left of it (the window closes itself, as by its own exit button).
    open("TFormCG_RKD")->close();
    QApplication::processEvents();
    EXPECT_EQ(tabs(), (QStringList{nav, QStringLiteral("销售出库单")}));
    EXPECT_EQ(current(), 1);
    EXPECT_EQ(shownWindow(), open("TFormXS_XSD"));
    // A window that keeps unsaved edits keeps its tab.
    open("TFormXS_XSD")->refuseClose = true;
    closeTab(1);
    EXPECT_EQ(tabs().size(), 2);
    EXPECT_NE(open("TFormXS_XSD"), nullptr);
    // The current one, the last: back to the navigator, no child shown.
    open("TFormXS_XSD")->refuseClose = false;
    closeTab(1);
    EXPECT_EQ(tabs(), QStringList{nav});
    EXPECT_EQ(current(), 0);
    EXPECT_EQ(main->currentTabWindow(), main->navigator());
    EXPECT_EQ(visibleChildren(), 0);
    EXPECT_EQ(main->childWindowCount(), 0);

    // Closing the current window with others open activates its left neighbour.
    main->runMenuItem(QStringLiteral("CG_RKD"));
    main->runMenuItem(QStringLiteral("XS_XSD"));
    main->runMenuItem(QStringLiteral("KC_DBD"));
    clickTab(2);
    closeTab(2);
    EXPECT_EQ(current(), 1);
    EXPECT_EQ(shownWindow(), open("TFormCG_RKD"));
    EXPECT_EQ(made.value(QStringLiteral("TFormXS_XSD")), 2); // made anew after it was closed
}

// A tab brought forward by the mouse or by Ctrl+Tab gives its page the
// focus, so that its keys work at once.
TEST_F(MainFormTest, ATabBroughtForwardGivesItsPageTheFocus)
{
    loginAsAdmin();
    openMain();
    main->runMenuItem(QStringLiteral("CG_RKD"));
    main->runMenuItem(QStringLiteral("XS_XSD"));
    open("TFormXS_XSD")->edit->setFocus();
    const auto focusIn = [](QWidget* page) {
        QWidget* f = QApplication::focusWidget();
        return page && f && (f == page || page->isAncestorOf(f));
    };

    clickTab(1);
    ASSERT_EQ(current(), 1);
    EXPECT_TRUE(focusIn(open("TFormCG_RKD")));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("r1"));
    EXPECT_EQ(open("TFormCG_RKD")->edit->text(), QStringLiteral("r1"));
    EXPECT_TRUE(open("TFormXS_XSD")->edit->text().isEmpty());

    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_NE(current(), 1);
    EXPECT_TRUE(focusIn(shownWindow()));
    EXPECT_TRUE(focusIn(main->currentTabWindow()));
}

// The addresses of the links the navigator page draws as links.
QStringList pageLinks(QTextBrowser* browser)
{
    QStringList links;
    for (QTextBlock b = browser->document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor() && !it.fragment().charFormat().anchorHref().isEmpty())
                links << it.fragment().charFormat().anchorHref();
    links.removeDuplicates();
    return links;
}

TEST_F(MainFormTest, NavigatorLinksWorkOnlyWhereTheirMenuItemsDo)
{
    openMain();
    QTextBrowser* page = main->navigator()->browser();
    // 采购入库单 and 用户切换: window and right; 销售出库单: window, no right;
    // 采购订货单: no window.
    EXPECT_EQ(pageLinks(page), (QStringList{QStringLiteral("ShowForm1102"), QStringLiteral("ShowForm8303")}));
    const QString html = page->toHtml();
    EXPECT_TRUE(html.contains(QStringLiteral("采购订货单")));
    EXPECT_TRUE(html.contains(QStringLiteral("color:%1").arg(DisabledLinkColour)));
    // The links follow the menu when the rights change.
    dm->state().menuRights += QStringLiteral(",'XS_XSD'");
    main->applyMenuRights();
    EXPECT_EQ(pageLinks(page), (QStringList{QStringLiteral("ShowForm1102"), QStringLiteral("ShowForm2102"),
                                            QStringLiteral("ShowForm8303")}));
}

TEST_F(MainFormTest, NavigatorPageClosesAndComesBack)
{
    loginAsAdmin();
    openMain();
    ASSERT_NE(main->navigator(), nullptr);
    EXPECT_FALSE(main->navigator()->browser()->toHtml().isEmpty());
    // The shipped page gets the panel with the SMS link.
    EXPECT_TRUE(main->navigator()->browser()->toHtml().contains(QStringLiteral("短信群发")));

    main->runMenuItem(QStringLiteral("CG_RKD"));
    clickTab(0);
    EXPECT_EQ(shownWindow(), main->navigator());
    closeTab(0); // the page goes, its tab stays
    EXPECT_EQ(main->navigator(), nullptr);
    EXPECT_EQ(tabs().size(), 2);
    EXPECT_EQ(current(), 0);
    EXPECT_EQ(visibleChildren(), 0);

    clickTab(1);
    EXPECT_EQ(shownWindow(), open("TFormCG_RKD"));
    // A click on the navigator's tab brings the page back and hides the others.
    clickTab(0);
    ASSERT_NE(main->navigator(), nullptr);
    EXPECT_EQ(current(), 0);
    EXPECT_EQ(visibleChildren(), 0);
    EXPECT_EQ(shownWindow(), main->navigator());
    // The window is still there, a tab away.
    clickTab(1);
    EXPECT_EQ(shownWindow(), open("TFormCG_RKD"));
}

TEST_F(MainFormTest, DispatcherOpensTheBillInTheSharedWindow)
{
    openMain();
    WindowHost& host = *main;
    host.openBillByType(QStringLiteral("RKD_ZB"), QStringLiteral("RK001"));
    ASSERT_NE(open("TFormCG_RKD"), nullptr);
    EXPECT_EQ(open("TFormCG_RKD")->loads, QStringList{QStringLiteral("RK001")});
    EXPECT_EQ(tabs().last(), QStringLiteral("采购入库单"));
    // The menu brings up the same window.
    main->runMenuItem(QStringLiteral("CG_RKD"));
    EXPECT_EQ(made.value(QStringLiteral("TFormCG_RKD")), 1);
    // The same number again: to the front, not reloaded.
    clickTab(0);
    main->OpenBillByType(QStringLiteral("采购入库单"), QStringLiteral("RK001"));
    EXPECT_EQ(open("TFormCG_RKD")->loads.size(), 1);
    EXPECT_EQ(shownWindow(), open("TFormCG_RKD"));

    // The right removed in the database since the login: refused.
    set->db().exec(QStringLiteral("update BM_YG set QX_CD='' where BM='0001'"));
    main->OpenBillByType(QStringLiteral("RKD"), QStringLiteral("RK002"));
    EXPECT_EQ(ui.lastText(),
              QStringLiteral("对不起，您没有[采购入库单]操作权限！\n\n请在[系统维护->权限设置->菜单]中设置！"));
    EXPECT_EQ(open("TFormCG_RKD")->loads.size(), 1);
}

TEST_F(MainFormTest, UserSwitchNeedsClosedWindowsAndAppliesTheNewUser)
{
    openMain();
    EXPECT_EQ(main->findChild<QLabel*>(QStringLiteral("StatusOperator"))->text(), QStringLiteral("操作员：张三"));
    main->runMenuItem(QStringLiteral("CG_RKD"));
    closeModalsSoon();
    main->runMenuItem(QStringLiteral("XT_ReLogin"));
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("[切换用户]前，请先关闭所有已打开的窗口!")});

    // With only the navigator page open the dialog comes.
    open("TFormCG_RKD")->close();
    QApplication::processEvents();
    bool typed = false;
    std::function<void()> fill = [&] {
        auto* dialog = qobject_cast<TFormReLogin*>(QApplication::activeModalWidget());
        if (!dialog) {
            QTimer::singleShot(20, fill);
            return;
        }
        QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("LabeledEdit1")), QStringLiteral("ls"));
        QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("LabeledEdit2")), QStringLiteral("pw2"));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("BitBtn1")), Qt::LeftButton);
        typed = true;
    };
    QTimer::singleShot(0, fill);
    main->runMenuItem(QStringLiteral("XT_ReLogin"));
    ASSERT_TRUE(typed);

    EXPECT_EQ(dm->state().operatorCode, QStringLiteral("0002"));
    EXPECT_EQ(main->findChild<QLabel*>(QStringLiteral("StatusOperator"))->text(), QStringLiteral("操作员:李四"));
    EXPECT_TRUE(enabled("XS_XSD"));
    EXPECT_FALSE(enabled("CG_RKD"));
    EXPECT_FALSE(enabled("XT_ReLogin"));
    EXPECT_EQ(logRows(QStringLiteral("0001"), QStringLiteral("退出系统(后台)")), 1);
    EXPECT_EQ(logRows(QStringLiteral("0002"), QStringLiteral("进入系统(后台)")), 1);
    EXPECT_EQ(ui.texts().size(), 1);
}

TEST_F(MainFormTest, StatusBarShowsTheSessionAndBirthdays)
{
    // Members with a birthday three days after 2024-03-10, solar or lunar (二月初四).
    for (const auto& [code, type, birthday] : {std::tuple{"H001", 3, "1990-03-13"}, std::tuple{"H002", 3, "19850204"},
                                               std::tuple{"H003", 3, "03-14"}, std::tuple{"G001", 1, "03-13"}})
        set->db().insertRow(QStringLiteral("BM_WLDW"), {{QStringLiteral("BM"), QString::fromLatin1(code)},
                                                        {QStringLiteral("MC"), QString::fromLatin1(code)},
                                                        {QStringLiteral("DWLX"), type},
                                                        {QStringLiteral("SR"), QString::fromLatin1(birthday)}});
    dm->defaultIni().writeString(QStringLiteral("Public"), QStringLiteral("Birthdy_Alert_Days"), QStringLiteral("3"));
    dm->state().confirmTransferIn = false;
    openMain();
    const auto panel = [this](const char* name) { return main->findChild<QLabel*>(QLatin1String(name))->text(); };
    EXPECT_EQ(panel("StatusAccountSet"), QStringLiteral("账套名称：测试账套"));
    EXPECT_EQ(panel("StatusMachine"), QStringLiteral("机器号：pos-1"));
    EXPECT_EQ(panel("StatusPeriod"), QStringLiteral("会计期间：账套未启用"));
    EXPECT_EQ(panel("StatusBirthday"), QStringLiteral("[3]天后将有[2]位会员过生日"));
    EXPECT_EQ(main->menuAction(QStringLiteral("XT_ZTQY"))->text(), QStringLiteral("账套启用"));
    EXPECT_FALSE(main->menuAction(QStringLiteral("KC_DRQR"))->isVisible());

    LoginState& s = dm->state();
    s.accountSetEnabled = true;
    s.accountYear = 2024;
    s.currentMonth = 3;
    s.confirmTransferIn = true;
    dm->defaultIni().writeString(QStringLiteral("Public"), QStringLiteral("Birthdy_Alert_Days"), QStringLiteral("x"));
    main->RefreshSessionInfo();
    EXPECT_EQ(panel("StatusPeriod"), QStringLiteral("会计期间：2024年3月"));
    EXPECT_EQ(panel("StatusBirthday"), QStringLiteral("今天共有[0]位过生日的会员"));
    EXPECT_EQ(main->menuAction(QStringLiteral("XT_ZTQY"))->text(), QStringLiteral("账套取消启用"));
    EXPECT_TRUE(main->menuAction(QStringLiteral("KC_DRQR"))->isVisible());
    // A refresh is not an entry into the system.
    EXPECT_EQ(logRows(QStringLiteral("0001"), QStringLiteral("进入系统(后台)")), 0);
}

TEST_F(MainFormTest, ExitWaitsForChildWindowsWithUnsavedEdits)
{
    openMain();
    main->runMenuItem(QStringLiteral("CG_RKD"));
    open("TFormCG_RKD")->refuseClose = true;
    EXPECT_FALSE(main->close());
    EXPECT_EQ(main->asked, 1);
    EXPECT_TRUE(dm->isConnected());
    EXPECT_EQ(logRows(QStringLiteral("0001"), QStringLiteral("退出系统(后台)")), 0);

    open("TFormCG_RKD")->refuseClose = false;
    EXPECT_TRUE(main->close());
    EXPECT_FALSE(dm->isConnected());
    EXPECT_EQ(logRows(QStringLiteral("0001"), QStringLiteral("退出系统(后台)")), 1);
}

// Quitting right after a backup, nothing written since, asks the plain
// question: another backup would hold the same. Once something is written,
// the backup is offered again.
TEST_F(MainFormTest, QuittingRightAfterABackupOffersNoOther)
{
    openMain();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    accountset::Backup backup(*dm, ui);
    ASSERT_TRUE(backup.backup(folder.path(), QStringLiteral("b1"))) << ui.lastText().toStdString();
    ui.clear();
    ui.answerNo(); // 您确认要退出系统吗?
    EXPECT_FALSE(main->close());
    EXPECT_EQ(main->asked, 0);
    EXPECT_EQ(ui.lastText(), QStringLiteral("您确认要退出系统吗?"));
    EXPECT_TRUE(dm->isConnected());

    dm->main().insertRow(QStringLiteral("BM_WLDW"), {{QStringLiteral("BM"), QStringLiteral("K9")},
                                                    {QStringLiteral("MC"), QStringLiteral("新客户")},
                                                    {QStringLiteral("DWLX"), 2}});
    EXPECT_TRUE(main->close());
    EXPECT_EQ(main->asked, 1);
}
