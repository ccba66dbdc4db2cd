/*
 * Builds the main window and runs what the user picks in it. A choice from the menu, the tool bar
 * or the navigator page ends in runMenuItem, which calls a special handler, opens an MDI child or
 * runs a modal dialog. A child's QMdiSubWindow is kept in step with a tab of Pc, where tab 0
 * belongs to the navigator. m_guard marks changes the window makes itself, and the property
 * "lcClosing" marks frames on their way out, so the same work is not started twice.
 * ApplyMenuRights must run again after the user or the account set changes.
 */
#include "shell/MainForm.h"

#include "accountset/AccountSetOptions.h"
#include "accountset/Backup.h"
#include "core/DataModule.h"
#include "core/Dates.h"
#include "core/Interaction.h"
#include "core/LoginService.h"
#include "core/MenuTree.h"
#include "core/Rights.h"
#include "core/Settings.h"
#include "core/SystemLog.h"
#include "core/db/DbError.h"
#include "masterdata/MemberBirthdays.h"
#include "shell/NavigatorPage.h"
#include "shell/ReloginForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

namespace lc::shell {

namespace {

// The order is that of m_panels. RefreshSessionInfo and showOperatorAfterSwitch write to the
// labels by index, so a panel moved here must also be moved there and in the widths of
// buildStatusBar.
const char* const kPanelNames[5] = {"StatusAccountSet", "StatusOperator", "StatusMachine", "StatusPeriod",
                                    "StatusBirthday"};
// This name needs no entry in MenuTree: runMenuItem takes it before the lookup, and syncToolBar
// keeps its button enabled whatever rights the user holds.
const QString kExit = QStringLiteral("TB_Exit");

// Windows of the shell itself, which its own handlers make.
bool isShellWindow(const QString& windowClass)
{
    // itemAvailable accepts these classes without asking the registry, because no factory is
    // needed for a dialog that its handler constructs directly.
    return windowClass == QLatin1String("TFormReLogin");
}

// Counts the changes the main window makes itself, so that the signals they
// raise are not taken for the user's choices.
class Guard {
public:
    // A counter and not a flag, because guarded code calls other guarded code. ShowNavigator
    // raises it from 0 to 1 and closeNavigator, called inside, to 2; each destructor takes back
    // one, and signals count as the user's again only at 0.
    explicit Guard(int& counter) : m_counter(counter) { ++m_counter; }
    ~Guard() { --m_counter; }
    // A copy would lower the counter once more than it was raised.
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    int& m_counter;
};

QMdiSubWindow* asSub(QObject* o)
{
    return qobject_cast<QMdiSubWindow*>(o);
}

// A calculator program of the desktop.
QString calculatorProgram()
{
    // The first program found in the search path wins, so the order is the preference. An empty
    // result greys the calculator item through actionAvailable.
    for (const char* name : {"gnome-calculator", "kcalc", "galculator", "mate-calc", "qalculate-gtk", "xcalc"}) {
        const QString path = QStandardPaths::findExecutable(QLatin1String(name));
        if (!path.isEmpty())
            return path;
    }
    return {};
}

using Handler = void (TFormMain::*)();

// An item listed here bypasses the choice by kind in runMenuItem, so that its handler can add
// steps around a dialog, such as reloading the settings. For a name not listed, QHash::value gives
// a null member pointer, which sends runMenuItem on to the item's kind.
const QHash<QString, Handler>& specialHandlers()
{
    static const QHash<QString, Handler> handlers = {
        {QStringLiteral("XT_Option"), &TFormMain::XT_OptionClick},
        {QStringLiteral("XT_Restore"), &TFormMain::XT_RestoreClick},
        {QStringLiteral("XT_ChangeZT"), &TFormMain::XT_ChangeZTClick},
        {QStringLiteral("XT_ZTQY"), &TFormMain::XT_ZTQYClick},
        {QStringLiteral("XT_JZ"), &TFormMain::XT_JZClick},
        {QStringLiteral("ZW_JZ"), &TFormMain::ZW_JZClick},
        {QStringLiteral("XT_UpdateDB"), &TFormMain::XT_UpdateDBClick},
        {QStringLiteral("XT_UpdateSoft"), &TFormMain::XT_UpdateSoftClick},
        {QStringLiteral("XT_ReLogin"), &TFormMain::XT_ReLoginClick},
        {QStringLiteral("FZ_JB"), &TFormMain::FZ_JBClick},
        {QStringLiteral("XT_PrinterSetup"), &TFormMain::XT_PrinterSetupClick},
        {QStringLiteral("XT_Protect"), &TFormMain::XT_ProtectClick},
        {QStringLiteral("FZ_JSQ"), &TFormMain::FZ_JSQClick},
        {QStringLiteral("Help_Help"), &TFormMain::Help_HelpClick},
        {QStringLiteral("Help_OperationGuide"), &TFormMain::Help_OperationGuideClick},
    };
    return handlers;
}

QIcon toolIcon(const QStyle* style, const QString& item)
{
    static const QHash<QString, QPair<const char*, QStyle::StandardPixmap>> icons = {
        {QStringLiteral("CG_RKD"), {"go-down", QStyle::SP_ArrowDown}},
        {QStringLiteral("XS_XSD"), {"go-up", QStyle::SP_ArrowUp}},
        {QStringLiteral("KC_DBD"), {"view-refresh", QStyle::SP_BrowserReload}},
        {QStringLiteral("KC_KCMX"), {"x-office-spreadsheet", QStyle::SP_FileDialogDetailedView}},
        {QStringLiteral("ZW_KMYEB"), {"accessories-text-editor", QStyle::SP_FileDialogContentsView}},
        {QStringLiteral("ZL_SPZL"), {"folder", QStyle::SP_DirIcon}},
        {QStringLiteral("FZ_HY"), {"system-users", QStyle::SP_DirHomeIcon}},
        {QStringLiteral("XT_JK"), {"network-server", QStyle::SP_DriveNetIcon}},
        {QStringLiteral("FZ_MSG"), {"dialog-information", QStyle::SP_MessageBoxInformation}},
        {QStringLiteral("FZ_JSQ"), {"accessories-calculator", QStyle::SP_ComputerIcon}},
        {QStringLiteral("XT_Backup"), {"document-save", QStyle::SP_DialogSaveButton}},
        {QStringLiteral("XT_PrinterSetup"), {"printer", QStyle::SP_DriveFDIcon}},
        {QStringLiteral("Help_Help"), {"help-contents", QStyle::SP_DialogHelpButton}},
        {QStringLiteral("TB_Exit"), {"application-exit", QStyle::SP_DialogCloseButton}},
    };
    // An item without an entry gets an empty icon, and its button shows the text alone. For the
    // others the desktop theme's icon is taken first and the style's own picture when the theme
    // lacks it.
    const auto it = icons.constFind(item);
    if (it == icons.cend())
        return {};
    return QIcon::fromTheme(QLatin1String(it->first), style->standardIcon(it->second));
}

} // namespace

TFormMain::TFormMain(TFormDM& dm, Interaction& ui, QWidget* parent)
    : TFormMain(dm, ui, WindowRegistry::global(), parent)
{
}

TFormMain::TFormMain(TFormDM& dm, Interaction& ui, WindowRegistry& windows, QWidget* parent)
    : QMainWindow(parent), m_dm(dm), m_ui(ui), m_windows(windows), m_workArea(new QMdiArea)
{
    setObjectName(QStringLiteral("FormMain"));

    // The actions come first, since RefreshSessionInfo changes the text and visibility of some of
    // them and ApplyMenuRights enables them. Both run at the end of this constructor.
    buildMenus();
    buildToolBar();

    Pc = new QTabBar;
    Pc->setObjectName(QStringLiteral("Pc"));
    Pc->setDocumentMode(true);
    Pc->setExpanding(false);
    Pc->setTabsClosable(true);
    // closeChild relies on this: with tabs navigator, A and B and B current, removing B makes A
    // current, and closeChild then shows A's window.
    Pc->setSelectionBehaviorOnRemove(QTabBar::SelectLeftTab);
    Pc->setElideMode(Qt::ElideRight);
    Pc->addTab(QStringLiteral("导航窗口"));
    Pc->installEventFilter(this);
    // Connected only after the first tab is in place: adding a tab to an empty bar makes it
    // current and emits currentChanged, which would call PcChange in the middle of construction.
    connect(Pc, &QTabBar::currentChanged, this, &TFormMain::PcChange);
    // The tab's close button only asks its window to close. The Close event then passes through
    // eventFilter, where a child may still refuse, so the tab must not be removed here.
    connect(Pc, &QTabBar::tabCloseRequested, this, [this](int index) {
        if (index == 0) {
            if (m_navigator)
                m_navigator->close();
        } else if (QMdiSubWindow* sub = tabWindow(index)) {
            sub->close();
        }
    });

    m_workArea->setObjectName(QStringLiteral("WorkArea"));
    m_workArea->setViewMode(QMdiArea::SubWindowView);
    m_workArea->setActivationOrder(QMdiArea::ActivationHistoryOrder);
    m_workArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_workArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_workArea->setBackground(QColor(0, 128, 128));
    // The viewport is filtered and not the area itself, because its size is the room the child
    // windows really have; its Resize event drives fillWorkArea.
    m_workArea->viewport()->installEventFilter(this);
    connect(m_workArea, &QMdiArea::subWindowActivated, this, &TFormMain::onSubWindowActivated);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Pc);
    layout->addWidget(m_workArea, 1);
    setCentralWidget(central);

    buildStatusBar();
    resize(1024, 700);
    // The rights are applied before the navigator is made, so that the page finds the final
    // enabled states when it asks itemEnabled for its links.
    RefreshSessionInfo(false);
    ApplyMenuRights();
    ShowNavigator();
}

TFormMain::~TFormMain()
{
    // The windows go with the main window; nothing they signal now is a
    // user's choice.
    ++m_guard;
    // The child widgets are deleted by the base class destructor, when the members of this class
    // are already gone. A signal or event that still reached a handler here would use those dead
    // members, so the connections and filters are cut now.
    m_workArea->disconnect(this);
    Pc->disconnect(this);
    for (const QPointer<QMdiSubWindow>& sub : std::as_const(m_children)) {
        if (!sub)
            continue;
        sub->removeEventFilter(this);
        if (QWidget* w = sub->widget()) {
            w->removeEventFilter(this);
            w->disconnect(this);
        }
    }
    if (m_navigator)
        m_navigator->removeEventFilter(this);
}

// --- menus, tool bar, status bar ---------------------------------------------

void TFormMain::buildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    for (const MenuItemDef& top : MenuTree::menus()) {
        QMenu* menu = bar->addMenu(top.caption);
        menu->setObjectName(top.name);
        menu->menuAction()->setObjectName(top.name);
        // The action of a whole menu is kept under its name like that of a single item, so
        // ApplyMenuRights can grey a complete menu.
        m_actions.insert(top.name, menu->menuAction());
        buildMenuItems(menu, top.items);
    }
    // A name missing from the menu tree gives a null pointer here, which is why RefreshSessionInfo
    // tests XT_ZTQY and KC_DRQR before it uses them.
    XT_Backup = m_actions.value(QStringLiteral("XT_Backup"));
    XT_ZTQY = m_actions.value(QStringLiteral("XT_ZTQY"));
    KC_DRQR = m_actions.value(QStringLiteral("KC_DRQR"));
}

void TFormMain::buildMenuItems(QMenu* menu, const QList<MenuItemDef>& items)
{
    for (const MenuItemDef& d : items) {
        if (d.isSeparator()) {
            menu->addSeparator();
            continue;
        }
        if (d.kind == MenuItemKind::Submenu) {
            QMenu* sub = menu->addMenu(d.caption);
            sub->setObjectName(d.name);
            sub->menuAction()->setObjectName(d.name);
            m_actions.insert(d.name, sub->menuAction());
            // Calls itself for the nested level, so menus may be of any depth.
            buildMenuItems(sub, d.items);
            continue;
        }
        QAction* a = menu->addAction(d.caption);
        a->setObjectName(d.name);
        if (!d.shortcut.isEmpty())
            a->setShortcut(QKeySequence(d.shortcut, QKeySequence::PortableText));
        // The lambda keeps a copy of the name, as it runs long after the loop and its reference
        // have ended.
        const QString name = d.name;
        connect(a, &QAction::triggered, this, [this, name] { runMenuItem(name); });
        m_actions.insert(d.name, a);
    }
}

void TFormMain::buildToolBar()
{
    ToolBar2 = new QToolBar(QStringLiteral("ToolBar2"), this);
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    ToolBar2->setMovable(false);
    ToolBar2->setFloatable(false);
    ToolBar2->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar2->setIconSize(QSize(24, 24));
    // Qt offers this action in the main window's context menu; while it is disabled the user
    // cannot hide the tool bar there.
    ToolBar2->toggleViewAction()->setEnabled(false);
    addToolBar(Qt::TopToolBarArea, ToolBar2);
    for (const ToolButtonDef& b : MenuTree::toolButtons()) {
        if (b.item == QLatin1String("KC_KCMX") || b.item == QLatin1String("XT_JK") ||
            b.item == QLatin1String("XT_Backup") || b.item == kExit)
            ToolBar2->addSeparator();
        QAction* t = ToolBar2->addAction(toolIcon(style(), b.item), b.hint);
        t->setObjectName(QStringLiteral("tb_") + b.item);
        t->setToolTip(b.hint);
        // syncToolBar reads the item name back from here to find the menu item whose state the
        // button copies.
        t->setData(b.item);
        const QString item = b.item;
        connect(t, &QAction::triggered, this, [this, item] { runMenuItem(item); });
        m_toolActions << t;
    }
}

void TFormMain::buildStatusBar()
{
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    // Account set, operator, machine, accounting period, member birthdays.
    const int widths[5] = {220, 150, 200, 190, 0};
    for (int i = 0; i < 5; ++i) {
        auto* label = new QLabel(this);
        label->setObjectName(QLatin1String(kPanelNames[i]));
        label->setContentsMargins(4, 0, 4, 0);
        label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        // A width of 0 means that the panel has no minimum and takes the rest of the bar through
        // its stretch factor. That is the last one, for the birthdays, whose text varies in
        // length.
        if (widths[i] > 0) {
            label->setMinimumWidth(widths[i]);
            statusBar()->addWidget(label);
        } else {
            statusBar()->addWidget(label, 1);
        }
        m_panels[i] = label;
    }
}

void TFormMain::syncToolBar()
{
    for (QAction* t : std::as_const(m_toolActions)) {
        const QString item = t->data().toString();
        // Buttons hold no rights of their own but copy the menu item's state, so this must run
        // after each change to a QAction that has a button.
        t->setEnabled(item == kExit || itemEnabled(item));
    }
}

QAction* TFormMain::menuAction(const QString& name) const
{
    return m_actions.value(name);
}

bool TFormMain::menuRight(const QString& name) const
{
    return menuRightHeld(m_dm.state(), name);
}

bool TFormMain::itemEnabled(const QString& name) const
{
    // The QAction is the one record of whether an item may run: menu, tool bar, navigator and
    // handlers all ask it. An unknown name counts as disabled.
    const QAction* a = m_actions.value(name);
    return a && a->isEnabled();
}

// Answers for items that depend on something outside the program's windows, such as a desktop tool
// or a manual on disk. A new item of kind Action stays grey until it gets a branch here.
bool TFormMain::actionAvailable(const QString& name) const
{
    if (name == QLatin1String("XT_PrinterSetup"))
        return true;
    if (name == QLatin1String("XT_Protect"))
        return !QStandardPaths::findExecutable(QStringLiteral("xdg-screensaver")).isEmpty();
    if (name == QLatin1String("FZ_JSQ"))
        return !calculatorProgram().isEmpty();
    if (name == QLatin1String("Help_Help")) {
        const Branding& b = m_dm.branding();
        // Help_HelpClick builds the same file name again, so a change to the pattern must be made
        // in both places, or the item may be enabled for a file that is not the one opened.
        const QString base = m_dm.home().path(b.productTitle + QStringLiteral("操作手册-") + b.editionLabel);
        return QFileInfo::exists(base + QStringLiteral(".pdf")) || QFileInfo::exists(base + QStringLiteral(".doc"));
    }
    // 软件升级: the program has no updater to hand over to.
    return false;
}

bool TFormMain::itemAvailable(const QString& name) const
{
    const MenuItemDef* d = MenuTree::find(name);
    if (!d)
        return false;
    switch (d->kind) {
    case MenuItemKind::Submenu:
        return true;
    case MenuItemKind::Child:
    case MenuItemKind::Dialog:
        // A window class without a registered factory makes the item unavailable, so its menu
        // entry is greyed and never leads to a missing window.
        return isShellWindow(d->windowClass) || m_windows.hasWindow(d->windowClass);
    case MenuItemKind::Action:
        return actionAvailable(name);
    case MenuItemKind::Separator:
        break;
    }
    return false;
}

QStringList TFormMain::unavailableItems() const
{
    QStringList list;
    // Submenus are left out because itemAvailable reports them as available in any case.
    for (const MenuItemDef* d : MenuTree::items())
        if (d->kind != MenuItemKind::Submenu && !itemAvailable(d->name))
            list << d->name;
    return list;
}

void TFormMain::ApplyMenuRights()
{
    const LoginState& s = m_dm.state();
    for (const MenuItemDef* d : MenuTree::items()) {
        QAction* a = m_actions.value(d->name);
        if (!a)
            continue;
        // An item needs both the user's right and a means to run it. A user with the right to
        // FZ_JSQ still finds it grey on a desktop without a calculator.
        const bool held = menuRightHeld(s, d->name);
        bool enabled = held && itemAvailable(d->name);
        if (a == XT_Backup && m_backupOff)
            enabled = false;
        a->setEnabled(enabled);
    }
    syncToolBar();
    // The navigator's links follow their menu items.
    if (TFormNavigator* page = navigator())
        page->refresh();
}

// --- session information -----------------------------------------------------

void TFormMain::RefreshSessionInfo(bool writeLog)
{
    const SessionInfo info = describeSession(m_dm);
    const LoginState& s = m_dm.state();
    setWindowTitle(info.caption);
    m_panels[0]->setText(info.accountSetPanel);
    m_panels[1]->setText(info.operatorPanel);
    m_panels[2]->setText(info.machinePanel);
    m_panels[3]->setText(info.periodPanel);
    if (XT_ZTQY)
        XT_ZTQY->setText(info.enableMenuCaption);
    if (KC_DRQR)
        KC_DRQR->setVisible(s.confirmTransferIn);

    // The member-birthday notice.
    QString notice;
    // The notice is an extra: without a connection, or when the query fails, it stays empty and
    // the rest of the session display is unaffected.
    if (m_dm.isConnected()) {
        try {
            const int days = birthdayAlertDays(
                m_dm.defaultIni().readString(QStringLiteral("Public"), QStringLiteral("Birthdy_Alert_Days"),
                                             QStringLiteral("0")));
            notice = memberBirthdayNotice(m_dm.main(), s.serverToday, days);
        } catch (const db::DbError&) {
            notice.clear();
        }
    }
    m_panels[4]->setText(notice);
    // Hiding the label when there is nothing to say avoids an empty sunken frame at the end of the
    // status bar.
    m_panels[4]->setVisible(!notice.isEmpty());

    // The entry goes to the account set now connected, so after a switch it is written in the new
    // one.
    if (writeLog && m_dm.isConnected())
        writeSystemLog(m_dm.main(), s, QStringLiteral("进入系统(后台)"));
}

void TFormMain::showOperatorAfterSwitch()
{
    m_panels[1]->setText(QStringLiteral("操作员:") + m_dm.state().operatorName);
}

// False covers three cases: no connection, a refusal by loadSettings and a database error.
// XT_RestoreClick ends the program on it, while the other callers carry on.
bool TFormMain::reloadSettings()
{
    if (!m_dm.isConnected())
        return false;
    try {
        return loadSettings(m_dm.main(), m_dm.state(), m_dm.defaultIni(), m_ui);
    } catch (const db::DbError& e) {
        m_ui.message(kShortPromptCaption, e.message(), MsgIcon::Warning);
        return false;
    }
}

// --- menu handlers -------------------------------------------------------------

bool TFormMain::runMenuItem(const QString& item)
{
    if (item == kExit) {
        TB_ExitClick();
        return true;
    }
    const MenuItemDef* d = MenuTree::find(item);
    // The test is made again at the time of running, since a request from the navigator arrives
    // through the event queue and the item may have been disabled meanwhile.
    if (!d || !itemEnabled(item))
        return false;
    if (const Handler h = specialHandlers().value(item)) {
        (this->*h)();
        return true;
    }
    switch (d->kind) {
    case MenuItemKind::Child:
        // True from here means that the request was taken up, not that a window appeared: the
        // result of openChild is not passed on.
        openChild(d->windowClass);
        return true;
    case MenuItemKind::Dialog:
        runDialogOf(d->windowClass, d->mode);
        return true;
    default:
        return false;
    }
}

void TFormMain::XT_OptionClick()
{
    // The enabled test repeats the one in runMenuItem, so that a direct call of the handler obeys
    // the same rights. runDialogOf gives false only when no window could be made; a cancelled
    // dialog still leads to the refresh below.
    if (!itemEnabled(QStringLiteral("XT_Option")) || !runDialogOf(QStringLiteral("TFormZT_Option")))
        return;
    // A refusal of the settings is not acted on here.
    reloadSettings();
    RefreshSessionInfo();
}

void TFormMain::XT_RestoreClick()
{
    if (!itemEnabled(QStringLiteral("XT_Restore")) || !runDialogOf(QStringLiteral("TFormZT_Restore")))
        return;
    if (!reloadSettings()) {
        // The restored account set cannot be used by this program: end at once.
        QCoreApplication::processEvents();
        m_dm.closeAllData();
        // Lets closeEvent accept at once, without the exit question, without asking the children
        // and without FormClose. It must be set before close(), which sends that event
        // immediately.
        m_endNow = true;
        close();
        return;
    }
    RefreshSessionInfo();
    ApplyMenuRights();
}

void TFormMain::XT_ChangeZTClick()
{
    if (!itemEnabled(QStringLiteral("XT_ChangeZT")))
        return;
    // Open windows still show data of the old account set, so the switch is refused until they are
    // closed. The navigator does not count, as it is not in m_children.
    if (childWindowCount() > 0) {
        m_ui.message(kShortPromptCaption, QStringLiteral("[切换账套]前，请先关闭所有已打开的窗口!"), MsgIcon::Warning);
        return;
    }
    int switchState = 0;
    // The dialog's answer comes in its property SwitchState, read before runDialog destroys the
    // window. It stays 0, and nothing follows, when the dialog leaves the property unset.
    if (!runDialogOf(QStringLiteral("TFormChangeZT"), {},
                     [&switchState](QWidget* w, int) { switchState = w->property("SwitchState").toInt(); }))
        return;
    // With 2 the program goes on in the account set now connected: the settings come first,
    // because the session texts and the rights are both taken from the state they fill.
    if (switchState == 2) {
        reloadSettings();
        RefreshSessionInfo(true);
        ApplyMenuRights();
    } else if (switchState == 1) {
        // The old connection may be gone: close without the exit question.
        m_backupOff = true;
        // ApplyMenuRights would reach the same result through m_backupOff, but the window is about
        // to close and only this item and its button need to change.
        XT_Backup->setEnabled(false);
        syncToolBar();
        close();
    }
}

void TFormMain::XT_ZTQYClick()
{
    if (!itemEnabled(QStringLiteral("XT_ZTQY")) || !runDialogOf(QStringLiteral("TFormZT_QY")))
        return;
    RefreshSessionInfo();
}

void TFormMain::XT_JZClick()
{
    if (!itemEnabled(QStringLiteral("XT_JZ")) || !runDialogOf(QStringLiteral("TFormZT_JZ")))
        return;
    try {
        const std::optional<accountset::StoredEnabling> stored = accountset::readStoredEnabling(m_dm.main());
        // A missing record counts as not enabled. On a database error the flag keeps its former
        // value, and the session texts are still refreshed.
        m_dm.state().accountSetEnabled = stored && stored->enabled;
    } catch (const db::DbError& e) {
        m_ui.message(kShortPromptCaption, e.message(), MsgIcon::Warning);
    }
    RefreshSessionInfo();
}

void TFormMain::ZW_JZClick()
{
    if (!itemEnabled(QStringLiteral("ZW_JZ")) || !runDialogOf(QStringLiteral("TFormZW_JZ")))
        return;
    RefreshSessionInfo();
}

void TFormMain::XT_UpdateDBClick()
{
    if (!itemEnabled(QStringLiteral("XT_UpdateDB")) || !runDialogOf(QStringLiteral("TFormZT_UpdateDB")))
        return;
    reloadSettings();
}

void TFormMain::XT_UpdateSoftClick()
{
    if (!itemEnabled(QStringLiteral("XT_UpdateSoft")))
        return;
    if (!m_ui.ask(kShortPromptCaption, QStringLiteral("升级前必须先关闭软件。\n\n您确信要升级吗？"), false, MsgIcon::Question))
        return;
    m_upgradeMark = true;
    menuAction(QStringLiteral("XT_UpdateSoft"))->setData(88);
    close();
}

void TFormMain::XT_ReLoginClick()
{
    if (!itemEnabled(QStringLiteral("XT_ReLogin")))
        return;
    // Windows opened by the previous user keep his rights: they must be
    // closed first (the navigator page may stay).
    if (childWindowCount() > 0) {
        m_ui.message(kShortPromptCaption, QStringLiteral("[切换用户]前，请先关闭所有已打开的窗口!"), MsgIcon::Warning);
        return;
    }
    TFormReLogin dialog(m_dm, m_ui, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // A new user means other rights, so menus, buttons and navigator links are worked out afresh.
    // Only the operator panel needs a new text, as the account set is the same.
    ApplyMenuRights();
    showOperatorAfterSwitch();
}

void TFormMain::FZ_JBClick()
{
    if (!itemEnabled(QStringLiteral("FZ_JB")))
        return;
    // Stays false when no window is registered or its factory makes none, so a hand-over that
    // never took place changes nothing.
    bool accepted = false;
    runDialogOf(QStringLiteral("TFormXS_JBD"), QStringLiteral("后台"),
                [&accepted](QWidget*, int result) { accepted = result == QDialog::Accepted; });
    if (!accepted)
        return;
    // The hand-over may have changed the operator.
    ApplyMenuRights();
    showOperatorAfterSwitch();
}

void TFormMain::XT_PrinterSetupClick()
{
    if (!itemEnabled(QStringLiteral("XT_PrinterSetup")))
        return;
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("打印设置"));
    dialog.exec();
}

void TFormMain::XT_ProtectClick()
{
    if (!itemEnabled(QStringLiteral("XT_Protect")))
        return;
    QProcess::startDetached(QStringLiteral("xdg-screensaver"), {QStringLiteral("activate")});
}

void TFormMain::FZ_JSQClick()
{
    if (!itemEnabled(QStringLiteral("FZ_JSQ")))
        return;
    // Looked up again, because the item's state dates from the last ApplyMenuRights and the
    // program may have been removed since.
    const QString program = calculatorProgram();
    if (!program.isEmpty())
        QProcess::startDetached(program, {});
}

void TFormMain::Help_HelpClick()
{
    if (!itemEnabled(QStringLiteral("Help_Help")))
        return;
    const Branding& b = m_dm.branding();
    const QString base = m_dm.home().path(b.productTitle + QStringLiteral("操作手册-") + b.editionLabel);
    const QString file = QFileInfo::exists(base + QStringLiteral(".pdf")) ? base + QStringLiteral(".pdf")
                                                                          : base + QStringLiteral(".doc");
    QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

void TFormMain::Help_OperationGuideClick()
{
    runDialogOf(QStringLiteral("TFormOperationGuide"));
}

void TFormMain::TB_ExitClick()
{
    close();
}

// --- bills -----------------------------------------------------------------------

void TFormMain::OpenBillByType(const QString& typeText, const QString& billNo)
{
    if (!m_dm.isConnected())
        return;
    try {
        // The main window passes itself as the host that finds, shows or runs the bill's window.
        // The prefix lc:: is needed: without it the name would find the member openBillByType,
        // which takes other arguments, and the call would not compile.
        lc::openBillByType(m_dm.main(), m_dm.state(), m_ui, *this, typeText, billNo);
    } catch (const db::DbError& e) {
        m_ui.message(kShortPromptCaption, e.message(), MsgIcon::Warning);
    }
}

void TFormMain::openBillByType(const QString& typeText, const QString& billNo)
{
    OpenBillByType(typeText, billNo);
}

BillLoader* TFormMain::findBillWindow(const BillKind& kind)
{
    QMdiSubWindow* sub = m_children.value(kind.windowClass);
    // A frame that is closing is treated as absent, so that no bill is loaded into a window about
    // to be deleted.
    if (!sub || sub->property("lcClosing").toBool())
        return nullptr;
    // The cast goes across from QWidget to the loader interface and gives null for a window that
    // cannot load bills.
    return dynamic_cast<BillLoader*>(sub->widget());
}

BillLoader* TFormMain::showBillWindow(const BillKind& kind)
{
    QMdiSubWindow* sub = openChild(kind.windowClass);
    if (!sub)
        return nullptr;
    // The new window is fully shown before it loads.
    QCoreApplication::processEvents();
    if (!sub)
        return nullptr;
    return dynamic_cast<BillLoader*>(sub->widget());
}

bool TFormMain::runBillDialog(const BillKind& kind, const QString& billNo)
{
    // Looked up by the bill kind's code and not by window class. True means that the dialog ran,
    // whatever the user answered in it.
    const WindowFactory* factory = m_windows.billWindow(kind.code());
    return factory && runDialog(*factory, {}, billNo);
}

// --- windows ---------------------------------------------------------------------

WindowRequest TFormMain::request(const QString& mode, const QString& billNo)
{
    WindowRequest r;
    r.dm = &m_dm;
    r.ui = &m_ui;
    r.host = this;
    r.parent = this;
    r.mode = mode;
    r.billNo = billNo;
    return r;
}

bool TFormMain::runDialogOf(const QString& windowClass, const QString& mode,
                            const std::function<void(QWidget*, int)>& after)
{
    const WindowRegistry::Entry* entry = m_windows.window(windowClass);
    return entry && runDialog(entry->factory, mode, {}, after);
}

bool TFormMain::runDialog(const WindowFactory& factory, const QString& mode, const QString& billNo,
                          const std::function<void(QWidget*, int)>& after)
{
    QWidget* made = factory(request(mode, billNo));
    if (!made)
        return false;
    // exec() runs an event loop in which the window may be deleted, so it is held by a QPointer
    // and tested again before use.
    QPointer<QWidget> window(made);
    QPointer<QDialog> dialog = qobject_cast<QDialog*>(made);
    std::unique_ptr<QDialog> frame;
    if (!dialog) {
        // A plain widget is shown in a dialog frame of its own.
        frame = std::make_unique<QDialog>(this);
        frame->setWindowTitle(made->windowTitle());
        auto* layout = new QVBoxLayout(frame.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(made);
        dialog = frame.get();
    } else if (!dialog->parentWidget()) {
        // The flags are given explicitly because setParent without them would turn the dialog into
        // an embedded child widget. With the main window as parent it stays in front of it.
        dialog->setParent(this, dialog->windowFlags() | Qt::Dialog);
    }
    // The window must outlive exec(), since the callback still reads its properties afterwards and
    // the deletion is done below.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    const int result = dialog->exec();
    if (after && window)
        after(window.data(), result);
    // The frame owns the plain widget through its layout and deletes it too. Without a frame the
    // dialog itself is deleted, and a null pointer does no harm if it has already gone.
    if (frame)
        frame.reset();
    else
        delete window.data();
    return true;
}

QMdiSubWindow* TFormMain::openChild(const QString& windowClass)
{
    // One window per class: a second request brings the open one forward. A frame already marked
    // as closing is passed over, and a new window is made in its place.
    if (QMdiSubWindow* open = m_children.value(windowClass); open && !open->property("lcClosing").toBool()) {
        showChild(open);
        return open;
    }
    const WindowRegistry::Entry* entry = m_windows.window(windowClass);
    if (!entry)
        return nullptr;
    QWidget* w = entry->factory(request());
    if (!w)
        return nullptr;
    // Closing must not delete the page by itself: eventFilter and closeChild still work with page
    // and frame afterwards, and closeChild does the deleting.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    // TFormXS_JBD, for example, becomes FormXS_JBD and its frame mdi_FormXS_JBD. A name the window
    // has set itself is kept.
    if (w->objectName().isEmpty())
        w->setObjectName(windowClass.startsWith(u'T') ? windowClass.mid(1) : windowClass);

    auto* sub = new QMdiSubWindow;
    sub->setObjectName(QStringLiteral("mdi_") + w->objectName());
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    sub->setWidget(w);
    sub->setProperty("lcWindowClass", windowClass);
    // Leads from the page back to its frame when the page hides itself. It is stored as a QObject
    // pointer because eventFilter reads it back as that type.
    w->setProperty("lcSub", QVariant::fromValue(static_cast<QObject*>(sub)));
    {
        // Adding a frame can activate it, and the signal would arrive before the frame has a tab.
        Guard g(m_guard);
        m_workArea->addSubWindow(sub);
    }
    m_children.insert(windowClass, sub);
    sub->installEventFilter(this);
    w->installEventFilter(this);
    connect(w, &QWidget::windowTitleChanged, this, [this, sub](const QString& title) {
        const int index = tabIndexOf(sub);
        if (index > 0) {
            Pc->setTabText(index, title);
            Pc->setTabToolTip(index, title);
        }
    });
    // A window that deletes itself closes its frame and tab too.
    QPointer<QMdiSubWindow> frame(sub);
    connect(w, &QObject::destroyed, this, [this, frame] {
        if (!frame || frame->property("lcClosing").toBool())
            return;
        frame->setProperty("lcClosing", true);
        // The page is in the middle of its destructor here, so the clean-up waits for the event
        // loop, and the QPointer covers a frame deleted in the meantime.
        QMetaObject::invokeMethod(this, [this, frame] {
            if (frame)
                closeChild(frame);
        }, Qt::QueuedConnection);
    });

    {
        Guard g(m_guard);
        // Placed while still hidden, so that the window first appears at its final size and
        // position.
        PlaceForm(w, entry->placement.position, entry->placement.flag);
    }
    // The tab must exist before showChild, which returns without showing anything when it finds no
    // tab for the frame.
    AddFormTab(sub);
    showChild(sub);
    return sub;
}

void TFormMain::AddFormTab(QMdiSubWindow* sub)
{
    const QString caption = sub->widget() ? sub->widget()->windowTitle() : sub->windowTitle();
    Guard g(m_guard);
    const int index = Pc->addTab(caption);
    Pc->setTabData(index, QVariant::fromValue(static_cast<QObject*>(sub)));
    Pc->setTabToolTip(index, caption);
}

// Gives 0 for the navigator, whose tab carries no data, and the tab's position for a child. The
// position shifts when a tab further left goes, so it is searched anew each time and not stored. A
// result of -1 means no tab.
int TFormMain::tabIndexOf(const QMdiSubWindow* sub) const
{
    if (!sub)
        return -1;
    if (sub == m_navigator)
        return 0;
    for (int i = 1; i < Pc->count(); ++i)
        if (Pc->tabData(i).value<QObject*>() == sub)
            return i;
    return -1;
}

QMdiSubWindow* TFormMain::tabWindow(int index) const
{
    if (index == 0)
        return m_navigator;
    if (index < 0 || index >= Pc->count())
        return nullptr;
    return asSub(Pc->tabData(index).value<QObject*>());
}

void TFormMain::showChild(QMdiSubWindow* sub)
{
    const int index = tabIndexOf(sub);
    if (index < 0)
        return;
    {
        Guard g(m_guard);
        // Guarded so that PcChange does not answer; showTab is called once below instead. That
        // call is needed even when the tab is already current, because then no signal would come.
        Pc->setCurrentIndex(index);
    }
    showTab(index);
}

void TFormMain::showTab(int index)
{
    // Raising and activating frames emits subWindowActivated, which must not change the current
    // tab back while the page is being switched.
    Guard g(m_guard);
    if (index <= 0) {
        if (m_navigator) {
            m_navigator->show();
            m_navigator->raise();
            m_workArea->setActiveSubWindow(m_navigator);
        } else {
            // The navigator page was closed: its tab shows nothing.
            hideChildren();
        }
        return;
    }
    QMdiSubWindow* sub = tabWindow(index);
    if (!sub)
        return;
    if (sub->isMinimized() || sub->isMaximized())
        sub->showNormal();
    sub->show();
    sub->raise();
    m_workArea->setActiveSubWindow(sub);
    focusPage(sub);
}

void TFormMain::focusPage(QMdiSubWindow* sub)
{
    QWidget* page = sub ? sub->widget() : nullptr;
    if (!page)
        return;
    // Focus that is already inside the page stays where it is, so that a click into an input is
    // not undone by the activation it causes.
    QWidget* f = QApplication::focusWidget();
    if (f && (f == page || page->isAncestorOf(f)))
        return;
    // The input that had the focus last, else the page's first input.
    QWidget* target = page->focusWidget();
    if (!target || !target->isVisible() || !target->isEnabled()) {
        target = nullptr;
        // The focus chain is a ring through the whole window, so the loop ends when it is back at
        // the page and skips widgets that lie outside it. If no input fits, the page itself gets
        // the focus.
        for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
            if (page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()) {
                target = w;
                break;
            }
        }
    }
    (target ? target : page)->setFocus(Qt::TabFocusReason);
}

void TFormMain::hideChildren()
{
    // Only the frames are hidden; they stay in m_children with their tabs and come back through
    // showTab.
    Guard g(m_guard);
    for (const QPointer<QMdiSubWindow>& sub : std::as_const(m_children))
        if (sub)
            sub->hide();
}

void TFormMain::PcChange(int index)
{
    if (m_guard)
        return;
    showTab(index);
}

void TFormMain::onSubWindowActivated(QMdiSubWindow* sub)
{
    // Qt also emits this signal with a null pointer when no window is active any more.
    if (m_guard || !sub)
        return;
    const int index = tabIndexOf(sub);
    // A frame whose tab is already current needs nothing, which also leaves the focus alone on
    // ordinary clicks in the same window.
    if (index < 0 || index == Pc->currentIndex())
        return;
    {
        Guard g(m_guard);
        Pc->setCurrentIndex(index);
    }
    // Brought forward by keys (Ctrl+Tab) or a click on its frame: its page
    // takes the keys.
    focusPage(sub);
}

// Removes the frame without asking. The question about unsaved edits has to be settled before, as
// eventFilter does through the page's close().
void TFormMain::closeChild(QMdiSubWindow* sub)
{
    if (!sub)
        return;
    {
        Guard g(m_guard);
        sub->setProperty("lcClosing", true);
        // Entries whose frame has already been deleted are swept out in the same pass, so the map
        // does not collect null pointers.
        for (auto it = m_children.begin(); it != m_children.end();) {
            if (it.value() == sub || !it.value())
                it = m_children.erase(it);
            else
                ++it;
        }
        // Only this window's tab goes; when it was the current one, the tab
        // to its left becomes current.
        const int index = tabIndexOf(sub);
        if (index > 0)
            Pc->removeTab(index);
        sub->removeEventFilter(this);
        // Hiding and deleting the frame would otherwise bring the page's own events and its
        // destroyed signal back here and start a second closing.
        if (QWidget* w = sub->widget()) {
            w->removeEventFilter(this);
            w->disconnect(this);
        }
        sub->hide();
        // Deferred, because this can be called from inside the frame's own Close event, and
        // deleting it there would pull the object away from under Qt.
        sub->deleteLater();
    }
    // Runs after the guard has ended and shows whatever tab is now current. If A at index 1 is
    // closed while B at 2 is current, B moves to 1 and stays in front.
    showTab(Pc->currentIndex());
}

void TFormMain::closeNavigator()
{
    Guard g(m_guard);
    QMdiSubWindow* sub = m_navigator;
    if (!sub)
        return;
    // Cleared first, so that tabIndexOf and tabWindow no longer take the dying frame for the
    // navigator. Tab 0 itself stays in the bar.
    m_navigator = nullptr;
    sub->removeEventFilter(this);
    sub->hide();
    sub->deleteLater();
    // With the navigator's tab current, a child that Qt activates next would show under the wrong
    // tab, so all are hidden.
    if (Pc->currentIndex() <= 0)
        hideChildren();
}

void TFormMain::ShowNavigator()
{
    Guard g(m_guard);
    // There is at most one navigator: the old page is dropped and a new one is read from its file.
    // The children are hidden but not closed.
    closeNavigator();
    hideChildren();
    Pc->setCurrentIndex(0);

    auto* page = new TFormNavigator(m_dm.home().path(QStringLiteral("Navigator/index.htm")), nullptr,
                                    [this](const QString& item) { return itemEnabled(item); });
    connect(page, &TFormNavigator::menuItemRequested, this, [this](const QString& item) {
        // Queued: the handler may open a modal window or replace the page.
        QMetaObject::invokeMethod(this, [this, item] { runMenuItem(item); }, Qt::QueuedConnection);
    });
    auto* sub = new QMdiSubWindow;
    sub->setObjectName(QStringLiteral("mdi_FormNavigator"));
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    sub->setWidget(page);
    m_workArea->addSubWindow(sub);
    m_navigator = sub;
    sub->installEventFilter(this);
    // "F" makes the frame borderless and marks it to follow the work area's size.
    PlaceForm(sub, QStringLiteral("F"), QStringLiteral("H"));
    sub->show();
    sub->raise();
    m_workArea->setActiveSubWindow(sub);
}

TFormNavigator* TFormMain::navigator() const
{
    return m_navigator ? qobject_cast<TFormNavigator*>(m_navigator->widget()) : nullptr;
}

QWidget* TFormMain::childWindow(const QString& windowClass) const
{
    // A missing class name gives null here, and so does a window that is closing, in line with
    // childWindowCount.
    QMdiSubWindow* sub = m_children.value(windowClass);
    return sub && !sub->property("lcClosing").toBool() ? sub->widget() : nullptr;
}

int TFormMain::childWindowCount() const
{
    int n = 0;
    for (const QPointer<QMdiSubWindow>& sub : m_children)
        if (sub && !sub->property("lcClosing").toBool())
            ++n;
    return n;
}

QWidget* TFormMain::currentTabWindow() const
{
    QMdiSubWindow* sub = tabWindow(Pc->currentIndex());
    // A current tab can have nothing visible behind it, as when the navigator was closed, and then
    // the answer is null.
    return sub && sub->isVisible() ? sub->widget() : nullptr;
}

void TFormMain::placeForm(QWidget* form, const QString& position, const QString& flag)
{
    PlaceForm(form, position, flag);
}

void TFormMain::PlaceForm(QWidget* form, const QString& position, const QString& flag)
{
    // Accepts either the frame or the page inside it. A form that is in no frame, such as a
    // dialog, is left as it is.
    QMdiSubWindow* sub = asSub(form);
    if (!sub && form)
        sub = asSub(form->parentWidget());
    if (!sub)
        return;
    const bool wasVisible = sub->isVisible();
    const bool fill = position == QLatin1String("F");
    Qt::WindowFlags flags = sub->windowFlags();
    if (fill || flag == QLatin1String("N"))
        flags |= Qt::FramelessWindowHint;
    if (flags != sub->windowFlags())
        sub->setWindowFlags(flags);
    // Recorded on the frame so that fillWorkArea can repeat the filling each time the work area
    // changes size.
    sub->setProperty("lcFill", fill);

    const QSize area = m_workArea->viewport()->size();
    if (fill) {
        sub->setGeometry(QRect(QPoint(0, 0), area));
    } else {
        // A frame already on screen keeps the size it has; only a new one is fitted to its
        // content.
        if (!wasVisible)
            sub->adjustSize();
        // In an area of 1000 by 600 a frame of 400 by 300 is centred at 300, 150. One 1200 wide
        // would come to -100 and is held at 0, so that its left edge stays within reach.
        const int left = qMax(0, (area.width() - sub->width()) / 2);
        if (position == QLatin1String("C"))
            sub->move(left, qMax(0, (area.height() - sub->height()) / 2));
        else if (position == QLatin1String("L"))
            sub->move(left, 0);
        else if (position == QLatin1String("LT"))
            sub->move(0, 0);
    }
    // A change of window flags can hide a widget in Qt, so a frame that was visible before is
    // shown again.
    if (wasVisible && !sub->isVisible())
        sub->show();
}

void TFormMain::fillWorkArea()
{
    const QRect area(QPoint(0, 0), m_workArea->viewport()->size());
    for (QMdiSubWindow* sub : m_workArea->subWindowList())
        if (sub->property("lcFill").toBool())
            sub->setGeometry(area);
}

// --- events ----------------------------------------------------------------------

bool TFormMain::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Close:
        if (QMdiSubWindow* sub = asSub(watched)) {
            if (sub == m_navigator) {
                closeNavigator();
                event->accept();
                return true;
            }
            // Matched by value among the frames still held, so a Close event for a frame that
            // closeChild has already taken out falls through to the default handling.
            if (m_children.values().contains(sub)) {
                // The window decides (unsaved edits); only then do the frame
                // and the tab go.
                sub->setProperty("lcClosing", true);
                QWidget* w = sub->widget();
                // The mark is set before this call because closing the page hides it, and the
                // HideToParent branch would otherwise queue a second closeChild. If the page
                // refuses, the mark is taken back and the frame stays usable.
                if (w && !w->close()) {
                    sub->setProperty("lcClosing", false);
                    event->ignore();
                    return true;
                }
                event->accept();
                closeChild(sub);
                return true;
            }
        }
        break;
    // Qt sends this event to the widget that is itself hidden, not to the children of a hidden
    // one. Pages therefore do not close when hideChildren hides their frames.
    case QEvent::HideToParent:
        // A child window that closed (hid) itself, by its own exit button.
        if (QMdiSubWindow* sub = asSub(watched->property("lcSub").value<QObject*>())) {
            if (!sub->property("lcClosing").toBool() && m_children.values().contains(sub)) {
                sub->setProperty("lcClosing", true);
                QPointer<QMdiSubWindow> frame(sub);
                // Queued, because the page is still inside its own hide or close call at this
                // point.
                QMetaObject::invokeMethod(this, [this, frame] {
                    if (frame)
                        closeChild(frame);
                }, Qt::QueuedConnection);
            }
        }
        break;
    case QEvent::Resize:
        if (watched == m_workArea->viewport())
            fillWorkArea();
        break;
    // Pressing a tab that is already current emits no currentChanged, so PcChange cannot bring the
    // page back, and the mouse release is watched instead.
    case QEvent::MouseButtonRelease:
        // A click on the tab bar while the navigator's tab is current and
        // the page was closed brings the page back.
        if (watched == Pc && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !m_navigator &&
            Pc->currentIndex() <= 0) {
            const bool handled = QMainWindow::eventFilter(watched, event);
            ShowNavigator();
            return handled;
        }
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TFormMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Done once only, at the first showing as a maximised window; later the user's own size is
    // respected.
    if (m_maximiseChecked || !(windowState() & Qt::WindowMaximized))
        return;
    m_maximiseChecked = true;
    // Without a window manager nobody maximises the window: fill the screen.
    QTimer::singleShot(300, this, [this] {
        // The state is tested again, since the window may have been restored or hidden from its
        // screen during the 300 ms given to the window manager.
        if (!isMaximized() || !screen())
            return;
        const QRect avail = screen()->availableGeometry();
        // The 16 pixels allow for borders. On a screen with 1920 usable pixels a frame 1024 wide
        // is enlarged, while one 1910 wide counts as maximised already.
        if (frameGeometry().width() < avail.width() - 16 || frameGeometry().height() < avail.height() - 16)
            setGeometry(avail);
    });
}

// --- exit ------------------------------------------------------------------------

TFormMain::ExitAnswer TFormMain::askExitWithBackup()
{
    QMessageBox box(QMessageBox::Question, kShortPromptCaption, QStringLiteral("退出时备份数据吗(是-备份；否-不备份；取消-不退出)?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
    box.setDefaultButton(QMessageBox::No);
    // Escape and the box's close button count as cancel, so the program stays open rather than
    // leaving without a backup.
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return ExitAnswer::Backup;
    case QMessageBox::No:
        return ExitAnswer::Close;
    default:
        return ExitAnswer::Stay;
    }
}

// True lets the closing go on. The user sees one question at most: either the one that offers a
// backup or the plain one at the end.
bool TFormMain::FormCloseQuery()
{
    // No backup right, or an account-set switch has decided to close: no question.
    if (m_backupOff || !menuRightHeld(m_dm.state(), QStringLiteral("XT_Backup")))
        return true;
    bool offer = false;
    try {
        // Backed up a moment ago, nothing written since: no other backup.
        offer = m_dm.backupMayBeOffered() && !accountset::Backup::unchangedSinceBackup(m_dm);
    } catch (const std::exception&) {
        // A failed check must not block the exit; it only leads to the plain question without a
        // backup offer.
        offer = false;
    }
    if (offer) {
        switch (askExitWithBackup()) {
        case ExitAnswer::Stay:
            return false;
        case ExitAnswer::Backup:
            // The backup window, as the menu item runs it (when the program has one).
            // Mode "退出": the window closes itself once the backup is written.
            if (itemEnabled(QStringLiteral("XT_Backup")))
                runDialogOf(QStringLiteral("TFormZT_Backup"), QStringLiteral("退出"));
            // The exit goes on whatever came of the backup window, since its result is not looked
            // at.
            return true;
        case ExitAnswer::Close:
            return true;
        }
    }
    return m_ui.ask(kShortPromptCaption, QStringLiteral("您确认要退出系统吗?"), true, MsgIcon::Question);
}

bool TFormMain::closeChildrenForExit()
{
    // Works on a copy, because each closed window takes itself out of m_children during the loop.
    const QList<QPointer<QMdiSubWindow>> open = m_children.values();
    for (const QPointer<QMdiSubWindow>& sub : open) {
        if (!sub)
            continue;
        sub->close();
        // A frame still in the map has refused to close, and the exit stops there. Windows closed
        // before it stay closed.
        if (sub && m_children.values().contains(sub))
            return false; // the window kept its unsaved edits
    }
    return true;
}

void TFormMain::FormClose()
{
    m_dm.shutDown();
}

void TFormMain::closeEvent(QCloseEvent* event)
{
    if (m_endNow) {
        event->accept();
        return;
    }
    if (!m_shutDown) {
        // The children are asked only after the user has agreed to leave, and the data module is
        // shut down only when they are gone, since a window saving its edits still needs the
        // connection.
        if (!FormCloseQuery() || !closeChildrenForExit()) {
            event->ignore();
            return;
        }
        // A further close event is then accepted at once, without a second question and without
        // shutting the data module down twice.
        m_shutDown = true;
        FormClose();
    }
    event->accept();
}

} // namespace lc::shell
